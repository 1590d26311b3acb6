#include "app/window_session.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "app/open_files.h"
#include "document/open/open_document_path.h"
#include "app/sample_project.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/ui/project_windows.h"
#include "fonts/font_service.h"
#include "panes/item_palette.h"
#include "shell/commands/main_menus.h"
#include "shell/commands/run_command.h"
#include "shell/project_window_object.h"
#include "text/stories/story_operations.h"
#include "toolbox/alerts.h"
#include "toolbox/clipboard.h"
#include "toolbox/files.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/file_dialogs.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/menu_bar_window.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/document_chooser.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_windows.h"
#include "view/document_windows.h"
#include "view/layout_window_proc.h"

namespace {
constexpr const char* kFrameClass = "GalleyFrame";
constexpr int32_t kFrameWidth = 1000, kFrameHeight = 720;
HWND menuBarWindow = 0;

// Closes the MDI client's windows; false when one of them stays open.
bool closeProjectWindows() {
    std::vector<HWND> children;
    for (HWND c = mdiClientWindow ? GetWindow(mdiClientWindow, GW_CHILD) : 0; c; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    for (HWND c : children) {
        if (!IsWindow(c)) continue;
        SendMessageA(c, WM_CLOSE, 0, 0);
        if (IsWindow(c)) return false;
    }
    return true;
}

// The frame: the menu bar along its top, its MDI client filling the rest, and closing it
// ends the program.
LRESULT frameProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        if (menuBarWindow) MenuBarWindowFit(menuBarWindow);
        const int32_t top = menuBarWindow ? kMenuBarWindowHeight : 0;
        const int32_t height = std::max<int32_t>(0, static_cast<int32_t>((lParam >> 16) & 0xFFFF) - top);
        if (mdiClientWindow) MoveWindow(mdiClientWindow, 0, top, lParam & 0xFFFF, height, true);
        return 0;
    }
    case WM_CLOSE:
        // Each project window asks about its unsaved changes as its own close does; one
        // left open (the person cancelled, or its save failed) keeps the program running.
        if (closeProjectWindows()) PostQuitMessage(0);
        return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

void makeFrame() {
    WindowClass c;
    c.proc = frameProc;
    c.className = kFrameClass;
    RegisterClassA(&c);
    frameWindow = CreateWindowExA(0, kFrameClass, "Galley", WS_OVERLAPPEDWINDOW, 0, 0, kFrameWidth, kFrameHeight, 0,
                                  0, 0, nullptr);
    // The menus run their commands as a choice of the person's: interactively.
    // Both in the front layout, as the project window's own keys and clicks are.
    MenuBarOwner owner{[] { inFrontProjectDocument(refreshMainMenuStates); },
                       [](uint16_t id) { inFrontProjectDocument([id] { chooseCommand(static_cast<int16_t>(id)); }); },
                       refreshModuleMenuTexts};
    menuBarWindow = MenuBarWindowCreate(frameWindow, mainMenuBar, std::move(owner), mainMenuAccelerators());
    MdiClientCreateInfo info{0, 100};
    mdiClientWindow = CreateWindowExA(0, kMdiClientClassName, "", WS_CHILD | WS_VISIBLE, 0, kMenuBarWindowHeight,
                                      kFrameWidth, kFrameHeight - kMenuBarWindowHeight, frameWindow, 0, 0, &info);
}

// The project of the file, or a new one of one layout; null with the reason told.
ProjectObject* sessionProject(const std::string& file, void (*complain)(const std::string&)) {
    if (file.empty()) {
        const String name("Project 1");
        ProjectObject* project = projectRegistry->createProject(&name, 1);
        if (project && addSampleLayout(project, "Layout 1", {1}) >= 0) return project;
        complain("cannot make a new project");
        return nullptr;
    }
    std::string why;
    if (ProjectObject* project = openProjectFile(file, &why)) return project;
    complain("cannot open " + file + ": " + why);
    return nullptr;
}

// Alerts, modal dialogs and the file dialogs ask the person in windows of their own.
void askInWindows() {
    // The close questions of a project and of a layout window answer 1 to save, 2 to keep
    // it open and 3 to close it unsaved.
    const std::vector<std::string> closeAnswers{"Save", "Cancel", "Don't Save"};
    std::map<int32_t, std::vector<std::string>> buttons;
    for (const int32_t alert : {int32_t{kSaveChangesAlert}, kCloseDocumentAlert, kCloseTemplateAlert,
                                kCloseWhileQuittingAlert})
        buttons[alert] = closeAnswers;
    AlertSetResponder(ModalAlertResponder(std::move(buttons)));
    DlgSetPresenter(RunDialogWindow);
    // Palettes and other modeless dialogs float in windows of their own.
    DlgSetModelessPresenter(ModelessPresenter{ShowDialogWindow, HideDialogWindow});
    // They act on the front layout, as the menus do: between messages no document is current.
    SetDialogWindowScope(inFrontProjectDocument);
    // The item palette opens where it was last, also in a later session.
    SetDialogWindowPlaces(DialogWindowPlaces{
        [](int16_t dialogId, SysPoint* at) { return dialogId == kItemPaletteDialogId && loadItemPaletteLocation(at); },
        [](int16_t dialogId, SysPoint at) {
            if (dialogId == kItemPaletteDialogId) storeItemPaletteLocation(at);
        },
    });
    // Popup menus (a palette row's, say) show their rows in a window at the point.
    MenuSetResponder(ModalPopupMenu);
    FileDialogSetResponder([](FileDialogKind kind, const std::string& prompt, const std::string& suffix,
                              std::string* chosen) {
        const char* home = std::getenv("HOME");
        return ModalFileDialog(kind == FileDialogKind::save, prompt, suffix, home ? home : "/", chosen);
    });
    // Append in the resource dialogs chooses its document among a folder's documents.
    DocumentChooserSetResponder(ModalDocumentChooser);
}
void stopAskingInWindows() {
    AlertSetResponder(nullptr);
    DlgSetPresenter(nullptr);
    HideDialogWindows();
    SetDialogWindowPlaces(DialogWindowPlaces{});
    SetDialogWindowScope(nullptr);
    DlgSetModelessPresenter(ModelessPresenter{});
    MenuSetResponder(nullptr);
    FileDialogSetResponder(nullptr);
    DocumentChooserSetResponder(nullptr);
}

int showProject(ProjectObject* project) {
    if (!showProjectInFront(project)) return 1;
    ShowWindow(frameWindow, SW_SHOW);
    return NativeMessageLoop();
}
}  // namespace

int runWindowSession(const std::string& file, void (*complain)(const std::string&)) {
    std::string error;
    std::unique_ptr<X11WindowSystem> display = X11WindowSystem::connect(nullptr, &error);
    if (!display) {
        complain("cannot show a window: " + error);
        return 1;
    }
    initFontService();
    createHiddenDocumentWindow(scrapDocumentIndex, nullptr);
    makeFrame();
    int status = 1;
    if (ProjectObject* project = sessionProject(file, complain)) {
        SetNativeWindowBackend(display.get());
        // Copies reach other programs, and their copies are pasted here.
        SetClipboardSystemLink(display->clipboardLink());
        // Boxes dragged out of the frame window reach other programs.
        SetDragSourceBackend(display->dragSource());
        SetNativeMessageFilter(MenuBarFilterMessage);
        askInWindows();
        // Closing its window may have closed the project: only its id is asked after.
        const auto projectId = project->projectId;
        status = showProject(project);
        stopAskingInWindows();
        SetNativeMessageFilter(nullptr);
        SetDragSourceBackend(nullptr);
        SetClipboardSystemLink(nullptr);
        SetNativeWindowBackend(nullptr);
        if (ProjectObject* open = projectRegistry ? projectRegistry->projectById(projectId) : nullptr)
            projectRegistry->closeProject(open);
    }
    DestroyWindow(frameWindow);
    frameWindow = mdiClientWindow = menuBarWindow = 0;
    if (fontServiceExists()) destroyFontService();
    clearCurrentParagraphFormat();
    destroyDocumentWindow(scrapDocumentIndex, false);
    return status;
}
