// The open-file table over POSIX descriptors, and the folder table that gives host folders
// their 32-bit ids.
#include "toolbox/files.h"

#include "toolbox/file_faults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// One entry of the open-file table. Device and inode identify the file itself, so another path, a
// link or a hard link to it is still recognized. The spec is what the caller named, while path is
// the place where a replacement of the contents is moved to.
struct OpenFile {
    int fd = -1;
    int8_t permission = 0;
    dev_t device = 0;
    ino_t inode = 0;
    FileSpec fileSpec;
    std::string path;
};

struct FileTables {
    std::map<int16_t, OpenFile> open;
    // References start at 1, which leaves 0 free to mean no open file.
    int16_t nextRef = 1;
    // Ids are indexes into this list and entries are only ever appended, so an id once given out
    // keeps its meaning until the program ends.
    std::vector<std::string> folders{""};  // folder id n is entry n; 0 is the working folder
};

FileTables& tables() {
    static FileTables t;
    return t;
}

// Guards the open-file table: the background reader of a document file reads through it
// beside the window thread.
std::recursive_mutex& openTableLock() {
    // Recursive because locked functions call each other: FileCloseAndDelete holds the lock while
    // FileClose takes it again, and a plain mutex would deadlock there.
    static std::recursive_mutex lock;
    return lock;
}
using OpenTableGuard = std::lock_guard<std::recursive_mutex>;

// Takes the errno value as an argument, so callers must fetch it before a close or unlink can
// overwrite it. A path that runs through something that is no folder counts as a missing file.
OSErr codeOfErrno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR: return fnfErr;
    case EEXIST: return dupFNErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case EBADF: return fnOpnErr;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return permErr;
    case ENAMETOOLONG:
    case EINVAL: return paramErr;
    case ENOMEM: return memFullErr;
    default: return ioErr;
    }
}

// The pointer leads into the map. It survives the adding and removing of other entries but not the
// erasing of its own, and it should be used only while the table lock is held.
OpenFile* openFile(int16_t ref) {
    auto it = tables().open.find(ref);
    return it == tables().open.end() ? nullptr : &it->second;
}

// The open entry of the host file at path, or null.
OpenFile* openEntryOfPath(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return nullptr;
    // Compares identity rather than text, and since stat follows links, a link to an open file
    // finds that file's entry.
    for (auto& [ref, f] : tables().open)
        if (f.device == st.st_dev && f.inode == st.st_ino) return &f;
    return nullptr;
}

bool canWrite(int8_t permission) {
    return permission == kFilePermissionWrite || permission == kFilePermissionReadWrite;
}

bool canRead(int8_t permission) {
    return permission == kFilePermissionRead || permission == kFilePermissionReadWrite;
}

// Hands out references in a circle from 1 to 32767 and back to 1, passing over those still open. A
// number just closed is thus not reused at once, and a stale reference tends to be refused instead
// of reaching another file. After 32767 tries each value has been looked at, and 0 says that the
// table is full.
int16_t allocateRef() {
    FileTables& t = tables();
    for (int tries = 0; tries < 0x7FFF; ++tries) {
        int16_t ref = t.nextRef;
        t.nextRef = t.nextRef == 0x7FFF ? 1 : static_cast<int16_t>(t.nextRef + 1);
        if (!t.open.count(ref)) return ref;
    }
    return 0;
}

// Enters an open descriptor in the table under a new reference; 0 when none is free.
int16_t addOpenFile(int fd, int8_t permission, const struct stat& st, const FileSpec& fileSpec,
                    std::string path) {
    int16_t ref = allocateRef();
    // The descriptor has not been taken over in this case, so the caller still has to close it.
    if (ref == 0) return 0;
    OpenFile f;
    f.fd = fd;
    f.permission = permission;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.fileSpec = fileSpec;
    f.path = std::move(path);
    tables().open[ref] = std::move(f);
    return ref;
}

// The result is never empty and can be opened as a folder: "a/b" gives "a", "/b" gives "/", and
// "b" gives ".".
std::string folderOfPath(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// Finds or adds the id of an existing folder. Links, dots and relative parts are resolved before
// the comparison, so different spellings of one folder share one id.
OSErr FileFolderId(const char* folderPath, int32_t* folderOut) {
    if (!folderPath || !folderOut) return paramErr;
    char resolved[PATH_MAX];
    if (!realpath(folderPath, resolved)) return codeOfErrno(errno);
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return fnfErr;
    std::vector<std::string>& folders = tables().folders;
    // The search skips entry 0, whose empty text stands for the working folder. Asking for "."
    // therefore gives an id of its own, bound to the absolute path of that moment.
    for (size_t i = 1; i < folders.size(); ++i) {
        if (folders[i] == resolved) {
            *folderOut = static_cast<int32_t>(i);
            return noErr;
        }
    }
    folders.push_back(resolved);
    *folderOut = static_cast<int32_t>(folders.size() - 1);
    return noErr;
}

// Id 0, a negative id and an unknown one all give an empty string.
std::string FileFolderPath(int32_t folder) {
    const std::vector<std::string>& folders = tables().folders;
    return folder > 0 && static_cast<size_t>(folder) < folders.size() ? folders[folder] : std::string();
}

// Checks the folder id against the table but does not look at the disk, so the spec may name a
// file that does not exist yet. On failure the output is left as it was.
OSErr FileSpecMake(int16_t volume, int32_t folder, const char* name, FileSpec* out) {
    if (!out || !name) return paramErr;
    if (folder < 0 || static_cast<size_t>(folder) >= tables().folders.size()) return fnfErr;
    out->volume = volume;
    out->folder = folder;
    out->name = name;
    return noErr;
}

OSErr FileSpecFromPath(const char* path, FileSpec* out) {
    if (!path || !out || !*path) return paramErr;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // "/tmp/a.txt" becomes the id of /tmp with the name "a.txt", and "/tmp/a/" is treated like
    // "/tmp/a". The path "/" leaves an empty name, which FileSpecToPath refuses later.
    size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    int32_t folder = 0;
    // The folder must exist, though the file need not. A bare name takes the folder ".", resolved
    // to an absolute path, so the spec still means the same file if the working folder changes.
    OSErr err = FileFolderId(folderOfPath(p).c_str(), &folder);
    if (err) return err;
    return FileSpecMake(0, folder, name.c_str(), out);
}

// The buffer must have room for kFilePathMax bytes. It is emptied before the other checks, so a
// failure leaves an empty string and not an older path.
OSErr FileSpecToPath(const FileSpec& fileSpec, char* path260) {
    if (!path260) return paramErr;
    path260[0] = 0;
    if (fileSpec.name.empty()) return paramErr;
    const std::vector<std::string>& folders = tables().folders;
    if (fileSpec.folder < 0 || static_cast<size_t>(fileSpec.folder) >= folders.size()) return fnfErr;
    // In the default folder the name stands alone, relative to the working folder. The root is a
    // separate case so that "/" and "a" give "/a" and not "//a".
    std::string path = fileSpec.folder == kDefaultFolder ? fileSpec.name
                       : folders[fileSpec.folder] == "/" ? "/" + fileSpec.name
                                                     : folders[fileSpec.folder] + "/" + fileSpec.name;
    // A path of exactly kFilePathMax characters is refused too, because the copy below adds the
    // terminating zero.
    if (path.size() >= kFilePathMax) return paramErr;
    memcpy(path260, path.c_str(), path.size() + 1);
    return noErr;
}

// A spec's name may itself carry folders; "sub/a.txt" gives "a.txt".
std::string FileSpecName(const FileSpec& fileSpec) {
    size_t slash = fileSpec.name.rfind('/');
    return slash == std::string::npos ? fileSpec.name : fileSpec.name.substr(slash + 1);
}

void FileRefDispose(FileSpec* fileSpec) { delete fileSpec; }

// Links are followed and only a regular file counts, so a folder or a dangling link answers false
// here but true from FilePathExists.
bool FileSpecExists(const FileSpec& fileSpec) {
    char path[kFilePathMax];
    struct stat st;
    return FileSpecToPath(fileSpec, path) == noErr && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool FilePathExists(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
}

OSErr FileCreate(int16_t volume, int32_t folder, const char* name, FourCharCode creator,
                 FourCharCode type) {
    FileSpec fileSpec;
    OSErr err = FileSpecMake(volume, folder, name, &fileSpec);
    return err ? err : FileCreateSpec(fileSpec, creator, type);
}

// The two codes are accepted and not stored. The file is created empty and closed again, so
// opening it is a separate step.
OSErr FileCreateSpec(const FileSpec& fileSpec, FourCharCode, FourCharCode) {
    char path[kFilePathMax];
    OSErr err = FileSpecToPath(fileSpec, path);
    if (err) return err;
    // O_EXCL joins the test and the creation in one step: a name already taken answers dupFNErr
    // and its file is left alone. The process's umask narrows the 0666.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return codeOfErrno(errno);
    close(fd);
    return noErr;
}

OSErr FileOpen(int16_t volume, int32_t folder, const char* name, int8_t permission,
               int16_t* refOut, int8_t* grantedOut) {
    FileSpec fileSpec;
    OSErr err = FileSpecMake(volume, folder, name, &fileSpec);
    if (err) {
        // FileOpenSpec would clear the reference, but it is not reached on this path.
        if (refOut) *refOut = 0;
        return err;
    }
    return FileOpenSpec(fileSpec, permission, refOut, grantedOut);
}

// Opens an existing regular file and enters it in the table. The reference is 0 unless the call
// succeeds, and the mode actually used goes to grantedOut when the caller wants it.
OSErr FileOpenSpec(const FileSpec& fileSpec, int8_t permission, int16_t* refOut,
                   int8_t* grantedOut) {
    OpenTableGuard guard(openTableLock());
    if (!refOut) return paramErr;
    *refOut = 0;
    if (permission < kFilePermissionAny || permission > kFilePermissionReadWrite) return paramErr;
    char path[kFilePathMax];
    OSErr err = FileSpecToPath(fileSpec, path);
    if (err) return err;
    struct stat st;
    if (stat(path, &st) != 0) return codeOfErrno(errno);
    if (!S_ISREG(st.st_mode)) return fnfErr;

    OpenFile* already = openEntryOfPath(path);
    int8_t granted = permission;
    // An open request for any access is settled to a concrete mode here. A file that this process
    // may not write falls back to reading alone, so callers should look at the granted mode before
    // they write.
    if (permission == kFilePermissionAny)
        granted = (access(path, W_OK) == 0 && !(already && canWrite(already->permission)))
                      ? kFilePermissionReadWrite
                      : kFilePermissionRead;
    if (canWrite(granted) && already && canWrite(already->permission)) return permErr;

    // Without blocking, and checked again once open: a FIFO or device put at the path
    // after the check above must neither hang the program nor be read as a file.
    int flags = O_CLOEXEC | O_NONBLOCK | (granted == kFilePermissionRead    ? O_RDONLY
                                          : granted == kFilePermissionWrite ? O_WRONLY
                                                                            : O_RDWR);
    int fd = open(path, flags);
    if (fd < 0) return codeOfErrno(errno);
    // This refills st from the descriptor, so the device and inode entered in the table belong to
    // the file that was really opened, not to the one seen by the earlier stat.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fnfErr;
    }
    // The file itself, so that replacing its contents never replaces a link to it.
    char resolved[PATH_MAX];
    int16_t ref = addOpenFile(fd, granted, st, fileSpec, realpath(path, resolved) ? resolved : path);
    // No reference was free, so the descriptor is still this function's to close.
    if (ref == 0) {
        close(fd);
        return ioErr;
    }
    *refOut = ref;
    if (grantedOut) *grantedOut = granted;
    return noErr;
}

// With create set, a missing file is made first and an existing one is emptied after it is opened
// for reading and writing. Without it, the file is opened with whatever access it allows and its
// contents stay.
OSErr FileOpenPath(const char* path, bool create, int16_t* refOut) {
    if (!path || !refOut) return paramErr;
    *refOut = 0;
    FileSpec fileSpec;
    if (OSErr err = FileSpecFromPath(path, &fileSpec)) return err;
    if (create && !FileSpecExists(fileSpec))
        if (OSErr err = FileCreateSpec(fileSpec, 0, 0)) return err;
    if (OSErr err = FileOpenSpec(fileSpec, create ? kFilePermissionReadWrite : kFilePermissionAny, refOut))
        return err;
    if (create) {
        // Emptying is the last step, so a failure here has an open reference to give back; the
        // caller gets 0 and the code.
        if (OSErr err = FileSetLength(*refOut, 0)) {
            FileClose(*refOut);
            *refOut = 0;
            return err;
        }
    }
    return noErr;
}

bool PermissionIsReadOnly(int8_t granted) { return !canWrite(granted); }

// The open file of a read or write of *count bytes, or null with the code in err and
// *count cleared.
static OpenFile* transferTarget(int16_t ref, int32_t* count, const void* buffer, bool writing, OSErr* err) {
    OpenFile* f = openFile(ref);
    *err = noErr;
    // The pointers are tested before the later branches look through them. A count of zero passes
    // even with a null buffer, while a negative count is a parameter error.
    if (!f || !count) *err = paramErr;
    else if (*count < 0 || (*count > 0 && !buffer)) *err = paramErr;
    else if (!(writing ? canWrite(f->permission) : canRead(f->permission))) *err = permErr;
    if (*err && count) *count = 0;
    return *err ? nullptr : f;
}

// Writes all of size bytes to a descriptor; *done counts those written.
static OSErr writeAll(int fd, const uint8_t* p, int32_t size, int32_t* done) {
    *done = 0;
    // A single write may store only part. With 10 bytes asked and 4 stored, the next call writes 6
    // from p + 4. An interrupted call stored nothing and is simply repeated.
    while (*done < size) {
        ssize_t n = write(fd, p + *done, size - *done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == ENOSPC ? OSErr{dskFulErr} : OSErr{ioErr};
        }
        *done += static_cast<int32_t>(n);
    }
    return noErr;
}

// Reads up to *count bytes at offset (at the position when offset is negative); *count
// becomes the number read, and a read cut short by the end answers -39.
static OSErr readAll(int fd, uint8_t* p, int64_t offset, int32_t* count) {
    int32_t want = *count, got = 0;
    while (got < want) {
        // read moves the file position while pread leaves it alone, so reads at an offset do not
        // disturb a sequential reader of the same reference.
        ssize_t n = offset < 0 ? read(fd, p + got, want - got) : pread(fd, p + got, want - got, off_t(offset) + got);
        if (n < 0) {
            if (errno == EINTR) continue;
            *count = got;
            return ioErr;
        }
        // Zero bytes means the end of the file; without this exit the loop would never finish.
        if (n == 0) break;
        got += static_cast<int32_t>(n);
    }
    *count = got;
    // With 100 bytes asked and 30 left, the count becomes 30 and the answer is eofErr; those 30
    // bytes are valid. An exact fit answers noErr.
    return got < want ? eofErr : noErr;
}

OSErr FileRead(int16_t ref, int32_t* count, void* buffer) {
    OpenTableGuard guard(openTableLock());
    OSErr err;
    OpenFile* f = transferTarget(ref, count, buffer, false, &err);
    if (!f) return err;
    // The offset of -1 selects reading at the current position.
    return readAll(f->fd, static_cast<uint8_t*>(buffer), -1, count);
}

OSErr FileWrite(int16_t ref, int32_t* count, const void* buffer) {
    OpenTableGuard guard(openTableLock());
    OSErr err;
    OpenFile* f = transferTarget(ref, count, buffer, true, &err);
    if (!f) return err;
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    // Positions are reported in 32 bits, so a write that would end beyond 2147483647 is refused
    // before a byte is stored: position 2147483600 with 100 bytes fails, with 40 it passes.
    if (pos < 0 || pos + static_cast<off_t>(*count) > INT32_MAX) {
        *count = 0;
        return ioErr;
    }
    FileFaultEffect effect;
    // Asked only after the checks above, so a refused write does not use up a count of the fault
    // plan.
    if (FileCallFails(FileCall::kWrite, &effect)) {
        if (!FileFaultWritesHalf(effect)) {
            *count = 0;
            return ioErr;
        }
        // Half is rounded down: a write of 9 bytes stores 4 and reports 4. The next call returns
        // only when the effect does not end the process.
        writeAll(f->fd, static_cast<const uint8_t*>(buffer), *count / 2, count);
        FileEndAfterShortWrite(effect);
        return dskFulErr;
    }
    // The size is passed by value before writeAll resets the same variable through its last
    // argument, so sharing count for both is sound.
    return writeAll(f->fd, static_cast<const uint8_t*>(buffer), *count, count);
}

OSErr FileReadAt(int16_t ref, int32_t offset, int32_t* count, void* buffer) {
    return FileReadAt64(ref, offset, count, buffer);
}

OSErr FileReadAt64(int16_t ref, int64_t offset, int32_t* count, void* buffer) {
    OpenTableGuard guard(openTableLock());
    OSErr err;
    OpenFile* f = transferTarget(ref, count, buffer, false, &err);
    if (!f) return err;
    // Must be caught here, because readAll takes a negative offset as a request to read at the
    // current position.
    if (offset < 0) {
        *count = 0;
        return positionErr;
    }
    return readAll(f->fd, static_cast<uint8_t*>(buffer), offset, count);
}

// Writes at an offset; a write reaching past end (the last offset the caller's form can
// name) is refused whole.
static OSErr writeAtOffset(int16_t ref, int64_t offset, int64_t end, int32_t* count, const void* buffer) {
    OpenTableGuard guard(openTableLock());
    OSErr err;
    OpenFile* f = transferTarget(ref, count, buffer, true, &err);
    if (!f) return err;
    // Written as a subtraction because offset + *count could overflow when end is INT64_MAX. The
    // count is known not to be negative by now. With end at 2147483647 and 10 bytes to write,
    // 2147483637 is the highest offset accepted.
    if (offset < 0 || offset > end - *count) {
        *count = 0;
        return offset < 0 ? OSErr{positionErr} : OSErr{ioErr};
    }
    int32_t want = *count, done = 0;
    FileFaultEffect effect;
    bool cutShort = false;
    if (FileCallFails(FileCall::kWrite, &effect)) {
        if (!FileFaultWritesHalf(effect)) {
            *count = 0;
            return ioErr;
        }
        // Only the amount is changed, so the ordinary loop below does the short write and the code
        // is chosen at the end.
        want /= 2;
        cutShort = true;
    }
    while (done < want) {
        // pwrite keeps the file position, so writes at an offset and sequential writes do not
        // affect each other.
        ssize_t n = pwrite(f->fd, static_cast<const uint8_t*>(buffer) + done, want - done, off_t(offset) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *count = done;
            return errno == ENOSPC ? OSErr{dskFulErr} : OSErr{ioErr};
        }
        done += static_cast<int32_t>(n);
    }
    // Comes after the loop, so that the half is already in the file when the process ends.
    if (cutShort) FileEndAfterShortWrite(effect);
    *count = done;
    return cutShort ? OSErr{dskFulErr} : OSErr{noErr};
}

OSErr FileWriteAt(int16_t ref, int32_t offset, int32_t* count, const void* buffer) {
    return writeAtOffset(ref, offset, INT32_MAX, count, buffer);
}

OSErr FileWriteAt64(int16_t ref, int64_t offset, int32_t* count, const void* buffer) {
    return writeAtOffset(ref, offset, INT64_MAX, count, buffer);
}

// Moves the position relative to the mark, the start or the end. An unknown mode changes nothing.
OSErr FileSetPosition(int16_t ref, int16_t mode, int32_t offset) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f) return paramErr;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return ioErr;
    // Sums are made in 64 bits, so a 32-bit offset added to a large size cannot wrap.
    int64_t size = st.st_size;
    off_t cur = lseek(f->fd, 0, SEEK_CUR);
    if (cur < 0) return ioErr;
    int64_t pos;
    switch (mode) {
    case kAtMark: pos = cur; break;
    case kFromStart: pos = offset; break;
    case kFromEnd: pos = size + offset; break;
    case kFromMark: pos = cur + static_cast<int64_t>(offset); break;
    default: return paramErr;
    }
    OSErr err = noErr;
    // A target outside the file is reported, yet the position still moves to the nearer edge. In a
    // file of 100 bytes, 150 from the start goes to 100 with eofErr, and -120 from the end goes to
    // 0 with positionErr.
    if (pos < 0) {
        pos = 0;
        err = positionErr;
    } else if (pos > size) {
        pos = size;
        err = eofErr;
    }
    if (lseek(f->fd, pos, SEEK_SET) < 0) return ioErr;
    return err;
}

OSErr FileGetPosition(int16_t ref, int32_t* positionOut) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f || !positionOut) return paramErr;
    off_t cur = lseek(f->fd, 0, SEEK_CUR);
    // A position too large for the 32-bit output is an error instead of a truncated number.
    if (cur < 0 || cur > INT32_MAX) return ioErr;
    *positionOut = static_cast<int32_t>(cur);
    return noErr;
}

OSErr FileGetLength(int16_t ref, int32_t* lengthOut) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f || !lengthOut) return paramErr;
    struct stat st;
    // Files longer than 2147483647 bytes fail here; FileRefStatus gives their size in 64 bits.
    if (fstat(f->fd, &st) != 0 || st.st_size > INT32_MAX) return ioErr;
    *lengthOut = static_cast<int32_t>(st.st_size);
    return noErr;
}

OSErr FileSetLength(int16_t ref, int32_t length) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f || length < 0) return paramErr;
    if (!canWrite(f->permission)) return permErr;
    // Shortening drops the tail, and lengthening fills the new part with zeros.
    if (ftruncate(f->fd, length) != 0) return codeOfErrno(errno);
    off_t cur = lseek(f->fd, 0, SEEK_CUR);
    // A position beyond the new end is pulled back to it; otherwise the next sequential write
    // would leave a gap of zeros before its data.
    if (cur > length && lseek(f->fd, length, SEEK_SET) < 0) return ioErr;
    return noErr;
}

OSErr FileFlush(int16_t ref) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f) return paramErr;
    // Counted before the skip test, so a test that runs without real syncs can still make one
    // fail.
    if (FileCallFails(FileCall::kSync)) return ioErr;
    if (FileDiskSyncsSkipped()) return noErr;
    // EINVAL means that this kind of file cannot be synced, which is not a loss of data and passes
    // as success.
    return fsync(f->fd) == 0 || errno == EINVAL ? noErr : ioErr;
}

// Writes size bytes to a new file beside path (its name path.XXXXXX, its permissions
// mode) and syncs them; the file is left open in *fdOut for the caller to move into place.
static OSErr writeFreshFileBeside(const std::string& path, mode_t mode, const void* data, int32_t size,
                                  std::string* tempOut, int* fdOut) {
    // mkostemp writes the chosen letters over the six X characters in place, hence the changeable
    // string. Keeping the path in front puts the temporary in the same folder, where a rename can
    // replace the target in one step.
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return codeOfErrno(errno);
    // mkostemp creates the file for its owner alone. fchmod sets the mode exactly, without the
    // umask, so callers that want the mask must apply it themselves.
    fchmod(fd, mode);
    int32_t done = 0;
    OSErr err = writeAll(fd, static_cast<const uint8_t*>(data), size, &done);
    // The data has to reach the disk before the caller renames, or a crash could leave the
    // target's name on incomplete contents.
    if (!err && fsync(fd) != 0) err = ioErr;
    if (err) {
        close(fd);
        unlink(temp.c_str());
        return err;
    }
    *tempOut = std::move(temp);
    *fdOut = fd;
    return noErr;
}

// Syncs the folder that holds path, so that a rename in it lasts.
static void syncFolderOf(const std::string& path) {
    // Gives no answer to its callers, which use it after the rename, when the new file is already
    // in place.
    int dirfd = open(folderOfPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        fsync(dirfd);
        close(dirfd);
    }
}

// Replaces the contents as a whole and keeps the caller's reference valid: a new file is written
// beside the old one, renamed over it, and its descriptor put into the same table entry.
// Afterwards the position is at the start of the file.
OSErr FileReplaceContents(int16_t ref, const void* data, int32_t size) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f || size < 0 || (size > 0 && !data)) return paramErr;
    if (!canWrite(f->permission)) return permErr;
    struct stat old;
    mode_t mode = fstat(f->fd, &old) == 0 ? old.st_mode & 07777 : 0600;
    std::string temp;
    int fd = -1;
    if (OSErr err = writeFreshFileBeside(f->path, mode, data, size, &temp, &fd)) return err;
    // From here until the rename, giving up means removing the temporary. The old file and the
    // table entry have not been touched yet.
    auto fail = [&](OSErr e) {
        close(fd);
        unlink(temp.c_str());
        return e;
    };
    // The new file takes the place of the old one; the descriptor follows it.
    int reopened = open(temp.c_str(), (canRead(f->permission) ? O_RDWR : O_WRONLY) | O_CLOEXEC);
    if (reopened < 0) return fail(codeOfErrno(errno));
    if (rename(temp.c_str(), f->path.c_str()) != 0) {
        close(reopened);
        return fail(codeOfErrno(errno));
    }
    close(fd);
    syncFolderOf(f->path);
    close(f->fd);
    f->fd = reopened;
    struct stat st;
    // The new file has another inode. Without this update, openEntryOfPath and FileRefIsSpec would
    // no longer connect the path with this reference.
    if (fstat(reopened, &st) == 0) {
        f->device = st.st_dev;
        f->inode = st.st_ino;
    }
    return noErr;
}

OSErr FileClose(int16_t ref) {
    OpenTableGuard guard(openTableLock());
    auto it = tables().open.find(ref);
    if (it == tables().open.end()) return paramErr;
    int rc = close(it->second.fd);
    // The entry goes even when close reported an error, since the descriptor must not be used or
    // closed again.
    tables().open.erase(it);
    return rc == 0 ? noErr : ioErr;
}

OSErr FileSpecOfRef(int16_t ref, FileSpec* out) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f || !out) return paramErr;
    *out = f->fileSpec;
    return noErr;
}

bool FileRefIsOpen(int16_t ref) {
    OpenTableGuard guard(openTableLock());
    return openFile(ref) != nullptr;
}

// Compares the files and not the names, so another spelling or a link matches, while a path that
// has since been given to a different file does not.
bool FileRefIsSpec(int16_t ref, const FileSpec& fileSpec) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    char path[kFilePathMax];
    struct stat st;
    return f && FileSpecToPath(fileSpec, path) == noErr && stat(path, &st) == 0 &&
           st.st_dev == f->device && st.st_ino == f->inode;
}

OSErr FileDelete(int16_t volume, int32_t folder, const char* name) {
    FileSpec fileSpec;
    OSErr err = FileSpecMake(volume, folder, name, &fileSpec);
    return err ? err : FileDeleteSpec(fileSpec);
}

OSErr FileDeleteSpec(const FileSpec& fileSpec) {
    OpenTableGuard guard(openTableLock());
    char path[kFilePathMax];
    OSErr err = FileSpecToPath(fileSpec, path);
    if (err) return err;
    // Links are followed in this test, so a link to an open file is busy as well. The table lock
    // is held until after the unlink, which keeps other threads from opening the file through this
    // table in between.
    if (openEntryOfPath(path)) return fBsyErr;
    struct stat st;
    // Looks at the entry itself, as unlink does: a link is removed and the file it names stays. A
    // folder is refused with fnfErr.
    if (lstat(path, &st) != 0) return codeOfErrno(errno);
    if (S_ISDIR(st.st_mode)) return fnfErr;
    return unlink(path) == 0 ? OSErr{noErr} : codeOfErrno(errno);
}

OSErr FileRenameSpec(const FileSpec& fileSpec, const char* newName) {
    OpenTableGuard guard(openTableLock());
    // The new name must be a bare one, so this call cannot move a file to another folder.
    if (!newName || !*newName || strchr(newName, '/')) return paramErr;
    char from[kFilePathMax], to[kFilePathMax];
    OSErr err = FileSpecToPath(fileSpec, from);
    if (err) return err;
    FileSpec target = fileSpec;
    size_t slash = fileSpec.name.rfind('/');
    // Folders inside the spec's own name are kept: "sub/a.txt" renamed to "b.txt" becomes
    // "sub/b.txt".
    target.name = (slash == std::string::npos ? "" : fileSpec.name.substr(0, slash + 1)) + newName;
    if ((err = FileSpecToPath(target, to))) return err;
    struct stat st;
    if (stat(from, &st) != 0) return codeOfErrno(errno);
    if (openEntryOfPath(from)) return fBsyErr;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return noErr;
    // Only these two errors mean that the no-replace form is not available. Others, such as a
    // taken name, are the real answer.
    if (errno != EINVAL && errno != ENOSYS) return codeOfErrno(errno);
    // A file system without the no-replace form: test first.
    if (access(to, F_OK) == 0) return dupFNErr;
    return rename(from, to) == 0 ? OSErr{noErr} : codeOfErrno(errno);
}

// The volume number is ignored: the open files are synced one by one, then the system is asked to
// write out everything.
OSErr VolumeFlush(int16_t) {
    OpenTableGuard guard(openTableLock());
    for (auto& [ref, f] : tables().open) fsync(f.fd);
    sync();
    return noErr;
}

// Built again from the spec used at opening, so links in the name are still there, unlike in the
// entry's own path. A reference that is not open gives an empty string.
std::string FilePathOfRef(int16_t ref) {
    FileSpec fileSpec;
    char path[kFilePathMax];
    if (FileSpecOfRef(ref, &fileSpec) != noErr || FileSpecToPath(fileSpec, path) != noErr) return {};
    return path;
}

namespace {
int32_t replacingWriteFault = 0;
}  // namespace

void FileFailReplacingWrite(int32_t nth) { replacingWriteFault = nth > 0 ? nth : 0; }

OSErr FileWriteReplacing(const char* path, const void* data, int32_t size) {
    if (!path || !*path || size < 0 || (size > 0 && !data)) return paramErr;
    // Counts down to the chosen call: set to 3, two writes pass, the third answers ioErr, and the
    // counter then rests at 0, which means off. Calls with bad parameters are not counted.
    if (replacingWriteFault > 0 && --replacingWriteFault == 0) return ioErr;
    std::string target = path;
    struct stat old;
    mode_t mode = 0;
    // A link is not a regular file here, so it gets the default mode, and the rename below
    // replaces the link itself and not the file it names.
    if (lstat(path, &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is set to 0 and put back at once. A mask
        // of 022 gives 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp;
    int fd = -1;
    if (OSErr err = writeFreshFileBeside(target, mode, data, size, &temp, &fd)) return err;
    // Closed before the rename, because close can still report a write that failed, and then the
    // old file must stay.
    OSErr err = close(fd) == 0 ? OSErr{noErr} : OSErr{ioErr};
    if (!err && rename(temp.c_str(), target.c_str()) != 0) err = codeOfErrno(errno);
    if (err) {
        unlink(temp.c_str());
        return err;
    }
    syncFolderOf(target);
    return noErr;
}

OSErr FileCreateExclusive(const char* path, int16_t* refOut) {
    if (!path || !refOut) return paramErr;
    *refOut = 0;
    FileSpec fileSpec;
    if (OSErr err = FileSpecFromPath(path, &fileSpec)) return err;
    // The path goes through a spec, so the same length limit applies as for other opens and the
    // table entry gets an absolute path.
    char specPath[kFilePathMax];
    if (OSErr err = FileSpecToPath(fileSpec, specPath)) return err;
    OpenTableGuard guard(openTableLock());
    // O_EXCL with O_CREAT also refuses a symbolic link, dangling or not.
    int fd = open(specPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return codeOfErrno(errno);
    struct stat st;
    int16_t ref = fstat(fd, &st) == 0 ? addOpenFile(fd, kFilePermissionReadWrite, st, fileSpec, specPath) : 0;
    // Removing the file is right here: the exclusive open proves that this call created it, and it
    // is still empty.
    if (ref == 0) {
        close(fd);
        unlink(specPath);
        return ioErr;
    }
    *refOut = ref;
    return noErr;
}

OSErr FileHoldLock(int16_t ref) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f) return paramErr;
    // Does not wait: a lock held through another open of the file answers fBsyErr. The lock
    // belongs to the open file, so closing the reference lets it go and no separate unlock is
    // needed.
    if (flock(f->fd, LOCK_EX | LOCK_NB) == 0) return noErr;
    return errno == EWOULDBLOCK ? OSErr{fBsyErr} : codeOfErrno(errno);
}

OSErr FileCloseAndDelete(int16_t ref) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f) return paramErr;
    struct stat st;
    // The path is deleted only while it still names the file that is open; if something else was
    // moved there since, that stays.
    bool same = lstat(f->path.c_str(), &st) == 0 && st.st_dev == f->device && st.st_ino == f->inode;
    // Copied because FileClose erases the entry that f points into.
    std::string path = f->path;
    OSErr err = FileClose(ref);
    // The unlink is tried even after a failed close, but the first error is the one reported.
    if (same && unlink(path.c_str()) != 0 && !err) err = codeOfErrno(errno);
    return err;
}

// Creates one file for each extension, all with the same number, and returns them open. The two
// lists match by index and are empty after a failure.
OSErr FileCreateNumbered(const char* folder, const char* stem, const std::vector<std::string>& extensions,
                         std::vector<int16_t>* refsOut, std::vector<std::string>* pathsOut) {
    if (!folder || !stem || !*stem || extensions.empty() || !refsOut || !pathsOut) return paramErr;
    refsOut->clear();
    pathsOut->clear();
    std::string base = folder;
    if (base.empty()) base = ".";
    if (base.back() != '/') base += '/';
    base += stem;
    // A number counts only if the whole set is free. For the stem "out" with ".txt" and ".log", an
    // existing "out-1.log" makes the new "out-1.txt" go again, and "out-2" is tried next.
    for (int n = 1; n <= kFileNumberedMax; ++n) {
        OSErr err = noErr;
        for (const std::string& extension : extensions) {
            std::string path = base + "-" + std::to_string(n) + extension;
            int16_t ref = 0;
            if ((err = FileCreateExclusive(path.c_str(), &ref))) break;
            refsOut->push_back(ref);
            pathsOut->push_back(path);
        }
        if (!err) return noErr;
        // Only the files made in this round go; what was there before stays.
        for (int16_t ref : *refsOut) FileCloseAndDelete(ref);
        refsOut->clear();
        pathsOut->clear();
        // Only a taken name is a reason to try the next number; another error would most likely
        // repeat.
        if (err != dupFNErr) return err;
    }
    return dupFNErr;
}

namespace {
// The C library takes the size only with a buffer of the caller's.
char gStandardOutputBuffer[size_t{1} << 20];
}  // namespace

// Meant to run before the program opens files or prints. Otherwise a file could receive descriptor
// 0, 1 or 2 and be written by ordinary output, and a stream's buffer has to be set before its
// first use.
bool FileReserveStandardStreams() {
    bool outputOpen = true;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // EBADF alone says that the descriptor is closed. Going upwards from 0 fills the lower
        // gaps first, so open returns the number being tested.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) outputOpen = false;
        // The lowest free descriptor is this one.
        int held = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) close(held);
    }
    // Output to a file, pipe or device is kept until the flush at the end, so that a write
    // that fails is the flush's and its reason (a full disk) is known: a failure inside a
    // print loses it.
    if (outputOpen && !isatty(STDOUT_FILENO))
        std::setvbuf(stdout, gStandardOutputBuffer, _IOFBF, sizeof gStandardOutputBuffer);
    // Tells whether output was open at the start. If it was not, prints now go to /dev/null and
    // the caller can know that nobody receives them.
    return outputOpen;
}

OSErr FileFlushStandardOutput() {
    // The stream keeps its error once a write failed; so does this answer, the code of the
    // write that failed first.
    static OSErr firstFailure = noErr;
    // Cleared so that an old value is not taken for the cause. If the stream's error came from an
    // earlier print and this flush adds none, errno stays 0 and the answer is ioErr.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return noErr;
    if (!firstFailure) firstFailure = errno ? codeOfErrno(errno) : OSErr{ioErr};
    return firstFailure;
}

OSErr FileRefStatus(int16_t ref, FileStatus* out) {
    OpenTableGuard guard(openTableLock());
    OpenFile* f = openFile(ref);
    if (!f) return fnOpnErr;
    if (!out) return paramErr;
    struct stat info {};
    // Asks the descriptor and not the path, so the facts stay those of the open file even after it
    // was renamed or replaced.
    if (fstat(f->fd, &info) != 0) return codeOfErrno(errno);
    out->size = static_cast<int64_t>(info.st_size);
    out->modified = static_cast<int64_t>(info.st_mtime);
    out->device = static_cast<uint64_t>(info.st_dev);
    out->inode = static_cast<uint64_t>(info.st_ino);
    return noErr;
}

OSErr FileOpenRegularForReading(const char* path, int16_t* refOut) {
    if (!path || !refOut) return paramErr;
    *refOut = 0;
    if (!*path) return fnfErr;
    FileSpec filePlace;
    if (FileSpecFromPath(path, &filePlace) != noErr) return fnfErr;
    FileFaultEffect effect = FileFaultEffect::kFail;
    // Counted once the path has been understood and before the open, so an armed fault leaves no
    // reference behind.
    if (FileCallFails(FileCall::kOpenRead, &effect)) return effect == FileFaultEffect::kDenied ? kFileAccessDenied : OSErr(ioErr);
    // FileOpenSpec opens without blocking and takes regular files only (fstat again once
    // open); everything else is no file here.
    const OSErr err = FileOpenSpec(filePlace, kFilePermissionRead, refOut);
    if (err == noErr) return noErr;
    *refOut = 0;
    // Callers get a narrow set of answers: lack of memory and denied access keep their own codes,
    // and other failures of the open count as no file.
    if (err == memFullErr) return err;
    if (err == permErr) return kFileAccessDenied;
    return fnfErr;
}

OSErr FileOpenRegularNoLinkForReading(const char* path, int16_t* refOut) {
    if (!path || !refOut) return paramErr;
    *refOut = 0;
    struct stat info {};
    // The path itself must be a regular file, so a link is refused even when it leads to one.
    // Links in the folders above are still followed.
    if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) return fnfErr;
    const OSErr err = FileOpenRegularForReading(path, refOut);
    if (err != noErr) return err;
    FileStatus opened;
    // The path could have been exchanged between the look and the open. The same device and inode
    // show that the file opened is the one examined; otherwise the reference is closed again.
    if (FileRefStatus(*refOut, &opened) != noErr || opened.device != uint64_t(info.st_dev) ||
        opened.inode != uint64_t(info.st_ino)) {
        FileClose(*refOut);
        *refOut = 0;
        return fnfErr;
    }
    return noErr;
}

// Whole seconds, with links followed. The output pointer must be valid, and its value is untouched
// on failure.
OSErr FileModificationTime(const char* path, int64_t* secondsOut) {
    struct stat info {};
    if (!path || ::stat(path, &info) != 0) return fnfErr;
    *secondsOut = static_cast<int64_t>(info.st_mtime);
    return noErr;
}

// Looks first at XDG_CONFIG_HOME, then at HOME. A value that is not absolute is passed over, since
// it would depend on the working folder. The folder is not created here, and an empty result means
// that neither variable was usable.
std::string ProgramFolderPath() {
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/galley";
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/galley";
    return {};
}

// The variable wins only when it holds an absolute path; unset or relative, the fixed folder is
// used.
std::string SystemDataFolderPath() {
    const char* folder = getenv("GALLEY_SYSTEM_FOLDER");
    if (folder && folder[0] == '/') return folder;
    return "/usr/share";
}

bool FolderExistsNoLink(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

OSErr FolderMake(const char* path) {
    if (!path || path[0] != '/') return paramErr;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Walks down the path one part at a time: "/a/b/c" looks at "/a", "/a/b" and "/a/b/c" and
    // makes what is missing, open to its owner alone. Finding no further slash marks the last
    // part. Folders made before a failure stay.
    for (size_t at = p.find('/', 1);; at = p.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? p : p.substr(0, at);
        struct stat st;
        if (lstat(part.c_str(), &st) == 0) {
            // Folders above the last may be links (a home folder often is); the last may not.
            if (at == std::string::npos ? !S_ISDIR(st.st_mode) : stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return dupFNErr;
        } else if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return codeOfErrno(errno);
        }
        if (at == std::string::npos) break;
    }
    // An mkdir that met an existing entry was let through, since another process may have made the
    // folder first. This last look settles whether a real folder is there.
    return FolderExistsNoLink(p.c_str()) ? OSErr{noErr} : OSErr{dupFNErr};
}

OSErr FolderFileNames(const char* folderPath, std::vector<std::string>* namesOut) {
    if (!folderPath || !namesOut) return paramErr;
    namesOut->clear();
    DIR* dir = opendir(folderPath);
    if (!dir) return codeOfErrno(errno);
    // This descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately.
    const int dfd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        struct stat st;
        // Looked up relative to the open folder and without following links, so subfolders, links,
        // "." and ".." drop out.
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) namesOut->push_back(e->d_name);
    }
    closedir(dir);
    // readdir gives no useful order; sorting by bytes makes the result the same on each run.
    std::sort(namesOut->begin(), namesOut->end());
    return noErr;
}

// Does not consult the open-file table, unlike FileDeleteSpec. A file still open here loses its
// name but stays readable through its reference until closed.
OSErr FileRemovePath(const char* path) {
    if (!path || !*path) return paramErr;
    return unlink(path) == 0 ? OSErr{noErr} : codeOfErrno(errno);
}
