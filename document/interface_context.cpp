/*
 * Forwards refresh requests through two independent pointers, each null until its setter runs and
 * tested before every call.
 */
#include "document/interface_context.h"

namespace {
InterfaceContext* gContext = nullptr;
}

InterfaceContext* installedInterfaceContext() { return gContext; }
// Only the pointer is kept, so install null before the context is destroyed.
void setInterfaceContext(InterfaceContext* context) { gContext = context; }

void interfaceRefreshItemPane(int16_t pane, int16_t value) {
    if (gContext) gContext->refreshItemPane(pane, value);
}

namespace {
void (*gPagesPaletteRefresher)() = nullptr;
}

void setPagesPaletteRefresher(void (*refresh)()) { gPagesPaletteRefresher = refresh; }

void interfaceRefreshPagesPalette() {
    if (gPagesPaletteRefresher) gPagesPaletteRefresher();
}
