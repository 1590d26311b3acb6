// System regions: areas of whole pixels held as sorted bands of rectangles, made from
// rectangles and polygons, combined, moved and tested. Region handles share the drawing
// object table (toolbox/gdi_objects.h) and are freed with DeleteObject.
#pragma once

#include "toolbox/gdi_objects.h"
#include "toolbox/types.h"

// CombineRgn modes.
enum : int { kCombineAnd = 1, kCombineOr = 2, kCombineXor = 3, kCombineDiff = 4, kCombineCopy = 5 };
// What region calls answer: the result's complexity, or an error.
enum : int { kRegionError = 0, kRegionNull = 1, kRegionSimple = 2, kRegionComplex = 3 };
// Polygon fill rules.
enum : int { kFillAlternate = 1, kFillWinding = 2 };

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN CreateRectRgnIndirect(const SysRect* r);
bool SetRectRgn(HRGN rgn, int32_t left, int32_t top, int32_t right, int32_t bottom);
// dst = a op b; b is not read for kCombineCopy and may be 0. dst may be a or b.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int32_t dx, int32_t dy);
// The bounding box; all zero for an empty region, which answers kRegionNull.
int GetRgnBox(HRGN rgn, SysRect* box);
// A pixel belongs to a polygon region when its centre lies inside under the fill rule.
// Polygons of fewer than three points cover nothing; the area is cut to coordinates
// within 131072 of the origin. Null for missing points or counts, or a negative count.
HRGN CreatePolygonRgn(const SysPoint* points, int32_t count, int fillMode);
HRGN CreatePolyPolygonRgn(const SysPoint* points, const int32_t* counts, int32_t polygons, int fillMode);
// The same region's rows from rowsFrom up to rowsTo only: a fill that its clip cuts to a
// band scans no more than the band.
HRGN CreatePolyPolygonRgnInRows(const SysPoint* points, const int32_t* counts, int32_t polygons, int fillMode,
                                int32_t rowsFrom, int32_t rowsTo);
bool PtInRegion(HRGN rgn, int32_t x, int32_t y);
bool RectInRegion(HRGN rgn, const SysRect* r);
bool EqualRgn(HRGN a, HRGN b);
// The rectangles of the region, in bands from top to bottom; answers the count and writes
// at most max of them.
int32_t GetRegionRects(HRGN rgn, SysRect* out, int32_t max);

// Toolbox-style region services over the drawing layer's 16-bit rectangles.
bool RegionIsEmpty(HRGN rgn);
bool RectTouchesRegion(const IntRect* r, HRGN rgn);
// Shrinks the region by dh pixels horizontally and dv vertically on each side
// (negative values grow it); a region that shrinks away becomes empty.
void RegionInset(HRGN rgn, int32_t dh, int32_t dv);

// A new region: the source transformed by m and then moved by (dh, dv). A pixel belongs
// to it when its centre, mapped back through the inverse, lies in a source pixel. Answers
// 0 when the result would cover more than 16 million pixels of box.
HRGN RegionTransform(HRGN rgn, int32_t dh, int32_t dv, const DoubleMatrix* m, const DoubleMatrix* inverse);
// Maps the region in place from one rectangle onto another (each keeps its relative place).
void RegionMap(HRGN rgn, const SysRect* from, const SysRect* to);

// For the toolbox's drawing code: the pixel region behind a handle, or null.
struct pixman_region32;
pixman_region32* RegionPixels(HRGN rgn);
