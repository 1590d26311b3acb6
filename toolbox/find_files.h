// The file finder: the files of one kind in a numbered list of folders, each with its
// modification stamp and the number of its folder. Used to find the PPD files that the
// printer descriptions are compiled from, and the files of a folder database's folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/types.h"

struct FileSearchRequest {
    std::string kind;         // the name ending sought, without its point ("PPD"), any case
    int16_t firstFolder = 1;  // numbers (from 1) of the folder list's folders searched
    int16_t lastFolder = 1;
};

struct FoundFile {
    uint32_t stamp = 0;      // modification time, seconds since 1970 (UTC)
    int16_t folder = 0;      // number (from 1) of the folder in the folder list
    std::string name;        // the file's name in its folder
};

struct FileSearchResult {
    std::vector<FoundFile> entries;
    std::vector<std::string> folders;  // the folder list as searched
};

// Finds the plain files (no links, folders or devices) of the kind directly in folders
// first to last of the list (host paths), folder by folder and by name. A folder that is
// missing contributes nothing; a name of 256 bytes or more, or a stamp beyond 32 bits, is
// passed over. The result keeps the folder list.
OSErr FindFiles(const FileSearchRequest& request, const std::vector<std::string>& folders,
                FileSearchResult* result);

// A plain file of one folder whose name matches a shell pattern.
struct MatchedFile {
    std::string name;
    uint64_t writeTime = 0;  // last write, in 100-nanosecond units since 1 January 1601 (UTC)
};
// A host time (seconds and nanoseconds since 1970, UTC) in 100-nanosecond units since
// 1601: 0 for anything earlier, the largest value for anything too late to hold.
uint64_t FileTimeSince1601(int64_t seconds, int64_t nanoseconds);
// The plain files directly in the folder (a host path) whose names match the pattern
// (fnmatch, no flags), by name. A missing folder gives none and answers fnfErr.
OSErr FindMatchingFiles(const std::string& folder, const std::string& pattern, std::vector<MatchedFile>* out);
