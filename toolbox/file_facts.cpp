#include "toolbox/file_facts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

bool FilePathIsPlainFile(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool FilePathTaken(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
}

OSErr FilePathSize(const char* path, int64_t* sizeOut) {
    struct stat st;
    if (!path || !sizeOut) return paramErr;
    if (stat(path, &st) != 0) return fnfErr;
    *sizeOut = st.st_size;
    return noErr;
}

bool FilePathWritable(const char* path) { return path && access(path, W_OK) == 0; }

OSErr FilePathChangeTime(const char* path, int64_t* nanosOut) {
    struct stat st;
    if (!path || !nanosOut) return paramErr;
    if (stat(path, &st) != 0) return fnfErr;
    *nanosOut = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return noErr;
}

std::string WorkingFolderPath() {
    char cwd[PATH_MAX] = {};
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}
