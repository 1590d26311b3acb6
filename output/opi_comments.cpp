#include "output/opi_comments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "document/tag_container.h"
#include "modules/module_services.h"
#include "geometry/fixed_matrix.h"
#include "geometry/fixed_polygon.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_transform.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_predicates.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"

namespace {

constexpr double kUnit = 65536.0;
constexpr Fixed kOne = 0x10000;
constexpr int32_t kThreeDecimals = 3;

// Strings of the OPI list, by what they introduce.
enum : int16_t {
    kOpiColour = 1, kOpiCropRect = 2, kOpiDimensions = 3, kOpiFileName = 4, kOpiImageId = 5, kOpiPosition = 6,
    kOpiObjectComments = 7, kOpiClipPath = 8, kOpiCropFixed = 9, kOpiColourType = 10, kOpiTint = 11,
    kOpiOverprint = 13, kOpiSamples = 14, kOpiResolution = 15,
};
// Operand strings: the clip path's forms, the colour types, false.
constexpr int16_t kClipRectangleForm = 33, kClipPolygonForm = 34, kClipConcaveForm = 35, kClipPointEnd = 3;
// Procedures of the concave-corner form: to its start, each corner's arc, the line after it.
constexpr int16_t kClipMoveTo = 48, kClipArc = 1, kClipLineTo = 58;
constexpr int16_t kColourTypeSeparation = 36, kColourTypeProcess = 37, kColourTypeSpot = 38;
constexpr int16_t kTrue = 21, kFalse = 22;
// Line parts: a continued comment line, the end of the comments.
constexpr int16_t kCommentContinued = 1, kOpiEnd = 6;
constexpr uint32_t kBlankAfter = 2, kLineEndAfter = 8;
// TIFF tags read for the comments.
constexpr int32_t kTagWidth = kTagImageWidth, kTagLength = kTagImageLength, kTagResolutionX = kTagXResolution,
                  kTagResolutionY = kTagYResolution, kTagImageId = 32781;
// Colour properties: a named ink, and the colour's own separation.
constexpr uint32_t kColourNamedInk = 1, kColourProperty104 = 104;
constexpr FourCharCode kObjectCommentsTag = fourCC("JOPI");
constexpr uint16_t kRectangleShape = 5, kRoundedShape = 6, kConcaveShape = 7, kOvalShape = 9;
// The most a point of a clip polygon takes on its line: two numbers of three decimals
// and the point's end.
constexpr size_t kClipPointRoom = 2 * 11 + 3;
// The longest comment line the job writes.
constexpr size_t kCommentLineRoom = 255;

// A value in units as the 16.16 number the comments and the module's message hold; one
// too wide for it stops the job (psFixedOfUnitsOrStop), never cut to the range.
Fixed fixedOf(double v) {
    Fixed f = 0;
    psFixedOfUnitsOrStop(v * kUnit, &f);
    return f;
}
// The same for the 16-bit whole units of the crop comment (a whole number fits 16 bits
// exactly when it fits as a 16.16 number).
int16_t wholeOf(double v) {
    Fixed f = 0;
    return psFixedOfUnitsOrStop(std::round(v) * kUnit, &f) ? int16_t(f >> 16) : 0;
}
double unitsOf(Fixed v) { return v / kUnit; }

struct Point {
    double h = 0, v = 0;
};
Point through(const CanvasMatrix& m, double h, double v) {
    return {m.a * h + m.c * v + m.tx, m.b * h + m.d * v + m.ty};
}

const PrintSettings* jobSettings() {
    const OutputSetup* setup = currentOutputSetup();
    return setup ? setup->printSettings : nullptr;
}
uint32_t jobPrintFlags() {
    const PrintSettings* settings = jobSettings();
    return settings ? settings->outputFlags : drawProcState().printFlags;
}
Fixed jobOutputScale() {
    const PrintSettings* settings = jobSettings();
    return settings && settings->inverseScale > 0 ? settings->inverseScale : kOne;
}

void writePair(double h, double v) { psWriteNumberPair(fixedOf(h), fixedOf(v), kThreeDecimals); }

// Whole units of a Fixed width or height: rounded, and 32,767 from 0x7FFF0000 up.
int32_t wholeUnits(double value) {
    const Fixed f = fixedOf(value);
    if (value >= 32767.0 || f >= 0x7FFF0000) return 32767;
    return int32_t((int64_t(f) + 0x8000) >> 16);
}

// A box with concave corners (quarter circles about its corners, of half its corner size):
// from the first arc's start, each corner as the corner of its arc's two tangent lines,
// the arc's end, the radius and the line to the next arc's start, through the item's
// transform.
void writeConcaveClip(const PictureBoxItem& box, const CanvasMatrix& m, bool identity, const FixedRect& bounds,
                      double resolutionFactor) {
    const double t = unitsOf(bounds.top), l = unitsOf(bounds.left), b = unitsOf(bounds.bottom),
                 r = unitsOf(bounds.right);
    const double c = unitsOf(box.outline[4]) / 2;
    const Point path[13] = {{r - c, t},
                            {r - c, t + c}, {r, t + c}, {r, b - c},
                            {r - c, b - c}, {r - c, b}, {l + c, b},
                            {l + c, b - c}, {l, b - c}, {l, t + c},
                            {l + c, t + c}, {l + c, t}, {r - c, t}};
    auto pair = [&](const Point& p) {
        const Point q = identity ? p : through(m, p.h, p.v);
        writePair(q.h, q.v);
    };
    psWriteString(kPsOpiComments, kOpiClipPath, kBlankAfter);
    psWriteString(kPsOperators, kClipConcaveForm, kBlankAfter);
    pair(path[0]);
    psWriteString(kPsProcedures, kClipMoveTo, kLineEndAfter);
    for (int corner = 0; corner < 4; ++corner) {
        const Point* p = path + 1 + 3 * corner;
        psWriteString(kPsLineParts, kCommentContinued, kBlankAfter);
        pair(p[0]);
        pair(p[1]);
        psWriteNumber(fixedOf(c * resolutionFactor), kThreeDecimals);
        psWriteString(kPsProcedures, kClipArc, kBlankAfter);
        pair(p[2]);
        psWriteString(kPsProcedures, kClipLineTo, corner < 3 ? kLineEndAfter : 0);
    }
    psWriteLine("");
}

// The clip-path comment: the box's outline as a rectangle form (rectangles, rounded
// rectangles and ovals, by their corners and the rounding pair) or as a polygon of its
// outline mapped into the output space; none for an outline with curves.
void writeClipPathComment(PictureBoxItem& box, double resolutionFactor) {
    const uint16_t shape = box.shapeCode & 0xFF;
    FixedMatrix transform{};
    ItemGetTransform(&box, &transform);
    const CanvasMatrix m{transform.a / kUnit, transform.b / kUnit, transform.c / kUnit,
                         transform.d / kUnit, transform.tx / kUnit, transform.ty / kUnit};
    const bool identity = transform.kind == 0;
    FixedRect bounds{};
    itemBounds(box, &bounds);
    if (shape == kConcaveShape) {
        writeConcaveClip(box, m, identity, bounds, resolutionFactor);
        return;
    }
    if (shape <= kRoundedShape || shape == kOvalShape) {
        psWriteString(kPsOpiComments, kOpiClipPath, kBlankAfter);
        psWriteString(kPsOperators, kClipRectangleForm, kBlankAfter);
        const double t = unitsOf(bounds.top), l = unitsOf(bounds.left), b = unitsOf(bounds.bottom),
                     r = unitsOf(bounds.right);
        const Point corners[4] = {identity ? Point{l, b} : through(m, l, b), identity ? Point{l, t} : through(m, l, t),
                                  identity ? Point{r, t} : through(m, r, t), identity ? Point{r, b} : through(m, r, b)};
        for (const Point& p : corners) writePair(p.h, p.v);
        double pairH = 0, pairV = 0;
        if (shape == kRoundedShape) {
            pairH = pairV = unitsOf(box.outline[4]);
        } else if (shape != kRectangleShape) {
            pairH = r - l, pairV = b - t;
        }
        double scaleH = resolutionFactor, scaleV = resolutionFactor;
        if (sheetTransformActive()) {
            const SheetTransform& s = sheetTransform();
            const bool swap = s.flags & 1;
            scaleH *= unitsOf(swap ? s.scaleV : s.scaleH), scaleV *= unitsOf(swap ? s.scaleH : s.scaleV);
        }
        writePair(pairH * scaleH, pairV * scaleV);
        psWriteLine("");
        return;
    }
    // Any other outline as its one straight contour, in the output space.
    ShapeHandle outline = itemOutlineShape(box);
    if (!outline) return;
    if (!identity) transformShape(outline, &transform);
    mapShapeToOutput(outline);
    if (contourCount(outline) == 1) {
        const ShapeContour* contour = shapeContour(outline, 0);
        if (contour && !isBezierContour(contour)) {
            psWriteString(kPsOpiComments, kOpiClipPath, kBlankAfter);
            psWriteClipPolygon(contour);
            psWriteLine("");
        }
    }
    HandleDispose(outline);
}

// How many bytes the current stream's line holds so far (what the buffer still has of it).
size_t currentLineLength() {
    const PsStream* stream = currentPsStream();
    if (!stream) return 0;
    const size_t end = stream->bytes.rfind('\n');
    return end == std::string::npos ? stream->bytes.size() : stream->bytes.size() - end - 1;
}

}  // namespace

void psWriteClipPolygon(const ShapeContour* contour) {
    if (!contour) return;
    const FixedPoint* points = contourPoints(contour);
    const int32_t count = contourPointCount(contour);
    psWriteString(kPsOperators, kClipPolygonForm, kBlankAfter);
    psWriteInteger(count);
    for (int32_t i = 0; i < count; ++i) {
        // A line never grows past the comment's room: it goes on after the continuation.
        if (currentLineLength() + kClipPointRoom > kCommentLineRoom) {
            psWriteLine("");
            psWriteString(kPsLineParts, kCommentContinued, kBlankAfter);
        }
        psWriteNumberPair(points[i].h, points[i].v, kThreeDecimals);
        psWriteString(kPsOperators, kClipPointEnd, kBlankAfter);
    }
}

namespace {

// The name as the comment and the module get it: line breaks removed, cut to the buffer.
void fileNameInto(std::string_view name, char (&out)[kOpiFileNameSize]) {
    size_t n = 0;
    for (char c : name) {
        if (c == '\r' || c == '\n') continue;
        if (n + 1 >= sizeof out) break;
        out[n++] = c;
    }
    out[n] = 0;
}

// The tag's text, empty without the tag.
std::string tiffTagText(int32_t tag) {
    uint8_t isHandle = 0;
    int32_t value = 0;
    if (!readTiffTagAny(tag, &isHandle, &value) || !isHandle) return {};
    const Handle text = tiffTagHandle(tag);
    if (!text || !HandleIsValid(text)) return {};
    const int32_t size = HandleSize(text);
    const char* bytes = reinterpret_cast<const char*>(*text);
    return std::string(bytes, strnlen(bytes, size_t(std::max(size, 0))));
}

}  // namespace

bool& sheetTransformActive() {
    static bool active = false;
    return active;
}
SheetTransform& sheetTransform() {
    static SheetTransform transform{};
    return transform;
}
EpsOptions& epsBoundsRect() {
    static EpsOptions bounds{};
    return bounds;
}
OpiJobState& opiJobState() {
    static OpiJobState state;
    return state;
}
void clearOpiJobState() {
    opiJobState() = OpiJobState{};
    sheetTransformActive() = false;
    sheetTransform() = SheetTransform{};
}

void mapPointsToOutput(int32_t count, FixedPoint* points, const FixedRect& area, Fixed scale, bool upright,
                       uint32_t printFlags) {
    if (!points || count <= 0) return;
    const double top = unitsOf(area.top), left = unitsOf(area.left), bottom = unitsOf(area.bottom),
                 right = unitsOf(area.right);
    for (int32_t i = 0; i < count; ++i) {
        double h = unitsOf(points[i].h), v = unitsOf(points[i].v);
        if (sheetTransformActive()) {
            const SheetTransform& s = sheetTransform();
            h *= unitsOf(s.scaleH), v *= unitsOf(s.scaleV);
            if (s.flags & 1) std::swap(h, v);
            if (bool(s.flags & 1) != bool(s.flags & 2)) h = -h;
            if (s.flags & 4) v = -v;
            h += unitsOf(s.offsetH), v += unitsOf(s.offsetV);
        }
        double x = upright ? h - left : bottom - v;
        double y = upright ? bottom - v : right - h;
        if (printFlags & kOpiMirrorAcross) {
            if (upright) x = right - left - x;
            else y = right - y - left;
        }
        if (printFlags & kOpiMirrorDown) {
            if (upright) y = bottom - y - top;
            else x = bottom - top - x;
        }
        if (scale != kOne) x *= unitsOf(scale), y *= unitsOf(scale);
        points[i].h = fixedOf(x);
        points[i].v = fixedOf(y);
    }
}

namespace {

// The current job's output space: the EPS file's area, or the paper of a printed job.
struct OutputSpace {
    FixedRect area{};
    Fixed scale = kOne;
    bool upright = true;
    uint32_t printFlags = 0;
    void map(int64_t count, FixedPoint* points) const {
        mapPointsToOutput(int32_t(count), points, area, scale, upright, printFlags);
    }
};
// The space of the job in progress for a module's block; false without a job or block.
bool jobOutputSpace(Handle block, OutputSpace* space) {
    if (!block || !HandleIsValid(block) || !currentOutputSetup()) return false;
    const Fixed outputScale = jobOutputScale();
    space->printFlags = jobPrintFlags();
    if (epsExportMode()) {
        space->area = epsBoundsRect().area;
        space->scale = outputScale;
        space->upright = true;
        return true;
    }
    const IntRect& paper = opiJobState().paper;
    space->area = FixedRect{Fixed(paper.top) << 16, Fixed(paper.left) << 16, Fixed(paper.bottom) << 16,
                            Fixed(paper.right) << 16};
    space->scale = Fixed(std::clamp<int64_t>((int64_t(kOne) << 16) / std::max<Fixed>(outputScale, 1), 1, INT32_MAX));
    space->upright = space->printFlags & kOpiUprightPage;
    return true;
}

}  // namespace

void mapPolygonToOutput(Handle polygon) {
    OutputSpace space;
    if (!jobOutputSpace(polygon, &space)) return;
    // The count read unsigned and held to the block's real size.
    const int32_t count = fixedPolygonPointCount(polygon);
    if (count > 0) space.map(count, reinterpret_cast<FixedPoint*>(*polygon + kFixedPolygonHeaderSize));
}

void mapShapeToOutput(Handle shape) {
    OutputSpace space;
    if (!jobOutputSpace(shape, &space)) return;
    // A module's block: every count and offset is held to the bytes it really has.
    const int64_t size = HandleSize(shape);
    if (size < kShapeHeaderSize) return;
    uint8_t* block = *shape;
    const int64_t contours = std::max<int64_t>(reinterpret_cast<const ShapeHeader*>(block)->contourCount, 0);
    for (int64_t c = 0; c < contours && kShapeHeaderSize + 4 * (c + 1) <= size; ++c) {
        const int64_t offset = contourOffset(block, int(c));
        if (offset < kShapeHeaderSize || offset + kContourHeadSize > size) continue;
        auto* contour = reinterpret_cast<ShapeContour*>(block + offset);
        const int64_t room = (size - offset - kContourHeadSize) / int64_t(sizeof(FixedPoint));
        space.map(std::min<int64_t>(contourPointCount(contour), room), contourPoints(contour));
    }
}

void psOpiColourComments(ItemObject* item, uint8_t withComments, uint8_t* asProcess, uint8_t* hasProperty104) {
    auto* box = dynamic_cast<PictureBoxItem*>(item);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!content) return;
    const uint32_t flags = jobPrintFlags();
    ColourTable* table = currentColourTable();
    const int16_t colour = content->colourSub.colour;
    const bool named = table && colourHasProperty(table, colour, kColourNamedInk) != 0;
    const bool process = (flags & kOpiSpotsAsProcess) || !named;
    const bool property104 = table && colourHasProperty(table, colour, kColourProperty104) != 0;
    if (asProcess) *asProcess = process;
    if (hasProperty104) *hasProperty104 = property104;
    if (!withComments) return;
    const CmykValue cmyk = cmykOfColour(colour, kOne);
    char name[256] = {};
    if (table) getColourInfo(table, colour, 2, int32_t(sizeof name), name);
    psWriteString(kPsOpiComments, kOpiColour, kBlankAfter);
    psWriteCmykComponents(cmyk.c, false);
    psWriteLine(escapePsString(std::string_view(name, strnlen(name, sizeof name)), true));
    psWriteString(kPsOpiComments, kOpiColourType, kBlankAfter);
    psWriteString(kPsOperators, property104 ? kColourTypeSeparation : process ? kColourTypeProcess : kColourTypeSpot,
                  kLineEndAfter);
    if (content->colourSub.shade != kOne) {
        psWriteString(kPsOpiComments, kOpiTint, kBlankAfter);
        psWriteNumber(content->colourSub.shade, kThreeDecimals);
        psWriteLine("");
    }
    // The picture prints over what lies beneath it only when its box says so.
    constexpr int16_t kOverprintEdge = 2, kSeparationsMode = 1, kCompositeMode = 4;
    uint16_t overprints = 0;
    itemFrameEdge(*item, kOverprintEdge, (flags & kOpiSeparations) ? kSeparationsMode : kCompositeMode,
                  &overprints);
    psWriteString(kPsOpiComments, kOpiOverprint, kBlankAfter);
    psWriteString(kPsOperators, overprints ? kTrue : kFalse, kLineEndAfter);
}

void psPicture(ItemObject* item, int16_t fromTiff, uint8_t withComments) {
    auto* box = dynamic_cast<PictureBoxItem*>(item);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!content) return;
    const bool tiff = fromTiff != 0;
    const Fixed outputScale = jobOutputScale();
    const double resolutionFactor = epsExportMode() ? unitsOf(outputScale) : 1.0 / unitsOf(outputScale);
    const LentObjectRef itemRef(box);

    // The picture's rectangle in its own units: pixels for a TIFF, points otherwise.
    const CanvasRect extent = pictureNaturalExtent(*box);
    const double pixelsWide = tiff ? tiffTagValue(kTagWidth) : 0, pixelsHigh = tiff ? tiffTagValue(kTagLength) : 0;
    const double width = tiff ? pixelsWide : extent.right - extent.left;
    const double height = tiff ? pixelsHigh : extent.bottom - extent.top;
    // Picture units per natural unit.
    const double unitsAcross = tiff && extent.right > 0 ? pixelsWide / extent.right : 1.0;
    const double unitsDown = tiff && extent.bottom > 0 ? pixelsHigh / extent.bottom : 1.0;

    OpiHookBlock block{};
    block.item = itemRef.ref();
    if (withComments) callHookHandlers(kHookAllModules, kHookOpiPicture, &block, 0, nullptr);

    // The clip path, unless a module writes it, or the outline has curves.
    OpiClipHookBlock clip{};
    clip.item = itemRef.ref();
    callHookHandlers(kHookAllModules, kHookOpiClipPath, &clip, 0, nullptr);
    ShapeHandle shape = itemShapeHandle(*box);
    const bool curves = ownsShapeHandleCode(box->shapeCode & 0xFF) && shape && shapeHasCurves(shape);
    if (!clip.written && !curves) writeClipPathComment(*box, resolutionFactor);

    // The file name, which a module may replace.
    const PictureFileRecord* file = content->fileRecord();
    const String given(file ? std::string_view(file->path, strnlen(file->path, sizeof file->path)) : std::string_view());
    OpiHookBlock nameBlock{};
    nameBlock.item = itemRef.ref();
    nameBlock.answer = given.ref();
    callHookHandlers(kHookAllModules, kHookOpiFileName, &nameBlock, 0, nullptr);
    char name[kOpiFileNameSize] = {};
    const std::string_view replaced = StringRefText(nameBlock.answer);
    fileNameInto(nameBlock.answer == given.ref() || !String::fromRef(nameBlock.answer) ? given.view() : replaced, name);
    // The name as the comment line holds it (no control bytes, at most a line's room) is
    // the name the OPI module hears.
    const std::string namePrefix = std::string(psListString(kPsOpiComments, kOpiFileName)) + " ";
    const std::string written = psCommentText(name, kCommentLineRoom - std::min(namePrefix.size(), kCommentLineRoom));
    std::memcpy(name, written.c_str(), std::min(written.size() + 1, sizeof name));
    name[sizeof name - 1] = 0;
    if (withComments) {
        psWriteLine(namePrefix + written);
        if (tiff) {
            const std::string id = tiffTagText(kTagImageId);
            if (!id.empty()) psWriteComment(std::string(psListString(kPsOpiComments, kOpiImageId)) + " ", id);
        }
        if (Handle comments = box->tagsIfMade() ? box->tagsIfMade()->get(kObjectCommentsTag) : Handle()) {
            const int32_t size = HandleSize(comments);
            const char* text = reinterpret_cast<const char*>(*comments);
            psWriteComment(std::string(psListString(kPsOpiComments, kOpiObjectComments)) + " ",
                           std::string_view(text, strnlen(text, size_t(std::max(size, 0)))));
        }
        psWriteString(kPsOpiComments, kOpiDimensions, kBlankAfter);
        psWriteIntegerPair(tiff ? int32_t(pixelsWide) : wholeUnits(width), tiff ? int32_t(pixelsHigh) : wholeUnits(height));
        psWriteLine("");
    }

    // The crop: the box's bounds in the picture's units, within the picture.
    FixedRect bounds{};
    itemBounds(*box, &bounds);
    CanvasRect crop{0, 0, width, height};
    CanvasMatrix toPicture;
    if (isActivePictureBox(box) && invertCanvasMatrix(pictureMatrixInBox(*box), &toPicture)) {
        const double t = unitsOf(bounds.top), l = unitsOf(bounds.left), b = unitsOf(bounds.bottom),
                     r = unitsOf(bounds.right);
        double minH = INFINITY, minV = INFINITY, maxH = -INFINITY, maxV = -INFINITY;
        for (const Point& corner : {Point{l, t}, Point{r, t}, Point{r, b}, Point{l, b}}) {
            const Point p = through(toPicture, corner.h, corner.v);
            minH = std::min(minH, p.h * unitsAcross), maxH = std::max(maxH, p.h * unitsAcross);
            minV = std::min(minV, p.v * unitsDown), maxV = std::max(maxV, p.v * unitsDown);
        }
        crop = {std::max(minH, 0.0), std::max(minV, 0.0), std::min(maxH, width), std::min(maxV, height)};
        if (crop.right <= crop.left || crop.bottom <= crop.top) crop = {0, 0, 0, 0};
    }
    FixedRect cropFixed{fixedOf(crop.top), fixedOf(crop.left), fixedOf(crop.bottom), fixedOf(crop.right)};
    IntRect cropWhole{wholeOf(crop.left), wholeOf(crop.top), wholeOf(crop.right), wholeOf(crop.bottom)};
    // A box that shows none of the picture: just under one unit, and one whole unit.
    if (cropFixed.bottom <= 0 && cropFixed.right <= 0) cropFixed.bottom = cropFixed.right = 0xFFFF;
    if (cropWhole.bottom <= 0 && cropWhole.right <= 0) cropWhole.bottom = cropWhole.right = 1;

    if (withComments) {
        psWriteString(kPsOpiComments, kOpiCropRect, kBlankAfter);
        psWriteIntegerPair(cropWhole.left, cropWhole.top);
        psWriteIntegerPair(cropWhole.right, cropWhole.bottom);
        psWriteLine("");
        psWriteString(kPsOpiComments, kOpiCropFixed, kBlankAfter);
        psWriteNumberPair(cropFixed.left, cropFixed.top, kThreeDecimals);
        psWriteNumberPair(cropFixed.right, cropFixed.bottom, kThreeDecimals);
        psWriteLine("");
        psWriteString(kPsOpiComments, kOpiPosition, kBlankAfter);
        const bool upright = box->rotation == 0 && box->skew == 0 && content->pictureAngle == 0 &&
                             content->pictureSkew == 0;
        if (upright) {
            const CanvasMatrix inBox = pictureMatrixInBox(*box);
            const double l = unitsOf(bounds.left), t = unitsOf(bounds.top);
            double x1 = l + unitsOf(content->offsetAcross), y1 = t + unitsOf(content->offsetDown);
            double x2 = x1 + inBox.a * width / unitsAcross, y2 = y1 + inBox.d * height / unitsDown;
            // Held to the box at both ends, so that a picture moved out of its box never
            // gives a rectangle turned inside out.
            const double r = unitsOf(bounds.right), b = unitsOf(bounds.bottom);
            x1 = std::clamp(x1, l, std::max(l, r)), y1 = std::clamp(y1, t, std::max(t, b));
            x2 = std::clamp(x2, x1, std::max(x1, r)), y2 = std::clamp(y2, y1, std::max(y1, b));
            writePair(x1, y2), writePair(x1, y1), writePair(x2, y1), writePair(x2, y2);
        } else {
            const CanvasMatrix toPage = pictureCanvasMatrix(*box);
            const double l = crop.left / unitsAcross, t = crop.top / unitsDown, r = crop.right / unitsAcross,
                         b = crop.bottom / unitsDown;
            for (const Point& corner : {Point{l, b}, Point{l, t}, Point{r, t}, Point{r, b}}) {
                const Point p = through(toPage, corner.h, corner.v);
                writePair(p.h, p.v);
            }
        }
        psWriteLine("");
    }

    uint8_t asProcess = 1, property104 = 0;
    if (tiff) {
        if (content->colourKind == 1 || content->colourKind == 2) {
            psOpiColourComments(box, withComments, &asProcess, &property104);
        } else if (content->colourKind >= 3 && (jobPrintFlags() & kOpiSeparations)) {
            psOpiColourComments(box, 0, &asProcess, &property104);
        }
        if (withComments) {
            psWriteString(kPsOpiComments, kOpiResolution, kBlankAfter);
            psWriteNumberPair(tiffTagValue(kTagResolutionX), tiffTagValue(kTagResolutionY), kThreeDecimals);
            psWriteLine("");
            psWriteString(kPsOpiComments, kOpiSamples, kBlankAfter);
            psWriteIntegerPair(tiffTagValue(kTagSamplesPerPixel), tiffTagElement(kTagBitsPerSample, 0));
            psWriteLine("");
        }
    }
    if (withComments) psWriteString(kPsLineParts, kOpiEnd, kLineEndAfter);

    if (const uint32_t module = opiJobState().opiModule) {
        OpiPictureMessage message{};
        message.item = itemRef.ref();
        message.height = fixedOf(height);
        message.width = fixedOf(width);
        // A value the message cannot hold stopped the job: the module hears nothing.
        if (outputErrorWord() != 0) return;
        message.colour = content->colourSub.colour;
        message.backgroundColour = content->backgroundColour.colourId;
        message.crop = cropFixed;
        std::memcpy(message.fileName, name, sizeof name);
        message.asProcess = asProcess && !property104;
        message.fromTiff = tiff;
        moduleSend(module, kOpiPictureMessage, &message, 0, 0);
    }
}
