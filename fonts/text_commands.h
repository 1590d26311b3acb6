// The commands that change the text of the current text box or the current item: kerning
// and tracking, sizes from the size list, the text flag, the paragraph choice, the
// relative shift, the type style, a numeric field of a pane, and flipping an item. Each
// records its change as one undoable action and asks the interface to refresh. Window
// thread only.
//
// CommandStory is what the commands need of a story: its selection, the values in force,
// the attributes they apply, its character runs and its composition. The story code
// implements it; storyOfTextBox finds a text box's story through the resolver it sets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;

// Text attribute kinds as the story code numbers them; paragraph kinds carry
// kParagraphKindBase, since the two codes number their kinds apart.
constexpr int16_t kParagraphKindBase = 0x1000;
enum : int16_t {
    kTextFont = 1,
    kTextStyle = 2,
    kTextSize = 3,
    kTextKerning = 8,         // of one character; applied as -8
    kTextTracking = 9,
    kTextParagraphChoice = kParagraphKindBase + 18,  // the alignment
    kTextFlag = 28,
    kTextFieldValue = kParagraphKindBase + 29,  // the leading
    kTextFieldSign = kParagraphKindBase + 3,    // with the leading: whether it was given with a sign
    kTextRelativeShift = -110,  // API attribute of one run
};
// The value of an attribute over a selection that mixes values.
constexpr int32_t kMixedAttribute = int32_t(0x80000000);
// The run class of payload runs, which attribute commands pass by.
constexpr uint32_t kPayloadRunMarker = 0x80;

// Undo kinds and the detail of the style and flag commands.
constexpr int16_t kUndoTextChange = 6;
constexpr int16_t kUndoParagraphValues = 7;
constexpr int16_t kUndoItemChange = 8;
constexpr int16_t kUndoStyleDetail = 0x4006;
// The interface refresh of menus and palettes.
constexpr int32_t kUiRefreshMenus = 1;

struct CommandRun {
    int32_t start = 0, length = 0;
    uint32_t marker = 0;      // the class of the run's format
    Fixed size = 12 << 16;
    Fixed shift = 0;          // the relative shift, as a fraction of the size
};

class CommandStory {
public:
    virtual ~CommandStory() = default;
    virtual int32_t textLength() const = 0;
    virtual int32_t selectionStart() const = 0;
    virtual int32_t selectionEnd() const = 0;
    virtual void setSelection(int32_t from, int32_t to) = 0;
    // The position of the word boundary before a position, or -1.
    virtual int32_t wordBoundaryBefore(int32_t position) const = 0;
    // The value in force over the selection (kMixedAttribute when it mixes values), and
    // that of one character (at the text's end, what the insertion point there takes).
    virtual int32_t currentValue(int16_t kind) const = 0;
    virtual int32_t characterValue(int32_t position, int16_t kind) const = 0;
    // Applies an attribute over the selection; 0, or the story's error.
    virtual int32_t applyAttribute(int16_t kind, int32_t value) = 0;
    // The character runs of the selection, and an attribute applied to one of them.
    virtual std::vector<CommandRun> selectionRuns() const = 0;
    virtual int32_t applyToRun(size_t run, int16_t kind, int32_t value) = 0;
    // The shift that typed text takes.
    virtual Fixed typingShift() const = 0;
    virtual void setTypingShift(Fixed shift) = 0;
    // Whether the undo of a text change of that kind over the selection can be kept.
    virtual bool canRecordTextUndo(int16_t kind) const = 0;
    // Whether the last box of the story's chain ends exactly at the end of its text.
    virtual bool lastBoxEndsAtTextEnd() const = 0;
    virtual void showSelection(bool shown) = 0;
    virtual void recompose() = 0;
};

// What the commands take of the program around them.
struct TextCommandSettings {
    std::function<bool()> contentTool;   // the current tool edits contents (none: always)
    Fixed sizeFactor = 0x10000;          // the document's size factor
    uint8_t flagPreference = 0;          // the preferences container's value with key 1115
    std::function<void()> markDocumentChanged;
    std::function<CommandStory*(ItemObject*)> storyOfTextBox;
};
void setTextCommandSettings(TextCommandSettings settings);
const TextCommandSettings& textCommandSettings();

// The story of a text box, null for other items and without a resolver.
CommandStory* storyOfTextBox(ItemObject* item);
// The story of the current item while the content tool is on, else null.
CommandStory* currentStory();

// Applies an attribute to the current story as one undoable text change; false when
// there is no current story, its undo could not be kept or the story refused the value.
bool applyAttributeToCurrentStory(int16_t kind, int32_t value, int16_t undoKind = kUndoTextChange);
// The same on a given story (a pane's text box whatever the tool).
bool applyAttributeToStory(CommandStory* story, int16_t kind, int32_t value, int16_t undoKind = kUndoTextChange);

// What the kerning and tracking fields show: the kerning of the pair before an insertion
// point (0 without a pair), else the tracking of the selection.
Fixed currentKernOrTrack(const CommandStory& story);
// Steps the kerning or tracking of the item's story: codes 2 and 1 (up and down by 10),
// 4 and 3 (by 1), and the character pane's 11 and 12 (up and down by 10), 15 and 16 (by 1).
void stepKernOrTrack(ItemObject* item, int32_t code);

// The program's list of standard sizes, in points.
constexpr int16_t kStandardSizes[] = {7, 9, 10, 12, 14, 18, 24, 36, 48, 60, 72};

// Kerning and tracking amounts are Fixed units; stories keep them as whole units, the
// nearest one (halves away from zero).
constexpr int32_t wholeKernUnits(Fixed amount) {
    return int32_t((int64_t(amount) + (amount < 0 ? -0x8000 : 0x8000)) / 0x10000);
}
// The tracking of the story's selection, or at an insertion point the kerning of the pair
// before it: the amount is held to -500 to 500 and rounded to a whole unit, and an amount in
// force records nothing.
void applyKernTrackValue(CommandStory* story, Fixed amount);
// The same for the story of a text box.
void setKernOrTrack(ItemObject* item, Fixed amount);
void setSizeFromList(int32_t index);
// Switches text attribute 28 (the text flag) of the selection, one undo step; fromPreference
// sets it from the preference instead.
void toggleTextAttribute28(bool fromPreference);
void setParagraphChoice(int32_t value);
void setRelativeShift(ItemObject* item, Fixed amount);
// What setRelativeShift set: the common amount of the selection's runs, or
// kMixedAttribute when they differ (compared as they are shown, to a thousandth point).
Fixed relativeShiftOfSelection();
// Switches the type-style bits of the mask on the selection (0: plain), one undo step.
void toggleTypeStyle(CommandStory* story, int32_t style);

// The two words a pane's numeric field takes besides numbers (fonts/ui/text_field_commands.h
// reads the field).
constexpr const char* kFieldSpecialWords[2] = {"Auto", "None"};
// A numeric field's value and whether it was typed with a sign, applied to the story as one
// undoable change; nothing when both are in force or the change could not be kept.
void setFieldValue(CommandStory* story, Fixed value, bool signed_);

// Hook 433: a module may flip an item itself.
constexpr int16_t kHookFlipItem = 433;
#define FLIP_ITEM_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(item, 8, uint32_t, swap)         \
    FIELD(direction, 12, uint8_t, keep)    \
    FIELD(handled, 13, uint8_t, keep)      \
    FIELD(fill, 14, uint16_t, swap)
GALLEY_RECORD(FlipItemHookBlock, 16, FLIP_ITEM_HOOK_BLOCK_FIELDS)
// The named attributes of the two flips of text and picture boxes.
constexpr const char* kFlipAttributeNames[2][2] = {{"TextBoxFlipVertical", "TextBoxFlipHorizontal"},
                                                   {"PictureBoxFlipVertical", "PictureBoxFlipHorizontal"}};
// Toggles the current item's flip flag: direction 1 the horizontal flip (field 9),
// direction 0 the vertical one (field 10).
void flipItem(int32_t direction);
