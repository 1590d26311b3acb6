// The Undo and Redo commands and the menu texts and tests of the current history.
#include <cstring>

#include "undo/tests/undo_test_support.h"
#include "undo/undo_commands.h"

namespace {

using Log = std::vector<std::string>;

// Two begins leave the action two levels deep, so the command has to close it completely before it
// undoes. Closing commits "half" and "finished" as one entry, which a single undo takes back
// newest first, while "earlier" stays in effect.
TEST_F(UndoTest, UndoFirstClosesTheOpenActionThenUndoesIt) {
    commit("earlier");
    beginUndoAction(14, 0);
    beginUndoAction(14, 0);
    commit("half");
    commit("finished");
    undoCommand(1);
    EXPECT_FALSE(isUndoActionOpen());
    EXPECT_EQ(model_.calls, (Log{"undo finished", "undo half"}));
    redoCommand();
    // marks() lists names alphabetically, so this shows which changes are in effect and not the
    // order in which they were redone.
    EXPECT_EQ(marks(), "earlier finished half");
}

TEST_F(UndoTest, TheCommandsDoNothingInsideAGroupOrWithoutAHistory) {
    commit("c1");
    beginUndoGroup(14, 0, nullptr);
    // The group is still open, so the command must leave "c1" alone; undoing in the middle of a
    // recording would change the state the group started from.
    undoCommand(1);
    EXPECT_TRUE(model_.calls.empty());
    endUndoGroup();
    // With no current document there is no history to act on, and both commands must return
    // without reaching a record.
    switchToDocumentIndex(kNoDocument);
    undoCommand(1);
    redoCommand();
    EXPECT_TRUE(model_.calls.empty());
}

TEST_F(UndoTest, TheRedoTextNamesTheStepThatRedoWouldRedo) {
    std::string text;
    EXPECT_FALSE(undoMenuText(text));
    EXPECT_FALSE(redoMenuText(text));
    commit("first");
    commit("second");
    ASSERT_TRUE(undoMenuText(text));
    EXPECT_EQ(text, "Undo second");
    EXPECT_FALSE(redoMenuText(text)) << "nothing to redo: no text, though Undo has one";
    // The string still held "Undo second" from the call before, so a refusal has to empty it or a
    // menu would show stale text.
    EXPECT_EQ(text, "");
    undoCommand(1);
    ASSERT_TRUE(undoMenuText(text));
    EXPECT_EQ(text, "Undo first");
    ASSERT_TRUE(redoMenuText(text));
    EXPECT_EQ(text, "Redo second") << "from the redo side, not the top of the undo side";
    undoCommand(1);
    EXPECT_FALSE(undoMenuText(text));
    ASSERT_TRUE(redoMenuText(text));
    EXPECT_EQ(text, "Redo first");
}

TEST_F(UndoTest, TheMenuTextBufferHoldsAtMost255CharactersAndAZero) {
    char buffer[kMenuTextBufferSize];
    // Filled with a non-zero byte, so that the zero checked next must have been written by the
    // call.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(undoMenuTextC(buffer));
    EXPECT_EQ(buffer[0], 0);
    commit(std::string(300, 'a'));
    ASSERT_TRUE(undoMenuTextC(buffer));
    // "Undo " and 300 letters make 305 characters; 255 of them are kept and the terminating zero
    // follows.
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_EQ(std::string(buffer, 5), "Undo ");
}

TEST_F(UndoTest, DiscardLastIfMatchingTestsTheFiltersAgainstTheTopItemRecord) {
    EXPECT_FALSE(discardLastIfMatching(0, 0, nullptr)) << "nothing to discard";
    EXPECT_EQ(beginUndoGroup(21, 4, nullptr), 1);
    endUndoGroup();
    int16_t kind = 0, detail = 0;
    // A non-null value that is not dereferenced here; the null seen below must therefore have been
    // stored by the call.
    ItemObject* item = reinterpret_cast<ItemObject*>(1);
    EXPECT_EQ(topUndoStepInfo(&kind, &detail, &item), 0);
    EXPECT_EQ(kind, 21);
    EXPECT_EQ(detail, 4);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(topEntryUndoKind(), 21);

    struct Case { int16_t kind, detail; bool want; const char* why; };
    const Case cases[] = {
        {14, 0, false, "another kind"},
        {21, 5, false, "another detail"},
        {21, 4, true, "both match"},
    };
    // The matching row has to come last, because a match deletes the entry that the other rows are
    // compared with.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(discardLastIfMatching(c.kind, c.detail, nullptr), c.want);
    }
    EXPECT_EQ(history(a_).ownEntryCount(), 0u);
    commit("script");
    EXPECT_EQ(topUndoStepInfo(&kind, &detail, &item), -1) << "no item record on top";
    // kind held 21 until now, so a lookup that finds no item record still writes its output.
    EXPECT_EQ(kind, 0);
    EXPECT_TRUE(discardLastIfMatching(0, 0, nullptr)) << "no filter, any top entry";
    EXPECT_EQ(model_.live, 0);
}

TEST_F(UndoTest, ChangedItemsKeepTheLowestIdPerDocumentUntilTheNextBracket) {
    beginHistoryStepBracket();  // what other steps noted before is not this step's
    endHistoryStepBracket();
    noteChangedItemsFrom(25, 3);
    noteChangedItemsFrom(40, 3);
    noteChangedItemsFrom(9, 4);
    // Document 3 was given 25 and then 40 and keeps 25; document 4 has a minimum of its own, 9.
    EXPECT_EQ(stepChangedItems(), (std::map<int32_t, int32_t>{{3, 25}, {4, 9}}));
    // Opening a bracket empties the notes and suspends recording until the matching end.
    beginHistoryStepBracket();
    EXPECT_TRUE(stepChangedItems().empty());
    EXPECT_TRUE(isUndoSuspended());
    endHistoryStepBracket();
    EXPECT_FALSE(isUndoSuspended());
}

TEST_F(UndoTest, TheTopEntryCapturesTheViewStateAgainIntoEachItemRecord) {
    beginUndoAction(21, 0);
    // Two groups are needed: an action holding one record commits that record unwrapped, and the
    // cast to UndoAction below would give null.
    for (int16_t detail : {1, 2}) {
        beginUndoGroup(21, detail, nullptr);
        endUndoGroup();
    }
    endUndoAction();
    // Changed after the action has closed, so a 5 in the records can come only from the capture
    // that follows.
    record(a_).modifiedState = 5;
    captureViewIntoTopEntry(kCaptureModifiedState);
    auto* action = dynamic_cast<UndoAction*>(history(a_).topEntry(false));
    ASSERT_NE(action, nullptr);
    int captured = 0;
    for (UndoActionNode* node = action->head(); node; node = node->nextNode()) {
        auto* r = dynamic_cast<ItemUndoRecord*>(node->nodeRecord());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->afterViews().modifiedState, 5);
        EXPECT_EQ(r->afterViews().documentId, record(a_).documentId);
        ++captured;
    }
    EXPECT_EQ(captured, 2);
}

}  // namespace

#include <memory>

#include "modules/module_callback_table.h"
#include "toolbox/api_error.h"

namespace {

TEST_F(UndoTest, TheAddOnEntriesReportRefusalsThroughTheErrorPair) {
    struct Case { int32_t got; int32_t want; const char* why; };
    uint32_t serial = 0;
    int16_t depth = -1;
    suspendUndo(1);
    // The calls run here, in row order, while the array is built; the loop below merely compares
    // the results. Recording is therefore suspended before this line, which makes the stored depth
    // 1, and resumed right after it.
    const Case cases[] = {
        {nextUndoSerial(nullptr), 4, "no place for the serial"},
        {nextUndoSerial(&serial), 0, "a serial handed out"},
        {breakUndoMerge(0), 4, "a zero flag"},
        {undoSuspendDepth(nullptr), 4, "no place for the depth"},
        {undoSuspendDepth(&depth), 0, "the depth stored"},
        {discardUndoEntry(1, 0), 12, "nothing pending to discard"},
        {discardLastIfMatchingEntry(0, 0, nullptr), 12, "nothing to discard"},
    };
    suspendUndo(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_EQ(depth, 1);
    uint32_t next = 0;
    nextUndoSerial(&next);
    EXPECT_EQ(next, serial + 1);
    EXPECT_EQ(undoSlotNoOperation(), 0);

    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    EXPECT_EQ(moduleSlotFunction<2821>(*table), &beginUndoGroup);
    EXPECT_EQ(moduleSlotFunction<4260>(*table), &undoSuspendDepth);
}

}  // namespace
