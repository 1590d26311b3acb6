// A guide line drawn in XOR across a layout view's content area through a page point, as
// a drag shows where the pointer is over the page: vertical (kGuideLineVertical) or
// horizontal. Drawing it again at the same point erases it. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class LayoutView;

constexpr int32_t kGuideLineVertical = 1;

struct ViewGuideLine {
    LayoutView* view = nullptr;
    int32_t page = 0;
    FixedPoint point{};  // page points of the view's shown spread
    int32_t flags = 0;
};

// Nothing without a view or a port to draw on.
void drawViewGuideLine(const ViewGuideLine& line);
