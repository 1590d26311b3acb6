// QuickDraw-style drawing ports over device contexts: the current port, the port
// rectangle and origin, the clip, the pen (location, size, transfer mode, 8 x 8 pattern),
// foreground and background colours, and the rectangle, line, region and text calls that
// draw with them. Exact modes (XOR, pattern modes) are integer code. Window thread only.
#pragma once

#include "toolbox/graphics_device.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

// An 8 x 8 pattern: bits set where the foreground colour lies.
struct Pattern {
    uint8_t rows[8];
    friend bool operator==(const Pattern&, const Pattern&) = default;
};
constexpr Pattern kPatternBlack{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr Pattern kPatternWhite{{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Pattern kPatternGray{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
constexpr Pattern kPatternLightGray{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
constexpr Pattern kPatternDarkGray{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

// Transfer modes. The source modes draw like the pattern modes of the same low bits;
// transparent leaves the background of a pattern alone; highlighting inverts.
enum : int16_t {
    kModeSrcCopy = 0, kModeSrcOr = 1, kModeSrcXor = 2, kModeSrcBic = 3,
    kModeNotSrcCopy = 4, kModeNotSrcOr = 5, kModeNotSrcXor = 6, kModeNotSrcBic = 7,
    kModePatCopy = 8, kModePatOr = 9, kModePatXor = 10, kModePatBic = 11,
    kModeNotPatCopy = 12, kModeNotPatOr = 13, kModeNotPatXor = 14, kModeNotPatBic = 15,
    kModeTransparent = 36, kModeHilite = 50,
};

// Standard colours by their classic numbers.
enum : int32_t {
    kStandardBlack = 33, kStandardWhite = 30, kStandardRed = 205, kStandardGreen = 341,
    kStandardBlue = 409, kStandardCyan = 273, kStandardMagenta = 137, kStandardYellow = 69,
};

struct PenState {
    IntPoint location;   // v, h
    int16_t width, height;
    int16_t mode;
    Pattern pattern;
};

// A port: its device context, its rectangle (whose left and top are the origin), its own
// clip region (kept for callers; drawing is limited by the device clip that ClipSet sets
// and by the visible region), the pen and the colours.
struct DrawingPort {
    // The packed rectangle and point lie first, where their 16-bit fields stay aligned.
    IntRect portRect{};
    PenState pen{};
    HDC dc = 0;
    HWND window = 0;
    HRGN clipRegion = 0;
    HRGN visRegion = 0;  // in port coordinates of origin (0, 0)
    ColorRef fore = 0, back = 0xFFFFFF;
    int16_t textSize = 12;
    int16_t textFont = 0;  // the font number text is set in; 0 none
    // The family text is drawn in (empty: the system's sans) and, when not 0, its size in
    // 16.16 pixels, which may hold a fraction that textSize cannot.
    char textFace[32] = {};
    Fixed textSizeExact = 0;
    bool ownsDc = false;
    GraphicsDevice* device = nullptr;  // null: the screen
    // What shapes are filled with, kept for the drawing code that fills.
    Pattern fillPattern = kPatternBlack;
    int16_t fillMode = kModePatCopy;
};

// The device of a port (the screen for none or null).
GraphicsDevice* PortDevice(const DrawingPort* port);

// A port over a device context that the caller keeps, sized to its raster.
DrawingPort* PortNew(HDC dc);
// A port over a window, with a device context of its own; PortOfWindow finds it again.
DrawingPort* PortNewForWindow(HWND w);
DrawingPort* PortOfWindow(HWND w);
// Frees the port, its regions and its own device context; a current port stops being current.
void PortDispose(DrawingPort* port);

void PortSetCurrent(DrawingPort* port);
DrawingPort* PortCurrent();
void PortGetCurrent(DrawingPort** out);

// Moves the current port's origin: the port rectangle's top-left becomes (h, v), and
// local coordinates map to the device by subtracting the origin.
void PortSetOrigin(int16_t h, int16_t v);
// Sets the current port's rectangle and visible region to the window's client area.
void PortSyncToWindow(DrawingPort* port);

// The device clip of the current port, in local coordinates (a copy is taken / given).
// Without a clip, ClipGet answers the wide-open rectangle.
void ClipSet(HRGN rgn);
void ClipGet(HRGN out);
void ClipRect(const IntRect* r);
// Narrows the device clip to its part within the rectangle.
void ClipWithinRect(const IntRect* r);

void PenNormal();
void PenSetSize(int16_t width, int16_t height);
void PenSetMode(int16_t mode);
void PenSetPattern(const Pattern* pattern);
void PenMoveTo(int16_t h, int16_t v);
void PenMove(int16_t dh, int16_t dv);
// Lines paint the pen rectangle at every point from the pen location to the end, both included.
void PenLineTo(int16_t h, int16_t v);
void PenLine(int16_t dh, int16_t dv);
void PortSetFillPattern(const Pattern* pattern);
void PortSetFillMode(int16_t mode);
void PenStateSave(PenState* out);
void PenStateRestore(const PenState* state);

void PortSetForeColor(ColorRef c);
ColorRef PortGetForeColor();
void PortSetBackColor(ColorRef c);
ColorRef PortGetBackColor();
void PenSetStandardColor(int32_t code);  // foreground
void PortSetStandardBackColor(int32_t code);

// Rectangles and regions in local coordinates, with the pen's pattern and mode.
void PaintPenRect(const IntRect* r);
void FramePenRect(const IntRect* r);  // a frame of the pen's size inside the rectangle
void RegionPaint(HRGN rgn);
void RegionDraw(HRGN rgn);            // its frame, of the pen's size
void RegionFill(HRGN rgn, const Pattern* pattern);
void RegionErase(HRGN rgn);           // the background colour

// Copies a bitmap's rectangle (its pixel coordinates) onto a rectangle of the current
// port (local coordinates), scaled, with a transfer mode: copy, or, where the source is
// dark, or (darkens), xor (inverts) and bic (clears to white); not-source modes use the
// inverted source; transparent leaves source pixels of the background colour out. A mask
// region (local coordinates) limits the copy.
void PortCopyBits(HBITMAP source, const IntRect* sourceRect, const IntRect* destRect, int16_t mode, HRGN mask);

void PortSetTextSize(int16_t size);
void PortSetTextFont(int16_t font);
// The family text is drawn in (null or empty: the system's sans). A name longer than 31
// bytes is refused (false) and the face stays as it was.
bool PortSetTextFace(const char* family);
// A size of a fraction of a pixel (16.16 pixels, above 0); PortSetTextSize sets a whole one.
void PortSetTextSizeExact(Fixed size);
// Draws text with its baseline at the pen location and moves the pen past it.
void PortDrawText(const char* text, int16_t length);

// Keeps the current port and its origin, device clip, pen and colours, and puts them back
// when it ends.
class PortStateGuard {
public:
    PortStateGuard();
    ~PortStateGuard();
    PortStateGuard(const PortStateGuard&) = delete;
    PortStateGuard& operator=(const PortStateGuard&) = delete;

private:
    DrawingPort* port_;
    IntRect rect_{};
    HRGN clip_ = 0;
    PenState pen_{};
    ColorRef fore_ = 0, back_ = 0;
};
