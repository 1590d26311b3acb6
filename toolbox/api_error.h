// The error pair of functions offered to add-on modules (last error code and its
// secondary word), and the thrown error of the subsystems above the toolbox.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

int32_t lastErrorCode();
int32_t lastErrorSecondary();
void setLastError(int32_t code, int32_t secondary = 0);
void clearLastError();
// Reports the current error pair (to the installed reporter, if any) and returns.
void reportApiError();
// Installs the receiver of reported error pairs; tests use it to see what was reported.
using ApiErrorReporter = std::function<void(int32_t code, int32_t secondary)>;
void setApiErrorReporter(ApiErrorReporter reporter);

// Scope of one add-on entry: clears the pair on entry; fail() sets, reports and returns.
class ApiCall {
public:
    ApiCall() { clearLastError(); }
    int32_t fail(int32_t code, int32_t secondary = 0) {
        setLastError(code, secondary);
        reportApiError();
        return code;
    }
};

// Add-on error codes.
enum : int32_t {
    kApiNoObject = 4,
    kApiOutOfRange = 5,
    kApiMissingArgument1 = 6,
    kApiNoCurrentItem = 11,
    kApiStorageFailure = 12,
    kApiLocked = 13,
};

// 32-bit status words of the form 0x5100xxyy.
constexpr int32_t apiStatusNotReady = 0x51000410;

struct ErrorInfo {
    int32_t code = 0;
    int32_t value = 0;
    const void* object = nullptr;
    std::string text;
};

class ApiError : public std::runtime_error {
public:
    explicit ApiError(ErrorInfo info)
        : std::runtime_error(info.text.empty() ? "error " + std::to_string(info.code) : info.text),
          info_(std::move(info)) {}
    const ErrorInfo& info() const { return info_; }
    int32_t code() const { return info_.code; }

private:
    ErrorInfo info_;
};
