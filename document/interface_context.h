// What the document model tells the interface that shows it, without knowing it: the
// interface layer installs its answers while it is up (as GeometryContext does for
// geometry); with none installed, the answers of a program without windows hold and
// nothing is shown.
#pragma once

#include <cstdint>

class InterfaceContext {
public:
    virtual ~InterfaceContext() = default;
    // A pane of the item property palette is to be refreshed (0: the measurements pane
    // with its fields cleared).
    virtual void refreshItemPane(int16_t pane, int16_t value) = 0;
};

// The installed context (null: none), and its installer.
InterfaceContext* installedInterfaceContext();
void setInterfaceContext(InterfaceContext* context);

// Told to the installed context; nothing without one.
void interfaceRefreshItemPane(int16_t pane, int16_t value);
// The palette's refresh that shows the pointer position (pointerPosition) while a tool
// that makes items is active.
constexpr int16_t kItemPaneShowPointer = 10;

// The pages palette's redraw of its shown pane, asked after pages were added by
// composition; installed by the palette, nothing without it.
void setPagesPaletteRefresher(void (*refresh)());
void interfaceRefreshPagesPalette();
