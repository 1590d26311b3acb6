// What the user and add-on modules reach of the undo machinery from outside a change:
// the Undo and Redo commands, the menu texts and tests of the current document's history,
// the operations on its newest entry, and the brackets around the undo or redo of steps.
// Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ItemObject;
class UndoRecord;

// Command ids of the command switch.
constexpr int16_t kUndoCommandId = 201;
constexpr int16_t kRedoCommandId = 202;

void undoCommand(int16_t flag);
void redoCommand();
bool undoMenuText(std::string& text);
bool redoMenuText(std::string& text);
// The texts in a 256-byte buffer: at most 255 characters and a zero.
constexpr size_t kMenuTextBufferSize = 256;
bool undoMenuTextC(char* buffer);
bool redoMenuTextC(char* buffer);
bool currentHistoryCanUndo();
UndoRecord* currentTopEntry();
bool topEntryIsUndoable();
bool topEntryIsRedoable();
int16_t topEntryUndoKind();
int16_t topUndoStepInfo(int16_t* kind, int16_t* detail, ItemObject** item);
bool discardLastIfMatching(int16_t kind, int16_t detail, ItemObject* item);
// The top entry's item records capture the current view state again into their after
// lists (text editing passes 4).
void captureViewIntoTopEntry(int32_t flags);
void recordDocumentUndoStep(int16_t kind);

void beginHistoryStepBracket();
void endHistoryStepBracket();
// Keeps the lowest item id that records reported changed per document during the steps.
void noteChangedItemsFrom(int32_t itemId, int32_t documentId);
const std::map<int32_t, int32_t>& stepChangedItems();
