// Conversion of colour values between the built-in models (grey, RGB, HSB, CMYK, XYZ, Lab)
// by fixed formulas in 16.16 arithmetic, and between any two models through reference
// colours and the colour-model messages. Values are arrays of 16-bit components.
#pragma once

#include <cstdint>

#include "colour/colour_model.h"

// Converts count values laid one after another; always 0.
int32_t convertColourValue(uint32_t fromModel, const uint16_t* source, uint32_t toModel, uint16_t* destination,
                           int32_t count);

void cmykToRgb(const uint16_t* cmyk, uint16_t* rgb);
void rgbToCmyk(const uint16_t* rgb, uint16_t* cmyk);
void rgbToCmykByComplement(const uint16_t* rgb, uint16_t* cmyk);
// Converts a row of `pixels` 8-bit RGB pixels into 8-bit CMYK: each pixel's components
// widened to 16 bits (x 257) through rgbToCmyk, each ink's top byte kept.
void rgbRowToCmyk(const uint8_t* rgb, uint8_t* cmyk, int32_t pixels);
void rgbToHsb(const uint16_t* rgb, uint16_t* hsb);
void hsbToRgb(const uint16_t* hsb, uint16_t* rgb);
void xyzToLab(const uint16_t* xyz, uint16_t* lab);
void labToXyz(const uint16_t* lab, uint16_t* xyz);
void rgbToXyz(const uint16_t* rgb, uint16_t* xyz);
void xyzToRgb(const uint16_t* xyz, uint16_t* rgb);

// The RGB-to-CMYK grid: 16 x 16 x 16 entries of C, M, Y, K bytes.
constexpr FourCharCode kRgbToCmykTableType = fourCC("RGBC");
constexpr int16_t kRgbToCmykTableId = 10;
constexpr int kRgbGridPoints = 16;
constexpr int32_t kRgbGridBytes = kRgbGridPoints * kRgbGridPoints * kRgbGridPoints * 4;
constexpr int32_t kRgbGridStep = 4369;  // grid point i stands for 4369 i
// The grey of an RGB value (0 white, 65535 black).
uint16_t greyOfRgb(const uint16_t* rgb);
