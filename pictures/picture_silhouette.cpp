/*
 * Turns the drawn pixels of a picture box into a region outline. pictureSilhouette renders the
 * item into an offscreen bitmap, has rowSpansOfBitmap reduce it to a left and a right edge per
 * row, and passes that list to spansToPolygon, whose shape becomes the region. The list carries no
 * row numbers: span i belongs to row bounds.top + i, which both functions rely on. Gaps inside a
 * row are lost, since just the outer edges are kept, while blank rows split the outline into
 * separate contours.
 */
#include "pictures/picture_silhouette.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/polygon_simplify.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "items/item_geometry_services.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/item_offscreen.h"
#include "pictures/trace_progress.h"

namespace {

// The layout of one list entry, copied to and from the handle as raw bytes; the list sizes counted
// as rows * 4 depend on it staying 4 bytes.
struct RowSpan {
    int16_t left;
    int16_t right;
};

// The first drawn column in [left, right) of the row, or right.
int32_t firstDrawn(const uint8_t* row, int32_t left, int32_t right, uint8_t flip) {
    // Columns count from the high bit of a byte, so column 10 is bit 0x20 of byte 1. The XOR with
    // flip makes a drawn pixel a set bit in either palette order.
    int32_t x = left;
    if (x >= right) return right;
    // The first byte, masked to the columns from left on; then whole bytes.
    uint8_t byte = uint8_t((row[x >> 3] ^ flip) & (0xFF >> (x & 7)));
    while (byte == 0) {
        x = (x | 7) + 1;
        if (x >= right) return right;
        byte = uint8_t(row[x >> 3] ^ flip);
    }
    // Back to the byte's first column: columns before left were masked out of the first byte, so
    // the bit search cannot stop on them.
    x &= ~7;
    while (!(byte & (0x80 >> (x & 7)))) ++x;
    // The last byte may hold set bits beyond right; a hit there counts as none.
    return x < right ? x : right;
}

// The last drawn column in [first, right) of a row known to hold one at first.
int32_t lastDrawn(const uint8_t* row, int32_t first, int32_t right, uint8_t flip) {
    // With right = 11 the scan starts at column 10, where the mask keeps columns 8 to 10 of byte
    // 1. The final loop stops at first without testing it, hence the precondition.
    int32_t x = right - 1;
    uint8_t byte = uint8_t((row[x >> 3] ^ flip) & (0xFF << (7 - (x & 7))));
    while (byte == 0 && (x & ~7) > first) {
        x = (x & ~7) - 1;
        byte = uint8_t(row[x >> 3] ^ flip);
    }
    while (x > first && !(byte & (0x80 >> (x & 7)))) --x;
    return x;
}

// The range is half open, so passing h + 1 and l keeps both edge pixels.
void clearBetween(uint8_t* row, int32_t from, int32_t to, uint8_t flip) {
    // Clearing a drawn bit writes the background value.
    for (int32_t x = from; x < to; ++x) {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        if (flip) row[x >> 3] |= bit;
        else row[x >> 3] &= uint8_t(~bit);
    }
}

}  // namespace

RowSpanList rowSpansOfBitmap(const IntRect* clipRect, OffscreenBitmap bitmap, bool collect, bool clearInterior) {
    if (!bitmap || !*bitmap) return nullptr;
    OffscreenBitmapRecord* r = lockOffscreenBitmap(bitmap);
    if (!r) return nullptr;
    const IntRect b = offscreenBounds(r);
    const int32_t rowBytes = r->rowBytes & 0x7FFF;
    const int32_t width = int32_t(b.right) - b.left, height = int32_t(b.bottom) - b.top;
    int32_t left = 0, top = 0, right = width, bottom = height;
    if (clipRect) {
        const IntRect c = *clipRect;
        // The clip edges become offsets from the bitmap's own corner, as the scan counts columns
        // and rows from 0.
        left = std::max(left, int32_t(c.left) - b.left);
        top = std::max(top, int32_t(c.top) - b.top);
        right = std::min(right, int32_t(c.right) - b.left);
        bottom = std::min(bottom, int32_t(c.bottom) - b.top);
    }
    // Rows longer than the stored row hold no pixels to read.
    right = std::min(right, rowBytes * 8);
    uint8_t* bits = offscreenBits(r);
    if (!bits || right <= left || bottom <= top) {
        // With no columns to scan, the rows in range still pass through the loop as blank ones;
        // bottom is raised to top because the row count sizes the handle.
        right = left;
        bottom = std::max(bottom, top);
    }
    const int32_t rows = bottom - top;
    RowSpanList list = nullptr;
    if (collect) {
        list = HandleNewClear(rows * 4 + kRowSpanListHeaderSize);
        if (!list) {
            unlockOffscreenBitmap(bitmap);
            return nullptr;
        }
    }
    // With black first in the palette, a clear bit is a drawn one.
    const uint8_t flip = offscreenFirstColourIsBlack(r) ? 0xFF : 0x00;
    int32_t minLeft = 32000, firstRow = -1, maxRight = 0, lastRow = 0, count = 0;
    // Starts true only with clearInterior, so a list collected without it takes the contour path
    // in spansToPolygon even when its rows are alike.
    bool same = clearInterior;
    RowSpan previous{};
    std::vector<RowSpan> spans;
    for (int32_t j = top; j < bottom; ++j) {
        // Rows are stored bottom up: with a height of 10, row 0 lies 9 * rowBytes into the bits.
        uint8_t* row = bits ? bits + int64_t(height - 1 - j) * rowBytes : nullptr;
        const int32_t h = row ? firstDrawn(row, left, right, flip) : right;
        // A blank row gets h = right and l = right - 8, so l < h marks it and its stored right
        // edge does not exceed its left.
        const int32_t l = h < right ? lastDrawn(row, h, right, flip) : right - 8;
        if (collect) {
            if (l >= h) {
                lastRow = j + 1;
                if (firstRow < 0) firstRow = j;
                minLeft = std::min(minLeft, h);
                maxRight = std::max(maxRight, l + 1);
            }
            // Blank rows before the first drawn one are not stored, which keeps span 0 on row
            // bounds.top; later blank rows are, to hold the row count in step.
            if (firstRow >= 0) {
                // Kept from wrapping: a blank row with right = 0 and b.left = -32768 gives -32775,
                // which as 16 bits would be 32761 and look drawn.
                const int32_t spanRight = std::max(l + 1 + int32_t(b.left), int32_t(INT16_MIN));
                const RowSpan span{int16_t(h + b.left), int16_t(spanRight)};
                if (count > 0 && (span.left != previous.left || span.right != previous.right)) same = false;
                spans.push_back(span);
                previous = span;
                ++count;
            }
        }
        if (clearInterior && row && l - h > 1) clearBetween(row, h + 1, l, flip);
    }
    unlockOffscreenBitmap(bitmap);
    if (!collect) return nullptr;
    RowSpanListHeader header{};
    if (firstRow >= 0) {
        header.bounds = IntRect{int16_t(minLeft + b.left), int16_t(firstRow + b.top), int16_t(maxRight + b.left),
                                int16_t(lastRow + b.top)};
    }
    header.sameSpans = same ? 1 : 0;
    memcpy(*list, &header, sizeof header);
    if (!spans.empty()) memcpy(*list + kRowSpanListHeaderSize, spans.data(), spans.size() * sizeof(RowSpan));
    HandleSetSize(list, kRowSpanListHeaderSize + count * 4);
    return list;
}

ShapeHandle spansToPolygon(RowSpanList spans) {
    if (!spans || !*spans || HandleSize(spans) < kRowSpanListHeaderSize) return newEmptyShape();
    RowSpanListHeader header;
    memcpy(&header, *spans, sizeof header);
    const IntRect bounds = header.bounds;
    const int32_t top = bounds.top, bottom = bounds.bottom;
    if (header.sameSpans) {
        const FixedRect box{Fixed(top * 65536), Fixed(int32_t(bounds.left) * 65536), Fixed(bottom * 65536),
                            Fixed(int32_t(bounds.right) * 65536)};
        return newRectShape(box);
    }
    // The spans are read by copy: the list's count bounds the walk, whatever its header says.
    const int32_t stored = (HandleSize(spans) - kRowSpanListHeaderSize) / 4;
    std::vector<RowSpan> rows(size_t(std::max(stored, 0)));
    if (!rows.empty()) memcpy(rows.data(), *spans + kRowSpanListHeaderSize, rows.size() * sizeof(RowSpan));
    // The list may go on with blank rows below the last drawn one; the height of the bounds leaves
    // them out.
    const int32_t runRows = std::min(std::max(bottom - top, 0), stored);
    ShapeBuilder b{};
    if (!newShapeBuilder(&b, 5, 2 * std::max(bottom, 0) + 5)) return newEmptyShape();
    auto fx = [](int32_t v) { return Fixed(v * 65536); };
    bool failed = false;
    int32_t i = 0;
    std::vector<FixedPoint> points;
    while (i < runRows && !failed) {
        while (i < runRows && rows[size_t(i)].left >= rows[size_t(i)].right) ++i;
        if (i >= runRows) break;
        const int32_t first = i;
        points.clear();
        while (i < runRows && rows[size_t(i)].left < rows[size_t(i)].right) {
            // One point at the top of each row, so edges between rows of unequal width slope
            // rather than step. A single row 10 with span 3 to 5 gives, as (v, h), (10,5) (11,5)
            // (11,3) (10,3) (10,5).
            points.push_back({fx(top + i), fx(rows[size_t(i)].right)});
            ++i;
        }
        const int32_t last = i - 1;
        points.push_back({fx(top + i), fx(rows[size_t(last)].right)});
        points.push_back({fx(top + i), fx(rows[size_t(last)].left)});
        for (int32_t k = last; k >= first; --k) points.push_back({fx(top + k), fx(rows[size_t(k)].left)});
        if (points.back().v != points.front().v || points.back().h != points.front().h) points.push_back(points.front());
        const int32_t n = int32_t(points.size());
        if (beginBuiltContour(&b, std::max(n, 500)) != noErr || appendBuiltPoints(&b, points.data(), n) != noErr)
            failed = true;
    }
    HandleUnlock(b.shape);
    if (failed) {
        clearShape(b.shape);
        return b.shape;
    }
    invalidateShapeBounds(b.shape, -1);
    int32_t total = 0;
    for (int c = 0; c < contourCount(b.shape); ++c) total += contourPointCount(shapeContour(b.shape, c));
    // A run of n rows has 2n + 3 points, so a single run of 49 rows (101 points) is simplified and
    // one of 48 (99) is not.
    if (total > 100) simplifyShape(b.shape, kFixedOne);
    return b.shape;
}

RegionRef pictureSilhouette(ItemObject* item, uint16_t flags) {
    RegionRef region = ItemOutsetRegion(item, 0, kRegionFlagShape);
    auto* box = dynamic_cast<PictureBoxItem*>(item);
    if (!box) return region;
    const int16_t prepared = pictureDisplayColourInfo(*box);
    // Set on success too, so a code from an earlier call does not linger.
    setPictureOperationError(prepared);
    if (prepared != 0 || pictureContentIsEmpty(item)) return region;
    RegionRef outline{};
    if (flags & kSilhouetteClipToOutline) outline = ItemOutsetRegion(item, 0, kRegionFlagShape);
    const RegionRef& clip = (flags & kSilhouetteClipToOutline) ? outline : region;
    OffscreenBitmap bitmap = renderItemOffscreen(item, 0x1481, kFixedOne, 72, 0, 4, &clip, 2);
    disposeRegionRef(&outline);
    if (!bitmap) return region;
    IntRect bounds{};
    {
        const OffscreenBitmapRecord* r = HandleAs<OffscreenBitmapRecord>(bitmap);
        bounds = offscreenBounds(r);
    }
    RowSpanList spans = rowSpansOfBitmap(&bounds, bitmap, true, false);
    disposeOffscreenBitmap(bitmap);
    if (!spans) return region;
    ShapeHandle polygon = spansToPolygon(spans);
    HandleDispose(spans);
    // A polygon without points means nothing was drawn, and the item's own outline is answered
    // instead.
    if (!polygon || contourCount(polygon) == 0 ||
        (contourCount(polygon) == 1 && contourPointCount(shapeContour(polygon, 0)) == 0)) {
        disposeShapeRef(&polygon);
        return region;
    }
    normaliseShape({&polygon, 2, 0, 0});
    recomputeShapeBounds(polygon);
    // The fallback outline is given up only here, after the last return that could need it.
    disposeRegionRef(&region);
    return regionRefFromShape(polygon);
}
