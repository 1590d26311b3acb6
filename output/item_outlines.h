// A box's outline as a PostScript path for a use (a frame's stroke, a fill, a clip): the
// rectangle, the three corner shapes and the oval by compact procedures of the prolog,
// every other shape by its contours (psWriteShapePath). Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/render_canvas.h"
#include "toolbox/types.h"

class ItemObject;

// The uses of an outline.
enum : int16_t {
    kOutlineFrameStroke = 0,       // a frame stroked inside the outline
    kOutlineFill = 1,
    kOutlineFillOwnState = 2,      // a fill in a graphics state of its own
    kOutlineFrameOwnState = 3,     // a frame stroke in a graphics state of its own
    kOutlineFrameAreaFill = 4,     // the area the frame leaves, filled
    kOutlineClip = 6,
};

// Hook 485: a module may move the bounds of a constrained group's member before its
// outline is written (the item, then its top, left, bottom and right, which it may change).
#define OUTLINE_BOUNDS_HOOK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint8_t[8], keep)  \
    FIELD(item, 8, uint32_t, swap)        \
    FIELD(top, 12, int32_t, swap)         \
    FIELD(left, 16, int32_t, swap)        \
    FIELD(bottom, 20, int32_t, swap)      \
    FIELD(right, 24, int32_t, swap)
GALLEY_RECORD(OutlineBoundsHookBlock, 28, OUTLINE_BOUNDS_HOOK_FIELDS)
constexpr int16_t kHookOutlineBounds = 485;

// Writes the item's outline moved in by inset (item units) for the use: the path, then its
// stroke, fill or clip. toPage maps item points onto the page (the canvas's matrix); a
// stroke's width is in item units and is written on the page. A frame stroke of width 0
// and a line item write nothing, as does the writer once it has stopped or while the ink
// pre-scan runs. A frame is stroked along its middle (the outline moved in by half the
// stroke) with the graphics state's join, cap and dashes. A graphics state the outline
// opens is closed before it returns.
void psItemOutline(const CanvasMatrix& toPage, int16_t type, ItemObject* item, Fixed inset, Fixed strokeWidth);
