#include "output/plate_screen_set.h"

#include <cstring>
#include <vector>

#include "colour/colour_space_stack.h"
#include "modules/hook_bus.h"
#include "output/job_plates.h"
#include "toolbox/memory.h"

namespace {

constexpr int16_t kProcessColours[kProcessPlates] = {5, 6, 7, 1};
constexpr uint32_t kGeneralCmykBits = (1u << 12) | (1u << 14) | (1u << 15);

const PrintSettings* currentSettings() {
    const OutputSetup* setup = currentOutputSetup();
    return setup ? setup->printSettings : nullptr;
}

struct HookBlock {
    uint32_t words[2] = {};
    uint32_t third = 0;
    uint32_t fourth = 0;
};

}  // namespace

uint8_t modulePlateSetting(int16_t colourId, uint8_t fallback) {
    if (countHookHandlers(kHookPlateSetting) == 0) return fallback;
    PlateSettingAsk ask;
    ask.colourId = colourId;
    ask.setting = kNoPlateSettingAnswer;
    struct {
        uint32_t words[2] = {};
        PlateSettingAsk* ask = nullptr;
    } block;
    block.ask = &ask;
    callHookHandlers(kHookReverseModules, kHookPlateSetting, &block, 0, nullptr);
    const uint8_t answer = ask.setting;
    return answer == kNoPlateSettingAnswer ? fallback : answer;
}

bool PlateScreenSet::readsSecondSet(const PrintSettings& s) {
    return (s.outputFlags & kOutputSeparations || s.generalFlags & kGeneralCmykBits) &&
           !(s.outputFlags & kOutputSpotsAsProcess);
}

bool PlateScreenSet::writesSecondSet(const PrintSettings& s) {
    return (s.outputFlags & kOutputSeparations) || readsSecondSet(s);
}

int32_t PlateScreenSet::screen(int32_t kind, int32_t plate, PlateScreen* out) {
    const PrintSettings* s = currentSettings();
    if (!s || (kind != 1 && kind != 2)) return kPlateScreenRefused;
    const bool second = readsSecondSet(*s);
    return writePlateScreen(plate, kind == 1 ? kPlateScreenInherited : kPlateScreenEffective, second, out);
}

int32_t PlateScreenSet::setScreenField(int32_t kind, int32_t plate, const PlateScreen& record) {
    const PrintSettings* s = currentSettings();
    if (!s || kind < 3 || kind > kScreenFieldSetting) return kPlateScreenRefused;
    const bool second = writesSecondSet(*s);
    if (kind == 3) return writePlateScreen(plate, kPlateScreenReset, second, nullptr);
    // Kinds 4 to 8 are the writing bits from the process screen's on.
    PlateScreen given = record;
    return writePlateScreen(plate, kPlateScreenWriteProcess << (kind - kScreenFieldPlateIndex), second, &given);
}

int32_t PlateScreenSet::resetScreens(uint32_t flags) {
    return resetPlateScreens(flags & (kResetFirstProcessSet | kResetSecondProcessSet | kResetPlateTable));
}

int32_t PlateScreenSet::plateOfColour(int16_t colourId, PlateScreen* out) {
    const OutputSetup* setup = currentOutputSetup();
    if (!setup || !setup->printSettings) return -1;
    const int32_t last = kProcessPlates - 1 + plateTableRecords(setup->spotScreens);
    PlateScreen screen;
    for (int32_t plate = 0; plate <= last; ++plate) {
        if (screens_.getPlateScreen(plate, true, &screen) < 0) return -1;
        const int16_t id = plate < kProcessPlates ? kProcessColours[plate] : int16_t(screen.screenId);
        if (id != colourId) continue;
        if (out) *out = screen;
        return plate;
    }
    return -1;
}

void PlateScreenSet::askModuleSettings() {
    const OutputSetup* setup = currentOutputSetup();
    if (!setup || !setup->printSettings || countHookHandlers(kHookPlateSetting) == 0) return;
    const int32_t last = kProcessPlates - 1 + plateTableRecords(setup->spotScreens);
    for (int32_t plate = 0; plate <= last; ++plate) {
        PlateScreen screen;
        if (screens_.getPlateScreen(plate, true, &screen) < 0) return;
        const int16_t id = plate < kProcessPlates ? kProcessColours[plate] : int16_t(screen.screenId);
        screen.setting = modulePlateSetting(id, screen.setting);
        screens_.setPlateScreenField(kScreenFieldSetting, plate, true, screen);
    }
}

void PlateScreenSet::reportPlates() {
    const OutputSetup* setup = currentOutputSetup();
    if (!setup || !setup->printSettings || countHookHandlers(kHookJobPlates) == 0) return;
    const int32_t records = plateTableRecords(setup->spotScreens);
    std::vector<PlateReportEntry> entries;
    auto add = [&](int16_t id, uint8_t setting) {
        PlateReportEntry e;
        e.colourId = id;
        e.setting = setting;
        entries.push_back(e);
    };
    PlateScreen screen;
    for (int32_t plate = kProcessPlates; plate < kProcessPlates + records; ++plate)
        if (screens_.getPlateScreen(plate, true, &screen) >= 0) add(screen.screenId, screen.setting);
    for (int32_t plate = 0; plate < kProcessPlates; ++plate)
        if (screens_.getPlateScreen(plate, true, &screen) >= 0) add(kProcessColours[plate], screen.setting);
    Handle list = HandleNewClear(int32_t(entries.size() * sizeof(PlateReportEntry)));
    if (!list) return;
    if (!entries.empty()) std::memcpy(*list, entries.data(), entries.size() * sizeof(PlateReportEntry));
    HookBlock block;
    block.third = uint32_t(entries.size());
    block.fourth = list.ref();
    callHookHandlers(kHookReverseModules, kHookJobPlates, &block, 0, nullptr);
    HandleDispose(list);
}

void PlateScreenSet::storeSpotScreens(ColourTable* table) {
    OutputSetup* setup = currentOutputSetup();
    if (!setup) return;
    buildPlateList(kPlateListStore, table, 0, &setup->spotScreens);
    reportPlates();
}

PlateScreenSet& plateScreenTable() {
    static PlateScreenSet table;
    return table;
}
