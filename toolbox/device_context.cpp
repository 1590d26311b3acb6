#include "toolbox/device_context.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/regions.h"

namespace {
// A pixman region with value semantics, for the states that device contexts save.
struct PixRegion {
    pixman_region32_t r;
    PixRegion() { pixman_region32_init(&r); }
    PixRegion(const PixRegion& o) { pixman_region32_init(&r); pixman_region32_copy(&r, &o.r); }
    PixRegion& operator=(const PixRegion& o) {
        if (this != &o) pixman_region32_copy(&r, &o.r);
        return *this;
    }
    ~PixRegion() { pixman_region32_fini(&r); }
    void setRect(int32_t l, int32_t t, int32_t rt, int32_t b) {
        pixman_region32_fini(&r);
        if (rt > l && b > t) pixman_region32_init_rect(&r, l, t, unsigned(rt - l), unsigned(b - t));
        else pixman_region32_init(&r);
    }
};

struct DcState {
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HBITMAP bitmap = 0;
    int rop2 = kRopCopyPen, polyFill = kFillAlternate, bkMode = kBkOpaque, stretchMode = 1;
    ColorRef bk = ColorRefOf(255, 255, 255), text = 0;
    uint32_t align = 0;
    SysPoint pos{0, 0}, windowOrg{0, 0}, viewportOrg{0, 0}, brushOrg{0, 0};
    bool hasClip = false;
    PixRegion clip;  // device coordinates
};

struct DeviceContext {
    bool memory = false;
    HWND window = 0;
    Raster* raster = nullptr;  // window contexts
    DcState s;
    std::vector<DcState> saved;
    bool hasSystemClip = false;
    PixRegion systemClip;
};

struct DcTable {
    std::vector<std::unique_ptr<DeviceContext>> slots = std::vector<std::unique_ptr<DeviceContext>>(1);
    std::vector<HDC> freeSlots;
};
DcTable& dcTable() {
    static DcTable t;
    return t;
}

DeviceContext* dcOf(HDC h) {
    DcTable& t = dcTable();
    return h < t.slots.size() ? t.slots[h].get() : nullptr;
}

HDC addDc(std::unique_ptr<DeviceContext> dc) {
    DcTable& t = dcTable();
    HDC h;
    if (!t.freeSlots.empty()) {
        h = t.freeSlots.back();
        t.freeSlots.pop_back();
        t.slots[h] = std::move(dc);
    } else {
        h = static_cast<HDC>(t.slots.size());
        t.slots.push_back(std::move(dc));
    }
    return h;
}

Raster* targetOf(DeviceContext* dc) {
    if (!dc) return nullptr;
    if (dc->memory) return BitmapRaster(dc->s.bitmap);
    return dc->raster;
}

void retain(HGDIOBJ h, int delta) {
    if (GdiObject* o = GdiObjectGet(h)) o->selectedCount += delta;
}

void initState(DcState& s) {
    s.pen = GetStockObject(kBlackPen);
    s.brush = GetStockObject(kWhiteBrush);
    s.font = GetStockObject(kSystemFont);
}

uint32_t rgbOfRef(ColorRef c) { return uint32_t(ColorRefRed(c)) << 16 | uint32_t(ColorRefGreen(c)) << 8 | ColorRefBlue(c); }
ColorRef refOfRgb(uint32_t c) { return ColorRefOf((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

uint32_t rop2(int rop, uint32_t p, uint32_t d, uint32_t mask) {
    unsigned t = static_cast<unsigned>(rop - 1) & 0xF;
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & mask;
}

uint32_t rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
    unsigned t = (rop >> 16) & 0xFF;
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i)
        if (t >> i & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r & mask;
}

bool ropUsesPattern(uint32_t rop) {
    unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 4) & 0xF) != (t & 0xF);
}
bool ropUsesSource(uint32_t rop) {
    unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 2) & 0x33) != (t & 0x33);
}

// The area a context may draw in, in device coordinates.
void effectiveClip(DeviceContext* dc, const Raster* r, pixman_region32_t* out) {
    pixman_region32_fini(out);
    pixman_region32_init_rect(out, 0, 0, unsigned(r->width()), unsigned(r->height()));
    if (dc->hasSystemClip) pixman_region32_intersect(out, out, &dc->systemClip.r);
    if (dc->s.hasClip) pixman_region32_intersect(out, out, &dc->s.clip.r);
}

SysPoint toDevice(const DeviceContext* dc, int32_t x, int32_t y) {
    return {x - dc->s.windowOrg.x + dc->s.viewportOrg.x, y - dc->s.windowOrg.y + dc->s.viewportOrg.y};
}

PatternPaint brushPaint(DeviceContext* dc, HBRUSH h, bool* none) {
    PatternPaint p;
    BrushObject* b = GdiObjectAs<BrushObject>(h);
    *none = !b || b->style == kBrushNull;
    if (*none) return p;
    p.origin = dc->s.brushOrg;
    if (b->style == kBrushPattern) {
        p.solid = false;
        p.ink = dc->s.text;
        p.paper = dc->s.bk;
        std::copy(b->rows.begin(), b->rows.end(), p.rows);
        p.colourPattern = b->colourPattern;
        std::copy(b->colours.begin(), b->colours.end(), p.colours);
    } else {
        p.ink = b->color;
    }
    return p;
}

struct PenInfo {
    bool none = true;
    int32_t width = 1;
    ColorRef color = 0;
};
PenInfo penOf(DeviceContext* dc) {
    PenInfo i;
    PenObject* p = GdiObjectAs<PenObject>(dc->s.pen);
    if (!p || p->style == kPenNull) return i;
    i.none = false;
    i.width = p->width;
    i.color = p->color;
    return i;
}

void addBox(std::vector<pixman_box32_t>& boxes, int32_t x, int32_t y, int32_t w, int32_t h) {
    boxes.push_back({x, y, x + w, y + h});
}

void regionFromBoxes(pixman_region32_t* out, const std::vector<pixman_box32_t>& boxes) {
    pixman_region32_fini(out);
    pixman_region32_init(out);
    pixman_region32_t one;
    for (const auto& b : boxes) {
        pixman_region32_init_rect(&one, b.x1, b.y1, unsigned(b.x2 - b.x1), unsigned(b.y2 - b.y1));
        pixman_region32_union(out, out, &one);
        pixman_region32_fini(&one);
    }
}

// The pixels of a one-pixel line from a to b in device coordinates, without b; a wider
// pen stamps a square centred on each pixel.
void linePixels(std::vector<pixman_box32_t>& boxes, SysPoint a, SysPoint b, int32_t width) {
    int32_t dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int32_t err = dx + dy, x = a.x, y = a.y;
    int32_t half = (width - 1) / 2;
    while (!(x == b.x && y == b.y)) {
        addBox(boxes, x - half, y - half, width, width);
        int32_t e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

void strokePolyline(DeviceContext* dc, HDC h, const SysPoint* pts, int32_t count, bool close) {
    PenInfo pen = penOf(dc);
    if (pen.none || count < 2) return;
    std::vector<pixman_box32_t> boxes;
    for (int32_t i = 0; i + 1 < count; ++i)
        linePixels(boxes, toDevice(dc, pts[i].x, pts[i].y), toDevice(dc, pts[i + 1].x, pts[i + 1].y), pen.width);
    if (close)
        linePixels(boxes, toDevice(dc, pts[count - 1].x, pts[count - 1].y), toDevice(dc, pts[0].x, pts[0].y), pen.width);
    pixman_region32_t area;
    pixman_region32_init(&area);
    regionFromBoxes(&area, boxes);
    PatternPaint p;
    p.ink = pen.color;
    DeviceContextPaintArea(h, &area, p, dc->s.rop2);
    pixman_region32_fini(&area);
}

void paintRect(HDC h, DeviceContext* dc, int32_t l, int32_t t, int32_t r, int32_t b, const PatternPaint& p, int rop) {
    SysPoint a = toDevice(dc, l, t), c = toDevice(dc, r, b);
    PixRegion area;
    area.setRect(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y));
    DeviceContextPaintArea(h, &area.r, p, rop);
}

// A logical region handle moved into device coordinates.
void deviceRegion(DeviceContext* dc, HRGN rgn, pixman_region32_t* out) {
    pixman_region32_copy(out, RegionPixels(rgn));
    pixman_region32_translate(out, dc->s.viewportOrg.x - dc->s.windowOrg.x, dc->s.viewportOrg.y - dc->s.windowOrg.y);
}

// Source pixels converted into the destination's raw values the way the system converts
// between depths: one-bit sources take the destination's text and background colours,
// colour sources going to one bit become white where they match the source's background.
struct SourceConverter {
    const Raster* src;
    const Raster* dst;
    bool sameFormat;
    uint32_t monoZero, monoOne, srcBk;
    SourceConverter(const Raster* s, const Raster* d, ColorRef dstText, ColorRef dstBk, ColorRef srcBkColour)
        : src(s), dst(d) {
        sameFormat = s->depth() == d->depth() && s->palette() == d->palette();
        monoZero = d->rawOfRgb(rgbOfRef(dstText));
        monoOne = d->rawOfRgb(rgbOfRef(dstBk));
        srcBk = rgbOfRef(srcBkColour);
    }
    uint32_t operator()(uint32_t raw) const {
        if (sameFormat) return raw;
        if (src->depth() == 1) return raw ? monoOne : monoZero;
        uint32_t rgb = src->rgbOfRaw(raw);
        if (dst->depth() == 1) return rgb == srcBk ? 1 : 0;
        return dst->rawOfRgb(rgb);
    }
};

struct BlitSource {
    const Raster* raster = nullptr;  // null: no source
    int32_t x = 0, y = 0, w = 0, h = 0;  // device rectangle of the source (may be mirrored by sign)
    ColorRef bk = 0xFFFFFF;
    bool skipColour = false;       // source pixels of this colour are not copied
    uint32_t skipRgb = 0;
};

bool blit(HDC dstH, int32_t x, int32_t y, int32_t w, int32_t h, const BlitSource& src, uint32_t rop) {
    DeviceContext* dc = dcOf(dstH);
    Raster* dst = targetOf(dc);
    if (!dst || !dst->valid()) return false;
    if (ropUsesSource(rop) && (!src.raster || !src.raster->valid())) return false;
    bool flipX = false, flipY = false;
    if (w < 0) { x += w; w = -w; flipX = true; }
    if (h < 0) { y += h; h = -h; flipY = true; }
    int32_t sw = src.w, sh = src.h, sx = src.x, sy = src.y;
    if (sw < 0) { sx += sw; sw = -sw; flipX = !flipX; }
    if (sh < 0) { sy += sh; sh = -sh; flipY = !flipY; }
    if (w == 0 || h == 0) return true;
    SysPoint d0 = toDevice(dc, x, y);
    pixman_region32_t area;
    pixman_region32_init_rect(&area, d0.x, d0.y, unsigned(w), unsigned(h));
    pixman_region32_t clip;
    pixman_region32_init(&clip);
    effectiveClip(dc, dst, &clip);
    pixman_region32_intersect(&area, &area, &clip);
    pixman_region32_fini(&clip);

    // A copy of the source, so that overlapping blocks of one raster read what was there.
    Raster copy;
    const Raster* s = src.raster;
    if (s == dst && ropUsesSource(rop)) {
        copy = *dst;
        s = &copy;
    }
    std::unique_ptr<SourceConverter> conv;
    if (ropUsesSource(rop)) conv = std::make_unique<SourceConverter>(s, dst, dc->s.text, dc->s.bk, src.bk);
    bool noBrush = true;
    PatternPaint pat = brushPaint(dc, dc->s.brush, &noBrush);
    uint32_t inkRaw = dst->rawOfRgb(rgbOfRef(pat.ink)), paperRaw = dst->rawOfRgb(rgbOfRef(pat.paper));
    uint32_t mask = dst->rawMask();
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&area, &n);
    for (int i = 0; i < n; ++i) {
        for (int32_t py = boxes[i].y1; py < boxes[i].y2; ++py) {
            for (int32_t px = boxes[i].x1; px < boxes[i].x2; ++px) {
                uint32_t sv = 0;
                if (conv) {
                    int32_t u = px - d0.x, v = py - d0.y;
                    if (sw != w) u = static_cast<int32_t>((int64_t(2 * u + 1) * sw) / (2 * int64_t(w)));
                    if (sh != h) v = static_cast<int32_t>((int64_t(2 * v + 1) * sh) / (2 * int64_t(h)));
                    if (flipX) u = sw - 1 - u;
                    if (flipY) v = sh - 1 - v;
                    int32_t qx = sx + u, qy = sy + v;
                    if (qx < 0 || qy < 0 || qx >= s->width() || qy >= s->height()) continue;
                    uint32_t raw = s->raw(qx, qy);
                    if (src.skipColour && s->rgbOfRaw(raw) == src.skipRgb) continue;
                    sv = (*conv)(raw);
                }
                uint32_t pv = 0;
                if (ropUsesPattern(rop) && !noBrush) {
                    int bx = ((px - pat.origin.x) % 8 + 8) % 8, by = ((py - pat.origin.y) % 8 + 8) % 8;
                    if (pat.colourPattern) pv = dst->rawOfRgb(rgbOfRef(pat.colours[by * 8 + bx]));
                    else if (pat.solid) pv = inkRaw;
                    else pv = (pat.rows[by] >> (7 - bx) & 1) ? inkRaw : paperRaw;
                }
                dst->setRaw(px, py, rop3(rop, pv, sv, dst->raw(px, py), mask));
            }
        }
    }
    pixman_region32_fini(&area);
    return true;
}

// Text through Cairo: the font of the context, measured and drawn into an 8-bit
// coverage mask that is then put onto the raster with the text colour.
struct FontFace {
    std::string family = "Sans";
    double size = 13;
    bool bold = false, italic = false;
};
FontFace faceOf(DeviceContext* dc) {
    FontFace f;
    FontObject* fo = GdiObjectAs<FontObject>(dc->s.font);
    if (!fo) return f;
    if (fo->spec.faceName[0]) f.family = fo->spec.faceName;
    int32_t hgt = fo->spec.height;
    if (hgt < 0) f.size = -hgt;
    else if (hgt > 0) f.size = hgt * 0.8;
    f.bold = fo->spec.weight >= 600;
    f.italic = fo->spec.italic != 0;
    return f;
}

void setFace(cairo_t* cr, const FontFace& f) {
    cairo_select_font_face(cr, f.family.c_str(), f.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, f.size);
}

// Interface texts are single-byte Latin characters.
std::string utf8Of(const char* text, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        auto c = static_cast<uint8_t>(text[i]);
        if (c == 0) break;
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

struct TextMeasure {
    double advance, ascent, descent;
};
// The surface that text is measured on. At exit it goes, and with it the font caches of
// Cairo and fontconfig, so that leak checks see only the program's own memory.
cairo_surface_t* measuringSurface() {
    static cairo_surface_t* surface = [] {
        std::atexit([] {
            cairo_surface_destroy(measuringSurface());
            cairo_debug_reset_static_data();
            FcFini();
        });
        return cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    }();
    return surface;
}

TextMeasure measure(const FontFace& f, const std::string& s) {
    cairo_t* cr = cairo_create(measuringSurface());
    setFace(cr, f);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    cairo_destroy(cr);
    return {te.x_advance, fe.ascent, fe.descent};
}
}  // namespace

HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<DeviceContext>();
    dc->memory = true;
    initState(dc->s);
    dc->s.bitmap = BitmapStockDefault() ? GetStockObject(kDefaultBitmap) : 0;
    HDC h = addDc(std::move(dc));
    return h;
}

HDC DeviceContextForRaster(Raster* raster, HWND window) {
    auto dc = std::make_unique<DeviceContext>();
    dc->raster = raster;
    dc->window = window;
    initState(dc->s);
    return addDc(std::move(dc));
}

bool DeleteDC(HDC h) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    retain(dc->s.pen, -1);
    retain(dc->s.brush, -1);
    retain(dc->s.font, -1);
    retain(dc->s.bitmap, -1);
    dcTable().slots[h].reset();
    dcTable().freeSlots.push_back(h);
    return true;
}

void DeviceContextsForgetRaster(const Raster* raster) {
    for (auto& dc : dcTable().slots)
        if (dc && dc->raster == raster) dc->raster = nullptr;
}

void DeviceContextSetSystemClip(HDC h, HRGN rgn) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return;
    dc->hasSystemClip = rgn != 0 && RegionPixels(rgn);
    if (dc->hasSystemClip) pixman_region32_copy(&dc->systemClip.r, RegionPixels(rgn));
}

Raster* DeviceRaster(HDC h) { return targetOf(dcOf(h)); }

int DeviceDepth(HDC h) {
    Raster* r = DeviceRaster(h);
    return r ? r->depth() : kScreenDepth;
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    DeviceContext* dc = dcOf(h);
    GdiObject* o = GdiObjectGet(object);
    if (!dc || !o) return 0;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
    case GdiKind::pen: slot = &dc->s.pen; break;
    case GdiKind::brush: slot = &dc->s.brush; break;
    case GdiKind::font: slot = &dc->s.font; break;
    case GdiKind::bitmap:
        if (!dc->memory) return 0;
        // A bitmap can be selected into one memory context at a time.
        if (o->selectedCount > 0 && !o->stock && dc->s.bitmap != object) return 0;
        slot = &dc->s.bitmap;
        break;
    case GdiKind::region: return static_cast<HGDIOBJ>(SelectClipRgn(h, object));
    default: return 0;
    }
    HGDIOBJ old = *slot;
    if (old == object) return old;
    retain(old, -1);
    retain(object, 1);
    *slot = object;
    return old;
}

HGDIOBJ GetCurrentObject(HDC h, GdiKind kind) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return 0;
    switch (kind) {
    case GdiKind::pen: return dc->s.pen;
    case GdiKind::brush: return dc->s.brush;
    case GdiKind::font: return dc->s.font;
    case GdiKind::bitmap: return dc->s.bitmap;
    default: return 0;
    }
}

int GetDeviceCaps(HDC h, int index) {
    Raster* r = DeviceRaster(h);
    switch (index) {
    case kCapHorzRes: return r ? r->width() : 1024;
    case kCapVertRes: return r ? r->height() : 768;
    case kCapBitsPixel: return r ? r->depth() : kScreenDepth;
    case kCapPlanes: return 1;
    case kCapLogPixelsX:
    case kCapLogPixelsY: return kScreenDpi;
    default: return 0;
    }
}

#define DC_SETTER(Name, Type, field)            \
    Type Name(HDC h, Type v) {                  \
        DeviceContext* dc = dcOf(h);            \
        if (!dc) return 0;                      \
        Type old = dc->s.field;                 \
        dc->s.field = v;                        \
        return old;                             \
    }
DC_SETTER(SetROP2, int, rop2)
DC_SETTER(SetBkMode, int, bkMode)
DC_SETTER(SetBkColor, ColorRef, bk)
DC_SETTER(SetTextColor, ColorRef, text)
DC_SETTER(SetPolyFillMode, int, polyFill)
DC_SETTER(SetTextAlign, uint32_t, align)
DC_SETTER(SetStretchBltMode, int, stretchMode)
#undef DC_SETTER

int GetROP2(HDC h) { DeviceContext* dc = dcOf(h); return dc ? dc->s.rop2 : 0; }
ColorRef GetBkColor(HDC h) { DeviceContext* dc = dcOf(h); return dc ? dc->s.bk : 0; }
ColorRef GetTextColor(HDC h) { DeviceContext* dc = dcOf(h); return dc ? dc->s.text : 0; }

namespace {
bool setPoint(HDC h, SysPoint DcState::*field, int32_t x, int32_t y, SysPoint* old) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    if (old) *old = dc->s.*field;
    dc->s.*field = {x, y};
    return true;
}
bool getPoint(HDC h, SysPoint DcState::*field, SysPoint* out) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !out) return false;
    *out = dc->s.*field;
    return true;
}
}  // namespace

bool SetBrushOrgEx(HDC h, int32_t x, int32_t y, SysPoint* old) { return setPoint(h, &DcState::brushOrg, x, y, old); }
bool SetWindowOrgEx(HDC h, int32_t x, int32_t y, SysPoint* old) { return setPoint(h, &DcState::windowOrg, x, y, old); }
bool GetWindowOrgEx(HDC h, SysPoint* out) { return getPoint(h, &DcState::windowOrg, out); }
bool SetViewportOrgEx(HDC h, int32_t x, int32_t y, SysPoint* old) { return setPoint(h, &DcState::viewportOrg, x, y, old); }
bool GetViewportOrgEx(HDC h, SysPoint* out) { return getPoint(h, &DcState::viewportOrg, out); }
bool MoveToEx(HDC h, int32_t x, int32_t y, SysPoint* old) { return setPoint(h, &DcState::pos, x, y, old); }

bool LPtoDP(HDC h, SysPoint* pts, int32_t count) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !pts) return false;
    for (int32_t i = 0; i < count; ++i) pts[i] = toDevice(dc, pts[i].x, pts[i].y);
    return true;
}

bool DPtoLP(HDC h, SysPoint* pts, int32_t count) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !pts) return false;
    for (int32_t i = 0; i < count; ++i)
        pts[i] = {pts[i].x + dc->s.windowOrg.x - dc->s.viewportOrg.x, pts[i].y + dc->s.windowOrg.y - dc->s.viewportOrg.y};
    return true;
}

int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, kCombineCopy); }

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
    DeviceContext* dc = dcOf(h);
    Raster* r = targetOf(dc);
    if (!dc) return kRegionError;
    if (!rgn) {
        if (mode != kCombineCopy) return kRegionError;
        dc->s.hasClip = false;
    } else {
        pixman_region32_t* given = RegionPixels(rgn);
        if (!given) return kRegionError;
        PixRegion current;
        if (dc->s.hasClip) current = dc->s.clip;
        else if (r) current.setRect(0, 0, r->width(), r->height());
        pixman_region32_t* c = &current.r;
        switch (mode) {
        case kCombineCopy: pixman_region32_copy(c, given); break;
        case kCombineAnd: pixman_region32_intersect(c, c, given); break;
        case kCombineOr: pixman_region32_union(c, c, given); break;
        case kCombineDiff: pixman_region32_subtract(c, c, given); break;
        case kCombineXor: {
            PixRegion both;
            pixman_region32_intersect(&both.r, c, given);
            pixman_region32_union(c, c, given);
            pixman_region32_subtract(c, c, &both.r);
            break;
        }
        default: return kRegionError;
        }
        dc->s.clip = current;
        dc->s.hasClip = true;
    }
    if (!dc->s.hasClip) return kRegionSimple;
    int n = pixman_region32_n_rects(&dc->s.clip.r);
    return n == 0 ? kRegionNull : n == 1 ? kRegionSimple : kRegionComplex;
}

namespace {
int clipWithRect(HDC h, int32_t l, int32_t t, int32_t r, int32_t b, int mode) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return kRegionError;
    SysPoint a = toDevice(dc, l, t), c = toDevice(dc, r, b);
    HRGN rect = CreateRectRgn(a.x, a.y, c.x, c.y);
    int result = ExtSelectClipRgn(h, rect, mode);
    DeleteObject(rect);
    return result;
}
}  // namespace

int IntersectClipRect(HDC h, int32_t l, int32_t t, int32_t r, int32_t b) { return clipWithRect(h, l, t, r, b, kCombineAnd); }
int ExcludeClipRect(HDC h, int32_t l, int32_t t, int32_t r, int32_t b) { return clipWithRect(h, l, t, r, b, kCombineDiff); }

int GetClipBox(HDC h, SysRect* out) {
    DeviceContext* dc = dcOf(h);
    Raster* r = targetOf(dc);
    if (!dc || !out) return kRegionError;
    PixRegion area;
    if (r) effectiveClip(dc, r, &area.r);
    else if (dc->s.hasClip) area = dc->s.clip;
    int n = pixman_region32_n_rects(&area.r);
    if (n == 0) {
        *out = {0, 0, 0, 0};
        return kRegionNull;
    }
    const pixman_box32_t* e = pixman_region32_extents(&area.r);
    int32_t dx = dc->s.windowOrg.x - dc->s.viewportOrg.x, dy = dc->s.windowOrg.y - dc->s.viewportOrg.y;
    *out = {e->x1 + dx, e->y1 + dy, e->x2 + dx, e->y2 + dy};
    return n == 1 ? kRegionSimple : kRegionComplex;
}

int GetClipRgn(HDC h, HRGN rgn) {
    DeviceContext* dc = dcOf(h);
    pixman_region32_t* out = RegionPixels(rgn);
    if (!dc || !out) return -1;
    if (!dc->s.hasClip) return 0;
    pixman_region32_copy(out, &dc->s.clip.r);
    return 1;
}

int SaveDC(HDC h) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return 0;
    dc->saved.push_back(dc->s);
    return static_cast<int>(dc->saved.size());
}

bool RestoreDC(HDC h, int which) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    int depth = static_cast<int>(dc->saved.size());
    int target = which < 0 ? depth + which + 1 : which;  // the state saved at that depth
    if (target < 1 || target > depth) return false;
    DcState s = dc->saved[target - 1];
    dc->saved.resize(target - 1);
    // Selection counts follow the objects of the state that becomes current.
    for (auto field : {&DcState::pen, &DcState::brush, &DcState::font, &DcState::bitmap}) {
        retain(dc->s.*field, -1);
        if (!GdiObjectGet(s.*field)) s.*field = DcState{}.*field;
        retain(s.*field, 1);
    }
    dc->s = s;
    return true;
}

void DeviceContextBlendMask(HDC h, const uint8_t* mask, int32_t stride, int32_t width, int32_t height, SysPoint at,
                            ColorRef color) {
    DeviceContext* dc = dcOf(h);
    Raster* r = targetOf(dc);
    if (!r || !r->valid() || !mask) return;
    PixRegion clip;
    effectiveClip(dc, r, &clip.r);
    uint32_t ink = rgbOfRef(color), inkRaw = r->rawOfRgb(ink);
    for (int32_t j = 0; j < height; ++j) {
        for (int32_t i = 0; i < width; ++i) {
            uint32_t cover = mask[j * stride + i];
            int32_t px = at.x + i, py = at.y + j;
            if (!cover || !pixman_region32_contains_point(&clip.r, px, py, nullptr)) continue;
            if (r->depth() >= 24) {
                uint32_t under = r->rgb(px, py), out = 0;
                for (int sh = 0; sh < 24; sh += 8) {
                    uint32_t c = ((ink >> sh & 0xFF) * cover + (under >> sh & 0xFF) * (255 - cover) + 127) / 255;
                    out |= c << sh;
                }
                r->setRaw(px, py, r->rawOfRgb(out));
            } else if (cover >= 128) {
                r->setRaw(px, py, inkRaw);
            }
        }
    }
}

void DeviceContextPaintArea(HDC h, const pixman_region32* area, const PatternPaint& p, int rop) {
    DeviceContext* dc = dcOf(h);
    Raster* r = targetOf(dc);
    if (!r || !r->valid() || !area) return;
    pixman_region32_t eff;
    pixman_region32_init(&eff);
    effectiveClip(dc, r, &eff);
    pixman_region32_intersect(&eff, &eff, const_cast<pixman_region32_t*>(area));
    uint32_t ink = r->rawOfRgb(rgbOfRef(p.ink)), paper = r->rawOfRgb(rgbOfRef(p.paper));
    uint32_t mask = r->rawMask();
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&eff, &n);
    for (int i = 0; i < n; ++i) {
        for (int32_t y = boxes[i].y1; y < boxes[i].y2; ++y) {
            int by = ((y - p.origin.y) % 8 + 8) % 8;
            for (int32_t x = boxes[i].x1; x < boxes[i].x2; ++x) {
                uint32_t src = ink;
                if (!p.solid) {
                    int bx = ((x - p.origin.x) % 8 + 8) % 8;
                    if (p.colourPattern) src = r->rawOfRgb(rgbOfRef(p.colours[by * 8 + bx]));
                    else if (!(p.rows[by] >> (7 - bx) & 1)) {
                        if (p.paperTransparent) continue;
                        src = paper;
                    }
                }
                r->setRaw(x, y, rop == kRopCopyPen ? src : rop2(rop, src, r->raw(x, y), mask));
            }
        }
    }
    pixman_region32_fini(&eff);
}

bool LineTo(HDC h, int32_t x, int32_t y) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    SysPoint pts[2] = {dc->s.pos, {x, y}};
    strokePolyline(dc, h, pts, 2, false);
    dc->s.pos = {x, y};
    return true;
}

bool Polyline(HDC h, const SysPoint* pts, int32_t count) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !pts) return false;
    strokePolyline(dc, h, pts, count, false);
    return true;
}

bool Rectangle(HDC h, int32_t l, int32_t t, int32_t r, int32_t b) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    PenInfo pen = penOf(dc);
    int32_t w = pen.none ? 0 : pen.width;
    bool noBrush;
    PatternPaint fill = brushPaint(dc, dc->s.brush, &noBrush);
    if (!noBrush) paintRect(h, dc, l + w, t + w, r - w, b - w, fill, dc->s.rop2);
    if (!pen.none) {
        // The frame lies inside the rectangle.
        SysPoint a = toDevice(dc, l, t), c = toDevice(dc, r, b);
        PixRegion outer, inner;
        outer.setRect(a.x, a.y, c.x, c.y);
        inner.setRect(a.x + w, a.y + w, c.x - w, c.y - w);
        pixman_region32_subtract(&outer.r, &outer.r, &inner.r);
        PatternPaint p;
        p.ink = pen.color;
        DeviceContextPaintArea(h, &outer.r, p, dc->s.rop2);
    }
    return true;
}

bool PolyPolygon(HDC h, const SysPoint* pts, const int32_t* counts, int32_t polygons) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !pts || !counts || polygons < 1) return false;
    int32_t total = 0;
    for (int32_t k = 0; k < polygons; ++k) total += counts[k];
    std::vector<SysPoint> device(pts, pts + total);
    LPtoDP(h, device.data(), total);
    bool noBrush;
    PatternPaint fill = brushPaint(dc, dc->s.brush, &noBrush);
    if (!noBrush) {
        HRGN area = CreatePolyPolygonRgn(device.data(), counts, polygons, dc->s.polyFill);
        if (area) DeviceContextPaintArea(h, RegionPixels(area), fill, dc->s.rop2);
        DeleteObject(area);
    }
    const SysPoint* p = pts;
    for (int32_t k = 0; k < polygons; ++k) {
        strokePolyline(dc, h, p, counts[k], true);
        p += counts[k];
    }
    return true;
}

bool Polygon(HDC h, const SysPoint* pts, int32_t count) { return PolyPolygon(h, pts, &count, 1); }

int FillRect(HDC h, const SysRect* r, HBRUSH brush) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !r) return 0;
    bool none;
    PatternPaint p = brushPaint(dc, brush, &none);
    if (!none) paintRect(h, dc, r->left, r->top, r->right, r->bottom, p, kRopCopyPen);
    return 1;
}

bool FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !RegionPixels(rgn)) return false;
    bool none;
    PatternPaint p = brushPaint(dc, brush, &none);
    if (none) return true;
    PixRegion area;
    deviceRegion(dc, rgn, &area.r);
    DeviceContextPaintArea(h, &area.r, p, kRopCopyPen);
    return true;
}

bool PaintRgn(HDC h, HRGN rgn) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !RegionPixels(rgn)) return false;
    bool none;
    PatternPaint p = brushPaint(dc, dc->s.brush, &none);
    if (none) return true;
    PixRegion area;
    deviceRegion(dc, rgn, &area.r);
    DeviceContextPaintArea(h, &area.r, p, dc->s.rop2);
    return true;
}

bool FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int32_t width, int32_t height) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !RegionPixels(rgn)) return false;
    HRGN inner = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(inner, rgn, 0, kCombineCopy);
    RegionInset(inner, width, height);
    HRGN frame = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(frame, rgn, inner, kCombineDiff);
    bool ok = FillRgn(h, frame, brush);
    DeleteObject(inner);
    DeleteObject(frame);
    return ok;
}

int FrameRect(HDC h, const SysRect* r, HBRUSH brush) {
    if (!r) return 0;
    HRGN rgn = CreateRectRgnIndirect(r);
    bool ok = FrameRgn(h, rgn, brush, 1, 1);
    DeleteObject(rgn);
    return ok ? 1 : 0;
}

bool InvertRgn(HDC h, HRGN rgn) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !RegionPixels(rgn)) return false;
    PixRegion area;
    deviceRegion(dc, rgn, &area.r);
    DeviceContextPaintArea(h, &area.r, PatternPaint{}, kRopNot);
    return true;
}

bool InvertRect(HDC h, const SysRect* r) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !r) return false;
    paintRect(h, dc, r->left, r->top, r->right, r->bottom, PatternPaint{}, kRopNot);
    return true;
}

ColorRef SetPixel(HDC h, int32_t x, int32_t y, ColorRef c) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return 0xFFFFFFFF;
    PatternPaint p;
    p.ink = c;
    paintRect(h, dc, x, y, x + 1, y + 1, p, kRopCopyPen);
    return GetPixel(h, x, y);
}

ColorRef GetPixel(HDC h, int32_t x, int32_t y) {
    DeviceContext* dc = dcOf(h);
    Raster* r = targetOf(dc);
    if (!r) return 0xFFFFFFFF;
    SysPoint d = toDevice(dc, x, y);
    if (d.x < 0 || d.y < 0 || d.x >= r->width() || d.y >= r->height()) return 0xFFFFFFFF;
    return refOfRgb(r->rgb(d.x, d.y));
}

bool PatBlt(HDC h, int32_t x, int32_t y, int32_t w, int32_t hgt, uint32_t rop) {
    if (ropUsesSource(rop)) return false;
    return blit(h, x, y, w, hgt, BlitSource{}, rop);
}

bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, uint32_t rop) {
    return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy,
                int32_t sw, int32_t sh, uint32_t rop) {
    BlitSource s;
    if (DeviceContext* sdc = dcOf(src)) {
        s.raster = targetOf(sdc);
        SysPoint d = toDevice(sdc, sx, sy);
        s.x = d.x;
        s.y = d.y;
        s.bk = sdc->s.bk;
    }
    s.w = sw;
    s.h = sh;
    return blit(dst, x, y, w, h, s, rop);
}

int32_t StretchDIBits(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh, const void* bits, const DibHeader* info, uint32_t usage,
                      uint32_t rop) {
    BlitSource s;
    Raster source;
    if (ropUsesSource(rop)) {
        void* pixels = nullptr;
        HBITMAP b = CreateDIBSection(0, info, usage, &pixels);
        Raster* r = BitmapRaster(b);
        if (!r || !bits) {
            DeleteObject(b);
            return 0;
        }
        std::copy_n(static_cast<const uint8_t*>(bits), r->byteCount(), r->bits());
        source = *r;
        DeleteObject(b);
        // A bottom-up section counts source rows from its bottom edge.
        s.raster = &source;
        s.x = sx;
        s.y = source.bottomUp() ? source.height() - sy - sh : sy;
    }
    s.w = sw;
    s.h = sh;
    return blit(dst, x, y, w, h, s, rop) ? std::abs(h) : 0;
}

bool DeviceContextCopyRaster(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, const Raster* src, int32_t sx,
                             int32_t sy, int32_t sw, int32_t sh, uint32_t rop, const ColorRef* transparent) {
    BlitSource s;
    s.raster = src;
    s.x = sx;
    s.y = sy;
    s.w = sw;
    s.h = sh;
    if (transparent) {
        s.skipColour = true;
        s.skipRgb = rgbOfRef(*transparent);
    }
    return blit(dst, x, y, w, h, s, rop);
}

bool GetTextExtentPoint32A(HDC h, const char* text, int32_t length, SysSize* out) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !text || !out || length < 0) return false;
    TextMeasure m = measure(faceOf(dc), utf8Of(text, length));
    *out = {static_cast<int32_t>(std::lround(m.advance)), static_cast<int32_t>(std::ceil(m.ascent + m.descent))};
    return true;
}

bool GetTextMetricsA(HDC h, TextMetrics* out) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !out) return false;
    FontFace f = faceOf(dc);
    TextMeasure m = measure(f, "x");
    TextMeasure wide = measure(f, "W");
    auto asc = static_cast<int32_t>(std::ceil(m.ascent)), desc = static_cast<int32_t>(std::ceil(m.descent));
    *out = {asc + desc, asc, desc, std::max(0, asc + desc - static_cast<int32_t>(std::lround(f.size))), 0,
            static_cast<int32_t>(std::lround(m.advance)), static_cast<int32_t>(std::lround(wide.advance))};
    return true;
}

bool TextOutA(HDC h, int32_t x, int32_t y, const char* text, int32_t length) {
    DeviceContext* dc = dcOf(h);
    Raster* r = targetOf(dc);
    if (!dc || !text || length < 0) return false;
    if (dc->s.align & kTaUpdateCp) {
        x = dc->s.pos.x;
        y = dc->s.pos.y;
    }
    FontFace f = faceOf(dc);
    std::string s = utf8Of(text, length);
    TextMeasure m = measure(f, s);
    auto asc = static_cast<int32_t>(std::ceil(m.ascent)), desc = static_cast<int32_t>(std::ceil(m.descent));
    auto advance = static_cast<int32_t>(std::lround(m.advance));
    int32_t left = x, top = y;
    if ((dc->s.align & kTaCenter) == kTaCenter) left = x - advance / 2;
    else if (dc->s.align & kTaRight) left = x - advance;
    if ((dc->s.align & kTaBaseline) == kTaBaseline) top = y - asc;
    else if (dc->s.align & kTaBottom) top = y - asc - desc;
    if (dc->s.align & kTaUpdateCp) dc->s.pos.x = x + advance;
    if (!r || !r->valid() || s.empty()) return true;
    if (dc->s.bkMode == kBkOpaque) {
        PatternPaint bk;
        bk.ink = dc->s.bk;
        paintRect(h, dc, left, top, left + advance, top + asc + desc, bk, kRopCopyPen);
    }
    int32_t mw = advance + asc + 2, mh = asc + desc + 2;  // room for overhangs
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    cairo_t* cr = cairo_create(mask);
    setFace(cr, f);
    cairo_move_to(cr, 1, 1 + asc);
    cairo_show_text(cr, s.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    SysPoint d = toDevice(dc, left - 1, top - 1);
    DeviceContextBlendMask(h, cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), mw, mh, d,
                           dc->s.text);
    cairo_surface_destroy(mask);
    return true;
}
