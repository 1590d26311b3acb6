/*
 * Keeps the handlers registered on numbered hooks and runs them in a fixed order when a hook is
 * raised. All of it rests on one Bus object, whose `hooks` and `hookOfHandle` must change
 * together. callHookHandlers picks and sorts the entries of a call, deliver looks each one up
 * again by serial, and callHandler runs it with its module made current, so that registrations
 * made inside the handler fall to that module. startHookBus has to come first: while the bus is
 * down, registrations are refused and callHookHandlers answers 0.
 */
#include "modules/hook_bus.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "modules/file_layer_hooks.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"

namespace {

struct HookEntry {
    int16_t module;
    int16_t mode;
    int16_t priority;
    uint16_t handle;
    uint64_t serial;  // registration order; also tells a live entry from a gone one
    HookHandler plain;
    CodeHookHandler code;
    void* userData;
    bool enabled = true;  // a disabled handler stays registered and is passed over
};

// nextSerial and nextHandle keep counting over a stop and start of the bus, so a serial is not
// given out twice. Handle numbers can come round again, which is why deliver goes by serial and
// HookRegistration compares `generation`.
struct Bus {
    bool up = false;
    uint32_t generation = 0;
    uint64_t nextSerial = 1;
    uint16_t nextHandle = 1;
    int16_t currentModule = 0;
    std::unordered_map<int16_t, std::vector<HookEntry>> hooks;
    std::unordered_map<uint16_t, int16_t> hookOfHandle;
};

Bus& bus() {
    static Bus b;
    return b;
}

int32_t gNextAllocatedHook = kFirstAllocatedHook;  // 0x8000 once all are handed out

bool validHook(int16_t hook) { return hook > 0; }
bool validMode(int16_t mode) { return mode == kHookModeInTurn || mode == kHookModeFollowUp; }
bool validPriority(int16_t priority) { return priority > 0; }

// A free non-zero handle, or 0 when all 65,535 are in use.
uint16_t takeHandle(Bus& b) {
    for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
        // The counter goes from 65,535 to 1, skipping 0, which stands for no handle. Going on from
        // the last number, instead of taking the lowest free one, puts off the reuse of a handle
        // just released.
        uint16_t h = b.nextHandle++;
        if (b.nextHandle == 0) b.nextHandle = 1;
        if (h != 0 && !b.hookOfHandle.contains(h)) return h;
    }
    return 0;
}

int32_t addEntry(ApiCall& call, int16_t module, int16_t hook, HookHandler plain,
                 CodeHookHandler code, void* userData, int16_t mode, int16_t priority,
                 uint16_t* handleOut) {
    Bus& b = bus();
    if (handleOut) *handleOut = 0;
    if (!b.up) return call.fail(kApiLocked);
    if (!validHook(hook) || !validMode(mode) || !validPriority(priority))
        return call.fail(kApiOutOfRange);
    // Taken after the checks and before the lists are touched, so that a refusal leaves no entry
    // behind.
    uint16_t handle = takeHandle(b);
    if (handle == 0) return call.fail(kApiStorageFailure);
    b.hooks[hook].push_back(
        HookEntry{module, mode, priority, handle, b.nextSerial++, plain, code, userData});
    b.hookOfHandle.emplace(handle, hook);
    if (handleOut) *handleOut = handle;
    return 0;
}

bool reaches(const HookEntry& e, int16_t target) {
    if (!moduleTable().isCallable(e.module)) return false;
    return target < 0 || e.module == target;
}

// The sort key of an entry in a call to `target`: pass, then module order, then priority,
// then registration.
std::tuple<int, int, int, uint64_t> orderKey(const HookEntry& e, int16_t target) {
    // Tuples compare from left to right. A mode 1 entry of priority 900 gives (0, 0, 900, serial)
    // and goes before a mode 5 entry of priority 100 with (1, 0, 100, serial). With
    // kHookReverseModules, module 3 gives -3 and so sorts ahead of module 1 with -1 and the
    // program with 0. Serials differ, so no two keys are equal and the sort need not be stable.
    int pass = e.mode == kHookModeInTurn ? 0 : 1;
    int module = 0;
    if (target == kHookModuleOrder) module = e.module;
    if (target == kHookReverseModules) module = -e.module;
    return {pass, module, e.priority, e.serial};
}

// The handlers of a call are chosen and ordered once; each is looked up again before it
// runs, since a handler may unregister others (or itself) and register new ones.
struct Step {
    std::tuple<int, int, int, uint64_t> key;
    uint64_t serial;
};

// The pointer leads into the hook's vector and holds only until that list changes.
const HookEntry* findLive(int16_t hook, uint64_t serial) {
    auto it = bus().hooks.find(hook);
    if (it == bus().hooks.end()) return nullptr;
    for (const HookEntry& e : it->second) {
        if (e.serial == serial) return &e;
    }
    return nullptr;
}

struct BlockAdapters {
    HookBlockAdapter before = nullptr, after = nullptr;
};
std::map<int16_t, BlockAdapters>& blockAdapters() {
    static std::map<int16_t, BlockAdapters> adapters;
    return adapters;
}

// The record of a module; fetched at each use, since a handler may load a module and so
// move the records.
const ModuleRecord* recordOfModule(int16_t module) {
    return moduleTable().contains(module) ? &moduleTable().record(module) : nullptr;
}

int32_t callHandler(const HookEntry& e, int16_t hook, void* block) {
    CurrentModuleScope scope(e.module);
    const auto adapters = blockAdapters().find(hook);
    if (e.module == kHookProgram || !block || adapters == blockAdapters().end())
        return e.code ? e.code(block, e.userData) : e.plain(block);
    // Copied out of the map because the handler may call setHookBlockAdapters; the pair that
    // prepared the block must also be the one that finishes it.
    const BlockAdapters a = adapters->second;
    if (a.before) a.before(recordOfModule(e.module), block);
    int32_t result = 0;
    try {
        result = e.code ? e.code(block, e.userData) : e.plain(block);
    } catch (...) {
        if (a.after) a.after(recordOfModule(e.module), block);
        throw;
    }
    if (a.after) a.after(recordOfModule(e.module), block);
    return result;
}

int32_t deliver(int16_t hook, const std::vector<Step>& steps, void* block,
                HookAfterEach afterEach) {
    for (const Step& step : steps) {
        const HookEntry* live = findLive(hook, step.serial);
        // Tested again here, since an earlier handler of the same call may have unregistered or
        // disabled this one. Disabling therefore takes effect within a running call, while a new
        // priority waits for the next, as the steps are already sorted.
        if (!live || !live->enabled || !moduleTable().isCallable(live->module)) continue;
        HookEntry e = *live;  // the list may change while the handler runs
        const int32_t result = callHandler(e, hook, block);
        if (afterEach) {
            int32_t stop = afterEach(e.module, hook, block, result);
            if (stop != 0) return stop;
        }
    }
    return 0;
}

// The record of the module that raised a hook.
const ModuleRecord* callerRecord(int16_t module) { return recordOfModule(module); }

}  // namespace

HookFilter hookPreFilter = nullptr;
HookFilter hookPostFilter = nullptr;

void setHookBlockAdapters(int16_t hook, HookBlockAdapter before, HookBlockAdapter after) {
    if (!before && !after) blockAdapters().erase(hook);
    else blockAdapters()[hook] = {before, after};
}

int32_t registerHookHandler(int16_t hook, HookHandler handler, int16_t mode, int16_t priority,
                            uint16_t* handleOut) {
    ApiCall call;
    if (!handler) {
        if (handleOut) *handleOut = 0;
        return call.fail(kApiOutOfRange);  // argument 2 missing: 3 + its position
    }
    return addEntry(call, bus().currentModule, hook, handler, nullptr, nullptr, mode, priority,
                    handleOut);
}

int32_t registerCodeHandler(FourCharCode owner, int16_t hook, CodeHookHandler handler,
                            int16_t mode, int16_t priority, uint16_t* handleOut,
                            void* userData) {
    ApiCall call;
    if (handleOut) *handleOut = 0;
    // While the bus is down the module table is empty: every owner would look unknown.
    if (!bus().up) return call.fail(kApiLocked);
    int16_t module = moduleTable().indexOfCode(owner);
    if (module < 0) return call.fail(kApiNoObject);
    if (!handler) return call.fail(kApiMissingArgument1);  // argument 3: 3 + its position
    return addEntry(call, module, hook, nullptr, handler, userData, mode, priority, handleOut);
}

int32_t unregisterHookHandler(int16_t hook, uint16_t handle) {
    ApiCall call;
    Bus& b = bus();
    auto owner = b.hookOfHandle.find(handle);
    if (handle == 0 || owner == b.hookOfHandle.end() || owner->second != hook)
        return call.fail(kApiNoObject);
    std::vector<HookEntry>& list = b.hooks[hook];
    std::erase_if(list, [handle](const HookEntry& e) { return e.handle == handle; });
    // An emptied list is dropped, so that a later call finds no such hook and returns before it
    // gathers steps or runs a filter.
    if (list.empty()) b.hooks.erase(hook);
    b.hookOfHandle.erase(owner);
    return 0;
}

int32_t registerPeriodicHandler(int16_t hook, CodeHookHandler handler, int16_t state, int16_t priority,
                                uint16_t handle) {
    ApiCall call;
    Bus& b = bus();
    auto owner = b.hookOfHandle.find(handle);
    if (handle == 0 || owner == b.hookOfHandle.end() || owner->second != hook) return call.fail(kApiNoObject);
    if (!validPriority(priority)) return call.fail(kApiOutOfRange);
    for (HookEntry& e : b.hooks[hook]) {
        if (e.handle != handle) continue;
        // Entries made by registerHookHandler have a null `code`, so they can be changed here only
        // with a null handler. The test comes before both assignments, so a refusal changes
        // nothing.
        if (handler && e.code != handler) return call.fail(kApiNoObject);
        e.enabled = state != 0;
        e.priority = priority;
    }
    return 0;
}

void unregisterModuleHandlers(int16_t module) {
    Bus& b = bus();
    for (auto it = b.hooks.begin(); it != b.hooks.end();) {
        // The handle goes together with its entry. Below, erase hands back the next list, which
        // keeps the iteration valid while hooks disappear.
        std::erase_if(it->second, [&](const HookEntry& e) {
            if (e.module != module) return false;
            b.hookOfHandle.erase(e.handle);
            return true;
        });
        it = it->second.empty() ? b.hooks.erase(it) : std::next(it);
    }
}

int16_t countHookHandlers(int16_t hook) {
    auto it = bus().hooks.find(hook);
    if (it == bus().hooks.end()) return 0;
    int n = 0;
    for (const HookEntry& e : it->second) n += reaches(e, kHookAllModules);
    // Clamped to the 16-bit result: 40,000 handlers are reported as 32,767, not as a negative
    // number.
    return static_cast<int16_t>(std::min(n, 0x7FFF));
}

int32_t callHookHandlers(int16_t target, int16_t hook, void* block, int32_t,
                         HookAfterEach afterEach) {
    Bus& b = bus();
    if (!b.up) return 0;
    if (target != kHookAllModules && target != kHookReverseModules &&
        target != kHookModuleOrder && !moduleTable().contains(target))
        return apiStatusNotReady;
    auto it = b.hooks.find(hook);
    if (it == b.hooks.end()) return 0;

    std::vector<Step> steps;
    for (const HookEntry& e : it->second) {
        if (reaches(e, target)) steps.push_back({orderKey(e, target), e.serial});
    }
    if (steps.empty()) return 0;
    std::sort(steps.begin(), steps.end(),
              [](const Step& x, const Step& y) { return x.key < y.key; });

    const HookCall call{hook, target, block};
    // Kept as an index, not as a record pointer: the records can move while handlers run, so each
    // filter gets a fresh lookup.
    const int16_t caller = b.currentModule;
    if (hookPreFilter) {
        int32_t refused = hookPreFilter(callerRecord(caller), 0, &call, 0);
        // A refusal returns without the post-filter, which runs only for calls that the pre-filter
        // let through.
        if (refused != 0) return refused;
    }
    int32_t result = 0;
    try {
        result = deliver(hook, steps, block, afterEach);
    } catch (...) {
        // The post-filter ends what the pre-filter began (the undo machinery suspends
        // recording for hook 10), also when a handler throws.
        if (hookPostFilter) hookPostFilter(callerRecord(caller), 0, &call, result);
        throw;
    }
    if (hookPostFilter) result = hookPostFilter(callerRecord(caller), 0, &call, result);
    return result;
}


int32_t stopOnAnswer(int16_t, int16_t, void* block, int32_t) {
    constexpr int kAnswerByte = 18;
    if (block && static_cast<const uint8_t*>(block)[kAnswerByte] != 0) return kHookStopStatus;
    return 0;
}

int32_t moduleSend(uint32_t moduleId, int16_t message, void* block, int32_t, int32_t) {
    const ModuleTable& table = moduleTable();
    for (int16_t i = 0; i < table.count(); ++i) {
        // The first callable match settles the answer: if that module has no handler for the
        // message, the result is 0 and later modules with the same id are not tried.
        if (table.matchesId(i, moduleId) && table.isCallable(i))
            return callHookHandlers(i, message, block, 0, nullptr);
    }
    return apiStatusNotReady;
}

int16_t moduleIndexOf(uint32_t moduleId) { return moduleTable().indexOfId(moduleId); }

int32_t allocateHookNumbers(int16_t count, int16_t* firstOut) {
    if (firstOut) *firstOut = 0;
    // The sum is formed in 32 bits and cannot wrap. From 1024, a count of 31,744 ends at 32,767
    // and is granted; the next number is then 32,768, and even a count of 1 is refused. A refusal
    // leaves the counter as it was.
    if (count <= 0 || !firstOut || gNextAllocatedHook + count - 1 > 0x7FFF) return kApiOutOfRange;
    *firstOut = static_cast<int16_t>(gNextAllocatedHook);
    gNextAllocatedHook += count;
    return 0;
}

// `up` is set last, once the lists are empty and the table has been reset, so that nothing
// registers against the old state. Block adapters and handed-out hook numbers are left as they
// are.
void startHookBus() {
    installFileLayerHooks();
    Bus& b = bus();
    b.hooks.clear();
    b.hookOfHandle.clear();
    b.currentModule = 0;
    ++b.generation;
    moduleTable().reset(true);
    b.up = true;
}

void stopHookBus() {
    Bus& b = bus();
    b.up = false;
    b.hooks.clear();
    b.hookOfHandle.clear();
    b.currentModule = 0;
    moduleTable().reset(false);
}

bool hookBusUp() { return bus().up; }
uint32_t hookBusGeneration() { return bus().generation; }

int16_t currentHookModule() { return bus().currentModule; }

CurrentModuleScope::CurrentModuleScope(int16_t module) : saved_(bus().currentModule) {
    bus().currentModule = module;
}
// Runs on an exception too, so nested calls put back the module that was current before each of
// them.
CurrentModuleScope::~CurrentModuleScope() { bus().currentModule = saved_; }
