// The text inset and column pane of the item palette (layout 6): the columns, gutter,
// insets, text and slant angles, vertical alignment with its maximum, first baseline and
// the wrap, inset and flip options of the current text box, or of every text box of a
// group, applied to each of them as one undo step. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "panes/item_property_pane.h"

class ItemObject;
class TextBoxItem;

constexpr int16_t kTextInsetPaneDialogId = 603;
enum : int16_t {
    kInsetAlignRadio1 = 1, kInsetAlignRadio4 = 4,
    kInsetAlignMaxLabel = 5, kInsetAlignMax = 6,
    kInsetBaselineModeLabel = 7, kInsetBaselineMode = 8,
    kInsetBaselineOffsetLabel = 9, kInsetBaselineOffset = 10,
    kInsetTextAngleLabel = 11, kInsetTextAngle = 12,
    kInsetColumnsLabel = 13, kInsetColumns = 14,
    kInsetSlantLabel = 15, kInsetSlant = 16,
    kInsetGutterLabel = 17, kInsetGutter = 18,
    kInsetFlipHorizontal = 19, kInsetFlipVertical = 20,
    kInsetSeveralCheck = 21, kInsetWrapCheck = 22,
    kInsetWrapLabel = 23, kInsetSingleLabel = 24, kInsetSeveralLabel = 25,
    kInsetFirst = 26, kInsetFourth = 28, kInsetSecond = 30, kInsetThird = 32,
    kInsetLastItem = 32,
};
// A typed value outside its field's limits is refused with this message.
constexpr int32_t kFieldOutOfRangeMessage = 26;
// A box too narrow or too low for the typed columns: alert 42 (naming the inset field)
// for one column, 41 (naming the columns) for more.
constexpr int32_t kBoxTooSmallForOneColumn = 42, kBoxTooSmallForColumns = 41;

// What the pane shows: the values of a box, or of every text box of a group with the ones
// that differ mixed (a blank Fixed, wrap 3, inset flag 2, the bytes 255).
struct TextBoxSummary {
    Fixed gutter, slant;
    Fixed insets[4];
    Fixed baselineOffset, alignMaximum, textAngle;
    int16_t wrap = 3;
    uint8_t insetFlag = 0, alignIndex = 255;
    uint8_t baselineA = 0, baselineB = 1;  // (0, 1) also stands for mixed
    uint8_t columns = 255, flipHorizontal = 0, flipVertical = 0;
    uint8_t rectangle = 0, columnLimit = 30;
    TextBoxSummary();
};

// The summary of a text box, or of a group's text boxes (members of members too). False
// when the item holds no text box.
bool readTextBoxSummary(ItemObject* item, TextBoxSummary* out);
// The first-baseline mode as A * 2 + B (fields 31 and 32), and its setter (0 when done or
// unchanged, 13 for a locked box, 4 for no text box).
int32_t firstBaselineModePair(const ItemObject* item);
int32_t setFirstBaselineModePair(ItemObject* item, int32_t value);

class TextInsetPane final : public ItemPropertySubPane {
public:
    TextInsetPane() : ItemPropertySubPane(kTextInsetPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    void commit() override;

    TextBoxSummary shown;

private:
    Fixed typedValue(int16_t item) const;
    void showAlignRadios(int16_t on);
    void showInsets(uint32_t lockWord);
    // The values typed (by item; kBlankField: left as each box has it) for one box.
    using TypedValues = std::map<int16_t, Fixed>;
    // The insets, gutter and columns typed, stored in the box; false, with the box kept as
    // it was, when it is too narrow or too low for the columns (told once, by *told).
    bool applyInsetValues(TextBoxItem* box, const TypedValues& typed, bool several, bool* told);
    // The slant, text angle, first-baseline offset and alignment maximum typed.
    void applyAngleValues(TextBoxItem* box, const TypedValues& typed);
    // The options shown (wrap, several insets, flips, first baseline and alignment) given
    // to the box.
    struct ShownOptions {
        int32_t wrap = 2, severalInsets = 2, flipH = 2, flipV = 2;
        int32_t baselineRow = -1, align = -1;
    };
    ShownOptions shownOptions() const;
    static void applyOptionValues(TextBoxItem* box, const ShownOptions& options);
    // The options applied to every target box as one undo step.
    void applyOptions();
    int32_t itemHit(int32_t detail, int16_t item);
    std::map<int16_t, std::string> shownText_;
};
