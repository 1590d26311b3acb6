// The start-up steps that depend on languages: the localised resource files beside the
// program that belong to its build (one per region code 0 to 101), the region code of the
// interface language in 'LANG' 1, and the stored hyphenation methods per language
// ('HYPH' 500) against the methods on offer. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

constexpr int kRegionCount = 102;

// The build record 'BNUM' (14 bytes): the build line at 0, 4 and 8, the version at 2 and
// the build number at 12; a missing record reads as zeros.
struct BuildRecord {
    uint16_t line0 = 0;
    uint16_t version = 0;
    uint32_t line4 = 0;
    uint32_t line8 = 0;
    uint16_t build = 0;
};
BuildRecord readBuildRecord(Handle record);

struct LocalisedFiles {
    std::array<int16_t, kRegionCount> fileOfRegion{};  // number (from 1) in the found list, 0 none
    std::vector<uint8_t> regions;                      // in the order selected
};
const LocalisedFiles& localisedFiles();

// Selects among the files found in folder (names in the order found) those whose 'BNUM' 1
// matches the program's build line ('BNUM' 2) and lies within its 'BNUM' 2 to 'BNUM' 1,
// with a 'vers' 1 region code of 0 to 101; the first file of a region is kept.
void selectLocalisedFiles(const std::string& folder, const std::vector<std::string>& names);
// Adds the program's own region when no file has it; a list of that region alone is
// emptied instead.
void addProgramRegion(int16_t programRegion);
// Settles the region code of 'LANG' 1 (copied into the preferences file when it comes
// from elsewhere); systemRegion is the system's setting (-1 when it has none). Answers the
// code chosen.
int16_t setupLanguage(int16_t programRegion, int16_t systemRegion);
// The program's language code: the first word of 'LANG' 10, read at start-up (0 when the
// resource is missing or short). With code 2 the tab ruler draws no right indent marker.
void readLanguageCode();
int16_t languageCode();

// A method on offer: its code, the lower and upper values it accepts and its languages.
struct HyphenationMethodOffer {
    uint32_t code = 0;
    int16_t lower = 0, upper = 0;
    std::array<uint8_t, 48> head{};  // the record's first 48 bytes, for new entries
    std::array<uint32_t, 4> languages{};  // languages 0-31, 32-63, 64-95, 96-127
};
// Brings the table of 48-byte entries in line with the offers; languageHasRules tells
// whether a language has 'HYPH' 300+n or 400+n, hasExceptionRules whether 400+n. Answers
// whether it changed the table. The language mask of 'UTIL' 2 (offset 248) gets the bits
// of removed entries' languages.
bool checkHyphenationMethodsAgainst(Handle table, const std::vector<HyphenationMethodOffer>& offers,
                                    Handle documentDefaults);
// The add-on entry (slot 2852): the offers of the installed methods.
bool checkHyphenationMethods(Handle table);
