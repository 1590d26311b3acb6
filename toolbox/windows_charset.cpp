/*
 * Converts single characters between Windows-1252 and Unicode, using a table just for 0x80 to 0x9F
 * because the other codes equal their code units.
 */
#include "toolbox/windows_charset.h"

namespace {
// Windows-1252 codes 0x80 to 0x9F; the others below 0x100 are their own code units.
constexpr uint16_t kWindowsHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

uint16_t unicodeOfWindowsChar(uint8_t c) { return c >= 0x80 && c < 0xA0 ? kWindowsHighControls[c - 0x80] : c; }

uint8_t windowsCharOfUnicode(uint16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100)) return static_cast<uint8_t>(unit);
    for (int i = 0; i < 32; ++i)
        if (kWindowsHighControls[i] == unit) return static_cast<uint8_t>(0x80 + i);
    return '?';
}

bool windowsCharOfCodePoint(uint32_t codePoint, uint8_t* out) {
    // Tested before the narrowing cast, which would turn 0x10041 into 0x41, the letter A.
    if (codePoint > 0xFFFF) return false;
    uint8_t c = windowsCharOfUnicode(static_cast<uint16_t>(codePoint));
    // A '?' also marks a miss, so only a real '?' passes.
    if (c == '?' && codePoint != '?') return false;
    *out = c;
    return true;
}
