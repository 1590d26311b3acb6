/*
 * Wraps a system tab control window and keeps beside it what the window does not hold: a value for
 * each tab, an icon index for each image source and the previous selection. The window's procedure
 * is replaced by tabControlProc, which finds the control through the window's user data and turns
 * clicks and selection notices into listener calls. Methods number tabs from 1 and the window from
 * 0, so the conversion is made at each message. Before a selection changes, previousTab_ must be
 * set, because notifyTabChanged reports it together with the selection it reads then.
 */
#include "view/layout_tab_control.h"

#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/tab_controls.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"

namespace {

// The two differ only in bit 0x10000000, the window style for visible.
constexpr uint32_t kShownStyle = 0x54004002, kHiddenStyle = 0x44004002;
// Option with the key of code 222 selects the next tab.
constexpr uint16_t kNextTabModifiers = kModifierOption, kNextTabMask = 0x2C;
constexpr WPARAM kNextTabKey = 222;

// Null until the window is subclassed and again once the destructor has cleared the user data.
LayoutTabControl* controlOf(HWND w) { return reinterpret_cast<LayoutTabControl*>(GetWindowLongPtrA(w, GWL_USERDATA)); }

}  // namespace

// "R&D" becomes "R&&D"; a single & would be taken as the mark of a shortcut letter.
std::string escapeTabLabel(const std::string& label) {
    std::string out;
    for (char c : label) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

LayoutTabControl::LayoutTabControl(DrawingPort* window, bool shown)
    : LayoutViewControl(nullptr, window), shown_(shown ? 1 : 0) {
    createTabWindow();
}

LayoutTabControl::~LayoutTabControl() {
    // The window may have gone with its parent and its handle been reused, so it must still name
    // this control. Clearing the user data first sends the messages of destruction to the default
    // procedure.
    if (tabWindow_ && IsWindow(tabWindow_) && controlOf(tabWindow_) == this) {
        SetWindowLongPtrA(tabWindow_, GWL_USERDATA, 0);
        DestroyWindow(tabWindow_);
    }
}

void LayoutTabControl::createTabWindow() {
    // May be called repeatedly; insertTab does so, which retries a creation that failed earlier.
    if (tabWindow_) return;
    TabControlRegisterClass();
    const IntRect& r = rect();
    tabWindow_ = CreateWindowExA(0, kTabControlClassName, nullptr, shown_ ? kShownStyle : kHiddenStyle, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, parentWindow(), 0, 0, nullptr);
    if (!tabWindow_) return;
    previousProc_ = subclassControlWindow(tabWindow_, tabControlProc, this);
    setFont();
}

void LayoutTabControl::preferredSize(IntRect* out) { *out = {0, 0, 100, shown_ ? kTabStripHeight : int16_t{0}}; }

void LayoutTabControl::rectChanged(const IntRect&) {
    if (!tabWindow_) return;
    MoveWindow(tabWindow_, rect().left, rect().top, rect().right, shown_ ? kTabStripHeight : 0, true);
}

void LayoutTabControl::setShown(bool shown) {
    if ((shown ? 1 : 0) == shown_) return;
    shown_ = shown ? 1 : 0;
    if (tabWindow_) ShowWindow(tabWindow_, shown ? SW_SHOW : SW_HIDE);
}

void LayoutTabControl::setEnabled(bool enabled) {
    if (tabWindow_) EnableWindow(tabWindow_, enabled);
}

void LayoutTabControl::setFont() {
    if (tabWindow_) SendMessageA(tabWindow_, WM_SETFONT, static_cast<WPARAM>(GetStockObject(kSystemFont)), 1);
}

int32_t LayoutTabControl::imageIndexFor(uintptr_t source) {
    auto it = imageIndexBySource_.find(source);
    if (it != imageIndexBySource_.end() && it->second != -1) return it->second;
    // The next index is the number of sources seen so far: sources 7, 9, 7 get 0, 1, 0.
    const auto index = static_cast<int32_t>(imageIndexBySource_.size());
    imageIndexBySource_[source] = index;
    return index;
}

void LayoutTabControl::insertTab(int32_t position, const std::string& label, uintptr_t imageSource) {
    createTabWindow();
    if (!tabWindow_) return;
    // The escaped text must live until the message returns, because the item holds only a pointer
    // to it. Stored values are not shifted here, so a caller that inserts before other tabs must
    // set their values again.
    const std::string text = escapeTabLabel(label);
    TabItem item;
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.text = text.c_str();
    item.image = imageIndexFor(imageSource);
    SendMessageA(tabWindow_, TCM_SETIMAGELIST, 0, 0);
    SendMessageA(tabWindow_, TCM_INSERTITEMW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&item));
}

void LayoutTabControl::setTabLabel(int16_t tab, const std::string& label) {
    if (!tabWindow_) return;
    const std::string text = escapeTabLabel(label);
    TabItem item;
    item.mask = TCIF_TEXT;
    item.text = text.c_str();
    SendMessageA(tabWindow_, TCM_SETITEMW, static_cast<WPARAM>(tab - 1), reinterpret_cast<LPARAM>(&item));
}

int16_t LayoutTabControl::selectedTab() const {
    // The window answers -1 without a selection, which becomes 0, the same answer as without a
    // window.
    return tabWindow_ ? static_cast<int16_t>(SendMessageA(tabWindow_, TCM_GETCURSEL, 0, 0) + 1) : 0;
}

int16_t LayoutTabControl::tabCount() const {
    return tabWindow_ ? static_cast<int16_t>(SendMessageA(tabWindow_, TCM_GETITEMCOUNT, 0, 0)) : 0;
}

void LayoutTabControl::removeTab(int16_t tab) {
    if (!tabWindow_) return;
    // Read before the deletion, while the old number still holds.
    previousTab_ = selectedTab();
    const bool wasSelected = previousTab_ == tab;
    SendMessageA(tabWindow_, TCM_DELETEITEM, static_cast<WPARAM>(tab - 1), 0);
    if (wasSelected) {
        const int16_t remaining = tabCount();
        // The tab that moved into the gap is selected, or the new last one. Removing tab 2 of 3
        // selects position 1, the former tab 3; removing tab 3 of 3 also gives position 1, tab 2;
        // removing the only tab gives -1 and selects nothing.
        const int32_t at = remaining < tab ? tab - 2 : tab - 1;
        if (at >= 0) SendMessageA(tabWindow_, TCM_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    // The values close up before listeners are told, so a listener that reads the selected tab's
    // value gets the right one.
    if (tab >= 1 && static_cast<size_t>(tab) <= tabValues_.size()) tabValues_.erase(tabValues_.begin() + (tab - 1));
    if (wasSelected) notifyTabChanged();
}

void LayoutTabControl::selectTab(int16_t tab) {
    if (tabWindow_ && selectedTab() != tab) {
        previousTab_ = selectedTab();
        SendMessageA(tabWindow_, TCM_SETCURSEL, static_cast<WPARAM>(tab - 1), 0);
    }
    // Listeners are told even when the tab was selected already; previousTab_ then keeps its
    // earlier value.
    notifyTabChanged();
    invalidateControl(this);
}

void LayoutTabControl::setTabValue(int16_t tab, uintptr_t value) {
    if (tab < 1) return;
    if (tabValues_.size() < static_cast<size_t>(tab)) tabValues_.resize(static_cast<size_t>(tab), 0);
    tabValues_[static_cast<size_t>(tab - 1)] = value;
}

uintptr_t LayoutTabControl::tabValue(int16_t tab) {
    if (tab < 1) return 0;
    // Reading beyond the stored values grows the list with zeros, so a tab never given a value
    // reads as 0.
    if (tabValues_.size() < static_cast<size_t>(tab)) tabValues_.resize(static_cast<size_t>(tab), 0);
    return tabValues_[static_cast<size_t>(tab - 1)];
}

bool LayoutTabControl::keyEvent(ControlEvent*, uint32_t message, WPARAM wParam, LPARAM) {
    // Alt held, the key comes as a system key-down.
    const bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (!keyDown || wParam != kNextTabKey || (heldModifiers() & kNextTabMask) != kNextTabModifiers) return false;
    const int16_t count = tabCount(), selected = selectedTab();
    // The key counts as handled even with no tabs, so it goes no further.
    if (count == 0) return true;
    int16_t next = static_cast<int16_t>(selected + 1);
    if (selected < 0) next = count;  // no valid selection: the last tab
    else if (selected >= count) next = 1;
    selectTab(next);
    return true;
}

void LayoutTabControl::mouseMoved(ControlEvent*, WPARAM, LPARAM) { SetCursorById(0); }

void LayoutTabControl::hitTestTabs() {
    if (!tabWindow_) return;
    busy_ = 1;
    // The point must be in the strip's client coordinates, as tabControlProc sets it just before
    // calling.
    TabHitTest hit{{currentMousePoint.h, currentMousePoint.v}, 0};
    const auto index = static_cast<int32_t>(SendMessageA(tabWindow_, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (index != -1 && index != -2) {
        const std::set<TabListener*> told = listeners_;
        for (TabListener* l : told)
            if (listeners_.count(l)) l->tabHit(static_cast<int16_t>(index + 1));
    }
    busy_ = 0;
}

void LayoutTabControl::notifyTabChanged() {
    const int16_t current = selectedTab();
    const std::set<TabListener*> told = listeners_;
    for (TabListener* l : told)
        if (listeners_.count(l)) l->tabChanged(previousTab_, current);
}

LRESULT tabControlProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    LayoutTabControl* c = controlOf(window);
    if (!c) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_SETFOCUS) {
        // The strip never keeps the focus; it goes to the parent of the window that holds the
        // strip.
        if (HWND parent = GetParent(c->parentWindow())) SetFocus(parent);
        return 0;
    }
    if (message == WM_RBUTTONDOWN) {
        // A right click on a tab asks for the tab's menu.
        currentMousePoint.h = static_cast<int16_t>(lParam & 0xFFFF);
        currentMousePoint.v = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        c->hitTestTabs();
        return 0;
    }
    if (message == WM_NOTIFY && lParam) {
        const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
        if (header->code == TCN_SELCHANGING) {
            // This notice comes before the change, the last moment at which the old selection can
            // be read. Answering 0 lets the change go on.
            c->previousTab_ = c->selectedTab();
            return 0;
        }
        if (header->code == TCN_SELCHANGE) {
            c->notifyTabChanged();
            return 0;
        }
    }
    return c->previousProc_ ? CallWindowProcA(c->previousProc_, window, message, wParam, lParam)
                            : DefWindowProcA(window, message, wParam, lParam);
}
