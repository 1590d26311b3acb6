/*
 * Tracks each open project with a count of its holds and takes it from creation to deletion.
 * Registering a window or calling retainProject raises the count. The last release and
 * closeProject both lead through finishClose, which closes the windows, to destroyProject, which
 * tells the modules, closes the layouts and deletes the project. A save in progress puts this off:
 * the close waits in closesWaiting until the last ProjectSaveHold ends. startProjectRegistry has
 * to run before other code uses the global registry, and it also links the undo history to it.
 */
#include "document/project_registry.h"

#include <algorithm>
#include <string>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_save.h"
#include "document/document_table.h"
#include "document/layout_creation.h"
#include "document/project_object.h"
#include "document/project_window_context.h"
#include "fileformat/document_file.h"
#include "geometry/shape_boolean.h"
#include "items/document_switch.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "toolbox/alerts.h"
#include "toolbox/text_string.h"
#include "undo/undo_history.h"

ProjectRegistry* projectRegistry = nullptr;

namespace {

const char* const kUntitledProjectText = "Project";
// The close question's texts: ^0 is the project's name.
const char* const kCloseQuestionText = "Save changes to \"^0\" before closing?";
const char* const kCloseQuestionTextVariant = "Save the changes made to the project \"^0\"?";

ProjectBlock projectBlock(const ProjectObject* project, uint8_t value) {
    ProjectBlock block{};
    block.projectId = project->projectId;
    block.value = value;
    return block;
}

}  // namespace

ProjectRegistry::~ProjectRegistry() {
    // Projects still held close their layouts first, so no layout keeps a project that
    // is gone.
    saveHolds.clear();
    closesWaiting.clear();
    while (!projectWindowCounts.empty()) destroyProject(projectWindowCounts.begin()->first);
}

// The project starts with a count of 0: open, but held by nothing. It stays until a hold is taken
// and given up again, or until closeProject is called.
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
    // Raised first, so a new registry's first name is "Project 1". Closing a project doesn't give
    // its number back.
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
        // A project without a file counts as reference 0, so asking for 0 can return a project
        // that has no file.
        if ((file ? file->referenceNumber() : 0) == ref) return project;
    }
    return nullptr;
}

ProjectObject* ProjectRegistry::firstProject() const {
    return projectWindowCounts.empty() ? nullptr : projectWindowCounts.begin()->first;
}

// The order is that of the map's keys, which are addresses, not the order of creation. A project
// no longer in the map gives null, so a walk that closes projects must fetch the next one before
// closing the current one.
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
    // Tests the count from before the decrement: going from 2 to 1 stops here, going from 1 to 0
    // goes on.
    if (it->second-- != 1) return false;
    // A window closed by finishClose: it deletes the project when the last one is gone.
    if (closingWindows.count(project)) return false;
    if (saveHolds.count(project)) {
        // emplace leaves an existing entry alone, so a close already asked for by closeProject
        // stays true and isn't weakened to one that a new hold can cancel.
        closesWaiting.emplace(project, false);
        return true;
    }
    closesWaiting[project] = true;
    finishClose(project);
    return true;
}

void ProjectRegistry::closeProject(ProjectObject* project) {
    if (!projectWindowCounts.count(project)) return;
    // Marked before the save is considered, so stillOpen turns false at once and the save can
    // notice.
    closesWaiting[project] = true;
    if (saveHolds.count(project)) return;
    finishClose(project);
}

void ProjectRegistry::finishClose(ProjectObject* project) {
    if (closingWindows.count(project)) return;
    // Each window gives up its hold as it goes, so no window is left showing a project
    // that is gone.
    closingWindows.insert(project);
    // As the windows unregister the count falls, say from 2 to 0. releaseProject finds the project
    // in closingWindows and returns false, so the deletion is left to the end of this method,
    // after the windows have gone.
    closeProjectWindows(project);
    closingWindows.erase(project);
    auto it = projectWindowCounts.find(project);
    if (it == projectWindowCounts.end()) return;
    // Still held (by a module, or a window the interface would not close): deleted at the
    // last release.
    if (it->second > 0) return;
    destroyProject(project);
}

void ProjectRegistry::destroyProject(ProjectObject* project) {
    closesWaiting.erase(project);
    // A module told of the close may close the project again: that close finds it going.
    closingWindows.insert(project);
    // Filled now because the last hook is sent after the project has been deleted and still needs
    // its id.
    ProjectBlock block = projectBlock(project, 0);
    project->setProjectClosing(1);
    callHookHandlers(kHookAllModules, kHookProjectClosing, &block, 0, nullptr);
    closeAllLayouts(project);
    project->setProjectClosing(0);
    delete project;
    // From here the pointer serves only as a key. A leftover entry would be taken for a later
    // project created at the same address.
    projectWindowCounts.erase(project);
    projectWindows.erase(project);
    // Erased a second time because a handler that called closeProject during the closing hook has
    // put the entry back.
    closesWaiting.erase(project);
    closingWindows.erase(project);
    callHookHandlers(kHookAllModules, kHookProjectClosed, &block, 0, nullptr);
    // Composing the project's boxes around their runarounds may have grown the shape
    // operations' kept tables to the largest region it cut: they go with the project.
    releaseShapeOperationTables();
}

void ProjectRegistry::closeAllLayouts(ProjectObject* project) {
    project->setProjectClosing(1);
    // The loop ends only if closeLayout takes the first layout out of the project on each pass.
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
    // The closed layout was the current one, so the layout in the project's window takes its
    // place. If current and closed are both 3 and the window shows 5, document 5 becomes current;
    // if the window shows 3 itself, it is told to show nothing and the switch goes to kNoDocument.
    DocumentIndex shown = kNoDocument;
    const bool inWindow = projectWindowShownLayout(project, &shown);
    if (shown == index) shown = kNoDocument;
    if (shown >= 0 && !documentTable().isValidDocumentIndex(shown)) shown = kNoDocument;
    if (inWindow && shown == kNoDocument) projectWindowShowLayout(project, kNoDocument, false);
    switchToDocumentIndex(shown);
}

void ProjectRegistry::addLayoutAndShow(ProjectObject* project, DocumentIndex index, bool flag) {
    project->addLayoutToProject(index, flag);
    // A layout added to a project in the background doesn't take the current document away from
    // another project.
    if (!currentDocumentRecord || currentDocumentRecord->project == project) switchToDocumentIndex(index);
}

// Only compares the pointer with map keys, so it can be asked about a project that has been
// deleted meanwhile.
bool ProjectRegistry::stillOpen(const ProjectObject* project) const {
    auto* p = const_cast<ProjectObject*>(project);
    return projectWindowCounts.count(p) != 0 && closesWaiting.count(p) == 0;
}

// Keeps null when there is no registry or it doesn't hold the project; the destructor then does
// nothing. Holds are counted, so they can be nested.
ProjectSaveHold::ProjectSaveHold(ProjectObject* project)
    : project_(projectRegistry && projectRegistry->holds(project) ? project : nullptr) {
    if (project_) ++projectRegistry->saveHolds[project_];
}

ProjectSaveHold::~ProjectSaveHold() {
    if (!project_ || !projectRegistry) return;
    auto it = projectRegistry->saveHolds.find(project_);
    if (it == projectRegistry->saveHolds.end() || --it->second > 0) return;
    projectRegistry->saveHolds.erase(it);
    auto waiting = projectRegistry->closesWaiting.find(project_);
    if (waiting == projectRegistry->closesWaiting.end()) return;
    // Released during the save and held again since (a window opened for it, a module's
    // hold): it stays open, and closes at the last release.
    if (!waiting->second && projectRegistry->projectWindowCount(project_) > 0) {
        // With the entry gone stillOpen is true again. An entry of true, from closeProject, isn't
        // dropped this way even when the count is above 0.
        projectRegistry->closesWaiting.erase(waiting);
        return;
    }
    projectRegistry->finishClose(project_);
}

bool ProjectRegistry::closeProjectQuery(ProjectObject* project, int16_t mode) {
    if (quittingWithoutQuestions) return true;
    if (countHookHandlers(kHookCloseQuestion) > 0) {
        CloseQuestionBlock block{};
        block.projectId = project->projectId;
        block.mode = mode;
        // Starts as agreement, so handlers that don't touch it let the close go on.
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
        // Only a count of 1 gets here: with 2, giving up one hold leaves the project open, so its
        // changes aren't at stake yet.
        const std::string name = project->name.str().substr(0, 255);
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
        const char* question = project->askVariant ? kCloseQuestionTextVariant : kCloseQuestionText;
        const int16_t answer = ShowAlertWithText(question, 0, 0, kSaveChangesAlert, 0);
        if (answer == kAnswerSave) return saveProject(project) == 0;
        if (answer == kAnswerCancel) return false;
    }
    return true;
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

// Example: kind 9 gives coordinate (9 - 4) / 2 = 2, which is even and so horizontal; 9 is odd, so
// d becomes 1 and e4 takes x3, while x1, x2 and x4 aren't read. Kinds 4 and 8 share b and e2, so
// the later call wins there. A kind outside 0 to 11 changes nothing.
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

void ProjectRegistry::registerWindowObject(ProjectObject* project, ProjectWindowObject* object) {
    projectWindows[project].push_back(object);
    retainProject(project);
}

void ProjectRegistry::unregisterWindowObject(ProjectObject* project, ProjectWindowObject* object) {
    auto list = projectWindows.find(project);
    if (list != projectWindows.end()) {
        auto it = std::find(list->second.begin(), list->second.end(), object);
        if (it != list->second.end()) list->second.erase(it);
    }
    // Comes last because it may delete the project and its window list, which would leave the
    // iterators above invalid. It lowers the count even when the object wasn't listed, so each
    // call must match one registration.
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
}

void stopProjectRegistry() {
    if (projectHistoryLinks() == &registryHistoryLinks) setProjectHistoryLinks(nullptr);
    // The global still points to the registry while the destructor runs, so handlers called from
    // there can reach it; it becomes null only afterwards.
    delete projectRegistry;
    projectRegistry = nullptr;
}

LayoutView* findDocumentView(const DocumentRecord* record) {
    if (!record || !record->project) return nullptr;
    if (LayoutView* view = projectWindowViewOf(record)) return view;
    // Asked only when no window keeps a view, so a listener can't take over a layout that a window
    // already shows.
    if (record->project->askListenersAboutLayout(const_cast<DocumentRecord*>(record))) return nullptr;
    return record->layoutView;
}

void projectReaderNote(ProjectObject*, int32_t) {}
