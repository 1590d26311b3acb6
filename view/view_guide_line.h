// A guide line drawn in XOR across a layout view's content area through a page point, as
// a drag shows where the pointer is over the page: vertical (kGuideLineVertical) or
// horizontal. Drawing it again at the same point erases it; a clip keeps it within a part
// of the content (a guide drag's page). Window thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "toolbox/types.h"

class LayoutView;

constexpr int32_t kGuideLineVertical = 1;

struct ViewGuideLine {
    LayoutView* view = nullptr;
    // The spread row (1 the first) whose band a horizontal line's v counts from; 0 the
    // top of the view's pages.
    int32_t page = 0;
    FixedPoint point{};  // page points of the view's shown spread
    int32_t flags = 0;
    // Window pixels the line is kept within, besides the content area; an empty one hides
    // it. None: the whole content area.
    std::optional<IntRect> clip{};
};

// Nothing without a view or a port to draw on.
void drawViewGuideLine(const ViewGuideLine& line);
