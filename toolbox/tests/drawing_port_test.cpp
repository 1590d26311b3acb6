// Drawing ports: pen lines and patterns, transfer modes, origin, clip and state guards.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/window_services.h"

namespace {
class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        SysRect all{0, 0, 40, 30};
        FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
        port = PortNew(canvas.dc);
        PortSetCurrent(port);
    }
    void TearDown() override { PortDispose(port); }
    Raster& raster() { return canvas.raster(); }
    bool black(int x, int y) { return raster().rgb(x, y) == 0; }
    MemoryCanvas canvas{40, 30};
    HDC dc = canvas.dc;
    DrawingPort* port;
};
}  // namespace

TEST_F(PortTest, LinesPaintThePenRectangleAtBothEnds) {
    PenSetSize(3, 2);
    PenMoveTo(2, 4);
    PenLineTo(10, 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(black(x, y), x >= 2 && x < 13 && y >= 4 && y < 6) << x << "," << y;
    IntPoint at = port->pen.location;
    EXPECT_EQ(at, (IntPoint{4, 10}));
    // A pen of width 0 draws nothing but still moves.
    PenSetSize(0, 1);
    PenLine(5, 5);
    EXPECT_EQ(port->pen.location, (IntPoint{9, 15}));
}

TEST_F(PortTest, XorPenTwiceLeavesTheRasterUnchanged) {
    IntRect r{3, 3, 20, 15};
    PaintPenRect(&r);
    Raster before = raster();
    PenNormal();
    PenSetPattern(&kPatternGray);
    PenSetMode(kModePatXor);
    PenSetSize(2, 3);
    HRGN blob = CreateRectRgn(10, 0, 30, 25);
    for (int pass = 0; pass < 2; ++pass) {
        PenMoveTo(0, 0);
        PenLineTo(39, 29);
        PenLine(-20, -3);
        IntRect frame{5, 5, 35, 25};
        FramePenRect(&frame);
        RegionPaint(blob);
        RegionDraw(blob);
        if (pass == 0) {
            EXPECT_FALSE(raster().samePixels(before));
        }
    }
    EXPECT_TRUE(raster().samePixels(before));
    DeleteObject(blob);
}

TEST_F(PortTest, PatternModesAndOriginAndClip) {
    struct Case { int16_t mode; bool onBlack, onWhite; const char* why; };
    // Where the pattern bit is set (pixel 0,0 of gray) and where it is clear (1,0).
    const Case cases[] = {
        {kModePatCopy, true, false, "copy sets ink and paper"},
        {kModePatOr, true, true, "or leaves paper alone"},
        {kModePatBic, false, true, "bic clears where the pattern is set"},
        {kModeNotPatCopy, false, true, "the inverse pattern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        IntRect all{0, 0, 40, 30};
        PenNormal();
        PaintPenRect(&all);  // all black
        PenSetPattern(&kPatternGray);
        PenSetMode(c.mode);
        PaintPenRect(&all);
        EXPECT_EQ(black(0, 0), c.onBlack);
        EXPECT_EQ(black(1, 0), c.onWhite);
    }
    // Patterns stay on the local grid when the origin moves; the drawing moves on the device.
    PenNormal();
    PenSetMode(kModePatCopy);
    PenSetPattern(&kPatternWhite);
    IntRect all{0, 0, 40, 30};
    PaintPenRect(&all);
    PortSetOrigin(-5, -4);
    IntRect local{-5, -4, 0, 0};
    PenSetPattern(&kPatternBlack);
    PaintPenRect(&local);
    EXPECT_TRUE(black(0, 0));
    EXPECT_TRUE(black(4, 3));
    EXPECT_FALSE(black(5, 4));
    // The clip is in local coordinates.
    {
        PortStateGuard guard;
        IntRect clip{10, 10, 12, 12};
        ClipRect(&clip);
        IntRect big{0, 0, 30, 20};
        PaintPenRect(&big);
        EXPECT_TRUE(black(15, 14));
        EXPECT_FALSE(black(17, 16));
        PortSetOrigin(0, 0);
        PenSetSize(4, 4);
    }
    // The guard put the origin, clip and pen back.
    EXPECT_EQ(port->portRect.left, -5);
    EXPECT_EQ(port->pen.width, 1);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    ClipGet(clip);
    SysRect box;
    GetRgnBox(clip, &box);
    EXPECT_LT(box.left, -1000);  // wide open again
    DeleteObject(clip);
}

TEST_F(PortTest, CopyBitsScalesAndAppliesModesAndMasks) {
    // A 4 x 1 one-bit source: black, white, black, white.
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, "\x50\x00");  // bits 0101: 0 is black
    PortSetForeColor(ColorRefOf(200, 0, 0));
    PortSetBackColor(ColorRefOf(255, 255, 255));
    IntRect src{0, 0, 4, 1}, dst{0, 0, 8, 2};
    PortCopyBits(mono, &src, &dst, kModeSrcCopy, 0);
    // Scaled 2x; black source bits take the foreground colour.
    EXPECT_EQ(raster().rgb(0, 1), 0xC80000u);
    EXPECT_EQ(raster().rgb(1, 0), 0xC80000u);
    EXPECT_EQ(raster().rgb(2, 0), 0xFFFFFFu);
    // srcOr leaves the destination where the source is white.
    IntRect blue{10, 0, 18, 2};
    PenSetPattern(&kPatternBlack);
    PortSetForeColor(ColorRefOf(0, 0, 255));
    PaintPenRect(&blue);
    PortSetForeColor(ColorRefOf(0, 0, 0));
    IntRect dst2{10, 0, 18, 2};
    PortCopyBits(mono, &src, &dst2, kModeSrcOr, 0);
    EXPECT_EQ(raster().rgb(10, 0), 0x000000u);
    EXPECT_EQ(raster().rgb(12, 0), 0x0000FFu);
    // A mask limits the copy.
    HRGN mask = CreateRectRgn(20, 0, 22, 2);
    IntRect dst3{20, 0, 28, 2};
    PortCopyBits(mono, &src, &dst3, kModeSrcCopy, mask);
    EXPECT_EQ(raster().rgb(20, 0), 0x000000u);
    EXPECT_EQ(raster().rgb(24, 0), 0xFFFFFFu);  // would be black without the mask
    DeleteObject(mask);
    DeleteObject(mono);
}

TEST(GraphicsDevice, DevicesOfOtherDepthsComeAndGo) {
    EXPECT_EQ(DeviceCurrent(), DeviceScreen());
    EXPECT_EQ(ScreenDepth(), 32);
    GraphicsDevice* four = DeviceNew(4, nullptr, 0);
    ASSERT_NE(four, nullptr);
    ASSERT_EQ(four->colours.size(), 16u);
    EXPECT_EQ(four->colours.front(), 0xFFFFFFu);  // white first, black last
    EXPECT_EQ(four->colours.back(), 0u);
    uint32_t two[] = {0x123456, 0xABCDEF, 0x777777};
    GraphicsDevice* one = DeviceNew(1, two, 3);
    EXPECT_EQ(one->colours.size(), 2u);  // no more entries than the depth holds
    EXPECT_EQ(DeviceNew(3, nullptr, 0), nullptr);
    DeviceSetCurrent(four);
    EXPECT_EQ(DeviceCurrent(), four);
    DeviceDispose(four);
    EXPECT_EQ(DeviceCurrent(), DeviceScreen());
    DeviceDispose(one);
    DeviceDispose(DeviceScreen());  // the screen stays
    EXPECT_EQ(DeviceScreen()->depth, 32);
    EXPECT_EQ(PortDevice(nullptr), DeviceScreen());
}

// The toolbox alone has no window layer: every window is absent, and a port is never made
// for one.
TEST(WindowServices, WithNoneInstalledThereAreNoWindows) {
    ASSERT_EQ(windowServices(), nullptr);
    for (HWND window : {HWND(0), HWND(1), HWND(0xFFFFFFFFu)}) {
        EXPECT_FALSE(WindowExists(window));
        EXPECT_EQ(WindowDeviceContext(window), HDC(0));
        SysRect area{1, 2, 3, 4};
        EXPECT_FALSE(WindowClientRect(window, &area));
        EXPECT_EQ(area.left | area.top | area.right | area.bottom, 0) << "an empty area";
        EXPECT_FALSE(WindowClientRect(window, nullptr));
        WindowRegionInvalidate(window, 0);
        WindowRegionValidate(window, 0);
        WindowPaletteChanged(window);
        EXPECT_EQ(PortNewForWindow(window), nullptr);
        EXPECT_EQ(PortOfWindow(window), nullptr);
    }
    EXPECT_FALSE(WindowCharacterWaiting()) << "nothing typed";
}

// Text set at a fraction of a pixel lies between the whole sizes around it, and a face
// of its own draws in that family; a whole size set after takes the fraction away. The
// glyphs' advances are whole pixels, so the texts are ones whose widths part at these sizes.
TEST_F(PortTest, TextTakesAFractionalSizeAndAFaceOfItsOwn) {
    const auto advance = [this](const char* text) {
        PenMoveTo(0, 20);
        PortDrawText(text, static_cast<int16_t>(std::string(text).size()));
        return port->pen.location.h;
    };
    const char* const sizes = "8m8m8m8m8m";
    PortSetTextSize(10);
    const int16_t ten = advance(sizes);
    PortSetTextSize(11);
    const int16_t eleven = advance(sizes);
    PortSetTextSizeExact(0xA8000);
    EXPECT_EQ(port->textSize, 11) << "the whole size nearest the fraction";
    const int16_t tenAndAHalf = advance(sizes);
    EXPECT_LT(ten, tenAndAHalf);
    EXPECT_LT(tenAndAHalf, eleven);
    PortSetTextSize(10);
    EXPECT_EQ(port->textSizeExact, 0);
    EXPECT_EQ(advance(sizes), ten);

    const char* const narrow = "iiiiiiiiii";
    const int16_t sans = advance(narrow);
    EXPECT_TRUE(PortSetTextFace("DejaVu Sans Mono"));
    const int16_t mono = advance(narrow);
    EXPECT_GT(mono, sans) << "another family, other widths";
    // A name the field cannot hold is refused whole, never cut to another family's name.
    const std::string longest(31, 'x');
    EXPECT_FALSE(PortSetTextFace((longest + "y").c_str()));
    EXPECT_STREQ(port->textFace, "DejaVu Sans Mono");
    EXPECT_TRUE(PortSetTextFace(longest.c_str()));
    EXPECT_EQ(std::string(port->textFace), longest);
    EXPECT_TRUE(PortSetTextFace(nullptr));
    EXPECT_EQ(port->textFace[0], 0);
    EXPECT_EQ(advance(narrow), sans);
}
