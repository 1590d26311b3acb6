// The region value of the whole system: an area held as a system region (whole points), a
// shape (16.16 page coordinates) or a path object (doubles), with one set of operations
// that dispatch on the kind. The holder of a RegionRef owns what it holds.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "toolbox/platform_types.h"

class PathObject;

enum : uint16_t { kRegionNone = 0, kRegionSystem = 1, kRegionShape = 2, kRegionPath = 3 };
// Kind flags of new regions: the first of 1, 2, 4 set wins.
enum : uint16_t { kRegionFlagSystem = 1, kRegionFlagShape = 2, kRegionFlagPath = 4, kRegionFlagScale = 0x0200 };

// Add-on modules pass it by address: the kind word, then the region (a system region or
// Handle reference, or the path object's address).
struct RegionRef {
    uint16_t kind = kRegionNone;
    uint64_t region = 0;
};
static_assert(sizeof(RegionRef) == 16);
static_assert(offsetof(RegionRef, region) == 8);

HRGN regionRefSystem(const RegionRef& r);
ShapeHandle regionRefShape(const RegionRef& r);
PathObject* regionRefPath(const RegionRef& r);
// The region of kinds 1 to 3, else 0.
uint64_t regionRefRegion(uint16_t kind, uint64_t region);

// Making and disposing. Failed allocations give the empty RegionRef.
RegionRef newRegionRef(uint16_t flags);
RegionRef newRectRegionRef(const FixedRect* r, uint16_t flags);
RegionRef newRectRegionRefFromIntRect(const IntRect* r, uint16_t flags);
RegionRef newRegionRefFromPolygon(Handle polygon, const FixedMatrix* m, bool systemOption, bool shapeOption,
                                  uint16_t flags, Fixed scale);
// Holds the shape itself (kind 0 for null).
RegionRef regionRefFromShape(ShapeHandle s);
RegionRef copyRegionRef(const RegionRef* r);
RegionRef copyRegionRefTransformed(uint16_t kind, uint64_t region, const FixedMatrix* m);
void makeRegionRefPrivate(RegionRef* r);
void assignRegionRef(const RegionRef* source, RegionRef* destination);
void clearRegionRef(RegionRef* r);
// Add-on entry (no error pair); leaves the empty RegionRef.
void disposeRegionRef(RegionRef* r);
void disposeShapeRef(ShapeHandle* ref);

// Tests and measures.
bool regionRefIsEmpty(const RegionRef* r);
bool regionRefIsUnusable(const RegionRef* r);
bool regionRefsEqual(const RegionRef* a, const RegionRef* b);
bool regionRefContainsPoint(const FixedPoint* p, const RegionRef* r);
bool regionRefMeetsIntRect(const IntRect* rect, const RegionRef* r);
bool regionRefMeetsRect(const FixedRect* rect, const RegionRef* r);
bool regionRefIsRectangle(uint16_t kind, uint64_t region);
// The enclosing whole-point rectangle; false (out untouched) for kinds without one, and for
// bounds a 16-bit rectangle cannot hold.
bool regionRefBounds(uint16_t kind, uint64_t region, IntRect* out);
// The same in 32 bits, which every region's bounds fit.
bool regionRefWideBounds(uint16_t kind, uint64_t region, SysRect* out);

// Combining into the destination (which may be an operand): whether the result is not empty.
bool subtractRegionRef(const RegionRef* a, const RegionRef* b, RegionRef* destination);
bool unionRegionRef(const RegionRef* a, const RegionRef* b, RegionRef* destination);
bool xorRegionRef(const RegionRef* a, const RegionRef* b, RegionRef* destination);
bool regionRefsIntersect(const RegionRef* a, const RegionRef* b, RegionRef* keep);
bool intersectRegionRefWithIntRect(const IntRect* rect, const RegionRef* r, RegionRef* keep);
bool systemRegionMeetsIntRect(const IntRect* rect, HRGN region, HRGN out);

// Changing in place.
void setRegionRefRectCoords(RegionRef* r, Fixed left, Fixed top, Fixed right, Fixed bottom);
void setRegionRefToRect(RegionRef* r, const FixedRect* rect);
void offsetRegionRef(RegionRef* r, int16_t dh, int16_t dv);
void scaleRegionRef(RegionRef* r, Fixed s);
void insetRegionRef(uint16_t kind, uint64_t region, int16_t d, int32_t sweepOption);
void insetRegionRefFixed(RegionRef* r, Fixed d, int32_t sweepOption);

// Drawing and window updates.
void paintRegionRef(uint16_t kind, uint64_t region);
void drawRegionRef(intptr_t first, uint16_t kind, uint64_t region, intptr_t second);
void invalidateRegionRefInWindow(HWND w, const RegionRef* r);
void validateRegionRefInWindow(HWND w, const RegionRef* r);
void markShapeAreaInWindow(const ShapeHandle* ref, HWND w, bool validate);
