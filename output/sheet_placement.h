// Where a page (or spread) falls on the output sheet: the paper and its imageable area,
// the scaled page after orientation and flips, the room of bleed and marks, centring,
// custom (roll) paper, tiles and thumbnails. The result is a SheetPlacement block in a
// Handle that its caller owns; the print dialog's preview keeps one.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

struct PrintSettings;
struct OutputDeviceRecord;
class DocumentRecord;

// The fixed part of a placement; thumbnailCount IntRects follow it. Rectangles are whole
// points with the paper's top-left corner at (0, 0).
#define SHEET_PLACEMENT_FIELDS(FIELD)      \
    FIELD(pageRect, 0, IntRect, swap)      \
    FIELD(markedRect, 8, IntRect, swap)    \
    FIELD(paperWidth, 16, Fixed, swap)     \
    FIELD(paperHeight, 20, Fixed, swap)    \
    FIELD(leftMargin, 24, Fixed, swap)     \
    FIELD(topMargin, 28, Fixed, swap)      \
    FIELD(rightMargin, 32, Fixed, swap)    \
    FIELD(bottomMargin, 36, Fixed, swap)   \
    FIELD(paperOffset, 40, Fixed, swap)    \
    FIELD(pageGap, 44, Fixed, swap)        \
    FIELD(pageWidth, 48, Fixed, swap)      \
    FIELD(pageHeight, 52, Fixed, swap)     \
    FIELD(tilesAcross, 56, int16_t, swap)  \
    FIELD(tilesDown, 58, int16_t, swap)    \
    FIELD(overlapAcross, 60, int16_t, swap) \
    FIELD(overlapDown, 62, int16_t, swap)  \
    FIELD(markReach, 64, int16_t, swap)    \
    FIELD(markLength, 66, int16_t, swap)   \
    FIELD(markShift, 68, int16_t, swap)    \
    FIELD(thumbnailCount, 70, int16_t, swap) \
    FIELD(placementFlags, 72, uint32_t, swap)
GALLEY_RECORD(SheetPlacement, 76, SHEET_PLACEMENT_FIELDS)
constexpr int32_t kSheetPlacementSize = 76;

// placementFlags; every other bit is cleared by each computation.
constexpr uint32_t kPlacementCustomPaper = 0x1;
constexpr uint32_t kPlacementMarks = 0x2;
constexpr uint32_t kPlacementMarksDrawable = 0x4;  // set by the preview's mapping
constexpr uint32_t kPlacementManualTiling = 0x8;
constexpr uint32_t kPlacementAutomaticTiling = 0x10;
constexpr uint32_t kPlacementThumbnails = 0x20;
constexpr uint32_t kPlacementSpreads = 0x40;
constexpr uint32_t kPlacementFacingPages = 0x80;

// outputFlags and extraFlags of the print settings that the placement reads.
constexpr uint32_t kOutputLayoutOption = 1u << 2;
constexpr uint32_t kOutputSpreads = 0x8;
constexpr uint32_t kOutputThumbnails = 0x10;
constexpr uint32_t kOutputOption6 = 1u << 6;
constexpr uint32_t kOutputMarkStyleMask = 0x600;
constexpr int kOutputMarkStyleShift = 9;
constexpr uint32_t kOutputTilingMask = 0x1800;
constexpr int kOutputTilingShift = 11;
constexpr uint32_t kOutputManualTiling = 0x800;
constexpr uint32_t kOutputAutomaticTiling = 0x1000;
constexpr uint32_t kOutputAbsoluteOverlap = 0x2000;
constexpr uint32_t kOutputFlipHorizontal = 0x80000;
constexpr uint32_t kOutputFlipVertical = 0x100000;
constexpr uint32_t kOutputNegative = 0x200000;
constexpr uint32_t kOutputFitToPaper = 1u << 30;
constexpr uint32_t kOutputPortrait = 0x80000000;
constexpr uint32_t kExtraPagePositionMask = 0x7;
enum : uint32_t { kPositionNone = 0, kPositionCentred = 1, kPositionCentredAcross = 2, kPositionCentredDown = 3 };
// The panes' word for the page position of the extra flags: 75 centred, 76 centred across,
// 77 centred down, 74 not centred. The values 4 to 7 centre both ways when placed, so they
// read as centred.
int32_t pagePositionTextId(uint32_t extraFlags);

// The bleed beyond each page edge, in this order.
enum { kBleedTop = 0, kBleedBottom = 1, kBleedLeft = 2, kBleedRight = 3 };

// One paper size of a device: its sheet and imageable area (whole points) and its name
// (zero-terminated; the page shows it, and a longer name is cut).
#define DEVICE_PAPER_SIZE_FIELDS(FIELD) \
    FIELD(paper, 0, IntRect, swap)      \
    FIELD(imageable, 8, IntRect, swap)  \
    FIELD(name, 16, char[112], keep)
GALLEY_RECORD(DevicePaperSize, 128, DEVICE_PAPER_SIZE_FIELDS)

// What the placement reads of the chosen printer.
struct SheetDevice {
    uint32_t flags = 0;        // bit 0 no paper choice (its own rectangles); bit 1 custom sizes
    uint8_t flagByte = 0;      // 0x10: paper sizes come from the printer description
    int16_t maxPaperLength = 0;  // whole points, 0 for none
    IntRect paper{}, imageable{};
    std::vector<DevicePaperSize> paperSizes;
};
constexpr uint32_t kDeviceNoPaperChoice = 0x1;
constexpr uint32_t kDeviceCustomPaper = 0x2;
constexpr uint8_t kDevicePapersFromDescription = 0x10;

// What the placement reads of the document.
struct SheetDocument {
    Fixed pageWidth = 0, pageHeight = 0;
    bool facingPages = false;
    Fixed rulerH = 0, rulerV = 0;  // the ruler origin
    bool rulerSpreadRelative = false;
    Fixed spreadOriginH = 0, spreadOriginV = 0;
    std::vector<int16_t> spreadPages;  // pages of each document spread, first spread first
};

// The two forms of the computation: the preview's turns the paper in landscape and
// lays thumbnails out on the turned sheet; the handle form turns the page instead and
// stores thumbnails in the unturned frame.
enum class PlacementForm { preview, handle };

struct PlacementInputs {
    const PrintSettings* settings = nullptr;
    SheetDevice device;
    SheetDocument document;
    int16_t minimumCropMark = 0;  // whole points
};

// Computes the placement into the handle (resized to the fixed part and its thumbnails)
// and turns the caller's four bleed values by the flips and the orientation. Answers
// noErr, or memFullErr when the thumbnails could not all be stored (those laid out stay).
OSErr computeSheetPlacement(Handle placement, Fixed bleed[4], const PlacementInputs& in, PlacementForm form);

// The paper and imageable rectangles of a size id; an id of 0 or beyond the table is read
// as 1. False, with both left unset, when the device has no sizes.
bool lookUpPaperSize(const SheetDevice& device, int16_t paperSizeId, IntRect* paper, IntRect* imageable);
// Makes a spread-relative ruler origin page-relative.
void wrapPointToTile(const SheetDocument& document, Fixed* h, Fixed* v);

// The device facts of a job's device record.
SheetDevice sheetDeviceOf(const OutputDeviceRecord* device);
// The document facts (none without a document).
SheetDocument sheetDocumentOf(DocumentRecord* document);
// Everything the computation reads, from the settings, the device and the document.
PlacementInputs placementInputsOf(const PrintSettings* settings, const OutputDeviceRecord* device,
                                  DocumentRecord* document);

// The handle form over the current document and the current output set-up's settings
// and device; the handle's lock state is kept. A failure to store the
// thumbnails shows the memory error. Nothing without a set-up.
void placePageOnSheetInHandle(Handle placement, Fixed bleed[4]);
