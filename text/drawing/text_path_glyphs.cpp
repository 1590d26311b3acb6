/*
 * Lays the first line of a text box along a straight line or a curve, and answers shapes and
 * distances for text placed that way. PathGlyphDrawingContext takes layout coordinates in points
 * and turns them into a distance along the path and a depth from the baseline. glyphMatrixOnPath
 * then makes the matrix for that distance, with a PathCursor remembering the segment reached.
 * Selection shapes and point lookup use the same matrix, so they follow the drawn glyphs. Glyph
 * drawing shares one program-wide state and fills a table of records in the box, so
 * beginPathDrawing must run before the first glyph of each pass.
 */
#include "text/drawing/text_path_glyphs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/cubic_measures.h"
#include "geometry/cubic_segment.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_system_region.h"
#include "items/item_geometry.h"
#include "items/item_queries.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_contents.h"
#include "items/text_box_item.h"
#include "toolbox/api_error.h"
#include "toolbox/render_canvas.h"

namespace {

constexpr double kUnit = 65536.0;
// A straight line no longer than this (16.16 units) has no direction of its own.
constexpr double kShortestLine = 16;
// Bars are laid along a curved path in pieces no longer than this (points).
constexpr double kBarPiece = 2.0;

// Shared by all glyph drawing on paths: the cursor, the pen's distance along the path and the last
// glyph's matrix. Bars, hairlines and shape queries use cursors of their own, so they can run
// between two glyphs without moving this one.
PathDrawingState drawing;

bool onPath(const ItemObject* item) {
    const uint16_t code = item ? item->shapeCode & kShapeSelectorMask : 0;
    return code >= 1 && code <= 4;
}

// Segment k of a contour as a cubic: Bezier contours hold a leading handle, then anchor,
// handle, handle, anchor, ...; polygon contours are straight pieces between their points.
int32_t segmentCount(const ShapeContour* c) {
    // A Bezier contour has three points for each anchor, so 9 points are 3 anchors and 2 segments.
    // A polygon of 9 points has 8. The max keeps an empty contour at 0 rather than -1.
    const int32_t n = contourPointCount(c);
    return isBezierContour(c) ? std::max(n / 3 - 1, 0) : std::max(n - 1, 0);
}
BezierSegment segmentOf(const ShapeContour* c, int32_t k) {
    const FixedPoint* p = contourPoints(c);
    // The + 1 skips the leading handle: segment 0 takes points 1 to 4 and segment 1 takes points 4
    // to 7, sharing the anchor. In the polygon case the handles coincide with the ends, which
    // makes a straight cubic.
    if (isBezierContour(c)) return segmentFromPoints(p + 3 * k + 1);
    return {p[k], p[k], p[k + 1], p[k + 1]};
}

// The parameter at arc length `length` into the segment (within a 16.16 unit of it).
Fixed parameterAtLength(const BezierSegment& s, Fixed length) {
    // Bisects the parameter, measuring the piece from the segment's start at each step; the range
    // of 65536 is down to 1 after 16 halvings. The piece up to lo stays shorter than length, so hi
    // is the answer. A length past the segment's end gives kFixedOne.
    if (length <= 0) return 0;
    Fixed lo = 0, hi = kFixedOne;
    while (hi - lo > 1) {
        const Fixed mid = lo + (hi - lo) / 2;
        BezierSegment piece;
        subSegment(s, 0, mid, &piece);
        (segmentLength(piece) < length ? lo : hi) = mid;
    }
    return hi;
}

// The straight line's ends in drawing order.
void lineEnds(const ItemObject* item, bool flip, double* v0, double* h0, double* v1, double* h1) {
    FixedPoint a, b;
    itemAnchorPoints(*item, &a, &b);
    if (flip) std::swap(a, b);
    *v0 = a.v, *h0 = a.h, *v1 = b.v, *h1 = b.h;
}

// The text's height above and depth below the baseline on its first line.
void firstLineMetrics(const ItemObject* item, double* ascent, double* descent) {
    *ascent = *descent = 0;
    // An item that is not a text box, or a box without a composed line, keeps both heights at 0,
    // which puts the baseline itself on the path.
    const auto* box = dynamic_cast<const TextBoxItem*>(item);
    const LineRecord* l = box ? box->lines.line(0) : nullptr;
    if (!l) return;
    *ascent = double(l->baseline) - l->top;
    *descent = double(l->bottom) - l->baseline;
}

// The value is already in 16.16 units and is only rounded and limited here. Values in points go
// through fixedOfPoints instead.
Fixed fixedOf(double v) { return Fixed(std::clamp(std::lround(v), -0x7FFFFFFFL, 0x7FFFFFFFL)); }

// A closed polygon of the points, its bounds and facts computed.
ShapeHandle polygonShape(std::vector<FixedPoint> points) {
    // Fewer than three points enclose nothing and give an empty handle, which callers must test
    // for. The first point is repeated at the end to close the contour. The count is stored in 16
    // bits; the largest band from pathBandShape, 2 * 4097 points and the closing one, is 8195.
    if (points.size() < 3) return ShapeHandle();
    points.push_back(points.front());
    ShapeHandle shape = newOneContourShape(int16_t(points.size()));
    if (!shape) return shape;
    std::copy(points.begin(), points.end(), contourPoints(shapeContour(shape, 0)));
    recomputeShapeBounds(shape);
    return shape;
}

// What the records were laid for: every entry's advance and flags on the lines, the
// lines' places and the path's points.
uint64_t layoutKey(TextBoxItem* box) {
    // Folds the values into one number in order, so moving a line, changing an advance or glyph
    // id, or dragging a path point gives another key. beginPathDrawing compares it to decide
    // whether the box's records still hold. The last step sets the low bit, so a key is never 0.
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](int64_t v) { h = (h ^ uint64_t(v)) * 0x100000001B3ull; };
    LineItemList& list = box->lines;
    for (int32_t i = 0; i < list.lineCount(); ++i) {
        const LineRecord* l = list.line(i);
        mix(l->position), mix(l->length), mix(l->left), mix(l->top), mix(l->baseline), mix(l->bottom);
        for (int32_t k = l->firstItem; k < l->firstItem + l->itemCount; ++k) {
            const GlyphMetric* m = list.metricAt(k);
            mix(m ? m->advance : 0), mix(list.itemStart(k)), mix(list.glyphId(k));
        }
    }
    if (isCurvedTextPath(box)) {
        const ShapeHandle s = itemShapeHandle(*box);
        for (int c = 0; c < contourCount(s); ++c) {
            const ShapeContour* contour = shapeContour(s, c);
            const FixedPoint* p = contourPoints(contour);
            for (int i = 0; i < contourPointCount(contour); ++i) mix(p[i].v), mix(p[i].h);
        }
    } else {
        FixedPoint a, b;
        itemAnchorPoints(*box, &a, &b);
        mix(a.v), mix(a.h), mix(b.v), mix(b.h);
    }
    return h | 1;
}

}  // namespace

TextPathSettings textPathSettingsOf(const ItemObject*) { return TextPathSettings{}; }

// A curve code alone is not enough: without a contour the item is handled as a straight line
// between its anchor points. Methods that walk the path depend on this, since contour 0 must exist
// once the cursor says the path is curved.
bool isCurvedTextPath(const ItemObject* item) {
    const uint16_t code = item ? item->shapeCode & kShapeSelectorMask : 0;
    return (code == 3 || code == 4) && contourCount(itemShapeHandle(*item)) > 0;
}

// Puts the cursor at the path's start. A contour of 0 or more marks a curve and a negative one a
// straight line, and the methods below branch on that. On false the cursor is left as it was.
bool resetPathCursor(PathCursor* cursor, const ItemObject* item) {
    if (!cursor || !onPath(item)) return false;
    *cursor = PathCursor{};
    cursor->item = item;
    if (isCurvedTextPath(item)) {
        cursor->path = itemShapeHandle(*item);
        cursor->contour = 0;
    }
    return true;
}

// Moves the cursor forward to distance d, starting from the segment it already stands on. On a
// curve startDistance is the arc length before that segment; on a straight line it is just d. The
// walk never goes back: a d before startDistance gives the current segment's start, so callers
// whose distances may fall must reset the cursor first.
void seekPathCursor(PathCursor* cursor, Fixed d) {
    if (!cursor) return;
    if (cursor->contour < 0) {
        cursor->startDistance = d;
        return;
    }
    const int count = contourCount(cursor->path);
    int64_t start = cursor->startDistance;
    while (cursor->contour < count) {
        const ShapeContour* c = shapeContour(cursor->path, cursor->contour);
        if (cursor->segment < segmentCount(c)) {
            const BezierSegment s = segmentOf(c, cursor->segment);
            const int64_t length = segmentLength(s);
            // A distance exactly on a joint belongs to the segment that ends there. With segments
            // of 100 and 50 points, 100 is the end of the first, and 120 is 20 points into the
            // second with startDistance 100.
            if (int64_t(d) - start <= length) {
                cursor->t = parameterAtLength(s, Fixed(std::max<int64_t>(int64_t(d) - start, 0)));
                cursor->startDistance = Fixed(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
                return;
            }
            start += length;
            ++cursor->segment;
        } else {
            // start is carried over unchanged, so distances run on from one contour to the next
            // and the gap between them has no length.
            ++cursor->contour;
            cursor->segment = 0;
        }
    }
    // Off the end: the last segment of the last contour that has one, at its end.
    for (int k = count - 1; k >= 0; --k) {
        const ShapeContour* c = shapeContour(cursor->path, k);
        if (segmentCount(c) == 0) continue;
        cursor->contour = int16_t(k);
        cursor->segment = uint16_t(segmentCount(c) - 1);
        cursor->t = kFixedOne;
        // Taking the last segment's length off again keeps startDistance at that segment's start,
        // as in the normal case. For segments of 100 and 50 points and d = 170 it becomes 100, and
        // glyphMatrixOnPath then finds 170 - 100 - 50 = 20 points beyond the end.
        cursor->startDistance = Fixed(std::clamp<int64_t>(start - segmentLength(segmentOf(c, cursor->segment)),
                                                          INT32_MIN, INT32_MAX));
        return;
    }
    cursor->contour = int16_t(std::max(count - 1, 0));
    cursor->segment = 0;
    cursor->t = kFixedOne;
}

// Puts the placement for distance d in front of the matrix the caller passes in m, so m must hold
// a valid matrix on entry; identity gives the placement alone. The cursor moves on a curve, so
// calls with rising d continue from where the last one stopped. Without a cursor, matrix or item,
// m comes back unchanged.
FixedMatrix* glyphMatrixOnPath(PathCursor* cursor, Fixed d, FixedMatrix* m, uint16_t, uint16_t options,
                               const TextPathSettings* given) {
    if (!cursor || !m || !cursor->item) return m;
    const TextPathSettings settings = given ? *given : textPathSettingsOf(cursor->item);
    double ascent = 0, descent = 0;
    firstLineMetrics(cursor->item, &ascent, &descent);
    // 1. The path's point and direction at d; the text's height that lies on the path.
    double pv = 0, ph = 0, dv = 0, dh = 1;
    const bool curved = cursor->contour >= 0;
    if (curved) {
        seekPathCursor(cursor, d);
        const ShapeContour* c = shapeContour(cursor->path, cursor->contour);
        if (c && cursor->segment < segmentCount(c)) {
            const BezierSegment s = segmentOf(c, cursor->segment);
            const FixedPoint p = segmentPointAt(s, cursor->t), t = segmentTangentAt(s, cursor->t);
            pv = p.v, ph = p.h;
            if (t.v || t.h) dv = t.v / kUnit, dh = t.h / kUnit;
            // Beyond the path's end the last direction runs on.
            const double beyond = double(d) - cursor->startDistance - segmentLength(s);
            if (cursor->t == kFixedOne && beyond > 0) pv += dv * beyond, ph += dh * beyond;
        }
    } else {
        double v0, h0, v1, h1;
        lineEnds(cursor->item, settings.pathFlipFlag, &v0, &h0, &v1, &h1);
        const double lv = v1 - v0, lh = h1 - h0, length = std::sqrt(lv * lv + lh * lh);
        // A line too short to have a direction keeps the level one set above. The distance is not
        // limited to the line's length, so text longer than the line runs on in the same
        // direction.
        if (length > kShortestLine) dv = lv / length, dh = lh / length;
        pv = v0 + dv * d, ph = h0 + dh * d;
    }
    const auto* box = dynamic_cast<const TextBoxItem*>(cursor->item);
    const bool linked = box && (box->previousBox || box->nextBox);
    const double m1 = ascent, m2 = descent;
    // o is the depth below the baseline that lands on the path, so a larger o raises the text.
    // With an ascent of 9 and a descent of 3, cases 1, 2 and 3 give 6, 9 and 12, and the default
    // gives 0. A box linked to another takes case 2 whatever its settings say.
    double o = 0;
    switch (linked ? 2 : settings.pathTextAlignment) {
    case 1: o = (m1 + m2) / 2; break;
    case 2: o = m1; break;
    case 3: o = m1 + m2; break;
    default: break;
    }
    // 2. The glyph's turn: along the path or level, its verticals across the path or upright.
    double a = 1, b = 0, cc = 0, dd = 1;
    // a and b say where the glyph's horizontal goes, cc and dd its vertical. With both settings
    // on, a direction of dh 0.6, dv 0.8 gives 0.6, 0.8, -0.8, 0.6, a plain turn. With only
    // pathOrientation on, the horizontals follow the path while the verticals stay upright, which
    // slants the glyph.
    if (options & kPathRotate) {
        if (settings.pathOrientation) a = dh, b = dv;
        else a = dh >= 0 ? 1 : -1, b = 0;
        if (settings.pathSkewMode) {
            cc = -dv, dd = dh;
        } else {
            cc = 0, dd = dh <= 0 ? -1 : 1;
            if (curved && settings.pathFlipFlag != (dh > 0)) {
                if (settings.pathTextAlignment == 0) o = -o;
                else if (settings.pathTextAlignment == 1) o = m2;
                else if (settings.pathTextAlignment == 3) o += 2 * m2;
            }
        }
    }
    // 3. On a straight line, the side of its stroke the text stands on.
    double offV = 0, offH = 0;
    if (!curved) {
        // Half the stroke's width, moved at right angles to the line. On a line running right with
        // a 4 point frame, alignment 0 shifts the text 2 points up and alignment 2 shifts it 2
        // points down; other values leave it on the centre.
        const double w = double(frameFieldsOf(*cursor->item).frameWidth) / 2.0;
        if (settings.pathLineAlignment == 0) offV = -dh * w, offH = dv * w;
        else if (settings.pathLineAlignment == 2) offV = dh * w, offH = -dv * w;
    }
    // 4. From the glyph's own origin (d, o) to the path's point.
    // The turn as it is stored, so that (d, o) lands on the path's point exactly.
    FixedMatrix place{kMatrixGeneral, fixedOf(a * kUnit), fixedOf(b * kUnit), fixedOf(cc * kUnit),
                      fixedOf(dd * kUnit), 0, 0};
    // Without this option the matrix only turns the glyph, and neither o nor the stroke offset has
    // any effect.
    if (options & kPathTranslate) {
        const double x = -double(d), y = -o;
        place.tx = fixedOf((place.a * x + place.c * y) / kUnit + ph + offH);
        place.ty = fixedOf((place.b * x + place.d * y) / kUnit + pv + offV);
    }
    place.kind = matrixOrientation(place);
    // 5. The placement, then the caller's matrix (the page into the caller's space).
    concatMatrices(&place, m, m);
    return m;
}

// Starts a fresh cursor for each call, so a curve is walked from its beginning every time. False
// means there was no matrix or the item has no text path, and m is untouched.
bool placeGlyphOnPath(ItemObject* item, Fixed d, FixedMatrix* m, uint16_t flags, uint16_t options) {
    PathCursor cursor;
    if (!m || !resetPathCursor(&cursor, item)) return false;
    glyphMatrixOnPath(&cursor, d, m, flags, options);
    return true;
}

bool placeGlyphOnPathDefault(ItemObject* item, Fixed d, FixedMatrix* m) {
    return placeGlyphOnPath(item, d, m, 1, kPathAllOptions);
}

int32_t apiPlaceGlyphOnPath(ItemObject* item, Fixed d, FixedMatrix* m) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!m) return call.fail(kApiMissingArgument1);
    if (!placeGlyphOnPathDefault(item, d, m)) return call.fail(kApiOutOfRange);
    return 0;
}

PathDrawingState& pathDrawingState() { return drawing; }

// Starts a pass over the box. When the layout key is unchanged the records stay and the read
// cursor returns to 0, so a redraw counts through them instead of adding them twice. The key is
// set after the clear so that it survives it.
void beginPathDrawing(TextBoxItem* box) {
    drawing.penDistance = 0;
    drawing.glyphMatrix = kIdentityMatrix;
    if (!box || !resetPathCursor(&drawing.cursor, box)) return;
    PathGlyphTable& table = box->pathGlyphs;
    const uint64_t key = layoutKey(box);
    if (table.key != key) table.clear();
    table.key = key;
    table.readCursor = 0;
}

// Works out the matrix for distance d into the shared state, then adds a record unless this pass
// is still inside the records kept from an earlier one. The matrix is computed in both cases
// because drawPathGlyph needs it. True means a record was added.
bool recordPathGlyph(TextBoxItem* box, Fixed a, int32_t g, Fixed d, bool c) {
    if (!box) return false;
    PathGlyphTable& table = box->pathGlyphs;
    if (!table.exists()) {
        const uint64_t key = table.key;
        table.clear();
        table.key = key;
        table.room = PathGlyphTable::kFirstRoom;
        table.records.reserve(size_t(table.room));
    }
    PathCursor& cursor = drawing.cursor;
    if (cursor.item != box) resetPathCursor(&cursor, box);
    // The seek only runs forward, so a glyph that lies before the current segment needs the cursor
    // back at the path's start.
    if (cursor.contour >= 0 && d < cursor.startDistance) resetPathCursor(&cursor, box);
    seekPathCursor(&cursor, d);
    drawing.glyphMatrix = kIdentityMatrix;
    glyphMatrixOnPath(&cursor, d, &drawing.glyphMatrix, 1, kPathAllOptions);
    if (table.readCursor < table.count()) {
        drawing.penDistance += a;
        ++table.readCursor;
        return false;
    }
    if (table.count() + 2 >= table.room) table.room += PathGlyphTable::kGrowth;
    PathGlyphRecord r;
    r.contour = cursor.contour;
    r.segment = int16_t(cursor.segment);
    r.t = cursor.t;
    r.distance = d;
    r.advance = a;
    const LineRecord* first = box->lines.line(0);
    if (first) {
        r.ascent = first->baseline - first->top;
        // The line's own depth unless c asks for its bottom (or the line has no depth).
        r.descent = !c && first->descent > 0 ? first->descent : first->bottom - first->baseline;
    }
    r.preference = 1;
    // A glyph matched to no line entry has a negative g and is recorded at story position 0.
    r.position = g >= 0 ? box->lines.itemStart(g) : 0;
    table.records.push_back(r);
    ++table.readCursor;
    return true;
}

void drawPathGlyph(GlyphDrawingContext& context, RenderCanvas* canvas, TextBoxItem* box, int32_t g, Fixed advance,
                   const GlyphOutputRun& run) {
    const Fixed centre = drawing.penDistance + advance / 2;
    // Kept because recordPathGlyph moves the pen itself for a glyph already recorded but not for a
    // new one. Setting it from this copy afterwards advances it exactly once: a pen at 30 with an
    // advance of 8 places the glyph at 34 and ends at 38. The glyph is recorded even without a
    // canvas.
    const Fixed pen = drawing.penDistance;
    recordPathGlyph(box, advance, g, centre, false);
    drawing.penDistance = pen + advance;
    if (!canvas) return;
    CanvasStateGuard guard(canvas);
    canvas->setMatrix(multiplyCanvasMatrix(canvas->matrix(), canvasMatrixOf(drawing.glyphMatrix)));
    context.drawGlyphs(run);
}

// Answers the outline between two depths measured from the baseline, over the distances from to
// to. A 30 point band has 15 pieces and 16 points on each edge; past 4096 pieces the pieces grow
// longer instead. The caller owns the shape, which is empty for an empty range or an item without
// a path.
ShapeHandle pathBandShape(const TextBoxItem* box, Fixed from, Fixed to, Fixed top, Fixed bottom) {
    PathCursor cursor;
    if (!box || from >= to || top > bottom || !resetPathCursor(&cursor, box)) return ShapeHandle();
    // Points along the path at both edges of the band, a piece at a time.
    const double length = double(to) - from, step = kBarPiece * kUnit;
    const int pieces = std::clamp(int(std::ceil(length / step)), 1, 4096);
    std::vector<FixedPoint> upper, lower;
    for (int i = 0; i <= pieces; ++i) {
        const Fixed d = Fixed(double(from) + length * i / pieces);
        FixedMatrix m = kIdentityMatrix;
        glyphMatrixOnPath(&cursor, d, &m, 1, kPathAllOptions);
        upper.push_back(transformPoint(top, d, &m));
        lower.push_back(transformPoint(bottom, d, &m));
    }
    // The lower edge is added backwards so that the outline runs round the band instead of
    // crossing itself.
    upper.insert(upper.end(), lower.rbegin(), lower.rend());
    return polygonShape(std::move(upper));
}

Fixed pathDistanceOfPoint(const TextBoxItem* box, FixedPoint q) {
    PathCursor cursor;
    if (!box || !resetPathCursor(&cursor, box)) return 0;
    // The distances each contour spans (a straight line is one span); the path does not
    // run across the gap from one contour to the next.
    std::vector<std::pair<double, double>> spans;
    if (cursor.contour >= 0) {
        double at = 0;
        for (int k = 0; k < contourCount(cursor.path); ++k) {
            const ShapeContour* c = shapeContour(cursor.path, k);
            double length = 0;
            for (int32_t i = 0; i < segmentCount(c); ++i) length += segmentLength(segmentOf(c, i));
            // Exactly at its start the cursor still stands at the previous contour's end.
            if (length > 0) spans.push_back({spans.empty() ? at : std::min(at + 1, at + length), at + length});
            at += length;
        }
    } else {
        double v0, h0, v1, h1;
        lineEnds(box, textPathSettingsOf(box).pathFlipFlag, &v0, &h0, &v1, &h1);
        spans.push_back({0, std::hypot(v1 - v0, h1 - h0)});
    }
    // The baseline as the drawing places it, a piece at a time; the nearest point of it.
    double best = INFINITY, answer = 0;
    for (auto [from, to] : spans) {
        // The spans are summed as doubles, but each sample is converted to a 32-bit Fixed below,
        // so both ends are held within that range.
        from = std::min(from, double(INT32_MAX)), to = std::min(to, double(INT32_MAX));
        const int pieces = std::clamp(int(std::ceil((to - from) / (kBarPiece * kUnit))), 1, 4096);
        double pv = 0, ph = 0, pd = 0;
        for (int i = 0; i <= pieces; ++i) {
            const double d = from + (to - from) * i / pieces;
            FixedMatrix m = kIdentityMatrix;
            glyphMatrixOnPath(&cursor, Fixed(d), &m, 1, kPathAllOptions);
            const FixedPoint p = transformPoint(0, Fixed(d), &m);
            const double v = p.v, h = p.h;
            const double dv = v - pv, dh = h - ph, length2 = dv * dv + dh * dh;
            // The first sample of a span has no piece before it, so t = 1 takes the sample itself.
            // This also keeps the search from joining the end of one contour to the start of the
            // next.
            double t = i > 0 && length2 > 0 ? ((q.v - pv) * dv + (q.h - ph) * dh) / length2 : 1;
            t = std::clamp(t, 0.0, 1.0);
            const double ev = pv + t * dv - q.v, eh = ph + t * dh - q.h, e = ev * ev + eh * eh;
            // The distance is interpolated along the piece: halfway between samples at 10 and 12
            // points gives 11. Of equally near points the earlier one wins.
            if (e < best) best = e, answer = pd + t * (d - pd);
            pv = v, ph = h, pd = d;
        }
    }
    return Fixed(std::lround(answer));
}

// Unites one four-cornered piece for each recorded glyph whose position is in [start, end), so the
// shape follows the last drawing. The caller owns the result, which is empty when nothing matches.
ShapeHandle pathTextShape(TextBoxItem* box, int32_t start, int32_t end) {
    if (!box || !onPath(box) || start >= end) return ShapeHandle();
    const PathGlyphTable& table = box->pathGlyphs;
    if (table.count() == 0) {
        // The range's band on the first line, from its first entry's start to its last's end.
        const LineRecord* l = box->lines.line(0);
        if (!l) return ShapeHandle();
        Fixed x = l->left, from = 0, to = 0;
        bool any = false;
        for (int32_t k = l->firstItem; k < l->firstItem + l->itemCount; ++k) {
            const GlyphMetric* m = box->lines.metricAt(k);
            const Fixed advance = m ? m->advance : 0;
            const int32_t p = box->lines.itemStart(k);
            if (p >= start && p < end) {
                if (!any) from = x;
                to = x + advance, any = true;
            }
            // x moves over entries outside the range too. With the line's left at 10 and advances
            // of 5, 7 and 6, a range covering the last two entries runs from 15 to 28.
            x += advance;
        }
        if (!any) return ShapeHandle();
        // pathBandShape refuses an empty range, so entries without any width still get a band one
        // unit long.
        return pathBandShape(box, from, std::max(to, from + 1), l->top - l->baseline, l->bottom - l->baseline);
    }
    ShapeHandle result;
    PathCursor cursor;
    resetPathCursor(&cursor, box);
    for (const PathGlyphRecord& r : table.records) {
        if (r.position < start || r.position >= end) continue;
        if (cursor.contour >= 0 && r.distance < cursor.startDistance) resetPathCursor(&cursor, box);
        FixedMatrix m = kIdentityMatrix;
        glyphMatrixOnPath(&cursor, r.distance, &m, 1, kPathAllOptions);
        // A record holds the glyph's middle, so half the advance lies on each side: distance 34
        // with advance 8 covers 30 to 38.
        const Fixed left = r.distance - r.advance / 2, right = r.distance + r.advance / 2;
        ShapeHandle piece = polygonShape({transformPoint(-r.ascent, left, &m), transformPoint(-r.ascent, right, &m),
                                          transformPoint(r.descent, right, &m), transformPoint(r.descent, left, &m)});
        if (!piece) continue;
        // The first piece becomes the result and must not be disposed; later ones are merged into
        // it and then freed.
        if (!result) {
            result = piece;
            continue;
        }
        unionShapes(result, piece, result);
        HandleDispose(piece);
    }
    return result;
}

HRGN apiTextRangeRegion(ItemObject* item, int32_t start, int32_t end) {
    auto* box = dynamic_cast<TextBoxItem*>(item);
    if (!box || !onPath(box)) return 0;
    const LineRecord* first = box->lines.line(0);
    if (!first) return 0;
    // The line's story positions: its place counts from the box's text start.
    const int64_t lo = std::min<int64_t>(int64_t(box->lines.textStart()) + first->position, INT32_MAX);
    const int64_t hi = std::min<int64_t>(lo + std::max(first->length, 0), INT32_MAX);
    // Both ends are held to the first line's positions. For a line at 200 to 240, a request for
    // 190 to 210 becomes 200 to 210, while 250 to 260 becomes 240 to 240 and answers 0.
    start = int32_t(std::clamp<int64_t>(start, lo, hi)), end = int32_t(std::clamp<int64_t>(end, lo, hi));
    if (start >= end) return 0;
    ShapeHandle shape = pathTextShape(box, start, end);
    if (!shape) return 0;
    const HRGN region = shapeToWindingRegion(nullptr, shape);
    HandleDispose(shape);
    return region;
}

// Keeps the box's left and the first line's baseline in points, as the zero of path distances and
// depths. It also starts the pass, which rewinds the box's records, so build just one for each
// drawing of the box.
PathGlyphDrawingContext::PathGlyphDrawingContext(GlyphDrawingContext& inner, RenderCanvas* canvas, TextBoxItem* box)
    : inner_(inner), canvas_(canvas), box_(box) {
    FixedRect bounds;
    itemBounds(*box, &bounds);
    left_ = bounds.left / kUnit;
    const LineRecord* l = box->lines.line(0);
    baseline_ = (bounds.top + (l ? l->baseline : 0)) / kUnit;
    beginPathDrawing(box);
}

// Finds the entry whose span [at, next) holds x, or -1 outside the line. Entries without an
// advance are never found. drawGlyphs asks with a glyph's middle, so rounding at the borders does
// not pick a neighbour.
int32_t PathGlyphDrawingContext::entryAt(double x) const {
    const LineRecord* l = box_->lines.line(0);
    if (!l) return -1;
    double at = left_ + l->left / kUnit;
    for (int32_t k = l->firstItem; k < l->firstItem + l->itemCount; ++k) {
        const GlyphMetric* m = box_->lines.metricAt(k);
        const double next = at + (m ? m->advance : 0) / kUnit;
        if (x >= at && x < next) return k;
        at = next;
    }
    return -1;
}

void PathGlyphDrawingContext::drawGlyphs(const GlyphOutputRun& run) {
    // The glyphs' layout coordinates become the path's own: distance along it, and down
    // from the first line's baseline.
    for (int32_t i = 0; i < run.count; ++i) {
        // Each glyph's end is read from the next position, so the run must carry a position after
        // its last glyph.
        const double x0 = run.positions[2 * i], x1 = run.positions[2 * i + 2];
        const double y = run.positions[2 * i + 1];
        GlyphOutputRun one = run;
        const double at[4] = {x0 - left_, y - baseline_, x1 - left_, y - baseline_};
        one.glyphs = run.glyphs + i;
        one.positions = at;
        one.count = 1;
        // When there are fewer characters than glyphs, the last character serves the rest: three
        // glyphs over two characters take characters 0, 1 and 1.
        if (!run.text.empty()) one.text = run.text.substr(size_t(std::min<int32_t>(i, int32_t(run.text.size()) - 1)), 1);
        // The pen is set from the layout position each time rather than summed up, so any spacing
        // between glyphs or runs is kept on the path.
        drawing.penDistance = fixedOfPoints(x0 - left_);
        const Fixed advance = fixedOfPoints(x1 - x0);
        const int32_t g = entryAt((x0 + x1) / 2);
        if (shadowCalls_ == 2) {
            // The shadow under a glyph is placed like the glyph, and recorded with it.
            const PathGlyphTable& table = box_->pathGlyphs;
            const int32_t cursor = box_->pathGlyphs.readCursor;
            const bool known = cursor < table.count();
            drawPathGlyph(inner_, canvas_, box_, g, advance, one);
            // Removes the record the shadow has just added, and the next line puts the read cursor
            // back. The glyph itself then takes that place, so the table keeps one record for
            // both.
            if (!known) box_->pathGlyphs.records.pop_back();
            box_->pathGlyphs.readCursor = cursor;
        } else {
            drawPathGlyph(inner_, canvas_, box_, g, advance, one);
        }
    }
    if (shadowCalls_ > 0) --shadowCalls_;
}

void PathGlyphDrawingContext::drawGlyphsWithShadow(const GlyphOutputRun& run) {
    // The count makes drawGlyphs treat the first call made inside the base method as the shadow
    // and the next as the glyphs. It is cleared afterwards so that a later plain run is recorded
    // normally.
    shadowCalls_ = 2;
    GlyphDrawingContext::drawGlyphsWithShadow(run);
    shadowCalls_ = 0;
}

void PathGlyphDrawingContext::fillBar(double left, double top, double right, double bottom, int16_t colourId,
                                      Fixed shade) {
    // A bar bends with the path: pieces of it, each placed at its middle like a glyph.
    const double from = left - left_, to = right - left_;
    if (!(to > from)) return;
    // A 7 point bar gives 4 pieces of 1.75 points, the first placed by the path's direction at
    // 0.875. The last piece gets no overlap, so the bar ends exactly at its right edge.
    const int pieces = std::clamp(int(std::ceil((to - from) / kBarPiece)), 1, 4096);
    PathCursor cursor;
    if (!resetPathCursor(&cursor, box_)) return;
    for (int i = 0; i < pieces; ++i) {
        const double a = from + (to - from) * i / pieces, b = from + (to - from) * (i + 1) / pieces;
        FixedMatrix m = kIdentityMatrix;
        glyphMatrixOnPath(&cursor, fixedOfPoints((a + b) / 2), &m, 1, kPathAllOptions);
        if (!canvas_) continue;
        CanvasStateGuard guard(canvas_);
        canvas_->setMatrix(multiplyCanvasMatrix(canvas_->matrix(), canvasMatrixOf(m)));
        // A hair's overlap so that the pieces join without seams.
        inner_.fillBar(a, top - baseline_, b + (i + 1 < pieces ? 0.05 : 0), bottom - baseline_, colourId, shade);
    }
}

// Unlike a bar, the line is not bent: it is drawn whole, turned by the path's direction at its
// middle.
void PathGlyphDrawingContext::strokeHairline(double x0, double y0, double x1, double y1) {
    PathCursor cursor;
    if (!canvas_ || !resetPathCursor(&cursor, box_)) return;
    FixedMatrix m = kIdentityMatrix;
    glyphMatrixOnPath(&cursor, fixedOfPoints((x0 + x1) / 2 - left_), &m, 1, kPathAllOptions);
    CanvasStateGuard guard(canvas_);
    canvas_->setMatrix(multiplyCanvasMatrix(canvas_->matrix(), canvasMatrixOf(m)));
    inner_.strokeHairline(x0 - left_, y0 - baseline_, x1 - left_, y1 - baseline_);
}
