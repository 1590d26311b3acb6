// The outlines of a picture box: the area its picture covers and its runaround outline
// (kept in the item's runaround caches until the item changes). A refused item gets the
// empty outline, a value of kind 0 that holds nothing and so can never be freed by
// mistake. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/region_ref.h"
#include "toolbox/types.h"

class ItemObject;
class PictureBoxItem;

// The shared empty result.
constexpr RegionRef kNoPictureOutline{};

// The area that the picture covers: its extent at the content's scales, placed at the
// box's corner plus the picture's offsets, through the item's transform and the view
// scale. flags: kRegionFlagSystem or kRegionFlagShape.
RegionRef pictureAreaRegion(PictureBoxItem& box, Fixed viewScale, uint16_t flags);
// The runaround outline of a picture box by its runaround type: the item's outline for 0
// and 1 (none for 1 with a background colour), the runaround path for 2 to 5, 8 and 9, the
// path made from the clipping path for 7, none for 6 and above 9. The caller owns it.
RegionRef pictureBoxRunaroundOutline(ItemObject* item, bool rebuild, bool skipEmptyCheck, uint16_t flags);
// Drops both runaround caches of items whose shape code is 1 to 4 or whose kind is 0, 3, 4
// or 5; answers the item (null for null).
ItemObject* discardRunaroundCaches(ItemObject* item);
// The same for every picture box directly in a group (not in groups inside it), or for
// the item itself when it is a picture box.
void discardGroupRunaroundCaches(ItemObject* item);
