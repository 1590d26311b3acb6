// The program-wide owner of the open projects and of the windows that show them: it hands
// out project ids, creates and closes projects, counts each project's windows, creates
// project windows (MDI children of the frame's client, or hidden children of the frame)
// and answers which window and which view show a project or a layout. One registry,
// made at start-up and reached through `projectRegistry`. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "document/document_index.h"
#include "toolbox/platform_types.h"

class DocumentRecord;
class LayoutView;
class LayoutWindow;
class ProjectObject;
class ProjectWindowObject;
class String;
struct DrawingPort;

// Hooks of projects and their windows.
constexpr int16_t kHookProjectCreated = 557;
constexpr int16_t kHookProjectClosing = 573;
constexpr int16_t kHookProjectClosed = 654;
constexpr int16_t kHookCloseQuestion = 794;
constexpr uint32_t kCloseProjectMessage = 2052;
constexpr int16_t kSaveChangesAlert = 544;

// Close modes of closeProjectQuery.
enum : int16_t { kCloseAsk = 0, kCloseSave = 1, kCloseDiscard = 2 };
// Answers of the save-changes alert.
enum : int16_t { kAnswerSave = 1, kAnswerCancel = 2, kAnswerDontSave = 3 };

// Which project windows findProjectWindow searches.
enum : int32_t { kHiddenProjectWindows = 0, kMdiProjectWindows = 1, kAnyProjectWindow = 2 };

#pragma pack(push, 1)
// Hooks 557, 573 and 654.
struct ProjectBlock {
    uint8_t zero[8];
    int32_t projectId;
    uint8_t value;  // the kind (557); 0 otherwise
};
// Hook 794: modules clear the answer to keep the project open, and may change the mode.
struct CloseQuestionBlock {
    uint8_t zero[8];
    int32_t projectId;
    int16_t mode;
    uint8_t answer;
};
#pragma pack(pop)
static_assert(offsetof(CloseQuestionBlock, answer) == 14);

// Class names of the two project window classes.
extern const char* const kProjectWindowClass;
extern const char* const kHiddenProjectWindowClass;
extern const char* const kHiddenProjectWindowTitle;

// Where a window goes: filled field by field by setPlacementField.
struct WindowPlacement {
    HWND window;
    uint8_t coordinateSet[4];
    int32_t coordinates[4];
    int32_t states[4];  // 2 = set
    uint8_t a, b, c, d;
    int32_t e1, e2, e3, e4;
};
// Flags and states 0, coordinates and extras -1.
void initPlacement(WindowPlacement* placement);
// Kinds 0 to 3 set coordinate n; 4 to 11 set a coordinate with one of the extras.
void setPlacementField(HWND window, int32_t kind, int32_t value, WindowPlacement* placement, int32_t x1,
                       int32_t x2, int32_t x3, int32_t x4);

class ProjectRegistry {
public:
    ProjectRegistry() { initPlacement(&placement); }
    // Closes every project still held.
    ~ProjectRegistry();
    ProjectRegistry(const ProjectRegistry&) = delete;
    ProjectRegistry& operator=(const ProjectRegistry&) = delete;

    ProjectObject* createProject(const String* name, uint8_t kind);
    void makeDefaultProjectName(String& out);
    ProjectObject* projectById(int32_t id) const;
    ProjectObject* projectByFileRef(int16_t ref) const;
    ProjectObject* firstProject() const;
    ProjectObject* projectAfter(const ProjectObject* project) const;
    int32_t projectWindowCount(const ProjectObject* project) const;
    std::vector<ProjectWindowObject*> projectWindowList(const ProjectObject* project) const;
    ProjectObject* retainProject(ProjectObject* project);
    // Lowers the count; true when that closed the project.
    bool releaseProject(ProjectObject* project);
    void closeProject(ProjectObject* project);
    void closeAllLayouts(ProjectObject* project);
    void closeLayout(ProjectObject* project, DocumentIndex index);
    void addLayoutAndShow(ProjectObject* project, DocumentIndex index, bool flag);
    // True when the close may go on.
    bool closeProjectQuery(ProjectObject* project, int16_t mode);
    void postCloseToProjectWindows(ProjectObject* project);
    void setProjectNameVia(ProjectObject* project, const String& name);
    void assignLayoutKeyVia(ProjectObject* project, DocumentIndex index);

    void registerWindowObject(ProjectWindowObject* object);
    void unregisterWindowObject(ProjectWindowObject* object);
    bool holds(const ProjectObject* project) const { return projectWindowCounts.count(const_cast<ProjectObject*>(project)) != 0; }

    int16_t untitledCount = 0;
    int32_t nextProjectId = 0;
    // Set while the program quits without asking.
    bool quittingWithoutQuestions = false;
    WindowPlacement placement{};

private:
    std::map<ProjectObject*, int32_t> projectWindowCounts;
    std::map<ProjectObject*, std::vector<ProjectWindowObject*>> projectWindows;
};

extern ProjectRegistry* projectRegistry;
// Start-up and exit: makes and destroys the registry.
void startProjectRegistry();
void stopProjectRegistry();

// Windows.
void registerProjectWindowClasses(const uint8_t* hidden);
HWND createProjectWindow(ProjectObject* project, const uint8_t* hidden, DrawingPort** portOut,
                         ProjectWindowObject** objectOut);
HWND openProjectWindow(ProjectObject* project, const uint8_t* hidden, DrawingPort** portOut,
                       ProjectWindowObject** objectOut);
ProjectWindowObject* createWindowObject(ProjectObject* project, HWND window);
void destroyWindowObject(HWND window);
ProjectWindowObject* windowObjectOf(HWND window);
LayoutWindow* layoutWindowOf(HWND window);
HWND frontProjectWindow(bool visibleOnly);
HWND findProjectWindow(const ProjectObject* project, int32_t which);
LayoutView* layoutViewOfWindow(HWND window);
LayoutView* frontLayoutView();
void switchWindowLayout(DocumentIndex index, int32_t mode, bool visibleOnly);
bool showViewInWindow(HWND window, LayoutView* view);
LayoutView* findDocumentView(const DocumentRecord* record);
// Asks the close question of the window's project (mode as closeProjectQuery) and, when
// the close may go on, destroys the window; true when it was destroyed.
bool closeProjectWindow(HWND window, int16_t mode);
// Puts the project's name, with a marker while it has unsaved changes, in the titles of
// its windows.
void refreshProjectWindowTitles(ProjectObject* project);
void projectReaderNote(ProjectObject* project, int32_t value);
// Moves and sizes a project window to a rectangle in screen coordinates, unless a move is
// already under way.
void moveWindowGuarded(HWND window, const SysRect& screen);

// The window procedures of the two classes.
LRESULT projectWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT hiddenProjectWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
