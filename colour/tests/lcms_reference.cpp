/*
 * Builds LittleCMS profiles in memory from a curve block and a grid block, and from them the
 * transforms that the program's own conversions are compared with. The constructor makes the
 * profiles, creates each transform and closes the profiles again; the destructor deletes the
 * transforms. The tone curve and the grid are turned into LittleCMS objects by the helpers above
 * it.
 */
#include "colour/tests/lcms_reference.h"

#include <cstring>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/colour_curves.h"

namespace {

// The curve's points as doubles, interpolated linearly like the program's lookup.
cmsToneCurve* toneCurveOf(const uint8_t* curve) {
    // The block starts with a 32-bit point count. Points are pairs of 16.16 fixed-point numbers,
    // so 0x8000 becomes 0.5; the i + 1 passes over one slot before the first of them.
    int32_t n;
    memcpy(&n, curve, 4);
    std::vector<double> xs(n), ys(n);
    for (int32_t i = 0; i < n; ++i) {
        int32_t p[2];
        memcpy(p, curve + kCurveFirstPointOffset + kCurvePointBytes * (i + 1), 8);
        xs[i] = p[0] / 65536.0;
        ys[i] = p[1] / 65536.0;
    }
    constexpr int kSamples = 4096;
    std::vector<float> samples(kSamples);
    // x only grows, so k never has to go back. With points at 0, 0.5 and 1, sample 3000 has x =
    // 0.7326, k = 1 and t = 0.465. The bound k + 2 keeps k + 1 a valid index, which needs at least
    // two points.
    size_t k = 0;
    for (int s = 0; s < kSamples; ++s) {
        double x = double(s) / (kSamples - 1);
        while (k + 2 < xs.size() && xs[k + 1] < x) ++k;
        double t = (x - xs[k]) / (xs[k + 1] - xs[k]);
        samples[s] = float(ys[k] + t * (ys[k + 1] - ys[k]));
    }
    return cmsBuildTabulatedToneCurveFloat(nullptr, kSamples, samples.data());
}

cmsHPROFILE matrixShaper(const uint8_t* curve) {
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigDisplayClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigXYZData);
    // The columns of rgbToXyz's matrix, in units of 1/16384.
    const double m[3][3] = {{5921, 6013, 3863}, {2908, 11973, 1503}, {175, 1581, 11759}};
    cmsCIEXYZ columns[3];
    // Rows of m are X, Y and Z, so red is (5921, 2908, 175) / 16384. The rows add up to 15797,
    // 16384 and 13515, or 0.9642, 1.0 and 0.8249: full RGB gives the D50 white.
    for (int c = 0; c < 3; ++c) columns[c] = {m[0][c] / 16384, m[1][c] / 16384, m[2][c] / 16384};
    cmsWriteTag(p, cmsSigRedColorantTag, &columns[0]);
    cmsWriteTag(p, cmsSigGreenColorantTag, &columns[1]);
    cmsWriteTag(p, cmsSigBlueColorantTag, &columns[2]);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsToneCurve* tone = toneCurveOf(curve);
    cmsWriteTag(p, cmsSigRedTRCTag, tone);
    cmsWriteTag(p, cmsSigGreenTRCTag, tone);
    cmsWriteTag(p, cmsSigBlueTRCTag, tone);
    // cmsWriteTag stores a copy, so one curve serves three tags and is freed here.
    cmsFreeToneCurve(tone);
    return p;
}

// A device link whose one stage is the grid as a 16-point CLUT (bytes scaled to 16 bits).
cmsHPROFILE gridLink(const uint8_t* grid) {
    std::vector<cmsUInt16Number> table(kRgbGridBytes);
    // 257 maps the byte range exactly onto 16 bits: 255 * 257 = 65535.
    for (int32_t i = 0; i < kRgbGridBytes; ++i) table[i] = cmsUInt16Number(grid[i] * 257);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, kRgbGridPoints, 3, 4, table.data());
    // The pipeline owns the stage from here on and frees it along with itself.
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigLinkClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigCmykData);
    cmsWriteTag(p, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    return p;
}

}  // namespace

LcmsReference::LcmsReference(const uint8_t* rgbCurve, const uint8_t* grid, bool optimise) {
    // Without optimisation or cache, LittleCMS evaluates the stages as given, which suits a
    // comparison of values.
    cmsUInt32Number flags = optimise ? 0 : cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    cmsHPROFILE rgb = matrixShaper(rgbCurve);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE link = gridLink(grid);
    rgbToXyz = cmsCreateTransform(rgb, TYPE_RGB_16, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
    rgbToLab = cmsCreateTransform(rgb, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
    rgbToLab16 = cmsCreateTransform(rgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    // A device link holds both ends of the conversion, so there is no output profile.
    rgbToCmyk = cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_CMYK_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    labToRgb16 = cmsCreateTransform(lab, TYPE_Lab_16, rgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    xyzToRgb16 = cmsCreateTransform(xyz, TYPE_XYZ_DBL, rgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    cmsHPROFILE rgbAgain = matrixShaper(rgbCurve);
    rgb8To16 = cmsCreateTransform(rgbAgain, TYPE_RGB_8, rgbAgain, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    // Transforms do not need their profiles once created.
    cmsCloseProfile(rgbAgain);
    cmsCloseProfile(rgb);
    cmsCloseProfile(xyz);
    cmsCloseProfile(lab);
    cmsCloseProfile(link);
}

LcmsReference::~LcmsReference() {
    // A handle is null if its transform could not be created. A new transform member has to be
    // added to this list.
    for (cmsHTRANSFORM t : {rgbToXyz, rgbToLab, rgbToLab16, rgbToCmyk, rgb8To16, labToRgb16, xyzToRgb16})
        if (t) cmsDeleteTransform(t);
}
