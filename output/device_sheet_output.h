// Sheets of a print job drawn on a printer that is not driven with PostScript: each sheet's
// items go through a render device of the layout view code (the drawing that shows them on
// the screen) onto the printer's page surface, and the crop marks and registration targets
// are drawn with the canvas's lines and ovals instead of PostScript.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/output_passes.h"
#include "output/sheet_output.h"
#include "toolbox/types.h"

class DrawingSurface;
class ItemObject;
class LayoutView;
class PrintDevice;
class ProgressTracker;
class RenderCanvas;
class RenderDevice;
class SpreadRecord;

// Hooks of the device pass: an item about to join a sheet (918, a non-zero answer at byte
// 12 leaves it out), a device page made (923) and ended (924), and the plate value (934
// when asked for the first, else 935).
constexpr int16_t kHookDeviceSheetItem = 918, kHookDevicePageMade = 923, kHookDevicePageEnded = 924;
constexpr int16_t kHookPlateValueSet = 934, kHookPlateValueOther = 935;
// Codes of the device page's errors: OutputError category 4 with these lines, and ApiError.
constexpr int32_t kDevicePageUnset = 62, kDeviceDocumentClosed = 68, kDeviceNoView = 73;
constexpr int32_t kDeviceNoRenderDevice = 79, kDeviceNoPathDrawing = 87, kDeviceNoContext = 93;

// The items one sheet shows: those of the page's spread that meet the sheet rectangle (in
// spread coordinates), in drawing order, less those kept from output.
struct DeviceSheet {
    DeviceSheet(const PageRef& page, const FixedRect& sheetRect);
    PageRef page{};
    SpreadRecord* spread = nullptr;
    FixedRect sheetRect{};
    std::vector<ItemObject*> items;
    uint8_t empty = 0;  // set by the page loop when no item is left
};

// Whether the item is kept from output: a spread, an item marked not to print or hidden,
// or one whose outermost group is anchored and marked so.
bool itemExcludedFromOutput(ItemObject* item);
// Whether the item's outline bounds meet the rectangle (spread coordinates); an item
// without an outline meets none, as it draws nothing.
bool itemMeetsRect(const ItemObject* item, const FixedRect& rect);
// The items of the spread a sheet shows within the rectangle (spread coordinates), in
// drawing order: those output keeps whose outline bounds meet it, less those a module keeps
// out when offered (hook 918, front first) and those a module deletes meanwhile.
std::vector<ItemObject*> sheetItemsWithin(const SpreadRecord* spread, const FixedRect& rect);

// The 72-byte sheet record of a device page: the placed page, the tile and plate, the
// sheet's first page.
struct DeviceSheetRecord {
    FixedRect placedPage{};
    int32_t tile = 0, tiles = 1;
    int16_t plate = 0, firstPage = 0;
    int32_t pageCount = 1;
    uint8_t spare[40] = {};
};
static_assert(sizeof(DeviceSheetRecord) == 72);

// One sheet and copy on the printer: a temporary layout view of the sheet's document at
// scale 1 and the render device over the printer's page surface. The constructor throws
// what the sheet lacks (OutputError 4 / 62, 68, 73; ApiError 79) with nothing left made.
class DevicePage {
public:
    DevicePage(int32_t copy, const DeviceSheetRecord& record, DrawingSurface* surface, DeviceSheet& sheet);
    ~DevicePage();
    DevicePage(const DevicePage&) = delete;
    DevicePage& operator=(const DevicePage&) = delete;

    RenderDevice* device() const { return device_; }
    LayoutView* view() const { return view_; }
    DeviceSheet& sheet() const { return sheet_; }
    const DeviceSheetRecord& record() const { return record_; }

private:
    void release() noexcept;
    DeviceSheet& sheet_;
    RenderDevice* device_ = nullptr;
    LayoutView* view_ = nullptr;
    int32_t copy_ = 0;
    DeviceSheetRecord record_{};
};

// The transform of a sheet on the device: values in points (the sheet geometry's Fixed
// values over 65,536).
struct DeviceTransform {
    double scaleX = 1, scaleY = 1;
    double translateX = 0, translateY = 0;
    double rotation = 0;          // degrees: the frame's centre turned onto (centreX, centreY)
    double centreX = 0, centreY = 0;
    double frameCentreX = 0, frameCentreY = 0;
    bool flipX = false, flipY = false;
    FixedRect clip{};             // in the transformed units (the items'); empty: no clip
};
// Saves the device's canvas state and sets scale, translation, rotation, flips and clip
// (endRenderedSheet gives the state back).
void applyDeviceTransform(RenderDevice& device, const DeviceTransform& transform);
// The canvas of a sheet at the printer's resolution: the base scale, unless the job draws
// in device units the resolution's scale, the flips of printFlags bits 19 and 20 about
// the paper's centre (paper in whole points), and a page not upright on the paper (bit 31
// clear) turned a quarter onto it.
DeviceTransform beginRenderedSheet(int32_t resolution, bool deviceUnits, uint32_t printFlags, int32_t paperWidth,
                                   int32_t paperHeight);
void endRenderedSheet(RenderDevice& device);

// Draws each item of the sheet that meets its clip rectangle (the sheet's own, narrowed to
// the output rectangle when given), stepping the progress tracker when one is given; each
// picture from a preview at the resolution (device_pictures.h). Answers how many were drawn.
int32_t drawDeviceSheetItems(DevicePage& page, ProgressTracker* progress, int16_t pictureResolution,
                             const FixedRect* outputRect = nullptr);
// An item and its sub-items (none: the item alone) through the render device.
void drawItemGroup(RenderDevice& device, ItemObject* item, const std::vector<ItemObject*>* subItems);

// The device page marks, lengths in points, lines of the given width in black.
void drawCropLine(RenderCanvas& canvas, double x, double y, double dx, double dy, double width);
void drawRegistrationTarget(RenderCanvas& canvas, double x, double y, double w, double h, double width);
void drawCentredVerticalLine(RenderCanvas& canvas, double x, double y, double length, double width);
void drawCentredHorizontalLine(RenderCanvas& canvas, double x, double y, double length, double width);
// The crop marks (two at each corner of the placed page, outside it by the mark offset) and
// the four registration targets centred on its sides, beyond the crop marks.
void drawPageMarks(RenderCanvas& canvas, const SheetSetup& setup, const FixedRect& placed);
// The page information line through the canvas in the marks font (the program's default
// font when that is not installed), black, its baseline starting at the point (points)
// at the size; false when no font can draw it.
bool drawDevicePageInformation(RenderCanvas& canvas, const std::string& text, const FixedPoint& origin, Fixed size);
// Constants of the device marks: the target's radius is the smaller side over the target
// divisor, each arm of its cross the side over the cross divisor.
constexpr double kDeviceMarkTargetDivisor = 2.0, kDeviceMarkCrossDivisor = 4.0 / 3.0;

// Each sheet: the ink scan of its spread, and whether it is blank (a picture mode of
// printFlags bits 22-23 set and no plate marked), one answer per sheet. A blank sheet is
// not printed.
std::vector<uint8_t> markBlankSheets(std::vector<DeviceSheet*>& sheets, uint32_t printFlags);

// Hook 934 when which is set, else 935, with the value at byte 8.
void raisePlateHook(bool which, uint32_t value);

// What the device pass of a print job reads of it.
struct DevicePrintJob {
    int32_t documentId = 0;
    Handle pageList = nullptr;
    uint32_t printFlags = 0;
    uint32_t outputOptions = 0;
    Fixed scale = 0x10000;
    Fixed paperWidth = 612 << 16, paperHeight = 792 << 16;
    // The job's resolution (dots per inch) as its page set-up took it from the printer;
    // 0: the printer's own.
    int32_t resolution = 0;
    const PrintSettings* printSettings = nullptr;
    ProgressTracker* progress = nullptr;
    std::string title;            // the printer's document name
    // The rectangle of every sheet when the job's clip shape gives it; else each sheet's
    // is its pages'.
    std::optional<FixedRect> sheetRect;
};
// The job's sheets in order, each copy, every tile a page of the printer drawn through the
// render device. Throws the job's errors (a page the printer does not open: OutputError).
struct SheetRun;
void writeDeviceSheets(const DevicePrintJob& job, PrintDevice& device, const std::vector<SheetRun>& sheets);
