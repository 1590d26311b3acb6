#include "view/layout_content_control.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "colour/ui/mouse_tracker.h"
#include "document/current_document.h"
#include "document/ui/project_windows.h"
#include "shell/commands/run_command.h"
#include "shell/project_window_object.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/interface_context.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/view_pages.h"
#include "geometry/region_ref.h"
#include "fileformat/view_scopes.h"
#include "fileformat/picture_device.h"
#include "items/current_item.h"
#include "items/item_attributes.h"
#include "items/document_switch.h"
#include "items/item_box_drawing.h"
#include "text/composition/edit_redraw_cache.h"
#include "text/composition/recomposition_queue.h"
#include "items/item_copy.h"
#include "items/item_delete.h"
#include "items/item_geometry_services.h"
#include "items/item_action_scope.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/item_queries.h"
#include "items/item_stories.h"
#include "items/item_structure.h"
#include "items/ui/tracker_base.h"
#include "document/item_notification.h"
#include "pictures/ui/contour_tabs.h"
#include "items/stacking_order.h"
#include "items/item_runaround_update.h"
#include "items/keyed_registry.h"
#include "items/spread_window_drawing.h"
#include "toolbox/object_refs.h"
#include "items/render_devices.h"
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
#include "toolbox/ui/message_queue.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_typing.h"
#include "text/ui/text_key_events.h"
#include "items/text_box_item.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"
#include "text/composition/box_overflow.h"
#include "view/layout_view_geometry.h"
#include "document/ruler_guides.h"
#include "modules/hook_bus.h"
#include "view/link_tools.h"
#include "view/selection_marks.h"
#include "view/layout_window_proc.h"
#include "view/ruler_controls.h"
#include "view/ruler_marks.h"
#include "text/text_composition.h"
#include "view/view_click_tests.h"
#include "view/zoom_marquee.h"
#include "view/view_cursor.h"
#include "view/view_hit_tests.h"
#include "items/ui/item_create_tracker.h"
#include "items/ui/item_resize_tracker.h"
#include "view/tool_switching.h"
#include "view/view_selection.h"
#include "items/ui/item_rotate_tracker.h"
#include "document/document_model.h"
#include "resources/resource_tables.h"
#include "text/editing/style_shortcuts.h"
#include "items/selection_group.h"
#include "document/display_toggles.h"
#include "view/spread_painting.h"
#include "view/view_scrolling.h"
#include "view/view_selection.h"
#include "view/view_zoom.h"
#include "text/editing/text_highlighter.h"
#include "document/display_toggles.h"
#include "document/view_registry.h"
#include "toolbox/ui/tooltips.h"
#include "pictures/usage/picture_link_status.h"
#include "view/context_menu.h"
#include "items/tracker_geometry.h"
#include "undo/undo_stack.h"

namespace {

// What the control shows where no spread lies: the paper white of the window.
constexpr RectStyle kContentBackground{1, 0, 0, 0};

// The program's key codes that the content control reads.
enum : int32_t {
    kPaneKeyBackspace = 8, kPaneKeySpace = 32, kPaneKeyPageUp = 33, kPaneKeyPageDown = 34, kPaneKeyLeft = 37, kPaneKeyUp = 38, kPaneKeyRight = 39,
    kPaneKeyDown = 40, kPaneKeyDelete = 46, kPaneKeyDeleteCharacter = 127, kPaneKeyComma = 188, kPaneKeyPeriod = 190,
};
// Clear, which Delete and Backspace stand for on a picture, and the mode its key runs it in.
constexpr int16_t kClearCommandId = 209;
constexpr int16_t kDeleteFromKey = 2;
// The picture's scale keys: Control, Alt and Shift with '.' (enlarge) or ',' (reduce).
constexpr uint16_t kScaleKeyModifiers = kModifierControl | kModifierOption | kModifierShift;
// The plus and minus keys of the main keyboard, which the zoom key table names.
constexpr int32_t kPlusKey = 187, kMinusKey = 189;
// The item tool's spin: Control, Alt and Shift with the key left of 1; the program's
// modifier bit 0x40 turns the other way.
constexpr int32_t kSpinKey = 192;
constexpr uint16_t kSpinModifiers = kModifierControl | kModifierOption | kModifierShift;
constexpr uint16_t kModifierReverse = 0x40;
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

static_assert(int(kModifierShift) == int(kEventShift) && int(kModifierControl) == int(kEventControl) &&
              int(kModifierOption) == int(kEventAlt));

namespace {
uint16_t modifiersOf(int16_t (*keyState)(int)) {
    uint16_t m = 0;
    if (keyState(VK_SHIFT) & 0x8000) m |= kModifierShift;
    if (keyState(VK_CONTROL) & 0x8000) m |= kModifierControl;
    if (keyState(VK_MENU) & 0x8000) m |= kModifierOption;
    return m;
}
}  // namespace

uint16_t heldModifiers() { return modifiersOf(GetKeyState); }

uint16_t liveModifiers() { return modifiersOf(GetAsyncKeyState); }

// The control's answers to its view.
class LayoutContentControl::Interface : public ControlViewInterface {
public:
    explicit Interface(LayoutContentControl& control) : ControlViewInterface(control), content_(control) {}
    LayoutContentControl& content() const { return content_; }
    void redrawChangedItem(ItemObject* item, int32_t, int32_t) override { content_.invalidateItemArea(item); }
    void invalidateAll() override {
        clearEditCacheUnlessSuspended(deferredCompositionSet());
        invalidateControl(&content_);
    }
    void invalidateItem(int32_t event, ItemObject* item) override {
        // A box being typed in redraws no more than its recorded area after a composition,
        // or only its changed lines when the key's handling works them out.
        const DeferredCompositionSet& edits = deferredCompositionSet();
        if (event == kItemCompositionEvent && item && item == edits.lineRedrawBox && content_.view() &&
            content_.view() == edits.lineRedrawView)
            return;
        if (event == kItemCompositionEvent && content_.invalidateEditArea(item)) return;
        content_.invalidateItem(event, item);
    }
    void invalidateItemArea(ItemObject* item, const RegionRef* area) override { content_.invalidateSpreadArea(item, area); }
    void guideChanged(int16_t kind, const GuideRecord& record, int32_t position) override {
        content_.guideChanged(kind, record, position);
    }
    void viewScrolled(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed, int32_t mode) override {
        content_.scrollContent(oldH, oldV, page, changed, mode);
    }
    void repaintNow() override { content_.repaintNow(); }
    void contentRect(IntRect* out) override {
        if (out) content_.contentRect(out);
    }
    int32_t setPage(int32_t page) override { return content_.setOriginToPage(page); }
    int32_t query() override { return content_.setOriginToContent(); }
    int32_t getViewState(ViewOriginAndFlags* state) override {
        if (state && content_.view()) *state = content_.viewState();
        return 0;
    }
    int32_t setViewState(const ViewOriginAndFlags* state) override {
        if (state) content_.setViewState(*state);
        return 0;
    }
    void showItemMark(ItemObject* item, int32_t mode) override { content_.showItemMark(item, mode); }
    void hideItemMark() override { content_.hideItemMark(); }
    bool isItemMarkShown() override { return content_.isItemMarkShown(); }
    int32_t itemEvent(ItemObject* item, int32_t a, int32_t b, int32_t c, int32_t d) override {
        return content_.itemEvent(item, a, b, c, d);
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
    placeTooltip();
    setHighlightNormalImageDrawer(drawContentImage);
}

bool LayoutContentControl::drawContentImage(LayoutView& view, HDC image) {
    LayoutContentControl* control = nullptr;
    for (ViewControl* c : view.controlSet())
        if (auto* interface = dynamic_cast<Interface*>(c)) control = &interface->content();
    DrawingPort* port = control ? control->window() : nullptr;
    // Within the control's own pass (a deferred selection drawn over the spread just
    // painted) the port shows the fresh drawing already: drawing the view again inside the
    // pass would redo it and disturb the pass's state.
    if (!port || !port->dc || control->inPass_) return false;
    const int32_t w = port->portRect.right - port->portRect.left, h = port->portRect.bottom - port->portRect.top;
    HDC saved = CreateCompatibleDC(port->dc);
    HBITMAP bitmap = CreateCompatibleBitmap(port->dc, w, h);
    bool drawn = false;
    if (saved && bitmap) {
        SelectObject(saved, bitmap);
        // The window's pixels are drawn again in place and put back afterwards, so that
        // what it shows (and its clip) stays as it was.
        if (BitBlt(saved, 0, 0, w, h, port->dc, 0, 0, kSrcCopy)) {
            const int state = SaveDC(port->dc);
            const uint8_t pass = control->imagePass_;
            // The marks are drawn as the window shows them; the flags that say they are
            // shown stay the window's.
            ItemObject* current = view.currentItem();
            std::vector<ItemObject*> marked;
            if (current) marked = isFlaggedGroup(current) ? current->members : std::vector<ItemObject*>{current};
            std::vector<bool> shown;
            for (ItemObject* item : marked) shown.push_back(marksShown(item));
            control->imagePass_ = 1;
            control->draw(0, 0);
            control->imagePass_ = pass;
            for (size_t i = 0; i < marked.size(); ++i) setMarksShown(marked[i], shown[i]);
            drawn = BitBlt(image, 0, 0, w, h, port->dc, 0, 0, kSrcCopy);
            RestoreDC(port->dc, state);
            // Every pixel goes back, whatever clip the drawing left.
            const int unclipped = SaveDC(port->dc);
            SelectClipRgn(port->dc, 0);
            BitBlt(port->dc, 0, 0, w, h, saved, 0, 0, kSrcCopy);
            RestoreDC(port->dc, unclipped);
        }
    }
    if (saved) DeleteDC(saved);
    if (bitmap) DeleteObject(bitmap);
    return drawn;
}

LayoutContentControl::~LayoutContentControl() {
    if (window() && window()->window && TooltipFind(window()->window, this)) TooltipRemove(window()->window, this);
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

void LayoutContentControl::guideChanged(int16_t kind, const GuideRecord& record, int32_t position) {
    if (kind == kGuideVertical || kind == kGuideHorizontal) {
        invalidateControl(this);
        return;
    }
    if (kind != kGuideOther || countHookHandlers(kHookGuideChanged) <= 0) return;
    // The modules get a copy of their own: the list keeps the record.
    Handle copy = HandleNew(static_cast<int32_t>(sizeof record));
    if (!copy) return;
    std::memcpy(*copy, &record, sizeof record);
    GuideChangedBlock block{};
    block.record = copy.ref();
    block.position = position;
    callHookHandlers(kHookReverseModules, kHookGuideChanged, &block, 0, nullptr);
    HandleDispose(copy);
}

void LayoutContentControl::rectChanged(const IntRect& oldRect) {
    const IntRect& r = rect();
    if (view() && (r.right - r.left > oldRect.right - oldRect.left || r.bottom - r.top > oldRect.bottom - oldRect.top)) {
        grownBounds_ = r;
        boundsGrew();
    }
    placeTooltip();
    moveControl(oldRect);
}

void LayoutContentControl::placeTooltip() {
    const HWND host = window() ? window()->window : 0;
    if (!host) return;
    IntRect r;
    rectInPort(&r);
    TooltipSet(host, this, SysRect{r.left, r.top, r.right, r.bottom}, [this](HWND) { return contentTooltipText(); });
}

std::string LayoutContentControl::contentTooltipText() const {
    const LayoutView* v = view();
    const HWND host = window() ? window()->window : 0;
    SysPoint at{0, 0};
    if (!v || !host || !GetCursorPos(&at)) return {};
    ScreenToClient(host, &at);
    DocumentSwitch documentSwitch(indexOfView(*v));
    return TooltipTextForView(*this, at);
}

std::string TooltipTextForView(const LayoutContentControl& control, SysPoint client) {
    ItemObject* item = control.itemAtPoint(client);
    std::string name;
    if (!item || item->kind != kItemPictureBox || pictureListNameText(item, name) > 1) return {};
    // The file's own name, without its folders.
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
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
    // A window with a raster of its own gets the spread drawn straight onto it: on the
    // direct path item by item, front to back, else by the render device in one walk.
    if (DrawingPort* port = window(); port && surfaceOfWindow(port)) {
        if (!displayToggle(0)) {
            drawSpreadInView(v, static_cast<int16_t>(row));
            return;
        }
        // A row wholly outside the window's clip (a scroll's band elsewhere) shows nothing,
        // its selections neither.
        if (!spreadRowMeetsWindowClip(static_cast<int16_t>(row), v, port)) return;
        LayoutView* viewPointer = &v;
        drawSpreadInWindow(static_cast<int16_t>(row), &viewPointer, port);
        // The device road's drawing takes the shown selections away where it painted: they
        // are drawn again as the direct paint draws them.
        drawSpreadTextSelections(v, static_cast<int16_t>(row));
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
    viewRowOriginInView(*v, row, &x, &y);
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
    viewRowOriginInView(*v, row, &x, &y);
    auto edge = [](double value) { return clampToShort(static_cast<int64_t>(std::clamp(value, -1e9, 1e9))); };
    // The area's pixels, rounded inwards: the redraw must lie within the recorded area.
    const IntRect area{edge(std::ceil(x + record->area[0] * scale)), edge(std::ceil(y + record->area[1] * scale)),
                       edge(std::floor(x + record->area[2] * scale)), edge(std::floor(y + record->area[3] * scale))};
    invalidateViewRect(*v, row, area);
    return true;
}

void LayoutContentControl::invalidateSpreadArea(const ItemObject* item, const RegionRef* area) {
    LayoutView* v = view();
    // In 32 bits: an area reaching the largest coordinate is still redrawn.
    SysRect b{};
    if (!v || !window() || !item || !area || regionRefIsUnusable(area) || regionRefIsEmpty(area) ||
        !regionRefWideBounds(area->kind, area->region, &b))
        return;
    const double scale = v->viewScale() / 65536.0;
    const int16_t row = itemRowInView(*v, item);
    if (!(scale > 0) || row == 0) return;
    double x = 0, y = 0;
    viewRowOriginInView(*v, row, &x, &y);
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
    // The focus on the control has put the port's origin at the control's top left: the
    // background is filled in the control's own coordinates.
    device->setTransform(kIdentityTransform);
    const int16_t width = static_cast<int16_t>(rect().right - rect().left);
    const int16_t height = static_cast<int16_t>(rect().bottom - rect().top);
    if (!displayToggle(0) && window() && surfaceOfWindow(window())) {
        // The direct path leaves to the spreads what their opaque items cover.
        eraseViewBackground(v, *device, width, height, [](PictureDevice& d, const IntRect& r) {
            d.drawStyledRect({double(r.left), double(r.top), double(r.right), double(r.bottom)}, kContentBackground);
        });
    } else {
        device->drawStyledRect({0, 0, double(width), double(height)}, kContentBackground);
    }
    device->setTransform(t);
    updateVisibleRows();
    const int16_t last = v.lastVisibleRow;
    // A spread's page frame reaches a pixel above its band: the row below the last is drawn
    // too when that pixel is the content's bottom one, so that the pixel is the same however
    // the view was scrolled to it.
    if (!v.showingMaster && !showsOneSpreadAtATime(v) && v.rowHeight > 0 && last >= v.firstVisibleRow &&
        last < spreadRows(v) &&
        int64_t{last} * v.rowHeight - v.verticalScroll - 1 < int64_t{height})
        v.lastVisibleRow = static_cast<int16_t>(last + 1);
    // The page shadow and items below a page reach past the bottom of its row (at 10 % a
    // shadow is taller than the gap between rows): the row above the first is drawn too,
    // so that what it shows there is the same however the view was scrolled to it (a row
    // that reaches nothing in the window draws nothing).
    int32_t first = v.firstVisibleRow;
    if (!v.showingMaster && !showsOneSpreadAtATime(v) && first > 1 && first <= v.lastVisibleRow) --first;
    for (int32_t row = first; row <= v.lastVisibleRow; ++row) drawRow(row);
    v.lastVisibleRow = last;
    device->setTransform(t);
}

void LayoutContentControl::draw(WPARAM wParam, LPARAM lParam) {
    LayoutView* v = view();
    if (!v) return;
    DocumentSwitch documentSwitch(indexOfView(*v));
    drawArguments_[0] = wParam;
    drawArguments_[1] = static_cast<WPARAM>(lParam);
    // The pass may switch the view's page and scale: the view's state, the cursor and the
    // current control come back after it, also when a drawing throws.
    class PassScope {
    public:
        explicit PassScope(LayoutContentControl& control)
            : control_(control), state_(control.viewState()), previous_(currentViewControl()),
              inPass_(control.inPass_) {
            control_.inPass_ = 1;
            CursorSave();
            SetCursorById(-1);
            setCurrentViewControl(&control_);
        }
        ~PassScope() {
            setCurrentViewControl(previous_);
            control_.inPass_ = inPass_;
            CursorRestore();
            control_.setViewState(state_);
        }
        PassScope(const PassScope&) = delete;
        PassScope& operator=(const PassScope&) = delete;

    private:
        LayoutContentControl& control_;
        ViewOriginAndFlags state_;
        LayoutViewControl* previous_;
        uint8_t inPass_;
    } pass(*this);
    drawVisibleRows();
    // The drawing covered the shown caret: it is drawn again (an image's pass draws none:
    // its selection is empty, and the caret's state is the window's).
    if (!imagePass_) redrawShownCaret(*v);
    drawCurrentItemMarks();
}

int32_t LayoutContentControl::itemEvent(ItemObject* item, int32_t start, int32_t end, int32_t flag, int32_t mode) {
    LayoutView* v = view();
    if (!v || !window() || !item || item->kind != kItemTextBox) return 0;
    // A range of the box's story drawn or taken away where the view shows it; away from
    // the caret's view, or in a control that does not hold the keyboard, as the selection
    // around it.
    if (!textCaretInView(v, item) || (mode != kHighlightInactive && !active_)) mode = kHighlightInactive;
    DocumentSwitch documentSwitch(indexOfView(*v));
    TextHighlighter highlighter(v, item, std::min(start, end), std::max(start, end), flag != 0,
                                static_cast<int16_t>(mode));
    return highlighter.draw();
}

void LayoutContentControl::drawCurrentItemMarks() {
    if (!window()) return;
    // The marks and the link source's outline lie in view pixels, whose origin is the
    // control's top left.
    PortStateGuard state;
    PortSetCurrent(window());
    PortSetOrigin(static_cast<int16_t>(-rect().left), static_cast<int16_t>(-rect().top));
    if (view()->currentItem()) drawMarksAfterPass(*view());
    drawLinkOutline(*view());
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

void LayoutContentControl::makeViewCurrent(LayoutView& v) {
    const DocumentIndex index = indexOfView(v);
    if (index >= 0 && index != (currentDocumentIndex & ~kTemporarySwitchBit))
        switchToDocumentIndex(static_cast<DocumentIndex>(index | kTemporarySwitchBit));
    if (v.currentItem() != currentItem()) storeCurrentItem(v.currentItem());
}

namespace {

// The control is the current one while it handles an event; the one before comes back
// when it ends, also when a module or a tracker throws out of it.
class CurrentControlScope {
public:
    explicit CurrentControlScope(LayoutViewControl* control) : previous_(currentViewControl()) {
        setCurrentViewControl(control);
    }
    ~CurrentControlScope() { setCurrentViewControl(previous_); }
    CurrentControlScope(const CurrentControlScope&) = delete;
    CurrentControlScope& operator=(const CurrentControlScope&) = delete;

private:
    LayoutViewControl* previous_;
};

// What a press draws with: a device made for the view's window, deleted when the press
// ends. Without a window surface (or memory) there is no device.
class RenderDeviceScope {
public:
    RenderDeviceScope(DrawingPort* port, LayoutView* view) : view_(view) {
        surface_ = surfaceOfWindow(port);
        if (surface_) device_ = newRenderDeviceForPort(surface_.get(), &view_);
    }
    ~RenderDeviceScope() {
        deleteRenderDevice(&device_);
        releaseSurfaceRef(&surface_);
    }
    RenderDeviceScope(const RenderDeviceScope&) = delete;
    RenderDeviceScope& operator=(const RenderDeviceScope&) = delete;
    RenderDevice* device() const { return device_; }

private:
    LayoutView* view_;
    std::unique_ptr<ImageSurface> surface_;
    RenderDevice* device_ = nullptr;
};

// Hook 116: a content-tool press on an item of kind 5, for its module. The block (24
// bytes, zeroed): the item at 8, the view's scale at 12, the item's outline at 16, the
// press's device at 20; all object references.
void pressModuleItem(LayoutView& view, ItemObject* item, RenderDevice* device) {
    if (countHookHandlers(kHookModuleItemPressed) <= 0) return;
    const LentObjectRef itemRef(item), outlineRef(item->outline), deviceRef(device);
    ModuleItemPressBlock block{};
    block.item = itemRef.ref();
    block.scale = view.viewScale();
    block.outline = outlineRef.ref();
    block.device = deviceRef.ref();
    callHookHandlers(kHookAllModules, kHookModuleItemPressed, &block, 0, nullptr);
}

}  // namespace

void LayoutContentControl::mouseDown(ControlEvent* event, WPARAM, LayoutViewControl* extra) {
    LayoutView* v = view();
    if (!v) return;
    const CurrentControlScope current(this);
    makeViewCurrent(*v);
    takeActivation(extra, this);
    if (!(v->viewFlags & kViewPageArithmetic)) {
        const SysPoint client = event ? event->point : SysPoint{0, 0};
        notePress(client);
        RenderDeviceScope press(window(), v);
        dispatchViewClick(client, currentTool, press.device());
        RefreshMeasurements(0);
    }
    noteDocumentTouched();
}

void LayoutContentControl::contextMenu(ControlEvent* event, WPARAM, LayoutViewControl*, bool fromKeyboard) {
    LayoutView* v = view();
    DrawingPort* port = window();
    if (!v || !port) return;
    // The control holds the activation while its menu shows, and gives it back however
    // the menu ends (its command may throw).
    struct ActivationScope {
        uint8_t& active;
        const uint8_t was;
        ~ActivationScope() { active = was; }
    } activation{active_, active_};
    active_ = 1;
    const CurrentControlScope current(this);
    makeViewCurrent(*v);
    SysPoint client{rect().left + 8, rect().top + 8};
    if (!fromKeyboard && event) {
        client = event->point;
        if (port->window) ScreenToClient(port->window, &client);
    }
    const int16_t kind = fromKeyboard && !currentItem() ? kContextMenuView : kContextMenuItem;
    ShowContextMenu(*v, port->window, client, kind, fromKeyboard);
    if (event) event->handled = 1;
}

int16_t LayoutContentControl::dispatchViewClick(SysPoint client, int16_t tool, RenderDevice* device) {
    LayoutView* v = view();
    if (!v) return 0;
    // Control without Alt makes any tool the item tool for this press.
    if ((eventRecord.modifiers & kModifierControl) && !(eventRecord.modifiers & kModifierOption)) tool = kItemTool;
    // A press that a drag used up starts no double-click.
    bool used = true;
    // The zoom tool, or a Control press with any tool: a drag zooms to its marquee, a
    // click one step (out with Alt).
    if (tool == kZoomTool || zoomClickApplies(v, eventRecord, false))
        zoomToolPress(device, *v);
    else if (clickStartsHandScroll(eventRecord, v, false)) {
        // Alt: a drag moves the view with the hand, a click toggles the zoom.
        if (!handScroll(client)) toggleZoomByClick(*v);
    } else if (tool == kLinkTool || tool == kUnlinkTool) {
        // The link tools: a press links or unlinks text boxes and starts no drag.
        if (tool == kLinkTool)
            linkToolClick(*this, itemAtPoint(client), client);
        else {
            if (ItemObject* item = itemAtPoint(client)) selectItemInView(*v, item);
            unlinkToolClick(*this, client, eventRecord.modifiers);
        }
        invalidateControl(this);
    } else if (tool == kRotationTool) {
        rotateClick(client);
    } else if (isCreationTool(tool) && bezierPlacementItem()) {
        // The shape being placed takes each press of its tool: a point, or the end.
        toolActionOnItem(client, tool);
    } else if (extendClick(client)) {
        // Shift at the press extends, on a handle too.
    } else if (handleClick(client)) {
    } else if (isCreationTool(tool)) {
        toolActionOnItem(client, tool);
    } else if (moveGuideByDrag(*v, client)) {
    } else {
        used = toolClick(client, tool, device);
    }
    handleDoubleClick(v, 0, used);
    return 0;
}

bool LayoutContentControl::toolActionOnItem(SysPoint client, int16_t tool) {
    LayoutView* v = view();
    int64_t sv = 0, sh = 0;
    SpreadRecord* spread = v ? spreadAtPoint(client, &sv, &sh) : nullptr;
    if (!spread || sv < INT16_MIN || sv > INT16_MAX || sh < INT16_MIN || sh > INT16_MAX) return false;
    // A module may take the press instead.
    if (moduleTakesCreationPress()) return true;
    // A module's item that takes the content tool hears that it stops being current.
    if (ItemObject* current = v->currentItem(); current && current->kind == 5 && moduleItemClickable(current, 0))
        raiseItemHook(kHookContentToolStops, current);
    const FixedPoint page = pagePointOfPixel(v, IntPoint{static_cast<int16_t>(sv), static_cast<int16_t>(sh)});
    const TrackerPoint press{clampToShort(client.y), clampToShort(client.x)};
    const int16_t row = v->showsMasterPages() ? v->masterPage : snapLocation.spread;
    createItemWithTool(v, spread, row, page, &press);
    invalidateControl(this);
    return true;
}

FixedPoint pointerPosition{};

void LayoutContentControl::mouseMoved(ControlEvent* event, WPARAM, LPARAM) {
    LayoutView* v = view();
    if (!v) return;
    const SysPoint client = event ? event->point : SysPoint{0, 0};
    noteMouse(client, WM_MOUSEMOVE);
    if (countHookHandlers(kHookViewMouseMove) > 0) {
        ViewMouseMoveBlock block{};
        block.view = viewHandle(v);
        // The modules read the mouse at its screen point.
        const IntPoint local = currentMousePoint;
        SysPoint screen = client;
        if (window() && window()->window) ClientToScreen(window()->window, &screen);
        currentMousePoint = {clampToShort(screen.y), clampToShort(screen.x)};
        callHookHandlers(kHookAllModules, kHookViewMouseMove, &block, 0, nullptr);
        currentMousePoint = local;
        if (block.handled) return;
    }
    setViewCursor(v, this);
    // The zoom tool and a zoom gesture leave the rulers' marks alone.
    if (currentTool == kZoomTool || zoomClickApplies(v, eventRecord, false)) return;
    const IntPoint at{eventRecord.y, eventRecord.x};
    const IntRect visible = viewVisibleRect(*v);
    const bool inside = at.h >= visible.left && at.h < visible.right && at.v >= visible.top && at.v < visible.bottom;
    // A tool that makes items: the rulers' marks and the palette follow the pointer.
    if (!inside || isItemTool(pendingTool) || clickStartsHandScroll(eventRecord, v, false)) {
        updateViewMarker(*v, kMarkerHide);
        return;
    }
    updateViewMarker(*v, kMarkerMove, at);
    int64_t sv = 0, sh = 0;
    if (spreadAtPoint(client, &sv, &sh) && sv >= INT16_MIN && sv <= INT16_MAX && sh >= INT16_MIN && sh <= INT16_MAX) {
        pointerPosition = pagePointOfPixel(v, IntPoint{static_cast<int16_t>(sv), static_cast<int16_t>(sh)});
        DocumentSwitch documentSwitch(indexOfView(*v));
        interfaceRefreshItemPane(kItemPaneShowPointer, 0);
    }
}

bool LayoutContentControl::mouseOutsideView() const {
    const LayoutView* v = view();
    const HWND host = window() ? window()->window : 0;
    SysPoint at{0, 0};
    if (!v || !host || !GetCursorPos(&at)) return true;
    ScreenToClient(host, &at);
    const IntPoint origin = viewPixelOrigin(*v);
    const IntRect visible = viewVisibleRect(*v);
    const int64_t h = int64_t{at.x} - origin.h, vv = int64_t{at.y} - origin.v;
    return h < visible.left || h >= visible.right || vv < visible.top || vv >= visible.bottom;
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
    // Showing one spread at a time, the hand moves within the spread shown: from its top to
    // where its foot reaches the bottom of the visible area.
    int64_t base = 0, limitV = std::max<int32_t>(v->verticalScrollLimit, 0);
    if (showsOneSpreadAtATime(*v) && v->rowHeight > 0 && startV >= 0) {
        base = startV - startV % v->rowHeight;
        const IntRect visible = viewVisibleRect(*v);
        limitV = std::max<int64_t>(std::min<int64_t>(limitV - base, int64_t{v->rowHeight} - (visible.bottom - visible.top)), 0);
    }
    if (w) SetCapture(w);
    bool moved = false;
    while (MouseStillDown()) {
        const SysPoint now = MouseInWindow(w);
        const int64_t targetH = std::clamp<int64_t>(startH + (start.x - now.x), 0, std::max<int32_t>(v->horizontalScrollLimit, 0));
        const int64_t targetV = base + std::clamp<int64_t>(startV - base + (start.y - now.y), 0, limitV);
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

SpreadRecord* LayoutContentControl::spreadAtPoint(SysPoint client, int64_t* v, int64_t* h) const {
    LayoutView* view = this->view();
    if (!view) return nullptr;
    const int64_t height = std::max<int16_t>(view->rowHeight, 1);
    const int64_t y = int64_t{client.y} - rect().top + view->verticalScroll;
    const int64_t row = view->showsMasterPages() ? view->masterPage : y / height + 1;
    const int64_t rowTop = view->showsMasterPages() ? 0 : (row - 1) * height;
    if (!view->showsMasterPages() && (y < 0 || row > spreadRows(*view))) return nullptr;
    SpreadRecord* spread = viewSpreadRecord(view, static_cast<int16_t>(row));
    if (!spread) return nullptr;
    *v = y - rowTop;
    *h = int64_t{client.x} - rect().left + view->horizontalScroll;
    return spread;
}

ItemObject* LayoutContentControl::itemAtPoint(SysPoint client, int16_t* part) const {
    LayoutView* v = view();
    int64_t y = 0, x = 0;
    const SpreadRecord* spread = v ? spreadAtPoint(client, &y, &x) : nullptr;
    if (!spread) return nullptr;
    HitRecord hit{};
    hit.where = {static_cast<int16_t>(y), static_cast<int16_t>(x)};
    // The topmost item first: the last drawn.
    const std::vector<ItemObject*> items = spreadItemsInOrder(*spread);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (viewHitTestItem(v, *it, &hit, 0)) {
            if (part) *part = hit.part;
            return *it;
        }
    return nullptr;
}

bool LayoutContentControl::toolClick(SysPoint client, int16_t tool, RenderDevice* device) {
    LayoutView* v = view();
    if (!v) return false;
    // An item that refuses presses keeps the selection as it is, whatever the tool; with
    // the item and content tools a drag from it, as from beside every item, draws a marquee.
    ItemObject* kept = v->currentItem();
    ItemObject* under = itemAtPoint(client);
    const bool refused = under && under != kept && !itemClickAllowed(under);
    const bool marquee = (tool == kItemTool || tool == kContentTool) && (refused || !under);
    // A drag beside every spread has no marquee: it only lets the selection go, as a click.
    if (marquee && MouseStillDown() && waitForDrag(v, 0, 0) && marqueeSelect(client)) return true;
    if (refused) return false;
    // The item-drag tool (without Control) drags the current item wherever its spread is
    // pressed: the selection stays.
    const bool dragsCurrent = tool == kItemDragTool && !(eventRecord.modifiers & kModifierControl) && kept &&
                              itemPageNumberInView(*v, kept) == snapLocation.spread;
    if (!dragsCurrent) {
        // A module may take over the selection of the item pressed: it stays as it is.
        if (under && under != kept && selectionRequestTaken(under, false)) return false;
        selectItemInView(*v, under);
        invalidateControl(this);
    }
    ItemObject* item = v->currentItem();
    if (!item || !MouseStillDown()) return false;
    if (tool == kItemDragTool) return dragWithItemDragTool(client);
    // The content tool on an item of kind 5 goes to its module, which does the rest.
    if (tool == kContentTool && item->kind == 5) {
        pressModuleItem(*v, item, device);
        return false;
    }
    // The content tool on a picture box slides the picture inside it.
    if (tool == kContentTool && placedPictureOf(item)) {
        return trackPictureInBox(v, window() ? window()->window : 0, client);
    }
    return dragItem(client, false);
}

bool LayoutContentControl::marqueeSelect(SysPoint press) {
    LayoutView* v = view();
    int64_t pressV = 0, pressH = 0;
    SpreadRecord* spread = spreadAtPoint(press, &pressV, &pressH);
    if (!spread) return false;
    const int64_t rowTop = int64_t{press.y} - rect().top + v->verticalScroll - pressV;
    // The marquee follows the mouse (the view scrolls beyond its edges); on release the
    // items of the pressed spread that it meets are the selection.
    ZoomMarquee marquee;
    marquee.view = v;
    startZoomMarquee(marquee);
    trackZoomMarquee(marquee);
    const double* r = marquee.rectangle;
    const Fixed scale = v->viewScale() > 0 ? v->viewScale() : kFixedOne;
    auto toPoints = [&](double pixels, int64_t offset) {
        const double points = (pixels + double(offset)) / (scale / 65536.0);
        return Fixed(std::clamp(points * 65536.0, double(INT32_MIN), double(INT32_MAX)));
    };
    const FixedRect area{toPoints(r[1], v->verticalScroll - rowTop), toPoints(r[0], v->horizontalScroll),
                         toPoints(r[3], v->verticalScroll - rowTop), toPoints(r[2], v->horizontalScroll)};
    DocumentSwitch documentSwitch(indexOfView(*v));
    selectItemInView(*v, nullptr);
    selectItemsInRect(spread, area, 0);
    // The selection (a selection group, one item or none) becomes the view's.
    ItemObject* selection = currentItem();
    storeCurrentItem(nullptr);
    selectItemInView(*v, selection);
    invalidateControl(this);
    return true;
}

bool LayoutContentControl::dragItem(SysPoint client, bool memberMove) {
    LayoutView* v = view();
    ItemObject* item = v->currentItem();
    // The drag: the item's outline follows the mouse, and the item moves as one step of
    // the history when the button comes up.
    snapLocation.spread = itemPageNumberInView(*v, item);
    FixedRect before{}, after{};
    ItemGetBounds(item, &before);
    const TrackerPoint press{clampToShort(client.y), clampToShort(client.x)};
    dragCurrentItem(v, memberMove, &press);
    ItemGetBounds(item, &after);
    invalidateControl(this);
    return !(before == after);
}

bool LayoutContentControl::dragWithItemDragTool(SysPoint client) {
    LayoutView* v = view();
    ItemObject* item = v->currentItem();
    // An item locked in place, or one whose outermost group is anchored in text, stays:
    // the press only waits for the release.
    if (item->moveLock.locked() || isAnchoredItem(topmostParent(item))) {
        SetCursorById(item->moveLock.locked() ? kCursorLocked : kCursorArrow);
        DrawingPort* port = window();
        trackUntilReleased(v, port ? port->window : 0);
        return false;
    }
    SetCursorById(kCursorMove);
    // The item itself moves, a member within its group too.
    return dragItem(client, true);
}

bool LayoutContentControl::currentItemHandleAt(ItemHitRecord* hit, bool* pathPoint) {
    LayoutView* v = view();
    ItemObject* item = v ? v->currentItem() : nullptr;
    if (!item) return false;
    // A plain handle of the current item (or a line's end), or a point of its own path.
    *pathPoint = pickPathPoint(v, item, hit);
    return *pathPoint || (itemHandleHit(v, item, hit, true) && hit->part == kHitPartHandles);
}

void LayoutContentControl::dragPressedHandle(const ItemHitRecord& hit, SysPoint client, bool pathPoint) {
    // A path point is dragged only when the button is held a moment; a click selects it.
    if (pathPoint ? pathPointPressHeld() : MouseStillDown()) {
        const TrackerPoint press{clampToShort(client.y), clampToShort(client.x)};
        resizeCurrentItem(view(), hit, &press);
    }
}

bool LayoutContentControl::handleClick(SysPoint client) {
    LayoutView* v = view();
    ItemObject* item = v ? v->currentItem() : nullptr;
    ItemHitRecord hit{};
    bool onPathPoint = false;
    if (!currentItemHandleAt(&hit, &onPathPoint)) return false;
    // A handle the item's property record forbids takes the press and does nothing.
    if (handleForbiddenByProperty(item, hit)) return true;
    // The space bar held on a free shape's point keeps its points under the mouse one
    // press after another (a text box's points with the content tool drag alone).
    const bool editsText = currentTool == kContentTool && item->kind == kItemTextBox;
    if (onPathPoint && !editsText && (GetAsyncKeyState(VK_SPACE) & 0x8000))
        spaceBarHandleLoop(hit, client);
    else
        dragPressedHandle(hit, client, onPathPoint);
    invalidateControl(this);
    return true;
}

void LayoutContentControl::spaceBarHandleLoop(const ItemHitRecord& hit, SysPoint client) {
    LayoutView* v = view();
    ItemObject* item = v ? v->currentItem() : nullptr;
    if (!item) return;
    struct LoopMark {
        LoopMark() { spaceBarLoopActive = 1; }
        ~LoopMark() { spaceBarLoopActive = 0; }
    } mark;
    // The area the item pushes text from, as it was before the first drag: the text flows
    // round it once, when the loop ends, rather than after each drag.
    RegionRef before{};
    const bool wraps = itemAffectsTextWrap(item);
    if (wraps) before = itemChangeArea(item);
    // The messages passed on may close the view or delete the item.
    const LentObjectRef itemRef(item);
    const auto itemStays = [&] { return view() == v && ObjectFromRef(itemRef.ref()) == item; };
    // A close or a command (which may close the window and this control with it) waits
    // until the loop has ended: it is posted again then.
    std::vector<QueuedMessage> held;
    struct PostHeld {
        std::vector<QueuedMessage>& held;
        ~PostHeld() {
            for (const QueuedMessage& m : held) PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
        }
    } postHeld{held};
    try {
        if (hit.handleValue != kNoHandleValue) dragPressedHandle(hit, client, true);
        const HWND host = window() ? window()->window : 0;
        while (itemStays() && (GetAsyncKeyState(VK_SPACE) & 0x8000)) {
            QueuedMessage m{};
            if (!PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
                ClockWaitTicks(1);
                continue;
            }
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (m.message == WM_CLOSE || m.message == WM_COMMAND) {
                held.push_back(m);
                continue;
            }
            // The space bar's own keys belong to the loop.
            if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.wParam == VK_SPACE) continue;
            if (m.message != WM_LBUTTONDOWN || m.hwnd != host) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
                continue;
            }
            const MessageKeyState keys(m.held);
            const SysPoint at{static_cast<int16_t>(m.lParam & 0xFFFF), static_cast<int16_t>((m.lParam >> 16) & 0xFFFF)};
            const IntRect& visible = rect();
            if (at.x < visible.left || at.x >= visible.right || at.y < visible.top || at.y >= visible.bottom) continue;
            // The page under the press becomes the view's, and the current item is hit
            // there again.
            int64_t sv = 0, sh = 0;
            notePress(at);
            ItemHitRecord again{};
            bool pathPoint = false;
            if (v->currentItem() == item && spreadAtPoint(at, &sv, &sh) && currentItemHandleAt(&again, &pathPoint))
                dragPressedHandle(again, at, pathPoint);
            else
                AlertBeep(0);
        }
    } catch (...) {
        disposeRegionRef(&before);
        throw;
    }
    SetCursorById(kToolCursor);
    if (itemStays() && v->currentItem() == item) {
        discardPicturePreview(item);
        if (wraps) redrawItem(item, kItemChangedEvent, &before, 1, 0, 0, 0);
    }
    disposeRegionRef(&before);
}

bool LayoutContentControl::rotateClick(SysPoint client) {
    LayoutView* v = view();
    if (!v) return false;
    ItemObject* under = itemAtPoint(client);
    if (under && under != v->currentItem() && itemClickAllowed(under)) {
        selectItemInView(*v, under);
        invalidateControl(this);
    }
    int64_t sv = 0, sh = 0;
    if (!v->currentItem() || !spreadAtPoint(client, &sv, &sh) || sv < INT16_MIN || sv > INT16_MAX ||
        sh < INT16_MIN || sh > INT16_MAX || !MouseStillDown())
        return false;
    const FixedPoint centre = pagePointOfPixel(v, IntPoint{static_cast<int16_t>(sv), static_cast<int16_t>(sh)});
    const TrackerPoint press{clampToShort(client.y), clampToShort(client.x)};
    rotateCurrentItem(v, centre, &press);
    invalidateControl(this);
    return true;
}

bool LayoutContentControl::extendClick(SysPoint client) {
    LayoutView* v = view();
    ItemObject* current = v ? v->currentItem() : nullptr;
    if (!current || (currentTool != kItemTool && currentTool != kContentTool)) return false;
    if ((eventRecord.modifiers & kClickModifierMask) != kModifierShift) return false;
    ItemObject* under = itemAtPoint(client);
    if (!under || !itemClickAllowed(under)) return false;
    // With the content tool Shift on another box of the chain extends the text selection.
    if (currentTool == kContentTool && current->kind == kItemTextBox && sameTextChain(current, under)) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    if (addItemToSelection(under)) {
        // The selection (a selection group, the item alone or nothing) becomes the view's.
        ItemObject* selection = currentItem();
        storeCurrentItem(current);
        selectItemInView(*v, selection);
    }
    invalidateControl(this);
    // Nothing else happens until the button is let go: the mouse is followed, captured for
    // the window, as every tracker follows it.
    DrawingPort* port = window();
    trackUntilReleased(v, port ? port->window : 0);
    return true;
}

void LayoutContentControl::notePress(SysPoint client) {
    noteMouse(client, WM_LBUTTONDOWN);
    if (LayoutView* v = view()) snapEventPoint(*v, eventRecord);
}

void LayoutContentControl::updateModifierCursor() {
    LayoutView* v = view();
    const HWND host = window() ? window()->window : 0;
    SysPoint at{0, 0};
    // The mouse over another window keeps the cursor that window chose.
    if (!v || !host || !GetCursorPos(&at) || WindowFromPoint(at) != host) return;
    ScreenToClient(host, &at);
    const LayoutEventRecord saved = eventRecord;
    noteMouse(at, WM_MOUSEMOVE);
    setViewCursor(v, this);
    eventRecord = saved;
}

void LayoutContentControl::noteMouse(SysPoint client, uint32_t message) {
    eventRecord.window = window() ? window()->window : 0;
    eventRecord.message = message;
    eventRecord.modifiers = heldModifiers();
    eventRecord.ticks = TickCountMillis() * 3 / 50;
    eventRecord.x = clampToShort(int64_t{client.x} - rect().left);
    eventRecord.y = clampToShort(int64_t{client.y} - rect().top);
}

bool LayoutContentControl::viewKeys(uint32_t message, WPARAM wParam, LPARAM lParam, uint16_t modifiers) {
    LayoutView* v = view();
    if (!v) return false;
    const auto key = static_cast<int32_t>(wParam);
    // A style's shortcut applies the style; its character is not typed after it.
    if ((swallowChar_ = styleKeys(message, wParam, lParam, modifiers)) != 0) return true;
    if (pageKeys(key, modifiers)) return true;
    const ItemObject* item = v->currentItem();
    const bool editsText = currentTool == kContentTool && item && item->kind == kItemTextBox;
    if (!editsText && zoomKeys(key, modifiers)) return true;
    if (key == kSpinKey && (modifiers & kSpinModifiers) == kSpinModifiers && currentTool == kItemTool)
        return spinItems((modifiers & kModifierReverse) != 0);
    return false;
}

int32_t TranslateKey(int32_t table, int32_t key) {
    if (table != kZoomKeyTable) return 0;
    switch (key) {
    case kPlusKey: return '%';
    case kMinusKey: return '(';
    default: return 0;
    }
}

bool LayoutContentControl::zoomKeys(int32_t key, uint16_t modifiers) {
    LayoutView* v = view();
    if (!v || !(modifiers & kModifierControl)) return false;
    const int32_t code = TranslateKey(kZoomKeyTable, key);
    const bool in = key == int32_t{kKeypadPlusKey} || code == '%';
    const bool out = !in && (key == int32_t{kKeypadMinusKey} || code == '(');
    if (!in && !out) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    LayoutEventRecord event = eventRecord;
    event.key = in ? kKeypadPlusKey : kKeypadMinusKey;
    zoomByKey(event, *v);
    invalidateControl(this);
    noteDocumentTouched();
    return true;
}

bool LayoutContentControl::spinItems(bool reverse) {
    LayoutView* v = view();
    DocumentRecord* document = v ? v->document() : nullptr;
    if (!document) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    // The current item alone, or every item of the spread the view is scrolled to.
    std::vector<ItemObject*> items;
    if (ItemObject* current = v->currentItem()) {
        items.push_back(current);
    } else {
        updateVisibleRows();
        if (const SpreadRecord* spread = viewSpreadRecord(v, static_cast<int16_t>(v->firstVisibleRow)))
            for (ItemObject* at = spread->firstItem; at; at = at->next) items.push_back(at);
    }
    // The turns are for the eye only: no undo step, and the document's changed state stays.
    const uint8_t changed = document->modifiedState;
    suspendUndo(1);
    struct Resume {
        DocumentRecord* document;
        uint8_t changed;
        ~Resume() {
            suspendUndo(0);
            document->modifiedState = changed;
        }
    } resume{document, changed};
    constexpr Fixed kStep = 6 << 16, kTurn = 360 << 16;
    for (ItemObject* item : items) {
        if (!active_) break;
        const Fixed start = ItemGetRotation(item);
        for (Fixed turned = kStep; turned <= kTurn; turned += kStep) {
            ItemSetRotation(item, reverse ? start - turned : start + turned);
            interface_->redrawChangedItem(item, 2, 0);
            repaintNow();
        }
        ItemSetRotation(item, start);
    }
    invalidateControl(this);
    repaintNow();
    return true;
}

bool LayoutContentControl::pageKeys(int32_t key, uint16_t modifiers) {
    LayoutView* v = view();
    if (!v || (key != kPaneKeyPageUp && key != kPaneKeyPageDown)) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    return pageKeyScroll(*v, static_cast<uint32_t>(key), modifiers);
}

namespace {
// The distances an arrow key moves by the step: left and up negative.
void arrowKeyDistances(int32_t key, Fixed step, Fixed* dx, Fixed* dy) {
    switch (key) {
    case kPaneKeyLeft: *dx = -step; break;
    case kPaneKeyRight: *dx = step; break;
    case kPaneKeyUp: *dy = -step; break;
    default: *dy = step; break;
    }
}
}  // namespace

bool LayoutContentControl::nudgeKeys(int32_t key, uint16_t modifiers) {
    LayoutView* v = view();
    ItemObject* item = v ? v->currentItem() : nullptr;
    if (!item || !v || key < kPaneKeyLeft || key > kPaneKeyDown) return false;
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

bool LayoutContentControl::pictureKeyInput(int32_t key, uint16_t modifiers) {
    LayoutView* v = view();
    if (!v) return false;
    // A space is taken and does nothing to a picture.
    if (key == kPaneKeySpace) return true;
    // Delete and Backspace take the picture out of its box, as Clear does, unless Clear is
    // disabled now; the key is taken either way.
    if (key == kPaneKeyBackspace || key == kPaneKeyDeleteCharacter || key == kPaneKeyDelete) {
        if (commandEnabled(kClearCommandId) && deleteSelection(false, kDeleteFromKey) == 0) invalidateControl(this);
        return true;
    }
    if ((key == kPaneKeyPeriod || key == kPaneKeyComma) && (modifiers & kScaleKeyModifiers) == kScaleKeyModifiers) {
        // 5 % steps of the picture's scale; a locked picture swallows the key. The step
        // redraws the box itself.
        stepPictureScale(v->currentItem(), key == kPaneKeyPeriod);
        return true;
    }
    if (key < kPaneKeyLeft || key > kPaneKeyDown) return false;
    // The arrows move the picture inside its box by the nudge step, one undo step each; a
    // locked picture swallows the key.
    Fixed step = 0;
    if (!nudgeStepOf(*v, modifiers, &step)) return false;
    Fixed dx = 0, dy = 0;
    arrowKeyDistances(key, step, &dx, &dy);
    // The move redraws the box, and only the box.
    movePictureBy(v, dx, dy);
    return true;
}

bool LayoutContentControl::itemKeys(int32_t key, uint16_t modifiers) {
    LayoutView* v = view();
    ItemObject* item = v ? v->currentItem() : nullptr;
    if (!item || item != currentItem() || toolIgnoresKey(item, currentTool)) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    bool handled = false;
    if (currentTool == kContentTool) {
        // The content tool edits the box's contents; its keys go to the text and the picture.
        if (!placedPictureOf(item)) return false;
        handled = pictureKeyInput(key, modifiers);
        if (handled) noteDocumentTouched();
        return handled;
    }
    if (key >= kPaneKeyLeft && key <= kPaneKeyDown) {
        handled = nudgeKeys(key, modifiers);
    } else if (key == kPaneKeyBackspace || key == kPaneKeyDeleteCharacter || key == kPaneKeyDelete) {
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
    const CurrentControlScope current(this);
    bool handled = false;
    // The modifiers of the key as its text reads them (the same bits), read without the
    // polls that let input time pass: a key's character keeps the modifiers of its key.
    const uint16_t modifiers = EventModifierByte();
    if ((wParam == kShiftKey || wParam == kControlKey || wParam == kMenuKey) && (lParam & kAutoRepeatBit)) {
        handled = true;
    } else if (keyLeftToMenus(static_cast<int32_t>(wParam), modifiers)) {
        handled = false;
    } else if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        handled = viewKeys(message, wParam, lParam, modifiers);
        if (!handled) handled = storyKeyInput(message, wParam, lParam);
        if (!handled) handled = itemKeys(static_cast<int32_t>(wParam), modifiers);
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        handled = styleKeys(message, wParam, lParam, modifiers);
    } else if (message == WM_CHAR) {
        // The character of a key that applied a style is not typed.
        handled = swallowChar_;
        swallowChar_ = 0;
        if (!handled) handled = storyKeyInput(message, wParam, lParam);
        if (!handled) handled = itemKeys(static_cast<int32_t>(wParam), modifiers);
    }
    if (handled && event) event->handled = 1;
    return handled;
}

bool LayoutContentControl::styleKeys(uint32_t message, WPARAM wParam, LPARAM lParam, uint16_t modifiers) {
    LayoutView* v = view();
    ItemObject* box = v ? v->currentItem() : nullptr;
    DocumentRecord* document = v ? v->document() : nullptr;
    ResourceTables* tables = document && document->model ? document->model->resourceTables : nullptr;
    // Only while the content tool edits the text of the current box.
    if (!tables || currentTool != kContentTool || !box || box->kind != kItemTextBox || !storyOfTextBox(box)) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    const StyleShortcutKey key{message, static_cast<int32_t>(wParam), static_cast<uint32_t>(lParam), modifiers};
    return applyParagraphStyleShortcut(key, tables->paragraphStyles) ||
           applyCharacterStyleShortcut(key, tables->characterStyles);
}

LayoutContentControl* contentControlUnder(SysPoint screen, SysPoint* client) {
    ProjectWindowObject* object = windowObjectOf(projectWindowOf(WindowFromPoint(screen)));
    LayoutContentControl* content = object ? contentControlOf(object->rootControl()) : nullptr;
    if (!content || !content->view() || !content->window()) return nullptr;
    *client = screen;
    ScreenToClient(content->window()->window, client);
    return content;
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

// The view's requests about its window's origin and the item mark.

int32_t LayoutContentControl::setOriginToPage(int32_t page) {
    LayoutView* v = view();
    if (!v) return 0;
    // The page's origin lies that far from the control's top left, in the window's pixels.
    IntPoint origin{};
    pageOriginInView(*v, static_cast<int16_t>(page), &origin);
    setDeviceOrigin(clampToShort(-(int64_t{rect().left} + origin.h)), clampToShort(-(int64_t{rect().top} + origin.v)));
    return 0;
}

int32_t LayoutContentControl::setOriginToContent() {
    if (!view()) return 0;
    setDeviceOrigin(static_cast<int16_t>(-rect().left), static_cast<int16_t>(-rect().top));
    return 0;
}

void LayoutContentControl::setDeviceOrigin(int16_t h, int16_t v) {
    deviceOrigin_ = {v, h};
    // The device draws a point at (x, y) at the window's pixel (x - h, y - v).
    if (PictureDevice* device = renderDevice()) {
        DeviceTransform t = kIdentityTransform;
        t.tx = -double(h);
        t.ty = -double(v);
        device->setTransform(t);
    }
}

ViewOriginAndFlags LayoutContentControl::viewState() const {
    return view() ? viewStateWithOrigin(*view(), deviceOrigin_.h, deviceOrigin_.v) : ViewOriginAndFlags{};
}

void LayoutContentControl::setViewState(const ViewOriginAndFlags& state) {
    if (!view()) return;
    setDeviceOrigin(state.originH, state.originV);
    applyViewFlagsAndScale(*view(), state);
}

void LayoutContentControl::showItemMark(ItemObject* item, int32_t mode) {
    if (!view()) return;
    markMode_ = static_cast<uint16_t>(mode);
    refreshMark(item);
}

void LayoutContentControl::refreshMark(ItemObject* item) {
    LayoutView* v = view();
    if (!v) return;
    markItem_ = item;
    if (!item) {
        // The first text box on the visible pages holds the mark.
        updateVisibleRows();
        for (int32_t row = v->firstVisibleRow; row <= v->lastVisibleRow && !markItem_; ++row)
            if (const SpreadRecord* spread = viewSpreadRecord(v, static_cast<int16_t>(row)))
                for (ItemObject* at = spread->firstItem; at && !markItem_; at = at->next)
                    if (at->kind == kItemTextBox) markItem_ = at;
    }
    markPresent_ = 1;
}

void LayoutContentControl::hideItemMark() {
    markMode_ = 0;
    markItem_ = nullptr;
    markPresent_ = 0;
}

void LayoutContentControl::resetMark() {
    if (!markPresent_) return;
    refreshMark(markItem_);
}

bool LayoutContentControl::isItemMarkShown() const {
    if (markPresent_) return false;
    const ItemObject* item = view() ? view()->currentItem() : nullptr;
    return item && item->kind == kItemTextBox && storyOfTextBox(item);
}

void LayoutContentControl::invalidateItem(int32_t, ItemObject* item) {
    // A group that no constraint holds together is drawn by its members, each in turn;
    // the current group's handles stand at its own corners, which no member may cover.
    if (item && item->kind == kItemGroup && !isInConstrainedGroup(item)) {
        for (ItemObject* member : item->members)
            if (member) invalidateItem(0, member);
        if (view() && view()->currentItem() == item) invalidateItemArea(item);
        return;
    }
    invalidateItemArea(item);
}

bool toolIgnoresKey(const ItemObject* item, int16_t tool) {
    switch (tool) {
    // The item tool answers to both its numbers here: 0, and 2 while it drags.
    case kItemTool: case kContentTool: case kItemDragTool: case 24: case 36: case 49: case 54: case 59: return false;
    default: return !item || item->kind != kItemGroup;
    }
}

bool keyLeftToMenus(int32_t key, uint16_t modifiers) {
    const uint16_t held = modifiers & (kModifierShift | kModifierControl | kModifierOption);
    switch (key) {
    case ' ': return (modifiers & kModifierControl) && !(modifiers & kModifierShift);
    case 'V': case 'v': return held == (kModifierControl | kModifierOption);
    case 'Y': case 'y': return held == kModifierControl;
    case 'Z': case 'z': return (modifiers & (kModifierControl | kModifierOption)) != 0;
    case 222: return held == kModifierOption;
    default: return false;
    }
}

bool LayoutContentControl::storyKeyInput(uint32_t message, WPARAM wParam, LPARAM lParam) {
    LayoutView* v = view();
    ItemObject* item = v ? v->currentItem() : nullptr;
    if (!item || item != currentItem() || currentTool != kContentTool || item->kind != kItemTextBox) return false;
    // Key-downs that the platform follows with their character wait for it.
    TextKeyEvent event;
    const QueuedMessage queued{window() ? window()->window : 0, message, wParam, lParam, 0, {0, 0}};
    if (!keyEventOfMessage(queued, &event)) return false;
    DocumentSwitch documentSwitch(indexOfView(*v));
    // Only the lines the key changes are drawn again: those of the box before the key are
    // held, and its composition asks for no redraw of its own meanwhile.
    auto* box = static_cast<TextBoxItem*>(item);
    const EditLineSnapshot before = snapshotEditLines(box);
    DeferredCompositionSet& edits = deferredCompositionSet();
    bool handled = false;
    try {
        // The box and view held for the key, put back however the key ends.
        struct Held {
            DeferredCompositionSet& edits;
            ItemObject* box;
            const LayoutView* view;
            ~Held() { edits.lineRedrawBox = box, edits.lineRedrawView = view; }
        } held{edits, edits.lineRedrawBox, edits.lineRedrawView};
        edits.lineRedrawBox = before.usable ? item : nullptr;
        edits.lineRedrawView = before.usable ? v : nullptr;
        handled = handleTextKey(box, event) == 1;
        // The key's text is composed now, so that its changed lines are known; its change
        // records reach the views, which redraw the other boxes the key changed.
        if (handled && before.usable) flushPendingRecomposition(1);
    } catch (...) {
        invalidateItemArea(item);
        throw;
    }
    if (handled) {
        EditRedrawDrawer drawer{item, {}};
        if (addChangedLines(drawer, before, snapshotEditLines(box)))
            finishEditRedraw(drawer, *v);
        else
            invalidateItemArea(item);
        noteDocumentTouched();
    }
    return handled;
}

void LayoutContentControl::timer(WPARAM, LPARAM) {
    LayoutView* v = view();
    // The mouse left the view while a tool that makes items is chosen: its marks go, and
    // live measurements stop showing its position.
    if (v && !isItemTool(pendingTool) && v->markedPoint.h != -1 && mouseOutsideView()) {
        updateViewMarker(*v, kMarkerHide);
        if (appPreferenceByte(kPrefLiveMeasurementsByte) & kPrefLiveMeasurementsBit) {
            DocumentSwitch documentSwitch(indexOfView(*v));
            interfaceRefreshItemPane(0, 0);
        }
    }
    if (!v || (v->viewFlags & kViewPageArithmetic) || !active_) return;
    DocumentSwitch documentSwitch(indexOfView(*v));
    if (v->currentItem() == currentItem()) blinkTextCaret();
    // The outline around the link tool's source marches.
    if (DocumentRecord* document = v->document(); document && linkingActive(*document))
        animateItemOutline(v, 1, 1, linkSourceOf(*document));
}
