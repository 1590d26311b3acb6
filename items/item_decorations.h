// Decorations: shapes that add-on modules attach to an item, drawn with the item's
// highlight pen below the item (the "before" pass) or above it (the "after" pass), or
// drawn by their module (message 717). Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/shape_handle.h"
#include "toolbox/types.h"

class ItemObject;
class RenderDevice;
struct DevicePen;
struct FixedMatrix;

// Decoration flags.
enum : uint32_t {
    kDecorationModuleDraws = 0x1,      // the module draws it
    kDecorationModuleMessage = 0x2,    // the module draws it, told by message 717
    kDecorationBefore = 0x4,           // drawn in the "before" pass
    kDecorationNotAfter = 0x8,         // not drawn in the "after" pass
    kDecorationFromBoundsCorner = 0x20,  // coordinates from the top-left of the item's bounds
};
// Decoration shape kinds.
enum : uint8_t {
    kDecorationRectangle = 5,
    kDecorationRoundedCorners = 6,
    kDecorationBevelledCorners = 8,
    kDecorationOval = 9,
    kDecorationNone = 10,
    kDecorationFreeShape = 11,
};
// The passes of drawItemDecorations.
constexpr int32_t kDecorationPassAfter = 0, kDecorationPassBefore = 1;

// Message 717 (decorationDrawnByModule): the module draws its decoration.
constexpr int16_t kMessageDrawDecoration = 717;
#pragma pack(push, 1)
struct DecorationDrawnBlock {
    uint32_t unused0, unused1, unused2;
    uint32_t item;    // object reference of the item
    uint32_t device;  // object reference of the drawer's RenderDevice
    uint32_t value;   // the decoration's value
    uint32_t unused6;
};
#pragma pack(pop)
static_assert(sizeof(DecorationDrawnBlock) == 28);

// One decoration: its module, the rectangle of kinds 5 to 9 (left, top, right, bottom, in
// points) with the corner size of kinds 6 to 8 (as an item's outline keeps it), the free
// shape of kind 11 (the shape's bytes), flags, kind and the module's value.
struct ItemDecoration {
    uint32_t moduleId = 0;
    Fixed rect[4] = {};
    Fixed cornerSize = 0;
    std::vector<uint8_t> shape;
    uint32_t flags = 0;
    uint8_t kind = kDecorationNone;
    uint32_t value = 0;
};

// Appends a decoration to the item's list; a kind-11 decoration keeps a copy of the shape.
void addItemDecoration(ItemObject* item, const ItemDecoration& decoration, ShapeHandle shape = nullptr);
// The item's decorations in list order for the pass (kDecorationPassBefore or ...After),
// stroked with the item's highlight pen on the device's canvas; those the module draws
// are not, and with flag 0x2 their module hears message 717. False when a module deleted
// the item during its message: the pass stops there, and the caller must not touch the item.
bool drawItemDecorations(RenderDevice& device, ItemObject* item, int32_t pass);
// One decoration shape stroked on the device's canvas with the pen's colour and width (in
// device pixels), through the transform when one is given; kinds 6 to 8 are the corner
// shapes of items of those shape codes; kind 10 and kinds outside 5 to 11 draw nothing.
void drawDecorationShape(RenderDevice& device, const FixedMatrix* transform, const ItemDecoration& decoration,
                         const DevicePen& pen);
