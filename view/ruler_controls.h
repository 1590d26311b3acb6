// The rulers of a layout window: the vertical ruler along its left edge, the horizontal
// ruler along its top edge and the origin box where the two meet. Each registers with the
// view it shows, draws the view's scale in the document's units (numbered again at each
// spread down and each page across), follows the view's scrolling by moving its pixels,
// shows the mouse position with an XOR marker and lets the ruler origin be dragged out of
// the origin box. The layout window frame makes, lays out and destroys them. Window
// thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"
#include "view/layout_view_control.h"

class LayoutView;
class DocumentRecord;
class SpreadRecord;

// The rulers' axes, as the control describes itself.
enum : int16_t { kRulerAxisVertical = 0, kRulerAxisHorizontal = 1, kRulerAxisOrigin = 2 };
// The page value of a marker that keeps the view's page.
constexpr int16_t kMarkerKeepsPage = static_cast<int16_t>(0x8000);
// Hook raised before a ruler draws: a module that handles it draws the ruler itself.
constexpr int16_t kHookDrawRuler = 676;

#pragma pack(push, 1)
// The block of hook 676.
struct RulerHookBlock {
    uint8_t control[8];   // the control's rect
    uint32_t port;        // object reference of the current port
    uint32_t window;      // the control's window handle
    uint8_t zero[12];
};
#pragma pack(pop)
static_assert(sizeof(RulerHookBlock) == 28);

// The colour of a ruler's lines for the device drawing path, by the ruler's state.
struct RulerLineColour {
    uint16_t red, green, blue;
    double tint, opacity;
};

class RulerControl : public ViewKeepingControl {
public:
    RulerControl(LayoutView* view, DrawingPort* window);
    ~RulerControl() override;

    LayoutView* view() const { return controlView(); }
    void attachControlToView(LayoutView* view) { setControlView(view); }

    // The axis the ruler measures (kRulerAxis...).
    virtual int16_t axis() const = 0;
    // The ruler's own drawing, in its local coordinates of the current port.
    virtual void drawRuler() = 0;

    void preferredSize(IntRect* out) override;
    void draw(WPARAM wParam, LPARAM lParam) override;
    void mouseMoved(ControlEvent* event, WPARAM wParam, LPARAM lParam) override;
    // A right click shows the window's contextual menu of the ruler's kind.
    void contextMenu(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra, bool fromKeyboard) override;
    void rectChanged(const IntRect& oldRect) override;
    // The window's activation: the lines are grey while the window is inactive, and the
    // mouse marks go when it is deactivated.
    void nonClientActivate(WPARAM, LPARAM, bool active) override;

    // 0 active (normal pen), 1 inactive (grey lines); a change invalidates the control.
    void setRulerActive(bool active);
    int16_t state() const { return state_; }
    bool busy() const { return busy_ != 0; }
    HRGN trackingRegion() const { return trackingRegion_; }
    const IntRect& previousBounds() const { return previousBounds_; }

    // The paint entry: nothing without a view; the device painter while display toggle 0
    // is on; else the bounds erased and either hook 676 or the ruler's own drawing.
    void paintLayoutControl();
    // Hook 676 with the ruler's block when a module handles it (true): the module then
    // draws the ruler, on either drawing path.
    bool raiseDrawRulerHook();
    // The pen of the ruler's lines, by its state.
    void setRulerPen() const;
    // The line colour of the device path; null for a state that has none.
    std::unique_ptr<RulerLineColour> rulerLineColour() const;
    // The first spread row the view's vertical scroll shows, with the scroll offset into
    // it and the spread's bounds at the view scale.
    int32_t firstVisibleSpread(int32_t* offset, IntRect* bounds) const;
    // The ruler position of a page origin: across (wholeSpread) page 1's horizontal
    // origin less the position, else the vertical origin of the spread's page.
    double spreadRulerPosition(double position, int32_t spreadIndex, bool wholeSpread) const;

    // The view's answers that reach the ruler.
    virtual void scrolled(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed) {
        if (changed) *changed = 0;
        (void)oldH, (void)oldV, (void)page;
    }
    virtual void axisNotification(bool flag) { (void)flag; }
    // The view asks for a redraw now: drawn when the tool is the handle tool or the view
    // tests the current event.
    void redrawNow();

    // The mouse position marker (XOR): the same marker drawn twice leaves the ruler as it
    // was. point is in the window's port coordinates; a range limits where it shows.
    virtual void drawRulerMarker(IntPoint point, const IntRect* range, int16_t page) {
        (void)point, (void)range, (void)page;
    }

protected:
    // Scrolls the ruler's pixels along its axis by delta, or redraws it whole, then draws
    // what the move uncovered; farEdge moves the rect's far edge to where the spread ends.
    void scrollAlongAxis(int32_t delta, bool pixels, int32_t farEdge, uint8_t* changed);
    // Runs the drag of the ruler origin or of a guide with the ruler's clip and cursor.
    void trackFromRuler(int32_t cursor, bool origin, int16_t guideKind = 0);
    // Draws the ruler at once inside its scopes (the redraw notification).
    void drawAtOnce();
    // The XOR marker line at the point (port coordinates), across the ruler's thickness.
    void drawMarkerLine(IntPoint point, int16_t page);
    // The marker's XOR line in the current port and clip.
    void markerStroke(IntPoint point);
    // Where the view's mouse marks and a drag's corner marks lie in the port; answers how
    // many (0 while none are drawn here).
    static constexpr int32_t kRulerMarksMost = 3;
    int32_t marksInPort(IntPoint out[kRulerMarksMost]) const;

private:
    class Interface;
    HRGN trackingRegion_ = 0;
    uint8_t busy_ = 0;
    uint8_t markerHeld_ = 0;  // set while a scroll moves the pixels: draws leave the marks off
    int16_t state_ = 0;
    IntRect previousBounds_{};
};

class VerticalRuler : public RulerControl {
public:
    using RulerControl::RulerControl;
    int16_t axis() const override { return kRulerAxisVertical; }
    void drawRuler() override { drawVerticalRuler(); }
    void drawVerticalRuler();
    void mouseDown(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra) override;
    void scrolled(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed) override {
        scrollVerticalRuler(oldH, oldV, page, changed);
    }
    void scrollVerticalRuler(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed);
    void axisNotification(bool flag) override {
        if (!flag) drawAtOnce();
    }
    void drawRulerMarker(IntPoint point, const IntRect* range, int16_t page) override;
};

class HorizontalRuler : public RulerControl {
public:
    using RulerControl::RulerControl;
    int16_t axis() const override { return kRulerAxisHorizontal; }
    void drawRuler() override { drawHorizontalRuler(); }
    void drawHorizontalRuler();
    void mouseDown(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra) override;
    void scrolled(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed) override {
        scrollHorizontalRuler(oldH, oldV, page, changed);
    }
    void scrollHorizontalRuler(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed);
    void axisNotification(bool flag) override {
        if (flag) drawAtOnce();
    }
    void drawRulerMarker(IntPoint point, const IntRect* range, int16_t page) override;
};

class RulerOriginBox : public RulerControl {
public:
    using RulerControl::RulerControl;
    int16_t axis() const override { return kRulerAxisOrigin; }
    void drawRuler() override { drawRulerOriginBox(); }
    void drawRulerOriginBox();
    void mouseDown(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra) override;
};

// The device painter of the rulers (display toggle 0): the ruler's drawing in the colour
// of its state.
class RulerDevicePainter {
public:
    explicit RulerDevicePainter(RulerControl& ruler) : ruler_(ruler) {}
    void paint();

private:
    RulerControl& ruler_;
};

// The modal drag of the ruler origin out of the origin box: the zero point follows the
// mouse while the button is held and is stored where it is released inside the view's
// content; released outside, the origin goes back to the pages' own. 13 when the document
// is locked (nothing changes).
int32_t dragRulerOrigin(LayoutView& view);
// Where a guide dropped at a spread position (points) goes: the page under it, with its
// position from the page's left (vertical guides) or top edge; off the pages the
// pasteboard (2001) in spread coordinates.
struct GuideDrop {
    int32_t location = 0;
    Fixed position = 0;
};
GuideDrop guideDropAt(const DocumentRecord& record, const SpreadRecord& spread, int16_t kind, FixedPoint at);
// Hooks of a guide press and drag (the view's, beside the guide lists' own).
constexpr int16_t kHookGuideDoublePress = 24;  // GuideIndexHookBlock; a cleared list word takes the press
constexpr int16_t kHookGuideFind = 239;        // GuideFindHookBlock, modules first
constexpr int16_t kHookGuideDragStep = 353;    // GuideDragHookBlock at each step
constexpr int16_t kHookGuideDragEnd = 354;     // GuideDragHookBlock after the release
constexpr int16_t kHookGuideDragStart = 355;   // GuideDragStartHookBlock

#pragma pack(push, 1)
// Finding the guide under a press: the program's answer, which a module may better with a
// smaller distance and its own index and kind, or take the press by clearing the list word.
struct GuideFindHookBlock {
    uint32_t zero[2];
    int32_t index;      // within its kind, -1 for none
    int32_t distance;   // pixels
    uint32_t list;      // a copy of the list searched
    FixedPoint mouse;   // the press, in the window's pixels
    int16_t kind;
};
static_assert(sizeof(GuideFindHookBlock) == 30);
// A drag of an existing guide starts: a module that sets handled keeps the cursor.
struct GuideDragStartHookBlock {
    uint32_t zero[2];
    uint32_t record;    // Handle of a copy of the guide's record
    uint8_t handled;
};
static_assert(sizeof(GuideDragStartHookBlock) == 13);
// Where a dragged guide is: its spread (row of the view), the page index on the spread
// (2001 the pasteboard) and a word left 0.
struct GuideDragLocation {
    int32_t spread;
    int32_t page;
    int16_t reserved;
};
static_assert(sizeof(GuideDragLocation) == 10);
// Each step and the end of a guide drag. answer: 0x01 scroll the view, 0x02 the module
// moved the point, 0x04 (at the end) take the block's point and location.
struct GuideDragHookBlock {
    uint32_t zero[2];
    uint32_t record;    // Handle of a copy of the dragged guide's record, 0 for a new guide
    FixedPoint point;   // the pointer in points of the spread
    GuideDragLocation location;
    uint8_t answer;
};
static_assert(sizeof(GuideDragHookBlock) == 31);
#pragma pack(pop)
enum : uint8_t { kGuideDragScroll = 0x01, kGuideDragMoved = 0x02, kGuideDragPlaced = 0x04 };

// A press in a ruler: while guides are shown and the document is not busy, a guide of the
// kind follows the mouse and is inserted where it is released (with Shift it shows only
// from the view's scale up; made on a master spread it is marked so). With Alt the guides
// of the kind are cleared from the page beside the ruler instead, the kept ones left.
void newGuideFromRuler(LayoutView& view, int16_t kind);
// A press of the content (window pixels) within a pixel of a guide, while guides are shown
// and the document is not busy: the guide is dragged to where the button comes up, on its
// own spread (a pasteboard guide staying on the pasteboard), and is gone when dropped
// anywhere else; a fixed guide stays. False when the press is not on a guide or does not
// start a drag.
bool moveGuideByDrag(LayoutView& view, SysPoint press);
// The spread's bounds in pixels at the view's scale, in the view's pixel grid (whose
// first pixel at scale s lies at round(s) - 1): the band's height by the spread's width.
IntRect SpreadPixelBounds(const LayoutView& view, const SpreadRecord* spread);
// The same bounds from the band's own first pixel (0, 0), where pageOriginInView places it.
IntRect SpreadBandBounds(const LayoutView& view, const SpreadRecord* spread);
// The width before a spread's first page: its left margin.
Fixed SpreadLeadingWidth(Fixed firstPageOffset, uint8_t pageSide);
