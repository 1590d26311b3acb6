// The scroll bars of a layout window frame: controls that each own a system scroll bar
// window, keep its range, page and position as the frame sets them, turn its scroll
// messages into new positions and tell their value listeners of each change and of the
// end of each scroll gesture. The wheel becomes scroll messages. Window thread only.
#pragma once

#include <cstdint>
#include <set>

#include "toolbox/platform_types.h"
#include "toolbox/ui/scroll_bars.h"
#include "view/layout_view_control.h"

// The scroll codes of the system's scroll messages.
enum : int16_t {
    kScrollLineUp = 0, kScrollLineDown = 1, kScrollPageUp = 2, kScrollPageDown = 3, kScrollThumbReleased = 4,
    kScrollThumbDragged = 5, kScrollGestureEnd = 8,
};
// The system setting of the lines one wheel notch scrolls; -1 scrolls by pages.
constexpr uint32_t kWheelScrollLinesSetting = 104;

// The start of the scroll gesture under way, shared by every scroll bar: the position when
// the first scroll message after an end of scroll came.
extern uint8_t scrollStartPending;
extern int32_t scrollStartPosition;

class ScrollBarControl : public LayoutViewControl {
public:
    ~ScrollBarControl() override;

    // Its system window draws it.
    void draw(WPARAM, LPARAM) override {}
    void rectChanged(const IntRect& oldRect) override;
    void refresh() override;
    void mouseWheel(WPARAM wParam, LPARAM lParam) override;
    // A click in the bar: the partner takes the activation when it has not.
    void mouseDown(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra) override;
    HWND controlWindowHandle() const override { return scrollWindow_; }

    void setEnabled(bool enabled);
    // Each is written only when it differs, redrawn only while the partner is active.
    void setMaximum(int32_t value);
    void setPageSize(int32_t value);
    void setPosition(int32_t value);
    // Leaves the bar nothing to scroll (page larger than the range), drawn disabled.
    void disable();

    void addListener(ControlValueListener* listener) { listeners_.insert(listener); }
    void removeListener(ControlValueListener* listener) { listeners_.erase(listener); }
    int16_t lineStep() const { return lineStep_; }
    void setLineStep(int16_t step) { lineStep_ = step; }
    HWND scrollWindow() const { return scrollWindow_; }

    // The scroll bar window's messages 276 and 277; every other goes to its own procedure.
    friend LRESULT scrollBarProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

protected:
    ScrollBarControl(DrawingPort* window, LayoutViewControl* partner, uint32_t style);
    void notifyValueChanged(int32_t previous, int32_t value, int16_t code);
    void notifyTrackingEnded(int32_t start, int32_t final);
    LRESULT scrollMessage(WPARAM wParam);

private:
    bool redraws() const { return partner_ && partner_->isActive(); }
    ScrollInfo info(uint32_t mask) const;

    HWND scrollWindow_ = 0;
    LRESULT (*previousProc_)(HWND, uint32_t, WPARAM, LPARAM) = nullptr;
    int16_t lineStep_ = 5;
    std::set<ControlValueListener*> listeners_;
    LayoutViewControl* partner_;
};
LRESULT scrollBarProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

class HorizontalScrollBar : public ScrollBarControl {
public:
    HorizontalScrollBar(DrawingPort* window, LayoutViewControl* partner);
    void preferredSize(IntRect* out) override;
};

class VerticalScrollBar : public ScrollBarControl {
public:
    VerticalScrollBar(DrawingPort* window, LayoutViewControl* partner);
    void preferredSize(IntRect* out) override;
};
