// What the document model asks of the windows that show projects: the port of a
// project's window, the layout it shows and its tabs, the view of the front window and a
// layout's view in a window, the titles that show a project's changed state, and the
// closing of a closed project's windows. The
// project windows (document/ui/project_windows.cpp) give the answers, installed in every
// program on the interface; with none installed there are no project windows, and the
// answers are those of a program without them.
#pragma once

#include <cstdint>

#include "document/document_index.h"

class DocumentRecord;
class LayoutView;
class ProjectObject;
struct DrawingPort;

class ProjectWindowContext {
public:
    virtual ~ProjectWindowContext() = default;
    // The window that shows the project (a frame's child first, else a hidden one): its
    // port; false when no window shows the project.
    virtual bool projectWindowPort(const ProjectObject* project, DrawingPort** port) = 0;
    // The layout that window shows; false when there is no window.
    virtual bool shownLayout(const ProjectObject* project, DocumentIndex* shown) = 0;
    // That window shows the layout (kNoDocument: none); with `noteTab`, its tabs note it.
    virtual void showLayout(const ProjectObject* project, DocumentIndex index, bool noteTab) = 0;
    // A new layout's view joins the panes of that window.
    virtual void addLayoutView(const ProjectObject* project, DocumentId id, LayoutView* view) = 0;
    // The layout the front visible project window shows; false without one.
    virtual bool frontShownLayout(DocumentIndex* shown) = 0;
    // The view of the front visible project window; null without one.
    virtual LayoutView* frontLayoutView() = 0;
    // The view that a window of the layout's project keeps for it; null when none does.
    virtual LayoutView* windowViewOf(const DocumentRecord* record) = 0;
    // The windows' titles follow the project's name and changed state.
    virtual void refreshTitles(ProjectObject* project) = 0;
    // The project closes: every window that shows it goes, without asking.
    virtual void closeWindows(ProjectObject*) {}
};

// The installed context (null: none), and its installer.
ProjectWindowContext* installedProjectWindowContext();
void setProjectWindowContext(ProjectWindowContext* context);

// The same questions asked of the installed context, with the answers of a program
// without project windows when none is installed.
bool projectWindowPort(const ProjectObject* project, DrawingPort** port);
bool projectWindowShownLayout(const ProjectObject* project, DocumentIndex* shown);
void projectWindowShowLayout(const ProjectObject* project, DocumentIndex index, bool noteTab);
void projectWindowAddLayoutView(const ProjectObject* project, DocumentId id, LayoutView* view);
bool frontWindowShownLayout(DocumentIndex* shown);
LayoutView* frontLayoutView();
LayoutView* projectWindowViewOf(const DocumentRecord* record);
void refreshProjectWindowTitles(ProjectObject* project);
void closeProjectWindows(ProjectObject* project);
