// The shapes the composition driver lays a text box's columns on, taken from the box and
// the items in front of it: the box's text shape, and the region those items push its
// text out of (the box's cached runaround region, text_wrap_region.h). A box that is not
// a plain rectangle also keeps what lies outside its outline free, so that lines meeting
// its edge ask the slot finder. Both are in the coordinates of the box's text area (its
// top left corner at 0, 0) unless the caller names another origin. Window thread only.
#pragma once

#include "geometry/region_ref.h"
#include <cstdint>

#include "toolbox/types.h"

class ItemObject;

// The box's text wrap shape: the area its outline encloses (an oval, rounded or cut
// corners, a free outline), unturned, with origin at 0, 0; none (kind 0) for a plain
// rectangle, a text path and a box without a text area.
RegionRef wrapShape(const ItemObject* box, const FixedPoint& origin);
// The box's text wrap region (textBoxRunaroundRegion) with origin at 0, 0: what the items
// in front push its text out of and, for a box that is not a plain rectangle or whose text
// is turned against it, what lies outside its text area. A box that flows around no items
// (aroundItems false), or whose runaround is empty because it is hidden from runaround,
// gets the latter alone (textBoxInteriorLimit). None (kind 0) when it is empty.
RegionRef wrapRegion(const ItemObject* box, const FixedPoint& origin, bool aroundItems = true);
// Whether the box's text flows around the items in front: its runaround is on and word 3
// of its property record does not keep its lines in the column.
bool textFlowsAroundItems(const ItemObject* box, uint32_t propertyWord3);

class TextBoxShapes {
public:
    TextBoxShapes() = default;
    explicit TextBoxShapes(const ItemObject* box) { take(box); }
    ~TextBoxShapes();
    TextBoxShapes(const TextBoxShapes&) = delete;
    TextBoxShapes& operator=(const TextBoxShapes&) = delete;

    // Computes both again for the box as it is now (null: none); origin is the page point
    // that becomes 0, 0 (null: the text area's top left corner).
    void take(const ItemObject* box, const FixedPoint* origin = nullptr);
    // Takes the two (kind 0 for none) as they are, owning them.
    void adopt(RegionRef shape, RegionRef region);
    // Kind 0 for a plain rectangle, and when nothing is in the way.
    const RegionRef& boxShape() const { return boxShape_; }
    const RegionRef& runaround() const { return runaround_; }

private:
    void clear();
    RegionRef boxShape_;
    RegionRef runaround_;
};
