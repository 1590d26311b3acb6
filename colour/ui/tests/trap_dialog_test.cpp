/*
 * Runs the trap dialog by script over a small Colours dialog and checks the trap records it leaves
 * in a scratch colour table. The fixture fills the table, lists its colours and selects one, since
 * the trap dialog edits the traps between the selected colour and the others. A test hands its
 * actions to run, which queues them, opens the dialog and lets them act while it is up; the stored
 * records are then read back from the table. The last two tests call setTrapSpecification
 * directly, without the dialog.
 */
#include "colour/ui/trap_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "colour/ui/colour_dialog_routines.h"
#include "colour/ui/colour_dialog_state.h"
#include "colour/ui/colour_dialog_support.h"
#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/tests/colour_test_support.h"
#include "document/trap_settings.h"
#include "resources/ui/dialog_frames.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/popup_menus.h"

namespace {

using Records = std::vector<std::tuple<int32_t, int16_t, int16_t, uint16_t, int32_t, int32_t>>;

// Takes the value before the flags and the variant last, so the usual call describes a general,
// dependent trap with three arguments.
TrapSpecification trap(int16_t object, int16_t background, int32_t value, int32_t flags = 0,
                       uint16_t variant = kGeneralTrapVariant) {
    return makeTrapRecord(object, background, variant, value, flags);
}
// Gives a temporary record an address for the length of one call. The pointer must not be kept, as
// the record is gone at the end of the statement.
const TrapSpecification* ptr(const TrapSpecification& r) { return &r; }

// The Colours dialog as the trap dialog needs it: its OK button and its list of colours.
struct ColoursListPane : DialogPane {
    ColoursListPane() : DialogPane(2004) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) {
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(kColoursList, DlgItemKind::list);
        }
        return 0;
    }
};

// A table of the standard colours shown in the Colours dialog, with colour a selected; b
// and c are two further colours the trap list shows.
class TrapDialogTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        DialogScriptClear();
        // These settings belong to the whole application, so they are put to their defaults before
        // and after each test.
        applicationTrapSettings() = TrapSettings{};
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        setUpColourListDialogState(table);
        colours = DlgOpenModeless(new ColoursListPane);
        // The list and item calls below name no dialog and act on the current one, so this has to
        // come before them.
        previous = DlgSetCurrent(colours);
        std::vector<int16_t> trappable;
        // An id with the top bit set marks the end of the table, which as an int16_t is a negative
        // number.
        for (int16_t id = firstColourId(table, 0); !(id & 0x8000); id = nextColourId(table, 0, id)) {
            setColourListRow(kColoursList, kDlgRowEnd, table, id, 0, nullptr);
            if (colourHasProperty(table, id, kColourTrappable)) trappable.push_back(id);
        }
        ASSERT_GE(trappable.size(), 3u);
        a = trappable[0], b = trappable[1], c = trappable[2];
        for (int32_t row = 0; row < DlgListRowCount(kColoursList); ++row)
            if (listRowColourId(kColoursList, row) == a) DlgListSelectRow(kColoursList, row);
        // OK starts out disabled so that a test can tell whether the trap dialog enabled it.
        DlgSetItemState(1, kItemDisabled);
    }
    void TearDown() override {
        DialogScriptClear();
        DlgSetCurrent(previous);
        // The dialog and the list state both work on the table, so they go before it is deleted.
        DlgClose(colours);
        disposeColourListDialogState();
        deleteColourTableHolder(&table);
        applicationTrapSettings() = TrapSettings{};
        ColourTest::TearDown();
    }
    // Returns a snapshot with the ids, so records taken before and after a run can be compared as
    // a whole.
    Records records() const {
        Records out;
        for (const auto& [id, r] : *trapStoreOf(table))
            // Copies of the packed fields: a reference to one would be misaligned.
            out.emplace_back(id, int16_t(r.objectColour), int16_t(r.backgroundColour), uint16_t(r.variant),
                             int32_t(r.word6), int32_t(r.word10));
        return out;
    }
    // The value of the general record of the pair; none: 0x12345.
    int32_t value(int16_t object, int16_t background) const {
        // A pair without a record answers 0x12345, which differs from every amount the tests
        // store, so a missing record is not mistaken for a value of 0.
        TrapRecord r{};
        const int32_t id = findTrapRecord(table, object, background, int16_t(kGeneralTrapVariant));
        return id && readTrapRecord(table, id, &r) ? r.word6 : 0x12345;
    }
    int32_t flags(int16_t object, int16_t background) const {
        // A missing record answers -1, because 0 is a real answer here: it means a dependent pair.
        TrapRecord r{};
        const int32_t id = findTrapRecord(table, object, background, int16_t(kGeneralTrapVariant));
        return id && readTrapRecord(table, id, &r) ? r.word10 : -1;
    }
    // The trap dialog's list row of a background colour.
    static int32_t rowOf(int16_t background) {
        // The row is found by the colour id kept as its data, not by its position. The answer is
        // -1 when the colour is not listed, as for the current colour.
        for (int32_t row = 0; row < DlgListRowCount(kTrapListItem); ++row) {
            int64_t data = 0;
            DlgListGetRowData(kTrapListItem, row, &data);
            if (data == background) return row;
        }
        return -1;
    }
    // A cell's text; a colour cell keeps it after its drawing data.
    static std::string cellText(int32_t row, int32_t column) {
        std::string text;
        MenuGetItemText(DlgListGetCell(kTrapListItem, row, column), column == kTrapColourColumn ? 2 : 1, &text);
        return text;
    }
    std::string pairText(int16_t object, int16_t background) const {
        char text[65] = {};
        trapValueText(table, object, background, int16_t(kGeneralTrapVariant), 64, text);
        return text;
    }
    // Runs the dialog with the actions and the end item.
    void run(std::function<void()> actions, int16_t end = 1) {
        // The actions must be queued before the dialog opens, because openTrapDialog returns only
        // after it has closed. End item 1 is OK and 2 is Cancel, and the call answers 1 for both.
        // The check for pending scripts afterwards shows that each queued prompt really came up.
        DialogScriptPush({kTrapDialog, std::move(actions), end});
        EXPECT_EQ(openTrapDialog(), 1);
        EXPECT_EQ(DialogScriptPending(), 0u);
    }
    static void choose(int16_t popup, int32_t entry) { DlgChooseRow(popup, entry); }
    static void selectOnly(int16_t background) { DlgChooseRow(kTrapListItem, rowOf(background)); }
    static void typeAmount(const char* text, int16_t end = 1) {
        // Queued ahead: the prompt opens when the custom entry is chosen next. Only the pointer to
        // the text is captured, so the text must live until then, as a literal does.
        DialogScriptPush({kTrapAmountPromptDialog, [text] { DlgTypeText(kPromptValueItem, text); }, end});
    }

    ColourTable* table = nullptr;
    DialogRecord* colours = nullptr;
    DialogRecord* previous = nullptr;
    int16_t a = 0, b = 0, c = 0;
};

TEST_F(TrapDialogTest, ListsTheFirstRowAndEveryTrappableColourButTheCurrentOne) {
    run([&] {
        ASSERT_GE(DlgListRowCount(kTrapListItem), 3);
        EXPECT_EQ(rowOf(kTrapFirstRowColour), 0);
        EXPECT_EQ(rowOf(a), -1) << "the current colour is not listed";
        EXPECT_GT(rowOf(b), 0);
        EXPECT_GT(rowOf(c), rowOf(b)) << "in table order";
        // Starts at 1 because row 0 stands for no single colour of the table and has no trappable
        // property to check.
        for (int32_t row = 1; row < DlgListRowCount(kTrapListItem); ++row) {
            int64_t id = 0;
            DlgListGetRowData(kTrapListItem, row, &id);
            EXPECT_TRUE(colourHasProperty(table, int16_t(id), kColourTrappable)) << id;
        }
        EXPECT_EQ(listRowColourId(kTrapListItem, rowOf(b)), b);
        EXPECT_EQ(cellText(0, kTrapColourColumn), "Indeterminate");
        EXPECT_EQ(cellText(0, kTrapRelationshipColumn), "") << "the first row has no relationship";
        // No records exist yet, so a pair without any counts as dependent.
        EXPECT_EQ(cellText(rowOf(b), kTrapRelationshipColumn), InterfaceStringText(kTextTrapDependent));
        EXPECT_EQ(DlgGetItemState(kTrapGroupItem), kItemDisabled) << "nothing selected";
    });
    EXPECT_EQ(colourListDialogState().currentColourId, a);
}

TEST_F(TrapDialogTest, AChoiceForADependentPairSetsItsReverseTrap) {
    run([&] {
        selectOnly(b);
        EXPECT_EQ(DlgGetItemState(kReverseTrapGroupItem), kItemEnabled);
        choose(kTrapPopup, kTrapEntryOverprint);
        // The reverse value is derived and not copied: an overprint of a over b gives the
        // automatic amount for b over a.
        EXPECT_EQ(value(a, b), kTrapOverprint);
        EXPECT_EQ(value(b, a), kTrapAutoAmount);
        EXPECT_EQ(DlgGetItemValue(kTrapPopup), kTrapEntryOverprint);
        EXPECT_EQ(DlgGetItemValue(kReverseTrapPopup), kTrapEntryAutoAmount);
        EXPECT_EQ(cellText(rowOf(b), kTrapValueColumn), pairText(a, b));
        EXPECT_EQ(cellText(rowOf(b), kReverseTrapColumn), pairText(b, a));
        EXPECT_NE(pairText(a, b), pairText(b, a));

        // The reverse popup sets the colour behind on the current one, and back.
        choose(kReverseTrapPopup, kTrapEntryAutoAmount);
        EXPECT_EQ(value(b, a), kTrapAutoAmount);
        // The derivation works from the reverse popup too. An automatic amount chosen there turns
        // the forward trap into the reversed automatic amount, replacing the overprint set before.
        EXPECT_EQ(value(a, b), kTrapAutoAmountReversed);

        // A custom amount of +0.5 pt gives -0.5 pt the other way.
        typeAmount("0.5");
        choose(kTrapPopup, kTrapEntryCustom);
        // Amounts are stored in 1/65536 of a point: 0.5 × 65536 = 32768 = 0x8000.
        EXPECT_EQ(value(a, b), 0x8000);
        EXPECT_EQ(value(b, a), -0x8000);
        EXPECT_EQ(colourListDialogState().trapAmount, 0x8000);
        EXPECT_EQ(colourListDialogState().reverseTrapAmount, -0x8000);
    });
    EXPECT_EQ(value(a, b), 0x8000) << "OK keeps the changes";
    // The trap dialog has closed by now, so item 1 is the OK button of the Colours dialog again.
    EXPECT_EQ(DlgGetItemState(1), kItemEnabled) << "the Colours dialog may save them";
}

TEST_F(TrapDialogTest, AnIndependentPairChangesOneDirectionOnly) {
    run([&] {
        // A double-click on a row without records makes the pair independent.
        selectOnly(c);
        // One double-click stores two records, one for each direction. Both hold the default
        // value, so only the independent flag gives them a reason to exist.
        DlgCallItemHit(kTrapListItem, kHitRowDoubleClick, rowOf(c));
        EXPECT_EQ(value(a, c), kTrapDefault);
        EXPECT_EQ(value(c, a), kTrapDefault);
        EXPECT_EQ(flags(a, c), kTrapIndependent);
        EXPECT_EQ(flags(c, a), kTrapIndependent);
        EXPECT_EQ(cellText(rowOf(c), kTrapRelationshipColumn), InterfaceStringText(kTextTrapIndependent));
        EXPECT_EQ(DlgGetItemValue(kRelationshipPopup), 1);

        typeAmount("0.5");
        choose(kTrapPopup, kTrapEntryCustom);
        EXPECT_EQ(value(a, c), 0x8000);
        // The same 0.5 as for a dependent pair, but the other direction keeps its default and gets
        // no -0x8000.
        EXPECT_EQ(value(c, a), kTrapDefault);

        // A cancelled amount changes nothing; back to dependent through the popup.
        typeAmount("3", 2);
        // The prompt ends with item 2, so the 3 that was typed is dropped and the amount from
        // before stays.
        choose(kTrapPopup, kTrapEntryCustom);
        EXPECT_EQ(value(a, c), 0x8000);
        choose(kRelationshipPopup, 0);
        EXPECT_EQ(flags(a, c), 0);
        EXPECT_EQ(flags(c, a), 0);
        choose(kTrapPopup, kTrapEntryKnockout);
        // Only the forward popup was used. That the reverse changed as well shows the pair is
        // dependent again.
        EXPECT_EQ(value(c, a), kTrapKnockout);
    });
}

TEST_F(TrapDialogTest, SeveralRowsThatDifferShowNoEntry) {
    // Only the pair with b gets a record, of one point, while c stays without. The two selected
    // rows therefore disagree on the trap but agree on having no reverse record.
    ASSERT_NE(addTrapRecord(table, ptr(trap(a, b, 0x10000))), 0);
    run([&] {
        DlgListSetRowSelected(kTrapListItem, rowOf(b), true);
        DlgListSetRowSelected(kTrapListItem, rowOf(c), true);
        // Selecting rows from code does not tell the dialog, so the hit is sent by hand to make it
        // take up the selection.
        DlgCallItemHit(kTrapListItem, kHitRowChosen, 0);
        EXPECT_EQ(DlgGetItemValue(kTrapPopup), -1);
        EXPECT_EQ(colourListDialogState().trapAmount, kTrapNoAmount);
        EXPECT_EQ(DlgGetItemValue(kReverseTrapPopup), kTrapEntryDefault) << "neither has a reverse record";
        EXPECT_EQ(DlgGetItemValue(kRelationshipPopup), 0);

        // A choice applies to both rows.
        choose(kTrapPopup, kTrapEntryKnockout);
        EXPECT_EQ(value(a, b), kTrapKnockout);
        EXPECT_EQ(value(a, c), kTrapKnockout);
        EXPECT_EQ(DlgGetItemValue(kTrapPopup), kTrapEntryKnockout);

        // The first row has no reverse direction.
        DlgListSelectRow(kTrapListItem, 0);
        // The first row has a forward trap only, so its group is enabled and the reverse group is
        // not.
        DlgCallItemHit(kTrapListItem, kHitRowChosen, 0);
        EXPECT_EQ(DlgGetItemState(kTrapGroupItem), kItemEnabled);
        EXPECT_EQ(DlgGetItemState(kReverseTrapGroupItem), kItemDisabled);
        choose(kTrapPopup, kTrapEntryOverprint);
        EXPECT_EQ(value(a, kTrapFirstRowColour), kTrapOverprint);
    });
}

TEST_F(TrapDialogTest, CancelPutsBackTheTrapRecords) {
    // One record is independent and one does not involve the current colour, so both the flags and
    // an unrelated pair have to survive the cancel.
    ASSERT_NE(addTrapRecord(table, ptr(trap(a, b, 0x10000, 1))), 0);
    ASSERT_NE(addTrapRecord(table, ptr(trap(c, b, kTrapKnockout))), 0);
    const Records before = records();
    run(
        [&] {
            selectOnly(b);
            choose(kTrapPopup, kTrapEntryAutoAmount);
            selectOnly(c);
            choose(kReverseTrapPopup, kTrapEntryOverprint);
            DlgCallItemHit(kTrapListItem, kHitRowDoubleClick, rowOf(b));
            // Without this check a dialog that changed nothing would pass the comparison after the
            // cancel.
            EXPECT_NE(records(), before);
        },
        2);
    EXPECT_EQ(records(), before);
    EXPECT_EQ(DlgGetItemState(1), kItemDisabled);
    // The ids of the put-back records stay taken.
    const int32_t next = addTrapRecord(table, ptr(trap(b, c, 0)));
    // A new record must not be given an id that a restored one already uses, or two records would
    // share it.
    for (const auto& r : before) EXPECT_NE(std::get<0>(r), next);
}

TEST_F(TrapDialogTest, OpensWhereItWasLastClosed) {
    // Clears a position left by an earlier run; the call at the end keeps this one from reaching
    // later tests.
    PrefsClearValues();
    const IntRect moved{30, 40, 330, 540};
    IntRect seen{};
    // Ended with Cancel, which shows that the position is kept even when the trap changes are not.
    run([&] { DlgGetCurrentRecord()->bounds = moved; }, 2);
    run([&] { seen = DlgGetCurrentRecord()->bounds; }, 2);
    EXPECT_EQ(std::vector<int32_t>({seen.top, seen.left, seen.bottom, seen.right}),
              std::vector<int32_t>({moved.top, moved.left, moved.bottom, moved.right}));
    PrefsClearValues();
}

TEST_F(TrapDialogTest, ALockedColourIgnoresTheList) {
    // The lock is on the current colour, not on the one in the row, and stops both a selection and
    // a double-click from having an effect.
    colourListOf(table)->colourById(a)->registry().setLocked(true);
    run([&] {
        DlgListSelectRow(kTrapListItem, rowOf(b));
        DlgCallItemHit(kTrapListItem, kHitRowChosen, rowOf(b));
        EXPECT_EQ(DlgGetItemState(kTrapGroupItem), kItemDisabled) << "the selection was not taken up";
        DlgCallItemHit(kTrapListItem, kHitRowDoubleClick, rowOf(b));
        EXPECT_TRUE(records().empty());
    });
    colourListOf(table)->colourById(a)->registry().setLocked(false);
}

TEST_F(TrapDialogTest, ReadOnlyDialogRefusesOk) {
    // The state is changed in a copy and written back whole through its handle, so its other
    // fields keep their values.
    ColourListDialogState s = colourListDialogState();
    s.readOnly = 1;
    writeRecord(s, *colourListDialogStateHandle(), false);
    run([&] {
        EXPECT_EQ(DlgGetItemState(1), kItemDisabled);
        EXPECT_EQ(DlgGetItemState(kTrapGroupItem), kItemDisabled);
    }, 2);
}

TEST_F(TrapDialogTest, SetTrapSpecificationStoresRemovesAndChecksColours) {
    // The answer is the id of the record that was stored, overwritten or removed, and 0 when
    // nothing was done.
    const int32_t first = setTrapSpecification(table, ptr(trap(a, b, 0x8000)));
    EXPECT_NE(first, 0);
    EXPECT_EQ(value(a, b), 0x8000);
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, b, kTrapKnockout))), first)
        << "the pair's record is overwritten";
    EXPECT_EQ(value(a, b), kTrapKnockout);
    // A default value without flags says nothing that a missing record does not, so the record
    // goes and its id is answered. The same call once more finds nothing and answers 0.
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, b, kTrapDefault))), first);
    EXPECT_TRUE(records().empty()) << "the default removes the record";
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, b, kTrapDefault))), 0);
    // Default but independent is kept as a record.
    EXPECT_NE(setTrapSpecification(table, ptr(trap(a, b, kTrapDefault, 1))), 0);
    EXPECT_EQ(records().size(), 1u);

    // Cleared first so that the 8 below can only come from the next call.
    colourErrorWord() = 0;
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, 3999, 0))), 0);
    EXPECT_EQ(colourErrorWord(), 8);
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, b, 0, 0, uint16_t(b)))), 0)
        << "a specific variant must be a colour that traps as one";
    // Both refusals answer 0 and leave the stored record alone; only the error word tells them
    // apart.
    EXPECT_EQ(colourErrorWord(), 10);
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(TrapDialogTest, SetTrapSpecificationKeepsTheGeneralAndTheSpecificRecordsApart) {
    // A process colour traps as a variant of its own.
    int32_t out = 0;
    ASSERT_EQ(table->ownedList->addColourDefinition(modelColour("Teal", kCmykModel, {0xFFFF, 0, 0x8000, 0}), 40, &out),
              kResourceDone);
    ASSERT_TRUE(colourHasProperty(table, 40, kColourTrapVariant));
    const uint16_t variant = 40;
    const int32_t general = setTrapSpecification(table, ptr(trap(a, b, 0x8000)));
    const int32_t specific = setTrapSpecification(table, ptr(trap(a, b, 0x4000, 0, variant)));
    EXPECT_NE(specific, general) << "a specific request adds beside the general record";
    // The same variant finds its own record again and overwrites it, so the count stays at two.
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, b, 0x2000, 0, variant))), specific);
    EXPECT_EQ(records().size(), 2u);
    // Only the specific record is removed here. The repeat finds none of that variant and answers
    // 0, although the general record is still there.
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, b, kTrapDefault, 0, variant))), specific);
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, b, kTrapDefault, 0, variant))), 0)
        << "a specific default never removes the general record";
    EXPECT_EQ(value(a, b), 0x8000);
    // A general default removes the general record and keeps a specific one.
    const int32_t again = setTrapSpecification(table, ptr(trap(a, b, 0x4000, 0, variant)));
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, b, kTrapDefault))), general);
    EXPECT_EQ(records().size(), 1u);
    // The two kinds differ when their own record is missing: a general default answers the id of
    // the specific record that remains, while a specific default answers 0.
    EXPECT_EQ(setTrapSpecification(table, ptr(trap(a, b, kTrapDefault))), again) << "kept, its id answered";
    EXPECT_EQ(records().size(), 1u);
}

}  // namespace
