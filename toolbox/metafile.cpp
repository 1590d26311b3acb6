/*
 * Builds, reads and draws Windows metafiles, which are streams of records measured in 16-bit
 * words. MetafileWalk checks the headers and record lengths and hands each record to a visitor;
 * MetafilePlay is such a visitor, passing records through an optional filter to a MetafilePlayer.
 * The player keeps the picture's window mapping, object table and pen position itself, and turns
 * logical coordinates into device ones before it calls GDI. Bitmaps inside records are measured
 * against the bytes available before any pixel is read, and outlines are clipped before drawing.
 */
#include "toolbox/metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "toolbox/bitmaps.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/regions.h"

namespace {

// Low byte first, whatever the byte order of the machine; get16 and get32 read the same way and
// need no alignment.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16; }

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The checksum is the XOR of the first ten 16-bit words, 20 bytes, of the header in its stored
// form. Bytes after those do not enter, so the sum can be computed before the checksum field is
// filled in.
uint16_t placeableChecksum(const PlaceableMetafileHeader& header) {
    uint8_t bytes[sizeof header];
    writeRecord(header, bytes, false);
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= get16(bytes + 2 * i);
    return sum;
}

void MetafileWriter::record(uint16_t function, const int16_t* params, size_t count, const uint8_t* bytes,
                            size_t byteCount) {
    // The length counts words and includes the three of the record's own head (two for the length,
    // one for the function). Two parameters and 5 bytes give 3 + 2 + 3 = 8 words, the odd byte
    // being padded with a zero below.
    size_t words = 3 + count + (byteCount + 1) / 2;
    put16(bytes_, uint16_t(words));
    put16(bytes_, uint16_t(words >> 16));
    put16(bytes_, function);
    for (size_t i = 0; i < count; ++i) put16(bytes_, uint16_t(params[i]));
    if (byteCount) bytes_.insert(bytes_.end(), bytes, bytes + byteCount);
    if (byteCount & 1) bytes_.push_back(0);
    // Tracks the longest record written so far, in words.
    largest_ = std::max(largest_, uint32_t(words));
}

// A parameter beyond the record's end reads as 0, so the player can ask for fixed positions in a
// short record without reading into the next one.
int16_t MetafileRecord::word(uint32_t i) const {
    return 2 * i + 2 <= paramBytes ? int16_t(get16(params + 2 * i)) : 0;
}

// Answers 0 when the end record is reached or the visitor stops the walk, and 1 when a header or
// record is malformed or the data runs out before an end record. Records ahead of a malformed one
// have already been visited by then. The end record itself is not passed to the visitor.
int MetafileWalk(const uint8_t* data, size_t size, MetafileImage* image,
                 const std::function<bool(const MetafileRecord&)>& visit) {
    MetafileImage local;
    MetafileImage& im = image ? *image : local;
    // The image is reset first and its headers are filled in before the first visit, so a visitor
    // may read them from the same object while the walk goes on.
    im = MetafileImage{};
    size_t at = 0;
    if (size >= sizeof(PlaceableMetafileHeader) && get32(data) == kPlaceableMetafileKey) {
        im.placeable = true;
        im.placeableHeader = readRecord<PlaceableMetafileHeader>(data, false);
        at = sizeof(PlaceableMetafileHeader);
    }
    if (size - at < sizeof(MetafileHeader)) return 1;
    im.header = readRecord<MetafileHeader>(data + at, false);
    if (im.header.headerWords != kMetafileHeaderWords || (im.header.type != 1 && im.header.type != 2)) return 1;
    at += sizeof(MetafileHeader);
    im.recordsAt = at;
    while (size - at >= 6) {
        uint32_t words = get32(data + at);
        // A record has at least its three head words, which also guarantees that the walk moves
        // forward, and it must fit in what is left. Comparing against the remaining bytes halved
        // avoids doubling a huge length, which could overflow.
        if (words < 3 || words > (size - at) / 2) return 1;
        MetafileRecord r;
        r.function = get16(data + at + 4);
        r.params = data + at + 6;
        r.paramBytes = 2 * words - 6;
        r.offset = at;
        if (r.function == kMetaEof) return 0;
        if (visit && !visit(r)) return 0;
        at += 2 * size_t(words);
    }
    return 1;
}

// Only bitmaps of up to 8 bits have a colour table here. A count of 0 means the full table, so 4
// bits give 16 entries; for 24 and 32 bits the answer is 0 even when the header names a count.
uint32_t dibColourCount(const DibHeader& h) {
    return h.bitCount <= 8 ? (h.clrUsed ? h.clrUsed : 1u << h.bitCount) : 0;
}

// The bytes taken by header, colour table and pixels together, or 0 when the bitmap is of a kind
// not handled or does not fit in the available bytes. Callers treat 0 as "do not touch the data".
size_t dibImageSize(const uint8_t* dib, size_t available) {
    if (available < sizeof(DibHeader)) return 0;
    DibHeader h = readRecord<DibHeader>(dib, false);
    if (h.size != sizeof(DibHeader) || h.planes != 1 || h.compression != 0) return 0;
    // The height may be negative, which marks rows stored from the top. Bounding both dimensions
    // keeps std::abs and the size sums below in range.
    if (h.width <= 0 || h.width > 0x8000 || h.height == 0 || h.height < -0x8000 || h.height > 0x8000) return 0;
    int bits = h.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
    uint64_t colours = dibColourCount(h);
    if (bits <= 8 && colours > (1u << bits)) return 0;
    // Rows are padded to 4 bytes: 10 pixels of 1 bit need (10 + 31) / 32 * 4 = 4 bytes. With 5
    // such rows and 2 colours the bitmap takes 8 + 20 bytes after its header.
    uint64_t rowBytes = (uint64_t(h.width) * bits + 31) / 32 * 4;
    uint64_t total = sizeof(DibHeader) + 4 * colours + rowBytes * uint64_t(std::abs(h.height));
    return total <= available ? size_t(total) : 0;
}

bool drawDib(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
             const uint8_t* dib, size_t available, uint32_t rop) {
    size_t size = dibImageSize(dib, available);
    if (!size) return false;
    DibHeader info = readRecord<DibHeader>(dib, false);
    int32_t height = std::abs(info.height);
    size_t colours = dibColourCount(info);
    const uint8_t* table = dib + sizeof(DibHeader);
    const uint8_t* pixels = table + 4 * colours;
    size_t rowBytes = (size_t(info.width) * info.bitCount + 31) / 32 * 4;
    // Indexed pixels become 24-bit ones of their colour table, so that a one-bit bitmap
    // keeps its own colours rather than the context's text and background colours.
    std::vector<uint8_t> expanded;
    if (info.bitCount <= 8) {
        size_t outRow = (size_t(info.width) * 24 + 31) / 32 * 4;
        // Zero-filled, so a pixel whose index lies beyond the colour table stays black.
        expanded.assign(sizeof(DibHeader) + outRow * height, 0);
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t* in = pixels + row * rowBytes;
            uint8_t* out = expanded.data() + sizeof(DibHeader) + row * outRow;
            for (int32_t px = 0; px < info.width; ++px) {
                int bits = info.bitCount, per = 8 / bits;
                // The leftmost pixel sits in the highest bits of its byte. With 4 bits, pixel 3 is
                // in byte 1 and is shifted by 8 - 4 * 2 = 0, the low half; pixel 2 is shifted by
                // 4, the high half.
                size_t index = (in[px / per] >> (8 - bits * (px % per + 1))) & ((1 << bits) - 1);
                // Table entries are four bytes in blue, green, red order, the same order as a
                // 24-bit pixel, so the first three are copied as they are.
                if (index < colours) std::memcpy(out + 3 * px, table + 4 * index, 3);
            }
        }
        // The height keeps its sign, and the rows were expanded in stored order, so the bitmap is
        // still bottom-up or top-down as before.
        info.bitCount = 24, info.clrUsed = 0, info.sizeImage = uint32_t(outRow * height);
        writeRecord(info, expanded.data(), false);
        dib = expanded.data();
        pixels = dib + sizeof(DibHeader);
    }
    // Source rows count from the top as the caller gives them.
    int32_t dibY = info.height > 0 ? height - sy - sh : sy;
    return StretchDIBits(dc, x, y, w, h, sx, dibY, sw, sh, pixels, reinterpret_cast<const DibHeader*>(dib),
                         kDibRgbColours, rop) != 0;
}

namespace {

// Plays records into a device context. Logical coordinates map onto the destination by
// the picture's window; the context itself draws in device coordinates with no origin.
class MetafilePlayer final : public MetafilePlayback {
public:
    MetafilePlayer(HDC dc, const SysRect& dest) : dc_(dc), dest_(dest) {}
    HDC dc() const override { return dc_; }
    SysPoint devicePoint(int32_t x, int32_t y) const override { return P(x, y); }
    // Lengths are only scaled; the window's origin matters for points alone.
    int32_t deviceWidth(int32_t width) const override { return int32_t(std::lround(width * sx())); }
    int32_t deviceHeight(int32_t height) const override { return int32_t(std::lround(height * sy())); }
    SysPoint penPosition() const override { return position_; }
    void setPenPosition(SysPoint at) override { position_ = at; }
    // Goes straight to play, past the filter, so a filter can hand a record back to be drawn
    // without being called again for it.
    void playRecord(const MetafileRecord& r) override { play(r); }
    // Frees what the picture created and did not delete, and the objects whose deletion was
    // refused earlier. The context must have let go of them by now, which is why MetafilePlay
    // restores it while the player is still alive.
    ~MetafilePlayer() {
        for (HGDIOBJ o : objects_)
            if (o) DeleteObject(o);
        for (HGDIOBJ o : pending_) DeleteObject(o);
    }

    void setWindow(int32_t x, int32_t y, int32_t w, int32_t h) {
        map_.ox = x, map_.oy = y, map_.ex = w, map_.ey = h;
    }
    bool play(const MetafileRecord& r);

private:
    // The picture's window: its origin and extent in logical units. An extent of 0 means not set,
    // and the scale is then 1.
    struct Mapping {
        int32_t ox = 0, oy = 0, ex = 0, ey = 0;
    };
    double sx() const { return map_.ex ? double(dest_.right - dest_.left) / map_.ex : 1.0; }
    double sy() const { return map_.ey ? double(dest_.bottom - dest_.top) / map_.ey : 1.0; }
    // With a window starting at 100 and 1000 units wide on a destination 200 pixels wide, the
    // scale is 0.2 and x = 350 lands 50 pixels right of the destination's left edge. A negative
    // extent gives a negative scale, which mirrors the axis.
    int32_t X(int32_t x) const { return dest_.left + int32_t(std::lround((x - map_.ox) * sx())); }
    int32_t Y(int32_t y) const { return dest_.top + int32_t(std::lround((y - map_.oy) * sy())); }
    SysPoint P(int32_t x, int32_t y) const { return {X(x), Y(y)}; }

    // A place of the object table; an object that could not be made keeps its place with
    // a stock object, so that later indices still name the objects the records mean.
    void addObject(HGDIOBJ o) {
        if (!o) o = GetStockObject(kNullBrush);
        // A new object takes the lowest free place, because records name objects by index alone:
        // after object 1 of 0, 1 and 2 is deleted, the next one created is 1 again.
        auto free = std::find(objects_.begin(), objects_.end(), HGDIOBJ(0));
        if (free != objects_.end()) *free = o;
        else objects_.push_back(o);
    }
    void deleteObject(int32_t i) {
        if (i < 0 || size_t(i) >= objects_.size() || !objects_[i]) return;
        HGDIOBJ o = objects_[i];
        GdiKind kind = GdiObjectKind(o);
        // An object in use is first replaced in the context by a stock one of its kind, so that it
        // can be deleted.
        if (GetCurrentObject(dc_, kind) == o) {
            int stock = kind == GdiKind::pen ? kBlackPen : kind == GdiKind::brush ? kWhiteBrush : kSystemFont;
            SelectObject(dc_, GetStockObject(stock));
        }
        // Still selected in a saved state: freed when the play ends.
        if (!DeleteObject(o)) pending_.push_back(o);
        // The place is emptied, not erased, so that the indices of later objects do not shift.
        objects_[i] = 0;
    }
    // An ellipse inside the box as a polygon, from angle a0 counter-clockwise through
    // sweep (radians, y up); count points.
    void ellipsePoints(double l, double t, double r, double b, double a0, double sweep, int n,
                       std::vector<SysPoint>& out) const {
        double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
        // Both ends are included, so n steps push n + 1 points; for a full turn the last repeats
        // the first. The points are appended, which lets a caller join several arcs into one
        // outline.
        for (int i = 0; i <= n; ++i) {
            double a = a0 + sweep * i / n;
            out.push_back({int32_t(std::lround(cx + rx * std::cos(a))), int32_t(std::lround(cy - ry * std::sin(a)))});
        }
    }
    void blit(const MetafileRecord& r, bool stretch);
    // Lines and outlines are cut to the destination, widened by the pen, before they are
    // drawn: what lies beyond it cannot show, and a line thousands of pixels long outside
    // it would cost the rasteriser its length.
    SysRect reach() const {
        int32_t m = 2 * penWidth_ + 2;
        return {dest_.left - m, dest_.top - m, dest_.right + m, dest_.bottom + m};
    }
    void drawPolyline(const std::vector<SysPoint>& pts);
    std::vector<SysPoint> clipPolygon(const std::vector<SysPoint>& pts) const;
    void drawPolygon(const std::vector<SysPoint>& pts);
    void drawPolyPolygon(const MetafileRecord& r);
    // The widest pen selected so far. It never shrinks, so the reach may be larger than the
    // current pen needs but not smaller.
    int32_t penWidth_ = 1;
    // Kept in device coordinates, so a later change of the window does not move it.
    SysPoint position_{0, 0};

    HDC dc_;
    SysRect dest_;
    Mapping map_;
    // Grows and shrinks in step with the picture's SaveDC and RestoreDC records.
    std::vector<Mapping> saved_;
    // The object table with 0 for a free place, then the objects that wait for the end of the play
    // to be deleted.
    std::vector<HGDIOBJ> objects_, pending_;
};

void MetafilePlayer::blit(const MetafileRecord& r, bool stretch) {
    uint32_t rop = uint32_t(uint16_t(r.word(0))) | uint32_t(uint16_t(r.word(1))) << 16;
    int32_t sh, sw, sy, sx, dh, dw, dy, dx;
    uint32_t words;
    if (stretch) {
        sh = r.word(2), sw = r.word(3), sy = r.word(4), sx = r.word(5);
        dh = r.word(6), dw = r.word(7), dy = r.word(8), dx = r.word(9);
        words = 10;
    } else {
        sy = r.word(2), sx = r.word(3), dh = r.word(4), dw = r.word(5), dy = r.word(6), dx = r.word(7);
        // A plain transfer has no source size of its own: it reads as many source pixels as the
        // destination has logical units.
        sh = dh, sw = dw;
        words = 8;
    }
    // Both edges are mapped and then subtracted, rather than scaling the size, so that
    // neighbouring images meet. At a scale of 0.25, spans 0 to 6 and 6 to 12 become 0 to 2 and 2
    // to 3, with no gap or overlap.
    int32_t x0 = X(dx), y0 = Y(dy), x1 = X(dx + dw), y1 = Y(dy + dh);
    if (r.paramBytes <= 2 * words) {  // no bitmap: a pattern transfer
        PatBlt(dc_, x0, y0, x1 - x0, y1 - y0, rop);
        return;
    }
    const uint8_t* dib = r.params + 2 * words;
    drawDib(dc_, x0, y0, x1 - x0, y1 - y0, sx, sy, sw, sh, dib, r.paramBytes - 2 * words, rop);
}

// Liang-Barsky: the part of the segment inside the box, false when none.
bool clipSegment(const SysRect& box, double& x0, double& y0, double& x1, double& y1) {
    // t0 and t1 bound the visible part as fractions of the segment. In a box from 0 to 100, a line
    // from x = -50 to 50 enters the left side at t = -50 / -100 = 0.5, so it is cut to start at x
    // = 0.
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - box.left, box.right - x0, y0 - box.top, box.bottom - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side: it is either wholly outside it or not limited by
        // it, and dividing would be by zero.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        // A negative p means the segment is entering across this side and raises the start; a
        // positive one means it is leaving and lowers the end.
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    double ox = x0, oy = y0;
    x0 = ox + t0 * dx, y0 = oy + t0 * dy, x1 = ox + t1 * dx, y1 = oy + t1 * dy;
    return true;
}

// Clips each segment by itself and joins those that still touch into one Polyline call, so that
// visible corners are drawn as joins. A path that leaves the box and comes back is drawn as
// separate runs.
void MetafilePlayer::drawPolyline(const std::vector<SysPoint>& pts) {
    SysRect box = reach();
    std::vector<SysPoint> run;
    auto flush = [&] {
        if (run.size() >= 2) Polyline(dc_, run.data(), int32_t(run.size()));
        run.clear();
    };
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        double x0 = pts[i].x, y0 = pts[i].y, x1 = pts[i + 1].x, y1 = pts[i + 1].y;
        if (!clipSegment(box, x0, y0, x1, y1)) {
            flush();
            continue;
        }
        SysPoint a{int32_t(std::lround(x0)), int32_t(std::lround(y0))}, b{int32_t(std::lround(x1)), int32_t(std::lround(y1))};
        // A start that differs from the end of the run means something was cut away between them,
        // so a new run begins.
        if (run.empty() || !(run.back() == a)) {
            flush();
            run.push_back(a);
        }
        run.push_back(b);
    }
    flush();
}

// Sutherland-Hodgman against the reach: the same filled area inside it.
std::vector<SysPoint> MetafilePlayer::clipPolygon(const std::vector<SysPoint>& pts) const {
    SysRect box = reach();
    std::vector<std::pair<double, double>> poly;
    for (const SysPoint& p : pts) poly.emplace_back(p.x, p.y);
    // The polygon is cut by one side at a time, and each pass works on the result of the one
    // before. A polygon wholly outside is empty after some pass, which ends the loop.
    for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
        auto inside = [&](const std::pair<double, double>& p) {
            switch (edge) {
                case 0: return p.first >= box.left;
                case 1: return p.first <= box.right;
                case 2: return p.second >= box.top;
                default: return p.second <= box.bottom;
            }
        };
        // Called only for two points on opposite sides of the edge, so the difference it divides
        // by is not zero.
        auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
            double t = edge == 0 ? (box.left - a.first) / (b.first - a.first)
                     : edge == 1 ? (box.right - a.first) / (b.first - a.first)
                     : edge == 2 ? (box.top - a.second) / (b.second - a.second)
                                 : (box.bottom - a.second) / (b.second - a.second);
            return std::pair<double, double>{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
        };
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& cur = poly[i];
            // The first point's predecessor is the last one, so the closing edge is clipped like
            // the others.
            const auto& prev = poly[(i + poly.size() - 1) % poly.size()];
            if (inside(cur)) {
                if (!inside(prev)) out.push_back(cross(prev, cur));
                out.push_back(cur);
            } else if (inside(prev)) {
                out.push_back(cross(prev, cur));
            }
        }
        poly = std::move(out);
    }
    std::vector<SysPoint> clipped;
    // Fewer than two points leave nothing to draw; callers check for the empty result. Cut edges
    // run along the reach, outside the destination by more than the pen, so their outline does not
    // show.
    if (poly.size() < 2) return clipped;
    for (const auto& p : poly) clipped.push_back({int32_t(std::lround(p.first)), int32_t(std::lround(p.second))});
    return clipped;
}

void MetafilePlayer::drawPolygon(const std::vector<SysPoint>& pts) {
    const std::vector<SysPoint> clipped = clipPolygon(pts);
    if (clipped.size() >= 2) Polygon(dc_, clipped.data(), int32_t(clipped.size()));
}

// Each part cut to the reach keeps its share of the winding inside it, so the parts still
// fill as one by the context's rule.
void MetafilePlayer::drawPolyPolygon(const MetafileRecord& r) {
    const int32_t polygons = r.word(0);
    if (polygons <= 0 || uint64_t(r.paramBytes) < 2 * (1 + uint64_t(polygons))) return;
    uint64_t total = 0;
    for (int32_t i = 0; i < polygons; ++i) total += uint64_t(std::max<int32_t>(r.word(1 + uint32_t(i)), 0));
    // The counts come first, then the points of all parts in a row. Parts of 3 and 4 points need 2
    // * (1 + 2 + 14) = 34 bytes, with points from words 3 and 9. Both checks are made before any
    // point is read, in 64 bits so that the sums cannot wrap; a negative count is taken as 0.
    if (uint64_t(r.paramBytes) < 2 * (1 + uint64_t(polygons) + 2 * total)) return;
    std::vector<SysPoint> points;
    std::vector<int32_t> counts;
    uint32_t at = 1 + uint32_t(polygons);
    for (int32_t i = 0; i < polygons; ++i) {
        const int32_t n = std::max<int32_t>(r.word(1 + uint32_t(i)), 0);
        std::vector<SysPoint> part;
        for (int32_t k = 0; k < n; ++k) part.push_back(P(r.word(at + 2 * uint32_t(k)), r.word(at + 2 * uint32_t(k) + 1)));
        at += 2 * uint32_t(n);
        const std::vector<SysPoint> clipped = clipPolygon(part);
        // A part clipped away is left out of both lists, so counts and points stay matched.
        if (clipped.size() < 2) continue;
        points.insert(points.end(), clipped.begin(), clipped.end());
        counts.push_back(int32_t(clipped.size()));
    }
    if (!counts.empty()) PolyPolygon(dc_, points.data(), counts.data(), int32_t(counts.size()));
}

// Draws one record. Parameters are mostly stored in the reverse of the GDI call's order, so y
// comes before x and bottom and right before top and left. Unknown functions are passed over, and
// the answer is true in each case, so the walk goes on.
bool MetafilePlayer::play(const MetafileRecord& r) {
    auto w = [&](uint32_t i) { return int32_t(r.word(i)); };
    // The low word comes first. Each word is made unsigned before joining, or a word with its top
    // bit set would fill the upper half with ones.
    auto colour = [&](uint32_t i) { return ColorRef(uint16_t(r.word(i)) | uint32_t(uint16_t(r.word(i + 1))) << 16); };
    switch (r.function) {
        case kMetaSaveDc:
            saved_.push_back(map_);
            SaveDC(dc_);
            break;
        case kMetaRestoreDc: {
            int32_t n = w(0);
            if (n >= 0) break;  // only relative restores are written here
            // A restore of -2 undoes two saves. The loop ends when the picture's own saves are
            // used up, so a picture cannot pop the state that MetafilePlay saved around it.
            for (int32_t i = 0; i < -n && !saved_.empty(); ++i) {
                map_ = saved_.back();
                saved_.pop_back();
                RestoreDC(dc_, -1);
            }
            break;
        }
        case kMetaSetWindowOrg: map_.oy = w(0), map_.ox = w(1); break;
        case kMetaSetWindowExt: map_.ey = w(0), map_.ex = w(1); break;
        // The mode is not used: the scale comes from the window and the destination alone.
        case kMetaSetMapMode: break;
        case kMetaSetBkMode: SetBkMode(dc_, w(0)); break;
        case kMetaSetRop2: SetROP2(dc_, w(0)); break;
        case kMetaSetPolyFillMode: SetPolyFillMode(dc_, w(0)); break;
        case kMetaSetStretchBltMode: SetStretchBltMode(dc_, w(0)); break;
        case kMetaSetTextAlign: SetTextAlign(dc_, uint16_t(w(0))); break;
        case kMetaSetTextCharExtra: break;
        case kMetaSetBkColor: SetBkColor(dc_, colour(0)); break;
        case kMetaSetTextColor: SetTextColor(dc_, colour(0)); break;
        case kMetaSelectObject:
            if (w(0) >= 0 && size_t(w(0)) < objects_.size() && objects_[w(0)]) {
                SelectObject(dc_, objects_[w(0)]);
                if (auto* pen = GdiObjectAs<PenObject>(objects_[w(0)])) penWidth_ = std::max(penWidth_, pen->width);
            }
            break;
        case kMetaDeleteObject: deleteObject(w(0)); break;
        case kMetaCreatePenIndirect: {
            // A pen wider than the destination draws nothing more than one as wide.
            int32_t most = std::max(dest_.right - dest_.left, dest_.bottom - dest_.top) + 1;
            // At least one pixel, so thin pens stay visible when the picture is drawn small.
            int32_t width = int32_t(std::clamp<double>(std::lround(w(1) * sx()), 1, most));
            addObject(CreatePen(w(0), width, colour(3)));
            break;
        }
        case kMetaCreateBrushIndirect:
            addObject(w(0) == kBrushNull ? GetStockObject(kNullBrush) : CreateSolidBrush(colour(1)));
            break;
        case kMetaDibCreatePatternBrush: {
            // An 8 x 8 bitmap with its own colours.
            auto b = std::make_unique<BrushObject>();
            b->style = kBrushPattern;
            b->colourPattern = true;
            // The bitmap follows two parameter words. When it cannot be used, the brush is still
            // added with the colours it was made with, so that it takes its place in the table.
            const uint8_t* dib = r.params + 4;
            size_t size = r.paramBytes >= 4 ? dibImageSize(dib, r.paramBytes - 4) : 0;
            if (size) {
                DibHeader h = readRecord<DibHeader>(dib, false);
                size_t colours = dibColourCount(h);
                Raster raster(h.width, std::abs(h.height), h.bitCount, h.height > 0);
                std::memcpy(raster.bits(), dib + sizeof(DibHeader) + 4 * colours,
                            std::min(raster.byteCount(), size - sizeof(DibHeader) - 4 * colours));
                raster.palette().resize(std::max<size_t>(colours, raster.palette().size()));
                // Table bytes are blue, green, red; the palette wants red in the high byte.
                for (size_t i = 0; i < colours; ++i) {
                    const uint8_t* q = dib + sizeof(DibHeader) + 4 * i;
                    raster.palette()[i] = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
                }
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        // The remainders repeat a bitmap smaller than 8 x 8 over the pattern; of a
                        // larger one only the corner at the origin is used.
                        uint32_t rgb = raster.rgb(x % raster.width(), y % raster.height());
                        b->colours[y * 8 + x] = ColorRefOf(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
                    }
            }
            addObject(GdiObjectAdd(std::move(b)));
            break;
        }
        case kMetaCreateFontIndirect: {
            LogicalFont f{};
            f.height = int32_t(std::lround(w(0) * sy()));
            f.width = int32_t(std::lround(w(1) * sx()));
            f.escapement = w(2), f.orientation = w(3), f.weight = w(4);
            // Five words and eight single bytes come before the face name, 10 + 8 = 18 bytes. The
            // name is cut to 31 bytes so that its terminating zero always fits.
            if (r.paramBytes >= 18) {
                const uint8_t* b = r.params + 10;
                f.italic = b[0], f.underline = b[1], f.strikeOut = b[2], f.charSet = b[3];
                f.outPrecision = b[4], f.clipPrecision = b[5], f.quality = b[6], f.pitchAndFamily = b[7];
                size_t n = std::min<size_t>(31, r.paramBytes - 18);
                std::memcpy(f.faceName, r.params + 18, n);
                f.faceName[31] = 0;
            }
            addObject(CreateFontIndirectA(&f));
            break;
        }
        case kMetaMoveTo: position_ = P(w(1), w(0)); break;
        case kMetaLineTo: {
            SysPoint to = P(w(1), w(0));
            drawPolyline({position_, to});
            // The position moves on even when the line was clipped away entirely.
            position_ = to;
            break;
        }
        case kMetaRectangle: Rectangle(dc_, X(w(3)), Y(w(2)), X(w(1)), Y(w(0))); break;
        case kMetaIntersectClipRect: IntersectClipRect(dc_, X(w(3)), Y(w(2)), X(w(1)), Y(w(0))); break;
        case kMetaExcludeClipRect: ExcludeClipRect(dc_, X(w(3)), Y(w(2)), X(w(1)), Y(w(0))); break;
        case kMetaEllipse:
        case kMetaRoundRect: {
            bool round = r.function == kMetaRoundRect;
            // A rounded rectangle has two words, the height and width of its corner ellipse, ahead
            // of the box, so the box's words start two later.
            int k = round ? 2 : 0;
            double l = X(w(k + 3)), t = Y(w(k + 2)), rt = X(w(k + 1)), b = Y(w(k + 0));
            std::vector<SysPoint> pts;
            if (!round) {
                ellipsePoints(l, t, rt, b, 0, 2 * kPi, 64, pts);
            } else {
                // The corner ellipse is no larger than the box. Four quarter arcs follow, from the
                // top right counter-clockwise, and the polygon's own edges join them into the
                // straight sides.
                double ow = std::min(std::abs(w(1) * sx()), rt - l), oh = std::min(std::abs(w(0) * sy()), b - t);
                ellipsePoints(rt - ow, t, rt, t + oh, 0, kPi / 2, 8, pts);
                ellipsePoints(l, t, l + ow, t + oh, kPi / 2, kPi / 2, 8, pts);
                ellipsePoints(l, b - oh, l + ow, b, kPi, kPi / 2, 8, pts);
                ellipsePoints(rt - ow, b - oh, rt, b, 3 * kPi / 2, kPi / 2, 8, pts);
            }
            drawPolygon(pts);
            break;
        }
        case kMetaArc:
        case kMetaPie: {
            double l = X(w(7)), t = Y(w(6)), rt = X(w(5)), b = Y(w(4));
            double cx = (l + rt) / 2, cy = (t + b) / 2;
            // The end points only give directions from the centre. Device y grows downwards, so it
            // is negated to measure angles counter-clockwise.
            double a0 = std::atan2(-(Y(w(2)) - cy), X(w(3)) - cx), a1 = std::atan2(-(Y(w(0)) - cy), X(w(1)) - cx);
            double sweep = a1 - a0;
            // The arc runs counter-clockwise from start to end: from 90 to 0 degrees the
            // difference of -90 becomes 270, and equal directions give the full ellipse.
            if (sweep <= 0) sweep += 2 * kPi;
            std::vector<SysPoint> pts;
            // Starting the outline at the centre closes the pie with two straight sides; an arc
            // stays an open line.
            if (r.function == kMetaPie) pts.push_back({int32_t(std::lround(cx)), int32_t(std::lround(cy))});
            ellipsePoints(l, t, rt, b, a0, sweep, 48, pts);
            if (r.function == kMetaPie) drawPolygon(pts);
            else drawPolyline(pts);
            break;
        }
        case kMetaPolygon:
        case kMetaPolyline: {
            int32_t n = w(0);
            if (n <= 0 || uint32_t(2 + 4 * n) > r.paramBytes) break;
            std::vector<SysPoint> pts;
            for (int32_t i = 0; i < n; ++i) pts.push_back(P(w(1 + 2 * i), w(2 + 2 * i)));
            if (r.function == kMetaPolygon) drawPolygon(pts);
            else drawPolyline(pts);
            break;
        }
        case kMetaTextOut: {
            int32_t n = w(0);
            // The position follows the text, which is padded to whole words: 5 characters take 3
            // words, so y is word 4 and x is word 5.
            uint32_t textWords = uint32_t(n + 1) / 2;
            if (n <= 0 || 2 + 2 * textWords + 4 > r.paramBytes) break;
            int32_t y = w(1 + textWords), x = w(2 + textWords);
            TextOutA(dc_, X(x), Y(y), reinterpret_cast<const char*>(r.params + 2), n);
            break;
        }
        case kMetaPolyPolygon: drawPolyPolygon(r); break;
        case kMetaPatBlt: {
            const uint32_t rop = uint32_t(uint16_t(r.word(0))) | uint32_t(uint16_t(r.word(1))) << 16;
            const int32_t x0 = X(w(5)), y0 = Y(w(4)), x1 = X(w(5) + w(3)), y1 = Y(w(4) + w(2));
            // A mirrored axis or a negative size can swap the corners, so the lower one and a
            // positive size are passed.
            PatBlt(dc_, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0), rop);
            break;
        }
        case kMetaExtTextOut: {
            // y, x, count, options, the rectangle when an option asks for one, the text
            // (padded to a word), then the advances when the record holds them.
            const int32_t n = w(2);
            const uint32_t options = uint16_t(w(3));
            const bool hasRect = options & (kEtoOpaque | kEtoClipped);
            const uint32_t textAt = hasRect ? 8 : 4, textBytes = uint32_t(std::max(n, 0) + 1) / 2 * 2;
            if (n < 0 || size_t(2 * textAt) + textBytes > r.paramBytes) break;
            SysRect box{};
            if (hasRect) box = {X(w(4)), Y(w(5)), X(w(6)), Y(w(7))};  // left, top, right, bottom
            std::vector<int32_t> advances;
            // In bytes: with a rectangle and 5 characters, 16 + 6 = 22, so the advances start at
            // word 11. If they do not all fit, none is used and the font's own spacing applies.
            const uint32_t advancesAt = 2 * textAt + textBytes;
            if (n > 0 && advancesAt + 2 * uint32_t(n) <= r.paramBytes)
                for (int32_t i = 0; i < n; ++i)
                    advances.push_back(int32_t(std::lround(w(advancesAt / 2 + uint32_t(i)) * sx())));
            ExtTextOutA(dc_, X(w(1)), Y(w(0)), options, hasRect ? &box : nullptr,
                        reinterpret_cast<const char*>(r.params + 2 * textAt), n,
                        advances.empty() ? nullptr : advances.data());
            break;
        }
        case kMetaDibBitBlt: blit(r, false); break;
        case kMetaDibStretchBlt: blit(r, true); break;
        default: break;  // records this player does not draw
    }
    return true;
}

}  // namespace

// Draws the picture into the destination and leaves the context's state as it was; the answer is
// that of MetafileWalk. A damaged picture shows what came before the damage.
int MetafilePlay(HDC dc, const uint8_t* data, size_t size, const SysRect& dest, const MetafileRecordFilter& filter) {
    int saved = SaveDC(dc);
    // The player computes device coordinates itself, so an origin left in the context would shift
    // the picture a second time.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    IntersectClipRect(dc, dest.left, dest.top, dest.right, dest.bottom);
    int result;
    {
        MetafilePlayer player(dc, dest);
        MetafileImage image;
        bool windowKnown = false;
        result = MetafileWalk(data, size, &image, [&](const MetafileRecord& r) {
            // Done at the first record, since the walk has read the placeable header only by then.
            // Its box is the starting window, which the picture's own window records may replace.
            if (!windowKnown) {
                windowKnown = true;
                const PlaceableMetafileHeader& p = image.placeableHeader;
                if (image.placeable) player.setWindow(p.left, p.top, p.right - p.left, p.bottom - p.top);
            }
            // The picture's window and saved states are the player's own to follow.
            const bool mapping = r.function == kMetaSetWindowOrg || r.function == kMetaSetWindowExt ||
                                 r.function == kMetaSaveDc || r.function == kMetaRestoreDc;
            if (filter && !mapping && filter(player, r)) return true;
            return player.play(r);
        });
        // Also drops states the picture saved and never restored, and deselects its objects before
        // the player's destructor deletes them.
        RestoreDC(dc, saved);
    }
    return result;
}
