#include "items/render_devices.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <unordered_set>

#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/device_colours.h"
#include "colour/item_colour_marks.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/anchored_items.h"
#include "items/canvas_marks.h"
#include "items/drawing_device_entries.h"
#include "items/item_stories.h"
#include "items/item_decorations.h"
#include "items/item_drawing_predicates.h"
#include "items/item_markers.h"
#include "document/layout_view.h"
#include "document/page_setup_values.h"
#include "document/ruler_guides.h"
#include "document/view_control.h"
#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "geometry/path_conversion.h"
#include "geometry/shape_boolean.h"
#include "geometry/fixed_values.h"
#include "geometry/shape_bounds.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "undo/page_undo_records.h"
#include "items/item_box_drawing.h"
#include "items/frame_drawing.h"
#include "items/item_canvas_drawing.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_contents.h"
#include "items/picture_regions.h"
#include "items/picture_box_item.h"
#include "items/item_property_tables.h"
#include "items/spread_guides_drawing.h"
#include "items/spread_page_drawing.h"
#include "items/stacking_order.h"
#include "items/line_frame_geometry.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "output/ps_stream.h"
#include "pictures/boxes/picture_type_tests.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/drawing/line_output.h"
#include "text/drawing/text_lines.h"
#include "items/item_kinds.h"
#include "output/item_output_data.h"
#include "text/drawing/story_lines_drawing.h"
#include "text/drawing/text_box_lines.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

constexpr double kFixedUnit = 65536.0;

// Flags of the current output set-up's first 32-bit word (plate word low, second word
// high) under which an override colour is not drawn.
constexpr uint16_t kSetupNoOverrideHigh = 0x00C0;  // 0x400000 and 0x800000

[[noreturn]] void throwDeviceError(int32_t code) {
    ErrorInfo info;
    info.code = code;
    throw ApiError(info);
}

// A drawer of the device, or the device's error when it cannot be had.
template <class Drawer>
void makeDrawer(Drawer*& field, RenderDevice* device, int32_t code) {
    field = new (std::nothrow) Drawer(device);
    if (!field) throwDeviceError(code);
}

uint16_t shapeCodeOf(const ItemObject* item) { return item->shapeCode & kShapeCodeMask; }
bool isLineItem(const ItemObject* item) {
    const uint16_t code = shapeCodeOf(item);
    return code >= 1 && code <= 4;
}
bool isFramed(const ItemObject* item) { return frameFieldsOf(*item).frameWidth != 0; }

bool overlayShown(const LayoutView* view) {
    return drawingTarget == kDrawOffscreen ||
           (drawingTarget == kDrawForScreen && view && (view->viewFlags & kViewGuidesShown));
}
// The view's settings flag for the item: set while the item is the view's current item.
bool isFlaggedForItem(const LayoutView* view, const ItemObject* item) {
    return view && item && view->currentItem() == item;
}
bool highlightShown(const LayoutView* view, const ItemObject* item) {
    return drawingTarget == kDrawOffscreen || (drawingTarget == kDrawForScreen && isFlaggedForItem(view, item));
}
bool overrideOutput() {
    if (!(drawingTarget > 0 || drawingTarget == kDrawToDevice)) return false;
    const OutputSetup* setup = currentOutputSetup();
    return !setup || !(setup->secondWord & kSetupNoOverrideHigh);
}

// Hook 66 for the item its reference names (or named: one a module deleted is named by a
// reference that names nothing). False when the reference names nothing afterwards.
bool raiseDrawPhaseOf(RenderDevice* device, ObjectRef item, int32_t phase) {
    if (countHookHandlers(hookDrawItemPhase) <= 0) return ObjectFromRef(item) != nullptr;
    const LentObjectRef deviceRef(device);
    DrawItemPhaseBlock block{};
    block.item = item;
    block.phase = phase;
    block.device = deviceRef.ref();
    callHookHandlers(kHookAllModules, hookDrawItemPhase, &block, 0, nullptr);
    return ObjectFromRef(item) != nullptr;
}

// False when a handler deleted the item.
bool raiseDrawPhase(RenderDevice* device, ItemObject* item, int32_t phase) {
    if (countHookHandlers(hookDrawItemPhase) <= 0) return true;
    const LentObjectRef itemRef(item);
    return raiseDrawPhaseOf(device, itemRef.ref(), phase) && ObjectFromRef(itemRef.ref()) == item;
}

}  // namespace

bool itemVisibleInMode(const LayoutView*, const ItemObject* item) {
    if (!item || item->kind > kItemLine) return false;
    if (item->kind == kItemSpread) return true;
    if (isMemberOfConstrainedGroup(item) && (item->firstFlags & kItemHiddenInConstrainedGroup)) return false;
    const DocumentRecord* document = documentOfItem(item);
    const bool suppressed = (item->firstFlags & kItemDisplaySuppressed) != 0;
    switch (document ? document->settings.displayMode : kDisplayModeNormal) {
    case kDisplayModeNormal: return !suppressed;
    case kDisplayModeAll: return true;
    default: return suppressed;
    }
}

bool isItemSkipped(RenderDevice& device, const ItemObject* item) {
    const LayoutView* view = device.deviceView();
    return !(itemVisibleInMode(view, item) && itemShownInView(view, item) && !(item->flagsWord & kItemHiddenFlag));
}

LayoutView* RenderDevice::deviceView() const { return viewRef ? *static_cast<LayoutView* const*>(viewRef) : nullptr; }

void RenderDevice::deviceOverrideContents(ItemObject*) {}

void RenderDevice::deviceOutlinePen(ItemObject* item) { drawItemOutlinePen(*this, item); }

void RenderDevice::fillWithColour(FillWithColourRecord* record) {
    if (!record) return;
    const uint32_t value = record->colourValue ? *record->colourValue : 0;
    delete record->colourValue;
    record->colourValue = nullptr;
    std::unique_ptr<DeviceColour> colour(deviceColourInOutputSpace(currentColourTable(), 0, kFixedOne, Fixed(value)));
    if (colour && record->shape && deviceCanvas())
        deviceCanvas()->fillPath(*record->shape, CanvasColour{colour->red, colour->green, colour->blue, colour->alpha});
}

bool ItemDrawer::beginItem(ItemObject* item) { return raiseDrawPhase(device, item, kDrawPhaseBefore); }
void ItemDrawer::endItem(ItemObject* item) { raiseDrawPhase(device, item, kDrawPhaseAfter); }

bool ItemDrawer::beginItemOnCanvas(ItemObject* item) {
    CanvasStateGuard guard(device->deviceCanvas());
    return beginItem(item);
}
void ItemDrawer::endItemOnCanvas(ItemObject* item) {
    CanvasStateGuard guard(device->deviceCanvas());
    endItem(item);
}

void BoxPartsDrawer::visit(ItemObject* item) {
    if (!item || isItemSkipped(*device, item) || (item->firstFlags & kItemNoDrawFlag)) return;
    VisitDrawingGuard guard(device->deviceCanvas(), item);
    // A module told the item is about to be drawn may delete it: nothing of it is drawn then.
    if (!beginItem(item)) return;
    // A module told of a decoration may delete the item: nothing more is drawn of it then.
    if (!drawItemDecorations(*device, item, kDecorationPassBefore)) return;
    // A curved frame's inner outline, kept for its frame and background; module items
    // draw their own.
    if (!dynamic_cast<PlainContentDrawer*>(this)) refreshFrameShapeCache(item);
    drawParts(item);
    if (drawingTarget == kDrawForScreen || drawingTarget == kDrawOffscreen) drawItemMarkers(*device, item);
    if (!drawItemDecorations(*device, item, kDecorationPassAfter)) return;
    endItem(item);
}

namespace {
// The line of a line item; output leaves out a line whose frame is suppressed.
void drawLineStep(RenderDevice& device, ItemObject* item) {
    if (drawingTarget != kDrawForScreen && (frameFieldsOf(*item).styleFlags & kFrameSuppressedOnOutput)) return;
    device.deviceLine(item);
}
}  // namespace

void RenderDevice::deviceLine(ItemObject* item) { drawItemLine(*this, item, false); }

void BoxContentDrawer::drawParts(ItemObject* item) {
    const LayoutView* view = device->deviceView();
    if (isLineItem(item)) {
        drawLineStep(*device, item);
        device->deviceContents(item);
        return;
    }
    device->deviceBackground(item);
    if (overlayShown(view)) device->deviceOverlay(item);
    if (highlightShown(view, item)) device->deviceHighlight(item);
    device->deviceContents(item);
    // On screen with guides shown a text box shows its columns.
    if (item->kind == kItemTextBox && drawingTarget == kDrawForScreen && view && (view->viewFlags & kViewGuidesShown))
        device->drawTextBoxGuides(item);
    if (isFramed(item)) device->deviceFrame(item);
}

void FrameOnlyDrawer::drawParts(ItemObject* item) {
    if (isLineItem(item)) {
        drawLineStep(*device, item);
        return;
    }
    device->deviceBackground(item);
    if (overlayShown(device->deviceView())) device->deviceOverlay(item);
    if (isFramed(item)) device->deviceFrame(item);
}

void PlainContentDrawer::drawParts(ItemObject* item) {
    // The line items of this kind are drawn as lines, as the frame-only drawer draws them.
    if (isLineItem(item)) {
        drawLineStep(*device, item);
        device->deviceContents(item);
        return;
    }
    device->deviceBackground(item);
    if (overlayShown(device->deviceView())) device->deviceOverlay(item);
    device->deviceContents(item);
    if (isFramed(item)) device->deviceFrame(item);
}

namespace {
// A picture box's parts: its background (or the colour override's overlay), its frame and
// its picture (or on screen the empty box's marks).
void drawPictureBoxParts(RenderDevice* device, ItemObject* item, bool empty, bool output) {
    const LayoutView* view = device->deviceView();
    ItemColourOverride colours;
    if (output && itemColourOverride(item, &colours)) {
        device->deviceOverlay(item);
        // A box with a picture draws its contents once, after its frame.
        if (empty) device->deviceOverrideContents(item);
    } else {
        device->deviceBackground(item);
    }
    if (overlayShown(view) || (output && !empty)) device->deviceOverlay(item);
    if (isFramed(item)) device->deviceFrame(item);
    if (!empty) {
        if (output)
            device->deviceOverrideContents(item);
        else
            device->deviceContents(item);
    } else if (drawingTarget == kDrawForScreen && view && (view->viewFlags & kViewGuidesShown)) {
        ShapeHandle outline = ItemGetOutline(item);
        if (outline && allContoursClosed(outline)) device->deviceOverrideContents(item);
        disposeHandleRef(&outline);
    }
}
}  // namespace

void PictureBoxDrawer::drawParts(ItemObject* item) {
    // A box without a picture shows its empty-box marks in place of contents.
    const auto* box = dynamic_cast<const PictureBoxItem*>(item);
    const bool noPicture = !box || !box->content() || !box->content()->hasPicture();
    // A picture kept in its file alone is the box's picture on the screen: its preview is
    // built from the file, or, when the file went, it is marked (no cross); output leaves a
    // missing one out and draws the box as an empty one.
    const bool empty = noPicture && !(box && drawingTarget == kDrawForScreen && pictureInItsFileAlone(*box));
    // Output in picture mode 1 draws the box with its output proxy, made on first need, and
    // puts the box's own picture back once the box was drawn in full.
    const bool proxied = !empty && (drawingTarget > 0 || drawingTarget == kDrawToDevice);
    if (proxied) prepareItemOutputData(item, 0);
    try {
        drawPictureBoxParts(device, item, empty, overrideOutput());
        // The regions modules attach to the picture lie over it on the screen, where they
        // are edited; output and images leave them out.
        if (box && drawingTarget == kDrawForScreen && !isItemSkipped(*device, item)) {
            const CanvasStateGuard state(device->deviceCanvas());
            drawPictureRegions(*device, *static_cast<PictureBoxItem*>(item));
        }
    } catch (...) {
        if (proxied) itemOutputSwapped() = 0;
        throw;
    }
    if (proxied) restoreAfterDraw(item);
}

bool spreadClipRect(ItemObject* spread, DocumentRecord* document, double pixel, CanvasRect* out) {
    auto* record = dynamic_cast<SpreadRecord*>(spread);
    if (!record || !out) return false;
    FixedRect b;
    itemBounds(*spread, &b);
    // A spread of no bounds of its own is drawn over its pages.
    if ((b.right <= b.left || b.bottom <= b.top) && document && spreadGuideArea(*document, *record, &b)) {
        // with room for the page shadow.
        const Fixed shadow = saturateToFixed(int64_t(std::ceil((kShadowPixels + 1) * pixel * kFixedUnit)));
        b.right = saturateToFixed(int64_t{b.right} + shadow), b.bottom = saturateToFixed(int64_t{b.bottom} + shadow);
    }
    if (!(b.right > b.left && b.bottom > b.top)) return false;
    *out = {b.left / kFixedUnit - pixel, b.top / kFixedUnit - pixel, b.right / kFixedUnit + pixel,
            b.bottom / kFixedUnit + pixel};
    return true;
}

namespace {
// On screen, what lies between a spread's background and its items: the page shadow, the
// page frames (left for the front layer while guides in front show) and the guides behind.
void drawGuidesBehind(RenderCanvas& canvas, DocumentRecord& document, SpreadRecord& spread, const LayoutView& view,
                      const SpreadDisplayFlags& flags, double pixel) {
    const bool guidesShown = view.viewFlags & kViewGuidesShown;
    if (!flags.noShadow) drawPageShadow(canvas, document, spread, pixel);
    if (!flags.noPageFrames && (!flags.guidesInFront || !guidesShown))
        drawPageFrames(canvas, document, spread, pixel, flags.frameEdgesOnly);
    if (!flags.guidesInFront) drawViewSpreadGuides(canvas, document, spread, view, flags.noMargins);
}
}  // namespace

void ClippedContentDrawer::visit(ItemObject* spread) { drawSpreadVisit(spread); }

void ClippedContentDrawer::drawSpreadVisit(ItemObject* spread) {
    if (!spread || isItemSkipped(*device, spread)) return;
    RenderCanvas* canvas = device->deviceCanvas();
    CanvasStateGuard guard(canvas);
    // A module told the item is about to be drawn may delete it: nothing of it is drawn then.
    if (!beginItem(spread)) return;
    const LayoutView* view = device->deviceView();
    const double pixel = view && view->viewScale() > 0 ? kFixedUnit / view->viewScale() : 1.0;
    auto* record = dynamic_cast<SpreadRecord*>(spread);
    // On screen the spread shows its pasteboard marks, page frames and guides.
    DocumentRecord* document =
        canvas && record && view && drawingTarget == kDrawForScreen ? openDocumentRecord(spread->documentId) : nullptr;
    CanvasRect clip{};
    const bool bounded = spreadClipRect(spread, document, pixel, &clip);
    if (canvas && bounded) canvas->clipRect(clip);
    const bool under = device->spreadParts & RenderDevice::kSpreadPartsUnder;
    const bool over = device->spreadParts & RenderDevice::kSpreadPartsOver;
    SpreadDisplayFlags flags;
    if (document) flags = spreadDisplayFlags(*document);
    if (document && under && bounded && flags.edgeFill) drawSpreadEdgeFill(*canvas, *record, clip);
    if (under) device->deviceBackground(spread);
    if (document && under) {
        if (!flags.noSpreadFrame && bounded) drawSpreadFrame(*canvas, clip, pixel);
        drawGuidesBehind(*canvas, *document, *record, *view, flags, pixel);
    }
    device->deviceContents(spread);
    if (over) drawSpreadFrontLayer(*device, spread);
    endItem(spread);
}

namespace {

// A module's outline of the view's current item, a member of a constrained group on the
// spread (hook 455).
void drawModuleGroupOutline(RenderDevice& device, const LayoutView& view, ItemObject* spread) {
    ItemObject* current = view.currentItem();
    if (!current || !isInConstrainedGroup(current) || spreadOfItem(current) != spread ||
        countHookHandlers(kHookGroupOutline) <= 0)
        return;
    // Only an item the canvas shows is offered.
    CanvasRect clip{};
    RenderCanvas* canvas = device.deviceCanvas();
    if (canvas && canvas->clipBounds(&clip) && !itemMayMeetClip(current, clip)) return;
    const LentObjectRef lent(current);
    GroupOutlineBlock block{};
    block.current = lent.ref();
    callHookHandlers(kHookAllModules, kHookGroupOutline, &block, 0, nullptr);
    if (block.draw != 1) return;
    // The answered item must be one that still lives, on this spread.
    ItemObject* outlined = ObjectFromRefAs<ItemObject>(block.outlined);
    if (!outlined || spreadOfItem(outlined) != spread) return;
    const double width = block.penWidth, distance = block.distance;
    if (!std::isfinite(width) || width < 0) return;
    DeviceColour colour;
    double* parts[] = {&colour.red, &colour.green, &colour.blue, &colour.alpha};
    for (int i = 0; i < 4; ++i) *parts[i] = std::isfinite(block.colour[i]) ? block.colour[i] : 0;
    DevicePen pen;
    newPenRecord(&pen, colour, width);
    VisitDrawingGuard guard(device.deviceCanvas(), outlined);
    drawItemShape(device, outlined, pen, distance, false);
}

}  // namespace

void drawSpreadFrontLayer(RenderDevice& device, ItemObject* spread) {
    RenderCanvas* canvas = device.deviceCanvas();
    const LayoutView* view = device.deviceView();
    auto* record = dynamic_cast<SpreadRecord*>(spread);
    // Only the screen shows guides.
    DocumentRecord* document =
        canvas && record && view && drawingTarget == kDrawForScreen ? openDocumentRecord(spread->documentId) : nullptr;
    if (!document) return;
    const SpreadDisplayFlags flags = spreadDisplayFlags(*document);
    const double pixel = view->viewScale() > 0 ? kFixedUnit / view->viewScale() : 1.0;
    if (flags.guidesInFront) {
        // Guides in front: the frames and guides over the items.
        if (!flags.noPageFrames && (view->viewFlags & kViewGuidesShown))
            drawPageFrames(*canvas, *document, *record, pixel, flags.frameEdgesOnly);
        drawViewSpreadGuides(*canvas, *document, *record, *view, flags.noMargins);
    }
    // The overview marks the pages marked in the pages palette: their frames over the
    // items.
    if (view->viewFlags & kViewOverviewMode)
        for (int16_t i = 0; i < spreadPageCount(*record); ++i)
            if (const PageEntry* page = spreadPageEntry(*record, i); page && (page->flags & kPageInRun))
                drawPageFrame(*canvas, *document, *record, i, pixel, flags.frameEdgesOnly);
    drawModuleGroupOutline(device, *view, spread);
}

void ClippedContentDrawer::drawSpreadContents(ItemObject* spread) {
    auto* record = dynamic_cast<SpreadRecord*>(spread);
    if (!record) return;
    // Items wholly outside what the canvas shows (a scrolled band, an exposed strip) are
    // passed over.
    CanvasRect clip{};
    RenderCanvas* canvas = device->deviceCanvas();
    const bool clipped = canvas && canvas->clipBounds(&clip);
    for (ItemObject* item = record->firstItem; item;) {
        // A module may delete items while one is drawn (its hooks run inside the drawing):
        // an item still there leads on by its own link; one that went leads on to the item
        // that followed it, held by a reference, and the walk ends when that one went too.
        ItemObject* next = item->next;
        const LentObjectRef itemRef(item), nextRef(next);
        if ((!device->spreadItemFilter || device->spreadItemFilter(item)) && (!clipped || itemMayMeetClip(item, clip)))
            drawItemOnDevice(item, *device);
        if (ObjectFromRef(itemRef.ref()) == item) item = item->next;
        else if (next && ObjectFromRef(nextRef.ref()) == next) item = next;
        else break;
    }
    // On screen the current text box's neighbours in its chain on its page show with it.
    const LayoutView* view = device->deviceView();
    ItemObject* current = view ? view->currentItem() : nullptr;
    if (drawingTarget == kDrawForScreen && current && spreadOfItem(current) == spread)
        drawChainNeighbours(*device, current, itemPageInSpread(*record, *current));
}

namespace {

// Whether an item of the spread, or a member of it, is a linked text box other than `box`
// lying on the page.
bool holdsLinkedTextBoxOnPage(const ItemObject& item, const ItemObject& box, SpreadRecord& spread, int16_t page,
                              int depth) {
    if (item.kind == kItemGroup) {
        // Groups nest no deeper than a walk could follow; past that the chain is walked.
        if (depth > 64) return true;
        for (const ItemObject* member : item.members)
            if (member && holdsLinkedTextBoxOnPage(*member, box, spread, page, depth + 1)) return true;
        return false;
    }
    return &item != &box && item.kind == kItemTextBox && (item.previousBox || item.nextBox) &&
           item.spreadLink == &spread && itemPageInSpread(spread, item) == page;
}

}  // namespace

void drawChainNeighbours(RenderDevice& device, ItemObject* textBox, int16_t page) {
    const LayoutView* view = device.deviceView();
    if (!textBox || textBox->kind != kItemTextBox || (view && (view->viewFlags & kViewGuidesShown))) return;
    auto* spread = dynamic_cast<SpreadRecord*>(spreadOfItem(textBox));
    if (!spread) return;
    // The chain's other boxes on the page lie among the spread's items, which a page holds
    // few of however long the chain runs: with none there the chain is not walked.
    if (!textBox->previousBox && !textBox->nextBox) return;
    bool neighbourOnPage = false;
    for (const ItemObject* item = spread->firstItem; item && !neighbourOnPage; item = item->next)
        neighbourOnPage = holdsLinkedTextBoxOnPage(*item, *textBox, *spread, page, 0);
    if (!neighbourOnPage) return;
    ItemObject* first = textBox;
    // A damaged chain may loop: a walk takes no more steps than a chain can have boxes.
    constexpr int kMostSteps = 1 << 16;
    for (int steps = 0; first->previousBox && steps < kMostSteps; ++steps) first = first->previousBox;
    int steps = 0;
    for (ItemObject* box = first; box && steps < kMostSteps; box = box->nextBox, ++steps) {
        if (box == textBox || spreadOfItem(box) != spread || itemPageInSpread(*spread, *box) != page) continue;
        if (isItemSkipped(device, box) || (box->firstFlags & kItemNoNeighbourMark)) break;
        VisitDrawingGuard guard(device.deviceCanvas(), box);
        device.deviceOverlay(box);
    }
}

bool itemMayMeetClip(const ItemObject* item, const CanvasRect& clip) {
    if (!item) return false;
    if (!(clip.right > clip.left && clip.bottom > clip.top)) return false;
    // Drawn where their host's text puts them, or by a module's own drawing: always asked.
    const ItemObject* top = topmostParent(const_cast<ItemObject*>(item));
    if ((top && top->anchorNumber != 0) || item->kind == kItemLine || item->kind == kItemSpread) return true;
    // Text set along a path rises above and falls below its line.
    if (item->kind == kItemTextBox && isLineItem(item)) return true;
    if (item->kind == kItemGroup) {
        // A group of no members has no bounds to judge by.
        if (item->members.empty()) return true;
        for (const ItemObject* member : item->members)
            if (itemMayMeetClip(member, clip)) return true;
        return false;
    }
    FixedRect b;
    ItemGetBounds(item, &b);
    if (b.right < b.left || b.bottom < b.top) return true;
    if (ItemHasTransform(item)) {
        FixedMatrix m;
        ItemGetTransform(item, &m);
        FixedRect turned;
        transformRectBounds(&turned, b, m);
        b = turned;
    }
    // A pixel or two of smoothing and hairlines lie past the bounds at any scale down to
    // the smallest; a point each way covers them.
    constexpr double kSlack = 1.0;
    return b.left / kFixedUnit - kSlack < clip.right && b.right / kFixedUnit + kSlack > clip.left &&
           b.top / kFixedUnit - kSlack < clip.bottom && b.bottom / kFixedUnit + kSlack > clip.top;
}

std::vector<ItemObject*> collectAnchoredItemsOfBox(ItemObject* textBox) {
    std::vector<ItemObject*> out;
    TextBoxItem* box = textBox && textBox->kind == kItemTextBox ? asTextBox(textBox) : nullptr;
    int32_t start = 0, end = 0;
    if (!box || box->anchoredCount <= 0 || !boxTextRange(*box, &start, &end)) return out;
    for (const int16_t number : anchorNumbersInRange(storyOfTextBox(box), start, end))
        if (ItemObject* item = findAnchoredItemAt(number, box)) out.push_back(item);
    return out;
}

void insertAnchoredItems(std::vector<ItemObject*>& list) {
    std::unordered_set<const ItemObject*> listed(list.begin(), list.end());
    for (size_t i = 0; i < list.size(); ++i) {
        std::vector<ItemObject*> anchored = collectAnchoredItemsOfBox(list[i]);
        // Damaged anchors may name an item twice or a host of their own: each is listed once.
        std::erase_if(anchored, [&](ItemObject* item) { return !listed.insert(item).second; });
        list.insert(list.begin() + std::ptrdiff_t(i) + 1, anchored.begin(), anchored.end());
    }
}

namespace {
// Property flag byte bit 6: the member gets no tint of its own over a translucent group.
constexpr uint8_t kPropertyNoMemberTint = 0x40;

// On screen with guides shown, the members a translucent group's layer drew get their
// highlight tint again over it, the topmost first, each only where no member above it lies
// (accumulated: the members' outlines so far, the caller's to dispose).
void drawSharedMemberMarks(RenderDevice& device, ItemObject* group, ShapeHandle* accumulated) {
    RenderCanvas* canvas = device.deviceCanvas();
    const LayoutView* view = device.deviceView();
    if (!canvas || !group) return;
    // The members, each text box followed by the items anchored in its text.
    std::vector<ItemObject*> members = collectDrawableMembers(group);
    insertAnchoredItems(members);
    for (auto at = members.rbegin(); at != members.rend(); ++at) {
        ItemObject* member = *at;
        if (!member || isItemSkipped(device, member)) continue;
        const ItemPropertyRecord* record = itemPropertyRecord(itemPropertyIndex(member));
        if (record && (record->flagByte & kPropertyNoMemberTint)) continue;
        if (member->kind == kItemGroup) {
            drawSharedMemberMarks(device, member, accumulated);
            continue;
        }
        // An anchored item lies in the layer of the group that holds its host.
        const bool inLayer = outermostLargeGroup(member) != nullptr ||
                             (member->anchorNumber != 0 && outermostLargeGroup(outermostAnchorHost(member)) != nullptr);
        const bool draw = inLayer && !(shapeCodeOf(member) == 5 && view && view->currentItem() == member);
        ShapeHandle outline = itemOutlineShape(*member);
        if (!outline) continue;
        ShapeHandle visible = nullptr;
        if (*accumulated) {
            visible = newEmptyShape();
            ShapeHandle both = newEmptyShape();
            const bool cut = visible && subtractShapes(outline, *accumulated, visible);
            if (both && unionShapes(*accumulated, outline, both)) {
                disposeHandleRef(accumulated);
                *accumulated = both;
            } else {
                disposeHandleRef(&both);
            }
            if (!cut) disposeHandleRef(&visible);
            disposeHandleRef(&outline);
        } else {
            visible = outline;
            *accumulated = outline;
            duplicateShapeInPlace(accumulated);
        }
        if (draw && visible) {
            std::unique_ptr<DeviceColour> colour(itemHighlightColour(member));
            OwnedPath path(shapeToRegion(&visible));
            if (colour && path) {
                CanvasStateGuard guard(canvas);
                canvas->fillPath(*path, CanvasColour{colour->red, colour->green, colour->blue, colour->alpha});
            }
        }
        disposeHandleRef(&visible);
    }
}
}  // namespace

void DelegatingItemDrawer::visit(ItemObject* group) {
    if (!group || isItemSkipped(*device, group)) return;
    // Held across the drawing: a module may delete the group while a member draws (hook 66,
    // a decoration message). Its member loop then stops, and its end mark and hook 66's
    // "after" name it by this reference, which then names nothing.
    const LentObjectRef held(group);
    // A module told the item is about to be drawn may delete it: nothing of it is drawn then.
    if (!beginItem(group)) return;
    if (!device->deviceGroupBegins(group)) return;
    drawItemWithOpacityLayer(group, *device);
    if (!device->deviceGroupEnds(held.ref())) {
        raiseDrawPhaseOf(device, held.ref(), kDrawPhaseAfter);
        return;
    }
    const LayoutView* view = device->deviceView();
    if (drawingTarget == kDrawForScreen && view && (view->viewFlags & kViewGuidesShown)) {
        ShapeHandle accumulated = nullptr;
        drawSharedMemberMarks(*device, group, &accumulated);
        disposeHandleRef(&accumulated);
    }
    endItem(group);
}

void clipTextBoxInset(RenderDevice& device, ItemObject* box) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !box || isLineItem(box)) return;
    if (shapeCodeOf(box) == 5) {
        const TextBoxItem* text = asTextBox(box);
        if (!text) return;
        const bool individual = text->individualInsets != 0;
        const Fixed a = text->textInsets.inset[0], b = individual ? text->textInsets.inset[2] : a;
        if (a == 0 && b == 0) return;
        FixedRect r;
        itemBounds(*box, &r);
        canvas->clipRect({r.left / kFixedUnit, r.top / kFixedUnit, r.right / kFixedUnit, r.bottom / kFixedUnit});
        return;
    }
    std::unique_ptr<PathObject> outline(itemPathOnCanvas(box, 0));
    if (outline) canvas->clipPath(*outline);
}

void drawTextBoxColumnRules(RenderDevice& device, ItemObject* box) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !box) return;
    ColumnLayout layout(box);
    const int32_t columns = layout.columnCount();
    if (columns <= 1) return;
    FixedRect area;
    layout.textArea(&area);
    // The rules run over the box's whole height: the text area grown by its insets.
    const TextBoxItem* text = asTextBox(box);
    const Fixed insetA = text ? text->textInsets.inset[0] : 0;
    const Fixed insetB = text && text->individualInsets && shapeCodeOf(box) == 5 ? text->textInsets.inset[2] : insetA;
    const double top = (int64_t{area.top} - insetA) / kFixedUnit, bottom = (int64_t{area.bottom} + insetB) / kFixedUnit;
    const CanvasMatrix m = canvas->matrix();
    const double scale = std::max(std::abs(m.a) + std::abs(m.b), std::abs(m.c) + std::abs(m.d));
    const double pixel = scale > 0 ? 1.0 / scale : 1.0;
    std::unique_ptr<DevicePen> pen(itemHighlightPen(box));
    if (!pen) return;
    const CanvasColour colour{pen->colour.red, pen->colour.green, pen->colour.blue, pen->colour.alpha};
    const std::vector<double> dashes{kColumnRuleDashPixels * pixel, kColumnRuleDashPixels * pixel};
    const double width = layout.columnWidth() / kFixedUnit, gutter = layout.gutter() / kFixedUnit;
    CanvasStateGuard guard(canvas);
    auto rule = [&](double x) {
        PathObject path;
        const PathPoint from{x, top}, to{x, bottom};
        path.beginFigure();
        path.addLine(&from, &to);
        canvas->strokePath(path, colour, pixel, dashes);
    };
    // A rule at each column's right edge; past a wide gutter another at the next one's left.
    double x = area.left / kFixedUnit;
    for (int32_t c = 1; c < columns; ++c) {
        x += width;
        rule(x);
        x += gutter;
        if (gutter * scale > kColumnRuleGutterPixels) rule(x);
    }
}

void drawItemsOnDevice(const std::vector<ItemObject*>& list, RenderDevice& device) {
    // By index, read afresh each time: a module told of a member's drawing may take another
    // member out of the list (and delete it), which leaves a held iterator or end behind.
    for (size_t i = 0; i < list.size(); ++i) drawItemOnDevice(list[i], device);
}

namespace {
// The group's members by index, read afresh each time (see drawItemsOnDevice); the loop
// stops when a module deleted the group itself while a member drew.
void drawMembersOnDevice(ItemObject* group, ObjectRef held, RenderDevice& device) {
    for (size_t i = 0; ObjectFromRef(held) == group && i < group->members.size(); ++i)
        drawItemOnDevice(group->members[i], device);
}
}  // namespace

void drawItemWithOpacityLayer(ItemObject* group, RenderDevice& device) {
    if (!group || group->members.empty()) return;
    const LentObjectRef held(group);
    RenderCanvas* canvas = device.deviceCanvas();
    const ItemPropertyRecord* record = itemPropertyRecord(itemPropertyIndex(group));
    if (!canvas || group->backgroundOpacity >= kFixedOne || (record && (record->flagByte & kPropertyKeepsOutside))) {
        drawMembersOnDevice(group, held.ref(), device);
        return;
    }
    // A clear group shows nothing, also on a canvas without layers (PostScript).
    if (group->backgroundOpacity <= 0) return;
    // The layer covers the members as drawn (frames too) and one device pixel more.
    DoubleRect bounds;
    if (!itemDrawnBounds(group, 1.0, &bounds)) return;
    const CanvasMatrix m = canvas->matrix();
    const double scale = std::max(std::abs(m.a) + std::abs(m.b), std::abs(m.c) + std::abs(m.d));
    const double pixel = scale > 0 ? 1.0 / scale : 1.0;
    const CanvasRect layer{bounds.left - pixel, bounds.top - pixel, bounds.right + pixel, bounds.bottom + pixel};
    // A layer that cannot be made leaves the group out; the drawing goes on.
    if (!canvas->beginLayer(layer)) return;
    // Saves a member left open are closed before the layer is put down.
    struct LayerEnd {
        RenderCanvas* canvas;
        int32_t depth;
        double opacity;
        ~LayerEnd() {
            while (canvas->saveDepth() > depth) canvas->restore();
            canvas->endLayer(opacity);
        }
    } end{canvas, canvas->saveDepth(), group->backgroundOpacity / double(kFixedOne)};
    drawMembersOnDevice(group, held.ref(), device);
}

namespace {
// The first 32-bit word of the output set-up (plate word low, second word high) asks for
// item comments with 0x40000.
constexpr uint16_t kSetupItemCommentsHigh = 0x0004;
bool itemCommentsWritten() {
    const OutputSetup* setup = currentOutputSetup();
    return setup && (setup->secondWord & kSetupItemCommentsHigh);
}
Kind1RenderDevice* outputDeviceOf(RenderDevice* device) { return dynamic_cast<Kind1RenderDevice*>(device); }
// An item of kind 0 with shape code 5 to 9: a plain box.
bool isPlainShapeItem(const ItemObject* item) {
    const uint16_t code = shapeCodeOf(item);
    return item->kind == kItemPlain && code >= 5 && code <= 9;
}
}  // namespace

void OutputItemDrawer::visit(ItemObject* item) {
    if (!item || isItemSkipped(*device, item) || (item->firstFlags & kItemNoDrawFlag)) return;
    VisitDrawingGuard guard(device->deviceCanvas(), item);
    Kind1RenderDevice* output = outputDeviceOf(device);
    // A module told the item is about to be drawn may delete it: nothing of it is drawn then.
    if (!beginItem(item)) return;
    if (output) output->writeItemKindMarker(item, markerCode(item));
    drawParts(item);
    if (output) output->writeEmptyItemMarker(item);
    endItem(item);
}

int32_t OutputItemDrawer::markerCode(ItemObject*) const { return 0; }

void OutputItemDrawer::drawParts(ItemObject* item) {
    // Output asks the item's record: its background when it has one, its frame (or line)
    // when visible.
    const bool frameVisible = !itemGeometryTest(item);
    if (isLineItem(item)) {
        if (frameVisible) drawLineStep(*device, item);
        return;
    }
    if (!itemLacksSlotData(item)) device->deviceBackground(item);
    if (frameVisible) device->deviceFrame(item);
}

int32_t OutputShapeDrawer::markerCode(ItemObject* item) const {
    if (isLineItem(item)) return 2;
    return isPlainShapeItem(item) ? 3 : 0;
}

int32_t OutputTextBoxDrawer::markerCode(ItemObject* item) const { return isLineItem(item) ? 5 : 1; }

void OutputTextBoxDrawer::drawParts(ItemObject* item) {
    OutputItemDrawer::drawParts(item);
    Kind1RenderDevice* output = outputDeviceOf(device);
    if (!output) return;
    output->writeTextBoxLines(item);
    output->writeOutputCall("text box end");
}

void OutputPictureBoxDrawer::drawParts(ItemObject* item) {
    const bool frameVisible = !itemGeometryTest(item);
    if (!itemLacksSlotData(item)) device->deviceBackground(item);
    if (!pictureSourcesMissing(item))
        if (Kind1RenderDevice* output = outputDeviceOf(device)) output->writePicturePostScript(item);
    if (frameVisible) device->deviceFrame(item);
}

void OutputModuleItemDrawer::drawParts(ItemObject* item) {
    const bool frameVisible = !itemGeometryTest(item);
    if (isLineItem(item)) {
        if (frameVisible) drawLineStep(*device, item);
    } else {
        if (!itemLacksSlotData(item)) device->deviceBackground(item);
        if (frameVisible) device->deviceFrame(item);
    }
    drawModuleItem(*device, item);
}

int16_t kind5ModuleSlot(const ItemObject* item) {
    const auto* five = item && item->kind == kItemLine ? dynamic_cast<const Kind5Item*>(item) : nullptr;
    return five ? five->half : int16_t(-1);
}

void kind5HookArea(const ItemObject* item, uint32_t out[2]) {
    const auto* five = item && item->kind == kItemLine ? dynamic_cast<const Kind5Item*>(item) : nullptr;
    out[0] = five ? five->wordA : 0;
    out[1] = five ? five->wordB : 0;
}

void drawModuleItem(RenderDevice& device, ItemObject* item) {
    if (kind5ModuleSlot(item) < 0 || countHookHandlers(kHookDrawModuleItem) <= 0) return;
    uint32_t area[2];
    kind5HookArea(item, area);
    const LentObjectRef itemRef(item), areaRef(area), deviceRef(&device);
    DrawModuleItemBlock block{};
    block.item = itemRef.ref();
    const LayoutView* view = device.deviceView();
    block.scale = view ? view->viewScale() : kFixedOne;
    block.hookArea = areaRef.ref();
    block.device = deviceRef.ref();
    callHookHandlers(kHookAllModules, kHookDrawModuleItem, &block, 0, nullptr);
}

void drawModuleItemSaved(RenderDevice& device, ItemObject* item) {
    CanvasStateGuard guard(device.deviceCanvas());
    drawModuleItem(device, item);
}

// Kind 4.

CanvasRenderDevice::CanvasRenderDevice(DrawingSurface* surface, void* viewRef)
    : CanvasRenderDevice(canvasOfSurface(surface, 0), viewRef) {}

CanvasRenderDevice::CanvasRenderDevice(RenderCanvas* ownCanvas, void* viewRef) : RenderDevice(viewRef) {
    try {
        canvas = ownCanvas;
        if (!canvas) throwDeviceError(kDeviceNotMade);
        auto make = [this](auto*& field) { makeDrawer(field, this, kDeviceNotMade); };
        make(clipped);
        make(frameOnly);
        make(pictureBox);
        make(boxContent);
        make(delegating);
        make(plainContent);
    } catch (...) {
        delete clipped, delete frameOnly, delete pictureBox, delete boxContent, delete delegating, delete plainContent;
        releaseCanvasRef(canvas);
        throw;
    }
}

CanvasRenderDevice::~CanvasRenderDevice() {
    delete delegating;
    delete clipped;
    delete plainContent;
    delete frameOnly;
    delete pictureBox;
    delete boxContent;
    releaseCanvasRef(canvas);
}

Kind4RenderDevice::Kind4RenderDevice(DrawingSurface* surface, void* viewRef)
    : CanvasRenderDevice(surface, viewRef), surface4(recordingInterfaceOf(surface)) {
    partsDrawer_ = frameOnly;
}

namespace {
// A recording's glyph output: the glyphs go onto the device's canvas as the other canvas
// devices draw them, each run in a drawing sequence of its own through the device's text
// operation, so that the recorder notes where the run lies on the page.
class RecordedGlyphContext final : public GlyphDrawingContext {
public:
    RecordedGlyphContext(Kind4RenderDevice& device, ItemObject* box)
        : device_(device), box_(box), canvas_(device.deviceCanvas(), textDrawingViewOf(device), &device) {}
    DrawingPort* port() const override { return nullptr; }
    const TextDrawingView& view() const override { return canvas_.view(); }
    void drawGlyphs(const GlyphOutputRun& run) override {
        device_.drawTextRun(box_, 0, 0, [&] { canvas_.drawGlyphs(run); });
    }
    void fillBar(double left, double top, double right, double bottom, int16_t colourId, Fixed shade) override {
        canvas_.fillBar(left, top, right, bottom, colourId, shade);
    }
    void strokeHairline(double x0, double y0, double x1, double y1) override { canvas_.strokeHairline(x0, y0, x1, y1); }
    bool drawRuleLine(ItemObject& rule) override { return canvas_.drawRuleLine(rule); }

private:
    Kind4RenderDevice& device_;
    ItemObject* box_;
    CanvasGlyphDrawingContext canvas_;
};
}  // namespace

void Kind4RenderDevice::deviceContents(ItemObject* item) {
    if (item && item->kind == kItemTextBox) {
        RecordedGlyphContext context(*this, item);
        textBoxContents(*this, item, &context);
        return;
    }
    // Everything else is recorded as the image devices draw it, pictures included.
    drawCanvasContents(*this, item);
}
void Kind4RenderDevice::deviceFrame(ItemObject* item) { drawItemFrame(*this, item); }
void Kind4RenderDevice::deviceBackground(ItemObject* item) {
    if (item && item->kind != kItemSpread) fillItemBackground(*this, item);
}

void Kind4RenderDevice::drawTextRun(ItemObject* item, double offsetX, double offsetY,
                                    const std::function<void()>& draw) {
    if (!surface4) {
        if (draw) draw();
        return;
    }
    surface4->beginSequence();
    struct SequenceEnd {
        RecordingInterface* s;
        ~SequenceEnd() { s->endSequence(); }
    } end{surface4};
    if (draw) draw();
    TransformRecorder* recorder = surface4->transformRecorder();
    if (recorder && recorder->active()) {
        CanvasMatrix m;
        if (item) {
            // Where the text lies on the page, as the lines are drawn: the box's text angle
            // and skew, then its own transform.
            FixedMatrix t;
            textOnPageMatrix(item, &t);
            m = {t.a / kFixedUnit, t.b / kFixedUnit, t.c / kFixedUnit, t.d / kFixedUnit, t.tx / kFixedUnit,
                 t.ty / kFixedUnit};
        }
        m.tx += offsetX;
        m.ty += offsetY;
        recorder->recordTransform(m);
        surface4->handRecorderToTarget();
    }
}

// Kind 0.

Kind0RenderDevice::Kind0RenderDevice(DrawingSurface* surface, void* viewRef)
    : Kind0RenderDevice(canvasOfSurface(surface, 0), viewRef) {
    this->surface = surface;
}

Kind0RenderDevice::Kind0RenderDevice(RenderCanvas* ownCanvas, void* viewRef) : CanvasRenderDevice(ownCanvas, viewRef) {
    // The drawers of the base go with it when one of these cannot be had.
    try {
        auto make = [this](auto*& field) { makeDrawer(field, this, kDeviceNotMade); };
        make(rulerDrawer);
        make(itemParts);
        make(highlight);
        partsDrawer_ = itemParts;
    } catch (...) {
        delete rulerDrawer, delete itemParts, delete highlight;
        throw;
    }
}

Kind0RenderDevice::~Kind0RenderDevice() {
    delete rulerDrawer;
    delete itemParts;
    delete highlight;
}

void textBoxContents(RenderDevice& device, ItemObject* item, GlyphDrawingContext* context) {
    if (TextBoxItem* box = item && item->kind == kItemTextBox ? asTextBox(item) : nullptr)
        drawTextBoxLines(box, device, context);
}

void Kind0RenderDevice::deviceContents(ItemObject* item) { drawCanvasContents(*this, item); }

void drawCanvasContents(CanvasRenderDevice& device, ItemObject* item) {
    if (!item) return;
    switch (item->kind) {
    case kItemSpread: device.clipped->drawSpreadContents(item); break;
    case kItemGroup: device.delegating->visit(item); break;
    case kItemTextBox: textBoxContents(device, item); break;
    case kItemPictureBox:
        if (auto* box = dynamic_cast<PictureBoxItem*>(item)) {
            // The screen shows a box's own picture, also while a job keeps its proxy.
            std::optional<OwnPlacementScope> own;
            if (drawingTarget == kDrawForScreen) own.emplace(box);
            drawPictureBoxContents(device, *box);
        }
        break;
    // Items of kind 5 are drawn by their own modules through the device.
    case kItemLine: drawModuleItemSaved(device, item); break;
    default: break;
    }
}

void Kind0RenderDevice::deviceFrame(ItemObject* item) { drawItemFrame(*this, item); }

void Kind0RenderDevice::deviceBackground(ItemObject* item) {
    if (!item) return;
    // A spread's pages get the backgrounds modules give them; items fill their own.
    if (item->kind != kItemSpread) {
        fillItemBackground(*this, item);
        return;
    }
    auto* spread = dynamic_cast<SpreadRecord*>(item);
    DocumentRecord* document = openDocumentRecord(item->documentId);
    if (canvas && spread && document) drawPageBackgrounds(*canvas, *document, *spread);
}

void Kind0RenderDevice::deviceOverrideContents(ItemObject* item) { drawEmptyBoxCross(item); }

void Kind0RenderDevice::drawTextBoxGuides(ItemObject* item) {
    if (!canvas || !item) return;
    CanvasStateGuard guard(canvas);
    clipTextBoxInset(*this, item);
    VisitDrawingGuard visit(canvas, item);
    drawTextBoxColumnRules(*this, item);
}

void Kind0RenderDevice::deviceMarks(ItemObject* item) {
    if (item && itemParts) drawSharedMarks(itemParts->canvasMarks, item);
}

void Kind0RenderDevice::drawEmptyBoxCross(ItemObject* item) {
    if (item) ::drawEmptyPictureBox(*this, *item);
}

// Kind 1.

Kind1RenderDevice::Kind1RenderDevice(DrawingSurface* surface, void* viewRef) : RenderDevice(viewRef), surface(surface) {
    try {
        canvas = canvasOfSurface(surface, 0);
        if (!canvas) throwDeviceError(kOutputDeviceNotMade);
        auto make = [this](auto*& field) { makeDrawer(field, this, kOutputDeviceNotMade); };
        make(textBoxes);
        make(pictureBoxes);
        make(shapes);
        make(moduleItems);
    } catch (...) {
        delete moduleItems, delete shapes, delete pictureBoxes, delete textBoxes;
        releaseCanvasRef(canvas);
        throw;
    }
}

Kind1RenderDevice::~Kind1RenderDevice() {
    delete moduleItems;
    delete shapes;
    delete pictureBoxes;
    delete textBoxes;
    releaseCanvasRef(canvas);
}

void Kind1RenderDevice::deviceFrame(ItemObject* item) { drawItemFrame(*this, item); }
void Kind1RenderDevice::deviceBackground(ItemObject* item) {
    if (item && item->kind != kItemSpread) fillItemBackground(*this, item);
}
void Kind1RenderDevice::visitGroup(ItemObject* group) {
    if (!group || isItemSkipped(*this, group)) return;
    const LentObjectRef held(group);
    drawMembersOnDevice(group, held.ref(), *this);
}

void Kind1RenderDevice::writeOutputCall(const std::string& text) {
    if (surface && surface->surfaceKind() == kOutputSurfaceKind) static_cast<OutputSurface*>(surface)->calls.push_back(text);
}

namespace {
std::string pointsText(Fixed v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v / kFixedUnit);
    return text;
}
std::string commentEnd() {
    const std::string_view end = psListString(kPsPieces, kPsItemCommentString);
    return end.empty() ? std::string() : " " + std::string(end);
}
}  // namespace

void Kind1RenderDevice::writeItemKindMarker(ItemObject* item, int32_t code) {
    if (!item || !itemCommentsWritten()) return;
    std::string text = "item comment";
    if (code != 0) {
        FixedRect r;
        itemBounds(*item, &r);
        text += " " + pointsText(r.left) + " " + pointsText(r.top) + " " + pointsText(r.right) + " " + pointsText(r.bottom);
    }
    writeOutputCall(text + " " + std::to_string(code) + commentEnd());
}

void Kind1RenderDevice::writeEmptyItemMarker(ItemObject* item) {
    if (!item || !itemCommentsWritten()) return;
    writeOutputCall("item comment 0" + commentEnd());
}

namespace {
// The glyphs of a box's lines as output calls: each run its glyph count and the place of
// its first glyph.
class OutputGlyphContext : public GlyphDrawingContext {
public:
    OutputGlyphContext(Kind1RenderDevice& device, const TextDrawingView& view) : device_(device), view_(view) {}
    DrawingPort* port() const override { return nullptr; }
    const TextDrawingView& view() const override { return view_; }
    void drawGlyphs(const GlyphOutputRun& run) override {
        if (run.count <= 0 || !run.positions) return;
        char text[96];
        std::snprintf(text, sizeof text, "glyphs %d %.3f %.3f", int(run.count), run.positions[0], run.positions[1]);
        device_.writeOutputCall(text);
    }
    void fillBar(double left, double top, double right, double bottom, int16_t, Fixed) override {
        char text[96];
        std::snprintf(text, sizeof text, "text bar %.3f %.3f %.3f %.3f", left, top, right, bottom);
        device_.writeOutputCall(text);
    }
    void strokeHairline(double, double, double, double) override {}

private:
    Kind1RenderDevice& device_;
    TextDrawingView view_;
};
}  // namespace

void Kind1RenderDevice::writeTextBoxLines(ItemObject* item) {
    TextBoxItem* box = asTextBox(item);
    if (!box || !documentComposes(*box)) return;
    recomposeTextBox(box);
    const LineItemList& lines = box->lines;
    const int32_t count = lines.lineCount();
    // A story not yet composed to its end is written only from a box that it overflows.
    const bool complete = lines.state == kLineListComposed && !lines.compositionIncomplete;
    if (!complete && (count == 0 || lines.line(count - 1)->kind != lineKindOverflow)) return;

    writeTextBoxPrologue(box);
    OutputGlyphContext context(*this, textDrawingViewOf(*this));
    GlyphRunLineOutput output(context);
    output.beginBox(box);
    std::vector<ItemObject*> anchored;
    drawComposedLines(output, box, &anchored, [this](int32_t i) { writeComposedLine(i); });
    output.drawAnchoredItems(box, anchored);
    output.endBox(box);
    writeTextBoxEpilogue(box);
}

void Kind1RenderDevice::writeTextBoxPrologue(ItemObject* box) {
    if (!box) return;
    // The glyph runs and bars that follow lie in the box's text frame; the prologue says
    // where that frame lies on the page (the box's text angle and skew, then its transform).
    FixedMatrix m;
    textOnPageMatrix(box, &m);
    char text[160];
    std::snprintf(text, sizeof text, "text prologue %d %.5f %.5f %.5f %.5f %.3f %.3f", int(box->itemId),
                  m.a / kFixedUnit, m.b / kFixedUnit, m.c / kFixedUnit, m.d / kFixedUnit, m.tx / kFixedUnit,
                  m.ty / kFixedUnit);
    writeOutputCall(text);
}

void Kind1RenderDevice::writeTextBoxEpilogue(ItemObject* box) {
    if (box) writeOutputCall("text epilogue " + std::to_string(box->itemId));
}

void Kind1RenderDevice::writeComposedLine(int32_t index) { writeOutputCall("text line " + std::to_string(index)); }

void Kind1RenderDevice::writePicturePostScript(ItemObject* item) {
    auto* box = dynamic_cast<PictureBoxItem*>(item);
    if (!box || pictureFileTypeOfItem(box) == kMapsFileType) return;
    if ((box->pictureFlags & (kPictureFlag13 | kPictureFlag10)) || outputErrorWord() != 0) return;
    const bool brackets = surface && surface->surfaceKind() == kOutputSurfaceKind &&
                          static_cast<OutputSurface*>(surface)->bracketsPictures &&
                          (isEpsPicture(box) || isPdfPicture(box));
    if (brackets) writeOutputCall("picture begin");
    FixedRect r;
    itemBounds(*box, &r);
    picturePostScriptWriting = 1;
    writeOutputCall("picture " + pointsText(r.left) + " " + pointsText(r.top) + " " + pointsText(r.right) + " " +
                    pointsText(r.bottom));
    picturePostScriptWriting = 0;
    if (brackets) writeOutputCall("picture end");
}
void Kind0RenderDevice::deviceTextLines(ItemObject* item, int32_t first, int32_t last, int32_t flag, int32_t mode) {
    if (LayoutView* view = deviceView()) viewControlsHandleItem(*view, item, first, last, flag, mode);
}

// The image device.

ImageRenderDevice::ImageRenderDevice(DrawingSurface* surface, void* viewRef)
    : Kind0RenderDevice(surface, viewRef), deviceColourSpace(fourCC("VDSP")) {
    deviceOptions &= ~0xFFu;
    if (surface && surface->surfaceKind() == kImageSurfaceKind) {
        const auto* image = static_cast<const ImageSurface*>(surface);
        imageWidth = float(image->pixelWidth());
        imageHeight = float(image->pixelHeight());
    }
}

void ImageRenderDevice::deviceContents(ItemObject* item) {
    if (!(deviceOptions & kImageNoContents)) Kind0RenderDevice::deviceContents(item);
}
void ImageRenderDevice::deviceBackground(ItemObject* item) {
    if (!(deviceOptions & kImageNoBackgrounds)) Kind0RenderDevice::deviceBackground(item);
}
void ImageRenderDevice::deviceFrame(ItemObject* item) {
    if (!(deviceOptions & kImageNoFrames)) Kind0RenderDevice::deviceFrame(item);
}
void ImageRenderDevice::drawTextBoxGuides(ItemObject* item) {
    if (!(deviceOptions & kImageNoColumnRules)) Kind0RenderDevice::drawTextBoxGuides(item);
}
void ImageRenderDevice::deviceOutlinePen(ItemObject* item) {
    if (!(deviceOptions & kImageNoOutlinePen)) Kind0RenderDevice::deviceOutlinePen(item);
}
void ImageRenderDevice::visitPictureBox(ItemObject* item) { redrawPictureForImage(*this, item); }
void ImageRenderDevice::deviceTextLines(ItemObject* item, int32_t first, int32_t last, int32_t flag, int32_t mode) {
    if (!(deviceOptions & kImageStoryLines)) {
        Kind0RenderDevice::deviceTextLines(item, first, last, flag, mode);
        return;
    }
    StoryLinesDrawing drawing(this, item, first, last, flag, mode);
    drawing.drawStoryLines();
    drawing.freeRunaroundShapes();
}

void ImageRenderDevice::drawEmptyBoxCross(ItemObject* item) {
    if (!(deviceOptions & kImageNoEmptyBoxCross)) Kind0RenderDevice::drawEmptyBoxCross(item);
}

// The factory.

void drawItemOnDevice(ItemObject* item, RenderDevice& device) {
    if (!item) return;
    switch (item->kind) {
    case kItemPlain: device.visitFrameOnly(item); break;
    case kItemSpread: device.visitSpread(item); break;
    case kItemGroup: device.visitGroup(item); break;
    case kItemTextBox: device.visitTextBox(item); break;
    case kItemPictureBox: device.visitPictureBox(item); break;
    case kItemLine: device.visitPlain(item); break;
    default: break;
    }
}

RenderDevice* newRenderDeviceForPort(DrawingSurface* surface, void* viewRef) {
    if (!surface) return nullptr;
    try {
        switch (surface->surfaceKind()) {
        case kImageSurfaceKind: return new Kind0RenderDevice(surface, viewRef);
        case kOutputSurfaceKind: return new Kind1RenderDevice(surface, viewRef);
        case kRecordingSurfaceKind: return new Kind4RenderDevice(surface, viewRef);
        default: return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ImageRenderDevice* newItemDrawerDevice(DrawingSurface* imageSurface, void* viewRef) {
    if (!imageSurface || imageSurface->surfaceKind() != kImageSurfaceKind) return nullptr;
    try {
        return new ImageRenderDevice(imageSurface, viewRef);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void deleteRenderDevice(RenderDevice** device) {
    if (!device) return;
    delete *device;
    *device = nullptr;
}
