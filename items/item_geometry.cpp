/*
 * Measures, moves, resizes and reshapes a page item through the words of its outline block, and
 * builds the outline polygon from them. The low byte of the shape code decides what the words mean
 * (two end points, a rectangle with a corner size, or a shape handle in the first word), so the
 * code is tested before the words are used. Position and size changes end in invalidateItem, while
 * a corner change goes through setItemShapeAndKind. Coordinates are 16.16 fixed point with v
 * growing downward; angles and curves are worked out in double and rounded back.
 */
#include "items/item_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "geometry/contour_direction.h"
#include "geometry/fixed_values.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "toolbox/fixed_math.h"

namespace {
uint16_t codeOf(const ItemObject& item) { return item.shapeCode & kShapeCodeMask; }

constexpr double kOneAsDouble = 65536.0;
// Rounds to the nearest 1/65536 and holds the result within 32 bits before the cast, since casting
// an out-of-range double is undefined. 1.5 gives 98304.
Fixed toFixed(double value) {
    const double scaled = std::round(value * kOneAsDouble);
    return static_cast<Fixed>(std::clamp(scaled, -2147483647.0, 2147483647.0));
}
// Outlines far out on the plane stay at its edge rather than wrap around.
Fixed saturatingAdd(Fixed a, Fixed b) {
    return static_cast<Fixed>(std::clamp<int64_t>(int64_t(a) + b, kFixedMin, kFixedMax));
}
}  // namespace

bool isLineShapeCode(uint16_t code) { return code == 1 || code == 2; }
bool ownsShapeHandleCode(uint16_t code) { return code == 3 || code == 4 || code == 10 || code == 11; }
bool isRectangleLikeCode(uint16_t code) { return code >= 5 && code <= 9; }
bool hasShapeCode5To9(const ItemObject* item) {
    return item && item->kind == kItemPlain && isRectangleLikeCode(codeOf(*item));
}

bool itemIsSpecialBox(const ItemObject* item) {
    return item && codeOf(*item) == 5 && item->kind != kItemSpread && item->kind != kItemGroup;
}

ShapeHandle itemShapeHandle(const ItemObject& item) {
    // The code has to be tested first: for the other shapes the first word is a coordinate, and
    // reading it as a handle reference would give a wild handle.
    if (!ownsShapeHandleCode(codeOf(item))) return nullptr;
    return Handle::fromRef(static_cast<uint32_t>(item.outline[0]));
}

void disposeItemShapeHandle(ItemObject& item) {
    ShapeHandle shape = itemShapeHandle(item);
    if (!shape) return;
    disposeHandleRef(&shape);
    // Cleared so that the block no longer refers to the disposed handle when it is next read.
    item.outline[0] = 0;
}

void itemBounds(const ItemObject& item, FixedRect* bounds) {
    const int32_t* w = item.outline;
    const uint16_t code = codeOf(item);
    // A line may run in any direction, so its ends are sorted: from (100, 20) to (50, 80) the
    // bounds are top 50, left 20, bottom 100, right 80. A rectangle's words are taken as they
    // stand, unsorted.
    if (isLineShapeCode(code)) {
        *bounds = {std::min(w[0], w[2]), std::min(w[1], w[3]), std::max(w[0], w[2]), std::max(w[1], w[3])};
    } else if (isRectangleLikeCode(code)) {
        *bounds = {w[0], w[1], w[2], w[3]};
    } else if (ShapeHandle shape = itemShapeHandle(item); shape && *shape) {
        shapeBounds(shape, bounds);
    } else {
        *bounds = kEmptyFixedRect;
    }
}

// Either result pointer may be null. For an item without an outline the origin is the corner of
// the empty rectangle, so a caller tests the bounds with hasBounds before using it.
void itemPositionOnPage(const ItemObject& item, FixedRect* bounds, FixedPoint* origin) {
    FixedRect r;
    itemBounds(item, &r);
    if (bounds) *bounds = r;
    if (origin) *origin = {r.top, r.left};
}

void setItemSizeAndOrigin(ItemObject& item, FixedPoint origin, ItemSize size) {
    const uint16_t code = codeOf(item);
    if (isRectangleLikeCode(code)) {
        item.outline[0] = origin.v;
        item.outline[1] = origin.h;
        item.outline[2] = saturatingAdd(origin.v, size.v);
        item.outline[3] = saturatingAdd(origin.h, size.h);
    } else if (ShapeHandle shape = itemShapeHandle(item); shape && *shape) {
        FixedRect from;
        shapeBounds(shape, &from);
        const FixedRect to{origin.v, origin.h, saturatingAdd(origin.v, size.v), saturatingAdd(origin.h, size.h)};
        // An unchanged size needs only a shift, which avoids the scaling between rectangles and
        // its rounding. offsetShape takes the horizontal distance first, unlike the v, h order of
        // the points here.
        if (from.bottom - from.top == size.v && from.right - from.left == size.h) {
            offsetShape(shape, to.left - from.left, to.top - from.top);
        } else {
            mapShapeBetweenRects(shape, &from, &to);
        }
        invalidateShapeBounds(shape, -1);
    }
    // Reached for lines too, although their words were left as they were.
    item.invalidateItem(511);
}

void moveItemOutlineBy(ItemObject& item, Fixed dv, Fixed dh) {
    const uint16_t code = codeOf(item);
    if (isLineShapeCode(code) || isRectangleLikeCode(code)) {
        item.outline[0] += dv;
        item.outline[1] += dh;
        item.outline[2] += dv;
        item.outline[3] += dh;
    } else if (ShapeHandle shape = itemShapeHandle(item); shape && *shape) {
        offsetShape(shape, dh, dv);
    }
    item.invalidateItem(511);
}

void setCornerRadius(ItemObject& item, Fixed radius) {
    const uint16_t code = codeOf(item);
    // A text box qualifies only while its shape is not a line; a plain item must have one of the
    // codes 5 to 9.
    const bool takesRadius = item.kind == kItemPictureBox || item.kind == kItemLine ||
                             (item.kind == kItemTextBox && !hasLineShape(&item)) ||
                             hasShapeCode5To9(&item);
    if (!takesRadius) return;
    // A plain rectangle becomes a rounded one and back; the other rectangle-like shapes
    // keep their code and take the radius.
    uint16_t newCode = code;
    // Radius 0 turns concave (7) and bevelled (8) corners into a plain rectangle as well, so a
    // later nonzero radius asks for rounded corners (6), not the former style.
    if (code == 5 && radius != 0) newCode = 6;
    else if (code >= 6 && code <= 8 && radius == 0) newCode = 5;
    // Leaves early for an oval (9) and for a plain rectangle given radius 0, where nothing would
    // change.
    if (!((code == 5 && radius != 0) || (code >= 6 && code <= 8))) return;
    int32_t words[5];
    std::copy_n(item.outline, 5, words);
    // Stored as given, but itemOutlineShape draws with half of this word: a value of 12 points
    // gives arcs of 6 points.
    words[4] = radius;
    setItemShapeAndKind(&item, words, static_cast<uint8_t>(newCode), nullptr);
}

void itemAnchorPoints(const ItemObject& item, FixedPoint* first, FixedPoint* second) {
    *first = {item.outline[0], item.outline[1]};
    *second = {item.outline[2], item.outline[3]};
}

// The caller must know that the item is a line: the code is not tested, and on a shape-handle item
// the first word written would replace the handle.
void setItemAnchorPoints(ItemObject& item, FixedPoint first, FixedPoint second) {
    item.outline[0] = first.v;
    item.outline[1] = first.h;
    item.outline[2] = second.v;
    item.outline[3] = second.h;
    item.invalidateItem(511);
}

// The axis directions are answered exactly, without trigonometry. The zero vector falls into the
// first test and gives 90. dv is negated because v grows down: dv -1 with dh 1 points up and right
// and gives 45.
Fixed lineAngleOf(Fixed dv, Fixed dh) {
    if (dh == 0) return dv > 0 ? -90 * 0x10000 : 90 * 0x10000;
    if (dv == 0) return dh > 0 ? 0 : 180 * 0x10000;
    return toFixed(std::atan2(-static_cast<double>(dv), static_cast<double>(dh)) * 180.0 / M_PI);
}

void getLineGeometry(const ItemObject& item, int16_t mode, Fixed values[4]) {
    FixedPoint p, q;
    itemAnchorPoints(item, &p, &q);
    // Any mode outside 1 to 3 is treated like mode 0, here and in setLineGeometry, so the two stay
    // each other's inverse.
    if (mode < 1 || mode > 3) {
        values[0] = p.v, values[1] = p.h, values[2] = q.v, values[3] = q.h;
        return;
    }
    // For ends (0, 0) and (-72, 72) in points, mode 2 gives the reference (-36, 36), a length of
    // about 101.82 and the angle 45.
    const FixedPoint ref = mode == 1 ? p : mode == 3 ? q : FixedPoint{p.v + (q.v - p.v) / 2, p.h + (q.h - p.h) / 2};
    values[0] = ref.v;
    values[1] = ref.h;
    values[2] = fixedHypot(q.h - p.h, q.v - p.v);
    values[3] = lineAngleOf(q.v - p.v, q.h - p.h);
}

void setLineGeometry(ItemObject& item, int16_t mode, const Fixed values[4]) {
    if (mode < 1 || mode > 3) {
        setItemAnchorPoints(item, {values[0], values[1]}, {values[2], values[3]});
        return;
    }
    const double length = values[2] / kOneAsDouble, angle = values[3] / kOneAsDouble * M_PI / 180.0;
    const double dv = -length * std::sin(angle), dh = length * std::cos(angle);
    const double rv = values[0] / kOneAsDouble, rh = values[1] / kOneAsDouble;
    // Where the first point lies from the reference point, as a fraction of the line's vector; the
    // second lies one whole vector further. Mode 2 with reference (100, 100), length 50 and angle
    // 0 gives (100, 75) and (100, 125).
    const double start = mode == 1 ? 0.0 : mode == 2 ? -0.5 : -1.0;
    const FixedPoint p{toFixed(rv + start * dv), toFixed(rh + start * dh)};
    const FixedPoint q{toFixed(rv + (start + 1.0) * dv), toFixed(rh + (start + 1.0) * dh)};
    setItemAnchorPoints(item, p, q);
}

namespace {

constexpr uint16_t kRoundedCorners = 6, kConcaveCorners = 7, kBevelledCorners = 8, kOvalShape = 9;
// Points per quarter turn of a curve of radius r (16.16 units): enough that no chord strays
// more than a hundredth of a point from the arc (r (1 - cos(pi / 4n)) is about
// r pi^2 / 32n^2), at least 16 and at most 256, so that printed and enlarged curves stay
// smooth. The contour of four quarters then stays within a shape's 16-bit point count.
constexpr double kChordError = 0.01 * 65536;
int quarterSteps(double r) {
    // A radius of 72 points (4718592 units) gives the square root of about 2221, rounded up to 48
    // steps.
    const double n = std::ceil(std::sqrt(std::max(r, 0.0) * M_PI * M_PI / (32 * kChordError)));
    return int(std::clamp(n, 16.0, 256.0));
}

// The contour of the rectangle-like shape `code` within b, clockwise from the top left.
std::vector<FixedPoint> interiorContour(uint16_t code, const FixedRect& b, Fixed cornerRadius) {
    const double top = b.top, left = b.left, bottom = b.bottom, right = b.right;
    const double halfH = (right - left) / 2, halfV = (bottom - top) / 2;
    std::vector<FixedPoint> out;
    // The sums are already in 16.16 units, so the division only cancels toFixed's scaling; what
    // remains is its rounding and clamping.
    const auto add = [&out](double v, double h) { out.push_back({toFixed(v / kOneAsDouble), toFixed(h / kOneAsDouble)}); };
    if (code == kOvalShape) {
        const double cv = top + halfV, ch = left + halfH;
        const int steps = quarterSteps(std::max(halfH, halfV));
        // Starts at the top middle and goes clockwise by way of the right side. The start is not
        // repeated at the end, since itemOutlineShape closes the contour.
        for (int i = 0; i < 4 * steps; ++i) {
            const double a = M_PI * i / (2 * steps);
            add(cv - halfV * std::cos(a), ch + halfH * std::sin(a));
        }
        return out;
    }
    // A radius larger than half the shorter side meets itself: it is held there.
    const double r = std::clamp(double(cornerRadius), 0.0, std::min(halfH, halfV));
    // Each corner: its point, and the directions from it along the two sides it joins.
    struct Corner { double v, h, dv1, dh1, dv2, dh2; };
    // The first direction runs back along the side the contour arrives on, the second along the
    // side it leaves on. Both this and the order of the corners keep the contour clockwise.
    const Corner corners[4] = {{top, left, 1, 0, 0, 1},
                               {top, right, 0, -1, 1, 0},
                               {bottom, right, -1, 0, 0, -1},
                               {bottom, left, 0, 1, -1, 0}};
    for (const Corner& c : corners) {
        // A corner size of 1 passes the caller's test for a positive size but halves to 0, and
        // then gives square corners.
        if (r <= 0) {
            add(c.v, c.h);
            continue;
        }
        if (code == kBevelledCorners) {
            add(c.v + c.dv1 * r, c.h + c.dh1 * r);
            add(c.v + c.dv2 * r, c.h + c.dh2 * r);
            continue;
        }
        // A quarter turn from the first side's point to the second's: about the point a
        // radius in along both sides for rounded corners (bulging out), about the corner
        // itself for concave ones (bulging in).
        const bool concave = code == kConcaveCorners;
        const double ov = concave ? c.v : c.v + (c.dv1 + c.dv2) * r, oh = concave ? c.h : c.h + (c.dh1 + c.dh2) * r;
        const double sign = concave ? 1 : -1;
        const int steps = quarterSteps(r);
        // Both ends of the arc are included. With r = 10 at a top left corner (0, 0), either arc
        // runs from (10, 0) to (0, 10); halfway, the rounded one passes (2.93, 2.93) and the
        // concave one (7.07, 7.07).
        for (int i = 0; i <= steps; ++i) {
            const double a = M_PI * i / (2 * steps);
            const double first = r * (concave ? std::cos(a) : std::sin(a)), second = r * (concave ? std::sin(a) : std::cos(a));
            add(ov + sign * (c.dv1 * first + c.dv2 * second), oh + sign * (c.dh1 * first + c.dh2 * second));
        }
    }
    return out;
}

}  // namespace

ShapeHandle itemOutlineShape(const ItemObject& item) {
    if (ShapeHandle shape = itemShapeHandle(item); shape && *shape) {
        // The duplicate replaces the local reference, so the caller can change or dispose the
        // result without touching the item's own shape.
        ShapeHandle copy = shape;
        duplicateShapeInPlace(&copy);
        return copy;
    }
    FixedRect bounds;
    itemBounds(item, &bounds);
    if (bounds.top > bounds.bottom) return newEmptyShape();
    const uint16_t code = codeOf(item);
    const Fixed cornerSize = item.outline[4];
    const bool curved = code == kOvalShape || ((code == kRoundedCorners || code == kConcaveCorners ||
                                                code == kBevelledCorners) && cornerSize > 0);
    // Bounds without height or width, such as those of a horizontal line, also stop here, so
    // interiorContour gets a rectangle with a positive half side to clamp the radius to.
    if (!curved || bounds.top >= bounds.bottom || bounds.left >= bounds.right) return newRectShape(bounds);
    // The outline block keeps the corner size: twice the radius the corners are drawn with.
    std::vector<FixedPoint> points = interiorContour(code, bounds, cornerSize / 2);
    points.push_back(points.front());
    // At most 4 * 257 corner points and the closing one, 1029 in all, so the cast to 16 bits loses
    // nothing.
    return newShapeFromPoints(points.data(), int16_t(points.size()));
}

DocumentBusyScope::DocumentBusyScope(const ItemObject& item) {
    if (DocumentRecord* document = documentOfItem(&item)) {
        flags_ = &document->busyFlags;
        // Keeping the old bit lets scopes nest: an inner scope finds 1 and puts back 1, and only
        // the outermost clears it. The document must outlive the scope, which holds a pointer into
        // it.
        saved_ = *flags_ & 1;
        *flags_ |= 1;
    }
}

DocumentBusyScope::~DocumentBusyScope() {
    // Only bit 0 is put back; changes made to the other flags during the scope remain.
    if (flags_) *flags_ = static_cast<uint8_t>((*flags_ & ~1) | saved_);
}
