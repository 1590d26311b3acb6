/*
 * Lays out one pane's page area with its scroll bars, rulers, percent box, close box and split
 * boxes, and keeps the bars and the view's scroll position in step. The view reports through the
 * Interface object: a change of extent recomputes the bar ranges, a scroll moves the thumbs. In
 * the other direction a bar calls scrollValueChanged for each step and scrollTrackingEnded at the
 * end of a drag, and these scroll the view. Positions come from edge bindings that layout rebuilds
 * as a whole, so code that adds or removes a child calls it afterwards. The deferred redraw state
 * and the view interaction variables are shared by all frames.
 */
#include "view/layout_window_frame.h"

#include <algorithm>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/interface_context.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_contents.h"
#include "modules/app_preferences.h"
#include "toolbox/clock.h"
#include "toolbox/regions.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/layout_scroll_bars.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/page_number_field.h"
#include "view/view_percent_box.h"
#include "view/ruler_controls.h"
#include "view/split_boxes.h"

namespace {

constexpr int32_t kRulerMetric = 15, kVerticalBarMetric = 2, kHorizontalBarMetric = 3;
// The same length is left free above the vertical bar and to the right of the horizontal one,
// whether or not split boxes exist.
constexpr int16_t kSplitBoxLength = 8;
// The document's change flags, byte 0: one spread at a time, extents from the spread shown.
constexpr uint8_t kExtentsFromSpread = 0x40;
// Preference byte 28 bit 0x20 defers redraws while scrolling; byte 26 bit 0 scrolls live
// while a thumb is dragged.
constexpr int32_t kPrefDeferredRedrawByte = 28, kPrefLiveScrollByte = 26;
constexpr uint8_t kPrefDeferredRedrawBit = 0x20, kPrefLiveScrollBit = 0x01;
constexpr int16_t kHandScrollRedraw = 3;
constexpr int16_t kItemPaneMeasurements = 11;
constexpr int32_t kMarkScrolled = 0x20;

// Without a document no flag is set, so callers fall into the ordinary case of many spreads in one
// scroll range.
uint8_t changeFlags(const LayoutView& view) {
    return view.document() ? mergeDocumentChangeFlags(*view.document())->flags0 : 0;
}

// Ties each edge of a control to an edge of another control plus an offset in pixels. Old bindings
// are cleared first, since layout runs again and again on the same controls. A null control is
// skipped, which lets layout pass optional children untested.
void bindAll(LayoutViewControl* c, LayoutViewControl* top, int32_t topEdge, int32_t topOffset,
             LayoutViewControl* left, int32_t leftEdge, int32_t leftOffset, LayoutViewControl* bottom,
             int32_t bottomEdge, int32_t bottomOffset, LayoutViewControl* right, int32_t rightEdge,
             int32_t rightOffset) {
    if (!c) return;
    c->clearBindings();
    c->addBinding(kEdgeTop, top, topEdge, topOffset);
    c->addBinding(kEdgeLeft, left, leftEdge, leftOffset);
    c->addBinding(kEdgeBottom, bottom, bottomEdge, bottomOffset);
    c->addBinding(kEdgeRight, right, rightEdge, rightOffset);
    c->setRect({0, 0, 0, 0});
}

int32_t widthOf(const IntRect& r) { return r.right - r.left; }
int32_t heightOf(const IntRect& r) { return r.bottom - r.top; }

}  // namespace

int16_t ScrollLineStep() { return kScrollLineStep; }

// One state serves the whole program: a region made while one frame scrolls is the one that any
// other frame finds.
DeferredRedraw& deferredRedraw() {
    static DeferredRedraw redraw;
    return redraw;
}

// The region is only dropped here and not used for drawing; the work is left to the broadcast to
// the view's controls, which goes out once region and counter are already cleared.
void redrawDeferredRegion(LayoutView& view) {
    DeferredRedraw& d = deferredRedraw();
    if (d.region) {
        DeleteObject(d.region);
        d.region = 0;
    }
    d.counter = 0;
    viewControlsBroadcast9(view);
}

// The frame's answers to its view.
class LayoutWindowFrame::Interface : public ControlViewInterface {
public:
    explicit Interface(LayoutWindowFrame& frame) : ControlViewInterface(frame), frame_(frame) {}
    void rulersToggled() override { frame_.rulersToggled(); }
    void viewScrolled(int16_t, int32_t, int16_t, uint8_t*, int32_t) override { frame_.viewScrolled(); }
    void extentChanged() override { frame_.updateScrollRanges(); }
    void invalidateAll() override { frame_.invalidateChildren(); }
    // The line step is 16 bits: a wider value is refused and the step kept.
    void operation18(int32_t step) override {
        if (step >= INT16_MIN && step <= INT16_MAX) frame_.setScrollLineStep(static_cast<int16_t>(step));
    }
    // The comparison matters after setView: a notice from a view that this frame has already left
    // must not drop the new one. Once the pointer is null, the scroll methods that test view_
    // return early.
    void viewDestroyed(LayoutView* view) override {
        if (frame_.view_ == view) frame_.view_ = nullptr;
    }

private:
    LayoutWindowFrame& frame_;
};

LayoutWindowFrame::LayoutWindowFrame(LayoutView* view, DrawingPort* window, void* owner)
    : ControlGroup(nullptr, window), interface_(std::make_unique<Interface>(*this)), view_(view), owner_(owner) {
    registerViewControl(view_, interface_.get());
    // The content control comes before the scroll bars because both take it in their constructors.
    content_ = new LayoutContentControl(view, window);
    addChild(content_);
    percentBox_ = new ViewPercentBox(view, window);
    addChild(percentBox_);
    horizontalBar_ = new HorizontalScrollBar(window, content_);
    horizontalBar_->addListener(this);
    addChild(horizontalBar_);
    verticalBar_ = new VerticalScrollBar(window, content_);
    verticalBar_->addListener(this);
    addChild(verticalBar_);
    growBox_ = new GrowBoxControl(nullptr, window);
    addChild(growBox_);
    if (rulersShown()) showRulers();
    // This waits until the children above exist: layout uses the percent box, content and bars
    // without testing them, and binds the horizontal bar to the grow box.
    layout();
    setScrollLineStep(ScrollLineStep());
    percentBox_->setView(view);
}

PageNumberField* LayoutWindowFrame::pageField() const { return percentBox_->pageField(); }

LayoutWindowFrame::~LayoutWindowFrame() {
    // The interface object is a member and is destroyed after this body, so the view has to forget
    // it here.
    unregisterViewControl(view_, interface_.get());
    horizontalBar_->removeListener(this);
    verticalBar_->removeListener(this);
    if (closeBox_) closeBox_->removeListener(this);
    // A window closed during its live drag ends the interaction it began.
    if (interacting_) {
        viewInteractionTimer = 0;
        viewInteractionLevel = 0;
    }
}

// Needs both the view's flag and a ruler size other than 0. rulersToggled creates the controls on
// the flag alone, so ruler controls can exist while this is false; layout then gives the content
// the whole width and height.
bool LayoutWindowFrame::rulersShown() const {
    return view_ && (view_->viewFlags & kViewRulers) && GetUiMetric(kRulerMetric) != 0;
}

// Passing the view already shown skips only the registration; rulers, children and ranges are
// still brought up to date. With null the rulers go away and the bars keep their last range,
// because updateScrollRanges returns without a view.
void LayoutWindowFrame::setView(LayoutView* view) {
    if (view != view_) {
        unregisterViewControl(view_, interface_.get());
        view_ = view;
        dragLeftX_ = dragLeftY_ = 0;  // a drag's rest belongs to the view it was made in
        registerViewControl(view_, interface_.get());
    }
    // Runs after view_ is replaced, since it reads the new view's ruler flag.
    rulersToggled();
    content_->setView(view);
    percentBox_->setView(view);
    if (view && (view->viewFlags & kViewRulers)) {
        // showRulers leaves existing rulers alone, so those made for the previous view are
        // attached to the new one here.
        for (RulerControl* r : {static_cast<RulerControl*>(originBox_), static_cast<RulerControl*>(horizontalRuler_),
                                static_cast<RulerControl*>(verticalRuler_)})
            if (r) r->attachControlToView(view);
    }
    updateScrollRanges();
    invalidateChildren();
}

// Call this while the view still exists: its document id is read, and setView unregisters the
// frame from it.
void LayoutWindowFrame::viewClosing(int32_t documentId) {
    if (view_ && view_->documentId() == documentId) setView(nullptr);
}

// Asking for the state already present creates and removes nothing, but the layout is still
// redone. The box changes more than its own corner: the vertical bar starts below it when it is
// there.
void LayoutWindowFrame::setCloseBox(bool shown) {
    if (shown && !closeBox_) {
        closeBox_ = new CloseBoxControl(nullptr, window());
        addChild(closeBox_);
        closeBox_->addListener(this);
    } else if (!shown && closeBox_) {
        closeBox_->removeListener(this);
        removeAndDestroyChild(closeBox_);
        closeBox_ = nullptr;
    }
    layout();
}

// Only the first call with a pane counts; later ones cannot change the owner. Both boxes are made
// together, so layout tests verticalSplit_ for the pair.
void LayoutWindowFrame::setSplitOwner(ProjectPane* pane) {
    if (verticalSplit_ || !pane) return;
    addChild(verticalSplit_ = new VerticalSplitBox(window(), pane));
    addChild(horizontalSplit_ = new HorizontalSplitBox(window(), pane));
    verticalSplit_->setEnabled(true);
    horizontalSplit_->setEnabled(true);
    layout();
}

// Creates just the missing rulers, so repeated calls are harmless. The three are created and
// removed as a set, which is why layout tests originBox_ alone before using them all.
void LayoutWindowFrame::showRulers() {
    if (!originBox_) addChild(originBox_ = new RulerOriginBox(view_, window()));
    if (!horizontalRuler_) addChild(horizontalRuler_ = new HorizontalRuler(view_, window()));
    if (!verticalRuler_) addChild(verticalRuler_ = new VerticalRuler(view_, window()));
}

void LayoutWindowFrame::hideRulers() {
    for (LayoutViewControl** r : {reinterpret_cast<LayoutViewControl**>(&originBox_),
                                  reinterpret_cast<LayoutViewControl**>(&horizontalRuler_),
                                  reinterpret_cast<LayoutViewControl**>(&verticalRuler_)}) {
        if (!*r) continue;
        // The group destroys the child, so the member is set to null at once; layout, refresh and
        // isActive decide by it whether there is a ruler.
        removeAndDestroyChild(*r);
        *r = nullptr;
    }
}

// Adds up sizes as if the rectangle began at 0. With a percent box of 90 by 17, a horizontal bar
// 40 wide, a vertical bar 40 high and 17 wide and a ruler 15 high, the result is 90 + 40 + 17 =
// 147 wide and 17 + 15 + 40 = 72 high. The horizontal bar's height is not added, as it shares the
// percent box's row.
void LayoutWindowFrame::preferredSize(IntRect* out) {
    IntRect h, v;
    horizontalBar_->preferredSize(&h);
    verticalBar_->preferredSize(&v);
    percentBox_->preferredSize(out);
    out->right = static_cast<int16_t>(out->right + widthOf(h) + widthOf(v));
    if (horizontalRuler_) {
        IntRect r;
        horizontalRuler_->preferredSize(&r);
        out->bottom = static_cast<int16_t>(out->bottom + heightOf(r));
    }
    out->bottom = static_cast<int16_t>(out->bottom + heightOf(v));
}

bool LayoutWindowFrame::isActive() const {
    if (content_->isActive() || percentBox_->isActive()) return true;
    for (const LayoutViewControl* r : {static_cast<const LayoutViewControl*>(verticalRuler_),
                                       static_cast<const LayoutViewControl*>(horizontalRuler_),
                                       static_cast<const LayoutViewControl*>(originBox_)})
        if (r && r->isActive()) return true;
    return false;
}

// Both children are asked to yield, but only the percent box's answer is returned.
bool LayoutWindowFrame::yieldActivation(intptr_t a, intptr_t b) {
    content_->yieldActivation(a, b);
    return percentBox_->yieldActivation(a, b);
}

// The frame as a target stands for its content control; any other target is left to the percent
// box.
bool LayoutWindowFrame::takeActivation(LayoutViewControl* from, LayoutViewControl* target) {
    if (target == this || target == content_) return content_->takeActivation(from, content_);
    return percentBox_->takeActivation(from, target);
}

void LayoutWindowFrame::activate(bool active) { content_->activate(active); }

bool LayoutWindowFrame::contains(const LayoutViewControl* control) const {
    if (control == this) return true;
    for (const LayoutViewControl* child : children())
        if (child->contains(control)) return true;
    return false;
}

void LayoutWindowFrame::refresh() {
    content_->refresh();
    for (LayoutViewControl* r : {static_cast<LayoutViewControl*>(originBox_),
                                 static_cast<LayoutViewControl*>(horizontalRuler_),
                                 static_cast<LayoutViewControl*>(verticalRuler_)})
        if (r) r->refresh();
}

void LayoutWindowFrame::layout() {
    const int32_t rulerSize = GetUiMetric(kRulerMetric);
    const int32_t vBar = GetUiMetric(kVerticalBarMetric), hBar = GetUiMetric(kHorizontalBarMetric);
    // Without visible rulers the inset is 0 and the content starts at the frame's top left corner.
    const int32_t a = rulersShown() ? rulerSize : 0;
    if (originBox_) {
        bindAll(originBox_, this, kEdgeTop, 0, this, kEdgeLeft, 0, this, kEdgeTop, rulerSize, this, kEdgeLeft,
                rulerSize);
        bindAll(horizontalRuler_, this, kEdgeTop, 0, this, kEdgeLeft, rulerSize, this, kEdgeTop, rulerSize, this,
                kEdgeRight, -vBar);
        bindAll(verticalRuler_, this, kEdgeTop, rulerSize, this, kEdgeLeft, 0, this, kEdgeBottom, -hBar, this,
                kEdgeLeft, rulerSize);
    }
    // In a frame of 800 by 600 at (0, 0), with rulers of 15 and bars of 17, the content runs from
    // 15 to 783 across and from 15 to 583 down. The horizontal bar below it then ends at 783 - 8 =
    // 775.
    bindAll(content_, this, kEdgeTop, a, this, kEdgeLeft, a, this, kEdgeBottom, -hBar, this, kEdgeRight, -vBar);
    IntRect box;
    percentBox_->preferredSize(&box);
    bindAll(percentBox_, this, kEdgeBottom, -hBar, this, kEdgeLeft, 0, this, kEdgeBottom, 0, this, kEdgeLeft,
            widthOf(box));
    bindAll(growBox_, this, kEdgeBottom, -hBar, this, kEdgeRight, -vBar, this, kEdgeBottom, 0, this, kEdgeRight, 0);
    if (closeBox_)
        bindAll(closeBox_, this, kEdgeTop, 0, this, kEdgeRight, -vBar, this, kEdgeTop, hBar, this, kEdgeRight, 0);
    // The row of the horizontal bar keeps the split box's length free beside the grow box.
    bindAll(horizontalBar_, content_, kEdgeBottom, 0, percentBox_, kEdgeRight, 0, content_, kEdgeBottom, hBar, growBox_,
            kEdgeLeft, -kSplitBoxLength);
    // The vertical bar and its split box hang from the close box when there is one, else from the
    // frame's top. With a close box 17 high the split box covers 17 to 25 and the bar starts at
    // 25; without it they start at 0 and 8.
    LayoutViewControl* above = closeBox_ ? static_cast<LayoutViewControl*>(closeBox_) : this;
    const int32_t aboveEdge = closeBox_ ? kEdgeBottom : kEdgeTop;
    bindAll(verticalBar_, above, aboveEdge, kSplitBoxLength, this, kEdgeRight, -vBar, content_, kEdgeBottom, 0, this,
            kEdgeRight, 0);
    // The split boxes fill the room kept at the top of the vertical bar and at the right
    // end of the horizontal one.
    if (verticalSplit_) {
        bindAll(verticalSplit_, above, aboveEdge, 0, this, kEdgeRight, -vBar, above, aboveEdge, kSplitBoxLength, this,
                kEdgeRight, 0);
        bindAll(horizontalSplit_, content_, kEdgeBottom, 0, growBox_, kEdgeLeft, -kSplitBoxLength, content_,
                kEdgeBottom, hBar, growBox_, kEdgeLeft, 0);
    }
    // Has to follow the bindings, because the ranges depend on the content's new size.
    updateScrollRanges();
    if (originBox_ && rulersShown()) {
        IntRect c = content_->rect();
        // Collects the content and the three rulers into one region, and each ruler receives its
        // own copy as its tracking region. As CombineRgn copies the shape into the destination,
        // the collecting region can be deleted afterwards.
        HRGN all = CreateRectRgn(c.left, c.top, c.right, c.bottom);
        for (RulerControl* r : {static_cast<RulerControl*>(originBox_), static_cast<RulerControl*>(horizontalRuler_),
                                static_cast<RulerControl*>(verticalRuler_)}) {
            const IntRect& b = r->rect();
            HRGN box = CreateRectRgn(b.left, b.top, b.right, b.bottom);
            CombineRgn(all, all, box, kCombineOr);
            DeleteObject(box);
        }
        for (RulerControl* r : {static_cast<RulerControl*>(originBox_), static_cast<RulerControl*>(horizontalRuler_),
                                static_cast<RulerControl*>(verticalRuler_)})
            CombineRgn(r->trackingRegion(), all, 0, kCombineCopy);
        DeleteObject(all);
    }
}

void LayoutWindowFrame::rulersToggled() {
    if (view_ && (view_->viewFlags & kViewRulers)) showRulers();
    else hideRulers();
    layout();
    if (InterfaceContext* context = installedInterfaceContext()) context->refreshItemPane(kItemPaneMeasurements, 0);
}

// Moves the thumbs only; ranges and page sizes are recomputed by updateScrollRanges when the
// extent or the layout changes.
void LayoutWindowFrame::viewScrolled() {
    if (!view_) return;
    horizontalBar_->setPosition(view_->horizontalScroll);
    verticalBar_->setPosition(view_->verticalScroll);
}

void LayoutWindowFrame::invalidateChildren() {
    for (LayoutViewControl* child : children()) invalidateControl(child);
}

void LayoutWindowFrame::setScrollLineStep(int16_t step) {
    horizontalBar_->setLineStep(step);
    verticalBar_->setLineStep(step);
}

// Gives the width to scroll over and the height of a single band, both 0 without a view, a
// document or the spread looked for. verticalTotal turns the band height into the height of the
// whole document.
void LayoutWindowFrame::extents(int32_t* horizontal, int32_t* vertical) const {
    *horizontal = *vertical = 0;
    const DocumentRecord* record = view_ ? view_->document() : nullptr;
    if (!record) return;
    const uint8_t f = changeFlags(*view_);
    auto scaledWidth = [&](const SpreadRecord* spread) {
        const IntRect b = SpreadPixelBounds(*view_, spread);
        return std::max<int32_t>(b.right - b.left + 1, 0);
    };
    // The second flag counts only together with the first. With bands of 900 pixels and a scroll
    // position of 2000, the spread measured is 2000 / 900 + 1 = 3; the lower limit of 1 on the
    // pitch prevents a division by zero.
    if ((f & kOneSpreadAtATime) && (f & kExtentsFromSpread)) {
        // The spread under the scroll position alone.
        const int32_t pitch = std::max<int32_t>(view_->rowHeight, 1);
        const SpreadRecord* spread = view_->showingMaster ? spreadAtIndex(*record, view_->masterPage)
                                                       : documentSpreadAt(*record, view_->verticalScroll / pitch + 1);
        if (!spread) return;
        *horizontal = scaledWidth(spread);
        *vertical = view_->rowHeight;
        return;
    }
    // The widest spread by one band.
    const int32_t count = spreadCountOf(*record, view_->showingMaster != 0);
    for (int32_t i = 1; i <= count; ++i) {
        const SpreadRecord* spread = view_->showingMaster ? spreadAtIndex(*record, i) : documentSpreadAt(*record, i);
        *horizontal = std::max(*horizontal, scaledWidth(spread));
    }
    *vertical = view_->rowHeight;
}

// Needs a view. One band is the whole range while a master or a single spread is shown; otherwise
// 50 spreads of 900 pixels give 45000. The product is formed in 64 bits, as a long document at a
// large scale can exceed 32.
int64_t LayoutWindowFrame::verticalTotal(int32_t vertical) const {
    const uint8_t f = changeFlags(*view_);
    if (((f & kOneSpreadAtATime) && !(view_->viewFlags & kViewOverviewMode)) || view_->showingMaster) return vertical;
    const DocumentRecord* record = view_->document();
    return int64_t{vertical} * (record ? spreadCountOf(*record, false) : 0);
}

void LayoutWindowFrame::updateScrollRanges() {
    if (!view_) return;
    const IntRect& c = content_->rect();
    const int32_t w = widthOf(c), hc = heightOf(c);
    int32_t eh = 0, ev = 0;
    extents(&eh, &ev);
    // The limit never falls below the present scroll position, even when the content would fit. If
    // the extent is 400, the width 600 and the scroll 50, the limit is 50 and not -200, so the bar
    // still lets the user get back to 0.
    const int64_t lh = std::max<int64_t>(int64_t{eh} - w, view_->horizontalScroll);
    view_->horizontalScrollLimit = static_cast<int32_t>(std::clamp<int64_t>(lh, 0, INT32_MAX));
    // True when the limit is 1 or less, so an excess of a single pixel gives no bar either.
    if (lh + w - 1 <= w) {
        horizontalBar_->disable();
    } else {
        // The maximum counts the page size in: an extent of 1000 in a width of 600 gives a limit
        // of 400, a maximum of 999 and a page of 600, and 999 - 600 + 1 is 400 again.
        horizontalBar_->setMaximum(static_cast<int32_t>(std::min<int64_t>(lh + w - 1, INT32_MAX)));
        horizontalBar_->setPosition(view_->horizontalScroll);
        horizontalBar_->setPageSize(w);
    }
    const uint8_t f = changeFlags(*view_);
    const bool modulo = (f & kOneSpreadAtATime) && !(view_->viewFlags & kViewOverviewMode);
    const int64_t total = verticalTotal(ev);
    const int32_t row = std::max<int32_t>(view_->rowHeight, 1);
    // With one spread at a time the bar covers only the band shown, so the position is taken
    // within it: a scroll of 2000 with bands of 900 becomes 200. In overview mode the full
    // position is used.
    const int32_t p = modulo ? view_->verticalScroll % row : view_->verticalScroll;
    const int64_t lv = std::max<int64_t>(total - hc, p);
    view_->verticalScrollLimit = static_cast<int32_t>(std::clamp<int64_t>(lv, 0, INT32_MAX));
    if (lv + hc - 1 <= hc) {
        verticalBar_->disable();
    } else {
        verticalBar_->setMaximum(static_cast<int32_t>(std::min<int64_t>(lv + hc - 1, INT32_MAX)));
        verticalBar_->setPosition(p);
        verticalBar_->setPageSize(hc);
    }
}

// Option reverses the preference for one drag. With live scrolling preferred, holding it makes the
// drag wait; without that preference the drag waits unless it is held. Arrow and page steps never
// wait.
bool LayoutWindowFrame::dragWaitsForEnd() const {
    const bool modifier = (heldModifiers() & kModifierOption) != 0;
    const bool live = (appPreferenceByte(kPrefLiveScrollByte) & kPrefLiveScrollBit) != 0;
    return scrollCode == kScrollThumbDragged && modifier == live;
}

void LayoutWindowFrame::scrollValueChanged(int32_t previous, int32_t value, LayoutViewControl* bar) {
    if (!view_) return;
    // Only the bar that moved gives a difference, and its sign is opposite to the bar's: from 100
    // to 140 is -40.
    const int32_t dx = bar == horizontalBar_ ? previous - value : 0;
    const int32_t dy = bar == verticalBar_ ? previous - value : 0;
    if (appPreferenceByte(kPrefDeferredRedrawByte) & kPrefDeferredRedrawBit) {
        DeferredRedraw& d = deferredRedraw();
        // Counting here stops at 2, below the kHandScrollRedraw value of 3 on which
        // scrollTrackingEnded redraws; at any other count the region is dropped there.
        d.counter = static_cast<int16_t>(std::min<int32_t>(d.counter + 1, 2));
        if (d.region) DeleteObject(d.region);
        d.region = CreateRectRgn(0, 0, 0, 0);
    }
    // Sent before any scrolling below, while the view still has its old position.
    if (viewControlsAnyMarkShown(*view_)) viewControlsItemChanged(*view_, view_->currentItem(), kMarkScrolled);
    if (scrollCode >= kScrollLineUp && scrollCode <= kScrollPageDown) {
        // Arrows and pages step as the view's arrow steps do (their step doubles while
        // held); the bar follows the view.
        scrollViewByArrow(*view_, bar == verticalBar_, scrollCode);
        viewScrolled();
    } else if (dragWaitsForEnd()) {
        // The skipped steps add up: 0 to 30 to 70 leaves -30 - 40 = -70. If Option changes during
        // the drag, just the steps made while waiting are kept, since the live ones have already
        // scrolled the view.
        dragLeftX_ += dx;
        dragLeftY_ += dy;
    } else {
        // A live thumb drag redraws as it goes: slow pictures show their placeholders
        // until it ends.
        if (scrollCode == kScrollThumbDragged && viewInteractionTimer == 0) {
            // A timer of 0 means that no interaction is running, so a tick count of 0 is raised to
            // 1. If the timer was already set elsewhere, interacting_ stays false and this frame
            // will not end an interaction it did not begin.
            viewInteractionTimer = std::max<uint32_t>(TickCount(), 1);
            interacting_ = true;
            viewInteractionButtonHeld = [] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; };
        }
        uint8_t changed = 0;
        scrollViewBy(*view_, dx, dy, &changed, 1);
    }
    // updateScrollRanges keeps a bar enabled while the view is scrolled, even if everything fits.
    // Once the view is back at 0 that reason is gone, so the extent is measured again and the bar
    // disabled when nothing is left to scroll.
    if ((dx != 0 && view_->horizontalScroll == 0) || (dy != 0 && view_->verticalScroll == 0)) {
        int32_t eh = 0, ev = 0;
        extents(&eh, &ev);
        if (dx != 0 && view_->horizontalScroll == 0 && eh <= widthOf(content_->rect())) horizontalBar_->disable();
        if (dy != 0 && view_->verticalScroll == 0 && verticalTotal(ev) - heightOf(content_->rect()) <= 0)
            verticalBar_->disable();
    }
}

void LayoutWindowFrame::scrollTrackingEnded(int32_t, int32_t, LayoutViewControl*) {
    // Comes before the test for a view, so the shared interaction variables are released even if
    // the view vanished during the drag.
    endViewInteraction();
    // What the drag skipped, whatever the modifier is now (the whole drag, start to final,
    // when it waited all along).
    const int32_t dx = dragLeftX_, dy = dragLeftY_;
    dragLeftX_ = dragLeftY_ = 0;
    if (!view_) return;
    if (dx != 0 || dy != 0) {
        uint8_t changed = 0;
        scrollViewBy(*view_, dx, dy, &changed, 1);
    }
    DeferredRedraw& deferred = deferredRedraw();
    if ((appPreferenceByte(kPrefDeferredRedrawByte) & kPrefDeferredRedrawBit) && deferred.region) {
        // A drag that did not reach the redraw count needs no broadcast; the region is deleted and
        // the count starts again from 0.
        if (deferred.counter == kHandScrollRedraw) {
            redrawDeferredRegion(*view_);
        } else {
            DeleteObject(deferred.region);
            deferred.region = 0;
            deferred.counter = 0;
        }
    }
}

// Does nothing unless this frame began the interaction. The level is read before it is reset,
// because it tells whether placeholders were drawn and the content has to be redrawn.
void LayoutWindowFrame::endViewInteraction() {
    if (!interacting_) return;
    interacting_ = false;
    viewInteractionTimer = 0;
    // Pictures drawn as placeholders meanwhile are drawn whole now.
    if (viewInteractionLevel >= kInteractionPlaceholdersShown && content_) invalidateControl(content_);
    viewInteractionLevel = 0;
}

// Posted rather than sent, so the message is handled after this click has returned, and its
// handler may remove the pane without destroying controls that are still in use. The owner travels
// along to tell which pane is meant.
void LayoutWindowFrame::controlClicked(LayoutViewControl*) {
    PostMessageA(parentWindow(), kClosePaneMessage, reinterpret_cast<WPARAM>(owner_), 0);
}

// Looks at all direct children before descending into groups, depth first and in child order, so a
// frame at this level wins over one nested in an earlier pane. Returns null for a null root or
// when there is no frame.
LayoutWindowFrame* layoutFrameOf(const ControlGroup* root) {
    if (!root) return nullptr;
    for (LayoutViewControl* child : root->children())
        if (auto* frame = dynamic_cast<LayoutWindowFrame*>(child)) return frame;
    // A window's frames lie inside its panes: the first pane's.
    for (LayoutViewControl* child : root->children())
        if (auto* group = dynamic_cast<ControlGroup*>(child))
            if (LayoutWindowFrame* frame = layoutFrameOf(group)) return frame;
    return nullptr;
}
