/*
 * Keeps a row of module-owned items in a bar on a window and passes events to the module behind
 * each item. An item stores its offset from the bar's left edge, so its rectangle is worked out
 * from rect_ on demand, and adding or removing items changes rect_ too. attachToWindow puts
 * barWindowProc in front of the window's own procedure, and a table keyed by window leads each
 * message back to its bar. The destructor takes that hook out again.
 */
#include "document/ui/module_item_bar.h"

#include <algorithm>
#include <map>

#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {

// `previous` is needed twice: to pass messages on and to restore the window when the bar goes.
struct Subclass {
    ModuleItemBar* bar;
    WindowProc previous;
};
std::map<HWND, Subclass>& subclassed() {
    static std::map<HWND, Subclass> table;
    return table;
}

// The right and bottom edges lie outside, so neighbours never share a point: with items at 0-20
// and 20-40, x = 20 belongs to the second.
bool holds(const IntRect& r, int16_t x, int16_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

ModuleItemBar::~ModuleItemBar() {
    // The bar owns its items, which addBarItem allocates.
    for (BarItem* item : items_) delete item;
    ObjectRefRelease(this);
    auto it = subclassed().find(window_);
    // The entry may belong to another bar on the same window, which must stay hooked. IsWindow
    // covers a window that was destroyed before its bar.
    if (it != subclassed().end() && it->second.bar == this) {
        if (IsWindow(window_)) SetWindowLongPtrA(window_, GWL_WNDPROC, reinterpret_cast<intptr_t>(it->second.previous));
        subclassed().erase(it);
    }
}

IntRect ModuleItemBar::barItemRect(int32_t index) const {
    IntRect r = rect_;
    // An index outside the list gives the rectangle of the whole bar.
    if (index < 0 || index >= static_cast<int32_t>(items_.size())) return r;
    r.left = static_cast<int16_t>(rect_.left + items_[static_cast<size_t>(index)]->x);
    r.right = static_cast<int16_t>(r.left + items_[static_cast<size_t>(index)]->width);
    return r;
}

int32_t ModuleItemBar::setBarRect(const IntRect& rect) {
    if (countHookHandlers(kMessageBarItem) == 0) return 0;
    rect_ = rect;
    BarItemBlock block{};
    block.value1 = 1;
    // Modules name the bar by its object reference (32 bits on every platform).
    block.value2 = static_cast<int32_t>(ObjectRefOf(this));
    block.window = window_;
    // The modules get a strip of zero width at the bar's left edge, with its full height.
    block.rect = IntRect{rect.left, rect.top, rect.left, rect.bottom};
    block.kind = kBarPlaced;
    callHookHandlers(kHookAllModules, kMessageBarItem, &block, 0, nullptr);
    return 0;
}

int32_t ModuleItemBar::addBarItem(uint32_t module, int32_t data, int16_t width, int32_t* idOut, IntRect* rectOut) {
    // Reaching the limit already counts as full: at limit 100 and width 80, an item of 19 fits and
    // one of 20 is refused. `this->` is needed because the parameter hides the method.
    if (this->width() + width >= widthLimit_) return kBarFull;
    // The first item anchors the bar, with zero width, at the right and bottom edges of the client
    // area.
    if (items_.empty() || !items_.back()) {
        SysRect client{};
        if (window_) GetClientRect(window_, &client);
        rect_.left = rect_.right = static_cast<int16_t>(client.right);
        rect_.bottom = static_cast<int16_t>(client.bottom);
    }
    const int16_t oldRight = rect_.right;
    // The offset is the bar's width before this item, so the item must be built before rect_.right
    // moves.
    auto* item = new BarItem{module, this->width(), width, ++lastId_, data};
    items_.push_back(item);
    rect_.right = static_cast<int16_t>(rect_.right + width);
    ++count_;
    if (idOut) *idOut = item->id;
    if (rectOut) *rectOut = IntRect{oldRight, rect_.top, static_cast<int16_t>(oldRight + width), rect_.bottom};
    return 0;
}

// An id of 0 removes all items of the module, any other id just the one that matches.
void ModuleItemBar::removeBarItems(uint32_t module, int32_t id) {
    for (auto it = items_.begin(); it != items_.end();) {
        BarItem* item = *it;
        if (item->module != module || (id != 0 && item->id != id)) {
            ++it;
            continue;
        }
        rect_.right = static_cast<int16_t>(rect_.right - item->width);
        --count_;
        delete item;
        it = items_.erase(it);
        if (id != 0) break;
    }
}

// Asks the items in list order. Without `all` the first non-zero answer ends the round; with it
// the last item's answer is returned, so 3 followed by 0 gives 0.
uint8_t ModuleItemBar::dispatchBarMessage(int16_t kind, int32_t value1, int32_t value2, bool all) {
    uint8_t answer = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const BarItem* item = items_[i];
        BarItemBlock block{};
        block.data = item->data;
        block.value1 = value1;
        block.value2 = value2;
        block.window = window_;
        block.rect = barItemRect(static_cast<int32_t>(i));
        block.itemId = item->id;
        block.kind = kind;
        moduleSend(item->module, kMessageBarItem, &block, 0, 0);
        answer = static_cast<uint8_t>(block.answer);
        if (answer && !all) break;
    }
    return answer;
}

int32_t ModuleItemBar::hitTestBar(int16_t x, int16_t y) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (holds(barItemRect(static_cast<int32_t>(i)), x, y)) return static_cast<int32_t>(i);
    return -1;
}

bool ModuleItemBar::barContains(int16_t x, int16_t y) const { return !items_.empty() && holds(rect_, x, y); }

uint8_t ModuleItemBar::mouseEvent(int16_t kind, int16_t x, int16_t y, int32_t keys) {
    const int32_t index = hitTestBar(x, y);
    if (index < 0) return 0;
    const BarItem* item = items_[static_cast<size_t>(index)];
    BarItemBlock block{};
    block.data = item->data;
    // For x = 5 and y = 3, value2 below becomes 0x00050003. The 16-bit casts keep a negative y out
    // of the upper half.
    block.value1 = keys;
    // The point with its two halves swapped: vertical in the low half.
    block.value2 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16 | static_cast<uint16_t>(y));
    block.window = window_;
    block.rect = barItemRect(index);
    block.itemId = item->id;
    block.kind = kind;
    moduleSend(item->module, kMessageBarItem, &block, 0, 0);
    return static_cast<uint8_t>(block.answer);
}

void ModuleItemBar::attachToWindow() {
    // A second hook on the same window would record barWindowProc as its own predecessor, and
    // passing a message on would never end.
    if (!window_ || subclassed().count(window_)) return;
    const auto previous = reinterpret_cast<WindowProc>(SetWindowLongPtrA(window_, GWL_WNDPROC, reinterpret_cast<intptr_t>(&barWindowProc)));
    subclassed()[window_] = {this, previous};
}

LRESULT barWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto it = subclassed().find(window);
    if (it == subclassed().end()) return DefWindowProcA(window, message, wParam, lParam);
    const Subclass s = it->second;
    if (message == WM_PAINT) {
        // The window paints first and the bar draws on top; the other way round the window could
        // cover the bar.
        const LRESULT result = CallWindowProcA(s.previous, window, message, wParam, lParam);
        s.bar->draw();
        return result;
    }
    if (message == WM_LBUTTONDOWN && !s.bar->items().empty()) {
        // The signed 16-bit casts keep negative coordinates negative.
        const auto x = static_cast<int16_t>(lParam & 0xFFFF);
        const auto y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        return s.bar->mouseEvent(kBarButtonPress, x, y, static_cast<int32_t>(wParam));
    }
    return CallWindowProcA(s.previous, window, message, wParam, lParam);
}
