// Device contexts: the drawing state (pen, brush, font, colours, raster operation,
// origins, clip, saved states) and the drawing calls (lines, rectangles, polygons,
// regions, bit blocks, text), drawn by the context's device (toolbox/drawing_device.h):
// the raster of a window or of a selected bitmap. Window thread only.
#pragma once

#include <string>
#include <string_view>

#include "toolbox/bitmaps.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/platform_types.h"
#include "toolbox/raster.h"

// Binary raster operations of pens and brushes (SetROP2): 1 black ... 16 white.
enum : int {
    kRopBlack = 1, kRopNotMergePen = 2, kRopMaskNotPen = 3, kRopNotCopyPen = 4, kRopMaskPenNot = 5,
    kRopNot = 6, kRopXorPen = 7, kRopNotMaskPen = 8, kRopMaskPen = 9, kRopNotXorPen = 10,
    kRopNop = 11, kRopMergeNotPen = 12, kRopCopyPen = 13, kRopMergePenNot = 14, kRopMergePen = 15,
    kRopWhite = 16,
};
// Ternary raster operations of bit blocks: the truth table over pattern, source and
// destination sits in bits 16 to 23.
enum : uint32_t {
    kSrcCopy = 0x00CC0020, kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046,
    kSrcErase = 0x00440328, kNotSrcCopy = 0x00330008, kPatCopy = 0x00F00021, kPatInvert = 0x005A0049,
    kDstInvert = 0x00550009, kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kMergeCopy = 0x00C000CA,
};
enum : int { kBkTransparent = 1, kBkOpaque = 2 };
// Text alignment bits.
enum : uint32_t { kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8, kTaBaseline = 24 };
// ExtTextOutA options: the rectangle is painted in the background colour, the text is cut to it.
enum : uint32_t { kEtoOpaque = 2, kEtoClipped = 4 };
// ExtSelectClipRgn modes are the CombineRgn modes (toolbox/regions.h).
// GetDeviceCaps indices.
enum : int { kCapHorzRes = 8, kCapVertRes = 10, kCapBitsPixel = 12, kCapPlanes = 14,
             kCapLogPixelsX = 88, kCapLogPixelsY = 90 };

// The screen's depth and resolution (the layer's displays are 32-bit, 72 dots per inch).
constexpr int kScreenDepth = 32;
constexpr int kScreenDpi = 72;

HDC CreateCompatibleDC(HDC reference);
bool DeleteDC(HDC dc);
// Selects a pen, brush, font or bitmap and answers the previous one of that kind; a
// region becomes the clip (a copy) and the answer is its complexity. 0 on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, GdiKind kind);
int GetDeviceCaps(HDC dc, int index);
// The depth of the raster that a device context draws into (32 for screens and null).
int DeviceDepth(HDC dc);
// The raster behind a device context, or null.
Raster* DeviceRaster(HDC dc);

// Answers the palette selected before (0 for the default one); realising maps nothing.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool background);
uint32_t RealizePalette(HDC dc);

int SetROP2(HDC dc, int rop);
int GetROP2(HDC dc);
int SetBkMode(HDC dc, int mode);
ColorRef SetBkColor(HDC dc, ColorRef c);
ColorRef GetBkColor(HDC dc);
ColorRef SetTextColor(HDC dc, ColorRef c);
ColorRef GetTextColor(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
uint32_t SetTextAlign(HDC dc, uint32_t align);
int SetStretchBltMode(HDC dc, int mode);
bool SetBrushOrgEx(HDC dc, int32_t x, int32_t y, SysPoint* old);

// Logical coordinates map to device ones by device = logical - window origin + viewport origin.
bool SetWindowOrgEx(HDC dc, int32_t x, int32_t y, SysPoint* old);
bool GetWindowOrgEx(HDC dc, SysPoint* out);
bool SetViewportOrgEx(HDC dc, int32_t x, int32_t y, SysPoint* old);
bool GetViewportOrgEx(HDC dc, SysPoint* out);
bool LPtoDP(HDC dc, SysPoint* points, int32_t count);
bool DPtoLP(HDC dc, SysPoint* points, int32_t count);

// Clipping. The region is in device coordinates and copied; 0 removes the clip.
int SelectClipRgn(HDC dc, HRGN rgn);
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The box of the area that can be drawn, in logical coordinates.
int GetClipBox(HDC dc, SysRect* out);
// 1 with a copy of the clip in rgn, 0 when there is none, -1 on error.
int GetClipRgn(HDC dc, HRGN rgn);
// With SYSRGN: 1 with a copy of the system part of the clip (device coordinates; a
// window's update area while it paints), 0 when there is none; -1 for another kind or on
// error.
constexpr int SYSRGN = 4;
int GetRandomRgn(HDC dc, HRGN rgn, int which);

// SaveDC answers the new depth of the saved-state stack; RestoreDC takes a depth, or a
// negative count of states back from the top.
int SaveDC(HDC dc);
bool RestoreDC(HDC dc, int which);

bool MoveToEx(HDC dc, int32_t x, int32_t y, SysPoint* old);
bool LineTo(HDC dc, int32_t x, int32_t y);
bool Polyline(HDC dc, const SysPoint* points, int32_t count);
bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Polygon(HDC dc, const SysPoint* points, int32_t count);
bool PolyPolygon(HDC dc, const SysPoint* points, const int32_t* counts, int32_t polygons);
int FillRect(HDC dc, const SysRect* r, HBRUSH brush);
int FrameRect(HDC dc, const SysRect* r, HBRUSH brush);
bool InvertRect(HDC dc, const SysRect* r);
// The focus frame of a list cell or a control: the outline of r, every other pixel of it
// inverted, so that drawing it again takes it away.
bool DrawFocusRect(HDC dc, const SysRect* r);
bool PaintRgn(HDC dc, HRGN rgn);
bool FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
bool FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int32_t width, int32_t height);
bool InvertRgn(HDC dc, HRGN rgn);
ColorRef SetPixel(HDC dc, int32_t x, int32_t y, ColorRef c);
ColorRef GetPixel(HDC dc, int32_t x, int32_t y);  // 0xFFFFFFFF outside

bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop);
bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, uint32_t rop);
// Nearest-neighbour scaling; negative sizes mirror.
bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy,
                int32_t sw, int32_t sh, uint32_t rop);
int32_t StretchDIBits(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh, const void* bits, const DibHeader* info, uint32_t usage,
                      uint32_t rop);

struct TextMetrics {
    int32_t height, ascent, descent, internalLeading, externalLeading, aveCharWidth, maxCharWidth;
};
bool TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t length);
// Text with an optional rectangle (logical coordinates; painted in the background colour
// with kEtoOpaque, the text cut to it with kEtoClipped) and optional advances, one a
// character in logical units (null: the font's own).
bool ExtTextOutA(HDC dc, int32_t x, int32_t y, uint32_t options, const SysRect* rect, const char* text,
                 int32_t length, const int32_t* advances);
bool GetTextExtentPoint32A(HDC dc, const char* text, int32_t length, SysSize* out);
bool GetTextMetricsA(HDC dc, TextMetrics* out);
// The text as it fits the width in the dc's font: itself when it fits, else cut at its end
// and followed by an ellipsis (the code page's 0x85); empty when not even that fits.
std::string ShortenTextToWidth(HDC dc, std::string_view text, int32_t width);

// For the toolbox's window and port code.
// A device context over a window's raster; the window code owns it.
HDC DeviceContextForRaster(Raster* raster, HWND window);
// The system part of the clip (a window's update area while it paints), in device
// coordinates; 0 removes it.
void DeviceContextSetSystemClip(HDC dc, HRGN rgn);
// Every device context drawing into the raster is told that it is gone.
void DeviceContextsForgetRaster(const Raster* raster);

// An 8 x 8 paint: solid, or a pattern of ink and paper with its origin in device
// coordinates; paper may be left alone.
struct PatternPaint {
    bool solid = true;
    ColorRef ink = 0, paper = 0xFFFFFF;
    uint8_t rows[8] = {};
    bool paperTransparent = false;
    bool colourPattern = false;  // colours[y * 8 + x] instead of ink and paper
    ColorRef colours[64] = {};
    SysPoint origin{0, 0};
};
struct pixman_region32;
// Paints a device-coordinate area through the context's clip with a raster operation.
void DeviceContextPaintArea(HDC dc, const pixman_region32* area, const PatternPaint& paint, int rop2);
// Copies (and scales) a rectangle of a raster into the context, in device pixels of the
// source; source pixels of the transparent colour, when one is given, are left out.
bool DeviceContextCopyRaster(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, const Raster* src, int32_t sx,
                             int32_t sy, int32_t sw, int32_t sh, uint32_t rop, const ColorRef* transparent);
// Puts a colour through an 8-bit coverage mask (width x height, rows of stride bytes)
// whose top-left lies at a device point: blended on 24- and 32-bit rasters, where the
// coverage reaches one half on the others.
void DeviceContextBlendMask(HDC dc, const uint8_t* mask, int32_t stride, int32_t width, int32_t height,
                            SysPoint at, ColorRef color);
