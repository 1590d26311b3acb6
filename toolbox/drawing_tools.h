// Pens, brushes and fonts that device contexts draw with, and the stock objects. They
// live in the drawing object table (toolbox/gdi_objects.h) and are freed with DeleteObject.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "toolbox/gdi_objects.h"
#include "toolbox/record_layout.h"

enum : int { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenNull = 5, kPenInsideFrame = 6 };
enum : int { kBrushSolid = 0, kBrushNull = 1, kBrushPattern = 3 };

// Stock objects by number.
enum : int {
    kWhiteBrush = 0, kLightGrayBrush = 1, kGrayBrush = 2, kDarkGrayBrush = 3, kBlackBrush = 4,
    kNullBrush = 5, kWhitePen = 6, kBlackPen = 7, kNullPen = 8, kSystemFont = 13,
    kDefaultBitmap = 21,  // the 1 x 1 one-bit bitmap of a fresh memory device context
};
HGDIOBJ GetStockObject(int which);

struct PenObject : GdiObject {
    static constexpr GdiKind kKind = GdiKind::pen;
    PenObject() : GdiObject(kKind) {}
    int style = kPenSolid;
    int32_t width = 1;
    ColorRef color = 0;
};

// An 8 x 8 pattern: row bits set where the pattern's ink lies (the device context's text
// colour), clear for its paper (the background colour); a colour pattern has its own colours.
struct BrushObject : GdiObject {
    static constexpr GdiKind kKind = GdiKind::brush;
    BrushObject() : GdiObject(kKind) {}
    int style = kBrushSolid;
    ColorRef color = 0;
    std::array<uint8_t, 8> rows{};
    bool colourPattern = false;
    std::array<ColorRef, 64> colours{};
};

// The logical font record that font tables store (60 bytes).
#define LOGICAL_FONT_FIELDS(FIELD)              \
    FIELD(height, 0, int32_t, swap)             \
    FIELD(width, 4, int32_t, swap)              \
    FIELD(escapement, 8, int32_t, swap)         \
    FIELD(orientation, 12, int32_t, swap)       \
    FIELD(weight, 16, int32_t, swap)            \
    FIELD(italic, 20, uint8_t, keep)            \
    FIELD(underline, 21, uint8_t, keep)         \
    FIELD(strikeOut, 22, uint8_t, keep)         \
    FIELD(charSet, 23, uint8_t, keep)           \
    FIELD(outPrecision, 24, uint8_t, keep)      \
    FIELD(clipPrecision, 25, uint8_t, keep)     \
    FIELD(quality, 26, uint8_t, keep)           \
    FIELD(pitchAndFamily, 27, uint8_t, keep)    \
    FIELD(faceName, 28, char[32], keep)
GALLEY_RECORD(LogicalFont, 60, LOGICAL_FONT_FIELDS)

struct FontObject : GdiObject {
    static constexpr GdiKind kKind = GdiKind::font;
    FontObject() : GdiObject(kKind) {}
    LogicalFont logical{};
    // When above 0, the size in pixels the text is drawn at, a fraction the height cannot hold.
    double exactSize = 0;
};

// A logical palette: entries of red, green, blue and flags.
enum : uint8_t { kPaletteReserved = 0x01 };  // the entry may be animated
struct PaletteEntry {
    uint8_t red, green, blue, flags;
};
struct PaletteObject : GdiObject {
    static constexpr GdiKind kKind = GdiKind::palette;
    PaletteObject() : GdiObject(kKind) {}
    std::vector<PaletteEntry> entries;
};

// Displays here are 32-bit: a palette keeps its colours for those who ask, and selecting
// or realising it changes no pixel.
HPALETTE CreatePalette(const PaletteEntry* entries, int32_t count);
uint32_t GetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, PaletteEntry* out);
// Both answer the entries written, cut at the palette's end.
uint32_t SetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, const PaletteEntry* in);
// Changes only the entries marked kPaletteReserved; a palette realised on the screen
// changes the screen's colours at once.
bool AnimatePalette(HPALETTE palette, uint32_t start, uint32_t count, const PaletteEntry* in);

// A colour reference with this bit is drawn as the nearest entry of the selected palette.
constexpr ColorRef kPaletteRelativeColour = 0x02000000;

HPEN CreatePen(int style, int32_t width, ColorRef color);
HBRUSH CreateSolidBrush(ColorRef color);
// The system's colours: the face of dialogs and buttons (light grey), window backgrounds
// (white), the selection highlight (a mid blue), anything else black.
enum : int { kSysColourWindow = 5, kSysColourHighlight = 13, kSysColourDialog = 15 };
ColorRef GetSysColor(int index);
// rows: bit set = ink; the brush copies them.
HBRUSH CreatePatternBrushFromRows(const uint8_t rows[8]);
// A brush over the top-left 8 x 8 pixels of a bitmap; a one-bit bitmap's 0 bits are ink.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HFONT CreateFontIndirectA(const LogicalFont* font);
