/*
 * Checks the helpers that build names: appending a number, replacing parameters such as ^2 with a
 * value, and cutting text to a number of characters or bytes. The last test combines them through
 * a template read from the application's resources, which it opens first and closes at the end.
 */
#include "toolbox/numbered_names.h"

#include <gtest/gtest.h>

#include <string>

#include "toolbox/resources.h"

namespace {

const std::string k64 = std::string(64, 'n');

TEST(NumberedNames, ANumberIsAddedWithinTheLength) {
    // The number takes precedence over the base: " 123456789" needs 10 of 64 characters, so 54 of
    // the base remain. With a maximum of 3 the base vanishes and " 12345" is itself cut.
    struct Case {
        std::string base;
        int32_t number;
        size_t max;
        std::string expected;
    } cases[] = {
        {"Print", 2, 64, "Print 2"},
        {"", 1, 64, " 1"},
        {k64, 7, 64, std::string(62, 'n') + " 7"},
        {k64, 123456789, 64, std::string(54, 'n') + " 123456789"},
        {"Print", 12345, 3, " 12"},              // only the number's beginning fits
        {"\xC3\xA9t\xC3\xA9", 3, 4, "\xC3\xA9t 3"},  // whole characters of UTF-8
        {"Print", -1, 64, "Print -1"},
    };
    for (const Case& c : cases) {
        const std::string made = NameWithNumber(c.base, c.number, c.max);
        EXPECT_EQ(made, c.expected) << c.base << " " << c.number;
        EXPECT_LE(CharacterCount(made), c.max);
    }
}

TEST(NumberedNames, AParameterIsReplacedEverywhereAndTheResultKeptShort) {
    EXPECT_EQ(ReplaceNameParameter("^2 Settings ^1", 64, 2, "Print"), "Print Settings ^1");
    EXPECT_EQ(ReplaceNameParameter("^2-^2", 64, 2, "ab"), "ab-ab");
    EXPECT_EQ(ReplaceNameParameter("none", 64, 2, "x"), "none");
    EXPECT_EQ(ReplaceNameParameter("^2", 64, 2, "^2"), "^2") << "a value is not searched again";
    EXPECT_EQ(ReplaceNameParameter("^2", 64, 2, ""), "");
    EXPECT_EQ(ReplaceNameParameter("^2 x", 5, 2, k64), "nnnnn");
    EXPECT_EQ(ReplaceNameParameter("a^2", 64, 12, "x"), "a^2") << "parameters are 0 to 9";
    EXPECT_EQ(CutToCharacters("\xE2\x82\xAC\xE2\x82\xAC", 1), "\xE2\x82\xAC");
    EXPECT_EQ(CutToCharacters("abc", 0), "");
    // The euro sign takes 3 bytes, so "a" plus the sign needs 4; a limit of 3 drops the whole
    // sign.
    EXPECT_EQ(CutToBytes("a\xE2\x82\xAC", 3), "a") << "never inside a character";
    EXPECT_EQ(CutToBytes("a\xE2\x82\xAC", 4), "a\xE2\x82\xAC");
    EXPECT_EQ(CutToBytes("abc", 0), "");
}

TEST(NumberedNames, ATemplateGetsItsNumber) {
    // Template 4 of the program's resources: the kind's name as ^2, the number as ^1.
    ASSERT_EQ(appResourceFile, -1);
    ASSERT_EQ(openApplicationResources(), noErr);
    // Only ^1 is filled here; ^2 stays in the result for ReplaceNameParameter.
    EXPECT_EQ(NameFromTemplate(4, 3, 64), "^2 Settings 3");
    EXPECT_EQ(NameFromTemplate(999, 5, 64), "^2 5") << "a missing template";
    EXPECT_EQ(NameFromTemplate(4, 5, 2), "^2");
    ResourceCloseFile(appResourceFile);
}

}  // namespace
