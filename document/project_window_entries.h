// The add-on function table's entries on project windows: modules create projects with
// their windows, open and close project windows, find a window's layout and its views,
// split layout windows into panes and open a window on chosen layouts.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/text_string.h"

class LayoutView;
class ProjectObject;

// What opening a project window hands back.
struct ProjectWindowRecord {
    HWND window;
};

// Bit 0: new projects open in a hidden window.
extern uint16_t openModeFlags;
constexpr int16_t kHookProjectWindowOpened = 826;

#pragma pack(push, 1)
// Hook 826: a module's new project has its window.
struct ProjectWindowOpenedBlock {
    uint8_t zero[8];
    int32_t projectId;
    ProjectWindowRecord* record;
    uint8_t one;
    uint8_t pad[24 - 8 - 4 - sizeof(ProjectWindowRecord*) - 1];
};
#pragma pack(pop)

// 0, or 2 when no project was made. A null name takes a default name.
int32_t createProjectWithWindow(int32_t* projectIdOut, const String* name, bool hidden);
int32_t openProjectWindowFor(ProjectObject* project, bool hidden, ProjectWindowRecord* out);

int32_t newProject(StringRef name, int32_t* projectIdOut);
int32_t openProjectWindowById(int32_t projectId, uint8_t hidden, ProjectWindowRecord* out);
int32_t closeProjectWindowOrRelease(int32_t projectId, int32_t mode);
int32_t getProjectWindows(int32_t projectId, Handle* out);
int32_t getWindowLayoutId(ProjectWindowRecord* record, int32_t ignored, int32_t* out);
int32_t getWindowLayoutView(HWND window, LayoutView** out);
int32_t splitWindow(HWND window, uint8_t direction);
int32_t getWindowPaneCount(HWND window, int16_t* out);
int32_t isWindowSplit(HWND window, uint8_t* out);
int32_t getPaneViews(HWND window, int16_t pane, Handle views);
int32_t openWindowWithLayouts(int32_t projectId, Handle keys, ProjectWindowRecord* out);
