/*
 * Draws the sheets of a print job on a printer's own surface through a render device.
 * writeDeviceSheets drives the rest: for each run it gathers the spread's items that touch the
 * sheet, passes over blank sheets, and for each tile starts a printer page, draws the items under
 * one transform and the marks under another, then ends the page. A DevicePage holds the layout
 * view and render device of one tile and is gone before its printer page ends. Each
 * applyDeviceTransform needs one endRenderedSheet to give the canvas state back. A stop is polled
 * between sheets and tiles, and failures leave as exceptions.
 */
#include "output/device_sheet_output.h"
#include "output/printer_connection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "items/item_attributes.h"
#include "items/item_chains.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "output/device_pictures.h"
#include "output/page_information.h"
#include "output/ink_usage.h"
#include "output/job_colours.h"
#include "output/output_error.h"
#include "output/output_kinds.h"
#include "output/output_pass_pieces.h"
#include "output/page_list.h"
#include "output/postscript_job.h"
#include "output/print_settings.h"
#include "output/progress_tracker.h"
#include "output/ps_stream.h"
#include "output/sheet_placement.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"
#include "toolbox/print_device.h"
#include "toolbox/raster.h"
#include "toolbox/render_canvas.h"

namespace {

constexpr int32_t kUnitDevicePage = 0x44565047;  // 'DVPG'
constexpr int32_t kUnitDeviceJob = 0x44564A42;   // 'DVJB'
constexpr int32_t kDevicePageNotOpened = 1702, kDevicePageNotEnded = 1703, kDeviceDocumentNotStarted = 1704;
constexpr double kPointsPerInch = 72.0;
const CanvasColour kMarkBlack{0, 0, 0, 1};

// Fixed holds 16 whole and 16 fraction bits: 0x00018000 gives 1.5.
double points(Fixed f) { return f / 65536.0; }

[[noreturn]] void throwApi(int32_t code, int32_t line) {
    ErrorInfo info;
    info.set(code, __FILE__, line, nullptr);
    throw ApiError(info);
}

// The 88-byte block of the device page hooks: the sheet record from byte 8, the copy at 80.
struct DevicePageHookBlock {
    uint32_t words[2] = {};
    DeviceSheetRecord record{};
    int32_t copy = 0;
    uint32_t spare = 0;
};
// 8 + 72 + 4 + 4 bytes: a sheet record of another size would move the copy number away from byte
// 80.
static_assert(sizeof(DevicePageHookBlock) == 88);

// The handlers are given a local copy, so what they write in the block does not reach the caller's
// record.
void raiseDevicePageHook(int16_t hook, const DeviceSheetRecord& record, int32_t copy) {
    if (countHookHandlers(hook) <= 0) return;
    DevicePageHookBlock block;
    block.record = record;
    block.copy = copy;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

// The handlers get a reference to the item, not its pointer, and answer through the block's skip
// word, which is read once the call returns.
bool offeredItemKeptOut(ItemObject* item) {
    if (countHookHandlers(kHookPageItemOffered) <= 0) return false;
    const LentObjectRef ref(item);
    PageItemOfferBlock block;
    block.item = ref.ref();
    callHookHandlers(kHookAllModules, kHookPageItemOffered, &block, 0, nullptr);
    return block.skip != 0;
}

// The outline taken from the item belongs to this function, which disposes of it before returning;
// an item without one is measured by its own bounds.
FixedRect outlineBounds(const ItemObject* item) {
    FixedRect bounds{};
    ShapeHandle outline = ItemGetOutline(item);
    if (!outline) {
        ItemGetBounds(item, &bounds);
        return bounds;
    }
    shapeBounds(outline, &bounds);
    disposeShapeRef(&outline);
    // A line's outline covers no area: its bounds are those of its stroke.
    if (bounds.right <= bounds.left && bounds.bottom <= bounds.top) ItemGetBounds(item, &bounds);
    return bounds;
}

// Rectangles meet when they share a point: a straight line's bounds have no height or width.
bool meets(const FixedRect& a, const FixedRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The writer's error word (a module's cancel) or the user's stop.
bool stopped() { return outputErrorWord() != 0 || outputAbortByte() != 0; }

}  // namespace

// A null item counts as excluded. The outermost parent decides only when it is anchored
// (anchorNumber not 0); a parent that is kept from output but not anchored does not exclude its
// children here.
bool itemExcludedFromOutput(ItemObject* item) {
    if (!item || item->kind == kItemSpread || keptFromOutput(item)) return true;
    ItemObject* outermost = topmostParent(item);
    return outermost && outermost != item && outermost->anchorNumber != 0 && keptFromOutput(outermost);
}

bool itemMeetsRect(const ItemObject* item, const FixedRect& rect) { return meets(outlineBounds(item), rect); }

std::vector<ItemObject*> sheetItemsWithin(const SpreadRecord* spread, const FixedRect& rect) {
    std::vector<ItemObject*> items;
    if (!spread) return items;
    // Walked from the front backwards, kept in drawing order.
    for (ItemObject* item = lastItemInList(spread); item; item = previousItem(item))
        if (!itemExcludedFromOutput(item) && itemMeetsRect(item, rect)) items.push_back(item);
    std::reverse(items.begin(), items.end());
    if (items.empty() || countHookHandlers(kHookPageItemOffered) <= 0) return items;
    // Each is offered front first; a handler may delete any of them, so each is held by a
    // reference and one that names nothing any more is neither offered nor kept.
    std::vector<std::unique_ptr<LentObjectRef>> held;
    held.reserve(items.size());
    for (ItemObject* item : items) held.push_back(std::make_unique<LentObjectRef>(item));
    std::vector<bool> kept(items.size(), false);
    // The reference is resolved first, so a deleted item's pointer is never handed to the
    // handlers.
    for (size_t i = items.size(); i-- > 0;)
        kept[i] = ObjectFromRef(held[i]->ref()) == items[i] && !offeredItemKeptOut(items[i]);
    std::vector<ItemObject*> offered;
    // Resolved a second time after all the offers: of A, B and C, C is offered first, and the
    // handler called for A may still delete C after it was marked as kept.
    for (size_t i = 0; i < items.size(); ++i)
        if (kept[i] && ObjectFromRef(held[i]->ref()) == items[i]) offered.push_back(items[i]);
    return offered;
}

// When the page can't be located the item list stays empty, so the sheet draws nothing.
DeviceSheet::DeviceSheet(const PageRef& pageRef, const FixedRect& rect) : page(pageRef), sheetRect(rect) {
    PageLocation at{};
    if (!locatePageRef(page, &at)) return;
    spread = spreadOfPageRef(page, at);
    items = sheetItemsWithin(spread, sheetRect);
}

// Copies count from 1, so a copy of 0 is refused along with a missing surface. The sheet is held
// by reference and must outlive the page.
DevicePage::DevicePage(int32_t copy, const DeviceSheetRecord& record, DrawingSurface* surface, DeviceSheet& sheet)
    : sheet_(sheet), copy_(copy), record_(record) {
    if (copy <= 0 || !surface) throw OutputError(kOutputNotAccepted, kUnitDevicePage, kDevicePageUnset, 0);
    DocumentRecord* document = openDocumentRecord(sheet.page.documentId);
    if (!document) throw OutputError(kOutputNotAccepted, kUnitDevicePage, kDeviceDocumentClosed, 0);
    view_ = createLayoutView(viewRegistry(), sheet.page.documentId);
    if (!view_) throw OutputError(kOutputNotAccepted, kUnitDevicePage, kDeviceNoView, 0);
    // The view stays at 1:1 because the scale to the printer's dots is put in the canvas matrix; a
    // scale here would be applied on top of it.
    view_->setViewScale(kFixedOne);
    try {
        device_ = newRenderDeviceForPort(surface, &view_);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the view has to be given
        // back by hand here and in the null case below.
        release();
        throw;
    }
    if (!device_) {
        release();
        throwApi(kDeviceNoRenderDevice, __LINE__);
    }
    // Raised last: a page that fails earlier raises neither this hook nor the ended one, which
    // comes from the destructor.
    raiseDevicePageHook(kHookDevicePageMade, record_, copy_);
}

DevicePage::~DevicePage() {
    // Raised while the view and the render device still exist, since release takes both away.
    raiseDevicePageHook(kHookDevicePageEnded, record_, copy_);
    release();
}

void DevicePage::release() noexcept {
    // The device goes before the view it was made with. The view pointer is cleared so that a
    // second call does not destroy it again.
    deleteRenderDevice(&device_);
    if (view_) destroyLayoutView(viewRegistry(), view_);
    view_ = nullptr;
}

// Without a canvas nothing is saved, and endRenderedSheet makes the same test, so the two stay
// paired. The matrix is set, not multiplied into the one in place.
void applyDeviceTransform(RenderDevice& device, const DeviceTransform& t) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas) return;
    // What the sheet sets is given back by endRenderedSheet.
    canvas->save();
    CanvasMatrix m;
    // As the newest matrix applies first, the calls below read backwards: a point is translated,
    // scaled, moved to the centre, turned, flipped and moved back out.
    auto then = [&m](const CanvasMatrix& n) {
        // m = m * n: n applies first.
        CanvasMatrix r;
        r.a = m.a * n.a + m.c * n.b, r.b = m.b * n.a + m.d * n.b;
        r.c = m.a * n.c + m.c * n.d, r.d = m.b * n.c + m.d * n.d;
        r.tx = m.a * n.tx + m.c * n.ty + m.tx, r.ty = m.b * n.tx + m.d * n.ty + m.ty;
        m = r;
    };
    const bool turned = t.rotation != 0, flipped = t.flipX || t.flipY;
    // Rotation and flips act about the centre, in device units.
    if (turned || flipped) then(CanvasMatrix{1, 0, 0, 1, t.centreX, t.centreY});
    if (flipped) then(CanvasMatrix{t.flipX ? -1.0 : 1.0, 0, 0, t.flipY ? -1.0 : 1.0, 0, 0});
    if (turned) {
        const double r = t.rotation * M_PI / 180.0;
        // For -90 degrees this takes (x, y) to (y, -x).
        then(CanvasMatrix{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0});
    }
    // A turned page is centred by its own frame, whose sides are swapped, and comes out at the
    // paper's centre. On paper of 612 by 792 at scale 1, the frame's corner (0, 0) becomes (-396,
    // -306), turns to (-306, 396) and lands at (0, 792), the lower end of the left edge.
    if (turned) then(CanvasMatrix{1, 0, 0, 1, -t.frameCentreX, -t.frameCentreY});
    else if (flipped) then(CanvasMatrix{1, 0, 0, 1, -t.centreX, -t.centreY});
    if (t.scaleX != 1.0 || t.scaleY != 1.0) then(CanvasMatrix{t.scaleX, 0, 0, t.scaleY, 0, 0});
    if (t.translateX != 0 || t.translateY != 0) then(CanvasMatrix{1, 0, 0, 1, t.translateX, t.translateY});
    canvas->setMatrix(m);
    // Set after the matrix, so the clip is given in the coordinates of the items and is turned and
    // scaled with them. An empty rectangle means no clip, which the marks pass relies on.
    if (t.clip.right > t.clip.left && t.clip.bottom > t.clip.top)
        canvas->clipRect(CanvasRect{points(t.clip.left), points(t.clip.top), points(t.clip.right), points(t.clip.bottom)});
}

// Works out the transform only; the canvas is untouched until applyDeviceTransform. Translation
// and clip are left for the caller to fill in.
DeviceTransform beginRenderedSheet(int32_t resolution, bool deviceUnits, uint32_t printFlags, int32_t paperWidth,
                                   int32_t paperHeight) {
    DeviceTransform t;
    // At 300 dots an inch the scale is 300 / 72 = 4.167 dots a point.
    if (!deviceUnits && resolution > 0) t.scaleX = t.scaleY = resolution / kPointsPerInch;
    t.flipX = printFlags & kPrintFlipX;
    t.flipY = printFlags & kPrintFlipY;
    // The paper's centre, in integer halves, at the device's resolution.
    t.centreX = (paperWidth / 2) * t.scaleX;
    t.centreY = (paperHeight / 2) * t.scaleY;
    t.frameCentreX = t.centreX, t.frameCentreY = t.centreY;
    // The frame of a turned page lies across the paper: as the PostScript page, a quarter
    // turn that takes its top to the paper's left edge.
    if (!(printFlags & kOutputPortrait)) {
        t.rotation = -90;
        // Width and height change places: 612 by 792 has its paper centre at (306, 396) and its
        // frame centre at (396, 306), before scaling.
        t.frameCentreX = (paperHeight / 2) * t.scaleX;
        t.frameCentreY = (paperWidth / 2) * t.scaleY;
    }
    return t;
}

void endRenderedSheet(RenderDevice& device) {
    if (RenderCanvas* canvas = device.deviceCanvas()) canvas->restore();
}

// The sub-items are drawn first, so the item itself lies over them; with a null list only the item
// is drawn.
void drawItemGroup(RenderDevice& device, ItemObject* item, const std::vector<ItemObject*>* subItems) {
    if (subItems)
        for (ItemObject* sub : *subItems) drawItemOnDevice(sub, device);
    drawItemOnDevice(item, device);
}

int32_t drawDeviceSheetItems(DevicePage& page, ProgressTracker* progress, int16_t pictureResolution,
                             const FixedRect* outputRect) {
    DeviceSheet& sheet = page.sheet();
    FixedRect clip = sheet.sheetRect;
    // An output rectangle that misses the sheet ends the call with 0 items drawn and no progress
    // made.
    if (outputRect && !RectIntersect(clip, *outputRect, &clip)) return 0;
    const std::unique_ptr<ProgressTracker> counter = newItemsProgress(progress, sheet.items.size());
    DrawingTargetScope target(kDrawToDevice);
    int32_t drawn = 0;
    uint32_t done = 0;
    // Declared outside the loop, so the last picture's guard goes on return or when drawing
    // throws, and the preference is put back either way.
    std::unique_ptr<PreviewResolutionGuard> picture;
    for (ItemObject* item : sheet.items) {
        if (meets(outlineBounds(item), clip)) {
            // A picture is drawn from a preview at the output resolution (one guard at a time).
            picture.reset();
            // The assignment alone would make the new guard before ending the old one. With a
            // preference of 72 raised to 300, the second guard would save 300, the first would
            // then put back 72, and the second would leave 300 behind. The reset above prevents
            // that.
            picture = raisePreviewResolution(item, pictureResolution);
            drawItemGroup(*page.device(), item, nullptr);
            ++drawn;
        }
        // Items outside the clip are counted as well, so the progress reaches the full number of
        // the sheet's items.
        if (counter) counter->setProgress(++done);
    }
    return drawn;
}

void drawCropLine(RenderCanvas& canvas, double x, double y, double dx, double dy, double width) {
    canvas.drawLine(x, y, x + dx, y + dy, kMarkBlack, width);
}

void drawRegistrationTarget(RenderCanvas& canvas, double x, double y, double w, double h, double width) {
    // The smaller side sets the radius, so the circle stays round when w and h differ, while the
    // two lines take their length from their own side.
    const double radius = std::min(w, h) / kDeviceMarkTargetDivisor;
    // The ellipse as four quarter curves.
    constexpr double k = 0.5522847498;
    // The constant is 4/3 × (√2 − 1), the usual handle length for a quarter circle. With radius 10
    // about (0, 0), the first curve runs from (10, 0) by (10, 5.52) and (5.52, 10) to (0, 10).
    // Each curve starts where the one before ended, so their order matters.
    PathObject circle;
    const PathPoint p0{x + radius, y}, p1{x, y + radius}, p2{x - radius, y}, p3{x, y - radius};
    const PathPoint a1{x + radius, y + k * radius}, b1{x + k * radius, y + radius};
    const PathPoint a2{x - k * radius, y + radius}, b2{x - radius, y + k * radius};
    const PathPoint a3{x - radius, y - k * radius}, b3{x - k * radius, y - radius};
    const PathPoint a4{x + k * radius, y - radius}, b4{x + radius, y - k * radius};
    circle.beginFigure();
    circle.addCurve(&p0, &a1, &b1, &p1);
    circle.addCurve(&p1, &a2, &b2, &p2);
    circle.addCurve(&p2, &a3, &b3, &p3);
    circle.addCurve(&p3, &a4, &b4, &p0);
    circle.closeFigure();
    canvas.strokePath(circle, kMarkBlack, width, {});
    drawCentredHorizontalLine(canvas, x, y, w, width);
    drawCentredVerticalLine(canvas, x, y, h, width);
}

void drawCentredVerticalLine(RenderCanvas& canvas, double x, double y, double length, double width) {
    // The divided length is the arm on each side of the centre, so the whole line is twice as
    // long; the horizontal line is made the same way.
    const double arm = length / kDeviceMarkCrossDivisor;
    canvas.drawLine(x, y - arm, x, y + arm, kMarkBlack, width);
}

void drawCentredHorizontalLine(RenderCanvas& canvas, double x, double y, double length, double width) {
    const double arm = length / kDeviceMarkCrossDivisor;
    canvas.drawLine(x - arm, y, x + arm, y, kMarkBlack, width);
}

void drawPageMarks(RenderCanvas& canvas, const SheetSetup& setup, const FixedRect& placed) {
    auto mul = [](Fixed a, Fixed b) { return FixedMultiply(a, b); };
    // writeDeviceSheets divides its drawing scale by the job's scale, so the mark measures are
    // multiplied by the setup's to keep their size on paper. With both at 2, an offset of 6 points
    // becomes 12 units and is printed as 6 points.
    const double width = points(mul(setup.markLineWidth, setup.scale));
    const double offset = points(mul(setup.markOffset, setup.scale)), length = points(mul(setup.markLength, setup.scale));
    const double left = points(placed.left), top = points(placed.top), right = points(placed.right),
                 bottom = points(placed.bottom);
    // Two lines stand at each corner, starting the offset away from the page and running outwards.
    // With left at 36, an offset of 6 and a length of 18, this one goes from 30 to 12.
    drawCropLine(canvas, left - offset, top, -length, 0, width);
    drawCropLine(canvas, left, top - offset, 0, -length, width);
    drawCropLine(canvas, right + offset, top, length, 0, width);
    drawCropLine(canvas, right, top - offset, 0, -length, width);
    drawCropLine(canvas, left - offset, bottom, -length, 0, width);
    drawCropLine(canvas, left, bottom + offset, 0, length, width);
    drawCropLine(canvas, right + offset, bottom, length, 0, width);
    drawCropLine(canvas, right, bottom + offset, 0, length, width);
    // The targets centred on the four sides of the registration rectangle, beyond the crop
    // marks; with shifted marks moved along their side by 18 points.
    const Fixed preference = mul(setup.marksOffsetPreference, setup.scale);
    // A length of 18 and a preference of 6 put the targets' centres 18 + 3 = 21 points beyond the
    // page, before scaling.
    const FixedRect r = outsetRect(placed, mul(setup.markLength + setup.marksOffsetPreference / 2, setup.scale));
    const double shift =
        (setup.printFlags & kSheetMarksMask) == kSheetMarksShifted ? points(mul(18 << 16, setup.scale)) : 0;
    // The side is never under 6: a scaled preference of 4 gives 6, one of 10 gives 10. The minimum
    // itself is not scaled.
    const double side = 2 * std::max(points(preference) / 2, 3.0);
    const double rl = points(r.left), rt = points(r.top), rr = points(r.right), rb = points(r.bottom);
    drawRegistrationTarget(canvas, (rl + rr) / 2 + shift, rt, side, side, width);
    drawRegistrationTarget(canvas, (rl + rr) / 2 + shift, rb, side, side, width);
    drawRegistrationTarget(canvas, rl, (rt + rb) / 2 + shift, side, side, width);
    drawRegistrationTarget(canvas, rr, (rt + rb) / 2 + shift, side, side, width);
}

// The line is filled as letter outlines, not drawn as text. Without a font or outlines it returns
// false and leaves the canvas as it was.
bool drawDevicePageInformation(RenderCanvas& canvas, const std::string& text, const FixedPoint& origin, Fixed size) {
    int16_t font = 0;
    PathObject path;
    if (!pageInformationFont(&font) || !pageInformationOutlines(font, text, origin, size, path)) return false;
    canvas.fillPath(path, kMarkBlack);
    return true;
}

// Gives one byte for each sheet, in the order of the list. A sheet is marked only when picture
// mode is not 0 and its scan finds none of the job usage bits; in mode 0 an empty sheet is still
// printed.
std::vector<uint8_t> markBlankSheets(std::vector<DeviceSheet*>& sheets, uint32_t printFlags) {
    std::vector<uint8_t> blank;
    const bool pictureMode = (printFlags >> 22) & 3;
    for (DeviceSheet* sheet : sheets) {
        InkUsageRecord usage;
        InkCollectOptions options;
        options.separating = printFlags & kSheetSeparations;
        // The sheet's own area, so that the items scanned are those it draws.
        options.limited = true;
        options.areaLeft = sheet->sheetRect.left, options.areaTop = sheet->sheetRect.top;
        options.areaRight = sheet->sheetRect.right, options.areaBottom = sheet->sheetRect.bottom;
        collectPageInks(sheet->spread, options, usage);
        blank.push_back(pictureMode && !(usage.usage.usageFlags & kPageUsageJobBits));
    }
    return blank;
}

// The value travels in the third word of the block; the other words are 0.
void raisePlateHook(bool which, uint32_t value) {
    const int16_t hook = which ? kHookPlateValueSet : kHookPlateValueOther;
    if (countHookHandlers(hook) <= 0) return;
    uint32_t block[4] = {0, 0, value, 0};
    callHookHandlers(kHookAllModules, hook, block, 0, nullptr);
}

namespace {
void makePageGrey(DrawingSurface* surface) {
    // The kind is tested before the cast because only an image surface has a raster to change;
    // other surfaces keep their colours.
    if (surface && surface->surfaceKind() == kImageSurfaceKind) RasterMakeGrey(static_cast<ImageSurface*>(surface)->raster());
}
}  // namespace

void writeDeviceSheets(const DevicePrintJob& job, PrintDevice& device, const std::vector<SheetRun>& sheets) {
    DocumentRecord* record = openDocumentRecord(job.documentId);
    if (!record) throw OutputError(kOutputNotAccepted, kUnitDeviceJob, kDeviceDocumentClosed, 0);
    // Without settings from the job all fields are zero, and the sheet setup is worked out from
    // those.
    PrintSettings settings{};
    if (job.printSettings) settings = *job.printSettings;
    SheetSetup setup = sheetSetupOf(settings, job.printFlags, job.paperWidth, job.paperHeight, job.scale);
    setup.outputOptions = job.outputOptions;
    // The fraction of a point is dropped: 595.28 becomes 595.
    const int32_t paperWidth = job.paperWidth >> 16, paperHeight = job.paperHeight >> 16;
    device.setPaperSize(paperWidth, paperHeight);
    const PrintedDocumentStart start = startPrintedDocument(device, job.title, "");
    if (start.result < 0) throw OutputError(kOutputCancelledOrFailed, kUnitDeviceJob, kDeviceDocumentNotStarted, 0);
    // Document units to the printer's dots.
    const int32_t resolution = job.resolution > 0 ? job.resolution : device.resolution();
    // A larger job scale makes the drawing smaller: at 300 dots an inch and a scale of 2.0
    // (131072), 4.167 × 65536 / 131072 gives 2.083 dots a unit. A scale of 0 or less counts as 1.
    const double unitsToDots = resolution / kPointsPerInch * (65536.0 / (job.scale > 0 ? job.scale : kFixedOne));
    for (const SheetRun& run : sheets) {
        if (stopped()) break;
        PageRef first;
        // The entry is copied out, so no pointer into the handle's block is kept across the calls
        // that follow.
        std::memcpy(&first, *job.pageList + size_t(run.first) * sizeof first, sizeof first);
        // Both ends belong to the run: 2 to 3 is two pages.
        const int32_t pages = run.last - run.first + 1;
        const SheetOutput sheet = documentSheet(record, setup, first.page, pages);
        // The sheet's pages in the coordinates of their spread.
        PageLocation at{};
        // A page that can't be found any more drops its run without an error, and the job goes on
        // with the next.
        if (!locatePageRef(first, &at)) continue;
        SpreadRecord* spread = spreadOfPageRef(first, at);
        const PageEntry* entry = spread ? spreadPageEntry(*spread, at.position) : nullptr;
        if (!entry) continue;
        const FixedRect page = sheet.pageRect();
        const Fixed left = entry->leftEdge, top = record->rulerOrigins.firstPageV;
        // The fields run top, left, bottom, right. Without a rectangle from the job, the sheet's
        // size is laid at the page's place in its spread, because the items are compared in spread
        // coordinates.
        const FixedRect sheetRect = job.sheetRect ? *job.sheetRect
                                                  : FixedRect{top, left, top + (page.bottom - page.top), left + (page.right - page.left)};
        DeviceSheet items(first, sheetRect);
        items.empty = items.items.empty();
        std::vector<DeviceSheet*> one{&items};
        // Tested before any printer page is started, so a blank sheet uses no paper.
        if (markBlankSheets(one, job.printFlags).front()) continue;
        const int64_t tiles = sheet.countOutputSheets();
        for (int32_t t = 0; t < tiles && !stopped(); ++t) {
            const FixedPoint origin = sheet.tileLayout().tileOrigin(t);
            const FixedRect placed = offsetRect(sheet.placedPageRect(), origin.h, origin.v);
            DeviceSheetRecord sheetRecord;
            sheetRecord.placedPage = placed;
            sheetRecord.tile = t, sheetRecord.tiles = tiles;
            sheetRecord.plate = kCompositePlate, sheetRecord.firstPage = first.page, sheetRecord.pageCount = pages;
            if (device.startPage() <= 0) throw OutputError(kOutputCancelledOrFailed, kUnitDeviceJob, kDevicePageNotOpened, 0);
            // The plate stands in the high 16 bits and the page in the low: plate 1 with page 5
            // would give 65541.
            raisePlateHook(true, uint32_t(int32_t(sheetRecord.plate) * 65536 + first.page));
            {
                // The run counts copies from 0 and the page from 1. The braces end the page
                // object, and with it the render device, before the surface is made grey and the
                // printer page ended.
                DevicePage devicePage(run.copy + 1, sheetRecord, device.pageSurface(), items);
                DeviceTransform transform = beginRenderedSheet(resolution, false, job.printFlags, paperWidth, paperHeight);
                // Only the scale is replaced. The centres stay at the printer's resolution,
                // because they are places on the paper and don't shrink with the document.
                transform.scaleX = transform.scaleY = unitsToDots;
                // The spread's items with the sheet's first page at the placed page.
                transform.translateX = points(placed.left - left);
                transform.translateY = points(placed.top - top);
                transform.clip = sheetRect;
                applyDeviceTransform(*devicePage.device(), transform);
                drawDeviceSheetItems(devicePage, job.progress, pictureOutputResolution(job.printFlags, settings));
                endRenderedSheet(*devicePage.device());
                // The marks and the page information line, in the sheet's own coordinates.
                if (sheet.marksOn() || tiles > 1) {
                    // The same scale and turn, but no translation, because the placed rectangle is
                    // already in sheet coordinates, and no clip, because the marks lie outside the
                    // page.
                    DeviceTransform marks = transform;
                    marks.translateX = marks.translateY = 0;
                    marks.clip = FixedRect{};
                    applyDeviceTransform(*devicePage.device(), marks);
                    RenderCanvas& canvas = *devicePage.device()->deviceCanvas();
                    drawDevicePageInformation(canvas, sheet.pageInformationText(t, kCompositePlate),
                                              sheet.pageInformationOrigin(placed), sheet.pageInformationSize());
                    if (sheet.marksOn()) drawPageMarks(canvas, setup, placed);
                    endRenderedSheet(*devicePage.device());
                }
            }
            raisePlateHook(false, uint32_t(int32_t(sheetRecord.plate) * 65536 + first.page));
            // Without colour output (a printer of black alone) the page goes out in grey.
            if (!(job.outputOptions & kOptionsColourOutput)) makePageGrey(device.pageSurface());
            if (device.endPage() <= 0) throw OutputError(kOutputCancelledOrFailed, kUnitDeviceJob, kDevicePageNotEnded, 0);
        }
    }
    // The error word says why the job stopped (memory, a value too wide); only without one
    // was it the user's stop.
    if (stopped())
        throw OutputError(kOutputCancelledOrFailed, kUnitDeviceJob, __LINE__,
                          outputErrorWord() != 0 ? outputErrorWord() : int16_t(kOutputUserStop));
    // Reached only when nothing stopped the job. The started field is tested apart from the
    // result, which was only checked for being negative.
    if (start.started) endPrintedDocumentOn(device);
}
