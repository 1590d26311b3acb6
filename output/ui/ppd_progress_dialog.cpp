/*
 * Shows a text and a progress bar in a modeless dialog and moves the bar as work is done. Callers
 * reach it through a table of three calls that passes the dialog as an untyped pointer; the one
 * returned by open goes into each update and finally into close.
 */
#include "output/ui/ppd_progress_dialog.h"

#include <algorithm>

#include "output/ppd/description_folder.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

constexpr int32_t kBarEnd = 100;

class PpdProgressPane : public DialogPane {
public:
    explicit PpdProgressPane(std::string text) : DialogPane(kPpdProgressDialogId), text_(std::move(text)) {}
    int32_t handleEvent(DialogEvent& event) override {
        event.result = 0;
        switch (event.code) {
        case kDlgEventTitle: return describe(event, text_, true);
        case kDlgEventDefineItems:
            DlgDefineItem(kPpdProgressTextItem, DlgItemKind::label);
            DlgDefineNumericItem(kPpdProgressBarItem, 0, kBarEnd << 16, 0);
            DlgSetItemRect(kPpdProgressTextItem, IntRect{12, 10, 372, 28});
            DlgSetItemRect(kPpdProgressBarItem, IntRect{12, 34, 372, 46});
            return 1;
        case kDlgEventSetUp:
            DlgSetItemText(kPpdProgressTextItem, text_);
            DlgSetItemValue(kPpdProgressBarItem, 0);
            return 1;
        default: return 0;
        }
    }

private:
    std::string text_;
};

}  // namespace

DialogRecord* openPpdProgressDialog(const std::string& text) { return DlgOpenModeless(new PpdProgressPane(text)); }

void updatePpdProgressDialog(DialogRecord* dialog, int32_t total, int32_t done) {
    if (!dialog) return;
    // Clamping keeps the share within 0 to 100, and a total of zero or less gives 0 instead of a
    // division by zero. The product is 64-bit so large counts can't overflow: 30 of 120 gives 3000
    // / 120 = 25.
    const int64_t share = total > 0 ? int64_t(std::clamp(done, 0, total)) * kBarEnd / total : 0;
    // The item call below names no dialog, so this scope selects the pane first.
    DlgPaneScope scope(dialog->main());
    DlgSetItemValue(kPpdProgressBarItem, int32_t(share));
}

void closePpdProgressDialog(DialogRecord* dialog) {
    if (dialog) DlgClose(dialog);
}

void installPpdProgressDialog() {
    PpdProgressDialogCalls calls;
    calls.open = [](const std::string& text) -> void* { return openPpdProgressDialog(text); };
    calls.update = [](void* d, int32_t total, int32_t done) {
        // The cast is valid only for a pointer that open returned.
        updatePpdProgressDialog(static_cast<DialogRecord*>(d), total, done);
    };
    calls.close = [](void* d) { closePpdProgressDialog(static_cast<DialogRecord*>(d)); };
    setPpdProgressDialogCalls(calls);
}
