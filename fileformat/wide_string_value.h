// WideStringValue: one setting (a number of any width, a flag or a text) as the UTF-16
// string in which the XML exchange of output settings carries attribute and element
// texts, and back. The value owns its string; a null string stands for no value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "toolbox/text_string.h"

class WideStringValue {
public:
    // The texts of the two flag values.
    static constexpr const char16_t* kTrueText = u"true";
    static constexpr const char16_t* kFalseText = u"false";

    WideStringValue() = default;
    explicit WideStringValue(bool value);
    explicit WideStringValue(int8_t value);
    explicit WideStringValue(uint8_t value);
    explicit WideStringValue(int16_t value);
    explicit WideStringValue(uint16_t value);
    explicit WideStringValue(int32_t value);
    explicit WideStringValue(uint32_t value);
    explicit WideStringValue(int64_t value);
    explicit WideStringValue(uint64_t value);
    explicit WideStringValue(float value);
    // Text of the program's code page; null gives no value.
    explicit WideStringValue(const char* text);
    explicit WideStringValue(const char16_t* text);
    explicit WideStringValue(const String& text);
    ~WideStringValue();

    WideStringValue(const WideStringValue&) = delete;
    WideStringValue& operator=(const WideStringValue&) = delete;

    const char16_t* get() const { return text_; }

    // Numbers read like the run time's conversions: leading blanks, a sign, the digits up
    // to the first other character; 0 when there are none. A number outside the width's
    // range gives the nearest value of the range, and *clamped says so (a setting never
    // reads as a cut value).
    int8_t toInt8(bool* clamped = nullptr) const;
    int16_t toInt16(bool* clamped = nullptr) const;
    int32_t toInt32(bool* clamped = nullptr) const;
    uint8_t toUInt8(bool* clamped = nullptr) const;
    uint16_t toUInt16(bool* clamped = nullptr) const;
    uint32_t toUInt32(bool* clamped = nullptr) const;
    int64_t toInt64() const;
    uint64_t toUInt64() const;
    float toFloat() const;
    // False only for the false text.
    bool toBool() const;
    // The text in the program's code page; characters it lacks become '?'.
    void toString(String& out) const;
    // Into a caller's buffer of `size` bytes, cut to fit and always zero-terminated.
    void toCString(char* buffer, size_t size) const;
    std::unique_ptr<char[]> toNewCString() const;

private:
    std::string narrow() const;
    char16_t* text_ = nullptr;
};
