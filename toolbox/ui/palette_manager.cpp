/*
 * Keeps the registered palettes in one map and turns each request into a call of the callbacks
 * stored under the registration. A registration counts only while its id and its generation both
 * match an entry; ids start at 1, so a default registration finds nothing. Closing a dialog takes
 * the other way round and asks the palettes in turn for their dialog.
 */
#include "toolbox/ui/palette_manager.h"

#include <map>

#include "toolbox/types.h"

namespace {

struct Entry {
    uint32_t generation;
    PaletteCallbacks callbacks;
};

struct Manager {
    std::map<uint32_t, Entry> entries;
    uint32_t nextId = 1;
    uint32_t nextGeneration = 1;
};

Manager& manager() {
    static Manager m;
    return m;
}

const Entry* entryOf(PaletteRegistration r) {
    auto it = manager().entries.find(r.id);
    return it != manager().entries.end() && it->second.generation == r.generation ? &it->second : nullptr;
}

}  // namespace

PaletteRegistration PaletteRegister(PaletteCallbacks callbacks) {
    Manager& m = manager();
    const PaletteRegistration r{m.nextId++, m.nextGeneration++};
    m.entries[r.id] = Entry{r.generation, std::move(callbacks)};
    return r;
}

void PaletteUnregister(PaletteRegistration registration) {
    if (entryOf(registration)) manager().entries.erase(registration.id);
}

int32_t PaletteShow(PaletteRegistration registration, bool show) {
    const Entry* e = entryOf(registration);
    if (!e) return paramErr;
    // A palette without a show callback counts as shown; paramErr comes only from a callback that
    // answers false.
    if (show) return !e->callbacks.show || e->callbacks.show() ? noErr : paramErr;
    if (e->callbacks.hide) e->callbacks.hide();
    return noErr;
}

bool PaletteIsShown(PaletteRegistration registration) {
    const Entry* e = entryOf(registration);
    return e && e->callbacks.shown && e->callbacks.shown();
}

bool PaletteCloseDialog(DialogRecord* dialog) {
    if (!dialog) return false;
    for (auto& [id, e] : manager().entries) {
        if (!e.callbacks.dialog || e.callbacks.dialog() != dialog) continue;
        // Copied: the close may unregister the palette.
        const std::function<void()> close = e.callbacks.closeBox ? e.callbacks.closeBox : e.callbacks.hide;
        if (close) close();
        // Returns without touching the map again, since the close may have erased the entry the
        // loop stands on.
        return true;
    }
    return false;
}
