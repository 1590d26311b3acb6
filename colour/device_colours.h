// Colours and pens in double precision for drawing items on a device: made from a colour
// of a table (for the display or the current output colour space), from a 16-bit RGB
// triple, from the window system's highlight colour or from add-on modules (hook 315).
// Each maker allocates with new; the caller owns the record and deletes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class ColourTable;
class ItemObject;

// The opacity that a Fixed opacity of 1.0 (0x10000) maps to; 0 is transparent.
constexpr double kFullOpacity = 1.0;

// Red, green and blue from 0 to 255, and the opacity.
struct DeviceColour {
    double red = 0, green = 0, blue = 0, alpha = 0;
};

// A colour with a line width in canvas units; the words after it belong to the graphics
// layer's pen, and every pen made here leaves them 0.
struct DevicePen {
    DeviceColour colour;
    double width = 0;
    void* layerData = nullptr;
    uint32_t layerWord = 0;
    uint16_t layerShort = 0;
    double layerValue = 0.0;
};

// Each component becomes component / 65535 x 255; alpha is kept as it is.
void deviceColourFromRGB16(DeviceColour* colour, uint16_t red, uint16_t green, uint16_t blue, double alpha);

// The colour converted to RGB for the colour space at the shade, with alpha opacity / 65536
// x full opacity. A failed conversion leaves the triple as the converter left it (black
// when it left nothing). Null only when memory runs out.
DeviceColour* deviceColourForColourId(ColourTable* table, int16_t colourId, uint32_t colourSpace, Fixed shade,
                                      Fixed opacity);
// The same in the current output colour space while the drawing is for output (drawingTarget
// above 0, or a device that is not PostScript), or while the space's model is plain RGB;
// else in the display space. Item drawers take their background, frame and text colours so.
DeviceColour* deviceColourInOutputSpace(ColourTable* table, int16_t colourId, Fixed shade, Fixed opacity);

// A colour of a port for text and rules drawn on it: the colour at the shade as
// deviceColourInOutputSpace makes it, from the current document's table when none is
// given; without a table or a colour (a failed conversion), a grey of the shade.
ColorRef portColourForDrawing(ColourTable* table, int16_t colourId, Fixed shade);
// The same conversion without the grey: false (out untouched) when there is no table or
// the colour does not convert.
bool convertColourForDrawing(ColourTable* table, int16_t colourId, Fixed shade, ColorRef* out);

// Hook 315: the highlight colour of an item, which modules may supply.
constexpr int16_t hookItemHighlightColour = 315;
#pragma pack(push, 1)
struct ItemHighlightColourBlock {
    uint32_t zero[2];
    uint32_t item;      // the item's object reference
    uint16_t answered;  // a module sets it non-zero when it supplies the colour
    uint16_t fill;
    double red, green, blue, alpha;
};
#pragma pack(pop)
static_assert(sizeof(ItemHighlightColourBlock) == 48);
static_assert(offsetof(ItemHighlightColourBlock, answered) == 12);
static_assert(offsetof(ItemHighlightColourBlock, red) == 16);
static_assert(offsetof(ItemHighlightColourBlock, alpha) == 40);

// The default highlight: a light blue at full opacity, drawn two canvas units wide.
constexpr uint16_t kDefaultHighlightRGB[3] = {0x3333, 0x9999, 0xFFFF};
constexpr double kDefaultHighlightWidth = 2.0;

// What a module answers through hook 315, else the default highlight colour.
DeviceColour* itemHighlightColour(const ItemObject* item);
DevicePen* itemHighlightPen(const ItemObject* item);
// The window system's selection highlight colour (its colour number 13) with the alpha.
DeviceColour* systemHighlightDeviceColour(double alpha);
// Paper white with the given alpha.
DeviceColour* fixedDeviceColour(double alpha);

// The value truncated towards zero, plus 1 when the fraction left is above one half, minus
// 1 when it is at or below minus one half: the nearest integer, a positive half going
// down. A value beyond 16 bits, or not a number, is an error: answers false and leaves out
// alone.
bool roundToShort(double value, int16_t* out);
// Rounds each value by roundToShort into out in the order given. A value beyond 16 bits
// is an error: answers false and leaves out alone.
bool roundQuadToShorts(double a, double b, double c, double d, int16_t* out);
