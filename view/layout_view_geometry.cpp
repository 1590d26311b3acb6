/*
 * Turns a view's scroll position, band height, scale and flags into answers about which spreads
 * show, where their pixels lie and what part of the window must be repainted. Spreads are stacked
 * as bands of equal height, numbered from 1, and a master spread is shown alone in the first band.
 * Rectangles are mostly measured from the content area's top left corner and shifted to window
 * pixels just before an invalidation. The global drawing target is shared by all of this: when it
 * is not the screen, the visible rectangle becomes the whole plane and clipping to it stops. Sums
 * are made in 64 bits and clamped to 16 on the way out, since long documents exceed a short.
 */
#include "view/layout_view_geometry.h"

#include <algorithm>

#include "document/current_document.h"
#include "document/document_index.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/print_layout_type.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "fileformat/view_scopes.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/spread_refresh.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/drawing_port.h"
#include "toolbox/path_object.h"
#include "toolbox/regions.h"
#include "toolbox/ui/windows.h"
#include "undo/page_undo_records.h"
#include "view/layout_view_control.h"

// While this is null, nextZoomStep hands back the view's present zoom unchanged.
const ZoomSettings* zoomSettings = nullptr;

namespace {

constexpr int32_t kRulerWidthMetric = 15;
constexpr int32_t kOffscreenMetric = 79;

// A view without a document counts as having no spreads, so callers need only test for zero.
// Master spreads are not counted here.
int32_t spreadCount(const LayoutView& view) {
    return view.document() ? spreadCountOf(*view.document(), false) : 0;
}

// Zero width or height counts as empty, and so do the crossed edges left when two rectangles that
// do not meet are intersected.
bool isEmpty(const IntRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The last spread band that the visible rectangle reaches, before the spread count limit.
int64_t lastBandOnScreen(const LayoutView& view) {
    // The - 1 keeps out a band that starts exactly at the bottom edge. With bands of 100, a scroll
    // of 300 and a height of 300, 599 / 100 + 1 gives band 6; without it the answer would be 7,
    // which begins one pixel below the view. Callers must have checked that rowHeight is above
    // zero.
    const IntRect r = viewVisibleRect(view);
    return (int64_t{r.bottom} - r.top + view.verticalScroll - 1) / view.rowHeight + 1;
}

}  // namespace

// Overview mode wins over the document's setting, so several spreads can show there even when the
// setting is on.
bool showsOneSpreadAtATime(LayoutView& view) {
    if (!view.document() || (view.viewFlags & kViewOverviewMode)) return false;
    return (mergeDocumentChangeFlags(*view.document())->flags0 & kOneSpreadAtATime) != 0;
}

// Stores the range in the view instead of returning it. isPageVisibleInView reads these two fields
// while a paint is in progress, so they have to be current before painting starts.
void visiblePageRange(LayoutView& view) {
    if (view.showingMaster) {
        view.firstVisibleRow = view.lastVisibleRow = view.masterPage;
        return;
    }
    const int32_t n = spreadCount(view);
    if (n <= 0 || view.rowHeight <= 0) {
        // No spreads, or no scale yet: an empty range, never a division by zero.
        view.firstVisibleRow = 1;
        view.lastVisibleRow = 0;
        return;
    }
    // A scroll of 250 with bands of 100 gives 250 / 100 + 1 = 3. Scrolled beyond the end, the
    // answer stays on the last spread, so the range is not empty while the document has spreads.
    const int64_t first = std::min<int64_t>(int64_t{view.verticalScroll} / view.rowHeight + 1, n);
    view.firstVisibleRow = clampToShort(first);
    if (showsOneSpreadAtATime(view)) {
        view.lastVisibleRow = view.firstVisibleRow;
        return;
    }
    view.lastVisibleRow = clampToShort(std::min<int64_t>(lastBandOnScreen(view), n));
}

int16_t currentPageNumberOfView(const LayoutView& view) { return pageNumberAtScroll(view); }

// During a paint the stored range decides, which keeps the answer steady for the whole pass.
// Otherwise it is worked out from the present scroll, and in a master view the number passed in
// gives way to the master being shown.
bool isPageVisibleInView(LayoutView& view, int16_t s) {
    if (s == kNoSpread) return false;
    if (pagePaintInProgress) return view.firstVisibleRow <= s && s <= view.lastVisibleRow;
    if (view.showingMaster) s = view.masterPage;
    // The spreads of the set shown: a master spread beyond the document's count is visible.
    const int32_t n = view.showingMaster && view.document() ? spreadCountOf(*view.document(), true) : spreadCount(view);
    if (s < 1 || s > n || view.rowHeight <= 0) return false;
    // A master spread is shown alone, in the first band.
    const int32_t band = view.showingMaster ? 1 : s;
    // Hidden once the band's bottom edge has reached the top of the view. With bands of 100, band
    // 2 covers 100 to 199: a scroll of 199 still shows it, a scroll of 200 does not.
    if (int64_t{view.verticalScroll} / view.rowHeight >= band) return false;
    return band <= std::min<int64_t>(n, lastBandOnScreen(view));
}

// The vertical answer is set first to a place far above the view and replaced only when a real one
// is found. A caller that gets no spread, or one past the count, therefore draws nothing in sight
// and needs no separate error.
void pageOriginInView(const LayoutView& view, int16_t s, IntPoint* out) {
    out->h = 0;
    out->v = clampToShort(int64_t{GetUiMetric(kOffscreenMetric)} - 0x7FFF);
    if (s == kNoSpread || !view.document() || s > spreadCountOf(*view.document(), view.showingMaster != 0)) return;
    // Only the low 16 bits of the horizontal scroll count, read as a signed number, whereas the
    // vertical scroll is used in full.
    int64_t h = -static_cast<int16_t>(view.horizontalScroll & 0xFFFF);
    int64_t v = -int64_t{view.verticalScroll};
    // Without a window of its own, the view makes room for the rulers by moving the origin right
    // and down by their width.
    if (!viewWindow(view) && (view.viewFlags & kViewRulers)) {
        h += GetUiMetric(kRulerWidthMetric);
        v += GetUiMetric(kRulerWidthMetric);
    }
    // Spread 3 with bands of 100 and a scroll of 150 starts at 200 - 150 = 50. A result too far
    // off in either direction leaves the far-above value in place, so the narrowing to 16 bits
    // cannot wrap round into view.
    if (!view.showingMaster) v += int64_t{view.rowHeight} * (s - 1);
    out->h = clampToShort(h);
    // The same origin on both drawing roads: the render device draws a spread's items at
    // the band's own origin, so the marks, hit tests and rulers that place themselves from
    // this answer take no further step by the scale.
    if (out->v <= v && v <= -int64_t{out->v}) out->v = static_cast<int16_t>(v);
}

// Gives the content area's top left corner in window pixels. Subtracting the port's origin cancels
// whatever shift a drawing pass has set, so an invalidation made during such a pass still lands in
// the right place.
IntPoint viewPixelOrigin(const LayoutView& view) {
    // The content's rectangle is in the port's local coordinates, which move with its
    // origin (a drawing pass sets it); the window's own pixels do not.
    const IntRect content = viewContentRect(view);
    const DrawingPort* port = view.port();
    const int64_t h = int64_t{content.left} - (port ? port->portRect.left : 0);
    const int64_t v = int64_t{content.top} - (port ? port->portRect.top : 0);
    // The vertical value comes first in IntPoint; swapping the two would compile without
    // complaint.
    return {clampToShort(v), clampToShort(h)};
}

// Expects a rectangle measured from the content's corner, as viewVisibleRect gives it.
void invalidateViewPixels(const LayoutView& view, const IntRect& rect) {
    if (!view.port() || !view.port()->window || isEmpty(rect)) return;
    const IntPoint at = viewPixelOrigin(view);
    // The edges are widened before the shift, so a rectangle near the 16-bit limit does not
    // overflow.
    const SysRect client{int32_t{rect.left} + at.h, int32_t{rect.top} + at.v, int32_t{rect.right} + at.h,
                         int32_t{rect.bottom} + at.v};
    // The false leaves the background unerased, so the repaint itself has to cover the old pixels.
    InvalidateRect(view.port()->window, &client, false);
}

void invalidateViewRegion(const LayoutView& view, HRGN region) {
    if (!region || !view.port() || !view.port()->window) return;
    const IntPoint at = viewPixelOrigin(view);
    // CombineRgn needs an existing region to write to, hence the empty one. Working on a copy
    // matters because OffsetRgn moves a region in place and the caller's must stay where it is.
    // InvalidateRgn does not take ownership, so the copy is deleted here.
    HRGN moved = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(moved, region, 0, kCombineCopy);
    OffsetRgn(moved, at.h, at.v);
    InvalidateRgn(view.port()->window, moved, false);
    DeleteObject(moved);
}

// Goes the opposite way to the invalidation functions: the pixel origin is taken off, leaving a
// row origin measured from the content's corner.
void viewRowOriginInView(const LayoutView& view, int16_t row, double* x, double* y) {
    viewRowOrigin(view, row, x, y);
    const IntPoint at = viewPixelOrigin(view);
    *x -= at.h;
    *y -= at.v;
}

// The answer starts at 0, 0 whatever the content's place in the window: content from 20 to 420
// gives 0 to 400. Off screen there is no window to clip to, so the whole plane is returned. Empty
// content gives an all-zero rectangle.
IntRect viewVisibleRect(const LayoutView& view) {
    if (drawingTarget != kDrawForScreen) return kWholePlaneRect;
    const IntRect content = viewContentRect(view);
    if (isEmpty(content)) return {};
    return {0, 0, clampToShort(int64_t{content.right} - content.left), clampToShort(int64_t{content.bottom} - content.top)};
}

// Narrows the caller's rectangle in place. When the result is false its edges may be crossed, so
// it should not be used further. For a target other than the screen it is left untouched.
bool intersectWithViewRect(const LayoutView& view, IntRect* rect) {
    if (drawingTarget != kDrawForScreen) return !isEmpty(*rect);
    const IntRect v = viewVisibleRect(view);
    rect->left = std::max(rect->left, v.left);
    rect->top = std::max(rect->top, v.top);
    rect->right = std::min(rect->right, v.right);
    rect->bottom = std::min(rect->bottom, v.bottom);
    return !isEmpty(*rect);
}

// Gives the extent of all bands after scrolling, which may lie partly or wholly outside the view.
// A width of 612 stands in when there is no page setup or its width is not positive.
IntRect viewDocumentBounds(const LayoutView& view) {
    Fixed width = 612 * kFixedOne;
    if (view.document())
        if (const PageSetupValues* page = printLayoutPage(view.document()->documentId))
            if (page->width > 0) width = page->width;
    const int64_t left = -static_cast<int16_t>(view.horizontalScroll & 0xFFFF);
    const int64_t top = -int64_t{view.verticalScroll};
    const int32_t bands = view.showingMaster ? 1 : std::max(spreadCount(view), 0);
    // Adding 0x8000 before the shift rounds the fixed-point width to the nearest pixel: 100.5
    // becomes 101, 100.25 becomes 100.
    const int64_t right = left + ((int64_t{FixedMultiply(width, view.scale)} + 0x8000) >> 16);
    const int64_t bottom = top + int64_t{view.rowHeight} * bands;
    return {clampToShort(left), clampToShort(top), clampToShort(right), clampToShort(bottom)};
}

// Limits the visible rectangle to the pages. The edges may come out crossed when the pages are
// scrolled out of sight, so users of the result need an emptiness test, as
// intersectWithViewPageRect makes.
int32_t viewPageAreaOf(const LayoutView& view, IntRect* out) {
    if (!out) return kApiOutOfRange;
    *out = viewVisibleRect(view);
    IntRect b = viewDocumentBounds(view);
    // One extra pixel takes in the line along the right and bottom edges. Clamping holds an edge
    // already at the 16-bit limit instead of wrapping it to a negative number.
    b.right = clampToShort(int64_t{b.right} + 1);
    b.bottom = clampToShort(int64_t{b.bottom} + 1);
    // Only a master view is limited from top to bottom. For document spreads the area keeps the
    // full visible height, even below the last band.
    if (view.showingMaster) {
        out->top = std::max(out->top, b.top);
        out->bottom = std::min(out->bottom, b.bottom);
    }
    out->left = std::max(out->left, b.left);
    out->right = std::min(out->right, b.right);
    return 0;
}

int32_t viewPageArea(uint32_t viewHandle, IntRect* out) {
    ApiCall call;
    // The handle is checked before the pointer, so a call with both wrong reports the missing
    // object.
    const LayoutView* view = lookupLayoutView(viewHandle);
    if (!view) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    return viewPageAreaOf(*view, out);
}

bool intersectWithViewPageRect(const LayoutView& view, IntRect* rect) {
    IntRect area{};
    viewPageAreaOf(view, &area);
    rect->left = std::max(rect->left, area.left);
    rect->top = std::max(rect->top, area.top);
    rect->right = std::min(rect->right, area.right);
    rect->bottom = std::min(rect->bottom, area.bottom);
    return !isEmpty(*rect);
}

RegionRef viewRectToShape(const LayoutView& view, uint16_t flags, bool keepScale) {
    const IntRect visible = viewVisibleRect(view);
    FixedRect r{};
    RectFromIntRect(visible, &r);
    if (!keepScale && view.scale != kFixedOne && view.scale != 0) {
        r.top = FixedDivide(r.top, view.scale);
        r.left = FixedDivide(r.left, view.scale);
        r.bottom = FixedDivide(r.bottom, view.scale);
        r.right = FixedDivide(r.right, view.scale);
    }
    return newRectRegionRef(&r, flags);
}

// Unlike viewRectToShape, this makes no change of scale; the region is in view pixels.
RegionRef viewPageAreaShape(const LayoutView& view, uint16_t flags) {
    IntRect area{};
    viewPageAreaOf(view, &area);
    return newRectRegionRefFromIntRect(&area, flags);
}

// Without a view for the current document the region is built from an all-zero rectangle.
RegionRef currentViewRectShape(uint16_t flags) {
    LayoutView* view = layoutViewOfDocument(currentDocument());
    const IntRect r = view ? viewVisibleRect(*view) : IntRect{};
    return newRectRegionRefFromIntRect(&r, flags);
}

void visibleRectAsReals(const LayoutView& view, double* left, double* top, double* right, double* bottom) {
    const IntRect r = viewVisibleRect(view);
    *left = r.left, *top = r.top, *right = r.right, *bottom = r.bottom;
}

// Compares bounding boxes only, so a curved or slanted path can pass without any of it showing. A
// null path, or one without bounds, never passes. Off screen, having bounds is enough.
bool shapeMeetsVisibleArea(const LayoutView& view, PathObject* path) {
    double pl = 0, pt = 0, pr = 0, pb = 0;
    const bool filled = path && path->bounds(&pl, &pt, &pr, &pb);
    if (drawingTarget != kDrawForScreen) return filled;
    if (!filled) return false;
    double l, t, r, b;
    visibleRectAsReals(view, &l, &t, &r, &b);
    if (view.scale != kFixedOne && view.scale != 0) {
        // The path's bounds are unscaled, so the visible edges are brought to the same units: a
        // view 400 pixels wide at a scale of 2.0 spans 200.
        const double s = view.scale / 65536.0;
        l /= s, t /= s, r /= s, b /= s;
    }
    // Boxes that merely touch count as meeting, so a path with no width or height, such as a
    // straight horizontal line, is not lost.
    return pl <= r && pr >= l && pt <= b && pb >= t;
}

void setViewCurrentItem(LayoutView& view, ItemObject* item) {
    if (view.currentItem() != item) view.setCurrentItem(item);
}

// The global item is stored every time, while the view is told only on request and only when its
// item differs.
ItemObject* setCurrentItemGlobal(LayoutView& view, ItemObject* item, bool alsoView) {
    storeCurrentItem(item);
    if (alsoView && view.currentItem() != item) view.setCurrentItem(item);
    return item;
}

namespace {
void setFlag(LayoutView& view, uint32_t bit, bool on) { view.viewFlags = on ? view.viewFlags | bit : view.viewFlags & ~bit; }
}  // namespace

// These setters change the bit and nothing else. A caller that wants the change shown must ask for
// it, unlike toggleGuidesOrGrid, which notifies the view itself.
void setViewDisplayFlagA(LayoutView& view, bool on) { setFlag(view, kViewFitMode, on); }
void setViewDisplayFlagB(LayoutView& view, bool on) { setFlag(view, kViewOverviewMode, on); }
bool viewShowsBaselineGrid(const LayoutView& view) { return (view.viewFlags & kViewBaselineGrid) != 0; }
void setViewBaselineGrid(LayoutView& view, bool on) { setFlag(view, kViewBaselineGrid, on); }
void setViewGuidesShown(LayoutView& view, bool on) { setFlag(view, kViewGuidesShown, on); }
void setViewRulersShown(LayoutView& view, bool on) { setFlag(view, kViewRulers, on); }

// Guides take precedence when both arguments are set, so one call flips at most one flag. The flag
// changes before the notices go out, letting their receivers read the new state. With both zero
// nothing flips, yet the notices are still sent.
void toggleGuidesOrGrid(LayoutView& view, int32_t guides, int32_t grid) {
    if (guides) view.viewFlags ^= kViewGuidesShown;
    else if (grid) view.viewFlags ^= kViewBaselineGrid;
    view.displayChanged();
    viewDisplayTogglesChanged(view, guides, grid);
}

void viewDisplayTogglesChanged(LayoutView&, int32_t, int32_t) { RequestUiUpdate(1); }

// Only computes the next zoom; the caller has to apply it.
Fixed nextZoomStep(const LayoutView& view, bool zoomOut) {
    Fixed r = view.zoom;
    if (!zoomSettings) return r;
    const ZoomSettings& z = *zoomSettings;
    if (zoomOut) {
        // The last step is shortened to land on the minimum: from 20 with a step of 25 and a
        // minimum of 10, max(-5, 10) gives 10. A zoom already at or below the minimum is returned
        // as it is, not raised.
        if (z.minimum < r) r = std::max(r - z.step, z.minimum);
        return r;
    }
    // The screen limit decides only whether another step may start; the result itself is capped by
    // the maximum.
    if (r < screenScaleLimit() && r < z.maximum) r = std::min(r + z.step, z.maximum);
    return r;
}

int32_t currentViewVisibleRect(IntRect* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    LayoutView* view = layoutViewOfDocument(currentDocument());
    if (!view) return call.fail(kApiNoObject);
    *out = viewVisibleRect(*view);
    return 0;
}

int32_t apiViewPageAreaReals(uint32_t viewHandle, double* left, double* top, double* right, double* bottom) {
    ApiCall call;
    const LayoutView* view = lookupLayoutView(viewHandle);
    if (!view) return call.fail(kApiNoObject);
    if (!left || !top || !right || !bottom) return call.fail(kApiOutOfRange);
    IntRect area{};
    viewPageAreaOf(*view, &area);
    *left = area.left, *top = area.top, *right = area.right, *bottom = area.bottom;
    return 0;
}

int32_t apiPrintingDeviceKind(int16_t* out) {
    ApiCall call;
    // A missing out answers 4, the missing object.
    if (!out) return call.fail(kApiNoObject);
    *out = drawingTarget;
    return 0;
}

// The target is global, so a change affects every view: any value but kDrawForScreen makes
// viewVisibleRect answer the whole plane. A caller that changes it for one job has to set it back.
int32_t apiSetPrintingDeviceKind(int16_t target) {
    ApiCall call;
    drawingTarget = target;
    return 0;
}

// Finds the page's spread, then its entry within that spread, scales the entry's edges and moves
// them to the spread's origin. The output is written only on success, so on false it keeps its
// earlier contents.
bool pageRectInView(const LayoutView& view, int32_t page, IntRect* out) {
    DocumentRecord* record = view.document();
    if (!(view.viewFlags & kViewPageArithmetic) || !record || !out) return false;
    PageLocation location{};
    locatePage(*record, &location, page, false, view.showingMaster != 0);
    if (location.spread <= 0 || location.spread == kPageNotFound) return false;
    // Spread numbers from locatePage count within one set, while records are fetched by a number
    // that runs through both. With 2 master spreads, document spread 3 is record 5.
    int32_t spreadNumber = location.spread;
    // Spreads are numbered masters first: a document spread comes after every master spread.
    if (!(view.showingMaster && record->documentIndex != scrapDocumentIndex)) spreadNumber += spreadCountOf(*record, true);
    const SpreadRecord* spread = spreadRecordAt(*record, spreadNumber);
    const PageEntry* entry = spread ? spreadPageEntry(*spread, location.position) : nullptr;
    if (!entry) return false;
    Fixed width = 612 * kFixedOne, height = 792 * kFixedOne;
    if (const PageSetupValues* setup = printLayoutPage(record->documentId)) {
        if (setup->width > 0) width = setup->width;
        if (setup->height > 0) height = setup->height;
    }
    const auto toPixels = [&view](Fixed v) { return (int64_t{FixedMultiply(v, view.scale)} + 0x8000) >> 16; };
    // The right edge is rounded from the unrounded sum, not from the rounded left edge plus a
    // rounded width, so rounding errors do not add up. At full scale a page at 612 with a width of
    // 612 runs from 612 to 1225, the extra pixel included.
    int64_t left = toPixels(entry->leftEdge), right = toPixels(entry->leftEdge + width) + 1;
    const int64_t pageHeight = toPixels(height) + 1;
    // The first page's offset down its spread, on screen.
    const int64_t pageOffset = toPixels(record->rulerOrigins.firstPageV);
    IntPoint origin{};
    // This takes the spread's number within its own set, not spreadNumber, because the bands on
    // screen do not count the masters ahead of the document.
    pageOriginInView(view, location.spread, &origin);
    left += origin.h, right += origin.h;
    const int64_t top = int64_t{origin.v} + pageOffset + 1;
    *out = {clampToShort(left), clampToShort(top), clampToShort(right), clampToShort(top + pageHeight)};
    return true;
}

void firstShownPageRange(LayoutView& view, int16_t* first, int16_t* last) {
    DocumentRecord* record = view.document();
    // On these early returns neither output is written, so the caller should give them values
    // beforehand.
    if (!(view.viewFlags & kViewPageArithmetic) || !record || !first || !last) return;
    *last = 0;
    *first = pageNumberAtScroll(view);
    PageLocation location{};
    locatePage(*record, &location, *first, false, view.showingMaster != 0);
    const int32_t spreads = spreadCountOf(*record, false);
    // The walk starts at the first page's spread and stops at the first one that is not visible,
    // whose last page sets the end: 2 pages starting at 8 give 9.
    for (int32_t s = location.spread; s >= 1 && s <= spreads; ++s) {
        if (isPageVisibleInView(view, static_cast<int16_t>(s))) continue;
        if (const SpreadRecord* spread = documentSpreadAt(*record, s))
            *last = clampToShort(int64_t{spread->firstPageNumber} + spreadPageCount(*spread) - 1);
        break;
    }
    // Zero means the walk set no end, as when every remaining spread is visible; the range then
    // runs to the document's last page.
    if (*last == 0) *last = clampToShort(documentPageCount(*record));
}

// In a master view the number is moved up by the count of master pages; in a document view it is
// the item's own page number.
int16_t itemPageNumberInView(const LayoutView& view, const ItemObject* item) {
    const int32_t page = itemPageNumber(item);
    const int32_t masters = view.showingMaster && view.document() ? masterPageCount(*view.document()) : 0;
    return clampToShort(int64_t{page} + masters);
}

void refreshViewForItem(LayoutView& view, const ItemObject* item) {
    DocumentRecord* record = view.document();
    if (!record) return;
    const ViewChangeFlags& flags = view.viewFlagRecord();
    constexpr uint8_t kRefreshBits = 0x20 | 0x40;
    // Both refresh bits must be set; either one alone is not enough.
    if (!(record->statusFlags & kStatusPageNumbers) || (flags.flags0 & kRefreshBits) != kRefreshBits) return;
    if (isPageVisibleInView(view, itemPageNumberInView(view, item))) view.compositionNotice();
}

// The result tells whether the spread is visible, not whether pixels were marked: a rectangle
// wholly outside the window still gives true.
bool invalidateViewRect(LayoutView& view, int16_t spread, const IntRect& rect) {
    if (!isPageVisibleInView(view, spread)) return false;
    IntRect r = rect;
    // Only what the window shows is marked; a rectangle of the plane beyond it is not.
    if (intersectWithViewRect(view, &r)) invalidateViewPixels(view, r);
    return true;
}

bool invalidateSpreadInView(LayoutView& view, int16_t spread) {
    if (!isPageVisibleInView(view, spread)) return false;
    // The band across the visible area, 2 pixels larger above and below.
    const IntRect visible = viewVisibleRect(view);
    const int64_t band = view.showingMaster ? 1 : spread;
    // Spread 3 with bands of 100 and a scroll of 150 starts at 200 - 150 = 50, so the marked band
    // runs from 48 to 152 before invalidateViewRect clips it to the window.
    const int64_t top = int64_t{visible.top} - view.verticalScroll + int64_t{view.rowHeight} * (band - 1);
    const IntRect r{clampToShort(int64_t{visible.left} - 2), clampToShort(top - 2), clampToShort(int64_t{visible.right} + 2),
                    clampToShort(top + view.rowHeight + 2)};
    return invalidateViewRect(view, spread, r);
}

// Has to run once before spread refreshes can reach the views through this handler. A row of zero
// is taken as nothing to refresh in that view.
void installSpreadRefresher() {
    setSpreadRefresher([](LayoutView& view, const ItemObject* spread) {
        if (const int16_t row = spreadRowInView(view, spread)) invalidateSpreadInView(view, row);
    });
}

ViewOriginAndFlags viewStateWithOrigin(const LayoutView& view, int16_t h, int16_t v) {
    ViewOriginAndFlags state{};
    state.originH = h;
    state.originV = v;
    state.overviewMode = (view.viewFlags & kViewOverviewMode) ? 1 : 0;
    state.fitMode = (view.viewFlags & kViewFitMode) ? 1 : 0;
    state.scale = view.viewScale();
    return state;
}

// Without a port the origin is recorded as 0, 0.
ViewOriginAndFlags viewOriginAndFlagsIn(const LayoutView& view, const DrawingPort* port) {
    return viewStateWithOrigin(view, port ? port->portRect.left : int16_t(0), port ? port->portRect.top : int16_t(0));
}

void applyViewFlagsAndScale(LayoutView& view, const ViewOriginAndFlags& state) {
    // Only the two modes travel with the record; the view's other flags stay.
    view.viewFlags = (view.viewFlags & ~(kViewOverviewMode | kViewFitMode)) | (state.overviewMode ? kViewOverviewMode : 0u) |
                     (state.fitMode ? kViewFitMode : 0u);
    view.setViewScale(state.scale);
}

// PortSetOrigin works on the current port, so the target is made current for the call and the
// earlier one put back; otherwise later drawing would go to the wrong port. Without a port only
// the modes and the scale are applied.
void applyViewOriginAndFlags(LayoutView& view, DrawingPort* port, const ViewOriginAndFlags& state) {
    if (port) {
        DrawingPort* current = PortCurrent();
        PortSetCurrent(port);
        PortSetOrigin(state.originH, state.originV);
        PortSetCurrent(current);
    }
    applyViewFlagsAndScale(view, state);
}
