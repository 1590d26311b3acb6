/*
 * Checks that undoable edits to a text buffer leave records that can take text and selection back
 * and forth. The fixture opens one document and uses its registry, so edits between
 * beginUndoAction and endUndoAction land in that document's history. Plain insertText and
 * deleteText prepare the text without leaving a record. The tests then step through the history,
 * look at how edits merge into records, and make allocations fail during a step.
 */
#include "text/stories/text_change_undo.h"

#include <gtest/gtest.h>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/startup_stage.h"
#include "modules/hook_bus.h"
#include "text/tests/text_test_support.h"
#include "text/tests/undo_document_scope.h"
#include "text/text_attribute_tables.h"
#include "toolbox/memory.h"
#include "undo/undo_entries.h"
#include "undo/undo_history.h"
#include "undo/undo_kinds.h"
#include "undo/undo_stack.h"

namespace {

// One open layout, current, whose model's registry records undo; a story shares one
// buffer of it.
class TextUndo : public ::testing::Test {
protected:
    void SetUp() override {
        DocumentRecord* record = document_.open();
        ASSERT_NE(record, nullptr);
        registry_ = record->model->textAttributeTables->textBufferRegistry();
        ASSERT_TRUE(registry_->recordsUndo());
        buffer_ = registry_->newBuffer(&story_);
    }
    void TearDown() override {
        // The registry comes from the document's model, so the buffer has to be released before
        // the document closes.
        registry_->release(buffer_, &story_);
        document_.close();
    }
    LinkedUndoHistory& history() { return document_.history(); }
    // Inserts one character at a time and sets the caret behind it. For "abc" at 1 the caret ends
    // at 4, which is the selection a redo has to restore.
    void type(const std::u16string& s, int32_t at) {
        for (size_t i = 0; i < s.size(); ++i) {
            const uint16_t c = s[i];
            buffer_->insertTextUndoable(at + int32_t(i), 1, &c);
            registry_->setSelection(buffer_, at + int32_t(i) + 1, at + int32_t(i) + 1, false);
        }
    }
    // Null unless the newest entry is itself a text change record; an action holding several
    // records gives null and has to be walked node by node.
    TextChangeUndoRecord* topRecord() { return dynamic_cast<TextChangeUndoRecord*>(history().topEntry(false)); }

    RecordingStory story_;
    TextBufferRegistry* registry_ = nullptr;
    TextBuffer* buffer_ = nullptr;
    UndoDocumentScope document_;
};

}  // namespace

TEST_F(TextUndo, TypingMergesIntoOneRecordThatUndoesAndRedoesTextAndSelection) {
    const uint16_t start[] = {'[', ']'};
    buffer_->insertText(0, 2, start, kUnitsAreCharacters);
    registry_->setSelection(buffer_, 1, 1, false);
    ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
    type(u"abc", 1);
    endUndoAction();
    EXPECT_EQ(textOf(*buffer_), u"[abc]");
    ASSERT_EQ(history().ownEntryCount(), 1u);
    TextChangeUndoRecord* record = topRecord();
    ASSERT_NE(record, nullptr) << "the action holds the one record, which it gives up";
    EXPECT_EQ(record->itemCount(), 3) << "three typed characters, one record";
    EXPECT_EQ(record->undoKind(), kTextChangeUndoKind);
    EXPECT_EQ(record->detail(), kTextInsertedDetail);

    // Emptied so that the first entry seen afterwards comes from the undo and not from the typing.
    story_.log.clear();
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(textOf(*buffer_), u"[]");
    EXPECT_EQ(buffer_->selectionStart(), 1);
    EXPECT_EQ(buffer_->selectionEnd(), 1);
    EXPECT_EQ(story_.log.front(), "will") << "the story is told of the undo's edits";
    EXPECT_EQ(history().ownEntryCount(), 1u) << "undo records nothing new";
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(textOf(*buffer_), u"[abc]");
    EXPECT_EQ(buffer_->selectionStart(), 4) << "the selection after the typing";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(textOf(*buffer_), u"[]");
}

TEST_F(TextUndo, BackspacingMergesAndPutsTheCharactersBack) {
    const std::u16string s = u"hello";
    buffer_->insertText(0, 5, reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters);
    registry_->setSelection(buffer_, 5, 5, false);
    ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
    // Deletes at 4, 3 and 2, taking "o", "l" and "l". No setSelection is needed, since each
    // deletion pulls the caret back by one, from 5 to 2 in all.
    for (int32_t p = 4; p >= 2; --p) buffer_->deleteTextUndoable(p, 1);
    endUndoAction();
    EXPECT_EQ(textOf(*buffer_), u"he");
    EXPECT_EQ(buffer_->selectionStart(), 2) << "a deletion before the caret moves it";
    ASSERT_NE(topRecord(), nullptr);
    EXPECT_EQ(topRecord()->itemCount(), 3);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(textOf(*buffer_), u"hello");
    EXPECT_EQ(buffer_->selectionStart(), 5);
}

TEST_F(TextUndo, UnrelatedEditsStayApartAndShareTheirMomentOfSelection) {
    ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
    type(u"ab", 0);
    // The text becomes "xab". The typing before it ended at 2, so an insertion at 0 does not
    // continue it and gets its own record; the deletion then removes the x again.
    type(u"x", 0);  // elsewhere in the same text
    buffer_->deleteTextUndoable(0, 1);
    endUndoAction();
    EXPECT_EQ(textOf(*buffer_), u"ab");
    auto* action = dynamic_cast<UndoAction*>(history().topEntry(false));
    ASSERT_NE(action, nullptr);
    std::vector<TextChangeUndoRecord*> records;
    for (UndoActionNode* n = action->head(); n; n = n->nextNode())
        records.push_back(dynamic_cast<TextChangeUndoRecord*>(n->nodeRecord()));
    ASSERT_EQ(records.size(), 3u) << "an insertion elsewhere and a deletion start records of their own";
    int typed = 0, deletions = 0;
    // The records are told apart by content, so the order of the nodes does not matter: two items
    // mark the typing, the deleted detail the deletion, and the rest is the x. The selection is
    // kept at the two ends of the action, before its first edit and after its last.
    for (TextChangeUndoRecord* r : records) {
        ASSERT_NE(r, nullptr);
        if (r->itemCount() == 2) {
            ++typed;
            EXPECT_TRUE(r->hasSelectionBefore());
            EXPECT_FALSE(r->hasSelectionAfter()) << "its end is the next record's start";
        } else if (r->detail() == kTextDeletedDetail) {
            ++deletions;
            EXPECT_FALSE(r->hasSelectionBefore());
            EXPECT_TRUE(r->hasSelectionAfter());
        } else {
            EXPECT_FALSE(r->hasSelectionBefore());
            EXPECT_FALSE(r->hasSelectionAfter());
        }
    }
    EXPECT_EQ(typed, 1);
    EXPECT_EQ(deletions, 1);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(textOf(*buffer_), u"");
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(textOf(*buffer_), u"ab");
}

TEST_F(TextUndo, ADeletionRecordNeverAbsorbsAnotherClassOrAnInsertion) {
    const uint16_t a = 'a';
    buffer_->insertText(0, 1, &a, kUnitsAreCharacters);
    TextChangeUndoRecord deletion(kTextChangeUndoKind, kTextDeletedDetail);
    deletion.addChange(TextChange{TextBufferRef(buffer_), 0, 1, &a});
    UndoRecord* plain = new UndoRecord(14);
    // A refused record stays with the caller and its pointer is not cleared, so the test deletes
    // it.
    EXPECT_FALSE(deletion.absorb(plain));
    ASSERT_NE(plain, nullptr);
    delete plain;
    UndoRecord* insertion = new TextChangeUndoRecord(kTextChangeUndoKind, kTextInsertedDetail);
    // Buffer, position and text are those of the deletion; the detail alone differs and has to
    // cause the refusal.
    static_cast<TextChangeUndoRecord*>(insertion)->addChange(TextChange{TextBufferRef(buffer_), 0, 1, &a});
    EXPECT_FALSE(deletion.absorb(insertion));
    ASSERT_NE(insertion, nullptr);
    delete insertion;
    // The factory makes these records for kind 1.
    UndoRecord* made = makeUndoRecord(kTextChangeUndoKind, kTextInsertedDetail, nullptr);
    EXPECT_NE(dynamic_cast<TextChangeUndoRecord*>(made), nullptr);
    delete made;
}

TEST_F(TextUndo, RecordsKeepTheirBufferAliveAndForgetAGoneRegistry) {
    TextBuffer* held = registry_->newBuffer(nullptr);
    {
        TextBufferRef ref(held);
        // One use is the null sharer from newBuffer, the other the reference. Releasing the first
        // leaves one, so release answers false; the end of the inner block drops the other.
        EXPECT_EQ(registry_->useCount(held), 2);
        EXPECT_FALSE(registry_->release(held, nullptr)) << "the reference is a user";
        EXPECT_EQ(ref.buffer(), held);
    }
    EXPECT_FALSE(registry_->holds(held)) << "the reference was the last user";

    // Made with new so that the registry can go while ref, declared after it, still lives.
    auto* other = new TextBufferRegistry(nullptr, false);
    TextBufferRef ref(other->newBuffer(nullptr));
    EXPECT_NE(ref.buffer(), nullptr);
    delete other;
    EXPECT_EQ(ref.buffer(), nullptr) << "a reference outliving its registry answers null";
}

// A record whose text cannot go back (each allocation failing in turn, and every one from
// there on) fails whole: the undo or redo answers false, every item of it is as it was,
// and the step stays where it was, to be tried again.
TEST_F(TextUndo, AStepThatCannotPutItsTextBackFailsWholeAndStays) {
    constexpr int32_t kPiece = 3000;  // each piece needs blocks of its own
    const std::u16string piece(kPiece, u'p');
    const auto* units = reinterpret_cast<const uint16_t*>(piece.data());
    for (const bool deletion : {true, false}) {
        SCOPED_TRACE(deletion ? "undo of three deletions" : "redo of three insertions");
        buffer_->deleteText(0, buffer_->characterCount(), kUnitsAreCharacters);
        history().clear();
        for (int k = 0; deletion && k < 3; ++k) buffer_->insertText(0, kPiece, units, kUnitsAreCharacters);
        ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
        // Deletions run from the back, at 6000, 3000 and 0, insertions from the front, at 0, 3000
        // and 6000. Each adjoins the one before, so the three merge into one record.
        for (int k = 0; k < 3; ++k) {
            if (deletion)
                buffer_->deleteTextUndoable((2 - k) * kPiece, kPiece);
            else
                buffer_->insertTextUndoable(k * kPiece, kPiece, units);
        }
        endUndoAction();
        ASSERT_NE(topRecord(), nullptr);
        ASSERT_EQ(topRecord()->itemCount(), 3);
        // With the insertions undone both rounds stand alike: an empty text and a step that must
        // put back 9000 characters in three pieces.
        if (!deletion) {
            ASSERT_TRUE(history().undoSteps(1, 1));
        }
        ASSERT_EQ(buffer_->characterCount(), 0);
        int failures = 0;
        // Each pass lets the failure start one allocation later, until the step needs fewer than
        // nth and succeeds. If that never happened, the bound would end the loop and the text
        // comparison after it would fail.
        for (int64_t nth = 1; nth < 200; ++nth) {
            SCOPED_TRACE(nth);
            MemoryFailAllocation(nth, true);
            const bool done = deletion ? history().undoSteps(1, 1) : history().redoSteps(1);
            // Shows that the pass really reached the failing allocation, so a false answer came
            // from lack of memory and not from something else.
            const bool failed = MemoryAllocationRequests() >= nth;
            MemoryFailAllocation(0, false);
            if (done) break;
            ++failures;
            EXPECT_TRUE(failed);
            EXPECT_EQ(buffer_->characterCount(), 0) << "no item of the record went in";
            EXPECT_TRUE(deletion ? history().canUndo() : history().canRedo()) << "the step stays";
        }
        EXPECT_GT(failures, 1) << "a failure after the first piece went in";
        EXPECT_EQ(textOf(*buffer_), piece + piece + piece);
        // The step that finally ran goes back as any other.
        ASSERT_TRUE(deletion ? history().redoSteps(1) : history().undoSteps(1, 1));
        EXPECT_EQ(buffer_->characterCount(), 0);
    }
}
