/*
 * Exercises a text box's setters and the helpers that keep its composition state. A setter first
 * looks at the edit lock, then tells listeners, and then either writes the value or, given a
 * change group, records the change for the group to apply on commit and undo on revert. The
 * remaining tests cover saving composed lines, dropping stale path and line state, and collecting
 * attribute marks until they are flushed. Queries, updaters and tables are installed through
 * globals, so each test that sets one clears it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "text/composition/recomposition_queue.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

// Counts the notices and can run a test's own code at the moment of the notice, which is how a
// test sees the box before the new value is in place.
struct Counter : ItemListener {
    int calls = 0;
    std::function<void(ItemChangeGroup*, ItemObject*, const void*)> then;
    void itemFieldChanged(ItemChangeGroup* group, ItemObject* item, const void* value) override {
        // Calling an empty std::function throws, so a listener without extra work skips it.
        ++calls;
        if (then) then(group, item, value);
    }
};

// Hides the differing value types behind closures, so that one loop can drive all the setters. The
// id is both the key listeners register under and the bit number in a group's set of changed
// fields.
struct TextField {
    uint32_t id;
    std::function<int32_t(TextBoxItem&, ItemChangeGroup*)> set;
    std::function<bool(const TextBoxItem&)> isNew;
};

// Setters take their value by address, so these are named objects at namespace scope, where
// lambdas without captures can reach them. Each must differ from what a new box holds, or isNew
// would be true before anything is written.
const Fixed kFixed = 0x28000;
const uint8_t kByte = 3;
const int32_t kWord = 77;
const int16_t kHalf = 2;
const TextInsets kInsets{{1, 2, 3, 4}};

std::vector<TextField> textFields() {
// Pairs a setter with the member it has to write: the entry for id 21 calls
// setTextBoxGutter(&kFixed, g) and counts as new once gutterWidth equals 0x28000. Pairing a setter
// with the wrong member would make its checks fail.
#define CASE(id, setter, value, member) \
    {id, [](TextBoxItem& b, ItemChangeGroup* g) { return b.setter(&value, g); }, [](const TextBoxItem& b) { return b.member == value; }}
    return {
        CASE(21, setTextBoxGutter, kFixed, gutterWidth),     CASE(22, setTextBoxColumns, kByte, columnCount),
        CASE(23, setTextBoxField23, kFixed, textAngle),      CASE(24, setTextBoxField24, kFixed, field24Value),
        CASE(25, setTextBoxField25, kByte, field25Value),    CASE(26, setTextBoxField26, kWord, field26Value),
        CASE(27, setTextBoxField27, kWord, field27Value),    CASE(28, setTextBoxField28, kHalf, field28Value),
        CASE(29, setTextBoxField29, kInsets, textInsets),    CASE(30, setTextBoxField30, kByte, individualInsets),
        CASE(31, setTextBoxField31, kByte, field31Flag),     CASE(32, setTextBoxField32, kByte, field32Flag),
        CASE(33, setTextBoxField33, kByte, field33Value),    CASE(34, setTextBoxField34, kByte, field34Value),
        CASE(35, setTextBoxField35, kByte, field35Value),    CASE(36, setTextBoxField36, kByte, field36Value),
    };
#undef CASE
}

class TextBoxTest : public ::testing::Test {
protected:
    // A locked setter is expected to leave the error code at 0, so a code left by an earlier test
    // must go first.
    void SetUp() override { clearLastError(); }
    void TearDown() override {
        clearLastError();
        // Global, and raised by one of the tests; reset here so that it drops back even if an
        // assertion ends that test early.
        ownerBlocksBypassed = 0;
    }
};

// Runs each field through the eight combinations of locked, listened and grouped. The lock wins
// over the other two: the answer is kApiLocked, nobody is told and nothing is recorded.
TEST_F(TextBoxTest, EverySetterByLockListenerAndGroup) {
    for (const TextField& f : textFields()) {
        for (bool locked : {false, true})
            for (bool listening : {false, true})
                for (bool grouped : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "field " << f.id << (locked ? " locked" : "")
                                                    << (listening ? " listened" : "") << (grouped ? " grouped" : ""));
                    TextBoxItem box;
                    box.lockBypassCount = 1;  // does not open the edit lock of these fields
                    box.editLock.registry.setLocked(locked);
                    Counter listener;
                    bool sawOld = false;
                    // Looks at the box during the notice itself; checking after the setter returns
                    // couldn't tell which came first.
                    listener.then = [&](ItemChangeGroup*, ItemObject*, const void*) { sawOld = !f.isNew(box); };
                    if (listening) addItemListener(box, f.id, &listener);
                    // Made in ungrouped rounds too, though the setter then gets null, so the
                    // locked branch can check it is empty either way.
                    ItemChangeGroup group(nullptr);
                    const int32_t answer = f.set(box, grouped ? &group : nullptr);
                    if (locked) {
                        EXPECT_EQ(answer, kApiLocked);
                        EXPECT_EQ(lastErrorCode(), 0) << "no error pair";
                        EXPECT_FALSE(f.isNew(box));
                        EXPECT_EQ(listener.calls, 0);
                        EXPECT_TRUE(group.changes.empty());
                    } else {
                        EXPECT_EQ(answer, 0);
                        EXPECT_EQ(listener.calls, listening ? 1 : 0);
                        if (listening) { EXPECT_TRUE(sawOld) << "listeners hear before the value is written"; }
                        if (grouped) {
                            // With a group the setter has told its listeners and recorded the
                            // change, but the box keeps its old value until the commit.
                            EXPECT_FALSE(f.isNew(box));
                            ASSERT_EQ(group.changes.size(), 1u);
                            EXPECT_TRUE(group.changedItems[&box].has(f.id));
                            // Exactly one bit is set, that of this field: for id 21 it is 1 << 21,
                            // or 0x200000.
                            EXPECT_EQ(group.changedItems[&box].bits(), 1ull << f.id);
                            group.commit();
                        }
                        EXPECT_TRUE(f.isNew(box));
                        if (grouped) {
                            ASSERT_TRUE(group.revert());
                            EXPECT_FALSE(f.isNew(box));
                        }
                    }
                    // The listener was declared after the box and is destroyed before it, so it is
                    // unhooked while both exist.
                    if (listening) removeItemListener(box, f.id, &listener);
                }
    }
}

TEST_F(TextBoxTest, TheInsetRecordExchangesAllFourInsetsTogether) {
    TextBoxItem box;
    // Four different values, with a negative and the largest 32-bit number among them, so an inset
    // that was skipped or swapped would show.
    box.textInsets = {{-7, 0x7FFFFFFF, 5, -1}};
    const TextInsets before = box.textInsets;
    ItemChangeGroup group(nullptr);
    ASSERT_EQ(box.setTextBoxField29(&kInsets, &group), 0);
    ASSERT_EQ(group.changes.size(), 1u);
    auto* record = static_cast<ItemChangeRecord*>(group.changes[0]);
    // A record keeps track of whether it is applied: revert fails before apply, and a second apply
    // fails too, so the values can't be exchanged twice by mistake.
    EXPECT_FALSE(record->revert()) << "never applied";
    EXPECT_EQ(box.textInsets, before);
    ASSERT_TRUE(record->apply());
    EXPECT_FALSE(record->apply()) << "applied once";
    EXPECT_EQ(box.textInsets, kInsets);
    ASSERT_TRUE(record->revert());
    EXPECT_EQ(box.textInsets, before);

    // The by-value form records a copy: the value it was given is gone when it applies.
    ItemChangeGroup later(nullptr);
    ASSERT_EQ(box.setTextBoxField29ByValue(TextInsets{{1, 2, 3, 4}}, &later), 0);
    ASSERT_EQ(later.changes.size(), 1u);
    ASSERT_TRUE(static_cast<ItemChangeRecord*>(later.changes[0])->apply());
    EXPECT_EQ(box.textInsets, (TextInsets{{1, 2, 3, 4}}));
}

TEST_F(TextBoxTest, ListenersAreToldWhileOwnerBlocksAreBypassed) {
    TextBoxItem box;
    Counter listener;
    addItemListener(box, 22, &listener);
    // The bypass silences owner blocks, not listeners: the notice still arrives and the value is
    // written at once, as there is no group.
    ownerBlocksBypassed = 1;
    ASSERT_EQ(box.setTextBoxColumns(&kByte, nullptr), 0);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(box.columnCount, kByte);
    removeItemListener(box, 22, &listener);
}

TEST_F(TextBoxTest, CollectedTextChangesMoveIntoTheList) {
    TextBoxItem box;
    Counter listener;
    listener.then = [&](ItemChangeGroup* group, ItemObject* item, const void* into) {
        EXPECT_NE(into, nullptr);
        // The listener adds its record to the group it was handed, and collectChanges passes that
        // on to the caller's list. The column count stays as it was until the list is applied,
        // which writes 9.
        markItemChanged(group, item, 22, new StoredFieldRecord<uint8_t>(&box.columnCount, 9));
    };
    addItemListener(box, itemEventCollectTextChanges, &listener);
    ItemChangeList list;
    box.collectChanges(list);
    ASSERT_EQ(list.changes.size(), 1u);
    ASSERT_TRUE(list.apply());
    EXPECT_EQ(box.columnCount, 9);
    removeItemListener(box, itemEventCollectTextChanges, &listener);
}

TEST_F(TextBoxTest, ComposedLinesAreSavedAndLoadedAsWholeRecords) {
    TextBoxItem box;
    constexpr int32_t kRecord = int32_t(sizeof(LineRecord));
    // One whole record and a remainder. Loading divides the size by the record length and drops
    // what is left over, so a size that isn't a multiple is accepted.
    Handle h = HandleNewClear(kRecord + 36);
    const LineRecord first{.position = 7};
    std::memcpy(*h, &first, sizeof first);
    loadComposedLines(&box, h);
    ASSERT_EQ(box.lines.lineCount(), 1u) << "the last 36 bytes are no line";
    EXPECT_EQ(box.lines.lines[0].position, 7);
    const LineRecord second{.position = 9};
    box.lines.appendLine(second);
    ASSERT_TRUE(saveComposedLines(&box, h));
    // Saving sets the handle to the exact length of the list, so the 36 stray bytes are gone and
    // the second line starts right after the first.
    EXPECT_EQ(HandleSize(h), 2 * kRecord);
    LineRecord back;
    std::memcpy(&back, *h + kRecord, sizeof back);
    EXPECT_EQ(back.position, 9);
    HandleSetSize(h, 0);
    loadComposedLines(&box, h);
    EXPECT_EQ(box.lines.lineCount(), 0u);
    // Puts a line back so the null handle has something to clear; loading replaces the list, and
    // no data means no lines.
    box.lines.appendLine(second);
    loadComposedLines(&box, nullptr);
    EXPECT_EQ(box.lines.lineCount(), 0u);
    HandleDisposeClear(&h);
}

TEST_F(TextBoxTest, Field27LessTheFirstInset) {
    TextBoxItem box;
    box.textInsets.inset[0] = 5;
    // A field of 0 stays 0 and doesn't become -5; otherwise the first inset is subtracted, 20 - 5
    // = 15.
    EXPECT_EQ(insetAdjustedField27(&box), 0) << "field 27 of 0, whatever the inset";
    box.field27Value = 20;
    EXPECT_EQ(insetAdjustedField27(&box), 15);
    std::vector<TextBoxPropertyRecord> table(2);
    // This bit in word 3 forces the result to 0, but just for boxes that refer to record 1; while
    // the box still uses record 0, the answer remains 15.
    table[1].words[3] = 0x8000;
    textBoxPropertyTable = &table;
    EXPECT_EQ(insetAdjustedField27(&box), 15);
    box.textBoxPropertyIndex = 1;
    EXPECT_EQ(insetAdjustedField27(&box), 0);
    textBoxPropertyTable = nullptr;
}

TEST_F(TextBoxTest, PathStateFollowsThePathIdentity) {
    // The query gives every item the same stamp, so the test makes a path look changed by altering
    // the stamp stored in the box.
    setPathStampQuery([](const ItemObject*) { return int32_t{42}; });
    TextBoxItem box;
    box.shapeCode = 1;
    box.pathValues[1] = 3;
    box.thirdFlags = 1;
    // The new box's stamp isn't 42, so the path counts as changed: the stamp is stored, and the
    // path value and flags derived from the old path are cleared.
    updatePathState(&box);
    EXPECT_EQ(box.pathStamp, 42);
    EXPECT_EQ(box.pathValues[1], 0);
    EXPECT_EQ(box.thirdFlags, 0);
    box.pathValues[1] = 3;
    updatePathState(&box);
    EXPECT_EQ(box.pathValues[1], 3) << "the same path";

    box.shapeCode = 4;
    box.pathShape = HandleNew(8);
    updatePathState(&box);
    EXPECT_TRUE(box.pathShape) << "the same path keeps its cached shape";
    // Now differs from the 42 the query returns, so the cached shape is dropped. For shape code 1
    // the stored stamp was brought up to date in the same situation; here it is left at 7.
    box.pathStamp = 7;
    updatePathState(&box);
    EXPECT_FALSE(box.pathShape) << "a changed path drops the cached shape";
    EXPECT_EQ(box.pathStamp, 7) << "and the stamp stays for code 4";
    box.shapeCode = 5;
    box.pathStamp = 1;
    updatePathState(&box);
    EXPECT_EQ(box.pathStamp, 1) << "no text path";
    setPathStampQuery(nullptr);
}

TEST_F(TextBoxTest, LineListStateChangesFollowThePreviousBox) {
    TextBoxItem first, second;
    second.previousBox = &first;
    // The state of the previous box decides: unless its lines are composed, the call leaves the
    // second box alone.
    first.lines.state = 0;
    second.lines.linesMovedBack = 5;
    lineListStateChanged(&second);
    EXPECT_EQ(second.lines.linesMovedBack, 5) << "the previous box is not in that state";
    first.lines.state = kLineListComposed;
    second.lines.state = 1;
    // Two bits are set to show that just 0x40 is cleared: 0x41 becomes 0x01.
    second.compositionFlags = 0x41;
    second.lines.positionWord = 9;
    lineListStateChanged(&second);
    EXPECT_EQ(second.lines.linesMovedBack, 0);
    EXPECT_EQ(second.lines.flag, 1);
    EXPECT_EQ(second.compositionFlags, 0x01);
    EXPECT_EQ(second.lines.positionWord, 0);
}

TEST_F(TextBoxTest, ResetClearsTheCompositionStateAndReleasesNothing) {
    TextBoxItem box;
    Handle aux = HandleNew(4);
    // The box gets a copy of the handle. Reset nulls that copy without freeing the memory, so
    // whoever else holds the handle still has to dispose of it.
    box.auxHandle = aux;
    box.pathStamp = 3;
    box.resetMarker = 0;
    box.textBoxPropertyIndex = 4;
    resetCompositionState(&box);
    EXPECT_FALSE(box.auxHandle);
    EXPECT_EQ(box.pathStamp, 0);
    EXPECT_EQ(box.resetMarker, -1);
    EXPECT_EQ(box.textBoxPropertyIndex, 0);
    EXPECT_EQ(HandleSize(aux), 4) << "the handle lives on";
    HandleDisposeClear(&aux);
}

// The least an owner needs for marks to be accepted: a non-null attribute service. Its address is
// all that is used here, and the cast is needed because the method is const.
struct MarkOwner : ItemOwner {
    int service = 0;
    ItemObject* itemOfId(int32_t) const override { return nullptr; }
    void* attributeService() const override { return const_cast<int*>(&service); }
};

// Lets a test hand the box an owner directly, without placing it in a document.
struct OwnedBox : TextBoxItem {
    MarkOwner* owner = nullptr;
    ItemOwner* itemOwner() const override { return owner; }
};

TEST_F(TextBoxTest, TextMarksNeedTheTextOwnersInterfaceAndFlushInKeyOrder) {
    MarkOwner owner;
    OwnedBox box;
    // Without a text owner the mark is dropped quietly, with no error and nothing kept for later.
    addTextAttributeMark(&box, 5, 1);
    EXPECT_TRUE(box.textAttributeMarks.empty()) << "no text owner";
    box.textOwner = &owner;
    box.owner = &owner;
    addTextAttributeMark(&box, 9, 1);
    addTextAttributeMark(&box, 9, 2);
    addTextAttributeMarks(&box, {3, 7});
    // The first mark for an id wins: 9 keeps the value 1 although 2 was added after it. Marks
    // added as a batch get the value 0, and the map holds them in ascending id order, which is the
    // order of the flush.
    EXPECT_EQ(box.textAttributeMarks, (std::map<uint32_t, uint8_t>{{3, 0}, {7, 0}, {9, 1}}));
    removeTextAttributeMark(&box, 7);
    // The updater stands for the attribute registry: id 9 is not registered at first.
    static std::vector<uint32_t>* seen;
    static bool nineRegistered;
    std::vector<uint32_t> ids;
    seen = &ids;
    nineRegistered = false;
    setTextMarkUpdater([](void* iface, uint32_t id, TextBoxItem*, uint8_t) {
        EXPECT_NE(iface, nullptr);
        if (id == 9 && !nineRegistered) throw ApiError(ErrorInfo(1016, 0, nullptr, nullptr));
        seen->push_back(id);
    });
    // Id 3 has already been passed on when 9 throws, but neither mark is removed. The next flush
    // therefore sends 3 again, and an updater has to cope with seeing an id twice; the recorded
    // ids are cleared in between for that reason.
    EXPECT_THROW(flushTextAttributeMarks(&box), ApiError);
    EXPECT_EQ(box.textAttributeMarks.size(), 2u) << "an unregistered id leaves the marks";
    ids.clear();
    nineRegistered = true;
    flushTextAttributeMarks(&box);
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 9}));
    EXPECT_TRUE(box.textAttributeMarks.empty());
    setTextMarkUpdater(nullptr);
}

}  // namespace
