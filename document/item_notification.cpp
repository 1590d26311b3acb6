#include "document/item_notification.h"

#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/item_object.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "text/text_composition.h"
#include "toolbox/regions.h"
#include "geometry/region_ref.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/item_module_hooks.h"
#include "items/item_stories.h"
#include "items/text_box_item.h"
#include "document/project_registry.h"
#include "text/editing/text_selection.h"
#include "text/stories/story.h"
#include "undo/box_contents.h"
#include "items/item_copy.h"
#include "items/item_runaround_update.h"
#include "items/stacking_order.h"
#include "toolbox/interface_requests.h"
#include "fileformat/view_scopes.h"
#include "items/item_geometry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "pictures/boxes/picture_placement.h"

uint8_t* selectionTable = nullptr;
int32_t selectionTableSize = 0;

namespace {

constexpr int32_t kChainChangeEvent = 2;
constexpr uint16_t kCompositionWaitsBit = 0x04;
// The interface refresh a changed document asks for.
constexpr int32_t kDocumentRefreshKind = 3;

DocumentRecord* documentOfView(const LayoutView* view) {
    if (!view || !documentTableBuilt()) return nullptr;
    const DocumentIndex index = documentTable().documentIndexOfId(view->documentId());
    return index >= 0 && documentTable().isValidDocumentIndex(index) ? documentTable().documentAtIndex(index) : nullptr;
}

void recomposeNeighbour(ItemObject* box) {
    if (!box || box->kind != kItemTextBox || box->storyEmpty) return;
    recomposeBox(box);
    invalidateComposition(box, 3);
}

}  // namespace

DocumentRecord* documentOfItem(const ItemObject* item) {
    if (!item || !documentTableBuilt()) return nullptr;
    const DocumentIndex index = documentTable().documentIndexOfId(item->documentId);
    return index >= 0 && documentTable().isValidDocumentIndex(index) ? documentTable().documentAtIndex(index) : nullptr;
}

int32_t notifyItemChange(ItemObject* item, int32_t eventCode, int32_t flag) {
    if (!item || !item->spreadLink) return 0;
    if (DocumentRecord* record = documentOfItem(item)) broadcastItemChanged(*record, item, eventCode, flag);
    if (flag && item->kind == kItemTextBox) refreshTextBoxLinks(item);
    return 0;
}

void notifyItemListenersOfChange(DocumentRecord* document, ItemObject* item) {
    if (document && item) broadcastItemChanged(*document, item, kItemChangedEvent, 0);
}

void broadcastItemToDocument(ItemObject* item) {
    if (DocumentRecord* record = documentOfItem(item)) broadcastItemTouched(*record, item);
}

void broadcastItemToDocument6(ItemObject* item) {
    if (DocumentRecord* record = documentOfItem(item)) broadcastItemNoticed(*record, item);
}

void broadcastCurrentDocument7(ItemObject* item, int32_t value, void* object, int32_t a, int32_t b) {
    if (DocumentRecord* record = currentDocument()) broadcastItemDeleted(*record, item, value, object, a, b);
}

void broadcastCurrentDocument8(int32_t value) {
    if (DocumentRecord* record = currentDocument()) broadcastCurrentDocumentNotice(*record, value);
}

bool broadcastCurrentDocument10(int32_t value, void* pointer) {
    if (DocumentRecord* record = currentDocument()) broadcastViewValueNotice(*record, value, pointer);
    return true;
}

void notifyTextChainChange(ItemObject* box) {
    DocumentRecord* record = documentOfItem(box);
    // Bounded like every chain walk: a damaged chain that loops ends the walk.
    int steps = 0;
    for (ItemObject* b = firstBoxOfChain(box); b && steps < 1 << 20; b = b->nextBox, ++steps)
        if (b->spreadLink && record) broadcastItemChanged(*record, b, kChainChangeEvent, 0);
}

void refreshTextBoxLinks(ItemObject* box) {
    if (!box) return;
    recomposeNeighbour(box->nextBox);
    recomposeNeighbour(box->previousBox);
    box->compositionFlags &= static_cast<uint16_t>(~kCompositionWaitsBit);
    HandleDisposeClear(&box->compositionBlock);
    recomposeBox(box);
}

void unionSystemRegions(HRGN a, HRGN b, HRGN destination) { CombineRgn(destination, a, b, kCombineOr); }

void xorRegions(HRGN a, HRGN b, HRGN destination) { CombineRgn(destination, a, b, kCombineXor); }

void invalidateItemRegionInViews(ItemObject* item, const RegionRef* region, int32_t, int16_t flag) {
    if (!item || !region) return;
    if (DocumentRecord* record = documentOfItem(item)) broadcastItemRegionChanged(*record, item, region, flag);
}

bool reselectAnchoredCurrentItem(LayoutView* view, bool selectAnchor) {
    ItemObject* current = currentItem();
    ItemObject* top = current ? topmostParent(current) : nullptr;
    if (!top || top->anchorNumber == 0) return false;
    ItemObject* host = outermostAnchorHost(top);
    if (host && host != top) host = selectionBoxOf(host);
    Story* story = host && host != top && host->kind == kItemTextBox ? storyOfTextBox(host) : nullptr;
    const int32_t at = story ? findAnchorPosition(story->ref(), top) : 0;
    // A host whose text holds no anchor of the item (a damaged or half-restored story)
    // gives nothing to follow: its selection and the current item stay as they are.
    if (story && anchorNumberAt(story, at) != top->anchorNumber) {
        top->anchorReflowMark = 0;
        return false;
    }
    if (story) {
        if (selectAnchor) setStorySelection(story->ref(), at, at + 1, 1);
        else host = boxHoldingPosition(host, at, 1);
    }
    if (top->anchorReflowMark) {
        top->anchorReflowMark = 0;
        // The anchored item moved with its host's text: its selection no longer stands
        // where it is drawn, so it is given up.
        // The anchor now selected in the host shows there: the host's story, hidden
        // while the anchored box was edited, is shown again.
        if (current->kind == kItemTextBox && pendingTool == kContentTool) {
            if (story && textSelectionHidden(story)) showTextSelection(host);
            textSelectionState().caretVisible = 0;
        }
        if (view) apiSelectItemInView(view, nullptr);
        storeCurrentItem(nullptr);
    }
    return true;
}

void redrawItem(ItemObject* item, int32_t event, const RegionRef* given, int16_t flush, Fixed dh, Fixed dv,
                uint8_t notify) {
    if (!item) return;
    // A composition running now lays out anchored items as it goes: it redraws them itself.
    if (compositionDepth > 0) return;
    PortSaver port;
    // The reflow mark tells the flow this redraw asks for: one left by a change redrawn
    // without a flush, or by a path that flowed the host text without redrawing (undo),
    // must not take the current item's selection away later.
    ItemObject* top = topmostParent(item);
    if (top) top->anchorReflowMark = 0;
    notifyItemChange(item, event, flush);
    const bool withGiven = given && !regionRefIsUnusable(given);
    if ((event != kItemCompositionEvent && itemAffectsTextWrap(item)) || withGiven)
        updateItemRunaround(item, given, 1, dh, dv);
    else if (flush)
        flushPendingRecomposition(0);
    DocumentRecord* record = documentOfItem(item);
    if (!record) {
        if (top) top->anchorReflowMark = 0;
        return;
    }
    // An anchored current item follows its host's text: the anchor is selected there.
    const bool followed =
        flush && item == currentItem() && reselectAnchoredCurrentItem(findDocumentView(record), true);
    if (top) top->anchorReflowMark = 0;
    if (notify && !followed) broadcastDocumentChanged(*record);
    RequestUiUpdate(kDocumentRefreshKind);
}

int32_t moveItemAndRedraw(ItemObject* item, Fixed dx, Fixed dy, bool moveMembers) {
    RegionRef before = itemChangeArea(item);
    const int32_t code = moveItemBy(item, dx, dy, moveMembers);
    if (code == 0) redrawItem(item, kItemChangedEvent, &before, 1, dx, dy, 0);
    disposeRegionRef(&before);
    return code;
}

void invalidateItemInView(LayoutView* view, ItemObject* item) {
    if (!item) return;
    if (item->kind == kItemGroup) {
        for (auto it = item->members.rbegin(); it != item->members.rend(); ++it) broadcastItemToDocument(*it);
        return;
    }
    invalidateItemRegion(view, kItemRegionFrame, item);
}

void invalidateItemRegion(LayoutView* view, int32_t flags, ItemObject* item) {
    // The view's controls know where its spreads lie and mark the visible part.
    if (view && item) viewControlsInvalidateItem(*view, flags, item);
}

namespace {

// The view's drawing state (origin, display modes, scale), taken from its controls while a
// redraw runs and given back after it, however it ends.
class SavedViewState {
public:
    explicit SavedViewState(LayoutView& view) : view_(view) { viewControlsGetState(view_, &state_); }
    ~SavedViewState() { viewControlsSetState(view_, &state_); }
    SavedViewState(const SavedViewState&) = delete;
    SavedViewState& operator=(const SavedViewState&) = delete;

private:
    LayoutView& view_;
    ViewOriginAndFlags state_{};
};

// Holds the deferred-composition set for the length of a redraw: its suspend byte keeps
// typing's redraw records while the redraw's own listeners run.
class HeldComposition {
public:
    HeldComposition() : before_(setEditCacheSuspended(deferredCompositionSet(), 1)) {}
    ~HeldComposition() { setEditCacheSuspended(deferredCompositionSet(), before_); }
    HeldComposition(const HeldComposition&) = delete;
    HeldComposition& operator=(const HeldComposition&) = delete;

private:
    uint8_t before_;
};

constexpr int32_t kRedrawStandsForGroup = 1;
constexpr int32_t kRedrawReselectGroup = 2;
constexpr uint16_t kGroupDrawnByFirstMember = 0x02;
// The content bits of the view's flag word (bits 12 to 15): a picture's preview, an
// item's auxiliary data.
constexpr uint32_t kContentPreviewBit = 0x8000;
constexpr uint32_t kContentAuxiliaryBit = 0x4000;

ItemObject* topmostGroup(ItemObject* item) {
    ItemObject* top = item;
    for (int steps = 0; top && top->parent && steps < 1 << 16; ++steps) top = top->parent;
    return top;
}

bool hasPicture(ItemObject* item) {
    if (!item || item->kind != kItemPictureBox) return false;
    const PictureContent* content = pictureContentOf(item);
    return content && content->hasPicture();
}

// What the view's text layer does with a changed box: the redraw record that typing in it
// keeps (the drawings behind and in front of the box) no longer shows what is there.
void updateTextLayer(ItemObject* item) {
    ItemObject* box = resolvePrototypeItem(item);
    if (!box || box->kind != kItemTextBox) return;
    deferredCompositionSet().editRecords.erase(box);
}

// Step 3 of a redraw: the item's area, its content, and a text box's text layer.
void redrawOneItem(LayoutView& view, ItemObject* item, int32_t flags) {
    invalidateItemRegion(&view, flags, item);
    redrawItemContent(&view, item);
    // A composition is redrawn from the record itself.
    if (flags != kItemCompositionEvent) updateTextLayer(item);
}

}  // namespace

void redrawItem(LayoutView* view, ItemObject* item, int32_t flags, int32_t refreshText) {
    if (!view || !item) return;
    SavedViewState saved(*view);
    HeldComposition held;
    // The controls find the item's row and mark only what the view shows of it.
    if (flags & kRedrawReselectGroup) {
        ItemObject* current = view->currentItem();
        if (current && current->kind == kItemGroup && topmostGroup(current) == topmostGroup(item))
            view->itemSelectionNotice(current, 1);
    }
    ItemObject* parent = item->parent;
    const bool standsForParent = (flags & kRedrawStandsForGroup) && parent && (parent->groupFlags & kGroupDrawnByFirstMember) &&
                                 !parent->members.empty() && parent->members.front() == item &&
                                 item->field18Flag == 0;
    if (item->kind != kItemGroup && !standsForParent) {
        redrawOneItem(*view, item, flags);
        return;
    }
    // A group is drawn by its members, last first; the first member of a group drawn
    // through it stands for the group.
    ItemObject* group = standsForParent ? parent : item;
    const int32_t memberFlags = flags & ~kRedrawStandsForGroup;
    for (auto it = group->members.rbegin(); it != group->members.rend(); ++it) {
        ItemObject* member = *it;
        if (!member) continue;
        if (member->kind == kItemGroup) {
            // A member group on a spread is a changed item of the view's own; one the
            // spread does not list is drawn here all the same.
            if (member->spreadLink) view->itemChanged(member, memberFlags, refreshText);
            else redrawItem(view, member, memberFlags, refreshText);
            continue;
        }
        redrawOneItem(*view, member, memberFlags);
        if (refreshText && member->kind == kItemTextBox) refreshTextBoxLinks(member);
    }
}

void redrawItemContent(LayoutView* view, ItemObject* item) {
    if (!view || !item) return;
    if (item->kind == kItemGroup) {
        for (ItemObject* member : item->members)
            if (member && member->kind != kItemGroup) redrawItemContent(view, member);
        return;
    }
    PictureBoxItem* box = hasPicture(item) ? asPictureBox(item) : nullptr;
    if (!box) return;
    const bool current = view->currentItem() == item;
    // Our preview cache is the box's screen preview: the current picture's is built again
    // at its next drawing, after a change of its data too when the view shows that.
    if (current && (view->viewFlags & kContentPreviewBit)) discardScreenPreview(*box, false);
    else if (current && item->dataObject && (view->viewFlags & kContentAuxiliaryBit)) discardScreenPreview(*box, true);
    // A picture being dragged with the content tool is drawn by its tracker.
    if (contentDragActive || (current && (view->viewFlags & kContentPreviewBit))) return;
    // The picture is drawn clipped to its box: its content is drawn again over the box.
    FixedRect bounds{};
    itemBounds(*item, &bounds);
    if (!hasBounds(bounds)) return;
    RegionRef area = newRectRegionRef(&bounds, kRegionFlagShape);
    viewControlsInvalidateItemArea(*view, item, &area);
    disposeRegionRef(&area);
}

void forEachViewTextBox(LayoutView* view, int32_t a, int32_t b) {
    DocumentRecord* record = documentOfView(view);
    if (!record || !record->spreads) return;
    const int32_t count = HandleSize(record->spreads) / static_cast<int32_t>(sizeof(ItemObject*));
    const int32_t first = view->showsMasterPages() ? 0 : record->settings.masterSpreadCount;
    const int32_t last = view->showsMasterPages() ? record->settings.masterSpreadCount : count;
    for (int32_t i = first; i < last && i < count; ++i) {
        const auto* spread = static_cast<const SpreadRecord*>(HandleAs<ItemObject*>(record->spreads)[i]);
        for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next)
            if (item->kind == kItemTextBox) broadcastItemChanged(*record, item, a, b);
    }
}

void clearViewCurrentItem(LayoutView* view) {
    if (view) view->setCurrentItem(nullptr);
}

bool isItemUnconstrained(const ItemObject* item) {
    return item && !item->constrained && item->linkValue == 0;
}

DeferredCompositionSet& deferredCompositionSet() {
    static DeferredCompositionSet set;
    return set;
}

void clearDeferredCompositionSet(DeferredCompositionSet& set) { set.boxes.clear(); }

uint8_t setEditCacheSuspended(DeferredCompositionSet& set, uint8_t value) {
    const uint8_t before = set.suspended;
    set.suspended = value;
    return before;
}

void clearEditCache(DeferredCompositionSet& set) { set.editRecords.clear(); }

void clearEditCacheUnlessSuspended(DeferredCompositionSet& set) {
    if (!set.suspended) clearEditCache(set);
}

bool isSelectionMarkedIndex(int32_t index) {
    return selectionTable && index >= 0 && index < selectionTableSize && (selectionTable[index] & 1);
}
