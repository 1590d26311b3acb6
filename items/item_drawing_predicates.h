// Small decisions the item drawers and the drawing entries share: whether a picture box's
// picture can be had, whether an item has a background or a visible frame by its record,
// the resolution at which images are made for a device, and the outline bands of a
// shape's contours. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "toolbox/record_layout.h"

class ItemObject;
class RenderDevice;

// The resolution, in dots per inch, at which the drawing code makes images; the grid
// that device resolutions are snapped to.
constexpr int32_t kDrawingDefaultResolution = 72;
// A picture source's status while it cannot be had.
constexpr int16_t kPictureSourceUnavailable = -3;

// An item's 42-byte add-on slot data ('VJBK') as the override colour record of a module:
// the owning module (0 none), the picture it fills the item with, flags (0x2 quarter turns,
// 0x4 the angle taken modulo 90 degrees), the picture's angle in degrees, and the colour
// (shade, opacity, and its number; -3 the item's own colour). The same bytes as the
// colour code's blend data (ItemBlendData): angle at 10, shades at 18 and 22, colour at 26.
#define OVERRIDE_COLOUR_RECORD_FIELDS(FIELD) \
    FIELD(moduleId, 0, uint32_t, swap)       \
    FIELD(pictureNumber, 4, int16_t, swap)   \
    FIELD(flags, 6, uint8_t, keep)           \
    FIELD(reserved7, 7, uint8_t[3], keep)    \
    FIELD(angle, 10, int32_t, swap)          \
    FIELD(reserved14, 14, uint8_t[4], keep)  \
    FIELD(shade, 18, int32_t, swap)          \
    FIELD(opacity, 22, int32_t, swap)        \
    FIELD(colour, 26, int16_t, swap)         \
    FIELD(reserved28, 28, uint8_t[14], keep)
GALLEY_RECORD(OverrideColourRecord, 42, OVERRIDE_COLOUR_RECORD_FIELDS)
constexpr uint8_t kOverrideQuarterTurns = 0x2, kOverrideAngleModulo90 = 0x4;
constexpr int16_t kOverrideItemColour = -3;
// The item's slot data as that record; false when it has none.
bool overrideColourRecordOf(const ItemObject* item, OverrideColourRecord* out);

// Whether the box's picture lacks the sources it is drawn from: for two-colour and grey
// pictures (kinds 1 and 2) the first source or, failing that, the second; for the other
// kinds the first alone. A box without a picture content lacks them.
bool pictureSourcesMissing(ItemObject* box);
// Hook 741: is the picture box's picture usable? The block (16 bytes, zeroed) carries the
// box at 8 and the answer byte at 12 (1: unusable).
constexpr int16_t kHookPictureBoxStatus = 741;
#define PICTURE_BOX_STATUS_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], keep)      \
    FIELD(box, 8, uint32_t, keep)              \
    FIELD(unusable, 12, uint8_t, keep)         \
    FIELD(pad, 13, uint8_t[3], keep)
GALLEY_RECORD(PictureBoxStatusBlock, 16, PICTURE_BOX_STATUS_BLOCK_FIELDS)
// The program's own handler of hook 741 (follow-up mode, registered at start-up): a box
// whose picture has its sources but whose EPS or PDF file cannot be found is unusable:
// the answer byte is set and the answer is kHookStopStatus; else 0.
int32_t checkPictureBeforeUse(void* block);
void registerPictureStatusHook();
// Add-on entry (slot 3689): raises hook 741 to all modules for the picture box and gives
// its answer byte. 4 for no box or an item of another kind, 5 without out.
int32_t apiAskPictureBoxStatus(ItemObject* box, uint8_t* out);
// Whether the item has no background of its own to draw: its fill is none or fully clear,
// and no override colour record of a colour of its own (not -3) with an opacity stands in.
bool itemLacksSlotData(const ItemObject* item);
// On the item's geometry block: false when the frame is visible (a line, or a width, with
// a colour value and the frame drawn), else true unless a styled frame with a gap colour
// paints it.
bool itemGeometryTest(const ItemObject* item);
// The resolution across and down at which images are made for the device: during output
// the output job's resolution for both; otherwise the default times the view scale,
// rounded up.
void deviceResolution(const RenderDevice& device, int32_t* x, int32_t* y);
// Each value rounded to the nearest multiple of the default resolution.
void snapToResolutionGrid(int32_t* x, int32_t* y);
// A band about one point wide along each contour of the shape, contour i into outputs[i]
// (which the caller supplies, one per contour); answers the contour count, 0 for a null
// or empty shape (no output is touched then). An output that cannot be built is left
// empty.
int32_t contourOutlineShapes(ShapeHandle shape, ShapeHandle* outputs);
// Add-on entry (slot 4119): contourOutlineShapes, the count in *count. 3 without a shape,
// 4 without outputs, 5 without the count.
int32_t apiContourOutlineShapes(ShapeHandle shape, ShapeHandle* outputs, int32_t* count);
