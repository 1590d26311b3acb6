/*
 * Passes each request made of a layout view on to the controls in that view's set. Notices go to
 * every control and bring nothing back, while requests that can fail or be answered stop at the
 * first control with a non-zero answer and leave it in the error word. Lookups of a window, a mark
 * or a rectangle search the same set without touching the error word. The ruler flag and scroll
 * position live in the view itself and are changed before the controls are told, so a control that
 * reads the view during the call finds the new values.
 */
#include "document/view_control.h"

#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/layout_view.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "toolbox/api_error.h"
#include "toolbox/narrowing.h"

namespace {

// The first non-zero answer of the controls, left in the error word.
template <class Ask>
int32_t firstNonZeroIntoErrorWord(const LayoutView& view, Ask ask) {
    // The walk ends at the first non-zero answer: with answers 0, -5 and 3 the result is -5 and
    // the third control is not asked. The final setLastError replaces whatever the controls left
    // in the error word, so a result of 0, also given for an empty set, leaves 0 there.
    clearLastError();
    int32_t answer = 0;
    for (ViewControl* control : view.controlSet())
        if ((answer = ask(*control)) != 0) break;
    setLastError(answer, 0);
    return answer;
}

// Every control in turn, in address order.
template <class Op, class... Args>
void tellAll(LayoutView& view, Op op, Args... args) {
    // Arguments are deduced by value and passed to each control in turn, so a pointer argument
    // reaches them all as the same pointer.
    for (ViewControl* control : view.controlSet()) (control->*op)(args...);
}

}  // namespace

void viewControlsBroadcast1(LayoutView& view, int32_t a, int32_t b, int32_t c) {
    tellAll(view, &ViewControl::operation1, a, b, c);
}
void viewControlsBroadcast2(LayoutView& view, ItemObject* item, int32_t kind, int32_t flag) {
    tellAll(view, &ViewControl::redrawChangedItem, item, kind, flag);
}
void viewControlsBroadcast3(LayoutView& view, int32_t value) {
    tellAll(view, &ViewControl::operation3, value);
}
void viewControlsBroadcast4(LayoutView& view, int32_t value) {
    tellAll(view, &ViewControl::operation4, value);
}
void viewControlsBroadcast5(LayoutView& view, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    tellAll(view, &ViewControl::operation5, a, b, c, d, e);
}
void viewControlsBroadcast6(LayoutView& view, int32_t value) {
    tellAll(view, &ViewControl::operation6, value);
}
void viewControlsBroadcast7(LayoutView& view, int32_t value) {
    tellAll(view, &ViewControl::operation7, value);
}
void viewControlsBroadcast8(LayoutView& view, int32_t a, int32_t b) {
    tellAll(view, &ViewControl::operation8, a, b);
}
void viewControlsBroadcast9(LayoutView& view) { tellAll(view, &ViewControl::invalidateAll); }
void viewControlsBroadcast11(LayoutView& view) { tellAll(view, &ViewControl::repaintNow); }
void viewControlsBroadcast12(LayoutView& view) { tellAll(view, &ViewControl::operation12); }
void viewControlsBroadcast13(LayoutView& view) { tellAll(view, &ViewControl::operation13); }
void viewControlsBroadcast15(LayoutView& view) { tellAll(view, &ViewControl::extentChanged); }
void viewControlsBroadcast16(LayoutView& view, int32_t a, int32_t b, int32_t c) {
    tellAll(view, &ViewControl::operation16, a, b, c);
}
void viewControlsBroadcast17(LayoutView& view, int32_t a, int32_t b, int32_t c, int32_t d) {
    tellAll(view, &ViewControl::operation17, a, b, c, d);
}
void viewControlsBroadcast18(LayoutView& view, int32_t value) {
    tellAll(view, &ViewControl::operation18, value);
}
void viewControlsBroadcast19(LayoutView& view, int32_t value) {
    tellAll(view, &ViewControl::operation19, value);
}
void viewControlsBroadcast20(LayoutView& view) { tellAll(view, &ViewControl::operation20); }
void viewControlsBroadcast21(LayoutView& view, int32_t value) {
    tellAll(view, &ViewControl::operation21, value);
}
void viewControlsBroadcast22(LayoutView& view, int32_t a, int32_t b) {
    tellAll(view, &ViewControl::operation22, a, b);
}
void viewControlsGuideChanged(LayoutView& view, int16_t kind, const GuideRecord& record, int32_t position) {
    // Written as its own loop because tellAll would copy the record; here each control gets the
    // caller's own by reference.
    for (ViewControl* control : view.controlSet()) control->guideChanged(kind, record, position);
}
void viewControlsItemChanged(LayoutView& view, ItemObject* item, int32_t mode) {
    tellAll(view, &ViewControl::showItemMark, item, mode);
}
void viewControlsBroadcast26(LayoutView& view) { tellAll(view, &ViewControl::hideItemMark); }
void viewControlsBroadcast28(LayoutView& view) { tellAll(view, &ViewControl::operation28); }
void viewControlsBroadcast29(LayoutView& view) { tellAll(view, &ViewControl::operation29); }
void viewControlsInvalidateItem(LayoutView& view, int32_t value, ItemObject* item) {
    tellAll(view, &ViewControl::invalidateItem, value, item);
}
void viewControlsInvalidateItemArea(LayoutView& view, ItemObject* item, const RegionRef* region) {
    tellAll(view, &ViewControl::invalidateItemArea, item, region);
}
void viewControlsBroadcast31(LayoutView& view) { tellAll(view, &ViewControl::operation31); }
void viewControlsBroadcast32(LayoutView& view, int32_t a, int32_t b) {
    tellAll(view, &ViewControl::operation32, a, b);
}
void viewControlsBroadcast33(LayoutView& view, ItemObject* item, int32_t value, int32_t flag) {
    tellAll(view, &ViewControl::operation33, item, value, flag);
}
void viewControlsBroadcast34(LayoutView& view, ItemObject* item, int32_t value) {
    tellAll(view, &ViewControl::operation34, item, value);
}
void viewControlsBroadcast35(LayoutView& view, int32_t a, int32_t b, int32_t c, int32_t d) {
    tellAll(view, &ViewControl::operation35, a, b, c, d);
}

void viewControlsShowRulerMarker(LayoutView& view, IntPoint point, const IntRect* range, int16_t page) {
    tellAll(view, &ViewControl::showRulerMarker, point, range, page);
}

// Gives the first non-zero handle found, or 0 when no control has a window.
uint32_t viewWindowHandle(const LayoutView& view) {
    for (ViewControl* c : view.controlSet())
        if (const uint32_t window = c->windowHandle()) return window;
    return 0;
}

void* viewWindow(const LayoutView& view) {
    for (ViewControl* c : view.controlSet())
        if (void* window = c->macWindow()) return window;
    return nullptr;
}

bool viewControlsAnyMarkShown(const LayoutView& view) {
    for (ViewControl* c : view.controlSet())
        if (c->isItemMarkShown()) return true;
    return false;
}

int32_t viewControlsHandleItem(LayoutView& view, ItemObject* item, int32_t a, int32_t b, int32_t c, int32_t d) {
    return firstNonZeroIntoErrorWord(view, [&](ViewControl& control) { return control.itemEvent(item, a, b, c, d); });
}

// A non-zero answer keeps the page from the controls after it, while those before it have already
// been given it. viewControlsSetState behaves the same way.
int32_t viewControlsSetPage(LayoutView& view, int32_t page) {
    return firstNonZeroIntoErrorWord(view, [&](ViewControl& control) { return control.setPage(page); });
}

int32_t viewControlsQueryAll(LayoutView& view) {
    return firstNonZeroIntoErrorWord(view, [](ViewControl& control) { return control.query(); });
}

int32_t currentViewControlsQuery() {
    // Without a view for the current document the result is 0 and the error word keeps its earlier
    // value, since the query that would reset it does not run.
    LayoutView* view = layoutViewOfDocument(currentDocument());
    return view ? viewControlsQueryAll(*view) : 0;
}

int32_t viewControlsGetState(LayoutView& view, ViewOriginAndFlags* record) {
    // Every control asked gets the same record, and an answer of 0 passes it on to the next one,
    // which may write over it.
    return firstNonZeroIntoErrorWord(view, [&](ViewControl& control) { return control.getViewState(record); });
}

int32_t viewControlsSetState(LayoutView& view, const ViewOriginAndFlags* record) {
    return firstNonZeroIntoErrorWord(view, [&](ViewControl& control) { return control.setViewState(record); });
}

IntRect viewContentRect(const LayoutView& view) {
    // The control that draws into the view's port gives its rectangle; the set is ordered
    // by address, so without one the first non-empty rectangle is taken.
    IntRect rect{}, first{};
    auto empty = [](const IntRect& r) { return r.left >= r.right || r.top >= r.bottom; };
    for (ViewControl* c : view.controlSet()) {
        // Cleared for each control, so one that writes nothing counts as empty instead of
        // repeating its neighbour's rectangle.
        rect = {};
        c->contentRect(&rect);
        // This test comes before the port test, so even the port's control is passed over while
        // its rectangle is empty, for example with left and right both 10.
        if (empty(rect)) continue;
        if (view.port() && c->macWindow() == view.port()) return rect;
        if (empty(first)) first = rect;
    }
    // Still all zero when no control gave a usable rectangle.
    return first;
}

void toggleRulers(LayoutView& view) {
    // The exclusive or flips only the ruler bits, so a second call restores them. It must come
    // before the loop for rulersToggled to find the new setting in the view.
    view.viewFlags ^= kViewRulers;
    for (ViewControl* c : view.controlSet()) c->rulersToggled();
}

void broadcastViewScrolled(LayoutView& view, int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed,
                           int32_t mode) {
    if (changed) *changed = 0;
    for (ViewControl* c : view.controlSet()) {
        // Each control reports into its own zeroed byte, and the bytes are combined with or, so a
        // later control that reports 0 cannot wipe out an earlier 1. The caller may pass null for
        // changed; the controls still get a valid pointer.
        uint8_t mine = 0;
        c->viewScrolled(oldH, oldV, page, &mine, mode);
        if (changed) *changed |= mine;
    }
}

void refreshCurrentDocumentViews() {
    if (DocumentRecord* record = currentDocument()) broadcastDocumentRefresh(*record);
}

bool setViewScrollFields(LayoutView& view, int32_t h, int32_t v) {
    // Returns whether the position moved. An unchanged position causes no redraw; otherwise
    // everything is invalidated, without the viewScrolled notice that scrollViewBy sends. The
    // values are stored as given, with no clamping here.
    if (h == view.horizontalScroll && v == view.verticalScroll) return false;
    view.horizontalScroll = h;
    view.verticalScroll = v;
    viewControlsBroadcast9(view);
    return true;
}

void scrollViewBy(LayoutView& view, int32_t dh, int32_t dv, uint8_t* changed, int32_t mode) {
    // The page and the old position must be taken before the fields change, because the controls
    // are told where the view was and can read the new position from the view.
    const int16_t page = pageNumberAtScroll(view);
    const auto oldH = static_cast<int16_t>(view.horizontalScroll);
    const int32_t oldV = view.verticalScroll;
    // Callers clamp against the scroll limits; a move past the ends of the range stops there.
    view.horizontalScroll = clampedTo<int32_t>(int64_t{view.horizontalScroll} - dh);
    // The distances are subtracted, so a dv of 30 takes a scroll of 100 to 70. Subtracting in 64
    // bits keeps a value near the end of the 32-bit range from overflowing before it is clamped.
    view.verticalScroll = clampedTo<int32_t>(int64_t{view.verticalScroll} - dv);
    broadcastViewScrolled(view, oldH, oldV, page, changed, mode);
    // Comes last, when the new position is stored and each control has handled the scroll.
    view.compositionNotice();
}
