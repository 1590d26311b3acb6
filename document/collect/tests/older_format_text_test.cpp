// Text of newer keys and saves of an older format: the key set with its twins, a 'C' file
// that reads back without that text, and the open document that has every character and
// run back afterwards, also when the save failed or the recording ran out of memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/collect/older_format_text.h"
#include "document/document_file_io.h"
#include "document/modified_state.h"
#include "document/open/open_document.h"
#include "document/project_file_entries.h"
#include "document/save/document_writer.h"
#include "document/tests/filled_layout.h"
#include "document/tests/project_test_support.h"
#include "fileformat/handle_guard.h"
#include "fileformat/tests/program_resources.h"
#include "modules/hook_bus.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/file_faults.h"
#include "toolbox/tests/temp_file.h"
#include "undo/undo_stack.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kNewKey = 0x12345641;  // a module's key of kind 0x40; its twin ends 0x21
constexpr uint32_t kTwinKey = (kNewKey & ~0xC0u) | 0x20;

// Inserts text whose characters have the key.
void insertKeyed(Story* story, int32_t at, std::u16string_view text, uint32_t key) {
    const uint32_t before = story->typingAttributes().values16[3];
    story->typingAttributes().values16[3] = key;
    story->insertText(at, static_cast<int32_t>(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
    story->typingAttributes().values16[3] = before;
}


// Each story's text with the key of every character, by story id.
using StoryKeys = std::vector<std::pair<std::u16string, std::vector<uint32_t>>>;
StoryKeys storiesOf(TextAttributeTables& tables) {
    std::map<uint32_t, std::pair<std::u16string, std::vector<uint32_t>>> byId;
    for (size_t n = 0; n < tables.storyCount(); ++n) {
        Story* story = storyOf(tables.storyAtIndex(n));
        if (!story) continue;
        auto& [text, keys] = byId[story->storyId()];
        text.resize(static_cast<size_t>(story->characterCount()));
        story->copyCharacters(0, story->characterCount(), reinterpret_cast<uint16_t*>(text.data()));
        for (int32_t run = 0; run < story->characterRunCount(); ++run)
            keys.insert(keys.end(), static_cast<size_t>(story->characterRun(run).length), story->runClass(run));
    }
    StoryKeys out;
    for (auto& [id, entry] : byId) out.push_back(std::move(entry));
    return out;
}

// The stories' texts without the characters of the keys.
StoryKeys withoutKeys(StoryKeys stories, const std::set<uint32_t>& gone) {
    for (auto& [text, keys] : stories) {
        std::u16string t;
        std::vector<uint32_t> k;
        for (size_t i = 0; i < text.size(); ++i)
            if (!gone.count(keys[i])) t += text[i], k.push_back(keys[i]);
        text = t;
        keys = k;
    }
    return stories;
}

// Set: the first memory request after hook 607 (the preparation's first record) fails.
bool failOnWrite = false;
int32_t armMemoryFault(void*) {
    if (failOnWrite) MemoryFailAllocation(1, false);
    failOnWrite = false;
    return 0;
}

class OlderFormatTextTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        folder_ = tempPath("older-format");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        FileSkipDiskSyncs(true);
        clearNewerTextKeys();
        failOnWrite = false;
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(kHookBeforeWriteLayouts, armMemoryFault, kHookModeInTurn, kHookPriorityFirst,
                                      &handle),
                  0);
    }
    void TearDown() override {
        MemoryFailAllocation(0, false);
        FileClearFaults();
        FileSkipDiskSyncs(false);
        clearNewerTextKeys();
        ProjectTest::TearDown();
        fs::remove_all(folder_);
    }
    // A project whose first layout's story gets a piece of the new key and one of its twin
    // inside its text, and one at its end.
    ProjectObject* makeProject() {
        ProjectObject* project = newProject("Almanac");
        DocumentRecord& layout = record(addLayout(project, "Cover"));
        fillLayout(layout);
        TextAttributeTables& tables = *tablesOf(layout);
        Story* story = storyOf(tables.storyAtIndex(0));
        EXPECT_NE(story, nullptr);
        insertKeyed(story, 4, u"[new]", kNewKey);
        insertKeyed(story, 12, u"{twin}", kTwinKey);
        insertKeyed(story, story->characterCount(), u"<end>", kNewKey);
        setDocumentModifiedState(layout, 1);
        return project;
    }
    StoryKeys readBack(const std::string& file) {
        FileSpec place;
        EXPECT_EQ(FileSpecFromPath(file.c_str(), &place), 0);
        int32_t projectId = -1;
        EXPECT_EQ(openDocument(&place, 0, 0, 0, &projectId, nullptr, 0), 0);
        ProjectObject* read = projectRegistry->projectById(projectId);
        if (!read) return {};
        StoryKeys out = storiesOf(*tablesOf(*read->layoutRecords().front()));
        projectRegistry->closeProject(read);
        return out;
    }
    // A 'D' copy of the project as it is now, opened: what every stored field of its first
    // layout was. Closed by the caller.
    ProjectObject* storedCopy(ProjectObject* project, const std::string& name) {
        const std::string file = folder_ + "/" + name;
        EXPECT_EQ(saveProjectToPath(project, file, 'D'), 0);
        FileSpec place;
        EXPECT_EQ(FileSpecFromPath(file.c_str(), &place), 0);
        int32_t projectId = -1;
        EXPECT_EQ(openDocument(&place, 0, 0, 0, &projectId, nullptr, 0), 0);
        return projectRegistry->projectById(projectId);
    }
    // Every stored field of the open project's first layout as a stored copy had it
    // before: both copies read back the same.
    void expectAsStored(ProjectObject* project, ProjectObject* before) {
        ASSERT_TRUE(before);
        ProjectObject* now = storedCopy(project, "now.gly");
        ASSERT_TRUE(now);
        for (const std::string& d : layoutDifferences(*before->layoutRecords().front(), *now->layoutRecords().front()))
            ADD_FAILURE() << d;
        projectRegistry->closeProject(now);
    }
    std::string folder_;
    ScopedProgramResources resources_;
};

TEST_F(OlderFormatTextTest, KeysAreRegisteredWithTheirTwins) {
    registerNewerTextKey(0x41, 'D');
    registerNewerTextKey(0x1A0, 'D');  // bits 0x60 are 0x20: the twin has 0x40 there
    registerNewerTextKey(0x60, 'D');   // neither 0x40 nor 0x20 alone: no twin
    registerNewerTextKey(0x07, 'B');
    EXPECT_EQ(newerTextKeysFor('D'), (std::set<uint32_t>{0x41, 0x21, 0x1A0, 0x140, 0x60}));
    EXPECT_EQ(newerTextKeysFor('C'), newerTextKeysFor('D')) << "a key of 'B' fits a 'C' file";
    EXPECT_EQ(newerTextKeysFor('B'), (std::set<uint32_t>{0x07, 0x41, 0x21, 0x1A0, 0x140, 0x60}));
    EXPECT_TRUE(newerTextKeysFor('E').empty());
}

TEST_F(OlderFormatTextTest, ACSaveLeavesTheTextOutAndTheDocumentKeepsIt) {
    registerNewerTextKey(kNewKey, 'C');
    ProjectObject* project = makeProject();
    DocumentRecord& layout = *project->layoutRecords().front();
    // The edges: a story of keyed text alone, in a box of the largest id, and an empty one.
    auto* keyedBox = make<TextBoxItem>(*spreadRecordAt(layout, 2), kItemTextBox, 90, 5);
    keyedBox->itemId = INT32_MAX;
    Story* keyedStory = storyOf(giveStory(*tablesOf(layout), keyedBox));
    ASSERT_TRUE(keyedStory);
    insertKeyed(keyedStory, 0, u"(all of it)", kTwinKey);
    auto* emptyBox = make<TextBoxItem>(*spreadRecordAt(layout, 2), kItemTextBox, 91, 5);
    ASSERT_TRUE(storyOf(giveStory(*tablesOf(layout), emptyBox)));
    const StoryKeys before = storiesOf(*tablesOf(layout));
    // The text as a 'C' file holds it: without the keyed pieces.
    const StoryKeys without = withoutKeys(before, {kNewKey, kTwinKey});
    ASSERT_NE(without, before);

    ProjectObject* stored = storedCopy(project, "stored.gly");
    const std::string older = folder_ + "/older.gly";
    flushPendingRecomposition(0);
    ASSERT_EQ(saveLayoutsToPath({&layout}, older, 'C'), 0);
    EXPECT_EQ(storiesOf(*tablesOf(layout)), before) << "every character and run back after the save";
    EXPECT_TRUE(recompositionQueueEmpty()) << "the boxes are composed again for the text they show";
    EXPECT_FALSE(isUndoSuspended()) << "undo is resumed after the save";
    expectAsStored(project, stored);
    projectRegistry->closeProject(stored);
    const StoryKeys readOlder = readBack(older);
    ASSERT_EQ(readOlder.size(), without.size());
    for (size_t i = 0; i < without.size(); ++i) EXPECT_EQ(readOlder[i].first, without[i].first);

    // The current format holds the keys: nothing is taken out.
    const std::string current = folder_ + "/current.gly";
    ASSERT_EQ(saveLayoutsToPath({&layout}, current, 'D'), 0);
    const StoryKeys readCurrent = readBack(current);
    ASSERT_EQ(readCurrent.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(readCurrent[i].first, before[i].first);
    projectRegistry->closeProject(project);
}

TEST_F(OlderFormatTextTest, AFileImageOfTheOlderFormatLeavesTheTextOutToo) {
    registerNewerTextKey(kNewKey, 'C');
    ProjectObject* project = makeProject();
    DocumentRecord& layout = *project->layoutRecords().front();
    const StoryKeys before = storiesOf(*tablesOf(layout));
    HandleGuard image(HandleNew(0));
    ASSERT_EQ(saveProjectToHandle(project->projectId, &image.h, 'C'), 0);
    EXPECT_EQ(storiesOf(*tablesOf(layout)), before) << "every character and run back after the write";
    const std::string file = folder_ + "/image.gly";
    {
        HandleLock(image.h);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(*image.h), HandleSize(image.h));
        HandleUnlock(image.h);
    }
    for (const auto& [text, keys] : readBack(file))
        for (uint32_t key : keys) EXPECT_TRUE(key != kNewKey && key != kTwinKey) << key;
    projectRegistry->closeProject(project);
}

TEST_F(OlderFormatTextTest, FailedSavesPutTheTextBack) {
    registerNewerTextKey(kNewKey, 'C');
    struct Case {
        const char* why;
        std::function<void()> arm;
        int16_t code;  // 0: any failure
    };
    const Case cases[] = {
        {"a write of the file fails", [] { FileFailCall(FileCall::kWrite, 3); }, 0},
        {"the file cannot be put in place", [] { FileFailCall(FileCall::kRename, 1); }, 0},
        // The first piece's characters are recorded, the second's request fails: the first
        // is out and recorded, the second stays; both layouts' texts are whole afterwards.
        {"recording runs out of memory", [] { failOnWrite = true; }, -108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProjectObject* project = makeProject();
        DocumentRecord& layout = *project->layoutRecords().front();
        const StoryKeys before = storiesOf(*tablesOf(layout));
        ProjectObject* stored = storedCopy(project, "stored.gly");
        setDocumentModifiedState(layout, 1);
        const std::string target = folder_ + "/failed.gly";
        fs::remove(target);
        c.arm();
        const int16_t code = saveLayoutsToPath({&layout}, target, 'C');
        MemoryFailAllocation(0, false);
        FileClearFaults();
        if (c.code) {
            EXPECT_EQ(code, c.code);
        } else {
            EXPECT_NE(code, 0);
        }
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(storiesOf(*tablesOf(layout)), before);
        EXPECT_EQ(layout.modifiedState, 1) << "the layout is as changed as it was";
        EXPECT_FALSE(isUndoSuspended()) << "undo is resumed however the save ended";
        expectAsStored(project, stored);
        projectRegistry->closeProject(stored);
        projectRegistry->closeProject(project);
    }
}

TEST_F(OlderFormatTextTest, OnlyRecordedTextIsTakenOut) {
    registerNewerTextKey(kNewKey, 'C');
    // The nth memory request of the removal fails: what was taken out up to then is
    // recorded, nothing unrecorded is lost, and restoring gives the text back whole.
    for (int64_t nth = 1; nth <= 12; ++nth) {
        SCOPED_TRACE("request " + std::to_string(nth));
        ProjectObject* project = makeProject();
        DocumentRecord& layout = *project->layoutRecords().front();
        const StoryKeys before = storiesOf(*tablesOf(layout));
        {
            RemovedTextMap removed;
            MemoryFailAllocation(nth, false);
            const int16_t code = removed.removeRuns({&layout}, newerTextKeysFor('C'));
            MemoryFailAllocation(0, false);
            EXPECT_TRUE(code == 0 || code == -108) << code;
            if (nth == 1) {
                EXPECT_EQ(code, -108);
                EXPECT_TRUE(removed.empty());
                EXPECT_EQ(storiesOf(*tablesOf(layout)), before) << "nothing unrecorded goes";
            }
            if (code == 0) {
                EXPECT_NE(storiesOf(*tablesOf(layout)), before);
            }
        }
        EXPECT_EQ(storiesOf(*tablesOf(layout)), before);
        projectRegistry->closeProject(project);
    }
}

TEST_F(OlderFormatTextTest, ModulesRemoveRunsOfABoxOrALayoutWithoutRecording) {
    ProjectObject* project = makeProject();
    DocumentRecord& layout = *project->layoutRecords().front();
    auto* box = make<TextBoxItem>(*spreadRecordAt(layout, 2), kItemTextBox, 77, 5);
    Story* boxStory = storyOf(giveStory(*tablesOf(layout), box));
    ASSERT_TRUE(boxStory);
    insertKeyed(boxStory, 0, u"(box)", kNewKey);
    insertKeyed(boxStory, 5, u"(twin)", kTwinKey);
    // A box of its own story inside a group inside a group: the spread's chain does not
    // hold it, its group does.
    auto* outer = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
    outer->itemId = 80;
    auto* inner = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
    inner->itemId = 81;
    auto* grouped = static_cast<TextBoxItem*>(newItemOfKind(kItemTextBox));
    grouped->itemId = 82;
    grouped->documentId = layout.documentId;
    addMember(*inner, grouped, false);
    addMember(*outer, inner, false);
    spreadRecordAt(layout, 2)->appendItem(outer);
    Story* groupedStory = storyOf(giveStory(*tablesOf(layout), grouped));
    // Its story is among the layout's, so the comparison below holds it too.
    ASSERT_TRUE(groupedStory);
    // The story comes with text of its own, which stays behind the inserted pieces.
    const int32_t groupedOwn = groupedStory->characterCount();
    insertKeyed(groupedStory, 0, u"grouped ", 0);
    insertKeyed(groupedStory, 8, u"(member)", kNewKey);
    // Another layout of the project, whose story keeps its keyed text throughout.
    DocumentRecord& back = record(addLayout(project, "Back"));
    giveSpreads(back, {}, {1});
    auto* backBox = make<TextBoxItem>(*spreadRecordAt(back, 1), kItemTextBox, 78, 5);
    Story* backStory = storyOf(giveStory(*tablesOf(back), backBox));
    ASSERT_TRUE(backStory);
    insertKeyed(backStory, 0, u"(back)", kNewKey);
    const StoryKeys before = storiesOf(*tablesOf(layout));
    const uint32_t keys[] = {kNewKey, kTwinKey};
    struct Case {
        const char* why;
        std::function<int32_t()> call;
        int32_t code;
    };
    const Case refused[] = {
        {"no box", [] { return apiRemoveRunsWithKey(nullptr, kNewKey); }, 4},
        {"no layout of the id", [&] { return apiRemoveRunsInLayout(layout.documentId + 1000, keys, 2); }, 4},
        {"no keys", [&] { return apiRemoveRunsInLayout(layout.documentId, nullptr, 1); }, 6},
        {"a count below 0", [&] { return apiRemoveRunsInLayout(layout.documentId, keys, -1); }, 5},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_EQ(storiesOf(*tablesOf(layout)), before) << "nothing taken out";
    }
    // Spread ranges past the layout's: nothing outside them, and a count of all from the
    // first still reaches every spread.
    const std::set<uint32_t> keySet(keys, keys + 2);
    EXPECT_FALSE(removeRunsInSpreads(layout, INT32_MAX, INT32_MAX, keySet, nullptr));
    EXPECT_FALSE(removeRunsInSpreads(layout, INT32_MIN, 0, keySet, nullptr));
    EXPECT_EQ(storiesOf(*tablesOf(layout)), before) << "no spread in the ranges";
    // One key in the box's story: the other stories and the twin's text stay.
    EXPECT_EQ(apiRemoveRunsWithKey(box, kNewKey), 0);
    StoryKeys boxWithout = before;
    for (size_t i = 0; i < boxWithout.size(); ++i)
        if (boxWithout[i].first.find(u"(box)") != std::u16string::npos)
            boxWithout[i] = withoutKeys({boxWithout[i]}, {kNewKey}).front();
    EXPECT_EQ(storiesOf(*tablesOf(layout)), boxWithout);
    // Both keys in every story of the layout; nothing to restore afterwards.
    EXPECT_EQ(apiRemoveRunsInLayout(layout.documentId, keys, 2), 0);
    StoryKeys layoutWithout = before;
    for (auto& story : layoutWithout)
        if (story.first.find(u"(back)") == std::u16string::npos) story = withoutKeys({story}, {kNewKey, kTwinKey}).front();
    EXPECT_EQ(storiesOf(*tablesOf(layout)), layoutWithout);
    // The grouped box still shows its story, now without the member's keyed piece.
    ASSERT_EQ(storyOf(storyRefOfTextBox(grouped)), groupedStory);
    EXPECT_EQ(groupedStory->characterCount(), groupedOwn + 8);
    std::u16string groupedStart(9, u' ');
    groupedStory->copyCharacters(0, 9, reinterpret_cast<uint16_t*>(groupedStart.data()));
    EXPECT_EQ(groupedStart, u"grouped S");
    bool backKept = false;
    for (const auto& [text, keys] : storiesOf(*tablesOf(back))) backKept = backKept || text.find(u"(back)") == 0;
    EXPECT_TRUE(backKept) << "the other layout's story keeps its text";
    EXPECT_EQ(tablesOf(back), tablesOf(layout)) << "the layouts share their tables";
    EXPECT_EQ(apiRemoveRunsInLayout(layout.documentId, keys, 0), 0) << "no keys to take out";
    // A count of all spreads from the first takes out what is put in again.
    insertKeyed(groupedStory, 0, u"(again)", kNewKey);
    EXPECT_FALSE(removeRunsInSpreads(layout, 1, INT32_MAX, keySet, nullptr));
    EXPECT_EQ(storiesOf(*tablesOf(layout)), layoutWithout);
    projectRegistry->closeProject(project);
}

}  // namespace
