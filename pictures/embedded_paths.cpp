// The '8BIM' walk and the conversion of saved path records.
#include "pictures/embedded_paths.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "geometry/vertex_kinds.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/trace_progress.h"
#include "pictures/trace_records.h"

namespace {

constexpr int32_t kMostPoints = 3000;
// The answer for a subpath of more points than a contour counts: too complex.
constexpr OSErr kPathTooComplex = 80;

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void appendName(std::vector<uint8_t>* list, const uint8_t* name, size_t n) {
    list->insert(list->end(), name, name + n);
    list->push_back(0);
    if ((n + 1) & 1) list->push_back(0);
}

void appendWord(std::vector<uint8_t>* list, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    list->insert(list->end(), b, b + 4);
}

void discardList(ClipSourceState* state) {
    HandleDisposeClear(&state->pathList);
    state->pathCount = 0;
    state->clippingNameOffset = 0;
}

// The place of entry index in the list, or -1.
int64_t entryOffset(const ClipSourceState& state, int32_t index) {
    if (!state.pathList || index < 0 || index >= state.pathCount) return -1;
    const int64_t size = HandleSize(state.pathList);
    const uint8_t* list = reinterpret_cast<const uint8_t*>(*state.pathList);
    int64_t at = 0;
    for (int32_t k = 0; k <= index; ++k) {
        const void* end = std::memchr(list + at, 0, size_t(size - at));
        if (!end) return -1;
        const int64_t entry = at;
        const int64_t nameBytes = static_cast<const uint8_t*>(end) - (list + at) + 1;
        at += (nameBytes + 1) & ~int64_t(1);
        if (state.resourceBlock) at += 8;
        if (at > size) return -1;
        if (k == index) return entry;
    }
    return -1;
}

// The knots of one subpath: before, anchor and after of each, and each one's kind
// (smooth for a linked knot).
struct Subpath {
    std::vector<FixedPoint> points;
    std::vector<uint8_t> kinds;
    void clear() {
        points.clear();
        kinds.clear();
    }
};

// Appends one subpath as a closed Bezier contour: one of fewer than two knots is dropped;
// a first anchor unlike the last is repeated at the end. Answers 0, the memory error, or
// 80 (too complex) for more points than a contour counts.
OSErr closeSubpath(ShapeHandle* shape, Subpath* knots) {
    bool ok = true;
    if (knots->points.size() >= 6) {
        const FixedPoint first = knots->points[1], last = knots->points[knots->points.size() - 2];
        if (!(first == last)) {
            knots->points.insert(knots->points.end(), knots->points.begin(), knots->points.begin() + 3);
            // The closing vertex is the first one again and keeps its kind.
            knots->kinds.push_back(knots->kinds.front());
        }
        if (knots->points.size() > size_t(INT16_MAX)) {
            knots->clear();
            return kPathTooComplex;
        }
        const int16_t c = appendEmptyContour(shape, kContourBezier | kContourHasKinds);
        ok = c >= 0;
        for (size_t k = 0; ok && k < knots->kinds.size(); ++k) {
            const FixedPoint* p = &knots->points[3 * k];
            ok = insertContourVertex(shape, c, -1, knots->kinds[k], p[0], p[1], p[2]) >= 0;
        }
    }
    knots->clear();
    if (ok) return noErr;
    return MemoryLastError() ? MemoryLastError() : OSErr(-108);
}

// A name of n stored bytes ends at its first NUL, so that the list's entries stay
// NUL-terminated strings.
size_t nameLengthOf(const uint8_t* name, size_t n) {
    const void* nul = std::memchr(name, 0, n);
    return nul ? size_t(static_cast<const uint8_t*>(nul) - name) : n;
}

}  // namespace

void readEmbeddedPaths(ClipSourceState* state) {
    if (!state->resourceBlock) return;
    const int64_t size = std::min<int64_t>(HandleSize(state->resourceBlock), state->resourceBlockSize > 0 ? state->resourceBlockSize : INT32_MAX);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(*state->resourceBlock);
    int64_t at = 0;
    while (at + 4 <= size && std::memcmp(block + at, "8BIM", 4) != 0) ++at;
    if (at + 4 > size) return;
    std::vector<uint8_t> list;
    int32_t count = 0;
    int64_t clipName = -1, clipNameEnd = 0;
    bool anyPath = false;
    // Past the 48th path the walk goes on only for the clipping path's name, which
    // pictures keep after their paths: a picture with more paths keeps its clipping path.
    // A malformed record among the first 48 paths discards the list; one after them only
    // ends the walk, so that those 48 are listed as a walk that stopped there lists them.
    bool malformed = false;
    while (at < size) {
        // Signature, id and the name's length byte.
        if (at + 7 > size || std::memcmp(block + at, "8BIM", 4) != 0) {
            malformed = true;
            break;
        }
        const uint16_t id = be16(block + at + 4);
        const int64_t nameLength = block[at + 6];
        int64_t next = at + 7 + nameLength;
        if (next & 1) ++next;
        if (next + 4 > size) {
            malformed = true;
            break;
        }
        const int64_t length = be32(block + next);
        const int64_t data = next + 4;
        if (data + length > size) {
            malformed = true;
            break;
        }
        if (id == kClippingPathNameId) {
            clipName = data;
            clipNameEnd = data + length;
        } else if (id >= kFirstSavedPathId && id <= kLastSavedPathId && count < kMostEmbeddedPaths &&
                   nameLengthOf(block + at + 7, size_t(nameLength)) > 0) {
            appendName(&list, block + at + 7, nameLengthOf(block + at + 7, size_t(nameLength)));
            appendWord(&list, uint32_t(data));
            appendWord(&list, uint32_t(length));
            ++count;
            anyPath = true;
        }
        // The position only moves forward: lengths are unsigned and checked above.
        at = data + length + (length & 1);
    }
    if (malformed && count < kMostEmbeddedPaths) {
        discardList(state);
        return;
    }
    int32_t clippingOffset = 0;
    if (clipName >= 0 && clipName < clipNameEnd && anyPath) {
        const int64_t stored = block[clipName];
        const size_t n = clipName + 1 + stored <= clipNameEnd ? nameLengthOf(block + clipName + 1, size_t(stored)) : 0;
        if (n > 0) {
            clippingOffset = int32_t(list.size());
            appendName(&list, block + clipName + 1, n);
        }
    }
    HandleDisposeClear(&state->pathList);
    state->pathCount = 0;
    state->clippingNameOffset = 0;
    if (!anyPath) return;
    state->pathList = HandleNew(int32_t(list.size()));
    if (!state->pathList) return;
    std::memcpy(*state->pathList, list.data(), list.size());
    state->pathCount = count;
    state->clippingNameOffset = clippingOffset;
}

const char* embeddedPathName(const ClipSourceState& state, int32_t index) {
    const int64_t at = entryOffset(state, index);
    return at < 0 ? nullptr : reinterpret_cast<const char*>(*state.pathList) + at;
}

const char* clippingPathName(const ClipSourceState& state) {
    if (!state.pathList || state.clippingNameOffset <= 0 || state.clippingNameOffset >= HandleSize(state.pathList))
        return nullptr;
    return reinterpret_cast<const char*>(*state.pathList) + state.clippingNameOffset;
}

ShapeHandle embeddedPathShape(ItemObject* item, int32_t index, ClipSourceState* state, Fixed tolerance) {
    const int64_t at = entryOffset(*state, index);
    if (at < 0) return nullptr;
    const uint8_t* list = reinterpret_cast<const uint8_t*>(*state->pathList);
    if (!state->resourceBlock) {
        // The picture's data holds no paths: a module may give the records of the name.
        Handle records;
        const OSErr asked =
            requestPicturePath(item, reinterpret_cast<const char*>(list + at), &records, nullptr, nullptr);
        ShapeHandle shape;
        if (asked == noErr && records)
            shape = shapeFromPathRecords(reinterpret_cast<const uint8_t*>(*records), HandleSize(records),
                                         state->pictureWidth, state->pictureHeight, state, tolerance);
        HandleDisposeClear(&records);
        return shape;
    }
    const int64_t nameBytes = int64_t(std::strlen(reinterpret_cast<const char*>(list + at))) + 1;
    const int64_t words = at + ((nameBytes + 1) & ~int64_t(1));
    uint32_t offset, length;
    std::memcpy(&offset, list + words, 4);
    std::memcpy(&length, list + words + 4, 4);
    // The list is ours, but the block may have changed since: check again.
    if (length == 0 || int64_t(offset) + length > HandleSize(state->resourceBlock)) return nullptr;
    return shapeFromPathRecords(reinterpret_cast<const uint8_t*>(*state->resourceBlock) + offset, int32_t(length),
                                state->pictureWidth, state->pictureHeight, state, tolerance);
}

ShapeHandle shapeFromPathRecords(const uint8_t* records, int32_t byteLength, Fixed width, Fixed height,
                                 ClipSourceState* state, Fixed tolerance) {
    freeTracingMemory(state);
    ShapeHandle shape = newEmptyShape();
    if (!shape) return nullptr;
    Subpath knots;
    bool begun = false;
    OSErr built = noErr;
    // A point outside the range of Fixed refuses the records rather than being cut.
    bool outOfRange = false;
    auto scaled = [&outOfRange](const uint8_t* p, Fixed side) {
        const int64_t v = (int64_t(int32_t(be32(p))) * side) >> 24;
        if (v < INT32_MIN || v > INT32_MAX) outOfRange = true;
        return Fixed(v);
    };
    for (int32_t r = 0; r + kPathRecordBytes <= byteLength; r += kPathRecordBytes) {
        const uint8_t* p = records + r;
        const uint16_t selector = be16(p);
        if (selector == 0 || selector == 3) {
            if (begun && !built) built = closeSubpath(&shape, &knots);
            begun = true;
        } else if (selector == 1 || selector == 2 || selector == 4 || selector == 5) {
            // A knot before any subpath record starts a subpath of its own.
            begun = true;
            for (int k = 0; k < 3; ++k)
                knots.points.push_back({scaled(p + 2 + 8 * k, height), scaled(p + 6 + 8 * k, width)});
            knots.kinds.push_back(selector == 1 || selector == 4 ? kVertexSmooth : 0);
        }
    }
    if (begun && !built) built = closeSubpath(&shape, &knots);
    if (outOfRange || built) {
        HandleDispose(shape);
        setPictureOperationError(built ? built : OSErr(-50));
        return nullptr;
    }
    if (contourCount(shape) == 0) {
        // The picture's rectangle.
        HandleDispose(shape);
        const FixedPoint corners[5] = {{0, 0}, {0, width}, {height, width}, {height, 0}, {0, 0}};
        shape = newEmptyShape();
        if (!shape) return nullptr;
        addShapeContour(shape, corners, 5, 5, 0, 0);
        shapeHeader(shape)->flags |= kShapeStoredClosed;
        recomputeShapeBounds(shape);
        return shape;
    }
    shapeHeader(shape)->flags |= uint16_t(kShapeHasCurves | kShapeStoredClosed);
    invalidateShapeBounds(shape, -1);
    // A path that encloses no area (a picture of no height or width, or every point on one
    // line) outlines nothing: it is refused, as the outline code cannot make one of it.
    FixedRect extent{};
    shapeBounds(shape, &extent);
    if (extent.right <= extent.left || extent.bottom <= extent.top) {
        HandleDispose(shape);
        setPictureOperationError(OSErr(-50));
        return nullptr;
    }
    OSErr error = noErr;
    if (state->flags & kClipSourceClipping) {
        int32_t points = 0;
        for (int c = contourCount(shape) - 1; c >= 0 && points <= kMostPoints; --c)
            points += contourPointCount(shapeContour(shape, c)) / 3;
        if (points > kMostPoints) error = reduceShapeComplexity(tolerance, &shape, false, true);
    } else if (isShapeSimple(shape)) {
        // A runaround needs no curves: a simple outline is thinned to a polygon.
        error = reduceShapeComplexity(tolerance, &shape, true, false);
    }
    if (!error && shape && !isShapeSimple(shape)) error = normaliseShape({&shape, 2, 0, 0});
    setPictureOperationError(int16_t(error));
    if (error || !shape) {
        if (shape) HandleDispose(shape);
        return nullptr;
    }
    updateShapeFlags(shape);
    recomputeShapeBounds(shape);
    return shape;
}
