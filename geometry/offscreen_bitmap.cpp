/*
 * Creates, copies, scales and disposes offscreen bitmaps, and makes one of them at a time the
 * current drawing port. A bitmap is a handle to a record that may be followed by a mask region
 * and, for device-independent bitmaps, by a header with its palette or colour masks. Creation runs
 * through createOffscreenBitmap, which takes over the colour table it is given. Drawing is
 * bracketed by one of the begin functions and endOffscreenDrawing, which share the state in gPort
 * and put back the previous port and device.
 */
#include "geometry/offscreen_bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "geometry/geometry_context.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/graphics_device.h"
#include "toolbox/object_refs.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"

namespace {

constexpr uint32_t kBitsRefKind = 0x62697473;  // 'bits'
// Consulted by createOffscreenBitmap for limit mode 1 alone; the other modes ignore it.
uint32_t gByteLimit = 0x7FFFFFFF;

// The one offscreen port.
struct OffscreenPortState {
    // Guards the whole state: a second port cannot start while this is set, since there is just
    // one place to remember what to restore.
    bool active = false;
    GraphicsDevice* previousDevice = nullptr;
    GraphicsDevice* temporaryDevice = nullptr;
    DrawingPort* previousPort = nullptr;
    DrawingPort* port = nullptr;
    HDC dc = 0;
    HBITMAP previousBitmap = 0;
    OffscreenBitmap bitmap;  // made by beginOffscreenPort (else null)
};
OffscreenPortState gPort;

OffscreenBitmapRecord* recordOf(OffscreenBitmap h) { return h ? HandleAs<OffscreenBitmapRecord>(h) : nullptr; }

// Rounds a depth up to one that device-independent bitmaps use here: 5 becomes 8, 15 becomes 16,
// 17 becomes 24, and 0 becomes 1.
int32_t dibDepth(int32_t d) {
    if (d > 24) return 32;
    if (d > 16) return 24;
    if (d > 8) return 16;
    if (d > 4) return 8;
    if (d > 1) return 4;
    return 1;
}

// The bitmap header starts right after the mask region, or takes its place when there is none.
int32_t tailOffsetOfInfo(uint16_t flags) {
    return kOffscreenTailStart + ((flags & kOffscreenHasMask) ? int32_t(sizeof(RegionRef)) : 0);
}

// Keeps the high byte of each 16-bit component: red 0xFFFF, green 0x8000, blue 0 give 0xFF8000.
uint32_t rgbOfColour(const OffscreenColour& c) {
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

// Despite the name, these are offsets from the start of the record, with 0 for an absent part.
// They therefore stay right when the handle's memory moves.
void fixInnerAddresses(OffscreenBitmapRecord* r) {
    r->maskRegion = (r->flags & kOffscreenHasMask) ? uint32_t(kOffscreenTailStart) : 0;
    r->bitmapInfo = (r->flags & kOffscreenDib) ? uint32_t(tailOffsetOfInfo(r->flags)) : 0;
}

// Fills the pixels with a palette index, or with the background colour for a value with
// 0x8000 set.
void fillOffscreenPixels(OffscreenBitmapRecord* r) {
    Raster* raster = BitmapRaster(r->bitmap);
    if (!raster || !raster->valid()) return;
    if (r->fill & 0x8000) raster->fillRaw(raster->rawOfRgb(rgbOfColour(r->background)));
    else raster->fillRaw(r->fill & raster->rawMask());
}

}  // namespace

Handle newColourTable(const uint32_t* colours, int32_t count) {
    // Four bytes an entry. A count of 0 or less asks for an empty handle, which colourTableCount
    // reports as 0 entries.
    Handle h = HandleNew(std::max(count, 0) * 4);
    if (h && count > 0) std::memcpy(*h, colours, size_t(count) * 4);
    return h;
}

int32_t colourTableCount(Handle table) { return table ? HandleSize(table) / 4 : 0; }

uint32_t offscreenByteLimit() { return gByteLimit; }
void setOffscreenByteLimit(uint32_t limit) { gByteLimit = limit; }

OffscreenColour offscreenDefaultColour() { return OffscreenColour{0xFFFF, 0xFFFF, 0xFFFF}; }

// Null for device-dependent bitmaps, because createOffscreenBitmap records a pixel reference for a
// DIB section alone.
uint8_t* offscreenBits(const OffscreenBitmapRecord* r) {
    return r && r->bits ? static_cast<uint8_t*>(ObjectFromRefOfKind(r->bits, kBitsRefKind)) : nullptr;
}

DibHeader* offscreenBitmapInfo(OffscreenBitmapRecord* r) {
    return r && r->bitmapInfo ? reinterpret_cast<DibHeader*>(reinterpret_cast<uint8_t*>(r) + r->bitmapInfo) : nullptr;
}

bool offscreenFirstColourIsBlack(OffscreenBitmapRecord* r) {
    if (!r) return false;
    if (r->depth <= 8 && (r->flags & kOffscreenDib)) {
        if (const DibHeader* info = offscreenBitmapInfo(r)) {
            uint32_t first;
            // info + 1 is the first palette entry, directly behind the header. Its top byte is no
            // part of the colour and is masked off.
            std::memcpy(&first, info + 1, 4);
            return (first & 0x00FFFFFFu) == 0;
        }
    }
    if (r->colourTable) {
        Handle table = Handle::fromRef(r->colourTable);
        return colourTableCount(table) > 0 && (HandleAs<uint32_t>(table)[0] & 0x00FFFFFFu) == 0;
    }
    return true;
}

RegionRef* offscreenMaskRegion(OffscreenBitmapRecord* r) {
    return r && r->maskRegion ? reinterpret_cast<RegionRef*>(reinterpret_cast<uint8_t*>(r) + r->maskRegion) : nullptr;
}

IntRect offscreenBounds(const OffscreenBitmapRecord* r) { return IntRect{r->left, r->top, r->right, r->bottom}; }

// Takes over table on success and on failure alike: it is either kept in the record, to be freed
// with the bitmap, or disposed before returning. Callers must not use or dispose it afterwards.
OffscreenBitmap createOffscreenBitmap(uint16_t flags, const IntRect* bounds, uint8_t limitMode, Handle table,
                                      bool fill, uint16_t fillValue, const OffscreenColour* colour) {
    bool dib = flags & kOffscreenDib;
    int32_t d = flags & kOffscreenDepthMask;
    if (dib) d = dibDepth(d);
    auto freeTable = [&] {
        if (table) HandleDispose(table);
    };
    // Reversed bounds are refused, but empty ones pass this test.
    if (!bounds || bounds->right < bounds->left || bounds->bottom < bounds->top) {
        freeTable();
        return nullptr;
    }
    int64_t width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
    if (limitMode == 1) {
        uint64_t count = uint64_t(width * height);
        if (d == 1) count >>= 3;
        else if (d == 4) count >>= 2;
        else if (d == 16) count *= 2;
        else if (d == 24) count *= 3;
        else if (d == 32) count *= 4;
        if (count > gByteLimit) {
            freeTable();
            return nullptr;
        }
    }
    int32_t rowBytes = 0, size = 72;
    if (dib) {
        // Bytes of a row, rounded up to a multiple of 4 as Windows requires. Ten pixels at 24 bits
        // need 30 bytes and take 32; ten at 1 bit need 2 and take 4.
        int64_t rb = ((d * width + 7) / 8 + 3) & ~int64_t{3};
        // The record's 16-bit rowBytes also carries the kRowBytesColour mark, and
        // invertOffscreenBits reads the length from the lower 15 bits.
        if (rb > 0x7FFF) {
            freeTable();
            return nullptr;
        }
        rowBytes = int32_t(rb);
        // Adds the 40-byte header to the 72 of the plain record, then 4 bytes for each palette
        // entry or 12 for three colour masks. At 8 bits that is 112 + 1024 = 1136.
        size = 112 + (d <= 8 ? 4 << d : 0) + (d == 16 ? 12 : 0);
    }
    // Worked out before the mask region is added, so the recorded memory leaves the mask out.
    int64_t memory = size + (dib ? height * rowBytes : 0);
    if (flags & kOffscreenHasMask) size += int32_t(sizeof(RegionRef));
    Handle h = HandleNewClear(size);
    if (!h) {
        freeTable();
        return nullptr;
    }
    // Held locked while the tables and the bitmap are made, since r and info point into the record
    // throughout. The cleared memory also lets disposeOffscreenBitmap run on a half-filled record.
    HandleLock(h);
    auto* r = HandleAs<OffscreenBitmapRecord>(h);
    r->flags = flags;
    r->self = h.ref();
    r->memory = uint32_t(memory);
    r->left = bounds->left;
    r->top = bounds->top;
    r->right = bounds->right;
    r->bottom = bounds->bottom;
    r->rowBytes = uint16_t(rowBytes);
    r->limitMode = (limitMode == 0 || limitMode == 2) ? 1 : 0;
    r->depth = uint16_t(d);
    DrawingPort* port = PortCurrent();
    // Resolution in 16.16 dots per inch: that of the current port's device, or without a port 72
    // times the document's scale factor.
    Fixed res = port ? Fixed(PortDevice(port)->dpi) << 16 : FixedMultiply(72 << 16, geometryContext().documentScaleFactor());
    r->hRes = r->vRes = res;
    fixInnerAddresses(r);
    if (RegionRef* mask = offscreenMaskRegion(r)) {
        const RegionRef none{};
        std::memcpy(static_cast<void*>(mask), &none, sizeof none);  // at offset 70: unaligned
    }

    bool keptTable = false;
    // Such a bitmap gets a fixed palette of black then white and no colour table handle, so a
    // table passed in is disposed at the end.
    bool blackWhite = d == 1 && (flags & (kOffscreenBlackWhite | kOffscreenConverted));
    DibHeader* info = offscreenBitmapInfo(r);
    if (dib && d <= 8) {
        auto* entries = reinterpret_cast<uint8_t*>(info + 1);
        auto put = [&](int32_t i, uint32_t rgb) { std::memcpy(entries + 4 * i, &rgb, 4); };
        if (blackWhite) {
            put(0, 0x000000);
            put(1, 0xFFFFFF);
        } else {
            Handle own = table;
            if (!own) {
                // Without a table the colours of the current device are used, which is why
                // beginOffscreenPort makes its temporary device current before it creates the
                // bitmap.
                const auto& colours = DeviceCurrent()->colours;
                own = newColourTable(colours.data(), int32_t(colours.size()));
            }
            // True when the record now owns the caller's table, which stops the two cleanups below
            // from disposing it a second time.
            keptTable = own == table;
            r->colourTable = own.ref();
            r->ownsTable = own ? 1 : 0;
            // A longer table is cut to what the depth can index; after a shorter one the remaining
            // entries stay 0, which is black.
            int32_t n = std::min(colourTableCount(own), 1 << d);
            const auto* src = own ? HandleAs<uint32_t>(own) : nullptr;
            for (int32_t i = 0; i < n; ++i) put(i, src[i] & 0xFFFFFF);
        }
    }

    HBITMAP bitmap = 0;
    if (dib) {
        info->size = 40;
        info->width = int32_t(width);
        // A positive height means the rows are stored bottom up, so the first bytes belong to the
        // lowest row.
        info->height = int32_t(height);
        info->planes = 1;
        info->bitCount = uint16_t(d);
        info->compression = d == 16 ? 3 : 0;
        // With compression 3 the header is followed by three masks; these give 5 bits to red, 6 to
        // green and 5 to blue.
        if (d == 16) {
            uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
            std::memcpy(static_cast<void*>(info + 1), masks, sizeof masks);
        }
        // Dots per inch, rounded, to pixels per metre at 39.37 inches a metre: 72 gives 2835.
        int32_t ppm = int32_t((((int64_t(r->hRes) + 0x8000) >> 16) * 3937 + 50) / 100);
        info->xPelsPerMeter = info->yPelsPerMeter = ppm;
        void* bits = nullptr;
        bitmap = CreateDIBSection(0, info, kDibRgbColours, &bits);
        if (bitmap) r->bits = ObjectRefOf(bits, kBitsRefKind);
    } else {
        // An empty rectangle keeps a 1 x 1 bitmap behind it.
        int32_t w = std::max<int32_t>(int32_t(width), 1), hgt = std::max<int32_t>(int32_t(height), 1);
        bitmap = d == 1 ? CreateBitmap(w, hgt, 1, 1, nullptr) : CreateCompatibleBitmap(port ? port->dc : 0, w, hgt);
        BitmapDescription desc{};
        if (bitmap && GetObject(bitmap, int32_t(sizeof desc), &desc)) {
            // A device-dependent bitmap takes the form the system chose, so depth and row length
            // are read back from it and may differ from the depth asked for.
            r->depth = uint16_t(desc.planes * desc.bitsPixel);
            r->rowBytes = uint16_t(desc.widthBytes);
            r->memory += uint32_t(desc.height * desc.widthBytes + 24);
        }
    }
    if (!bitmap) {
        HandleUnlock(h);
        r->bitmap = 0;
        // Frees the record and any table it already owns; a table it had not taken over is
        // disposed on the next line.
        disposeOffscreenBitmap(h);
        if (table && !keptTable) HandleDispose(table);
        return nullptr;
    }
    r->bitmap = bitmap;
    // A 1-bit bitmap without a colour table is the one case left without the colour mark.
    if (!(r->depth == 1 && !r->colourTable)) r->rowBytes |= kRowBytesColour;
    r->fill = fillValue;
    r->background = colour ? *colour : offscreenDefaultColour();
    if (fill) fillOffscreenPixels(r);
    HandleUnlock(h);
    if (table && !keptTable) HandleDispose(table);
    return h;
}

OffscreenBitmap newOffscreenBitmap(uint16_t flags, const IntRect* bounds, uint8_t limitMode, Handle table,
                                   bool fill, uint16_t fillValue, const OffscreenColour* colour) {
    // Depth 0 asks for the screen's own depth. The flags are passed on with the depth filled in,
    // and the record stores them that way.
    if ((flags & kOffscreenDepthMask) == 0)
        flags |= uint16_t(((flags & kOffscreenDib) ? ScreenDibDepth() : ScreenDepth()) & kOffscreenDepthMask);
    OffscreenColour background = colour ? *colour : offscreenDefaultColour();
    if (flags & kOffscreenBlackWhite) {
        // Black and white bitmaps use their fixed palette, so the table is dropped here, and a
        // requested fill is made with the background colour instead of an index.
        if (table) HandleDispose(table);
        table = nullptr;
        fillValue = kFillBackground;
    }
    return createOffscreenBitmap(flags, bounds, limitMode, table, fill, fillValue, &background);
}

OffscreenBitmap newOffscreenBitmapLike(OffscreenBitmap source, const IntRect* bounds, uint8_t limitMode, bool fill) {
    OffscreenBitmapRecord* src = recordOf(source);
    if (!src) return nullptr;
    // src is still read after new handles have been allocated, so its record must not move
    // meanwhile.
    HandleLockScope lock(source);
    fixInnerAddresses(src);
    Handle table;
    if ((src->flags & kOffscreenDib) && src->depth <= 8) {
        // The palette is copied from the header because createOffscreenBitmap takes over the table
        // it gets; the source keeps its own. Pixels are not copied.
        if (DibHeader* info = offscreenBitmapInfo(src))
            table = newColourTable(reinterpret_cast<const uint32_t*>(info + 1), 1 << src->depth);
    } else if (src->colourTable) {
        Handle own = Handle::fromRef(src->colourTable);
        table = newColourTable(HandleAs<uint32_t>(own), colourTableCount(own));
    }
    OffscreenColour background = src->background;
    OffscreenBitmap h = createOffscreenBitmap(src->flags, bounds, limitMode, table, fill, src->fill, &background);
    if (OffscreenBitmapRecord* r = recordOf(h)) {
        // createOffscreenBitmap sets the resolution from the current port, so the source's values
        // are put in afterwards.
        r->keepColours = src->keepColours;
        r->hRes = src->hRes;
        r->vRes = src->vRes;
    }
    return h;
}

void disposeOffscreenBitmap(OffscreenBitmap h) {
    OffscreenBitmapRecord* r = recordOf(h);
    if (!r) return;
    // A table the record merely refers to is left alone.
    if (r->ownsTable && r->colourTable) HandleDispose(Handle::fromRef(r->colourTable));
    r->colourTable = 0;
    if (r->bits) {
        // Just the reference to the pixels is released; their memory belongs to the DIB section
        // and goes with DeleteObject below.
        if (void* bits = ObjectFromRefOfKind(r->bits, kBitsRefKind)) ObjectRefRelease(bits);
        r->bits = 0;
    }
    if (r->bitmap) DeleteObject(r->bitmap);
    r->bitmap = 0;
    // The mask offset is worked out afresh before it is used to find the region. The region is
    // then copied out, as it sits unaligned in the record.
    fixInnerAddresses(r);
    if (RegionRef* mask = offscreenMaskRegion(r)) {
        RegionRef held;
        std::memcpy(&held, static_cast<const void*>(mask), sizeof held);
        if (held.kind >= kRegionSystem && held.kind <= kRegionPath) disposeRegionRef(&held);
        r->maskRegion = 0;
    }
    HandleDispose(h);
}

OffscreenBitmapRecord* lockOffscreenBitmap(OffscreenBitmap h) {
    OffscreenBitmapRecord* r = recordOf(h);
    if (!r) return nullptr;
    // The lock is a flag, not a count: locking twice changes nothing, and the first unlock ends
    // it.
    if (r->locked) return r;
    HandleLock(h);
    r = recordOf(h);
    r->self = h.ref();
    r->locked = 1;
    fixInnerAddresses(r);
    return r;
}

void unlockOffscreenBitmap(OffscreenBitmap h) {
    OffscreenBitmapRecord* r = recordOf(h);
    if (!r || !r->locked) return;
    r->locked = 0;
    HandleUnlock(h);
}

namespace {

// Makes the bitmap the current drawing port over a rectangle (its bounds); false when a
// port is active already or the bitmap has no pixels.
bool startOffscreenPort(OffscreenBitmapRecord* r) {
    if (gPort.active || !r->bitmap) return false;
    gPort.dc = CreateCompatibleDC(0);
    if (!gPort.dc) return false;
    gPort.previousBitmap = SelectObject(gPort.dc, r->bitmap);
    gPort.port = PortNew(gPort.dc);
    // The bitmap is taken out of the device context before that is deleted, which leaves the
    // bitmap free to be selected or deleted later.
    if (!gPort.port) {
        SelectObject(gPort.dc, gPort.previousBitmap);
        DeleteDC(gPort.dc);
        gPort.dc = 0;
        return false;
    }
    PortGetCurrent(&gPort.previousPort);
    PortSetCurrent(gPort.port);
    // Acts on the port just made current. The bitmap's left and top become the coordinates of its
    // first pixel, so callers draw in the coordinates of the bounds.
    PortSetOrigin(r->left, r->top);
    IntRect bounds = offscreenBounds(r);
    ClipRect(&bounds);
    gPort.active = true;
    return true;
}

}  // namespace

void endOffscreenDrawing() {
    if (!gPort.active) return;
    // Order matters: the old port and device become current before the offscreen ones are
    // disposed, and the bitmap leaves the context before it is deleted. The bitmap stays locked
    // and is not disposed; that is up to the caller.
    PortSetCurrent(gPort.previousPort);
    PortDispose(gPort.port);
    SelectObject(gPort.dc, gPort.previousBitmap);
    DeleteDC(gPort.dc);
    DeviceSetCurrent(gPort.previousDevice);
    if (gPort.temporaryDevice) DeviceDispose(gPort.temporaryDevice);
    gPort = OffscreenPortState{};
}

OffscreenBitmapRecord* beginOffscreenDrawing(OffscreenBitmap h) {
    OffscreenBitmapRecord* r = lockOffscreenBitmap(h);
    if (!r) return nullptr;
    GraphicsDevice* device = DeviceCurrent();
    // A record is answered whether or not the port started, so a non-null result says that the
    // bitmap is locked, not that the current port changed.
    if (startOffscreenPort(r)) {
        gPort.previousDevice = device;
        PenSetStandardColor(kStandardBlack);
        PortSetStandardBackColor(kStandardWhite);
    }
    return r;
}

OffscreenBitmap beginOffscreenPort(uint16_t flags, Handle table, const IntRect* bounds, uint8_t limitMode,
                                   const OffscreenColour* colour) {
    if (gPort.active) {
        if (table) HandleDispose(table);
        return nullptr;
    }
    GraphicsDevice* previous = DeviceCurrent();
    GraphicsDevice* temporary = nullptr;
    int32_t depth = flags & kOffscreenDepthMask;
    if (depth != 0 && depth != ScreenDepth()) {
        // The colours are read now, while the table is still valid; newOffscreenBitmap takes it
        // over below.
        const uint32_t* colours = table ? HandleAs<uint32_t>(table) : nullptr;
        temporary = DeviceNew(depth, colours, colourTableCount(table));
        if (temporary) DeviceSetCurrent(temporary);
    }
    // Giving a colour has two effects: the bitmap is filled with it, and limit mode 1 with its
    // byte limit replaces the caller's mode.
    OffscreenBitmap h = newOffscreenBitmap(flags, bounds, colour ? 1 : limitMode, table, colour != nullptr,
                                           kFillBackground, colour);
    OffscreenBitmapRecord* r = h ? lockOffscreenBitmap(h) : nullptr;
    // Undoes everything on failure: the bitmap goes, and the previous device is current again
    // before the temporary one is disposed.
    if (!r || !startOffscreenPort(r)) {
        if (h) disposeOffscreenBitmap(h);
        DeviceSetCurrent(previous);
        if (temporary) DeviceDispose(temporary);
        return nullptr;
    }
    gPort.previousDevice = previous;
    gPort.temporaryDevice = temporary;
    gPort.bitmap = h;
    return h;
}

void scaleOffscreenBitmap(OffscreenBitmap h, Fixed s) {
    OffscreenBitmapRecord* r = recordOf(h);
    if (!r) return;
    auto scaled = [s](int16_t c) {
        // Scales about coordinate 1, which stays fixed, and rounds to the nearest whole number. At
        // 0.5, coordinate 101 becomes 100 * 0.5 + 1 = 51.
        Fixed v = FixedMultiply((Fixed(c) << 16) - kFixedOne, s) + kFixedOne;
        return int16_t((int64_t(v) + 0x8000) >> 16);
    };
    IntRect to{scaled(r->left), scaled(r->top), scaled(r->right), scaled(r->bottom)};
    IntRect from = offscreenBounds(r);
    // Limit mode 2 skips the byte limit, and no fill is needed since StretchBlt covers the whole
    // area. If this fails, the bitmap stays as it was.
    OffscreenBitmap fresh = newOffscreenBitmapLike(h, &to, 2, false);
    if (!fresh) return;
    r = recordOf(h);
    OffscreenBitmapRecord* n = recordOf(fresh);
    HDC src = CreateCompatibleDC(0), dst = CreateCompatibleDC(0);
    HGDIOBJ oldSrc = SelectObject(src, r->bitmap), oldDst = SelectObject(dst, n->bitmap);
    StretchBlt(dst, 0, 0, to.right - to.left, to.bottom - to.top, src, 0, 0, from.right - from.left,
               from.bottom - from.top, kSrcCopy);
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
    bool wasLocked = r->locked;
    // The lock is lifted for the exchange and taken again after it, when lockOffscreenBitmap also
    // renews self and the inner offsets.
    if (wasLocked) unlockOffscreenBitmap(h);
    r = recordOf(h);
    n = recordOf(fresh);
    // The bitmap and everything that describes it: the first 36 bytes, and the bitmap
    // information of device-independent bitmaps, which states the size too.
    uint8_t* a = reinterpret_cast<uint8_t*>(r);
    uint8_t* b = reinterpret_cast<uint8_t*>(n);
    std::swap_ranges(a, a + 36, b);
    if (r->flags & kOffscreenDib) {
        // Starts behind the mask region, so the mask's bytes stay with their own record. The
        // smaller handle size bounds the exchange.
        int32_t at = tailOffsetOfInfo(r->flags);
        std::swap_ranges(a + at, a + std::min(HandleSize(h), HandleSize(fresh)), b + at);
    }
    // Packed fields: swapped through copies, never bound by reference.
    const auto memory = r->memory;
    r->memory = n->memory;
    n->memory = memory;
    fixInnerAddresses(r);
    fixInnerAddresses(n);
    if (wasLocked) lockOffscreenBitmap(h);
    // fresh now holds the old, unscaled bitmap, so this frees that one, while h remains valid for
    // whoever keeps it.
    disposeOffscreenBitmap(fresh);
}

void invertOffscreenBits(OffscreenBitmap h) {
    OffscreenBitmapRecord* r = h ? lockOffscreenBitmap(h) : nullptr;
    if (!r) return;
    if (uint8_t* bits = offscreenBits(r)) {
        // Whole rows including their padding, with the colour mark masked out of rowBytes. In
        // palette bitmaps this flips the indices, not the colours; bitmaps without recorded pixels
        // stay unchanged.
        const int64_t bytes = int64_t(r->rowBytes & 0x7FFF) * (r->bottom - r->top);
        for (int64_t k = 0; k < bytes; ++k) bits[k] = uint8_t(~bits[k]);
    }
    unlockOffscreenBitmap(h);
}
