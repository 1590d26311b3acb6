#include "document/ui/project_holders.h"

#include <cstring>

#include "document/document_table.h"
#include "document/layout_creation.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/ui/project_windows.h"
#include "toolbox/ui/windows.h"

ProjectHolderRegistry& projectHolderRegistry() {
    static ProjectHolderRegistry registry;
    return registry;
}

int32_t ProjectHolderRegistry::acquireProject(const char* name, bool wantDefault) {
    // A default project closed meanwhile (its window closed by other means) is forgotten,
    // not handed out: its id names nothing now.
    if (wantDefault && defaultProject != -1 && (!projectRegistry || !projectRegistry->projectById(defaultProject))) {
        holderCounts.erase(defaultProject);
        projectWindows.erase(defaultProject);
        defaultProject = -1;
    }
    if (wantDefault && defaultProject != -1 && holderCounts.contains(defaultProject)) {
        ++holderCounts[defaultProject];
        return defaultProject;
    }
    const String text(name ? name : "");
    ProjectObject* project = projectRegistry ? projectRegistry->createProject(&text, 1) : nullptr;
    if (!project) return -1;
    const uint8_t shown = 0;
    const HWND window = openProjectWindow(project, &shown, nullptr, nullptr);
    if (window) ShowWindow(window, SW_SHOW);
    const int32_t id = project->projectId;
    holderCounts[id] = 1;
    projectWindows[id] = window;
    if (wantDefault && defaultProject == -1) defaultProject = id;
    return id;
}

void ProjectHolderRegistry::dropHolder(int32_t projectId) {
    auto it = holderCounts.find(projectId);
    if (it == holderCounts.end()) return;
    if (it->second-- == 1) releaseProject(projectId);
}

int32_t ProjectHolderRegistry::releaseProject(int32_t projectId) {
    auto window = projectWindows.find(projectId);
    // Forgotten first: a close that asks the holders' owners again finds nothing held.
    const HWND w = window != projectWindows.end() ? window->second : 0;
    holderCounts.erase(projectId);
    projectWindows.erase(projectId);
    if (defaultProject == projectId) defaultProject = -1;
    if (w && IsWindow(w)) closeProjectWindow(w, kCloseDiscard);
    return projectId;
}

int32_t ProjectHolderRegistry::holderCount(int32_t projectId) const {
    auto it = holderCounts.find(projectId);
    return it == holderCounts.end() ? 0 : it->second;
}

ProjectHolder::ProjectHolder(const char* name, bool wantDefault)
    : projectId(projectHolderRegistry().acquireProject(name, wantDefault)) {}

// The name is passed whole: a long name is not cut to a buffer.
ProjectHolder::ProjectHolder(const String& name, bool wantDefault)
    : projectId(projectHolderRegistry().acquireProject(name.c_str(), wantDefault)) {}

ProjectHolder::~ProjectHolder() {
    if (projectId != -1) projectHolderRegistry().dropHolder(projectId);
}

ModuleLayoutHolder::ModuleLayoutHolder(int32_t project, const char* name, FourCharCode layoutType)
    : projectId(project) {
    make(name, layoutType);
}

ModuleLayoutHolder::ModuleLayoutHolder(int32_t project, const String& name, FourCharCode layoutType)
    : projectId(project) {
    make(name.c_str(), layoutType);
}

void ModuleLayoutHolder::make(const char* name, FourCharCode layoutType) {
    ProjectObject* project = projectRegistry ? projectRegistry->projectById(projectId) : nullptr;
    if (!project) return;
    int32_t settings = 0;
    if (getDefaultLayoutSettings(layoutType, &settings) != 0) return;
    const String text(name ? name : "");
    DocumentId id = -1;
    if (createLayoutOfType(project, &text, layoutType, settings, &id, false, 1, -1) == 0 && id != -1) {
        layoutId = id;
        layoutIndex = documentTable().documentIndexOfId(id);
    }
    if (settings) releaseLayoutSettings(layoutType, settings);
}

ModuleLayoutHolder::~ModuleLayoutHolder() { deleteLayout(layoutId); }
