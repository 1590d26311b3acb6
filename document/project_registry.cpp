#include "document/project_registry.h"

#include <algorithm>
#include <string>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_save.h"
#include "document/document_table.h"
#include "document/layout_creation.h"
#include "document/project_object.h"
#include "fileformat/document_file.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "document/layout_view.h"
#include "shell/project_window_object.h"
#include "toolbox/alerts.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/windows.h"
#include "undo/undo_history.h"

ProjectRegistry* projectRegistry = nullptr;

const char* const kProjectWindowClass = "GalleyProject";
const char* const kHiddenProjectWindowClass = "GalleyHiddenProject";
const char* const kHiddenProjectWindowTitle = "Hidden Project";

namespace {

const char* const kUntitledProjectText = "Project";
// The close question's texts: ^0 is the project's name.
const char* const kCloseQuestionText = "Save changes to \"^0\" before closing?";
const char* const kCloseQuestionTextVariant = "Save the changes made to the project \"^0\"?";
const char* const kChangedTitleMarker = " *";

constexpr uint32_t kProgramIconResource = 20;
constexpr int32_t kPreferenceInsetsByte = 24;
constexpr uint8_t kLeftInsetBit = 0x10;
constexpr uint8_t kTopInsetBit = 0x20;

// The cascade position of the next MDI project window.
int16_t cascadeCounter = 0;
bool moveUnderWay = false;

ProjectBlock projectBlock(const ProjectObject* project, uint8_t value) {
    ProjectBlock block{};
    block.projectId = project->projectId;
    block.value = value;
    return block;
}

bool isProjectWindowClass(HWND window, bool hidden) {
    return WindowClassName(window) == (hidden ? kHiddenProjectWindowClass : kProjectWindowClass);
}

// The project windows of one kind, in z-order.
std::vector<HWND> projectWindowsOfKind(bool hidden) {
    std::vector<HWND> found;
    const HWND parent = hidden ? frameWindow : mdiClientWindow;
    if (!parent || !IsWindow(parent)) return found;
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (isProjectWindowClass(w, hidden)) found.push_back(w);
    return found;
}

bool isMdiProjectWindow(HWND window) { return isProjectWindowClass(window, false); }

}  // namespace

ProjectRegistry::~ProjectRegistry() {
    // Projects still held close their layouts first, so no layout keeps a project that
    // is gone.
    while (!projectWindowCounts.empty()) closeProject(projectWindowCounts.begin()->first);
}

ProjectObject* ProjectRegistry::createProject(const String* name, uint8_t kind) {
    String defaultName;
    if (!name) {
        makeDefaultProjectName(defaultName);
        name = &defaultName;
    }
    auto* project = new ProjectObject(name, nextProjectId, kind);
    if (project->model.pictureRegistry)
        project->model.pictureRegistry->adoptUndoHistory(project->projectUndoHistory());
    ++nextProjectId;
    projectWindowCounts[project] = 0;
    projectWindows[project] = {};
    ProjectBlock block = projectBlock(project, kind);
    callHookHandlers(kHookAllModules, kHookProjectCreated, &block, 0, nullptr);
    return project;
}

void ProjectRegistry::makeDefaultProjectName(String& out) {
    ++untitledCount;
    out = String(std::string(kUntitledProjectText) + " " + std::to_string(untitledCount));
}

ProjectObject* ProjectRegistry::projectById(int32_t id) const {
    for (const auto& [project, count] : projectWindowCounts)
        if (project->projectId == id) return project;
    return nullptr;
}

ProjectObject* ProjectRegistry::projectByFileRef(int16_t ref) const {
    for (const auto& [project, count] : projectWindowCounts) {
        DocumentFile* file = project->model.documentFile;
        if ((file ? file->referenceNumber() : 0) == ref) return project;
    }
    return nullptr;
}

ProjectObject* ProjectRegistry::firstProject() const {
    return projectWindowCounts.empty() ? nullptr : projectWindowCounts.begin()->first;
}

ProjectObject* ProjectRegistry::projectAfter(const ProjectObject* project) const {
    auto it = projectWindowCounts.find(const_cast<ProjectObject*>(project));
    if (it == projectWindowCounts.end() || ++it == projectWindowCounts.end()) return nullptr;
    return it->first;
}

int32_t ProjectRegistry::projectWindowCount(const ProjectObject* project) const {
    auto it = projectWindowCounts.find(const_cast<ProjectObject*>(project));
    return it == projectWindowCounts.end() ? 0 : it->second;
}

std::vector<ProjectWindowObject*> ProjectRegistry::projectWindowList(const ProjectObject* project) const {
    auto it = projectWindows.find(const_cast<ProjectObject*>(project));
    return it == projectWindows.end() ? std::vector<ProjectWindowObject*>{} : it->second;
}

ProjectObject* ProjectRegistry::retainProject(ProjectObject* project) {
    if (project) ++projectWindowCounts[project];
    return project;
}

bool ProjectRegistry::releaseProject(ProjectObject* project) {
    auto it = projectWindowCounts.find(project);
    if (!project || it == projectWindowCounts.end()) return false;
    if (it->second-- != 1) return false;
    closeProject(project);
    return true;
}

void ProjectRegistry::closeProject(ProjectObject* project) {
    if (!projectWindowCounts.count(project)) return;
    ProjectBlock block = projectBlock(project, 0);
    project->setProjectClosing(1);
    callHookHandlers(kHookAllModules, kHookProjectClosing, &block, 0, nullptr);
    closeAllLayouts(project);
    project->setProjectClosing(0);
    delete project;
    projectWindowCounts.erase(project);
    projectWindows.erase(project);
    callHookHandlers(kHookAllModules, kHookProjectClosed, &block, 0, nullptr);
}

void ProjectRegistry::closeAllLayouts(ProjectObject* project) {
    project->setProjectClosing(1);
    while (DocumentRecord* first = project->firstLayoutOfProject())
        closeLayout(project, first->documentIndex);
    project->releaseProjectContents();
    project->setProjectClosing(0);
}

void ProjectRegistry::closeLayout(ProjectObject* project, DocumentIndex index) {
    const DocumentIndex current = currentDocumentIndex;
    project->removeLayoutFromProject(index);
    if (current != index) {
        // Removing another layout leaves the current document as it was.
        if (current >= 0 && documentTable().isValidDocumentIndex(current)) setCurrentDocumentIndex(current);
        return;
    }
    HWND window = findProjectWindow(project, kAnyProjectWindow);
    LayoutWindow* layouts = window ? layoutWindowOf(window) : nullptr;
    DocumentIndex shown = layouts ? layouts->shownLayout() : kNoDocument;
    if (shown == index) shown = kNoDocument;
    if (shown >= 0 && !documentTable().isValidDocumentIndex(shown)) shown = kNoDocument;
    if (layouts && shown == kNoDocument) layouts->showLayout(kNoDocument);
    switchToDocumentIndex(shown);
}

void ProjectRegistry::addLayoutAndShow(ProjectObject* project, DocumentIndex index, bool flag) {
    project->addLayoutToProject(index, flag);
    if (!currentDocumentRecord || currentDocumentRecord->project == project) switchToDocumentIndex(index);
}

bool ProjectRegistry::closeProjectQuery(ProjectObject* project, int16_t mode) {
    if (quittingWithoutQuestions) return true;
    if (countHookHandlers(kHookCloseQuestion) > 0) {
        CloseQuestionBlock block{};
        block.projectId = project->projectId;
        block.mode = mode;
        block.answer = 1;
        callHookHandlers(kHookAllModules, kHookCloseQuestion, &block, 0, nullptr);
        if (block.answer == 0) return false;
        mode = block.mode;
    }
    // A save that fails keeps the project open, whichever way the save was asked for:
    // closing would lose the changes.
    if (mode == kCloseSave) return saveProject(project) == 0;
    // Any unsaved change asks, whichever bits of the changed state are set.
    if (mode == kCloseAsk && project->projectModifiedState() != 0 && projectWindowCount(project) == 1) {
        const std::string name = project->name.str().substr(0, 255);
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
        const char* question = project->askVariant ? kCloseQuestionTextVariant : kCloseQuestionText;
        const int16_t answer = ShowAlertWithText(question, 0, 0, kSaveChangesAlert, 0);
        if (answer == kAnswerSave) return saveProject(project) == 0;
        if (answer == kAnswerCancel) return false;
    }
    return true;
}

void ProjectRegistry::postCloseToProjectWindows(ProjectObject* project) {
    for (ProjectWindowObject* object : projectWindowList(project))
        PostMessageA(object->window(), kCloseProjectMessage, static_cast<WPARAM>(project->projectId), 0);
}

void ProjectRegistry::setProjectNameVia(ProjectObject* project, const String& name) {
    if (project) project->setProjectName(name);
}

void ProjectRegistry::assignLayoutKeyVia(ProjectObject* project, DocumentIndex index) {
    if (project) project->assignLayoutKey(index);
}

void initPlacement(WindowPlacement* p) {
    p->window = 0;
    for (int i = 0; i < 4; ++i) {
        p->coordinateSet[i] = 0;
        p->coordinates[i] = -1;
        p->states[i] = 0;
    }
    p->a = p->b = p->c = p->d = 0;
    p->e1 = p->e2 = p->e3 = p->e4 = -1;
}

void setPlacementField(HWND window, int32_t kind, int32_t value, WindowPlacement* p, int32_t x1, int32_t x2,
                       int32_t x3, int32_t x4) {
    if (kind < 0 || kind > 11) return;
    if (p->window != window) p->window = window;
    // Kinds 0 to 3 name the coordinate; 4 to 11 name coordinate (kind - 4) / 2 and an extra.
    const int coordinate = kind < 4 ? kind : (kind - 4) / 2;
    p->coordinateSet[coordinate] = 1;
    p->coordinates[coordinate] = value;
    p->states[coordinate] = 2;
    if (kind < 4) return;
    const bool horizontal = ((kind - 4) / 2) % 2 == 0;  // kinds 4, 5, 8, 9
    const bool first = kind % 2 == 0;
    if (horizontal && first) { p->b = 1; p->e2 = x1; }
    if (horizontal && !first) { p->d = 1; p->e4 = x3; }
    if (!horizontal && first) { p->a = 1; p->e1 = x2; }
    if (!horizontal && !first) { p->c = 1; p->e3 = x4; }
}

void ProjectRegistry::registerWindowObject(ProjectWindowObject* object) {
    projectWindows[object->project()].push_back(object);
    retainProject(object->project());
}

void ProjectRegistry::unregisterWindowObject(ProjectWindowObject* object) {
    ProjectObject* project = object->project();
    auto list = projectWindows.find(project);
    if (list != projectWindows.end()) {
        auto it = std::find(list->second.begin(), list->second.end(), object);
        if (it != list->second.end()) list->second.erase(it);
    }
    releaseProject(project);
}

namespace {
// Tells the undo history tree which layouts make up which project.
class RegistryHistoryLinks : public ProjectHistoryLinks {
public:
    int32_t projectOfDocument(DocumentId documentId) const override {
        DocumentTable& table = documentTable();
        const DocumentRecord* record = table.documentAtIndex(table.documentIndexOfId(documentId));
        return record && record->project ? record->project->projectId : -1;
    }
    std::vector<DocumentId> layoutsOfProject(int32_t projectId) const override {
        std::vector<DocumentId> out;
        if (const ProjectObject* project = projectRegistry ? projectRegistry->projectById(projectId) : nullptr)
            for (const DocumentRecord* record : project->layoutRecords()) out.push_back(record->documentId);
        return out;
    }
    std::vector<int32_t> projects() const override {
        std::vector<int32_t> out;
        if (!projectRegistry) return out;
        for (const ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p))
            out.push_back(p->projectId);
        return out;
    }
};
const RegistryHistoryLinks registryHistoryLinks;
}  // namespace

void startProjectRegistry() {
    if (!projectRegistry) projectRegistry = new ProjectRegistry;
    setProjectHistoryLinks(&registryHistoryLinks);
    cascadeCounter = 0;
    moveUnderWay = false;
}

void stopProjectRegistry() {
    if (projectHistoryLinks() == &registryHistoryLinks) setProjectHistoryLinks(nullptr);
    delete projectRegistry;
    projectRegistry = nullptr;
}

void registerProjectWindowClasses(const uint8_t* hidden) {
    const bool isHidden = hidden && *hidden;
    const char* name = isHidden ? kHiddenProjectWindowClass : kProjectWindowClass;
    WindowClass existing;
    if (GetClassInfoA(0, name, &existing)) return;
    WindowClass c;
    c.proc = isHidden ? hiddenProjectWindowProc : projectWindowProc;
    c.windowExtra = 4;
    c.icon = isHidden ? 0 : kProgramIconResource;
    c.background = isHidden ? 0 : static_cast<HBRUSH>(GetStockObject(kWhiteBrush));
    c.className = name;
    RegisterClassA(&c);
}

HWND createProjectWindow(ProjectObject* project, const uint8_t* hidden, DrawingPort** portOut,
                         ProjectWindowObject** objectOut) {
    const bool isHidden = hidden && *hidden;
    registerProjectWindowClasses(hidden);
    SysRect client{};
    if (mdiClientWindow) GetClientRect(mdiClientWindow, &client);
    const int32_t clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    const int32_t stepY = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) - 1;
    const int32_t stepX = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION) - 1;

    int32_t projects = 0;
    for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) ++projects;
    if (projects == 1) cascadeCounter = 0;
    ++cascadeCounter;

    HWND window = 0;
    bool activeMaximised = false;
    HWND active = 0;
    if (!isHidden) {
        if (!mdiClientWindow) return 0;
        const int32_t rightReserve = 0;  // the layout metrics keep no reserve yet
        const uint8_t insets = appPreferenceByte(kPreferenceInsetsByte);
        const int32_t baseUnits = GetDialogBaseUnits();
        const int32_t baseX = baseUnits & 0xFFFF, baseY = (baseUnits >> 16) & 0xFFFF;
        const int32_t left = insets & kLeftInsetBit ? 14 * baseX / 4 + 2 * GetSystemMetrics(SM_CXFRAME) : 0;
        const int32_t top = insets & kTopInsetBit ? 19 * baseY / 8 + 2 * GetSystemMetrics(SM_CYFRAME) + 1 : 0;
        const int32_t rows = stepY > 0 ? ((clientHeight - top) / 3) / stepY + 1 : 1;
        const int32_t k = (cascadeCounter - 1) % std::max(rows, 1);
        const int32_t x = k * stepX + left, y = k * stepY;
        const int32_t width = clientWidth - x - rightReserve + 5 * (k - rows + 1);
        const int32_t height = clientHeight - top - k * stepY + 5 * (k - rows + 1);

        active = static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0,
                                                reinterpret_cast<LPARAM>(&activeMaximised)));
        uint32_t style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        if (active ? activeMaximised : lastProjectWindowMaximised) style |= WS_MAXIMIZE;
        SendMessageA(mdiClientWindow, WM_SETREDRAW, 0, 0);
        MdiCreateInfo info{kProjectWindowClass, project->name.c_str(), 0, x, y, width, height, style, 0};
        window = static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&info)));
    } else {
        window = CreateWindowExA(0, kHiddenProjectWindowClass, kHiddenProjectWindowTitle, WS_CHILD, 100, 100,
                                 200, 200, frameWindow, 0, 0, nullptr);
    }
    ProjectWindowObject* object = window ? createWindowObject(project, window) : nullptr;
    if (window) ShowWindow(window, SW_HIDE);
    if (!isHidden) {
        SendMessageA(mdiClientWindow, WM_SETREDRAW, 1, 0);
        if (active && !activeMaximised) SendMessageA(active, WM_NCACTIVATE, 0, 0);
    }
    if (portOut) *portOut = object ? object->port() : nullptr;
    if (objectOut) *objectOut = object;
    return window;
}

HWND openProjectWindow(ProjectObject* project, const uint8_t* hidden, DrawingPort** portOut,
                       ProjectWindowObject** objectOut) {
    HWND window = createProjectWindow(project, hidden, portOut, objectOut);
    const std::vector<ProjectListener*> listeners = project->listeners;
    for (ProjectListener* l : listeners)
        l->projectNoticeWithArguments(static_cast<int32_t>(window), hidden && *hidden, 0);
    return window;
}

ProjectWindowObject* createWindowObject(ProjectObject* project, HWND window) {
    DrawingPort* port = PortNewForWindow(window);
    auto* object = new ProjectWindowObject(project, port, window);
    projectRegistry->registerWindowObject(object);
    SetWindowLongPtrA(window, GWL_USERDATA, reinterpret_cast<intptr_t>(object));
    return object;
}

void destroyWindowObject(HWND window) {
    ProjectWindowObject* object = windowObjectOf(window);
    if (!object) return;
    SetWindowLongPtrA(window, GWL_USERDATA, 0);
    DrawingPort* port = object->port();
    if (PortCurrent() == port) PortSetCurrent(nullptr);
    if (projectRegistry) projectRegistry->unregisterWindowObject(object);
    delete object;
    PortDispose(port);
}

ProjectWindowObject* windowObjectOf(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    if (!isProjectWindowClass(window, false) && !isProjectWindowClass(window, true)) return nullptr;
    return reinterpret_cast<ProjectWindowObject*>(GetWindowLongPtrA(window, GWL_USERDATA));
}

LayoutWindow* layoutWindowOf(HWND window) {
    ProjectWindowObject* object = windowObjectOf(window);
    return object ? &object->layoutWindow() : nullptr;
}

HWND frontProjectWindow(bool visibleOnly) {
    if (!mdiClientWindow || !IsWindow(mdiClientWindow)) return 0;
    for (HWND w = GetWindow(mdiClientWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (visibleOnly && !IsWindowVisible(w)) continue;
        return windowObjectOf(w) ? w : 0;
    }
    return 0;
}

HWND findProjectWindow(const ProjectObject* project, int32_t which) {
    auto search = [project](bool hidden) -> HWND {
        for (HWND w : projectWindowsOfKind(hidden)) {
            ProjectWindowObject* object = windowObjectOf(w);
            if (object && object->project() == project) return w;
        }
        return 0;
    };
    if (which == kHiddenProjectWindows) return search(true);
    if (which == kMdiProjectWindows) return search(false);
    if (HWND w = search(false)) return w;
    return search(true);
}

LayoutView* layoutViewOfWindow(HWND window) {
    return windowLayoutView(windowObjectOf(window), nullptr);
}

LayoutView* frontLayoutView() { return layoutViewOfWindow(frontProjectWindow(true)); }

void switchWindowLayout(DocumentIndex index, int32_t mode, bool visibleOnly) {
    ProjectWindowObject* object = windowObjectOf(frontProjectWindow(visibleOnly));
    if (!object) return;
    ProjectObject* project = object->project();
    LayoutWindow& layouts = object->layoutWindow();
    const DocumentIndex shownIndex = layouts.shownLayout();
    DocumentRecord* shown =
        shownIndex >= 0 && documentTable().isValidDocumentIndex(shownIndex) ? documentTable().documentAtIndex(shownIndex)
                                                                            : nullptr;
    DocumentRecord* target = nullptr;
    switch (mode) {
    case 0:
        target = index >= 0 && documentTable().isValidDocumentIndex(index) ? documentTable().documentAtIndex(index)
                                                                           : nullptr;
        break;
    case 1: target = project->firstVisibleLayout(); break;
    case 2: target = project->lastVisibleLayout(); break;
    case 3: target = shown ? project->previousLayoutOfProject(shown, true) : nullptr; break;
    case 4: target = shown ? project->nextLayoutOfProject(shown, true) : nullptr; break;
    default: return;
    }
    if (!target) return;
    layouts.showLayout(target->documentIndex);
    switchToDocumentIndex(static_cast<DocumentIndex>(target->documentIndex | kTemporarySwitchBit));
}

bool showViewInWindow(HWND window, LayoutView* view) {
    ProjectWindowObject* object = windowObjectOf(window);
    if (!object || !view) return true;
    const DocumentIndex index = documentTable().documentIndexOfId(view->documentId());
    if (index < 0 || !documentTable().isValidDocumentIndex(index)) return true;
    DocumentRecord* record = documentTable().documentAtIndex(index);
    if (record->project != object->project()) return true;
    LayoutWindow& layouts = object->layoutWindow();
    if (layouts.shownLayout() != index) layouts.showLayout(index);
    if (currentDocumentIndex != index) {
        storeCurrentItem(nullptr);
        currentDocumentIndex = index;
        setCurrentDocument(record);
        storeCurrentItem(view->currentItem());
    }
    PortSetCurrent(object->port());
    return true;
}

LayoutView* findDocumentView(const DocumentRecord* record) {
    if (!record || !record->project) return nullptr;
    ProjectObject* project = record->project;
    for (bool hidden : {false, true})
        for (HWND w : projectWindowsOfKind(hidden)) {
            ProjectWindowObject* object = windowObjectOf(w);
            if (object && object->project() == project)
                if (LayoutView* view = windowLayoutView(object, record)) return view;
        }
    if (projectRegistry)
        for (ProjectWindowObject* object : projectRegistry->projectWindowList(project))
            if (LayoutView* view = windowLayoutView(object, record)) return view;
    if (project->askListenersAboutLayout(const_cast<DocumentRecord*>(record))) return nullptr;
    return record->layoutView;
}

bool closeProjectWindow(HWND window, int16_t mode) {
    ProjectWindowObject* object = windowObjectOf(window);
    if (!object || !projectRegistry) return false;
    if (!projectRegistry->closeProjectQuery(object->project(), mode)) return false;
    if (isMdiProjectWindow(window)) {
        lastProjectWindowMaximised = IsZoomed(window);
        SendMessageA(mdiClientWindow, WM_MDIDESTROY, static_cast<WPARAM>(window), 0);
    } else {
        DestroyWindow(window);
    }
    return true;
}

void refreshProjectWindowTitles(ProjectObject* project) {
    if (!projectRegistry || !project) return;
    const std::string title = project->name.str() + (project->projectModifiedState() ? kChangedTitleMarker : "");
    for (ProjectWindowObject* object : projectRegistry->projectWindowList(project))
        if (isMdiProjectWindow(object->window())) SetWindowTextA(object->window(), title.c_str());
}

void projectReaderNote(ProjectObject*, int32_t) {}

void moveWindowGuarded(HWND window, const SysRect& screen) {
    if (moveUnderWay || !mdiClientWindow) return;
    moveUnderWay = true;
    SysPoint corners[2] = {{screen.left, screen.top}, {screen.right, screen.bottom}};
    ScreenToClient(mdiClientWindow, &corners[0]);
    ScreenToClient(mdiClientWindow, &corners[1]);
    SetWindowPos(window, 0, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
    moveUnderWay = false;
}
