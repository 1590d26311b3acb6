/*
 * Reads the selected vertices of an item's own outline into six comparable values and writes typed
 * values back to them. EditedShapeOfItem decides whether there is a shape to work on, and the
 * summary and the setSelected functions go through it first. Reading runs from pointValues, which
 * turns a vertex into ruler coordinates and shown angles, into SummaryMerger. Writing takes two
 * roads: handle and kind changes alter the shape in place and end in CommitEditedShape, while
 * coordinates go through the tracker one vertex at a time. The selection lives in the vertex flags
 * of the shape itself, so the setters list the selected vertices before they touch any flag.
 */
#include "panes/shape_points.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "document/layout_view.h"
#include "geometry/fixed_values.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_normalise.h"
#include "geometry/vertex_kinds.h"
#include "items/item_edit_state.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/tracker_geometry.h"
#include "panes/ruler_coordinates.h"
#include "toolbox/fixed_math.h"
#include "view/view_hit_tests.h"

// Indexed by PointValue, so the order must follow that enum: x and both lengths share one format,
// both angles another, and y has its own.
const int16_t kPointValueFormats[kPointValueCount] = {115, 116, 105, 115, 105, 115};

namespace {

// The dirty bits of a changed outline.
constexpr uint16_t kDirtyOutline = 0x8080;
constexpr Fixed kDegrees180 = 180 * kFixedOne, kDegrees360 = 360 * kFixedOne;

// A contour whose last vertex repeats its first closes on it; that copy is no vertex of
// its own.
bool contourCloses(const ShapeContour* c) {
    // A Bezier contour holds three points per vertex, so its closing copy must match in both
    // handles as well as in position; a path that ends on its start with another handle counts as
    // open. The n > 3 and n > 1 tests keep a lone vertex from being compared with itself.
    const int n = contourPointCount(c);
    const FixedPoint* p = contourPoints(c);
    if (isBezierContour(c)) return n > 3 && std::memcmp(p, p + n - 3, 3 * sizeof(FixedPoint)) == 0;
    return n > 1 && std::memcmp(p, p + n - 1, sizeof(FixedPoint)) == 0;
}
// The vertex loops stop here rather than at contourVertexCount; otherwise the closing copy of
// vertex 0 would be counted and moved as a second point.
int distinctVertexCount(const ShapeContour* c) {
    const int n = contourVertexCount(c);
    return contourCloses(c) ? n - 1 : n;
}

// An angle brought into -180 to 180 degrees.
Fixed foldAngle(Fixed angle) {
    // Whole turns are taken off in one step, in 64 bits. 270 degrees becomes -90. The extra -1
    // unit keeps odd half turns on their own side: 540 gives one turn and 180, where without it
    // two turns would give -180. Both 180 and -180 stay as they are.
    int64_t a = angle;
    if (a > kDegrees180) a -= int64_t{kDegrees360} * (1 + (a - kDegrees180 - 1) / kDegrees360);
    else if (a < -kDegrees180) a += int64_t{kDegrees360} * (1 + (-kDegrees180 - 1 - a) / kDegrees360);
    return static_cast<Fixed>(a);
}
double toRadians(Fixed degrees) { return degrees / 65536.0 * std::numbers::pi / 180.0; }
// Worked in doubles because the squares of Fixed differences would overflow; a length beyond the
// Fixed range is held at its limit.
Fixed distance(FixedPoint a, FixedPoint b) {
    return saturateToFixed(static_cast<int64_t>(std::llround(std::hypot(double(b.v) - a.v, double(b.h) - a.h))));
}

// Two values agree when they show the same text (four decimals, as the fields show them).
bool showSame(Fixed a, Fixed b) { return std::llround(a / 6.5536) == std::llround(b / 6.5536); }

// The selected vertices of a shape, contour first.
std::vector<std::pair<int16_t, int16_t>> selectedVertices(ShapeHandle s) {
    // Pairs are contour index, then vertex index. The list is a snapshot, so callers may clear or
    // set kVertexSelected while they walk it.
    std::vector<std::pair<int16_t, int16_t>> out;
    for (int c = 0; c < shapeContourCount(s); ++c) {
        const int n = distinctVertexCount(shapeContour(s, c));
        for (int k = 0; k < n; ++k)
            if (shapeVertexKind(s, int16_t(c), int16_t(k)) & kVertexSelected) out.emplace_back(int16_t(c), int16_t(k));
    }
    return out;
}

// Merges one point's values into the summary: the first merged point gives every value;
// later ones keep a value only where they show the same. `take` says which values a
// later point compares, `copy` which it gives outright.
struct SummaryMerger {
    ShapePointSummary* summary;
    int merged = 0;
    void merge(const Fixed values[kPointValueCount], uint8_t take, uint8_t copy) {
        for (int i = 0; i < kPointValueCount; ++i) {
            const uint8_t bit = uint8_t(1 << i);
            // The first merged point ignores both masks, so a single selected vertex fills all six
            // values. A copied value also sets `same` back to 1, dropping an earlier disagreement.
            if (merged == 0 || (copy & bit)) {
                summary->values[i] = values[i];
                summary->same[i] = 1;
            } else if ((take & bit) && !showSame(summary->values[i], values[i])) {
                // The stored value stays that of the earlier point; only the flag tells that it no
                // longer holds for the selection. Raw values 0 and 3 still agree, as both round to
                // 0.0000, while 3 and 4 do not (0.0000 and 0.0001).
                summary->same[i] = 0;
            }
        }
        ++merged;
    }
};
// Bit i stands for PointValue i: 0x03 is x and y, 0x0C the angle and length before, 0x30 those
// after. Reordering the enum breaks these masks.
constexpr uint8_t kPositionBits = 0x03, kBeforeBits = 0x0C, kAfterBits = 0x30;

// Whether the first contour keeps more than one vertex once the points that coincide are
// merged (on a copy); a shape without contours keeps what it has.
bool keepsSeveralVertices(ShapeHandle s) {
    // The merging alters the shape, hence the copy. If the copy cannot be made the answer is true,
    // so a failed allocation does not cause a move to be taken back.
    Handle copy;
    if (!s || !*s || shapeContourCount(s) == 0 || HandleDuplicateInto(s, &copy) != noErr) return true;
    removeRedundantPoints(copy);  // drops a contour that collapses altogether
    const ShapeContour* first = shapeContour(copy, 0);
    // `first` points into the copy, so the count has to be taken before the handle is disposed. It
    // is null when no contour is left.
    const bool several = first && distinctVertexCount(first) > 1;
    HandleDispose(copy);
    return several;
}

// Turns the flags of one vertex into a summary bit. The summary ORs these bits together, so a
// selection of corner and smooth points carries both.
uint8_t kindBitsOf(uint8_t vertexFlags) {
    switch (vertexFlags & kVertexSmoothOrSymmetric) {
    case 0: return kPointKindCorner;
    case kVertexSmooth: return kPointKindSmooth;
    default: return kPointKindSymmetric;
    }
}

}  // namespace

// Gate for reading and editing: an empty handle means there is nothing to edit. The transform is
// written on success alone, so a caller that goes on after a failure must fill it itself, as
// pointValues does with the identity.
ShapeHandle EditedShapeOfItem(const LayoutView* view, const ItemObject* item, FixedMatrix* transform) {
    if (!view || !item || !(view->viewFlags & kViewEditOwnPath) || !hasFreeContourShape(item)) return ShapeHandle{};
    ShapeHandle s = itemShapeHandle(*item);
    if (!s || !*s) return ShapeHandle{};
    if (transform) ItemGetTransform(item, transform);
    return s;
}

// Needed after an in-place change of points or flags: the shape's bounds no longer hold, and the
// item has to learn that its outline changed.
void CommitEditedShape(ItemObject* item, ShapeHandle shape) {
    invalidateShapeBounds(shape, -1);
    markItemStateDirty(item, kDirtyOutline);
}

// The vertex argument comes before the contour here and in handleAngleBefore and handleAngleAfter,
// but after it in the shapeVertex functions. Both are int16_t, so a swap compiles without a word.
void pointValues(int16_t vertex, const LayoutView* view, const ItemObject* item, ShapeHandle shape, int16_t contour,
                 Fixed values[kPointValueCount]) {
    FixedMatrix m;
    if (!EditedShapeOfItem(view, item, &m)) identityMatrix(&m);
    const FixedPoint own = shapeVertexPoint(shape, contour, vertex);
    FixedPoint p = transformPoint(own.v, own.h, &m);
    // Transformed points carry kStoredOffset; it has to come off before the ruler conversion,
    // which works on spread coordinates.
    p = {saturateToFixed(int64_t{p.v} - kStoredOffset), saturateToFixed(int64_t{p.h} - kStoredOffset)};
    spreadToUserPoint(rulerFrameOf(documentForItem(item)), &p);
    const Fixed rotation = ItemGetRotation(item);
    values[kPointX] = p.h;
    values[kPointY] = p.v;
    // The handle's angle is measured in the item's own frame, so the item's rotation is added and
    // the sum folded: 170 degrees in an item turned by 30 shows as -160. The lengths are taken
    // between untransformed points.
    values[kPointAngleBefore] = foldAngle(saturateToFixed(int64_t{handleAngleBefore(shape, vertex, contour)} + rotation));
    values[kPointLengthBefore] = distance(own, shapeVertexControlBefore(shape, contour, vertex));
    values[kPointAngleAfter] = foldAngle(saturateToFixed(int64_t{handleAngleAfter(shape, vertex, contour)} + rotation));
    values[kPointLengthAfter] = distance(own, shapeVertexControlAfter(shape, contour, vertex));
}

void selectedPointsSummary(const LayoutView* view, const ItemObject* item, ShapePointSummary* summary) {
    *summary = ShapePointSummary{};
    // Without an editable shape the caller gets the default summary: kSummaryNoPoint, and no value
    // marked the same.
    ShapeHandle s = EditedShapeOfItem(view, item, nullptr);
    if (!s) return;
    uint16_t flags = kSummaryNoPoint;
    bool allClosed = true;
    int selected = 0;
    SummaryMerger merger{summary};
    for (int ci = 0; ci < shapeContourCount(s); ++ci) {
        const int16_t c = int16_t(ci);
        const ShapeContour* contour = shapeContour(s, c);
        const bool closes = contourCloses(contour);
        if (!closes || (isBezierContour(contour) && contourPointCount(contour) == 3)) allClosed = false;
        const int n = distinctVertexCount(contour);
        // Vertex 0 of a closed contour follows its last vertex.
        uint8_t previous = closes && n > 1 ? shapeVertexKind(s, c, int16_t(n - 1)) : 0;
        // The end vertices of a contour are held back until its middle ones are merged, because
        // their outer handles are compared under narrower masks than those of a middle point.
        Fixed first[kPointValueCount], last[kPointValueCount];
        bool firstKept = false, lastKept = false, middle = false;
        for (int16_t k = 0; k < n; ++k) {
            const uint8_t kind = shapeVertexKind(s, c, k);
            if (kind & kVertexSelected) {
                Fixed values[kPointValueCount];
                pointValues(k, view, item, s, c, values);
                // In a contour of one vertex k is both 0 and n - 1; this order makes it count as
                // the first.
                if (k == 0) {
                    flags |= kSummaryFirstVertex;
                    std::memcpy(first, values, sizeof values);
                    firstKept = true;
                } else if (k == n - 1) {
                    flags |= kSummaryLastVertex;
                    std::memcpy(last, values, sizeof values);
                    lastKept = true;
                } else {
                    flags |= kSummaryMiddleVertex;
                    merger.merge(values, 0x3F, 0);
                    middle = true;
                }
                // A segment counts when both its ends are selected, and its straight or curved
                // mark sits on the vertex it starts from. In a closed contour vertex 0 pairs with
                // the last vertex, which covers the closing segment.
                if ((previous & kVertexSelected) && (k > 0 || closes)) {
                    flags |= kSummarySegment;
                    flags |= (previous & kVertexStraightAfter) ? kSummaryStraightSegment : kSummaryCurvedSegment;
                }
                ++selected;
                // The three count flags exclude one another: the second selected point replaces
                // kSummaryOnePoint by kSummarySeveralPoints.
                flags = uint16_t((flags & ~(kSummaryNoPoint | kSummaryOnePoint | kSummarySeveralPoints)) |
                                 (selected == 1 ? kSummaryOnePoint : kSummarySeveralPoints));
                flags |= kindBitsOf(kind);
            }
            previous = kind;
        }
        // The handle before the first vertex is left out of the comparison, as is the one after
        // the last vertex below.
        if (firstKept) merger.merge(first, kPositionBits | kAfterBits, 0);
        // With no middle point selected, the last vertex gives the values before outright.
        // Selecting both ends of a two-vertex line thus shows the handle after of the first and
        // the handle before of the last, the two that shape the segment between them.
        if (lastKept) merger.merge(last, uint8_t(kPositionBits | (middle ? kBeforeBits : 0)), middle ? 0 : kBeforeBits);
    }
    if (selected == 0 && !(item->firstFlags & kItemOpenPathFlag)) flags |= kSummaryNoPointOpenItem;
    if (allClosed) flags |= kSummaryAllClosed;
    summary->flags = flags;
}

// Builds the whole summary to answer, so it also says false when the view may not edit the item's
// points.
bool hasSelectedPoints(const LayoutView* view, const ItemObject* item) {
    ShapePointSummary summary;
    selectedPointsSummary(view, item, &summary);
    return (summary.flags & (kSummaryOnePoint | kSummarySeveralPoints)) != 0;
}

// A wrong code or a missing shape returns true as well: true means there is nothing to take back,
// not that something moved.
bool setSelectedPointsCoordinate(const LayoutView* view, int16_t code, ItemObject* item, Fixed value) {
    if ((code != kSetPointX && code != kSetPointY) || !EditedShapeOfItem(view, item, nullptr)) return true;
    const auto selected = selectedVertices(itemShapeHandle(*item));
    // Each point moves on its own: the move of a selected point takes every selected one.
    for (const auto& [c, k] : selected) setShapeVertexKind(itemShapeHandle(*item), c, k, kVertexSelected, kKindClear);
    for (const auto& [c, k] : selected) {
        // The handle is read from the item again in each round, so the loop does not rely on one
        // surviving the previous move.
        ShapeHandle s = itemShapeHandle(*item);
        setShapeVertexKind(s, c, k, kVertexSelected, kKindSet);
        FixedMatrix m;
        EditedShapeOfItem(view, item, &m);
        const FixedPoint own = shapeVertexPoint(s, c, k);
        const FixedPoint p = transformPoint(own.v, own.h, &m);
        Fixed values[kPointValueCount];
        pointValues(k, view, item, s, c, values);
        FixedPoint target = p;
        // The point is shifted by the difference between the typed and the shown value, which
        // spares a conversion back from ruler coordinates. With 100 shown, 120 typed and a
        // transformed h of 740, the target is 760. Each point uses its own shown value, so points
        // on different pages land right.
        if (code == kSetPointX) target.h = saturateToFixed(int64_t{p.h} + value - values[kPointX]);
        else target.v = saturateToFixed(int64_t{p.v} + value - values[kPointY]);
        // If the edit state cannot be built this point stays put and the loop goes on, so the
        // selection is still restored below. A state that was built has to be cleared again.
        if (buildItemEditState(item, true)) {
            TrackerShapeRecord record;
            record.item = item;
            record.contour = uint16_t(c);
            record.handle = uint16_t(k);
            record.value1 = -1;
            record.subMode = 2;
            record.mode = kTrackPoints;
            applyTrackedTransform(&record, target.v, target.h, 0, 0, nullptr, Handle{});
            clearItemEditState();
        }
        setShapeVertexKind(itemShapeHandle(*item), c, k, kVertexSelected, kKindClear);
    }
    // The loop left the points deselected; this gives the user's selection back before the result
    // is judged.
    for (const auto& [c, k] : selected) setShapeVertexKind(itemShapeHandle(*item), c, k, kVertexSelected, kKindSet);
    return item->firstFlags & kItemOpenPathFlag ? true : keepsSeveralVertices(itemShapeHandle(*item));
}

void setHandleAngle(ShapeHandle shape, int16_t contour, int16_t vertex, int16_t code, Fixed angle) {
    const FixedPoint at = shapeVertexPoint(shape, contour, vertex);
    const FixedPoint handle = code == kSetAngleBefore ? shapeVertexControlBefore(shape, contour, vertex)
                                                      : shapeVertexControlAfter(shape, contour, vertex);
    const Fixed length = distance(at, handle);
    // A handle that lies on its vertex has no length to keep, and turning it would leave it there.
    if (length == 0) return;
    setHandleByLength(code == kSetAngleBefore ? kSetLengthBefore : kSetLengthAfter, shape, contour, vertex,
                      toRadians(angle), length);
}

void setHandleByLength(int16_t code, ShapeHandle shape, int16_t contour, int16_t vertex, double radians, Fixed length) {
    const FixedPoint at = shapeVertexPoint(shape, contour, vertex);
    // Angle 0 points along growing h and 90 degrees along growing v. With length 10 and 90 degrees
    // the handle lies 10 beyond the vertex in v. Fractions of a Fixed unit are cut off.
    const Fixed v = saturateToFixed(int64_t{at.v} + static_cast<int64_t>(length * std::sin(radians)));
    const Fixed h = saturateToFixed(int64_t{at.h} + static_cast<int64_t>(length * std::cos(radians)));
    if (code == kSetLengthBefore) setShapeControlBefore(shape, contour, vertex, v, h);
    else setShapeControlAfter(shape, contour, vertex, v, h);
}

void setSelectedHandleAngles(const LayoutView* view, int16_t code, ItemObject* item, Fixed angle) {
    ShapeHandle s = EditedShapeOfItem(view, item, nullptr);
    if (!s || (code != kSetAngleBefore && code != kSetAngleAfter)) return;
    // The typed angle is the shown one, with the item's rotation in it, so the rotation comes off
    // first: 75 typed on an item turned by 45 gives 30 in the item's frame.
    const Fixed own = saturateToFixed(int64_t{angle} - ItemGetRotation(item));
    const int16_t other = code == kSetAngleBefore ? kSetAngleAfter : kSetAngleBefore;
    // The other handle points the opposite way, kept within half a turn: 30 gives -150, and -30
    // gives 150.
    const Fixed opposite = saturateToFixed(int64_t{own} + (own < 0 ? kDegrees360 : 0) - kDegrees180);
    for (const auto& [c, k] : selectedVertices(s)) {
        setHandleAngle(s, c, k, code, own);
        // Smooth and symmetric points keep their handles on one line; a corner's other handle
        // stays. Each handle keeps its own length.
        if (shapeVertexKind(s, c, k) & kVertexSmoothOrSymmetric) setHandleAngle(s, c, k, other, opposite);
    }
    CommitEditedShape(item, s);
}

void setSelectedHandleLengths(const LayoutView* view, int16_t code, ItemObject* item, Fixed length) {
    ShapeHandle s = EditedShapeOfItem(view, item, nullptr);
    if (!s || (code != kSetLengthBefore && code != kSetLengthAfter)) return;
    for (const auto& [c, k] : selectedVertices(s)) {
        // The handles' directions in the item's own frame (the shown angles add its rotation).
        const double before = toRadians(handleAngleBefore(s, k, c)), after = toRadians(handleAngleAfter(s, k, c));
        // The kind and both directions are read before this vertex changes, so the steps below
        // work from its state on entry.
        const uint8_t kind = shapeVertexKind(s, c, k);
        const bool corner = !(kind & kVertexSmoothOrSymmetric);
        const ShapeContour* contour = shapeContour(s, c);
        const bool closes = contourCloses(contour);
        const int lastVertex = distinctVertexCount(contour) - 1;
        if (code == kSetLengthBefore) {
            setHandleByLength(kSetLengthBefore, s, c, k, before, length);
            // A handle drawn out of a corner makes the segment into it curved.
            if (corner && length != 0 && (k > 0 || closes)) {
                // The straight mark of the segment into k belongs to the vertex before it, which
                // for vertex 0 of a closed contour is the last distinct one. Vertex 0 of an open
                // contour has no such segment.
                const int16_t previous = int16_t(k > 0 ? k - 1 : lastVertex);
                if (shapeVertexKind(s, c, previous) & kVertexStraightAfter)
                    setShapeVertexKind(s, c, previous, kVertexStraightAfter, kKindClear);
            }
            // A symmetric point takes the same length on its other side, along that handle's own
            // direction. A smooth point keeps its other length.
            if (kind & kVertexSymmetric) setHandleByLength(kSetLengthAfter, s, c, k, after, length);
        } else {
            setHandleByLength(kSetLengthAfter, s, c, k, after, length);
            // The segment after k is marked on k itself; the last vertex of an open contour has
            // none to turn into a curve.
            if (corner && length != 0 && (kind & kVertexStraightAfter) && (k < lastVertex || closes))
                setShapeVertexKind(s, c, k, kVertexStraightAfter, kKindClear);
            if (kind & kVertexSymmetric) setHandleByLength(kSetLengthBefore, s, c, k, before, length);
        }
    }
    CommitEditedShape(item, s);
}

bool setSelectedPointsKind(const LayoutView* view, ItemObject* item, uint8_t code) {
    ShapeHandle s = EditedShapeOfItem(view, item, nullptr);
    if (!s) return false;
    const auto selected = selectedVertices(s);
    bool changed = false;
    if (code == 0 || code == kVertexSmooth || code == kVertexSymmetric) {
        for (const auto& [c, k] : selected) {
            // The new kind goes in before the two adjustments, so that they work on the handles of
            // the kind just chosen. The codes 0, 2 and 4 are passed on as the vertex flags
            // themselves.
            setShapeVertexKind(s, c, k, code, kKindSet);
            adjustControlBefore(s, c, k);
            adjustControlAfter(s, c, k);
            changed = true;
        }
    } else if (code == kPointKindCodeStraight || code == kPointKindCodeCurved) {
        // A selected segment joins two selected vertices; its kind lives on the first.
        for (const auto& [c, k] : selected) {
            const ShapeContour* contour = shapeContour(s, c);
            const bool closes = contourCloses(contour);
            // No segment runs into the first vertex of an open contour.
            if (k == 0 && !closes) continue;
            const int16_t previous = int16_t(k > 0 ? k - 1 : distinctVertexCount(contour) - 1);
            if (!(shapeVertexKind(s, c, previous) & kVertexSelected)) continue;
            if (code == kPointKindCodeStraight) {
                // Straightening deals with the two handles that face the segment: the one after
                // its start and the one before its end. Curving clears the mark and leaves the
                // handles alone.
                setShapeVertexKind(s, c, previous, kVertexStraightAfter, kKindSet);
                adjustControlAfter(s, c, previous);
                adjustControlBefore(s, c, k);
            } else {
                setShapeVertexKind(s, c, previous, kVertexStraightAfter, kKindClear);
            }
            changed = true;
        }
    }
    // Without a selected point or segment to work on, the item is not marked changed.
    if (!changed) return false;
    CommitEditedShape(item, s);
    return true;
}
