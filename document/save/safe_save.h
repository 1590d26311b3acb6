// SafeSave: the new document is written into a temporary made beside the target, and only
// a committed save puts it in the target's place (toolbox/file_replacement.h); a numbered
// backup of the current file is kept first when the preferences ask for one. On a failure
// the temporary goes and the target and the project's open file stay as they were. Owned by
// the SaveOptions of the save.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/file_replacement.h"
#include "toolbox/types.h"

class SafeSave {
public:
    // backupsAllowed: the caller allows backups (not for Save As, a copy or the keeper).
    SafeSave(std::string currentPath, std::string targetPath, int16_t projectFileRef, uint16_t lastBackupNumber,
             bool backupsAllowed, bool inPlace);
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Makes the temporary and opens it for writing; its reference number goes to refOut.
    OSErr openOutput(int16_t* refOut);
    // 0, -48 (the target exists and may not be replaced) or -34 (no room for the new file
    // even with the old target's room given up).
    OSErr roomForCommit(bool replaceAllowed) const;
    // The backup (when due) and the replacement. A failed backup does not stop the save;
    // backupResult() then tells of it.
    OSErr commitWithBackup(bool replaceAllowed);
    // The temporary goes; the target is never touched.
    void discard();

    bool makesBackup() const { return makesBackup_; }
    uint32_t backupCount() const { return backupCount_; }
    uint16_t lastBackupNumber() const { return lastBackupNumber_; }
    OSErr backupResult() const { return backupResult_; }
    bool inPlace() const { return inPlace_; }
    bool copyMode = false;
    int16_t outputRef() const { return replacement_.ref; }
    const std::string& tempPath() const { return replacement_.tempPath; }

private:
    std::string currentPath_;
    std::string targetPath_;
    int16_t projectFileRef_;
    uint16_t lastBackupNumber_;
    uint32_t backupCount_ = 0;
    bool makesBackup_ = false;
    bool inPlace_;
    OSErr backupResult_ = noErr;
    FileReplacement replacement_;
};
