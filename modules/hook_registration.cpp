/*
 * Ties a registration on the hook bus to the life of an object, and holds registrations back until
 * an owner code is known. While deferral is on, constructors only put `this` in the shared queue;
 * flushPendingHookRegistrations stores the owner, ends the deferral and registers the queued
 * objects. After that an object registers as it is made, and the bus calls the static dispatch,
 * which gets the object as user data and passes the block to handleHook.
 */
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
// Built at first use, so HookRegistration objects with static storage can queue themselves
// whatever the order in which files are initialised.
Pending& pending() {
    static Pending p;
    return p;
}
}  // namespace

HookRegistration::HookRegistration(int16_t hook, int16_t mode, int16_t priority, bool reentrant)
    : hook_(hook), mode_(mode), priority_(priority), reentrant_(reentrant) {
    queueOrRegister();
}

HookRegistration::HookRegistration(const HookRegistration& other)
    : hook_(other.hook_), mode_(other.mode_), priority_(other.priority_), reentrant_(other.reentrant_) {
    queueOrRegister();
}

void HookRegistration::queueOrRegister() {
    // Objects are made inside add-on entries too: keep the pair the entry may report.
    const int32_t code = lastErrorCode(), secondary = lastErrorSecondary();
    registerNow();
    setLastError(code, secondary);
}

HookRegistration::~HookRegistration() {
    // The queue holds bare pointers, so a queued object has to take itself out before it goes.
    if (queued_) std::erase(pending().queue, this);
    const int32_t code = lastErrorCode(), secondary = lastErrorSecondary();
    unregister();
    setLastError(code, secondary);
}

bool HookRegistration::busHoldsHandle() const {
    return handle_ != 0 && hookBusUp() && generation_ == hookBusGeneration();
}

int32_t HookRegistration::registerNow() {
    Pending& p = pending();
    if (p.deferred) {
        if (!queued_) p.queue.push_back(this);
        queued_ = true;
        return apiStatusNotReady;
    }
    // A handle of an earlier run of the bus names nothing now: register anew.
    if (busHoldsHandle()) return apiStatusNotReady;
    const int32_t result = registerCodeHandler(p.owner, hook_, dispatch, mode_, priority_, &handle_, this);
    if (result != 0) handle_ = 0;
    generation_ = hookBusGeneration();
    return result;
}

int32_t HookRegistration::unregister() {
    int32_t result = 0;
    if (busHoldsHandle()) result = unregisterHookHandler(hook_, handle_);
    handle_ = 0;
    return result;
}

int32_t HookRegistration::enable() { return registerPeriodicHandler(hook_, dispatch, 1, priority_, handle_); }
int32_t HookRegistration::disable() { return registerPeriodicHandler(hook_, dispatch, 0, priority_, handle_); }

int32_t HookRegistration::setPriority(int16_t priority) {
    if (priority == priority_) return 0;
    const int32_t result = registerPeriodicHandler(hook_, dispatch, mode_, priority, handle_);
    if (result == 0) priority_ = priority;
    return result;
}

int32_t HookRegistration::dispatch(void* block, void* self) {
    auto* r = static_cast<HookRegistration*>(self);
    if (r->running_ && !r->reentrant_) return 0;
    // Puts back the earlier value, not false: when a re-entrant handler is entered a second time,
    // the inner return must leave the outer one marked as running.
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
    // Cleared for the whole queue before the first registration, because a refusal ends the next
    // loop early and the objects after it are no longer queued either.
    for (HookRegistration* r : queue) r->queued_ = false;
    // A registration refused stops the flush; those after it stay unregistered.
    for (HookRegistration* r : queue) {
        const int32_t result = r->registerNow();
        if (result != 0) return result;
    }
    return 0;
}

bool hookRegistrationsDeferred() { return pending().deferred; }

void deferHookRegistrations() { pending().deferred = true; }

FourCharCode hookOwnerCode() { return pending().owner; }

const std::vector<HookRegistration*>& pendingHookRegistrations() { return pending().queue; }
