// The background reader of a BlockStream opened by reference number: a second thread that
// reads every keyed block into private buffers and every kept part into the run cache,
// and the window-thread poll that hands finished buffers to the block cache.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "toolbox/types.h"

class BlockStream;

class BlockStreamWorker {
public:
    enum State : uint8_t { kCreated = 1, kRunning = 2, kFinished = 3, kFailed = 4 };
    static constexpr size_t kHandBackLimit = 50;

    BlockStreamWorker(BlockStream* stream, std::vector<std::pair<int32_t, int32_t>> blocks,
                      std::vector<std::pair<int32_t, int32_t>> parts);
    virtual ~BlockStreamWorker();
    virtual void startWorkerThread();
    // Window thread: gives at most 50 ready buffers to the stream's block cache; answers
    // whether none are left.
    virtual bool handBack();
    virtual bool hasNoReadyBuffers();
    virtual void requestStop() { stop_ = true; }
    virtual bool stopRequested() const { return stop_; }
    virtual int16_t referenceNumber();
    // The two steps on the calling thread (the thread entry runs them too).
    virtual void runWorkerSteps();

    uint8_t state() const { return state_; }
    void setState(uint8_t state);
    // Waits for the thread to end.
    void join();
    size_t readyCount();

private:
    static constexpr OSErr kStopped = userCanceledErr;  // a part's walk ended by a stop request
    OSErr backendCheck();
    OSErr readKeyedBlocks();
    OSErr preReadParts();

    std::mutex lock_;  // guards the state and the ready buffers
    std::atomic<uint8_t> state_{kCreated};
    std::thread thread_;
    BlockStream* stream_;
    std::vector<std::pair<int32_t, int32_t>> blocks_;  // block id, block number
    std::vector<std::pair<int32_t, int32_t>> parts_;   // part id, first run
    // The thread may not use the handle table, so the buffers are plain memory.
    std::map<int32_t, std::unique_ptr<std::array<uint8_t, 1024>>> ready_;
    std::atomic<bool> stop_{false};
};

class WorkerPollHook;

class BackgroundReader {
public:
    explicit BackgroundReader(std::unique_ptr<BlockStreamWorker> worker);
    ~BackgroundReader();
    void start();
    // Stops polling, waits for the thread to end and hands back once.
    void finish();
    // Asks the thread to stop, finishes and deletes the worker.
    void destroy();
    uint8_t state() const { return worker_ ? worker_->state() : 0; }
    BlockStreamWorker* worker() { return worker_.get(); }
    // The periodic handler: hands buffers back, or reports a failure once.
    int32_t poll();

private:
    std::unique_ptr<WorkerPollHook> pollHook_;
    std::unique_ptr<BlockStreamWorker> worker_;
};

// Runs the poll of every background reader that is being polled. The window thread calls
// it periodically (the handler of hook 10 once the hook bus serves it).
void pollBackgroundReaders();

// Keeps a started reader's poll on the window thread's periodic hook while it lives. The
// hook bus installs the registrar when it starts (modules/file_layer_hooks.h); without
// one, only pollBackgroundReaders polls.
class ReaderPollRegistration {
public:
    virtual ~ReaderPollRegistration() = default;
};
using ReaderPollRegistrar = std::unique_ptr<ReaderPollRegistration> (*)(std::function<int32_t()> poll);
void setReaderPollRegistrar(ReaderPollRegistrar registrar);

// Told once when the pre-read of the file with this reference number failed, with the
// warning text to show (string 121 of string list 507). The document layer installs it: it
// finds the project of the file (findProjectByFileRef), shows the warning and notifies
// the project's windows (notifyProjectWindows). Without one nothing is shown.
constexpr int16_t kReadFailureStringList = 507;
constexpr int16_t kReadFailureStringIndex = 121;
using BackgroundReadFailureHandler = void (*)(int16_t ref, int16_t stringList, int16_t stringIndex);
void setBackgroundReadFailureHandler(BackgroundReadFailureHandler handler);
