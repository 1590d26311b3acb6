// The text-encoding converter: 16-bit characters to and from the single- and multi-byte
// encodings that documents and fonts store text in, the encoding of a script on either
// byte-order side, and the case forms of characters. One program-wide converter, reached
// through GetTextConverter; window thread only.
#pragma once

#include <cstdint>

// Encoding numbers of the converter. 36 and 37 are the numbers under which callers that
// must tell "no answer" from 0 keep the answers 0 and 1.
enum : int32_t {
    kTextEncodingMacRoman = 0,
    kTextEncodingWindowsLatin1 = 1,
    kTextEncodingMacCentralEurope = 2,
    kTextEncodingWindowsCentralEurope = 3,
    kTextEncodingMacCyrillic = 4,
    kTextEncodingWindowsCyrillic = 5,
    kTextEncodingMacGreek = 6,
    kTextEncodingWindowsGreek = 7,
    kTextEncodingMacTurkish = 8,
    kTextEncodingWindowsTurkish = 9,
    kTextEncodingWindowsHebrew = 10,
    kTextEncodingWindowsArabic = 11,
    kTextEncodingWindowsThai = 12,
    kTextEncodingShiftJis = 13,
    kTextEncodingWindowsSimplifiedChinese = 14,
    kTextEncodingWindowsKorean = 15,
    kTextEncodingWindowsTraditionalChinese = 16,
    kTextEncodingMacRomanAlias = 36,
    kTextEncodingWindowsLatin1Alias = 37,
};

// Option of the conversions to bytes: characters without a form in the encoding become
// the substitution byte (always so here; the bit is accepted for callers that pass it).
constexpr int32_t kConvertUseSubstitute = 1;

struct TextConverter;
TextConverter* GetTextConverter();

// Characters to bytes: at most room bytes are written; answers their number, or -1 for
// an encoding the converter does not know (nothing written then).
int32_t ConvertTextRun(TextConverter* converter, int32_t options, const uint16_t* characters,
                       int32_t count, uint8_t* out, int32_t room, int32_t encoding,
                       uint8_t substitute = '?');
// Bytes to characters: at most room characters are written; answers their number, or -1
// for an unknown encoding. Bytes without a character give U+FFFD.
int32_t ConvertBytesRun(TextConverter* converter, int32_t options, const uint8_t* bytes, int32_t count,
                        uint16_t* out, int32_t room, int32_t encoding);
bool TextEncodingKnown(int32_t encoding);

// Script codes of the Mac script manager that documents name.
enum : int16_t {
    kScriptRoman = 0,
    kScriptJapanese = 1,
    kScriptTraditionalChinese = 2,
    kScriptKorean = 3,
    kScriptArabic = 4,
    kScriptHebrew = 5,
    kScriptGreek = 6,
    kScriptCyrillic = 7,
    kScriptThai = 21,
    kScriptSimplifiedChinese = 25,
    kScriptCentralEurope = 29,
};
// The encoding of a script's text on the big-endian (Mac) or the little-endian (Windows)
// side; a script without an encoding of its own takes the Roman one.
int32_t TextEncodingForScript(int16_t script, bool littleEndian);

// Case forms of a character (the character itself when it has none in 16 bits).
uint16_t CharUpperCase(uint16_t c);
uint16_t CharLowerCase(uint16_t c);
