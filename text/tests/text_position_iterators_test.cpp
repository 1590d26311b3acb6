// Position iterators over a story: cluster steps against ICU's character break iterator,
// character steps over surrogate pairs and payload runs, paragraph and word steps.
#include "text/stories/text_position_iterators.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/tests/story_test_support.h"
#include "toolbox/break_class_tests.h"

namespace {

class PositionIterators : public StoryFixture {
protected:
    // The text goes in at position 0 of a new story, so the positions the tests expect are UTF-16
    // offsets into the literal.
    Story* storyWith(std::u16string_view text) {
        Story* s = makeStory();
        insert(s, 0, text);
        return s;
    }
};

// Cluster starts as the platform's character break iterator (ICU's) finds them, the
// count left out.
std::vector<int32_t> icuClusterStarts(std::u16string_view text) {
    // One entry more than the code units leaves room for the count after the starts, even when
    // every unit starts a cluster. The resize to n then drops whatever lies past the starts.
    std::vector<int32_t> out(text.size() + 1);
    int32_t n = 0;
    EXPECT_TRUE(CharacterClusterStarts(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()),
                                       out.data(), &n));
    out.resize(size_t(n));
    return out;
}

TEST_F(PositionIterators, ClusterStepsAgreeWithIcu) {
    // In the first text the accents join their bases and the emoji takes two units, so clusters
    // start at 0, 2, 3, 5 and 8. The third is a single cluster with one start, 0, so its first
    // step forward must not move.
    const std::u16string texts[] = {
        u"e\u0301a\U0001F600b\u0308\u0323c",
        u"\U0001F600\u0301x",
        u"a\u0300\u0301\u0302\u0303",
        u"\u0915\u093F\u0928\u093E",
    };
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::vector<uint16_t>(text.begin(), text.end())));
        Story* s = storyWith(text);
        const std::vector<int32_t> want = icuClusterStarts(text);
        std::vector<int32_t> forward{0};
        StoryPositionIterator it(s, 0);
        // A step that leaves the position alone marks the last cluster; the text's count is not
        // expected as a stop. The bound of 20, more than any of these texts has clusters, ends the
        // loop even if the iterator keeps moving.
        for (int steps = 0; steps < 20; ++steps) {
            const int32_t before = it.position();
            ++it;
            if (it.position() == before) break;
            forward.push_back(it.position());
        }
        EXPECT_EQ(forward, want) << "advancing";
        // The walk back begins on the last cluster, where the walk forward stopped. Inserting at
        // the front keeps the starts ascending, so both walks compare with the same list.
        std::vector<int32_t> backward{it.position()};
        for (int steps = 0; steps < 20 && it.position() > 0; ++steps) {
            --it;
            backward.insert(backward.begin(), it.position());
        }
        EXPECT_EQ(backward, want) << "stepping back";
        destroyStory(s);
    }
}

TEST_F(PositionIterators, CharacterAndClusterStepsDiffer) {
    Story* s = storyWith(u"a\u0301b");
    StoryPositionIterator clusters(s, 0);
    CharacterStepIterator characters(s, 0);
    EXPECT_EQ((++clusters).position(), 2);
    EXPECT_EQ((++characters).position(), 1);
    EXPECT_EQ(clusters.clusterLength(), 1);
    clusters.setPosition(1);
    EXPECT_EQ(clusters.position(), 0) << "a position inside a cluster goes to its base";
    EXPECT_EQ(clusters.clusterLength(), 2) << "the base and its accent";
    ++clusters;
    StoryPositionIterator copy = clusters--;
    EXPECT_EQ(copy.position(), 2) << "the postfix form answers the position before the step";
    EXPECT_EQ(clusters.position(), 0);
}

TEST_F(PositionIterators, CharacterStepsPassSurrogatePairsWhole) {
    Story* s = storyWith(u"x\U0001F600y");
    CharacterStepIterator it(s, 0);
    ++it;
    EXPECT_EQ(it.position(), 1);
    // The first half fills the upper 16 bits and the second the lower, so this is the pair as
    // stored and not the code point 0x1F600.
    EXPECT_EQ(it.current(), 0xD83DDE00u) << "both halves";
    ++it;
    EXPECT_EQ(it.position(), 3) << "never the second half";
    EXPECT_EQ(it.current(), uint32_t('y'));
    --it;
    EXPECT_EQ(it.position(), 1);
    EXPECT_EQ(it.setPosition(4), 3) << "the count stands for the last character";
    EXPECT_EQ(it.position(), 3);
    Story* empty = makeStory();
    CharacterStepIterator none(empty, 0);
    // With no character to settle on, the call hands back the position asked for while the
    // iterator stays at 0, so here the result and position() differ.
    EXPECT_EQ(none.setPosition(5), 5);
    EXPECT_EQ(none.position(), 0);
}

TEST_F(PositionIterators, CharacterStepsSkipPayloadRuns) {
    Story* s = makeStory();
    insert(s, 0, u"ab");
    // The run class word of the typing block (kind 11).
    int32_t& runClassOfTyping = s->typingAttributes().values16[3];
    // Inserted text takes its run class from the typing block, so the class is set just for "PP"
    // and cleared before "cd". That gives runs at 0, 2 and 4, with the payload at 2 and 3.
    runClassOfTyping = int32_t(kClassPayload);
    insert(s, 2, u"PP");
    runClassOfTyping = 0;
    insert(s, 4, u"cd");
    ASSERT_EQ(s->characterRunCount(), 3);
    CharacterStepIterator it(s, 1);
    ++it;
    EXPECT_EQ(it.position(), 4) << "past the payload";
    --it;
    EXPECT_EQ(it.position(), 1);
}

TEST_F(PositionIterators, ParagraphStepsStopAtTheFirstAndLastParagraph) {
    // The paragraphs start at 0, 4 and 8, each just after a Return.
    Story* s = storyWith(u"one\rtwo\rsix");
    ParagraphStepIterator it(s);
    it.setPosition(5);
    EXPECT_EQ(it.position(), 4) << "the paragraph's start";
    ++it;
    EXPECT_EQ(it.position(), 8);
    ++it;
    EXPECT_EQ(it.position(), 8) << "the last paragraph stays";
    it.setPosition(2);
    --it;
    EXPECT_EQ(it.position(), 0) << "no step before the first";
    EXPECT_EQ(it.runIndex(), 0);
}

TEST_F(PositionIterators, WordStepsMoveBetweenWordsAndStayWhenThereAreNone) {
    Story* s = storyWith(u"one two\rthree");
    WordStepIterator it(s);
    it.setPosition(1);
    EXPECT_EQ(it.position(), 0);
    ++it;
    EXPECT_EQ(it.position(), 4);
    ++it;
    EXPECT_EQ(it.position(), 8) << "over the Return";
    --it;
    EXPECT_EQ(it.position(), 4);
    Story* spaces = storyWith(u"    ");
    WordStepIterator none(spaces);
    none.setPosition(2);
    EXPECT_EQ(none.position(), 2) << "no word either way";
    int32_t p = 2;
    // When no word is found the result is 12 and p keeps the value passed in.
    EXPECT_EQ(none.moveToWord(&p, true), 12);
    EXPECT_EQ(p, 2);
}

}  // namespace
