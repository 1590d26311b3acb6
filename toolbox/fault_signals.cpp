/*
 * Reports a processor fault on standard error as an exception code and an address, then ends the
 * process at once. InstallFaultSignalHandlers stores the exit status and hooks the signals;
 * onFault translates the signal through FaultSignalExceptionCode and prints with plain write
 * calls, because stdio and allocation are not allowed in a signal handler.
 */
#include "toolbox/fault_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace {

// Set before the handlers are installed, read only by them.
volatile sig_atomic_t gExitStatus = 1;

// Writes text with nothing but write(2), which a signal handler may call.
void writeText(const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = write(STDERR_FILENO, text, n);
        // A short write is continued, but a failed one ends the output, so reporting cannot hold
        // up the exit.
        if (w <= 0) return;
        text += w, n -= size_t(w);
    }
}

// Pads with zeros to digits places, highest first; the buffer has room for 16 at most. Value 0x1F
// with 4 digits gives 0x001F.
void writeHex(uintptr_t value, int digits) {
    char buffer[2 + 16 + 1];
    buffer[0] = '0', buffer[1] = 'x';
    for (int i = 0; i < digits; ++i) buffer[2 + i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 0xF];
    buffer[2 + digits] = 0;
    writeText(buffer);
}

void onFault(int signal, siginfo_t* info, void*) {
    SystemExceptionCode code = FaultSignalExceptionCode(signal, info ? info->si_code : 0);
    writeText("galley: the program met a processor fault it cannot survive (exception ");
    writeHex(code, 8);
    writeText(" at ");
    writeHex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 2 * int(sizeof(void*)));
    writeText(") and ends now\n");
    // Unlike exit, _exit runs no exit handlers and flushes no streams, which could hang or fault
    // again here.
    _exit(gExitStatus & 0xFF);
}

}  // namespace

SystemExceptionCode FaultSignalExceptionCode(int signal, int detail) {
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
                // Also serves a detail of 0, which onFault passes when it has no signal
                // information.
                default: return kExceptionFloatInvalid;
            }
        case SIGBUS: return detail == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionAccessViolation;
        case SIGILL: return detail == ILL_PRVOPC ? kExceptionPrivilegedInstruction : kExceptionIllegalInstruction;
        case SIGTRAP: return kExceptionBreakpoint;
        // SIGSEGV arrives here.
        default: return kExceptionAccessViolation;
    }
}

void InstallFaultSignalHandlers(int exitStatus) {
    gExitStatus = exitStatus;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onFault;
    // SA_SIGINFO selects the three-argument handler. SA_RESETHAND restores the default action on
    // entry, so a repeat of the signal does not run onFault again.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGFPE, SIGSEGV, SIGBUS, SIGILL}) sigaction(s, &action, nullptr);
}
