/*
 * Checks how numbered names are split, composed and made unique, first on plain strings with a set
 * playing the names taken, then against real resource lists. The last test reaches the numbering
 * through a string, a record's name field and a colour definition.
 */
#include "resources/unique_names.h"

#include <gtest/gtest.h>

#include <set>

#include "resources/colour_store.h"
#include "resources/resource_list.h"
#include "resources/tests/test_colours.h"

namespace {

TEST(UniqueNames, SplitsAndComposesNumberedNames) {
    struct Case {
        const char* name;
        const char* stem;
        int32_t number;
    };
    // A number of 0 means nothing was split off. The digits need a space and a stem before them,
    // leading zeros vanish, and only one space is dropped, so "Red  2" keeps the other. Ten digits
    // stay in the name although 1234567890 would fit an int32_t.
    const Case cases[] = {
        {"Blue", "Blue", 0},   {"Blue 3", "Blue", 3},   {"Blue3", "Blue3", 0},
        {"12", "12", 0},       {"A 0012", "A", 12},     {"A 1234567890", "A 1234567890", 0},
        {"", "", 0},           {"Red  2", "Red ", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NumberedName split = splitTrailingNumber(c.name);
        EXPECT_EQ(split.stem, c.stem);
        EXPECT_EQ(split.number, c.number);
    }
    EXPECT_EQ(composeNumberedName("Blue", 4, 63), "Blue 4");
    // The suffix " 12" takes 3 of the 63 characters, leaving 60 for the stem.
    EXPECT_EQ(composeNumberedName(std::string(70, 's'), 12, 63), std::string(60, 's') + " 12");
}

TEST(UniqueNames, NumbersUntilTheNameIsFreeAndNeverWritesATakenName) {
    struct Case {
        std::set<std::string> taken;
        std::string name, want;
        const char* why;
    };
    const std::string long63(63, 'n'), long64(64, 'n');
    // In the long cases " 1" takes 2 characters, so the stem is cut to 61 and the result is 63
    // again.
    const Case cases[] = {
        {{}, "Blue", "Blue", "free: unchanged"},
        {{"Blue", "Blue 1"}, "Blue", "Blue 2", "numbered past the names taken"},
        {{"Blue 3"}, "Blue 3", "Blue 4", "from its own number on"},
        {{}, long64, long63, "free: cut to 63"},
        {{long63}, long64, std::string(61, 'n') + " 1", "the cut name is taken: the stem shortens"},
        {{long63, std::string(61, 'n') + " 1"}, long63, std::string(61, 'n') + " 2", "shortened and numbered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string got = makeUniqueName(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; });
        EXPECT_EQ(got, c.want);
        EXPECT_LE(got.size(), 63u);
        EXPECT_EQ(c.taken.count(got), 0u);
    }
}

TEST(UniqueNames, AnEmptyListHasEveryNameFree) {
    DashStyleList list;
    EXPECT_TRUE(isNameFree(list, "Solid"));
    DashStripeRecord r;
    setRecordName(r.name, "Mine");
    ASSERT_EQ(list.addRawRecord(&r, -1, nullptr), 0);
    EXPECT_FALSE(isNameFree(list, "Mine"));
    EXPECT_EQ(makeUniqueName(list, "Mine"), "Mine 1");
    // Given the name field itself, the call changes it in place instead of only returning a name.
    makeUniqueName(list, r.name);
    EXPECT_EQ(recordName(r.name), "Mine 1") << "written back into the record";

    ColourResourceList colours;
    ASSERT_EQ(colours.addColourDefinition(TestColour("Sky"), 20, nullptr), 0);
    TestColour copy("Sky");
    makeUniqueName(colours, copy);
    EXPECT_EQ(copy.colourDefinitionName(), "Sky 1");
}

}  // namespace
