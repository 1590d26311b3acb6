/*
 * Converts colour values of 16 bits a component between grey, RGB, HSB, CMYK, XYZ and Lab, and
 * through messages to and from other registered colour models. Direct functions do the arithmetic
 * in 16.16 fixed point, some reading curves or a CMYK grid fetched at the time of the call. Above
 * them a converter picks the road for each pair of models: direct functions where it can,
 * otherwise an XYZ or Lab reference colour handed to the destination model. A step that lacks a
 * curve or an answer leaves the destination as it was, and the batch entry point still answers 0,
 * so failure shows only as unchanged output.
 */
#include "colour/colour_conversion.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_curves.h"
#include "colour/colour_model_calls.h"
#include "toolbox/fixed_math.h"
#include "toolbox/resources.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr Fixed kWhiteX = 0xF6D6;  // 0.9642
constexpr Fixed kWhiteZ = 0xD32D;  // 0.8249
// The largest 16.16 value that still fits 16 bits once halved for storage: 0x1FFFF >> 1 is 0xFFFF.
constexpr int32_t kMaxXyz16 = 0x1FFFF;

template <class T>
T clampTo(T v, T lo, T hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Takes 64 bits so that a sum outside the 16-bit range, negative ones included, is limited here
// and does not wrap first.
uint16_t clamp16(int64_t v) { return uint16_t(clampTo<int64_t>(v, 0, 65535)); }

// difference / 4369 in 16.16, rounded: the same as FixedDivide(difference * 65536,
// 4369 in 16.16), without its 128-bit division (differences lie in 0 to 4369).
Fixed gridFraction(int32_t difference) { return Fixed((int64_t(difference) * 131072 + 4369) / 8738); }

// The answer points into the resource's own block, so it holds only while nothing moves or frees
// that block. Fetch it anew for each call or row and do not keep it.
const uint8_t* rgbToCmykTable() {
    Handle h = ResourceGet1(kRgbToCmykTableType, kRgbToCmykTableId);
    // A table shorter than the grid is not used: the complement stands in for it.
    return h && HandleSize(h) >= kRgbGridBytes ? *h : nullptr;
}

}  // namespace

// The result is ink, not light: white gives 0 and black 65535. The weights add up to 65536, so the
// largest sum, 65535 * 65536, still fits unsigned 32-bit arithmetic; larger weights could overflow
// it.
uint16_t greyOfRgb(const uint16_t* rgb) {
    return uint16_t(65535 - ((19661u * rgb[0] + 38666u * rgb[1] + 7209u * rgb[2]) >> 16));
}

// Black takes what the brightest channel lacks, and each ink is then that brightest channel less
// its own, so none can go negative and at least one of the three is 0. RGB 40000, 30000, 10000
// gives k 25535 and inks 0, 10000, 30000.
void rgbToCmykByComplement(const uint16_t* rgb, uint16_t* cmyk) {
    uint16_t k = uint16_t(65535 - std::max({rgb[0], rgb[1], rgb[2]}));
    cmyk[0] = uint16_t(65535 - rgb[0] - k);
    cmyk[1] = uint16_t(65535 - rgb[1] - k);
    cmyk[2] = uint16_t(65535 - rgb[2] - k);
    cmyk[3] = k;
}

namespace {

// RGB to CMYK through the grid (null: by complement).
void rgbToCmykThrough(const uint8_t* table, const uint16_t* rgb, uint16_t* cmyk) {
    // The AND can pass 0xFF00 only when all three channels have 0xFF as their high byte, so
    // near-white gets no ink at all. This and the near-black test below come before the grid and
    // the complement, and so hold for both.
    if ((rgb[0] & rgb[1] & rgb[2]) > 0xFF00) {
        cmyk[0] = cmyk[1] = cmyk[2] = cmyk[3] = 0;
        return;
    }
    // The OR stays below 0x80 only when each channel does; such a colour becomes black ink alone,
    // with none of the other three.
    if ((rgb[0] | rgb[1] | rgb[2]) < 0x80) {
        cmyk[0] = cmyk[1] = cmyk[2] = 0;
        cmyk[3] = 65535;
        return;
    }
    if (!table) {
        rgbToCmykByComplement(rgb, cmyk);
        return;
    }
    int i[3];
    int32_t d[3];
    for (int c = 0; c < 3; ++c) {
        // The cell index stops one short of the last grid point so that the corner at +1 always
        // exists. A channel of 65535 would give index 15; it is held at 14 and its difference
        // becomes the full 4369, which lands exactly on point 15.
        i[c] = std::min(rgb[c] / kRgbGridStep, kRgbGridPoints - 2);
        d[c] = rgb[c] - kRgbGridStep * i[c];
    }
    // Grid layout: four ink bytes a point, blue varying fastest and red slowest.
    auto corner = [&](int dr, int dg, int db) {
        return table + 4 * (((i[0] + dr) * 16 + (i[1] + dg)) * 16 + (i[2] + db));
    };
    int32_t dR = d[0], dG = d[1], dB = d[2], full = kRgbGridStep;
    const uint8_t *second, *third;
    int32_t w0, w1, w2, w3;
    // The cube cell is split into six tetrahedra, chosen by the order of the three differences.
    // The path runs from the cell's low corner to its high one, stepping first along the axis with
    // the largest difference, and the four weights always add up to the full step. Differences
    // 3000, 1000, 500 give weights 1369, 2000, 500 and 500 on corners 000, 100, 110 and 111.
    if (dR >= dG && dG >= dB) {
        w0 = full - dR, second = corner(1, 0, 0), w1 = dR - dG, third = corner(1, 1, 0), w2 = dG - dB, w3 = dB;
    } else if (dR >= dG && dR >= dB) {
        w0 = full - dR, second = corner(1, 0, 0), w1 = dR - dB, third = corner(1, 0, 1), w2 = dB - dG, w3 = dG;
    } else if (dR >= dG) {
        w0 = full - dB, second = corner(0, 0, 1), w1 = dB - dR, third = corner(1, 0, 1), w2 = dR - dG, w3 = dG;
    } else if (dB >= dG) {
        w0 = full - dB, second = corner(0, 0, 1), w1 = dB - dG, third = corner(0, 1, 1), w2 = dG - dR, w3 = dR;
    } else if (dB >= dR) {
        w0 = full - dG, second = corner(0, 1, 0), w1 = dG - dB, third = corner(0, 1, 1), w2 = dB - dR, w3 = dR;
    } else {
        w0 = full - dG, second = corner(0, 1, 0), w1 = dG - dR, third = corner(1, 1, 0), w2 = dR - dB, w3 = dB;
    }
    Fixed f0 = gridFraction(w0), f1 = gridFraction(w1), f2 = gridFraction(w2), f3 = gridFraction(w3);
    const uint8_t* first = corner(0, 0, 0);
    const uint8_t* last = corner(1, 1, 1);
    for (int ink = 0; ink < 4; ++ink) {
        int64_t sum = int64_t(f0) * first[ink] + int64_t(f1) * second[ink] + int64_t(f2) * third[ink] +
                      int64_t(f3) * last[ink];
        // Grid inks are bytes; times 257 spreads 0 to 255 over the whole of 0 to 65535.
        cmyk[ink] = uint16_t(clampTo<int64_t>(sum >> 16, 0, 255) * 257);
    }
}

}  // namespace

void rgbToCmyk(const uint16_t* rgb, uint16_t* cmyk) { rgbToCmykThrough(rgbToCmykTable(), rgb, cmyk); }

// Takes three bytes a pixel and writes four, so the two rows must not share memory: the output
// would overtake pixels not yet read.
void rgbRowToCmyk(const uint8_t* rgb, uint8_t* cmyk, int32_t pixels) {
    // The grid is looked up once for the row, and a pixel like the one before it takes
    // that one's inks: pictures hold long runs of one colour.
    const uint8_t* table = rgbToCmykTable();
    uint8_t last[3] = {}, inks[4] = {};
    for (int32_t x = 0; x < pixels; ++x, rgb += 3, cmyk += 4) {
        // The first pixel is always converted: last starts as black, and a black first pixel would
        // otherwise match it and take the zeroed inks, which mean white.
        if (x == 0 || rgb[0] != last[0] || rgb[1] != last[1] || rgb[2] != last[2]) {
            const uint16_t wide[3] = {uint16_t(rgb[0] * 257), uint16_t(rgb[1] * 257), uint16_t(rgb[2] * 257)};
            uint16_t out[4];
            rgbToCmykThrough(table, wide, out);
            for (int i = 0; i < 4; ++i) inks[i] = uint8_t(out[i] >> 8);
            std::memcpy(last, rgb, 3);
        }
        std::memcpy(cmyk, inks, 4);
    }
}
// Each row of factors, in 16.16, gives the light s that cyan, magenta and yellow together take
// from one channel, with product terms correcting for overlapping inks. Black is then applied as
// (1 - s) * (1 - k), written out. Full cyan alone gives s = 65050 for red, leaving 485.
void cmykToRgb(const uint16_t* cmyk, uint16_t* rgb) {
    struct Row {
        Fixed c, m, y, cm, cy, my, cmy;
    };
    static constexpr Row kRows[3] = {
        {65051, 4096, 0, -8539, 161, -4096, 8670},
        {24484, 64474, 0, -23809, 6239, 1114, -6914},
        {14712, 33017, 65536, -14195, -28941, -36949, 28422},
    };
    Fixed c = cmyk[0], m = cmyk[1], y = cmyk[2];
    // Stretches the upper half by one so that full black is exactly 1.0. The formula below then
    // comes to -1 whatever s is, and clamps to 0.
    Fixed k = cmyk[3] + (cmyk[3] > 0x7FFF ? 1 : 0);
    Fixed cm = FixedMultiply(c, m), cy = FixedMultiply(c, y), my = FixedMultiply(m, y);
    Fixed cmy = FixedMultiply(cm, y);
    for (int i = 0; i < 3; ++i) {
        const Row& r = kRows[i];
        Fixed s = FixedMultiply(c, r.c) + FixedMultiply(m, r.m) + FixedMultiply(y, r.y) + FixedMultiply(cm, r.cm) +
                  FixedMultiply(cy, r.cy) + FixedMultiply(my, r.my) + FixedMultiply(cmy, r.cmy);
        // The fitted factors can carry a channel below 0 or above 65535, hence the clamp.
        rgb[i] = clamp16(int64_t(65535) - s - k + FixedMultiply(k, s));
    }
}

void rgbToHsb(const uint16_t* rgb, uint16_t* hsb) {
    int32_t R = rgb[0], G = rgb[1], B = rgb[2];
    int32_t max = (R >= B && R >= G) ? R : std::max(B, G);
    int32_t min = (R < B && R < G) ? R : std::min(B, G);
    Fixed hue = 0, saturation = 0;
    // Both divisions are guarded: black has no maximum to divide by, and a grey has no range, so
    // these keep hue 0.
    if (max != 0) {
        saturation = FixedDivide(max - min, max);
        if (saturation != 0) {
            Fixed r = FixedDivide(max - R, max - min), g = FixedDivide(max - G, max - min),
                  b = FixedDivide(max - B, max - min);
            // Hue is counted in sixths of a turn from red at 0, with green at 2 and blue at 4; r,
            // g and b are each channel's distance from the maximum as a part of the range. Magenta
            // (65535, 0, 65535) gives 0 - 1.0, which over 6 is -10922, and adding a full turn
            // makes it 54614.
            Fixed h = R == max ? b - g : G == max ? 2 * kOne + r - b : 4 * kOne + g - r;
            hue = h / 6;
            if (hue < 0) hue += 65536;
            hue = std::min(hue, Fixed(65535));
        }
    }
    // Saturation can reach exactly 1.0, or 65536, which would wrap to 0 in 16 bits without the
    // clamp.
    hsb[0] = uint16_t(hue);
    hsb[1] = uint16_t(clampTo<Fixed>(saturation, 0, 65535));
    hsb[2] = uint16_t(max);
}

void hsbToRgb(const uint16_t* hsb, uint16_t* rgb) {
    Fixed v = hsb[2], s = hsb[1];
    if (s == 0) {
        rgb[0] = rgb[1] = rgb[2] = hsb[2];
        return;
    }
    Fixed h6 = 6 * Fixed(hsb[0]);
    if (h6 >= 6 * kOne) h6 = 0;
    int sector = h6 >> 16;
    Fixed f = h6 & 0xFFFF;
    Fixed p = FixedMultiply(v, kOne - s);
    Fixed q = FixedMultiply(v, kOne - FixedMultiply(s, f));
    Fixed t = FixedMultiply(v, kOne - FixedMultiply(s, kOne - f));
    // One row for each sixth of the turn: v is the highest channel, p the lowest, t rises and q
    // falls as f crosses the sector. Hue 21845 gives h6 131070, so sector 1 and row {q, v, p},
    // with q almost down to p: green.
    const Fixed sectors[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int i = 0; i < 3; ++i) rgb[i] = clamp16(sectors[sector][i]);
}

// Leaves lab untouched when a curve cannot be had, so a caller passing an uninitialised buffer
// must check the curves first. The other functions here that need curves behave the same way.
void xyzToLab(const uint16_t* xyz, uint16_t* lab) {
    const uint8_t* lightness = colourCurve(kLightnessCurve);
    const uint8_t* f = colourCurve(kLabFunctionCurve);
    if (!lightness || !f) return;
    // Stored XYZ has 32768 as 1.0; doubling turns it into 16.16. Only X and Z are divided by the
    // white point, as white's Y is 1.
    Fixed x2 = Fixed(xyz[0]) * 2, y2 = Fixed(xyz[1]) * 2, z2 = Fixed(xyz[2]) * 2;
    Fixed fx = curveValue(FixedDivide(x2, kWhiteX), f);
    Fixed fy = curveValue(y2, f);
    Fixed fz = curveValue(FixedDivide(z2, kWhiteZ), f);
    Fixed L = clampTo<Fixed>(curveValue(y2, lightness), 0, kOne);
    Fixed a = clampTo<Fixed>(FixedMultiply(fx - fy, 500 * kOne), -120 * kOne, 120 * kOne);
    Fixed b = clampTo<Fixed>(FixedMultiply(fy - fz, 200 * kOne), -120 * kOne, 120 * kOne);
    // L from 0 to 1.0 is spread over 0 to 65535. The a and b parts are kept in steps of 1/256
    // around 32768, so 0 is stored as 32768, 120 as 63488 and -120 as 2048.
    lab[0] = uint16_t((int64_t(L) * 65535 + 32768) >> 16);
    lab[1] = uint16_t((a >> 8) + 32768);
    lab[2] = uint16_t((b >> 8) + 32768);
}

void labToXyz(const uint16_t* lab, uint16_t* xyz) {
    const uint8_t* lightness = colourCurve(kLightnessCurve);
    const uint8_t* f = colourCurve(kLabFunctionCurve);
    if (!lightness || !f) return;
    Fixed Lf = Fixed(int64_t(lab[0]) * 65536 / 65535);
    // Y has to come first: lightness alone fixes it, and the a and b parts are only offsets from
    // its function value fy.
    Fixed Yf = curveInverse(Lf, lightness);
    Fixed fy = curveValue(Yf, f);
    // Undoes the 1/256 steps and the factor 500: a stored 63488 is 30720 * 256 / 500 = 15728, or
    // 0.24, which is 120 / 500.
    Fixed fx = fy + (Fixed(lab[1]) - 32768) * 256 / 500;
    Fixed fz = fy - (Fixed(lab[2]) - 32768) * 256 / 200;
    Fixed Xf = FixedMultiply(kWhiteX, curveInverse(fx, f));
    Fixed Zf = FixedMultiply(kWhiteZ, curveInverse(fz, f));
    xyz[0] = uint16_t(clampTo<Fixed>(Xf, 0, kMaxXyz16) >> 1);
    xyz[1] = uint16_t(clampTo<Fixed>(Yf, 0, kMaxXyz16) >> 1);
    xyz[2] = uint16_t(clampTo<Fixed>(Zf, 0, kMaxXyz16) >> 1);
}

void rgbToXyz(const uint16_t* rgb, uint16_t* xyz) {
    const uint8_t* curve = colourCurve(kRgbLinearCurve);
    if (!curve) return;
    int32_t r = curveValue(rgb[0], curve), g = curveValue(rgb[1], curve), b = curveValue(rgb[2], curve);
    // Factors are in units of 1/16384. The rows add up to 15797, 16384 and 13515, or 0.9642, 1 and
    // 0.8249, so full RGB white lands on the white point used for Lab. Because no row exceeds
    // 16384, the sums fit 32 bits.
    int32_t X = (5921 * r + 6013 * g + 3863 * b) >> 14;
    int32_t Y = (2908 * r + 11973 * g + 1503 * b) >> 14;
    int32_t Z = (175 * r + 1581 * g + 11759 * b) >> 14;
    xyz[0] = uint16_t(clampTo(X, 0, kMaxXyz16) >> 1);
    xyz[1] = uint16_t(clampTo(Y, 0, kMaxXyz16) >> 1);
    xyz[2] = uint16_t(clampTo(Z, 0, kMaxXyz16) >> 1);
}

void xyzToRgb(const uint16_t* xyz, uint16_t* rgb) {
    const uint8_t* curve = colourCurve(kRgbLinearCurve);
    if (!curve) return;
    // 64 bits are needed: 59430 * 65535 alone passes the signed 32-bit range. The shift below is
    // 13 although the factors are in 1/16384, since XYZ has 32768 as 1.0 and the result must have
    // 65536. Colours outside the RGB range are clamped before the inverse curve.
    int64_t X = xyz[0], Y = xyz[1], Z = xyz[2];
    // >> on a negative value rounds toward minus infinity, as wanted.
    int64_t lin[3] = {(59430 * X - 27735 * Y - 15982 * Z) >> 13, (-14569 * X + 29604 * Y + 1004 * Z) >> 13,
                      (1073 * X - 3567 * Y + 22932 * Z) >> 13};
    // The curve's last point is 1.0 (65536): a full channel saturates at 65535 rather
    // than wrapping to 0 in the low 16 bits.
    for (int i = 0; i < 3; ++i) rgb[i] = clamp16(curveInverse(Fixed(clampTo<int64_t>(lin[i], 0, 65535)), curve));
}

namespace {

// The steps of one conversion; each writes the destination only when it has a result.
struct Converter {
    uint32_t from, to;
    int toCount;

    // These two checks are made before a conversion into a local buffer, which would stay
    // uninitialised without its curves and then be passed on.
    bool curvesForXyz() const { return colourCurve(kRgbLinearCurve) != nullptr; }
    bool curvesForLab() const { return colourCurve(kLightnessCurve) && colourCurve(kLabFunctionCurve); }

    // Message 308 to the destination model, through a local value so that the caller's
    // buffer keeps its contents when the model does not answer.
    void send(uint16_t kind, const uint16_t* c, uint16_t* dst) const {
        ReferenceColour ref;
        ref.kind = kind;
        memcpy(ref.c, c, 6);
        uint16_t local[kMaxColourComponents + 2];
        // Starts from the destination's present contents, so components that the model does not
        // write come back unchanged. The buffer suffices because toCount is limited to
        // kMaxColourComponents.
        memcpy(local, dst, size_t(toCount) * 2);
        if (callColourModel308(to, &ref, local) == 0) memcpy(dst, local, size_t(toCount) * 2);
    }
    void sendXyzOfRgb(const uint16_t* rgb, uint16_t* dst) const {
        if (!curvesForXyz()) return;
        uint16_t xyz[3];
        rgbToXyz(rgb, xyz);
        send(kReferenceXyz, xyz, dst);
    }

    // Destination steps from an RGB value.
    void fromRgb(const uint16_t* rgb, uint16_t* dst) const {
        uint16_t xyz[3];
        switch (to) {
        case kLabModel:
            if (!curvesForXyz() || !curvesForLab()) return;
            rgbToXyz(rgb, xyz);
            xyzToLab(xyz, dst);
            return;
        case kHsbModel:
            rgbToHsb(rgb, dst);
            return;
        case kCmykModel:
            rgbToCmyk(rgb, dst);
            return;
        case kGreyModel:
            dst[0] = greyOfRgb(rgb);
            return;
        case kXyzModel:
            rgbToXyz(rgb, dst);
            return;
        default:
            sendXyzOfRgb(rgb, dst);
        }
    }

    // The road for sources that only their own model can interpret. Message 301 turns the
    // components into a value text, message 9 turns that text into a Lab or XYZ reference, and the
    // reference is converted or sent on to the destination. The success answers differ: 301 must
    // give nonzero, 9 must give 0.
    void modelRoad(const uint16_t* src, int fromCount, uint16_t* dst) const {
        // Zero-filled, so a model with fewer components than the buffer holds sees zeros after its
        // own.
        uint16_t components[kMaxColourComponents + 2] = {};
        memcpy(components, src, size_t(std::clamp(fromCount, 0, kMaxColourComponents)) * 2);
        char value[kColourValueTextBytes] = {};
        if (!callColourModel301(from, components, value)) return;
        ReferenceColour ref;
        if (callColourModel9(from, value, &ref) != 0) return;
        uint16_t xyz[3], rgb[3];
        switch (to) {
        case kLabModel:
            if (ref.kind == kReferenceLab) {
                memcpy(dst, ref.c, 6);
            } else if (curvesForLab()) {
                xyzToLab(ref.c, dst);
            }
            return;
        case kXyzModel:
            if (ref.kind == kReferenceXyz) {
                memcpy(dst, ref.c, 6);
            } else if (curvesForLab()) {
                labToXyz(ref.c, dst);
            }
            return;
        case kRgbModel:
        case kHsbModel:
            if (ref.kind == kReferenceXyz) {
                memcpy(xyz, ref.c, 6);
            } else {
                if (!curvesForLab()) return;
                labToXyz(ref.c, xyz);
            }
            if (!curvesForXyz()) return;
            if (to == kRgbModel) {
                xyzToRgb(xyz, dst);
            } else {
                xyzToRgb(xyz, rgb);
                rgbToHsb(rgb, dst);
            }
            return;
        default:
            send(ref.kind, ref.c, dst);
        }
    }

    void one(const uint16_t* src, int fromCount, uint16_t* dst) const {
        uint16_t rgb[3], xyz[3];
        switch (from) {
        case kHsbModel:
            hsbToRgb(src, rgb);
            // HSB to CMYK goes as XYZ to the destination model, not through the grid that RGB to
            // CMYK uses, so the two roads can give different inks for one colour.
            if (to == kRgbModel)
                memcpy(dst, rgb, 6);
            else if (to == kHsbModel || to == kCmykModel)
                sendXyzOfRgb(rgb, dst);
            else
                fromRgb(rgb, dst);
            return;
        case kRgbModel:
            if (to == kRgbModel)
                sendXyzOfRgb(src, dst);
            else
                fromRgb(src, dst);
            return;
        case kLabModel:
            // These destinations take the Lab value itself by message, so no curves are needed
            // here.
            if (to == kLabModel || to == kCmykModel || !isBuiltin(to)) {
                send(kReferenceLab, src, dst);
                return;
            }
            // Every other destination passes this check, XYZ included, so when any of the curves
            // is absent the destination keeps its contents.
            if (!curvesForLab() || !curvesForXyz()) return;
            labToXyz(src, xyz);
            if (to == kXyzModel) {
                memcpy(dst, xyz, 6);
                return;
            }
            xyzToRgb(xyz, rgb);
            if (to == kRgbModel) memcpy(dst, rgb, 6);
            if (to == kHsbModel) rgbToHsb(rgb, dst);
            if (to == kGreyModel) dst[0] = greyOfRgb(rgb);
            return;
        case kCmykModel:
            // Only these three use the fixed ink formula; for the rest the source model itself
            // says what colour its inks make.
            if (to == kRgbModel || to == kHsbModel || to == kGreyModel) {
                cmykToRgb(src, rgb);
                if (to == kRgbModel) memcpy(dst, rgb, 6);
                if (to == kHsbModel) rgbToHsb(rgb, dst);
                if (to == kGreyModel) dst[0] = greyOfRgb(rgb);
            } else {
                modelRoad(src, fromCount, dst);
            }
            return;
        case kGreyModel: {
            // Grey is an amount of ink, so it is inverted to get light. For CMYK below, the same
            // amount goes unchanged into black.
            uint16_t white = uint16_t(65535 - src[0]);
            rgb[0] = rgb[1] = rgb[2] = white;
            if (to == kRgbModel) {
                memcpy(dst, rgb, 6);
            } else if (to == kHsbModel) {
                dst[0] = 0, dst[1] = 0, dst[2] = white;
            } else if (to == kCmykModel) {
                dst[0] = dst[1] = dst[2] = 0, dst[3] = src[0];
            } else if (to == kXyzModel) {
                rgbToXyz(rgb, dst);
            } else if (to == kLabModel || to == kGreyModel || !isBuiltin(to)) {
                sendXyzOfRgb(rgb, dst);
            }
            return;
        }
        case kXyzModel:
            switch (to) {
            case kLabModel:
                xyzToLab(src, dst);
                return;
            case kRgbModel:
                xyzToRgb(src, dst);
                return;
            case kHsbModel:
            case kGreyModel:
                if (!curvesForXyz()) return;
                xyzToRgb(src, rgb);
                if (to == kHsbModel)
                    rgbToHsb(rgb, dst);
                else
                    dst[0] = greyOfRgb(rgb);
                return;
            default:
                send(kReferenceXyz, src, dst);
            }
            return;
        default:
            modelRoad(src, fromCount, dst);
        }
    }

    static bool isBuiltin(uint32_t code) {
        return code == kGreyModel || code == kRgbModel || code == kHsbModel || code == kCmykModel ||
               code == kXyzModel || code == kLabModel;
    }
};

// For a model that is not built in, the count is the model's own answer, limited because it sizes
// copies into fixed buffers and sets the step through the caller's arrays. A negative answer
// counts as 0.
int componentCount(uint32_t code) {
    switch (code) {
    case kGreyModel:
        return 1;
    case kRgbModel:
    case kHsbModel:
    case kLabModel:
    case kXyzModel:
        return 3;
    case kCmykModel:
        return 4;
    default:
        return std::clamp(callColourModel(code), 0, int32_t(kMaxColourComponents));
    }
}

}  // namespace

// Both arrays are packed, each value taking its model's component count, and must hold count
// values. A caller who needs to notice a failed conversion can fill the destination beforehand, as
// the answer does not tell.
int32_t convertColourValue(uint32_t fromModel, const uint16_t* source, uint32_t toModel, uint16_t* destination,
                           int32_t count) {
    if (count <= 0 || !source || !destination) return 0;
    if (fromModel == kRgbModel && toModel == kCmykModel) {
        // Nothing on this road can move the grid: it is looked up once.
        const uint8_t* grid = rgbToCmykTable();
        for (int32_t i = 0; i < count; ++i) rgbToCmykThrough(grid, source + 3 * i, destination + 4 * i);
        return 0;
    }
    Converter c{fromModel, toModel, componentCount(toModel)};
    int fromCount = componentCount(fromModel);
    for (int32_t i = 0; i < count; ++i) {
        c.one(source, fromCount, destination);
        // Both pointers move on even when a value gave no result, so value i of the source always
        // belongs to place i of the destination. From RGB to grey the steps are 3 and 1.
        source += fromCount;
        destination += c.toCount;
    }
    return 0;
}
