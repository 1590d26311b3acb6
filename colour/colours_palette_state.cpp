/*
 * Keeps one shared palette state; a reset overwrites it in place, so references stay valid.
 */
#include "colour/colours_palette_state.h"

namespace {
ColoursPaletteState paletteState;
}

ColoursPaletteState& coloursPaletteState() { return paletteState; }

void resetColoursPaletteState() { paletteState = ColoursPaletteState{}; }
