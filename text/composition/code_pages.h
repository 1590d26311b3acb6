// Single characters between the 16-bit form of stories and the single-byte code pages of
// documents: the byte order of the document chooses the side (Mac Roman for 'MM', the
// Windows character set for 'II'), and some scripts go through the text-encoding
// converter instead of the built-in tables.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// The program's default script, which script code -1 stands for (set at start-up; Roman
// until then).
int8_t defaultScriptCode();
void setDefaultScriptCode(int8_t script);

// The script codes that the converter path serves.
constexpr int8_t kScriptUsesConverterEntry2 = 20;
constexpr int8_t kScriptBytesFromTables = 57;  // characters by entry 1, bytes by the tables
constexpr int8_t kFirstConverterScript = 20;
constexpr int8_t kLastConverterScript = 57;

// The character of the bytes 0x80 to 0xFF of a side.
const uint16_t* upperHalfTable(ByteOrderWord byteOrder);
// The converter's encoding of entry 1 or 2 for a side.
int32_t codePageConverterEncoding(int entry, ByteOrderWord byteOrder);

uint8_t codePageOfChar(uint16_t character, int8_t script, ByteOrderWord byteOrder);
uint16_t charOfCodePage(uint8_t byte, int8_t script, ByteOrderWord byteOrder);
// The two above over count values in order; nothing when count <= 0.
void codePageOfText(const uint16_t* characters, uint8_t* bytes, int32_t count, int8_t script,
                    ByteOrderWord byteOrder);
void textOfCodePage(const uint8_t* bytes, uint16_t* characters, int32_t count, int8_t script,
                    ByteOrderWord byteOrder);
