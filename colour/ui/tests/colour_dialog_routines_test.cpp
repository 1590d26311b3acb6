/*
 * Checks the routines behind the Colours dialog: which buttons a selection enables, the row lock,
 * the comparison of two colours, and the choice and carrying out of replacements for deleted
 * colours. The fixture builds a scratch colour table, sets up the shared dialog state on it and
 * opens a modeless dialog whose list shows four test colours. Most tests select rows and call a
 * routine, which finds its input in the current dialog and that shared state. The replacement
 * dialog is driven by scripts queued before the call, and alerts and dialogs are read back from
 * logs.
 */
#include "colour/ui/colour_dialog_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/ui/colour_dialog_state.h"
#include "colour/colour_list.h"
#include "colour/colour_lookup.h"
#include "colour/colour_model.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_replacement.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"

namespace {

// The ids follow the order of the list rows, so row 0 is id 20 and row 3 is id 23.
enum : int16_t { kGold = 20, kLocked = 21, kFixed = 22, kGuarded = 23 };

struct ColoursPane : DialogPane {
    ColoursPane() : DialogPane(2003) {}
    int32_t handleEvent(DialogEvent& e) override {
        // The items are defined only when the dialog asks for them; other events pass through
        // unhandled.
        if (e.code != kDlgEventDefineItems) return 0;
        for (int16_t button : {kColoursEditButton, kColoursDuplicateButton, kColoursDeleteButton, kColoursTrappingButton})
            DlgDefineItem(button, DlgItemKind::button);
        DlgDefineItem(kColoursCompareItem, DlgItemKind::label);
        DlgDefineItem(kColoursDescriptionItem, DlgItemKind::label);
        DlgDefineItem(kColoursList, DlgItemKind::list);
        // The tests select two and three rows at once, which a single-choice list could not hold.
        DlgListSetMultiple(kColoursList, true);
        return 0;
    }
};

// A working table with the built-in colours and four of its own: Gold (every right),
// Locked (neither edited nor deleted), Fixed (a colour of the system: neither deleted,
// duplicated nor trapped) and Guarded (protected while the dialog is read-only); the
// Colours dialog's list shows the four.
class ColourDialogRoutinesTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        AlertLogClear();
        DialogScriptClear();
        DialogLogClear();
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        // Property 0 means that none is set, which leaves Gold with the defaults. Each other
        // colour differs from it by one property, so a changed button can be traced to that
        // property.
        struct Own {
            int16_t id;
            const char* name;
            uint32_t property;
            int32_t value;
        } const own[] = {
            {kGold, "Gold", 0, 0},
            {kLocked, "Locked", kColourDeletable, 0},
            {kFixed, "Fixed", 104, 1},
            {kGuarded, "Guarded", kColourProtectedWhenReadOnly, 1},
        };
        for (const Own& o : own) {
            // The id serves as the third component, so no two of the four colours have equal
            // values.
            OrdinaryColour c = modelColour(o.name, kRgbModel, {0xFFFF, 0x8000, uint16_t(o.id)});
            if (o.property) c.setProperty(&o.property, &o.value);
            // The call takes a pointer to the id, so it gets a local copy and the constant table
            // stays untouched.
            int16_t id = o.id;
            ASSERT_EQ(colourListOf(table)->addColourDefinition(c, &id), kResourceDone);
        }
        ASSERT_TRUE(setUpColourListDialogState(table));
        dialog = DlgOpenModeless(new ColoursPane);
        previous = DlgSetCurrent(dialog);
        // Rows are appended in this order, and the tests address the colours by row number. The
        // built-in colours are in the table but not in this list.
        for (int16_t id : {kGold, kLocked, kFixed, kGuarded})
            ASSERT_EQ(setColourListRow(kColoursList, kDlgRowEnd, table, id, 0, nullptr), 0);
    }
    void TearDown() override {
        // Taken down in reverse: the dialog first, then the shared state, and last the table that
        // both were built on.
        DlgSetCurrent(previous);
        DlgClose(dialog);
        disposeColourListDialogState();
        deleteColourTableHolder(&table);
        AlertLogClear();
        DialogScriptClear();
        DialogLogClear();
        ColourTest::TearDown();
    }
    void setReadOnly(bool on) {
        // The state lives as a record behind a handle, so the flag is changed in a copy and the
        // whole record is written back.
        ColourListDialogState s = colourListDialogState();
        s.readOnly = on ? 1 : 0;
        writeRecord(s, *colourListDialogStateHandle(), false);
    }
    void select(std::vector<int32_t> rows) {
        // Row -1 clears the old selection first. An empty vector therefore leaves no row selected.
        DlgListSelectRow(kColoursList, -1);
        for (int32_t row : rows) DlgListSetRowSelected(kColoursList, row, true);
    }
    std::string description(int16_t id) {
        StringRef text = 0;
        // The routine hands over a new string that the caller must delete, so its text is copied
        // out before that.
        colourDescriptionString(table, id, &text);
        std::string out(StringRefText(text));
        delete String::fromRef(text);
        return out;
    }

    ColourTable* table = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

TEST_F(ColourDialogRoutinesTest, ButtonsFollowTheRightsOfTheOneSelectedColour) {
    constexpr int32_t on = kItemEnabled, off = kItemDisabled;
    struct Case {
        int32_t row;
        bool readOnly;
        int32_t edit, duplicate, remove, trapping;
    } const cases[] = {
        {0, false, on, on, on, on},     // Gold
        {1, false, off, on, off, on},   // Locked
        {2, false, on, off, off, off},  // Fixed
        {3, false, on, on, on, on},     // Guarded, the dialog not read-only
        {3, true, off, on, on, on},     // Guarded in a read-only dialog
        {0, true, on, on, on, on},      // read-only protects only the protected
    };
    // Indexed by row, to find the colour whose description the dialog should show.
    const int16_t ids[] = {kGold, kLocked, kFixed, kGuarded};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << (c.readOnly ? " read-only" : ""));
        // Set anew for each case, because the flag stays in the shared state from one case to the
        // next.
        setReadOnly(c.readOnly);
        select({c.row});
        EXPECT_EQ(updateColourButtons(kColoursList), 1);
        EXPECT_EQ(DlgGetItemState(kColoursEditButton), c.edit);
        EXPECT_EQ(DlgGetItemState(kColoursDuplicateButton), c.duplicate);
        EXPECT_EQ(DlgGetItemState(kColoursDeleteButton), c.remove);
        EXPECT_EQ(DlgGetItemState(kColoursTrappingButton), c.trapping);
        EXPECT_EQ(DlgGetItemText(kColoursDescriptionItem), description(ids[c.row]));
        // Without this the comparison above would also pass if both texts were empty.
        EXPECT_FALSE(DlgGetItemText(kColoursDescriptionItem).empty());
    }
}

TEST_F(ColourDialogRoutinesTest, TwoRowsOrNoneDisableTrappingAndEmptyTheDescription) {
    for (const std::vector<int32_t>& rows : {std::vector<int32_t>{0, 3}, std::vector<int32_t>{}}) {
        // Each round starts from one selected row with the button enabled and a description shown,
        // so the disabled button and the empty text must come from the second update.
        select({0});
        updateColourButtons(kColoursList);
        ASSERT_EQ(DlgGetItemState(kColoursTrappingButton), kItemEnabled);
        select(rows);
        EXPECT_EQ(updateColourButtons(kColoursList), 1);
        EXPECT_EQ(DlgGetItemState(kColoursTrappingButton), kItemDisabled);
        EXPECT_EQ(DlgGetItemText(kColoursDescriptionItem), "");
    }
}

TEST_F(ColourDialogRoutinesTest, TheEditorOverrideOnlyDisables) {
    // Row 1 alone loses Edit and row 2 alone loses Duplicate, yet both selected together lose
    // neither, since the override looks at a single selected row only.
    struct Case {
        std::vector<int32_t> rows;
        int32_t edit, duplicate;
    } const cases[] = {
        {{0}, kItemEnabled, kItemEnabled},
        {{1}, kItemDisabled, kItemEnabled},
        {{2}, kItemEnabled, kItemDisabled},
        {{1, 2}, kItemEnabled, kItemEnabled},  // not one row: left to the editor
    };
    for (const Case& c : cases) {
        // Both buttons are enabled before each case, so a disabled one is the work of this call
        // and not left over from the case before.
        DlgSetItemState(kColoursEditButton, kItemEnabled);
        DlgSetItemState(kColoursDuplicateButton, kItemEnabled);
        select(c.rows);
        updateColourEditorControls();
        EXPECT_EQ(DlgGetItemState(kColoursEditButton), c.edit) << c.rows.size() << " " << c.rows[0];
        EXPECT_EQ(DlgGetItemState(kColoursDuplicateButton), c.duplicate) << c.rows[0];
    }
}

TEST_F(ColourDialogRoutinesTest, RowLockTellsDeletableAndTheLockOfTheNamedColour) {
    // Starts as true so that the call for row -1 can be seen to leave it alone; the call for row 0
    // then has to turn it to false.
    bool notDeletable = true;
    EXPECT_FALSE(colourRowLocked(-1, notDeletable));
    EXPECT_TRUE(notDeletable) << "row -1 leaves it";
    // The answer is the lock, while the second argument reports the right to delete. The two are
    // independent: row 1 is not deletable and still not locked.
    EXPECT_FALSE(colourRowLocked(0, notDeletable));
    EXPECT_FALSE(notDeletable);
    EXPECT_FALSE(colourRowLocked(1, notDeletable));
    EXPECT_TRUE(notDeletable);
    // The lock is set on the colour in the table, and the row finds it through the colour it
    // names. Row 0 now reports it, row 3 does not.
    colourListOf(table)->colourById(kGold)->registry().setLocked(true);
    EXPECT_TRUE(colourRowLocked(0, notDeletable));
    EXPECT_FALSE(colourRowLocked(3, notDeletable)) << "another colour's lock";
}

TEST_F(ColourDialogRoutinesTest, TwoSelectedColoursAreComparedSideBySide) {
    // The comparison needs exactly two rows; one or three are refused without an alert.
    select({0});
    EXPECT_FALSE(compareTwoColours());
    EXPECT_TRUE(AlertLog().empty());
    select({0, 1, 2});
    EXPECT_FALSE(compareTwoColours());

    select({0, 3});
    ColourComparison c;
    // The argument receives the parts of the comparison. It may be left out, as in the calls
    // above.
    ASSERT_TRUE(compareTwoColours(&c));
    EXPECT_EQ(DlgGetItemText(kColoursCompareItem), InterfaceStringText(kTextCompareColours));
    EXPECT_EQ(c.names[0], "Gold");
    EXPECT_EQ(c.names[1], "Guarded");
    EXPECT_EQ(c.descriptions[0], description(kGold));
    EXPECT_EQ(c.descriptions[1], description(kGuarded));
    EXPECT_EQ(c.namesLabel, InterfaceStringText(kTextComparisonNames));
    EXPECT_EQ(c.valuesLabel, InterfaceStringText(kTextComparisonValues));
    // One entry in all, which also shows that the refused call with three rows raised no alert.
    ASSERT_EQ(AlertLog().size(), 1u);
    const std::string& shown = AlertLog()[0].text;
    // Each part only has to occur somewhere in the alert; its layout is not checked.
    for (const std::string& part : {c.names[0], c.names[1], c.descriptions[0], c.descriptions[1], c.namesLabel})
        EXPECT_NE(shown.find(part), std::string::npos) << part;
}

// The rows of the replacement list, by colour id.
std::vector<int16_t> replacementRows() {
    // Reads the list of the current dialog, so it gives the replacement rows only while that
    // dialog is open, inside a script.
    std::vector<int16_t> ids;
    for (int32_t row = 0; row < DlgListRowCount(kReplacementList); ++row)
        ids.push_back(listRowColourId(kReplacementList, row));
    return ids;
}

int32_t rowOf(int16_t id) {
    const std::vector<int16_t> ids = replacementRows();
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return int32_t(i);
    // -1 tells that the colour is not offered, which the test uses for the deleted ones.
    return -1;
}

TEST_F(ColourDialogRoutinesTest, TheReplacementIsChosenAmongTheColoursThatStay) {
    ColourUsageTable usage = newColourUsageTable();
    // Two different bits, so that the merged usage shows both sources: 0x8 | 0x2 = 0xA.
    markColourUsage(usage, kGold, 0x8);
    markColourUsage(usage, kLocked, 0x2);
    ColourObject* fixed = colourObjectOf(table, kFixed);
    // Fixed is not among the deleted ids passed below. Its mark alone must keep it off the list.
    fixed->setMarks(fixed->marks() | kColourMarkDeletable);

    char several[256] = {};
    LoadIndexedCString(several, kMultiInkTexts, kSeveralColoursDeletedEntry);
    // An empty text here would make the prompt check in the script meaningless.
    ASSERT_NE(std::string(several), "");
    // Queued before the call, since the script runs while askReplacementColour has its dialog
    // open.
    DialogScriptPush({kReplacementDialog, [&] {
                          const std::vector<int16_t> ids = replacementRows();
                          // Gold and Locked are missing because they are being deleted, Fixed
                          // because of its mark.
                          for (int16_t gone : {kGold, kLocked, kFixed})
                              EXPECT_EQ(rowOf(gone), -1) << gone << " is deleted or marked for removal";
                          EXPECT_NE(rowOf(kGuarded), -1);
                          EXPECT_EQ(DlgListSelectedRows(kReplacementList), std::vector<int32_t>{rowOf(1)})
                              << "colour 1 first";
                          EXPECT_EQ(DlgGetItemText(kReplacementPromptItem), several);
                          // Moves the choice away from the preselected colour 1, so the answer
                          // below can only come from this row.
                          DlgChooseRow(kReplacementList, rowOf(kGuarded));
                      }});
    EXPECT_EQ(askReplacementColour(table, {kGold, kLocked}, usage), kGuarded);
    EXPECT_EQ(handleTableEntry(usage, kGuarded), 0xA) << "the replacement takes the deleted colours' usage";
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].title, InterfaceStringText(kTextReplacementTitle));

    // One deleted colour keeps the dialog's own prompt; a cancel chooses nothing.
    DialogScriptPush({kReplacementDialog, [] { EXPECT_EQ(DlgGetItemText(kReplacementPromptItem), ""); }, 2});
    // The script's last value closes the dialog: 2 cancels, 1 in the next script is OK.
    EXPECT_EQ(askReplacementColour(table, {kGold}, usage), kNoColour);
    // OK without a change takes colour 1.
    DialogScriptPush({kReplacementDialog, nullptr, 1});
    // The usage table is optional; with null the choice is still returned.
    EXPECT_EQ(askReplacementColour(table, {kGold}, nullptr), 1);
    // The usage table belongs to the test and goes after the last call that takes it.
    HandleDispose(usage);
}

// The replacement map the styles' replacement hands to the modules (hook 17).
struct ReplacementMaps {
    // Called for each use operation; everything but a replacement is ignored. The user pointer is
    // the test's vector, which gains one copied map per call, so its size counts the calls.
    static int32_t hook(void* block, void* user) {
        auto* b = static_cast<ColourUseBlock*>(block);
        if (b->operation != kColourUseReplace) return 0;
        const auto* map = static_cast<const int16_t*>(ObjectFromRef(b->data));
        static_cast<std::vector<std::vector<int16_t>>*>(user)->emplace_back(map, map + b->count);
        return 0;
    }
};

TEST_F(ColourDialogRoutinesTest, ReplacementsReachTheStylesAsIdPairsThenMarkedColoursGo) {
    ColourObject* gold = colourObjectOf(table, kGold);
    gold->setMarks(gold->marks() | kColourMarkDeletable);
    std::vector<std::vector<int16_t>> maps;
    // The bus has to run before a handler can be registered on it.
    startHookBus();
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookColourUse, &ReplacementMaps::hook, kHookModeInTurn,
                                  kHookPriorityFirst, nullptr, &maps),
              0);
    // Read before the replacement, which removes marked colours from the table.
    const int16_t highest = highestColourId(table);
    // Each set names the replacement first and then the ids it takes over. Locked and Gold become
    // 3, Fixed becomes 1, and the set for 2 is empty, so three pairs are counted.
    const std::vector<ColourReplacementSet> sets = {{3, {kLocked, kGold}}, {1, {kFixed}}, {2, {}}};
    EXPECT_EQ(applyColourReplacements(nullptr, nullptr, sets), 3);
    ASSERT_EQ(maps.size(), 1u);
    ASSERT_EQ(maps[0].size(), size_t(highest + 1)) << "one entry per id up to the table's highest";
    EXPECT_EQ(maps[0][kGold], 3);
    EXPECT_EQ(maps[0][kLocked], 3);
    EXPECT_EQ(maps[0][kFixed], 1);
    // An id that no set names holds this marker instead of a new id.
    EXPECT_EQ(maps[0][kGuarded], kColourKeepsId);
    EXPECT_FALSE(colourIdExists(table, kGold)) << "the marked colour went";
    // Being replaced does not delete a colour. Locked was replaced like Gold but carries no mark,
    // so it stays.
    EXPECT_TRUE(colourIdExists(table, kLocked));

    // Nothing to replace: the styles are not asked, marked colours still go.
    ColourObject* fixed = colourObjectOf(table, kFixed);
    fixed->setMarks(fixed->marks() | kColourMarkDeletable);
    EXPECT_EQ(applyColourReplacements(nullptr, nullptr, {{1, {}}}), 0);
    // Still the one map from the first call, so the hook was not called again.
    EXPECT_EQ(maps.size(), 1u);
    EXPECT_FALSE(colourIdExists(table, kFixed));
    // The handler holds a pointer to the local maps, so the bus stops before they go out of scope.
    stopHookBus();
}

}  // namespace
