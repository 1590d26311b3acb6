// Paste Special (command 208): the clipboard's forms that a picture box can take offered
// in a dialog, the chosen one pasted into the current picture box as one undo action of
// kind 3: an object on the OLE clipboard as a copy of its stored bytes, or a picture form as
// a static picture in place of any object the box held. A link would need its source's
// server, which this system has none of, so no link entry is offered. Window thread only.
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
// The entries, in the dialog's order: the OLE clipboard's object, metafile picture, packed
// bitmap, bitmap; only those that the clipboard holds.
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
