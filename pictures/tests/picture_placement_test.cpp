// Pictures placed in their boxes: the offset range, the fitted test, centring and fitting
// (freely, keeping proportions, with the fill preference, limited and enlarged), the scale
// keys' 5 % steps, fitting the box to a turned or skewed picture, and the locks.
#include "pictures/boxes/picture_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_edit_state.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/tests/tracking_fixture.h"
#include "items/item_geometry_services.h"
#include "items/tracker_geometry.h"
#include "modules/app_preferences.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_colouring.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

// Places real picture boxes in a test document, sets scale, offset, angle or skew directly on
// their pictures, and checks where the placement calls leave picture and box. The fixture pastes a
// white picture of a given size, which measures the same number of points at 100 %. Offsets,
// scales and angles are 16.16 fixed point, so 0x10000 is one point, 100 % or one degree. Some
// calls also touch shared state, namely the preferences block, the current item, the pending edit
// state and the alert log, and the tests put this back or clear it. A separate table test covers
// which changes drop a screen preview.
class PictureInBox : public TrackingTest {
protected:
    // The alert log is shared by the whole program, so it is emptied before the base class clears
    // up. Messages from one test would otherwise still be there when a later one looks at it.
    void TearDown() override {
        AlertLogClear();
        TrackingTest::TearDown();
    }
    // The outline and shape are set before the box is placed, and the picture is pasted last. The
    // tests use the returned pointer without deleting it.
    PictureBoxItem* pictureBox(const FixedRect& r, int32_t width, int32_t height) {
        auto* item = new PictureBoxItem();
        item->documentId = record().documentId;
        item->shapeCode = 5;
        setOutline(*item, r);
        place(item, true);
        // A failed paste is only recorded, because the fatal form of the check cannot be used in a
        // function that returns a value.
        EXPECT_NE(pasteWhitePicture(item, width, height), nullptr);
        return item;
    }
    // Gives direct access to the picture, so a test can set values that the placement calls would
    // limit. The box must hold a picture: the result of the cast is used without a check.
    static PictureContent& content(PictureBoxItem* box) { return *dynamic_cast<PictureContent*>(box->content()); }
    // One percent is 65536 / 100 = 655.36 units. Rounding matters because most percentages have no
    // exact fixed-point form: 10 % is stored as 6553 or 6554 and must read as 10 either way.
    static int32_t percent(Fixed v) { return int32_t(std::lround(v / 655.36)); }
};

TEST_F(PictureInBox, OffsetsStayWithinAPointBeyondTheBox) {
    PictureBoxItem* box = pictureBox(rectPts(100, 100, 200, 300), 40, 30);
    Fixed minA, maxA, minD, maxD;
    pictureOffsetLimits(*box, false, &minA, &maxA, &minD, &maxD);
    EXPECT_EQ(minA, -pts(41)) << "the picture's far edge one point left of the box";
    EXPECT_EQ(maxA, pts(201)) << "box width + 1";
    EXPECT_EQ(minD, -pts(31));
    EXPECT_EQ(maxD, pts(101));
    // At 200 % the picture is twice as wide, and the range follows.
    content(box).scaleAcross = 0x20000;
    // Limits the caller does not need may be passed as null; only the first is asked for here.
    pictureOffsetLimits(*box, false, &minA, nullptr, nullptr, nullptr);
    EXPECT_EQ(minA, -pts(81));
    // Moves far past the range stop at its ends; a move inside it stays exact.
    EXPECT_TRUE(setPictureOffsets(*box, pts(-5000), pts(5000)));
    EXPECT_EQ(content(box).offsetAcross, -pts(81));
    EXPECT_EQ(content(box).offsetDown, pts(101));
    // The result tells whether anything moved. The same request stops at the same ends, where the
    // picture already is.
    EXPECT_FALSE(setPictureOffsets(*box, pts(-5000), pts(5000))) << "nothing changes at the ends";
    EXPECT_TRUE(setPictureOffsets(*box, pts(3.5), -pts(2)));
    Fixed across = 0, down = 0;
    pictureOffsetsOfItem(box, &across, &down);
    EXPECT_EQ(across, pts(3.5));
    EXPECT_EQ(down, -pts(2));
    // The largest offsets the 16.16 range holds are held, not wrapped.
    EXPECT_TRUE(setPictureOffsets(*box, 0x7FFFFFFF, int32_t(0x80000001)));
    EXPECT_EQ(content(box).offsetAcross, pts(201));
    EXPECT_EQ(content(box).offsetDown, -pts(31));
}

// The unrotated form only ever widens the range. A quarter turn makes the 40 by 30 picture 30 by
// 40 about its centre: 5 points more up and down move -31 to -36 and 101 to 106, while the 5
// points lost on each side leave -41 and 201 as they are.
TEST_F(PictureInBox, ATransformedPictureWidensTheRangeByWhatItReachesAsDrawn) {
    // A 40 x 30 picture in a 200 x 100 box, transformed as the drawing does it: about the
    // centre of the picture as scaled, in the box's own frame.
    struct Case {
        int32_t angle, skew, boxTurn;
        bool flipH, flipV;
        double minA, maxA, minD, maxD;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, -41, 201, -31, 101, "upright"},
        {90, 0, 0, false, false, -41, 201, -36, 106, "a quarter turn: 5 points up and down"},
        {-90, 0, 0, false, false, -41, 201, -36, 106, "either way round"},
        {180, 0, 0, false, false, -41, 201, -31, 101, "a half turn covers the same rectangle"},
        {0, 45, 0, false, false, -56, 216, -31, 101, "a 45 degree skew leans 15 points each way"},
        {0, 0, 0, true, true, -41, 201, -31, 101, "flips keep the rectangle"},
        {0, 0, 30 << 16, false, false, -41, 201, -31, 101, "the box's turn carries frame and picture"},
    };
    for (const Case& c : cases) {
        PictureBoxItem* box = pictureBox(rectPts(100, 100, 200, 300), 40, 30);
        // Angle and skew are listed in whole degrees and shifted here, while the box's turn is
        // already in fixed point in the table.
        content(box).pictureAngle = c.angle << 16;
        content(box).pictureSkew = c.skew << 16;
        // The flips belong to the box and not to its picture, yet they act on the picture as
        // drawn, so the limits have to allow for them.
        box->flipHorizontal = c.flipH;
        box->flipVertical = c.flipV;
        if (c.boxTurn) ItemSetRotation(box, c.boxTurn);
        Fixed minA, maxA, minD, maxD;
        pictureOffsetLimits(*box, false, &minA, &maxA, &minD, &maxD);
        EXPECT_NEAR(minA / 65536.0, c.minA, 0.01) << c.why;
        EXPECT_NEAR(maxA / 65536.0, c.maxA, 0.01) << c.why;
        EXPECT_NEAR(minD / 65536.0, c.minD, 0.01) << c.why;
        EXPECT_NEAR(maxD / 65536.0, c.maxD, 0.01) << c.why;
    }
    // The rotated form moves each limit by the reach, inwards where the turn draws it in.
    PictureBoxItem* box = pictureBox(rectPts(100, 100, 200, 300), 40, 30);
    content(box).pictureAngle = 90 << 16;
    Fixed minA, maxA, minD, maxD;
    // Asked for the rotated form, the sides do move in: -41 becomes -36 and 201 becomes 196,
    // because the turned picture is 10 points narrower. The limits up and down match the unrotated
    // form.
    pictureOffsetLimits(*box, true, &minA, &maxA, &minD, &maxD);
    EXPECT_NEAR(minA / 65536.0, -36, 0.01);
    EXPECT_NEAR(maxA / 65536.0, 196, 0.01);
    EXPECT_NEAR(minD / 65536.0, -36, 0.01);
    EXPECT_NEAR(maxD / 65536.0, 106, 0.01);
}

TEST_F(PictureInBox, AFittedPictureFillsTheBoxExactly) {
    PictureBoxItem* box = pictureBox(rectPts(0, 0, 30, 40), 40, 30);
    // At 100 % the 40 by 30 picture covers the 40 by 30 box with no offset, which is the starting
    // point for the single deviations below.
    EXPECT_TRUE(isPictureFittedToBox(*box));
    content(box).offsetAcross = 128;
    EXPECT_TRUE(isPictureFittedToBox(*box)) << "1/512 point is still in place";
    content(box).offsetAcross = 655;
    EXPECT_FALSE(isPictureFittedToBox(*box)) << "0.01 point is not";
    // Each deviation is undone before the next is tried, so a refusal can only come from the one
    // being tested.
    content(box).offsetAcross = 0;
    // A single fixed-point unit of skew is enough to refuse; there is no tolerance for it as there
    // is for offset and size.
    content(box).pictureSkew = 1;
    EXPECT_FALSE(isPictureFittedToBox(*box));
    content(box).pictureSkew = 0;
    content(box).scaleDown = 0x8000;
    EXPECT_FALSE(isPictureFittedToBox(*box));
    // The size may miss the box by 1/256 point, no more.
    content(box).scaleDown = 0x10000;
    content(box).scaleAcross = 0x10000 + 6;  // 40 points x 6/65536: about 240/65536 point
    EXPECT_TRUE(isPictureFittedToBox(*box));
    content(box).scaleAcross = 0x10000 + 7;  // about 280/65536 point
    EXPECT_FALSE(isPictureFittedToBox(*box));
    content(box).scaleAcross = 0x10000 + 1638;  // a quarter point too wide
    EXPECT_FALSE(isPictureFittedToBox(*box));
}

// The box is 100 by 100, so a picture of 200 by 100 wants 50 % across and 100 % down. A
// proportional fit takes the smaller for both, or the larger when the preference asks to fill; a
// free fit keeps the two apart.
TEST_F(PictureInBox, FitsCentreAndScaleByTheBoxAndThePreference) {
    struct Case {
        int32_t width, height;
        int16_t flags;
        bool fill;
        int32_t across, down;  // percent
        const char* why;
    };
    const Case cases[] = {
        {200, 100, kFitProportional, false, 50, 50, "proportional: the smaller scale"},
        {200, 100, 0, false, 50, 100, "freely: each axis its own"},
        {200, 100, kFitProportional, true, 100, 100, "the fill preference takes the larger"},
        {2000, 100, 0, false, 10, 100, "5 % is limited to 10 %"},
        {2000, 100, kFitEnlarged, false, 5, 102, "the enlarged fit is not limited (102 / 100)"},
        {5, 5, kFitProportional, false, 1000, 1000, "2000 % is limited to 1000 %"},
        {200, 100, kFitCentre, false, 100, 100, "centring keeps the scales"},
    };
    const Handle saved = appPreferences();
    // A cleared block stands in for the user's preferences, so the fill bit is the only one that
    // can be set and the result does not depend on the machine.
    Handle preferences = HandleNewClear(kAppPreferencesSize);
    setAppPreferences(preferences);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        (*preferences)[kPrefPictureFitByte] = c.fill ? kPrefPictureFitFillsBit : 0;
        PictureBoxItem* box = pictureBox(rectPts(0, 0, 100, 100), c.width, c.height);
        ASSERT_EQ(fitPictureAndBox(box, c.flags, true), 0);
        EXPECT_EQ(percent(content(box).scaleAcross), c.across);
        EXPECT_EQ(percent(content(box).scaleDown), c.down);
        // Centred in the box.
        const double shownWidth = c.width * content(box).scaleAcross / 65536.0;
        const double shownHeight = c.height * content(box).scaleDown / 65536.0;
        EXPECT_NEAR(content(box).offsetAcross / 65536.0, (100 - shownWidth) / 2, 0.01);
        EXPECT_NEAR(content(box).offsetDown / 65536.0, (100 - shownHeight) / 2, 0.01);
    }
    // The saved block goes back before the temporary one is freed, so the global preferences never
    // refer to a freed handle.
    setAppPreferences(saved);
    HandleDispose(preferences);
}

TEST_F(PictureInBox, TheStoredScaleIsTheShownScaleOverTheSizeFactor) {
    PictureBoxItem* box = pictureBox(rectPts(0, 0, 100, 100), 200, 200);
    // A picture of 144 per inch: 200 pixels are 100 points at a shown 100 %.
    content(box).sizeFactorAcross = content(box).sizeFactorDown = 0x20000;
    content(box).scaleAcross = content(box).scaleDown = 0x8000;
    ASSERT_EQ(fitPictureAndBox(box, kFitProportional, true), 0);
    EXPECT_EQ(percent(content(box).scaleAcross), 50) << "shown 100 %";
    EXPECT_EQ(shownPictureScalePercent(*box), 100);
    EXPECT_EQ(content(box).offsetAcross, 0);
}

// A five-hundredth of a point is about 131 fixed-point units. Smaller offsets left over from
// centring become exactly 0.
TEST_F(PictureInBox, CentringDropsOffsetsBelowAFivehundredthOfAPoint) {
    PictureBoxItem* box = pictureBox(rectPts(0, 0, 100, 100), 100, 80);
    // This is about 0.046 points, well above that threshold, so the 0 below comes from centring
    // and not from the rounding away of small offsets.
    content(box).offsetAcross = 3000;
    ASSERT_EQ(fitPictureAndBox(box, kFitCentre, true), 0);
    EXPECT_EQ(content(box).offsetAcross, 0) << "the picture is as wide as the box";
    EXPECT_EQ(content(box).offsetDown, pts(10));
    // A picture 100/65536 point narrower than the box centres to 50/65536: that is 0.
    content(box).scaleAcross = 0x10000 - 1;  // 100 x 1/65536 points narrower
    ASSERT_EQ(fitPictureAndBox(box, kFitCentre, true), 0);
    EXPECT_EQ(content(box).offsetAcross, 0);
}

TEST_F(PictureInBox, ScaleKeysStepByFivePercentWithinTheLimits) {
    struct Case {
        int32_t from;
        bool enlarge;
        int32_t to;
    };
    // A step goes to the next multiple of 5 and not 5 further on: 97 rises to 100 and 103 falls to
    // 100. The ends are 10 % and 1000 %.
    const Case cases[] = {{97, true, 100}, {100, true, 105}, {1000, true, 1000}, {998, true, 1000},
                          {12, false, 10}, {10, false, 10}, {100, false, 95}, {103, false, 100},
                          // Past the limits (an unlimited fit) a step never goes the wrong way.
                          {1200, true, 1200}, {1200, false, 1000}, {5, false, 5}, {5, true, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.enlarge ? " enlarged" : " reduced"));
        PictureBoxItem* box = pictureBox(rectPts(0, 0, 100, 100), 40, 40);
        // The division cuts the fraction off, and the added unit puts the stored scale just above
        // the wanted percentage instead of below. 97 % gives 63569, then 63570, so it reads as 97
        // and not 96.
        content(box).scaleAcross = content(box).scaleDown = Fixed(c.from * 65536 / 100 + 1);
        content(box).offsetAcross = pts(10);
        ASSERT_EQ(shownPictureScalePercent(*box), c.from);
        EXPECT_EQ(stepPictureScale(box, c.enlarge), 0);
        EXPECT_EQ(shownPictureScalePercent(*box), c.to);
        EXPECT_EQ(content(box).scaleDown, content(box).scaleAcross) << "a proportional picture stays so";
        // The offset grows by the same factor as the picture: from 100 % to 105 %, 10 points
        // become 10.5. When the scale stays at a limit, the factor is 1 and the offset does not
        // move.
        EXPECT_NEAR(content(box).offsetAcross / 65536.0, 10.0 * c.to / c.from, 0.01) << "offsets scale with it";
    }
    // A picture that is not proportional keeps its ratio.
    PictureBoxItem* box = pictureBox(rectPts(0, 0, 100, 100), 40, 40);
    content(box).scaleAcross = 0x10000, content(box).scaleDown = 0x20000;
    EXPECT_EQ(stepPictureScale(box, true), 0);
    EXPECT_EQ(percent(content(box).scaleAcross), 105);
    // The step from 100 to 105 is a factor of 1.05, and the other axis takes the same factor: 200
    // x 1.05 = 210. Stepping it on its own would give 205 and change the ratio.
    EXPECT_EQ(percent(content(box).scaleDown), 210);
}

TEST_F(PictureInBox, AFitOfTheBoxBeyondItsLimitsIsRefusedAndLeavesTheBoxAsItWas) {
    PictureBoxItem* box = pictureBox(rectPts(100, 100, 200, 200), 60, 40);
    content(box).offsetAcross = pts(3);
    // The helper for points is used for a scale here: 200.0 means 20,000 %, so 60 by 40 points
    // become 12,000 by 8,000.
    content(box).scaleAcross = content(box).scaleDown = pts(200);  // 12,000 by 8,000 points
    // The turn gives the refused fit something more to leave alone; size, rotation and offset are
    // all checked afterwards.
    ItemSetRotation(box, 10 << 16);
    FixedRect before;
    ItemGetBounds(box, &before);
    // Emptied first, so an entry found after the call can only come from this fit.
    AlertLogClear();
    EXPECT_EQ(fitPictureAndBox(box, kFitBoxToPicture, true), kFitRefused);
    EXPECT_EQ(lastErrorCode(), kFitRefused);
    EXPECT_FALSE(AlertLog().empty()) << "the limit is reported";
    FixedRect after;
    ItemGetBounds(box, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(ItemGetRotation(box), 10 << 16);
    EXPECT_EQ(content(box).offsetAcross, pts(3)) << "the picture keeps its place";

    // A pending edit state of the caller's stays as it was across a fit of the box.
    ASSERT_TRUE(buildItemEditState(box, true));
    // The edit state is a global table and cursor, so a fit that needs its own must put the
    // caller's back. The handle itself is compared, which means a rebuilt table with the same
    // contents would not pass.
    const Handle pending = itemEditStateTable;
    const int32_t cursor = itemEditStateCursor;
    // Back at 100 % the box would become 60 by 40 points, within its limits, so this time the fit
    // goes through.
    content(box).scaleAcross = content(box).scaleDown = 0x10000;
    EXPECT_EQ(fitPictureAndBox(box, kFitBoxToPicture, true), 0);
    EXPECT_EQ(itemEditStateTable, pending);
    EXPECT_EQ(itemEditStateCursor, cursor);
    clearItemEditState();
}

TEST_F(PictureInBox, FittingTheCurrentPictureAndTheRunaroundFollowingAFit) {
    PictureBoxItem* box = pictureBox(rectPts(100, 100, 200, 300), 40, 20);
    ContourSpec runaround = itemRunaroundContour(*box);
    runaround.type = 2;  // the picture's bounds
    setItemRunaroundContour(*box, runaround);
    storeCurrentItem(box);
    ASSERT_EQ(fitCurrentPicture(false, true), 0);
    EXPECT_EQ(content(box).scaleAcross, content(box).scaleDown) << "proportional";
    // The box is 200 by 100 points and the picture 40 by 20, so both axes want a factor of 5 and
    // the proportional fit fills the box completely.
    EXPECT_EQ(percent(content(box).scaleAcross), 500) << "100 points down over 20";
    // The runaround made from the picture's bounds covers the fitted picture.
    RunaroundRequest request;
    request.item = box;
    request.wanted = kRegionFlagShape;
    // The runaround is asked for only after the fit. An outline kept from before would still show
    // the picture's old 40 by 20 points.
    RegionRef wrap = itemRunaroundRegion(request);
    ASSERT_EQ(wrap.kind, kRegionShape);
    FixedRect b;
    shapeBounds(regionRefShape(wrap), &b);
    EXPECT_NEAR(b.right - b.left, pts(200), pts(1)) << "40 points at 500 %";
    EXPECT_NEAR(b.bottom - b.top, pts(100), pts(1));
    disposeRegionRef(&wrap);
    ASSERT_EQ(fitCurrentPicture(true, false), 0);
    EXPECT_EQ(percent(content(box).scaleAcross), 500) << "centring keeps the scales";
    storeCurrentItem(nullptr);
    // With no current item the call reports an error code of its own instead of working on the box
    // used last.
    EXPECT_EQ(fitCurrentPicture(true, false), kApiNoObject);
}

// The box moves to where the picture was: 100 + 10 across and 100 + 5 down. It takes the size as
// scaled, 60 x 2 by 40, and adds the picture's 30 degrees to its own 10. The picture's angle and
// offset then return to 0, since the box now carries them and they would otherwise count twice.
TEST_F(PictureInBox, TheBoxTakesThePicturesSizeTurnAndSkew) {
    PictureBoxItem* box = pictureBox(rectPts(100, 100, 200, 200), 60, 40);
    content(box).offsetAcross = pts(10), content(box).offsetDown = pts(5);
    content(box).scaleAcross = 0x20000;
    content(box).pictureAngle = 30 << 16;
    ItemSetRotation(box, 10 << 16);
    ASSERT_EQ(fitPictureAndBox(box, kFitBoxToPicture, true), 0);
    FixedRect b;
    ItemGetBounds(box, &b);
    EXPECT_EQ(b.left, pts(110));
    EXPECT_EQ(b.top, pts(105));
    EXPECT_EQ(b.right - b.left, pts(120)) << "60 points at 200 %";
    EXPECT_EQ(b.bottom - b.top, pts(40));
    EXPECT_NEAR(ItemGetRotation(box) / 65536.0, 40, 1e-3) << "the box turns by the picture's angle";
    EXPECT_EQ(content(box).pictureAngle, 0);
    EXPECT_EQ(content(box).offsetAcross, 0);

    struct Case {
        double boxSkew, pictureSkew;
        bool refused;
        double want;
    };
    // Skews add by their tangents and not by their degrees: tan 60 + tan 45 = 2.732, which is
    // 69.896 degrees. For 70 and 60 the sum is 4.479, about 77.4 degrees, which is too steep, so
    // the box keeps its 70.
    for (const Case c : {Case{60, 45, false, 69.896}, Case{70, 60, true, 70}, Case{0, 20, false, 20}}) {
        SCOPED_TRACE(c.pictureSkew);
        AlertLogClear();
        PictureBoxItem* skewed = pictureBox(rectPts(100, 100, 200, 200), 60, 40);
        skewed->skew = Fixed(c.boxSkew * 65536);
        content(skewed).pictureSkew = Fixed(c.pictureSkew * 65536);
        // The call returns 0 even when the combined skew is refused. The message in the alert log
        // and the unchanged picture are the signs of the refusal.
        EXPECT_EQ(fitPictureAndBox(skewed, kFitBoxToPicture, true), 0);
        EXPECT_NEAR(skewed->skew / 65536.0, c.want, 1e-3);
        const bool shown = !AlertLog().empty() && AlertLog().back().message == kSkewTooLargeMessage;
        EXPECT_EQ(shown, c.refused);
        if (c.refused) {
            EXPECT_NE(content(skewed).pictureSkew, 0) << "nothing changed";
        }
    }
    // A skewed box whose picture is turned is left alone.
    PictureBoxItem* both = pictureBox(rectPts(100, 100, 200, 200), 60, 40);
    both->skew = 10 << 16;
    content(both).pictureAngle = 5 << 16;
    // This combination also returns 0, but no message is checked for; the unchanged right edge
    // shows that the box kept its size.
    EXPECT_EQ(fitPictureAndBox(both, kFitBoxToPicture, true), 0);
    ItemGetBounds(both, &b);
    EXPECT_EQ(b.right, pts(200));
}

TEST_F(PictureInBox, LocksAndOtherItemsAreRefused) {
    PictureBoxItem* box = pictureBox(rectPts(0, 0, 100, 100), 200, 100);
    EXPECT_EQ(fitPictureAndBox(nullptr, 0, true), 4);
    // The local variable hides the fixture's method of the same name, so the method has to be
    // called through this.
    ItemObject* text = this->box(rectPts(0, 0, 50, 50), kItemTextBox);
    EXPECT_EQ(apiFitPicture(text, 0, true), 4);
    EXPECT_EQ(lastErrorCode(), 4);
    // Locks the picture through its content. Every kind of fit is then refused with 13, including
    // the one that would only change the box.
    box->content()->registry.setLocked(true);
    for (int16_t flags : {0, 0x01, 0x02, 0x08}) {
        EXPECT_EQ(fitPictureAndBox(box, flags, true), 13) << flags;
        EXPECT_EQ(lastErrorCode(), 13);
    }
    EXPECT_EQ(stepPictureScale(box, true), 13);
    EXPECT_EQ(content(box).scaleAcross, 0x10000) << "a locked picture keeps its scale";
    box->content()->registry.setLocked(false);
    // With the picture unlocked again, only the box's size is locked. That stops the fit that
    // resizes the box, while fitting the picture inside it still works.
    box->resizeLock.setState(1, 0);
    EXPECT_EQ(fitPictureAndBox(box, kFitBoxToPicture, true), 13) << "the box's size is locked";
    EXPECT_EQ(fitPictureAndBox(box, 0, true), 0) << "the picture itself is not";
}

}  // namespace

namespace {

// The rule is checked twice for each case: as a plain question about bits, kind and mask, and then
// by its effect on a box that holds a preview. This catches an update that does not follow its own
// rule.
TEST(PictureBoxChanges, EachGroupOfBitsDropsThePreviewsOfItsKinds) {
    struct Case {
        uint32_t bits;
        int16_t kind;
        bool masked, dropped;
        const char* why;
    };
    // The outcome depends on bits, kind and mask together. Bit 0x1000 drops kinds 2 and 3 but not
    // kind 1, and 0x0010 drops kind 5 only when it is unmasked.
    const Case cases[] = {
        {0x0002, 2, false, true, "a grey picture's preview goes with its contents"},
        {0x0002, 1, false, false, "a bilevel one stays"},
        {0x1000, 1, false, false, "a bilevel one stays for the colour preview bit"},
        {0x0001, 1, false, true, "but not for bit 0x01"},
        {0x0100, 1, false, true, "nor for 0x100"},
        {0x2000, 5, true, true, "a scale change drops every preview"},
        {0x0010, 5, true, false, "a background change keeps a masked colour preview"},
        {0x0010, 5, false, true, "and drops an unmasked one"},
        {0x0010, 0, false, true, "of kind 0 too"},
        {0x1000, 3, true, true, "the colour preview bit drops a colour preview"},
        {0x1000, 2, false, true, "and a grey one"},
        {0x0040, 5, false, false, "the runaround alone keeps the preview"},
        {0, 2, false, false, "no bits, no change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pictureChangeDropsPreview(c.bits, c.kind, c.masked), c.dropped);
        PictureBoxItem box;
        ASSERT_TRUE(givePreview(box, c.kind, c.masked));
        EXPECT_EQ(updatePictureOnChange(&box, c.bits), 0);
        EXPECT_EQ(!box.screenPreview, c.dropped);
        // The reduction is kept in a few bits of the display state and describes the preview, so
        // it must be cleared when the preview goes and must stay when the preview stays.
        EXPECT_EQ((box.displayState & kReductionMask) == 0, c.dropped) << "the reduction goes with the preview";
        EXPECT_EQ(pictureDisplayKind(box), c.kind) << "the picture itself did not change";
        // Releases the preview in the cases that keep it; the box is a local variable and is
        // rebuilt for the next case.
        discardScreenPreview(box, true);
    }
    // Other items and no document do nothing.
    ItemObject text(kItemTextBox, -1);
    // All bits are set, so any change that could apply would be tried. An item that is not a
    // picture box still returns 0, and so does a missing one.
    EXPECT_EQ(updatePictureOnChange(&text, 0xFFFFFFFF), 0);
    EXPECT_EQ(updatePictureOnChange(nullptr, 0xFFFFFFFF), 0);
}

}  // namespace
