#include "view/link_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/current_document.h"
#include "view/ruler_controls.h"
#include "items/spread_item.h"
#include "items/picture_box_item.h"
#include "document/modified_state.h"
#include "document/document_pages.h"
#include "document/document_file_io.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "document/page_insertion.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_box_drawing.h"
#include "items/item_copy.h"
#include "items/item_registry.h"
#include "items/item_stories.h"
#include "items/group_structure.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "shared/sharing_operations.h"
#include "text/composition/box_overflow.h"
#include "text/composition/recomposition_queue.h"
#include "text/editing/text_box_chains.h"
#include "text/stories/story.h"
#include "text/text_composition.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/text_link_records.h"
#include "undo/undo_stack.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"
#include "view/view_cursor.h"

int16_t outlinePhase = 1;
uint32_t outlineStepTime = 0;

namespace {

DocumentRecord* documentOfView(LayoutView* view) {
    return view ? view->document() : nullptr;
}

void setLinkSource(DocumentRecord& document, ItemObject* box) {
    document.linkSourceItem = box;
    document.linkSourceId = box ? box->itemId : 0;
    document.linkSourcePage = 0;
    document.interactionFlags |= kInteractionLinking;
}

// A master page as the link source: no box, the page's number.
void setLinkSourcePage(DocumentRecord& document, int16_t page) {
    document.linkSourceItem = nullptr;
    document.linkSourceId = 0;
    document.linkSourcePage = page;
    document.interactionFlags |= kInteractionLinking;
}

// The master page under a press of the content (client pixels) while the view shows a
// master spread, 0 off its pages.
int16_t masterPageAtPoint(LayoutContentControl& control, SysPoint client) {
    LayoutView* view = control.view();
    const DocumentRecord* document = view ? view->document() : nullptr;
    int64_t v = 0, h = 0;
    const SpreadRecord* spread = document && view->showsMasterPages() ? control.spreadAtPoint(client, &v, &h) : nullptr;
    const double scale = view ? view->viewScale() / 65536.0 : 0;
    if (!spread || !(scale > 0) || v < 0) return 0;
    const double at = double(h) / scale * 65536.0;
    for (int16_t i = 0; i < spreadPageCount(*spread); ++i) {
        const PageEntry* page = spreadPageEntry(*spread, i);
        if (page && at >= page->leftEdge && at < double(page->leftEdge) + document->settings.pageWidth)
            return clampToShort(int32_t{spread->firstPageNumber} + i);
    }
    return 0;
}

// Follows the button until it comes up; answers whether it came up where inside says.
template <typename Inside>
bool releasedInside(LayoutContentControl& control, Inside inside) {
    const HWND window = control.window() ? control.window()->window : 0;
    SysPoint at = MouseInWindow(window);
    while (MouseStillDown()) {
        at = MouseInWindow(window);
        if (LayoutView* view = control.view())
            if (DocumentRecord* document = documentOfView(view))
                animateItemOutline(view, 1, 1, linkSourceOf(*document));
    }
    return inside(at);
}

// Whether the story layer takes the target as the box after the source: not a box of the
// source's chain, not a box whose own text would have to be merged in, not a box that
// may not change, and not a pair that the chain code refuses.
bool storyTakesNextBox(ItemObject* target, ItemObject* source) {
    if (target->kind != kItemTextBox || source->kind != kItemTextBox) return false;
    if (sameTextChain(target, source)) return false;
    if (target->editLock.locked() || itemDocumentLocked(target)) return false;
    const Story* story = storyOfTextBox(target);
    if (story && story->characterCount() > 0) return false;
    return !linkRefused(firstBoxOfChain(source), firstBoxOfChain(target));
}

bool moduleVetoesLink(ItemObject* target, ItemObject* source) {
    if (countHookHandlers(kHookLinkVeto) <= 0) return false;
    const LentObjectRef targetRef(target), sourceRef(source);
    LinkVetoHookBlock block{};
    block.target = targetRef.ref();
    block.source = sourceRef.ref();
    callHookHandlers(kHookAllModules, kHookLinkVeto, &block, 0, nullptr);
    return block.answer != 0;
}

}  // namespace

int32_t sharedTextLinkError(const DocumentRecord& document, bool masterMode, ItemObject* target, ItemObject* source) {
    bool sourceShared = false;
    for (ItemObject* at = source; at && !sourceShared; at = at->previousBox) sourceShared = textIsShared(at);
    const bool targetShared = textIsShared(target);
    if (!sourceShared && !targetShared) return 0;
    if (masterMode && (isAutomaticTextBox(document, source) || isAutomaticTextBox(document, target)))
        return kLinkAutomaticBoxMessage;
    return sourceShared && targetShared ? kLinkSharedTextMessage : 0;
}

namespace {

void redrawChain(LayoutView* view, ItemObject* box) {
    for (ItemObject* at = box ? firstBoxOfChain(box) : nullptr; at; at = at->nextBox) invalidateItemInView(view, at);
}

}  // namespace

bool linkingActive(const DocumentRecord& document) {
    return (document.interactionFlags & kInteractionLinking) != 0;
}

ItemObject* linkSourceOf(const DocumentRecord& document) {
    if (!linkingActive(document) || !document.linkSourceItem) return nullptr;
    // Compared by address only: a source that has gone is never touched.
    return findItemById(document.documentId, document.linkSourceId) == document.linkSourceItem
               ? document.linkSourceItem
               : nullptr;
}

bool linkSourceIsPage(const DocumentRecord& document) {
    return linkingActive(document) && !document.linkSourceItem && document.linkSourcePage > 0;
}

void endLinking(LayoutView* view, DocumentRecord& document) {
    ItemObject* source = linkSourceOf(document);
    const bool page = linkSourceIsPage(document);
    document.interactionFlags &= uint8_t(~kInteractionLinking);
    if (source || !page) {
        animateItemOutline(view, 0, 0, source);
    } else if (view && view->showsMasterPages()) {
        // The page's outline goes with its spread, redrawn.
        invalidateSpreadInView(*view, view->masterPage);
    }
    document.linkSourceItem = nullptr;
    document.linkSourceId = 0;
    document.linkSourcePage = 0;
}

void animateItemOutline(LayoutView* view, int16_t step, int16_t animate, ItemObject* item) {
    if (!view) return;
    if (animate) {
        const uint32_t now = TickCount();
        if (now - outlineStepTime < 2) return;
        outlinePhase = int16_t(outlinePhase + 2);
        if (outlinePhase > 8) outlinePhase = int16_t(outlinePhase - 8);
        outlineStepTime = now;
    } else if (step) {
        outlinePhase = 1;
        outlineStepTime = 0;
    }
    // Stepping redraws the item, and the view's pass draws the outline over it in its new
    // phase (drawLinkOutline); stopping redraws it without.
    if (item) {
        invalidateItemInView(view, item);
        return;
    }
    // A page source: the master spread it lies on.
    if (view->showsMasterPages()) invalidateSpreadInView(*view, view->masterPage);
}

int32_t apiAnimateItemOutline(uint32_t viewHandle, ItemObject* item, int16_t step, int16_t animate) {
    ApiCall call;
    LayoutView* view = lookupLayoutView(viewHandle);
    if (!view) return call.fail(kApiNoObject);
    if (!item || !isRegisteredItem(item)) return call.fail(kApiOutOfRange);
    animateItemOutline(view, step, animate, item);
    return 0;
}

Pattern linkOutlinePattern(int16_t phase) {
    // Diagonal stripes four pixels wide: each phase moves them one pixel along.
    Pattern pattern{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (((x + y + 8 - (phase & 7)) & 7) < 4) pattern.rows[y] |= uint8_t(0x80 >> x);
    return pattern;
}

bool linkOutlineRect(const LayoutView& view, const ItemObject* item, IntRect* out) {
    const double scale = view.viewScale() / 65536.0;
    DoubleRect b{};
    if (!item || !(scale > 0) || !itemDrawnBounds(item, scale, &b)) return false;
    IntPoint origin{0, 0};
    pageOriginInView(view, itemPageNumberInView(view, item), &origin);
    const auto edge = [](double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); };
    *out = {edge(std::floor(b.left) + origin.h), edge(std::floor(b.top) + origin.v), edge(std::ceil(b.right) + origin.h),
            edge(std::ceil(b.bottom) + origin.v)};
    return out->right > out->left && out->bottom > out->top;
}

bool linkSourcePageRect(const LayoutView& view, int16_t page, IntRect* out) {
    const DocumentRecord* document = view.document();
    const SpreadRecord* spread = nullptr;
    const PageEntry* entry = document && view.showsMasterPages() ? masterPageEntry(*document, page, &spread) : nullptr;
    const double scale = view.viewScale() / 65536.0;
    if (!entry || spread != spreadRecordAt(*document, view.masterPage) || !(scale > 0)) return false;
    IntPoint origin{0, 0};
    pageOriginInView(view, 1, &origin);
    const IntRect band = SpreadBandBounds(view, spread);
    const auto edge = [](double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); };
    const double left = entry->leftEdge / 65536.0 * scale, width = document->settings.pageWidth / 65536.0 * scale;
    *out = {edge(std::floor(left) + origin.h), edge(double(band.top) + origin.v), edge(std::ceil(left + width) + origin.h),
            edge(double(band.bottom) + origin.v)};
    return out->right > out->left && out->bottom > out->top;
}

void drawLinkOutline(LayoutView& view) {
    const DocumentRecord* document = view.document();
    if (!document || !linkingActive(*document)) return;
    ItemObject* source = linkSourceOf(*document);
    IntRect r{};
    if (source ? !linkOutlineRect(view, source, &r) : !linkSourcePageRect(view, document->linkSourcePage, &r)) return;
    PenState saved;
    PenStateSave(&saved);
    PenNormal();
    PenSetStandardColor(kStandardBlack);
    PortSetStandardBackColor(kStandardWhite);
    const Pattern pattern = linkOutlinePattern(outlinePhase);
    PenSetPattern(&pattern);
    FramePenRect(&r);
    PenStateRestore(&saved);
}

int32_t linkTargetError(ItemObject* target, ItemObject* source) {
    if (!target || target->kind != kItemTextBox) return 0;
    if (isAnchoredItem(target)) return kLinkAnchoredMessage;
    if (!source) return 0;
    ItemObject* targetTop = target;
    while (targetTop->parent) targetTop = targetTop->parent;
    ItemObject* sourceTop = source;
    while (sourceTop->parent) sourceTop = sourceTop->parent;
    return isAnchoredItem(targetTop) != isAnchoredItem(sourceTop) ? kLinkAnchoredMessage : 0;
}

namespace {

bool isOnMasterSpread(const DocumentRecord& document, const ItemObject* box) {
    return masterSpreadOfItem(document, box) != 0;
}

// Takes the box off its master page's automatic text box part (no undo step, as the
// link from a page source).
void dropAutomaticTextBox(LayoutView& view, DocumentRecord& document, ItemObject* box) {
    {
        UndoGroupScope group(0, 0, nullptr);
        document.pageInsertion.automaticTextBoxes.erase(box->itemId);
        setTextBoxFlag1(*box, false);
        setTextBoxFlag0(*box, false);
        registerMasterTextBoxes(document);
    }
    setDocumentModifiedState(document, 1);
    invalidateSpreadInView(view, view.masterPage);
}

// A press of the link tool on a box of a master page while that page is the source:
// released over the box, the box becomes the page's automatic text box (the one before
// loses the part) and the source moves on to it. A box with text of its own is refused
// with 39, an anchored one with 46; hook 301 may veto. The change is no undo step.
bool linkFromPageSource(LayoutContentControl& control, DocumentRecord& document, ItemObject* box) {
    LayoutView* view = control.view();
    if (MouseStillDown() && !releasedInside(control, [&](SysPoint at) { return control.itemAtPoint(at) == box; }))
        return false;
    const int16_t page = document.linkSourcePage;
    if (const int32_t error = linkTargetError(box, nullptr)) {
        ShowErrorMessage(error);
        return false;
    }
    if (const Story* story = storyOfTextBox(box); story && story->characterCount() > 0) {
        ShowErrorMessage(kLinkAutomaticBoxMessage);
        return false;
    }
    if (moduleVetoesLink(box, nullptr)) return false;
    {
        // Kind 0: the group records nothing.
        UndoGroupScope group(0, 0, nullptr);
        if (ItemObject* previous = masterAutomaticBox(document, page); previous && previous != box)
            dropAutomaticTextBox(*view, document, previous);
        // A box in a chain leaves it first: the automatic text box starts its own chain.
        if (box->previousBox || box->nextBox) breakTextChain(box, kTakeBoxOutOfChain, 1);
        const SpreadRecord* spread = nullptr;
        masterPageEntry(document, page, &spread);
        document.pageInsertion.automaticTextBoxes.insert(box->itemId);
        setTextBoxFlag1(*box, true);
        // Flag 0: the automatic text box of a page other than its spread's first.
        setTextBoxFlag0(*box, spread && page > spread->firstPageNumber);
        registerMasterTextBoxes(document);
    }
    setDocumentModifiedState(document, 1);
    invalidateSpreadInView(*view, view->masterPage);
    endLinking(view, document);
    setLinkSource(document, box);
    animateItemOutline(view, 1, 0, box);
    return true;
}

}  // namespace

int32_t linkToolCursor(const ItemObject* current, int32_t tool, int32_t none) {
    if (!current) return none;
    return isAnchoredItem(current) ? kCursorArrow : tool;
}

bool linkToolClick(LayoutContentControl& control, ItemObject* box, SysPoint client) {
    LayoutView* view = control.view();
    DocumentRecord* document = documentOfView(view);
    if (!document || (document->busyFlags & 1)) return false;
    DocumentSwitch current(document->documentIndex);
    const bool onItem = box != nullptr;
    if (box && box->kind != kItemTextBox) box = nullptr;
    // A box that shows a shared text box's content asks first: linking ends that sharing.
    if (box && !isAnchoredItem(box) && !unshareBoxBeforeLink(box)) return false;
    ItemObject* source = linkSourceOf(*document);
    // A source box that has gone ends linking.
    if (linkingActive(*document) && !source && !linkSourceIsPage(*document)) endLinking(view, *document);
    const bool masterMode = view->showsMasterPages();
    // A box source and the pressed box both lie on master pages, on the same master, or
    // neither does.
    if (box && source && (isOnMasterSpread(*document, box) != isOnMasterSpread(*document, source) ||
                          (isOnMasterSpread(*document, box) && box->spreadLink != source->spreadLink)))
        return false;
    if (masterMode && !onItem) {
        // A press on a master page's area: the page becomes the source, or stops being it.
        const int16_t page = masterPageAtPoint(control, client);
        if (page <= 0) return false;
        if (linkSourceIsPage(*document) && document->linkSourcePage == page) {
            endLinking(view, *document);
            return false;
        }
        if (source) {
            endLinking(view, *document);
            setViewCurrentItem(*view, nullptr);
        } else if (linkSourceIsPage(*document)) {
            endLinking(view, *document);
        }
        setLinkSourcePage(*document, page);
        animateItemOutline(view, 1, 0, nullptr);
        return false;
    }
    // Away from a master page's area the cursor tells the current item's anchoring.
    SetCursorById(linkToolCursor(view->currentItem(), kCursorLink, kCursorLinkNoItem));
    if (!box) return false;
    // A box off the page source's page ends that source; the box then starts anew.
    if (linkSourceIsPage(*document) && !boxOnMasterPage(*document, box, document->linkSourcePage))
        endLinking(view, *document);
    if (linkSourceIsPage(*document)) return linkFromPageSource(control, *document, box);
    if (!source) {
        if (isAnchoredItem(box)) return false;
        setLinkSource(*document, box);
        animateItemOutline(view, 1, 0, box);
        return false;
    }
    if (box == source) {
        endLinking(view, *document);
        return false;
    }
    // The link is made when the button comes up over the target.
    if (MouseStillDown() && !releasedInside(control, [&](SysPoint at) { return control.itemAtPoint(at) == box; }))
        return false;
    (void)client;
    if (source->nextBox == box) {
        animateItemOutline(view, 0, 0, source);
        setLinkSource(*document, box);
        animateItemOutline(view, 1, 0, box);
        return true;
    }
    // Every refusal comes before the undo step opens.
    if (const int32_t error = linkTargetError(box, source)) {
        ShowErrorMessage(error);
        return false;
    }
    if (const int32_t error = sharedTextLinkError(*document, view->showingMaster != 0, box, source)) {
        ShowErrorMessage(error);
        return false;
    }
    if (!storyTakesNextBox(box, source)) {
        ShowErrorMessage(kLinkRefusedMessage);
        return false;
    }
    if (moduleVetoesLink(box, source)) return false;
    // One undo step: a target in a chain leaves it first (its neighbours close up), then
    // the chain code links it right after the source and recomposes the chain.
    const int16_t action = beginUndoAction(kTextLinkKind, 0);
    if (box->previousBox || box->nextBox) breakTextChain(box, kTakeBoxOutOfChain, 1);
    const int32_t linked = linkTextBoxes(source, box, 1);
    if (action) endUndoAction();
    if (linked != 0 || source->nextBox != box) return false;
    flushPendingRecomposition(0);
    redrawChain(view, box);
    animateItemOutline(view, 0, 0, source);
    setLinkSource(*document, box);
    animateItemOutline(view, 1, 0, box);
    return true;
}

bool unlinkToolClick(LayoutContentControl& control, SysPoint client, uint16_t modifiers) {
    LayoutView* view = control.view();
    DocumentRecord* document = documentOfView(view);
    if (!document || (document->busyFlags & 1)) return false;
    DocumentSwitch current(document->documentIndex);
    ItemObject* box = view->currentItem();
    SetCursorById(linkToolCursor(box, kCursorUnlink, kCursorUnlinkNoItem));
    if (view->showsMasterPages()) {
        // Without a current box, a press released on a master page takes its automatic
        // text box off that part; with Shift an unlinked current automatic box leaves it.
        if (!box) {
            const int16_t page = masterPageAtPoint(control, client);
            ItemObject* automatic = page > 0 ? masterAutomaticBox(*document, page) : nullptr;
            if (!automatic) return false;
            if (MouseStillDown() &&
                !releasedInside(control, [&](SysPoint at) { return masterPageAtPoint(control, at) == page; }))
                return false;
            dropAutomaticTextBox(*view, *document, automatic);
            return true;
        }
        if ((modifiers & kModifierShift) && box->kind == kItemTextBox && !box->previousBox && !box->nextBox &&
            isAutomaticTextBox(*document, box)) {
            dropAutomaticTextBox(*view, *document, box);
            return true;
        }
    }
    if (!box || box->kind != kItemTextBox || (!box->previousBox && !box->nextBox)) return false;
    if (box->editLock.locked() || itemDocumentLocked(box)) return false;
    // With Shift the box leaves its chain and its neighbours close up; else the link at the
    // nearer port is cut. The chain code makes the cut one undo step, gives the part cut off
    // a new empty story and recomposes both parts.
    int16_t side = kTakeBoxOutOfChain;
    if (!(modifiers & kModifierShift)) {
        // The in-port at the box's top left, the out-port at its bottom right, in the
        // pixels of the box's row; the nearer decides.
        int64_t v = 0, h = 0;
        if (control.spreadAtPoint(client, &v, &h) != box->spreadLink) return false;
        const double scale = view->viewScale() / 65536.0;
        const double inV = box->outline[0] / 65536.0 * scale, inH = box->outline[1] / 65536.0 * scale;
        const double outV = box->outline[2] / 65536.0 * scale, outH = box->outline[3] / 65536.0 * scale;
        const bool nearIn = std::hypot(double(v) - inV, double(h) - inH) <= std::hypot(double(v) - outV, double(h) - outH);
        if (nearIn ? !box->previousBox : !box->nextBox) return false;
        side = nearIn ? kCutChainBeforeBox : kCutChainAfterBox;
        const double half = (scale <= 1.0 ? 20 : std::trunc(20 * scale)) / 2;
        const double portV = nearIn ? inV : outV, portH = nearIn ? inH : outH;
        const auto within = [&](SysPoint at) {
            int64_t atV = 0, atH = 0;
            return control.spreadAtPoint(at, &atV, &atH) == box->spreadLink && std::abs(double(atV) - portV) <= half &&
                   std::abs(double(atH) - portH) <= half;
        };
        if (!within(client)) return false;
        if (MouseStillDown() && !releasedInside(control, within)) return false;
    }
    ItemObject* const previous = box->previousBox;
    ItemObject* const next = box->nextBox;
    if (breakTextChain(box, side, 1) != 0) return false;
    redrawChain(view, previous);
    redrawChain(view, box);
    redrawChain(view, next);
    return true;
}
