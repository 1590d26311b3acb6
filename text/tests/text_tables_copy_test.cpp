// The full copy of the text tables that a writer for an older version writes.
#include "text/text_tables_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "document/item_notification.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "text/composition/recomposition_queue.h"
#include "text/tests/queued_change.h"
#include "text/stories/story_attributes.h"
#include "text/text_composition.h"
#include "text/stories/text_buffer.h"
#include "text/tests/story_test_support.h"

namespace {

// What the test module sees of the transfer: at each hook 627 it asks to carry the next
// further story of its list, and it records the copies it is told about, answering them
// while it has stories left to ask for.
struct TransferModule {
    // onTransfer takes ids from the front, one per call, and onCopied only looks at whether the
    // list is empty, so refilling it between collecting and committing changes what commit meets.
    std::vector<uint32_t> askFor;  // story ids, the first asked for first
    // The story of each hook 627 call in call order, also when the handler had nothing to ask for.
    std::vector<uint32_t> asked;
    // The refs here belong to the copies, not to the source stories they were made from.
    std::vector<uint32_t> told;
};

// Answers one hook 627 call. With ids left it puts exactly one into the block's handle and marks
// the block answered; with none left it leaves the block as it came. The return value is 0 either
// way, so the request travels only in the block.
int32_t onTransfer(void* block, void* data) {
    auto* module = static_cast<TransferModule*>(data);
    auto* b = static_cast<StoryTransferBlock*>(block);
    module->asked.push_back(b->story);
    EXPECT_EQ(int16_t(b->targetVersion), 67);
    if (!module->askFor.empty()) {
        // The handle is resized before it is dereferenced, because resizing may move its block and
        // an address taken earlier would then be stale.
        Handle ids = Handle::fromRef(b->storyIds);
        HandleSetSize(ids, sizeof(uint32_t));
        std::memcpy(*ids, &module->askFor.front(), sizeof(uint32_t));
        b->answered = 1;
        // Each id is handed over once. This is what lets onCopied finally answer 0, so that the
        // asking ends.
        module->askFor.erase(module->askFor.begin());
    }
    return 0;
}

// The answer 1 means the module has more stories to name, and commit then raises hook 627 for it
// again; 0 ends the exchange.
int32_t onCopied(void* block, void* data) {
    auto* module = static_cast<TransferModule*>(data);
    module->told.push_back(static_cast<StoryCopiedBlock*>(block)->story);
    return module->askFor.empty() ? 0 : 1;
}

class TablesCopy : public StoryFixture {
protected:
    // The base fixture has to come first, since the stories are made in its tables, and the hook
    // bus has to run before the two handlers are registered on it.
    void SetUp() override {
        StoryFixture::SetUp();
        startHookBus();
        moduleTable().add(fourCC("TRNm"), kModuleApiLevel);
        // The address of the fixture's module is registered as the handler data and comes back as
        // the data argument, so module has to stay in place until TearDown stops the bus.
        ASSERT_EQ(registerCodeHandler(fourCC("TRNm"), kHookStoryTransfer, onTransfer, kHookModeInTurn,
                                      kHookPriorityFirst, nullptr, &module),
                  0);
        ASSERT_EQ(registerCodeHandler(fourCC("TRNm"), kMessageStoryCopied, onCopied, kHookModeInTurn,
                                      kHookPriorityFirst, nullptr, &module),
                  0);
        // A story in two fonts shown in a box, a story sharing its buffer in a second box,
        // and a story held only by undo records on a buffer of its own.
        shown = tables->createStory(false, kReasonBoxChain, &box, nullptr);
        // After both inserts the buffer holds 16 characters: "alpha" and its return at 0 to 6,
        // then "beta gamma" at 6 to 16. Other tests rely on these positions.
        Story* s = storyOf(shown);
        insert(s, 0, u"alpha\rbeta");
        s->typingAttributes().fontNumber = 7;
        insert(s, 10, u" gamma");
        // Shared only after the text is in, so both stories start out showing the whole buffer.
        sharing = tables->shareStory(shown, kReasonBoxChain, &other);
        undoOnly = tables->createStory(false, kReasonTemporaryHold, nullptr, nullptr);
        insert(storyOf(undoOnly), 0, u"undo");
    }
    // Allocation failures are switched off first, in case a test ended with one still set. Each
    // detach then names the same reason and item that the story was created or shared with, before
    // the base fixture goes.
    void TearDown() override {
        MemoryFailAllocation(0, false);
        tables->detachStory(shown, kReasonBoxChain, &box);
        tables->detachStory(sharing, kReasonBoxChain, &other);
        tables->detachStory(undoOnly, kReasonTemporaryHold, nullptr);
        StoryFixture::TearDown();
        stopHookBus();
    }

    static std::u16string text(const Story* s) {
        std::u16string out;
        for (int32_t p = 0; p < s->characterCount(); ++p) out += char16_t(s->characterAt(p));
        return out;
    }
    // Character runs come first, then paragraph runs, as pairs of record number and length.
    // Comparing a copy with its source this way demands the same record numbers, not merely equal
    // formatting.
    static std::vector<std::pair<int32_t, int32_t>> runs(const Story* s) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < s->characterRunCount(); ++i)
            out.push_back({s->characterRun(i).record, s->characterRun(i).length});
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i)
            out.push_back({s->paragraphRun(i).record, s->paragraphRun(i).length});
        return out;
    }
    static std::vector<int32_t> useCounts(FormatRecords& records) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < records.characterRecordCount(); ++i) out.push_back(records.characterRecord(i).useCount);
        // The -1 marks where character records end. Without it, counts {1, 2} and {3} would look
        // the same as {1} and {2, 3}; with it they give 1, 2, -1, 3 and 1, -1, 2, 3.
        out.push_back(-1);
        for (int32_t i = 0; i < records.paragraphRecordCount(); ++i) out.push_back(records.paragraphRecord(i).useCount);
        return out;
    }
    // Everything of the source that a copy may change while it exists.
    struct SourceState {
        std::vector<StoryRef> boxStories;
        // Two handles per story, character runs before paragraph runs, in the order shown,
        // sharing, undoOnly; index 4 is thus the character run table of undoOnly. Handles are
        // compared, not contents, so equality asks for the very same tables back.
        std::vector<Handle> runTables;
        // One entry per story in the same order: 0 is shown, 1 sharing, 2 undoOnly.
        std::vector<std::vector<std::pair<int32_t, int32_t>>> runs;
        std::vector<int32_t> uses;
        bool operator==(const SourceState&) const = default;
    };
    // Reads the live state through the source's own refs. Called while a copy is committed it
    // would see the copies in the boxes, so the tests call it before the copy is made and after it
    // is destroyed.
    SourceState sourceState() {
        SourceState state{{tables->storyOfItem(&box), tables->storyOfItem(&other)}, {}, {}, useCounts(tables->formatRecords())};
        for (StoryRef ref : {shown, sharing, undoOnly}) {
            state.runTables.push_back(storyOf(ref)->characterRunTable());
            state.runTables.push_back(storyOf(ref)->paragraphRunTable());
            state.runs.push_back(runs(storyOf(ref)));
        }
        return state;
    }

    // The tables are given the addresses of these two items, so they have to outlive the detaching
    // in TearDown.
    ItemObject box{kItemTextBox, 1}, other{kItemTextBox, 1};
    StoryRef shown, sharing, undoOnly;
    TransferModule module;
};

TEST_F(TablesCopy, HoldsEqualStoriesSharingBuffersAsTheSourceAndGivesEverythingBack) {
    const SourceState before = sourceState();
    {
        // The steps run in a fixed order: the constructor copies the format records,
        // collectStories picks the stories, and commit makes the copies and puts them in the
        // boxes. The destructor undoes this, which is why the copy lives in a block of its own.
        TextTablesCopy copy(*tables, 67);
        ASSERT_TRUE(copy.built());
        EXPECT_EQ(useCounts(copy.formatRecords()), before.uses) << "records with the source's use counts";
        ASSERT_TRUE(copy.collectStories());
        // The two are shown and sharing. The module has an empty list here, so no further story
        // joins them.
        EXPECT_EQ(module.asked.size(), 2u) << "asked about each story not held only by undo records";
        ASSERT_TRUE(copy.commit());

        StoryRef shownCopy = copy.copyOf(shown), sharingCopy = copy.copyOf(sharing);
        ASSERT_TRUE(shownCopy && sharingCopy);
        EXPECT_FALSE(copy.copyOf(undoOnly)) << "held only by undo records on a buffer of its own";
        for (auto [from, to] : {std::pair{shown, shownCopy}, std::pair{sharing, sharingCopy}}) {
            EXPECT_EQ(text(storyOf(to)), text(storyOf(from)));
            EXPECT_EQ(runs(storyOf(to)), runs(storyOf(from)));
            EXPECT_EQ(storyOf(to)->tables(), &copy);
            EXPECT_EQ(copy.storyUseCount(to), tables->storyUseCount(from));
            EXPECT_EQ(copy.attachedItems(storyOf(to)), tables->attachedItems(storyOf(from)));
            EXPECT_TRUE(copy.storyHasOnlyReason(to, kReasonBoxChain));
            EXPECT_EQ(copy.storyById(storyOf(to)->storyId()), to);
        }
        EXPECT_EQ(storyOf(shownCopy)->buffer(), storyOf(sharingCopy)->buffer()) << "shared as in the source";
        EXPECT_NE(storyOf(shownCopy)->buffer(), storyOf(shown)->buffer());
        EXPECT_EQ(tables->storyOfItem(&box), shownCopy) << "the boxes show the copies";
        EXPECT_EQ(tables->storyOfItem(&other), sharingCopy);
        // The story left behind shows duplicates of its own run tables, with its records.
        EXPECT_TRUE(copy.isRegistered(undoOnly));
        // The source story keeps its ref but not its run table while the copy exists; only the
        // contents are equal. The original handle has to be back for the last comparison of the
        // test.
        EXPECT_NE(storyOf(undoOnly)->characterRunTable(), before.runTables[4]);
        EXPECT_EQ(runs(storyOf(undoOnly)), before.runs[2]);

        // The copy goes its own way: an edit of it leaves the source alone.
        Story* edited = storyOf(shownCopy);
        // A new font on top of new text changes both the buffer and the run records, so the checks
        // below cover the text, the runs and the use counts of the source.
        edited->typingAttributes().fontNumber = 9;
        insert(edited, 0, u"new ");
        EXPECT_EQ(text(storyOf(sharingCopy)), u"new alpha\rbeta gamma");
        EXPECT_EQ(text(storyOf(shown)), u"alpha\rbeta gamma");
        EXPECT_EQ(runs(storyOf(shown)), before.runs[0]);
        EXPECT_EQ(useCounts(tables->formatRecords()), before.uses);
    }
    // The copy is gone here, edits and all, so boxes, run table handles, runs and use counts have
    // to match what was taken at the start.
    EXPECT_EQ(sourceState(), before);
    expectStoriesConsistent();
}

TEST_F(TablesCopy, HoldsRecompositionWhileItLastsAndDropsWhatWasQueuedMeanwhile) {
    // Both starting values are needed: a destructor that simply cleared the hold would pass with 0
    // and fail with 1.
    for (const uint8_t holdBefore : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(holdBefore ? "a hold already set stays set" : "no hold before");
        setRecompositionHold(holdBefore);
        // This change ends at 4, whereas the one queued for the same box during the copy ends at
        // 3, so the end tells which of them survives.
        queueChange(&other, 0, 4, 2);
        {
            TextTablesCopy copy(*tables, 67);
            ASSERT_TRUE(copy.collectStories());
            EXPECT_EQ(getRecompositionHold(), 1);
            // Deferred boxes wait while the hold lasts.
            deferredCompositionSet().boxes.insert(&box);
            flushPendingRecomposition(1);
            EXPECT_EQ(deferredCompositionSet().boxes.count(&box), 1u);
            // The flush left the box in the set, so it is taken out by hand; otherwise it would
            // still be waiting when the hold is lifted.
            deferredCompositionSet().boxes.clear();
            ASSERT_TRUE(copy.commit());
            queueChange(&box, 0, 4, 2);
            queueChange(&other, 2, 3, 2);
        }
        EXPECT_EQ(getRecompositionHold(), holdBefore);
        EXPECT_FALSE(isRecompositionPending(&box)) << "queued while the boxes showed the copies";
        // Without a hold the copy composes what was queued before it first.
        const RecompositionEntry kept = takeQueued(&other);
        // With no earlier hold the change was already composed, so nothing is queued and the end
        // reads -1. With a hold it is still waiting with its own end of 4, not widened or replaced
        // by the later change from 2 to 3.
        EXPECT_EQ(kept.end, holdBefore ? 4 : -1) << "queued before the copy";
        EXPECT_FALSE(isRecompositionPending(&other));
    }
    // The last round leaves the hold at 1, which would otherwise carry over to whatever runs next.
    setRecompositionHold(0);
}

TEST_F(TablesCopy, CopiedParagraphsTakeTheirSavedByteFromTheirFirstCharacterThroughTheConversion) {
    // The first paragraph starts with saved byte 5, the second with 7; the paragraphs
    // themselves say 0.
    Story* s = storyOf(shown);
    // The first range covers "alpha" with its return, the second all of "beta gamma", so each
    // paragraph's first character has a different byte. The change is made on shown alone; sharing
    // has its own runs.
    ASSERT_EQ(s->applyCharacterAttribute(0, 6, kCharacterSavedByte, 5, nullptr, 1), 0);
    ASSERT_EQ(s->applyCharacterAttribute(6, 16, kCharacterSavedByte, 7, nullptr, 1), 0);
    // Gives one value per paragraph run, read from the format records of the tables passed in. The
    // tables have to be the ones the story belongs to, since a run holds only a record number.
    const auto savedBytes = [](const TextAttributeTables& t, StoryRef ref) {
        std::vector<int32_t> out;
        const Story* story = storyOf(ref);
        for (int32_t i = 0; i < story->paragraphRunCount(); ++i) {
            const ParagraphFormatRecord r =
                const_cast<TextAttributeTables&>(t).formatRecords().paragraphRecord(story->paragraphRun(i).record);
            out.push_back(readField(&r.attributes, paragraphField(kParagraphSavedCharacterByte)));
        }
        return out;
    };
    struct Case {
        SavedByteConversion conversion;
        // Each list has one value per paragraph, in text order.
        std::vector<int32_t> want, wantSharing;
        const char* why;
    };
    // The story sharing the buffer keeps runs of its own, whose saved bytes are 0.
    const Case cases[] = {
        {nullptr, {5, 7}, {0, 0}, "without a conversion the byte is taken as it is"},
        {[](uint8_t value, uint8_t by) { return uint8_t(value + by); }, {8, 10}, {3, 3},
         "the conversion with its byte"},
    };
    const SourceState before = sourceState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        {
            // The 3 is the second argument of the conversion: 5 and 7 become 8 and 10, and the 0
            // of both sharing paragraphs becomes 3. With a null conversion the 3 has no effect.
            TextTablesCopy copy(*tables, 67, c.conversion, 3);
            ASSERT_TRUE(copy.collectStories());
            ASSERT_TRUE(copy.commit());
            EXPECT_EQ(savedBytes(copy, copy.copyOf(shown)), c.want);
            EXPECT_EQ(savedBytes(copy, copy.copyOf(sharing)), c.wantSharing) << "from its own characters";
            EXPECT_EQ(savedBytes(*tables, shown), (std::vector<int32_t>{0, 0})) << "the source keeps its own";
        }
        // Checked after every case, so the second one starts from the same source as the first.
        EXPECT_EQ(sourceState(), before);
    }
    expectStoriesConsistent();
}

TEST_F(TablesCopy, CarriesTheStoriesThatModulesAskForAndTellsThemOfTheCopies) {
    // Whichever story hook 627 is raised for first gets this id as its answer; the list is empty
    // after that.
    module.askFor = {storyOf(undoOnly)->storyId()};
    TextTablesCopy copy(*tables, 67);
    ASSERT_TRUE(copy.collectStories());
    // The set is keyed by source story and holds the modules that asked for it. A story that is
    // there for its box, such as shown, has an empty list.
    ASSERT_EQ(copy.transferSet().count(undoOnly), 1u);
    EXPECT_EQ(copy.transferSet().at(undoOnly).size(), 1u) << "the module that asked is noted";
    EXPECT_TRUE(copy.transferSet().at(shown).empty());
    ASSERT_TRUE(copy.commit());
    StoryRef carried = copy.copyOf(undoOnly);
    ASSERT_TRUE(carried) << "a story without a box, carried because a module asked";
    EXPECT_EQ(text(storyOf(carried)), u"undo");
    // The copies of shown and sharing are made as well, but no module asked for them, so they
    // bring no message.
    EXPECT_EQ(module.told, std::vector<uint32_t>{carried.ref()}) << "only the module's own story is told";
}

// A module told of a copy may answer with more stories: they are carried too, with the
// stories that share their buffers, and the module is told of their copies in turn.
TEST_F(TablesCopy, StoriesAModuleAddsWhenToldOfACopyAreCarriedToo) {
    const StoryRef later = tables->createStory(false, kReasonTemporaryHold, nullptr, nullptr);
    insert(storyOf(later), 0, u"later");
    // A second story on the same buffer that the module does not name, to show that naming one
    // story brings the other along.
    const StoryRef laterSharer = tables->shareStory(later, kReasonTemporaryHold, nullptr);
    const SourceState before = sourceState();
    module.askFor = {storyOf(undoOnly)->storyId()};
    {
        TextTablesCopy copy(*tables, 67);
        ASSERT_TRUE(copy.collectStories());
        ASSERT_EQ(copy.transferSet().count(later), 0u);
        // Filled only after collecting, so commit is the first to meet it. The module is told of
        // the copy of undoOnly and answers 1, hook 627 is raised again and hands over this id, the
        // story is copied, and the second message is answered with 0.
        module.askFor = {storyOf(later)->storyId()};
        const size_t askedWhileCollecting = module.asked.size();
        ASSERT_TRUE(copy.commit());

        const StoryRef first = copy.copyOf(undoOnly), second = copy.copyOf(later);
        ASSERT_TRUE(first);
        ASSERT_TRUE(second) << "the story named in the answer to the copy's message";
        EXPECT_EQ(text(storyOf(second)), u"later");
        const StoryRef sharerCopy = copy.copyOf(laterSharer);
        ASSERT_TRUE(sharerCopy) << "its buffer is carried whole";
        EXPECT_EQ(storyOf(sharerCopy)->buffer(), storyOf(second)->buffer());
        EXPECT_NE(storyOf(second)->buffer(), storyOf(later)->buffer());
        ASSERT_EQ(module.asked.size(), askedWhileCollecting + 1) << "hook 627 again, to the answering module";
        EXPECT_EQ(module.asked.back(), undoOnly.ref()) << "for the story it was told of";
        // The copy of laterSharer is missing from this list: it came along with the buffer and the
        // module did not ask for it.
        EXPECT_EQ(module.told, (std::vector<uint32_t>{first.ref(), second.ref()}));
        EXPECT_TRUE(copy.isRegistered(second));
    }
    EXPECT_EQ(sourceState(), before);
    expectStoriesConsistent();
    // The fixture does not know these two stories, so the test lets go of them itself, with the
    // reasons they were made with.
    tables->detachStory(laterSharer, kReasonTemporaryHold, nullptr);
    tables->detachStory(later, kReasonTemporaryHold, nullptr);
}

TEST_F(TablesCopy, AFailedCopyLeavesTheSourceAsItWas) {
    const SourceState before = sourceState();
    bool committed = false;
    int64_t nth = 1;
    // Each round fails a later allocation request than the one before, until a round commits
    // without meeting the failure.
    for (; !committed; ++nth) {
        // A bound, so that a copy that could not succeed at all ends the test instead of looping
        // on.
        ASSERT_LT(nth, 10000);
        {
            MemoryFailAllocation(nth, true);
            TextTablesCopy copy(*tables, 67);
            // Each step runs only if the one before it succeeded, so a failed constructor is
            // followed by neither collecting nor committing.
            committed = copy.built() && copy.collectStories() && copy.commit();
            // Switched off before the checks and before the destructor, so that putting the source
            // back does not meet the injected failure.
            MemoryFailAllocation(0, false);
            if (!copy.built()) {
                EXPECT_EQ(copy.formatRecords().characterRecordCount(), 0) << "nothing half-made, request " << nth;
            }
        }
        ASSERT_EQ(sourceState(), before) << "request " << nth;
    }
    // The counter is raised after the successful round too. If round 3 is the first to commit, nth
    // ends at 4, so passing means at least two rounds failed.
    EXPECT_GT(nth, 3) << "failures were met in the copy and in the commit";
    expectStoriesConsistent();
}

}  // namespace
