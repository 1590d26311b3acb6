// An item drawn into a one-bit offscreen bitmap: the pixels its contents cover, for the
// picture code's outlines of what a picture actually draws. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/offscreen_bitmap.h"
#include "geometry/region_ref.h"
#include "toolbox/types.h"

class ItemObject;
class PictureBoxItem;

// The item's contents (no frame, background or marks) drawn at `scale` and `dotsPerInch`
// into a new one-bit bitmap of the given creation flags (their depth is taken as 1),
// whose bounds are the item's outline bounds in pixels of that resolution on the page.
// A pixel is set when the contents cover it at least half (the item drawn once on white
// and once on black gives the same colour there) and it lies inside `clip` (kinds 1 to 3;
// any other kind clips nothing). Quality 1 draws without smoothing. Null for an item
// without outline, a resolution or scale that is not positive, bounds beyond the
// bitmap's 16-bit coordinates, or no memory; the caller disposes the bitmap.
OffscreenBitmap renderItemOffscreen(ItemObject* item, uint16_t flags, Fixed scale, int32_t dotsPerInch,
                                    int16_t quality, int16_t depth, const RegionRef* clip, int16_t mode);

// The box's picture alone, drawn as its preview service draws it (box colouring applied,
// bitmaps box-filtered, metafiles played on white) at `factor` of its natural size, in its
// own coordinates: a new one-bit bitmap of bounds (0, 0, width, height), rows bottom-up,
// a pixel darker than the threshold's grey level (a percentage counted from white, as the
// raster masks take it) taking the palette's black (a clear bit), so that the ink is the
// clear bits until the caller inverts the mask. Null without picture data, for a factor
// that is not positive, sides beyond 16 bits, or no memory; the caller disposes it.
OffscreenBitmap drawPictureToMask(PictureBoxItem& box, Fixed factor, int32_t threshold);
