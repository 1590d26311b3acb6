// The window framework's object of a project window: the window, its port, the project it
// shows and its layout window, which keeps the layout shown in the window's tabs. The
// project registry makes and destroys it; the window holds it in its user data.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "document/document_index.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"
#include "view/layout_view_control.h"
#include "view/project_pane.h"

class DocumentRecord;
class LayoutView;
class ProjectObject;
struct DrawingPort;

// The part of a project window that shows layouts: one layout at a time, chosen in the
// window's layout tabs, in a tree of panes.
class LayoutWindow {
public:
    // The root of the window's panes (null until the window's controls are made); the
    // window's root control owns it.
    ProjectPane* rootPane() const { return root_; }
    void setRootPane(ProjectPane* pane) { root_ = pane; }
    // Splits the pane with the focus (else the remembered one, else the root) in two halves
    // (orientation 1 side by side, 2 one above the other); false when it is too small for two.
    bool split(uint8_t orientation) {
        ProjectPane* pane = layoutWindowObject(root_);
        if (!pane) pane = root_;
        return pane && pane->splitPane(orientation);
    }
    // Takes the window back to its one pane.
    void removeSplits() {
        if (root_) root_->closeAllChildPanes();
    }

    // A view of another window shown inside this one, at a rectangle of its client area.
    struct EmbeddedView {
        LayoutView* view;
        IntRect rect;
    };
    void embedView(LayoutView* view, const IntRect& rect) { embedded_.push_back({view, rect}); }
    const std::vector<EmbeddedView>& embeddedViews() const { return embedded_; }
    // The window's frame is hidden: its view is shown inside another window.
    void hideFrame() { frameHidden_ = true; }
    bool frameHidden() const { return frameHidden_; }

    DocumentIndex shownLayout() const { return shown_; }
    void showLayout(DocumentIndex index) {
        shown_ = index;
        if (shownListener_) shownListener_();
    }
    // Told after each showLayout (the window's content follows the layout shown).
    void setShownListener(std::function<void()> listener) { shownListener_ = std::move(listener); }
    // The layout indexes that the tabs were asked to show, in order.
    const std::vector<DocumentIndex>& tabHistory() const { return tabs_; }
    void noteTab(DocumentIndex index) { tabs_.push_back(index); }

private:
    DocumentIndex shown_ = kNoDocument;
    std::function<void()> shownListener_;
    std::vector<DocumentIndex> tabs_;
    ProjectPane* root_ = nullptr;
    std::vector<EmbeddedView> embedded_;
    bool frameHidden_ = false;
};

// The base of what hears a window's layout tabs (the tab bar's choice listener).
class LayoutTabChoice {
public:
    virtual ~LayoutTabChoice() = default;
};

class ProjectWindowObject {
public:
    // The window's controls hang below a root group that covers the whole window.
    ProjectWindowObject(ProjectObject* project, DrawingPort* port, HWND window)
        : project_(project), port_(port), window_(window), rootControl_(std::make_unique<ControlGroup>(nullptr, port)) {}
    virtual ~ProjectWindowObject() = default;
    ProjectWindowObject(const ProjectWindowObject&) = delete;
    ProjectWindowObject& operator=(const ProjectWindowObject&) = delete;

    ProjectObject* project() const { return project_; }
    DrawingPort* port() const { return port_; }
    HWND window() const { return window_; }
    LayoutWindow& layoutWindow() { return layoutWindow_; }
    // The root of the window's controls, to which the window procedure passes its messages.
    ControlGroup* rootControl() const { return rootControl_.get(); }
    // What hears the window's layout tabs; it outlives the controls.
    void setTabChoiceListener(std::unique_ptr<LayoutTabChoice> listener) { tabChoice_ = std::move(listener); }
    LayoutTabChoice* tabChoiceListener() const { return tabChoice_.get(); }

private:
    ProjectObject* project_;
    DrawingPort* port_;
    HWND window_;
    LayoutWindow layoutWindow_;
    std::unique_ptr<LayoutTabChoice> tabChoice_;
    std::unique_ptr<ControlGroup> rootControl_;
};

// The view the window keeps for a layout of its project (with null, for the layout it
// shows); null when it keeps none.
LayoutView* windowLayoutView(ProjectWindowObject* object, const DocumentRecord* record);
// Shows that layout in the window's layout tabs.
void showLayoutTab(ProjectWindowObject* object, DocumentIndex index);
// The window commands' split of a window's view area in two halves: direction 1 with a
// vertical line (a pane beside the other), 2 with a horizontal one (a pane below).
constexpr uint8_t kSplitVerticalLine = 1, kSplitHorizontalLine = 2;
void splitWindowView(LayoutWindow& layouts, uint8_t direction);
// Takes the window back to its one pane.
void removeWindowSplits(ProjectWindowObject* object);

// The frame window of the program and its MDI client; 0 while there is none.
extern HWND frameWindow;
extern HWND mdiClientWindow;
// Whether the last project window was maximised (kept for the next one).
extern bool lastProjectWindowMaximised;
