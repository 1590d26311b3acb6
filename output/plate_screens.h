// The halftone screens of a job's plates: the effective screen of a plate, the setting of
// one field with the default rules, and the defaults, which come from the printer's
// separation screens (the screen presets of the job's set-up) when one matches the job's
// resolution and frequency, else from the job's frequency and the preferences' angles.
// The screens live in the current OutputSetup: process plates 0 to 3 in its settings'
// two screen sets, spot plates 4 and up in its spot screen list.
#pragma once

#include <cstdint>
#include <vector>

#include "output/print_settings.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

struct OutputSetup;

// A preset built from one separation screen set of the printer data.
#define SCREEN_PRESET_FIELDS(FIELD)           \
    FIELD(dotsPerInch, 0, int32_t, swap)      \
    FIELD(linesPerInch, 4, Fixed, swap)       \
    FIELD(linesPerInchAgain, 8, Fixed, swap)  \
    FIELD(frequencies, 12, Fixed[4], swap)    \
    FIELD(angles, 28, Fixed[4], swap)
GALLEY_RECORD(ScreenPreset, 44, SCREEN_PRESET_FIELDS)

constexpr int32_t kProcessPlates = 4;
constexpr int32_t kFirstSpotPlate = 4;
// The plate table (the spot screen list): a 32-bit count of spot plates, then the records:
// first those of the output model's inks (the six-colour model's, when the job's colour
// space is in it), then the spot plates' (the last `count` records).
constexpr int32_t kSpotScreenListHeader = 4;
// The records of the spot plates: the count, held to the records the handle holds.
int32_t spotScreenRecords(Handle list);
// Every record the table holds, model inks and spot plates, never past the handle's end.
int32_t plateTableRecords(Handle list);
// The records of the model's inks: those before the spot plates.
int32_t modelInkRecords(Handle list);
// The colours of the spot plates' records, in the table's order.
std::vector<int16_t> spotPlateColours(Handle list);

// What a plate operation answers when there is no current set-up with settings, or when
// the plate is negative or beyond the spot list's count.
constexpr int32_t kPlateScreenRefused = paramErr;

// The fields that setPlateScreenField sets.
enum : int32_t {
    kScreenFieldPlateIndex = 4,
    kScreenFieldFrequency = 5,
    kScreenFieldAngle = 6,
    kScreenFieldFunction = 7,
    kScreenFieldSetting = 8,
};
// defaultPlateScreen's modes.
constexpr int32_t kDefaultScreenInto = 1;
constexpr int32_t kDefaultScreenStore = 3;
// A frequency or angle mode: 0 follows the default, 2 the user's own value.
constexpr uint8_t kScreenModeDefault = 0;
constexpr uint8_t kScreenModeOwn = 2;

class PlateScreens {
public:
    // preferences: the program's preference handle (its first four 16.16 words are the
    // default angles of plates 0 to 3); appPreferences unless a caller gives another.
    explicit PlateScreens(Handle (*preferences)() = nullptr);

    int32_t defaultPlateScreen(int32_t mode, int32_t plate, bool secondSet, PlateScreen* out);
    // The effective screen; answers its screen function in the low byte.
    int32_t getPlateScreen(int32_t plate, bool secondSet, PlateScreen* out);
    int32_t setPlateScreenField(int32_t kind, int32_t plate, bool secondSet, const PlateScreen& given);
    int32_t resetProcessScreens(bool secondSet);
    int32_t resetSpotScreens();

private:
    Fixed defaultAngle(int32_t plate) const;
    Handle (*preferences_)();
};

// writePlateScreen's modes: 1 the plate's inherited screen into the record, 2 the plate
// back to its inherited screen, 4 its effective screen into the record; the writing bits
// store fields of the record, in this order: the process screen it follows, the frequency,
// the angle, the spot function, the omit code.
enum : uint32_t {
    kPlateScreenInherited = 1,
    kPlateScreenReset = 2,
    kPlateScreenEffective = 4,
    kPlateScreenWriteProcess = 0x08,
    kPlateScreenWriteFrequency = 0x10,
    kPlateScreenWriteAngle = 0x20,
    kPlateScreenWriteFunction = 0x40,
    kPlateScreenWriteOmit = 0x80,
};
// Reads or writes plate's screen record on the current output set-up; alternate picks the
// second process set (which stands for the first under general flag 14). Negative when
// the set-up or the plate is missing or the mode is none of these.
int32_t writePlateScreen(int32_t plate, uint32_t mode, bool alternate, PlateScreen* record);
// writePlateScreen's reset for every plate of the chosen sets: bit 0 the first process
// set, bit 1 the second, bit 2 every record of the plate table.
enum : uint32_t { kResetFirstProcessSet = 1, kResetSecondProcessSet = 2, kResetPlateTable = 4 };
int32_t resetPlateScreens(uint32_t which);

// Builds the set-up's preset table from its printer data once (a missing store or record
// D leaves it empty); the table is a Handle of ScreenPreset in ascending order of dots,
// then lines per inch.
void buildScreenSetCache(OutputSetup& setup);
// The set frequency of the first of those presets at that resolution, or 0 when none is:
// the frequency a description's device takes as its default.
Fixed presetFrequencyAt(Handle store, int32_t dotsPerInch);
void disposeScreenPresets(OutputSetup& setup);
