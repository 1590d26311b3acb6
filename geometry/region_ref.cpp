// RegionRef operations, each dispatching on the kind to the system region calls, the
// shape operations or the path object's own operations.
#include "geometry/region_ref.h"

#include "geometry/fixed_values.h"
#include "geometry/path_conversion.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_clip.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_offset.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/path_object.h"
#include "toolbox/regions.h"
#include "toolbox/window_services.h"

namespace {

// Carries out region operations on a RegionRef, a kind paired with a 64-bit value that holds a
// system region, a shape handle or a path object pointer. Each operation switches on the kind and
// converts the value back before calling the matching library. Operations on two regions go by the
// kind of the first and read the others as the same kind, so callers must not mix kinds. Painting
// and window updates turn shapes and paths into a temporary system region. A reference owns its
// region until disposeRegionRef releases it and resets the reference, except where a plain handle
// is merely wrapped.
constexpr Fixed kCurveBoundsMargin = 16;

// A zero value gives the empty reference, so a failed creation or copy comes out as kind none and
// not as a kind without a region.
RegionRef makeRef(uint16_t kind, uint64_t region) {
    if (region == 0) return {};
    return {kind, region};
}
uint64_t valueOf(HRGN r) { return r; }
uint64_t valueOf(ShapeHandle s) { return s.ref(); }
uint64_t valueOf(PathObject* p) { return reinterpret_cast<uintptr_t>(p); }

HRGN systemOf(uint64_t v) { return static_cast<HRGN>(v); }
ShapeHandle shapeOf(uint64_t v) { return Handle::fromRef(static_cast<uint32_t>(v)); }
PathObject* pathOf(uint64_t v) { return reinterpret_cast<PathObject*>(static_cast<uintptr_t>(v)); }

// Rounds to the nearest whole number with halves going up: 1.5 gives 2 and -1.5 gives -1. The sum
// is taken in 64 bits because adding a half to the largest Fixed would overflow.
int32_t wholePoint(Fixed v) { return static_cast<int32_t>((int64_t{v} + 0x8000) >> 16); }

// A null path counts as empty, and so does one that leaves the answer unwritten, since the
// variable starts at 1.
bool pathEmpty(PathObject* p) {
    uint8_t empty = 1;
    if (p) p->isEmpty(&empty);
    return empty != 0;
}

// The path as a temporary shape for the tests it has no operation of its own for; null
// for an empty path.
ShapeHandle temporaryShape(PathObject* p) { return pathEmpty(p) ? ShapeHandle{} : pathToShape(p); }

// CombineRgn writes into an existing region, so an empty one is created first. If the copying
// fails it is deleted again and 0 is returned, which makeRef turns into the empty reference.
HRGN copySystemRegion(HRGN source) {
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (copy && CombineRgn(copy, source, 0, kCombineCopy) == kRegionError) {
        DeleteObject(copy);
        return 0;
    }
    return copy;
}

// All six entries, the translation included, are 16.16 values; 0x18000 becomes 1.5.
DoubleMatrix doublesOf(const FixedMatrix& m) {
    return {m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0, m.tx / 65536.0, m.ty / 65536.0};
}

// When several kind bits are set, system wins over shape and shape over path.
uint16_t kindFromFlags(uint16_t flags) {
    if (flags & kRegionFlagSystem) return kRegionSystem;
    if (flags & kRegionFlagShape) return kRegionShape;
    if (flags & kRegionFlagPath) return kRegionPath;
    return kRegionNone;
}

// The temporary system region of a shape or path for painting and window updates.
HRGN temporarySystemRegion(const RegionRef& r, bool normalise) {
    // The caller owns the result and must delete it. A system reference gives 0 here, so callers
    // deal with that kind beforehand.
    if (r.kind == kRegionShape) return shapeToSystemRegion(nullptr, nullptr, shapeOf(r.region), false);
    if (r.kind != kRegionPath) return 0;
    ShapeHandle s = pathToShape(pathOf(r.region));
    if (!s) return 0;
    // Normalising may replace the handle in s, so whatever s holds afterwards is what gets
    // converted and disposed.
    if (normalise) normaliseShape(NormaliseRequest{&s, 1, 0, 1});
    HRGN rgn = s ? shapeToSystemRegion(nullptr, nullptr, s, false) : 0;
    disposeHandleRef(&s);
    return rgn;
}

void updateWindow(HWND w, const RegionRef* r, bool validate) {
    if (!r) return;
    // A system region is passed on as it is. The other kinds go through a temporary region that
    // must be deleted after the call.
    if (r->kind == kRegionSystem) {
        if (validate) WindowRegionValidate(w, systemOf(r->region));
        else WindowRegionInvalidate(w, systemOf(r->region));
        return;
    }
    HRGN rgn = temporarySystemRegion(*r, true);
    if (!rgn) return;
    // A negative inset grows the region by one unit on each side before the window area is marked.
    RegionInset(rgn, -1, -1);
    if (validate) WindowRegionValidate(w, rgn);
    else WindowRegionInvalidate(w, rgn);
    DeleteObject(rgn);
}

// The kind-1 combinations: an unusable destination changes nothing; an error empties it.
bool combineSystem(const RegionRef* a, const RegionRef* b, RegionRef* destination, int mode) {
    // The destination must already exist as a region, because CombineRgn replaces the contents of
    // one and does not create any.
    const int answer = CombineRgn(systemOf(destination->region), systemOf(a->region), systemOf(b->region), mode);
    if (answer == kRegionError) {
        DeleteObject(systemOf(destination->region));
        *destination = {};
        return false;
    }
    // True means that the result has some area; an empty result is a success that answers false.
    return answer != kRegionNull;
}

using ShapeOp = bool (*)(ShapeHandle, ShapeHandle, ShapeHandle);
using PathOp = bool (*)(PathObject*, PathObject*, PathObject**);

// The kind of a alone selects the branch. System and shape results are written into the
// destination's existing region, while a path operation may hand back a different object.
bool combine(const RegionRef* a, const RegionRef* b, RegionRef* destination, int mode, ShapeOp shapeOp, PathOp pathOp) {
    if (!a || !b || !destination) return false;
    switch (a->kind) {
        case kRegionSystem:
            // For a system region this turns away a destination of kind none, which has no region
            // to write into.
            if (regionRefIsUnusable(destination)) return false;
            return combineSystem(a, b, destination, mode);
        case kRegionShape:
            return shapeOp(shapeOf(a->region), shapeOf(b->region), shapeOf(destination->region));
        case kRegionPath: {
            PathObject* result = pathOf(destination->region);
            const bool answer = pathOp(pathOf(a->region), pathOf(b->region), &result);
            // Stored whatever the answer is, because the operation receives the address of the
            // pointer and the old value may no longer be the current one.
            destination->region = valueOf(result);
            return answer;
        }
        default:
            return false;
    }
}

// Rounds outward so that the whole-number box encloses the exact one: left 1.25 becomes 1 and
// right 2.25 becomes 3. The shift rounds negative values down too, so -0.5 becomes -1 on the left.
void writeWideRect(const FixedRect& r, SysRect* out) {
    auto floorOf = [](Fixed v) { return int32_t(v >> 16); };
    auto ceilingOf = [](Fixed v) { return int32_t((int64_t{v} + 0xFFFF) >> 16); };
    *out = {floorOf(r.left), floorOf(r.top), ceilingOf(r.right), ceilingOf(r.bottom)};
}

}  // namespace

// This accessor and the next two answer 0 or null for a reference of another kind, so a value is
// not read as the wrong type.
HRGN regionRefSystem(const RegionRef& r) { return r.kind == kRegionSystem ? systemOf(r.region) : 0; }
ShapeHandle regionRefShape(const RegionRef& r) { return r.kind == kRegionShape ? shapeOf(r.region) : ShapeHandle{}; }
PathObject* regionRefPath(const RegionRef& r) { return r.kind == kRegionPath ? pathOf(r.region) : nullptr; }
// The range test relies on the numeric order of the kinds, with system lowest and path highest.
uint64_t regionRefRegion(uint16_t kind, uint64_t region) {
    return kind >= kRegionSystem && kind <= kRegionPath ? region : 0;
}

// Flags without a kind bit give the empty reference, and so does a failed creation.
RegionRef newRegionRef(uint16_t flags) {
    switch (kindFromFlags(flags)) {
        case kRegionSystem: return makeRef(kRegionSystem, valueOf(CreateRectRgn(0, 0, 0, 0)));
        case kRegionShape: return makeRef(kRegionShape, valueOf(newEmptyShape()));
        case kRegionPath: return makeRef(kRegionPath, valueOf(PathObjectNew(1)));
        default: return {};
    }
}

// Without a rectangle the new region stays empty. If the creation failed, the reference has no
// kind and setting the rectangle does nothing.
RegionRef newRectRegionRef(const FixedRect* r, uint16_t flags) {
    RegionRef ref = newRegionRef(flags);
    if (r) setRegionRefRectCoords(&ref, r->left, r->top, r->right, r->bottom);
    return ref;
}

RegionRef newRectRegionRefFromIntRect(const IntRect* r, uint16_t flags) {
    if (!r) return newRegionRef(flags);
    FixedRect f;
    RectFromIntRect(*r, &f);
    return newRectRegionRef(&f, flags);
}

RegionRef newRegionRefFromPolygon(Handle polygon, const FixedMatrix* m, bool systemOption, bool shapeOption,
                                  uint16_t flags, Fixed scale) {
    // The scale argument counts only along with this flag bit. Of the two options, the system kind
    // uses systemOption, and both shapes and paths use shapeOption.
    const bool useScale = flags & kRegionFlagScale;
    switch (kindFromFlags(flags)) {
        case kRegionSystem: {
            // The polygon's shape as a region of whole points.
            ShapeHandle s = nullptr;
            shapeFromFixedPolygon(&polygon, m, useScale, systemOption, scale, &s);
            HRGN rgn = s ? shapeToSystemRegion(nullptr, nullptr, s, false) : 0;
            // The shape was only a step towards the region and is released here whether or not the
            // conversion worked.
            disposeHandleRef(&s);
            return makeRef(kRegionSystem, valueOf(rgn));
        }
        case kRegionShape: {
            ShapeHandle s = nullptr;
            shapeFromFixedPolygon(&polygon, m, useScale, shapeOption, scale, &s);
            return makeRef(kRegionShape, valueOf(s));
        }
        case kRegionPath:
            return makeRef(kRegionPath, valueOf(polygonToPath(&polygon, m, useScale, shapeOption, scale)));
        default:
            return {};
    }
}

// Wraps the handle without copying it. The reference and the caller then share one shape, which
// must be disposed only once.
RegionRef regionRefFromShape(ShapeHandle s) { return makeRef(kRegionShape, valueOf(s)); }

RegionRef copyRegionRef(const RegionRef* r) {
    if (!r) return {};
    switch (r->kind) {
        case kRegionSystem: return makeRef(kRegionSystem, valueOf(copySystemRegion(systemOf(r->region))));
        case kRegionShape: {
            ShapeHandle s = shapeOf(r->region);
            // Works on the local handle, which then holds the duplicate, while r goes on holding
            // the original.
            duplicateShapeInPlace(&s);
            return makeRef(kRegionShape, valueOf(s));
        }
        case kRegionPath: {
            PathObject* p = pathOf(r->region);
            return makeRef(kRegionPath, valueOf(p ? p->clone() : nullptr));
        }
        default: return {};
    }
}

RegionRef copyRegionRefTransformed(uint16_t kind, uint64_t region, const FixedMatrix* m) {
    // Without a matrix this is a plain copy.
    if (!m) {
        const RegionRef plain{kind, region};
        return copyRegionRef(&plain);
    }
    switch (kind) {
        case kRegionSystem: {
            FixedMatrix inverse;
            // The system call takes the matrix and its inverse, so a matrix that cannot be
            // inverted, such as one scaling a direction by 0, yields the empty reference. The
            // other two kinds need no inverse.
            if (!invertMatrix(m, &inverse)) return {};
            const DoubleMatrix dm = doublesOf(*m), di = doublesOf(inverse);
            return makeRef(kRegionSystem, valueOf(RegionTransform(systemOf(region), 0, 0, &dm, &di)));
        }
        case kRegionShape: {
            ShapeHandle s = shapeOf(region);
            duplicateShapeInPlace(&s);
            if (!s) return {};
            transformShape(s, m);
            return makeRef(kRegionShape, valueOf(s));
        }
        case kRegionPath: {
            PathObject* p = pathOf(region);
            PathObject* c = p ? p->clone() : nullptr;
            if (!c) return {};
            // The clone is transformed and not p, so the source region stays as it was.
            const DoubleMatrix dm = doublesOf(*m);
            c->transform(&dm);
            return makeRef(kRegionPath, valueOf(c));
        }
        default: return {};
    }
}

// Swaps the region for a copy of its own, so that later changes do not reach other holders of the
// old one. The old region is not disposed, since it still belongs to them.
void makeRegionRefPrivate(RegionRef* r) {
    if (!r) return;
    switch (r->kind) {
        case kRegionSystem: {
            // The old region stays with its owner.
            const HRGN copy = copySystemRegion(systemOf(r->region));
            *r = makeRef(kRegionSystem, valueOf(copy));
            break;
        }
        case kRegionShape: {
            ShapeHandle s = shapeOf(r->region);
            duplicateShapeInPlace(&s);
            r->region = valueOf(s);
            break;
        }
        case kRegionPath:
            if (PathObject* p = pathOf(r->region)) r->region = valueOf(p->clone());
            break;
        default:
            break;
    }
}

void assignRegionRef(const RegionRef* source, RegionRef* destination) {
    if (!source || !destination) return;
    // Regions of different kinds are not copied into each other: the destination is
    // replaced by a copy of the source.
    if (destination->kind != source->kind) {
        // Disposing also resets the destination, which then takes on the kind of the source along
        // with the copy.
        disposeRegionRef(destination);
        *destination = copyRegionRef(source);
        return;
    }
    switch (source->kind) {
        case kRegionSystem:
            // System regions and shapes are overwritten in place, so the destination keeps its
            // handle and other holders of that handle see the new contents.
            CombineRgn(systemOf(destination->region), systemOf(source->region), 0, kCombineCopy);
            break;
        case kRegionShape:
            copyShapeData(shapeOf(source->region), shapeOf(destination->region));
            break;
        case kRegionPath: {
            // A path is replaced and not overwritten: the old object is disposed and a clone takes
            // its place, so pointers to the old one must not be used afterwards.
            if (PathObject* old = pathOf(destination->region)) ShapeDispose(old);
            PathObject* p = pathOf(source->region);
            destination->region = valueOf(p ? p->clone() : nullptr);
            break;
        }
        default:
            break;
    }
}

// Only the contents go; the kind and the region itself remain and can be filled again.
void clearRegionRef(RegionRef* r) {
    if (!r) return;
    switch (r->kind) {
        case kRegionSystem: SetRectRgn(systemOf(r->region), 0, 0, 0, 0); break;
        case kRegionShape: clearShape(shapeOf(r->region)); break;
        case kRegionPath:
            // pathEmpty answers true for null, so this test also keeps makeEmpty from being called
            // on a null path.
            if (!pathEmpty(pathOf(r->region))) pathOf(r->region)->makeEmpty();
            break;
        default: break;
    }
}

// Resetting the reference at the end makes a second call on it harmless, because kind none falls
// into the default branch. Copies of the reference elsewhere are not reset.
void disposeRegionRef(RegionRef* r) {
    if (!r) return;
    switch (r->kind) {
        case kRegionSystem: DeleteObject(systemOf(r->region)); break;
        case kRegionShape: {
            ShapeHandle s = shapeOf(r->region);
            disposeHandleRef(&s);
            break;
        }
        case kRegionPath:
            if (PathObject* p = pathOf(r->region)) ShapeDispose(p);
            break;
        default: break;
    }
    *r = {};
}

void disposeShapeRef(ShapeHandle* ref) { disposeHandleRef(ref); }

bool regionRefIsEmpty(const RegionRef* r) {
    if (!r) return true;
    switch (r->kind) {
        case kRegionNone: return true;
        case kRegionSystem: return RegionIsEmpty(systemOf(r->region));
        case kRegionShape: {
            ShapeHandle s = shapeOf(r->region);
            if (!s || !*s) return true;
            const int n = shapeHeader(s)->contourCount;
            // A shape is empty with no contours or with a single contour of no points. Two or more
            // contours count as content without a look at their points.
            return n <= 0 || (n == 1 && contourPointCount(shapeContour(s, 0)) == 0);
        }
        case kRegionPath: return pathEmpty(pathOf(r->region));
        default: return false;
    }
}

// For a shape this checks the layout and not the geometry: the header, the table of contour
// offsets and each contour must lie within the size of the handle.
bool regionRefIsUnusable(const RegionRef* r) {
    if (!r) return true;
    switch (r->kind) {
        case kRegionSystem: return false;
        case kRegionShape: {
            ShapeHandle s = shapeOf(r->region);
            if (!s || !*s) return true;
            const int32_t size = HandleSize(s);
            // Must come before the contour count is read, because the count is part of the header.
            if (size < kShapeHeaderSize) return true;
            const int n = shapeContourCount(s);
            // The offset table takes 4 bytes per contour, so 3 contours need 12 bytes after the
            // header. The 64-bit product keeps a wild count from wrapping round and passing.
            if (kShapeHeaderSize + 4 * int64_t{n} > size) return true;
            for (int c = 0; c < n; ++c) {
                const int32_t start = contourOffset(*s, c);
                // The contour head has to fit before contourEndOffset is asked about that contour.
                if (start < 0 || int64_t{start} + kContourHeadSize > size) return true;
                if (contourEndOffset(s, c) > size) return true;
            }
            return false;
        }
        case kRegionPath: {
            PathObject* p = pathOf(r->region);
            // A null path counts as usable, unlike a null shape.
            if (!p) return false;
            // Starts at 0, so a path that gives no answer is taken as unusable.
            uint8_t valid = 0;
            p->isValid(&valid);
            return valid == 0;
        }
        default: return true;
    }
}

// Both references must have the same kind, as only that of a is looked at. A null path in a is
// equal to nothing, not even to another null path.
bool regionRefsEqual(const RegionRef* a, const RegionRef* b) {
    if (!a || !b) return false;
    switch (a->kind) {
        case kRegionSystem: return EqualRgn(systemOf(a->region), systemOf(b->region));
        case kRegionShape: return shapesEqual(shapeOf(a->region), shapeOf(b->region));
        case kRegionPath: {
            uint8_t same = 0;
            if (pathOf(a->region)) pathOf(a->region)->equals(pathOf(b->region), &same);
            return same != 0;
        }
        default: return false;
    }
}

// Runs a kind-2 test on the region's shape, through a temporary shape for a path region.
template <class Test>
bool testAsShape(const RegionRef* r, Test test) {
    // A shape is tested directly. A path is converted for the one test and the temporary shape
    // released after it; an empty path answers false without running the test.
    if (r->kind == kRegionShape) return test(shapeOf(r->region));
    ShapeHandle s = temporaryShape(pathOf(r->region));
    if (!s) return false;
    const bool answer = test(s);
    disposeHandleRef(&s);
    return answer;
}

bool regionRefContainsPoint(const FixedPoint* p, const RegionRef* r) {
    if (!p || !r) return false;
    // A system region knows whole coordinates only, so the point is rounded first: h 10.5 is
    // tested as 11. The system call takes h before v, whereas pointInShape takes v first.
    if (r->kind == kRegionSystem) return PtInRegion(systemOf(r->region), wholePoint(p->h), wholePoint(p->v));
    if (r->kind != kRegionShape && r->kind != kRegionPath) return false;
    return testAsShape(r, [p](ShapeHandle s) { return pointInShape(p->v, p->h, s, nullptr, nullptr, false); });
}

// The system call takes the whole-number rectangle directly; for the other kinds it is widened to
// Fixed first.
bool regionRefMeetsIntRect(const IntRect* rect, const RegionRef* r) {
    if (!rect || !r) return false;
    if (r->kind == kRegionSystem) return RectTouchesRegion(rect, systemOf(r->region));
    if (r->kind != kRegionShape && r->kind != kRegionPath) return false;
    FixedRect f;
    RectFromIntRect(*rect, &f);
    return testAsShape(r, [&f](ShapeHandle s) { return shapeMeetsRect(f, s); });
}

bool regionRefMeetsRect(const FixedRect* rect, const RegionRef* r) {
    if (!rect || !r) return false;
    // The reverse of the whole-number variant: here the exact rectangle must be reduced to whole
    // coordinates for the system call, so the answer is coarser than for shapes and paths.
    if (r->kind == kRegionSystem) {
        IntRect i;
        RectToIntRect(*rect, &i);
        return RectTouchesRegion(&i, systemOf(r->region));
    }
    if (r->kind != kRegionShape && r->kind != kRegionPath) return false;
    return testAsShape(r, [rect](ShapeHandle s) { return shapeMeetsRect(*rect, s); });
}

// System regions answer false even when they consist of one rectangle.
bool regionRefIsRectangle(uint16_t kind, uint64_t region) {
    if (kind == kRegionShape) return shapeOf(region) && isShapeRectangle(shapeOf(region));
    if (kind == kRegionPath) return pathOf(region) && pathIsRectangle(pathOf(region));
    return false;
}

bool regionRefWideBounds(uint16_t kind, uint64_t region, SysRect* out) {
    if (!out) return false;
    switch (kind) {
        case kRegionSystem: {
            SysRect box{};
            // The box goes into a local first, so out is left untouched when the call fails.
            if (GetRgnBox(systemOf(region), &box) == kRegionError) return false;
            *out = box;
            return true;
        }
        case kRegionShape: {
            ShapeHandle s = shapeOf(region);
            if (!s || !*s) return false;
            FixedRect r;
            shapeBounds(s, &r);
            // The margin is 16/65536, or 1/4096 point, on each side. Because the box is rounded
            // outward afterwards, a curved shape whose left edge is exactly 3.0 gets 2 as its left
            // bound.
            if (shapeFlags(s) & kShapeHasCurves) RectInset(&r, -kCurveBoundsMargin, -kCurveBoundsMargin);
            writeWideRect(r, out);
            return true;
        }
        case kRegionPath: {
            if (!pathOf(region)) return false;
            FixedRect r;
            pathBounds(pathOf(region), &r);
            writeWideRect(r, out);
            return true;
        }
        default:
            return false;
    }
}

bool regionRefBounds(uint16_t kind, uint64_t region, IntRect* out) {
    SysRect wide;
    if (!out || !regionRefWideBounds(kind, region, &wide)) return false;
    auto fits = [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    // Bounds that do not fit 16 bits are refused and not clipped: a right edge of 40000 answers
    // false and leaves out unchanged.
    if (!fits(wide.left) || !fits(wide.top) || !fits(wide.right) || !fits(wide.bottom)) return false;
    *out = {int16_t(wide.left), int16_t(wide.top), int16_t(wide.right), int16_t(wide.bottom)};
    return true;
}

// The order of the operands matters here, as b is taken away from a; the union and the
// exclusive-or below are symmetric.
bool subtractRegionRef(const RegionRef* a, const RegionRef* b, RegionRef* destination) {
    return combine(a, b, destination, kCombineDiff, subtractShapes, subtractPaths);
}
bool unionRegionRef(const RegionRef* a, const RegionRef* b, RegionRef* destination) {
    return combine(a, b, destination, kCombineOr, unionShapes, unionPaths);
}
bool xorRegionRef(const RegionRef* a, const RegionRef* b, RegionRef* destination) {
    return combine(a, b, destination, kCombineXor, xorShapes, xorPaths);
}

// Answers whether the regions share any area, and leaves the common part in keep when one is
// given. Without keep, system regions and paths use a receiver made and disposed here.
bool regionRefsIntersect(const RegionRef* a, const RegionRef* b, RegionRef* keep) {
    if (!a || !b) return false;
    switch (a->kind) {
        case kRegionSystem: {
            // keep serves as the receiver only if it is a system region with a value. Otherwise
            // the common part goes into a temporary region and just the answer remains.
            const bool temporary = !keep || keep->kind != kRegionSystem || !keep->region;
            const HRGN receiver = temporary ? CreateRectRgn(0, 0, 0, 0) : systemOf(keep->region);
            if (!receiver) return false;
            CombineRgn(receiver, systemOf(a->region), systemOf(b->region), kCombineAnd);
            const bool answer = !RegionIsEmpty(receiver);
            if (temporary) DeleteObject(receiver);
            return answer;
        }
        case kRegionShape:
            return intersectShapes(shapeOf(a->region), shapeOf(b->region),
                                   keep ? shapeOf(keep->region) : ShapeHandle{});
        case kRegionPath: {
            RegionRef scratch = keep ? RegionRef{} : newRegionRef(kRegionFlagPath);
            RegionRef* receiver = keep ? keep : &scratch;
            PathObject* result = pathOf(receiver->region);
            const bool answer = intersectPaths(pathOf(a->region), pathOf(b->region), &result);
            // Has to come before the disposal below, which would otherwise release the pointer
            // from before the call and not the current one.
            receiver->region = valueOf(result);
            if (!keep) disposeRegionRef(&scratch);
            return answer;
        }
        default:
            return false;
    }
}

// Tests the rectangle against the region without changing the region. The common part is copied to
// out when that is given, even if it is empty.
bool systemRegionMeetsIntRect(const IntRect* rect, HRGN region, HRGN out) {
    HRGN temporary = CreateRectRgn(0, 0, 0, 0);
    if (!temporary || !rect) return false;
    SetRectRgn(temporary, rect->left, rect->top, rect->right, rect->bottom);
    // The temporary region is both an operand and the destination, which CombineRgn allows, so no
    // second region is needed.
    CombineRgn(temporary, region, temporary, kCombineAnd);
    const bool answer = !RegionIsEmpty(temporary);
    if (out) CombineRgn(out, temporary, 0, kCombineCopy);
    DeleteObject(temporary);
    return answer;
}

// With a system region, a keep of another kind is ignored. For shapes and paths keep must have the
// kind of r, because its value is read as that type.
bool intersectRegionRefWithIntRect(const IntRect* rect, const RegionRef* r, RegionRef* keep) {
    if (!rect || !r) return false;
    switch (r->kind) {
        case kRegionSystem:
            return systemRegionMeetsIntRect(rect, systemOf(r->region),
                                            keep && keep->kind == kRegionSystem ? systemOf(keep->region) : 0);
        case kRegionShape: {
            FixedRect f;
            RectFromIntRect(*rect, &f);
            return clipShapeToRect(f, shapeOf(r->region), keep ? shapeOf(keep->region) : ShapeHandle{});
        }
        case kRegionPath: {
            FixedRect f;
            RectFromIntRect(*rect, &f);
            RegionRef scratch = keep ? RegionRef{} : newRegionRef(kRegionFlagPath);
            RegionRef* receiver = keep ? keep : &scratch;
            PathObject* result = pathOf(receiver->region);
            const bool answer = intersectPathWithRect(&f, pathOf(r->region), &result);
            receiver->region = valueOf(result);
            if (!keep) disposeRegionRef(&scratch);
            return answer;
        }
        default:
            return false;
    }
}

void setRegionRefRectCoords(RegionRef* r, Fixed left, Fixed top, Fixed right, Fixed bottom) {
    if (!r) return;
    switch (r->kind) {
        case kRegionSystem:
            // Each side is rounded by itself, so a narrow rectangle can vanish: left 0.25 and
            // right 0.4 both become 0, and the region is empty.
            SetRectRgn(systemOf(r->region), wholePoint(left), wholePoint(top), wholePoint(right), wholePoint(bottom));
            break;
        case kRegionShape:
            setRectShapeFromCoords(shapeOf(r->region), left, top, right, bottom);
            break;
        case kRegionPath: {
            PathObject* p = pathOf(r->region);
            if (!p) break;
            // addRectangle adds to what the path already holds, so the old contents have to go
            // first.
            if (!pathEmpty(p)) p->makeEmpty();
            const double ltrb[4] = {left / 65536.0, top / 65536.0, right / 65536.0, bottom / 65536.0};
            p->addRectangle(ltrb);
            pathEmpty(p);
            break;
        }
        default:
            break;
    }
}

// A null rectangle leaves the region as it was and does not empty it.
void setRegionRefToRect(RegionRef* r, const FixedRect* rect) {
    if (rect) setRegionRefRectCoords(r, rect->left, rect->top, rect->right, rect->bottom);
}

void offsetRegionRef(RegionRef* r, int16_t dh, int16_t dv) {
    if (!r) return;
    switch (r->kind) {
        case kRegionSystem: OffsetRgn(systemOf(r->region), dh, dv); break;
        // Whole units become Fixed by the factor 65536; any 16-bit distance fits, as -32768 gives
        // exactly the lowest Fixed.
        case kRegionShape: offsetShape(shapeOf(r->region), dh * kFixedOne, dv * kFixedOne); break;
        case kRegionPath:
            if (PathObject* p = pathOf(r->region)) {
                // The first four entries are the identity, so the path is moved without being
                // scaled.
                const DoubleMatrix m{1, 0, 0, 1, static_cast<double>(dh), static_cast<double>(dv)};
                p->transform(&m);
            }
            break;
        default: break;
    }
}

// The factor is a Fixed, so 0x8000 halves the region. The matrix for a path has no translation and
// therefore scales about the origin.
void scaleRegionRef(RegionRef* r, Fixed s) {
    if (!r) return;
    switch (r->kind) {
        case kRegionSystem: scaleRegionAboutUnit(systemOf(r->region), s); break;
        case kRegionShape: scaleShapeAboutUnit(shapeOf(r->region), s); break;
        case kRegionPath:
            if (PathObject* p = pathOf(r->region)) {
                const double k = s / 65536.0;
                const DoubleMatrix m{k, 0, 0, k, 0, 0};
                p->transform(&m);
            }
            break;
        default: break;
    }
}

// d is in whole units and becomes Fixed for a shape. Paths have no branch here and stay unchanged;
// sweepOption matters for shapes only.
void insetRegionRef(uint16_t kind, uint64_t region, int16_t d, int32_t sweepOption) {
    if (kind == kRegionSystem) RegionInset(systemOf(region), d, d);
    else if (kind == kRegionShape) offsetShapeOutline({shapeOf(region), d * kFixedOne, sweepOption, 0, 0});
}

void insetRegionRefFixed(RegionRef* r, Fixed d, int32_t sweepOption) {
    if (!r) return;
    // The distance is rounded for a system region, so an inset of 0.25 does nothing to it while a
    // shape moves by the exact amount.
    if (r->kind == kRegionSystem) RegionInset(systemOf(r->region), wholePoint(d), wholePoint(d));
    else if (r->kind == kRegionShape) offsetShapeOutline({shapeOf(r->region), d, sweepOption, 0, 0});
}

void paintRegionRef(uint16_t kind, uint64_t region) {
    if (kind == kRegionSystem) {
        RegionPaint(systemOf(region));
        return;
    }
    // Leaves before an empty path is converted to a shape for nothing.
    if (kind == kRegionPath && pathEmpty(pathOf(region))) return;
    HRGN rgn = temporarySystemRegion(RegionRef{kind, region}, false);
    if (!rgn) return;
    RegionPaint(rgn);
    DeleteObject(rgn);
}

// first and second are handed to the path's own drawing and are not used by the other kinds.
void drawRegionRef(intptr_t first, uint16_t kind, uint64_t region, intptr_t second) {
    switch (kind) {
        case kRegionSystem: RegionDraw(systemOf(region)); break;
        case kRegionShape: {
            // The shape is framed as the drawing layer frames regions.
            HRGN rgn = temporarySystemRegion(RegionRef{kind, region}, false);
            if (rgn) {
                RegionDraw(rgn);
                DeleteObject(rgn);
            }
            break;
        }
        case kRegionPath:
            if (PathObject* p = pathOf(region)) p->draw(first, second);
            break;
        default: break;
    }
}

void invalidateRegionRefInWindow(HWND w, const RegionRef* r) { updateWindow(w, r, false); }
void validateRegionRefInWindow(HWND w, const RegionRef* r) { updateWindow(w, r, true); }

// The reference only borrows the handle for this call, so it is not disposed and the shape stays
// with the caller.
void markShapeAreaInWindow(const ShapeHandle* ref, HWND w, bool validate) {
    if (!ref || !*ref) return;
    const RegionRef r = regionRefFromShape(*ref);
    updateWindow(w, &r, validate);
}
