/*
 * Checks when two resources, usually from two different tables, count as the same. Each test fills
 * the source and destination tables through the fixture, then asks for a verdict by kind and name.
 * The cases go from plain references, through styles that refer to each other, to arguments that
 * name nothing.
 */
#include "resources/same_resource.h"

#include <gtest/gtest.h>

#include "resources/tests/append_fixture.h"

namespace {

constexpr int32_t kPara = 2, kHj = 5;

class SameResourceTest : public TwoTablesTest {
protected:
    // Looks up each name in its own table, because one name may carry different ids in the two.
    // The list pointers are dereferenced unchecked, so null tables and kinds without a list must
    // go to the API directly.
    bool same(int32_t kind, ResourceTables* a, const char* first, ResourceTables* b, const char* second) {
        return apiIsSameResource(a, b, kind, idOf(*a->listOfKind(kind), first), idOf(*b->listOfKind(kind), second)) != 0;
    }
};

TEST_F(SameResourceTest, DependenciesDecidePairByPair) {
    // Colours of other ids but equal definitions make styles the same; based-on styles
    // that differ only in name do not.
    addColour(dst(), "Filler");
    const int32_t inkA = addColour(src(), "Ink", 3);
    const int32_t inkB = addColour(dst(), "Ink", 3);
    // With equal ids the check below would also pass for code that merely compares raw ids.
    ASSERT_NE(inkA, inkB);
    // Captures the id by value because the returned lambda outlives the parameter; the rule flag
    // is set together with its colour.
    const auto colour = [](int32_t id) {
        return [id](ParagraphStyleRecord& r) {
            r.paragraphFlags |= kParagraphFirstRule;
            r.firstRule.colourId = static_cast<int16_t>(id);
        };
    };
    addParagraph(src(), "Ruled", colour(inkA));
    addParagraph(dst(), "Ruled", colour(inkB));
    EXPECT_TRUE(same(kPara, src(), "Ruled", dst(), "Ruled"));

    const int32_t baseA = addParagraph(src(), "Base");
    const int32_t baseB = addParagraph(dst(), "Other Base");
    addParagraph(src(), "Body", [&](ParagraphStyleRecord& r) { r.header.basedOnId = baseA; });
    addParagraph(dst(), "Body", [&](ParagraphStyleRecord& r) { r.header.basedOnId = baseB; });
    EXPECT_FALSE(same(kPara, src(), "Body", dst(), "Body"));

    // Another number of dependencies of one kind.
    addParagraph(src(), "Two", [&](ParagraphStyleRecord& r) { colour(inkA)(r); r.paragraphFlags |= kParagraphSecondRule; r.secondRule.colourId = static_cast<int16_t>(inkA); });
    addParagraph(dst(), "Two", colour(inkB));
    EXPECT_FALSE(same(kPara, src(), "Two", dst(), "Two"));

    // A resource compared with itself.
    EXPECT_TRUE(same(kPara, src(), "Body", src(), "Body"));
}

TEST_F(SameResourceTest, StylesReferringToEachOtherCompareNamesOnTheSecondVisit) {
    for (ResourceTables* t : {src(), dst()}) {
        if (t == dst()) addParagraph(t, "Filler");
        const int32_t a = addParagraph(t, "A");
        const int32_t b = addParagraph(t, "B", [&](ParagraphStyleRecord& r) { r.header.nextStyleId = a; });
        // A can name B only once B exists, so A is stored a second time to close the loop A to B
        // to A.
        auto r = paragraphOf(t, a);
        r.header.nextStyleId = b;
        ASSERT_EQ(setParagraphStyleRecord(t, a, &r), 0);
    }
    EXPECT_TRUE(same(kPara, src(), "A", dst(), "A"));
    EXPECT_TRUE(same(kPara, src(), "B", dst(), "B"));
    auto r = paragraphOf(dst(), idOf(dst()->paragraphStyles, "B"));
    // Only B changes, yet A is compared: the difference must be found through the reference,
    // although both names still match.
    r.measure130 = 3;
    ASSERT_EQ(setParagraphStyleRecord(dst(), idOf(dst()->paragraphStyles, "B"), &r), 0);
    EXPECT_FALSE(same(kPara, src(), "A", dst(), "A"));
}

TEST_F(SameResourceTest, TheEntryAnswersNoForWhatIsMissing) {
    addHj(src(), "Std", 1);
    addHj(dst(), "Std", 1);
    addHj(dst(), "Other", 2);
    EXPECT_TRUE(same(kHj, src(), "Std", dst(), "Std"));
    EXPECT_FALSE(same(kHj, src(), "Std", dst(), "Other"));
    const int32_t id = idOf(src()->hyphenationSets, "Std");
    EXPECT_EQ(apiIsSameResource(nullptr, dst(), kHj, id, id), 0);
    EXPECT_EQ(apiIsSameResource(src(), dst(), kHj, id, 999), 0);
    EXPECT_EQ(registerResourceKind(src(), 0x41424344), 0);
    EXPECT_EQ(apiIsSameResource(src(), dst(), 0x41424344, 1, 1), 0);  // registered in one only
}

}  // namespace
