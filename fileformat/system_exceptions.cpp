/*
 * Reports system exceptions to one process-wide reporter and decides what follows.
 * translateSystemException reports first, then reads the policy from the profile and lets
 * exceptionAction choose between returning, ending the process and throwing. exceptionHookFilter
 * only reports, and its answer does not depend on the policy.
 */
#include "fileformat/system_exceptions.h"

#include <cstdlib>
#include <cstring>

#include "toolbox/profile_strings.h"

namespace {

ExceptionReporter gReporter = nullptr;

constexpr const char* kProfileSection = "Errors";
constexpr const char* kProfileKey = "SystemExceptions";
constexpr const char* kTranslateText = "translate";
constexpr const char* kDefaultProfile = "galley.ini";

// The block's first two words are cleared for every caller: a module must not see stale
// stack contents.
void report(const SystemExceptionPointers* pointers) {
    ExceptionHookBlock block{{0, 0}, pointers};
    if (gReporter) gReporter(&block);
}

}  // namespace

void setExceptionReporter(ExceptionReporter reporter) { gReporter = reporter; }

bool exceptionPolicySwitch() {
    const char* path = std::getenv("GALLEY_PROFILE");
    char setting[256];
    // The default is the text compared below, so a missing setting leaves the policy off. The
    // comparison is exact: "Translate" turns it on.
    GetPrivateProfileStringA(kProfileSection, kProfileKey, kTranslateText, setting, sizeof setting,
                             path && *path ? path : kDefaultProfile);
    return std::strcmp(setting, kTranslateText) != 0;
}

ExceptionAction exceptionAction(const SystemExceptionRecord& record, bool policyOn) {
    // Tested first, so a breakpoint is passed on even when it is flagged non-continuable and the
    // policy is on.
    if (record.code == kExceptionBreakpoint) return ExceptionAction::passOn;
    if (record.flags == kExceptionFlagNonContinuable && policyOn) return ExceptionAction::endProcess;
    // An access violation is never thrown: the process ends, or the system handles it.
    if (record.code == kExceptionAccessViolation) return policyOn ? ExceptionAction::endProcess : ExceptionAction::passOn;
    return ExceptionAction::raise;
}

void translateSystemException(SystemExceptionCode code, const SystemExceptionPointers* pointers) {
    if (code == kExceptionBreakpoint) return;
    report(pointers);
    SystemExceptionRecord record;
    if (pointers && pointers->record) record = *pointers->record;
    // The code argument wins over the one in the record, and without a record the flags stay 0.
    record.code = code;
    switch (exceptionAction(record, exceptionPolicySwitch())) {
        case ExceptionAction::passOn: return;
        // _Exit runs no destructors or atexit functions. The mask turns -42 into 214, the same low
        // byte.
        case ExceptionAction::endProcess: std::_Exit(kExceptionExitStatus & 0xFF);
        case ExceptionAction::raise: throw SystemExceptionCode(code);
    }
}

int exceptionHookFilter(const SystemExceptionPointers* pointers) {
    // Null pointers or a null record do not count as a breakpoint, so they are reported.
    bool breakpoint = pointers && pointers->record && pointers->record->code == kExceptionBreakpoint;
    if (!breakpoint) report(pointers);
    return 1;
}

void installFaultHandlers() { InstallFaultSignalHandlers(kExceptionExitStatus); }
