/*
 * Checks a table in which equal formats share one counted record that runs name by index. A run
 * takes a use through find-or-add, gives it back with a drop, and the record is released once its
 * count is zero. Released records stay as free slots until one is reused or a compaction closes
 * the gaps. Compaction moves records, so it rewrites the indexes in the run lists registered with
 * the table. Character and paragraph records follow the same course and differ in what hangs on
 * them: module lists on one side, tab stops on the other.
 */
#include "text/stories/format_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// A story's run tables as plain lists of record indexes.
struct RunLists : FormatRunUser {
    std::vector<int32_t> character, paragraph;
    // Counts the notices that a compaction sends after changing this story's indexes.
    int changes = 0;
    int32_t characterRunCount() const override { return int32_t(character.size()); }
    // Returns a reference because compaction stores the new index through it; a value would leave
    // the run naming a moved record.
    int32_t& characterRunRecord(int32_t run) override { return character[size_t(run)]; }
    int32_t paragraphRunCount() const override { return int32_t(paragraph.size()); }
    int32_t& paragraphRunRecord(int32_t run) override { return paragraph[size_t(run)]; }
    void markRunsChanged() override { ++changes; }
};

// Formats made here with different styles are different records, and the style also serves as a
// label: reading it back through an index shows whether the index still names the right content.
CharacterFormatRecord characterFormat(int32_t style, int16_t font = 3) {
    CharacterFormatRecord r;
    r.styleId = style;
    r.attributes.fontNumber = font;
    // Twelve points as a 16.16 fixed-point number.
    r.attributes.fontSize = 12 << 16;
    return r;
}

ParagraphFormatRecord paragraphFormat(int32_t style) {
    ParagraphFormatRecord r;
    r.styleId = style;
    r.attributes.hjSetId = 1;
    // Here -1 means no tab list and 0 is a valid entry, whereas a handle list reference uses 0 for
    // none and counts entries from 1.
    r.attributes.tabListRef = -1;
    return r;
}

// Two calls with the same module id give equal lists, different ids give unequal ones.
FormatList listOf(uint32_t moduleId) {
    FormatList list;
    FormatListEntry e;
    e.moduleId = moduleId;
    e.value = 7;
    EXPECT_EQ(list.append(e), noErr);
    return list;
}

// The caller owns the handle and must dispose of it. A stop takes eight bytes, so sixteen bytes
// make two stops. An empty vector may have a null data pointer, so nothing is copied from it.
Handle tabStops(std::vector<uint8_t> bytes) {
    Handle h = HandleNew(int32_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

struct FormatRecordsTest : ::testing::Test {
    FormatRecords records;
    RunLists story1, story2;
    void SetUp() override {
        // The last paragraph record found is remembered outside the table, so an index left by
        // another test could name a record that does not exist here.
        lastParagraphRecord() = -1;
        // Registered by address: the table reaches a story's runs only through these users, so an
        // unregistered list would keep old indexes after a compaction.
        records.addRunUser(&story1);
        records.addRunUser(&story2);
    }
    void TearDown() override { lastParagraphRecord() = -1; }
};

TEST_F(FormatRecordsTest, EqualFormatsShareOneRecordAndHandleListsTakePartInEquality) {
    int32_t found = -1;
    // The answer in found is 0 for a new record and 1 for a match. Either way the caller gets one
    // use, hence a count of 2 after two calls.
    int32_t a = records.findOrAddCharacterFormat(characterFormat(1), nullptr, &found);
    EXPECT_EQ(found, 0);
    int32_t b = records.findOrAddCharacterFormat(characterFormat(1), nullptr, &found);
    EXPECT_EQ(b, a);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(records.characterRecord(a).useCount, 2);

    // The same format with a module's list is another record, and names a list entry.
    FormatList list = listOf(0x41424300);
    int32_t withList = records.findOrAddCharacterFormat(characterFormat(1), &list, &found);
    EXPECT_NE(withList, a);
    EXPECT_EQ(found, 0);
    // References count from 1, so this 1 names entry 0, the one whose use count is checked below.
    EXPECT_EQ(handleListRef(records.characterRecord(withList)), 1);
    // An equal list, whatever the candidate's own reference says, finds it again.
    CharacterFormatRecord stale = characterFormat(1);
    // When a list is passed, it decides. The 9 in the candidate names no entry and must neither
    // spoil the comparison nor end up in a record.
    handleListRef(stale) = 9;
    EXPECT_EQ(records.findOrAddCharacterFormat(stale, &list, &found), withList);
    EXPECT_EQ(found, 1);
    // An empty list matches the record without a list.
    FormatList empty;
    EXPECT_EQ(records.findOrAddCharacterFormat(characterFormat(1), &empty, &found), a);
    // Without a list a reference past the table's entries is dropped, an existing one kept.
    CharacterFormatRecord other = characterFormat(2);
    // The table has one entry, so 5 lies past its end and is stored as 0; the 1 tried next is
    // valid and shares entry 0.
    handleListRef(other) = 5;
    int32_t dropped = records.findOrAddCharacterFormat(other, nullptr, &found);
    EXPECT_EQ(handleListRef(records.characterRecord(dropped)), 0);
    handleListRef(other) = 1;
    int32_t kept = records.findOrAddCharacterFormat(other, nullptr, &found);
    EXPECT_EQ(handleListRef(records.characterRecord(kept)), 1);
    EXPECT_EQ(records.handleLists().entry(0).useCount, 2) << "each record holds one use of its list";

    // Freeing the records gives their list uses back.
    for (int32_t i : {withList, kept}) {
        // A record may be released only when nothing uses it, and withList was found twice, so its
        // uses are dropped until none remain.
        while (records.dropCharacterUse(i) > 0) {}
        records.releaseCharacterFormat(i, 0);
    }
    EXPECT_EQ(records.handleLists().entry(0).useCount, 0);
    // Two waiting records are far from the threshold of 32, so no index has moved and both values
    // stay valid.
    EXPECT_EQ(records.pendingFreeCharacterRecords(), 2);
    // The highest free slot is reused before the table grows.
    int32_t count = records.characterRecordCount();
    int32_t reused = records.findOrAddCharacterFormat(characterFormat(40), nullptr, &found);
    // The records made so far are 0 to 3, with 1 and 3 free. Slot 3 is taken, the count stays at 4
    // and slot 1 keeps waiting.
    EXPECT_EQ(reused, std::max(withList, kept));
    EXPECT_EQ(records.characterRecordCount(), count);
    EXPECT_EQ(records.pendingFreeCharacterRecords(), 1);
}

// Runs over many records; releasing every other one compacts at the 32nd release, and
// every run still names a record with the content it named before.
TEST_F(FormatRecordsTest, CompactionWaitsForThirtyTwoReleasesAndRemapsEveryStorysRuns) {
    // Releasing the even records 0 to 62 makes exactly 32 releases; the odd ones below 64 and all
    // from 64 on stay.
    constexpr int32_t kRecords = 80;
    for (int32_t s = 0; s < kRecords; ++s) {
        int32_t found;
        int32_t i = records.findOrAddCharacterFormat(characterFormat(s), nullptr, &found);
        ASSERT_EQ(i, s);
        story1.character.push_back(i);
        // The second use belongs to story2's run. Inserting at the front gives that story the
        // opposite order, so a remap that relied on ascending indexes would show up.
        if (records.addCharacterUse(i)) story2.character.insert(story2.character.begin(), i);
    }
    int32_t released = 0;
    // A style number doubles as the index only while nothing has moved. The loop ends with the
    // release that compacts, so s is never used as an outdated index.
    for (int32_t s = 0; s < kRecords && released < 32; s += 2) {
        // Both stories give up their runs of the record.
        std::erase(story1.character, s);
        std::erase(story2.character, s);
        // Two drops, one for the run in each story.
        records.dropCharacterUse(s);
        records.dropCharacterUse(s);
        int32_t result = records.releaseCharacterFormat(s, 0);
        ++released;
        if (released < 32) {
            // Below the threshold a release answers how many records are waiting, and the table
            // keeps its size.
            EXPECT_EQ(result, released);
            EXPECT_EQ(records.characterRecordCount(), kRecords);
        } else {
            EXPECT_EQ(result, noErr);
        }
    }
    // Of 80 records 48 remain. Slots 0 to 46 contain 24 holes and 24 live records lie at 48 and
    // above, just enough to fill them.
    EXPECT_EQ(records.characterRecordCount(), kRecords - 32);
    EXPECT_EQ(records.pendingFreeCharacterRecords(), 0);
    EXPECT_GT(story1.changes, 0);
    EXPECT_GT(story2.changes, 0);
    std::vector<int32_t> expected;
    for (int32_t s = 0; s < kRecords; ++s)
        if (s % 2 == 1 || s >= 64) expected.push_back(s);
    std::vector<int32_t> seen1, seen2;
    std::map<int32_t, int32_t> uses;
    // The style is read through the index the run holds now, so an index that was not rewritten
    // gives a wrong style here.
    for (int32_t i : story1.character) seen1.push_back(records.characterRecord(i).styleId), ++uses[i];
    for (int32_t i : story2.character) seen2.push_back(records.characterRecord(i).styleId), ++uses[i];
    EXPECT_EQ(seen1, expected);
    // Undoes the front insertion, which makes both stories comparable with the one ascending list.
    std::reverse(seen2.begin(), seen2.end());
    EXPECT_EQ(seen2, expected);
    // The counts must move together with the records; they are checked against the runs counted in
    // both stories.
    for (auto [index, count] : uses) EXPECT_EQ(records.characterRecord(index).useCount, count);
    // Records below the first hole kept their index.
    EXPECT_EQ(records.characterRecord(1).styleId, 1);
}

// The second argument set to 1 asks for compaction at once, without waiting for 32 releases, and
// frees nothing itself: the first call names record 0 while it is in use, and all three records
// stay.
TEST_F(FormatRecordsTest, ReleaseWithAModeOnlyCompactsPendingRecords) {
    for (int32_t s = 0; s < 3; ++s) records.findOrAddParagraphFormat(paragraphFormat(s), nullptr);
    story1.paragraph = {0, 1, 2};
    EXPECT_EQ(records.releaseParagraphFormat(0, 1), 0) << "nothing pending: nothing done";
    EXPECT_EQ(records.paragraphRecordCount(), 3);
    // The run goes first, then its use, then the record. A run still naming a released record
    // would have no valid index after the compaction.
    story1.paragraph.erase(story1.paragraph.begin());
    records.dropParagraphUse(0);
    EXPECT_EQ(records.releaseParagraphFormat(0, 0), 1);
    EXPECT_EQ(records.releaseParagraphFormat(0, 1), noErr);
    EXPECT_EQ(records.paragraphRecordCount(), 2);
    // The last record, 2, moves into the hole at 0, while record 1 stays where it is. The run that
    // named 2 therefore names 0.
    EXPECT_EQ(story1.paragraph, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(records.paragraphRecord(0).styleId, 2);
}

TEST_F(FormatRecordsTest, ParagraphTabListsAreSharedAndComparedByTheirStops) {
    Handle none = tabStops({});
    Handle two = tabStops({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Handle same = tabStops({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // Differs from the others in its last byte only, so a comparison of lengths or of first stops
    // would not tell it apart.
    Handle shifted = tabStops({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17});

    // A handle without stops counts as no tab list, so the search with null right after finds the
    // same record.
    int32_t plain = records.findOrAddParagraphFormat(paragraphFormat(1), none);
    EXPECT_EQ(records.paragraphRecord(plain).attributes.tabListRef, -1);
    EXPECT_EQ(records.findOrAddParagraphFormat(paragraphFormat(1), nullptr), plain);
    int32_t tabbed = records.findOrAddParagraphFormat(paragraphFormat(1), two);
    EXPECT_NE(tabbed, plain);
    int16_t entry = records.paragraphRecord(tabbed).attributes.tabListRef;
    ASSERT_GE(entry, 0);
    EXPECT_EQ(records.tabLists().entry(entry).stopCount, 2);
    EXPECT_EQ(records.findOrAddParagraphFormat(paragraphFormat(1), same), tabbed);
    // The list use belongs to the record, not to those who find it: two finds gave the record two
    // uses but its list still one.
    EXPECT_EQ(records.tabLists().entry(entry).useCount, 1) << "a match takes no new list use";
    int32_t other = records.findOrAddParagraphFormat(paragraphFormat(1), shifted);
    EXPECT_NE(other, tabbed);
    // A record made from a candidate's own reference shares the entry.
    ParagraphFormatRecord byRef = paragraphFormat(2);
    byRef.attributes.tabListRef = entry;
    // A null handle leaves the candidate's own reference in force. The new record thus names the
    // existing entry and takes a second use of it.
    int32_t sharing = records.findOrAddParagraphFormat(byRef, nullptr);
    EXPECT_EQ(records.tabLists().entry(entry).useCount, 2);
    EXPECT_NE(records.findOrAddParagraphFormat(paragraphFormat(2), none), sharing)
        << "an empty tab list does not match a record with stops";

    for (int32_t i : {tabbed, sharing}) {
        // The list entry is given back on release of the record and not on a drop, so both records
        // must be released before its count reaches 0.
        while (records.dropParagraphUse(i) > 0) {}
        records.releaseParagraphFormat(i, 0);
    }
    EXPECT_EQ(records.tabLists().entry(entry).useCount, 0);
    EXPECT_EQ(records.paragraphRecord(tabbed).attributes.tabListRef, -1);
    // The handles remain the test's own after being passed to the table.
    for (Handle h : {none, two, same, shifted}) HandleDispose(h);
}

TEST_F(FormatRecordsTest, ATableThatCannotGrowAnswersMinusOneAndDropsTheCache) {
    int32_t found;
    int32_t first = records.findOrAddCharacterFormat(characterFormat(1), nullptr, &found);
    // From here allocations fail until the call with 0 and false. The character table has one
    // record and no free slot, the paragraph table has none at all, so both would have to grow.
    MemoryFailAllocation(1, true);
    EXPECT_EQ(records.findOrAddCharacterFormat(characterFormat(2), nullptr, &found), -1);
    EXPECT_EQ(records.findOrAddParagraphFormat(paragraphFormat(2), nullptr), -1);
    MemoryFailAllocation(0, false);
    EXPECT_EQ(records.lastCharacterRecord(), -1);
    EXPECT_EQ(lastParagraphRecord(), -1);
    EXPECT_EQ(records.characterRecordCount(), 1);
    // Finding an existing record needs no memory and no remembered index; the failed attempt left
    // its content as it was.
    EXPECT_EQ(records.findOrAddCharacterFormat(characterFormat(1), nullptr, &found), first);
    EXPECT_EQ(found, 1);
}

// Random finds and releases over two stories: after every step each record's use count
// equals the run entries that name it, and every run names the format it was given.
TEST_F(FormatRecordsTest, UseCountsFollowRandomRunChanges) {
    // The fixed seed gives the same sequence in each run, so the step number in a failure message
    // can be reached again.
    std::mt19937 rng(45);
    std::vector<int32_t> style1, style2;  // the style each run was given
    for (int step = 0; step < 2000; ++step) {
        RunLists& story = rng() % 2 ? story1 : story2;
        std::vector<int32_t>& styles = &story == &story1 ? style1 : style2;
        // An empty story must take the adding branch. Otherwise two of three draws add a run, so
        // the lists grow while enough releases occur to cause compactions.
        if (story.character.empty() || rng() % 3) {
            // Just 50 styles for up to 2000 runs, so many runs share a record within a story and
            // between the two.
            int32_t style = int32_t(rng() % 50), found;
            int32_t i = records.findOrAddCharacterFormat(characterFormat(style), nullptr, &found);
            ASSERT_GE(i, 0);
            // The added 1 allows a position after the last run.
            size_t at = rng() % (story.character.size() + 1);
            story.character.insert(story.character.begin() + ptrdiff_t(at), i);
            styles.insert(styles.begin() + ptrdiff_t(at), style);
        } else {
            size_t at = rng() % story.character.size();
            int32_t i = story.character[at];
            // Erased before the use is dropped, since the release below may compact and rewrite
            // the indexes still in the lists. The copy in i is not used after that.
            story.character.erase(story.character.begin() + ptrdiff_t(at));
            styles.erase(styles.begin() + ptrdiff_t(at));
            if (records.dropCharacterUse(i) == 0) records.releaseCharacterFormat(i, 0);
        }
        std::map<int32_t, int32_t> uses;
        for (RunLists* s : {&story1, &story2})
            for (int32_t i : s->character) ++uses[i];
        // Free slots are visited too and must show 0 uses.
        for (int32_t i = 0; i < records.characterRecordCount(); ++i)
            ASSERT_EQ(records.characterRecord(i).useCount, uses.count(i) ? uses[i] : 0) << "step " << step;
        // Use counts alone would not notice two runs whose indexes were exchanged; the styles
        // remembered beside each story do.
        for (size_t r = 0; r < story1.character.size(); ++r)
            ASSERT_EQ(records.characterRecord(story1.character[r]).styleId, style1[r]);
        for (size_t r = 0; r < story2.character.size(); ++r)
            ASSERT_EQ(records.characterRecord(story2.character[r]).styleId, style2[r]);
    }
}

}  // namespace
