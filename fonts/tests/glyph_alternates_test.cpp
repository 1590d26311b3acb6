/*
 * Runs the search that leads from a glyph back to the characters and the OpenType feature that
 * make it, against DejaVu Sans and Noto Sans Mono. Each fixture acquires a font object in SetUp
 * and releases it through the same FontSpec in TearDown. Their made helpers go forward, from
 * characters through a feature to a glyph, and their find helpers go backward from that glyph,
 * copying the results out of the handles before disposing of them. The order of the feature tags,
 * the argument checks of the API entry and a font with a hidden character are covered apart from
 * these round trips.
 */
#include "fonts/glyph_alternates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "fonts/tests/test_fonts.h"
#include "toolbox/api_error.h"
#include "toolbox/opentype_service.h"
#include "toolbox/tests/api_reports.h"

namespace {

// DejaVu Sans at 12 pt; the glyphs that no character maps to are found through what the
// features make of plain characters.
class GlyphAlternatesTest : public FontServiceTest {
protected:
    void SetUp() override {
        // The base class has to come first, because font() and fontService() are used right after
        // it. TearDown goes the other way and releases the font object before the base class
        // cleans up.
        FontServiceTest::SetUp();
        // Both sizes are 16.16 fixed-point numbers: 12 << 16 is 12 points.
        spec_ = FontSpec{font("DejaVu Sans"), 0, 12 << 16, 12 << 16};
        sans = fontService().acquireFontObject(spec_);
        ASSERT_NE(sans, nullptr);
    }
    void TearDown() override {
        // The release goes by the specification and not by the pointer, so spec_ must not change
        // after SetUp.
        fontService().releaseFontObject(spec_);
        FontServiceTest::TearDown();
    }
    uint16_t made(const char* text, FourCharCode feature) const {
        std::vector<uint16_t> glyphs;
        // Each byte of the text is one character code. The cast keeps "\xA1" at 0xA1 where char is
        // signed; without it the code would be negative.
        for (const char* p = text; *p; ++p) glyphs.push_back(sans->glyphOfCharacter(uint8_t(*p)));
        const std::vector<uint16_t> out = GetTypeService().ApplySingleFeature(
            sans, glyphs.data(), int32_t(glyphs.size()), kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, feature);
        // The feature must turn the whole text into a single glyph. On an empty result 0 is
        // returned, the missing glyph, so the caller goes on without reading past the end.
        EXPECT_EQ(out.size(), 1u) << text;
        return out.empty() ? 0 : out[0];
    }
    struct Found {
        bool own = false;
        uint16_t character = 0;
        std::u16string characters;
        std::vector<FourCharCode> tags;
        // Starts at -1, so that the 0 expected later shows that the search wrote it.
        int32_t count = -1;
    };
    Found find(uint16_t glyph, FourCharCode preferred) const {
        Found f;
        Handle characters, tags;
        f.own = findGlyphAlternate(sans, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, glyph, preferred, &f.character,
                                   &characters, &tags, &f.count);
        // Characters and tags come as a pair: both handles are set or neither is.
        EXPECT_EQ(bool(characters), bool(tags));
        if (characters) {
            // Handle sizes are in bytes, so they are divided by 2 for UTF-16 units and by 4 for
            // tags: the 4 bytes of "fi" become two characters.
            f.characters.assign(HandleAs<char16_t>(characters), size_t(HandleSize(characters)) / 2);
            f.tags.assign(HandleAs<FourCharCode>(tags), HandleAs<FourCharCode>(tags) + HandleSize(tags) / 4);
        }
        HandleDisposeClear(&characters);
        HandleDisposeClear(&tags);
        return f;
    }

    FontSpec spec_;
    registry::FontObject* sans = nullptr;
};

TEST(GlyphAlternateSearch, PreferredTagGoesFirst) {
    const std::vector<FourCharCode> usual(std::begin(kGlyphAlternateFeatures), std::end(kGlyphAlternateFeatures));
    EXPECT_EQ(glyphAlternateSearchList(0), usual);
    EXPECT_EQ(glyphAlternateSearchList(fourCC("aalt")), usual) << "'aalt' is never put first";
    std::vector<FourCharCode> salt = glyphAlternateSearchList(fourCC("salt"));
    // The usual list has 19 tags. Preferring one of them moves it to the front and keeps 19, while
    // 'ss01', which is not among them, makes 20.
    ASSERT_EQ(salt.size(), 19u);
    EXPECT_EQ(salt[0], fourCC("salt"));
    EXPECT_EQ(std::count(salt.begin(), salt.end(), fourCC("salt")), 1) << "left out of its usual place";
    EXPECT_EQ(glyphAlternateSearchList(fourCC("ss01")).size(), 20u) << "a tag of no usual place is added";
    for (FourCharCode tag : {fourCC("lnum"), fourCC("onum"), fourCC("pnum"), fourCC("tnum")}) EXPECT_TRUE(isFigureStyleTag(tag));
    EXPECT_FALSE(isFigureStyleTag(fourCC("zero")));
}

TEST_F(GlyphAlternatesTest, RealGlyphsOfDejaVu) {
    const uint16_t fi = sans->glyphOfCharacter(0xFB01), st = sans->glyphOfCharacter(0xFB06);
    const uint16_t jAlt = made("J", fourCC("salt")), exclamCase = made("\xA1", fourCC("case"));
    // If the font's feature changed nothing, made would return the plain glyph and the cases below
    // would no longer be about alternates. These checks stop the test before that.
    ASSERT_NE(jAlt, sans->glyphOfCharacter('J'));
    ASSERT_NE(exclamCase, sans->glyphOfCharacter(0xA1));
    struct Case {
        uint16_t glyph;
        FourCharCode preferred;
        bool own;
        uint16_t character;
        std::u16string characters;
        std::vector<FourCharCode> tags;
        const char* why;
    };
    const Case cases[] = {
        {fi, 0, true, 0xFB01, u"fi", {fourCC("liga")}, "a ligature with a character of its own, among the ligatures"},
        {st, 0, true, 0xFB06, u"st", {fourCC("dlig")}, "a discretionary one"},
        {st, fourCC("dlig"), true, 0xFB06, u"st", {fourCC("dlig")}, "with its feature preferred"},
        {st, fourCC("salt"), true, 0xFB06, u"", {}, "a character of its own and no ligature first: no search"},
        {jAlt, 0, false, 0, u"J", {fourCC("salt")}, "a stylistic alternate of no character"},
        {jAlt, fourCC("aalt"), false, 0, u"J", {fourCC("salt")}, "'aalt' preferred searches in the usual order"},
        {exclamCase, 0, false, 0, u"\u00A1", {fourCC("case")}, "a case form"},
        {exclamCase, fourCC("case"), false, 0, u"\u00A1", {fourCC("case")}, "found first when preferred"},
        {sans->glyphOfCharacter('a'), 0, true, 'a', u"", {}, "a plain letter is no ligature"},
        {0, 0, false, 0, u"", {}, "the missing glyph comes from nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Found f = find(c.glyph, c.preferred);
        EXPECT_EQ(f.own, c.own);
        EXPECT_EQ(f.character, c.character);
        EXPECT_EQ(f.characters, c.characters);
        EXPECT_EQ(f.tags, c.tags);
        EXPECT_EQ(f.count, 0);
    }
}

// Each case sets one pointer to null. The expected code is the argument's position plus 3: the
// font is first and gives 4, the character output is sixth and gives 9, the result is tenth and
// gives 13.
TEST_F(GlyphAlternatesTest, EntryChecksItsArgumentsInOrder) {
    ApiReports reports;
    std::vector<int32_t>& reported = reports.codes;
    uint16_t character = 0;
    Handle characters, tags;
    int32_t count = 0;
    // Neither 0 nor 1, so any write to the result by a failing call can be seen.
    uint8_t result = 9;
    const FourCharCode latn = kOpenTypeScriptLatin, eng = kOpenTypeLanguageEnglish;
    const uint16_t fi = sans->glyphOfCharacter(0xFB01);
    struct Case {
        registry::FontObject* font;
        uint16_t* character;
        Handle *characters, *tags;
        int32_t* count;
        uint8_t* result;
        int32_t code;
    };
    const Case cases[] = {
        {nullptr, &character, &characters, &tags, &count, &result, 4},
        {sans, nullptr, &characters, &tags, &count, &result, 9},
        {sans, &character, nullptr, &tags, &count, &result, 10},
        {sans, &character, &characters, nullptr, &count, &result, 11},
        {sans, &character, &characters, &tags, nullptr, &result, 12},
        {sans, &character, &characters, &tags, &count, nullptr, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        reported.clear();
        EXPECT_EQ(apiFindGlyphAlternate(c.font, latn, eng, fi, 0, c.character, c.characters, c.tags, c.count, c.result),
                  c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        // The same code must arrive three ways: as the return value, as the last error and as
        // exactly one report. The reports are cleared for each case, or earlier codes would still
        // be in the list.
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
        EXPECT_EQ(result, 9) << "nothing found on a failure";
    }
    // Leaves an old error behind, so that the 0 below shows that a successful call clears it.
    setLastError(7);
    EXPECT_EQ(apiFindGlyphAlternate(sans, latn, eng, fi, 0, &character, &characters, &tags, &count, &result), 0);
    EXPECT_EQ(lastErrorCode(), 0) << "the pair is cleared";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(HandleSize(characters), 4);
    HandleDisposeClear(&characters);
    HandleDisposeClear(&tags);
}

// Noto Sans Mono has small capitals of both kinds and old-style figures.
class NotoAlternatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This fixture does not derive from FontServiceTest, so it starts a font service of its
        // own over the Noto folder. That has to happen before fontService() is used on the next
        // line.
        service_.emplace(folder_, std::vector<const char*>{kNotoFontFolder});
        spec_ = FontSpec{fontService().fontNumberOfName("Noto Sans Mono"), 0, 12 << 16, 12 << 16};
        mono = fontService().acquireFontObject(spec_);
        ASSERT_NE(mono, nullptr);
    }
    void TearDown() override {
        // The font object is released while the service that gave it out still exists; the reset
        // comes after.
        fontService().releaseFontObject(spec_);
        service_.reset();
    }
    uint16_t made(uint16_t character, FourCharCode feature) const {
        const uint16_t glyph = mono->glyphOfCharacter(character);
        const std::vector<uint16_t> out = GetTypeService().ApplySingleFeature(mono, &glyph, 1, kOpenTypeScriptLatin,
                                                                              kOpenTypeLanguageEnglish, feature);
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? 0 : out[0];
    }
    // For glyphs without a character of their own only, since the search is expected to return
    // false even when it finds something. What was found is told by the pair returned, which is
    // empty if there was nothing.
    std::pair<std::u16string, std::vector<FourCharCode>> find(uint16_t glyph, FourCharCode preferred) const {
        uint16_t character = 0;
        Handle characters, tags;
        int32_t count = -1;
        EXPECT_FALSE(findGlyphAlternate(mono, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, glyph, preferred,
                                        &character, &characters, &tags, &count));
        std::pair<std::u16string, std::vector<FourCharCode>> out;
        if (characters) {
            out.first.assign(HandleAs<char16_t>(characters), size_t(HandleSize(characters)) / 2);
            out.second.assign(HandleAs<FourCharCode>(tags), HandleAs<FourCharCode>(tags) + HandleSize(tags) / 4);
        }
        EXPECT_EQ(count, 0);
        HandleDisposeClear(&characters);
        HandleDisposeClear(&tags);
        return out;
    }

    // Declared before the service that is built on it: members are destroyed in reverse order, so
    // the folder outlives the service.
    TempFolder folder_;
    std::optional<TestFontService> service_;
    FontSpec spec_;
    registry::FontObject* mono = nullptr;
};

TEST_F(NotoAlternatesTest, SmallCapitalsAndFigures) {
    const uint16_t smallA = made('a', fourCC("smcp"));
    // The searches below depend on this. As one glyph comes from both 'a' and 'A', the answer is
    // decided by which feature is tried first.
    ASSERT_EQ(smallA, made('A', fourCC("c2sc"))) << "both kinds of small capital make one glyph";
    using Result = std::pair<std::u16string, std::vector<FourCharCode>>;
    EXPECT_EQ(find(smallA, 0), (Result{u"a", {fourCC("smcp")}})) << "'smcp' comes before 'c2sc'";
    EXPECT_EQ(find(smallA, fourCC("c2sc")), (Result{u"A", {fourCC("c2sc")}})) << "unless 'c2sc' is preferred";
    EXPECT_EQ(find(made('0', fourCC("onum")), 0), (Result{u"0", {fourCC("onum")}}))
        << "an old-style figure made from a plain digit";
    EXPECT_EQ(find(made('0', fourCC("zero")), 0), (Result{u"0", {fourCC("zero")}}));
}

// The font with one glyph's character hidden, as a face whose digits map to characters
// that are no plain text would be.
class HiddenCharacterFont : public registry::FontObject {
public:
    // Uses the face and specification of the given font, so glyphs and features stay the same.
    // Only the way from the hidden glyph back to its character is cut.
    HiddenCharacterFont(const registry::FontObject& font, uint16_t hidden)
        : FontObject(font.face(), font.fontSpec(), 0), hidden_(hidden) {}
    int32_t characterOfGlyph(uint16_t glyph) const override {
        // A negative result cannot be mistaken for a character code. All other glyphs are answered
        // by the base class.
        return glyph == hidden_ ? -3 : FontObject::characterOfGlyph(glyph);
    }

private:
    uint16_t hidden_;
};

TEST_F(NotoAlternatesTest, AFigureOfNoPlainDigitIsDropped) {
    // Both glyphs are taken from the unchanged font. There the search finds "0" with 'onum' for
    // the same old-style zero, as the test of small capitals and figures shows, so the hidden
    // character is the only difference.
    const uint16_t zero = mono->glyphOfCharacter('0'), oldStyleZero = made('0', fourCC("onum"));
    const HiddenCharacterFont hidden(*mono, zero);
    uint16_t character = 0;
    Handle characters, tags;
    int32_t count = -1;
    // 'onum' makes the glyph from a glyph of no character; no other figure style makes it
    // from a plain digit, nor makes that glyph: nothing that can be typed.
    EXPECT_FALSE(findGlyphAlternate(&hidden, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, oldStyleZero, 0,
                                    &character, &characters, &tags, &count));
    EXPECT_FALSE(characters);
    EXPECT_FALSE(tags);
    // Finding nothing is no error: the count is still written, as 0, and both handles stay empty,
    // which leaves nothing to dispose of.
    EXPECT_EQ(count, 0);
}

}  // namespace
