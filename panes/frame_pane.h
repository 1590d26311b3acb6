// The frame pane of the item palette (dialog 601): the width and the dash or stripe style of
// a box's frame or a line, its colour and the colour of its gaps, each with its shade and
// second percentage, applied to every selected item with undo. A width the box cannot hold
// is refused with an alert. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "items/line_frame_geometry.h"
#include "panes/item_property_pane.h"

constexpr int16_t kFramePaneDialogId = 601;
constexpr int16_t kFramePaneHook = 837;
enum : int16_t {
    kFrameWidthField = 1,
    kFrameStyleList = 3,
    kFrameColourLabel = 4,
    kFrameColourList = 5,
    kFrameShadeField = 6,
    kGapColourLabel = 8,
    kGapColourList = 9,
    kGapShadeField = 10,
    kFrameSecondLabel = 12,
    kFrameSecondField = 13,
    kGapSecondLabel = 15,
    kGapSecondField = 16,
};
// The problem of a frame too wide for its box: the alert shown.
constexpr int16_t kFrameTooWideAlert = kFrameTooWideMessage;

class FramePane final : public ItemPropertySubPane {
public:
    FramePane() : ItemPropertySubPane(kFramePaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    void documentChanged(int32_t) override { refillLists = 1; }
    void focus(int16_t mode) override {
        if (mode == kFocusWidthField) focusPaneField(kFrameWidthField);
    }

    uint8_t busy = 0;
    int32_t listDocumentId = -1;
    int32_t listItemClass = -1;  // the item class the style list was filled for
    int16_t frameColour = -3, gapColour = -3;
    Fixed shownWidth = static_cast<Fixed>(0x80000000);
    uint8_t refillLists = 0;

    // The problem a width would give the item (0: none; 42: the frame leaves less than the
    // box's smallest size).
    static int16_t frameWidthProblem(const ItemObject* item, Fixed width);

private:
    void states();
    bool styleHasGaps() const;
    // Applies a typed width to every selected item; false when an item refused it (the
    // alert shown, nothing applied).
    bool applyFrameWidth();
    void applyField(int16_t field);
    void applyStyleRow();
    // Applies the shown style, colours, shades and second percentages to the item where
    // they differ from its own, each in its own undo group; true when any changed.
    bool applyFrameValues(ItemObject* item);
    std::string shownText_[5];
    bool arrowUndoOpen_ = false;
};
