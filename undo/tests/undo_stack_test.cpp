// The undo stack: groups and actions, what modules are told, commit and folding,
// compaction and its limits, the failure resets and the hook filters.
#include <stdexcept>

#include "items/item_object.h"
#include "items/prototype_items.h"
#include "undo/tests/undo_test_support.h"
#include "undo/undo_commands.h"

namespace {

using Log = std::vector<std::string>;

// An item record that merges with a later one of the same key, so that only the matching
// pass (not the adjacent one) can join records whose keys alternate.
class KeyedItemRecord : public ItemUndoRecord {
public:
    // The counter is held by reference and has to outlive the record. The cast of the null pointer
    // selects the constructor that takes an item.
    KeyedItemRecord(int key, int& live) : ItemUndoRecord(14, 0, static_cast<ItemObject*>(nullptr)), key_(key), live_(live) { ++live_; }
    ~KeyedItemRecord() override { --live_; }
    UndoHistory* history() const override { return currentUndoHistory(); }
    // On a match the later record is deleted and the caller's pointer set to null, which tells the
    // caller to unlink it. When the keys differ or the record is of another class, `next` is left
    // untouched and stays with the caller.
    bool mergeFollowing(UndoRecord*& next) override {
        auto* other = dynamic_cast<KeyedItemRecord*>(next);
        if (!other || other->key_ != key_) return false;
        delete next;
        next = nullptr;
        return true;
    }

private:
    int key_;
    int& live_;
};

TEST_F(UndoTest, NestedGroupsAndPushesInAnActionUndoAndRedoAsOneStep) {
    ASSERT_EQ(beginUndoAction(14, 7), 1);
    ASSERT_EQ(beginUndoAction(14, 7), 1) << "an open action is reused";
    EXPECT_EQ(beginUndoGroup(21, 3, nullptr), 1);
    EXPECT_EQ(beginUndoGroup(14, 5, nullptr), 0) << "inner levels only count";
    UndoRecord* inner = new ScriptRecord(model_, "inner", currentUndoHistory());
    // The result 0 says that nothing was recorded, but the push has still opened a level: two
    // groups and this push make the depth of 3. Each push therefore needs its own endUndoGroup(),
    // whether it was accepted or not.
    EXPECT_EQ(pushUndoRecord(inner), 0);
    EXPECT_EQ(inner, nullptr) << "a push at an inner level is deleted";
    EXPECT_EQ(undoNestingDepth(), 3);
    endUndoGroup();
    endUndoGroup();
    EXPECT_EQ(undoNestingDepth(), 1);
    endUndoGroup();
    // Modules hear of the outermost group alone; the nested 14/5 group and the push inside it
    // leave no message.
    EXPECT_EQ(recorder_.take(), (Log{"487 begin 21/3", "487 end 21/3"}));

    UndoRecord* s1 = new ScriptRecord(model_, "s1", currentUndoHistory());
    EXPECT_EQ(pushUndoRecord(s1), 1);
    endUndoGroup();
    EXPECT_EQ(recorder_.take(), (Log{"487 end 0/0"})) << "a push sends only the end message";
    EXPECT_EQ(history(a_).ownEntryCount(), 0u) << "nothing commits while the action is open";

    // Two begins need two ends. The first end merely lowers the action's count, and the second
    // commits the list to the history.
    endUndoAction();
    EXPECT_TRUE(isUndoActionOpen());
    endUndoAction();
    EXPECT_FALSE(isUndoActionOpen());
    EXPECT_EQ(pendingUndoRecord, nullptr);
    ASSERT_EQ(history(a_).ownEntryCount(), 1u);
    EXPECT_EQ(model_.live, 1) << "the inner push went";
    EXPECT_EQ(undoState(), kUndoIdleWithHistory);

    // Undo walks newest first: the script record, then the group's record in three phases.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(model_.calls, (Log{"undo s1"}));
    // The group was made before s1 and so is undone after it. One 664 message comes first and then
    // two of 488, one for each remaining phase.
    EXPECT_EQ(recorder_.take(), (Log{"664 21/3", "488 21/3", "488 21/3"}));
    // The mark of "inner" survives the undo: its record was deleted at the push, so nothing in the
    // entry can take that change back.
    EXPECT_EQ(marks(), "inner");
    EXPECT_FALSE(history(a_).canUndo());
    EXPECT_TRUE(history(a_).canRedo());

    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(recorder_.take(), (Log{"665 21/3", "489 21/3", "489 21/3"}));
    EXPECT_EQ(model_.calls, (Log{"undo s1", "redo s1"}));
    EXPECT_EQ(marks(), "inner s1");

    // And back once more: the list order survived both reversals.
    model_.calls.clear();
    // A second undo would run in the wrong order if redoing had left the action's list reversed.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(model_.calls, (Log{"undo s1"}));
    EXPECT_EQ(recorder_.take().size(), 3u);
}

TEST_F(UndoTest, AScriptOfActionsIsUndoneToTheStartRedoneToTheEndAndBack) {
    // Entry 1: an action of a kind-21 group and a script record; entry 2: a lone group of
    // kind 14; entry 3: an action of two kind-21 groups.
    beginUndoAction(21, 0);
    beginUndoGroup(21, 1, nullptr);
    endUndoGroup();
    commit("s1");
    endUndoAction();
    // Keeps the next group out of a run with the action before it, so that it forms entry 2 by
    // itself.
    breakUndoMerge(1);
    beginUndoGroup(14, 2, nullptr);
    endUndoGroup();
    beginUndoAction(21, 0);
    for (int16_t detail : {3, 4}) {
        beginUndoGroup(21, detail, nullptr);
        endUndoGroup();
    }
    endUndoAction();
    // The end message after the push carries 0/0, as a script record has no item kind or detail to
    // report.
    EXPECT_EQ(recorder_.take(), (Log{"487 begin 21/1", "487 end 21/1", "487 end 0/0", "487 begin 14/2",
                                     "487 end 14/2", "487 begin 21/3", "487 end 21/3", "487 begin 21/4",
                                     "487 end 21/4"}));
    ASSERT_EQ(history(a_).ownEntryCount(), 3u);

    struct Step { bool undo; Log messages; int32_t undoSteps, redoSteps; };
    // Within an entry, undo sends the newest record's messages first (21/4 before 21/3) and redo
    // the oldest first. In each row the two step counts add up to 3, since moving between the
    // sides neither loses nor adds an entry. Script records do not appear among the messages.
    const Step script[] = {
        {true, {"664 21/4", "488 21/4", "488 21/4", "664 21/3", "488 21/3", "488 21/3"}, 2, 1},
        {true, {"664 14/2", "488 14/2", "488 14/2"}, 1, 2},
        {true, {"664 21/1", "488 21/1", "488 21/1"}, 0, 3},
        {false, {"665 21/1", "489 21/1", "489 21/1"}, 1, 2},
        {false, {"665 14/2", "489 14/2", "489 14/2"}, 2, 1},
        {false, {"665 21/3", "489 21/3", "489 21/3", "665 21/4", "489 21/4", "489 21/4"}, 3, 0},
        {true, {"664 21/4", "488 21/4", "488 21/4", "664 21/3", "488 21/3", "488 21/3"}, 2, 1},
    };
    int i = 0;
    for (const Step& step : script) {
        SCOPED_TRACE(++i);
        if (step.undo)
            undoCommand(1);
        else
            redoCommand();
        EXPECT_EQ(recorder_.take(), step.messages);
        EXPECT_EQ(history(a_).undoStepCount(), step.undoSteps);
        EXPECT_EQ(history(a_).redoStepCount(), step.redoSteps);
        EXPECT_EQ(undoState(), kUndoIdleWithHistory);
    }
    EXPECT_EQ(marks(), "s1") << "the script record was never undone in this run";
}

TEST_F(UndoTest, AnActionCommitsNothingOneRecordAloneOrTheWholeList) {
    // An action that collected nothing must not commit, or the user would get an undo step that
    // changes nothing.
    beginUndoAction(21, 0);
    endUndoAction();
    EXPECT_EQ(history(a_).ownEntryCount(), 0u) << "an empty action leaves the history alone";
    EXPECT_EQ(pendingUndoRecord, nullptr);

    beginUndoAction(21, 0);
    commit("only");
    endUndoAction();
    ASSERT_EQ(history(a_).ownEntryCount(), 1u);
    // One record needs no list around it, so the action is dissolved; its kind 21 moves to the
    // record, so that the menu still names the action and not its single part.
    UndoRecord* single = history(a_).topEntry(false);
    EXPECT_NE(dynamic_cast<ScriptRecord*>(single), nullptr) << "the single record is unwrapped";
    EXPECT_EQ(single->undoKind(), 21) << "and carries the action's kind";
}

TEST_F(UndoTest, StepRecordsCommittedOutsideActionsFoldUntilTheRunBreaks) {
    // Pushes directly instead of through commit(), whose records stand alone in the other tests;
    // folding can be seen only this way.
    auto push = [&](const char* name) {
        UndoRecord* r = new ScriptRecord(model_, name, currentUndoHistory());
        pushUndoRecord(r);
        endUndoGroup();
    };
    push("t1");
    EXPECT_EQ(history(a_).ownEntryCount(), 1u);
    EXPECT_EQ(dynamic_cast<UndoAction*>(history(a_).topEntry(false)), nullptr) << "the first stands alone";
    // The first record stood alone until now; the second makes the history wrap both in an action,
    // and t3 then joins the same entry.
    push("t2");
    push("t3");
    ASSERT_EQ(history(a_).ownEntryCount(), 1u);
    auto* folded = dynamic_cast<UndoAction*>(history(a_).topEntry(false));
    ASSERT_NE(folded, nullptr);
    breakUndoMerge(1);
    push("t4");
    EXPECT_EQ(history(a_).ownEntryCount(), 2u) << "breakUndoMerge starts a new run";

    // Two steps suffice for four records: t4 is one entry, and t3, t2 and t1 share the other.
    ASSERT_TRUE(history(a_).undoSteps(2, 0));
    EXPECT_EQ(model_.calls, (Log{"undo t4", "undo t3", "undo t2", "undo t1"}));
}

TEST_F(UndoTest, AFailingRecordInsideAnActionLeavesTheDocumentAsBeforeTheUndo) {
    beginUndoAction(14, 0);
    commit("s1");
    commit("s2");
    commit("s3");
    endUndoAction();
    model_.failing = {"s2"};
    const std::string before = marks();

    EXPECT_FALSE(history(a_).undoSteps(1, 0));
    // The walk stops at s2, and s3, which was already undone, is redone. s1 is not reached.
    // Without this the document would be left half way through a step.
    EXPECT_EQ(model_.calls, (Log{"undo s3", "undo s2", "redo s3"}));
    EXPECT_EQ(marks(), before);
    EXPECT_TRUE(history(a_).canUndo()) << "the step stays on the undo side";

    model_.failing.clear();
    model_.calls.clear();
    ASSERT_TRUE(history(a_).undoSteps(1, 0));
    EXPECT_EQ(model_.calls, (Log{"undo s3", "undo s2", "undo s1"})) << "the order was kept";
    EXPECT_EQ(marks(), "");

    // A failure while redoing undoes the records already redone again.
    model_.failing = {"s3"};
    model_.calls.clear();
    EXPECT_FALSE(history(a_).redoSteps(1));
    EXPECT_EQ(model_.calls, (Log{"redo s1", "redo s2", "redo s3", "undo s2", "undo s1"}));
    EXPECT_EQ(marks(), "");
}

TEST_F(UndoTest, AnActionStopsCollectingAtTenThousandRecordsAndDropsThemAtItsEnd) {
    // Committed first so that the end of the test can tell a cleared history from an action that
    // was merely dropped.
    commit("earlier");
    ASSERT_EQ(history(a_).ownEntryCount(), 1u);
    beginUndoAction(14, 0);
    for (int i = 0; i < UndoAction::kMaxRecords; ++i) {
        UndoRecord* r = new ScriptRecord(model_, "r" + std::to_string(i), currentUndoHistory());
        pushUndoRecord(r);
        endUndoGroup();
    }
    // The 10,000 collected records and "earlier" are alive together.
    EXPECT_EQ(model_.live, UndoAction::kMaxRecords + 1);
    UndoRecord* extra = new ScriptRecord(model_, "extra", currentUndoHistory());
    pushUndoRecord(extra);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(model_.live, UndoAction::kMaxRecords + 1) << "the 10,001st is deleted at once";
    endUndoGroup();
    // A list that was cut short cannot undo the whole action, and entries from before it would no
    // longer fit the document. So the action is not committed, and "earlier" goes as well.
    endUndoAction();
    EXPECT_EQ(model_.live, 0) << "the records are dropped and the history cleared";
    EXPECT_EQ(history(a_).ownEntryCount(), 0u);
}

TEST_F(UndoTest, TheMatchingPassRunsBelowFourThousandRecordsOnly) {
    struct Case { int records; int remaining; const char* why; };
    const Case cases[] = {
        {3999, 2, "both matching passes join every record of a key"},
        {4000, 4000, "from 4,000 records only the adjacent pass runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int live = 0;
        beginUndoAction(14, 0);
        for (int i = 0; i < c.records; ++i) {
            // Keys alternate 0, 1, 0, 1, so no two neighbours can merge and any reduction comes
            // from the matching passes. 3,999 records shrink to one per key, which is 2; at 4,000
            // the count stays as it was.
            UndoRecord* r = new KeyedItemRecord(i % 2, live);
            pushUndoRecord(r);
            endUndoGroup();
        }
        endUndoAction();
        EXPECT_EQ(live, c.remaining);
        auto* action = dynamic_cast<UndoAction*>(history(a_).topEntry(false));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->recordCount(), c.remaining);
        // The records hold a reference to `live`, so they have to be deleted before this round of
        // the loop ends.
        history(a_).clear();
        EXPECT_EQ(live, 0);
    }
}

TEST_F(UndoTest, AdjacentRecordsOfOneKeyMergeWhenTheActionCloses) {
    beginUndoAction(14, 0);
    for (const char* key : {"x", "x", "y", "x"}) {
        // The key, and not the name, decides whether records merge; the number appended to the
        // name just tells them apart.
        UndoRecord* r = new ScriptRecord(model_, std::string(key) + std::to_string(model_.live), currentUndoHistory(), 14, true, key);
        pushUndoRecord(r);
        endUndoGroup();
    }
    endUndoAction();
    auto* action = dynamic_cast<UndoAction*>(history(a_).topEntry(false));
    ASSERT_NE(action, nullptr);
    // The last x stays separate because y lies between, although the list is far below 4,000.
    // These are not item records, and for them just neighbours are joined.
    EXPECT_EQ(action->recordCount(), 3) << "x x y x: the second x merges into the first";
}

TEST_F(UndoTest, AnActionOfNonStepsTakesKindZero) {
    beginUndoAction(14, 0);
    commit("n1", nullptr, false);
    commit("n2", nullptr, false);
    // None of the records is a step, so the kind 14 given at the start is dropped: an entry of
    // that kind would count as a step of its own.
    endUndoAction();
    UndoRecord* top = history(a_).topEntry(false);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->undoKind(), 0);
}

TEST_F(UndoTest, DiscardingTheTopGroupRecordTakesItOutOfTheActionFirst) {
    beginUndoAction(14, 0);
    commit("kept");
    UndoRecord* r = new ScriptRecord(model_, "dropped", currentUndoHistory());
    ASSERT_EQ(pushUndoRecord(r), 1);
    // While an action is open the record is also linked in the action's list. It has to be
    // unlinked before it is deleted, or the later undo would walk over freed memory.
    EXPECT_TRUE(discardUndo(1, true));
    EXPECT_EQ(model_.live, 1) << "deleted once, and no longer in the action's list";
    // Discarding removes the record but not the level its push opened, so the matching end is
    // still due.
    endUndoGroup();
    endUndoAction();
    EXPECT_EQ(marks(), "dropped kept") << "the marks only say what was made";
    model_.calls.clear();
    ASSERT_TRUE(history(a_).undoSteps(1, 0));
    EXPECT_EQ(model_.calls, (Log{"undo kept"}));

    // Outside an action the top record is the pending record itself.
    UndoRecord* alone = new ScriptRecord(model_, "alone", currentUndoHistory());
    // No action is open now, so the discard has to clear pendingUndoRecord too; otherwise the next
    // end would commit a deleted record.
    ASSERT_EQ(pushUndoRecord(alone), 1);
    EXPECT_TRUE(discardUndo(1, true));
    EXPECT_EQ(pendingUndoRecord, nullptr);
    endUndoGroup();
    EXPECT_FALSE(discardUndo(1, false)) << "nothing pending";
    EXPECT_FALSE(discardUndo(0, false));
}

TEST_F(UndoTest, KindZeroRecordsNothingSendsNothingAndClearsTheHistory) {
    commit("before");
    recorder_.take();
    // Kind 0 announces a change that cannot be undone. Older entries could no longer be applied to
    // the changed document, which is why "before" goes.
    EXPECT_EQ(beginUndoGroup(0, 0, nullptr), 0);
    endUndoGroup();
    EXPECT_EQ(history(a_).ownEntryCount(), 0u);
    EXPECT_EQ(recorder_.take(), (Log{"487 end 0/0"})) << "only the end message of the outermost end";
}

TEST_F(UndoTest, AKindWithoutRecordClassResetsAndKeepsRecordingClosedUntilReset) {
    commit("before");
    EXPECT_EQ(beginUndoGroup(99, 0, nullptr), 0);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kUndoKindError);
    EXPECT_EQ(history(a_).ownEntryCount(), 0u) << "the failure reset clears every history";
    endUndoGroup();
    // One begin and one end would normally give 0. The level left over keeps later pushes from
    // recording until resetUndo() sets the count back.
    EXPECT_EQ(undoNestingDepth(), 1);
    UndoRecord* r = new ScriptRecord(model_, "ignored", currentUndoHistory());
    EXPECT_EQ(pushUndoRecord(r), 0);
    endUndoGroup();
    resetUndo();
    EXPECT_EQ(undoNestingDepth(), 0);
    commit("after");
    EXPECT_EQ(history(a_).ownEntryCount(), 1u);
}

TEST_F(UndoTest, UndoLastChangeCancelsThePendingRecordOrUndoesTheTopForGood) {
    UndoRecord* r = new ScriptRecord(model_, "pending", currentUndoHistory());
    ASSERT_EQ(pushUndoRecord(r), 1);
    // With a record pending, the call undoes and deletes that record instead of touching the
    // history.
    EXPECT_EQ(undoLastChange(false), 0);
    EXPECT_EQ(model_.calls, (Log{"undo pending"}));
    EXPECT_EQ(model_.live, 0);
    // The push opened a level that nothing has ended; the reset removes it so that the next commit
    // is an outermost one again.
    resetUndo();

    commit("done");
    model_.calls.clear();
    EXPECT_EQ(undoLastChange(true), 0);
    EXPECT_EQ(model_.calls, (Log{"undo done"}));
    // The undone record is deleted instead of moving to the redo side, which leaves nothing for
    // the next call, and that returns -1.
    EXPECT_FALSE(history(a_).canRedo()) << "the undone step cannot be redone";
    EXPECT_EQ(undoLastChange(true), -1);
}

TEST_F(UndoTest, SuspensionCountsWithTheNestingAndAnUnmatchedResumeDoesNotStick) {
    suspendUndo(1);
    EXPECT_TRUE(isUndoSuspended());
    UndoRecord* r = new ScriptRecord(model_, "suspended", currentUndoHistory());
    EXPECT_EQ(pushUndoRecord(r), 0);
    // A refused push still raised the count, so it needs its end before the suspension is lifted.
    endUndoGroup();
    suspendUndo(0);
    EXPECT_FALSE(isUndoSuspended());
    // One resume too many must stop at 0. A count of -1 would make the next group look as if it
    // were not the outermost one, or leave a later suspension without effect.
    suspendUndo(0);
    EXPECT_EQ(undoNestingDepth(), 0);
    commit("recorded");
    EXPECT_EQ(history(a_).ownEntryCount(), 1u);
}

class LooseItem : public ItemObject {
public:
    // The document id is fixed by the test, so an item can claim to lie in a document that does
    // not exist.
    explicit LooseItem(int32_t documentId) : documentId_(documentId) {}
    int32_t itemDocumentId() const override { return documentId_; }

private:
    int32_t documentId_;
};

TEST_F(UndoTest, AGroupForAnItemOutsideAnyRecordingDocumentTellsModulesButRecordsNothing) {
    struct Case { int32_t documentId; const char* why; };
    const Case cases[] = {{0, "an item in no document"}, {30000, "an id that no open document has"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LooseItem item(c.documentId);
        EXPECT_EQ(beginUndoGroup(14, 2, &item), 0);
        // A null entry is put on the stack for a group without a record, so that the matching end
        // still finds one entry to remove. That end has no kind to report and sends 0/0.
        ASSERT_EQ(undoGroupStack.size(), 1u);
        EXPECT_EQ(undoGroupStack.back(), nullptr);
        endUndoGroup();
        EXPECT_EQ(recorder_.take(), (Log{"487 begin 14/2", "487 end 0/0"}));
        EXPECT_EQ(history(a_).ownEntryCount(), 0u);
    }
}

// A group opened for an item that records nothing records nothing inside it either: a
// record pushed at its level or in groups nested in it is deleted, in an open action and
// outside one, and the history is left as it was.
TEST_F(UndoTest, RecordsPushedInsideAGroupThatRecordsNothingAreDropped) {
    struct Case { bool action; int32_t depth; const char* why; };
    const Case cases[] = {
        {true, 0, "inside an action, at the group's own level"},
        {true, 2, "inside an action, in groups nested in it"},
        {false, 0, "outside any action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.action) {
            // An open action adds no nesting level, so the depth checked further down is 0 with or
            // without it.
            ASSERT_EQ(beginUndoAction(45, 0), 1);
        }
        LooseItem item(0);
        EXPECT_EQ(beginUndoGroup(14, 2, &item), 0);
        ASSERT_EQ(undoGroupStack.back(), nullptr);
        // These groups name no item and could record by themselves; it is the group around them
        // that prevents it.
        for (int32_t i = 0; i < c.depth; ++i) beginUndoGroup(14, 3, nullptr);
        for (const char* name : {"first", "second"}) {
            UndoRecord* r = new ScriptRecord(model_, name, currentUndoHistory());
            EXPECT_EQ(pushUndoRecord(r), 0);
            EXPECT_EQ(r, nullptr);
            // Each refused push is ended at once, so "second" arrives at the same depth as
            // "first".
            endUndoGroup();
        }
        for (int32_t i = 0; i < c.depth; ++i) endUndoGroup();
        endUndoGroup();
        EXPECT_EQ(undoNestingDepth(), 0);
        if (c.action) endUndoAction();
        EXPECT_TRUE(undoGroupStack.empty());
        EXPECT_EQ(model_.live, 0) << "every record pushed was deleted";
        EXPECT_EQ(history(a_).ownEntryCount(), 0u);
        clearUndoAndHistory();
        recorder_.take();
    }
}

// An item of a recording document records nothing while it is marked as recording no
// undo, while its spread's companion is being made, or when it is a default item.
TEST_F(UndoTest, AGroupForAnItemMarkedOrOnABusySpreadRecordsNothing) {
    struct Case { bool noUndoBit, busySpread, records; const char* why; };
    const Case cases[] = {
        {false, false, true, "a plain item records"},
        {true, false, false, "bit 5 of the first flag word"},
        {false, true, false, "the spread's companion is being made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Declared before the item that links to it, so that it is destroyed after the item.
        SpreadRecord spread(record(a_).documentId);
        LooseItem item(record(a_).documentId);
        item.spreadLink = &spread;
        if (c.noUndoBit) item.firstFlags |= kItemRecordsNoUndo;
        spread.companionBusy = c.busySpread ? 1 : 0;
        beginUndoGroup(14, 2, &item);
        ASSERT_EQ(undoGroupStack.size(), 1u);
        EXPECT_EQ(undoGroupStack.back() != nullptr, c.records);
        endUndoGroup();
        // Emptied while the item and the spread still exist, since the record of the first row was
        // made for this item. It also gives the next row an empty history.
        clearUndoAndHistory();
        recorder_.take();
    }
    beginUndoGroup(14, 2, prototypeOfKind(prototypeItems(), 0));
    ASSERT_EQ(undoGroupStack.size(), 1u);
    EXPECT_EQ(undoGroupStack.back(), nullptr) << "a default item";
    endUndoGroup();
}

TEST_F(UndoTest, AnEndWithoutABeginStillDoesTheOutermostWork) {
    // Without a begin the count is already 0. The end still does its outermost work and sends the
    // message, but must not lower the count further, or the next group would not be treated as
    // outermost and would record nothing.
    endUndoGroup();
    EXPECT_EQ(undoNestingDepth(), 0);
    EXPECT_EQ(recorder_.take(), (Log{"487 end 0/0"}));
    EXPECT_EQ(beginUndoGroup(21, 1, nullptr), 1) << "the count did not go below 0";
    endUndoGroup();
    EXPECT_EQ(history(a_).ownEntryCount(), 1u);
}

// Hook filters.
class ScrapItem : public ItemObject {};
// At namespace scope, so that the test lambda can compare addresses without capturing anything.
ScrapItem gScrapItem;

// Adds nothing of its own to the result, so a non-zero answer in the table below comes from the
// filter.
int32_t answerZero(void*) { return 0; }
int32_t throwing(void*) { throw std::runtime_error("handler failed"); }

// Stands in for a hook's parameter block. The eight reserved bytes put the two item references at
// byte offsets 8 and 12, where they have to stay for the filter to find them.
struct ItemBlock {
    uint8_t reserved[8];
    uint32_t at8;
    uint32_t at12;
    uint8_t rest[12];
};

TEST_F(UndoTest, TheHookFilterRefusesScrapItemsWhileBusyAndHookTenSuspendsRecording) {
    installUndoHookFilters();
    setScrapItemTest([](const ItemObject* item) { return item == &gScrapItem; });
    for (int16_t hook : {36, 52, 992, 10}) registerHookHandler(hook, answerZero, kHookModeInTurn, 500, nullptr);
    ItemBlock block{};
    // Set once for all rows, so even the first row carries a scrap item here and passes just
    // because undo is idle.
    block.at12 = ObjectRefOf(&gScrapItem);

    struct Case { int16_t hook; int16_t state; uint32_t at8; int32_t want; const char* why; };
    const uint32_t scrap = ObjectRefOf(&gScrapItem);
    const Case cases[] = {
        {36, kUndoIdle, 0, 0, "hook 36 passes while idle"},
        {36, kUndoUndoing, 0, kUndoHookRefused, "hook 36 with a scrap item at +12 is refused while undoing"},
        {52, kUndoIdle, scrap, kUndoHookRefused, "hook 52 naming a scrap item is refused even when idle"},
        {992, kUndoUndoing, scrap, 0, "hook 992 is never refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        undoStateWord = c.state;
        block.at8 = c.at8;
        EXPECT_EQ(callHookHandlers(kHookAllModules, c.hook, &block, 0, nullptr), c.want);
    }
    // The loop left the state at undoing; the push tried below must be refused because of the hook
    // and not because of this state.
    undoStateWord = kUndoIdle;

    // Hook 10 from a module below interface level 20: nothing is recorded meanwhile.
    registerHookHandler(10, [](void*) -> int32_t {
        // Tried from inside the handler, where undoDisabled is 1: the push returns 0, and its
        // level still has to be ended.
        UndoRecord* r = new UndoRecord(14);
        EXPECT_EQ(pushUndoRecord(r), 0);
        endUndoGroup();
        EXPECT_EQ(undoDisabled, 1);
        return 0;
    }, kHookModeInTurn, 600, nullptr);
    callHookHandlers(kHookAllModules, 10, nullptr, 0, nullptr);
    EXPECT_EQ(undoDisabled, 0);

    // A handler that throws must not leave recording off for the rest of the run.
    registerHookHandler(10, throwing, kHookModeInTurn, 700, nullptr);
    // The exception reaches the caller, and undoDisabled is back at 0 all the same, so it has to
    // be restored on the way out of the call and not just after a normal return.
    EXPECT_THROW(callHookHandlers(kHookAllModules, 10, nullptr, 0, nullptr), std::runtime_error);
    EXPECT_EQ(undoDisabled, 0);
    // The reference, the item test and the filters belong to the whole process, so they are given
    // back here before other tests run.
    ObjectRefRelease(&gScrapItem);
    setScrapItemTest(nullptr);
    removeUndoHookFilters();
}

}  // namespace

// Groups that record nothing are closed while the suspender lives, so that the work inside
// makes an action of its own, and so is a group that records inside an open action (the
// work joins that action); such a group with no action open, or undo in progress, is left.
TEST_F(UndoTest, TheNestingSuspenderClosesOnlyGroupsThatRecordNothing) {
    struct Case {
        const char* why;
        // Levels added straight to the counter with no group behind them, which is how levels that
        // record nothing are imitated.
        int32_t nesting;
        bool recordingGroup;
        int16_t state;
        // The depth expected while the suspender lives: 0 if it closed the levels, otherwise the
        // depth from before.
        int32_t inside;
        bool action = false;  // the group lies in an open action
    };
    const Case cases[] = {
        {"two levels that record nothing", 2, false, kUndoIdle, 0},
        {"no level open", 0, false, kUndoIdle, 0},
        {"a group that records stays open", 0, true, kUndoIdle, 1},
        {"a group that records inside an open action", 0, true, kUndoIdle, 0, true},
        {"while undoing", 2, false, kUndoUndoing, 2},
        {"while redoing", 2, false, kUndoRedoing, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.action) {
            ASSERT_EQ(beginUndoAction(14, 0), 1);
        }
        if (c.recordingGroup) {
            ASSERT_EQ(beginUndoGroup(21, 3, nullptr), 1);
        }
        undoNesting += c.nesting;
        const int32_t before = undoNestingDepth();
        {
            // The state is set before the suspender is built, because the suspender decides by it.
            // Destruction runs the other way round, so the levels come back before the old state
            // does.
            UndoStateGuard state(c.state, true);
            UndoNestingSuspender suspend;
            EXPECT_EQ(undoNestingDepth(), c.inside);
            // A suspender that found no level open also reports that it suspended, as the second
            // row shows: the answer tells whether an action can be opened inside, not whether
            // levels were taken away.
            EXPECT_EQ(suspend.suspended(), c.state == kUndoIdle && c.inside == 0);
            if (c.inside == 0) {
                // The work inside opens and closes an action of its own.
                ASSERT_EQ(beginUndoAction(14, 0), 1);
                UndoRecord* r = new ScriptRecord(model_, "inside", currentUndoHistory());
                EXPECT_EQ(pushUndoRecord(r), 1);
                endUndoGroup();
                endUndoAction();
                EXPECT_EQ(undoNestingDepth(), 0);
            }
        }
        // Whatever the work inside did, the groups around it must find their old depth, or their
        // own ends would no longer match.
        EXPECT_EQ(undoNestingDepth(), before);
        undoNesting -= c.nesting;
        // The real group is ended after the artificial levels are taken off, and the action last,
        // which mirrors the order in which they were opened.
        if (c.recordingGroup) endUndoGroup();
        if (c.action) endUndoAction();
        EXPECT_EQ(undoNestingDepth(), 0);
        recorder_.take();
    }
}
