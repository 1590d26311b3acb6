#include "document/ui/project_window_entries.h"

#include <cstring>
#include <map>
#include <vector>

#include "document/document_record.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/ui/project_windows.h"
#include "modules/hook_bus.h"
#include "document/layout_view.h"
#include "shell/project_window_object.h"
#include "document/view_registry.h"
#include "items/item_geometry.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/windows.h"
#include "view/layout_window_frame.h"
#include "view/split_boxes.h"


namespace {

// The shown layouts of the project fill the new window's root pane.
void fillRootPane(ProjectWindowObject* object) {
    if (!object) return;
    ProjectPane* root = object->layoutWindow().rootPane();
    if (!root) return;
    const std::map<int32_t, LayoutView*> before = root->views();
    for (const auto& entry : before) root->removeViewForDocument(entry.first);
    for (DocumentRecord* r : object->project()->layoutRecords())
        if (!r->layoutFlag) root->addDocumentView(r->documentId, r->layoutView);
    // The frame goes on showing the window's layout.
    if (!root->frame()->view()) root->frame()->setView(windowLayoutView(object, nullptr));
}

LayoutWindow* layoutWindowOfHandle(HWND window) { return window ? layoutWindowOf(window) : nullptr; }

}  // namespace

int32_t openProjectWindowFor(ProjectObject* project, bool hidden, ProjectWindowRecord* out) {
    const uint8_t flag = hidden ? 1 : 0;
    ProjectWindowObject* object = nullptr;
    const HWND window = openProjectWindow(project, &flag, nullptr, &object);
    fillRootPane(object);
    if (!hidden && window) ShowWindow(window, SW_SHOW);
    if (out) out->window = window;
    return 0;
}

int32_t createProjectWithWindow(int32_t* projectIdOut, const String* name, bool hidden) {
    ProjectObject* project = projectRegistry ? projectRegistry->createProject(name, 1) : nullptr;
    if (!project) return 2;
    if (projectIdOut) *projectIdOut = project->projectId;
    ProjectWindowRecord record{};
    const uint8_t flag = hidden ? 1 : 0;
    ProjectWindowObject* object = nullptr;
    record.window = openProjectWindow(project, &flag, nullptr, &object);
    fillRootPane(object);
    if (hidden) return 0;
    if (countHookHandlers(kHookProjectWindowOpened) > 0) {
        ProjectWindowOpenedBlock block{};
        block.projectId = project->projectId;
        block.record = &record;
        block.one = 1;
        callHookHandlers(kHookAllModules, kHookProjectWindowOpened, &block, 0, nullptr);
    }
    if (record.window) ShowWindow(record.window, SW_SHOW);
    return 0;
}

int32_t newProject(StringRef name, int32_t* projectIdOut) {
    ApiCall call;
    const String* text = name ? String::fromRef(name) : nullptr;
    if (name && (!text || text->empty())) return call.fail(kApiNoObject);
    setLastError(createProjectWithWindow(projectIdOut, text, (openModeFlags & 1) != 0));
    return lastErrorCode();
}

int32_t openProjectWindowById(int32_t projectId, uint8_t hidden, ProjectWindowRecord* out) {
    ApiCall call;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    return openProjectWindowFor(project, hidden == 1, out);
}

int32_t closeProjectWindowOrRelease(int32_t projectId, int32_t mode) {
    ApiCall call;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (mode != 1 && mode != 2) return lastErrorCode();
    const std::vector<ProjectWindowObject*> windows = projectRegistry->projectWindowList(project);
    const int32_t holds = projectRegistry->projectWindowCount(project);
    if (static_cast<int32_t>(windows.size()) < holds) {
        projectRegistry->releaseProject(project);
    } else if (!windows.empty()) {
        closeProjectWindow(windows.front()->window(), mode == 1 ? kCloseDiscard : kCloseAsk);
    }
    return lastErrorCode();
}

int32_t getProjectWindows(int32_t projectId, Handle* out) {
    ApiCall call;
    if (projectId == -1) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = nullptr;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    const std::vector<ProjectWindowObject*> windows = projectRegistry->projectWindowList(project);
    if (windows.empty()) return lastErrorCode();
    Handle list = HandleNewClear(static_cast<int32_t>(windows.size() * sizeof(int32_t)));
    if (!list) return call.fail(kApiStorageFailure);
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto value = static_cast<int32_t>(windows[i]->window());
        std::memcpy(*list + i * sizeof value, &value, sizeof value);
    }
    *out = list;
    return lastErrorCode();
}

int32_t getWindowLayoutId(ProjectWindowRecord* record, int32_t, int32_t* out) {
    ApiCall call;
    const int32_t notReady = errorCodeOfStatus(apiStatusNotReady);
    if (!record || !record->window) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = -1;
    ProjectWindowObject* object = windowObjectOf(record->window);
    if (!object) return notReady;
    *out = documentIdOfIndex(object->layoutWindow().shownLayout());
    return 0;
}

int32_t getWindowLayoutView(HWND window, LayoutView** out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = nullptr;
    if (!window) return call.fail(kApiNoObject);
    *out = layoutViewOfWindow(window);
    return lastErrorCode();
}

int32_t splitWindow(HWND window, uint8_t direction) {
    ApiCall call;
    LayoutWindow* layouts = layoutWindowOfHandle(window);
    if (!layouts) return call.fail(kApiNoObject);
    if (direction > 1) return call.fail(kApiOutOfRange);
    splitWindowView(*layouts, direction == 1 ? kSplitVerticalLine : kSplitHorizontalLine);
    return lastErrorCode();
}

namespace {

// The pane read entries: 4 without a project window, then 5 for a null out.
template <typename T, typename Read>
int32_t readPaneValue(HWND window, T* out, Read read) {
    ApiCall call;
    LayoutWindow* layouts = layoutWindowOfHandle(window);
    if (!layouts) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    ProjectPane* root = layouts->rootPane();
    *out = static_cast<T>(root ? read(*root) : 0);
    return lastErrorCode();
}

}  // namespace

int32_t getWindowPaneCount(HWND window, int16_t* out) {
    return readPaneValue(window, out, [](const ProjectPane& root) { return root.paneCount(); });
}

int32_t isWindowSplit(HWND window, uint8_t* out) {
    return readPaneValue(window, out, [](const ProjectPane& root) { return root.childPanes().empty() ? 0 : 1; });
}

int32_t getPaneViews(HWND window, int16_t pane, Handle views) {
    ApiCall call;
    LayoutWindow* layouts = layoutWindowOfHandle(window);
    if (!layouts) return call.fail(kApiNoObject);
    if (!views) return call.fail(kApiMissingArgument1);
    std::vector<ProjectPane*> panes;
    if (ProjectPane* root = layouts->rootPane()) root->collectPanes(panes);
    ProjectPane* found = pane >= 1 && pane <= static_cast<int32_t>(panes.size()) ? panes[pane - 1] : nullptr;
    if (!found) return call.fail(kApiOutOfRange);
    const auto count = static_cast<int32_t>(found->views().size());
    const int32_t size = 8 + 4 * count;
    if (HandleSetSizeChecked(views, size) != noErr) return 1;
    uint8_t* data = *views;
    std::memcpy(data, &size, 4);
    std::memcpy(data + 4, &count, 4);
    int32_t i = 0;
    for (const auto& [id, view] : found->views()) {
        // Views are passed to modules as the registry's 32-bit handles.
        const uint32_t ref = viewHandle(view);
        std::memcpy(data + 8 + 4 * i++, &ref, 4);
    }
    return lastErrorCode();
}

int32_t openWindowWithLayouts(int32_t projectId, Handle keys, ProjectWindowRecord* out) {
    ApiCall call;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (!keys || HandleSize(keys) < 4) return call.fail(kApiOutOfRange);
    DocumentFlagSaver saver(project, [](DocumentRecord*) -> uint8_t { return 1; });
    const int32_t count = HandleSize(keys) / 4;
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        std::memcpy(&key, *keys + 4 * i, 4);
        DocumentRecord* record = key == -1 ? nullptr : project->layoutByKey(key);
        if (!record) return call.fail(kApiOutOfRange);
        record->layoutFlag = 0;
    }
    ProjectWindowRecord record{};
    if (openProjectWindowById(projectId, 0, &record) != 0 || !record.window) return call.fail(kApiNoObject);
    if (out) *out = record;
    return lastErrorCode();
}

void itemRectInWindow(const LayoutView& view, const ItemObject& item, IntRect* out) {
    FixedRect bounds;
    itemBounds(item, &bounds);
    // The view shows its layout from the page origin at its scale.
    const Fixed scale = view.viewScale();
    for (Fixed* f : {&bounds.top, &bounds.left, &bounds.bottom, &bounds.right}) *f = FixedMultiply(*f, scale);
    RectToIntRect(bounds, out);
}

void makeChildWindowAt(HWND target, HWND window, const IntRect& rect) {
    MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
    SetWindowLongA(window, GWL_STYLE, static_cast<int32_t>(GetWindowLongA(window, GWL_STYLE) & ~kEmbeddedStyleRemoved));
    SetWindowLongA(window, GWL_EXSTYLE, GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_NOPARENTNOTIFY);
    SetParent(window, target);
    UpdateWindow(window);
}

int32_t embedLayoutWindow(HWND target, uint32_t viewRef, ItemObject* item, DocumentId id, HWND* windowOut,
                          LayoutView** viewOut) {
    ApiCall call;
    if (!target) return call.fail(kApiNoObject);
    if (!viewRef) return call.fail(kApiOutOfRange);
    if (!item) return call.fail(kApiMissingArgument1);
    if (id == -1) return call.fail(kApiMissingArgument2);
    // What the arguments name must exist before anything is opened.
    LayoutWindow* into = layoutWindowOf(target);
    if (!into) return call.fail(kApiNoObject);
    LayoutView* view = lookupLayoutView(viewRef);
    if (!view) return call.fail(kApiOutOfRange);
    DocumentRecord* layout = layoutRecordOfId(id);
    if (!layout || !layout->project) return call.fail(kApiMissingArgument2);

    Handle keys = HandleNew(sizeof layout->layoutKey);
    if (!keys) return call.fail(kApiStorageFailure);
    std::memcpy(*keys, &layout->layoutKey, sizeof layout->layoutKey);
    ProjectWindowRecord record{};
    const int32_t opened = openWindowWithLayouts(layout->project->projectId, keys, &record);
    HandleDispose(keys);
    if (opened != 0) return opened;

    // The new window shows the layout it was opened on.
    showLayoutTab(windowObjectOf(record.window), layout->documentIndex);
    IntRect rect;
    itemRectInWindow(*view, *item, &rect);
    if (LayoutView* shown = layoutViewOfWindow(record.window)) into->embedView(shown, rect);
    if (LayoutWindow* embedded = layoutWindowOf(record.window)) embedded->hideFrame();
    makeChildWindowAt(target, record.window, rect);
    if (windowOut) *windowOut = record.window;
    if (viewOut) return getWindowLayoutView(record.window, viewOut);
    return lastErrorCode();
}
