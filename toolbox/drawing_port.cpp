/*
 * Draws pen lines, patterned shapes, bitmaps and text into a current port, which PortSetCurrent
 * must choose first; without one the drawing calls do nothing. Shapes are built as pixman regions
 * in local coordinates, then paintLocal moves them to device coordinates, cuts them to visRegion
 * and hands them to the device context. Bitmaps and text go to the context directly and rely on
 * its window origin, so that origin and portRect's top-left must stay equal. The clip in force
 * lives in the context, in device coordinates, and ClipSet and ClipGet convert it.
 */
#include "toolbox/drawing_port.h"

#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/regions.h"
#include "toolbox/window_services.h"

namespace {
// Not owned. PortDispose clears it when the port that goes away is the current one.
DrawingPort* gCurrent = nullptr;
// Finds the port made last for a window. The map does not own the ports; PortDispose takes the
// entry out.
std::map<HWND, DrawingPort*>& windowPorts() {
    static std::map<HWND, DrawingPort*> m;
    return m;
}

constexpr int32_t kWideOpenMin = -32768, kWideOpenMax = 32767;

// Sets local and device coordinates equal at first. visRegion is in device coordinates and starts
// as the whole surface.
void initPort(DrawingPort* p, int32_t width, int32_t height) {
    p->portRect = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
    p->clipRegion = CreateRectRgn(kWideOpenMin, kWideOpenMin, kWideOpenMax, kWideOpenMax);
    p->visRegion = CreateRectRgn(0, 0, width, height);
    p->pen = {{0, 0}, 1, 1, kModePatCopy, kPatternBlack};
}

// The device raster's coordinates of a local point are local minus the origin.
void toDevice(DrawingPort* p, pixman_region32_t* r) {
    pixman_region32_translate(r, -p->portRect.left, -p->portRect.top);
}

// Paints an area given in local coordinates with a pattern and a transfer mode.
void paintLocal(DrawingPort* p, pixman_region32_t* local, int16_t mode, const Pattern& pattern, ColorRef fore,
                ColorRef back) {
    // The region passed in is changed: it is moved and cut in place, so callers hand over one they
    // can spare.
    if (!p || !p->dc) return;
    toDevice(p, local);
    pixman_region32_t* vis = RegionPixels(p->visRegion);
    if (vis) pixman_region32_intersect(local, local, vis);
    PatternPaint paint;
    paint.solid = false;
    paint.ink = fore;
    // Local (0, 0) lies at device (-left, -top), so with portRect.left at 10 the pattern starts at
    // device x -10. Shapes drawn separately therefore join without a seam, and the pattern moves
    // along with the origin.
    paint.paper = back;
    // Patterns line up with the local coordinate grid.
    paint.origin = {-p->portRect.left, -p->portRect.top};
    // Folds the mode into 8 to 15, whether or not bit 3 was set: 5 and 13 both give 13. The
    // transparent and hilite modes are replaced before the folding.
    int low = mode == kModeTransparent ? kModePatOr : mode == kModeHilite ? kModePatXor : (mode & 7) | 8;
    bool invert = low >= kModeNotPatCopy;
    for (int i = 0; i < 8; ++i) paint.rows[i] = invert ? static_cast<uint8_t>(~pattern.rows[i]) : pattern.rows[i];
    int rop = kRopCopyPen;
    // Masking with 11 drops bit 2, so an inverted mode shares the case of its plain one (13 & 11
    // is 9); the inversion is already in the rows.
    switch (low & 11) {
    case kModePatCopy: break;
    case kModePatOr: paint.paperTransparent = true; break;
    // kRopNot inverts the destination under the ink bits, whatever the ink colour is, so painting
    // the same area twice restores it.
    case kModePatXor: paint.paperTransparent = true; rop = kRopNot; break;
    // The ink bits are painted in the background colour, which erases them, and the other pixels
    // stay.
    case kModePatBic: paint.paperTransparent = true; paint.ink = back; break;
    default: break;
    }
    if (mode == kModeTransparent) paint.paperTransparent = true;
    DeviceContextPaintArea(p->dc, local, paint, rop);
}

void paintPenArea(pixman_region32_t* local) {
    DrawingPort* p = gCurrent;
    if (!p) return;
    paintLocal(p, local, p->pen.mode, p->pen.pattern, p->fore, p->back);
}

void initRect(pixman_region32_t* r, const IntRect& rc) {
    // The sizes are passed as unsigned, so a reversed rectangle would turn into a huge one; it
    // becomes an empty region instead. Either way r is initialised and the caller must finish it.
    if (rc.right > rc.left && rc.bottom > rc.top)
        pixman_region32_init_rect(r, rc.left, rc.top, unsigned(rc.right - rc.left), unsigned(rc.bottom - rc.top));
    else
        pixman_region32_init(r);
}

ColorRef standardColour(int32_t code) {
    switch (code) {
    case kStandardWhite: return ColorRefOf(255, 255, 255);
    case kStandardRed: return ColorRefOf(221, 8, 6);
    case kStandardGreen: return ColorRefOf(0, 128, 17);
    case kStandardBlue: return ColorRefOf(0, 0, 212);
    case kStandardCyan: return ColorRefOf(2, 171, 234);
    case kStandardMagenta: return ColorRefOf(242, 8, 132);
    case kStandardYellow: return ColorRefOf(252, 243, 5);
    default: return 0;
    }
}

// The frame is the region minus a copy of it inset by the pen size, so it lies inside the outline.
// Needs a current port and a valid region, which RegionDraw checks; out must not be initialised
// yet, and the caller finishes it.
void frameArea(HRGN rgn, pixman_region32_t* out) {
    DrawingPort* p = gCurrent;
    HRGN inner = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(inner, rgn, 0, kCombineCopy);
    RegionInset(inner, p->pen.width, p->pen.height);
    pixman_region32_init(out);
    pixman_region32_subtract(out, RegionPixels(rgn), RegionPixels(inner));
    DeleteObject(inner);
}
}  // namespace

// The size is read from the raster once, here, so a memory context needs its bitmap selected
// beforehand. Without a raster visRegion is 0 x 0 and pen painting is cut to nothing. The context
// stays the caller's to delete unless ownsDc is set.
DrawingPort* PortNew(HDC dc) {
    auto* p = new DrawingPort;
    p->dc = dc;
    Raster* r = DeviceRaster(dc);
    initPort(p, r ? r->width() : 0, r ? r->height() : 0);
    return p;
}

DrawingPort* PortNewForWindow(HWND w) {
    if (!WindowExists(w)) return nullptr;
    auto* p = new DrawingPort;
    p->window = w;
    p->dc = WindowDeviceContext(w);
    p->ownsDc = true;
    SysRect c;
    WindowClientRect(w, &c);
    initPort(p, c.right, c.bottom);
    // A second port for the same window takes over the entry; the earlier port is not freed.
    windowPorts()[w] = p;
    return p;
}

DrawingPort* PortOfWindow(HWND w) {
    auto it = windowPorts().find(w);
    return it == windowPorts().end() ? nullptr : it->second;
}

void PortDispose(DrawingPort* p) {
    if (!p) return;
    if (gCurrent == p) gCurrent = nullptr;
    if (p->window) {
        auto it = windowPorts().find(p->window);
        // The entry may belong to a newer port of the same window, which must stay findable.
        if (it != windowPorts().end() && it->second == p) windowPorts().erase(it);
    }
    if (p->ownsDc) DeleteDC(p->dc);
    DeleteObject(p->clipRegion);
    DeleteObject(p->visRegion);
    delete p;
}

GraphicsDevice* PortDevice(const DrawingPort* port) {
    return port && port->device ? port->device : DeviceScreen();
}

void PortSetCurrent(DrawingPort* port) { gCurrent = port; }
DrawingPort* PortCurrent() { return gCurrent; }
void PortGetCurrent(DrawingPort** out) {
    if (out) *out = gCurrent;
}

// Renumbers the local coordinates without moving pixels. For a port 200 wide, h = 50 gives a
// portRect from 50 to 250, and local 50 lands on device 0. visRegion and the clip are in device
// coordinates, so they need no change here.
void PortSetOrigin(int16_t h, int16_t v) {
    DrawingPort* p = gCurrent;
    if (!p) return;
    int16_t w = static_cast<int16_t>(p->portRect.right - p->portRect.left);
    int16_t ht = static_cast<int16_t>(p->portRect.bottom - p->portRect.top);
    p->portRect = {h, v, static_cast<int16_t>(h + w), static_cast<int16_t>(v + ht)};
    SetWindowOrgEx(p->dc, h, v, nullptr);
}

// Takes over the window's present client size while keeping the local origin, and resets visRegion
// to the whole client area.
void PortSyncToWindow(DrawingPort* p) {
    if (!p || !p->window) return;
    SysRect c;
    WindowClientRect(p->window, &c);
    p->portRect.right = static_cast<int16_t>(p->portRect.left + c.right);
    p->portRect.bottom = static_cast<int16_t>(p->portRect.top + c.bottom);
    SetRectRgn(p->visRegion, 0, 0, c.right, c.bottom);
}

// Works on a copy so that the caller's region is not moved. An invalid region leaves the present
// clip alone. As the stored clip is in device coordinates, it stays on the same pixels when the
// origin changes: a clip from 10 to 20 set at origin 0 is read back by ClipGet as 15 to 25 after
// PortSetOrigin(5, 0).
void ClipSet(HRGN rgn) {
    DrawingPort* p = gCurrent;
    if (!p || !RegionPixels(rgn)) return;
    // The device clip is kept in device coordinates.
    HRGN device = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(device, rgn, 0, kCombineCopy);
    OffsetRgn(device, -p->portRect.left, -p->portRect.top);
    SelectClipRgn(p->dc, device);
    DeleteObject(device);
}

void ClipGet(HRGN out) {
    DrawingPort* p = gCurrent;
    if (!p || !RegionPixels(out)) return;
    // With no clip in the context the answer is the wide-open rectangle, already in local
    // coordinates and so not shifted.
    if (GetClipRgn(p->dc, out) != 1) {
        SetRectRgn(out, kWideOpenMin, kWideOpenMin, kWideOpenMax, kWideOpenMax);
        return;
    }
    OffsetRgn(out, p->portRect.left, p->portRect.top);
}

void ClipRect(const IntRect* r) {
    if (!r) return;
    HRGN rgn = CreateRectRgn(r->left, r->top, r->right, r->bottom);
    ClipSet(rgn);
    DeleteObject(rgn);
}

// Can only narrow the clip, since the rectangle is intersected with the one in force.
void ClipWithinRect(const IntRect* r) {
    if (!r) return;
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    ClipGet(clip);
    HRGN box = CreateRectRgn(r->left, r->top, r->right, r->bottom);
    CombineRgn(clip, clip, box, kCombineAnd);
    ClipSet(clip);
    DeleteObject(box);
    DeleteObject(clip);
}

void PenNormal() {
    if (!gCurrent) return;
    PenState& s = gCurrent->pen;
    s.width = s.height = 1;
    s.mode = kModePatCopy;
    s.pattern = kPatternBlack;
}

void PenSetSize(int16_t width, int16_t height) {
    if (!gCurrent) return;
    // Negative sizes become 0. With either size at 0, PenLineTo moves the pen without drawing.
    gCurrent->pen.width = std::max<int16_t>(width, 0);
    gCurrent->pen.height = std::max<int16_t>(height, 0);
}

void PenSetMode(int16_t mode) {
    if (gCurrent) gCurrent->pen.mode = mode;
}

void PenSetPattern(const Pattern* pattern) {
    if (gCurrent && pattern) gCurrent->pen.pattern = *pattern;
}

void PortSetFillPattern(const Pattern* pattern) {
    if (gCurrent && pattern) gCurrent->fillPattern = *pattern;
}

void PortSetFillMode(int16_t mode) {
    if (gCurrent) gCurrent->fillMode = mode;
}

void PenMoveTo(int16_t h, int16_t v) {
    // The point is stored with the vertical coordinate first, the reverse of the parameter order.
    if (gCurrent) gCurrent->pen.location = {v, h};
}

void PenMove(int16_t dh, int16_t dv) {
    if (!gCurrent) return;
    IntPoint& l = gCurrent->pen.location;
    PenMoveTo(static_cast<int16_t>(l.h + dh), static_cast<int16_t>(l.v + dv));
}

// Steps from the old location to the new one with Bresenham's algorithm, both ends included, and
// stamps the pen rectangle at each point. The location moves even when an empty pen draws nothing.
void PenLineTo(int16_t h, int16_t v) {
    DrawingPort* p = gCurrent;
    if (!p) return;
    int32_t x0 = p->pen.location.h, y0 = p->pen.location.v;
    p->pen.location = {v, h};
    int32_t pw = p->pen.width, ph = p->pen.height;
    if (pw <= 0 || ph <= 0) return;
    // The pen rectangle hangs below and right of each point of the line.
    std::vector<pixman_box32_t> boxes;
    int32_t dx = std::abs(h - x0), dy = -std::abs(v - y0), sx = x0 < h ? 1 : -1, sy = y0 < v ? 1 : -1;
    // err holds the error of both axes, with dy kept negative. From (0, 0) to (3, 1), dx is 3, dy
    // is -1 and err starts at 2; the points are (0, 0), (1, 0), (2, 1) and (3, 1).
    int32_t err = dx + dy, x = x0, y = y0;
    for (;;) {
        boxes.push_back({x, y, x + pw, y + ph});
        if (x == h && y == v) break;
        int32_t e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
    pixman_region32_t area, one;
    pixman_region32_init(&area);
    // Neighbouring pen boxes overlap, so they are joined into one area and painted once. Painted
    // one by one in an xor mode, the overlaps would be inverted repeatedly.
    for (const auto& b : boxes) {
        pixman_region32_init_rect(&one, b.x1, b.y1, unsigned(pw), unsigned(ph));
        pixman_region32_union(&area, &area, &one);
        pixman_region32_fini(&one);
    }
    paintPenArea(&area);
    pixman_region32_fini(&area);
}

void PenLine(int16_t dh, int16_t dv) {
    if (!gCurrent) return;
    IntPoint l = gCurrent->pen.location;
    PenLineTo(static_cast<int16_t>(l.h + dh), static_cast<int16_t>(l.v + dv));
}

void PenStateSave(PenState* out) {
    if (gCurrent && out) *out = gCurrent->pen;
}

void PenStateRestore(const PenState* state) {
    if (gCurrent && state) gCurrent->pen = *state;
}

void PortSetForeColor(ColorRef c) {
    // Keeps the three colour bytes and drops the top one.
    if (gCurrent) gCurrent->fore = c & 0xFFFFFF;
}
ColorRef PortGetForeColor() { return gCurrent ? gCurrent->fore : 0; }
void PortSetBackColor(ColorRef c) {
    if (gCurrent) gCurrent->back = c & 0xFFFFFF;
}
ColorRef PortGetBackColor() { return gCurrent ? gCurrent->back : 0xFFFFFF; }
void PenSetStandardColor(int32_t code) { PortSetForeColor(standardColour(code)); }
void PortSetStandardBackColor(int32_t code) { PortSetBackColor(standardColour(code)); }

void PaintPenRect(const IntRect* r) {
    if (!gCurrent || !r) return;
    pixman_region32_t area;
    initRect(&area, *r);
    paintPenArea(&area);
    pixman_region32_fini(&area);
}

void FramePenRect(const IntRect* r) {
    if (!gCurrent || !r) return;
    // When the pen fills the rectangle, the hole is empty and the whole rectangle is painted: 10
    // wide with a pen 5 wide gives an inner left and right that coincide.
    IntRect inner{static_cast<int16_t>(r->left + gCurrent->pen.width), static_cast<int16_t>(r->top + gCurrent->pen.height),
                  static_cast<int16_t>(r->right - gCurrent->pen.width),
                  static_cast<int16_t>(r->bottom - gCurrent->pen.height)};
    pixman_region32_t area, hole;
    initRect(&area, *r);
    initRect(&hole, inner);
    pixman_region32_subtract(&area, &area, &hole);
    paintPenArea(&area);
    pixman_region32_fini(&area);
    pixman_region32_fini(&hole);
}

namespace {
// Runs a painter on a copy of a region, so that painting may move or cut it.
template <class Painter>
void paintRegionCopy(HRGN rgn, Painter paint) {
    if (!gCurrent || !RegionPixels(rgn)) return;
    pixman_region32_t area;
    pixman_region32_init(&area);
    pixman_region32_copy(&area, RegionPixels(rgn));
    paint(&area);
    pixman_region32_fini(&area);
}
}  // namespace

void RegionPaint(HRGN rgn) { paintRegionCopy(rgn, [](pixman_region32_t* a) { paintPenArea(a); }); }

void RegionDraw(HRGN rgn) {
    if (!gCurrent || !RegionPixels(rgn)) return;
    pixman_region32_t area;
    frameArea(rgn, &area);
    paintPenArea(&area);
    pixman_region32_fini(&area);
}

// Uses the port's colours in copy mode; the pen's pattern and mode play no part.
void RegionFill(HRGN rgn, const Pattern* pattern) {
    if (!pattern) return;
    paintRegionCopy(rgn, [pattern](pixman_region32_t* a) {
        paintLocal(gCurrent, a, kModePatCopy, *pattern, gCurrent->fore, gCurrent->back);
    });
}

void RegionErase(HRGN rgn) {
    paintRegionCopy(rgn, [](pixman_region32_t* a) {
        paintLocal(gCurrent, a, kModePatCopy, kPatternWhite, gCurrent->fore, gCurrent->back);
    });
}

void PortCopyBits(HBITMAP source, const IntRect* sr, const IntRect* dr, int16_t mode, HRGN mask) {
    DrawingPort* p = gCurrent;
    const Raster* src = BitmapRaster(source);
    if (!p || !src || !sr || !dr) return;
    // The source colours stand as they are: dark pixels are ink, white is paper.
    uint32_t rop = kSrcCopy;
    // Black source pixels are 0, so ink and paper swap roles in the raster operations. For the or
    // mode, kSrcAnd turns the destination black under ink (0x40 & 0x00) and leaves it under white
    // (0x40 & 0xFF). The transparent mode is a plain copy that skips the back colour.
    switch (mode == kModeTransparent ? kModeSrcCopy : mode & 7) {
    case kModeSrcOr: rop = kSrcAnd; break;
    case kModeSrcXor: rop = 0x00990066; break;  // destination xor not source
    case kModeSrcBic: rop = 0x00BB0226; break;  // destination or not source
    case kModeNotSrcCopy: rop = kNotSrcCopy; break;
    case kModeNotSrcOr: rop = 0x00220326; break; // destination and not source
    case kModeNotSrcXor: rop = kSrcInvert; break;
    case kModeNotSrcBic: rop = kSrcPaint; break;
    default: break;
    }
    // The clip and the two colours set below are undone by the RestoreDC at the end, so every path
    // after this must reach it.
    int saved = SaveDC(p->dc);
    if (mask && RegionPixels(mask)) {
        HRGN device = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(device, mask, 0, kCombineCopy);
        OffsetRgn(device, -p->portRect.left, -p->portRect.top);
        // The mask narrows the port's clip instead of replacing it. It arrives in local
        // coordinates, hence the shifted copy.
        ExtSelectClipRgn(p->dc, device, kCombineAnd);
        DeleteObject(device);
    }
    // Colour conversions from one-bit sources take the port's colours.
    SetTextColor(p->dc, p->fore);
    SetBkColor(p->dc, p->back);
    ColorRef back = p->back;
    DeviceContextCopyRaster(p->dc, dr->left, dr->top, dr->right - dr->left, dr->bottom - dr->top, src, sr->left,
                            sr->top, sr->right - sr->left, sr->bottom - sr->top, rop,
                            mode == kModeTransparent ? &back : nullptr);
    RestoreDC(p->dc, saved);
}

void PortSetTextSize(int16_t size) {
    // Clears the exact size, which PortDrawText would otherwise prefer over this one.
    if (gCurrent && size > 0) gCurrent->textSize = size, gCurrent->textSizeExact = 0;
}

bool PortSetTextFace(const char* family) {
    if (!gCurrent) return false;
    const size_t length = family ? std::strlen(family) : 0;
    // A name needs room for its terminating zero. One that is too long is refused and the old face
    // stays; null or an empty name clears the face.
    if (length >= sizeof gCurrent->textFace) return false;
    std::memset(gCurrent->textFace, 0, sizeof gCurrent->textFace);
    if (length) std::memcpy(gCurrent->textFace, family, length);
    return true;
}

void PortSetTextSizeExact(Fixed size) {
    if (!gCurrent || size <= 0) return;
    gCurrent->textSizeExact = size;
    // Rounds the 16.16 value to whole units for textSize: 12.5 is 0xC8000, which gives 13. A size
    // below one half would round to 0 and is raised to 1.
    gCurrent->textSize = static_cast<int16_t>(std::clamp<int32_t>((size + 0x8000) >> 16, 1, INT16_MAX));
}

void PortSetTextFont(int16_t font) {
    if (gCurrent) gCurrent->textFont = font;
}

void PortDrawText(const char* text, int16_t length) {
    DrawingPort* p = gCurrent;
    if (!p || !text || length <= 0) return;
    LogicalFont lf{};
    // A negative height asks for the character height, without the internal leading of the cell.
    lf.height = -p->textSize;
    lf.weight = 400;
    // Copies the full field, so textFace must be at least as large as faceName; PortSetTextFace
    // fills its tail with zeros.
    std::memcpy(lf.faceName, p->textFace, sizeof lf.faceName);
    HFONT font = CreateFontIndirectA(&lf);
    if (p->textSizeExact > 0)
        if (FontObject* made = GdiObjectAs<FontObject>(font)) made->exactSize = p->textSizeExact / 65536.0;
    HGDIOBJ old = SelectObject(p->dc, font);
    SetTextColor(p->dc, p->fore);
    SetBkMode(p->dc, kBkTransparent);
    uint32_t align = SetTextAlign(p->dc, kTaBaseline);
    TextOutA(p->dc, p->pen.location.h, p->pen.location.v, text, length);
    SysSize size;
    // Measured while the new font is still selected, since the extent depends on it. The alignment
    // has no kTaUpdateCp, so the pen is advanced by hand.
    GetTextExtentPoint32A(p->dc, text, length, &size);
    p->pen.location.h = static_cast<int16_t>(p->pen.location.h + size.cx);
    SetTextAlign(p->dc, align);
    // The old font goes back in before the new one is deleted, as a font must not be deleted while
    // selected.
    SelectObject(p->dc, old);
    DeleteObject(font);
}

// Remembers the current port with its rectangle, clip, pen and colours; text settings and the fill
// pattern and mode are not covered. The port must outlive the guard, which writes back into it.
PortStateGuard::PortStateGuard() : port_(gCurrent) {
    if (!port_) return;
    rect_ = port_->portRect;
    clip_ = CreateRectRgn(0, 0, 0, 0);
    ClipGet(clip_);
    pen_ = port_->pen;
    fore_ = port_->fore;
    back_ = port_->back;
}

PortStateGuard::~PortStateGuard() {
    // Comes first because PortSetOrigin and ClipSet act on the current port. It also restores a
    // null current port.
    gCurrent = port_;
    if (!port_) return;
    // The origin must be back before the clip, which was read in local coordinates under that
    // origin. PortSetOrigin keeps the present size, so the saved rectangle is then stored whole.
    PortSetOrigin(rect_.left, rect_.top);
    port_->portRect = rect_;
    ClipSet(clip_);
    DeleteObject(clip_);
    port_->pen = pen_;
    port_->fore = fore_;
    port_->back = back_;
}
