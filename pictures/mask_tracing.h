// The second half of tracing a mask: every ring of edge chains becomes one polygon, its
// staircase corners cut within a tolerance; outlines too small or inside others (unless
// inner outlines are wanted) are dropped; curves are fitted when asked. The driver runs
// both halves, keeps the result within the complexity limit, scales it from mask pixels
// to points and sets pictureOperationError. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/offscreen_bitmap.h"
#include "geometry/shape_handle.h"
#include "pictures/clip_source_state.h"
#include "pictures/mask_edge_chains.h"

// Chain bounds in mask pixels: minimum x, minimum row, maximum x, maximum row.
struct ChainBounds {
    int16_t left = 32767, top = 32767, right = -32768, bottom = -32768;
};

// Appends the polygon of one chain to the state's point buffer (reversed when asked) and
// widens the bounds. At a tolerance of one half or more a small step keeps one point, the
// corner outside the area (isOuter: the chain is part of an outer outline); below it
// every corner stays. Answers the memory error when a point cannot be appended.
OSErr chainToPoints(const TraceRecordList& chains, int32_t chain, ChainBounds* bounds, Fixed tolerance, bool isOuter,
                    bool reverse, ClipSourceState* state);
// Appends one point (in mask pixels) to the state's point buffer: the memory error when
// the buffer cannot grow.
OSErr appendTracedPoint(ClipSourceState* state, double x, double y);
// Collects the outlines of the state's chains as contours of one shape in mask pixels.
OSErr assembleContours(ShapeHandle* shape, const TraceParameters& parameters, OffscreenBitmap mask,
                       ClipSourceState* state);
// The whole tracing of a depth-1 mask (set bits are the area); sets pictureOperationError
// (80 when the mask is too complex, then null is answered).
// Without a mask the rows come from the open TIFF, as tiffRows says.
ShapeHandle traceMaskToShape(OffscreenBitmap mask, TraceParameters* parameters, ClipSourceState* state,
                             const TiffRowSource* tiffRows = nullptr);
// Traces a bitmap for the clipping path with the program-wide state, at scale 1.0: the
// shape in the bitmap's pixel coordinates (top row at 0), or null.
ShapeHandle traceBitmapMask(OffscreenBitmap mask, Fixed tolerance, Fixed minimumSize, bool fitCurves,
                            bool keepInner);

// The answer in pictureOperationError of a mask too complex to trace.
constexpr int16_t kPictureTooComplex = 80;
