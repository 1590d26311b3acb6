#include "items/item_canvas_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "colour/colour_table_queries.h"
#include "colour/device_colours.h"
#include "items/bitmap_frames.h"
#include "document/layout_view.h"
#include "geometry/dash_stripe_record.h"
#include "geometry/path_conversion.h"
#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_transform.h"
#include "geometry/stroke_dashes.h"
#include "items/frame_drawing.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "pictures/frames/frame_style_table.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

constexpr double kFixedUnit = 65536.0;
// Bits of an item's property entry: byte 11 bit 1 the frame at full opacity; byte 4
// bit 5 the background at full opacity and bit 6 no outline pen.
constexpr int kFrameOverrideByte = 11, kFrameOverrideBit = 0x02;
constexpr int kPenFlagsByte = 4, kFullBackgroundBit = 0x20, kNoOutlinePenBit = 0x40;
// The graphics layer's standard dash length, in canvas units.
constexpr double kStandardDash = 4.0;

// The document's frame-style table names the module of a style.
uint32_t moduleOfTableStyle(int32_t documentId, int16_t styleId) {
    const int32_t owner = frameStyleValue(openDocumentRecord(documentId), styleId);
    return owner == -1 ? 0 : static_cast<uint32_t>(owner);
}
FrameStyleModuleQuery styleModuleQuery = moduleOfTableStyle;

using CanvasPath = OwnedPath;

CanvasColour canvasColour(const DeviceColour& c) { return {c.red, c.green, c.blue, c.alpha}; }

bool propertyBit(const ItemObject* item, int byte, uint8_t bit) {
    const ItemPropertyRecord* r = item ? itemPropertyRecord(item->propertyIndex) : nullptr;
    return r && (reinterpret_cast<const uint8_t*>(r)[byte] & bit);
}

std::unique_ptr<DeviceColour> colourOf(int16_t colour, Fixed shade, Fixed opacity) {
    DeviceColour* c = deviceColourInOutputSpace(currentColourTable(), colour, shade, opacity);
    // Without a table (or a colour), a grey of the shade, as ports draw it.
    const double level = 255.0 * (1.0 - std::clamp(shade / kFixedUnit, 0.0, 1.0));
    if (!c) c = new (std::nothrow) DeviceColour{level, level, level, opacity / kFixedUnit * kFullOpacity};
    return std::unique_ptr<DeviceColour>(c);
}

double viewScaleOf(RenderDevice& device) {
    const LayoutView* view = device.deviceView();
    return view && view->viewScale() > 0 ? view->viewScale() / kFixedUnit : 1.0;
}
bool guidesShown(RenderDevice& device) {
    const LayoutView* view = device.deviceView();
    return view && (view->viewFlags & kViewGuidesShown);
}
bool isCurrentItem(RenderDevice& device, const ItemObject* item) {
    const LayoutView* view = device.deviceView();
    return view && view->currentItem() == item;
}
bool isLine(const ItemObject* item) {
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    return code >= 1 && code <= 4;
}

CanvasPath pathOfShape(ShapeHandle shape) {
    CanvasPath p(shape ? shapeToRegion(&shape) : nullptr);
    return p;
}

// The band of a frame or line on the page: a line's band with its arrowheads, a box's
// outline with the outline inset by the frame width, filled even-odd.
CanvasPath frameBand(const ItemObject* item) {
    const Fixed width = frameFieldsOf(*item).frameWidth;
    if (isLine(item)) {
        // The line's band is its width across, half on each side of its segment (the
        // line outline's own outset is the whole width, for hit tests and runaround).
        RegionRef band = ItemLineOutline(item, isLineShapeCode(item->shapeCode & kShapeCodeMask) ? -(std::max<Fixed>(width, 0) / 2) : 0,
                                         kRegionFlagShape);
        ShapeHandle shape = regionRefShape(band);
        CanvasPath p = pathOfShape(shape);
        disposeHandleRef(&shape);
        return p;
    }
    CanvasPath outer(itemPathOnCanvas(item, 0));
    CanvasPath inner(itemPathOnCanvas(item, width));
    if (!outer) return outer;
    if (inner) {
        PathElementList list;
        int32_t n = 0;
        inner->getElements(&list, &n);
        // Both outlines in one path: the even-odd rule leaves the ring between them.
        PathPoint last{0, 0}, c1{0, 0}, c2{0, 0};
        for (int32_t i = 0; i < n; ++i) {
            const PathElement& e = list.elements[size_t(i)];
            if (e.kind & kPathStart) {
                outer->beginFigure();
                last = {e.x, e.y};
                continue;
            }
            if ((e.kind & kPathCurve) && i + 2 < n) {
                c1 = {e.x, e.y};
                c2 = {list.elements[size_t(i + 1)].x, list.elements[size_t(i + 1)].y};
                const PathElement& end = list.elements[size_t(i + 2)];
                const PathPoint to{end.x, end.y};
                outer->addCurve(&last, &c1, &c2, &to);
                last = to;
                i += 2;
                if (end.kind & kPathClose) outer->closeFigure();
                continue;
            }
            const PathPoint to{e.x, e.y};
            outer->addLine(&last, &to);
            last = to;
            if (e.kind & kPathClose) outer->closeFigure();
        }
    }
    outer->setNonZeroFill(false);
    return outer;
}

void fillBand(RenderDevice& device, const ItemObject* item, const DeviceColour& colour) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || colour.alpha <= 0) return;
    if (CanvasPath band = frameBand(item)) canvas->fillPath(*band, canvasColour(colour));
}

bool sendToStyleModule(const ItemObject* item, int16_t message, void* block) {
    const FrameFields f = frameFieldsOf(*item);
    const uint32_t module = frameStyleModule(item->documentId, f.lineStyleId);
    if (module) moduleSend(module, message, block, 0, 0);
    return true;
}

}  // namespace

bool frameOverridden(int16_t propertyIndex) {
    const ItemPropertyRecord* r = itemPropertyRecord(propertyIndex);
    return r && (reinterpret_cast<const uint8_t*>(r)[kFrameOverrideByte] & kFrameOverrideBit);
}

PathObject* itemInnerRegion(const ItemObject* item, bool keepFrame) {
    if (!item) return nullptr;
    return itemPathOnCanvas(item, keepFrame ? 0 : std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0));
}

std::unique_ptr<DeviceColour> frameColourOf(const ItemObject* item) {
    const FrameFields f = frameFieldsOf(*item);
    const bool full = frameOverridden(item->propertyIndex);
    return colourOf(f.frameColour, f.frameShade, full ? kFixedOne : f.frameValue);
}
std::unique_ptr<DeviceColour> gapColourOf(const ItemObject* item) {
    const FrameFields f = frameFieldsOf(*item);
    if (f.styleFlags & kFrameGapTransparent) return std::make_unique<DeviceColour>();
    return colourOf(f.gapColour, f.gapShade, f.gapValue);
}

FrameStyleModuleQuery setFrameStyleModuleQuery(FrameStyleModuleQuery query) {
    FrameStyleModuleQuery old = styleModuleQuery;
    styleModuleQuery = query;
    return old;
}

uint32_t frameStyleModule(int32_t documentId, int16_t styleId) {
    return styleModuleQuery ? styleModuleQuery(documentId, styleId) : 0;
}

PathObject* itemPathOnCanvas(const ItemObject* item, Fixed inset) {
    if (!item) return nullptr;
    // A curved frame's inner outline is kept in the item between drawings.
    if (inset > 0 && inset == frameFieldsOf(*item).frameWidth)
        if (ShapeHandle cached = refreshFrameShapeCache(item)) return shapeToRegion(&cached);
    ShapeHandle shape = nullptr;
    if (inset == 0) {
        shape = ItemGetOutline(item);
    } else {
        RegionRef region = ItemOutsetRegion(item, inset, kRegionFlagShape);
        shape = regionRefShape(region);
    }
    PathObject* path = shape ? shapeToRegion(&shape) : nullptr;
    disposeHandleRef(&shape);
    return path;
}

void drawItemFrame(RenderDevice& device, ItemObject* item) {
    if (!item) return;
    if (frameFieldsOf(*item).lineStyleKind == kFrameStyleModule) {
        const LentObjectRef deviceRef(&device), itemRef(item);
        FrameStyleFrameBlock block{deviceRef.ref(), itemRef.ref()};
        sendToStyleModule(item, kFrameStyleFrameMessage, &block);
        return;
    }
    // A module's style draws the frame its own way: only the program's drawing is widened.
    const PreviewFrameWidth previewWidth(item);
    const FrameFields f = frameFieldsOf(*item);
    std::unique_ptr<DeviceColour> frame = frameColourOf(item);
    std::unique_ptr<DeviceColour> gap = gapColourOf(item);
    if (!frame || !gap) return;
    const int16_t id = f.lineStyleId;
    const bool plain = f.lineStyleKind != kFrameStyleBitmap;
    const int32_t use = (plain || (item->shapeCode & kShapeCodeMask) == 5) ? id : 128;
    if (plain || use > 127) {
        if (id != 0 && use != 128)
            drawDashedFrame(device, item, *frame, *gap);
        else
            fillBand(device, item, *frame);
        return;
    }
    // A bitmap frame: its style's pieces inside the frame's ring; a style whose pieces
    // cannot be had fills the ring in the frame colour.
    RenderCanvas* canvas = device.deviceCanvas();
    CanvasPath band = frameBand(item);
    if (!canvas || !band) return;
    CanvasStateGuard guard(canvas);
    canvas->clipPath(*band);
    if (!drawBitmapFrame(device, item, *frame, *gap)) canvas->fillPath(*band, canvasColour(*frame));
}

void drawDashedFrame(RenderDevice& device, ItemObject* item, const DeviceColour& frame, const DeviceColour& gap) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !item) return;
    CanvasPath band = frameBand(item);
    if (!band) return;
    uint8_t empty = 1;
    band->isEmpty(&empty);
    if (empty) return;
    CanvasStateGuard guard(canvas);
    canvas->clipPath(*band);
    // The gaps first, then the dashes (or stripes) over them.
    if (gap.alpha > 0) canvas->fillPath(*band, canvasColour(gap));
    // The dashes' shape is kept in the item between drawings.
    ShapeHandle dashes = cachedPageFrameShapes(item);
    if (CanvasPath p = pathOfShape(dashes)) {
        p->setNonZeroFill(true);
        canvas->fillPath(*p, canvasColour(frame));
    }
}

void drawItemLine(RenderDevice& device, ItemObject* item, bool force) {
    if (!item || !isLine(item)) return;
    if (frameFieldsOf(*item).lineStyleKind == kFrameStyleModule) {
        const LentObjectRef itemRef(item), deviceRef(&device);
        FrameStyleLineBlock block{itemRef.ref(), 0, deviceRef.ref()};
        sendToStyleModule(item, kFrameStyleLineMessage, &block);
        return;
    }
    const PreviewFrameWidth previewWidth(item);
    const FrameFields f = frameFieldsOf(*item);
    const bool suppressed = f.styleFlags & kFrameSuppressedOnOutput;
    if (suppressed && !guidesShown(device) && !isCurrentItem(device, item) && !force) return;
    const Fixed scale = device.deviceView() ? device.deviceView()->viewScale() : kFixedOne;
    if (FixedMultiply(f.frameWidth, scale) <= 0xFFFF) {
        drawStyledFrame(device, item);
        return;
    }
    std::unique_ptr<DeviceColour> frame = frameColourOf(item);
    if (!frame) return;
    if (f.lineStyleId != 0) {
        std::unique_ptr<DeviceColour> gap = gapColourOf(item);
        if (gap) drawDashedFrame(device, item, *frame, *gap);
        return;
    }
    std::unique_ptr<DevicePen> pen(suppressed ? itemHighlightPen(item) : new (std::nothrow) DevicePen);
    if (!pen) return;
    if (!suppressed) newPenRecord(pen.get(), *frame, f.frameWidth / kFixedUnit);
    strokeItemOutline(device, item, *pen);
}

namespace {

// A straight line with arrowheads: the line trimmed where it runs into its heads, stroked
// with the pen, and the heads filled in its colour. False when the heads cannot be made.
bool strokeArrowedLine(RenderCanvas& canvas, FixedPoint a, FixedPoint b, int16_t arrows, const DevicePen& pen) {
    ShapeHandle segment = lineSegmentShape(a, b), heads = newEmptyShape();
    const Fixed width = Fixed(std::clamp(std::lround(pen.width * kFixedUnit), 0L, long(kFixedMax)));
    const DashStripeRecord solid{};
    ShapeHandle trimmed = segment && heads ? trimForArrowheads(segment, 0, arrows, width, heads, &solid) : nullptr;
    const bool made = trimmed && contourCount(heads) > 0;
    if (made && contourCount(trimmed) > 0 && contourPointCount(shapeContour(trimmed, 0)) >= 6) {
        const ShapeContour* c = shapeContour(trimmed, 0);
        const FixedPoint* p = contourPoints(c);
        const FixedPoint from = p[1], to = p[contourPointCount(c) - 2];
        canvas.drawLine(from.h / kFixedUnit, from.v / kFixedUnit, to.h / kFixedUnit, to.v / kFixedUnit,
                        canvasColour(pen.colour), pen.width);
    }
    if (made)
        if (CanvasPath p = pathOfShape(heads)) {
            p->setNonZeroFill(true);
            canvas.fillPath(*p, canvasColour(pen.colour));
        }
    disposeHandleRef(&segment);
    disposeHandleRef(&heads);
    disposeHandleRef(&trimmed);
    return made;
}

}  // namespace

void strokeItemOutline(RenderDevice& device, ItemObject* item, const DevicePen& pen) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !item) return;
    const FrameFields f = frameFieldsOf(*item);
    const bool outlined = (f.styleFlags & kFrameSuppressedOnOutput) && (guidesShown(device) || isCurrentItem(device, item));
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    const int16_t arrows = int16_t(arrowStyleOf(f));
    const bool arrowed = (code == 1 || code == 2) && arrows > 0 && !outlined;
    if ((code != 1 && code != 2) || ((f.styleFlags & kArrowStyleMask) && !arrowed) || outlined) {
        CanvasPath band = frameBand(item);
        if (!band) return;
        if (outlined)
            canvas->strokePath(*band, canvasColour(pen.colour), 1.0 / viewScaleOf(device), {});
        else
            canvas->fillPath(*band, canvasColour(pen.colour));
        return;
    }
    FixedPoint a, b;
    lineEndPoints(item, &a, &b);
    if (arrowed && strokeArrowedLine(*canvas, a, b, arrows, pen)) return;
    const double x0 = a.h / kFixedUnit, y0 = a.v / kFixedUnit, x1 = b.h / kFixedUnit, y1 = b.v / kFixedUnit;
    if (pen.width < kHairlineBelow / kFixedUnit)
        canvas->drawHairline(x0, y0, x1, y1, canvasColour(pen.colour));
    else
        canvas->drawLine(x0, y0, x1, y1, canvasColour(pen.colour), pen.width);
}

namespace {

// The middle line of a line item on the page: its two ends for a straight line, else a
// copy of its own points. The caller disposes it.
ShapeHandle lineMiddleShape(const ItemObject* item) {
    if (isLineShapeCode(item->shapeCode & kShapeCodeMask)) {
        FixedPoint a, b;
        lineEndPoints(item, &a, &b);
        return lineSegmentShape(a, b);
    }
    ShapeHandle shape = itemShapeHandle(*item);
    if (!shape || !*shape || shapeContourCount(shape) == 0) return nullptr;
    duplicateShapeInPlace(&shape);
    if (shape && ItemHasTransform(item)) {
        FixedMatrix m;
        ItemGetTransform(item, &m);
        transformShape(shape, &m);
    }
    return shape;
}

// A line under one device pixel along its middle line in its dash style: the style's
// definition (a stripe or a missing one gives the document's plain style) fitted to the
// width, the gaps first along the whole line in the gap colour (unless the line is kept
// from output or its gaps are transparent), then each dash one pen wide.
void drawStyledLine(RenderCanvas& canvas, const ItemObject* item, Fixed width, const DeviceColour& colour, double pen) {
    const FrameFields f = frameFieldsOf(*item);
    DashStripeRecord definition{};
    const bool dashed = f.lineStyleId != 0 && frameStyleRecord(item->documentId, f.lineStyleId, true, &definition) &&
                        dashElementsUsed(definition) > 1 && definition.patternLength > 0;
    const auto line = [&canvas, pen](FixedPoint from, FixedPoint to, const DeviceColour& c) {
        canvas.drawLine(from.h / kFixedUnit, from.v / kFixedUnit, to.h / kFixedUnit, to.v / kFixedUnit, canvasColour(c), pen);
    };
    // Each contour of a shape as straight lines between its points.
    const auto polylines = [&line](ShapeHandle shape, const DeviceColour& c, int every, int keep) {
        const int32_t contours = shapeContourCount(shape);
        for (int32_t k = 0; k < contours; ++k) {
            if ((k % every) != keep) continue;
            const ShapeContour* contour = shapeContour(shape, int16_t(k));
            const int32_t n = contour ? contourPointCount(contour) : 0;
            const FixedPoint* p = contour ? contourPoints(contour) : nullptr;
            for (int32_t i = 1; i < n; ++i) line(p[i - 1], p[i], c);
        }
    };
    ShapeHandle middle = lineMiddleShape(item);
    if (!middle) return;
    // A bent line drawn plain follows its curves: its band's outline one pen wide.
    const bool bent = !isLineShapeCode(item->shapeCode & kShapeCodeMask);
    const auto plain = [&] {
        if (bent) {
            if (CanvasPath band{itemPathOnCanvas(item, 0)}) canvas.strokePath(*band, canvasColour(colour), pen, {});
        } else {
            polylines(middle, colour, 1, 0);
        }
    };
    if (!dashed) {
        plain();
        disposeHandleRef(&middle);
        return;
    }
    adjustDashSegments(&definition, width);
    ShapeHandle pieces = dashPolyline(middle, &definition, width, true);
    if (!pieces) {
        plain();
        disposeHandleRef(&middle);
        return;
    }
    if (!(f.styleFlags & kFrameSuppressedOnOutput))
        if (std::unique_ptr<DeviceColour> gap = gapColourOf(item); gap && gap->alpha > 0) polylines(pieces, *gap, 1, 0);
    // One contour per element, dashes and gaps alternating from each repeat's start.
    const int count = dashElementsUsed(definition);
    const int32_t contours = shapeContourCount(pieces);
    for (int32_t k = 0; k < contours; ++k)
        if ((k % count) % 2 == 0) {
            const ShapeContour* c = shapeContour(pieces, int16_t(k));
            const int32_t n = c ? contourPointCount(c) : 0;
            const FixedPoint* p = c ? contourPoints(c) : nullptr;
            for (int32_t i = 1; i < n; ++i) line(p[i - 1], p[i], colour);
        }
    disposeHandleRef(&pieces);
    disposeHandleRef(&middle);
}

}  // namespace

Fixed styledFrameWidth(Fixed width) {
    if (width < 1) return kNarrowestFrameBelowOne;
    if (width < kNarrowestFrame) return kNarrowestFrame;
    return width;
}

void drawStyledFrame(RenderDevice& device, ItemObject* item) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !item) return;
    CanvasStateGuard guard(canvas);
    const FrameFields f = frameFieldsOf(*item);
    const double pixel = 1.0 / viewScaleOf(device);
    std::unique_ptr<DeviceColour> colour(
        (f.styleFlags & kFrameSuppressedOnOutput) ? itemHighlightColour(item) : frameColourOf(item).release());
    if (!colour) return;
    const Fixed width = styledFrameWidth(f.frameWidth);
    const double w = width / kFixedUnit;
    // Thinner than a device pixel: the frame's middle line one pixel wide, in its dashes.
    if (isLine(item)) {
        drawStyledLine(*canvas, item, width, *colour, std::max(w, pixel));
        return;
    }
    CanvasPath middle(itemPathOnCanvas(item, Fixed(std::lround(w * kFixedUnit / 2))));
    if (!middle) return;
    canvas->strokePath(*middle, canvasColour(*colour), std::max(w, pixel), {});
}

std::unique_ptr<DeviceColour> itemBackgroundColour(const ItemObject* item) {
    // The no-fill byte: the background's colour is none.
    if (!item || item->field18Flag || item->backgroundColour < 0) return nullptr;
    const bool full = propertyBit(item, kPenFlagsByte, kFullBackgroundBit);
    std::unique_ptr<DeviceColour> colour =
        colourOf(item->backgroundColour, item->backgroundShade, full ? kFixedOne : item->backgroundOpacity);
    if (!colour || colour->alpha <= 0) return nullptr;
    return colour;
}

void fillItemBackground(RenderDevice& device, ItemObject* item) {
    RenderCanvas* canvas = device.deviceCanvas();
    std::unique_ptr<DeviceColour> colour = canvas ? itemBackgroundColour(item) : nullptr;
    if (!colour) return;
    const Fixed width = std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0);
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    // An upright rectangle fills its inside as a rectangle; every other shape (corners and
    // ovals followed, turned or not) fills its outline moved in by the frame, the ring the
    // frame leaves.
    if (code == 5 && !ItemHasTransform(item)) {
        FixedRect b;
        itemBounds(*item, &b);
        const CanvasRect r{(b.left + width) / kFixedUnit, (b.top + width) / kFixedUnit, (b.right - width) / kFixedUnit,
                           (b.bottom - width) / kFixedUnit};
        if (r.right <= r.left || r.bottom <= r.top) return;
        canvas->fillRect(r, canvasColour(*colour));
        return;
    }
    if (isLine(item)) return;
    CanvasPath inner(itemInnerRegion(item, false));
    if (inner) canvas->fillPath(*inner, canvasColour(*colour));
}

void drawItemShape(RenderDevice& device, ItemObject* item, const DevicePen& pen, double width, bool outlined,
                   const std::vector<double>& dashes) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !item) return;
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    if (code == 1) {
        drawItemLine(device, item, true);
        return;
    }
    if (isLine(item)) return;
    // Every box shape (a turned rectangle too) by its outline moved in by half the width.
    const double inset = std::clamp(width * kFixedUnit / 2, 0.0, double(kFixedMax));
    CanvasPath shape(itemPathOnCanvas(item, Fixed(std::lround(inset))));
    if (!shape) return;
    if (outlined)
        canvas->strokePath(*shape, canvasColour(pen.colour), pen.width / viewScaleOf(device), dashes);
    else
        canvas->fillPath(*shape, canvasColour(pen.colour));
}

void drawItemOutlinePen(RenderDevice& device, ItemObject* item) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !item || propertyBit(item, kPenFlagsByte, kNoOutlinePenBit) || (item->firstFlags & kItemNoOutlinePenFlag))
        return;
    std::unique_ptr<DevicePen> pen(itemHighlightPen(item));
    if (!pen) return;
    const double scale = viewScaleOf(device);
    std::vector<double> dashes;
    if (item->kind == kItemGroup) dashes = {kStandardDash / scale, kStandardDash / scale};
    // A line's highlight is its band's outline, not the line drawn again.
    if (isLine(item)) {
        if (CanvasPath outline{itemPathOnCanvas(item, 0)})
            canvas->strokePath(*outline, canvasColour(pen->colour), pen->width / scale, dashes);
        return;
    }
    drawItemShape(device, item, *pen, 0.0, true, dashes);
}

void adjustDashSegments(DashStripeRecord* definition, Fixed a) {
    // The cap style is the adjust-pending word: the caps of the dashes reach a width into
    // the gaps, so the dashes take that much from them once and the ends are then flat.
    // patternLength is the base width and the relative byte the width-relative byte; kind
    // 1 (a stripe) is drawn as it is.
    if (!definition || definition->kind == 1 || definition->capStyle == 0 || definition->elementCount < 2) return;
    definition->capStyle = 0;
    if (definition->relative && definition->patternLength != 0) a = FixedDivide(a, definition->patternLength);
    Fixed* s = definition->elements;
    int32_t count = std::min<int32_t>(definition->elementCount, kDashElementsMaximum);
    for (int32_t i = 0; i < count - 1;) {
        const Fixed before = s[i];
        s[i] += a;
        if (s[i + 1] > a) {
            s[i + 1] -= a;
            i += 2;
            continue;
        }
        // The pair vanishes. The last one (no pair after it) only moves its start on.
        if (i + 2 >= count - 1) {
            s[i] = before + s[i + 1];
            break;
        }
        // Otherwise its start reaches over it to the next start, which goes with it.
        s[i] = before + s[i + 1] + s[i + 2];
        std::memmove(s + i + 1, s + i + 3, sizeof(Fixed) * size_t(count - i - 3));
        count -= 2;
    }
    if (count % 2 == 1 && count >= 3) {
        Fixed& v = s[count - 2];
        Fixed& last = s[count - 1];
        if (v > a) {
            last += a;
            v -= a;
        } else {
            s[count - 3] += last - a + v;
            count -= 2;
        }
    }
    definition->elementCount = int16_t(count);
}

void copyBytes(const void* source, void* destination, int32_t count) {
    if (count <= 0) return;
    const auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) std::memcpy(to + i, from + i, 4);
    for (; i < count; ++i) to[i] = from[i];
}

void newPenRecord(DevicePen* memory, const DeviceColour& colour, double width) {
    if (!memory) return;
    *memory = DevicePen{};
    memory->colour = colour;
    memory->width = width;
}

