/*
 * Checks the conversion between 16-bit characters and single code page bytes in both byte orders,
 * and then the text converter calls on their own. The order word picks the side: kBigEndianOrder
 * is compared with MACINTOSH, kLittleEndianOrder with WINDOWS-1252. The script argument can change
 * the result within a side, so cases name both. The default script code is shared state that
 * script -1 reads, and the test that changes it sets it to 0 at its end.
 */
#include "text/composition/code_pages.h"

#include <gtest/gtest.h>

#include "fileformat/tests/iconv_oracle.h"
#include "toolbox/text_converter.h"

TEST(CodePages, UpperHalvesRoundTripAndAgreeWithIconv) {
    struct Side {
        ByteOrderWord order;
        const char* charset;
    };
    for (const Side side : {Side{kBigEndianOrder, "MACINTOSH"}, Side{kLittleEndianOrder, "WINDOWS-1252"}}) {
        SCOPED_TRACE(side.charset);
        int agreed = 0;
        // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would
        // never end.
        for (int b = 0x80; b <= 0xFF; ++b) {
            SCOPED_TRACE(b);
            const uint16_t c = charOfCodePage(static_cast<uint8_t>(b), -1, side.order);
            EXPECT_EQ(codePageOfChar(c, -1, side.order), b) << "round trip";
            // A byte that iconv can't decode skips the comparison, but it has still had to make
            // the round trip above.
            if (const std::optional<char32_t> want = iconvDecodeByte(side.charset, static_cast<uint8_t>(b))) {
                EXPECT_EQ(c, *want);
                ++agreed;
            }
        }
        // 128 bytes are tried, and 128 - 5 = 123. Without this floor the test would pass even if
        // iconv decoded nothing, since the comparison would then never run.
        EXPECT_GE(agreed, 123) << "iconv leaves at most the five unassigned Windows codes";
    }
}

TEST(CodePages, LowHalfAndMissingCharactersOnTheTablePath) {
    for (ByteOrderWord order : {kBigEndianOrder, kLittleEndianOrder})
        for (int8_t script : {int8_t(-1), int8_t(0), int8_t(19), int8_t(58)})
            for (int c = 0; c < 0x80; ++c) {
                ASSERT_EQ(codePageOfChar(static_cast<uint16_t>(c), script, order), c);
                ASSERT_EQ(charOfCodePage(static_cast<uint8_t>(c), script, order), c);
            }
    // A character without a byte in the code page becomes '?'. It is not cut to its low byte,
    // which would give 0x2D, a hyphen.
    EXPECT_EQ(codePageOfChar(0x4E2D, 0, kLittleEndianOrder), '?');
    EXPECT_EQ(codePageOfChar(0x00E9, 0, kBigEndianOrder), 0x8E) << "é is 0x8E on the Mac";
    EXPECT_EQ(codePageOfChar(0x00E9, 0, kLittleEndianOrder), 0xE9);
}

TEST(CodePages, ScriptsOfTheConverterPath) {
    // The two directions are checked apart because they need not be inverses. With script 57,
    // 0x0150 goes to 0xD5, but 0xD5 comes back as 0x00D5.
    struct Case {
        int8_t script;
        ByteOrderWord order;
        uint16_t character;
        uint8_t byte;      // codePageOfChar(character)
        uint8_t fromByte;  // charOfCodePage(fromByte) gives back
        uint16_t back;
        const char* why;
    };
    const Case cases[] = {
        {57, kLittleEndianOrder, 0x0150, 0xD5, 0xD5, 0x00D5, "57: characters by entry 1, bytes by the tables"},
        {42, kLittleEndianOrder, 0x0150, 0xD5, 0xA5, 0x0104, "42 converts both ways by entry 1"},
        {20, kBigEndianOrder, 0x20AC, 0x9C, 0x9C, 0x20AC, "20 on 'MM': the euro fix-up"},
        {20, kBigEndianOrder, 0x00AD, 0xFF, 0xFF, 0x00AD, "20 on 'MM': the soft hyphen fix-up"},
        {20, kLittleEndianOrder, 0x20AC, 0x88, 0xD2, 0x00D2, "20 on 'II': the converter's euro; 0xD2 fixed up"},
        {20, kLittleEndianOrder, 0x00FF, 0xFF, 0xFF, 0x00FF, "20 on 'II': ÿ fixed up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(codePageOfChar(c.character, c.script, c.order), c.byte);
        EXPECT_EQ(charOfCodePage(c.fromByte, c.script, c.order), c.back);
    }
    // Script -1 is the program's default script.
    setDefaultScriptCode(20);
    // The byte order is the same in both checks, so the change from 0x9C to 0xDB comes from the
    // default script alone.
    EXPECT_EQ(codePageOfChar(0x20AC, -1, kBigEndianOrder), 0x9C);
    setDefaultScriptCode(0);
    EXPECT_EQ(codePageOfChar(0x20AC, -1, kBigEndianOrder), 0xDB);
}

TEST(CodePages, TextFormsConvertEachValueAndNothingForNoCount) {
    const uint16_t text[] = {'a', 0x00E9, 0x20AC, 0x4E2D};
    // Filled with ones so that a write by the calls with count 0 or -3 would show.
    uint8_t bytes[4] = {1, 1, 1, 1};
    codePageOfText(text, bytes, 0, 0, kLittleEndianOrder);
    codePageOfText(text, bytes, -3, 0, kLittleEndianOrder);
    EXPECT_EQ(bytes[0], 1);
    codePageOfText(text, bytes, 4, 0, kBigEndianOrder);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{'a', 0x8E, 0xDB, '?'}));
    uint16_t back[4] = {};
    // Only three bytes are read back: the fourth is the '?' that replaced 0x4E2D, and the
    // character can't be recovered from it.
    textOfCodePage(bytes, back, 3, 0, kBigEndianOrder);
    EXPECT_EQ(std::vector<uint16_t>(back, back + 3), (std::vector<uint16_t>{'a', 0x00E9, 0x20AC}));
}

TEST(TextConverter, EveryEncodingOpensAndConvertsBothWays) {
    for (int32_t e = kTextEncodingMacRoman; e <= kTextEncodingWindowsTraditionalChinese; ++e)
        EXPECT_TRUE(TextEncodingKnown(e)) << e;
    EXPECT_TRUE(TextEncodingKnown(kTextEncodingMacRomanAlias));
    EXPECT_FALSE(TextEncodingKnown(99));
    uint8_t out[8];
    const uint16_t euro = 0x20AC;
    EXPECT_EQ(ConvertTextRun(GetTextConverter(), 1, &euro, 1, out, 8, 99), -1);
    const uint16_t han = 0x4E2D;
    ASSERT_EQ(ConvertTextRun(GetTextConverter(), 1, &han, 1, out, 8, kTextEncodingWindowsLatin1, '#'), 1);
    EXPECT_EQ(out[0], '#') << "the substitution byte";
    // The result counts bytes written, so one character gives 2 here. These two bytes are the
    // input of the conversion back, so nothing may write to out in between.
    ASSERT_EQ(ConvertTextRun(GetTextConverter(), 1, &han, 1, out, 8, kTextEncodingShiftJis), 2) << "a double byte";
    uint16_t wide[4];
    // In this direction the result counts characters: two bytes in, one character out.
    EXPECT_EQ(ConvertBytesRun(GetTextConverter(), 0, out, 2, wide, 4, kTextEncodingShiftJis), 1);
    EXPECT_EQ(wide[0], han);
    // Scripts choose the code page of their side.
    EXPECT_EQ(TextEncodingForScript(kScriptRoman, false), kTextEncodingMacRoman);
    EXPECT_EQ(TextEncodingForScript(kScriptCyrillic, true), kTextEncodingWindowsCyrillic);
    // A script number that isn't known falls back to Latin 1 on the Windows side instead of
    // failing.
    EXPECT_EQ(TextEncodingForScript(99, true), kTextEncodingWindowsLatin1);
    EXPECT_EQ(CharUpperCase(0x00E9), 0x00C9);
    EXPECT_EQ(CharLowerCase('Q'), 'q');
    EXPECT_EQ(CharUpperCase('1'), '1');
}
