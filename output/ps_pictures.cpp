#include "output/ps_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/ink_colours.h"
#include "output/ps_colour.h"
#include "output/ps_colour_pairs.h"
#include "colour/device_colours.h"
#include "colour/item_colour_marks.h"
#include "colour/item_colour_targets.h"
#include "colour/output_colours.h"
#include "geometry/path_conversion.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "items/item_canvas_drawing.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "output/image_record.h"
#include "output/eps_comments.h"
#include "output/eps_plates.h"
#include "output/image_data_writer.h"
#include "output/image_rows.h"
#include "output/item_postscript.h"
#include "output/job_colours.h"
#include "output/opi_comments.h"
#include "output/picture_output.h"
#include "output/print_settings.h"
#include "output/ps_jvic_pictures.h"
#include "output/ps_device_procs.h"
#include "output/ps_draw_procs.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "pictures/boxes/item_tiff_pictures.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_step_pixels.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/picture_steps.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/records/picture_file_refresh.h"
#include "toolbox/device_context.h"
#include "output/metafile_text.h"
#include "toolbox/metafile.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"
#include "toolbox/raster.h"
#include "toolbox/text_string.h"

namespace {

constexpr double kFixedUnit = 65536.0;
constexpr uint16_t kRectangleShape = 5;
constexpr int16_t kArrayOpen = 31, kArrayClose = 17, kMatrix = 136;
constexpr int16_t kEpsRun = 117, kEpsPaper = 179, kBeginDocument = 5, kEndDocument = 20;
// The placed file is copied in pieces of at most this many bytes.
constexpr size_t kEpsChunk = 64 * 1024;
// The resolution the clipping path is drawn in: its hair inset (which keeps the picture's
// own edge pixels outside the path from showing) is a quarter of a device pixel at it.
constexpr Fixed kClipResolution = 2400 << 16;

// One axis of the window: from one pixel before the first one the area reaches (the first
// pixel when that is less than two pixels in) to one pixel past the last, never past the image.
bool windowAxis(double pixel, int32_t count, double from, double to, int32_t* first, int32_t* length) {
    if (!(pixel > 0) || count <= 0) return false;
    from = std::max(from, 0.0);
    to = std::min(to, pixel * count);
    if (!(to > from)) return false;
    const double start = std::floor(from / pixel) - 1;
    const int32_t f = start <= 0 ? 0 : int32_t(std::min(start, double(count)));
    if (f >= count) return false;
    const double reach = std::ceil((to - f * pixel) / pixel) + 1;
    *first = f;
    *length = int32_t(std::min(double(count - f), reach));
    return *length > 0;
}

// The bounds of a rectangle's corners through a matrix.
CanvasRect boundsThrough(const CanvasMatrix& m, const CanvasRect& r) {
    CanvasRect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const double x : {r.left, r.right})
        for (const double y : {r.top, r.bottom}) {
            const double px = m.a * x + m.c * y + m.tx, py = m.b * x + m.d * y + m.ty;
            out.left = std::min(out.left, px), out.right = std::max(out.right, px);
            out.top = std::min(out.top, py), out.bottom = std::max(out.bottom, py);
        }
    return out;
}

// The box's inside (its bounds inset by the frame) in item units.
CanvasRect boxInside(PictureBoxItem& box) {
    FixedRect b;
    itemBounds(box, &b);
    const double inset = std::max(0.0, frameFieldsOf(box).frameWidth / kFixedUnit);
    return {b.left / kFixedUnit + inset, b.top / kFixedUnit + inset, b.right / kFixedUnit - inset,
            b.bottom / kFixedUnit - inset};
}

// The clipping path on the page for a box that clips by its path, as a region (none for the
// others); the caller disposes it.
RegionRef clippingPathOnPage(PictureBoxItem& box) { return renderClipPath(&box, kRegionFlagShape, kClipResolution); }

// The error a value too wide for the writer's numbers stops the job with (psFixedOrStop's).
constexpr int16_t kPsValueTooWide = paramErr;

// The values in points as 16.16 numbers; false, the job stopped, when one does not fit
// (psFixedOrStop: never cut to the range).
template <size_t N>
bool fixedValuesOf(const std::array<double, N>& values, std::array<Fixed, N>* out) {
    for (size_t i = 0; i < N; ++i)
        if (!psFixedOfUnitsOrStop(values[i] * kFixedUnit, &(*out)[i])) return false;
    return true;
}

std::array<double, 6> elementsOf(const CanvasMatrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

// A matrix as an array (its elements with four decimals); false, nothing written, for a
// matrix with an element the writer's numbers cannot hold.
bool writeMatrixArray(const CanvasMatrix& m) {
    std::array<Fixed, 6> f;
    if (!fixedValuesOf(elementsOf(m), &f)) return false;
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    psWriteNumberPair(f[0], f[1], 4);
    psWriteNumberPair(f[2], f[3], 4);
    psWriteNumberPair(f[4], f[5], 4);
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    return true;
}

// The matrix concatenated to the current one (false as writeMatrixArray).
bool writeMatrix(const CanvasMatrix& m) {
    if (!writeMatrixArray(m)) return false;
    psWriteString(kPsProcedures, kMatrix, kPsLineEndAfter);
    return true;
}

}  // namespace

ImageWindow imageWindowOf(double pixelWidth, double pixelHeight, int32_t columns, int32_t rows,
                          const CanvasRect& visible) {
    ImageWindow w;
    if (!windowAxis(pixelWidth, columns, visible.left, visible.right, &w.firstColumn, &w.columns) ||
        !windowAxis(pixelHeight, rows, visible.top, visible.bottom, &w.firstRow, &w.rows))
        return {};
    return w;
}

void psImageWindow(PictureBoxItem& box, double pixelWidth, double pixelHeight, int32_t* columns, int32_t* rows,
                   int32_t* firstColumn, int32_t* firstRow) {
    CanvasRect visible;
    ImageWindow window;
    if (visiblePictureArea(box, &visible)) window = imageWindowOf(pixelWidth, pixelHeight, *columns, *rows, visible);
    *columns = window.empty() ? 0 : window.columns;
    *rows = window.empty() ? 0 : window.rows;
    *firstColumn = window.firstColumn, *firstRow = window.firstRow;
}

bool pictureLiesInsideBox(PictureBoxItem& box) {
    if ((box.shapeCode & kShapeCodeMask) != kRectangleShape || ItemHasTransform(&box)) return false;
    const CanvasMatrix m = pictureCanvasMatrix(box);
    if (m.b != 0 || m.c != 0) return false;
    // A picture that keeps no size of its own (a placed file then prints at its own) is cut.
    const CanvasRect extent = pictureNaturalExtent(box);
    if (!(extent.right > extent.left) || !(extent.bottom > extent.top)) return false;
    const CanvasRect at = boundsThrough(m, extent), inside = boxInside(box);
    return at.left >= inside.left && at.top >= inside.top && at.right <= inside.right && at.bottom <= inside.bottom;
}

void psPictureBoxClip(RenderDevice&, PictureBoxItem& box, PostScriptCanvas& canvas) {
    // Cut to the box's inside, within its frame.
    if (!pictureLiesInsideBox(box)) canvas.clipItemOutline(&box, std::max<Fixed>(frameFieldsOf(box).frameWidth, 0));
}

void psPictureClipRegion(PictureBoxItem& box, PostScriptCanvas& canvas) {
    RegionRef region = clippingPathOnPage(box);
    ShapeHandle shape = region.kind != kRegionNone ? regionRefShape(region) : ShapeHandle();
    std::unique_ptr<PathObject> path(shape ? shapeToRegion(&shape) : nullptr);
    if (path) canvas.clipPath(*path);
    disposeRegionRef(&region);
}

CanvasMatrix psEpsPictureMatrix(PictureBoxItem& box, const Fixed boundingBox[4]) {
    const CanvasRect extent = pictureNaturalExtent(box);
    const double bottom = boundingBox[0] / kFixedUnit, left = boundingBox[1] / kFixedUnit;
    const double top = boundingBox[2] / kFixedUnit, right = boundingBox[3] / kFixedUnit;
    if (!(right > left) || !(top > bottom)) return {1, 0, 0, -1, -left, top};
    const double sx = extent.right > 0 ? extent.right / (right - left) : 1.0;
    const double sy = extent.bottom > 0 ? extent.bottom / (top - bottom) : 1.0;
    return {sx, 0, 0, -sy, -left * sx, top * sy};
}

bool psPictureKnockout(RenderDevice& device, PictureBoxItem& box, const std::function<void()>& paint,
                       const CanvasRect* area) {
    constexpr int16_t kOverprintEdge = 2, kFramesMode = 2, kPaperBox = 2;
    constexpr uint32_t kInkProperty = 107;
    uint16_t overprints = 0;
    itemFrameEdge(box, kOverprintEdge, kFramesMode, &overprints);
    auto* content = dynamic_cast<PictureContent*>(box.content());
    const int16_t kind = content ? content->colourKind : 0;
    if (kind == 1 || kind == 2) return overprints == 0;
    if (!psWritesSeparatedPlate()) return true;
    ColourTable* table = currentColourTable();
    const int16_t plate = table ? resolveProcessColourId(table, currentPlate()) : -1;
    if (table && plate >= 0 && colourHasProperty(table, plate, kInkProperty) == 1) {
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        getColourValue(table, plate, kColourValueFirst, &model, value);
        ColourSpaceModel job;
        const uint32_t space = psColourState().colourSpace;
        colourSpaceModel(space ? space : kDisplayColourSpace, &job);
        if (model == job.model) return true;
    }
    if (overprints != 0) return false;
    if (paint) {
        paint();
        return false;
    }
    auto* canvas = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    if (!canvas || psDrawingWritesNothing()) return false;
    // Within the box and its clipping path, the picture's extent in its own units.
    CanvasStateGuard state(canvas);
    psPictureBoxClip(device, box, *canvas);
    psPictureClipRegion(box, *canvas);
    if (!writeMatrix(multiplyCanvasMatrix(canvas->matrix(), pictureCanvasMatrix(box)))) return false;
    const CanvasRect extent = area ? *area : pictureNaturalExtent(box);
    std::array<Fixed, 4> at;
    if (!fixedValuesOf(std::array<double, 4>{extent.top, extent.left, extent.bottom, extent.right}, &at)) return false;
    psWriteBox(kPaperBox, at[0], at[1], at[2], at[3]);
    // The box set the paper's colour: the next fill writes its own again.
    forgetPsColour();
    return false;
}

int16_t copyEpsData(EpsByteSource& source, uint64_t start, uint64_t length, EpsImagePlateFilter* plate) {
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(length, kEpsChunk)));
    int16_t error = 0;
    for (uint64_t done = 0; done < length && outputErrorWord() == 0;) {
        const size_t want = size_t(std::min<uint64_t>(length - done, buffer.size()));
        const int64_t got = error ? 0 : source.read(start + done, buffer.data(), want);
        if (plate && got > 0) plate->filter(buffer.data(), size_t(got));
        if (got < 0 || size_t(got) < want) {
            // The filter reads exactly the count written before the data: what the file no
            // longer gives is written as blanks, so that the job's own PostScript follows.
            if (!error) error = -36;
            std::memset(buffer.data() + std::max<int64_t>(got, 0), ' ', want - size_t(std::max<int64_t>(got, 0)));
        }
        psWriteRawBytes(buffer.data(), int32_t(want));
        done += want;
    }
    return error;
}

namespace {
// The picture output mode of placed pictures: printFlags bits 26 and 27.
constexpr uint32_t kEpsPictureOutputShift = 26, kEpsPictureOutputBits = 3;
constexpr uint32_t kEpsOmitAllData = 2, kEpsOmitFlaggedData = 3;
// The line that closes a placed picture written as its comments only.
constexpr int16_t kOmittedPictureEnd = 21;
}  // namespace

int16_t psEpsPicture(RenderDevice& device, PictureBoxItem& box) {
    auto* canvas = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!canvas || !content || !content->fileRecord()) return -43;
    EpsCommentScan scan;
    const int16_t read = readEpsColourInfoOfBox(&box, kEpsScanColours | kEpsScanPlates, &scan);
    // The scan's lists are needed until the plate is prepared.
    struct ScanLists {
        EpsCommentScan* scan;
        ~ScanLists() { freeEpsColourInfo(scan); }
    } lists{&scan};
    const EpsColourInfo info = scan.info;
    std::vector<EpsPlateFileRecord> plates;
    if (scan.lists[kEpsPlateFiles]) {
        const size_t count = size_t(HandleSize(scan.lists[kEpsPlateFiles])) / sizeof(EpsPlateFileRecord);
        plates.resize(count);
        if (count) std::memcpy(plates.data(), *scan.lists[kEpsPlateFiles], count * sizeof(EpsPlateFileRecord));
    }
    if (read != 0) return read;
    const int16_t plate = currentPlate();
    // A file that ends with its comments has nothing to print.
    if (plate < 0 && (info.flags & kEpsCommentsEnded)) return 2;
    const PictureFileRecord* record = content->fileRecord();
    const std::string path(record->path, strnlen(record->path, sizeof record->path));
    std::unique_ptr<EpsByteSource> source = epsFileSource(path);
    if (!source) return -43;
    // The PostScript section as the comments place it, never past the file's end.
    const uint64_t size = source->size();
    uint64_t start = std::min<uint64_t>(info.postScriptStart, size);
    uint64_t end = info.postScriptEnd > start ? std::min<uint64_t>(info.postScriptEnd, size) : size;
    // On a separated plate a picture that carries its plates prints that plate's own data;
    // when the plate's data cannot be had, or one of its plate files is missing (so that
    // its plates would not all come from the same separation), the composite prints,
    // separated by its plate header.
    bool plateHeader = false;
    // Whether the data printed is the picture's own composite, the data its comments describe.
    bool composite = true;
    // Whether the composite is painted in the paper's colour, as the knockout of a plate the
    // picture prints nothing on.
    bool paper = false;
    // Picture output mode 2 leaves out every placed picture's data, 3 that of boxes flagged
    // for it: the OPI comments stand in for the data, so that a prepress server can put the
    // file back. An OPI module of the job takes the picture and gets the comments too;
    // otherwise the picture prints as it is, without them.
    const uint32_t outputMode = psColourState().printFlags >> kEpsPictureOutputShift & kEpsPictureOutputBits;
    const bool omitData = outputMode == kEpsOmitAllData || (outputMode == kEpsOmitFlaggedData && (box.pictureFlags & kPictureFlag12));
    EpsPlateNames names;
    if (plate >= 0) {
        const EpsByteSource* const pictureSource = source.get();
        const uint64_t pictureStart = start;
        EpsPlateData data{std::move(source), start, end};
        bool own = false;
        const PsColourState& job = psColourState();
        ColourSpaceModel model;
        colourSpaceModel(job.colourSpace ? job.colourSpace : kDisplayColourSpace, &model);
        EpsPlatePicture picture;
        picture.flags = info.flags;
        picture.records = plates.data();
        picture.count = plates.size();
        picture.headerBytes = info.headerBytes;
        picture.customNames = scan.lists[kEpsCustomNames];
        const int16_t prepared =
            prepareEpsPlates(path, picture, job.outputOptions, model.model, &own, &data, &names);
        // A picture that gives this plate nothing prints nothing on it (a pre-separated file,
        // unless named inks print as process, says which process plates carry its ink; on
        // another its composite would print its colours there). What lies beneath it prints
        // no more than the composite shows: its composite is painted in the paper's colour,
        // knocking out what it paints and nothing it leaves clear.
        if (prepared == 2 ||
            (!own && (info.flags & (kEpsSinglePlates | kEpsPlateFileComment)) && !(job.printFlags & kEpsSpotsAsProcess) &&
             !(info.flags & kEpsSeparationRequirement) && box.backgroundColour < 0 &&
             !(info.flags & epsProcessPlateBit(plate)))) {
            // With the data left out there is no composite to paint: the paper covers the
            // picture's rectangle.
            if (omitData) {
                const Fixed* b = info.boundingBox;
                const CanvasRect file = boundsThrough(psEpsPictureMatrix(box, b),
                                                      {b[1] / kFixedUnit, b[0] / kFixedUnit, b[3] / kFixedUnit, b[2] / kFixedUnit});
                psPictureKnockout(device, box, {}, &file);
                return outputErrorWord() == kPsValueTooWide ? kPsValueTooWide : 0;
            }
            psPictureKnockout(device, box, [&] { paper = true; });
            if (!paper) return 0;
            data.source.reset();
            data.start = pictureStart, data.end = end;
        } else {
            plateHeader = !own;
        }
        // (A source given up by a failed switch is the picture's own file, opened again below.)
        composite = (!data.source || data.source.get() == pictureSource) && data.start == pictureStart;
        source = std::move(data.source);
        start = data.start, end = data.end;
        if (!source) {
            source = epsFileSource(path);
            if (!source) return -43;
        }
    }
    const uint64_t length = end - start;
    if (length > uint64_t(INT32_MAX)) return -36;

    // A placing the writer's numbers cannot hold stops the job before anything of the picture
    // is written, never misplacing it.
    const CanvasMatrix placing = multiplyCanvasMatrix(canvas->matrix(), pictureCanvasMatrix(box));
    const CanvasMatrix inside = psEpsPictureMatrix(box, info.boundingBox);
    std::array<Fixed, 6> fits;
    if (!fixedValuesOf(elementsOf(placing), &fits) || !fixedValuesOf(elementsOf(inside), &fits)) return kPsValueTooWide;
    CanvasStateGuard state(canvas);
    psPictureBoxClip(device, box, *canvas);
    psPictureClipRegion(box, *canvas);
    writeMatrix(placing);
    if (plateHeader) psEpsPlateHeader(plate, names.spots, names.current);
    if (paper) psWriteString(kPsPieces, kEpsPaper, kPsLineEndAfter);
    if (!paper && (omitData || opiJobState().opiModule)) psPicture(&box, 0, 1);
    if (omitData) {
        psWriteString(kPsLineParts, kOmittedPictureEnd, kPsLineEndAfter);
        return 0;
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    psWriteComment(std::string(psListString(kPsLineParts, kBeginDocument)) + " ", name);
    writeMatrixArray(inside);
    psWriteInteger(int32_t(length));
    psWriteString(kPsPieces, kEpsRun, kPsLineEndAfter);
    // The composite's own CMYK image prints the plate's channel; another file standing in for
    // the plate (a black plate's) keeps its own image.
    std::unique_ptr<EpsImagePlateFilter> imagePlate;
    if (plateHeader && composite && info.imageText[0]) {
        imagePlate = std::make_unique<EpsImagePlateFilter>(info, plate);
        if (!imagePlate->active()) imagePlate.reset();
    }
    const int16_t error = copyEpsData(*source, start, length, imagePlate.get());
    psWriteLine("");
    psWriteString(kPsLineParts, kEndDocument, kPsLineEndAfter);
    return error;
}

namespace {

// The colour states the picture writers push while they write (code 'XOBJ'): the
// dispatcher's, the bitmap writer's and the TIFF writer's.
constexpr int32_t kPictureColourState = 2, kBitmapColourState = 6, kTiffColourState = 7;
// A colour state of the item on the stack for the scope's time.
class PictureColourState {
public:
    PictureColourState(int32_t kind, const void* item) { pushItemColourState(scope_, kind, item); }
    ~PictureColourState() { popItemColourStates(scope_); }
    PictureColourState(const PictureColourState&) = delete;
    PictureColourState& operator=(const PictureColourState&) = delete;

private:
    ItemColourScope scope_;
};

// Hooks told of a picture as it is written, with the item's reference in the block's third
// word: its clip is set (85), the TIFF writer begins (152) and ends (153).
constexpr int16_t kHookPictureClipped = 85, kHookTiffBegins = 152, kHookTiffEnds = 153;
void raiseItemHook(int16_t hook, PictureBoxItem& box) {
    if (countHookHandlers(hook) <= 0) return;
    const LentObjectRef item(&box);
    uint32_t block[4] = {0, 0, item.ref(), 0};
    callHookHandlers(kHookAllModules, hook, block, 0, nullptr);
}
// Hook 153 when the TIFF writer ends, however it ends.
struct TiffWriterEnd {
    PictureBoxItem& box;
    ~TiffWriterEnd() {
        try {
            raiseItemHook(kHookTiffEnds, box);
        } catch (...) {
            // A module's failure at the end changes nothing the writer did.
        }
    }
};

// The picture output mode: bits 22 and 23 of printFlags.
constexpr uint32_t kPictureModeShift = 22, kPictureModeBits = 3;
// Picture mode 2: pictures that are not line art print from their previews in composite output.
constexpr int32_t kPicturePreviewMode = 2;
// printFlags bit 29: raster pictures at the full output resolution, never limited by the screen.
constexpr uint32_t kFullPictureResolution = 1u << 29;
// The resolution a limited raster picture prints at is the screen's frequency times this.
constexpr double kScreenResolutionFactor = 2.0;
constexpr double kLeastPictureResolution = 60, kMostPictureResolution = 2400;
// The device units of a played picture a point: its coordinates are whole units.
constexpr int32_t kDrawnPictureUnits = 16;
// The largest device coordinate a played picture reaches.
constexpr double kDrawnPictureReach = 30000;
// Picture kinds of the writers: line art, greyscale, colour.
constexpr int16_t kLineArtPicture = 1, kGreyPicture = 2, kColourPicture = 3;

PostScriptCanvas* postScriptCanvasOf(RenderDevice& device) {
    return dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
}

}  // namespace

// Where an image covering the picture's extent can be seen, in the picture's own units (the
// box's inside, cut to the clipping path's bounds); false for a picture without extent or
// whose matrix has no inverse.
bool visiblePictureArea(PictureBoxItem& box, CanvasRect* visible) {
    const CanvasRect extent = pictureNaturalExtent(box);
    if (!(extent.right > 0) || !(extent.bottom > 0)) return false;
    CanvasMatrix toPicture;
    if (!invertCanvasMatrix(pictureCanvasMatrix(box), &toPicture)) return false;
    CanvasMatrix itemToPicture = toPicture;
    if (ItemHasTransform(&box)) {
        FixedMatrix t;
        ItemGetTransform(&box, &t);
        itemToPicture = multiplyCanvasMatrix(toPicture, canvasMatrixOf(t));
    }
    CanvasRect area = boundsThrough(itemToPicture, boxInside(box));
    RegionRef region = clippingPathOnPage(box);
    if (ShapeHandle shape = region.kind != kRegionNone ? regionRefShape(region) : ShapeHandle()) {
        FixedRect b;
        shapeBounds(shape, &b);
        const CanvasRect path = boundsThrough(
            toPicture, {b.left / kFixedUnit, b.top / kFixedUnit, b.right / kFixedUnit, b.bottom / kFixedUnit});
        area = {std::max(area.left, path.left), std::max(area.top, path.top), std::min(area.right, path.right),
                std::min(area.bottom, path.bottom)};
    }
    disposeRegionRef(&region);
    *visible = area;
    return true;
}

// The box's clips and the picture matrix onto the page, in a saved canvas state; the canvas
// then works in the picture's own units.
InPicture::InPicture(RenderDevice& device, PictureBoxItem& box, PostScriptCanvas& canvas) : state_(&canvas) {
    psPictureBoxClip(device, box, canvas);
    psPictureClipRegion(box, canvas);
    writeMatrix(multiplyCanvasMatrix(canvas.matrix(), pictureCanvasMatrix(box)));
    canvas.setMatrix(CanvasMatrix{});
}

namespace {

// The writers' kind of a picture from the colour kind of its data.
int16_t writerKindOf(int16_t colourKind) {
    switch (colourKind) {
    case kPictureColourBilevel: return kLineArtPicture;
    case kPictureColourGrey: return kGreyPicture;
    default: return kColourPicture;
    }
}

// A colour of the document's list at a shade, as the canvas takes it: none for a missing
// colour or a colour of no shade's opacity.
CanvasColour documentColourOf(int16_t colourId, Fixed shade, Fixed opacity) {
    ColorRef rgb = 0;
    if (colourId < 0 || opacity <= 0 || !convertColourForDrawing(nullptr, colourId, shade, &rgb)) return {};
    return {double(ColorRefRed(rgb)), double(ColorRefGreen(rgb)), double(ColorRefBlue(rgb)), 1.0};
}

// Writes a bitmap record's rows (columns and rows of the window from its first ones) as an
// image covering `into` in the picture's units: one-bit data in the picture's two colours,
// greys as grey samples, others as colour. Answers 0, or -1 when the record holds no bitmap.
int16_t writeBitmapRows(PostScriptCanvas& canvas, PictureBoxItem& box, PictureContent& content, Handle given,
                        int16_t kind, const CanvasRect& into, const ImageWindow& window, const StepWindow& where = {},
                        ColourModelCode fileModel = 0, bool previewOnly = false) {
    // The rows print through the picture's processing steps (where the record lies in the
    // whole picture says which part of a step's image belongs to it).
    Handle stepped = applySteps(content.stepList(), given, where);
    const struct DisposeStepped {
        Handle h;
        ~DisposeStepped() { HandleDispose(h); }
    } disposeStepped{stepped};
    const Handle record = stepped ? stepped : given;
    describePictureData(record, kDescribePicture, 0, nullptr);
    const PictureReaderState s = pictureReader;
    if (s.rowBytes <= 0 || s.width <= 0 || s.height <= 0 || s.pixelFormat == kPixelsUnsupported) return -1;
    if (window.firstColumn < 0 || window.firstRow < 0 || window.columns > s.width - window.firstColumn ||
        window.rows > s.height - window.firstRow)
        return -1;
    const bool indexed = s.bitsPerPixel <= 8;
    // A one-bit picture prints in two colours only when its data are one bit a pixel.
    if (kind == kLineArtPicture && s.bitsPerPixel != 1) kind = kGreyPicture;
    uint8_t palette[3 * 256] = {};
    if (indexed) readPaletteRgb(record, palette);
    const auto grey = [](const uint8_t* rgb) {
        return greyOfRgb(rgb[0], rgb[1], rgb[2]);
    };
    std::vector<uint8_t> decoded(size_t(window.columns) * (indexed ? 1 : 3));
    int32_t position = 0;
    describePictureData(record, kDescribeTopRow, 0, &position);
    // The rows above the window are passed over.
    for (int32_t r = 0; r < window.firstRow && position; ++r) readPictureRow(record, &position, 0, 0, nullptr);
    const auto nextRow = [&]() {
        if (!position) return false;
        std::fill(decoded.begin(), decoded.end(), uint8_t(0));
        readPictureRow(record, &position, window.firstColumn, window.columns, decoded.data());
        return true;
    };
    // The model the samples go out in and the image record, which modules may change.
    ImageRecord image;
    uint8_t greyInColour = 0;
    ColourModelCode model = 0, pictureModel = 0;
    chooseImageOutputModel(box, kind, fileModel, &image, &greyInColour, &model, &pictureModel);
    const DrawProcState& state = drawProcState();
    if (fillImageRecord(image, &model, window.columns, window.rows, {state.outputOptions, state.printFlags}, box,
                        kind) != 0)
        return -1;
    // A one-bit picture, and a grey one in a colour (or one a module says is in colour),
    // print in the picture colour over the background: as their darkness (one bit: ink
    // where the pixel is dark).
    if (kind == kLineArtPicture || (kind == kGreyPicture && (content.hasColourAdjustment() || greyInColour))) {
        psTwoColourImage(canvas, content, kind, into, window.columns, window.rows, [&](int32_t, uint8_t* out) {
            if (!nextRow()) return false;
            if (kind == kLineArtPicture) std::fill(out, out + (window.columns + 7) / 8, uint8_t(0));
            for (int32_t x = 0; x < window.columns; ++x) {
                const uint8_t* rgb = indexed ? palette + 3 * decoded[size_t(x)] : decoded.data() + 3 * size_t(x);
                if (kind != kLineArtPicture)
                    out[x] = grey(rgb);
                else if (grey(rgb) < 128)
                    out[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
            return true;
        });
        return 0;
    }
    // A grey picture without colours of its own writes grey samples in colour output too
    // (the record's model is grey then).
    canvas.drawImageRows(into, window.columns, window.rows, kind, [&](int32_t, uint8_t* samples) {
        if (!nextRow()) return false;
        for (int32_t x = 0; x < window.columns; ++x) {
            const uint8_t* rgb = indexed ? palette + 3 * decoded[size_t(x)] : decoded.data() + 3 * size_t(x);
            if (kind == kGreyPicture) {
                *samples++ = grey(rgb);
            } else {
                *samples++ = rgb[0], *samples++ = rgb[1], *samples++ = rgb[2];
            }
        }
        return true;
    }, false, &image, &box, previewOnly);
    return 0;
}

// A grey picture's levels as the inks of the blend from its colour (at black) to its
// background (at white): a component an ink in the space of those inks, each level's values
// from the lookup. False, with nothing written, when the colours put down no ink.
bool writeTwoColourInks(PostScriptCanvas& canvas, const CanvasRect& into, int32_t columns, int32_t rows,
                        std::pair<int16_t, Fixed> colour, std::pair<int16_t, Fixed> background,
                        const PostScriptCanvas::ImageRowSource& source) {
    const std::vector<PsInkPair> inks = psInksOfTwoColours(colour.first, colour.second, background.first, background.second);
    const size_t n = inks.size();
    if (n == 0 || columns <= 0 || rows <= 0) return false;
    // A row longer than the data writer takes is a row that cannot be held: the job stops as
    // for any other, rather than printing the inks' process mix in their place.
    if (int64_t(columns) * int64_t(n) > INT32_MAX) {
        outputErrorWord() = memFullErr;
        return true;
    }
    std::vector<uint16_t> ids, colourValues, backgroundValues;
    for (const PsInkPair& ink : inks) {
        ids.push_back(uint16_t(ink.id));
        colourValues.push_back(ink.value[0]);
        backgroundValues.push_back(ink.value[1]);
    }
    const std::vector<std::vector<uint8_t>> lookup = buildLookupVectors(backgroundValues, colourValues, true);
    if (lookup.size() < 256) return false;
    // A row too large to hold stops the job as a memory error, with nothing of it written.
    std::vector<uint8_t> levels, samples;
    try {
        levels.resize(size_t(columns));
        samples.resize(size_t(columns) * n);
    } catch (const std::bad_alloc&) {
        outputErrorWord() = memFullErr;
        return true;
    }
    if (!canvas.beginImage(into, columns, rows)) return true;
    const PsDataEncoding encoding = imageDataEncoding();
    ImageDataWriter writer(encoding.mode, encoding.runLength);
    writer.width = columns;
    writer.rows = rows;
    writer.form = kImageFormInks;
    writer.lookupValues = ids;
    writer.writeImageHeader();
    bool more = true;
    for (int32_t r = 0; r < rows && outputErrorWord() == 0; ++r) {
        if (more) more = source(r, levels.data());
        if (!more) std::fill(levels.begin(), levels.end(), uint8_t(0xFF));
        for (size_t x = 0; x < levels.size(); ++x) std::copy_n(lookup[levels[x]].begin(), n, samples.begin() + ptrdiff_t(x * n));
        if (psWriteImageData(samples.data(), int32_t(samples.size())) != 0) break;
    }
    writer.writeDataEndComment();
    canvas.endImage();
    return true;
}

}  // namespace

void psTwoColourImage(PostScriptCanvas& canvas, PictureContent& content, int16_t kind, const CanvasRect& into,
                      int32_t columns, int32_t rows, const PostScriptCanvas::ImageRowSource& source) {
    const CanvasColour given = documentColourOf(content.colourSub.colour, content.colourSub.shade, content.pictureOpacity);
    const CanvasColour colour = given.alpha > 0 ? given : CanvasColour{0, 0, 0, 1.0};
    const CanvasColour background = documentColourOf(
        content.backgroundColour.colourId, content.backgroundColour.shade, content.backgroundColour.opacity);
    if (kind == kLineArtPicture) {
        // Without a colour of its own the picture prints in black (on the black plate).
        const std::pair<int16_t, Fixed> colourId = given.alpha > 0
                                                       ? std::pair{content.colourSub.colour, content.colourSub.shade}
                                                       : std::pair{kBlackColourId, kFixedOne};
        canvas.drawTwoColourImage(into, columns, rows, colour, background, source, colourId,
                                  {content.backgroundColour.colourId, content.backgroundColour.shade});
        return;
    }
    // On a plate each level prints the plate's ink of the blend: the picture colour's ink at
    // black, the background's at white (none without one), as the plate's grey.
    if (psWritesSeparatedPlate()) {
        const auto plateInk = [](int16_t colourId, Fixed shade) {
            uint16_t value[kMaxColourComponents];
            colourValueForPlate(nullptr, colourId, shade, false, value);
            return uint32_t(value[0]);
        };
        const uint32_t ink = given.alpha > 0 ? plateInk(content.colourSub.colour, content.colourSub.shade)
                                             : plateInk(kBlackColourId, kFixedOne);
        const uint32_t paperInk =
            background.alpha > 0 ? plateInk(content.backgroundColour.colourId, content.backgroundColour.shade) : 0;
        // The lookup of the two colours' inks on the plate, a vector a grey level from black
        // (the picture colour) to white (the background), as the plate's grey.
        const std::vector<std::vector<uint8_t>> lookup =
            buildLookupVectors({uint16_t(paperInk)}, {uint16_t(ink)}, true);
        std::array<uint8_t, 256> level{};
        for (size_t g = 0; g < level.size() && g < lookup.size(); ++g) level[g] = uint8_t(255 - lookup[g][0]);
        canvas.drawImageRows(
            into, columns, rows, kGreyPicture,
            [&](int32_t row, uint8_t* samples) {
                if (!source(row, samples)) return false;
                for (int32_t x = 0; x < columns; ++x) samples[x] = level[samples[x]];
                return true;
            },
            true);
        return;
    }
    // With a named ink in composite colour, each level is the inks of that blend, so that a
    // spot colour keeps its own plate.
    const std::pair<int16_t, Fixed> inkColour = given.alpha > 0
                                                    ? std::pair{content.colourSub.colour, content.colourSub.shade}
                                                    : std::pair{kBlackColourId, kFixedOne};
    const std::pair<int16_t, Fixed> inkBackground =
        background.alpha > 0 ? std::pair{content.backgroundColour.colourId, content.backgroundColour.shade}
                             : std::pair{int16_t(-1), Fixed(0)};
    // When neither colour puts down ink the picture is the paper in the output's own model.
    const bool noInk = colourPrintsNoInk(inkColour.first, nullptr, inkColour.second) &&
                       colourPrintsNoInk(inkBackground.first, nullptr, inkBackground.second);
    if (!psWritesGreyInks() && !noInk && pictureUsesNamedInks(content) &&
        writeTwoColourInks(canvas, into, columns, rows, inkColour, inkBackground, source))
        return;
    // Each grey level is the blend between the picture colour (at black) and the background
    // (at white; the paper's white when the box has none), as the screen draws it.
    const CanvasColour paper = background.alpha > 0 ? background : CanvasColour{255, 255, 255, 1.0};
    const auto components = [](const CanvasColour& c) {
        std::vector<uint16_t> out;
        for (const double v : {c.red, c.green, c.blue}) out.push_back(uint16_t(std::lround(std::clamp(v, 0.0, 255.0) * 257)));
        return out;
    };
    // The lookup of the blend: the red, green and blue of each grey level, which the grey
    // samples index as they stand.
    canvas.drawLookupImage(into, columns, rows, buildLookupVectors(components(paper), components(colour), true), source);
}

int32_t psPictureMode(uint32_t printFlags) { return int32_t((printFlags >> kPictureModeShift) & kPictureModeBits); }

double psRasterPictureResolution(double frequency, double scale, double outputResolution, bool lineArt,
                                 bool limited) {
    if (!lineArt && limited)
        return std::clamp(frequency * kScreenResolutionFactor * scale, kLeastPictureResolution,
                          kMostPictureResolution);
    return outputResolution * scale;
}

void psPicturePlaceholder(RenderDevice& device, PictureBoxItem& box) {
    PostScriptCanvas* canvas = postScriptCanvasOf(device);
    if (!canvas) return;
    // The box's inside, a quarter point in, framed and crossed corner to corner.
    const CanvasRect b = boxInside(box);
    const CanvasRect at{b.left + 0.25, b.top + 0.25, b.right - 0.25, b.bottom - 0.25};
    if (!(at.right > at.left) || !(at.bottom > at.top)) return;
    CanvasStateGuard state(canvas);
    // Over a dark box the cross is drawn in white, so that it shows.
    const CanvasColour ink = placeholderOverDarkBox(box) ? CanvasColour{255, 255, 255, 1.0} : CanvasColour{0, 0, 0, 1.0};
    // A box of another shape shows its outline (when it has no frame of its own) and the
    // cross inside it only.
    if ((box.shapeCode & kShapeCodeMask) != kRectangleShape) {
        const Fixed frame = std::max<Fixed>(frameFieldsOf(box).frameWidth, 0);
        if (frame == 0) canvas->strokeItemOutline(&box, ink, 0, kFixedOne / 2);
        canvas->clipItemOutline(&box, frame);
    }
    if (ItemHasTransform(&box)) {
        FixedMatrix t;
        ItemGetTransform(&box, &t);
        canvas->setMatrix(multiplyCanvasMatrix(canvas->matrix(), canvasMatrixOf(t)));
    }
    canvas->strokeRect(at, ink, 0.5);
    canvas->drawLine(at.left, at.top, at.right, at.bottom, ink, 0.5);
    canvas->drawLine(at.right, at.top, at.left, at.bottom, ink, 0.5);
}

bool placeholderOverDarkBox(ItemObject& box) {
    // A module's colours for the item decide its look: the cross stays black.
    ItemColourOverride givenColours;
    if (itemColourOverride(&box, &givenColours)) return false;
    uint16_t rgb[kMaxColourComponents] = {};
    ColourTable* table = currentColourTable();
    if (!table || box.backgroundColour < 0 || !displayColourOf(table, box.backgroundColour, kFixedOne, rgb)) return false;
    // The box colour's mean at its shade over white paper: dark at half or less.
    const int64_t mean = (int64_t(rgb[0]) + rgb[1] + rgb[2]) / 3;
    const int64_t shade = std::clamp<int64_t>(box.backgroundShade, 0, kFixedOne);
    return mean * shade / kFixedOne + (kFixedOne - shade) <= 0x7FFF;
}

int16_t psBitmapPicture(RenderDevice& device, PictureBoxItem& box, bool previewOnly, Handle record, int16_t kind) {
    PostScriptCanvas* canvas = postScriptCanvasOf(device);
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!canvas || !content || !record) return -1;
    describePictureData(record, kDescribePicture, 0, nullptr);
    const int32_t columns = pictureReader.width, rows = pictureReader.height;
    if (pictureReader.rowBytes <= 0 || columns <= 0 || rows <= 0) return -1;
    const CanvasRect extent = pictureNaturalExtent(box);
    const double pixelWidth = extent.right / columns, pixelHeight = extent.bottom / rows;
    ImageWindow window{0, 0, columns, rows};
    psImageWindow(box, pixelWidth, pixelHeight, &window.columns, &window.rows, &window.firstColumn, &window.firstRow);
    // A window of no pixels writes no image.
    if (window.empty()) return 0;
    const PictureColourState state(kBitmapColourState, &box);
    InPicture in(device, box, *canvas);
    raiseItemHook(kHookPictureClipped, box);
    const CanvasRect into{window.firstColumn * pixelWidth, window.firstRow * pixelHeight,
                          (window.firstColumn + window.columns) * pixelWidth,
                          (window.firstRow + window.rows) * pixelHeight};
    // The record is the picture's own data, or its preview standing in (previewOnly).
    return writeBitmapRows(*canvas, box, *content, record, kind, into, window, {}, 0, previewOnly);
}

int16_t psTiffPicture(RenderDevice& device, PictureBoxItem& box) {
    PostScriptCanvas* canvas = postScriptCanvasOf(device);
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!canvas || !content) return -1;
    raiseItemHook(kHookPictureClipped, box);
    raiseItemHook(kHookTiffBegins, box);
    // The state goes on after hook 152 and comes off after hook 153.
    const PictureColourState state(kTiffColourState, &box);
    const TiffWriterEnd ends{box};
    const OutputSetup* setup = currentOutputSetup();
    const PrintSettings* settings = setup ? setup->printSettings : nullptr;
    const double frequency = settings ? settings->halftoneFrequency / kFixedUnit : 0;
    const double resolution = settings && settings->resolution > 0 ? settings->resolution : 300;
    const bool lineArt = content->colourKind == kPictureColourBilevel;
    // The full-resolution choice is read where the picture mode is: the job's output flags.
    const uint32_t flags = settings ? settings->outputFlags : drawProcState().printFlags;
    const bool limited = !(flags & kFullPictureResolution) && frequency > 0;
    // Each axis's resolution counts the picture's scale against its own size: the content's
    // scale of the picture's natural units times their size factor (a file of 300 per inch
    // placed at its size has a scale of 0.24 and a factor of 300 / 72). The answer is in
    // pixels an inch of the picture at its size; the reader reads at one resolution times
    // the content's scales, so it is given the finer of the two axes' answers over its scale.
    double dpi = 0;
    const std::pair<Fixed, Fixed> axes[2] = {{content->scaleAcross, content->sizeFactorAcross},
                                             {content->scaleDown, content->sizeFactorDown}};
    for (const auto& [stored, factor] : axes) {
        const double scale = std::max(std::fabs(stored / kFixedUnit), 1.0 / 64);
        const double size = factor > 0 ? factor / kFixedUnit : 1.0;
        dpi = std::max(dpi, psRasterPictureResolution(frequency, scale * size, resolution, lineArt, limited) / scale);
    }
    dpi = std::min(dpi, 32767.0);
    Fixed scaleAcross = 0, scaleDown = 0;
    Handle record;
    ItemPicturePart part;
    const Fixed most = !lineArt && limited ? Fixed(kMostPictureResolution * kFixedUnit) : 0;
    const OSErr read = readItemPictureForOutput(box, Fixed(std::lround(dpi * kFixedUnit)), &scaleAcross, &scaleDown,
                                                &record, &part, most);
    // The picture the box holds is fine enough: it prints as the screen draws it.
    if (read == kItemPictureNothingRead && part.viewSuffices) {
        if (openItemTiffPicture(&box, 0, 0, 0, 0) == noErr) {
            psPicture(&box, 1, 1);
            closeItemTiffPicture();
        }
        return -1;
    }
    // The reader holds the file's tags now: the OPI comments come before the image.
    if (read == noErr || read == kItemPictureNothingRead) psPicture(&box, 1, 1);
    if (read == kItemPictureNothingRead) return 0;
    if (read != noErr || !record) {
        HandleDispose(record);
        return read != noErr ? read : -1;
    }
    describePictureData(record, kDescribePicture, 0, nullptr);
    const int32_t columns = pictureReader.width, rows = pictureReader.height;
    const CanvasRect extent = pictureNaturalExtent(box);
    int16_t result = -1;
    if (columns > 0 && rows > 0 && part.outputWidth > 0 && part.outputHeight > 0) {
        const double pixelWidth = extent.right / part.outputWidth, pixelHeight = extent.bottom / part.outputHeight;
        InPicture in(device, box, *canvas);
        const CanvasRect into{part.firstColumn * pixelWidth, part.firstLine * pixelHeight,
                              (part.firstColumn + columns) * pixelWidth, (part.firstLine + rows) * pixelHeight};
        result = writeBitmapRows(*canvas, box, *content, record, writerKindOf(content->colourKind), into,
                                 ImageWindow{0, 0, columns, rows},
                                 StepWindow{part.firstColumn, part.firstLine, part.outputWidth, part.outputHeight},
                                 part.colourModel);
    }
    HandleDispose(record);
    return result;
}

int16_t psDrawnPicture(RenderDevice& device, PictureBoxItem& box, Handle record) {
    PostScriptCanvas* canvas = postScriptCanvasOf(device);
    const int32_t size = record ? HandleSize(record) : 0;
    if (!canvas || size <= kPictureFileHeaderAt) return -1;
    const CanvasRect extent = pictureNaturalExtent(box);
    if (!(extent.right > 0) || !(extent.bottom > 0)) return 0;
    CanvasRect visible;
    if (!visiblePictureArea(box, &visible) || !(visible.right > visible.left) || !(visible.bottom > visible.top))
        return 0;
    // The picture is played in units of a sixteenth of its own, so that its whole-unit
    // coordinates lose nothing that prints, fewer where the port's 16-bit coordinates could
    // not hold the picture; what it draws outside its extent is cut.
    const double units = std::min(double(kDrawnPictureUnits), kDrawnPictureReach / std::max(extent.right, extent.bottom));
    const int32_t width = int32_t(std::lround(extent.right * units));
    const int32_t height = int32_t(std::lround(extent.bottom * units));
    if (width <= 0 || height <= 0) return 0;
    InPicture in(device, box, *canvas);
    canvas->clipRect(extent);
    canvas->scale(1 / units, 1 / units);
    // The drawing procedures know which item they draw while the picture plays; its
    // records go through the PostScript device's procedures, its text as glyph runs.
    DrawProcState& state = drawProcState();
    ItemObject* const wasDrawing = std::exchange(state.itemBeingDrawn, &box);
    PostScriptDrawProcs procs;
    fillPostScriptDrawProcs(&procs);
    const int32_t played = metafileTextToPostScript(*record + kPictureFileHeaderAt, size_t(size - kPictureFileHeaderAt),
                                                    *canvas, width, height, procs);
    state.itemBeingDrawn = wasDrawing;
    // Whatever kept the port from drawing does not outlast the picture.
    state.portDrawingSuppressed = 0;
    if (played == 4) return -108;
    // A text record with a bad font leaves only its text out.
    return played == 0 || played == 12 ? int16_t(0) : int16_t(-1);
}

void psNoteDrawnPictureGlyphs(RenderDevice& device, PictureBoxItem& box) {
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    if (!content || !content->data || HandleSize(content->data) < int32_t(sizeof(PictureDataHeader))) return;
    if (int16_t(recordGet16(*content->data + 12)) == kPictureDataMetafile) psDrawnPicture(device, box, content->data);
}

uint8_t notifyPictureFile(PictureBoxItem& box, const std::string& path, uint32_t fileType) {
    if (countHookHandlers(kHookPictureFile) <= 0) return 0;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const String folder(slash == std::string::npos ? std::string() : path.substr(0, slash));
    PictureFileHookBlock block{};
    // A name too long for its field is not cut to another file's name: the block names none.
    if (name.size() < sizeof block.name) std::memcpy(block.name, name.data(), name.size());
    block.folder = folder.ref();
    block.fileType = fileType;
    const LentObjectRef item(&box);
    block.item = item.ref();
    callHookHandlers(kHookAllModules, kHookPictureFile, &block, 0, nullptr);
    return block.answer;
}

int16_t notifyPictureFileOfItem(PictureBoxItem& box) {
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    const PictureFileRecord* file = content ? content->fileRecord() : nullptr;
    // A picture with no file, or whose file is not there, has nothing to tell.
    if (!file || probePictureFilePath(*file) != noErr) return 1;
    const uint8_t answer =
        notifyPictureFile(box, std::string(file->path, strnlen(file->path, sizeof file->path)), file->fileType);
    return answer ? 0 : 1;
}

int16_t refreshPictureKind(PictureBoxItem& box) {
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!content) return kPictureColourUnknown;
    const PictureFileRecord* file = content->fileRecord();
    if (!file || pictureLinkStatus(&box, false) != kLinkModified || probePictureFilePath(*file) != noErr)
        return content->colourKind;
    // What was read of an EPS file before it changed no longer holds.
    if (isEpsPicture(&box)) clearEpsInfoCache(&box);
    // A raster file's kind as an import reads it now.
    const std::string path(file->path, strnlen(file->path, sizeof file->path));
    int16_t kind = kPictureColourUnknown;
    if (IsRasterPictureType(file->fileType) && tiffFileColourKind(path, &kind) == noErr) content->colourKind = kind;
    return content->colourKind;
}

bool pictureHasColours(PictureBoxItem& box) {
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    if (!content) return false;
    // Black and white are no colours; neither is a colour at no shade, nor none.
    const auto coloured = [](int16_t id, Fixed shade) { return id > kBlackColourId && shade > 0; };
    const int16_t background = content->backgroundColour.colourId;
    if (coloured(content->colourSub.colour, content->colourSub.shade)) return true;
    if (background >= 0) return coloured(background, content->backgroundColour.shade);
    return coloured(box.backgroundColour, box.backgroundShade);
}

bool psColourManagedImage(ImageDataWriter& dictionary, PictureBoxItem& item, int16_t kind, int32_t width,
                          int32_t height, uint32_t model) {
    dictionary.width = width;
    dictionary.rows = height;
    if (model == kLabModel && pictureColourCheck(item, kind)) {
        dictionary.form = 3;
        dictionary.writeImageHeader();
        return dictionary.isWritten();
    }
    const int32_t form = model == kLabModel    ? 6
                         : model == kRgbModel  ? 5
                         : model == kCmykModel ? 7
                         : model == kGreyModel ? 4
                                               : 0;
    if (form == 0) return false;
    ColourResourceRequest query;
    query.word8 = 1;
    query.word20 = uint32_t(item.itemDocumentId());
    // The picture's model as the extra word (as a colour by index gives its output model):
    // the module learns which samples its space must take, and pictures of different
    // models get resources of their own rather than the first one's space.
    query.extra = model;
    uint32_t id = 0;
    if (moduleColourResource(query, model, &id) != 0 || id == 0) return false;
    dictionary.form = form;
    dictionary.colourResource = id;
    dictionary.writeImageHeader();
    return dictionary.isWritten();
}

bool psChooseColourManagedImage(ImageDataWriter& dictionary, PictureBoxItem& item, int16_t kind, int32_t width,
                                int32_t height, uint32_t model, bool previewOnly) {
    constexpr uint32_t kColourManagedOutput = 1u << 14;
    const uint32_t options = drawProcState().outputOptions;
    if (!(options & kColourManagedOutput) || kind == kLineArtPicture) return false;
    const bool oneColourInColour = kind == kGreyPicture && pictureColourCheck(item, kind);
    const bool deviceModel = model == kRgbModel || model == kCmykModel || model == kGreyModel;
    if (model != kLabModel && !((options & kOptionsColourByIndex) && !previewOnly && !oneColourInColour && deviceModel))
        return false;
    return psColourManagedImage(dictionary, item, kind, width, height, model);
}

bool pictureColourCheck(PictureBoxItem& box, int16_t kind) {
    constexpr uint32_t kColourOutput = 1u << 0, kSeparations = 1u << 1;
    const DrawProcState& s = drawProcState();
    const bool colourOutput = (s.outputOptions & kColourOutput) != 0;
    if (colourOutput && !(s.printFlags & kSeparations) && (kind == kLineArtPicture || kind == kGreyPicture))
        return pictureHasColours(box);
    return colourOutput;
}

bool pictureNeedsMask(PictureBoxItem& box, int16_t kind) {
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    if (!content || kind != kLineArtPicture) return false;
    return content->backgroundColour.colourId < 0 || content->pictureOpacity == 0 ||
           content->backgroundColour.opacity == 0;
}

bool pictureUsesNamedInks(const PictureContent& content) {
    // The colours as the picture prints them: none for a colour of no opacity.
    const int16_t colour = content.pictureOpacity > 0 ? content.colourSub.colour : int16_t(-1);
    const int16_t background = content.backgroundColour.opacity > 0 ? content.backgroundColour.colourId : int16_t(-1);
    return psColoursUseNamedInks(colour, background);
}

uint8_t moduleClaimsPicture(PictureBoxItem& box) {
    if (countHookHandlers(kHookPictureColours) <= 0) return 0;
    PictureColoursHookBlock block{};
    block.request = kPictureWriteRequest;
    const LentObjectRef item(&box);
    block.item = item.ref();
    callHookHandlers(kHookAllModules, kHookPictureColours, &block, 0, stopOnAnswer);
    return block.handled;
}

bool psPictureContent(RenderDevice& device, PictureBoxItem& box) {
    if (!postScriptCanvasOf(device)) return false;
    if (!pictureIsDrawn(box)) return true;
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!content) return false;
    // Mode 0 prints placeholders in place of pictures.
    const OutputSetup* setup = currentOutputSetup();
    const PrintSettings* settings = setup ? setup->printSettings : nullptr;
    if (settings && psPictureMode(settings->outputFlags) == 0) {
        psPicturePlaceholder(device, box);
        return true;
    }
    // A picture whose file changed prints by the kind the file has now; the content's own
    // kind comes back when the picture is written.
    const struct KindBack {
        PictureContent& content;
        int16_t kind;
        ~KindBack() { content.colourKind = kind; }
    } kindBack{*content, content->colourKind};
    refreshPictureKind(box);
    // A picture whose data cannot be made ready prints nothing.
    if (pictureDisplayColourInfo(box) != 0) return true;
    const PictureColourState state(kPictureColourState, &box);
    // Mode 2 prints a picture that is not line art from its screen preview in composite
    // output (as a JVIC picture); a preview that cannot be read prints as mode 1, and so
    // does a picture with processing steps, whose preview would print without them.
    const bool fromPreview = settings && psPictureMode(settings->outputFlags) == kPicturePreviewMode &&
                             currentPlate() < 0 && content->colourKind != kPictureColourBilevel;
    if (fromPreview && content->stepList().size() == 0 && psJvicPicture(device, box, true) == 0) return true;
    // A picture whose file is missing prints its preview (the document's data) in its place.
    bool previewOnly = false;
    if (const PictureFileRecord* file = content->fileRecord()) {
        previewOnly = probePictureFilePath(*file) != noErr;
        if (!previewOnly) {
            // Modules are told of the file and may write the picture themselves, unless it
            // was to go from its preview.
            if (!fromPreview) {
                notifyPictureFileOfItem(box);
                if (moduleClaimsPicture(box)) return true;
            }
            // A placed EPS file prints its own PostScript; one that cannot be read prints as shown.
            if (isEpsPicture(&box) && psEpsPicture(device, box) != -43) return true;
            if (isJvicPicture(&box) && psJvicPicture(device, box, false) == 0) return true;
            if (IsRasterPictureType(file->fileType) && psTiffPicture(device, box) == 0) return true;
        }
    }
    if (offerPictureToModules(box, content, device.deviceView())) return true;
    // A picture without data of its own goes as the screen draws it.
    if (!content->data || HandleSize(content->data) < int32_t(sizeof(PictureDataHeader))) return false;
    const int16_t dataKind = int16_t(recordGet16(*content->data + 12));
    if (dataKind == kPictureDataBitmap)
        return psBitmapPicture(device, box, previewOnly, content->data, writerKindOf(content->colourKind)) == 0;
    if (dataKind == kPictureDataMetafile) return psDrawnPicture(device, box, content->data) == 0;
    return false;
}

