// Test helpers: shapes written byte by byte in the compact layout, independent of the
// builder, and points in whole units.
#pragma once

#include <vector>

#include "geometry/shape_handle.h"

constexpr FixedPoint pt(double v, double h) {
    return FixedPoint{static_cast<Fixed>(v * 65536), static_cast<Fixed>(h * 65536)};
}

struct ContourData {
    std::vector<FixedPoint> points;
    uint16_t flags = 0;
    std::vector<uint8_t> kinds = {};  // written when not empty (and kContourHasKinds is set)
};

// A compact shape with the given contours and header flags.
inline ShapeHandle makeShape(const std::vector<ContourData>& contours, uint16_t headerFlags = kBuildingShapeFlags) {
    int32_t size = kShapeHeaderSize + 4 * static_cast<int32_t>(contours.size());
    for (const ContourData& c : contours) {
        size += kContourHeadSize + 8 * static_cast<int32_t>(c.points.size());
        if (!c.kinds.empty()) size += kindAreaSize(static_cast<int>(c.kinds.size()));
    }
    ShapeHandle s = HandleNewClear(size);
    ShapeHeader* h = shapeHeader(s);
    h->flags = headerFlags;
    h->contourCount = static_cast<int16_t>(contours.size());
    h->bounds = kEmptyFixedRect;
    int32_t at = kShapeHeaderSize + 4 * static_cast<int32_t>(contours.size());
    for (size_t i = 0; i < contours.size(); ++i) {
        const ContourData& data = contours[i];
        setContourOffset(*s, static_cast<int>(i), at);
        ShapeContour* c = contourAt(*s, static_cast<int>(i));
        c->flags = static_cast<uint16_t>(data.flags | (data.kinds.empty() ? 0 : kContourHasKinds));
        c->pointCount = static_cast<int16_t>(data.points.size());
        c->bounds = kEmptyFixedRect;
        if (!data.points.empty()) memcpy(contourPoints(c), data.points.data(), 8 * data.points.size());
        if (!data.kinds.empty()) memcpy(contourKinds(c), data.kinds.data(), data.kinds.size());
        at += contourRecordSize(c);
    }
    return s;
}

// The closed polygon of a rectangle in the standard turning sense (clockwise on the page).
inline std::vector<FixedPoint> rectPolygon(double top, double left, double bottom, double right) {
    return {pt(bottom, left), pt(top, left), pt(top, right), pt(bottom, right), pt(bottom, left)};
}

// The same as Bezier triples with retracted handles.
inline std::vector<FixedPoint> asTriples(const std::vector<FixedPoint>& polygon) {
    std::vector<FixedPoint> out(3 * polygon.size());
    for (size_t i = 0; i < polygon.size(); ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = polygon[i];
    return out;
}

// A closed circle of radius r about (c, c) from four cubic arcs, in points, running
// clockwise on the page from its leftmost point.
inline std::vector<FixedPoint> circle(double c, double r) {
    const double k = 0.5522847498 * r;
    std::vector<FixedPoint> p = {
        pt(c + k, c - r), pt(c, c - r), pt(c - k, c - r),  // left
        pt(c - r, c - k), pt(c - r, c), pt(c - r, c + k),  // top
        pt(c - k, c + r), pt(c, c + r), pt(c + k, c + r),  // right
        pt(c + r, c + k), pt(c + r, c), pt(c + r, c - k),  // bottom
    };
    p.insert(p.end(), p.begin(), p.begin() + 3);
    return p;
}

inline std::vector<FixedPoint> contourPointList(ShapeHandle s, int c) {
    const ShapeContour* contour = shapeContour(s, c);
    return std::vector<FixedPoint>(contourPoints(contour), contourPoints(contour) + contourPointCount(contour));
}

// Restores the allocation limit however a test ends.
struct AllocationLimit {
    explicit AllocationLimit(int64_t extra) { MemorySetAllocationLimit(MemoryBytesInUse() + extra); }
    ~AllocationLimit() { MemorySetAllocationLimit(0); }
};

// Frees a shape however a test ends.
struct ShapeOwner {
    ShapeHandle s;
    explicit ShapeOwner(ShapeHandle shape) : s(shape) {}
    ~ShapeOwner() { disposeHandleRef(&s); }
    ShapeOwner(const ShapeOwner&) = delete;
    ShapeOwner& operator=(const ShapeOwner&) = delete;
};
