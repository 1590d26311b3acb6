#include "fileformat/code_page_resources.h"

#include "fileformat/code_page.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

constexpr int16_t kMacToWindowsId = 5;
constexpr int16_t kWindowsToMacId = 8;

Handle loadTable(int16_t id) {
    Handle h = ResourceGet(fourCC("CONV"), id);
    if (!h) return h;
    if (HandleSize(h) < 256) {
        ResourceRelease(h);
        return nullptr;
    }
    // Locked, the block never moves, so its address can be kept.
    HandleLock(h);
    return h;
}

}  // namespace

OSErr loadCodePageResources() {
    Handle macToWindows = loadTable(kMacToWindowsId);
    Handle windowsToMac = loadTable(kWindowsToMacId);
    if (!macToWindows || !windowsToMac) {
        if (macToWindows) ResourceRelease(macToWindows);
        if (windowsToMac) ResourceRelease(windowsToMac);
        return resNotFound;
    }
    setCodePageTables(*macToWindows, *windowsToMac);
    return noErr;
}

void unloadCodePageResources() { setCodePageTables(nullptr, nullptr); }
