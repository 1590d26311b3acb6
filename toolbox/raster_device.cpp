/*
 * Draws shapes, blits and text for a device context straight into a Raster. Each drawing call
 * looks up its target raster, changes logical coordinates to device ones, cuts the result to the
 * raster and the context's clips, and combines the pixels by a raster operation. Lines, frames and
 * fills are first gathered as pixel regions and meet in paintDevice; blits go pixel by pixel
 * through transfer. Text is measured and rendered by Cairo into a coverage mask, which blendMask
 * lays over the raster. Without a raster to draw on, the calls leave the pixels alone.
 */
#include "toolbox/raster_device.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/regions.h"
#include "toolbox/windows_charset.h"

namespace {

uint32_t rgbOfRef(ColorRef c) { return uint32_t(ColorRefRed(c)) << 16 | uint32_t(ColorRefGreen(c)) << 8 | ColorRefBlue(c); }

// The code less one is a truth table with a bit for each pairing of pen and destination. Code 13
// gives 12, bits 4 and 8, which together are p; code 7 gives 6, which is p xor d. The mask removes
// the ones that ~ sets above the raster's depth.
uint32_t rop2(int rop, uint32_t p, uint32_t d, uint32_t mask) {
    unsigned t = static_cast<unsigned>(rop - 1) & 0xF;
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & mask;
}

// Bits 16 to 23 of the code are the truth table, indexed by pattern (4), source (2) and
// destination (1). 0xCC has bits 2, 3, 6 and 7, just the indexes that contain the 2, so the result
// is the source.
uint32_t rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
    unsigned t = (rop >> 16) & 0xFF;
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i)
        if (t >> i & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r & mask;
}

// The area the context may draw in, in device coordinates.
void effectiveClip(const DcState& s, const Raster* r, pixman_region32_t* out) {
    // The region passed in must already be initialised, since its old contents are released first.
    // Starting from the raster's own rectangle keeps every later pixel access inside it.
    pixman_region32_fini(out);
    pixman_region32_init_rect(out, 0, 0, unsigned(r->width()), unsigned(r->height()));
    if (s.systemClip) pixman_region32_intersect(out, out, s.systemClip->get());
    if (s.hasClip) pixman_region32_intersect(out, out, s.clip.get());
}

// Calls fn(x, y) for every pixel of an area, band by band.
template <class Fn>
void forEachPixel(const pixman_region32_t* area, Fn fn) {
    // The boxes of a region do not overlap, so each pixel is visited once. Operations that read
    // the destination, such as an inverting one, depend on that.
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(area), &n);
    for (int i = 0; i < n; ++i)
        for (int32_t y = boxes[i].y1; y < boxes[i].y2; ++y)
            for (int32_t x = boxes[i].x1; x < boxes[i].x2; ++x) fn(x, y);
}

// A solid copy into a 32-bit raster, a row span at a time (the alpha byte left 0, as
// setRaw leaves it): filling is most of what a window's drawing does.
void fillSolidSpans(Raster& r, const pixman_region32_t* area, uint32_t raw) {
    const uint32_t value = raw & 0xFFFFFF;
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(area), &n);
    for (int i = 0; i < n; ++i) {
        const int32_t x1 = std::max(boxes[i].x1, 0), x2 = std::min(boxes[i].x2, r.width());
        if (x1 >= x2) continue;
        const int32_t y1 = std::max(boxes[i].y1, 0), y2 = std::min(boxes[i].y2, r.height());
        if (y1 >= y2) continue;
        // The first row's span doubles itself; the rows below copy it.
        const size_t bytes = size_t(x2 - x1) * 4;
        uint8_t* first = r.row(y1) + size_t(x1) * 4;
        std::memcpy(first, &value, 4);
        // For 5 pixels (20 bytes) the copies after the first pixel are 4, 8 and 4 bytes. No copy
        // is longer than what is already filled, so source and target never overlap.
        for (size_t done = 4; done < bytes; done *= 2) std::memcpy(first + done, first, std::min(done, bytes - done));
        for (int32_t y = y1 + 1; y < y2; ++y) std::memcpy(r.row(y) + size_t(x1) * 4, first, bytes);
    }
}

void addBox(std::vector<pixman_box32_t>& boxes, int32_t x, int32_t y, int32_t w, int32_t h) {
    boxes.push_back({x, y, x + w, y + h});
}

void regionFromBoxes(pixman_region32_t* out, const std::vector<pixman_box32_t>& boxes) {
    pixman_region32_fini(out);
    pixman_region32_init(out);
    pixman_region32_t one;
    // Boxes that overlap are merged by the union, so a line drawn in an inverting mode does not
    // turn its own pixels back.
    for (const auto& b : boxes) {
        pixman_region32_init_rect(&one, b.x1, b.y1, unsigned(b.x2 - b.x1), unsigned(b.y2 - b.y1));
        pixman_region32_union(out, out, &one);
        pixman_region32_fini(&one);
    }
}

// The pixels of a one-pixel line from a to b in device coordinates, without b; a wider
// pen stamps a square centred on each pixel.
void linePixels(std::vector<pixman_box32_t>& boxes, SysPoint a, SysPoint b, int32_t width) {
    // Bresenham's steps, with dy kept negative so that one error term serves both directions. From
    // (0,0) to (3,1) the error starts at 2 and the pixels are (0,0), (1,0) and (2,1). Two equal
    // points give no pixel at all.
    int32_t dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int32_t err = dx + dy, x = a.x, y = a.y;
    // An even width has no middle, so the extra pixel falls to the right and below: width 4
    // reaches 1 back and 2 forward.
    int32_t half = (width - 1) / 2;
    while (!(x == b.x && y == b.y)) {
        addBox(boxes, x - half, y - half, width, width);
        int32_t e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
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
        // Equal depth and equal palette let raw values pass unchanged. That goes for one-bit to
        // one-bit as well, where the text and background colours then play no part.
        sameFormat = s->depth() == d->depth() && s->palette() == d->palette();
        monoZero = d->rawOfRgb(rgbOfRef(dstText));
        monoOne = d->rawOfRgb(rgbOfRef(dstBk));
        // Kept as a colour, not a raw value, because it is compared with the source's colours;
        // monoZero and monoOne are already raw values of the destination.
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

// The raw values of an 8 x 8 paint on a raster, by device pixel.
struct PatternPixels {
    const PatternPaint& p;
    const Raster* r;
    uint32_t ink, paper;
    PatternPixels(const PatternPaint& paint, const Raster* raster)
        : p(paint), r(raster), ink(raster->rawOfRgb(rgbOfRef(paint.ink))),
          paper(raster->rawOfRgb(rgbOfRef(paint.paper))) {}
    // *isPaper tells a paper pixel of a two-colour pattern.
    uint32_t at(int32_t x, int32_t y, bool* isPaper) const {
        *isPaper = false;
        if (p.solid) return ink;
        // The second + 8 and % 8 keep positions left of or above the origin in range: a distance
        // of -3 gives -3 + 8 = 5, so the pattern repeats evenly across the origin.
        int bx = ((x - p.origin.x) % 8 + 8) % 8, by = ((y - p.origin.y) % 8 + 8) % 8;
        // Pixels of a colour pattern do not count as paper, so a transparent paper leaves none of
        // them out.
        if (p.colourPattern) return r->rawOfRgb(rgbOfRef(p.colours[by * 8 + bx]));
        if (p.rows[by] >> (7 - bx) & 1) return ink;
        *isPaper = true;
        return paper;
    }
};

// Text through Cairo: the font of the context, measured and drawn into an 8-bit
// coverage mask that is then put onto the raster with the text colour.
struct FontFace {
    std::string family = "Sans";
    double size = 13;
    bool bold = false, italic = false;
};
FontFace faceOf(const DcState& s) {
    FontFace f;
    FontObject* fo = GdiObjectAs<FontObject>(s.font);
    if (!fo) return f;
    if (fo->logical.faceName[0]) f.family = fo->logical.faceName;
    int32_t hgt = fo->logical.height;
    // An exact size wins over the height. A negative height is the font size itself, a positive
    // one a cell height of which 0.8 is taken (20 gives 16), and 0 keeps the 13 of the default
    // face.
    if (fo->exactSize > 0) f.size = fo->exactSize;
    else if (hgt < 0) f.size = -hgt;
    else if (hgt > 0) f.size = hgt * 0.8;
    f.bold = fo->logical.weight >= 600;
    f.italic = fo->logical.italic != 0;
    return f;
}

void setFace(cairo_t* cr, const FontFace& f) {
    cairo_select_font_face(cr, f.family.c_str(), f.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, f.size);
}

// Text of the program's code page in UTF-8, up to its first NUL.
std::string utf8Of(std::string_view text) {
    std::string out;
    for (char ch : text) {
        if (ch == 0) break;
        // Each character maps to one 16-bit code, so three bytes are the most it needs: U+20AC
        // becomes E2 82 AC.
        uint16_t u = unicodeOfWindowsChar(static_cast<uint8_t>(ch));
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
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
        // Registered once, while the surface is first made. The handler's own call to
        // measuringSurface merely fetches the finished pointer, and the surface has to go before
        // the caches behind it are torn down.
        std::atexit([] {
            cairo_surface_destroy(measuringSurface());
            cairo_debug_reset_static_data();
            FcFini();
        });
        return cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    }();
    return surface;
}

// One pixel of surface is enough, as nothing is drawn on it. Ascent and descent belong to the font
// and not to the string, so all texts of a face are equally high, and the advance counts blanks at
// the end.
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

std::unique_ptr<RasterDevice> RasterDevice::forSelectedBitmap() {
    return std::unique_ptr<RasterDevice>(new RasterDevice());
}

// From then on target finds no raster, unless the device follows the selected bitmap, and drawing
// does nothing. A different raster leaves the device as it was.
void RasterDevice::forgetRaster(const Raster* raster) {
    if (raster_ == raster) raster_ = nullptr;
}

// Looked up anew in each call, so a device that follows the bitmap draws into whichever one the
// state holds at that moment.
Raster* RasterDevice::target(const DcState& s) const { return followsBitmap_ ? BitmapRaster(s.bitmap) : raster_; }

DeviceFacts RasterDevice::facts(const DcState& s) const {
    Raster* r = target(s);
    if (!r) return DeviceFacts{};
    return {true, r->width(), r->height(), r->depth(), kScreenDpi};
}

// The area is in device coordinates here, while paintRegion takes a logical one and shifts it
// first. The caller's area is left unchanged, as the cutting happens in a region of its own.
void RasterDevice::paintDevice(const DcState& s, const pixman_region32_t* area, const PatternPaint& p, int rop) {
    Raster* r = target(s);
    if (!r || !r->valid() || !area) return;
    PixelRegion eff;
    effectiveClip(s, r, eff.get());
    pixman_region32_intersect(eff.get(), eff.get(), const_cast<pixman_region32_t*>(area));
    PatternPixels pattern(p, r);
    // The shortcut writes whole spans and never reads the destination, so it holds only for one
    // plain colour that replaces what was there, in the 32-bit layout.
    if (p.solid && rop == kRopCopyPen && r->depth() == 32) {
        fillSolidSpans(*r, eff.get(), pattern.ink);
        return;
    }
    uint32_t mask = r->rawMask();
    forEachPixel(eff.get(), [&](int32_t x, int32_t y) {
        bool paper;
        uint32_t src = pattern.at(x, y, &paper);
        if (paper && p.paperTransparent) return;
        r->setRaw(x, y, rop == kRopCopyPen ? src : rop2(rop, src, r->raw(x, y), mask));
    });
}

void RasterDevice::paintRegion(const DcState& s, const PixelRegion& area, const PatternPaint& paint, int rop) {
    PixelRegion device = area;
    // The image of the logical origin serves as the offset for the whole region, so the area is
    // moved and never scaled.
    SysPoint d = s.toDevice({0, 0});
    device.translate(d.x, d.y);
    paintDevice(s, device.get(), paint, rop);
}

void RasterDevice::polyline(const DcState& s, const ResolvedPen& pen, const SysPoint* pts, int32_t count,
                            bool closed) {
    if (pen.none || count < 2) return;
    std::vector<pixman_box32_t> boxes;
    // Each segment leaves out its end point and the next one starts there, so corners are covered
    // while the last point of an open line stays unpainted. All segments are collected before
    // painting, so that a pixel shared by two of them is combined only once.
    for (int32_t i = 0; i + 1 < count; ++i) linePixels(boxes, s.toDevice(pts[i]), s.toDevice(pts[i + 1]), pen.width);
    if (closed) linePixels(boxes, s.toDevice(pts[count - 1]), s.toDevice(pts[0]), pen.width);
    PixelRegion area;
    regionFromBoxes(area.get(), boxes);
    PatternPaint p;
    p.ink = pen.color;
    paintDevice(s, area.get(), p, s.rop2);
}

void RasterDevice::rectangle(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill, const SysRect& r) {
    int32_t w = pen.none ? 0 : pen.width;
    // The fill is drawn in by the pen's width and the frame takes the ring around it. For a
    // rectangle from 0 to 10 and a pen of 1 the fill covers 1 to 9, so with a mixing mode the two
    // do not act on the same pixels.
    if (fill) paintRegion(s, orderedRectRegion(r.left + w, r.top + w, r.right - w, r.bottom - w), *fill, s.rop2);
    if (!pen.none) {
        // The frame lies inside the rectangle.
        PixelRegion outer(r.left, r.top, r.right, r.bottom), inner(r.left + w, r.top + w, r.right - w, r.bottom - w);
        pixman_region32_subtract(outer.get(), outer.get(), inner.get());
        PatternPaint p;
        p.ink = pen.color;
        paintRegion(s, outer, p, s.rop2);
    }
}

void RasterDevice::polyPolygon(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill,
                               const SysPoint* pts, const int32_t* counts, int32_t polygons) {
    int32_t total = 0;
    for (int32_t k = 0; k < polygons; ++k) total += counts[k];
    if (fill) {
        // The points are converted before the region is built, because paintDevice expects device
        // coordinates. The outlines below start from the logical points again, since polyline
        // converts them itself.
        std::vector<SysPoint> device(pts, pts + total);
        for (SysPoint& p : device) p = s.toDevice(p);
        // Only the rows the clip lets through can be painted: a whole-window fill behind a
        // scroll's band scans the band's rows alone.
        int32_t rowsFrom = INT32_MIN, rowsTo = INT32_MAX;
        if (const Raster* r = target(s); r && r->valid()) {
            PixelRegion clip;
            effectiveClip(s, r, clip.get());
            const pixman_box32_t* e = pixman_region32_extents(clip.get());
            rowsFrom = e->y1, rowsTo = e->y2;
        }
        HRGN area = CreatePolyPolygonRgnInRows(device.data(), counts, polygons, s.polyFill, rowsFrom, rowsTo);
        if (area) paintDevice(s, RegionPixels(area), *fill, s.rop2);
        DeleteObject(area);
    }
    const SysPoint* p = pts;
    for (int32_t k = 0; k < polygons; ++k) {
        // Outlines follow the fill and lie over it. Each polygon is painted on its own, so where
        // two outlines cross, a mixing mode acts twice.
        polyline(s, pen, p, counts[k], true);
        p += counts[k];
    }
}

bool RasterDevice::transfer(const DcState& s, int32_t x, int32_t y, int32_t w, int32_t h, const BlitSource& src,
                            const PatternPaint* brush, uint32_t rop) {
    Raster* dst = target(s);
    if (!dst || !dst->valid()) return false;
    bool usesSource = src.raster != nullptr;
    bool flipX = false, flipY = false;
    // A negative size means a mirrored block: x = 20 with w = -10 becomes x = 10 with w = 10 and
    // flipX set. A negative source size toggles the flag again below, so mirroring both sides
    // cancels out.
    if (w < 0) { x += w; w = -w; flipX = true; }
    if (h < 0) { y += h; h = -h; flipY = true; }
    int32_t sw = src.w, sh = src.h, sx = src.x, sy = src.y;
    if (sw < 0) { sx += sw; sw = -sw; flipX = !flipX; }
    if (sh < 0) { sy += sh; sh = -sh; flipY = !flipY; }
    if (w == 0 || h == 0) return true;
    SysPoint d0 = s.toDevice({x, y});
    PixelRegion area(d0.x, d0.y, d0.x + w, d0.y + h);
    PixelRegion clip;
    effectiveClip(s, dst, clip.get());
    pixman_region32_intersect(area.get(), area.get(), clip.get());

    // A copy of the source, so that overlapping blocks of one raster read what was there.
    Raster copy;
    const Raster* sr = src.raster;
    if (sr == dst) {
        // The whole raster is copied, and sr must point to the copy before the converter is made,
        // as the converter keeps the pointer.
        copy = *dst;
        sr = &copy;
    }
    uint32_t skipRgb = rgbOfRef(src.skip);
    std::unique_ptr<SourceConverter> conv;
    if (usesSource) conv = std::make_unique<SourceConverter>(sr, dst, s.text, s.bk, src.bk);
    PatternPaint noBrush;
    PatternPixels pattern(brush ? *brush : noBrush, dst);
    bool readsPattern = brush && ropUsesPattern(rop);
    uint32_t mask = dst->rawMask();
    forEachPixel(area.get(), [&](int32_t px, int32_t py) {
        uint32_t sv = 0;
        if (conv) {
            int32_t u = px - d0.x, v = py - d0.y;
            // Takes the source pixel under the middle of the destination pixel. Shrinking 4 pixels
            // to 2 gives (1 * 4) / 4 = 1 and (3 * 4) / 4 = 3; stretching 2 to 4 gives 0, 0, 1, 1.
            if (sw != w) u = static_cast<int32_t>((int64_t(2 * u + 1) * sw) / (2 * int64_t(w)));
            if (sh != h) v = static_cast<int32_t>((int64_t(2 * v + 1) * sh) / (2 * int64_t(h)));
            // Mirrored after scaling, since sw counts source pixels.
            if (flipX) u = sw - 1 - u;
            if (flipY) v = sh - 1 - v;
            int32_t qx = sx + u, qy = sy + v;
            // Where the block reaches past the source the destination keeps its pixel, whatever
            // the operation.
            if (qx < 0 || qy < 0 || qx >= sr->width() || qy >= sr->height()) return;
            uint32_t raw = sr->raw(qx, qy);
            // Compared as colours before conversion, so the skipped colour is one of the source's,
            // even when the destination cannot show it.
            if (src.skipColour && sr->rgbOfRaw(raw) == skipRgb) return;
            sv = (*conv)(raw);
        }
        bool paper;
        uint32_t pv = readsPattern ? pattern.at(px, py, &paper) : 0;
        dst->setRaw(px, py, rop3(rop, pv, sv, dst->raw(px, py), mask));
    });
    return true;
}

void RasterDevice::blendMask(const DcState& s, const CoverageMask& mask, SysPoint at, ColorRef color) {
    Raster* r = target(s);
    if (!r || !r->valid() || !mask.data) return;
    SysPoint d = s.toDevice(at);
    PixelRegion clip;
    effectiveClip(s, r, clip.get());
    uint32_t ink = rgbOfRef(color), inkRaw = r->rawOfRgb(ink);
    for (int32_t j = 0; j < mask.height; ++j) {
        for (int32_t i = 0; i < mask.width; ++i) {
            uint32_t cover = mask.data[j * mask.stride + i];
            int32_t px = d.x + i, py = d.y + j;
            // The clip lies within the raster, so this test also keeps the pixel access below
            // inside it.
            if (!cover || !pixman_region32_contains_point(clip.get(), px, py, nullptr)) continue;
            if (r->depth() >= 24) {
                uint32_t under = r->rgb(px, py), out = 0;
                for (int sh = 0; sh < 24; sh += 8) {
                    // A weighted mean, rounded: black ink over white at a cover of 128 gives (255
                    // * 127 + 127) / 255 = 127.
                    uint32_t c = ((ink >> sh & 0xFF) * cover + (under >> sh & 0xFF) * (255 - cover) + 127) / 255;
                    out |= c << sh;
                }
                r->setRaw(px, py, r->rawOfRgb(out));
            } else if (cover >= 128) {
                // Shallower rasters get no mixed shades: a pixel covered by half or more takes the
                // full ink, and the others stay as they are.
                r->setRaw(px, py, inkRaw);
            }
        }
    }
}

SysSize RasterDevice::textExtent(const DcState& s, std::string_view text) {
    TextMeasure m = measure(faceOf(s), utf8Of(text));
    return {static_cast<int32_t>(std::lround(m.advance)), static_cast<int32_t>(std::ceil(m.ascent + m.descent))};
}

// The average width is taken from "x" and the maximum from "W". The fourth value is what the cell
// height has beyond the font size, held at 0 or more: 13 + 4 at size 13 leaves 4.
TextMetrics RasterDevice::textMetrics(const DcState& s) {
    FontFace f = faceOf(s);
    TextMeasure m = measure(f, "x");
    TextMeasure wide = measure(f, "W");
    auto asc = static_cast<int32_t>(std::ceil(m.ascent)), desc = static_cast<int32_t>(std::ceil(m.descent));
    return {asc + desc, asc, desc, std::max(0, asc + desc - static_cast<int32_t>(std::lround(f.size))), 0,
            static_cast<int32_t>(std::lround(m.advance)), static_cast<int32_t>(std::lround(wide.advance))};
}

int32_t RasterDevice::text(const DcState& s, SysPoint at, std::string_view text) {
    FontFace f = faceOf(s);
    std::string utf8 = utf8Of(text);
    TextMeasure m = measure(f, utf8);
    auto asc = static_cast<int32_t>(std::ceil(m.ascent)), desc = static_cast<int32_t>(std::ceil(m.descent));
    auto advance = static_cast<int32_t>(std::lround(m.advance));
    int32_t left = at.x, top = at.y;
    // In the Windows alignment flags centre (6) contains the bit of right (2), and baseline (24)
    // that of bottom (8). The full comparison therefore has to come before the test of the single
    // bit.
    if ((s.align & kTaCenter) == kTaCenter) left = at.x - advance / 2;
    else if (s.align & kTaRight) left = at.x - advance;
    if ((s.align & kTaBaseline) == kTaBaseline) top = at.y - asc;
    else if (s.align & kTaBottom) top = at.y - asc - desc;
    Raster* r = target(s);
    // The advance is answered even when nothing can be drawn, so a caller can still place what
    // follows.
    if (!r || !r->valid() || utf8.empty()) return advance;
    if (s.bkMode == kBkOpaque) {
        PatternPaint bk;
        bk.ink = s.bk;
        paintRegion(s, PixelRegion(left, top, left + advance, top + asc + desc), bk, kRopCopyPen);
    }
    int32_t mw = advance + asc + 2, mh = asc + desc + 2;  // room for overhangs
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    cairo_t* cr = cairo_create(mask);
    setFace(cr, f);
    // The text starts one pixel in from the mask's left and top edge, so that glyphs reaching
    // slightly outside are kept. The mask is laid down at left - 1 and top - 1 to make up for it.
    cairo_move_to(cr, 1, 1 + asc);
    cairo_show_text(cr, utf8.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    // The mask points into the surface's own memory, so the surface may be destroyed only after
    // blending.
    CoverageMask cover{cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), mw, mh};
    blendMask(s, cover, {left - 1, top - 1}, s.text);
    cairo_surface_destroy(mask);
    return advance;
}
