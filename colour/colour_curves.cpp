#include "colour/colour_curves.h"

#include <cstring>
#include <vector>

#include "colour/colour_conversion.h"
#include "toolbox/fixed_math.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

constexpr ColourCurveId kCurveIds[] = {kLightnessCurve, kLabFunctionCurve, kRgbLinearCurve};
uint8_t* gCurves[3];

int slotOf(ColourCurveId id) { return id - kLightnessCurve; }

// Per loaded curve and per direction, the point from which the bracketing segment of a
// value is found by a short walk: with keys that strictly ascend the walk ends on the
// segment that the halving search lands on, so the result is the same, without a chain
// of ten dependent loads per lookup.
constexpr int32_t kIndexBuckets = 1024;
struct CurveIndex {
    const uint8_t* curve = nullptr;
    int64_t lo[2] = {}, span[2] = {};
    // kIndexBuckets * 2^32 / span: (v - lo) * scale >> 32 is never above v's bucket, and
    // the walk from a bucket's start only goes forward.
    uint64_t scale[2] = {};
    std::vector<int32_t> start[2];
    // The slope of each segment, from point i to point i + 1, as the lookup works it out.
    std::vector<Fixed> slope[2];
};
CurveIndex gIndex[3];

int32_t pointCount(const uint8_t* curve) {
    int32_t n;
    memcpy(&n, curve, 4);
    return n;
}

// The halving search and interpolation; `inverse` exchanges the roles of x and y. The
// step is chosen without a branch: on per-pixel data the direction is a coin toss.
Fixed keyOf(const uint8_t* curve, int32_t i, bool inverse) {
    Fixed k;
    memcpy(&k, curve + kCurveFirstPointOffset + kCurvePointBytes * i + (inverse ? 4 : 0), 4);
    return k;
}

void buildIndex(CurveIndex& index, const uint8_t* curve) {
    index = CurveIndex{};
    int32_t n = pointCount(curve);
    for (int d = 0; d < 2; ++d) {
        for (int32_t i = 1; i < n; ++i)
            if (keyOf(curve, i, d) >= keyOf(curve, i + 1, d)) return;  // not strictly ascending
    }
    for (int d = 0; d < 2; ++d) {
        index.lo[d] = keyOf(curve, 1, d);
        index.span[d] = int64_t(keyOf(curve, n, d)) - index.lo[d];
        index.scale[d] = (uint64_t(kIndexBuckets) << 32) / uint64_t(index.span[d]);
        index.start[d].resize(kIndexBuckets);
        int32_t k = 1;
        for (int32_t b = 0; b < kIndexBuckets; ++b) {
            int64_t low = index.lo[d] + b * index.span[d] / kIndexBuckets;
            while (k + 1 < n && keyOf(curve, k + 1, d) <= low) ++k;
            index.start[d][b] = k;
        }
        index.slope[d].resize(size_t(n));
        for (int32_t i = 1; i < n; ++i)
            index.slope[d][size_t(i)] = FixedDivide(keyOf(curve, i + 1, !d) - keyOf(curve, i, !d),
                                                    keyOf(curve, i + 1, d) - keyOf(curve, i, d));
    }
    index.curve = curve;
}

template <bool inverse>
Fixed lookup(Fixed v, const uint8_t* curve) {
    const int32_t n = pointCount(curve);
    const uint8_t* points = curve + kCurveFirstPointOffset;
    auto key = [&](int32_t i) {
        Fixed k;
        memcpy(&k, points + kCurvePointBytes * i + (inverse ? 4 : 0), 4);
        return k;
    };
    auto out = [&](int32_t i) {
        Fixed o;
        memcpy(&o, points + kCurvePointBytes * i + (inverse ? 0 : 4), 4);
        return o;
    };
    if (v <= key(1)) return out(1);
    if (v >= key(n)) return out(n);
    for (const CurveIndex& index : gIndex) {
        if (index.curve != curve) continue;
        const uint64_t offset = uint64_t(int64_t(v) - index.lo[inverse]);
        int32_t k = index.start[inverse][size_t((offset * index.scale[inverse]) >> 32)];
        while (key(k + 1) <= v) ++k;
        return out(k) + FixedMultiply(v - key(k), index.slope[inverse][size_t(k)]);
    }
    int32_t k = n / 2;
    for (int32_t step = n / 4; step > 0; step /= 2) {
        Fixed at = key(k);
        if (v == at) [[unlikely]]
            return out(k);
        k += v < at ? -step : step;
    }
    k -= v < key(k);
    Fixed k0 = key(k), k1 = key(k + 1), o0 = out(k), o1 = out(k + 1);
    if (k1 == k0) return o0;
    return o0 + FixedMultiply(v - k0, FixedDivide(o1 - o0, k1 - k0));
}

}  // namespace

const uint8_t* colourCurve(ColourCurveId id) {
    int s = slotOf(id);
    return s >= 0 && s < 3 ? gCurves[s] : nullptr;
}

int32_t colourCurvePointCount(const uint8_t* block, int64_t size) {
    if (!block || size < 4) return 0;
    int32_t n = pointCount(block);
    if (n < 2 || (n & (n - 1)) != 0) return 0;
    if (kCurveFirstPointOffset + int64_t(kCurvePointBytes) * (int64_t(n) + 1) > size) return 0;
    return n;
}

OSErr loadColourTables() {
    OSErr result = noErr;
    for (ColourCurveId id : kCurveIds) {
        Handle h = ResourceGet1(kColourCurveType, id);
        if (!h) {
            result = ResourceLastError() ? ResourceLastError() : OSErr(resNotFound);
            break;
        }
        int32_t size = HandleSize(h);
        if (!colourCurvePointCount(*h, size)) {
            ResourceRelease(h);
            result = kColourCurveDamaged;
            break;
        }
        void* block = PtrNew(size);
        if (!block) {
            ResourceRelease(h);
            result = MemoryLastError() ? MemoryLastError() : OSErr(memFullErr);
            break;
        }
        memcpy(block, *h, size_t(size));
        PtrDisposeClear(reinterpret_cast<void**>(&gCurves[slotOf(id)]));
        gCurves[slotOf(id)] = static_cast<uint8_t*>(block);
        buildIndex(gIndex[slotOf(id)], gCurves[slotOf(id)]);
        ResourceRelease(h);
    }
    if (result != noErr) disposeColourCurves();
    return result;
}

int disposeColourCurves() {
    for (CurveIndex& index : gIndex) index = CurveIndex{};
    for (uint8_t*& c : gCurves)
        if (c) PtrDisposeClear(reinterpret_cast<void**>(&c));
    return 0;
}

Fixed curveValue(Fixed x, const uint8_t* curve) { return lookup<false>(x, curve); }
Fixed curveInverse(Fixed y, const uint8_t* curve) { return lookup<true>(y, curve); }

void labToRgb(const uint16_t* lab, uint16_t* rgb) {
    uint16_t xyz[3] = {};
    if (!colourCurve(kLightnessCurve) || !colourCurve(kLabFunctionCurve) || !colourCurve(kRgbLinearCurve)) return;
    labToXyz(lab, xyz);
    xyzToRgb(xyz, rgb);
}

void rgbToLab(const uint16_t* rgb, uint16_t* lab) {
    uint16_t xyz[3] = {};
    if (!colourCurve(kLightnessCurve) || !colourCurve(kLabFunctionCurve) || !colourCurve(kRgbLinearCurve)) return;
    rgbToXyz(rgb, xyz);
    xyzToLab(xyz, lab);
}

void referenceToLab(const ReferenceColour* reference, uint16_t* lab) {
    if (reference->kind == kReferenceLab)
        memcpy(lab, reference->c, 6);
    else
        xyzToLab(reference->c, lab);
}

void referenceToXyz(const ReferenceColour* reference, uint16_t* xyz) {
    if (reference->kind == kReferenceXyz)
        memcpy(xyz, reference->c, 6);
    else
        labToXyz(reference->c, xyz);
}
