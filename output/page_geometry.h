// The page geometry of a print job: the scale that fits its pages on the paper. Window
// thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

struct PageFitRequest {
    // Whole points: the widest spread (or page), the page height, the paper's printable size.
    int32_t pageWidth = 0, pageHeight = 0;
    int32_t availableWidth = 0, availableHeight = 0;
    // The outsets of the page (top, left, bottom, right) in points, marks' room included.
    Fixed outsets[4] = {};
    // Taken off a fit above it before the limits.
    Fixed fitMargin = 0;
};

// The job's scale (document size per printed size) that fits the page: the smaller ratio of
// room to page (a side without room does not count), held within 25 % and 400 % and brought
// to a whole percent; the scale is 100 / that percent.
Fixed fitScale(const PageFitRequest& request);
