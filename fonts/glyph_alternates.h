// Finding how a glyph is typed: the characters and the OpenType feature that produce a
// glyph chosen by the user or a module, so that it can be set as ordinary text with the
// feature on. The search lists and the add-on entry over it.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

namespace registry {
class FontObject;
}

// The features searched, in their usual order.
inline constexpr FourCharCode kGlyphAlternateFeatures[] = {
    fourCC("liga"), fourCC("dlig"), fourCC("dnom"), fourCC("numr"), fourCC("sinf"), fourCC("smcp"), fourCC("sups"),
    fourCC("swsh"), fourCC("titl"), fourCC("tnum"), fourCC("pnum"), fourCC("lnum"), fourCC("onum"), fourCC("case"),
    fourCC("c2sc"), fourCC("hist"), fourCC("ornm"), fourCC("salt"), fourCC("zero"),
};
static_assert(std::size(kGlyphAlternateFeatures) == 19);

// The figure styles: tabular and proportional, lining and old-style.
bool isFigureStyleTag(FourCharCode tag);

// The features in the order they are tried: the preferred one first (unless it is 0 or
// 'aalt'), then the others in their usual order.
std::vector<FourCharCode> glyphAlternateSearchList(FourCharCode preferred);

// Finds the characters and features that give the glyph in the font for the script and
// language. character gets the glyph's own character (0 when it has none, or one beyond
// 16 bits). When found, characters gets a new Handle of the 16-bit characters, tags a
// Handle of the feature tags (the found one, then a figure style it is built on), and
// count the index of the glyph among the alternates that the feature offers for them (0
// when the feature switched on gives it); otherwise both Handles are null. Answers whether
// the glyph has a character of its own.
bool findGlyphAlternate(const registry::FontObject* font, FourCharCode script, FourCharCode language,
                        uint16_t glyph, FourCharCode preferred, uint16_t* character, Handle* characters, Handle* tags,
                        int32_t* count);

// The add-on entry: 4 font null; 9 character out null; 10 characters, 11 tags, 12 count,
// 13 result pointer null; otherwise result = findGlyphAlternate.
int32_t apiFindGlyphAlternate(registry::FontObject* font, FourCharCode script, FourCharCode language, uint16_t glyph,
                              FourCharCode preferred, uint16_t* character, Handle* characters, Handle* tags,
                              int32_t* count, uint8_t* result);
