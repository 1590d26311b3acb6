/*
 * Holds the colour conversions to two standards: LittleCMS transforms built from the same curve
 * and ink grid, and fixed expected values for corners, strides, formulas and damaged curve blocks.
 * Values go through convertColourValue by model code, or straight into a single conversion
 * function, and results are compared in Lab distance, in 16-bit ink units or exactly. Output
 * buffers are often filled with a marker first, so that a component left unwritten or written too
 * far shows up. The hook test shares gSeen with its handler and must stop the hook bus it starts,
 * and FormulaEdges disposes of the curves, so that step stands after everything there that needs
 * them.
 */
#include "colour/colour_conversion.h"

#include <cmath>
#include <cstring>
#include <random>

#include "colour/colour_curves.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/tests/colour_test_support.h"
#include "colour/tests/lcms_reference.h"
#include "modules/hook_bus.h"
#include "toolbox/resources.h"

namespace {

using ColourConversionTest = ColourTest;
using Comps = std::vector<uint16_t>;

// The handle is dereferenced here, so callers get a bare pointer into the resource's own block and
// must not free it.
const uint8_t* grid() { return *ResourceGet1(kRgbToCmykTableType, kRgbToCmykTableId); }

// Plain Euclidean distance, which on Lab values is the CIE76 difference: (50, 0, 0) against (50,
// 3, 4) gives 5.
double labDistance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// CIE76 on XYZ: both sides to Lab in double first.
void labOfXyz(const double* xyz, double* lab) {
    // XYZ is expected on the scale where white has Y = 1, relative to D50. A 16-bit XYZ must
    // therefore be divided by 32768 before it comes here.
    cmsCIEXYZ x{xyz[0], xyz[1], xyz[2]};
    cmsCIELab l;
    cmsXYZ2Lab(cmsD50_XYZ(), &l, &x);
    lab[0] = l.L, lab[1] = l.a, lab[2] = l.b;
}

TEST_F(ColourConversionTest, AgreesWithLittleCmsOnTheGrid) {
    // The reference takes the very curve and grid that the conversions use, so a difference
    // measures the arithmetic and not the data.
    LcmsReference lcms(colourCurve(kRgbLinearCurve), grid(), false);
    ASSERT_TRUE(lcms.rgbToLab && lcms.rgbToXyz && lcms.rgbToCmyk);
    double worstLab = 0, worstXyz = 0;
    int worstInk = 0, compared = 0;
    // 17 steps per axis give 4913 colours. The spacing of 4096 differs from the ink grid's 4369,
    // so apart from the two ends of an axis the samples fall between grid points and exercise the
    // interpolation.
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                // The last step would be 16 * 4096 = 65536, which wraps to 0 in 16 bits; the min
                // turns it into 65535, full scale.
                uint16_t rgb[3] = {uint16_t(std::min(r * 4096, 65535)), uint16_t(std::min(g * 4096, 65535)),
                                   uint16_t(std::min(b * 4096, 65535))};
                SCOPED_TRACE(testing::Message() << rgb[0] << " " << rgb[1] << " " << rgb[2]);
                double refLab[3], refXyz[3];
                cmsDoTransform(lcms.rgbToLab, rgb, refLab, 1);
                cmsDoTransform(lcms.rgbToXyz, rgb, refXyz, 1);
                uint16_t lab[3], xyz[3], cmyk[4], refCmyk[4];
                convertColourValue(kRgbModel, rgb, kLabModel, lab, 1);
                convertColourValue(kRgbModel, rgb, kXyzModel, xyz, 1);
                convertColourValue(kRgbModel, rgb, kCmykModel, cmyk, 1);
                cmsDoTransform(lcms.rgbToCmyk, rgb, refCmyk, 1);
                // Lab, where a and b lie within the +-120 that the conversion clamps to.
                if (std::fabs(refLab[1]) < 120 && std::fabs(refLab[2]) < 120) {
                    // Undoes the 16-bit Lab coding: L spreads 0 to 100 over 0 to 65535, while a
                    // and b have their zero at 32768 and 256 steps per unit. A stored 0x0800 is
                    // thus (2048 - 32768) / 256 = -120.
                    double ours[3] = {lab[0] * 100.0 / 65535, (lab[1] - 32768) / 256.0, (lab[2] - 32768) / 256.0};
                    double d = labDistance(ours, refLab);
                    EXPECT_LE(d, 1.0);
                    worstLab = std::max(worstLab, d);
                    ++compared;
                }
                // 32768 stands for 1.0, so 16 bits reach just under 2.0. Both sides are taken to
                // Lab because equal XYZ steps are not equally visible in dark and light colours.
                double oursXyz[3] = {xyz[0] / 32768.0, xyz[1] / 32768.0, xyz[2] / 32768.0}, a[3], c[3];
                labOfXyz(oursXyz, a);
                labOfXyz(refXyz, c);
                worstXyz = std::max(worstXyz, labDistance(a, c));
                EXPECT_LE(labDistance(a, c), 1.0);
                // The corners of white and black are answered before the table.
                bool white = (rgb[0] & rgb[1] & rgb[2]) > 0xFF00, black = (rgb[0] | rgb[1] | rgb[2]) < 0x80;
                // On this lattice only the two end points qualify, since the neighbours of 65535
                // and 0 are 61440 and 4096. The other 4911 colours are compared ink by ink.
                if (!white && !black)
                    for (int i = 0; i < 4; ++i) {
                        int diff = std::abs(int(cmyk[i]) - int(refCmyk[i]));
                        // One step of an 8-bit ink is 257 in 16 bits (255 * 257 = 65535), so the
                        // limit allows two byte steps.
                        EXPECT_LE(diff, 2 * 257) << "ink " << i;
                        worstInk = std::max(worstInk, diff);
                    }
            }
    // Guards the Lab filter above: if the reference gave a and b outside the range for too many of
    // the 4913 colours, the Lab check would pass while comparing next to nothing.
    EXPECT_GT(compared, 4000);
    // The worst errors go into the test report even on success, so a slow drift towards the limits
    // can be seen.
    RecordProperty("worstLab", std::to_string(worstLab));
    RecordProperty("worstXyz", std::to_string(worstXyz));
    RecordProperty("worstInk", worstInk);
}

TEST_F(ColourConversionTest, RoadsOfTheBuiltinModels) {
    struct Case {
        const char* why;
        uint32_t from;
        Comps in;
        uint32_t to;
        Comps out;
    };
    // Grey counts ink, not light, hence 0 is white and 65535 black, the reverse of RGB. Some
    // inputs carry components that must have no effect: the hue 12345 at zero saturation, and the
    // three colour inks under full black.
    const Case cases[] = {
        {"grey 0 is RGB white", kGreyModel, {0}, kRgbModel, {65535, 65535, 65535}},
        {"grey 0 is HSB white", kGreyModel, {0}, kHsbModel, {0, 0, 65535}},
        {"grey 0 is no ink", kGreyModel, {0}, kCmykModel, {0, 0, 0, 0}},
        {"grey full is black ink", kGreyModel, {65535}, kCmykModel, {0, 0, 0, 65535}},
        {"RGB white is grey 0", kRgbModel, {65535, 65535, 65535}, kGreyModel, {0}},
        {"RGB black is grey full", kRgbModel, {0, 0, 0}, kGreyModel, {65535}},
        {"RGB near white is no ink", kRgbModel, {0xFF80, 0xFF80, 0xFF80}, kCmykModel, {0, 0, 0, 0}},
        {"RGB near black is black ink only", kRgbModel, {0x7F, 0, 0}, kCmykModel, {0, 0, 0, 65535}},
        {"CMYK without ink is RGB white", kCmykModel, {0, 0, 0, 0}, kRgbModel, {65535, 65535, 65535}},
        {"CMYK full black is RGB black", kCmykModel, {30000, 40000, 50000, 65535}, kRgbModel, {0, 0, 0}},
        {"RGB black is HSB black", kRgbModel, {0, 0, 0}, kHsbModel, {0, 0, 0}},
        {"RGB red", kRgbModel, {65535, 0, 0}, kHsbModel, {0, 65535, 65535}},
        {"RGB grey has no hue", kRgbModel, {30000, 30000, 30000}, kHsbModel, {0, 0, 30000}},
        {"HSB grey", kHsbModel, {12345, 0, 40000}, kRgbModel, {40000, 40000, 40000}},
        {"HSB hue 65535 is sector 5", kHsbModel, {65535, 65535, 65535}, kRgbModel, {65535, 1, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // 0x5555 is none of the expected values, so a component that the conversion fails to write
        // makes the comparison fail.
        Comps out(c.out.size(), 0x5555);
        EXPECT_EQ(convertColourValue(c.from, c.in.data(), c.to, out.data(), 1), 0);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(ColourConversionTest, CountsAndStrides) {
    // Three CMYK values: no ink, full black, full cyan. Input must advance by four and output by
    // three. If input advanced by three, the second value would be read from index 3 as 0, 0, 0, 0
    // and give white, not the 0 expected in rgb[3].
    uint16_t cmyk[12] = {0, 0, 0, 0, 0, 0, 0, 65535, 65535, 0, 0, 0};
    // Three RGB results need nine slots; the tenth keeps its 7 and shows a write past the end.
    uint16_t rgb[10];
    for (uint16_t& v : rgb) v = 7;
    EXPECT_EQ(convertColourValue(kCmykModel, cmyk, kRgbModel, rgb, 0), 0);
    EXPECT_EQ(convertColourValue(kCmykModel, cmyk, kRgbModel, rgb, -3), 0);
    EXPECT_EQ(rgb[0], 7) << "nothing written for count 0 or less";
    convertColourValue(kCmykModel, cmyk, kRgbModel, rgb, 3);
    EXPECT_EQ(rgb[0], 65535);
    EXPECT_EQ(rgb[3], 0) << "the second value starts at the fifth component";
    EXPECT_LT(rgb[6], 1000) << "cyan has next to no red";
    EXPECT_EQ(rgb[9], 7) << "three values written, no more";
}

// White and black of each built-in model, by their full-scale and zero values, go to
// white and black of every model on every road: a full channel never wraps to 0.
TEST_F(ColourConversionTest, FullScaleAndZeroOnEveryRoad) {
    struct Model {
        uint32_t code;
        Comps white, black;
    };
    // XYZ white is D50 on the scale where 32768 is 1.0: 31595 / 32768 = 0.9642 and 27030 / 32768 =
    // 0.8249. In Lab the neutral a and b are 32768, not 0. A model added here is tried against all
    // the others, in both directions and with itself.
    const Model models[] = {
        {kGreyModel, {0}, {65535}},
        {kRgbModel, {65535, 65535, 65535}, {0, 0, 0}},
        {kHsbModel, {0, 0, 65535}, {0, 0, 0}},
        {kCmykModel, {0, 0, 0, 0}, {0, 0, 0, 65535}},
        {kXyzModel, {31595, 32768, 27030}, {0, 0, 0}},
        {kLabModel, {65535, 32768, 32768}, {0, 32768, 32768}},
    };
    // Within 1 % of the scale; an HSB hue means nothing without saturation, a CMYK black
    // may be a rich black.
    auto close = [](const Model& to, const Comps& want, const Comps& got) {
        for (size_t i = 0; i < want.size(); ++i) {
            if (to.code == kHsbModel && i == 0 && want[1] == 0) continue;
            // Under full black the other three inks may take any value, so only the black ink at
            // index 3 is judged.
            if (to.code == kCmykModel && want[3] == 65535 && i < 3) continue;
            // 1 % of 65535 is 655.35, rounded up to 656. A channel that wrapped from 65535 to 0
            // misses by the whole scale.
            if (std::abs(int(want[i]) - int(got[i])) > 656) return false;
        }
        return true;
    };
    for (const Model& from : models)
        for (const Model& to : models)
            for (bool white : {true, false}) {
                const Comps& in = white ? from.white : from.black;
                const Comps& want = white ? to.white : to.black;
                // The size of the expected value sets the number of components, 1 for grey up to 4
                // for CMYK. The marker 0x5555 (21845) lies more than 656 from every expected
                // value, so an unwritten component that is compared cannot pass.
                Comps out(want.size(), 0x5555);
                convertColourValue(from.code, in.data(), to.code, out.data(), 1);
                EXPECT_TRUE(close(to, want, out))
                    << testing::PrintToString(in) << " of " << std::hex << from.code << " to " << to.code << ": "
                    << testing::PrintToString(out) << (white ? " (white)" : " (black)");
            }
    // All of XYZ's components at full scale lie beyond white: they saturate to it.
    Comps xyz = {65535, 65535, 65535}, rgb(3);
    convertColourValue(kXyzModel, xyz.data(), kRgbModel, rgb.data(), 1);
    EXPECT_EQ(rgb, (Comps{65535, 65535, 65535}));
    uint16_t linear[3] = {65535, 65535, 65535};
    xyzToRgb(xyz.data(), linear);
    EXPECT_EQ(Comps(linear, linear + 3), (Comps{65535, 65535, 65535}));
}

// 10,000 random values on each road that LittleCMS also has, built from the same curve,
// matrix and grid; the error is CIE76 in Lab (RGB and XYZ results) or ink units (CMYK).
TEST_F(ColourConversionTest, RandomValuesAgreeWithLittleCms) {
    LcmsReference lcms(colourCurve(kRgbLinearCurve), grid(), false);
    ASSERT_TRUE(lcms.rgbToLab && lcms.rgbToXyz && lcms.rgbToCmyk && lcms.xyzToRgb16);
    // The fixed seed repeats the same colours on each run with a given standard library, so a
    // failing value can be reproduced.
    std::mt19937 random(68);
    std::uniform_int_distribution<int> any(0, 65535);
    auto labOfRgb = [&](const uint16_t* rgb, double* lab) { cmsDoTransform(lcms.rgbToLab, rgb, lab, 1); };
    auto labOf16 = [](const uint16_t* lab16, double* lab) {
        lab[0] = lab16[0] * 100.0 / 65535, lab[1] = (lab16[1] - 32768) / 256.0, lab[2] = (lab16[2] - 32768) / 256.0;
    };
    auto labOfXyz16 = [](const uint16_t* xyz16, double* lab) {
        double xyz[3] = {xyz16[0] / 32768.0, xyz16[1] / 32768.0, xyz16[2] / 32768.0};
        labOfXyz(xyz, lab);
    };
    // The Lab function's curve ends at a ratio to the white point; beyond it the
    // conversions hold the last value, so the reference does too.
    int32_t points;
    // A curve block starts with a 32-bit count, and its points are numbered from 0 up to and
    // including that count. The point at index `points` is therefore the last one, and its first
    // four bytes are the x value wanted here.
    const uint8_t* f = colourCurve(kLabFunctionCurve);
    memcpy(&points, f, 4);
    int32_t lastX;
    memcpy(&lastX, f + kCurveFirstPointOffset + kCurvePointBytes * points, 4);
    auto clampToCurve = [&](double* xyz) {
        const double white[3] = {cmsD50_XYZ()->X, cmsD50_XYZ()->Y, cmsD50_XYZ()->Z};
        // lastX is 16.16 fixed point, so dividing by 65536 gives the ratio to white at which the
        // curve ends. A lastX of 131072 would cap X at 2 * 0.9642 = 1.9284.
        for (int i = 0; i < 3; ++i) xyz[i] = std::min(xyz[i], white[i] * lastX / 65536.0);
    };
    struct Road {
        const char* name;
        uint32_t from, to;
        // Measured in Lab units for every road but the one to CMYK, where it counts 16-bit ink
        // steps.
        double limit;
    };
    const Road roads[] = {
        {"RGB to XYZ", kRgbModel, kXyzModel, 0.5}, {"RGB to Lab", kRgbModel, kLabModel, 0.5},
        {"XYZ to RGB", kXyzModel, kRgbModel, 0.5}, {"Lab to RGB", kLabModel, kRgbModel, 0.5},
        {"XYZ to Lab", kXyzModel, kLabModel, 0.5}, {"Lab to XYZ", kLabModel, kXyzModel, 0.5},
        {"RGB to CMYK", kRgbModel, kCmykModel, 2 * 257},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        double worst = 0;
        for (int n = 0; n < 10000; ++n) {
            uint16_t in[3] = {uint16_t(any(random)), uint16_t(any(random)), uint16_t(any(random))};
            // Lab within the +-120 that a and b are kept to, XYZ within the RGB cube's
            // reach (below 2.0 on each axis): the conversions clamp beyond by design.
            if (road.from == kLabModel) in[1] = uint16_t(0x0800 + in[1] % 0xF000), in[2] = uint16_t(0x0800 + in[2] % 0xF000);
            // LittleCMS takes any XYZ with Y = 0 (and Lab with L = 0) for black; ours follows
            // the matrix.
            if (road.from == kXyzModel) in[1] = std::max<uint16_t>(in[1], 1);
            // 64 is an L of about 0.1 (64 * 100 / 65535), just enough to keep LittleCMS from its
            // special case for L = 0.
            if (road.from == kLabModel) in[0] = std::max<uint16_t>(in[0], 64);
            // Four slots fit the widest result, CMYK; the other roads write three.
            uint16_t out[4] = {};
            convertColourValue(road.from, in, road.to, out, 1);
            double ours[3], ref[3], error = 0;
            if (road.to == kCmykModel) {
                // Repeats the test for the two shortcuts, which the reference does not have. The
                // AND exceeds 0xFF00 only if every channel's high byte is 0xFF, so three times
                // 0xFF80 is skipped. The OR is below 0x80 only if every channel is, so (0x7F, 0,
                // 0) is skipped and (0x80, 0, 0) is compared.
                if ((in[0] & in[1] & in[2]) > 0xFF00 || (in[0] | in[1] | in[2]) < 0x80) continue;
                uint16_t want[4];
                cmsDoTransform(lcms.rgbToCmyk, in, want, 1);
                // The error is that of the worst single ink, not a sum, so a large miss in one ink
                // cannot hide behind three good ones.
                for (int i = 0; i < 4; ++i) error = std::max(error, double(std::abs(int(out[i]) - int(want[i]))));
            } else {
                uint16_t refRgb[3];
                if (road.from == kRgbModel) {
                    // For an RGB source the reference is the Lab of the input itself, whether the
                    // road ends in XYZ or Lab, because ours is brought to Lab below.
                    labOfRgb(in, ref);
                } else if (road.from == kXyzModel) {
                    double xyz[3] = {in[0] / 32768.0, in[1] / 32768.0, in[2] / 32768.0};
                    if (road.to == kRgbModel) {
                        // The reference also passes through 16-bit RGB and back to Lab. XYZ values
                        // outside the RGB cube are thereby cut to it on both sides before they are
                        // compared.
                        cmsDoTransform(lcms.xyzToRgb16, xyz, refRgb, 1);
                        labOfRgb(refRgb, ref);
                    } else {
                        clampToCurve(xyz);
                        labOfXyz(xyz, ref);
                        // Lab's a and b stop at +-120.
                        ref[1] = std::clamp(ref[1], -120.0, 120.0), ref[2] = std::clamp(ref[2], -120.0, 120.0);
                        ref[0] = std::min(ref[0], 100.0);
                    }
                } else {
                    double lab[3];
                    labOf16(in, lab);
                    // The road goes through XYZ, which stops at 0 and just under 2.0.
                    cmsCIELab l{lab[0], lab[1], lab[2]};
                    cmsCIEXYZ x;
                    cmsLab2XYZ(cmsD50_XYZ(), &x, &l);
                    double xyz[3] = {std::clamp(x.X, 0.0, 65535 / 32768.0), std::clamp(x.Y, 0.0, 65535 / 32768.0),
                                     std::clamp(x.Z, 0.0, 65535 / 32768.0)};
                    clampToCurve(xyz);
                    // Both roads out of Lab share the XYZ limits above. They part only here: one
                    // is cut to the RGB cube as well, the other is not.
                    if (road.to == kRgbModel) {
                        cmsDoTransform(lcms.xyzToRgb16, xyz, refRgb, 1);
                        labOfRgb(refRgb, ref);
                    } else {
                        labOfXyz(xyz, ref);
                    }
                }
                // Our result is decoded by the model it was written in, so that ours and ref both
                // hold Lab when the distance is taken.
                if (road.to == kRgbModel) labOfRgb(out, ours);
                else if (road.to == kLabModel) labOf16(out, ours);
                else labOfXyz16(out, ours);
                error = labDistance(ours, ref);
            }
            if (error > worst) worst = error;
            EXPECT_LE(error, road.limit) << in[0] << " " << in[1] << " " << in[2];
            // One failure per road is enough, and the next road still runs. All roads draw from
            // the same generator, so a break here also changes the colours that the later roads
            // see.
            if (error > road.limit) break;
        }
        RecordProperty(road.name, std::to_string(worst));
    }
}

// A handler that runs before a model's own on the model's hook number and only counts.
std::vector<int32_t> gSeen;
// The handler receives only the call block, which is why the message numbers are collected in a
// global.
int32_t spy(void* block) {
    gSeen.push_back(static_cast<ColourModelCall*>(block)->message);
    return 0;
}

TEST_F(ColourConversionTest, SameModelAndModelRoadsGoThroughTheModels) {
    // The bus must run before a handler can be registered, and the end of the test takes things
    // down in the reverse order: the model services first, then the bus.
    startHookBus();
    installColourHookTable();
    // Looks up the hook number through the model registry, so the spy sits on the number the model
    // itself uses.
    auto watch = [](uint32_t code) {
        int32_t hook = colourModelEntry(findColourModel(code)).hook;
        EXPECT_EQ(registerHookHandler(int16_t(hook), spy, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    };
    watch(kXyzModel);
    watch(kCmykModel);
    watch(kRgbModel);
    struct Case {
        const char* why;
        uint32_t from;
        Comps in;
        uint32_t to;
        std::vector<int32_t> messages;
    };
    // The lists hold message numbers in order of arrival. All three watched models write to the
    // same gSeen. Lab is not watched, so the CMYK to Lab case shows only what the CMYK, RGB and
    // XYZ models are asked, and an empty list means that none of them was called.
    const Case cases[] = {
        {"XYZ to XYZ is sent to the model", kXyzModel, {1000, 2000, 3000}, kXyzModel, {304, 308}},
        {"RGB to RGB is sent to the model", kRgbModel, {1000, 2000, 3000}, kRgbModel, {304, 308}},
        {"CMYK to Lab asks the CMYK model", kCmykModel, {1000, 2000, 3000, 4000}, kLabModel, {301, 9}},
        {"CMYK to RGB is a formula", kCmykModel, {1000, 2000, 3000, 4000}, kRgbModel, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The spies stay registered throughout, so without this the calls of the previous case
        // would be counted again.
        gSeen.clear();
        Comps out(4, 0);
        convertColourValue(c.from, c.in.data(), c.to, out.data(), 1);
        std::erase(gSeen, 304);  // component counts are asked of unknown models only
        std::vector<int32_t> want = c.messages;
        // 304 is dropped from both sides, so an expected {304, 308} is compared as {308} whether
        // or not the count was asked for.
        std::erase(want, 304);
        EXPECT_EQ(gSeen, want);
    }
    // With the spy ahead of it, the model's own handler must still run and hand the value through
    // unchanged.
    Comps xyz = {1000, 2000, 3000}, out(3);
    convertColourValue(kXyzModel, xyz.data(), kXyzModel, out.data(), 1);
    EXPECT_EQ(out, xyz);
    stopColourModelServices();
    stopHookBus();
}

TEST_F(ColourConversionTest, FormulaEdges) {
    uint16_t cmyk[4];
    uint16_t red[3] = {65535, 0, 0};
    // Each ink is 65535 less its channel: red gives cyan 0, magenta 65535 and yellow 65535, and
    // black stays 0.
    rgbToCmykByComplement(red, cmyk);
    EXPECT_EQ(Comps(cmyk, cmyk + 4), (Comps{0, 65535, 65535, 0}));

    // A grid point gives the grid's bytes; 65535 uses the last cell at fraction 1.
    const uint8_t* table = grid();
    // Grid points lie 4369 apart, 16 per axis, with red varying slowest and four ink bytes per
    // entry. For i = 3 the entry is (3 * 16 + 3) * 16 + 3 = 819, at byte 3276. For i = 15 blue is
    // set to 0, because full scale in all three channels would be white and never reach the table;
    // that entry is 4080.
    for (int i : {3, 15}) {
        uint16_t rgb[3] = {uint16_t(4369 * i), uint16_t(4369 * i), uint16_t(4369 * (i == 15 ? 0 : i))};
        rgbToCmyk(rgb, cmyk);
        const uint8_t* entry = table + 4 * ((i * 16 + i) * 16 + (i == 15 ? 0 : i));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(cmyk[k], entry[k] * 257) << i << " ink " << k;
    }
    // (0x80, 0, 0) and (0xFF00, 0xFFFF, 0xFFFF) go through the table.
    uint16_t dark[3] = {0x80, 0, 0}, light[3] = {0xFF00, 0xFFFF, 0xFFFF};
    rgbToCmyk(dark, cmyk);
    EXPECT_NE(Comps(cmyk, cmyk + 4), (Comps{0, 0, 0, 65535})) << "not the black answer";
    rgbToCmyk(light, cmyk);
    uint16_t complement[4];
    rgbToCmykByComplement(light, complement);
    EXPECT_NE(Comps(cmyk, cmyk + 4), Comps(complement, complement + 4)) << "the grid, not the fallback";
    // Continuous across a cell boundary.
    uint16_t before[4], after[4];
    // Blue steps from 13106 to 13107, from the end of one cell to the start of the next. A wrong
    // cell or fraction would show as a jump larger than one byte step, 257.
    uint16_t a[3] = {4369 * 2, 4369 * 2, 4369 * 3 - 1}, b[3] = {4369 * 2, 4369 * 2, 4369 * 3};
    rgbToCmyk(a, before);
    rgbToCmyk(b, after);
    for (int k = 0; k < 4; ++k) EXPECT_LE(std::abs(before[k] - after[k]), 257);

    // XYZ white gives a and b at 0; a and b never leave +-120; X never passes 65535.
    uint16_t white[3] = {31595, 32768, 27030}, lab[3];
    xyzToLab(white, lab);
    EXPECT_NEAR(lab[0], 65535, 2);
    // 16 steps are 1/16 of a Lab unit, as a and b have 256 steps per unit.
    EXPECT_NEAR(lab[1], 32768, 16);
    EXPECT_NEAR(lab[2], 32768, 16);
    // These lie far outside real colours. By the plain CIE formula, X at full scale with Y = 0 has
    // an a of about 568, which the 16-bit coding cannot hold, so the limits 0x0800 and 0xF800
    // (-120 and +120) must catch it.
    for (Comps xyz : {Comps{65535, 0, 0}, Comps{0, 65535, 0}, Comps{0, 0, 65535}, Comps{65535, 65535, 0}}) {
        xyzToLab(xyz.data(), lab);
        EXPECT_GE(lab[1], 0x0800);
        EXPECT_LE(lab[1], 0xF800);
        EXPECT_GE(lab[2], 0x0800);
        EXPECT_LE(lab[2], 0xF800);
    }
    uint16_t back[3];
    labToXyz(lab, back);
    xyzToLab(white, lab);
    labToXyz(lab, back);
    // The way there and back rounds twice; 64 steps are about 0.002 on the XYZ scale.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], white[i], 64) << "white comes back";

    // Without curves the device-independent conversions leave their output alone.
    disposeColourCurves();
    // From here on the curves are gone, so a check that needs them belongs above. The values 1, 2,
    // 3 must survive both the direct call and the road to Lab.
    uint16_t untouched[3] = {1, 2, 3};
    uint16_t rgb[3] = {100, 200, 300};
    rgbToXyz(rgb, untouched);
    EXPECT_EQ(Comps(untouched, untouched + 3), (Comps{1, 2, 3}));
    convertColourValue(kRgbModel, rgb, kLabModel, untouched, 1);
    EXPECT_EQ(Comps(untouched, untouched + 3), (Comps{1, 2, 3}));
}

// A row converted at once gives each pixel's own inks: runs of one colour, a pixel that
// differs from the run before it in one component only, the black and white shortcuts,
// the edges of every channel and random colours; an empty row writes nothing.
TEST_F(ColourConversionTest, RowToCmykGivesEachPixelsOwnInks) {
    std::vector<uint8_t> row;
    // Appends a run of equal pixels, since the row conversion has to be right both inside a run
    // and where one ends.
    auto add = [&](uint8_t r, uint8_t g, uint8_t b, int times) {
        for (int i = 0; i < times; ++i) row.insert(row.end(), {r, g, b});
    };
    add(255, 255, 255, 3), add(0, 0, 0, 2), add(0, 0, 1, 1), add(0, 0, 0, 1), add(40, 80, 120, 4);
    // Steps through changes of blue alone, green alone and red alone. (255, 255, 254) just misses
    // the white shortcut: 254 * 257 is 0xFEFE, below 0xFF00. In the same way (0, 0, 1) above
    // widens to 257 and misses the black one.
    add(40, 80, 121, 1), add(40, 81, 121, 1), add(41, 81, 121, 2), add(255, 255, 254, 1);
    // All 216 mixes of the edge values, in runs of one to three pixels.
    for (int r : {0, 1, 127, 128, 254, 255})
        for (int g : {0, 1, 127, 128, 254, 255})
            for (int b : {0, 1, 127, 128, 254, 255}) add(uint8_t(r), uint8_t(g), uint8_t(b), 1 + (r + g + b) % 3);
    std::mt19937 random(121);
    for (int i = 0; i < 4096; ++i) add(uint8_t(random()), uint8_t(random()), uint8_t(random()), 1 + int(random() % 4));
    const int32_t pixels = int32_t(row.size() / 3);
    // Four bytes more than the row needs keep 0xAB, to show a write past the last pixel.
    std::vector<uint8_t> whole(size_t(pixels) * 4 + 4, 0xAB);
    rgbRowToCmyk(row.data(), whole.data(), pixels);
    for (int32_t x = 0; x < pixels; ++x) {
        // Multiplying by 257 widens a byte over the full range: 255 becomes 65535 and 40 becomes
        // 0x2828. The row must equal the high byte of what the single conversion gives for that
        // colour.
        const uint16_t rgb[3] = {uint16_t(row[3 * x] * 257), uint16_t(row[3 * x + 1] * 257), uint16_t(row[3 * x + 2] * 257)};
        uint16_t cmyk[4];
        rgbToCmyk(rgb, cmyk);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(whole[4 * size_t(x) + k], uint8_t(cmyk[k] >> 8)) << "pixel " << x << " ink " << k;
    }
    for (size_t i = size_t(pixels) * 4; i < whole.size(); ++i) EXPECT_EQ(whole[i], 0xAB) << "past the row";
    uint8_t untouched[4] = {1, 2, 3, 4};
    rgbRowToCmyk(row.data(), untouched, 0);
    EXPECT_EQ(Comps(untouched, untouched + 4), (Comps{1, 2, 3, 4}));
}

// The loaded curves are looked up through an index; a copy of the same block is not and
// takes the halving search. Both must give the same answers everywhere.
TEST_F(ColourConversionTest, IndexedLookupsAgreeWithTheHalvingSearch) {
    for (ColourCurveId id : {kLightnessCurve, kLabFunctionCurve, kRgbLinearCurve}) {
        SCOPED_TRACE(id);
        const uint8_t* loaded = colourCurve(id);
        // The copy has the same bytes at another address, so any difference in the answers comes
        // from the way of looking up.
        std::vector<uint8_t> copy(loaded, loaded + PtrSize(loaded));
        int32_t n;
        memcpy(&n, loaded, 4);
        for (bool inverse : {false, true}) {
            std::vector<Fixed> probes;
            for (int32_t i = 1; i <= n; ++i) {
                Fixed k;
                memcpy(&k, loaded + kCurveFirstPointOffset + kCurvePointBytes * i + (inverse ? 4 : 0), 4);
                // Probes just before, on and just after each point, where an index is most likely
                // to pick the neighbouring segment. The inverse runs over the y values, which are
                // stored four bytes after x.
                for (Fixed d : {-1, 0, 1, 7}) probes.push_back(k + d);
            }
            // An even sweep from below 0 up to 2.25 in 16.16 fixed point, covering the space
            // between points and values outside the curve.
            for (Fixed v = -100; v < 0x24000; v += 3) probes.push_back(v);
            for (Fixed v : probes) {
                Fixed a = inverse ? curveInverse(v, loaded) : curveValue(v, loaded);
                Fixed b = inverse ? curveInverse(v, copy.data()) : curveValue(v, copy.data());
                // Stops at the first mismatch, as there are tens of thousands of probes for each
                // curve and direction.
                ASSERT_EQ(a, b) << v << (inverse ? " inverse" : "");
            }
        }
    }
}

TEST_F(ColourConversionTest, CurvesAreCheckedAtLoad) {
    struct Case {
        const char* why;
        int32_t count;
        int64_t size;
        int32_t want;
    };
    // The sound block needs 32 + 8 * 4 = 64 bytes; a count of 8 would need 96. The huge count is a
    // power of two, so only its size rules it out, and 8 * 2^30 is 2^33, which would wrap to 0 in
    // 32 bits. A refused block reports a count of 0.
    const Case cases[] = {
        {"sound", 4, 32 + 8 * 4, 4},
        {"count past the block", 8, 32 + 8 * 4, 0},
        {"not a power of two", 3, 32 + 8 * 3, 0},
        {"negative", -4, 64, 0},
        {"huge", 1 << 30, 64, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block(size_t(std::max<int64_t>(c.size, 4)));
        memcpy(block.data(), &c.count, 4);
        EXPECT_EQ(colourCurvePointCount(block.data(), c.size), c.want) << c.why;
    }
}

}  // namespace
