/*
 * Works out where a scaled page lands on an output sheet and writes the answer into a resizable
 * handle block. placePageOnSheetInHandle gathers settings, device and document facts through
 * placementInputsOf and passes them to computeSheetPlacement, which works from those inputs alone.
 * The steps there run in a fixed order: an automatic paper length needs the turned bleed and the
 * scaled page, centring needs the final paper, and the page's offset needs all of these.
 * layoutThumbnails comes last because it resizes the block and replaces the page rectangle.
 * Lengths are 16.16 Fixed values, while the stored rectangles are whole points.
 */
#include "output/sheet_placement.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "colour/colour_space_stack.h"
#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/print_layout_type.h"
#include "items/item_object.h"
#include "output/output_job.h"
#include "output/print_settings.h"
#include "toolbox/alerts.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kOne = 0x10000;
// Room an automatic tile keeps for its own marks, and the most tiles one way.
constexpr int32_t kTileRoom = 24;
// Added before the page on both axes; twice this equals kTileRoom.
constexpr int32_t kTileMargin = 12;
constexpr int32_t kMostTiles = 128;
constexpr int16_t kOffCentreShift = 18;
// Thumbnail rectangles are added ten at a time.
constexpr int32_t kThumbnailBatch = 10;
// The memory error's message.
constexpr int32_t kMemoryErrorMessage = memFullErr;

// A Fixed rounded to whole points by an arithmetic shift; whole points are 16-bit.
int16_t R(int64_t x) { return static_cast<int16_t>((x + 0x8000) >> 16); }
// The shift is done unsigned so that a negative coordinate is well defined: -1 becomes -0x10000.
// Values outside the 16-bit range do not fit a Fixed.
Fixed points(int32_t whole) { return static_cast<Fixed>(static_cast<uint32_t>(whole) << 16); }
int16_t i16(int32_t x) { return static_cast<int16_t>(x); }

// Scales every edge by a Fixed factor, rounded to whole points.
IntRect scaled(const IntRect& r, Fixed scale) {
    // The product is taken in 64 bits, because a 16-bit edge times a Fixed can pass 32 bits. An
    // edge of 612 at scale 0x8000 gives 306, and 613 gives 306.5, which rounds to 307.
    auto s = [scale](int16_t v) { return R(int64_t{v} * scale); };
    return IntRect{s(r.left), s(r.top), s(r.right), s(r.bottom)};
}
void offset(IntRect& r, int32_t dx, int32_t dy) {
    r.left = i16(r.left + dx);
    r.right = i16(r.right + dx);
    r.top = i16(r.top + dy);
    r.bottom = i16(r.bottom + dy);
}

// The paper or imageable area as Fixed edges.
struct Area {
    Fixed left = 0, top = 0, right = 0, bottom = 0;
};
Area areaOf(const IntRect& r) { return Area{points(r.left), points(r.top), points(r.right), points(r.bottom)}; }
// Exchanges the top and left edges and the bottom and right ones (a turn to landscape).
void turn(Area& a) {
    std::swap(a.left, a.top);
    std::swap(a.right, a.bottom);
}

// Rounds the quotient up and expects both arguments to be positive: 9840 over 800 is 9839 / 800 +
// 1 = 13.
int32_t ceilDivide(int64_t x, int64_t a) { return static_cast<int32_t>((x - 1) / a + 1); }

// The placement's thumbnail grid, rows of spreads across the imageable area. Answers
// memFullErr when the block could not grow; the rectangles laid out so far stay.
OSErr layoutThumbnails(Handle placement, const Area& imageable, Fixed scale, const PlacementInputs& in,
                       PlacementForm form, bool landscape) {
    OSErr result = noErr;
    const SheetDocument& doc = in.document;
    // Room for the first ten is taken before any pointer into the block, since a resize may move
    // it.
    if (HandleResize(placement, kSheetPlacementSize + kThumbnailBatch * 8) != noErr) return memFullErr;
    int32_t room = kThumbnailBatch;
    SheetPlacement* p = HandleAs<SheetPlacement>(placement);
    // With thumbnails the page rectangle becomes the whole sheet, replacing the single page's
    // place computed earlier.
    p->pageRect = IntRect{0, 0, R(p->paperWidth), R(p->paperHeight)};
    const int32_t pw = R(FixedMultiply(p->pageWidth, scale));
    const int32_t ph = R(FixedMultiply(p->pageHeight, scale));
    int32_t widest = 1;
    for (int16_t pages : doc.spreadPages) widest = std::max<int32_t>(widest, pages);

    // The reduction keeps the widest spread and a page's height inside the area; an area
    // of ten points or less leaves no room for any thumbnail.
    const int64_t spreadWidth = int64_t{pw + 2} * widest + 2;
    // Held in eighths of a point, with ten points (80 eighths) taken off: a width of 110 points
    // gives 800. The same figure then serves as the limit for a reduction to one eighth.
    const int64_t aw = ((int64_t{imageable.right - imageable.left} * 8 + 0x8000) >> 16) - 80;
    const int64_t ah = ((int64_t{imageable.bottom - imageable.top} * 8 + 0x8000) >> 16) - 80;
    if (aw <= 0 || ah <= 0) {
        HandleResize(placement, kSheetPlacementSize);
        return noErr;
    }
    // The divisor is never below 8. A spread width of 1230 against 800 eighths (100 usable points)
    // needs 9840 / 800, rounded up to 13, and 1230 / 13 is about 95 points, which fits. Had the
    // eighths been 1230 or more, 8 would do.
    const int32_t rx = aw < spreadWidth ? ceilDivide(8 * spreadWidth, aw) : 8;
    const int32_t ry = ah < ph + 4 ? ceilDivide(8 * (int64_t{ph} + 4), ah) : 8;
    const int32_t r = std::max({rx, ry, 8});
    // Whole division, so the gap is 5 points at a divisor of 8 and vanishes once the divisor
    // passes 40.
    const int32_t gap = 40 / r;
    // Thirty-six points at the page's own scale, used both between neighbours in a row and between
    // rows.
    const int32_t label = R(FixedDivide(36 * kOne, in.settings->inverseScale));

    const Fixed reduce = FixedDivide(kOne, points(r));
    IntRect first = scaled(IntRect{0, 0, i16(pw), i16(ph)}, reduce);
    offset(first, R(p->leftMargin) + gap, R(p->topMargin) + gap);
    const int32_t tw = first.right - first.left;
    const int32_t th = first.bottom - first.top;
    const int32_t rowLeft = first.left;
    const int32_t rightLimit = R(imageable.right) - 2 * gap;
    const int32_t bottomLimit = R(imageable.bottom) - 2 * gap;
    // The handle form lays landscape thumbnails out across the turned sheet, whose width
    // is the unturned paper's height: that is the far edge they are stored from.
    const int32_t farEdge = R(p->paperHeight);

    int32_t left = first.left, top = first.top;
    int16_t count = 0;
    for (int16_t pages : doc.spreadPages) {
        // A spread recorded with no pages still takes the width of one page.
        const int32_t n = std::max<int32_t>(pages, 1);
        IntRect t{i16(left), i16(top), i16(left + tw * n), i16(top + th)};
        // A spread that would cross the right limit starts a new row and is measured again there.
        if (t.right > rightLimit) {
            left = rowLeft;
            top += th + label;
            t = IntRect{i16(left), i16(top), i16(left + tw * n), i16(top + th)};
        }
        // Still too wide at the start of a row, or below the last row: this spread and those after
        // it are left out, and the result stays noErr.
        if (t.right > rightLimit || t.bottom > bottomLimit) break;
        if (count == room) {
            if (HandleResize(placement, kSheetPlacementSize + (room + kThumbnailBatch) * 8) != noErr) {
                result = memFullErr;
                break;
            }
            room += kThumbnailBatch;
        }
        IntRect stored = t;
        if (form == PlacementForm::handle && landscape) {
            // Into the unturned frame: across becomes the distance from the paper's far edge.
            stored = IntRect{t.top, i16(farEdge - t.right), t.bottom, i16(farEdge - t.left)};
        }
        // Fetched again on each pass, as the resize above may have moved the block and left the
        // earlier pointer stale.
        p = HandleAs<SheetPlacement>(placement);
        std::memcpy(*placement + kSheetPlacementSize + count * 8, &stored, 8);
        // The count rises only after its rectangle is written, so it matches the stored rectangles
        // even when a later resize fails.
        p->thumbnailCount = ++count;
        left = t.right + label;
    }
    // Gives back the unused part of the last batch, so the block's size agrees with
    // thumbnailCount.
    HandleResize(placement, kSheetPlacementSize + count * 8);
    return result;
}

}  // namespace

int32_t pagePositionTextId(uint32_t extraFlags) {
    switch (extraFlags & kExtraPagePositionMask) {
    case kPositionNone: return 74;
    case kPositionCentredAcross: return 76;
    case kPositionCentredDown: return 77;
    default: return 75;
    }
}

bool lookUpPaperSize(const SheetDevice& device, int16_t paperSizeId, IntRect* paper, IntRect* imageable) {
    if (device.paperSizes.empty()) return false;
    // Ids count from 1, so id 3 reads entry 2 of the table.
    const size_t id = paperSizeId <= 0 || static_cast<size_t>(paperSizeId) > device.paperSizes.size()
                          ? 1
                          : static_cast<size_t>(paperSizeId);
    *paper = device.paperSizes[id - 1].paper;
    *imageable = device.paperSizes[id - 1].imageable;
    return true;
}

// Only the horizontal value is wrapped, as the pages of a spread lie side by side: 700 points from
// the spread's origin on 612-point pages becomes 88. The remainder keeps its sign, so a point left
// of the origin stays negative. The width test avoids a division by zero.
void wrapPointToTile(const SheetDocument& document, Fixed* h, Fixed* v) {
    *h -= document.spreadOriginH;
    *v -= document.spreadOriginV;
    if (document.pageWidth > 0) *h %= document.pageWidth;
}

// Changes the caller's bleed array in place, so a second call needs the original values again or
// they are turned twice. If the first resize fails, the bleed is still untouched.
OSErr computeSheetPlacement(Handle placement, Fixed bleed[4], const PlacementInputs& in, PlacementForm form) {
    const PrintSettings& s = *in.settings;
    const SheetDocument& doc = in.document;
    const SheetDevice& device = in.device;
    // Shrinking to the fixed part drops the thumbnails of an earlier computation. The pointer
    // taken next serves up to the thumbnail step, which fetches its own after resizing.
    if (HandleResize(placement, kSheetPlacementSize) != noErr) return memFullErr;
    SheetPlacement* p = HandleAs<SheetPlacement>(placement);
    const uint32_t out = s.outputFlags;
    const bool landscape = !(out & kOutputPortrait);
    const uint32_t markStyle = (out & kOutputMarkStyleMask) >> kOutputMarkStyleShift;
    const bool marks = markStyle != 0;
    // Tiling is a two-bit field compared as a whole; with both bits set, neither manual nor
    // automatic tiling applies.
    const bool manual = (out & kOutputTilingMask) == kOutputManualTiling;
    const bool automatic = (out & kOutputTilingMask) == kOutputAutomaticTiling;
    const bool thumbnails = out & kOutputThumbnails;
    const bool spreads = out & kOutputSpreads;

    // 1. Flags.
    uint32_t flags = 0;
    if (marks) flags |= kPlacementMarks;
    if (manual) flags |= kPlacementManualTiling;
    if (automatic) flags |= kPlacementAutomaticTiling;
    if (thumbnails) flags |= kPlacementThumbnails;
    if (spreads) flags |= kPlacementSpreads;
    if (doc.facingPages) flags |= kPlacementFacingPages;

    // 2, 3. Scale, and the bleed turned with the page.
    const Fixed scale = FixedDivide(kOne, s.inverseScale);
    // Flips come before the quarter turn because they are expressed in the unturned page's edges.
    // Top 1, bottom 2, left 3, right 4 in landscape becomes top 3, bottom 4, left 2, right 1; with
    // a horizontal flip first, top would be 4 and bottom 3.
    if (out & kOutputFlipHorizontal) std::swap(bleed[kBleedLeft], bleed[kBleedRight]);
    if (out & kOutputFlipVertical) std::swap(bleed[kBleedTop], bleed[kBleedBottom]);
    if (landscape) {
        const Fixed top = bleed[kBleedTop], bottom = bleed[kBleedBottom];
        const Fixed left = bleed[kBleedLeft], right = bleed[kBleedRight];
        bleed[kBleedTop] = left;
        bleed[kBleedLeft] = bottom;
        bleed[kBleedBottom] = right;
        bleed[kBleedRight] = top;
    }

    // 4. The page, or two pages side by side.
    p->pageWidth = doc.pageWidth;
    p->pageHeight = doc.pageHeight;
    IntRect page{0, 0, R(doc.pageWidth), R(doc.pageHeight)};
    if (spreads && doc.facingPages) page.right = i16(page.right + R(doc.pageWidth));
    page = scaled(page, scale);
    // From here on W and H follow the sheet in the handle form; in the preview form they stay
    // those of the unturned page, and the paper is turned instead.
    if (form == PlacementForm::handle && landscape) {
        std::swap(page.left, page.top);
        std::swap(page.right, page.bottom);
    }
    const int32_t W = page.right - page.left;
    const int32_t H = page.bottom - page.top;

    // The reach of a crop mark from the page edge.
    const Fixed cropLength = std::max(points(in.minimumCropMark), Fixed{s.markLength});
    const Fixed reach = s.markOffset + cropLength;

    // 5, 6. Paper and imageable area.
    p->paperOffset = p->pageGap = 0;
    Area paper, imageable;
    // Custom paper needs a described device that allows a paper choice and custom sizes, and a
    // size id of 0. Without custom sizes, id 0 goes to the table and is read as the first entry.
    const bool customPaper = (device.flagByte & kDevicePapersFromDescription) && !(device.flags & kDeviceNoPaperChoice) &&
                             (device.flags & kDeviceCustomPaper) && s.paperSizeId == 0;
    if (!(device.flagByte & kDevicePapersFromDescription) || (device.flags & kDeviceNoPaperChoice)) {
        paper = areaOf(device.paper);
        imageable = areaOf(device.imageable);
    } else if (!customPaper) {
        IntRect pr{}, ir{};
        // When the device lists no sizes, both areas keep their zero edges, so paper size and
        // margins come out as zero.
        if (lookUpPaperSize(device, s.paperSizeId, &pr, &ir)) {
            paper = areaOf(pr);
            imageable = areaOf(ir);
        }
    } else {
        p->paperOffset = s.paperOffset;
        p->pageGap = s.pageGap;
        flags |= kPlacementCustomPaper;
        int64_t length = s.customPaperLength;
        if (s.extraFlags & kExtraAutomaticPaperLength) {
            // The length runs along the page's vertical extent on the sheet. In the preview form
            // the landscape page has not been turned, so that extent is still W.
            const bool turnedPaper = form == PlacementForm::preview && landscape;
            length = int64_t{turnedPaper ? W : H} << 16;
            // Manual tiling of single pages starts at the ruler origin, so the part of the page
            // before it needs no paper.
            if (manual && !spreads) {
                Fixed h = doc.rulerH, v = doc.rulerV;
                if (doc.rulerSpreadRelative) wrapPointToTile(doc, &h, &v);
                length -= FixedMultiply(landscape ? h : v, scale);
            }
            // Each end takes the larger of its bleed and the mark reach, not their sum. A
            // 792-point page with bleeds of 9 and a reach of 24 needs 840 points, or 864 with
            // automatic tiling; a device maximum of 800 would then cut it to 800.
            if (marks)
                length += int64_t{std::max(bleed[kBleedTop], reach)} + std::max(bleed[kBleedBottom], reach);
            else
                length += int64_t{bleed[kBleedTop]} + bleed[kBleedBottom];
            if (automatic) length += kTileRoom * int64_t{kOne};
            if (device.maxPaperLength > 0 && length > points(device.maxPaperLength))
                length = points(device.maxPaperLength);
        }
        // The sum is kept in 64 bits and is limited to the Fixed range only here, so an oversized
        // length saturates instead of wrapping.
        const Fixed L = static_cast<Fixed>(std::clamp<int64_t>(length, kFixedMin, kFixedMax));
        paper = Area{0, 0, s.customPaperWidth, L};
        // Custom paper is imageable to its edges, so its margins are zero.
        imageable = paper;
    }
    // 7. The preview turns the sheet, not the page.
    if (form == PlacementForm::preview && landscape) {
        turn(paper);
        turn(imageable);
    }

    // 8. Paper size and margins.
    p->paperWidth = paper.right - paper.left;
    p->paperHeight = paper.bottom - paper.top;
    // Absolute differences, so the margin is positive whichever rectangle starts at zero: paper
    // from -18 and imageable from 0 gives a left margin of 18.
    p->leftMargin = std::abs(paper.left - imageable.left);
    p->topMargin = std::abs(paper.top - imageable.top);
    p->rightMargin = std::abs(paper.right - imageable.right);
    p->bottomMargin = std::abs(paper.bottom - imageable.bottom);

    // 9. Centring.
    const uint32_t position = s.extraFlags & kExtraPagePositionMask;
    int32_t cx = 0, cy = 0;
    if (position != kPositionNone && position != kPositionCentredDown)
        cx = (R(int64_t{imageable.right} - imageable.left) - W) / 2;
    if (position != kPositionNone && position != kPositionCentredAcross)
        cy = (R(int64_t{imageable.bottom} - imageable.top) - H) / 2;

    // 10. An uncentred page without marks or tiling sits at the paper's corner.
    const bool tiling = manual || automatic;
    int32_t mx = 0, my = 0;
    if (marks || tiling) {
        mx = R(p->leftMargin);
        my = R(p->topMargin);
    } else {
        if (cx != 0) mx = R(p->leftMargin);
        if (cy != 0) my = R(p->topMargin);
    }

    // 11. Room for bleed and marks.
    int32_t ex = 0, ey = 0;
    // Custom paper leaves room for the bleed even without marks, while a fixed sheet makes room
    // only for marks.
    if (flags & kPlacementCustomPaper) {
        ex = marks ? std::max(R(bleed[kBleedLeft]), R(reach)) : R(bleed[kBleedLeft]);
        ey = marks ? std::max(R(bleed[kBleedTop]), R(reach)) : R(bleed[kBleedTop]);
    } else if (marks) {
        ex = ey = R(reach);
    }
    if (automatic) {
        ex += kTileMargin;
        ey += kTileMargin;
    }
    // Drops the room along the centred axis, because adding it would push the page off the centre
    // found above.
    if (position == kPositionCentred) ex = ey = 0;
    if (position == kPositionCentredAcross) ex = 0;
    if (position == kPositionCentredDown) ey = 0;

    // 12, 13. Tiles and the manual tiling's origin.
    p->tilesAcross = p->tilesDown = 1;
    p->overlapAcross = p->overlapDown = 0;
    int32_t ox = 0, oy = 0;
    // Moves the page up and left so that the ruler origin meets the start of the sheet: an origin
    // 100 points across at half scale gives -50.
    if (manual) {
        Fixed h = doc.rulerH, v = doc.rulerV;
        if (doc.rulerSpreadRelative) {
            if (spreads) {
                h -= doc.spreadOriginH;
                v -= doc.spreadOriginV;
            } else {
                wrapPointToTile(doc, &h, &v);
            }
        }
        ox = -R(FixedMultiply(h, scale));
        oy = -R(FixedMultiply(v, scale));
    }

    // 14. Automatic tiling: the fewest tiles whose overlap is at least the wanted one.
    if (automatic) {
        // Handles one axis at a time. With n + 1 tiles there are n joins; the total extent T and
        // 24 points for each join are taken from the combined tile length, and the rest is shared
        // among the joins as overlap. For T 1150, P 576 and a wanted overlap of 18, two tiles give
        // -22, so three are used with an overlap of (1728 - 48 - 1150) / 2 = 265.
        auto tile = [&](int32_t extent, Fixed before, Fixed after, Fixed imageableFar, int16_t* tiles, int16_t* overlap) {
            const int32_t side = marks ? std::max(R(before), R(reach)) + std::max(R(after), R(reach))
                                       : R(before) + R(after);
            const int64_t T = int64_t{extent} + side + kTileRoom;
            const int64_t P = R(imageableFar);
            // One tile is enough; the count of 1 and overlap of 0 set beforehand stay.
            if (T <= P) return;
            const int64_t o = R(s.tileOverlap);
            const int64_t minimum = T > o ? o : 0;
            int64_t v = 0;
            int32_t count = 1;
            for (int64_t n = 1; n <= kMostTiles; ++n) {
                v = ((n + 1) * P - kTileRoom * n - T) / n;
                if (n == kMostTiles) break;
                if (v >= minimum) {
                    count = static_cast<int32_t>(n + 1);
                    break;
                }
            }
            *tiles = i16(count);
            *overlap = (out & kOutputAbsoluteOverlap) && T > o ? i16(static_cast<int32_t>(o)) : i16(static_cast<int32_t>(v));
        };
        tile(W, bleed[kBleedLeft], bleed[kBleedRight], imageable.right, &p->tilesAcross, &p->overlapAcross);
        tile(H, bleed[kBleedTop], bleed[kBleedBottom], imageable.bottom, &p->tilesDown, &p->overlapDown);
    }

    // 15-17. The page at its place, and the room of its marks.
    offset(page, ox + ex + mx + cx, oy + ey + my + cy);
    p->pageRect = page;
    IntRect marked = page;
    if (marks) {
        p->markReach = R(reach);
        p->markLength = R(cropLength);
        p->markShift = markStyle == 2 ? kOffCentreShift : 0;
        marked = IntRect{i16(page.left - p->markReach), i16(page.top - p->markReach), i16(page.right + p->markReach),
                         i16(page.bottom + p->markReach)};
    } else {
        p->markReach = p->markLength = p->markShift = 0;
    }
    // The marked area's top-left corner is tied to the tile's start rather than to the page, which
    // the ruler origin may have moved off the sheet. The right and bottom edges still follow the
    // page.
    if (manual) {
        marked.left = i16(R(p->leftMargin) - p->markReach + ex);
        marked.top = i16(R(p->topMargin) - p->markReach + ey);
    }
    p->markedRect = marked;
    p->placementFlags = flags;

    // 18. Thumbnails.
    p->thumbnailCount = 0;
    if (!thumbnails) return noErr;
    // Shifts the area by the margins: for paper starting at -18 and an imageable area starting at
    // 0, the left edge becomes 18, measured from the paper's corner.
    Area moved = imageable;
    moved.left += p->leftMargin;
    moved.right += p->leftMargin;
    moved.top += p->topMargin;
    moved.bottom += p->topMargin;
    if (form == PlacementForm::handle && landscape) turn(moved);
    return layoutThumbnails(placement, moved, scale, in, form, landscape);
}

// Without a record the defaults remain, which means zero rectangles and no sizes. The size table
// is copied out, so the result does not depend on the handle afterwards.
SheetDevice sheetDeviceOf(const OutputDeviceRecord* record) {
    SheetDevice device;
    if (!record) return device;
    device.flags = record->stateFlags;
    device.flagByte = record->flags[0];
    device.maxPaperLength = record->maxPaperLength;
    device.paper = record->paper;
    device.imageable = record->imageable;
    if (record->paperSizes) {
        // Counts whole records; leftover bytes at the end of the handle are ignored.
        const int32_t n = HandleSize(record->paperSizes) / static_cast<int32_t>(sizeof(DevicePaperSize));
        device.paperSizes.resize(static_cast<size_t>(n));
        std::memcpy(device.paperSizes.data(), *record->paperSizes, static_cast<size_t>(n) * sizeof(DevicePaperSize));
    }
    return device;
}

SheetDocument sheetDocumentOf(DocumentRecord* record) {
    SheetDocument doc;
    // Without a document the page has zero size and there are no spreads to lay out.
    if (!record) return doc;
    doc.pageWidth = record->settings.pageWidth;
    // The layout's page values give the height; a layout without them has letter pages.
    doc.pageHeight = 792 * kOne;
    if (const PageSetupValues* values = printLayoutPage(record->documentId))
        if (values->height > 0) doc.pageHeight = values->height;
    doc.facingPages = record->settings.layoutFlags & kFacingPagesFlag;
    doc.rulerH = record->rulerOrigins.zeroH;
    doc.rulerV = record->rulerOrigins.zeroV;
    doc.rulerSpreadRelative = record->rulerOrigins.flags & kRulersMeasureSpreads;
    doc.spreadOriginH = record->rulerOrigins.spreadOriginH;
    doc.spreadOriginV = record->rulerOrigins.spreadOriginV;
    const int32_t spreads = spreadCountOf(*record, false);
    int32_t pagesLeft = documentPageCount(*record);
    // The document's page count caps the running total: five pages over spreads of 1, 2, 2 and 2
    // yield 1, 2, 2 and stop. A negative page count is read as zero but still adds an entry.
    for (int32_t n = 1; n <= spreads && pagesLeft > 0; ++n) {
        const SpreadRecord* spread = documentSpreadAt(*record, n);
        if (!spread) break;
        const int32_t pages = std::min<int32_t>(std::max<int16_t>(spreadPageCount(*spread), 0), pagesLeft);
        pagesLeft -= pages;
        doc.spreadPages.push_back(static_cast<int16_t>(pages));
    }
    return doc;
}

PlacementInputs placementInputsOf(const PrintSettings* settings, const OutputDeviceRecord* device,
                                  DocumentRecord* document) {
    PlacementInputs in;
    // Only the pointer is kept, so the settings must outlive the returned inputs; device and
    // document facts are held by value.
    in.settings = settings;
    in.device = sheetDeviceOf(device);
    in.document = sheetDocumentOf(document);
    // The shift drops any fraction rather than rounding: 17.75 points becomes 17.
    in.minimumCropMark = static_cast<int16_t>(preferenceMarkPoints(kPrefMarkLengthByte) >> 16);
    return in;
}

void placePageOnSheetInHandle(Handle placement, Fixed bleed[4]) {
    const OutputSetup* setup = currentOutputSetup();
    // Leaves both the block and the bleed as they were when something needed is absent.
    if (!placement || !setup || !setup->printSettings) return;
    const PlacementInputs in = placementInputsOf(setup->printSettings, setup->device, currentDocument());
    // The block grows with its thumbnails, so it moves freely while it is computed and
    // gets its lock state back after.
    const uint8_t state = HandleSaveState(placement);
    HandleUnlock(placement);
    const OSErr result = computeSheetPlacement(placement, bleed, in, PlacementForm::handle);
    // Runs on failure too, and before the message, so the caller gets its lock state back either
    // way.
    HandleRestoreState(placement, state);
    if (result != noErr) ShowErrorMessage(kMemoryErrorMessage);
}
