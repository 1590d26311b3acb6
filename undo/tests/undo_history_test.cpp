// The history tree: a project of two layouts with interleaved commits, undone and redone
// several steps at a time, the step limit, checkpoints, deletion and failures.
#include "undo/tests/undo_test_support.h"
#include "undo/undo_commands.h"

namespace {

using Log = std::vector<std::string>;
constexpr int32_t kProject = 7;

// Layouts A and B make up project 7.
class TwoLayoutProject : public ProjectHistoryLinks {
public:
    // Tests may change this list while the links are installed; a document taken out of it stops
    // belonging to the project at the next lookup.
    std::vector<DocumentId> layouts;
    int32_t projectOfDocument(DocumentId id) const override {
        for (DocumentId l : layouts)
            if (l == id) return kProject;
        // -1 stands for "in no project", so a caller must not take it for a project number.
        return -1;
    }
    std::vector<DocumentId> layoutsOfProject(int32_t project) const override {
        return project == kProject ? layouts : std::vector<DocumentId>{};
    }
    std::vector<int32_t> projects() const override { return {kProject}; }
};

class CountingListener : public UndoHistoryListener {
public:
    // Set when the listener is added and null again after its removal, so a test can check both
    // ends of the registration.
    UndoHistory* attached = nullptr;
    int changes = 0;
    void attachHistory(UndoHistory* h) override { attached = h; }
    void historyChanged() override { ++changes; }
};

class ThrowingRecord : public ScriptRecord {
public:
    using ScriptRecord::ScriptRecord;
    // The exception is a bare int32_t and not a std::exception, so whoever runs the step has to
    // catch that type to show the number to the user.
    bool applyUndo(int16_t) override { throw int32_t{-108}; }
};

class HistoryTreeTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        links_.layouts = {record(a_).documentId, record(b_).documentId};
        // Installed before the project's history is fetched. The pointer is to a fixture member,
        // so TearDown has to withdraw it before the fixture is destroyed.
        setProjectHistoryLinks(&links_);
        project_ = projectHistoryOwner(kProject)->history();
        root_ = undoHistoryManager().history();
    }
    void TearDown() override {
        // Cleared first, while the links still name the project's layouts; without the
        // links nothing asks for the project's owner again, so no test sees another's.
        clearUndoAndHistory();
        setProjectHistoryLinks(nullptr);
        dropProjectHistory(kProject);
        UndoTest::TearDown();
    }
    // Commits with the layout the record belongs to current, as a user would make them.
    void commitIn(DocumentIndex layout, const std::string& name, UndoHistory* into = nullptr) {
        // The switch comes before the commit because a record without an explicit history goes to
        // the current one; with `into` given, the layout is current but the entry lands elsewhere.
        switchToDocumentIndex(layout);
        commit(name, into);
    }
    // The interleaved script: A1 P1 B1 A2 P2 B2 (P entries are project-wide).
    void interleave() {
        // The commit order gives the serials their order, on which the expectations below depend.
        // Layout A shows A1 P1 A2 P2 and layout B shows P1 B1 P2 B2; B2 is later than P2, while A2
        // is earlier. The script ends with A current.
        commitIn(a_, "A1");
        commitIn(a_, "P1", project_);
        commitIn(b_, "B1");
        commitIn(a_, "A2");
        commitIn(b_, "P2", project_);
        commitIn(b_, "B2");
        switchToDocumentIndex(a_);
    }
    // Writes the merged entries oldest first with a bar between the undo side and the redo side:
    // "A1 |P2 " means A1 can be undone and P2 redone. The cast below is unchecked, so a history
    // holding an UndoAction must not be passed in.
    std::string timeline(UndoHistory& h) {
        UndoEntries all;
        h.allEntries(all);
        std::string out;
        const int32_t undoable = h.undoableEntryCount(-1);
        for (size_t i = 0; i < all.size(); ++i) {
            if (static_cast<int32_t>(i) == undoable) out += "|";
            out += static_cast<ScriptRecord*>(all[i].record)->name() + " ";
        }
        // When everything can be undone, the loop never reaches the index of the bar, so it is
        // added here; an empty history gives "|" the same way.
        if (static_cast<int32_t>(all.size()) == undoable) out += "|";
        return out;
    }

    TwoLayoutProject links_;
    UndoHistory* project_ = nullptr;
    UndoHistory* root_ = nullptr;
};

TEST_F(HistoryTreeTest, ALayoutsTimelineMergesItsProjectAndTheRootBySerial) {
    interleave();
    commitIn(b_, "R1", root_);
    switchToDocumentIndex(a_);
    EXPECT_EQ(timeline(history(a_)), "A1 P1 A2 P2 R1 |");
    EXPECT_EQ(timeline(history(b_)), "P1 B1 P2 B2 R1 |");
    // The step count covers the merged timeline: A owns just A1 and A2, and P1, P2 and R1 come
    // from its ancestors.
    EXPECT_EQ(history(a_).undoStepCount(), 5);
    EXPECT_EQ(history(a_).entryCount(), 5);
    EXPECT_EQ(history(a_).parentHistory(), project_);
    EXPECT_EQ(project_->parentHistory(), root_);
}

// The clean-up after an operation: the newest step goes unless it is the step that was
// newest before, lies in another history of the timeline or is of another kind.
TEST_F(HistoryTreeTest, WithdrawingTheLatestStepTakesOnlyALayoutsOwnNewStep) {
    commitIn(a_, "A1");
    // Points at A1, which stays alive through the whole test because just A2 is withdrawn; it can
    // therefore be compared with the top entry to the end.
    const UndoRecord* before = history(a_).topEntry(false);
    EXPECT_FALSE(withdrawLatestUndoStep(&history(a_), 0, before)) << "nothing new";
    commitIn(a_, "A2");
    EXPECT_FALSE(withdrawLatestUndoStep(&history(a_), 21, before)) << "another kind";
    // Kind 0 accepts a step of any kind, where 21 in the call before did not match A2.
    EXPECT_TRUE(withdrawLatestUndoStep(&history(a_), 0, before));
    EXPECT_EQ(timeline(history(a_)), "A1 |");
    commitIn(a_, "P1", project_);
    EXPECT_FALSE(withdrawLatestUndoStep(&history(a_), 0, before)) << "the project's step stays";
    EXPECT_EQ(timeline(history(a_)), "A1 P1 |");
    EXPECT_FALSE(withdrawLatestUndoStep(nullptr, 0, nullptr));
}

TEST_F(HistoryTreeTest, UndoingAProjectStepAsksFirstAndTakesTheOtherLayoutsLaterStepsWithIt) {
    interleave();
    // P2 lies in A's timeline, but undoing it also undoes B2, which A does not show.
    int asked = 0;
    AlertSetResponder([&](const AlertRecord& a) {
        ++asked;
        EXPECT_EQ(a.alertId, kHiddenStepsAlert);
        EXPECT_EQ(a.message, kHiddenUndoMessage);
        return kHiddenStepsCancel;
    });
    // Cancelling makes the call return false, and the check has to come before the first record is
    // undone, or B2 would already be gone when the user refuses.
    EXPECT_FALSE(history(a_).undoSteps(1, 0));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(model_.calls.empty()) << "cancelled before anything changed";

    // An answer other than the cancel value lets the step go ahead. B2 is undone before P2 because
    // it was made later and may build on P2.
    AlertSetResponder([&](const AlertRecord&) { return int16_t{1}; });
    ASSERT_TRUE(history(a_).undoSteps(1, 0));
    EXPECT_EQ(model_.calls, (Log{"undo B2", "undo P2"}));
    EXPECT_EQ(timeline(history(a_)), "A1 P1 A2 |P2 ");
    EXPECT_EQ(timeline(history(b_)), "P1 B1 |P2 B2 ");

    // Two more steps in A: A2, then P1, which drags B1 along.
    model_.calls.clear();
    // Undoing a project step takes back whatever is newer in the project's subtree. For P1 that is
    // B1 by now, as A2 has gone as the first of the two steps and P2 and B2 were undone earlier.
    ASSERT_TRUE(history(a_).undoSteps(2, 0));
    EXPECT_EQ(model_.calls, (Log{"undo A2", "undo B1", "undo P1"}));
    EXPECT_EQ(marks(), "A1");
    EXPECT_EQ(history(a_).undoStepCount(), 1);

    // Redo to the end and back, one layout at a time.
    model_.calls.clear();
    // B has four steps to redo, P1 B1 P2 B2, yet five records run, since A2 is older than P2 and
    // has to be in effect before it.
    ASSERT_TRUE(history(b_).redoSteps(4));
    // Redoing P2 first redoes the older subtree entries up to it, A's A2 among them.
    EXPECT_EQ(model_.calls, (Log{"redo P1", "redo B1", "redo A2", "redo P2", "redo B2"}));
    EXPECT_EQ(marks(), "A1 A2 B1 B2 P1 P2");
    EXPECT_FALSE(history(a_).canRedo());
    EXPECT_FALSE(history(b_).canRedo());
    EXPECT_TRUE(history(b_).lastStepWasRedo());
}

TEST_F(HistoryTreeTest, TheStepLimitDropsTheOldestEntriesOfTheTimelineFirst) {
    interleave();
    struct Case { int32_t limit; const char* want; const char* why; };
    const Case cases[] = {
        {-1, "A1 P1 A2 P2 |", "a negative limit keeps every entry"},
        {3, "P1 A2 P2 |", "over the limit the oldest goes first"},
    };
    // The rows share one history and dropped entries do not come back, so the limit that keeps
    // everything is tried first. With 3, A's four entries lose A1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        history(a_).setStepLimit(c.limit);
        EXPECT_EQ(timeline(history(a_)), c.want);
    }
    EXPECT_EQ(timeline(history(b_)), "P1 B1 P2 B2 |") << "A's limit counts A's timeline";

    // With nothing on the undo side the newest redo entries go first.
    AlertSetResponder([](const AlertRecord&) { return int16_t{1}; });
    // Three steps of B are B2, P2 and B1. A2 stays in effect, as it is older than P2 and not part
    // of B's timeline.
    history(b_).undoSteps(3, 0);
    EXPECT_EQ(timeline(history(b_)), "P1 |B1 P2 B2 ");
    // Four entries must become two. P1 is the whole undo side and goes first; then B2 goes,
    // because redo runs oldest first and B1 and P2 can still be redone without it.
    history(b_).setStepLimit(2);
    EXPECT_EQ(timeline(history(b_)), "|B1 P2 ") << "P1 first, then the newest redo entry";
    history(b_).setStepLimit(0);
    EXPECT_EQ(timeline(history(b_)), "|") << "a limit of 0 keeps none";
}

TEST_F(HistoryTreeTest, NonStepEntriesGoWithTheStepTheyFollow) {
    commitIn(a_, "s1");
    commitIn(a_, "n1", nullptr);
    // Make the second a non-step by committing it as one.
    history(a_).clear();
    // Clearing the history deletes records but does not take back their marks, so the model is
    // emptied separately.
    model_.marks.clear();
    commit("s1");
    // The last argument makes the record a non-step: it is no stopping point of its own and is
    // undone and redone together with the step before it.
    commit("n1", nullptr, false);
    commit("n2", nullptr, false);
    // One step takes three records: the walk passes n2 and n1 and stops after s1.
    ASSERT_TRUE(history(a_).undoSteps(1, 0));
    EXPECT_EQ(model_.calls, (Log{"undo n2", "undo n1", "undo s1"}));
    model_.calls.clear();
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(model_.calls, (Log{"redo s1", "redo n1", "redo n2"}));
}

TEST_F(UndoTest, StepsAreUndoneAndRedoneOneAtATimeFromEitherEnd) {
    for (const char* name : {"s1", "s2", "s3"}) commit(name);
    // Single steps down to the start show that the position between the two sides moves correctly
    // at the empty end, where the fourth undo returns false.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(history(a_).undoSteps(1, 0));
    EXPECT_FALSE(history(a_).undoSteps(1, 0)) << "nothing left on the undo side";
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(marks(), "s1");
    ASSERT_TRUE(history(a_).redoSteps(1));
    ASSERT_TRUE(history(a_).undoSteps(1, 0));
    ASSERT_TRUE(history(a_).redoSteps(2));
    EXPECT_FALSE(history(a_).redoSteps(1));
    EXPECT_EQ(model_.calls, (Log{"undo s3", "undo s2", "undo s1", "redo s1", "redo s2", "undo s2",
                                 "redo s2", "redo s3"}));
}

TEST_F(HistoryTreeTest, CountsBelowOneChangeNothingAndANegativeRedoRedoesEverything) {
    interleave();
    CountingListener listener;
    history(a_).addListener(&listener);
    EXPECT_EQ(listener.attached, &history(a_));
    EXPECT_FALSE(history(a_).undoSteps(0, 0));
    EXPECT_TRUE(model_.calls.empty());
    EXPECT_GT(listener.changes, 0) << "listeners are told even so";
    EXPECT_FALSE(undoSuspendCount) << "the bracket opened and closed";

    AlertSetResponder([](const AlertRecord&) { return int16_t{1}; });
    // Ten is more than A's four steps, and the undo simply stops at the start. P2 drags B2 along
    // and P1 drags B1, so no mark is left.
    history(a_).undoSteps(10, 0);
    EXPECT_EQ(marks(), "");
    // The result is false although entries are redone, so a caller cannot use it to tell whether
    // anything happened. B1 comes back because it is older than P2.
    EXPECT_FALSE(history(a_).redoSteps(-1));
    EXPECT_EQ(marks(), "A1 A2 B1 P1 P2") << "B2 lies outside A's timeline";
    // The listener is a local object and must be removed before it goes out of scope, as the
    // history would otherwise keep a dangling pointer.
    history(a_).removeListener(&listener);
    EXPECT_EQ(listener.attached, nullptr);
}

TEST_F(HistoryTreeTest, DeletingTheTopEntryTakesEverythingLaterBelowItsHistory) {
    interleave();
    const int before = model_.live;
    // An index of -1 selects the top entry of the merged timeline, which here belongs to the
    // project and not to A.
    history(a_).deleteEntry(-1, true);  // P2, and B2 after it in the project's subtree
    EXPECT_EQ(model_.live, before - 2);
    EXPECT_EQ(timeline(history(a_)), "A1 P1 A2 |");
    EXPECT_EQ(timeline(history(b_)), "P1 B1 |");
    // P1 is the project's top entry now that P2 is gone. Its serial is the limit: A1 is older and
    // goes too, while B1 and A2 are newer and stay.
    project_->discardThrough(project_->topEntry(false)->serialId());
    EXPECT_EQ(timeline(history(a_)), "A2 |") << "P1 and every older subtree entry went";
    EXPECT_EQ(timeline(history(b_)), "B1 |");
}

TEST_F(HistoryTreeTest, ACheckpointRevertsWhatWasDoneSinceAndBringsTheRedoSideBack) {
    interleave();
    AlertSetResponder([](const AlertRecord&) { return int16_t{1}; });
    history(a_).undoSteps(1, 0);  // B2 and P2 to the redo side
    // The checkpoint sets the redo entries P2 and B2 aside, so that the commits after it cannot
    // cost the user those entries for good.
    history(a_).setCheckpoint(true);
    commitIn(a_, "C1");
    commitIn(a_, "C2");
    EXPECT_EQ(timeline(history(a_)), "A1 P1 A2 C1 C2 |");
    model_.calls.clear();
    history(a_).revertToCheckpoint();
    EXPECT_EQ(model_.calls, (Log{"undo C2", "undo C1"}));
    EXPECT_EQ(timeline(history(a_)), "A1 P1 A2 |P2 ") << "the stashed redo entries are back";
    // The checkpoint reaches up to the project's history, and reverting has to clear it there as
    // well; -1 means none is set.
    EXPECT_EQ(static_cast<LinkedUndoHistory*>(project_)->checkpoint(), -1);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(marks(), "A1 A2 B1 P1 P2");

    // Committed: the stash is deleted and the new entries stay.
    history(a_).undoSteps(1, 0);
    history(a_).setCheckpoint(true);
    commitIn(a_, "C3");
    // Counted after C3 was committed. The stashed records are still alive at this point, so the
    // drop of two below is the work of commitCheckpoint and not of the new commit.
    const int live = model_.live;
    history(a_).commitCheckpoint(true);
    EXPECT_EQ(model_.live, live - 2) << "P2 and B2 were stashed and are gone";
    EXPECT_EQ(timeline(history(a_)), "A1 P1 A2 C3 |");
}

TEST_F(HistoryTreeTest, RevertingWithoutACheckpointUndoesNothing) {
    interleave();
    // With no checkpoint there is no point to go back to, and the call must not fall back to
    // undoing the whole timeline.
    history(a_).revertToCheckpoint();
    EXPECT_TRUE(model_.calls.empty());
    EXPECT_EQ(timeline(history(a_)), "A1 P1 A2 P2 |");
}

TEST_F(HistoryTreeTest, AnExceptionInAStepResetsEveryHistoryAndShowsItsCode) {
    interleave();
    switchToDocumentIndex(a_);
    // Ends any run of folding records, so that the throwing record becomes an entry of its own at
    // the top.
    breakUndoMerge(1);
    UndoRecord* r = new ThrowingRecord(model_, "T", currentUndoHistory());
    pushUndoRecord(r);
    endUndoGroup();
    EXPECT_FALSE(history(a_).undoSteps(1, 0));
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, -108);
    // After an exception the records may no longer fit the document, so all histories are emptied,
    // the project's and B's included.
    EXPECT_EQ(model_.live, 0) << "the failure reset cleared the tree";
    EXPECT_EQ(undoSuspendCount, 0) << "the bracket was closed once";
    resetUndo();
    EXPECT_EQ(undoNestingDepth(), 0);
}

TEST_F(HistoryTreeTest, ClosingALayoutDeletesItsEntriesAndLeavesTheProjectsEntries) {
    interleave();
    const int live = model_.live;
    // B leaves the project before its document closes, so the project no longer names a layout
    // whose history is being deleted.
    links_.layouts = {record(a_).documentId};
    documentTable().closeDocument(b_);
    EXPECT_EQ(model_.live, live - 2) << "B1 and B2 went with B's history";
    EXPECT_EQ(timeline(history(a_)), "A1 P1 A2 P2 |");
}

TEST_F(HistoryTreeTest, AnAbsorbedOrRedundantRecordLeavesTheEntryCountAndTellsListeners) {
    class Absorbing : public ScriptRecord {
    public:
        using ScriptRecord::ScriptRecord;
        // Taking a record means owning it: the incoming one is deleted and the caller's pointer
        // set to null, so that nobody deletes it twice or adds it afterwards.
        bool absorb(UndoRecord*& incoming) override {
            delete incoming;
            incoming = nullptr;
            return true;
        }
    };
    breakUndoMerge(1);
    UndoRecord* first = new Absorbing(model_, "first", currentUndoHistory());
    history(a_).addEntry(first);
    CountingListener listener;
    history(a_).addListener(&listener);
    history(a_).addEntry(new ScriptRecord(model_, "same kind", currentUndoHistory()));
    EXPECT_EQ(history(a_).ownEntryCount(), 1u);
    EXPECT_GT(listener.changes, 0);
    // absorb() above accepts whatever it is offered, so the count of 2 shows that a record of
    // another kind is added without being offered.
    history(a_).addEntry(new ScriptRecord(model_, "other kind", currentUndoHistory(), 21));
    EXPECT_EQ(history(a_).ownEntryCount(), 2u);
    history(a_).removeListener(&listener);
}

TEST_F(UndoTest, TheHistoryShortcutAlternatesBetweenUndoingAndRedoingTheLastStep) {
    EXPECT_FALSE(handleHistoryShortcut(&history(a_), true, kHistoryShortcutModifiers, 'z'))
        << "nothing to undo or redo";
    commit("s1");
    commit("s2");
    struct Case { bool flag; uint16_t modifiers; char key; bool handled; const char* why; };
    const Case cases[] = {
        {true, 9, 'z', false, "another modifier word"},
        {true, 8, 'y', false, "another key"},
        {false, 8, 'z', false, "the view's shortcut flag is off"},
        {true, 8, 'z', true, "undoes s2"},
        {true, 8, 'Z', true, "after an undo: redoes s2"},
        {true, 8, 'z', true, "after a redo: undoes s2 again"},
    };
    // The rows depend on their order. The three refused ones must leave no call behind, and the
    // last three alternate because the key looks at what the previous step was: undo, redo, undo.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(handleHistoryShortcut(&history(a_), c.flag, c.modifiers, c.key), c.handled);
    }
    EXPECT_EQ(model_.calls, (Log{"undo s2", "redo s2", "undo s2"}));
}

}  // namespace
