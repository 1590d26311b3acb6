// The frame of one view of a layout window: the control group that fills a pane (or the
// whole window) with the content, the rulers while the view shows them, the two scroll
// bars, the grow box and, for a pane among several, a close box. It lays them out by edge
// bindings in the system's metrics, keeps the scroll bars in step with the view's scroll
// position and extent and scrolls the view when a bar moves (at once, or at the end of a
// thumb drag). The view percent box with the page field stands at the left end of the bar
// row. A project window's root group holds one. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbox/platform_types.h"
#include "view/layout_view_control.h"

class HorizontalRuler;
class HorizontalScrollBar;
class LayoutContentControl;
class LayoutView;
class PageNumberField;
class ProjectPane;
class SplitBoxControl;
class ViewPercentBox;
class RulerOriginBox;
class ScrollBarControl;
class VerticalRuler;
class VerticalScrollBar;

// Posted to the frame's parent window by a pane's close box: wParam names the frame's owner.
constexpr uint32_t kClosePaneMessage = 2050;
// The program's scroll line step: the distance of one arrow click.
int16_t ScrollLineStep();

// The redraw put off while the view scrolls with the deferred-redraw preference: a counter
// (1 and 2 while bars move, 3 after a hand scroll) and the region gathered meanwhile.
struct DeferredRedraw {
    int16_t counter = 0;
    HRGN region = 0;
};
DeferredRedraw& deferredRedraw();
// Redraws what was gathered and forgets it.
void redrawDeferredRegion(LayoutView& view);

class LayoutWindowFrame : public ControlGroup, public ControlValueListener, public ControlClickListener {
public:
    LayoutWindowFrame(LayoutView* view, DrawingPort* window, void* owner);
    ~LayoutWindowFrame() override;

    void setView(LayoutView* view);
    LayoutView* view() const { return view_; }
    bool hasView(const LayoutView* view) const { return view && view == view_; }
    // The layout of the id closes: the frame shows no view of it.
    void viewClosing(int32_t documentId);
    void setCloseBox(bool shown);
    // The pane that the frame's split boxes split; the boxes are made with it.
    void setSplitOwner(ProjectPane* pane);
    SplitBoxControl* verticalSplitBox() const { return verticalSplit_; }
    SplitBoxControl* horizontalSplitBox() const { return horizontalSplit_; }
    void showRulers();
    void hideRulers();

    void preferredSize(IntRect* out) override;
    bool isActive() const override;
    bool yieldActivation(intptr_t a, intptr_t b) override;
    bool takeActivation(LayoutViewControl* from, LayoutViewControl* target) override;
    void activate(bool active) override;
    bool contains(const LayoutViewControl* control) const override;
    void refresh() override;
    void layout() override;
    LayoutView* controlView() const override { return view_; }

    // The view's notifications.
    void rulersToggled();
    void viewScrolled();
    void updateScrollRanges();
    void invalidateChildren();
    void setScrollLineStep(int16_t step);

    LayoutContentControl* content() const { return content_; }
    ViewPercentBox* viewPercentBox() const { return percentBox_; }
    PageNumberField* pageField() const;
    RulerOriginBox* originBox() const { return originBox_; }
    HorizontalRuler* horizontalRuler() const { return horizontalRuler_; }
    VerticalRuler* verticalRuler() const { return verticalRuler_; }
    HorizontalScrollBar* horizontalBar() const { return horizontalBar_; }
    VerticalScrollBar* verticalBar() const { return verticalBar_; }
    GrowBoxControl* growBox() const { return growBox_; }
    CloseBoxControl* closeBox() const { return closeBox_; }
    void* owner() const { return owner_; }

    // The bars' listener.
    void scrollValueChanged(int32_t previous, int32_t value, LayoutViewControl* bar) override;
    void scrollTrackingEnded(int32_t start, int32_t final, LayoutViewControl* bar) override;
    // The close box was clicked: the window is asked to close the owner's pane.
    void controlClicked(LayoutViewControl* control) override;

private:
    class Interface;
    bool rulersShown() const;
    // The extents of the view's pages along each axis, in pixels.
    void extents(int32_t* horizontal, int32_t* vertical) const;
    int64_t verticalTotal(int32_t vertical) const;
    // Whether a thumb drag waits for its end: the modifier equals the live-scroll preference.
    bool dragWaitsForEnd() const;
    // Ends a live interaction of the view: pictures shown as placeholders during it are
    // drawn again.
    void endViewInteraction();

    std::unique_ptr<Interface> interface_;
    LayoutContentControl* content_ = nullptr;
    // Whether this frame's live drag began the view interaction now running.
    bool interacting_ = false;
    // What a thumb drag waiting for its end has not yet scrolled on each axis; the modifier
    // can switch live scrolling during the drag, so the end scrolls only this.
    int32_t dragLeftX_ = 0, dragLeftY_ = 0;
    ViewPercentBox* percentBox_ = nullptr;
    RulerOriginBox* originBox_ = nullptr;
    HorizontalRuler* horizontalRuler_ = nullptr;
    VerticalRuler* verticalRuler_ = nullptr;
    HorizontalScrollBar* horizontalBar_ = nullptr;
    VerticalScrollBar* verticalBar_ = nullptr;
    GrowBoxControl* growBox_ = nullptr;
    CloseBoxControl* closeBox_ = nullptr;
    SplitBoxControl* verticalSplit_ = nullptr;
    SplitBoxControl* horizontalSplit_ = nullptr;
    LayoutView* view_ = nullptr;
    void* owner_;
};

// The first frame among a group's children, else inside its child groups (a window's
// panes); null: none.
LayoutWindowFrame* layoutFrameOf(const ControlGroup* root);
