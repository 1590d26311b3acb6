/*
 * Drives the sheet placement code through a table of set-ups and several standalone tests,
 * comparing the resulting rectangles, margins, tile counts and thumbnails with hand-worked
 * numbers. A table entry adjusts a fresh default set-up, has it placed in the preview form and
 * again in the handle form, then checks a plain copy of the result. Bleed is both input and
 * output: the four values go in as set and come back flipped or turned to match the sheet. The
 * thumbnails follow the fixed-size record in the same resizable handle, so the block is read again
 * through the handle after the call. The standalone tests cover what the table cannot: batch
 * growth, failed allocation, comparison of the two forms, paper look-up, the current output set-up
 * and the page position wording.
 */
#include "output/sheet_placement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "colour/colour_space_stack.h"
#include "output/output_job.h"
#include "output/print_settings.h"

namespace {

// Converts whole points to 16.16 fixed point, so pt(1) is 65536. The shift is done on an unsigned
// value because left-shifting a negative signed number is undefined before C++20. Only -32768 to
// 32767 fit; the largest value used here is pt(30000).
constexpr Fixed pt(int32_t whole) { return static_cast<Fixed>(static_cast<uint32_t>(whole) << 16); }

// Letter paper with a quarter-inch imageable margin, a 400 x 600 page at full scale,
// portrait, position none, no marks, no tiling.
struct SheetCase {
    // The inputs hold a pointer to this member, so a copied SheetCase would still point at the
    // settings of the one it was copied from. Pass it by reference, as the helpers here do.
    PrintSettings settings{};
    PlacementInputs in;
    Fixed bleed[4] = {0, 0, 0, 0};
    SheetCase() {
        settings.outputFlags = kOutputPortrait;
        settings.inverseScale = pt(1);
        // Matters only where a case turns tiling on; the absolute overlap case expects this 18
        // back unchanged.
        settings.tileOverlap = pt(18);
        in.settings = &settings;
        in.device.paper = IntRect{0, 0, 612, 792};
        // The margins are equal on opposite sides, so centring in the imageable area and centring
        // on the paper give the same result. The paper table case uses unequal margins to tell
        // them apart.
        in.device.imageable = IntRect{18, 18, 594, 774};
        in.document.pageWidth = pt(400);
        in.document.pageHeight = pt(600);
        // One entry per spread, holding its number of pages; the thumbnail cases rely on this.
        in.document.spreadPages = {1};
    }
};

// Plain copy of what was in the handle, so checks can run after the handle is disposed of.
struct Result {
    SheetPlacement placement{};
    std::vector<IntRect> thumbnails;
    Fixed bleed[4] = {};
};

// Runs one placement and unpacks the block. The bleed is copied into the result first because the
// call rewrites it in place, which leaves the case's own values intact for a second run with the
// other form.
Result place(SheetCase& s, PlacementForm form) {
    Handle h = HandleNewClear(kSheetPlacementSize);
    Result r;
    std::memcpy(r.bleed, s.bleed, sizeof r.bleed);
    EXPECT_EQ(computeSheetPlacement(h, r.bleed, s.in, form), noErr);
    // The handle is dereferenced only after the call, since growing the block for thumbnails may
    // have moved it.
    std::memcpy(&r.placement, *h, kSheetPlacementSize);
    // The block must be exactly the record plus 8 bytes per thumbnail, with no spare room left
    // from growing in batches. With 25 thumbnails that is the record plus 200 bytes.
    EXPECT_EQ(HandleSize(h), kSheetPlacementSize + r.placement.thumbnailCount * 8);
    for (int i = 0; i < r.placement.thumbnailCount; ++i) {
        IntRect t;
        // Copying the bytes avoids assuming that the rectangles after the record are suitably
        // aligned for direct access.
        std::memcpy(&t, *h + kSheetPlacementSize + i * 8, 8);
        r.thumbnails.push_back(t);
    }
    HandleDispose(h);
    return r;
}

// One table row. The check is given the form as well as the result because landscape output
// differs between the two forms.
struct Case {
    const char* why;
    std::function<void(SheetCase&)> set;
    std::function<void(const Result&, PlacementForm)> check;
};

void expectRect(const IntRect& r, int l, int t, int rt, int b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

const Case kCases[] = {
    {"uncentred without marks or tiling sits at the paper's corner", [](SheetCase&) {},
     [](const Result& r, PlacementForm) {
         // The page starts at the paper's own corner, not at the imageable corner 18, 18.
         expectRect(r.placement.pageRect, 0, 0, 400, 600);
         expectRect(r.placement.markedRect, 0, 0, 400, 600);
         EXPECT_EQ(r.placement.paperWidth, pt(612));
         // Margins are measured from the imageable area to the paper's edge: 612 - 594 = 18.
         EXPECT_EQ(r.placement.rightMargin, pt(18));
         EXPECT_EQ(r.placement.placementFlags, 0u);
     }},
    {"centred on letter paper", [](SheetCase& s) { s.settings.extraFlags = kPositionCentred; },
     [](const Result& r, PlacementForm) { expectRect(r.placement.pageRect, 106, 96, 506, 696); }},
    {"centred across only keeps the top margin out", [](SheetCase& s) { s.settings.extraFlags = kPositionCentredAcross; },
     [](const Result& r, PlacementForm) { expectRect(r.placement.pageRect, 106, 0, 506, 600); }},
    {"bleed flipped horizontally", [](SheetCase& s) {
         // A horizontal flip swaps left and right only. Four different bleed values are used so
         // that a wrong swap cannot go unnoticed.
         s.settings.outputFlags |= kOutputFlipHorizontal;
         s.bleed[kBleedTop] = pt(2), s.bleed[kBleedBottom] = pt(4), s.bleed[kBleedLeft] = pt(6), s.bleed[kBleedRight] = pt(8);
     },
     [](const Result& r, PlacementForm) {
         EXPECT_EQ(r.bleed[kBleedTop], pt(2));
         EXPECT_EQ(r.bleed[kBleedBottom], pt(4));
         EXPECT_EQ(r.bleed[kBleedLeft], pt(8));
         EXPECT_EQ(r.bleed[kBleedRight], pt(6));
     }},
    {"bleed flipped both ways", [](SheetCase& s) {
         s.settings.outputFlags |= kOutputFlipHorizontal | kOutputFlipVertical;
         s.bleed[kBleedTop] = pt(2), s.bleed[kBleedBottom] = pt(4), s.bleed[kBleedLeft] = pt(6), s.bleed[kBleedRight] = pt(8);
     },
     [](const Result& r, PlacementForm) {
         EXPECT_EQ(r.bleed[kBleedTop], pt(4));
         EXPECT_EQ(r.bleed[kBleedBottom], pt(2));
         EXPECT_EQ(r.bleed[kBleedLeft], pt(8));
         EXPECT_EQ(r.bleed[kBleedRight], pt(6));
     }},
    {"bleed flipped both ways and turned", [](SheetCase& s) {
         s.settings.outputFlags = kOutputFlipHorizontal | kOutputFlipVertical;  // landscape
         s.bleed[kBleedTop] = pt(2), s.bleed[kBleedBottom] = pt(4), s.bleed[kBleedLeft] = pt(6), s.bleed[kBleedRight] = pt(8);
     },
     [](const Result& r, PlacementForm) {
         // The flips alone would give top 4, bottom 2, left 8, right 6. The quarter turn then
         // moves left to top, right to bottom, bottom to left and top to right, giving 8, 6, 2, 4.
         EXPECT_EQ(r.bleed[kBleedTop], pt(8));
         EXPECT_EQ(r.bleed[kBleedBottom], pt(6));
         EXPECT_EQ(r.bleed[kBleedLeft], pt(2));
         EXPECT_EQ(r.bleed[kBleedRight], pt(4));
     }},
    {"landscape: the preview turns the paper, the handle form the page", [](SheetCase& s) {
         s.settings.outputFlags = 0;
         s.settings.extraFlags = kPositionCentred;
     },
     [](const Result& r, PlacementForm form) {
         if (form == PlacementForm::preview) {
             // The preview paper is 792 x 612 with the page upright: (792 - 400) / 2 = 196 across
             // and (612 - 600) / 2 = 6 down.
             EXPECT_EQ(r.placement.paperWidth, pt(792));
             expectRect(r.placement.pageRect, 196, 6, 596, 606);
         } else {
             // Here the paper stays 612 x 792 and the page becomes 600 x 400, so the same two
             // offsets, 6 and 196, change places.
             EXPECT_EQ(r.placement.paperWidth, pt(612));
             expectRect(r.placement.pageRect, 6, 196, 606, 596);
         }
     }},
    {"crop marks and centred registration marks", [](SheetCase& s) {
         s.settings.outputFlags |= 1u << kOutputMarkStyleShift;
         s.settings.markOffset = pt(6);
         s.settings.markLength = pt(18);
     },
     [](const Result& r, PlacementForm) {
         // The marks reach 6 + 18 = 24 points beyond the page, and they start at the imageable
         // corner, not the paper's. The page is therefore at 18 + 24 = 42, and the marked
         // rectangle extends 24 past its far edges, to 466 and 666.
         expectRect(r.placement.pageRect, 42, 42, 442, 642);
         expectRect(r.placement.markedRect, 18, 18, 466, 666);
         EXPECT_EQ(r.placement.markReach, 24);
         EXPECT_EQ(r.placement.markLength, 18);
         EXPECT_EQ(r.placement.markShift, 0);
         EXPECT_EQ(r.placement.placementFlags, kPlacementMarks);
     }},
    {"off-centre marks with the preference's longer minimum", [](SheetCase& s) {
         s.settings.outputFlags |= 2u << kOutputMarkStyleShift;
         s.settings.markOffset = pt(6);
         s.settings.markLength = pt(10);
         s.in.minimumCropMark = 20;
     },
     [](const Result& r, PlacementForm) {
         // The minimum of 20 replaces the shorter length of 10, and the reach is worked out from
         // the replaced value: 6 + 20 = 26.
         EXPECT_EQ(r.placement.markReach, 26);
         EXPECT_EQ(r.placement.markLength, 20);
         EXPECT_EQ(r.placement.markShift, 18);
     }},
    {"two tiles across with overlap 104", [](SheetCase& s) {
         s.settings.outputFlags |= kOutputAutomaticTiling;
         s.settings.outputFlags &= ~kOutputAbsoluteOverlap;
         s.in.device.paper = IntRect{0, 0, 576, 792};
         s.in.device.imageable = IntRect{0, 0, 576, 792};
         s.in.document.pageWidth = pt(1000);
         s.in.document.pageHeight = pt(500);
     },
     [](const Result& r, PlacementForm form) {
         if (form == PlacementForm::handle) return;  // portrait: both forms agree
         EXPECT_EQ(r.placement.tilesAcross, 2);
         // Tiling leaves 12 points on either side of the page, so 1000 becomes 1024. Two tiles
         // give 1152; taking off 24 for the one join and then 1024 leaves 104 to overlap.
         EXPECT_EQ(r.placement.overlapAcross, 104);
         // Down the sheet 500 + 24 = 524 fits within 792, so one tile is enough and there is no
         // join to overlap.
         EXPECT_EQ(r.placement.tilesDown, 1);
         EXPECT_EQ(r.placement.overlapDown, 0);
         expectRect(r.placement.pageRect, 12, 12, 1012, 512);
         EXPECT_EQ(r.placement.placementFlags, kPlacementAutomaticTiling);
     }},
    {"two tiles across with the absolute overlap 18", [](SheetCase& s) {
         s.settings.outputFlags |= kOutputAutomaticTiling | kOutputAbsoluteOverlap;
         s.in.device.paper = IntRect{0, 0, 576, 792};
         s.in.device.imageable = IntRect{0, 0, 576, 792};
         s.in.document.pageWidth = pt(1000);
     },
     [](const Result& r, PlacementForm) {
         EXPECT_EQ(r.placement.tilesAcross, 2);
         // With the absolute flag the setting is used as it stands, instead of sharing out the
         // spare width as in the case above.
         EXPECT_EQ(r.placement.overlapAcross, 18);
     }},
    {"more than 128 tiles gives up at one tile", [](SheetCase& s) {
         s.settings.outputFlags |= kOutputAutomaticTiling;
         s.settings.tileOverlap = 0;
         s.in.device.paper = IntRect{0, 0, 200, 792};
         s.in.device.imageable = IntRect{0, 0, 200, 792};
         s.in.document.pageWidth = pt(30000);
     },
     [](const Result& r, PlacementForm) {
         // The search stops once it passes 128 tiles and falls back to one, but the overlap keeps
         // the value worked out for the last count tried, 129. That is (25800 - 3072 - 30024) /
         // 128 = -57, so a negative overlap is expected here.
         EXPECT_EQ(r.placement.tilesAcross, 1);
         EXPECT_EQ(r.placement.overlapAcross, (129 * 200 - 24 * 128 - 30024) / 128);
     }},
    {"custom paper with automatic length and no length limit", [](SheetCase& s) {
         s.in.device.flagByte = kDevicePapersFromDescription;
         s.in.device.flags = kDeviceCustomPaper;
         s.settings.extraFlags = kExtraAutomaticPaperLength;
         s.settings.customPaperWidth = pt(500);
         s.settings.paperOffset = pt(7);
         s.settings.pageGap = pt(9);
         s.bleed[kBleedTop] = pt(3), s.bleed[kBleedBottom] = pt(5), s.bleed[kBleedLeft] = pt(4);
     },
     [](const Result& r, PlacementForm) {
         EXPECT_EQ(r.placement.paperWidth, pt(500));
         // Automatic length is the page plus its top and bottom bleed: 600 + 3 + 5 = 608.
         EXPECT_EQ(r.placement.paperHeight, pt(608));
         EXPECT_EQ(r.placement.paperOffset, pt(7));
         EXPECT_EQ(r.placement.pageGap, pt(9));
         // Custom paper does not take over the 18-point margin of the device's default imageable
         // area.
         EXPECT_EQ(r.placement.leftMargin, 0);
         EXPECT_EQ(r.placement.placementFlags, kPlacementCustomPaper);
         // Uncentred: the bleed's room keeps the page off the corner.
         expectRect(r.placement.pageRect, 4, 3, 404, 603);
     }},
    {"custom paper's automatic length clamped to the device's longest", [](SheetCase& s) {
         s.in.device.flagByte = kDevicePapersFromDescription;
         s.in.device.flags = kDeviceCustomPaper;
         // The limit is in whole points while the resulting height is fixed point. The 600-point
         // page needs more than 500, so the limit wins even though the page no longer fits.
         s.in.device.maxPaperLength = 500;
         s.settings.extraFlags = kExtraAutomaticPaperLength;
         s.settings.customPaperWidth = pt(500);
     },
     [](const Result& r, PlacementForm) { EXPECT_EQ(r.placement.paperHeight, pt(500)); }},
    {"custom paper's automatic length with marks and automatic tiling", [](SheetCase& s) {
         s.in.device.flagByte = kDevicePapersFromDescription;
         s.in.device.flags = kDeviceCustomPaper;
         s.settings.extraFlags = kExtraAutomaticPaperLength;
         s.settings.outputFlags |= 1u << kOutputMarkStyleShift | kOutputAutomaticTiling;
         s.settings.customPaperWidth = pt(500);
         s.settings.markOffset = pt(6);
         s.settings.markLength = pt(18);
         s.bleed[kBleedTop] = pt(30);
     },
     [](const Result& r, PlacementForm) { EXPECT_EQ(r.placement.paperHeight, pt(600 + 30 + 24 + 24)); }},
    {"custom paper with a fixed length", [](SheetCase& s) {
         s.in.device.flagByte = kDevicePapersFromDescription;
         s.in.device.flags = kDeviceCustomPaper;
         s.settings.customPaperWidth = pt(500);
         // Without the automatic flag the given length is used, even though it is longer than the
         // page needs.
         s.settings.customPaperLength = pt(900);
     },
     [](const Result& r, PlacementForm) { EXPECT_EQ(r.placement.paperHeight, pt(900)); }},
    {"a paper size from the description's table", [](SheetCase& s) {
         s.in.device.flagByte = kDevicePapersFromDescription;
         DevicePaperSize a{}, b{};
         a.paper = IntRect{0, 0, 612, 792};
         a.imageable = IntRect{18, 18, 594, 774};
         b.paper = IntRect{0, 0, 842, 1191};
         // The margins differ on opposite sides so that the centring area shows in the result.
         b.imageable = IntRect{10, 20, 832, 1171};
         s.in.device.paperSizes = {a, b};
         // Ids count from 1, so 2 picks the second entry.
         s.settings.paperSizeId = 2;
         s.settings.extraFlags = kPositionCentred;
     },
     [](const Result& r, PlacementForm) {
         EXPECT_EQ(r.placement.paperWidth, pt(842));
         EXPECT_EQ(r.placement.topMargin, pt(20));
         // Centring is within the imageable area, then offset by its corner: (822 - 400) / 2 = 211
         // across, and (1151 - 600) / 2 = 275.5, cut to 275, down.
         expectRect(r.placement.pageRect, 10 + 211, 20 + 275, 10 + 211 + 400, 20 + 275 + 600);
     }},
    {"spreads without facing pages keep one page width", [](SheetCase& s) { s.settings.outputFlags |= kOutputSpreads; },
     [](const Result& r, PlacementForm) {
         expectRect(r.placement.pageRect, 0, 0, 400, 600);
         // The spreads flag is reported even though the width stays that of a single page.
         EXPECT_EQ(r.placement.placementFlags, kPlacementSpreads);
     }},
    {"spreads of facing pages are two pages wide", [](SheetCase& s) {
         s.settings.outputFlags |= kOutputSpreads;
         s.in.document.facingPages = true;
     },
     [](const Result& r, PlacementForm) { expectRect(r.placement.pageRect, 0, 0, 800, 600); }},
    {"half scale", [](SheetCase& s) { s.settings.inverseScale = pt(2); },
     [](const Result& r, PlacementForm) {
         expectRect(r.placement.pageRect, 0, 0, 200, 300);
         // The recorded page width stays unscaled; only the rectangles shrink, to 400 / 2 = 200 by
         // 600 / 2 = 300.
         EXPECT_EQ(r.placement.pageWidth, pt(400));
     }},
    {"manual tiling moves the page by the ruler origin", [](SheetCase& s) {
         s.settings.outputFlags |= kOutputManualTiling;
         s.in.document.rulerH = pt(100);
         s.in.document.rulerV = pt(50);
     },
     [](const Result& r, PlacementForm) {
         // The ruler origin is brought to the imageable corner, so the page may start off the
         // paper: 18 - 100 = -82 and 18 - 50 = -32. The marked rectangle does not follow it and
         // keeps its corner at 18, 18.
         expectRect(r.placement.pageRect, 18 - 100, 18 - 50, 18 - 100 + 400, 18 - 50 + 600);
         EXPECT_EQ(r.placement.markedRect.left, 18);
         EXPECT_EQ(r.placement.markedRect.top, 18);
     }},
    {"a spread-relative ruler origin is made page-relative", [](SheetCase& s) {
         s.settings.outputFlags |= kOutputManualTiling;
         s.in.document.rulerSpreadRelative = true;
         s.in.document.spreadOriginH = pt(10);
         // The origin falls on the spread's second page. Taking off the spread's own origin of 10
         // and one page width of 400 leaves 30, which is what moves the page.
         s.in.document.rulerH = pt(10 + 400 + 30);
     },
     [](const Result& r, PlacementForm) { EXPECT_EQ(r.placement.pageRect.left, 18 - 30); }},
    {"thumbnails of a three-page spread on narrow paper reduce by 10", [](SheetCase& s) {
         s.settings.outputFlags |= kOutputThumbnails;
         s.in.device.paper = IntRect{0, 0, 200, 792};
         s.in.device.imageable = IntRect{0, 0, 200, 792};
         s.in.document.pageWidth = pt(612);
         s.in.document.pageHeight = pt(792);
         // The three-page spread is 1836 points wide. A ninth of that is 204, too wide for the
         // 200-point paper, while a tenth fits, and that one reduction then applies to the other
         // spreads too.
         s.in.document.spreadPages = {1, 3, 2};
     },
     [](const Result& r, PlacementForm) {
         // For thumbnails the page rectangle is the whole paper rather than a page.
         expectRect(r.placement.pageRect, 0, 0, 200, 792);
         ASSERT_EQ(r.thumbnails.size(), 3u);
         // A page at a tenth is 61 x 79 after dropping fractions. The three spreads are one, three
         // and two pages wide, 61, 183 and 122, and successive rows start 79 + 36 = 115 apart.
         expectRect(r.thumbnails[0], 4, 4, 65, 83);
         expectRect(r.thumbnails[1], 4, 119, 187, 198);
         expectRect(r.thumbnails[2], 4, 234, 126, 313);
     }},
    {"a 10-point imageable area lays out no thumbnail", [](SheetCase& s) {
         s.settings.outputFlags |= kOutputThumbnails;
         s.in.device.paper = IntRect{0, 0, 10, 10};
         s.in.device.imageable = IntRect{0, 0, 10, 10};
     },
     [](const Result& r, PlacementForm) { EXPECT_EQ(r.placement.thumbnailCount, 0); }},
};

TEST(SheetPlacement, CasesThroughBothForms) {
    for (const Case& c : kCases) {
        for (PlacementForm form : {PlacementForm::preview, PlacementForm::handle}) {
            SCOPED_TRACE(c.why);
            SCOPED_TRACE(form == PlacementForm::preview ? "preview form" : "handle form");
            // Built afresh for each form, so changes made for one run cannot reach the next.
            SheetCase s;
            c.set(s);
            c.check(place(s, form), form);
        }
    }
}

TEST(SheetPlacement, ManyThumbnailsGrowTheBlockInBatches) {
    SheetCase s;
    s.settings.outputFlags |= kOutputThumbnails;
    // Twenty-five single-page spreads need more than two batches of ten, so the block has to grow
    // repeatedly.
    s.in.document.spreadPages.assign(25, 1);
    const Result r = place(s, PlacementForm::preview);
    // At 1/8, 50 x 75 thumbnails with 36-point labels between them: 7 across.
    ASSERT_EQ(r.placement.thumbnailCount, 25);
    // Columns are 50 + 36 = 86 apart and rows 75 + 36 = 111. The seventh ends at 589, inside the
    // imageable edge at 594, and an eighth would not fit. Index 24 is row 3, column 3: 23 + 3 * 86
    // = 281 and 23 + 3 * 111 = 356.
    expectRect(r.thumbnails[0], 23, 23, 73, 98);
    expectRect(r.thumbnails[1], 109, 23, 159, 98);
    expectRect(r.thumbnails[6], 539, 23, 589, 98);
    expectRect(r.thumbnails[7], 23, 134, 73, 209);
    expectRect(r.thumbnails[24], 281, 356, 331, 431);
}

TEST(SheetPlacement, HandleFormStoresLandscapeThumbnailsUnturned) {
    SheetCase s;
    s.settings.outputFlags = kOutputThumbnails;  // landscape
    s.in.document.spreadPages = {1};
    const Result preview = place(s, PlacementForm::preview);
    const Result handle = place(s, PlacementForm::handle);
    ASSERT_EQ(preview.placement.thumbnailCount, 1);
    ASSERT_EQ(handle.placement.thumbnailCount, 1);
    const IntRect& t = handle.thumbnails[0];
    // Across in the stored rectangle is the distance from the paper's far edge.
    EXPECT_EQ(t.right - t.left, 75);
    EXPECT_EQ(t.bottom - t.top, 50);
    EXPECT_EQ(t.left, 23);
    // The preview's left distance of 23 is measured up from the bottom of the unturned 792-point
    // paper, so it shows in the bottom edge.
    EXPECT_EQ(t.bottom, 792 - 23);
}

TEST(SheetPlacement, HandleFormLandscapeThumbnailsAreThePreviewsTurnedOntoThePaper) {
    SheetCase s;
    s.settings.outputFlags = kOutputThumbnails;  // landscape
    s.in.document.spreadPages.assign(25, 1);
    const Result preview = place(s, PlacementForm::preview);
    const Result handle = place(s, PlacementForm::handle);
    // More than ten means the comparison reaches past the first batch.
    ASSERT_GT(preview.placement.thumbnailCount, 10);
    ASSERT_EQ(handle.placement.thumbnailCount, preview.placement.thumbnailCount);
    expectRect(handle.placement.pageRect, 0, 0, 612, 792);
    for (size_t i = 0; i < handle.thumbnails.size(); ++i) {
        SCOPED_TRACE(i);
        // The equal margins make both layouts the same on the turned sheet (792 wide).
        const IntRect& t = preview.thumbnails[i];
        const IntRect& u = handle.thumbnails[i];
        // A quarter turn: the preview's top becomes left, and its right edge, measured back from
        // 792, becomes top. For example 23, 23, 73, 98 becomes 23, 719, 98, 769, so width and
        // height change places.
        expectRect(u, t.top, 792 - t.right, t.bottom, 792 - t.left);
        EXPECT_GE(u.top, 0);
        EXPECT_LE(u.right, 612);
    }
}

// Makes a later allocation fail on each pass until the placement gets through. After a failure the
// handle must still be valid and hold a count that matches complete batches.
TEST(SheetPlacement, FailedGrowthKeepsWhatWasLaidOut) {
    SheetCase s;
    s.settings.outputFlags |= kOutputThumbnails;
    s.in.document.spreadPages.assign(25, 1);
    bool keptSome = false;
    for (int64_t nth = 1; nth < 40; ++nth) {
        SCOPED_TRACE(nth);
        Handle h = HandleNewClear(kSheetPlacementSize);
        Fixed bleed[4] = {};
        // Set after the handle is created, so the test's own allocation is not the one that fails,
        // and switched off straight after the call so that the clean-up is unaffected.
        MemoryFailAllocation(nth, true);
        const OSErr result = computeSheetPlacement(h, bleed, s.in, PlacementForm::preview);
        MemoryFailAllocation(0, false);
        SheetPlacement p;
        std::memcpy(&p, *h, kSheetPlacementSize);
        HandleDispose(h);
        if (result == noErr) {
            EXPECT_EQ(p.thumbnailCount, 25);
            break;
        }
        EXPECT_EQ(result, memFullErr);
        // Whole batches were laid out before the growth that failed.
        EXPECT_EQ(p.thumbnailCount % 10, 0);
        // A count of zero also passes the multiple-of-ten check, so this records that at least one
        // failure came after some thumbnails had been laid out.
        keptSome = keptSome || p.thumbnailCount > 0;
    }
    EXPECT_TRUE(keptSome);
}

TEST(SheetPlacement, PaperSizeLookUpReadsOutOfRangeIdsAsTheFirst) {
    SheetDevice device;
    IntRect paper{1, 1, 1, 1}, imageable{1, 1, 1, 1};
    // An empty table gives false and leaves the caller's rectangle alone; the 1s put in beforehand
    // show whether it was written to.
    EXPECT_FALSE(lookUpPaperSize(device, 1, &paper, &imageable));
    EXPECT_EQ(paper.left, 1);
    DevicePaperSize a{}, b{};
    a.paper = IntRect{0, 0, 10, 20};
    b.paper = IntRect{0, 0, 30, 40};
    device.paperSizes = {a, b};
    struct Id { int16_t id; int16_t width; };
    // Two entries make 1 and 2 the valid ids. Zero, negative and too large ids still succeed and
    // give the first entry, width 10, rather than failing.
    for (const Id& c : {Id{0, 10}, Id{1, 10}, Id{2, 30}, Id{3, 10}, Id{-1, 10}, Id{32767, 10}}) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(lookUpPaperSize(device, c.id, &paper, &imageable));
        EXPECT_EQ(paper.right, c.width);
    }
}

}  // namespace

namespace {

TEST(SheetPlacement, TheHandleFormReadsTheCurrentSetUpAndKeepsTheLockState) {
    PrintSettings settings{};
    settings.outputFlags = 0;  // landscape: the handle form keeps the paper as it is
    settings.inverseScale = pt(1);
    OutputDeviceRecord device;
    device.paper = IntRect{0, 0, 612, 792};
    device.imageable = IntRect{18, 18, 594, 774};
    OutputSetup setup;
    // The set-up holds plain pointers to these locals, so they must outlive the push and pop
    // below.
    setup.printSettings = &settings;
    setup.device = &device;
    Handle h = HandleNewClear(kSheetPlacementSize);
    Fixed bleed[4] = {pt(1), pt(2), pt(3), pt(4)};
    // With no current set-up the call returns without turning the bleed, although the settings
    // prepared above are landscape.
    placePageOnSheetInHandle(h, bleed);  // no set-up: nothing
    EXPECT_EQ(bleed[kBleedTop], pt(1));
    pushOutputSetup(&setup);
    HandleLock(h);
    // Taken while locked and compared after the call, so a function that changes the lock for its
    // own work has to put it back.
    const uint8_t locked = HandleGetState(h);
    placePageOnSheetInHandle(h, bleed);
    popOutputSetup(&setup);
    EXPECT_EQ(HandleGetState(h), locked);
    SheetPlacement p;
    std::memcpy(&p, *h, kSheetPlacementSize);
    EXPECT_EQ(p.paperWidth, pt(612));
    EXPECT_EQ(p.paperHeight, pt(792));
    EXPECT_EQ(bleed[kBleedTop], pt(3));  // turned: the left bleed is on top
    HandleUnlock(h);
    HandleDispose(h);
}

}  // namespace

// The panes name each page position as the placement lays it out: 4 to 7 centre both ways.
TEST(SheetPlacement, PagePositionWordsFollowThePlacement) {
    for (uint32_t position = 0; position <= 7; ++position) {
        SCOPED_TRACE(position);
        SheetCase s;
        s.settings.extraFlags = position;
        const Result r = place(s, PlacementForm::handle);
        const int32_t left = r.placement.pageRect.left, top = r.placement.pageRect.top;
        // An uncentred page starts at 0, while centring on this paper gives 106 across or 96 down,
        // so a non-zero edge means centred in that direction.
        const bool across = left != 0, down = top != 0;
        const int32_t expected = across && down ? 75 : across ? 76 : down ? 77 : 74;
        EXPECT_EQ(pagePositionTextId(position), expected);
        // 0xF8 sets the five bits above the lowest three, which must be masked off before the
        // position is read.
        EXPECT_EQ(pagePositionTextId(position | 0xF8), expected);  // the other bits are not the position's
    }
}
