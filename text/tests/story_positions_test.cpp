/*
 * Walks positions through one fixed story whose runs carry different class words, and checks where
 * each kind of step lands. The fixture types the text piece by piece, setting the class in the
 * typing attributes before each insertion, so that every piece becomes a run of its own; the tests
 * on it then only read. Two kinds of step are compared: the members of Story, which move the caret
 * past neighbouring special runs, and the free functions with their api entries, which take
 * special runs together with one character. Runs, marker pairs, plain stretches and word starts
 * are looked up in the same text.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/composition/caret_geometry.h"
#include "text/stories/story.h"
#include "toolbox/api_error.h"
#include "text/tests/story_test_support.h"

namespace {

// Classes of the module "ABC": an object, payload, the outer marker pair (sub-kind 2) and
// the inner pair (sub-kind 3).
constexpr uint32_t kModule = 0x41424300;
constexpr uint32_t kObject = kModule | kClassObject | 1;
constexpr uint32_t kPayload = kModule | kClassPayload | 1;
// The two markers of a pair share module and sub-kind and differ only in the marker kind. That is
// how a closing marker is matched to its opening one, and why the inner pair needs another
// sub-kind than the outer.
constexpr uint32_t kOpenOuter = kModule | kClassOpeningMarker | 2;
constexpr uint32_t kCloseOuter = kModule | kClassClosingMarker | 2;
constexpr uint32_t kOpenInner = kModule | kClassOpeningMarker | 3;
constexpr uint32_t kCloseInner = kModule | kClassClosingMarker | 3;

// "ab" X PP [ c [ d ] ] U+1F600 e: an object with its payload, nested markers and a
// surrogate pair; positions 0 to 14.
class StoryPositions : public StoryFixture {
protected:
    // The positions used in all the tables below: a 0, b 1, X 2, payload 3 and 4, outer opening
    // marker 5, c 6, inner opening marker 7, d 8, inner closing marker 9, outer closing marker 10,
    // the surrogate halves 11 and 12, e 13.
    void SetUp() override {
        StoryFixture::SetUp();
        s = makeStory();
        type(u"ab", 0);
        type(u"X", kObject);
        type(u"pp", kPayload);
        type(u"[", kOpenOuter);
        type(u"c", 0);
        type(u"{", kOpenInner);
        type(u"d", 0);
        type(u"}", kCloseInner);
        type(u"]", kCloseOuter);
        type(u"\U0001F600e", 0);
        // The pair counts as two characters, which makes 14. The ten runs come from the ten calls
        // above; if two of them merged, the run numbers used below would be off.
        ASSERT_EQ(s->characterCount(), 14);
        ASSERT_EQ(s->characterRunCount(), 10);
    }
    // Appends text under a class word. The word stays in the typing attributes afterwards; the
    // last call of SetUp uses 0, so the story ends with plain typing.
    void type(std::u16string_view text, uint32_t runClass) {
        s->typingAttributes().values16[3] = int32_t(runClass);
        insert(s, s->characterCount(), text);
    }
    Story* s = nullptr;
};

TEST_F(StoryPositions, ClassMasksSelectObjectsMarkersPayloadAndPlainRuns) {
    struct Case { uint32_t runClass, mask; bool want; };
    // The masks are not exclusive: class 0 and a module word without a kind both match kMatchPlain
    // and kMatchAnySpecial alike.
    const Case cases[] = {
        {kObject, kMatchObjects, true},     {kObject, kMatchOpening, false}, {kOpenOuter, kMatchOpening, true},
        {kOpenOuter, kMatchClosing, false}, {kCloseInner, kMaskStepAfter, true}, {kPayload, kMatchPayload, true},
        {0, kMatchPlain, true},             {0, kMatchAnySpecial, true},     {kModule | 1, kMatchAnySpecial, true},
        {kModule | 1, kMatchPlain, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.runClass << " " << c.mask);
        EXPECT_EQ(classMatches(c.runClass, c.mask), c.want);
    }
    EXPECT_TRUE(isCountedClassCharacter(6, 4));
    EXPECT_FALSE(isCountedClassCharacter(6, 5));
    EXPECT_FALSE(isCountedClassCharacter(8, 4));
}

TEST_F(StoryPositions, SkippingPassesChainsOfSelectedRuns) {
    struct Case { int32_t position; int16_t direction; uint32_t mask; int32_t want; const char* why; };
    // Direction 1 answers the first position after the skipped runs, direction 0 the character
    // before them. From 2 the caret mask passes 2, then 3 and 4, then 5, and answers 6; with
    // objects alone the payload at 3 already stops it. A position outside the text comes back
    // unchanged.
    const Case cases[] = {
        {1, 1, kMaskCaret, 1, "a plain position stays"},
        {2, 1, kMaskCaret, 6, "object, payload and opening marker are one chain"},
        {2, 1, kMatchObjects, 3, "objects alone"},
        {4, 0, kMaskCaret, 1, "back to the character before the object"},
        {4, 0, kMatchPayload, 2, "payload alone: before the payload"},
        {5, 0, kMatchOpening, 4, "one opening marker"},
        {-1, 1, kMaskCaret, -1, "outside the text"},
        {14, 0, kMaskCaret, 14, "the end is outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(s->skipSpecialRuns(c.position, c.direction, c.mask), c.want);
    }
    // A special run at the very start: the character before it is -1.
    Story* t = makeStory();
    t->typingAttributes().values16[3] = int32_t(kObject);
    insert(t, 0, u"X");
    // Back to plain typing, or the a would join the object's run and be skipped as well.
    t->typingAttributes().values16[3] = 0;
    insert(t, 1, u"a");
    // Skipping backwards can leave the text: the answer is -1 and not 0, so code that steps back
    // with it has to hold its own result at 0.
    EXPECT_EQ(t->skipSpecialRuns(0, 0, kMaskCaret), -1);
}

TEST_F(StoryPositions, TheCaretStepsOverSpecialRunsAndSurrogatePairs) {
    struct Case { int32_t from, next, previous; };
    // A step takes one character and then any special runs it meets. From 1 it passes b to 2 and
    // the chain 2 to 5, giving 6. Back from 11 it passes the closing markers at 10 and 9 and then
    // d, giving 8.
    const Case cases[] = {
        {1, 6, 0},    // right from before the object lands after the opening marker
        {6, 8, 1},    // right past the inner marker; left from after the marker, before the object
        {11, 13, 8},  // right from before the pair lands after its second half; left past two markers
        {13, 14, 11}, // left from after the pair lands before its first half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(s->nextCaretPosition(c.from), c.next);
        EXPECT_EQ(s->previousCaretPosition(c.from), c.previous);
    }
    // 12 lies between the two halves, so it moves to 13 or 11 by direction. 11 is in front of the
    // pair, which splits nothing, and stays.
    EXPECT_EQ(s->avoidSurrogateSplit(12, 1), 13);
    EXPECT_EQ(s->avoidSurrogateSplit(12, 0), 11);
    EXPECT_EQ(s->avoidSurrogateSplit(11, 1), 11);
    // The third step covers positions 2 to 6, the c included, so the answer is 7 and not 6. A
    // count larger than the text stops at its end.
    EXPECT_EQ(s->advanceCharacters(0, 3), 7) << "a, b, then the object with its payload and marker";
    EXPECT_EQ(s->advanceCharacters(0, 100), 14);
}

TEST_F(StoryPositions, EditingStepsPassSpecialRunsWithOneCharacterAndNeverSplitAPair) {
    struct Case { int32_t from, next, previous; const char* why; };
    // Unlike the members of Story, these steps leave special runs to the step that starts at them:
    // 1 goes to 2 here, where the member answers 6. From 7 one step takes the inner marker, d and
    // both closing markers, 7 to 10, because no plain character stands between them.
    const Case cases[] = {
        {0, 1, 0, "the start answers itself backwards"},
        {1, 2, 0, "plain characters"},
        {2, 7, 1, "the object, its payload and the opening marker go with the c after them"},
        {7, 11, 2, "the inner marker, d and both closing markers"},
        {11, 13, 7, "over the whole surrogate pair; back over d and its markers"},
        {13, 14, 11, "back before the pair's first half"},
        {14, 14, 13, "the end answers itself forwards"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(nextCaretPosition(s, c.from), c.next);
        EXPECT_EQ(previousCaretPosition(s, c.from), c.previous);
        int32_t out = -1;
        // The api entries take the address of a story handle and put the position in out,
        // answering 0. They must agree with the direct functions at each position of the table.
        Handle ref = s->ref();
        EXPECT_EQ(apiNextCaretPosition(&ref, c.from, &out), 0);
        EXPECT_EQ(out, c.next);
        EXPECT_EQ(apiPreviousCaretPosition(&ref, c.from, &out), 0);
        EXPECT_EQ(out, c.previous);
    }
}

TEST_F(StoryPositions, TheCaretStepEntriesRefuseAMissingStoryAPositionOutsideAndNoOut) {
    Handle ref = s->ref();
    Handle none = nullptr;
    int32_t out = 99;
    struct Case { Handle* story; int32_t position; int32_t* out; int32_t code; };
    // An absent handle address and an address holding a null handle get the same code. 14, the end
    // of the text, is a valid position, so 15 is the first one refused.
    const Case cases[] = {
        {nullptr, 0, &out, kApiNoObject}, {&none, 0, &out, kApiNoObject}, {&ref, -1, &out, kApiOutOfRange},
        {&ref, 15, &out, kApiOutOfRange}, {&ref, 0, nullptr, kApiMissingArgument1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apiNextCaretPosition(c.story, c.position, c.out), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_EQ(apiPreviousCaretPosition(c.story, c.position, c.out), c.code);
    }
    EXPECT_EQ(out, 99) << "nothing written on an error";
}

TEST_F(StoryPositions, RunsOfAClassAreFoundAndMarkersPaired) {
    struct Case {
        int32_t position;
        int16_t direction;
        uint32_t wanted;
        int32_t limit;
        bool want;
        int32_t wantPosition;
        uint32_t wantClass;
        const char* why;
    };
    // A wanted class of 0 means any special run. Searching for the inner closing marker from 6
    // meets an opening marker of its own sub-kind at 7, so it answers false but still reports that
    // position and class. The outer search passes the same marker, as its sub-kind differs, and
    // reaches 10. When no run is reported, the position becomes -1.
    const Case cases[] = {
        {6, 1, kCloseOuter, 14, true, 10, kCloseOuter, "the closing marker of the pair"},
        {6, 1, kCloseInner, 14, false, 7, kOpenInner, "an opening marker of the same kind comes first"},
        {9, 0, 0, 0, true, 7, kOpenInner, "backward to any special run"},
        {2, 1, 0, 14, true, 2, kObject, "the first run answers the given position"},
        {11, 1, 0, 14, false, -1, 0, "no special run up to the end"},
        {6, 1, kCloseOuter, 9, false, -1, 0, "the limit comes first"},
        {1, 0, 0, 1, false, -1, 0, "at the backward limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The position is both input and result, so it works on a copy of the case.
        int32_t p = c.position;
        uint32_t found = 0;
        EXPECT_EQ(s->nextRunBoundary(&p, c.direction, c.wanted, &found, c.limit), c.want);
        EXPECT_EQ(p, c.wantPosition);
        if (c.wantPosition >= 0) {
            EXPECT_EQ(found, c.wantClass);
        }
    }
}

TEST_F(StoryPositions, MarkerBalanceCountsTheEnclosingPairs) {
    struct Case { int32_t position; int16_t want; };
    // The balance is the number of opening markers before the position less the closing ones. At 7
    // only the marker at 5 counts, at 8 the one at 7 as well, giving 2; at 10 one pair has closed,
    // at 11 both.
    const Case cases[] = {{0, 0}, {1, 0}, {6, 1}, {7, 1}, {8, 2}, {10, 1}, {11, 0}, {13, 0}, {14, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(markerBalanceAt(s->ref(), c.position), c.want);
    }
    EXPECT_EQ(markerBalanceAt(makeStory()->ref(), 0), 0) << "an empty story";
}

TEST_F(StoryPositions, PlainStretchesSkipSpecialRuns) {
    // Run and position go in together and must belong together: run 1 starts at 2. Runs 1 to 3 are
    // special, so the stretch is run 4, from 6 to 7, and run comes back as 5, the one to go on
    // from.
    int32_t run = 1, position = 2, end = 0;
    nextPlainStretch(s->ref(), &run, &position, &end, 0);
    EXPECT_EQ(position, 6) << "past the object, its payload and the marker";
    EXPECT_EQ(end, 7);
    EXPECT_EQ(run, 5);
    run = 9;
    position = 11;
    nextPlainStretch(s->ref(), &run, &position, &end, 0);
    EXPECT_EQ(end, 14);
    // 10 is the run count, so a caller walking the stretches can end its loop there.
    EXPECT_EQ(run, 10);
}

TEST_F(StoryPositions, WordBoundariesStandAtTheStartOfWords) {
    Story* t = makeStory();
    insert(t, 0, u"hello world");
    // The start and the end of the text both answer -1; there is no boundary to give at either.
    EXPECT_EQ(t->wordBoundaryBefore(0), -1);
    EXPECT_EQ(t->wordBoundaryBefore(11), -1);
    EXPECT_EQ(t->wordBoundaryBefore(6), 6) << "a word's first letter after a space";
    EXPECT_EQ(t->wordBoundaryBefore(5), 0) << "from the space back over the word before";
}

}  // namespace

namespace {

// A story that starts with a closing marker or payload (damaged text) still steps back
// to 0, never before it.
TEST_F(StoryFixture, TheCaretNeverStepsBeforeTheStoryStart) {
    // The text is three characters, the first of them special with nothing before it. A backward
    // skip over it would answer -1, so this checks that the steps hold their results between 0 and
    // 3.
    for (uint32_t first : {kCloseOuter, kPayload}) {
        SCOPED_TRACE(first);
        Story* story = makeStory();
        story->typingAttributes().values16[3] = int32_t(first);
        insert(story, 0, u"]");
        story->typingAttributes().values16[3] = 0;
        insert(story, 1, u"ab");
        for (int32_t p = 0; p <= 3; ++p) {
            EXPECT_GE(previousCaretPosition(story, p), 0) << p;
            EXPECT_LE(nextCaretPosition(story, p), 3) << p;
        }
        int32_t out = -1;
        Handle ref = story->ref();
        EXPECT_EQ(apiPreviousCaretPosition(&ref, 1, &out), 0);
        EXPECT_EQ(out, 0);
    }
}

}  // namespace
