#include "output/shape_paths.h"

#include <cmath>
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

// Whether a Bezier contour of the anchors ends on its first anchor and runs on through it
// without a corner (the way in and the way out along one line): its closing is then left
// out, as a stroke's two ends meet along the same line and fills and clips close the
// contour all the same, where a closing of no length gives a stroke's join no direction
// (Ghostscript mitres it into a notch).
bool closesSmoothly(const std::vector<FixedPoint>& p, size_t anchors) {
    if (anchors < 3 || !samePoint(p[3 * (anchors - 1) + 1], p[1])) return false;
    const FixedPoint& at = p[1];
    const FixedPoint& in = samePoint(p[3 * (anchors - 1)], at) ? p[3 * (anchors - 2) + 1] : p[3 * (anchors - 1)];
    const FixedPoint& out = samePoint(p[2], at) ? p[4] : p[2];
    const double ih = double(at.h) - in.h, iv = double(at.v) - in.v, oh = double(out.h) - at.h, ov = double(out.v) - at.v;
    const double cross = ih * ov - iv * oh, dot = ih * oh + iv * ov;
    return dot > 0 && std::fabs(cross) <= 1e-6 * std::hypot(ih, iv) * std::hypot(oh, ov);
}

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
        bool close = closeFlag;
        if (c.bezier) {
            // Triples of (incoming control, anchor, outgoing control).
            const size_t anchors = n / 3;
            if (anchors == 0) continue;
            if (closesSmoothly(c.points, anchors)) close = false;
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
        if (close) psWriteString(kPsProcedures, kClose, kPsSpaceAfter);
    }
}
