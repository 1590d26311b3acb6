#include "fileformat/ref_num_files.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "fileformat/file_backend.h"

namespace {

struct OpenFile {
    int fd = -1;
    int64_t position = 0;
    std::string path;
    int64_t knownSize = -1;  // the size as this reference last saw or made it; -1 unknown
};

struct FileTable {
    std::mutex lock;
    std::map<int16_t, OpenFile> files;
    int16_t next = 1;
};

FileTable& table() {
    static FileTable t;
    return t;
}

// Runs op on the open file of ref under the table's lock; -38 when not open.
template <class Op>
OSErr withFile(int16_t ref, Op op) {
    FileTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.files.find(ref);
    if (it == t.files.end()) return fnOpnErr;
    return op(it->second);
}

OSErr sizeOf(OpenFile& f, int64_t* size) {
    struct stat st;
    if (fstat(f.fd, &st) != 0) return ioErr;
    *size = f.knownSize = st.st_size;
    return noErr;
}

}  // namespace

OSErr RefFileOpen(const char* path, bool create, int16_t* ref) {
    if (!path || !ref) return paramErr;
    int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0);
    int fd = ::open(path, flags, 0644);
    if (fd < 0 && !create && (errno == EACCES || errno == EROFS)) fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? fnfErr : ioErr;
    FileTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    for (int tries = 0; tries < 0x7FFF; ++tries) {
        int16_t candidate = t.next;
        t.next = t.next == 0x7FFF ? 1 : static_cast<int16_t>(t.next + 1);
        if (!t.files.count(candidate)) {
            t.files[candidate] = OpenFile{fd, 0, path};
            *ref = candidate;
            return noErr;
        }
    }
    ::close(fd);
    return tmfoErr;
}

OSErr RefFileClose(int16_t ref) {
    FileTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.files.find(ref);
    if (it == t.files.end()) return fnOpnErr;
    int rc = ::close(it->second.fd);
    t.files.erase(it);
    return rc == 0 ? noErr : ioErr;
}

OSErr RefFileSetPosition(int16_t ref, int16_t mode, int32_t offset) {
    return withFile(ref, [&](OpenFile& f) -> OSErr {
        // Positioning within the size this reference knows needs no look at the file.
        int64_t size = f.knownSize;
        if (mode == fsFromStart && offset >= 0 && offset <= size) {
            f.position = offset;
            return noErr;
        }
        if (OSErr err = sizeOf(f, &size)) return err;
        return moveFilePosition(mode, offset, size, &f.position);
    });
}

OSErr RefFileGetPosition(int16_t ref, int32_t* position) {
    return withFile(ref, [&](OpenFile& f) -> OSErr {
        *position = static_cast<int32_t>(f.position);
        return noErr;
    });
}

OSErr RefFileRead(int16_t ref, int32_t* count, void* buffer) {
    if (!count || *count < 0 || (!buffer && *count > 0)) return paramErr;
    return withFile(ref, [&](OpenFile& f) -> OSErr {
        int64_t want = *count, done = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        while (done < want) {
            ssize_t n = ::pread(f.fd, out + done, static_cast<size_t>(want - done), f.position + done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *count = static_cast<int32_t>(done);
                f.position += done;
                return ioErr;
            }
            if (n == 0) break;
            done += n;
        }
        f.position += done;
        *count = static_cast<int32_t>(done);
        return done < want ? eofErr : noErr;
    });
}

OSErr RefFileWrite(int16_t ref, int32_t* count, const void* buffer) {
    if (!count || *count < 0 || (!buffer && *count > 0)) return paramErr;
    return withFile(ref, [&](OpenFile& f) -> OSErr {
        int64_t want = *count, done = 0;
        auto* in = static_cast<const uint8_t*>(buffer);
        while (done < want) {
            ssize_t n = ::pwrite(f.fd, in + done, static_cast<size_t>(want - done), f.position + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        f.position += done;
        if (f.knownSize >= 0 && f.position > f.knownSize) f.knownSize = f.position;
        *count = static_cast<int32_t>(done);
        return done < want ? ioErr : noErr;
    });
}

OSErr RefFileGetSize(int16_t ref, int32_t* size) {
    return withFile(ref, [&](OpenFile& f) -> OSErr {
        // The size this reference made or saw last: documents are not shared with other
        // writers while they are open.
        int64_t s = f.knownSize;
        if (s < 0)
            if (OSErr err = sizeOf(f, &s)) return err;
        if (s > INT32_MAX) return ioErr;
        *size = static_cast<int32_t>(s);
        return noErr;
    });
}

OSErr RefFileSetSize(int16_t ref, int32_t size) {
    if (size < 0) return paramErr;
    return withFile(ref, [&](OpenFile& f) -> OSErr {
        if (::ftruncate(f.fd, size) != 0) return ioErr;
        f.knownSize = size;
        if (f.position > size) f.position = size;
        return noErr;
    });
}

std::string RefFilePath(int16_t ref) {
    std::string path;
    withFile(ref, [&](OpenFile& f) -> OSErr {
        path = f.path;
        return noErr;
    });
    return path;
}
