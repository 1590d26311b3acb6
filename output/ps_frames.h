// Frames of boxes written as PostScript strokes: the frame's middle path stroked at the
// frame width with the line join and cap of its dash style, the dash array of a dashed
// frame, the gap colour stroked under the dashes, the lines of a stripe; lines and rules
// likewise, with their arrowheads. Bitmap and module frames are drawn by the shared
// drawers (as fills). Window thread only.
#pragma once

#include <cstdint>

#include "geometry/dash_stripe_record.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class RenderDevice;

// The narrowest frame written: a frame of width 0 or less prints as 0.125 pt.
constexpr Fixed kNarrowestPrintedFrame = 8192;
// The shortest dash entry that shows on the page.
constexpr Fixed kMinimumVisibleDash = 65;
// A dash array holds at most this many entries; longer patterns fold into the last.
constexpr int32_t kDashArrayEntries = 12;

// The join style (0 miter, 1 round, 2 bevel; others as 0) with 801/91.
void psWriteLineJoin(int16_t style);
// The cap style (0 butt, 1 round, 2 square; 3 as 1, others as 0) with 801/90.
void psWriteLineCap(int16_t style);

// The entries of the dash array of a pattern stroked at the width (page units) along a
// path of the length (fitted to it when the record asks; kFixedMax for none): solid
// when empty. dashes lose a cap's reach (round or square caps) and the gaps gain it, a
// negative entry taking half its deficit from each neighbour; at most 12 entries.
struct DashArray {
    Fixed offset = 0;
    int32_t count = 0;
    Fixed entries[kDashArrayEntries] = {};
};
DashArray dashArrayOf(const DashStripeRecord& dash, Fixed width, Fixed pathLength);
// Writes the dash array (4 decimals, its count, 800/148) or the solid form 801/93.
void psWriteDashArray(const DashArray& array);

// The style of an item's frame or line: its dash-and-stripe record, solid (zeroed) when
// its style is missing from the document's list.
DashStripeRecord itemDashRecord(const ItemObject* item);

// Writes the frame of a box through the device's PostScript canvas: solid, dashed or striped
// (each line of the stripe stroked on its own over the gap colour). False when the frame is
// left to the shared drawer (lines, bitmap and module frames, other canvases).
bool psItemFrame(RenderDevice& device, ItemObject* item);

// The narrowest line written: a line of width 0 or less prints as 0.125 pt, one narrower
// than 641 units at 641.
constexpr Fixed kNarrowestPrintedLine = 641;
Fixed printedLineWidth(Fixed width);
// Hook 483, raised for a line of a constrained group when it has handlers: modules add to
// the overhangs of the line's start and end (positive lengthens it along its direction),
// told the item, the plate being written and whether the line's colour is the
// registration colour (1, else 0).
#define LINE_OVERHANG_HOOK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint8_t[8], keep)   \
    FIELD(item, 8, uint32_t, swap)         \
    FIELD(plateColour, 12, int32_t, swap)  \
    FIELD(colourTest, 16, int32_t, swap)   \
    FIELD(startOverhang, 20, int32_t, swap) \
    FIELD(endOverhang, 24, int32_t, swap)
GALLEY_RECORD(LineOverhangHookBlock, 28, LINE_OVERHANG_HOOK_FIELDS)
constexpr int16_t kHookLineOverhangs = 483;

// Writes a line item (or a paragraph rule drawn as one) through the device's PostScript
// canvas: its segment through the item's transform stroked at its width with the style's
// join, butt caps (a dashed line its style's cap) and dash array over the gap colour, a
// stripe's lines each on its own, and its arrowheads filled. False when the line is left to the shared drawer (bitmap and
// module styles, other canvases).
bool psItemLine(RenderDevice& device, ItemObject* item);
