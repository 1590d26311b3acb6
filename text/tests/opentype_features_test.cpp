/*
 * Checks the table between feature bits 0 to 24 and OpenType tags in both directions, and the set
 * class that keeps such bits and lists their tags.
 */
#include "text/composition/opentype_features.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenTypeFeatures, BitsStandForTheirTags) {
    struct Case {
        int32_t bit;
        FourCharCode tag;
        const char* why;
    };
    const Case cases[] = {
        {0, fourCC("liga"), "the standard ligatures that option 16 allows"},
        {5, fourCC("init"), "positional forms, tested by their initial form"},
        {22, fourCC("case"), "case-sensitive forms"},
        {23, fourCC("cpsp"), "and their capital spacing"},
        {24, fourCC("hist"), "the last bit"},
        {25, 0, "no bit above 24"},
        {-1, 0, "nor below 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(openTypeFeatureTag(c.bit), c.tag);
        // A tag of 0 means that the bit has no feature, so there is nothing to look up in the
        // other direction.
        if (c.tag) { EXPECT_EQ(openTypeFeatureBit(c.tag), c.bit); }
    }
    // Every feature that the glyph-alternate search tries has a bit to switch it on with.
    for (FourCharCode tag : {fourCC("liga"), fourCC("dlig"), fourCC("dnom"), fourCC("numr"), fourCC("sinf"), fourCC("smcp"), fourCC("sups"), fourCC("swsh"), fourCC("titl"), fourCC("tnum"), fourCC("pnum"), fourCC("lnum"), fourCC("onum"), fourCC("case"), fourCC("c2sc"), fourCC("hist"), fourCC("ornm"), fourCC("salt"), fourCC("zero")})
        EXPECT_GE(openTypeFeatureBit(tag), 0) << tag;
    // A real OpenType tag without a bit of its own gives -1, which the checks above tell apart
    // from bit 0.
    EXPECT_EQ(openTypeFeatureBit(fourCC("aalt")), -1);
}

TEST(OpenTypeFeatures, SetListsTheTagsOfItsBits) {
    // The mask 0xFE000000 fills bits 25 to 31, which the constructor drops.
    OpenTypeFeatureSet set(0xFE000000u | 1u << 0 | 1u << 5 | 1u << 22 | 1u << 23);
    EXPECT_EQ(set.bits(), 1u << 0 | 1u << 5 | 1u << 22 | 1u << 23) << "the bits above 24 are not features";
    EXPECT_TRUE(set.test(kOpenTypeFeaturePositionalForms));
    EXPECT_EQ(set.tags(), (std::vector<FourCharCode>{fourCC("liga"), fourCC("case"), fourCC("cpsp")}))
        << "positional forms are chosen per glyph, not by one tag";
    set.clear(kOpenTypeFeatureStandardLigatures);
    // Clearing a bit above 24 has no effect on the set.
    set.clear(30);
    set.set(kOpenTypeFeatureSmallCaps);
    // The tags come in the order of their bits, not in the order of setting: small caps was added
    // last but is listed first.
    EXPECT_EQ(set.tags(), (std::vector<FourCharCode>{fourCC("smcp"), fourCC("case"), fourCC("cpsp")}));
    EXPECT_FALSE(set.test(25));
    EXPECT_TRUE(OpenTypeFeatureSet(1u << 25).empty());
}

}  // namespace
