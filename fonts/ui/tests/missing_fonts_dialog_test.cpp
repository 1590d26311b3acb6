// The dialog of missing fonts, run where the user chooses it in alert 529.
#include "fonts/ui/missing_fonts_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/tests/missing_fonts_fixture.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// The dialog scripts and log are cleared after each test too.
class MissingFontsDialogTest : public MissingFontsTest {
protected:
    // Clears the dialog state before the base fixture is torn down, so an unused script cannot
    // reach the next test.
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        MissingFontsTest::TearDown();
    }
};

// Takes three missing fonts through one run: the first already has a rule, the second is left
// alone, and the third gets a font from the chooser.
TEST_F(MissingFontsDialogTest, TheDialogChoosesAndKeepsRules) {
    const int16_t serif = font("Liberation Serif"), mono = font("DejaVu Sans Mono");
    settings(0);
    AlertSetResponder([](const AlertRecord& a) { return a.alertId == kMissingFontsAlert ? int16_t(1) : int16_t(1); });
    DialogScriptPush({kMissingFontsDialog, [] {
                          EXPECT_EQ(DlgListRowCount(4), 3);
                          EXPECT_EQ(DlgListGetRowText(4, 0), "Times\tLiberation Serif");
                          EXPECT_EQ(DlgGetItemState(3), kItemDisabled);
                          // Selecting a row counts as an item hit, which refreshes the buttons and
                          // enables item 3.
                          DlgChooseRow(4, 2);
                          EXPECT_EQ(DlgGetItemState(3), kItemEnabled);
                          DlgClickItem(3);
                          EXPECT_EQ(DlgListGetRowText(4, 2), "Garamond\tDejaVu Sans Mono");
                          EXPECT_EQ(DlgGetItemState(8), kItemEnabled);
                          DlgClickItem(8);
                      }, 1});
    // Queued before the run because the click on item 3 opens the chooser while the outer dialog's
    // script is still running.
    DialogScriptPush({kReplacementChooserDialog, [] { DlgTypeText(4, "DejaVu Sans Mono"); }, 1});
    FontUseContext c;
    fill(c);
    EXPECT_EQ(resolveContextFonts(c), 0);
    // 301 remains since its row stayed paired with itself and no default font was put in.
    EXPECT_EQ(runFonts(c), (std::vector<int16_t>{serif, 301, mono}));
    // Two fonts were replaced but only one change was broadcast, as the dialog applies them
    // together.
    EXPECT_EQ(c.changeBroadcasts, 1);
    std::string rule;
    // Reads the rules back from the file, which shows that OK saved them.
    EXPECT_TRUE(mappingRuleFor(loadFontMappingRules(prefs_), "Garamond", &rule));
    EXPECT_EQ(rule, "DejaVu Sans Mono");

    // Cancelled: nothing changes.
    DialogScriptPush({kMissingFontsDialog, nullptr, 2});
    FontUseContext cancelled;
    fill(cancelled);
    EXPECT_EQ(resolveContextFonts(cancelled), kMissingFontsCancelled);
    EXPECT_EQ(runFonts(cancelled), (std::vector<int16_t>{300, 301, 302}));
}

}  // namespace
