/*
 * Lets modules query and steer a layout view by handle, and works out which view pixels an item or
 * page rectangle covers. The entries turn the handle into a view, check their arguments and only
 * then pass the request on to the controls or page functions. Regions pass through a chain:
 * apiItemViewRegion checks the item, itemRegionInView fetches its region, pointsRegionInView
 * scales, moves and cuts it, and the parts covered by items in front are then removed. Region
 * ownership moves along that chain with each call.
 */
#include "view/view_entries.h"

#include <algorithm>
#include <cmath>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "geometry/fixed_matrix.h"
#include "geometry/region_ref.h"
#include "geometry/shape_system_region.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/item_queries.h"
#include "items/item_runaround_update.h"
#include "items/render_devices.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/regions.h"
#include "view/item_exposed_region.h"
#include "view/layout_view_geometry.h"
#include "view/ruler_controls.h"

namespace {

constexpr int32_t kNoSpreadNumber = 0x8000;

// Null stands for a zero handle as well as an unknown one, so callers need a single check.
LayoutView* viewOf(uint32_t handle) { return handle ? lookupLayoutView(handle) : nullptr; }

// The spread number of the page in the page set the view shows.
int32_t spreadOfPage(const LayoutView& view, int32_t page) {
    PageLocation at{};
    locatePageInView(view, &at, page, false);
    return at.spread;
}

}  // namespace

int32_t viewControlsQuery(uint32_t handle) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    const int32_t answer = viewControlsQueryAll(*view);
    // A zero answer is stored too, so the last error always matches what is returned.
    setLastError(answer);
    return answer;
}

int32_t getViewState(uint32_t handle, ViewOriginAndFlags* record) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    if (!record) return call.fail(kApiOutOfRange);
    return viewControlsGetState(*view, record);
}

int32_t setViewState(uint32_t handle, const ViewOriginAndFlags* record) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    if (!record) return call.fail(kApiOutOfRange);
    return viewControlsSetState(*view, record);
}

int32_t apiViewZeroPoint() {
    clearLastError();
    return 0;
}

int32_t setViewPageToCurrentItem(uint32_t handle) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view || !view->currentItem()) return call.fail(kApiNoObject);
    return setViewPageOfCurrentItem(*view);
}

int32_t setViewPageOfCurrentItem(LayoutView& view) {
    if (!view.currentItem()) return kApiNoObject;
    // The controls take a spread, not a page, so the item's page number is converted first.
    return viewControlsSetPage(view, spreadOfPage(view, itemPageNumberInView(view, view.currentItem())));
}

int32_t setViewPage(uint32_t handle, int32_t spread) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    const DocumentRecord* record = view->document();
    // Master and document spreads share one numbering: with 2 masters and 10 document spreads, 12
    // is accepted and 13 refused. Without a document record the sum is 0, so every positive spread
    // is refused.
    const int32_t spreads = record ? int32_t{record->settings.masterSpreadCount} + record->settings.documentSpreadCount : 0;
    if (spread == kNoSpreadNumber || spread > spreads) return call.fail(kApiOutOfRange);
    return viewControlsSetPage(*view, spread);
}

int32_t apiShowMasterSpread(uint32_t handle, int32_t master, int32_t flag) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    const DocumentRecord* record = view->document();
    // Zero must pass this check, because it is the request to return to the document pages.
    if (!record || master == kNoSpreadNumber || master < 0 || master > record->settings.masterSpreadCount)
        return call.fail(kApiOutOfRange);
    const int32_t answer = showMasterPage(*view, master, flag != 0);
    setLastError(answer);
    return answer;
}

void invalidatePageRect(const FixedRect* rect, int16_t) {
    LayoutView* view = rect ? layoutViewOfDocument(currentDocument()) : nullptr;
    if (!view) return;
    const int16_t spread = spreadRowInView(*view, spreadAtScroll(*view));
    // Row 0 means the view has no row for the spread, so there is nothing to redraw.
    if (spread == 0) return;
    // The spread's origin where the content control draws it.
    double x = 0, y = 0;
    viewRowOriginInView(*view, spread, &x, &y);
    const Fixed top = rect->top, left = rect->left, bottom = rect->bottom, right = rect->right;
    // Whole pixels that cover the rectangle at the view's scale.
    const double scale = view->viewScale() / 65536.0;
    // Left and top round down, right and bottom round up, so partly covered pixels are included.
    // With the origin at 3, a value of 10.5 points and a scale of 1.5, the edge is 18.75, giving
    // 18 or 19. The clamp to 1e9 comes before the cast because converting a double outside the
    // integer's range is undefined.
    auto edge = [&](Fixed value, double at, bool up) {
        const double pixels = at + value / 65536.0 * scale;
        return clampToShort(static_cast<int64_t>(std::clamp(up ? std::ceil(pixels) : std::floor(pixels), -1e9, 1e9)));
    };
    const IntRect pixels{edge(left, x, false), edge(top, y, false), edge(right, x, true), edge(bottom, y, true)};
    invalidateViewRect(*view, spread, pixels);
}

namespace {

constexpr int32_t kNullRegionOut = 8;

}  // namespace

RegionRef itemRegionInView(const LayoutView& view, ItemObject* item, uint16_t kindFlags) {
    return pointsRegionInView(view, item, itemScreenRegion(item), kindFlags);
}

// Takes ownership of points on every path, so a caller must not use or dispose of it afterwards.
// The result belongs to the caller.
RegionRef pointsRegionInView(const LayoutView& view, ItemObject* item, RegionRef points, uint16_t kindFlags) {
    const int16_t row = itemRowInView(view, item);
    const SpreadRecord* spread = row ? viewSpreadRecord(&view, row) : nullptr;
    if (!spread || view.viewScale() <= 0) {
        disposeRegionRef(&points);
        return {};
    }
    // The shape is still part of points, which is why points is disposed of only after both
    // branches are done.
    ShapeHandle shape = regionRefShape(points);
    double x = 0, y = 0;
    viewRowOriginInView(view, row, &x, &y);
    IntRect bounds = SpreadPixelBounds(view, spread);
    // Floor rather than truncation keeps the rounding in one direction on both sides of zero:
    // -12.3 becomes -13, not -12. The region and its cutting rectangle move by the same whole
    // offsets, so they stay aligned.
    const auto dx = static_cast<int32_t>(std::clamp(std::floor(x), -1e9, 1e9));
    const auto dy = static_cast<int32_t>(std::clamp(std::floor(y), -1e9, 1e9));
    FixedMatrix m{};
    scalingMatrix(view.viewScale(), view.viewScale(), &m);
    RegionRef out{};
    if (shape && (kindFlags & kRegionFlagSystem)) {
        // Scaled as a shape, then moved in whole pixels: a view far down its spreads lies
        // past what a shape's points can hold.
        HRGN region = shapeToSystemRegion(nullptr, &m, shape, false);
        if (region) {
            OffsetRgn(region, dx, dy);
            HRGN cut = CreateRectRgn(int64_t{bounds.left} + dx, int64_t{bounds.top} + dy, int64_t{bounds.right} + dx,
                                     int64_t{bounds.bottom} + dy);
            // The result replaces region, while cut remains a separate system object that has to
            // be deleted here. Region itself is not deleted, as out takes it over.
            CombineRgn(region, region, cut, kCombineAnd);
            DeleteObject(cut);
            out = {kRegionSystem, static_cast<uint64_t>(region)};
        }
    } else if (shape && std::abs(dx) <= 0x7FFF && std::abs(dy) <= 0x7FFF) {
        // The offset limit in the condition above keeps these products within 32 bits: 32767 *
        // 65536 fits, 32768 * 65536 does not. A shape farther away than that leaves out empty.
        m.tx = dx * kFixedOne;
        m.ty = dy * kFixedOne;
        // Classified only after the translation is set, so that the kind describes the whole
        // matrix and not just its scaling.
        m.kind = classifyMatrix(m);
        RegionRef moved = copyRegionRefTransformed(kRegionShape, points.region, &m);
        IntRect cut{clampToShort(int64_t{bounds.left} + dx), clampToShort(int64_t{bounds.top} + dy),
                    clampToShort(int64_t{bounds.right} + dx), clampToShort(int64_t{bounds.bottom} + dy)};
        // Cut in place: what is left of the shape, empty when nothing is.
        if (!regionRefIsUnusable(&moved)) intersectRegionRefWithIntRect(&cut, &moved, &moved);
        out = moved;
    }
    disposeRegionRef(&points);
    return out;
}

int32_t apiItemViewRegion(uint32_t viewHandle, ItemObject* item, int32_t flags, uint16_t kindFlags, RegionRef* out) {
    ApiCall call;
    // Checked first, since out is cleared on the next line and all later failures leave it empty.
    if (!out) return call.fail(kNullRegionOut);
    *out = RegionRef{};
    LayoutView* view = viewHandle ? lookupLayoutView(viewHandle) : nullptr;
    if (!view) return call.fail(kApiNoObject);
    // A module's pointer is read only once it names a live item.
    if (!isRegisteredItem(item)) return call.fail(kApiOutOfRange);
    // Built once: an empty or unusable result is the empty region of the kinds asked, as
    // is an item the view does not show.
    RegionRef region{};
    // An item that fails any of these tests leaves region empty and falls through to the
    // replacement below, so it is not an error.
    if (!(item->flagsWord & kItemHiddenFlag) && itemVisibleInMode(view, item) && itemShownInView(view, item)) {
        region = itemRegionInView(*view, item, kindFlags);
        // Less what the items in front of it hide, by the occlusion flags.
        if (!regionRefIsUnusable(&region) && !regionRefIsEmpty(&region))
            itemExposedRegion(viewHandle, &region, item, static_cast<uint16_t>(flags));
    }
    if (regionRefIsUnusable(&region) || regionRefIsEmpty(&region)) {
        // What is left of the failed or empty result is released before the variable is reused,
        // and the caller still receives a region of the kind it asked for.
        disposeRegionRef(&region);
        region = newRegionRef(kindFlags);
    }
    *out = region;
    // Returns the recorded error code rather than a fixed 0, so an error recorded by the region
    // calls reaches the module along with the region.
    return lastErrorCode();
}
