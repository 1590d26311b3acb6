// The Clipping and Runaround tabs driven as a user drives them: the type popup's rows per
// item, typed offsets read into the set-up, OK writing every field into the item and
// Cancel leaving it byte for byte, a module's own type added during hook 241, a type 9
// whose module is gone, the locked item's disabled controls and the control flags by type.
#include "pictures/ui/contour_tabs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "items/current_item.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/trace_progress.h"
#include "pictures/ui/tests/contour_test_support.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_item_kind.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// The item number HostPane defines and open() adds the tab to. Both sides use it, so the tab has
// an area to go into.
constexpr int16_t kArea = 3;

// The item dialog's frame: a pane area whose pages are the tabs.
struct HostPane : DialogPane {
    HostPane() : DialogPane(200) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) DlgDefineItem(kArea, DlgItemKind::paneArea);
        return 0;
    }
};

// Tests hold an item through this, so one left early by a failed ASSERT still frees what
// newItemOfKind gave it.
struct ItemDeleter {
    void operator()(ItemObject* item) const { delete item; }
};
using ItemPtr = std::unique_ptr<ItemObject, ItemDeleter>;

// Compares the whole struct, so a field the test never mentions counts too. Build the expected
// set-up by copying the starting one and changing just the fields that should differ.
bool sameBytes(const ContourSpec& a, const ContourSpec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Puts one tab at a time into a fresh HostPane. The set-ups under edit live in the shared
// runaroundPaneState() and clippingPaneState(), which tests read directly while the item itself is
// untouched until OK.
class ContourTabsTest : public ::testing::Test {
protected:
    // Closes a dialog the test left open, then restores the outer current dialog and resets the
    // shared item, clip source and alert log for the next test. A test that closes the dialog
    // itself must set the pointer to null, or it would be closed a second time here.
    void TearDown() override {
        if (dialog) DlgClose(dialog);
        DlgSetCurrent(previous);
        storeCurrentItem(nullptr);
        resetClipPathState(true, &clipSourceState());
        AlertLogClear();
    }
    // The new dialog is made current before the pane is added, because DlgAddPane is given no
    // dialog. A test may call this again after closing the last dialog.
    DialogPane* open(ItemObject* item, bool clipping) {
        dialog = DlgOpenModeless(new HostPane);
        DialogRecord* before = DlgSetCurrent(dialog);
        // Only the first opening records the outer dialog, so a test that opens in a loop still
        // restores the one from before the test. The flag is needed because the recorded pointer
        // may itself be null.
        if (!opened) previous = before;
        opened = true;
        tab = newContourTab(item, clipping);
        EXPECT_EQ(DlgAddPane(kArea, tab), 0);
        return tab;
    }
    std::vector<std::string> typeRows() {
        DlgPaneScope scope(tab);
        std::vector<std::string> rows;
        for (int32_t row = 0; row < DlgListRowCount(kContourTypePopup); ++row)
            rows.push_back(DlgListGetRowText(kContourTypePopup, row));
        return rows;
    }
    // Takes a row of the popup, not a contour type. The rows differ between the tabs, so
    // clipTypeMenuIndex turns a type into its row where the number isn't plain.
    void choose(int32_t row) {
        DlgPaneScope scope(tab);
        DlgChooseRow(kContourTypePopup, row);
    }
    // Asks for the shown sub-pane on each call, since choosing another type can swap 305 for 306.
    // The field is left after typing, as when a user moves on to the next one.
    void typeInSubPane(int16_t field, const std::string& text) {
        DlgPaneScope scope(shownContourSubPane());
        DlgTypeText(field, text);
        DlgLeaveField(field);
    }
    // OK or Cancel sent this way does not close the dialog. That takes DlgClose, in the test or in
    // TearDown.
    void send(uint32_t code) { DlgSendCommand(dialog, code, 0, 0); }
    // In these tests kind 0 is a box with no picture types, offering two runaround rows. Kind 4 is
    // a picture box that holds no picture yet, with five clipping rows and eight runaround rows.
    static ItemPtr item(uint8_t kind, uint16_t shapeCode) {
        ItemPtr made(newItemOfKind(kind));
        made->shapeCode = shapeCode;
        return made;
    }

    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
    bool opened = false;
    DialogPane* tab = nullptr;
};

TEST_F(ContourTabsTest, RunaroundOfAPlainBoxOffersNoneAndItemAndOkStoresTheTypedOutset) {
    ItemPtr box = item(0, 5);
    ContourSpec start = itemRunaroundContour(*box);
    start.type = kContourItemShape;
    setItemRunaroundContour(*box, start);
    open(box.get(), false);
    EXPECT_EQ(typeRows(), (std::vector<std::string>{"None", "Item"}));
    {
        DlgPaneScope scope(tab);
        EXPECT_EQ(DlgListSelectedRows(kContourTypePopup), std::vector<int32_t>{1});
    }
    // Item's outline: sub-pane 305 with the outset in its first field, the other three off.
    ASSERT_NE(shownContourSubPane(), nullptr);
    EXPECT_EQ(shownContourSubPane()->dialogId(), kOffsetsSubPaneId);
    {
        DlgPaneScope scope(shownContourSubPane());
        // With only the first field open, its one number has to serve all four sides. The typed 12
        // is stored as 12 << 16, which is 786432, in each of the four values.
        EXPECT_EQ(DlgGetItemState(2), kItemEnabled);
        EXPECT_EQ(DlgGetItemState(4), kItemDisabled);
    }
    typeInSubPane(2, "12");
    send(kDlgEventOk);
    const ContourSpec after = itemRunaroundContour(*box);
    EXPECT_EQ(after.type, kContourItemShape);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after.values[i], 12 << 16) << i;  // one outset on every side
    // Apart from the four values, every byte must still be what the item had before the tab
    // opened.
    ContourSpec expected = start;
    for (int i = 0; i < 4; ++i) expected.values[i] = 12 << 16;
    EXPECT_TRUE(sameBytes(after, expected));
}

TEST_F(ContourTabsTest, ChoosingNoneResetsTheOffsetsForOkAndCancelLeavesTheItemByteForByte) {
    for (const bool ok : {true, false}) {
        ItemPtr box = item(0, 5);
        ContourSpec start = itemRunaroundContour(*box);
        start.type = kContourItemShape;
        // Offsets other than zero let the two endings be told apart: OK must bring all four 3s
        // down to 0, and Cancel must keep them.
        start.values[0] = start.values[1] = start.values[2] = start.values[3] = 3 << 16;
        setItemRunaroundContour(*box, start);
        open(box.get(), false);
        choose(0);  // None
        // The choice reaches the held set-up at once, before OK or Cancel decides whether the item
        // gets it.
        EXPECT_EQ(runaroundPaneState().contourSetUp.type, kContourNone);
        send(ok ? kDlgEventOk : kDlgEventCancel);
        // The dialog goes before this round's box is destroyed at the end of the loop body.
        DlgClose(dialog);
        dialog = nullptr;
        ContourSpec expected = start;
        if (ok) {
            expected.type = kContourNone;
            expected.values[0] = expected.values[1] = expected.values[2] = expected.values[3] = 0;
        }
        EXPECT_TRUE(sameBytes(itemRunaroundContour(*box), expected)) << (ok ? "OK" : "Cancel");
    }
}

TEST_F(ContourTabsTest, PictureTypesOfABoxWithoutPictureCannotBeChosen) {
    ItemPtr box = item(4, 5);
    open(box.get(), true);
    // The picture types are still listed, so it is the choosing that is refused: the held type
    // stays the item's shape, and OK stores that.
    EXPECT_EQ(typeRows().size(), 5u);
    choose(clipTypeMenuIndex(kContourPictureBounds, true));
    EXPECT_EQ(clippingPaneState().contourSetUp.type, kContourItemShape);
    send(kDlgEventOk);
    EXPECT_EQ(pictureClippingContour(*box).type, kContourItemShape);
}

// The key and id given here are the ones the test looks for in the held and the stored set-up. The
// result of adding the type is passed back as the handler's own.
int32_t addTypeDuringHook(void*) { return addModuleContourType("Module Shape", 0x4D4F4453, 3); }

TEST_F(ContourTabsTest, AModuleTypeAddedDuringHook241IsTheLastRowAndChoosingItNamesTheModule) {
    uint16_t handle = 0;
    startHookBus();
    // The handler has to be in place before the tab opens, because the popup's rows are gathered
    // during the opening.
    ASSERT_EQ(registerHookHandler(kClippingTypesHook, addTypeDuringHook, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    ItemPtr box = item(4, 5);
    open(box.get(), true);
    const std::vector<std::string> rows = typeRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.back(), "Module Shape");
    ASSERT_EQ(contourDialogRecord().moduleTypes.size(), 1u);
    EXPECT_EQ(contourDialogRecord().moduleTypes[0].key, 0x4D4F4453);
    EXPECT_EQ(contourDialogRecord().moduleTypes[0].subPane, 2);  // after 305 and 306
    // Rows count from 0, so after the five own rows the module's is row 5.
    choose(5);
    const ContourSpec& contourSetUp = clippingPaneState().contourSetUp;
    EXPECT_EQ(contourSetUp.type, kContourModule);
    EXPECT_EQ(moduleTypeKey(contourSetUp), 0x4D4F4453);
    EXPECT_EQ(moduleTypeId(contourSetUp), 3);
    send(kDlgEventOk);
    const ContourSpec stored = pictureClippingContour(*box);
    EXPECT_EQ(stored.type, kContourModule);
    EXPECT_EQ(moduleTypeKey(stored), 0x4D4F4453);
    EXPECT_EQ(moduleTypeId(stored), 3);
    unregisterHookHandler(kClippingTypesHook, handle);
    stopHookBus();
    // No null name.
    EXPECT_EQ(addModuleContourType(nullptr, 1, 1), 4);
}

TEST_F(ContourTabsTest, AModuleTypeWhoseModuleIsGoneAddsItsRowAndKeepsTheSpec) {
    ItemPtr box = item(4, 5);
    ContourSpec start = pictureClippingContour(*box);
    start.type = kContourModule;
    // No handler adds a type with this key here, so the sixth row can only come from the item's
    // stored set-up.
    setContourModuleType(&start, 0x474F4E45, 7);
    setPictureClippingContour(*box, start);
    open(box.get(), true);
    EXPECT_EQ(typeRows().size(), 6u);
    EXPECT_TRUE(contourDialogRecord().flags & 0x2);
    // With no module types at all the item's outline stands in, on sub-pane 305.
    EXPECT_EQ(shownContourSubPane()->dialogId(), kOffsetsSubPaneId);
    // What is shown and what is held differ on purpose: the sub-pane is the item shape's, while
    // the set-up keeps the module type and its key.
    EXPECT_EQ(clippingPaneState().contourSetUp.type, kContourModule);
    EXPECT_EQ(moduleTypeKey(clippingPaneState().contourSetUp), 0x474F4E45);
}

TEST_F(ContourTabsTest, ALockedItemDisablesTheTypePopupAndTheOffsets) {
    ItemPtr box = item(0, 5);
    box->editLock.registry.lockedFlag = 1;
    // Confirms that the flag set by hand is the one locked() reads. It is set before opening, as
    // the controls take their state then.
    ASSERT_TRUE(box->editLock.locked());
    open(box.get(), false);
    {
        DlgPaneScope scope(tab);
        EXPECT_EQ(DlgGetItemState(kContourTypePopup), kItemDisabled);
    }
    DlgPaneScope scope(shownContourSubPane());
    // Covers the odd items as well as the even ones that take typed offsets.
    for (int16_t i = 1; i <= 8; ++i) EXPECT_EQ(DlgGetItemState(i), kItemDisabled) << i;
}

// Calls updatePaneControls directly with no dialog open, so the current item and the current tab
// have to be set by hand first.
TEST_F(ContourTabsTest, ControlFlagsFollowTheType) {
    struct Case {
        uint8_t type;
        bool clipping;
        uint16_t flags;
    };
    // Fields and buttons by type on a picture box without a picture (not EPS).
    const Case cases[] = {
        {kContourItemShape, true, 0x0000},
        {kContourItemShape, false, 0x0001},
        {kContourPictureBounds, true, 0x060F},
        {kContourEmbeddedPath, true, 0x86F1},
        {kContourAlphaChannel, true, 0xF6F1},
        {kContourTraced, true, 0xF691},
        {kContourTracedWithClipping, false, 0xF681},
        {kContourFromClipping, false, 0x8201},
    };
    ItemPtr box = item(4, 5);
    storeCurrentItem(box.get());
    for (const Case& c : cases) {
        clippingTabCurrent() = c.clipping ? 1 : 0;
        // A new state for each case keeps flags of the previous type from carrying over. The whole
        // mask is compared, so an extra bit fails as well as a missing one; the item's shape, for
        // instance, differs between the tabs by 0x0001 alone.
        ContourPaneState state;
        state.contourSetUp.type = c.type;
        updatePaneControls(state, state.contourSetUp, c.clipping ? kClippingPaneId : kRunaroundPaneId, box.get());
        EXPECT_EQ(state.controlFlags, c.flags) << int(c.type) << (c.clipping ? " clipping" : " runaround");
    }
}

TEST_F(ContourTabsTest, EachTabsControlsAreMarkedFromItsOpeningToItsClose) {
    for (const bool clipping : {false, true}) {
        SCOPED_TRACE(clipping);
        ItemPtr box = item(4, 5);
        // This state belongs to the tab's kind and outlives the dialog, so it can still be read
        // after DlgClose.
        ContourPaneState& state = clipping ? clippingPaneState() : runaroundPaneState();
        open(box.get(), clipping);
        EXPECT_TRUE(state.stateFlags & kPaneControlsExist);
        send(kDlgEventOk);
        // OK commits but leaves the controls in place, so the mark must last until the dialog is
        // really closed.
        EXPECT_TRUE(state.stateFlags & kPaneControlsExist);
        DlgClose(dialog);
        dialog = nullptr;
        EXPECT_FALSE(state.stateFlags & kPaneControlsExist);
    }
}

TEST_F(ContourTabsTest, ATypedOffsetOfTheClippingItemShapeReadsAsZero) {
    ItemPtr box = item(4, 5);
    open(box.get(), true);
    clippingTabCurrent() = 1;
    ContourPaneState& state = clippingPaneState();
    ASSERT_EQ(state.contourSetUp.type, kContourItemShape);
    DlgPaneScope scope(shownContourSubPane());
    // Sets the text without leaving the field, so the direct call below is what reads it. The 9 is
    // not taken: the call returns false and the value stays 0.
    DlgSetItemText(2, "9");
    EXPECT_FALSE(readNumericField(2, state, 0, kOffsetsSubPaneId, box.get()));
    EXPECT_EQ(state.contourSetUp.values[0], 0);
    DlgSetItemText(2, "");
    EXPECT_FALSE(readNumericField(2, state, 0, kOffsetsSubPaneId, box.get()));
}

TEST_F(ContourTabsTest, OkTellsModulesOfTheCommittedSetUpAndCancelTellsNothing) {
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kContourCommittedHook, takeContourNotice, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    // One box serves both rounds, because its address is compared with the notice after the loop.
    ItemPtr box = item(0, 5);
    // Cancel runs first, so the notice examined after the loop is the one OK sent.
    for (const bool ok : {false, true}) {
        contourNoticeCount() = 0;
        open(box.get(), false);
        choose(0);
        send(ok ? kDlgEventOk : kDlgEventCancel);
        EXPECT_EQ(contourNoticeCount(), ok ? 1 : 0);
        DlgClose(dialog);
        dialog = nullptr;
    }
    EXPECT_EQ(lastContourNotice().item, box.get());
    EXPECT_EQ(lastContourNotice().clipping, 0);
    // The notice points at the tab's live set-up, not at a copy. A handler that wants the values
    // later must copy them, as the next opening reuses the same state.
    EXPECT_EQ(lastContourNotice().contourSetUp, &runaroundPaneState().contourSetUp);
    unregisterHookHandler(kContourCommittedHook, handle);
    stopHookBus();
}

TEST_F(ContourTabsTest, WithAutoImageRunaroundTheClippingTabShowsTheTracingValuesDisabled) {
    ItemPtr box = item(4, 5);
    ContourSpec runaround = itemRunaroundContour(*box);
    // The runaround's type alone changes what the clipping tab offers, though the clipping set-up
    // below keeps its own type.
    runaround.type = kContourTracedWithClipping;
    setItemRunaroundContour(*box, runaround);
    ContourSpec clip = pictureClippingContour(*box);
    setContourNoise(&clip, 3 << 16);
    setContourSmoothness(&clip, 4 << 16);
    setContourThreshold(&clip, kFixedOne / 2);
    setPictureClippingContour(*box, clip);
    open(box.get(), true);
    // An exact match: the sub-pane's bit is set and no field's bit is, which is why the values are
    // shown but can't be edited.
    EXPECT_EQ(clippingPaneState().controlFlags, kControlOutsetPane);
    ASSERT_EQ(shownContourSubPane()->dialogId(), kOutsetSubPaneId);
    DlgPaneScope scope(shownContourSubPane());
    EXPECT_EQ(DlgGetItemText(kOutsetField), "");
    for (const int16_t field : {kNoiseField, kSmoothnessField, kThresholdField}) {
        EXPECT_EQ(DlgGetItemState(field), kItemDisabled) << field;
        EXPECT_NE(DlgGetItemText(field), "") << field;
    }
    Fixed noise = 0;
    EXPECT_EQ(DlgGetItemFixed(kNoiseField, &noise), 0);
    // The number shown is the clipping set-up's own noise of 3, stored above, and not one from the
    // runaround.
    EXPECT_EQ(noise, 3 << 16);
    EXPECT_EQ(DlgGetItemState(kOutsetField), kItemDisabled);
}

TEST_F(ContourTabsTest, DeriveAgainDropsTheCroppedMarkAndTheThirdCheckBoxTogglesFlag4) {
    ItemPtr box = item(4, 5);
    ContourSpec clip = pictureClippingContour(*box);
    clip.type = kContourPictureBounds;
    // Starting with the cropped mark alone makes the end result exact: deriving again clears it to
    // 0, then the check box turns on 0x4. A mark left behind would show in the final comparison.
    clip.flags = kContourCropped;
    setPictureClippingContour(*box, clip);
    open(box.get(), true);
    {
        DlgPaneScope scope(tab);
        EXPECT_EQ(DlgGetItemState(kContourDeriveButton), kItemEnabled);
        DlgClickItem(kContourDeriveButton);
        DlgClickItem(kContourFlag4Check);
    }
    send(kDlgEventOk);
    EXPECT_EQ(pictureClippingContour(*box).flags, 0x4);
}

// Adding a type names no tab. It joins the popup being filled when the hook runs, here the
// runaround's.
int32_t addRunaroundTypeDuringHook(void*) { return addModuleContourType("Module Wrap", 0x57524150, 5); }

TEST_F(ContourTabsTest, AModuleRunaroundTypeOfAPictureBoxFollowsTheEightOwnRows) {
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kRunaroundTypesHook, addRunaroundTypeDuringHook, kHookModeInTurn, kHookPriorityProgram,
                                  &handle), 0);
    ItemPtr box = item(4, 5);
    open(box.get(), false);
    const std::vector<std::string> rows = typeRows();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[8], "Module Wrap");
    choose(8);
    EXPECT_EQ(runaroundPaneState().contourSetUp.type, kContourModule);
    EXPECT_EQ(moduleTypeKey(runaroundPaneState().contourSetUp), 0x57524150);
    EXPECT_EQ(moduleTypeId(runaroundPaneState().contourSetUp), 5);
    // The type-to-row mapping must agree with the popup: own rows are 0 to 7, so the first module
    // type is 8.
    EXPECT_EQ(clipTypeMenuIndex(kContourModule, false), 8);
    unregisterHookHandler(kRunaroundTypesHook, handle);
    stopHookBus();
}

}  // namespace

// Long work shows its status and bar in the open tab's items 12 and 13: half the position
// out of 0x8000, no redraw below 150 raw units of growth, -1.0 hiding the bar, and a
// negative fraction taken within the sub-step's share.
TEST_F(ContourTabsTest, ProgressShowsInTheTabsStatusTextAndBar) {
    ItemPtr box = item(0, 5);
    open(box.get(), false);
    // Each reader enters the tab's scope only for its own call, so the progress calls in between
    // run with no help from the test in finding the tab.
    auto bar = [&] { DlgPaneScope scope(tab); return DlgGetItemValue(13); };
    auto barShown = [&] { DlgPaneScope scope(tab); return !(DlgGetItemState(13) & kItemHidden); };
    auto status = [&] { DlgPaneScope scope(tab); return DlgGetItemText(12); };
    EXPECT_FALSE(barShown());
    progressOn(true, false);
    setProgressStatus("Tracing the picture");
    EXPECT_EQ(status(), "Tracing the picture");
    EXPECT_TRUE(barShown());
    EXPECT_EQ(bar(), 0);
    setProgressFraction(0x8000);
    // Full progress is 0x10000 and the bar's full length 0x8000, so a half, 0x8000, draws at
    // 0x4000.
    EXPECT_EQ(bar(), 0x4000);
    setProgressFraction(0x8000 + 149);  // too small a step: not drawn
    EXPECT_EQ(bar(), 0x4000);
    // Growth is counted from the last drawn position, 0x8000, and not from the skipped 0x8000 +
    // 149. Counted from there this step would be 1 and would not be drawn.
    setProgressFraction(0x8000 + 150);
    EXPECT_EQ(bar(), (0x8000 + 150) / 2);
    setProgressScale(0x4000);
    // The size, 0x8000, is a half; of the 0x4000 share that makes 0x2000. It is added to the last
    // plain position, 0x8000 + 150, and the sum halved gives 20555 on the bar.
    setProgressFraction(-0x8000);  // half of a quarter-wide sub-step
    EXPECT_EQ(bar(), (0x8000 + 150 + 0x2000) / 2);
    // This one value is a signal to hide the bar and is not scaled as a whole sub-step.
    setProgressFraction(-0x10000);
    EXPECT_FALSE(barShown());
    progressOff();
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(barShown());
    // The scale is shared and TearDown does not reset it, so it is put back here for later tests.
    setProgressScale(0);
}
