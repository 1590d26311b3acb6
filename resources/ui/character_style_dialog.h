// The character style dialog (225): edits one character style sheet of the style-sheets
// dialog's sessions (its name, key equivalent, parent and, in an embedded pane, its
// character attributes) and stores it into the character session on confirmation,
// carrying the change over to the styles based on it. Also the same carrying over for
// paragraph styles, which the paragraph style dialog uses. Headless: the items are
// defined in code and a modal run takes its answers from the dialog script.
#pragma once

#include <cstdint>
#include <string>

#include "fonts/ui/font_menu.h"
#include "resources/ui/paragraph_style_pane.h"
#include "resources/ui/style_panes.h"
#include "toolbox/memory.h"

constexpr int16_t kCharacterStyleDialogId = 225;
// The dialog's frame is kept under its id.
constexpr int32_t kCharacterStyleFrameKey = 225;

// Items beside those of the pane.
constexpr int16_t kCharacterDialogAttributesItem = 10;
// Messages: an empty name, a name taken or reserved (^0 the kind), a key equivalent in use.
constexpr int32_t kStyleNameEmptyMessage = 148;
constexpr int32_t kStyleNameTakenMessage = 149;
constexpr int32_t kKeyEquivalentInUseMessage = 74;
// The kind of style as message 149 names it.
constexpr int32_t kCharacterStyleKindString = 251;

// Events of the dialog beside those of the dialog manager.
enum : uint32_t {
    kCharacterEventTextChanged = 3,
    kCharacterEventPassOn = 14,
    kCharacterEventShowOpening = 0x08000000,
    kCharacterEventStore = 0x08000002,
    kCharacterEventDiscardKept = 0x20000006,
    // To the embedded pane: reload the attributes.
    kAttributesPaneReload = 0x28000002,
};
// Hit details of the key field: a key press.
constexpr int32_t kHitKeyDown = 3;
constexpr int32_t kHitKeyRepeat = 4;

// The values at opening, the values kept aside while the opening ones are shown, and
// whether those are shown; made when the dialog is created and freed when it closes.
struct CharacterDialogSnapshots {
    Handle openingHeader;
    Handle currentHeader;
    Handle keptHeader;
    uint8_t showingOpening = 0;
};
extern CharacterDialogSnapshots* characterDialogSnapshots;
// The position of a new style in the session once it was first stored; -1 before.
extern int16_t newStylePosition;
// The dialog's resource context, from the identity event until it closes.
extern Handle characterDialogMenu;

// The character attributes pane of item 10 (and of the character attributes dialog): the
// font, size, colour, shade, horizontal scale and type styles of the attributes it edits,
// each change written into them at once (the dialog that holds the pane keeps or drops the
// record); a locked style shows its values with every item disabled.
enum : int16_t {
    kAttributesFontList = 1, kAttributesSize = 2, kAttributesColourList = 3, kAttributesShade = 4,
    kAttributesScale = 5, kAttributesFirstStyle = 6, kAttributesLastStyle = 17,
};
class CharacterAttributesPane : public DialogPane {
public:
    CharacterAttributesPane(StyleCharacterAttributes* attributes, bool isDuplicate, bool isLocked, int32_t dialogValue);
    int32_t handleEvent(DialogEvent& event) override;
    StyleCharacterAttributes* attributes;
    bool isDuplicate, isLocked;
    int32_t dialogValue;
    int32_t reloads = 0;
    int32_t passedOn = 0;

private:
    void show();
    int32_t fieldLeft(int16_t item);
    FontMenu fontMenu_;
    std::string shownSize_;
};

// The character attributes dialog (dialog 226) that the paragraph style pane runs on a
// style's own attributes: the pane on a copy, which OK writes back unless the request is
// read-only. True when the attributes were written.
constexpr int16_t kCharacterAttributesDialogId = 226;
bool runCharacterAttributesDialog(CharacterAttributesRequest& request);

class CharacterStyleDialog : public CharacterStylePane {
public:
    CharacterStyleDialog(StyleSheetEditState& state, int32_t dialogValue);
    int32_t handleEvent(DialogEvent& event) override;
    bool isLocked = false;
    CharacterAttributesPane* attributesPane = nullptr;
    // The error pair's code of the last event (set-up and definition failures).
    int32_t lastResult = 0;
};

// Handles an event; handled tells whether the event was the dialog's. Answers 0 or the
// error pair's code.
int32_t characterStyleDialogEvent(CharacterStyleDialog& pane, DialogEvent& event, bool& handled);

// Carries the change of a style over to the styles based on it, directly or through
// others: what they took from the old record follows the new one. A based-on loop is
// walked once.
void propagateCharacterStyleChange(StyleSheetSessions& sessions, const CharacterStyleRecord& oldRecord,
                                   const CharacterStyleRecord& newRecord, int32_t styleId);
void propagateParagraphStyleChange(StyleSheetSessions& sessions, const ParagraphStyleRecord& oldRecord,
                                   const ParagraphStyleRecord& newRecord, int32_t styleId);
