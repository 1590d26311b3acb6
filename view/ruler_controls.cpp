#include "view/ruler_controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "document/document_listener.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/display_toggles.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/modified_history.h"
#include "document/modified_state.h"
#include "document/ruler_guides.h"
#include "document/rulers.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "fileformat/picture_device.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/spread_page_drawing.h"
#include "modules/hook_bus.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "toolbox/regions.h"
#include "toolbox/ui/port_clips.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "view/context_menu.h"
#include "view/layout_content_control.h"
#include "view/view_click_tests.h"
#include "view/view_guide_line.h"
#include "view/view_scrolling.h"
#include "view/ruler_marks.h"
#include "view/layout_view_geometry.h"
#include "items/item_queries.h"

namespace {

constexpr int32_t kRulerMetric = 15;
// What the far edge of a scrolled ruler is pulled in by: nothing, since a ruler draws the
// same wherever it is cut and only what the move uncovers needs drawing.
constexpr double kScrollEdgeSlack = 0.0;
// Vertical and horizontal guide cursors.
constexpr int32_t kVerticalGuideCursor = 7, kHorizontalGuideCursor = 8;
constexpr int32_t kLockedDocument = 13;

int16_t rulerMetric() { return static_cast<int16_t>(GetUiMetric(kRulerMetric)); }

// Marks the ruler busy while a menu or a drag runs, and clears the mark however it ends
// (a menu command or a module may throw).
class BusyScope {
public:
    explicit BusyScope(uint8_t& busy) : busy_(busy) { busy_ = 1; }
    ~BusyScope() { busy_ = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    uint8_t& busy_;
};
int16_t widthOf(const IntRect& r) { return static_cast<int16_t>(r.right - r.left); }
int16_t heightOf(const IntRect& r) { return static_cast<int16_t>(r.bottom - r.top); }
// The scale to the nearest whole number.
int32_t roundedScale(Fixed scale) { return static_cast<int32_t>((int64_t{scale} + 0x8000) >> 16); }

DocumentIndex indexOfView(const LayoutView& view) {
    if (!documentTableBuilt()) return kNoDocument;
    return documentTable().documentIndexOfId(view.documentId());
}

// The spread the rulers measure: the master spread shown, else the first document spread.
const SpreadRecord* shownSpread(const LayoutView& view) {
    const DocumentRecord* record = view.document();
    if (!record) return nullptr;
    return view.showingMaster ? spreadAtIndex(*record, view.masterPage) : documentSpreadAt(*record, 1);
}

Fixed firstPageOffset(const SpreadRecord* spread) {
    if (!spread || spreadPageCount(*spread) < 1) return 0;
    const PageEntry* first = spreadPageEntry(*spread, 0);
    return first ? first->leftEdge : 0;
}

// A spread's width in points: its pages between two margins as wide as the leading one.
Fixed spreadWidth(const DocumentRecord& record, const SpreadRecord* spread) {
    if (!spread) return 0;
    const int64_t lead = SpreadLeadingWidth(firstPageOffset(spread), 0);
    const int64_t w = 2 * lead + int64_t{record.settings.pageWidth} * std::max<int16_t>(spreadPageCount(*spread), 0);
    return static_cast<Fixed>(std::clamp<int64_t>(w, 0, INT32_MAX));
}

// Points (16.16, any width) to pixels at a scale, rounded as a scaled coordinate is: the
// offsets of a spread's later pages pass what a Fixed holds when its pages are wide.
int64_t scaledPoints(int64_t points, Fixed scale) {
    const int64_t scaled = (points >> 16) * scale + (((points & 0xFFFF) * scale) >> 16);
    return (scaled + 0x8000) >> 16;
}

bool measuresSpreads(const DocumentRecord& record) { return (record.rulerOrigins.flags & kRulersMeasureSpreads) != 0; }

// The view's document current while a ruler draws; making it current may make its own
// port current, and the ruler draws in its own.
class RulerDocumentSwitch {
public:
    explicit RulerDocumentSwitch(const LayoutView& view) : port_(PortCurrent()), switch_(indexOfView(view)) {
        PortSetCurrent(port_);
    }

private:
    DrawingPort* port_;
    DocumentSwitch switch_;
};

}  // namespace

Fixed SpreadLeadingWidth(Fixed firstPageOffset, uint8_t) { return std::max<Fixed>(firstPageOffset, 0); }

IntRect SpreadPixelBounds(const LayoutView& view, const SpreadRecord* spread) {
    const DocumentRecord* record = view.document();
    if (!record || !spread) return {};
    const int32_t r = roundedScale(view.viewScale());
    const int64_t w = ScaleCoordinate(spreadWidth(*record, spread), view.viewScale());
    return {clampToShort(r - 1), clampToShort(r - 1), clampToShort(w - 2 + r),
            clampToShort(int64_t{view.rowHeight} - 2 + r)};
}

IntRect SpreadBandBounds(const LayoutView& view, const SpreadRecord* spread) {
    const IntRect b = SpreadPixelBounds(view, spread);
    const int32_t adjust = 1 - roundedScale(view.viewScale());
    return {clampToShort(b.left + adjust), clampToShort(b.top + adjust), clampToShort(b.right + adjust),
            clampToShort(b.bottom + adjust)};
}

// The ruler's answers to its view.
class RulerControl::Interface : public ControlViewInterface {
public:
    explicit Interface(RulerControl& ruler) : ControlViewInterface(ruler), ruler_(ruler) {}
    void viewScrolled(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed, int32_t) override {
        ruler_.scrolled(oldH, oldV, page, changed);
    }
    void repaintNow() override { ruler_.redrawNow(); }
    void operation3(int32_t flag) override { ruler_.axisNotification(flag != 0); }
    void invalidateAll() override { invalidateControl(&ruler_); }
    void showRulerMarker(IntPoint point, const IntRect* range, int16_t page) override {
        LayoutView* v = ruler_.view();
        if (!v) return;
        // The view's pixels start at the content's top left in the port.
        const IntRect content = viewContentRect(*v);
        const IntPoint at{clampToShort(int64_t{point.v} + content.top), clampToShort(int64_t{point.h} + content.left)};
        IntRect inPort{};
        if (range)
            inPort = {clampToShort(int64_t{range->left} + content.left), clampToShort(int64_t{range->top} + content.top),
                      clampToShort(int64_t{range->right} + content.left),
                      clampToShort(int64_t{range->bottom} + content.top)};
        ruler_.drawRulerMarker(at, range ? &inPort : nullptr, page);
    }

private:
    RulerControl& ruler_;
};

RulerControl::RulerControl(LayoutView* view, DrawingPort* window) : ViewKeepingControl(nullptr, window) {
    trackingRegion_ = CreateRectRgn(0, 0, 0, 0);
    setViewInterface(std::make_unique<Interface>(*this));
    setControlView(view);
    previousBounds_ = rect();
    makeControlDevice([](DrawingPort* port) -> std::unique_ptr<PictureDevice> {
        return port ? std::make_unique<DcPictureDevice>(port->dc) : nullptr;
    });
}

RulerControl::~RulerControl() {
    setControlView(nullptr);
    DeleteObject(trackingRegion_);
    releaseControlDevice();
}

void RulerControl::preferredSize(IntRect* out) {
    const int16_t t = rulerMetric();
    *out = {0, 0, t, t};
}

void RulerControl::draw(WPARAM, LPARAM) {
    paintLayoutControl();
    // The paint erased the marks where it drew: they are drawn again there (the clip keeps
    // them off the pixels that kept theirs).
    IntPoint at[kRulerMarksMost]{};
    if (!markerHeld_)
        for (int32_t i = 0, n = marksInPort(at); i < n; ++i) markerStroke(at[i]);
}

void RulerControl::nonClientActivate(WPARAM, LPARAM, bool active) {
    if (LayoutView* v = view(); v && !active && v->markedPoint.h != -1) updateViewMarker(*v, kMarkerHide);
    setRulerActive(active);
}

int32_t RulerControl::marksInPort(IntPoint out[kRulerMarksMost]) const {
    LayoutView* v = view();
    if (!v || !window() || axis() == kRulerAxisOrigin || !(v->viewFlags & kViewRulers)) return 0;
    const IntRect content = viewContentRect(*v);
    int32_t n = 0;
    const auto add = [&](IntPoint p) {
        out[n++] = {clampToShort(int64_t{p.v} + content.top), clampToShort(int64_t{p.h} + content.left)};
    };
    if (v->markedPoint.h != -1) add(v->markedPoint);
    if (v->itemMarksShown) add(v->itemMarks[0]), add(v->itemMarks[1]);
    return n;
}

void RulerControl::mouseMoved(ControlEvent*, WPARAM, LPARAM) {
    SetCursorById(0);
    // The mouse is off the view's pages: the marks that followed it there go.
    if (LayoutView* v = view(); v && v->markedPoint.h != -1) updateViewMarker(*v, kMarkerHide);
}

void RulerControl::contextMenu(ControlEvent* event, WPARAM, LayoutViewControl*, bool fromKeyboard) {
    const BusyScope busy(busy_);
    LayoutView* v = view();
    DrawingPort* port = window();
    if (v && port && !(event && event->handled)) {
        DocumentSwitch documentSwitch(indexOfView(*v));
        SysPoint client{rect().left, rect().top};
        if (!fromKeyboard && event) {
            client = event->point;
            if (port->window) ScreenToClient(port->window, &client);
        }
        const int16_t kind = axis() == kRulerAxisVertical     ? kContextMenuVerticalRuler
                             : axis() == kRulerAxisHorizontal ? kContextMenuHorizontalRuler
                                                              : kContextMenuView;
        ShowContextMenu(*v, port->window, client, kind, false);
        if (event) event->handled = 1;
    }
}

void RulerControl::setRulerActive(bool active) {
    const int16_t state = active ? 0 : 1;
    if (state == state_) return;
    state_ = state;
    invalidateControl(this);
}

void RulerControl::setRulerPen() const {
    if (state_ == 0) {
        PenNormal();
    } else if (state_ == 1) {
        PenSetPattern(&kPatternGray);
    }
}

std::unique_ptr<RulerLineColour> RulerControl::rulerLineColour() const {
    if (state_ == 0) return std::make_unique<RulerLineColour>(RulerLineColour{0, 0, 0, 1.0, 1.0});
    if (state_ == 1) return std::make_unique<RulerLineColour>(RulerLineColour{0x8080, 0x8080, 0x8080, 0.5, 1.0});
    return nullptr;
}

int32_t RulerControl::firstVisibleSpread(int32_t* offset, IntRect* bounds) const {
    LayoutView* v = view();
    *offset = v ? v->verticalScroll : 0;
    *bounds = {};
    if (!v) return 0;
    const IntRect b = SpreadBandBounds(*v, shownSpread(*v));
    *bounds = b;
    const int32_t pitch = b.bottom + 1;
    if (pitch <= 0 || *offset < pitch) return 0;
    const int32_t first = *offset / pitch;
    *offset %= pitch;
    return first;
}

double RulerControl::spreadRulerPosition(double position, int32_t spreadIndex, bool wholeSpread) const {
    LayoutView* v = view();
    if (!v) return 0;
    IntPoint origin{};
    if (wholeSpread) {
        pageOriginInView(*v, 1, &origin);
        return origin.h - position;
    }
    // The spread counted from the one under the view's scroll position.
    const int32_t pitch = std::max<int32_t>(v->rowHeight, 1);
    const int64_t spread = int64_t{spreadIndex} + (v->showingMaster ? 1 : v->verticalScroll / pitch + 1);
    pageOriginInView(*v, clampToShort(spread), &origin);
    return origin.v - position;
}

void RulerControl::paintLayoutControl() {
    LayoutView* v = view();
    if (!v || !window()) return;
    if (displayToggle(0)) {
        RulerDevicePainter(*this).paint();
        return;
    }
    const IntRect local{0, 0, widthOf(rect()), heightOf(rect())};
    HRGN erase = CreateRectRgn(local.left, local.top, local.right, local.bottom);
    RegionErase(erase);
    DeleteObject(erase);
    if (raiseDrawRulerHook()) return;
    drawRuler();
}

bool RulerControl::raiseDrawRulerHook() {
    if (countHookHandlers(kHookDrawRuler) <= 0) return false;
    RulerHookBlock block{};
    std::memcpy(block.control, &rect(), sizeof block.control);
    LentObjectRef port(PortCurrent());
    block.port = port.ref();
    block.window = static_cast<uint32_t>(parentWindow());
    callHookHandlers(-1, kHookDrawRuler, &block, 0, nullptr);
    return true;
}

void RulerDevicePainter::paint() {
    const std::unique_ptr<RulerLineColour> colour = ruler_.rulerLineColour();
    const IntRect local{0, 0, widthOf(ruler_.rect()), heightOf(ruler_.rect())};
    HRGN erase = CreateRectRgn(local.left, local.top, local.right, local.bottom);
    RegionErase(erase);
    DeleteObject(erase);
    // A module that handles hook 676 draws the ruler in place of the device.
    if (ruler_.raiseDrawRulerHook()) return;
    const ColorRef saved = PortGetForeColor();
    if (colour) PortSetForeColor(ColorRefOf(colour->red >> 8, colour->green >> 8, colour->blue >> 8));
    ruler_.drawRuler();
    PortSetForeColor(saved);
}

void RulerControl::redrawNow() {
    LayoutView* v = view();
    if (!v) return;
    // At once while the zoom tool or a drag (which holds the mouse) is under way.
    if (pendingTool == kZoomTool || GetCapture() != 0) drawAtOnce();
}

void RulerControl::drawAtOnce() {
    if (!view() || !window()) return;
    IntRect r;
    rectInPort(&r);
    HRGN all = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    drawControlWithin(*this, all);
    DeleteObject(all);
}

void RulerControl::rectChanged(const IntRect& oldRect) {
    const IntRect& r = rect();
    if (heightOf(r) > heightOf(oldRect) || widthOf(r) > widthOf(oldRect)) {
        previousBounds_ = r;
        boundsGrew();
    }
    IntRect adjusted = oldRect;
    if (view()) {
        if (axis() == kRulerAxisHorizontal) {
            const double edge = spreadRulerPosition(kScrollEdgeSlack - view()->horizontalScroll, 0, true);
            adjusted.right = clampToShort(adjusted.right + std::lround(edge));
        } else if (axis() == kRulerAxisVertical) {
            int32_t offset = 0;
            IntRect bounds;
            firstVisibleSpread(&offset, &bounds);
            const double edge = spreadRulerPosition(kScrollEdgeSlack - offset, 0, false);
            adjusted.bottom = clampToShort(adjusted.bottom + std::lround(edge));
        }
    }
    moveControl(adjusted);
}

void RulerControl::scrollAlongAxis(int32_t delta, bool pixels, int32_t farEdge, uint8_t* changed) {
    DrawingPort* port = window();
    if (!port) return;
    // The mouse marks stay where the mouse is: taken off before the pixels move and drawn
    // again once the ruler shows its new part.
    IntPoint marked[kRulerMarksMost]{};
    const int32_t marks = marksInPort(marked);
    for (int32_t i = 0; i < marks; ++i) drawMarkerLine(marked[i], kMarkerKeepsPage);
    markerHeld_ = 1;
    IntRect bounds;
    rectInPort(&bounds);
    IntRect moving = bounds;
    if (axis() == kRulerAxisVertical) moving.bottom = clampToShort(int64_t{moving.bottom} + farEdge);
    else moving.right = clampToShort(int64_t{moving.right} + farEdge);
    HRGN exposed = CreateRectRgn(bounds.left, bounds.top, bounds.right, bounds.bottom);
    if (pixels) {
        const int32_t dh = axis() == kRulerAxisVertical ? 0 : delta, dv = axis() == kRulerAxisVertical ? delta : 0;
        HRGN uncovered = scrollControlPixels(port->window, port->dc, moving, dh, dv);
        // What kept its pixels: the moved rect less what the move uncovered.
        HRGN kept = CreateRectRgn(moving.left, moving.top, moving.right, moving.bottom);
        CombineRgn(kept, kept, uncovered, kCombineDiff);
        RegionInset(kept, 1, 1);
        CombineRgn(exposed, exposed, kept, kCombineDiff);
        DeleteObject(kept);
        DeleteObject(uncovered);
        if (changed) *changed = 1;
    }
    drawControlWithin(*this, exposed);
    DeleteObject(exposed);
    markerHeld_ = 0;
    if (marks)
        for (int32_t i = 0, n = marksInPort(marked); i < n; ++i) drawMarkerLine(marked[i], kMarkerKeepsPage);
}

void RulerControl::trackFromRuler(int32_t cursor, bool origin, int16_t guideKind) {
    const BusyScope busy(busy_);
    LayoutView* v = view();
    if (!v || !window()) return;
    CursorSave();
    {
        DocumentSwitch documentSwitch(indexOfView(*v));
        // The ruler's tracking region, placed in the port.
        HRGN tracking = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(tracking, trackingRegion_, 0, kCombineCopy);
        OffsetRgn(tracking, window()->portRect.left, window()->portRect.top);
        PortClipScope clip(window(), tracking);
        DeleteObject(tracking);
        if (cursor) SetCursorById(cursor);
        // A ruler drags a guide out onto the pages (the left ruler vertical guides, the
        // top one horizontal guides); the origin box drags the ruler origin.
        if (origin) dragRulerOrigin(*v);
        else newGuideFromRuler(*v, guideKind);
    }
    CursorRestore();
}

void RulerControl::drawMarkerLine(IntPoint point, int16_t page) {
    LayoutView* v = view();
    if (!v || !window()) return;
    if (page != kMarkerKeepsPage) v->setScrollPage(page);
    WindowFocusScope scope(window());
    markerStroke(point);
}

void RulerControl::markerStroke(IntPoint point) {
    PenState saved;
    PenStateSave(&saved);
    PenNormal();
    // The grey lines up with the window's pixels whatever the port's origin (a paint draws
    // in the ruler's own coordinates), so that a mark drawn again in a paint is the same.
    Pattern grey = kPatternGray;
    if (const DrawingPort* port = PortCurrent(); port && ((port->portRect.left + port->portRect.top) & 1))
        for (uint8_t& row : grey.rows) row = static_cast<uint8_t>(~row);
    PenSetPattern(&grey);
    PenSetMode(kModePatXor);
    IntRect r;
    rectInPort(&r);
    // Across the vertical ruler at the point's height, down the horizontal one at its h.
    const auto length = static_cast<int16_t>(rulerMetric() - 2);
    if (axis() == kRulerAxisVertical) {
        PenMoveTo(r.left, point.v);
        PenLine(length, 0);
    } else {
        PenMoveTo(point.h, r.top);
        PenLine(0, length);
    }
    PenStateRestore(&saved);
}

// ---- The vertical ruler

void VerticalRuler::drawVerticalRuler() {
    LayoutView* v = view();
    DocumentRecord* record = v ? v->document() : nullptr;
    if (!record) return;
    RulerDocumentSwitch documentSwitch(*v);
    setRulerPen();
    const int16_t w = widthOf(rect()), h = heightOf(rect());
    int32_t offset = 0;
    IntRect bounds;
    const int32_t first = firstVisibleSpread(&offset, &bounds);
    PenMoveTo(static_cast<int16_t>(w - 1), 0);
    PenLineTo(static_cast<int16_t>(w - 1), h);
    RulerTickSpec spacing;
    rulerTickSpacing(record, 1, v->viewScale(), &spacing);
    const int32_t pitch = bounds.bottom + 1;
    const int32_t last = spreadCountOf(*record, v->showingMaster != 0) - first - 1;
    const RulerOrigins& o = record->rulerOrigins;
    const int64_t points = measuresSpreads(*record) ? int64_t{o.spreadOriginV} : int64_t{o.zeroV} + o.firstPageV;
    const Fixed origin =
        FixedMultiply(static_cast<Fixed>(std::clamp<int64_t>(points, INT32_MIN, INT32_MAX)), v->viewScale());
    for (int32_t i = 0; i <= last && pitch > 0; ++i) {
        const int32_t top = pitch * i - offset + 1;
        if (top - 2 >= 0) {
            PenMoveTo(0, clampToShort(top - 2));
            PenLine(static_cast<int16_t>(w - 2), 0);
        }
        if (bounds.bottom + top - 1 >= 0) {
            PenMoveTo(0, clampToShort(int64_t{top} + bounds.bottom - 1));
            PenLine(static_cast<int16_t>(w - 2), 0);
        }
        const int32_t limit = std::min<int32_t>(top + bounds.bottom, h);
        IntRect segment{0, 0, static_cast<int16_t>(w - 1), clampToShort(limit)};
        if (i > 0) {
            if (top > limit + 36) break;
            if (top > 0) segment.top = clampToShort(top);
        }
        drawVerticalRulerTicks(spacing, segment, clampToShort(top), origin, clampToShort(int64_t{top} + bounds.bottom));
    }
    PenNormal();
}

void VerticalRuler::mouseDown(ControlEvent*, WPARAM, LayoutViewControl*) {
    trackFromRuler(kVerticalGuideCursor, false, kGuideVertical);
}

void VerticalRuler::scrollVerticalRuler(int16_t, int32_t oldV, int16_t page, uint8_t* changed) {
    if (changed) *changed = 0;
    LayoutView* v = view();
    if (!v || !v->document() || oldV == v->verticalScroll) return;
    const int64_t delta = int64_t{oldV} - v->verticalScroll;
    const bool whole = showsOneSpreadAtATime(*v) && pageNumberAtScroll(*v) != page;
    int32_t offset = 0;
    IntRect bounds;
    firstVisibleSpread(&offset, &bounds);
    const int32_t edge = static_cast<int32_t>(std::lround(spreadRulerPosition(kScrollEdgeSlack - offset, 0, false)));
    scrollAlongAxis(static_cast<int32_t>(std::clamp<int64_t>(delta, -0x7FFF, 0x7FFF)), !whole, edge, changed);
}

void VerticalRuler::drawRulerMarker(IntPoint point, const IntRect* range, int16_t page) {
    if (range && (point.v < range->top || point.v > range->bottom)) return;
    drawMarkerLine(point, page);
}

// ---- The horizontal ruler

void HorizontalRuler::drawHorizontalRuler() {
    LayoutView* v = view();
    DocumentRecord* record = v ? v->document() : nullptr;
    if (!record) return;
    RulerDocumentSwitch documentSwitch(*v);
    setRulerPen();
    const SpreadRecord* spread = shownSpread(*v);
    const IntRect bounds = SpreadPixelBounds(*v, spread);
    const int16_t w = widthOf(rect()), h = heightOf(rect());
    PenMoveTo(0, static_cast<int16_t>(h - 1));
    PenLineTo(static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1));
    RulerTickSpec spacing;
    rulerTickSpacing(record, 0, v->viewScale(), &spacing);
    const bool whole = measuresSpreads(*record);
    const Fixed pageWidth = record->settings.pageWidth;
    const Fixed firstPage = firstPageOffset(spread);
    int32_t n = 1;
    if (!whole && pageWidth > 0) {
        const Fixed width = spreadWidth(*record, spread) - SpreadLeadingWidth(firstPage, 0);
        n = std::max<int32_t>(static_cast<int32_t>((int64_t{FixedDivide(width, pageWidth)} + 0x8000) >> 16) + 1, 1);
    }
    const int64_t base = 1 - int64_t{v->horizontalScroll};
    const RulerOrigins& o = record->rulerOrigins;
    for (int32_t f = 0; f < n; ++f) {
        int64_t start = base, end = base + bounds.right;
        if (!whole && f > 0) start += scaledPoints(int64_t{pageWidth} * f + firstPage, v->viewScale());
        if (!whole && f < n - 1) end = base + scaledPoints(firstPage + int64_t{f + 1} * pageWidth, v->viewScale());
        const int64_t left = std::max<int64_t>(start, 0), right = std::min<int64_t>(end, w);
        if (left >= right) continue;
        const IntRect segment{clampToShort(left), 0, clampToShort(right), h};
        PenMoveTo(clampToShort(end - 1), 0);
        PenLine(0, static_cast<int16_t>(h - 1));
        const int64_t points = whole ? o.spreadOriginH : int64_t{o.zeroH} + int64_t{f} * pageWidth + firstPage;
        const Fixed origin = FixedMultiply(static_cast<Fixed>(std::clamp<int64_t>(points, INT32_MIN, INT32_MAX)),
                                           v->viewScale());
        drawHorizontalRulerTicks(spacing, segment, clampToShort(base), origin, clampToShort(end));
    }
    PenNormal();
}

void HorizontalRuler::mouseDown(ControlEvent*, WPARAM, LayoutViewControl*) {
    trackFromRuler(kHorizontalGuideCursor, false, kGuideHorizontal);
}

void HorizontalRuler::scrollHorizontalRuler(int16_t oldH, int32_t, int16_t page, uint8_t* changed) {
    if (changed) *changed = 0;
    LayoutView* v = view();
    if (!v || !v->document() || oldH == static_cast<int16_t>(v->horizontalScroll)) return;
    const int32_t delta = int32_t{oldH} - static_cast<int16_t>(v->horizontalScroll);
    const bool whole = showsOneSpreadAtATime(*v) && pageNumberAtScroll(*v) != page;
    const int32_t edge =
        static_cast<int32_t>(std::lround(spreadRulerPosition(kScrollEdgeSlack - v->horizontalScroll, 0, true)));
    scrollAlongAxis(delta, !whole, edge, changed);
}

void HorizontalRuler::drawRulerMarker(IntPoint point, const IntRect* range, int16_t page) {
    if (range && (point.h < range->left || point.h > range->right)) return;
    drawMarkerLine(point, page);
}

// ---- The origin box

void RulerOriginBox::drawRulerOriginBox() {
    const int16_t t = rulerMetric();
    const int16_t x = static_cast<int16_t>(9 * t / 15);
    PenSetStandardColor(kStandardBlack);
    PenSetPattern(&kPatternGray);
    PenMoveTo(x, 0);
    PenLine(0, static_cast<int16_t>(t - 1));
    PenMoveTo(0, x);
    PenLine(static_cast<int16_t>(t - 1), 0);
    setRulerPen();
    PenMoveTo(static_cast<int16_t>(t - 1), 0);
    PenLine(0, static_cast<int16_t>(t - 1));
    PenMoveTo(0, static_cast<int16_t>(t - 1));
    PenLine(static_cast<int16_t>(t - 1), 0);
    PenNormal();
}

void RulerOriginBox::mouseDown(ControlEvent*, WPARAM, LayoutViewControl*) { trackFromRuler(0, true); }

// ---- The origin drag

namespace {

// Between the steps of a drag the loop rests, so that a held button does not take a whole
// core.
constexpr uint32_t kDragPauseTicks = 2;

// The spread row under a pixel of the view's content and the spread position (points)
// there; false outside the content or without a scale.
bool spreadPointAt(const LayoutView& view, const IntRect& content, SysPoint p, int16_t* row, FixedPoint* at) {
    if (p.x < content.left || p.x >= content.right || p.y < content.top || p.y >= content.bottom || view.viewScale() <= 0)
        return false;
    const int32_t pitch = std::max<int32_t>(view.rowHeight, 1);
    const int64_t down = int64_t{p.y} - content.top + view.verticalScroll;
    const int64_t x = int64_t{p.x} - content.left + view.horizontalScroll - 1;
    const int64_t y = down % pitch - 1;
    if (row) *row = view.showsMasterPages() ? 1 : static_cast<int16_t>(std::clamp<int64_t>(down / pitch + 1, 0, 0x7FFF));
    at->h = FixedDivide(static_cast<Fixed>(std::clamp<int64_t>(x, -0x7FFF, 0x7FFF) * 0x10000), view.viewScale());
    at->v = FixedDivide(static_cast<Fixed>(std::clamp<int64_t>(y, -0x7FFF, 0x7FFF) * 0x10000), view.viewScale());
    return true;
}

// Follows the held button with the mouse captured for the window, resting between polls:
// the step hears the first point and each point the pointer moves to. Answers where the
// button was released, in the window's pixels.
template <class Step>
SysPoint followHeldButton(HWND window, Step&& step) {
    if (window) SetCapture(window);
    SysPoint last = MouseInWindow(window);
    step(last);
    while (MouseStillDown()) {
        ClockWaitTicks(kDragPauseTicks);
        const SysPoint p = MouseInWindow(window);
        if (p.x == last.x && p.y == last.y) continue;
        last = p;
        step(p);
    }
    if (window && GetCapture() == window) ReleaseCapture();
    return last;
}

// The spread band (1 the first) of a window row of the view's content.
int32_t bandUnder(const LayoutView& view, SysPoint p) {
    const int32_t pitch = std::max<int32_t>(view.rowHeight, 1);
    const int64_t down = int64_t{p.y} - viewContentRect(view).top + view.verticalScroll;
    return static_cast<int32_t>(std::clamp<int64_t>(down / pitch + 1, 1, 0x7FFF));
}

// Follows the held button (followHeldButton); where it was released. While the pointer is
// over a spread a crosshair in XOR (a vertical and a horizontal guide line across the content)
// shows where the rulers' zero would go; it is erased before each move and at the end.
SysPoint trackOriginToRelease(LayoutView& view) {
    DrawingPort* port = viewPort(&view);
    const HWND window = port ? port->window : 0;
    std::optional<ViewGuideLine> shown;
    auto crosshair = [](ViewGuideLine line) {
        line.flags = kGuideLineVertical;
        drawViewGuideLine(line);
        line.flags = 0;
        drawViewGuideLine(line);
    };
    auto show = [&](SysPoint p) {
        if (shown) crosshair(*shown);
        shown.reset();
        int16_t row = 0;
        FixedPoint at{};
        if (!spreadPointAt(view, viewContentRect(view), p, &row, &at) || !viewSpreadRecord(&view, row)) return;
        shown = ViewGuideLine{&view, bandUnder(view, p), at, 0};
        crosshair(*shown);
    };
    const SysPoint released = followHeldButton(window, show);
    if (shown) crosshair(*shown);
    return released;
}

// Bit 7 of the document's first settings byte: a module's answer may move a dragged guide.
constexpr uint8_t kModulesMoveGuides = 0x80;

bool modulesMoveGuides(DocumentRecord& record) { return mergeDocumentChangeFlags(record)->flags0 & kModulesMoveGuides; }

// A private copy of a guide's record in a handle, for a hook's block (0 without a record
// or memory).
Handle guideRecordHandle(const GuideRecord* record) {
    if (!record) return Handle();
    Handle h = HandleNew(sizeof(GuideRecord));
    if (h) std::memcpy(*h, record, sizeof(GuideRecord));
    return h;
}

// The window pixels of a spread point in the band of a spread row (1 the first), as the
// guide line maps them.
int64_t guideLinePixel(const LayoutView& view, Fixed along, bool across, int32_t band) {
    const double scale = (view.viewScale() > 0 ? view.viewScale() : kFixedOne) / 65536.0;
    const IntRect content = viewContentRect(view);
    const int64_t pixel = std::llround(std::clamp(along / 65536.0 * scale, -1e12, 1e12));
    if (across) return pixel - view.horizontalScroll + content.left;
    return pixel + int64_t{band - 1} * std::max<int32_t>(view.rowHeight, 1) - view.verticalScroll + content.top;
}

// Where a dragged guide's line may show: across the pages of the spread under the
// pointer (its band given), within the content area; empty off the spreads, so that the
// line never runs over the pasteboard, another spread or the window's other controls.
IntRect clipGuideFeedback(LayoutView& view, const SpreadRecord* spread, int32_t band) {
    FixedRect pages{};
    const DocumentRecord* document = view.document();
    if (!spread || !document || !spreadPagesRect(*document, *spread, &pages)) return {};
    IntRect clip;
    clip.left = clampToShort(guideLinePixel(view, pages.left, true, band));
    clip.top = clampToShort(guideLinePixel(view, pages.top, false, band));
    clip.right = clampToShort(guideLinePixel(view, pages.right, true, band));
    clip.bottom = clampToShort(guideLinePixel(view, pages.bottom, false, band));
    const IntRect content = viewContentRect(view);
    clip.left = std::max(clip.left, content.left);
    clip.top = std::max(clip.top, content.top);
    clip.right = std::min(clip.right, content.right);
    clip.bottom = std::min(clip.bottom, content.bottom);
    return clip.left >= clip.right || clip.top >= clip.bottom ? IntRect{} : clip;
}

// Where a guide drag ends: on the view (a spread row and a point of that spread) or off it;
// a module's hook answer may have named the page location too.
struct GuideTrack {
    bool onView = false;
    int16_t row = 0;
    FixedPoint at{};
    bool placed = false;
    int32_t location = 0;
};

// Drags a guide of the kind with the mouse captured for the view's window until the
// button comes up: a guide line in XOR follows the pointer across the view's content
// (erased before each move and at the end), hook 353 hears each step and may move the
// line or ask for a scroll, hook 354 hears the release and may move the drop. Given its own
// spread (a guide moved), no line shows over another spread.
GuideTrack trackGuide(LayoutView& view, int16_t kind, const GuideRecord* record, const SpreadRecord* own) {
    DrawingPort* port = viewPort(&view);
    const HWND window = port ? port->window : 0;
    DocumentRecord* document = view.document();
    const bool modulesMove = document && modulesMoveGuides(*document);
    Handle recordCopy = guideRecordHandle(record);
    std::optional<ViewGuideLine> shown;
    auto erase = [&] {
        if (shown) drawViewGuideLine(*shown);
        shown.reset();
    };
    auto blockAt = [&](const GuideTrack& t) {
        GuideDragHookBlock block{};
        block.record = recordCopy.ref();
        block.point = t.at;
        block.location = {t.row, t.onView ? t.location : 0, 0};
        return block;
    };
    GuideTrack track;
    // Where a pixel of the window lies: its spread row, point and page location.
    auto locate = [&](SysPoint p) {
        GuideTrack t;
        t.onView = spreadPointAt(view, viewContentRect(view), p, &t.row, &t.at);
        const SpreadRecord* spread = t.onView ? viewSpreadRecord(&view, t.row) : nullptr;
        t.onView = spread && document;
        if (t.onView) t.location = guideDropAt(*document, *spread, kind, t.at).location;
        return t;
    };
    // The line in the band of the spread row under the pointer.
    auto draw = [&](SysPoint p) {
        if (!track.onView) return;
        const int32_t band = bandUnder(view, p);
        // A guide moved along its spread shows no line over another spread: dropped there
        // it is gone.
        const SpreadRecord* under = viewSpreadRecord(&view, track.row);
        const IntRect clip = own && under != own ? IntRect{} : clipGuideFeedback(view, under, band);
        shown = ViewGuideLine{&view, band, track.at, kind == kGuideVertical ? kGuideLineVertical : 0, clip};
        drawViewGuideLine(*shown);
    };
    auto step = [&](SysPoint p) {
        erase();
        track = locate(p);
        draw(p);
        if (countHookHandlers(kHookGuideDragStep) <= 0) return;
        GuideDragHookBlock block = blockAt(track);
        callHookHandlers(kHookAllModules, kHookGuideDragStep, &block, 0, nullptr);
        if (block.answer & kGuideDragScroll) {
            erase();
            const IntRect content = viewContentRect(view);
            autoscrollViewChanged(view, 6, {clampToShort(int64_t{p.y} - content.top), clampToShort(int64_t{p.x} - content.left)});
            track = locate(p);
            draw(p);
        }
        // The module moved the feedback (only the line: the drop is the pointer's).
        if ((block.answer & kGuideDragMoved) && modulesMove && track.onView) {
            erase();
            const FixedPoint pointer = track.at;
            track.at = block.point;
            draw(p);
            track.at = pointer;
        }
    };
    const SysPoint last = followHeldButton(window, step);
    erase();
    track = locate(last);
    if (countHookHandlers(kHookGuideDragEnd) > 0) {
        GuideDragHookBlock block = blockAt(track);
        callHookHandlers(kHookAllModules, kHookGuideDragEnd, &block, 0, nullptr);
        const bool along = kind == kGuideVertical ? block.point.h != track.at.h : block.point.v != track.at.v;
        // A row or page that no 16-bit index holds names no place: the drop stays the pointer's.
        const bool placeable = block.location.spread >= 0 && block.location.spread <= INT16_MAX &&
                               block.location.page >= 0 && block.location.page <= INT16_MAX;
        if ((block.answer & kGuideDragPlaced) && placeable) {
            // The module names where the guide goes: its spread row, page and point.
            track.onView = viewSpreadRecord(&view, static_cast<int16_t>(block.location.spread)) != nullptr;
            track.row = static_cast<int16_t>(block.location.spread);
            track.at = block.point;
            track.location = block.location.page;
            track.placed = true;
        } else if ((block.answer & kGuideDragMoved) && modulesMove && along && track.onView) {
            track.at = block.point;
        }
    }
    HandleDispose(recordCopy);
    return track;
}

// The drop of a tracked guide on its spread: the module's location when it gave one, else
// the page under the point.
GuideDrop trackedDrop(const DocumentRecord& record, const SpreadRecord& spread, int16_t kind, const GuideTrack& t) {
    if (!t.placed) return guideDropAt(record, spread, kind, t.at);
    FixedRect page{};
    const bool onPage = t.location < kPasteboardLocation &&
                        spreadPageRect(record, spread, static_cast<int16_t>(t.location), &page);
    GuideDrop drop;
    drop.location = onPage ? t.location : kPasteboardLocation;
    drop.position = kind == kGuideVertical ? t.at.h - page.left : t.at.v - page.top;
    return drop;
}

}  // namespace

GuideDrop guideDropAt(const DocumentRecord& record, const SpreadRecord& spread, int16_t kind, FixedPoint at) {
    GuideDrop drop;
    for (int16_t i = 0; i < spreadPageCount(spread); ++i) {
        FixedRect page;
        if (!spreadPageRect(record, spread, i, &page)) continue;
        if (at.h < page.left || at.h >= page.right || at.v < page.top || at.v >= page.bottom) continue;
        drop.location = i;
        drop.position = kind == kGuideVertical ? at.h - page.left : at.v - page.top;
        return drop;
    }
    // Off the pages: the pasteboard's guides lie in spread coordinates.
    drop.location = kPasteboardLocation;
    drop.position = kind == kGuideVertical ? at.h : at.v;
    return drop;
}

void newGuideFromRuler(LayoutView& view, int16_t kind) {
    DocumentRecord* record = view.document();
    if (!record || !(view.displayFlags() & kViewGuidesShown) || !isDocumentUnlocked(*record)) return;
    const uint16_t modifiers = heldModifiers();
    const IntRect content = viewContentRect(view);
    if (modifiers & kModifierOption) {
        // Alt clears the guides of the kind from the page beside the ruler where it is
        // pressed: no guide follows the mouse.
        DrawingPort* port = viewPort(&view);
        SysPoint released = MouseInWindow(port ? port->window : 0);
        if (kind == kGuideVertical) released.x = content.left + 1;
        else released.y = content.top + 1;
        int16_t row = 0;
        FixedPoint at{};
        if (!spreadPointAt(view, content, released, &row, &at)) return;
        SpreadRecord* spread = viewSpreadRecord(&view, row);
        if (spread) clearGuidesOfKind(*record, *spread, guideDropAt(*record, *spread, kind, at).location, kind);
        return;
    }
    const GuideTrack track = trackGuide(view, kind, nullptr, nullptr);
    SpreadRecord* spread = track.onView ? viewSpreadRecord(&view, track.row) : nullptr;
    if (!spread) return;
    const GuideDrop drop = trackedDrop(*record, *spread, kind, track);
    GuideRecord guide;
    guide.position = drop.position;
    guide.viewScale = (modifiers & kModifierShift) ? view.viewScale() : 0;
    guide.flags = static_cast<uint16_t>(kGuideNew | (view.showsMasterPages() ? kGuideOfMaster : 0));
    int32_t index = -1;
    insertGuide(*record, kind, *spread, drop.location, guide, &index);
}

namespace {

// The guide of a kind within a pixel of the press on the page's list, else on the
// pasteboard's; its list variable, the location of that list and its index.
struct GuideAt {
    Handle* list = nullptr;
    int32_t location = 0, index = -1;
    int16_t kind = 0;
    bool taken = false;  // a module took the press
};

// The last press on a guide: which, and when.
struct GuidePress {
    Handle* list = nullptr;
    int16_t kind = 0;
    int32_t index = -1;
    uint32_t time = 0;
};
GuidePress lastGuidePress;

// Hook 239 on a list searched: the modules may better the answer or take the press.
// False when they took it.
bool offerGuideFind(Handle* list, SysPoint press, GuideAt& best, int32_t& distance, int32_t location) {
    if (!list || !*list || countHookHandlers(kHookGuideFind) <= 0) return true;
    GuideFindHookBlock block{};
    block.index = best.list == list ? best.index : -1;
    block.distance = distance;
    block.mouse = {press.y * kFixedOne, press.x * kFixedOne};
    block.kind = best.list == list ? best.kind : 0;
    if (const int32_t err = raiseGuideHookWithCopy(kHookGuideFind, block, *list, kHookReverseModules)) {
        ReportOsError(static_cast<OSErr>(err));
        return true;
    }
    if (block.list == 0) return false;
    // A module's guide must be one of the list's: an index within its kind's run.
    GuideCounts counts;
    const bool known = (block.kind == kGuideVertical || block.kind == kGuideHorizontal) && guideListCounts(*list, &counts) &&
                       block.index >= 0 && block.index < guideRunCount(counts, block.kind);
    if (known && block.distance < distance) {
        best = {list, location, block.index, block.kind};
        distance = block.distance;
    }
    return true;
}

GuideAt guideUnder(const DocumentRecord& record, SpreadRecord& spread, FixedPoint at, Fixed scale, SysPoint press) {
    GuideAt best;
    int32_t distance = 2;
    const GuideDrop onPage = guideDropAt(record, spread, kGuideVertical, at);
    for (const int32_t location : {onPage.location, kPasteboardLocation}) {
        FixedRect page{};
        if (location != kPasteboardLocation) spreadPageRect(record, spread, static_cast<int16_t>(location), &page);
        Handle* list = guideListSlot(spread, location);
        for (const int16_t kind : {kGuideVertical, kGuideHorizontal}) {
            const Fixed along = kind == kGuideVertical ? at.h - page.left : at.v - page.top;
            const int32_t pixel = static_cast<int32_t>(int64_t{FixedMultiply(along, scale)} >> 16);
            const GuidePick pick =
                list ? nearestGuide(*list, kind, pixel, scale, displayToggle(0) != 0, distance) : GuidePick{};
            if (pick.index >= 0 && pick.distance <= 1 && pick.distance < distance) {
                best = {list, location, pick.index, kind};
                distance = pick.distance;
            }
        }
        if (!offerGuideFind(list, press, best, distance, location)) {
            best.taken = true;
            return best;
        }
        if (distance > 1) best = GuideAt{};
        if (best.index >= 0 || location == kPasteboardLocation) break;
    }
    return best;
}

}  // namespace

bool moveGuideByDrag(LayoutView& view, SysPoint press) {
    DocumentRecord* record = view.document();
    if (!record || !(view.displayFlags() & kViewGuidesShown) || !isDocumentUnlocked(*record)) return false;
    const IntRect content = viewContentRect(view);
    int16_t row = 0;
    FixedPoint at{};
    if (!spreadPointAt(view, content, press, &row, &at)) return false;
    SpreadRecord* spread = viewSpreadRecord(&view, row);
    if (!spread) return false;
    const GuideAt found = guideUnder(*record, *spread, at, view.viewScale(), press);
    if (found.taken) return true;
    if (found.index < 0) return false;
    GuideCounts counts;
    if (!guideListCounts(*found.list, &counts)) return false;
    GuideRecord guide = guideRecordAt(*found.list, guideRunStart(counts, found.kind) + found.index);
    // A second press on the same guide within the double-click time is offered to the
    // modules, which may take it.
    const uint32_t now = TickCountMillis();
    const bool again = lastGuidePress.list == found.list && lastGuidePress.kind == found.kind &&
                       lastGuidePress.index == found.index && now - lastGuidePress.time <= GetDoubleClickTime();
    lastGuidePress = {found.list, found.kind, found.index, now};
    if (again) {
        GuideIndexHookBlock block{};
        block.index = found.index;
        if (raiseGuideHookWithCopy(kHookGuideDoublePress, block, *found.list) == 0 &&
            countHookHandlers(kHookGuideDoublePress) > 0 && block.list == 0)
            return true;
    }
    // A fixed or hidden guide stays; the press is taken all the same.
    if (guide.flags & (kGuideFixed | kGuideHidden)) return true;
    bool handled = false;
    if (!(view.viewFlags & kViewOverviewMode) && countHookHandlers(kHookGuideDragStart) > 0) {
        GuideDragStartHookBlock block{};
        Handle copy = guideRecordHandle(&guide);
        block.record = copy.ref();
        callHookHandlers(kHookAllModules, kHookGuideDragStart, &block, 0, nullptr);
        HandleDispose(copy);
        handled = block.handled != 0;
    }
    if (!handled) SetCursorById(found.kind == kGuideHorizontal ? kHorizontalGuideCursor : kVerticalGuideCursor);
    if (!waitForDrag(&view, 0, 0)) return false;
    const GuideTrack track = trackGuide(view, found.kind, &guide, spread);
    const FixedPoint to = track.at;
    GuideDrop drop = track.onView ? trackedDrop(*record, *spread, found.kind, track) : GuideDrop{};
    const bool sameSpread = track.onView && viewSpreadRecord(&view, track.row) == spread;
    // A pasteboard guide dropped on a page stays on the pasteboard.
    if (sameSpread && found.location == kPasteboardLocation && drop.location != kPasteboardLocation)
        drop = {kPasteboardLocation, found.kind == kGuideVertical ? to.h : to.v};
    const Fixed position = guide.position;
    if (sameSpread && drop.location == found.location && std::abs(int64_t{drop.position} - position) <= kSameGuideDistance)
        return true;
    // Taken out of its list, the guide goes where it was dropped on its own spread; dropped
    // anywhere else it is gone.
    Handle extra = guide.extraData ? Handle::fromRef(guide.extraData) : Handle();
    if (extra && HandleDuplicateInto(Handle::fromRef(guide.extraData), &extra) != noErr) return true;
    guide.extraData = extra.ref();
    // The views hear of the guide before it leaves its list.
    notifyGuideChanged(*record, found.kind, guide, 0);
    removeGuide(*found.list, found.kind, found.index);
    if (sameSpread) {
        guide.position = drop.position;
        if (!view.showsMasterPages()) guide.flags = static_cast<uint16_t>(guide.flags & ~kGuideOfMaster);
        int32_t index = -1;
        insertGuide(*record, found.kind, *spread, drop.location, guide, &index);
    } else {
        setDocumentModifiedState(*record, kStateEdited);
    }
    HandleDispose(extra);
    return true;
}

int32_t dragRulerOrigin(LayoutView& view) {
    DocumentRecord* record = view.document();
    if (!record) return 0;
    if (!isDocumentUnlocked(*record)) return kLockedDocument;
    const SysPoint released = trackOriginToRelease(view);
    const IntRect content = viewContentRect(view);
    // Released over the pages, the rulers' zero lies under the point; back in the ruler
    // corner, the rulers count from the pages again; anywhere else nothing changes.
    FixedPoint at{};
    if (!spreadPointAt(view, content, released, nullptr, &at)) {
        // The corner is the ruler's width left of and above the content, not the window's outside.
        const bool corner = released.x < content.left && released.x >= content.left - kRulerThickness &&
                            released.y < content.top && released.y >= content.top - kRulerThickness;
        if (!corner) return 0;
        at = {0, 0};
    }
    return setRulerOrigin(*record, &at);
}
