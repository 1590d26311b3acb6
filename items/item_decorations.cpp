/*
 * Strokes the shapes attached to an item, or asks their modules to draw them. drawItemDecorations
 * walks the list for one pass, picks the matrix each shape is placed by and hands it to
 * drawDecorationShape, which turns the stored 16.16 values into canvas coordinates. Rectangles are
 * stroked directly, while the other shapes first become a path. Sending a message can run code
 * that changes or deletes the item, so the walk relies on a copied list and an object reference.
 */
#include "items/item_decorations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "colour/device_colours.h"
#include "geometry/fixed_matrix.h"
#include "geometry/path_conversion.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

constexpr double kFixedUnit = 65536.0;
// The control distance of a quarter ellipse drawn as one cubic, as a part of the radius.
constexpr double kQuarterArc = 0.5522847498;

struct PathFree {
    void operator()(PathObject* p) const { ShapeDispose(p); }
};

// The canvas's matrix followed by the page transform: the transform applies first.
CanvasMatrix withTransform(const CanvasMatrix& m, const FixedMatrix& t) {
    // Entries are 16.16 fixed, so 0x10000 becomes 1.0. The order of the product matters: with a
    // canvas scale of 2 and a transform that moves by 10, a point at 0 lands at 20, not 10.
    const double a = t.a / kFixedUnit, b = t.b / kFixedUnit, c = t.c / kFixedUnit, d = t.d / kFixedUnit;
    const double tx = t.tx / kFixedUnit, ty = t.ty / kFixedUnit;
    return {m.a * a + m.c * b, m.b * a + m.d * b, m.a * c + m.c * d, m.b * c + m.d * d, m.a * tx + m.c * ty + m.tx,
            m.b * tx + m.d * ty + m.ty};
}

void addOval(PathObject& path, const CanvasRect& r) {
    const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const double rx = (r.right - r.left) / 2, ry = (r.bottom - r.top) / 2;
    const double kx = rx * kQuarterArc, ky = ry * kQuarterArc;
    // Four cubics share their end points, hence 13 points with the last equal to the first. For a
    // rectangle 200 wide and 100 high at the origin, the first curve runs from (200, 50) by way of
    // (200, 77.6) and (155.2, 100) to (100, 100).
    const PathPoint p[13] = {{cx + rx, cy},      {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry},
                             {cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy},      {cx - rx, cy - ky},
                             {cx - kx, cy - ry}, {cx, cy - ry},      {cx + kx, cy - ry}, {cx + rx, cy - ky},
                             {cx + rx, cy}};
    path.beginFigure();
    for (int i = 0; i < 12; i += 3) path.addCurve(&p[i], &p[i + 1], &p[i + 2], &p[i + 3]);
    path.closeFigure();
}

}  // namespace

void addItemDecoration(ItemObject* item, const ItemDecoration& decoration, ShapeHandle shape) {
    if (!item) return;
    ItemDecoration added = decoration;
    if (decoration.kind == kDecorationFreeShape && shape && *shape) {
        const int32_t size = HandleSize(shape);
        // The bytes are copied, so the list does not depend on the handle. Without a handle, the
        // bytes already in decoration.shape are kept.
        added.shape.assign(*shape, *shape + size);
    }
    item->decorations.push_back(std::move(added));
}

void drawDecorationShape(RenderDevice& device, const FixedMatrix* transform, const ItemDecoration& decoration,
                         const DevicePen& pen) {
    RenderCanvas* canvas = device.deviceCanvas();
    const uint8_t kind = decoration.kind;
    const bool corners = kind >= kDecorationRoundedCorners && kind <= kDecorationBevelledCorners;
    if (!canvas || (kind != kDecorationRectangle && kind != kDecorationOval && kind != kDecorationFreeShape && !corners))
        return;
    const CanvasMatrix m = canvas->matrix();
    // The pen keeps its width in device pixels at every view scale.
    const double scale = std::max(std::abs(m.a) + std::abs(m.b), std::abs(m.c) + std::abs(m.d));
    // With a = d = 2 and b = c = 0 the scale is 2, so a pen of width 1 is passed as 0.5. A scale
    // of 0 leaves the width as given rather than dividing by it.
    const double width = pen.width * (scale > 0 ? 1.0 / scale : 1.0);
    const CanvasColour colour{pen.colour.red, pen.colour.green, pen.colour.blue, pen.colour.alpha};
    // Taken before the matrix changes, so that the decoration's transform does not outlast this
    // call, the early return below included.
    CanvasStateGuard guard(canvas);
    if (transform) canvas->setMatrix(withTransform(m, *transform));
    const CanvasRect r{decoration.rect[0] / kFixedUnit, decoration.rect[1] / kFixedUnit, decoration.rect[2] / kFixedUnit,
                       decoration.rect[3] / kFixedUnit};
    if (kind == kDecorationRectangle) {
        canvas->strokeRect(r, colour, width);
    } else if (kind == kDecorationOval) {
        PathObject path;
        addOval(path, r);
        canvas->strokePath(path, colour, width, {});
    } else if (corners) {
        // The corners as an item of that shape code draws them, from the same values.
        PlainItem shaped;
        shaped.shapeCode = kind;
        // An outline holds top, left, bottom, right, so each pair is swapped: a rect of 10, 20,
        // 110, 70 becomes 20, 10, 70, 110. The values stay in fixed point here.
        shaped.outline[0] = decoration.rect[1], shaped.outline[1] = decoration.rect[0];
        shaped.outline[2] = decoration.rect[3], shaped.outline[3] = decoration.rect[2];
        shaped.outline[4] = decoration.cornerSize;
        ShapeHandle shape = itemOutlineShape(shaped);
        std::unique_ptr<PathObject, PathFree> path(shape ? shapeToRegion(&shape) : nullptr);
        disposeHandleRef(&shape);
        if (path) canvas->strokePath(*path, colour, width, {});
    } else if (!decoration.shape.empty()) {
        // shapeToRegion reads from a handle, so the stored bytes go into a temporary one, disposed
        // of as soon as the path is made.
        ShapeHandle copy = HandleNew(int32_t(decoration.shape.size()));
        if (!copy) return;
        std::memcpy(*copy, decoration.shape.data(), decoration.shape.size());
        std::unique_ptr<PathObject, PathFree> path(shapeToRegion(&copy));
        HandleDisposeClear(&copy);
        if (path) canvas->strokePath(*path, colour, width, {});
    }
}

bool drawItemDecorations(RenderDevice& device, ItemObject* item, int32_t pass) {
    if (!item || item->decorations.empty()) return true;
    std::unique_ptr<DevicePen> pen(itemHighlightPen(item));
    // Without a pen the pass ends before any module gets a message; the answer is true because the
    // item is still there.
    if (!pen) return true;
    FixedMatrix own;
    ItemGetTransform(item, &own);
    FixedRect bounds;
    ItemGetBounds(item, &bounds);
    // A pure translation: a shape at x = 10 on an item whose bounds start at 72 is drawn at 82.
    // Both matrices are read once, before the walk, and serve the whole pass.
    FixedMatrix corner{};
    corner.kind = kMatrixTranslation;
    corner.a = corner.d = 0x10000;
    corner.tx = bounds.left;
    corner.ty = bounds.top;
    // The module's drawing may change the list: walk a copy. It may delete the item too: the
    // item's reference, held over the whole pass, tells whether it is still there.
    const std::vector<ItemDecoration> list = item->decorations;
    const LentObjectRef itemRef(item);
    for (const ItemDecoration& d : list) {
        const bool byModule = d.flags & (kDecorationModuleDraws | kDecorationModuleMessage);
        // The two flags are independent: 0x4 alone draws in both passes, 0x4 with 0x8 only before,
        // neither flag only after, and 0x8 alone in neither.
        const bool notThisPass = pass == kDecorationPassBefore ? !(d.flags & kDecorationBefore)
                                                               : (d.flags & kDecorationNotAfter) != 0;
        if (byModule || notThisPass) {
            if (d.flags & kDecorationModuleMessage) {
                const LentObjectRef deviceRef(&device);
                DecorationDrawnBlock block{};
                block.item = itemRef.ref();
                block.device = deviceRef.ref();
                block.value = d.value;
                moduleSend(d.moduleId, kMessageDrawDecoration, &block, 0, 0);
                // The pointer is only compared, not followed, because the item may be gone once
                // the module has answered.
                if (ObjectFromRef(itemRef.ref()) != item) return false;
            }
            continue;
        }
        const bool fromCorner = (d.flags & kDecorationFromBoundsCorner) && !(d.flags & kDecorationModuleDraws);
        drawDecorationShape(device, fromCorner ? &corner : &own, d, *pen);
    }
    return true;
}
