// The text state that text composition caches between runs: the key of the font it set
// last, the metrics block of that font and the values derived from them. Window thread
// only.
#pragma once

#include <cstdint>

#include "fonts/font_metrics.h"
#include "fonts/font_style_record.h"
#include "toolbox/types.h"

struct TextStateFontKey {
    int16_t documentIndex = -1;  // -1: nothing cached, the next use reloads
    int16_t font = 0;
    uint16_t style = 0;
    uint16_t verticalScale = 0;
    Fixed size = 0;
    Fixed magnification = 0;
    Fixed scale = 0x10000;
    Fixed deviceScale = 0x10000;
};

// The composition's text state as far as the font code fills and reads it.
struct CompositionTextState {
    int32_t nesting = 0;  // open while non-zero
    TextStateFontKey key;
    FontMetrics metrics{};
    Fixed magnification = 0;
    FontCharacterAttributes attributes;  // the current character attributes
    int16_t runValueA = 0, runValueB = 0;
    uint8_t runFlag = 0;
};

TextStateFontKey& textStateFontKey();
CompositionTextState& compositionTextState();
// Forces the text state to reload on its next use (a document was made or closed, or
// the preferences changed).
void invalidateTextCaches();
