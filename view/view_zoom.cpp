#include "view/view_zoom.h"

#include <algorithm>
#include <cmath>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/page_setup_values.h"
#include "document/print_layout_type.h"
#include "document/rulers.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/tool_switching.h"
#include "view/view_scrolling.h"
#include "view/view_selection.h"

const ZoomSettings kDefaultZoomSettings{0x80000, kSmallestRelativeScale, 0x4000};
IntPoint lastZoomPoint{};
int32_t lastZoomScrollH = -1, lastZoomScrollV = -1;

const ZoomSettings& zoomSettingsInForce() { return zoomSettings ? *zoomSettings : kDefaultZoomSettings; }

namespace {

// The fit margins: inside the window, around the page, and the extra on its right and
// bottom (pixels).
constexpr int32_t kVisibleInset = 1, kPageMargin = 10, kPageExtra = 3, kRectMargin = 4;
// The overview shows 175 points of page width plus height at 100 %.
constexpr Fixed kOverviewSum = 0xAF0000;

// The zoom tool's settings for one operation: the defaults while none are installed.
class ZoomSettingsScope {
public:
    ZoomSettingsScope() : saved_(zoomSettings) {
        if (!zoomSettings) zoomSettings = &kDefaultZoomSettings;
    }
    ~ZoomSettingsScope() { zoomSettings = saved_; }
    ZoomSettingsScope(const ZoomSettingsScope&) = delete;
    ZoomSettingsScope& operator=(const ZoomSettingsScope&) = delete;

private:
    const ZoomSettings* saved_;
};

Fixed scaleFactor(const LayoutView& view) {
    const Fixed f = documentScaleFactor(view.document());
    return f > 0 ? f : kFixedOne;
}

Fixed wholePercent(int64_t relative) {
    const int64_t percent = relative * 100 >> 16;
    return static_cast<Fixed>(std::clamp<int64_t>((percent << 16) / 100, 1, INT32_MAX));
}

void pageSize(const LayoutView& view, Fixed* width, Fixed* height) {
    *width = 612 * kFixedOne, *height = 792 * kFixedOne;
    if (const DocumentRecord* record = view.document())
        if (const PageSetupValues* setup = printLayoutPage(record->documentId)) {
            if (setup->width > 0) *width = setup->width;
            if (setup->height > 0) *height = setup->height;
        }
}

// The page the view shows: where spreads stack, the one whose band holds the visible
// centre (a fitted page is centred with a margin, so the scroll position may lie in the
// band above it and a second fit must not move to that page); otherwise the page under
// the scroll position.
int16_t shownPage(LayoutView& view) {
    const int32_t v = view.verticalScroll;
    if (!view.showingMaster && !showsOneSpreadAtATime(view)) {
        const IntRect r = viewVisibleRect(view);
        view.verticalScroll = static_cast<int32_t>(std::min<int64_t>(int64_t{v} + (r.bottom - r.top) / 2, INT32_MAX));
    }
    const int16_t page = pageNumberAtScroll(view);
    view.verticalScroll = v;
    return page;
}

// The page the view shows: its spread in the page set shown and its rectangle in points
// within the spread; false without one.
bool currentPageRect(LayoutView& view, int32_t* spread, FixedRect* out) {
    const DocumentRecord* record = view.document();
    const int16_t page = record ? shownPage(view) : 0;
    if (page <= 0) return false;
    PageLocation at{};
    locatePageInView(view, &at, page, false);
    if (at.spread <= 0 || at.spread == kPageNotFound) return false;
    const SpreadRecord* s = view.showingMaster ? spreadAtIndex(*record, at.spread) : documentSpreadAt(*record, at.spread);
    const PageEntry* entry = s ? spreadPageEntry(*s, at.position) : nullptr;
    if (!entry) return false;
    Fixed width = 0, height = 0;
    pageSize(view, &width, &height);
    const Fixed left = entry->leftEdge, top = record->rulerOrigins.firstPageV;
    *out = FixedRect{top, left, top + height, left + width};
    *spread = at.spread;
    return true;
}

int64_t toPixels(int64_t points, Fixed scale) { return (points * scale + 0x80000000LL) >> 32; }

// The scale that fits w by h pixels (at scale 1.0 they are points) into the visible area,
// with the margin on each side.
Fixed fittingScale(const IntRect& visible, int64_t w, int64_t h, int64_t margin) {
    const int64_t vw = std::max<int64_t>(visible.right - visible.left - 2 * kVisibleInset - margin, 1);
    const int64_t vh = std::max<int64_t>(visible.bottom - visible.top - 2 * kVisibleInset - margin, 1);
    const int64_t sx = (vw << 16) / std::max<int64_t>(w, 1), sy = (vh << 16) / std::max<int64_t>(h, 1);
    return static_cast<Fixed>(std::clamp<int64_t>(std::min(sx, sy), 1, INT32_MAX));
}

// The current item's spread and bounds (points) in the page set the view shows.
int32_t itemSpread(const LayoutView& view, const ItemObject* item, FixedRect* bounds) {
    ItemGetBounds(item, bounds);
    PageLocation at{};
    locatePageInView(view, &at, itemPageNumberInView(view, item), false);
    return at.spread;
}

// Where an item lies against the visible area: its spread and bounds, and its edges in
// pixels from the visible area's top-left corner, with that area's size.
struct ItemInView {
    int32_t spread = 0;
    FixedRect bounds{};
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t width = 0, height = 0;
};
bool itemInView(const LayoutView& view, const ItemObject* item, ItemInView* out) {
    out->spread = item ? itemSpread(view, item, &out->bounds) : 0;
    if (out->spread <= 0 || out->spread == kPageNotFound) return false;
    IntPoint origin{};
    pageOriginInView(view, static_cast<int16_t>(out->spread), &origin);
    const IntRect r = viewVisibleRect(view);
    const FixedRect& b = out->bounds;
    out->left = toPixels(b.left, view.scale) + origin.h, out->right = toPixels(b.right, view.scale) + origin.h;
    out->top = toPixels(b.top, view.scale) + origin.v, out->bottom = toPixels(b.bottom, view.scale) + origin.v;
    out->width = r.right - r.left, out->height = r.bottom - r.top;
    return true;
}

// A current item not wholly in view after a zoom is centred.
void showCurrentItem(LayoutView& view) {
    ItemInView at;
    if (!itemInView(view, view.currentItem(), &at)) return;
    if (at.left >= 0 && at.top >= 0 && at.right <= at.width && at.bottom <= at.height) return;
    centreViewOnRect(view, at.spread, at.bounds);
}

// An item that lies wholly outside the visible area is scrolled to.
void revealItem(LayoutView& view, ItemObject* item) {
    ItemInView at;
    if (!itemInView(view, item, &at)) return;
    if (at.right > 0 && at.bottom > 0 && at.left < at.width && at.top < at.height) return;
    uint8_t shown = 0;
    apiScrollToItem(viewHandle(&view), item, 0, &shown);
}

void chooseItemTool(LayoutView&) { selectTool(0, 0); }

int32_t clampScroll(int64_t v, int64_t limit) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max<int64_t>(limit, 0))); }

}  // namespace

void viewScaleLimits(const LayoutView& view, Fixed* smallest, Fixed* largest) {
    const Fixed factor = scaleFactor(view);
    Fixed low = kSmallestRelativeScale, high = screenScaleLimit();
    if (currentTool == 3) {
        const ZoomSettings& z = zoomSettingsInForce();
        if (z.maximum > 0) high = std::min(high, z.maximum);
        if (z.minimum > 0) low = z.minimum;
    }
    if (smallest) *smallest = FixedMultiply(low, factor);
    if (largest) *largest = (drawingTarget == kDrawOffscreen || drawingTarget == kDrawToDevice)
                                ? INT32_MAX
                                : std::max(FixedMultiply(high, factor), FixedMultiply(low, factor));
}

int32_t scrollViewToRect(LayoutView& view, Fixed scale, int32_t mode, const IntRect* rect) {
    return scrollAndZoomView(view, scale, mode, rect);
}

int32_t scrollAndZoomViewReal(LayoutView& view, Fixed scale, int32_t mode, const double* rect) {
    if (!rect) return scrollAndZoomView(view, scale, mode, nullptr);
    const auto px = [](double v) { return clampToShort(std::llround(std::clamp(v, -1e9, 1e9))); };
    const IntRect r{px(rect[0]), px(rect[1]), px(rect[2]), px(rect[3])};
    return scrollAndZoomView(view, scale, mode, &r);
}

int32_t scrollAndZoomView(LayoutView& view, Fixed scale, int32_t mode, const IntRect* rect) {
    clearLastError();
    DocumentRecord* record = view.document();
    if (!record || record->documentId == 0 || record->documentId == -1) {
        setLastError(kApiNoObject);
        reportApiError();
        return kApiNoObject;
    }
    DocumentSwitch documentSwitch(record->documentIndex);
    const IntRect visible = viewVisibleRect(view);
    const int64_t visW = visible.right - visible.left, visH = visible.bottom - visible.top;
    const uint32_t oldFlags = view.viewFlags;

    // The overview keeps what document mode showed; a real scale brings it back: the item,
    // then the scale and the position, from which the anchor works.
    if ((view.viewFlags & kViewOverviewMode) && scale > 0 && mode != kAnchorNone && mode != kAnchorTest) {
        if (view.savedCurrentItem) setViewCurrentItem(view, view.savedCurrentItem);
        if (view.savedScale > 0) {
            view.setViewScale(view.savedScale);
            view.horizontalScroll = std::max(view.savedHorizontalScroll, 0);
            view.verticalScroll = std::max(view.savedVerticalScroll, 0);
        }
    } else if (scale == kZoomOverview && mode != kAnchorNone && !(view.viewFlags & kViewOverviewMode)) {
        view.savedCurrentItem = view.currentItem();
        setViewCurrentItem(view, nullptr);
        view.savedScale = view.scale;
        if (!(view.viewFlags & kViewFitMode)) {
            view.savedHorizontalScroll = view.horizontalScroll;
            view.savedVerticalScroll = view.verticalScroll;
        }
    }

    const Fixed old = view.scale > 0 ? view.scale : kFixedOne;
    Fixed smallest = 0, largest = 0;
    viewScaleLimits(view, &smallest, &largest);
    Fixed target = scale;
    IntRect anchorRect{};
    bool haveRect = rect != nullptr;
    if (rect) anchorRect = *rect;
    int32_t fitSpread = 0;
    FixedRect fitPage{};
    bool fitsPage = false;
    if (scale == kZoomToFit) {
        if (rect) {
            // A rectangle of the view's pixels: its points at the current scale.
            const int64_t w = std::max<int64_t>(int64_t{rect->right} - rect->left, 1);
            const int64_t h = std::max<int64_t>(int64_t{rect->bottom} - rect->top, 1);
            const int64_t sx = ((visW - 2 * (kVisibleInset + kRectMargin)) * int64_t{old}) / w;
            const int64_t sy = ((visH - 2 * (kVisibleInset + kRectMargin)) * int64_t{old}) / h;
            target = static_cast<Fixed>(std::clamp<int64_t>(std::min(sx, sy), 1, INT32_MAX));
        } else if (currentPageRect(view, &fitSpread, &fitPage)) {
            fitsPage = true;
            fitByClickPending = 0;
            target = fittingScale(visible, int64_t{fitPage.right - fitPage.left} >> 16,
                                  int64_t{fitPage.bottom - fitPage.top} >> 16, 2 * kPageMargin + kPageExtra);
        } else {
            target = old;
        }
    } else if (scale == kZoomOverview) {
        Fixed width = 0, height = 0;
        pageSize(view, &width, &height);
        const int64_t sum = std::max<int64_t>(int64_t{width} + height, kFixedOne);
        target = FixedMultiply(wholePercent((int64_t{kOverviewSum} << 16) / sum), scaleFactor(view));
    }
    target = std::clamp(target, smallest, largest);

    // Mode -1 only asks whether anything would change.
    if (mode == kAnchorTest && target == old) return 0;
    if (mode == kAnchorTest) mode = kAnchorNone;
    if (target == old && !haveRect && !fitsPage && mode != kAnchorNone &&
        view.horizontalScroll == lastZoomScrollH && view.verticalScroll == lastZoomScrollV &&
        ((oldFlags & kViewFitMode) != 0) == (scale == kZoomToFit) &&
        ((oldFlags & kViewOverviewMode) != 0) == (scale == kZoomOverview))
        return 0;

    view.viewFlags = (view.viewFlags & ~(kViewFitMode | kViewOverviewMode)) |
                     (scale == kZoomToFit ? kViewFitMode : 0u) | (scale == kZoomOverview ? kViewOverviewMode : 0u);

    // The anchor: a point of the view (local pixels) and where it is to stay.
    int64_t ax = 0, ay = 0, keepX = 0, keepY = 0;
    switch (mode) {
    case kAnchorTopLeft:
        break;
    case kAnchorCentre:
        if (haveRect) {
            ax = (int64_t{anchorRect.left} + anchorRect.right) / 2;
            ay = (int64_t{anchorRect.top} + anchorRect.bottom) / 2;
        } else {
            ax = eventRecord.x, ay = eventRecord.y;
        }
        keepX = visW / 2, keepY = visH / 2;
        break;
    case kAnchorPoint:
        ax = keepX = lastZoomPoint.h, ay = keepY = lastZoomPoint.v;
        break;
    case kAnchorPage:
        ax = keepX = visW / 2, ay = keepY = visH / 2;
        break;
    default:
        break;
    }

    const int64_t oldPitch = view.rowHeight;
    view.setViewScale(target);
    const int64_t now = view.scale > 0 ? view.scale : kFixedOne;
    if (mode != kAnchorNone) {
        // Spreads stack in bands whose pitch has a part that does not scale: the whole
        // bands above the anchor are counted at the new pitch and only the rest is scaled,
        // so an anchor on a later spread stays over the same point.
        const bool bands = !view.showingMaster && oldPitch > 0;
        const auto follow = [&](int64_t scroll, int64_t at, int64_t keep, int64_t from, int64_t to) {
            const int64_t point = scroll + at;
            const int64_t whole = from > 0 && point > 0 ? point / from : 0;
            return whole * to + ((point - whole * from) * now + old / 2) / old - keep;
        };
        const int64_t h = follow(view.horizontalScroll, ax, keepX, 0, 0);
        const int64_t v = follow(view.verticalScroll, ay, keepY, bands ? oldPitch : 0, view.rowHeight);
        view.horizontalScroll = clampScroll(h, INT32_MAX);
        view.verticalScroll = clampScroll(v, INT32_MAX);
        // The controls set the limits of the new extent; the position is held within them.
        viewControlsBroadcast15(view);
        if (view.horizontalScrollLimit > 0) view.horizontalScroll = std::min(view.horizontalScroll, view.horizontalScrollLimit);
        view.verticalScroll = std::min(view.verticalScroll, verticalScrollLimitOf(view));
        viewControlsBroadcast9(view);
        view.compositionNotice();
        RefreshMeasurements(0);
        if (fitsPage) {
            FixedRect shown = fitPage;
            const Fixed extra = FixedDivide(kPageExtra * kFixedOne, static_cast<Fixed>(now));
            shown.right += extra, shown.bottom += extra;
            centreViewOnRect(view, fitSpread, shown);
        } else if (mode == kAnchorPage && view.currentItem()) {
            showCurrentItem(view);
        }
    } else {
        viewControlsBroadcast15(view);
        viewControlsBroadcast9(view);
    }
    lastZoomScrollH = view.horizontalScroll;
    lastZoomScrollV = view.verticalScroll;
    return 0;
}

bool zoomAtPoint(LayoutView& view, IntPoint point, bool zoomOut, int32_t mode) {
    ZoomSettingsScope settings;
    const Fixed next = nextZoomStep(view, zoomOut);
    if (next == view.zoom) return false;
    const Fixed before = view.scale;
    lastZoomPoint = point;
    scrollViewToRect(view, FixedMultiply(next, scaleFactor(view)), mode, nullptr);
    view.viewFlags &= ~kViewFitMode;
    return view.scale != before;
}

bool zoomAroundRect(LayoutView& view, const IntRect& rect, bool zoomOut, int32_t mode) {
    return zoomAtPoint(view, IntPoint{rect.top, rect.left}, zoomOut, mode);
}

bool zoomByKey(const LayoutEventRecord& event, LayoutView& view) {
    const bool zoomOut = !(event.key == kKeypadPlusKey || event.key == 37);
    ItemObject* item = view.currentItem();
    if (item) {
        FixedRect bounds{};
        const int32_t spread = itemSpread(view, item, &bounds);
        IntPoint origin{};
        pageOriginInView(view, static_cast<int16_t>(spread), &origin);
        const int64_t cx = toPixels((int64_t{bounds.left} + bounds.right) / 2, view.scale) + origin.h;
        const int64_t cy = toPixels((int64_t{bounds.top} + bounds.bottom) / 2, view.scale) + origin.v;
        viewControlsSetPage(view, spread);
        if (!zoomAtPoint(view, IntPoint{clampToShort(cy), clampToShort(cx)}, zoomOut, kAnchorPoint)) AlertBeep();
        return true;
    }
    ZoomSettingsScope settings;
    const Fixed next = nextZoomStep(view, zoomOut);
    if (next == view.zoom) {
        AlertBeep();
    } else {
        // A zoom the user asked for ends fitting the window.
        scrollViewToRect(view, FixedMultiply(next, scaleFactor(view)), kAnchorPage, nullptr);
        view.viewFlags &= ~kViewFitMode;
    }
    return true;
}

void installViewScrollSeams() {
    ViewScrollSeams seams;
    seams.scrollViewToRect = scrollViewToRect;
    seams.scrollViewToPage = scrollViewToPage;
    seams.revealItem = revealItem;
    seams.chooseItemTool = chooseItemTool;
    setViewScrollSeams(seams);
}

int32_t apiZoomView(uint32_t handle, Fixed scale, int32_t mode, const IntRect* rect) {
    ApiCall call;
    LayoutView* view = handle ? lookupLayoutView(handle) : nullptr;
    if (!view) return call.fail(kApiNoObject);
    const int32_t answer = scrollViewToRect(*view, scale, mode, rect);
    setLastError(answer);
    return answer;
}
