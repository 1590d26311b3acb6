#include "view/view_selection.h"

#include <algorithm>
#include <cmath>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_listener.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_attributes.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "colour/device_colours.h"
#include "document/display_toggles.h"
#include "geometry/region_ref.h"
#include "items/item_geometry_services.h"
#include "items/spread_page_drawing.h"
#include "modules/hook_bus.h"
#include "text/composition/box_overflow.h"
#include "text/editing/text_selection.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "toolbox/drawing_port.h"
#include "toolbox/regions.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "undo/box_contents.h"
#include "undo/page_undo_records.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/link_tools.h"
#include "view/selection_marks.h"
#include "view/view_entries.h"
#include "view/view_hit_tests.h"

namespace {

constexpr int16_t kHookItemSelected = 112, kHookItemDeselected = 113;
// The margin left above and beside an item the view scrolls to.
constexpr int32_t kScrollMargin = 2;
// The event a view is told of an item it selects or leaves for a scroll.
constexpr int32_t kItemSelectionEvent = 3;

LayoutView* viewOf(uint32_t handle) { return handle ? lookupLayoutView(handle) : nullptr; }

bool isTextTool(int16_t tool) { return tool == kContentTool || tool == kLinkTool || tool == kUnlinkTool; }

// A member of a group that a constraint holds together.
bool inConstrainedGroup(const ItemObject* item) {
    for (const ItemObject* p = item ? item->parent : nullptr; p; p = p->parent)
        if (p->kind == kItemGroup && p->constrained) return true;
    return false;
}

// Both items lie in constrained groups, and in the one the tool works on: with the item
// tool (or the content tool on a group) the new item's topmost group, else the same group.
bool inSameConstrainedGroup(ItemObject* oldItem, ItemObject* newItem, int16_t tool) {
    if (!oldItem || !newItem || !inConstrainedGroup(oldItem) || !inConstrainedGroup(newItem)) return false;
    if (tool == kItemTool || (tool == kContentTool && newItem->kind == kItemGroup)) {
        ItemObject* top = topmostParent(newItem);
        return top && top->kind == kItemGroup && top->constrained && isDescendantOf(oldItem, top);
    }
    return oldItem->parent == newItem->parent;
}


void setPageToItem(LayoutView& view, const ItemObject* item) {
    if (item) viewControlsSetPage(view, itemRowInView(view, item));
}

uint8_t colourLevel(double component) {
    return std::isfinite(component) ? static_cast<uint8_t>(std::lround(std::clamp(component, 0.0, 255.0))) : 0;
}

// A plain rectangle that is neither turned nor skewed frames in the pattern itself; any
// other outline in the pattern's inverse.
int16_t highlightPenMode(const ItemObject* item, bool coloured) {
    return coloured && (item->shapeCode & kShapeSelectorMask) == 5 && !ItemHasTransform(item) ? kModePatCopy
                                                                                              : kModeNotPatCopy;
}

// Frames the item's outline in the view's window with the pen set up by the caller, within
// the visible area; false when the outline lies outside it.
bool frameItemOutline(LayoutView& view, ItemObject* item, int16_t growPixels) {
    if ((item->flagsWord & kItemHiddenFlag) || !itemVisibleInMode(&view, item) || !itemShownInView(&view, item))
        return false;
    RegionRef outline = itemRegionInView(view, item, kRegionFlagSystem);
    bool drawn = false;
    if (outline.kind == kRegionSystem && outline.region && !RegionIsEmpty(outline.region)) {
        const IntRect visible = viewVisibleRect(view);
        if (growPixels) RegionInset(outline.region, -growPixels, -growPixels);
        if (RectTouchesRegion(&visible, outline.region)) {
            // The outline lies in view pixels, whose origin is the content's top left.
            const IntRect rest = PortCurrent()->portRect;
            const IntPoint at = viewPixelOrigin(view);
            PortSetOrigin(clampToShort(-int64_t{at.h}), clampToShort(-int64_t{at.v}));
            ClipWithinRect(&visible);
            RegionDraw(outline.region);
            PortSetOrigin(rest.left, rest.top);
            drawn = true;
        }
    }
    disposeRegionRef(&outline);
    return drawn;
}

// The colour a module gives the item's highlight (hook 315), into colour; false when none.
bool moduleHighlightColour(ItemObject* item, ColorRef* colour) {
    ItemHighlightColourBlock block{};
    const LentObjectRef lent(item);
    block.item = lent.ref();
    callHookHandlers(kHookAllModules, hookItemHighlightColour, &block, 0, nullptr);
    if (!block.answered) return false;
    *colour = ColorRefOf(colourLevel(block.red), colourLevel(block.green), colourLevel(block.blue));
    return true;
}

// A module's outline for a member of a constrained group (hook 455): the item it answers
// framed with its pen width, colour and distance.
void drawModuleGroupHighlight(LayoutView& view, ItemObject* member) {
    if (countHookHandlers(kHookGroupOutline) <= 0) return;
    GroupOutlineBlock block{};
    const LentObjectRef lent(member);
    block.current = lent.ref();
    callHookHandlers(kHookAllModules, kHookGroupOutline, &block, 0, nullptr);
    ItemObject* outlined = block.draw == 1 ? ObjectFromRefAs<ItemObject>(block.outlined) : nullptr;
    if (!outlined || !std::isfinite(block.penWidth) || block.penWidth < 0) return;
    const auto width = static_cast<int16_t>(std::clamp(block.penWidth, 1.0, 64.0));
    const double scale = view.viewScale() / 65536.0;
    const auto grow = static_cast<int16_t>(std::clamp(std::lround(block.distance * scale), -1000L, 1000L));
    PenSetSize(width, width);
    PenSetMode(highlightPenMode(outlined, true));
    PortSetForeColor(ColorRefOf(colourLevel(block.colour[0]), colourLevel(block.colour[1]), colourLevel(block.colour[2])));
    frameItemOutline(view, outlined, grow);
    invalidateItemInView(&view, outlined);
}

}  // namespace

void highlightItemInView(LayoutView& view, ItemObject* item, bool highlight) {
    // Whether the view itself holds the item selectable is not known to it: only the
    // highlight the caller asks for is drawn.
    if (!item || !highlight || drawingTarget != kDrawForScreen) return;
    DrawingPort* port = viewPort(&view);
    if (!port) return;
    // The box whose text is being edited shows its text selection instead.
    if (currentTool == kContentTool && item->kind == kItemTextBox && item == view.currentItem()) return;
    DocumentSwitch documentSwitch = DocumentSwitch::forId(view.documentId());
    // The port that was current comes back, and the view's port keeps its origin, clip and pen.
    struct CurrentPort {
        DrawingPort* const previous = PortCurrent();
        ~CurrentPort() { PortSetCurrent(previous); }
    } current;
    PortSetCurrent(port);
    PortStateGuard state;
    PenNormal();
    PenSetPattern(&kPatternGray);
    if (isInConstrainedGroup(item)) {
        drawModuleGroupHighlight(view, item);
        return;
    }
    ColorRef colour = 0;
    const bool coloured = moduleHighlightColour(item, &colour);
    PortSetForeColor(colour);
    PenSetMode(highlightPenMode(item, coloured));
    frameItemOutline(view, item, 0);
}

namespace {

}  // namespace

ItemObject* itemToSelectWithTool(ItemObject* item, int16_t tool) {
    if (!item) return nullptr;
    switch (tool) {
    case kItemTool:
        return topmostParent(item);
    case kContentTool:
        return item->kind == kItemGroup ? topmostParent(item) : item;
    case kItemDragTool:
    case kZoomTool:
        return item;
    default:
        return item->kind == kItemGroup ? nullptr : item;
    }
}

void invalidateTextChainInView(LayoutView* view, ItemObject* box, int16_t highlight) {
    if (!view || !box) return;
    for (ItemObject* b = firstBoxOfChain(box); b; b = b->nextBox)
        if (b != box && isPageVisibleInView(*view, itemRowInView(*view, b))) {
            highlightItemInView(*view, b, highlight != 0);
            invalidateItemInView(view, b);
        }
}

void selectItemInView(LayoutView& view, ItemObject* item) {
    const int16_t tool = currentTool;
    if (currentDocument() && view.currentItem() != currentItem()) storeCurrentItem(view.currentItem());
    ItemObject* const oldItem = view.currentItem();
    ItemObject* const newItem = itemToSelectWithTool(item, tool);
    if (newItem == oldItem) return;
    // A path being placed shows its points as well as its handles: all of them go first.
    if (oldItem && (oldItem->firstFlags & kItemOpenPathFlag)) clearItemMarks(view, oldItem);
    const bool sameGroup = inSameConstrainedGroup(oldItem, newItem, tool);
    const bool textTool = isTextTool(tool);

    if (oldItem) {
        setPageToItem(view, oldItem);
        invalidateItemInView(&view, oldItem);
        if (!sameGroup) invalidateSelectionMarks(view, oldItem, false);
        // A box keeps its chain's highlight when the new item is a box of the same chain.
        if (textTool && oldItem->kind == kItemTextBox && !(newItem && sameTextChain(oldItem, newItem))) {
            if (tool == kContentTool) {
                showTextSelection(oldItem);
                // The box no longer takes the keys: its selection is drawn as inactive.
                deactivateTextSelection(oldItem);
            }
            invalidateTextChainInView(&view, oldItem, 0);
        }
        if (oldItem->kind == 5 && tool == kContentTool) raiseItemHook(kHookItemDeselected, oldItem);
        // Its clipping path is edited only while the picture is current.
        if (oldItem->kind == kItemPictureBox) view.viewFlags &= ~kViewEditClipping;
        view.setCurrentItem(nullptr);
        storeCurrentItem(nullptr);
        // An outline marching around a link source that has gone stops.
        DocumentRecord* document = view.document();
        if (document && linkingActive(*document) && !linkSourceOf(*document)) endLinking(&view, *document);
        if (isFlaggedGroup(oldItem)) invalidateGroupMarks(view, oldItem, true);
    }
    if (newItem) {
        view.setCurrentItem(newItem);
        storeCurrentItem(newItem);
        setPageToItem(view, newItem);
        // The item made current is outlined in the highlight pen, then drawn again.
        highlightItemInView(view, newItem, true);
        invalidateItemInView(&view, newItem);
        if (newItem->kind == 5) raiseItemHook(kHookItemSelected, newItem);
        if (textTool && newItem->kind == kItemTextBox && !(oldItem && sameTextChain(oldItem, newItem))) {
            if (tool == kContentTool) {
                // The box takes the keys: its selection's changes are drawn as active.
                activateTextSelection(newItem);
                hideTextSelection(newItem);
            }
            invalidateTextChainInView(&view, newItem, 1);
        }
        if (!sameGroup) markItemOnDevice(nullptr, newItem, true, &view);
        if (isFlaggedGroup(newItem)) invalidateGroupMarks(view, newItem, false);
    }
    // The menus and palettes follow the selection, the measurements the current item.
    RequestUiUpdate(1);
    RefreshMeasurements(0);
}

void installViewItemSelector() {
    setViewItemSelector([](LayoutView& view, ItemObject* item) {
        DocumentSwitch documentSwitch(view.document() ? view.document()->documentIndex : kNoDocument);
        selectItemInView(view, item);
    });
}

ItemObject* setCurrentItem(ItemObject* item) {
    ItemObject* previous = currentItem();
    DocumentRecord* document = currentDocument();
    if (LayoutView* view = document ? layoutViewOfDocument(document) : nullptr) selectItemInView(*view, item);
    return previous;
}

int32_t apiSelectItemInView(uint32_t handle, ItemObject* item) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    selectItemInView(*view, item);
    return 0;
}

int32_t apiScrollToItem(uint32_t handle, ItemObject* item, uint8_t select, uint8_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiMissingArgument1);
    *out = 0;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    if (!item) return call.fail(kApiOutOfRange);
    DocumentRecord* record = view->document();
    if (!record) return call.fail(kApiNoObject);
    // An item of a master page is shown on its master spread, an item of a document page
    // among the document pages.
    if (const int16_t master = masterSpreadOfItem(*record, item)) {
        if (!view->showsMasterPages() || view->masterPage != master) showMasterPage(*view, master, true);
    } else if (view->showsMasterPages() && itemPageNumber(item) > 0) {
        showMasterPage(*view, 0, true);
    }
    const int16_t row = itemRowInView(*view, item);
    if (row == 0) return call.fail(kApiOutOfRange);
    DocumentSwitch documentSwitch(record->documentIndex);
    // The item the view leaves is told to it, as the one it takes after the scroll.
    if (select && view->currentItem() && view->currentItem() != item) {
        view->itemChanged(outermostAnchorHost(view->currentItem()), kItemSelectionEvent, 1);
        selectItemInView(*view, nullptr);
    }

    const ItemObject* top = topmostParent(item);
    const double scale = view->viewScale() / 65536.0;
    const int32_t margin = item->kind == kItemSpread ? 0 : kScrollMargin;
    auto pixels = [&](Fixed edge) {
        return static_cast<int64_t>(std::llround(std::clamp(edge / 65536.0 * scale, -1e9, 1e9)));
    };
    const int64_t rowTop = view->showsMasterPages() ? 0 : int64_t{row - 1} * std::max<int16_t>(view->rowHeight, 0);
    const int64_t h = std::max<int64_t>(pixels(top->outline[1]) - margin, 0);
    const int64_t v = std::max<int64_t>(rowTop + pixels(top->outline[0]) - margin, 0);
    const auto toH = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
    const auto toV = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
    // On a master spread the scroll fields are set as they are and the document's listeners
    // refresh when either changed; either way the view is brought up to date after.
    if (view->showsMasterPages()) {
        if (setViewScrollFields(*view, toH, toV)) broadcastDocumentRefresh(*record);
    } else {
        scrollViewToPosition(*view, toH, toV);
    }
    view->compositionNotice();
    if (select) {
        selectItemInView(*view, item);
        view->itemChanged(outermostAnchorHost(item), kItemSelectionEvent, 0);
    }
    *out = 1;
    return 0;
}

int32_t apiScrollViewToPage(uint32_t handle, int16_t page) {
    ApiCall call;
    LayoutView* view = viewOf(handle);
    if (!view) return call.fail(kApiNoObject);
    const int32_t wanted = std::abs(int32_t{page});
    if (!viewHasPage(*view, wanted)) return call.fail(kApiStorageFailure);
    // A layout that shows one spread at a time shows no item of the spread it leaves.
    if (!view->showsMasterPages() && showsOneSpreadAtATime(*view) && view->currentItem() && view->document()) {
        DocumentSwitch documentSwitch(view->document()->documentIndex);
        selectItemInView(*view, nullptr);
    }
    if (scrollViewToPage(*view, wanted) != 0) return call.fail(kApiStorageFailure);
    return 0;
}

bool scrollCurrentViewToPage(int16_t page) {
    DocumentRecord* document = currentDocument();
    LayoutView* view = document ? layoutViewOfDocument(document) : nullptr;
    return view && apiScrollViewToPage(viewHandle(view), page) == 0;
}

void raiseItemHook(int16_t hook, ItemObject* item) {
    if (countHookHandlers(hook) <= 0) return;
    ItemSelectionHookBlock block{};
    block.item = ObjectRefOf(item);
    callHookHandlers(-1, hook, &block, 0, nullptr);
}
