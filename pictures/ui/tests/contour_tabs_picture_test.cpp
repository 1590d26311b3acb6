// The Clipping and Runaround tabs on a picture box with a picture, driven by the popup
// and typed fields: OK builds the box's contour from the chosen type (the runaround that
// text wraps, the clipping path the picture is cut to) with every stored field of the
// set-up as typed, and Cancel leaves both set-ups and the paths as they were.
#include "pictures/ui/contour_tabs.h"
#include "pictures/ui/tests/contour_picture_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/tests/program_resources.h"
#include "geometry/point_in_shape.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "items/current_item.h"
#include "items/fuzz/flat_part_file.h"
#include "items/item_part_stream.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/ui/contour_regeneration.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/tests/raster_fixtures.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_commands.h"

namespace {

Fixed pt(int32_t v) { return v << 16; }
bool inside(ShapeHandle s, int32_t h, int32_t v) { return pointInShape(pt(v), pt(h), s, nullptr, nullptr, false); }

class ContourTabsPictureTest : public ContourPictureTabsTest {
protected:
    ShapeHandle wrapShape() { return runaroundWrapShape(box); }
};

TEST_F(ContourTabsPictureTest, RunaroundPictureBoundsWithFourTypedOffsetsIsWhatTextWraps) {
    const ContourSpec start = itemRunaroundContour(*box);
    open(false);
    {
        DlgPaneScope scope(tab);
        EXPECT_EQ(DlgListRowCount(kContourTypePopup), 8);
        EXPECT_EQ(DlgListGetRowText(kContourTypePopup, 6), contourInterfaceText(452));
    }
    choose(kContourPictureBounds, false);
    ASSERT_EQ(shownContourSubPane()->dialogId(), kOffsetsSubPaneId);
    type(2, "2");   // top
    type(4, "4");   // left
    type(6, "6");   // bottom
    type(8, "8");   // right
    close(kDlgEventOk);
    const ContourSpec stored = itemRunaroundContour(*box);
    EXPECT_EQ(stored.type, kContourPictureBounds);
    const Fixed want[4] = {pt(2), pt(4), pt(6), pt(8)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stored.values[i], want[i]) << i;
    EXPECT_EQ(stored.pruneFlag, 0);
    EXPECT_EQ(stored.flags, 0);
    EXPECT_FALSE(contourInvert(stored));
    EXPECT_EQ(contourSourceIndex(stored), 0);
    EXPECT_NE(stored.auxData[0], 0u);  // the contour the box owns
    ShapeHandle wrap = wrapShape();
    ASSERT_NE(wrap, nullptr);
    FixedRect bounds{};
    shapeBounds(wrap, &bounds);
    // Text wraps the picture's area grown by at least 2 up, 4 left, 6 down and 8 right of
    // the box (the picture fills it, mapped from its own points), not the box's outline.
    EXPECT_LE(bounds.top, pt(198));
    EXPECT_LE(bounds.left, pt(96));
    EXPECT_GE(bounds.bottom, pt(236));
    EXPECT_GE(bounds.right, pt(148));
    EXPECT_TRUE(inside(wrap, 120, 215));
    EXPECT_FALSE(inside(wrap, 170, 215));
    HandleDispose(wrap);

    // The commit is one undo step: undo gives back the set-up the box had, redo the
    // picture's grown area, every stored field of the set-up as committed.
    const std::vector<uint8_t> committed = contourSpecBytes(stored);
    for (int round = 0; round < 2; ++round) {
        undoCommand(1);
        EXPECT_EQ(contourSpecBytes(itemRunaroundContour(*box)), contourSpecBytes(start)) << round;
        wrap = wrapShape();
        if (wrap) {
            EXPECT_FALSE(inside(wrap, 97, 215)) << round;
            HandleDispose(wrap);
        }
        redoCommand();
        const ContourSpec again = itemRunaroundContour(*box);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(again.values[i], want[i]) << round;
        EXPECT_EQ(contourSpecBytes(again), committed) << round;
        wrap = wrapShape();
        ASSERT_NE(wrap, nullptr);
        EXPECT_TRUE(inside(wrap, 97, 215)) << round;
        HandleDispose(wrap);
    }

    // Saved and read again, the box keeps the set-up and the contour it owns.
    const ReopenedSpread read = saveAndReadAgain(spread(0), box->kind);
    ItemObject* reopened = read.item;
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(contourSpecBytes(itemRunaroundContour(*reopened)), committed);
    const Handle wrote = Handle::fromRef(itemRunaroundContour(*box).auxData[0]);
    const Handle readPath = Handle::fromRef(itemRunaroundContour(*reopened).auxData[0]);
    ASSERT_TRUE(wrote && HandleIsValid(wrote));
    EXPECT_TRUE(sameHandleBytes(wrote, readPath));
}

TEST_F(ContourTabsPictureTest, ClippingToThePicturesBoundsMakesTheClippingPathAndCancelKeepsTheOld) {
    const ContourSpec start = pictureClippingContour(*box);
    open(true);
    choose(kContourPictureBounds, true);
    type(2, "-5");
    close(kDlgEventOk);
    const ContourSpec stored = pictureClippingContour(*box);
    EXPECT_EQ(stored.type, kContourPictureBounds);
    EXPECT_EQ(stored.values[0], pt(-5));
    EXPECT_EQ(stored.flags & 0x8, 0);
    PictureBoxParts* parts = pictureBoxParts(box);
    ASSERT_NE(parts, nullptr);
    ShapeHandle path = parts->pictureBlock;
    ASSERT_TRUE(path);
    FixedRect bounds{};
    shapeBounds(path, &bounds);
    EXPECT_NEAR(bounds.top / 65536.0, 5, 0.5);  // in the picture's own points, 5 in from the top
    EXPECT_NEAR(bounds.bottom / 65536.0, 30, 0.5);

    // Opened again in front, the information line counts the clipping path's points:
    // the picture's rectangle, five Bezier vertices round to the first.
    open(true);
    {
        DlgPaneScope scope(tab);
        const std::string line = DlgGetItemText(kContourInfoLine);
        EXPECT_EQ(line.substr(line.size() - 4), std::string(kContourSeparator) + "4") << line;
    }
    close(kDlgEventCancel);

    // One undo step: the set-up and the path the box had, and again.
    undoCommand(1);
    EXPECT_EQ(contourSpecBytes(pictureClippingContour(*box)), contourSpecBytes(start));
    EXPECT_FALSE(pictureBoxParts(box)->pictureBlock);
    redoCommand();
    EXPECT_EQ(contourSpecBytes(pictureClippingContour(*box)), contourSpecBytes(stored));
    parts = pictureBoxParts(box);
    path = parts->pictureBlock;
    ASSERT_TRUE(path);
    shapeBounds(path, &bounds);
    EXPECT_NEAR(bounds.top / 65536.0, 5, 0.5);

    // Another type chosen and cancelled: the set-up and the path stay byte for byte.
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(&stored),
                                      reinterpret_cast<const uint8_t*>(&stored) + sizeof stored);
    const int32_t pathSize = HandleSize(path);
    std::vector<uint8_t> pathBytes(static_cast<uint8_t*>(*path), static_cast<uint8_t*>(*path) + pathSize);
    open(true);
    choose(kContourItemShape, true);
    close(kDlgEventCancel);
    const ContourSpec after = pictureClippingContour(*box);
    EXPECT_EQ(std::memcmp(&after, before.data(), sizeof after), 0);
    ASSERT_EQ(parts->pictureBlock, path);
    EXPECT_EQ(std::memcmp(*parts->pictureBlock, pathBytes.data(), size_t(pathSize)), 0);
}

TEST_F(ContourTabsPictureTest, AutoImageOverAClippingContourAsksFirstAndARefusalKeepsTheOldType) {
    ContourSpec clip = pictureClippingContour(*box);
    clip.type = kContourPictureBounds;
    setPictureClippingContour(*box, clip);
    for (const int16_t answer : {int16_t(2), int16_t(1)}) {
        AlertLogClear();
        AlertSetResponder([answer](const AlertRecord&) { return answer; });
        open(false);
        {
            DlgPaneScope scope(tab);
            DlgChooseRow(kContourTypePopup, clipTypeMenuIndex(kContourTracedWithClipping, false));
        }
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].alertId, 513);
        EXPECT_EQ(AlertLog()[0].message, 74);
        const uint8_t expected = answer == 2 ? kContourNone : kContourTracedWithClipping;
        EXPECT_EQ(runaroundPaneState().contourSetUp.type, expected) << answer;
        {
            DlgPaneScope scope(tab);
            EXPECT_EQ(DlgListSelectedRows(kContourTypePopup),
                      std::vector<int32_t>{clipTypeMenuIndex(expected, false)}) << answer;
        }
        close(kDlgEventCancel);
    }
    AlertLogClear();
}

// A traced runaround chosen on the tab takes a white or shade-0 background away at OK (one
// undo step, saved with the box), keeps a real colour or a chosen no colour, and Cancel,
// also after Apply, gives the background back.
TEST_F(ContourTabsPictureTest, ATracedRunaroundTakesAWhiteOrShadeZeroBackgroundAwayUntilCancel) {
    for (const auto& c : kTracedBackgroundCases) {
        SCOPED_TRACE(c.name);
        box->backgroundColour = c.colour;
        box->backgroundShade = c.shade;
        box->field18Flag = c.noColour;
        ContourSpec item{};
        item.type = kContourItemShape;
        setItemRunaroundContour(*box, item);
        for (const bool apply : {false, true}) {
            open(false);
            choose(kContourTraced, false);
            if (apply) {
                DlgSendCommand(dialog, 0x08000002, 0, 0);  // Apply
                EXPECT_EQ(box->field18Flag, c.traced);
            }
            EXPECT_EQ(box->field18Flag, apply ? c.traced : c.noColour);  // the tab alone changes nothing
            close(kDlgEventCancel);
            EXPECT_EQ(box->field18Flag, c.noColour) << apply;
            EXPECT_EQ(itemRunaroundContour(*box).type, kContourItemShape) << apply;
        }
        open(false);
        choose(kContourTraced, false);
        close(kDlgEventOk);
        ASSERT_EQ(itemRunaroundContour(*box).type, kContourTraced);
        EXPECT_EQ(box->field18Flag, c.traced);
        undoCommand(1);
        EXPECT_EQ(box->field18Flag, c.noColour);
        EXPECT_EQ(itemRunaroundContour(*box).type, kContourItemShape);
        redoCommand();
        EXPECT_EQ(box->field18Flag, c.traced);
        const ReopenedSpread read = saveAndReadAgain(spread(0), box->kind);
        ASSERT_NE(read.item, nullptr);
        EXPECT_EQ(read.item->field18Flag, c.traced);
        EXPECT_EQ(read.item->backgroundColour, c.colour);
        EXPECT_EQ(read.item->backgroundShade, c.shade);
    }
}

// Only a change of type takes the background away: a white background the user gave a
// box whose clipping path already follows the picture stays when an offset of that path
// changes, and the runaround (the item's shape) plays no part in it.
TEST_F(ContourTabsPictureTest, AClippingChangeOtherThanItsTypeKeepsAWhiteBackground) {
    box->backgroundColour = 0;
    box->backgroundShade = 0x10000;
    box->field18Flag = 0;
    ContourSpec item{};
    item.type = kContourItemShape;
    setItemRunaroundContour(*box, item);
    open(true);
    choose(kContourPictureBounds, true);
    close(kDlgEventOk);
    ASSERT_EQ(pictureClippingContour(*box).type, kContourPictureBounds);
    EXPECT_EQ(box->field18Flag, 1);
    box->field18Flag = 0;  // the user gives the box its white background again
    open(true);
    type(2, "3");
    close(kDlgEventOk);
    EXPECT_EQ(pictureClippingContour(*box).values[0], pt(3));
    EXPECT_EQ(box->field18Flag, 0);
}

TEST_F(ContourTabsPictureTest, CancelAfterApplyPutsBackTheSetUpsAndThePathsTheBoxHad) {
    // A runaround of the picture's bounds and a clipping path, committed first.
    open(false);
    choose(kContourPictureBounds, false);
    type(2, "2");
    close(kDlgEventOk);
    open(true);
    choose(kContourPictureBounds, true);
    type(2, "-3");
    close(kDlgEventOk);
    const ContourSpec runaround = itemRunaroundContour(*box), clipping = pictureClippingContour(*box);
    const Handle runaroundPath = Handle::fromRef(runaround.auxData[0]);
    ASSERT_TRUE(runaroundPath && HandleIsValid(runaroundPath));
    const std::vector<uint8_t> pathBytes(static_cast<uint8_t*>(*runaroundPath),
                                         static_cast<uint8_t*>(*runaroundPath) + HandleSize(runaroundPath));
    const Handle clip = pictureBoxParts(box)->pictureBlock;
    ASSERT_TRUE(clip);
    const std::vector<uint8_t> clipBytes(static_cast<uint8_t*>(*clip), static_cast<uint8_t*>(*clip) + HandleSize(clip));
    auto wrapBounds = [&] {
        FixedRect bounds{};
        ShapeHandle wrap = wrapShape();
        EXPECT_NE(wrap, nullptr);
        if (wrap) shapeBounds(wrap, &bounds);
        HandleDispose(wrap);
        return bounds;
    };
    const FixedRect wrapped = wrapBounds();

    for (const bool clippingTab : {false, true}) {
        open(clippingTab);
        type(2, "9");
        DlgSendCommand(dialog, 0x08000002, 0, 0);  // Apply
        EXPECT_EQ((clippingTab ? pictureClippingContour(*box) : itemRunaroundContour(*box)).values[0], pt(9));
        if (!clippingTab) {
            EXPECT_FALSE(wrapBounds() == wrapped);  // applied: text wraps the new one
        }
        close(kDlgEventCancel);
        EXPECT_EQ(contourSpecBytes(itemRunaroundContour(*box)), contourSpecBytes(runaround)) << clippingTab;
        EXPECT_EQ(contourSpecBytes(pictureClippingContour(*box)), contourSpecBytes(clipping)) << clippingTab;
        const Handle path = Handle::fromRef(itemRunaroundContour(*box).auxData[0]);
        ASSERT_TRUE(path && HandleIsValid(path));
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(*path), static_cast<uint8_t*>(*path) + HandleSize(path)),
                  pathBytes);
        const Handle clipNow = pictureBoxParts(box)->pictureBlock;
        ASSERT_TRUE(clipNow);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(*clipNow), static_cast<uint8_t*>(*clipNow) + HandleSize(clipNow)),
                  clipBytes);
        EXPECT_EQ(wrapBounds(), wrapped) << clippingTab;  // text wraps the old runaround again
    }
}

TEST_F(ContourTabsPictureTest, TheInvertCheckBoxIsOfferedByTypeAndStoredWithTheSetUp) {
    open(true);
    choose(kContourPictureBounds, true);
    for (const int16_t field : {2, 4, 6, 8}) type(field, "-3");  // 3 points in from each side
    {
        DlgPaneScope scope(tab);
        EXPECT_EQ(DlgGetItemState(kContourInvertCheck), kItemDisabled);  // picture bounds: nothing to invert
    }
    close(kDlgEventOk);
    EXPECT_FALSE(contourInvert(pictureClippingContour(*box)));

    // A traced type may be inverted.
    open(true);
    choose(kContourTraced, true);
    {
        DlgPaneScope scope(tab);
        EXPECT_EQ(DlgGetItemState(kContourInvertCheck), kItemEnabled);
        DlgClickItem(kContourInvertCheck);
    }
    close(kDlgEventOk);
    const ContourSpec stored = pictureClippingContour(*box);
    EXPECT_EQ(stored.type, kContourTraced);
    EXPECT_TRUE(contourInvert(stored));
}

TEST_F(ContourTabsPictureTest, ThePathPopupOfAnEmbeddedPathChoosesTheSourceAndMarksTheNamedPath) {
    // The picture's two saved paths, the second its clipping path.
    ClipSourceState& source = clipSourceState();
    const uint8_t list[] = {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 't', 'w', 'o', 0};
    source.pathList = HandleNew(int32_t(sizeof list));
    std::memcpy(*source.pathList, list, sizeof list);
    source.pathCount = 2;
    source.clippingNameOffset = 8;
    open(true);
    choose(kContourEmbeddedPath, true);
    ASSERT_EQ(shownContourSubPane()->dialogId(), kOutsetSubPaneId);
    ContourPaneState& state = clippingPaneState();
    EXPECT_EQ(state.namedPathRow, 1);
    EXPECT_EQ(contourSourceIndex(state.contourSetUp), 1);  // the named clipping path is chosen first
    DlgPaneScope scope(shownContourSubPane());
    EXPECT_FALSE(DlgGetItemState(kSourcePopup) & kItemHidden);
    ASSERT_EQ(DlgListRowCount(kSourcePopup), 2);
    EXPECT_EQ(DlgListGetRowText(kSourcePopup, 0), "one");
    DlgChooseRow(kSourcePopup, 0);
    EXPECT_EQ(contourSourceIndex(state.contourSetUp), 0);
    EXPECT_EQ(state.contourSetUp.flags & 0x10, 0);
    DlgChooseRow(kSourcePopup, 1);
    EXPECT_EQ(contourSourceIndex(state.contourSetUp), 1);
    EXPECT_EQ(state.contourSetUp.flags & 0x10, 0x10);
    // The choice is derived at once: the held set-up names the path.
    EXPECT_FALSE(state.stateFlags & kPaneRegenerate);
    EXPECT_EQ(contourSourceIndex(savedContourSpec(true)), 1);
}

TEST_F(ContourTabsPictureTest, TracingValuesTypedInSubPane306AreStoredWithTheRunaround) {
    open(false);
    choose(kContourTraced, false);
    ASSERT_EQ(shownContourSubPane()->dialogId(), kOutsetSubPaneId);
    {
        DlgPaneScope scope(shownContourSubPane());
        for (const int16_t field : {kOutsetField, kNoiseField, kSmoothnessField, kThresholdField})
            EXPECT_EQ(DlgGetItemState(field), kItemEnabled) << field;
    }
    type(kOutsetField, "2");
    type(kNoiseField, "3");
    type(kSmoothnessField, "4");
    type(kThresholdField, "0.5");
    close(kDlgEventOk);
    const ContourSpec stored = itemRunaroundContour(*box);
    EXPECT_EQ(stored.type, kContourTraced);
    EXPECT_EQ(stored.values[0], pt(2));
    EXPECT_EQ(contourNoise(stored), pt(3));
    EXPECT_EQ(contourSmoothness(stored), pt(4));
    EXPECT_EQ(contourThreshold(stored), kFixedOne / 2);
    EXPECT_FALSE(contourInvert(stored));
}

}  // namespace
