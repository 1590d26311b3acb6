// The small operations that the colour dialogs, the Colours palette and the trap dialog
// share: the trap-amount and shade prompts, combo-box and list entries, the text that
// describes a colour's values, walks over the members of a group, the merging of the
// values of several selected items, the palette's colour target and the layout of its
// items. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "colour/colours_palette_state.h"
#include "colour/item_colour_targets.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
struct ColourSpaceDescriptor;

// ---------------------------------------------------------------------------------------
// Numeric prompts.

// What a prompt dialog is handed and gives back: its kind, number format and limits, the
// value (in and out; kPromptCancelled after a cancel) and two texts, left empty.
#define NUMBER_PROMPT_RECORD_FIELDS(FIELD) \
    FIELD(kind, 0, int16_t, swap)          \
    FIELD(format, 2, int16_t, swap)        \
    FIELD(style, 4, int16_t, swap)         \
    FIELD(dialogId, 6, int16_t, swap)      \
    FIELD(minimum, 8, int32_t, swap)       \
    FIELD(maximum, 12, int32_t, swap)      \
    FIELD(value, 16, int32_t, swap)        \
    FIELD(firstText, 20, uint32_t, swap)   \
    FIELD(secondText, 24, uint32_t, swap)
GALLEY_RECORD(NumberPromptRecord, 28, NUMBER_PROMPT_RECORD_FIELDS)

constexpr int16_t kTrapAmountPromptDialog = 301;
constexpr int16_t kShadePromptDialog = 302;
// The prompt dialogs' value field.
constexpr int16_t kPromptValueItem = 3;
constexpr int32_t kPromptCancelled = int32_t(0x80000000);
// What askTrapAmount answers for a cancel, and askShade.
constexpr Fixed kTrapAmountCancelled = 0x7FFFFFFD;
constexpr Fixed kShadeCancelled = -1;

// Runs the prompt modally on the record; the record's value is the answer, or
// kPromptCancelled. Answers the item that ended the dialog.
int16_t runNumberPrompt(NumberPromptRecord& prompt);
// The trap amount between -36 and +36 points, or kTrapAmountCancelled.
Fixed askTrapAmount(Fixed initial);
// A shade of 0 to 1.0, at most 0xFFFF; kShadeCancelled when cancelled.
Fixed askShade(Fixed initial);

// The reverse of a trap amount; the special amounts (automatic, overprint, knockout and
// the rest) map onto each other or stay.
int32_t negateTrapAmount(int32_t amount);

// ---------------------------------------------------------------------------------------
// Combo boxes and lists.

// The data values of the combo-box entries that stand for "other" values.
enum : int64_t { kComboEntryFirst = 10000, kComboEntrySecond = 10001 };
// Inserts the entry (which 0: kComboEntryFirst, 1: kComboEntrySecond) at the row of the
// dialog's combo item and makes the row the selection; another which only selects.
void comboSelectRow(DialogRecord* dialog, int16_t item, int32_t row, int32_t which);
void comboDeleteRow(DialogRecord* dialog, int16_t item, int32_t row);
// Add-on entries (slots 2126 and 2127): the same in the dialog shown in the window;
// nothing for a window that shows no dialog.
void comboSelectRow(HWND window, int16_t item, int32_t row, int32_t which);
void comboDeleteRow(HWND window, int16_t item, int32_t row);
// Declares a popup control of the current dialog; answers lastErrorCode (4 without a
// current dialog).
int32_t defineDialogControl(int16_t item, int16_t linkedItem, uint32_t flags);
// Gives a colour list of the current dialog its attribute word (the flags without bits 28
// and 30) and its two list properties; answers lastErrorCode (4 without such a list).
int32_t setUpColourListItem(int16_t item, uint32_t flags);
constexpr uint32_t kColourListRowHeightProperty = 0x40000001;
constexpr uint32_t kColourListSwatchProperty = 0x40000000;
// Add-on entry: the colour id of a row's cell of a list. 4 for a list item below 1, 5 for
// row -1; out untouched when the cell is no colour cell.
int32_t listRowColourId(int16_t list, int32_t row, int16_t* out);
// One step of the string hash of the colour lists: h = (h + byte) * 5361.
void hashStep(uint32_t& hash, uint8_t byte);

// ---------------------------------------------------------------------------------------
// Value descriptions.

// The resource file that holds the models' texts when the program keeps them apart; -1
// (the default) for the current chain.
int16_t colourTextsFile();
void setColourTextsFile(int16_t file);
// The long description of a value ("Cyan 10%, magenta ..."): the template of the space's
// own list, each ^n the shown value of component n. At most 256 bytes.
std::string colourValueDescription(const ColourSpaceDescriptor& space, const uint16_t* components);
// The same with the short template of every list.
std::string colourValueDescriptionPlain(const ColourSpaceDescriptor& space, const uint16_t* components);

// ---------------------------------------------------------------------------------------
// Groups and merged selections.

// An item that is no group itself; for a group its first member (depth first, null when
// it has none).
ItemObject* firstGroupMemberOrSelf(ItemObject* item);
// The next item inside the group after item, depth first; null at the end or when group
// is no group.
ItemObject* nextGroupMember(ItemObject* item, ItemObject* group);

// Markers of merged values.
constexpr int16_t kMergeColourNone = kTargetColourNoValue, kMergeColourMixed = kTargetColourMixed;
constexpr int32_t kMergeValueNone = kTargetValueNoValue, kMergeValueMixed = kTargetValueMixed;
constexpr int16_t kMergeStyleNone = kBlendStyleNoValue, kMergeStyleMixed = kBlendStyleMixed;
// Merges one item's values into the targets: a target still at its "none yet" marker takes
// the value, one that differs from a value becomes "mixed" (mergeTargetColours). Answers 0.
int32_t mergeSelectionValues(int16_t& colour, int16_t colourValue, int32_t& first, int32_t firstValue, int32_t& second,
                             int32_t secondValue, int32_t& third, int32_t thirdValue, int16_t& style, int16_t styleValue);

// The block of the colour dialogs' state, null before it is set up.
Handle colourDialogStatePointer();

// ---------------------------------------------------------------------------------------
// The Colours palette.

// Items of the palette.
enum : int16_t {
    kPaletteShadeItem = 10,
    kPaletteBlendStyleItem = 12,
    kPaletteBlendAngleItem = 13,
    kPaletteColourListItem = 14,
    kPaletteFrameTarget = 15,
    kPaletteContentsTarget = 16,
    kPaletteBackgroundTarget = 17,
    kPaletteFirstStyleRadio = 18,
    kPaletteSecondStyleRadio = 19,
    kPaletteSpacerItem = 20,
    kPaletteSecondShadeItem = 21,
    kPaletteLabelItem = 23,
    kPaletteFourthTarget = 25,
    kPaletteSecondLabelItem = 26,
};
// Flags of the palette's state.
constexpr uint32_t kPaletteHasFourthTarget = 0x20000;

// The main pane of a dialog that carries a palette state.
class ColoursPaletteStateOwner {
public:
    virtual ~ColoursPaletteStateOwner() = default;
    virtual ColoursPaletteState& coloursPaletteState() = 0;
};
// The palette state of the current dialog; null when its main pane carries none.
ColoursPaletteState* currentColoursPaletteState();

// Takes the target or style radio that the event's item names into the current dialog's
// palette state.
void recordColourTarget(const DialogEvent& event);

struct PaletteSizeChange {
    int32_t width;
    int32_t height;
};
// Follows a change of the palette window's size with the palette's items.
void layoutColoursPaletteItems(const PaletteSizeChange& change);
// Places the background and fourth target buttons from the contents button's right edge
// on, the fourth first when asked.
void swapColoursPaletteItems(bool fourthTargetFirst);

// Asks the lists of the current dialog to redraw a row's cell (command kListRowRefresh:
// item the column, value the row).
constexpr uint32_t kListRowRefresh = 0x30000001;
void refreshListRow(int32_t row, int32_t column);

// Callbacks of the dialog code.
void ignoreArgument(intptr_t);
int32_t answerOneCallback();
// The order of colour names when they are sorted: case-sensitive.
bool textLess(const char* a, intptr_t ignored, const char* b);

// Exchanges the fifth and sixth 32-bit words of a record.
void swapWordsFiveAndSix(int32_t* record);
