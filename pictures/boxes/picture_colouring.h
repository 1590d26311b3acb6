// The box's picture settings applied to its picture data before a preview is drawn: a
// bilevel picture gets the mode word that tells the drawing how to treat its two colours,
// a grey picture's levels become a blend between the picture colour and the background,
// a colour picture's colours go through the display conversion; afterwards everything is
// put back. Pictures are also turned black and white through a luminance window. The box's
// cached display kind lives here too. One preparation and one threshold at a time, on the
// window thread.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class ItemObject;
class PictureBoxItem;

// What a preparation or threshold keeps (program-wide).
struct ColouringState {
    uint8_t running = 0;  // a preparation is in progress
    uint8_t applied = 0;  // the bilevel colours were applied
    ItemObject* box = nullptr;
    Handle savedData;  // a full copy of the picture data, and the record it belongs to
    Handle savedFor;
    Handle savedTable;           // the colour table before the preparation
    Handle savedThresholdTable;  // the colour table before a threshold
    int16_t kind = 0;            // the colour kind being prepared
};
extern ColouringState pictureColouring;

// The box's display kind (0 to 5, a PictureColourKind), worked out and kept on first use.
int16_t pictureDisplayKind(PictureBoxItem& box);

// Preparation flags.
constexpr int32_t kColourNoneAsTransparent = 0x1;  // a colour of none (or shade 0) drops the ink
constexpr int32_t kColourGreyAsBlackWhite = 0x2;
// Prepares the record (or the box's own data) for drawing; 0 or a memory error.
int16_t preparePictureColouring(ItemObject* box, Handle record, int32_t flags, bool convert);
// Puts the data back as it was before the preparation.
int16_t finishPictureColouring(Handle record);
// Begins (or ends) turning the data black and white: luminance inside the window around
// the colour's (white when null) becomes white, outside black.
int16_t thresholdPictureColours(Handle record, const uint16_t* colour, int32_t tolerance, bool begin);
void thresholdRgbRow(uint8_t* triplets, int32_t count, uint32_t low, uint32_t high);
// 256 red-green-blue entries (768 bytes) from the first colour to the second (three
// 16-bit components each); with invert, from the second to the first. A bilevel ramp has
// two levels.
void buildShadeRamp(const uint16_t first[3], const uint16_t second[3], bool invert, int16_t colourKind,
                    uint8_t* ramp);
// (2 x red + 5 x green + blue) / 8 of three 16-bit components.
uint16_t rgbGreyLevel(const uint16_t rgb[3]);
