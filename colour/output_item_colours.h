// The colour spaces in which the PostScript output writes an item's fill (one colour or a
// blend of two) and a picture box's picture colours, from the colours' output records,
// the colour-space stack and the output set-up in progress.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ColourTable;
class ItemObject;

// How the output writes one colour: the space to write it in, the model of the values
// written, the model the colour is defined in (Lab for colours kept as Lab), whether it
// is a spot, registration or multi-ink colour, whether its space was taken from the
// output, and whether it goes out as a device-N colour with values of another model.
#define OUTPUT_COLOUR_RECORD_FIELDS(FIELD)   \
    FIELD(space, 0, uint32_t, swap)          \
    FIELD(valueModel, 4, uint32_t, swap)     \
    FIELD(ownModel, 8, uint32_t, swap)       \
    FIELD(spot, 12, uint8_t, keep)           \
    FIELD(registration, 13, uint8_t, keep)   \
    FIELD(multiInk, 14, uint8_t, keep)       \
    FIELD(spaceFromOutput, 15, uint8_t, keep) \
    FIELD(deviceN, 16, uint8_t, keep)        \
    FIELD(reserved, 17, uint8_t[7], keep)
GALLEY_RECORD(OutputColourRecord, 24, OUTPUT_COLOUR_RECORD_FIELDS)

// The records of an item's colour and of its blend's second colour, the one whose space
// rules, the space to write in and the model of the values.
#define ITEM_COLOUR_SPACES_FIELDS(FIELD)          \
    FIELD(records, 0, OutputColourRecord[2], swap) \
    FIELD(ruling, 48, int32_t, swap)              \
    FIELD(space, 52, uint32_t, swap)              \
    FIELD(valueModel, 56, uint32_t, swap)         \
    FIELD(reserved, 60, uint32_t, swap)
GALLEY_RECORD(ItemColourSpaces, 64, ITEM_COLOUR_SPACES_FIELDS)

constexpr uint32_t kDeviceNSpace = fourCC("JDVN");
// Colour properties the output record reads.
constexpr uint32_t kSpotColourProperty = 1;
constexpr uint32_t kRegistrationColourProperty = 104;

// The output record of a colour at a shade; separations is 1 while plates are written.
void outputColourInfo(ColourTable* table, uint8_t separations, int16_t colourId, Fixed shade,
                      OutputColourRecord* out);

// The item's colours (its colour override's two, else its background alone) for the
// output in progress; a null table is the current document's. Without an item the
// spaces keep their zeros and JCMK values.
void itemColourSpaces(ColourTable* table, ItemObject* item, uint8_t mode, ItemColourSpaces* spaces);

// Whether the output set-up in progress writes separations; the output code installs
// the query, and without one none are written.
using OutputSeparationsQuery = bool (*)();
void setOutputSeparationsQuery(OutputSeparationsQuery query);
bool outputWritesSeparations();
// The space in which the box's picture colours are written; 0 without a box.
int32_t pictureColourSpace(ColourTable* table, ItemObject* pictureBox);
// The model of the values in which the box's picture colours are written (the same
// deciding colour as the space); 0 without a box.
uint32_t pictureColourModel(ColourTable* table, ItemObject* pictureBox);
