/*
 * Forwards questions about project windows to one installed context object. When none is
 * installed, or a needed project or record is null, the functions answer false, null or
 * kNoDocument, or do nothing, so callers needn't test for a context themselves.
 */
#include "document/project_window_context.h"

namespace {
// Not owned here: replacing or clearing the pointer deletes nothing, so the object must outlive
// its installation.
ProjectWindowContext* gContext = nullptr;
}

ProjectWindowContext* installedProjectWindowContext() { return gContext; }
void setProjectWindowContext(ProjectWindowContext* context) { gContext = context; }

bool projectWindowPort(const ProjectObject* project, DrawingPort** port) {
    // Reset before the test, so a caller that gets false doesn't read an old port.
    if (port) *port = nullptr;
    return gContext && project && gContext->projectWindowPort(project, port);
}

bool projectWindowShownLayout(const ProjectObject* project, DocumentIndex* shown) {
    if (shown) *shown = kNoDocument;
    return gContext && project && gContext->shownLayout(project, shown);
}

void projectWindowShowLayout(const ProjectObject* project, DocumentIndex index, bool noteTab) {
    if (gContext && project) gContext->showLayout(project, index, noteTab);
}

void projectWindowAddLayoutView(const ProjectObject* project, DocumentId id, LayoutView* view) {
    if (gContext && project) gContext->addLayoutView(project, id, view);
}

bool frontWindowShownLayout(DocumentIndex* shown) {
    if (shown) *shown = kNoDocument;
    return gContext && gContext->frontShownLayout(shown);
}

LayoutView* frontLayoutView() { return gContext ? gContext->frontLayoutView() : nullptr; }

LayoutView* projectWindowViewOf(const DocumentRecord* record) {
    return gContext && record ? gContext->windowViewOf(record) : nullptr;
}

void refreshProjectWindowTitles(ProjectObject* project) {
    if (gContext && project) gContext->refreshTitles(project);
}

void closeProjectWindows(ProjectObject* project) {
    if (gContext && project) gContext->closeWindows(project);
}
