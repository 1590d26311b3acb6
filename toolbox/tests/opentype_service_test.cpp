/*
 * Checks the layout service against real faces: DejaVu Sans and Serif, which have layout tables,
 * and Nimbus Sans, a Type 1 face without them. The fixture builds a font registry for each test,
 * hands out font objects by family name and gives them back before the registry goes. A test turns
 * text into glyph ids through the font's character map, passes them to the service with a script,
 * a language and features, and compares the glyphs or positions that come back. The expected
 * values come from the fonts' own tables, so they hold only for fonts whose tables agree with
 * them.
 */
#include "toolbox/opentype_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "toolbox/font_registry.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/tests/test_font_registry.h"

namespace {

// A registry on DejaVu and the URW Type 1 faces, and font objects of it at 2048 pt, where
// one DejaVu font unit is one point.
class OpenTypeServiceTest : public ::testing::Test {
protected:
    void SetUp() override { registry_ = makeTestFontRegistry(folder_); }
    // Each successful acquire is matched by one release, made by its spec, and a spec acquired
    // twice is released twice. This has to come before the reset, which destroys the registry that
    // the releases go through.
    void TearDown() override {
        for (const FontSpec& s : acquired_) registry_->releaseFontObject(s);
        registry_.reset();
    }
    registry::FontObject* object(const char* family) {
        // Sizes are 16.16 fixed point, so 2048 << 16 is 2048 points; an advance of 1401 font units
        // then reads as 1401 << 16.
        const FontSpec font{registry_->fontNumberOfName(family), 0, 2048 << 16, 2048 << 16};
        registry::FontObject* o = registry_->acquireFontObject(font);
        // Only a successful acquire is recorded, so TearDown never releases one that failed. The
        // null goes back to the test, which asserts on it.
        if (o) acquired_.push_back(font);
        return o;
    }
    // Maps one byte to one glyph, so the text must hold single-byte character codes and not UTF-8
    // sequences.
    std::vector<uint16_t> glyphs(registry::FontObject* o, const char* text) {
        std::vector<uint16_t> out;
        // Without the cast, a byte such as 0xA1 would be negative where char is signed and would
        // not ask for character 161.
        for (const char* p = text; *p; ++p) out.push_back(o->glyphOfCharacter(uint8_t(*p)));
        return out;
    }

    TempFolder folder_;
    std::unique_ptr<FontRegistry> registry_;
    std::vector<FontSpec> acquired_;
};

TEST_F(OpenTypeServiceTest, TableAndFeatureTests) {
    const OpenTypeService& s = GetTypeService();
    registry::FontObject* sans = object("DejaVu Sans");
    registry::FontObject* type1 = object("Nimbus Sans");
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(type1, nullptr);
    // Makes sure the name did not resolve to a face of another technology; otherwise the refusals
    // below would say nothing about Type 1.
    ASSERT_EQ(type1->technologyKind(), kFontTechnologyType1);

    EXPECT_TRUE(s.HasSubstitutionTable(sans));
    EXPECT_TRUE(s.HasPositioningTable(sans));
    EXPECT_FALSE(s.HasSubstitutionTable(type1)) << "a Type 1 face has no layout tables";
    EXPECT_FALSE(s.HasPositioningTable(type1));
    EXPECT_FALSE(s.HasSubstitutionTable(nullptr));

    struct Case {
        FourCharCode script, language, feature;
        bool any, substitution, positioning;
        const char* why;
    };
    // In each row the first flag is the other two combined: kern is found by positioning alone and
    // liga by substitution alone, and both count as present.
    const Case cases[] = {
        {fourCC("latn"), fourCC("DFLT"), fourCC("kern"), true, false, true, "the kerning test of pair kerning"},
        {fourCC("latn"), fourCC("ENG "), fourCC("liga"), true, true, false, "a language the script lacks is its default"},
        {fourCC("latn"), fourCC("ENG "), fourCC("smcp"), false, false, false, "a feature the font lacks"},
        {fourCC("zzzz"), fourCC("DFLT"), fourCC("dlig"), true, true, false, "a missing script falls back to the default"},
        {fourCC("zzzz"), fourCC("DFLT"), fourCC("liga"), false, false, false, "which lacks what 'latn' has"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto [script, language, feature] = std::tuple{c.script, c.language, c.feature};
        EXPECT_EQ(s.HasFeature(sans, script, language, feature), c.any);
        EXPECT_EQ(s.HasSubstitutionFeature(sans, script, language, feature), c.substitution);
        EXPECT_EQ(s.HasPositioningFeature(sans, script, language, feature), c.positioning);
        EXPECT_EQ(sans->hasLayoutFeature(script, language, feature), c.any) << "the registry asks the service";
        // The Type 1 face and the null font are asked in every row, so they are refused even for
        // features that DejaVu has.
        EXPECT_FALSE(s.HasFeature(type1, script, language, feature));
        EXPECT_FALSE(s.HasFeature(nullptr, script, language, feature));
    }
}

TEST_F(OpenTypeServiceTest, SubstitutionAppliesOnlyTheFeaturesNamed) {
    const OpenTypeService& s = GetTypeService();
    registry::FontObject* sans = object("DejaVu Sans");
    ASSERT_NE(sans, nullptr);
    // Six glyphs, o f f i c e, at indices 0 to 5; the expected results below refer to these
    // indices.
    const std::vector<uint16_t> in = glyphs(sans, "office");
    std::vector<OpenTypeGlyph> out;

    ASSERT_TRUE(s.ApplySubstitutionFeatures(sans, in.data(), int32_t(in.size()), kOpenTypeScriptLatin,
                                            kOpenTypeLanguageEnglish, {}, &out));
    ASSERT_EQ(out.size(), in.size()) << "no feature named, no ligature";
    // Each output glyph carries the number of input glyphs it stands for and the index of the
    // first. With no substitution that is 1 and its own index.
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], (OpenTypeGlyph{in[i], 1, int32_t(i)}));

    ASSERT_TRUE(s.ApplySubstitutionFeatures(sans, in.data(), int32_t(in.size()), kOpenTypeScriptLatin,
                                            kOpenTypeLanguageEnglish, {fourCC("liga")}, &out));
    // U+FB03 is the ffi ligature. If the font did not map it, the lookup would give glyph 0, and
    // the comparison would be with the missing glyph.
    const uint16_t ffi = sans->glyphOfCharacter(0xFB03);
    ASSERT_NE(ffi, 0);
    // The ligature replaces inputs 1 to 3, so it carries count 3 and start 1. The c after it is
    // output 2 but keeps input index 4, which is 1 + 3: callers can map outputs back to characters
    // this way.
    const std::vector<OpenTypeGlyph> want = {{in[0], 1, 0}, {ffi, 3, 1}, {in[4], 1, 4}, {in[5], 1, 5}};
    EXPECT_EQ(out, want);

    // Glyphs that no character maps to pass through as they are, the last ids included.
    const std::vector<uint16_t> odd = {0, in[0], 0xFFFD, 0xFFFE, 0xFFFF};
    ASSERT_TRUE(s.ApplySubstitutionFeatures(sans, odd.data(), int32_t(odd.size()), kOpenTypeScriptLatin,
                                            kOpenTypeLanguageEnglish, {fourCC("liga")}, &out));
    ASSERT_EQ(out.size(), odd.size());
    for (size_t i = 0; i < odd.size(); ++i) EXPECT_EQ(out[i].glyph, odd[i]) << i;

    registry::FontObject* type1 = object("Nimbus Sans");
    EXPECT_FALSE(s.ApplySubstitutionFeatures(type1, in.data(), int32_t(in.size()), kOpenTypeScriptLatin,
                                             kOpenTypeLanguageEnglish, {fourCC("liga")}, &out));
    // The vector still held the five glyphs of the call before, so a refused call clears it and
    // leaves no stale result.
    EXPECT_TRUE(out.empty());
    // An empty run is refused even though the font and the feature are good.
    EXPECT_FALSE(s.ApplySubstitutionFeatures(sans, in.data(), 0, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish,
                                             {fourCC("liga")}, &out));
}

TEST_F(OpenTypeServiceTest, PositioningAddsTheFeaturesAdjustments) {
    const OpenTypeService& s = GetTypeService();
    registry::FontObject* sans = object("DejaVu Sans");
    ASSERT_NE(sans, nullptr);
    const std::vector<uint16_t> in = glyphs(sans, "AVo");
    // Positions of their own: a baseline offset and advances other than the font's, which
    // the adjustments are added to.
    std::vector<OpenTypePosition> pos = {{3 << 16, 1000 << 16}, {0, 1000 << 16}, {0, 1000 << 16}};
    // The calls below pass the same array as input and output, so a copy is needed to show that
    // the ones returning false left it alone.
    const std::vector<OpenTypePosition> before = pos;

    EXPECT_FALSE(s.ApplyPositioningFeatures(sans, in.data(), 3, pos.data(), pos.data(), kOpenTypeScriptLatin,
                                            kOpenTypeLanguageEnglish, {}))
        << "no feature named, nothing moves";
    EXPECT_EQ(pos, before);

    // False here reports that nothing was positioned, even though the font does have the feature
    // in its other table.
    EXPECT_FALSE(s.ApplyPositioningFeatures(sans, in.data(), 3, pos.data(), pos.data(), kOpenTypeScriptLatin,
                                            kOpenTypeLanguageEnglish, {fourCC("liga")}))
        << "a feature of the substitution table alone positions nothing";
    // The result is written over the input array, so an adjustment must be added to the old
    // advance and not replace it. Naming liga beside kern does not disturb the kerning.
    ASSERT_TRUE(s.ApplyPositioningFeatures(sans, in.data(), 3, pos.data(), pos.data(), kOpenTypeScriptLatin,
                                           kOpenTypeLanguageEnglish, {fourCC("liga"), fourCC("kern")}));
    // hb-shape /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "AVo" --features=-liga
    //   [A=0+1270|V=1+1242|o=2+1253]; the font's advances are A 1401, V 1401, o 1253.
    EXPECT_EQ(pos[0], (OpenTypePosition{3 << 16, (1000 - 131) << 16}));
    // The adjustment is the shaped advance less the font's own. For V that is 1242 - 1401 = -159,
    // so 1000 becomes 841; for the A before it, 1270 - 1401 = -131 gives 869; the o has 1253 both
    // ways and stays at 1000.
    EXPECT_EQ(pos[1], (OpenTypePosition{0, (1000 - 159) << 16}));
    EXPECT_EQ(pos[2], (OpenTypePosition{0, 1000 << 16}));
    // Kerning changes only the caller's positions: the font object still reports its full 1401 for
    // A, not 1270.
    EXPECT_EQ(sans->advanceWidth(in[0]), 1401 << 16);
}

TEST_F(OpenTypeServiceTest, AlternatesAndSingleFeatures) {
    const OpenTypeService& s = GetTypeService();
    registry::FontObject* sans = object("DejaVu Sans");
    ASSERT_NE(sans, nullptr);
    const std::vector<uint16_t> fi = glyphs(sans, "fi");
    // Two glyphs: the ring is the glyphs and the feature's substitution of them.
    auto ring = s.FeatureAlternates(sans, fi.data(), 2, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("liga"));
    // Entry 0 is the input itself and the alternates follow, so a size of 1 means there is nothing
    // to switch to.
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring[0], fi);
    EXPECT_EQ(ring[1], std::vector<uint16_t>{sans->glyphOfCharacter(0xFB01)});
    // One glyph that the feature's lookups do not cover: only the head.
    ring = s.FeatureAlternates(sans, fi.data(), 1, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("liga"));
    ASSERT_EQ(ring.size(), 1u);
    // DejaVu's 'aalt' offers U+0251 for 'a', and its 'salt' replaces 'a' by it and keeps 'f'.
    const std::vector<uint16_t> af = glyphs(sans, "af");
    // U+0251 is looked up through the character map, so the test does not depend on glyph numbers.
    const uint16_t alpha = sans->glyphOfCharacter(0x251);
    ring = s.FeatureAlternates(sans, af.data(), 1, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("aalt"));
    EXPECT_EQ(ring, (std::vector<std::vector<uint16_t>>{{af[0]}, {alpha}}));
    // The whole run comes back, not just the changed part: the a is replaced, and the f, which the
    // feature does not cover, is carried over in its place.
    EXPECT_EQ(s.ApplySingleFeature(sans, af.data(), 2, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("salt")),
              (std::vector<uint16_t>{alpha, af[1]}));
    // No change is reported as an empty vector and not as a copy of the input, so a caller must
    // keep its own glyphs in that case.
    EXPECT_TRUE(s.ApplySingleFeature(sans, fi.data(), 2, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish,
                                     fourCC("smcp"))
                    .empty())
        << "a feature the font lacks changes nothing";
}

// The reverse of substitution: what each feature's forward substitution makes, the
// search finds the input of again.
TEST_F(OpenTypeServiceTest, FeatureInputsUndoTheSubstitution) {
    const OpenTypeService& s = GetTypeService();
    registry::FontObject* sans = object("DejaVu Sans");
    registry::FontObject* serif = object("DejaVu Serif");
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(serif, nullptr);
    struct Case {
        const char* text;
        FourCharCode feature;
        const char* why;
    };
    // The \xA1 row relies on glyphs() reading bytes as unsigned character codes.
    const Case cases[] = {
        {"fi", fourCC("liga"), "a standard ligature of two"},
        {"ffl", fourCC("liga"), "of three, beside its two-glyph prefix 'ff'"},
        {"st", fourCC("dlig"), "a discretionary ligature"},
        {"J", fourCC("salt"), "a stylistic alternate that no character maps to"},
        {"\xA1", fourCC("case"), "a case form of the inverted exclamation mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint16_t> input = glyphs(sans, c.text);
        const std::vector<uint16_t> made = s.ApplySingleFeature(sans, input.data(), int32_t(input.size()),
                                                                kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, c.feature);
        // The search takes one output glyph, so each case must collapse to exactly one before
        // made[0] can stand for the whole result.
        ASSERT_EQ(made.size(), 1u);
        OpenTypeFeatureInput found;
        ASSERT_TRUE(s.FindFeatureInput(sans, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, c.feature, made[0], &found));
        // The search must return the complete input: for ffl that is f, f, l, and not the ff
        // ligature followed by l. The 0 says that no particular alternate has to be chosen.
        EXPECT_EQ(found, (OpenTypeFeatureInput{input, 0}));
        EXPECT_FALSE(s.FindFeatureInput(sans, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("smcp"), made[0],
                                        &found))
            << "a feature the font lacks makes nothing";
    }
    // A glyph that the feature keeps is no output of it.
    OpenTypeFeatureInput found;
    // An f begins several ligatures but is not made by any, so being an input of the feature does
    // not count as being its output.
    EXPECT_FALSE(s.FindFeatureInput(sans, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("liga"),
                                    glyphs(sans, "f")[0], &found));
    EXPECT_FALSE(s.FindFeatureInput(nullptr, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("liga"), 1, &found));

    // DejaVu Serif's 'aalt' offers two alternates for 'Eng': the second is alternate 2.
    const std::vector<uint16_t> eng = {serif->glyphOfCharacter(0x14A)};
    // The ring has three entries: Eng itself, then its two alternates at indices 1 and 2.
    const auto ring = s.FeatureAlternates(serif, eng.data(), 1, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish,
                                          fourCC("aalt"));
    ASSERT_EQ(ring.size(), 3u);
    ASSERT_TRUE(s.FindFeatureInput(serif, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("aalt"), ring[2][0],
                                   &found));
    // The second field names the alternate needed to get this glyph, 2 for ring[2]. For ring[1]
    // below it is 0 and not 1, so a ring index cannot be used in its place.
    EXPECT_EQ(found, (OpenTypeFeatureInput{eng, 2}));
    ASSERT_TRUE(s.FindFeatureInput(serif, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("aalt"), ring[1][0],
                                   &found));
    EXPECT_EQ(found, (OpenTypeFeatureInput{eng, 0})) << "the first alternate is what the feature switched on gives";
}

}  // namespace
