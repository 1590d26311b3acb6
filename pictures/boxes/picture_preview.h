// Previews of a picture box's picture data: the record rendered into an offscreen bitmap
// at given scales (plain, inverted, thresholded black and white, through a grey window, or
// blank), at a resolution with the box's scales, the picture's extent and rectangles, and
// the screen preview that a box keeps and builds again only when it must. Bitmaps are
// box-filtered from the decoded rows; metafiles are played. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/offscreen_bitmap.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class Raster;

class ItemObject;
class PictureBoxItem;

// Colouring modes of a preview.
enum : int16_t {
    kPreviewInverted = -1,
    kPreviewPlain = 0,
    kPreviewThreshold = 1,  // black and white around the colour's grey level, the shade as tolerance
    kPreviewBlankKnown = 2,  // blank for a picture of known colour kind
    kPreviewGreyWindow = 3,  // through a grey table: white inside the window, black outside
    kPreviewBlank = 4,
};
// Preview flags beyond the offscreen flags.
constexpr uint16_t kPreviewInvertedFlag = 0x8000;  // of the preview's flag word

// Hook 268 lets modules make a preview themselves: a module that sets `handled` gives
// the result, an offscreen bitmap the caller owns (an answer that is none gives no preview).
constexpr int16_t kHookPicturePreview = 268;
#define PICTURE_PREVIEW_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(box, 8, uint32_t, swap)                \
    FIELD(flags, 12, uint16_t, swap)             \
    FIELD(drawingOption, 14, int16_t, swap)      \
    FIELD(scaleAcross, 16, int32_t, swap)        \
    FIELD(scaleDown, 20, int32_t, swap)          \
    FIELD(resolution, 24, int32_t, swap)         \
    FIELD(value, 28, int16_t, swap)              \
    FIELD(memoryLimit, 30, int16_t, swap)        \
    FIELD(mode, 32, int16_t, swap)               \
    FIELD(colour, 34, uint16_t[3], swap)         \
    FIELD(shade, 40, int32_t, swap)              \
    FIELD(result, 44, uint32_t, swap)            \
    FIELD(toTransform, 48, uint8_t, keep)        \
    FIELD(handled, 49, uint8_t, keep)            \
    FIELD(fill, 50, uint8_t[2], keep)
GALLEY_RECORD(PicturePreviewHookBlock, 52, PICTURE_PREVIEW_HOOK_BLOCK_FIELDS)

// The most bytes a preview may take when the memory limit is asked for (program-wide).
extern uint32_t previewMemoryLimit;
// Previews built since start-up (the cache's work, for those who watch it).
extern uint32_t picturePreviewsBuilt;

// The picture's extent (left, top, right, bottom): 0 when known.
int16_t pictureExtentOfBox(PictureBoxItem& box, int16_t* extent);
// The part of a width x height rendering of the record that the picture draws: all of it
// for a bitmap; for a metafile the pixels that come out the same on white and on black.
// A system region, or 0 when none can be made.
HRGN pictureMaskRegion(int32_t width, int32_t height, Handle record);
// The bitmap that describePictureData last described in the record, box-filtered into a
// width x height part of the raster from its top-left corner.
void drawBitmapRecord(Handle record, Raster* raster, int32_t width, int32_t height);
// The picture's rectangle in page space: the box's corner plus the picture's offsets, the
// extent's size (the rectangle's own when unknown) times the content's scales; a side that
// overflows becomes 0x7FFF0000.
void pictureRectInBox(PictureBoxItem& box, FixedRect* rect);
// The same rectangle at scale 1 (the size of the extent itself).
void pictureBoundsOfBox(PictureBoxItem& box, FixedRect* bounds);
// That rectangle in pixels at a resolution (16.16): each edge ((resolution x (v - 1.0)) +
// 0x8000) >> 16, plus 1; a right or bottom edge before its left or top becomes 0x7FFF.
void picturePixelRect(PictureBoxItem& box, IntRect* out, Fixed resolution);
// Scales of a preview at a resolution (16.16), from the content's scales and, with the
// flag, its size factors; each at least 16/65536. Answers 1.
bool previewScales(PictureBoxItem& box, Fixed resolution, uint16_t flags, bool withSizeFactors, Fixed* across,
                   Fixed* down);
// The preview of a record (or the box's own data) at the scales. Null when there is no
// data, the memory limit is asked for and exceeded, or memory fails.
OffscreenBitmap buildPicturePreview(PictureBoxItem& box, uint16_t flags, int16_t drawingOption, Fixed scaleAcross,
                                    Fixed scaleDown, int16_t mode, int16_t value, bool memoryLimit,
                                    const uint16_t* colour, int32_t shade, Handle record);
// The preview at a resolution with the box's scales; null under 2 pixels.
OffscreenBitmap buildTransformedPicturePreview(PictureBoxItem& box, uint16_t flags, Fixed resolution,
                                               int16_t drawingOption, int16_t mode, int16_t value, int32_t shade,
                                               bool memoryLimit);

// The box's screen preview at a view scale reduced by `reduction` (up to 7; 0 or less:
// from the scales): a cached one at that reduction or finer serves; a coarser one is made
// again. True when a usable preview is cached.
bool buildScreenPreview(PictureBoxItem& box, Fixed viewScale, uint16_t flags, int32_t reduction,
                        int32_t maxReduction, int16_t value, int16_t dataMode);
// The screen's own preview format: a 32-bit section.
uint16_t screenPreviewFlags();
// The format of the box's screen preview: the cached one's, a one-bit format for a
// bilevel picture, else the screen's, with a mask where the box shows what lies behind it
// (no background colour, or the picture's own request, bit 14).
uint16_t previewFlagsForBox(PictureBoxItem& box);
// Whether the screen already shows a preview's colours: always on a black-and-white
// screen, never on one deeper than 8 bits; else the table (without one, the preview's
// own) must hold the screen's colours entry for entry. A preview of another depth than
// the screen's does not match; one without indexed colours does.
bool previewPaletteMatchesScreen(OffscreenBitmap preview, Handle table);
// Whether the screen shows a colour at a shade as it is: always on a screen of direct
// colours, else when the nearest of its colours is the colour itself.
bool colourShowsExactly(int16_t colour, Fixed shade);
// Whether a drawing of the box uses its screen preview, and in which format: never for a
// placeholder, the cached one while dragging, else one built at the view scale (at
// reduction 1 only). A used preview is marked in use (bit 0 of displayState) for the
// drawing, which clears it afterwards.
void choosePreviewUse(PictureBoxItem& box, uint16_t* flags, bool* usePreview, Fixed viewScale, bool placeholder,
                      bool dragging);
// The preview's reduction kept in displayState (0: none).
int32_t screenPreviewReduction(const PictureBoxItem& box);
