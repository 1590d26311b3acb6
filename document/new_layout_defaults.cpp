#include "document/new_layout_defaults.h"

#include <cstring>

#include "toolbox/resources.h"

namespace {

Handle gDefaults;

template <typename T>
T readField(int32_t offset) {
    T value{};
    if (!gDefaults || offset < 0 || offset + static_cast<int32_t>(sizeof(T)) > HandleSize(gDefaults)) return value;
    std::memcpy(&value, *gDefaults + offset, sizeof(T));
    return value;
}

template <typename T>
void writeField(int32_t offset, T value) {
    if (!gDefaults || offset < 0 || offset + static_cast<int32_t>(sizeof(T)) > HandleSize(gDefaults)) return;
    std::memcpy(*gDefaults + offset, &value, sizeof(T));
}

}  // namespace

Handle newLayoutDefaults() { return gDefaults; }
void setNewLayoutDefaults(Handle defaults) { gDefaults = defaults; }

void resetNewLayoutDefaults(Handle defaults) {
    const Handle previous = gDefaults;
    gDefaults = defaults;
    writeField<int16_t>(kDefaultsKindWord, 0);
    writeField<uint8_t>(kDefaultsVerticalUnit, 0);
    writeField<int32_t>(kDefaultsPageHeight, 792 << 16);
    writeField<int32_t>(kDefaultsPageWidth, 612 << 16);
    gDefaults = previous;
}

Handle loadNewLayoutDefaults() {
    Handle defaults = ResourceGet(kDefaultsResourceType, kNewLayoutDefaultsId);
    if (!defaults) {
        defaults = HandleNewClear(kNewLayoutDefaultsSize);
        if (!defaults) return nullptr;
        resetNewLayoutDefaults(defaults);
        ResourceAdd(defaults, kDefaultsResourceType, kNewLayoutDefaultsId, "");
    } else if (HandleSize(defaults) < kNewLayoutDefaultsSize) {
        // A short record from an older file gets the fields it lacks as zeros.
        const int32_t old = HandleSize(defaults);
        if (HandleSetSizeChecked(defaults, kNewLayoutDefaultsSize) != noErr) return nullptr;
        std::memset(*defaults + old, 0, kNewLayoutDefaultsSize - old);
    }
    HandleLock(defaults);
    gDefaults = defaults;
    return defaults;
}

void saveNewLayoutDefaults() {
    if (!gDefaults || ResourceHomeFile(gDefaults) < 0) return;
    ResourceMarkChanged(gDefaults);
    ResourceWrite(gDefaults);
}

int32_t defaultsLong(int32_t offset) { return readField<int32_t>(offset); }
int16_t defaultsWord(int32_t offset) { return readField<int16_t>(offset); }
uint8_t defaultsByte(int32_t offset) { return readField<uint8_t>(offset); }
void setDefaultsLong(int32_t offset, int32_t value) { writeField(offset, value); }
void setDefaultsWord(int32_t offset, int16_t value) { writeField(offset, value); }
void setDefaultsByte(int32_t offset, uint8_t value) { writeField(offset, value); }
