/*
 * Keeps one program-wide error code, secondary word and object word for add-on entries, passes the
 * pair to a replaceable reporter, and implements the ErrorInfo record that thrown errors carry.
 * Constructing a record from values, copying it and assigning to it go through set, which alone
 * replaces the owned message.
 */
#include "toolbox/api_error.h"

#include <cstring>
#include <new>

namespace {
int32_t gCode = 0;
int32_t gSecondary = 0;
uint32_t gObject = 0;
ApiErrorReporter& reporter() {
    static ApiErrorReporter r;
    return r;
}
}  // namespace

int32_t lastErrorCode() { return gCode; }
int32_t lastErrorSecondary() { return gSecondary; }

void setLastError(int32_t code, int32_t secondary) {
    gCode = code;
    gSecondary = secondary;
}

void clearLastError() { setLastError(0, 0); }

uint32_t lastErrorObject() { return gObject; }
void setLastErrorObject(uint32_t object) { gObject = object; }

void reportApiError() {
    // With no reporter installed the pair stays set and nothing else happens.
    if (reporter()) reporter()(gCode, gSecondary);
}

void setApiErrorReporter(ApiErrorReporter r) { reporter() = std::move(r); }

ErrorInfo::ErrorInfo(int32_t code, int32_t value, const void* object, const char* text) : value(value), object(object) {
    set(code, nullptr, 0, text);
}

// Copying the pointer itself would make two records free one buffer, so set allocates a new one.
ErrorInfo::ErrorInfo(const ErrorInfo& other) : value(other.value), object(other.object) {
    set(other.code, other.source, other.line, other.text());
}

ErrorInfo& ErrorInfo::operator=(const ErrorInfo& other) {
    if (this == &other) return *this;
    value = other.value;
    object = other.object;
    set(other.code, other.source, other.line, other.text());
    return *this;
}

ErrorInfo::~ErrorInfo() { delete[] text_; }

void ErrorInfo::set(const int32_t& code, const char* source, const int32_t& line, const char* text) {
    this->code = code;
    this->source = source;
    this->line = line;
    // The copy is made before the old message goes, so that a record can be given its
    // own message again.
    char* copy = nullptr;
    // Null leaves no message, while an empty string gets a one-byte buffer, which keeps the two
    // apart.
    if (text) {
        const size_t length = std::strlen(text);
        try {
            copy = new char[length + 1];
            std::memcpy(copy, text, length + 1);
        } catch (const std::bad_alloc&) {
            copy = nullptr;  // an error under construction survives a message it cannot copy
        }
    }
    delete[] text_;
    text_ = copy;
}
