/*
 * Converts settings to owned UTF-16 text and parses them back. The integer constructors widen to
 * the two 64-bit ones, which format the digits and convert them through wideOfText. On the way
 * back parseNumber reads a sign and a saturated magnitude, signedOf or unsignedOf applies the
 * sign, and clampedNumber fits the result to narrower types. Text results go through narrow. A
 * null string reads as zero, true or empty text.
 */
#include "fileformat/wide_string_value.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>

#include "toolbox/narrowing.h"
#include "toolbox/windows_charset.h"

namespace {

// The number texts are formatted into a buffer of this size.
constexpr size_t kNumberTextSize = 256;
// Digits written after the decimal point of a float.
constexpr int kFloatFractionDigits = 6;

char16_t* wideOfCodePage(const char* text, size_t length) {
    auto* out = new char16_t[length + 1];
    // The cast keeps bytes from 0x80 up positive where char is signed: 0xE9 must be looked up as
    // 233, not as -23.
    for (size_t i = 0; i < length; ++i) out[i] = unicodeOfWindowsChar(static_cast<uint8_t>(text[i]));
    out[length] = 0;
    return out;
}

char16_t* wideOfText(const char* text) { return text ? wideOfCodePage(text, std::strlen(text)) : nullptr; }

size_t wideLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

char16_t* wideCopy(const char16_t* text) {
    // Null stays null, so that no value remains distinct from an empty text, which gets a buffer
    // of its own.
    if (!text) return nullptr;
    size_t n = wideLength(text);
    auto* out = new char16_t[n + 1];
    std::memcpy(out, text, (n + 1) * sizeof(char16_t));
    return out;
}

bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The sign and the digits after leading blanks, as a magnitude saturated at `limit`.
struct ParsedNumber {
    bool negative = false;
    uint64_t magnitude = 0;
};
// The test runs before the multiplication, so nothing overflows, and once the limit is reached
// further digits stay there. With limit 128 and 12 read so far, digit 8 passes, since 12 is not
// above (128 - 8) / 10 = 12, and gives 128; digit 9 compares 12 with 119 / 10 = 11 and saturates.
// The limit must be at least 9, or limit - digit could wrap.
ParsedNumber parseNumber(const char16_t* text, uint64_t limit) {
    ParsedNumber p;
    if (!text) return p;
    while (isBlank(*text)) ++text;
    if (*text == u'-' || *text == u'+') p.negative = *text++ == u'-';
    for (; isDigit(*text); ++text) {
        uint64_t digit = uint64_t(*text - u'0');
        p.magnitude = p.magnitude > (limit - digit) / 10 ? limit : p.magnitude * 10 + digit;
    }
    return p;
}

// The limit is max + 1, the magnitude of min: 9223372036854775808 with a minus is exactly min, and
// without one it is cut to max. Min is returned directly because its magnitude has no positive
// int64_t that could be negated.
int64_t signedOf(const char16_t* text, int64_t min, int64_t max) {
    ParsedNumber p = parseNumber(text, uint64_t(max) + 1);
    if (p.negative) return p.magnitude >= uint64_t(max) + 1 ? min : -int64_t(p.magnitude);
    return p.magnitude > uint64_t(max) ? max : int64_t(p.magnitude);
}

// Unsigned conversions saturate at the maximum and negate a negative value, as strtoul does.
uint64_t unsignedOf(const char16_t* text, uint64_t max) {
    ParsedNumber p = parseNumber(text, max);
    // Unsigned subtraction wraps by definition: for -1 it gives a value with all bits set, which
    // the mask reduces to max. This relies on max being one less than a power of two.
    return p.negative ? (0 - p.magnitude) & max : p.magnitude;
}

}  // namespace

WideStringValue::WideStringValue(bool value) : text_(wideCopy(value ? kTrueText : kFalseText)) {}
// Going through int32_t makes an eight-bit value a number and not a character: 65 is written as
// two digits, not as the letter A.
WideStringValue::WideStringValue(int8_t value) : WideStringValue(int32_t(value)) {}
WideStringValue::WideStringValue(uint8_t value) : WideStringValue(uint32_t(value)) {}
WideStringValue::WideStringValue(int16_t value) : WideStringValue(int32_t(value)) {}
WideStringValue::WideStringValue(uint16_t value) : WideStringValue(uint32_t(value)) {}
WideStringValue::WideStringValue(int32_t value) : WideStringValue(int64_t(value)) {}
WideStringValue::WideStringValue(uint32_t value) : WideStringValue(uint64_t(value)) {}

WideStringValue::WideStringValue(int64_t value) {
    char buffer[kNumberTextSize];
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
    text_ = wideOfText(buffer);
}

WideStringValue::WideStringValue(uint64_t value) {
    char buffer[kNumberTextSize];
    std::snprintf(buffer, sizeof buffer, "%" PRIu64, value);
    text_ = wideOfText(buffer);
}

WideStringValue::WideStringValue(float value) {
    char buffer[kNumberTextSize];
    // The largest float has 39 integer digits, so sign, point and six decimals fit the buffer
    // easily; 1.5 is written as 1.500000.
    std::snprintf(buffer, sizeof buffer, "%.*f", kFloatFractionDigits, double(value));
    text_ = wideOfText(buffer);
}

WideStringValue::WideStringValue(const char* text) : text_(wideOfText(text)) {}
WideStringValue::WideStringValue(const char16_t* text) : text_(wideCopy(text)) {}
WideStringValue::WideStringValue(const String& text) : text_(wideOfCodePage(text.c_str(), text.size())) {}

WideStringValue::~WideStringValue() {
    delete[] text_;
    text_ = nullptr;
}

namespace {

// The text's number brought into T's range; a number past 64 bits counts as clamped too.
template <class T>
T clampedNumber(const char16_t* text, bool* clamped) {
    // Unsigned targets are parsed as signed too, since int64_t holds every uint32_t. A negative
    // text thus reaches clampedTo as a negative number, unlike in toUInt64, where it wraps.
    const int64_t wide = signedOf(text, INT64_MIN, INT64_MAX);
    T value = clampedTo<T>(wide, clamped);
    // Saturation in signedOf ends at one of these two values, and neither fits a type of 32 bits
    // or fewer, so the flag is right even for a text that names them exactly.
    if (clamped && (wide == INT64_MIN || wide == INT64_MAX)) *clamped = true;
    return value;
}

}  // namespace

int8_t WideStringValue::toInt8(bool* clamped) const { return clampedNumber<int8_t>(text_, clamped); }
int16_t WideStringValue::toInt16(bool* clamped) const { return clampedNumber<int16_t>(text_, clamped); }
int32_t WideStringValue::toInt32(bool* clamped) const { return clampedNumber<int32_t>(text_, clamped); }
uint8_t WideStringValue::toUInt8(bool* clamped) const { return clampedNumber<uint8_t>(text_, clamped); }
uint16_t WideStringValue::toUInt16(bool* clamped) const { return clampedNumber<uint16_t>(text_, clamped); }
uint32_t WideStringValue::toUInt32(bool* clamped) const { return clampedNumber<uint32_t>(text_, clamped); }
int64_t WideStringValue::toInt64() const { return signedOf(text_, INT64_MIN, INT64_MAX); }
uint64_t WideStringValue::toUInt64() const { return unsignedOf(text_, UINT64_MAX); }

float WideStringValue::toFloat() const {
    size_t n = wideLength(text_);
    if (n == 0) return 0.0f;
    // The sign is taken from the text, because the integer part of -0.5 is 0 and could not carry
    // it.
    bool negative = text_[0] == u'-';
    size_t point = 0;
    while (point < n && text_[point] != u'.') ++point;
    // The integer part, whole digits only; kept in double so that any written value reads.
    double whole = 0;
    for (size_t i = negative || text_[0] == u'+' ? 1 : 0; i < point && isDigit(text_[i]); ++i)
        whole = whole * 10 + (text_[i] - u'0');
    // For -2.25 the loop adds 2 * 0.1 and 5 * 0.01, and the sign is applied to the sum 2.25.
    // Without a decimal point, point equals n and the loop does not run.
    double fraction = 0, scale = 1;
    for (size_t i = point + 1; i < n && isDigit(text_[i]); ++i) {
        scale /= 10;
        fraction += (text_[i] - u'0') * scale;
    }
    return float(negative ? -(whole + fraction) : whole + fraction);
}

bool WideStringValue::toBool() const {
    size_t n = wideLength(text_), f = wideLength(kFalseText);
    // The lengths are compared first, so memcmp is not reached with a null text_. The match is
    // exact: False, 0 and an empty text all read as true.
    return !(n == f && std::memcmp(text_, kFalseText, n * sizeof(char16_t)) == 0);
}

std::string WideStringValue::narrow() const {
    std::string out;
    size_t n = wideLength(text_);
    out.reserve(n);
    // One byte comes out for each UTF-16 unit, so a character stored as a surrogate pair gives
    // two.
    for (size_t i = 0; i < n; ++i) out.push_back(char(windowsCharOfUnicode(text_[i])));
    return out;
}

void WideStringValue::toString(String& out) const { out = String(narrow()); }

void WideStringValue::toCString(char* buffer, size_t size) const {
    if (!buffer || size == 0) return;
    std::string text = narrow();
    // One byte is held back for the terminator: the text false in a buffer of 4 becomes fal.
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

std::unique_ptr<char[]> WideStringValue::toNewCString() const {
    std::string text = narrow();
    // No value gives an empty string here, not a null pointer.
    auto out = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(out.get(), text.c_str(), text.size() + 1);
    return out;
}
