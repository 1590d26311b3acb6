// Snapping a tracked point to the ruler guides of the spread, as the document asks: what
// the move and creation trackers call on each pass before they place the outline.
// Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class LayoutView;
class SpreadRecord;

// Bit 0x02 of byte 30 of the document's settings block: dragged items and guides snap to
// the ruler guides.
constexpr int kSnapSettingsByte = 30;
constexpr uint8_t kSnapToGuidesBit = 0x02;
// How near (view pixels) an edge must come to a guide to snap to it.
constexpr int32_t kGuideSnapPixels = 6;

// The snap modes: 30 a box (the point less offset is its top-left, size its height and
// width: either edge snaps), 4 and 14 a point.
enum : int16_t { kSnapPoint = 4, kSnapFreehandPoint = 14, kSnapBox = 30 };

// The point (page points of the spread) moved so that the box's nearest edge, or the
// point, lies on the nearest visible ruler guide within kGuideSnapPixels at the view's
// scale, each axis on its own: the guides of the spread's pages and of its pasteboard.
// The point as it is when the document does not snap, the view shows no guides, or no
// guide is near.
FixedPoint snapTrackPoint(const LayoutView& view, const SpreadRecord& spread, int16_t mode, FixedPoint point,
                          FixedPoint offset = {0, 0}, FixedPoint size = {0, 0});
