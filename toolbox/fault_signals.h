// The processor-fault signals: the system exception code that each stands for, and
// handlers that end the process with a clear message. A fault delivered as a signal
// cannot be survived, and nothing may be thrown from a signal handler, so the handler
// only writes (with write(2)) and exits.
#pragma once

#include <cstdint>

// The error thrown for a translated exception: its code, caught by this type.
using SystemExceptionCode = uint32_t;

constexpr SystemExceptionCode kExceptionDatatypeMisalignment = 0x80000002;
constexpr SystemExceptionCode kExceptionBreakpoint = 0x80000003;
constexpr SystemExceptionCode kExceptionSingleStep = 0x80000004;
constexpr SystemExceptionCode kExceptionAccessViolation = 0xC0000005;
constexpr SystemExceptionCode kExceptionInvalidHandle = 0xC0000008;
constexpr SystemExceptionCode kExceptionNonContinuable = 0xC0000025;
constexpr SystemExceptionCode kExceptionIllegalInstruction = 0xC000001D;
constexpr SystemExceptionCode kExceptionArrayBoundsExceeded = 0xC000008C;
constexpr SystemExceptionCode kExceptionFloatDenormal = 0xC000008D;
constexpr SystemExceptionCode kExceptionFloatDivideByZero = 0xC000008E;
constexpr SystemExceptionCode kExceptionFloatInexact = 0xC000008F;
constexpr SystemExceptionCode kExceptionFloatInvalid = 0xC0000090;
constexpr SystemExceptionCode kExceptionFloatOverflow = 0xC0000091;
constexpr SystemExceptionCode kExceptionFloatStackCheck = 0xC0000092;
constexpr SystemExceptionCode kExceptionFloatUnderflow = 0xC0000093;
constexpr SystemExceptionCode kExceptionIntegerDivideByZero = 0xC0000094;
constexpr SystemExceptionCode kExceptionIntegerOverflow = 0xC0000095;
constexpr SystemExceptionCode kExceptionPrivilegedInstruction = 0xC0000096;

// The exception code of a fault signal and its detail code (si_code).
SystemExceptionCode FaultSignalExceptionCode(int signal, int detail);
// Handlers of SIGFPE, SIGSEGV, SIGBUS and SIGILL that write the fault's exception code and
// address to standard error and end the process with the status.
void InstallFaultSignalHandlers(int exitStatus);
