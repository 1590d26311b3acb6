// Regenerating a tab's contour as the user edits it: the decisions by change (kept,
// reshaped, derived again), the one-second quick pass after typing, one full pass when
// the tab is left or OK is pressed, the crop button, an outset that leaves nothing, a
// cancelled derivation, Cancel leaving the box byte for byte, and the preview's pixels
// against the contour.
#include "pictures/ui/contour_regeneration.h"
#include "pictures/ui/tests/contour_picture_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileformat/tests/program_resources.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "items/current_item.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "modules/app_preferences.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/trace_progress.h"
#include "pictures/ui/contour_tabs.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/raster.h"
#include "toolbox/user_cancel.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_commands.h"

namespace {

Fixed pt(int32_t v) { return v << 16; }

ContourSpec setup(uint8_t type) {
    ContourSpec s{};
    s.type = type;
    return s;
}

struct PlanCase {
    const char* name;
    uint8_t type;
    void (*change)(ContourSpec& edited, ContourSpec& held);
    RegenerationVariant variant;
    bool retrace, reshape, resetSource, pruneOnly;
};

TEST(ContourRegenerationPlan, EachRowOfTheTableDecidesAsTheChangeNeeds) {
    const RegenerationVariant dialog{false, false, false, true};
    RegenerationVariant cropped = dialog;
    cropped.cropped = true;
    RegenerationVariant item = dialog;
    item.itemPass = true;
    RegenerationVariant forced = dialog;
    forced.force = true;
    RegenerationVariant none = dialog;
    none.hasContour = false;
    const PlanCase cases[] = {
        {"threshold by 6 keeps", kContourTraced, [](ContourSpec& n, ContourSpec&) { setContourThreshold(&n, 6); }, dialog,
         false, false, false, false},
        {"threshold by 7 retraces", kContourTraced, [](ContourSpec& n, ContourSpec&) { setContourThreshold(&n, 7); },
         dialog, true, false, false, false},
        {"threshold down by 7 retraces", kContourAlphaChannel,
         [](ContourSpec& n, ContourSpec& o) { setContourThreshold(&o, 7); setContourThreshold(&n, 0); }, dialog, true,
         false, false, false},
        {"embedded path ignores threshold", kContourEmbeddedPath,
         [](ContourSpec& n, ContourSpec&) { setContourThreshold(&n, pt(1)); }, dialog, false, false, false, false},
        {"outset over saved outset 0 reshapes", kContourTraced, [](ContourSpec& n, ContourSpec&) { n.values[0] = pt(2); },
         dialog, false, true, false, false},
        {"outset over a saved outset retraces", kContourTraced,
         [](ContourSpec& n, ContourSpec& o) { o.values[0] = pt(1); n.values[0] = pt(2); }, dialog, true, false, false,
         false},
        {"outset of a hand-edited contour reshapes", kContourTraced,
         [](ContourSpec& n, ContourSpec& o) {
             o.values[0] = pt(1);
             n.values[0] = pt(2);
             n.flags = o.flags = kContourHandEdited;
         },
         dialog, false, true, false, false},
        {"outset of a cropped contour reshapes", kContourAlphaChannel,
         [](ContourSpec& n, ContourSpec& o) {
             o.values[0] = pt(1);
             n.values[0] = pt(2);
             n.flags = kContourCropped;
             o.flags = kContourCropped;
         },
         dialog, false, true, false, false},
        {"a cropped pass reshapes", kContourTraced, [](ContourSpec&, ContourSpec&) {}, cropped, false, true, false, false},
        {"reshaping an inverted contour retraces", kContourTraced,
         [](ContourSpec& n, ContourSpec& o) { setContourInvert(&n, true); setContourInvert(&o, true); }, cropped, true, true,
         false, false},
        {"the hand-edit flag gone retraces", kContourTraced, [](ContourSpec&, ContourSpec& o) { o.flags = kContourHandEdited; },
         dialog, true, false, false, false},
        {"item pass reshapes a hand-edited contour", kContourTraced,
         [](ContourSpec& n, ContourSpec& o) { n.flags = o.flags = kContourHandEdited; }, item, false, true, false, false},
        {"item offsets reset and reshape", kContourItemShape, [](ContourSpec& n, ContourSpec&) { n.values[2] = pt(1); },
         dialog, false, true, true, false},
        {"bounds offsets retrace", kContourPictureBounds, [](ContourSpec& n, ContourSpec&) { n.values[3] = pt(1); }, dialog,
         true, false, false, false},
        {"cropped bounds offsets reshape", kContourPictureBounds,
         [](ContourSpec& n, ContourSpec&) { n.values[3] = pt(1); n.flags = kContourCropped; }, dialog, false, true, false,
         false},
        {"another path resets and retraces", kContourEmbeddedPath,
         [](ContourSpec& n, ContourSpec&) { setContourSourceIndex(&n, 1); }, dialog, true, false, true, false},
        {"noise retraces", kContourTracedWithClipping, [](ContourSpec& n, ContourSpec&) { setContourNoise(&n, pt(1)); },
         dialog, true, false, false, false},
        {"line outset retraces", kContourLineShape, [](ContourSpec& n, ContourSpec&) { n.values[0] = pt(1); }, dialog, true,
         false, false, false},
        {"clipping's smoothness retraces", kContourFromClipping,
         [](ContourSpec& n, ContourSpec&) { setContourSmoothness(&n, pt(1)); }, dialog, true, false, false, false},
        {"inner contours on retraces", kContourTraced, [](ContourSpec& n, ContourSpec&) { n.pruneFlag = 1; }, dialog, true,
         false, false, false},
        {"inner contours off only prunes", kContourTraced, [](ContourSpec& n, ContourSpec& o) { o.pruneFlag = 1; n.pruneFlag = 0; },
         dialog, false, false, false, true},
        {"no contour in hand retraces", kContourTraced, [](ContourSpec&, ContourSpec&) {}, none, true, false, false, false},
        {"force retraces", kContourPictureBounds, [](ContourSpec&, ContourSpec&) {}, forced, true, false, false, false},
        {"force never retraces type 7", kContourFromClipping, [](ContourSpec&, ContourSpec&) {}, forced, false, false, false,
         false},
    };
    for (const PlanCase& c : cases) {
        ContourSpec n = setup(c.type), o = setup(c.type);
        c.change(n, o);
        const RegenerationPlan plan = planContourRegeneration(n, o, c.variant);
        EXPECT_EQ(plan.retrace, c.retrace) << c.name;
        EXPECT_EQ(plan.reshape, c.reshape) << c.name;
        EXPECT_EQ(plan.resetSource, c.resetSource) << c.name;
        EXPECT_EQ(plan.pruneOnly, c.pruneOnly) << c.name;
    }
    // A new type derives again, for every type that comes from the picture.
    for (uint8_t type = 0; type <= kContourModule; ++type) {
        if (type == kContourTraced) continue;
        const RegenerationPlan plan = planContourRegeneration(setup(type), setup(kContourTraced), dialog);
        EXPECT_EQ(plan.retrace, type > kContourItemShape && type != kContourFromClipping) << int(type);
    }
}

class ContourRegenerationTest : public ContourPictureTabsTest {
protected:
    void SetUp() override {
        ContourPictureTabsTest::SetUp();
        ClockSetVirtual(true);
        MessageQueueReset();
        AlertLogClear();
        setTraceCancelWord(0);
        setPictureOperationError(0);
    }
    void TearDown() override {
        ContourPictureTabsTest::TearDown();
        setTraceCancelWord(0);
        MessageQueueReset();
        ClockSetVirtual(false);
        AlertLogClear();
    }
    FixedRect boundsOf(ShapeHandle s) {
        FixedRect b{};
        recomputeShapeBounds(s);
        shapeBounds(s, &b);
        return b;
    }
    // The open tab's preview drawn at 96 x 72 pixels.
    ContourPreviewBitmap drawnPreview(bool clipping) {
        DlgPaneScope scope(tab);
        DlgSetItemRect(kContourPreviewItem, IntRect{0, 0, 96, 72});
        EXPECT_EQ(DlgSendUserItemEvent(kContourPreviewItem, kUserItemDraw), 1);
        return shownPreviewOfTab(clipping);
    }
    // The preview's pixel whose centre falls nearest a point of the picture.
    static uint32_t pixelNear(const ContourPreviewBitmap& shown, bool clipping, Fixed h, Fixed v) {
        int32_t best = 0;
        int64_t bestDistance = INT64_MAX;
        for (int32_t y = 0; y < shown.height; ++y)
            for (int32_t x = 0; x < shown.width; ++x) {
                const FixedPoint p = previewPixelToContour(clipping, x, y);
                const int64_t d = (int64_t(p.h) - h) * (int64_t(p.h) - h) + (int64_t(p.v) - v) * (int64_t(p.v) - v);
                if (d < bestDistance) bestDistance = d, best = y * shown.width + x;
            }
        return shown.pixels[size_t(best)];
    }
    // The box's picture shown at the scale, and a hand-edited runaround of the square from
    // 5 to 15 points of the picture committed to the box.
    void commitHandEditedSquare(Fixed scale) {
        PictureContent* content = pictureContentOf(box);
        ASSERT_NE(content, nullptr);
        content->scaleAcross = content->scaleDown = scale;
        ShapeHandle square = newOneContourShape(5);
        ASSERT_TRUE(square);
        FixedPoint* p = contourPoints(shapeContour(square, 0));
        p[0] = {pt(5), pt(5)}, p[1] = {pt(5), pt(15)}, p[2] = {pt(15), pt(15)}, p[3] = {pt(15), pt(5)}, p[4] = {pt(5), pt(5)};
        ContourSpec s = setup(kContourTraced);
        s.flags = kContourHandEdited;
        commitPaneSpec(box, s, false, false, square);
        ASSERT_TRUE(box->ownedRunaroundPath);
    }
    // The box's picture: a red disc of radius 10 points centred on the 40 x 30 picture.
    void pasteDiscPicture() {
        ASSERT_NE(pasteBitmapPicture(box, discBitmap()), nullptr);
        box->pictureRect = {0, 0, 30, 40};
    }
};

TEST_F(ContourRegenerationTest, ChoosingATypeDerivesOnceAndOkStoresThatContourWithoutDerivingAgain) {
    open(true);
    const uint32_t before = pictureContourBuildCount();
    choose(kContourTraced, true);
    EXPECT_EQ(pictureContourBuildCount(), before + 1);
    ASSERT_TRUE(workingContour(true));
    // The item keeps its own clipping until OK.
    EXPECT_FALSE(pictureBoxParts(box)->pictureBlock);
    EXPECT_EQ(pictureClippingContour(*box).type, kContourItemShape);
    const bool quick = !(clippingPaneState().stateFlags & kPaneFullQuality);
    close(kDlgEventOk);
    // A quick contour is made once more at full quality; one at full quality is stored.
    EXPECT_EQ(pictureContourBuildCount(), before + (quick ? 2u : 1u));
    // A white picture has no ink: its contour is the picture's bounds.
    ShapeHandle path = pictureBoxParts(box)->pictureBlock;
    ASSERT_TRUE(path);
    const FixedRect stored = boundsOf(path);
    EXPECT_EQ(stored.top, 0);
    EXPECT_EQ(stored.left, 0);
    EXPECT_EQ(stored.bottom, pt(30));
    EXPECT_EQ(stored.right, pt(40));
    EXPECT_EQ(pictureClippingContour(*box).type, kContourTraced);
}

// An item outside the document's own changes (first flag 0x20) is never traced by a
// tab: its type popup offers no traced type, and a traced set-up it holds is not made
// again at full quality when the tab is left.
TEST_F(ContourRegenerationTest, AnItemLeftAloneIsNeverTracedByATab) {
    for (const bool clipping : {true, false})
    for (const bool leftAlone : {false, true}) {
        SCOPED_TRACE(testing::Message() << (clipping ? "clipping" : "runaround") << (leftAlone ? ", left alone" : ""));
        ContourSpec traced = setup(kContourTraced);
        if (clipping) setPictureClippingContour(*box, traced);
        else setItemRunaroundContour(*box, traced);
        if (leftAlone) box->firstFlags |= kItemRecordsNoUndo;
        open(clipping);
        const uint32_t before = pictureContourBuildCount();
        // Leaving the tab makes a contour not made at full quality again.
        ContourPaneState& state = clipping ? clippingPaneState() : runaroundPaneState();
        state.stateFlags = uint8_t((state.stateFlags | kPaneSpecChanged) & ~kPaneFullQuality);
        DialogEvent hidden;
        hidden.code = kDlgEventPaneHidden;
        {
            DlgPaneScope scope(tab);
            tab->handleEvent(hidden);
        }
        EXPECT_EQ(pictureContourBuildCount() > before, !leftAlone);
        close(kDlgEventCancel);
        box->firstFlags &= uint16_t(~kItemRecordsNoUndo);
    }
}

TEST_F(ContourRegenerationTest, TypingWaitsASecondThenReshapesAndLeavingTheTabRunsOneFullPass) {
    open(false);
    choose(kContourTraced, false);
    ContourPaneState& state = runaroundPaneState();
    // The quick contour is no full-quality one until the tab is left.
    state.stateFlags = uint8_t(state.stateFlags & ~kPaneFullQuality);
    const FixedRect first = boundsOf(workingContour(false));
    const uint32_t built = pictureContourBuildCount();
    {
        DlgPaneScope scope(shownContourSubPane());
        DlgTypeText(kOutsetField, "3");
    }
    EXPECT_NE(state.timerId, 0xFFFF);
    PumpFor(kRegenerationDelayMillis - 10);
    EXPECT_EQ(boundsOf(workingContour(false)).top, first.top);  // not yet
    PumpFor(20);
    EXPECT_EQ(state.timerId, 0xFFFF);
    // The saved outset was 0: the contour in hand grows by 3 points, nothing is derived.
    EXPECT_EQ(pictureContourBuildCount(), built);
    const FixedRect grown = boundsOf(workingContour(false));
    EXPECT_NEAR((first.top - grown.top) / 65536.0, 3, 0.1);
    EXPECT_NEAR((grown.right - first.right) / 65536.0, 3, 0.1);
    EXPECT_EQ(savedContourSpec(false).values[0], pt(3));

    // Leaving the tab redoes the quick contour at full quality, once; OK then stores it.
    DialogEvent hidden;
    hidden.code = kDlgEventPaneHidden;
    {
        DlgPaneScope scope(tab);
        tab->handleEvent(hidden);
    }
    EXPECT_EQ(pictureContourBuildCount(), built + 1);
    EXPECT_TRUE(state.stateFlags & kPaneFullQuality);
    close(kDlgEventOk);
    EXPECT_EQ(pictureContourBuildCount(), built + 1);
    const ContourSpec stored = itemRunaroundContour(*box);
    EXPECT_EQ(stored.type, kContourTraced);
    EXPECT_EQ(stored.values[0], pt(3));
    EXPECT_NE(stored.auxData[0], 0u);
}

TEST_F(ContourRegenerationTest, ThresholdStepsOfSixRawUnitsKeepTheContourAndSevenDeriveAgain) {
    open(true);
    choose(kContourTraced, true);
    ContourPaneState& state = clippingPaneState();
    const uint32_t built = pictureContourBuildCount();
    const Fixed start = contourThreshold(state.contourSetUp);
    setContourThreshold(&state.contourSetUp, start + 6);
    state.stateFlags |= kPaneRegenerate;
    regenerateContour(state, true, false, false, true, box);
    EXPECT_EQ(pictureContourBuildCount(), built);
    setContourThreshold(&state.contourSetUp, start + 13);
    regenerateContour(state, true, false, false, true, box);
    EXPECT_EQ(pictureContourBuildCount(), built + 1);
    close(kDlgEventCancel);
}

// The item palette runs the dialog's pass with its own contour and saved set-up: row by
// row of the table, both passes leave the same set-up and the same contour after the same
// number of derivations; only the dialog's stores the saved set-up itself.
TEST_F(ContourRegenerationTest, TheDialogPassAndThePalettePassGiveTheSameSetUpsAndContours) {
    pasteDiscPicture();
    open(true);
    choose(kContourTraced, true);
    ContourPaneState& dialogState = clippingPaneState();
    const ContourSpec base = dialogState.contourSetUp;
    ASSERT_TRUE(workingContour(true));
    auto copyOf = [](ShapeHandle s) {
        ShapeHandle copy;
        EXPECT_EQ(HandleDuplicateInto(s, &copy), noErr);
        return copy;
    };
    auto bytes = [](ShapeHandle s) {
        if (!s) return std::vector<uint8_t>();
        const auto* p = reinterpret_cast<const uint8_t*>(*s);
        return std::vector<uint8_t>(p, p + HandleSize(s));
    };
    ShapeHandle baseContour = copyOf(workingContour(true));
    const struct {
        const char* name;
        void (*change)(ContourSpec& edited, ContourSpec& held);
        bool fullQuality;
        int16_t code;
        uint32_t derivations;
    } cases[] = {
        {"threshold by 6 keeps", [](ContourSpec& n, ContourSpec&) { setContourThreshold(&n, contourThreshold(n) + 6); },
         false, 0, 0},
        {"threshold by 7 derives", [](ContourSpec& n, ContourSpec&) { setContourThreshold(&n, contourThreshold(n) + 7); },
         false, 0, 1},
        {"outset over no saved outset reshapes", [](ContourSpec& n, ContourSpec&) { n.values[0] = pt(2); }, false, 0, 0},
        {"outset over a saved outset derives",
         [](ContourSpec& n, ContourSpec& o) {
             o.values[0] = pt(1);
             n.values[0] = pt(2);
         },
         false, 0, 1},
        {"outset of a hand-edited contour reshapes",
         [](ContourSpec& n, ContourSpec& o) {
             o.values[0] = pt(1);
             n.values[0] = pt(2);
             n.flags = o.flags = kContourHandEdited;
         },
         false, 0, 0},
        {"outset of a cropped contour reshapes and crops",
         [](ContourSpec& n, ContourSpec& o) {
             o.values[0] = pt(1);
             n.values[0] = pt(3);
             n.flags = o.flags = kContourCropped;
         },
         true, 0, 0},
        {"an outset that leaves nothing", [](ContourSpec& n, ContourSpec&) { n.values[0] = pt(-100); }, false,
         kOutsetLeftNothing, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContourSpec n = base, o = base;
        c.change(n, o);
        // The dialog's pass over the tab's contour.
        HandleDisposeClear(&workingContour(true));
        workingContour(true) = copyOf(baseContour);
        savedContourSpec(true) = o;
        dialogState.contourSetUp = n;
        dialogState.stateFlags |= kPaneFullQuality;
        uint32_t built = pictureContourBuildCount();
        const int16_t dialogCode = regenerateContour(dialogState, true, c.fullQuality, false, false, box);
        const uint32_t dialogDerivations = pictureContourBuildCount() - built;
        // The palette's over a contour of its own.
        ShapeHandle paletteContour = copyOf(baseContour);
        ContourSpec paletteSaved = o;
        ContourPaneState paletteState;
        paletteState.contourSetUp = n;
        paletteState.stateFlags |= kPaneFullQuality;
        PaletteContourPass pass;
        pass.contour = &paletteContour;
        pass.savedSpec = &paletteSaved;
        built = pictureContourBuildCount();
        const int16_t paletteCode = regenerateContour(paletteState, true, c.fullQuality, false, false, box, pass);
        EXPECT_EQ(pictureContourBuildCount() - built, c.derivations);
        EXPECT_EQ(dialogDerivations, c.derivations);
        EXPECT_EQ(dialogCode, c.code);
        EXPECT_EQ(paletteCode, c.code);
        EXPECT_EQ(contourSpecBytes(paletteState.contourSetUp), contourSpecBytes(dialogState.contourSetUp));
        EXPECT_EQ(bytes(paletteContour), bytes(workingContour(true)));
        EXPECT_EQ(contourSpecBytes(paletteSaved), contourSpecBytes(o)) << "left to the palette";
        EXPECT_EQ(contourSpecBytes(savedContourSpec(true)), contourSpecBytes(dialogState.contourSetUp));
        if (c.code == kOutsetLeftNothing) {
            EXPECT_EQ(paletteState.contourSetUp.values[0], 0);
        }
        HandleDispose(paletteContour);
        setPictureOperationError(0);
    }
    HandleDispose(baseContour);
    close(kDlgEventCancel);
}

// The Clipping tab's outset goes in no further than half the smaller side of the
// clipping path in hand.
TEST_F(ContourRegenerationTest, TheClippingTabsOutsetIsLimitedByItsContour) {
    pasteDiscPicture();
    open(true);
    choose(kContourTraced, true);
    ASSERT_TRUE(workingContour(true));
    const FixedRect b = boundsOf(workingContour(true));
    const Fixed limit = std::min(b.bottom - b.top, b.right - b.left) / 2;
    ASSERT_LT(limit, pt(288));
    {
        DlgPaneScope scope(shownContourSubPane());
        const DialogItem* outset = DlgGetCurrentRecord()->item(kOutsetField);
        ASSERT_NE(outset, nullptr);
        EXPECT_EQ(outset->minimum, -limit);
        EXPECT_EQ(outset->maximum, pt(288));
    }
    close(kDlgEventCancel);
}

TEST_F(ContourRegenerationTest, AnOutsetThatLeavesNothingGives286AndKeepsTheContourWithNoOutset) {
    open(true);
    choose(kContourTraced, true);
    const FixedRect before = boundsOf(workingContour(true));
    AlertLogClear();
    type(kOutsetField, "-15");  // in by 15 points, as far as the field takes: nothing of a 40 by 30 picture is left
    ContourPaneState& state = clippingPaneState();
    EXPECT_EQ(state.contourSetUp.values[0], 0);
    EXPECT_EQ(savedContourSpec(true).values[0], 0);
    {
        DlgPaneScope scope(shownContourSubPane());
        Fixed shownOutset = -1;
        ASSERT_EQ(DlgGetItemFixed(kOutsetField, &shownOutset), noErr);
        EXPECT_EQ(shownOutset, 0);
    }
    EXPECT_TRUE(state.stateFlags & kPaneRegenerate);  // tried again on the next pass
    ASSERT_TRUE(workingContour(true));
    EXPECT_EQ(boundsOf(workingContour(true)).bottom, before.bottom);
    bool shown = false;
    for (const AlertRecord& a : AlertLog()) shown = shown || a.message == kOutsetLeftNothing;
    EXPECT_TRUE(shown);
    close(kDlgEventCancel);
}

TEST_F(ContourRegenerationTest, CancelAfterEditingAndDerivingLeavesTheBoxByteForByte) {
    const std::vector<uint8_t> start = storedBytesOf(box);
    open(true);
    choose(kContourTraced, true);
    type(kOutsetField, "4");
    {
        DlgPaneScope scope(tab);
        DlgClickItem(kContourInvertCheck);
    }
    EXPECT_TRUE(workingContour(true));
    close(kDlgEventCancel);
    EXPECT_EQ(storedBytesOf(box), start);
    EXPECT_FALSE(pictureBoxParts(box)->pictureBlock);
    EXPECT_FALSE(workingContour(true));
}

TEST_F(ContourRegenerationTest, ApplyStoresTheRegeneratedContourAndCancelThenPutsTheBoxBack) {
    const std::vector<uint8_t> start = storedBytesOf(box);
    open(true);
    choose(kContourTraced, true);
    type(kOutsetField, "3");
    DlgSendCommand(dialog, 0x08000002, 0, 0);  // Apply
    ShapeHandle applied = pictureBoxParts(box)->pictureBlock;
    ASSERT_TRUE(applied);
    const FixedRect b = boundsOf(applied);
    EXPECT_NEAR(b.top / 65536.0, -3, 0.2);  // the outset contour, as the tab made it
    EXPECT_EQ(pictureClippingContour(*box).values[0], pt(3));
    close(kDlgEventCancel);
    EXPECT_EQ(storedBytesOf(box), start);
    EXPECT_FALSE(pictureBoxParts(box)->pictureBlock);
}

TEST_F(ContourRegenerationTest, ACancelledDerivationShowsItsStatusAndOkThenChangesNothing) {
    const std::vector<uint8_t> start = storedBytesOf(box);
    open(true);
    cancelTraceOperation();  // the user pressed Escape while the contour was made
    choose(kContourTraced, true);
    EXPECT_FALSE(workingContour(true));
    {
        DlgPaneScope scope(tab);
        EXPECT_EQ(DlgGetItemText(kContourStatusText), contourInterfaceText(447));
    }
    ContourPaneState& state = clippingPaneState();
    EXPECT_TRUE(state.stateFlags & kPaneRegenerate);
    EXPECT_EQ(traceCancelWord(), 0);
    EXPECT_EQ(pictureOperationError(), 0);
    cancelTraceOperation();  // and again on OK
    close(kDlgEventOk);
    EXPECT_EQ(storedBytesOf(box), start);
}

TEST_F(ContourRegenerationTest, KeysTypedWhileAContourIsMadeAreTakenAfterItAndCancelNothing) {
    open(true);
    // Typed while the quick pass ran, which does not look at the queue: Escape must not
    // reach the dialog (where it would be Cancel) once the contour is made.
    for (WPARAM code : {WPARAM(VK_ESCAPE), WPARAM('A')}) {
        ASSERT_TRUE(PostMessageA(0, WM_KEYDOWN, code, 0));
        ASSERT_TRUE(PostMessageA(0, WM_KEYUP, code, 0));
    }
    choose(kContourTraced, true);
    EXPECT_TRUE(workingContour(true));
    QueuedMessage m{};
    EXPECT_FALSE(PeekMessageA(&m, 0, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE));
    EXPECT_EQ(traceCancelWord(), 0);
    EXPECT_EQ(pictureOperationError(), 0);
    EXPECT_FALSE(traceProgressEnabled());
    // Keys typed when nothing was made are left for the dialog.
    ASSERT_TRUE(PostMessageA(0, WM_KEYDOWN, WPARAM('B'), 0));
    choose(kContourTraced, true);
    EXPECT_TRUE(PeekMessageA(&m, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    close(kDlgEventOk);
}

TEST_F(ContourRegenerationTest, TheCropButtonCutsAnOutsetContourToTheBox) {
    open(true);
    choose(kContourTraced, true);
    type(kOutsetField, "5");
    const FixedRect grown = boundsOf(workingContour(true));
    ASSERT_LT(grown.top, pt(-4));
    {
        DlgPaneScope scope(tab);
        ASSERT_EQ(DlgGetItemState(kContourCropButton), kItemEnabled);
        DlgClickItem(kContourCropButton);
    }
    // What lay outside the box is gone; what lay inside stays.
    ShapeHandle cut = workingContour(true);
    const FixedRect cutBounds = boundsOf(cut);
    EXPECT_GT(cutBounds.top, grown.top + pt(2));
    EXPECT_LT(cutBounds.bottom, grown.bottom - pt(2));
    // The box is turned on the page; in its own frame it covers the picture's rectangle.
    EXPECT_NEAR(cutBounds.top / 65536.0, 0, 0.5);
    EXPECT_NEAR(cutBounds.left / 65536.0, 0, 0.5);
    EXPECT_NEAR(cutBounds.bottom / 65536.0, 30, 0.5);
    EXPECT_NEAR(cutBounds.right / 65536.0, 40, 0.5);
    EXPECT_FALSE(pointInShape(pt(-4), pt(20), cut, nullptr, nullptr, false));
    EXPECT_FALSE(pointInShape(pt(15), pt(-4), cut, nullptr, nullptr, false));
    EXPECT_TRUE(pointInShape(pt(15), pt(20), cut, nullptr, nullptr, false));
    EXPECT_TRUE(clippingPaneState().contourSetUp.flags & kContourCropped);
    const uint32_t built = pictureContourBuildCount();
    close(kDlgEventOk);
    EXPECT_EQ(pictureContourBuildCount(), built);  // the cut contour is stored as it is
    EXPECT_TRUE(pictureClippingContour(*box).flags & kContourCropped);
    ShapeHandle stored = pictureBoxParts(box)->pictureBlock;
    ASSERT_TRUE(stored);
    EXPECT_FALSE(pointInShape(pt(-4), pt(20), stored, nullptr, nullptr, false));
    EXPECT_TRUE(pointInShape(pt(15), pt(20), stored, nullptr, nullptr, false));
}

TEST_F(ContourRegenerationTest, ThePreviewsPixelsFollowTheContourAndAreCachedUntilItChanges) {
    for (const bool clipping : {true, false}) {
        open(clipping);
        choose(kContourTraced, clipping);
        type(kOutsetField, "2");
        {
            DlgPaneScope scope(tab);
            DlgSetItemRect(kContourPreviewItem, IntRect{0, 0, 96, 72});
            EXPECT_EQ(DlgSendUserItemEvent(kContourPreviewItem, kUserItemDraw), 1);
        }
        const ContourPreviewBitmap shown = shownPreviewOfTab(clipping);
        ASSERT_EQ(shown.width, 96);
        // For a person to look at.
        Raster png(shown.width, shown.height, 32);
        for (int32_t y = 0; y < shown.height; ++y)
            for (int32_t x = 0; x < shown.width; ++x) png.setRaw(x, y, png.rawOfRgb(shown.at(x, y)));
        const std::string out = ::testing::TempDir() + (clipping ? "clipping_preview.png" : "runaround_preview.png");
        ASSERT_EQ(RasterWritePng(png, out.c_str()), noErr) << out;
        std::printf("contour preview: %s\n", out.c_str());
        ASSERT_EQ(shown.height, 72);
        ShapeHandle contour = workingContour(clipping);
        int insideCount = 0, edge = 0, hatch = 0, blue = 0;
        ShapeHandle boxOutline = outlineInPicture(*box);
        ASSERT_TRUE(boxOutline);
        auto inBox = [&](const FixedPoint& q) { return pointInShape(q.v, q.h, boxOutline, nullptr, nullptr, false); };
        for (int32_t y = 0; y < shown.height; ++y)
            for (int32_t x = 0; x < shown.width; ++x) {
                const FixedPoint p = previewPixelToContour(clipping, x, y);
                const bool in = pointInShape(p.v, p.h, contour, nullptr, nullptr, false);
                const uint32_t pixel = shown.at(x, y);
                if (pixel == kPreviewOutline) {
                    // The box's outline: a pixel inside the box next to one outside it.
                    ++blue;
                    const FixedPoint l = previewPixelToContour(clipping, x - 1, y), r = previewPixelToContour(clipping, x + 1, y);
                    const FixedPoint u = previewPixelToContour(clipping, x, y - 1), d = previewPixelToContour(clipping, x, y + 1);
                    const bool edgeOfBox = inBox(p) && (!inBox(l) || !inBox(r) || !inBox(u) || !inBox(d));
                    EXPECT_TRUE(edgeOfBox) << x << "," << y;
                    continue;
                }
                if (in) {
                    ++insideCount;
                    EXPECT_TRUE(pixel == kPreviewInside || pixel == contourPreviewColour(clipping)) << x << "," << y;
                    edge += pixel == contourPreviewColour(clipping);
                } else {
                    EXPECT_TRUE(pixel == kPreviewBackground || (!clipping && pixel == kPreviewHatch)) << x << "," << y;
                    hatch += pixel == kPreviewHatch;
                }
            }
        // The contour fills three quarters of the preview, centred, with its edge drawn.
        EXPECT_GT(insideCount, 96 * 72 / 3) << clipping;
        EXPECT_GT(edge, 2 * 50) << clipping;
        EXPECT_EQ(hatch > 0, !clipping);
        EXPECT_GT(blue, 100) << clipping;
        HandleDispose(boxOutline);
        EXPECT_EQ(shown.at(0, 0) == kPreviewBackground || shown.at(0, 0) == kPreviewHatch, true);
        // Cached: the next draw copies it; a change of the contour drops it.
        EXPECT_FALSE(previewBitmapOfTab(clipping).pixels.empty());
        type(kOutsetField, "6");
        EXPECT_TRUE(previewBitmapOfTab(clipping).pixels.empty() || previewBitmapOfTab(clipping).pixels != shown.pixels);
        close(kDlgEventCancel);
    }
}

TEST_F(ContourRegenerationTest, ACommitOfThePalettesKeepsTheContourWhenTheTableSaysSo) {
    // The palette commits each change through the same commit as the dialog's OK.
    ContourSpec s = pictureClippingContour(*box);
    s.type = kContourTraced;
    setContourThreshold(&s, pt(50));
    commitPaneSpec(box, s, true);
    ASSERT_TRUE(pictureBoxParts(box)->pictureBlock);
    const uint32_t built = pictureContourBuildCount();
    setContourThreshold(&s, pt(50) + 6);
    commitPaneSpec(box, s, true);
    EXPECT_EQ(pictureContourBuildCount(), built);
    EXPECT_EQ(contourThreshold(pictureClippingContour(*box)), pt(50) + 6);
    setContourThreshold(&s, pt(50) + 13);
    commitPaneSpec(box, s, true);
    EXPECT_EQ(pictureContourBuildCount(), built + 1);
    // Each commit is one undo step.
    undoCommand(1);
    EXPECT_EQ(contourThreshold(pictureClippingContour(*box)), pt(50) + 6);
}

// The previews of each type over a picture of a red disc (radius 10 points, centred) on
// white: the Clipping tab shows the picture only inside its contour, shaded; the Runaround
// tab shows it as the box does, shaded inside the runaround (unshaded for the item's own
// shape, which has no contour). Written as PNG files for a
// person to look at.
TEST_F(ContourRegenerationTest, ThePreviewsShowThePictureUnderEachTypesContour) {
    ASSERT_NO_FATAL_FAILURE(pasteDiscPicture());
    const uint32_t shadedRed = 0xC80000, shadedWhite = kPreviewInside;
    const struct {
        bool clipping;
        uint8_t type;
        const char* name;
        uint32_t centre, corner;  // the picture's middle and a point near its top-left corner
    } cases[] = {
        {true, kContourPictureBounds, "clipping_bounds", shadedRed, shadedWhite},
        {true, kContourTraced, "clipping_traced", shadedRed, kPreviewBackground},
        {false, kContourPictureBounds, "runaround_bounds", shadedRed, shadedWhite},
        {false, kContourTraced, "runaround_traced", shadedRed, kPreviewBackground},
        {false, kContourTracedWithClipping, "runaround_auto_image", shadedRed, kPreviewBackground},
        // No contour: the box's outline is fitted and the picture shows unshaded.
        {false, kContourItemShape, "runaround_item", 0xFF0000, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.clipping);
        choose(c.type, c.clipping);
        const ContourPreviewBitmap shown = drawnPreview(c.clipping);
        ASSERT_EQ(shown.width, 96);
        ASSERT_EQ(shown.height, 72);
        Raster png(shown.width, shown.height, 32);
        for (int32_t y = 0; y < shown.height; ++y)
            for (int32_t x = 0; x < shown.width; ++x) png.setRaw(x, y, png.rawOfRgb(shown.at(x, y)));
        const std::string out = ::testing::TempDir() + "contour_preview_" + c.name + ".png";
        ASSERT_EQ(RasterWritePng(png, out.c_str()), noErr) << out;
        std::printf("contour preview: %s\n", out.c_str());
        EXPECT_EQ(pixelNear(shown, c.clipping, 20 << 16, 15 << 16), c.centre);
        // Outside a runaround the hatching may cross it.
        const uint32_t corner = pixelNear(shown, c.clipping, 3 << 16, 3 << 16);
        EXPECT_TRUE(corner == c.corner || (!c.clipping && c.corner == kPreviewBackground && corner == kPreviewHatch))
            << std::hex << corner;
        close(kDlgEventCancel);
    }
}

// The Clipping tab on a hand-edited clipping path of two parts (a band across the
// picture's middle that runs 10 points past its right edge, and a 2-point speck; noise 4
// points): invert and back gives the path as edited, from the dialog's snapshot, the part
// past the picture too; inner contours off prunes the speck; none of it traces again, and OK
// stores the pruned path as the box's own.
TEST_F(ContourRegenerationTest, TheCheckBoxesReshapeAHandEditedPathWithoutTracingAgain) {
    PictureBoxParts* parts = pictureBoxParts(box);
    ASSERT_NE(parts, nullptr);
    ShapeHandle middle = newEmptyShape(), speck = newEmptyShape(), both = newEmptyShape();
    ASSERT_TRUE(middle && speck && both);
    setRectShapeFromCoords(middle, 10 << 16, 10 << 16, 50 << 16, 20 << 16);
    setRectShapeFromCoords(speck, 1 << 16, 1 << 16, 3 << 16, 3 << 16);
    ASSERT_TRUE(unionShapes(middle, speck, both));
    HandleDispose(middle);
    HandleDispose(speck);
    HandleDisposeClear(&parts->pictureBlock);
    parts->pictureBlock = both;
    ContourSpec edited = pictureClippingContour(*box);
    edited.type = kContourPictureBounds;
    edited.flags |= kContourHandEdited;
    edited.pruneFlag = 1;
    setContourNoise(&edited, 4 << 16);
    setPictureClippingContour(*box, edited);
    open(true);
    const uint32_t builds = pictureContourBuildCount();
    auto click = [&](int16_t item) {
        DlgPaneScope scope(tab);
        DlgClickItem(item);
    };
    click(kContourInvertCheck);
    ShapeHandle contour = workingContour(true);
    ASSERT_NE(contour, nullptr);
    EXPECT_TRUE(pointInShape(28 << 16, 38 << 16, contour, nullptr, nullptr, false)) << "outside both parts: inside now";
    EXPECT_FALSE(pointInShape(15 << 16, 20 << 16, contour, nullptr, nullptr, false));
    click(kContourInvertCheck);
    EXPECT_TRUE(shapesEqual(workingContour(true), pictureBoxParts(box)->pictureBlock)) << "the path as edited";
    EXPECT_TRUE(pointInShape(15 << 16, 45 << 16, workingContour(true), nullptr, nullptr, false)) << "past the picture";
    click(kContourInnerCheck);
    EXPECT_EQ(contourCount(workingContour(true)), 1);
    EXPECT_EQ(pictureContourBuildCount(), builds) << "nothing traced again";
    close(kDlgEventOk);
    const ContourSpec stored = pictureClippingContour(*box);
    EXPECT_EQ(stored.pruneFlag & 1, 0);
    EXPECT_FALSE(contourInvert(stored));
    EXPECT_TRUE(stored.flags & kContourHandEdited);
    ASSERT_NE(pictureBoxParts(box)->pictureBlock, nullptr);
    EXPECT_EQ(contourCount(pictureBoxParts(box)->pictureBlock), 1);
    EXPECT_FALSE(pointInShape(2 << 16, 2 << 16, pictureBoxParts(box)->pictureBlock, nullptr, nullptr, false));
    EXPECT_TRUE(pointInShape(15 << 16, 20 << 16, pictureBoxParts(box)->pictureBlock, nullptr, nullptr, false));
}

// A runaround that follows the clipping path (a traced disc of radius 10 points) shows
// that path moved out by the runaround's outset: 12 points from the centre lies inside it
// with an outset of 4, 17 points outside; without an outset 12 points lies outside.
TEST_F(ContourRegenerationTest, TheSameAsClippingPreviewShowsTheClippingPathMovedByTheOutset) {
    ASSERT_NO_FATAL_FAILURE(pasteDiscPicture());
    ContourSpec clip = pictureClippingContour(*box);
    clip.type = kContourTraced;
    ASSERT_EQ(setItemContourSpec(box, &clip, 1, 0, 0), 0);
    ASSERT_NE(pictureBoxParts(box)->pictureBlock, nullptr);
    for (const int outset : {4, 0}) {
        SCOPED_TRACE(outset);
        ContourSpec runaround = itemRunaroundContour(*box);
        runaround.type = kContourFromClipping;
        for (Fixed& v : runaround.values) v = outset << 16;
        setItemRunaroundContour(*box, runaround);
        open(false);
        const ContourPreviewBitmap shown = drawnPreview(false);
        EXPECT_EQ(pixelNear(shown, false, 20 << 16, 15 << 16), 0xC80000u) << "the disc, inside the contour";
        const uint32_t near = pixelNear(shown, false, 32 << 16, 15 << 16);
        const uint32_t far = pixelNear(shown, false, 37 << 16, 15 << 16);
        if (outset) {
            EXPECT_TRUE(near == kPreviewInside || near == contourPreviewColour(false)) << std::hex << near;
        } else {
            EXPECT_TRUE(near == kPreviewBackground || near == kPreviewHatch) << std::hex << near;
        }
        EXPECT_TRUE(far == kPreviewBackground || far == kPreviewHatch) << std::hex << far;
        close(kDlgEventCancel);
    }
}

// With both tabs open, choosing Auto Image on the Runaround tab shows the clipping path it
// makes on the Clipping tab (the traced disc, as a traced clipping set-up), and OK stores
// that very path.
TEST_F(ContourRegenerationTest, AnAutoImageRunaroundShowsItsClippingPathOnTheOpenClippingTab) {
    ASSERT_NO_FATAL_FAILURE(pasteDiscPicture());
    dialog = DlgOpenModeless(new ContourHostPane);
    previous = DlgSetCurrent(dialog);
    opened = true;
    ASSERT_EQ(DlgAddPane(ContourHostPane::kArea, newContourTab(box, true)), 0);
    tab = newContourTab(box, false);
    ASSERT_EQ(DlgAddPane(ContourHostPane::kArea, tab), 0);
    ASSERT_TRUE(contourTabIsOpen(true));
    choose(kContourTracedWithClipping, false);
    EXPECT_EQ(clippingPaneState().contourSetUp.type, kContourTraced);
    EXPECT_EQ(clippingPaneState().contourSetUp.auxData[0], 0u) << "no contour named";
    const ShapeHandle shown = workingContour(true);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(pointInShape(15 << 16, 20 << 16, shown, nullptr, nullptr, false)) << "the disc's centre";
    EXPECT_FALSE(pointInShape(2 << 16, 2 << 16, shown, nullptr, nullptr, false)) << "the picture's corner";
    const FixedRect shownBounds = boundsOf(shown);
    close(kDlgEventOk);
    EXPECT_EQ(pictureClippingContour(*box).type, kContourTraced);
    const ShapeHandle stored = pictureBoxParts(box)->pictureBlock;
    ASSERT_TRUE(stored);
    const FixedRect storedBounds = boundsOf(stored);
    EXPECT_NEAR(storedBounds.top / 65536.0, shownBounds.top / 65536.0, 0.5);
    EXPECT_NEAR(storedBounds.left / 65536.0, shownBounds.left / 65536.0, 0.5);
    EXPECT_NEAR(storedBounds.bottom / 65536.0, shownBounds.bottom / 65536.0, 0.5);
    EXPECT_NEAR(storedBounds.right / 65536.0, shownBounds.right / 65536.0, 0.5);
}

TEST(ContourPreviewColour, TheHighByteOfEachStoredComponentMakesTheColour) {
    // Red, green and blue words at 120 (clipping) and 114 (runaround), little-endian as
    // the record stores them; the low bytes differ so that a wrong byte shows.
    Handle saved = appPreferences();
    Handle record = HandleNewClear(kAppPreferencesSize);
    ASSERT_TRUE(record);
    const uint16_t clip[3] = {0xFF01, 0x8002, 0x0003}, runaround[3] = {0x1204, 0x0005, 0xFFFF};
    for (int i = 0; i < 3; ++i) {
        setPreferenceWord(record, 120 + 2 * i, clip[i]);
        setPreferenceWord(record, 114 + 2 * i, runaround[i]);
    }
    setAppPreferences(record);
    EXPECT_EQ(contourPreviewColour(true), 0xFF8000u);
    EXPECT_EQ(contourPreviewColour(false), 0x1200FFu);
    setAppPreferences(saved);
    HandleDispose(record);
}

TEST_F(ContourRegenerationTest, TheModeSettersSwitchTheClipSourcesFlagAndMask) {
    ClipSourceState& s = clipSourceState();
    setClipSourceClippingMode(&s);
    EXPECT_TRUE(s.flags & kClipSourceClipping);
    EXPECT_EQ(s.cachedMask, &cachedClippingMask());
    setClipSourceRunaroundMode(&s);
    EXPECT_FALSE(s.flags & kClipSourceClipping);
    EXPECT_EQ(s.cachedMask, &cachedRunaroundMask());
    EXPECT_EQ(cachedMaskOfTab(true), nullptr);
}

TEST_F(ContourRegenerationTest, AHandEditedRunaroundIsMovedByANewOutsetInPagePointsAndNeverDerivedAgain) {
    // The box's runaround: a hand-edited square from 5 to 15 points of the picture, shown
    // at full and half scale; an outset of 3 typed in the tab, or given by a module, moves
    // it 3 points out on the page either way.
    const auto pageBounds = [&] {
        ShapeHandle copy = box->ownedRunaroundPath;
        EXPECT_EQ(HandleDuplicateInto(box->ownedRunaroundPath, &copy), noErr);
        const FixedRect b = boundsOf(copy);
        HandleDispose(copy);
        return b;
    };
    for (const Fixed scale : {kFixedOne, Fixed(0x8000)})
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale / 65536.0 << (typed ? ", typed" : ", a module's"));
        ASSERT_NO_FATAL_FAILURE(commitHandEditedSquare(scale));
        const FixedRect before = pageBounds();
        const uint32_t built = pictureContourBuildCount();
        if (typed) {
            open(false);
            // The tab starts from the box's contour, in the picture's points.
            ASSERT_TRUE(workingContour(false));
            const FixedRect b = boundsOf(workingContour(false));
            EXPECT_NEAR(b.top / 65536.0, 5, 0.05);
            EXPECT_NEAR(b.right / 65536.0, 15, 0.05);
            type(kOutsetField, "3");
            EXPECT_TRUE(runaroundPaneState().contourSetUp.flags & kContourHandEdited);
            close(kDlgEventOk);
        } else {
            ContourSpec moved = itemRunaroundContour(*box);
            moved.values[0] = pt(3);
            ASSERT_EQ(setItemContourSpec(box, &moved, 0, 0, 0), 0);
        }
        EXPECT_EQ(pictureContourBuildCount(), built) << "nothing traced";
        const ContourSpec stored = itemRunaroundContour(*box);
        EXPECT_TRUE(stored.flags & kContourHandEdited);
        EXPECT_EQ(stored.values[0], pt(3));
        const FixedRect after = pageBounds();
        EXPECT_NEAR((before.top - after.top) / 65536.0, 3, 0.1);
        EXPECT_NEAR((before.left - after.left) / 65536.0, 3, 0.1);
        EXPECT_NEAR((after.bottom - before.bottom) / 65536.0, 3, 0.1);
        EXPECT_NEAR((after.right - before.right) / 65536.0, 3, 0.1);
    }
}

TEST_F(ContourRegenerationTest, AHandEditedRunaroundInvertsAgainstTheBoxAsATracedOneDoes) {
    // At half scale the 40 by 30 point picture covers a quarter of the box: picture point
    // (70, 50) lies in the box beyond the picture, where an inverted runaround keeps text
    // off as it does for a traced one.
    ASSERT_NO_FATAL_FAILURE(commitHandEditedSquare(0x8000));
    const uint32_t built = pictureContourBuildCount();
    open(false);
    {
        DlgPaneScope scope(tab);
        DlgClickItem(kContourInvertCheck);
    }
    const ShapeHandle inverted = workingContour(false);
    ASSERT_TRUE(inverted);
    const auto in = [](ShapeHandle shape, double h, double v) {
        return pointInShape(pt(v), pt(h), shape, nullptr, nullptr, false);
    };
    EXPECT_FALSE(in(inverted, 10, 10)) << "the square is taken out";
    EXPECT_TRUE(in(inverted, 20, 20)) << "the rest of the picture";
    EXPECT_TRUE(in(inverted, 70, 50)) << "the box beyond the picture";
    close(kDlgEventOk);
    EXPECT_EQ(pictureContourBuildCount(), built) << "nothing traced";
    EXPECT_TRUE(contourInvert(itemRunaroundContour(*box)));
    EXPECT_TRUE(itemRunaroundContour(*box).flags & kContourHandEdited);
    ShapeHandle kept = box->ownedRunaroundPath;
    ASSERT_TRUE(kept);
    ShapeHandle back = kept;
    ASSERT_EQ(HandleDuplicateInto(kept, &back), noErr);
    contourFromPage(*box, back);
    EXPECT_FALSE(in(back, 10, 10));
    EXPECT_TRUE(in(back, 70, 50));
    HandleDispose(back);
}

TEST_F(ContourRegenerationTest, WithoutAContourThePreviewFitsTheBoxAndHatchesOutsideItUnlessThereIsNoRunaround) {
    open(false);
    for (const uint8_t type : {kContourItemShape, kContourNone}) {
        SCOPED_TRACE(int(type));
        choose(type, false);
        ASSERT_FALSE(workingContour(false));
        freePreviewBitmaps();
        {
            DlgPaneScope scope(tab);
            DlgSetItemRect(kContourPreviewItem, IntRect{0, 0, 96, 76});
            EXPECT_EQ(DlgSendUserItemEvent(kContourPreviewItem, kUserItemDraw), 1);
        }
        const ContourPreviewBitmap shown = shownPreviewOfTab(false);
        ASSERT_EQ(shown.height, 76);
        ShapeHandle boxOutline = outlineInPicture(*box);
        ASSERT_TRUE(boxOutline);
        int blue = 0, hatchInside = 0, hatchRows = 0;
        for (int32_t y = 0; y < shown.height; ++y) {
            bool rowHatched = false;
            for (int32_t x = 0; x < shown.width; ++x) {
                const FixedPoint p = previewPixelToContour(false, x, y);
                const bool inBox = pointInShape(p.v, p.h, boxOutline, nullptr, nullptr, false);
                blue += shown.at(x, y) == kPreviewOutline;
                if (shown.at(x, y) != kPreviewHatch) continue;
                rowHatched = true;
                hatchInside += inBox;
            }
            hatchRows += rowHatched;
        }
        // The box's outline is fitted into the preview, not a point's square.
        const FixedPoint corner = previewPixelToContour(false, 0, 0), centre = previewPixelToContour(false, 48, 38);
        const FixedPoint far = previewPixelToContour(false, 95, 75);
        EXPECT_FALSE(pointInShape(corner.v, corner.h, boxOutline, nullptr, nullptr, false));
        EXPECT_FALSE(pointInShape(far.v, far.h, boxOutline, nullptr, nullptr, false));
        EXPECT_TRUE(pointInShape(centre.v, centre.h, boxOutline, nullptr, nullptr, false));
        HandleDispose(boxOutline);
        EXPECT_GT(blue, 100);
        EXPECT_EQ(hatchInside > 0, type == kContourNone);
        // One hatched row in eight, from the fourth row down: 76 / 8 of them.
        EXPECT_EQ(hatchRows, 9);
    }
    close(kDlgEventCancel);
}

int gOtherTimerFired = 0;
void otherTimer(HWND, uint32_t, uintptr_t id, uint32_t) {
    ++gOtherTimerFired;
    KillTimer(0, id);
}

TEST_F(ContourRegenerationTest, StoppingTheTabsTimerNeverStopsAnotherTimerOfTheSameLowNumber) {
    // Another part of the program keeps a timer; a long session has since used 65,536
    // numbers, so that the tab's timer shares that timer's low 16 bits.
    gOtherTimerFired = 0;
    const uintptr_t other = SetTimer(0, 0, 5000, otherTimer);
    ASSERT_NE(other, 0u);
    for (int i = 0; i < 0xFFFF; ++i) KillTimer(0, SetTimer(0, 0, 10, otherTimer));
    ContourPaneState& state = clippingPaneState();
    startRegenerationTimer(state, [] {});
    EXPECT_NE(state.timerId, 0xFFFF);
    stopRegenerationTimer(state);
    EXPECT_EQ(state.timerId, 0xFFFF);
    PumpFor(5100);
    EXPECT_EQ(gOtherTimerFired, 1);
}

}  // namespace

// What the cancel poll saw of the progress display while the contour was made.
struct SeenDuringPass {
    DialogRecord* progressDialog = nullptr;
    std::string status;
    int32_t bar = -1;
    bool barShown = false;
    DialogRecord* current = nullptr;
};
SeenDuringPass gSeen;
bool watchProgressPoll(bool, bool) {
    if (DialogRecord* shown = contourProgressDialog()) {
        gSeen.progressDialog = shown;
        DlgGetContext(0, &gSeen.current);
        DialogRecord* before = DlgSetCurrent(shown);
        if (!DlgGetItemText(1).empty()) gSeen.status = DlgGetItemText(1);
        gSeen.bar = std::max(gSeen.bar, DlgGetItemValue(2));
        gSeen.barShown = gSeen.barShown || !(DlgGetItemState(2) & kItemHidden);
        DlgRestoreCurrent(before);
    }
    return false;
}

// OK on a picture box's tab that is not in front makes the contour inside the progress
// dialog, whose items 1 and 2 show the work; the tab's dialog is current again after it,
// the progress dialog is gone and the tab's own items show nothing meanwhile.
TEST_F(ContourRegenerationTest, OkOnATabNotInFrontShowsThePassInTheProgressDialog) {
    open(true);
    DialogEvent hidden{kDlgEventPaneHidden};
    tab->handleEvent(hidden);
    choose(kContourTraced, true);
    type(kOutsetField, "3");
    {
        DlgPaneScope scope(tab);
        DlgSetItemText(kContourStatusText, "before");
    }
    clippingPaneState().stateFlags |= kPaneRegenerate;  // the contour is still to be made
    gSeen = {};
    const CancelPoll previousPoll = setCancelPoll(&watchProgressPoll);
    DlgSendCommand(dialog, kDlgEventOk, 0, 0);
    setCancelPoll(previousPoll);
    ASSERT_NE(gSeen.progressDialog, nullptr);
    EXPECT_NE(gSeen.progressDialog, dialog);
    EXPECT_FALSE(gSeen.status.empty());
    EXPECT_TRUE(gSeen.barShown);
    EXPECT_GE(gSeen.bar, 0);
    EXPECT_LE(gSeen.bar, 0x8000);
    EXPECT_EQ(contourProgressDialog(), nullptr);
    DialogRecord* current = nullptr;
    DlgGetContext(0, &current);
    EXPECT_EQ(current, dialog);
    {
        DlgPaneScope scope(tab);
        EXPECT_EQ(DlgGetItemText(kContourStatusText), "before");
    }
    EXPECT_EQ(pictureOperationError(), 0);
    EXPECT_TRUE(pictureBoxParts(box)->pictureBlock);
}

// The user closes the progress dialog while the contour is made: the later updates and
// the end of the pass leave it alone, and the tab's dialog is current again after it.
bool closeProgressDialogPoll(bool, bool) {
    if (DialogRecord* shown = contourProgressDialog()) {
        gSeen.progressDialog = shown;
        DlgClose(shown);
    }
    return false;
}
TEST_F(ContourRegenerationTest, ClosingTheProgressDialogDuringThePassLeavesNoDanglingDialog) {
    open(true);
    DialogEvent hidden{kDlgEventPaneHidden};
    tab->handleEvent(hidden);
    choose(kContourTraced, true);
    type(kOutsetField, "3");
    clippingPaneState().stateFlags |= kPaneRegenerate;
    gSeen = {};
    const CancelPoll previousPoll = setCancelPoll(&closeProgressDialogPoll);
    DlgSendCommand(dialog, kDlgEventOk, 0, 0);
    setCancelPoll(previousPoll);
    ASSERT_NE(gSeen.progressDialog, nullptr);
    EXPECT_EQ(contourProgressDialog(), nullptr);
    DialogRecord* current = nullptr;
    DlgGetContext(0, &current);
    EXPECT_EQ(current, dialog);
    setProgressStatus("after");  // no dialog is made current for it
    DlgGetContext(0, &current);
    EXPECT_EQ(current, dialog);
}

// While a tab is open but none is in front, progress draws nothing in it.
TEST_F(ContourRegenerationTest, AHiddenTabShowsNoProgress) {
    open(true);
    DialogEvent hidden{kDlgEventPaneHidden};
    tab->handleEvent(hidden);
    progressOn(true, false);
    setProgressStatus("Tracing");
    setProgressFraction(0x8000);
    DlgPaneScope scope(tab);
    EXPECT_EQ(DlgGetItemText(kContourStatusText), "");
    EXPECT_TRUE(DlgGetItemState(kContourProgressBar) & kItemHidden);
    progressOff();
}

// A traced runaround made in the Runaround tab is the one the box's own rebuild makes for
// the same set-up (as after a paste or a runaround command): its outset in the page's
// points whatever the picture's scale, and inverted against the box, byte for byte, for a
// picture as placed, scaled unevenly, and turned.
TEST_F(ContourRegenerationTest, TheTabsRunaroundIsTheOneTheBoxRebuildsForTheSameSetUp) {
    ASSERT_NO_FATAL_FAILURE(pasteDiscPicture());
    PictureContent* content = pictureContentOf(box);
    ASSERT_NE(content, nullptr);
    for (const PicturePlacement& at : kRunaroundPlacements)
        for (const int32_t outset : {0, 3, -2})
            for (const bool invert : {false, true}) {
                SCOPED_TRACE(testing::Message() << at.name << ", outset " << outset << (invert ? ", inverted" : ""));
                content->scaleAcross = at.across;
                content->scaleDown = at.down;
                content->pictureAngle = at.angle;
                setItemRunaroundContour(*box, setup(kContourItemShape));
                dropRunaroundPath(box);
                open(false);
                choose(kContourTraced, false);
                if (invert) {
                    DlgPaneScope scope(tab);
                    DlgClickItem(kContourInvertCheck);
                }
                if (outset != 0) type(kOutsetField, std::to_string(outset));
                close(kDlgEventOk);
                const ContourSpec committed = itemRunaroundContour(*box);
                ASSERT_EQ(committed.type, kContourTraced);
                ASSERT_EQ(committed.values[0], pt(outset));
                ASSERT_EQ(contourInvert(committed), invert);
                const std::vector<uint8_t> fromTab = shapeBytes(box->ownedRunaroundPath);
                ASSERT_FALSE(fromTab.empty());
                resetClipPathState(true, &clipSourceState());
                EXPECT_EQ(rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr), 0);
                ContourSpec rebuilt = itemRunaroundContour(*box);
                rebuilt.auxData[0] = committed.auxData[0];  // the path's own handle
                EXPECT_EQ(std::memcmp(&rebuilt, &committed, sizeof rebuilt), 0);
                EXPECT_EQ(shapeBytes(box->ownedRunaroundPath), fromTab);
                if (outset == 0 || invert || at.angle != 0) continue;
                // The disc's edge on the page moves by the outset in points, on both axes of
                // the unevenly scaled picture (in the picture's units it would move by half
                // the outset across and one and a half times it down); a traced edge's
                // corners make an inset go a little further.
                ShapeHandle plain = box->ownedRunaroundPath;
                ASSERT_EQ(HandleDuplicateInto(box->ownedRunaroundPath, &plain), noErr);
                ContourSpec none = committed;
                none.values[0] = 0;
                setItemRunaroundContour(*box, none);
                rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
                const FixedRect grown = boundsOf(plain), disc = boundsOf(box->ownedRunaroundPath);
                HandleDispose(plain);
                EXPECT_NEAR((disc.top - grown.top) / 65536.0, outset, 0.4);
                EXPECT_NEAR((grown.right - disc.right) / 65536.0, outset, 0.4);
            }
}
