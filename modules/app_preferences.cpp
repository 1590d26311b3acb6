#include "modules/app_preferences.h"

#include <cstring>

namespace {
Handle gPreferences;
}

Handle appPreferences() { return gPreferences; }

void setAppPreferences(Handle preferences) { gPreferences = preferences; }

uint8_t appPreferenceByte(int32_t offset) {
    if (!gPreferences || offset < 0 || offset >= HandleSize(gPreferences)) return 0;
    return (*gPreferences)[offset];
}

int32_t appPreferenceFixed(int32_t offset) {
    if (!gPreferences || offset < 0 || offset > HandleSize(gPreferences) - 4) return 0;
    int32_t value = 0;
    std::memcpy(&value, *gPreferences + offset, sizeof value);
    return value;
}
