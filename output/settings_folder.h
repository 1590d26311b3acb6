// The settings folder: the program-wide output-setting sets persist between runs as one
// XML file per set in a folder of the program's own folder. The one SettingsFolder keeps
// the XML library started while it lives, loads the sets at output start-up, writes them
// back at shutdown and answers hook 818 with the program-wide tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/hook_registration.h"

constexpr int16_t kSettingsTablesHook = 818;
constexpr int16_t kOutputFolderNames = 516;
constexpr int16_t kSettingsFolderName = 17;
// Ends the name of every set file.
extern const char* const settingsFileSuffix;

#define SETTINGS_TABLES_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(tables, 8, uint32_t, swap)             \
    FIELD(context, 12, int32_t, swap)            \
    FIELD(current, 16, uint32_t, swap)
// tables is a Handle of 32-bit object references of ResourceTables that handlers append to.
GALLEY_RECORD(SettingsTablesHookBlock, 20, SETTINGS_TABLES_HOOK_BLOCK_FIELDS)

class SettingsFolder : public HookRegistration {
public:
    SettingsFolder();
    ~SettingsFolder() override;
    int32_t handleHook(void* block) override;
    // The folder's host path; empty when there is none.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The program's one SettingsFolder, built on first use and destroyed at exit.
SettingsFolder& settingsFolder();
// Reads every set file of the folder into the program-wide list (the first set of a name
// wins; files that are no sets are skipped).
void loadSettingsFolder(SettingsFolder& folder);
// Writes every program-wide set to its file, each whole or not at all; set files of no
// current set are removed only after every write succeeded. An empty list leaves the folder.
// Answers 0 or the first failed write's code.
int32_t saveSettingsFolder(SettingsFolder& folder);
// The file name of a set's name and back: '%', '/', control characters, a leading '.' and
// names longer than a file name allows are escaped so that every name gives a file of its
// own inside the folder.
std::string settingsFileNameOf(const std::string& setName);
// The answer to hook 818: appends the program-wide tables to the block's handle.
int32_t offerSettingsTables(void* block);
