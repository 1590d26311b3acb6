#include "document/display_toggles.h"

DisplayToggles& DisplayToggles::instance() {
    static DisplayToggles toggles;
    return toggles;
}

int DisplayToggles::slot(int32_t key) {
    switch (key) {
    case 0: return 0;
    case 4: return 1;
    case 6: return 2;
    case 7: return 3;
    default: return -1;
    }
}

uint8_t DisplayToggles::state(int32_t key) const {
    int i = slot(key);
    return i < 0 ? 0 : states_[i];
}

void DisplayToggles::setState(int32_t key, uint8_t state) {
    int i = slot(key);
    if (i >= 0) states_[i] = state;
}

uint8_t displayToggle(int32_t key) { return DisplayToggles::instance().state(key); }
