// The drag of a new tab stop from an alignment radio of the tabs pane onto the text box:
// while the button is down the stop follows the pointer over the column that holds the
// selection (its position, relative to the column's left edge, shown in the pane and
// tracked on the floating ruler, a guide line in XOR on the view at the pointer); released inside the column it is dropped on the ruler
// and reaches the text, the stop the fields then edit; released outside it, or Escape
// pressed during the drag, nothing changes. The whole drag is one undo
// action. Window thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "colour/ui/mouse_tracker.h"
#include "resources/resource_records.h"
#include "toolbox/types.h"

class TabsPane;

class TabDragTracker final : public MouseTracker {
public:
    TabDragTracker(TabsPane* pane, LayoutView* view, HWND window);
    bool begin() override;
    void step() override;
    int32_t end() override;
    // Escape held ends the drag at once, as one released outside the column.
    int16_t pollEnd() override;

    TabsPane* pane;
    TrackerPoint lastPointer{-1, -1};
    // The last position reported: vertical, and horizontal from the column's left edge (0
    // while the pointer is outside the column).
    Fixed lastV = 0, lastH = 0;
    // The column's text area in page points.
    FixedRect column{};
    std::optional<TabStop> saved;

private:
    // Erases the guide line shown, then shows one at the point (none: no more).
    void moveGuideLine(std::optional<FixedPoint> at);
    std::optional<FixedPoint> guide_;
    bool pressed_ = false;
    bool inside_ = false;
    bool cancelled_ = false;
};

// Runs a drag from the pane's dragged radio over the front layout view until the button is
// released.
void trackTabDrag(TabsPane* pane);
