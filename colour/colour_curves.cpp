#include "colour/colour_curves.h"

#include <cstring>

#include "colour/colour_conversion.h"
#include "toolbox/fixed_math.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

constexpr ColourCurveId kCurveIds[] = {kLightnessCurve, kLabFunctionCurve, kRgbLinearCurve};
uint8_t* gCurves[3];

int slotOf(ColourCurveId id) { return id - kLightnessCurve; }

int32_t pointCount(const uint8_t* curve) {
    int32_t n;
    memcpy(&n, curve, 4);
    return n;
}

// The halving search and interpolation; `inverse` exchanges the roles of x and y. The
// step is chosen without a branch: on per-pixel data the direction is a coin toss.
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
        ResourceRelease(h);
    }
    if (result != noErr) disposeColourCurves();
    return result;
}

int disposeColourCurves() {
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
