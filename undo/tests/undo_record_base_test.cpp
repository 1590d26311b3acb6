/*
 * Checks what an undo record does by itself, with no history involved. The tests build records of
 * a bare kind and read their flags, serial, kind and menu texts. A new record counts as done and
 * offers undo; after undo() the done bit is off and it offers redo instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "undo/undo_record.h"

namespace {

// A record whose change is only its done bit.
struct PlainRecord : KindedUndoRecord {
    explicit PlainRecord(int16_t kind) : KindedUndoRecord(kind) {}
};

TEST(UndoRecordBase, AFreshRecordDescribesAChangeAlreadyMade) {
    PlainRecord r(14);
    EXPECT_EQ(r.serialId(), 0);
    EXPECT_TRUE(r.isDone());
    EXPECT_EQ(r.flagByte() & UndoRecord::kFinishedFlag, 0);
    EXPECT_TRUE(r.canUndo());
    EXPECT_FALSE(r.canRedo());
}

TEST(UndoRecordBase, SerialsFollowOneAnother) {
    PlainRecord a(14), b(14);
    const int32_t first = a.assignSerial();
    // The counter is shared by the records, so the start value is left open and just the distance
    // of one is checked.
    EXPECT_GT(first, 0);
    EXPECT_EQ(a.serialId(), first);
    EXPECT_EQ(b.assignSerial(), first + 1);
    EXPECT_EQ(b.serialId(), first + 1);
}

TEST(UndoRecordBase, MenuTextsFollowTheDoneBit) {
    PlainRecord r(14);
    std::string text = "left over";
    EXPECT_FALSE(r.redoMenuText(text)) << "the change is in effect";
    EXPECT_EQ(text, "");
    EXPECT_TRUE(r.undoMenuText(text));
    EXPECT_EQ(text, "Undo Change");

    EXPECT_TRUE(r.undo(0));
    EXPECT_FALSE(r.undoMenuText(text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(r.redoMenuText(text));
    EXPECT_EQ(text, "Redo Change");

    PlainRecord unknown(99);
    EXPECT_FALSE(unknown.undoMenuText(text)) << "a kind without texts";
    EXPECT_EQ(text, "");
}

TEST(UndoRecordBase, AKindedRecordAnswersItsKindUntilChanged) {
    PlainRecord r(47);
    EXPECT_EQ(r.undoKind(), 47);
    r.setUndoKind(51);
    EXPECT_EQ(r.undoKind(), 51);
}

}  // namespace
