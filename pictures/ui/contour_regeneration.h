// Keeping a tab's contour in step with its set-up while the user edits it: each change
// decides whether the contour in hand is kept, reshaped (outset, pruning, inversion,
// cropping applied to it) or derived again from the picture; typing derives a quick
// contour after a second of quiet, and leaving the tab or OK redoes it once at full
// quality. The contour being edited lives beside the tab's pane state, never in the item,
// so that Cancel leaves the item as it was. Also the preview of a tab: a reduced picture
// of the contour (inside shaded, the contour's edge in the contour colour, the area
// outside a runaround hatched), cached until the contour changes. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/offscreen_bitmap.h"
#include "geometry/shape_handle.h"
#include "pictures/contour_item_regeneration.h"
#include "pictures/ui/contour_pane_ops.h"

class ItemObject;
class PictureBoxItem;

// The contour a tab is editing (in the picture's points; null none) and the set-up it was
// made from. Owned here; each tab frees its own when the dialog closes.
ShapeHandle& workingContour(bool clipping);
// Set when the dialog pass derived a contour from the picture, cleared when the pass ends:
// a preview drawn in between is not kept as the tab's preview bitmap.
uint8_t& traceHappened();
// The set-up each tab's contour was last derived from successfully; a pass compares
// against it and overwrites it on success.
ContourSpec& savedClippingSpec();
ContourSpec& savedRunaroundSpec();
ContourSpec& savedContourSpec(bool clipping);

// Result codes of a pass beside the shape engine's own.
constexpr int16_t kOutsetLeftNothing = 286;
constexpr int16_t kContourTooComplexError = 80;

// The dialog pass: brings the tab's working contour in step with its set-up. fullQuality
// derives at full quality and lets Escape cancel; force derives again whatever changed;
// showErrors shows the message of a failed outset. Answers 0, -108, 286, 80, the shape
// engine's code, or -27 when the user cancelled the derivation: the contour is then
// dropped and the tab stays marked for a pass.
int16_t regenerateContour(ContourPaneState& state, bool clipping, bool fullQuality, bool force, bool showErrors,
                          ItemObject* item);
// The same pass for the item palette's contour pane: the contour in hand is the pane's own
// (contour, in the picture's points) and savedSpec the set-up it was made from. It shows
// no status texts, progress, point count or preview and starts no timer (the busy cursor
// only), never asks for a fresh mask, and leaves savedSpec to the caller (stored on
// result 0). setOutsetRange gives the outset field its limits after a derivation that
// changed the type or the path or channel. The codes are those of the dialog pass.
struct PaletteContourPass {
    ShapeHandle* contour = nullptr;
    const ContourSpec* savedSpec = nullptr;
    void (*setOutsetRange)(ContourPaneState& state, ShapeHandle contour) = nullptr;
};
int16_t regenerateContour(ContourPaneState& state, bool clipping, bool fullQuality, bool force, bool showErrors,
                          ItemObject* item, const PaletteContourPass& palette);
// The working contour stands for the set-up: the clipping or runaround type needs none,
// or it was made at full quality.
bool contourIsCurrent(const ContourPaneState& state, bool clipping);
// Cuts the contour (in the picture's points) to the box's outline; showStatus shows
// status 460 while it works. Answers 0; the contour stays when the cut cannot be made.
int16_t cropContourToItem(ShapeHandle* contour, ItemObject* box, bool showStatus);

// The one-second timer that regenerates a tab after typing: started (or restarted) by a
// change, stopped by a pass or when the dialog closes. The timer calls fire().
void startRegenerationTimer(ContourPaneState& state, void (*fire)());
void stopRegenerationTimer(ContourPaneState& state);
constexpr uint32_t kRegenerationDelayMillis = 1000;

// A tab's preview bitmap: 0x00RRGGBB pixels, rows top to bottom.
struct ContourPreviewBitmap {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
constexpr uint32_t kPreviewBackground = 0xFFFFFF, kPreviewInside = 0xC8C8C8, kPreviewHatch = 0xA0A0A0,
                   kPreviewOutline = 0x0000FF;
// The cached preview of a tab (empty none) and what dialog item 1 shows.
ContourPreviewBitmap& previewBitmapOfTab(bool clipping);
ContourPreviewBitmap& shownPreviewOfTab(bool clipping);
// Drops both cached previews: the next draw makes them again.
void freePreviewBitmaps();
// Draws the tab's preview into what dialog item 1 shows: a copy of the cached bitmap when
// there is one, else the contour fitted into the rectangle over the box's picture (on the
// Clipping tab only inside the contour, on the Runaround tab as the box shows it, cut by
// its clipping path), the inside shaded, its edge in the contour colour, outside a
// runaround hatched on every eighth row; without a contour
// the box's outline is fitted, and the hatching lies outside it unless the runaround is
// none) with the outline of the item (a picture box) in blue over it, cached unless a
// trace is running.
void drawContourPreview(ShapeHandle contour, ItemObject* item, int32_t width, int32_t height, bool clipping,
                        uint32_t contourColour);
void blitBitmapToDialogItem(bool clipping);
// The contour colours of the preferences: clipping and runaround.
uint32_t contourPreviewColour(bool clipping);
// Where a preview pixel's centre falls in the contour's space (the fitted mapping of the
// last draw of the tab), for callers that compare the pixels with the contour.
FixedPoint previewPixelToContour(bool clipping, int32_t x, int32_t y);


// The cached mask of the clipping (true) or runaround tab, null none.
OffscreenBitmap* cachedMaskOfTab(bool clipping);
// Put the clip source in clipping or runaround mode: its flag and its cached mask.
int32_t setClipSourceClippingMode(ClipSourceState* state);
int32_t setClipSourceRunaroundMode(ClipSourceState* state);
