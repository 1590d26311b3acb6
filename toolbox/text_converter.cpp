/*
 * Converts text between 16-bit characters and bytes through ICU, and picks encodings for scripts.
 * An encoding number is turned into an ICU name, the name into a converter kept in TextConverter,
 * and both conversion functions then run that converter over the caller's buffers. The converters
 * carry state from call to call, so a conversion resets its direction first and treats its input
 * as a complete text. Because they are shared and unlocked, two threads must not convert at once.
 */
#include "toolbox/text_converter.h"

#include <unicode/ucnv.h>
#include <unicode/uchar.h>

#include <map>

namespace {

// Answers null for a number without a case, which the callers turn into "unknown encoding". An
// alias gives the same name as its main number but is cached under its own, so the two have
// separate converters.
const char* converterName(int32_t encoding) {
    switch (encoding) {
        case kTextEncodingMacRoman:
        case kTextEncodingMacRomanAlias: return "macintosh";
        case kTextEncodingWindowsLatin1:
        case kTextEncodingWindowsLatin1Alias: return "windows-1252";
        case kTextEncodingMacCentralEurope: return "x-mac-centraleurroman";
        case kTextEncodingWindowsCentralEurope: return "windows-1250";
        case kTextEncodingMacCyrillic: return "x-mac-cyrillic";
        case kTextEncodingWindowsCyrillic: return "windows-1251";
        case kTextEncodingMacGreek: return "x-mac-greek";
        case kTextEncodingWindowsGreek: return "windows-1253";
        case kTextEncodingMacTurkish: return "x-mac-turkish";
        case kTextEncodingWindowsTurkish: return "windows-1254";
        case kTextEncodingWindowsHebrew: return "windows-1255";
        case kTextEncodingWindowsArabic: return "windows-1256";
        case kTextEncodingWindowsThai: return "windows-874";
        case kTextEncodingShiftJis: return "windows-31j";
        case kTextEncodingWindowsSimplifiedChinese: return "windows-936";
        case kTextEncodingWindowsKorean: return "windows-949";
        case kTextEncodingWindowsTraditionalChinese: return "windows-950";
        default: return nullptr;
    }
}

}  // namespace

// The ICU converters, opened on first use of an encoding and kept.
struct TextConverter {
    // A null entry records a name that ICU could not open, so the attempt is not repeated. Numbers
    // without a name are not entered at all.
    std::map<int32_t, UConverter*> open;
    ~TextConverter() {
        // Null entries may be passed too: ucnv_close ignores them.
        for (auto& [encoding, c] : open) ucnv_close(c);
    }
    UConverter* of(int32_t encoding) {
        auto it = open.find(encoding);
        if (it != open.end()) return it->second;
        const char* name = converterName(encoding);
        if (!name) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open(name, &status);
        if (U_FAILURE(status)) {
            if (c) ucnv_close(c);
            c = nullptr;
        }
        open[encoding] = c;
        return c;
    }
};

// The converter is built on the first call and lives until the program ends; callers must not
// delete it.
TextConverter* GetTextConverter() {
    static TextConverter converter;
    return &converter;
}

// Opens the converter as a side effect, so true means that ICU can really supply the encoding, not
// just that the number has a name.
bool TextEncodingKnown(int32_t encoding) { return GetTextConverter()->of(encoding) != nullptr; }

int32_t ConvertTextRun(TextConverter* converter, int32_t, const uint16_t* characters, int32_t count,
                       uint8_t* out, int32_t room, int32_t encoding, uint8_t substitute) {
    if (!converter) converter = GetTextConverter();
    UConverter* c = converter->of(encoding);
    // Tested before the empty-run check, so an unknown encoding answers -1 even when there is
    // nothing to convert.
    if (!c) return -1;
    if (count <= 0 || room <= 0 || !characters || !out) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const char sub = static_cast<char>(substitute);
    // The substitute is stored in the shared converter, so it has to be set for every run or the
    // previous caller's byte would be used.
    ucnv_setSubstChars(c, &sub, 1, &status);
    // Drops what an earlier run may have left behind, such as bytes that did not fit into its
    // buffer.
    ucnv_resetFromUnicode(c);
    // ICU functions do nothing when handed a failed status, so a refused substitute must not carry
    // over into the conversion.
    status = U_ZERO_ERROR;
    char* target = reinterpret_cast<char*>(out);
    const UChar* source = reinterpret_cast<const UChar*>(characters);
    // The flush argument is true, so a lone surrogate at the end is dealt with now and not held
    // for a next call. A full buffer is not reported as an error: five ASCII letters with room for
    // 3 write three bytes and answer 3.
    ucnv_fromUnicode(c, &target, target + room, &source, source + count, nullptr, true, &status);
    return static_cast<int32_t>(target - reinterpret_cast<char*>(out));
}

int32_t ConvertBytesRun(TextConverter* converter, int32_t, const uint8_t* bytes, int32_t count,
                        uint16_t* out, int32_t room, int32_t encoding) {
    if (!converter) converter = GetTextConverter();
    UConverter* c = converter->of(encoding);
    if (!c) return -1;
    if (count <= 0 || room <= 0 || !bytes || !out) return 0;
    // With this reset and the flush below, a two-byte character split over two runs is not joined;
    // its halves are converted separately.
    ucnv_resetToUnicode(c);
    UErrorCode status = U_ZERO_ERROR;
    UChar* target = reinterpret_cast<UChar*>(out);
    const char* source = reinterpret_cast<const char*>(bytes);
    ucnv_toUnicode(c, &target, target + room, &source, source + count, nullptr, true, &status);
    // The difference of the pointers counts 16-bit units, not bytes.
    return static_cast<int32_t>(target - reinterpret_cast<UChar*>(out));
}

int32_t TextEncodingForScript(int16_t script, bool littleEndian) {
    struct Row {
        int16_t script;
        int32_t mac, windows;
    };
    // Scripts with one encoding for both sides repeat it. Greek answers 6 for big-endian and 7 for
    // little-endian, Japanese 13 for both; Roman has no row and reaches the fallback, 0 or 1.
    static constexpr Row rows[] = {
        {kScriptJapanese, kTextEncodingShiftJis, kTextEncodingShiftJis},
        {kScriptTraditionalChinese, kTextEncodingWindowsTraditionalChinese, kTextEncodingWindowsTraditionalChinese},
        {kScriptKorean, kTextEncodingWindowsKorean, kTextEncodingWindowsKorean},
        {kScriptArabic, kTextEncodingWindowsArabic, kTextEncodingWindowsArabic},
        {kScriptHebrew, kTextEncodingWindowsHebrew, kTextEncodingWindowsHebrew},
        {kScriptGreek, kTextEncodingMacGreek, kTextEncodingWindowsGreek},
        {kScriptCyrillic, kTextEncodingMacCyrillic, kTextEncodingWindowsCyrillic},
        {kScriptThai, kTextEncodingWindowsThai, kTextEncodingWindowsThai},
        {kScriptSimplifiedChinese, kTextEncodingWindowsSimplifiedChinese, kTextEncodingWindowsSimplifiedChinese},
        {kScriptCentralEurope, kTextEncodingMacCentralEurope, kTextEncodingWindowsCentralEurope},
    };
    for (const Row& r : rows)
        if (r.script == script) return littleEndian ? r.windows : r.mac;
    return littleEndian ? kTextEncodingWindowsLatin1 : kTextEncodingMacRoman;
}

uint16_t CharUpperCase(uint16_t c) {
    // u_toupper maps one character to one character, so a letter whose capital form takes several,
    // such as the German sharp s, comes back unchanged.
    const UChar32 u = u_toupper(c);
    return u <= 0xFFFF ? static_cast<uint16_t>(u) : c;
}

uint16_t CharLowerCase(uint16_t c) {
    const UChar32 u = u_tolower(c);
    return u <= 0xFFFF ? static_cast<uint16_t>(u) : c;
}
