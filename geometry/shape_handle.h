// Multi-contour polygon and Bezier shapes kept in one relocatable block: the block's byte
// layout and flag bits, making, copying and disposal, and access to contours and vertices.
#pragma once

#include <cstddef>
#include <cstring>

#include "toolbox/memory.h"
#include "toolbox/types.h"

// A shape is a Handle whose block starts with a ShapeHeader, then one signed 32-bit offset
// per contour (from the start of the block), then the contour records. Add-on modules and
// stored documents see these bytes, so the layout is a format.
using ShapeHandle = Handle;

// bounds is valid only with kShapeBoundsValid.
#define SHAPE_HEADER_FIELDS(FIELD)          \
    FIELD(flags, 0, uint16_t, swap)         \
    FIELD(contourCount, 2, int16_t, swap)   \
    FIELD(bounds, 4, FixedRect, swap)
GALLEY_RECORD(ShapeHeader, 20, SHAPE_HEADER_FIELDS)

// A contour record: the head, then pointCount FixedPoints, then (with kContourHasKinds)
// one kind byte per vertex padded to a multiple of 4.
// pointCount is a multiple of 3 in a Bezier contour: (before, anchor, after) triples;
// bounds is valid only with kContourBoundsValid.
#define SHAPE_CONTOUR_FIELDS(FIELD)         \
    FIELD(flags, 0, uint16_t, swap)         \
    FIELD(pointCount, 2, int16_t, swap)     \
    FIELD(bounds, 4, FixedRect, swap)
GALLEY_RECORD(ShapeContour, 20, SHAPE_CONTOUR_FIELDS)

constexpr int32_t kShapeHeaderSize = 20;
constexpr int32_t kContourHeadSize = 20;

// Header flag word.
enum : uint16_t {
    kShapeIsRectangle = 0x0001,      // one contour, an axis-aligned rectangle   (kShapeFactsValid)
    kShapeHasCurves = 0x0004,        // some contour is a Bezier contour         (kShapeFactsValid)
    kShapeNested = 0x0008,           // some contour lies inside another
    kShapeStoredClosed = 0x0020,     // last vertex repeats the first; indexes wrap
    kShapeSimple = 0x0040,           // answer of the simplicity test            (kShapeSimpleKnown)
    kShapeMarkLow = 0x0080,          // written in every header, never tested
    kShapeKindsAssigned = 0x0100,    // vertex kinds were assigned
    kShapeBoundsValid = 0x0200,
    kShapeFactsValid = 0x0400,
    kShapeSimpleKnown = 0x1000,
    kShapeHasSelected = 0x2000,      // some vertex has kVertexSelected          (kShapeFactsValid)
    kShapeNormaliseFailed = 0x4000,  // normalisation once ran out of memory
    kShapeMarkHigh = 0x8000,         // written in every header, never tested
};
constexpr uint16_t kEmptyShapeFlags = 0x96E0;     // bounds and facts valid, simple, closed
constexpr uint16_t kBuildingShapeFlags = 0x8080;  // nothing known yet

// Contour flag word.
enum : uint16_t {
    kContourInvolved = 0x0001,       // takes part in the graph of the operation in progress
    kContourIsRectangle = 0x0002,    // (kContourFactsValid)
    kContourReversed = 0x0004,       // turns against the standard sense (kContourFactsValid)
    kContourOuter = 0x0008,          // lies inside no other contour
    kContourCrosses = 0x0010,        // crosses itself (kContourCrossingKnown)
    kContourBezier = 0x0020,
    kContourHasKinds = 0x0040,
    kContourBoundsValid = 0x0080,
    kContourFactsValid = 0x0100,
    kContourCrossingKnown = 0x0200,
};

// Raw access. Pointers into the block stay valid only until the next call that may
// resize it; keep offsets across such calls.
inline ShapeHeader* shapeHeader(ShapeHandle s) { return HandleAs<ShapeHeader>(s); }

inline int32_t contourOffset(const uint8_t* block, int i) {
    int32_t off;
    memcpy(&off, block + kShapeHeaderSize + 4 * i, 4);
    return off;
}
inline void setContourOffset(uint8_t* block, int i, int32_t off) {
    memcpy(block + kShapeHeaderSize + 4 * i, &off, 4);
}

inline ShapeContour* contourAt(uint8_t* block, int i) {
    return reinterpret_cast<ShapeContour*>(block + contourOffset(block, i));
}
// Contour c of the shape, or null for a missing shape or an index outside it.
ShapeContour* shapeContour(ShapeHandle s, int c);
// The contour count, a negative stored count read as none.
inline int shapeContourCount(ShapeHandle s) {
    int n = shapeHeader(s)->contourCount;
    return n > 0 ? n : 0;
}
// The contour count of a shape that may be missing (null handle or block): then none.
inline int contourCount(ShapeHandle s) { return s && *s ? shapeContourCount(s) : 0; }
inline bool shapeStoredClosed(ShapeHandle s) { return shapeHeader(s)->flags & kShapeStoredClosed; }

inline bool isBezierContour(const ShapeContour* c) { return c->flags & kContourBezier; }
inline int contourPointCount(const ShapeContour* c) { return c->pointCount > 0 ? c->pointCount : 0; }
// Vertices: anchors of a Bezier contour, points of a polygon.
inline int contourVertexCount(const ShapeContour* c) {
    return isBezierContour(c) ? contourPointCount(c) / 3 : contourPointCount(c);
}
inline FixedPoint* contourPoints(ShapeContour* c) {
    return reinterpret_cast<FixedPoint*>(reinterpret_cast<uint8_t*>(c) + kContourHeadSize);
}
inline const FixedPoint* contourPoints(const ShapeContour* c) {
    return reinterpret_cast<const FixedPoint*>(reinterpret_cast<const uint8_t*>(c) + kContourHeadSize);
}
// The kind bytes after the points (meaningful only with kContourHasKinds).
inline uint8_t* contourKinds(ShapeContour* c) {
    return reinterpret_cast<uint8_t*>(contourPoints(c) + contourPointCount(c));
}
// Bytes taken by m kind bytes and their filler.
constexpr int32_t kindAreaSize(int m) { return (m + 3) & ~3; }
int32_t contourRecordSize(const ShapeContour* c);
// For i = -1 the end of the offset table; otherwise the end of contour i's record.
int32_t contourEndOffset(ShapeHandle s, int i);

// Making, clearing, copying and disposal.
ShapeHandle newEmptyShape();
ShapeHandle newOneContourShape(int16_t pointCount);
void clearShape(ShapeHandle s);
void copyShapeData(ShapeHandle src, ShapeHandle dst);
void duplicateShapeInPlace(ShapeHandle* ref);
void disposeHandleRef(Handle* ref);
int32_t shapeDataSize(ShapeHandle s);
// Whether the block holds its header, offset table and every contour record it names (a
// block read from outside is checked so before its contours are walked).
bool shapeFitsItsBlock(ShapeHandle s);
void copyContourBytes(ShapeHandle s, int16_t c, void* dst);

// Queries.
bool isEmptyShape(ShapeHandle s);
bool shapesIdentical(ShapeHandle a, ShapeHandle b);
bool shapeBoundsMeet(ShapeHandle a, ShapeHandle b);
bool sameContourStructure(const ShapeHandle* saved, ShapeHandle s);

// Contours.
int16_t appendEmptyContour(ShapeHandle* ref, uint16_t contourFlags);
OSErr removeShapeContour(ShapeHandle s, int16_t c);
void copyContourToBuilder(ShapeHandle target, ShapeHandle source, int16_t c);

// Vertex access. Indexes wrap once over the distinct vertices of a shape stored closed;
// an index outside the contour answers the zero point (kind 0).
FixedPoint shapeVertexPoint(ShapeHandle s, int16_t c, int16_t k);
FixedPoint shapeVertexControlBefore(ShapeHandle s, int16_t c, int16_t k);
FixedPoint shapeVertexControlAfter(ShapeHandle s, int16_t c, int16_t k);
uint8_t shapeVertexKind(ShapeHandle s, int16_t c, int16_t k);
// The four points of segment k (anchor, control after, next control before, next
// anchor); for a polygon a program-wide copy that the next call overwrites. Null for a
// segment outside the contour.
FixedPoint* bezierSegmentPoints(ShapeHandle s, int16_t c, int16_t k);

// Vertex editing; outside indexes change nothing.
enum : int { kKindClear = 0, kKindSet = 1, kKindAssign = 2 };
void setShapeVertexKind(ShapeHandle s, int16_t c, int16_t k, uint8_t bits, int mode);
void setShapeVertexPoint(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h);
void setShapeControlBefore(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h);
void setShapeControlAfter(ShapeHandle s, int16_t c, int16_t k, Fixed v, Fixed h);
int16_t insertContourVertex(ShapeHandle* ref, int16_t c, int16_t k, uint8_t kind, FixedPoint before,
                            FixedPoint anchor, FixedPoint after);
void deleteContourVertex(ShapeHandle s, int16_t c, int16_t k);
OSErr restoreSelectedVertices(const ShapeHandle* saved, ShapeHandle s);

// The vertex index k after the wrap rule of closed storage, or -1 when it lies outside
// the contour.
int resolveVertexIndex(ShapeHandle s, const ShapeContour* c, int k);
// Whether some vertex of contour c has the selected kind bit.
bool contourHasSelectedVertex(ShapeHandle s, int c);
// The same for a contour record of a shape with the given closed-storage bit.
bool contourRecordHasSelectedVertex(ShapeContour* contour, bool storedClosed);
