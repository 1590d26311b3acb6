/*
 * Checks how a line's width, style and direction become arrowhead polygons in page and device
 * coordinates, and how the commands change those settings. Frame settings travel as a copy:
 * frameFieldsOf reads them from the geometry block, and nothing changes in the item until
 * putFrameFields writes them back. Commands work on the current item, a global that each test sets
 * and clears again. Groups are followed through their members, both when setting a style and when
 * asking what the members have in common.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "items/current_item.h"
#include "items/group_item.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/tests/reference_sheet.h"
#include "items/tests/runaround_neighbours.h"
#include "items/text_box_item.h"
#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_utilities.h"
#include "document/startup_stage.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"

namespace {

constexpr Fixed kOne = 0x10000;
// The conversion drops the fraction of a unit: 0.1 is 6553.6 units and becomes 6553. Some
// comparisons below therefore allow a difference of 2.
constexpr Fixed pt(double v) { return static_cast<Fixed>(v * kOne); }

// Turns an item into a line from (v1, h1) to (v2, h2). The frame fields are read first so that
// those not set here survive, but styleFlags is replaced as a whole, which also clears its other
// bits.
void makeLine(ItemObject& line, Fixed v1, Fixed h1, Fixed v2, Fixed h2, Fixed width, int16_t style) {
    line.shapeCode = 1;
    line.outline[0] = v1, line.outline[1] = h1, line.outline[2] = v2, line.outline[3] = h2;
    FrameFields f = frameFieldsOf(line.geometry);
    f.frameWidth = width;
    f.styleFlags = static_cast<uint8_t>(style << kArrowStyleShift);
    putFrameFields(line.geometry, f);
}

// Returns only the points written, the closing one included; the buffer is sized for the largest
// template.
std::vector<FixedPoint> polygonOf(const ItemObject& line, Fixed scale = kOne) {
    FixedPoint out[kMaxArrowPoints];
    const int16_t n = arrowheadPolygon(&line, out, scale);
    return {out, out + n};
}

TEST(FrameFields, TheGeometryBlockByName) {
    PlainItem item;
    FrameFields f = frameFieldsOf(item.geometry);
    f.frameWidth = pt(3);
    // 0x15 must yield arrow style 5 below, so the bits outside the style's own field are ignored.
    f.styleFlags = 0x15;
    f.lineStyleId = 7;
    f.gapColour = 9;
    putFrameFields(item.geometry, f);
    EXPECT_EQ(item.geometry.words[0], pt(3)) << "the frame width is the first word";
    uint8_t bytes[56];
    std::memcpy(bytes, &item.geometry, 56);
    EXPECT_EQ(bytes[4], 0x15);
    // The ids are stored with the low byte first. Checking single bytes fixes the layout of the
    // block, which the named fields alone would not show.
    EXPECT_EQ(bytes[6] | bytes[7] << 8, 7);
    EXPECT_EQ(bytes[40] | bytes[41] << 8, 9);
    EXPECT_EQ(arrowStyleOf(f), 5);
}

TEST(ArrowheadPolygons, EveryTemplateClosesAndEndsAtTheLine) {
    for (int16_t style = 0; style < kArrowStyleCount; ++style) {
        // One width for each band: below 2 points, from 2 to 4, and above 4.
        for (Fixed width : {pt(0.1), pt(3), pt(6)}) {
            SCOPED_TRACE(testing::Message() << "style " << style << " width " << width);
            PlainItem line;
            makeLine(line, pt(100), pt(50), pt(100), pt(250), width, style);
            const std::vector<FixedPoint> p = polygonOf(line);
            ASSERT_GE(p.size(), 6u);
            EXPECT_EQ(p.front(), p.back()) << "the last point closes the polygon";
            // The line is horizontal, so the extent along it is simply the smallest and largest h.
            // The arrowhead has to fit between the end points and must not lengthen the line.
            Fixed left = p[0].h, right = p[0].h;
            for (FixedPoint q : p) left = std::min(left, q.h), right = std::max(right, q.h);
            EXPECT_EQ(left, pt(50)) << "nothing reaches before the start";
            EXPECT_EQ(right, pt(250)) << "nothing reaches past the end";
        }
    }
}

// Half the shaft and the barbs across a horizontal line from left to right, by width band.
TEST(ArrowheadPolygons, WidthBandsPickTheTemplateSetAndTheShaft) {
    struct Case {
        Fixed width, halfShaft, barb;
        const char* why;
    };
    // Up to 4 points the narrow set grows with the width: at 4 points the barb is 3.5 * 4 / 2 = 7.
    // Below 2 points the barb stays at 3.5 and only the shaft narrows: a width of 0.5 gives half a
    // shaft of 1 - 1.5 / 2 = 0.25. The shaft stops at a quarter point, so widths 0.1 and 0 both
    // give 0.125.
    const Case cases[] = {
        {pt(0.5), pt(1) - (pt(2) - pt(0.5)) / 2, pt(3.5), "thin lines: 2-point arrowheads, shaft narrowed by 0.75 pt"},
        {pt(0.1), pt(0.125), pt(3.5), "below a quarter point the shaft is a quarter point wide"},
        {0, pt(0.125), pt(3.5), "so is a hairline's"},
        {pt(2), pt(1), pt(3.5), "2 points: the narrow set as it is"},
        {pt(4), pt(2), pt(7), "4 points: still the narrow set"},
        {pt(6), pt(3), pt(7.5), "wider than 4 points: the wide set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PlainItem line;
        makeLine(line, pt(100), pt(50), pt(100), pt(350), c.width, 1);
        const std::vector<FixedPoint> p = polygonOf(line);
        ASSERT_EQ(p.size(), 10u);
        // Points 1 and 8 are the shaft's corners at the start.
        EXPECT_NEAR(pt(100) - p[1].v, c.halfShaft, 2);
        EXPECT_NEAR(p[8].v - pt(100), c.halfShaft, 2);
        EXPECT_NEAR(pt(100) - p[3].v, c.barb, 2) << "the barb";
        EXPECT_EQ(p[4].h, pt(350)) << "the tip on the end point";
        EXPECT_EQ(p[4].v, pt(100));
    }
}

TEST(ArrowheadPolygons, PlacementFollowsTheDirectionOnAxesAndDiagonals) {
    struct Case {
        double v1, h1, v2, h2;
    };
    const Case cases[] = {
        {10, 50, 110, 50},   // down: no multiplications
        {110, 50, 10, 50},   // up
        {40, 200, 40, 20},   // right to left
        {10, 10, 70, 90},    // a diagonal (3-4-5)
        {90, 10, 30, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v1 << "," << c.h1 << " to " << c.v2 << "," << c.h2);
        PlainItem line;
        makeLine(line, pt(c.v1), pt(c.h1), pt(c.v2), pt(c.h2), pt(2), 1);
        const std::vector<FixedPoint> p = polygonOf(line);
        ASSERT_EQ(p.size(), 10u);
        // 64 units are about a thousandth of a point, which leaves room for the rounding of the
        // multiplications on diagonals.
        EXPECT_NEAR(p[4].v, pt(c.v2), 64) << "tip";
        EXPECT_NEAR(p[4].h, pt(c.h2), 64);
        // The shaft's start corners lie one point either side of the start.
        const double dv = c.v2 - c.v1, dh = c.h2 - c.h1, l = std::hypot(dv, dh);
        // For the line from (10, 10) to (70, 90) the differences are 60 and 80 and the length is
        // 100, so the normal is (-0.8, 0.6). Projecting a corner's offset from the start onto it
        // gives the signed distance from the line, which is 1 either way for a width of 2.
        const double nv = -dh / l, nh = dv / l;  // unit normal
        for (int i : {1, 8}) {
            const double side = (p[i].v / 65536.0 - c.v1) * nv + (p[i].h / 65536.0 - c.h1) * nh;
            EXPECT_NEAR(std::fabs(side), 1.0, 0.01) << "point " << i;
        }
        // The loop above compares sizes only, so two corners on the same side would pass it. The
        // product of the signed distances is negative only when they lie on opposite sides.
        const double s1 = (p[1].v / 65536.0 - c.v1) * nv + (p[1].h / 65536.0 - c.h1) * nh;
        const double s8 = (p[8].v / 65536.0 - c.v1) * nv + (p[8].h / 65536.0 - c.h1) * nh;
        EXPECT_LT(s1 * s8, 0) << "the two corners on opposite sides";
    }
}

// Without a length there is no direction to normalise. The polygon must still have all 15 points
// of style 4 and be closed.
TEST(ArrowheadPolygons, ALineOfNoLengthStillGivesAPolygon) {
    PlainItem line;
    makeLine(line, pt(10), pt(10), pt(10), pt(10), pt(1), 4);
    const std::vector<FixedPoint> p = polygonOf(line);
    ASSERT_EQ(p.size(), 15u);
    EXPECT_EQ(p.front(), p.back());
}

TEST(ArrowStyles, DisplayedStyleMirrorsForLinesDrawnBackwards) {
    struct Case {
        double v1, h1, v2, h2;
        int16_t style;
        bool asSet;
        int16_t want;
    };
    // Lines running leftward or up show the mirrored style: 1 and 2 change places and 3 becomes 4,
    // while 5 looks the same both ways. With the flag set below, the stored style is returned as
    // it is.
    const Case cases[] = {
        {0, 0, 0, 100, 1, false, 1}, {0, 100, 0, 0, 1, false, 2}, {0, 100, 0, 0, 2, false, 1},
        {50, 10, 0, 10, 1, false, 2}, {0, 10, 50, 10, 1, false, 1}, {0, 100, 0, 0, 1, true, 1},
        {0, 100, 0, 0, 3, false, 4}, {0, 100, 0, 0, 5, false, 5},
    };
    for (const Case& c : cases) {
        PlainItem line;
        makeLine(line, pt(c.v1), pt(c.h1), pt(c.v2), pt(c.h2), pt(1), c.style);
        if (c.asSet) line.firstFlags |= kItemRecordsNoUndo;
        EXPECT_EQ(lineArrowheadIndex(&line), c.want) << c.style << " from " << c.h1 << " to " << c.h2;
    }
}

TEST(ArrowStyles, AGroupSetsAllMembersButTheLastAndItself) {
    GroupItem group;
    PlainItem a, b, c;
    for (PlainItem* line : {&a, &b, &c}) {
        makeLine(*line, 0, 0, 0, pt(100), pt(1), 0);
        group.members.push_back(line);
    }
    makeLine(b, 0, pt(100), 0, 0, pt(1), 0);  // drawn backwards: stored mirrored
    // The style asked for is the one to be displayed. The forward line a stores 1, and b, which
    // runs backwards, stores 2 so that it shows as 1.
    EXPECT_EQ(setLineArrowheads(&group, 1), 0);
    EXPECT_EQ(arrowStyleOf(frameFieldsOf(a)), 1);
    EXPECT_EQ(arrowStyleOf(frameFieldsOf(b)), 2);
    EXPECT_EQ(arrowStyleOf(frameFieldsOf(c)), 0) << "the last member is left";
    EXPECT_EQ(arrowStyleOf(frameFieldsOf(group)), 1);
    // The members are locals that are destroyed before the group, so they are taken out first and
    // the group's destructor cannot meet them.
    group.members.clear();
}

TEST(LineStyles, UnstyledLinesThroughGroups) {
    GroupItem group;
    PlainItem line, box, styled;
    makeLine(line, 0, 0, 0, pt(10), pt(1), 0);
    makeLine(styled, 0, 0, 0, pt(10), pt(1), 0);
    FrameFields f = frameFieldsOf(styled);
    f.lineStyleId = 3;
    putFrameFields(styled.geometry, f);
    box.shapeCode = 5;
    // The box gets the same styled fields as the line, so only its shape code can make it count as
    // unstyled.
    putFrameFields(box.geometry, f);
    EXPECT_TRUE(allLinesUnstyled(&line));
    EXPECT_FALSE(allLinesUnstyled(&styled));
    EXPECT_TRUE(allLinesUnstyled(&box)) << "a box is no line";
    // A group passes only if every member does; adding the one styled line turns the answer round.
    group.members = {&line, &box};
    EXPECT_TRUE(allLinesUnstyled(&group));
    group.members.push_back(&styled);
    EXPECT_FALSE(allLinesUnstyled(&group));
    group.members.clear();
}

TEST(LineStyles, DashStyleWithoutAList) {
    PlainItem item;
    FrameFields f = frameFieldsOf(item);
    // With a stripe and a nonzero gap value both questions are answered no. Each step below then
    // changes one setting, to show which of them turns an answer to yes.
    f.lineStyleKind = kLineStyleStripe;
    f.gapValue = kOne;
    putFrameFields(item.geometry, f);
    EXPECT_FALSE(usesDashStyle(&item)) << "a stripe";
    EXPECT_FALSE(usesDashStyleOrNoColourWord(&item));
    f.gapValue = 0;
    putFrameFields(item.geometry, f);
    EXPECT_TRUE(usesDashStyleOrNoColourWord(&item));
    // The kind is still a stripe here, so the dash bit is enough by itself.
    f.styleFlags |= kFrameFlagDashed;
    putFrameFields(item.geometry, f);
    EXPECT_TRUE(usesDashStyle(&item)) << "the geometry's dash bit";
    f.styleFlags = 0;
    f.lineStyleKind = kLineStyleDash;
    f.lineStyleId = 44;
    putFrameFields(item.geometry, f);
    EXPECT_TRUE(usesDashStyle(&item)) << "an id no list knows counts as a dash";
}

TEST(LineWidthCommands, StepsByPresetsAndPoints) {
    struct Case {
        int16_t position;
        Fixed before;
        bool answer;
        Fixed after;
    };
    // Positions 1 and 2 step through the preset widths, and 3 and 4 go to the next whole point:
    // 3.5 becomes 3 or 4. A step that would pass the end, below 0 or above 12 or 864, answers
    // false and leaves the width alone. Position 7 answers true without changing the width.
    const Case cases[] = {
        {0, pt(3), false, pt(3)},
        {1, pt(3), true, pt(2)},         {1, pt(2), true, pt(1)},   {1, 0, false, 0},
        {2, pt(3), true, pt(4)},         {2, pt(12), false, pt(12)}, {2, 0, true, pt(0.5)},
        {3, pt(3.5), true, pt(3)},       {3, pt(3), true, pt(2)},   {3, 0, false, 0},
        {4, pt(3.5), true, pt(4)},       {4, pt(863), true, pt(864)}, {4, pt(864), false, pt(864)},
        {7, pt(3), true, pt(3)},
    };
    PlainItem item;
    storeCurrentItem(&item);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " from " << c.before);
        item.geometry.words[0] = c.before;
        EXPECT_EQ(stepCurrentItemLineWidth(c.position), c.answer);
        EXPECT_EQ(item.geometry.words[0], c.after);
    }
    // The current item is a global pointer to a local, so it has to be reset before the test ends.
    storeCurrentItem(nullptr);
}

// The width and, unless -1, the style: stripes from their command base; an edit-locked
// item, a missing one and a style id the frame's field cannot hold change nothing.
TEST(LineWidthAndStyle, TheWidthAndTheStyleOrTheirRefusal) {
    struct Case {
        Fixed width;
        int32_t style;
        bool locked;
        int32_t answer;
        Fixed widthAfter;
        uint8_t kindAfter;
        int16_t idAfter;
        const char* why;
    };
    // A style of -1 keeps the present one, and values from 16000 up are stripes: 16003 is stripe
    // 3. The id is kept in 16 bits, so 16000 + 32767 is the last one that fits.
    const Case cases[] = {
        {pt(2), -1, false, 0, pt(2), kLineStyleDash, 7, "the width alone"},
        {pt(864), 16003, false, 0, pt(864), kLineStyleStripe, 3, "a stripe at full width"},
        {0, 5, false, 0, 0, kLineStyleDash, 5, "a dash at no width"},
        {pt(1), 16000 + INT16_MAX, false, 0, pt(1), kLineStyleStripe, INT16_MAX, "the largest stripe id"},
        {pt(1), 16000 + INT16_MAX + 1, false, 5, pt(3), kLineStyleDash, 7, "a stripe id too wide"},
        {pt(1), -2, false, 5, pt(3), kLineStyleDash, 7, "no style id"},
        {pt(1), 4, true, 13, pt(3), kLineStyleDash, 7, "an edit-locked item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PlainItem item;
        FrameFields start = frameFieldsOf(item);
        // Width and style both start from values unlike most requests, so a refusal that had
        // already written one of them would show. All checks have to come before the first write.
        start.frameWidth = pt(3);
        start.lineStyleKind = kLineStyleDash;
        start.lineStyleId = 7;
        putFrameFields(item.geometry, start);
        item.editLock.registry.lockedFlag = c.locked ? 1 : 0;
        EXPECT_EQ(setLineWidthAndStyle(&item, c.width, c.style), c.answer);
        const FrameFields f = frameFieldsOf(item);
        EXPECT_EQ(f.frameWidth, c.widthAfter);
        EXPECT_EQ(f.lineStyleKind, c.kindAfter);
        EXPECT_EQ(f.lineStyleId, c.idAfter);
    }
    EXPECT_EQ(setLineWidthAndStyle(nullptr, pt(1), -1), 4);
}

TEST(LineStyleCommands, StripesFromTheirCommandBaseAndNothingForTheSameStyle) {
    PlainItem item;
    storeCurrentItem(&item);
    // The contents of this handle do not matter; its presence tells whether the cache was cleared.
    item.frameCache.strokedParts = HandleNewClear(20);
    // A new item already has style 0, so the command has nothing to change and must not throw the
    // cache away.
    setCurrentLineStyle(0);
    EXPECT_TRUE(item.frameCache.strokedParts) << "the item's own style changes nothing";
    setCurrentLineStyle(16003);
    FrameFields f = frameFieldsOf(item);
    EXPECT_EQ(f.lineStyleKind, kLineStyleStripe);
    EXPECT_EQ(f.lineStyleId, 3);
    EXPECT_FALSE(item.frameCache.strokedParts) << "the frame drawing cache is cleared";
    setCurrentLineStyle(5);
    f = frameFieldsOf(item);
    EXPECT_EQ(f.lineStyleKind, kLineStyleDash);
    EXPECT_EQ(f.lineStyleId, 5);
    storeCurrentItem(nullptr);
}

// A new line style redraws the line after the change: the text box behind it that its
// runaround meets is recomposed, one that it does not meet is not.
TEST(LineStyleCommands, TheTextBehindTheLineIsRecomposed) {
    // The stage is a global shared with other tests, so it is saved here and put back at the end.
    const int16_t stage = startupStage;
    startupStage = kStartupFinished;
    RunaroundNeighbours n;
    storeCurrentItem(n.front);
    const int32_t nearBefore = n.near->recomposeCount, farBefore = n.far->recomposeCount;
    setCurrentLineStyle(16002);
    // The near box may be recomposed more than once, so only growth is asked for, while the far
    // box's count must stay exactly the same.
    EXPECT_GT(n.near->recomposeCount, nearBefore);
    EXPECT_EQ(n.far->recomposeCount, farBefore);
    storeCurrentItem(nullptr);
    startupStage = stage;
}

// Words of the device polygon: 0 size, 1 to 4 bounds, then (v, h) per point.
std::vector<int16_t> polygonWords(Handle h) {
    std::vector<int16_t> w(HandleSize(h) / 2);
    std::memcpy(w.data(), *h, w.size() * 2);
    return w;
}

TEST(LineDevicePolygons, ThinAxisLinesSnapToOnePixelRow) {
    PlainItem line;
    line.documentId = 5;
    makeLine(line, pt(20.4), pt(10), pt(20.4), pt(90), pt(0.5), 0);
    buildLineDevicePolygon(&line, kOne);
    ASSERT_TRUE(line.frameCache.devicePolygon);
    const std::vector<int16_t> w = polygonWords(line.frameCache.devicePolygon);
    // A plain line has 6 points with the closing one: 10 bytes of size and bounds, then 4 for each
    // point.
    ASSERT_EQ(w[0], 10 + 4 * 6);
    // Points 1, 2 on row 19 and 3, 4 on row 20: (20.4 - 1) rounds to 19.
    EXPECT_EQ(w[5 + 2], 19);
    EXPECT_EQ(w[5 + 4], 19);
    EXPECT_EQ(w[5 + 6], 20);
    EXPECT_EQ(w[5 + 8], 20);
    EXPECT_EQ(w[1], 19);
    EXPECT_EQ(w[3], 20);
    EXPECT_TRUE(line.thirdFlags & kCacheAtScale1);
    EXPECT_EQ(line.frameCache.boundsAtScale1.left, pt(10));
    // Building at another scale replaces the polygon and clears the mark, so the bounds kept for
    // scale 1 are no longer taken as valid.
    buildLineDevicePolygon(&line, 2 * kOne);
    EXPECT_FALSE(line.thirdFlags & kCacheAtScale1) << "the page bounds are kept at scale 1.0 only";
    const std::vector<int16_t> w2 = polygonWords(line.frameCache.devicePolygon);
    // Word 10 is the h of point 2. The end at 90 is drawn one point short, and (90 - 1) * 2 gives
    // 178.
    EXPECT_EQ(w2[6 + 2 * 2], 2 * 89) << "the end at twice the scale";
}

TEST(LineDevicePolygons, TheHandleIsReusedShrunkOrReplaced) {
    PlainItem line;
    makeLine(line, pt(20), pt(10), pt(60), pt(90), pt(3), 3);
    buildLineDevicePolygon(&line, kOne);
    const Handle first = line.frameCache.devicePolygon;
    // Styles 3, 1 and 4 have 14, 10 and 15 points, so the three builds need 66, 50 and 70 bytes in
    // turn.
    EXPECT_EQ(HandleSize(first), 10 + 4 * 14);
    makeLine(line, pt(20), pt(10), pt(60), pt(90), pt(3), 1);
    buildLineDevicePolygon(&line, kOne);
    EXPECT_EQ(line.frameCache.devicePolygon, first) << "a smaller polygon shrinks the handle";
    EXPECT_EQ(HandleSize(first), 10 + 4 * 10);
    makeLine(line, pt(20), pt(10), pt(60), pt(90), pt(3), 4);
    buildLineDevicePolygon(&line, kOne);
    // The size is read through the item, because the handle in first may be gone once a larger
    // polygon has replaced it.
    EXPECT_EQ(HandleSize(line.frameCache.devicePolygon), 10 + 4 * 15) << "a larger one replaces it";
}

// The sheet: a row per arrowhead style, a column per width band (thin, narrow, wide) and
// two directions, drawn from the device polygons through the port.
TEST(ArrowheadSheets, EveryStyleAtEachWidthBand) {
    const Fixed widths[] = {pt(0.5), pt(3), pt(6)};
    constexpr int kCellW = 150, kCellH = 46;
    SheetCanvas sheet(kCellW * 6, kCellH * kArrowStyleCount);
    for (int16_t style = 0; style < kArrowStyleCount; ++style) {
        for (int band = 0; band < 3; ++band) {
            for (int backwards = 0; backwards < 2; ++backwards) {
                // Each band takes two neighbouring columns, the forward line on the left and the
                // backward one on the right.
                const int column = band * 2 + backwards;
                const double top = style * kCellH + 1, left = column * kCellW + 1;
                const double v = top + kCellH / 2.0, h1 = left + 20, h2 = left + kCellW - 20;
                PlainItem line;
                line.documentId = 5;
                if (backwards) {
                    // The backward line also drops by 24 points from right to left, so the sheet
                    // covers slanted polygons as well as level ones.
                    makeLine(line, pt(v - 12), pt(h2), pt(v + 12), pt(h1), widths[band], style);
                } else {
                    makeLine(line, pt(v), pt(h1), pt(v), pt(h2), widths[band], style);
                }
                buildLineDevicePolygon(&line, kOne);
                ASSERT_TRUE(line.frameCache.devicePolygon);
                paintDevicePolygon(line.frameCache.devicePolygon);
            }
        }
    }
    expectMatchesReferenceSheet(sheet.raster(), "arrowheads.png");
}

}  // namespace

// The class a frame style list is filled for: 1 for a rectangle, 4 while the two-bit state is
// clear; a group takes what all its members share, from 7.
TEST(FrameItemClass, RectanglesAndTheTwoBitStateAndWhatAGroupsMembersShare) {
    // The caller owns the new item. Only the two state bits are replaced, and the other flags keep
    // their defaults.
    auto member = [](uint16_t shape, uint8_t state) {
        PlainItem* item = new PlainItem;
        item->shapeCode = shape;
        item->firstFlags = static_cast<uint16_t>((item->firstFlags & ~kTwoBitStateMask) | (state << kTwoBitStateShift));
        return item;
    };
    struct Case {
        uint16_t shape;
        uint8_t state;
        int32_t itemClass;
    };
    // The class is a sum: a rectangle with a clear state is 1 + 4 = 5, with any other state 1, and
    // a line with a clear state 4. Only the low byte of the shape code counts, so 0x0105 is still
    // a rectangle.
    for (const Case& c : {Case{5, 0, 5}, Case{5, 1, 1}, Case{5, 3, 1}, Case{1, 0, 4}, Case{11, 2, 0}, Case{0x0105, 0, 5}}) {
        SCOPED_TRACE(c.shape * 10 + c.state);
        const std::unique_ptr<PlainItem> item(member(c.shape, c.state));
        EXPECT_EQ(frameItemClass(item.get()), c.itemClass);
    }
    GroupItem group;
    // A group starts from 7 and keeps the bits that every member has: 7 & 5 = 5, then 5 & 4 = 4.
    // The inner group gives 7 & 1 = 1, and 4 & 1 = 0.
    EXPECT_EQ(frameItemClass(&group), 7) << "no members";
    group.members.push_back(member(5, 0));
    EXPECT_EQ(frameItemClass(&group), 5);
    group.members.push_back(member(1, 0));
    EXPECT_EQ(frameItemClass(&group), 4) << "a line among rectangles";
    GroupItem* inner = new GroupItem;
    inner->members.push_back(member(5, 2));
    group.members.push_back(inner);
    EXPECT_EQ(frameItemClass(&group), 0) << "a member group's own share";
    EXPECT_EQ(frameItemClass(nullptr), 0);
}

// No colour for boxes, for lines in a dash style and for groups of such items only.
TEST(ItemAllowsNoColour, BoxesDashedLinesAndGroupsOfThem) {
    auto item = [](uint16_t shape, uint8_t styleKind) {
        PlainItem* made = new PlainItem;
        made->shapeCode = shape;
        FrameFields f = frameFieldsOf(*made);
        f.lineStyleKind = styleKind;
        putFrameFields(made->geometry, f);
        return made;
    };
    struct Case {
        uint16_t shape;
        uint8_t styleKind;
        bool allows;
    };
    // Boxes are allowed in either style, as shape 11 with a stripe shows, while lines need a dash
    // style. Shape 0 is neither, so even a dash does not help it.
    for (const Case& c : {Case{5, kLineStyleDash, true}, Case{11, kLineStyleStripe, true}, Case{1, kLineStyleDash, true},
                          Case{4, kLineStyleStripe, false}, Case{0, kLineStyleDash, false}}) {
        SCOPED_TRACE(c.shape * 10 + c.styleKind);
        const std::unique_ptr<PlainItem> made(item(c.shape, c.styleKind));
        EXPECT_EQ(itemAllowsNoColour(made.get()), c.allows);
    }
    GroupItem group;
    group.members.push_back(item(5, kLineStyleDash));
    group.members.push_back(item(2, kLineStyleDash));
    EXPECT_TRUE(itemAllowsNoColour(&group));
    // The group already passed with a box and a dashed line, so this striped line alone makes it
    // fail.
    group.members.push_back(item(2, kLineStyleStripe));
    EXPECT_FALSE(itemAllowsNoColour(&group)) << "one member that may not";
    EXPECT_FALSE(itemAllowsNoColour(nullptr));
}
