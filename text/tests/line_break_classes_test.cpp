// The line-break classes: the classification of every BMP character in kinds 0 to 2
// against the rules evaluated over the platform's tests (which toolbox/tests checks
// against ICU), and the override tables and add-on entries.
#include "text/stories/line_break_classes.h"

#include <gtest/gtest.h>

#include "toolbox/api_error.h"

namespace {

struct Tests {
    bool digit, c, d, b, m, n;
};

Tests testsOf(uint16_t c) {
    using namespace breakclass;
    return {CharIsDigit(c), CharIsClassC(c), CharIsClassD(c), CharIsClassB(c), CharIsClassM(c), CharIsClassN(c)};
}

// The rules of the first three flags, over ICU's properties, for characters that no
// override names.
uint16_t expectedModeFlags(uint16_t c, int kind) {
    const Tests t = testsOf(c);
    const bool space = t.d || t.b || c == 15 || c == 16 || c == 8194 || c == 8203;
    const bool apostrophe = c == 39 || c == 8217;
    const bool breakMark = c == 29 || c == 31 || c == 173;
    const bool numeric = apostrophe || t.digit || t.c || c == ',' || c == '.' || c == '/';
    const bool word = !space && !t.c && !t.digit && !apostrophe && !breakMark && t.n;
    const bool letterLike = t.n && c != 8203;
    bool f0, f1, f2;
    if (kind == 1) {
        f0 = breakMark || t.c || letterLike;
        f1 = t.c || apostrophe || breakMark || t.m || letterLike;
        f2 = space || word || t.digit;
    } else if (kind == 2) {
        f0 = t.digit || t.c;
        f1 = numeric || t.m;
        f2 = space || word || breakMark;
    } else {
        f0 = f1 = !space;
        f2 = space;
    }
    return uint16_t(f0 | f1 << 1 | f2 << 2);
}

TEST(LineBreakClasses, EveryBmpCharacterClassifiesByTheRulesInEachMode) {
    const CharacterBreakClassifier classifier(kBreakClassCurrentLevel);
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        if (userBreakClasses().count(c)) continue;
        for (int16_t kind = 0; kind <= 2; ++kind) {
            uint16_t flags;
            classifier.classify(uint16_t(c), kind, &flags, false);
            ASSERT_EQ(flags & 7, expectedModeFlags(uint16_t(c), kind)) << std::hex << "U+" << c << " kind " << kind;
        }
    }
}

TEST(LineBreakClasses, OverridesAndLevelTablesTakeThePlaceOfTheRules) {
    const CharacterBreakClassifier current(kBreakClassCurrentLevel), early(3);
    uint16_t flags;
    // U+2011 breaks nowhere: it joins in every mode.
    for (int16_t kind = 0; kind <= 2; ++kind) {
        current.classify(0x2011, kind, &flags, false);
        EXPECT_EQ(flags & 7, 3) << kind;
    }
    // The ideographic full stop closes a line at level 13; earlier levels take it as
    // plain punctuation.
    current.classify(0x3002, 0, &flags, false);
    EXPECT_TRUE(flags & kBreakFlagClosesLine);
    early.classify(0x3002, 0, &flags, false);
    EXPECT_EQ(flags & ~7, kBreakFlagPunctuation);
    // ',' is numeric but never punctuation in the sense of flag 8; '!' is.
    EXPECT_FALSE(current.isPunctuation(','));
    EXPECT_TRUE(current.joinsAfter(',', 2, false));
    EXPECT_TRUE(current.isPunctuation('!'));
    EXPECT_TRUE(current.isQuote('"'));
}

class LineBreakEntries : public ::testing::Test {
protected:
    void TearDown() override { resetCharacterBreakClasses(); }
};

TEST_F(LineBreakEntries, CheckTheirArgumentsAndSetUserOverrides) {
    uint16_t flags = 0xABCD;
    EXPECT_EQ(getCharacterBreakClasses('a', 3, &flags, 0, 13), 5);
    EXPECT_EQ(flags, 0xABCD) << "the flags are left alone";
    EXPECT_EQ(getCharacterBreakClasses('a', 0, nullptr, 0, 13), 6);
    EXPECT_EQ(getCharacterBreakClasses('a', 0, &flags, 0, 3), 8);
    EXPECT_EQ(lastErrorCode(), 8);
    EXPECT_EQ(setCharacterBreakClass('a', 0xC1, 13), 5);
    EXPECT_EQ(setCharacterBreakClass('a', 0xC0, 3), 6);

    ASSERT_EQ(getCharacterBreakClasses('a', 0, &flags, 1, 13), 0);
    EXPECT_EQ(flags & 7, kBreakFlagJoinsBefore | kBreakFlagJoinsAfter) << "a letter joins";
    ASSERT_EQ(setCharacterBreakClass('a', 0, 13), 0);
    EXPECT_EQ(userBreakClasses().at('a'), 0) << "an entry of value 0 is stored";
    ASSERT_EQ(getCharacterBreakClasses('a', 0, &flags, 1, 13), 0);
    EXPECT_EQ(flags & 7, kBreakFlagBreaks) << "bits 0 and 1 clear: flag 2 set, over the rule";
    ASSERT_EQ(setCharacterBreakClass('a', 0xF0, 13), 0);
    ASSERT_EQ(getCharacterBreakClasses('a', 2, &flags, 1, 13), 0);
    EXPECT_EQ(flags & 7, 3) << "kind 2 reads bits 4 and 5";
    ASSERT_EQ(getCharacterBreakClasses('a', 2, &flags, 0, 13), 0);
    EXPECT_EQ(flags & 7, kBreakFlagBreaks) << "without user overrides the rules answer";

    resetCharacterBreakClasses();
    EXPECT_EQ(userBreakClasses().size(), 4u);
    EXPECT_EQ(userBreakClasses().count(' '), 0u);
}

}  // namespace
