// A FileBackend for tests that wraps another one and makes chosen calls fail: the nth
// read, write or sync (settling held writes counts as a sync), once or from then on; a
// failing write can store half its bytes first; and a size cap makes writes past it store
// what fits and fail as a full disk does. The plan is shared with copies of the backend
// and with the test, which reads the call counts from it.
#pragma once

#include <cstdint>
#include <memory>

#include "fileformat/file_backend.h"

struct FileFaultPlan {
    enum Call : int { kRead, kWrite, kSync, kCallKinds };
    enum Effect : int { kFail, kShort };

    // Fails call nth of the kind, counted from now (1: the next one); 0 fails none. The
    // counts of calls and faults start again.
    void failCall(Call call, int64_t nth, Effect effect = kFail, bool fromThenOn = false);
    // Writes may take the file to maxSize bytes at most (-1: no cap).
    void capSize(int64_t maxSize) { sizeCap = maxSize; }
    void reset() { *this = FileFaultPlan{}; }

    int64_t calls[kCallKinds] = {};
    int64_t failAt[kCallKinds] = {};
    Effect effect = kFail;
    bool fromThenOn = false;
    int64_t sizeCap = -1;
    int64_t faults = 0;  // calls made to fail so far

    // Counts a call of the kind and answers whether it fails.
    bool fails(Call call);
};

class FaultInjectingFile : public FileBackend {
public:
    FaultInjectingFile(std::unique_ptr<FileBackend> inner, std::shared_ptr<FileFaultPlan> plan);

    OSErr setPosition(int16_t mode, int32_t offset) override { return inner_->setPosition(mode, offset); }
    OSErr getPosition(int32_t* position) override { return inner_->getPosition(position); }
    OSErr read(int32_t* count, void* buffer) override;
    OSErr write(int32_t* count, const void* buffer) override;
    OSErr getSize(int32_t* size) override { return inner_->getSize(size); }
    OSErr setSize(int32_t size) override { return inner_->setSize(size); }
    bool isOpen() const override { return inner_->isOpen(); }
    int32_t enablePaging() override { return inner_->enablePaging(); }
    void disablePaging() override { inner_->disablePaging(); }
    void trimPages() override { inner_->trimPages(); }
    std::string fileSpec() const override { return inner_->fileSpec(); }
    int16_t referenceNumber() const override { return inner_->referenceNumber(); }
    int16_t swapReferenceNumber(int16_t ref) override { return inner_->swapReferenceNumber(ref); }
    OSErr settle() override;
    OSErr sync() override;
    std::unique_ptr<FileBackend> clone() const override;

    FileBackend& inner() { return *inner_; }

private:
    std::unique_ptr<FileBackend> inner_;
    std::shared_ptr<FileFaultPlan> plan_;
};
