// Paste Special (command 208): the clipboard's picture forms that a picture box can take
// offered in a dialog, the chosen one pasted into the current picture box as a static
// picture in place of any object the box held, as one undo action of kind 3. The embedded and linked object entries need an
// object server, which this system has none of, so only the picture entries are offered.
// Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/ui/dialog_manager.h"

struct CommandRequest;

constexpr int16_t kPasteSpecialDialogId = 208;
constexpr int16_t kPasteSpecialUndoKind = 3;
enum : int16_t { kPasteSpecialList = 3, kPasteSpecialResult = 4 };

// One entry of the dialog: its clipboard format and the interface strings of its format
// name and its result text.
struct PasteSpecialEntry {
    uint32_t format;
    int32_t nameString, resultString;
};
// The picture entries, in the dialog's order: metafile picture, packed bitmap, bitmap;
// only those whose format is on the clipboard.
std::vector<PasteSpecialEntry> pasteSpecialEntries();

class PasteSpecialPane : public DialogPane {
public:
    explicit PasteSpecialPane(std::vector<PasteSpecialEntry> entries);
    int32_t handleEvent(DialogEvent& event) override;
    // The entry chosen when the dialog ended with OK; -1 otherwise.
    int32_t chosen() const { return chosen_; }

private:
    void showResult();
    std::vector<PasteSpecialEntry> entries_;
    int32_t chosen_ = -1;
};

// The command: nothing without a current picture box; a beep when the clipboard holds no
// picture it can take. 0 when the command was handled.
int32_t pasteSpecialCommand(CommandRequest& request);
