// A project window context with no windows, for tests that stand in for the interface:
// derived stubs answer only the questions their tests ask.
#pragma once

#include "document/project_window_context.h"

class NoWindowContext : public ProjectWindowContext {
public:
    bool projectWindowPort(const ProjectObject*, DrawingPort**) override { return false; }
    bool shownLayout(const ProjectObject*, DocumentIndex*) override { return false; }
    void showLayout(const ProjectObject*, DocumentIndex, bool) override {}
    void addLayoutView(const ProjectObject*, DocumentId, LayoutView*) override {}
    bool frontShownLayout(DocumentIndex*) override { return false; }
    LayoutView* frontLayoutView() override { return nullptr; }
    LayoutView* windowViewOf(const DocumentRecord*) override { return nullptr; }
    void refreshTitles(ProjectObject*) override {}
};
