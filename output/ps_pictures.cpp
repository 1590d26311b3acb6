#include "output/ps_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/path_conversion.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/render_devices.h"
#include "output/eps_comments.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/path_object.h"
#include "toolbox/raster.h"

namespace {

constexpr double kFixedUnit = 65536.0;
constexpr uint16_t kRectangleShape = 5;
constexpr int16_t kArrayOpen = 31, kArrayClose = 17, kMatrix = 136;
constexpr int16_t kEpsRun = 117, kBeginDocument = 5, kEndDocument = 20;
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

CanvasMatrix canvasMatrixOf(const FixedMatrix& t) {
    return {t.a / kFixedUnit, t.b / kFixedUnit, t.c / kFixedUnit, t.d / kFixedUnit, t.tx / kFixedUnit, t.ty / kFixedUnit};
}

// The inverse of an affine matrix; false when it has none.
bool inverted(const CanvasMatrix& m, CanvasMatrix* out) {
    const double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    *out = {m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det, (m.b * m.tx - m.a * m.ty) / det};
    return true;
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

Fixed fixedOf(double v) { return Fixed(std::lround(std::clamp(v, -32767.0, 32767.0) * kFixedUnit)); }

// A matrix as an array (its elements with four decimals).
void writeMatrixArray(const CanvasMatrix& m) {
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    psWriteNumberPair(fixedOf(m.a), fixedOf(m.b), 4);
    psWriteNumberPair(fixedOf(m.c), fixedOf(m.d), 4);
    psWriteNumberPair(fixedOf(m.tx), fixedOf(m.ty), 4);
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
}

// The matrix concatenated to the current one.
void writeMatrix(const CanvasMatrix& m) {
    writeMatrixArray(m);
    psWriteString(kPsProcedures, kMatrix, kPsLineEndAfter);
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

bool pictureLiesInsideBox(PictureBoxItem& box) {
    if ((box.shapeCode & kShapeCodeMask) != kRectangleShape || ItemHasTransform(&box)) return false;
    const CanvasMatrix m = pictureCanvasMatrix(box);
    if (m.b != 0 || m.c != 0) return false;
    const CanvasRect at = boundsThrough(m, pictureNaturalExtent(box)), inside = boxInside(box);
    return at.left >= inside.left && at.top >= inside.top && at.right <= inside.right && at.bottom <= inside.bottom;
}

void psPictureBoxClip(RenderDevice& device, PictureBoxItem& box, PostScriptCanvas& canvas) {
    if (!pictureLiesInsideBox(box)) clipToPictureBox(device, box, canvas);
}

void psPictureClipRegion(PictureBoxItem& box, PostScriptCanvas& canvas) {
    RegionRef region = clippingPathOnPage(box);
    ShapeHandle shape = region.kind != kRegionNone ? regionRefShape(region) : ShapeHandle();
    std::unique_ptr<PathObject> path(shape ? shapeToRegion(&shape) : nullptr);
    if (path) canvas.clipPath(*path);
    disposeRegionRef(&region);
}

CanvasMatrix epsPictureMatrix(const Fixed boundingBox[4], const CanvasRect& extent) {
    const double bottom = boundingBox[0] / kFixedUnit, left = boundingBox[1] / kFixedUnit;
    const double top = boundingBox[2] / kFixedUnit, right = boundingBox[3] / kFixedUnit;
    if (!(right > left) || !(top > bottom)) return {1, 0, 0, -1, -left, top};
    const double sx = extent.right > 0 ? extent.right / (right - left) : 1.0;
    const double sy = extent.bottom > 0 ? extent.bottom / (top - bottom) : 1.0;
    return {sx, 0, 0, -sy, -left * sx, top * sy};
}

int16_t copyEpsData(EpsByteSource& source, uint64_t start, uint64_t length) {
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(length, kEpsChunk)));
    int16_t error = 0;
    for (uint64_t done = 0; done < length && outputErrorWord() == 0;) {
        const size_t want = size_t(std::min<uint64_t>(length - done, buffer.size()));
        const int64_t got = error ? 0 : source.read(start + done, buffer.data(), want);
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

int16_t psEpsPicture(RenderDevice& device, PictureBoxItem& box) {
    auto* canvas = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!canvas || !content || !content->fileRecord()) return -43;
    EpsCommentScan scan;
    const int16_t read = readEpsColourInfoOfBox(&box, kEpsScanColours, &scan);
    const EpsColourInfo info = scan.info;
    freeEpsColourInfo(&scan);
    if (read != 0) return read;
    const PictureFileRecord* record = content->fileRecord();
    const std::string path(record->path, strnlen(record->path, sizeof record->path));
    std::unique_ptr<EpsByteSource> source = epsFileSource(path);
    if (!source) return -43;
    // The PostScript section as the comments place it, never past the file's end.
    const uint64_t size = source->size();
    const uint64_t start = std::min<uint64_t>(info.postScriptStart, size);
    const uint64_t end = info.postScriptEnd > start ? std::min<uint64_t>(info.postScriptEnd, size) : size;
    const uint64_t length = end - start;
    if (length > uint64_t(INT32_MAX)) return -36;

    CanvasStateGuard state(canvas);
    psPictureBoxClip(device, box, *canvas);
    psPictureClipRegion(box, *canvas);
    writeMatrix(multiplyCanvasMatrix(canvas->matrix(), pictureCanvasMatrix(box)));
    const std::string name = path.substr(path.find_last_of('/') + 1);
    psWriteComment(std::string(psListString(kPsLineParts, kBeginDocument)) + " ", name);
    writeMatrixArray(epsPictureMatrix(info.boundingBox, pictureNaturalExtent(box)));
    psWriteInteger(int32_t(length));
    psWriteString(kPsPieces, kEpsRun, kPsLineEndAfter);
    const int16_t error = copyEpsData(*source, start, length);
    psWriteLine("");
    psWriteString(kPsLineParts, kEndDocument, kPsLineEndAfter);
    return error;
}

bool psPictureBox(RenderDevice& device, PictureBoxItem& box) {
    auto* canvas = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    if (!canvas) return false;
    if (!pictureIsDrawn(box)) return true;
    // A placed EPS file prints its own PostScript; one that cannot be read prints as shown.
    if (isEpsPicture(&box) && psEpsPicture(device, box) != -43) return true;
    auto* content = dynamic_cast<PictureContent*>(box.content());
    const std::shared_ptr<const Raster> image = content ? contentImage(*content) : nullptr;
    // A picture without an image of its own, or one a module draws, goes as the screen draws it.
    if (!image || !image->valid()) return false;
    if (offerPictureToModules(box, content, device.deviceView())) return true;
    const CanvasRect extent = pictureNaturalExtent(box);
    if (!(extent.right > 0) || !(extent.bottom > 0)) return true;
    const CanvasMatrix picture = pictureCanvasMatrix(box);
    CanvasMatrix toPicture;
    if (!inverted(picture, &toPicture)) return true;

    // What can be seen: the box's inside, or the clipping path's bounds, in the picture's units.
    CanvasRect visible = boxInside(box);
    CanvasMatrix itemToPicture = toPicture;
    if (ItemHasTransform(&box)) {
        FixedMatrix t;
        ItemGetTransform(&box, &t);
        itemToPicture = multiplyCanvasMatrix(toPicture, canvasMatrixOf(t));
    }
    visible = boundsThrough(itemToPicture, visible);
    {
        RegionRef region = clippingPathOnPage(box);
        if (ShapeHandle shape = region.kind != kRegionNone ? regionRefShape(region) : ShapeHandle()) {
            FixedRect b;
            shapeBounds(shape, &b);
            const CanvasRect path = boundsThrough(
                toPicture, {b.left / kFixedUnit, b.top / kFixedUnit, b.right / kFixedUnit, b.bottom / kFixedUnit});
            visible = {std::max(visible.left, path.left), std::max(visible.top, path.top),
                       std::min(visible.right, path.right), std::min(visible.bottom, path.bottom)};
        }
        disposeRegionRef(&region);
    }
    const double pixelWidth = extent.right / image->width(), pixelHeight = extent.bottom / image->height();
    const ImageWindow window = imageWindowOf(pixelWidth, pixelHeight, image->width(), image->height(), visible);
    if (window.empty()) return true;

    CanvasStateGuard state(canvas);
    psPictureBoxClip(device, box, *canvas);
    psPictureClipRegion(box, *canvas);
    // The picture matrix onto the page, then the image in the picture's own units.
    writeMatrix(multiplyCanvasMatrix(canvas->matrix(), picture));
    canvas->setMatrix(CanvasMatrix{});
    const CanvasRect into{window.firstColumn * pixelWidth, window.firstRow * pixelHeight,
                          (window.firstColumn + window.columns) * pixelWidth,
                          (window.firstRow + window.rows) * pixelHeight};
    canvas->drawImageWindow(*image, into, window.firstColumn, window.firstRow, window.columns, window.rows);
    return true;
}
