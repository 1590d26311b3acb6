// The add-on function table's entries on project windows: modules create projects with
// their windows, open and close project windows, find a window's layout and its views,
// split layout windows into panes, open a window on chosen layouts and open a layout
// inside another window.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/window_messages.h"

class ItemObject;
class LayoutView;
class ProjectObject;
struct IntRect;

// What opening a project window hands back.
struct ProjectWindowRecord {
    HWND window;
};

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
// Slot 3580: opens a window on the layout and makes it a child of the target window, over
// the item's place in the view (the view's object reference, as modules are given views).
// 4 for a null target or one without a layout window, 5 for a null view or one that names
// no view, 6 for a null item, 7 for id -1 or no such layout of a project; the errors of
// openWindowWithLayouts.
int32_t embedLayoutWindow(HWND target, uint32_t viewRef, ItemObject* item, DocumentId id, HWND* windowOut,
                          LayoutView** viewOut);

// The item's bounds in the view's window: page units at the view's scale, in whole pixels.
void itemRectInWindow(const LayoutView& view, const ItemObject& item, IntRect* out);
// Puts the window into the target at the rectangle, as a child without caption, sizing
// frame or boxes, that does not tell its parent of its creation and destruction.
void makeChildWindowAt(HWND target, HWND window, const IntRect& rect);
// The style bits that a window made a child loses (style AND 0xFF38FFFF).
constexpr uint32_t kEmbeddedStyleRemoved = WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
static_assert(~kEmbeddedStyleRemoved == 0xFF38FFFFu);
