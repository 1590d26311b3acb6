// Splitting a layout window into panes: the two split boxes that a frame carries at the
// ends of its scroll bars, the bar between two panes that moves or closes a split, the
// modal loop that drags a grey line across the window for both, and the saver of the
// documents' own-view bytes kept around a split. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "toolbox/interface_texts.h"
#include "toolbox/types.h"
#include "view/layout_view_control.h"

class DocumentRecord;
class ProjectObject;
class ProjectPane;

// The thickness of the bar between two panes.
constexpr int16_t kPaneSeparatorThickness = 10;
// Split orientations: 1 panes side by side (a vertical line), 2 one above the other.
constexpr uint8_t kSideBySide = 1, kStacked = 2;

// What the tracking loop reads and updates. Between minimum and maximum (exclusive) the
// line follows the mouse; outside, the line stays where it was and the position follows
// the mouse. With clampAtEnd the final position is clamped to the limits.
struct SplitTrack {
    IntPoint position{0, 0};
    IntPoint minimum{0, 0};
    IntPoint maximum{0, 0};
    uint8_t clampAtEnd = 0;
};

// Draws the line of the type (1 vertical at position.h, 2 horizontal at position.v) across
// the bounds with the current pen.
void drawSplitLine(uint8_t type, IntPoint position, const IntRect& bounds);
// Drags an XOR grey line inside the bounds (the window's client coordinates) until the
// left button is released; the track holds the released position.
void trackSplitLine(DrawingPort* port, HWND window, const IntRect& bounds, uint8_t type, SplitTrack* track);

// A scope in which the whole window is drawn in, with the port's origin at (h, v): the
// port's rectangle is the clip; origin and clips come back when it ends.
class WindowDrawingScope : public PortFocusScope {
public:
    WindowDrawingScope(DrawingPort* window, int16_t h, int16_t v);
};

// Sets the own-view byte of each layout of the project to a value that the query gives
// and puts the saved bytes back on restore (or when it goes).
class DocumentFlagSaver {
public:
    DocumentFlagSaver(ProjectObject* project, const std::function<uint8_t(DocumentRecord*)>& value);
    ~DocumentFlagSaver() { restore(); }
    DocumentFlagSaver(const DocumentFlagSaver&) = delete;
    DocumentFlagSaver& operator=(const DocumentFlagSaver&) = delete;
    void restore();

private:
    std::map<DocumentRecord*, uint8_t> saved_;
};
// The saver over a pane: a layout that the pane shows gets 0, any other 1.
DocumentFlagSaver paneFlagSaver(ProjectPane* pane);

// A box at the end of a scroll bar: dragged (or clicked) it splits the owner pane.
class SplitBoxControl : public LayoutViewControl {
public:
    SplitBoxControl(DrawingPort* window, ProjectPane* owner, uint8_t orientation);
    ~SplitBoxControl() override;
    void preferredSize(IntRect* out) override;
    void draw(WPARAM wParam, LPARAM lParam) override;
    void mouseDown(ControlEvent* event, WPARAM wParam, LayoutViewControl* previous) override;
    void mouseMoved(ControlEvent* event, WPARAM wParam, LPARAM lParam) override;
    // Moves the box and its tooltip.
    void rectChanged(const IntRect& oldRect) override;
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_ != 0; }
    // Whether the owner can split now, which the box shows and its tooltip tells.
    bool canSplitNow() const;
    // The interface text of the box's tooltip: 647 while the owner can split, else 648.
    int16_t tooltipTextId() const { return canSplitNow() ? 647 : 648; }
    std::string tooltipText() const { return InterfaceStringText(tooltipTextId()); }
    uint8_t orientation() const { return orientation_; }
    // Tracks the line from the box and splits the owner where it is released.
    void splitFromBox();

private:
    ProjectPane* owner_;
    uint8_t orientation_;
    uint8_t enabled_ = 0;
};
// The box atop the vertical bar: its drag makes a horizontal line (panes one above the other).
class VerticalSplitBox : public SplitBoxControl {
public:
    VerticalSplitBox(DrawingPort* window, ProjectPane* owner) : SplitBoxControl(window, owner, kStacked) {}
};
// The box at the right end of the horizontal bar: a vertical line (panes side by side).
class HorizontalSplitBox : public SplitBoxControl {
public:
    HorizontalSplitBox(DrawingPort* window, ProjectPane* owner) : SplitBoxControl(window, owner, kSideBySide) {}
};

// The bar along a child pane's near edge: dragged it moves the split, or closes a pane
// when released at an end.
class PaneSeparator : public LayoutViewControl {
public:
    PaneSeparator(DrawingPort* window, ProjectPane* owner, uint8_t orientation);
    void preferredSize(IntRect* out) override;
    void rectChanged(const IntRect& oldRect) override;
    void mouseMoved(ControlEvent* event, WPARAM wParam, LPARAM lParam) override;
    void draw(WPARAM wParam, LPARAM lParam) override;
    void mouseDown(ControlEvent* event, WPARAM wParam, LayoutViewControl* previous) override;
    void setOrientation(uint8_t orientation) { orientation_ = orientation; }
    uint8_t orientation() const { return orientation_; }
    void dragSeparator(LayoutViewControl* previous);

private:
    ProjectPane* owner_;
    uint8_t orientation_;
};
