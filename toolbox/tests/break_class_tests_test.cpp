// The generated character tests of the line-break classes against ICU's Unicode data,
// for every BMP character.
#include "toolbox/break_class_tests.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace {

TEST(BreakClassTests, TheGeneratedTestsAgreeWithIcuForEveryBmpCharacter) {
    // A 32-bit counter, because a 16-bit one would wrap to 0 after 0xFFFF and the loop would not
    // end.
    for (UChar32 c = 0; c <= 0xFFFF; ++c) {
        const int gc = u_charType(c);
        const int lb = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
        (void)gc;
        (void)lb;
        uint16_t icu = 0;
// Each BREAK_TEST entry of the included list becomes an if that sets its bit when its condition
// holds for this character, so icu gathers the expected bits from ICU's live values.
#define BREAK_TEST(name, bit, property, test) \
    if (test) icu = uint16_t(icu | 1u << bit);
#include "toolbox/line_break_tests.def"
#undef BREAK_TEST
        ASSERT_EQ(breakclass::testBits(uint16_t(c)), icu) << std::hex << "U+" << c;
    }
    EXPECT_TRUE(breakclass::CharIsDigit('7'));
    EXPECT_TRUE(breakclass::CharIsClassM(0x0301)) << "a combining accent";
    EXPECT_FALSE(breakclass::CharIsClassM(0x0001)) << "controls are no marks";
}

TEST(BreakClassTests, ClusterStartsFollowIcu) {
    const char16_t text[] = u"e\u0301x";
    int32_t starts[4], n;
    ASSERT_TRUE(CharacterClusterStarts(reinterpret_cast<const uint16_t*>(text), 3, starts, &n));
    // The accent joins the e before it, so three units make two clusters, starting at 0 and 2.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(starts[1], 2);
}

}  // namespace
