// Device contexts and bitmaps: raster operations, conversions and PNG files.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "toolbox/device_context.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/temp_file.h"

TEST(DeviceContext, XorDrawnTwiceLeavesRasterUnchanged) {
    MemoryCanvas c(64, 48);
    SysRect all{0, 0, 64, 48};
    HBRUSH paper = CreateSolidBrush(ColorRefOf(250, 240, 200));
    FillRect(c.dc, &all, paper);
    SysRect block{5, 5, 30, 20};
    HBRUSH blue = CreateSolidBrush(ColorRefOf(0, 0, 200));
    FillRect(c.dc, &block, blue);
    Raster before = c.raster();

    HPEN pen = CreatePen(kPenSolid, 1, ColorRefOf(0x12, 0x80, 0xF0));
    HGDIOBJ oldPen = SelectObject(c.dc, pen);
    HGDIOBJ oldBrush = SelectObject(c.dc, blue);
    SetROP2(c.dc, kRopXorPen);
    SysPoint star[] = {{32, 2}, {50, 44}, {4, 16}, {60, 16}, {14, 44}};
    auto drawAll = [&] {
        MoveToEx(c.dc, 0, 0, nullptr);
        LineTo(c.dc, 63, 47);
        LineTo(c.dc, 63, 0);  // shares the corner pixel with the previous line
        Polygon(c.dc, star, 5);
        Rectangle(c.dc, 10, 10, 40, 30);
        HRGN r = CreateRectRgn(20, 0, 44, 40);
        PaintRgn(c.dc, r);
        DeleteObject(r);
        BitBlt(c.dc, 30, 20, 20, 20, 0, 0, 0, kPatInvert);
        BitBlt(c.dc, 0, 0, 20, 20, c.dc, 40, 25, kSrcInvert);
    };
    drawAll();
    EXPECT_FALSE(c.raster().samePixels(before));
    // The block copy reads pixels that the other steps change, so the second pass runs
    // in reverse order.
    BitBlt(c.dc, 0, 0, 20, 20, c.dc, 40, 25, kSrcInvert);
    BitBlt(c.dc, 30, 20, 20, 20, 0, 0, 0, kPatInvert);
    HRGN r = CreateRectRgn(20, 0, 44, 40);
    PaintRgn(c.dc, r);
    DeleteObject(r);
    Rectangle(c.dc, 10, 10, 40, 30);
    Polygon(c.dc, star, 5);
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 63, 47);
    LineTo(c.dc, 63, 0);
    EXPECT_TRUE(c.raster().samePixels(before));
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(blue);
    DeleteObject(paper);
}

TEST(DeviceContext, ClipAndOriginsLimitDrawing) {
    MemoryCanvas c(20, 20);
    SysRect all{0, 0, 20, 20};
    FillRect(c.dc, &all, GetStockObject(kWhiteBrush));
    HRGN clip = CreateRectRgn(5, 5, 10, 10);
    SelectClipRgn(c.dc, clip);
    DeleteObject(clip);  // the context keeps a copy
    SetWindowOrgEx(c.dc, 100, 100, nullptr);
    SysRect big{100, 100, 120, 120};
    FillRect(c.dc, &big, GetStockObject(kBlackBrush));
    SysRect box;
    GetClipBox(c.dc, &box);
    EXPECT_EQ(box, (SysRect{105, 105, 110, 110}));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(c.raster().rgb(x, y), (x >= 5 && x < 10 && y >= 5 && y < 10) ? 0u : 0xFFFFFFu);
    // Restoring a saved state brings the previous clip and origin back.
    int depth = SaveDC(c.dc);
    SelectClipRgn(c.dc, 0);
    SetWindowOrgEx(c.dc, 0, 0, nullptr);
    RestoreDC(c.dc, depth);
    GetClipBox(c.dc, &box);
    EXPECT_EQ(box, (SysRect{105, 105, 110, 110}));
}

// Solid fills through a clip of two rectangles, the filled rectangle running off the
// bitmap: 32-bit rasters top-down and bottom-up (filled a row span at a time) and a
// 24-bit one (pixel by pixel) end with the same pixels, inside the clip only, and the
// 32-bit ones keep the byte above the colour clear.
TEST(DeviceContext, SolidFillsMeetTheClipAtEveryDepthAndRowOrder) {
    constexpr int kW = 37, kH = 23;
    auto inClip = [](int x, int y) { return (x >= 3 && x < 20 && y >= 2 && y < 9) || (x >= 11 && y >= 14); };
    struct Case { uint16_t bitCount; int32_t height; const char* why; };
    for (const Case& c : {Case{32, -kH, "32-bit, top-down"}, Case{32, kH, "32-bit, bottom-up"},
                          Case{24, -kH, "24-bit, top-down"}}) {
        SCOPED_TRACE(c.why);
        DibHeader h{40, kW, c.height, 1, c.bitCount, 0, 0, 2834, 2834, 0, 0};
        void* bits = nullptr;
        HBITMAP b = CreateDIBSection(0, &h, kDibRgbColours, &bits);
        ASSERT_NE(b, 0u);
        HDC dc = CreateCompatibleDC(0);
        HGDIOBJ old = SelectObject(dc, b);
        SysRect all{0, 0, kW, kH};
        FillRect(dc, &all, GetStockObject(kWhiteBrush));
        HRGN clip = CreateRectRgn(3, 2, 20, 9), second = CreateRectRgn(11, 14, 200, 200);
        CombineRgn(clip, clip, second, kCombineOr);
        SelectClipRgn(dc, clip);
        DeleteObject(second);
        DeleteObject(clip);
        HBRUSH ink = CreateSolidBrush(ColorRefOf(0x12, 0x34, 0x56));
        SysRect off{-5, -5, kW + 9, kH + 9};
        FillRect(dc, &off, ink);
        const Raster& r = *BitmapRaster(b);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(r.rgb(x, y), inClip(x, y) ? 0x123456u : 0xFFFFFFu) << x << ", " << y;
                if (c.bitCount == 32) {
                    ASSERT_EQ(r.row(y)[4 * x + 3], 0) << x << ", " << y;
                }
            }
        }
        SelectObject(dc, old);
        DeleteObject(ink);
        DeleteDC(dc);
        DeleteObject(b);
    }
}

TEST(DeviceContext, OneBitBlocksTakeTheContextColours) {
    // A one-bit mask: set bits (1) are white, clear bits black.
    HBITMAP mono = CreateBitmap(8, 1, 1, 1, "\xF0\x00");
    HDC src = CreateCompatibleDC(0);
    HGDIOBJ oldSrc = SelectObject(src, mono);
    MemoryCanvas c(8, 1);
    SetTextColor(c.dc, ColorRefOf(255, 0, 0));  // 0 bits
    SetBkColor(c.dc, ColorRefOf(0, 0, 255));    // 1 bits
    BitBlt(c.dc, 0, 0, 8, 1, src, 0, 0, kSrcCopy);
    EXPECT_EQ(c.raster().rgb(0, 0), 0x0000FFu);
    EXPECT_EQ(c.raster().rgb(7, 0), 0xFF0000u);
    // And back: colour pixels equal to the source's background become 1.
    SetBkColor(c.dc, ColorRefOf(0, 0, 255));
    BitBlt(src, 0, 0, 8, 1, c.dc, 0, 0, kSrcCopy);
    EXPECT_EQ(BitmapRaster(mono)->raw(0, 0), 1u);
    EXPECT_EQ(BitmapRaster(mono)->raw(7, 0), 0u);
    // A bitmap selected into a context cannot be deleted.
    EXPECT_FALSE(DeleteObject(mono));
    SelectObject(src, oldSrc);
    EXPECT_TRUE(DeleteObject(mono));
    DeleteDC(src);
}

TEST(DeviceContext, PalettesKeepTheirColoursAndStaySelected) {
    PaletteEntry colours[] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
    HPALETTE pal = CreatePalette(colours, 3);
    PaletteEntry back[4] = {};
    EXPECT_EQ(GetPaletteEntries(pal, 1, 4, back), 2u);
    EXPECT_EQ(back[1].blue, 255);
    EXPECT_EQ(CreatePalette(colours, 0), 0u);
    MemoryCanvas c(2, 2);
    EXPECT_EQ(SelectPalette(c.dc, pal, false), 0u);
    EXPECT_EQ(RealizePalette(c.dc), 0u);
    EXPECT_FALSE(DeleteObject(pal));  // still selected
    EXPECT_EQ(SelectPalette(c.dc, 0, false), pal);
    EXPECT_TRUE(DeleteObject(pal));
}

TEST(DeviceContext, TextInksInsideItsExtentAndAlignsToTheBaseline) {
    MemoryCanvas c(80, 40);
    SysRect all{0, 0, 80, 40};
    FillRect(c.dc, &all, GetStockObject(kWhiteBrush));
    SysSize size;
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "Wx", 2, &size));
    TextMetrics tm;
    ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
    ASSERT_GT(size.cx, 0);
    SetBkMode(c.dc, kBkTransparent);
    SetTextAlign(c.dc, kTaBaseline | kTaUpdateCp);
    MoveToEx(c.dc, 10, 30, nullptr);
    TextOutA(c.dc, 0, 0, "Wx", 2);
    int inked = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (c.raster().rgb(x, y) == 0xFFFFFF) continue;
            ++inked;
            // Ink lies within the advance (a pixel of overhang) and about the baseline.
            ASSERT_GE(x, 9);
            ASSERT_LE(x, 10 + size.cx + 1);
            ASSERT_GE(y, 30 - tm.ascent - 1);
            ASSERT_LE(y, 30 + tm.descent + 1);
        }
    }
    EXPECT_GT(inked, 10);
    SysPoint pos;
    MoveToEx(c.dc, 0, 0, &pos);
    EXPECT_EQ(pos.x, 10 + size.cx);  // the current position moved past the text
}

namespace {
// Inked pixels as offsets from the top-left of their box, so that two drawings of one
// glyph at different places compare equal.
using InkShape = std::set<std::pair<int, int>>;
template <class Inked>
InkShape inkShape(int width, int height, Inked inked) {
    InkShape dots;
    int left = width, top = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inked(x, y)) {
                dots.insert({x, y});
                left = std::min(left, x);
                top = std::min(top, y);
            }
    InkShape shape;
    for (auto [x, y] : dots) shape.insert({x - left, y - top});
    return shape;
}

// The character drawn straight through Cairo from its UTF-8 form, at a whole-pixel origin.
InkShape cairoGlyphShape(const char* utf8, const char* family, double size) {
    const int w = 80, h = 80;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, 20, 50);
    cairo_show_text(cr, utf8);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    InkShape shape = inkShape(w, h, [&](int x, int y) { return data[y * stride + x] != 0; });
    cairo_surface_destroy(surface);
    return shape;
}
}  // namespace

TEST(DeviceContext, TextDrawsTheWindowsCharacterSet) {
    LogicalFont lf{};
    lf.height = -24;
    lf.weight = 400;
    std::strcpy(lf.faceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);
    struct Case { char byte; const char* utf8; const char* why; };
    const Case cases[] = {
        {'\x80', "\u20AC", "0x80 is the euro sign"},
        {'\x93', "\u201C", "0x93 is the left double quotation mark"},
        {'\x94', "\u201D", "0x94 is the right double quotation mark"},
        {'\x99', "\u2122", "0x99 is the trade mark sign"},
        {'\x8A', "\u0160", "0x8A is S with caron"},
        {'\xE9', "\u00E9", "Latin-1 codes stay themselves"},
        {'A', "A", "ASCII stays itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MemoryCanvas canvas(80, 60);
        SysRect all{0, 0, 80, 60};
        FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
        HGDIOBJ old = SelectObject(canvas.dc, font);
        SetBkMode(canvas.dc, kBkTransparent);
        ASSERT_TRUE(TextOutA(canvas.dc, 20, 10, &c.byte, 1));
        SelectObject(canvas.dc, old);
        InkShape drawn = inkShape(80, 60, [&](int x, int y) { return canvas.raster().rgb(x, y) != 0xFFFFFF; });
        EXPECT_FALSE(drawn.empty());
        EXPECT_EQ(drawn, cairoGlyphShape(c.utf8, "DejaVu Sans", 24));
    }
    DeleteObject(font);
}

TEST(Bitmaps, SectionsDescribeThemselves) {
    struct {
        DibHeader h;
        uint32_t colours[2];
    } info{{40, 13, 5, 1, 1, 0, 0, 2834, 2834, 2, 0}, {0x000000, 0xFFFFFF}};
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(0, &info.h, kDibRgbColours, &bits);
    ASSERT_NE(b, 0u);
    ASSERT_NE(bits, nullptr);
    BitmapDescription d;
    ASSERT_EQ(GetObject(b, sizeof d, &d), int32_t(sizeof d));
    EXPECT_EQ(d.widthBytes, 4);
    EXPECT_EQ(d.bitsPixel, 1);
    EXPECT_EQ(d.bits, bits);
    // Rows run bottom-up: the first bytes are the last row.
    static_cast<uint8_t*>(bits)[0] = 0x80;
    EXPECT_EQ(BitmapRaster(b)->raw(0, 4), 1u);
    DeleteObject(b);
    DibHeader bad = info.h;
    bad.bitCount = 3;
    EXPECT_EQ(CreateDIBSection(0, &bad, kDibRgbColours, &bits), 0u);
    EXPECT_EQ(bits, nullptr);
    // Sizes that no memory holds are refused, not attempted.
    DibHeader huge{40, 200000, -200000, 1, 32, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(CreateDIBSection(0, &huge, kDibRgbColours, &bits), 0u);
    EXPECT_EQ(CreateBitmap(200000, 200000, 1, 32, nullptr), 0u);
    // A fresh memory context holds a one-bit bitmap, so a compatible bitmap is one-bit.
    HDC dc = CreateCompatibleDC(0);
    HBITMAP compat = CreateCompatibleBitmap(dc, 4, 4);
    EXPECT_EQ(BitmapRaster(compat)->depth(), 1);
    DeleteObject(compat);
    DeleteDC(dc);
}

TEST(Raster, PngRoundTrip) {
    MemoryCanvas c(17, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x) SetPixel(c.dc, x, y, ColorRefOf(x * 15, y * 28, (x ^ y) * 9));
    TextOutA(c.dc, 0, 0, "Ag", 2);
    std::string path = tempPath("raster_round_trip.png");
    ASSERT_EQ(RasterWritePng(c.raster(), path.c_str()), noErr);
    Raster back;
    ASSERT_EQ(RasterReadPng(path.c_str(), &back), noErr);
    ASSERT_EQ(back.width(), 17);
    ASSERT_EQ(back.height(), 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x) ASSERT_EQ(back.rgb(x, y), c.raster().rgb(x, y));
    std::remove(path.c_str());
    EXPECT_EQ(RasterReadPng((path + ".missing").c_str(), &back), fnfErr);
    std::string junk = tempPath("not_a.png");
    if (FILE* f = std::fopen(junk.c_str(), "wb")) {
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    EXPECT_NE(RasterReadPng(junk.c_str(), &back), noErr);
    std::remove(junk.c_str());
}

// A window's pixels scrolled in place: each pixel lands (dx, dy) away within the
// rectangle, whichever way the areas overlap, and nothing outside it changes.
TEST(RasterMoveRect, MovesPixelsWithinTheRectangleInEveryDirection) {
    constexpr int32_t kSide = 12;
    auto pattern = [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 16 + y); };
    struct Case {
        int32_t dx, dy;
    };
    for (const Case c : {Case{0, 3}, Case{0, -3}, Case{4, 0}, Case{-4, 0}, Case{2, -5}, Case{-6, 6}, Case{9, 9}}) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        Raster r(kSide, kSide, 32);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) r.setRaw(x, y, pattern(x, y));
        ASSERT_TRUE(RasterMoveRect(r, 2, 1, 10, 11, c.dx, c.dy));
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                const bool inside = x >= 2 && x < 10 && y >= 1 && y < 11;
                const int32_t fromX = x - c.dx, fromY = y - c.dy;
                const bool moved = inside && fromX >= 2 && fromX < 10 && fromY >= 1 && fromY < 11;
                EXPECT_EQ(r.raw(x, y), moved ? pattern(fromX, fromY) : pattern(x, y)) << x << ", " << y;
            }
        }
    }
    // A rectangle beyond the raster is cut to it; a depth below a byte is refused.
    Raster r(4, 4, 32);
    r.setRaw(0, 0, 7);
    EXPECT_TRUE(RasterMoveRect(r, -10, -10, 100, 100, 1, 1));
    EXPECT_EQ(r.raw(1, 1), 7u);
    Raster bits(8, 8, 1);
    EXPECT_FALSE(RasterMoveRect(bits, 0, 0, 8, 8, 1, 0));
}

// Grey output's rule, (2 red + 5 green + blue) / 8, at the corners of the colour cube; a
// raster made grey keeps its alpha, and one of 8 bits or less is left as it is.
TEST(RasterGrey, EachPixelTakesItsGreyAndKeepsItsAlpha) {
    struct Case {
        uint32_t rgb;
        uint8_t grey;
    };
    const Case cases[] = {{0xFFFFFF, 255}, {0x000000, 0}, {0xFF0000, 63}, {0x00FF00, 159}, {0x0000FF, 31},
                          {0x00FFFF, 191}, {0x010101, 1}};
    Raster raster(int32_t(std::size(cases)), 1, 32);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uint32_t pixel = 0x80000000u | cases[i].rgb;
        std::memcpy(raster.row(0) + 4 * i, &pixel, 4);
    }
    RasterMakeGrey(raster);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(greyOfRgb(cases[i].rgb >> 16 & 255, cases[i].rgb >> 8 & 255, cases[i].rgb & 255), cases[i].grey);
        uint32_t pixel;
        std::memcpy(&pixel, raster.row(0) + 4 * i, 4);
        EXPECT_EQ(pixel, 0x80000000u | uint32_t(cases[i].grey) * 0x010101u);
    }
    Raster deep(1, 1, 24);
    deep.setRaw(0, 0, 0xFF0000);
    RasterMakeGrey(deep);
    EXPECT_EQ(deep.rgb(0, 0), 0x3F3F3Fu);
    Raster indexed(2, 1, 8);
    indexed.palette() = {0xFF0000, 0x00FF00};
    indexed.setRaw(1, 0, 1);
    RasterMakeGrey(indexed);
    EXPECT_EQ(indexed.rgb(1, 0), 0x00FF00u);
}
