// Reading and changing story attributes: every kind read over mixed runs, set, undone and
// redone; the style-flag rules; hooks 368, 369, 430, 431 and 513; locked stories; record
// tables that cannot grow.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "text/stories/story_attribute_changes.h"
#include "text/stories/story_attribute_undo.h"
#include "text/stories/story_attributes.h"
#include "text/tests/story_attribute_fixture.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"

namespace {

// A fixture for reading, changing, undoing and redoing attributes on small stories. The builders
// make runs whose attributes differ in one known kind: twoRuns goes through the typing attributes
// and insertion, threeParagraphs rewrites the paragraph records directly. A test calls remember on
// the story just before a change and undoAndRedo after it; the two share the saved run lists, so a
// change made between remember and the one under test would make the undo comparison fail.
class StoryAttributes : public DocumentStoryFixture {
protected:
    // "aaaa" in v1, "bbbb" in v2 of a kind.
    Story* twoRuns(int16_t kind, int32_t v1, int32_t v2) {
        // Inserted text takes the typing attributes and style id in force at the time, so they are
        // set before each insert. The style id goes through a local because setCharacterKindValue
        // may write it instead of a field of the block, and it has to be stored back for the
        // insert to see it.
        Story* s = makeStory();
        int32_t styleId = s->characterStyleId();
        setCharacterKindValue(s->typingAttributes(), &styleId, kind, v1);
        s->setCharacterStyleId(styleId);
        insert(s, 0, u"aaaa");
        setCharacterKindValue(s->typingAttributes(), &styleId, kind, v2);
        s->setCharacterStyleId(styleId);
        insert(s, 4, u"bbbb");
        return s;
    }
    // Three paragraphs; paragraph i takes values[i] of the kind.
    Story* threeParagraphs(int16_t kind, const int32_t (&values)[3]) {
        // The text is 11 characters: the paragraphs cover 0 to 4, 4 to 8 and 8 to 11, each Return
        // belonging to the paragraph it ends. The ranges in the paragraph tests rely on these
        // positions.
        Story* s = makeStory();
        insert(s, 0, u"one\rtwo\rsix");
        for (int32_t i = 0; i < 3; ++i) {
            // A copy is changed, not the shared record, since several runs may name the same one.
            ParagraphFormatRecord r = tables->formatRecords().paragraphRecord(s->paragraphRun(i).record);
            // The style id stands beside the attribute block in the record, so no field descriptor
            // reaches it.
            if (kind == kParagraphStyleId)
                r.styleId = values[i];
            else
                writeField(&r.attributes, paragraphField(kind), values[i]);
            // The old record number is read before the run is overwritten, and its use is given
            // back only once the run names the new record. That keeps the use counts equal to the
            // number of runs naming each record.
            int32_t old = s->paragraphRun(i).record;
            s->paragraphRunRecord(i) = tables->formatRecords().findOrAddParagraphFormat(r, nullptr);
            tables->formatRecords().releaseParagraphUses(&old, 1);
        }
        // The runs were changed without going through the story's own calls, so anything cached
        // about them is dropped before the first read.
        paragraphRunCache() = {};
        return s;
    }
    // Expects remember to have been called before the change and the change to be the newest step.
    // The state after the change is taken on entry, and the story is left redone, not undone. A
    // failing ASSERT here leaves this helper alone; the calling test goes on.
    void undoAndRedo(Story* s) {
        const auto characterAfter = characterRuns(s);
        const auto paragraphAfter = paragraphRuns(s);
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(characterRuns(s), characterBefore_) << "undo restores the character runs";
        EXPECT_EQ(paragraphRuns(s), paragraphBefore_) << "undo restores the paragraph runs";
        expectStoriesConsistent();
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_EQ(characterRuns(s), characterAfter) << "redo reapplies";
        EXPECT_EQ(paragraphRuns(s), paragraphAfter);
        expectStoriesConsistent();
    }
    void remember(Story* s) {
        characterBefore_ = characterRuns(s);
        paragraphBefore_ = paragraphRuns(s);
    }
    std::vector<RunContent> characterBefore_, paragraphBefore_;
};

// Kinds in these two groups answer 0 whatever the range holds, so they get a plain font story and
// one check instead of the full round.
bool unreadCharacterKind(int32_t k) { return (k >= 14 && k <= 18) || (k >= 22 && k <= 24); }

TEST_F(StoryAttributes, EveryCharacterKindReadsMixedSetsAndUndoes) {
    for (int16_t kind = 1; kind <= 29; ++kind) {
        SCOPED_TRACE(kind);
        if (kind == kCharacterHandleList) continue;  // a list reference, below
        if (unreadCharacterKind(kind)) {
            Story* s = twoRuns(kCharacterFont, 1, 2);
            EXPECT_EQ(s->rangeAttributes(0, 8, kind, nullptr, 0), 0) << "a kind that is not read";
            destroyStory(s);
            continue;
        }
        // Values inside every field's width; style flags with no common bit.
        const int32_t v1 = kind == kCharacterCodeBits ? 1 : 3;
        // The style flags use 3 and 4 because 3 & 4 is 0: with a shared bit the read would answer
        // that bit and not the mixed value.
        const int32_t v2 = kind == kCharacterStyleFlags ? 4 : kind == kCharacterCodeBits ? 2 : 5;
        Story* s = twoRuns(kind, v1, v2);
        ASSERT_EQ(s->characterRunCount(), 2);
        int32_t mixed = characterField(kind).mixed;
        // These three kinds answer a mixed value of their own, which the field table's entry does
        // not give.
        if (kind == kCharacterCaseBits) mixed = 255;
        if (kind == kCharacterByte38) mixed = -1;
        if (kind == kCharacterStyleId) mixed = -1;
        EXPECT_EQ(s->rangeAttributes(0, 8, kind, nullptr, 0), mixed) << "over both runs";
        EXPECT_EQ(s->rangeAttributes(0, 4, kind, nullptr, 0), v1) << "over the first";
        EXPECT_EQ(s->rangeAttributes(5, 7, kind, nullptr, 0), v2) << "inside the second";

        remember(s);
        // A character change is bracketed by an undo action here so that it becomes one step. The
        // paragraph tests below call applyParagraphAttribute without a bracket and still take it
        // back with a single undo.
        ASSERT_EQ(beginUndoAction(kStoryAttributeUndoKind, 0), 1);
        ASSERT_EQ(s->applyCharacterAttribute(0, 8, kind, kind == kCharacterCodeBits ? 1 : 6, nullptr, 0), 0);
        endUndoAction();
        // The code bits do not read back as the value given: applying 1 over runs holding 1 and 2
        // reads as 3.
        const int32_t set = kind == kCharacterCodeBits ? 3 : 6;
        // Style flags toggle against the typing flags instead of being replaced, so 6 need not be
        // what is read afterwards. StyleFlagsToggleByPairsAndGroups covers their results; here
        // they only go through undo and redo.
        if (kind != kCharacterStyleFlags) {
            EXPECT_EQ(s->rangeAttributes(0, 8, kind, nullptr, 0), set) << "set, then read";
            EXPECT_EQ(s->characterRunCount(), 1) << "equal runs merge";
        }
        expectStoriesConsistent();
        undoAndRedo(s);
        destroyStory(s);
    }
}

TEST_F(StoryAttributes, TheWholeCharacterBlockMarksEachDifferingFieldAndAnswersTheCommonStyle) {
    // Sizes are 16.16 fixed point, so these are 12 and 14 points. Both runs have the same style
    // id, which lets the first read answer that id although a field differs.
    Story* s = twoRuns(kCharacterSize, 12 << 16, 14 << 16);
    CharacterAttributes out;
    EXPECT_EQ(s->rangeAttributes(0, 8, kAttributeWholeBlock, &out, 0), s->characterStyleId());
    EXPECT_EQ(out.fontSize, kMixed32);
    EXPECT_EQ(out.fontNumber, s->typingAttributes().fontNumber) << "a field that agrees stays";
    s->setCharacterStyleId(9);
    insert(s, 8, u"c");
    EXPECT_EQ(s->rangeAttributes(0, 9, kAttributeWholeBlock, &out, 0), -1) << "style ids differ";
    // This flag is left behind by the latest range read, so it has to be checked before another
    // read replaces it.
    EXPECT_EQ(storyReadingState().rangeHasPlainStyle, 1);
}

TEST_F(StoryAttributes, StyleFlagsReadAsTheirCommonBitsOrTheirUnion) {
    Story* s = twoRuns(kCharacterStyleFlags, 0x01, 0x02);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterStyleFlags, nullptr, 0), -1) << "no common bit";
    // The last argument picks the mode: 0 intersects the runs' flags, 1 joins them. For 0x01 and
    // 0x02 the intersection is empty and answers -1, while the union is 0x01 | 0x02 = 0x03.
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterStyleFlags, nullptr, 1), 0x03) << "union mode";
    destroyStory(s);
    // 0x03 & 0x81 leaves 0x01. The second run alone has 0x80, and that difference does not turn
    // the answer into mixed.
    s = twoRuns(kCharacterStyleFlags, 0x03, 0x81);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterStyleFlags, nullptr, 0), 0x01) << "0x80 is not compared";
}

TEST_F(StoryAttributes, AnEmptyRangeReadsWhatTypingThereTakes) {
    Story* s = twoRuns(kCharacterFont, 1, 2);
    // "aaa\r" in font 1, "bbbb" in font 2: after the Return with text after it, the run at
    // the caret answers; at the end of the text the run before it.
    const uint16_t cr = 13;
    // Deleting one character at 3 gives "aaabbbb", and the Return put in its place gives
    // "aaa\rbbbb". The typing font is set again before the insert because twoRuns left it at 2.
    s->deleteText(3, 1);
    s->typingAttributes().fontNumber = 1;
    s->insertText(3, 1, &cr);
    ASSERT_EQ(s->characterAt(3), 13);
    EXPECT_EQ(s->rangeAttributes(4, 4, kCharacterFont, nullptr, 0), 2);
    EXPECT_EQ(s->rangeAttributes(2, 2, kCharacterFont, nullptr, 0), 1);
    // The Return goes in at the very end in font 1, after text in font 2. An answer of 1 at
    // position 9 can therefore come only from the Return's own run, not from the b's before it.
    s->typingAttributes().fontNumber = 1;
    s->insertText(8, 1, &cr);
    EXPECT_EQ(s->rangeAttributes(9, 9, kCharacterFont, nullptr, 0), 1) << "the Return's run at the end";
}

TEST_F(StoryAttributes, ALeadingObjectRunDoesNotGiveTheAnswer) {
    // The two runs differ in class, which would read as mixed for ordinary runs. Because the
    // object run comes first it is passed over, and the class 0 of the text after it is the whole
    // answer.
    Story* s = twoRuns(kCharacterRunClass, int32_t(kClassObject), 0);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterRunClass, nullptr, 0), 0) << "the plain text answers";
}

// Changes over different ranges are steps of their own; a change over the same range as
// the one before (same story, position, length and detail) joins it. Random steps over
// character and paragraph kinds: each Undo goes back to the state before its step.
TEST_F(StoryAttributes, EachUndoRestoresTheStateBeforeItsStep) {
    // Run contents are compared rather than record numbers, so a state counts as restored even if
    // undo finds its formats in other record slots.
    struct State {
        std::vector<RunContent> characters, paragraphs;
        bool operator==(const State&) const = default;
    };
    auto state = [&](Story* s) { return State{characterRuns(s), paragraphRuns(s)}; };
    // Wraps one character change as one undo action. An ASSERT inside a lambda ends the lambda and
    // not the test, so a failed change shows up again in the loop below, where the state is
    // required to differ after each step.
    auto characterStep = [&](Story* s, int32_t from, int32_t to, int16_t kind, int32_t value) {
        ASSERT_EQ(beginUndoAction(kStoryAttributeUndoKind, 0), 1);
        ASSERT_EQ(s->applyCharacterAttribute(from, to, kind, value, nullptr, 0), 0);
        endUndoAction();
    };
    {
        // Size 20 on 0 to 5, then size 30 on 16 to 22 in another paragraph: one Undo takes
        // back the second only.
        Story* s = makeStory();
        // The first paragraph has 15 characters and a Return, so the second starts at 16, and 16
        // to 22 is the word "second".
        insert(s, 0, u"first paragraph\rsecond paragraph\rthird");
        const State before = state(s);
        characterStep(s, 0, 5, kCharacterSize, 20 << 16);
        const State afterFirst = state(s);
        characterStep(s, 16, 22, kCharacterSize, 30 << 16);
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(state(s), afterFirst);
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(state(s), before);
        destroyStory(s);
    }
    const int16_t characterKinds[] = {kCharacterSize, kCharacterFont, kCharacterColour};
    // Fixed seeds make a failure repeatable. The output of std::mt19937 is laid down by the
    // standard, and the values are cut down with % because the library's distributions may differ
    // between implementations.
    for (uint32_t seed : {1u, 7u, 68u, 2027u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Story* s = makeStory();
        insert(s, 0, u"one paragraph of text\rtwo\rthe third paragraph\r\rfifth and last");
        const int32_t count = s->characterCount();
        std::vector<State> before;  // the state before each step that Undo takes back
        std::vector<State> after;   // and after it, joined steps included
        struct Step {
            bool paragraph;
            int16_t kind;
            int32_t from, to;
        } last{false, 0, 0, 0};
        for (int32_t step = 0; step < 300; ++step) {
            Step now;
            // About one step in five repeats the last range, which makes joined steps frequent.
            // Step 0 has no predecessor, and the short circuit keeps it from drawing a number.
            const bool again = step > 0 && random() % 5 == 0;
            if (again) {
                now = last;  // the same range, perhaps another kind of the same detail
                if (!now.paragraph) now.kind = characterKinds[random() % 3];
            } else {
                now.paragraph = random() % 3 == 0;
                now.kind = now.paragraph ? kParagraphFirstRangedKind : characterKinds[random() % 3];
                now.from = int32_t(random() % uint32_t(count));
                // The range is never empty and never passes the end. With from at count - 1 the
                // remainder is taken by 1 and gives 0, so to is exactly count.
                now.to = now.from + 1 + int32_t(random() % uint32_t(count - now.from));
            }
            const State was = state(s);
            // A value no run has yet, so that every step changes the story.
            const int32_t value = now.kind == kCharacterFont || now.kind == kCharacterColour ? 100 + step
                                                                                             : (step + 1) << 16;
            if (now.paragraph)
                ASSERT_EQ(s->applyParagraphAttribute(now.from, now.to, now.kind, value, nullptr), 0);
            else
                characterStep(s, now.from, now.to, now.kind, value);
            ASSERT_NE(state(s), was) << "step " << step;
            // The same range and detail (character or paragraph) as the step before joins
            // it, whatever the kind.
            const bool joins = step > 0 && now.paragraph == last.paragraph && now.from == last.from && now.to == last.to;
            // The comma puts both additions under the condition, so the two lists stay equally
            // long. A joined step keeps the earlier state before it and only renews the state
            // after it. Step 0 never joins, so after has an entry by the time back() is called.
            if (!joins) before.push_back(was), after.emplace_back();
            after.back() = state(s);
            last = now;
        }
        expectStoriesConsistent();
        // Counts down from the last index to 0; the test comes before the decrement, so the
        // unsigned k never wraps inside the body.
        for (size_t k = before.size(); k-- > 0;) {
            ASSERT_TRUE(history().undoSteps(1, 1)) << "undo " << k;
            ASSERT_EQ(state(s), before[k]) << "undo " << k;
        }
        expectStoriesConsistent();
        // Redo goes forward through the same states, a joined step as a whole.
        for (size_t k = 0; k < after.size(); ++k) {
            ASSERT_TRUE(history().redoSteps(1)) << "redo " << k;
            ASSERT_EQ(state(s), after[k]) << "redo " << k;
        }
        expectStoriesConsistent();
        // The steps recorded for this story are dropped before the story goes, and the next seed
        // starts with an empty history, which its count of undo steps depends on.
        clearUndoAndHistory();
        destroyStory(s);
    }
}

TEST_F(StoryAttributes, EveryParagraphKindReadsMixedSetsAndUndoes) {
    for (int16_t kind = 1; kind <= 61; ++kind) {
        SCOPED_TRACE(kind);
        const AttributeField& f = paragraphField(kind);
        // A field width of 0 marks a kind that is not read. The paragraph style also has no width,
        // because it lives outside the block, but it is read and must not be skipped here.
        if (!f.width && kind != kParagraphStyleId) {
            Story* s = threeParagraphs(kParagraphHjSet, {1, 2, 3});
            EXPECT_EQ(s->rangeParagraphAttributes(0, 11, kind, nullptr), 0) << "a kind that is not read";
            destroyStory(s);
            continue;
        }
        if (kind == kParagraphTabList) continue;  // below, with real tab lists
        // True for a mask of exactly one bit: 0x04 & 0x03 is 0, while 0x06 & 0x05 is 0x04. Such a
        // field can hold only 0 and 1.
        const bool bit = f.mask && (f.mask & (f.mask - 1)) == 0;
        // The values fit the field they go to: 1 and 0 for a single bit, 3 and 1 for a wider mask,
        // 3 and 5 for a whole field.
        const int32_t a = bit ? 1 : 3, b = bit ? 0 : f.mask ? 1 : 5;
        Story* s = threeParagraphs(kind, {a, b, a});
        int32_t mixed = kind == kParagraphStyleId ? -1 : f.mixed;
        EXPECT_EQ(s->rangeParagraphAttributes(0, 11, kind, nullptr), mixed);
        EXPECT_EQ(s->rangeParagraphAttributes(1, 2, kind, nullptr), a) << "inside the first";
        // The third paragraph starts at 8 and holds a, so counting it in would give the mixed
        // value instead of b.
        EXPECT_EQ(s->rangeParagraphAttributes(4, 8, kind, nullptr), b) << "ends at the third's start";

        remember(s);
        // For the wider fields 2 differs from all the values set above, so the read back cannot
        // succeed on a leftover. For a single bit the middle paragraph is the one that changes,
        // from 0 to 1.
        ASSERT_EQ(s->applyParagraphAttribute(0, 11, kind, bit ? 1 : 2, nullptr), 0);
        EXPECT_EQ(s->rangeParagraphAttributes(0, 11, kind, nullptr), bit ? 1 : 2) << "set, then read";
        expectStoriesConsistent();
        undoAndRedo(s);
        destroyStory(s);
    }
}

TEST_F(StoryAttributes, RangedParagraphKindsKeepTheirSmallestAndLargestValues) {
    Story* s = threeParagraphs(kParagraphFirstRangedKind, {10 << 16, 20 << 16, 5 << 16});
    EXPECT_EQ(s->rangeParagraphAttributes(0, 11, kParagraphFirstRangedKind, nullptr), kMixed32);
    // The mixed answer loses the values, and the read leaves their extremes in the shared reading
    // state: 5 from the last paragraph, 20 from the middle one. Reading again overwrites them, so
    // they are checked before the whole-block read.
    EXPECT_EQ(storyReadingState().paragraphValueRange[0][0], 5 << 16);
    EXPECT_EQ(storyReadingState().paragraphValueRange[0][1], 20 << 16);
    ParagraphAttributes out;
    s->rangeParagraphAttributes(0, 11, kAttributeWholeBlock, &out);
    EXPECT_EQ(readField(&out, paragraphField(kParagraphFirstRangedKind)), kMixed32);
}

TEST_F(StoryAttributes, TheMixedFlagWordNamesTheDifferingFlagKinds) {
    Story* s = threeParagraphs(9, {1, 2, 1});
    // refreshParagraphAttributes works on the stored selection, so the selection is set first.
    s->buffer()->storeSelection(0, 11);
    s->refreshParagraphAttributes();
    // The bit's place is the kind number: 1 << 9 is 0x200.
    EXPECT_EQ(s->paragraphMixed, 0x200) << "kind 9's bit";
    // The selection now lies within the first paragraph, and the refresh must clear the bit left
    // by the one before.
    s->buffer()->storeSelection(0, 2);
    s->refreshParagraphAttributes();
    EXPECT_EQ(s->paragraphMixed, 0);
}

TEST_F(StoryAttributes, TabListsReadAsMinusTwoLessTheFirstAndSetFromStops) {
    FormatRecords& records = tables->formatRecords();
    std::vector<Handle> stops;
    for (int32_t i = 0; i < 5; ++i) {
        // Each list is one stop longer than the last, so no two are equal and findOrAdd gives them
        // entries 0 to 4 in turn. They are added before the paragraphs are made, because those
        // name entries 3 and 4 by number.
        Handle h = HandleNewClear(kTabStopSize * (i + 1));
        records.tabLists().findOrAdd(h);
        stops.push_back(h);
    }
    Story* s = threeParagraphs(kParagraphTabList, {3, 4, 3});
    // A mixed answer carries the first list's entry as -2 - entry, so entry 3 gives -5.
    EXPECT_EQ(s->rangeParagraphAttributes(0, 11, kParagraphTabList, nullptr), -5);
    remember(s);
    // The change takes a reference to a handle of stops, not an entry number. It finds the equal
    // list already in the table and stores that entry, 1.
    ASSERT_EQ(s->applyParagraphAttribute(0, 11, kParagraphTabList, int32_t(stops[1].ref()), nullptr), 0);
    EXPECT_EQ(s->rangeParagraphAttributes(0, 11, kParagraphTabList, nullptr), 1) << "the entry of those stops";
    expectStoriesConsistent();
    undoAndRedo(s);
    destroyStory(s);
    for (Handle& h : stops) HandleDisposeClear(&h);
}

TEST_F(StoryAttributes, ParagraphKind25IsRefusedByItsKindNotByAValueOf25) {
    Story* s = threeParagraphs(kParagraphHjSet, {1, 1, 1});
    // The checked call refuses this kind with 12. The next call passes 25 as the value of another
    // kind, which would fail too if kind and value were mixed up.
    EXPECT_EQ(s->applyParagraphAttributeChecked(0, 3, kParagraphSavedCharacterByte, 1, nullptr), 12);
    EXPECT_EQ(s->applyParagraphAttributeChecked(0, 3, 29, 25, nullptr), 0) << "an indent of 25";
    EXPECT_EQ(s->rangeParagraphAttributes(0, 3, 29, nullptr), 25);
}

TEST_F(StoryAttributes, ARangeEndingAtAParagraphStartLeavesThatParagraph) {
    Story* s = threeParagraphs(kParagraphFirstRangedKind, {1, 1, 1});
    // The range ends at 4, where the second paragraph starts, so "one" takes 7 and "two" keeps 1.
    ASSERT_EQ(s->applyParagraphAttribute(0, 4, kParagraphFirstRangedKind, 7, nullptr), 0);
    EXPECT_EQ(s->rangeParagraphAttributes(0, 0, kParagraphFirstRangedKind, nullptr), 7);
    EXPECT_EQ(s->rangeParagraphAttributes(4, 4, kParagraphFirstRangedKind, nullptr), 1);
}

// One row of the toggle table: the typing flags, the flags given and the typing flags expected,
// then the flags of the run before and after.
struct ToggleCase {
    uint16_t typing, given, typingAfter;
    uint16_t runBefore, runAfter;
    const char* why;
};

TEST_F(StoryAttributes, StyleFlagsToggleByPairsAndGroups) {
    const ToggleCase cases[] = {
        {0x00, 0x01, 0x01, 0x00, 0x01, "a flag is added"},
        {0x01, 0x01, 0x00, 0x01, 0x00, "and toggled off"},
        {0x40, 0x20, 0x20, 0x40, 0x20, "0x20 takes the place of 0x40 in its group"},
        {0x00, 0x60, 0x20, 0x00, 0x20, "of a pair given together the first wins"},
        {0x00, 0x1004, 0x1000, 0x00, 0x1000, "0x1000 wins over 0x04"},
        {0x01, 0x00, 0x00, 0x81, 0x80, "no flags clears all but 0x80"},
        {0xFFFF, 0x02, 0x02, 0x01, 0x03, "mixed typing flags take the flags given"},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = makeStory();
        s->typingAttributes().typeStyle = c.runBefore;
        insert(s, 0, u"word");
        s->buffer()->storeSelection(0, 4);
        // Set after the insert so that the typing flags may disagree with the run's. The toggle is
        // decided by the typing flags and then carried to the run: typing 0x01 with 0x01 given
        // turns it off in both. With typing at 0xFFFF, giving 0x02 leaves typing at 0x02 but adds
        // to the run, 0x01 becoming 0x03.
        s->typingAttributes().typeStyle = c.typing;
        ASSERT_EQ(s->applyCharacterAttribute(0, 4, kCharacterStyleFlags, c.given, nullptr, 0), 0);
        EXPECT_EQ(s->typingAttributes().typeStyle, c.typingAfter);
        CharacterFormatRecord r;
        ASSERT_TRUE(s->characterFormatOfRun(0, &r));
        EXPECT_EQ(r.attributes.typeStyle, c.runAfter);
        destroyStory(s);
    }
}

TEST_F(StoryAttributes, BoldInsideBoldLeavesOneRunAndNoNewRecord) {
    Story* s = makeStory();
    s->typingAttributes().typeStyle = 0x01;
    insert(s, 0, u"bold words");
    const int32_t records = tables->formatRecords().characterRecordCount();
    // With the typing flags still at bold, giving bold would toggle it off. From 0 it is turned on
    // over text that is already bold, which has to end in the same record and the same single run.
    s->typingAttributes().typeStyle = 0;
    ASSERT_EQ(s->applyCharacterAttribute(5, 10, kCharacterStyleFlags + 300, 0x01, nullptr, 0), 0);
    EXPECT_EQ(s->characterRunCount(), 1);
    EXPECT_EQ(tables->formatRecords().characterRecordCount(), records);
    expectStoriesConsistent();
}

TEST_F(StoryAttributes, PayloadRunsKeepTheirAttributesUnlessForced) {
    Story* s = twoRuns(kCharacterRunClass, 0, int32_t(kClassPayload));
    ASSERT_EQ(s->applyCharacterAttribute(0, 8, kCharacterSize, 30 << 16, nullptr, 0), 0);
    EXPECT_EQ(s->rangeAttributes(0, 4, kCharacterSize, nullptr, 0), 30 << 16);
    EXPECT_NE(s->rangeAttributes(4, 8, kCharacterSize, nullptr, 0), 30 << 16) << "the payload run kept its size";
    // The last argument forces the change onto payload runs, which the same call with 0 passed
    // over.
    ASSERT_EQ(s->applyCharacterAttribute(0, 8, kCharacterSize, 30 << 16, nullptr, 1), 0);
    EXPECT_EQ(s->rangeAttributes(4, 8, kCharacterSize, nullptr, 0), 30 << 16) << "forced";
    expectStoriesConsistent();
}

// A change whose record can be neither found nor added (the record table cannot grow)
// answers 12 and leaves every run naming the record it had, each record with
// the uses it had.
TEST_F(StoryAttributes, AChangeWhoseRecordCannotBeAddedLeavesEachRunItsRecord) {
    Story* s = twoRuns(kCharacterFont, 1, 2);
    Story* p = threeParagraphs(kParagraphHjSet, {1, 2, 3});
    FormatRecords& records = tables->formatRecords();
    // A slot with no uses could be taken for the new format without growing the table, and the
    // failure under test would not happen.
    for (int32_t i = 0; i < records.characterRecordCount(); ++i)
        ASSERT_GT(records.characterRecord(i).useCount, 0) << "no free slot to take instead of growing";
    for (int32_t i = 0; i < records.paragraphRecordCount(); ++i)
        ASSERT_GT(records.paragraphRecord(i).useCount, 0);
    auto runRecords = [](Story* story) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < story->characterRunCount(); ++i) out.push_back(story->characterRun(i).record);
        // The -1 divides the character part from the paragraph part, so entries moving from one to
        // the other cannot compare equal.
        out.push_back(-1);
        for (int32_t i = 0; i < story->paragraphRunCount(); ++i) out.push_back(story->paragraphRun(i).record);
        return out;
    };
    auto uses = [&] {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < records.characterRecordCount(); ++i) out.push_back(records.characterRecord(i).useCount);
        out.push_back(-1);
        for (int32_t i = 0; i < records.paragraphRecordCount(); ++i) out.push_back(records.paragraphRecord(i).useCount);
        return out;
    };
    const std::vector<int32_t> sBefore = runRecords(s), pBefore = runRecords(p), usesBefore = uses();
    remember(s);
    // Allocations fail from here until the matching call below. The values given in between occur
    // in no existing record, so each change needs a new one. The snapshots are taken before this
    // and compared after it is switched off.
    MemoryFailAllocation(1, true);
    EXPECT_EQ(s->applyCharacterAttribute(0, 4, kCharacterFont, 7, nullptr, 0), kApiStorageFailure);
    // The range starts inside the first run and ends with the second, so the change has to deal
    // with a partial run and a whole one, and neither may keep half of it.
    EXPECT_EQ(s->applyCharacterAttribute(2, 8, kCharacterSize, 50 << 16, nullptr, 0), kApiStorageFailure);
    EXPECT_EQ(p->applyParagraphAttribute(0, 11, kParagraphHjSet, 9, nullptr), kApiStorageFailure);
    MemoryFailAllocation(0, false);
    EXPECT_EQ(runRecords(s), sBefore) << "a whole run, and a range over two runs";
    EXPECT_EQ(runRecords(p), pBefore) << "every paragraph";
    EXPECT_EQ(uses(), usesBefore);
    EXPECT_EQ(characterRuns(s), characterBefore_);
    expectStoriesConsistent();
    ASSERT_EQ(s->applyCharacterAttribute(0, 4, kCharacterFont, 7, nullptr, 0), 0);
    EXPECT_EQ(s->rangeAttributes(0, 4, kCharacterFont, nullptr, 0), 7) << "with memory the change goes on";
    expectStoriesConsistent();
}

// Hook handlers of the tests: what they saw, and whether they cancel.
struct HookLog {
    std::vector<std::pair<int32_t, uint8_t>> calls;  // hook, byte at the cancel place
    bool cancel = false;
    int32_t pieces = 0;
};
// The handlers are plain functions, so the running test points this at its own log. It has to be
// set before a hook can fire, and it is cleared before the log goes out of scope.
HookLog* hookLog = nullptr;

int32_t characterHook(void* block) {
    auto* b = static_cast<CharacterChangeBlock*>(block);
    // The byte is logged before it may be set below, so the hook before a change shows 0 and the
    // one after it shows 1 when the change was cancelled.
    hookLog->calls.push_back({b->hook, b->cancel});
    if (b->hook == kHookCharacterChangeBefore && hookLog->cancel) b->cancel = 1;
    return 0;
}
int32_t paragraphHook(void* block) {
    auto* b = static_cast<ParagraphChangeBlock*>(block);
    hookLog->calls.push_back({b->hook, b->cancel});
    if (b->hook == kHookParagraphChangeBefore && hookLog->cancel) b->cancel = 1;
    return 0;
}
int32_t pieceHook(void* block) {
    auto* b = static_cast<PieceReadBlock*>(block);
    auto* a = ObjectFromRefAs<CharacterAttributes>(b->attributes);
    if (a) a->fontNumber = 42;  // handlers may change what is read
    ++hookLog->pieces;
    return 0;
}

TEST_F(StoryAttributes, ModulesCancelChangesAndAreToldAfterwards) {
    HookLog log;
    hookLog = &log;
    for (int16_t hook : {kHookCharacterChangeBefore, kHookCharacterChangeAfter})
        ASSERT_EQ(registerHookHandler(hook, characterHook, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    for (int16_t hook : {kHookParagraphChangeBefore, kHookParagraphChangeAfter})
        ASSERT_EQ(registerHookHandler(hook, paragraphHook, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    Story* s = threeParagraphs(kParagraphHjSet, {1, 1, 1});
    remember(s);
    log.cancel = true;
    EXPECT_EQ(s->applyCharacterAttribute(0, 5, kCharacterFont, 9, nullptr, 0), 12);
    EXPECT_EQ(s->applyParagraphAttribute(0, 5, kParagraphHjSet, 9, nullptr), 12);
    EXPECT_EQ(characterRuns(s), characterBefore_) << "a cancelled change changes nothing";
    EXPECT_EQ(paragraphRuns(s), paragraphBefore_);
    // A cancelled change still calls the hook that follows it, with the cancel byte set, so a
    // module can tell that nothing was done.
    const std::vector<std::pair<int32_t, uint8_t>> expected = {
        {368, 0}, {369, 1}, {430, 0}, {431, 1}};
    EXPECT_EQ(log.calls, expected);
    log.cancel = false;
    EXPECT_EQ(s->applyCharacterAttribute(0, 5, kCharacterFont, 9, nullptr, 0), 0);
    EXPECT_EQ(s->rangeAttributes(0, 5, kCharacterFont, nullptr, 0), 9);
    hookLog = nullptr;
}

TEST_F(StoryAttributes, Hook513SeesEveryPieceReadButNotTheTypingRefresh) {
    HookLog log;
    hookLog = &log;
    ASSERT_EQ(registerHookHandler(kHookCharacterPieceRead, pieceHook, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    Story* s = twoRuns(kCharacterSize, 1, 2);
    CharacterAttributes out;
    s->rangeAttributes(0, 8, kAttributeWholeBlock, &out, 0);
    EXPECT_EQ(log.pieces, 2) << "once per run piece";
    // The handler writes font 42 into the piece it is shown, and the whole-block result must carry
    // it although no run has that font.
    EXPECT_EQ(out.fontNumber, 42) << "the reader uses what the handler left";
    log.pieces = 0;
    s->buffer()->storeSelection(2, 2);
    s->refreshTypingAttributes();
    EXPECT_EQ(log.pieces, 0) << "reading into the typing block itself";
    Story* empty = makeStory();
    empty->refreshTypingAttributes();
    EXPECT_EQ(log.pieces, 1) << "an empty text answers from the typing block, shown once";
    hookLog = nullptr;
}

TEST_F(StoryAttributes, ALockedStoryAnswers13) {
    Story* s = twoRuns(kCharacterFont, 1, 2);
    s->listeners().setLocked(true);
    remember(s);
    EXPECT_EQ(s->applyCharacterAttribute(0, 8, kCharacterFont, 3, nullptr, 0), 13);
    EXPECT_EQ(s->applyParagraphAttribute(0, 8, kParagraphHjSet, 3, nullptr), 13);
    EXPECT_EQ(s->applyTextAttribute(kCharacterFont, 3), 13);
    EXPECT_EQ(characterRuns(s), characterBefore_);
    // Unlocked again so that the fixture takes down an ordinary story.
    s->listeners().setLocked(false);
}

TEST_F(StoryAttributes, TheSelectionEntryChangesTypingAloneForAnEmptySelection) {
    Story* s = twoRuns(kCharacterFont, 1, 2);
    remember(s);
    // With nothing selected the change goes to the typing attributes alone; the same call over 0
    // to 8 below changes the runs.
    s->buffer()->storeSelection(3, 3);
    EXPECT_EQ(s->applyTextAttribute(kCharacterSize, 40 << 16), 0);
    EXPECT_EQ(s->typingAttributes().fontSize, 40 << 16);
    EXPECT_EQ(characterRuns(s), characterBefore_) << "the text keeps its runs";
    s->buffer()->storeSelection(0, 8);
    EXPECT_EQ(s->applyTextAttribute(kCharacterSize, 40 << 16), 0);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterSize, nullptr, 0), 40 << 16);
    s->buffer()->storeSelection(0, 4);
    EXPECT_EQ(s->applyTextAttribute(kCharacterStyleFlags, 0x01), 0);
    EXPECT_EQ(s->rangeAttributes(0, 4, kCharacterStyleFlags, nullptr, 0), 0x01);
    EXPECT_EQ(s->typingAttributes().typeStyle, 0x01) << "the typing flags follow the selection";
    expectStoriesConsistent();
}

TEST_F(StoryAttributes, ABlockGoesOnRunByRunKeepingEachRunsClass) {
    // twoRuns sets class 3 last, so the block copied from the typing attributes below carries
    // class 3 as well. The first run reading 0 afterwards shows that the class is left out when
    // the block is applied.
    Story* s = twoRuns(kCharacterRunClass, 0, 3);
    s->buffer()->storeSelection(0, 8);
    CharacterAttributeBlock block;
    block.attributes = s->typingAttributes();
    block.attributes.fontNumber = 77;
    block.styleId = 0;
    s->applyCharacterBlockToSelection(kAttributeWholeBlock, 0, &block);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterFont, nullptr, 0), 77);
    EXPECT_EQ(s->rangeAttributes(0, 4, kCharacterRunClass, nullptr, 0), 0);
    EXPECT_EQ(s->rangeAttributes(4, 8, kCharacterRunClass, nullptr, 0), 3);
    expectStoriesConsistent();
}

TEST_F(StoryAttributes, TheFieldTableMatchesTheNamedFieldsOfTheBlocks) {
    // Every field gets a different value, so a table entry pointing at a neighbouring field reads
    // the wrong number and fails.
    CharacterAttributes a{};
    a.fontNumber = 11;
    a.fontSize = 12;
    a.colourId = 13;
    // 0x14 is binary 10100; shifted right by 2 it is 101, which is 5.
    a.charFlags = 0x14;  // bits 2 to 4: 5
    EXPECT_EQ(readField(&a, characterField(kCharacterFont)), 11);
    EXPECT_EQ(readField(&a, characterField(kCharacterSize)), 12);
    EXPECT_EQ(readField(&a, characterField(kCharacterColour)), 13);
    EXPECT_EQ(readField(&a, characterField(kCharacterCaseBits)), 5);
    ParagraphAttributes p{};
    p.hjSetId = 21;
    p.firstRuleColour = 22;
    p.secondRuleDashId = 23;
    p.tabListRef = 24;
    EXPECT_EQ(readField(&p, paragraphField(kParagraphHjSet)), 21);
    EXPECT_EQ(readField(&p, paragraphField(34)), 22);
    EXPECT_EQ(readField(&p, paragraphField(40)), 23);
    EXPECT_EQ(readField(&p, paragraphField(kParagraphTabList)), 24);
}

TEST_F(StoryAttributes, EachParagraphsSavedByteGoesToItsCharacters) {
    // The saved bytes are written straight into the paragraph records, and the characters do not
    // have them until propagateParagraphKind25 runs. It then gives each paragraph's characters,
    // Return included, that paragraph's byte: 0 to 4 reads 7, 4 to 8 reads 8 and 8 to 11 reads 9.
    Story* s = threeParagraphs(kParagraphSavedCharacterByte, {7, 8, 9});
    s->propagateParagraphKind25();
    EXPECT_EQ(s->rangeAttributes(0, 4, kCharacterSavedByte, nullptr, 0), 7);
    EXPECT_EQ(s->rangeAttributes(4, 8, kCharacterSavedByte, nullptr, 0), 8);
    EXPECT_EQ(s->rangeAttributes(8, 11, kCharacterSavedByte, nullptr, 0), 9);
    expectStoriesConsistent();
}

}  // namespace
