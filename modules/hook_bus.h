// The hook bus: handlers of the program and of add-on modules registered on numbered
// hooks, and the calls that subsystems make at their steps. Window thread only; the bus
// owns its handler lists, the module table (modules/module_table.h) the modules.
//
// Order of a call. Mode 1 handlers run first, then mode 5 handlers (follow-ups that see
// what the mode 1 handlers left in the block). Within a mode the target chooses:
//   -1 (kHookAllModules)    every handler of the hook by priority, lowest number first
//                           (100 before 900), then in the order they were registered;
//   -4 (kHookModuleOrder)   module by module in table order, the program (index 0) first,
//                           by priority within a module;
//   -2 (kHookReverseModules) module by module from the last loaded to the program, by
//                           priority within a module, so that modules speak before the
//                           program's own handlers;
//   0 or a module index     only that module's handlers, by priority.
// Handlers registered during a call are not called by it; handlers unregistered during a
// call are not called after that. Handlers of a module that is not callable are skipped.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

using HookHandler = int32_t (*)(void* block);
using CodeHookHandler = int32_t (*)(void* block, void* userData);
// Called after each handler of a call; a non-zero answer ends the call and is its result.
using HookAfterEach = int32_t (*)(int16_t module, int16_t hook, void* block, int32_t result);

// Modes: 1 in turn, 5 follow-up (after every mode 1 handler of the call).
using HookMode = int16_t;
constexpr HookMode kHookModeInTurn = 1;
constexpr HookMode kHookModeFollowUp = 5;
// Priorities run from 100 (called first) to 900 (called last; the program's own handlers
// use it); any value from 1 to 0x7FFF is accepted.
using HookPriority = int16_t;
constexpr HookPriority kHookPriorityFirst = 100;
constexpr HookPriority kHookPriorityProgram = 900;
// Targets.
constexpr int16_t kHookAllModules = -1;
constexpr int16_t kHookReverseModules = -2;
constexpr int16_t kHookModuleOrder = -4;
constexpr int16_t kHookProgram = 0;
// The answer of an after-each callback that ends a call.
constexpr int32_t kHookStopStatus = 0x5100040B;
// Hook numbers that allocateHookNumbers hands out lie above the fixed ones.
constexpr int16_t kFirstAllocatedHook = 1024;

// The start of every hook's parameter block: 8 bytes that the caller zeroes. The hook's
// own fields follow from offset 8, as each hook gives them.
#define HOOK_PARAMETER_BLOCK_FIELDS(FIELD) FIELD(reserved, 0, uint32_t[2], swap)
GALLEY_RECORD(HookParameterBlock, 8, HOOK_PARAMETER_BLOCK_FIELDS)

// The four-character code of the program as a module; index 0 of the module table.
constexpr FourCharCode kProgramOwnerCode = fourCC("VKVT");

// Registration entries: 0, or an error-pair code (4 unknown owner or handle, 5 a value
// out of range, a missing argument n gives 3 + n, 12 no handle left, 13 the bus is not up).
// The handler belongs to the module whose code is running (the program outside module
// code); handleOut, when given, receives a non-zero handle for unregistering.
int32_t registerHookHandler(int16_t hook, HookHandler, int16_t mode, int16_t priority,
                            uint16_t* handleOut);
// The handler belongs to the module named by owner (the program for kProgramOwnerCode)
// and is called with (block, userData).
int32_t registerCodeHandler(FourCharCode owner, int16_t hook, CodeHookHandler, int16_t mode,
                            int16_t priority, uint16_t* handleOut, void* userData);
int32_t unregisterHookHandler(int16_t hook, uint16_t handle);
// Changes a registration in place: state 0 passes it over in calls until a non-zero state
// takes it up again; the priority (1 to 0x7FFF) is its new place. The handler, when given,
// must be the one registered. 4 for an unknown handle, 5 for a bad priority.
int32_t registerPeriodicHandler(int16_t hook, CodeHookHandler handler, int16_t state, int16_t priority,
                                uint16_t handle);

// The number of handlers of a hook that a call with target -1 would reach. Counting and
// calling leave the error pair alone, so that an add-on entry may raise hooks.
int16_t countHookHandlers(int16_t hook);
// Calls the handlers of a hook (order above) with the block, which may be null. Answers 0,
// the non-zero answer of afterEach that ended the call, or 0x51000410 for a bad target.
int32_t callHookHandlers(int16_t target, int16_t hook, void* block, int32_t reserved,
                         HookAfterEach afterEach);

// Filters of every delivery, set by the undo machinery: the pre-filter runs before the
// handlers of a call and may refuse it (a non-zero answer is then the call's result and no
// handler runs); the post-filter runs after them and answers the call's result. Each gets
// the record of the module that raised the hook, a word it ignores, the call (whose first
// 32-bit word is the hook number) and the result so far. Called only when a handler of
// the call would run.
struct ModuleRecord;
struct HookCall {
    int32_t hook;
    int16_t target;
    void* block;  // the hook's parameter block, or null
};
using HookFilter = int32_t (*)(const ModuleRecord* caller, int32_t reserved,
                               const HookCall* call, int32_t result);
extern HookFilter hookPreFilter;
extern HookFilter hookPostFilter;

// Adapters of one hook's block for the handlers of add-on modules (not the program's):
// `before` runs with the handler's module record just before the handler, `after` once it
// returns (also when it throws), so that a module built for older numbers sees the block
// in them and its answer comes back in the current ones. One pair a hook; nulls clear it.
// They stay installed when the bus restarts.
using HookBlockAdapter = int32_t (*)(const ModuleRecord* module, void* block);
void setHookBlockAdapters(int16_t hook, HookBlockAdapter before, HookBlockAdapter after);

// After-each callback of hook 307: ends the call once a handler has set the block's answer
// byte (offset 18).
int32_t stopOnAnswer(int16_t module, int16_t hook, void* block, int32_t result);

// Module ids are numbers whose bits 24 to 31, 16 to 23 and 8 to 15 hold the module's three
// id characters (the form of owner values); the low byte is the owner's own and is ignored.
constexpr uint32_t moduleIdOf(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}
// The module id of a four-character code as it lies in memory.
constexpr uint32_t moduleIdOfCode(FourCharCode code) {
    return (code & 0xFF) << 24 | (code >> 8 & 0xFF) << 16 | (code >> 16 & 0xFF) << 8 |
           (code >> 24);
}
// Calls the handlers of message number `message` of the first callable module with the id
// (target: its index). Answers the call's result, or 0x51000410 when no module has the id.
int32_t moduleSend(uint32_t moduleId, int16_t message, void* block, int32_t, int32_t);
// The index of the first loaded module with the id (0 for the program), or -1.
int16_t moduleIndexOf(uint32_t moduleId);

// Hands out `count` consecutive hook numbers that no fixed hook uses, valid for the run.
// Answers 0, or 5 when count is not positive or the numbers are used up.
int32_t allocateHookNumbers(int16_t count, int16_t* firstOut);

// Bringing the bus up and down. Starting makes the module table hold only the program and
// forgets every handler; stopping forgets them again. Each start begins a new generation,
// so that a handle of an earlier run is never taken for one of this run.
void startHookBus();
void stopHookBus();
bool hookBusUp();
uint32_t hookBusGeneration();

// The module whose code is running: registrations without an owner code go to it. The
// module loader sets it around a module's entry and main routines; calls set it around
// each handler.
int16_t currentHookModule();
class CurrentModuleScope {
public:
    explicit CurrentModuleScope(int16_t module);
    ~CurrentModuleScope();
    CurrentModuleScope(const CurrentModuleScope&) = delete;
    CurrentModuleScope& operator=(const CurrentModuleScope&) = delete;

private:
    int16_t saved_;
};
// Forgets every handler of one module (a module refused after its entry ran).
void unregisterModuleHandlers(int16_t module);
