#include "output/font_programs.h"

#include <algorithm>
#include <cstddef>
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
// comment goes with its line end), bytes outside printable ASCII inside strings escaped.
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
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '(') ++depth;
            else if (c == ')') --depth;
            if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c > 0x7E) {
                static constexpr char kOctal[] = "01234567";
                *out += '\\';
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
            while (i + 1 < in.size() && isSpace(uint8_t(in[i + 1]))) *out += in[++i];
            *sawEexec = true;
            ++i;
            break;
        }
    }
    *end = i;
    return depth == 0;
}

// How many encrypted bytes eexec reads: through the "closefile" that ends the encrypted
// part and one white-space byte after it. 0 when it never closes.
size_t encryptedLength(const std::vector<uint8_t>& cipher) {
    static constexpr std::string_view kClose = "closefile";
    uint16_t r = kEexecKey;
    std::string plain;
    plain.reserve(cipher.size());
    for (const uint8_t c : cipher) {
        plain += char(c ^ (r >> 8));
        r = uint16_t((c + r) * kCipherC1 + kCipherC2);
    }
    const size_t at = plain.find(kClose, kEexecLead);
    if (at == std::string::npos) return 0;
    size_t end = at + kClose.size();
    if (end < plain.size() && isSpace(uint8_t(plain[end]))) ++end;
    return end;
}

// The text, the encrypted bytes and what follows them, made into the job's text.
bool assemble(std::string_view clear, const std::vector<uint8_t>& cipher, std::string_view trailer, bool trailerKnown,
              size_t* trailerStart, std::string* text) {
    std::string out;
    size_t end = 0;
    bool eexec = false;
    if (!clearText(clear, true, &out, &end, &eexec) || !eexec || end != clear.size()) return false;
    const size_t length = encryptedLength(cipher);
    if (length == 0) return false;
    appendHexLines(cipher.data(), length, &out);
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

bool pfbText(const std::vector<uint8_t>& file, std::string* text) {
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
    return part == 2 && assemble(clear, cipher, trailer, true, nullptr, text);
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

bool type1FontText(const std::vector<uint8_t>& file, std::string* text) {
    if (!text) return false;
    if (!file.empty() && file[0] == kPfbMarker) return pfbText(file, text);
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
    return assemble(all.substr(0, start), cipher, all.substr(start), false, after.data(), text);
}
