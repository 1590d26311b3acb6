// The base of the palette's text attribute panes (the character pane and the text box
// pane): the kerning or tracking field with its step buttons, the font and size fields, the
// plain and twelve style buttons and the shade and second-percentage fields of the text
// colour, read from the story of the current text box and written back to its selection
// with undo. The step clock that every step button of the palette shares lives here too.
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "fonts/ui/font_menu.h"
#include "panes/item_property_pane.h"

class CommandStory;
class Story;

// Items of the base.
enum : int16_t {
    kKernTrackField = 3,
    kKernTrackUp = 9,
    kKernTrackDown = 10,
    kKernTrackLabel = 26,
    kFontField = 5,
    kSizeField = 7,
    kPlainButton = 11,
    kFirstStyleButton = 12,
    kLastStyleButton = 23,
    kStoryPopup = 24,
    kTextColourPopup = 27,
    kTextShadeField = 28,
    kSecondPercentLabel = 30,
    kSecondPercentField = 31,
};
// The style mask of each of the buttons 12 to 23, in button order.
constexpr uint16_t kStyleButtonMasks[12] = {0x0001, 0x0002, 0x0004, 0x1000, 0x0200, 0x0008,
                                            0x0010, 0x0400, 0x0800, 0x0020, 0x0040, 0x0100};
// Sizes the size field takes without a scale.
constexpr Fixed kSmallestTextSize = 2 << 16, kLargestTextSize = 720 << 16;
// Alert 60: a font name that names no font.
constexpr int16_t kUnknownFontAlert = 60;
// Text attribute kinds of the colour's percentages.
constexpr int16_t kTextColourKind = 5, kTextShadeKind = 7, kTextSecondShadeKind = 25;
// The text colour shown: none and mixed.
constexpr int16_t kColourNone = -3, kColourMixed = -2;

// The tick (1/60 s) of the last step of any step button of the palette, and the test that
// lets a button step: at most once every 12 ticks, five times a second. A step taken sets
// the clock.
extern uint32_t lastStepTick;
constexpr uint32_t kStepButtonTicks = 12;
bool stepClockAllows();

// What a story shows in the style buttons: the styles set somewhere in the selection,
// those set throughout, and whether plain text occurs.
struct StyleMasks {
    uint16_t somewhere = 0, throughout = 0;
    bool plainText = false;
};
StyleMasks readStyleMasks(Story& story);
// The character attributes the panes show: the font (-1 when mixed), the size, the text
// colour (-2 when mixed), its shade and its second percentage.
struct TextAttributeRecord {
    int32_t font = -1;
    Fixed size = 0;
    int16_t colour = kColourMixed;
    Fixed shade = 0, secondShade = 0;
};
// The attributes in force at a position of the story; with flags 1, those over the whole
// selection (the position is not read). 0, or 4 for a null story.
int32_t readAttributesAt(const CommandStory* story, int32_t position, TextAttributeRecord& record, int32_t flags);
constexpr int32_t kReadOverSelection = 1;

// The size scale of a text box (0: sizes are shown as they are).
Fixed storySizeScale(const ItemObject* box);
// The current item when it is a text box with a story, and that story (null without);
// whether the story is locked (busy, its buffer busy, or none).
ItemObject* currentTextBoxWithStory();
bool currentStoryLocked();
// Whether a step button's press (kHitClick) or hold (4, only with the point on the
// button) steps now: the shared step clock allows it. A step taken sets the clock.
bool stepButtonActs(int32_t kind, intptr_t point, int16_t item);
// Alt asks the step buttons for fine steps.
bool fineStepHeld();

// A label menu: one entry, the interface string with its id as data (0 when it cannot be
// made).
HMENU labelMenuOfString(int32_t stringId);
// The paragraph alignment radios first to first + 4 (alignments 0 to 4) over the current
// text box: each disabled by its lock bit of word 7 of the box's property record or the
// story's lock, the story's alignment on.
void showAlignmentRadios(ItemObject* box, int16_t first);
// A click on one of those radios: it alone is on and the selection's paragraphs take its
// alignment as one undo step.
void setParagraphAlignment(int16_t item, int16_t first);

// The program's font list changed: the font field's rows are made again.
constexpr uint32_t kPaneEventFontListChanged = 0x0800000D;

class TextAttributePane : public ItemPropertySubPane {
public:
    explicit TextAttributePane(int16_t dialogId) : ItemPropertySubPane(dialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    void focus(int16_t mode) override;
    void documentChanged(int32_t bits) override;

    std::string shownFontName;
    // The colour table's signature at the last fill of the colour list.
    uint32_t colourHash = 0;
    int16_t shownColour = -3;
    Fixed lastSecondPercentage = 0x10000;

protected:
    // The derived pane's part.
    virtual void defineItems() {}
    virtual void setUp() {}
    virtual void afterEdit(int16_t item) {}
    virtual void refreshMore(int16_t code, int16_t force) {}
    // A non-zero answer is final.
    virtual int32_t itemHit(int32_t subCode, intptr_t value, int16_t item) { return 0; }
    virtual void extraStyleState(ItemObject* item) {}
    virtual int32_t hookNumber(intptr_t parameter) { return 0; }
    // The item of the text colour list, which the derived pane places.
    virtual int16_t colourListItem() { return kTextColourPopup; }

    // The current text box (after prototype resolution) and its story; null without.
    ItemObject* textBox() const;
    Story* story() const;
    CommandStory* commandStory() const;
    bool storyLocked() const;

    void showKernTrackField(ItemObject* item);
    void applyKernTrackField();
    int32_t stepKernTrackButton(int32_t kind, intptr_t point, int16_t item);
    void fontAndSizeStates(ItemObject* item, bool selectText);
    void styleButtonStates(ItemObject* item);
    void showColourValues(ItemObject* item);
    void colourStates(ItemObject* item);
    void applyFontAndSize(bool doFont, bool doSize);
    bool checkFontField(int16_t item);
    bool applyPercentField(int16_t field, bool ownUndo);
    void applyColourRow();
    int32_t textAttributeItemHit(int32_t subCode, intptr_t value, int16_t item);
    // The font field's rows: the program's font menu; the size field's: the preset sizes.
    void fillFontList();
    void fillSizeList();
    FontMenu fontListMenu;

private:
    // The text the size field was given, so that an untouched field is no change.
    std::string shownSizeText_;
    bool percentUndoOpen_ = false;
};
