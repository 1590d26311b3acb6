/*
 * Copies a document file to the next unused number in the backup folder and later deletes the
 * copies that are too old to keep. The copying and the rotation both take folder, base and suffix
 * from namingOf, so the rotation looks for just the names the copying makes. The folder is shared
 * state, filled at start-up by checkBackupSetting from a record in the current resource file. The
 * last number used stays with the caller: copyToNextBackup updates it, and rotateBackups must be
 * given the updated value to order copies of equal time.
 */
#include "document/save/backup_copies.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "toolbox/alerts.h"
#include "toolbox/file_facts.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"

namespace {

std::string gBackupFolder;
// The note each copy keeps of the file it was made of, so that the rotation never takes a
// file of the user's that only looks like a copy (doc2.jvk beside doc.jvk).
constexpr const char* kBackupOwnerNote = "galley.backup-of";

// The longest file name of the host's file systems.
constexpr size_t kLongestName = 255;

// The size test keeps the loop from reading past the end of a. Text after the match is ignored, so
// a caller that wants an exact match compares the lengths itself, as isBackupName does.
bool equalIgnoringCase(const std::string& a, size_t at, const std::string& b) {
    if (a.size() < at + b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[at + i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool allZero(const uint8_t* p, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (p[i]) return false;
    return true;
}

// Copies a whole file to a new path through a temporary beside it. Offsets are 64-bit, so a
// file past 2 GiB is copied whole; runs of zeros are passed over and stay holes in the copy.
OSErr copyFile(const std::string& from, const std::string& to) {
    int16_t source = 0;
    if (OSErr err = FileOpenPath(from.c_str(), false, &source)) return err;
    FileReplacement out;
    FileReplacementSweep(to.c_str());
    // From here on errors are carried in err rather than returned, because the source must still
    // be closed and the replacement committed or abandoned.
    OSErr err = FileReplacementBegin(to.c_str(), &out);
    std::vector<uint8_t> buffer(64 * 1024);
    int64_t offset = 0;
    bool endsInHole = false;
    while (!err) {
        int32_t count = static_cast<int32_t>(buffer.size());
        // eofErr is no failure here: the read may still have delivered a last, shorter block,
        // which is handled before the loop ends.
        const OSErr read = FileReadAt64(source, offset, &count, buffer.data());
        if (read != noErr && read != eofErr) err = read;
        if (err || count == 0) break;
        endsInHole = allZero(buffer.data(), count);
        if (!endsInHole) {
            int32_t written = count;
            err = FileWriteAt64(out.ref, offset, &written, buffer.data());
        }
        offset += count;
        if (read == eofErr) break;
    }
    if (!err && endsInHole) {
        // The copy takes the source's length: its last byte, a zero, is written.
        int32_t one = 1;
        const uint8_t zero = 0;
        // A file of 100,000 zeros is read as blocks of 65,536 and 34,464 bytes and nothing is
        // written in the loop; this one byte at offset 99,999 gives the copy its length. An empty
        // file leaves the loop with endsInHole still false, so offset - 1 is never negative here.
        err = FileWriteAt64(out.ref, offset - 1, &one, &zero);
    }
    FileClose(source);
    if (!err) err = FileReplacementCommit(&out);
    if (err) FileReplacementAbandon(&out);
    return err;
}

// A recognised copy with its sort keys: the time decides, and the number only breaks ties.
struct Found {
    int64_t time;
    int number;
    std::string path;
};

}  // namespace

void setBackupFolder(const std::string& folder) { gBackupFolder = folder; }
const std::string& backupFolder() { return gBackupFolder; }

std::string backupFolderOfRecord(Handle record) {
    if (!record || HandleSize(record) <= kBackupFolderPathOffset) return {};
    const char* path = reinterpret_cast<const char*>(*record) + kBackupFolderPathOffset;
    const size_t room = static_cast<size_t>(HandleSize(record) - kBackupFolderPathOffset);
    // The search is bounded by the handle's size, so a record without its closing zero gives an
    // empty path instead of a read past the block.
    const void* end = std::memchr(path, 0, room);
    return end ? std::string(path, static_cast<const char*>(end)) : std::string();
}

Handle makeBackupSetting(const std::string& path) {
    // A zero inside the path is refused because backupFolderOfRecord would end the path there.
    if (path.empty() || path.size() > kBackupFolderPathMax || path.find('\0') != std::string::npos) return nullptr;
    // The cleared block supplies the closing zero, which the copying below leaves out: "/a" takes
    // 8 + 2 + 1 = 11 bytes.
    Handle record = HandleNewClear(static_cast<int32_t>(kBackupFolderPathOffset + path.size() + 1));
    if (!record) return nullptr;
    BackupSetting head{1, 0, 0};
    int32_t folder = 0;
    // A folder that does not exist yet keeps id 0; checkBackupSetting stores the real id once the
    // folder is found.
    if (FilePathIsFolder(path.c_str()) && FileFolderId(path.c_str(), &folder) == noErr) head.folder = folder;
    std::memcpy(*record, &head, sizeof head);
    std::memcpy(*record + kBackupFolderPathOffset, path.data(), path.size());
    return record;
}

bool readBackupSetting(Handle* out) {
    *out = nullptr;
    Handle record = ResourceGet1(kBackupFolderType, kBackupFolderId);
    if (!record) return false;
    ResourceDetach(record);
    *out = record;
    return true;
}

OSErr writeBackupSetting(Handle record) {
    Handle stored = ResourceGet1(kBackupFolderType, kBackupFolderId);
    if (!record) {
        if (stored) {
            ResourceRemove(stored);
            // Removing the resource takes the handle out of the file but does not free it.
            HandleDispose(stored);
        }
    } else if (stored) {
        const int32_t size = HandleSize(record);
        if (OSErr err = HandleSetSizeChecked(stored, size)) {
            ResourceRelease(stored);
            return err;
        }
        std::memcpy(*stored, *record, static_cast<size_t>(size));
        ResourceMarkChanged(stored);
        ResourceWrite(stored);
        ResourceRelease(stored);
    } else {
        // The resource file takes over the handle it is given, so a duplicate is added and the
        // caller still owns record. If the adding fails, the duplicate is still ours to dispose
        // of.
        Handle copy = record;
        if (OSErr err = HandleDuplicate(&copy)) return err;
        ResourceAdd(copy, kBackupFolderType, kBackupFolderId, "");
        if (OSErr err = ResourceLastError()) {
            HandleDispose(copy);
            return err;
        }
        ResourceMarkChanged(copy);
        ResourceWrite(copy);
        ResourceRelease(copy);
    }
    if (OSErr err = ResourceLastError()) return err;
    ResourceUpdateFile(ResourceCurrentFile());
    return ResourceLastError();
}

bool checkBackupSetting() {
    Handle record = nullptr;
    if (!readBackupSetting(&record)) {
        setBackupFolder({});
        return false;
    }
    const std::string path = backupFolderOfRecord(record);
    setBackupFolder(path);
    BackupSetting head{};
    if (HandleSize(record) >= kBackupFolderPathOffset) std::memcpy(&head, *record, sizeof head);
    int32_t folder = 0;
    // The record is written back only when the id differs, so a start-up with an unchanged folder
    // leaves the preferences file alone. A non-empty path also proves the record longer than its
    // head, so the copy back fits.
    if (head.flags && !path.empty() && FilePathIsFolder(path.c_str()) && FileFolderId(path.c_str(), &folder) == noErr &&
        folder != head.folder) {
        head.folder = folder;
        head.volume = 0;
        std::memcpy(*record, &head, sizeof head);
        writeBackupSetting(record);
    }
    HandleDispose(record);
    return true;
}

// With base "doc" and suffix "jvk", "DOC12.jvk" gives 12, while "doc.jvk" (no digits), "doc0.jvk"
// (below 1) and "doc12345.jvk" (five digits) are refused. number may be null and is set only on
// success.
bool isBackupName(const std::string& base, const std::string& suffix, const std::string& found, int* number) {
    if (base.empty() || !equalIgnoringCase(found, 0, base)) return false;
    size_t at = base.size(), digits = 0;
    while (at + digits < found.size() && std::isdigit(static_cast<unsigned char>(found[at + digits]))) ++digits;
    // The limit of four digits also keeps stoi from overflowing on a long run of digits.
    if (digits < 1 || digits > 4) return false;
    const int n = std::stoi(found.substr(at, digits));
    at += digits;
    const std::string rest = suffix.empty() ? std::string() : "." + suffix;
    if (found.size() != at + rest.size() || !equalIgnoringCase(found, at, rest)) return false;
    if (n < 1 || n > kBackupNumberMax) return false;
    if (number) *number = n;
    return true;
}

namespace {

// Where the copies of a file go, and the parts of its name they are made of.
struct BackupNaming {
    std::string folder, base, suffix;
};

BackupNaming namingOf(const std::string& currentPath) {
    BackupNaming n;
    n.folder = gBackupFolder.empty() ? FolderOfPath(currentPath) : gBackupFolder;
    while (n.folder.size() > 1 && n.folder.back() == '/') n.folder.pop_back();
    const size_t slash = currentPath.rfind('/');
    n.base = slash == std::string::npos ? currentPath : currentPath.substr(slash + 1);
    // Only the last dot splits the name, so "a.b.jvk" has the base "a.b". A leading dot does not
    // count: ".notes" is all base, without a suffix.
    if (const size_t dot = n.base.rfind('.'); dot != std::string::npos && dot > 0) {
        n.suffix = n.base.substr(dot + 1);
        n.base.resize(dot);
    }
    // Room for the number (4 digits), the '.' and the suffix.
    const size_t room = kLongestName > n.suffix.size() + 6 ? kLongestName - n.suffix.size() - 6 : 1;
    // With the suffix "jvk" the base may take 255 - 3 - 6 = 246 bytes, which leaves room for a
    // name such as base + "9999.jvk".
    if (n.base.size() > room) n.base.resize(room);
    return n;
}

}  // namespace

OSErr copyToNextBackup(const std::string& currentPath, uint16_t* lastNumber, std::string* madePath) {
    if (currentPath.empty() || !lastNumber) return paramErr;
    const BackupNaming naming = namingOf(currentPath);
    // Only a chosen folder is checked and made again; the file's own folder is taken as it is.
    if (!gBackupFolder.empty() && !FolderExistsNoLink(naming.folder.c_str())) {
        // The chosen folder is gone: the user is told it is made again.
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(naming.folder.c_str()), 0, 0);
        ShowErrorMessage(kBackupFolderMadeMessage);
        if (OSErr err = FolderMake(naming.folder.c_str())) return err;
    }
    const std::string dotSuffix = naming.suffix.empty() ? std::string() : "." + naming.suffix;
    // 12 leads to 13, and both 0 and 9999 lead to 1. The loop steps the same way and ends after
    // trying each number once.
    int n = *lastNumber % kBackupNumberMax + 1;
    for (int tries = 0; tries < kBackupNumberMax; ++tries, n = n % kBackupNumberMax + 1) {
        const std::string path = naming.folder + "/" + naming.base + std::to_string(n) + dotSuffix;
        if (FilePathExists(path.c_str())) continue;
        // A failed copy is returned at once without trying another number, and *lastNumber keeps
        // its old value.
        const OSErr err = copyFile(currentPath, path);
        if (err == noErr) {
            // The result is not looked at: the copy counts as made even when its note could not be
            // stored.
            FilePathSetNote(path.c_str(), kBackupOwnerNote, NameOfPath(currentPath));
            *lastNumber = static_cast<uint16_t>(n % kBackupNumberMax);
            if (madePath) *madePath = path;
        }
        return err;
    }
    return dupFNErr;
}

void rotateBackups(const std::string& currentPath, uint32_t keepCount, uint16_t newestNumber) {
    const BackupNaming naming = namingOf(currentPath);
    std::vector<std::string> names;
    // Nothing is reported from the rotation; a folder that cannot be listed just keeps its copies.
    if (FolderFileNames(naming.folder.c_str(), &names) != noErr) return;
    std::vector<Found> found;
    for (const std::string& name : names) {
        int number = 0;
        if (!isBackupName(naming.base, naming.suffix, name, &number)) continue;
        const std::string path = naming.folder + "/" + name;
        // A file system that keeps no notes leaves the name alone to go by.
        std::string owner;
        const OSErr noted = FilePathNote(path.c_str(), kBackupOwnerNote, &owner);
        // fnfErr, or a note naming another file, drops the candidate; any other error falls back
        // on the name.
        if (noted == fnfErr || (noted == noErr && owner != NameOfPath(currentPath))) continue;
        int64_t time = 0;
        if (FileModificationTime(path.c_str(), &time) != noErr) continue;
        found.push_back({time, number, path});
    }
    // Newest first; copies of one second by their number counted back from the newest.
    const int newest = newestNumber == 0 ? kBackupNumberMax : newestNumber;
    // With newest 2, the numbers 2, 1 and 9999 have the ages 0, 1 and 2, so the order holds across
    // the wrap.
    auto age = [newest](int number) { return (newest - number + kBackupNumberMax) % kBackupNumberMax; };
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        return a.time != b.time ? a.time > b.time : age(a.number) < age(b.number);
    });
    // Index 0 is the copy just made, which is not counted: a keepCount of 3 keeps indexes 0 to 3
    // and deletes from 4 on, and 0 keeps the new copy alone.
    for (size_t i = static_cast<size_t>(keepCount) + 1; i < found.size(); ++i) FileUnlinkPath(found[i].path.c_str());
}

OSErr makeBackupCopy(const std::string& currentPath, uint32_t keepCount, uint16_t* lastNumber) {
    // The copy comes first, so a failure deletes no older copy. It also refuses a null lastNumber,
    // which the next line relies on.
    if (OSErr err = copyToNextBackup(currentPath, lastNumber, nullptr)) return err;
    rotateBackups(currentPath, keepCount, *lastNumber);
    return noErr;
}
