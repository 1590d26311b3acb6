/*
 * Turns a line's end points, frame width and arrowhead style into a closed polygon, and reads and
 * changes the frame fields behind it. Arrowhead templates are scaled by the line width, stretched
 * to the line's length and turned into its direction; the result is then rounded to device pixels
 * and kept in the item's frame cache. Readers go through frameGeometryOf, so a preview scope can
 * show another width without touching the item. Setters edit a copy of the geometry and hand it to
 * setItemGeometry. The outer setters also take the area before the change, clear the frame cache
 * and redraw, in that order.
 */
#include "items/line_frame_geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "attributes/resource_item_lookups.h"
#include "document/document_record.h"
#include "document/document_model.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/modified_state.h"
#include "geometry/fixed_matrix.h"
#include "geometry/fixed_values.h"
#include "geometry/geometry_context.h"
#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_system_region.h"
#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/item_utilities.h"
#include "items/item_queries.h"
#include "items/line_frame_cache.h"
#include "items/tracker_geometry.h"
#include "items/item_runaround_update.h"
#include "items/item_structure.h"
#include "resources/resource_list.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"
#include "undo/undo_stack.h"

int16_t drawingMode = 0;

// Null for an id of 0 or below, before the table is built, and for an id without a valid index or
// with a slot not in use. The index is checked before the slot is asked about.
DocumentRecord* openDocumentRecord(int32_t documentId) {
    if (!documentTableBuilt() || documentId <= 0) return nullptr;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(documentId);
    if (!table.isValidDocumentIndex(index) || !table.isDocumentSlotInUse(index)) return nullptr;
    return table.documentAtIndex(index);
}

void LineFrameCache::clearFrameDrawing() {
    disposeRegionList(&regionList);
    disposeRegionRef(&frameRegion);
    disposeHandleRef(&strokedParts);
    disposeHandleRef(&canvasFrameShapes);
    // The key goes back to 0 with its shape, so that it does not vouch for a disposed one.
    canvasFrameKey = 0;
    disposeHandleRef(&innerFrameShape);
    innerFrameKey = 0;
    innerFrameWidth = 0;
}

void LineFrameCache::clear() {
    disposeHandleRef(&devicePolygon);
    clearFrameDrawing();
}

// Reads the geometry it is given, whatever preview is open; the overload for an item goes through
// the preview copy.
FrameFields frameFieldsOf(const ItemGeometry& geometry) {
    return readRecord<FrameFields>(reinterpret_cast<const uint8_t*>(geometry.words), false);
}

// Changes the given geometry only. The item follows when the caller passes the copy to
// setItemGeometry.
void putFrameFields(ItemGeometry& geometry, const FrameFields& fields) {
    writeRecord(fields, reinterpret_cast<uint8_t*>(geometry.words), false);
}

namespace {
// The copy a PreviewFrameWidth scope gives the frame drawing, and the item it is for.
struct FrameGeometryCopy {
    // Null while no preview is open; this pointer alone decides whether the copy counts.
    const ItemObject* item = nullptr;
    ItemGeometry geometry{};
} frameGeometryCopy;
}  // namespace

// The match is by address, so other items drawn during a preview keep their own geometry.
const ItemGeometry& frameGeometryOf(const ItemObject& item) {
    return frameGeometryCopy.item == &item ? frameGeometryCopy.geometry : item.geometry;
}

FrameFields frameFieldsOf(const ItemObject& item) { return frameFieldsOf(frameGeometryOf(item)); }

// Opens only for offscreen drawing in export job mode, and for a width above 0 and below
// kFixedOne, which is shown as kFixedOne. One preview can be open at a time: a scope made inside
// another leaves the first one's copy alone, and opened_ stays unset so its end does not close the
// outer one.
PreviewFrameWidth::PreviewFrameWidth(const ItemObject* item) {
    if (!item || frameGeometryCopy.item || !exportJobMode || drawingTarget != kDrawOffscreen) return;
    FrameFields f = frameFieldsOf(item->geometry);
    if (f.frameWidth <= 0 || f.frameWidth >= kFixedOne) return;
    f.frameWidth = kFixedOne;
    frameGeometryCopy.geometry = item->geometry;
    putFrameFields(frameGeometryCopy.geometry, f);
    // Set last, once the copy is complete, since from here on frameGeometryOf answers with it.
    frameGeometryCopy.item = item;
    opened_ = true;
}

PreviewFrameWidth::~PreviewFrameWidth() {
    if (opened_) frameGeometryCopy = {};
}

// The bits can hold a value at or above kArrowStyleCount; code that indexes the shape table with
// it turns such a value into 0 first.
uint8_t arrowStyleOf(const FrameFields& fields) {
    return static_cast<uint8_t>((fields.styleFlags & kArrowStyleMask) >> kArrowStyleShift);
}

namespace {

constexpr Fixed kOne = 0x10000;
constexpr int16_t kItemChangeKind = 8;

DocumentRecord* documentRecordOfItem(const ItemObject& item) { return openDocumentRecord(item.documentId); }

// One arrowhead style's polygon, in template units across and along the line: 24 units
// are half the line's width K. The shaft's two edges are pairs of points (top p, p + 1 at
// v = -24; bottom r, r + 1 at v = +24) that a thin line narrows by the offset o; the points
// first to last move along the line so that point ref lands on its end.
struct ArrowStyleShape {
    int16_t count;  // points, the closing one included
    int16_t first, last, ref;
    int16_t top, bottom;
};
// The indices count the points as templatePoints lists them, so the two must change together. For
// style 1, points 2 to 7 are the arrowhead and the shaft's far corners, point 4 is the tip, 1 and
// 2 form the top edge, 7 and 8 the bottom edge.
constexpr ArrowStyleShape kStyleShapes[kArrowStyleCount] = {
    {6, 2, 3, 2, 1, 3},     // a plain line
    {10, 2, 7, 4, 1, 7},    // an arrowhead at the end
    {8, 3, 4, 3, 2, 4},     // an arrowhead at the start
    {14, 5, 10, 7, 4, 10},  // an arrowhead at the end, feathers at the start
    {15, 3, 11, 5, 2, 11},  // an arrowhead at the start, feathers at the end
    {12, 3, 8, 5, 2, 8},    // arrowheads at both ends
};
// Swaps the styles that differ only in which end they mark. Applying it twice gives the style
// back, which lets the reader and the setter of a line's style share it.
constexpr int16_t kArrowMirror[kArrowStyleCount] = {0, 2, 1, 4, 3, 5};

// The sizes of one template set: barb half width A, arrowhead length B, feather length
// F, feather sweep S, tail notch D, and the nominal line length N of the templates.
struct ArrowSizes {
    int16_t a, b, f, s, d, n;
};
// Measured against the 24 units of half a line width, the barb is 3.5 half widths here and 2.5 in
// the wide set, so heavy lines get relatively smaller arrowheads.
constexpr ArrowSizes kNarrowSizes{84, 216, 144, 48, 48, 480};
constexpr ArrowSizes kWideSizes{60, 120, 90, 30, 30, 480};

struct TemplatePoint {
    int16_t along, across;
};

// The points run from the start along the negative side to the end and back along the positive
// side, the last repeating the first. Some points are doubled on purpose of the shared indices:
// both copies of a tip lie within the range that moves with the line's end.
std::vector<TemplatePoint> templatePoints(int16_t style, const ArrowSizes& z) {
    const int16_t a = z.a, b = z.b, f = z.f, d = z.d, n = z.n, w = 24;
    const int16_t t = static_cast<int16_t>(z.f + z.s);  // where the shaft leaves the feathers
    const int16_t nb = static_cast<int16_t>(n - b), nf = static_cast<int16_t>(n - f), nt = static_cast<int16_t>(n - t),
                  nd = static_cast<int16_t>(n - d), ma = static_cast<int16_t>(-a);
    switch (style) {
    case 0: return {{0, 0}, {0, -w}, {n, -w}, {n, w}, {0, w}, {0, 0}};
    case 1: return {{0, 0}, {0, -w}, {nb, -w}, {nb, ma}, {n, 0}, {n, 0}, {nb, a}, {nb, w}, {0, w}, {0, 0}};
    case 2: return {{0, 0}, {b, ma}, {b, -w}, {n, -w}, {n, w}, {b, w}, {b, a}, {0, 0}};
    case 3:
        return {{0, a}, {d, 0}, {0, ma}, {f, ma}, {t, -w}, {nb, -w}, {nb, ma},
                {n, 0}, {n, 0}, {nb, a}, {nb, w}, {t, w}, {f, a}, {0, a}};
    case 4:
        return {{0, 0}, {b, ma}, {b, -w}, {nt, -w}, {nf, ma}, {n, ma}, {nd, 0}, {n, a},
                {nf, a}, {nt, w}, {nt, w}, {nt, w}, {b, w}, {b, a}, {0, 0}};
    default:
        return {{0, 0}, {b, ma}, {b, -w}, {nb, -w}, {nb, ma}, {n, 0}, {n, 0}, {nb, a}, {nb, w}, {b, w}, {b, a}, {0, 0}};
    }
}

// Polygon records as the program's resources hold them: the template's v runs along the
// line, its h across.
std::vector<int16_t> makeTemplate(int16_t index) {
    const int16_t style = index % kWideArrowSet;
    const std::vector<TemplatePoint> points = templatePoints(style, index < kWideArrowSet ? kNarrowSizes : kWideSizes);
    // Ten bytes of header (size and four bounds) and four for each point: the plain line's 6
    // points make 34 bytes.
    const int32_t size = 10 + 4 * int32_t(points.size());
    std::vector<int16_t> words = {int16_t(size), 0, 0, 0, 0};
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    for (const TemplatePoint& p : points) {
        words.push_back(p.along);
        words.push_back(p.across);
        top = std::min(top, p.along), bottom = std::max(bottom, p.along);
        left = std::min(left, p.across), right = std::max(right, p.across);
    }
    words[1] = top, words[2] = left, words[3] = bottom, words[4] = right;
    return words;
}

// The index counts 16-bit words, not bytes, and is not checked against the handle's size. Word 0
// is the size, 1 to 4 the bounds, then v and h of each point.
int16_t polygonWord(Handle polygon, int32_t index) {
    int16_t w;
    std::memcpy(&w, *polygon + 2 * index, 2);
    return w;
}

// Also true when both points are the same.
bool isHorizontalOrVertical(FixedPoint a, FixedPoint b) { return a.v == b.v || a.h == b.h; }

// The document's dash-and-stripe list: its project's, else its own model's.
ResourceList* dashListOfDocument(int32_t documentId) {
    ResourceTables* tables = resourceTablesOfDocument(documentId);
    if (!tables) {
        DocumentRecord* record = openDocumentRecord(documentId);
        if (record && record->model) tables = record->model->resourceTables;
    }
    return tables ? &tables->dashes : nullptr;
}

}  // namespace

// The pointer stays valid for the program's life and is not the caller's to free. An index out of
// range gives null, which arrowTemplatePointCount turns into 0 points.
const int16_t* arrowheadTemplate(int16_t index) {
    // Program data, made once for the program's life.
    static const std::vector<std::vector<int16_t>> templates = [] {
        std::vector<std::vector<int16_t>> all;
        for (int16_t i = 0; i < kArrowTemplateCount; ++i) all.push_back(makeTemplate(i));
        return all;
    }();
    return index >= 0 && index < kArrowTemplateCount ? templates[index].data() : nullptr;
}

int16_t arrowTemplatePointCount(const int16_t* polygon) { return polygon ? static_cast<int16_t>((polygon[0] - 10) / 4) : 0; }

int16_t mirroredArrowStyle(int16_t style) {
    return style >= 0 && style < kArrowStyleCount ? kArrowMirror[style] : style;
}

int32_t ScaleCoordinate(Fixed value, Fixed scale) {
    const int64_t scaled = scale == kOne ? int64_t(value) : (int64_t(value) * scale) >> 16;
    return static_cast<int32_t>((scaled + 0x8000) >> 16);
}

// The ends after the item's transform. Other shapes than lines answer with the first and last
// vertex of their first contour; without one the points start from (0, 0).
void lineEndPoints(const ItemObject* item, FixedPoint* start, FixedPoint* end) {
    *start = *end = FixedPoint{0, 0};
    if (!item) return;
    if (isLineShapeCode(item->shapeCode & kShapeCodeMask)) {
        itemAnchorPoints(*item, start, end);
    } else if (ShapeHandle s = itemShapeHandle(*item); s && contourCount(s) > 0) {
        const ShapeContour* c = shapeContour(s, 0);
        const int vertices = contourVertexCount(c);
        if (vertices > 0) {
            const FixedPoint* p = contourPoints(c);
            // A Bezier contour stores three points a vertex with the anchor in the middle: for 4
            // vertices the last anchor is point 3 * 3 + 1 = 10.
            const int step = isBezierContour(c) ? 3 : 1, anchor = isBezierContour(c) ? 1 : 0;
            *start = p[anchor];
            *end = p[(vertices - 1) * step + anchor];
        }
    }
    if (ItemHasTransform(item)) {
        FixedMatrix m;
        ItemGetTransform(item, &m);
        *start = transformPoint(start->v, start->h, &m);
        *end = transformPoint(end->v, end->h, &m);
    }
}

// The outline is laid out along a line from the origin first, then turned and moved to the start
// point. The out array needs room for kMaxArrowPoints; the count returned includes the closing
// point, and 0 means nothing was made.
int16_t arrowheadPolygon(const ItemObject* item, FixedPoint* out, Fixed scale) {
    if (!item || !out) return 0;
    FixedPoint start, end;
    itemAnchorPoints(*item, &start, &end);
    const FrameFields fields = frameFieldsOf(*item);
    int16_t style = arrowStyleOf(fields);
    if (style >= kArrowStyleCount) style = 0;
    // The vertical difference is start minus end, so c is positive for a line running up. From (v
    // 0, h 0) to (v 40, h 30) the length is 50, c is -0.8 and s is 0.6; a point 50 along then
    // lands at v = 40, h = 30.
    const Fixed dv = start.v - end.v, dh = end.h - start.h;

    // The line's direction (c, s) and length.
    Fixed c, s, length;
    if (dh == 0) {
        if (dv != 0) {
            length = dv < 0 ? -dv : dv;
            s = 0;
            c = dv < 0 ? -kOne : kOne;
        } else {
            // A line of no length gets the smallest positive length and points right, which avoids
            // a division by zero below.
            length = 1;
            c = 0;
            s = kOne;
        }
    } else if (dv == 0) {
        length = dh < 0 ? -dh : dh;
        c = 0;
        s = dh < 0 ? -kOne : kOne;
    } else {
        // The two ways need not agree in the last bit, so the format level decides which one a
        // line's length comes from. The doubles keep the squares from overflowing.
        if (geometryContext().formatLevel() >= 7) {
            length = fixedHypot(dh, dv);
        } else {
            length = static_cast<Fixed>(std::sqrt(double(dv) * dv + double(dh) * dh));
        }
        c = FixedDivide(dv, length);
        s = FixedDivide(dh, length);
    }

    // The template set and the width it is drawn at: thin lines take the arrowheads of a
    // 2-point line on a shaft narrowed back to their own width.
    Fixed k = fields.frameWidth, o = 0;
    int16_t index = style;
    if (k > 4 * kOne) {
        index = static_cast<int16_t>(style + kWideArrowSet);
    } else if (k <= 2 * kOne) {
        if (k < 0x4000) k = 0x4000;
        o = (2 * kOne - k) / 2;
        k = 2 * kOne;
    }
    const int16_t* polygon = arrowheadTemplate(index);
    const int16_t count = arrowTemplatePointCount(polygon);
    if (count <= 0 || count > kMaxArrowPoints) return 0;
    // (V across, H along): the template's h goes first.
    FixedPoint pts[kMaxArrowPoints];
    // Dividing by 16 here and by 3 below makes one template unit k / 48, so 24 units are half the
    // width. For k = 2.0 the factor is 0x2000 and 24 * 0x2000 / 3 = 0x10000, which is 1.0.
    const int32_t factor = k >> 4;
    for (int16_t i = 0; i < count; ++i) {
        const int32_t tv = polygon[5 + 2 * i], th = polygon[6 + 2 * i];
        pts[i] = FixedPoint{static_cast<Fixed>(int64_t(th) * factor / 3), static_cast<Fixed>(int64_t(tv) * factor / 3)};
    }

    const ArrowStyleShape& shape = kStyleShapes[style];
    // The template's 480 units are 20.0 long at k = 2.0: a line of 100.0 moves the far points by
    // 80.0, one of 12.0 by -8.0. Only the shaft stretches; arrowheads and feathers keep their
    // size, and overlap on a very short line.
    const Fixed shift = length - pts[shape.ref].h;
    for (int16_t i = shape.first; i <= shape.last; ++i) pts[i].h += shift;
    // Both points of an edge take one value, so the edge stays parallel to the line.
    const Fixed topV = pts[shape.top + 1].v + o, bottomV = pts[shape.bottom + 1].v - o;
    pts[shape.top].v = pts[shape.top + 1].v = topV;
    pts[shape.bottom].v = pts[shape.bottom + 1].v = bottomV;

    // Placement along the line from its start.
    for (int16_t i = 0; i + 1 < count; ++i) {
        const Fixed V = pts[i].v, H = pts[i].h;
        FixedPoint& p = out[i];
        if (s != 0 && c != 0) {
            p.v = FixedMultiply(V, s) - FixedMultiply(H, c) + start.v;
            p.h = FixedMultiply(V, c) + FixedMultiply(H, s) + start.h;
        } else if (s != 0) {
            p.v = start.v + (s > 0 ? V : -V);
            p.h = start.h + (s > 0 ? H : -H);
        } else {
            p.v = start.v + (c < 1 ? H : -H);
            p.h = start.h + (c > 0 ? V : -V);
        }
    }

    // A line thinner than the pen at this scale is drawn inside its edges: the shaft's
    // edges move inward by what the pen would add.
    const Fixed d1 = s == 0 ? 0 : FixedDivide(s, scale), d2 = c == 0 ? 0 : FixedDivide(c, scale);
    // x is how far, in pixels, half the drawn width falls short of one pixel (slanting or
    // transformed lines) or half a pixel (the others). For k = 2.0 at scale 0.25 a slanting line
    // gives 1.0 - 0.25 = 0.75 pixel, or 3.0 page units. Here k is the raised width of a thin line,
    // not its own.
    Fixed x = (dh != 0 && dv != 0) || ItemHasTransform(item) ? kOne : kOne / 2;
    x -= FixedMultiply(k, scale) / 2;
    if (x > 0 && drawingMode <= 0) {
        const FixedPoint corr{FixedMultiply(x, d1), FixedMultiply(x, d2)};
        for (int16_t i : {shape.top, int16_t(shape.top + 1)}) out[i].v += corr.v, out[i].h += corr.h;
        for (int16_t i : {shape.bottom, int16_t(shape.bottom + 1)}) out[i].v -= corr.v, out[i].h -= corr.h;
    }

    // The correction above uses the line's own direction, so the transform has to come after it.
    if (ItemHasTransform(item)) {
        FixedMatrix m;
        ItemGetTransform(item, &m);
        for (int16_t i = 0; i + 1 < count; ++i) out[i] = transformPoint(out[i].v, out[i].h, &m);
    }
    out[count - 1] = out[0];
    return count;
}

// Computes the outline, rounds it to the device and stores it in the cache's polygon handle, whose
// bounds are kept non-empty. When no outline comes out, an earlier polygon stays as it is; when
// memory fails, the cache is left without one.
void buildLineDevicePolygon(ItemObject* item, Fixed scale) {
    if (!item) return;
    const FrameFields fields = frameFieldsOf(*item);
    const uint16_t code = item->shapeCode & kShapeSelectorMask;
    FixedPoint start, end;
    itemAnchorPoints(*item, &start, &end);
    FixedMatrix m;
    ItemGetTransform(item, &m);
    // Lines of a device pixel or two are snapped to the pixel grid, so that they keep one
    // width along their length; lines turned by a quarter snap along the other axis.
    bool snap = item->documentId > 0 && FixedMultiply(fields.frameWidth, scale) <= 0x1FFFF &&
                !isLineInConstrainedGroup(item) && (code == 1 || code == 2) && item->kind != kItemTextBox &&
                drawingMode != kDrawingForOutput && isHorizontalOrVertical(start, end);
    const bool quarter = m.kind == kMatrixQuarterTurn || m.kind == kMatrixThreeQuarterTurn;
    // At other angles the line no longer lies along a pixel row or column, so there is nothing to
    // snap to.
    if (ItemHasTransform(item) && !quarter) snap = false;
    // The axis across the line is v for a level line and h for an upright one; a quarter turn
    // swaps them.
    bool acrossIsV = start.v == end.v;
    if (quarter) acrossIsV = !acrossIsV;
    int32_t d = 0;
    if (snap) {
        FixedPoint first = start;
        first = transformPoint(first.v, first.h, &m);
        // The pixel row or column of the line's own path, rounded once. It takes off the same 1.0
        // as the polygon's points below, so both share one origin.
        d = ScaleCoordinate((acrossIsV ? first.v : first.h) - kOne, scale);
    }

    FixedPoint points[kMaxArrowPoints];
    const int16_t n = arrowheadPolygon(item, points, scale);
    if (n <= 0) return;
    const int32_t size = 10 + 4 * n;
    Handle& polygon = item->frameCache.devicePolygon;
    // A handle of the right size is used again, a larger one is cut down, and a smaller one is
    // replaced. Its old contents do not matter, as the whole record is copied over them.
    if (polygon && HandleSize(polygon) != size) {
        if (HandleSize(polygon) > size) {
            HandleSetSize(polygon, size);
        } else {
            disposeHandleRef(&polygon);
        }
    }
    if (!polygon) polygon = HandleNewClear(size);
    if (!polygon) return;

    std::vector<int16_t> words(5 + 2 * n);
    words[0] = static_cast<int16_t>(size);
    // These bounds stay in page units, without the 1.0 taken off and without snapping; they are
    // kept only when the scale is 1.0.
    FixedRect bounds{points[0].v, points[0].h, points[0].v, points[0].h};
    for (int16_t i = 0; i < n; ++i) {
        words[5 + 2 * i] = static_cast<int16_t>(ScaleCoordinate(points[i].v - kOne, scale));
        words[6 + 2 * i] = static_cast<int16_t>(ScaleCoordinate(points[i].h - kOne, scale));
        bounds.top = std::min(bounds.top, points[i].v), bounds.bottom = std::max(bounds.bottom, points[i].v);
        bounds.left = std::min(bounds.left, points[i].h), bounds.right = std::max(bounds.right, points[i].h);
    }
    if (snap) {
        // The same fallback as in arrowheadPolygon, so that the edge indices belong to the outline
        // just made.
        int16_t style = arrowStyleOf(fields);
        if (style >= kArrowStyleCount) style = 0;
        const ArrowStyleShape& shape = kStyleShapes[style];
        // Word 5 + 2i is point i's v, 6 + 2i its h. Which edge is which depends on the
        // direction the line runs.
        const int across = acrossIsV ? 5 : 6;
        // Rounded separately, the edges can lie a varying distance apart: at scale 1.5 a level
        // line of width 1.0 covers 13 to 14 at v = 10 but 14 to 16 at v = 11. Snapped, they are 14
        // to 15 and 15 to 16.
        const int16_t topEdge = words[across + 2 * shape.top], bottomEdge = words[across + 2 * shape.bottom];
        const int16_t low = static_cast<int16_t>(d), high = static_cast<int16_t>(d + 1);
        const bool topFirst = topEdge <= bottomEdge;
        for (int16_t i : {shape.top, int16_t(shape.top + 1)}) words[across + 2 * i] = topFirst ? low : high;
        for (int16_t i : {shape.bottom, int16_t(shape.bottom + 1)}) words[across + 2 * i] = topFirst ? high : low;
        // Point 0 may have moved with an edge, so the closing point is copied again.
        words[5 + 2 * (n - 1)] = words[5];
        words[6 + 2 * (n - 1)] = words[6];
    }
    int16_t top = words[5], left = words[6], bottom = words[5], right = words[6];
    for (int16_t i = 1; i < n; ++i) {
        top = std::min(top, words[5 + 2 * i]), bottom = std::max(bottom, words[5 + 2 * i]);
        left = std::min(left, words[6 + 2 * i]), right = std::max(right, words[6 + 2 * i]);
    }
    // A flat polygon still gets bounds one pixel thick, so they are not taken for an empty
    // rectangle.
    if (bottom == top) ++bottom;
    if (right == left) ++right;
    // A plain line of width 0 gets one pixel more across its direction.
    if (fields.frameWidth == 0 && arrowStyleOf(fields) == 0 && isHorizontalOrVertical(start, end)) {
        if (start.v == end.v) ++bottom; else ++right;
    }
    words[1] = top, words[2] = left, words[3] = bottom, words[4] = right;
    std::memcpy(*polygon, words.data(), size);
    // The flag says that boundsAtScale1 belongs to the polygon held. Another scale leaves the
    // bounds in place and clears the flag, so they must not be read without testing it.
    if (scale == kOne) {
        item->frameCache.boundsAtScale1 = bounds;
        item->thirdFlags = static_cast<uint16_t>((item->thirdFlags | kCacheAtScale1) & ~kCacheMarkBit0);
    } else {
        item->thirdFlags = static_cast<uint16_t>(item->thirdFlags & ~kCacheAtScale1);
    }
}

// The caller deletes the region. It is 0 for a missing or short handle and for fewer than 3
// points, the closing one included.
HRGN devicePolygonRegion(Handle polygon) {
    if (!polygon || HandleSize(polygon) < 10) return 0;
    // The smaller of the recorded and the real size is used, so a wrong size word cannot lead the
    // loop past the handle.
    const int32_t count = (std::min<int32_t>(polygonWord(polygon, 0), HandleSize(polygon)) - 10) / 4;
    if (count < 3) return 0;
    std::vector<SysPoint> points(count);
    for (int32_t i = 0; i < count; ++i) points[i] = {polygonWord(polygon, 6 + 2 * i), polygonWord(polygon, 5 + 2 * i)};
    return CreatePolygonRgn(points.data(), count, kFillAlternate);
}

// The fill alone could miss parts whose edges rounded onto each other, so the outline is drawn
// over it with the current pen.
void paintDevicePolygon(Handle polygon) {
    HRGN region = devicePolygonRegion(polygon);
    if (!region) return;
    RegionPaint(region);
    DeleteObject(region);
    const int32_t count = (polygonWord(polygon, 0) - 10) / 4;
    PenMoveTo(polygonWord(polygon, 6), polygonWord(polygon, 5));
    for (int32_t i = 1; i < count; ++i) PenLineTo(polygonWord(polygon, 6 + 2 * i), polygonWord(polygon, 5 + 2 * i));
}

// The style as seen from left to right, or from top to bottom on an upright line. A line running
// from right to left with stored style 1 answers 2. Items with kItemRecordsNoUndo answer their
// stored style.
int16_t lineArrowheadIndex(const ItemObject* item) {
    if (!item) return 0;
    const int16_t style = arrowStyleOf(frameFieldsOf(*item));
    if (item->firstFlags & kItemRecordsNoUndo) return style;
    FixedPoint start, end;
    itemAnchorPoints(*item, &start, &end);
    const bool backwards = end.h < start.h || (end.h == start.h && end.v < start.v);
    return backwards ? mirroredArrowStyle(style) : style;
}

int32_t setLineArrowheads(ItemObject* item, int16_t style) {
    if (!item) return 0;
    if (item->kind == kItemGroup && !item->members.empty()) {
        // Members get the style before it is mirrored, as each mirrors it by its own direction.
        // The last member is left out, and the group's own fields are set below.
        for (size_t i = 0; i + 1 < item->members.size(); ++i) setLineArrowheads(item->members[i], style);
    }
    if (!(item->firstFlags & kItemRecordsNoUndo)) {
        FixedPoint start, end;
        itemAnchorPoints(*item, &start, &end);
        if (end.h < start.h || (end.h == start.h && end.v < start.v)) style = mirroredArrowStyle(style);
    }
    ItemGeometry geometry = item->geometry;
    FrameFields fields = frameFieldsOf(geometry);
    // Only the arrowhead bits are replaced; the other flags, such as the dashed one, stay.
    fields.styleFlags = static_cast<uint8_t>((fields.styleFlags & ~kArrowStyleMask) |
                                             ((style << kArrowStyleShift) & kArrowStyleMask));
    putFrameFields(geometry, fields);
    return item->setItemGeometry(&geometry, nullptr);
}

// True for null and for an empty group. Shape codes outside 1 to 4 do not count against the
// answer.
bool allLinesUnstyled(ItemObject* item) {
    if (!item) return true;
    // A line in a constrained group is judged by the group's first member, not by its own style.
    if (item->kind != kItemGroup && isLineInConstrainedGroup(item) && item->parent && !item->parent->members.empty())
        item = item->parent->members.front();
    if (item->kind == kItemGroup) {
        for (ItemObject* member : item->members)
            if (!allLinesUnstyled(member)) return false;
        return true;
    }
    const uint16_t code = item->shapeCode & kShapeSelectorMask;
    if (code >= 1 && code <= 4) return frameFieldsOf(*item).lineStyleId == 0;
    return true;
}

bool usesDashStyle(const ItemObject* item) {
    if (!item) return false;
    const FrameFields fields = frameFieldsOf(*item);
    // The flag is enough by itself; the style list is looked up only without it.
    if (fields.styleFlags & kFrameFlagDashed) return true;
    return fields.lineStyleKind == kLineStyleDash && isDashStyle(dashListOfDocument(item->documentId), fields.lineStyleId);
}

bool usesDashStyleOrNoColourWord(const ItemObject* item) {
    return usesDashStyle(item) || (item && frameFieldsOf(*item).gapValue == 0);
}

// A missing id, or a stripe when only dashes are wanted, falls back to entry 0. That entry is not
// tested for being a stripe. False means that not even entry 0 exists, and the record then holds
// its defaults.
bool frameStyleRecord(int32_t documentId, int16_t id, bool dashesOnly, DashStripeRecord* out) {
    *out = DashStripeRecord{};
    const ResourceList* list = dashListOfDocument(documentId);
    if (!list) return false;
    auto entry = [list](int32_t wanted) -> const DashResource* {
        const int32_t at = list->findResourceById(wanted);
        return at == list->end() ? nullptr : dynamic_cast<const DashResource*>(list->resourceAtIndex(at));
    };
    const DashResource* dash = entry(id);
    if (!dash || (dashesOnly && dash->record.kind == kStripe)) dash = entry(0);
    if (!dash) return false;
    *out = dash->record;
    return true;
}

bool isStripeStyle(int32_t documentId, int16_t id) { return !isDashStyle(dashListOfDocument(documentId), id); }

// Kept in rising order: stepCurrentItemLineWidth stops at the first width past the current one.
const Fixed kLineWidthPresets[] = {0, kOne / 2, kOne, 2 * kOne, 4 * kOne, 6 * kOne, 8 * kOne, 12 * kOne};
const int16_t kLineWidthPresetCount = static_cast<int16_t>(std::size(kLineWidthPresets));

// Answers 0 when nothing changes or the change succeeds, 4 without an item, 5 for a style id out
// of range and 13 for a locked item. A style of -1 keeps the present one. Redrawing and clearing
// the frame cache are left to the caller.
int32_t setLineWidthAndStyle(ItemObject* item, Fixed width, int32_t style) {
    constexpr int32_t kNoItem = 4, kEditLocked = 13;
    if (!item) return kNoItem;
    if (item->editLock.locked()) return kEditLocked;
    // Taken from the item itself, not through frameGeometryOf, so a preview's width is never
    // written back.
    ItemGeometry geometry = item->geometry;
    FrameFields fields = frameFieldsOf(geometry);
    const FrameFields before = fields;
    fields.frameWidth = width;
    if (style != -1) {
        // A style id the frame's 16-bit field cannot hold is refused, never cut.
        constexpr int32_t kBadStyle = 5;
        const int32_t id = style >= kStripeCommandBase ? style - kStripeCommandBase : style;
        if (id < 0 || id > INT16_MAX) return kBadStyle;
        fields.lineStyleKind = style >= kStripeCommandBase ? kLineStyleStripe : kLineStyleDash;
        fields.lineStyleId = static_cast<int16_t>(style >= kStripeCommandBase ? style - kStripeCommandBase : style);
    }
    // Returning before the undo group opens keeps an unchanged item from leaving an undo entry.
    if (fields.frameWidth == before.frameWidth && fields.lineStyleKind == before.lineStyleKind &&
        fields.lineStyleId == before.lineStyleId)
        return 0;
    putFrameFields(geometry, fields);
    beginUndoGroup(kItemChangeKind, 0, item);
    const int32_t result = item->setItemGeometry(&geometry, nullptr);
    endUndoGroup();
    return result;
}

// Bit 1 marks a rectangle, bit 4 a two-bit state of 0. A group has the bits all its members share:
// 5 and 4 give 4. The start value 7 is neutral for the masking, and an empty group keeps it.
int32_t frameItemClass(const ItemObject* item) {
    if (!item) return 0;
    if (item->kind == kItemGroup) {
        int32_t shared = 7;
        for (const ItemObject* member : item->members) shared &= frameItemClass(member);
        return shared;
    }
    constexpr uint16_t kRectangleShape = 5;
    return ((item->shapeCode & 0xFF) == kRectangleShape ? 1 : 0) | (twoBitStateOf(*item) == 0 ? 4 : 0);
}

// A group qualifies when each member does, so an empty one qualifies too.
bool itemAllowsNoColour(const ItemObject* item) {
    if (!item) return false;
    if (item->kind == kItemGroup) {
        for (const ItemObject* member : item->members)
            if (!itemAllowsNoColour(member)) return false;
        return true;
    }
    if (hasLineShape(item)) return frameFieldsOf(*item).lineStyleKind == kLineStyleDash;
    // A box: shape code 5 or above, of a kind other than 1 and 2.
    constexpr uint16_t kFirstBoxShape = 5;
    return (item->shapeCode & kShapeCodeMask) >= kFirstBoxShape && item->kind != 1;
}

// Steps 1 and 2 go to the next lower or higher preset, 3 and 4 to the next lower or higher whole
// width. From 5.0 they give 4.0, 6.0, 4.0 and 6.0. False means there is no item, no position or no
// width left in that direction; positions above 4 change nothing and answer true.
bool stepCurrentItemLineWidth(int16_t position) {
    ItemObject* item = currentItem();
    if (!item || position == 0) return false;
    const Fixed w = frameFieldsOf(*item).frameWidth;
    Fixed next = w;
    switch (position) {
    case 1: {
        int16_t i = static_cast<int16_t>(kLineWidthPresetCount - 1);
        while (i >= 0 && kLineWidthPresets[i] >= w) --i;
        if (i < 0) return false;
        next = kLineWidthPresets[i];
        break;
    }
    case 2: {
        int16_t i = 0;
        while (i < kLineWidthPresetCount && kLineWidthPresets[i] <= w) ++i;
        if (i == kLineWidthPresetCount) return false;
        next = kLineWidthPresets[i];
        break;
    }
    case 3:
        // A fraction is dropped first: 2.5 goes to 2.0, and only a whole width loses a full 1.0.
        // Step 4 likewise takes 2.5 to 3.0.
        if (w & 0xFFFF) {
            next = w & ~0xFFFF;
        } else if (w > 0) {
            next = w - kOne;
        } else {
            return false;
        }
        break;
    case 4:
        next = (w & ~0xFFFF) + kOne;
        if (next > kMaxLineWidth) return false;
        break;
    default:
        return true;
    }
    setLineWidthAndStyle(item, next, -1);
    return true;
}

void setCurrentLineStyle(int16_t id) { setItemLineStyle(currentItem(), id); }

// The frame takes its width from both sides, so twice the width must leave the minimum size free:
// a box 40.0 across with a frame of 20.0 has 0 left. The sums are in 64 bits to keep large
// outlines from overflowing. Groups and lines have no such limit.
int16_t frameWidthProblem(const ItemObject* item, Fixed width) {
    if (!item || item->kind == kItemGroup || hasLineShape(item)) return 0;
    Fixed minimumWidth = 0, minimumHeight = 0;
    minimumItemSize(item, 1, &minimumWidth, &minimumHeight);
    const int64_t across = int64_t(item->outline[3]) - item->outline[1];
    const int64_t down = int64_t(item->outline[2]) - item->outline[0];
    const int64_t frame = 2 * int64_t(width);
    return across - frame < minimumWidth || down - frame < minimumHeight ? kFrameTooWideMessage : 0;
}

// Both values are checked before the undo action opens, so a refusal changes nothing. Width and
// style then fall within one action, and the style is not touched when the width fails.
int32_t setItemWidthAndStyle(ItemObject* item, Fixed width, int32_t style) {
    if (!item) return 0;
    if (width != kKeepWidthOrStyle) {
        if (width < 0 || width > kMaxLineWidth) return paramErr;
        if (const int16_t problem = frameWidthProblem(item, width)) return problem;
    }
    if (style != kKeepWidthOrStyle && (style < 0 || style > INT16_MAX)) return paramErr;
    beginUndoAction(kItemChangeKind, 0);
    int32_t result = 0;
    // The width it has already changes nothing: no redraw, and the layout stays unchanged.
    if (width != kKeepWidthOrStyle && frameFieldsOf(*item).frameWidth != width) {
        // Taken while the item still has its old frame; afterwards the area it used to cover could
        // no longer be worked out.
        RegionRef before = itemChangeArea(item);
        result = setLineWidthAndStyle(item, width, -1);
        if (result == 0) {
            // Dropped before the redraw, which would otherwise find regions made for the old
            // width.
            item->frameCache.clearFrameDrawing();
            redrawItem(item, kItemChangedEvent, &before, 1, 0, 0, 0);
            if (DocumentRecord* record = documentRecordOfItem(*item)) setDocumentModifiedState(*record, 1);
        }
        disposeRegionRef(&before);
    }
    // The call opens its own action inside this one and does its own redraw.
    if (result == 0 && style != kKeepWidthOrStyle) setItemLineStyle(item, static_cast<int16_t>(style));
    endUndoAction();
    return result;
}

// Ids from kStripeCommandBase on choose a stripe, with the base taken off; lower ones choose a
// dash. The same style again returns before any undo action or redraw.
void setItemLineStyle(ItemObject* item, int16_t id) {
    if (!item) return;
    const uint8_t kind = id >= kStripeCommandBase ? kLineStyleStripe : kLineStyleDash;
    const int16_t styleId = id >= kStripeCommandBase ? static_cast<int16_t>(id - kStripeCommandBase) : id;
    FrameFields fields = frameFieldsOf(*item);
    if (fields.lineStyleKind == kind && fields.lineStyleId == styleId) return;
    // The old area has to be taken before the new geometry is set, as redrawItem needs it together
    // with the new one.
    RegionRef before = itemChangeArea(item);
    beginUndoAction(kItemChangeKind, 0);
    beginUndoGroup(kItemChangeKind, 0, item);
    notifyItemChange(item, kItemChangedEvent, 0);
    fields.lineStyleKind = kind;
    fields.lineStyleId = styleId;
    ItemGeometry geometry = item->geometry;
    putFrameFields(geometry, fields);
    item->setItemGeometry(&geometry, nullptr);
    item->invalidateItem(kInvalidateAll);
    // The frame is drawn afresh in its new style.
    item->frameCache.clearFrameDrawing();
    endUndoGroup();
    endUndoAction();
    // The text round it flows round its new frame, and both frames are drawn again.
    redrawItem(item, kItemChangedEvent, &before, 1, 0, 0, 0);
    disposeRegionRef(&before);
    // An item without an open document record is changed all the same; there is just no document
    // to mark as modified.
    if (DocumentRecord* record = documentRecordOfItem(*item)) setDocumentModifiedState(*record, 1);
}
