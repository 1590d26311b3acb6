// The questions of a name clash while resources are appended: what to do with the
// clashing resource and, for a rename, the new name (made up by itself for an automatic
// rename). Both work on a ConflictDialogState that the caller owns (a conflict context
// embeds one). The dialogs that ask the user are the interface's (resources/ui/
// conflict_dialogs.h), installed as ConflictDialogs; with none installed no one is asked
// and a question that needs an answer is cancelled.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/memory.h"
#include "toolbox/text_string.h"

// The answers to a name clash.
using ConflictAnswer = int16_t;
constexpr ConflictAnswer kConflictCancel = 1;
constexpr ConflictAnswer kConflictReplace = 4;
constexpr ConflictAnswer kConflictUseExisting = 5;
constexpr ConflictAnswer kConflictRename = 6;
constexpr ConflictAnswer kConflictRenameAutomatically = 7;

// The flag word: a preset answer for every further clash, and what the dialog hides.
constexpr uint16_t kConflictPresetRename = 0x1;
constexpr uint16_t kConflictPresetRenameAutomatically = 0x2;
constexpr uint16_t kConflictPresetReplace = 0x4;
constexpr uint16_t kConflictPresetUseExisting = 0x8;
constexpr uint16_t kConflictPresetBits = 0xF;
constexpr uint16_t kConflictNoRename = 0x10;
constexpr uint16_t kConflictNoReplace = 0x20;

// The preset bit of an answer (0 for cancel and anything else).
uint16_t conflictPresetBit(int32_t answer);
// The answer a flag word presets, 0 for none.
ConflictAnswer conflictPresetAnswer(uint16_t flags);

// The dialogs' ids, their texts and messages.
constexpr int16_t kConflictChoiceDialog = 280;
constexpr int16_t kConflictRenameDialog = 281;
constexpr int16_t kConflictChoiceShortDialog = 547;
constexpr int16_t kConflictPhrases = 504;
constexpr int16_t kConflictMessagePhrase = 83;
constexpr int32_t kConflictTitleString = 235;  // ^0: the resource name
constexpr int32_t kRenameTitleString = 236;    // ^0: the kind, ^1: the name
constexpr int32_t kRenameListTitleString = 353;  // above the list of names in use
constexpr int32_t kConflictNameEmptyMessage = 148;
constexpr int32_t kConflictNameRefusedMessage = 150;

// Whether a name may be given (1) or not (0): the name, the caller's data, -1 and 0.
using ConflictNameTest = uint8_t (*)(StringRef name, void* userData, int32_t, int32_t);

struct ConflictDialogState {
    std::string title;           // with ^0 where the resource name goes
    std::string kindText;        // the dialogs' own copies of what they were given
    std::string resourceName;
    std::string messageText;     // string 83 of list 504
    uint32_t unused[2] = {};
    Handle existingDescription;  // zero-ended 8-bit texts, or null
    Handle incomingDescription;
    Handle renameList;           // the names the rename dialog lists, while it runs
    char nameBuffer[256] = {};   // the name typed in the rename dialog
    ConflictNameTest nameTest = nullptr;
    void* userData = nullptr;
    ConflictAnswer answer = 0;
    int16_t maximumNameLength = 0;  // with the terminator
    uint16_t flags = 0;
};

// Asks what to do with a clashing resource: at once when a preset bit is set, else with a
// modal dialog (280 with both descriptions, 547 without). The answer goes into the state
// and *answer. 4 no state, 5 no kind text, 6 no name, 9 no answer pointer.
int32_t conflictChoiceDialog(ConflictDialogState* state, StringRef kindText, StringRef name, Handle existingDescription,
                             Handle incomingDescription, ConflictAnswer* answer);

// Gets a new name for a resource. Answer 6: dialog 281, where the typed name (trimmed of
// blanks) must be non-empty (message 148) and pass the test (message 150); cancel makes the
// answer 1, clears the preset bits and sets *cancelled. Answer 7: numbered names are made
// from the current one, each cut to maximumLength - 1 characters, until the test accepts
// one. A maximum above 256, the size of the state's name buffer, counts as 256. Answers 4 and 5 set *chosen and change nothing. 4 no state, 10 no name, 12 no chosen
// pointer, 13 no cancelled pointer.
int32_t conflictRenameDialog(ConflictDialogState* state, ConflictAnswer answer, StringRef kindText, Handle description,
                             int16_t maximumLength, ConflictNameTest test, StringBuffer* name, void* userData,
                             uint8_t* chosen, uint8_t* cancelled);

// The program's own name-conflict prompt over the two dialogs, for a clash of names that the
// program finds itself (an item's output name): the question with the prompt as its kind
// text and both descriptions (dialog 280), or none (547); a preset answer without asking.
// Answers 1 cancel, 4 replace, 5 keep the existing, 6 rename, 7 make a new name.
ConflictAnswer askNameConflict(ConflictDialogState& state, const std::string& prompt, const std::string& name,
                               Handle existingText, Handle incomingText);
ConflictAnswer askNameConflictChoice(ConflictDialogState& state, const std::string& prompt, const std::string& name);
// Acts on the answer: 4 and 5 set *keep; 6 asks for a name the test accepts (at most
// maximumLength - 1 characters; the rename dialog lists renameList's texts when given)
// and 7 makes a numbered one, both leaving it in *name and clearing *keep. True when the
// user cancelled the rename; 1 and anything else answer false with *keep cleared and
// *name as it was.
bool resolveNameConflictAnswer(ConflictDialogState& state, ConflictAnswer answer, const std::string& prompt,
                               int16_t maximumLength, ConflictNameTest test, StringBuffer* name, void* context,
                               bool* keep, Handle renameList = Handle());

// The dialogs that ask the user, installed by the interface.
class ConflictDialogs {
public:
    virtual ~ConflictDialogs() = default;
    // Runs the choice dialog on the state (described: 280 with both descriptions, else
    // 547): the item that ended it (1 to 5, or 1 to 3 without descriptions), and whether
    // the answer is to hold for every further clash.
    virtual int16_t runChoice(ConflictDialogState& state, bool described, bool* applyToAll) = 0;
    // Runs the rename dialog on the state, which holds the name test and its data, with
    // the proposed name: whether the user confirmed, and then the accepted name in *name.
    virtual bool runRename(ConflictDialogState& state, std::string* name, int16_t limit) = 0;
};
// The installed dialogs (null: none), and their installer.
ConflictDialogs* installedConflictDialogs();
void setConflictDialogs(ConflictDialogs* dialogs);

// Whether the test accepts the name (no test accepts every name).
bool conflictNameAccepted(ConflictNameTest test, const std::string& name, void* userData);
