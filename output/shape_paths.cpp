#include "output/shape_paths.h"

#include <cstring>
#include <vector>

#include "output/ps_stream.h"

namespace {

constexpr int16_t kMove = 14, kLine = 15, kClose = 92, kCurve = 94;
constexpr int32_t kPointBytes = int32_t(sizeof(FixedPoint));

void pointWith(const FixedPoint& p, int16_t op) {
    psWriteNumberPair(p.h, p.v, 3);
    psWriteString(kPsProcedures, op, kPsLineEndAfter);
}

bool samePoint(const FixedPoint& a, const FixedPoint& b) { return a.h == b.h && a.v == b.v; }

// The contours of the block, each as its flags and points, read only where the block
// holds them.
struct Contour {
    bool bezier = false;
    std::vector<FixedPoint> points;
};
std::vector<Contour> contoursOf(ShapeHandle shape) {
    std::vector<Contour> out;
    if (!shape || !*shape) return out;
    const int64_t size = HandleSize(shape);
    if (size < kShapeHeaderSize) return out;
    const uint8_t* block = *shape;
    ShapeHeader header;
    std::memcpy(&header, block, sizeof header);
    const int64_t count = header.contourCount;
    if (count <= 0 || kShapeHeaderSize + 4 * count > size) return out;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t at = contourOffset(block, int(i));
        if (at < kShapeHeaderSize || at + kContourHeadSize > size) continue;
        ShapeContour head;
        std::memcpy(&head, block + at, sizeof head);
        const int64_t points = head.pointCount;
        if (points <= 0 || at + kContourHeadSize + points * kPointBytes > size) continue;
        Contour c;
        c.bezier = head.flags & kContourBezier;
        c.points.resize(size_t(points));
        std::memcpy(c.points.data(), block + at + kContourHeadSize, size_t(points) * kPointBytes);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

void psWritePolygonPoints(const FixedPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) pointWith(points[i], i == 0 ? kMove : kLine);
}

void psWriteShapePath(ShapeHandle shape, bool closeFlag) {
    if (outputErrorWord() != 0) return;
    for (const Contour& c : contoursOf(shape)) {
        const size_t n = c.points.size();
        if (n < 2) continue;
        if (c.bezier) {
            // Triples of (incoming control, anchor, outgoing control).
            const size_t anchors = n / 3;
            if (anchors == 0) continue;
            pointWith(c.points[1], kMove);
            for (size_t j = 1; j < anchors; ++j) {
                const FixedPoint& from = c.points[3 * (j - 1) + 1];
                const FixedPoint& out = c.points[3 * (j - 1) + 2];
                const FixedPoint& in = c.points[3 * j];
                const FixedPoint& to = c.points[3 * j + 1];
                if (samePoint(out, from) && samePoint(in, to)) {
                    pointWith(to, kLine);
                    continue;
                }
                psWriteNumberPair(out.h, out.v, 3);
                psWriteNumberPair(in.h, in.v, 3);
                pointWith(to, kCurve);
            }
        } else {
            psWritePolygonPoints(c.points.data(), int32_t(n - 1));
        }
        if (closeFlag) psWriteString(kPsProcedures, kClose, kPsSpaceAfter);
    }
}
