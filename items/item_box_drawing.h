// The boxes of a spread's items drawn onto a render device: each item's bounds, outlined,
// on paper white or (picture boxes) a light grey. The layout view's picture and the pages of
// opened files drawn into pictures both draw through it. Window thread only.
#pragma once

#include "fileformat/picture_device.h"

class LayoutView;
class SpreadRecord;

// How an item's box is drawn: text and other boxes on paper white, picture boxes in a
// light grey, each outlined one pixel wide.
constexpr RectStyle kItemBoxStyle{1, 0, 1, 1};
constexpr RectStyle kPictureBoxStyle{1, 0.15, 1, 1};

// Draws the boxes of a spread's items (chain order, each group's members after it) at the
// view's scale, in the view's local coordinates. Items without bounds draw nothing.
void drawSpreadItems(const SpreadRecord& spread, const LayoutView& view, PictureDevice& device);
