// Story operations: the add-on range entries and their checks, tab lists, the current
// paragraph format, and the runs that take the story's current attributes.
#include "text/stories/story_operations.h"

#include <gtest/gtest.h>

#include "items/item_object.h"
#include "text/stories/story_attributes.h"
#include "text/tests/story_attribute_fixture.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

// The current paragraph format and the alert log live outside the fixture. Both are emptied before
// the base fixture goes down, or a cached record or a beep of one test would still be there in the
// next.
class StoryOperations : public DocumentStoryFixture {
protected:
    void TearDown() override {
        clearCurrentParagraphFormat();
        AlertLogClear();
        DocumentStoryFixture::TearDown();
    }
    Story* storyWith(std::u16string_view text) {
        Story* s = makeStory();
        insert(s, 0, text);
        return s;
    }
    // Fills every byte of n tab stops with one value, so lists built with different n and fill
    // differ in size and in content and cannot match each other by accident. The caller owns the
    // handle.
    static Handle stops(int32_t n, uint8_t fill) {
        Handle h = HandleNew(n * kTabStopSize);
        std::memset(*h, fill, size_t(n * kTabStopSize));
        return h;
    }
};

// The answer of an entry and the error code it leaves are kept apart because they can differ: a
// reversed range answers 12 while lastErrorCode stays 0.
struct RangeCase {
    int32_t from, to;
    int32_t code;
    int32_t errorCode;
    const char* why;
};

TEST_F(StoryOperations, TheRangeEntriesCheckTheirStoryAndEnds) {
    Story* s = storyWith(u"one\rtwo");
    // The text is 3 + 1 + 3 = 7 characters, so 7 to 7 is an empty range at the end and 8 is the
    // first end that is refused.
    const RangeCase cases[] = {
        {7, 7, 0, 0, "the end of the text is a range"},
        {0, 8, 6, 6, "to past the end"},
        {-1, 2, 5, 5, "from before the start"},
        {5, 3, 12, 0, "a reversed range answers 12 without the error pair"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Preset to a value no case expects, so that the 0 checked below shows a refused read
        // still writes its result.
        int32_t out = 99;
        EXPECT_EQ(getRangeAttributes(s->ref(), c.from, c.to, kParagraphHjSet, nullptr, &out), c.code);
        EXPECT_EQ(lastErrorCode(), c.errorCode);
        if (c.code) { EXPECT_EQ(out, 0); }
        EXPECT_EQ(setRangeAttribute(s->ref(), c.from, c.to, 29, 3, nullptr), c.code);
        EXPECT_EQ(lastErrorCode(), c.errorCode);
    }
    int32_t out;
    EXPECT_EQ(getRangeAttributes(Handle(), 0, 0, 1, nullptr, &out), 4);
    EXPECT_EQ(getRangeAttributes(s->ref(), 0, 0, 1, nullptr, nullptr), 9);
    // Here the range is sound and the attribute is refused. The answer is 12 as for a reversed
    // range, but this time the error code is set as well.
    EXPECT_EQ(setRangeAttribute(s->ref(), 0, 7, kParagraphSavedCharacterByte, 1, nullptr), 12);
    EXPECT_EQ(lastErrorCode(), 12) << "the change's answer becomes the error code";
    // 5 << 16 has nothing in its low 16 bits, so a value cut to 16 bits on the way would read back
    // as 0.
    ASSERT_EQ(setRangeAttribute(s->ref(), 0, 7, 29, 5 << 16, nullptr), 0);
    ASSERT_EQ(getRangeAttributes(s->ref(), 0, 7, 29, nullptr, &out), 0);
    EXPECT_EQ(out, 5 << 16);
    EXPECT_EQ(lastErrorObject(), s->ref().ref());
}

TEST_F(StoryOperations, ARecordNamingATabListBeepsOnceAndStillApplies) {
    Story* s = storyWith(u"one\rtwo");
    ParagraphFormatRecord record = tables->formatRecords().paragraphRecord(s->paragraphRun(0).record);
    record.attributes.tabListRef = 2;
    record.attributes.hjSetId = 4;
    // Emptied just before the call, so the one alert counted below belongs to that call alone.
    AlertLogClear();
    EXPECT_EQ(setRangeAttribute(s->ref(), 0, 2, kAttributeWholeBlock, 0, &record), 0);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].kind, AlertKind::beep);
    EXPECT_EQ(s->rangeParagraphAttributes(0, 2, kParagraphHjSet, nullptr), 4);
}

TEST_F(StoryOperations, TabListsMatchFromTheLastEntryAndCutBackWhenTheLastGoes) {
    TabListTable table;
    Handle a = stops(1, 1), b = stops(2, 2), c = stops(3, 3);
    // No handle means no tab list: the answer is -1 and nothing is added, as the next call still
    // gets index 0.
    EXPECT_EQ(findOrAddTabList(table, Handle()), -1);
    EXPECT_EQ(findOrAddTabList(table, a), 0);
    EXPECT_EQ(findOrAddTabList(table, b), 1);
    EXPECT_EQ(findOrAddTabList(table, c), 2);
    table.keepForever(0);
    EXPECT_EQ(findOrAddTabList(table, a), 0);
    EXPECT_EQ(table.entry(0).useCount, -1) << "a permanent entry keeps its count";
    releaseTabListEntry(table, 0, true);
    EXPECT_EQ(table.entry(0).useCount, -1) << "and is never released";
    // Freeing entry 1 leaves a gap, because entry 2 behind it is in use and the indexes must hold.
    // Once entry 2 goes too, the last entry in use is 0 and the count drops from 3 to 1.
    releaseTabListEntry(table, 1, true);
    EXPECT_EQ(table.count(), 3) << "a middle entry freed keeps the size";
    releaseTabListEntry(table, 2, true);
    EXPECT_EQ(table.count(), 1) << "the table ends with its last entry in use";
    // The index is far past the one entry left and is ignored. The list b was freed above, so it
    // is added anew at index 1.
    releaseTabListEntry(table, 0x8001, true);
    EXPECT_EQ(findOrAddTabList(table, b), 1);
    for (Handle* h : {&a, &b, &c}) HandleDisposeClear(h);
}

TEST_F(StoryOperations, AParagraphFormatLoadsOnceWhileCached) {
    Story* s = storyWith(u"one\rtwo");
    // The first paragraph takes positions 0 to 3 with its Return, so 4 to 5 lies in paragraph run
    // 1.
    ASSERT_EQ(s->applyParagraphAttribute(4, 5, kParagraphHjSet, 6, nullptr), 0);
    CurrentParagraphFormat& c = currentParagraphFormat();
    loadParagraphFormat(s->ref(), 1);
    EXPECT_EQ(c.attributes.hjSetId, 6);
    EXPECT_EQ(c.recordIndex, s->paragraphRun(1).record);
    // 99 is planted in the cached copy only. It survives a load while cacheFlag is 1 and the run
    // names the same record, and is overwritten by the record's 6 once the flag is 0.
    c.attributes.hjSetId = 99;
    c.cacheFlag = 1;
    loadParagraphFormat(s->ref(), 1);
    EXPECT_EQ(c.attributes.hjSetId, 99) << "a current record is not loaded again";
    c.cacheFlag = 0;
    loadParagraphFormat(s->ref(), 1);
    EXPECT_EQ(c.attributes.hjSetId, 6);
    loadParagraphFormat(s->ref(), 2);
    EXPECT_EQ(c.attributes.hjSetId, 6) << "a run past the table loads nothing";

    // The current format given to another paragraph, with undo.
    setParagraphFormatOfRun(s->ref(), 0);
    EXPECT_EQ(s->rangeParagraphAttributes(0, 1, kParagraphHjSet, nullptr), 6);
    expectStoriesConsistent();
}

TEST_F(StoryOperations, TheFirstRunTakesTheStorysCurrentAttributes) {
    Story* s = storyWith(u"text");
    // Set after the text went in, so font 12 can reach the run only through the refresh.
    s->typingAttributes().fontNumber = 12;
    refreshFirstCharacterRun(s->ref());
    EXPECT_EQ(s->rangeAttributes(0, 1, kCharacterFont, nullptr, 0), 12);
    // A use taken on each refresh without a new run naming the record would raise the count past
    // the number of its runs, and the record could then never be freed.
    const int32_t before = tables->formatRecords().characterRecord(s->characterRun(0).record).useCount;
    refreshFirstCharacterRun(s->ref());
    EXPECT_EQ(tables->formatRecords().characterRecord(s->characterRun(0).record).useCount, before)
        << "the same record takes no extra use";
    s->paragraphAttributes().hjSetId = 3;
    refreshFirstParagraphRun(s->ref());
    EXPECT_EQ(s->rangeParagraphAttributes(0, 1, kParagraphHjSet, nullptr), 3);
    expectStoriesConsistent();
}

TEST_F(StoryOperations, AnEmptyStoryOfAFirstBoxTakesItsTypingAttributes) {
    ItemObject box(kItemTextBox);
    StoryRef ref = tables->createStory(false, kReasonBoxChain, &box, nullptr);
    Story* s = storyOf(ref);
    // syncEmptyStoryFormat is given a box and no tables, so the tables are set here, and put back
    // to null at the end because they go with the fixture.
    currentTextAttributeTables = tables;
    s->typingAttributes().fontNumber = 31;
    syncEmptyStoryFormat(&box);
    EXPECT_EQ(s->rangeAttributes(0, 0, kCharacterFont, nullptr, 0), 31);
    expectStoriesConsistent();
    ItemObject second(kItemTextBox);
    second.previousBox = &box;
    s->typingAttributes().fontNumber = 32;
    syncEmptyStoryFormat(&second);
    EXPECT_EQ(s->rangeAttributes(0, 0, kCharacterFont, nullptr, 0), 31) << "only the first box of a chain";
    // The story was made with this box attached, and the box is a local object, so it is detached
    // before it goes out of scope.
    tables->detachStory(ref, kReasonBoxChain, &box);
    currentTextAttributeTables = nullptr;
}

}  // namespace
