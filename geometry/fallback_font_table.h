// The program-wide table of the five fallback fonts that text composition and the font
// cache turn to when a character's font has no glyph for it; filled by the preference
// loading, read by the glyph fallback.
#pragma once

#include <cstdint>

struct FallbackFontTable {
    static constexpr int kGroups = 5;
    static constexpr int32_t kNoFont = -1;
    int32_t fonts[kGroups] = {kNoFont, kNoFont, kNoFont, kNoFont, kNoFont};
};

// The table, made on the first call (null when it cannot be made); deleted at exit.
FallbackFontTable* fontIdCache();
// The exit clean-up: deletes the table and clears the global.
void disposeFallbackFontTable();
