// The program's preference record (512 bytes, as stored in resource 'UTIL' 1), kept in a
// Handle that start-up loads and the preference dialogs edit. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

constexpr int32_t kAppPreferencesSize = 512;

// The preference handle; null until start-up has loaded it.
Handle appPreferences();
void setAppPreferences(Handle preferences);
// A byte of the record, 0 while there is none or the offset lies outside it.
uint8_t appPreferenceByte(int32_t offset);

// Byte 24, bit 0x20: live measurements in the item pane.
constexpr int32_t kPrefLiveMeasurementsByte = 24;
constexpr uint8_t kPrefLiveMeasurementsBit = 0x20;
// Byte 24, bit 0x80: the pages palette is open (it reopens at the next start).
constexpr int32_t kPrefPagesPaletteOpenByte = 24;
constexpr uint8_t kPrefPagesPaletteOpenBit = 0x80;
// Byte 216, bit 0x20: selected text may be dragged to move or copy it.
constexpr int32_t kPrefDragTextByte = 216;
constexpr uint8_t kPrefDragTextBit = 0x20;
// Byte 216, bit 0x08: keep backup copies on a save in place; byte 217: how many.
constexpr int32_t kPrefSaveBitsByte = 216;
constexpr uint8_t kPrefBackupsBit = 0x08;
constexpr int32_t kPrefBackupCountByte = 217;
// Byte 216, bit 0x04: automatic save; the 16.16 value at 220: its interval in minutes.
constexpr uint8_t kPrefAutoSaveBit = 0x04;
constexpr int32_t kPrefAutoSaveMinutesOffset = 220;
// The 16.16 value at an offset of the record (host order), 0 while there is none.
int32_t appPreferenceFixed(int32_t offset);
