// The scale that fits a job's pages on its paper.
#include "output/page_geometry.h"

#include <gtest/gtest.h>

#include <array>

#include <cstring>

#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "output/output_passes.h"
#include "output/page_list.h"
#include "output/print_settings.h"
#include "output/sheet_placement.h"
#include "toolbox/print_device.h"

namespace {

// Converts to 16.16 fixed point. The cast truncates, so the added 0.5 rounds to nearest for values
// that are not negative: 1 / 1.5 gives 43690.67, stored as 43691.
constexpr Fixed FixedOf(double v) { return Fixed(v * 65536.0 + 0.5); }

// The stored scale is the inverse of the printed percentage. The smaller ratio of room to page,
// over the sides that have room, becomes a whole percent between 25 and 400, and the scale is 100
// divided by it. So 254 points for a page of 1000 is 25.4 %, then 25 %, then a scale of 4.
TEST(PageGeometry, FitScalesAreWholePercentsWithinTheirLimits) {
    struct Case {
        int32_t pageWidth, pageHeight, availableWidth, availableHeight;
        // Counted twice per direction: 10 points a side leave 400 of 420, which is 80 % of a
        // 500-point page.
        Fixed outset;  // on every side
        // A fraction of full size that lowers the percentage itself: 400 / 500 is 80 %, and a
        // margin of 0.1 brings it to 70 %, stored as 100 / 70.
        Fixed margin;
        Fixed scale;
        const char* why;
    } cases[] = {
        {500, 500, 400, 800, 0, 0, FixedOf(1.25), "a fit of 80 % stores 100 / 80"},
        {100, 100, 500, 900, 0, 0, kFixedOne / 4, "a fit of 500 % is held at 400 %"},
        {500, 500, 0, 0, 0, 0, 4 * kFixedOne, "no room at all: 25 %"},
        {500, 500, 400, 0, 0, 0, FixedOf(1.25), "a side without room does not count"},
        {500, 400, 1000, 600, 0, 0, FixedOf(1 / 1.5), "the smaller ratio: 150 % of the height"},
        {500, 500, 420, 900, 10 * kFixedOne, 0, FixedOf(1.25), "outsets take room: (420 - 20) / 500"},
        {500, 500, 400, 800, 0, kFixedOne / 10, FixedOf(100.0 / 70), "the fit margin comes off first"},
        {612, 792, 612, 792, 0, 0, kFixedOne, "a page on its own paper"},
        {1, 1, 32767, 40000, 0, 0, kFixedOne / 4, "huge ratios stay within the limits"},
        {0, 0, 600, 800, 0, 0, 4 * kFixedOne, "no page: 25 %"},
        {50000, 50000, 40000, 60000, 0, 0, FixedOf(1.25), "sizes past 32767 points keep their ratio"},
        {1000, 1000, 254, 900, 0, 0, 4 * kFixedOne, "25.4 % comes to 25 %"},
        {1000, 1000, 3996, 9000, 0, 0, kFixedOne / 4, "399.6 % comes to 400 %"},
        {1000, 1000, 245, 900, 0, 0, 4 * kFixedOne, "24.5 % is held at 25 %"},
        {1000, 1000, 1006, 9000, 0, 0, FixedOf(100.0 / 101), "100.6 % comes to 101 %"},
    };
    for (const Case& c : cases) {
        PageFitRequest r;
        r.pageWidth = c.pageWidth, r.pageHeight = c.pageHeight;
        r.availableWidth = c.availableWidth, r.availableHeight = c.availableHeight;
        for (Fixed& o : r.outsets) o = c.outset;
        r.fitMargin = c.margin;
        // The tolerance is 2 units of 1/65536, enough for a last-bit difference between the
        // fixed-point result and the rounded double, and far less than the step between two whole
        // percents.
        EXPECT_NEAR(fitScale(r), c.scale, 2) << c.why;
    }
}

// The length is the page side that runs along the roll, divided by the scale, with the outsets at
// both ends added. kOutputPortrait puts the page height along the roll; without it the width runs
// there, multiplied by the pages of a spread when spreads print as sheets. The limit then caps the
// result.
TEST(PageGeometry, PaperLengthsOfTheLargestPage) {
    constexpr uint32_t kAlongHeight = kOutputPortrait, kSpreads = kPrintSpreadsAsSheets;
    // A 64-bit unit makes the expected lengths 64-bit products. The largest row needs that: about
    // 2^31 times 2^15 times 4 is near 2^48, far past a 32-bit Fixed.
    constexpr int64_t kPoint = kFixedOne;
    struct Case {
        Fixed pageWidth, pageHeight;
        int32_t spreadPages;
        uint32_t flags;
        Fixed scale;
        Fixed outset;  // on every side
        // Matters for automatic tiling, where it is compared with the page plus its outsets: 500 +
        // 20 is 520 points, so a roll of 500 adds the 24 points and a roll of exactly 520 does
        // not.
        Fixed paperWidth;
        // In whole points, unlike the Fixed sizes around it, and 0 means no limit.
        int32_t limit;
        int64_t length;
        const char* why;
    } cases[] = {
        {612 << 16, 792 << 16, 1, kAlongHeight, kFixedOne, 0, 0, 0, 792 * kPoint, "along the roll: the page height"},
        {612 << 16, 792 << 16, 1, 0, kFixedOne, 0, 0, 0, 612 * kPoint, "turned: the page width"},
        {612 << 16, 792 << 16, 1, kAlongHeight, kFixedOne / 2, 0, 0, 0, 1584 * kPoint, "a scale of 0.5 prints twice as long"},
        {612 << 16, 792 << 16, 1, kAlongHeight, 4 * kFixedOne, 0, 0, 0, 198 * kPoint, "at 25 %: a quarter"},
        {500 << 16, 600 << 16, 1, kAlongHeight, kFixedOne, 10 << 16, 0, 0, 620 * kPoint, "the outsets along the roll"},
        {500 << 16, 600 << 16, 1, kAlongHeight, kFixedOne, 10 << 16, 0, 500, 500 * kPoint, "620 points held at a limit of 500"},
        {500 << 16, 600 << 16, 1, kAlongHeight, kFixedOne, 10 << 16, 0, 700, 620 * kPoint, "a limit above it changes nothing"},
        {500 << 16, 600 << 16, 1, kAlongHeight | kOutputAutomaticTiling, kFixedOne, 10 << 16, 500 << 16, 0, 644 * kPoint,
         "automatic tiling across a page wider than the roll: 24 points more"},
        {500 << 16, 600 << 16, 1, kAlongHeight | kOutputAutomaticTiling, kFixedOne, 10 << 16, 520 << 16, 0, 620 * kPoint,
         "a page that fits across the roll: no more"},
        {400 << 16, 600 << 16, 3, kSpreads, kFixedOne, 0, 0, 0, 1200 * kPoint, "a three-page spread turned along the roll"},
        {400 << 16, 600 << 16, 3, 0, kFixedOne, 0, 0, 0, 400 * kPoint, "spreads not as sheets: one page"},
        {600 << 16, 500 << 16, 1, kAlongHeight | kOutputManualTiling, kFixedOne, 0, 0, 0, 500 * kPoint,
         "manual tiling without margins"},
        {0, 0, 1, kAlongHeight, kFixedOne, 0, 0, 0, 0, "a page of no size"},
        {kFixedMax, kFixedMax, 32767, kSpreads, kFixedOne / 4, 0, 0, 0, int64_t(kFixedMax) * 32767 * 4,
         "the largest page, spread and scale: 64 bits, never cut"},
        {600 << 16, 500 << 16, 1, kAlongHeight, 0, 0, 0, 0, 500 * kPoint, "no scale reads as 100 %"},
    };
    for (const Case& c : cases) {
        PageExtentRequest r;
        r.pageWidth = c.pageWidth, r.pageHeight = c.pageHeight;
        r.spreadPages = c.spreadPages;
        r.printFlags = c.flags;
        r.scale = c.scale;
        for (Fixed& o : r.outsets) o = c.outset;
        r.paperWidth = c.paperWidth;
        r.lengthLimit = c.limit;
        EXPECT_EQ(largestPageExtent(r), c.length) << c.why;
    }
    // Manual tiling takes the margins off: the first off the length along the page height.
    PageExtentRequest tiled;
    tiled.pageWidth = 600 << 16, tiled.pageHeight = 500 << 16;
    tiled.printFlags = kAlongHeight | kOutputManualTiling;
    tiled.tileMargins[0] = 30 << 16, tiled.tileMargins[1] = 50 << 16;
    EXPECT_EQ(largestPageExtent(tiled), 470 * kPoint);
    // Without kOutputPortrait the width lies along the roll, so the second margin is the one taken
    // off: 600 - 50 is 550 points.
    tiled.printFlags = kOutputManualTiling;
    EXPECT_EQ(largestPageExtent(tiled), 550 * kPoint);
}

// The second argument says whether a spread counts as one sheet. If so, the largest page count
// multiplies the page width, 3 times 400 here; if not, one page width is the answer. An empty
// spread list also counts as one page, and the product is formed in 64 bits so that the largest
// inputs do not wrap.
TEST(PageGeometry, TheWidestSpreadCountsItsPages) {
    SheetDocument document;
    document.pageWidth = 400 << 16;
    document.spreadPages = {1, 3, 2};
    EXPECT_EQ(widestSpreadWidth(document, true), int64_t(1200) << 16);
    EXPECT_EQ(widestSpreadWidth(document, false), int64_t(400) << 16);
    document.spreadPages.clear();
    EXPECT_EQ(widestSpreadWidth(document, true), int64_t(400) << 16);
    document.pageWidth = kFixedMax;
    document.spreadPages = {32767};
    EXPECT_EQ(widestSpreadWidth(document, true), int64_t(kFixedMax) * 32767);
}

// The paper and page rectangles the printer record takes: a described paper turned when
// the job is not upright and scaled by its scale, custom paper from the origin with its
// page turned; nothing without a description, and a side past 16 bits refused.
TEST(PageGeometry, PaperRectanglesFollowTheDescriptionOrientationAndScale) {
    // The input rectangles start with left, but the expected arrays start with top, so an upright
    // letter sheet comes back as {-18, -18, 774, 594}. A job that is not upright swaps the two
    // axes of the described rectangles.
    const IntRect letter{-18, -18, 594, 774}, printable{0, 0, 576, 756};  // left, top, right, bottom
    struct Case {
        bool described, custom, upright;
        // The scale multiplies the described edges: at 0x8000, which is 0.5, the bottom edge 774
        // becomes 387. At 0x7FFFFFFF, nearly 32768, even the edge at -18 leaves the 16-bit range,
        // so the call is refused.
        Fixed scale, width, length;
        bool made;
        std::array<int16_t, 4> paper, page;  // top, left, bottom, right
        const char* why;
    };
    const Case cases[] = {
        {true, false, true, 0x10000, 0, 0, true, {-18, -18, 774, 594}, {0, 0, 756, 576}, "upright at 100 %"},
        {true, false, false, 0x10000, 0, 0, true, {-18, -18, 594, 774}, {0, 0, 576, 756}, "turned"},
        {true, false, true, 0x8000, 0, 0, true, {-9, -9, 387, 297}, {0, 0, 378, 288}, "200 %: half in document units"},
        {true, false, true, 0x40000, 0, 0, true, {-72, -72, 3096, 2376}, {0, 0, 3024, 2304}, "25 %"},
        {true, false, true, 0x7FFFFFFF, 0, 0, false, {}, {}, "past 16 bits"},
        {true, true, true, 0x10000, 300 << 16, 2000 << 16, true, {0, 0, 2000, 300}, {0, 0, 2000, 300}, "custom roll"},
        {true, true, false, 0x10000, 300 << 16, 2000 << 16, true, {0, 0, 2000, 300}, {0, 0, 300, 2000}, "custom turned"},
        {true, true, true, 0x10000, 300 << 16, 40000 << 16, false, {}, {}, "a roll past 16 bits"},
        {false, false, true, 0x10000, 0, 0, false, {}, {}, "no description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PaperRectanglesRequest request;
        request.described = c.described, request.customPaper = c.custom, request.upright = c.upright;
        request.paper = letter, request.page = printable;
        request.scale = c.scale, request.customWidth = c.width, request.customLength = c.length;
        // The sevens mark untouched memory. They match no expected rectangle, so a refusal that
        // had already written part of the paper would show.
        std::array<int16_t, 4> paper{7, 7, 7, 7}, page{7, 7, 7, 7};
        EXPECT_EQ(computePaperRectangles(request, paper.data(), page.data()), c.made);
        if (c.made) {
            EXPECT_EQ(paper, c.paper);
            EXPECT_EQ(page, c.page);
        } else {
            EXPECT_EQ(paper, (std::array<int16_t, 4>{7, 7, 7, 7})) << "nothing written";
        }
    }
}

// A clip shape sizes the paper: custom paper becomes the shape's size at the job's scale
// (turned with the job, its page the shape's own), a described paper's page the shape's
// size from its top left, and the shape moves to the paper's origin.
TEST(PageGeometry, AClipShapeSizesThePaperAndMovesToItsOrigin) {
    const IntRect letter{-18, -18, 594, 774}, printable{0, 0, 576, 756};  // left, top, right, bottom
    // FixedRect runs top, left, bottom, right, unlike the IntRect values above: 450 - 200 is the
    // height of 250 and 400 - 100 the width of 300.
    const FixedRect clip{200 << 16, 100 << 16, 450 << 16, 400 << 16};       // 300 wide, 250 tall
    struct Case {
        bool custom, upright;
        Fixed scale;
        FixedRect bounds;
        bool made;
        std::array<int16_t, 4> paper, page;
        // The distance from the shape's top left to the paper's. For the described sheet that is
        // -18 - 200 = -218 down and -18 - 100 = -118 across; custom paper expects no move. In the
        // row refused for its move, the shape is just 10 points square, but -18 less about 32758
        // falls below -32768, the lowest value a Fixed holds.
        FixedPoint move;  // v, h
        const char* why;
    };
    const Case cases[] = {
        {true, true, 0x10000, clip, true, {0, 0, 250, 300}, {0, 0, 250, 300}, {0, 0}, "custom, upright"},
        {true, false, 0x10000, clip, true, {0, 0, 300, 250}, {0, 0, 250, 300}, {0, 0}, "custom, turned: the paper turns"},
        {true, true, 0x8000, clip, true, {0, 0, 125, 150}, {0, 0, 125, 150}, {0, 0}, "custom at the job's scale"},
        {true, true, 0x10000, {0, 0, 40000 << 16, 10 << 16}, false, {}, {}, {0, 0}, "a shape past 16 bits"},
        {false, true, 0x10000, clip, true, {-18, -18, 774, 594}, {0, 0, 250, 300}, {(-18 - 200) << 16, (-18 - 100) << 16},
         "described: the page the shape's size, the shape at the paper's origin"},
        {false, false, 0x10000, clip, true, {-18, -18, 594, 774}, {0, 0, 250, 300}, {(-18 - 200) << 16, (-18 - 100) << 16},
         "described and turned"},
        {false, true, 0x10000, {kFixedMax - (10 << 16), kFixedMax - (10 << 16), kFixedMax, kFixedMax}, false, {}, {}, {0, 0},
         "a move past 32 bits"},
        {false, true, 0x10000, {0, 0, -1, -1}, false, {}, {}, {0, 0}, "inverted bounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PaperRectanglesRequest request;
        request.described = true, request.customPaper = c.custom, request.upright = c.upright;
        request.paper = letter, request.page = printable;
        // Differs from the shape's 300 by 250, so a result that still used the settings' custom
        // size instead of the clip would fail.
        request.customWidth = 500 << 16, request.customLength = 700 << 16;
        request.scale = c.scale;
        request.clipped = true, request.clipBounds = c.bounds;
        std::array<int16_t, 4> paper{7, 7, 7, 7}, page{7, 7, 7, 7};
        // Starts away from zero, so the custom rows prove that a zero move is written and not
        // merely left over.
        FixedPoint move{5, 5};
        EXPECT_EQ(computePaperRectangles(request, paper.data(), page.data(), &move), c.made);
        if (!c.made) {
            EXPECT_EQ(paper, (std::array<int16_t, 4>{7, 7, 7, 7})) << "nothing written";
            continue;
        }
        EXPECT_EQ(paper, c.paper);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(move.v, c.move.v);
        EXPECT_EQ(move.h, c.move.h);
    }
}

// The quotient comes back as 16.16. A zero divisor or a negative value gives 0, and a quotient too
// large for a Fixed is held at kFixedMax. The last row must give exactly 2 although 2^62
// multiplied by 65536 does not fit in 64 bits, so a plain shift of the dividend before dividing
// would fail.
TEST(PageGeometry, FixedRatiosKeepTheirWidth) {
    struct Case {
        int64_t a, b;
        Fixed ratio;
    } cases[] = {
        {25, 100, kFixedOne / 4}, {400, 100, 4 * kFixedOne}, {0, 100, 0}, {100, 0, 0}, {-5, 10, 0},
        {int64_t(1) << 40, 1, kFixedMax}, {int64_t(kFixedMax) * 32767, int64_t(kFixedMax) * 32767, kFixedOne},
        {int64_t(1) << 62, int64_t(1) << 61, 2 * kFixedOne},
    };
    for (const Case& c : cases) EXPECT_EQ(FixedRatio(c.a, c.b), c.ratio) << c.a << " / " << c.b;
}

// Follows the fit from document and settings to the stored scale. Spreads as sheets make the width
// 3 times 400, or 1200, so 600 points of paper give 50 %. Turned, the 800-point side faces those
// 1200 points: 66.7 % rounds to 67 %, less than the 600 / 792 of the other side.
TEST(PageGeometry, TheJobsFitTakesTheWidestSpreadAndTheMarks) {
    SheetDocument document;
    document.pageWidth = 400 << 16, document.pageHeight = 792 << 16;
    document.spreadPages = {1, 3};
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    // Id 0 selects custom paper, whose size comes from the two fields set next. The defaults have
    // to be filled in before these overrides, or they would replace them.
    settings.paperSizeId = 0;
    settings.customPaperWidth = 600 << 16, settings.customPaperLength = 800 << 16;
    // Offset and length add up to the marks' margin of 20 points on each side. That leaves 560 of
    // 600 points, and 560 / 1200 is 46.7 %, rounded to 47 %.
    settings.markOffset = 6 << 16, settings.markLength = 14 << 16;
    struct Case {
        uint32_t flags;
        Fixed scale;
        const char* why;
    } cases[] = {
        {kOutputPortrait | kPrintSpreadsAsSheets, 2 * kFixedOne, "three pages across 600 points: 50 %"},
        {kOutputPortrait, FixedOf(100.0 / 101), "one page: 800 / 792 is 101 %"},
        {kPrintSpreadsAsSheets, FixedOf(100.0 / 67), "turned: 800 points across 1200"},
        {kOutputPortrait | kPrintSpreadsAsSheets | kOutputRegistrationMarks, FixedOf(100.0 / 47),
         "marks take 20 points a side: 560 across 1200"},
    };
    for (const Case& c : cases) EXPECT_NEAR(fittedScaleOf(document, nullptr, settings, c.flags), c.scale, 2) << c.why;
    // Paper the settings name but no description holds: no fit, unless the printer says
    // what it feeds (its page size, 400 by 396 points printable: 50 %).
    settings.paperSizeId = 3;
    // Zero means that no fit could be worked out; it is not a usable scale, so callers have to
    // check for it.
    EXPECT_EQ(fittedScaleOf(document, nullptr, settings, kOutputPortrait), 0);
    // Width first, then height. The height decides: 396 / 792 is 50 %, while the width alone would
    // allow 400 / 400.
    const int16_t printerPage[2] = {400, 396};
    EXPECT_EQ(fittedScaleOf(document, nullptr, settings, kOutputPortrait, printerPage), 2 * kFixedOne);
    // Custom paper of a size is the settings' own choice, printer or not.
    settings.paperSizeId = 0;
    // The printer's page would give 50 % here, so 101 % shows that the custom size took
    // precedence.
    EXPECT_NEAR(fittedScaleOf(document, nullptr, settings, kOutputPortrait, printerPage), FixedOf(100.0 / 101), 2);
    // Custom paper of automatic length has no size of its own: the printer's page then.
    settings.customPaperLength = 0;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(pageSizeOfRequest(nullptr, settings, kOutputPortrait, printerPage, &width, &height));
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 396);
    // Flags without kOutputPortrait swap the printer's two sides, so its height of 396 comes back
    // as the width.
    ASSERT_TRUE(pageSizeOfRequest(nullptr, settings, 0, printerPage, &width, &height));
    EXPECT_EQ(width, 396) << "turned as every paper";
}

// The printer's page information in points: A4 at 300 and 600 dots per inch, Letter at 72,
// the paper relative to the printable area; values past 16 bits and no resolution refused.
TEST(PageGeometry, ThePrintersPageSizeAndPaperInPoints) {
    struct Case {
        // The values run resolution, paper width and height, left and top margin, then printable
        // width and height. The Letter row has unequal margins, 18 and 9, so mixing up the two
        // directions would show. At 1 dpi, 455 dots are 32760 points and still fit 16 bits, while
        // 456 are 32832 and do not.
        PrinterPageInfo info;
        bool made;
        std::array<int16_t, 2> size;
        std::array<int16_t, 4> paper;  // top, left, bottom, right
        const char* why;
    };
    const Case cases[] = {
        {{300, 2480, 3508, 50, 50, 2380, 3408}, true, {571, 818}, {-12, -12, 830, 583}, "A4 at 300 dpi"},
        {{600, 4960, 7016, 100, 100, 4760, 6816}, true, {571, 818}, {-12, -12, 830, 583}, "the same at 600 dpi"},
        {{72, 612, 792, 18, 9, 576, 774}, true, {576, 774}, {-9, -18, 783, 594}, "Letter, margins of their own"},
        {{72, 612, 792, 0, 0, 612, 792}, true, {612, 792}, {0, 0, 792, 612}, "no margins"},
        {{1, 455, 455, 0, 0, 455, 455}, true, {32760, 32760}, {0, 0, 32760, 32760}, "just within 16 bits"},
        {{1, 456, 100, 0, 0, 456, 100}, false, {}, {}, "455.1 inches is past 16 bits"},
        {{0, 612, 792, 0, 0, 612, 792}, false, {}, {}, "no resolution"},
        {{-72, 612, 792, 0, 0, 612, 792}, false, {}, {}, "a negative resolution"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::array<int16_t, 2> size{7, 7};
        std::array<int16_t, 4> paper{7, 7, 7, 7};
        EXPECT_EQ(printerPageSize(c.info, size.data()), c.made);
        EXPECT_EQ(printerPaperRectangle(c.info, paper.data()), c.made);
        if (c.made) {
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(paper, c.paper);
        } else {
            EXPECT_EQ(paper, (std::array<int16_t, 4>{7, 7, 7, 7})) << "nothing written";
        }
    }
}

// Hook 305's outsets come in the block's order (bytes 8 to 20: top, left, bottom, right), in
// paper units at the job's scale unless the module gives them so, and page marks raise each
// to the marks' margin.
uint8_t gOutsetFlags = 0;
// Stands in for a module that answers the hook. It receives nothing but the block, so the test
// chooses the flags through the global above.
int32_t answerOutsets(void* block) {
    auto* b = static_cast<PageMarginsHookBlock*>(block);
    const Fixed values[4] = {1 << 16, 2 << 16, 3 << 16, 40 << 16};
    // Written by byte offset and not by field name, so the check also covers the block's layout.
    // The four values differ, which makes any swapped sides visible in the result.
    std::memcpy(reinterpret_cast<uint8_t*>(b) + 8, values, sizeof values);
    b->flags = gOutsetFlags;
    return 0;
}

TEST(PageGeometry, TheModulesOutsetsInTheirOrderAndScale) {
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPageMargins, answerOutsets, 1, 100, &handle), 0);
    struct Case {
        Fixed scale;
        uint8_t flags;
        uint32_t printFlags;
        Fixed outsets[4];
        const char* why;
    } cases[] = {
        {kFixedOne, 0, 0, {1 << 16, 2 << 16, 3 << 16, 40 << 16}, "at 100 %, as answered"},
        {kFixedOne / 2, 0, 0, {2 << 16, 4 << 16, 6 << 16, 80 << 16}, "at 200 %: twice on the paper"},
        {kFixedOne / 2, kMarginsInOutputCoordinates, 0, {1 << 16, 2 << 16, 3 << 16, 40 << 16},
         "already on the paper's scale"},
        {kFixedOne, 0, kOutputRegistrationMarks, {20 << 16, 20 << 16, 20 << 16, 40 << 16},
         "marks raise the smaller ones to their margin"},
    };
    for (const Case& c : cases) {
        // Set before pageOutsets is called, because the handler reads it during that call.
        gOutsetFlags = c.flags;
        Fixed outsets[4];
        // The third argument is the marks' margin, which acts as a minimum when the registration
        // mark flag is set: 1, 2 and 3 rise to 20, and 40 stays. Without the flag it has no
        // effect, as the first row shows.
        pageOutsets(c.scale, c.printFlags, 20 << 16, outsets);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(outsets[i], c.outsets[i]) << c.why << ", outset " << i;
    }
    // Removed while the bus is still running, in the reverse order of the set-up.
    unregisterHookHandler(kHookPageMargins, handle);
    stopHookBus();
}

}  // namespace
