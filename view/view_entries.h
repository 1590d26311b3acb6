// The add-on entries through which modules act on a layout view without drawing: its
// controls' query and state record, the spread that page coordinates refer to, and the
// switch to a master spread. Views are named by their 32-bit handles; every entry follows
// the error pair (4 for a null or unknown handle). Window thread only.
#pragma once

#include <cstdint>

class ItemObject;
class LayoutView;
struct FixedRect;
struct RegionRef;
struct ViewOriginAndFlags;

// Slot 546: the first non-zero answer of the controls' query, also left in lastErrorCode.
int32_t viewControlsQuery(uint32_t view);
// Slots 2724 and 2725: the controls fill or apply the state record (5 for a null record).
int32_t getViewState(uint32_t view, ViewOriginAndFlags* record);
int32_t setViewState(uint32_t view, const ViewOriginAndFlags* record);
// Slot 2726: the point (0, 0) as one value.
int32_t apiViewZeroPoint();
// Slot 1175: the view's page becomes the spread of its current item (4 without one).
int32_t setViewPageToCurrentItem(uint32_t view);
// The same for a view at hand (4 without a current item), without the error pair.
int32_t setViewPageOfCurrentItem(LayoutView& view);
// Slot 1176: the controls' page becomes the spread (5 for 0x8000 or one above the master
// and document spreads together).
int32_t setViewPage(uint32_t view, int32_t spread);
// Slot 3464: showMasterPage's answer, sign-extended and left in lastErrorCode without a
// report; 0 shows the document pages again (5 for 0x8000, a negative number or one above
// the master spreads).
int32_t apiShowMasterSpread(uint32_t view, int32_t master, int32_t flag);

// The item's screen region in view pixels, cut to its spread's rectangle there: a system
// region when the kind flags ask for one (flag 1), else a shape; an empty RegionRef when
// it cannot be made. The caller owns it.
RegionRef itemRegionInView(const LayoutView& view, ItemObject* item, uint16_t kindFlags);
// The same for a region in the item's spread points (a shape; taken and disposed of).
RegionRef pointsRegionInView(const LayoutView& view, ItemObject* item, RegionRef points, uint16_t kindFlags);

// Slot 3455: the region (view pixels) the item covers in the view, within its spread's
// rectangle there, less what the items in front of it hide by the occlusion flags
// (itemExposedRegion): a system region when the kind flags ask for one (flag 1), else a shape.
// An item the view does not show (hidden, or not in the view's mode), or one whose region comes out empty or cannot be made,
// answers the empty region of the kinds asked. 8 for a null out, 4 for a null or unknown
// view, 5 for a null item (out is empty from the first check on).
int32_t apiItemViewRegion(uint32_t view, ItemObject* item, int32_t flags, uint16_t kindFlags, RegionRef* out);

// Slot 1056: marks for redrawing a rectangle of page points on the spread under the
// current document's view's scroll position, at the view's scale, where the window shows
// it (the mode word chooses nothing for a rectangle). Nothing without a rectangle, a
// current document or its view.
void invalidatePageRect(const FixedRect* rect, int16_t mode);
