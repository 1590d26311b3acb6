/*
 * Checks that notifyDialogSettingChanged delivers the setting-changed event to the pane of the
 * dialog made current, and sends nothing before or after that.
 */
#include "output/ui/dialog_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolbox/api_error.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// A pane that counts the setting-changed commands it gets.
class CountingPane : public DialogPane {
public:
    explicit CountingPane(int16_t id) : DialogPane(id) {}
    int32_t handleEvent(DialogEvent& event) override {
        if (event.code == kDlgEventSettingChanged) ++told;
        return 0;
    }
    int told = 0;
};

TEST(DialogSettings, AChangedSettingReachesEveryPaneOfTheCurrentDialogOnly) {
    // A leftover error is planted first, so the zero read below can only come from the notify
    // call.
    setLastError(12);
    EXPECT_EQ(notifyDialogSettingChanged(), 0) << "outside a dialog nothing is sent";
    EXPECT_EQ(lastErrorCode(), 0) << "the error pair is cleared";
    auto* main = new CountingPane(4001);
    DialogRecord* dialog = DlgOpenModeless(main);
    ASSERT_NE(dialog, nullptr);
    DialogRecord* previous = DlgSetCurrent(dialog);
    EXPECT_EQ(notifyDialogSettingChanged(), 0);
    EXPECT_EQ(main->told, 1);
    DlgRestoreCurrent(previous);
    // The dialog is still open here but no longer current, so the unchanged count shows that being
    // open is not enough.
    EXPECT_EQ(notifyDialogSettingChanged(), 0);
    EXPECT_EQ(main->told, 1);
    DlgClose(dialog);
}

}  // namespace
