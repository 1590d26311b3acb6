// Numbered backup copies of a document file, kept when a save replaces it in place: the
// copy is NAME<n>.SUFFIX in the backup folder (the file's own folder unless one is set),
// n counting upwards from the last number used (1 to 9999, then round again), and only the
// newest copies up to the chosen count stay beside the new one. Each copy is written as a
// temporary and renamed into place; a name taken by any other file is never touched, and
// the rotation removes only copies that note the file they were made of (by their name
// alone where the file system keeps no notes).
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/memory.h"
#include "toolbox/types.h"

constexpr uint16_t kBackupNumberMax = 9999;
// The message that tells the user the chosen backup folder is missing and is made (its path
// as the message's text).
constexpr int32_t kBackupFolderMadeMessage = 283;

// The backup folder chosen in the preferences (empty: beside the file).
void setBackupFolder(const std::string& folder);
const std::string& backupFolder();

// The backup folder record of the preferences file ('BACK' 1000): the head below, then the
// folder's path, ended by a zero, from offset 8 (at most 256 bytes with its zero).
constexpr FourCharCode kBackupFolderType = fourCC("BACK");
constexpr int16_t kBackupFolderId = 1000;
#pragma pack(push, 1)
struct BackupSetting {
    uint16_t flags;  // non-zero when a backup folder is set
    int16_t volume;  // the folder's volume and id, as last found
    int32_t folder;
};
#pragma pack(pop)
static_assert(sizeof(BackupSetting) == 8);
constexpr int32_t kBackupFolderPathOffset = sizeof(BackupSetting);
constexpr size_t kBackupFolderPathMax = 255;
// The path of a record, empty when it holds none (too short, no zero inside it).
std::string backupFolderOfRecord(Handle record);
// A record naming the folder at path (flags 1, its volume and id when it exists); null for
// an empty path or one longer than the record holds.
Handle makeBackupSetting(const std::string& path);
// The record of the current resource file, detached: the caller owns it. False without one.
bool readBackupSetting(Handle* out);
// Stores the record in the current resource file (an existing one takes its contents, a
// missing one is added), or removes it for null; the file is updated. The first error.
OSErr writeBackupSetting(Handle record);
// At start-up, with the preferences file current: takes the backup folder from its record
// (none leaves the copies beside their files), and when the record names a folder that
// exists, stores the folder's present volume and id in it. False without a record.
bool checkBackupSetting();

// Copies the file at currentPath as the next numbered backup and removes the older copies
// beyond keepCount; *lastNumber is the last number used, and becomes the new one (9999
// stored as 0). -48 when every number is taken; the copy's error otherwise.
OSErr makeBackupCopy(const std::string& currentPath, uint32_t keepCount, uint16_t* lastNumber);

// The two halves of it, for a save that must put its backup back when its replacement
// fails: the copy (its path to madePath), and the removal of the older copies beyond
// keepCount once the save has committed.
OSErr copyToNextBackup(const std::string& currentPath, uint16_t* lastNumber, std::string* madePath);
void rotateBackups(const std::string& currentPath, uint32_t keepCount, uint16_t newestNumber);

// Whether found is a backup name of base and suffix: exactly base, 1 to 4 digits, '.' and
// suffix (no '.' and suffix when suffix is empty), letters compared without their case.
bool isBackupName(const std::string& base, const std::string& suffix, const std::string& found, int* number);
