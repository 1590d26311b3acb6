// Fuzz target of the dash geometry: the first 252 bytes are a dash-and-stripe record as a
// file or a module gives it, the next 12 (when there) a width, a scale and a path length
// (else 1 pt, 1.0 and 100 pt), the rest the points of a path (else a straight line).
// Every operation must stay within the record and end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/dash_stripe_record.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_handle.h"

namespace {
Fixed fixedAt(const uint8_t* p) {
    Fixed v;
    std::memcpy(&v, p, 4);
    return v;
}
void checkCount(const DashStripeRecord& r) {
    if (r.elementCount > kDashElementsMaximum) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(DashStripeRecord)) return 0;
    DashStripeRecord record;
    std::memcpy(static_cast<void*>(&record), data, sizeof record);
    const uint8_t* rest = data + sizeof record;
    const bool measures = size >= sizeof record + 12;
    const Fixed width = measures ? fixedAt(rest) : 0x10000, scale = measures ? fixedAt(rest + 4) : 0x10000,
                length = measures ? fixedAt(rest + 8) : 100 * 0x10000;
    const size_t pointBytes = measures ? size - sizeof record - 12 : 0;
    if (measures) rest += 12;
    std::vector<FixedPoint> points(std::min<size_t>(pointBytes / 8, 64));
    if (!points.empty()) std::memcpy(static_cast<void*>(points.data()), rest, points.size() * 8);
    if (points.empty()) points = {{0, 0}, {0, 100 * 0x10000}};

    (void)isValidDashRecord(&record);
    (void)isDotPattern(&record, width);
    for (int16_t i = -1; i <= kDashElementsMaximum; ++i) (void)dashSegmentLength(record, i, width);
    for (int16_t mode = 0; mode <= 5; ++mode) {
        for (int16_t s : {int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{41}, int16_t{42}}) {
            DashStripeRecord fitted = record;
            int32_t count = 0;
            fitDashPattern(&fitted, length, width, s, mode, &count, scale);
            (void)count;
        }
    }
    DashStripeRecord stretched = record;
    stretchDashPattern(&stretched, length, width, scale);
    DashStripeRecord merged = record;
    mergeShortGaps(&merged, width, scale);
    DashStripeRecord snapped = record;
    quantiseDashPattern(&snapped, width, scale);
    if (record.elementCount >= 0 && record.elementCount <= kDashElementsMaximum) {
        checkCount(merged);
        checkCount(snapped);
    }

    if (!points.empty()) {
        ShapeHandle path = newOneContourShape(static_cast<int16_t>(points.size()));
        if (!path) return 0;
        if (ShapeContour* c = shapeContour(path, 0)) std::memcpy(contourPoints(c), points.data(), points.size() * 8);
        for (bool split : {false, true}) {
            ShapeHandle pieces = dashPolyline(path, &record, width, split);
            disposeHandleRef(&pieces);
        }
        disposeHandleRef(&path);
    }
    return 0;
}
