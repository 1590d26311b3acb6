// What of a region (view pixels) the items in front of an item leave showing: the hidden
// parts taken away so that a redraw can skip them. The stacking order is the spread's
// drawing order, groups' members included: the items drawn after an item lie in front of
// it. Window thread only.
#pragma once

#include <cstdint>

#include "document/view_registry.h"
#include "geometry/region_ref.h"

class ItemObject;
class LayoutView;

// The flags of itemExposedRegion.
enum : uint16_t {
    kExposedSkipOwnGroup = 0x01,      // members of the item's own group do not count (an unfilled item)
    kExposedUnchanged = 0x02,         // the region is left as it is; the answer is exact
    kExposedHiddenPart = 0x04,        // answer the hidden part, stopping once it cannot be exact
    kExposedOwnPicture = 0x20,        // take away the item's own picture when it is opaque
    kExposedSeeThroughCovers = 0x40,  // see-through items cover with their whole area
    kExposedAnyOwnPicture = 0x80,     // with 0x20: also a picture that is not opaque
    kExposedThinLines = 0x100,        // lines narrower than 2 pixels cover too
};

// Takes from the region (of any kind) the parts the items in front of the item hide in
// the view; true when the result is exact (false when a see-through item, a translucent
// frame or a picture made it uncertain; with 0x20 the item's own picture, which is not
// known to be opaque, makes it uncertain too, and is taken away only with 0x80). False, with the region unchanged, for an unknown
// view, a null item or region, or a prototype item. A spread counts as lying behind all
// of its items.
bool itemExposedRegion(ViewHandle view, RegionRef* region, ItemObject* item, uint16_t flags);
// Add-on slot 72: itemExposedRegion in the view of the item's document; false without one.
// Not an error-pair entry.
bool apiItemExposedRegion(RegionRef* region, ItemObject* item, uint16_t flags);
