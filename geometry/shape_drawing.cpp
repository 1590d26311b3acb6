/*
 * Turns shapes into what the drawing layer can use: filled polygons on the current port, one-bit
 * masks, and system regions kept in a handle. Filling and masking both have shapePixelPolygons
 * produce a flat list of points with a count per polygon, which drawPolygons hands to the system.
 * The region path needs a simple shape, so it works on a normalised private copy unless the flags
 * already vouch for the original. Objects selected into a device context are put back before that
 * context is left or deleted.
 */
#include "geometry/shape_drawing.h"

#include <algorithm>
#include <vector>

#include "geometry/shape_normalise.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/memory.h"
#include "toolbox/regions.h"

namespace {

constexpr uint16_t kMaskFlags = 0x1041;

// m, then with applyScale a uniform scaling by scale.
FixedMatrix maskMatrix(const FixedMatrix* m, bool applyScale, Fixed scale) {
    FixedMatrix out = m ? *m : kIdentityMatrix;
    if (applyScale) {
        FixedMatrix s;
        uniformScaleMatrix(scale, &s);
        if (m) concatMatrices(m, &s, &out);
        else out = s;
    }
    return out;
}

// The counts cut the point list into polygons, one after another. Several polygons go out in a
// single call because the fill mode then works across them and inner contours become holes; drawn
// one by one they would be painted over.
void drawPolygons(HDC dc, const std::vector<SysPoint>& points, const std::vector<int32_t>& counts) {
    if (counts.size() == 1) Polygon(dc, points.data(), counts[0]);
    else PolyPolygon(dc, points.data(), counts.data(), int32_t(counts.size()));
}

}  // namespace

bool fillShapeOnPort(ShapeHandle s) {
    DrawingPort* port = PortCurrent();
    if (!port || isEmptyShape(s) || shapeHeader(s)->contourCount == 0) return false;
    std::vector<SysPoint> points;
    std::vector<int32_t> counts;
    if (!shapePixelPolygons(s, kIdentityMatrix, &points, &counts) || points.empty()) return false;
    // The null pen keeps the system from drawing an outline around the fill. The port's own pen is
    // selected again afterwards, since the context outlives this call.
    HGDIOBJ pen = SelectObject(port->dc, GetStockObject(kNullPen));
    drawPolygons(port->dc, points, counts);
    SelectObject(port->dc, pen);
    return true;
}

OffscreenBitmap shapeMaskBitmap(ShapeHandle s, const FixedMatrix* m, bool applyScale, bool clipToPort, Fixed scale) {
    std::vector<SysPoint> points;
    std::vector<int32_t> counts;
    // An empty shape still gets a bitmap, so a caller need not take emptiness for a failure.
    if (isEmptyShape(s) || shapeHeader(s)->contourCount == 0) {
        IntRect empty{0, 0, 0, 0};
        return newOffscreenBitmap(kMaskFlags, &empty, 2, nullptr, false, kFillBackground, nullptr);
    }
    if (!shapePixelPolygons(s, maskMatrix(m, applyScale, scale), &points, &counts) || points.empty()) return nullptr;
    // Starts from the first point, which exists because an empty list has returned already.
    SysRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const SysPoint& p : points) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    if (DrawingPort* port = PortCurrent(); clipToPort && port) {
        SysRect clip;
        GetClipBox(port->dc, &clip);
        box.left = std::max(box.left, clip.left);
        box.top = std::max(box.top, clip.top);
        box.right = std::min(box.right, clip.right);
        box.bottom = std::min(box.bottom, clip.bottom);
        // A shape beside the clip box leaves the sides crossed over. With left 50 and right 30,
        // right becomes 50, and the steps below turn that into 48 to 64.
        if (box.right < box.left) box.right = box.left;
        if (box.bottom < box.top) box.bottom = box.top;
    }
    box.left -= 2;
    box.top -= 2;
    box.right += 2;
    box.bottom += 2;
    // With left 8 and right 32 the width of 24 becomes (24 + 15) / 16 * 16 = 32, so right moves to
    // 40.
    box.right = box.left + (box.right - box.left + 15) / 16 * 16;
    // The rectangle record holds 16-bit sides, so the range is tested after the box has its final
    // size and before the narrowing casts.
    if (box.left < INT16_MIN || box.top < INT16_MIN || box.right > INT16_MAX || box.bottom > INT16_MAX) return nullptr;
    IntRect r{int16_t(box.left), int16_t(box.top), int16_t(box.right), int16_t(box.bottom)};
    OffscreenBitmap mask = newOffscreenBitmap(kMaskFlags, &r, 2, nullptr, false, kFillBackground, nullptr);
    OffscreenBitmapRecord* rec = mask ? lockOffscreenBitmap(mask) : nullptr;
    if (!rec) return mask;
    HDC dc = CreateCompatibleDC(0);
    if (dc) {
        HGDIOBJ pen = SelectObject(dc, GetStockObject(kNullPen));
        HGDIOBJ brush = SelectObject(dc, GetStockObject(kWhiteBrush));
        // Moves the origin so that the box's corner falls on the bitmap's first pixel: with the
        // corner at 48, 30 a point at 60, 40 lands on pixel 12, 10.
        SetWindowOrgEx(dc, r.left, r.top, nullptr);
        HGDIOBJ bitmap = SelectObject(dc, rec->bitmap);
        // Even-odd filling, so a contour inside another leaves a hole whichever way it runs.
        SetPolyFillMode(dc, kFillAlternate);
        drawPolygons(dc, points, counts);
        // The bitmap belongs to the mask and can be selected into only one context at a time, so
        // it is released before the context goes.
        SelectObject(dc, bitmap);
        SelectObject(dc, brush);
        SelectObject(dc, pen);
        DeleteDC(dc);
    }
    unlockOffscreenBitmap(mask);
    return mask;
}

OffscreenBitmap shapeMaskBitmapAtViewScale(ShapeHandle s, const FixedMatrix* m, bool applyScale, bool clipToPort) {
    return shapeMaskBitmap(s, m, applyScale, clipToPort, currentViewScale());
}

ShapeHandle polygonToShapeAtViewScale(Handle polygon, const FixedMatrix* m, bool applyScale, bool knownSimple) {
    ShapeHandle out;
    shapeFromFixedPolygon(&polygon, m, applyScale, knownSimple, currentViewScale(), &out);
    return out;
}

Handle regionHandleFromShape(ShapeHandle s, const FixedMatrix* m, bool applyScale, bool, HRGN clip) {
    if (!s || !*s) return nullptr;
    ShapeHandle copy;
    ShapeHandle shape = s;
    const uint16_t known = kShapeSimpleKnown | kShapeSimple;
    // Both bits are needed: one says the question was settled, the other that the answer was yes.
    // Otherwise the work is done on a copy and the caller's shape stays as it is.
    if ((shapeHeader(s)->flags & known) != known) {
        copy = newEmptyShape();
        if (!copy) return nullptr;
        copyShapeData(s, copy);
        // The count is read through the handle on each pass, since the call receives the handle's
        // address and works on the same shape.
        for (int16_t k = 0; k < shapeHeader(copy)->contourCount; ++k) splitLoopedSegments(&copy, k);
        normaliseShape(NormaliseRequest{&copy, 2, 0, 0});
        shape = copy;
    }
    Handle result;
    if (shape && !isEmptyShape(shape) && shapeHeader(shape)->contourCount > 0) {
        HRGN region = shapeToSystemRegion(nullptr, m, shape, applyScale);
        if (region) {
            // The cut is written back into the new region; the caller's clip region is only read.
            if (clip) CombineRgn(region, region, clip, kCombineAnd);
            result = HandleNewClear(8);
            if (result) HandleAs<uint32_t>(result)[0] = region;
            else DeleteObject(region);
        }
    }
    if (copy) disposeHandleRef(&copy);
    return result;
}

ShapeCopyHolder::ShapeCopyHolder(ShapeHandle s) {
    if (s) {
        copy_ = newEmptyShape();
        if (copy_) copyShapeData(s, copy_);
    }
    // copyShapeData returns nothing and raises the memory error instead, so the outcome is
    // collected here.
    error_ = MemoryErrorCheck(0);
}

ShapeCopyHolder::~ShapeCopyHolder() {
    if (copy_) disposeHandleRef(&copy_);
}
