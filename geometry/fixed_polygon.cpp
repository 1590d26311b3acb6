/*
 * Reads, transforms and builds polygon blocks held in handles: an 18-byte header followed by
 * packed 8-byte points. Both loops take their limit from fixedPolygonPointCount, so a stored size
 * larger than the block cannot lead them past its end. Transforming rewrites the points in place
 * and then recomputes the bounds, and the rectangle builder takes the same path when it is given a
 * matrix.
 */
#include "geometry/fixed_polygon.h"

#include <algorithm>
#include <cstring>

#include "geometry/fixed_values.h"

namespace {

FixedPoint* polygonPoints(Handle polygon) {
    return reinterpret_cast<FixedPoint*>(*polygon + kFixedPolygonHeaderSize);
}

}  // namespace

int32_t fixedPolygonPointCount(Handle polygon) {
    if (!polygon) return 0;
    int32_t blockSize = HandleSize(polygon);
    if (blockSize < kFixedPolygonHeaderSize) return 0;
    int32_t stored = HandleAs<FixedPolygonHeader>(polygon)->size;
    // The stored size is signed and may disagree with the block: 58 stored in a 50-byte block
    // gives (50 - 18) / 8 = 4 points, a negative one gives 0.
    int32_t size = std::min(stored, blockSize);
    return size < kFixedPolygonHeaderSize ? 0 : (size - kFixedPolygonHeaderSize) / 8;
}

void FixedPolygonUpdateBounds(Handle polygon) {
    int32_t n = fixedPolygonPointCount(polygon);
    if (!polygon || HandleSize(polygon) < kFixedPolygonHeaderSize) return;
    FixedRect bounds = kEmptyFixedRect;
    const FixedPoint* p = polygonPoints(polygon);
    for (int32_t i = 0; i < n; ++i) {
        // The points lie unaligned in the block: read them by value.
        const Fixed v = p[i].v, h = p[i].h;
        if (v < bounds.top) bounds.top = v;
        if (h < bounds.left) bounds.left = h;
        if (v > bounds.bottom) bounds.bottom = v;
        if (h > bounds.right) bounds.right = h;
    }
    HandleAs<FixedPolygonHeader>(polygon)->bounds = bounds;
}

void transformFixedPolygon(Handle polygon, const FixedMatrix* m) {
    if (!polygon || !m || m->kind == kMatrixIdentity) return;
    int32_t n = fixedPolygonPointCount(polygon);
    FixedPoint* p = polygonPoints(polygon);
    // Both coordinates are passed by value, so a point can be overwritten with its own result.
    for (int32_t i = 0; i < n; ++i) p[i] = transformPoint(p[i].v, p[i].h, m);
    FixedPolygonUpdateBounds(polygon);
}

Handle rectPolygonHandle(Fixed v1, Fixed h1, Fixed v2, Fixed h2, const FixedMatrix* m) {
    constexpr int16_t kSize = kFixedPolygonHeaderSize + 5 * 8;
    Handle polygon = HandleNew(kSize);
    if (!polygon) return nullptr;
    FixedRect r;
    rectFromPoints(v1, h1, v2, h2, &r);
    FixedPolygonHeader header{kSize, r};
    std::memcpy(*polygon, &header, sizeof header);
    FixedPoint* p = polygonPoints(polygon);
    p[0] = {r.top, r.left};
    p[1] = {r.top, r.right};
    p[2] = {r.bottom, r.right};
    p[3] = {r.bottom, r.left};
    p[4] = {r.top, r.left};
    // The header already holds r as bounds, right for the untransformed corners; this call
    // replaces it.
    if (m) transformFixedPolygon(polygon, m);
    return polygon;
}
