// The state of the Colours palette: the current target and style radio, the values shown
// for the current item, the blend-style popup and its list, and the row flags. The dialog
// code reads the state attached to the palette's dialog; the item colour code reads and
// writes the program-wide one. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class ItemObject;

// Flags of the state.
constexpr uint32_t kPaletteBlendStyleEnabled = 0x80;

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
    // What the palette computed the state for: the colour under its context menu, the kind
    // of selection (-1 no document, 0 no item, 1 to 7 the kinds of colours_palette.h), the
    // document and the item; the display resource of its contents target; the signature of
    // the colour list when the list was last filled and now.
    int16_t menuColourId = -4;
    int16_t selectionKind = -1;
    int16_t documentIndex = -1;
    ItemObject* item = nullptr;
    int32_t contentsIcon = 0;
    int32_t listSignatureShown = 0;
    int32_t listSignature = 0;
};

// The palette's state; reset puts every field back to its start value.
ColoursPaletteState& coloursPaletteState();
void resetColoursPaletteState();
