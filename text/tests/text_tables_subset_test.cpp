// The subset of the text tables that a writer of some layouts writes.
#include "text/text_tables_subset.h"

#include <gtest/gtest.h>

#include "items/item_object.h"
#include "text/tests/story_test_support.h"

namespace {

class TablesSubset : public StoryFixture {
protected:
    // A story in its own font, shown in a box of the document.
    StoryRef storyIn(ItemObject* box, int16_t font, uint32_t reason = kReasonBoxChain) {
        StoryRef ref = tables->createStory(false, reason, box, nullptr);
        Story* s = storyOf(ref);
        s->typingAttributes().fontNumber = font;
        insert(s, 0, u"text\rmore");
        return ref;
    }
    // The font of each character run as the tables at hand number the records.
    static std::vector<int16_t> fonts(const Story* s, const FormatRecords& records) {
        std::vector<int16_t> out;
        for (int32_t i = 0; i < s->characterRunCount(); ++i)
            out.push_back(records.characterRecord(s->characterRun(i).record).attributes.fontNumber);
        return out;
    }
};

TEST_F(TablesSubset, KeepsTheStoriesOfTheLayoutsWrittenAndRenumbersTheirRecords) {
    ItemObject here(kItemTextBox, 1), there(kItemTextBox, 2), shared(kItemTextBox, 2);
    StoryRef kept = storyIn(&here, 11);
    StoryRef other = storyIn(&there, 12);
    StoryRef held = storyIn(&shared, 13, kReasonSharedContent);
    StoryRef onlyUndo = tables->createStory(false, kReasonTemporaryHold, nullptr, nullptr);
    const std::vector<int16_t> keptFonts = fonts(storyOf(kept), tables->formatRecords());
    const std::vector<StoryRun> ownRuns = {storyOf(kept)->characterRun(0), storyOf(kept)->characterRun(1)};
    {
        TextTablesSubset subset(*tables, {1});
        ASSERT_TRUE(subset.built());
        EXPECT_TRUE(subset.keeps(kept));
        EXPECT_FALSE(subset.keeps(other)) << "its only box lies in another layout";
        EXPECT_TRUE(subset.keeps(held)) << "held as shared content";
        EXPECT_FALSE(subset.keeps(onlyUndo)) << "held only by undo records";
        EXPECT_LT(subset.formatRecords().characterRecordCount(), tables->formatRecords().characterRecordCount());
        // The kept stories read their formats through the new numbers.
        EXPECT_EQ(fonts(storyOf(kept), subset.formatRecords()), keptFonts);
        EXPECT_EQ(fonts(storyOf(held), subset.formatRecords())[0], 13);
        for (int32_t i = 0; i < subset.formatRecords().characterRecordCount(); ++i)
            EXPECT_GT(subset.formatRecords().characterRecord(i).useCount, 0) << "no record of a left-out story";
    }
    // Afterwards the stories have their own run tables again.
    EXPECT_EQ(storyOf(kept)->characterRun(0).record, ownRuns[0].record);
    EXPECT_EQ(storyOf(kept)->characterRun(1).record, ownRuns[1].record);
    EXPECT_EQ(fonts(storyOf(kept), tables->formatRecords()), keptFonts);
    expectStoriesConsistent();
    tables->detachStory(kept, kReasonBoxChain, &here);
    tables->detachStory(other, kReasonBoxChain, &there);
    tables->detachStory(held, kReasonSharedContent, &shared);
}

}  // namespace
