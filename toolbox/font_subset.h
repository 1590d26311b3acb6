// A face cut to some of its glyphs, for fonts that output downloads: a TrueType face with
// its glyph ids as they were (glyphs left out are empty), a CFF face's font program with
// its glyph names; hinting is dropped. Over HarfBuzz's subsetter.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace registry {
class FontObject;
}

struct FontSubset {
    std::vector<uint8_t> bytes;  // the subset as an sfnt
    uint32_t glyphCount = 0;
    uint32_t unitsPerEm = 1000;
    int16_t bounds[4] = {};  // xMin, yMin, xMax, yMax in font units
};

// The face's glyphs (glyph 0 always) as a subset; false when the face cannot be cut.
bool subsetFontGlyphs(const registry::FontObject& object, const std::set<uint16_t>& glyphs, FontSubset* out);

// The compact font program ('CFF ' table) of an OpenType CFF face cut to the glyphs (glyph
// 0 always); the glyphs are renumbered, their names kept. False when the face has no such
// table or cannot be cut.
bool subsetCffGlyphs(const registry::FontObject& object, const std::set<uint16_t>& glyphs,
                     std::vector<uint8_t>* cff);

// The face's PostScript name from its name table, else its own (a Type 1 face's FontName),
// else its full name.
std::string postScriptNameOfFace(const registry::FontObject& object);
