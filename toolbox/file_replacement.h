// Replacing a file whole, in a streamed form: the new contents are written into a temporary
// made exclusively in the target's own folder (never the system's temporary folder, so the
// last step is a rename within one file system), synced, and renamed over the target; the
// folder is synced before the old contents are let go. A link to a plain file is kept and
// the file it names replaced in that file's folder (a dangling link, or one to anything
// else, is itself replaced); a plain file's permissions and group pass to the new one. On any failure the target
// is as it was and no temporary stays. The caller owns the record until commit or abandon.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

struct FileReplacement {
    int16_t ref = 0;          // the temporary, open for reading and writing; 0 once closed
    std::string targetPath;
    std::string tempPath;
};

// Makes the temporary beside targetPath (whose folder must exist). -43 for a missing folder.
OSErr FileReplacementBegin(const char* targetPath, FileReplacement* out);
// Syncs and closes the temporary, then puts it in the target's place. The old target stays
// reachable until the folder is synced, and is put back when a later step fails.
OSErr FileReplacementCommit(FileReplacement* replacement);
// Closes and removes the temporary; the target is not touched. Safe to call twice.
OSErr FileReplacementAbandon(FileReplacement* replacement);
// Removes what replacements of targetPath left behind when the program ended in the middle
// of one: temporaries and kept old targets beside it that are plain files of this user and
// unchanged for longer than kReplacementLeftoverSeconds and not locked (a replacement
// still running holds a lock on its temporary and keeps touching it, and its old target only
// lives for the rename). Answers how many went.
constexpr int64_t kReplacementLeftoverSeconds = 600;
int32_t FileReplacementSweep(const char* targetPath);
// Test setting: how long a leftover must be unchanged before a sweep takes it (-1: the
// default above; 0: any leftover).
void FileSetLeftoverAge(int64_t seconds);
// Whether name is the name of such a leftover of the file named targetName.
bool IsReplacementLeftoverName(const std::string& targetName, const std::string& name);

// Free bytes on the file system that holds the folder at path (or the file's folder).
OSErr FolderFreeSpace(const char* path, uint64_t* bytesOut);
// Test setting: every FolderFreeSpace answers this count (-1: the real answer).
void FileFakeFreeSpace(int64_t bytes);

// Syncs the entries of the folder at path.
OSErr FolderSync(const char* folderPath);
// Removes a file at a host path, counted as a file call (a link is removed, not followed).
OSErr FileUnlinkPath(const char* path);
// The folder part of a host path ("." for a bare name).
std::string FolderOfPath(const std::string& path);
// The name part of a host path (all of it without a '/').
std::string NameOfPath(const std::string& path);
