// The error pair of functions offered to add-on modules (last error code and its
// secondary word, the detail), the object word beside them, and the thrown error of the
// subsystems above the toolbox.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

int32_t lastErrorCode();
int32_t lastErrorSecondary();
void setLastError(int32_t code, int32_t secondary = 0);
void clearLastError();
// The third word of the error block: the object an entry was given, stored by the entries
// that name it before checking it. Clearing the pair leaves it alone.
uint32_t lastErrorObject();
void setLastErrorObject(uint32_t object);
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
    kApiMissingArgument2 = 7,
    kApiNoCurrentItem = 11,
    kApiStorageFailure = 12,
    kApiLocked = 13,
};

// 32-bit status words of the form 0x5100xxyy.
constexpr int32_t apiStatusNotReady = 0x51000410;

// The record that every thrown error carries: the code, the value and object of the
// error pair's callers, the source file (static text, kept by address) and line that
// raised it, and a message the record owns (null is no message, apart from "").
class ErrorInfo {
public:
    ErrorInfo() = default;
    ErrorInfo(int32_t code, int32_t value, const void* object, const char* text);
    // The copy owns a copy of the message, made through set.
    ErrorInfo(const ErrorInfo& other);
    ErrorInfo& operator=(const ErrorInfo& other);
    virtual ~ErrorInfo();

    // The one writer: stores the code and line read through their references and the
    // source pointer, frees the message held and keeps a copy of the new one (null for
    // none). A copy that cannot be allocated leaves no message; nothing is thrown.
    void set(const int32_t& code, const char* source, const int32_t& line, const char* text);
    virtual const char* text() const { return text_; }

    int32_t code = 0;
    int32_t value = 0;
    const void* object = nullptr;
    const char* source = nullptr;
    int32_t line = 0;

private:
    char* text_ = nullptr;
};

class ApiError : public std::runtime_error {
public:
    explicit ApiError(const ErrorInfo& info)
        : std::runtime_error(info.text() && *info.text() ? std::string(info.text()) : "error " + std::to_string(info.code)),
          info_(info) {}
    // At a failure point: the code and line read through their references, the throwing
    // source's static name, and an owned copy of the message (null for none).
    ApiError(const int32_t& code, const char* source, const int32_t& line, const char* message)
        : ApiError(infoOf(code, source, line, message)) {}
    const ErrorInfo& info() const { return info_; }
    int32_t code() const { return info_.code; }

private:
    static ErrorInfo infoOf(const int32_t& code, const char* source, const int32_t& line, const char* message) {
        ErrorInfo info;
        info.set(code, source, line, message);
        return info;
    }
    ErrorInfo info_;
};
