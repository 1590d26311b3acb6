/*
 * Tests the helpers behind the colour dialogs: number prompts, combo and list rows, value
 * descriptions, group walks, merging of a selection's values and the layout of the Colours
 * palette. Prompts run against a script: a test pushes answers, calls the function that opens the
 * dialog, then checks the result and the dialog log. The list and palette helpers mostly work on
 * the current dialog, so those tests open a small pane, make it current and put the previous
 * dialog back before closing it. The remaining tests call plain functions with tables of cases.
 */
#include "colour/ui/colour_dialog_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/builtin_colour_models.h"
#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_table.h"
#include "colour/item_colour_targets.h"
#include "colour/tests/colour_test_support.h"
#include "colour/ui/tests/scratch_dialog_test.h"
#include "items/group_item.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/resources.h"

namespace {

// The script and the log are shared by all tests, so both are emptied before and after each one; a
// leftover answer would otherwise be taken by the next prompt.
class DialogScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogScriptClear();
        DialogLogClear();
    }
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
    }
};

using PromptTest = DialogScriptTest;

// Types the text into the prompt's field, after checking what it showed first.
DialogAnswer typed(int16_t dialog, std::string text, int16_t end = 1, std::string shown = "") {
    // The lambda runs later, when the prompt opens, so it captures both strings by value; end is
    // the item that closes the dialog, 1 to accept and 2 to cancel.
    return {dialog,
            [text, shown] {
                // An empty shown means that the caller does not care what the field held, so the
                // check is skipped.
                if (!shown.empty()) {
                    EXPECT_EQ(DlgGetItemText(kPromptValueItem), shown);
                }
                DlgTypeText(kPromptValueItem, text);
            },
            end};
}

TEST_F(PromptTest, TrapAmountAnswersTheValueWithinThirtySixPointsOrTheCancelMarker) {
    // The starting value kFixedOne must appear as "1". The typed -2.5 comes back in 16.16 fixed
    // point: -2.5 * 65536 = -163840, which is -0x28000.
    DialogScriptPush(typed(kTrapAmountPromptDialog, "-2.5", 1, "1"));
    EXPECT_EQ(askTrapAmount(kFixedOne), -0x28000);
    DialogScriptPush(typed(kTrapAmountPromptDialog, "3", 2));
    EXPECT_EQ(askTrapAmount(0), kTrapAmountCancelled);
    // A value past the limit is refused and the prompt stays until a good one comes.
    DialogScriptPush(typed(kTrapAmountPromptDialog, "36.5"));
    // This second answer serves the same prompt as the refused 36.5, so four answers make only
    // three log entries, the last with one refusal. -36 itself is accepted, so the limit is
    // inclusive.
    DialogScriptPush(typed(kTrapAmountPromptDialog, "-36"));
    EXPECT_EQ(askTrapAmount(0), -36 * kFixedOne);
    ASSERT_EQ(DialogLog().size(), 3u);
    EXPECT_EQ(DialogLog().back().refusals, 1);
    EXPECT_EQ(DialogLog().back().dialogId, kTrapAmountPromptDialog);
}

TEST_F(PromptTest, ShadeIsAtMostFFFFAndMinusOneWhenCancelled) {
    struct Case {
        const char* text;
        int16_t end;
        Fixed want;
    } const cases[] = {
        {"1", 1, 0xFFFF},         // full shade is the largest 16-bit value
        {"0.5", 1, 0x8000},
        {"0", 1, 0},
        {"0.5", 2, kShadeCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DialogScriptPush(typed(kShadePromptDialog, c.text, c.end));
        // A shade of 1 would be 0x10000 in fixed point, one more than 16 bits hold, so it comes
        // back as 0xFFFF; 0.5 stays exactly 0x8000.
        EXPECT_EQ(askShade(0x4000), c.want);
    }
    EXPECT_EQ(DialogLog().front().dialogId, kShadePromptDialog);
}

// This test has no fixture, so it clears the script and the log itself.
TEST(PromptRecord, CarriesKindFormatAndLimitsToTheDialog) {
    NumberPromptRecord p;
    p.dialogId = kShadePromptDialog;
    p.minimum = 0;
    p.maximum = kFixedOne;
    p.value = 0x2000;
    p.format = 101;
    DialogScriptClear();
    DialogScriptPush({kShadePromptDialog, [] {
                          DialogItem* field = DlgGetCurrentRecord()->item(kPromptValueItem);
                          ASSERT_NE(field, nullptr);
                          EXPECT_EQ(field->maximum, kFixedOne);
                          EXPECT_EQ(field->format, 101);
                      },
                      2});
    // The prompt returns the item that ended it, here 2, and a cancelled prompt overwrites the
    // starting value 0x2000 with the cancel marker.
    EXPECT_EQ(runNumberPrompt(p), 2);
    EXPECT_EQ(p.value, kPromptCancelled);
    DialogLogClear();
}

// 0x7FFFFFF6 and 0x7FFFFFF7 swap with each other, while 0x6FFFFFFF also becomes 0x7FFFFFF7, so
// negating that one twice gives 0x7FFFFFF6 and not the start value. INT32_MIN has no positive
// counterpart in 32 bits and stays as it is.
TEST(TrapAmounts, NegationMapsTheSpecialAmountsAndNegatesTheRest) {
    struct Case {
        int32_t in, want;
    } const cases[] = {
        {0x10000, -0x10000},           {-0x24000, 0x24000},       {0, 0},
        {0x6FFFFFFF, 0x7FFFFFF7},      {0x7FFFFFF6, 0x7FFFFFF7},  {0x7FFFFFF7, 0x7FFFFFF6},
        {0x7FFFFFF8, 0x7FFFFFF8},      {0x7FFFFFFF, 0x7FFFFFFF},  {INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(negateTrapAmount(c.in), c.want) << std::hex << c.in;
}

// Supplies a popup, item 5, and a list, item 9. Items 7 and 8 are left undefined because the combo
// test defines them itself.
struct ComboPane : DialogPane {
    ComboPane() : DialogPane(2001) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) {
            DlgDefineItem(5, DlgItemKind::popup);
            DlgDefineItem(9, DlgItemKind::list);
        }
        return 0;
    }
};

TEST(ComboEntries, InsertTheOtherEntriesAtTheRowAndSelectIt) {
    DialogRecord* dialog = DlgOpenModeless(new ComboPane);
    DialogRecord* previous = DlgSetCurrent(dialog);
    for (const char* text : {"10%", "20%"}) {
        int32_t row = 0;
        DlgListAddRow(5, kDlgRowEnd, &row);
        DlgListSetRowText(5, row, text);
    }
    DlgRestoreCurrent(previous);

    // The last argument picks the entry: 0 inserts the first special entry, 1 the second, and 2
    // only selects. From 10%, 20% the first call gives 10%, First, 20% and the second gives
    // Second, 10%, First, 20%, so First is pushed down to row 2. Both calls name the dialog, which
    // is not the current one here.
    comboSelectRow(dialog, 5, 1, 0);
    comboSelectRow(dialog, 5, 0, 1);
    DlgSetCurrent(dialog);
    ASSERT_EQ(DlgListRowCount(5), 4);
    int64_t data = 0;
    DlgListGetRowData(5, 0, &data);
    EXPECT_EQ(data, kComboEntrySecond);
    DlgListGetRowData(5, 2, &data);
    EXPECT_EQ(data, kComboEntryFirst);
    EXPECT_EQ(DlgListSelectedRows(5), std::vector<int32_t>{0});
    DlgSetCurrent(previous);

    comboSelectRow(dialog, 5, 3, 2);  // another which only selects
    // Removes the Second entry again, leaving 10%, First, 20%: the three rows counted below.
    comboDeleteRow(dialog, 5, 0);
    // The add-on entries name the dialog by its window: a window that shows none (this
    // dialog has no window without the presenter) changes nothing.
    comboSelectRow(HWND{0}, 5, 0, 0);
    comboDeleteRow(HWND{77}, 5, 0);
    DlgSetCurrent(dialog);
    EXPECT_EQ(DlgListRowCount(5), 3);
    EXPECT_EQ(DlgListGetRowText(5, 0), "10%");
    EXPECT_EQ(defineDialogControl(7, 6, 0x80000000), 0);
    EXPECT_NE(dialog->item(7), nullptr);
    // A colour list's attribute word loses bits 28 and 30 and it gets both list properties.
    DlgDefineItem(8, DlgItemKind::list);
    // The top digit D is bits 31, 30 and 28; without the last two only bit 31 remains, and the low
    // bits of 5 pass through unchanged.
    EXPECT_EQ(setUpColourListItem(8, 0xD0000005), 0);
    EXPECT_EQ(DlgGetItemFlags(8), 0x80000005u);
    int32_t property = 0;
    EXPECT_TRUE(DlgGetListProperty(8, kColourListRowHeightProperty, &property));
    EXPECT_EQ(property, 32);
    EXPECT_TRUE(DlgGetListProperty(8, kColourListSwatchProperty, &property));
    EXPECT_EQ(property, 14);
    EXPECT_EQ(setUpColourListItem(99, 0), kApiNoObject) << "no such item";
    DlgSetCurrent(previous);
    DlgClose(dialog);
    EXPECT_EQ(defineDialogControl(7, 6, 0), kApiNoObject) << "no current dialog";
}

// Adds a colour table and the pane with list item 9 to the scratch dialog, so the tests can fill
// rows at once.
class ColourListEntryTest : public ScratchDialogTest {
protected:
    void SetUp() override {
        ScratchDialogTest::SetUp();
        makeTable(true);
        openDialog(new ComboPane);
    }
};

TEST_F(ColourListEntryTest, RowColourIdReportsBadArgumentsAndReadsColourCells) {
    ASSERT_EQ(setColourListRow(9, kDlgRowEnd, table, 3, 0, nullptr), 0);
    int32_t plain = 0;
    DlgListAddRow(9, kDlgRowEnd, &plain);  // a row without a colour cell
    int16_t id = 77;
    // The result is 0 both for a row with a colour and for one without, so a caller can tell them
    // apart only by presetting the id, as the 77 does here.
    EXPECT_EQ(listRowColourId(9, 0, &id), 0);
    EXPECT_EQ(id, 3);
    id = 77;
    EXPECT_EQ(listRowColourId(9, plain, &id), 0);
    EXPECT_EQ(id, 77) << "no colour cell: out untouched";
    EXPECT_EQ(listRowColourId(9, 0, nullptr), 0);
    // Item numbers of zero or less are reported as a missing object, while a bad row in an
    // existing list is reported as out of range.
    EXPECT_EQ(listRowColourId(0, 0, &id), kApiNoObject);
    EXPECT_EQ(listRowColourId(-1, 0, &id), kApiNoObject);
    EXPECT_EQ(listRowColourId(9, -1, &id), kApiOutOfRange);
}

// One step is h = (h + byte) * 5361 in 32-bit arithmetic. From 0, byte 1 gives 5361, then byte 2
// gives (5361 + 2) * 5361. With h at 0xFFFFFFFF, adding 1 wraps to 0 before the multiplication, so
// the result is 0.
TEST(ColourHash, EachStepAddsTheByteThenMultipliesWithWrapAround) {
    uint32_t h = 0;
    hashStep(h, 1);
    EXPECT_EQ(h, 5361u);
    hashStep(h, 2);
    EXPECT_EQ(h, 5363u * 5361u);
    h = 0xFFFFFFFF;
    hashStep(h, 1);
    EXPECT_EQ(h, 0u);
    h = 0x80000000;
    hashStep(h, 0);
    EXPECT_EQ(h, 0x80000000u * 5361u);
}

using ValueDescriptionTest = ColourTest;

TEST_F(ValueDescriptionTest, EachSpaceUsesItsLongTemplateAndThePlainFormTheShortOne) {
    struct Case {
        uint32_t model;
        std::vector<uint16_t> components;
        const char* full;
        const char* plain;
    } const cases[] = {
        {kCmykModel, {0xFFFF, 0x8000, 0, 0x1999}, "Cyan 100%, magenta 50%, yellow 0%, black 10%",
         "C 100% M 50% Y 0% K 10%"},
        {kRgbModel, {0, 0xFFFF, 0x8000}, "Red 0%, green 100%, blue 50%", "R 0% G 100% B 50%"},
        {kHsbModel, {0x8000, 0xFFFF, 0}, "Hue 180\xB0, saturation 100%, brightness 0%", "H 180\xB0 S 100% B 0%"},
        {kSixColourModel, {0, 0, 0, 0, 0xFFFF, 0x8000}, "Cyan 0%, magenta 0%, yellow 0%, black 0%, orange 100%, green 50%",
         "C 0% M 0% Y 0% K 0% O 100% G 50%"},
        // Grey has no long template: both forms are the short one.
        {kGreyModel, {0x8000}, "Grey 50%", "Grey 50%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        const ColourSpaceDescriptor space = builtinColourSpaceDescriptor(c.model);
        // Only a pointer is passed, without a count, so each case must list as many components as
        // its colour model has.
        EXPECT_EQ(colourValueDescription(space, c.components.data()), c.full);
        EXPECT_EQ(colourValueDescriptionPlain(space, c.components.data()), c.plain);
    }
}

TEST_F(ValueDescriptionTest, ASeparateTextsFileIsReadAndTheCurrentFileComesBack) {
    const ColourSpaceDescriptor space = builtinColourSpaceDescriptor(kCmykModel);
    const uint16_t c[4] = {0, 0, 0, 0xFFFF};
    const int16_t current = ResourceCurrentFile();
    // Reading from another resource file must not leave that file current, since later resource
    // calls would then look in the wrong place; the current file is therefore noted first and
    // compared afterwards.
    setColourTextsFile(appResourceFile);
    EXPECT_EQ(colourValueDescription(space, c), "Cyan 0%, magenta 0%, yellow 0%, black 100%");
    EXPECT_EQ(ResourceCurrentFile(), current);
    // The setting outlasts this test, so it is put back to -1 for those that follow.
    setColourTextsFile(-1);
    EXPECT_EQ(colourTextsFile(), -1);
}

// A group of [box, inner group of [a, b], c] on its own.
struct GroupTree {
    // The member initialisers below have run before this body, so all the items exist already. The
    // cast gives the braced list a single element type, which the loop needs to deduce it.
    GroupTree() {
        for (ItemObject* item : {box, static_cast<ItemObject*>(inner), c}) addMember(*outer, item, false);
        addMember(*inner, a, false);
        addMember(*inner, b, false);
    }
    ~GroupTree() { delete outer; }
    GroupItem* outer = new GroupItem;
    GroupItem* inner = new GroupItem;
    ItemObject* box = new TextBoxItem;
    ItemObject* a = new TextBoxItem;
    ItemObject* b = new TextBoxItem;
    ItemObject* c = new TextBoxItem;
};

// A walk starts with firstGroupMemberOrSelf and goes on with nextGroupMember, whose second
// argument is the group that bounds it. A group inside is reported before its own members, and the
// outer group is not reported at all.
TEST(GroupWalks, VisitEveryItemInsideTheGroupDepthFirst) {
    GroupTree t;
    std::vector<ItemObject*> seen;
    for (ItemObject* at = firstGroupMemberOrSelf(t.outer); at; at = nextGroupMember(at, t.outer)) seen.push_back(at);
    EXPECT_EQ(seen, (std::vector<ItemObject*>{t.box, t.inner, t.a, t.b, t.c}));
    // The inner group's walk stays inside it.
    EXPECT_EQ(nextGroupMember(t.b, t.inner), nullptr);
    // For a plain item the first call gives the item and the next gives null, so the same loop
    // visits exactly that one; an empty group gives null at once and the loop body never runs.
    EXPECT_EQ(firstGroupMemberOrSelf(t.box), t.box) << "no group: the item itself";
    EXPECT_EQ(nextGroupMember(t.a, t.box), nullptr) << "no group";
    EXPECT_EQ(nextGroupMember(t.c, t.inner), nullptr) << "an item outside the group";
    GroupItem empty;
    EXPECT_EQ(firstGroupMemberOrSelf(&empty), nullptr);
    EXPECT_EQ(firstGroupMemberOrSelf(nullptr), nullptr);
}

// Each of the five values merges on its own: none takes over the first real value, an equal value
// or none changes nothing, and a different value gives mixed. The colours 5, 5, 7 go from none to
// 5, 5 and then mixed, and no later value brings mixed back.
TEST(MergedSelection, ValuesMergeIntoNoneYetSameOrMixed) {
    struct Item {
        int16_t colour;
        int32_t a, b, c;
        int16_t style;
    };
    struct Case {
        const char* why;
        std::vector<Item> items;
        Item want;
    } const cases[] = {
        {"5, 5 and 7 are mixed",
         {{5, 1, 2, 3, 0}, {5, 1, 2, 3, 0}, {7, 1, 2, 3, 0}},
         {kMergeColourMixed, 1, 2, 3, 0}},
        {"items that report none leave none",
         {{kMergeColourNone, kMergeValueNone, kMergeValueNone, kMergeValueNone, kMergeStyleNone},
          {kMergeColourNone, kMergeValueNone, kMergeValueNone, kMergeValueNone, kMergeStyleNone}},
         {kMergeColourNone, kMergeValueNone, kMergeValueNone, kMergeValueNone, kMergeStyleNone}},
        {"an item without a value does not make the others mixed",
         {{3, 10, kMergeValueNone, 4, 2}, {kMergeColourNone, kMergeValueNone, 8, 4, kMergeStyleNone}},
         {3, 10, 8, 4, 2}},
        {"each pair on its own",
         {{3, 10, 20, 30, 1}, {3, 11, 20, 31, 2}},
         {3, kMergeValueMixed, 20, kMergeValueMixed, kMergeStyleMixed}},
        {"mixed stays mixed", {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {1, 1, 1, 1, 1}},
         {kMergeColourMixed, kMergeValueMixed, kMergeValueMixed, kMergeValueMixed, kMergeStyleMixed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The running result must start at the none markers; zeros would count as real values and
        // make the first differing item mixed.
        Item m{kMergeColourNone, kMergeValueNone, kMergeValueNone, kMergeValueNone, kMergeStyleNone};
        for (const Item& i : c.items)
            EXPECT_EQ(mergeSelectionValues(m.colour, i.colour, m.a, i.a, m.b, i.b, m.c, i.c, m.style, i.style), 0);
        EXPECT_EQ(m.colour, c.want.colour);
        EXPECT_EQ(m.a, c.want.a);
        EXPECT_EQ(m.b, c.want.b);
        EXPECT_EQ(m.c, c.want.c);
        EXPECT_EQ(m.style, c.want.style);
    }
}

// Targets 15, 16, 17 and 25 give 1, 2, 3 and 4, and the unknown 99 falls back to 3. Style radio 18
// gives 1; 19 gives 2 only with the blend popup enabled and a blend style chosen, otherwise 1;
// other radios give 0.
TEST(ColourTargets, IndexesOfTheTargetAndTheStyle) {
    struct Case {
        int32_t target, styleRadio;
        uint32_t flags;
        int32_t blendStyle;
        int32_t wantTarget, wantSub;
    } const cases[] = {
        {15, 18, 0, 0, 1, 1},
        {16, -1, 0, 0, 2, 0},
        {25, 19, kPaletteBlendStyleEnabled, 3, 4, 2},
        {17, 19, kPaletteBlendStyleEnabled, 0, 3, 1},  // no blend style chosen
        {17, 19, 0, 3, 3, 1},                          // the blend popup is off
        {99, 42, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        ColoursPaletteState s;
        s.target = c.target;
        s.styleRadio = c.styleRadio;
        s.flags = c.flags;
        s.blendStyle = c.blendStyle;
        // Neither start value is an expected answer, so an output left unwritten would fail the
        // checks.
        int32_t target = 0, sub = -9;
        colourTargetIndexes(s, target, sub);
        EXPECT_EQ(target, c.wantTarget) << c.target;
        EXPECT_EQ(sub, c.wantSub) << c.target << " " << c.styleRadio;
    }
}

// The Colours palette's items in a row: frame, contents and background buttons 30 wide.
struct PalettePane : DialogPane, ColoursPaletteStateOwner {
    PalettePane() : DialogPane(2002) {}
    // Hands out the pane's own state, so flags that a test sets on it are the ones the layout code
    // reads through the current dialog.
    ColoursPaletteState& coloursPaletteState() override { return state; }
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code != kDlgEventDefineItems) return 0;
        const struct {
            int16_t item;
            IntRect r;
        } items[] = {
            {10, {0, 0, 50, 20}},     {12, {60, 0, 120, 20}},   {13, {130, 0, 160, 20}},
            {14, {0, 60, 200, 300}},  {15, {10, 30, 40, 50}},   {16, {40, 30, 70, 50}},
            {17, {70, 30, 100, 50}},  {20, {180, 30, 190, 50}}, {21, {0, 22, 50, 42}},
            {23, {100, 0, 110, 10}},  {25, {0, 0, 25, 10}},     {26, {110, 0, 120, 10}},
        };
        for (const auto& i : items) {
            DlgDefineItem(i.item, DlgItemKind::button);
            DlgSetItemRect(i.item, i.r);
        }
        return 0;
    }
    ColoursPaletteState state;
};

class PaletteLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane = new PalettePane;
        dialog = DlgOpenModeless(pane);
        // The layout functions take no dialog argument and work on the current one, so the pane's
        // dialog has to be current during each test.
        previous = DlgSetCurrent(dialog);
    }
    void TearDown() override {
        DlgSetCurrent(previous);
        DlgClose(dialog);
    }
    static IntRect rect(int16_t item) {
        IntRect r{};
        DlgGetItemRect(item, &r);
        return r;
    }
    // Gives the rectangle as a vector, so that one comparison covers all four edges and a failure
    // prints them.
    static std::vector<int16_t> edges(int16_t item) {
        const IntRect r = rect(item);
        return {r.left, r.top, r.right, r.bottom};
    }
    PalettePane* pane = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

TEST_F(PaletteLayoutTest, TargetAndStyleRadiosAreRecordedOtherItemsChangeNothing) {
    // The order matters: 16 and then 25 shows that a later target replaces an earlier one, as do
    // 19 and 18 for the style, while 12 and 1 fall in between and at the end to show that they
    // disturb neither.
    const int16_t items[] = {16, 19, 12, 25, 18, 1};
    for (int16_t item : items) {
        DialogEvent e;
        e.code = kDlgEventItemHit;
        e.item = item;
        recordColourTarget(e);
    }
    EXPECT_EQ(pane->state.target, 25);
    EXPECT_EQ(pane->state.styleRadio, 18);
    EXPECT_EQ(currentColoursPaletteState(), &pane->state);
}

TEST_F(PaletteLayoutTest, GrowingWiderMovesTheTargetsByHalfAndStretchesTheRest) {
    layoutColoursPaletteItems({21, 10});  // half of 21 is 10
    // Width grows by 21 and the half is 10. Item 12 gains the full 21 on its right edge; 21 and 13
    // also move their left edge by 10, and item 10 gains only the half.
    EXPECT_EQ(edges(12), (std::vector<int16_t>{60, 0, 141, 20}));
    EXPECT_EQ(edges(21), (std::vector<int16_t>{10, 22, 71, 42}));
    EXPECT_EQ(edges(10), (std::vector<int16_t>{0, 0, 60, 20}));
    EXPECT_EQ(edges(13), (std::vector<int16_t>{140, 0, 181, 20}));
    // From here the items keep their size: 23, 26 and the target buttons shift by 10, and item 20
    // shifts by the full 21.
    EXPECT_EQ(edges(23), (std::vector<int16_t>{110, 0, 120, 10}));
    EXPECT_EQ(edges(26), (std::vector<int16_t>{120, 0, 130, 10}));
    EXPECT_EQ(edges(16), (std::vector<int16_t>{50, 30, 80, 50}));
    EXPECT_EQ(edges(20), (std::vector<int16_t>{201, 30, 211, 50}));
    EXPECT_EQ(edges(15), (std::vector<int16_t>{20, 30, 50, 50})) << "ends where the contents button begins";
    EXPECT_EQ(edges(17), (std::vector<int16_t>{80, 30, 110, 50}));
    EXPECT_EQ(edges(25), (std::vector<int16_t>{0, 0, 25, 10})) << "no fourth target: untouched";
    // The list takes the full change on its right and bottom edges, 200 + 21 and 300 + 10. Its top
    // goes from 60 to 44, although the height change is only 10.
    EXPECT_EQ(edges(14), (std::vector<int16_t>{0, 44, 221, 310}));
}

TEST_F(PaletteLayoutTest, TheFourthTargetTakesTheBackgroundsPlaceWhenAvailable) {
    pane->state.flags = kPaletteHasFourthTarget;
    layoutColoursPaletteItems({-10, 0});  // narrower: half is -5
    // The contents button moves from 40 to 35 and ends at 65. Item 25 begins there and becomes 30
    // wide in the same row, although it was defined 25 wide elsewhere, and the background button
    // follows at 95.
    EXPECT_EQ(edges(16), (std::vector<int16_t>{35, 30, 65, 50}));
    EXPECT_EQ(edges(25), (std::vector<int16_t>{65, 30, 95, 50}));
    EXPECT_EQ(edges(17), (std::vector<int16_t>{95, 30, 125, 50}));

    // Only the list follows a change of height.
    const std::vector<int16_t> frame = edges(15);
    // With no change of width the target buttons must stay where the first layout put them, so
    // repeated layouts do not make them drift.
    layoutColoursPaletteItems({0, -20});
    EXPECT_EQ(edges(15), frame);
    EXPECT_EQ(edges(14), (std::vector<int16_t>{0, 44, 190, 280}));
}

TEST_F(PaletteLayoutTest, SwappingPlacesTheTwoButtonsAfterTheContentsButton) {
    // The contents button ends at 70, so that is where the first of the two is placed, and the
    // second starts at the first one's right edge. With true, item 25 comes first and spans 70 to
    // 95. Both keep their own width and height here, unlike in the layout.
    swapColoursPaletteItems(true);
    EXPECT_EQ(edges(25), (std::vector<int16_t>{70, 0, 95, 10}));
    EXPECT_EQ(edges(17), (std::vector<int16_t>{95, 30, 125, 50}));
    swapColoursPaletteItems(false);
    EXPECT_EQ(edges(17), (std::vector<int16_t>{70, 30, 100, 50}));
    EXPECT_EQ(edges(25), (std::vector<int16_t>{100, 0, 125, 10}));
}

TEST(DialogCallbacks, OrderingIsCaseSensitiveAndTheOthersAreFixed) {
    // The comparison goes by character code, where B is 66 and a is 97. Equal texts give false in
    // either order, as a sort needs, and a text sorts before a longer one that begins with it.
    EXPECT_TRUE(textLess("B", 0, "a")) << "capitals sort first";
    EXPECT_FALSE(textLess("a", 0, "B"));
    EXPECT_FALSE(textLess("Gold", 0, "Gold"));
    EXPECT_TRUE(textLess("Gold", 0, "Golden"));
    EXPECT_EQ(answerOneCallback(), 1);
    ignoreArgument(5);
    int32_t record[6] = {1, 2, 3, 4, 5, 6};
    // Words are counted from one, so the fifth and sixth are indexes 4 and 5; index 3 is checked
    // to show that the neighbour stays.
    swapWordsFiveAndSix(record);
    EXPECT_EQ(record[4], 6);
    EXPECT_EQ(record[5], 5);
    EXPECT_EQ(record[3], 4);
}

}  // namespace
