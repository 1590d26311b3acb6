// A module's set-up applied to a real item (function-table slot 2565): what the item
// cannot take is refused with nothing changed, an accepted one is one undo step that
// raises hook 931, and the contour the item holds is kept or derived again by the
// change, as the regeneration table says.
#include "pictures/contour_item_regeneration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/tests/program_resources.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "items/current_item.h"
#include "items/item_record_forms.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "modules/hook_bus.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/tests/white_picture_box_fixture.h"
#include "toolbox/api_error.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/history_entries.h"
#include "undo/undo_commands.h"

namespace {

Fixed pt(int32_t v) { return v << 16; }

int gNotices = 0;
uint8_t gNoticeClipping = 0xFF;
int32_t countNotice(void* block) {
    ++gNotices;
    gNoticeClipping = static_cast<ContourChangeNotice*>(block)->clipping;
    return 0;
}

class ContourItemRegenerationTest : public WhitePictureBoxTest {
protected:
    void SetUp() override {
        WhitePictureBoxTest::SetUp();
        gNotices = 0;
        startHookBus();
        ASSERT_EQ(registerHookHandler(kContourCommittedHook, countNotice, kHookModeInTurn, 100, nullptr), 0);
    }
    void TearDown() override {
        stopHookBus();
        WhitePictureBoxTest::TearDown();
    }
    std::vector<uint8_t> specBytes(bool clipping) {
        const ContourSpec s = clipping ? pictureClippingContour(*box) : itemRunaroundContour(*box);
        const auto* p = reinterpret_cast<const uint8_t*>(&s);
        return std::vector<uint8_t>(p, p + sizeof s);
    }
};

TEST_F(ContourItemRegenerationTest, WhatTheItemCannotTakeIsRefusedAndNothingChanges) {
    struct Case {
        const char* name;
        uint8_t type;
        bool clipping;
        void (*change)(ContourSpec&);
    };
    const Case cases[] = {
        {"clipping type 7", kContourFromClipping, true, [](ContourSpec&) {}},
        {"clipping type 8", kContourTracedWithClipping, true, [](ContourSpec&) {}},
        {"type 6 on a box", kContourLineShape, false, [](ContourSpec&) {}},
        {"offset past 288 points", kContourPictureBounds, false, [](ContourSpec& s) { s.values[2] = pt(288) + 1; }},
        {"offset below -288 points", kContourPictureBounds, true, [](ContourSpec& s) { s.values[1] = -pt(288) - 1; }},
        {"noise past 288 points", kContourTraced, true, [](ContourSpec& s) { setContourNoise(&s, pt(288) + 1); }},
        {"smoothness past 100", kContourTraced, true, [](ContourSpec& s) { setContourSmoothness(&s, pt(100) + 1); }},
        {"a source index for bounds", kContourPictureBounds, true, [](ContourSpec& s) { setContourSourceIndex(&s, 1); }},
        {"a path the picture lacks", kContourEmbeddedPath, true, [](ContourSpec& s) { setContourSourceIndex(&s, 0); }},
    };
    const std::vector<uint8_t> clip = specBytes(true), runaround = specBytes(false);
    int32_t steps = -1, stepsAfter = -1;
    ASSERT_EQ(historyUndoStepCount(layout().documentId, &steps), 0);
    for (const Case& c : cases) {
        ContourSpec s{};
        s.type = c.type;
        c.change(s);
        EXPECT_EQ(setItemContourSpec(box, &s, c.clipping, 0, 0), 12) << c.name;
        EXPECT_EQ(lastErrorCode(), 12) << c.name;
        EXPECT_EQ(specBytes(true), clip) << c.name;
        EXPECT_EQ(specBytes(false), runaround) << c.name;
    }
    EXPECT_EQ(gNotices, 0);
    // A refusal leaves no step to undo.
    ASSERT_EQ(historyUndoStepCount(layout().documentId, &stepsAfter), 0);
    EXPECT_EQ(stepsAfter, steps);
    ContourSpec s{};
    EXPECT_EQ(setItemContourSpec(nullptr, &s, 0, 0, 0), 4);
    EXPECT_EQ(setItemContourSpec(box, nullptr, 0, 0, 0), 5);
    // A contour that does not end where it starts.
    ShapeHandle open = newOneContourShape(3);
    ASSERT_TRUE(open);
    FixedPoint* p = contourPoints(shapeContour(open, 0));
    p[0] = {0, 0}, p[1] = {pt(10), 0}, p[2] = {pt(10), pt(10)};
    EXPECT_FALSE(shapeContoursClosed(open));
    s.type = kContourTraced;
    s.auxData[0] = open.ref();
    EXPECT_EQ(setItemContourSpec(box, &s, 1, 0, 0), 5);
    // A header that claims its contours are stored closed changes nothing.
    shapeHeader(open)->flags |= kShapeStoredClosed;
    EXPECT_FALSE(shapeContoursClosed(open));
    EXPECT_EQ(setItemContourSpec(box, &s, 1, 0, 0), 5);
    p = contourPoints(shapeContour(open, 0));
    p[2] = {0, 0};
    EXPECT_TRUE(shapeContoursClosed(open));
    HandleDispose(open);
}

TEST_F(ContourItemRegenerationTest, AnItemOutsideTheDocumentsChangesIsNeverTracedByAModulesSetUp) {
    for (const bool clipping : {false, true})
    for (const bool leftAlone : {false, true}) {
        SCOPED_TRACE(testing::Message() << (clipping ? "clipping" : "runaround") << (leftAlone ? ", left alone" : ""));
        ContourSpec s{};
        s.type = kContourTraced;
        setContourThreshold(&s, pt(leftAlone ? 30 : 40));
        ASSERT_EQ(setItemContourSpec(box, &s, clipping, 0, 0), 0);
        if (leftAlone) box->firstFlags |= kItemRecordsNoUndo;
        const uint32_t before = pictureContourBuildCount();
        // A threshold step past six raw units would derive the contour again.
        setContourThreshold(&s, pt(60));
        EXPECT_EQ(setItemContourSpec(box, &s, clipping, 0, 0), 0);
        EXPECT_EQ(pictureContourBuildCount() > before, !leftAlone);
        const ContourSpec stored = clipping ? pictureClippingContour(*box) : itemRunaroundContour(*box);
        EXPECT_EQ(contourThreshold(stored), pt(60));
        box->firstFlags &= uint16_t(~kItemRecordsNoUndo);
    }
}

TEST_F(ContourItemRegenerationTest, AnOffsetOf288PointsIsTakenAsOneUndoStepThatRaisesHook931) {
    const std::vector<uint8_t> before = specBytes(false);
    ContourSpec s{};
    s.type = kContourPictureBounds;
    s.values[0] = pt(288);
    s.values[3] = -pt(288);
    EXPECT_EQ(setItemContourSpec(box, &s, 0, 0, 1), 0);
    const ContourSpec stored = itemRunaroundContour(*box);
    EXPECT_EQ(stored.type, kContourPictureBounds);
    EXPECT_EQ(stored.values[0], pt(288));
    EXPECT_EQ(stored.values[3], -pt(288));
    EXPECT_NE(stored.auxData[0], 0u);  // the box's own contour, never the module's
    EXPECT_EQ(gNotices, 1);
    EXPECT_EQ(gNoticeClipping, 0);
    undoCommand(1);
    EXPECT_EQ(specBytes(false), before);
}

// A module's traced set-up, clipping or runaround, takes a white or shade-0 background
// away (undone with the step) and keeps a real colour; the item's shape gives back a
// background the type took away, never a no colour the user chose (colour -3). The box's
// rebuild for a new picture takes it away the same way.
TEST_F(ContourItemRegenerationTest, ATracedTypeTakesAWhiteOrShadeZeroBackgroundAwayAndTheItemsShapeGivesItBack) {
    for (const bool clipping : {false, true})
        for (const auto& c : kTracedBackgroundCases) {
            SCOPED_TRACE(std::string(c.name) + (clipping ? " clipping" : " runaround"));
            box->backgroundColour = c.colour;
            box->backgroundShade = c.shade;
            box->field18Flag = c.noColour;
            ContourSpec s{};
            s.type = kContourTraced;
            ASSERT_EQ(setItemContourSpec(box, &s, clipping, 0, 0), 0);
            EXPECT_EQ(box->field18Flag, c.traced);
            undoCommand(1);
            EXPECT_EQ(box->field18Flag, c.noColour);
            redoCommand();
            EXPECT_EQ(box->field18Flag, c.traced);
            s.type = kContourItemShape;
            ASSERT_EQ(setItemContourSpec(box, &s, clipping, 0, 0), 0);
            EXPECT_EQ(box->field18Flag, c.itemShapeAgain);

            ContourSpec traced{};
            traced.type = kContourTraced;
            setItemRunaroundContour(*box, traced);
            box->field18Flag = c.noColour;
            rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
            EXPECT_EQ(box->field18Flag, c.traced);
            setItemRunaroundContour(*box, ContourSpec{});
        }
}

// An edit-locked white box takes no set-up from a module: the call answers 13 before
// anything changes (record, both set-ups, the contours held, the background, the undo
// history), raises no hook; the box's own rebuild keeps the locked background and
// reports nothing.
TEST_F(ContourItemRegenerationTest, AnEditLockedBoxRefusesAModulesSetUpWholeAndItsRebuildKeepsItsBackground) {
    ContourSpec traced{};
    traced.type = kContourTraced;
    ASSERT_EQ(setItemContourSpec(box, &traced, 1, 0, 0), 0);
    ASSERT_EQ(setItemContourSpec(box, &traced, 0, 0, 0), 0);
    ContourSpec bounds{};
    bounds.type = kContourItemShape;
    ASSERT_EQ(setItemContourSpec(box, &bounds, 0, 0, 0), 0);
    box->field18Flag = 0;
    box->editLock.setState(1, 0);
    auto heldBytes = [](ShapeHandle h) {
        return h ? std::vector<uint8_t>(*h, *h + HandleSize(h)) : std::vector<uint8_t>{};
    };
    auto record = [this] {
        ItemRecordImage image{};
        writeItemRecordImage(*box, image);
        const auto* p = reinterpret_cast<const uint8_t*>(&image);
        return std::vector<uint8_t>(p, p + sizeof image);
    };
    const std::vector<uint8_t> recordBefore = record(), clip = specBytes(true), runaround = specBytes(false);
    const std::vector<uint8_t> clipPath = heldBytes(pictureBoxParts(box)->pictureBlock),
                               wrapPath = heldBytes(box->ownedRunaroundPath);
    int32_t steps = -1, stepsAfter = -1;
    ASSERT_EQ(historyUndoStepCount(layout().documentId, &steps), 0);
    gNotices = 0;
    struct Case {
        const char* name;
        uint8_t type;
        bool clipping;
        Fixed outset;
    };
    const Case cases[] = {
        {"traced runaround", kContourTraced, false, 0},
        {"picture bounds outset 288 points", kContourPictureBounds, false, pt(288)},
        {"picture bounds outset -288 points", kContourPictureBounds, true, -pt(288)},
        {"item shape clipping", kContourItemShape, true, 0},
        {"no runaround", kContourNone, false, 0},
        {"clipping path's runaround", kContourFromClipping, false, 0},
        {"traced with clipping", kContourTracedWithClipping, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContourSpec s{};
        s.type = c.type;
        s.values[0] = c.outset;
        for (const int32_t force : {0, 1}) {
            EXPECT_EQ(setItemContourSpec(box, &s, c.clipping, force, 1), kApiLocked);
            EXPECT_EQ(lastErrorCode(), kApiLocked);
            EXPECT_EQ(record(), recordBefore);
            EXPECT_EQ(specBytes(true), clip);
            EXPECT_EQ(specBytes(false), runaround);
            EXPECT_EQ(heldBytes(pictureBoxParts(box)->pictureBlock), clipPath);
            EXPECT_EQ(heldBytes(box->ownedRunaroundPath), wrapPath);
            EXPECT_EQ(box->field18Flag, 0);
        }
    }
    EXPECT_EQ(gNotices, 0);
    ASSERT_EQ(historyUndoStepCount(layout().documentId, &stepsAfter), 0);
    EXPECT_EQ(stepsAfter, steps);

    // The rebuild for the traced runaround the box holds (a new picture, a command).
    setItemRunaroundContour(*box, traced);
    clearLastError();
    rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    EXPECT_EQ(box->field18Flag, 0);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(itemRunaroundContour(*box).type, kContourTraced);

    // Unlocked, the same set-up is taken.
    box->editLock.setState(0, 0);
    EXPECT_EQ(setItemContourSpec(box, &bounds, 0, 0, 0), 0);
    EXPECT_EQ(setItemContourSpec(box, &traced, 0, 0, 0), 0);
    EXPECT_EQ(box->field18Flag, 1);
}

// A runaround that follows the clipping path (type 7) follows a clipping path a module
// sets: the text wrap is made again of the new path.
TEST_F(ContourItemRegenerationTest, ARunaroundOfTheClippingPathFollowsAClippingPathAModuleSets) {
    ContourSpec clip{};
    clip.type = kContourPictureBounds;
    ASSERT_EQ(setItemContourSpec(box, &clip, 1, 0, 1), 0);
    ContourSpec wrap{};
    wrap.type = kContourFromClipping;
    ASSERT_EQ(setItemContourSpec(box, &wrap, 0, 0, 1), 0);
    auto wrapWidth = [&] {
        ShapeHandle w = runaroundWrapShape(box);
        FixedRect b{};
        if (w) shapeBounds(w, &b);
        HandleDispose(w);
        return b.right - b.left;
    };
    const Fixed wide = wrapWidth();
    ASSERT_GT(wide, pt(30));
    clip.values[3] = -pt(20);
    ASSERT_EQ(setItemContourSpec(box, &clip, 1, 0, 1), 0);
    EXPECT_NEAR((wide - wrapWidth()) / 65536.0, 20, 0.5) << "the clipping path 20 points narrower";
}

TEST_F(ContourItemRegenerationTest, AnInklessPictureOutsetAsTracedTakesTheOutsetOnEverySideOnce) {
    // A white picture traces to nothing: its bounds stand in, and the outset moves them out
    // by 3 points on each side, not by 6 at the top.
    ContourSpec s = pictureClippingContour(*box);
    s.type = kContourTraced;
    s.values[0] = pt(3);
    ASSERT_EQ(setItemContourSpec(box, &s, 1, 0, 0), 0);
    ShapeHandle path = pictureBoxParts(box)->pictureBlock;
    ASSERT_TRUE(path);
    FixedRect b{};
    recomputeShapeBounds(path);
    shapeBounds(path, &b);
    EXPECT_NEAR(b.top / 65536.0, -3, 0.2);
    EXPECT_NEAR(b.left / 65536.0, -3, 0.2);
    EXPECT_NEAR(b.bottom / 65536.0, 33, 0.2);
    EXPECT_NEAR(b.right / 65536.0, 43, 0.2);
}

// A module's outset that leaves nothing of a traced contour fails (error 12), and the box
// keeps the contour as traced, with no outset: the picture is not cut to the box, and the
// runaround does not fall back to the box's shape.
TEST_F(ContourItemRegenerationTest, AnOutsetThatLeavesNothingFailsAndKeepsThePathWithoutIt) {
    for (const bool clipping : {true, false}) {
        SCOPED_TRACE(clipping);
        auto held = [&]() -> ShapeHandle {
            return clipping ? ShapeHandle(pictureBoxParts(box)->pictureBlock)
                            : ShapeHandle(Handle::fromRef(itemRunaroundContour(*box).auxData[0]));
        };
        auto bytes = [](ShapeHandle h) {
            const auto* p = reinterpret_cast<const uint8_t*>(*h);
            return std::vector<uint8_t>(p, p + shapeDataSize(h));
        };
        auto setUp = [&] { return clipping ? pictureClippingContour(*box) : itemRunaroundContour(*box); };
        ContourSpec s = setUp();
        s.type = kContourTraced;
        ASSERT_EQ(setItemContourSpec(box, &s, clipping, 0, 0), 0);
        ASSERT_TRUE(held());
        const std::vector<uint8_t> traced = bytes(held());
        s = setUp();
        s.values[0] = pt(-40);
        EXPECT_EQ(setItemContourSpec(box, &s, clipping, 1, 0), 12);
        ASSERT_TRUE(held()) << "the contour as traced is kept";
        EXPECT_EQ(bytes(held()), traced);
        EXPECT_EQ(setUp().values[0], 0);
        EXPECT_EQ(setUp().type, kContourTraced);
    }
}

TEST_F(ContourItemRegenerationTest, TheItemsContourIsKeptForASmallThresholdStepAndDerivedAgainForALargerOne) {
    ContourSpec s = pictureClippingContour(*box);
    s.type = kContourTraced;
    setContourThreshold(&s, pt(50));
    ASSERT_EQ(setItemContourSpec(box, &s, 1, 0, 0), 0);
    ASSERT_TRUE(pictureBoxParts(box)->pictureBlock);
    EXPECT_EQ(gNoticeClipping, 1);
    const uint32_t built = pictureContourBuildCount();
    s = pictureClippingContour(*box);
    setContourThreshold(&s, pt(50) + 6);
    ASSERT_EQ(setItemContourSpec(box, &s, 1, 0, 0), 0);
    EXPECT_EQ(pictureContourBuildCount(), built);
    EXPECT_EQ(contourThreshold(pictureClippingContour(*box)), pt(50) + 6);
    s = pictureClippingContour(*box);
    setContourThreshold(&s, pt(50) + 13);
    ASSERT_EQ(setItemContourSpec(box, &s, 1, 0, 0), 0);
    EXPECT_EQ(pictureContourBuildCount(), built + 1);
    // Forced, it is derived again whatever changed.
    ASSERT_EQ(setItemContourSpec(box, &s, 1, 1, 0), 0);
    EXPECT_EQ(pictureContourBuildCount(), built + 2);
}

TEST_F(ContourItemRegenerationTest, TheItemNeverKeepsTheModulesHandleAndCopiesAHandEditedContour) {
    // The module's own contour: a 10-point square inside the picture.
    ShapeHandle given = newOneContourShape(5);
    ASSERT_TRUE(given);
    FixedPoint* p = contourPoints(shapeContour(given, 0));
    p[0] = {pt(5), pt(5)}, p[1] = {pt(5), pt(15)}, p[2] = {pt(15), pt(15)}, p[3] = {pt(15), pt(5)}, p[4] = {pt(5), pt(5)};
    recomputeShapeBounds(given);
    const std::vector<uint8_t> givenBytes(*given, *given + HandleSize(given));
    for (const bool clipping : {true, false}) {
        SCOPED_TRACE(clipping ? "clipping" : "runaround");
        // Derived by the item: the reference is not kept.
        ContourSpec s{};
        s.type = kContourPictureBounds;
        s.auxData[0] = given.ref();
        ASSERT_EQ(setItemContourSpec(box, &s, clipping, 0, 0), 0);
        EXPECT_NE((clipping ? pictureClippingContour(*box) : itemRunaroundContour(*box)).auxData[0], given.ref());
        ShapeHandle held = clipping ? pictureBoxParts(box)->pictureBlock : box->ownedRunaroundPath;
        ASSERT_TRUE(held);
        EXPECT_NE(held, given);
        const std::vector<uint8_t> derived(*held, *held + HandleSize(held));
        // Hand-edited: the item holds a copy of the module's contour, its own handle.
        const int notices = gNotices;
        s.flags = kContourHandEdited;
        ASSERT_EQ(setItemContourSpec(box, &s, clipping, 0, 0), 0);
        const ContourSpec stored = clipping ? pictureClippingContour(*box) : itemRunaroundContour(*box);
        EXPECT_NE(stored.auxData[0], given.ref());
        EXPECT_TRUE(stored.flags & kContourHandEdited);
        held = clipping ? pictureBoxParts(box)->pictureBlock : box->ownedRunaroundPath;
        ASSERT_TRUE(held);
        EXPECT_NE(held, given);
        EXPECT_EQ(std::vector<uint8_t>(*held, *held + HandleSize(held)), givenBytes);
        if (!clipping) {
            EXPECT_EQ(stored.auxData[0], held.ref());
        }
        EXPECT_EQ(gNotices, notices + 1);
        // A new outset moves the hand-edited contour as it is, by 2 points on every side.
        FixedRect before{}, after{};
        recomputeShapeBounds(held);
        shapeBounds(held, &before);
        ContourSpec moved = stored;
        moved.values[0] = pt(2);
        const uint32_t built = pictureContourBuildCount();
        ASSERT_EQ(setItemContourSpec(box, &moved, clipping, 0, 0), 0);
        EXPECT_EQ(pictureContourBuildCount(), built);
        held = clipping ? pictureBoxParts(box)->pictureBlock : box->ownedRunaroundPath;
        ASSERT_TRUE(held);
        recomputeShapeBounds(held);
        shapeBounds(held, &after);
        EXPECT_NEAR((before.top - after.top) / 65536.0, 2, 0.1);
        EXPECT_NEAR((after.right - before.right) / 65536.0, 2, 0.1);
        undoCommand(1);
        // Undone, the derived contour comes back.
        undoCommand(1);
        held = clipping ? pictureBoxParts(box)->pictureBlock : box->ownedRunaroundPath;
        ASSERT_TRUE(held);
        EXPECT_EQ(std::vector<uint8_t>(*held, *held + HandleSize(held)), derived);
    }
    HandleDispose(given);
}

TEST_F(ContourItemRegenerationTest, ACroppedContourStaysCutToTheBoxWhenItsOutsetChanges) {
    for (const bool clipping : {true, false}) {
        SCOPED_TRACE(clipping ? "clipping" : "runaround");
        ContourSpec s{};
        s.type = kContourTraced;
        s.flags = kContourCropped;
        s.values[0] = pt(5);
        ASSERT_EQ(setItemContourSpec(box, &s, clipping, 0, 0), 0);
        s = clipping ? pictureClippingContour(*box) : itemRunaroundContour(*box);
        s.values[0] = pt(8);
        ASSERT_EQ(setItemContourSpec(box, &s, clipping, 0, 0), 0);
        ShapeHandle held = clipping ? pictureBoxParts(box)->pictureBlock : box->ownedRunaroundPath;
        ASSERT_TRUE(held);
        ShapeHandle inPicture = held;
        ASSERT_EQ(HandleDuplicateInto(held, &inPicture), noErr);
        if (!clipping) contourFromPage(*box, inPicture);
        FixedRect b{};
        recomputeShapeBounds(inPicture);
        shapeBounds(inPicture, &b);
        HandleDispose(inPicture);
        // The outset picture of 40 by 30 points, cut to the box that shows it.
        EXPECT_NEAR(b.top / 65536.0, 0, 0.2);
        EXPECT_NEAR(b.left / 65536.0, 0, 0.2);
        EXPECT_NEAR(b.bottom / 65536.0, 30, 0.2);
        EXPECT_NEAR(b.right / 65536.0, 40, 0.2);
    }
}

}  // namespace
