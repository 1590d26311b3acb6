// The window procedures of the two project window classes: the MDI child that shows a
// project, and the hidden window that only gives a project a window object. Messages come
// from outside the window: a project id or an object pointer that one carries is checked
// against the project registry before it is used, and no message closes a project with
// unsaved changes without the save question.
#include <functional>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/ui/pages_palette.h"
#include "document/ui/project_windows.h"
#include "items/current_item.h"
#include "shared/ui/shared_content_palette.h"
#include "shell/commands/run_command.h"
#include "shell/project_window_object.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

int16_t shellModalState = 0;
DocumentIndex pendingActivationIndex = kNoDocument;

namespace {

bool isValidIndex(DocumentIndex index) {
    return index >= 0 && documentTableBuilt() && documentTable().isValidDocumentIndex(index);
}

// The layout that the window shows, -1 when none.
DocumentIndex windowDocumentIndex(HWND window) {
    LayoutWindow* layouts = layoutWindowOf(window);
    const DocumentIndex shown = layouts ? layouts->shownLayout() : kNoDocument;
    return isValidIndex(shown) ? shown : kNoDocument;
}

HWND activeMdiChild() {
    return mdiClientWindow ? static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0)) : 0;
}

// The document, item and record that the procedure leaves current when it returns.
struct Target {
    DocumentIndex index;
    ItemObject* item;
    DocumentRecord* record;
    static Target now() { return {currentDocumentIndex, currentItem(), currentDocumentRecord}; }
    static Target of(DocumentIndex index) {
        if (!isValidIndex(index)) return {kNoDocument, nullptr, nullptr};
        return {index, nullptr, documentTable().documentAtIndex(index)};
    }
};

void makeCurrent(DocumentIndex index) {
    switchToDocumentIndex(index == kNoDocument ? kNoDocument : static_cast<DocumentIndex>(index | kTemporarySwitchBit));
}

// The window object registered with the registry at this address; null for any other
// value, so that a pointer in a message is never used unchecked.
ProjectWindowObject* registeredWindowObject(WPARAM value) {
    if (!projectRegistry || !value) return nullptr;
    for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p))
        for (ProjectWindowObject* object : projectRegistry->projectWindowList(p))
            if (reinterpret_cast<WPARAM>(object) == value) return object;
    return nullptr;
}

// The project that the message names, when it is open and shown in this window.
ProjectObject* windowProjectNamed(HWND window, WPARAM projectId) {
    ProjectWindowObject* object = windowObjectOf(window);
    if (!object || !projectRegistry) return nullptr;
    ProjectObject* project = projectRegistry->projectById(static_cast<int32_t>(projectId));
    return project == object->project() ? project : nullptr;
}

// A close mode that a message asks for: discarding is taken only for a project without
// unsaved changes; otherwise the question is asked.
int16_t safeCloseMode(const ProjectObject* project, int16_t mode) {
    if (mode == kCloseDiscard && project->projectModifiedState() != 0) return kCloseAsk;
    return mode;
}

LRESULT handleClose(HWND window, WPARAM wParam) {
    const auto mode = static_cast<int16_t>((wParam >> 16) & 0xffff);
    if (mode != kCloseDiscard && IsIconic(window) && mdiClientWindow)
        SendMessageA(mdiClientWindow, WM_MDIRESTORE, static_cast<WPARAM>(window), 0);
    ProjectWindowObject* object = windowObjectOf(window);
    if (!object) {
        DestroyWindow(window);
        return 0;
    }
    return closeProjectWindow(window, safeCloseMode(object->project(), mode)) ? 0 : 1;
}

// 2052: every window of the project closes, and the other programs' windows are told.
void handleCloseProjectMessage(HWND window, WPARAM wParam, LPARAM lParam) {
    if (!windowProjectNamed(window, wParam)) return;
    PostMessageA(window, WM_CLOSE, static_cast<WPARAM>(kCloseDiscard) << 16, lParam);
    PostMessageA(HWND_BROADCAST, kCloseProjectMessage, wParam, lParam);
}

// 2050: the layout window of another window of the same project moves into this one; or,
// from a pane's close box, that pane of this window closes.
void handleTransferMessage(HWND window, WPARAM wParam, Target& target) {
    if (ProjectWindowObject* object = windowObjectOf(window)) {
        ProjectPane* root = object->layoutWindow().rootPane();
        std::vector<ProjectPane*> panes;
        if (root) root->collectPanes(panes);
        for (ProjectPane* pane : panes)
            if (reinterpret_cast<WPARAM>(pane) == wParam) {
                closeWindowPane(window, pane);
                RequestUiUpdate(kInterfaceRefresh);
                return;
            }
    }
    ProjectWindowObject* from = registeredWindowObject(wParam);
    ProjectWindowObject* to = windowObjectOf(window);
    if (!from || !to || !from->port() || from->project() != to->project()) return;
    const DocumentIndex shown = from->layoutWindow().shownLayout();
    if (isValidIndex(shown)) to->layoutWindow().showLayout(shown);
    target = Target::of(windowDocumentIndex(window));
    makeCurrent(target.index);
    RequestUiUpdate(kInterfaceRefresh);
}

void handleDestroy(HWND window, Target& target) {
    destroyWindowObject(window);
    HWND active = activeMdiChild();
    if (active == window) active = 0;
    target = (active && !IsIconic(active)) ? Target::of(windowDocumentIndex(active)) : Target::of(kNoDocument);
    makeCurrent(target.index);
    RequestUiUpdate(kInterfaceRefresh);
    // The shared content palette follows the project of the window now in front, or
    // empties when none is.
    sharedContentPaletteFrontChanged();
}

void handleActivation(HWND window, WPARAM wParam, Target& target) {
    const DocumentIndex shown = windowDocumentIndex(window);
    if (wParam) {
        if (pendingActivationIndex == kNoDocument) {
            if (IsIconic(window)) target = Target::of(kNoDocument);
            else if (isValidIndex(target.index)) makeCurrent(target.index);
        } else {
            pendingActivationIndex = kNoDocument;
        }
        RequestUiUpdate(kInterfaceRefresh);
        // The pages palette follows the window's layout, the shared content palette its
        // project.
        pagesPaletteDocumentSwitched(kSwitchedLayout | kSwitchedView);
        sharedContentPaletteFrontChanged();
        return;
    }
    pendingActivationIndex =
        (shown == target.index || shown == scrapDocumentIndex) ? kNoDocument : shown;
}

// Makes the target current again when the current document changed meanwhile.
void leaveCurrent(const Target& target) {
    if (currentDocumentIndex != target.index && (target.index == kNoDocument || isValidIndex(target.index))) {
        makeCurrent(target.index);
        setCurrentDocument(target.record);
        storeCurrentItem(target.item);
    }
}

bool switchesToWindowDocument(uint32_t message) {
    switch (message) {
    case WM_DESTROY: case WM_PAINT: case WM_CLOSE: case WM_SETTINGCHANGE: case WM_SETCURSOR:
    case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED: case WM_CONTEXTMENU: case WM_NCACTIVATE:
    case WM_KEYDOWN: case WM_CHAR: case WM_SYSKEYDOWN: case WM_TIMER: case WM_HSCROLL: case WM_VSCROLL:
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP:
        return true;
    default:
        return false;
    }
}

LRESULT validatePaint(HWND window) {
    PaintInfo paint{};
    BeginPaint(window, &paint);
    return EndPaint(window, &paint) ? 1 : 0;
}

}  // namespace

LRESULT projectWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return projectWindowMessage(window, message, wParam, lParam, true);
}

LRESULT projectWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, bool routeToControls) {
    if (shellModalState > 0 || shellModalState == -2) {
        if (message == WM_PAINT) return validatePaint(window);
        return DefMDIChildProcA(window, message, wParam, lParam);
    }
    Target target = Target::now();
    if (switchesToWindowDocument(message) && windowObjectOf(window)) makeCurrent(windowDocumentIndex(window));

    bool useDefault = true;
    LRESULT result = 0;
    ProjectWindowObject* object = windowObjectOf(window);
    ControlGroup* root = object ? object->rootControl() : nullptr;
    if (routeToControls && root && routeControlMessage(root, window, message, wParam, lParam, &result))
        message = WM_NULL;
    switch (message) {
    case WM_NULL:
        useDefault = false;
        break;
    case WM_CREATE:
        target = Target::now();
        break;
    case WM_DESTROY:
        if (!activeMdiChild() || activeMdiChild() == window) lastProjectWindowMaximised = IsZoomed(window);
        handleDestroy(window, target);
        break;
    case WM_PAINT:
        if (root) {
            paintControls(root, window);
            result = 0;
        } else {
            result = validatePaint(window);
        }
        useDefault = false;
        break;
    case WM_CLOSE:
        result = handleClose(window, wParam);
        useDefault = false;
        break;
    case WM_ERASEBKGND:
        result = 1;
        useDefault = false;
        break;
    case WM_MOUSEACTIVATE:
        if (activeMdiChild() != window) {
            result = MA_NOACTIVATEANDEAT;
        } else {
            if (GetCapture()) ReleaseCapture();
            result = MA_ACTIVATE;
        }
        useDefault = false;
        break;
    case WM_GETMINMAXINFO:
        if (auto* info = reinterpret_cast<MinMaxInfo*>(lParam))
            info->minTrackSize = SysPoint{kMinimumProjectWindowSize, kMinimumProjectWindowSize};
        result = 0;
        useDefault = false;
        break;
    case WM_NCACTIVATE:
        handleActivation(window, wParam, target);
        break;
    case WM_WINDOWPOSCHANGED:
        RequestUiUpdate(kInterfaceRefresh);
        break;
    case WM_COMMAND:
        // A menu choice or a keyboard equivalent (no control window): the command chain.
        if (lParam == 0) {
            chooseCommand(static_cast<int16_t>(wParam & 0xFFFF));
            result = 0;
            useDefault = false;
        }
        break;
    case WM_MOUSEWHEEL:
        if (!(static_cast<uint32_t>(wParam) & MK_SHIFT)) {
            result = 1;
            useDefault = false;
        }
        break;
    case kTransferLayoutMessage:
        handleTransferMessage(window, wParam, target);
        useDefault = false;
        break;
    case kCloseProjectMessage:
        handleCloseProjectMessage(window, wParam, lParam);
        useDefault = false;
        break;
    default:
        break;
    }
    if (useDefault) result = DefMDIChildProcA(window, message, wParam, lParam);

    leaveCurrent(target);
    return result;
}

void inFrontProjectDocument(const std::function<void()>& run) {
    // What was current comes back however `run` ends, also when it throws.
    struct Restore {
        Target target = Target::now();
        Restore() = default;
        Restore(const Restore&) = delete;
        Restore& operator=(const Restore&) = delete;
        ~Restore() { leaveCurrent(target); }
    } restore;
    const HWND active = activeMdiChild();
    if (active && windowObjectOf(active)) makeCurrent(windowDocumentIndex(active));
    run();
}

LRESULT hiddenProjectWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY: {
        DrawingPort* remembered = PortCurrent();
        if (windowObjectOf(window)) makeCurrent(windowDocumentIndex(window));
        destroyWindowObject(window);
        switchToDocumentIndex(kNoDocument);
        setCurrentDocument(nullptr);
        storeCurrentItem(nullptr);
        const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
        if (!PortCurrent() && remembered && remembered != PortCurrent()) {
            // The remembered port may have been the window's own, now gone.
            bool stillOpen = false;
            if (projectRegistry)
                for (ProjectObject* p = projectRegistry->firstProject(); p && !stillOpen; p = projectRegistry->projectAfter(p))
                    for (ProjectWindowObject* object : projectRegistry->projectWindowList(p))
                        if (object->port() == remembered) stillOpen = true;
            if (stillOpen) PortSetCurrent(remembered);
        }
        return result;
    }
    case WM_SHOWWINDOW:
        return 0;
    case WM_CLOSE: {
        // Closing the hidden window releases its project: the question comes first.
        ProjectWindowObject* object = windowObjectOf(window);
        if (!object) break;
        closeProjectWindow(window, safeCloseMode(object->project(), static_cast<int16_t>((wParam >> 16) & 0xffff)));
        return 0;
    }
    case kCloseProjectMessage:
        if (windowProjectNamed(window, wParam))
            PostMessageA(window, WM_CLOSE, static_cast<WPARAM>(kCloseDiscard) << 16, lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
