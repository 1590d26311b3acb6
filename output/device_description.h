// The chosen printer's device record (output/output_job.h) filled from a printer
// description of the description table: its paper sizes, custom paper, language level,
// paper length limit, resolutions and default screen; and the tests the print dialog's
// pages make of it.
#pragma once

#include <cstdint>

#include "output/output_job.h"
#include "output/sheet_placement.h"
#include "toolbox/record_layout.h"

// One resolution record of the device (52 bytes, the first field the resolution).
#define DEVICE_RESOLUTION_FIELDS(FIELD)    \
    FIELD(resolution, 0, int16_t, swap)    \
    FIELD(frequency, 2, Fixed, swap)       \
    FIELD(reserved, 6, uint8_t[46], keep)
GALLEY_RECORD(DeviceResolution, 52, DEVICE_RESOLUTION_FIELDS)

// State flags of the device record beyond the paper ones (output/sheet_placement.h).
constexpr uint32_t kDeviceLevelAbove1 = 1u << 4;
constexpr uint32_t kDeviceLevel3 = 1u << 10;
constexpr uint32_t kDeviceLevel2 = 1u << 11;

// Loads the description of that display name into the table's loaded description and
// fills the record from it; false, leaving the record empty, when none is found.
bool loadDeviceDescription(const char* name, OutputDeviceRecord* device);
// The screen names (the screen procedures) of the description the device was loaded from,
// distinct and sorted (collectOptionNames): a new handle, the caller's, of a 16-bit count
// and that many zero-terminated names; none when the description lists no screen or the
// device holds none.
Handle listScreenNames(const OutputDeviceRecord* device);
// The device's resolution records in ascending order of resolution.
void prepareResolutionList(OutputDeviceRecord* device);
// Whether the job's page (scaled, in its orientation) fits the imageable area of the
// settings' paper across and down.
struct PageFit {
    bool across = false, down = false;
};
PageFit pageFitsPaper(const PrintSettings& settings, const OutputDeviceRecord& device, const SheetDocument& document);
