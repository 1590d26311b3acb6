// Blended box backgrounds written as PostScript: the box's fill area as the clip, the box's
// own frame (its top-left corner, through the item's transform) as the coordinate frame, the
// two end colours in the form the output colour space asks for (ps_colour_pairs: grey levels
// on plates and in grey output, the composite colour space's CMYK, RGB or Lab, or the inks of
// a blend with a named ink), then the blend itself: the blend module ('JVCB', message 34) may
// write it, else a built-in axial shading of the prolog (`shfill`) at the blend's angle.
// Window thread only.
#pragma once

#include <cstdint>

#include "colour/item_colour_targets.h"
#include "output/ps_colour_pairs.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class PostScriptCanvas;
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

// The box's background colour (colour 1) with its shade, the blend's flags word and the
// blend colour's shade.
struct BlendItemColours {
    int16_t colour1 = 0;
    uint16_t flags = 0;
    Fixed shade1 = 0, shade2 = 0;
};
BlendItemColours blendColoursOfItem(const ItemObject* item, const ItemBlendData& blend);

// The index of the add-on module that claimed the blends of the item being drawn; -1 (no
// module) unless item drawing sets it.
int16_t& blendModuleIndex();

// How the blend's colours go out: the kind (blendKindOfOutput), the colours' values in the
// model they are written in, the pair writer's form and the request's model. Kind 0 writes
// nothing.
struct BlendColourPlan {
    int32_t kind = 0;
    uint32_t valueModel = 0;    // the model of the values (0 for an ink set)
    uint32_t requestModel = 0;  // the request's model: JGRY, JRGB, JCMK, JDVN or the blend model
    uint32_t defaultModel = 0;  // the model the default procedure is chosen by (0: the grey one)
    bool namedForm = false, withSpace = false;
    uint16_t first[4] = {}, second[4] = {};
};
BlendColourPlan planBlendColours(int16_t colour1, Fixed shade1, int16_t colour2, Fixed shade2);
// Writes the plan's two colours.
void writeBlendColours(const BlendColourPlan& plan, int16_t colour1, Fixed shade1, int16_t colour2, Fixed shade2);

// Fills the zeroed request: the size rectangle's and blend data's references (lent by the
// caller), the plate, the separations byte, the named mark (the named form and a named ink,
// or the registration colour) and the model; the answer cleared.
void fillBlendRequest(BlendRequestBlock& block, uint32_t sizeRef, uint32_t blendRef, int16_t colour1, int16_t colour2,
                      uint32_t model, bool namedForm);
// Message 34 to the blend module ('JVCB'); its answer byte (1 when it wrote the blend).
uint8_t askBlendModule(BlendRequestBlock& block);
// Hook 34 to the module that owns the blend data, when it is loaded.
void callBlendOwner(uint32_t moduleId, BlendRequestBlock& block);
// The built-in blend procedure by model: JLAB 800/180; JRGB 800/161 with a named ink, else
// 800/160; JCMK 800/85 with a named ink, else 800/127; other models nothing. (Grey: 800/126.)
void psWriteDefaultBlendProc(uint32_t model, int16_t colour1, int16_t colour2);

// The blend's frame: its begin, a graphics state whose clip is the item's fill area (its
// outline moved in by the inset) and the box's own coordinate frame (its top-left corner of
// the bounds at the origin, through the item's transform). psBlend closes it.
void psBlendFrame(PostScriptCanvas& canvas, ItemObject* item, Fixed inset, const FixedRect& bounds);

// Writes the item's blended background through the device's PostScript canvas; false when
// the item has no blend of the program's own (or the canvas is another), and the background
// is drawn as the screen draws it.
bool psBlend(RenderDevice& device, ItemObject* item);
