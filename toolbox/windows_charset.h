// The program's code page, the Windows character set (Windows-1252), against Unicode:
// shared by the document codec and the text that device contexts draw.
#pragma once

#include <cstdint>

// The code unit of a character; the five codes of 0x80 to 0x9F that the set leaves
// unassigned keep their own value, as the system's converter does.
uint16_t unicodeOfWindowsChar(uint8_t c);
// The character of a code unit ('?' when the set has none).
uint8_t windowsCharOfUnicode(uint16_t unit);
// The character of a Unicode code point; false when the set has none.
bool windowsCharOfCodePoint(uint32_t codePoint, uint8_t* out);
