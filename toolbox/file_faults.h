// Test faults of the file calls a save makes: the nth call of a kind, counted from when the
// fault is set, fails (or writes half its bytes first, or ends the process on the spot, as
// a crash or a power cut would). Program-wide, window thread; tests clear it when done.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

enum class FileCall : int {
    kCreate,      // making a new file (the temporary of a replacement)
    kWrite,       // every write of an open file
    kSync,        // writing a file's data through to the disk
    kRename,      // moving a file into its place
    kFolderSync,  // writing a folder's entries through to the disk
    kUnlink,      // removing a file
    kOpenRead,    // opening a file that an outside source named, for reading
    kCount
};
constexpr int kFileCallKinds = static_cast<int>(FileCall::kCount);

enum class FileFaultEffect : int {
    kFail,        // the call does nothing and answers ioErr
    kShortWrite,  // a write stores half its bytes and answers dskFulErr
    kEndProcess,  // the process ends at once (SIGKILL) before the call
    kDenied,      // the call answers that access is denied (as for a file of another user)
    kShortWriteThenEnd,  // a write stores half its bytes, then the process ends (SIGKILL)
};

// Arms one fault: call nth (1 the next) of the kind fails with the effect. Counts of every
// kind start again from 0.
void FileFailCall(FileCall call, int32_t nth, FileFaultEffect effect = FileFaultEffect::kFail);
void FileClearFaults();
// Calls of the kind since the fault was armed or cleared.
int32_t FileCallCount(FileCall call);

// Test setting: syncs to the disk are counted (and may fail) but not made, so that tests
// that save many times do not wait on the disk. Off unless set.
void FileSkipDiskSyncs(bool skip);
bool FileDiskSyncsSkipped();

// For the file layer: counts a call and answers whether it is the armed one (with its
// effect). A kEndProcess fault does not return.
bool FileCallFails(FileCall call, FileFaultEffect* effect = nullptr);
// Whether a write fault stores half its bytes first; after them, FileEndAfterShortWrite
// ends the process when the effect asks for it.
inline bool FileFaultWritesHalf(FileFaultEffect effect) {
    return effect == FileFaultEffect::kShortWrite || effect == FileFaultEffect::kShortWriteThenEnd;
}
void FileEndAfterShortWrite(FileFaultEffect effect);
