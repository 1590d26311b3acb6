/*
 * Creates, finds, switches and destroys the windows that show projects, either as children of the
 * MDI client or as hidden children of the frame. A window carries its ProjectWindowObject in its
 * user data, set by createWindowObject and cleared by destroyWindowObject, and windowObjectOf is
 * the way from a handle to the object, its project and its panes. Two listeners tie the tab bar to
 * the shown layout, one for each direction. The document model reaches these functions through a
 * ProjectWindowContext, once installProjectWindowContext has put it in place.
 */
#include "document/ui/project_windows.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/project_window_context.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "modules/app_preferences.h"
#include "shell/project_window_object.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/layout_tab_bar.h"
#include "view/layout_window_frame.h"
#include "view/layout_window_proc.h"
#include "view/window_drops.h"

const char* const kProjectWindowClass = "GalleyProject";
const char* const kHiddenProjectWindowClass = "GalleyHiddenProject";
const char* const kHiddenProjectWindowTitle = "Hidden Project";

namespace {

const char* const kChangedTitleMarker = " *";

constexpr uint32_t kProgramIconResource = 20;
// createProjectWindow reads this byte of the preferences: one bit moves a new window right by a
// left inset, the other takes a top inset off its height.
constexpr int32_t kPreferenceInsetsByte = 24;
constexpr uint8_t kLeftInsetBit = 0x10;
constexpr uint8_t kTopInsetBit = 0x20;

// Set while moveWindowGuarded is inside SetWindowPos. One flag serves all windows, so a move of
// one window also holds off a nested move of another.
bool moveUnderWay = false;

bool isProjectWindowClass(HWND window, bool hidden) {
    return WindowClassName(window) == (hidden ? kHiddenProjectWindowClass : kProjectWindowClass);
}

// The project windows of one kind, in z-order.
std::vector<HWND> projectWindowsOfKind(bool hidden) {
    // The handles are gathered before the caller looks at them, so what the caller then does to a
    // window cannot upset the walk along the siblings. Only direct children of the parent are
    // visited, topmost first.
    std::vector<HWND> found;
    const HWND parent = hidden ? frameWindow : mdiClientWindow;
    if (!parent || !IsWindow(parent)) return found;
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (isProjectWindowClass(w, hidden)) found.push_back(w);
    return found;
}

bool isMdiProjectWindow(HWND window) { return isProjectWindowClass(window, false); }

}  // namespace

// The message is posted, not sent, so no window closes while the registry's list is being walked.
// It carries the project's id instead of its pointer, which stays harmless to compare if the
// project is gone when the message arrives.
void postCloseToProjectWindows(ProjectObject* project) {
    if (!projectRegistry || !project) return;
    for (ProjectWindowObject* object : projectRegistry->projectWindowList(project))
        PostMessageA(object->window(), kCloseProjectMessage, static_cast<WPARAM>(project->projectId), 0);
}

// Registers one of the two classes, the one the flag asks for; a null pointer counts as not
// hidden.
void registerProjectWindowClasses(const uint8_t* hidden) {
    const bool isHidden = hidden && *hidden;
    const char* name = isHidden ? kHiddenProjectWindowClass : kProjectWindowClass;
    WindowClass existing;
    // Every window creation comes through here, so a class that already exists ends the call.
    if (GetClassInfoA(0, name, &existing)) return;
    WindowClass c;
    c.proc = isHidden ? hiddenProjectWindowProc : layoutWindowProc;
    c.windowExtra = 4;
    c.icon = isHidden ? 0 : kProgramIconResource;
    c.background = isHidden ? 0 : static_cast<HBRUSH>(GetStockObject(kWhiteBrush));
    c.className = name;
    RegisterClassA(&c);
}

// Makes the window and its object but leaves the window hidden; showing it is up to the caller.
// Returns 0 when the MDI client is missing or the window could not be made. In the second case the
// outputs are set to null, in the first they are left untouched.
HWND createProjectWindow(ProjectObject* project, const uint8_t* hidden, DrawingPort** portOut,
                         ProjectWindowObject** objectOut) {
    const bool isHidden = hidden && *hidden;
    registerProjectWindowClasses(hidden);
    SysRect client{};
    if (mdiClientWindow) GetClientRect(mdiClientWindow, &client);
    const int32_t clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    // One cascade step is as high as a frame edge and a caption, less a pixel, so the title bar of
    // the window behind remains visible. The horizontal step uses the caption height too, which
    // makes the cascade run diagonally.
    const int32_t stepY = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) - 1;
    const int32_t stepX = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION) - 1;

    int32_t projects = 0;
    for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) ++projects;
    int16_t& cascadeCounter = projectRegistry->cascadeCounter;
    // With a single project in the registry the cascade starts again at the first place. The
    // counter is raised before the kind of window is looked at, so hidden windows use up a place
    // as well.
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
        // GetDialogBaseUnits packs the horizontal unit in the low word and the vertical one in the
        // high word. A dialog unit is a quarter of the first and an eighth of the second: with
        // baseX 8 and a frame 4 wide, the left inset is 14 * 8 / 4 + 2 * 4 = 36 pixels.
        const int32_t baseX = baseUnits & 0xFFFF, baseY = (baseUnits >> 16) & 0xFFFF;
        const int32_t left = insets & kLeftInsetBit ? 14 * baseX / 4 + 2 * GetSystemMetrics(SM_CXFRAME) : 0;
        const int32_t top = insets & kTopInsetBit ? 19 * baseY / 8 + 2 * GetSystemMetrics(SM_CYFRAME) + 1 : 0;
        // The cascade goes down about a third of the client height and then starts over. For a
        // height of 600, no top inset and a step of 20, rows is 200 / 20 + 1 = 11, so k runs from
        // 0 to 10 and the twelfth window lands on the first place again. The tests on stepY and
        // rows keep both divisors above zero.
        const int32_t rows = stepY > 0 ? ((clientHeight - top) / 3) / stepY + 1 : 1;
        const int32_t k = (cascadeCounter - 1) % std::max(rows, 1);
        const int32_t x = k * stepX + left, y = k * stepY;
        // The last term trims the early windows and fades out along the cascade. With 11 rows it
        // is -50 for k = 0 and 0 for k = 10, so in a client 600 high with steps of 20 the heights
        // go from 550 down to 400.
        const int32_t width = clientWidth - x - rightReserve + 5 * (k - rows + 1);
        const int32_t height = clientHeight - top - k * stepY + 5 * (k - rows + 1);

        active = static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0,
                                                reinterpret_cast<LPARAM>(&activeMaximised)));
        uint32_t style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        // A new window follows the active one in being maximised. With no active window it follows
        // the state that destroyProjectWindow recorded from the last frame's child it destroyed.
        if (active ? activeMaximised : lastProjectWindowMaximised) style |= WS_MAXIMIZE;
        // Drawing of the client is held until the new window has been made and hidden again, so it
        // does not flash up. The matching call below runs even if the creation failed; without it
        // the client would stay frozen.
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
        // The creation may have taken the active look from the earlier window or left it there;
        // this draws its title bar as inactive. A maximised window has no title bar of its own to
        // redraw.
        if (active && !activeMaximised) SendMessageA(active, WM_NCACTIVATE, 0, 0);
    }
    if (portOut) *portOut = object ? object->port() : nullptr;
    if (objectOut) *objectOut = object;
    return window;
}

HWND openProjectWindow(ProjectObject* project, const uint8_t* hidden, DrawingPort** portOut,
                       ProjectWindowObject** objectOut) {
    HWND window = createProjectWindow(project, hidden, portOut, objectOut);
    // A copy is walked, because a listener may add or remove listeners during its notice, which
    // would invalidate an iterator into the project's own list. The notice also goes out when no
    // window was made, with 0 in place of the handle.
    const std::vector<ProjectListener*> listeners = project->listeners;
    for (ProjectListener* l : listeners)
        l->projectNoticeWithArguments(static_cast<int32_t>(window), hidden && *hidden, 0);
    return window;
}

namespace {
// A layout tab chosen by the user shows its layout in the window.
class WindowTabChoice : public LayoutTabChoice, public LayoutChoiceListener {
public:
    // The pointer is borrowed: the window object owns this listener through setTabChoiceListener,
    // so the listener does not own the object in turn.
    explicit WindowTabChoice(ProjectWindowObject* object) : object_(object) {}
    void layoutChosen(DocumentIndex index) override {
        // A choice of the layout already shown ends here. The shown listener selects a tab after
        // each layout change, and if that selection is reported back as a choice, this test stops
        // the two from calling each other in a circle.
        if (index == kNoDocument || index == object_->layoutWindow().shownLayout()) return;
        showLayoutTab(object_, index);
    }

private:
    ProjectWindowObject* object_;
};
}  // namespace

// Builds everything behind a window: port, object, root pane and the two listeners. The window
// must already exist, and destroyWindowObject is the counterpart that undoes this.
ProjectWindowObject* createWindowObject(ProjectObject* project, HWND window) {
    DrawingPort* port = PortNewForWindow(window);
    auto* object = new ProjectWindowObject(project, port, window);
    projectRegistry->registerWindowObject(project, object);
    // The root pane fills the window: the frame of the layout shown above the layout tabs,
    // showing the layouts' own views. A tab chosen shows its layout, and a layout shown
    // selects its tab.
    ControlGroup* root = object->rootControl();
    auto* pane = new ProjectPane(project, port, nullptr, 0, 0, true);
    root->addChild(pane);
    // Each edge of the pane is bound to the same edge of the root control at distance 0, so the
    // pane follows the window's size. The bindings don't replace the first setRect below.
    for (int32_t edge : {kEdgeTop, kEdgeLeft, kEdgeBottom, kEdgeRight}) pane->addBinding(edge, root, edge, 0);
    pane->setRect(root->rect());
    object->layoutWindow().setRootPane(pane);
    // Added to the tab bar as a plain pointer and then handed to the object, which keeps it alive.
    // closeWindowPane moves this same listener to another tab bar when the root pane changes.
    auto choice = std::make_unique<WindowTabChoice>(object);
    pane->tabBar()->addChoiceListener(choice.get());
    object->setTabChoiceListener(std::move(choice));
    pane->frame()->setView(windowLayoutView(object, nullptr));
    object->layoutWindow().setShownListener([object] {
        // The root pane is asked for at each call instead of being captured, since closeWindowPane
        // can put another pane in its place and destroy the first.
        ProjectPane* root = object->layoutWindow().rootPane();
        if (!root) return;
        root->frame()->setView(windowLayoutView(object, nullptr));
        root->selectLayoutTab(object->layoutWindow().shownLayout());
    });
    // From here on windowObjectOf finds the object. Messages that reach the window earlier, during
    // its creation, get null from it and must cope with that.
    SetWindowLongPtrA(window, GWL_USERDATA, reinterpret_cast<intptr_t>(object));
    // Files and text dragged from other programs may be dropped on the window.
    registerDropTarget(window);
    return object;
}

// Undoes createWindowObject in an order that matters. The user data is cleared first, so a lookup
// during the teardown gets null and a second call does nothing. The port is read before the object
// is deleted, stops being the current port, and is disposed of last, after the object that refers
// to it.
void destroyWindowObject(HWND window) {
    ProjectWindowObject* object = windowObjectOf(window);
    if (!object) return;
    revokeDropTarget(window);
    SetWindowLongPtrA(window, GWL_USERDATA, 0);
    DrawingPort* port = object->port();
    if (PortCurrent() == port) PortSetCurrent(nullptr);
    if (projectRegistry) projectRegistry->unregisterWindowObject(object->project(), object);
    delete object;
    PortDispose(port);
}

// The class is checked before the user data is read, because windows of other kinds can keep
// something else there; documentOfWindow, for one, reads a LayoutView from it. The result can
// still be null for a project window whose object is not yet attached or already gone.
ProjectWindowObject* windowObjectOf(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    if (!isProjectWindowClass(window, false) && !isProjectWindowClass(window, true)) return nullptr;
    return reinterpret_cast<ProjectWindowObject*>(GetWindowLongPtrA(window, GWL_USERDATA));
}

// Starts with the window itself and climbs through its parents, so a control deep inside a project
// window leads to that window.
HWND projectWindowOf(HWND window) {
    for (HWND w = window; w; w = GetParent(w))
        if (windowObjectOf(w)) return w;
    return 0;
}

LayoutWindow* layoutWindowOf(HWND window) {
    ProjectWindowObject* object = windowObjectOf(window);
    return object ? &object->layoutWindow() : nullptr;
}

// The first child that passes the visibility test decides. If it has no window object the answer
// is 0, and project windows further back are not considered.
HWND frontProjectWindow(bool visibleOnly) {
    if (!mdiClientWindow || !IsWindow(mdiClientWindow)) return 0;
    for (HWND w = GetWindow(mdiClientWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (visibleOnly && !IsWindowVisible(w)) continue;
        return windowObjectOf(w) ? w : 0;
    }
    return 0;
}

// Within a kind, the window nearest the front wins. Any value of which other than the two named
// kinds searches the frame's children first and the hidden windows after them.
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

HWND showProjectInFront(ProjectObject* project) {
    if (!project) return 0;
    HWND window = findProjectWindow(project, kMdiProjectWindows);
    if (window) {
        // It becomes the frame's active window, as a click on it makes it: in front, with
        // the focus, its project the current one.
        ShowWindow(window, SW_SHOW);
        SendMessageA(GetParent(window), WM_MDIACTIVATE, window, 0);
    } else {
        // Passed as the hidden flag, so zero asks for an ordinary child of the MDI client.
        const uint8_t shownFlag = 0;
        ProjectWindowObject* object = nullptr;
        window = openProjectWindow(project, &shownFlag, nullptr, &object);
        if (!window || !object) return 0;
        // createProjectWindow leaves the window hidden, so this call is what first makes it
        // visible.
        ShowWindow(window, SW_MAXIMIZE);
        if (DocumentRecord* first = project->firstVisibleLayout()) showLayoutTab(object, first->documentIndex);
    }
    if (frameWindow) SetWindowTextA(frameWindow, ("Galley - " + std::string(project->name.str())).c_str());
    return window;
}

LayoutView* layoutViewOfWindow(HWND window) {
    return windowLayoutView(windowObjectOf(window), nullptr);
}


// Mode 0 goes to the given index; modes 1 to 4 ignore it and go to the first, last, previous or
// next layout of the front window's project. Previous and next need a valid shown layout to start
// from. Without a target nothing changes.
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
    // The window shows the layout first, then the current document follows. The switch bit travels
    // inside the index, so the combined value is for switchToDocumentIndex alone and must not be
    // used to look up a document.
    layouts.showLayout(target->documentIndex);
    switchToDocumentIndex(static_cast<DocumentIndex>(target->documentIndex | kTemporarySwitchBit));
}

// Returns true on every path, including those where nothing was done, so the result does not tell
// whether the view was shown. A view whose document belongs to another project is left alone.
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
        // The current item is emptied before the document changes and filled from the view
        // afterwards, so an item of the old document is never paired with the new one.
        storeCurrentItem(nullptr);
        currentDocumentIndex = index;
        setCurrentDocument(record);
        storeCurrentItem(view->currentItem());
    }
    PortSetCurrent(object->port());
    return true;
}

namespace {
// A frame's child goes through the frame, remembering whether it was maximised.
void destroyProjectWindow(HWND window) {
    if (isMdiProjectWindow(window)) {
        // The state has to be read while the window still exists; createProjectWindow uses it when
        // no other window is active. An MDI child is destroyed through its client, which keeps the
        // client's own record of its children and active window right.
        lastProjectWindowMaximised = IsZoomed(window);
        SendMessageA(mdiClientWindow, WM_MDIDESTROY, static_cast<WPARAM>(window), 0);
    } else {
        DestroyWindow(window);
    }
}
}  // namespace

// False means that the window is still there: it has no object, there is no registry, or
// closeProjectQuery refused. The mode is only passed on to that query.
bool closeProjectWindow(HWND window, int16_t mode) {
    ProjectWindowObject* object = windowObjectOf(window);
    if (!object || !projectRegistry) return false;
    if (!projectRegistry->closeProjectQuery(object->project(), mode)) return false;
    destroyProjectWindow(window);
    return true;
}

// Three cases: a pane with a parent is closed by that parent; a root without children takes the
// whole window with it; a root with children is replaced by its last child. A pane that is not
// within this window is ignored.
void closeWindowPane(HWND window, ProjectPane* pane) {
    ProjectWindowObject* object = windowObjectOf(window);
    ProjectPane* root = object ? object->layoutWindow().rootPane() : nullptr;
    if (!root || !pane || !root->containsPane(pane)) return;
    if (ProjectPane* parent = pane->parentPane()) {
        parent->closeChildPane(pane);
        return;
    }
    if (root->childPanes().empty()) {
        // Posted, so the window closes only after this call has returned and its callers are done
        // with the pane.
        PostMessageA(window, WM_CLOSE, 0, 0);
        return;
    }
    ProjectPane* heir = root->childPanes().back();
    heir->promoteToRoot(root);
    // The window's choice of layout follows the new root's tabs.
    if (auto* choice = dynamic_cast<LayoutChoiceListener*>(object->tabChoiceListener())) {
        root->tabBar()->removeChoiceListener(choice);
        heir->tabBar()->addChoiceListener(choice);
    }
    ControlGroup* controls = object->rootControl();
    controls->removeAndDestroyChild(root);
    controls->addChild(heir);
    for (int32_t edge : {kEdgeTop, kEdgeLeft, kEdgeBottom, kEdgeRight}) heir->addBinding(edge, controls, edge, 0);
    heir->setRect(controls->rect());
    // The shown listener reads the root pane from here, so later layout changes reach the new
    // root.
    object->layoutWindow().setRootPane(heir);
    heir->takeActivation(nullptr, heir);
}

void moveWindowGuarded(HWND window, const SysRect& screen) {
    // SetWindowPos sends messages before it returns, and a handler that asks for another move
    // would come back in here; such a nested call is dropped.
    if (moveUnderWay || !mdiClientWindow) return;
    moveUnderWay = true;
    // A child window is placed in its parent's coordinates, so both corners are converted. With
    // the client's origin at screen (100, 80), a rectangle from (150, 130) to (550, 430) gives
    // position (50, 50) and size 400 by 300.
    SysPoint corners[2] = {{screen.left, screen.top}, {screen.right, screen.bottom}};
    ScreenToClient(mdiClientWindow, &corners[0]);
    ScreenToClient(mdiClientWindow, &corners[1]);
    SetWindowPos(window, 0, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
    moveUnderWay = false;
}

DocumentRecord* documentOfWindow(HWND window) {
    // The record of the document that a view shows, or null.
    auto documentOfView = [](const LayoutView* view) -> DocumentRecord* {
        if (!view || !documentTableBuilt()) return nullptr;
        const DocumentIndex index = documentTable().documentIndexOfId(view->documentId());
        return index >= 0 && documentTable().isValidDocumentIndex(index) ? documentTable().documentAtIndex(index)
                                                                          : nullptr;
    };
    if (ProjectWindowObject* object = windowObjectOf(window)) {
        if (LayoutView* view = windowLayoutView(object, nullptr)) return documentOfView(view);
    }
    if (!window || !IsWindow(window)) return nullptr;
    // A window of a layout shown without a project window keeps its view in its user data.
    auto* view = reinterpret_cast<LayoutView*>(GetWindowLongPtrA(window, GWL_USERDATA));
    // The pointer is followed only if the view registry holds it. A project window without a view
    // also gets this far, and its user data is a ProjectWindowObject, which must not be read as a
    // view.
    return view && viewRegistry().holds(view) ? documentOfView(view) : nullptr;
}

namespace {

// The project windows' answers to the document model (installed by the interface's seams,
// shell/interface_seams.cpp).
class ProjectWindowAnswers final : public ProjectWindowContext {
public:
    bool projectWindowPort(const ProjectObject* project, DrawingPort** port) override {
        // The result tells whether the project has a window; without one the caller's variable
        // keeps its old value. shownLayout and frontShownLayout answer in the same way.
        ProjectWindowObject* object = objectOf(project);
        if (object && port) *port = object->port();
        return object != nullptr;
    }
    bool shownLayout(const ProjectObject* project, DocumentIndex* shown) override {
        ProjectWindowObject* object = objectOf(project);
        if (object && shown) *shown = object->layoutWindow().shownLayout();
        return object != nullptr;
    }
    void showLayout(const ProjectObject* project, DocumentIndex index, bool noteTab) override {
        ProjectWindowObject* object = objectOf(project);
        if (!object) return;
        // With noteTab the change goes through showLayoutTab; otherwise the layout window is told
        // directly.
        if (noteTab) showLayoutTab(object, index);
        else object->layoutWindow().showLayout(index);
    }
    void addLayoutView(const ProjectObject* project, DocumentId id, LayoutView* view) override {
        if (ProjectWindowObject* object = objectOf(project))
            if (ProjectPane* root = object->layoutWindow().rootPane()) root->addDocumentView(id, view);
    }
    bool frontShownLayout(DocumentIndex* shown) override {
        const HWND window = frontProjectWindow(true);
        LayoutWindow* layouts = window ? layoutWindowOf(window) : nullptr;
        if (layouts && shown) *shown = layouts->shownLayout();
        return layouts != nullptr;
    }
    LayoutView* frontLayoutView() override { return layoutViewOfWindow(frontProjectWindow(true)); }
    LayoutView* windowViewOf(const DocumentRecord* record) override {
        // The record itself must not be null. Frame's children are searched before hidden windows,
        // each from the front backwards, so the frontmost view of the document is found first.
        if (!record->project) return nullptr;
        const ProjectObject* project = record->project;
        for (bool hidden : {false, true})
            for (HWND w : projectWindowsOfKind(hidden)) {
                ProjectWindowObject* object = windowObjectOf(w);
                if (object && object->project() == project)
                    if (LayoutView* view = windowLayoutView(object, record)) return view;
            }
        // A second pass over the registry reaches window objects whose windows are not direct
        // children of the client or the frame.
        if (projectRegistry)
            for (ProjectWindowObject* object : projectRegistry->projectWindowList(project))
                if (LayoutView* view = windowLayoutView(object, record)) return view;
        return nullptr;
    }
    // The project's name, with a marker while it has unsaved changes, in the titles of its
    // windows.
    void refreshTitles(ProjectObject* project) override {
        if (!projectRegistry) return;
        // A project named Atlas gets the title "Atlas *" while modified and "Atlas" otherwise.
        // Hidden windows are passed over below and keep their fixed title.
        const std::string title =
            project->name.str() + (project->projectModifiedState() ? kChangedTitleMarker : "");
        for (ProjectWindowObject* object : projectRegistry->projectWindowList(project))
            if (isMdiProjectWindow(object->window())) SetWindowTextA(object->window(), title.c_str());
    }

    void closeWindows(ProjectObject* project) override {
        if (!projectRegistry) return;
        // The windows first, then each looked up again: one window's going may take others.
        std::vector<HWND> windows;
        for (ProjectWindowObject* object : projectRegistry->projectWindowList(project)) windows.push_back(object->window());
        for (HWND w : windows) {
            // A handle destroyed in the meantime gives null here, and the project test covers a
            // handle that now belongs to another project's window. Unlike closeProjectWindow,
            // nothing asks whether the project may close.
            ProjectWindowObject* object = windowObjectOf(w);
            if (object && object->project() == project) destroyProjectWindow(w);
        }
    }

private:
    // The object of the window that shows the project, as findProjectWindow finds it.
    static ProjectWindowObject* objectOf(const ProjectObject* project) {
        const HWND window = findProjectWindow(project, kAnyProjectWindow);
        return window ? windowObjectOf(window) : nullptr;
    }
};

// It has no state of its own and lives as long as the program, so the pointer handed over by
// installProjectWindowContext stays valid.
ProjectWindowAnswers gAnswers;

}  // namespace

void installProjectWindowContext() { setProjectWindowContext(&gAnswers); }
