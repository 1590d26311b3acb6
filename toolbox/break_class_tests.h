// The character tests of the text-encoding service that the line-break classes of the
// text code build on: a digit test and fourteen class tests, each a general category or
// UAX #14 class of the Unicode data (toolbox/line_break_tests.def names them), answered
// from a table generated from ICU.
#pragma once

#include <cstdint>

namespace breakclass {
#define BREAK_TEST(name, bit, property, test) bool name(uint16_t c);
#include "toolbox/line_break_tests.def"
#undef BREAK_TEST
// All fifteen tests of a character, one bit each in the order of the table.
uint16_t testBits(uint16_t c);
}  // namespace breakclass

// The starts of the extended grapheme clusters of a UTF-16 text (0 first, the end left
// out), as the platform's character break iterator finds them.
bool CharacterClusterStarts(const uint16_t* text, int32_t count, int32_t* starts, int32_t* startCount);
