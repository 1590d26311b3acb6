#include "view/spread_painting.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "colour/device_colours.h"
#include "document/display_toggles.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "fileformat/picture_device.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_box_drawing.h"
#include "items/item_canvas_drawing.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_pool.h"
#include "items/item_predicates.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/item_view_drawing.h"
#include "items/line_frame_geometry.h"
#include "items/stacking_order.h"
#include "items/render_devices.h"
#include "items/text_box_item.h"
#include "items/ui/tracker_base.h"
#include "text/drawing/story_lines_drawing.h"
#include "text/editing/text_highlighter.h"
#include "text/editing/text_selection.h"
#include "text/line_item_list.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "text/text_composition.h"
#include "undo/box_contents.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/regions.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_hit_tests.h"

DrawingSelectionContext drawingSelectionContext;
uint8_t deferTextSelection = 0;
std::vector<ItemObject*> deferredTextBoxes;

namespace {

constexpr int16_t kLinkTool = 30, kUnlinkTool = 31;
constexpr uint16_t kRectangleShape = 5;
// A colour word a module gives an item it draws see-through.
constexpr int16_t kModuleTransparentColour = -3;

// A region deleted with its holder.
struct Region {
    HRGN rgn;
    explicit Region(HRGN r) : rgn(r) {}
    ~Region() {
        if (rgn) DeleteObject(rgn);
    }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
};
using SharedRegion = std::shared_ptr<Region>;

SharedRegion copyOf(HRGN rgn) {
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, rgn, 0, kCombineCopy);
    return std::make_shared<Region>(copy);
}

// The offset from the view's pixels to the device pixels of its port's context.
SysPoint viewToDevice(const LayoutView& view, HDC dc, int16_t row) {
    double lx = 0, ly = 0, vx = 0, vy = 0;
    viewRowOrigin(view, row, &lx, &ly);
    viewRowOriginInView(view, row, &vx, &vy);
    SysPoint windowOrigin{0, 0}, viewportOrigin{0, 0};
    GetWindowOrgEx(dc, &windowOrigin);
    GetViewportOrgEx(dc, &viewportOrigin);
    return {int32_t(std::lround(lx - vx)) + viewportOrigin.x - windowOrigin.x,
            int32_t(std::lround(ly - vy)) + viewportOrigin.y - windowOrigin.y};
}

bool shownInView(LayoutView& view, ItemObject* item) {
    return !(item->flagsWord & kItemHiddenFlag) && itemVisibleInMode(&view, item) && itemShownInView(&view, item);
}

bool inHighlightChain(const ItemObject* item) {
    const DrawingSelectionContext& c = drawingSelectionContext;
    if (!c.highlightItem) return false;
    if (item == c.highlightItem) return true;
    return (c.contentTextBox || c.linkArrows) && item->kind == kItemTextBox && sameTextChain(item, c.highlightItem);
}

// What the walk keeps of an item: the clip it draws within, and a reference that tells
// whether the item is still there when its turn comes (a module told of another item's
// drawing may delete it).
struct PaintEntry {
    ItemObject* item;
    SharedRegion clip;
    std::unique_ptr<LentObjectRef> ref;
    PaintEntry(ItemObject* i, SharedRegion c) : item(i), clip(std::move(c)), ref(std::make_unique<LentObjectRef>(i)) {}
    bool alive() const { return ObjectFromRef(ref->ref()) == item; }
};

// The item's drawn bounds in device pixels, a pixel wider on each side (the drawing's soft
// edges reach it); false for an item without bounds.
bool deviceBounds(const LayoutView& view, ItemObject* item, SysPoint offset, SysRect* out) {
    const double scale = view.viewScale() / 65536.0;
    const int16_t row = itemRowInView(view, item);
    DoubleRect b{};
    if (!(scale > 0) || row == 0 || !itemDrawnBounds(item, scale, &b)) return false;
    double x = 0, y = 0;
    viewRowOriginInView(view, row, &x, &y);
    auto edge = [](double v) { return int32_t(std::clamp(v, -1e9, 1e9)); };
    *out = {edge(std::floor(x + b.left) - 1 + offset.x), edge(std::floor(y + b.top) - 1 + offset.y),
            edge(std::ceil(x + b.right) + 1 + offset.x), edge(std::ceil(y + b.bottom) + 1 + offset.y)};
    return true;
}

// A text box within the paint whose story shows a selection of some text, kept for the
// selections drawn after the spread's items (a caret is drawn apart).
void noteDrawnTextBox(ItemObject* item) {
    if (!deferTextSelection || item->kind != kItemTextBox) return;
    Story* story = storyOf(storyRefOfTextBox(item));
    if (!story || textSelectionHidden(story) || story->selectionStart() == story->selectionEnd()) return;
    if (std::find(deferredTextBoxes.begin(), deferredTextBoxes.end(), item) == deferredTextBoxes.end())
        deferredTextBoxes.push_back(item);
}

// The selections of the deferred boxes, last box first, each the part of its story's
// selection that the box shows: the paint drew the text afresh, so the highlight (an
// inversion, within the paint's clip) goes over it again.
void drawDeferredTextSelections(LayoutView& view) {
    std::vector<ItemObject*> boxes;
    boxes.swap(deferredTextBoxes);
    for (auto at = boxes.rbegin(); at != boxes.rend(); ++at) {
        // A box a module deleted during the paint is passed over.
        TextBoxItem* box = isLiveItemBlock(*at) ? asTextBox(*at) : nullptr;
        Story* story = box ? storyOf(storyRefOfTextBox(box)) : nullptr;
        if (!story || textSelectionHidden(story)) continue;
        const int32_t a = story->selectionStart(), b = story->selectionEnd();
        int32_t first = 0, end = 0;
        if (a == b || !boxTextRange(*box, &first, &end)) continue;
        const int32_t from = std::max(a, first), to = std::min(b, end);
        if (from >= to) continue;
        TextHighlighter highlight(&view, box, from, to, false, 0);
        highlight.draw();
    }
}

// Deferral of the text selections while a spread is painted: the boxes noted go over the
// spread's items afterwards.
struct TextSelectionDeferral {
    uint8_t saved = deferTextSelection;
    TextSelectionDeferral() {
        deferTextSelection = 1;
        deferredTextBoxes.clear();
    }
    ~TextSelectionDeferral() {
        deferTextSelection = saved;
        deferredTextBoxes.clear();
    }
    TextSelectionDeferral(const TextSelectionDeferral&) = delete;
    TextSelectionDeferral& operator=(const TextSelectionDeferral&) = delete;
};

}  // namespace

void redrawShownCaret(LayoutView& view) {
    ItemObject* item = view.currentItem();
    DrawingPort* port = viewPort(&view);
    if (!textSelectionState().caretVisible || currentTool != kContentTool || !item || item != currentItem() ||
        item->kind != kItemTextBox || !textCaretInView(&view, item) || !port || !port->dc)
        return;
    // With the plain pen the caret is drawn with outside a paint; it stays shown.
    const int saved = SaveDC(port->dc);
    if (saved) SelectObject(port->dc, GetStockObject(kBlackPen));
    // The caret of the item's chain, in whichever of its boxes shows it.
    toggleTextCaret(nullptr);
    if (saved) RestoreDC(port->dc, saved);
    textSelectionState().caretVisible = 1;
}

void drawSpreadTextSelections(LayoutView& view, int16_t spreadRow) {
    SpreadRecord* spread = viewSpreadRecord(&view, spreadRow);
    DrawingPort* port = viewPort(&view);
    if (!spread || !port || !port->dc || spreadRowInView(view, spread) != spreadRow) return;
    DocumentSwitch documentSwitch = DocumentSwitch::forId(spread->documentId);
    TextSelectionDeferral deferral;
    for (ItemObject* item = spread->firstItem; item; item = item->next) noteDrawnTextBox(item);
    drawDeferredTextSelections(view);
}

ItemObject* setDrawingSelectionContext(ItemObject* item) {
    DrawingSelectionContext& c = drawingSelectionContext;
    c = {};
    c.highlightItem = item && !(item->flagsWord & kItemHiddenFlag) ? item : nullptr;
    c.contentToolActive = currentTool == kContentTool;
    const bool textBox = c.highlightItem && c.highlightItem->kind == kItemTextBox;
    c.contentTextBox = textBox && c.contentToolActive;
    c.linkArrows = textBox && !hasLineShape(c.highlightItem) && (currentTool == kLinkTool || currentTool == kUnlinkTool);
    return item;
}

bool itemPaintsOpaque(const LayoutView& view, ItemObject* item) {
    if (!item || item->parent || isAnchoredItem(item) || hasLineShape(item)) return false;
    if (item->kind != kItemPlain && item->kind != kItemTextBox && item->kind != kItemPictureBox) return false;
    // Only an upright rectangle is known to be covered to its edges by its fill.
    if ((item->shapeCode & kShapeCodeMask) != kRectangleShape || item->rotation != 0 || item->skew != 0) return false;
    // Drawn at all, filled in a colour that hides what lies behind (no blend or module
    // colour in its slot data), its frame solid.
    if ((item->firstFlags & kItemNoDrawFlag) || item->field18Flag || item->backgroundOpacity < kFixedOne ||
        item->backgroundColour == kModuleTransparentColour || itemSlotDataOwner(item) != 0 || frameIsTranslucent(item))
        return false;
    const std::unique_ptr<DeviceColour> fill = itemBackgroundColour(item);
    if (!fill || fill->alpha < 1.0) return false;
    // A box of more columns, a picture that is not the active one, and an item a tracker
    // drags live may leave parts of it as they were.
    if (item->kind == kItemTextBox) {
        const TextBoxItem* box = asTextBox(item);
        if (!box || box->columnCount > 1) return false;
    }
    if (item->kind == kItemPictureBox && isPictureBoxWithPicture(item) && !isActivePictureBox(item)) return false;
    if (liveItemDrag && item == view.currentItem() && !inHighlightChain(item)) return false;
    return true;
}

HRGN itemOpaquePixels(const LayoutView& view, ItemObject* item) {
    const double scale = view.viewScale() / 65536.0;
    const int16_t row = item ? itemRowInView(view, item) : 0;
    if (!(scale > 0) || row == 0) return 0;
    double x = 0, y = 0;
    viewRowOriginInView(view, row, &x, &y);
    // Only the fill is sure to cover: it lies inside the frame, and a frame may be
    // see-through, have gaps or not be drawn at all.
    FixedRect bounds;
    itemBounds(*item, &bounds);
    const double inset = std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0) / 65536.0;
    const double top = y + (bounds.top / 65536.0 + inset) * scale, left = x + (bounds.left / 65536.0 + inset) * scale;
    const double bottom = y + (bounds.bottom / 65536.0 - inset) * scale;
    const double right = x + (bounds.right / 65536.0 - inset) * scale;
    auto edge = [](double v) { return int32_t(std::clamp(v, -1e9, 1e9)); };
    // The item is drawn within its spread's clip.
    ItemObject* spread = spreadOfItem(item);
    CanvasRect within{};
    if (!spread || !spreadClipRect(spread, openDocumentRecord(spread->documentId), 1 / scale, &within)) return 0;
    // Whole pixels inside the outline, less one more on each side for the soft edge.
    const int32_t l = edge(std::ceil(std::max(left, x + within.left * scale)) + 1);
    const int32_t t = edge(std::ceil(std::max(top, y + within.top * scale)) + 1);
    const int32_t r = edge(std::floor(std::min(right, x + within.right * scale)) - 1);
    const int32_t b = edge(std::floor(std::min(bottom, y + within.bottom * scale)) - 1);
    if (r <= l || b <= t) return 0;
    return CreateRectRgn(l, t, r, b);
}

void eraseViewBackground(LayoutView& view, PictureDevice& device, int16_t width, int16_t height,
                         void (*fill)(PictureDevice& device, const IntRect& rect)) {
    if (!fill || width <= 0 || height <= 0) return;
    HRGN erase = CreateRectRgn(0, 0, width, height);
    visiblePageRange(view);
    // The fill works in the port's coordinates, where view pixel (0, 0) lies at the
    // view's pixel origin.
    const IntPoint shift = viewPixelOrigin(view);
    for (int32_t row = view.firstVisibleRow; row <= view.lastVisibleRow && !RegionIsEmpty(erase); ++row) {
        const SpreadRecord* spread = viewSpreadRecord(&view, int16_t(row));
        for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next) {
            if (!shownInView(view, item) || !itemPaintsOpaque(view, item)) continue;
            if (HRGN covered = itemOpaquePixels(view, item)) {
                OffsetRgn(covered, shift.h, shift.v);
                CombineRgn(erase, erase, covered, kCombineDiff);
                DeleteObject(covered);
            }
        }
    }
    const int32_t count = GetRegionRects(erase, nullptr, 0);
    std::vector<SysRect> rects(size_t(std::max(count, 0)));
    if (count > 0) GetRegionRects(erase, rects.data(), count);
    DeleteObject(erase);
    for (const SysRect& r : rects)
        fill(device, {int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom)});
}

void drawItemClipped(LayoutView& view, ItemObject* item, HRGN clip, HRGN exclusion) {
    DrawingPort* port = viewPort(&view);
    if (!item || !clip || !port || !port->dc || displayToggle(0)) return;
    HDC dc = port->dc;
    const int16_t row = item->kind == kItemSpread ? spreadRowInView(view, item) : itemRowInView(view, item);
    if (row == 0) return;
    const SysPoint offset = viewToDevice(view, dc, row);
    SharedRegion current = copyOf(clip);
    if (exclusion) CombineRgn(current->rgn, current->rgn, exclusion, kCombineDiff);
    std::vector<PaintEntry> entries;
    auto* spread = dynamic_cast<SpreadRecord*>(item);
    if (spread) {
        std::vector<ItemObject*> listed;
        for (ItemObject* at = spread->firstItem; at; at = at->next) listed.push_back(at);
        // Front to back: what each item may draw is what the opaque items in front of it
        // leave.
        for (auto at = listed.rbegin(); at != listed.rend(); ++at) {
            ItemObject* each = *at;
            if (!shownInView(view, each)) continue;
            SysRect bounds{};
            if (!deviceBounds(view, each, offset, &bounds)) continue;
            // A selection shows over what lies in front of its box: its box is kept for
            // the selections drawn again even when the items in front hide it.
            if (RectInRegion(clip, &bounds)) noteDrawnTextBox(each);
            if (!RectInRegion(current->rgn, &bounds)) continue;
            entries.emplace_back(each, current);
            if (!itemPaintsOpaque(view, each)) continue;
            HRGN covered = itemOpaquePixels(view, each);
            if (!covered) continue;
            OffsetRgn(covered, offset.x, offset.y);
            // The items already kept draw within the clip they were reached with.
            SharedRegion cut = copyOf(current->rgn);
            CombineRgn(cut->rgn, cut->rgn, covered, kCombineDiff);
            DeleteObject(covered);
            current = cut;
        }
    }
    // The spread's own parts (its background, shadow, frames and guides behind) lie behind
    // every item; they are drawn under the whole clip, since the soft page shadow is
    // worked out over the area it is drawn in, and a clip with holes would shade it
    // otherwise.
    entries.emplace_back(item, spread ? copyOf(clip) : current);
    if (spread && exclusion) CombineRgn(entries.back().clip->rgn, entries.back().clip->rgn, exclusion, kCombineDiff);
    // Back to front, each within its clip; the port's clip comes back after.
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    const bool hadClip = GetClipRgn(dc, saved) == 1;
    struct ClipBack {
        HDC dc;
        HRGN saved;
        bool had;
        ~ClipBack() {
            SelectClipRgn(dc, had ? saved : 0);
            DeleteObject(saved);
        }
    } back{dc, saved, hadClip};
    for (auto at = entries.rbegin(); at != entries.rend(); ++at) {
        if (RegionIsEmpty(at->clip->rgn) || !at->alive()) continue;
        SelectClipRgn(dc, at->clip->rgn);
        if (at->item->kind == kItemSpread) {
            drawSpreadLayerInView(view, at->item, RenderDevice::kSpreadPartsUnder);
        } else {
            drawItemInSpreadPass(view, at->item);
            if (at->alive()) noteDrawnTextBox(at->item);
        }
    }
}

int16_t drawSpreadInView(LayoutView& view, int16_t spreadRow) {
    if (displayToggle(0)) return 0;
    SpreadRecord* spread = viewSpreadRecord(&view, spreadRow);
    DrawingPort* port = viewPort(&view);
    if (!spread || !port || !port->dc || spreadRowInView(view, spread) != spreadRow) return 0;
    DocumentSwitch documentSwitch = DocumentSwitch::forId(spread->documentId);
    setDrawingSelectionContext(view.currentItem());
    HDC dc = port->dc;
    // The clip: the view's content rectangle within the port's clip and the area the
    // window paints.
    SysPoint windowOrigin{0, 0}, viewportOrigin{0, 0};
    GetWindowOrgEx(dc, &windowOrigin);
    GetViewportOrgEx(dc, &viewportOrigin);
    const IntRect content = viewContentRect(view);
    const int32_t dx = viewportOrigin.x - windowOrigin.x, dy = viewportOrigin.y - windowOrigin.y;
    Region clip(CreateRectRgn(content.left + dx, content.top + dy, content.right + dx, content.bottom + dy));
    Region limit(CreateRectRgn(0, 0, 0, 0));
    if (GetClipRgn(dc, limit.rgn) == 1) CombineRgn(clip.rgn, clip.rgn, limit.rgn, kCombineAnd);
    if (GetRandomRgn(dc, limit.rgn, SYSRGN) == 1) CombineRgn(clip.rgn, clip.rgn, limit.rgn, kCombineAnd);
    if (content.right <= content.left || content.bottom <= content.top) return 0;
    // The text selections of the boxes drawn go over them after all the items.
    TextSelectionDeferral deferral;
    drawItemClipped(view, spread, clip.rgn, 0);
    // The front layer (page frames and guides in front, a module's group outline) over
    // the items.
    drawSpreadLayerInView(view, spread, RenderDevice::kSpreadPartsOver);
    drawDeferredTextSelections(view);
    return 0;
}
