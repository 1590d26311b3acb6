// Removing a module frame style from a document's table is one undo step: undo puts the
// table back as it was, redo takes the style out again.
#include <gtest/gtest.h>

#include <vector>

#include "pictures/frames/frame_style_table.h"
#include "undo/tests/undo_test_support.h"
#include "undo/undo_commands.h"
#include "undo/undo_stack.h"

namespace {

class FrameStyleRemovalUndoTest : public UndoTest {
protected:
    // Pairs come out in table order, so comparing two results checks the order of the entries as
    // well as which are present. The style values are left out, and the test below reads one
    // through frameStyleValue.
    std::vector<std::pair<uint32_t, int16_t>> table() {
        std::vector<std::pair<uint32_t, int16_t>> out;
        for (const FrameStyleEntry& e : frameStyleEntries(&record(a_))) out.emplace_back(e.ownerModule, e.key);
        return out;
    }
};

TEST_F(FrameStyleRemovalUndoTest, ARemovalIsUndoneAndRedoneTenTimes) {
    int16_t key = -1;
    addFrameStyle(0x41424344, &key);
    addFrameStyle(0x45464748, &key);
    addFrameStyle(0x494A4B4C, &key);
    const auto before = table();
    ASSERT_EQ(before.size(), 3u);
    // Key 1 belongs to the second of three styles, so undo has to put the entry back between the
    // other two.
    ASSERT_TRUE(removeFrameStyle(1));
    const auto after = table();
    ASSERT_EQ(after.size(), 2u);
    for (int i = 0; i < 10; ++i) {
        undoCommand(1);
        EXPECT_EQ(table(), before) << i;
        EXPECT_EQ(frameStyleValue(&record(a_), 1), 0x45464748) << i;
        redoCommand();
        EXPECT_EQ(table(), after) << i;
        // -1 is the answer for a key the table lacks.
        EXPECT_EQ(frameStyleValue(&record(a_), 1), -1) << i;
    }
}

TEST_F(FrameStyleRemovalUndoTest, AKeyNotInTheTableRecordsNothing) {
    int16_t key = -1;
    addFrameStyle(0x41424344, &key);
    commit("earlier");
    // Had the refused removal recorded a step, undoCommand(1) would take that one and leave the
    // mark of "earlier" standing.
    EXPECT_FALSE(removeFrameStyle(7));
    EXPECT_EQ(undoNestingDepth(), 0);
    undoCommand(1);
    EXPECT_EQ(marks(), "") << "the step before is the one undone";
    EXPECT_EQ(table().size(), 1u);
}

}  // namespace
