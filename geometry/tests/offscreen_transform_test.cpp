// Offscreen bitmaps transformed through matrices, checked against the forward image of
// every source pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geometry/offscreen_transform.h"
#include "geometry/tests/offscreen_test_support.h"
#include "geometry/tests/geometry_test_support.h"
#include "toolbox/bitmaps.h"
#include "toolbox/drawing_port.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

FixedMatrix matrix(double a, double b, double c, double d, double tx, double ty) {
    auto f = [](double v) { return static_cast<Fixed>(std::lround(v * 65536)); };
    FixedMatrix m{0, f(a), f(b), f(c), f(d), f(tx), f(ty)};
    m.kind = classifyMatrix(m);
    return m;
}

// A 32-bit section over bounds whose pixel (x, y) has a colour of its own.
OffscreenBitmap numbered(IntRect bounds, uint16_t flags = 0x0420) {
    OffscreenBitmap h = newOffscreenBitmap(flags, &bounds, 0, nullptr, false, 0, nullptr);
    Raster* px = BitmapRaster(HandleAs<OffscreenBitmapRecord>(h)->bitmap);
    // Column and row are kept in separate bytes, counted from 1, so pixel (0, 0) is 0x010140. The
    // colours stay distinct up to 255 columns and rows, and the constant low byte keeps them from
    // being black or white.
    for (int y = 0; y < px->height(); ++y)
        for (int x = 0; x < px->width(); ++x) px->setRaw(x, y, 0x010000u * (x + 1) + 0x000100u * (y + 1) + 0x40);
    return h;
}

TEST(OffscreenTransform, WholeBitmapsTakeEverySourcePixelToItsImage) {
    const IntRect bounds{10, 20, 14, 22};
    BitmapOwner source(numbered(bounds));
    struct Case { FixedMatrix m; IntRect want; const char* why; };
    // A point maps to X = a x + c y + tx and Y = b x + d y + ty. For the quarter turn X = 100 - y,
    // so rows 20 to 22 become columns 78 to 80, and Y = x gives rows 10 to 14. Where a coefficient
    // is negative the edges change places, as in the mirror, where 10 and 14 become -14 and -10.
    const Case cases[] = {
        {matrix(1, 0, 0, 1, 5, -3), {15, 17, 19, 19}, "a translation"},
        {matrix(0, 1, -1, 0, 100, 0), {78, 10, 80, 14}, "a quarter turn"},
        {matrix(-1, 0, 0, 1, 0, 0), {-14, 20, -10, 22}, "a mirror"},
        {matrix(2, 0, 0, 3, 0, 0), {20, 60, 28, 66}, "a scaling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BitmapOwner out(transformOffscreenBitmap(source.h, nullptr, &c.m, kResampleNearest, nullptr, kRegionNone, 0,
                                                 kModeSrcCopy, true, false));
        ASSERT_TRUE(out.h);
        ASSERT_EQ(offscreenBounds(out.rec()), c.want);
        EXPECT_FALSE(out.rec()->locked);
        // The image of every point of each source pixel lies in pixels of its colour.
        for (int sy = 0; sy < 2; ++sy) {
            for (int sx = 0; sx < 4; ++sx) {
                // Quarter points stay off the pixel edges, where rounding down could pick the
                // neighbour. In the mirror, x = 10.25 maps to -10.25, which rounds down to -11, or
                // column 3 counted from -14.
                for (double fy : {0.25, 0.75}) {
                    for (double fx : {0.25, 0.75}) {
                        const double x = bounds.left + sx + fx, y = bounds.top + sy + fy;
                        const double X = D(c.m.a) * x + D(c.m.c) * y + D(c.m.tx), Y = D(c.m.b) * x + D(c.m.d) * y + D(c.m.ty);
                        const int px = static_cast<int>(std::floor(X)) - c.want.left;
                        const int py = static_cast<int>(std::floor(Y)) - c.want.top;
                        EXPECT_EQ(out.raster()->raw(px, py), source.raster()->raw(sx, sy)) << sx << "," << sy;
                    }
                }
            }
        }
    }
    // The determinant is 1 * 4 - 2 * 2 = 0, so the matrix flattens the plane to a line and has no
    // inverse; the answer is an empty handle.
    const FixedMatrix flat = matrix(1, 2, 2, 4, 0, 0);
    EXPECT_FALSE(transformOffscreenBitmap(source.h, nullptr, &flat, 0, nullptr, 0, 0, 0, true, false));
    EXPECT_FALSE(transformOffscreenBitmap(OffscreenBitmap{}, nullptr, &flat, 0, nullptr, 0, 0, 0, true, false));
}

TEST(OffscreenTransform, RotationsFillTheCornersAndSmoothingBlends) {
    const IntRect bounds{0, 0, 20, 20};
    OffscreenBitmap h = newOffscreenBitmap(0x0420, &bounds, 0, nullptr, false, 0, nullptr);
    BitmapOwner source(h);
    // The bitmap was made without a fill, so its left half is set to black explicitly.
    source.raster()->fillRaw(0);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x) source.raster()->setRaw(x, y, 0xFFFFFF);
    const double k = std::sqrt(0.5);
    // This turns by 45 degrees about the origin: X = k(x - y) and Y = k(x + y). The source corner
    // (0, 0) stays in place as the top of a diamond, and (0, 20) becomes its left tip near -14.1.
    const FixedMatrix turn = matrix(k, k, -k, k, 0, 0);
    const OffscreenColour red{0xFFFF, 0, 0};
    BitmapOwner out(transformOffscreenBitmap(source.h, nullptr, &turn, kResampleNearest, &red, 0, 0, 0, true, false));
    ASSERT_TRUE(out.h);
    const IntRect b = offscreenBounds(out.rec());
    EXPECT_EQ(out.raster()->rgb(0, 0), 0xFF0000u) << "a corner the source does not reach";
    // Column -b.left is where X = 0, right under the top of the diamond. The centre of the pixel
    // in row 2 comes from about (2.1, 1.4) in the source, well inside the black half.
    EXPECT_EQ(out.raster()->rgb(-b.left, 2), 0u) << "just below the turned top-left corner";

    // Scaled up four times, a black and a white pixel blend across the middle.
    const IntRect two{0, 0, 2, 1};
    BitmapOwner pair(newOffscreenBitmap(0x0420, &two, 0, nullptr, false, 0, nullptr));
    pair.raster()->setRaw(0, 0, 0);
    pair.raster()->setRaw(1, 0, 0xFFFFFF);
    // The result is 8 pixels wide, so without smoothing columns 0 to 3 are black and 4 to 7 white.
    const FixedMatrix four = matrix(4, 0, 0, 4, 0, 0);
    BitmapOwner smooth(transformOffscreenBitmap(pair.h, nullptr, &four, kResampleSmooth, nullptr, 0, 0, 0, true, false));
    BitmapOwner plain(transformOffscreenBitmap(pair.h, nullptr, &four, kResampleNearest, nullptr, 0, 0, 0, true, false));
    ASSERT_TRUE(smooth.h && plain.h);
    EXPECT_EQ(plain.raster()->rgb(3, 1), 0u);
    EXPECT_EQ(plain.raster()->rgb(4, 1), 0xFFFFFFu);
    const uint32_t mid = smooth.raster()->rgb(3, 1) & 0xFF;
    // Column 3 has its centre at 3.5 / 4 = 0.875 in the source, 0.375 of the way from the black
    // centre at 0.5 to the white one at 1.5. A linear blend gives about 96, between the limits of
    // 32 and 128.
    EXPECT_GT(mid, 0x20u);
    EXPECT_LT(mid, 0x80u);
    // The outermost columns stay pure, so nothing from beyond the source's edge is mixed in.
    EXPECT_EQ(smooth.raster()->rgb(0, 1), 0u);
    EXPECT_EQ(smooth.raster()->rgb(7, 1), 0xFFFFFFu);
}

TEST(OffscreenTransform, ClipsAndMaskRegionsGoAlong) {
    const IntRect bounds{0, 0, 10, 10};
    BitmapOwner source(numbered(bounds, 0x0520));
    // A mask region of the left half, carried through a transparent-mode transformation.
    OffscreenBitmapRecord* rec = lockOffscreenBitmap(source.h);
    RegionRef mask{kRegionSystem, CreateRectRgn(0, 0, 5, 10)};
    // Once copied in, the region is owned by the record and goes with it, so the test does not
    // delete it.
    std::memcpy(static_cast<void*>(offscreenMaskRegion(rec)), &mask, sizeof mask);
    unlockOffscreenBitmap(source.h);
    const FixedMatrix shift = matrix(1, 0, 0, 1, 100, 0);
    BitmapOwner moved(transformOffscreenBitmap(source.h, nullptr, &shift, 0, nullptr, 0, 0, kModeTransparent, true, false));
    ASSERT_TRUE(moved.h);
    RegionRef carried;
    std::memcpy(&carried, static_cast<const void*>(offscreenMaskRegion(lockOffscreenBitmap(moved.h))), sizeof carried);
    unlockOffscreenBitmap(moved.h);
    ASSERT_EQ(carried.kind, kRegionSystem);
    SysRect box;
    GetRgnBox(static_cast<HRGN>(carried.region), &box);
    // The left half, columns 0 to 5, is moved by 100 along with the pixels.
    EXPECT_EQ(box, (SysRect{100, 0, 105, 10}));

    // Through a clip: the bounds are cut to it and only its area keeps the image.
    HRGN clip = CreateRectRgn(102, 2, 104, 20);
    const OffscreenColour white{0xFFFF, 0xFFFF, 0xFFFF};
    BitmapOwner cut(transformOffscreenBitmapThroughRegion(source.h, nullptr, &shift, 0, &white, clip, 0, true, false));
    // The clip remains the caller's to delete.
    DeleteObject(clip);
    ASSERT_TRUE(cut.h);
    EXPECT_EQ(offscreenBounds(cut.rec()), (IntRect{102, 2, 104, 10}));
    // The result's first pixel stands at (102, 2), which came from (2, 2) before the shift of 100.
    EXPECT_EQ(cut.raster()->raw(0, 0), source.raster()->raw(2, 2));
}

TEST(OffscreenTransform, LargeImagesAreDrawnInBandsUnderTheCap) {
    LimitGuard guard;
    const IntRect bounds{0, 0, 100, 100};
    BitmapOwner source(numbered(bounds));
    MemoryCanvas canvas(320, 320);
    const SysRect all{0, 0, 320, 320};
    FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
    DrawingPort* port = PortNew(canvas.dc);
    DrawingPort* before = PortCurrent();
    // Three times as large: 300 x 300 x 4 bytes, far above the 100,000 bytes of a band.
    const FixedMatrix three = matrix(3, 0, 0, 3, 10, 10);
    // The empty handle is also what a refusal returns, so the canvas pixels checked below are what
    // show that the drawing took place.
    EXPECT_FALSE(transformOffscreenBitmap(source.h, port, &three, 0, nullptr, 0, 0, kModeSrcCopy, false, false));
    EXPECT_EQ(PortCurrent(), before);
    // Whatever the drawing does with the limit on the way, the former value must be in force
    // afterwards.
    EXPECT_EQ(offscreenByteLimit(), guard.saved);
    const Raster& drawn = canvas.raster();
    // A step of 7 is not a multiple of 3, so the samples fall on all three positions within the
    // tripled pixels and would show a band that is off by one row.
    for (int y = 0; y < 320; y += 7) {
        for (int x = 0; x < 320; x += 7) {
            const bool inside = x >= 10 && x < 310 && y >= 10 && y < 310;
            // Reversing the matrix takes off the shift of 10 and divides by 3: x = 14 belongs to
            // source column 1.
            const uint32_t want = inside ? source.raster()->rgb((x - 10) / 3, (y - 10) / 3) : 0xFFFFFFu;
            ASSERT_EQ(drawn.rgb(x, y), want) << x << "," << y;
        }
    }
    // When not even one row fits, nothing is drawn and the cap is kept.
    setOffscreenByteLimit(100);
    // One row of 300 pixels takes 1200 bytes, against a limit of 100.
    EXPECT_FALSE(transformOffscreenBitmap(source.h, port, &three, 0, nullptr, 0, 0, kModeSrcCopy, false, false));
    EXPECT_EQ(offscreenByteLimit(), 100u);
    PortDispose(port);
}

TEST(OffscreenTransform, ConversionsGiveTheTargetFormat) {
    const IntRect bounds{0, 0, 4, 4};
    OffscreenBitmap h = newOffscreenBitmap(0x0420, &bounds, 0, nullptr, false, 0, nullptr);
    BitmapOwner source(h);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.raster()->setRaw(x, y, x < 2 ? 0u : 0xFFFFFFu);
    // Half a turn with a shift of 4 maps x to 4 - x and y to 4 - y, so the 4 by 4 bounds land on
    // themselves.
    const FixedMatrix turn = matrix(-1, 0, 0, -1, 4, 4);
    const OffscreenColour white{0xFFFF, 0xFFFF, 0xFFFF};
    BitmapOwner mono(transformOffscreenBitmapTo(source.h, &turn, 0, 0x0441, &white, 0, 0, false, false));
    ASSERT_TRUE(mono.h);
    EXPECT_EQ(mono.rec()->depth, 1);
    // A black-and-white mask stands for itself; other targets are marked as converted.
    EXPECT_EQ(mono.rec()->flags & kOffscreenFormatBits, 0x0401);
    EXPECT_EQ(offscreenBounds(mono.rec()), bounds);
    // Turned half round: the black half is now on the right.
    EXPECT_EQ(mono.raster()->rgb(0, 1), 0xFFFFFFu);
    EXPECT_EQ(mono.raster()->rgb(3, 1), 0u);
    BitmapOwner eight(transformOffscreenBitmapTo(source.h, &turn, 0, 0x0408, &white, 0, 0, false, false));
    ASSERT_TRUE(eight.h);
    // 0x0488 is the requested 0x0408 with 0x0080 added, the mark of a converted bitmap.
    EXPECT_EQ(eight.rec()->flags & kOffscreenFormatBits, 0x0488);
    EXPECT_EQ(eight.raster()->rgb(0, 1), 0xFFFFFFu);
    EXPECT_EQ(eight.raster()->rgb(3, 1), 0u);
    BitmapOwner same(transformOffscreenBitmapTo(source.h, &turn, 0, 0x0420, &white, 0, 0, false, false));
    ASSERT_TRUE(same.h);
    // The target format equals the source's, so no conversion mark is added.
    EXPECT_EQ(same.rec()->flags, source.rec()->flags);
}

}  // namespace
