// The outline of what a picture draws: the drawn pixels of a one-bit offscreen bitmap
// collected row by row as spans (first to last drawn pixel), and the spans turned into
// closed polygons, one per run of consecutive drawn rows.
#pragma once

#include <cstdint>

#include "geometry/offscreen_bitmap.h"
#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// The span list's header; a span of two i16 values (left, right + 1 of the drawn pixels)
// per row follows, from the first drawn row to the last scanned row. Rows without drawn
// pixels have right <= left.
#define ROW_SPAN_LIST_FIELDS(FIELD)      \
    FIELD(sameSpans, 0, int16_t, swap)   \
    FIELD(spare, 2, int16_t, swap)       \
    FIELD(bounds, 4, IntRect, swap)
GALLEY_RECORD(RowSpanListHeader, 12, ROW_SPAN_LIST_FIELDS)

using RowSpanList = Handle;
constexpr int32_t kRowSpanListHeaderSize = 12;

// Scans the bitmap's rows (inside clipRect when given, in the bitmap's coordinates) for
// their first and last drawn pixels. With collect, answers the span list (null when no
// memory is left); with
// clearInterior, clears every row's bits strictly between its two edge pixels.
RowSpanList rowSpansOfBitmap(const IntRect* clipRect, OffscreenBitmap bitmap, bool collect, bool clearInterior);

// The spans as a polygon shape: a rectangle when every row had the same span, else one
// closed contour per run of drawn rows (right edge down, left edge up). An empty shape
// when memory runs out.
ShapeHandle spansToPolygon(RowSpanList spans);

class ItemObject;

// Silhouette flags: the older origin rule (our bitmap is placed on the page by its own
// bounds, so both rules place it alike), and the rendering cut to the item's outline.
enum : uint16_t { kSilhouetteOlderOrigin = 0x1, kSilhouetteClipToOutline = 0x2 };

// The outline of what the item's picture draws: the item's own outline with its shape
// replaced by the polygon of the drawn rows (72 per inch, one pixel a point). The item's
// own outline comes back unchanged when the picture cannot be prepared (its code kept in
// pictureOperationError), the box is empty, or the picture draws nothing. The caller owns
// the region.
RegionRef pictureSilhouette(ItemObject* item, uint16_t flags);
