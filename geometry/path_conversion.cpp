// Shapes to path objects and back. A path built from a shape yields one start element per
// figure, then its segments, the last end point carrying the close bit; reading the
// element list back follows that grammar, looking at most two elements ahead.
#include "geometry/path_conversion.h"

#include <cmath>

#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_offset.h"
#include "geometry/shape_transform.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

// Contours become path figures and path elements become contours here, with coordinates crossing
// between 16.16 integers and doubles by a factor of 65536, h as x and v as y. Reading a path
// gathers the controls on both sides of an anchor into one vertex. The path operations rest on
// both directions: operands turn into temporary shapes, a shape operation runs on them, and its
// result is written back as a path. The operands are converted before the destination's old path
// is released, and that order must stay.
PathPoint pathPoint(FixedPoint p) { return {p.h / 65536.0, p.v / 65536.0}; }

void addContour(PathObject* path, ShapeHandle s, int c) {
    path->beginFigure();
    const ShapeContour* contour = contourAt(*s, c);
    const FixedPoint* p = contourPoints(contour);
    const int n = contourPointCount(contour);
    if (isBezierContour(contour)) {
        // A Bezier contour holds three points per vertex: control before, anchor, control after.
        // With n = 9 there are three vertices and two curves, p[1..4] and p[4..7]; the outermost
        // controls p[0] and p[8] belong to no curve and are not written.
        for (int k = 0; k + 1 < n / 3; ++k) {
            PathPoint q[4] = {pathPoint(p[3 * k + 1]), pathPoint(p[3 * k + 2]), pathPoint(p[3 * k + 3]),
                              pathPoint(p[3 * k + 4])};
            path->addCurve(&q[0], &q[1], &q[2], &q[3]);
        }
    } else {
        // n points give n - 1 lines; no line is written from the last point back to the first.
        for (int i = 1; i < n; ++i) {
            PathPoint from = pathPoint(p[i - 1]), to = pathPoint(p[i]);
            path->addLine(&from, &to);
        }
    }
    if (isContourClosed(contour)) path->closeFigure();
}

// The element list with a look past its end that sees no element.
class Elements {
public:
    explicit Elements(PathObject* path) {
        PathElementListInit(&list_);
        path->getElements(&list_, &count_);
    }
    ~Elements() { PathElementListFree(&list_); }
    // The destructor frees list_, so a copy would free the same list a second time.
    Elements(const Elements&) = delete;
    Elements& operator=(const Elements&) = delete;

    int32_t count() const { return count_; }
    PathElement at(int32_t i) const {
        PathElement e;
        // An index outside the list keeps kind 0, which lets pathToShape look past the end without
        // a range check of its own.
        e.kind = 0;
        if (i >= 0 && i < count_) PathElementAt(&list_, &e, i);
        return e;
    }

private:
    PathElementList list_;
    int32_t count_ = 0;
};

// A FixedPoint holds v before h, so y comes first here.
FixedPoint fixedOf(const PathElement& e) { return {pathCoordinateToFixed(e.y), pathCoordinateToFixed(e.x)}; }

// preset is the answer that stands if isEmpty leaves its argument unwritten: 0 lets the caller
// carry on with the path, 1 makes it count as empty.
bool isEmptyPath(PathObject* path, uint8_t preset) {
    uint8_t empty = preset;
    path->isEmpty(&empty);
    return empty != 0;
}

// A path that yields no shape still has to take part as an operand, so an empty shape stands in
// for it. The caller owns either one.
ShapeHandle shapeOrEmpty(PathObject* path) {
    ShapeHandle s = pathToShape(path);
    return s ? s : newEmptyShape();
}

// Releases dest's path and gives it the path of r.
void replaceDestination(PathObject** dest, ShapeHandle r) {
    if (!dest) return;
    if (*dest) {
        // The old path goes first; if no new one can be made, dest ends up null.
        ShapeDispose(*dest);
        *dest = nullptr;
    }
    *dest = shapeToRegion(&r);
}

using ShapeOperation = bool (*)(ShapeHandle, ShapeHandle, ShapeHandle);

// Runs op on the two operand shapes, gives dest the result's path and disposes all three.
bool operateAndReplace(ShapeHandle a, ShapeHandle b, PathObject** dest, ShapeOperation op) {
    ShapeHandle r = newEmptyShape();
    // The answer is the operation's own; dest is replaced whatever it says.
    bool answer = op(a, b, r);
    replaceDestination(dest, r);
    disposeHandleRef(&a);
    disposeHandleRef(&b);
    disposeHandleRef(&r);
    return answer;
}

bool combinePaths(PathObject* first, PathObject* second, PathObject** dest, ShapeOperation op) {
    if (!first || !second) return false;
    if (isEmptyPath(first, 0) && isEmptyPath(second, 0)) return false;
    // Both operands are already converted to shapes when the call starts to replace dest, which is
    // what allows dest to hold one of them. A single empty operand goes on as an empty shape.
    return operateAndReplace(shapeOrEmpty(first), shapeOrEmpty(second), dest, op);
}

}  // namespace

Fixed pathCoordinateToFixed(double c) {
    double scaled = c * 65536.0;
    // NaN fails both range tests below and would reach the cast, where its result is undefined.
    if (std::isnan(scaled)) return 0;
    // The cast cuts toward zero, so half a unit is added away from zero first: -1.5 units become
    // -2.0 and give -2.
    scaled = scaled < 0 ? scaled - 0.5 : scaled + 0.5;
    // The limits are tested before the cast because converting a double outside the integer's
    // range is undefined. Infinities end here too.
    if (scaled >= 2147483647.0) return kFixedMax;
    if (scaled <= -2147483648.0) return kFixedMin;
    return static_cast<Fixed>(scaled);  // drops the fraction
}

PathObject* shapeToRegion(const ShapeHandle* ref) {
    if (!ref || !*ref || !**ref) return nullptr;
    PathObject* path = PathObjectNew(1);
    if (!path) return nullptr;
    ShapeHandle s = *ref;
    // An empty shape gives a path without figures, so null stays reserved for a missing shape or a
    // failed allocation.
    if (isEmptyShape(s)) return path;
    if (isShapeRectangle(s)) {
        FixedRect b;
        shapeBounds(s, &b);
        const double ltrb[4] = {b.left / 65536.0, b.top / 65536.0, b.right / 65536.0, b.bottom / 65536.0};
        path->addRectangle(ltrb);
        return path;
    }
    for (int c = 0; c < contourCount(s); ++c) addContour(path, s, c);
    return path;
}

namespace {
// Whether the figure that starts at element `first` has a curve segment (a control point
// of one; a lone end point is no curve).
bool figureHasCurves(const Elements& list, int32_t first) {
    for (int32_t i = first + 1; i < list.count(); ++i) {
        const int32_t kind = list.at(i).kind;
        // The start flag comes combined with a line or curve kind, hence the bit test. The next
        // figure's start ends the search, so its curves do not count for this one.
        if (kind & kPathStart) return false;
        if (kind == kPathCurve) return true;
    }
    return false;
}
}  // namespace

// A vertex needs the control after its anchor, which stands one element further on, so the step
// that writes the anchor also consumes that control. The next curve step then begins at a second
// control. For start, c1, c2, closing end, the start step takes two elements and the curve step
// the other two, making two vertices.
ShapeHandle pathToShape(PathObject* path) {
    if (!path) return nullptr;
    Elements list(path);
    if (list.count() <= 0) return nullptr;
    ShapeHandle s = newEmptyShape();
    if (!s) return nullptr;
    int16_t c = 0;
    PathElement start;
    start.kind = 0;
    PathElement follower;
    follower.kind = 0;
    int16_t firstVertex = -1;
    // False means that the next plain curve element is a first control following a line, and that
    // the vertex before it has still to be written.
    bool lineDone = true;
    auto vertex = [&](FixedPoint before, FixedPoint anchor, FixedPoint after) {
        return insertContourVertex(&s, c, -1, 0, before, anchor, after);
    };
    auto corner = [&](const PathElement& e) {
        FixedPoint p = fixedOf(e);
        // Both controls lie on the anchor, which makes the sides next to it straight.
        return vertex(p, p, p);
    };
    for (int32_t i = 0; i < list.count(); ++i) {
        const PathElement e = list.at(i), next = list.at(i + 1);
        switch (e.kind) {
        case kPathStart | kPathLine:
            // A figure that starts with a line may go on with curves (glyph outlines do):
            // it is a Bezier contour then, or its curves would become chords.
            c = appendEmptyContour(&s, figureHasCurves(list, i) ? kContourBezier : 0);
            start = e;
            follower = next;
            corner(e);
            break;
        case kPathStart | kPathCurve:
            start = e;
            follower = next;
            firstVertex = -1;  // an earlier figure's first vertex is not this one's
            c = appendEmptyContour(&s, kContourBezier);
            if (next.kind == kPathCurve) {
                ++i;
                firstVertex = vertex(fixedOf(e), fixedOf(e), fixedOf(next));
                if (firstVertex < 0) {
                    disposeHandleRef(&s);
                    return nullptr;
                }
            } else if (next.kind == kPathLine) {
                lineDone = false;
                // The first vertex is a corner in this case. Changing the kind keeps a closing
                // curve from overwriting its incoming control.
                start.kind = kPathStart | kPathLine;
                corner(e);
            }
            break;
        case kPathLine:
            // A line's end that begins a curve needs the curve's first control, so its vertex is
            // left to the curve case.
            if (next.kind == kPathCurve) lineDone = false;
            else corner(e);
            break;
        case kPathCurve:
            if (!lineDone) {
                const PathElement before = list.at(i - 1);
                vertex(fixedOf(before), fixedOf(before), fixedOf(e));
                lineDone = true;
                break;
            }
            {
                // e is a curve's second control; the next element is its end anchor.
                const FixedPoint c2 = fixedOf(e), end = fixedOf(next);
                ++i;
                if (next.kind == (kPathCurve | kPathClose)) {
                    // The closing vertex takes the element after the start as its outgoing
                    // control, and the start vertex gets c2 as its incoming one, so both describe
                    // the joint alike.
                    vertex(c2, end, fixedOf(follower));
                    if (start.kind == (kPathStart | kPathCurve) && firstVertex >= 0)
                        setShapeControlBefore(s, c, firstVertex, c2.v, c2.h);
                } else if (i + 1 >= list.count()) {
                    vertex(c2, end, end);
                } else {
                    const PathElement after = list.at(i + 1);
                    if (after.kind == kPathCurve) {
                        vertex(c2, end, fixedOf(after));
                        // The first control of the following curve is used up here, so the next
                        // turn stands on its second control.
                        ++i;
                    } else {
                        vertex(c2, end, end);
                    }
                }
            }
            break;
        case kPathLine | kPathClose:
            corner(e);
            // The contour ends on its start point, added unless the last line already got there. A
            // square given as a start and three lines, the last one closing, yields five corners.
            if (!(e.x == start.x && e.y == start.y)) corner(start);
            break;
        default: break;
        }
    }
    invalidateShapeBounds(s, -1);
    return s;
}

PathObject* polygonToPath(const Handle* polygonRef, const FixedMatrix* m, bool useScale, bool markSimple, Fixed s) {
    ShapeHandle shape = nullptr;
    shapeFromFixedPolygon(polygonRef, m, useScale, markSimple, s, &shape);
    // If the polygon yields no shape, the handle stays null and so does the path.
    PathObject* path = shapeToRegion(&shape);
    disposeHandleRef(&shape);
    return path;
}

bool subtractPaths(PathObject* first, PathObject* second, PathObject** dest) {
    return combinePaths(first, second, dest, subtractShapes);
}
bool unionPaths(PathObject* first, PathObject* second, PathObject** dest) {
    return combinePaths(first, second, dest, unionShapes);
}
bool xorPaths(PathObject* first, PathObject* second, PathObject** dest) {
    return combinePaths(first, second, dest, xorShapes);
}
bool intersectPaths(PathObject* first, PathObject* second, PathObject** dest) {
    return combinePaths(first, second, dest, intersectShapes);
}

bool intersectPathWithRect(const FixedRect* rect, PathObject* path, PathObject** dest) {
    if (!rect || !path || isEmptyPath(path, 0)) return false;
    ShapeHandle shape = shapeOrEmpty(path);
    return operateAndReplace(newRectShape(*rect), shape, dest, intersectShapes);
}

void pathBounds(PathObject* path, FixedRect* out) {
    if (!out) return;
    *out = FixedRect{0, 0, 0, 0};
    // The rectangle is zero by now, so the early returns leave it empty.
    if (!path || isEmptyPath(path, 0)) return;
    ShapeHandle s = pathToShape(path);
    if (!s) return;
    shapeBounds(s, out);
    if (shapeFlags(s) & kShapeHasCurves) RectInset(out, -16, -16);
    disposeHandleRef(&s);
}

bool pathIsRectangle(PathObject* path) {
    if (!path || isEmptyPath(path, 0)) return false;
    ShapeHandle s = pathToShape(path);
    if (!s) return false;
    // The normalising changes the temporary shape, not the path that was passed in.
    normaliseShape(NormaliseRequest{&s, 2, 0, 1});
    bool answer = isShapeRectangle(s);
    disposeHandleRef(&s);
    return answer;
}

bool shapeBoundsCentreXY(const ShapeHandle* ref, double* x, double* y) {
    FixedPoint centre;
    if (!x || !y || !shapeBoundsCentre(ref, &centre)) return false;
    *x = centre.h / 65536.0;
    *y = centre.v / 65536.0;
    return true;
}

int32_t shapeToPathChecked(ShapeHandle s, PathObject** out) {
    ApiCall call;
    if (!s) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = shapeToRegion(&s);
    // 0 says that the arguments were usable; the path itself can still be null if it could not be
    // made.
    return 0;
}

int32_t pathToShapeChecked(PathObject* path, ShapeHandle* out) {
    ApiCall call;
    if (!path) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = nullptr;
    // With 1 as the preset, a path that gives no answer counts as empty: 0 is returned and out
    // stays null.
    if (isEmptyPath(path, 1)) return 0;
    *out = pathToShape(path);
    if (isEmptyShape(*out)) {
        disposeHandleRef(out);
        setLastError(kApiStorageFailure);
        return kApiStorageFailure;
    }
    return 0;
}

ShapeHandle grownShapeCopy(ShapeHandle s, const double* p, const double* q) {
    constexpr int kMostContoursGrown = 200;
    if (!p || !q || *q < 0.0 || !s || !*s || isEmptyShape(s)) return nullptr;
    ShapeHandle copy = newEmptyShape();
    if (!copy) return nullptr;
    copyShapeData(s, copy);
    if (shapeContourCount(copy) >= kMostContoursGrown) return copy;
    const double d = *q / *p;
    // A zero or non-finite p gives no distance to grow by.
    if (!(d >= kSmallestGrowDistance) || !std::isfinite(d)) return copy;
    // A negative distance grows the outline: q = 3 and p = 2 give d = 1.5, passed on as -98304.
    if (offsetShapeOutline({copy, pathCoordinateToFixed(-d), 0, 0, 0}) != noErr) disposeHandleRef(&copy);
    return copy;
}
