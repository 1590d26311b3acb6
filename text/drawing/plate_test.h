// The separation plate that the output in progress writes, as the output code announces
// it, and whether a colour prints on it. The text drawing asks it of each run it draws on
// PostScript output. Program-wide; window thread only.
#pragma once

#include <cstdint>

class ColourTable;
class ItemObject;

// A spot plate names its colour; a process plate has the colour id -4 and the index of its
// ink (0 cyan, 1 magenta, 2 yellow, 3 black). plateKind is the program's plate kind, whose
// value 1 spares text of a two-bit style field of 2 the item's print test.
struct SeparationPlate {
    int16_t colourId = -4;
    int16_t processInk = -1;
    int16_t plateKind = 0;
    ColourTable* colours = nullptr;  // null: the current document's
};

void setSeparationPlate(const SeparationPlate& plate);
const SeparationPlate& separationPlate();
// Back to no plate (after the job, and between tests); the print test goes too.
void clearSeparationPlate();

// The item's print test on the plate in progress, asked with two values: 0 when the item
// prints. The output code installs it; without one every item prints.
using ItemPlatePrintTest = int32_t (*)(ItemObject* item, int32_t first, int32_t second);
void setItemPlatePrintTest(ItemPlatePrintTest test);
int32_t itemPlatePrintTest(ItemObject* item, int32_t first, int32_t second);

// Whether the colour prints on the plate in progress: a registration colour on every plate,
// a spot colour (or a mix of one spot ink) on its own plate, any other colour on the
// process plates of the inks it has a share of. False for a colour the table lacks.
bool colourPrintsOnPlate(int16_t colourId);
