// The defaults of the next new layout (resource 'UTIL' 2 of the preferences): page size,
// margins, columns, facing pages, the measurement units and unit factors that rulers use
// without a document, and the last-used layout type. One record, kept locked for the run.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

constexpr FourCharCode kDefaultsResourceType = fourCC("UTIL");
constexpr int16_t kNewLayoutDefaultsId = 2;
// The whole document preference record.
constexpr int32_t kNewLayoutDefaultsSize = 492;

// Byte offsets of the record.
enum : int32_t {
    kDefaultsKindWord = 0,
    kDefaultsFlags = 4,        // 16 bits; bit 3 facing pages
    kDefaultsColumns = 12,     // i16
    kDefaultsPageHeight = 16,  // Fixed
    kDefaultsPageWidth = 20,
    kDefaultsTopMargin = 24,
    kDefaultsBottomMargin = 28,
    kDefaultsLeftMargin = 32,
    kDefaultsRightMargin = 36,
    kDefaultsGutter = 40,
    kDefaultsHorizontalUnit = 52,  // byte
    kDefaultsVerticalUnit = 53,    // byte
    kDefaultsUnitFactorA = 88,     // Fixed: units 3 and 4
    kDefaultsUnitFactorB = 92,     // Fixed: unit 6
    kDefaultsUnitFactorC = 304,    // Fixed: unit 10
    kDefaultsLastLayoutType = 388, // i32
};
constexpr uint16_t kDefaultsFacingPagesBit = 0x0008;
// The automatic-text-box default: bit 3 of the 16-bit word at offset 24 of the preferences.
constexpr int32_t kPrefAutoTextBoxWord = 24;
constexpr uint16_t kPrefAutoTextBoxBit = 0x0008;

// The record; null until start-up loads it.
Handle newLayoutDefaults();
void setNewLayoutDefaults(Handle defaults);
// Loads 'UTIL' 2 (made and reset when missing) and keeps it locked.
Handle loadNewLayoutDefaults();
// Kind word and vertical unit 0, page 612 by 792 points.
void resetNewLayoutDefaults(Handle defaults);
// Writes the record back to its resource file, when it has one.
void saveNewLayoutDefaults();

// Reads and writes of the record's fields; reads give 0 without a record.
int32_t defaultsLong(int32_t offset);
int16_t defaultsWord(int32_t offset);
uint8_t defaultsByte(int32_t offset);
void setDefaultsLong(int32_t offset, int32_t value);
void setDefaultsWord(int32_t offset, int16_t value);
void setDefaultsByte(int32_t offset, uint8_t value);
