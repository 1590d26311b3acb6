// The three piecewise-linear curves of the device-independent conversions, loaded from
// the program's 'NLFN' resources at start-up, and the compositions of the conversions
// that go through reference colours.
#pragma once

#include <cstdint>

#include "colour/colour_model.h"

// A curve block: an i32 point count n at offset 0, then points 1..n at offset 24 + 8 i,
// each an i32 x and an i32 y in 16.16. The count is a power of two, so that the lookup's
// halving search lands on the bracketing segment.
constexpr int32_t kCurveFirstPointOffset = 24;
constexpr int32_t kCurvePointBytes = 8;

enum ColourCurveId : int16_t {
    kLightnessCurve = 1000,  // Y to L* / 100
    kLabFunctionCurve = 1001,  // the CIE Lab function f
    kRgbLinearCurve = 1002,  // RGB component to linear light
};
constexpr FourCharCode kColourCurveType = fourCC("NLFN");
// A curve resource whose count does not match its block.
constexpr OSErr kColourCurveDamaged = -199;

// The loaded curve of an id, null while missing.
const uint8_t* colourCurve(ColourCurveId id);
// The point count of a curve block of `size` bytes when it is sound, else 0.
int32_t colourCurvePointCount(const uint8_t* block, int64_t size);
OSErr loadColourTables();
int disposeColourCurves();

Fixed curveValue(Fixed x, const uint8_t* curve);
Fixed curveInverse(Fixed y, const uint8_t* curve);

void labToRgb(const uint16_t* lab, uint16_t* rgb);
void rgbToLab(const uint16_t* rgb, uint16_t* lab);
void referenceToLab(const ReferenceColour* reference, uint16_t* lab);
void referenceToXyz(const ReferenceColour* reference, uint16_t* xyz);
