#include "view/layout_content_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/view_pages.h"
#include "geometry/region_ref.h"
#include "fileformat/picture_device.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_box_drawing.h"
#include "text/composition/edit_redraw_cache.h"
#include "items/item_copy.h"
#include "items/item_delete.h"
#include "items/item_geometry_services.h"
#include "items/item_action_scope.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/item_queries.h"
#include "items/keyed_registry.h"
#include "items/spread_window_drawing.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/ui/picture_content_tracker.h"
#include "toolbox/render_canvas.h"
#include "items/ui/item_move_tracker.h"
#include "modules/app_preferences.h"
#include "toolbox/alerts.h"
#include "toolbox/bitmaps.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/interface_requests.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"
#include "view/layout_view_geometry.h"
#include "view/selection_marks.h"
#include "view/layout_window_proc.h"
#include "view/ruler_controls.h"
#include "view/view_click_tests.h"
#include "view/view_cursor.h"
#include "view/view_hit_tests.h"
#include "view/view_scrolling.h"
#include "view/view_zoom.h"

namespace {

// What the control shows where no spread lies: the paper white of the window.
constexpr RectStyle kContentBackground{1, 0, 0, 0};

// The program's key codes that the content control reads.
enum : int32_t {
    kKeyBackspace = 8, kKeyPageUp = 33, kKeyPageDown = 34, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39,
    kKeyDown = 40, kKeyDelete = 46, kKeyDeleteCharacter = 127, kKeyComma = 188, kKeyPeriod = 190,
};
// The picture's scale keys: Control, Alt and Shift with '.' (enlarge) or ',' (reduce).
constexpr uint16_t kScaleKeyModifiers = kModifierControl | kModifierOption | kModifierShift;
constexpr int32_t kHandCursor = 3;
// The modifier keys themselves, and the auto-repeat bit of a key message.
constexpr WPARAM kShiftKey = 16, kControlKey = 17, kMenuKey = 18;
constexpr LPARAM kAutoRepeatBit = LPARAM{1} << 30;

DocumentIndex indexOfView(const LayoutView& view) {
    if (!documentTableBuilt()) return kNoDocument;
    return documentTable().documentIndexOfId(view.documentId());
}

int32_t spreadRows(const LayoutView& view) {
    const DocumentRecord* record = view.document();
    return record ? std::max<int32_t>(spreadCountOf(*record, false), 0) : 0;
}

}  // namespace

uint16_t heldModifiers() {
    uint16_t m = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) m |= kModifierShift;
    if (GetKeyState(VK_CONTROL) & 0x8000) m |= kModifierControl;
    if (GetKeyState(VK_MENU) & 0x8000) m |= kModifierOption;
    return m;
}

// The control's answers to its view.
class LayoutContentControl::Interface : public ControlViewInterface {
public:
    explicit Interface(LayoutContentControl& control) : ControlViewInterface(control), content_(control) {}
    void redrawChangedItem(ItemObject* item, int32_t, int32_t) override { content_.invalidateItemArea(item); }
    void invalidateAll() override {
        clearEditCacheUnlessSuspended(deferredCompositionSet());
        invalidateControl(&content_);
    }
    void invalidateItem(int32_t event, ItemObject* item) override {
        // A box being typed in redraws no more than its recorded area after a composition.
        if (event == kItemCompositionEvent && content_.invalidateEditArea(item)) return;
        content_.invalidateItemArea(item);
    }
    void invalidateItemArea(ItemObject* item, const RegionRef* area) override { content_.invalidateSpreadArea(item, area); }
    void viewScrolled(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed, int32_t mode) override {
        content_.scrollContent(oldH, oldV, page, changed, mode);
    }
    void repaintNow() override { content_.repaintNow(); }
    void contentRect(IntRect* out) override {
        if (out) content_.contentRect(out);
    }

private:
    LayoutContentControl& content_;
};

LayoutContentControl::LayoutContentControl(LayoutView* view, DrawingPort* window) : ViewKeepingControl(nullptr, window) {
    auto interface = std::make_unique<Interface>(*this);
    interface_ = interface.get();
    setViewInterface(std::move(interface));
    grownBounds_ = rect();
    makeControlDevice([](DrawingPort* port) -> std::unique_ptr<PictureDevice> {
        return port ? std::make_unique<DcPictureDevice>(port->dc) : nullptr;
    });
    setView(view);
}

LayoutContentControl::~LayoutContentControl() {
    setView(nullptr);
    releaseControlDevice();
}

void LayoutContentControl::setView(LayoutView* view) {
    if (view == this->view()) return;
    // The old view draws into this window no more.
    if (LayoutView* old = this->view(); old && old->port() == window()) old->setPort(nullptr);
    setControlView(view);
    if (view && window()) view->setPort(window());
}

int32_t LayoutContentControl::viewDocumentId() const { return view() ? view()->documentId() : -1; }

void LayoutContentControl::contentRect(IntRect* out) const { rectInPort(out); }

void LayoutContentControl::rectChanged(const IntRect& oldRect) {
    const IntRect& r = rect();
    if (view() && (r.right - r.left > oldRect.right - oldRect.left || r.bottom - r.top > oldRect.bottom - oldRect.top)) {
        grownBounds_ = r;
        boundsGrew();
    }
    moveControl(oldRect);
}

// Rows are numbered from 1: row r lies (r - 1) band heights below the top of the pages.
void LayoutContentControl::updateVisibleRows() {
    if (LayoutView* v = view()) visiblePageRange(*v);
}

void LayoutContentControl::drawRow(int32_t row) {
    LayoutView& v = *view();
    PictureDevice* device = renderDevice();
    const SpreadRecord* spread = viewSpreadRecord(&v, static_cast<int16_t>(row));
    if (!device || !spread) return;
    // A window with a raster of its own gets the spread drawn straight onto it.
    if (DrawingPort* port = window(); port && surfaceOfWindow(port)) {
        LayoutView* viewPointer = &v;
        drawSpreadInWindow(static_cast<int16_t>(row), &viewPointer, port);
        return;
    }
    const int64_t rowTop = v.showsMasterPages() ? 0 : int64_t{row - 1} * std::max<int16_t>(v.rowHeight, 1);
    DeviceTransform t = kIdentityTransform;
    t.tx = rect().left - double(v.horizontalScroll);
    t.ty = rect().top + double(rowTop - v.verticalScroll);
    device->setTransform(t);
    drawSpreadItems(*spread, v, *device);
}

void LayoutContentControl::invalidateItemArea(const ItemObject* item) {
    LayoutView* v = view();
    if (!v || !window()) return;
    if (!item) {
        invalidateControl(this);
        return;
    }
    const double scale = v->viewScale() / 65536.0;
    DoubleRect b;
    if (!(scale > 0) || !itemDrawnBounds(item, scale, &b)) return;
    const int16_t row = itemRowInView(*v, item);
    if (row == 0) return;
    // The drawing reaches a pixel past the bounds; the selection handles reach the scale,
    // rounded up, and one more.
    const double grow = std::ceil(scale) + 2;
    double x = 0, y = 0;
    viewRowOrigin(*v, row, &x, &y);
    auto edge = [](double value) { return clampToShort(static_cast<int64_t>(std::clamp(value, -1e9, 1e9))); };
    const IntRect area{edge(std::floor(x + b.left - grow)), edge(std::floor(y + b.top - grow)),
                       edge(std::ceil(x + b.right + grow)), edge(std::ceil(y + b.bottom + grow))};
    invalidateViewRect(*v, row, area);
}

bool LayoutContentControl::invalidateEditArea(const ItemObject* item) {
    LayoutView* v = view();
    const EditRedrawRecord* record = v && window() ? editRedrawRecord(deferredCompositionSet(), item, *v) : nullptr;
    const int16_t row = record ? itemRowInView(*v, item) : 0;
    if (row == 0) return false;
    const double scale = v->viewScale() / 65536.0;
    double x = 0, y = 0;
    viewRowOrigin(*v, row, &x, &y);
    auto edge = [](double value) { return clampToShort(static_cast<int64_t>(std::clamp(value, -1e9, 1e9))); };
    // The area's pixels, rounded inwards: the redraw must lie within the recorded area.
    const IntRect area{edge(std::ceil(x + record->area[0] * scale)), edge(std::ceil(y + record->area[1] * scale)),
                       edge(std::floor(x + record->area[2] * scale)), edge(std::floor(y + record->area[3] * scale))};
    invalidateViewRect(*v, row, area);
    return true;
}

void LayoutContentControl::invalidateSpreadArea(const ItemObject* item, const RegionRef* area) {
    LayoutView* v = view();
    IntRect b{};
    if (!v || !window() || !item || !area || regionRefIsUnusable(area) || regionRefIsEmpty(area) ||
        !regionRefBounds(area->kind, area->region, &b))
        return;
    const double scale = v->viewScale() / 65536.0;
    const int16_t row = itemRowInView(*v, item);
    if (!(scale > 0) || row == 0) return;
    double x = 0, y = 0;
    viewRowOrigin(*v, row, &x, &y);
    auto edge = [](double value) { return clampToShort(static_cast<int64_t>(std::clamp(value, -1e9, 1e9))); };
    const IntRect pixels{edge(std::floor(x + b.left * scale) - 1), edge(std::floor(y + b.top * scale) - 1),
                         edge(std::ceil(x + b.right * scale) + 1), edge(std::ceil(y + b.bottom * scale) + 1)};
    invalidateViewRect(*v, row, pixels);
}

void LayoutContentControl::drawVisibleRows() {
    LayoutView& v = *view();
    PictureDevice* device = renderDevice();
    if (!device) return;
    DeviceTransform t = kIdentityTransform;
    t.tx = rect().left;
    t.ty = rect().top;
    device->setTransform(t);
    device->drawStyledRect({0, 0, double(rect().right - rect().left), double(rect().bottom - rect().top)},
                           kContentBackground);
    updateVisibleRows();
    for (int32_t row = v.firstVisibleRow; row <= v.lastVisibleRow; ++row) drawRow(row);
    device->setTransform(t);
}

void LayoutContentControl::draw(WPARAM wParam, LPARAM lParam) {
    LayoutView* v = view();
    if (!v) return;
    DocumentSwitch documentSwitch(indexOfView(*v));
    drawArguments_[0] = wParam;
    drawArguments_[1] = static_cast<WPARAM>(lParam);
    CursorSave();
    SetCursorById(-1);
    LayoutViewControl* previous = currentViewControl();
    setCurrentViewControl(this);
    drawVisibleRows();
    drawCurrentItemMarks();
    setCurrentViewControl(previous);
    CursorRestore();
}

void LayoutContentControl::drawCurrentItemMarks() {
    if (!window() || !view()->currentItem()) return;
    // The marks lie in the view's pixels, whose origin is the control's top left.
    PortStateGuard state;
    PortSetCurrent(window());
    PortSetOrigin(static_cast<int16_t>(-rect().left), static_cast<int16_t>(-rect().top));
    drawMarksAfterPass(*view());
}

void LayoutContentControl::scrollContent(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed, int32_t mode) {
    LayoutView* v = view();
    DrawingPort* port = window();
    if (!v || !port) return;
    const int64_t dh64 = int64_t{oldH} - v->horizontalScroll, dv64 = int64_t{oldV} - v->verticalScroll;
    if (dh64 == 0 && dv64 == 0) return;
    if (changed) *changed = 0;
    IntRect r;
    rectInPort(&r);
    // A move of the control's size or more uncovers everything.
    const int32_t dh = static_cast<int32_t>(std::clamp<int64_t>(dh64, -0x7FFF, 0x7FFF));
    const int32_t dv = static_cast<int32_t>(std::clamp<int64_t>(dv64, -0x7FFF, 0x7FFF));
    HRGN exposed = 0;
    // Showing one spread at a time, a move to another page shows another spread: no pixel
    // of the old one stays.
    if (mode && (!showsOneSpreadAtATime(*v) || pageNumberAtScroll(*v) == page)) {
        exposed = scrollControlPixels(port->window, port->dc, r, dh, dv);
        // One pixel more on every side, within the control: the edges of what moved.
        HRGN grown = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(grown, exposed, 0, kCombineCopy);
        for (const SysPoint by : {SysPoint{-1, 0}, SysPoint{2, 0}, SysPoint{-1, -1}, SysPoint{0, 2}}) {
            OffsetRgn(exposed, by.x, by.y);
            CombineRgn(grown, grown, exposed, kCombineOr);
        }
        HRGN bounds = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(exposed, grown, bounds, kCombineAnd);
        DeleteObject(grown);
        DeleteObject(bounds);
        if (changed) *changed = 1;
    } else {
        exposed = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    }
    scrollDrawing_ = 1;
    drawWithin(exposed);
    scrollDrawing_ = 0;
    DeleteObject(exposed);
}

void LayoutContentControl::drawWithin(HRGN region) {
    IntRect r;
    rectInPort(&r);
    SysRect box{};
    GetRgnBox(region, &box);
    lastDrawnBounds_ = {static_cast<int16_t>(box.left - r.left), static_cast<int16_t>(box.top - r.top),
                        static_cast<int16_t>(box.right - r.left), static_cast<int16_t>(box.bottom - r.top)};
    drawControlWithin(*this, region);
}

void LayoutContentControl::repaintNow() {
    DrawingPort* port = window();
    if (!view() || !port || !port->window) return;
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(port->window, update, false);
    HRGN bounds = CreateRectRgn(rect().left, rect().top, rect().right, rect().bottom);
    if (CombineRgn(update, update, bounds, kCombineAnd) > kRegionNull) drawWithin(update);
    DeleteObject(bounds);
    DeleteObject(update);
}

// Activation.

bool LayoutContentControl::yieldActivation(intptr_t, intptr_t) {
    active_ = 0;
    return true;
}

bool LayoutContentControl::takeActivation(LayoutViewControl*, LayoutViewControl*) {
    active_ = 1;
    return true;
}

void LayoutContentControl::focusGained() {
    if (view() && !(view()->viewFlags & kViewPageArithmetic) && !active_) takeActivation(nullptr, this);
}

// Input.

void LayoutContentControl::noteDocumentTouched() {
    LayoutView* v = view();
    if (!v) return;
    const int16_t state = undoState();
    KeyedRegistry& registry = documentKeyedRegistry();
    // Undo and redo replay changes; they touch nothing of their own.
    if (state != 1 && state != 2 && registry.count(v->documentId(), 1) == 0) registry.add(v->documentId(), 1, 1);
    RequestUiUpdate(1);
}

void LayoutContentControl::mouseDown(ControlEvent* event, WPARAM, LayoutViewControl* extra) {
    LayoutView* v = view();
    if (!v) return;
    LayoutViewControl* previous = currentViewControl();
    setCurrentViewControl(this);
    const DocumentIndex index = indexOfView(*v);
    if (index >= 0 && index != (currentDocumentIndex & ~kTemporarySwitchBit))
        switchToDocumentIndex(static_cast<DocumentIndex>(index | kTemporarySwitchBit));
    if (v->currentItem() != currentItem()) storeCurrentItem(v->currentItem());
    takeActivation(extra, this);
    if (!(v->viewFlags & kViewPageArithmetic)) {
        const SysPoint client = event ? event->point : SysPoint{0, 0};
        notePress(client);
        // The zoom tool, or a Control press with any tool: a drag zooms to its marquee, a
        // click one step (out with Alt).
        if (currentTool == kZoomTool || zoomClickApplies(v, eventRecord, false))
            zoomToolPress(nullptr, *v);
        else if (grabberClickApplies(eventRecord, v, false)) {
            // Alt: a drag moves the view with the hand, a click toggles the zoom.
            if (!handScroll(client)) toggleZoomByClick(*v);
        } else if (moveGuideByDrag(*v, client))
            handleDoubleClick(v, 0, true);
        else if (toolClick(client))
            handleDoubleClick(v, 0, true);  // a drag used the press up: it starts no double-click
        else
            handleDoubleClick(v, 0, false);
        RefreshMeasurements(0);
    }
    noteDocumentTouched();
    setCurrentViewControl(previous);
}


void LayoutContentControl::mouseMoved(ControlEvent* event, WPARAM, LPARAM) {
    LayoutView* v = view();
    if (!v) return;
    noteMouse(event ? event->point : SysPoint{0, 0}, WM_MOUSEMOVE);
    setViewCursor(v, this);
}

bool LayoutContentControl::handScroll(SysPoint start) {
    LayoutView* v = view();
    DrawingPort* port = window();
    if (!v || !port) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    if (!MouseStillDown()) return false;
    SetCursorById(kHandCursor);
    const HWND w = port->window;
    const int64_t startH = v->horizontalScroll, startV = v->verticalScroll;
    if (w) SetCapture(w);
    bool moved = false;
    while (MouseStillDown()) {
        const SysPoint now = MouseInWindow(w);
        const int64_t targetH = std::clamp<int64_t>(startH + (start.x - now.x), 0, std::max<int32_t>(v->horizontalScrollLimit, 0));
        const int64_t targetV = std::clamp<int64_t>(startV + (start.y - now.y), 0, std::max<int32_t>(v->verticalScrollLimit, 0));
        uint8_t changed = 0;
        moved |= now.x != start.x || now.y != start.y;
        if (targetV != v->verticalScroll) scrollViewBy(*v, 0, static_cast<int32_t>(v->verticalScroll - targetV), &changed, 1);
        if (targetH != v->horizontalScroll)
            scrollViewBy(*v, static_cast<int32_t>(v->horizontalScroll - targetH), 0, &changed, 1);
    }
    if (w && GetCapture() == w) ReleaseCapture();
    SetCursorById(0);
    return moved;
}

ItemObject* LayoutContentControl::itemAtPoint(SysPoint client) const {
    LayoutView* v = view();
    if (!v) return nullptr;
    const int64_t height = std::max<int16_t>(v->rowHeight, 1);
    const int64_t y = int64_t{client.y} - rect().top + v->verticalScroll;
    const int64_t row = v->showsMasterPages() ? v->masterPage : y / height + 1;
    const int64_t rowTop = v->showsMasterPages() ? 0 : (row - 1) * height;
    if (!v->showsMasterPages() && (y < 0 || row > spreadRows(*v))) return nullptr;
    const SpreadRecord* spread = viewSpreadRecord(v, static_cast<int16_t>(row));
    if (!spread) return nullptr;
    HitRecord hit{};
    hit.where = {static_cast<int16_t>(y - rowTop), static_cast<int16_t>(int64_t{client.x} - rect().left + v->horizontalScroll)};
    // The topmost item first: the last drawn.
    const std::vector<ItemObject*> items = spreadItemsInOrder(*spread);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (viewHitTestItem(v, *it, &hit, 0)) return *it;
    return nullptr;
}

bool LayoutContentControl::toolClick(SysPoint client) {
    LayoutView* v = view();
    if (!v) return false;
    ItemObject* item = itemAtPoint(client);
    v->setCurrentItem(item);
    storeCurrentItem(item);
    invalidateControl(this);
    if (!item || !MouseStillDown()) return false;
    // The content tool on a picture box slides the picture inside it.
    if (currentTool == kContentTool && placedPictureOf(item)) {
        const bool moved = trackPictureInBox(v, window() ? window()->window : 0, client);
        invalidateControl(this);
        return moved;
    }
    // The drag: the item's outline follows the mouse, and the item moves as one step of
    // the history when the button comes up.
    snapLocation.spread = itemPageNumberInView(*v, item);
    FixedRect before{}, after{};
    ItemGetBounds(item, &before);
    const TrackerPoint press{clampToShort(client.y), clampToShort(client.x)};
    dragCurrentItem(v, false, &press);
    ItemGetBounds(item, &after);
    invalidateControl(this);
    return !(before == after);
}

void LayoutContentControl::notePress(SysPoint client) {
    noteMouse(client, WM_LBUTTONDOWN);
    if (LayoutView* v = view()) snapEventPoint(*v, eventRecord);
}

void LayoutContentControl::noteMouse(SysPoint client, uint32_t message) {
    eventRecord.window = window() ? window()->window : 0;
    eventRecord.message = message;
    eventRecord.modifiers = heldModifiers();
    eventRecord.ticks = TickCountMillis() * 3 / 50;
    eventRecord.x = clampToShort(int64_t{client.x} - rect().left);
    eventRecord.y = clampToShort(int64_t{client.y} - rect().top);
}

bool LayoutContentControl::pageKeys(int32_t key, uint16_t modifiers) {
    LayoutView* v = view();
    if (!v || (key != kKeyPageUp && key != kKeyPageDown)) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    return pageKeyScroll(*v, static_cast<uint32_t>(key), modifiers);
}

namespace {
// The distances an arrow key moves by the step: left and up negative.
void arrowKeyDistances(int32_t key, Fixed step, Fixed* dx, Fixed* dy) {
    switch (key) {
    case kKeyLeft: *dx = -step; break;
    case kKeyRight: *dx = step; break;
    case kKeyUp: *dy = -step; break;
    default: *dy = step; break;
    }
}
}  // namespace

bool LayoutContentControl::nudgeKeys(int32_t key, uint16_t modifiers) {
    LayoutView* v = view();
    ItemObject* item = v ? v->currentItem() : nullptr;
    if (!item || !v || key < kKeyLeft || key > kKeyDown) return false;
    if (item->anchorNumber != 0) return false;  // anchored items move with their text
    Fixed step = 0;
    if (!nudgeStepOf(*v, modifiers, &step)) return false;
    Fixed dx = 0, dy = 0;
    arrowKeyDistances(key, step, &dx, &dy);
    // A locked position (or a document that takes no changes) keeps the item, and records
    // nothing.
    ItemActionScope scope;
    if (!scope.begin(&item, kItemActionMove, 0)) return true;
    UndoGroupScope undoStep(kItemReplaceKind, 0, item);
    if (moveItemBy(item, dx, dy, true) == 0) invalidateControl(this);
    return true;
}

bool LayoutContentControl::pictureKeys(int32_t key, uint16_t modifiers) {
    LayoutView* v = view();
    if (!v) return false;
    if ((key == kKeyPeriod || key == kKeyComma) && (modifiers & kScaleKeyModifiers) == kScaleKeyModifiers) {
        // 5 % steps of the picture's scale; a locked picture swallows the key.
        if (stepPictureScale(v->currentItem(), key == kKeyPeriod) == 0) invalidateControl(this);
        return true;
    }
    if (key < kKeyLeft || key > kKeyDown) return false;
    // The arrows move the picture inside its box by the nudge step, one undo step each; a
    // locked picture swallows the key.
    Fixed step = 0;
    if (!nudgeStepOf(*v, modifiers, &step)) return false;
    Fixed dx = 0, dy = 0;
    arrowKeyDistances(key, step, &dx, &dy);
    if (movePictureBy(v, dx, dy) == 0) invalidateControl(this);
    return true;
}

bool LayoutContentControl::itemKeys(int32_t key, uint16_t modifiers) {
    LayoutView* v = view();
    ItemObject* item = v ? v->currentItem() : nullptr;
    if (!item || item != currentItem()) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    bool handled = false;
    if (currentTool == kContentTool) {
        // The content tool edits the box's contents; its keys go to the text and the picture.
        if (!placedPictureOf(item)) return false;
        handled = pictureKeys(key, modifiers);
        if (handled) noteDocumentTouched();
        return handled;
    }
    if (key >= kKeyLeft && key <= kKeyDown) {
        handled = nudgeKeys(key, modifiers);
    } else if (key == kKeyBackspace || key == kKeyDeleteCharacter || key == kKeyDelete) {
        ItemActionScope scope;
        if (scope.begin(&item, kItemActionDelete, 0)) {
            if (deleteItemWithUndo(item) == 0) {
                v->setCurrentItem(nullptr);
                storeCurrentItem(nullptr);
            }
            invalidateControl(this);
        }
        RefreshMeasurements(0);
        handled = true;
    }
    if (handled) noteDocumentTouched();
    return handled;
}

bool LayoutContentControl::keyEvent(ControlEvent* event, uint32_t message, WPARAM wParam, LPARAM lParam) {
    LayoutViewControl* previous = currentViewControl();
    setCurrentViewControl(this);
    bool handled = false;
    const uint16_t modifiers = heldModifiers();
    if ((wParam == kShiftKey || wParam == kControlKey || wParam == kMenuKey) && (lParam & kAutoRepeatBit)) {
        handled = true;
    } else if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        handled = pageKeys(static_cast<int32_t>(wParam), modifiers);
        if (!handled) handled = itemKeys(static_cast<int32_t>(wParam), modifiers);
    } else if (message == WM_CHAR) {
        handled = itemKeys(static_cast<int32_t>(wParam), modifiers);
    }
    if (handled && event) event->handled = 1;
    setCurrentViewControl(previous);
    return handled;
}

LayoutContentControl* contentControlOf(const ControlGroup* root) {
    if (!root) return nullptr;
    for (LayoutViewControl* child : root->children())
        if (auto* content = dynamic_cast<LayoutContentControl*>(child)) return content;
    // Or inside a group of the root: the frame of the layout shown.
    for (LayoutViewControl* child : root->children())
        if (auto* group = dynamic_cast<ControlGroup*>(child))
            if (LayoutContentControl* content = contentControlOf(group)) return content;
    return nullptr;
}

LayoutContentControl* attachContentControl(ControlGroup* root, LayoutView* view) {
    if (!root) return nullptr;
    if (LayoutContentControl* content = contentControlOf(root)) {
        content->setView(view);
        return content;
    }
    auto* content = new LayoutContentControl(view, root->window());
    for (int32_t edge : {kEdgeTop, kEdgeLeft, kEdgeBottom, kEdgeRight}) content->addBinding(edge, root, edge, 0);
    root->addChild(content);
    content->setRect(root->rect());
    return content;
}

void LayoutContentControl::zoomAboutPoint(SysPoint point, bool in) {
    LayoutView* v = view();
    if (!v) return;
    DocumentSwitch documentSwitch(indexOfView(*v));
    // The point stays under the mouse.
    if (zoomAtPoint(*v, IntPoint{clampToShort(point.y), clampToShort(point.x)}, !in, kAnchorPoint)) invalidateControl(this);
}

void LayoutContentControl::mouseWheel(WPARAM wParam, LPARAM lParam) {
    const auto distance = static_cast<int16_t>(static_cast<uint32_t>(wParam) >> 16);
    if (!view() || distance == 0 || !(wParam & MK_CONTROL)) return;
    SysPoint p{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
    if (window() && window()->window) ScreenToClient(window()->window, &p);
    zoomAboutPoint({p.x - rect().left, p.y - rect().top}, distance > 0);
}
