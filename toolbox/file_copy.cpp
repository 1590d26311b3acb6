/*
 * Two operations put a name into a folder without overwriting what already holds it. Both open the
 * folder once and name its entries relative to that descriptor, so the steps stay in one folder
 * even if its path changes meanwhile. A copy passes through a hidden temporary in a fixed order:
 * bytes, sync, final name, removal of the temporary, sync of the folder.
 */
#include "toolbox/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "toolbox/files.h"

namespace {

// Owns one descriptor and closes it on each way out of a scope, which the early returns below rely
// on. Copies are forbidden because two owners would close the same number twice, and the second
// close could hit a file opened since.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A used-up quota counts as a full disk. The errno value is passed in, so it must be read before
// another call can change it.
OSErr writeError(int error) { return OSErr(error == ENOSPC || error == EDQUOT ? int(dskFulErr) : int(ioErr)); }

// Copies every byte, through the kernel where it can and by reading and writing where not.
OSErr copyBytes(int from, int to) {
    bool kernel = true;
    std::vector<char> buffer;
    for (;;) {
        if (kernel) {
            // Null offsets make the kernel advance both descriptors' own positions, so a later
            // switch to read and write goes on where the kernel stopped.
            const ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 20, 0);
            if (n > 0) continue;
            if (n == 0) return noErr;
            // These errors say that the kernel cannot copy between this pair of files, not that
            // the data failed, so the plain loop takes over.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
                return writeError(errno);
            kernel = false;
            buffer.resize(1 << 16);
        }
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return ioErr;
        }
        if (got == 0) return noErr;
        // One write may store less than asked: of 65536 bytes with 40000 stored, the next turn
        // writes the remaining 25536.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return writeError(errno);
            }
            done += put;
        }
    }
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
    // Longer than a folder entry can be is no name either, rather than a failed call later.
    return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

OSErr FileCopyIntoFolder(const std::string& source, const std::string& folder, const std::string& name) {
    if (!IsPlainFileName(name)) return paramErr;
    // Opened without waiting, so that a FIFO with no writer answers at once.
    Descriptor in(open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0) return fnfErr;
    struct stat from {};
    if (fstat(in.get(), &from) != 0 || !S_ISREG(from.st_mode)) return fnfErr;
    // The flag was needed for the open alone; the copy reads in the ordinary way.
    fcntl(in.get(), F_SETFL, fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return fnfErr;
    struct stat there {};
    if (fstatat(dir.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return there.st_dev == from.st_dev && there.st_ino == from.st_ino ? noErr : fnfErr;
    std::string temp;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%d.%d.part", static_cast<int>(getpid()), attempt);
        // The cut at 200 bytes leaves room for the dot and a suffix of at most 31, so 232 bytes
        // stay below NAME_MAX.
        temp = "." + name.substr(0, 200) + suffix;
        out = openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a taken name is worth another attempt number.
        if (out < 0 && errno != EEXIST) return writeError(errno);
    }
    if (out < 0) return ioErr;
    Descriptor copy(out);
    OSErr err = copyBytes(in.get(), copy.get());
    // Synced before the name appears, so a crash cannot leave the final name on bytes that were
    // not stored.
    if (err == noErr && fsync(copy.get()) != 0) err = writeError(errno);
    // Linked to its name only when none is there: an existing file is never replaced.
    bool moved = false;
    if (err == noErr && linkat(dir.get(), temp.c_str(), dir.get(), name.c_str(), 0) != 0) {
        // A file system without links: moved, again only where no file is.
        if (errno == EPERM || errno == EOPNOTSUPP) {
            moved = renameat2(dir.get(), temp.c_str(), dir.get(), name.c_str(), RENAME_NOREPLACE) == 0;
            if (!moved) err = errno == EEXIST ? OSErr(fnfErr) : writeError(errno);
        } else {
            err = errno == EEXIST ? OSErr(fnfErr) : writeError(errno);
        }
    }
    // After a link this is a spare second name, after a failure a partial copy; after a rename it
    // no longer exists.
    if (!moved) unlinkat(dir.get(), temp.c_str(), 0);
    if (err == noErr) fsync(dir.get());
    return err;
}

OSErr FileRenameInFolder(const std::string& folder, const std::string& from, const std::string& to) {
    if (!IsPlainFileName(from) || !IsPlainFileName(to)) return paramErr;
    Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return fnfErr;
    if (renameat2(dir.get(), from.c_str(), dir.get(), to.c_str(), RENAME_NOREPLACE) != 0)
        return errno == EEXIST ? OSErr(dupFNErr) : errno == ENOENT ? OSErr(fnfErr) : OSErr(ioErr);
    fsync(dir.get());
    return noErr;
}
