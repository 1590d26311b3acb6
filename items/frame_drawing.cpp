/*
 * Draws the frames of layout items on screen and hands them to a hook for output. drawItemFrame
 * chooses the way: stripe styles go to their module, thin frames become pen lines through
 * drawDashedLine, and thicker ones are painted as regions built from shapes. The shape functions
 * start from the frame's centre line in item coordinates, stroke it there and then apply the
 * item's transform and the scale. Results are kept in the item's frameCache under hash keys of
 * what they depend on, so a changed key is what makes a cached shape or region be built again.
 * Shapes from the cached and refresh functions stay the cache's property, while the other builders
 * give theirs to the caller.
 */
#include "items/frame_drawing.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "colour/output_colours.h"
#include "document/document_record.h"
#include "geometry/curve_flattening.h"
#include "geometry/dash_stripe_record.h"
#include "geometry/format_rules.h"
#include "geometry/geometry_context.h"
#include "geometry/region_ref.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "geometry/stroke_dashes.h"
#include "geometry/stroke_outline.h"
#include "items/current_item.h"
#include "items/item_attributes.h"
#include "items/item_canvas_drawing.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_utilities.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "document/layout_view.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/object_refs.h"
#include "toolbox/regions.h"

namespace {

// Fixed values carry 16 fraction bits: 0x10000 is 1.0 and 0x18000 is 1.5.
constexpr Fixed kOne = 0x10000;
// drawDashedLine also returns this for a missing item, an empty path and a shape that could not be
// allocated, not just for a cancelled operation.
constexpr int32_t kUserCancelled = -27;
// The tint of the selected item's frame: 30% of colour 1.
constexpr int16_t kTintColour = 1;
constexpr Fixed kTintShade = 0x4CCC;

// Turns a fixed coordinate into a whole device coordinate. Scaled outlines shift by one unit
// before scaling; otherwise the value is taken as already scaled and is floored or rounded half
// up. For 0x28000 (2.5), roundDown gives 2 and rounding gives 3.
int32_t devicePoint(Fixed value, int16_t flags, bool roundDown, Fixed scale) {
    if (flags & kOutlineScaled) return ScaleCoordinate(value - kOne, scale);
    return roundDown ? value >> 16 : (value + 0x8000) >> 16;
}

// The polygons of the shape's contours (curves flattened at the flatness), through m.
std::vector<std::vector<FixedPoint>> contourPolygons(ShapeHandle shape, const FixedMatrix* m, Fixed flatness,
                                                     std::vector<bool>* closedOut = nullptr) {
    std::vector<std::vector<FixedPoint>> out;
    if (!shape || !*shape) return out;
    ShapeHandle copy = shape;
    // The work below transforms and flattens in place, so it runs on a duplicate and the caller's
    // shape keeps its curves.
    duplicateShapeInPlace(&copy);
    if (!copy) return out;
    // The transform comes before flattening, so the flatness applies to the size at which the
    // shape is drawn.
    if (m && m->kind != kMatrixIdentity) transformShape(copy, m);
    std::vector<bool> curved;
    // Recorded before flattening, because closedOut below reports by what the contour was
    // originally, not by its flattened form.
    for (int c = 0; c < shapeContourCount(copy); ++c) curved.push_back(isBezierContour(shapeContour(copy, c)));
    flattenShape(copy, flatness);
    for (int c = 0; c < shapeContourCount(copy); ++c) {
        const ShapeContour* contour = shapeContour(copy, c);
        const FixedPoint* p = contourPoints(contour);
        const int n = contourPointCount(contour);
        std::vector<FixedPoint> points;
        if (isBezierContour(contour)) {
            // Bezier contours store three points for each knot with the on-curve point in the
            // middle, so indices 1, 4, 7 and so on are the polygon. For the six points of
            // lineSegmentShape this yields index 1 (a) and index 4 (b).
            for (int i = 1; i < n; i += 3) points.push_back(p[i]);
        } else {
            points.assign(p, p + n);
        }
        if (closedOut) {
            const bool closedPolygon = points.size() > 2;
            // A contour that was curved is reported as closed; a straight one needs more than two
            // points and its own closed mark.
            closedOut->push_back(c < int(curved.size()) && curved[c] ? true : closedPolygon && isContourClosed(contour));
        }
        out.push_back(std::move(points));
    }
    disposeHandleRef(&copy);
    return out;
}

// Curves are flattened finer when zoomed in, unless the preferences ask for the standard
// flatness at every scale (byte 254, bit 4).
constexpr int32_t kPrefFlatnessByte = 254;
constexpr uint8_t kPrefStandardFlatness = 0x10;
// Returns the scale itself as the flatness when it is 1.0 or more: 0x20000 at 200%, but 0x10000 at
// 50%.
Fixed outlineFlatness(Fixed scale) {
    return scale >= kOne && !(appPreferenceByte(kPrefFlatnessByte) & kPrefStandardFlatness) ? scale : kOne;
}

void penNormalOnPort() { PenNormal(); }

void setColour(int16_t colour, Fixed shade) { setDrawingColour(0, colour, shade); }


DashStripeRecord styleOf(const ItemObject& item, bool dashesOnly) {
    DashStripeRecord record;
    frameStyleRecord(item.documentId, frameFieldsOf(item).lineStyleId, dashesOnly, &record);
    return record;
}

// Combines the item's own transform with the uniform view scale, taking shapes from item
// coordinates to device coordinates. Shapes that have been through it are drawn with a null
// matrix, or they would be transformed twice.
FixedMatrix deviceMatrix(const ItemObject& item, Fixed scale) {
    FixedMatrix s, t, m;
    uniformScaleMatrix(scale, &s);
    ItemGetTransform(&item, &t);
    concatMatrices(&t, &s, &m);
    return m;
}

// A shape with one contour of no points counts as empty here, as does a null or contourless one.
bool hasContours(ShapeHandle s) {
    if (!s || !*s || shapeContourCount(s) == 0) return false;
    return !(shapeContourCount(s) == 1 && contourPointCount(shapeContour(s, 0)) == 0);
}

// Null until setOutputItemFrame installs a hook; until then output frames draw nothing.
OutputItemFrameHook outputFrameHook = nullptr;

// FNV-1a over what the frame's drawing depends on.
uint64_t frameDrawingKey(const ItemObject& item, Fixed scale) {
    // The hash starts from the standard 64-bit offset basis and takes the fields in a fixed order.
    // A property that changes the frame's look must be mixed in here or by the caller, or a cached
    // drawing survives the change.
    uint64_t key = 0xCBF29CE484222325ull;
    auto mix = [&key](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) key = (key ^ bytes[i]) * 0x100000001B3ull;
    };
    mix(item.outline, sizeof item.outline);
    mix(&item.shapeCode, sizeof item.shapeCode);
    mix(&frameGeometryOf(item), sizeof(ItemGeometry));
    mix(&item.rotation, sizeof item.rotation);
    mix(&item.skew, sizeof item.skew);
    mix(&scale, sizeof scale);
    // An item with a shape of its own adds the bytes of that shape, not the handle's address, so
    // editing the points in place changes the key.
    if (ShapeHandle s = itemShapeHandle(item); s && *s) mix(*s, static_cast<size_t>(HandleSize(s)));
    return key;
}

}  // namespace

// Makes an open bezier contour for a straight line. Each end's three points coincide, so the
// control handles have no length and the curve runs straight from a to b. The caller owns the
// shape; null when it cannot be allocated.
ShapeHandle lineSegmentShape(FixedPoint a, FixedPoint b) {
    ShapeHandle s = newOneContourShape(6);
    if (!s) return s;
    ShapeContour* c = shapeContour(s, 0);
    c->flags = kContourBezier;
    FixedPoint* p = contourPoints(c);
    p[0] = p[1] = p[2] = a;
    p[3] = p[4] = p[5] = b;
    shapeHeader(s)->flags = static_cast<uint16_t>(shapeHeader(s)->flags & ~kShapeStoredClosed);
    return s;
}

// Draws each contour as a pen polyline in the current colour. No closing line is added, so a
// contour returns to its start only if its last point lies there.
void drawShapeOutline(ShapeHandle shape, const FixedMatrix* m, int16_t flags, bool roundDown, Fixed scale) {
    if (!shape || !*shape || shapeContourCount(shape) == 0) return;
    PenState saved{};
    // The gray pattern set below must not leak into later drawing, so the pen state is saved here
    // and put back at the end.
    PenStateSave(&saved);
    if (flags & kOutlineGray) PenSetPattern(&kPatternGray);
    for (const std::vector<FixedPoint>& points : contourPolygons(shape, m, outlineFlatness(scale))) {
        if (points.empty()) continue;
        auto x = [&](FixedPoint p) { return static_cast<int16_t>(devicePoint(p.h, flags, roundDown, scale)); };
        auto y = [&](FixedPoint p) { return static_cast<int16_t>(devicePoint(p.v, flags, roundDown, scale)); };
        PenMoveTo(x(points[0]), y(points[0]));
        // A contour of one point would otherwise only move the pen; the line to the same place
        // leaves a mark.
        if (points.size() == 1) PenLineTo(x(points[0]), y(points[0]));
        for (size_t i = 1; i < points.size(); ++i) PenLineTo(x(points[i]), y(points[i]));
    }
    PenStateRestore(&saved);
}

void drawShapeWithTransform(ShapeHandle shape, const FixedMatrix* m, int16_t flags, Fixed scale) {
    drawShapeOutline(shape, m, flags, false, scale);
}

// Draws contour by contour like drawShapeOutline, but lets lineEndPointsForPen adjust the ends of
// each segment, which needs to know whether the contour is open.
void drawShapeSegments(ShapeHandle shape, const FixedMatrix* m, int16_t flags, Fixed scale) {
    std::vector<bool> closed;
    const auto polygons = contourPolygons(shape, m, outlineFlatness(scale), &closed);
    for (size_t c = 0; c < polygons.size(); ++c) {
        const std::vector<FixedPoint>& p = polygons[c];
        if (p.empty()) continue;
        const bool open = !closed[c];
        std::vector<std::pair<FixedPoint, FixedPoint>> segments;
        for (size_t i = 0; i + 1 < p.size(); ++i) segments.push_back({p[i], p[i + 1]});
        // Closes the polygon with a last segment unless its points already return to the start,
        // which would give a segment of no length.
        if (!open && p.size() > 2 && !(p.front() == p.back())) segments.push_back({p.back(), p.front()});
        // A lone point becomes a segment from the point to itself, so it is still drawn.
        if (segments.empty()) segments.push_back({p[0], p[0]});
        bool first = true;
        for (const auto& [a, b] : segments) {
            PenPoint from{a.h, a.v}, to{b.h, b.v}, out1{}, out2{};
            lineEndPointsForPen(from, to, &out1, &out2, flags & kOutlineScaled, open, scale);
            const auto x = [](const PenPoint& q) { return static_cast<int16_t>(q.h); };
            const auto y = [](const PenPoint& q) { return static_cast<int16_t>(q.v); };
            if (first) PenMoveTo(x(out1), y(out1));
            first = false;
            // For later segments this line joins the previous adjusted end to the new start, so
            // adjusting the ends leaves no gap at a corner.
            PenLineTo(x(out1), y(out1));
            PenLineTo(x(out2), y(out2));
        }
    }
}

// Fills the shape by winding into one region and returns it in a new list, or null when the shape
// is empty or something cannot be allocated. The list owns its region and is released with
// disposeRegionList; the clip stays the caller's.
Handle shapeToRegionList(ShapeHandle shape, HRGN clip) {
    if (!hasContours(shape)) return nullptr;
    // The pieces overlap where they meet and may loop through a joint: their union.
    HRGN region = shapeToWindingRegion(nullptr, shape);
    if (!region) return nullptr;
    if (clip) CombineRgn(region, region, clip, kCombineAnd);
    // Two cleared slots for one region: the second stays null and ends the list for
    // fillRegionList.
    Handle list = HandleNewClear(2 * static_cast<int32_t>(sizeof(HRGN)));
    if (!list) {
        // No list exists to own the region yet, so it is deleted here.
        DeleteObject(region);
        return nullptr;
    }
    HandleAs<HRGN>(list)[0] = region;
    return list;
}

// Paints the regions in the current colour up to the first null slot. A null or empty list paints
// nothing, which drawItemFrame relies on when its cache holds stroked parts alone.
void fillRegionList(Handle list) {
    if (!list || !*list) return;
    const int32_t slots = HandleSize(list) / static_cast<int32_t>(sizeof(HRGN));
    for (int32_t i = 0; i < slots; ++i) {
        HRGN region = HandleAs<HRGN>(list)[i];
        if (!region) break;
        RegionPaint(region);
    }
}

// Returns the centre line of the frame as bezier contours in item coordinates, owned by the
// caller. A line item gives the segment between its anchor points; other items give their outline
// moved inwards by half the frame width. Null when there is nothing to stroke.
ShapeHandle ItemGetStrokePath(const ItemObject* item) {
    if (!item) return nullptr;
    if (isLineShapeCode(item->shapeCode & kShapeCodeMask)) {
        FixedPoint a, b;
        itemAnchorPoints(*item, &a, &b);
        return lineSegmentShape(a, b);
    }
    ShapeHandle outline = itemOutlineShape(*item);
    if (!hasContours(outline)) {
        disposeHandleRef(&outline);
        return nullptr;
    }
    // A width of 0x20000 (2.0) moves the path in by 0x10000, so the stroke reaches from the
    // outline to 2.0 inside it. A negative width counts as 0.
    const Fixed half = std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0) / 2;
    if (half == 0) {
        if (convertToBezierContours(outline, 0) != noErr) disposeHandleRef(&outline);
        return outline;
    }
    RegionRef region = regionRefFromShape(outline);
    insetRegionRefFixed(&region, half, 0);
    ShapeHandle path = regionRefShape(region);
    // The stroke and dash code walks curves: straight edges become straight segments.
    if (!hasContours(path) || convertToBezierContours(path, 0) != noErr) {
        disposeRegionRef(&region);
        return nullptr;
    }
    // The path is the region's own shape, so the region is not disposed on success: its shape
    // passes to the caller.
    return path;
}

// Builds the whole area the frame covers, without gaps for dashes. drawItemFrame paints it for
// solid frames and clips styled ones to it. The temporary flag is set to false on each path.
HRGN ItemGetFrameRegion(Fixed scale, const ItemObject* item, bool* temporary) {
    if (temporary) *temporary = false;
    if (!item) return 0;
    if (isLineShapeCode(item->shapeCode & kShapeCodeMask)) {
        // A line's frame is the line itself, with its arrowheads.
        ItemObject* line = const_cast<ItemObject*>(item);
        // Rebuilds the polygon held in the item's own cache, hence the cast from const above.
        buildLineDevicePolygon(line, scale);
        return devicePolygonRegion(line->frameCache.devicePolygon);
    }
    const Fixed width = std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0);
    RegionRef outer = ItemOutsetRegion(item, 0, kRegionFlagShape);
    // The band is the outline less the outline inset by the full frame width. It is computed at
    // 1.0 and scaled only when it becomes a system region.
    RegionRef inner = ItemOutsetRegion(item, width, kRegionFlagShape);
    RegionRef band = newRegionRef(kRegionFlagShape);
    subtractRegionRef(&outer, &inner, &band);
    FixedMatrix m;
    uniformScaleMatrix(scale, &m);
    HRGN region = shapeToSystemRegion(nullptr, &m, regionRefShape(band), false);
    disposeRegionRef(&outer);
    disposeRegionRef(&inner);
    disposeRegionRef(&band);
    return region;
}

// Strokes the centre line with the item's style and returns the parts to fill, in device
// coordinates, for the caller to dispose. Parts to be drawn as lines go into strokedParts, which
// may be null and stays the caller's. The result can be an empty shape, so test it with
// hasContours.
ShapeHandle ItemGetFrameShapes(Fixed scale, const ItemObject* item, ShapeHandle strokedParts) {
    if (!item) return nullptr;
    ShapeHandle path = ItemGetStrokePath(item);
    if (!path) return nullptr;
    const DashStripeRecord style = styleOf(*item, false);
    // Widths below 0x281, about 0.0098, are raised to that value, so a frame of width 0 still has
    // a stroke to outline.
    const Fixed width = std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0x281);
    ShapeHandle filled = newEmptyShape();
    if (filled) {
        const int16_t arrows = isLineShapeCode(item->shapeCode & kShapeCodeMask)
                                   ? static_cast<int16_t>(arrowStyleOf(frameFieldsOf(*item)))
                                   : int16_t{0};
        strokePathOutline(path, 0, width, &style, style.capStyle, style.joinStyle, arrows, filled, strokedParts, &scale, 0);
        // Neighbouring dashes overlap and a piece's inner side may loop through a joint:
        // every drawing of these shapes fills them by winding.
        const FixedMatrix m = deviceMatrix(*item, scale);
        // Both shapes are transformed after stroking, so the stroke's width is scaled and skewed
        // together with its path.
        transformShape(filled, &m);
        if (strokedParts && hasContours(strokedParts)) transformShape(strokedParts, &m);
    }
    disposeHandleRef(&path);
    return filled;
}

// The frame's filled shapes at scale 1.0, built again only when the key changes. The shape belongs
// to the item's cache: the caller must not dispose it, and a later call may replace it.
ShapeHandle cachedPageFrameShapes(ItemObject* item) {
    if (!item) return nullptr;
    // The style's record is part of the key: an edited style draws afresh.
    const DashStripeRecord style = styleOf(*item, false);
    uint64_t key = frameDrawingKey(*item, kOne);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&style);
    for (size_t i = 0; i < sizeof style; ++i) key = (key ^ bytes[i]) * 0x100000001B3ull;
    LineFrameCache& cache = item->frameCache;
    if (cache.canvasFrameShapes && cache.canvasFrameKey == key) return cache.canvasFrameShapes;
    disposeHandleRef(&cache.canvasFrameShapes);
    cache.canvasFrameShapes = ItemGetFrameShapes(kOne, item, nullptr);
    // A failed build leaves a null shape and key 0, so the next call tries again.
    cache.canvasFrameKey = cache.canvasFrameShapes ? key : 0;
    return cache.canvasFrameShapes;
}

// Takes ownership of the record's shape. An empty record clears the cache.
void storeFrameShapeCache(const ItemObject* item, const FrameShapeCacheRecord& record) {
    if (!item) return;
    LineFrameCache& cache = item->frameCache;
    // Storing the handle that is already cached must not dispose it first, or the cache would keep
    // a dead handle.
    if (cache.innerFrameShape != record.shape) disposeHandleRef(&cache.innerFrameShape);
    cache.innerFrameShape = record.shape;
    cache.innerFrameKey = record.shape ? record.key : 0;
    cache.innerFrameWidth = record.shape ? record.width : 0;
}

// Returns the outline inside the frame for items whose outline has curves, and null where there is
// none to keep. The shape stays the cache's property.
ShapeHandle refreshFrameShapeCache(const ItemObject* item) {
    const uint16_t code = item ? item->shapeCode & kShapeCodeMask : 0;
    // Lines have no inner outline; a rectangle's has no curves.
    if (!item || (code >= 1 && code <= 4) || code == 5) return nullptr;
    const Fixed width = frameFieldsOf(*item).frameWidth;
    if (width < 1) return nullptr;
    uint64_t key = frameDrawingKey(*item, kOne);
    key = (key ^ uint64_t(uint32_t(width))) * 0x100000001B3ull;
    // The inset follows the current document's geometry rules: an outline kept while
    // another document was current (a module's render pass) is made again.
    key = (key ^ uint64_t(uint16_t(geometryFormatLevel()))) * 0x100000001B3ull;
    const LineFrameCache& cache = item->frameCache;
    if (cache.innerFrameShape && cache.innerFrameKey == key && cache.innerFrameWidth == width)
        return cache.innerFrameShape;
    // Ovals and rounded or concave corners are curved; a shape of its own may be.
    bool curved = code == 9 || ((code == 6 || code == 7) && item->outline[4] != 0);
    // An item's own shape decides by its actual contours, overriding what the shape code
    // suggested.
    if (ShapeHandle own = itemShapeHandle(*item)) curved = shapeHasCurves(own);
    if (!curved) {
        storeFrameShapeCache(item, {});
        return nullptr;
    }
    const RegionRef region = ItemOutsetRegion(item, width, kRegionFlagShape);
    ShapeHandle inner = regionRefShape(region);
    // A cancelled inset is no inner outline: it is not kept, and the drawing makes its own.
    if (geometryContext().cancelWord() != 0) {
        disposeHandleRef(&inner);
        storeFrameShapeCache(item, {});
        return nullptr;
    }
    // The cache takes over the region's shape here, which is why neither the region nor the shape
    // is disposed on this path.
    storeFrameShapeCache(item, {inner, key, width});
    return cache.innerFrameShape;
}

// Draws the frame as pen lines along its centre, for frames too thin to fill. With styled false
// the whole path is drawn in the colour the caller has set; with styled true the gaps and dashes
// may be laid down in turn. Returns 0, or an error when the path or a shape cannot be made.
int32_t drawDashedLine(ItemObject* item, const Fixed* scalePointer, bool styled) {
    if (!item) return kUserCancelled;
    const Fixed scale = scalePointer ? *scalePointer : kOne;
    const FrameFields fields = frameFieldsOf(*item);
    // Both conditions need a style that is not a dash style. A tinted frame is drawn in the gap
    // colour alone; an untinted one gets the gap colour first and the frame colour over it.
    const bool gapFirst = styled && !usesDashStyle(item);
    const bool tint = styled && (fields.styleFlags & kFrameFlagTinted) && !usesDashStyle(item);

    ShapeHandle path = ItemGetStrokePath(item);
    if (!hasContours(path)) {
        disposeHandleRef(&path);
        return kUserCancelled;
    }
    Fixed w = fields.frameWidth;
    // A frame of no width is drawn as 0x2000 (0.125). Positive widths below 0x281 are raised to
    // 0x281 by the next line.
    if (w < 1) w = 0x2000;
    if (w < 0x281) w = 0x281;
    // The copy drawn is snapped to whole pixels of the view.
    DashStripeRecord pattern = styleOf(*item, true);
    quantiseDashPattern(&pattern, w, scale);

    int32_t result = 0;
    ShapeHandle arrows = newEmptyShape(), shortened = nullptr, built = nullptr;
    if (!arrows) {
        disposeHandleRef(&path);
        return kUserCancelled;
    }
    const int16_t arrowStyle = tint ? 0 : static_cast<int16_t>(arrowStyleOf(fields));
    // Fills arrows with the heads and returns the line cut back to make room for them. Items that
    // are not lines keep arrows empty and shortened null, and use the whole path below.
    if (isLineShapeCode(item->shapeCode & kShapeCodeMask))
        shortened = trimForArrowheads(path, 0, arrowStyle, w, arrows, &pattern);
    const FixedMatrix m = deviceMatrix(*item, scale);
    const bool roundDown = isLineInConstrainedGroup(item);

    if (hasContours(arrows)) {
        // Several heads are merged into one normalised shape before they are filled.
        if (shapeContourCount(arrows) > 1) {
            const OSErr err = normaliseShape({&arrows, 1, 0, 0});
            if (err != noErr) {
                disposeHandleRef(&arrows);
                disposeHandleRef(&path);
                return err;
            }
        }
        HRGN region = shapeToSystemRegion(nullptr, &m, arrows, false);
        if (region) {
            RegionPaint(region);
            DeleteObject(region);
        }
        // The heads have used up the whole line, so nothing is left to stroke.
        if (isLineShapeCode(item->shapeCode & kShapeCodeMask) && !hasContours(shortened)) {
            disposeHandleRef(&shortened);
            disposeHandleRef(&arrows);
            disposeHandleRef(&path);
            return 0;
        }
    }

    ShapeHandle source = hasContours(shortened) ? shortened : path;
    ShapeHandle drawn = source;
    // A pattern with a single element has no gaps, so the line is then drawn whole by the other
    // branch.
    if (styled && pattern.kind == 0 && pattern.elementCount > 1) {
        // The dashes' centre lines, each drawn as its own polyline.
        ShapeBuilder builder{};
        if (!newShapeBuilder(&builder, 4, 64)) {
            result = kUserCancelled;
        } else {
            buildDashPieces({source, 0, w, &pattern, &builder});
            HandleUnlock(builder.shape);
            built = builder.shape;
            drawn = built;
        }
    } else {
        built = source;
        // The source may be the path itself, which is drawn again below with the matrix.
        // Transforming a duplicate keeps the path in item coordinates.
        duplicateShapeInPlace(&built);
        drawn = built;
    }
    if (result == 0 && drawn) {
        transformShape(drawn, &m);
        if (tint || gapFirst) {
            setColour(fields.gapColour, fields.gapShade);
            // The full path goes down first in the gap colour, with the matrix, since it is still
            // in item coordinates; the dashes then cover it. They were transformed above and so
            // pass no matrix.
            drawShapeOutline(path, &m, 0, roundDown, scale);
            if (!tint) setColour(fields.frameColour, fields.frameShade);
        }
        drawShapeOutline(drawn, nullptr, 0, roundDown, scale);
    }
    disposeHandleRef(&built);
    disposeHandleRef(&arrows);
    disposeHandleRef(&shortened);
    disposeHandleRef(&path);
    return result;
}

LayoutView* layoutViewOfDocument(int32_t documentId) {
    DocumentRecord* record = openDocumentRecord(documentId);
    return record ? record->layoutView : nullptr;
}

// Returns the hook it replaces, so a caller can put the earlier one back.
OutputItemFrameHook setOutputItemFrame(OutputItemFrameHook hook) { return std::exchange(outputFrameHook, hook); }

void outputItemFrame(ItemObject* item) {
    if (outputFrameHook && item) outputFrameHook(item);
}

// Draws an item's frame in up to two passes: a tint or the gaps first, then the frame in its own
// colour. It returns 0 on each path; errors from drawDashedLine are not passed on.
int32_t drawItemFrame(ItemObject* item, int16_t /*flag*/) {
    if (!item) return 0;
    LayoutView* view = layoutViewOfDocument(item->documentId);
    const Fixed scale = view ? view->viewScale() : kOne;
    PortStateGuard portState;
    if (view && view->port()) PortSetCurrent(view->port());

    ItemObject* current = currentItem();
    // Members of the current group count as selected too, at whatever depth isDescendantOf finds
    // them.
    const bool selected = current == item || (current && current->kind == kItemGroup && isDescendantOf(item, current));
    const FrameFields fields = frameFieldsOf(*item);
    // A dash style with the tinted flag has no colour of its own to show, so it appears only as a
    // tint in mode 0 and is skipped in other modes.
    const bool framed = usesDashStyle(item) && (fields.styleFlags & kFrameFlagTinted);
    const int16_t mode = drawingMode;
    const bool selTint = mode == 0 && framed && selected;
    // Other framed items show their tint while the view shows its guides, unless hidden.
    const bool otherTint = mode == 0 && framed && !selected && view && (view->viewFlags & kViewGuidesShown) &&
                           !(item->flagsWord & kItemHiddenFlag);
    if (framed && !(mode == 0 && (selTint || otherTint))) return 0;

    if (fields.lineStyleKind == kLineStyleStripe) {
        // Stripes are drawn by the module that provides them.
        if (const uint32_t module = frameStyleModule(item->documentId, fields.lineStyleId)) {
            // The reference is held in a local that outlives the send, since the block carries
            // only the reference.
            const LentObjectRef itemRef(item);
            StripeDrawingBlock block{};
            block.item = itemRef.ref();
            block.forOutput = mode == kDrawingForOutput ? 1 : 0;
            moduleSend(module, kFrameStyleLineMessage, &block, 0, 0);
        }
        return 0;
    }

    const uint16_t code = item->shapeCode & kShapeSelectorMask;
    bool thinLimitOne = false;
    if ((code == 1 || code == 2) && isLineInConstrainedGroup(item) && item->parent) {
        const Fixed r = item->parent->rotation;
        const Fixed whole = r & ~0xFFFF;
        // True for whole multiples of 90 degrees: 0x5A0000 (90.0) passes, while 0x5A8000 (90.5)
        // fails because its fraction is not zero.
        thinLimitOne = r == whole && (whole >> 16) % 90 == 0;
    }
    const Fixed drawnWidth = FixedMultiply(fields.frameWidth, scale);
    // The limit is 2.0 device units, or 1.0 for the lines picked out above. A width of 0.5 at 300%
    // gives 1.5 and is normally thin; at 400% it gives 2.0 and is filled.
    const bool thin = drawnWidth < (thinLimitOne ? kOne : 2 * kOne);
    LineFrameCache& cache = item->frameCache;
    const uint64_t key = frameDrawingKey(*item, scale);
    // The scale is part of the key, so zooming drops the cached regions too. This must come before
    // cached is read, or stale parts would count as usable.
    if (cache.frameKey != key) {
        cache.clearFrameDrawing();
        cache.frameKey = key;
    }
    const bool cached = cache.regionList || cache.strokedParts;

    HRGN frameRegion = 0;
    if (!thin && mode != kDrawingForOutput) {
        if (cache.frameRegion.kind == kRegionSystem) {
            // Borrowed from the cache, so it is not deleted in this function.
            frameRegion = regionRefSystem(cache.frameRegion);
        } else {
            bool temporary = false;
            frameRegion = ItemGetFrameRegion(scale, item, &temporary);
            if (frameRegion) {
                // The cache owns the region from here on.
                disposeRegionRef(&cache.frameRegion);
                cache.frameRegion.kind = kRegionSystem;
                cache.frameRegion.region = frameRegion;
            }
        }
    }

    // First pass: the tint of another item, the gaps of a style, or the tint of the
    // selected item.
    const bool plain = mode == kDrawingForOutput || usesDashStyle(item) ||
                       (!(fields.styleFlags & kFrameFlagTinted) && fields.lineStyleId == 0);
    // An item has at most one of the two tints. Without a tint, this pass is for styles with gaps
    // to colour: it is skipped for output, for dash styles and for an untinted frame with style 0.
    if (otherTint) {
        setColour(kTintColour, kTintShade);
        if (thin) {
            drawDashedLine(item, &scale, false);
        } else if (frameRegion) {
            RegionPaint(frameRegion);
        }
        penNormalOnPort();
    } else if (!plain || selTint) {
        if (selTint) setColour(kTintColour, kTintShade);
        else setColour(fields.gapColour, fields.gapShade);
        if (thin) {
            drawDashedLine(item, &scale, !selTint);
        } else if (frameRegion) {
            RegionPaint(frameRegion);
        }
        penNormalOnPort();
    }

    // Final pass: the frame in its colour.
    if (mode == kDrawingForOutput) {
        // The colour is set before the hook runs, and the hook takes care of the drawing itself.
        setColour(fields.frameColour, fields.frameShade);
        outputItemFrame(item);
        penNormalOnPort();
    } else if (!(fields.styleFlags & kFrameFlagTinted)) {
        setColour(fields.frameColour, fields.frameShade);
        if (thin) {
            drawDashedLine(item, &scale, true);
        } else if (fields.lineStyleId == 0) {
            if (frameRegion) RegionPaint(frameRegion);
        } else if (cached) {
            // The cached parts are already in device coordinates at this scale, so they are drawn
            // without a matrix.
            fillRegionList(cache.regionList);
            if (cache.strokedParts) drawShapeWithTransform(cache.strokedParts, nullptr, 0, scale);
        } else {
            ShapeHandle stroked = newEmptyShape();
            ShapeHandle filled = ItemGetFrameShapes(scale, item, stroked);
            bool keep = true;
            if (hasContours(filled)) {
                // Clipping to the frame's region keeps dashes and joints from painting outside the
                // band. A null region leaves them unclipped.
                Handle list = shapeToRegionList(filled, frameRegion);
                if (list) {
                    fillRegionList(list);
                    disposeRegionList(&cache.regionList);
                    cache.regionList = list;
                } else {
                    // The stroked parts must not be cached alone after this failure: cached would
                    // then be true, and later drawings would leave out the filled parts.
                    keep = false;
                }
            }
            disposeHandleRef(&filled);
            if (hasContours(stroked)) {
                drawShapeWithTransform(stroked, nullptr, 0, scale);
                if (keep) {
                    disposeHandleRef(&cache.strokedParts);
                    cache.strokedParts = stroked;
                    // The cache owns the shape now, so the handle is cleared to keep the disposal
                    // below from freeing it.
                    stroked = nullptr;
                }
            } else if (keep) {
                disposeHandleRef(&cache.strokedParts);
            }
            disposeHandleRef(&stroked);
        }
        penNormalOnPort();
    }
    return 0;
}
