// The main display's depth, colour-table seed and screen, and the palette entry services.
#include <gtest/gtest.h>

#include <vector>

#include "toolbox/device_context.h"
#include "toolbox/display.h"
#include "toolbox/ui/windows.h"

namespace {

// Exercises display state that outlives a single call, through device contexts and palette
// handles, and checks what a caller can read back. The colour-table seed serves as a change
// marker: tests save it, act, then compare. Depth and palette changes made by one test could reach
// the next, which may expect 32 bits at its start, so the fixture resets the display after each
// test.
struct DisplayTest : ::testing::Test {
    void TearDown() override { DisplayReset(); }
};

// Red equals the index and blue is 255 minus it, so a colour identifies its entry: entry 40 is
// (40, 0, 215). Green stays 0, which makes overwritten entries easy to tell apart.
std::vector<PaletteEntry> ramp(uint8_t flags) {
    std::vector<PaletteEntry> e(256);
    for (int i = 0; i < 256; ++i) e[i] = {uint8_t(i), 0, uint8_t(255 - i), flags};
    return e;
}

}  // namespace

TEST_F(DisplayTest, PaletteEntriesAreSetWithinThePaletteAndAnimatedWhereReserved) {
    std::vector<PaletteEntry> start = ramp(0);
    start[3].flags = kPaletteReserved;
    // Only the first 4 of the 256 entries are used, so valid indexes are 0 to 3.
    HPALETTE pal = CreatePalette(start.data(), 4);
    PaletteEntry white[6] = {{255, 255, 255, 0}, {255, 255, 255, 0}, {255, 255, 255, 0},
                             {255, 255, 255, 0}, {255, 255, 255, 0}, {255, 255, 255, 0}};
    // From index 2 just entries 2 and 3 fit, so 6 requested gives 2 written; starting at 4 leaves
    // none.
    EXPECT_EQ(SetPaletteEntries(pal, 2, 6, white), 2u) << "cut at the palette's end";
    EXPECT_EQ(SetPaletteEntries(pal, 4, 1, white), 0u);
    PaletteEntry back[4];
    ASSERT_EQ(GetPaletteEntries(pal, 0, 4, back), 4u);
    EXPECT_EQ(back[1].red, 1);
    EXPECT_EQ(back[2].green, 255);
    EXPECT_EQ(back[3].flags, 0) << "the flags are written too";

    PaletteEntry reserved[4] = {{9, 9, 9, kPaletteReserved}, {9, 9, 9, kPaletteReserved},
                                {9, 9, 9, kPaletteReserved}, {9, 9, 9, kPaletteReserved}};
    // Entry 3 lost its reserved flag to the white write, so after this call entry 1 is the only
    // reserved one and the animation below may change nothing else.
    ASSERT_EQ(SetPaletteEntries(pal, 1, 1, reserved), 1u);
    PaletteEntry moved[4] = {{7, 7, 7, kPaletteReserved}, {7, 7, 7, kPaletteReserved},
                             {7, 7, 7, kPaletteReserved}, {7, 7, 7, kPaletteReserved}};
    EXPECT_TRUE(AnimatePalette(pal, 0, 4, moved));
    ASSERT_EQ(GetPaletteEntries(pal, 0, 4, back), 4u);
    EXPECT_EQ(back[0].red, 0) << "not reserved: kept";
    EXPECT_EQ(back[1].red, 7) << "reserved: animated";
    EXPECT_EQ(back[2].red, 255);
    EXPECT_FALSE(AnimatePalette(pal, 4, 1, moved));
    EXPECT_FALSE(AnimatePalette(0, 0, 1, moved));
    DeleteObject(pal);
}

TEST_F(DisplayTest, ScreenIs32BitUntilADepthIsChosen) {
    EXPECT_EQ(DisplayPixelDepth(), 32);
    HDC screen = GetDC(0);
    ASSERT_NE(screen, 0u);
    EXPECT_EQ(DeviceDepth(screen), 32);
    EXPECT_TRUE(DisplayOwnsContext(screen));
    SetPixel(screen, 3, 4, ColorRefOf(10, 20, 30));
    EXPECT_EQ(GetPixel(screen, 3, 4), ColorRefOf(10, 20, 30));
    ReleaseDC(0, screen);

    // A rejected depth and a repeated one must both leave this seed alone; only the real switch to
    // 8 moves it.
    uint32_t seed = DisplayColourTableSeed();
    EXPECT_FALSE(DisplaySetPixelDepth(3));
    EXPECT_TRUE(DisplaySetPixelDepth(32));
    EXPECT_EQ(DisplayColourTableSeed(), seed) << "the same depth changes nothing";
    EXPECT_TRUE(DisplaySetPixelDepth(8));
    EXPECT_NE(DisplayColourTableSeed(), seed);
    EXPECT_EQ(DisplayPixelDepth(), 8);
    screen = GetDC(0);
    EXPECT_EQ(DeviceDepth(screen), 8);
    ReleaseDC(0, screen);
}

TEST_F(DisplayTest, RealisedPaletteColoursTheScreenAndAnimationRecoloursItAtOnce) {
    ASSERT_TRUE(DisplaySetPixelDepth(8));
    std::vector<PaletteEntry> entries = ramp(kPaletteReserved);
    HPALETTE pal = CreatePalette(entries.data(), 256);
    HDC screen = GetDC(0);
    SelectPalette(screen, pal, false);
    uint32_t seed = DisplayColourTableSeed();
    EXPECT_GT(RealizePalette(screen), 0u);
    EXPECT_NE(DisplayColourTableSeed(), seed);
    // Read again so that the next comparison measures the second realisation alone.
    seed = DisplayColourTableSeed();
    EXPECT_EQ(RealizePalette(screen), 0u) << "nothing new to realise";
    EXPECT_EQ(DisplayColourTableSeed(), seed);

    // This colour is exactly ramp entry 40, so the raster holds index 40, not the colour itself.
    SetPixel(screen, 5, 5, ColorRefOf(40, 0, 215));
    EXPECT_EQ(DisplayRaster()->raw(5, 5), 40u);
    PaletteEntry green{0, 200, 0, kPaletteReserved};
    // Only the table entry changes; the pixel is not redrawn and the palette is not realised
    // again.
    EXPECT_TRUE(AnimatePalette(pal, 40, 1, &green));
    EXPECT_EQ(GetPixel(screen, 5, 5), ColorRefOf(0, 200, 0)) << "the pixel changed colour in place";
    EXPECT_NE(DisplayColourTableSeed(), seed);

    // Deselected first, so the screen no longer uses the palette when it is deleted.
    SelectPalette(screen, 0, false);
    ReleaseDC(0, screen);
    DeleteObject(pal);
}
