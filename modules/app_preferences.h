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
// Byte 30, bit 0x20: live drags; the 16-bit word at 80 is how long (ticks) the mouse must
// rest at a press before the drag goes live.
constexpr int32_t kPrefLiveDragByte = 30;
constexpr uint8_t kPrefLiveDragBit = 0x20;
constexpr int32_t kPrefLiveDragDelay = 80;
// Byte 24, bit 0x80: the pages palette is open (it reopens at the next start).
constexpr int32_t kPrefPagesPaletteOpenByte = 24;
constexpr uint8_t kPrefPagesPaletteOpenBit = 0x80;
// Byte 174, bit 0x08: a proportional picture fit fills the box (the larger scale) instead
// of showing the whole picture.
constexpr int32_t kPrefPictureFitByte = 174;
constexpr uint8_t kPrefPictureFitFillsBit = 0x08;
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
// A point just placed on a shape under construction stays at its place while the mouse
// is within the 16.16 pixel distance at 244 of it, for the ticks (32-bit) at 248 after
// the press, so a shaky click does not pull out its control handles.
constexpr int32_t kPrefPlacedPointHoldPixels = 244;
constexpr int32_t kPrefPlacedPointHoldTicks = 248;

// Further fields of the record that start-up, the preferences file's upgrade and the
// add-on entries below use.
constexpr int32_t kPrefFlags26 = 26;         // bit 2 set at start-up unless bit 7 of word 30
constexpr int32_t kPrefFlags28 = 28;         // bit 13: fallback fonts on
constexpr int32_t kPrefFlags30 = 30;         // bits 4, 5, 7, 8 read at start-up
constexpr int32_t kPrefPrintJobWhole = 156;  // copied into print job records as 16.16
constexpr int32_t kPrefDisplayScale = 176;   // 16.16 display resolution / 72
constexpr int32_t kPrefUpgradeBits = 216;    // bits 0 and 1 taken from the program's record
constexpr int32_t kPrefListRow = 218;        // a 2 becomes 1 on upgrade
constexpr int32_t kPrefCollectOptions = 252;  // the collect command's options, read at start-up
constexpr int32_t kPrefStartupCount = 260;   // 0 or less: the program's own value
constexpr int32_t kPrefUndoListRow = 276;
constexpr int32_t kPrefUndoSteps = 278;
constexpr int32_t kPrefSharedFlags1 = 296;
constexpr int32_t kPrefSharedFlags2 = 300;
constexpr int32_t kPrefSharedFlags3 = 304;
constexpr int32_t kPrefUpgradeWord = 308;
constexpr int32_t kPrefUpgradeByte1 = 312;
constexpr int32_t kPrefUpgradeByte2 = 313;
constexpr uint16_t kPrefFallbackFontsBit = 1u << 13;

// 16-bit words of a record (little-endian, as stored), 0 or nothing outside it.
uint16_t preferenceWord(Handle record, int32_t offset);
void setPreferenceWord(Handle record, int32_t offset, uint16_t value);
// One bit of a flag word, changed alone (read, change, write back).
void setPreferenceBit(Handle record, int32_t offset, int bit, bool on);
bool preferenceBit(Handle record, int32_t offset, int bit);

// The adjustments of a record taken from the preferences file at start-up: a count at
// 260 of 0 or less takes programCount; bit 5 of word 30 is set when bit 4 is clear; bit
// 2 of word 26 is set when bit 7 of word 30 is clear. Answers bit 8 of word 30 (for the
// input service that the input pane also calls).
bool adjustLoadedPreferences(Handle record, int16_t programCount);
// Bytes 0 to 15: the default screen angles (16.16 degrees) of the four process plates. A
// record of an older program, which kept no angles there (all four 0), takes those of the
// program's record, so that screens reset to their defaults get real angles.
constexpr int32_t kPrefScreenAngles = 0;
constexpr int32_t kPrefScreenAngleBytes = 16;
void fillMissingScreenAngles(Handle record, Handle programRecord);
// The collect options saved at 252 taken into collectOptions, bit 0 (a collection running)
// cleared; a record with 0 there (never saved) keeps the program's default options.
void loadCollectOptions(Handle record);

// Add-on entries (slots 3763, 4099 and 3238).
int32_t getFallbackFontsFlag(uint8_t* flagOut);
int32_t setFallbackFontsFlag(int32_t value);
int32_t checkFontArguments(int16_t number, void* pointer);
