// The plates of a job as its set-up pages see them: the four process plates, whose screens
// are the settings' (first set, or the second), then the device's spot plates, whose screens
// are the records of the device's spot screen list. Walks, reads and writes the plates'
// screens and print states, and resets them to their defaults.
#pragma once

#include <cstdint>

#include "output/print_settings.h"

struct OutputDeviceRecord;

// The walks of nextPlate: process plates only, process plates then spot plates (1 and 2),
// and the plate whose screen id is the one asked for.
enum : int32_t { kPlateWalkProcess = 0, kPlateWalkAll = 1, kPlateWalkAllSix = 2, kPlateWalkFind = 3 };
constexpr int32_t kPlateWalkEnd = -1;
// The plate after `current` (-1 for the first) in the walk, or -1 at the end; with a
// record it also reads that plate's screen. The process walk starts at plate 0, or at
// plate 3 (black) when the settings' first general flag is clear.
int32_t nextPlate(int32_t current, int16_t screenId, int32_t walk, ScreenRecord* out, const OutputDeviceRecord* device,
                  const PrintSettings* settings);
class ColourTable;
// Brings the device's spot screen list in line with the table's colours that print on a
// plate of their own: a colour's record stays (with its screen), a new colour gets a record
// that follows the black plate's screen, and records of colours gone are dropped.
void updateSpotPlateScreens(OutputDeviceRecord* device, ColourTable* table);
// The number of spot plates in the device's list (its count held to the handle's records).
int32_t spotPlateCount(const OutputDeviceRecord* device);

// What writePlateScreen reads or writes of a plate's screen.
enum : int32_t {
    kPlateRead = 4,
    kPlateWriteIndex = 8,
    kPlateWriteFrequency = 16,
    kPlateWriteAngle = 32,
    kPlateWriteFunction = 64,
    kPlateWritePrintState = 128,
};
// Reads (kPlateRead) the plate's screen into record or writes the given parts of record
// into it; answers the plate's kind (5, 6, 7 for process plates 0 to 2, 1 for black, the
// spot colour's id) or -1 for a plate that does not exist or a process plate index past
// the four (nothing is written then).
int32_t writePlateScreen(int32_t plate, int32_t mode, bool secondSet, ScreenRecord* record, OutputDeviceRecord* device,
                         PrintSettings* settings);
int32_t plateKind(int32_t plate, const ScreenRecord& screen);

// Mask of resetPlateScreens: process plates of the first set, of the second, spot plates.
enum : int32_t { kResetFirstProcess = 1, kResetSecondProcess = 2, kResetSpot = 4 };
void resetPlateScreens(int32_t mask, OutputDeviceRecord* device, PrintSettings* settings);
