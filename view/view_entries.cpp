#include "view/view_entries.h"

#include <algorithm>
#include <cmath>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "toolbox/api_error.h"
#include "view/layout_view_geometry.h"

namespace {

constexpr int32_t kNoSpreadNumber = 0x8000;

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
    return viewControlsSetPage(*view, spreadOfPage(*view, itemPageNumberInView(*view, view->currentItem())));
}

int32_t setViewPage(uint32_t handle, int32_t spread) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    const DocumentRecord* record = view->document();
    const int32_t spreads = record ? int32_t{record->settings.masterSpreadCount} + record->settings.documentSpreadCount : 0;
    if (spread == kNoSpreadNumber || spread > spreads) return call.fail(kApiOutOfRange);
    return viewControlsSetPage(*view, spread);
}

int32_t apiShowMasterSpread(uint32_t handle, int32_t master, int32_t flag) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    const DocumentRecord* record = view->document();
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
    if (spread == 0) return;
    // The spread's origin where the content control draws it.
    double x = 0, y = 0;
    viewRowOriginInView(*view, spread, &x, &y);
    const Fixed top = rect->top, left = rect->left, bottom = rect->bottom, right = rect->right;
    // Whole pixels that cover the rectangle at the view's scale.
    const double scale = view->viewScale() / 65536.0;
    auto edge = [&](Fixed value, double at, bool up) {
        const double pixels = at + value / 65536.0 * scale;
        return clampToShort(static_cast<int64_t>(std::clamp(up ? std::ceil(pixels) : std::floor(pixels), -1e9, 1e9)));
    };
    const IntRect pixels{edge(left, x, false), edge(top, y, false), edge(right, x, true), edge(bottom, y, true)};
    invalidateViewRect(*view, spread, pixels);
}
