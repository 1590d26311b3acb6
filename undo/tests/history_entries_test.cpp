// The add-on entries that read and step a layout's undo history.
#include <cstring>
#include <functional>

#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/history_entries.h"
#include "undo/tests/undo_test_support.h"
#include "undo/undo_kinds.h"

namespace {

using Log = std::vector<std::string>;

TEST_F(UndoTest, HistoryEntriesCheckTheIdFirstThenTheOut) {
    const DocumentId id = record(a_).documentId;
    int32_t out = 0;
    struct Case { const char* why; std::function<int32_t()> call; int32_t want; };
    // The wanted code follows the position of the bad argument: 4 for the first, 5 for the second,
    // 7 for the fourth. Rows with both a bad id and a null out want 4, which proves the id is
    // checked first.
    const Case cases[] = {
        {"undo count, id -1, null out", [] { return historyUndoStepCount(-1, nullptr); }, 4},
        {"undo count, unknown id", [&] { return historyUndoStepCount(9999, &out); }, 4},
        {"undo count, null out", [&] { return historyUndoStepCount(id, nullptr); }, 5},
        {"redo count, id -1", [&] { return historyRedoStepCount(-1, &out); }, 4},
        {"redo count, null out", [&] { return historyRedoStepCount(id, nullptr); }, 5},
        {"step, id -1, null out", [] { return historyStepAt(-1, 1, 0, nullptr); }, 4},
        {"step, null out", [&] { return historyStepAt(id, 1, 0, nullptr); }, 7},
        {"names, null history", [] { char b[kHistoryNamesBufferSize]; return historyStepNames(nullptr, b); }, 4},
        {"names, null buffer", [&] { return historyStepNames(&history(a_), nullptr); }, 5},
        {"checkpoint, id -1", [] { return historySetCheckpoint(-1); }, 4},
        {"revert, unknown id", [] { return historyRevertToCheckpoint(9999); }, 4},
        {"commit, id -1", [] { return historyCommitCheckpoint(-1); }, 4},
        {"undo count", [&] { return historyUndoStepCount(id, &out); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Planting 77 in both fields exposes an entry that leaves the last error untouched. The
        // final row needs this too: a successful call must set the code back to 0.
        setLastError(77, 77);
        EXPECT_EQ(c.call(), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        EXPECT_EQ(lastErrorSecondary(), 0);
    }
}

TEST_F(UndoTest, HistoryEntriesCountAndFindTheStepsOfEachSide) {
    const DocumentId id = record(a_).documentId;
    commit("first");
    commit("second");
    commit("third");
    // One undo moves "third" to the redo side, leaving two steps to undo and one to redo.
    history(a_).undoSteps(1, 0);
    int32_t undo = -1, redo = -1;
    ASSERT_EQ(historyUndoStepCount(id, &undo), 0);
    ASSERT_EQ(historyRedoStepCount(id, &redo), 0);
    EXPECT_EQ(undo, 2);
    EXPECT_EQ(redo, 1);

    struct Case { uint8_t fromTop; int16_t depth; const char* want; };
    // Any nonzero fromTop, 2 included, picks the undo side and 0 the redo side. Depth 0 is the
    // step next in turn, so with two undo steps depth 1 is "first" and depth 2 finds nothing. A
    // depth that is negative or too large still returns 0 and gives a zero reference.
    const Case cases[] = {{1, 0, "second"}, {1, 1, "first"}, {1, 2, nullptr}, {0, 0, "third"},
                          {0, 1, nullptr}, {1, -1, nullptr}, {2, 0, "second"}, {1, 0x7FFF, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.fromTop) << " " << c.depth);
        // Starting from -1 shows that the zero for a missing step was written by the call.
        int32_t ref = -1;
        ASSERT_EQ(historyStepAt(id, c.fromTop, c.depth, &ref), 0);
        if (!c.want) {
            EXPECT_EQ(ref, 0);
            continue;
        }
        auto* step = static_cast<ScriptRecord*>(ObjectFromRef(static_cast<ObjectRef>(ref)));
        ASSERT_TRUE(step);
        std::string text;
        step->describe(c.fromTop != 0, text);
        EXPECT_NE(text.find(c.want), std::string::npos) << text;
    }

    // A step's reference names nothing once the step is gone.
    int32_t ref = 0;
    ASSERT_EQ(historyStepAt(id, 0, 0, &ref), 0);
    ASSERT_NE(ref, 0);
    history(a_).discardRedo();
    EXPECT_EQ(ObjectFromRef(static_cast<ObjectRef>(ref)), nullptr);
}

TEST_F(UndoTest, HistoryStepNamesFillTheirBuffer) {
    char buffer[kHistoryNamesBufferSize];
    // The 'x' fill makes any byte the call fails to write show up. The layout checked here is 256
    // bytes for the undo name, 256 for the redo name, then one flag byte at 512.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(historyStepNames(&history(a_), buffer), 0);
    EXPECT_EQ(std::string(buffer, 513), std::string(513, '\0')) << "no steps: all zero";

    // A 300-character name forces the cut at 255. Undoing "later" leaves the long name as the
    // newest undo step and puts the short one on the redo side, so both slots are filled.
    commit(std::string(300, 'n'));
    commit("later");
    history(a_).undoSteps(1, 0);
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(historyStepNames(&history(a_), buffer), 0);
    std::string undoText, redoText;
    ASSERT_TRUE(history(a_).stepText(true, undoText, 0));
    ASSERT_TRUE(history(a_).stepText(false, redoText, 0));
    EXPECT_EQ(std::strlen(buffer), 255u) << "cut to 255 and the zero";
    EXPECT_EQ(std::string(buffer), undoText.substr(0, 255));
    EXPECT_EQ(std::string(buffer + 256), redoText);
    // The rest of the redo slot must be zeros up to its end, not just one terminator after the
    // text.
    EXPECT_EQ(std::string(buffer + 256 + redoText.size(), 256 - redoText.size()),
              std::string(256 - redoText.size(), '\0'));
    // The newest undo step here is an ordinary commit, so the flag stays 0.
    EXPECT_EQ(buffer[512], 0);

    // A module's record as the newest undo step sets the last byte.
    const uint32_t program = moduleIdOfCode(kProgramOwnerCode);
    history(a_).discardRedo();
    breakUndoMerge(1);
    ASSERT_EQ(pushModuleUndoRecord(5, program, 0), 1);
    endUndoGroup();
    ASSERT_EQ(historyStepNames(&history(a_), buffer), 0);
    EXPECT_EQ(buffer[512], 1);
}

TEST_F(UndoTest, HistoryCheckpointEntriesRevertAndCommit) {
    const DocumentId id = record(a_).documentId;
    commit("kept");
    ASSERT_EQ(historySetCheckpoint(id), 0);
    commit("trial");
    // Emptying the log leaves only the calls the revert makes. It undoes "trial" alone, because
    // "kept" was committed before the checkpoint was set.
    model_.calls.clear();
    ASSERT_EQ(historyRevertToCheckpoint(id), 0);
    EXPECT_EQ(model_.calls, (Log{"undo trial"}));
    // -1 stands for no checkpoint. Reverting and committing both end in that state, so a new one
    // has to be set before the second half.
    EXPECT_EQ(history(a_).checkpoint(), -1);

    ASSERT_EQ(historySetCheckpoint(id), 0);
    commit("final");
    // Committing drops the checkpoint but keeps the steps made since, so "final" stays undoable,
    // while the reverted "trial" no longer counts.
    ASSERT_EQ(historyCommitCheckpoint(id), 0);
    EXPECT_EQ(history(a_).checkpoint(), -1);
    int32_t undo = 0;
    ASSERT_EQ(historyUndoStepCount(id, &undo), 0);
    EXPECT_EQ(undo, 2) << "kept and final";
}

}  // namespace
