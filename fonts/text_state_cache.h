// The text state that text composition caches between runs: the key of the last font
// looked up, with the document it was looked up for. Window thread only.
#pragma once

#include <cstdint>

struct TextStateFontKey {
    int16_t documentIndex = -1;  // -1: nothing cached, the next use reloads
};

TextStateFontKey& textStateFontKey();
// Forces the text state to reload on its next use (a document was made or closed, or
// the preferences changed).
void invalidateTextCaches();
