/*
 * Each question about a host path is answered from the file system at the moment of the call, with
 * no state kept here. A caller that acts on an answer must still expect the path to change in
 * between. Functions with an output parameter write it on success only.
 */
#include "toolbox/file_facts.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

bool FilePathIsPlainFile(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool FilePathTaken(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
}

bool FilePathIsFolder(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool FilePathsSameFile(const char* a, const char* b) {
    struct stat sa, sb;
    // Inode numbers are unique only within one device, so both are compared. Two hard links to one
    // file therefore match as well.
    return a && b && stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OSErr FilePathSize(const char* path, int64_t* sizeOut) {
    struct stat st;
    if (!path || !sizeOut) return paramErr;
    if (stat(path, &st) != 0) return fnfErr;
    *sizeOut = st.st_size;
    return noErr;
}

bool FilePathWritable(const char* path) { return path && access(path, W_OK) == 0; }

// Seconds and the nanosecond part are joined into one number: 5 s and 20 ns give 5000000020.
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

std::string DisplayPathText(const std::string& path) {
    std::string shown = path;
    // The cast matters where char is signed: bytes of 128 and above would be negative, pass the
    // test below 32 and ruin UTF-8 text.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return shown;
}

namespace {
std::string noteKey(const char* name) { return std::string("user.") + name; }
// Reads errno, so it must come straight after the failed attribute call.
bool notesUnsupported() { return errno == ENOTSUP || errno == EOPNOTSUPP || errno == EPERM; }
}  // namespace

OSErr FilePathSetNote(const char* path, const char* name, const std::string& value) {
    if (!path || !name || !*name) return paramErr;
    // Flags of 0 create the note or replace an older one. The length is passed along, so a value
    // may hold zero bytes.
    if (setxattr(path, noteKey(name).c_str(), value.data(), value.size(), 0) == 0) return noErr;
    if (notesUnsupported()) return kFileNotesUnsupported;
    return errno == ENOENT ? OSErr{fnfErr} : OSErr{ioErr};
}

OSErr FilePathNote(const char* path, const char* name, std::string* valueOut) {
    if (!path || !name || !*name || !valueOut) return paramErr;
    char buffer[1024];
    // A note longer than the buffer is not cut: the call fails and the answer is ioErr.
    const ssize_t n = getxattr(path, noteKey(name).c_str(), buffer, sizeof buffer);
    if (n >= 0) {
        valueOut->assign(buffer, static_cast<size_t>(n));
        return noErr;
    }
    if (errno == ENODATA || errno == ENOENT) return fnfErr;
    if (notesUnsupported()) return kFileNotesUnsupported;
    return ioErr;
}
