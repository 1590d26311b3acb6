/*
 * Stores pixels at six depths and turns them into colours and back, then builds greying, PNG
 * reading and writing, and scrolling on top of that. Code that works with colours goes through raw
 * values: raw and setRaw deal with the packing, rgbOfRaw and rawOfRgb with the palette or the
 * 5-6-5 form. PNG output copies the raster into a Cairo surface, and both PNG readers end in one
 * function that turns a surface into a 32-bit raster. The scrolling and the 32-bit greying work on
 * row bytes directly.
 */
#include "toolbox/raster.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

Raster::Raster(int32_t width, int32_t height, int32_t depth, bool bottomUp, int32_t rowBytes)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), depth_(depth), bottomUp_(bottomUp) {
    // Rows are rounded up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes.
    int32_t minRow = static_cast<int32_t>((static_cast<int64_t>(width_) * depth + 31) / 32 * 4);
    // A row length from the caller counts only if a row of pixels fits in it. For 10 pixels of 1
    // bit that is (10 + 7) / 8 = 2 bytes, and a smaller one gives way to the padded length.
    rowBytes_ = rowBytes >= (width_ * depth + 7) / 8 && rowBytes > 0 ? rowBytes : minRow;
    data_.assign(static_cast<size_t>(rowBytes_) * height_, 0);
    if (depth <= 8) palette_.assign(size_t{1} << depth, 0);
}

bool Raster::fits(int64_t width, int64_t height, int32_t depth) {
    constexpr int64_t kMaxBytes = int64_t{1} << 30;
    if (width <= 0 || height <= 0 || depth <= 0 || depth > 32) return false;
    // The bound itself is allowed: 16384 x 16384 at 32 bits is exactly 2^30 bytes and fits. The
    // rows are counted with their padding.
    return (width * depth + 31) / 32 * 4 * height <= kMaxBytes;
}

// The leftmost pixel sits in the highest bits of its byte. At 1 bit, x = 10 is byte 1 shifted by 7
// - 2 = 5; at 4 bits an even x is the upper half. The 16- and 24-bit forms keep their low byte
// first, and 32-bit pixels lose their top byte here.
uint32_t Raster::raw(int32_t x, int32_t y) const {
    const uint8_t* r = row(y);
    switch (depth_) {
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (r[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return r[x];
    case 16: return r[2 * x] | r[2 * x + 1] << 8;
    case 24: return r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16;
    default: {
        uint32_t v;
        std::memcpy(&v, r + 4 * x, 4);
        return v & 0xFFFFFF;
    }
    }
}

// Below 8 bits the other pixels of the byte are kept. Bits of the value beyond the depth are
// dropped, and at 32 bits the top byte is written as 0, so whatever alpha stood there is gone.
void Raster::setRaw(int32_t x, int32_t y, uint32_t v) {
    uint8_t* r = row(y);
    switch (depth_) {
    case 1: {
        uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        r[x >> 3] = (v & 1) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit);
        break;
    }
    case 4: {
        int shift = (x & 1) ? 0 : 4;
        r[x >> 1] = static_cast<uint8_t>((r[x >> 1] & ~(0xF << shift)) | ((v & 0xF) << shift));
        break;
    }
    case 8: r[x] = static_cast<uint8_t>(v); break;
    case 16: r[2 * x] = v & 0xFF; r[2 * x + 1] = (v >> 8) & 0xFF; break;
    case 24: r[3 * x] = v & 0xFF; r[3 * x + 1] = (v >> 8) & 0xFF; r[3 * x + 2] = (v >> 16) & 0xFF; break;
    default: {
        uint32_t w = v & 0xFFFFFF;
        std::memcpy(r + 4 * x, &w, 4);
    }
    }
}

uint32_t Raster::rgbOfRaw(uint32_t v) const {
    // An index past the end of the palette reads as black.
    if (depth_ <= 8) return v < palette_.size() ? palette_[v] & 0xFFFFFF : 0;
    if (depth_ == 16) {
        uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // The high bits are repeated in the low ones so that the full range is reached: 31 becomes
        // 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
        return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
    return v & 0xFFFFFF;
}

void RasterMakeGrey(Raster& raster) {
    if (raster.depth() <= 8) return;
    for (int32_t y = 0; y < raster.height(); ++y) {
        uint8_t* row = raster.row(y);
        for (int32_t x = 0; x < raster.width(); ++x) {
            if (raster.depth() == 32) {
                // Set through the row: setRaw writes no alpha byte.
                uint32_t v;
                std::memcpy(&v, row + 4 * x, 4);
                // The weights add up to 8, so white stays 255, while pure red gives 510 / 8 = 63.
                const uint32_t grey = greyOfRgb(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
                v = (v & 0xFF000000u) | grey << 16 | grey << 8 | grey;
                std::memcpy(row + 4 * x, &v, 4);
                continue;
            }
            const uint32_t c = raster.rgb(x, y);
            const uint32_t grey = greyOfRgb(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
            raster.setRaw(x, y, raster.rawOfRgb(grey << 16 | grey << 8 | grey));
        }
    }
}

uint32_t Raster::rawOfRgb(uint32_t c) const {
    int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (depth_ <= 8) {
        uint32_t best = 0;
        int bestDistance = INT32_MAX;
        for (size_t i = 0; i < palette_.size(); ++i) {
            uint32_t p = palette_[i];
            int dr = r - int((p >> 16) & 0xFF), dg = g - int((p >> 8) & 0xFF), db = b - int(p & 0xFF);
            int d = dr * dr + dg * dg + db * db;
            // Strictly nearer, so of equal entries the lowest index wins. The search does not stop
            // early, which makes each call cost a walk through the whole palette; callers with one
            // colour for many pixels do well to convert it once.
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<uint32_t>(i);
            }
        }
        return best;
    }
    if (depth_ == 16) return static_cast<uint32_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    return c & 0xFFFFFF;
}

uint32_t Raster::rawMask() const {
    // The deep formats are taken apart because the fourth byte is no part of a raw value and
    // shifting a 32-bit one by 32 is undefined. At 4 bits the mask is 0xF.
    return depth_ >= 24 ? 0xFFFFFF : (1u << depth_) - 1;
}

void Raster::fillRaw(uint32_t value) {
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) setRaw(x, y, value);
}

namespace {

// An RGB surface holding the raster's colours, or null when memory runs out.
cairo_surface_t* rgbSurfaceOf(const Raster& raster) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, raster.width(), raster.height());
    // Cairo answers a failed creation with an error surface, not null, and that one has to be
    // destroyed as well.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards, or it
    // may work from stale contents.
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < raster.height(); ++y) {
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int32_t x = 0; x < raster.width(); ++x) out[x] = raster.rgb(x, y);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_status_t appendPngBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    // An exception must not travel through Cairo's C code, so running out of memory becomes a
    // status, which RasterEncodePng turns into memFullErr.
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

OSErr RasterWritePng(const Raster& raster, const char* path) {
    if (!raster.valid() || !path) return paramErr;
    cairo_surface_t* s = rgbSurfaceOf(raster);
    if (!s) return memFullErr;
    cairo_status_t st = cairo_surface_write_to_png(s, path);
    cairo_surface_destroy(s);
    return st == CAIRO_STATUS_SUCCESS ? noErr : ioErr;
}

OSErr RasterEncodePng(const Raster& raster, std::vector<uint8_t>* out) {
    if (!raster.valid() || !out) return paramErr;
    // Emptied before encoding starts. After an error it may hold the first part of a PNG, so only
    // noErr makes the bytes usable.
    out->clear();
    cairo_surface_t* s = rgbSurfaceOf(raster);
    if (!s) return memFullErr;
    cairo_status_t st = cairo_surface_write_to_png_stream(s, appendPngBytes, out);
    cairo_surface_destroy(s);
    return st == CAIRO_STATUS_SUCCESS ? noErr : st == CAIRO_STATUS_NO_MEMORY ? memFullErr : ioErr;
}

namespace {
// A decoded PNG surface as a 32-bit raster: transparent parts over white paper. Takes the
// surface.
OSErr rasterOfPngSurface(cairo_surface_t* s, Raster* out) {
    cairo_status_t st = cairo_surface_status(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return st == CAIRO_STATUS_NO_MEMORY ? memFullErr : st == CAIRO_STATUS_READ_ERROR ? ioErr : paramErr;
    }
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    const uint8_t* data = cairo_image_surface_get_data(s);
    Raster r(w, h, 32);
    for (int y = 0; y < h; ++y) {
        auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = in[x];
            if (alpha && (p >> 24) != 0xFF) {
                // Cairo premultiplies; a fully transparent pixel reads as white paper.
                uint32_t a = p >> 24, c = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    // Undoes the premultiplying with rounding: at alpha 128 a channel of 64
                    // becomes (64 * 255 + 64) / 128 = 128. The cap holds a channel that is larger
                    // than its alpha at 255.
                    uint32_t v = a ? std::min((((p >> shift) & 0xFF) * 255 + a / 2) / a, 255u) : 255u;
                    c |= v << shift;
                }
                p = c;
            }
            r.setRaw(x, y, p & 0xFFFFFF);
        }
    }
    cairo_surface_destroy(s);
    *out = std::move(r);
    return noErr;
}


struct PngBytes {
    const uint8_t* at;
    size_t left;
};
cairo_status_t readPngBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* in = static_cast<PngBytes*>(closure);
    // A request is met in full or fails, so a PNG that is cut short ends as a read error instead
    // of being decoded from leftover memory.
    if (length > in->left) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, in->at, length);
    in->at += length;
    in->left -= length;
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

OSErr RasterReadPng(const char* path, Raster* out) {
    if (!path || !out) return paramErr;
    // Opened once just to tell a file that cannot be opened (fnfErr) from one that Cairo cannot
    // decode.
    if (FILE* f = std::fopen(path, "rb")) std::fclose(f);
    else return fnfErr;
    return rasterOfPngSurface(cairo_image_surface_create_from_png(path), out);
}

OSErr RasterDecodePng(const uint8_t* data, size_t size, Raster* out) {
    if (!data || !out) return paramErr;
    // The header's sides are looked at before anything is decoded: a picture larger than
    // a raster may hold is refused without its memory being asked for.
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The 24 bytes are the signature (8), the length (4) and type (4) of the first chunk, and the
    // two sides (4 each), which is why the sides are read at 16 and 20.
    if (size < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) return paramErr;
    auto side = [&](size_t at) {
        // PNG numbers have their high byte first: 00 00 01 00 is 256.
        return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) | data[at + 3];
    };
    const uint32_t w = side(16), h = side(20);
    if (w == 0 || h == 0 || w > kMaxPngSide || h > kMaxPngSide || !Raster::fits(w, h, 32)) return paramErr;
    PngBytes in{data, size};
    return rasterOfPngSurface(cairo_image_surface_create_from_png_stream(readPngBytes, &in), out);
}

bool RasterMoveRect(Raster& raster, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t dx,
                    int32_t dy) {
    if (raster.depth() < 8) return false;
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, raster.width()), bottom = std::min(bottom, raster.height());
    // The part of the rectangle that receives pixels from within it.
    const int64_t toLeft = std::max<int64_t>(left, int64_t{left} + dx), toRight = std::min<int64_t>(right, int64_t{right} + dx);
    // For rows 0 to 10 and dy = 3 the rows 3 to 9 receive what rows 0 to 6 held, and rows 0 to 2
    // stay as they are. The sums are 64-bit so that a huge offset cannot overflow.
    const int64_t toTop = std::max<int64_t>(top, int64_t{top} + dy), toBottom = std::min<int64_t>(bottom, int64_t{bottom} + dy);
    // An empty rectangle, or a shift as large as the rectangle, is a success that moves nothing.
    if (toLeft >= toRight || toTop >= toBottom) return true;
    const size_t pixelBytes = static_cast<size_t>(raster.depth() / 8);
    const size_t bytes = static_cast<size_t>(toRight - toLeft) * pixelBytes;
    auto moveRow = [&](int64_t y) {
        const uint8_t* from = raster.row(static_cast<int32_t>(y - dy)) + static_cast<size_t>(toLeft - dx) * pixelBytes;
        uint8_t* to = raster.row(static_cast<int32_t>(y)) + static_cast<size_t>(toLeft) * pixelBytes;
        // With dy = 0 source and target share a row and may overlap, which memmove allows and
        // memcpy does not.
        std::memmove(to, from, bytes);
    };
    // Rows in the order that never overwrites a row still to be read.
    if (dy > 0)
        for (int64_t y = toBottom - 1; y >= toTop; --y) moveRow(y);
    else
        for (int64_t y = toTop; y < toBottom; ++y) moveRow(y);
    return true;
}
