// LittleCMS transforms built from the same data as our conversions: a matrix-shaper
// profile of rgbToXyz's matrix with the 'NLFN' 1002 curve, D50 XYZ and Lab, and a device
// link of the 'RGBC' 10 grid. Used by the colour tests and the benchmark only.
#pragma once

#include <lcms2.h>

#include <cstdint>

struct LcmsReference {
    cmsHTRANSFORM rgbToXyz = nullptr;   // TYPE_RGB_16 to TYPE_XYZ_DBL
    cmsHTRANSFORM rgbToLab = nullptr;   // TYPE_RGB_16 to TYPE_Lab_DBL
    cmsHTRANSFORM rgbToLab16 = nullptr; // TYPE_RGB_16 to TYPE_Lab_16
    cmsHTRANSFORM rgbToCmyk = nullptr;  // TYPE_RGB_16 to TYPE_CMYK_16
    cmsHTRANSFORM rgb8To16 = nullptr;   // TYPE_RGB_8 to TYPE_RGB_16 (no colour change)
    cmsHTRANSFORM labToRgb16 = nullptr; // TYPE_Lab_16 to TYPE_RGB_16
    cmsHTRANSFORM xyzToRgb16 = nullptr; // TYPE_XYZ_DBL to TYPE_RGB_16

    // The curve and the grid as blocks of the program's resource layouts; `optimise`
    // lets LittleCMS build its fast forms (for the benchmark).
    LcmsReference(const uint8_t* rgbCurve, const uint8_t* grid, bool optimise);
    ~LcmsReference();
    LcmsReference(const LcmsReference&) = delete;
    LcmsReference& operator=(const LcmsReference&) = delete;
};
