// The program-wide owner of the open projects: it hands out project ids, creates and
// closes projects and keeps each project's windows and their count; the windows
// themselves are the interface's (document/ui/project_windows.h). One registry, made at
// start-up and reached through `projectRegistry`. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "document/document_index.h"
#include "toolbox/platform_types.h"

class DocumentRecord;
class LayoutView;
class ProjectObject;
class ProjectWindowObject;
class String;
struct DrawingPort;

// Hooks of projects and their windows.
constexpr int16_t kHookProjectCreated = 557;
constexpr int16_t kHookProjectClosing = 573;
constexpr int16_t kHookProjectClosed = 654;
constexpr int16_t kHookCloseQuestion = 794;
constexpr int16_t kSaveChangesAlert = 544;

// Close modes of closeProjectQuery.
enum : int16_t { kCloseAsk = 0, kCloseSave = 1, kCloseDiscard = 2 };
// Answers of the save-changes alert.
enum : int16_t { kAnswerSave = 1, kAnswerCancel = 2, kAnswerDontSave = 3 };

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
    // Lowers the count; true when that closed the project (while a save holds it: asked
    // for its close, which comes when the save ends unless the project is held again).
    bool releaseProject(ProjectObject* project);
    // Closes the project: its windows first (through the project window context), then
    // the project is deleted once nothing holds it: at once, or at the last release of
    // another hold, or, while a save holds it, when the save has ended (see
    // ProjectSaveHold). From the call on it is no longer stillOpen.
    void closeProject(ProjectObject* project);
    void closeAllLayouts(ProjectObject* project);
    void closeLayout(ProjectObject* project, DocumentIndex index);
    void addLayoutAndShow(ProjectObject* project, DocumentIndex index, bool flag);
    // True when the close may go on.
    bool closeProjectQuery(ProjectObject* project, int16_t mode);
    void setProjectNameVia(ProjectObject* project, const String& name);
    void assignLayoutKeyVia(ProjectObject* project, DocumentIndex index);

    // The project's windows keep it open while they show it.
    void registerWindowObject(ProjectObject* project, ProjectWindowObject* object);
    void unregisterWindowObject(ProjectObject* project, ProjectWindowObject* object);
    bool holds(const ProjectObject* project) const { return projectWindowCounts.count(const_cast<ProjectObject*>(project)) != 0; }
    // Open and no close asked for: what a save checks after each call that modules or the
    // interface answer.
    bool stillOpen(const ProjectObject* project) const;

    int16_t untitledCount = 0;
    int32_t nextProjectId = 0;
    // Set while the program quits without asking.
    bool quittingWithoutQuestions = false;
    WindowPlacement placement{};
    // The cascade position of the next project window of the frame.
    int16_t cascadeCounter = 0;

private:
    friend class ProjectSaveHold;
    // Closes the windows of a project asked to close, and deletes it when nothing holds it.
    void finishClose(ProjectObject* project);
    void destroyProject(ProjectObject* project);

    std::map<ProjectObject*, int32_t> projectWindowCounts;
    // Projects a save holds, with the count of holds.
    std::map<ProjectObject*, int32_t> saveHolds;
    // Projects asked to close and not yet deleted: true for a close asked by closeProject,
    // false for the last release during a save (dropped when the project is held again
    // by the time the save ends).
    std::map<ProjectObject*, bool> closesWaiting;
    // Projects whose windows are being closed, or that are being deleted: their releases
    // and closes leave the deleting to finishClose or destroyProject.
    std::set<ProjectObject*> closingWindows;
    std::map<ProjectObject*, std::vector<ProjectWindowObject*>> projectWindows;
};

extern ProjectRegistry* projectRegistry;

// A save holds its project for its length: modules and the save dialog, called during the
// save, may close it, and the save still reads it. Such a close waits for the last hold to
// end; the save, finding the project no longer stillOpen, stops.
class ProjectSaveHold {
public:
    explicit ProjectSaveHold(ProjectObject* project);
    ~ProjectSaveHold();
    ProjectSaveHold(const ProjectSaveHold&) = delete;
    ProjectSaveHold& operator=(const ProjectSaveHold&) = delete;

private:
    ProjectObject* project_;
};
// Start-up and exit: makes and destroys the registry.
void startProjectRegistry();
void stopProjectRegistry();

// The view of a layout: the one a window of its project keeps, else (unless a listener of
// the project takes it over) the layout's own; null for a record of no project.
LayoutView* findDocumentView(const DocumentRecord* record);
// Module notes of the background reader on a project.
void projectReaderNote(ProjectObject* project, int32_t value);
