/*
 * Builds pens, brushes, fonts and palettes as objects in the shared drawing object table and hands
 * back their handles. Each creator fills an object held by a unique_ptr and then moves it into the
 * table, so an early return leaks nothing. Stock objects take the same path but are flagged first
 * and made on first request, then kept for later calls. The palette calls look the object up again
 * by handle and cut the requested range at the palette's end.
 */
#include "toolbox/drawing_tools.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "toolbox/bitmaps.h"
#include "toolbox/display.h"

namespace {
// The flag has to be set before the move, because afterwards the table owns the object and o is
// empty.
template <class T>
HGDIOBJ addStock(std::unique_ptr<T> o) {
    o->stock = true;
    return GdiObjectAdd(std::move(o));
}

// Makes a new object on each call, so GetStockObject must keep the result. Numbers without a case,
// such as 9 to 12, give 0.
HGDIOBJ makeStock(int which) {
    auto brush = [](ColorRef c, int style) {
        auto b = std::make_unique<BrushObject>();
        b->color = c;
        b->style = style;
        return addStock(std::move(b));
    };
    auto pen = [](ColorRef c, int style) {
        auto p = std::make_unique<PenObject>();
        p->color = c;
        p->style = style;
        return addStock(std::move(p));
    };
    switch (which) {
    case kWhiteBrush: return brush(ColorRefOf(255, 255, 255), kBrushSolid);
    case kLightGrayBrush: return brush(ColorRefOf(192, 192, 192), kBrushSolid);
    case kGrayBrush: return brush(ColorRefOf(128, 128, 128), kBrushSolid);
    case kDarkGrayBrush: return brush(ColorRefOf(64, 64, 64), kBrushSolid);
    case kBlackBrush: return brush(0, kBrushSolid);
    case kNullBrush: return brush(0, kBrushNull);
    case kWhitePen: return pen(ColorRefOf(255, 255, 255), kPenSolid);
    case kBlackPen: return pen(0, kPenSolid);
    case kNullPen: return pen(0, kPenNull);
    case kSystemFont: {
        auto f = std::make_unique<FontObject>();
        // By the Win32 convention a negative height asks for a character height, here 13, and not
        // for a line cell height.
        f->logical.height = -13;
        f->logical.weight = 700;
        std::strcpy(f->logical.faceName, "Sans");
        return addStock(std::move(f));
    }
    case kDefaultBitmap: return BitmapStockDefault();
    default: return 0;
    }
}
}  // namespace

HGDIOBJ GetStockObject(int which) {
    // A zero slot means not made yet. A number that makeStock answers with 0 therefore stays zero
    // and is asked for again on the next call.
    static HGDIOBJ stock[kDefaultBitmap + 1] = {};
    if (which < 0 || which > kDefaultBitmap) return 0;
    if (!stock[which]) stock[which] = makeStock(which);
    return stock[which];
}

uint32_t SetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, const PaletteEntry* in) {
    PaletteObject* p = GdiObjectAs<PaletteObject>(palette);
    // Checking start against the size first keeps the subtraction below from wrapping around. With
    // 256 entries, start 250 and count 10, n becomes 6.
    if (!p || !in || start >= p->entries.size()) return 0;
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(p->entries.size()) - start);
    std::copy_n(in, n, p->entries.begin() + start);
    return n;
}

bool AnimatePalette(HPALETTE palette, uint32_t start, uint32_t count, const PaletteEntry* in) {
    PaletteObject* p = GdiObjectAs<PaletteObject>(palette);
    if (!p || !in || start >= p->entries.size()) return false;
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(p->entries.size()) - start);
    for (uint32_t i = 0; i < n; ++i) {
        PaletteEntry& e = p->entries[start + i];
        // Input is matched by position, so an entry that is not reserved still uses up its in[i].
        // The flags are overwritten along with the colour: an entry written without
        // kPaletteReserved cannot be animated again until SetPaletteEntries marks it.
        if (e.flags & kPaletteReserved) e = in[i];
    }
    // Comes after the loop so that the display takes the changed colours. The result is true even
    // when no entry was reserved.
    if (DisplayRealisedPalette() == palette) DisplayTakePalette(palette);
    return true;
}

HPEN CreatePen(int style, int32_t width, ColorRef color) {
    auto p = std::make_unique<PenObject>();
    p->style = style;
    // Zero and negative widths become one pixel.
    p->width = width < 1 ? 1 : width;
    // Keeps the three colour bytes and drops the top one, so a colour marked
    // kPaletteRelativeColour, say 0x020000FF, is stored as plain 0x0000FF.
    p->color = color & 0xFFFFFF;
    return GdiObjectAdd(std::move(p));
}

HBRUSH CreateSolidBrush(ColorRef color) {
    auto b = std::make_unique<BrushObject>();
    b->color = color & 0xFFFFFF;
    return GdiObjectAdd(std::move(b));
}

HBRUSH CreatePatternBrushFromRows(const uint8_t rows[8]) {
    if (!rows) return 0;
    auto b = std::make_unique<BrushObject>();
    b->style = kBrushPattern;
    std::memcpy(b->rows.data(), rows, 8);
    return GdiObjectAdd(std::move(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    const Raster* r = BitmapRaster(bitmap);
    if (!r || !r->valid()) return 0;
    auto b = std::make_unique<BrushObject>();
    b->style = kBrushPattern;
    // Tells which array holds the pattern: rows for a one-bit bitmap, colours for any other depth.
    // The other array stays zero.
    b->colourPattern = r->depth() != 1;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // A bitmap smaller than 8 x 8 is repeated to fill the pattern: at width 5, columns 5,
            // 6 and 7 read source columns 0, 1 and 2.
            int sx = x % r->width(), sy = y % r->height();
            if (r->depth() == 1) {
                // The leftmost pixel is the highest bit, so x = 3 sets 0x10.
                if (r->raw(sx, sy) == 0) b->rows[y] |= static_cast<uint8_t>(0x80 >> x);
            } else {
                // The raster gives red in the high byte, and the channels are taken apart here so
                // that ColorRefOf can pack them in its own order.
                uint32_t c = r->rgb(sx, sy);
                b->colours[y * 8 + x] = ColorRefOf((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
            }
        }
    }
    return GdiObjectAdd(std::move(b));
}

HFONT CreateFontIndirectA(const LogicalFont* font) {
    if (!font) return 0;
    auto f = std::make_unique<FontObject>();
    f->logical = *font;
    // A name that fills all 32 bytes has no terminator, so the last byte is forced to NUL and at
    // most 31 characters remain.
    f->logical.faceName[31] = 0;
    return GdiObjectAdd(std::move(f));
}

HPALETTE CreatePalette(const PaletteEntry* entries, int32_t count) {
    if (!entries || count < 1 || count > 256) return 0;
    auto p = std::make_unique<PaletteObject>();
    p->entries.assign(entries, entries + count);
    return GdiObjectAdd(std::move(p));
}

uint32_t GetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, PaletteEntry* out) {
    PaletteObject* p = GdiObjectAs<PaletteObject>(palette);
    if (!p || start >= p->entries.size()) return 0;
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(p->entries.size()) - start);
    // A null out still gets the count, so a caller can ask how many entries lie from start on:
    // count 256 on a palette of 16 answers 16.
    if (out) std::copy_n(p->entries.begin() + start, n, out);
    return n;
}

ColorRef GetSysColor(int index) {
    switch (index) {
    case kSysColourDialog: return ColorRefOf(0xC0, 0xC0, 0xC0);
    case kSysColourWindow: return ColorRefOf(0xFF, 0xFF, 0xFF);
    case kSysColourHighlight: return ColorRefOf(0x33, 0x99, 0xFF);
    default: return ColorRefOf(0, 0, 0);
    }
}
