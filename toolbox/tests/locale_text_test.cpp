/*
 * Compares pairs of strings through LocaleCompareText and checks for exactly -1, 0 or 1 with case
 * ignored, then for any nonzero result with no flags.
 */
#include "toolbox/locale_text.h"

#include <gtest/gtest.h>

namespace {

TEST(LocaleCompareText, IgnoresCaseAndHonoursLengths) {
    constexpr uint32_t kCaseless = kLocaleStringSort | kLocaleIgnoreCase;
    struct Case {
        const char* a;
        int32_t aLength;
        const char* b;
        int32_t bLength;
        int32_t expected;
    };
    // Length -1 reads to the terminator; lengths 2 and 2 reduce "Alder 1" and "ALx" to "Al" and
    // "AL", hence 0.
    for (Case c : {Case{"Alder", -1, "ALDER", -1, 0}, Case{"alder", -1, "Birch", -1, -1},
                   Case{"Birch", -1, "alder", -1, 1}, Case{"Al", -1, "Alder", -1, -1},
                   Case{"Alder 1", 2, "ALx", 2, 0}, Case{"\xE9t\xE9", -1, "\xC9T\xC9", -1, 0},
                   Case{"e", -1, "\xE9", -1, -1}, Case{"", -1, "", 0, 0}}) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(LocaleCompareText(kCaseless, c.a, c.aLength, c.b, c.bLength), c.expected);
    }
    EXPECT_NE(LocaleCompareText(0, "Alder", -1, "ALDER", -1), 0) << "case counts without the flag";
}

}  // namespace
