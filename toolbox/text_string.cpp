/*
 * Implements String references, the length limit of StringBuffer and the text helpers; a String
 * enters the reference table only when ref() is first called, and its destructor takes it out
 * again.
 */
#include "toolbox/text_string.h"

#include <algorithm>
#include <cstring>

#include "toolbox/types.h"

namespace {
// The kind of String references: the table also holds other objects (the callbacks of
// add-on modules), which a reference passed in as text must never reach.
constexpr uint32_t kStringKind = fourCC("STRG");
}  // namespace

String::~String() {
    if (referenced_) ObjectRefRelease(this);
}

StringRef String::ref() const {
    // Set in a const method, hence mutable; copies do not take the flag over, since a reference
    // belongs to one object.
    referenced_ = true;
    return ObjectRefOf(this, kStringKind);
}

const String* String::fromRef(StringRef ref) {
    return static_cast<const String*>(ObjectFromRefOfKind(ref, kStringKind));
}

StringBuffer::StringBuffer(std::string_view text, size_t maxLength) : maxLength_(maxLength) {
    assign(text);
}

void StringBuffer::assign(std::string_view text) { text_.assign(text.substr(0, maxLength_)); }

void StringBuffer::append(std::string_view text) {
    // The inner min keeps the subtraction from wrapping below zero. With a limit of 10 and 8 bytes
    // held, 2 more are taken.
    size_t room = maxLength_ - std::min(maxLength_, text_.size());
    text_.append(text.substr(0, room));
}

void StringBuffer::truncate(size_t length) {
    // Without the test, resize would pad a shorter text with zero bytes.
    if (length < text_.size()) text_.resize(length);
}

int StringCompare(const String& a, const String& b) { return a.str().compare(b.str()); }

void CopyStringToCString(const String& s, char* buffer, size_t bufferSize) {
    if (!buffer || bufferSize == 0) return;
    // One byte is kept for the terminator: "hello" into 4 bytes gives "hel".
    size_t n = std::min(s.size(), bufferSize - 1);
    memcpy(buffer, s.c_str(), n);
    buffer[n] = 0;
}

std::string_view StringRefText(StringRef ref) {
    const String* s = String::fromRef(ref);
    return s ? s->view() : std::string_view();
}

bool TextEqualIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}
