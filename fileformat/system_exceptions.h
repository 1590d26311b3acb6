// Processor faults and other system exceptions turned into the program's own errors: the
// translator that reports each to the add-on modules (hook 497) and throws its code, the
// policy switch that ends the process at once instead, the filter of guarded blocks, and
// the fault handlers that end the program with a clear message when a fault arrives as a
// signal (nothing is thrown from a signal handler).
#pragma once

#include <cstdint>

#include "toolbox/fault_signals.h"

// The exception record's flag of an exception that cannot be continued.
constexpr uint32_t kExceptionFlagNonContinuable = 1;
// The exit status of a process that the policy ends.
constexpr int kExceptionExitStatus = -42;
// The hook that tells the add-on modules of an exception.
constexpr int16_t kExceptionHook = 497;

struct SystemExceptionRecord {
    SystemExceptionCode code = 0;
    uint32_t flags = 0;
    const void* address = nullptr;
};
struct SystemExceptionPointers {
    const SystemExceptionRecord* record = nullptr;
    const void* context = nullptr;  // the processor state, where the platform gives one
};

// Hook 497's parameter block: two words, then the address of the exception's pointers.
struct ExceptionHookBlock {
    uint32_t reserved[2];
    const SystemExceptionPointers* pointers;
};

// How the add-on modules are told (the module layer sets it: hook 497 for all modules);
// null tells no one.
using ExceptionReporter = void (*)(ExceptionHookBlock* block);
void setExceptionReporter(ExceptionReporter reporter);

// The policy switch: on when the profile setting differs from "translate", so that
// faults end the process at once. The setting is "SystemExceptions" in section "Errors"
// of the profile file that GALLEY_PROFILE names (else "galley.ini" in the working folder).
bool exceptionPolicySwitch();

// What the translator does with an exception: pass it on untranslated, end the process,
// or throw its code. The policy alone, with no effects.
enum class ExceptionAction { passOn, endProcess, raise };
ExceptionAction exceptionAction(const SystemExceptionRecord& record, bool policyOn);

// The translator: reports the exception to the modules (except a breakpoint), then
// returns, ends the process with the policy's status, or throws SystemExceptionCode.
void translateSystemException(SystemExceptionCode code, const SystemExceptionPointers* pointers);

// The filter of guarded blocks: reports the exception to the modules unless it is a
// breakpoint, and answers 1 (run the handler).
int exceptionHookFilter(const SystemExceptionPointers* pointers);

// Installs the platform's fault-signal handlers (toolbox/fault_signals.h), which end the
// process with the policy's status.
void installFaultHandlers();
