/*
 * Forwards window queries and region updates to one installed object, which is neither owned nor
 * deleted here. With none installed, queries answer false or 0 and updates do nothing.
 */
#include "toolbox/window_services.h"

namespace {
WindowServices* gServices = nullptr;
}

WindowServices* windowServices() { return gServices; }
void setWindowServices(WindowServices* services) { gServices = services; }

bool WindowExists(HWND window) { return gServices && gServices->exists(window); }
HDC WindowDeviceContext(HWND window) { return gServices ? gServices->deviceContext(window) : 0; }
bool WindowClientRect(HWND window, SysRect* out) {
    if (gServices) return gServices->clientRect(window, out);
    // A caller that ignores the false result still reads a zeroed rectangle; null is accepted on
    // this path.
    if (out) *out = {};
    return false;
}
void WindowRegionInvalidate(HWND window, HRGN region) {
    if (gServices) gServices->invalidateRegion(window, region);
}
void WindowRegionValidate(HWND window, HRGN region) {
    if (gServices) gServices->validateRegion(window, region);
}
bool WindowCharacterWaiting() { return gServices && gServices->characterWaiting(); }
void WindowPaletteChanged(HWND window) {
    if (gServices) gServices->paletteChanged(window);
}
