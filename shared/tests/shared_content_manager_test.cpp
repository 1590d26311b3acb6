// The manager of a project's shared items with its undo records: additions, removals and
// renames, each undone and redone; names; the observers; the kind registry.
#include "shared/shared_content_manager.h"

#include "shared/shared_content_undo.h"
#include "undo/undo_record.h"
#include "undo/undo_entries.h"
#include <functional>

#include "fileformat/handle_stream.h"
#include "shared/shared_content_block.h"

#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "document/project_object.h"
#include "toolbox/object_refs.h"
#include "fileformat/tests/program_resources.h"
#include "shared/shared_kind_registry.h"
#include "pictures/picture_registry.h"
#include "shared/tests/shared_fixture.h"

namespace {

// Reads the item it is told of, so that a freed item shows under AddressSanitizer.
class NameObserver : public SharedContentObserver {
public:
    std::vector<std::string> log;
    void itemAdded(SharedContentItem* item) override { log.push_back("added " + std::string(item->name.view())); }
    void itemRemoved(SharedContentItem* item) override {
        log.push_back("removed " + std::string(item->name.view()) + " " + std::to_string(item->typeCode()));
    }
    void itemRenamed(SharedContentItem* item, const String& old) override {
        log.push_back("renamed " + std::string(old.view()) + " to " + std::string(item->name.view()));
    }
};

class SharedManagerTest : public SharedContentTest {
protected:
    SharedContentItem* addText(ItemObject* box, const char* name) {
        SharedTextItem item(&tables(), shown(box)->ref(), false, name);
        return manager().addItem(&item);
    }
    SharedBoxItem* addBox(ItemObject* member, int32_t set, const char* name) {
        LayoutSharedSource src = source();
        SharedTextBoxItem item(&src, member, set, false, name);
        item.setContentItem(new SharedStoryItem(&tables(), shown(member)->ref(), false, "inside"));
        return static_cast<SharedBoxItem*>(manager().addItem(&item));
    }
    // Two stored text boxes "First" (member 10) and "Second" (member 11) on one content
    // item, which a third addition uses too (three uses), each a step of its own.
    struct TwoBoxes {
        SharedBoxItem* first = nullptr;
        SharedBoxItem* second = nullptr;
        SharedContentItem* content = nullptr;
        StoryRef inside;
    };
    TwoBoxes twoBoxesOnOneContentItem() {
        TwoBoxes out;
        out.first = addBox(textBox(10, u"Leeks"), 5, "First");
        if (!out.first) return out;
        out.content = out.first->contentItem();
        out.inside = static_cast<SharedTextItem*>(out.content)->content;
        breakUndoMerge(1);
        LayoutSharedSource src = source();
        SharedTextBoxItem item(&src, textBox(11, u"Beans"), 6, false, "Second");
        item.setContentItem(new SharedStoryItem(&tables(), out.inside, false, "inside"));
        out.second = static_cast<SharedBoxItem*>(manager().addItem(&item));
        breakUndoMerge(1);
        SharedStoryItem again(&tables(), out.inside, false, "again");
        manager().addItem(&again);
        return out;
    }
    // The newest record of the history, out of the action that holds it.
    UndoRecord* newestRecord() {
        UndoRecord* top = history().canUndo() ? history().topEntry(false) : nullptr;
        if (auto* action = dynamic_cast<UndoAction*>(top)) return action->innerRecord();
        return top;
    }
};

TEST_F(SharedManagerTest, AnEquivalentAdditionCountsAndUndoesToTheCountBefore) {
    ItemObject* box = textBox(10, u"Onions");
    SharedContentItem* stored = addText(box, "Onions");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->id, 0);
    EXPECT_EQ(manager().useCount(stored), 1);
    breakUndoMerge(1);
    SharedContentItem* again = addText(box, "Other name");
    EXPECT_EQ(again, stored) << "no clone and no new id";
    EXPECT_EQ(manager().useCount(stored), 2);
    EXPECT_EQ(manager().items().size(), 1u);
    ASSERT_NE(dynamic_cast<SharedUseCountRecord*>(newestRecord()), nullptr);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(manager().useCount(stored), 1) << "the stored item stays";
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_EQ(manager().useCount(stored), 2);
    }
    // The first addition undone takes the item out; redone it comes back as the same object.
    ASSERT_TRUE(history().undoSteps(1, 1));
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_TRUE(manager().items().empty());
    EXPECT_TRUE(manager().ids().empty());
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(manager().holds(stored));
    EXPECT_EQ(manager().findById(0), stored);
}

// A requested id is reserved as asked: a taken one or one out of range is refused and
// nothing is stored; ids come from the pool as intervals and go back to it.
TEST_F(SharedManagerTest, ARequestedIdIsReservedOrRefused) {
    ItemObject* box = textBox(10, u"Onions");
    SharedTextItem first(&tables(), shown(box)->ref(), false, "First");
    SharedContentItem* stored = manager().addItem(&first, 7);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->id, 7);
    EXPECT_FALSE(manager().idPool().isFree(7));
    ItemObject* other = textBox(11, u"Beans");
    SharedTextItem second(&tables(), shown(other)->ref(), false, "Second");
    EXPECT_THROW(manager().addItem(&second, 7), IdNotFree);
    EXPECT_THROW(manager().addItem(&second, kMaxSharedItemId + 1), IdOutOfRange);
    EXPECT_THROW(manager().addItem(&second, INT32_MIN), IdOutOfRange);
    EXPECT_EQ(manager().items().size(), 1u) << "nothing stored";
    EXPECT_EQ(manager().ids(), std::set<int32_t>{7});
    SharedContentItem* largest = manager().addItem(&second, kMaxSharedItemId);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->id, kMaxSharedItemId);
    // A new id is the lowest free one, below the reserved ones.
    ItemObject* third = textBox(12, u"Peas");
    SharedTextItem next(&tables(), shown(third)->ref(), false, "Third");
    EXPECT_EQ(manager().addItem(&next)->id, 0);
    EXPECT_EQ(manager().ids(), (std::set<int32_t>{0, 7, kMaxSharedItemId}));
    // A removal gives the id back to the pool.
    EXPECT_EQ(manager().removeItem(stored), 0);
    EXPECT_TRUE(manager().idPool().isFree(7));
}

// Every run of a story: each character run's length with its whole format record, then
// each paragraph run's length with its marker.
std::vector<std::string> everyRun(const Story* s) {
    std::vector<std::string> out;
    for (int32_t run = 0; run < s->characterRunCount(); ++run) {
        CharacterFormatRecord record;
        if (!s->characterFormatOfRun(run, &record)) {
            out.push_back("unreadable run");
            continue;
        }
        out.push_back("c" + std::to_string(s->characterRun(run).length) + " " +
                      std::string(reinterpret_cast<const char*>(&record.attributes), sizeof record.attributes));
    }
    for (int32_t run = 0; run < s->paragraphRunCount(); ++run)
        out.push_back("p" + std::to_string(s->paragraphRun(run).length) + " " +
                      std::to_string(paragraphMarker(s, run)));
    return out;
}

// Redoing the sharing of a text brings the text back as it was when the sharing was
// recorded, with every character and paragraph format, even after the text was changed
// while the sharing stood undone. An empty text keeps the format of its one run: text
// typed in another size and deleted again leaves that size on the run.
TEST_F(SharedManagerTest, ARedoneTextAdditionBringsTheTextBackWithEveryRun) {
    struct Start {
        const char* what;
        ItemObject* box;
        size_t runs;
    };
    const Start starts[] = {{"three formatted paragraphs", formattedTextBox(10), 6}, {"an empty text", textBox(11, u""), 2}};
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        Story* story = shown(start.box);
        const std::u16string text = textOf(story);
        const std::vector<std::string> runs = everyRun(story);
        ASSERT_EQ(runs.size(), start.runs);
        clearUndoAndHistory();
        SharedContentItem* stored = addText(start.box, start.what);
        ASSERT_NE(stored, nullptr);
        breakUndoMerge(1);

        struct Change {
            const char* what;
            std::function<void()> run;
        };
        const Change changes[] = {
            {"nothing", [] {}},
            {"text typed at the end in another size", [&] { appendSizedText(story, {{30, u"gh"}}); }},
            {"every character deleted", [&] { story->deleteText(0, story->characterCount()); }},
            {"text typed in another size and deleted again",
             [&] {
                 appendSizedText(story, {{30, u"typed\rand gone"}});
                 story->deleteText(0, story->characterCount());
             }},
            {"a paragraph's format changed", [&] { markParagraph(story, 0, 44); }},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            ASSERT_TRUE(history().undoSteps(1, 1));
            ASSERT_FALSE(manager().holds(stored));
            // A change made elsewhere (not a step of this history) while the sharing stands
            // undone.
            suspendUndo(1);
            change.run();
            suspendUndo(0);
            ASSERT_TRUE(history().redoSteps(1));
            EXPECT_TRUE(manager().holds(stored));
            EXPECT_EQ(textOf(story), text);
            EXPECT_EQ(everyRun(story), runs) << "every run comes back";
        }
    }
}

std::string typingOf(const Story* s) {
    const CharacterAttributes& typing = s->typingAttributes();
    return std::string(reinterpret_cast<const char*>(&typing), sizeof typing) + " style " +
           std::to_string(s->characterStyleId());
}

// The typing format and character style the story had when the sharing was recorded come
// back with a redo, not those of its changed text or of the text put back.
TEST_F(SharedManagerTest, ARedoneTextAdditionBringsBackTheTypingFormat) {
    const char* starts[] = {"three formatted paragraphs", "an empty text"};
    for (const char* what : starts) {
        SCOPED_TRACE(what);
        ItemObject* box = std::string(what) == "an empty text" ? textBox(11, u"") : formattedTextBox(10);
        Story* story = shown(box);
        story->typingAttributes().fontSize = 40 << 16;
        story->setCharacterStyleId(7);
        const std::string typing = typingOf(story);
        clearUndoAndHistory();
        SharedContentItem* stored = addText(box, what);
        ASSERT_NE(stored, nullptr);
        breakUndoMerge(1);
        ASSERT_TRUE(history().undoSteps(1, 1));
        suspendUndo(1);
        appendSizedText(story, {{30, u"more"}});
        story->typingAttributes().fontSize = 9 << 16;
        story->setCharacterStyleId(0);
        suspendUndo(0);
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_EQ(typingOf(story), typing);
    }
}

// A redo whose recorded formats cannot be made again (memory runs out) fails as a step
// does: it answers false, the item stays out of the manager with the story as it was
// before the redo, and a later redo brings the text back whole. While the sharing stands
// undone the text goes and new sizes take the format slots its sizes left, so that the
// redo needs new ones.
TEST_F(SharedManagerTest, ARedoWhoseFormatsCannotBeMadeFailsWithTheStoryAsItWas) {
    ItemObject* box = formattedTextBox(10);
    Story* story = shown(box);
    const std::u16string text = textOf(story);
    const std::vector<std::string> runs = everyRun(story);
    clearUndoAndHistory();
    SharedContentItem* stored = addText(box, "Beds");
    ASSERT_NE(stored, nullptr);
    breakUndoMerge(1);
    ASSERT_TRUE(history().undoSteps(1, 1));
    suspendUndo(1);
    story->deleteText(0, story->characterCount());
    appendSizedText(story, {{50, u"a"}, {60, u"b"}, {70, u"c"}, {80, u"d"}, {90, u"e"}});
    suspendUndo(0);
    const std::u16string changedText = textOf(story);
    const std::vector<std::string> changedRuns = everyRun(story);
    // Modules hear of a redo only when it happens.
    static int redoPhases;
    redoPhases = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookRedoPhase, [](void*) -> int32_t {
        ++redoPhases;
        return 0;
    }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    MemoryFailAllocation(1, true);
    const bool redone = history().redoSteps(1);
    MemoryFailAllocation(0, false);
    EXPECT_FALSE(redone);
    EXPECT_EQ(redoPhases, 0);
    EXPECT_FALSE(manager().holds(stored));
    EXPECT_EQ(textOf(story), changedText);
    EXPECT_EQ(everyRun(story), changedRuns);
    ASSERT_TRUE(history().canRedo()) << "the step stays to be redone";
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(redoPhases, 2) << "before and after the body";
    EXPECT_TRUE(manager().holds(stored));
    EXPECT_EQ(textOf(story), text);
    EXPECT_EQ(everyRun(story), runs);
}

// A redo failing at each allocation in turn: one failure leaves the story exactly as it
// was; with every later allocation failing too (the way back included) the story is still
// whole, holding either its own text or the recorded one, and the item stays out.
TEST_F(SharedManagerTest, ARedoRunningOutOfMemoryAnywhereLeavesTheStoryWhole) {
    int32_t boxId = 100;
    for (bool fromThenOn : {false, true})
        for (int64_t nth = 1; nth < 200; ++nth) {
            SCOPED_TRACE(testing::Message() << fromThenOn << " " << nth);
            ItemObject* box = formattedTextBox(boxId++);
            Story* story = shown(box);
            const std::u16string text = textOf(story);
            const std::vector<std::string> runs = everyRun(story);
            clearUndoAndHistory();
            SharedContentItem* stored = addText(box, ("Beds" + std::to_string(boxId)).c_str());
            ASSERT_NE(stored, nullptr);
            breakUndoMerge(1);
            ASSERT_TRUE(history().undoSteps(1, 1));
            suspendUndo(1);
            story->deleteText(0, story->characterCount());
            appendSizedText(story, {{50, u"a\rb"}, {60, u"c"}});
            suspendUndo(0);
            const std::u16string changedText = textOf(story);
            const std::vector<std::string> changedRuns = everyRun(story);
            MemoryFailAllocation(nth, fromThenOn);
            const bool redone = history().redoSteps(1);
            const bool failed = MemoryAllocationRequests() >= nth;
            MemoryFailAllocation(0, false);
            int64_t characters = 0, paragraphs = 0;
            for (int32_t i = 0; i < story->characterRunCount(); ++i) characters += story->characterRun(i).length;
            for (int32_t i = 0; i < story->paragraphRunCount(); ++i) paragraphs += story->paragraphRun(i).length;
            EXPECT_EQ(characters, story->characterCount());
            EXPECT_EQ(paragraphs, story->characterCount());
            if (redone) {
                EXPECT_TRUE(manager().holds(stored));
                EXPECT_EQ(textOf(story), text);
                EXPECT_EQ(everyRun(story), runs);
            } else {
                EXPECT_TRUE(failed);
                EXPECT_FALSE(manager().holds(stored));
                if (!fromThenOn) {
                    EXPECT_EQ(textOf(story), changedText);
                    EXPECT_EQ(everyRun(story), changedRuns);
                } else {
                    EXPECT_TRUE(textOf(story) == changedText || textOf(story) == text);
                }
            }
            clearUndoAndHistory();
            if (!failed) break;
        }
}

TEST_F(SharedManagerTest, RemovingAtCountThreeRecordsTheCountOnly) {
    ItemObject* box = textBox(10, u"Garlic");
    SharedContentItem* stored = addText(box, "Garlic");
    addText(box, nullptr);
    addText(box, nullptr);
    ASSERT_EQ(manager().useCount(stored), 3);
    EXPECT_EQ(manager().removeItem(stored), 0);
    EXPECT_EQ(manager().useCount(stored), 2);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(manager().useCount(stored), 3);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(manager().useCount(stored), 2);
    EXPECT_EQ(manager().removeItem(nullptr), kSharedNotHeld);
}

TEST_F(SharedManagerTest, TheLastRemovalOfABoxTakesItsContentItemToo) {
    NameObserver observer;
    manager().addObserver(&observer);
    ItemObject* member = textBox(10, u"Carrots");
    // Outside an open group: the record keeps both and undo brings both back.
    SharedBoxItem* box = addBox(member, 5, "Label");
    ASSERT_NE(box, nullptr);
    SharedContentItem* content = box->contentItem();
    ASSERT_TRUE(manager().holds(content));
    const int32_t boxId = box->id, contentId = content->id;
    const StoryRef inside = static_cast<SharedTextItem*>(content)->content;
    EXPECT_EQ(manager().removeItem(box), 0);
    EXPECT_TRUE(manager().items().empty());
    EXPECT_EQ(observer.log.back(), "removed Label " + std::to_string(kSharedTextBoxCode));
    // While the record keeps them, the content's story is held for undo only (a save
    // leaves it out), as a text item's.
    EXPECT_FALSE(tables().storyHasReason(inside, kReasonSharedContent));
    EXPECT_TRUE(tables().isRegistered(inside));
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_TRUE(tables().storyHasReason(inside, kReasonSharedContent));
    EXPECT_TRUE(manager().holds(box));
    EXPECT_TRUE(manager().holds(content));
    EXPECT_EQ(box->contentItem(), content);
    EXPECT_EQ(manager().findById(boxId), box);
    EXPECT_EQ(manager().findById(contentId), content);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(manager().items().empty());
    ASSERT_TRUE(history().undoSteps(1, 1));
    ASSERT_TRUE(manager().holds(box));

    // The content item goes with its box, not alone: the box would show an item that went.
    EXPECT_FALSE(manager().mayRemove(content, false));
    EXPECT_EQ(manager().removeItem(content), kSharedHeldByBox);
    EXPECT_EQ(box->contentItem(), content);
    EXPECT_TRUE(manager().holds(content));

    // Inside an open group nothing is recorded: both are deleted and their ids are free,
    // after the observers were told of the living item.
    observer.log.clear();
    ASSERT_EQ(beginUndoGroup(21, 0, nullptr), 1);
    EXPECT_EQ(manager().removeItem(box), 0);
    endUndoGroup();
    EXPECT_TRUE(manager().items().empty());
    EXPECT_TRUE(manager().ids().empty());
    ASSERT_EQ(observer.log.size(), 1u);
    EXPECT_EQ(observer.log[0], "removed Label " + std::to_string(kSharedTextBoxCode));
    manager().removeObserver(&observer);
}

TEST_F(SharedManagerTest, AContentItemRemovedAloneInAGroupLeavesAKeptBoxACopy) {
    ItemObject* member = textBox(10, u"Leeks");
    SharedBoxItem* box = addBox(member, 5, "Label");
    ASSERT_NE(box, nullptr);
    SharedContentItem* content = box->contentItem();
    const StoryRef inside = static_cast<SharedTextItem*>(content)->content;
    // A second use keeps the content item stored once its box has gone.
    breakUndoMerge(1);
    SharedStoryItem again(&tables(), inside, false, "again");
    ASSERT_EQ(manager().addItem(&again), content);
    ASSERT_EQ(manager().useCount(content), 2);
    breakUndoMerge(1);
    EXPECT_EQ(manager().removeItem(box), 0);
    ASSERT_FALSE(manager().holds(box));
    ASSERT_TRUE(manager().holds(content));
    // Removed alone inside an open group, nothing keeps the content item: the box that the
    // record keeps shows a copy of its own instead of the item that went.
    ASSERT_EQ(beginUndoGroup(21, 0, nullptr), 1);
    EXPECT_EQ(manager().removeItem(content), 0);
    endUndoGroup();
    ASSERT_TRUE(manager().items().empty());
    SharedContentItem* copy = box->contentItem();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(box->contentShared());
    EXPECT_EQ(static_cast<SharedTextItem*>(copy)->content, inside);
    EXPECT_TRUE(tables().isRegistered(inside));
    // Undo brings the box back with its copy, which shows the story as before; redo takes
    // both out again.
    for (int i = 0; i < 3 && !manager().holds(box); ++i) ASSERT_TRUE(history().undoSteps(1, 1));
    ASSERT_TRUE(manager().holds(box));
    EXPECT_EQ(box->contentItem(), copy);
    EXPECT_TRUE(manager().holds(copy));
    EXPECT_EQ(manager().useCount(copy), 1);
    EXPECT_TRUE(tables().storyHasReason(inside, kReasonSharedContent));
    EXPECT_EQ(manager().findById(copy->id), copy);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(manager().items().empty());
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(box->contentItem(), copy);
    EXPECT_TRUE(manager().holds(copy));
}

TEST_F(SharedManagerTest, TwoKeptBoxesOnOneContentItemEachGetACopyAndComeBackApart) {
    const auto [first, second, content, inside] = twoBoxesOnOneContentItem();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->contentItem(), content);
    ASSERT_EQ(manager().useCount(content), 3);
    const int32_t contentId = content->id;
    breakUndoMerge(1);
    ASSERT_EQ(manager().removeItem(first), 0);
    breakUndoMerge(1);
    ASSERT_EQ(manager().removeItem(second), 0);
    ASSERT_TRUE(manager().holds(content));
    ASSERT_EQ(beginUndoGroup(21, 0, nullptr), 1);
    EXPECT_EQ(manager().removeItem(content), 0);
    endUndoGroup();
    ASSERT_TRUE(manager().items().empty());
    SharedContentItem* firstCopy = first->contentItem();
    SharedContentItem* secondCopy = second->contentItem();
    ASSERT_NE(firstCopy, nullptr);
    ASSERT_NE(secondCopy, nullptr);
    EXPECT_NE(firstCopy, secondCopy);
    for (SharedContentItem* copy : {firstCopy, secondCopy}) {
        EXPECT_EQ(copy->id, contentId);
        EXPECT_EQ(copy->name.view(), "inside");
        EXPECT_EQ(static_cast<SharedTextItem*>(copy)->content, inside);
    }
    EXPECT_TRUE(tables().isRegistered(inside));
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        for (int i = 0; i < 4 && !(manager().holds(first) && manager().holds(second)); ++i)
            ASSERT_TRUE(history().undoSteps(1, 1));
        ASSERT_TRUE(manager().holds(first));
        ASSERT_TRUE(manager().holds(second));
        EXPECT_EQ(first->contentItem(), firstCopy);
        EXPECT_EQ(second->contentItem(), secondCopy);
        EXPECT_TRUE(manager().holds(firstCopy));
        EXPECT_TRUE(manager().holds(secondCopy));
        EXPECT_NE(firstCopy->id, secondCopy->id) << "one id, one item";
        EXPECT_EQ(manager().findById(firstCopy->id), firstCopy);
        EXPECT_EQ(manager().findById(secondCopy->id), secondCopy);
        EXPECT_EQ(manager().items().size(), 4u);
        EXPECT_TRUE(tables().storyHasReason(inside, kReasonSharedContent));
        ASSERT_TRUE(history().redoSteps(1));
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_TRUE(manager().items().empty());
    }
    // Closing with both boxes kept by records and their copies leaves nothing freed twice.
}

TEST_F(SharedManagerTest, AKeptBoxThatGoesLeavesTheKeptList) {
    ItemObject* member = textBox(10, u"Leeks");
    SharedBoxItem* box = addBox(member, 5, "Label");
    ASSERT_NE(box, nullptr);
    SharedContentItem* content = box->contentItem();
    breakUndoMerge(1);
    SharedStoryItem again(&tables(), static_cast<SharedTextItem*>(content)->content, false, "again");
    ASSERT_EQ(manager().addItem(&again), content);
    breakUndoMerge(1);
    ASSERT_EQ(manager().removeItem(box), 0);
    ASSERT_EQ(content->keptOwners.count(box), 1u);
    // Undone the box counts its use again and leaves the list; removed again it is back on it.
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_TRUE(content->keptOwners.empty());
    EXPECT_EQ(manager().useCount(content), 2);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(content->keptOwners.count(box), 1u);
    // Clearing the history deletes the box its record kept; the box leaves the list.
    history().clear();
    EXPECT_TRUE(content->keptOwners.empty()) << "the deleted box left the list";
    EXPECT_EQ(manager().removeItem(content), 0);
}

// Every order of taking out a box and the content item it shares with another use, each
// removal inside an open group or not: undo and redo bring back the stored block as it was.
TEST_F(SharedManagerTest, RemovingABoxAndItsSharedContentInAnyOrderUndoesToTheSameBlock) {
    struct Case {
        const char* name;
        bool contentFirst;
        bool boxGrouped;
        bool contentGrouped;
    };
    const Case cases[] = {
        {"box, then content", false, false, false},
        {"box, then content in a group", false, false, true},
        {"box in a group, then content", false, true, false},
        {"both in groups, box first", false, true, true},
        {"content, then box", true, false, false},
        {"content, then box in a group", true, true, false},
        {"content in a group, then box", true, false, true},
        {"both in groups, content first", true, true, true},
    };
    auto block = [&] {
        HandleStream stream(0, 64);
        writeSharedItems(manager(), stream);
        const uint8_t* at = *stream.handle();
        return std::vector<uint8_t>(at, at + stream.count());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager().clear();
        history().clear();
        ItemObject* member = textBox(10, u"Leeks");
        SharedBoxItem* box = addBox(member, 5, "Label");
        ASSERT_NE(box, nullptr);
        SharedContentItem* content = box->contentItem();
        breakUndoMerge(1);
        SharedStoryItem again(&tables(), static_cast<SharedTextItem*>(content)->content, false, "again");
        ASSERT_EQ(manager().addItem(&again), content);
        const std::vector<uint8_t> before = block();
        int steps = 0;
        auto remove = [&](SharedContentItem* item, bool grouped) {
            breakUndoMerge(1);
            if (grouped) {
                ASSERT_EQ(beginUndoGroup(21, 0, nullptr), 1);
            }
            EXPECT_EQ(manager().removeItem(item), 0);
            if (grouped) endUndoGroup();
            // The group is a step of its own; inside it the manager records nothing.
            ++steps;
        };
        if (c.contentFirst) {
            remove(content, c.contentGrouped);
            remove(box, c.boxGrouped);
        } else {
            remove(box, c.boxGrouped);
            remove(content, c.contentGrouped);
        }
        const std::vector<uint8_t> after = block();
        EXPECT_TRUE(manager().items().empty());
        std::vector<uint8_t> undone;
        for (int cycle = 0; cycle < 3; ++cycle) {
            SCOPED_TRACE(cycle);
            for (int i = 0; i < steps; ++i) ASSERT_TRUE(history().undoSteps(1, 1));
            if (cycle == 0) undone = block();
            EXPECT_EQ(block(), undone);
            if (!c.boxGrouped) {
                ASSERT_TRUE(manager().holds(box));
                ASSERT_NE(box->contentItem(), nullptr);
                EXPECT_TRUE(manager().holds(box->contentItem()));
            }
            for (int i = 0; i < steps; ++i) ASSERT_TRUE(history().redoSteps(1));
            EXPECT_EQ(block(), after);
        }
        // Recorded removals come back whole.
        if (!c.boxGrouped && !c.contentGrouped) {
            EXPECT_EQ(undone, before);
        }
    }
}

TEST_F(SharedManagerTest, RenamesAreCheckedUndoneAndTold) {
    NameObserver observer;
    manager().addObserver(&observer);
    SharedContentItem* a = addText(textBox(10, u"Kale"), "Kale");
    SharedContentItem* b = addText(textBox(11, u"Chard"), "Chard");
    EXPECT_EQ(manager().rename(a, String("Kale")), kSharedNameInUse) << "its own name is in use";
    EXPECT_EQ(manager().rename(a, String("Chard")), kSharedNameInUse);
    EXPECT_EQ(manager().rename(a, String(std::string(257, 'g'))), kSharedNameTooLong) << "never cut";
    EXPECT_EQ(a->name.view(), "Kale");
    EXPECT_EQ(manager().rename(a, String(std::string(256, 'g'))), 0) << "the longest name";
    EXPECT_EQ(manager().rename(a, String("Greens")), 0);
    EXPECT_EQ(a->name.view(), "Greens");
    EXPECT_EQ(observer.log.back(), "renamed " + std::string(256, 'g') + " to Greens");
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_NE(a->name.view(), "Greens");
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(a->name.view(), "Greens");
    project_->registry.setLocked(true);
    EXPECT_EQ(manager().rename(b, String("Leaves")), kSharedLocked);
    EXPECT_EQ(manager().removeItem(b), kSharedLocked);
    SharedTextItem more(&tables(), shown(textBox(12, u"x"))->ref(), false, "x");
    EXPECT_EQ(manager().addItem(&more), nullptr);
    project_->registry.setLocked(false);
    manager().removeObserver(&observer);
}

// Undo of a rename whose old name another item took meanwhile (outside the history) gives
// the unique name made from it: the step changes the name, never passing for done unseen.
TEST_F(SharedManagerTest, UndoingARenameWhoseOldNameIsTakenGivesAUniqueName) {
    SharedContentItem* a = addText(textBox(10, u"Kale"), "Kale");
    SharedContentItem* b = addText(textBox(11, u"Chard"), "Chard");
    clearUndoAndHistory();
    ASSERT_EQ(manager().rename(a, String("Greens")), 0);
    b->name.assign("Kale");
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(a->name.view(), "Kale2");
    EXPECT_EQ(b->name.view(), "Kale");
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(a->name.view(), "Greens");
    // Taken again before the next undo; the redo's own name taken likewise.
    b->name.assign("Chard");
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(a->name.view(), "Kale");
    b->name.assign("Greens");
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(a->name.view(), "Greens2");
}

TEST_F(SharedManagerTest, KindNamesAndUniqueNamesCountOn) {
    ScopedProgramResources resources;
    sharedKindRegistry().refreshAllKindNames();
    String out;
    manager().makeKindName(kSharedTextKind, out);
    EXPECT_EQ(out.view(), "Text") << "no item is named Text";
    addText(textBox(10, u"a"), "Text");
    addText(textBox(11, u"b"), "Text2");
    manager().makeKindName(kSharedTextKind, out);
    EXPECT_EQ(out.view(), "Text3");
    StringBuffer unique(256);
    manager().makeUniqueName(String("Text"), unique);
    EXPECT_EQ(unique.view(), "Text3");
    manager().makeUniqueName(String("Beans"), unique);
    EXPECT_EQ(unique.view(), "Beans");
}

TEST_F(SharedManagerTest, FindersAnswerByContentNameAndUser) {
    SharedContentItem* found = nullptr;
    ItemObject* box = textBox(10, u"Rhubarb");
    EXPECT_FALSE(manager().findItemUsing(box, &found)) << "an empty manager asks no item";
    SharedContentItem* stored = addText(box, "Rhubarb");
    EXPECT_TRUE(manager().findItemUsing(box, &found));
    EXPECT_EQ(found, stored);
    EXPECT_TRUE(project_->sharedContentKnows(box));
    EXPECT_TRUE(manager().findByName(String("Rhubarb"), &found));
    EXPECT_FALSE(manager().findByName(String("Rhubarb2"), nullptr));
    EXPECT_EQ(manager().collectUsers(box), std::vector<SharedContentItem*>{stored});
    EXPECT_TRUE(manager().collectUsers(textBox(11, u"other")).empty());
}

TEST_F(SharedManagerTest, ChangedStatesAreRestoredByTheirToken) {
    struct Listener : SharedContentChangeListener {
        std::vector<bool> told;
        void changedStateSet(bool c) override { told.push_back(c); }
    } listener;
    manager().addChangeListener(&listener);
    manager().setChanged(true);
    manager().setChanged(true);
    EXPECT_EQ(listener.told, std::vector<bool>{true});
    manager().changeState.push(7);
    manager().setChanged(false);
    EXPECT_EQ(manager().restoreChangedState(8), kMarkerMismatch);
    EXPECT_EQ(manager().changeState.changed(), kStateClean);
    EXPECT_EQ(manager().restoreChangedState(7), 0);
    EXPECT_EQ(manager().changeState.changed(), kStateEdited);
    manager().removeChangeListener(&listener);
}

TEST(SharedKindRegistryTest, BuiltInAndModuleKinds) {
    // A registry of its own: the program's keeps what modules register until exit.
    SharedKindRegistry registry;
    registry.registerBuiltInKinds();
    EXPECT_EQ(sharedKindRegistry().size(), registry.size());
    for (int32_t key = 0; key <= 6; ++key) {
        EXPECT_TRUE(registry.isRegisteredKind(key)) << key;
        EXPECT_FALSE(registry.isRegisteredModuleKind(key)) << key;
        EXPECT_EQ(registry.kindOwner(key), kSharedProgramOwner);
    }
    EXPECT_FALSE(registry.isRegisteredModuleKind(-1));
    EXPECT_EQ(registry.kindName(0x7A7A7A7A).view(), "");
    EXPECT_EQ(registry.kindIcon(0x7A7A7A7A), 0u);
    EXPECT_EQ(registry.kindIcon(5), 8815u);
    const size_t before = registry.size();
    registry.registerKind(0x4D6F6431, 1, String("First"), 1, nullptr, nullptr);
    registry.registerKind(0x4D6F6431, 2, String("Second"), 2, nullptr, nullptr);
    EXPECT_EQ(registry.size(), before + 1);
    EXPECT_EQ(registry.kindOwner(0x4D6F6431), 2u);
    EXPECT_EQ(registry.kindName(0x4D6F6431).view(), "Second");
    EXPECT_TRUE(registry.isRegisteredModuleKind(0x4D6F6431));
    ItemObject* spreadLike = newItemOfKind(kItemPlain);
    spreadLike->kind = 1;
    EXPECT_FALSE(registry.anyKindAccepts(spreadLike)) << "kinds 1 and 2 are never asked";
    spreadLike->kind = kItemPlain;
    EXPECT_TRUE(registry.anyKindAccepts(spreadLike));
    delete spreadLike;
}

TEST(SharedItemDescriptionTest, TheTestsOfADescription) {
    struct Case {
        SharedItemDescription d;
        bool valid;
        const char* why;
    };
    SharedItemDescription text{};
    text.kind = kSharedTextKind;
    text.object = 5;
    SharedItemDescription flagged = text;
    flagged.detached = 1;
    SharedItemDescription wrongSize = text;
    wrongSize.size = 20;
    SharedItemDescription none = text;
    none.kind = kSharedNoKind;
    SharedItemDescription empty = text;
    empty.object = 0;
    // Boxes: a lone text box, one of a chain, one with anchored items, a member of a
    // constrained group, and a plain item.
    ItemObject lone(kItemTextBox), linked(kItemTextBox), anchoring(kItemTextBox), next(kItemTextBox);
    ItemObject group(kItemGroup), member(kItemPictureBox), plain(kItemPlain);
    linked.nextBox = &next;
    anchoring.anchoredCount = 1;
    group.constrained = 1;
    member.constrained = 1;
    member.parent = &group;
    auto box = [](int32_t kind, const ItemObject& item, uint32_t subkind) {
        SharedItemDescription d{};
        d.kind = kind;
        d.object = ObjectRefOf(&item);
        d.subkind = subkind;
        return d;
    };
    SharedItemDescription flaggedBox = box(kSharedTextBoxKind, lone, 0);
    flaggedBox.detached = 1;
    const Case cases[] = {
        {text, true, "a text with a story"},
        {flagged, false, "the flag byte set"},
        {wrongSize, false, "a size other than 24"},
        {none, false, "no kind"},
        {empty, false, "no story"},
        {box(kSharedTextBoxKind, lone, 2), true, "a lone text box with a story item"},
        {flaggedBox, false, "a box with the flag byte set"},
        {box(kSharedTextBoxKind, lone, 3), false, "a subkind above 2"},
        {box(kSharedTextBoxKind, linked, 0), false, "a text box of a chain"},
        {box(kSharedTextBoxKind, anchoring, 0), false, "a text box anchoring items"},
        {box(kSharedPictureBoxKind, member, 0), false, "a member of a constrained group"},
        {box(kSharedNoContentBoxKind, plain, 0), true, "a plain item"},
        {box(kSharedNoContentBoxKind, plain, 1), false, "a plain item with content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isValidSharedItemDescription(c.d), c.valid);
    }
    for (const ItemObject* item : {&lone, &linked, &anchoring, &group, &member, &plain}) ObjectRefRelease(item);
}

}  // namespace

namespace {

TEST_F(SharedManagerTest, RedoingATextAdditionBringsBackTheTextItHad) {
    ItemObject* box = textBox(10, u"Sow in March.");
    SharedContentItem* stored = addText(box, "Sowing");
    Story* held = static_cast<SharedTextItem*>(stored)->story();
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_FALSE(manager().holds(stored));
    EXPECT_FALSE(tables().storyHasReason(held->ref(), kReasonSharedContent)) << "held for undo only";
    EXPECT_TRUE(tables().isRegistered(held->ref()));
    // The story changes while the addition is undone (unrecorded, so the redo stays).
    suspendUndo(1);
    appendStoryText(held, u" Or April.");
    suspendUndo(0);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(manager().holds(stored));
    EXPECT_EQ(textOf(held), u"Sow in March.");
    EXPECT_TRUE(tables().storyHasReason(held->ref(), kReasonSharedContent));
}

TEST_F(SharedManagerTest, RedoingAPictureAdditionBringsBackTheSettingsItHad) {
    PictureContent picture(nullptr, 5);
    picture.scaleAcross = 0x8000;
    picture.pictureAngle = 0x2D0000;
    SharedPictureItem item(nullptr, &picture, false, "Leaf");
    auto* stored = static_cast<SharedPictureItem*>(manager().addItem(&item));
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_FALSE(manager().holds(stored));
    stored->content->scaleAcross = 0x30000;
    stored->content->pictureAngle = 0;
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(manager().holds(stored));
    EXPECT_EQ(stored->content->scaleAcross, 0x8000);
    EXPECT_EQ(stored->content->pictureAngle, 0x2D0000);
}

TEST_F(SharedManagerTest, AStoredItemIsLockedWithItsContent) {
    ItemObject* box = textBox(10, u"Locks");
    Story* story = shown(box);
    SharedTextItem text(&tables(), story->ref(), false, "Text");
    SharedStoryItem whole(&tables(), story->ref(), false, "Story");
    SharedContentItem* storedText = manager().addItem(&text);
    SharedContentItem* storedStory = manager().addItem(&whole);
    ASSERT_NE(storedText, nullptr);
    ASSERT_NE(storedStory, nullptr);
    auto locked = [](SharedContentItem* item) { return !registryPermits(item->listeners, kRegistryModeChange); };
    Story* held = static_cast<SharedStoryItem*>(storedStory)->story();
    held->listeners().setLocked(true);
    EXPECT_FALSE(locked(storedText)) << "a text item does not follow a story";
    EXPECT_TRUE(locked(storedStory));
    held->listeners().setLocked(false);
    held->buffer()->listeners().setLocked(true);
    EXPECT_TRUE(locked(storedText));
    EXPECT_TRUE(locked(storedStory));
    // Let go, the item leaves its content's registries; undo stores it again under them.
    ASSERT_EQ(manager().removeItem(storedText), 0);
    EXPECT_FALSE(locked(storedText));
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_TRUE(locked(storedText));
    held->buffer()->listeners().setLocked(false);
    EXPECT_FALSE(locked(storedText));
}

TEST_F(SharedManagerTest, UndoingABoxRemovalMakesItsPageItemsUsersAgain) {
    ItemObject* member = put(kItemPlain, 10);
    SharedBoxItem* box = addPlainBox(member, 30, "Rule");
    ASSERT_NE(box, nullptr);
    ItemObject* user = put(kItemPlain, 11);
    ASSERT_EQ(box->shareWith(user), 0);
    breakUndoMerge(1);
    ASSERT_EQ(manager().removeItem(box), 0);
    EXPECT_FALSE(manager().holds(box));
    EXPECT_EQ(user->attributeMarks.count(30), 0u) << "the user keeps its look as its own";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_TRUE(manager().holds(box));
        EXPECT_TRUE(box->uses(user));
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_FALSE(manager().holds(box));
        EXPECT_EQ(user->attributeMarks.count(30), 0u);
    }
}

// A layout that leaves the project (hook 575) takes with it the page items that a box's
// record keeps there, so that no item of a later layout under a recorded id is taken for
// one of them; another layout's leaving, or none, changes nothing.
TEST_F(SharedManagerTest, ALayoutLeavingForgetsTheBoxUsersRecordedThere) {
    // The program's own registrations are live, as once the built-in module has started.
    flushPendingHookRegistrations(kProgramOwnerCode);
    ItemObject* member = put(kItemPlain, 10);
    SharedBoxItem* box = addPlainBox(member, 30, "Rule");
    ASSERT_NE(box, nullptr);
    ItemObject* user = put(kItemPlain, 11);
    ASSERT_EQ(box->shareWith(user), 0);
    const DocumentIndex other = addLayout(project_, "Paths");
    auto layoutLeaves = [](DocumentIndex index) {
        ProjectLayoutBlock block{};
        block.index = static_cast<int16_t>(index);
        callHookHandlers(kHookAllModules, kHookLayoutRemoved, &block, 0, nullptr);
    };
    std::unique_ptr<UndoRecord> made(makeSharedContentUndoRecord(kSharedNoContentBoxCode, &manager(), box, false));
    auto* record = dynamic_cast<SharedBoxUndoRecord*>(made.get());
    ASSERT_NE(record, nullptr);
    const std::vector<BoxUserKey> recorded{{layout().documentId, 11}};
    EXPECT_EQ(record->memberStates(), recorded);
    layoutLeaves(other);
    layoutLeaves(-1);
    EXPECT_EQ(record->memberStates(), recorded);
    layoutLeaves(index_);
    EXPECT_TRUE(record->memberStates().empty());
    // A record that is gone is called no more: its registration went with it.
    made.reset();
    layoutLeaves(index_);
    layoutLeaves(other);
}

// A picture item an undo record keeps counts in its registry as a temporary hold, not as
// a shared item's use; it counts as the item's again when undo brings it back, and its
// last holder lets the content go.
TEST_F(SharedManagerTest, ARemovedPictureItemCountsAsHeldByUndoUntilItComesBack) {
    PictureRegistry& registry = *layout().model->pictureRegistry;
    PictureContent* shown = registry.createContent(kReasonDocumentBox, put(kItemPictureBox, 10), nullptr);
    SharedPictureItem pic(&registry, shown, false, "Leaf");
    auto* stored = static_cast<SharedPictureItem*>(manager().addItem(&pic));
    ASSERT_NE(stored, nullptr);
    PictureContent* held = stored->content;
    ASSERT_EQ(registry.reasonCount(*held, kReasonSharedItem), 2) << "the item and the one stored";
    breakUndoMerge(1);
    ASSERT_EQ(manager().removeItem(stored), 0);
    auto counts = [&] { return std::make_pair(registry.reasonCount(*held, kReasonSharedItem), registry.reasonCount(*held, kReasonUndo)); };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(counts(), std::make_pair(1, 1)) << "removed";
        ASSERT_TRUE(history().undoSteps(1, 1));
        ASSERT_TRUE(manager().holds(stored));
        EXPECT_EQ(counts(), std::make_pair(2, 0)) << "back";
        ASSERT_TRUE(history().redoSteps(1));
        ASSERT_FALSE(manager().holds(stored));
    }
    EXPECT_EQ(counts(), std::make_pair(1, 1));
}

// Modules hear of the last use going and may refuse a removal.
TEST_F(SharedManagerTest, ModulesAreToldAndAsked) {
    static std::vector<std::string> told;
    told.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookSharedItemLeaving, [](void* block) -> int32_t {
        const auto* b = static_cast<SharedItemLeavingBlock*>(block);
        auto* item = static_cast<SharedContentItem*>(ObjectFromRef(b->item));
        told.push_back(std::string(item ? item->name.view() : "none") + " " + std::to_string(b->recordIt));
        return 0;
    }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    ASSERT_EQ(registerHookHandler(kHookMayRemoveSharedItem, [](void* block) -> int32_t {
        auto* b = static_cast<SharedItemRemovalQuestion*>(block);
        auto* item = static_cast<SharedContentItem*>(ObjectFromRef(b->item));
        if (item && item->name.view() == "Kept") b->answer = 1;
        return 0;
    }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    SharedContentItem* kept = addText(textBox(10, u"a"), "Kept");
    SharedContentItem* gone = addText(textBox(11, u"b"), "Gone");
    EXPECT_FALSE(manager().mayRemove(kept, true));
    EXPECT_TRUE(manager().mayRemove(gone, true));
    EXPECT_EQ(manager().removeItem(gone), 0);
    EXPECT_EQ(told, std::vector<std::string>{"Gone 1"});
}

}  // namespace

namespace {

// Each step of the manager undone and redone leaves exactly the state before it: the
// same objects under the same ids, names and counts.
class SharedUndoExactTest : public SharedManagerTest {
protected:
    std::string state() {
        std::string out;
        for (int32_t id : manager().ids()) {
            const SharedContentItem* item = manager().findById(id);
            if (!item) {
                out += std::to_string(id) + ": none\n";
                continue;
            }
            out += std::to_string(id) + ":" + std::to_string(item->id) + " " + std::to_string(item->typeCode()) + " '" +
                   std::string(item->name.view()) + "' x" + std::to_string(manager().useCount(item));
            if (SharedContentItem* c = item->contentItem())
                out += " content " + std::to_string(c->id) + (manager().holds(c) ? " held" : " loose") +
                       (item->contentShared() ? " shared" : "");
            if (auto* t = dynamic_cast<const SharedTextItem*>(item))
                out += " story " + std::to_string(t->story() ? t->story()->storyId() : 0) +
                       (tables().storyHasReason(t->content, kReasonSharedContent) ? " held" : " free");
            out += "\n";
        }
        for (const auto& [item, count] : manager().items())
            if (manager().findById(item->id) != item) out += "stray " + std::to_string(item->id) + "\n";
        return out + std::to_string(manager().items().size());
    }
    struct Step {
        const char* why;
        std::function<void()> run;
    };
    // Each step changes the state; undone and redone over several cycles it is exactly
    // the state before and after. Each step is left undone when undoLast.
    template <size_t N>
    void expectExactSteps(const Step (&steps)[N], bool undoLast) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.why);
            breakUndoMerge(1);
            const std::string before = state();
            step.run();
            breakUndoMerge(1);
            const std::string after = state();
            EXPECT_NE(after, before);
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                ASSERT_TRUE(history().undoSteps(1, 1));
                EXPECT_EQ(state(), before);
                ASSERT_TRUE(history().redoSteps(1));
                EXPECT_EQ(state(), after);
            }
            if (!undoLast) continue;
            ASSERT_TRUE(history().undoSteps(1, 1));
            EXPECT_EQ(state(), before);
        }
    }
};

TEST_F(SharedUndoExactTest, EveryStepUndoesAndRedoesExactly) {
    ItemObject* box = textBox(10, u"Beans");
    SharedContentItem* text = addText(box, "Beans");
    ItemObject* member = put(kItemPlain, 20);
    SharedBoxItem* rule = addPlainBox(member, 3, "Rule");
    ASSERT_NE(rule, nullptr);
    breakUndoMerge(1);
    addPlainBox(member, 3, nullptr);
    ASSERT_EQ(manager().useCount(rule), 2);
    const std::string start = state();
    const Step steps[] = {
        {"a rename to the longest name", [&] { EXPECT_EQ(manager().rename(text, String(std::string(256, 'b'))), 0); }},
        {"the last removal of a text", [&] { EXPECT_EQ(manager().removeItem(text), 0); }},
        {"an equivalent addition", [&] { addText(box, nullptr); }},
        // A box whose member item went matches nothing, itself included: its use count
        // still comes back as it was.
        {"a counted removal of a box whose member went", [&] {
             forgetItemId(member);
             EXPECT_EQ(manager().removeItem(rule), 0);
         }},
    };
    expectExactSteps(steps, true);
    EXPECT_EQ(state(), start);
    registerItemId(member, layout().documentId, 20);
}

}  // namespace

namespace {

// Every manager step on a box with a content item and on a picture item, undone and
// redone over several cycles: the same objects under the same ids, counts and links.
TEST_F(SharedUndoExactTest, BoxAndPictureStepsUndoAndRedoOverSeveralCycles) {
    ItemObject* member = textBox(10, u"Carrots");
    PictureContent picture(nullptr, 5);
    picture.data = HandleNewClear(4);
    SharedBoxItem* box = nullptr;
    SharedContentItem* pic = nullptr;
    const Step steps[] = {
        // The box's story item is the one stored alone: the box counts a use of it.
        {"a story item added alone", [&] {
             SharedStoryItem alone(&tables(), shown(member)->ref(), false, "Alone");
             ASSERT_NE(manager().addItem(&alone), nullptr);
         }},
        {"a text box with a story item added", [&] { box = addBox(member, 5, "Label"); }},
        {"a picture item added", [&] {
             SharedPictureItem item(nullptr, &picture, false, "Leaf");
             pic = manager().addItem(&item);
         }},
        {"the text box counted again", [&] { addBox(member, 5, nullptr); }},
        {"the text box counted down", [&] { EXPECT_EQ(manager().removeItem(box), 0); }},
        {"the text box removed", [&] { EXPECT_EQ(manager().removeItem(box), 0); }},
        {"the picture item removed", [&] { EXPECT_EQ(manager().removeItem(pic), 0); }},
    };
    expectExactSteps(steps, false);
}

// An observer told of a removal reads the item and its content item while they live.
class ContentObserver : public SharedContentObserver {
public:
    std::string seen;
    void itemRemoved(SharedContentItem* item) override {
        seen += std::string(item->name.view());
        if (SharedContentItem* c = item->contentItem()) seen += "/" + std::string(c->name.view());
        seen += ";";
    }
};

TEST_F(SharedManagerTest, AnObserverReadsARemovedBoxAndItsContentInsideAGroup) {
    ContentObserver observer;
    manager().addObserver(&observer);
    SharedBoxItem* box = addBox(textBox(10, u"Peas"), 5, "Label");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(beginUndoGroup(21, 0, nullptr), 1);
    EXPECT_EQ(manager().removeItem(box), 0);
    endUndoGroup();
    EXPECT_EQ(observer.seen, "Label/inside;");
    manager().removeObserver(&observer);
}

}  // namespace
