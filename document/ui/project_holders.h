// Keeping projects and layouts open while something needs them. ProjectHolderRegistry
// (one program-wide) makes a project with its window on first use, counts the holders of
// each project it made and closes the project's window when the last holder goes; one of
// its projects may be the default, shared by every holder that asks for it.
// ModuleLayoutHolder makes a layout of a module's layout type in a project and closes it
// when it ends. Window thread only.
#pragma once

#include <cstdint>
#include <map>

#include "document/document_index.h"
#include "toolbox/platform_types.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class ProjectHolderRegistry {
public:
    // The id of the held project: the default when asked and there is one, else a new
    // project with its window shown (the first asked for as default becomes it); -1 when
    // no project could be made, which records nothing.
    int32_t acquireProject(const char* name, bool wantDefault);
    // One holder fewer; the last closes the project's window without asking.
    void dropHolder(int32_t projectId);
    // Closes the project's window and forgets it; answers the id.
    int32_t releaseProject(int32_t projectId);

    int32_t holderCount(int32_t projectId) const;
    int32_t defaultProject = -1;

private:
    std::map<int32_t, int32_t> holderCounts;
    std::map<int32_t, HWND> projectWindows;
};
ProjectHolderRegistry& projectHolderRegistry();

class ProjectHolder {
public:
    ProjectHolder(const char* name, bool wantDefault);
    ProjectHolder(const String& name, bool wantDefault);
    ~ProjectHolder();
    ProjectHolder(const ProjectHolder&) = delete;
    ProjectHolder& operator=(const ProjectHolder&) = delete;

    int32_t projectId = -1;
};

class ModuleLayoutHolder {
public:
    // A layout of the module's layout type in the project, made with the settings value
    // the module gives for new layouts (messages 597 and 598).
    ModuleLayoutHolder(int32_t projectId, const char* name, FourCharCode layoutType);
    ModuleLayoutHolder(int32_t projectId, const String& name, FourCharCode layoutType);
    // Closes the layout (nothing for a locked project; error 4 without a layout).
    ~ModuleLayoutHolder();
    ModuleLayoutHolder(const ModuleLayoutHolder&) = delete;
    ModuleLayoutHolder& operator=(const ModuleLayoutHolder&) = delete;

    int32_t projectId;
    DocumentId layoutId = -1;
    DocumentIndex layoutIndex = -1;

private:
    void make(const char* name, FourCharCode layoutType);
};
