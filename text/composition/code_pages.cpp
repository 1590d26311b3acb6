/*
 * Converts single characters between 16-bit text and the single-byte code page that the document's
 * byte order selects. Both directions first replace script -1 by the default script, then let the
 * script choose between the text converter, with one of two encodings, and the upper-half table of
 * the side. For entry 2 a short list of corrections overrides what the converter answered. The
 * functions for whole runs apply the single-character ones value by value. The state kept here is
 * the default script, read at each conversion, and the Windows table, built on first use.
 */
#include "text/composition/code_pages.h"

#include <array>

#include "toolbox/text_converter.h"
#include "toolbox/windows_charset.h"

namespace {

int8_t defaultScript = 0;

// Mac Roman, as glibc's MACINTOSH converter gives it (0xF0, the Apple sign, in the
// private use area).
constexpr uint16_t kMacRomanUpperHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x0394, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xE01E, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// The Windows side comes from the program's one table of its character set.
const std::array<uint16_t, 128>& windowsUpperHalf() {
    // Filled once, on the first call, and kept until the program ends, so the pointer that
    // upperHalfTable takes from it stays valid.
    static const std::array<uint16_t, 128> table = [] {
        std::array<uint16_t, 128> t{};
        for (int i = 0; i < 128; ++i) t[size_t(i)] = unicodeOfWindowsChar(static_cast<uint8_t>(0x80 + i));
        return t;
    }();
    return table;
}

// Any byte order other than the little-endian one counts as the Mac side.
bool isLittleEndian(ByteOrderWord byteOrder) { return byteOrder == kLittleEndianOrder; }

// Which converter entry serves a script in a direction; 0 the tables.
int converterEntry(int8_t script, bool toBytes) {
    switch (script) {
        case kScriptUsesConverterEntry2: return 2;
        case 42:
        case 43:
        case 56: return 1;
        // The one script whose directions differ: a byte made by entry 1 is read back through the
        // upper-half table, so it need not return the same character.
        case kScriptBytesFromTables: return toBytes ? 1 : 0;
        default: return 0;
    }
}

// A default that is itself -1 stays -1 here, matches no case of converterEntry and so ends at the
// tables.
int8_t resolveScript(int8_t script) { return script == -1 ? defaultScript : script; }

// The corrections of entry 2 on each side, which win over the converter's answer.
struct FixUp {
    uint16_t character;
    uint8_t byte;
};
// Each pair serves both directions: on the Mac side character 0x20AC gives byte 0x9C, and byte
// 0x9C gives character 0x20AC.
constexpr FixUp kMacFixUps[] = {{0x00AD, 0xFF}, {0x20AC, 0x9C}};
constexpr FixUp kWindowsFixUps[] = {{0x00D2, 0xD2}, {0x00FF, 0xFF}};

template <typename F>
bool findFixUp(ByteOrderWord byteOrder, F matches, FixUp* out) {
    const FixUp* begin = isLittleEndian(byteOrder) ? kWindowsFixUps : kMacFixUps;
    // The bound is the length of both lists; a pair added to one of them needs a matching change
    // here.
    for (int i = 0; i < 2; ++i)
        if (matches(begin[i])) {
            *out = begin[i];
            return true;
        }
    return false;
}

}  // namespace

int8_t defaultScriptCode() { return defaultScript; }
void setDefaultScriptCode(int8_t script) { defaultScript = script; }

const uint16_t* upperHalfTable(ByteOrderWord byteOrder) {
    return isLittleEndian(byteOrder) ? windowsUpperHalf().data() : kMacRomanUpperHalf;
}

int32_t codePageConverterEncoding(int entry, ByteOrderWord byteOrder) {
    // Entry 1 Central European, entry 2 Cyrillic, each in the code page of its side.
    const bool ii = isLittleEndian(byteOrder);
    // Every entry other than 1 is taken as entry 2, so callers must have sorted out 0 before.
    if (entry == 1) return ii ? kTextEncodingWindowsCentralEurope : kTextEncodingMacCentralEurope;
    return ii ? kTextEncodingWindowsCyrillic : kTextEncodingMacCyrillic;
}

uint8_t codePageOfChar(uint16_t character, int8_t script, ByteOrderWord byteOrder) {
    // This has to come before converterEntry, which has no case for -1 and would choose the tables
    // even when the default script needs the converter.
    script = resolveScript(script);
    if (const int entry = converterEntry(script, true)) {
        // Zero-filled, so a conversion that writes nothing gives byte 0. Only the first byte is
        // returned, whatever else the converter writes.
        uint8_t out[8] = {};
        ConvertTextRun(GetTextConverter(), kConvertUseSubstitute, &character, 1, out, sizeof out,
                       codePageConverterEncoding(entry, byteOrder));
        FixUp f;
        if (entry == 2 && findFixUp(byteOrder, [&](const FixUp& x) { return x.character == character; }, &f))
            return f.byte;
        return out[0];
    }
    // Both sides agree below 0x80, so the tables hold only the upper half.
    if (character < 0x80) return static_cast<uint8_t>(character);
    const uint16_t* table = upperHalfTable(byteOrder);
    // The first match wins, and its index gives the byte: on the Mac side 0x2020 stands at index
    // 32, which gives 0xA0. A character found nowhere becomes '?', which cannot be turned back.
    for (int i = 0; i < 128; ++i)
        if (table[i] == character) return static_cast<uint8_t>(0x80 + i);
    return '?';
}

uint16_t charOfCodePage(uint8_t byte, int8_t script, ByteOrderWord byteOrder) {
    script = resolveScript(script);
    if (const int entry = converterEntry(script, false)) {
        uint16_t out[4] = {};
        ConvertBytesRun(GetTextConverter(), 0, &byte, 1, out, 4, codePageConverterEncoding(entry, byteOrder));
        FixUp f;
        if (entry == 2 && findFixUp(byteOrder, [&](const FixUp& x) { return x.byte == byte; }, &f))
            return f.character;
        return out[0];
    }
    if (byte < 0x80) return byte;
    // The reverse of the search above by direct index: Mac byte 0xA0 reads entry 32, which is
    // 0x2020.
    return upperHalfTable(byteOrder)[byte - 0x80];
}

void codePageOfText(const uint16_t* characters, uint8_t* bytes, int32_t count, int8_t script,
                    ByteOrderWord byteOrder) {
    // One character gives exactly one byte on either path, so indexes match between the two
    // buffers and bytes needs room for count values.
    for (int32_t i = 0; i < count; ++i) bytes[i] = codePageOfChar(characters[i], script, byteOrder);
}

void textOfCodePage(const uint8_t* bytes, uint16_t* characters, int32_t count, int8_t script,
                    ByteOrderWord byteOrder) {
    for (int32_t i = 0; i < count; ++i) characters[i] = charOfCodePage(bytes[i], script, byteOrder);
}
