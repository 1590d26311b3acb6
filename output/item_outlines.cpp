#include "output/item_outlines.h"

#include <algorithm>
#include <cmath>

#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "items/frame_drawing.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/item_structure.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "output/output_error.h"
#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"
#include "output/shape_paths.h"
#include "pictures/boxes/picture_outlines.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint16_t kRectangle = 5, kRoundedCorners = 6, kConcaveCorners = 7, kBevelledCorners = 8, kOval = 9;
// The outline procedures (list 800) and the endings of a general path there.
constexpr int16_t kRoundedPath = 54, kConcavePath = 55, kBevelledPath = 56, kRectPath = 70, kOvalPath = 71;
constexpr int16_t kOutlineMatrix = 141, kOutlineMatrixEnd = 144;
constexpr int16_t kPathClip = 151, kPathFill = 153, kPathStroke = 154;
// List 801: the endings of a standard shape, the graphics state, the width, a new path.
constexpr int16_t kShapeFill = 3, kShapeClip = 12, kShapeStroke = 18, kSave = 23, kRestore = 24, kLineWidth = 36,
                  kNewPath = 96;
// A rounded corner narrower than a point across prints square.
constexpr double kLeastCornerAcross = 1.0;

double points(Fixed v) { return v / 65536.0; }
bool writesNothing() { return psDrawingWritesNothing(); }

void writeLineWidth(Fixed width) {
    DrawProcState& s = drawProcState();
    if (width == s.currentPsLineWidth) return;
    psWriteNumber(width, 3);
    psWriteString(kPsProcedures, kLineWidth, kPsLineEndAfter);
    s.currentPsLineWidth = width;
    // The pen written last is no longer the current width: the next pen is written again.
    s.lastPenSize[0] = s.lastPenSize[1] = kFixedMin;
}

// The bounds of what a picture box that is not the active one draws, which its clip takes
// as a rectangle: false for other items, for a box with no picture (it would clip away
// what lies in it, a blend among them), a turned box (the drawing's bounds are the
// page's, not the item's) and a picture that draws nothing.
bool inactivePictureBounds(ItemObject* item, FixedRect* out) {
    if (!item || item->kind != kItemPictureBox || isActivePictureBox(item) || !pictureBoxHasPicture(item) ||
        ItemHasTransform(item))
        return false;
    return pictureDrawnBounds(item, out);
}

// The item's bounds in item units (or the rectangle given in their place), those a module
// gives a constrained group's member.
FixedRect outlineBounds(ItemObject* item, const FixedRect* given = nullptr) {
    FixedRect b;
    if (given) b = *given;
    else itemBounds(*item, &b);
    if (countHookHandlers(kHookOutlineBounds) <= 0 || !isConstrainedMember(item)) return b;
    const LentObjectRef ref(item);
    OutlineBoundsHookBlock block{};
    block.item = ref.ref();
    block.top = b.top, block.left = b.left, block.bottom = b.bottom, block.right = b.right;
    callHookHandlers(kHookAllModules, kHookOutlineBounds, &block, 0, nullptr);
    return FixedRect{block.top, block.left, block.bottom, block.right};
}

// A standard shape's path within the rectangle (item units, x right, y down) at the inset:
// its corners and the procedure's own number. The corners follow the outline moved in:
// a rounded corner's radius shrinks by the inset, a bevel's cut along each side by
// (2 - sqrt 2) of it; a concave corner stays an arc about the box's own corner, its radius
// grown by the inset, so it turns less than a quarter between the sides moved in (the
// procedure takes the outer corners, the radius and half the turn, 45 degrees at no
// inset). A corner left with no size is square.
struct StandardPath {
    double x0, y0, x1, y1;
    double corner = 0;  // the radius, or the bevel's cut along each side
    double halfTurn = 45;
    int16_t procedure = kRectPath;
};
StandardPath standardPath(uint16_t code, const FixedRect& outer, Fixed cornerSize, double inset) {
    StandardPath p{points(outer.left) + inset, points(outer.top) + inset, points(outer.right) - inset,
                   points(outer.bottom) - inset};
    const double halfW = (points(outer.right) - points(outer.left)) / 2, halfH = (points(outer.bottom) - points(outer.top)) / 2;
    const double innerHalf = std::max(0.0, std::min(p.x1 - p.x0, p.y1 - p.y0) / 2);
    // The screen holds a corner within half the shorter side (item_geometry's contours).
    const double r = std::clamp(points(cornerSize) / 2, 0.0, std::max(0.0, std::min(halfW, halfH)));
    if (code == kOval) {
        p.procedure = kOvalPath;
    } else if (code == kRoundedCorners) {
        const double radius = std::min(r - inset, innerHalf);
        if (2 * radius >= kLeastCornerAcross) p.corner = radius, p.procedure = kRoundedPath;
    } else if (code == kConcaveCorners && r > 0 && innerHalf > 0) {
        // Where the arc meets a side moved in lies at most half that side along it.
        const double along = std::min(std::sqrt((r + inset) * (r + inset) - inset * inset), innerHalf + inset);
        const double radius = std::hypot(along, inset);
        p = {points(outer.left), points(outer.top), points(outer.right), points(outer.bottom), radius,
             45.0 - std::asin(std::clamp(inset / radius, -1.0, 1.0)) * 180.0 / M_PI, kConcavePath};
    } else if (code == kBevelledCorners) {
        const double cut = std::min(r - (2 - std::sqrt(2.0)) * inset, innerHalf);
        if (r > 0 && cut > 0) p.corner = cut, p.procedure = kBevelledPath;
    }
    return p;
}

void writeStandardPath(const StandardPath& p) {
    for (const double v : {p.x0, p.y0, p.x1, p.y1}) psWriteNumber(psFixedOfPoints(v), 3);
    if (p.procedure == kRoundedPath || p.procedure == kBevelledPath) psWriteNumber(psFixedOfPoints(p.corner), 3);
    if (p.procedure == kConcavePath) {
        psWriteNumber(psFixedOfPoints(p.corner), 3);
        psWriteNumber(psFixedOfPoints(p.halfTurn), 3);
    }
    psWriteString(kPsPieces, p.procedure, kPsSpaceAfter);
}

// Whether m maps item units onto the page by a translation and one scale for both axes.
bool plainScale(const CanvasMatrix& m) { return m.b == 0 && m.c == 0 && m.a > 0 && m.a == m.d; }

CanvasMatrix through(const CanvasMatrix& outer, const CanvasMatrix& inner) {
    return {outer.a * inner.a + outer.c * inner.b, outer.b * inner.a + outer.d * inner.b,
            outer.a * inner.c + outer.c * inner.d, outer.b * inner.c + outer.d * inner.d,
            outer.a * inner.tx + outer.c * inner.ty + outer.tx, outer.b * inner.tx + outer.d * inner.ty + outer.ty};
}

// A standard shape: on the page directly when the mapping is a plain scale, else built in
// item units through the mapping, which is taken back once the path is made, so that the
// stroke's width stays the page's.
void writeStandardOutline(const CanvasMatrix& toPage, ItemObject* item, uint16_t code, const FixedRect& bounds, double inset) {
    CanvasMatrix m = toPage;
    if (ItemHasTransform(item)) {
        FixedMatrix t;
        ItemGetTransform(item, &t);
        m = through(toPage, {t.a / 65536.0, t.b / 65536.0, t.c / 65536.0, t.d / 65536.0, t.tx / 65536.0, t.ty / 65536.0});
    }
    StandardPath p = standardPath(code, bounds, item->outline[4], inset);
    if (plainScale(m)) {
        p.x0 = m.a * p.x0 + m.tx, p.x1 = m.a * p.x1 + m.tx;
        p.y0 = m.d * p.y0 + m.ty, p.y1 = m.d * p.y1 + m.ty;
        p.corner *= m.a;
        writeStandardPath(p);
        return;
    }
    for (const double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) psWriteNumber(psFixedOfPoints(v), 4);
    psWriteString(kPsPieces, kOutlineMatrix, kPsLineEndAfter);
    writeStandardPath(p);
    psWriteString(kPsPieces, kOutlineMatrixEnd, kPsLineEndAfter);
}

// Any other shape: the outline moved in, its points on the page, each contour closed.
void writeGeneralOutline(const CanvasMatrix& toPage, ItemObject* item, Fixed inset) {
    psWriteString(kPsProcedures, kNewPath, kPsSpaceAfter);
    ShapeHandle shape = inset == 0 ? ItemGetOutline(item) : regionRefShape(ItemOutsetRegion(item, inset, kRegionFlagShape));
    if (!shape) return;
    const int count = contourCount(shape);
    for (int i = 0; i < count; ++i) {
        ShapeContour* contour = shapeContour(shape, i);
        if (!contour) continue;
        FixedPoint* p = contourPoints(contour);
        for (int k = 0; k < contourPointCount(contour); ++k) {
            const double x = points(p[k].h), y = points(p[k].v);
            p[k] = {psFixedOfPoints(toPage.b * x + toPage.d * y + toPage.ty), psFixedOfPoints(toPage.a * x + toPage.c * y + toPage.tx)};
        }
    }
    psWriteShapePath(shape, true);
    disposeHandleRef(&shape);
}

bool isStandardShape(const ItemObject* item, uint16_t code) {
    if (code < kRectangle || code > kOval) return false;
    const ShapeHandle own = itemShapeHandle(*item);
    return !(own && *own);
}

}  // namespace

void psItemOutline(const CanvasMatrix& toPage, int16_t type, ItemObject* item, Fixed inset, Fixed strokeWidth) {
    if (!item || writesNothing()) return;
    const bool frame = type == kOutlineFrameStroke || type == kOutlineFrameOwnState;
    if (frame && strokeWidth <= 0) return;
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    if (code >= 1 && code <= 4) return;
    const double pageScale = std::sqrt(std::fabs(toPage.a * toPage.d - toPage.b * toPage.c));
    // A frame is stroked along its middle, the outline moved in by half its width.
    int64_t totalInset = inset;
    const bool ownState = type == kOutlineFillOwnState || type == kOutlineFrameOwnState;
    if (ownState) psWriteString(kPsProcedures, kSave, kPsSpaceAfter);
    if (frame) {
        totalInset += strokeWidth / 2;
        writeLineWidth(psFixedOfPoints(points(strokeWidth) * pageScale));
    }
    // An inset the writer's numbers cannot hold stops the job (never an outline cut to it).
    Fixed moved = 0;
    if (!psFixedOrStop(totalInset, &moved)) return;
    // A picture box that is not the active one clips to the rectangle of what it draws.
    FixedRect drawn;
    const bool inactive = type == kOutlineClip && inactivePictureBounds(item, &drawn);
    const bool standard = inactive || isStandardShape(item, code);
    if (inactive) writeStandardOutline(toPage, item, kRectangle, outlineBounds(item, &drawn), points(moved));
    else if (standard) writeStandardOutline(toPage, item, code, outlineBounds(item), points(moved));
    else writeGeneralOutline(toPage, item, moved);
    // A general path fills and clips by the even-odd rule, as its contours may hold holes.
    const auto ending = [&](int16_t pathOp, int16_t shapeOp, uint32_t flags = kPsSpaceAfter) {
        if (standard) psWriteString(kPsProcedures, shapeOp, flags);
        else psWriteString(kPsPieces, pathOp, flags);
    };
    if (type == kOutlineClip) {
        ending(kPathClip, kShapeClip);
        psWriteString(kPsProcedures, kNewPath, kPsLineEndAfter);
    } else if (frame) {
        ending(kPathStroke, kShapeStroke, kPsLineEndAfter);
    } else {
        ending(kPathFill, kShapeFill, kPsLineEndAfter);
    }
    if (ownState) {
        psWriteString(kPsProcedures, kRestore, kPsLineEndAfter);
        // The width written inside the state went with it.
        if (frame) drawProcState().currentPsLineWidth = -1;
    }
}
