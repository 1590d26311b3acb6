// The fallback font table, made on first use and deleted by the exit clean-up.
#include "geometry/fallback_font_table.h"

#include <cstdlib>
#include <new>

namespace {

FallbackFontTable* gTable = nullptr;
bool gBusy = false;  // re-entry guard while the table is made
bool gCleanupAdded = false;

}  // namespace

void disposeFallbackFontTable() {
    delete gTable;
    gTable = nullptr;
}

FallbackFontTable* fontIdCache() {
    if (gTable) return gTable;
    // One window thread: the guard only catches a re-entry during the construction.
    if (gBusy) return nullptr;
    gBusy = true;
    gTable = new (std::nothrow) FallbackFontTable;
    if (!gCleanupAdded) {
        std::atexit(disposeFallbackFontTable);
        gCleanupAdded = true;
    }
    gBusy = false;
    return gTable;
}
