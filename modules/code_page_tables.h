// The character tables of the text code, built once at start-up from the program's 'CONV'
// and 'DLMT' resources: for the default code page and each code page 101 to 199 a letter
// table, a second and a third conversion table, a class table of bit flags, a delimiter
// table and four maps, each 256 bytes indexed by the character code. Entry 0 of each row
// is the default code page, entry n - 100 code page n; a null entry is a table the code
// page does not have. The resource tables stay loaded and locked while the tables live.
// Window thread only.
#pragma once

#include <array>
#include <cstdint>

#include "toolbox/types.h"

constexpr int kCodePageEntries = 100;
constexpr int16_t kFirstCodePage = 101;
constexpr int16_t kLastCodePage = 199;

enum CodePageTableRow : int {
    kLetterTables,
    kSecondConversionTables,
    kThirdConversionTables,
    kClassTables,
    kDelimiterTables,
    kMap1Tables,
    kMap2Tables,
    kMap3Tables,
    kMap4Tables,
    kCodePageTableRows
};

// Class bits, one byte per character.
enum : uint8_t {
    kCharClassDigit = 0x02,
    kCharClassLetter = 0x04,
    kCharClassWord = 0x08,       // a digit or a letter
    kCharClassOwnLetter = 0x10,  // the letter table maps the character to itself
    kCharClassOwnSecond = 0x20,  // the second (or third) conversion table does
};

using CodePageTables = std::array<std::array<const uint8_t*, kCodePageEntries>, kCodePageTableRows>;
const CodePageTables& codePageTables();
// A table of a code page (0 the default, else 101 to 199), null when it has none.
const uint8_t* codePageTable(CodePageTableRow row, int16_t codePage);
// 'CONV' 5 and 'CONV' 8 are kept by the document file code (fileformat/code_page_resources.h);
// 'DLMT' 1 is kept here for its readers.
const uint8_t* secondDelimiterTable();

// The default code page: 'CONV' 1, 13 and 12 loaded, locked and completed (a 0 entry of a
// character other than 0 becomes the character), its class table and maps built, 'DLMT'
// 0 and 1 loaded. resNotFound when one of these resources is missing or short (nothing
// is kept then).
OSErr buildDefaultCharacterTables();
// Entry 0 of every row from the default code page, and each code page 101 to 199 from
// the resources it has.
void fillCodePageTables();
// The script tables of the text code take these tables (letter, second and third
// conversion and class tables by code page, the delimiter tables by language).
void installCodePageScriptTables();
// Frees the class tables and default block and unlocks the resources (before the
// resource file closes).
void releaseCodePageTables();
