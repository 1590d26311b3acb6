// Regions that add-on modules attach to a picture box's picture (each owned by a module,
// with its colour and shape in the picture's own coordinates) and their drawing over the
// picture: stroked in their colour, the selected region left to its module, the part of
// each inside the picture's selection filled on the screen; hooks 371 to 374 around it.
// The region lists are the modules' (kept here for each box until it goes); window thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class PictureBoxItem;
class RenderDevice;

// A region list: the selected region's id at 4, the region count at 16 and from 20 one
// 60-byte entry a region (the owning module's id, the region's id, its colour as three
// 16-bit components, its shape Handle at 44). Other bytes are the modules' own.
#pragma pack(push, 1)
struct PictureRegionListHead {
    uint32_t reserved;
    uint32_t selectedRegion;
    uint8_t unused[8];
    uint16_t count;
    uint16_t padding;
};
struct PictureRegionEntry {
    uint32_t moduleId;
    uint32_t regionId;
    uint16_t colour[3];
    uint8_t unused[30];
    uint32_t shape;  // ShapeHandle reference
    uint8_t unusedEnd[12];
};
#pragma pack(pop)
static_assert(sizeof(PictureRegionListHead) == 20);
static_assert(offsetof(PictureRegionListHead, count) == 16);
static_assert(sizeof(PictureRegionEntry) == 60);
static_assert(offsetof(PictureRegionEntry, shape) == 44);

// Hooks around the regions of a picture box, their blocks zeroed first.
constexpr int16_t kHookBeforePictureRegions = 371;  // hookBeforePictureRegions
constexpr int16_t kHookPictureRegion = 372;         // hookPictureRegion, the owning module only
constexpr int16_t kHookAfterPictureRegions = 373;   // hookAfterPictureRegions
constexpr int16_t kHookPictureRegionsShown = 374;   // hookPictureRegionsShown
#pragma pack(push, 1)
struct PictureRegionsShownBlock {
    uint32_t reserved[2];
    uint32_t box;         // object reference
    uint8_t answer;       // non-zero: draw the regions
    uint8_t secondAnswer; // handed back to the caller
    uint16_t padding;
    uint32_t view;        // the device's LayoutView, an object reference
};
struct BeforePictureRegionsBlock {
    uint32_t reserved[2];
    uint32_t box;
};
struct PictureRegionBlock {
    uint32_t reserved[2];
    uint32_t box;
    uint32_t regionId;
    uint32_t shape;      // the region's shape
    uint32_t selection;  // the part of the region inside the picture's selection
    uint16_t selected;   // 1 for the selected region
    uint8_t drawn;       // non-zero: the module drew it
    uint8_t padding;
};
struct AfterPictureRegionsBlock {
    uint32_t reserved[2];
    uint32_t box;
    uint32_t device;  // object reference
};
#pragma pack(pop)
static_assert(sizeof(PictureRegionsShownBlock) == 20);
static_assert(offsetof(PictureRegionsShownBlock, view) == 16);
static_assert(sizeof(BeforePictureRegionsBlock) == 12);
static_assert(sizeof(PictureRegionBlock) == 28);
static_assert(offsetof(PictureRegionBlock, selected) == 24);
static_assert(offsetof(PictureRegionBlock, drawn) == 26);
static_assert(sizeof(AfterPictureRegionsBlock) == 16);

// A module's region list of a box, and the picture's selection shape (in page coordinates),
// kept until replaced, removed or the box goes; the store owns both (a list with the
// shapes its entries name). Null removes.
void attachPictureRegions(const ItemObject& box, Handle list);
void attachPictureSelectionShape(const ItemObject& box, Handle shape);
void detachPictureRegions(const ItemObject& box);
// The box's list: 0 and the list, or a non-zero answer when it has none (or a list whose
// count runs past its block). Released after use: a list replaced or removed while it is
// open goes at its last release.
int32_t PictureRegionsOpen(const ItemObject& box, Handle* list);
void PictureRegionsRelease(const ItemObject& box, Handle list);
// The picture's selection shape, or null.
Handle PictureSelectionShape(const ItemObject& box);

// Whether the user may edit the box (its edit lock is free).
bool ItemIsEditable(const ItemObject& box);
// Whether the box belongs to what the view shows (a device without a view draws its own
// document's items).
bool ItemsRelated(const LayoutView* view, const ItemObject& box);

// Hook 374: 0 (the out byte left) without handlers; otherwise the first answer, the
// second copied to the out byte when that was non-zero.
uint8_t askPictureRegionsShown(RenderDevice& device, PictureBoxItem& box, uint8_t* out);
// The box's regions over its picture on the device's canvas, placed as its picture is.
void drawPictureRegions(RenderDevice& device, PictureBoxItem& box);
// The region pen and the screen's fill of a region's selected part (RGB, opacity).
constexpr double kRegionOpacity = 1.0, kRegionPenWidth = 1.0;
constexpr uint16_t kRegionSelectionRgb[3] = {0x3333, 0x6666, 0xFFFF};
constexpr double kRegionSelectionOpacity = 0.35;
