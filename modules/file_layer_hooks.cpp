#include "modules/file_layer_hooks.h"

#include <functional>
#include <memory>
#include <utility>

#include "fileformat/background_reader.h"
#include "fileformat/tagged_chunk.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"

namespace {

// A background reader's poll: hook 10, mode 5, priority 200, not re-entrant.
class ReaderPollHook : public HookRegistration, public ReaderPollRegistration {
public:
    explicit ReaderPollHook(std::function<int32_t()> poll)
        : HookRegistration(10, 5, 200, false), poll_(std::move(poll)) {}
    int32_t handleHook(void*) override { return poll_(); }

private:
    std::function<int32_t()> poll_;
};

std::unique_ptr<ReaderPollRegistration> registerReaderPoll(std::function<int32_t()> poll) {
    return std::make_unique<ReaderPollHook>(std::move(poll));
}

void offerChunkToModules(SwapChunkHookBlock& block) {
    if (countHookHandlers(kSwapChunkHook) == 0) return;
    callHookHandlers(kHookAllModules, kSwapChunkHook, &block, 0, nullptr);
}

}  // namespace

void installFileLayerHooks() {
    setReaderPollRegistrar(registerReaderPoll);
    setUnknownChunkHandler(offerChunkToModules);
}
