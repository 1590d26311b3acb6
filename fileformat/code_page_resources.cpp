/*
 * Loads the 'CONV' tables and hands the addresses of their locked blocks to the string
 * conversions, which keep the bare pointers. The start-up pair is installed first; the legacy step
 * may then replace the Mac-to-Windows table alone, and remembers its choice in gLegacyTable.
 */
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
    // Both tables are installed or neither: if one is lacking, the other is released again.
    if (!macToWindows || !windowsToMac) {
        if (macToWindows) ResourceRelease(macToWindows);
        if (windowsToMac) ResourceRelease(windowsToMac);
        return resNotFound;
    }
    setCodePageTables(*macToWindows, *windowsToMac);
    return noErr;
}

void unloadCodePageResources() { setCodePageTables(nullptr, nullptr); }

namespace {

constexpr int16_t kFirstTabledRegion = 20;
// Regions 20 to 56: 506 for 20, 529 for 42, 43 and 56, the program's table elsewhere.
constexpr int16_t kRegionTables[37] = {
    506, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 529, 529, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 529,
};

int16_t gRegionCode = 0;
// 0 means that no table has been chosen yet.
int16_t gLegacyTable = 0;
int32_t gLegacyLoads = 0;

}  // namespace

int16_t legacyConversionTableId(int16_t regionCode) {
    if (regionCode < kFirstTabledRegion || regionCode >= kFirstTabledRegion + 37) return kMacToWindowsId;
    // Region 42 reads entry 22, which is 529.
    return kRegionTables[regionCode - kFirstTabledRegion];
}

int16_t interfaceRegionCode() { return gRegionCode; }
void setInterfaceRegionCode(int16_t code) { gRegionCode = code; }

int16_t loadLegacyConversionTable() {
    if (gLegacyTable) return gLegacyTable;
    gLegacyTable = legacyConversionTableId(gRegionCode);
    ++gLegacyLoads;
    // Id 5 loads nothing, as it stands for the program's usual table. For another id, the current
    // Windows-to-Mac table is passed back in so that it stays installed.
    if (gLegacyTable != kMacToWindowsId)
        if (Handle table = loadTable(gLegacyTable)) setCodePageTables(*table, windowsToMacTable());
    return gLegacyTable;
}

int32_t legacyConversionLoads() { return gLegacyLoads; }
// Clears the choice and the count only; the installed table stays.
void resetLegacyConversionTable() {
    gLegacyTable = 0;
    gLegacyLoads = 0;
}
