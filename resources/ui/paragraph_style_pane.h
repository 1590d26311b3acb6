// The general pane (245) of the paragraph style dialog: a paragraph style's key
// equivalent, parent, next style and character style, with a live description. It works
// on the style-sheets dialog's edit state and exchanges its values with the paragraph
// style dialog through the record handle of events 0x28000003 and 0x28000004. From it the
// character style dialog edits or makes a character style. Window thread only.
#pragma once

#include <cstdint>

#include "resources/ui/style_panes.h"

class ResourceTables;

constexpr int16_t kParagraphGeneralPaneId = 245;
constexpr int32_t kParagraphGeneralPaneAnswer = 388;

// Items.
constexpr int16_t kParagraphKeyItem = 6;
constexpr int16_t kParagraphBasedOnItem = 7;
constexpr int16_t kParagraphCharacterStyleItem = 8;
constexpr int16_t kParagraphNextStyleItem = 9;
constexpr int16_t kParagraphEditCharacterItem = 10;
constexpr int16_t kParagraphDescriptionItem = 11;
// The state of the character style popup for the default style (id 1).
constexpr int32_t kItemStateDefaultStyle = 3;
// Phrase 36 of list 504 names the new style itself among the next styles.
constexpr int16_t kNextStyleSelfPhrase = 36;

// Events beside those of the dialog manager.
enum : uint32_t {
    kParagraphEventDescribe = 22,
    kParagraphEventAnswer = 0x80000003,
    kParagraphEventReselect = 0x28000002,
    kParagraphEventStoreInto = 0x28000003,
    kParagraphEventLoadFrom = 0x28000004,
    kParagraphCommandBasedOnChanged = 0x20000003,
};

// What the style-sheets dialog tells its panes through the context value (an object
// reference to it): the document's tables when the edit belongs to a document, and
// whether its colour table is at hand.
struct StyleDialogContext {
    ResourceTables* tables = nullptr;
    bool colourTableAtHand = false;
};
int32_t styleDialogContextValue(StyleDialogContext* context);
StyleDialogContext* styleDialogContextOf(int32_t value);

// The pane's working record and the style it edits (-1 for a new or duplicated style).
extern ParagraphStyleRecord paragraphPaneRecord;
extern int32_t editedParagraphStyleId;
// The pane's resource context, from the identity event until it closes.
extern Handle paragraphPaneMenu;

// What the character attributes dialog gets for a paragraph style's own attributes.
#define CHARACTER_ATTRIBUTES_REQUEST_FIELDS(FIELD) \
    FIELD(attributes, 0, uint64_t, swap)           \
    FIELD(byte8, 8, uint8_t, keep)                 \
    FIELD(byte9, 9, uint8_t, keep)                 \
    FIELD(word10, 10, uint16_t, swap)              \
    FIELD(byte12, 12, uint8_t, keep)               \
    FIELD(readOnly, 13, uint8_t, keep)             \
    FIELD(padding14, 14, uint8_t[2], keep)         \
    FIELD(name, 16, char[256], keep)               \
    FIELD(dialogValue, 272, int32_t, swap)
// attributes is the address of the 88-byte StyleCharacterAttributes to edit.
GALLEY_RECORD(CharacterAttributesRequest, 276, CHARACTER_ATTRIBUTES_REQUEST_FIELDS)
// Runs the character attributes dialog on a request: the program's own
// (runCharacterAttributesDialog) unless another is installed; null puts the own back.
using CharacterAttributesDialog = void (*)(CharacterAttributesRequest& request);
void setCharacterAttributesDialog(CharacterAttributesDialog dialog);

class ParagraphStyleGeneralPane : public ParagraphStylePane {
public:
    ParagraphStyleGeneralPane(StyleSheetEditState& state, int32_t dialogValue);
    int32_t handleEvent(DialogEvent& event) override;
};

int32_t paragraphStylePaneEvent(ParagraphStyleGeneralPane& pane, DialogEvent& event, bool& handled);
// Shows a record's key equivalent and popup choices and sets the item states; 4 (reported)
// for a null record.
int32_t fillParagraphStylePane(ParagraphStyleGeneralPane& pane, const ParagraphStyleRecord* record);
void refreshParagraphStyleDescription(ParagraphStyleGeneralPane& pane, const ParagraphStyleRecord& record);
