// The line style pane of the item palette (dialog 506): a line's width, its dash or stripe
// style from the document's frame styles and its arrowheads, each applied to the current
// item with undo through the Style menu's setters. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "panes/item_property_pane.h"

constexpr int16_t kLineStylePaneDialogId = 506;
constexpr int16_t kLineStylePaneHook = 842;
enum : int16_t { kLineStyleLabel = 1, kLineWidthField = 2, kLineStyleList = 4, kArrowheadList = 5 };

struct FrameFields;
// The row of a frame style list that holds the style of the frame fields (stripes as 16000
// plus their id), the last such row; -1 for none.
int32_t frameStyleRowOf(int16_t list, const FrameFields& fields);

class LineStylePane final : public ItemPropertySubPane {
public:
    LineStylePane() : ItemPropertySubPane(kLineStylePaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    void documentChanged(int32_t bits) override { refillLists = 1; }
    void focus(int16_t mode) override {
        if (mode == kFocusWidthField) focusPaneField(kLineWidthField);
    }

    // The document whose styles fill the style list, and whether it must be filled again.
    int32_t listDocumentId = -1;
    uint8_t refillLists = 0;

private:
    std::string shownWidth_;
};
