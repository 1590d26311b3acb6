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

// What one item's frame or line needs beyond its width: the distances by which trapping
// moves its outer and inner edges and its gaps, the trims of its ends and bands, the reach
// of its caps. Without trapping on the plate every distance is 0. flags bit 0: the frame
// has no outer part to stroke (its output is suppressed); bit 1: no inner part.
struct FrameMetrics {
    Fixed outerOffset = 0, innerOffset = 0, gapOffset = 0;
    Fixed halfFrameOffset = 0, halfFrameOffsetDouble = 0;
    Fixed startTrim = 0, endTrim = 0, stripeOffset = 0;
    Fixed bandTrimStart = 0, bandTrimEnd = 0;
    Fixed capOverhang = 0, capOverhangNegative = 0, lineEndLengthening = 0, gapHalfWidth = 0;
    const uint32_t* outputOptions = nullptr;
    uint32_t flags = 0;
};
constexpr uint32_t kFrameNoOuterPart = 0x1, kFrameNoInnerPart = 0x2;

// The values the outline code reads while a frame is written, kept from the frame's start
// to its end: the end trim (kind 2), the start trim of the normal pass and of the inner
// pass that fills a stripe's gaps (kind 1), the cap, start and end overhangs (kinds 8, 16,
// 32) and the metrics of the item being written.
struct FrameOutputState {
    Fixed endTrim = 0, startTrim = 0, innerStartTrim = 0;
    Fixed capOverhang = 0, startOverhang = 0, endOverhang = 0;
    const FrameMetrics* metrics = nullptr;
    uint32_t flags = 0;  // bit 0: the gaps of a stripe are being filled (the inner pass)
};
constexpr uint32_t kFrameInnerPass = 0x1;
constexpr int16_t kFrameStartTrim = 1, kFrameEndTrim = 2, kFrameCapOverhang = 8, kFrameStartOverhang = 16,
                  kFrameEndOverhang = 32;
// Stores a value by kind (pass 0 the normal pass, 1 the inner one; only the start trim has
// two), making the state on first use; other kinds are ignored.
void setFrameOutputValue(Fixed value, int16_t kind, int16_t pass);
// The value of the kind (0 without a state): the start trim of the inner pass while it
// runs, else of the normal pass.
Fixed frameOutputValue(int16_t kind);
// The metrics of the item being written; null without a state.
const FrameMetrics* frameOutputMetrics();
// The state of one frame or line: made with the item's metrics, disposed at the scope's end.
// A frame written within another's (a module drawing while it is asked) has its own state,
// and the outer frame's comes back after it.
class FrameOutputScope {
public:
    explicit FrameOutputScope(const FrameMetrics& metrics);
    ~FrameOutputScope();
    FrameOutputScope(const FrameOutputScope&) = delete;
    FrameOutputScope& operator=(const FrameOutputScope&) = delete;

private:
    FrameOutputState* outer_;
};
// Whether a frame state exists (between a frame's start and end).
bool frameOutputStateExists();

// The start and end overhangs of a line from the half-frame value v: a negative v by the
// arrowhead style (0 both v; 1 start v, end -v; 2 start -v, end v; 3 to 5 both -v; above 5
// both 0); v of 0 or more both v.
void lineOverhangsOfHalfFrame(Fixed v, int16_t arrowStyle, Fixed* start, Fixed* end);
// The item's frame metrics (zeroed unless the job separates and trapping moves its edges;
// this program's items keep their edges, so the distances stay 0). For a line the start and
// end overhangs, with what modules add (hook 483), and its cap overhang doubled go into the
// frame state when one exists.
void computeFrameMetrics(ItemObject* item, FrameMetrics* out);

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
