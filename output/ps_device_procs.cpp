#include "output/ps_device_procs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "output/ps_pictures.h"
#include "output/ps_render_device.h"
#include "pictures/boxes/picture_data.h"
#include "output/ps_stream.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"

namespace {

constexpr int16_t kMatrix = 136, kArrayOpen = 31, kArrayClose = 17;
constexpr int16_t kColourRows = 0;  // image rows of red, green and blue bytes

PostScriptCanvas* gCanvas = nullptr;
SysRect gExtent{0, 0, 0, 0};
CanvasTextSink* gText = nullptr;
// The matrix the playing picture's port wrote: device units onto the page.
CanvasMatrix gWritten{};

PortColour portColourOf(ColorRef c) {
    return {uint16_t(ColorRefRed(c) * 257), uint16_t(ColorRefGreen(c) * 257), uint16_t(ColorRefBlue(c) * 257)};
}

CanvasColour canvasColourOf(uint32_t rgb, double alpha = 1) {
    return {double((rgb >> 16) & 0xFF), double((rgb >> 8) & 0xFF), double(rgb & 0xFF), alpha};
}

// A device coordinate as a port value; false for one the port's 16-bit range cannot hold.
bool fixedOf(int32_t v, Fixed* out) {
    if (v < -32767 || v > 32767) return false;
    *out = Fixed(v) * kFixedOne;
    return true;
}

// The port's points and rectangles are packed records: their fields are set by value.
bool pointOf(SysPoint p, FixedPoint* out) {
    Fixed h = 0, v = 0;
    if (!fixedOf(p.x, &h) || !fixedOf(p.y, &v)) return false;
    out->h = h, out->v = v;
    return true;
}

bool rectOf(SysPoint a, SysPoint b, FixedRect* out) {
    Fixed left = 0, top = 0, right = 0, bottom = 0;
    if (!fixedOf(std::min(a.x, b.x), &left) || !fixedOf(std::max(a.x, b.x), &right) ||
        !fixedOf(std::min(a.y, b.y), &top) || !fixedOf(std::max(a.y, b.y), &bottom))
        return false;
    out->left = left, out->top = top, out->right = right, out->bottom = bottom;
    return true;
}

// The pen, brush, background, fill rule and clip of the context, as the port's.
void loadPortFromContext(HDC dc) {
    PortDeviceContext& port = currentDrawPort().dc;
    const auto* pen = GdiObjectAs<PenObject>(GetCurrentObject(dc, GdiKind::pen));
    port.hasPen = pen && pen->style != kPenNull;
    if (pen) {
        port.penColour = portColourOf(pen->color);
        port.penWidth = Fixed(std::clamp(pen->width, 0, 32767)) * kFixedOne;
    }
    const auto* brush = GdiObjectAs<BrushObject>(GetCurrentObject(dc, GdiKind::brush));
    port.hasBrush = brush && brush->style != kBrushNull;
    port.patternBrush = false;
    if (brush) {
        if (brush->style == kBrushPattern && !brush->colourPattern) {
            port.patternBrush = true;
            std::memcpy(port.brushPattern, brush->rows.data(), 8);
        }
        // A pattern of its own colours paints its first colour: the port's patterns are in
        // two colours.
        port.brushColour = portColourOf(brush->colourPattern ? brush->colours[0] : brush->color);
    }
    port.backgroundColour = portColourOf(GetBkColor(dc));
    port.polygonFillMode = GetPolyFillMode(dc) == kFillWinding ? 2 : 1;
    // A clip that leaves the whole picture is none: the picture is cut to its extent already.
    SysRect box{};
    const int kind = GetClipBox(dc, &box);
    const bool whole = box.left <= gExtent.left && box.top <= gExtent.top && box.right >= gExtent.right &&
                       box.bottom >= gExtent.bottom;
    port.hasClip = kind != kRegionError && kind != kRegionNull && !whole;
    if (port.hasClip && !rectOf({box.left, box.top}, {box.right, box.bottom}, &port.clip)) port.hasClip = false;
}

// Whether a record's bounds can be seen through the context's clip.
bool visible(HDC dc, SysPoint a, SysPoint b, int32_t margin = 0) {
    if (drawProcState().inkScanActive) return true;
    SysRect box{};
    const int kind = GetClipBox(dc, &box);
    if (kind == kRegionError) return true;
    if (kind == kRegionNull || box.right <= box.left || box.bottom <= box.top) return false;
    const int32_t left = std::min(a.x, b.x) - margin, right = std::max(a.x, b.x) + margin;
    const int32_t top = std::min(a.y, b.y) - margin, bottom = std::max(a.y, b.y) + margin;
    return left <= box.right && right >= box.left && top <= box.bottom && bottom >= box.top;
}

int32_t penMargin() { return currentDrawPort().dc.penWidth / kFixedOne + 1; }

// The points of a polygon in device units: consecutive equal points dropped, closed by
// repeating the first; false when a point does not fit the port.
bool polygonOf(MetafilePlayback& playback, const MetafileRecord& r, uint32_t firstWord, int32_t count,
               std::vector<FixedPoint>* out, SysPoint* low, SysPoint* high) {
    out->clear();
    for (int32_t i = 0; i < count; ++i) {
        const SysPoint d = playback.devicePoint(r.word(firstWord + 2 * uint32_t(i)), r.word(firstWord + 2 * uint32_t(i) + 1));
        FixedPoint p;
        if (!pointOf(d, &p)) return false;
        low->x = std::min(low->x, d.x), low->y = std::min(low->y, d.y);
        high->x = std::max(high->x, d.x), high->y = std::max(high->y, d.y);
        if (!out->empty() && out->back().h == p.h && out->back().v == p.v) continue;
        out->push_back(p);
    }
    if (out->size() > 1 && !(out->front().h == out->back().h && out->front().v == out->back().v))
        out->push_back(out->front());
    return out->size() > 1;
}

void lineBetween(SysPoint from, SysPoint to) {
    FixedPoint a, b;
    if (!pointOf(from, &a) || !pointOf(to, &b)) return;
    currentDrawPort().penPosition = a;
    psLineProc(b);
}

// The rectangle of a record's four words left, top, right, bottom (stored last first from
// word `at`), in device units.
bool recordRect(MetafilePlayback& playback, const MetafileRecord& r, uint32_t at, SysPoint* a, SysPoint* b,
                FixedRect* out) {
    *a = playback.devicePoint(r.word(at + 3), r.word(at + 2));
    *b = playback.devicePoint(r.word(at + 1), r.word(at));
    return rectOf(*a, *b, out);
}

// The angle of a point about a centre as the screen sees it: degrees counter-clockwise
// from the right, y running down.
double screenAngle(double x, double y, double cx, double cy) {
    const double a = std::atan2(-(y - cy), x - cx) * 180 / 3.14159265358979323846;
    return a < 0 ? a + 360 : a;
}

void arcRecord(MetafilePlayback& playback, const MetafileRecord& r, bool pie) {
    SysPoint a, b;
    FixedRect rect;
    if (r.paramBytes < 16 || !recordRect(playback, r, 4, &a, &b, &rect)) return;
    if (!visible(playback.dc(), a, b, penMargin())) return;
    const SysPoint start = playback.devicePoint(r.word(3), r.word(2)), end = playback.devicePoint(r.word(1), r.word(0));
    const double cx = (a.x + b.x) / 2.0, cy = (a.y + b.y) / 2.0;
    const double from = screenAngle(start.x, start.y, cx, cy), to = screenAngle(end.x, end.y, cx, cy);
    // The arc runs counter-clockwise on the screen from the start to the end; the arc
    // procedure's angles run the other way from the top, so its start is the end's.
    int32_t sweep = int32_t(std::lround(to - from));
    sweep = ((sweep % 360) + 360) % 360;
    if (sweep == 0) sweep = 360;
    const int32_t procStart = ((int32_t(std::lround(-to)) - 180) % 360 + 720) % 360;
    const int16_t first = pie ? kVerbPaint : kVerbFrame;
    for (int16_t verb = first; verb >= kVerbFrame; --verb) psArcProc(verb, rect, int16_t(procStart), int16_t(sweep));
    if (!pie) return;
    // The wedge's two radii, from the centre to where the arc meets them.
    const SysPoint centre{int32_t(std::lround(cx)), int32_t(std::lround(cy))};
    auto onArc = [&](double angle) {
        const double t = angle * 3.14159265358979323846 / 180;
        return SysPoint{int32_t(std::lround(cx + (b.x - a.x) / 2.0 * std::cos(t))),
                        int32_t(std::lround(cy - (b.y - a.y) / 2.0 * std::sin(t)))};
    };
    lineBetween(centre, onArc(from));
    lineBetween(centre, onArc(to));
}

// The pixel map of a device-independent bitmap that starts `at` bytes into the record,
// rows from the top; false when it does not fit the record.
bool dibBits(const MetafileRecord& r, uint32_t at, PortBits* bits, std::vector<uint8_t>* rows) {
    if (r.paramBytes <= at) return false;
    const uint8_t* dib = r.params + at;
    const size_t available = r.paramBytes - at;
    if (!dibImageSize(dib, available)) return false;
    const DibHeader h = readRecord<DibHeader>(dib, false);
    const uint32_t colours = dibColourCount(h);
    const uint8_t* table = dib + sizeof(DibHeader);
    bits->width = h.width;
    bits->height = std::abs(h.height);
    bits->depth = int16_t(h.bitCount);
    bits->rowBytes = (size_t(h.width) * h.bitCount + 31) / 32 * 4;
    bits->colours.clear();
    for (uint32_t i = 0; i < colours; ++i)
        bits->colours.push_back(uint32_t(table[4 * i + 2]) << 16 | uint32_t(table[4 * i + 1]) << 8 | table[4 * i]);
    const uint8_t* pixels = table + 4 * size_t(colours);
    rows->resize(bits->rowBytes * size_t(bits->height));
    for (int32_t y = 0; y < bits->height; ++y) {
        const int32_t from = h.height > 0 ? bits->height - 1 - y : y;
        std::memcpy(rows->data() + size_t(y) * bits->rowBytes, pixels + size_t(from) * bits->rowBytes, bits->rowBytes);
    }
    bits->rows = rows->data();
    return true;
}

// The transfer mode of a raster operation.
int16_t modeOfRop(uint32_t rop) {
    switch (rop) {
    case kSrcAnd: return 1;       // dark pixels darken, light ones leave the page
    case kSrcPaint: return 7;     // light pixels lighten
    case kSrcInvert: return 2;
    case kNotSrcCopy: return 4;
    default: return 0;
    }
}

// A bitmap transfer record: the source rectangle at words sx, sy, sw, sh and the
// destination at dx, dy, dw, dh, the image from byte `at`.
void bitmapRecord(MetafilePlayback& playback, const MetafileRecord& r, uint32_t rop, int32_t sx, int32_t sy, int32_t sw,
                  int32_t sh, int32_t dx, int32_t dy, int32_t dw, int32_t dh, uint32_t at) {
    PortBits bits;
    std::vector<uint8_t> rows;
    if (!dibBits(r, at, &bits, &rows)) return;
    const SysPoint a = playback.devicePoint(dx, dy), b = playback.devicePoint(dx + dw, dy + dh);
    // A destination the port's coordinates cannot hold is passed over, as other records are.
    FixedRect within;
    if (!rectOf(a, b, &within) || !visible(playback.dc(), a, b)) return;
    psBitsProc(bits, SysRect{sx, sy, sx + sw, sy + sh}, SysRect{a.x, a.y, b.x, b.y}, modeOfRop(rop));
}

// Paints an area with the current brush, or with a stock brush selected for the call.
void paintArea(HDC dc, const FixedRect& area, int16_t verb, int stockBrush) {
    HGDIOBJ was = 0;
    if (stockBrush >= 0) was = SelectObject(dc, GetStockObject(stockBrush));
    loadPortFromContext(dc);
    psRectProc(verb, area);
    if (was) SelectObject(dc, was);
}

void patternRecord(MetafilePlayback& playback, const MetafileRecord& r, uint32_t rop, int32_t x, int32_t y, int32_t w,
                   int32_t h) {
    const SysPoint a = playback.devicePoint(x, y), b = playback.devicePoint(x + w, y + h);
    FixedRect area;
    if (!rectOf(a, b, &area) || !visible(playback.dc(), a, b)) return;
    if (rop == kBlackness) paintArea(playback.dc(), area, kVerbPaint, kBlackBrush);
    else if (rop == kDstInvert) paintArea(playback.dc(), area, kVerbInvert, -1);
    else if (rop == kWhiteness) paintArea(playback.dc(), area, kVerbPaint, kWhiteBrush);
    else paintArea(playback.dc(), area, kVerbPaint, -1);
}

uint32_t ropOf(const MetafileRecord& r) { return uint32_t(uint16_t(r.word(0))) | uint32_t(uint16_t(r.word(1))) << 16; }

// The part of a transfer that lands: the source rectangle cut to the bitmap (its first
// column and row, its size) and the part of the destination it covers, ordered, with the
// axes on which source and destination run apart.
struct Transfer {
    int32_t x0 = 0, y0 = 0, columns = 0, rows = 0;
    CanvasRect into;
    bool mirrorH = false, mirrorV = false;
};

// One axis of a transfer: the source from a to b cut to [0, size), and the destination
// from c to d cut alike; false when nothing is left.
bool cutAxis(int32_t a, int32_t b, int32_t c, int32_t d, int32_t size, int32_t* first, int32_t* count, double* low,
             double* high, bool* mirror) {
    *mirror = (b < a) != (d < c);
    const int64_t s0 = std::min(a, b), s1 = std::max(a, b);
    const double d0 = std::min(c, d), d1 = std::max(c, d);
    const int64_t k0 = std::max<int64_t>(s0, 0), k1 = std::min<int64_t>(s1, size);
    if (k1 <= k0 || s1 <= s0 || d1 <= d0) return false;
    const double per = (d1 - d0) / double(s1 - s0);
    // On a mirrored axis the source's start lands at the destination's far end.
    const double from = *mirror ? d1 - double(k1 - s0) * per : d0 + double(k0 - s0) * per;
    *low = from, *high = from + double(k1 - k0) * per;
    *first = int32_t(k0), *count = int32_t(k1 - k0);
    return true;
}

bool transferOf(const PortBits& bits, const SysRect& source, const SysRect& dest, Transfer* t) {
    return cutAxis(source.left, source.right, dest.left, dest.right, bits.width, &t->x0, &t->columns, &t->into.left,
                   &t->into.right, &t->mirrorH) &&
           cutAxis(source.top, source.bottom, dest.top, dest.bottom, bits.height, &t->y0, &t->rows, &t->into.top,
                   &t->into.bottom, &t->mirrorV);
}

// The destination as the canvas's rectangle, the image's mirroring made by the canvas.
template <class Draw>
void intoDestination(const Transfer& t, Draw draw) {
    PostScriptCanvas& canvas = *gCanvas;
    if (!t.mirrorH && !t.mirrorV) {
        draw(t.into);
        return;
    }
    canvas.save();
    canvas.translate(t.mirrorH ? t.into.right : t.into.left, t.mirrorV ? t.into.bottom : t.into.top);
    canvas.scale(t.mirrorH ? -1 : 1, t.mirrorV ? -1 : 1);
    draw(CanvasRect{0, 0, t.into.right - t.into.left, t.into.bottom - t.into.top});
    canvas.restore();
}

uint16_t luminance(uint32_t rgb) {
    return uint16_t((2 * ((rgb >> 16) & 0xFF) + 5 * ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 8);
}

}  // namespace

uint32_t PortBits::rgbAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || !rows) return 0xFFFFFF;
    const uint8_t* row = rows + size_t(y) * rowBytes;
    if (depth <= 8) {
        const int per = 8 / depth;
        const size_t index = (row[x / per] >> (8 - depth * (x % per + 1))) & ((1u << depth) - 1);
        return index < colours.size() ? colours[index] : (index ? 0xFFFFFF : 0);
    }
    const uint8_t* p = row + size_t(x) * (depth / 8);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void fillPostScriptDrawProcs(PostScriptDrawProcs* procs) {
    *procs = PostScriptDrawProcs{};
    procs->textProc = [] {};
    procs->lineProc = psLineProc;
    procs->rectProc = psRectProc;
    procs->roundRectProc = psRoundRectProc;
    procs->ovalProc = psOvalProc;
    procs->arcProc = psArcProc;
    procs->polyProc = psPolyProc;
    procs->regionProc = [] {};
    procs->bitsProc = psBitsProc;
    procs->metafileRecordProc = psMetafileRecordProc;
    procs->textOutProc = psTextOutProc;
}

Fixed deviceWidth(const MetafilePlayback& playback, int32_t width) {
    Fixed out = 0;
    return fixedOf(std::abs(playback.deviceWidth(width)), &out) ? out : 32767 * kFixedOne;
}

Fixed deviceHeight(const MetafilePlayback& playback, int32_t height) {
    Fixed out = 0;
    return fixedOf(std::abs(playback.deviceHeight(height)), &out) ? out : 32767 * kFixedOne;
}

FixedPoint devicePoint(const MetafilePlayback& playback, int32_t x, int32_t y) {
    FixedPoint out{0, 0};
    pointOf(playback.devicePoint(x, y), &out);
    return out;
}

bool psMetafileRecordProc(MetafilePlayback& playback, const MetafileRecord& r) {
    if (!gCanvas) return false;
    const HDC dc = playback.dc();
    auto w = [&](uint32_t i) { return int32_t(r.word(i)); };
    auto fits = [&](uint64_t words) { return uint64_t(r.paramBytes) >= 2 * words; };
    loadPortFromContext(dc);
    switch (r.function) {
    case kMetaSelectClipRegion:
    case kMetaSetPixel:
    case kMetaFloodFill:
    case kMetaEscape:
    case kMetaChord:
    case kMetaBitBlt:
    case kMetaStretchBlt: return true;
    case kMetaMoveTo:
        if (fits(2)) playback.setPenPosition(playback.devicePoint(w(1), w(0)));
        return true;
    case kMetaLineTo: {
        if (!fits(2)) return true;
        const SysPoint from = playback.penPosition(), to = playback.devicePoint(w(1), w(0));
        playback.setPenPosition(to);
        if (!(from == to) && visible(dc, from, to, penMargin())) lineBetween(from, to);
        return true;
    }
    case kMetaPolygon: {
        const int32_t n = w(0);
        if (n < 2 || !fits(1 + 2 * uint64_t(n))) return true;
        std::vector<FixedPoint> points;
        SysPoint low{INT32_MAX, INT32_MAX}, high{INT32_MIN, INT32_MIN};
        if (!polygonOf(playback, r, 1, n, &points, &low, &high) || !visible(dc, low, high, penMargin())) return true;
        psPolyProc(kVerbPaint, points);
        psPolyProc(kVerbFrame, points);
        return true;
    }
    case kMetaPolyline: {
        const int32_t n = w(0);
        if (n < 2 || !fits(1 + 2 * uint64_t(n))) return true;
        SysPoint at = playback.devicePoint(w(1), w(2));
        for (int32_t i = 1; i < n; ++i) {
            const SysPoint next = playback.devicePoint(w(1 + 2 * uint32_t(i)), w(2 + 2 * uint32_t(i)));
            if (!(next == at) && visible(dc, at, next, penMargin())) lineBetween(at, next);
            at = next;
        }
        return true;
    }
    case kMetaEllipse:
    case kMetaRectangle: {
        SysPoint a, b;
        FixedRect rect;
        if (!fits(4) || !recordRect(playback, r, 0, &a, &b, &rect) || !visible(dc, a, b, penMargin())) return true;
        for (int16_t verb : {kVerbPaint, kVerbFrame}) {
            if (r.function == kMetaEllipse) psOvalProc(verb, rect);
            else psRectProc(verb, rect);
        }
        return true;
    }
    case kMetaRoundRect: {
        SysPoint a, b;
        FixedRect rect;
        if (!fits(6) || !recordRect(playback, r, 2, &a, &b, &rect) || !visible(dc, a, b, penMargin())) return true;
        const Fixed cw = deviceWidth(playback, w(1)), ch = deviceHeight(playback, w(0));
        psRoundRectProc(kVerbPaint, rect, cw, ch);
        psRoundRectProc(kVerbFrame, rect, cw, ch);
        return true;
    }
    case kMetaPolyPolygon: {
        const int32_t polygons = w(0);
        if (polygons <= 0 || !fits(1 + uint64_t(polygons))) return true;
        uint64_t total = 0;
        for (int32_t i = 0; i < polygons; ++i) total += uint64_t(std::max(w(1 + uint32_t(i)), 0));
        if (!fits(1 + uint64_t(polygons) + 2 * total)) return true;
        std::vector<std::vector<FixedPoint>> all;
        SysPoint low{INT32_MAX, INT32_MAX}, high{INT32_MIN, INT32_MIN};
        uint32_t at = 1 + uint32_t(polygons);
        for (int32_t i = 0; i < polygons; ++i) {
            const int32_t n = std::max(w(1 + uint32_t(i)), 0);
            std::vector<FixedPoint> points;
            if (polygonOf(playback, r, at, n, &points, &low, &high)) all.push_back(std::move(points));
            at += 2 * uint32_t(n);
        }
        if (all.empty() || !visible(dc, low, high, penMargin())) return true;
        // All the parts make one path: filled first, then framed.
        for (int16_t verb : {kVerbPaint, kVerbFrame})
            for (size_t i = 0; i < all.size(); ++i) {
                int32_t flags = verb;
                if (i > 0) flags |= kPolyContinued;
                if (i + 1 < all.size()) flags |= kPolyMoreFollow;
                psPolyProc(int16_t(flags), all[i]);
            }
        return true;
    }
    case kMetaPatBlt:
        if (fits(6)) patternRecord(playback, r, ropOf(r), w(5), w(4), w(3), w(2));
        return true;
    case kMetaExtTextOut: {
        // An opaque box is painted in the background colour by the rectangle procedure, so
        // that it prints on its plates and counts in the ink scan; the text is then played
        // without it (the box stays as the text's clip when the record asks for one).
        const uint32_t options = uint16_t(w(3));
        if (!(options & kEtoOpaque) || !fits(8)) return false;
        FixedRect rect;
        const SysPoint a = playback.devicePoint(w(4), w(5)), b = playback.devicePoint(w(6), w(7));
        if (rectOf(a, b, &rect) && visible(dc, a, b)) psRectProc(kVerbErase, rect);
        std::vector<uint8_t> params(r.params, r.params + r.paramBytes);
        const uint16_t rest = uint16_t(options & ~uint32_t(kEtoOpaque));
        params[6] = uint8_t(rest), params[7] = uint8_t(rest >> 8);
        if (!(options & kEtoClipped)) params.erase(params.begin() + 8, params.begin() + 16);
        MetafileRecord text = r;
        text.params = params.data();
        text.paramBytes = uint32_t(params.size());
        playback.playRecord(text);
        return true;
    }
    case kMetaArc:
    case kMetaPie: arcRecord(playback, r, r.function == kMetaPie); return true;
    case kMetaDibBitBlt:
        if (r.paramBytes == 18 || r.paramBytes == 16) {
            // No image: a pattern copy paints the area with the brush; nothing else is drawn.
            const uint32_t shift = r.paramBytes == 18 ? 1 : 0;
            if (ropOf(r) == kPatCopy)
                patternRecord(playback, r, ropOf(r), w(7 + shift), w(6 + shift), w(5 + shift), w(4 + shift));
            return true;
        }
        if (fits(8)) bitmapRecord(playback, r, ropOf(r), w(3), w(2), w(5), w(4), w(7), w(6), w(5), w(4), 16);
        return true;
    case kMetaDibStretchBlt:
        if (fits(10)) bitmapRecord(playback, r, ropOf(r), w(5), w(4), w(3), w(2), w(9), w(8), w(7), w(6), 20);
        return true;
    case kMetaStretchDib:
        if (fits(11) && w(2) == 0)
            bitmapRecord(playback, r, ropOf(r), w(6), w(5), w(4), w(3), w(10), w(9), w(8), w(7), 22);
        return true;
    default: return false;
    }
}

void psBitsProc(const PortBits& bits, const SysRect& source, const SysRect& dest, int16_t mode) {
    DrawProcState& s = drawProcState();
    if (s.portDrawingSuppressed && !s.inkScanActive) return;
    Transfer t;
    if (!transferOf(bits, source, dest, &t)) return;
    // The arithmetic modes count as the plain ones nearest to them.
    if (mode >= 32 && mode <= 39) {
        static constexpr int16_t kPlain[8] = {0, 3, 2, 1, 1, 3, 2, 1};
        mode = kPlain[mode - 32];
    }
    mode = int16_t(mode & 7);
    if (s.inkScanActive) {
        // A one-bit bitmap paints its table's two colours: grey only when both are greys.
        const auto grey = [](uint32_t rgb) { return (rgb >> 16 & 0xFF) == (rgb >> 8 & 0xFF) && (rgb >> 8 & 0xFF) == (rgb & 0xFF); };
        const bool greys = bits.depth == 1 && (bits.colours.size() < 1 || grey(bits.colours[0])) &&
                           (bits.colours.size() < 2 || grey(bits.colours[1]));
        s.inkUsage |= greys ? kInkUsesGrey : kInkUsesColour;
        return;
    }
    if (!gCanvas || outputErrorWord() != 0) return;
    if (bits.depth > 1) {
        psWriteDeviceBitmap(bits, source, dest);
        return;
    }
    // A one-bit bitmap as a mask: its ink is the darker of its two colours (black unless its
    // table says otherwise), painted where the source has it; a copy paints the rest in the
    // lighter colour, bit clear paints white. Modes 4 to 7 take the source inverted: each of
    // its colours becomes its inverse (black white, red cyan), as the screen inverts them.
    const uint32_t s0 = bits.colours.size() > 0 ? bits.colours[0] : 0;
    const uint32_t s1 = bits.colours.size() > 1 ? bits.colours[1] : 0xFFFFFF;
    const bool inverted = mode >= 4;
    const auto asSeen = [&](uint32_t c) { return inverted ? ~c & 0xFFFFFF : c; };
    const uint32_t c0 = asSeen(s0), c1 = asSeen(s1);
    const uint32_t ink = luminance(c0) <= luminance(c1) ? 0 : 1;
    const uint32_t inkColour = ink ? c1 : c0, paper = ink ? c0 : c1, inkPixel = ink ? s1 : s0;
    const int16_t plain = int16_t(mode & 3);
    const CanvasColour colour = plain == 3 ? canvasColourOf(0xFFFFFF) : canvasColourOf(inkColour);
    const CanvasColour background = plain == 0 ? canvasColourOf(paper) : CanvasColour{};
    intoDestination(t, [&](const CanvasRect& into) {
        gCanvas->drawTwoColourImage(into, t.columns, t.rows, colour, background, [&](int32_t row, uint8_t* out) {
            std::memset(out, 0, size_t(t.columns + 7) / 8);
            for (int32_t x = 0; x < t.columns; ++x)
                if (bits.rgbAt(t.x0 + x, t.y0 + row) == inkPixel) out[x / 8] |= uint8_t(0x80 >> (x % 8));
            return true;
        });
    });
}

int32_t psTextOutProc(const CanvasTextCall& call) {
    DrawProcState& s = drawProcState();
    if (s.inkScanActive) {
        // The text's colour is what it uses; nothing is written and no glyph noted.
        DrawPort& port = currentDrawPort();
        const PortColour was = port.foreground;
        port.foreground = portColourOf(call.colour);
        int16_t verb = -1;
        if (prepareDrawingColours(&verb)) restoreDrawingColours();
        port.foreground = was;
        return 0;
    }
    if (s.portDrawingSuppressed || !gText) return 0;
    // The text's colour is reduced to the output as the picture's other colours are.
    const PortColour c = pictureColourOnOutput(portColourOf(call.colour));
    CanvasTextCall reduced = call;
    reduced.colour = ColorRefOf(uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8));
    return gText->canvasText(reduced);
}

void psWriteDeviceBitmap(const PortBits& bits, const SysRect& source, const SysRect& dest) {
    Transfer t;
    if (!gCanvas || !transferOf(bits, source, dest, &t)) return;
    // The rows as red, green and blue samples, which the canvas converts into the job's
    // model (or the plate's ink) as it writes them.
    intoDestination(t, [&](const CanvasRect& into) {
        gCanvas->drawImageRows(into, t.columns, t.rows, kColourRows, [&](int32_t row, uint8_t* out) {
            for (int32_t x = 0; x < t.columns; ++x) {
                const uint32_t rgb = bits.rgbAt(t.x0 + x, t.y0 + row);
                out[3 * x] = uint8_t(rgb >> 16), out[3 * x + 1] = uint8_t(rgb >> 8), out[3 * x + 2] = uint8_t(rgb);
            }
            return true;
        });
    });
}

DrawnPicturePort::DrawnPicturePort(PostScriptCanvas* canvas, int32_t width, int32_t height, CanvasTextSink* text)
    : canvas_(canvas), was_(gCanvas), wasExtent_(gExtent), wasText_(gText), wasWritten_(gWritten),
      wasContent_(drawProcState().pictureContentDrawing), port_(currentDrawPort()) {
    gCanvas = canvas;
    gText = text;
    // The picture's colours are reduced to the output's (grey, or the plate's ink) as drawn.
    drawProcState().pictureContentDrawing = 1;
    gExtent = SysRect{0, 0, width, height};
    if (!canvas) return;
    const CanvasMatrix m = canvas->matrix();
    gWritten = m;
    canvas->save();
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    psWriteNumberPair(psFixedOfPoints(m.a), psFixedOfPoints(m.b), 5);
    psWriteNumberPair(psFixedOfPoints(m.c), psFixedOfPoints(m.d), 5);
    psWriteNumberPair(psFixedOfPoints(m.tx), psFixedOfPoints(m.ty), 4);
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    psWriteString(kPsProcedures, kMatrix, kPsLineEndAfter);
    canvas->setMatrix(CanvasMatrix{});
}

DrawnPicturePort::~DrawnPicturePort() {
    // The restore gives the canvas its matrix back with the page's last fill and pen.
    if (canvas_) canvas_->restore();
    currentDrawPort() = port_;
    drawProcState().pictureContentDrawing = wasContent_;
    gCanvas = was_;
    gExtent = wasExtent_;
    gText = wasText_;
    gWritten = wasWritten_;
}

PostScriptCanvas* drawnPictureCanvas() { return gCanvas; }
SysRect drawnPictureExtent() { return gExtent; }
CanvasMatrix drawnPictureMatrix() { return gCanvas ? gWritten : CanvasMatrix{}; }

uint8_t collectItemInks(PictureBoxItem& box, bool separations) {
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    if (!content || !content->data || HandleSize(content->data) < int32_t(sizeof(PictureDataHeader)) ||
        recordGet16(*content->data + 12) != kPictureDataMetafile)
        return 0;
    DrawProcState& s = drawProcState();
    const DrawProcState kept = s;
    s.inkScanActive = 1;
    s.inkUsage = 0;
    s.outputOptions |= 1;
    if (separations) s.printFlags |= 2;
    // What the play writes (its saved state and mapping) goes to a stream of its own.
    PsStream scratch;
    PsStream* const named = namedPsStream();
    setCurrentPsStream(&scratch);
    int16_t played = -1;
    try {
        PostScriptRenderDevice device(nullptr);
        played = psDrawnPicture(device, box, content->data);
    } catch (...) {
        played = -1;
    }
    setCurrentPsStream(named);
    const uint8_t usage = uint8_t(s.inkUsage | (played != 0 ? kInkUsesColour : 0));
    s = kept;
    return usage;
}
