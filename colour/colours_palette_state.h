// The colour fields of the Colours palette that the item colour code reads and writes: the
// current target and style radio, the values shown for the current item, the blend-style
// popup and its list, and the row flags. One program-wide state, which the palette owns
// while it is open. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

struct ColoursPaletteState {
    int16_t target = 15;       // 15 frame, 16 contents, 17 background, 25 picture background
    int16_t styleRadio = 18;   // 18 plain background, 19 blend
    int16_t colourId = -4;
    Fixed shade = 0x10000;
    Fixed secondShade = 0x10000;
    Fixed angle = 0;
    int16_t blendStyle = 0;    // the row of the blend-style popup
    uint32_t flags = 0;        // bit 0x400: the None row of the list
    // The codes of the blend-style popup's rows after row 0 (no blend).
    std::vector<int16_t> blendStyleCodes;
    // The radio button the palette shows selected (set when a command changes styleRadio).
    int16_t selectedRadio = 18;
};

// The palette's state; reset puts every field back to its start value.
ColoursPaletteState& coloursPaletteState();
void resetColoursPaletteState();
