// The windows that show projects: the two window classes (children of the frame's MDI
// client, and hidden children of the frame), the window object each keeps, and the
// questions of which window and which view show a project or a layout. They install the
// answers that the document model asks of them (document/project_window_context.h).
// Window thread only.
#pragma once

#include <functional>

#include <cstdint>

#include "document/document_index.h"
#include "toolbox/platform_types.h"

class DocumentRecord;
class LayoutView;
class LayoutWindow;
class ProjectObject;
class ProjectPane;
class ProjectWindowObject;
struct DrawingPort;

constexpr uint32_t kCloseProjectMessage = 2052;
// wParam: a window object of the same project whose layout window moves into this one.
constexpr uint32_t kTransferLayoutMessage = 2050;
// The interface refresh that project windows request (menus and palettes).
constexpr int32_t kInterfaceRefresh = 1;
// The smallest width and height (pixels) a project window can be made.
constexpr int32_t kMinimumProjectWindowSize = 200;

// Which project windows findProjectWindow searches.
enum : int32_t { kHiddenProjectWindows = 0, kMdiProjectWindows = 1, kAnyProjectWindow = 2 };

// Class names of the two project window classes.
extern const char* const kProjectWindowClass;
extern const char* const kHiddenProjectWindowClass;
extern const char* const kHiddenProjectWindowTitle;

void registerProjectWindowClasses(const uint8_t* hidden);
HWND createProjectWindow(ProjectObject* project, const uint8_t* hidden, DrawingPort** portOut,
                         ProjectWindowObject** objectOut);
HWND openProjectWindow(ProjectObject* project, const uint8_t* hidden, DrawingPort** portOut,
                       ProjectWindowObject** objectOut);
ProjectWindowObject* createWindowObject(ProjectObject* project, HWND window);
// Shows the project in front in the frame, at its first visible layout, and names the frame
// after it: the project's window when it has one, else a new maximised one. 0 when no
// window could be made.
HWND showProjectInFront(ProjectObject* project);
void destroyWindowObject(HWND window);
ProjectWindowObject* windowObjectOf(HWND window);
// The project window holding the native window (itself or one of its parents), or 0.
HWND projectWindowOf(HWND window);
LayoutWindow* layoutWindowOf(HWND window);
HWND frontProjectWindow(bool visibleOnly);
HWND findProjectWindow(const ProjectObject* project, int32_t which);
LayoutView* layoutViewOfWindow(HWND window);
void switchWindowLayout(DocumentIndex index, int32_t mode, bool visibleOnly);
bool showViewInWindow(HWND window, LayoutView* view);
// Asks the close question of the window's project (mode as closeProjectQuery) and, when
// the close may go on, destroys the window; true when it was destroyed.
bool closeProjectWindow(HWND window, int16_t mode);
// Closes a pane of the window: a child pane through its parent; the root by giving its
// place to its last child, or, without children, by closing the window.
void closeWindowPane(HWND window, ProjectPane* pane);
// Moves and sizes a project window to a rectangle in screen coordinates, unless a move is
// already under way.
void moveWindowGuarded(HWND window, const SysRect& screen);

// The window procedures of the two classes.
// Positive or -2 while the shell holds a modal state: project windows then only validate.
extern int16_t shellModalState;
// The document that a deactivating window leaves behind for the next activation; -1 none.
extern DocumentIndex pendingActivationIndex;
LRESULT projectWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The same, with the routing to the window's controls left to a caller that has routed
// the message already (the layout window procedure, view/layout_window_proc.h).
LRESULT projectWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, bool routeToControls);
LRESULT hiddenProjectWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Runs `run` with the layout of the front project window current, as that window's own
// messages have it, and leaves current what was current before (the frame's menus refresh
// their item states and run their commands so).
void inFrontProjectDocument(const std::function<void()>& run);

// Posts the close message to every window of the project.
void postCloseToProjectWindows(ProjectObject* project);
// The document shown in a window: the current layout of a project window, else the
// document of the view that the window keeps in its user data; null when none.
DocumentRecord* documentOfWindow(HWND window);

// Installs the project windows' answers to the document model (its ProjectWindowContext).
void installProjectWindowContext();
