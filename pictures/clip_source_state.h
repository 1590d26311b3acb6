// The record that holds what deriving a clipping or runaround contour from one picture
// shares between its steps: the embedded path list, the picture's resource block, the
// mask's scales, the traced points and the edge chains. One program-wide instance serves
// the panes and the regeneration; a caller may keep its own. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/offscreen_bitmap.h"
#include "pictures/trace_records.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// Bits of ClipSourceState::flags.
enum : uint16_t {
    kClipSourceReadable = 0x01,
    kClipSourceReducedMask = 0x02,
    kClipSourceTiff = 0x04,
    kClipSourceAnalysed = 0x08,
    kClipSourceClipping = 0x10,     // working on the clipping path (clear: the runaround)
    kClipSourceEpsPreview = 0x20,   // an EPS file whose preview has a positive size
    kClipSourceEpsTiff = 0x40,      // an EPS file with a TIFF preview
};

// A traced point in mask pixels.
struct TracedPoint {
    double x, y;
};

struct ClipSourceState {
    int32_t pathCount = 0;           // embedded paths listed (at most 48)
    int32_t clippingNameOffset = 0;  // where the named clipping path's name lies in the list; 0 none
    Handle pathList = nullptr;
    Handle resourceBlock = nullptr;  // a private copy of the picture's image resources
    int32_t resourceBlockSize = 0;
    Fixed pictureWidth = 0, pictureHeight = 0;  // the picture's natural size in points
    Fixed clippingScale = 0, runaroundScale = 0;  // mask pixels to points, per mode
    std::vector<TracedPoint> pointBuffer;  // the outline being traced
    std::vector<TracedPoint> curveBuffer;  // fitted curve points
    OffscreenBitmap* cachedMask = nullptr;  // the variable holding the current mode's cached mask
    TraceRecordList chainTable;             // edge chains; index 0 is never used
    uint8_t fileOpened = 0;
    uint16_t flags = 0;
    // The resource block is the state's own copy (read from a TIFF or EPS file), not a
    // block of the picture's that it only borrows.
    bool ownsResourceBlock = false;
};

ClipSourceState& clipSourceState();
// The two cached masks, of the clipping and of the runaround pane.
OffscreenBitmap& cachedClippingMask();
OffscreenBitmap& cachedRunaroundMask();

// Resets a state: the cached mask of its mode goes and that mode's scale is 1.0; with
// clearAll the tracing buffers, the chains and their pool, the path list, the resource
// block (when the state owns it) and both cached masks go too and the state is zeroed.
// Answers the flags word the state had. Harmless twice in a row.
uint16_t resetClipPathState(bool clearAll, ClipSourceState* state);
// Frees what tracing holds (points, curves, chains and their pool) to recover memory.
void freeTracingMemory(ClipSourceState* state);
// The scale of the state's current mode.
Fixed& clipModeScale(ClipSourceState* state);
