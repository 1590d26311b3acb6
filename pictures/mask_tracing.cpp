// Contour assembly from edge chains, and the tracing driver.
#include "pictures/mask_tracing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "geometry/contour_direction.h"
#include "geometry/curve_fitting.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/trace_progress.h"
#include "undo/picture_undo_records.h"

namespace {

// One half in 16.16 fixed point. It serves both as the vertical offset of the inclusion test and
// as the tolerance below which no corner is cut.
constexpr Fixed kHalf = 0x8000;
constexpr OSErr kNoMemory = -108;
constexpr int32_t kMostFittedTriples = 3000;
// The row offset of the point tested for inclusion: the middle of the chain's first row.
constexpr Fixed kInclusionRowOffset = kHalf;
constexpr size_t kInitialPoints = 10000;

// The product fits 32 bits for v from -32768 to 32767, which covers the 16-bit rows and chain
// values passed in.
Fixed toFixed(int32_t v) { return Fixed(v * 65536); }

// Reads one bit, most significant first: x 10 lies in byte 1 at bit 5. A position outside the
// bitmap reads as clear, so a chain value equal to the width, where a run ends at the right
// border, can be asked for. The top bit of rowBytes is masked off because it is not part of the
// stride.
bool maskPixelSet(const OffscreenBitmapRecord* r, const uint8_t* bits, int32_t x, int32_t memoryRow) {
    const IntRect b = offscreenBounds(r);
    if (x < 0 || x >= b.right - b.left || memoryRow < 0 || memoryRow >= b.bottom - b.top) return false;
    const uint8_t byte = bits[int64_t(memoryRow) * (r->rowBytes & 0x7FFF) + (x >> 3)];
    return (byte >> (7 - (x & 7))) & 1;
}

// Adds the traced points as a polygon contour (truncated to Fixed, stored v then h).
// Answers whether a contour was added.
OSErr storeContour(ShapeHandle shape, const std::vector<TracedPoint>& points, uint16_t contourFlags, bool* added) {
    *added = false;
    // Too few points to enclose an area is not an error: the caller sees noErr with added still
    // false. The count includes the repeated closing point.
    if (points.size() < 3) return noErr;
    // A contour counts its points in 16 bits.
    if (points.size() > size_t(INT16_MAX)) return kTraceTooComplex;
    std::vector<FixedPoint> out;
    out.reserve(points.size());
    for (const TracedPoint& p : points) out.push_back({Fixed(p.y * 65536.0), Fixed(p.x * 65536.0)});
    addShapeContour(shape, out.data(), int32_t(out.size()), int32_t(out.size()), 0, contourFlags);
    // The outcome is read back from the shape: if its last contour does not hold the expected
    // number of points, the add is reported as a memory failure.
    if (contourCount(shape) == 0 || contourPointCount(shapeContour(shape, contourCount(shape) - 1)) != int(out.size()))
        return MemoryLastError() ? MemoryLastError() : kNoMemory;
    *added = true;
    return noErr;
}

// Fits Bezier contours through the traced polygons; a fitted contour of two triples (a
// degenerate outline) is dropped.
OSErr fitTracedCurves(ShapeHandle* shape, Fixed tolerance) {
    // The curves go into a second shape and *shape is replaced only after the fit succeeds. On
    // failure the caller still owns the valid polygon shape and has to dispose of it.
    ShapeHandle fitted = newEmptyShape();
    if (!fitted) return MemoryLastError() ? MemoryLastError() : kNoMemory;
    if (OSErr e = fitTracedContours(*shape, fitted, tolerance)) {
        HandleDispose(fitted);
        return e;
    }
    // Runs from the last contour down, because removing one shifts the indexes of those behind it.
    // Six points are two triples.
    for (int c = contourCount(fitted) - 1; c >= 0; --c)
        if (contourPointCount(shapeContour(fitted, c)) == 6) removeShapeContour(fitted, int16_t(c));
    // traceMaskToShape looks at this flag to decide whether the number of triples must be checked.
    shapeHeader(fitted)->flags |= kShapeHasCurves;
    HandleDispose(*shape);
    *shape = fitted;
    return noErr;
}

}  // namespace

// Turns the allocation exception into -108, the code on which traceMaskToShape releases the
// tracing memory.
OSErr appendTracedPoint(ClipSourceState* state, double x, double y) {
    try {
        state->pointBuffer.push_back({x, y});
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return noErr;
}

// Walks one chain from top to bottom and appends corners to the shared point buffer. A change of x
// at row r is a horizontal step at height r, so it normally gives two points. With tolerance 1.0,
// rows 5 to 8 holding 10, 10, 12, 12 give (10,5), (10,7), (12,7), (12,8). The buffer is not
// cleared here, so successive calls build up one ring, and bounds grows across those calls in the
// same way.
OSErr chainToPoints(const TraceRecordList& chains, int32_t chain, ChainBounds* bounds, Fixed tolerance, bool isOuter,
                    bool reverse, ClipSourceState* state) {
    std::vector<TracedPoint>& points = state->pointBuffer;
    OSErr error = noErr;
    // Keeps the first failure; the points after it are not appended.
    auto append = [&](double px, double py) {
        if (!error) error = appendTracedPoint(state, px, py);
    };
    const size_t first = points.size();
    const TraceRecord* c = edgeChain(chains, chain);
    const int16_t firstRow = chainFirstRow(c), lastRow = chainLastRow(c);
    ChainReader reader(chains, chain);
    int16_t x = reader.next();
    bounds->top = std::min(bounds->top, firstRow);
    bounds->bottom = std::max(bounds->bottom, lastRow);
    bounds->left = std::min(bounds->left, x);
    bounds->right = std::max(bounds->right, x);
    append(double(x), double(firstRow));
    int16_t previousX = x;
    int32_t lastAppendedRow = firstRow;
    for (int32_t r = firstRow + 1; r <= lastRow; ++r) {
        x = reader.next();
        // An unchanged x extends the vertical edge and needs no point, except on the last row,
        // where the chain has to end so that the next one can join it.
        if (x == previousX) {
            if (r == lastRow) append(double(x), double(r));
            continue;
        }
        bounds->left = std::min(bounds->left, x);
        bounds->right = std::max(bounds->right, x);
        const int64_t dx = int64_t(std::abs(x - previousX)) << 16;
        const int64_t dy = int64_t(std::abs(r - lastAppendedRow)) << 16;
        // Both corners stay when the step is large both ways or long in one. With tolerance 1.0, a
        // step of 1 across after 3 rows is cut to one point, while 1 across after 9 rows (over 8)
        // or 2 across after 2 rows keeps its square corner. The last row is never cut, so the
        // chain ends exactly on its final value.
        if (r == lastRow || tolerance < kHalf || std::min(dx, dy) > tolerance || std::max(dx, dy) > 8 * int64_t(tolerance)) {
            append(double(previousX), double(r));
            append(double(x), double(r));
        } else {
            // Cut the corner: keep the one of its two corners that lies outside the area
            // (of an island or round a hole alike), so that the polygon still holds every
            // pixel of the mask.
            if (((x > previousX) != isOuter) != reverse) append(double(previousX), double(r));
            else append(double(x), double(r));
        }
        // Measures the next vertical distance from this step, not from the top of the chain.
        lastAppendedRow = r;
        previousX = x;
    }
    // Turns round only the points this call added; those of earlier chains in the ring stay in
    // place.
    if (reverse && !error) std::reverse(points.begin() + std::ptrdiff_t(first), points.end());
    return error;
}

// Makes one contour from each ring of chains. It takes the first chain not yet used, decides
// whether its outline is an outer one or excluded, then either marks the ring used or walks it
// into the point buffer and stores it. Outlines are tested against the contours already stored, so
// the order of the table matters. Index 0 means no link, hence the start at 1. On success the
// caller owns *out, which may have no contours; on failure it is null.
OSErr assembleContours(ShapeHandle* out, const TraceParameters& parameters, OffscreenBitmap mask,
                       ClipSourceState* state) {
    *out = nullptr;
    const Fixed tolerance = parameters.tolerance ? parameters.tolerance : kFixedOne;
    const bool keepInner = parameters.flags & kTraceKeepInner;
    const bool fit = parameters.flags & kTraceFitCurves;
    ShapeHandle shape = newEmptyShape();
    if (!shape) return MemoryLastError() ? MemoryLastError() : kNoMemory;
    shapeHeader(shape)->flags |= kShapeStoredClosed;
    OffscreenBitmapRecord* record = mask ? lockOffscreenBitmap(mask) : nullptr;
    const uint8_t* bits = record ? offscreenBits(record) : nullptr;
    const int32_t maskHeight = record ? offscreenBounds(record).bottom - offscreenBounds(record).top : 0;
    if (state->pointBuffer.capacity() < kInitialPoints) state->pointBuffer.reserve(kInitialPoints);
    const bool progress = traceProgressEnabled();
    if (progress) setProgressScale(kFixedOne / 8);
    TraceRecordList& chains = state->chainTable;
    const int32_t count = chains.count;
    bool sawExcluded = false;
    OSErr error = noErr;
    // Failures inside the loop leave it by its condition or by break, never by return, so that the
    // mask is unlocked below.
    for (int32_t i = 1; i < count && !error; ++i) {
        if (progress && i >= 2) {
            if (i == 2) setProgressScale(count > 32767 ? 0 : Fixed(kFixedOne / count));
            if ((error = traceProgressAndCancel(i + count / 4 - 1, count))) break;
        }
        if (edgeChain(chains, i)->flags & kChainUsed) continue;
        bool excluded = edgeChain(chains, i)->flags & kChainExcluded;
        const bool hadContours = contourCount(shape) > 0;
        // The first outline has nothing to lie inside, so without the flag it counts as outer.
        if (hadContours && !excluded) {
            ChainReader reader(chains, i);
            const int16_t x = reader.next();
            const int16_t row = chainFirstRow(edgeChain(chains, i));
            bool decided = false;
            if (bits) {
                // Chain rows count up from the bitmap's last memory row: in a mask 100 high, row 0
                // is memory row 99. A clear pixel at the chain's top value marks the outline of a
                // gap. A set one is an area, accepted at once when inner outlines are kept;
                // otherwise it must still be tested, since an island within a dropped hole is
                // already covered by the stored outer contour.
                if (!maskPixelSet(record, bits, x, maskHeight - row - 1)) {
                    excluded = decided = true;
                } else if (keepInner) {
                    decided = true;
                }
            }
            if (!decided)
                excluded = pointInShape(toFixed(row) + kInclusionRowOffset, toFixed(x), shape, nullptr, nullptr, false);
        }
        if (excluded && !keepInner) {
            // Mark the whole ring used.
            int32_t k = i;
            int32_t previous = 0;
            // The links are not oriented yet, so either may lead back. Taking the one that is not
            // the previous chain keeps the walk going forward: from 5 to 6, chain 6 then skips its
            // link to 5 if the other differs. It stops at a missing link or a used chain.
            do {
                TraceRecord* c = edgeChain(chains, k);
                c->flags |= kChainUsed;
                const int32_t a = int32_t(c->first), b = int32_t(c->second);
                const int32_t next = a != previous ? a : b;
                previous = k;
                k = next;
            } while (k > 0 && !(edgeChain(chains, k)->flags & kChainUsed));
            sawExcluded = true;
            continue;
        }
        // Must come before the walk below, which follows first links alone.
        orientChainRing(&chains, i);
        const bool isOuter = !excluded;
        if (excluded) sawExcluded = true;
        state->pointBuffer.clear();
        ChainBounds bounds;
        edgeChain(chains, i)->flags |= kChainUsed;
        int32_t k = int32_t(edgeChain(chains, i)->first);
        // The starting chain is read upwards and ends at its top, so the next is read downwards
        // and the direction then alternates. A rectangle from x 10 to 20 and rows 5 to 8 gives
        // (10,8), (10,5), (20,5), (20,8).
        error = chainToPoints(chains, i, &bounds, tolerance, isOuter, true, state);
        bool reverse = false;
        while (!error && k > 0 && !(edgeChain(chains, k)->flags & kChainUsed)) {
            edgeChain(chains, k)->flags |= kChainUsed;
            error = chainToPoints(chains, k, &bounds, tolerance, isOuter, reverse, state);
            reverse = !reverse;
            k = int32_t(edgeChain(chains, k)->first);
        }
        if (error) break;
        const int64_t width = int64_t(bounds.right - bounds.left) << 16;
        const int64_t height = int64_t(bounds.bottom - bounds.top) << 16;
        // Both sides must exceed the minimum: with 4.0, an outline 100 wide and 4 high is dropped.
        // Its chains are already marked used, so it is not met again.
        if (parameters.minimumSize != 0 && !(width > parameters.minimumSize && height > parameters.minimumSize)) continue;
        // Repeats the first point at the end to close the contour.
        error = appendTracedPoint(state, state->pointBuffer.front().x, state->pointBuffer.front().y);
        if (error) break;
        // The first and last points are equal, so reversing those between them turns the hole's
        // direction while its start stays put.
        if (!isOuter) std::reverse(state->pointBuffer.begin() + 1, state->pointBuffer.end() - 1);
        bool added = false;
        error = storeContour(shape, state->pointBuffer, isOuter ? kContourOuter : kContourReversed, &added);
        if (added) invalidateShapeBounds(shape, int16_t(contourCount(shape) - 1));
    }
    if (record) unlockOffscreenBitmap(mask);
    if (!error && fit && contourCount(shape) > 0) {
        // The fit reports no progress of its own.
        const bool shown = traceProgressEnabled();
        setProgressShown(false);
        error = fitTracedCurves(&shape, tolerance);
        setProgressShown(shown);
    }
    if (error) {
        HandleDispose(shape);
        return error;
    }
    uint16_t flags = shapeHeader(shape)->flags;
    // Set even when the excluded outline was dropped, not just when it was stored as a hole.
    if (sawExcluded) flags |= kShapeNested;
    shapeHeader(shape)->flags = flags;
    recomputeShapeBounds(shape);
    *out = shape;
    return noErr;
}

// Runs the whole trace: chains, contours, reduction of overlong curves, scaling to the picture,
// then clean-up of a shape that is not simple. The caller owns the result; null means failure,
// with the reason left in the picture operation error.
ShapeHandle traceMaskToShape(OffscreenBitmap mask, TraceParameters* parameters, ClipSourceState* state,
                             const TiffRowSource* tiffRows) {
    const bool progress = traceProgressEnabled();
    if (progress) setProgressStatus(parameters->flags & kTraceFitCurves ? "Fitting curves to the picture" : "Tracing the picture");
    ShapeHandle shape = nullptr;
    OSErr error = buildEdgeChains(mask, parameters, state, tiffRows);
    if (!error) error = assembleContours(&shape, *parameters, mask, state);
    if (!error && shape && (shapeHeader(shape)->flags & kShapeHasCurves)) {
        bool tooMany = false;
        for (int c = 0; c < contourCount(shape) && !tooMany; ++c)
            tooMany = contourPointCount(shapeContour(shape, c)) / 3 > kMostFittedTriples;
        if (tooMany) {
            // The raised tolerance is written to the caller's parameter block and stays there. One
            // contour with 3001 triples is enough to trigger this.
            parameters->tolerance += kFixedOne;
            error = reduceShapeComplexity(parameters->tolerance, &shape, true, true);
            if (error == kNoMemory) {
                // The contours no longer depend on the chains or the point buffer, so their memory
                // can be given up for one more attempt.
                freeTracingMemory(state);
                error = reduceShapeComplexity(parameters->tolerance, &shape, true, true);
            }
        }
    }
    if (error && shape) HandleDisposeClear(&shape);
    if (error == kNoMemory) freeTracingMemory(state);
    // The answer is ignored, so a cancel at this point does not discard the finished shape.
    if (progress) traceProgressAndCancel(1, 1);
    if (!error && shape) {
        if (mask) {
            const Fixed scale = clipModeScale(state);
            if (scale != kFixedOne && scale != 0) scaleShapePoints(shape, scale);
        } else {
            // The TIFF's own pixels: across and down each to the picture's size, which
            // need not keep the pixels square.
            const int32_t width = tiffTagElement(kTagImageWidth, 0), height = tiffTagElement(kTagImageLength, 0);
            if (state->pictureWidth > 0 && width > 0 && height > 0 && state->pictureWidth != Fixed(width << 16)) {
                // A Fixed size divided by a pixel count is a Fixed scale: a picture 300.0 wide
                // with 600 pixels across gives 0.5. Without a known height the horizontal scale
                // serves both ways.
                const Fixed across = Fixed(state->pictureWidth / width);
                const Fixed down = state->pictureHeight > 0 ? Fixed(state->pictureHeight / height) : across;
                scaleShapePoints(shape, across, down);
            }
        }
        if (!isShapeSimple(shape)) {
            if (progress) setProgressStatus("Checking the outline");
            error = normaliseShape({&shape, 2, 0, 0});
            if (progress) setProgressStatus("");
        }
        if (error && shape) HandleDisposeClear(&shape);
    }
    // The shape has already been disposed of or was never made, so nothing is left to release
    // here.
    if (error == kTraceTooComplex) {
        setPictureOperationError(kPictureTooComplex);
        return nullptr;
    }
    if (!error && shape) {
        // Reduction, scaling and normalising may have changed the points, so flags and bounds are
        // settled last.
        updateShapeFlags(shape);
        recomputeShapeBounds(shape);
    }
    // Also runs on success, where it stores zero over an earlier error.
    setPictureOperationError(int16_t(error));
    return error ? nullptr : shape;
}

// Traces a bitmap through the shared clip source state, with both scales set to 1.0 beforehand.
// These settings and the clipping flag remain in the state afterwards, while the tracing memory is
// released whether or not the trace succeeded.
ShapeHandle traceBitmapMask(OffscreenBitmap mask, Fixed tolerance, Fixed minimumSize, bool fitCurves, bool keepInner) {
    ClipSourceState* state = &clipSourceState();
    state->flags |= kClipSourceClipping;
    state->clippingScale = state->runaroundScale = kFixedOne;
    TraceParameters parameters;
    parameters.tolerance = tolerance;
    parameters.minimumSize = minimumSize;
    parameters.flags = uint16_t((keepInner ? kTraceKeepInner : 0) | kTraceNoOutset | (fitCurves ? kTraceFitCurves : 0));
    ShapeHandle shape = traceMaskToShape(mask, &parameters, state);
    freeTracingMemory(state);
    return shape;
}
