/*
 * Keeps toggle states in a map that the constructor seeds with 1 for the known keys. The methods
 * look keys up with find, so reading or setting an unknown key never adds it.
 */
#include "document/display_toggles.h"

DisplayToggles::DisplayToggles() {
    for (int32_t key : kDisplayToggleKeys) toggleStates[key] = 1;
}

DisplayToggles& DisplayToggles::instance() {
    static DisplayToggles* toggles = new DisplayToggles;  // lives for the program's length
    return *toggles;
}

uint8_t DisplayToggles::state(int32_t key) const {
    auto it = toggleStates.find(key);
    return it == toggleStates.end() ? 0 : it->second;
}

void DisplayToggles::setState(int32_t key, uint8_t state) {
    auto it = toggleStates.find(key);
    if (it != toggleStates.end()) it->second = state;
}

uint8_t displayToggle(int32_t key) { return DisplayToggles::instance().state(key); }
