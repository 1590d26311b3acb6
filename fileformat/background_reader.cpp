/*
 * Fills a stream's caches on a second thread while the window thread goes on using the stream. The
 * worker reads keyed blocks into buffers of its own, then passes the parts to prefetchPart; the
 * window thread's poll moves finished buffers into the block cache in batches. The stream's lock
 * covers file access, and the worker's lock_ covers the map of ready buffers. A reader is started
 * once, polled while it runs, then finished or destroyed, and both of these wait for the thread to
 * end.
 */
#include "fileformat/background_reader.h"

#include <algorithm>
#include <chrono>

#include "fileformat/block_stream.h"
#include "toolbox/files.h"

// ---- The worker ----

BlockStreamWorker::BlockStreamWorker(BlockStream* stream, std::vector<std::pair<int32_t, int32_t>> blocks,
                                     std::vector<std::pair<int32_t, int32_t>> parts)
    : stream_(stream), blocks_(std::move(blocks)), parts_(std::move(parts)) {}

BlockStreamWorker::~BlockStreamWorker() {
    requestStop();
    join();
}

void BlockStreamWorker::startWorkerThread() {
    thread_ = std::thread([this] { runWorkerSteps(); });
}

void BlockStreamWorker::join() {
    if (thread_.joinable()) thread_.join();
}

void BlockStreamWorker::setState(uint8_t state) {
    std::lock_guard<std::mutex> guard(lock_);
    state_ = state;
}

// A stop request leaves err at noErr, so a stopped worker ends as kFinished. An error in the keyed
// blocks gives kFailed and skips the parts.
void BlockStreamWorker::runWorkerSteps() {
    setState(kRunning);
    OSErr err = readKeyedBlocks();
    if (err == noErr) err = preReadParts();
    setState(err == noErr ? kFinished : kFailed);
}

// Also reached through the callback given to prefetchPart, while preReadParts holds the same lock,
// so that lock has to be recursive.
int16_t BlockStreamWorker::referenceNumber() {
    FileLock guard(stream_->lock());
    FileBackend* backend = stream_->fileAccess().backend();
    return backend ? backend->referenceNumber() : 0;
}

OSErr BlockStreamWorker::backendCheck() {
    int16_t ref = referenceNumber();
    if (ref <= 0) return ioErr;
    int32_t size = 0;
    return FileGetLength(ref, &size);
}

OSErr BlockStreamWorker::readKeyedBlocks() {
    for (auto [blockId, recordedBlock] : blocks_) {
        if (stop_) break;
        if (OSErr err = backendCheck()) return err;
        auto buffer = std::make_unique<std::array<uint8_t, 1024>>();
        OSErr err = noErr;
        bool found = false;
        {
            FileLock guard(stream_->lock());
            // Looked up anew instead of using recordedBlock: compact and writeKeyedRecord can move
            // a record to another block after the list was made. An id without a block is passed
            // over.
            int32_t block = stream_->blockNumberOf(blockId);
            if (block > 0) {
                found = true;
                FileAccess& access = stream_->fileAccess();
                int32_t position = 0;
                // The file position is shared with the stream's other users, so it is put back
                // even after a failed read. The read's own error wins over one from saving or
                // restoring.
                OSErr positionErr = access.getPosition(&position);
                err = stream_->readBlockAt(block, buffer->data());
                OSErr back = positionErr == noErr ? access.setPosition(kFromStart, position) : positionErr;
                if (err == noErr) err = back;
            }
        }
        if (err) return err;
        if (found) {
            // Taken only after the file lock is released, so the worker never waits for lock_
            // while keeping others from the file.
            std::lock_guard<std::mutex> guard(lock_);
            ready_[blockId] = std::move(buffer);
        }
    }
    return noErr;
}

OSErr BlockStreamWorker::preReadParts() {
    for (auto [partId, firstRun] : parts_) {
        if (stop_) break;
        if (OSErr err = backendCheck()) return err;
        FileLock guard(stream_->lock());
        if (!stream_->partExists(partId)) continue;
        FileAccess& access = stream_->fileAccess();
        int32_t position = 0;
        OSErr positionErr = access.getPosition(&position);
        // prefetchPart walks with a cursor of its own: the part's position is untouched.
        // Between runs it stops as between items: on a stop request or a closed file.
        OSErr err = stream_->prefetchPart(partId, [this] { return stop_ ? kStopped : backendCheck(); });
        OSErr back = positionErr == noErr ? access.setPosition(kFromStart, position) : positionErr;
        if (err == kStopped) break;
        if (err == noErr) err = back;
        if (err) return err;
    }
    return noErr;
}

bool BlockStreamWorker::hasNoReadyBuffers() {
    std::lock_guard<std::mutex> guard(lock_);
    return ready_.empty();
}

size_t BlockStreamWorker::readyCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return ready_.size();
}

// With 120 buffers ready and no more arriving, three calls move 50, 50 and 20, and the third
// returns true.
bool BlockStreamWorker::handBack() {
    std::lock_guard<std::mutex> guard(lock_);
    size_t n = 0;
    for (auto it = ready_.begin(); it != ready_.end() && n < kHandBackLimit; ++n) {
        stream_->cacheBlockIfAbsent(it->first, it->second->data());
        it = ready_.erase(it);
    }
    return ready_.empty();
}

// ---- The poll ----

namespace {

// What the layers above install: the poll's registrar and the failure report.
struct Installed {
    ReaderPollRegistrar pollRegistrar = nullptr;
    BackgroundReadFailureHandler failureHandler = nullptr;
};

Installed& installed() {
    static Installed calls;
    return calls;
}

}  // namespace

// Read when a WorkerPollHook is built, so a reader already started is not affected; the failure
// handler is looked up at each report.
void setReaderPollRegistrar(ReaderPollRegistrar registrar) { installed().pollRegistrar = registrar; }
void setBackgroundReadFailureHandler(BackgroundReadFailureHandler handler) { installed().failureHandler = handler; }

// The periodic handler on the window thread, not re-entrant, on the hook that the
// registrar gives it. pollBackgroundReaders reaches it too, for code that polls without
// the bus.
class WorkerPollHook {
public:
    explicit WorkerPollHook(BackgroundReader* reader) : reader_(reader) {
        if (ReaderPollRegistrar registrar = installed().pollRegistrar)
            registration_ = registrar([this] { return handle(); });
        polled().push_back(this);
    }
    ~WorkerPollHook() {
        std::erase(polled(), this);
        registration_.reset();
    }
    WorkerPollHook(const WorkerPollHook&) = delete;
    WorkerPollHook& operator=(const WorkerPollHook&) = delete;
    int32_t handle() {
        // If a failure report lets the periodic hook run again, the inner call ends here.
        if (busy_) return 0;
        busy_ = true;
        int32_t result = reader_->poll();
        busy_ = false;
        return result;
    }
    static std::vector<WorkerPollHook*>& polled() {
        static std::vector<WorkerPollHook*> hooks;
        return hooks;
    }

private:
    BackgroundReader* reader_;
    std::unique_ptr<ReaderPollRegistration> registration_;
    bool busy_ = false;
};

void pollBackgroundReaders() {
    // A poll may start or destroy readers, so the loop walks a copy and calls a hook only if the
    // live list still has it. Hooks added meanwhile wait for the next pass.
    std::vector<WorkerPollHook*> hooks = WorkerPollHook::polled();
    for (WorkerPollHook* hook : hooks)
        if (std::find(WorkerPollHook::polled().begin(), WorkerPollHook::polled().end(), hook) !=
            WorkerPollHook::polled().end())
            hook->handle();
}

// ---- The reader ----

BackgroundReader::BackgroundReader(std::unique_ptr<BlockStreamWorker> worker) : worker_(std::move(worker)) {}

BackgroundReader::~BackgroundReader() { destroy(); }

void BackgroundReader::start() {
    pollHook_ = std::make_unique<WorkerPollHook>(this);
    worker_->startWorkerThread();
}

// The caller must not hold the stream's lock, which the thread may need before it can end. One
// hand-back moves at most 50 buffers: of 120 ready, 70 stay in the worker and are freed with it.
// After a failure none are moved.
void BackgroundReader::finish() {
    pollHook_.reset();
    if (!worker_) return;
    worker_->join();
    if (!worker_->hasNoReadyBuffers() && worker_->state() != BlockStreamWorker::kFailed) worker_->handBack();
}

void BackgroundReader::destroy() {
    if (!worker_) return;
    // Asked before finish joins, so the wait lasts until the thread's next check between blocks or
    // runs, not for the whole pre-read.
    if (!worker_->stopRequested()) worker_->requestStop();
    finish();
    worker_.reset();
}

int32_t BackgroundReader::poll() {
    if (!worker_ || worker_->hasNoReadyBuffers()) return 0;
    if (worker_->state() == BlockStreamWorker::kFailed) {
        if (BackgroundReadFailureHandler report = installed().failureHandler)
            report(worker_->referenceNumber(), kReadFailureStringList, kReadFailureStringIndex);
        // Leaving kFailed keeps the report to one and lets later polls hand over the blocks read
        // before the error.
        worker_->setState(BlockStreamWorker::kFinished);
        return 0;
    }
    worker_->handBack();
    return 0;
}

// ---- The stream's side ----

void BlockStream::startBackgroundReading() {
    // finish leaves reader_ set, so a stream that has finished reading does not start again while
    // it keeps that reader.
    if (reader_ || access_.kind() != FileAccess::kRefNum) return;
    auto blocks = keyedBlocks();
    auto parts = keptParts();
    if (blocks.empty() && parts.empty()) return;
    reader_ = std::make_unique<BackgroundReader>(std::make_unique<BlockStreamWorker>(this, std::move(blocks), std::move(parts)));
    reader_->start();
}

void BlockStream::finishBackgroundReading() {
    if (reader_) reader_->finish();
}
