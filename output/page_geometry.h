// The page geometry of a print job: the widest spread, the scale that fits its pages on the
// paper, and the paper length a roll needs for the largest page. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

struct OutputDeviceRecord;
struct PrinterPageInfo;
struct PrintSettings;
struct SheetDocument;

// a / b as a Fixed ratio; 0 when either is not positive, the largest Fixed when the ratio
// is past it (one past the limits stays past them, whatever the widths of a and b).
Fixed FixedRatio(int64_t a, int64_t b);

// The room (whole points) the settings' paper leaves for pages: the printable area of the
// description's paper, or the custom paper; without a description the custom paper when it
// has a size, else the printer's page size (width, height; null when the printer gives none).
// Width and height exchanged when bit 31 of the print flags is clear. False when the
// settings name no paper that is known.
bool pageSizeOfRequest(const OutputDeviceRecord* device, const PrintSettings& settings, uint32_t printFlags,
                       const int16_t* printerPage, int32_t* width, int32_t* height);

// The printer's page information in whole points (each dot value v as v x 72 / resolution,
// rounded): its printable size (width, height), and its paper (top, left, bottom, right)
// relative to the printable area. Both are the paper as the printer feeds it; the readers
// turn it with the job, as every paper. False for a resolution that is not positive or a
// value wider than 16 bits.
bool printerPageSize(const PrinterPageInfo& info, int16_t size[2]);
bool printerPaperRectangle(const PrinterPageInfo& info, int16_t rect[4]);

// The widest spread in document units: the page width times the most pages of a spread when
// spreads print as sheets, else the page width. 64 bits: no product is cut.
int64_t widestSpreadWidth(const SheetDocument& document, bool spreadsAsSheets);

// The outsets (top, left, bottom, right) modules give a page (hook 305), in paper units
// unless the modules say they already are; with page marks on, each is at least the marks'
// margin.
void pageOutsets(Fixed scale, uint32_t printFlags, Fixed markMargin, Fixed outsets[4]);

struct PageFitRequest {
    // Whole points: the widest spread (or page), the page height, the paper's printable size.
    int64_t pageWidth = 0, pageHeight = 0;
    int64_t availableWidth = 0, availableHeight = 0;
    // The outsets of the page (top, left, bottom, right) in points, marks' room included.
    Fixed outsets[4] = {};
    // Taken off a fit above it before the limits.
    Fixed fitMargin = 0;
};

// The job's scale (document size per printed size) that fits the page: the smaller ratio of
// room to page (a side without room does not count), held within 25 % and 400 % and brought
// to a whole percent; the scale is 100 / that percent.
Fixed fitScale(const PageFitRequest& request);

struct PageExtentRequest {
    // Document units: the page size, and the most pages of a spread the page list names
    // (spreads as sheets; else 1).
    Fixed pageWidth = 0, pageHeight = 0;
    int32_t spreadPages = 1;
    uint32_t printFlags = 0;
    // With manual tiling: the margins taken off the length and the cross size (before the
    // orientation exchanges them).
    Fixed tileMargins[2] = {};
    Fixed scale = 0x10000;  // document size per printed size
    Fixed outsets[4] = {};  // top, left, bottom, right in paper units, marks' room included
    Fixed paperWidth = 0;   // the roll's width, for automatic tiling
    int32_t lengthLimit = 0;  // whole points; 0: no limit
};

// The paper length (Fixed points, 64 bits wide) a roll needs for the largest page: the page's
// length along the roll at the job's scale, its outsets along it, 24 points more when
// automatic tiling lays tiles across a page wider than the roll; at most the limit.
int64_t largestPageExtent(const PageExtentRequest& request);

// The marks' margin of a page: the larger of the preferences' mark distance and the
// settings' mark offset, plus the mark length.
Fixed pageMarkMargin(const PrintSettings& settings);

// The scale (document size per printed size) that fits the document's widest spread on the
// settings' paper; 0 when the settings name no paper that is known.
Fixed fittedScaleOf(const SheetDocument& document, const OutputDeviceRecord* device, const PrintSettings& settings,
                    uint32_t printFlags, const int16_t* printerPage = nullptr);

struct PaperRectanglesRequest {
    // The printer description chooses the paper: its paper record (paper and printable
    // area, whole points) for a paper size, or custom paper of the given size (Fixed points;
    // the length is the roll's, automatic or not).
    bool described = false, customPaper = false;
    IntRect paper{}, page{};
    Fixed customWidth = 0, customLength = 0;
    bool upright = false;   // print flags bit 31
    Fixed scale = 0x10000;  // document size per printed size
    // The job's clip shape, by its bounds (document units), when it has one.
    bool clipped = false;
    FixedRect clipBounds{};
};
// The paper and page rectangles (top, left, bottom, right, as the printer record keeps
// them) of the job: custom paper from (0, 0), its page the same size, turned when the job
// is not upright; a described paper size's rectangles, turned likewise and scaled by the
// job's scale. A clip shape gives custom paper and its page the shape's size at the job's
// scale (the paper turned when the job is not upright), and a described paper's page the
// shape's size from its top left, and *clipMove (when given) the move that puts the
// shape's bounds at the paper's origin ((0, 0) in the other cases). False when the
// description does not choose the paper (the printer record keeps the job's own), or when
// a side does not fit 16 bits or the move 32.
bool computePaperRectangles(const PaperRectanglesRequest& request, int16_t paper[4], int16_t page[4],
                            FixedPoint* clipMove = nullptr);
