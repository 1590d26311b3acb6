#include "output/job_plates.h"

#include <cstring>
#include <vector>

#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "output/output_job.h"

namespace {

constexpr int32_t kProcessPlateCount = 4;
constexpr int32_t kListHeader = 4;
constexpr int32_t kRecordBytes = int32_t(sizeof(ScreenRecord));
constexpr uint32_t kGeneralAllProcessPlates = 1u << 0;
constexpr int16_t kProcessKinds[kProcessPlateCount] = {5, 6, 7, 1};
constexpr Fixed kDefaultAngles[kProcessPlateCount] = {105 << 16, 75 << 16, 90 << 16, 45 << 16};

// The byte offset of a spot plate's record in the device's list, or -1; the count never
// reaches past the handle's records.
int32_t spotOffset(const OutputDeviceRecord* device, int32_t plate) {
    const int32_t spot = plate - kProcessPlateCount;
    if (spot < 0 || spot >= spotPlateCount(device)) return -1;
    return kListHeader + spot * kRecordBytes;
}

bool readScreen(int32_t plate, bool secondSet, ScreenRecord* out, const OutputDeviceRecord* device,
                const PrintSettings* settings) {
    if (plate >= 0 && plate < kProcessPlateCount) {
        if (!settings) return false;
        *out = *plateScreen(*settings, secondSet ? 1 : 0, plate);
        return true;
    }
    const int32_t at = spotOffset(device, plate);
    if (at < 0) return false;
    std::memcpy(out, *device->spotScreens + at, sizeof *out);
    return true;
}

void storeScreen(int32_t plate, bool secondSet, const ScreenRecord& record, OutputDeviceRecord* device,
                 PrintSettings* settings) {
    if (plate >= 0 && plate < kProcessPlateCount) {
        *plateScreen(*settings, secondSet ? 1 : 0, plate) = record;
        return;
    }
    const int32_t at = spotOffset(device, plate);
    if (at >= 0) std::memcpy(*device->spotScreens + at, &record, sizeof record);
}

}  // namespace

void updateSpotPlateScreens(OutputDeviceRecord* device, ColourTable* table) {
    if (!device) return;
    std::vector<ScreenRecord> kept;
    const int32_t held = spotPlateCount(device);
    std::vector<ScreenRecord> old(size_t(held > 0 ? held : 0));
    if (held > 0) std::memcpy(old.data(), *device->spotScreens + kListHeader, old.size() * sizeof(ScreenRecord));
    if (table) {
        PlateInfo info;
        int32_t steps = 0;
        const int32_t limit = highestColourId(table) + 2;
        for (int16_t id = firstColourId(table, 0); id != -4 && steps <= limit; id = nextColourId(table, 0, id), ++steps) {
            if (!colourPlateInfo(table, id, &info)) continue;
            const int16_t plate = info.plateId;
            if (plate != id || !info.spot) continue;
            ScreenRecord record{};
            record.screenId = id;
            record.plateIndex = kProcessPlateCount - 1;
            for (const ScreenRecord& r : old)
                if (r.screenId == id) record = r;
            kept.push_back(record);
        }
    }
    const int32_t size = kListHeader + int32_t(kept.size()) * kRecordBytes;
    if (!device->spotScreens) device->spotScreens = HandleNewClear(size);
    else if (HandleSetSizeChecked(device->spotScreens, size) != noErr) return;
    if (!device->spotScreens) return;
    const uint32_t count = uint32_t(kept.size());
    std::memcpy(*device->spotScreens, &count, sizeof count);
    if (!kept.empty()) std::memcpy(*device->spotScreens + kListHeader, kept.data(), kept.size() * sizeof(ScreenRecord));
}

int32_t spotPlateCount(const OutputDeviceRecord* device) {
    if (!device || !device->spotScreens) return 0;
    const int32_t size = HandleSize(device->spotScreens);
    if (size < kListHeader) return 0;
    uint32_t count = 0;
    std::memcpy(&count, *device->spotScreens, sizeof count);
    const uint32_t held = uint32_t((size - kListHeader) / kRecordBytes);
    return int32_t(count < held ? count : held);
}

int32_t plateKind(int32_t plate, const ScreenRecord& screen) {
    if (plate >= 0 && plate < kProcessPlateCount) return kProcessKinds[plate];
    const int16_t id = screen.screenId;
    return id;
}

int32_t nextPlate(int32_t current, int16_t screenId, int32_t walk, ScreenRecord* out, const OutputDeviceRecord* device,
                  const PrintSettings* settings) {
    if (!settings) return kPlateWalkEnd;
    const int32_t last = walk == kPlateWalkProcess ? kProcessPlateCount - 1 : kProcessPlateCount - 1 + spotPlateCount(device);
    int32_t plate = current + 1;
    if (current < 0 && walk == kPlateWalkProcess && !(settings->generalFlags & kGeneralAllProcessPlates)) plate = 3;
    ScreenRecord screen;
    for (; plate <= last; ++plate) {
        if (!readScreen(plate, false, &screen, device, settings)) return kPlateWalkEnd;
        if (walk == kPlateWalkFind && screen.screenId != screenId) continue;
        if (out) *out = screen;
        return plate;
    }
    return kPlateWalkEnd;
}

int32_t writePlateScreen(int32_t plate, int32_t mode, bool secondSet, ScreenRecord* record, OutputDeviceRecord* device,
                         PrintSettings* settings) {
    ScreenRecord stored;
    if (!record || !readScreen(plate, secondSet, &stored, device, settings)) return -1;
    if (mode & kPlateRead) {
        *record = stored;
        return plateKind(plate, stored);
    }
    if (mode & kPlateWriteIndex) {
        // A spot plate follows one of the four process plates; any other index is refused.
        const uint8_t index = record->plateIndex;
        if (index >= kProcessPlateCount) return -1;
        stored.plateIndex = index;
    }
    if (mode & kPlateWriteFrequency) {
        stored.frequencyMode = record->frequencyMode;
        stored.frequency = record->frequency;
    }
    if (mode & kPlateWriteAngle) {
        stored.angleMode = record->angleMode;
        stored.angle = record->angle;
    }
    if (mode & kPlateWriteFunction) stored.screenFunction = record->screenFunction;
    if (mode & kPlateWritePrintState) stored.setting = record->setting;
    storeScreen(plate, secondSet, stored, device, settings);
    return plateKind(plate, stored);
}

void resetPlateScreens(int32_t mask, OutputDeviceRecord* device, PrintSettings* settings) {
    if (!settings) return;
    ScreenRecord screen;
    for (bool second : {false, true}) {
        if (!(mask & (second ? kResetSecondProcess : kResetFirstProcess))) continue;
        for (int32_t plate = 0; plate < kProcessPlateCount; ++plate) {
            readScreen(plate, second, &screen, device, settings);
            screen.plateIndex = uint8_t(plate);
            screen.frequencyMode = screen.angleMode = screen.screenFunction = 0;
            screen.frequency = settings->halftoneFrequency;
            screen.angle = kDefaultAngles[plate];
            storeScreen(plate, second, screen, device, settings);
        }
    }
    if (!(mask & kResetSpot)) return;
    // A spot plate's default follows the screen of its process plate.
    for (int32_t plate = kProcessPlateCount; plate < kProcessPlateCount + spotPlateCount(device); ++plate) {
        readScreen(plate, false, &screen, device, settings);
        screen.frequencyMode = screen.angleMode = screen.screenFunction = 0;
        screen.frequency = screen.angle = 0;
        storeScreen(plate, false, screen, device, settings);
    }
}
