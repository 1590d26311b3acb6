// The preferences file: a resource file named "Galley Preferences" in the program's
// settings folder ($XDG_CONFIG_HOME/galley), made from the template beside the program's
// resource file or empty when it is missing, checked against the program's version and
// upgraded resource by resource when it is older. Every write replaces the file whole
// (the resource layer writes through a temporary and a rename).
//
// Where the file cannot be used it is never destroyed: a file of a newer program is left
// as it is and the program runs on its own defaults without writing preferences, and so
// does a program whose file or settings folder cannot be written (read-only, full); a file
// that is damaged or has no version record is renamed aside (kept under a free name
// beside it) and a new one made. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/memory.h"
#include "toolbox/types.h"

constexpr const char* kPreferencesFileName = "Galley Preferences";
constexpr const char* kPreferencesTemplateName = "Galley Preferences Template";

// The version word of a preferences file: bytes 0 and 1 of its 'vers' 128 (3.3.0 is
// 0x0330), compared as a signed 16-bit number.
using PreferencesVersion = int16_t;

// The open preferences file, -1 while there is none.
extern int16_t preferencesFileRef;
// The program's own resource file (the base of the resource chain).
int16_t programResourceFileRef();
// The resource file of the module whose code calls, for the panes it adds: 0 while no
// module's file is set (start-up sets it so), 0xFFFF (-1) for the preferences file.
extern int16_t moduleResourceFileRef;
// The file it names: the program's own for 0, the preferences file for 0xFFFF.
int16_t callingModuleResourceFile();

// Results of openPreferencesFile.
enum : uint8_t {
    kPreferencesNotOpened = 0,
    kPreferencesOpened = 1,
    kPreferencesNoVersion = 0xFF,
};
// Results of checkPreferencesFileVersion.
enum : int16_t {
    kPreferencesVersionChecked = 0,
    kPreferencesFileNewer = 86,
    kPreferencesVersionMissing = -1,
};

// What start-up learns of the file: made empty, copied from the template, upgraded, left
// alone because a newer program wrote it or because it or its folder cannot be written
// (the program then runs on its defaults), or renamed aside (the path it was kept under).
struct PreferencesFileFacts {
    bool madeEmpty = false;
    bool fromTemplate = false;
    bool upgraded = false;
    bool newerLeftAlone = false;
    bool notWritable = false;
    std::string keptAsidePath;
};
const PreferencesFileFacts& preferencesFileFacts();

// Opens or makes the preferences file while the program's resource file is current; the
// flag becomes 1 when an empty file had to be made. 0 on success, also when a newer file
// or one that cannot be written makes the program run on its defaults (no file is open
// then); -1 after a message, when the file's tables or version records cannot be added.
OSErr openOrCreatePreferencesFile(uint8_t* newFileOut);
// The steps of openOrCreatePreferencesFile, for the tests.
uint8_t openPreferencesFile(const std::string& programFolder, uint8_t* newFileOut, uint8_t* upgradedOut,
                            OSErr* errorWordOut);
uint8_t createPreferencesFileFromTemplate(const std::string& programFolder, uint8_t* newFileOut,
                                          uint8_t* upgradedOut);
int16_t checkPreferencesFileVersion(uint8_t* upgradedOut);
// Upgrades the open preferences file (current on entry) from its 'vers' 128.
void updatePreferencesFile(Handle versionRecord);
OSErr loadFontHandleTable(PreferencesVersion version);
OSErr convertStyleResources(PreferencesVersion version);
void rewriteHyphenationResources();
// Upgrades 'PJOB' 1 to records of 452 bytes with the 16.16 value from the preference word
// at 156; a count or size that does not agree with the resource removes it (start-up then
// takes the program's print defaults). Answers whether it changed the resource.
bool upgradePrintJobRecords(Handle printJobs, int16_t preferenceWhole);

// Writes the file's changes and closes it (at exit).
void closePreferencesFile();

// A resource of the preferences file alone (the file passed, its resource chain not
// searched): readPreferencesResource copies at most size bytes of it and answers how many,
// 0 when the file holds none; writePreferencesResource stores the bytes at its start,
// adding it when missing and growing a shorter one (a longer one keeps its tail), and
// answers 0 or the resource manager's error.
int32_t readPreferencesResource(int16_t file, FourCharCode type, int16_t id, void* out, int32_t size);
int32_t writePreferencesResource(int16_t file, FourCharCode type, int16_t id, const void* bytes, int32_t size);
// The folder and the path of the preferences file ("" when no settings folder is known).
std::string preferencesFolderPath();
std::string preferencesFilePath();
