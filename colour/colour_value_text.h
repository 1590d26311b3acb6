// The stored text form of colour values (the model's four-character code, then one
// printable item per component) with its writers and readers, and small operations on
// 16-bit RGB values that the models and the colour dialogs share.
#pragma once

#include <cstdint>
#include <string>

#include "colour/colour_model.h"

// Writers: append count items at text + *offset, end the text with a zero byte, advance
// the offset; 1 when all were written, 0 for a null argument.
int encodeTextValues32(char* text, int32_t* offset, int32_t count, const int32_t* values);
int encodeTextValues16(char* text, int32_t* offset, int32_t count, const uint16_t* values);
int encodeTextValues8(char* text, int32_t* offset, int32_t count, const uint8_t* values);
// Readers: 1 when all count items were decoded; the offset advances by what was read.
int decodeTextValues32(const char* text, int32_t* offset, int32_t count, int32_t* values);
int decodeTextValues16(const char* text, int32_t* offset, int32_t count, uint16_t* values);
int decodeTextValues8(const char* text, int32_t* offset, int32_t count, uint8_t* values);

// The components of a model's value text; 0 (zeros out, error word 27 when a text was
// given) for a missing text, a text of another model or one that does not decode.
int readModelValueText(const char* text, const ColourSpaceDescriptor& descriptor, uint16_t* components);
// Writes the descriptor's code and its components as a value text; 0 for a null out.
int makeModelValue(char* out, const ColourSpaceDescriptor& descriptor, const uint16_t* components);

void expandTo16Bits(uint16_t* rgb);
void reduceTo8Bits(uint16_t* rgb);
// Mixes the colour with white by the shade (0x10000 = the colour itself).
int tintRgb(uint16_t* rgb, Fixed shade);
int16_t tintColourValue(uint16_t* rgb, Fixed shade);
Fixed greyInkOfRgb(const uint16_t* rgb, Fixed scale);
void hsbFromWheelSteps(uint16_t brightness, int32_t hueStep, int32_t saturationStep, uint16_t* rgbOut);
int32_t roundedDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
uint64_t SquareRoot64(uint64_t v);

// The colour subsystem's error word of the colour tables (0 after success).
int16_t& colourErrorWord();
constexpr int16_t kColourErrorMemory = 16;

// A reference colour as a value of its model (JXYZ for kind 1, JLAB for kind 2); false
// for any other kind.
bool referenceColourValue(const ReferenceColour& colour, uint32_t* model, char* valueOut);
// Sets a reference colour from a value: only setting kind 3 is taken. A JXYZ or JLAB value
// gives its components, any other model kind 0 and zeros.
bool setReferenceColourValue(ReferenceColour* colour, const int32_t* settingKind, const uint32_t* model,
                             const char* value);

// The text with its marks ^1 and ^2 replaced by the two texts.
std::string ReplaceParamInText(std::string text, const std::string& first, const std::string& second);
