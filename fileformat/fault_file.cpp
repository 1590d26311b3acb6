/*
 * Each read, write, settle or sync first asks the plan whether to fail, and the wrapped backend
 * sees only what the plan lets through. Settle and sync draw on one counter. A clone wraps a
 * cloned backend but keeps the same plan, so its calls advance the same counts.
 */
#include "fileformat/fault_file.h"

#include <algorithm>

#include "toolbox/files.h"

// The counts of every kind restart, so a number set earlier for another kind also counts from now
// and takes on the new effect. The size cap stays.
void FileFaultPlan::failCall(Call call, int64_t nth, Effect how, bool fromNowOn) {
    for (int k = 0; k < kCallKinds; ++k) calls[k] = 0;
    faults = 0;
    failAt[call] = nth > 0 ? nth : 0;
    effect = how;
    fromThenOn = fromNowOn;
}

bool FileFaultPlan::fails(Call call) {
    int64_t n = ++calls[call];
    bool fail = failAt[call] != 0 && (n == failAt[call] || (fromThenOn && n > failAt[call]));
    if (fail) ++faults;
    return fail;
}

FaultInjectingFile::FaultInjectingFile(std::unique_ptr<FileBackend> inner, std::shared_ptr<FileFaultPlan> plan)
    : inner_(std::move(inner)), plan_(std::move(plan)) {}

std::unique_ptr<FileBackend> FaultInjectingFile::clone() const {
    return std::make_unique<FaultInjectingFile>(inner_->clone(), plan_);
}

OSErr FaultInjectingFile::read(int32_t* count, void* buffer) {
    if (plan_->fails(FileFaultPlan::kRead)) {
        *count = 0;
        return ioErr;
    }
    return inner_->read(count, buffer);
}

OSErr FaultInjectingFile::write(int32_t* count, const void* buffer) {
    int32_t want = *count;
    int32_t allowed = want;
    OSErr failure = noErr;
    if (plan_->fails(FileFaultPlan::kWrite)) {
        allowed = plan_->effect == FileFaultPlan::kShort ? want / 2 : 0;
        failure = dskFulErr;
    }
    // The cap can only narrow what the fault above left. With a cap of 100 and position 90, a
    // 20-byte write stores 10 bytes and answers dskFulErr; a position past the cap leaves no room.
    if (plan_->sizeCap >= 0) {
        int32_t position = 0;
        if (OSErr err = inner_->getPosition(&position)) return err;
        int64_t room = std::max<int64_t>(plan_->sizeCap - position, 0);
        if (room < allowed) {
            allowed = static_cast<int32_t>(room);
            failure = dskFulErr;
        }
    }
    if (failure == noErr) return inner_->write(count, buffer);
    *count = 0;
    if (allowed > 0) {
        int32_t n = allowed;
        OSErr err = inner_->write(&n, buffer);
        *count = n;
        if (err) return err;
    }
    return failure;
}

OSErr FaultInjectingFile::settle() {
    if (plan_->fails(FileFaultPlan::kSync)) return ioErr;
    return inner_->settle();
}

OSErr FaultInjectingFile::sync() {
    if (plan_->fails(FileFaultPlan::kSync)) return ioErr;
    return inner_->sync();
}
