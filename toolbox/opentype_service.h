// The OpenType layout service: table and feature tests of a font's layout tables, glyph
// substitution, positioning and alternates, over HarfBuzz. One program-wide service,
// reached through GetTypeService; it keeps no state between calls. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

namespace registry {
class FontObject;
}

// Script and language tags, as four-character codes (fourCC).
constexpr FourCharCode kOpenTypeScriptLatin = fourCC("latn");
constexpr FourCharCode kOpenTypeLanguageEnglish = fourCC("ENG ");
constexpr FourCharCode kOpenTypeLanguageDefault = fourCC("DFLT");

// One glyph of a substitution's output. source is the index of the first input glyph it
// comes from; components the number of input glyphs it stands for (1 for a glyph replaced
// or kept, 2 or more for a ligature, 0 for a further glyph of a one-to-many substitution,
// which follows its source's first output glyph).
struct OpenTypeGlyph {
    uint16_t glyph = 0;
    uint16_t components = 1;
    int32_t source = 0;
    bool operator==(const OpenTypeGlyph&) const = default;
};

// The position of one glyph, in 16.16 points at the font object's horizontal size: its
// baseline offset (positive moves it down) and its advance.
// What a feature's substitutions make a glyph from: the input glyphs, and the 1-based
// index of the glyph among the alternates of the input (0 when switching the feature on
// for the input gives the glyph itself).
struct OpenTypeFeatureInput {
    std::vector<uint16_t> glyphs;
    int32_t alternate = 0;
    bool operator==(const OpenTypeFeatureInput&) const = default;
};

struct OpenTypePosition {
    Fixed offset = 0;
    Fixed advance = 0;
    bool operator==(const OpenTypePosition&) const = default;
};

class OpenTypeService {
public:
    OpenTypeService();
    ~OpenTypeService();
    OpenTypeService(const OpenTypeService&) = delete;
    OpenTypeService& operator=(const OpenTypeService&) = delete;

    // Whether the font has a glyph substitution ('GSUB') or positioning ('GPOS') table.
    bool HasSubstitutionTable(const registry::FontObject* font) const;
    bool HasPositioningTable(const registry::FontObject* font) const;
    // Whether the font offers the feature for the script and language, in either table.
    // A script the font lacks falls back to its default script; the language 'DFLT' (or
    // one the script lacks) is the script's default language.
    bool HasFeature(const registry::FontObject* font, FourCharCode script, FourCharCode language,
                    FourCharCode feature) const;
    // The same test in the substitution table alone, and in the positioning table alone.
    bool HasSubstitutionFeature(const registry::FontObject* font, FourCharCode script, FourCharCode language,
                                FourCharCode feature) const;
    bool HasPositioningFeature(const registry::FontObject* font, FourCharCode script, FourCharCode language,
                               FourCharCode feature) const;

    // Substitutes the glyphs by the features named (and no others): out gets the glyphs in
    // order with their sources and component counts. False, with out empty, when the font
    // has no layout tables or an argument is bad.
    bool ApplySubstitutionFeatures(const registry::FontObject* font, const uint16_t* glyphs, int32_t count,
                                   FourCharCode script, FourCharCode language, const std::vector<FourCharCode>& features,
                                   std::vector<OpenTypeGlyph>* out) const;
    // As ApplySubstitutionFeatures, and each glyph of a word (a stretch of letters and
    // marks) also gets the positional form of its place: 'isol' alone, else 'init', 'medi'
    // or 'fina'.
    bool ApplyPositionalSubstitution(const registry::FontObject* font, const uint16_t* glyphs, int32_t count,
                                     FourCharCode script, FourCharCode language,
                                     const std::vector<FourCharCode>& features, std::vector<OpenTypeGlyph>* out) const;
    // Positions the glyphs by those of the features named that the positioning table has
    // (and no others): out gets in's positions
    // with the features' adjustments added. A horizontal placement of a glyph moves the
    // advance of the glyph before it. Answers whether any position changed; in and out may
    // be the same array.
    bool ApplyPositioningFeatures(const registry::FontObject* font, const uint16_t* glyphs, int32_t count,
                                  const OpenTypePosition* in, OpenTypePosition* out, FourCharCode script,
                                  FourCharCode language, const std::vector<FourCharCode>& features) const;
    // The glyphs as the one feature substitutes them; empty when it changes nothing.
    std::vector<uint16_t> ApplySingleFeature(const registry::FontObject* font, const uint16_t* glyphs, int32_t count,
                                             FourCharCode script, FourCharCode language, FourCharCode feature) const;
    // The ring of alternates that the feature offers for the glyphs: first the glyphs
    // themselves, then for one glyph each alternate of the feature's alternate lookups in
    // order, else the feature's substitution of the glyphs. Only the head when the feature
    // offers nothing.
    std::vector<std::vector<uint16_t>> FeatureAlternates(const registry::FontObject* font, const uint16_t* glyphs,
                                                         int32_t count, FourCharCode script, FourCharCode language,
                                                         FourCharCode feature) const;

    // The input that the feature turns into the glyph, for the script and language: a glyph
    // that the feature replaces by it, or one that offers it among its alternates, or a
    // sequence of up to four glyphs that the feature joins into it. False when the feature
    // makes the glyph from nothing.
    bool FindFeatureInput(const registry::FontObject* font, FourCharCode script, FourCharCode language,
                          FourCharCode feature, uint16_t glyph, OpenTypeFeatureInput* out) const;

private:
    bool substitute(const registry::FontObject* font, const uint16_t* glyphs, int32_t count, FourCharCode script,
                    FourCharCode language, const std::vector<FourCharCode>& features, bool positional,
                    std::vector<OpenTypeGlyph>* out) const;
    struct State;
    State* state_;
};

OpenTypeService& GetTypeService();
