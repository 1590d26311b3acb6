/*
 * Turns the feature bits of a run into a tag list once, in the constructor, then hands single
 * glyphs with that list to the OpenType service. The two table flags set there gate substitute and
 * position, so a run that leaves the constructor early passes its glyphs through unchanged.
 * applySingleFeature stands apart and asks for one given feature.
 */
#include "text/drawing/glyph_features.h"

#include "fonts/font_cache_entry.h"
#include "text/composition/opentype_features.h"
#include "toolbox/font_registry.h"
#include "toolbox/opentype_service.h"

GlyphFeatures::GlyphFeatures(const FontCacheEntry* font, const CharacterAttributes& attributes, bool allowed) {
    const registry::FontObject* object = font ? font->fontObject() : nullptr;
    if (!allowed || !object) return;
    const int16_t technology = object->technologyKind();
    if (technology != kFontTechnologyTrueType && technology != kFontTechnologyOpenTypeCff) return;
    tags_ = OpenTypeFeatureSet(attributes.openTypeFeatures).tags();
    if (tags_.empty()) return;
    // Reached only with at least one tag, so a flag that is true implies a non-empty list for the
    // service calls below.
    substitution_ = GetTypeService().HasSubstitutionTable(object);
    positioning_ = GetTypeService().HasPositioningTable(object);
}

void GlyphFeatures::substitute(const FontCacheEntry* font, uint16_t* glyph) const {
    if (!substitution_ || !font || !font->fontObject() || !glyph) return;
    std::vector<OpenTypeGlyph> out;
    if (GetTypeService().ApplySubstitutionFeatures(font->fontObject(), glyph, 1, kOpenTypeScriptLatin,
                                                   kOpenTypeLanguageEnglish, tags_, &out) &&
        !out.empty())
        *glyph = out.front().glyph;
}

bool GlyphFeatures::position(const FontCacheEntry* font, uint16_t glyph, Fixed* offset, Fixed* advance) const {
    if (!positioning_ || !font || !font->fontObject()) return false;
    const OpenTypePosition in{0, font->glyphWidth(glyph)};
    // Starting out equal to in makes an untouched result compare equal; position then answers
    // false and leaves offset and advance unwritten, so the caller must supply its own width.
    OpenTypePosition out = in;
    if (!GetTypeService().ApplyPositioningFeatures(font->fontObject(), &glyph, 1, &in, &out, kOpenTypeScriptLatin,
                                                   kOpenTypeLanguageEnglish, tags_) ||
        out == in)
        return false;
    *offset = out.offset;
    *advance = out.advance;
    return true;
}

std::vector<uint16_t> applySingleFeature(const FontCacheEntry* font, uint16_t glyph, FourCharCode feature) {
    if (!font || !font->fontObject()) return {};
    return GetTypeService().ApplySingleFeature(font->fontObject(), &glyph, 1, kOpenTypeScriptLatin,
                                               kOpenTypeLanguageEnglish, feature);
}
