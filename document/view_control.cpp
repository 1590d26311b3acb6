#include "document/view_control.h"

#include "document/layout_view.h"
#include "document/view_pages.h"
#include "toolbox/api_error.h"

namespace {

// The first non-zero answer of the controls, left in the error word.
template <class Ask>
int32_t firstNonZeroIntoErrorWord(const LayoutView& view, Ask ask) {
    clearLastError();
    int32_t answer = 0;
    for (ViewControl* control : view.controlSet())
        if ((answer = ask(*control)) != 0) break;
    setLastError(answer, 0);
    return answer;
}

}  // namespace

void viewControlsItemChanged(LayoutView& view, ItemObject* item, int32_t mode) {
    for (ViewControl* c : view.controlSet()) c->showItemMark(item, mode);
}

void viewControlsBroadcast26(LayoutView& view) {
    for (ViewControl* c : view.controlSet()) c->hideItemMark();
}

void viewControlsInvalidateItem(LayoutView& view, int32_t value, ItemObject* item) {
    for (ViewControl* c : view.controlSet()) c->invalidateItem(value, item);
}

void viewControlsRedrawItem(LayoutView& view, ItemObject* item, int32_t kind, int32_t flag) {
    for (ViewControl* c : view.controlSet()) c->redrawChangedItem(item, kind, flag);
}

void viewControlsInvalidateAll(LayoutView& view) {
    for (ViewControl* c : view.controlSet()) c->invalidateAll();
}

void viewControlsExtentChanged(LayoutView& view) {
    for (ViewControl* c : view.controlSet()) c->extentChanged();
}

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

int32_t viewControlsSetPage(LayoutView& view, int32_t page) {
    return firstNonZeroIntoErrorWord(view, [&](ViewControl& control) { return control.setPage(page); });
}

int32_t viewControlsQueryAll(LayoutView& view) {
    return firstNonZeroIntoErrorWord(view, [](ViewControl& control) { return control.query(); });
}

int32_t viewControlsGetState(LayoutView& view, DocumentSettingsRecord* record) {
    return firstNonZeroIntoErrorWord(view, [&](ViewControl& control) { return control.getViewState(record); });
}

int32_t viewControlsSetState(LayoutView& view, const DocumentSettingsRecord* record) {
    return firstNonZeroIntoErrorWord(view, [&](ViewControl& control) { return control.setViewState(record); });
}

IntRect viewContentRect(const LayoutView& view) {
    IntRect rect{};
    auto empty = [&] { return rect.left >= rect.right || rect.top >= rect.bottom; };
    for (ViewControl* c : view.controlSet()) {
        if (!empty()) break;
        c->contentRect(&rect);
    }
    return rect;
}

void toggleRulers(LayoutView& view) {
    view.viewFlags ^= kViewRulers;
    for (ViewControl* c : view.controlSet()) c->rulersToggled();
}

void broadcastViewScrolled(LayoutView& view, int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed,
                           int32_t mode) {
    if (changed) *changed = 0;
    for (ViewControl* c : view.controlSet()) {
        uint8_t mine = 0;
        c->viewScrolled(oldH, oldV, page, &mine, mode);
        if (changed) *changed |= mine;
    }
}

void scrollViewBy(LayoutView& view, int32_t dh, int32_t dv, uint8_t* changed, int32_t mode) {
    const int16_t page = pageNumberAtScroll(view);
    const auto oldH = static_cast<int16_t>(view.scrollH);
    const int32_t oldV = view.scrollV;
    view.scrollH -= dh;
    view.scrollV -= dv;
    broadcastViewScrolled(view, oldH, oldV, page, changed, mode);
    view.compositionNotice();
}
