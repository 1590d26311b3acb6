// The main job's view-picture step: the pages of a layout, as its layout view draws them,
// recorded into one picture (a placeable metafile) by the view picture renderer.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class DocumentRecord;

struct RecordedLayoutPicture {
    std::vector<uint8_t> metafile;  // the placeable metafile image the recording gives
    int32_t pages = 0;              // the pages recorded
    int32_t width = 0, height = 0;  // the picture's box, in points (one unit a point)
};

// Records every page of the layout through its layout view at the scale (full size when
// not given), into a picture that covers the items of all its spreads and the spread
// margin around them. The view
// gets a port over an off-screen bitmap for the recording and loses it again. False when
// the layout has no layout view or no items, or the recording cannot be made.
bool recordLayoutPicture(DocumentRecord& layout, RecordedLayoutPicture* out, Fixed scale = kFixedOne);

// The scale at which the layout's items and spread margin fit a box of the size, at most
// full size; 0 when the layout has no items.
Fixed layoutPictureScaleToFit(const DocumentRecord& layout, int32_t width, int32_t height);
