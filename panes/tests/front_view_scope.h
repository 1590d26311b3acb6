// A project window in front showing a given layout view, for the panes that work in the
// front view (the tab ruler): installed while the scope lives.
#pragma once

#include "document/layout_view.h"
#include "document/project_window_context.h"

// A project window in front showing a view of the layout.
class FrontView final : public ProjectWindowContext {
public:
    bool projectWindowPort(const ProjectObject*, DrawingPort**) override { return false; }
    bool shownLayout(const ProjectObject*, DocumentIndex*) override { return false; }
    void showLayout(const ProjectObject*, DocumentIndex, bool) override {}
    void addLayoutView(const ProjectObject*, DocumentId, LayoutView*) override {}
    bool frontShownLayout(DocumentIndex*) override { return false; }
    LayoutView* frontLayoutView() override { return view; }
    LayoutView* windowViewOf(const DocumentRecord*) override { return view; }
    void refreshTitles(ProjectObject*) override {}
    LayoutView* view = nullptr;
};

// A view of the layout in front while it lives, the context before put back after.
struct FrontViewScope {
    FrontViewScope(LayoutView* own) : before(installedProjectWindowContext()) {
        front.view = own;
        setProjectWindowContext(&front);
    }
    ~FrontViewScope() { setProjectWindowContext(before); }
    FrontView front;
    ProjectWindowContext* before;
};
