// The panes of the style-sheet dialogs as far as the edit state reaches them: the working
// copies of the records they edit, the character pane's exchange of its header (name, key
// equivalent and parent) with the dialog's items, and the item states the panes record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/ui/dialog_state_maps.h"
#include "resources/style_edit_state.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/memory.h"

// Items of the character pane.
constexpr int16_t kCharacterPaneNameItem = 5;
constexpr int16_t kCharacterPaneKeyItem = 7;
constexpr int16_t kCharacterPaneBasedOnItem = 9;
// The header exchanged with the character pane: the style-sheet header's first 92 bytes.
constexpr int32_t kStyleHeaderBytes = 92;
// Bit 7 of the key-equivalent modifier byte: the equivalent is not shown.
constexpr uint8_t kKeyEquivalentHidden = 0x80;

class CharacterStylePane : public DialogPane {
public:
    CharacterStylePane(int16_t dialogId, StyleSheetEditState& state, int32_t dialogValue);
    StyleSheetEditState& state;
    StyleSheetSessions& sessions;
    int32_t dialogValue;
    // The state's index and mode as they were when the pane was made.
    int16_t characterIndex;
    uint8_t mode;
    CharacterStyleRecord record;
    CharacterStyleRecord original;
    int16_t keyChar = 0;
    int16_t keyModifiers = 0;
    int32_t basedOnId = 0;
    // Item states set after the pane's own update; applied in item order.
    DialogRecord* stateDialog = nullptr;
    IntMap itemStates{false, &stateDialog};
};

class ParagraphStylePane : public DialogPane {
public:
    ParagraphStylePane(int16_t dialogId, StyleSheetEditState& state, int32_t dialogValue);
    ~ParagraphStylePane() override;
    StyleSheetEditState& state;
    int32_t dialogValue;
    // Holds tabs of its own.
    ParagraphStyleRecord record;
    DialogRecord* stateDialog = nullptr;
    IntMap itemStates{false, &stateDialog};
};

// The pane's header from the dialog into a new 92-byte handle: item 5's text as the name,
// the key equivalent and the parent. Error pair: 4 without an out-pointer, 1 (with the
// memory error) when the handle cannot be made.
int32_t headerFromDialog(CharacterStylePane* pane, Handle* out);
// The header's name, key equivalent (or the placeholder) and parent shown in the dialog.
// 4 for a missing or empty handle.
int32_t headerToDialog(CharacterStylePane* pane, Handle header);
// Sets every recorded item state of the pane's dialog, in item order.
void applyItemStates(CharacterStylePane& pane);
void applyItemStates(ParagraphStylePane& pane);
// The based-on popup of the current dialog loses the rows that may not be chosen.
void removeInvalidBasedOnChoices(const StyleSheetSessions& sessions, bool isCharacter, int32_t editedId, int16_t popupItem);
