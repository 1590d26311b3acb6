// Offscreen bitmaps made, drawn into through the offscreen port and read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>

#include "geometry/offscreen_bitmap.h"
#include "geometry/tests/offscreen_test_support.h"
#include "toolbox/bitmaps.h"
#include "toolbox/drawing_port.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/graphics_device.h"
#include "toolbox/raster.h"

namespace {

// Bitmaps are made from a flag word and a rectangle, then checked through their record, their
// raster and the drawing calls that write to them. Most tests hand the handle to an owner that
// disposes it, and tests that change the program-wide byte limit hold a guard that restores it.
// Pixels are addressed from 0 in the raster, while drawing uses the coordinates of the bitmap's
// bounds. A port session has to be ended before the former port and device are current again.
OffscreenBitmap make(uint16_t flags, IntRect r, uint8_t limitMode = 0, bool fill = false) {
    return newOffscreenBitmap(flags, &r, limitMode, nullptr, fill, 0, nullptr);
}

TEST(OffscreenBitmap, DepthsRowBytesAndSizes) {
    struct Case { uint16_t flags; int16_t width; uint16_t depth; uint16_t rowBytes; uint32_t recordSize; };
    // Section rows are rounded up to 4 bytes: 10 pixels of 4 bits are 40 bits, or 5 bytes, stored
    // as 8, and 3 pixels of 16 bits are 6 bytes, also stored as 8. The high bit is a mark on the
    // row bytes and no part of the length. Adding 0x0100 to the flags lengthens the record by 16
    // bytes.
    const Case cases[] = {
        {0x0402, 10, 4, 0x8000 | 8, 112 + 64},        // depth 2 raised to 4 for a section
        {0x0402 | 0x0100, 10, 4, 0x8000 | 8, 112 + 64 + 16},
        {0x0420, 1000, 32, 0x8000 | 4000, 112},
        {0x0410, 3, 16, 0x8000 | 8, 112 + 12},
        {0x0401 | 0x0040, 17, 1, 4, 112 + 8},          // black-and-white: no table, plain row bytes
        {0x0001, 17, 1, 4, 72},                        // device one-bit: rows padded to 2 bytes... by the toolbox
        {0x0020, 5, 32, 0x8000 | 20, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        BitmapOwner b(make(c.flags, IntRect{0, 0, c.width, 4}));
        ASSERT_TRUE(b.h);
        EXPECT_EQ(b.rec()->depth, c.depth);
        // A section must match the table exactly, mark included. Other bitmaps are compared with
        // the row length their own raster reports, with the mark masked off.
        if (c.flags & kOffscreenDib) EXPECT_EQ(b.rec()->rowBytes, c.rowBytes);
        else EXPECT_EQ(b.rec()->rowBytes & 0x7FFF, uint32_t(b.raster()->rowBytes()));
        EXPECT_EQ(uint32_t(HandleSize(b.h)), c.recordSize);
        EXPECT_EQ(b.raster()->depth(), c.depth);
        EXPECT_EQ(b.rec()->locked, 0);
    }
}

TEST(OffscreenBitmap, RefusesEmptyAndOversizedRequests) {
    // The right edge, 5, lies left of the left edge, 10.
    IntRect inverted{10, 0, 5, 4};
    EXPECT_FALSE(newOffscreenBitmap(0x0408, &inverted, 0, nullptr, false, 0, nullptr));
    // Row bytes above 0x7FFF.
    BitmapOwner wide(make(0x0420, IntRect{0, 0, 10000, 1}));
    // 10000 pixels of 4 bytes make rows of 40000 bytes, above the 32767 that fit below the mark
    // bit.
    EXPECT_FALSE(wide.h);
    LimitGuard guard;
    // At 8 bits the 400 by 300 bitmap needs 120000 bytes and is refused; at 4 bits it needs 60000
    // and fits.
    setOffscreenByteLimit(100000);
    BitmapOwner eight(make(0x0408, IntRect{0, 0, 400, 300}, 1));
    EXPECT_FALSE(eight.h);
    BitmapOwner four(make(0x0404, IntRect{0, 0, 400, 300}, 1));
    EXPECT_TRUE(four.h);
    BitmapOwner unlimited(make(0x0408, IntRect{0, 0, 400, 300}, 2));
    EXPECT_TRUE(unlimited.h);
    // Mode 2 let the 120000 bytes through in spite of the limit, yet the record holds mode 1.
    EXPECT_EQ(unlimited.rec()->limitMode, 1);
}

TEST(OffscreenBitmap, SectionHeaderColoursAndFill) {
    LimitGuard guard;
    const uint32_t colours[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    IntRect r{5, 7, 9, 10};
    // The fill value 2 is an index into the colour table, so the pixels must read back as its
    // third colour, 0x00FF00. The record takes over the table passed in, as ownsTable confirms
    // below.
    BitmapOwner b(newOffscreenBitmap(0x0408, &r, 0, newColourTable(colours, 4), true, 2, nullptr));
    ASSERT_TRUE(b.h);
    OffscreenBitmapRecord* rec = lockOffscreenBitmap(b.h);
    // Locking a record that is already locked gives the same address.
    EXPECT_EQ(rec, lockOffscreenBitmap(b.h));
    const auto self = rec->self;  // a packed field: copied before it is compared
    EXPECT_EQ(self, b.h.ref());
    DibHeader* info = offscreenBitmapInfo(rec);
    ASSERT_TRUE(info);
    EXPECT_EQ(int32_t(info->width), 4);
    EXPECT_EQ(int32_t(info->height), 3);
    EXPECT_EQ(int(info->bitCount), 8);
    // 72 pixels per inch at 39.37 inches per metre, rounded to the nearest whole number: 2835.
    EXPECT_EQ(int32_t(info->xPelsPerMeter), (72 * 3937 + 50) / 100);
    // The section and the raster share one block of pixels, so a write through either shows in the
    // other.
    EXPECT_EQ(offscreenBits(rec), b.raster()->bits());
    EXPECT_TRUE(rec->ownsTable);
    Raster* px = b.raster();
    EXPECT_EQ(px->palette()[1], 0xFF0000u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(px->rgb(x, y), 0x00FF00u);
    unlockOffscreenBitmap(b.h);
    unlockOffscreenBitmap(b.h);  // unlocking an unlocked record changes nothing
    EXPECT_EQ(b.rec()->locked, 0);

    OffscreenColour red{0xFFFF, 0, 0};
    // With kFillBackground in place of an index, the fill comes from the colour passed last. Its
    // 16-bit components are reduced to 8 bits, so 0xFFFF reads back as 0xFF.
    BitmapOwner bg(newOffscreenBitmap(0x0420, &r, 0, nullptr, true, kFillBackground, &red));
    EXPECT_EQ(bg.raster()->rgb(3, 2), 0xFF0000u);
}

TEST(OffscreenBitmap, LikeCopiesSettingsAndScaleKeepsTheHandle) {
    const uint32_t colours[2] = {0x102030, 0xFFFFFF};
    IntRect r{10, 10, 20, 20};
    BitmapOwner b(newOffscreenBitmap(0x0408, &r, 0, newColourTable(colours, 2), true, 0, nullptr));
    ASSERT_TRUE(b.h);
    Raster* px = b.raster();
    // This single white pixel is the marker that later shows how scaling spreads a pixel; the rest
    // hold entry 0, 0x102030.
    px->setRaw(0, 0, 1);  // top-left white
    b.rec()->keepColours = 1;
    IntRect other{0, 0, 3, 3};
    BitmapOwner like(newOffscreenBitmapLike(b.h, &other, 0, true));
    ASSERT_TRUE(like.h);
    EXPECT_EQ(like.rec()->flags, b.rec()->flags);
    EXPECT_EQ(like.rec()->keepColours, 1);
    EXPECT_EQ(like.raster()->palette()[0], 0x102030u);
    // The last pixel of the 3 by 3 copy has the fill colour, taken from the copied table.
    EXPECT_EQ(like.raster()->rgb(2, 2), 0x102030u);

    lockOffscreenBitmap(b.h);
    // The factor is 16.16 fixed point, so 2 << 16 doubles the size.
    scaleOffscreenBitmap(b.h, 2 << 16);
    OffscreenBitmapRecord* rec = b.rec();
    // The edges 10 and 20 land on 19 and 39, not on 20 and 40; the width of 20 is still twice the
    // old one.
    EXPECT_EQ(offscreenBounds(rec), (IntRect{19, 19, 39, 39}));
    // The lock taken before the scaling must still be held after it.
    EXPECT_EQ(rec->locked, 1);
    EXPECT_EQ(int32_t(offscreenBitmapInfo(rec)->width), 20);
    Raster* scaled = b.raster();
    ASSERT_EQ(scaled->width(), 20);
    // The white marker now covers a block of 2 by 2, so (0, 0) and (1, 1) are white and (2, 2) is
    // already background.
    EXPECT_EQ(scaled->rgb(0, 0), 0xFFFFFFu);
    EXPECT_EQ(scaled->rgb(1, 1), 0xFFFFFFu);
    EXPECT_EQ(scaled->rgb(2, 2), 0x102030u);
    EXPECT_EQ(offscreenBits(rec), scaled->bits());
    unlockOffscreenBitmap(b.h);
}

TEST(OffscreenBitmap, PortDrawsAtTheBoundsAndOnlyOneAtATime) {
    DrawingPort* before = PortCurrent();
    GraphicsDevice* device = DeviceCurrent();
    IntRect r{100, 50, 110, 56};
    OffscreenColour white = offscreenDefaultColour();
    OffscreenBitmap h = beginOffscreenPort(0x0408, nullptr, &r, 0, &white);
    ASSERT_TRUE(h);
    EXPECT_NE(DeviceCurrent(), device);  // a temporary 8-bit device
    // While one offscreen port is open, a second request gets an empty handle.
    EXPECT_FALSE(beginOffscreenPort(0x0408, nullptr, &r, 0, &white));
    PenSetStandardColor(kStandardBlack);
    IntRect box{102, 51, 104, 53};
    PaintPenRect(&box);
    IntRect outside{0, 0, 100, 100};  // clipped to the bitmap's rectangle
    PenMoveTo(0, 0);
    endOffscreenDrawing();
    EXPECT_EQ(PortCurrent(), before);
    EXPECT_EQ(DeviceCurrent(), device);
    (void)outside;
    {
        // Ending the drawing leaves the bitmap alive, so the test takes over its disposal here.
        BitmapOwner b(h);
        Raster* px = b.raster();
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                // The box runs from 102 to 104 across and 51 to 53 down; less the origin (100, 50)
                // this is columns 2 and 3 of rows 1 and 2.
                bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
                EXPECT_EQ(px->rgb(x, y), inside ? 0u : 0xFFFFFFu) << x << "," << y;
            }
    }
    // Drawing into a bitmap made apart from the port, and ending it.
    BitmapOwner mask(make(0x1441, IntRect{0, 0, 8, 8}, 0, true));
    ASSERT_TRUE(beginOffscreenDrawing(mask.h));
    PaintPenRect(&box);  // outside this bitmap: nothing
    IntRect dot{3, 3, 4, 4};
    PaintPenRect(&dot);
    endOffscreenDrawing();
    unlockOffscreenBitmap(mask.h);
    EXPECT_EQ(mask.raster()->rgb(3, 3), 0u);
    EXPECT_EQ(mask.raster()->rgb(4, 3), 0xFFFFFFu);
}

TEST(OffscreenBitmap, MaskRegionIsDisposedWithTheRecord) {
    BitmapOwner b(make(0x0520, IntRect{0, 0, 4, 4}));
    ASSERT_TRUE(b.h);
    OffscreenBitmapRecord* rec = lockOffscreenBitmap(b.h);
    RegionRef* mask = offscreenMaskRegion(rec);
    ASSERT_TRUE(mask);
    RegionRef held;
    // The test holds a byte copy of the reference, so a change takes effect in the record only
    // once it is copied back.
    std::memcpy(&held, static_cast<const void*>(mask), sizeof held);  // unaligned inside the record
    EXPECT_EQ(held.kind, kRegionNone);
    // The mask region lies between the fixed part of the record and the bitmap header, pushing the
    // header back by its own size.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(offscreenBitmapInfo(rec)) - reinterpret_cast<uint8_t*>(rec),
              kOffscreenTailStart + int(sizeof(RegionRef)));
    IntRect box{0, 0, 2, 2};
    held = newRectRegionRefFromIntRect(&box, kRegionFlagSystem);
    // From here the region belongs to the record; disposing held as well would free it twice.
    std::memcpy(static_cast<void*>(mask), &held, sizeof held);
    unlockOffscreenBitmap(b.h);
    // Disposed by the owner; ASan reports a leaked region otherwise.
}

}  // namespace
