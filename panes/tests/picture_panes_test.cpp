// The picture and picture mask panes in the open palette, driven as a user would: values
// typed and entered (or left for the commit), refused past their limits before anything
// changes, nudges on the virtual clock, flips, and masks refused while the picture's link
// has a problem; every change one undo step, with every stored field of the box compared.
#include "panes/picture_panes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "panes/item_palette.h"
#include "panes/item_pane.h"
#include "panes/palette_layouts.h"
#include "panes/text_attribute_pane.h"
#include "panes/tests/pane_test_support.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/interface_requests.h"
#include "toolbox/memory.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/box_contents.h"

namespace {

class PicturePanesTest : public PaletteTest {
protected:
    void SetUp() override {
        PaletteTest::SetUp();
        lastStepTick = 0;
        AlertLogClear();
    }
    void TearDown() override {
        ClockSetVirtual(false);
        AlertLogClear();
        PaletteTest::TearDown();
    }
    // A 200 x 100 point box on the page holding a 40 x 30 point picture, made current and
    // shown in the open palette.
    PictureBoxItem* showBox() {
        auto* b = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, kBoxId));
        b->rotation = 0;
        const Fixed top = kPasteboard + 100 * kPt, left = pageLeft(0) + 50 * kPt;
        const Fixed outline[5] = {top, left, top + 100 * kPt, left + 200 * kPt, 0};
        std::copy_n(outline, 5, b->outline);
        b->shapeCode = 5;
        EXPECT_NE(pasteWhitePicture(b, 40, 30), nullptr);
        storeCurrentItem(b);
        EXPECT_EQ(toggleItemPalette(), 0);
        refresh();
        EXPECT_EQ(shownPaletteLayout(), kLayoutPictureBox);
        return b;
    }
    // The box selected again (undo leaves nothing selected) and shown.
    void refresh() {
        storeCurrentItem(box());
        refreshItemPane(kRefreshCurrentItem + kRefreshForced, 0);
    }
    DialogPane* subPane(int16_t holder) {
        DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
        auto* l = dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, DlgGetPane(kPaletteLayoutHolder)));
        DlgRestoreCurrent(previous);
        DlgPaneScope scope(l);
        const int32_t index = DlgGetPane(holder);
        return index < 0 ? nullptr : DlgGetPaneAt(holder, index);
    }
    PicturePane* pane() { return dynamic_cast<PicturePane*>(subPane(3)); }
    PictureMaskPane* maskPane() { return dynamic_cast<PictureMaskPane*>(subPane(4)); }
    std::string text(int16_t item) { return paneText(pane(), item); }
    // Every stored field of the box: its record image and its picture's stored parameters.
    std::vector<uint8_t> stored(const ItemObject*) { return storedBytesOf(item(kBoxId)); }
    void expectUndoRedo(const ItemObject* b, const std::vector<uint8_t>& before) {
        const std::vector<uint8_t> after = stored(b);
        ASSERT_NE(before, after) << "the change changed nothing";
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_EQ(stored(b), before) << "undo " << i;
            ASSERT_TRUE(history(a_).redoSteps(1));
            EXPECT_EQ(stored(b), after) << "redo " << i;
        }
    }
    // The box and its content, found again by id each time: undo and redo put back
    // copies.
    PictureBoxItem* box() { return static_cast<PictureBoxItem*>(item(kBoxId)); }
    PictureContent* pic() { return pictureContentOf(box()); }
    static constexpr int32_t kBoxId = 10;
    // The cleared preference record makes the nudge step its default, 1 point.
};

TEST_F(PicturePanesTest, ThePaletteShowsTheBoxsPictureInBothPanes) {
    showBox();
    pic()->sizeFactorAcross = 0x20000;
    pic()->offsetAcross = 5 * kPt;
    pic()->pictureAngle = 30 * kPt;
    refresh();
    ASSERT_NE(pane(), nullptr);
    ASSERT_NE(maskPane(), nullptr);
    EXPECT_EQ(text(kPictureScaleAcross), "200%") << "the scale times the size factor";
    EXPECT_EQ(text(kPictureScaleDown), "100%");
    EXPECT_EQ(text(kPictureOffsetAcross), "5");
    EXPECT_EQ(text(kPictureAngle), "30");
    EXPECT_EQ(paneValue(pane(), kPictureFlipHorizontal), 0);
    EXPECT_EQ(paneState(pane(), kPictureScaleAcross), kItemEnabled);
    // A locked content disables the fields but not the flips.
    pic()->registry.lockedFlag = 1;
    refresh();
    EXPECT_EQ(paneState(pane(), kPictureScaleAcross), kItemDisabled);
    EXPECT_EQ(paneState(pane(), kPictureNudgeLeft), kItemDisabled);
    EXPECT_EQ(paneState(pane(), kPictureFlipHorizontal), kItemEnabled);
    pic()->registry.lockedFlag = 0;
}

// 200 % with a size factor of 2 stores a scale of 1.0, and the picture's origin keeps its
// place on the page, also for a turned picture.
TEST_F(PicturePanesTest, ATypedScaleIsDividedByTheFactorAndKeepsTheOrigin) {
    PictureBoxItem* b = showBox();
    pic()->sizeFactorAcross = 0x20000;
    pic()->scaleAcross = 0x8000;
    pic()->pictureAngle = 30 * kPt;
    pic()->offsetAcross = 10 * kPt, pic()->offsetDown = 6 * kPt;
    refresh();
    EXPECT_EQ(text(kPictureScaleAcross), "100%");
    const CanvasMatrix before = pictureCanvasMatrix(*b);
    const std::vector<uint8_t> bytes = stored(b);
    typeIntoPane(pane(), kPictureScaleAcross, "200%");
    EXPECT_EQ(pic()->scaleAcross, 0x10000);
    const CanvasMatrix after = pictureCanvasMatrix(*b);
    EXPECT_NEAR(after.tx, before.tx, 1e-3);
    EXPECT_NEAR(after.ty, before.ty, 1e-3);
    EXPECT_NE(pic()->offsetAcross, 10 * kPt) << "the offsets took up the move";
    EXPECT_EQ(text(kPictureScaleAcross), "200%");
    expectUndoRedo(b, bytes);
}

TEST_F(PicturePanesTest, AWholeTurnIsNoAngleAndOtherFieldsAreStoredAsTyped) {
    PictureBoxItem* b = showBox();
    struct Case {
        int16_t item;
        const char* typed;
        Fixed PictureContent::*field;
        Fixed want;
    };
    const Case cases[] = {
        {kPictureAngle, "40", &PictureContent::pictureAngle, 40 * kPt},
        {kPictureAngle, "360", &PictureContent::pictureAngle, 0},
        {kPictureAngle, "-40", &PictureContent::pictureAngle, -40 * kPt},
        {kPictureAngle, "-360", &PictureContent::pictureAngle, 0},
        {kPictureAngle, "-359", &PictureContent::pictureAngle, -359 * kPt},
        {kPictureSkew, "-75", &PictureContent::pictureSkew, -75 * kPt},
        {kPictureOffsetAcross, "-41", &PictureContent::offsetAcross, -41 * kPt},
        {kPictureOffsetDown, "101", &PictureContent::offsetDown, 101 * kPt},
        {kPictureScaleDown, "10%", &PictureContent::scaleDown, 0x199A},  // 6553.6 rounded
        {kPictureScaleDown, "1000%", &PictureContent::scaleDown, 0xA0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        refresh();
        const std::vector<uint8_t> bytes = stored(b);
        typeIntoPane(pane(), c.item, c.typed);
        EXPECT_EQ(pic()->*c.field, c.want);
        EXPECT_TRUE(AlertLog().empty());
        if (stored(b) != bytes) expectUndoRedo(b, bytes);
    }
    // A whole turn typed over no angle changes nothing.
    pic()->pictureAngle = 0;
    refresh();
    const std::vector<uint8_t> bytes = stored(b);
    typeIntoPane(pane(), kPictureAngle, "360");
    EXPECT_EQ(stored(b), bytes);
}

// A value beyond its field's limits (the picture's own range for the offsets) is refused
// with message 26 and changes nothing; a value no 16.16 field holds too.
TEST_F(PicturePanesTest, ValuesBeyondTheLimitsAreRefusedBeforeAnythingChanges) {
    PictureBoxItem* b = showBox();
    const struct {
        int16_t item;
        const char* typed;
    } cases[] = {
        {kPictureScaleAcross, "9.9%"}, {kPictureScaleAcross, "1000.01%"}, {kPictureScaleDown, "-5%"},
        {kPictureOffsetAcross, "-41.01"}, {kPictureOffsetAcross, "201.5"}, {kPictureOffsetDown, "102"},
        {kPictureSkew, "75.01"}, {kPictureSkew, "-76"}, {kPictureAngle, "400"}, {kPictureAngle, "-400"},
        {kPictureAngle, "360.01"}, {kPictureAngle, "99999"},
        {kPictureScaleAcross, "99999999999%"}, {kPictureOffsetDown, "1e12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        AlertLogClear();
        refresh();
        const std::vector<uint8_t> bytes = stored(b);
        const int32_t undoBefore = history(a_).undoStepCount();
        typeIntoPane(pane(), c.item, c.typed);
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog().back().message, kPictureFieldRangeMessage);
        EXPECT_EQ(stored(b), bytes);
        EXPECT_EQ(history(a_).undoStepCount(), undoBefore);
    }
}

// Values typed and tabbed out of, then committed: each goes in; a blank field keeps its
// value.
TEST_F(PicturePanesTest, ACommitAppliesTheTypedFields) {
    PictureBoxItem* b = showBox();
    {
        DlgPaneScope scope(pane());
        DlgSetItemText(kPictureOffsetAcross, "12");
        DlgSetItemText(kPictureSkew, "20");
        DlgSetItemText(kPictureAngle, "");
    }
    const std::vector<uint8_t> bytes = stored(b);
    commitCurrentPane();
    EXPECT_EQ(pic()->offsetAcross, 12 * kPt);
    EXPECT_EQ(pic()->pictureSkew, 20 * kPt);
    EXPECT_EQ(pic()->pictureAngle, 0);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(stored(b), bytes) << "one step for the commit";
}

TEST_F(PicturePanesTest, NudgesComeAtMostFiveTimesASecond) {
    PictureBoxItem* b = showBox();
    ClockSetVirtual(true);
    ClockAdvanceMillis(1000);
    const std::vector<uint8_t> bytes = stored(b);
    hitPaneItem(pane(), kPictureNudgeRight);
    EXPECT_EQ(pic()->offsetAcross, kPt);
    expectUndoRedo(b, bytes);
    refresh();
    IntRect r{};
    {
        DlgPaneScope scope(pane());
        DlgSetItemRect(kPictureNudgeDown, IntRect{10, 10, 30, 30});
        DlgGetItemRect(kPictureNudgeDown, &r);
    }
    // The pane is looked up before its scope is entered: inside it, item 3 is the pane's
    // own check box, which hides the palette's layout holder of that number.
    auto hold = [&](SysPoint at) {
        PicturePane* p = pane();
        ASSERT_NE(p, nullptr);
        DlgPaneScope scope(p);
        DialogEvent e;
        e.code = kDlgEventItemHit, e.item = kPictureNudgeDown, e.detail = 4, e.value = DlgPointValue(at);
        p->handleEvent(e);
    };
    ClockAdvanceMillis(1000);
    // Held for a second and more (the redraws take time of their own): one step every 12
    // ticks of 1/60 s, five a second.
    const uint32_t start = TickCount();
    for (int i = 0; i < 100; ++i) {
        hold(SysPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        ClockAdvanceMillis(10);
    }
    const uint32_t elapsed = TickCount() - start;
    const int32_t steps = pic()->offsetDown / kPt;
    EXPECT_GE(elapsed, 60u);
    EXPECT_LE(uint32_t(steps), elapsed / kStepButtonTicks + 1);
    EXPECT_GE(uint32_t(steps), elapsed / kStepButtonTicks);
    for (int i = 0; i < 50; ++i) {
        ClockAdvanceMillis(10);
        hold(SysPoint{r.right + 5, r.bottom + 5});
    }
    EXPECT_EQ(pic()->offsetDown, steps * kPt) << "the pointer off the button stops the steps";
}

// Shift or Control held change nothing; Alt, with whatever else, nudges a tenth.
TEST_F(PicturePanesTest, OnlyAltChangesTheNudgeStep) {
    showBox();
    ClockSetVirtual(true);
    for (const ModifierCase& c : kModifierCases) {
        SCOPED_TRACE(int(c.modifiers));
        holdModifiers(c.modifiers);
        const Fixed before = pic()->offsetAcross;
        hitPaneItem(pane(), kPictureNudgeRight);
        EXPECT_EQ(pic()->offsetAcross - before, c.fine ? kPt / 10 : kPt);
        InputScriptClear();
        refresh();
    }
}

TEST_F(PicturePanesTest, TheFlipTogglesFlipTheBoxAsOneStep) {
    PictureBoxItem* b = showBox();
    const std::vector<uint8_t> bytes = stored(b);
    hitPaneItem(pane(), kPictureFlipVertical);
    EXPECT_EQ(b->flipVertical, 1);
    EXPECT_EQ(b->flipHorizontal, 0);
    EXPECT_EQ(paneValue(pane(), kPictureFlipVertical), 1);
    expectUndoRedo(b, bytes);
}

TEST_F(PicturePanesTest, TheMaskListShowsTheFilesMasksAndRefusesOneWhileTheLinkHasAProblem) {
    PictureBoxItem* b = showBox();
    PictureFileRecord* record = pic()->pictureRegistry->fileTable().addNewRecord(pic());
    ASSERT_NE(record, nullptr);
    if (pic()->fileRecord() != record) pic()->useFileRecord(record);
    record->setChannelNames({"", "Alpha 1", "Outline"});
    refresh();
    PictureMaskPane* masks = maskPane();
    ASSERT_NE(masks, nullptr);
    {
        DlgPaneScope scope(masks);
        ASSERT_EQ(DlgListRowCount(kMaskPaneList), 3);
        EXPECT_EQ(DlgListGetRowText(kMaskPaneList, 1), "Alpha 1");
        EXPECT_EQ(DlgListGetRowText(kMaskPaneList, 2), "Outline");
        EXPECT_EQ(DlgListSelectedRows(kMaskPaneList), std::vector<int32_t>{0});
        EXPECT_EQ(DlgGetItemState(kMaskPaneList), kItemEnabled);
        DlgListSelectRow(kMaskPaneList, 2);
    }
    // The pasted picture is linked to no file: the choice is refused and told.
    const std::vector<uint8_t> bytes = stored(b);
    hitPaneItem(masks, kMaskPaneList, kHitRowChosen);
    EXPECT_EQ(pic()->maskIndex, 0);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog().back().alertId, 512);
    EXPECT_EQ(stored(b), bytes);
    {
        DlgPaneScope scope(masks);
        EXPECT_EQ(DlgListSelectedRows(kMaskPaneList), std::vector<int32_t>{0}) << "the list shows the mask kept";
    }
    // No mask needs no file: choosing row 0 takes the mask off as one step.
    pic()->maskIndex = 2;
    refresh();
    const std::vector<uint8_t> masked = stored(b);
    {
        DlgPaneScope scope(masks);
        EXPECT_EQ(DlgListSelectedRows(kMaskPaneList), std::vector<int32_t>{2});
        DlgListSelectRow(kMaskPaneList, 0);
    }
    hitPaneItem(masks, kMaskPaneList, kHitRowChosen);
    EXPECT_EQ(pic()->maskIndex, 0);
    expectUndoRedo(b, masked);
    // With the link in order (a module says so) the mask is taken as one step.
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(
                  kHookPictureLinkStatus,
                  [](void* block) -> int32_t {
                      static_cast<PictureLinkStatusBlock*>(block)->status = 0;
                      return 0;
                  },
                  kHookModeInTurn, 500, &handle),
              0);
    refresh();
    const std::vector<uint8_t> unmasked = stored(b);
    {
        DlgPaneScope scope(masks);
        DlgListSelectRow(kMaskPaneList, 1);
    }
    AlertLogClear();
    InterfaceRequestLogClear();
    hitPaneItem(masks, kMaskPaneList, kHitRowChosen);
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_EQ(pic()->maskIndex, 1);
    const std::vector<InterfaceRequest>& requests = InterfaceRequestLog();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const InterfaceRequest& r) {
        return r.kind == InterfaceRequestKind::refresh && r.value == 32;
    })) << "the interface part of the mask is refreshed";
    expectUndoRedo(b, unmasked);
    unregisterHookHandler(kHookPictureLinkStatus, handle);
    // Without data the list is disabled; a line's picture hides it.
    pic()->releaseData();
    pic()->blockNumber = 0;
    refresh();
    EXPECT_EQ(paneState(masks, kMaskPaneList), kItemDisabled);
    EXPECT_EQ(masks->wasUnavailable, 1);
}

// The offsets take up the origin's move in the box's own frame: a turned or skewed box
// keeps the picture's origin on the page too.
TEST_F(PicturePanesTest, ATypedScaleKeepsTheOriginOfATurnedOrSkewedBox) {
    const struct { Fixed rotation, skew; } cases[] = {{30 * kPt, 0}, {0, 20 * kPt}, {-75 * kPt, 10 * kPt}};
    showBox();
    for (const auto& c : cases) {
        PictureBoxItem* b = box();
        b->rotation = c.rotation;
        b->skew = c.skew;
        pic()->pictureAngle = 15 * kPt;
        pic()->offsetAcross = 10 * kPt, pic()->offsetDown = 6 * kPt;
        refresh();
        const CanvasMatrix before = pictureCanvasMatrix(*b);
        typeIntoPane(pane(), kPictureScaleAcross, "250%");
        typeIntoPane(pane(), kPictureScaleDown, "40%");
        const CanvasMatrix after = pictureCanvasMatrix(*b);
        EXPECT_EQ(pic()->scaleAcross, 0x28000);
        EXPECT_NEAR(after.tx, before.tx, 1e-2);
        EXPECT_NEAR(after.ty, before.ty, 1e-2);
    }
}

}  // namespace
