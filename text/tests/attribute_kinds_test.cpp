/*
 * Tests two sources of answers to which attribute kinds hold: a wrapper that masks the answers of
 * an object it owns, and a property set computed from a style record. The wrapper is fed a fake
 * that answers from a bitset and counts its live copies in a variable of the test body, so
 * cloning, assignment and destruction can be checked by number. The property tests start from a
 * zeroed record, set a few fields and compare the kinds that come out.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <stdexcept>

#include "text/composition/attribute_test.h"

namespace {

// Answers from a fixed set of kinds; counts its live copies so that ownership shows.
class FixedAnswers : public AttributeTest {
public:
    FixedAnswers(std::bitset<kAttributeKindCount> on, int* live) : on_(on), live_(live) { ++*live_; }
    // Written out because the default copy would take over live_ without counting, and the
    // destructor would then bring the counter below zero. clone() comes through here, so a clone
    // counts too.
    FixedAnswers(const FixedAnswers& o) : AttributeTest(o), on_(o.on_), live_(o.live_) { ++*live_; }
    ~FixedAnswers() override { --*live_; }
    // The range is checked before the cast: -1 as a size_t would be a huge index, on which
    // std::bitset::test throws.
    bool test(int32_t kind) const override { return kind >= 0 && kind < kAttributeKindCount && on_.test(size_t(kind)); }
    bool testBit(int32_t kind) const override { return test(kind); }
    std::unique_ptr<AttributeTest> clone() const override { return std::make_unique<FixedAnswers>(*this); }
    std::bitset<kAttributeKindCount> on_;

private:
    int* live_;
};

std::bitset<kAttributeKindCount> everyThirdKind() {
    std::bitset<kAttributeKindCount> b;
    for (size_t k = 0; k < b.size(); k += 3) b.set(k);
    b.set(11);
    return b;
}

TEST(MaskedAttributeTest, AnswersAsWrappedUntilMaskedAndClonesAreIndependent) {
    int live = 0;
    {
        const auto answers = everyThirdKind();
        MaskedAttributeTest masked(std::make_unique<FixedAnswers>(answers, &live));
        for (int32_t k = 0; k < kAttributeKindCount; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(masked.maskBit(k));
            EXPECT_EQ(masked.test(k), answers.test(size_t(k)));
        }
        EXPECT_FALSE(masked.test(-1));
        EXPECT_FALSE(masked.test(kAttributeKindCount));

        masked.setMaskBit(11, false);
        for (int32_t k = 0; k < kAttributeKindCount; ++k)
            EXPECT_EQ(masked.test(k), k != 11 && answers.test(size_t(k))) << k;
        // The plain bit is forwarded without the mask.
        EXPECT_TRUE(masked.testBit(11));

        std::unique_ptr<AttributeTest> copy = masked.clone();
        EXPECT_EQ(live, 2) << "a clone owns a wrapped object of its own";
        auto* clone = static_cast<MaskedAttributeTest*>(copy.get());
        EXPECT_NE(clone->wrapped(), masked.wrapped());
        EXPECT_FALSE(clone->maskBit(11));
        clone->setMaskBit(0, false);
        clone->setMaskBit(11, true);
        EXPECT_TRUE(masked.maskBit(0));
        EXPECT_FALSE(masked.maskBit(11));
        EXPECT_TRUE(clone->test(11));
        EXPECT_FALSE(clone->test(0));

        // Starts with an empty set, so a true answer for 11 after the assignment can only come
        // from the clone's side.
        MaskedAttributeTest assigned(std::make_unique<FixedAnswers>(std::bitset<kAttributeKindCount>{}, &live));
        assigned = *clone;
        // The reference makes the next line a self-assignment, after which the wrapped object must
        // still answer. The count of 3 is masked, clone and assigned; the object that assigned
        // held at first is gone.
        auto& self = assigned;
        assigned = self;
        EXPECT_EQ(live, 3);
        EXPECT_TRUE(assigned.test(11));
        EXPECT_FALSE(assigned.test(0));
    }
    EXPECT_EQ(live, 0) << "every wrapped object is destroyed with its wrapper";
}

StyleCharacterAttributes formatWith(uint16_t style) {
    StyleCharacterAttributes f{};
    f.typeStyle = style;
    return f;
}

TEST(CharacterPropertySet, StyleKindsNeedEveryBitOfTheirMask) {
    struct Case {
        uint16_t style;
        std::vector<int32_t> kinds;
        const char* why;
    };
    const Case cases[] = {
        {0, {0}, "plain text"},
        {0x0001, {1}, "bold"},
        {0x1004, {3, 4}, "underline and word underline"},
        {0x0018, {6, 7}, "outline and shadow"},
        {0x0160, {10, 11, 12}, "superscript, subscript, superior"},
        {0x0080, {13}, "last style kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CharacterPropertySet set(formatWith(c.style), 0, 0, 13);
        for (int32_t k = 0; k <= 13; ++k) {
            const bool want = std::find(c.kinds.begin(), c.kinds.end(), k) != c.kinds.end();
            EXPECT_EQ(set.hasProperty(k), want) << k;
        }
        for (int32_t k = kPropertyAlwaysFirst; k < kAttributeKindCount; ++k) EXPECT_TRUE(set.hasProperty(k));
    }
}

TEST(CharacterPropertySet, SizeEffectsAndFeaturesAndOutOfRange) {
    StyleCharacterAttributes f = formatWith(0x0001);
    f.charFlags2 = 0x0002;            // byte 60 low bits: size effect
    f.values16[2] = 5;                // word at byte 24
    // Bit n stands for kind 16 + n, so bits 0, 3 and 8 give 16, 19 and 24, while 17 stays off.
    f.openTypeFeatures = (1u << 0) | (1u << 8) | (1u << 3);  // kinds 16, 24, 19
    f.values16[0] = 300;
    f.values16[1] = 200;
    CharacterPropertySet within(f, 1, 600, 13);  // 200 + 300 + 100 = 600
    EXPECT_TRUE(within.hasProperty(kPropertySizeEffect));
    EXPECT_TRUE(within.hasProperty(kPropertyShiftWord));
    EXPECT_TRUE(within.hasProperty(16));
    EXPECT_TRUE(within.hasProperty(24));
    EXPECT_TRUE(within.hasProperty(19));
    EXPECT_FALSE(within.hasProperty(17));

    // One more in the second argument adds another 100: 200 + 300 + 200 = 700. The set above
    // stands at exactly 600 and passes, so the limit itself is allowed.
    CharacterPropertySet beyond(f, 2, 600, 13);  // 700 exceeds the limit
    EXPECT_FALSE(beyond.hasProperty(kPropertySizeEffect));
    EXPECT_FALSE(beyond.hasProperty(16));
    EXPECT_FALSE(beyond.hasProperty(24));
    EXPECT_TRUE(beyond.hasProperty(19)) << "only 16, 17 and 24 depend on the size";

    // Replaces the bold style. The sum is back at 600, so the refusal below comes from the style
    // and not from the size.
    f.typeStyle = 0x0400 | 0x0800;  // kinds 8 and 9 block the size effect
    CharacterPropertySet outlined(f, 1, 600, 13);
    EXPECT_FALSE(outlined.hasProperty(kPropertySizeEffect));

    EXPECT_FALSE(within.hasProperty(44));
    EXPECT_FALSE(within.hasProperty(-1));
    EXPECT_THROW(within.testPropertyBit(44), std::out_of_range);

    // A copy computes its own properties; features are added again when asked.
    CharacterPropertySet copy(within);
    EXPECT_TRUE(copy.hasProperty(24));
}

}  // namespace
