#include "toolbox/ole_monikers.h"

#include <algorithm>
#include <cstring>

namespace {

// Class ids of the monikers, as they lie in a stream.
using ClassId = uint8_t[16];
constexpr ClassId kFileMoniker = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
constexpr ClassId kItemMoniker = {0x04, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
constexpr ClassId kCompositeMoniker = {0x09, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
// The fields before the reserved moniker: version, flags, update option, reserved.
constexpr size_t kMonikersAt = 16;
constexpr size_t kMaxItems = 8;

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool ok = true;
    bool has(size_t n) {
        if (ok && n <= size - at) return true;
        ok = false;
        return false;
    }
    uint32_t u32() {
        if (!has(4)) return 0;
        const uint8_t* p = data + at;
        at += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint16_t u16() {
        if (!has(2)) return 0;
        const uint8_t* p = data + at;
        at += 2;
        return uint16_t(p[0] | p[1] << 8);
    }
    const uint8_t* take(size_t n) {
        if (!has(n)) return nullptr;
        const uint8_t* p = data + at;
        at += n;
        return p;
    }
};

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// UTF-8 as UTF-16; false for bytes that are not UTF-8 (overlong forms, surrogates, past
// U+10FFFF included).
bool utf16OfUtf8(const std::string& in, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < in.size();) {
        const auto b = uint8_t(in[i]);
        const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (!n || n > in.size() - i) return false;
        uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < n; ++k) {
            const auto t = uint8_t(in[i + k]);
            if ((t >> 6) != 2) return false;
            c = c << 6 | (t & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            out->push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out->push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out->push_back(char16_t(c));
        }
        i += n;
    }
    return true;
}

// UTF-16 as UTF-8: a lone surrogate gives U+FFFD.
std::string utf8OfUtf16(const std::u16string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string utf16OfBytes(const uint8_t* p, size_t bytes) {
    std::u16string s;
    for (size_t i = 0; i + 1 < bytes; i += 2) s.push_back(char16_t(p[i] | p[i + 1] << 8));
    return s;
}

// A length-prefixed string of an item moniker: the ANSI text up to its NUL, and after it the
// Unicode form when the length leaves room for one (taken in its place).
bool readItemString(Reader& r, std::string* out) {
    const uint32_t length = r.u32();
    const uint8_t* p = r.take(length);
    if (!p || length == 0) return false;
    const size_t ansi = std::find(p, p + length, 0) - p;
    if (ansi == length) return false;
    if (length - ansi - 1 >= 2) *out = utf8OfUtf16(utf16OfBytes(p + ansi + 1, length - ansi - 1));
    else out->assign(reinterpret_cast<const char*>(p), ansi);
    return true;
}

bool readFileMoniker(Reader& r, std::string* path) {
    r.u16();  // the count of parent steps: an absolute moniker has none
    const uint32_t ansiLength = r.u32();
    const uint8_t* ansi = r.take(ansiLength);
    if (!ansi || ansiLength == 0) return false;
    const size_t ansiBytes = std::find(ansi, ansi + ansiLength, 0) - ansi;
    r.u16();  // end server
    r.u16();  // version
    r.take(16);
    const uint32_t unicodeSize = r.u32();
    if (!r.ok) return false;
    if (unicodeSize == 0) {
        path->assign(reinterpret_cast<const char*>(ansi), ansiBytes);
        return true;
    }
    const uint32_t unicodeBytes = r.u32();
    r.u16();  // key value
    if (!r.ok || unicodeSize < 6 || unicodeBytes > unicodeSize - 6 || unicodeBytes % 2) return false;
    const uint8_t* unicode = r.take(unicodeBytes);
    if (!unicode) return false;
    *path = utf8OfUtf16(utf16OfBytes(unicode, unicodeBytes));
    return true;
}

// A moniker stream: its class id, then its data.
bool readMoniker(Reader& r, std::string* name, uint32_t* fileLength, bool top) {
    const uint8_t* id = r.take(16);
    if (!id) return false;
    if (std::memcmp(id, kFileMoniker, 16) == 0) {
        if (!readFileMoniker(r, name)) return false;
        *fileLength = uint32_t(name->size());
        return true;
    }
    if (!top || std::memcmp(id, kCompositeMoniker, 16) != 0) return false;
    // A file moniker and its items.
    const uint32_t count = r.u32();
    if (!r.ok || count < 1 || count > kMaxItems + 1) return false;
    if (!readMoniker(r, name, fileLength, false)) return false;
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* item = r.take(16);
        std::string delimiter, text;
        if (!item || std::memcmp(item, kItemMoniker, 16) != 0 || !readItemString(r, &delimiter) ||
            !readItemString(r, &text))
            return false;
        *name += delimiter + text;
    }
    return true;
}

// Passes over a moniker of the stream: its size counts itself; 0 means none.
bool skipMoniker(Reader& r, const uint8_t** start, uint32_t* bytes) {
    const uint32_t size = r.u32();
    *start = nullptr;
    *bytes = 0;
    if (!r.ok) return false;
    if (size == 0) return true;
    if (size < 4) return false;
    *bytes = size - 4;
    *start = r.take(*bytes);
    return *start != nullptr;
}

void writeFileMoniker(std::vector<uint8_t>& v, const std::string& path, const std::u16string& wide) {
    v.insert(v.end(), kFileMoniker, kFileMoniker + 16);
    put16(v, 0);
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) { return uint8_t(c) < 0x80; });
    put32(v, uint32_t(path.size() + 1));
    for (char c : path) v.push_back(uint8_t(c) < 0x80 ? uint8_t(c) : uint8_t('?'));
    v.push_back(0);
    put16(v, 0xFFFF);
    put16(v, 0xDEAD);
    v.insert(v.end(), 16, 0);
    if (plain) {
        put32(v, 0);
        return;
    }
    put32(v, uint32_t(6 + wide.size() * 2));
    put32(v, uint32_t(wide.size() * 2));
    put16(v, 3);
    for (char16_t c : wide) put16(v, uint16_t(c));
}

void writeItemString(std::vector<uint8_t>& v, const std::string& text) {
    // The text's own bytes as the ANSI form, with its Unicode form after when it is not
    // plain ASCII, so that a reader of either form gets it.
    std::u16string wide;
    utf16OfUtf8(text, &wide);
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
    put32(v, uint32_t(text.size() + 1 + (plain ? 0 : wide.size() * 2)));
    for (char c : text) v.push_back(uint8_t(c) < 0x80 ? uint8_t(c) : uint8_t('?'));
    v.push_back(0);
    if (!plain)
        for (char16_t c : wide) put16(v, uint16_t(c));
}

}  // namespace

bool readOleStreamLinkSource(const uint8_t* data, size_t size, std::string* displayName, uint32_t* fileNameLength) {
    if (!data || size < kMonikersAt) return false;
    Reader r{data, size, kMonikersAt};
    const uint8_t* moniker = nullptr;
    uint32_t bytes = 0;
    if (!skipMoniker(r, &moniker, &bytes) || !skipMoniker(r, &moniker, &bytes) ||  // reserved, relative
        !skipMoniker(r, &moniker, &bytes) || !moniker)                              // absolute
        return false;
    Reader m{moniker, bytes};
    std::string name;
    uint32_t fileLength = 0;
    if (!readMoniker(m, &name, &fileLength, true) || name.empty() || name.size() > kMaxLinkDisplayName ||
        name.find('\0') != std::string::npos)
        return false;
    *displayName = std::move(name);
    *fileNameLength = fileLength;
    return true;
}

bool writeOleStreamLinkSource(const std::vector<uint8_t>& stream, const std::string& displayName,
                              uint32_t fileNameLength, std::vector<uint8_t>* out) {
    std::u16string wide;
    if (stream.size() < kMonikersAt || displayName.empty() || displayName.size() > kMaxLinkDisplayName ||
        fileNameLength == 0 || fileNameLength > displayName.size() || displayName.find('\0') != std::string::npos ||
        !utf16OfUtf8(displayName, &wide))
        return false;
    const std::string path = displayName.substr(0, fileNameLength), rest = displayName.substr(fileNameLength);
    std::u16string widePath;
    if (!utf16OfUtf8(path, &widePath) || (!rest.empty() && uint8_t(rest[0]) >= 0x80)) return false;
    // The fields kept: those before the monikers, the reserved moniker, and the tail after
    // the absolute one when the stream has it.
    Reader r{stream.data(), stream.size(), kMonikersAt};
    std::vector<uint8_t> v(stream.begin(), stream.begin() + kMonikersAt);
    const uint8_t* reserved = nullptr;
    uint32_t reservedBytes = 0;
    size_t tail = stream.size();
    if (r.at < stream.size()) {
        const uint8_t* skipped = nullptr;
        uint32_t bytes = 0;
        if (!skipMoniker(r, &reserved, &reservedBytes)) return false;
        if (r.at < stream.size() && (!skipMoniker(r, &skipped, &bytes) || !skipMoniker(r, &skipped, &bytes)))
            return false;
        tail = r.at;
    }
    put32(v, reserved ? reservedBytes + 4 : 0);
    if (reserved) v.insert(v.end(), reserved, reserved + reservedBytes);
    put32(v, 0);  // no relative moniker
    std::vector<uint8_t> moniker;
    if (rest.empty()) {
        writeFileMoniker(moniker, path, widePath);
    } else {
        moniker.insert(moniker.end(), kCompositeMoniker, kCompositeMoniker + 16);
        put32(moniker, 2);
        writeFileMoniker(moniker, path, widePath);
        moniker.insert(moniker.end(), kItemMoniker, kItemMoniker + 16);
        writeItemString(moniker, rest.substr(0, 1));
        writeItemString(moniker, rest.substr(1));
    }
    put32(v, uint32_t(moniker.size() + 4));
    v.insert(v.end(), moniker.begin(), moniker.end());
    if (tail < stream.size()) {
        v.insert(v.end(), stream.begin() + std::ptrdiff_t(tail), stream.end());
    } else {
        // The fields after the monikers: no class id of the last server, no display name,
        // no update times.
        put32(v, 0xFFFFFFFF);
        v.insert(v.end(), 16, 0);
        put32(v, 0);
        put32(v, 0);
        v.insert(v.end(), 24, 0);
    }
    *out = std::move(v);
    return true;
}
