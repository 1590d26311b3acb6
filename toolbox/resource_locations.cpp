/*
 * Locates the resource file by building an ordered list of paths and taking the first that names
 * an existing file. The list is computed afresh on each call from the environment and the
 * executable's own path, with no state kept between calls. An override in the environment cuts the
 * search short and is returned untested, so a wrong path there is not masked by another copy.
 */
#include "toolbox/resource_locations.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "toolbox/files.h"

std::string ExecutableFolderPath() {
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the zero.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    exe[n] = 0;
    std::string self = exe;
    return self.substr(0, self.rfind('/'));
}

namespace {

bool isFile(const std::string& path) {
    FileSpec fileSpec;
    return FileSpecFromPath(path.c_str(), &fileSpec) == noErr && FileSpecExists(fileSpec);
}

}  // namespace

std::vector<std::string> applicationResourceCandidates() {
    if (const char* env = getenv("GALLEY_RESOURCE_FILE"); env && *env) return {env};
    std::vector<std::string> out;
    if (std::string folder = ExecutableFolderPath(); !folder.empty()) {
        out.push_back(folder + "/" + kApplicationResourceName);
        out.push_back(folder + "/../share/galley/" + kApplicationResourceName);
    }
    const char* dirs = getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        std::string dir = list.substr(start, colon - start);
        // For the last entry this steps past the list's size, which ends the loop.
        start = colon + 1;
        // Relative entries are not to be used.
        if (dir.empty() || dir[0] != '/') continue;
        if (dir.back() != '/') dir += '/';
        out.push_back(dir + "galley/" + kApplicationResourceName);
    }
    return out;
}

std::string findApplicationResourceFile() {
    if (const char* env = getenv("GALLEY_RESOURCE_FILE"); env && *env) return env;
    for (const std::string& path : applicationResourceCandidates())
        if (isFile(path)) return path;
    return {};
}
