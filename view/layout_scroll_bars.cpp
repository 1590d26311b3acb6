/*
 * Wraps native Windows scroll bar windows as layout controls and tells registered listeners when
 * their position changes. The native window holds the range, page and position, so the setters and
 * the scroll handling read them from it and write them back. Scroll messages that reach the bar's
 * window pass through scrollBarProc to scrollMessage, which works out the new position, stores it
 * and then notifies. A gesture runs from its first scroll message to the end code, and its
 * starting position is kept in two globals that the bars share.
 */
#include "view/layout_scroll_bars.h"
#include "view/view_scrolling.h"

#include <algorithm>

#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

// Set while no gesture is under way: the next scroll message records its position as the start and
// clears this, and the end code sets it again.
uint8_t scrollStartPending = 1;
int32_t scrollStartPosition = 0;

namespace {

constexpr uint32_t kHorizontalBarStyle = 0x50000004, kVerticalBarStyle = 0x50000005;
constexpr uint32_t kDisableNoScroll = 0x08;
constexpr uint32_t kRedrawNow = 0x101;  // invalidate and update now
constexpr int32_t kVerticalBarMetric = 2, kHorizontalBarMetric = 3;
constexpr WPARAM kControlKeyBit = 0x08;
constexpr int32_t kDefaultWheelLines = 3;

// Null once the destructor has cleared the window's user data; scrollBarProc then falls back to
// the default handling.
ScrollBarControl* barOf(HWND window) {
    return reinterpret_cast<ScrollBarControl*>(GetWindowLongPtrA(window, GWL_USERDATA));
}

}  // namespace

ScrollBarControl::ScrollBarControl(DrawingPort* window, LayoutViewControl* partner, uint32_t style)
    : LayoutViewControl(nullptr, window), partner_(partner) {
    ScrollBarRegisterClass();
    scrollWindow_ = CreateWindowExA(0, kScrollBarClassName, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, parentWindow(), 0, 0, nullptr);
    previousProc_ = subclassControlWindow(scrollWindow_, scrollBarProc, this);
}

ScrollBarControl::~ScrollBarControl() {
    // The bar's window may be gone with its parent already: only one that still names this
    // control is destroyed.
    if (scrollWindow_ && IsWindow(scrollWindow_) && barOf(scrollWindow_) == this) {
        // The user data goes first, so messages sent while the window is being destroyed no longer
        // reach this half-destroyed control.
        SetWindowLongPtrA(scrollWindow_, GWL_USERDATA, 0);
        SetWindowLongPtrA(scrollWindow_, GWL_WNDPROC, reinterpret_cast<intptr_t>(previousProc_));
        DestroyWindow(scrollWindow_);
    }
}

HorizontalScrollBar::HorizontalScrollBar(DrawingPort* window, LayoutViewControl* partner)
    : ScrollBarControl(window, partner, kHorizontalBarStyle) {}
VerticalScrollBar::VerticalScrollBar(DrawingPort* window, LayoutViewControl* partner)
    : ScrollBarControl(window, partner, kVerticalBarStyle) {}

void HorizontalScrollBar::preferredSize(IntRect* out) {
    *out = {0, 0, static_cast<int16_t>(3 * GetUiMetric(kHorizontalBarMetric)),
            static_cast<int16_t>(GetUiMetric(kVerticalBarMetric))};
}

void VerticalScrollBar::preferredSize(IntRect* out) {
    *out = {0, 0, static_cast<int16_t>(GetUiMetric(kHorizontalBarMetric)),
            static_cast<int16_t>(3 * GetUiMetric(kVerticalBarMetric))};
}

// The window is created with default placement only, so it gets its real position and size here.
void ScrollBarControl::rectChanged(const IntRect&) {
    if (!scrollWindow_) return;
    const IntRect& r = rect();
    MoveWindow(scrollWindow_, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    InvalidateRect(scrollWindow_, nullptr, false);
    ShowWindow(scrollWindow_, SW_SHOWNORMAL);
}

void ScrollBarControl::refresh() {
    if (scrollWindow_) RedrawWindow(scrollWindow_, nullptr, 0, kRedrawNow);
}

void ScrollBarControl::setEnabled(bool enabled) {
    if (scrollWindow_) EnableWindow(scrollWindow_, enabled);
}

// Without a window, or when the query fails, the values are those of a fresh ScrollInfo. The mask
// is set again after that reset because callers pass the result on to SetScrollInfo, which writes
// only the masked fields.
ScrollInfo ScrollBarControl::info(uint32_t mask) const {
    ScrollInfo s;
    s.mask = mask;
    if (!scrollWindow_ || !GetScrollInfo(scrollWindow_, SB_CTL, &s)) s = ScrollInfo{};
    s.mask = mask;
    return s;
}

void ScrollBarControl::setMaximum(int32_t value) {
    ScrollInfo s = info(SIF_RANGE);
    if (s.max == value) return;
    s.max = value;
    SetScrollInfo(scrollWindow_, SB_CTL, &s, redraws());
}

void ScrollBarControl::setPageSize(int32_t value) {
    ScrollInfo s = info(SIF_PAGE);
    // Compared in 64 bits because the page is unsigned: in 32 bits a value of -1 would equal a
    // page of 0xFFFFFFFF.
    if (static_cast<int64_t>(s.page) == value) return;
    s.page = static_cast<uint32_t>(std::max(value, 0));
    SetScrollInfo(scrollWindow_, SB_CTL, &s, redraws());
}

void ScrollBarControl::setPosition(int32_t value) {
    ScrollInfo s = info(SIF_POS);
    if (s.pos == value) return;
    s.pos = value;
    SetScrollInfo(scrollWindow_, SB_CTL, &s, redraws());
}

// A page as large as the whole range leaves nothing to scroll, which makes Windows disable the
// bar, and the extra flag keeps it visible. With a range of 0 to 99 the page becomes 100.
void ScrollBarControl::disable() {
    ScrollInfo s = info(SIF_RANGE | SIF_PAGE | SIF_POS);
    s.page = static_cast<uint32_t>(std::max<int64_t>(int64_t{s.max} + 1, 0));
    s.mask = SIF_RANGE | SIF_PAGE | SIF_POS | kDisableNoScroll;
    SetScrollInfo(scrollWindow_, SB_CTL, &s, true);
}

// A press on the bar activates the partner control, unless it is active already.
void ScrollBarControl::mouseDown(ControlEvent*, WPARAM, LayoutViewControl* extra) {
    if (partner_ && !partner_->isActive()) partner_->takeActivation(extra, partner_);
}

void ScrollBarControl::notifyValueChanged(int32_t previous, int32_t value, int16_t code) {
    if (previous == value) return;
    // A listener may go while it is told: each is looked up again before it is called.
    const std::set<ControlValueListener*> told = listeners_;
    // Walks the copy, so listeners may be added or removed during a call; one added then is not
    // told of this change.
    for (ControlValueListener* l : told) {
        if (!listeners_.count(l)) continue;
        l->scrollCode = code;
        l->scrollValueChanged(previous, value, this);
    }
}

// A gesture that ends where it began, such as a thumb dragged away and back, is not reported.
void ScrollBarControl::notifyTrackingEnded(int32_t start, int32_t final) {
    if (start == final) return;
    const std::set<ControlValueListener*> told = listeners_;
    for (ControlValueListener* l : told)
        if (listeners_.count(l)) l->scrollTrackingEnded(start, final, this);
}

LRESULT ScrollBarControl::scrollMessage(WPARAM wParam) {
    ScrollInfo s = info(SIF_RANGE | SIF_PAGE | SIF_POS);
    // The last position that still shows a full page: a maximum of 999 with a page of 100 gives
    // 900, so a line down of 10 from 895 stops at 900.
    const int64_t maxPos = int64_t{s.max} - s.page + 1;
    const int32_t old = s.pos;
    if (scrollStartPending) {
        scrollStartPosition = old;
        scrollStartPending = 0;
    }
    const auto code = static_cast<int16_t>(wParam & 0xFFFF);
    int64_t pos = old;
    switch (code) {
    case kScrollLineUp: pos = std::max<int64_t>(int64_t{old} - lineStep_, 0); break;
    case kScrollLineDown: pos = std::min<int64_t>(int64_t{old} + lineStep_, maxPos); break;
    case kScrollPageUp: pos = std::max<int64_t>(int64_t{old} - s.page, 0); break;
    case kScrollPageDown: pos = std::min<int64_t>(int64_t{old} + s.page, maxPos); break;
    case kScrollThumbReleased:
    case kScrollThumbDragged: {
        ScrollInfo track = info(SIF_TRACKPOS);
        // The track position has all 32 bits, while the message itself carries only 16. If the
        // query fails, the position stays as it was.
        if (scrollWindow_ && GetScrollInfo(scrollWindow_, SB_CTL, &track)) pos = track.trackPos;
        break;
    }
    default: break;
    }
    // A line or page from a position already past the end stays where it is.
    if ((code == kScrollLineDown || code == kScrollPageDown) && pos < old) pos = old;
    s.pos = static_cast<int32_t>(pos);
    s.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // Stored before the listeners are told, so one that reads the bar finds the new position.
    SetScrollInfo(scrollWindow_, SB_CTL, &s, true);
    if (code == kScrollGestureEnd) {
        // The arrow was let go: the next press starts from the start step again.
        resetArrowSteps();
        notifyTrackingEnded(scrollStartPosition, s.pos);
        scrollStartPending = 1;
    } else {
        notifyValueChanged(old, s.pos, code);
    }
    return 0;
}

LRESULT scrollBarProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    ScrollBarControl* bar = barOf(window);
    if (!bar) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_HSCROLL || message == WM_VSCROLL) return bar->scrollMessage(wParam);
    return bar->previousProc_ ? CallWindowProcA(bar->previousProc_, window, message, wParam, lParam)
                              : DefWindowProcA(window, message, wParam, lParam);
}

// Turns a wheel step into the scroll messages a press on the bar would cause, posted to the
// parent, so the scrolling happens after this returns. Only the delta's sign counts: -120 with a
// setting of 3 posts three line-downs and then the end code. With Control held nothing is
// scrolled.
void ScrollBarControl::mouseWheel(WPARAM wParam, LPARAM) {
    const auto delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
    if (delta == 0 || (wParam & kControlKeyBit)) return;
    int32_t lines = kDefaultWheelLines;
    uint32_t setting = 0;
    if (SystemParametersInfoA(kWheelScrollLinesSetting, 0, &setting, 0)) lines = static_cast<int32_t>(setting);
    const HWND parent = parentWindow();
    const auto post = [&](int16_t code) {
        PostMessageA(parent, WM_VSCROLL, static_cast<WPARAM>(code), static_cast<LPARAM>(scrollWindow_));
    };
    // The system setting for a page per step is 0xFFFFFFFF, which reads as -1 here.
    if (lines == -1) {
        post(delta < 0 ? kScrollPageDown : kScrollPageUp);
    } else {
        for (int32_t i = 0; i < lines; ++i) post(delta < 0 ? kScrollLineDown : kScrollLineUp);
    }
    // Closes the gesture so that listeners get the tracking end and the next scroll records a new
    // start.
    post(kScrollGestureEnd);
}
