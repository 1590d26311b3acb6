// Building shapes point by point in a locked block that grows in large steps.
#include "geometry/shape_builder.h"

#include <algorithm>

namespace {

// The builder's positions as offsets from the block start, to survive a move.
struct BuilderOffsets {
    ptrdiff_t current, cursor;
};

BuilderOffsets offsetsOf(const ShapeBuilder* b) {
    uint8_t* start = *b->shape;
    return {reinterpret_cast<uint8_t*>(b->current) - start, b->cursor - start};
}

void restoreOffsets(ShapeBuilder* b, BuilderOffsets o) {
    uint8_t* start = *b->shape;
    b->current = reinterpret_cast<ShapeContour*>(start + o.current);
    b->cursor = start + o.cursor;
    b->limit = start + b->size - 8;
}

int16_t slotsBeforeFirstContour(ShapeHandle s) {
    return static_cast<int16_t>((contourOffset(*s, 0) - kShapeHeaderSize - 4 * shapeContourCount(s)) / 4);
}

// After a growth or on attaching: the last contour is current and the cursor follows it.
void followLastContour(ShapeBuilder* b) {
    ShapeHandle s = b->shape;
    uint8_t* start = *s;
    int n = shapeContourCount(s);
    if (n > 0) {
        b->current = contourAt(start, n - 1);
        b->cursor = start + contourEndOffset(s, n - 1);
    } else {
        b->cursor = start + kShapeHeaderSize + 4 * b->freeSlots;
        b->current = reinterpret_cast<ShapeContour*>(b->cursor);
    }
    b->limit = start + b->size - 8;
}

// The start of the block being built: it is locked while the builder holds it, and its
// limit and size are set together.
uint8_t* blockStart(const ShapeBuilder* b) { return b->limit + 8 - b->size; }

ShapeHeader* builtHeader(const ShapeBuilder* b) { return reinterpret_cast<ShapeHeader*>(blockStart(b)); }

}  // namespace

bool newShapeBuilder(ShapeBuilder* b, int16_t contours, int32_t points) {
    int64_t c = contours > 0 ? contours : 0;
    int64_t p = points > 0 ? points : 0;
    int64_t size = 4 * ((c + p) / 12 + 2 * p + 8 * c + 6);
    if (size > INT32_MAX) return false;
    ShapeHandle s = HandleNew(static_cast<int32_t>(size));
    if (!s) return false;
    restartShapeBuilder(b, s, static_cast<int16_t>(c));
    return true;
}

void restartShapeBuilder(ShapeBuilder* b, ShapeHandle s, int16_t contours) {
    if (!(HandleGetState(s) & kHandleLocked)) HandleLock(s);
    ShapeHeader* h = shapeHeader(s);
    h->flags = kBuildingShapeFlags;
    h->contourCount = 0;
    h->bounds = kEmptyFixedRect;
    b->shape = s;
    b->size = HandleSize(s);
    // No more slots than the block holds, so that the cursor starts within it.
    int32_t fit = std::max(0, (b->size - 8 - kShapeHeaderSize) / 4);
    b->freeSlots = static_cast<int16_t>(std::clamp<int32_t>(contours, 0, fit));
    b->cursor = *s + kShapeHeaderSize + 4 * static_cast<int32_t>(b->freeSlots);
    b->current = nullptr;
    b->limit = *s + b->size - 8;
}

void beginShapeBuild(ShapeBuilder* b, ShapeHandle s) {
    b->shape = s;
    if (!(HandleGetState(s) & kHandleLocked)) HandleLock(s);
    b->size = HandleSize(s);
    if (shapeContourCount(s) > 0) {
        b->freeSlots = slotsBeforeFirstContour(s);
    } else {
        ShapeHeader* h = shapeHeader(s);
        h->flags = kBuildingShapeFlags;
        h->bounds = kEmptyFixedRect;
        // One slot for every 424 bytes: the slot, a contour record and 50 points; no more
        // than the 16-bit count can say.
        b->freeSlots = static_cast<int16_t>(std::clamp((b->size - 28) / 424, 0, static_cast<int32_t>(INT16_MAX)));
    }
    followLastContour(b);
}

OSErr growPathBuffer(ShapeBuilder* b, int32_t extraSlots, int32_t extraPoints) {
    ShapeHandle s = b->shape;
    int64_t wanted = static_cast<int64_t>(b->size) + 24 * static_cast<int64_t>(extraSlots) + 8 * static_cast<int64_t>(extraPoints);
    if (wanted > INT32_MAX) return memFullErr;
    int32_t newSize = static_cast<int32_t>(wanted);
    BuilderOffsets at = offsetsOf(b);
    int32_t oldSize = b->size;
    HandleUnlock(s);
    HandleSetSize(s, newSize);
    HandleLock(s);
    if (HandleSize(s) < newSize) {
        restoreOffsets(b, at);
        OSErr e = MemoryLastError();
        return e != noErr ? e : OSErr{memFullErr};
    }
    b->size = newSize;
    if (extraSlots > 0) {
        uint8_t* start = *s;
        int n = shapeContourCount(s);
        if (n > 0) {
            int32_t shift = 4 * extraSlots;
            int32_t first = contourOffset(start, 0);
            memmove(start + first + shift, start + first, static_cast<size_t>(oldSize - first));
            for (int i = 0; i < n; ++i) setContourOffset(start, i, contourOffset(start, i) + shift);
            b->freeSlots = slotsBeforeFirstContour(s);
        } else {
            b->freeSlots = static_cast<int16_t>(extraSlots);
        }
    }
    followLastContour(b);
    return noErr;
}

OSErr beginBuiltContour(ShapeBuilder* b, int32_t points) {
    int n = std::max<int>(builtHeader(b)->contourCount, 0);  // a negative stored count is none
    // The 16-bit contour count can say no more: the shape is out of room.
    if (n >= INT16_MAX) {
        MemoryErrorRaise(memFullErr);
        return memFullErr;
    }
    bool pointsShort = b->cursor + 8 * static_cast<int64_t>(points) + kContourHeadSize > b->limit;
    bool slotsShort = b->freeSlots <= 0;  // freeSlots counts the slots not yet taken
    // Small shapes grow by 20 slots and the points asked for; larger ones by a share of
    // what they hold, so that building many contours moves the contour records (and the
    // block) only now and then.
    int32_t slots = std::max(1, std::min(std::max(20, n / 2), INT16_MAX - n));
    int32_t share = b->size / 32;
    OSErr err = noErr;
    if (pointsShort && slotsShort) {
        err = growPathBuffer(b, slots, std::max(points, share));
    } else if (pointsShort) {
        err = growPathBuffer(b, 0, static_cast<int32_t>(std::max<int64_t>(points + 3, share)));
    } else if (slotsShort) {
        err = growPathBuffer(b, slots, 0);
    }
    if (err != noErr) return err;
    uint8_t* start = blockStart(b);
    b->current = reinterpret_cast<ShapeContour*>(b->cursor);
    b->current->flags = 0;
    b->current->pointCount = 0;
    b->current->bounds = kEmptyFixedRect;
    setContourOffset(start, n, static_cast<int32_t>(b->cursor - start));
    builtHeader(b)->contourCount = static_cast<int16_t>(n + 1);
    --b->freeSlots;
    b->cursor += kContourHeadSize;
    return noErr;
}

OSErr appendBuiltPoints(ShapeBuilder* b, const FixedPoint* points, int32_t n) {
    if (n <= 0) return noErr;
    // A contour holds at most what its 16-bit count can say: beyond that it is out of room.
    if (b->current->pointCount + static_cast<int64_t>(n) > INT16_MAX) {
        MemoryErrorRaise(memFullErr);
        return memFullErr;
    }
    int64_t room = b->cursor > b->limit ? -1 : (b->limit - b->cursor) / 8;
    if (n > room) {
        OSErr err = growPathBuffer(b, 0, static_cast<int32_t>(std::max<int64_t>({n - room, 500, b->size / 32})));
        if (err != noErr) return err;
    }
    memcpy(b->cursor, points, 8 * static_cast<size_t>(n));
    b->current->pointCount = static_cast<int16_t>(b->current->pointCount + n);
    b->cursor += 8 * n;
    return noErr;
}

void dropLastBuiltContour(ShapeBuilder* b) {
    ShapeHeader* h = builtHeader(b);
    if (h->contourCount <= 0) return;
    b->cursor = reinterpret_cast<uint8_t*>(b->current);
    --h->contourCount;
    ++b->freeSlots;
    b->current = h->contourCount > 0 ? contourAt(blockStart(b), h->contourCount - 1) : reinterpret_cast<ShapeContour*>(b->cursor);
}

void addShapeContour(ShapeHandle s, const FixedPoint* points, int32_t count, int32_t copyCount,
                     int32_t first, uint16_t contourFlags) {
    if (!s || !*s || count < 0 || count > INT16_MAX) return;
    uint8_t state = HandleGetState(s);
    bool locked = state & kHandleLocked;
    if (locked) HandleUnlock(s);
    ShapeHandle ref = s;
    int16_t c = appendEmptyContour(&ref, contourFlags);
    if (c >= 0) {
        if (HandleResizeRef(&ref, 8 * count, nullptr) != noErr) {
            // The shape keeps what it had; the failure stays in the memory error.
            OSErr e = MemoryLastError();
            removeShapeContour(s, c);
            MemoryErrorRaise(e != noErr ? e : OSErr{memFullErr});
        } else {
            ShapeContour* contour = contourAt(*s, c);
            contour->pointCount = static_cast<int16_t>(count);
            first = std::clamp(first, 0, count);
            copyCount = std::clamp(copyCount, 0, count - first);
            if (points && copyCount > 0) memcpy(contourPoints(contour) + first, points, 8 * static_cast<size_t>(copyCount));
            shapeHeader(s)->flags &= ~(kShapeBoundsValid | kShapeFactsValid);
        }
    }
    if (locked) HandleLock(s);
}
