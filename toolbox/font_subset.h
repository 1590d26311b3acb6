// A face cut to some of its glyphs, for fonts that output downloads: the glyph ids stay
// as they were (glyphs left out are empty), hinting is dropped. Over HarfBuzz's subsetter.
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

// The face's PostScript name from its name table, its full name when it has none.
std::string postScriptNameOfFace(const registry::FontObject& object);
