/*
 * Gathers independent helpers for page items: rectangles and regions, containment, outline points,
 * dash patterns, polygons, line drawing and lookups in format tables. The functions keep no state
 * here between calls; they answer by value or pointer, or change the record or points handed to
 * them. The table lookups share one bounds check, and the pen adjustment builds on the unit
 * normal. Most coordinates are 16.16 fixed values, while the short rectangles and polygons use
 * whole 16-bit ones.
 */
#include "items/item_utilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "geometry/region_ref.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "geometry/fixed_matrix.h"
#include "geometry/fixed_values.h"
#include "geometry/shape_handle.h"
#include "geometry/vertex_kinds.h"
#include "items/prototype_items.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/regions.h"

namespace {
constexpr Fixed kOne = 0x10000;
// Components of the unit normal this small count as zero.
constexpr Fixed kNormalEpsilon = 16;
// The plane of page-item coordinates: 3276.8 points each way from the origin.
constexpr Fixed kPlaneExtent = static_cast<Fixed>(3276.8 * 65536);

int32_t roundToWhole(Fixed v) { return static_cast<int32_t>(std::lround(v / 65536.0)); }
}  // namespace

bool isEmptyShortRect(const IntRect& r) { return !(r.left < r.right && r.top < r.bottom); }

bool shortRectsEqual(const IntRect& a, const IntRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The sums are narrowed to 16 bits, not clamped, so the moved edges must still fit that range.
void offsetShortRect(IntRect& r, int16_t dh, int16_t dv) {
    r.left = static_cast<int16_t>(r.left + dh);
    r.right = static_cast<int16_t>(r.right + dh);
    r.top = static_cast<int16_t>(r.top + dv);
    r.bottom = static_cast<int16_t>(r.bottom + dv);
}

LongRect shortRectToLongRect(const IntRect& r) { return {r.left, r.top, r.right, r.bottom}; }

void setRegionToShortRect(HRGN region, const IntRect& r) { SetRectRgn(region, r.left, r.top, r.right, r.bottom); }

void copyRegionInto(HRGN source, HRGN destination) { CombineRgn(destination, source, 0, kCombineCopy); }

bool itemInsideItem(const ItemObject* a, const ItemObject* b) {
    if (!a || !b) return false;
    // b's complement within the plane of the page-item coordinates, met by a's area.
    const FixedRect plane{-kPlaneExtent, -kPlaneExtent, kPlaneExtent, kPlaneExtent};
    // a lies inside b when it meets nothing of the plane left after b is cut out. An empty a
    // answers false; an empty b leaves the whole plane, which a then meets. The three references
    // are released at the single exit below, so nothing may return in between.
    RegionRef outside = newRectRegionRef(&plane, kRegionFlagShape);
    RegionRef areaA = regionRefFromShape(itemOutlineShape(*a));
    RegionRef areaB = regionRefFromShape(itemOutlineShape(*b));
    bool inside = false;
    if (!regionRefIsEmpty(&areaA) && !regionRefIsUnusable(&outside)) {
        if (!regionRefIsEmpty(&areaB)) subtractRegionRef(&outside, &areaB, &outside);
        inside = !regionRefsIntersect(&areaA, &outside, nullptr);
    }
    disposeRegionRef(&outside);
    disposeRegionRef(&areaA);
    disposeRegionRef(&areaB);
    return inside;
}

FixedPoint outlineFirstPoint(const ItemObject& item) {
    const uint16_t code = item.shapeCode & kShapeCodeMask;
    if (ownsShapeHandleCode(code)) {
        // The second and third words of the shape's data.
        ShapeHandle shape = itemShapeHandle(item);
        // Twelve bytes cover the skipped first word and the two read here; a shorter shape answers
        // the origin.
        if (!shape || HandleSize(shape) < 12) return {0, 0};
        int32_t words[2];
        std::memcpy(words, *shape + 4, sizeof words);
        return {words[0], words[1]};
    }
    if (code <= 12) return {item.outline[0], item.outline[1]};
    return {0, 0};
}

// True tells the caller that the line runs upwards, or level and to the left, and is to be
// reversed; the points themselves are not swapped here. From y 50 to y 20, code 0 becomes 2. A
// code outside 0 to 3 stays, still with true.
bool reverseCornerCode(int16_t* code, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!code || !(y1 > y2 || (y1 == y2 && x1 > x2))) return false;
    // Corner codes name the corner a line starts from: 0 top left, 1 top right, 2 bottom
    // right, 3 bottom left; a reversed line starts from the opposite corner.
    static constexpr int16_t kReversed[4] = {2, 3, 0, 1};
    if (*code >= 0 && *code < 4) *code = kReversed[*code];
    return true;
}

// Swaps in place, so both arguments may change; the answer refers to a, then the upper point, or
// the left one at equal v.
LongPoint& orderPointPair(LongPoint& a, LongPoint& b) {
    if (a.v > b.v || (a.v == b.v && a.h > b.h)) std::swap(a, b);
    return a;
}

// Even entries are dashes, odd ones gaps: each dash grows by s at the cost of the gap after it, so
// 10, 4, 10, 4 with s 1 becomes 11, 3, 11, 3. Clearing pendingPhase keeps a second call from
// shifting again.
void shiftDashPhase(Fixed s, DashPhaseRecord& dash) {
    int32_t n = std::clamp<int32_t>(dash.count, 0, DashPhaseRecord::kMaxLengths);
    if (dash.solid == 1 || dash.pendingPhase == 0 || n < 2) return;
    dash.pendingPhase = 0;
    if (dash.scaled && dash.scale != 0) s = FixedDivide(s, dash.scale);
    Fixed* L = dash.lengths;
    for (int32_t i = 0; i < n - 1; i += 2) {
        L[i] += s;
        if (L[i + 1] > s) {
            L[i + 1] -= s;
            continue;
        }
        const Fixed e = s - L[i + 1];
        if (i == n - 2) {
            L[i] -= e;
            dash.count = static_cast<int16_t>(n);
            return;
        }
        // The gap is passed: this dash and the next one become one.
        L[i] = L[i] + L[i + 2] - e;
        // With 10, 4, 10, 4 and s 5 the first dash becomes 15 + 10 - 1 = 24 and the list 24, 4,
        // still 28 long. The last pair has returned above, so the count moved is never negative.
        std::memmove(L + i + 1, L + i + 3, sizeof(Fixed) * static_cast<size_t>(n - i - 3));
        n -= 2;
    }
    // An odd count ends in a dash without a gap of its own, which grows into the gap before it:
    // 10, 4, 10 with s 1 leaves the loop as 11, 3, 10 and ends as 11, 2, 11.
    if (n % 2 == 1 && n >= 3) {
        if (L[n - 2] > s) {
            L[n - 1] += s;
            L[n - 2] -= s;
        } else {
            L[n - 3] += L[n - 2] + L[n - 1] - s;
            n -= 2;
        }
    }
    dash.count = static_cast<int16_t>(n);
}

Handle buildClosedPolygon(const IntPoint* points, int32_t pointCount, const int16_t* list) {
    const int32_t n = list ? list[0] : 0;
    if (n < 1 || !points) return nullptr;
    // A size word and four bounds words take 10 bytes, the n + 1 points 4 each: three corners give
    // 26. The size must fit 16 bits. The bounds start inverted so that the first point replaces
    // all four.
    std::vector<int16_t> words{static_cast<int16_t>(4 * n + 14), INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
    for (int32_t i = 1; i <= n + 1; ++i) {
        const int16_t index = list[i <= n ? i : 1];
        // The first corner is written again at the end to close the polygon. A bad index can
        // return at once, as no handle has been made yet.
        if (index < 0 || index >= pointCount) return nullptr;
        const IntPoint& p = points[index];
        words.push_back(p.v);
        words.push_back(p.h);
        words[1] = std::min(words[1], p.v);
        words[2] = std::min(words[2], p.h);
        words[3] = std::max(words[3], p.v);
        words[4] = std::max(words[4], p.h);
    }
    Handle h = HandleNew(static_cast<int32_t>(words.size() * 2));
    if (h) std::memcpy(*h, words.data(), words.size() * 2);
    return h;
}

// The normal is (dv, -dh) over the length: a line to the right gives U 0 and V -1. Coinciding
// points give 0, 0 instead of a division by zero.
LineNormal unitNormalOfLine(PenPoint a, PenPoint b) {
    const double dh = double(b.h) - a.h, dv = double(b.v) - a.v;
    const double length = std::hypot(dh, dv);
    if (length == 0) return {0, 0};
    return {static_cast<Fixed>(std::lround(dv / length * kOne)), static_cast<Fixed>(std::lround(-dh / length * kOne))};
}

void lineEndPointsForPen(PenPoint p1, PenPoint p2, PenPoint* out1, PenPoint* out2, bool scaleFlag, bool orderFlag,
                         Fixed scale) {
    if (scaleFlag) {
        for (PenPoint* p : {&p1, &p2}) {
            p->h = FixedMultiply(p->h, scale);
            p->v = FixedMultiply(p->v, scale);
        }
    }
    // A and B refer to p1 and p2 themselves, so the changes below reach the outputs in the
    // caller's order whichever direction is chosen.
    PenPoint& A = orderFlag ? p1 : p2;
    PenPoint& B = orderFlag ? p2 : p1;
    const auto [U, V] = unitNormalOfLine(A, B);
    if (std::abs(V) <= kNormalEpsilon) {
        (B.v > A.v ? B : A).v -= kOne;
    } else if (std::abs(U) <= kNormalEpsilon) {
        (B.h > A.h ? B : A).h -= kOne;
    } else {
        const Fixed P = std::abs(FixedMultiply(U, V)), UU = FixedMultiply(U, U), VV = FixedMultiply(V, V);
        if (U > 0 && V > 0) {
            A = {A.h - VV, A.v + P};
            B = {B.h + P, B.v - (kOne - VV)};
        } else if (U < 0 && V < 0) {
            A = {A.h + VV, A.v - P};
            B = {B.h - P, B.v + (kOne - VV)};
        } else if (U > 0) {
            A = {A.h + P, A.v + UU};
            B = {B.h - UU, B.v - (kOne - UU)};
        } else {
            A = {A.h - P, A.v - UU};
            B = {B.h + (kOne - UU), B.v + P};
        }
    }
    // The direction picks the side: a level line from h 0 to 100 at v 0 is first shortened to 99;
    // run rightwards its V is -1 and it moves up to v -1, run leftwards it stays at v 0.
    if (V < 0) {
        A.v -= kOne;
        B.v -= kOne;
    }
    if (U < 0) {
        A.h -= kOne;
        B.h -= kOne;
    }
    *out1 = {roundToWhole(p1.h), roundToWhole(p1.v)};
    *out2 = {roundToWhole(p2.h), roundToWhole(p2.v)};
}

namespace {

// The whole entry must fit: in a table of 100 bytes with 40-byte records, index 1 is found and
// index 2 gives null. The pointer leads into the table's own block, so do not keep it while the
// table is resized.
template <class T>
T* tableEntry(Handle table, int32_t index) {
    if (!table || index < 0 || static_cast<int64_t>(index + 1) * int64_t(sizeof(T)) > HandleSize(table)) return nullptr;
    return HandleAs<T>(table) + index;
}

}  // namespace

StoryRun* paragraphRunAt(const Story* story, int32_t index) {
    // The story's count is tested besides the table's size, as the table may have room beyond the
    // runs in use; tableEntry refuses a negative index.
    if (!story || index >= story->paragraphRunCount()) return nullptr;
    return tableEntry<StoryRun>(story->paragraphRunTable(), index);
}

ParagraphFormatRecord* paragraphFormatAt(Handle table, int32_t index) {
    return tableEntry<ParagraphFormatRecord>(table, index);
}

CharacterFormatRecord* characterFormatAt(Handle table, int32_t index) {
    return tableEntry<CharacterFormatRecord>(table, index);
}

uint8_t twoBitStateOf(const ItemObject& item) {
    return static_cast<uint8_t>((item.firstFlags & kTwoBitStateMask) >> kTwoBitStateShift);
}

uint8_t oneBitStateOf(const ItemObject& item) { return (item.firstFlags & kOneBitStateMask) ? 1 : 0; }

bool isCurveVertex(Handle shape, int16_t contour, int16_t i) {
    if (shapeVertexKind(shape, contour, i) & kVertexSelected) return true;
    // The largest index has no successor: i + 1 would wrap to a negative number.
    if (i == INT16_MAX) return false;
    const uint8_t next = shapeVertexKind(shape, contour, static_cast<int16_t>(i + 1));
    return (next & kVertexSelected) && (next & kVertexSmoothOrSymmetric);
}

void drawFixedLine(FixedPoint p1, FixedPoint p2, const FixedMatrix* matrix, bool scaleFlag, Fixed scale) {
    PackedIntPoint ends[2];
    int n = 0;
    for (FixedPoint p : {p1, p2}) {
        if (matrix) p = transformPoint(p.v, p.h, matrix);
        if (scaleFlag) p = scaleFixedPoint(scale, p.v, p.h);
        ends[n++] = fixedPairToPoint(p.v, p.h);
    }
    // The packed point holds v in the high half and h in the low one; the casts bring back the
    // sign, so a low half of 0xFFFF is -1.
    auto h = [](PackedIntPoint p) { return static_cast<int16_t>(p & 0xFFFF); };
    auto v = [](PackedIntPoint p) { return static_cast<int16_t>(p >> 16); };
    PenMoveTo(h(ends[0]), v(ends[0]));
    PenLineTo(h(ends[1]), v(ends[1]));
}

// The counter rises before use: from 0, the first value gets number 1.
void appendNumbered(NumberedList& list, int32_t value) { list.insert(value, ++list.counter); }

ItemObject* itemOrDefault(const ItemOrDefault& holder, const ItemObject& item) {
    return holder.useDefault ? prototypeOfKind(prototypeItems(), item.kind) : holder.item;
}
