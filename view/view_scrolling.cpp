#include "view/view_scrolling.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/current_document.h"
#include "document/display_toggles.h"
#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/ui/pages_palette.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "fileformat/view_scopes.h"
#include "modules/app_preferences.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/spread_extents.h"
#include "items/item_queries.h"
#include "items/stacking_order.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/regions.h"
#include "toolbox/ui/port_clips.h"
#include "toolbox/fixed_math.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/ruler_marks.h"
#include "view/view_click_tests.h"
#include "view/view_entries.h"
#include "view/view_zoom.h"
#include "view/zoom_marquee.h"

int32_t arrowStepV = 0, arrowStepH = 0;
int16_t arrowRepeatV = 0, arrowRepeatH = 0;
uint32_t lastArrowTick = 0;
int16_t autoscrollKind = 0;
uint8_t fitByClickPending = 0;

namespace {

constexpr int32_t kDoublingCountWord = 76, kLargestStepWord = 77;
// The start step falls back to 16 (arrowStartStepPreference).
constexpr ArrowStepPreferences kDefaultArrowSteps{16, 4, 256};
// A page step leaves this much of the last screen in view.
constexpr int32_t kPageStepOverlap = 15;
constexpr int32_t kPalettePreferenceByte = 24;
constexpr uint8_t kPaletteAfterCentringBit = 0x80;
constexpr uint16_t kShiftBit = 0x04, kControlBit = 0x08, kAltBit = 0x20;
// Of the layout's first settings byte: its scroll extent follows its content.
constexpr uint8_t kScrollFollowsContent = 0x40;

int32_t preferenceStep(int32_t word, int32_t fallback) {
    const auto value = static_cast<int16_t>(preferenceWord(appPreferences(), word * 2));
    return value > 0 ? value : fallback;
}

uint32_t ticksNow() { return TickCountMillis() * 3 / 50; }

// Steps closer than three ticks apart wait one tick, so a held arrow does not race.
void waitForNextTick() {
    if (ticksNow() - lastArrowTick < 3) ClockWaitTicks(1);
    lastArrowTick = ticksNow();
}

int32_t roundToPixel(int64_t fixed) { return static_cast<int32_t>(std::clamp<int64_t>((fixed + 0x8000) >> 16, INT32_MIN, INT32_MAX)); }

bool oneSpreadDocument(const LayoutView& view) {
    DocumentRecord* record = view.document();
    return record && (mergeDocumentChangeFlags(*record)->flags0 & kOneSpreadAtATime) != 0;
}

}  // namespace

ArrowStepPreferences arrowStepPreferences() {
    return {arrowStartStepPreference(),
            preferenceStep(kDoublingCountWord, kDefaultArrowSteps.doublingCount),
            preferenceStep(kLargestStepWord, kDefaultArrowSteps.largest)};
}

void resetArrowSteps() {
    arrowStepV = arrowStepH = arrowStepPreferences().start;
    arrowRepeatV = arrowRepeatH = 0;
}

void autoscrollDelta(int32_t kind, bool vertical, LayoutView& view, int32_t position, int32_t limit, int32_t step,
                     int32_t page, int32_t* out) {
    if (kind < 0 || kind > 3 || !out) return;
    int64_t p = position;
    if (vertical && showsOneSpreadAtATime(view)) p %= std::max<int32_t>(view.rowHeight, 1);
    const int64_t s = kind < 2 ? step : page;
    const int64_t d = (kind & 1) == 0 ? std::min(s, p) : (p + s < limit ? -s : p - limit);
    *out = static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

void scrollViewByArrow(LayoutView& view, bool vertical, int32_t code) {
    if (code == 6 || code == 7) {
        // The top and the bottom of the axis.
        const int32_t limit = vertical ? verticalScrollLimitOf(view) : std::max(view.horizontalScrollLimit, 0);
        const int32_t to = code == 6 ? 0 : limit;
        if (vertical) scrollViewToPosition(view, view.horizontalScroll, to);
        else scrollViewToPosition(view, to, view.verticalScroll);
        return;
    }
    if (code < 0 || code > 3) return;
    waitForNextTick();
    const ArrowStepPreferences prefs = arrowStepPreferences();
    int32_t& step = vertical ? arrowStepV : arrowStepH;
    int16_t& repeat = vertical ? arrowRepeatV : arrowRepeatH;
    if (step <= 0) step = prefs.start;
    const IntRect r = viewVisibleRect(view);
    const int32_t page = std::max(vertical ? r.bottom - r.top - kPageStepOverlap : r.right - r.left - kPageStepOverlap, 1);
    const int32_t position = vertical ? view.verticalScroll : view.horizontalScroll;
    const int32_t limit = vertical ? verticalScrollLimitOf(view) : std::max(view.horizontalScrollLimit, 0);
    // The step as it is now; a doubling applies from the next step on.
    const int64_t s = step;
    if (++repeat >= prefs.doublingCount && step < prefs.largest) {
        step = static_cast<int32_t>(std::min<int64_t>(int64_t{step} * 2, prefs.largest));
        repeat = 0;
    }
    const auto pixels = static_cast<int32_t>(std::clamp<int64_t>(s * view.zoom / 65536, 1, INT32_MAX));
    int32_t d = 0;
    autoscrollDelta(code, vertical, view, position, limit, pixels, page, &d);
    if (d == 0) return;
    uint8_t changed = 0;
    if (vertical) scrollViewBy(view, 0, d, &changed, 1);
    else scrollViewBy(view, d, 0, &changed, 1);
}

int32_t apiScrollView(uint32_t viewHandle, int32_t dh, int32_t dv, uint8_t* changed) {
    ApiCall call;
    LayoutView* view = viewHandle ? lookupLayoutView(viewHandle) : nullptr;
    if (!view) return call.fail(kApiNoObject);
    scrollViewBy(*view, static_cast<int16_t>(dh), dv, changed, 1);
    return 0;
}

namespace {

// The port's clip while one autoscroll step runs: the given region (or the port's clip as
// it is) within the view's content area; the clip the port had comes back at the end. The
// port's coordinates do not follow the scroll, so the regions stay over the same pixels of
// the window without an offset.
HRGN autoscrollClip(LayoutView& view, DrawingPort* port, HRGN given) {
    const IntRect content = viewContentRect(view);
    HRGN working = CreateRectRgn(content.left, content.top, content.right, content.bottom);
    DrawingPort* previous = PortCurrent();
    PortSetCurrent(port);
    HRGN current = 0;
    if (!given) newRegionFromClip(&current);
    PortSetCurrent(previous);
    CombineRgn(working, working, given ? given : current, kCombineAnd);
    if (current) DeleteObject(current);
    return working;
}

// The rulers' extent marks of a drag, taken away before the pixels move and drawn again
// after (they are XOR marks: the second drawing of the same corners takes them away).
class RulerMarksAway {
public:
    explicit RulerMarksAway(LayoutView* view) : view_(view && view->itemMarksShown ? view : nullptr) {
        if (!view_) return;
        marks_[0] = view_->itemMarks[0];
        marks_[1] = view_->itemMarks[1];
        showItemRulerMarks(*view_, marks_[0], marks_[1]);
    }
    ~RulerMarksAway() {
        if (view_) showItemRulerMarks(*view_, marks_[0], marks_[1]);
    }
    RulerMarksAway(const RulerMarksAway&) = delete;
    RulerMarksAway& operator=(const RulerMarksAway&) = delete;

private:
    LayoutView* view_;
    IntPoint marks_[2]{};
};

}  // namespace

int32_t autoscrollView(LayoutView& view, int32_t kind, IntPoint point, uint8_t* changed) {
    return autoscrollViewWithRegions(view, kind, point, 0, changed);
}

int32_t autoscrollViewWithRegions(LayoutView& view, int32_t kind, IntPoint point, HRGN clip, uint8_t* changed) {
    ApiCall call;
    if (changed) *changed = 0;
    const DocumentRecord* record = view.document();
    if (!record || record->documentId == -1 || record->documentId == 0) return call.fail(kApiNoObject);
    if (kind != 0 && kind != 1 && kind != 4 && kind != 5 && kind != 6) return call.fail(kApiOutOfRange);
    DrawingPort* port = viewPort(&view);
    if (!port) return kApiStorageFailure;
    autoscrollKind = static_cast<int16_t>(kind);
    const IntRect visible = viewVisibleRect(view);
    const int32_t w = visible.right - visible.left, h = visible.bottom - visible.top;
    const int32_t pv = point.v, ph = point.h;
    if (pv >= 0 && pv < h && ph >= 0 && ph < w) {
        resetArrowSteps();
        autoscrollKind = 0;
        return 0;
    }
    // The controls draw across the step as the drag needs: a guide's or a marquee's drag
    // (kind 6) keeps their drawing state, a drag of the current item (kind 5) draws from
    // the item's spread before and after the move.
    ViewOriginAndFlags state{};
    if (kind == 6) viewControlsGetState(view, &state);
    else if (kind == 5) setViewPageOfCurrentItem(view);
    {
        HRGN working = autoscrollClip(view, port, clip);
        PortClipScope clipped(port, working);
        DeleteObject(working);
        // A caller clipping a drag of its own (not a move, kind 4, nor a guide or marquee,
        // kind 6) has the rulers' item marks taken away while the pixels move.
        RulerMarksAway marks(clip && kind != 4 && kind != 6 ? &view : nullptr);
        const ArrowStepPreferences prefs = arrowStepPreferences();
        if (arrowStepV <= 0 || arrowStepH <= 0) resetArrowSteps();
        // One axis: toward the start when the point lies before the area, toward the end
        // when at or past its far edge.
        const auto axis = [](int64_t p, int64_t limit, bool before, bool after, int32_t step, int16_t& repeat) {
            int64_t d = 0;
            if (before && p > 0) d = std::min<int64_t>(step, p);
            else if (after && p < limit) d = p + step < limit ? -step : p - limit;
            else return int32_t{0};
            ++repeat;
            return static_cast<int32_t>(d);
        };
        // One spread at a time, the position counts within the spread's band; a layout whose
        // scroll follows its content (bit 0x40) also ends at the band's end.
        int64_t pv64 = view.verticalScroll;
        int64_t limitV = verticalScrollLimitOf(view);
        if (showsOneSpreadAtATime(view)) {
            const int32_t band = std::max<int32_t>(view.rowHeight, 1);
            pv64 %= band;
            if (mergeDocumentChangeFlags(*view.document())->flags0 & kScrollFollowsContent)
                limitV = std::max<int64_t>(int64_t{band} - h, 0);
        }
        const int32_t dv = axis(pv64, limitV, pv < 0, pv >= h, arrowStepV, arrowRepeatV);
        const int32_t dh = axis(view.horizontalScroll, std::max(view.horizontalScrollLimit, 0), ph < 0, ph >= w,
                                arrowStepH, arrowRepeatH);
        // The steps double without the cap here: one autoscroll step may pass the largest.
        for (auto [step, repeat] : {std::pair{&arrowStepV, &arrowRepeatV}, std::pair{&arrowStepH, &arrowRepeatH}})
            if (*repeat >= prefs.doublingCount && *step < prefs.largest) {
                *step = static_cast<int32_t>(std::min<int64_t>(int64_t{*step} * 2, INT32_MAX));
                *repeat = 0;
            }
        if (dh != 0 || dv != 0) {
            uint8_t moved = 0;
            // The whole step: an autoscroll step may double past a 16-bit delta.
            scrollViewBy(view, dh, dv, &moved, 1);
            if (changed) *changed = 1;
        }
        waitForNextTick();
    }
    if (kind == 6) viewControlsSetState(view, &state);
    else if (kind == 5) setViewPageOfCurrentItem(view);
    autoscrollKind = 0;
    return lastErrorCode();
}

int32_t apiAutoscrollView(uint32_t viewHandle, int32_t kind, IntPoint point, HRGN clip, HRGN, HRGN,
                          uint8_t* changed) {
    if (changed) *changed = 0;
    LayoutView* view = viewHandle ? lookupLayoutView(viewHandle) : nullptr;
    if (!view) {
        ApiCall call;
        return call.fail(kApiNoObject);
    }
    return autoscrollViewWithRegions(*view, kind, point, clip, changed);
}

bool autoscrollViewChanged(LayoutView& view, int32_t kind, IntPoint point) {
    uint8_t changed = 0;
    autoscrollView(view, kind, point, &changed);
    return changed != 0;
}

void centreViewOnRect(LayoutView& view, int32_t spread, const FixedRect& rect) {
    DrawingPort* port = viewPort(&view);
    if (!port) return;
    DrawingPort* previous = PortCurrent();
    PortSetCurrent(port);
    const bool oneSpread = oneSpreadDocument(view);
    const int64_t pitch = std::max<int32_t>(view.rowHeight, 1);
    const int64_t base = (view.showingMaster || oneSpread) ? 0 : pitch * (int64_t{spread} - 1);
    const int64_t left = roundToPixel(int64_t{rect.left} * view.scale >> 16);
    const int64_t right = roundToPixel(int64_t{rect.right} * view.scale >> 16);
    const int64_t top = roundToPixel(int64_t{rect.top} * view.scale >> 16);
    const int64_t bottom = roundToPixel(int64_t{rect.bottom} * view.scale >> 16);
    const IntRect r = viewVisibleRect(view);
    const int64_t hLimit = std::max(view.horizontalScrollLimit, 0);
    const int64_t vLimit = verticalScrollLimitOf(view);
    const int64_t h = std::clamp<int64_t>(left + ((right - left) >> 1) - ((r.right - r.left) >> 1), 0, hLimit);
    const int64_t v = std::clamp<int64_t>(base + top + ((bottom - top) >> 1) - ((r.bottom - r.top) >> 1), 0, vLimit);
    if (view.showingMaster) {
        setViewScrollFields(view, static_cast<int32_t>(h), static_cast<int32_t>(v));
    } else {
        // The whole distance: a wide spread at a high zoom lies beyond a 16-bit delta.
        const auto dh = static_cast<int32_t>(view.horizontalScroll - h);
        const int64_t c = oneSpread ? view.verticalScroll % pitch : view.verticalScroll;
        const auto dv = static_cast<int32_t>(std::clamp<int64_t>(c - v, INT32_MIN, INT32_MAX));
        if (dh != 0 || dv != 0) {
            const int16_t page = pageNumberAtScroll(view);
            scrollViewBy(view, dh, dv, nullptr, 0);
            if (pageNumberAtScroll(view) != page &&
                (appPreferenceByte(kPalettePreferenceByte) & kPaletteAfterCentringBit))
                refreshPalettePane3();
        }
    }
    view.compositionNotice();
    PortSetCurrent(previous);
}

void reapplyViewZoom(LayoutView& view) {
    const Fixed s = (view.viewFlags & kViewFitMode) ? 0 : (view.viewFlags & kViewOverviewMode) ? -1 : view.scale;
    scrollViewToRect(view, s, 1, nullptr);
    viewControlsQueryAll(view);
}

bool toggleZoomByClick(LayoutView& view) {
    const uint16_t held = eventRecord.modifiers;
    if ((held & kShiftBit) || !(held & kAltBit)) return false;
    if (!pressLeavesTheItem(eventRecord, &view, false)) return false;
    const Fixed s = view.zoom;
    Fixed zoom = kFixedOne;
    if (held & kControlBit) {
        zoom = s == 2 * kFixedOne ? kFixedOne : 2 * kFixedOne;
    } else if (s == kFixedOne) {
        zoom = 0;
        fitByClickPending = 1;
    }
    if (zoom != 0) view.zoom = zoom;
    scrollViewToRect(view, FixedMultiply(zoom, documentScaleFactor(currentDocument())), 2, nullptr);
    return true;
}

void zoomToolPress(RenderDevice*, LayoutView& view) {
    if (!displayToggle(0)) {
        zoomToolTrack(view);
        return;
    }
    ZoomMarquee marquee{};
    marquee.view = &view;
    startZoomMarquee(marquee);
    trackZoomMarquee(marquee);
    finishZoomMarquee(marquee);
}

void revealRectInView(LayoutView& view, ItemObject* item, const FixedRect& rect) {
    if (!item) return;
    if (auto* spread = dynamic_cast<SpreadRecord*>(spreadOfItem(item))) view.setScrollPage(spread->firstPageNumber);
    double x = 0, y = 0;
    if (!itemSpreadOriginInView(view, item, &x, &y)) return;
    const double scale = view.viewScale() > 0 ? view.viewScale() / 65536.0 : 1.0;
    // In the window's pixels, one pixel wider on each side across.
    const double left = x + rect.left / 65536.0 * scale - 1, right = x + rect.right / 65536.0 * scale + 1;
    const double top = y + rect.top / 65536.0 * scale, bottom = y + rect.bottom / 65536.0 * scale;
    if (!(right > left) || !(bottom >= top)) return;
    const IntRect content = viewContentRect(view);
    if (content.right <= content.left || content.bottom <= content.top) return;
    // An axis the rectangle does not lie within is centred on it, the scroll held to its
    // limits.
    auto centred = [](double a, double b, int32_t low, int32_t high, int32_t scroll, int32_t limit) -> int32_t {
        if (a >= low && b <= high) return scroll;
        const double move = (a + b) / 2 - (int64_t{low} + high) / 2.0;
        return static_cast<int32_t>(std::clamp<int64_t>(std::llround(std::clamp(scroll + move, -1e9, 1e9)), 0,
                                                        std::max<int32_t>(limit, 0)));
    };
    const int32_t h = centred(left, right, content.left, content.right, view.horizontalScroll, view.horizontalScrollLimit);
    const int32_t v = centred(top, bottom, content.top, content.bottom, view.verticalScroll, view.verticalScrollLimit);
    if (h != view.horizontalScroll || v != view.verticalScroll)
        scrollViewBy(view, view.horizontalScroll - h, view.verticalScroll - v, nullptr, 0);
}

int32_t apiRevealRectInView(uint32_t viewHandle, const FixedRect* rect, ItemObject* item) {
    ApiCall call;
    if (!rect) return call.fail(kApiOutOfRange);
    LayoutView* view = viewHandle ? lookupLayoutView(viewHandle) : nullptr;
    // A module's pointer is read only once it names a live item.
    if (!isRegisteredItem(item) || !view) return call.fail(kApiNoObject);
    // The controls answer first, so that the content rectangle is the view's.
    viewControlsQueryAll(*view);
    revealRectInView(*view, item, *rect);
    return 0;
}
