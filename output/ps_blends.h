// Blended box backgrounds written as PostScript: the box's fill area as the clip, the box's
// own frame (its top-left corner, through the item's transform) as the coordinate frame, the
// two end colours in the form the job's colours take (grey levels on plates and in grey
// output, the composite colour space's CMYK, RGB or grey, or the inks of a blend with a named
// ink), then the blend itself: the blend module ('JVCB', message 34) may write it, else a
// built-in axial shading of the prolog (`shfill`) at the blend's angle. Window thread only.
#pragma once

#include <cstdint>

#include "colour/item_colour_targets.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class RenderDevice;

// Message 34 to the blend module: the request block (28 bytes, zeroed). The size rectangle
// (four 16-bit values in whole points: left, top, right, bottom at the origin) and the blend
// data go as lent references.
#define BLEND_REQUEST_FIELDS(FIELD)           \
    FIELD(zero0, 0, uint32_t, swap)           \
    FIELD(zero4, 4, uint32_t, swap)           \
    FIELD(sizeRect, 8, uint32_t, swap)        \
    FIELD(blendRecord, 12, uint32_t, swap)    \
    FIELD(plateColour, 16, int32_t, swap)     \
    FIELD(separations, 20, uint8_t, keep)     \
    FIELD(zero21, 21, uint8_t, keep)          \
    FIELD(namedInks, 22, uint8_t, keep)       \
    FIELD(answered, 23, uint8_t, keep)        \
    FIELD(model, 24, uint32_t, swap)
GALLEY_RECORD(BlendRequestBlock, 28, BLEND_REQUEST_FIELDS)
struct BlendSizeRect {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};
constexpr int16_t kBlendModuleMessage = 34;
constexpr uint32_t kBlendModuleCode = fourCC("JVCB");

// The colour form the blend's colours are written in, and its default procedure: 800/126
// grey, 800/160 RGB, 800/127 CMYK.
enum class BlendColourKind { grey, rgb, cmyk };

// The two end colours as the job writes them (components as 16-bit values; a grey is its
// level, 65535 white). First the box's background colour, then the blend's colour; "no
// colour" (-3, or none) is the paper. The form is the job's: grey inks on plates and in grey
// output (`psGreyInkOf`), else its options' CMYK or RGB of the colours' display values, as the
// page's fills take them.
struct BlendColours {
    BlendColourKind kind = BlendColourKind::grey;
    uint16_t first[4] = {}, second[4] = {};
};
BlendColours blendColoursOf(const ItemObject* item, const ItemBlendData& blend);

// Writes the item's blended background through the device's PostScript canvas; false when
// the item has no blend of the program's own (or the canvas is another), and the background
// is drawn as the screen draws it.
bool psBlend(RenderDevice& device, ItemObject* item);
