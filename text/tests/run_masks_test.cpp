#include "text/composition/run_masks.h"

#include <gtest/gtest.h>

#include "fonts/font_service.h"
#include "text/composition/opentype_features.h"
#include "text/stories/story_attributes.h"
#include "text/tests/composed_box_fixture.h"

namespace {

TEST(RunMasks, WalkersTakeTheMaskOfTheirState) {
    RunMaskSet& set = runMaskSet();
    struct Case { int32_t state, value; int32_t mask; const char* why; };
    const Case cases[] = {
        {4, 0, kRunMaskA, "mapping"},   {5, 0, kRunMaskB, "measuring"},
        {7, 12, kRunMaskD, "kerning below document value 13"},
        {7, 13, kRunMaskC, "kerning from 13"},
        {7, 0x1000D, kRunMaskC, "the value read as 16 bits"},
        {18, 0, kRunMaskE, "substitution"}, {19, 0, kRunMaskF, "positioning"}, {20, 0, kRunMaskG, "lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto walker = newRunWalker(set, nullptr, 10, c.state, c.value);
        ASSERT_NE(walker, nullptr);
        EXPECT_EQ(walker->mask, set.masks[size_t(c.mask)].get());
    }
    EXPECT_EQ(newRunWalker(set, nullptr, 10, 8, 0), nullptr);
}

TEST(RunMasks, NeutralValuesAreWrittenByCode) {
    StyleCharacterAttributes block{};
    block.colourId = 7;
    block.charFlags = 0x10;
    block.typeStyle = 1;
    block.openTypeFeatures = 0;
    uint16_t value = 3;
    const RunAttributeMask& b = *runMaskSet().masks[kRunMaskB];
    neutraliseAttributes(b, &block, &value);
    EXPECT_EQ(uint16_t(block.colourId), 0xFFFC);   // code 5
    EXPECT_EQ(block.charFlags, 0x0C);               // code 6: bit 4 cleared, bits 2 and 3 set
    EXPECT_EQ(block.typeStyle, 0x1285);             // code 2: the style bits ORed in
    EXPECT_EQ(block.openTypeFeatures, 0x1FFFFFFu);  // code 27: all 25 features
    EXPECT_EQ(value, 0xFFFF);                       // code 20
    EXPECT_EQ(block.charFlags2 & 3, 3);             // code 28
}

class RunWalks : public TextLineFixture {};

TEST_F(RunWalks, StretchesSplitWhereTheMaskSeesADifferenceAndEndWithTheParagraph) {
    makeBox(u"aaaabbbbcccc\rdddd", 0, 0, 100, 100);
    // Runs [0,4) [4,8) [8,12) differ in colour only, the middle one; the paragraph ends at 13.
    ASSERT_EQ(story->applyCharacterAttribute(4, 8, kCharacterColour, 3, nullptr, 0), 0);
    RunMaskSet& set = runMaskSet();
    struct Case { int32_t state; int32_t from, limit; int32_t end, count; const char* why; };
    const Case cases[] = {
        {4, 0, 100, 4, 1, "mask A keeps the colour: the stretch ends at the change"},
        {5, 0, 100, 13, 3, "mask B neutralises the colour: one stretch to the paragraph's end"},
        {5, 0, 6, 6, 2, "never past the limit"},
        {19, 4, 100, 13, 2, "mask F from the middle run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto walker = newRunWalker(set, story, c.limit, c.state, 13);
        int32_t index = -1, count = -1, end = -1;
        EXPECT_EQ(extendRun(*walker, c.from, &index, &count, &end), c.end);
        EXPECT_EQ(end, c.end);
        EXPECT_GE(index, 0);
        EXPECT_LE(count, c.count);
    }
}

TEST_F(RunWalks, AFontOrASizeChangeEndsTheStretchUnderEveryMask) {
    // No mask neutralises the font number or the size: a stretch never runs into a run of
    // another font or size, whatever the state.
    const int16_t serif = fontService().fontNumberOfName("DejaVu Serif");
    ASSERT_GT(serif, 0);
    struct Change { int16_t kind; int32_t value; const char* why; };
    const Change changes[] = {{kCharacterFont, serif, "font"}, {kCharacterSize, points(14), "size"}};
    for (const Change& change : changes) {
        makeBox(u"aaaabbbbcccc", 0, 0, 100, 100);
        ASSERT_EQ(story->applyCharacterAttribute(4, 8, change.kind, change.value, nullptr, 0), 0);
        for (int32_t state : {4, 5, 7, 18, 19, 20}) {
            SCOPED_TRACE(testing::Message() << change.why << ", state " << state);
            auto walker = newRunWalker(runMaskSet(), story, 100, state, 13);
            ASSERT_NE(walker, nullptr);
            int32_t count = -1;
            EXPECT_EQ(extendRun(*walker, 0, nullptr, &count, nullptr), 4);
            EXPECT_EQ(count, 1);
        }
        tables->swapItemLink(box.get(), StoryRef());
    }
}

TEST_F(RunWalks, FeaturesTheFontLacksAreNeutral) {
    makeBox(u"Features", 0, 0, 100, 100);
    StyleCharacterAttributes block{};
    block.fontNumber = sans;
    block.fontSize = fontSize;
    // 'liga' (DejaVu Sans has it in its substitutions) and a feature it has not.
    const int32_t liga = openTypeFeatureBit(fourCC("liga"));
    ASSERT_GE(liga, 0);
    uint32_t all = 0;
    for (int32_t bit = 0; bit < 25; ++bit) all |= 1u << bit;
    block.openTypeFeatures = all;
    uint32_t supported = 0;
    supportedFeatureSet(*runMaskSet().masks[kRunMaskE], &supported, block);
    EXPECT_TRUE(supported & (1u << liga));
    EXPECT_NE(supported, all) << "DejaVu Sans lacks some of the 25";
}

}  // namespace

namespace {

class MaskedShaping : public ComposedBoxFixture {
protected:
    // "office" composed with 'liga' on all of it and the second run [2, 6) changed by
    // `code` to `value`: whether "ffi" became one glyph.
    bool formsTheLigature(int16_t code, int32_t value) {
        makeBox(u"office", 20, 10, 140, 100);
        const int32_t liga = 1 << openTypeFeatureBit(fourCC("liga"));
        EXPECT_EQ(story->applyCharacterAttribute(0, 6, kCharacterCodeWord, liga, nullptr, 0), 0);
        EXPECT_EQ(story->applyCharacterAttribute(2, 6, code, value, nullptr, 0), 0);
        EXPECT_GE(story->characterRunCount(), 2);
        composeChain();
        for (int32_t e = 0; e < box->lines.itemCount(); ++e)
            if (box->lines.item(e).charCount == 3) return true;
        return false;
    }
    // A feature bit of the 25 that DejaVu Sans does not offer.
    int32_t unsupportedFeature() {
        StyleCharacterAttributes block{};
        block.fontNumber = sans;
        block.openTypeFeatures = kOpenTypeFeatureMask;
        uint32_t supported = 0;
        supportedFeatureSet(*runMaskSet().masks[kRunMaskE], &supported, block);
        for (int32_t bit = 0; bit < kOpenTypeFeatureCount; ++bit)
            if (!(supported >> bit & 1) && bit != kOpenTypeFeaturePositionalForms) return bit;
        return -1;
    }
};

TEST_F(MaskedShaping, RunsThatDifferInAFeatureTheFontLacksAreShapedTogether) {
    const int32_t bit = unsupportedFeature();
    ASSERT_GE(bit, 0);
    const int32_t liga = 1 << openTypeFeatureBit(fourCC("liga"));
    EXPECT_TRUE(formsTheLigature(kCharacterCodeWord, liga | (1 << bit)));
}

TEST_F(MaskedShaping, RunsThatDifferInColourAreShapedApart) {
    EXPECT_FALSE(formsTheLigature(kCharacterColour, 3));
}

}  // namespace

namespace {

class MaskedPositioning : public ComposedBoxFixture {
protected:
    // "AVAV" kerned, its second run [2, 4) at `scale`: the advances of the glyphs.
    std::vector<Fixed> advances(int32_t scale, bool split) {
        makeBox(u"AVAV", 20, 10, 140, 100);
        if (split) EXPECT_EQ(story->applyCharacterAttribute(2, 4, kCharacterValue8, scale, nullptr, 0), 0);
        else EXPECT_EQ(story->applyCharacterAttribute(0, 4, kCharacterValue8, scale, nullptr, 0), 0);
        ChainCompositionJob job(box.get(), story);
        job.openTypeKerning = true;
        job.state = kJobStateNotStarted;
        job.runStates();
        EXPECT_EQ(job.state, kJobStateDone);
        std::vector<Fixed> out;
        for (int32_t e = 0; e < box->lines.itemCount(); ++e) out.push_back(box->lines.metricAt(e)->advance);
        tables->swapItemLink(box.get(), StoryRef());
        return out;
    }
};

TEST_F(MaskedPositioning, ARunOfAnotherScaleIsPositionedWithItsOwnFont) {
    // Positioning neutralises the scale, yet the run's glyphs are kerned in its own font:
    // the "AV" pair of the half-width run kerns as in a story all at half width.
    const std::vector<Fixed> whole = advances(0x8000, false);
    const std::vector<Fixed> mixed = advances(0x8000, true);
    ASSERT_GE(whole.size(), 4u);
    ASSERT_EQ(mixed.size(), whole.size());
    EXPECT_EQ(mixed[2], whole[2]);
}

}  // namespace
