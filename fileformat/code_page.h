// The character sets of documents: the Mac-to-Windows and Windows-to-Mac translation
// tables (resources 'CONV' 5 and 8, installed at start-up), the conversion of strings
// between the Mac form (a length byte, Mac characters) and the host form (NUL-terminated,
// Windows characters), and the Windows character set as 16-bit Unicode code units.
#pragma once

#include <cstdint>

#include "toolbox/text_string.h"

// Directions of a conversion.
constexpr int kFromMacForm = 1;  // length-prefixed Mac text to NUL-terminated host text
constexpr int kToMacForm = 0;
// String forms of the clamping routines.
constexpr int kLengthPrefixedForm = 1;
constexpr int kNulTerminatedForm = 0;

// Installs the two 256-byte tables; they must stay valid for the program's life. Until
// they are installed, both tables map every code to itself.
void setCodePageTables(const uint8_t* macToWindows, const uint8_t* windowsToMac);
const uint8_t* macToWindowsTable();
const uint8_t* windowsToMacTable();

// Direction 1: a length-prefixed Mac string becomes a NUL-terminated Windows string in
// the same bytes; direction 0 the reverse (a host text longer than 255 characters is cut
// to 255).
void convertStringForm(uint8_t* buffer, int direction);
// convertStringForm on a field of `size` bytes, the string first cut to fit the field in
// the form of the direction's source.
void convertStringField(uint8_t* field, int32_t size, int direction);
// Direction 0 of convertStringForm; the character count.
int toMacPascalString(uint8_t* buffer);
// Cuts a string to fit `limit` bytes: -1 when it cut, else 0.
int16_t clampString(uint8_t* buffer, int limit, int form);
// Length-prefixed strings one after another to NUL-separated ones (true) or back;
// characters are not translated. Answers 1.
int convertStringListForm(uint8_t* buffer, int32_t byteCount, bool toNulSeparated);
void convertStringObject(StringBuffer& text, int direction);
int16_t clampStringObject(StringBuffer& text, int limit, int form);

// The length of the string at `buffer` in the given form, looking at no more than
// `room` bytes: a length-prefixed string's length byte, or the characters before the
// NUL (room when there is none).
int32_t stringLengthIn(const uint8_t* buffer, int32_t room, int form);

// The Windows character set against Unicode: the code unit of a character, and the
// character of a code unit ('?' when the set has none).
uint16_t unicodeOfWindowsChar(uint8_t c);
uint8_t windowsCharOfUnicode(uint16_t unit);
// The character of a Unicode code point in the Windows character set; false when the set
// has none.
bool windowsCharOfCodePoint(uint32_t codePoint, uint8_t* out);
