// The silhouette of what a picture draws: ImageMagick's bitmaps scanned into row spans,
// and the spans' polygons, whose inside must be exactly the pixels from each row's first
// to its last drawn pixel.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/point_in_shape.h"
#include "geometry/shape_bounds.h"
#include "pictures/picture_silhouette.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

struct Pixels {
    int32_t width = 0, height = 0;
    std::vector<std::vector<bool>> drawn;  // [row][column]
};

// The drawn extent of each row, {first, last + 1}, or {0, 0} for an empty row.
std::vector<std::pair<int32_t, int32_t>> rowExtents(const Pixels& p) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (const auto& row : p.drawn) {
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < p.width; ++x)
            if (row[size_t(x)]) {
                if (first < 0) first = x;
                last = x;
            }
        rows.push_back(first < 0 ? std::pair{0, 0} : std::pair{first, last + 1});
    }
    return rows;
}

// The polygon's sides run straight from one row's edge to the next row's: a pixel is
// surely inside when it lies within the spans of its row and the next one in the run,
// surely outside when it lies outside both (the margin widens the unsure band), and its
// answer is checked only then.
enum class Side { inside, outside, unsure };
Side sideOf(const std::vector<std::pair<int32_t, int32_t>>& rows, int32_t j, int32_t x, int32_t margin) {
    const auto here = rows[size_t(j)];
    if (here.second == 0) return Side::outside;
    const auto next = size_t(j + 1) < rows.size() && rows[size_t(j + 1)].second > 0 ? rows[size_t(j + 1)] : here;
    if (x >= std::max(here.first, next.first) + margin && x + 1 + margin <= std::min(here.second, next.second))
        return Side::inside;
    if (x + 1 + margin <= std::min(here.first, next.first) || x >= std::max(here.second, next.second) + margin)
        return Side::outside;
    return Side::unsure;
}

// A depth-1 bitmap of the pixels at (left, top), rows bottom-up, drawn in black: bit 1
// under a white-first table; with blackFirst, a black-first table and bit 0.
OffscreenBitmap bitmapOf(const Pixels& p, int16_t left = 0, int16_t top = 0, bool blackFirst = false) {
    IntRect bounds{left, top, int16_t(left + p.width), int16_t(top + p.height)};
    const uint32_t whiteFirst[2] = {0xFFFFFF, 0x000000}, blackFirstColours[2] = {0x000000, 0xFFFFFF};
    Handle table = newColourTable(blackFirst ? blackFirstColours : whiteFirst, 2);
    OffscreenBitmap m = createOffscreenBitmap(0x0401, &bounds, 0, table, true, 0, nullptr);
    EXPECT_NE(m, nullptr);
    OffscreenBitmapRecord* r = lockOffscreenBitmap(m);
    uint8_t* bits = offscreenBits(r);
    const int32_t rowBytes = r->rowBytes & 0x7FFF;
    for (int32_t j = 0; j < p.height; ++j) {
        uint8_t* row = bits + int64_t(p.height - 1 - j) * rowBytes;
        std::fill(row, row + rowBytes, 0);
        for (int32_t x = 0; x < p.width; ++x)
            if (p.drawn[size_t(j)][size_t(x)] != blackFirst) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    unlockOffscreenBitmap(m);
    return m;
}

class PictureSilhouetteTest : public ::testing::Test {
protected:
    void SetUp() override {
        convert_ = findTool({"convert-im6.q16", "magick", "convert"});
        ASSERT_FALSE(convert_.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
    }
    // A picture drawn in black on white by ImageMagick, read back from its PBM.
    Pixels picture(const std::string& size, const std::vector<std::string>& drawing) {
        const std::string path = folder_.pathOf("p.pbm");
        std::vector<std::string> args = {"-size", size, "xc:white", "-fill", "black", "-stroke", "none"};
        args.insert(args.end(), drawing.begin(), drawing.end());
        args.insert(args.end(), {"-threshold", "50%", "pbm:" + path});
        ProgramRun run = runProgram({convert_, args, folder_.path(), {}});
        EXPECT_EQ(run.status, 0) << run.err;
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        Pixels p;
        in >> magic >> p.width >> p.height;
        in.get();
        EXPECT_EQ(magic, "P4");
        const int32_t rowBytes = (p.width + 7) / 8;
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        for (int32_t j = 0; j < p.height; ++j) {
            in.read(reinterpret_cast<char*>(row.data()), rowBytes);
            std::vector<bool> line(size_t(p.width));
            for (int32_t x = 0; x < p.width; ++x) line[size_t(x)] = row[size_t(x >> 3)] & (0x80 >> (x & 7));
            p.drawn.push_back(line);
        }
        EXPECT_TRUE(in.good());
        return p;
    }

    TempFolder folder_;
    std::string convert_;
};

RowSpanListHeader headerOf(RowSpanList list) {
    RowSpanListHeader h;
    memcpy(&h, *list, sizeof h);
    return h;
}

void expectBounds(RowSpanList list, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const IntRect b = headerOf(list).bounds;
    EXPECT_EQ(b.left, left);
    EXPECT_EQ(b.top, top);
    EXPECT_EQ(b.right, right);
    EXPECT_EQ(b.bottom, bottom);
}

bool inside(ShapeHandle s, double h, double v) {
    return pointInShape(Fixed(v * 65536), Fixed(h * 65536), s, nullptr, nullptr, false);
}

struct Case {
    const char* name;
    const char* size;
    std::vector<std::string> drawing;
    int contours;  // -1: not checked
};

TEST_F(PictureSilhouetteTest, PolygonInsideIsEachRowsDrawnExtent) {
    const Case cases[] = {
        {"disc", "40x30", {"-draw", "circle 20,15 20,5"}, 1},
        {"ring with a hole (filled by the spans)", "40x40", {"-draw", "circle 20,20 20,4", "-fill", "white", "-draw",
                                                               "circle 20,20 20,12"}, 1},
        {"two blobs stacked", "30x40", {"-draw", "rectangle 3,2 12,9", "-draw", "circle 18,30 18,24"}, 2},
        {"two blobs side by side", "40x20", {"-draw", "rectangle 2,4 8,12", "-draw", "rectangle 25,6 35,15"}, 1},
        {"a single pixel", "9x9", {"-draw", "point 4,6"}, 1},
        {"one row", "20x5", {"-draw", "line 3,2 15,2"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels p = picture(c.size, c.drawing);
        const auto extents = rowExtents(p);
        // At an offset of the page, as a rendered picture's bitmap is moved to its origin.
        const int16_t left = 100, top = -50;
        OffscreenBitmap m = bitmapOf(p, left, top);
        RowSpanList list = rowSpansOfBitmap(nullptr, m, true, false);
        ASSERT_NE(list, nullptr);
        const RowSpanListHeader header = headerOf(list);
        int32_t firstRow = -1, lastRow = 0, minLeft = 32000, maxRight = 0;
        for (int32_t j = 0; j < p.height; ++j)
            if (extents[size_t(j)].second > 0) {
                if (firstRow < 0) firstRow = j;
                lastRow = j + 1;
                minLeft = std::min(minLeft, extents[size_t(j)].first);
                maxRight = std::max(maxRight, extents[size_t(j)].second);
            }
        expectBounds(list, left + minLeft, top + firstRow, left + maxRight, top + lastRow);
        EXPECT_EQ(HandleSize(list), kRowSpanListHeaderSize + 4 * (p.height - firstRow));
        ShapeHandle s = spansToPolygon(list);
        ASSERT_NE(s, nullptr);
        if (c.contours >= 0 && !header.sameSpans) {
            EXPECT_EQ(contourCount(s), c.contours);
        }
        for (int32_t j = 0; j < p.height; ++j)
            for (int32_t x = 0; x < p.width; ++x) {
                const Side side = sideOf(extents, j, x, 0);
                if (side == Side::unsure) continue;
                ASSERT_EQ(inside(s, left + x + 0.5, top + j + 0.5), side == Side::inside) << "pixel " << x << "," << j;
            }
        HandleDispose(s);
        HandleDispose(list);
        disposeOffscreenBitmap(m);
    }
}

TEST_F(PictureSilhouetteTest, EmptyAndFullPictures) {
    const Pixels empty = picture("17x6", {});
    OffscreenBitmap m = bitmapOf(empty);
    RowSpanList list = rowSpansOfBitmap(nullptr, m, true, false);
    ASSERT_NE(list, nullptr);
    expectBounds(list, 0, 0, 0, 0);
    EXPECT_EQ(HandleSize(list), kRowSpanListHeaderSize) << "no spans after the header";
    ShapeHandle s = spansToPolygon(list);
    EXPECT_EQ(contourCount(s), 0);
    HandleDispose(s);
    HandleDispose(list);
    disposeOffscreenBitmap(m);

    // A full picture is one span repeated: with the same-spans flag asked for, a rectangle.
    const Pixels full = picture("17x6", {"-draw", "rectangle 0,0 16,5"});
    m = bitmapOf(full, 3, 4);
    list = rowSpansOfBitmap(nullptr, m, true, true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(headerOf(list).sameSpans, 1);
    s = spansToPolygon(list);
    FixedRect r;
    shapeBounds(s, &r);
    EXPECT_EQ(r.left, 3 << 16);
    EXPECT_EQ(r.top, 4 << 16);
    EXPECT_EQ(r.right, 20 << 16);
    EXPECT_EQ(r.bottom, 10 << 16);
    EXPECT_EQ(contourCount(s), 1);
    HandleDispose(s);
    HandleDispose(list);
    disposeOffscreenBitmap(m);
}

TEST_F(PictureSilhouetteTest, ClearInteriorKeepsTheEdgePixelsAndClipLimitsTheScan) {
    Pixels p = picture("24x3", {"-draw", "rectangle 2,0 20,2"});
    OffscreenBitmap m = bitmapOf(p);
    // The clip starts inside the drawing: its first scanned pixel is the row's first.
    const IntRect clip{5, 1, 24, 3};
    RowSpanList list = rowSpansOfBitmap(&clip, m, true, true);
    ASSERT_NE(list, nullptr);
    expectBounds(list, 5, 1, 21, 3);
    OffscreenBitmapRecord* r = lockOffscreenBitmap(m);
    const uint8_t* bits = offscreenBits(r);
    const int32_t rowBytes = r->rowBytes & 0x7FFF;
    for (int32_t j = 0; j < 3; ++j) {
        const uint8_t* row = bits + int64_t(2 - j) * rowBytes;
        for (int32_t x = 0; x < 24; ++x) {
            const bool set = row[x >> 3] & (0x80 >> (x & 7));
            // Columns left of the clip are not scanned and keep their bits.
            const bool expected = j == 0 ? (x >= 2 && x <= 20) : ((x >= 2 && x <= 5) || x == 20);
            EXPECT_EQ(set, expected) << x << "," << j;
        }
    }
    unlockOffscreenBitmap(m);
    HandleDispose(list);
    disposeOffscreenBitmap(m);
}

TEST_F(PictureSilhouetteTest, BlackFirstPaletteMakesClearBitsDrawn) {
    const Pixels p = picture("12x4", {"-draw", "rectangle 3,1 9,1"});
    OffscreenBitmap m = bitmapOf(p, 0, 0, true);
    RowSpanList list = rowSpansOfBitmap(nullptr, m, true, false);
    ASSERT_NE(list, nullptr);
    expectBounds(list, 3, 1, 10, 2);
    // A single drawn row: a rectangle of four corners and the closing point.
    ShapeHandle s = spansToPolygon(list);
    ASSERT_EQ(contourCount(s), 1);
    EXPECT_EQ(contourPointCount(shapeContour(s, 0)), 5);
    HandleDispose(s);
    HandleDispose(list);
    disposeOffscreenBitmap(m);
}

TEST_F(PictureSilhouetteTest, HugePictureIsSimplifiedWithinAPixel) {
    const Pixels p = picture("3000x2000", {"-draw", "circle 1500,1000 1500,20"});
    const auto extents = rowExtents(p);
    OffscreenBitmap m = bitmapOf(p);
    RowSpanList list = rowSpansOfBitmap(nullptr, m, true, false);
    ASSERT_NE(list, nullptr);
    ShapeHandle s = spansToPolygon(list);
    int32_t points = 0;
    for (int c = 0; c < contourCount(s); ++c) points += contourPointCount(shapeContour(s, c));
    EXPECT_LT(points, 2 * 1961) << "simplified";
    // Away from the edges by more than the tolerance, inside matches the pixels.
    for (int32_t j = 0; j < p.height; j += 7)
        for (int32_t x = 0; x < p.width; x += 5) {
            // Simplification moves a side by up to a point: test away from it.
            if (std::abs(j - 20) <= 3 || std::abs(j - 1980) <= 3) continue;
            bool unsure = false;
            Side side = sideOf(extents, j, x, 0);
            for (int32_t k = std::max(j - 40, 0); k < std::min(j + 40, p.height); ++k)
                if (sideOf(extents, k, x, 2) != side) unsure = true;
            if (unsure) continue;
            ASSERT_EQ(inside(s, x + 0.5, j + 0.5), side == Side::inside) << x << "," << j;
        }
    HandleDispose(s);
    HandleDispose(list);
    disposeOffscreenBitmap(m);
}

}  // namespace
