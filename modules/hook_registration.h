// HookRegistration: an object that keeps one handler registered on a hook while it lives,
// and the queue of registrations made before the built-in module's main routine runs.
// Each object owns its registration; the queue lives here. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class HookRegistration {
public:
    // Registers at once under the owner code that flushPendingHookRegistrations stored, or
    // queues the registration while registrations are deferred. A registration that is not
    // re-entrant is not called again while its handler runs.
    HookRegistration(int16_t hook, int16_t mode, int16_t priority, bool reentrant = false);
    // The copy handles the same hook with a registration of its own (or is queued).
    HookRegistration(const HookRegistration& other);
    // Unregisters while the hook bus that took the registration is still up.
    virtual ~HookRegistration();
    HookRegistration& operator=(const HookRegistration&) = delete;

    // Registers under the owner code of the flush: 0, the bus's refusal, or 0x51000410
    // when nothing was done (queued, or registered already on the bus that is up).
    int32_t registerNow();
    // Takes the registration off a bus that is up (its answer; 0 when the bus is down) and
    // forgets it either way.
    int32_t unregister();
    // The registration is passed over (disable) or called again (enable); the bus's answer.
    int32_t enable();
    int32_t disable();
    // Moves the registration to a new priority; a refused change keeps the old one.
    int32_t setPriority(int16_t priority);

    // The handler: gets the hook's parameter block (null for a plain notice).
    virtual int32_t handleHook(void* block) = 0;

    int16_t hookId() const { return hook_; }
    int16_t mode() const { return mode_; }
    int16_t priority() const { return priority_; }
    bool reentrant() const { return reentrant_; }
    bool isQueued() const { return queued_; }
    bool isRegistered() const { return handle_ != 0; }
    uint16_t handle() const { return handle_; }

private:
    friend int32_t flushPendingHookRegistrations(FourCharCode owner);
    static int32_t dispatch(void* block, void* self);
    void queueOrRegister();
    // Whether the bus that holds the handle is the one that is up.
    bool busHoldsHandle() const;

    int16_t hook_, mode_, priority_;
    bool reentrant_;
    bool queued_ = false;
    bool running_ = false;
    uint16_t handle_ = 0;
    uint32_t generation_ = 0;  // of the hook bus that holds the handle
};

// Stores the owner code, ends the deferral and registers every queued registration in
// queue order, stopping at the first that fails; the queue is emptied either way. Answers
// 0 or the failing registration's error code.
int32_t flushPendingHookRegistrations(FourCharCode owner);
// Whether new registrations are queued: from program start, and again from each stop of
// the module system, until the next flush.
bool hookRegistrationsDeferred();
void deferHookRegistrations();
// The owner code the last flush stored (0 before the first flush).
FourCharCode hookOwnerCode();
// The registrations waiting for the next flush, in the order they asked; not owned.
const std::vector<HookRegistration*>& pendingHookRegistrations();
