// The program's own colour models: the seven colour spaces (grey, RGB, HSB, Lab, XYZ,
// CMYK, six-colour), each a handler of the colour-model messages that answers from its
// ColourSpaceDescriptor and its conversion formulas.
#pragma once

#include <cstdint>

#include "colour/colour_model.h"
#include "toolbox/text_string.h"

// Registers the seven spaces by callback and stores their descriptors; 1 when all did.
int32_t registerBuiltinColourModels();
// The descriptor that registration stores for a built-in space (zeros for another code).
ColourSpaceDescriptor builtinColourSpaceDescriptor(uint32_t code);

int32_t greyModelProc(void* call);
int32_t rgbModelProc(void* call);
int32_t hsbModelProc(void* call);
int32_t labModelProc(void* call);
int32_t xyzModelProc(void* call);
int32_t cmykModelProc(void* call);
int32_t sixColourModelProc(void* call);
int32_t genericColourModelProc(ColourSpaceDescriptor& descriptor, ColourModelCall* call);

// Copies a text into out of `capacity` bytes (cut to fit, always ended); 1 when it was
// copied whole, 0 when cut or there is no room.
int32_t copyTextOut(const char* text, int32_t capacity, char* out);
bool hasNonBlankText(const String& text);
// A shown value (16.16) as text in its number format (kShownPercent, kShownDegrees, else plain).
std::string FormatNumberText(Fixed value, uint16_t format);
// A component's 16-bit value on the scale it is shown in.
Fixed shownComponentValue(const ColourComponentInfo& info, uint16_t value);
// A value template of a model's string list with each ^n (n from 1 to the component
// count) replaced by the shown value of component n.
std::string fillColourValueTemplate(const std::string& pattern, const ColourSpaceDescriptor& space,
                                    const uint16_t* components);
// Whether text 3 of a colour book model, after its fixed prefix and one more character,
// begins as the text does.
bool bookTextMatches(uint32_t code, const char* text);
constexpr const char* kBookTextPrefix = "Book";

// String lists of the spaces, and the ink-name lists of CMYK and the six-colour model.
constexpr int16_t kInkNameListType = 0;
constexpr FourCharCode kInkNamesResourceType = fourCC("STRJ");
