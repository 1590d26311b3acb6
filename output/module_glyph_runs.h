// What modules hand a job's glyph collection: a run of glyphs in one font, and the fonts
// of a metafile picture.
#pragma once

#include <cstdint>
#include <vector>

class GlyphCollection;
class ItemObject;
struct FontKey;

// A module's run of glyphs in one font: each glyph with its character as a primary use.
struct GlyphRun {
    const uint16_t* glyphs = nullptr;
    uint16_t count = 0;
    const uint16_t* characters = nullptr;
    int16_t font = 0;
    int16_t style = 0;
    uint16_t encodingFirst = 0, encodingSecond = 0;
};
void addGlyphRun(const GlyphRun& run, GlyphCollection& collection);

// The font keys {font, style} of what the metafile picture uses, in the collection's order,
// appended to keys: the installed metafile collector fills a collection of its own (none
// installed: no keys). Error pair: 4 for a null picture.
int32_t fontsOf(ItemObject* picture, std::vector<FontKey>& keys);
