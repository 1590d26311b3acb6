/*
 * Counts file calls by kind and makes one chosen call fail. Arming or clearing replaces the whole
 * shared plan, which also restarts the counts. The sync setting is kept apart, so clearing faults
 * leaves it as it was.
 */
#include "toolbox/file_faults.h"

#include <signal.h>
#include <unistd.h>

namespace {

struct FaultPlan {
    int32_t calls[kFileCallKinds] = {};
    FileCall armedCall = FileCall::kCount;
    int32_t armedAt = 0;
    FileFaultEffect effect = FileFaultEffect::kFail;
};

FaultPlan& plan() {
    static FaultPlan p;
    return p;
}

// As a crash would: no buffers flushed, no destructors run.
[[noreturn]] void endProcess() {
    kill(getpid(), SIGKILL);
    _exit(137);
}

}  // namespace

void FileFailCall(FileCall call, int32_t nth, FileFaultEffect effect) {
    plan() = FaultPlan{};
    // The plan was already reset above, so a count of zero or less works as a clear.
    if (nth <= 0 || call == FileCall::kCount) return;
    plan().armedCall = call;
    plan().armedAt = nth;
    plan().effect = effect;
}

void FileClearFaults() { plan() = FaultPlan{}; }

namespace {
bool skipSyncs = false;
}

void FileSkipDiskSyncs(bool skip) { skipSyncs = skip; }
bool FileDiskSyncsSkipped() { return skipSyncs; }

int32_t FileCallCount(FileCall call) {
    return call == FileCall::kCount ? 0 : plan().calls[static_cast<int>(call)];
}

bool FileCallFails(FileCall call, FileFaultEffect* effect) {
    FaultPlan& p = plan();
    if (call == FileCall::kCount) return false;
    const int32_t n = ++p.calls[static_cast<int>(call)];
    if (call != p.armedCall || n != p.armedAt) return false;
    // Disarmed before the effect, so a fault fires once: armed for call 3, calls 1 and 2 pass, 3
    // fails and 4 passes.
    p.armedCall = FileCall::kCount;
    if (p.effect == FileFaultEffect::kEndProcess) endProcess();
    if (effect) *effect = p.effect;
    return true;
}

void FileEndAfterShortWrite(FileFaultEffect effect) {
    if (effect == FileFaultEffect::kShortWriteThenEnd) endProcess();
}
