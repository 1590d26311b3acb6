/*
 * Turns numbers into compact printable text and back, with some colour arithmetic beside it. Zero
 * and all bits set take one character each. Other values are written in base 64 digits starting at
 * '?', closed by '$' or '%' for the sign unless the digits already fill the width's limit. The
 * four special characters lie below '?', so one comparison tells them from digits. makeModelValue
 * and readModelValueText put a model's code in front of the items.
 */
#include "colour/colour_value_text.h"

#include <cstdint>
#include <cstring>

#include "colour/colour_conversion.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_objects.h"
#include "colour/colour_model_registry.h"
#include "toolbox/fixed_math.h"
#include "toolbox/numbered_names.h"

namespace {

constexpr char kZeroItem = '!';
constexpr char kAllBitsItem = '#';
constexpr char kPositiveEnd = '$';
constexpr char kNegativeEnd = '%';
constexpr uint8_t kFirstDigit = '?';

char digit(uint32_t v) { return char(kFirstDigit + (v & 63)); }

// Appends `n` digits of v, most significant first.
void putDigits(char* text, int32_t& at, uint32_t v, int n) {
    // Bits above the n digits are dropped by the mask in digit, so callers choose n large enough
    // for the value.
    for (int i = n - 1; i >= 0; --i) text[at++] = digit(v >> (6 * i));
}

// The one reader of the three widths: digit limit, the value of '%' alone, and whether a
// failing character counts as read.
template <class T>
int decodeItems(const char* text, int32_t* offset, int32_t count, T* values, int limit, uint32_t mostNegative,
                bool failingCharRead) {
    if (!text || !offset || !values) return 0;
    int32_t at = *offset;
    auto ch = [&](int32_t i) { return uint8_t(text[i]); };
    for (int32_t item = 0; item < count; ++item) {
        uint8_t c = ch(at);
        // The text ended before all items were read. Items already decoded stay in values, and the
        // offset points at the zero byte.
        if (c == 0) {
            *offset = at;
            return 0;
        }
        if (c == kZeroItem) {
            values[item] = 0;
            ++at;
            continue;
        }
        if (c == kAllBitsItem) {
            values[item] = T(~T(0));
            ++at;
            continue;
        }
        // Any other character below '?' ends the list early and still counts as success: the
        // remaining values become 0 and the character stays unread. A '$' or '%' with no digit
        // before it lands here too.
        if (c < kFirstDigit) {
            for (int32_t rest = item; rest < count; ++rest) values[rest] = 0;
            *offset = at;
            return 1;
        }
        uint32_t v = 0;
        int digits = 0;
        for (;;) {
            c = ch(at);
            if (c >= kFirstDigit) {
                v = v * 64 + uint32_t(c - kFirstDigit);
                ++at;
                // A full-width item has no end character, so the digit count alone closes it.
                if (++digits == limit) break;
            } else if (c == kPositiveEnd) {
                ++at;
                break;
            } else if (c == kNegativeEnd) {
                ++at;
                // Zero has no negative, so the writers use '?' and '%' for the lowest value of the
                // width. Otherwise the subtraction wraps to the two's complement, which T then
                // cuts to size.
                v = v == 0 ? mostNegative : uint32_t(0) - v;
                break;
            } else {
                if (failingCharRead && c != 0) ++at;
                *offset = at;
                return 0;
            }
        }
        values[item] = T(v);
    }
    *offset = at;
    return 1;
}

}  // namespace

// Needs room for up to 6 characters per item and the zero byte. For example, 100 is 1 * 64 + 36
// and becomes "@c$", while -100 becomes "@c%".
int encodeTextValues32(char* text, int32_t* offset, int32_t count, const int32_t* values) {
    setColourModelError(0);
    if (!text || !offset || !values) return 0;
    int32_t at = *offset;
    for (int32_t i = 0; i < count; ++i) {
        int32_t v = values[i];
        if (v == 0) {
            text[at++] = kZeroItem;
        } else if (v == -1) {
            // Has to be caught before the magnitude is taken, because -v would overflow for this
            // value.
            text[at++] = kAllBitsItem;
        } else if (v == INT32_MIN) {
            text[at++] = char(kFirstDigit);
            text[at++] = kNegativeEnd;
        } else {
            uint32_t m = uint32_t(v < 0 ? -v : v);
            // Above 24 bits the raw bit pattern is written, sign included, in six digits; the
            // reader stops at its limit of six.
            if (m > 0xFFFFFF) {
                putDigits(text, at, uint32_t(v), 6);
                continue;
            }
            int n = m < 64 ? 1 : m < 4096 ? 2 : m < 0x40000 ? 3 : 4;
            putDigits(text, at, m, n);
            text[at++] = v < 0 ? kNegativeEnd : kPositiveEnd;
        }
    }
    text[at] = 0;
    *offset = at;
    return 1;
}

int encodeTextValues16(char* text, int32_t* offset, int32_t count, const uint16_t* values) {
    setColourModelError(0);
    if (!text || !offset || !values) return 0;
    int32_t at = *offset;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t v = values[i];
        if (v == 0) {
            text[at++] = kZeroItem;
        } else if (v == 0xFFFF) {
            text[at++] = kAllBitsItem;
        } else {
            // The magnitude as a signed 16-bit value: 0x8000 stays negative and so takes
            // the one-digit form, '?' and '%'.
            int16_t s = int16_t(v);
            int16_t m = s < 0 ? int16_t(-s) : s;
            // Small magnitudes take a digit and a sign: 0xFFFB is -5 and becomes "D%". The rest go
            // out as three digits of the raw pattern, so 1000 becomes "?Ng".
            if (m < 64) {
                text[at++] = char(uint8_t(m + kFirstDigit));
                text[at++] = (v & 0x8000) ? kNegativeEnd : kPositiveEnd;
            } else {
                putDigits(text, at, v, 3);
            }
        }
    }
    text[at] = 0;
    *offset = at;
    return 1;
}

// Two digits cover all 8 bits, so no end character is needed: 200 is 3 * 64 + 8 and becomes "BG".
int encodeTextValues8(char* text, int32_t* offset, int32_t count, const uint8_t* values) {
    setColourModelError(0);
    if (!text || !offset || !values) return 0;
    int32_t at = *offset;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t v = values[i];
        if (v == 0)
            text[at++] = kZeroItem;
        else if (v == 255)
            text[at++] = kAllBitsItem;
        else
            putDigits(text, at, v, 2);
    }
    text[at] = 0;
    *offset = at;
    return 1;
}

int decodeTextValues32(const char* text, int32_t* offset, int32_t count, int32_t* values) {
    return decodeItems(text, offset, count, values, 6, 0x80000000u, true);
}
int decodeTextValues16(const char* text, int32_t* offset, int32_t count, uint16_t* values) {
    return decodeItems(text, offset, count, values, 3, 0x8000u, false);
}
int decodeTextValues8(const char* text, int32_t* offset, int32_t count, uint8_t* values) {
    return decodeItems(text, offset, count, values, 2, 0x80u, false);
}

int readModelValueText(const char* text, const ColourSpaceDescriptor& descriptor, uint16_t* components) {
    int n = descriptor.componentCount;
    if (n < 0 || n > kMaxColourComponents) n = 0;
    auto clear = [&] {
        for (int i = 0; i < n; ++i) components[i] = 0;
    };
    if (!text) {
        clear();
        return 0;
    }
    int32_t offset = 4;
    // strnlen keeps memcmp from reading past the end of a text shorter than the code.
    bool sameModel = strnlen(text, 4) == 4 && memcmp(text, &descriptor.code, 4) == 0;
    if (!sameModel || !decodeTextValues16(text, &offset, n, components)) {
        setColourModelError(kColourModelBadValue);
        // The decoder may have stored some components before it failed, so they are all zeroed
        // again.
        clear();
        return 0;
    }
    return 1;
}

// A component takes at most 3 characters, so three components need 4 + 9 + 1 = 14 bytes in out.
int makeModelValue(char* out, const ColourSpaceDescriptor& descriptor, const uint16_t* components) {
    if (!out) return 0;
    memcpy(out, &descriptor.code, 4);
    int32_t offset = 4;
    return encodeTextValues16(out, &offset, descriptor.componentCount, components);
}

void expandTo16Bits(uint16_t* rgb) {
    // Expects values up to 255. The factor maps the full range exactly: 255 * 257 = 65535, and
    // reduceTo8Bits gets the same 8-bit value back.
    for (int i = 0; i < 3; ++i) rgb[i] = uint16_t(rgb[i] * 257);
}

void reduceTo8Bits(uint16_t* rgb) {
    for (int i = 0; i < 3; ++i) rgb[i] = uint16_t(rgb[i] >> 8);
}

int tintRgb(uint16_t* rgb, Fixed shade) {
    if (!rgb) return 0;
    if (shade >= 0x10000) return 1;
    // Moves the upper half of the shades from a scale of 65536 to one of 65535. Shade 0x8000
    // becomes 32767, which turns a black channel into 65535 - 32767 = 32768; shade 0 gives white.
    Fixed s = shade > 0x7FFF ? shade - 1 : shade;
    for (int i = 0; i < 3; ++i)
        if (rgb[i] != 65535) rgb[i] = uint16_t(FixedMultiply(s, rgb[i]) + (65535 - s));
    return 1;
}

int16_t& colourErrorWord() {
    static int16_t word = 0;
    return word;
}

int16_t tintColourValue(uint16_t* rgb, Fixed shade) {
    colourErrorWord() = 0;
    if (!rgb) return colourErrorWord() = 23;
    tintRgb(rgb, shade > 0x10000 ? 0x10000 : shade);
    return 0;
}

Fixed greyInkOfRgb(const uint16_t* rgb, Fixed scale) {
    // The weights add up to 65536, so the sum fits 32 unsigned bits even for white, whose
    // luminance is 65535 and whose ink is 0.
    uint32_t luminance = (19661u * rgb[0] + 38666u * rgb[1] + 7209u * rgb[2]) >> 16;
    return FixedMultiply(scale, Fixed(65535 - luminance));
}

void hsbFromWheelSteps(uint16_t brightness, int32_t hueStep, int32_t saturationStep, uint16_t* rgbOut) {
    // Scales 144 hue steps and 64 saturation steps to 16 bits: hue step 72 gives 32767. What
    // reaches rgbOut is RGB.
    uint16_t hsb[3] = {uint16_t(hueStep * 65535 / 144), uint16_t(saturationStep * 65535 / 64), brightness};
    hsbToRgb(hsb, rgbOut);
}

// Finds the root rounded down, one binary digit per pass, with v keeping the remainder. For 10,
// bit starts at 4, r goes from 4 to 3, and 1 is left over.
uint64_t SquareRoot64(uint64_t v) {
    uint64_t r = 0, bit = uint64_t(1) << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

int32_t roundedDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Works with 16 fraction bits. Differences must stay below 32768 on each axis for the sum of
    // squares to fit a signed 64-bit value.
    int64_t dx = (int64_t(x2) - x1) * 65536, dy = (int64_t(y2) - y1) * 65536;
    int64_t d = int64_t(SquareRoot64(uint64_t(dx * dx + dy * dy)));
    // Rounds to the nearest whole number, with an exact half going down: 2.5 is 163840, and (32768
    // - 163840) >> 16 is -2, giving 2.
    return int32_t(-((32768 - d) >> 16));
}

std::string ReplaceParamInText(std::string text, const std::string& first, const std::string& second) {
    return ReplaceNameParameter(ReplaceNameParameter(text, SIZE_MAX, 1, first), SIZE_MAX, 2, second);
}

bool referenceColourValue(const ReferenceColour& colour, uint32_t* model, char* valueOut) {
    const uint32_t m = colour.kind == kReferenceXyz ? kXyzModel : colour.kind == kReferenceLab ? kLabModel : 0;
    if (!m) return false;
    if (model) *model = m;
    const uint16_t c[3] = {colour.c[0], colour.c[1], colour.c[2]};
    if (valueOut) callColourModel301(m, c, valueOut);
    return true;
}

bool setReferenceColourValue(ReferenceColour* colour, const int32_t* settingKind, const uint32_t* model,
                             const char* value) {
    if (!colour || !settingKind || *settingKind != kColourValueReference) return false;
    const uint32_t m = model ? *model : 0;
    colour->kind = m == kXyzModel ? kReferenceXyz : m == kLabModel ? kReferenceLab : 0;
    // Starts as zeros, which remain when the model is not one of the two or no value is given; the
    // colour is still set and the answer is true.
    uint16_t c[kMaxColourComponents] = {};
    if (colour->kind && value) callColourModel302(m, value, c);
    for (int i = 0; i < 3; ++i) colour->c[i] = c[i];
    return true;
}
