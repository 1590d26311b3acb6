#include "modules/hook_registration.h"

#include <algorithm>
#include <vector>

#include "modules/hook_bus.h"
#include "toolbox/api_error.h"

namespace {
struct Pending {
    bool deferred = true;
    FourCharCode owner = 0;
    std::vector<HookRegistration*> queue;
};
Pending& pending() {
    static Pending p;
    return p;
}
}  // namespace

HookRegistration::HookRegistration(int16_t hook, int16_t mode, int16_t priority, bool reentrant)
    : hook_(hook), mode_(mode), priority_(priority), reentrant_(reentrant) {
    Pending& p = pending();
    if (p.deferred) {
        p.queue.push_back(this);
        queued_ = true;
    } else {
        registerNow(p.owner);
    }
}

HookRegistration::~HookRegistration() {
    if (queued_) std::erase(pending().queue, this);
    if (handle_ != 0 && hookBusUp() && generation_ == hookBusGeneration()) {
        // Objects die inside add-on entries too: keep the pair the entry may report.
        int32_t code = lastErrorCode(), secondary = lastErrorSecondary();
        unregisterHookHandler(hook_, handle_);
        setLastError(code, secondary);
    }
}

int32_t HookRegistration::registerNow(FourCharCode owner) {
    int32_t result =
        registerCodeHandler(owner, hook_, dispatch, mode_, priority_, &handle_, this);
    generation_ = hookBusGeneration();
    return result;
}

int32_t HookRegistration::dispatch(void* block, void* self) {
    auto* r = static_cast<HookRegistration*>(self);
    if (r->running_ && !r->reentrant_) return 0;
    struct Running {
        HookRegistration* r;
        bool was;
        ~Running() { r->running_ = was; }
    } running{r, r->running_};
    r->running_ = true;
    return r->handleHook(block);
}

int32_t flushPendingHookRegistrations(FourCharCode owner) {
    Pending& p = pending();
    p.owner = owner;
    p.deferred = false;
    std::vector<HookRegistration*> queue;
    queue.swap(p.queue);
    for (HookRegistration* r : queue) r->queued_ = false;
    for (HookRegistration* r : queue) {
        int32_t result = r->registerNow(owner);
        if (result != 0) return result;
    }
    return 0;
}

bool hookRegistrationsDeferred() { return pending().deferred; }

void deferHookRegistrations() { pending().deferred = true; }
