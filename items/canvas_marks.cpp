/*
 * Draws the selection marks of items on a device's canvas: outlines, resize handles, vertex marks
 * and the coloured squares of shared content. drawSharedMarks sends a group through
 * drawCanvasGroupMarks, which recurses into its members, and other items straight to
 * drawCanvasSelectionMarks. There a mark code is chosen from the current item, grouping, sharing
 * and locking, modules may replace it through a hook, and the shape code and the view's edit bits
 * then decide which kind of marks appears. The code travels down to the single handle, where it
 * picks the square's look.
 */
#include "items/canvas_marks.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "colour/device_colours.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/project_object.h"
#include "geometry/shape_handle.h"
#include "items/item_canvas_drawing.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/picture_box_contents.h"
#include "modules/hook_bus.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

constexpr double kUnit = 65536.0;
// The two flags have the same value but belong to different words, flagsWord and firstFlags;
// testing one against the other's word compiles and gives a wrong answer.
constexpr uint16_t kItemLockedFlag = 0x0800;       // second flag word: the item is locked
constexpr uint16_t kItemOwnOutlineFlag = 0x0800;   // first flag word: drawn as its own outline

uint16_t shapeCodeOf(const ItemObject* item) { return item->shapeCode & kShapeCodeMask; }
bool isStraightLine(const ItemObject* item) { return shapeCodeOf(item) == 1 || shapeCodeOf(item) == 2; }
bool isLineShape(const ItemObject* item) { return shapeCodeOf(item) >= 1 && shapeCodeOf(item) <= 4; }
// Curved or many-sided outlines: codes 3 and 4 are also line shapes, 10 and 11 polygon and Bezier
// boxes. Codes 1 and 2 are left out, because straight lines get end handles whatever the edit bits
// say.
bool isFreeShape(const ItemObject* item) {
    const uint16_t code = shapeCodeOf(item);
    return code == 3 || code == 4 || code == 10 || code == 11;
}
using CanvasPath = OwnedPath;

CanvasColour colourOf(const DeviceColour& c) { return CanvasColour{c.red, c.green, c.blue, c.alpha}; }

// The view's scale as a factor (1 without a view).
double scaleOf(CanvasMarks& marks) {
    // A missing view or a scale of zero or less gives 1, so callers may divide by the result. A
    // stored 131072 gives 2.
    const LayoutView* view = marks.device ? marks.device->deviceView() : nullptr;
    return view && view->viewScale() > 0 ? view->viewScale() / kUnit : 1.0;
}
// The four edit bits of the view's flags (12 to 15).
uint32_t editBits(CanvasMarks& marks) {
    const LayoutView* view = marks.device ? marks.device->deviceView() : nullptr;
    return view ? (view->viewFlags >> 12) & 0xF : 0;
}
bool guidesShown(CanvasMarks& marks) {
    const LayoutView* view = marks.device ? marks.device->deviceView() : nullptr;
    return view && (view->viewFlags & kViewGuidesShown);
}

// Climbs from the item through its parents, the item itself included. A null container gives
// false, so without a current item nothing counts as selected.
bool isOrLiesIn(const ItemObject* item, const ItemObject* container) {
    for (const ItemObject* p = item; p && container; p = p->parent)
        if (p == container) return true;
    return false;
}

// The item's rectangle before its turn {left, top, right, bottom}: a box's outline, else
// its bounds.
void itemRect(const ItemObject* item, double out[4]) {
    // Codes 5 to 9 keep their unturned rectangle in the outline field, which ContentScope needs
    // because it applies the rotation itself; taking the turned bounds here would count the turn
    // twice.
    FixedRect r;
    const uint16_t code = shapeCodeOf(item);
    if (code >= 5 && code <= 9)
        r = FixedRect{item->outline[0], item->outline[1], item->outline[2], item->outline[3]};
    else
        itemBounds(*item, &r);
    out[0] = r.left / kUnit, out[1] = r.top / kUnit, out[2] = r.right / kUnit, out[3] = r.bottom / kUnit;
}

// The canvas put into the item's own coordinates: turned about its rectangle's centre.
class ContentScope {
public:
    ContentScope(RenderCanvas* canvas, const ItemObject* item) {
        double r[4];
        itemRect(item, r);
        // Shapes with other codes are not turned: their rectangle comes from itemBounds. The guard
        // is created only for a rotation other than 0 and lasts as long as this object, so the
        // scope must outlive the drawing it serves.
        const bool boxShape = shapeCodeOf(item) >= 5 && shapeCodeOf(item) <= 9;
        if (boxShape && item->rotation != 0)
            turn_.emplace(canvas, item->rotation / kUnit, 0.0, (r[0] + r[2]) / 2, (r[1] + r[3]) / 2, false, false);
    }

private:
    std::optional<CanvasRotationGuard> turn_;
};

// One handle's square at a point of the canvas, its size in device pixels.
void drawHandleAt(CanvasMarks& marks, double x, double y, int16_t mark, const DevicePen& pen) {
    RenderCanvas* canvas = marks.device->deviceCanvas();
    const double scale = scaleOf(marks);
    CanvasStateGuard guard(canvas);
    // Moving to the point first and then scaling by 1/scale keeps the handle the same size on
    // screen at every zoom: at scale 2 a side of 6 becomes 3 canvas units, again 6 pixels. Scaling
    // first would also scale the position.
    canvas->translate(x, y);
    canvas->scale(1 / scale, 1 / scale);
    const double square[4] = {-kHandleHalfSize, -kHandleHalfSize, kHandleHalfSize, kHandleHalfSize};
    // Codes 2 to 5 get the coloured squares; any other code gets a plain white square outlined in
    // the item's highlight colour.
    if (mark < 2 || mark > 5) {
        const CanvasRect r{square[0], square[1], square[2], square[3]};
        canvas->fillRect(r, CanvasColour{255, 255, 255, 1});
        canvas->strokeRect(r, colourOf(pen.colour), 1.0);
    } else {
        drawHandleSquare(marks, square, mark);
    }
}

bool marksDrawn(int16_t mark) { return mark != kCanvasMarkLocked && mark != kCanvasMarkNone; }

}  // namespace

bool itemIsShared(const ItemObject* item) {
    const DocumentRecord* document = item ? documentOfItem(item) : nullptr;
    return document && document->project && document->project->sharedContentKnows(item);
}

// The result is used directly as a mark code by itemCanvasMarkCode: 1 leads to the plain white
// handle, 2, 3 and 4 to three different squares in drawHandleSquare. Only the first user of the
// item is looked at. No manager, no user or an unlisted link state all give 1, and a kind outside
// the text box to no-content box range gives 2.
int16_t sharedContentState(const ItemObject* item) {
    const DocumentRecord* document = item ? documentOfItem(item) : nullptr;
    const SharedContentManager* manager =
        document && document->project ? document->project->projectSharedContent() : nullptr;
    if (!manager) return 1;
    const std::vector<SharedContentItem*> users = manager->collectUsers(item);
    if (users.empty() || !users.front()) return 1;
    SharedItemDescription description;
    users.front()->describe(description);
    if (description.kind < kSharedTextBoxKind || description.kind > kSharedNoContentBoxKind) return 2;
    // The box's link state.
    switch (description.subkind) {
    case 0: return 3;
    case 1:
    case 2: return 4;
    default: return 1;
    }
}

// Handles are numbered by rows: 1 to 3 along the top, 4 and 5 at the middle of the left and right
// sides, 6 to 8 along the bottom. Handle 7 of a rectangle from (0, 0) to (100, 40) lies at (50,
// 40). Another number leaves the point untouched, so callers set it beforehand.
void handlePointOfRect(int32_t n, const double rect[4], double point[2]) {
    if (n < 1 || n > 8) return;
    const double left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    point[0] = (n == 1 || n == 4 || n == 6) ? left : (n == 2 || n == 7) ? (left + right) / 2 : right;
    point[1] = n <= 3 ? top : (n == 4 || n == 5) ? (top + bottom) / 2 : bottom;
}

// Types 2 to 4 grow by 1 sideways and by the thick mark's width up and down, type 5 by 1 up and
// down only, type 0 by the margin on all sides; other types keep the rectangle as it is.
void outsetHandleRect(double out[4], const double rect[4], int32_t type) {
    for (int i = 0; i < 4; ++i) out[i] = rect[i];
    if (type >= 2 && type <= 4) {
        out[0] -= 1.0, out[2] += 1.0;
        out[1] -= kThickMarkWidth, out[3] += kThickMarkWidth;
    } else if (type == 5) {
        out[1] -= 1.0, out[3] += 1.0;
    } else if (type == 0) {
        out[0] -= kHandleMargin, out[1] -= kHandleMargin, out[2] += kHandleMargin, out[3] += kHandleMargin;
    }
}

void drawHandleSquare(CanvasMarks& marks, const double rect[4], int32_t type) {
    RenderCanvas* canvas = marks.device ? marks.device->deviceCanvas() : nullptr;
    if (!canvas) return;
    double r[4];
    outsetHandleRect(r, rect, type);
    const CanvasRect box{r[0], r[1], r[2], r[3]};
    // One mark colour at two alphas, and the shared-mark colour.
    const CanvasColour first{0, 96, 192, 1.0}, second{0, 96, 192, 0.5}, shared{255, 128, 0, 1.0};
    CanvasColour strokes = first;
    const double width = type == 4 ? kThickMarkWidth : 1.0;
    switch (type) {
    case 2:
        canvas->fillRect(box, first);
        // The fill is already opaque in this colour, so the strokes over it take the
        // half-transparent variant.
        strokes = second;
        break;
    case 3: canvas->strokeRect(box, first, 1.0); break;
    case 4:
        canvas->fillRect(box, second);
        canvas->strokeRect(box, first, width);
        break;
    default: canvas->fillRect(box, shared); break;
    }
    const bool thick = type >= 2 && type <= 4;
    const double a = thick ? 3 : 2, b = thick ? 1 : 0;
    // Six strokes one unit long, one per row, step left and start again after three, which makes
    // two short diagonals. For the thick types x runs 3, 2, 1, 3, 2, 1 from the left edge and y
    // runs 1 to 6 from the top; otherwise x runs 2, 1, 0 twice and y 0 to 5.
    for (int i = 0; i < 6; ++i) {
        const double x = r[0] + a - (i % 3), y = r[1] + b + i;
        canvas->drawLine(x, y, x + 1, y, strokes, width);
    }
}

// The order of the tests decides. With a flagged group as current item, its members get the
// shared, locked or no mark, never the selected one. When the member itself is current, its parent
// lies outside the current item, so the member counts as selected even if it is locked. The item
// must not be null.
int16_t itemCanvasMarkCode(CanvasMarks& marks, ItemObject* item) {
    const LayoutView* view = marks.device ? marks.device->deviceView() : nullptr;
    const ItemObject* current = view ? view->currentItem() : nullptr;
    const bool locked = item->flagsWord & kItemLockedFlag;
    const bool shared = itemIsShared(item);
    const bool inCurrent = isOrLiesIn(item, current);
    const ItemObject* parent = item->parent;
    const bool grouped = parent && (parent->groupFlags & 1);
    const bool parentInCurrent = inCurrent && grouped && isOrLiesIn(parent, current);
    if (grouped && parentInCurrent) return shared ? kCanvasMarkSharedMember : locked ? kCanvasMarkLocked : kCanvasMarkNone;
    if (inCurrent) return shared ? sharedContentState(item) : kCanvasMarkSelected;
    // Outside the current item, shared content is marked only while the view shows guides.
    if (shared && guidesShown(marks)) return kCanvasMarkSharedMember;
    if (parentInCurrent && shared) return kCanvasMarkSharedMember;
    return locked ? kCanvasMarkLocked : kCanvasMarkNone;
}

bool askModulesForMarks(ItemObject* item, uint8_t value, int16_t* mark, uint8_t* drawFlag, ItemObject** other,
                        int16_t* otherMark, uint8_t* drawOther) {
    // Without a handler the block is not even built. The outputs are written only after a handler
    // has answered, so the caller's own values stand whenever this returns false.
    if (!item || countHookHandlers(kHookSelectionMarks) <= 0) return false;
    const LentObjectRef itemRef(item);
    SelectionMarksBlock block{};
    block.item = itemRef.ref();
    block.value = value;
    block.one = 1;
    callHookHandlers(kHookAllModules, kHookSelectionMarks, &block, 0, nullptr);
    if (!block.answered) return false;
    if (mark) *mark = block.mark;
    if (drawFlag) *drawFlag = block.drawFlag;
    if (other) *other = static_cast<ItemObject*>(ObjectFromRef(block.otherItem));
    if (otherMark) *otherMark = block.otherMark;
    if (drawOther) *drawOther = block.drawOther;
    return true;
}

void drawResizeHandles(CanvasMarks& marks, ItemObject* item, int16_t mark) {
    RenderCanvas* canvas = marks.device ? marks.device->deviceCanvas() : nullptr;
    if (!canvas || !item) return;
    std::unique_ptr<DevicePen> pen(itemHighlightPen(item));
    if (!pen) return;
    // One device pixel in canvas units, 0.5 at scale 2, so that lines keep their thickness at any
    // zoom.
    const double pixel = 1 / scaleOf(marks);
    CanvasStateGuard guard(canvas);
    ContentScope scope(canvas, item);
    double bounds[4];
    itemRect(item, bounds);
    const bool straight = isStraightLine(item);
    // The outline field holds each end's vertical coordinate before its horizontal one, so the
    // indices are swapped to give x first.
    double ends[2][2] = {{item->outline[1] / kUnit, item->outline[0] / kUnit},
                         {item->outline[3] / kUnit, item->outline[2] / kUnit}};
    // A group gets its eight handles but no outline here.
    if (item->kind != kItemGroup) {
        if (straight) {
            canvas->drawLine(ends[0][0], ends[0][1], ends[1][0], ends[1][1], colourOf(pen->colour), pixel);
        } else {
            // An item with its own outline is left out, since drawFrameAndHandles has already
            // drawn it before calling here. With guides shown, the overlay is drawn only on the
            // offscreen target.
            if (!(item->firstFlags & kItemOwnOutlineFlag) && !(guidesShown(marks) && drawingTarget != kDrawOffscreen))
                marks.device->deviceOverlay(item);
            if (mark != kCanvasMarkSharedMember)
                canvas->strokeRect({bounds[0], bounds[1], bounds[2], bounds[3]}, colourOf(pen->colour), pixel);
        }
    }
    // A straight line has a handle at each end; everything else has the eight points of its
    // rectangle.
    const int32_t count = straight ? 2 : 8;
    for (int32_t n = 1; n <= count; ++n) {
        double point[2] = {0, 0};
        if (straight)
            point[0] = ends[n - 1][0], point[1] = ends[n - 1][1];
        else
            handlePointOfRect(n, bounds, point);
        drawHandleAt(marks, point[0], point[1], mark, *pen);
    }
}

void drawFrameAndHandles(CanvasMarks& marks, ItemObject* item, int16_t mark) {
    RenderCanvas* canvas = marks.device ? marks.device->deviceCanvas() : nullptr;
    if (!canvas || !item) return;
    if (item->firstFlags & kItemOwnOutlineFlag) {
        if (isLineShape(item)) {
            std::unique_ptr<DevicePen> pen(itemHighlightPen(item));
            CanvasPath outline{itemPathOnCanvas(item, 0)};
            CanvasStateGuard guard(canvas);
            if (pen && outline) canvas->strokePath(*outline, colourOf(pen->colour), 1 / scaleOf(marks), {});
        } else {
            marks.device->deviceOverlay(item);
        }
    }
    drawResizeHandles(marks, item, mark);
}

void drawShapePoints(CanvasMarks& marks, ItemObject* item, int16_t mark) {
    RenderCanvas* canvas = marks.device ? marks.device->deviceCanvas() : nullptr;
    if (!canvas || !item) return;
    std::unique_ptr<DevicePen> pen(itemHighlightPen(item));
    if (!pen) return;
    CanvasStateGuard guard(canvas);
    if (CanvasPath outline{itemPathOnCanvas(item, 0)})
        canvas->strokePath(*outline, colourOf(pen->colour), 1 / scaleOf(marks), {});
    // A mark at each vertex of each contour (a Bezier contour's anchors).
    ShapeHandle shape = itemShapeHandle(*item);
    const int contours = contourCount(shape);
    // The vertices are copied out first, so no contour pointer is held while the handles are
    // drawn.
    std::vector<FixedPoint> points;
    for (int c = 0; c < contours; ++c) {
        const ShapeContour* contour = shapeContour(shape, c);
        if (!contour) continue;
        const FixedPoint* p = contourPoints(contour);
        const bool bezier = isBezierContour(contour);
        // A Bezier contour stores three points per vertex with the anchor in the middle, so
        // vertices 0, 1 and 2 are read at indices 1, 4 and 7; a polygon's vertex is its own index.
        for (int v = 0; v < contourVertexCount(contour); ++v) points.push_back(p[bezier ? 3 * v + 1 : v]);
    }
    for (const FixedPoint& p : points) drawHandleAt(marks, p.h / kUnit, p.v / kUnit, mark, *pen);
}

// The overlay flag replaces the marks altogether and is tested before the mark code, so even a
// locked item gets its overlay. A free shape follows the view's edit bits: bit 13 of the view
// flags shows its vertices and wins over bit 12, which shows frame and handles; with neither set
// nothing is drawn.
void drawItemCanvasMarks(CanvasMarks& marks, ItemObject* item, uint8_t* flag, int16_t* mark) {
    if (!marks.device || !item || !flag || !mark) return;
    if (*flag == kMarksDrawOverlay) {
        marks.device->deviceOverlay(item);
        return;
    }
    if (!marksDrawn(*mark)) return;
    const uint32_t bits = editBits(marks);
    if (!isFreeShape(item))
        drawResizeHandles(marks, item, *mark);
    else if (bits & 2)
        drawShapePoints(marks, item, *mark);
    else if (bits & 1)
        drawFrameAndHandles(marks, item, *mark);
}

void drawCanvasSelectionMarks(CanvasMarks& marks, ItemObject* item) {
    if (!marks.device || !item) return;
    // These defaults hold when no module answers: the item gets its own mark and there is no
    // second item. An answer with a draw flag of 0 suppresses the item's marks, and a module may
    // name another item to be marked with a code of its own.
    int16_t mark = itemCanvasMarkCode(marks, item), otherMark = mark;
    uint8_t drawFlag = 1, drawOther = 0;
    ItemObject* other = nullptr;
    const bool answered = askModulesForMarks(item, 1, &mark, &drawFlag, &other, &otherMark, &drawOther);
    if (!answered || drawFlag != 0) drawItemCanvasMarks(marks, item, &drawFlag, &mark);
    if (answered && other && drawOther) drawItemCanvasMarks(marks, other, &drawOther, &otherMark);
}

void drawCanvasGroupMarks(CanvasMarks& marks, ItemObject* group) {
    if (!marks.device || !group) return;
    RenderCanvas* canvas = marks.device->deviceCanvas();
    // A copy of the list, so a hook handler that changes the group's members during the loop
    // cannot invalidate the iteration.
    const std::vector<ItemObject*> members = group->members;
    if ((group->groupFlags & 1) && !members.empty()) {
        for (ItemObject* member : members) {
            // A nested group draws its members first, so its own overlay and marks come out on top
            // of them. The nested call skips the closing block below, because that group has a
            // parent.
            if (member->kind == kItemGroup) drawCanvasGroupMarks(marks, member);
            {
                VisitDrawingGuard guard(canvas, member);
                marks.device->deviceOverlay(member);
            }
            drawCanvasSelectionMarks(marks, member);
        }
    } else if (!(guidesShown(marks) && drawingTarget != kDrawOffscreen)) {
        for (ItemObject* member : members) {
            if (member->kind == kItemGroup) {
                drawCanvasGroupMarks(marks, member);
            } else if (!(isMemberOfConstrainedGroup(member) && (member->firstFlags & kItemHiddenInConstrainedGroup))) {
                VisitDrawingGuard guard(canvas, member);
                marks.device->deviceOverlay(member);
            }
        }
    }
    // Only the outermost group closes with its own overlay and marks, so the recursion does not
    // repeat them at each level. Both guards end before the marks are drawn.
    if (!group->parent) {
        {
            CanvasStateGuard state(canvas);
            VisitDrawingGuard guard(canvas, group);
            marks.device->deviceOverlay(group);
        }
        drawCanvasSelectionMarks(marks, group);
    }
}

void drawSharedMarks(CanvasMarks& marks, ItemObject* item) {
    // Items the device skips are dropped here, before any hook is raised for them; the group's
    // recursion does not repeat this test for members.
    if (!marks.device || !item || isItemSkipped(*marks.device, item)) return;
    if (item->kind == kItemGroup)
        drawCanvasGroupMarks(marks, item);
    else
        drawCanvasSelectionMarks(marks, item);
}
