// The sizes, info header and standard palette of device-independent bitmaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "toolbox/bitmaps.h"

TEST(DibServices, RowsArePaddedToFourBytesAndSizesKeepTheirWidth) {
    struct Case {
        int64_t width, height;
        int32_t depth;
        int64_t row, size;
    };
    for (const Case& c : {Case{1, 1, 1, 4, 4}, Case{33, 2, 1, 8, 16}, Case{5, 3, 4, 4, 12}, Case{5, 3, 8, 8, 24},
                          Case{5, 3, 24, 16, 48}, Case{0, 7, 24, 0, 0}, Case{32767, 32767, 24, 98304, 98304LL * 32767},
                          // Past 32 bits the size stays whole.
                          Case{100000, 100000, 32, 400000, 40000000000LL}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
        int64_t row = -1;
        EXPECT_EQ(DibSize(c.width, c.height, c.depth, &row), c.size);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(DibRowBytes(c.width, c.depth), c.row);
    }
}

TEST(DibServices, InfoHeaderDescribesAnUncompressedBitmap) {
    DibHeader h;
    h.compression = 3, h.clrUsed = 9;
    EXPECT_TRUE(DibInfoHeaderSet(&h, 5, 3, 4, 2835));
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.height, 3);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, 4);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.sizeImage, 12u);
    EXPECT_EQ(h.xPelsPerMeter, 2835);
    EXPECT_EQ(h.yPelsPerMeter, 2835);
    EXPECT_EQ(h.clrUsed, 0u);
    EXPECT_EQ(h.clrImportant, 0u);
    // The rows' size is stored whole or not at all: the largest 32-bit bitmap of 32767
    // pixels a side fits the size field, one of 32768 does not; negative sizes are none.
    struct Case {
        int32_t width, height, depth;
        bool fits;
        uint32_t sizeImage;
    };
    for (const Case& c : {Case{32767, 32767, 32, true, 4294705156u}, Case{32768, 32768, 32, false, 0},
                          Case{100000, 100000, 24, false, 0}, Case{-5, 3, 8, false, 0}, Case{5, -3, 8, false, 0},
                          Case{5, 3, 0, false, 0}, Case{0, 0, 1, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
        h.width = 77;
        EXPECT_EQ(DibInfoHeaderSet(&h, c.width, c.height, c.depth, 2835), c.fits);
        EXPECT_EQ(h.sizeImage, c.sizeImage);
        EXPECT_EQ(h.width, c.fits ? c.width : 0);
    }
}

TEST(DibServices, StandardPaletteIsTheColourCubeThenGreys) {
    std::vector<uint8_t> table(1024, 0xAA);
    StandardPaletteFill(table.data());
    struct Entry {
        int index;
        uint8_t blue, green, red;
    };
    // Entry 0 black, 215 white, 1 the cube's first blue step, 36 its first red one; the
    // greys after the cube stop short of white.
    for (const Entry& e : {Entry{0, 0, 0, 0}, Entry{1, 51, 0, 0}, Entry{6, 0, 51, 0}, Entry{36, 0, 0, 51},
                           Entry{215, 255, 255, 255}, Entry{216, 6, 6, 6}, Entry{255, 248, 248, 248}}) {
        SCOPED_TRACE(e.index);
        const uint8_t* at = table.data() + 4 * e.index;
        EXPECT_EQ(at[0], e.blue);
        EXPECT_EQ(at[1], e.green);
        EXPECT_EQ(at[2], e.red);
        EXPECT_EQ(at[3], 0);
        uint8_t r, g, b;
        standardPaletteColour(e.index, &r, &g, &b);
        EXPECT_EQ(r, e.red);
        EXPECT_EQ(g, e.green);
        EXPECT_EQ(b, e.blue);
    }
}
