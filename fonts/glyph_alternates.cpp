/*
 * Works back from a glyph to the text and OpenType features that would produce it.
 * findGlyphAlternate builds a tag list, asks the type service for each tag which input glyphs give
 * the wanted glyph, and turns those glyphs back into 16-bit characters. Figure glyphs may take a
 * second lookup, because one figure style can be built on another. The caller owns the two Handles
 * it gets, and they are either both set or both null. apiFindGlyphAlternate checks the pointers
 * first, since the search writes through them unchecked.
 */
#include "fonts/glyph_alternates.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "toolbox/api_error.h"
#include "toolbox/char_classes.h"
#include "toolbox/font_registry.h"
#include "toolbox/opentype_service.h"

namespace {

constexpr FourCharCode kAccessAllAlternates = fourCC("aalt");
constexpr FourCharCode kStandardLigatures = fourCC("liga");
constexpr FourCharCode kDiscretionaryLigatures = fourCC("dlig");
constexpr FourCharCode kLiningFigures = fourCC("lnum");
constexpr FourCharCode kOldStyleFigures = fourCC("onum");
constexpr FourCharCode kProportionalFigures = fourCC("pnum");
constexpr FourCharCode kTabularFigures = fourCC("tnum");
constexpr FourCharCode kFigureStyles[] = {kTabularFigures, kProportionalFigures, kLiningFigures, kOldStyleFigures};
// A figure input counts as plain when it is one of these characters.
constexpr int32_t kPlainCharacterLimit = 127;

// Error-pair codes of the entry.
enum : int32_t {
    kNoCharacterOut = 9,
    kNoCharactersOut = 10,
    kNoTagsOut = 11,
    kNoCountOut = 12,
    kNoResultOut = 13,
};

// The 16-bit character of a glyph, -1 when it has none.
int32_t characterOf(const registry::FontObject* font, uint16_t glyph) {
    const int32_t c = font->characterOfGlyph(glyph);
    // Character 0 counts as none, as does anything above 0xFFFF, which would not fit the 16-bit
    // result.
    return c > 0 && c <= 0xFFFF ? c : -1;
}

// Looks at the first input glyph only. The limit is exclusive, so 126 is the highest code that
// passes; an empty input is not plain.
bool plainFigureInput(const registry::FontObject* font, const OpenTypeFeatureInput& input) {
    const int32_t c = input.glyphs.empty() ? -1 : characterOf(font, input.glyphs[0]);
    return c >= 0 && c < kPlainCharacterLimit;
}

// The new Handle belongs to the caller and is null when memory ran out. Its byte size is the only
// record of the number of values.
template <class T>
Handle handleOf(const std::vector<T>& values) {
    Handle h = HandleNew(int32_t(values.size() * sizeof(T)));
    if (h) std::memcpy(*h, values.data(), values.size() * sizeof(T));
    return h;
}

}  // namespace

bool isFigureStyleTag(FourCharCode tag) { return std::find(std::begin(kFigureStyles), std::end(kFigureStyles), tag) != std::end(kFigureStyles); }

std::vector<FourCharCode> glyphAlternateSearchList(FourCharCode preferred) {
    std::vector<FourCharCode> list;
    const bool first = preferred != 0 && preferred != kAccessAllAlternates;
    if (first) list.push_back(preferred);
    // A preferred tag from the usual list is skipped here so that it is not tried twice. One
    // outside that list makes the result 20 tags long instead of 19.
    for (FourCharCode tag : kGlyphAlternateFeatures)
        if (!first || tag != preferred) list.push_back(tag);
    return list;
}

bool findGlyphAlternate(const registry::FontObject* font, FourCharCode script, FourCharCode language,
                        uint16_t glyph, FourCharCode preferred, uint16_t* character, Handle* characters, Handle* tags,
                        int32_t* count) {
    *character = 0;
    *characters = Handle();
    *tags = Handle();
    *count = 0;
    std::vector<FourCharCode> list = glyphAlternateSearchList(preferred);
    const int32_t own = characterOf(font, glyph);
    const bool hasOwn = own >= 0;
    if (hasOwn) {
        *character = uint16_t(own);
        // A glyph that is typed as its own character is looked for only among ligatures,
        // unless its character is no text of its own.
        if (!CharIsUntypedCode(uint16_t(own))) {
            // Whichever ligature tag leads, the other one is second: no preference gives liga,
            // dlig and a preference for dlig gives dlig, liga. Two entries therefore hold just the
            // ligatures. With any other tag in front, such as smcp, nothing is searched.
            if (list[0] == kStandardLigatures || list[0] == kDiscretionaryLigatures)
                list.resize(2);
            else
                list.clear();
        }
    }
    const OpenTypeService& service = GetTypeService();
    OpenTypeFeatureInput input;
    FourCharCode found = 0, second = 0;
    for (FourCharCode tag : list) {
        OpenTypeFeatureInput candidate;
        if (!service.FindFeatureInput(font, script, language, tag, glyph, &candidate)) continue;
        input = std::move(candidate);
        found = tag;
        *count = input.alternate;
        // Index 0 means that switching the feature on is enough, so the search ends. A hit with
        // another index is kept while later tags are tried, and a later hit replaces it.
        if (input.alternate == 0) break;
    }
    if (!found) return hasOwn;
    if (isFigureStyleTag(found) && !plainFigureInput(font, input)) {
        // Another figure style may make the glyph from a plain digit; else the glyph is a
        // style of a figure that the other pair of styles makes from one.
        bool replaced = false;
        for (FourCharCode tag : kFigureStyles) {
            OpenTypeFeatureInput other;
            if (tag == found || !service.FindFeatureInput(font, script, language, tag, glyph, &other) ||
                !plainFigureInput(font, other))
                continue;
            input = std::move(other);
            found = tag;
            *count = input.alternate;
            replaced = true;
            break;
        }
        // The pair is taken from the other axis. If tnum made the glyph from an old-style 3 that
        // has no plain character, lnum and then onum are asked for that input glyph; when onum
        // makes it from a plain 3, the text becomes 3 and the tags tnum, onum. The count stays
        // that of the first feature.
        const bool spacing = found == kTabularFigures || found == kProportionalFigures;
        const FourCharCode pair[2] = {spacing ? kLiningFigures : kTabularFigures,
                                      spacing ? kOldStyleFigures : kProportionalFigures};
        for (int i = 0; i < 2 && !replaced; ++i) {
            OpenTypeFeatureInput base;
            if (!service.FindFeatureInput(font, script, language, pair[i], input.glyphs[0], &base)) continue;
            input = std::move(base);
            second = pair[i];
            break;
        }
    }
    std::vector<uint16_t> text;
    for (uint16_t g : input.glyphs) {
        const int32_t c = characterOf(font, g);
        // An input that is no text cannot be typed.
        if (c < 0 || CharIsUntypedCode(uint16_t(c))) {
            *count = 0;
            // Both Handles are still null here, so a single input that cannot be typed makes the
            // whole search come back as not found.
            return hasOwn;
        }
        text.push_back(uint16_t(c));
    }
    std::vector<FourCharCode> used{found};
    if (second) used.push_back(second);
    *characters = handleOf(text);
    *tags = handleOf(used);
    // When either allocation failed, both are dropped, so the caller never sees characters without
    // their tags.
    if (!*characters || !*tags) {
        HandleDisposeClear(characters);
        HandleDisposeClear(tags);
        *count = 0;
    }
    return hasOwn;
}

// A return of 0 means only that the pointers were good. Whether an alternate was found shows in
// the characters and tags Handles; result tells whether the glyph has a character of its own.
int32_t apiFindGlyphAlternate(registry::FontObject* font, FourCharCode script, FourCharCode language, uint16_t glyph,
                              FourCharCode preferred, uint16_t* character, Handle* characters, Handle* tags,
                              int32_t* count, uint8_t* result) {
    ApiCall call;
    if (!font) return call.fail(kApiNoObject);
    if (!character) return call.fail(kNoCharacterOut);
    if (!characters) return call.fail(kNoCharactersOut);
    if (!tags) return call.fail(kNoTagsOut);
    if (!count) return call.fail(kNoCountOut);
    if (!result) return call.fail(kNoResultOut);
    *result = findGlyphAlternate(font, script, language, glyph, preferred, character, characters, tags, count);
    return 0;
}
