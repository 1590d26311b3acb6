/*
 * Previews of dash patterns, stripes and module frames are painted here for dialog lists, combo
 * boxes and popup cells. A frame code is split into a kind and a value: dash and stripe styles are
 * looked up in a dash list and drawn by this code, while a module frame is packed into a block and
 * sent to its owning module. Dash and stripe samples meet in one routine that paints a memory
 * bitmap and copies it to the target. The list callback, the combo handler and the menu cell
 * drawer are separate ways in, and the menu drawer reuses the combo handler. The current document
 * is the state they share. Device contexts are handed back with their earlier tools selected, and
 * a tool is deleted once it is no longer selected.
 */
#include "pictures/ui/style_samples.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "geometry/fixed_values.h"
#include "geometry/planar_measures.h"
#include "modules/hook_bus.h"
#include "pictures/frames/dash_style_definitions.h"
#include "pictures/frames/frame_style_table.h"
#include "pictures/ui/frame_style_list.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_texts.h"
#include "toolbox/regions.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/popup_menus.h"

namespace {

constexpr Fixed kOne = 0x10000;
// Lines thinner than half a pixel are widened to this before a piece is outlined.
constexpr Fixed kSmallestPieceWidth = kOne / 2;
constexpr Fixed kShortestSampleGap = 0x18000;  // 1.5 pt
// About a thousandth of a pixel. A shorter segment has no dependable direction, so no offset is
// worked out from it.
constexpr Fixed kShortestSegment = 64;
// A cell must be wider than this before a name is shown, so that some room is left for text after
// the 100 pixels of sample.
constexpr int32_t kNameCellWidth = 124;
constexpr int32_t kNameSampleWidth = 100;

// Halves go upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2. The sum is made in 64
// bits because adding the half near the top of the range would overflow Fixed.
int32_t rounded(Fixed v) { return static_cast<int32_t>((int64_t{v} + 0x8000) >> 16); }
// Whole pixels must lie within -32768 to 32767, since the cast back to Fixed drops higher bits.
Fixed pixels(int32_t v) { return static_cast<Fixed>(int64_t{v} << 16); }

// True when some gap of the pattern is long enough at the width to be seen in a sample
// (1.5 pt; the element length's floor of 64 units lies far below it).
bool hasVisibleGap(const DashStripeRecord& r, Fixed width) {
    const int n = dashElementsUsed(r);
    // Even elements are ink and odd ones gaps, so the scan starts at 1 and steps by 2. A pattern
    // of no or one element has no gap and gives false.
    for (int16_t i = 1; i < n; i += 2)
        if (dashSegmentLength(r, i, width) >= kShortestSampleGap) return true;
    return false;
}

// A filled ellipse in the box, as a polygon of 24 points (the pen and brush selected).
void fillEllipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    constexpr int kSteps = 24;
    // Cosines at steps of 15 degrees, beginning at 0.
    static const double kCos[kSteps] = {1,      0.9659, 0.8660, 0.7071, 0.5,     0.2588, 0,       -0.2588,
                                        -0.5,   -0.7071, -0.8660, -0.9659, -1,    -0.9659, -0.8660, -0.7071,
                                        -0.5,   -0.2588, 0,       0.2588,  0.5,    0.7071,  0.8660,  0.9659};
    SysPoint p[kSteps];
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0, rx = (right - left) / 2.0,
                 ry = (bottom - top) / 2.0;
    for (int i = 0; i < kSteps; ++i) {
        // The sine is read from the same table as the cosine 270 degrees further on, 18 steps of
        // 24. At step 6, which is 90 degrees, the index wraps to 0 and gives 1.
        const double c = kCos[i], s = kCos[(i + kSteps * 3 / 4) % kSteps];
        // The half is added away from the centre, by the sign of the cosine or sine, and the cast
        // then drops the fraction.
        p[i] = {static_cast<int32_t>(cx + rx * c + (c >= 0 ? 0.5 : -0.5)),
                static_cast<int32_t>(cy + ry * s + (s >= 0 ? 0.5 : -0.5))};
    }
    Polygon(dc, p, kSteps);
}

// The corners of segment (x1, y1)-(x2, y2) widened by half the width on each side, in
// Fixed: (x1 + oy, y1 + ox), (x2 + oy, y2 + ox), (x2 - oy, y2 - ox), (x1 - oy, y1 - ox);
// false (all offsets 0) when the segment is 64 units or shorter.
struct FixedXY {
    Fixed x, y;
};
// For a segment from (0, 0) to (10, 0) of width 4 the length is 10, ox is -10 * 4 / 20 = -2 and oy
// is 0. The corners are then (0, -2), (10, -2), (10, 2) and (0, 2), so the first two lie above a
// line that runs to the right.
bool pieceCorners(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed width, FixedXY out[4]) {
    const Fixed l = fixedHypot(x2 - x1, y2 - y1);
    // These stay zero for a short segment, which folds the four corners onto its two ends; callers
    // still get filled corners.
    Fixed ox = 0, oy = 0;
    const bool long_ = l > kShortestSegment || l < -kShortestSegment;
    if (long_) {
        // Half the width over the length; twice a length past half the range would not fit.
        const bool huge = l > INT32_MAX / 2 || l < -(INT32_MAX / 2);
        // Halving the width instead of doubling the length leaves the quotient the same, apart
        // from the bit lost when an odd width is halved.
        const Fixed num = huge ? width / 2 : width, den = huge ? l : 2 * l;
        ox = FixedMulDiv(x1 - x2, num, den);
        oy = FixedMulDiv(y2 - y1, num, den);
    }
    out[0] = {x1 + oy, y1 + ox};
    out[1] = {x2 + oy, y2 + ox};
    out[2] = {x2 - oy, y2 - ox};
    out[3] = {x1 - oy, y1 - ox};
    return long_;
}

// The offset edge of segment a-b on its first side (the corners' first two), or on the
// other (the last two, turned to run from a to b); points {v, h}: x is h.
struct Edge {
    FixedPoint a, b;
};
// The result of pieceCorners is not needed: for a segment too short to widen, the edge is the
// segment itself.
Edge offsetEdge(FixedPoint a, FixedPoint b, Fixed width, bool firstSide) {
    FixedXY c[4];
    pieceCorners(a.h, a.v, b.h, b.v, width, c);
    // The corners run around the rectangle, so on the second side corner 3 belongs to a and corner
    // 2 to b.
    const FixedXY& from = firstSide ? c[0] : c[3];
    const FixedXY& to = firstSide ? c[1] : c[2];
    return {{from.y, from.x}, {to.y, to.x}};
}

}  // namespace

void drawStripeBands(HDC dc, const SysRect& inner, Fixed width, const DashStripeRecord& record) {
    // With the null brush each Rectangle paints its frame and leaves the inside alone, so a band
    // does not cover the ones drawn within it.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(kNullBrush));
    HPEN pen = CreatePen(kPenInsideFrame, 0, 0);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int n = dashElementsUsed(record);
    // The walk starts at the last element, which is ink when its index is even, that is when the
    // count is odd.
    bool inked = n == 0 || (n & 1);
    SysRect r = inner;
    Fixed sum = 0;
    int32_t previous = 0;
    for (int i = (n == 0 ? 0 : n - 1); i >= 0; --i) {
        sum += n == 0 ? kOne : record.elements[i];
        // The running sum is rounded, not each element, so the bands add up to the rounded total
        // width. With width 6 and elements 1/4, 1/2 and 1/4 the positions are 2, 5 and 6 and the
        // thicknesses 2, 3 and 1; rounding each element alone would give 2, 3 and 2, one pixel too
        // many.
        const int32_t position = rounded(FixedMultiply(width, sum));
        const int32_t o = position - previous;
        previous = position;
        // The rectangle grows for gaps too, because the next band has to start outside them.
        r = {r.left - o, r.top - o, r.right + o, r.bottom + o};
        // A band that rounds to nothing is skipped, as a pen of width 0 would still draw a line
        // one pixel wide.
        if (inked && o > 0) {
            HPEN band = CreatePen(kPenInsideFrame, o, 0);
            // The new pen is selected first because a pen still selected in a context cannot be
            // deleted.
            SelectObject(dc, band);
            DeleteObject(pen);
            pen = band;
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
        }
        inked = !inked;
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void drawStripeSample(HDC dc, const SysRect& rect, Fixed width, const DashStripeRecord& record) {
    const SysRect clip{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    const int32_t w = rounded(width);
    // The rectangle reaches past the clip on the left, right and bottom, so just the bands along
    // its top edge show. For a rectangle 20 high and width 10 the clip runs from 3 to 17 and the
    // top edge is 3 + 7 + 5 = 15; the bands grow upward from there to 5, which centres them on 10.
    const SysRect inner{clip.left - 2 * w, clip.top + (clip.bottom - clip.top) / 2 + w / 2, clip.right + 2 * w,
                        clip.bottom + 100};
    drawStripeBands(dc, inner, width, record);
    RestoreDC(dc, saved);
}

// Widening is done in Fixed and each corner is rounded afterwards, so a fractional width is not
// lost before the offsets are taken. The corners are filled in even when the answer is false.
bool dashPieceOutline(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed width, SysPoint out[4]) {
    FixedXY c[4];
    const bool long_ = pieceCorners(x1, y1, x2, y2, width, c);
    for (int i = 0; i < 4; ++i) out[i] = {rounded(c[i].x), rounded(c[i].y)};
    return long_;
}

void drawDashPiece(ShapeHandle pieces, int16_t k, Fixed width, bool capsWanted, int16_t capStyle, HDC dc) {
    width = std::max(width, kSmallestPieceWidth);
    const ShapeContour* c = shapeContour(pieces, k);
    if (!c) return;
    const int n = contourPointCount(c);
    // A single point has no direction to widen, so it draws nothing, caps included.
    if (n < 2) return;
    std::vector<FixedPoint> p(contourPoints(c), contourPoints(c) + n);
    // Each segment's rectangle, and at each inner vertex the mitre on the corner's outer
    // side, out to where the two offset edges meet. One outline through all the mitres
    // would fold over itself where a segment is shorter than a corner's inner mitre,
    // leaving a hole in the dash and ink outside it.
    for (int i = 0; i + 1 < n; ++i) {
        SysPoint segment[4];
        if (dashPieceOutline(p[i].h, p[i].v, p[i + 1].h, p[i + 1].v, width, segment)) Polygon(dc, segment, 4);
    }
    for (int i = 1; i + 1 < n; ++i) {
        // The cross product of the two segments, in 64 bits because a product of two Fixed values
        // does not fit in 32. It is positive for a line that goes right and then down, where the
        // outer side of the corner is the first side.
        const int64_t turn = int64_t{p[i].h - p[i - 1].h} * (p[i + 1].v - p[i].v) -
                             int64_t{p[i].v - p[i - 1].v} * (p[i + 1].h - p[i].h);
        // Segments in one line, forward or doubling back, get no mitre.
        if (turn == 0) continue;
        // With width 4 and the path (0, 0), (10, 0), (10, 10), the first edge ends at (10, -2),
        // the second starts at (12, 0) and they meet at (12, -2). The mitre is the square between
        // these points and the vertex.
        const Edge before = offsetEdge(p[i - 1], p[i], width, turn > 0);
        const Edge after = offsetEdge(p[i], p[i + 1], width, turn > 0);
        const FixedPoint meet = lineIntersection(before.a.v, before.a.h, before.b.v, before.b.h, after.a.v, after.a.h,
                                                 after.b.v, after.b.h);
        std::vector<SysPoint> mitre{{rounded(p[i].h), rounded(p[i].v)}, {rounded(before.b.h), rounded(before.b.v)}};
        // When there is no meeting point the outline keeps three points and the corner is
        // bevelled.
        if (meet.v != kNoPoint.v || meet.h != kNoPoint.h) mitre.push_back({rounded(meet.h), rounded(meet.v)});
        mitre.push_back({rounded(after.a.h), rounded(after.a.v)});
        Polygon(dc, mitre.data(), static_cast<int32_t>(mitre.size()));
    }
    if (!capsWanted || capStyle == 0) return;
    // Gap pieces are counted too, so k is a position along the whole path and not among the inked
    // pieces.
    const int pieceCount = shapeContourCount(pieces);
    const int32_t r = (rounded(width) + 1) >> 1;
    // The lift evens out the rounding of the radius. Width 4 gives r = 2, equal to the halved
    // width, and the cap runs from v - 2 to v + 3; width 5 gives r = 3 against 2, no lift, and
    // runs from v - 2 to v + 4.
    const int32_t lift = r == (width >> 17) ? 1 : 0;
    auto cap = [&](FixedPoint end) {
        const int32_t v = rounded(end.v), h = rounded(end.h);
        const int32_t left = h - r, top = v + 1 - r - lift, right = h + r, bottom = v + 1 + r;
        // Style 2 is square, and any other style that reaches this point is round.
        if (capStyle == 2) Rectangle(dc, left, top, right, bottom);
        else fillEllipse(dc, left, top, right, bottom);
    };
    // Of three pieces the first is capped at its end, the second at both ends and the last at its
    // start; a lone piece gets no cap.
    if (k > 0) cap(p.front());
    if (k < pieceCount - 1) cap(p.back());
}

void drawDashSample(const DashStripeRecord& record, const SysRect& rect, Fixed width, HDC dc) {
    const int32_t c = rect.top + (rect.bottom - rect.top) / 2;
    const FixedPoint ends[2] = {{pixels(c), pixels(rect.left + 5)}, {pixels(c), pixels(rect.right - 5)}};
    ShapeHandle line = newOneContourShape(2);
    if (!line) return;
    std::memcpy(contourPoints(shapeContour(line, 0)), ends, sizeof ends);
    // A copy, so that the solid pattern can replace it while the caller's record stays as it is.
    DashStripeRecord pattern = record;
    if (!hasVisibleGap(record, width)) {
        pattern = DashStripeRecord{};
        pattern.elementCount = 1;
        pattern.elements[0] = kOne;
        pattern.patternLength = 100 * kOne;
    }
    ShapeHandle pieces = dashPolyline(line, &pattern, width, true);
    if (pieces) {
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(kBlackBrush));
        // Without a pen the polygons are filled but not outlined; an outline would thicken each
        // piece.
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(kNullPen));
        const int16_t elements = static_cast<int16_t>(dashElementsUsed(pattern));
        bool on = true;
        for (int16_t i = 0; i < shapeContourCount(pieces); ++i) {
            // Each repeat of the pattern starts with ink. With three elements pieces 2 and 3 are
            // both ink, which plain alternation would get wrong, and with one element every piece
            // is ink. The test for 0 guards the division.
            if (elements != 0 && i % elements == 0) on = true;
            if (on) drawDashPiece(pieces, i, width, true, pattern.capStyle, dc);
            on = !on;
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    }
    disposeHandleRef(&pieces);
    disposeHandleRef(&line);
}

void drawStyleSample(const SysRect& rect, const DashStripeRecord& record, Fixed width, HDC dc) {
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return;
    HDC memory = CreateCompatibleDC(dc);
    // Made to match the target and not the memory context, which starts out with a monochrome
    // bitmap.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldBrush = SelectObject(memory, GetStockObject(kBlackBrush));
    PatBlt(memory, 0, 0, w, h, kWhiteness);
    const SysRect area{0, 0, w, h};
    // The sample is drawn at the bitmap's own origin. A record of another kind leaves the area
    // white.
    if (record.kind == kDashPattern) drawDashSample(record, area, width, memory);
    else if (record.kind == kStripe) drawStripeSample(memory, area, width, record);
    SelectObject(memory, oldBrush);
    BitBlt(dc, rect.left, rect.top, w, h, memory, 0, 0, kSrcCopy);
    // The bitmap has to leave the context before it can be deleted.
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

void drawDashListCell(HDC dc, const SysRect& cell, const DashStripeRecord& record, bool withName) {
    SysRect sample = cell;
    if (withName && cell.right - cell.left > kNameCellWidth) {
        sample.right = cell.left + kNameSampleWidth;
        // A name that fills its whole array has no terminator, so the length is bounded by the
        // array.
        const std::string name(record.name, strnlen(record.name, sizeof record.name));
        // In a cell 200 pixels wide the text gets 96 pixels; drawn from 102 on, it ends by 198.
        const std::string shown = ShortenTextToWidth(dc, name, cell.right - (cell.left + kNameSampleWidth) - 4);
        TextMetrics metrics{};
        GetTextMetricsA(dc, &metrics);
        // The clip keeps a font taller than the cell from painting over neighbouring rows, and the
        // saved context takes the clip off again.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
        const int32_t y = cell.top + (cell.bottom - cell.top - metrics.height) / 2;
        TextOutA(dc, cell.left + kNameSampleWidth + 2, y, shown.c_str(), static_cast<int32_t>(shown.size()));
        RestoreDC(dc, saved);
    }
    // Dash patterns 5 pt wide, stripes half the cell's height.
    const Fixed width = record.kind == kStripe ? pixels(cell.bottom - cell.top) / 2 : 5 * kOne;
    drawStyleSample(sample, record, width, dc);
}

namespace {

// This width is above the limit for names, so a cell of the measured size shows one.
constexpr int32_t kCellHeight = 20, kCellWidth = 200;

// The style of the id in the current dash list (the document's, else the defaults).
bool currentStyle(int16_t id, DashStripeRecord* out) {
    // Declared here so that a list placed in it stays alive while it is searched; the record is
    // copied out before it goes.
    std::unique_ptr<DashStyleList> loaded;
    const DashStyleList* list = currentDashList(loaded);
    const int32_t at = list->resourceIndexOfId(id);
    if (at < 0) return false;
    *out = static_cast<const DashResource*>(list->resourceAtIndex(at))->record;
    return true;
}

std::string moduleFrameName(int16_t key) {
    // Starts empty, so a key without an owner and a module that writes nothing both lead to the
    // fallback text.
    char buffer[256] = {};
    if (const int32_t module = frameStyleValue(currentDocument(), key); module != -1) {
        FrameNameBlock block{};
        block.key = key;
        // The module writes straight into this local buffer, which is gone once the function
        // returns.
        block.name = buffer;
        moduleSend(static_cast<uint32_t>(module), kFrameNameMessage, &block, 0, 0);
        // Ends the text even if the module filled all 256 bytes.
        buffer[sizeof buffer - 1] = 0;
    }
    if (buffer[0]) return buffer;
    return InterfaceStringText(kModuleFrameNameFallbackText) + std::to_string(key);
}

}  // namespace

void drawFrameSample(int16_t key, int16_t kind, const SysRect& rect, uint32_t flags, HDC dc, HWND window) {
    // Built-in frames would be drawn on a temporary box; this program keeps none.
    if (kind != kFrameCodeModule) return;
    const int32_t module = frameStyleValue(currentDocument(), key);
    if (module == -1) return;
    // Zeroed, so the unused bytes and the fill field go out as zeros.
    FrameSampleBlock block{};
    block.flags = flags;
    block.left = rect.left;
    block.top = rect.top;
    block.right = rect.right;
    block.bottom = rect.bottom;
    block.key = key;
    block.dc = dc;
    block.window = window;
    moduleSend(static_cast<uint32_t>(module), kFrameSampleMessage, &block, 0, 0);
}

void drawFrameListCell(const ListCellRequest& r, int16_t code, bool /*withName*/) {
    const FrameCodeParts parts = splitFrameCode(code);
    if (parts.kind == kFrameCodeDash) return;
    // The draw flag is set whatever the cell state says; the other three follow it. A cell request
    // carries no window, so 0 is passed.
    const uint32_t flags = ((r.cellState & kCellSelected) ? kFrameSampleSelected : 0u) | kFrameSampleDraw |
                           ((r.cellState & kCellFocusAfter) ? kFrameSampleFocusAfter : 0u) |
                           ((r.cellState & kCellFocusOnly) ? kFrameSampleFocusOnly : 0u);
    drawFrameSample(parts.value, parts.kind, r.rect, flags, r.dc, 0);
}

void drawDashStyleRow(const OwnerDrawItem& item, const DashStripeRecord& record, uint32_t flags) {
    // A change of focus alone does not repaint the sample. The focus rectangle comes second
    // because the copied bitmap would cover it.
    if (item.action & (kOwnerDrawEntire | kOwnerDrawSelect))
        drawDashListCell(item.dc, item.rect, record, (flags & kStyleRowWithName) != 0);
    if (item.state & kOwnerStateFocus) DrawFocusRect(item.dc, &item.rect);
}

namespace {

constexpr int32_t kComboItemHeight = 22;
constexpr int32_t kComboSampleWidth = 100, kComboNameGap = 4;

// The style of the id in the current document's dash list, else its style 0; false
// without a document or during start-up.
bool documentStyleOrSolid(int16_t id, DashStripeRecord* out) {
    if (startupGoesToDefaults()) return false;
    DocumentRecord* document = currentDocument();
    const DashStyleList* list = document && document->model ? dashesOf(document->model->resourceTables) : nullptr;
    if (!list) return false;
    int32_t at = list->resourceIndexOfId(id);
    if (at < 0) at = list->resourceIndexOfId(0);
    if (at < 0) return false;
    *out = static_cast<const DashResource*>(list->resourceAtIndex(at))->record;
    return true;
}

}  // namespace

bool frameComboOwnerDraw(int16_t selector, OwnerDrawItem* item, bool withName) {
    if (!item) return false;
    // The low 16 bits hold the code, and the cast brings back its sign.
    const int16_t code = static_cast<int16_t>(item->itemData & 0xFFFF);
    const FrameCodeParts parts = splitFrameCode(code);
    if (selector == kOwnerMeasure) {
        item->itemHeight = kComboItemHeight;
        if (parts.kind == kFrameCodeModule) {
            item->itemWidth = 0;
            return true;
        }
        std::string name;
        DashStripeRecord style{};
        if (parts.kind == kFrameCodeBuiltin) name = builtinFrameName(parts.value);
        else if (documentStyleOrSolid(parts.value, &style)) name.assign(style.name, strnlen(style.name, sizeof style.name));
        // Stays zero for a missing name, which leaves 104 pixels when names are wanted.
        SysSize extent{};
        if (withName && !name.empty()) {
            // Measured in the item's context, else in a memory context's own font.
            HDC dc = item->dc ? item->dc : CreateCompatibleDC(0);
            GetTextExtentPoint32A(dc, name.c_str(), static_cast<int32_t>(name.size()), &extent);
            if (dc != item->dc) DeleteDC(dc);
        }
        // Added to the width already in the item, so the caller has to start it at 0 for a plain
        // result. A name 60 pixels wide adds 164, and one of 150 is cut to 100 and adds 204.
        item->itemWidth += withName ? std::min<int32_t>(extent.cx, kComboSampleWidth) + kComboSampleWidth + kComboNameGap
                                    : kComboSampleWidth;
        return true;
    }
    if (parts.kind == kFrameCodeDash) {
        DashStripeRecord style{};
        if (!documentStyleOrSolid(parts.value, &style)) return false;
        drawDashStyleRow(*item, style, withName ? kStyleRowWithName : 0);
        return false;
    }
    SysRect rect = item->rect;
    // One pixel more above and below, on a copy so that the item's own rectangle is unchanged.
    rect.top -= 1;
    rect.bottom += 1;
    const uint32_t flags = ((item->state & kOwnerStateSelected) ? kFrameSampleSelected : 0u) |
                           ((item->action & kOwnerDrawEntire) ? kFrameSampleDraw : 0u) |
                           ((item->action & kOwnerDrawFocus) ? kFrameSampleFocusChanged : 0u) |
                           ((item->state & kOwnerStateFocus) ? kFrameSampleFocusAfter : 0u) |
                           ((item->action & kOwnerDrawSelect) ? kFrameSampleFocusOnly : 0u);
    // True is returned for a built-in code as well, although drawFrameSample paints nothing for
    // it.
    drawFrameSample(parts.value, parts.kind, rect, flags, item->dc, item->window);
    return true;
}

namespace {

// The drawer of frame-code cells: the cell's two-byte frame code measured and drawn as
// the frame combo boxes draw their items, with the name.
int32_t drawFrameCodeCell(MenuDataDrawParams* params) {
    if (!params || !params->item || !params->data) return 0;
    int16_t code = 0;
    // Copied by bytes because the data pointer carries no promise of alignment.
    std::memcpy(&code, params->data, sizeof code);
    OwnerDrawItem item;
    // Going through the unsigned type keeps a negative code from spreading its sign over the upper
    // bits; the combo handler casts it back.
    item.itemData = static_cast<uint16_t>(code);
    item.dc = params->item->dc;
    item.rect = params->item->rect;
    if (params->message == 1) {
        frameComboOwnerDraw(kOwnerMeasure, &item, true);
        // The measured size is returned by moving the right and bottom edges while the top left
        // corner stays. A module frame gets width 0.
        params->item->rect.right = params->item->rect.left + item.itemWidth;
        params->item->rect.bottom = params->item->rect.top + item.itemHeight;
        params->handled = 1;
        return 0;
    }
    if (params->message != 0) return 0;
    item.action = kOwnerDrawEntire;
    item.state = (params->item->state & kMenuItemHighlighted) ? uint32_t{kOwnerStateSelected} : 0u;
    // The result is ignored, since it is false for a dash row that was drawn; the cell counts as
    // handled either way.
    frameComboOwnerDraw(kOwnerDraw, &item, true);
    params->handled = 1;
    return 0;
}

}  // namespace

HMENU makeFrameCodeCell(int16_t code) {
    // Registered on each call, ahead of the cell, so that a drawer exists for the type before any
    // cell of it can be shown.
    MenuRegisterDataDrawer(kFrameCodeCellType, drawFrameCodeCell);
    HMENU cell = MenuNew();
    if (cell) MenuAppendDataItem(cell, kFrameCodeCellType, &code, sizeof code);
    return cell;
}

bool useListCellCallback(int16_t list, ListCellCallback callback) {
    // A null callback takes the row drawer off the list.
    if (!callback) return DlgListSetRowDrawer(list, nullptr, 0);
    ListCellRequest measure;
    measure.request = kCellMeasure;
    measure.list = list;
    // The height is asked for once, up front. An error here leaves the list as it was.
    if (callback(&measure) != 0) return false;
    return DlgListSetRowDrawer(
        list,
        [callback](int16_t item, int32_t row, const OwnerDrawItem& draw) {
            ListCellRequest r;
            r.request = kCellDraw;
            r.list = item;
            r.row = row;
            r.rect = draw.rect;
            r.dc = draw.dc;
            // A message for a change of selection or focus lacks this bit, so the callback can
            // tell it from a full repaint.
            if (draw.action & kOwnerDrawEntire) r.cellState |= kCellDrawBit;
            if (draw.state & kOwnerStateSelected) r.cellState |= kCellSelected;
            if (draw.state & kOwnerStateFocus) r.cellState |= kCellFocusAfter;
            callback(&r);
        },
        measure.height);
}

int32_t frameListCellCallback(ListCellRequest* r) {
    ApiCall call;
    if (!r) return call.fail(kApiMissingArgument1);
    switch (r->request) {
    case kCellAskMode: r->cellKind = 1; return 0;
    case kCellMeasure:
        r->height = kCellHeight;
        r->width = kCellWidth;
        return 0;
    case kCellDraw:
    case kCellText: break;
    default: return 0;
    }
    int16_t value = 0, kind = 0;
    if (const int32_t err = frameCodeOfRow(r->list, r->row, &value, &kind)) return err;
    // False for a text request, whatever its cell state holds.
    const bool draw = r->request == kCellDraw && (r->cellState & (kCellDrawBit | kCellDrawFrameList));
    if (kind == kFrameCodeDash) {
        DashStripeRecord style{};
        // An id the list lacks is no error: nothing is drawn and the text stays as it was.
        if (!currentStyle(value, &style)) return 0;
        if (draw) drawDashListCell(r->dc, r->rect, style, true);
        // The focus frame after the cell, or alone when only it is asked for.
        if (r->request == kCellDraw &&
            ((r->cellState & kCellFocusAfter) || (!draw && (r->cellState & kCellFocusOnly))))
            DrawFocusRect(r->dc, &r->rect);
        if (r->request == kCellText) r->text = std::string(style.name, strnlen(style.name, sizeof style.name));
        return 0;
    }
    if (kind == kFrameCodeModule) {
        // The module draws its cell itself, the focus frame too: it is asked whatever the
        // cell state, which its flags pass on.
        if (r->request == kCellDraw) drawFrameListCell(*r, frameCodeOf(kind, value), true);
        // This text is never empty, because the fallback ends in the key's number.
        if (r->request == kCellText) r->text = moduleFrameName(value);
        return 0;
    }
    // Built-in frames: their name (the program draws no built-in frame of its own yet).
    if (r->request == kCellText) r->text = builtinFrameName(value);
    return 0;
}
