// The tracer's records, the shared block pool and the clean-up of traced shapes.
#include "pictures/trace_records.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "geometry/curve_fitting.h"
#include "geometry/curve_flattening.h"
#include "geometry/polygon_simplify.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"

namespace {

constexpr OSErr kNoMemory = -108;
constexpr int32_t kMinContourPoints = 4;
constexpr int32_t kMinFittedContourPoints = 6;
constexpr int32_t kThinningPasses = 3;
constexpr int32_t kThinnedEnough = 3000;
constexpr uint32_t kUsedMask = 0x7F;
constexpr int32_t kLargestRecordBlock = 0xFFFF;
// The cached answers of the shape tests (simple, known, and the bit the tests keep
// beside them) go with the points they described.
constexpr uint16_t kTracedShapeCachedFlags = kShapeSimple | 0x0800 | kShapeSimpleKnown;

TraceBlockPool gPool;

OSErr reportedMemoryError() {
    const OSErr e = MemoryLastError();
    return e ? e : kNoMemory;
}

// Sets a handle's size, reporting a block that stayed smaller. A null handle is made.
OSErr sizeLocked(Handle* h, int64_t bytes) {
    if (bytes > 0x7FFFFFFF) return kNoMemory;
    if (!*h) {
        *h = HandleNewClear(int32_t(bytes));
        if (!*h) return reportedMemoryError();
        HandleLock(*h);
        return noErr;
    }
    HandleUnlock(*h);
    HandleSetSize(*h, int32_t(bytes));
    const bool grown = HandleSize(*h) >= bytes;
    HandleLock(*h);
    return grown ? OSErr(noErr) : reportedMemoryError();
}

int32_t shapePointCount(ShapeHandle s) {
    int32_t n = 0;
    for (int c = 0; c < contourCount(s); ++c) n += contourPointCount(shapeContour(s, c));
    return n;
}

constexpr uint16_t kNestingMarks = kContourOuter | kContourReversed;
uint64_t pointKey(const FixedPoint& p) { return uint64_t(uint32_t(p.v)) << 32 | uint32_t(p.h); }

// A point that lies on more than one contour (outlines touching at a corner) tells
// nothing of which contour it came from.
constexpr uint16_t kSharedPoint = 0xFFFF;

// The outer or inner mark of the contour each point lies on.
std::unordered_map<uint64_t, uint16_t> contourMarksByPoint(ShapeHandle s) {
    std::unordered_map<uint64_t, std::pair<int, uint16_t>> owners;
    for (int c = 0; c < contourCount(s); ++c) {
        const ShapeContour* contour = shapeContour(s, c);
        const FixedPoint* p = contourPoints(contour);
        for (int32_t i = 0; i < contourPointCount(contour); ++i) {
            const auto [at, added] = owners.try_emplace(pointKey(p[i]), c, uint16_t(contour->flags & kNestingMarks));
            if (!added && at->second.first != c) at->second.second = kSharedPoint;
        }
    }
    std::unordered_map<uint64_t, uint16_t> marks;
    marks.reserve(owners.size());
    for (const auto& [key, owner] : owners) marks.emplace(key, owner.second);
    return marks;
}

// Each contour takes the mark of the first of its points found in marks on no other
// contour; one with none keeps its own.
void restoreContourMarks(ShapeHandle s, const std::unordered_map<uint64_t, uint16_t>& marks) {
    for (int c = 0; c < contourCount(s); ++c) {
        ShapeContour* contour = shapeContour(s, c);
        const FixedPoint* p = contourPoints(contour);
        for (int32_t i = 0; i < contourPointCount(contour); ++i) {
            const auto found = marks.find(pointKey(p[i]));
            if (found == marks.end() || found->second == kSharedPoint) continue;
            contour->flags = uint16_t((contour->flags & ~kNestingMarks) | found->second);
            break;
        }
    }
}

void removeShortContours(ShapeHandle s, int32_t fewest) {
    for (int c = contourCount(s) - 1; c >= 0; --c)
        if (contourPointCount(shapeContour(s, c)) < fewest) removeShapeContour(s, int16_t(c));
}

}  // namespace

TraceBlockPool& traceBlockPool() { return gPool; }

void releaseTraceBlockPool() {
    if (gPool.blocks) HandleUnlock(gPool.blocks);
    HandleDisposeClear(&gPool.blocks);
    gPool = TraceBlockPool{};
}

uint32_t traceBlockLink(int32_t block) {
    uint32_t link = 0;
    if (block >= 0 && block < gPool.capacity) std::memcpy(&link, *gPool.blocks + int64_t(block) * kTraceBlockBytes, 4);
    return link;
}

void setTraceBlockLink(int32_t block, uint32_t link) {
    if (block >= 0 && block < gPool.capacity) std::memcpy(*gPool.blocks + int64_t(block) * kTraceBlockBytes, &link, 4);
}

OSErr growChainPool() {
    const int32_t capacity = gPool.capacity + kTraceBlockGrowth;
    if (OSErr e = sizeLocked(&gPool.blocks, int64_t(capacity) * kTraceBlockBytes)) return e;
    gPool.capacity = capacity;
    for (int32_t b = capacity - kTraceBlockGrowth; b < capacity; ++b) setTraceBlockLink(b, 0);
    return noErr;
}

OSErr newEdgeChain(TraceRecordList* list, int16_t value) {
    if (list->count >= kMaxTraceRecords) return kTraceRecordsFull;
    if (list->count + 1 > list->capacity) {
        const int32_t capacity = std::min(list->capacity + kTraceRecordGrowth, kMaxTraceRecords);
        if (OSErr e = sizeLocked(&list->records, int64_t(capacity) * int64_t(sizeof(TraceRecord)))) return e;
        list->capacity = capacity;
    }
    int32_t block, used;
    if (gPool.freeHead) {
        block = int32_t(gPool.freeHead >> 8);
        used = int32_t(gPool.freeHead & kUsedMask);
        if (block > kLargestRecordBlock) return kNoMemory;
    } else {
        block = gPool.nextUnused;
        used = 0;
        // A record names its blocks in 16 bits: a block past that is not taken.
        if (block > kLargestRecordBlock) return kNoMemory;
        if (block + 1 >= gPool.capacity) {
            if (OSErr e = growChainPool()) return e;
        }
        gPool.nextUnused = block + 1;
    }
    TraceRecord r{};
    r.flags = 0;  // the two low bits start clear; the rest are the tracer's
    r.startValue = value;
    r.nextValue = int16_t(value + 1);
    r.firstBlock = r.lastBlock = uint16_t(block);
    r.firstPos = uint16_t(used);
    r.slotsLeft = uint16_t(kTraceValuesPerBlock - used);
    writeRecord(r, *list->records + int64_t(list->count) * int64_t(sizeof(TraceRecord)), false);
    ++list->count;
    if (gPool.freeHead) gPool.freeHead = traceBlockLink(block);
    setTraceBlockLink(block, 0);
    return noErr;
}

OSErr fitTracedContours(ShapeHandle source, ShapeHandle destination, Fixed tolerance) {
    if (!destination || !*destination) return paramErr;
    clearShape(destination);
    if (!source || !*source) return noErr;
    ShapeHandle one = newEmptyShape();
    ShapeHandle fitted = one ? newEmptyShape() : nullptr;
    OSErr error = fitted ? OSErr(noErr) : reportedMemoryError();
    for (int c = 0; !error && c < contourCount(source); ++c) {
        const ShapeContour* contour = shapeContour(source, int16_t(c));
        const int32_t n = contourPointCount(contour);
        const uint16_t nesting = contour->flags & (kContourOuter | kContourReversed);
        clearShape(one);
        addShapeContour(one, contourPoints(contour), n, n, 0, 0);
        if (contourCount(one) != 1) {
            error = reportedMemoryError();
            break;
        }
        if ((error = fitCurveToPoints(one, fitted, tolerance))) break;
        for (int f = 0; f < contourCount(fitted); ++f) {
            const ShapeContour* piece = shapeContour(fitted, int16_t(f));
            const int32_t m = contourPointCount(piece);
            const int before = contourCount(destination);
            addShapeContour(destination, contourPoints(piece), m, m, 0, uint16_t(piece->flags | nesting));
            if (contourCount(destination) != before + 1) {
                error = reportedMemoryError();
                break;
            }
        }
        if (!shapeStoredClosed(fitted)) shapeHeader(destination)->flags &= uint16_t(~kShapeStoredClosed);
    }
    if (one) HandleDispose(one);
    if (fitted) HandleDispose(fitted);
    if (error) clearShape(destination);
    else invalidateShapeBounds(destination, -1);
    return error;
}

OSErr reduceShapeComplexity(Fixed tolerance, ShapeHandle* shape, bool reduce, bool refit) {
    if (!shape || !*shape) return noErr;
    flattenShapeCurves(*shape);
    removeShortContours(*shape, kMinContourPoints);
    OSErr error = noErr;
    if (contourCount(*shape) > 0) {
        const Fixed t = tolerance ? tolerance : 0x10000;
        if (reduce) {
            // The thinning orders the contours afresh and marks them by nesting alone:
            // each keeps the outer or inner mark of the contour its points came from (an
            // ink area inside a hole stays outer for the prune of inner contours).
            const std::unordered_map<uint64_t, uint16_t> marks = contourMarksByPoint(*shape);
            // At least one pass; more only while over 3,000 points remain.
            for (int pass = 0; pass < kThinningPasses; ++pass) {
                simplifyPolygonShape(*shape, t);
                if (shapePointCount(*shape) <= kThinnedEnough) break;
            }
            restoreContourMarks(*shape, marks);
        }
        if (refit) {
            ShapeHandle fitted = newEmptyShape();
            error = fitted ? fitTracedContours(*shape, fitted, t) : reportedMemoryError();
            if (error) {
                if (fitted) HandleDispose(fitted);
            } else {
                HandleDispose(*shape);
                *shape = fitted;
                removeShortContours(*shape, kMinFittedContourPoints);
            }
        }
    }
    if (contourCount(*shape) == 0) {
        HandleDisposeClear(shape);
        return error;
    }
    shapeHeader(*shape)->flags &= uint16_t(~kTracedShapeCachedFlags);
    return error;
}
