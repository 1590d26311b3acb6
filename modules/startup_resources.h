// The start-up of the program's resources and preferences: the version text, the
// character tables, the preferences file and the preference record taken from it, the
// localised files and the interface language, the memory budget of off-screen pictures,
// and the checksums that documents store of the hyphenation and frame resources.
// Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

// The program's version as text from the first four bytes of a 'vers' record ("7.0",
// "7.01", "7.0b3"); a final stage (0x80 and above) gives its pre-release byte as the
// release number instead.
struct ProgramVersion {
    std::string text;
    uint16_t release = 0;
};
ProgramVersion versionTextOf(const uint8_t bytes[4]);
const ProgramVersion& programVersion();

// The memory budget of off-screen bitmaps and pictures from the setting n: n x 1000 bytes
// unless n is 8000 or 100 or less; then an eighth of the physical memory (all of it when
// n is negative), at least 524,288 bytes. Computed in 64 bits and held within 32 bits.
int64_t memoryBudgetFor(int32_t setting, int64_t physicalMemory);
int64_t memoryBudget();

// The settings store: numbered entries of numbered groups, kept as "[group]" sections of
// "entry=number" lines in the file "Galley Settings" of the settings folder. False when
// the entry is missing or not a whole number that fits 32 bits.
constexpr const char* kSettingsFileName = "Galley Settings";
bool settingsStoreEntry(int32_t group, int32_t entry, int32_t* valueOut);
// Writes one entry (the file replaced whole); false when there is no settings folder or
// the file cannot be written.
bool setSettingsStoreEntry(int32_t group, int32_t entry, int32_t value);
// The user's own start-up value, a key of the same file: set to 0 when a new preferences
// file is made and entry 133 of group 128 is set (not 0).
constexpr const char* kUserKeySection = "user key";
constexpr const char* kUserStartupValue = "Startup";
void markNewPreferencesInUserKey();

// One step of the checksums: the sum rotated left by one bit, plus the word.
uint32_t foldChecksum(uint32_t sum, uint32_t word);
// The hyphenation checksum over 100 stored checksums, folded from the last to the first.
uint32_t hyphenationChecksum(const uint32_t (&checksums)[100]);
// The checksum of one resource's 32-bit words (its size / 4, little-endian).
uint32_t wordsChecksum(Handle resource);
// The frame checksum: the sums of every 'FRME' and then every 'FRAM' resource added.
uint32_t frameChecksum();

// The checksums that start-up stores into the defaults of new layouts ('UTIL' 2 at 112,
// 116 and 208) for documents to compare: hyphenation (the exception lists' checksums,
// 'HYPH' 200 + n, folded), kerning (the tracking and kerning tables') and frames.
struct StartupChecksums {
    uint32_t hyphenation = 0;
    uint32_t kerning = 0;
    uint32_t frame = 0;
};
enum : int32_t {
    kDefaultsChecksumWord = 110,  // i16, set to 13 at start-up
    kDefaultsHyphenationChecksum = 112,
    kDefaultsKerningChecksum = 116,
    kDefaultsFrameChecksum = 208,
};
// The checksum of one exception list: its bytes folded one at a time.
uint32_t exceptionListChecksum(Handle list);
// In the preferences file, for each language n from 0 to 99: a language with rules
// ('HYPH' 300 + n) but no exception list ('HYPH' 100 + n) gets a copy of 'HYPH' 2 as its
// list; a list without a stored checksum ('HYPH' 200 + n) gets one. Answers the stored
// checksums (0 where there is none) and, folded, the hyphenation checksum.
uint32_t settleHyphenationExceptionLists(uint32_t (&checksums)[100]);
// The languages of the preferences' two language sets ('UTIL' 2 at 248 and 328) that
// start-up gives an exception list: the lowest of the first set, then every language
// below 100 of the second, in ascending order.
enum : int32_t {
    kDefaultsFirstLanguageSet = 248,   // 4 x u32
    kDefaultsSecondLanguageSet = 328,  // 4 x u32
};
std::vector<int16_t> markedHyphenationLanguages();
// In the preferences file, each of those languages without an exception list gets a copy
// of 'HYPH' 2 as its list, with its checksum 0 in the table and in 'HYPH' 200 + n.
void settleMarkedLanguageLists(uint32_t (&checksums)[100]);
// The end of start-up: the exception lists settled (the marked languages' too), the
// stored hyphenation methods checked after them, the three checksums computed and
// written into the preferences file's 'UTIL' 2 with its word at 110 set to 13 (a record
// that is not the preferences file's own is left unwritten). Answers the checksums.
StartupChecksums storeStartupChecksums();
const StartupChecksums& startupChecksums();

// The default style sheets of the current resource file ('STYT' 1 and 'STYP' 1) take the
// default language where their language bytes are not set (0xFF): a character style's
// one, a paragraph style's two. Each list is written back when a style changed; answers
// the number of styles changed, or the resource layer's error (negative).
int32_t fixDefaultStyleLanguage(int16_t language);
// The default language: the first word of 'LANG' 1 through the chain, or fallback.
int16_t defaultLanguage(int16_t fallback);

// Opens the preferences file and takes its 'UTIL' 1 as the preference record (the program's
// own when the file cannot be used), with the adjustments of start-up; selects the
// localised files of the program's folder and settles the interface language. 0 or the
// error of the preferences file.
OSErr loadStartupPreferences();
// The end of start-up: the preferences file's hyphenation methods ('HYPH' 500) checked
// against the installed methods and saved when they changed. With no method installed at
// all the table is left as it is, so that a start without the hyphenation service keeps
// the user's choices. Answers whether the table changed.
bool checkStoredHyphenationMethods();
// Writes the preferences file's changes and closes it; the record goes with it.
void releaseStartupPreferences();
// Whether the preferences file was made afresh at this start.
bool preferencesMadeAfresh();
