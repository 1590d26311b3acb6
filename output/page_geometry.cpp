/*
 * Works out paper, page and scale figures for a print job, moving between Fixed values with 16
 * fraction bits, whole points and 16-bit rectangle sides. fittedScaleOf ties the fitting steps
 * together: it takes the room from pageSizeOfRequest, the page's size from the document and the
 * outsets from pageOutsets, then hands them to fitScale. The conversions from printer dots and the
 * paper rectangles stand apart from that path. Nothing is kept here between calls, though
 * pageOutsets does call module hooks. A function that returns bool writes its results only when it
 * succeeds, so callers keep their old values on false.
 */
#include "output/page_geometry.h"

#include <algorithm>
#include <cstring>

#include "modules/hook_bus.h"
#include "output/output_job.h"
#include "output/output_passes.h"
#include "output/page_list.h"
#include "output/print_settings.h"
#include "output/sheet_output.h"
#include "output/sheet_placement.h"
#include "toolbox/fixed_math.h"
#include "toolbox/print_device.h"

namespace {
// Adding half a point before the shift rounds to the nearest whole point, with halves going up:
// 1.5 gives 2, and -1.5 gives -1.
int64_t wholePoints(int64_t value) { return (value + 0x8000) >> 16; }
}  // namespace

Fixed FixedRatio(int64_t a, int64_t b) {
    if (a <= 0 || b <= 0) return 0;
    // a below 2^47 keeps a << 16 within 64 bits; past it the ratio is past 2^15 anyway
    // unless b is huge too, so both are brought down together.
    while (a >= (int64_t(1) << 46)) a >>= 1, b >>= 1;
    // The shifts above can bring a small b down to 0. The ratio is then far past the Fixed range,
    // and returning here also avoids a division by zero.
    if (b <= 0) return kFixedMax;
    // The quotient is cut, not rounded: 3 / 2 gives 0x18000, and 1 / 3 gives 21845, just under a
    // third.
    return Fixed(std::min<int64_t>((a << 16) / b, kFixedMax));
}

bool pageSizeOfRequest(const OutputDeviceRecord* device, const PrintSettings& settings, uint32_t printFlags,
                       const int16_t* printerPage, int32_t* width, int32_t* height) {
    int32_t across = 0, down = 0;
    const int16_t paperSizeId = settings.paperSizeId;
    const Fixed customWidth = settings.customPaperWidth, customLength = settings.customPaperLength;
    // Paper size 0 stands for custom paper, which counts as sized only when both of its sides are
    // positive.
    const bool customSized = paperSizeId == 0 && customWidth > 0 && customLength > 0;
    if (!device && !customSized && printerPage) {
        // Without a description the paper is the printer's own.
        across = printerPage[0], down = printerPage[1];
    } else if (paperSizeId == 0) {
        // Custom paper is taken as it stands here, so with a description, or with no printer page
        // to fall back on, unset sizes give a room of 0 by 0 and still return true.
        across = int32_t(wholePoints(settings.customPaperWidth));
        down = int32_t(wholePoints(settings.customPaperLength));
    } else {
        IntRect paper{}, imageable{};
        if (!device || !lookUpPaperSize(sheetDeviceOf(device), paperSizeId, &paper, &imageable)) return false;
        // Only the printable part of the paper is room for pages; the paper rectangle itself goes
        // unused.
        across = imageable.right - imageable.left, down = imageable.bottom - imageable.top;
    }
    // The exchange comes after the paper is chosen, so it applies alike to printer, custom and
    // described paper.
    if (!(printFlags & kOutputPortrait)) std::swap(across, down);
    *width = across, *height = down;
    return true;
}

int64_t widestSpreadWidth(const SheetDocument& document, bool spreadsAsSheets) {
    int64_t pages = 1;
    // The count starts at 1, so a document with no spreads listed still has the width of one page.
    if (spreadsAsSheets)
        for (int16_t n : document.spreadPages) pages = std::max<int64_t>(pages, n);
    return pages * document.pageWidth;
}

void pageOutsets(Fixed scale, uint32_t printFlags, Fixed markMargin, Fixed outsets[4]) {
    std::fill(outsets, outsets + 4, 0);
    // Without handlers the outsets stay 0, and only the marks can raise them below.
    if (countHookHandlers(kHookPageMargins) > 0) {
        PageMarginsHookBlock block;
        callHookHandlers(kHookAllModules, kHookPageMargins, &block, 0, nullptr);
        // Top, left, bottom, right as the modules answer them at bytes 8 to 20.
        const PageMargins answered = block.margins;
        const Fixed values[4] = {answered.left, answered.top, answered.right, answered.bottom};
        // The scale is document size per printed size, so dividing turns document units into paper
        // units: 36 points at a scale of 2 take 18 on paper. Values already in output coordinates,
        // or a scale that is not positive, skip the division.
        for (int i = 0; i < 4; ++i)
            outsets[i] = (block.flags & kMarginsInOutputCoordinates) || scale <= 0 ? values[i] : FixedDivide(values[i], scale);
    }
    // The marks' margin is a lower bound and is not added on top: an outset of 10 with a margin of
    // 18 becomes 18, while one of 30 stays 30.
    if (printFlags & kOutputRegistrationMarks)
        for (int i = 0; i < 4; ++i) outsets[i] = std::max(outsets[i], markMargin);
}

Fixed fitScale(const PageFitRequest& r) {
    // Outsets 1 and 3 lie left and right, 0 and 2 top and bottom. When they use up all the room
    // the result is zero or negative, which FixedRatio turns into 0.
    const int64_t across = r.availableWidth - wholePoints(r.outsets[1]) - wholePoints(r.outsets[3]);
    const int64_t down = r.availableHeight - wholePoints(r.outsets[0]) - wholePoints(r.outsets[2]);
    const Fixed widthRatio = FixedRatio(across, r.pageWidth), heightRatio = FixedRatio(down, r.pageHeight);
    Fixed f = widthRatio;
    // A ratio of 0 means a side without room, so the other side decides alone. If both are 0, f
    // stays 0 and the limits below raise it to 25 %.
    if (f == 0 || (heightRatio != 0 && heightRatio < f)) f = heightRatio;
    // The margin comes off only when something positive is left.
    if (r.fitMargin > 0 && f > r.fitMargin) f -= r.fitMargin;
    f = std::clamp<Fixed>(f, kFixedOne / 4, 4 * kFixedOne);
    // The fit at a whole percent (25 to 400), and its reciprocal.
    const int32_t percent = int32_t((int64_t(f) * 100 + 0x8000) >> 16);
    // For example, a room of 540 by 720 and a page of 612 by 792 give ratios of about 0.882 and
    // 0.909; the smaller one is 88 %, and the result is 100 / 88, about 1.136. The limits above
    // keep the divisor from being 0.
    return FixedDivide(100 * kFixedOne, percent * kFixedOne);
}

int64_t largestPageExtent(const PageExtentRequest& r) {
    const bool spreads = r.printFlags & kPrintSpreadsAsSheets;
    const bool alongHeight = r.printFlags & kOutputPortrait;
    const int64_t width = int64_t(r.pageWidth) * (spreads ? std::max(r.spreadPages, 1) : 1);
    const int64_t height = r.pageHeight;
    // The length runs along the roll and the cross size over its width; upright jobs feed along
    // the page's height, others along its width.
    int64_t length = alongHeight ? height : width, cross = alongHeight ? width : height;
    const uint32_t tiling = r.printFlags & kOutputTilingMask;
    if (tiling == 0x800) {
        // Whichever way the page lies, tileMargins[0] comes off its height and tileMargins[1] off
        // its width.
        length -= alongHeight ? r.tileMargins[0] : r.tileMargins[1];
        cross -= alongHeight ? r.tileMargins[1] : r.tileMargins[0];
    }
    // In paper units: a scale of 0.5 prints at twice the size.
    const int64_t scale = r.scale > 0 ? r.scale : kFixedOne;
    length = length * kFixedOne / scale, cross = cross * kFixedOne / scale;
    // The outsets are already in paper units, so they are added after the scaling. An upright page
    // 792 points high at a scale of 0.5, with 18 points above and below, needs 1584 + 36 = 1620
    // points.
    int64_t result = length + (alongHeight ? int64_t(r.outsets[0]) + r.outsets[2] : int64_t(r.outsets[1]) + r.outsets[3]);
    const int64_t crossWithOutsets =
        cross + (alongHeight ? int64_t(r.outsets[1]) + r.outsets[3] : int64_t(r.outsets[0]) + r.outsets[2]);
    if (tiling == kOutputAutomaticTiling && crossWithOutsets > r.paperWidth) result += 24 * int64_t(kFixedOne);
    // The limit is applied last, so it also caps the extra 24 points for tiling.
    if (r.lengthLimit > 0 && result > int64_t(r.lengthLimit) * kFixedOne) result = int64_t(r.lengthLimit) * kFixedOne;
    return result;
}

Fixed pageMarkMargin(const PrintSettings& settings) {
    // The setup is built only to read its mark fields, hence the zero sizes.
    const SheetSetup sheet = sheetSetupOf(settings, 0, 0, 0, kFixedOne);
    return std::max(sheet.marksOffsetPreference, sheet.markOffset) + sheet.markLength;
}

Fixed fittedScaleOf(const SheetDocument& document, const OutputDeviceRecord* device, const PrintSettings& settings,
                    uint32_t printFlags, const int16_t* printerPage) {
    PageFitRequest fit;
    int32_t across = 0, down = 0;
    // This returns before pageOutsets runs, so modules are not asked for margins when the paper is
    // unknown.
    if (!pageSizeOfRequest(device, settings, printFlags, printerPage, &across, &down)) return 0;
    fit.availableWidth = across, fit.availableHeight = down;
    fit.pageWidth = wholePoints(widestSpreadWidth(document, printFlags & kPrintSpreadsAsSheets));
    fit.pageHeight = wholePoints(document.pageHeight);
    // The outsets are converted at the scale the settings hold now, because the fitted scale is
    // known only after fitScale, which needs them.
    const Fixed inverseScale = settings.inverseScale;
    const Fixed scale = inverseScale > 0 ? inverseScale : kFixedOne;
    pageOutsets(scale, printFlags, pageMarkMargin(settings), fit.outsets);
    return fitScale(fit);
}

namespace {
// Dots as whole points at the resolution, rounded half away from zero; false past 16 bits.
bool pointsOfDots(int64_t dots, int32_t resolution, int16_t* out) {
    // Points are dots x 72 / resolution. Doubling both sides of the fraction makes half the
    // divisor equal to the resolution, so rounding stays in integers: 2550 dots at 300 per inch
    // give (367200 + 300) / 600 = 612.
    const int64_t twice = dots * 144;
    const int64_t points = twice >= 0 ? (twice + resolution) / (2 * int64_t(resolution))
                                      : -((-twice + resolution) / (2 * int64_t(resolution)));
    if (points < INT16_MIN || points > INT16_MAX) return false;
    *out = int16_t(points);
    return true;
}
}  // namespace

bool printerPageSize(const PrinterPageInfo& info, int16_t size[2]) {
    // The resolution is a divisor in pointsOfDots, so it must be checked first.
    if (info.resolution <= 0) return false;
    int16_t width, height;
    if (!pointsOfDots(info.pageWidth, info.resolution, &width) || !pointsOfDots(info.pageHeight, info.resolution, &height))
        return false;
    size[0] = width, size[1] = height;
    return true;
}

bool printerPaperRectangle(const PrinterPageInfo& info, int16_t rect[4]) {
    if (info.resolution <= 0) return false;
    int16_t width, height, left, top;
    if (!pointsOfDots(info.paperWidth, info.resolution, &width) || !pointsOfDots(info.paperHeight, info.resolution, &height) ||
        !pointsOfDots(info.marginLeft, info.resolution, &left) || !pointsOfDots(info.marginTop, info.resolution, &top))
        return false;
    // The paper from (0, 0), moved by the printable area's offset on it.
    IntRect paper{.left = 0, .top = 0, .right = width, .bottom = height};
    // The origin becomes the printable area's corner, so the paper's own corner turns negative.
    // Paper of 612 by 792 with a left margin of 18 and a top margin of 12 runs from -18 to 594
    // across and from -12 to 780 down.
    if (!IntRectOffset(&paper, -int32_t(left), -int32_t(top))) return false;
    rect[0] = paper.top, rect[1] = paper.left, rect[2] = paper.bottom, rect[3] = paper.right;
    return true;
}

namespace {
// An IntRect as the record's four sides (top, left, bottom, right), horizontal and vertical
// words exchanged when the job is not upright, scaled; false when a side is past 16 bits.
bool recordSides(const IntRect& r, bool upright, Fixed scale, int16_t out[4]) {
    const IntRect turned = upright ? r : IntRect{.left = r.top, .top = r.left, .right = r.bottom, .bottom = r.right};
    IntRect scaled{};
    if (!RectScale(turned, scale, &scaled)) return false;
    out[0] = scaled.top, out[1] = scaled.left, out[2] = scaled.bottom, out[3] = scaled.right;
    return true;
}
}  // namespace

bool computePaperRectangles(const PaperRectanglesRequest& request, int16_t paper[4], int16_t page[4],
                            FixedPoint* clipMove) {
    if (!request.described) return false;
    FixedPoint move{};
    // The differences are taken in 64 bits, since two Fixed bounds can lie further apart than 32
    // bits hold.
    const int64_t clipWidth = int64_t(request.clipBounds.right) - request.clipBounds.left;
    const int64_t clipHeight = int64_t(request.clipBounds.bottom) - request.clipBounds.top;
    if (request.clipped && (clipWidth < 0 || clipHeight < 0)) return false;
    if (request.customPaper) {
        int64_t width = wholePoints(request.customWidth), length = wholePoints(request.customLength);
        int64_t pageWidth = width, pageLength = length;
        if (request.clipped) {
            // The paper is the clip shape's size at the job's scale, turned with the job; the
            // page keeps the shape's own.
            pageWidth = wholePoints((clipWidth * request.scale) >> 16);
            pageLength = wholePoints((clipHeight * request.scale) >> 16);
            // Here the paper turns and the page does not: a scaled shape of 100 by 150 on a job
            // that is not upright gives paper of 150 by 100 and a page of 100 by 150.
            width = request.upright ? pageWidth : pageLength;
            length = request.upright ? pageLength : pageWidth;
        } else if (!request.upright) {
            // Without a clip shape it is the other way round: the paper keeps its custom size and
            // the page is turned.
            std::swap(pageWidth, pageLength);
        }
        // The sides are checked before they are narrowed to 16 bits; this also refuses negative
        // custom sizes.
        for (int64_t side : {width, length, pageWidth, pageLength})
            if (side < 0 || side > INT16_MAX) return false;
        const int16_t paperSides[4] = {0, 0, int16_t(length), int16_t(width)};
        const int16_t pageSides[4] = {0, 0, int16_t(pageLength), int16_t(pageWidth)};
        std::copy(paperSides, paperSides + 4, paper);
        std::copy(pageSides, pageSides + 4, page);
        if (clipMove) *clipMove = move;
        return true;
    }
    // Working copies keep the caller's rectangles unchanged if a later check fails.
    int16_t paperOut[4], pageOut[4];
    if (!recordSides(request.paper, request.upright, request.scale, paperOut) ||
        !recordSides(request.page, request.upright, request.scale, pageOut))
        return false;
    if (request.clipped) {
        // The page from its top left has the clip shape's size.
        const int64_t bottom = pageOut[0] + wholePoints(clipHeight), right = pageOut[1] + wholePoints(clipWidth);
        if (bottom > INT16_MAX || right > INT16_MAX) return false;
        pageOut[2] = int16_t(bottom), pageOut[3] = int16_t(right);
        // The shape moves to the paper's origin.
        const int64_t dh = int64_t(paperOut[1]) * kFixedOne - request.clipBounds.left;
        const int64_t dv = int64_t(paperOut[0]) * kFixedOne - request.clipBounds.top;
        if (dh < INT32_MIN || dh > INT32_MAX || dv < INT32_MIN || dv > INT32_MAX) return false;
        move.h = Fixed(dh), move.v = Fixed(dv);
    }
    std::copy(paperOut, paperOut + 4, paper);
    std::copy(pageOut, pageOut + 4, page);
    if (clipMove) *clipMove = move;
    return true;
}
