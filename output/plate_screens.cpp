#include "output/plate_screens.h"

#include <cstring>

#include "colour/colour_space_stack.h"
#include "modules/app_preferences.h"
#include "output/output_job.h"
#include "output/printer_data.h"

namespace {

constexpr int32_t kScreenBytes = int32_t(sizeof(PlateScreen));

OutputSetup* setupWithSettings() {
    OutputSetup* setup = currentOutputSetup();
    return setup && setup->printSettings ? setup : nullptr;
}

// The byte offset of a spot plate's record in the set-up's spot list, or -1. The list's
// count bounds the valid spot plates, and no record is read past the handle's end.
int32_t spotRecordOffset(const OutputSetup& setup, int32_t plate) {
    if (plate < kFirstSpotPlate || plate - kFirstSpotPlate >= plateTableRecords(setup.spotScreens)) return -1;
    return kSpotScreenListHeader + (plate - kFirstSpotPlate) * kScreenBytes;
}

bool storeRecord(OutputSetup& setup, int32_t plate, bool secondSet, const PlateScreen& record) {
    if (plate >= 0 && plate < kProcessPlates) {
        *plateScreen(*setup.printSettings, secondSet ? 1 : 0, plate) = record;
        return true;
    }
    const int32_t at = spotRecordOffset(setup, plate);
    if (at < 0) return false;
    std::memcpy(*setup.spotScreens + at, &record, sizeof record);
    return true;
}

// The plate's stored record with its process plate index fixed (a process plate follows
// itself, a spot plate one of the process plates); false for a plate that has none.
bool storedRecord(OutputSetup& setup, int32_t plate, bool secondSet, PlateScreen* out) {
    if (plate < 0) return false;
    if (plate < kProcessPlates) {
        *out = *plateScreen(*setup.printSettings, secondSet ? 1 : 0, plate);
        out->plateIndex = uint8_t(plate);
    } else {
        const int32_t at = spotRecordOffset(setup, plate);
        if (at < 0) return false;
        std::memcpy(out, *setup.spotScreens + at, sizeof *out);
        if (out->plateIndex >= kProcessPlates) out->plateIndex = kProcessPlates - 1;
    }
    return storeRecord(setup, plate, secondSet, *out);
}

const ScreenPreset* matchingPreset(const OutputSetup& setup) {
    if (!setup.screenPresets) return nullptr;
    const int32_t count = HandleSize(setup.screenPresets) / int32_t(sizeof(ScreenPreset));
    const ScreenPreset* presets = HandleAs<ScreenPreset>(setup.screenPresets);
    for (int32_t i = 0; i < count; ++i)
        if (presets[i].dotsPerInch == setup.printSettings->resolution &&
            presets[i].linesPerInch == setup.printSettings->halftoneFrequency)
            return &presets[i];
    return nullptr;
}

// The preset of a separation screen set: its inks of kinds 0 to 3, walked back from its
// last ink record for at most as many steps as the store has records.
ScreenPreset presetOfScreenSet(Handle store, const ScreenChainRecord& set) {
    ScreenPreset preset;
    preset.dotsPerInch = set.dotsPerInch;
    preset.linesPerInch = preset.linesPerInchAgain = Fixed(uint32_t(int32_t(set.linesPerInch)) << 16);
    const uint32_t limit = BlockStoreRecordCount(store);
    InkScreenRecord ink;
    uint32_t steps = 0;
    for (uint16_t id = set.link; id && steps < limit && readPrinterRecord(store, id, &ink); id = ink.previous, ++steps) {
        if (ink.inkKind < 0 || ink.inkKind >= kProcessPlates) continue;
        preset.frequencies[ink.inkKind] = ink.frequency;
        preset.angles[ink.inkKind] = ink.angle;
    }
    return preset;
}

bool before(const ScreenPreset& a, const ScreenPreset& b) {
    return a.dotsPerInch < b.dotsPerInch || (a.dotsPerInch == b.dotsPerInch && a.linesPerInch < b.linesPerInch);
}

// Inserts before the first entry that sorts after it; a table that cannot grow keeps
// what it has.
void insertPreset(Handle& table, const ScreenPreset& preset) {
    const int32_t entry = int32_t(sizeof(ScreenPreset));
    if (!table && !(table = HandleNewClear(0))) return;
    const int32_t count = HandleSize(table) / entry;
    int32_t at = 0;
    while (at < count && !before(preset, HandleAs<ScreenPreset>(table)[at])) ++at;
    if (HandleSetSizeChecked(table, (count + 1) * entry) != noErr) return;
    uint8_t* bytes = *table;
    std::memmove(bytes + (at + 1) * entry, bytes + at * entry, size_t(count - at) * entry);
    std::memcpy(bytes + at * entry, &preset, sizeof preset);
}

}  // namespace

int32_t plateTableRecords(Handle list) {
    if (!list) return 0;
    const int32_t size = HandleSize(list);
    return size < kSpotScreenListHeader ? 0 : (size - kSpotScreenListHeader) / kScreenBytes;
}

int32_t spotScreenRecords(Handle list) {
    const uint32_t held = uint32_t(plateTableRecords(list));
    if (held == 0) return 0;
    uint32_t count = 0;
    std::memcpy(&count, *list, sizeof count);
    return int32_t(count < held ? count : held);
}

int32_t modelInkRecords(Handle list) { return plateTableRecords(list) - spotScreenRecords(list); }

std::vector<int16_t> spotPlateColours(Handle list) {
    std::vector<int16_t> colours;
    const int32_t records = plateTableRecords(list);
    for (int32_t i = modelInkRecords(list); i < records; ++i) {
        PlateScreen r;
        std::memcpy(&r, *list + kSpotScreenListHeader + size_t(i) * sizeof r, sizeof r);
        colours.push_back(r.screenId);
    }
    return colours;
}

namespace {
// The printer data's complete separation screen sets as presets, sorted: a new Handle, the
// caller's, or null when the store has none.
Handle screenPresetsOf(Handle store) {
    Handle presets = nullptr;
    PrinterRecordD d;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d)) return presets;
    const uint32_t limit = BlockStoreRecordCount(store);
    ScreenChainRecord screen;
    uint32_t steps = 0;
    for (uint16_t id = d.lastScreen; id && steps < limit && readPrinterRecord(store, id, &screen);
         id = screen.previous, ++steps) {
        if (screen.kind != kScreenSetRecord) continue;
        const ScreenPreset preset = presetOfScreenSet(store, screen);
        bool complete = true;
        for (Fixed f : preset.frequencies) complete = complete && f != 0;
        if (complete) insertPreset(presets, preset);
    }
    return presets;
}
}  // namespace

void buildScreenSetCache(OutputSetup& setup) {
    if (setup.screenPresetsBuilt) return;
    setup.screenPresetsBuilt = true;
    setup.screenPresets = screenPresetsOf(setup.printerData);
}

Fixed presetFrequencyAt(Handle store, int32_t dotsPerInch) {
    Handle presets = screenPresetsOf(store);
    if (!presets) return 0;
    Fixed frequency = 0;
    const int32_t count = HandleSize(presets) / int32_t(sizeof(ScreenPreset));
    for (int32_t i = 0; i < count && !frequency; ++i) {
        const ScreenPreset& preset = HandleAs<ScreenPreset>(presets)[i];
        if (preset.dotsPerInch == dotsPerInch) frequency = preset.linesPerInch;
    }
    HandleDispose(presets);
    return frequency;
}

void disposeScreenPresets(OutputSetup& setup) {
    HandleDisposeClear(&setup.screenPresets);
    setup.screenPresetsBuilt = false;
}

PlateScreens::PlateScreens(Handle (*preferences)()) : preferences_(preferences ? preferences : appPreferences) {}

Fixed PlateScreens::defaultAngle(int32_t plate) const {
    const Handle prefs = preferences_();
    Fixed angle = 0;
    if (!prefs || plate < 0 || plate >= kProcessPlates || HandleSize(prefs) < (plate + 1) * int32_t(sizeof angle))
        return 0;
    std::memcpy(&angle, *prefs + plate * sizeof angle, sizeof angle);
    return angle;
}

constexpr Fixed kDefaultScreenFrequency = 60 << 16;

int32_t PlateScreens::defaultPlateScreen(int32_t mode, int32_t plate, bool secondSet, PlateScreen* out) {
    if (mode != kDefaultScreenInto && mode != kDefaultScreenStore) return mode - 3;
    OutputSetup* setup = setupWithSettings();
    PlateScreen def;
    if (!setup || !storedRecord(*setup, plate, secondSet, &def)) return kPlateScreenRefused;
    def.frequencyMode = def.angleMode = def.screenFunction = 0;
    def.frequency = def.angle = 0;
    if (plate < kProcessPlates) {
        buildScreenSetCache(*setup);
        if (const ScreenPreset* preset = matchingPreset(*setup)) {
            def.frequency = preset->frequencies[plate];
            def.angle = preset->angles[plate];
        } else {
            def.frequency = setup->printSettings->halftoneFrequency;
            // Settings without a frequency (none, or below it) take the device's default,
            // 60 lines without one: a screen of no frequency cannot be set.
            if (def.frequency <= 0)
                def.frequency = setup->device && setup->device->defaultFrequency > 0 ? setup->device->defaultFrequency
                                                                                       : kDefaultScreenFrequency;
            def.angle = defaultAngle(plate);
        }
    }
    if (mode == kDefaultScreenInto) {
        if (out) *out = def;
    } else {
        storeRecord(*setup, plate, secondSet, def);
    }
    return 0;
}

int32_t PlateScreens::getPlateScreen(int32_t plate, bool secondSet, PlateScreen* out) {
    OutputSetup* setup = setupWithSettings();
    PlateScreen screen, def;
    if (!setup || !storedRecord(*setup, plate, secondSet, &screen)) return kPlateScreenRefused;
    // A spot plate follows the effective screen of its process plate.
    const int32_t result = plate < kProcessPlates ? defaultPlateScreen(kDefaultScreenInto, plate, secondSet, &def)
                                                  : getPlateScreen(screen.plateIndex, secondSet, &def);
    if (result < 0) return result;
    if (screen.frequencyMode == kScreenModeDefault) screen.frequency = def.frequency;
    if (screen.angleMode == kScreenModeDefault) screen.angle = def.angle;
    if (screen.screenFunction == 0) screen.screenFunction = def.screenFunction;
    if (out) *out = screen;
    return screen.screenFunction;
}

int32_t PlateScreens::setPlateScreenField(int32_t kind, int32_t plate, bool secondSet, const PlateScreen& given) {
    if (kind < kScreenFieldPlateIndex || kind > kScreenFieldSetting) return kind - 4;
    OutputSetup* setup = setupWithSettings();
    PlateScreen stored;
    if (!setup || !storedRecord(*setup, plate, secondSet, &stored)) return kPlateScreenRefused;
    const bool process = plate < kProcessPlates;
    // The mode and value a frequency or an angle is stored with: a value the user sets to
    // exactly the default follows the default from then on. The record is packed: its
    // fields are passed and answered by value.
    struct ModeAndValue {
        uint8_t mode;
        Fixed value;
    };
    const auto followed = [process](uint8_t givenMode, Fixed givenValue, Fixed defaultValue) {
        const uint8_t mode = process && givenMode == kScreenModeOwn && givenValue == defaultValue ? kScreenModeDefault : givenMode;
        return ModeAndValue{mode, mode == kScreenModeDefault ? (process ? defaultValue : 0) : givenValue};
    };
    // The default of the process plate the stored record follows.
    const auto defaultOfPlate = [&] {
        PlateScreen def;
        defaultPlateScreen(kDefaultScreenInto, stored.plateIndex, secondSet, &def);
        return def;
    };
    switch (kind) {
    case kScreenFieldPlateIndex: {
        // An index above 3 means black: it is compared as stored, so that a plate already
        // following black keeps its own screen.
        const uint8_t index = given.plateIndex >= kProcessPlates ? kProcessPlates - 1 : given.plateIndex;
        if (index == stored.plateIndex) return 0;
        stored.plateIndex = index;
        stored.frequencyMode = stored.angleMode = stored.screenFunction = 0;
        stored.frequency = stored.angle = 0;
        break;
    }
    case kScreenFieldFrequency: {
        const ModeAndValue set = followed(given.frequencyMode, given.frequency, defaultOfPlate().frequency);
        stored.frequencyMode = set.mode;
        stored.frequency = set.value;
        break;
    }
    case kScreenFieldAngle: {
        const ModeAndValue set = followed(given.angleMode, given.angle, defaultOfPlate().angle);
        stored.angleMode = set.mode;
        stored.angle = set.value;
        break;
    }
    case kScreenFieldFunction:
        stored.screenFunction = given.screenFunction;
        break;
    default:
        stored.setting = given.setting;
        break;
    }
    storeRecord(*setup, plate, secondSet, stored);
    return 0;
}

int32_t PlateScreens::resetProcessScreens(bool secondSet) {
    int32_t result = 0;
    for (int32_t plate = 0; plate < kProcessPlates; ++plate) {
        const int32_t r = defaultPlateScreen(kDefaultScreenStore, plate, secondSet, nullptr);
        if (r && !result) result = r;
    }
    return result;
}

int32_t PlateScreens::resetSpotScreens() {
    OutputSetup* setup = setupWithSettings();
    if (!setup) return kPlateScreenRefused;
    const int32_t count = plateTableRecords(setup->spotScreens);
    for (int32_t i = 0; i < count; ++i)
        if (defaultPlateScreen(kDefaultScreenStore, kFirstSpotPlate + i, true, nullptr) < 0) break;
    return 0;
}

int32_t writePlateScreen(int32_t plate, uint32_t mode, bool alternate, PlateScreen* record) {
    PlateScreens screens;
    switch (mode) {
    case kPlateScreenInherited:
        return screens.defaultPlateScreen(kDefaultScreenInto, plate, alternate, record);
    case kPlateScreenReset:
        return screens.defaultPlateScreen(kDefaultScreenStore, plate, alternate, nullptr);
    case kPlateScreenEffective:
        return screens.getPlateScreen(plate, alternate, record);
    default:
        break;
    }
    constexpr uint32_t kWriteBits = kPlateScreenWriteProcess | kPlateScreenWriteFrequency | kPlateScreenWriteAngle |
                                    kPlateScreenWriteFunction | kPlateScreenWriteOmit;
    if (!record || mode == 0 || (mode & ~kWriteBits)) return kPlateScreenRefused;
    // Each writing bit is one field kind, from the process screen (bit 3, kind 4) on.
    for (int32_t kind = kScreenFieldPlateIndex; kind <= kScreenFieldSetting; ++kind) {
        if (!(mode & (kPlateScreenWriteProcess << (kind - kScreenFieldPlateIndex)))) continue;
        const int32_t result = screens.setPlateScreenField(kind, plate, alternate, *record);
        if (result < 0) return result;
    }
    return 0;
}

int32_t resetPlateScreens(uint32_t which) {
    int32_t result = 0;
    PlateScreens screens;
    if (which & kResetFirstProcessSet) result = screens.resetProcessScreens(false);
    if ((which & kResetSecondProcessSet) && result >= 0) result = screens.resetProcessScreens(true);
    if ((which & kResetPlateTable) && result >= 0) result = screens.resetSpotScreens();
    return result;
}
