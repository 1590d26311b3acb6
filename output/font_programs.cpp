#include "output/font_programs.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
// The eexec encryption of Type 1 fonts.
constexpr uint16_t kEexecKey = 55665, kCipherC1 = 52845, kCipherC2 = 22719;
// Bytes of plain text a decryption starts with that carry nothing.
constexpr size_t kEexecLead = 4;
constexpr uint8_t kPfbMarker = 0x80, kPfbText = 1, kPfbBinary = 2, kPfbEnd = 3;

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool isDelimiter(uint8_t c) { return isSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr; }

// Clear PostScript text as a job carries it: comments dropped (a line that held only a
// comment goes with its line end), bytes outside printable ASCII and "%" inside strings escaped.
// False for such a byte outside a string. With stopAtEexec the text ends after the eexec
// operator and the white space after it; *end is where it stopped.
bool clearText(std::string_view in, bool stopAtEexec, std::string* out, size_t* end, bool* sawEexec) {
    int depth = 0;
    bool escaped = false, lineStart = true;
    *sawEexec = false;
    size_t i = 0;
    for (; i < in.size(); ++i) {
        const auto c = uint8_t(in[i]);
        if (depth > 0) {
            // After a backslash already written, an escaped byte needs only its digits.
            const bool afterBackslash = escaped;
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '(') ++depth;
            else if (c == ')') --depth;
            // A "%" inside a string is written as an escape: a string's line may begin
            // with one, and would then read as a comment (%%EOF, %%Page:) to a spooler.
            if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c > 0x7E || c == '%') {
                static constexpr char kOctal[] = "01234567";
                if (!afterBackslash) *out += '\\';
                *out += kOctal[c >> 6];
                *out += kOctal[(c >> 3) & 7];
                *out += kOctal[c & 7];
            } else {
                *out += char(c);
            }
            lineStart = false;
            continue;
        }
        if (c == '%') {
            while (i + 1 < in.size() && in[i + 1] != '\n' && in[i + 1] != '\r') ++i;
            if (lineStart) {
                // The comment's own line end goes too.
                if (i + 1 < in.size() && in[i + 1] == '\r') ++i;
                if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
            }
            continue;
        }
        if ((c < 0x20 && !isSpace(c)) || c > 0x7E || c == 0) return false;
        if (c == '(') depth = 1;
        *out += char(c);
        lineStart = c == '\n' || c == '\r';
        if (stopAtEexec && c == 'c' && i >= 4 && in.substr(i - 4, 5) == "eexec" &&
            (i == 4 || isDelimiter(uint8_t(in[i - 5]))) && (i + 1 == in.size() || isSpace(uint8_t(in[i + 1])))) {
            // The white space after it may hold NUL bytes: the job's text takes one line end.
            while (i + 1 < in.size() && isSpace(uint8_t(in[i + 1]))) ++i;
            *out += '\n';
            *sawEexec = true;
            ++i;
            break;
        }
    }
    *end = i;
    return depth == 0;
}

std::string decrypt(const uint8_t* cipher, size_t count, uint16_t key) {
    std::string plain;
    plain.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        plain += char(cipher[i] ^ (key >> 8));
        key = uint16_t((uint32_t{cipher[i]} + key) * kCipherC1 + kCipherC2);
    }
    return plain;
}

std::vector<uint8_t> encrypt(const std::string& plain) {
    uint16_t r = kEexecKey;
    std::vector<uint8_t> cipher;
    cipher.reserve(plain.size());
    for (const char p : plain) {
        const auto c = uint8_t(uint8_t(p) ^ (r >> 8));
        r = uint16_t((uint32_t(c) + r) * kCipherC1 + kCipherC2);
        cipher.push_back(c);
    }
    return cipher;
}

// How many encrypted bytes eexec reads: through the "closefile" that ends the encrypted
// part and one white-space byte after it. 0 when it never closes.
size_t encryptedLength(const std::vector<uint8_t>& cipher) {
    static constexpr std::string_view kClose = "closefile";
    const std::string plain = decrypt(cipher.data(), cipher.size(), kEexecKey);
    const size_t at = plain.find(kClose, kEexecLead);
    if (at == std::string::npos) return 0;
    size_t end = at + kClose.size();
    if (end < plain.size() && isSpace(uint8_t(plain[end]))) ++end;
    return end;
}

// Whether a charstring builds its glyph of two others (seac), which the subset would need.
bool usesSeac(const std::string& charstring, int64_t lenIV) {
    constexpr uint16_t kCharstringKey = 4330;
    constexpr uint8_t kEscape = 12, kSeac = 6;
    const std::string plain = lenIV < 0 ? charstring
                                        : decrypt(reinterpret_cast<const uint8_t*>(charstring.data()),
                                                  charstring.size(), kCharstringKey);
    for (size_t i = lenIV < 0 ? 0 : size_t(lenIV); i < plain.size();) {
        const auto v = uint8_t(plain[i]);
        if (v >= 32) i += v <= 246 ? 1 : v <= 254 ? 2 : 5;
        else if (v == kEscape) {
            if (i + 1 < plain.size() && uint8_t(plain[i + 1]) == kSeac) return true;
            i += 2;
        } else
            ++i;
    }
    return false;
}

// Keeps the CharStrings entries of the named glyphs (and .notdef) in the decrypted private
// part; false, leaving it, when the entries cannot be read or a kept glyph is made of others.
bool keepGlyphs(std::string* plain, const std::set<std::string>& keep) {
    const std::string& p = *plain;
    auto skipSpace = [&](size_t i) {
        while (i < p.size() && isSpace(uint8_t(p[i]))) ++i;
        return i;
    };
    auto token = [&](size_t i) {
        while (i < p.size() && !isSpace(uint8_t(p[i]))) ++i;
        return i;
    };
    int64_t lenIV = 4;
    const size_t strings = p.find("/CharStrings");
    if (strings == std::string::npos) return false;
    if (const size_t iv = p.find("/lenIV"); iv < strings) {
        const size_t at = skipSpace(iv + 6);
        lenIV = at < p.size() && p[at] == '-' ? -1 : std::atoi(p.c_str() + at);
    }
    size_t at = p.find("begin", strings);
    if (at == std::string::npos) return false;
    at += 5;
    std::string kept;
    size_t first = std::string::npos, last = 0;
    for (;;) {
        const size_t start = skipSpace(at);
        if (start >= p.size() || p[start] != '/') break;
        size_t nameEnd = start + 1;
        while (nameEnd < p.size() && !isDelimiter(uint8_t(p[nameEnd]))) ++nameEnd;
        const size_t digits = skipSpace(nameEnd);
        size_t digitsEnd = digits;
        uint64_t length = 0;
        while (digitsEnd < p.size() && p[digitsEnd] >= '0' && p[digitsEnd] <= '9' && length <= p.size())
            length = length * 10 + uint64_t(p[digitsEnd++] - '0');
        const size_t read = skipSpace(digitsEnd), readEnd = token(read);
        if (digitsEnd == digits || readEnd == read || readEnd >= p.size() || length > p.size() - readEnd - 1) return false;
        const size_t data = readEnd + 1;
        const size_t close = skipSpace(data + size_t(length)), closeEnd = token(close);
        // An entry ends in one operator (ND, |-): anything else after it but the next
        // entry or the dictionary's end is a form this does not cut.
        if (const size_t next = skipSpace(closeEnd);
            closeEnd == close || (next < p.size() && p[next] != '/' && p.compare(next, 3, "end") != 0))
            return false;
        const std::string name = p.substr(start + 1, nameEnd - start - 1);
        if (first == std::string::npos) first = start;
        if (name == ".notdef" || keep.count(name)) {
            if (usesSeac(p.substr(data, size_t(length)), lenIV)) return false;
            kept += p.substr(start, closeEnd - start) + "\n";
        }
        at = last = closeEnd;
    }
    if (first == std::string::npos) return false;
    *plain = p.substr(0, first) + kept + p.substr(last);
    return true;
}

// The text, the encrypted bytes and what follows them, made into the job's text.
bool assemble(std::string_view clear, const std::vector<uint8_t>& cipher, std::string_view trailer, bool trailerKnown,
              size_t* trailerStart, const std::set<std::string>* glyphs, std::string* text) {
    std::string out;
    size_t end = 0;
    bool eexec = false;
    if (!clearText(clear, true, &out, &end, &eexec) || !eexec || end != clear.size()) return false;
    const size_t length = encryptedLength(cipher);
    if (length == 0) return false;
    std::string plain = decrypt(cipher.data(), length, kEexecKey);
    if (glyphs && keepGlyphs(&plain, *glyphs)) {
        const std::vector<uint8_t> cut = encrypt(plain);
        appendHexLines(cut.data(), cut.size(), &out);
    } else {
        appendHexLines(cipher.data(), length, &out);
    }
    out += '\n';
    if (!trailerKnown) trailer = trailer.substr(trailerStart[length - 1]);
    // One line end parts the hexadecimal digits from the zeros.
    while (!trailer.empty() && isSpace(uint8_t(trailer.front()))) trailer.remove_prefix(1);
    std::string after;
    bool more = false;
    if (!clearText(trailer, false, &after, &end, &more) || after.find("cleartomark") == std::string::npos) return false;
    out += after;
    *text = std::move(out);
    return true;
}

bool pfbText(const std::vector<uint8_t>& file, const std::set<std::string>* glyphs, std::string* text) {
    std::string clear, trailer;
    std::vector<uint8_t> cipher;
    size_t at = 0;
    int part = 0;  // 0 clear text, 1 encrypted, 2 after it
    while (at + 2 <= file.size() && file[at] == kPfbMarker) {
        const uint8_t kind = file[at + 1];
        if (kind == kPfbEnd) break;
        if (at + 6 > file.size()) return false;
        const uint64_t length = uint64_t(file[at + 2]) | uint64_t(file[at + 3]) << 8 | uint64_t(file[at + 4]) << 16 |
                                uint64_t(file[at + 5]) << 24;
        if (length > file.size() - at - 6) return false;
        const auto* bytes = reinterpret_cast<const char*>(file.data() + at + 6);
        if (kind == kPfbText) {
            (part == 0 ? clear : trailer).append(bytes, size_t(length));
            if (part == 1) part = 2;
        } else if (kind == kPfbBinary && part < 2) {
            cipher.insert(cipher.end(), file.begin() + std::ptrdiff_t(at + 6), file.begin() + std::ptrdiff_t(at + 6 + length));
            part = 1;
        } else {
            return false;
        }
        at += 6 + size_t(length);
    }
    return part == 2 && assemble(clear, cipher, trailer, true, nullptr, glyphs, text);
}
}  // namespace

void appendHexLines(const uint8_t* bytes, size_t count, std::string* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    constexpr size_t kBytesPerLine = 32;
    for (size_t i = 0; i < count; ++i) {
        if (i && i % kBytesPerLine == 0) *out += '\n';
        *out += kDigits[bytes[i] >> 4];
        *out += kDigits[bytes[i] & 15];
    }
}

std::string cffFontName(const std::vector<uint8_t>& cff) {
    if (cff.size() < 4 || cff[0] != 1) return {};
    const size_t index = cff[2];
    if (index + 3 > cff.size()) return {};
    const size_t count = size_t(cff[index]) << 8 | cff[index + 1];
    const size_t offSize = cff[index + 2];
    if (count == 0 || offSize < 1 || offSize > 4) return {};
    const size_t offsets = index + 3;
    if (offsets + 2 * offSize > cff.size()) return {};
    auto offset = [&](size_t i) {
        uint64_t v = 0;
        for (size_t b = 0; b < offSize; ++b) v = v << 8 | cff[offsets + i * offSize + b];
        return v;
    };
    // Offsets count from the byte before the data, which follows all count + 1 of them.
    const uint64_t data = uint64_t(offsets) + uint64_t(count + 1) * offSize - 1;
    const uint64_t first = offset(0), second = offset(1);
    if (first < 1 || second < first || data + second > cff.size()) return {};
    return std::string(reinterpret_cast<const char*>(cff.data() + data + first), size_t(second - first));
}

bool type1FontText(const std::vector<uint8_t>& file, std::string* text, const std::set<std::string>* glyphs) {
    if (!text) return false;
    if (!file.empty() && file[0] == kPfbMarker) return pfbText(file, glyphs, text);
    const std::string_view all(reinterpret_cast<const char*>(file.data()), file.size());
    // Clear text up to the encrypted part, found as the text reader finds it.
    std::string scratch;
    size_t start = 0;
    bool eexec = false;
    if (!clearText(all, true, &scratch, &start, &eexec) || !eexec) return false;
    std::vector<uint8_t> cipher;
    // Where the text goes on after each encrypted byte.
    std::vector<size_t> after;
    if (start + 4 <= file.size() && hexValue(file[start]) >= 0 && hexValue(file[start + 1]) >= 0 &&
        hexValue(file[start + 2]) >= 0 && hexValue(file[start + 3]) >= 0) {
        int high = -1;
        for (size_t i = start; i < file.size(); ++i) {
            const int v = hexValue(file[i]);
            if (v < 0 && !isSpace(file[i])) break;
            if (v < 0) continue;
            if (high < 0) {
                high = v;
                continue;
            }
            cipher.push_back(uint8_t(high << 4 | v));
            after.push_back(i + 1 - start);
            high = -1;
        }
    } else {
        cipher.assign(file.begin() + std::ptrdiff_t(start), file.end());
        for (size_t i = 0; i < cipher.size(); ++i) after.push_back(i + 1);
    }
    return assemble(all.substr(0, start), cipher, all.substr(start), false, after.data(), glyphs, text);
}
