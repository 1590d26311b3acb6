// Row spans checked against a plain pixel-by-pixel scan: bitmaps of random bits at odd
// origins and widths, clipped anywhere (also beyond the bitmap), one pixel, and a row of
// 32767 pixels; and the spans' polygons row by row.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "geometry/point_in_shape.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_system_region.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"
#include "pictures/picture_silhouette.h"

namespace {

struct Bits {
    IntRect bounds{};
    std::vector<std::vector<bool>> drawn;  // [row][column]
};

OffscreenBitmap bitmapOf(const Bits& p) {
    // White first: a set bit is a drawn (black) one.
    const uint32_t colours[2] = {0xFFFFFF, 0x000000};
    OffscreenBitmap m = createOffscreenBitmap(0x0401, &p.bounds, 0, newColourTable(colours, 2), true, 0, nullptr);
    EXPECT_NE(m, nullptr);
    if (!m) return m;
    OffscreenBitmapRecord* r = lockOffscreenBitmap(m);
    uint8_t* bits = offscreenBits(r);
    const int32_t rowBytes = r->rowBytes & 0x7FFF, height = int32_t(p.drawn.size());
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* row = bits + int64_t(height - 1 - j) * rowBytes;
        std::memset(row, 0, size_t(rowBytes));
        for (size_t x = 0; x < p.drawn[size_t(j)].size(); ++x)
            if (p.drawn[size_t(j)][x]) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    unlockOffscreenBitmap(m);
    return m;
}

struct Span {
    int16_t left, right;
};
struct Expected {
    IntRect bounds{};
    std::vector<Span> spans;
};

// The list as a plain scan finds it inside the clip (bitmap coordinates).
Expected scan(const Bits& p, const IntRect* clip) {
    const int32_t width = int32_t(p.bounds.right) - p.bounds.left, height = int32_t(p.drawn.size());
    int32_t left = 0, top = 0, right = width, bottom = height;
    if (clip) {
        left = std::max(left, clip->left - p.bounds.left);
        top = std::max(top, clip->top - p.bounds.top);
        right = std::min(right, clip->right - p.bounds.left);
        bottom = std::min(bottom, clip->bottom - p.bounds.top);
    }
    Expected e;
    int32_t minLeft = 32000, maxRight = 0, first = -1, last = 0;
    for (int32_t j = top; j < bottom; ++j) {
        int32_t h = right, l = right - 8;
        for (int32_t x = left; x < right; ++x)
            if (p.drawn[size_t(j)][size_t(x)]) {
                if (h == right) h = x;
                l = x;
            }
        if (l >= h) {
            if (first < 0) first = j;
            last = j + 1;
            minLeft = std::min(minLeft, h);
            maxRight = std::max(maxRight, l + 1);
        }
        if (first >= 0) e.spans.push_back({int16_t(h + p.bounds.left), int16_t(l + 1 + p.bounds.left)});
    }
    if (first >= 0)
        e.bounds = {int16_t(minLeft + p.bounds.left), int16_t(first + p.bounds.top), int16_t(maxRight + p.bounds.left),
                    int16_t(last + p.bounds.top)};
    return e;
}

void expectList(RowSpanList list, const Expected& e) {
    ASSERT_NE(list, nullptr);
    RowSpanListHeader header;
    std::memcpy(&header, *list, sizeof header);
    const IntRect b = header.bounds;
    EXPECT_EQ(b.left, e.bounds.left);
    EXPECT_EQ(b.top, e.bounds.top);
    EXPECT_EQ(b.right, e.bounds.right);
    EXPECT_EQ(b.bottom, e.bounds.bottom);
    ASSERT_EQ(HandleSize(list), kRowSpanListHeaderSize + int32_t(e.spans.size()) * 4);
    for (size_t i = 0; i < e.spans.size(); ++i) {
        Span s;
        std::memcpy(&s, *list + kRowSpanListHeaderSize + 4 * i, 4);
        // An empty row only has to say so; a drawn row's span is exact.
        if (e.spans[i].right > e.spans[i].left) {
            EXPECT_EQ(s.left, e.spans[i].left) << "row " << i;
            EXPECT_EQ(s.right, e.spans[i].right) << "row " << i;
        } else {
            EXPECT_LE(s.right, s.left) << "row " << i;
        }
    }
}

TEST(RowSpansAgainstAPlainScan, RandomBitmapsAtOddOriginsAndClips) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        Bits p;
        const int32_t width = 1 + int32_t(random() % 40), height = 1 + int32_t(random() % 6);
        const int16_t left = int16_t(int32_t(random() % 200) - 100), top = int16_t(int32_t(random() % 200) - 100);
        p.bounds = {left, top, int16_t(left + width), int16_t(top + height)};
        // Sparse rows, some empty, some with a single pixel at a byte's edge.
        const int density = 1 + int(random() % 12);
        p.drawn.assign(size_t(height), std::vector<bool>(size_t(width)));
        for (auto& row : p.drawn)
            for (size_t x = 0; x < row.size(); ++x) row[x] = int(random() % 100) < density;
        IntRect clip{int16_t(left + int32_t(random() % (width + 10)) - 5), int16_t(top + int32_t(random() % 5) - 2),
                     0, 0};
        clip.right = int16_t(clip.left + int32_t(random() % (width + 12)));
        clip.bottom = int16_t(clip.top + int32_t(random() % (height + 4)));
        const bool clipped = trial % 3 != 0;
        OffscreenBitmap m = bitmapOf(p);
        RowSpanList list = rowSpansOfBitmap(clipped ? &clip : nullptr, m, true, false);
        expectList(list, scan(p, clipped ? &clip : nullptr));
        HandleDispose(list);
        disposeOffscreenBitmap(m);
    }
}

TEST(RowSpansAgainstAPlainScan, OnePixelAClipBeyondTheBitmapAndA32767PixelRow) {
    Bits one;
    one.bounds = {-3, 5, -2, 6};
    one.drawn = {{true}};
    OffscreenBitmap m = bitmapOf(one);
    RowSpanList list = rowSpansOfBitmap(nullptr, m, true, false);
    expectList(list, {{-3, 5, -2, 6}, {{-3, -2}}});
    ShapeHandle s = spansToPolygon(list);
    ASSERT_EQ(contourCount(s), 1);
    EXPECT_EQ(contourPointCount(shapeContour(s, 0)), 5) << "a one-pixel square, closed";
    FixedRect b{};
    shapeBounds(s, &b);
    EXPECT_EQ(b.left, -3 * 65536);
    EXPECT_EQ(b.top, 5 * 65536);
    EXPECT_EQ(b.right, -2 * 65536);
    EXPECT_EQ(b.bottom, 6 * 65536);
    HandleDispose(s);
    HandleDispose(list);
    // A clip wholly beside the bitmap scans nothing: an empty list.
    const IntRect away{100, 100, 200, 200};
    list = rowSpansOfBitmap(&away, m, true, false);
    expectList(list, {});
    HandleDispose(list);
    // A clip reaching far beyond every side is cut to the bitmap.
    const IntRect huge{-32768, -32768, 32767, 32767};
    list = rowSpansOfBitmap(&huge, m, true, false);
    expectList(list, {{-3, 5, -2, 6}, {{-3, -2}}});
    HandleDispose(list);
    disposeOffscreenBitmap(m);

    Bits wide;
    wide.bounds = {0, 0, 32767, 2};
    wide.drawn.assign(2, std::vector<bool>(32767));
    wide.drawn[0][32766] = true;  // the last column only
    wide.drawn[1][0] = wide.drawn[1][32766] = true;
    m = bitmapOf(wide);
    list = rowSpansOfBitmap(nullptr, m, true, true);
    expectList(list, {{0, 0, 32767, 2}, {{32766, 32767}, {0, 32767}}});
    HandleDispose(list);
    disposeOffscreenBitmap(m);

    // Negative origin reaching the 16-bit floor.
    Bits low;
    low.bounds = {-32768, -32768, -32758, -32766};
    low.drawn.assign(2, std::vector<bool>(10));
    low.drawn[1][9] = true;
    m = bitmapOf(low);
    list = rowSpansOfBitmap(nullptr, m, true, false);
    expectList(list, {{-32759, -32767, -32758, -32766}, {{-32759, -32758}}});
    HandleDispose(list);
    disposeOffscreenBitmap(m);
}

// Stacked runs give one contour each; side-by-side drawings on the same rows give one
// contour from the leftmost to the rightmost pixel; the polygon's inside is each row's span.
TEST(RowSpansAgainstAPlainScan, PolygonsOfStackedAndSideBySideRuns) {
    Bits p;
    p.bounds = {10, 20, 40, 32};
    p.drawn.assign(12, std::vector<bool>(30));
    for (int j = 1; j <= 3; ++j) p.drawn[size_t(j)][size_t(2 + j)] = p.drawn[size_t(j)][size_t(20 + j)] = true;
    for (int j = 6; j <= 8; ++j)
        for (int x = 5; x < 9; ++x) p.drawn[size_t(j)][size_t(x + j)] = true;
    OffscreenBitmap m = bitmapOf(p);
    RowSpanList list = rowSpansOfBitmap(nullptr, m, true, false);
    ASSERT_NE(list, nullptr);
    ShapeHandle s = spansToPolygon(list);
    EXPECT_EQ(contourCount(s), 2);
    for (int c = 0; c < contourCount(s); ++c) {
        EXPECT_EQ(contourPointCount(shapeContour(s, c)), 3 * 2 + 2 + 1) << "two per row, two below, closing";
    }
    // Rows 21 to 23 span h 12 + j to 32 + j, rows 26 to 28 h 15 + j to 19 + j (j = row - 20).
    auto inside = [&](double v, double h) {
        return pointInShape(Fixed(v * 65536), Fixed(h * 65536), s, nullptr, nullptr, false);
    };
    EXPECT_TRUE(inside(21.1, 14.5));
    EXPECT_TRUE(inside(21.1, 30.5)) << "between the two side-by-side strokes";
    EXPECT_FALSE(inside(24.5, 20)) << "the gap between the runs";
    EXPECT_TRUE(inside(26.1, 22.5));
    EXPECT_FALSE(inside(26.1, 17.5));
    HandleDispose(s);
    HandleDispose(list);
    disposeOffscreenBitmap(m);
}

// A slanted band of n rows makes one contour of 2 n + 3 points: 48 rows (99 points) stay
// as they are, 49 rows (101 points) are simplified, the slanted sides becoming straight.
TEST(RowSpansAgainstAPlainScan, OnlyPolygonsAboveAHundredPointsAreSimplified) {
    for (const int32_t rows : {48, 49}) {
        SCOPED_TRACE(rows);
        Bits p;
        p.bounds = {0, 0, 64, int16_t(rows)};
        p.drawn.assign(size_t(rows), std::vector<bool>(64));
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t x = j; x < j + 5; ++x) p.drawn[size_t(j)][size_t(x)] = true;
        OffscreenBitmap m = bitmapOf(p);
        RowSpanList list = rowSpansOfBitmap(nullptr, m, true, false);
        ASSERT_NE(list, nullptr);
        ShapeHandle s = spansToPolygon(list);
        ASSERT_EQ(contourCount(s), 1);
        if (rows == 48) {
            EXPECT_EQ(contourPointCount(shapeContour(s, 0)), 99);
        } else {
            EXPECT_LT(contourPointCount(shapeContour(s, 0)), 20);
        }
        HandleDispose(s);
        HandleDispose(list);
        disposeOffscreenBitmap(m);
    }
}

// A region painted into a bitmap of the drawing layer's black-first layout is scanned by
// its palette: the painted pixels (clear bits) are the drawn ones.
TEST(RowSpansAgainstAPlainScan, ABlackFirstBitmapOfAPaintedRegion) {
    HRGN region = CreateRectRgn(3, 2, 13, 6);
    OffscreenBitmap m = regionToBitmap(region);
    DeleteObject(region);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(offscreenFirstColourIsBlack(lockOffscreenBitmap(m)));
    unlockOffscreenBitmap(m);
    RowSpanList list = rowSpansOfBitmap(nullptr, m, true, false);
    expectList(list, {{3, 2, 13, 6}, {{3, 13}, {3, 13}, {3, 13}, {3, 13}}});
    HandleDispose(list);
    disposeOffscreenBitmap(m);
}

}  // namespace
