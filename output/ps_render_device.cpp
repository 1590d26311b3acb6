#include "output/ps_render_device.h"

#include "output/ps_device_page.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "colour/colour_conversion.h"
#include "colour/colour_space_stack.h"
#include "geometry/path_conversion.h"
#include "colour/device_colours.h"
#include "items/line_frame_geometry.h"
#include "items/item_canvas_drawing.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "fonts/font_cache_entry.h"
#include "output/ps_job_fonts.h"
#include "toolbox/font_registry.h"
#include "output/image_data_writer.h"
#include "output/item_outlines.h"
#include "output/ps_blends.h"
#include "output/ps_colour.h"
#include "output/page_list.h"
#include "output/ps_draw_procs.h"
#include "output/ps_frames.h"
#include "output/ps_glyph_runs.h"
#include "output/ps_pictures.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "output/image_record.h"
#include "output/image_rows.h"
#include "output/progress_tracker.h"
#include "output/ps_stream.h"
#include "output/ps_text_runs.h"
#include "toolbox/path_object.h"
#include "toolbox/raster.h"

namespace {

constexpr int16_t kSave = 23, kRestore = 24, kClipBox = 150, kClipPathEnd = 151, kMatrix = 136;
constexpr int16_t kArrayOpen = 31, kArrayClose = 17;
// The image forms of rasters: one component in the grey space, RGB, four components in the
// CMYK space (ImageDataWriter's space parameter).
// Rasters are colour pictures: their rows are RGB.
constexpr int16_t kColourPicture = 0;
constexpr int32_t kCurveSteps = 16;

}  // namespace

PortColour psPortColourOf(const CanvasColour& c) {
    auto part = [](double v) { return uint16_t(std::lround(std::clamp(v, 0.0, 255.0) * 257.0)); };
    const PortColour colour{part(c.red), part(c.green), part(c.blue)};
    // Grey output (no colour, or a plate) takes each colour as the grey of its luminance. A
    // drawn picture's colours stay whole: the drawing procedures reduce them to the plate's
    // ink (a grey of its luminance would print on the black plate alone).
    const DrawProcState& s = drawProcState();
    if (s.pictureContentDrawing) return colour;
    if (!(s.outputOptions & 1) || (s.printFlags & 2)) {
        const uint16_t l = luminanceOf(colour);
        return {l, l, l};
    }
    return colour;
}

namespace {
PortColour portColourOf(const CanvasColour& c) { return psPortColourOf(c); }

// The figures of a path as point lists in canvas units, curves cut into straight pieces;
// a closed figure repeats its first point.
bool pathHasCurves(PathObject& path) {
    PathElementList list;
    int32_t count = 0;
    path.getElements(&list, &count);
    for (const auto& e : list.elements)
        if (e.kind & kPathCurve) return true;
    return false;
}

std::vector<std::vector<PathPoint>> figuresOf(PathObject& path) {
    PathElementList list;
    int32_t count = 0;
    path.getElements(&list, &count);
    std::vector<std::vector<PathPoint>> figures;
    PathPoint at{0, 0};
    const auto& e = list.elements;
    for (size_t i = 0; i < e.size(); ++i) {
        const int32_t kind = e[i].kind;
        if (kind & kPathStart) {
            figures.emplace_back();
            at = {e[i].x, e[i].y};
            figures.back().push_back(at);
            continue;
        }
        if (figures.empty()) figures.emplace_back(1, at);
        if ((kind & kPathCurve) && i + 2 < e.size()) {
            const PathPoint p0 = at, p1{e[i].x, e[i].y}, p2{e[i + 1].x, e[i + 1].y}, p3{e[i + 2].x, e[i + 2].y};
            for (int32_t s = 1; s <= kCurveSteps; ++s) {
                const double t = double(s) / kCurveSteps, u = 1 - t;
                figures.back().push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                          u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
            }
            at = p3;
            i += 2;
            if (e[i].kind & kPathClose) figures.back().push_back(figures.back().front());
            continue;
        }
        at = {e[i].x, e[i].y};
        figures.back().push_back(at);
        if (kind & kPathClose) figures.back().push_back(figures.back().front());
    }
    return figures;
}

// The pen of a frame or line: the colour and width in page units.
void setPen(const PortColour& colour, Fixed width) {
    PortDeviceContext& dc = currentDrawPort().dc;
    dc.hasPen = true;
    dc.penColour = colour;
    dc.penWidth = width;
}

void setBrush(const PortColour& colour) {
    PortDeviceContext& dc = currentDrawPort().dc;
    dc.hasBrush = true;
    dc.patternBrush = false;
    dc.brushColour = colour;
}

}  // namespace


void PostScriptCanvas::save() {
    const DrawProcState& s = drawProcState();
    const PsColourState& colour = psColourState();
    saved_.push_back({matrix_, s.lastFillKind, s.lastForeground, s.lastBackground, s.lastSettingSolid,
                      {s.lastPenSize[0], s.lastPenSize[1]}, colour.colourId, colour.spotState, colour.textColourMark,
                      colour.shade, s.currentPsLineWidth});
    psWriteString(kPsProcedures, kSave, kPsLineEndAfter);
}

void PostScriptCanvas::restore() {
    if (saved_.empty()) return;
    const Saved back = saved_.back();
    saved_.pop_back();
    matrix_ = back.matrix;
    DrawProcState& s = drawProcState();
    s.lastFillKind = back.lastFillKind;
    s.lastForeground = back.lastForeground, s.lastBackground = back.lastBackground;
    s.lastSettingSolid = back.lastSettingSolid;
    s.lastPenSize[0] = back.lastPenSize[0], s.lastPenSize[1] = back.lastPenSize[1];
    s.currentPsLineWidth = back.lineWidth;
    PsColourState& colour = psColourState();
    colour.colourId = back.colourId, colour.spotState = back.spotState;
    colour.textColourMark = back.textColourMark, colour.shade = back.shade;
    psWriteString(kPsProcedures, kRestore, kPsLineEndAfter);
}

void PostScriptCanvas::translate(double dx, double dy) {
    matrix_.tx += matrix_.a * dx + matrix_.c * dy;
    matrix_.ty += matrix_.b * dx + matrix_.d * dy;
}

void PostScriptCanvas::scale(double sx, double sy) {
    matrix_.a *= sx, matrix_.b *= sx;
    matrix_.c *= sy, matrix_.d *= sy;
}

FixedPoint PostScriptCanvas::map(double x, double y) const {
    FixedPoint p;
    p.h = psFixedOfPoints(matrix_.a * x + matrix_.c * y + matrix_.tx);
    p.v = psFixedOfPoints(matrix_.b * x + matrix_.d * y + matrix_.ty);
    return p;
}

FixedRect PostScriptCanvas::mapRect(const CanvasRect& r) const {
    const FixedPoint a = map(r.left, r.top), b = map(r.right, r.bottom);
    FixedRect out;
    out.left = std::min(a.h, b.h), out.right = std::max(a.h, b.h);
    out.top = std::min(a.v, b.v), out.bottom = std::max(a.v, b.v);
    return out;
}

Fixed PostScriptCanvas::mapWidth(double width) const {
    const double factor = std::sqrt(std::fabs(matrix_.a * matrix_.d - matrix_.b * matrix_.c));
    return psFixedOfPoints(width * factor);
}

std::vector<FixedPoint> PostScriptCanvas::corners(const CanvasRect& r) const {
    return {map(r.left, r.top), map(r.right, r.top), map(r.right, r.bottom), map(r.left, r.bottom), map(r.left, r.top)};
}

void PostScriptCanvas::clipRect(const CanvasRect& r) {
    // A turned canvas clips to the rectangle's turned corners, not to the box around them.
    if (!axisAligned()) {
        clipFigures({corners(r)}, true);
        return;
    }
    const FixedRect box = mapRect(r);
    psWriteNumberPair(box.top, box.left, 3);
    psWriteNumberPair(box.bottom, box.right, 3);
    psWriteString(kPsProcedures, kClipBox, kPsLineEndAfter);
}

void PostScriptCanvas::clipPath(PathObject& path) {
    std::vector<std::vector<FixedPoint>> figures;
    for (const std::vector<PathPoint>& figure : figuresOf(path)) {
        if (figure.empty()) continue;
        figures.emplace_back();
        for (const PathPoint& p : figure) figures.back().push_back(map(p.x, p.y));
    }
    clipFigures(figures, path.nonZeroFill());
}

void PostScriptCanvas::clipFigures(const std::vector<std::vector<FixedPoint>>& figures, bool nonZero) {
    // The figures as one polygon path (only the path: no colour and no operator), then
    // clipped by the fill rule.
    for (const std::vector<FixedPoint>& points : figures) psPolyProc(int16_t(kPolyContinued | kPolyMoreFollow), points);
    psWriteInteger(nonZero ? 2 : 1);
    psWriteString(kPsProcedures, kClipPathEnd, kPsLineEndAfter);
}

void PostScriptCanvas::fillRect(const CanvasRect& r, const CanvasColour& c) {
    if (c.alpha <= 0) return;
    setBrush(portColourOf(c));
    if (axisAligned()) psRectProc(kVerbPaint, mapRect(r));
    else psPolyProc(kVerbPaint, corners(r));
}

void PostScriptCanvas::strokeRect(const CanvasRect& r, const CanvasColour& c, double width) {
    if (c.alpha <= 0) return;
    const Fixed w = mapWidth(width);
    setPen(portColourOf(c), w);
    if (axisAligned()) {
        // The canvas strokes on the rectangle's edge; the frame procedure strokes inside it.
        FixedRect box = mapRect(r);
        box.left -= w / 2, box.top -= w / 2, box.right += w - w / 2, box.bottom += w - w / 2;
        psRectProc(kVerbFrame, box);
    } else {
        psPolyProc(kVerbFrame, corners(r));
    }
}

void PostScriptCanvas::fillOval(const CanvasRect& r, const CanvasColour& c) {
    if (c.alpha <= 0) return;
    setBrush(portColourOf(c));
    psOvalProc(kVerbPaint, mapRect(r));
}

void PostScriptCanvas::polygons(PathObject& path, int16_t verb, bool winding) {
    std::vector<std::vector<FixedPoint>> all;
    for (const std::vector<PathPoint>& figure : figuresOf(path)) {
        if (figure.size() < 2) continue;
        std::vector<FixedPoint> points;
        for (const PathPoint& p : figure) points.push_back(map(p.x, p.y));
        all.push_back(std::move(points));
    }
    currentDrawPort().dc.polygonFillMode = winding ? 2 : 1;
    for (size_t i = 0; i < all.size(); ++i) {
        int16_t flags = verb;
        if (i > 0) flags = int16_t(flags | kPolyContinued);
        if (i + 1 < all.size()) flags = int16_t(flags | kPolyMoreFollow);
        psPolyProc(flags, all[i]);
    }
    currentDrawPort().dc.polygonFillMode = 1;
}

void PostScriptCanvas::fillPath(PathObject& path, const CanvasColour& c) {
    if (c.alpha <= 0) return;
    setBrush(portColourOf(c));
    if (pathHasCurves(path)) {
        curvedFill(path);
        return;
    }
    polygons(path, kVerbPaint, path.nonZeroFill());
}

ShapeHandle PostScriptCanvas::pageShape(PathObject& path) const {
    ShapeHandle shape = pathToShape(&path);
    if (!shape) return shape;
    const int count = contourCount(shape);
    for (int i = 0; i < count; ++i) {
        ShapeContour* contour = shapeContour(shape, i);
        if (!contour) continue;
        FixedPoint* points = contourPoints(contour);
        for (int k = 0; k < contourPointCount(contour); ++k)
            points[k] = map(points[k].h / 65536.0, points[k].v / 65536.0);
    }
    return shape;
}

void PostScriptCanvas::strokeItemOutline(ItemObject* item, const CanvasColour& c, Fixed inset, Fixed width) {
    if (c.alpha <= 0 || !item) return;
    setBrush(portColourOf(c));
    psPaintedPiece([&] { psItemOutline(matrix_, kOutlineFrameStroke, item, inset, width); });
}

void PostScriptCanvas::fillItemOutline(ItemObject* item, const CanvasColour& c, Fixed inset) {
    if (c.alpha <= 0 || !item) return;
    setBrush(portColourOf(c));
    psPaintedPiece([&] { psItemOutline(matrix_, kOutlineFrameAreaFill, item, inset, 0); });
}

void PostScriptCanvas::clipItemOutline(ItemObject* item, Fixed inset) { psItemOutline(matrix_, kOutlineClip, item, inset, 0); }

void PostScriptCanvas::strokePageShape(ShapeHandle shape, const CanvasColour& c, Fixed width, bool closed) {
    if (c.alpha <= 0 || !shape) return;
    setPen(portColourOf(c), width);
    psShapeProc(kVerbFrame, shape, closed);
}

void PostScriptCanvas::fillPageShape(ShapeHandle shape, const CanvasColour& c) {
    if (c.alpha <= 0 || !shape) return;
    setBrush(portColourOf(c));
    currentDrawPort().dc.polygonFillMode = 2;
    psShapeProc(kVerbPaint, shape);
    currentDrawPort().dc.polygonFillMode = 1;
}

// A path with curves goes as a shape whose curves stay curves, its points on the page.
void PostScriptCanvas::curvedFill(PathObject& path) {
    ShapeHandle shape = pageShape(path);
    if (!shape) return;
    currentDrawPort().dc.polygonFillMode = path.nonZeroFill() ? 2 : 1;
    psShapeProc(kVerbPaint, shape);
    currentDrawPort().dc.polygonFillMode = 1;
    disposeHandleRef(&shape);
}

void PostScriptCanvas::strokePath(PathObject& path, const CanvasColour& c, double width, const std::vector<double>&) {
    if (c.alpha <= 0) return;
    setPen(portColourOf(c), mapWidth(width));
    // Each figure is a stroke of its own: a frame strokes only its own outline.
    for (const std::vector<PathPoint>& figure : figuresOf(path)) {
        if (figure.size() < 2) continue;
        std::vector<FixedPoint> points;
        for (const PathPoint& p : figure) points.push_back(map(p.x, p.y));
        psPolyProc(kVerbFrame, points);
    }
}

void PostScriptCanvas::drawRaster(const Raster& raster, const CanvasRect& into) {
    drawImageWindow(raster, into, 0, 0, raster.width(), raster.height());
}

namespace {

// A writer of the job's data encoding for an image of the size and form.
ImageDataWriter imageWriterOf(int32_t columns, int32_t rows, int32_t form) {
    const PsDataEncoding encoding = imageDataEncoding();
    ImageDataWriter writer(encoding.mode, encoding.runLength);
    writer.width = columns;
    writer.rows = rows;
    writer.form = form;
    return writer;
}

// The source's rows, rowBytes each; the rows after the source ends are the fill byte, so
// that the data keep their length.
void writeSourceRows(const PostScriptCanvas::ImageRowSource& source, int32_t rows, size_t rowBytes, uint8_t fill) {
    std::vector<uint8_t> row(rowBytes);
    bool more = true;
    for (int32_t r = 0; r < rows && outputErrorWord() == 0; ++r) {
        if (more) more = source(r, row.data());
        if (!more) std::fill(row.begin(), row.end(), fill);
        if (psWriteImageData(row.data(), int32_t(rowBytes)) != 0) break;
    }
}

}  // namespace

void PostScriptCanvas::drawImageWindow(const Raster& raster, const CanvasRect& into, int32_t firstColumn,
                                       int32_t firstRow, int32_t columns, int32_t rows) {
    if (!raster.valid()) return;
    // The window lies within the raster, or nothing is written.
    if (firstColumn < 0 || firstRow < 0 || columns <= 0 || rows <= 0 || columns > raster.width() - firstColumn ||
        rows > raster.height() - firstRow)
        return;
    drawImageRows(into, columns, rows, kColourPicture, [&](int32_t row, uint8_t* at) {
        for (int32_t c = firstColumn; c < firstColumn + columns; ++c) {
            const uint32_t rgb = raster.rgb(c, firstRow + row);
            *at++ = uint8_t(rgb >> 16), *at++ = uint8_t(rgb >> 8), *at++ = uint8_t(rgb);
        }
        return true;
    });
}

bool PostScriptCanvas::beginImage(const CanvasRect& into, int32_t columns, int32_t rows) {
    if (!(into.right > into.left) || !(into.bottom > into.top) || columns <= 0 || rows <= 0 ||
        outputErrorWord() != 0)
        return false;
    // The unit square onto the rectangle, row 0 at its top, whatever the canvas's turn.
    const FixedPoint o = map(into.left, into.top), x = map(into.right, into.top), y = map(into.left, into.bottom);
    // An image whose sides the page's numbers cannot hold is left out.
    const int64_t sides[4] = {int64_t(x.h) - o.h, int64_t(x.v) - o.v, int64_t(y.h) - o.h, int64_t(y.v) - o.v};
    for (const int64_t side : sides)
        if (side < INT32_MIN || side > INT32_MAX) return false;
    psWriteString(kPsProcedures, kSave, kPsLineEndAfter);
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    psWriteNumberPair(Fixed(sides[0]), Fixed(sides[1]), 4);
    psWriteNumberPair(Fixed(sides[2]), Fixed(sides[3]), 4);
    psWriteNumberPair(o.h, o.v, 4);
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    psWriteString(kPsProcedures, kMatrix, kPsLineEndAfter);
    return true;
}

void PostScriptCanvas::endImage() { psWriteString(kPsProcedures, kRestore, kPsLineEndAfter); }

void PostScriptCanvas::drawImageRows(const CanvasRect& into, int32_t columns, int32_t rows, int16_t pictureKind,
                                     const ImageRowSource& source, bool plateSamples, const ImageRecord* record,
                                     PictureBoxItem* box, bool previewOnly) {
    // On a separated plate the picture prints its pixels' ink of the plate, as the plate's
    // grey: RGB converted to CMYK as the job converts its colours, grey as black ink alone.
    // A plate of no process ink (a spot plate) gets no ink of it, but white, so that the
    // picture knocks out what lies under it there as on the other plates. The plate is the
    // drawing state's, as the image's colour type is.
    const bool separating = !plateSamples && (drawProcState().printFlags & kPrintSeparations) && currentPlate() >= 0;
    const int32_t plateInk = separating ? plateProcessComponent(nullptr, currentPlate()) : -1;
    if (!beginImage(into, columns, rows)) return;
    // Grey output (no colour, or a plate) writes each pixel's luminance, colour output RGB,
    // or CMYK when the job writes its colours so (as its other colours); a record's model
    // rules where it is given.
    const DrawProcState& state = drawProcState();
    const ImageColourType type =
        record ? imageColourTypeOf(record->sourceModel, pictureKind, {state.outputOptions, state.printFlags}, false, false)
               : psChooseImageColourType(pictureKind, false);
    // Rows that cannot be converted are not written.
    const std::unique_ptr<RowConverter> converter =
        newRowConverter(columns, pictureKind, separating ? kCmykModel : imageTypeModel(type));
    if (!converter) {
        endImage();
        return;
    }
    ImageDataWriter writer = imageWriterOf(columns, rows, kImageFormNone);
    // A picture's samples in its own model may go out in the space a module gives that
    // model (a plate's samples are its ink, never managed); else, or when the module
    // refuses, in the type's device space. A type with no colour procedure writes no rows.
    const bool managed = record && box && !separating && imageTypeModel(type) == record->sourceModel &&
                         psChooseColourManagedImage(writer, *box, pictureKind, columns, rows, record->sourceModel,
                                                    previewOnly);
    if (!managed && !psImageColourProc(writer, type)) {
        endImage();
        return;
    }
    // On a plate the plate's component of each pixel, full ink dark.
    psWriteImageRows(*converter, source, rows, separating ? plateInk : kWholePixels);
    writer.writeDataEndComment();
    endImage();
}

void PostScriptCanvas::drawLookupImage(const CanvasRect& into, int32_t columns, int32_t rows,
                                       const std::vector<std::vector<uint8_t>>& rgbLookup,
                                       const ImageRowSource& source) {
    constexpr size_t kMostLevels = 256;
    if (rgbLookup.empty() || rgbLookup.size() > kMostLevels) return;
    // The lookup's colours in the output model, converted as a colour picture's rows are.
    const ColourModelCode model = imageTypeModel(psChooseImageColourType(kColourPicture, false));
    const int32_t levels = int32_t(rgbLookup.size());
    const std::unique_ptr<RowConverter> converter = newRowConverter(levels, kColourPicture, model);
    if (!converter) return;
    uint8_t* at = converter->sourceRow();
    for (const std::vector<uint8_t>& rgb : rgbLookup)
        for (size_t k = 0; k < 3; ++k) *at++ = k < rgb.size() ? rgb[k] : 0;
    const uint8_t* converted = converter->convert();
    const size_t components = size_t(converter->components());
    std::vector<std::vector<uint8_t>> lookup;
    for (size_t i = 0; i < size_t(levels); ++i)
        lookup.emplace_back(converted + i * components, converted + (i + 1) * components);
    if (!beginImage(into, columns, rows)) return;
    ImageDataWriter writer = imageWriterOf(columns, rows, kImageFormLookup);
    writer.spaceParameter = model == kCmykModel ? 2 : model == kRgbModel ? 1 : 0;
    writer.lookup = std::move(lookup);
    writer.writeImageHeader();
    if (!writer.isWritten()) {
        endImage();
        return;
    }
    writeSourceRows(source, rows, size_t(columns), uint8_t(levels - 1));
    writer.writeDataEndComment();
    endImage();
}

void PostScriptCanvas::drawTwoColourImage(const CanvasRect& into, int32_t columns, int32_t rows,
                                          const CanvasColour& colour, const CanvasColour& background,
                                          const ImageRowSource& source, std::pair<int16_t, Fixed> colourId,
                                          std::pair<int16_t, Fixed> backgroundId) {
    if (!(into.right > into.left) || !(into.bottom > into.top) || columns <= 0 || rows <= 0 ||
        outputErrorWord() != 0)
        return;
    if (background.alpha > 0) {
        const DocumentColourScope inBackground(backgroundId.first, backgroundId.second);
        fillRect(into, background);
    }
    // The picture colour as the current colour, which the mask paints in.
    const DocumentColourScope inPicture(colourId.first, colourId.second);
    setBrush(portColourOf(colour));
    int16_t verb = kVerbPaint;
    if (prepareDrawingColours(&verb)) {
        psWritePenAndPattern(verb, nullptr);
        restoreDrawingColours();
    }
    if (!beginImage(into, columns, rows)) return;
    ImageDataWriter writer = imageWriterOf(columns, rows, kImageFormMask);
    writer.writeImageHeader();
    writeSourceRows(source, rows, size_t(writer.rowBytes()), 0);
    writer.writeDataEndComment();
    endImage();
}

void PostScriptCanvas::drawLine(double x0, double y0, double x1, double y1, const CanvasColour& c, double width) {
    if (c.alpha <= 0) return;
    setPen(portColourOf(c), mapWidth(width));
    currentDrawPort().penPosition = map(x0, y0);
    psLineProc(map(x1, y1));
}

void PostScriptCanvas::drawHairline(double x0, double y0, double x1, double y1, const CanvasColour& c) {
    drawLine(x0, y0, x1, y1, c, 0);
}

PostScriptRenderDevice::PostScriptRenderDevice(void* viewRef)
    : Kind0RenderDevice(static_cast<RenderCanvas*>(new (std::nothrow) PostScriptCanvas), viewRef) {}

void PostScriptRenderDevice::deviceFrame(ItemObject* item) {
    if (!psItemFrame(*this, item)) Kind0RenderDevice::deviceFrame(item);
}

void PostScriptRenderDevice::deviceOverrideContents(ItemObject* item) {
    // Output draws a picture box's contents here: its picture in its own geometry, or as the
    // screen draws it when it has no image of its own. Output draws no empty-box marks.
    auto* box = item && item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr;
    if (box && dynamic_cast<PictureContent*>(box->content()) && !psPictureContent(*this, *box))
        Kind0RenderDevice::deviceContents(item);
}

void PostScriptRenderDevice::deviceBackground(ItemObject* item) {
    if (psBlend(*this, item)) return;
    // An item's own fill goes out in its document colour; a spread's page backgrounds are
    // the modules' and keep the colours they give.
    const bool ownFill = item && item->kind != kItemSpread && !item->field18Flag && item->backgroundColour >= 0;
    DocumentColourScope colour(ownFill ? item->backgroundColour : int16_t(-1), ownFill ? item->backgroundShade : 0);
    auto* canvas = dynamic_cast<PostScriptCanvas*>(deviceCanvas());
    const uint16_t code = item ? item->shapeCode & 0xFF : 0;
    if (!canvas || !item || item->kind == kItemSpread || (code >= 1 && code <= 4)) {
        Kind0RenderDevice::deviceBackground(item);
        return;
    }
    // A box fills the inside of its frame, its outline moved in by the frame's width.
    if (std::unique_ptr<DeviceColour> fill = itemBackgroundColour(item))
        canvas->fillItemOutline(item, CanvasColour{fill->red, fill->green, fill->blue, fill->alpha},
                                std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0));
}

void PostScriptRenderDevice::deviceLine(ItemObject* item) {
    if (!psItemLine(*this, item)) Kind0RenderDevice::deviceLine(item);
}

void PostScriptRenderDevice::deviceContents(ItemObject* item) {
    if (auto* picture = item && item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr)
        if (psPictureContent(*this, *picture)) return;
    TextBoxItem* box = item && item->kind == kItemTextBox ? asTextBox(item) : nullptr;
    if (!box) {
        Kind0RenderDevice::deviceContents(item);
        return;
    }
    // Each text box sets its text colour afresh: the box before may have set its own inside a
    // save that is gone.
    psColourState().textColourMark = kTextColourNotCurrent;
    PostScriptGlyphDrawingContext context(deviceCanvas(), textDrawingViewOf(*this), this);
    psBeginText(box);
    try {
        drawTextBoxLines(box, *this, &context);
    } catch (...) {
        psEndText();
        throw;
    }
    psEndText();
}

PostScriptGlyphDrawingContext::~PostScriptGlyphDrawingContext() = default;

void PostScriptGlyphDrawingContext::fillBar(double left, double top, double right, double bottom, int16_t colourId,
                                            Fixed shade) {
    const DocumentColourScope inBar(colourId, shade);
    CanvasGlyphDrawingContext::fillBar(left, top, right, bottom, colourId, shade);
}

void PostScriptGlyphDrawingContext::drawGlyphs(const GlyphOutputRun& run) {
    const registry::FontObject* object = run.fontObject ? run.fontObject : run.font ? run.font->fontObject() : nullptr;
    if (!canvas_ || !object || run.count <= 0 || outputErrorWord() != 0) return;
    PsJobResources& resources = psJobResources();
    // Outlined text is drawn as outlines, and gives the page's fonts nothing.
    if (resources.collecting() && run.outlined) return;
    if (!run.outlined) {
        PsGlyphRun glyphs{object, run.glyphs, run.count, run.positions, {}, run.colourId, run.shade, 0};
        if (!resources.collecting())
            glyphs.colour = textColourOf(run.colours ? run.colours : view().colours, run.colourId, run.shade);
        if (psWriteGlyphRun(resources, state_, *canvas_, glyphs)) return;
    }
    const DocumentColourScope inText(run.colourId, run.shade);
    CanvasGlyphDrawingContext::drawGlyphs(run);
}

CanvasColour PostScriptGlyphDrawingContext::textColourOf(ColourTable* table, int16_t colourId, Fixed shade) {
    if (!lastColour_ || lastColour_->table != table || lastColour_->colourId != colourId || lastColour_->shade != shade)
        lastColour_ = ConvertedColour{table, colourId, shade, canvasColourOf(table, colourId, shade)};
    return lastColour_->colour;
}

bool PostScriptGlyphDrawingContext::writesTextLines(double fromX, double toX) const {
    return canvas_ && toX > fromX && outputErrorWord() == 0 && !psJobResources().collecting();
}

void PostScriptGlyphDrawingContext::drawUnderlineBar(double fromX, double toX, double baseline, uint16_t,
                                                  FontCacheEntry* font, int16_t colourId, Fixed shade) {
    PsTextPlacement at;
    if (!writesTextLines(fromX, toX) ||
        !beginPsTextPiece(*canvas_, state_, textColourOf(view().colours, colourId, shade), colourId, shade, &at))
        return;
    const DecorationBar bar = underlineBar(baseline, font, 0);
    state_.writeUnderline(fixedOfPoints(fromX + at.dx), fixedOfPoints(bar.top + bar.thickness / 2 + at.dy),
                          fixedOfPoints(toX - fromX), fixedOfPoints(bar.thickness));
    endPsTextPiece(state_, at);
}

void PostScriptGlyphDrawingContext::drawStrikeLines(double fromX, double toX, double baseline,
                                                        FontCacheEntry* font, int16_t colourId, Fixed shade) {
    PsTextPlacement at;
    if (!writesTextLines(fromX, toX) ||
        !beginPsTextPiece(*canvas_, state_, textColourOf(view().colours, colourId, shade), colourId, shade, &at))
        return;
    DecorationBar bars[2];
    for (int32_t i = 0, n = strikeBars(baseline, font, bars); i < n; ++i)
        state_.writeStrike(fixedOfPoints(fromX + at.dx), fixedOfPoints(baseline + at.dy), fixedOfPoints(toX - fromX),
                           fixedOfPoints(baseline - (bars[i].top + bars[i].thickness / 2)),
                           fixedOfPoints(bars[i].thickness));
    endPsTextPiece(state_, at);
}

std::unique_ptr<PostScriptRenderDevice> PostScriptRenderCallback::makeRenderDevice(LayoutView** view) const {
    auto device = std::make_unique<PostScriptRenderDevice>(view);
    device->setDevicePage(devicePage_);
    return device;
}

bool PostScriptRenderDevice::deviceGroupBegins(ItemObject* group) {
    return !devicePage_ || devicePage_->beginGroupMark(group);
}
bool PostScriptRenderDevice::deviceGroupEnds(ObjectRef group) {
    return devicePage_ ? devicePage_->endGroupMark(group) : ObjectFromRef(group) != nullptr;
}

std::shared_ptr<PostScriptRenderCallback> newPostScriptRenderCallback() {
    return std::shared_ptr<PostScriptRenderCallback>(new (std::nothrow) PostScriptRenderCallback);
}

namespace {
bool itemIsAmong(const ItemObject* item, const ItemObject* within) {
    if (within == item) return true;
    if (within->kind == kItemGroup)
        for (const ItemObject* member : within->members)
            if (member && itemIsAmong(item, member)) return true;
    return false;
}

// Whether a listed item is still the spread's: a module may delete one from a hook raised
// after the list was made (the sheet's, the page group's, the plate's, or while another
// item is drawn), and a deleted item is never read.
bool stillOnSpread(const SpreadRecord* spread, const ItemObject* item) {
    if (!item) return false;
    for (const ItemObject* at = spread->firstItem; at; at = at->next)
        if (itemIsAmong(item, at)) return true;
    return false;
}

// The items a pass draws: the list's, or the spread's whole chain.
void forEachListedItem(SpreadRecord* spread, const std::vector<SheetDrawnItem>* items,
                       const std::function<void(ItemObject*)>& fn) {
    if (!items) {
        for (ItemObject* item = spread->firstItem; item; item = item->next) fn(item);
        return;
    }
    for (const SheetDrawnItem& entry : *items) {
        for (ItemObject* sub : entry.subItems)
            if (stillOnSpread(spread, sub)) fn(sub);
        if (stillOnSpread(spread, entry.item)) fn(entry.item);
    }
}

void drawListedItem(SpreadRecord* spread, const SheetDrawnItem& entry, PostScriptRenderDevice& device,
                    const PostScriptRenderCallback& callback) {
    if (!stillOnSpread(spread, entry.item)) return;
    if (entry.subItems.empty()) {
        drawItemOnDevice(entry.item, device);
        return;
    }
    PostScriptDevicePage* page = callback.devicePage();
    // Held across the group's drawing: its end mark closes the begin mark also when a
    // module deleted the group meanwhile, naming it by a reference that names nothing.
    const LentObjectRef held(entry.item);
    // A group a module deleted when told of its begin is not drawn.
    if (page && !page->beginGroupMark(entry.item)) return;
    for (ItemObject* sub : entry.subItems)
        if (stillOnSpread(spread, sub)) drawItemOnDevice(sub, device);
    if (stillOnSpread(spread, entry.item)) drawItemOnDevice(entry.item, device);
    if (page) page->endGroupMark(held.ref());
}

void drawSpread(SpreadRecord* spread, Fixed originH, Fixed originV, const FixedRect* sheetClip,
                const PostScriptRenderCallback& callback, const std::vector<SheetDrawnItem>* items,
                ProgressTracker* itemCounter) {
    LayoutView view(spread->itemDocumentId());
    LayoutView* viewPointer = &view;
    DrawingTargetScope target(kDrawPostScript);
    const std::unique_ptr<PostScriptRenderDevice> made = callback.makeRenderDevice(&viewPointer);
    PostScriptRenderDevice& device = *made;
    RenderCanvas* canvas = device.deviceCanvas();
    // The spread's other pages are not this sheet's: what lies off the sheet's pages is cut.
    canvas->save();
    if (sheetClip)
        canvas->clipRect(CanvasRect{sheetClip->left / 65536.0, sheetClip->top / 65536.0, sheetClip->right / 65536.0,
                                    sheetClip->bottom / 65536.0});
    canvas->translate(-originH / 65536.0, -originV / 65536.0);
    if (items) {
        uint32_t done = 0;
        for (const SheetDrawnItem& entry : *items) {
            drawListedItem(spread, entry, device, callback);
            if (itemCounter) itemCounter->setProgress(++done);
        }
    } else
        for (ItemObject* item = spread->firstItem; item; item = item->next) drawItemOnDevice(item, device);
    canvas->restore();
}

// The text boxes and drawn pictures among the items (groups entered) give their glyphs to
// the page's fonts, skipped as the drawing skips them. Nothing else is drawn and no module
// hears of a drawing: the page's real drawing does that once.
void noteTextGlyphs(ItemObject* item, PostScriptRenderDevice& device) {
    if (!item || isItemSkipped(device, item)) return;
    if (item->kind == kItemGroup)
        for (ItemObject* member : item->members) noteTextGlyphs(member, device);
    else if (item->kind == kItemTextBox && !(item->firstFlags & kItemNoDrawFlag))
        device.deviceContents(item);
    else if (item->kind == kItemPictureBox && !(item->firstFlags & kItemNoDrawFlag))
        if (auto* box = dynamic_cast<PictureBoxItem*>(item)) psNoteDrawnPictureGlyphs(device, *box);
}

// The pass that notes the glyphs of the page's text: what its text drawing writes goes to a
// stream of its own that is dropped, and the drawing state it changed is given back.
void collectSpreadFonts(SpreadRecord* spread, const PostScriptRenderCallback& callback,
                        const std::vector<SheetDrawnItem>* items) {
    PsJobResources& resources = psJobResources();
    const DrawProcState draw = drawProcState();
    const DrawPort port = currentDrawPort();
    PsStream* const named = namedPsStream();
    PsStream scratch;
    setCurrentPsStream(&scratch);
    resources.setCollecting(true);
    auto giveBack = [&] {
        resources.setCollecting(false);
        setCurrentPsStream(named);
        drawProcState() = draw;
        currentDrawPort() = port;
    };
    try {
        LayoutView view(spread->itemDocumentId());
        LayoutView* viewPointer = &view;
        DrawingTargetScope target(kDrawPostScript);
        const std::unique_ptr<PostScriptRenderDevice> device = callback.makeRenderDevice(&viewPointer);
        forEachListedItem(spread, items, [&device](ItemObject* item) { noteTextGlyphs(item, *device); });
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}
}  // namespace

void writeSpreadItems(SpreadRecord* spread, Fixed originH, Fixed originV, const FixedRect* sheetClip,
                      const PostScriptRenderCallback* callback, const std::vector<SheetDrawnItem>* items,
                      ProgressTracker* itemCounter) {
    if (!spread) return;
    const PostScriptRenderCallback own;
    const PostScriptRenderCallback& devices = callback ? *callback : own;
    PsJobResources& resources = requireOutputResource();
    resources.resetPsJobResources();
    collectSpreadFonts(spread, devices, items);
    resources.downloadJobFonts();
    drawSpread(spread, originH, originV, sheetClip, devices, items, itemCounter);
}
