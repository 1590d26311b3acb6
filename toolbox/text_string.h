// The string library: String (text of the program's code page), StringBuffer (the
// resizable form with a length limit) and StringRef (a 32-bit reference to a String's
// text, the form in which components pass text to each other).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolbox/object_refs.h"

using StringRef = uint32_t;

class String {
public:
    String() = default;
    String(const char* text) : text_(text ? text : "") {}
    String(std::string_view text) : text_(text) {}
    String(const String& other) : text_(other.text_) {}
    String& operator=(const String& other) {
        text_ = other.text_;
        return *this;
    }
    virtual ~String();

    const char* c_str() const { return text_.c_str(); }
    std::string_view view() const { return text_; }
    const std::string& str() const { return text_; }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

    // The reference by which this text is passed on; valid while the String lives.
    StringRef ref() const;
    static const String* fromRef(StringRef ref);

    friend bool operator==(const String& a, const String& b) { return a.text_ == b.text_; }

protected:
    std::string text_;

private:
    mutable bool referenced_ = false;
};

// A String that can be changed in place; its length never exceeds its limit.
class StringBuffer : public String {
public:
    explicit StringBuffer(size_t maxLength = SIZE_MAX) : maxLength_(maxLength) {}
    StringBuffer(std::string_view text, size_t maxLength = SIZE_MAX);

    size_t maxLength() const { return maxLength_; }
    void assign(std::string_view text);
    void append(std::string_view text);
    void truncate(size_t length);
    void clear() { text_.clear(); }

private:
    size_t maxLength_;
};

// Three-way comparison of the bytes: below 0, 0 or above 0.
int StringCompare(const String& a, const String& b);
// Whether two texts are equal when ASCII letters are compared without their case.
bool TextEqualIgnoringCase(std::string_view a, std::string_view b);
// Copies into a buffer of the given size, cut to fit, always zero-terminated.
void CopyStringToCString(const String& s, char* buffer, size_t bufferSize);
// The text of a reference, empty when the reference names no String.
std::string_view StringRefText(StringRef ref);
