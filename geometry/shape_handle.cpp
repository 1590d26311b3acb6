// Shape blocks: making, copying, contour insertion and removal, vertex access and editing.
// Every operation that may resize the block re-reads its data afterwards.
#include "geometry/shape_handle.h"

#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/vertex_kinds.h"
#include "toolbox/fixed_math.h"

namespace {

// Some callers fail on a count limit, not on an allocation, and then no error may be recorded.
// memFullErr stands in, so a failure is never raised as noErr.
void reportMemoryFailure() {
    OSErr e = MemoryLastError();
    MemoryErrorRaise(e != noErr ? e : OSErr{memFullErr});
}

bool hasBlock(ShapeHandle s) { return s && *s; }

// Resets the header only; the block's size is left to the caller.
void writeEmptyHeader(ShapeHandle s, uint16_t flags) {
    ShapeHeader* h = shapeHeader(s);
    h->flags = flags;
    h->contourCount = 0;
    h->bounds = kEmptyFixedRect;
}

// The contour and the wrapped vertex index, or null when either lies outside the shape.
struct VertexSite {
    ShapeContour* contour = nullptr;
    int k = -1;
};

// Gives a pointer straight into the block, so the site goes stale as soon as the block is resized.
// A null contour is the sign of failure, and k means something only without it.
VertexSite locateVertex(ShapeHandle s, int c, int k) {
    VertexSite site;
    ShapeContour* contour = shapeContour(s, c);
    if (!contour) return site;
    int wrapped = resolveVertexIndex(s, contour, k);
    if (wrapped < 0) return site;
    site.contour = contour;
    site.k = wrapped;
    return site;
}

// Index of the point that holds vertex k's anchor, control before and control after.
int anchorIndex(const ShapeContour* c, int k) { return isBezierContour(c) ? 3 * k + 1 : k; }
// In a Bezier contour vertex 2 takes points 6, 7 and 8: control before, anchor, control after. In
// a straight contour the three index functions give the same point.
int beforeIndex(const ShapeContour* c, int k) { return isBezierContour(c) ? 3 * k : k; }
int afterIndex(const ShapeContour* c, int k) { return isBezierContour(c) ? 3 * k + 2 : k; }

// The index function picks which of the vertex's points is read. A vertex outside the shape gives
// 0, 0, which looks no different from a real point at the origin.
FixedPoint vertexPointAt(ShapeHandle s, int c, int k, int (*index)(const ShapeContour*, int)) {
    VertexSite site = locateVertex(s, c, k);
    if (!site.contour) return FixedPoint{0, 0};
    return contourPoints(site.contour)[index(site.contour, site.k)];
}

// Rewrites the repeated last vertex of a closed contour from vertex 0 (its triple, or its
// point, and its kind byte).
void refreshRepeatedPoints(ShapeContour* c) {
    int m = contourVertexCount(c);
    if (m < 2) return;
    FixedPoint* p = contourPoints(c);
    if (isBezierContour(c)) {
        // With five vertices the triple at points 0 to 2 is copied over points 12 to 14.
        memmove(p + 3 * (m - 1), p, 3 * sizeof(FixedPoint));
    } else {
        p[m - 1] = p[0];
    }
}

void refreshRepeatedVertex(ShapeContour* c) {
    refreshRepeatedPoints(c);
    int m = contourVertexCount(c);
    if (m > 1 && (c->flags & kContourHasKinds)) contourKinds(c)[m - 1] = contourKinds(c)[0];
}

// Straight contours have no control points, so for them the call does nothing.
void setControlPoint(ShapeHandle s, int c, int k, Fixed v, Fixed h, bool before) {
    VertexSite site = locateVertex(s, c, k);
    if (!site.contour || !isBezierContour(site.contour)) return;
    int n = contourPointCount(site.contour);
    FixedPoint* p = contourPoints(site.contour);
    FixedPoint value{v, h};
    p[before ? 3 * site.k : 3 * site.k + 2] = value;
    // Vertex 0 is stored a second time at the end of a closed contour. With 15 points, its control
    // before goes to points 0 and 12 and its control after to points 2 and 14; without this the
    // two copies would drift apart.
    if (site.k == 0 && shapeStoredClosed(s)) p[before ? n - 3 : n - 1] = value;
    invalidateShapeBounds(s, static_cast<int16_t>(c));
}

}  // namespace

ShapeContour* shapeContour(ShapeHandle s, int c) {
    // The master pointer taken once: the graph passes look contours up per edge.
    uint8_t* block = s ? *s : nullptr;
    if (!block || c < 0 || c >= reinterpret_cast<const ShapeHeader*>(block)->contourCount) return nullptr;
    return contourAt(block, c);
}

// A record is its head, 8 bytes per point and, when the flag is set, the kind area. The size
// follows from flags and pointCount, so both have to be right before this is called.
int32_t contourRecordSize(const ShapeContour* c) {
    int32_t size = kContourHeadSize + 8 * contourPointCount(c);
    if (c->flags & kContourHasKinds) size += kindAreaSize(contourVertexCount(c));
    return size;
}

int32_t contourEndOffset(ShapeHandle s, int i) {
    // Before the first contour this is the end of the offset table, counting one slot per contour
    // and no spare ones.
    if (i < 0) return kShapeHeaderSize + 4 * shapeContourCount(s);
    uint8_t* block = *s;
    return contourOffset(block, i) + contourRecordSize(contourAt(block, i));
}

// In a closed shape a contour of five vertices has four distinct ones: -1 becomes 3, 4 becomes 0
// and 5 becomes 1. An index is wrapped once, so -5 or 9 still gives -1. Open shapes do not wrap.
int resolveVertexIndex(ShapeHandle s, const ShapeContour* c, int k) {
    int m = contourVertexCount(c);
    if (shapeStoredClosed(s)) {
        if (k < 0) {
            k += m - 1;
        } else if (k >= m - 1) {
            k -= m - 1;
        }
    }
    return k >= 0 && k < m ? k : -1;
}

bool contourHasSelectedVertex(ShapeHandle s, int c) {
    ShapeContour* contour = shapeContour(s, c);
    return contour && contourRecordHasSelectedVertex(contour, shapeStoredClosed(s));
}

bool contourRecordHasSelectedVertex(ShapeContour* contour, bool storedClosed) {
    // Without kind bytes every vertex is a plain straight one.
    static_assert(!(kVertexStraightAfter & kVertexSelected));
    if (!(contour->flags & kContourHasKinds)) return false;
    const int count = contourVertexCount(contour);
    int m = count;
    // The repeated last vertex of a closed contour is the first one again.
    if (storedClosed && m > 0 && isContourClosed(contour)) --m;
    const uint8_t* kinds = contourKinds(contour);
    for (int v = 0; v < m; ++v) {
        // When isContourClosed says no, m still counts the last vertex. With five vertices, index
        // 4 then reads the kind of vertex 0, the same one the vertex functions would reach.
        int k = storedClosed && v >= count - 1 ? v - (count - 1) : v;  // as resolveVertexIndex wraps it
        if (kinds[k] & kVertexSelected) return true;
    }
    return false;
}

ShapeHandle newEmptyShape() {
    ShapeHandle s = HandleNew(kShapeHeaderSize);
    if (!s) {
        reportMemoryFailure();
        return nullptr;
    }
    writeEmptyHeader(s, kEmptyShapeFlags);
    return s;
}

// A negative count is taken as zero. The points themselves are not written here, so the caller has
// to fill them in.
ShapeHandle newOneContourShape(int16_t pointCount) {
    int n = pointCount > 0 ? pointCount : 0;
    // 24 bytes come before the record, as the offset set below shows; the other 20 are the
    // contour's head, followed by 8 bytes per point.
    ShapeHandle s = HandleNew(8 * n + 44);
    if (!s) {
        reportMemoryFailure();
        return nullptr;
    }
    writeEmptyHeader(s, kBuildingShapeFlags);
    ShapeHeader* h = shapeHeader(s);
    h->contourCount = 1;
    setContourOffset(*s, 0, 24);
    ShapeContour* c = contourAt(*s, 0);
    c->flags = 0;
    c->pointCount = static_cast<int16_t>(n);
    c->bounds = kEmptyFixedRect;
    return s;
}

void clearShape(ShapeHandle s) {
    if (!hasBlock(s)) return;
    // The header is emptied before the block shrinks, so the shape reads as empty even if the
    // resize fails.
    writeEmptyHeader(s, kEmptyShapeFlags);
    if (HandleResize(s, kShapeHeaderSize) != noErr) reportMemoryFailure();
}

// Counts what the contours need, not what the block occupies: spare offset slots, gaps between
// records and reserve at the end are left out. It can therefore be smaller than the handle's size.
int32_t shapeDataSize(ShapeHandle s) {
    if (!hasBlock(s)) return 0;
    int n = shapeContourCount(s);
    int32_t size = kShapeHeaderSize + 4 * n;
    uint8_t* block = *s;
    for (int i = 0; i < n; ++i) size += contourRecordSize(contourAt(block, i));
    return size;
}

// Each test makes the next read possible: the header has to fit before the count is read, the
// table before the offsets, and a contour's head before its point count. Sums are in 64 bits so
// that large counts or offsets cannot wrap round and pass.
bool shapeFitsItsBlock(ShapeHandle s) {
    if (!hasBlock(s)) return false;
    const int64_t size = HandleSize(s);
    if (size < kShapeHeaderSize) return false;
    const int n = shapeHeader(s)->contourCount;
    const int64_t table = kShapeHeaderSize + 4 * int64_t(n);
    if (n < 0 || table > size) return false;
    uint8_t* block = *s;
    for (int i = 0; i < n; ++i) {
        const int64_t at = contourOffset(block, i);
        if (at < table || at > size - kContourHeadSize) return false;
        const ShapeContour* contour = contourAt(block, i);
        // A negative point count is refused first, since the record size computed from it would be
        // too small.
        if (contour->pointCount < 0 || at + contourRecordSize(contour) > size) return false;
    }
    return true;
}

// The destination needs room for the whole record, head and kind bytes included, as
// contourRecordSize gives it.
void copyContourBytes(ShapeHandle s, int16_t c, void* dst) {
    ShapeContour* contour = shapeContour(s, c);
    if (!contour || !dst) return;
    memcpy(dst, contour, static_cast<size_t>(contourRecordSize(contour)));
}

void copyShapeData(ShapeHandle src, ShapeHandle dst) {
    if (src == dst || !hasBlock(src) || !hasBlock(dst)) return;
    int32_t size = shapeDataSize(src);
    // The destination may be locked; its state is kept across the resize and restored whether or
    // not that worked.
    uint8_t state = HandleStateForResize(dst);
    OSErr err = HandleResize(dst, size);
    HandleRestoreAfterResize(dst, state);
    if (err != noErr) {
        // A failed copy leaves the destination empty instead of holding its old contours in a
        // block of uncertain size.
        clearShape(dst);
        reportMemoryFailure();
        return;
    }
    // Both pointers are read after the resize, which may have moved the data.
    uint8_t* from = *src;
    uint8_t* to = *dst;
    // Equal sizes mean there is nothing spare to drop, so the block can be copied in one go with
    // its offsets still right.
    if (HandleSize(src) == size) {
        memcpy(to, from, static_cast<size_t>(size));
        return;
    }
    // Compact: drop spare offset slots, gaps and the reserve at the end.
    memcpy(to, from, kShapeHeaderSize);
    int n = shapeContourCount(src);
    int32_t at = kShapeHeaderSize + 4 * n;
    for (int i = 0; i < n; ++i) {
        const ShapeContour* c = contourAt(from, i);
        int32_t record = contourRecordSize(c);
        // Offsets count from the start of the block, so each one is set anew for the place its
        // record gets in the closed-up copy.
        setContourOffset(to, i, at);
        memcpy(to + at, c, static_cast<size_t>(record));
        at += record;
    }
}

// Replaces the handle behind ref with a copy and does not dispose the original, so the caller has
// to hold that handle elsewhere.
void duplicateShapeInPlace(ShapeHandle* ref) {
    if (!ref || !*ref) return;
    ShapeHandle copy = newEmptyShape();
    if (copy) copyShapeData(*ref, copy);
    // A copy that could not take the data (memory) is no copy: null, as when none was made.
    if (copy && shapeDataSize(copy) != shapeDataSize(*ref)) disposeHandleRef(&copy);
    *ref = copy;
}

void disposeHandleRef(Handle* ref) {
    if (!ref) return;
    HandleDisposeClear(ref);
    *ref = nullptr;
}

// A missing block counts as empty, and so does a single contour without points. Two or more
// contours count as content even if none of them has a point.
bool isEmptyShape(ShapeHandle s) {
    if (!hasBlock(s)) return true;
    int n = shapeContourCount(s);
    return n == 0 || (n == 1 && contourAt(*s, 0)->pointCount == 0);
}

// Compares contours in order and their points bit for bit. Flags, kind bytes and cached bounds are
// ignored, so shapes that differ only in selection are identical. Two missing shapes also count as
// identical.
bool shapesIdentical(ShapeHandle a, ShapeHandle b) {
    if (!hasBlock(a) || !hasBlock(b)) return hasBlock(a) == hasBlock(b);
    int n = shapeContourCount(a);
    if (n != shapeContourCount(b)) return false;
    for (int i = n - 1; i >= 0; --i) {
        const ShapeContour* ca = contourAt(*a, i);
        const ShapeContour* cb = contourAt(*b, i);
        if (ca->pointCount != cb->pointCount) return false;
        if (memcmp(contourPoints(ca), contourPoints(cb), 8 * static_cast<size_t>(contourPointCount(ca))) != 0)
            return false;
    }
    return true;
}

bool shapeBoundsMeet(ShapeHandle a, ShapeHandle b) {
    if (!hasBlock(a) || !hasBlock(b)) return false;
    FixedRect ra, rb;
    shapeBounds(a, &ra);
    shapeBounds(b, &rb);
    // One side is grown by 16 units, so shapes a small distance apart still count as meeting.
    RectInset(&rb, -16, -16);
    if (!RectIntersect(ra, rb, nullptr)) return false;
    int na = shapeContourCount(a), nb = shapeContourCount(b);
    // With one contour each, the bounds just compared already stand for the contours. Otherwise
    // the whole bounds may overlap where neither shape has a contour, so the contours are tried in
    // pairs.
    if (na == 1 && nb == 1) return true;
    for (int j = nb - 1; j >= 0; --j) {
        FixedRect cb;
        contourBounds(contourAt(*b, j), &cb);
        RectInset(&cb, -16, -16);
        for (int i = na - 1; i >= 0; --i) {
            FixedRect ca;
            contourBounds(contourAt(*a, i), &ca);
            if (RectIntersect(ca, cb, nullptr)) return true;
        }
    }
    return false;
}

// Looks at the number of contours and the point count of each, not at positions or flags.
// restoreSelectedVertices relies on it before using the same indices in both shapes.
bool sameContourStructure(const ShapeHandle* saved, ShapeHandle s) {
    if (!saved || !hasBlock(*saved) || !hasBlock(s)) return false;
    int n = shapeContourCount(*saved);
    if (n != shapeContourCount(s)) return false;
    for (int i = 0; i < n; ++i) {
        if (contourAt(**saved, i)->pointCount != contourAt(*s, i)->pointCount) return false;
    }
    return true;
}

int16_t appendEmptyContour(ShapeHandle* ref, uint16_t contourFlags) {
    if (!ref || !hasBlock(*ref)) return -1;
    ShapeHandle s = *ref;
    if (contourFlags & kContourBezier) shapeHeader(s)->flags |= kShapeHasCurves;
    int n = shapeContourCount(s);
    int32_t tableEnd = kShapeHeaderSize + 4 * n;
    // Measured before the block grows, because the new record goes right behind the last existing
    // one.
    int32_t dataEnd = n > 0 ? contourEndOffset(s, n - 1) : tableEnd;
    // The 16-bit count holds no more contours.
    if (n >= INT16_MAX || HandleResizeRef(ref, 24, nullptr) != noErr) {
        reportMemoryFailure();
        return -1;
    }
    uint8_t* block = *s;
    int32_t at;
    if (n == 0) {
        at = 24;
    } else {
        // The table needs one more slot, and the records start where it ends. They all move up by
        // 4 bytes, so every stored offset grows by 4 as well.
        memmove(block + tableEnd + 4, block + tableEnd, static_cast<size_t>(dataEnd - tableEnd));
        for (int i = 0; i < n; ++i) setContourOffset(block, i, contourOffset(block, i) + 4);
        // Of the 24 bytes added, 4 went to the new offset slot; the other 20 hold the new
        // contour's head.
        at = dataEnd + 4;
    }
    setContourOffset(block, n, at);
    ShapeContour* c = reinterpret_cast<ShapeContour*>(block + at);
    // The bounds written here are a placeholder, so a valid mark passed in by the caller is taken
    // off.
    c->flags = contourFlags & ~kContourBoundsValid;
    c->pointCount = 0;
    c->bounds = kEmptyFixedRect;
    ShapeHeader* h = shapeHeader(s);
    h->flags &= ~(kShapeBoundsValid | kShapeFactsValid);
    h->contourCount = static_cast<int16_t>(n + 1);
    return static_cast<int16_t>(n);
}

OSErr removeShapeContour(ShapeHandle s, int16_t c) {
    if (!hasBlock(s) || c < 0 || c >= shapeContourCount(s)) return c;
    int n = shapeContourCount(s);
    uint8_t* block = *s;
    // The last contour needs no move; lowering the count and cutting the block is enough.
    if (c < n - 1) {
        // The records behind the contour slide down to where it began, or to the end of the table
        // for contour 0. Any gap before the next record closes along with it. The end is measured
        // before the move, while the offsets still hold.
        int32_t dest = c == 0 ? kShapeHeaderSize + 4 * n : contourEndOffset(s, c - 1);
        int32_t from = contourOffset(block, c + 1);
        int32_t end = contourEndOffset(s, n - 1);
        memmove(block + dest, block + from, static_cast<size_t>(end - from));
        int32_t distance = from - dest;
        // Each slot takes its successor's offset less the distance moved. When contour 1 of 3
        // goes, slot 1 receives the old offset of contour 2, lowered by that distance.
        for (int i = c; i < n - 1; ++i) setContourOffset(block, i, contourOffset(block, i + 1) - distance);
    }
    ShapeHeader* h = shapeHeader(s);
    h->contourCount = static_cast<int16_t>(n - 1);
    h->flags &= ~(kShapeBoundsValid | kShapeFactsValid);
    // The offset table keeps its old length: the first record is found through its offset.
    int32_t size = n - 1 > 0 ? contourEndOffset(s, n - 2) : kShapeHeaderSize;
    return HandleResize(s, size);
}

void copyContourToBuilder(ShapeHandle target, ShapeHandle source, int16_t c) {
    ShapeContour* from = shapeContour(source, c);
    if (!from || !hasBlock(target)) return;
    int n = contourPointCount(from);
    int room = n;
    // The builder reserves room in points of 8 bytes, so the kind bytes are converted: first up to
    // words of 4 bytes, then up to whole points. Nine kinds need 3 words, and (3 + 1) / 2 = 2
    // points.
    if (from->flags & kContourHasKinds) room += ((n + 3) / 4 + 1) / 2;
    // Building leaves the block locked. The earlier state is kept so that a block the caller had
    // locked stays locked at the end.
    uint8_t state = HandleGetState(target);
    ShapeBuilder b;
    beginShapeBuild(&b, target);
    if (beginBuiltContour(&b, room) == noErr) {
        // The source may be the target, which the builder may have moved.
        from = shapeContour(source, c);
        // The whole record is copied over the one just begun, so flags, point count and bounds
        // come from the source.
        memmove(b.current, from, static_cast<size_t>(contourRecordSize(from)));
        // The new contour makes the shape's cached bounds and facts stale.
        shapeHeader(target)->flags &= ~(kShapeBoundsValid | kShapeFactsValid | kShapeSimpleKnown);
    }
    if (!(state & kHandleLocked)) HandleUnlock(target);
}

FixedPoint shapeVertexPoint(ShapeHandle s, int16_t c, int16_t k) { return vertexPointAt(s, c, k, anchorIndex); }
FixedPoint shapeVertexControlBefore(ShapeHandle s, int16_t c, int16_t k) {
    return vertexPointAt(s, c, k, beforeIndex);
}
FixedPoint shapeVertexControlAfter(ShapeHandle s, int16_t c, int16_t k) {
    return vertexPointAt(s, c, k, afterIndex);
}

// A vertex outside the shape gives 0, while one in a contour without kind bytes gives the plain
// straight kind.
uint8_t shapeVertexKind(ShapeHandle s, int16_t c, int16_t k) {
    VertexSite site = locateVertex(s, c, k);
    if (!site.contour) return 0;
    if (!(site.contour->flags & kContourHasKinds)) return kVertexStraightAfter;
    return contourKinds(site.contour)[site.k];
}

// Segment k runs from vertex k to k + 1, so the last vertex starts none and the index is not
// wrapped. In a Bezier contour the result points into the block at four points in a row: for k = 1
// these are 4 to 7, that is anchor, control after, next control before, next anchor. It goes stale
// when the block is resized.
FixedPoint* bezierSegmentPoints(ShapeHandle s, int16_t c, int16_t k) {
    ShapeContour* contour = shapeContour(s, c);
    if (!contour || k < 0 || k >= contourVertexCount(contour) - 1) return nullptr;
    FixedPoint* p = contourPoints(contour);
    if (isBezierContour(contour)) return p + 3 * k + 1;
    // A straight segment is presented as a curve whose controls sit on its ends. The array is
    // shared, so the next such call overwrites it, and writing to it does not change the shape.
    static FixedPoint line[4];
    line[0] = line[1] = p[k];
    line[2] = line[3] = p[k + 1];
    return line;
}

void setShapeVertexKind(ShapeHandle s, int16_t c, int16_t k, uint8_t bits, int mode) {
    VertexSite site = locateVertex(s, c, k);
    if (!site.contour || !(site.contour->flags & kContourHasKinds)) return;
    uint8_t* kinds = contourKinds(site.contour);
    uint8_t kind = kinds[site.k];
    // Smooth and symmetric exclude each other, so asking for either one, or for neither, first
    // takes both off.
    if (bits == 0 || bits == kVertexSmooth || bits == kVertexSymmetric) kind &= ~kVertexSmoothOrSymmetric;
    switch (mode) {
    case kKindClear: kind &= ~bits; break;
    case kKindSet: kind |= bits; break;
    case kKindAssign: kind = bits; break;
    default: break;
    }
    kinds[site.k] = kind;
    // An index naming the repeated last vertex was resolved to 0, so writing both copies here
    // covers either way of addressing it.
    if (site.k == 0 && shapeStoredClosed(s)) {
        int m = contourVertexCount(site.contour);
        if (m > 1) kinds[m - 1] = kind;
    }
    // The shape's selection flag is kept up only when bits is exactly kVertexSelected. A kind
    // assigned with further bits leaves the flag as it was.
    if (bits != kVertexSelected) return;
    ShapeHeader* h = shapeHeader(s);
    if (mode == kKindSet || mode == kKindAssign) {
        h->flags |= kShapeHasSelected;
        return;
    }
    if (mode != kKindClear) return;
    // Another vertex may still be selected after this one is cleared, so the flag is taken off and
    // put back at the first selected vertex found.
    h->flags &= ~kShapeHasSelected;
    int n = shapeContourCount(s);
    for (int i = 0; i < n; ++i) {
        if (contourHasSelectedVertex(s, i)) {
            h->flags |= kShapeHasSelected;
            break;
        }
    }
}

// Moves the anchor alone; the control points of a Bezier vertex stay where they are.
void setShapeVertexPoint(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h) {
    VertexSite site = locateVertex(s, c, k);
    if (!site.contour) return;
    contourPoints(site.contour)[anchorIndex(site.contour, site.k)] = FixedPoint{v, h};
    if (site.k == 0 && shapeStoredClosed(s)) refreshRepeatedPoints(site.contour);
    invalidateShapeBounds(s, c);
}

void setShapeControlBefore(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h) {
    setControlPoint(s, c, k, v, h, true);
}
void setShapeControlAfter(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h) {
    setControlPoint(s, c, k, v, h, false);
}

int16_t insertContourVertex(ShapeHandle* ref, int16_t c, int16_t k, uint8_t kind, FixedPoint before,
                            FixedPoint anchor, FixedPoint after) {
    if (!ref || !hasBlock(*ref)) return -1;
    ShapeHandle s = *ref;
    ShapeContour* contour = shapeContour(s, c);
    if (!contour) return -1;
    bool bezier = isBezierContour(contour);
    int n = contourPointCount(contour);
    int m = contourVertexCount(contour);
    // A Bezier contour accepts -1 for appending and refuses lower values; a straight one takes any
    // negative index as appending.
    if (bezier ? (k < -1 || k > n / 3) : k > n) return -1;
    bool hasKinds = contour->flags & kContourHasKinds;
    int s3 = bezier ? 3 : 1;
    if (n + s3 > INT16_MAX) return -1;  // the count could not hold the new vertex
    int32_t pointBytes = 8 * s3;
    // The kind area grows in steps of 4 bytes and is full when the vertex count is a multiple of
    // 4. A Bezier contour with four kinds thus grows by 24 + 4 = 28 bytes, and with five by 24.
    int32_t kindGrowth = hasKinds && m % 4 == 0 ? 4 : 0;
    int count = shapeContourCount(s);
    bool appending = k < 0;
    int kk = appending ? m : k;

    int32_t oldSize = 0;
    if (HandleResizeRef(ref, pointBytes + kindGrowth, &oldSize) != noErr) {
        reportMemoryFailure();
        return -1;
    }
    // Read after the resize, since the contour pointer taken above may no longer be right.
    uint8_t* block = *s;
    int32_t contourAtOffset = contourOffset(block, c);
    int32_t pointAt = contourAtOffset + kContourHeadSize + 8 * s3 * kk;
    // Here nothing lies behind the new vertex, neither points, kind bytes nor later records, so
    // there is nothing to move.
    bool atVeryEnd = c == count - 1 && !hasKinds && appending;
    if (!atVeryEnd) {
        memmove(block + pointAt + pointBytes, block + pointAt, static_cast<size_t>(oldSize - pointAt));
        for (int i = c + 1; i < count; ++i) setContourOffset(block, i, contourOffset(block, i) + pointBytes);
    }
    contour = contourAt(block, c);
    // Set before the kind bytes are touched, because the place of the kind area depends on the
    // point count.
    contour->pointCount = static_cast<int16_t>(n + s3);
    if (hasKinds) {
        int32_t kindsAt = contourAtOffset + kContourHeadSize + 8 * (n + s3);
        if (kindGrowth) {
            if (c < count - 1) {
                int32_t next = contourOffset(block, c + 1);
                int32_t end = oldSize + pointBytes;
                // The later records have already moved by the size of the points; this second move
                // opens the 4 bytes for the larger kind area. For the last contour those bytes lie
                // at the end of the block already.
                memmove(block + next + 4, block + next, static_cast<size_t>(end - next));
                for (int i = c + 1; i < count; ++i) setContourOffset(block, i, contourOffset(block, i) + 4);
            }
        }
        // Opens one byte for the new kind at the vertex's own index, keeping the kinds behind it
        // in step with their vertices.
        if (kk < m) memmove(block + kindsAt + kk + 1, block + kindsAt + kk, static_cast<size_t>(m - kk));
        setShapeVertexKind(s, c, static_cast<int16_t>(kk), kind, kKindAssign);
    }
    FixedPoint* p = contourPoints(contourAt(*s, c)) + s3 * kk;
    if (bezier) {
        p[0] = before;
        p[1] = anchor;
        p[2] = after;
    } else {
        p[0] = anchor;
    }
    invalidateShapeBounds(s, c);
    return static_cast<int16_t>(kk);
}

void deleteContourVertex(ShapeHandle s, int16_t c, int16_t k) {
    VertexSite site = locateVertex(s, c, k);
    if (!site.contour) return;
    ShapeContour* contour = site.contour;
    int vk = site.k;
    bool bezier = isBezierContour(contour);
    int n = contourPointCount(contour);
    int m = contourVertexCount(contour);
    bool closed = shapeStoredClosed(s);

    constexpr uint8_t kUnknownKind = 0xFF;
    // The neighbours' controls need care only when the deleted vertex joined two segments:
    // anywhere in a closed shape, but not at the ends of an open one. The kind is read now because
    // its byte is about to be overwritten.
    bool lookedUp = bezier && (closed || (vk > 0 && vk < m - 1));
    uint8_t kind = lookedUp ? shapeVertexKind(s, c, static_cast<int16_t>(vk)) : kUnknownKind;

    // The points after vertex k and the kind bytes before it move down over its points;
    // the kind bytes after it move one further.
    bool hasKinds = contour->flags & kContourHasKinds;
    int s3 = bezier ? 3 : 1;
    uint8_t* points = reinterpret_cast<uint8_t*>(contourPoints(contour));
    uint8_t* gone = points + 8 * s3 * vk;
    uint8_t* rest = gone + 8 * s3;
    uint8_t* kinds = points + 8 * n;
    // Take five straight vertices with kinds and vertex 2 deleted: points fill bytes 0 to 39 and
    // kinds 40 to 44. The first move brings 24 to 41 down to 16, the second brings kinds 43 and 44
    // to 34. The four points then end at 32 and their kinds follow directly.
    size_t tail = static_cast<size_t>(kinds - rest) + (hasKinds ? static_cast<size_t>(vk) : 0);
    memmove(gone, rest, tail);
    if (hasKinds && vk < m - 1)
        memmove(gone + tail, kinds + vk + 1, static_cast<size_t>(m - vk - 1));
    // The block keeps its size and later records keep their offsets, so a gap remains behind this
    // record. shapeDataSize does not count it, and a copy drops it.
    contour->pointCount = static_cast<int16_t>(n - s3);

    // The old vertex 1 is now vertex 0, so the repeated vertex at the end has to be rewritten from
    // it.
    if (vk == 0 && closed) refreshRepeatedVertex(contour);
    if (lookedUp) {
        // The neighbours' handles follow their kinds across the new segment.
        adjustControlAfter(s, c, static_cast<int16_t>(vk - 1));
        adjustControlBefore(s, c, static_cast<int16_t>(vk - 1));
        // After the removal this index names the vertex that followed the deleted one.
        adjustControlBefore(s, c, static_cast<int16_t>(vk));
        adjustControlAfter(s, c, static_cast<int16_t>(vk));
    }
    invalidateShapeBounds(s, c);
    // The placeholder kind has its bits set, so a vertex whose kind was not read also has the
    // shape's flags worked out again.
    if (kind & kVertexSelected) updateShapeFlags(s);
}

OSErr restoreSelectedVertices(const ShapeHandle* saved, ShapeHandle s) {
    if (!saved || !hasBlock(*saved)) return noErr;
    // The saved indices mean the same vertices only while both shapes have matching contours and
    // point counts.
    if (!sameContourStructure(saved, s)) return paramErr;
    int n = shapeContourCount(*saved);
    for (int i = 0; i < n; ++i) {
        int m = contourVertexCount(contourAt(**saved, i));
        for (int v = 0; v < m; ++v) {
            // Selection is added and never taken away, so vertices already selected in s stay
            // selected. A contour of s without kind bytes is left unchanged.
            if (shapeVertexKind(*saved, static_cast<int16_t>(i), static_cast<int16_t>(v)) & kVertexSelected)
                setShapeVertexKind(s, static_cast<int16_t>(i), static_cast<int16_t>(v), kVertexSelected, kKindSet);
        }
    }
    return noErr;
}
