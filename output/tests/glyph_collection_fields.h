// Test help: everything a glyph collection keeps, as text, so that two collections made
// different ways compare field by field.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "output/glyph_collection.h"

// Everything a collection keeps, its lists' entries as a sorted multiset (their order of
// equal first halves is the sort's).
inline std::string collectionFields(GlyphCollection& c) {
    std::string out;
    for (auto& [order, entry] : c.entries()) {
        out += "font " + std::to_string(order.key.font) + "/" + std::to_string(order.key.style) +
               (order.technologyNonZero ? " t" : "") + " uses " + std::to_string(entry->useCount) + "\n";
        for (auto [glyph, character] : entry->glyphCharacters)
            out += " glyph " + std::to_string(glyph) + "=" + std::to_string(character) + "\n";
        for (bool primary : {true, false})
            for (auto& [style, glyphs] : primary ? entry->primaryStyles : entry->secondaryStyles) {
                out += std::string(primary ? " primary " : " secondary ") + std::to_string(style) + " total " +
                       std::to_string(glyphs.total) + "\n";
                for (auto& [encoding, list] : glyphs.encodings) {
                    std::vector<GlyphUse> entries = list.entries();
                    std::sort(entries.begin(), entries.end(), [](GlyphUse a, GlyphUse b) {
                        return a.first != b.first ? a.first < b.first : a.second < b.second;
                    });
                    out += "  list " + std::to_string(encoding.first) + ":" + std::to_string(encoding.second) + " uses " +
                           std::to_string(list.uses) + " size " + std::to_string(list.size()) + ":";
                    // A long list by its runs of equal entries.
                    for (size_t i = 0; i < entries.size();) {
                        size_t j = i;
                        while (j < entries.size() && entries[j] == entries[i]) ++j;
                        out += " " + std::to_string(j - i) + "x{" + std::to_string(entries[i].first) + "," +
                               std::to_string(entries[i].second) + "}";
                        i = j;
                    }
                    out += "\n";
                }
            }
    }
    return out;
}
