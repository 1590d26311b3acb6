// The state of the Colours palette: the current target and style radio, the values shown
// for the current item, the blend-style popup and its list, and the row flags. The dialog
// code reads the state attached to the palette's dialog; the item colour code reads and
// writes the program-wide one. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

struct ColoursPaletteState {
    int32_t target = 15;       // 15 frame, 16 contents, 17 background, 25 picture background
    int32_t styleRadio = 18;   // 18 plain background, 19 blend; -1 when not applicable
    int16_t colourId = -4;
    uint32_t flags = 0;        // bit 0x80: the blend-style popup is enabled; 0x400: the None row of the list
    int32_t blendStyle = 0;    // the row of the blend-style popup
    Fixed shade = 0x10000;
    Fixed secondShade = 0x10000;
    Fixed angle = 0;
    // The codes of the blend-style popup's rows after row 0 (no blend).
    std::vector<int16_t> blendStyleCodes;
    // The radio button the palette shows selected (set when a command changes styleRadio).
    int16_t selectedRadio = 18;
};

// The palette's state; reset puts every field back to its start value.
ColoursPaletteState& coloursPaletteState();
void resetColoursPaletteState();
