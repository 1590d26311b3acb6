// The Update command of the picture usage list: missing pictures relinked to a file the
// user chooses (or that their module finds), the other missing pictures of that folder
// found after asking, and modified pictures read again after asking. The list is kept in
// step entry by entry, and entries now in order leave a list of problem pictures (hook
// 227). The file to relink to is asked through a seam that the interface installs; the
// model alone has none, which is taken as cancelled. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"

struct PictureUsageRecord;

// Message 564 to the module of a module entry.
constexpr int16_t kMessageModulePicture = 564;
// Hook 227: entries removed from the list; hook 540: pictures were updated.
constexpr int16_t kHookUsageEntriesRemoved = 227;
constexpr int16_t kHookPicturesUpdated = 540;
// Alert 513 and its messages.
constexpr int32_t kUsageAlert = 513;
constexpr int32_t kMessageOthersFound = 27, kMessageUpdateShared = 28, kMessageUpdateSingle = 29;
// Flags of a run and of the flag map.
constexpr uint16_t kUpdateDoNotAsk = 0x20;
constexpr uint16_t kEntryHandled = 0x1, kEntryInOrder = 0x2;
// Requests of message 564.
constexpr uint8_t kRequestFindFile = 1, kRequestPictureUpdated = 0;

#define MODULE_PICTURE_MESSAGE_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(path, 8, char[260], keep)          \
    FIELD(value, 268, uint32_t, swap)        \
    FIELD(moduleReference, 272, uint32_t, swap) \
    FIELD(key, 276, uint32_t, swap)          \
    FIELD(request, 280, uint8_t, keep)       \
    FIELD(found, 281, uint8_t, keep)         \
    FIELD(fill, 282, uint8_t[2], keep)
GALLEY_RECORD(ModulePictureMessage, 284, MODULE_PICTURE_MESSAGE_FIELDS)

#define USAGE_ENTRIES_REMOVED_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)         \
    FIELD(count, 8, int32_t, swap)                \
    FIELD(keys, 12, uint32_t, swap)
GALLEY_RECORD(UsageEntriesRemovedBlock, 16, USAGE_ENTRIES_REMOVED_BLOCK_FIELDS)

// Asks the user for the file of a missing picture (its last known path): true with the
// chosen path, false when cancelled. Installed by the interface.
struct FileSpec;
using PictureFileLocator = bool (*)(const std::string& missingPath, std::string* chosen);
void setPictureFileLocator(PictureFileLocator locator);
PictureFileLocator installedPictureFileLocator();
// Asks the user where the picture of the name is now (the installed locator's dialog):
// noErr with the chosen path, userCanceledErr when cancelled or no dialog is installed.
OSErr locatePictureFile(const std::string& name, std::string* chosen);
// The same with a length-prefixed name, answering the chosen file's location.
OSErr locatePictureFileByPString(const uint8_t* name, FileSpec* file);
// Function-table forms (slot 2395): 4 for a null name, 5 for no file reference, else the
// dialog's result.
int32_t apiLocatePictureFile(const char* name, FileSpec* file);
int32_t apiLocatePictureFileRef(StringRef name, FileSpec* file);

using UsageFlagMap = std::map<uint32_t, uint16_t>;

// Runs the Update command on the selected keys, in their order. keep: the list shows all
// pictures (updated entries stay, in order); else updated entries leave it.
void updatePictureUsage(bool keep, uint16_t flags, const std::vector<uint32_t>& keys);
// The function-table form (slot 2396): 6 for a null handle or an empty master pointer.
int32_t apiUpdatePictureUsage(bool keep, uint16_t flags, Handle keys);
// After a successful update: the entries of the same file (allUsers) or the entry of key
// are in order: with keep their status becomes 0 and they are stored, else they are
// flagged to leave the list.
void resetMatchingRecords(const PictureUsageRecord& record, bool allUsers, uint32_t key, bool keep,
                          UsageFlagMap& flags);
