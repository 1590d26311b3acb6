// The two small panes of the text box options layout (palette index 12): the flow pane
// (dialog 604), a four-way choice over text box fields 33 and 34, and the options pane
// (dialog 605), a check box for item field 9, two popups for text box fields 35 and 36
// and a measure field for the first word of the item's geometry.
// Both show the current item, or a group's members with mixed values shown as none, and
// apply to every selected text box as one undo action (kind 8). Window thread only.
#pragma once

#include <cstdint>

#include "panes/item_property_pane.h"

constexpr int16_t kBoxFlowPaneDialogId = 604, kBoxOptionsPaneDialogId = 605;
enum : int16_t { kBoxFlowFirstRadio = 1, kBoxFlowLastRadio = 4 };
enum : int16_t { kBoxOptionsFlowPopup = 2, kBoxOptionsSecondPopup = 4, kBoxOptionsCheck = 5, kBoxOptionsMeasure = 7 };
// The measure field shows the first word of the box's geometry, 0 to 864 points.
constexpr Fixed kBoxOptionsMeasureLimit = 864 << 16;
// The rows the two popups offer.
constexpr int32_t kBoxOptionsPopupRows = 3;

class BoxFlowPane final : public ItemPropertySubPane {
public:
    BoxFlowPane() : ItemPropertySubPane(kBoxFlowPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;

private:
    void apply(int16_t radio);
};

// Named apart from the share dialog's BoxOptionsPane (shared/ui/share_dialog.h).
class TextBoxOptionsPane final : public ItemPropertySubPane {
public:
    TextBoxOptionsPane() : ItemPropertySubPane(kBoxOptionsPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;

private:
    void apply();
    void applyMeasure();
};
