/*
 * Collects the plain files of given folders with their modification times, picked either by name
 * ending or by shell pattern. Both searches take their names from FolderFileNames and quietly drop
 * a file whose facts cannot be read. They part on an unreadable folder: the numbered search goes
 * on to the next one, while the pattern search gives up with fnfErr.
 */
#include "toolbox/find_files.h"

#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "toolbox/files.h"

namespace {

// At least one byte must stand before the point: for "PPD", "a.ppd" passes, but ".ppd" has 4 bytes
// and fails the size test. An empty kind matches nothing.
bool hasKind(const std::string& name, const std::string& kind) {
    if (kind.empty() || name.size() <= kind.size() + 1) return false;
    const size_t point = name.size() - kind.size() - 1;
    return name[point] == '.' && strcasecmp(name.c_str() + point + 1, kind.c_str()) == 0;
}

}  // namespace

OSErr FindFiles(const FileSearchRequest& request, const std::vector<std::string>& folders,
                FileSearchResult* result) {
    result->entries.clear();
    result->folders = folders;
    // Out-of-range numbers are cut to the list rather than refused. The int counter can step past
    // a lastFolder of 32767 and so end the loop.
    for (int folder = std::max<int>(request.firstFolder, 1);
         folder <= request.lastFolder && size_t(folder) <= folders.size(); ++folder) {
        const std::string& path = folders[size_t(folder - 1)];
        std::vector<std::string> names;
        if (FolderFileNames(path.c_str(), &names) != noErr) continue;
        for (const std::string& name : names) {
            if (name.size() >= 256 || !hasKind(name, request.kind)) continue;
            int64_t seconds = 0;
            if (FileModificationTime((path + "/" + name).c_str(), &seconds) != noErr) continue;
            if (seconds < 0 || seconds > int64_t(UINT32_MAX)) continue;
            result->entries.push_back({uint32_t(seconds), int16_t(folder), name});
        }
    }
    return noErr;
}

uint64_t FileTimeSince1601(int64_t seconds, int64_t nanoseconds) {
    // Seconds between 1601-01-01 and 1970-01-01, and the last second whose every tick fits.
    constexpr int64_t kEpochGap = 11644473600LL;
    constexpr uint64_t kTicksPerSecond = 10000000u;
    constexpr int64_t kLastSecond = int64_t((UINT64_MAX - (kTicksPerSecond - 1)) / kTicksPerSecond) - kEpochGap;
    // Both limits are tested before the sum below, which could otherwise go negative or overflow.
    if (seconds < -kEpochGap) return 0;
    if (seconds > kLastSecond) return UINT64_MAX;
    // Second 0 with 250 nanoseconds gives 2 ticks, so 116444736000000002. Negative nanoseconds
    // count as 0, and a full second or more stops at the second's last tick.
    const uint64_t ticks = nanoseconds > 0 ? uint64_t(nanoseconds) / 100u : 0;
    return uint64_t(seconds + kEpochGap) * kTicksPerSecond + (ticks < kTicksPerSecond ? ticks : kTicksPerSecond - 1);
}

OSErr FindMatchingFiles(const std::string& folder, const std::string& pattern, std::vector<MatchedFile>* out) {
    out->clear();
    std::vector<std::string> names;
    if (FolderFileNames(folder.c_str(), &names) != noErr) return fnfErr;
    for (const std::string& name : names) {
        if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
        struct stat facts {};
        // lstat does not follow links, so a link to a plain file fails the S_ISREG test.
        if (lstat((folder + "/" + name).c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) continue;
        out->push_back({name, FileTimeSince1601(int64_t(facts.st_mtim.tv_sec), int64_t(facts.st_mtim.tv_nsec))});
    }
    return noErr;
}
