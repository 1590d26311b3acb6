#include "items/item_drawing_predicates.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "colour/colour_space_stack.h"
#include "document/layout_view.h"
#include "geometry/curve_flattening.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_offset.h"
#include "items/item_attributes.h"
#include "items/item_fields.h"
#include "items/item_object.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "output/print_settings.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"

namespace {

// One source a picture is drawn from: its size (0 none) and its status.
struct PictureSource {
    int32_t size;
    int16_t status;
};

// The picture's data kept with the document, and the picture's file.
PictureSource firstSource(const PictureContent& content) {
    const bool present = content.hasPicture();
    return {present ? 1 : 0, present ? int16_t(0) : kPictureSourceUnavailable};
}
PictureSource secondSource(const PictureContent& content) {
    const PictureFileRecord* record = content.fileRecord();
    if (!record) return {0, kPictureSourceUnavailable};
    return {record->path[0] ? 1 : 0, 0};
}

template <typename T>
T geometryValue(const ItemGeometry& g, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&g) + offset, sizeof value);
    return value;
}

bool isLineShape(const ItemObject* item) {
    const uint16_t code = item->shapeCode & 0xFF;
    return code >= 1 && code <= 4;
}

// The resolution word of the output job in progress; 0 when no job names its settings.
int32_t readOutputJobResolution() {
    const OutputSetup* setup = currentOutputSetup();
    if (!setup || !setup->printSettings) return 0;
    return setup->printSettings->resolution;
}

// The points of contour c of a flattened shape, the first not repeated at the end.
std::vector<FixedPoint> contourPolygon(ShapeHandle flat, int c) {
    const ShapeContour* contour = shapeContour(flat, c);
    const FixedPoint* p = contourPoints(contour);
    std::vector<FixedPoint> points;
    for (int i = 0; i < contourPointCount(contour); ++i)
        if (points.empty() || points.back().h != p[i].h || points.back().v != p[i].v) points.push_back(p[i]);
    while (points.size() > 1 && points.back().h == points.front().h && points.back().v == points.front().v)
        points.pop_back();
    return points;
}

Fixed toFixed(double v) {
    return Fixed(std::lround(std::fmax(std::fmin(v, double(kFixedMax)), double(kFixedMin))));
}

// Each segment of the closed polygon moved one point outwards (away from the side the
// points wind about); the moved segments' ends in order, closed by repeating the first.
std::vector<FixedPoint> movedSegments(const std::vector<FixedPoint>& points) {
    const size_t n = points.size();
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const FixedPoint a = points[i], b = points[(i + 1) % n];
        area += double(a.h) * double(b.v) - double(b.h) * double(a.v);
    }
    const double side = area < 0 ? -1.0 : 1.0;
    std::vector<FixedPoint> out;
    for (size_t i = 0; i < n; ++i) {
        const FixedPoint a = points[i], b = points[(i + 1) % n];
        const double dh = double(b.h) - a.h, dv = double(b.v) - a.v;
        const double length = std::hypot(dh, dv);
        if (length == 0) continue;
        // (dv, -dh) lies outside a contour whose signed area is positive.
        const double mh = side * dv / length * kFixedOne, mv = side * -dh / length * kFixedOne;
        out.push_back({toFixed(a.v + mv), toFixed(a.h + mh)});
        out.push_back({toFixed(b.v + mv), toFixed(b.h + mh)});
    }
    if (!out.empty() && (out.back().h != out.front().h || out.back().v != out.front().v)) out.push_back(out.front());
    return out;
}

// The band of one moved contour: the contour less its outline moved in by one point.
void buildBand(const std::vector<FixedPoint>& moved, ShapeHandle output) {
    clearShape(output);
    if (moved.size() < 4 || moved.size() > INT16_MAX) return;
    ShapeHandle band = newEmptyShape();
    if (!band) return;
    addShapeContour(band, moved.data(), int32_t(moved.size()), int32_t(moved.size()), 0, 0);
    shapeHeader(band)->flags |= kShapeStoredClosed;
    invalidateShapeBounds(band, -1);
    if (normaliseShape({&band, 2, 0, 1}) == noErr && band) {
        ShapeHandle inner = newEmptyShape();
        if (inner) {
            copyShapeData(band, inner);
            if (offsetShapeOutline({inner, kFixedOne, 0, 0, 0}) == noErr) subtractShapes(band, inner, band);
            disposeHandleRef(&inner);
        }
        copyShapeData(band, output);
    }
    if (band) disposeHandleRef(&band);
}

}  // namespace

bool pictureSourcesMissing(ItemObject* box) {
    const PictureContent* content = box ? pictureContentOf(box) : nullptr;
    if (!content) return true;
    const PictureSource first = firstSource(*content);
    if (content->colourKind != 1 && content->colourKind != 2) return first.size == 0;
    if (first.size != 0 && first.status != kPictureSourceUnavailable) return false;
    const PictureSource second = secondSource(*content);
    return second.size == 0 || second.status == kPictureSourceUnavailable;
}

int32_t checkPictureBeforeUse(void* block) {
    auto* b = static_cast<PictureBoxStatusBlock*>(block);
    auto* box = b ? static_cast<ItemObject*>(ObjectFromRef(b->box)) : nullptr;
    // A prototype item stands for the default picture box.
    if (box && isPrototypeItem(prototypeItems(), box)) box = &prototypeItems().pictureBox;
    if (!box || pictureSourcesMissing(box)) return 0;
    const PictureContent* content = pictureContentOf(box);
    const PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    if (!record) return 0;
    const uint32_t type = record->fileType;
    if (type != kPdfFileType && type != kEpsfFileType && type != kEpspFileType) return 0;
    // These are drawn from their file, which must be there.
    if (probePictureFilePath(*record) != fnfErr) return 0;
    b->unusable = 1;
    return kHookStopStatus;
}

void registerPictureStatusHook() {
    registerHookHandler(kHookPictureBoxStatus, checkPictureBeforeUse, kHookModeFollowUp, kHookPriorityProgram, nullptr);
}

int32_t apiAskPictureBoxStatus(ItemObject* box, uint8_t* out) {
    ApiCall call;
    if (!box || box->kind != kItemPictureBox) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    PictureBoxStatusBlock block{};
    block.box = ObjectRefOf(box);
    callHookHandlers(kHookAllModules, kHookPictureBoxStatus, &block, 0, nullptr);
    *out = block.unusable;
    return 0;
}

bool itemLacksSlotData(const ItemObject* item) {
    if (!item) return true;
    // The no-fill byte, or a fill that is fully clear.
    if (item->field18Flag == 0 && item->backgroundOpacity != 0) return false;
    OverrideColourRecord record;
    if (!overrideColourRecordOf(item, &record)) return true;
    return record.colour == kOverrideItemColour || record.opacity == 0;
}

bool overrideColourRecordOf(const ItemObject* item, OverrideColourRecord* out) {
    uint8_t data[kSlotDataSize];
    if (!item || !out || !itemSlotData(item, data)) return false;
    static_assert(sizeof(OverrideColourRecord) == kSlotDataSize);
    *out = readRecord<OverrideColourRecord>(data, false);
    return true;
}

bool itemGeometryTest(const ItemObject* item) {
    if (!item) return true;
    const ItemGeometry& g = item->geometry;
    const uint8_t flags = geometryValue<uint8_t>(g, 4);
    const bool first = (isLineShape(item) || geometryValue<int32_t>(g, 0) != 0) && geometryValue<int32_t>(g, 12) != 0 &&
                       !(flags & 0x01);
    if (first) return false;
    return geometryValue<int16_t>(g, 6) == 0 || geometryValue<int32_t>(g, 36) == 0 || (flags & 0x02);
}

void deviceResolution(const RenderDevice& device, int32_t* x, int32_t* y) {
    int32_t rx = kDrawingDefaultResolution, ry = kDrawingDefaultResolution;
    if (drawingTarget != kDrawForScreen && drawingTarget != kDrawOffscreen) {
        // An output job: its own resolution across and down, whatever the view's scale.
        const int32_t job = readOutputJobResolution();
        if (job > 0) rx = ry = job;
    } else {
        const LayoutView* view = device.deviceView();
        const double scale = view ? view->viewScale() / double(kFixedOne) : 1.0;
        rx = int32_t(std::ceil(rx * scale));
        ry = int32_t(std::ceil(ry * scale));
    }
    if (x) *x = rx;
    if (y) *y = ry;
}

void snapToResolutionGrid(int32_t* x, int32_t* y) {
    // Near the ends of the range the nearest multiple may not fit: the one inside it is kept.
    auto snap = [](int32_t* v) {
        if (!v) return;
        int64_t snapped = int64_t(std::lround(double(*v) / kDrawingDefaultResolution)) * kDrawingDefaultResolution;
        if (snapped > INT32_MAX) snapped -= kDrawingDefaultResolution;
        if (snapped < INT32_MIN) snapped += kDrawingDefaultResolution;
        *v = int32_t(snapped);
    };
    snap(x);
    snap(y);
}

int32_t contourOutlineShapes(ShapeHandle shape, ShapeHandle* outputs) {
    const int32_t count = contourCount(shape);
    if (count == 0 || !outputs) return count;
    ShapeHandle flat = newEmptyShape();
    if (!flat) return count;
    {
        HandleLockScope lock(shape);
        copyShapeData(shape, flat);
    }
    // Curves become straight segments within one point of them.
    flattenShape(flat, kFixedOne);
    for (int32_t c = 0; c < count && c < contourCount(flat); ++c)
        if (outputs[c]) buildBand(movedSegments(contourPolygon(flat, c)), outputs[c]);
    disposeHandleRef(&flat);
    return count;
}

int32_t apiContourOutlineShapes(ShapeHandle shape, ShapeHandle* outputs, int32_t* count) {
    ApiCall call;
    if (!shape) return call.fail(3);
    if (!outputs) return call.fail(kApiNoObject);
    if (!count) return call.fail(kApiOutOfRange);
    *count = contourOutlineShapes(shape, outputs);
    return 0;
}
