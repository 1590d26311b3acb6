// The two program-wide byte tables that composition reads from the program's own
// resources, each indexed by a character's value in the Windows code page: 'ITAD' 0, the
// width table of character widths without a font table of their own, and 'CONV' 3, the
// index of a drop cap's first character into a font's 46-byte adjustment record. Each is
// loaded on first use and kept until releaseCharacterTables or the exit clean-up. Window
// thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

constexpr FourCharCode kWidthTableType = fourCC("ITAD");
constexpr int16_t kWidthTableId = 0;
constexpr FourCharCode kDropCapCodeType = fourCC("CONV");
constexpr int16_t kDropCapCodeId = 3;
// Both tables hold one byte for each of the 256 code-page values.
constexpr int32_t kCharacterTableSize = 256;
// The 'CONV' 3 byte of a character without an adjustment.
constexpr uint8_t kNoDropCapCode = 0xFF;
// 'ITAD' widths are in 1/256 em.
constexpr int32_t kWidthTableUnitsPerEm = 256;

// The 'ITAD' byte of a character: its width in 1/256 em; 0 when the table is missing.
uint8_t itadValue(uint16_t character);
// byte x value x 16: the 16.16 width of a byte at a size given in 1/16 points.
int32_t itadProduct(uint8_t byte, int16_t value);
// The size value that itadProduct takes for a 16.16 size: the size in 1/16 points,
// limited to what 16 bits hold.
int16_t itadSizeValue(Fixed size);

// The 'CONV' 3 byte of a character (kNoDropCapCode when it has none or the table is
// missing), and whether it names an adjustment.
uint8_t conv3Code(uint16_t character);
bool conv3Has(uint16_t character);

// Gives both tables back to the resource file and forgets that a missing one was
// reported; the next lookup loads them again. Call it before the program's resource file
// closes (the exit clean-up calls it too).
void releaseCharacterTables();
