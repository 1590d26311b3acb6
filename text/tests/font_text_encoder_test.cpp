/*
 * Checks how runs of text convert between one-byte codes and 16-bit characters, and how a glyph is
 * traced back to a byte code. A replaceable source hands out character maps by font number; the
 * tests install one whose answers differ from a script's code page, so a result shows which path
 * gave it. That source is global state, so both fixtures clear it in TearDown. The glyph tables
 * also need a font object acquired from the font service, held for the length of a test.
 */
#include "text/composition/font_text_encoder.h"

#include <gtest/gtest.h>

#include <cctype>

#include "fonts/tests/test_fonts.h"
#include "toolbox/api_error.h"
#include "toolbox/font_registry.h"
#include "toolbox/text_converter.h"

namespace {

// Font 7 has a map of its own: codes are letters shifted by one, upper case for lower,
// 0xA0 a space and 0xAD a hyphen.
class ShiftedMap : public FontCharacterMap {
public:
    // Two codes share a character here: 'a' and 'A' both give 'A', which the glyph table test uses
    // to make codes compete for one glyph.
    uint16_t characterOfCode(uint8_t code) const override {
        if (code == 0xA0) return ' ';
        if (code == 0xAD) return '-';
        if (std::isalpha(code)) return static_cast<uint16_t>(std::toupper(code));
        return code;
    }
    // Not the inverse of characterOfCode: 'A' (65) gives 66, the code of 'B', so a result shows
    // which direction was asked. From 0x80 up the answer is -1, no code.
    int32_t codeOfCharacter(uint16_t c) const override { return c < 0x80 ? c + 1 : -1; }
};

class FontMaps : public ::testing::Test {
protected:
    void SetUp() override {
        // A null answer sends the encoder to the encoding of the run's script, as font 3 shows
        // below.
        setFontCharacterMapSource([](int32_t font, int32_t) -> std::unique_ptr<FontCharacterMap> {
            if (font != 7) return nullptr;
            return std::make_unique<ShiftedMap>();
        });
    }
    void TearDown() override { setFontCharacterMapSource(nullptr); }
};

}  // namespace

TEST_F(FontMaps, AFontWithItsOwnMapFillsWhatItLeaves) {
    FontTextEncoder encoder(kLittleEndianOrder);
    TextRunEncoding run;
    run.font = 7;
    encoder.setRun(run);
    EXPECT_TRUE(encoder.usesFontMap());
    const uint8_t bytes[] = {'a', '!'};
    uint16_t out[4] = {};
    // Capacity counts bytes: 8 covers the four 16-bit values of out, two more than the characters
    // given.
    int32_t capacity = 8;
    ASSERT_TRUE(encoder.mapCharsToGlyphs(2, bytes, &capacity, out));
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[1], '!');
    EXPECT_EQ(out[2], 0xFDFD) << "each value beyond the count holds two 0xFD bytes";
    EXPECT_EQ(out[3], 0xFDFD);
    const uint16_t wide[] = {'A', 0x20AC};
    uint8_t narrow[3] = {};
    // One byte more than the characters given. 0x20AC has no code and turns into '?', which is
    // also what fills the spare third byte.
    capacity = 3;
    ASSERT_TRUE(encoder.mapGlyphsToChars(2, wide, &capacity, narrow));
    EXPECT_EQ(narrow[0], 'B');
    EXPECT_EQ(narrow[1], '?');
    EXPECT_EQ(narrow[2], '?');
}

TEST_F(FontMaps, OtherFontsConvertInTheEncodingOfTheRunsScript) {
    FontTextEncoder encoder(kLittleEndianOrder);
    TextRunEncoding run;
    run.font = 3;
    EXPECT_EQ(encoder.setRun(run), kTextEncodingWindowsLatin1Alias) << "answer 1 is kept as 37";
    run.script = kScriptCyrillic;
    EXPECT_EQ(encoder.setRun(run), kTextEncodingWindowsCyrillic);
    // Byte 0xC0 is U+0410 in Windows Cyrillic but U+00C0 in Latin 1, so out[0] proves that the
    // script took effect.
    const uint8_t bytes[] = {0xC0, 'z'};
    uint16_t out[2] = {};
    encoder.widen(2, bytes, out);
    EXPECT_EQ(out[0], 0x0410);
    EXPECT_EQ(out[1], 'z');
    FontTextEncoder mac(kBigEndianOrder);
    EXPECT_EQ(mac.setRun(TextRunEncoding{}), kTextEncodingMacRomanAlias);
    uint8_t narrow[2] = {};
    const uint16_t wide[] = {0x00E9, 0x4E2D};
    mac.narrow(2, wide, narrow);
    EXPECT_EQ(narrow[0], 0x8E);
    EXPECT_EQ(narrow[1], '?');
}

TEST_F(FontMaps, ConvertRunTextChecksItsArgumentsInOrder) {
    TextRunEncoding run;
    const uint8_t source[] = {'h', 0xE9};
    uint16_t destination[3] = {};
    int32_t outCount = 0;
    uint8_t result = 0;
    struct Case {
        const TextRunEncoding* run;
        const uint8_t* source;
        int32_t* outCount;
        uint16_t* destination;
        uint8_t* result;
        int32_t code;
    };
    // A row supplies one argument more than the row before it, so the code names the first one
    // missing. The fields stand in the order of the checks; the call itself takes destination
    // before outCount.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, 5},
        {&run, nullptr, nullptr, nullptr, nullptr, 7},
        {&run, source, nullptr, nullptr, nullptr, 8},
        {&run, source, &outCount, nullptr, nullptr, 9},
        {&run, source, &outCount, destination, nullptr, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convertRunText(kLittleEndianOrder, c.run, 2, c.source, c.destination, c.outCount, c.result), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    // The last failing case left error 10 behind, so the 0 read next shows that success resets it.
    EXPECT_EQ(convertRunText(kLittleEndianOrder, &run, 2, source, destination, &outCount, &result), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(outCount, 2);
    EXPECT_EQ(destination[0], 'h');
    EXPECT_EQ(destination[1], 0x00E9) << "all of the run's characters fit";
}

class GlyphTables : public FontServiceTest {
protected:
    void SetUp() override {
        FontServiceTest::SetUp();
        spec_ = {font("DejaVu Sans"), 0, 0x10000, 0x10000};
        object_ = fontService().acquireFontObject(spec_);
        ASSERT_NE(object_, nullptr);
    }
    void TearDown() override {
        // Released with the spec it was acquired with, and before the base class takes the font
        // service down.
        fontService().releaseFontObject(spec_);
        setFontCharacterMapSource(nullptr);
        FontServiceTest::TearDown();
    }
    uint16_t glyph(uint32_t c) const { return object_->glyphOfCharacter(c); }
    FontSpec spec_;
    registry::FontObject* object_ = nullptr;
};

TEST_F(GlyphTables, EachGlyphGetsItsCodeAndLaterLevelsNone) {
    GlyphByteTable table(object_, 12, 0, kLittleEndianOrder);
    EXPECT_EQ(table.lookup(glyph('A')), 'A');
    EXPECT_EQ(table.lookup(glyph(0x20AC)), 0x80) << "through the code page of the side";
    EXPECT_EQ(table.lookup(glyph(' ')), 32);
    EXPECT_EQ(table.lookup(glyph('-')), 45);
    EXPECT_EQ(table.lookup(0xFFF0), 0) << "a glyph no code reaches";
    EXPECT_EQ(table.characterOfCode(0x80), 0x20AC);
    GlyphByteTable later(object_, 13, 0, kLittleEndianOrder);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (uint32_t c : {uint32_t('A'), uint32_t(' '), 0x20ACu}) EXPECT_EQ(later.lookup(glyph(c)), 0);
}

TEST_F(GlyphTables, TheHigherCodeOfOneGlyphWinsExceptSpaceAndHyphen) {
    // A local copy lets the lambda hold the number itself and not a pointer to the fixture.
    const int32_t number = spec_.font;
    setFontCharacterMapSource([number](int32_t f, int32_t) -> std::unique_ptr<FontCharacterMap> {
        return f == number ? std::make_unique<ShiftedMap>() : nullptr;
    });
    // Codes 65 and 97 both reach the glyph of A, and 97 stays. By the same rule 160 would take the
    // space from 32 and 173 the hyphen from 45, but those two keep their ASCII codes.
    GlyphByteTable table(object_, 12, 0, kLittleEndianOrder);
    EXPECT_EQ(table.lookup(glyph('A')), 'a') << "'A' and 'a' both give the glyph of A";
    EXPECT_EQ(table.lookup(glyph(' ')), 32) << "0xA0 maps to a space, yet the space keeps 32";
    EXPECT_EQ(table.lookup(glyph('-')), 45);
}
