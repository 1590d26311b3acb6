#include "document/save/safe_save.h"

#include "document/save/backup_copies.h"
#include "modules/app_preferences.h"
#include "toolbox/file_facts.h"
#include "toolbox/files.h"

SafeSave::SafeSave(std::string currentPath, std::string targetPath, int16_t projectFileRef,
                   uint16_t lastBackupNumber, bool backupsAllowed, bool inPlace)
    : currentPath_(std::move(currentPath)), targetPath_(std::move(targetPath)), projectFileRef_(projectFileRef),
      lastBackupNumber_(lastBackupNumber), inPlace_(inPlace) {
    makesBackup_ = (appPreferenceByte(kPrefSaveBitsByte) & kPrefBackupsBit) && inPlace_ && backupsAllowed &&
                   !currentPath_.empty();
    backupCount_ = makesBackup_ ? appPreferenceByte(kPrefBackupCountByte) : 0;
}

SafeSave::~SafeSave() { discard(); }

OSErr SafeSave::openOutput(int16_t* refOut) {
    if (!refOut) return paramErr;
    *refOut = 0;
    if (replacement_.ref) {
        *refOut = replacement_.ref;
        return noErr;
    }
    // What a save of this target ended in its middle left beside it goes first.
    FileReplacementSweep(targetPath_.c_str());
    if (OSErr err = FileReplacementBegin(targetPath_.c_str(), &replacement_)) return err;
    *refOut = replacement_.ref;
    return noErr;
}

OSErr SafeSave::roomForCommit(bool replaceAllowed) const {
    const bool exists = FilePathTaken(targetPath_.c_str());
    if (exists && !inPlace_ && !replaceAllowed) return dupFNErr;
    uint64_t free = 0;
    if (FolderFreeSpace(targetPath_.c_str(), &free) != noErr) return dskFulErr;
    // The temporary is written already; the rename needs no more than what the old target
    // gives up, so this guards against a target volume the writes themselves filled.
    int32_t needed = 0;
    if (replacement_.ref && FileGetLength(replacement_.ref, &needed) != noErr) return ioErr;
    int64_t size = 0;
    const uint64_t given =
        FilePathIsPlainFile(targetPath_.c_str()) && FilePathSize(targetPath_.c_str(), &size) == noErr ? size : 0;
    return free + given < static_cast<uint64_t>(needed) ? OSErr{dskFulErr} : OSErr{noErr};
}

OSErr SafeSave::commitWithBackup(bool replaceAllowed) {
    if (replacement_.tempPath.empty()) return paramErr;
    if (OSErr err = roomForCommit(replaceAllowed)) {
        discard();
        return err;
    }
    // The backup is made before the old file goes, and its older copies are let go only
    // after the new file is in place: a failed replacement takes its backup back.
    const uint16_t previousNumber = lastBackupNumber_;
    std::string backup;
    if (makesBackup_) backupResult_ = copyToNextBackup(currentPath_, &lastBackupNumber_, &backup);
    const OSErr err = FileReplacementCommit(&replacement_);
    if (err) {
        discard();
        if (!backup.empty()) FileUnlinkPath(backup.c_str());
        lastBackupNumber_ = previousNumber;
        backupResult_ = noErr;
        return err;
    }
    if (makesBackup_ && backupResult_ == noErr) rotateBackups(currentPath_, backupCount_, lastBackupNumber_);
    return noErr;
}

void SafeSave::discard() { FileReplacementAbandon(&replacement_); }
