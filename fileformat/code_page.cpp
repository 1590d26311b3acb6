/*
 * Translates strings between Mac and Windows characters through two shared table pointers, which
 * the conversions read anew at each call, so that a newly installed table affects only later
 * conversions. Field conversion first clamps the string and then converts it in place, because the
 * conversion itself knows no field size. The string object routines do the same work on a copy and
 * assign the result back. The Unicode functions use a fixed table of their own and ignore the
 * installed ones.
 */
#include "fileformat/code_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

constexpr std::array<uint8_t, 256> kIdentity = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    return t;
}();

// Neither pointer is ever null, as setCodePageTables puts the identity table in place of a null;
// the conversions index them unchecked.
const uint8_t* gMacToWindows = kIdentity.data();
const uint8_t* gWindowsToMac = kIdentity.data();

// Windows-1252 codes 0x80 to 0x9F; the five codes that the set leaves unassigned keep
// their own value, as the system's converter does.
constexpr uint16_t kWindowsHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

void setCodePageTables(const uint8_t* macToWindows, const uint8_t* windowsToMac) {
    gMacToWindows = macToWindows ? macToWindows : kIdentity.data();
    gWindowsToMac = windowsToMac ? windowsToMac : kIdentity.data();
}

const uint8_t* macToWindowsTable() { return gMacToWindows; }
const uint8_t* windowsToMacTable() { return gWindowsToMac; }

int32_t stringLengthIn(const uint8_t* buffer, int32_t room, int form) {
    if (room <= 0) return 0;
    // The length byte is answered as it stands, even when it exceeds room; a caller that needs a
    // bound must apply it.
    if (form == kLengthPrefixedForm) return buffer[0];
    const void* nul = memchr(buffer, 0, static_cast<size_t>(room));
    return nul ? static_cast<int32_t>(static_cast<const uint8_t*>(nul) - buffer) : room;
}

void convertStringForm(uint8_t* buffer, int direction) {
    if (!buffer) return;
    if (direction == kFromMacForm) {
        int n = buffer[0];
        // Characters move down one place, so the loop ascends and reads each byte before it is
        // overwritten: 3 a b c becomes a b c NUL in the same four bytes.
        for (int i = 0; i < n; ++i) buffer[i] = gMacToWindows[buffer[i + 1]];
        buffer[n] = 0;
        return;
    }
    toMacPascalString(buffer);
}

void convertStringField(uint8_t* field, int32_t size, int direction) {
    if (!field || size < 1) return;
    // Without this cut, a damaged length byte or a missing NUL would carry the conversion past the
    // end of the field.
    clampString(field, size, direction == kFromMacForm ? kLengthPrefixedForm : kNulTerminatedForm);
    convertStringForm(field, direction);
}

int toMacPascalString(uint8_t* buffer) {
    if (!buffer) return 0;
    // A length byte holds at most 255: the string's 256 bytes are all that is looked at.
    int n = static_cast<int>(strnlen(reinterpret_cast<const char*>(buffer), 255));
    // Characters move up one place to make room for the length byte, so the loop runs from the
    // end; ascending, it would overwrite characters not yet read.
    for (int i = n; i > 0; --i) buffer[i] = gWindowsToMac[buffer[i - 1]];
    buffer[0] = static_cast<uint8_t>(n);
    return n;
}

int16_t clampString(uint8_t* buffer, int limit, int form) {
    if (!buffer || limit < 1) return 0;
    if (form == kLengthPrefixedForm) {
        // The length byte takes one of the limit bytes: with limit 32, a length of 31 stays and 32
        // is cut to 31.
        if (buffer[0] < limit) return 0;
        buffer[0] = static_cast<uint8_t>(limit - 1);
        return -1;
    }
    // A length equal to limit means that no NUL was found, so the last byte is given up for one.
    if (stringLengthIn(buffer, limit, form) < limit) return 0;
    buffer[limit - 1] = 0;
    return -1;
}

int convertStringListForm(uint8_t* buffer, int32_t byteCount, bool toNulSeparated) {
    if (!buffer || byteCount <= 0) return 1;
    int32_t pos = 0;
    if (toNulSeparated) {
        // Each length byte becomes the NUL of the string before it.
        while (pos < byteCount) {
            // A length byte that points past the block is cut to the bytes left, which keeps the
            // move and the NUL inside.
            int32_t n = std::min<int32_t>(buffer[pos], byteCount - pos - 1);
            memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(n));
            buffer[pos + n] = 0;
            pos += n + 1;
        }
        return 1;
    }
    while (pos < byteCount) {
        int32_t n = stringLengthIn(buffer + pos, byteCount - pos, kNulTerminatedForm);
        // The last string loses its last character when the block ends without a NUL.
        if (pos + n >= byteCount) n = byteCount - pos - 1;
        if (n > 255) break;  // no length byte holds it: the rest stays as it is
        // The move covers the old NUL and frees the first byte for the length: a b NUL c NUL
        // becomes 2 a b 1 c.
        memmove(buffer + pos + 1, buffer + pos, static_cast<size_t>(n));
        buffer[pos] = static_cast<uint8_t>(n);
        pos += n + 1;
    }
    return 1;
}

void convertStringObject(StringBuffer& text, int direction) {
    std::string bytes(text.str());
    if (direction == kFromMacForm) {
        if (bytes.empty()) return;
        std::string out;
        // A length byte larger than the text behind it is cut to the characters present.
        size_t n = std::min<size_t>(static_cast<uint8_t>(bytes[0]), bytes.size() - 1);
        for (size_t i = 0; i < n; ++i) out += static_cast<char>(gMacToWindows[static_cast<uint8_t>(bytes[i + 1])]);
        text.assign(out);
        return;
    }
    bytes.resize(std::min<size_t>(bytes.size(), 255));
    std::string out(1, static_cast<char>(bytes.size()));
    for (char c : bytes) out += static_cast<char>(gWindowsToMac[static_cast<uint8_t>(c)]);
    text.assign(out);
}

int16_t clampStringObject(StringBuffer& text, int limit, int form) {
    if (limit < 1) return 0;
    std::string bytes(text.str());
    if (form == kLengthPrefixedForm) {
        if (bytes.empty() || static_cast<uint8_t>(bytes[0]) < limit) return 0;
        bytes[0] = static_cast<char>(limit - 1);
        // The minimum keeps resize from lengthening a short text with zero bytes.
        bytes.resize(std::min<size_t>(bytes.size(), static_cast<size_t>(limit)));
    } else {
        if (bytes.size() < static_cast<size_t>(limit)) return 0;
        bytes.resize(static_cast<size_t>(limit - 1));
    }
    text.assign(bytes);
    return -1;
}

uint16_t unicodeOfWindowsChar(uint8_t c) { return c >= 0x80 && c < 0xA0 ? kWindowsHighControls[c - 0x80] : c; }

uint8_t windowsCharOfUnicode(uint16_t unit) {
    // These ranges have the same codes in both sets; the rest is searched for among the 32 special
    // codes, so 0x20AC gives 0x80.
    if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100)) return static_cast<uint8_t>(unit);
    for (int i = 0; i < 32; ++i)
        if (kWindowsHighControls[i] == unit) return static_cast<uint8_t>(0x80 + i);
    return '?';
}

bool windowsCharOfCodePoint(uint32_t codePoint, uint8_t* out) {
    // Tested before the narrowing to 16 bits, which would turn 0x10041 into the letter A.
    if (codePoint > 0xFFFF) return false;
    uint8_t c = windowsCharOfUnicode(static_cast<uint16_t>(codePoint));
    // A question mark counts as a failure unless it was asked for; on failure the output byte is
    // left untouched.
    if (c == '?' && codePoint != '?') return false;
    *out = c;
    return true;
}
