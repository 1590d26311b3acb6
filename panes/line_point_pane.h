// The line point pane of the item palette (dialog 503): the two end points of a straight
// line (mode 0), or one of its points (the first, the midpoint, the second: modes 1 to
// 3) with its angle and length, applied back with undo when the pane commits. Window
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "panes/item_property_pane.h"

constexpr int16_t kLinePointPaneDialogId = 503;
// The four value fields, in slot order, and the mode list.
constexpr int16_t kLineFields[4] = {1, 3, 5, 8};
constexpr int16_t kLineModeList = 10;

class LinePointPane final : public ItemPropertySubPane {
public:
    LinePointPane() : ItemPropertySubPane(kLinePointPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    void commit() override;
    // The display mode (0 to 3); an anchored line always shows mode 1.
    int16_t mode = 0;

private:
    int16_t modeFor(const ItemObject* item) const;
    // The texts the fields were given: a field still showing its text is no change, so a
    // value the text rounds is not applied as typed.
    std::string shownText_[4];
};
