// Shapes to system regions: points are transformed in 16.16, curves flattened to one
// point, and the integer polygons filled by the region service's even-odd rule.
#include "geometry/shape_system_region.h"

#include <algorithm>

#include "geometry/cubic_measures.h"
#include "geometry/fixed_values.h"
#include "geometry/geometry_context.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_scratch.h"
#include "geometry/shape_transform.h"
#include "toolbox/drawing_port.h"
#include "toolbox/regions.h"

namespace {

// Turns a shape into a system region by passing its contours through a matrix into one growing
// list of integer points, with a point count per contour, and giving both to the region service.
// The same collection step also supplies bare polygons to callers. The way back paints a region
// into an offscreen bitmap and has the outline traced into a shape. Flattening borrows the shared
// scratch buffer, so a segment's points are copied out before the next is flattened.
constexpr int32_t kInitialPoints = 512;

// Adding half a pixel before the shift rounds halves upwards: 2.5 becomes 3 and -2.5 becomes -2.
int32_t roundToPixel(Fixed c) { return fixedAdd(c, 0x8000) >> 16; }

SysPoint pixelPoint(FixedPoint p, const FixedMatrix& m) {
    // transformPoint takes the vertical coordinate first, while the system point is built
    // horizontal first.
    FixedPoint q = transformPoint(p.v, p.h, &m);
    return {roundToPixel(q.h), roundToPixel(q.v)};
}

// Integer points in a growing block; a failed growth is reported and ends collection.
class PointCollector {
public:
    PointCollector() : block_(HandleNew(8 * kInitialPoints)), capacity_(block_ ? kInitialPoints : 0) {
        if (!block_) MemoryErrorRaise(memFullErr);
    }
    ~PointCollector() {
        if (block_) HandleDispose(block_);
    }
    PointCollector(const PointCollector&) = delete;
    PointCollector& operator=(const PointCollector&) = delete;

    bool failed() const { return !block_ || failed_; }
    int32_t size() const { return size_; }
    const SysPoint* points() const { return block_ ? HandleAs<SysPoint>(block_) : nullptr; }
    // Makes room for `more` points, growing by `step` (at least `more`) when short.
    bool reserve(int32_t more, int32_t step) {
        if (failed()) return false;
        if (size_ + more <= capacity_) return true;
        // With 510 of 512 points used, a request for 5 with a step of 512 grows the block to 1024.
        // The sum is taken in 64 bits so that the limit test below sees the true value.
        int64_t grown = static_cast<int64_t>(capacity_) + std::max(step, more);
        if (grown > INT32_MAX / 8 || HandleResize(block_, static_cast<int32_t>(8 * grown)) != noErr) {
            MemoryErrorRaise(memFullErr);
            // Failure is remembered, so later requests are refused too, while the points gathered
            // so far stay readable.
            failed_ = true;
            return false;
        }
        capacity_ = static_cast<int32_t>(grown);
        return true;
    }
    // Does not check for room: a successful reserve must come first.
    void push(SysPoint p) { HandleAs<SysPoint>(block_)[size_++] = p; }
    void truncate(int32_t size) { size_ = size; }

private:
    Handle block_;
    int32_t capacity_;
    int32_t size_ = 0;
    bool failed_ = false;
};

// Appends contour c of s transformed by m; false when memory ran out (the contour's
// points are then not kept).
bool collectContour(ShapeHandle s, int c, const FixedMatrix& m, PointCollector& out) {
    // Remembers where this contour begins, so that a failure halfway can cut the list back to
    // whole contours.
    const int32_t start = out.size();
    const ShapeContour* contour = contourAt(*s, c);
    const int n = contourPointCount(contour);
    if (isBezierContour(contour)) {
        FixedPoint* buffer = shapeScratchBuffer().points;
        const int segments = contourVertexCount(contour) - 1;
        if (segments > 0 && !buffer) {
            MemoryErrorRaise(memFullErr);
            out.truncate(start);
            return false;
        }
        for (int k = 0; k < segments; ++k) {
            // Vertices take three points each with the on-curve one in the middle, so segment 0
            // uses points 1 to 4 and segment 1 uses 4 to 7. The address is worked out afresh on
            // each pass rather than kept across reserve, which may allocate.
            const FixedPoint* p = contourPoints(contourAt(*s, c)) + 3 * k + 1;
            BezierSegment seg;
            // The control points are transformed before flattening, so the tolerance applies at
            // the output size, not the shape's own.
            seg.p0 = transformPoint(p[0].v, p[0].h, &m);
            seg.p1 = transformPoint(p[1].v, p[1].h, &m);
            seg.p2 = transformPoint(p[2].v, p[2].h, &m);
            seg.p3 = transformPoint(p[3].v, p[3].h, &m);
            int32_t count = flattenSegment(seg, kFixedOne, buffer);
            if (k < segments - 1) --count;  // the next segment starts on this one's last point
            // The step is a whole number of 4096-byte units of 512 points: 100 points ask for 512,
            // 600 points (4800 bytes) ask for 1024.
            if (!out.reserve(count, kInitialPoints * ((8 * count + 4095) / 4096))) {
                out.truncate(start);
                return false;
            }
            for (int32_t i = 0; i < count; ++i) out.push({roundToPixel(buffer[i].h), roundToPixel(buffer[i].v)});
        }
    } else {
        if (!out.reserve(n, n)) {
            out.truncate(start);
            return false;
        }
        const FixedPoint* p = contourPoints(contourAt(*s, c));
        for (int i = 0; i < n; ++i) out.push(pixelPoint(p[i], m));
    }
    contour = contourAt(*s, c);
    // Under this flag an open contour gets its first point again at the end, which adds one to its
    // count.
    if ((shapeHeader(s)->flags & kShapeCloseForRegion) && n > 0 && !isContourClosed(contour)) {
        if (isBezierContour(contour) && n < 3) return true;
        // A curved contour's first on-curve point is at index 1, after a control point; with fewer
        // than three points there is no full vertex to repeat.
        FixedPoint first = contourPoints(contour)[isBezierContour(contour) ? 1 : 0];
        if (!out.reserve(1, 1)) {
            out.truncate(start);
            return false;
        }
        out.push(pixelPoint(first, m));
    }
    return true;
}

// Collects every contour of s through m and writes each one's point count; answers the
// number of contours completed before memory ran out.
int collectShape(ShapeHandle s, const FixedMatrix& m, PointCollector& points, int32_t* counts) {
    const int contours = shapeHeader(s)->contourCount;
    int completed = 0;
    for (int c = 0; c < contours; ++c) {
        int32_t before = points.size();
        if (!collectContour(s, c, m, points)) break;
        counts[c] = points.size() - before;
        ++completed;
    }
    return completed;
}

}  // namespace

bool shapePixelPolygons(ShapeHandle s, const FixedMatrix& m, std::vector<SysPoint>* points,
                        std::vector<int32_t>* counts) {
    points->clear();
    counts->clear();
    if (isEmptyShape(s)) return true;
    counts->assign(shapeHeader(s)->contourCount, 0);
    PointCollector collected;
    const int completed = collectShape(s, m, collected, counts->data());
    counts->resize(completed);
    if (collected.points()) points->assign(collected.points(), collected.points() + collected.size());
    // Both tests are needed: a curved contour without segments can complete without asking for
    // room, even when the first block could not be allocated. On false, the vectors still hold the
    // contours that were completed.
    return completed == shapeHeader(s)->contourCount && !collected.failed();
}

Fixed currentViewScale() { return geometryContext().viewScale(); }

namespace {

// The caller owns the region and must delete it. An empty shape, or no memory for the first
// blocks, gives an empty rectangle region.
HRGN filledRegion(const FixedMatrix* m, ShapeHandle s, bool useViewScale, int fillMode) {
    if (isEmptyShape(s)) return CreateRectRgn(0, 0, 0, 0);

    FixedMatrix matrix = m ? *m : kIdentityMatrix;
    if (useViewScale) {
        FixedMatrix scale;
        uniformScaleMatrix(geometryContext().viewScale(), &scale);
        if (m) concatMatrices(m, &scale, &matrix);
        else matrix = scale;
    }
    // Without a transformation a rectangle needs no polygon: sides at 0.4 and 10.6 round to 0 and
    // 11.
    if (matrix.kind == kMatrixIdentity && isShapeRectangle(s)) {
        FixedRect b;
        shapeBounds(s, &b);
        return CreateRectRgn(roundToPixel(b.left), roundToPixel(b.top), roundToPixel(b.right), roundToPixel(b.bottom));
    }

    const int contours = shapeHeader(s)->contourCount;
    // A single contour keeps its count in a local variable, so just shapes with several contours
    // need this block.
    Handle countBlock = contours > 1 ? HandleNew(4 * contours) : Handle();
    if (contours > 1 && !countBlock) {
        MemoryErrorRaise(memFullErr);
        return CreateRectRgn(0, 0, 0, 0);
    }
    PointCollector points;
    int32_t single = 0;
    // If memory runs out midway, a shape of several contours is built from the completed ones
    // alone.
    const int completed = collectShape(s, matrix, points, countBlock ? HandleAs<int32_t>(countBlock) : &single);
    HRGN region;
    if (!points.points()) region = CreateRectRgn(0, 0, 0, 0);
    else if (countBlock)
        region = CreatePolyPolygonRgn(points.points(), HandleAs<int32_t>(countBlock), completed, fillMode);
    else region = CreatePolygonRgn(points.points(), single, fillMode);
    if (countBlock) HandleDispose(countBlock);
    return region;
}

}  // namespace

HRGN shapeToSystemRegion(uint8_t* flag, const FixedMatrix* m, ShapeHandle s, bool useViewScale) {
    if (flag) *flag = 0;
    return filledRegion(m, s, useViewScale, kFillAlternate);
}

// Differs from the even-odd route where contours overlap: an inner contour turning the same way as
// the outer one has winding number 2 and stays filled, while even-odd makes it a hole.
HRGN shapeToWindingRegion(const FixedMatrix* m, ShapeHandle s) { return filledRegion(m, s, false, kFillWinding); }

HRGN shapeToSystemRegionPlain(ShapeHandle s, const FixedMatrix* m, bool useViewScale) {
    return shapeToSystemRegion(nullptr, m, s, useViewScale);
}

OffscreenBitmap regionToBitmap(HRGN region) {
    SysRect box{};
    if (!GetRgnBox(region, &box)) return nullptr;
    // The bitmap's rectangle has 16-bit sides, so a region reaching beyond that range is refused
    // rather than cut short by the casts.
    if (box.left < INT16_MIN || box.top < INT16_MIN || box.right > INT16_MAX || box.bottom > INT16_MAX) return nullptr;
    IntRect r{int16_t(box.left), int16_t(box.top), int16_t(box.right), int16_t(box.bottom)};
    OffscreenBitmap h = newOffscreenBitmap(0x1481, &r, 2, nullptr, true, kFillBackground, nullptr);
    if (!h) return nullptr;
    if (beginOffscreenDrawing(h)) {
        RegionPaint(region);
        endOffscreenDrawing();
    }
    unlockOffscreenBitmap(h);
    return h;
}

ShapeHandle shapeFromRegion(HRGN region, Fixed tolerance, Fixed minimumSize, bool invert) {
    OffscreenBitmap bitmap = regionToBitmap(region);
    if (!bitmap) return nullptr;
    SysRect box{};
    GetRgnBox(region, &box);
    // The region is painted black (clear bits) on white: the tracer follows set bits, so
    // the bits are turned over first, or the box around the region would be traced.
    invertOffscreenBits(bitmap);
    ShapeHandle shape = geometryContext().traceBitmapOutline(bitmap, tolerance, minimumSize, true, !invert);
    disposeOffscreenBitmap(bitmap);
    if (!shape) return nullptr;
    // The tracer works from the bitmap's corner, so the shape is moved back to where the region
    // lay. regionToBitmap has limited the box to 16 bits, so the products fit: -32768 gives
    // exactly the lowest 32-bit value.
    offsetShape(shape, Fixed(box.left * 65536), Fixed(box.top * 65536));
    recomputeShapeBounds(shape);
    return shape;
}

ShapeHandle pictureOutlineShape(ItemObject* item) { return geometryContext().pictureItemOutline(item, 2); }

Handle drawRegionList(Handle list) {
    if (!list || !*list) return nullptr;
    // The list ends at its null entry or at the end of its block, whichever comes first.
    const int32_t slots = HandleSize(list) / static_cast<int32_t>(sizeof(HRGN));
    for (int32_t i = 0; i < slots; ++i) {
        HRGN region = HandleAs<HRGN>(list)[i];
        if (!region) break;
        RegionDraw(region);
    }
    return nullptr;
}

// Takes the address of the field so that it can be cleared, which makes a second call harmless.
// The regions are deleted before the block that holds their handles; a list whose block is gone
// still has its handle disposed.
void disposeRegionList(Handle* listField) {
    if (!listField || !*listField) return;
    Handle list = *listField;
    if (*list) {
        const int32_t slots = HandleSize(list) / static_cast<int32_t>(sizeof(HRGN));
        for (int32_t i = 0; i < slots; ++i) {
            HRGN region = HandleAs<HRGN>(list)[i];
            if (!region) break;
            DeleteObject(region);
        }
    }
    HandleDispose(list);
    *listField = nullptr;
}
