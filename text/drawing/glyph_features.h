// The OpenType features of a run drawn character by character: the tag list of the run's
// feature bits and, glyph by glyph, their substitution and positioning through the
// OpenType layout service (script 'latn', language 'ENG '). A run without tags, or whose
// font has no layout tables, never asks the service.
#pragma once

#include <cstdint>
#include <vector>

#include "text/drawing/glyph_runs.h"
#include "toolbox/types.h"

class GlyphFeatures {
public:
    // The tags of the attributes' feature bits, when OpenType is allowed and the font is
    // TrueType or OpenType with CFF outlines.
    GlyphFeatures(const FontCacheEntry* font, const CharacterAttributes& attributes, bool allowed);
    bool hasTags() const { return !tags_.empty(); }
    bool substitutes() const { return substitution_; }
    bool positions() const { return positioning_; }
    // The first glyph that the features substitute for the glyph, when any comes back.
    void substitute(const FontCacheEntry* font, uint16_t* glyph) const;
    // The glyph's offset and advance as the features position it (starting from offset 0
    // and its advance); true when positioning changed them.
    bool position(const FontCacheEntry* font, uint16_t glyph, Fixed* offset, Fixed* advance) const;

private:
    std::vector<FourCharCode> tags_;
    bool substitution_ = false;
    bool positioning_ = false;
};

// The glyphs that one feature turns the glyph into (empty when none).
std::vector<uint16_t> applySingleFeature(const FontCacheEntry* font, uint16_t glyph, FourCharCode feature);
