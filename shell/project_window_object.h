// The window framework's object of a project window: the window, its port, the project it
// shows and its layout window, which keeps the layout shown in the window's tabs. The
// project registry makes and destroys it; the window holds it in its user data.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document_index.h"
#include "toolbox/platform_types.h"

class DocumentRecord;
class LayoutView;
class ProjectObject;
struct DrawingPort;

// The part of a project window that shows layouts: one layout at a time, chosen in the
// window's layout tabs.
class LayoutWindow {
public:
    DocumentIndex shownLayout() const { return shown_; }
    void showLayout(DocumentIndex index) { shown_ = index; }
    // The layout indexes that the tabs were asked to show, in order.
    const std::vector<DocumentIndex>& tabHistory() const { return tabs_; }
    void noteTab(DocumentIndex index) { tabs_.push_back(index); }

private:
    DocumentIndex shown_ = kNoDocument;
    std::vector<DocumentIndex> tabs_;
};

class ProjectWindowObject {
public:
    ProjectWindowObject(ProjectObject* project, DrawingPort* port, HWND window)
        : project_(project), port_(port), window_(window) {}
    virtual ~ProjectWindowObject() = default;
    ProjectWindowObject(const ProjectWindowObject&) = delete;
    ProjectWindowObject& operator=(const ProjectWindowObject&) = delete;

    ProjectObject* project() const { return project_; }
    DrawingPort* port() const { return port_; }
    HWND window() const { return window_; }
    LayoutWindow& layoutWindow() { return layoutWindow_; }

private:
    ProjectObject* project_;
    DrawingPort* port_;
    HWND window_;
    LayoutWindow layoutWindow_;
};

// The view the window keeps for a layout of its project (with null, for the layout it
// shows); null when it keeps none.
LayoutView* windowLayoutView(ProjectWindowObject* object, const DocumentRecord* record);
// Shows that layout in the window's layout tabs.
void showLayoutTab(ProjectWindowObject* object, DocumentIndex index);

// The frame window of the program and its MDI client; 0 while there is none.
extern HWND frameWindow;
extern HWND mdiClientWindow;
// Whether the last project window was maximised (kept for the next one).
extern bool lastProjectWindowMaximised;
