#include "toolbox/file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "toolbox/file_faults.h"
#include "toolbox/files.h"
#include "toolbox/random_source.h"

namespace {

int64_t fakeFreeSpace = -1;
int64_t leftoverAge = -1;

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLetters = 8;

// A name no one can guess beside the target: hidden, the target's name, random letters.
std::string besideName(const std::string& targetPath, const char* kind) {
    uint8_t random[kRandomLetters] = {};
    RandomBytes(random, sizeof random);
    std::string tail;
    for (uint8_t b : random) tail += kLetters[b % (sizeof kLetters - 1)];
    std::string folder = FolderOfPath(targetPath);
    return folder + "/." + NameOfPath(targetPath) + "." + tail + kind;
}

OSErr errnoCode() {
    switch (errno) {
    case ENOENT:
    case ENOTDIR: return fnfErr;
    case EEXIST: return dupFNErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case EACCES:
    case EPERM:
    case EROFS: return permErr;
    default: return ioErr;
    }
}

// Keeps the old target reachable under a second name while the new one moves in.
OSErr keepOldTarget(const std::string& target, std::string* keptOut) {
    for (int tries = 0; tries < 16; ++tries) {
        if (FileCallFails(FileCall::kCreate)) return ioErr;
        const std::string kept = besideName(target, ".old");
        if (linkat(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), 0) == 0) {
            *keptOut = kept;
            return noErr;
        }
        // A file system without hard links (FAT, some network shares): the rename alone
        // still swaps the files in one step, only the old one cannot be put back later.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV) return noErr;
        if (errno != EEXIST) return errnoCode();
    }
    return dupFNErr;
}

}  // namespace

std::string NameOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

// A link to a plain file stands for that file: the file is replaced in its own folder and
// the link stays, as a user who saves through a link expects. Anything else is the path.
std::string replacedPath(const char* targetPath) {
    struct stat st;
    if (lstat(targetPath, &st) != 0 || !S_ISLNK(st.st_mode)) return targetPath;
    char* resolved = realpath(targetPath, nullptr);
    if (!resolved) return targetPath;
    std::string path = resolved;
    free(resolved);
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string(targetPath);
}

}  // namespace

OSErr FileReplacementBegin(const char* targetPath, FileReplacement* out) {
    if (!targetPath || !*targetPath || !out) return paramErr;
    *out = FileReplacement{};
    const std::string target = replacedPath(targetPath);
    struct stat folder;
    if (stat(FolderOfPath(target).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return fnfErr;
    // A plain file keeps its permissions, and its group where this process is in it;
    // anything else (nothing there, a dangling link) gets the defaults.
    struct stat old;
    const bool plain = lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    mode_t mode;
    if (plain) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    for (int tries = 0; tries < 16; ++tries) {
        if (FileCallFails(FileCall::kCreate)) return ioErr;
        const std::string temp = besideName(target, ".tmp");
        int16_t ref = 0;
        const OSErr err = FileCreateExclusive(temp.c_str(), &ref);
        if (err == dupFNErr) continue;
        if (err) return err;
        if (plain && old.st_gid != getgid() && chown(temp.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a group of this process: the new file keeps the process's own.
        }
        chmod(temp.c_str(), mode);
        // Held until the temporary is closed: a sweep in another process leaves a temporary
        // whose replacement still runs. Where the file system has no such locks, the sweep
        // still waits for the temporary to lie unchanged.
        FileHoldLock(ref);
        out->ref = ref;
        out->targetPath = target;
        out->tempPath = temp;
        return noErr;
    }
    return dupFNErr;
}

bool IsReplacementLeftoverName(const std::string& targetName, const std::string& name) {
    // "." + target name + "." + the random letters + ".tmp" or ".old"
    const size_t kind = 4;
    if (targetName.empty() || name.size() != 1 + targetName.size() + 1 + kRandomLetters + kind) return false;
    if (name[0] != '.' || name.compare(1, targetName.size(), targetName) != 0) return false;
    size_t at = 1 + targetName.size();
    if (name[at++] != '.') return false;
    for (size_t i = 0; i < kRandomLetters; ++i, ++at) {
        const char c = name[at];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return name.compare(at, kind, ".tmp") == 0 || name.compare(at, kind, ".old") == 0;
}

void FileSetLeftoverAge(int64_t seconds) { leftoverAge = seconds; }

namespace {

// Removes a file named as a leftover when it is one: a plain file of this user (a link or
// anything else of that name is not ours), unchanged for the given time (the change time
// moves with every write and with the link that keeps an old target), and not locked by a
// replacement still running in some process. Only a plain file is opened, and looked at
// through that one open file, so the name removed is the file tested; one that cannot be
// opened to test stays.
bool takeLeftover(const std::string& path, int64_t unchangedSeconds, time_t now) {
    struct stat st, named;
    if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // A file system without such locks leaves the age alone to tell, as it did the replacement.
    const auto unlocked = [fd] { return flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR); };
    const bool leftover = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                          !(unchangedSeconds > 0 && now - st.st_ctime < unchangedSeconds) && unlocked() &&
                          lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino;
    const bool removed = leftover && FileUnlinkPath(path.c_str()) == noErr;
    close(fd);
    return removed;
}

}  // namespace

int32_t FileReplacementSweep(const char* targetPath) {
    const int64_t unchangedSeconds = leftoverAge >= 0 ? leftoverAge : kReplacementLeftoverSeconds;
    if (!targetPath || !*targetPath) return 0;
    const std::string target = replacedPath(targetPath);
    const std::string folder = FolderOfPath(target);
    const std::string name = NameOfPath(target);
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (IsReplacementLeftoverName(name, entry->d_name)) found.push_back(entry->d_name);
        closedir(dir);
    }
    const time_t now = time(nullptr);
    int32_t removed = 0;
    for (const std::string& leftover : found)
        if (takeLeftover(folder + "/" + leftover, unchangedSeconds, now)) ++removed;
    if (removed) FolderSync(folder.c_str());
    return removed;
}

OSErr FileReplacementAbandon(FileReplacement* r) {
    if (!r) return paramErr;
    OSErr err = noErr;
    if (r->ref) {
        FileClose(r->ref);
        r->ref = 0;
    }
    if (!r->tempPath.empty()) {
        if (unlink(r->tempPath.c_str()) != 0 && errno != ENOENT) err = errnoCode();
        r->tempPath.clear();
    }
    return err;
}

OSErr FileReplacementCommit(FileReplacement* r) {
    if (!r || r->tempPath.empty()) return paramErr;
    OSErr err = r->ref ? FileFlush(r->ref) : OSErr{noErr};
    if (r->ref) {
        const OSErr closed = FileClose(r->ref);
        r->ref = 0;
        if (!err) err = closed;
    }
    struct stat old;
    const bool hadTarget = lstat(r->targetPath.c_str(), &old) == 0;
    std::string kept;
    if (!err && hadTarget) err = keepOldTarget(r->targetPath, &kept);
    if (!err && FileCallFails(FileCall::kRename)) err = ioErr;
    if (!err && rename(r->tempPath.c_str(), r->targetPath.c_str()) != 0) err = errnoCode();
    if (err) {
        if (!kept.empty()) unlink(kept.c_str());
        FileReplacementAbandon(r);
        return err;
    }
    r->tempPath.clear();
    // From here the new file is in place; a failure puts the old one back.
    err = FolderSync(FolderOfPath(r->targetPath).c_str());
    if (!err && !kept.empty()) err = FileUnlinkPath(kept.c_str());
    if (err) {
        if (!kept.empty()) rename(kept.c_str(), r->targetPath.c_str());
        else unlink(r->targetPath.c_str());
        FolderSync(FolderOfPath(r->targetPath).c_str());
    }
    return err;
}

OSErr FolderSync(const char* folderPath) {
    if (FileCallFails(FileCall::kFolderSync)) return ioErr;
    if (FileDiskSyncsSkipped()) return noErr;
    const int fd = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errnoCode();
    const int rc = fsync(fd);
    close(fd);
    return rc == 0 || errno == EINVAL ? OSErr{noErr} : OSErr{ioErr};
}

OSErr FileUnlinkPath(const char* path) {
    if (!path || !*path) return paramErr;
    if (FileCallFails(FileCall::kUnlink)) return ioErr;
    return unlink(path) == 0 ? OSErr{noErr} : errnoCode();
}

OSErr FolderFreeSpace(const char* path, uint64_t* bytesOut) {
    if (!path || !bytesOut) return paramErr;
    if (fakeFreeSpace >= 0) {
        *bytesOut = static_cast<uint64_t>(fakeFreeSpace);
        return noErr;
    }
    struct stat st;
    std::string folder = path;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) folder = FolderOfPath(folder);
    struct statvfs vfs;
    if (statvfs(folder.c_str(), &vfs) != 0) return errnoCode();
    *bytesOut = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return noErr;
}

void FileFakeFreeSpace(int64_t bytes) { fakeFreeSpace = bytes < 0 ? -1 : bytes; }
