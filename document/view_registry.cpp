/*
 * Gives each layout view its scale and scroll state, its link to a document and its place in a
 * registry that hands out handles. A view attached to a document is registered as its listener:
 * notices come in through the listener methods, which drop cached redraw data where needed and
 * pass the change on to redrawing or to the view's controls. Scale changes go through
 * setViewScale, which keeps drawing scale, zoom and row height in step. The registry owns the
 * views; the create and destroy functions wrap it and raise hooks, so a view should come and go
 * through them. The api entries at the end take handles and turn a stale one into an error code.
 */
#include "document/view_registry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "document/document_record.h"
#include "document/document_settings_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "document/layout_type_table.h"
#include "document/layout_view.h"
#include "document/page_setup_values.h"
#include "document/print_layout_type.h"
#include "document/project_window_context.h"
#include "document/rulers.h"
#include "document/startup_stage.h"
#include "document/view_control.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "resources/document_lookups.h"
#include "text/composition/recomposition_queue.h"
#include "text/editing/text_selection.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"

// The accessor holds no value of its own: both calls go straight to the view, so it must not be
// used after its view is gone.
int32_t ViewValueAccessor::get() const { return view_->accessorValue; }
void ViewValueAccessor::set(int32_t value) { view_->accessorValue = value; }

bool isWindowlessDocument(const DocumentRecord& record) { return record.standaloneView != nullptr; }

// setViewScale reads this: the screen's scale limit is not applied for kDrawOffscreen or
// kDrawToDevice.
int16_t drawingTarget = kDrawForScreen;
uint8_t exportJobMode = 0;
uint8_t pagePaintInProgress = 0;
Fixed screenScaleFactor = kFixedOne;

Fixed screenScaleLimit() { return screenScaleLimitFor(screenScaleFactor); }

// Divides the base by the factor, cuts the result down to whole hundredths and caps it at 8.0. A
// factor of 2.0 gives 4.6156, cut to 461 hundredths, so about 4.61; a factor of 1.0 gives 9.23,
// which the cap brings to 8.0. A factor of 0 or less counts as 1.0.
Fixed screenScaleLimitFor(Fixed factor) {
    constexpr Fixed kScreenLimitBase = 0x93B2E;  // 9.2312
    constexpr Fixed kScaleCeiling = 0x80000;     // 8.0
    const Fixed t = FixedDivide(kScreenLimitBase, factor > 0 ? factor : kFixedOne);
    const auto hundredths = static_cast<int16_t>((int64_t{t} * 100) >> 16);
    const Fixed limit = static_cast<Fixed>(int32_t{hundredths} * 0x10000 / 100);
    return std::min(limit, kScaleCeiling);
}

// The height in points, as Fixed, that setViewScale turns into the row height. It stays at 792
// points without a record, without a page setup or with a height that is not positive.
Fixed spreadBandHeight(const DocumentRecord* record) {
    Fixed points = 792 * kFixedOne;
    if (record)
        if (const PageSetupValues* page = printLayoutPage(record->documentId))
            if (page->height > 0) points = page->height;
    return points;
}

namespace {

// The scale factor the view's drawing scale is the zoom times.
Fixed scaleFactorOf(const DocumentRecord* record) {
    // Always positive, because setViewScale divides by it to get the zoom.
    const Fixed factor = documentScaleFactor(record);
    return factor > 0 ? factor : kFixedOne;
}

// Whether a record still stands in the document table (a view may outlive a test's table).
bool recordIsLive(int32_t id, const DocumentRecord* record) {
    // The pointer is only compared with the table's answer, never followed, so a record that is
    // already gone can be asked about.
    return record && documentTableBuilt() && documentById(documentTable(), id) == record;
}

// A stored scale of 0 or less (a record is taken as it stands) shows the layout at full
// size: no file makes the view divide by a zero row.
Fixed storedScaleOf(const DocumentSettingsRecord& record) { return record.scale > 0 ? record.scale : kFixedOne; }

}  // namespace

// The document is attached first, since the setup reads its scale factor and makeToolHandler looks
// at whether it is windowless. The values come from the default settings, not from the document's
// own. Without a document no setup is done.
LayoutView::LayoutView(int32_t documentId, DocumentRecord* document) : documentId_(documentId) {
    if (!document) return;
    attachTo(document);
    setUpViewFromSettings(*defaultDocumentSettings());
}

// The listener base starts fresh because the copy must be registered with the document itself,
// which the assignment does through attachTo. The tool handler points back to its view, so the
// copy gets its own.
LayoutView::LayoutView(const LayoutView& source) : DocumentListener(), documentId_(-1) {
    *this = source;
    makeToolHandler();
}

// Copies what the view shows, but not its controls, tool handler or value accessor, which belong
// to one view. Without the self check, detach would clear document_ before it is read again from
// the same object. Detaching must also come before documentId_ is overwritten, as it finds the old
// record by that id.
LayoutView& LayoutView::operator=(const LayoutView& source) {
    if (this == &source) return *this;
    detach();
    viewFlags = source.viewFlags;
    savedDisplayFlags = source.savedDisplayFlags;
    viewFlags2 = source.viewFlags2;
    layoutKind = source.layoutKind;
    linkedView = source.linkedView;
    scale = source.scale;
    currentItem_ = source.currentItem_;
    savedCurrentItem = source.savedCurrentItem;
    verticalScroll = source.verticalScroll;
    verticalScrollLimit = source.verticalScrollLimit;
    horizontalScroll = source.horizontalScroll;
    horizontalScrollLimit = source.horizontalScrollLimit;
    pagesPaletteScroll[0] = source.pagesPaletteScroll[0];
    pagesPaletteScroll[1] = source.pagesPaletteScroll[1];
    firstVisibleRow = source.firstVisibleRow;
    lastVisibleRow = source.lastVisibleRow;
    rowHeight = source.rowHeight;
    masterPage = source.masterPage;
    showingMaster = source.showingMaster;
    // The saved scale and scroll are taken only from a source that shows a master; otherwise this
    // view keeps the ones it has.
    if (source.showingMaster) {
        savedScale = source.savedScale;
        savedVerticalScroll = source.savedVerticalScroll;
        savedHorizontalScroll = source.savedHorizontalScroll;
    }
    changeFlags = source.changeFlags;
    zoom = source.zoom;
    scrollPage_ = source.scrollPage_;
    // Copied separately because a source without a document may still carry an id; attachTo sets
    // it again when there is a document.
    documentId_ = source.documentId_;
    if (source.document_) attachTo(source.document_);
    return *this;
}

LayoutView::~LayoutView() {
    // A control that still shows the view (a window that outlives its document's view)
    // forgets it, so that it never reaches a destroyed view.
    const std::set<ViewControl*> shown = std::exchange(controls, {});
    // The walk runs over a local set with the member already emptied, so a control that
    // unregisters itself during the call cannot disturb the loop.
    for (ViewControl* control : shown) control->viewDestroyed(this);
    detach();
    ToolHandlerDestroy(toolHandler);
    delete valueAccessor;
}

// Does not undo an earlier attachment: a view that already has a document must be detached first,
// or it stays registered with the old one.
void LayoutView::attachTo(DocumentRecord* document) {
    document_ = document;
    documentId_ = document->documentId;
    addDocumentListener(*document, this);
}

// Unregisters only from a record still in the document table, so a view may outlive its document.
// The id is kept, and a second call does nothing.
void LayoutView::detach() {
    if (recordIsLive(documentId_, document_)) removeDocumentListener(*document_, this);
    document_ = nullptr;
}

// Answers null when memory runs out, so a view's toolHandler can be null even after
// makeToolHandler.
ToolHandler* ToolHandlerCreate(LayoutView* view) { return new (std::nothrow) ToolHandler{view}; }

void ToolHandlerDestroy(ToolHandler* handler) { delete handler; }

// Can be called repeatedly: an existing handler is kept. A view of a windowless document gets
// none, while a view without a document does.
void LayoutView::makeToolHandler() {
    if (toolHandler || (document_ && isWindowlessDocument(*document_))) return;
    toolHandler = ToolHandlerCreate(this);
}

// Takes a drawing scale, that is the zoom times the document's scale factor. An unchanged scale
// returns early and leaves zoom and row height alone, so callers that need both worked out again
// set scale to 0 first.
void LayoutView::setViewScale(Fixed requested) {
    const Fixed factor = scaleFactorOf(document_);
    const Fixed maxScale = FixedMultiply(screenScaleLimit(), factor);
    // The limit is applied before the comparison below, so repeated requests above it settle on
    // the same scale and change nothing.
    if (requested > maxScale && drawingTarget != kDrawOffscreen && drawingTarget != kDrawToDevice)
        requested = maxScale;
    if (requested == scale) return;
    scale = requested;
    zoom = FixedDivide(requested, factor);
    // The band less 2.5 points, scaled, plus 3.5 pixels; at 100 % the band plus a pixel.
    const Fixed band = spreadBandHeight(document_);
    // With a band of 792 points, a scale of 0.5 gives 789.5 * 0.5 + 3.5 = 398.25, so 398 pixels; a
    // scale of 1.0 gives 793.
    const int64_t pitch = requested == kFixedOne
                              ? (int64_t{band} + 0x10000) >> 16
                              : (int64_t{FixedMultiply(band - 0x28000, requested)} + 0x38000) >> 16;
    // At least one pixel: pages are found by dividing by it.
    rowHeight = static_cast<int16_t>(std::clamp<int64_t>(pitch, 1, INT16_MAX));
}

// Resets the view and then loads the record. The flag words are zeroed before unpacking, so no bit
// of an earlier state survives it.
void LayoutView::setUpViewFromSettings(const DocumentSettingsRecord& record) {
    linkedView = nullptr;
    viewFlags = 0;
    savedDisplayFlags = 0;
    viewFlags2 = 0;
    changeFlags = ViewChangeFlags{};
    unpackViewState(*this, record);
    // Done after unpacking, so these bits do not depend on what the record holds.
    viewFlags = (viewFlags & ~0xD000u) | kViewSetUp;
    // Makes the next call run in full. The stored scale is used as a zoom here: stored 1.0 with a
    // document factor of 2.0 gives a drawing scale of 2.0 and a zoom of 1.0.
    scale = 0;
    setViewScale(FixedMultiply(storedScaleOf(record), scaleFactorOf(document_)));
    // The two low bits are those in which showMasterPage keeps kViewModeA and kViewPageArithmetic
    // for the way back; nothing is saved yet.
    savedDisplayFlags &= ~3u;
    viewFlags2 &= ~0x3FFFu;
    savedVerticalScroll = kSavedVerticalScrollStart;
    savedHorizontalScroll = kSavedHorizontalScrollStart;
    // Document pages are shown: the master flag goes with the master page number.
    masterPage = 0;
    showingMaster = 0;
    makeToolHandler();
}

// Does not itself reset the link, the change flags or the master page state, as
// setUpViewFromSettings does.
void LayoutView::restoreFromSettings(const DocumentSettingsRecord& record) {
    unpackViewState(*this, record);
    // Unpacking put the stored scale in place already; cleared, the scale is set again
    // in full, so the zoom and the row height follow it.
    scale = 0;
    // Taken as the drawing scale itself, without the document's factor: stored 1.0 with a factor
    // of 2.0 gives a zoom of 0.5.
    setViewScale(storedScaleOf(record));
}

// ORs the document's merged flags into the view's byte by byte, so a flag once set here stays set.
// This relies on both having the same layout. Without a document the view's own flags are answered
// as they are.
ViewChangeFlags& LayoutView::mergeViewChangeFlags() {
    if (document_) {
        const auto* from = reinterpret_cast<const uint8_t*>(mergeDocumentChangeFlags(*document_));
        auto* to = reinterpret_cast<uint8_t*>(&changeFlags);
        for (size_t i = 0; i < sizeof changeFlags; ++i) to[i] |= from[i];
    }
    return changeFlags;
}

void LayoutView::setViewLayoutKind(uint32_t code) {
    uint8_t buffer[kPresetSettingsCopySize];
    PresetCopySettings(code, buffer);
    // The preset's flags, 8 bytes into the copy, replace the view's change flags rather than being
    // ORed in as in mergeViewChangeFlags.
    std::memcpy(&changeFlags, buffer + 8, sizeof changeFlags);
    layoutKind = code;
}

// Made on first use and owned by the view, whose destructor deletes it; callers must not.
ViewValueAccessor* LayoutView::viewValueAccessor() {
    if (!valueAccessor) valueAccessor = new ViewValueAccessor(this);
    return valueAccessor;
}

// Any change but a composition may change what typing's redraw records show.
void LayoutView::documentRefresh() {
    ++refreshCount_;
    clearEditCacheUnlessSuspended(deferredCompositionSet());
}
void LayoutView::linesRecomposed(int32_t ref, int32_t, int32_t) {
    const auto* record = static_cast<const TextChangeRecord*>(ObjectFromRef(ObjectRef(ref)));
    if (!record || !record->firstBox || !document_) return;
    constexpr int kChainStepLimit = 1 << 20;  // a damaged chain that loops ends the walk
    int steps = 0;
    // Both ends are included: in a chain A, B, C, D with firstBox B and lastBox C, B and C are
    // redrawn. A null lastBox limits the work to the first box. Boxes of another document are
    // passed over, but the walk goes on through them.
    for (ItemObject* box = record->firstBox; box && steps < kChainStepLimit; box = box->nextBox, ++steps) {
        if (documentOfItem(box) == document_) redrawItem(this, box, kItemCompositionEvent, 0);
        if (box == record->lastBox || !record->lastBox) break;
    }
}
void LayoutView::itemChanged(ItemObject* item, int32_t event, int32_t flag) {
    if (event != kItemCompositionEvent) clearEditCacheUnlessSuspended(deferredCompositionSet());
    redrawItem(this, item, event, flag);
}
void LayoutView::itemTouched(ItemObject* item) {
    clearEditCacheUnlessSuspended(deferredCompositionSet());
    invalidateItemInView(this, item);
}
// Only the item's frame is redrawn, and the edit cache is left as it is.
void LayoutView::itemSelectionNotice(ItemObject* item, int32_t) {
    if (item) invalidateItemRegion(this, kItemRegionFrame, item);
}
void LayoutView::guideChanged(int16_t kind, const GuideRecord& record, int32_t position) {
    viewControlsGuideChanged(*this, kind, record, position);
}
void LayoutView::rulerOriginChanged(int32_t) { viewControlsBroadcast9(*this); }
void LayoutView::itemRegionChanged(ItemObject* item, const RegionRef* region, int32_t) {
    clearEditCacheUnlessSuspended(deferredCompositionSet());
    viewControlsInvalidateItemArea(*this, item, region);
}
// On a master page, a removed text box that still has its spread gets its frame area invalidated
// before the base handles the notice. The base receives every notification, whatever its type.
void LayoutView::applyNotification(const DocumentNotification& notification) {
    if (const auto* removed = dynamic_cast<const TextBoxRemovedNotification*>(&notification))
        if (showsMasterPages() && removed->box() && removed->box()->spreadLink)
            invalidateItemRegion(this, kItemRegionFrame, removed->box());
    DocumentListener::applyNotification(notification);
}
void LayoutView::compositionNotice() { ++windowUpdateCount_; }
void LayoutView::displayChanged() {
    documentRefresh();
    viewControlsBroadcast9(*this);
}
void LayoutView::viewSettingNotice(int32_t value) { viewControlsBroadcast3(*this, value); }

void spreadItemExtents(const SpreadRecord&, int32_t, int32_t, Fixed* first, Fixed* second) {
    *first = 0;
    *second = 0;
}

ViewRegistry::ViewRegistry() = default;
ViewRegistry::~ViewRegistry() = default;

LayoutView* ViewRegistry::create(int32_t documentId, DocumentRecord* document) {
    return adopt(std::make_unique<LayoutView>(documentId, document));
}

// Takes the most recently freed slot before adding one; a reused slot keeps the generation that
// destroy moved on, so old handles to it stay invalid. Growing slots_ moves only the owning
// pointers, so views keep their addresses.
LayoutView* ViewRegistry::adopt(std::unique_ptr<LayoutView> view) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[index].view = std::move(view);
    return slots_[index].view.get();
}

// A null or unknown view is ignored.
void ViewRegistry::destroy(LayoutView* view) {
    for (uint32_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (!view || slot.view.get() != view) continue;
        // The view is held here until the function returns, so its destructor runs when the slot
        // is already empty with a new generation, and code called from it can no longer find the
        // view by handle.
        std::unique_ptr<LayoutView> gone = std::move(slot.view);
        // Generation 0 never names a view: a handle always has a non-zero high byte.
        slot.generation = static_cast<uint8_t>(slot.generation == 0xFF ? 1 : slot.generation + 1);
        free_.push_back(i);
        return;
    }
}

bool ViewRegistry::holds(const LayoutView* view) const { return view && handleOf(view) != 0; }

// Packs the generation into the high byte and the slot index plus one into the low 24 bits: slot 2
// at generation 3 gives 0x03000003. The added one keeps the low part from being 0, and 0 means no
// view.
ViewHandle ViewRegistry::handleOf(const LayoutView* view) const {
    if (!view) return 0;
    for (uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].view.get() == view) return (uint32_t(slots_[i].generation) << 24) | (i + 1);
    return 0;
}

// Undoes handleOf: 0x03000003 leads to slot 2 and is answered only while that slot is at
// generation 3. Once the view is destroyed the slot is at 4, and the same handle gives null.
LayoutView* ViewRegistry::find(ViewHandle handle) const {
    const uint32_t index = (handle & 0xFFFFFFu);
    if (index == 0 || index > slots_.size()) return nullptr;
    const Slot& slot = slots_[index - 1];
    return slot.generation == (handle >> 24) ? slot.view.get() : nullptr;
}

// Holds because each slot either has a view or is listed in free_.
size_t ViewRegistry::size() const { return slots_.size() - free_.size(); }

// A separate list in slot order, which is not creation order once slots are reused. It does not
// follow later changes, so a view destroyed during a walk leaves a dangling pointer in it.
std::vector<LayoutView*> ViewRegistry::views() const {
    std::vector<LayoutView*> out;
    out.reserve(slots_.size());
    for (const Slot& s : slots_)
        if (s.view) out.push_back(s.view.get());
    return out;
}

void forgetItemInView(LayoutView& view, const ItemObject* item) {
    // No redraw: the item is going, and the view draws no mark for it again.
    if (item && view.currentItem() == item) view.setCurrentItem(nullptr);
}

void ViewRegistry::forgetItem(const ItemObject* item) {
    if (!item) return;
    for (const Slot& s : slots_) {
        if (!s.view) continue;
        forgetItemInView(*s.view, item);
        // Cleared too, since showMasterPage can make the saved item current again on the way back
        // to the document pages.
        if (s.view->savedCurrentItem == item) s.view->savedCurrentItem = nullptr;
    }
}

ViewRegistry& viewRegistry() {
    static ViewRegistry registry;
    return registry;
}

namespace {

// Hooks 688 and 689 carry {0, 0, a, b}.
void raiseViewHook(int16_t hook, uint32_t a, uint32_t b) {
    uint32_t block[4] = {0, 0, a, b};
    callHookHandlers(kHookAllModules, hook, block, 0, nullptr);
}

}  // namespace

LayoutView* createLayoutView(ViewRegistry& registry, int32_t documentId) {
    if (documentId == -1 || !documentTableBuilt()) return nullptr;
    DocumentRecord* record = documentById(documentTable(), documentId);
    return record ? createLayoutViewOf(registry, *record) : nullptr;
}

// The layout kind is set before the announcement, so hook handlers meet a view that is set up and
// already has a handle.
LayoutView* createLayoutViewOf(ViewRegistry& registry, DocumentRecord& record) {
    LayoutView* view = registry.create(record.documentId, &record);
    view->setViewLayoutKind(static_cast<uint32_t>(record.settings.fileTypeCode));
    announceLayoutView(registry, view);
    return view;
}

// The copy starts with no controls and is registered as a listener of the source's document.
LayoutView* createLayoutViewCopy(ViewRegistry& registry, const LayoutView& source) {
    LayoutView* view = registry.adopt(std::make_unique<LayoutView>(source));
    announceLayoutView(registry, view);
    return view;
}

void announceLayoutView(ViewRegistry& registry, LayoutView* view) {
    if (!view) return;
    raiseViewHook(kHookViewCreated, static_cast<uint32_t>(view->documentId()), registry.handleOf(view));
}

// The hook is raised while the handle still leads to the view, so handlers can look it up. A view
// that this registry does not hold is left alone and raises nothing.
void destroyLayoutView(ViewRegistry& registry, LayoutView* view) {
    const ViewHandle handle = registry.handleOf(view);
    if (handle == 0) return;
    raiseViewHook(kHookViewDestroyed, handle, 0);
    registry.destroy(view);
}

LayoutView* lookupLayoutView(ViewRegistry& registry, ViewHandle handle) { return registry.find(handle); }
LayoutView* lookupLayoutView(ViewHandle handle) { return viewRegistry().find(handle); }
ViewHandle viewHandle(const LayoutView* view) { return viewRegistry().handleOf(view); }

// The cases are tried in order. The scrap and windowless documents answer the record's own view,
// which may be null. Otherwise a view found in a project window decides: if the registry does not
// hold it the answer is null, with no fall back to the record's view. Only without one does
// layoutFlag let the record's view through.
LayoutView* layoutViewOfDocument(DocumentRecord* record) {
    if (!record) return nullptr;
    if (record->documentIndex == scrapDocumentIndex || isWindowlessDocument(*record)) return record->layoutView;
    if (LayoutView* shown = projectWindowViewOf(record)) return viewRegistry().holds(shown) ? shown : nullptr;
    if (record->layoutFlag) return record->layoutView;
    return nullptr;
}

namespace {

LayoutView* viewOfHandle(ViewHandle handle) { return handle ? lookupLayoutView(handle) : nullptr; }

// The entries that answer one value of a view: 4 for a null or unregistered view, 5 for
// a null out.
template <class T, class Get>
int32_t answerOfView(ViewHandle handle, T* out, Get get) {
    ApiCall call;
    LayoutView* view = viewOfHandle(handle);
    if (!view) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = get(*view);
    return 0;
}

}  // namespace

// A document that no view shows is not an error: the call succeeds and stores handle 0.
int32_t apiLayoutViewOfDocumentId(DocumentId id, ViewHandle* out) {
    ApiCall call;
    DocumentRecord* record = id == -1 || !documentTableBuilt() ? nullptr : documentById(documentTable(), id);
    if (!record) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = viewHandle(layoutViewOfDocument(record));
    return 0;
}

int32_t apiViewCurrentItem(ViewHandle handle, ItemObject** out) {
    return answerOfView(handle, out, [](const LayoutView& v) { return v.currentItem(); });
}

// Not built on answerOfView, because out is checked first and set to -1 before the handle is
// looked up; a bad handle therefore leaves -1 in it.
int32_t apiViewDocumentId(ViewHandle handle, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = -1;
    LayoutView* view = viewOfHandle(handle);
    if (!view) return call.fail(kApiNoObject);
    *out = view->documentId();
    return 0;
}

int32_t apiViewZoom(ViewHandle handle, Fixed* out) {
    return answerOfView(handle, out, [](const LayoutView& v) { return v.zoom; });
}

int32_t apiSetViewZoom(ViewHandle handle, Fixed zoom) {
    ApiCall call;
    LayoutView* view = viewOfHandle(handle);
    if (!view) return call.fail(kApiNoObject);
    // Only the stored zoom: the drawing scale follows at the next change of scale.
    view->zoom = zoom;
    return 0;
}

int32_t apiViewWindowHandle(ViewHandle handle, uint32_t* out) {
    return answerOfView(handle, out, [](const LayoutView& v) { return viewWindowHandle(v); });
}
