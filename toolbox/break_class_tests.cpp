/*
 * Answers the character tests by looking a character up in a sorted table of ranges, and finds
 * grapheme cluster starts with ICU's character break iterator.
 */
#include "toolbox/break_class_tests.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <iterator>

namespace {

struct BreakTestRange {
    uint16_t first, last;
    uint16_t bits;
};
#include "toolbox/break_class_tests.inc"

}  // namespace

namespace breakclass {

uint16_t testBits(uint16_t c) {
    // The ranges must ascend without overlapping: the last one starting at or before c is then the
    // only one that can hold it.
    auto it = std::upper_bound(std::begin(kBreakTestRanges), std::end(kBreakTestRanges), c,
                               [](uint16_t v, const BreakTestRange& r) { return v < r.first; });
    if (it == std::begin(kBreakTestRanges)) return 0;
    --it;
    return c <= it->last ? it->bits : 0;
}

#define BREAK_TEST(name, bit, property, test) \
    bool name(uint16_t c) { return (testBits(c) >> bit & 1) != 0; }
#include "toolbox/line_break_tests.def"
#undef BREAK_TEST

}  // namespace breakclass

bool CharacterClusterStarts(const uint16_t* text, int32_t count, int32_t* starts, int32_t* startCount) {
    *startCount = 0;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "en", reinterpret_cast<const UChar*>(text), count, &status);
    if (U_FAILURE(status)) return false;
    // Dropping boundaries at count leaves an empty text with no starts; starts needs room for up
    // to count entries.
    for (int32_t p = ubrk_first(it); p != UBRK_DONE && p < count; p = ubrk_next(it)) starts[(*startCount)++] = p;
    ubrk_close(it);
    return true;
}
