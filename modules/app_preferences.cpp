#include "modules/app_preferences.h"

namespace {
Handle gPreferences;
}

Handle appPreferences() { return gPreferences; }

void setAppPreferences(Handle preferences) { gPreferences = preferences; }

uint8_t appPreferenceByte(int32_t offset) {
    if (!gPreferences || offset < 0 || offset >= HandleSize(gPreferences)) return 0;
    return (*gPreferences)[offset];
}
