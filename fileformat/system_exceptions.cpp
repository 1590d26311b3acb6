#include "fileformat/system_exceptions.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// Writes text with nothing but write(2), which a signal handler may call.
void writeText(const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = write(STDERR_FILENO, text, n);
        if (w <= 0) return;
        text += w, n -= size_t(w);
    }
}

void writeHex(uintptr_t value, int digits) {
    char buffer[2 + 16 + 1];
    buffer[0] = '0', buffer[1] = 'x';
    for (int i = 0; i < digits; ++i) buffer[2 + i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 0xF];
    buffer[2 + digits] = 0;
    writeText(buffer);
}

void onFault(int signal, siginfo_t* info, void*) {
    SystemExceptionCode code = exceptionCodeOfSignal(signal, info ? info->si_code : 0);
    writeText("galley: the program met a processor fault it cannot survive (exception ");
    writeHex(code, 8);
    writeText(" at ");
    writeHex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 2 * int(sizeof(void*)));
    writeText(") and ends now\n");
    _exit(kExceptionExitStatus & 0xFF);
}

}  // namespace

void setExceptionReporter(ExceptionReporter reporter) { gReporter = reporter; }

bool exceptionPolicySwitch() {
    const char* path = std::getenv("GALLEY_PROFILE");
    char setting[256];
    GetPrivateProfileStringA(kProfileSection, kProfileKey, kTranslateText, setting, sizeof setting,
                             path && *path ? path : kDefaultProfile);
    return std::strcmp(setting, kTranslateText) != 0;
}

ExceptionAction exceptionAction(const SystemExceptionRecord& record, bool policyOn) {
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
    record.code = code;
    switch (exceptionAction(record, exceptionPolicySwitch())) {
        case ExceptionAction::passOn: return;
        case ExceptionAction::endProcess: std::_Exit(kExceptionExitStatus & 0xFF);
        case ExceptionAction::raise: throw SystemExceptionCode(code);
    }
}

int exceptionHookFilter(const SystemExceptionPointers* pointers) {
    bool breakpoint = pointers && pointers->record && pointers->record->code == kExceptionBreakpoint;
    if (!breakpoint) report(pointers);
    return 1;
}

SystemExceptionCode exceptionCodeOfSignal(int signal, int detail) {
    switch (signal) {
        case SIGFPE:
            switch (detail) {
                case FPE_INTDIV: return kExceptionIntegerDivideByZero;
                case FPE_INTOVF: return kExceptionIntegerOverflow;
                case FPE_FLTDIV: return kExceptionFloatDivideByZero;
                case FPE_FLTOVF: return kExceptionFloatOverflow;
                case FPE_FLTUND: return kExceptionFloatUnderflow;
                case FPE_FLTRES: return kExceptionFloatInexact;
                case FPE_FLTSUB: return kExceptionArrayBoundsExceeded;
                default: return kExceptionFloatInvalid;
            }
        case SIGBUS: return detail == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionAccessViolation;
        case SIGILL: return detail == ILL_PRVOPC ? kExceptionPrivilegedInstruction : kExceptionIllegalInstruction;
        case SIGTRAP: return kExceptionBreakpoint;
        default: return kExceptionAccessViolation;
    }
}

void installFaultHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGFPE, SIGSEGV, SIGBUS, SIGILL}) sigaction(s, &action, nullptr);
}
