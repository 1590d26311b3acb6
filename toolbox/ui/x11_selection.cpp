/*
 * Converts selection and drag data between the byte forms other X clients exchange and the forms
 * the toolbox uses: UTF-8 and UTF-16 text, URI lists and paths, PNG and packed bitmaps. The
 * functions keep no state between calls, so each result depends on its arguments alone. Malformed
 * text becomes replacement characters, while other input that cannot be used is answered with an
 * empty result, null or false. A picture's sides can be checked with pngSidesWithin before
 * dibOfPng spends memory on decoding it. The block dibOfPng returns belongs to the caller.
 */
#include "toolbox/ui/x11_selection.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drop_data.h"
#include "toolbox/metafile.h"
#include "toolbox/raster.h"

namespace {
constexpr char16_t kReplacement = 0xFFFD;

// Expects a value of at most 0x10FFFF; a larger one would push the first half out of the high
// surrogate range. U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D give D83D and whose
// lower ten bits 0x200 give DE00.
void appendCharacter(std::u16string& out, uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Writes one to four bytes, six bits in each continuation byte: U+20AC becomes E2 82 AC.
// Surrogates are not looked for here, so utf8OfText replaces lone ones before calling.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of one file URI, or empty.
std::string localPathOfUri(const uint8_t* at, size_t size) {
    static constexpr char kScheme[] = "file://";
    constexpr size_t kSchemeLength = sizeof kScheme - 1;
    if (size <= kSchemeLength) return {};
    for (size_t i = 0; i < kSchemeLength; ++i)
        if ((at[i] | (i < 4 ? 0x20 : 0)) != static_cast<uint8_t>(kScheme[i])) return {};
    at += kSchemeLength;
    size -= kSchemeLength;
    // The host: none, or this machine by its one name every system knows.
    static constexpr char kLocalhost[] = "localhost";
    constexpr size_t kLocalhostLength = sizeof kLocalhost - 1;
    // The size test comes first so that the byte after the name can be read. Requiring a slash
    // there keeps "localhostx/a" from counting as this machine; like any other host name it then
    // fails the leading slash test below.
    if (size > kLocalhostLength && at[kLocalhostLength] == '/' && std::memcmp(at, kLocalhost, kLocalhostLength) == 0) {
        at += kLocalhostLength;
        size -= kLocalhostLength;
    }
    if (at[0] != '/') return {};
    std::string path;
    for (size_t i = 0; i < size; ++i) {
        uint8_t c = at[i];
        if (c == '%') {
            const int high = i + 2 < size ? hexValue(at[i + 1]) : -1, low = i + 2 < size ? hexValue(at[i + 2]) : -1;
            if (high < 0 || low < 0) return {};
            c = static_cast<uint8_t>(high * 16 + low);
            // Now at[i] is the escape's second hex digit while c is the decoded byte. The test
            // below relies on this to tell the two apart: "%3F" is kept as a question mark in the
            // name, a bare "?" refuses the URI, and "%2F" is refused because c is a slash and
            // at[i] is not.
            i += 2;
        }
        // A query or fragment is no part of a file's name; a NUL would cut the path short,
        // and an escaped slash names a character no file's name holds (decoded, it would
        // name another file).
        if (c == 0 || at[i] == '?' || at[i] == '#' || (c == '/' && at[i] != '/')) return {};
        if (path.size() >= kMaxDroppedPathBytes) return {};
        path.push_back(static_cast<char>(c));
    }
    return path;
}
}  // namespace

std::u16string textOfUtf8(const uint8_t* data, size_t size) {
    std::u16string out;
    if (!data) return out;
    size_t i = 0;
    while (i < size && data[i]) {
        const uint8_t b = data[i];
        uint32_t c = kReplacement;
        size_t length = 1;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xF4) {
            const size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            // Keeps the lead byte's payload: five bits for a length of 2, four for 3, three for 4.
            // For E2 82 AC this starts at 2, then grows to 0x82 and 0x20AC.
            uint32_t v = b & (0xFF >> (need + 1));
            size_t k = 1;
            // Stops at the first byte that is no continuation, which is then read afresh. E2 82 41
            // thus gives one U+FFFD followed by "A", and no valid character is swallowed by a
            // broken sequence before it.
            for (; k < need && i + k < size && (data[i + k] & 0xC0) == 0x80; ++k) v = (v << 6) | (data[i + k] & 0x3F);
            length = k;
            static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
            // The least value for each length refuses overlong forms: E0 80 80 has the right shape
            // but decodes to 0, below 0x800, so c stays the replacement.
            if (k == need && v >= kLeast[need] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) c = v;
        }
        i += length;
        // Every line end becomes CR LF, as the clipboard's text holds them: a lone LF gets its
        // CR, a lone CR its LF, so that text written out and read again reads the same.
        if (c == '\n' && (out.empty() || out.back() != '\r')) out.push_back('\r');
        appendCharacter(out, c);
        // i is already past the CR, so data[i] is the byte that follows. For CR LF nothing is
        // added here, and the LF's own turn finds the CR at the end of out and adds none either.
        if (c == '\r' && (i >= size || data[i] != '\n')) out.push_back('\n');
    }
    return out;
}

std::string utf8OfText(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            c = '\n';
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Reverses the split in appendCharacter: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra step of i passes over the low half, which would otherwise be read
            // as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string utf8OfTextBlock(Handle block) { return utf8OfText(droppedTextOfBlock(block)); }

std::vector<std::string> localPathsOfUriList(const uint8_t* data, size_t size) {
    std::vector<std::string> paths;
    if (!data) return paths;
    size_t at = 0;
    while (at < size && paths.size() < kMaxDroppedFiles) {
        const void* nl = std::memchr(data + at, '\n', size - at);
        size_t end = nl ? static_cast<size_t>(static_cast<const uint8_t*>(nl) - data) : size;
        size_t lineEnd = end;
        if (lineEnd > at && data[lineEnd - 1] == '\r') --lineEnd;
        if (lineEnd > at && data[at] != '#') {
            std::string path = localPathOfUri(data + at, lineEnd - at);
            if (!path.empty()) paths.push_back(std::move(path));
        }
        // Without a final newline end equals size, so at becomes size + 1 and the loop ends.
        // Refused lines do not count towards the file limit.
        at = end + 1;
    }
    return paths;
}

std::vector<unsigned long> atomsOfProperty(const unsigned char* data, unsigned long items, int format) {
    std::vector<unsigned long> atoms;
    if (!data || format != 32) return atoms;
    const unsigned long count = std::min<unsigned long>(items, 1024);
    if (count == 0) return atoms;
    atoms.resize(count);
    // Copying bytes puts no alignment demand on data. The caller must make sure that it holds at
    // least count longs, since only the number of items is known here.
    std::memcpy(atoms.data(), data, count * sizeof(unsigned long));
    return atoms;
}

bool pngSidesWithin(const uint8_t* data, size_t size, int64_t maxBytes) {
    // The signature (8 bytes), the header chunk's length and type (8), then width and height.
    if (!data || size < 24) return false;
    auto side = [&](size_t at) {
        return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | uint32_t{data[at + 3]};
    };
    const uint32_t width = side(16), height = side(20);
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
    // The limit is divided rather than the product multiplied: two 31-bit sides already give
    // nearly 62 bits, and four times that would overflow int64_t.
    return int64_t{width} * int64_t{height} <= maxBytes / 4;
}

Handle dibOfPng(const uint8_t* data, size_t size) {
    Raster picture;
    if (RasterDecodePng(data, size, &picture) != noErr || !picture.valid()) return nullptr;
    const int64_t rowBytes = int64_t{picture.width()} * 4;
    const int64_t bytes = int64_t{int32_t(sizeof(DibHeader))} + rowBytes * picture.height();
    // Block sizes are 32-bit, so the total is worked out in 64 bits and refused before the cast
    // could cut it. A 100 by 50 picture needs 40 + 400 * 50 = 20040 bytes.
    if (bytes > std::numeric_limits<int32_t>::max()) return nullptr;
    Handle dib = HandleNewClear(static_cast<int32_t>(bytes));
    if (!dib) return nullptr;
    DibHeader header{};
    header.size = sizeof(DibHeader);
    header.width = picture.width();
    header.height = picture.height();
    header.planes = 1;
    header.bitCount = 32;
    header.sizeImage = static_cast<uint32_t>(rowBytes * picture.height());
    // 72 pixels to the inch, as a picture without a resolution is placed.
    header.xPelsPerMeter = header.yPelsPerMeter = 2835;
    uint8_t* at = HandleAs<uint8_t>(dib);
    writeRecord(header, at, false);
    for (int32_t y = 0; y < picture.height(); ++y) {
        // Rows are stored bottom-up, so the picture's top row goes last: with 50 rows of 400
        // bytes, y = 0 lands at 40 + 49 * 400 = 19640.
        uint8_t* row = at + sizeof(DibHeader) + static_cast<size_t>(picture.height() - 1 - y) * static_cast<size_t>(rowBytes);
        for (int32_t x = 0; x < picture.width(); ++x) {
            const uint32_t rgb = picture.rgb(x, y);
            std::memcpy(row + static_cast<size_t>(x) * 4, &rgb, 4);
        }
    }
    return dib;
}

bool pngOfDib(Handle dib, std::vector<uint8_t>* out) {
    if (!dib || !*dib || !out) return false;
    const int32_t held = HandleSize(dib);
    if (held < int32_t(int32_t(sizeof(DibHeader)))) return false;
    HandleLockScope lock(dib);
    const uint8_t* bits = HandleAs<uint8_t>(dib);
    if (dibImageSize(bits, static_cast<size_t>(held)) == 0) return false;
    const DibHeader header = readRecord<DibHeader>(bits, false);
    const int32_t width = header.width;
    // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
    // The side limits below then make the cast back lossless.
    const int64_t height = header.height < 0 ? -int64_t{header.height} : int64_t{header.height};
    if (width <= 0 || height <= 0 || width > int32_t(kMaxPngSide) || height > kMaxPngSide) return false;
    // The bitmap drawn into a 32-bit section gives every depth and table the same pixels.
    DibHeader section{};
    section.size = sizeof(DibHeader);
    section.width = width;
    // A negative height asks for top-down rows.
    section.height = -static_cast<int32_t>(height);
    section.planes = 1;
    section.bitCount = 32;
    HBITMAP bitmap = CreateDIBSection(0, &section, kDibRgbColours, nullptr);
    if (!bitmap) return false;
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const auto h = static_cast<int32_t>(height);
    const bool drawn = drawDib(dc, 0, 0, width, h, 0, 0, width, h, bits, static_cast<size_t>(held), kSrcCopy);
    // The bitmap has to leave the device context before it can be deleted, and the context is
    // finished with before the pixels are read.
    SelectObject(dc, old);
    DeleteDC(dc);
    const Raster* raster = BitmapRaster(bitmap);
    const bool done = drawn && raster && RasterEncodePng(*raster, out) == noErr;
    // The raster is the bitmap's own, so the bitmap may go only after encoding is done.
    DeleteObject(bitmap);
    return done;
}
