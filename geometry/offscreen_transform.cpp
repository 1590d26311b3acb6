// Offscreen bitmaps transformed through matrices.
#include "geometry/offscreen_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/region_ref.h"
#include "toolbox/bitmaps.h"
#include "toolbox/drawing_port.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"

namespace {

// Maps an offscreen bitmap through a matrix by walking the target's pixels and looking each one up
// in the source through the inverse matrix. transformOffscreenBitmap does the work: it finds the
// target area, makes a bitmap for it, fills that and resamples into it, then either hands the
// bitmap back or copies it onto a port band after band. The other two entries call it, and one of
// them adds a copy into another pixel format. The program-wide byte limit, the current port and
// the source's lock are changed on the way, so each return has to come at a point where they are
// restored.
constexpr uint32_t kBandByteLimit = 100000;
constexpr int16_t kModeDither = 0x40;
constexpr uint16_t kTargetFormatKeep = 0x02C0;  // flags that stand in for the converted bit

OffscreenBitmapRecord* recordOf(OffscreenBitmap h) { return h ? HandleAs<OffscreenBitmapRecord>(h) : nullptr; }

// Keeps the high byte of each 16-bit component: red 0xFFFF, green 0x8000 and blue 0 give 0xFF8000.
uint32_t rgbOf(const OffscreenColour& c) {
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

// The matrix as doubles, read through transformPoint so that every kind means what it does
// for points: x' = a x + c y + tx, y' = b x + d y + ty.
DoubleMatrix doubleOf(const FixedMatrix& m) {
    // transformPoint takes v before h. The images of the origin and of one unit along each axis
    // are enough: with a scale of 2 and a shift of 10 along x, o.h is 10 and x.h is 12, so a is 2
    // and tx is 10.
    const FixedPoint o = transformPoint(0, 0, &m), x = transformPoint(0, kFixedOne, &m),
                     y = transformPoint(kFixedOne, 0, &m);
    auto d = [](Fixed f) { return f / 65536.0; };
    return DoubleMatrix{d(x.h - o.h), d(x.v - o.v), d(y.h - o.h), d(y.v - o.v), d(o.h), d(o.v)};
}

// Divides by the determinant, so the caller must have refused zero. For x' = 2x + 10, a becomes
// 0.5 and tx becomes -5, and page x 12 leads back to 1.
DoubleMatrix inverseOf(const DoubleMatrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    DoubleMatrix i{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
    i.tx = -(i.a * m.tx + i.c * m.ty);
    i.ty = -(i.b * m.tx + i.d * m.ty);
    return i;
}

bool isEmpty(const IntRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that do not meet give crossed edges, not a zeroed result, so the answer must pass
// isEmpty before its size is used.
IntRect intersect(const IntRect& a, const IntRect& b) {
    return IntRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
}

// The whole-pixel rectangle that holds the transformed bounds.
bool transformedBounds(const OffscreenBitmapRecord* r, const FixedMatrix& m, IntRect* out) {
    // FixedRect lists top before left, while the IntRect written below lists left before top.
    const FixedRect from{Fixed(r->top) << 16, Fixed(r->left) << 16, Fixed(r->bottom) << 16, Fixed(r->right) << 16};
    FixedRect to;
    transformRectBounds(&to, from, m);
    // Rounds outwards so that partly covered edge pixels belong to the area: 1.25 to 3.5 becomes 1
    // to 4.
    const double bounds[4] = {std::floor(to.left / 65536.0), std::floor(to.top / 65536.0), std::ceil(to.right / 65536.0),
                              std::ceil(to.bottom / 65536.0)};
    // Record coordinates are 16 bits wide. An area beyond them is refused instead of wrapping
    // round, and *out stays untouched.
    for (double b : bounds)
        if (b < INT16_MIN || b > INT16_MAX) return false;
    *out = IntRect{int16_t(bounds[0]), int16_t(bounds[1]), int16_t(bounds[2]), int16_t(bounds[3])};
    return true;
}

// Writes the source, mapped through the inverse, into the part `area` (page pixels) of the
// target raster, whose first pixel stands at (area.left, area.top). Pixels whose centres
// fall outside the source are left as they are.
void resample(const Raster& src, const IntRect& srcBounds, Raster* dst, const IntRect& area, const DoubleMatrix& inverse,
              int16_t scaleOption) {
    // With equal depth and palette a stored pixel value means the same on both sides and is copied
    // as it is; otherwise it goes through RGB and is matched in the target.
    const bool sameFormat = src.depth() == dst->depth() && src.palette() == dst->palette();
    // Raw values of 8 bits or fewer are not blended; such sources take the nearest pixel even when
    // smoothing is asked for.
    const bool smooth = scaleOption == kResampleSmooth && src.depth() > 8;
    const int32_t w = src.width(), h = src.height();
    // The area can be shorter than the raster, as it is for a last band, so both limits apply.
    for (int32_t y = 0; y < area.bottom - area.top && y < dst->height(); ++y) {
        for (int32_t x = 0; x < area.right - area.left && x < dst->width(); ++x) {
            // Centres lie at halves: with area.left 10, column 0 stands for page x 10.5. Taking
            // srcBounds off the mapped position turns it into an index into the source raster.
            const double cx = area.left + x + 0.5, cy = area.top + y + 0.5;
            const double sx = inverse.a * cx + inverse.c * cy + inverse.tx - srcBounds.left;
            const double sy = inverse.b * cx + inverse.d * cy + inverse.ty - srcBounds.top;
            // Written as a negated test so that a NaN is skipped as well.
            if (!(sx >= 0 && sy >= 0 && sx < w && sy < h)) continue;
            const int32_t px = int32_t(sx), py = int32_t(sy);
            if (!smooth) {
                dst->setRaw(x, y, sameFormat ? src.raw(px, py) : dst->rawOfRgb(src.rgb(px, py)));
                continue;
            }
            // Bilinear between the pixel centres around the point, clamped at the edges.
            const double fx = std::clamp(sx - 0.5, 0.0, double(w - 1)), fy = std::clamp(sy - 0.5, 0.0, double(h - 1));
            // Source centres lie at halves too, hence the 0.5 taken off above: sx 2.75 gives fx
            // 2.25, so x0 is 2, u is 0.25, and pixel 2 weighs three quarters against one quarter
            // for pixel 3. At the last column x1 equals x0, which keeps the read inside the
            // raster.
            const int32_t x0 = int32_t(fx), y0 = int32_t(fy), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const double u = fx - x0, v = fy - y0;
            const uint32_t c[4] = {src.rgb(x0, y0), src.rgb(x1, y0), src.rgb(x0, y1), src.rgb(x1, y1)};
            uint32_t out = 0;
            // Blends blue, green and red separately, at shifts 0, 8 and 16.
            for (int shift = 0; shift <= 16; shift += 8) {
                auto at = [&](int i) { return double((c[i] >> shift) & 0xFF); };
                const double value = (at(0) * (1 - u) + at(1) * u) * (1 - v) + (at(2) * (1 - u) + at(3) * u) * v;
                out |= uint32_t(std::lround(value)) << shift;
            }
            dst->setRaw(x, y, dst->rawOfRgb(out));
        }
    }
}

// The pixels of the rectangle whose centres lie in the region, as a system region.
HRGN regionOfPixels(const IntRect& area, uint16_t kind, uint64_t clip) {
    // A system region is copied, not passed through, so the caller owns the result for either kind
    // and can delete it without touching the clip. This copy is not cut to the area.
    if (kind == kRegionSystem) {
        HRGN copy = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(copy, static_cast<HRGN>(clip), static_cast<HRGN>(clip), kCombineCopy);
        return copy;
    }
    const RegionRef ref{kind, clip};
    HRGN out = CreateRectRgn(0, 0, 0, 0), run = CreateRectRgn(0, 0, 0, 0);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        int32_t start = -1;
        for (int32_t x = area.left; x <= area.right; ++x) {
            // Column 3 is tested at 3.5, which is 0x38000 in 16.16 form.
            const FixedPoint centre{(y << 16) + 0x8000, (x << 16) + 0x8000};
            const bool inside = x < area.right && regionRefContainsPoint(&centre, &ref);
            if (inside && start < 0) start = x;
            if (!inside && start >= 0) {
                // One scratch region is reshaped for each horizontal stretch and merged into the
                // result. Its right edge x is exclusive, since x is the first column outside.
                SetRectRgn(run, start, y, x, y + 1);
                CombineRgn(out, out, run, kCombineOr);
                start = -1;
            }
        }
    }
    DeleteObject(run);
    return out;
}

// A given colour wins. Without one, a fill value with its top bit set, such as kFillBackground,
// selects the record's background colour; a lower value is a raw pixel value, cut to the raster's
// pixel bits.
void fillWith(Raster* raster, const OffscreenColour* colour, const OffscreenBitmapRecord* r) {
    if (colour) raster->fillRaw(raster->rawOfRgb(rgbOf(*colour)));
    else if (r->fill & 0x8000) raster->fillRaw(raster->rawOfRgb(rgbOf(r->background)));
    else raster->fillRaw(r->fill & raster->rawMask());
}

// The mask region held in a record, by value (the record keeps it unaligned).
RegionRef maskOf(OffscreenBitmapRecord* r) {
    RegionRef held;
    // Copies the reference alone, not the region behind it, so code that stores it in a second
    // record must clear the first.
    if (RegionRef* at = offscreenMaskRegion(r)) std::memcpy(&held, static_cast<const void*>(at), sizeof held);
    return held;
}
// Has no effect on a record without a mask part. A reference held there before is overwritten, and
// its region is not deleted.
void setMaskOf(OffscreenBitmapRecord* r, const RegionRef& mask) {
    if (RegionRef* at = offscreenMaskRegion(r)) std::memcpy(static_cast<void*>(at), &mask, sizeof mask);
}

}  // namespace

OffscreenBitmap transformOffscreenBitmap(OffscreenBitmap h, DrawingPort* dest, const FixedMatrix* m,
                                         int16_t scaleOption, const OffscreenColour* colour, uint16_t clipKind,
                                         uint64_t clip, int16_t mode, bool whole, bool fill) {
    FixedMatrix inverseFixed;
    // These refusals come before the lock, so they return without going through finish.
    if (!recordOf(h) || !m || !invertMatrix(m, &inverseFixed)) return nullptr;
    const DoubleMatrix forward = doubleOf(*m);
    // inverseOf divides by this determinant, so it is tested in doubles too and not just by
    // invertMatrix.
    if (forward.a * forward.d - forward.b * forward.c == 0) return nullptr;
    const DoubleMatrix inverse = inverseOf(forward);
    // A kind outside this range means no clip, and clip is then not looked at.
    const bool clipped = clipKind >= kRegionSystem && clipKind <= kRegionPath;
    // Read before locking, so that finish leaves a bitmap locked if the caller already had it
    // locked.
    const bool wasLocked = recordOf(h)->locked;
    OffscreenBitmapRecord* r = lockOffscreenBitmap(h);
    auto finish = [&](OffscreenBitmap answer) {
        if (!wasLocked) unlockOffscreenBitmap(h);
        return answer;
    };

    IntRect area;
    if (!transformedBounds(r, *m, &area)) return finish(nullptr);
    IntRect clipBounds;
    if (clipped && regionRefBounds(clipKind, clip, &clipBounds)) area = intersect(area, clipBounds);
    DrawingPort* previousPort = PortCurrent();
    const uint32_t realLimit = offscreenByteLimit();
    bool lowered = false;
    if (!whole) {
        DrawingPort* port = dest ? dest : previousPort;
        if (!port) return finish(nullptr);
        if (dest) PortSetCurrent(dest);
        // ClipGet is asked while dest is the current port, which is why the port is switched just
        // for this question. The box then spares resampling pixels that the port would cut off.
        HRGN visible = CreateRectRgn(0, 0, 0, 0);
        ClipGet(visible);
        SysRect box{};
        GetRgnBox(visible, &box);
        DeleteObject(visible);
        if (dest) PortSetCurrent(previousPort);
        area = intersect(area, IntRect{int16_t(std::max(box.left, INT16_MIN)), int16_t(std::max(box.top, INT16_MIN)),
                                       int16_t(std::min(box.right, INT16_MAX)), int16_t(std::min(box.bottom, INT16_MAX))});
        // This test must stay ahead of the lowering below: a return after that point would leave
        // the small cap in force for the whole program.
        if (isEmpty(area)) return finish(nullptr);
        // A program limit at or below the band cap is kept, so banding does not raise it.
        if (realLimit > kBandByteLimit) {
            setOffscreenByteLimit(kBandByteLimit);
            lowered = true;
        }
    }
    if (isEmpty(area)) return finish(nullptr);

    // The band: full height first, halved while it cannot be made.
    const int32_t fullHeight = area.bottom - area.top;
    int32_t bandHeight = fullHeight;
    OffscreenBitmap band = nullptr;
    for (;;) {
        const IntRect bandRect{area.left, area.top, area.right, int16_t(area.top + bandHeight)};
        // A whole bitmap gets a single attempt, with fill passed on as its limit mode; a band uses
        // mode 1, which obeys the byte limit. Creation is asked to fill the pixels when no colour
        // is given; with a colour, fillWith does it below.
        band = newOffscreenBitmapLike(h, &bandRect, whole ? uint8_t(fill) : uint8_t(1), colour == nullptr);
        if (band || whole) break;
        // Halves with rounding up: 25 goes to 13, then 7, 4, 2, 1 and at last 0.
        if (bandHeight > 2) bandHeight = (bandHeight + 1) & ~1;
        bandHeight /= 2;
        if (bandHeight == 0) {
            // Height 0 means that not even one row could be made. Clearing lowered along with the
            // retry makes a second failure end the loop.
            if (!lowered || offscreenByteLimit() != kBandByteLimit) break;
            // The cap of bands may be below what the program allows: one last try at it.
            setOffscreenByteLimit(realLimit);
            lowered = false;
            bandHeight = 1;
        }
    }
    // Restored whether or not a band was made, and before the returns that follow.
    setOffscreenByteLimit(realLimit);
    if (!band) return finish(nullptr);
    r = recordOf(h);
    OffscreenBitmapRecord* b = lockOffscreenBitmap(band);
    Raster* source = BitmapRaster(r->bitmap);
    Raster* target = BitmapRaster(b->bitmap);
    if (!source || !target) {
        unlockOffscreenBitmap(band);
        disposeOffscreenBitmap(band);
        return finish(nullptr);
    }
    const IntRect sourceBounds = offscreenBounds(r);
    const RegionRef sourceMask = maskOf(r);
    HRGN transformedMask = 0;
    // The mask is carried along for transparent mode, compared with the dither bit taken out. The
    // new region is this function's to delete unless it is handed to the result.
    if (sourceMask.kind == kRegionSystem && (mode & ~kModeDither) == kModeTransparent) {
        transformedMask = RegionTransform(static_cast<HRGN>(sourceMask.region), 0, 0, &forward, &inverse);
    }

    if (whole) {
        if (colour) fillWith(target, colour, b);
        resample(*source, sourceBounds, target, area, inverse, scaleOption);
        // The result's record takes the region over, so it is not deleted on this path.
        if (transformedMask) setMaskOf(b, RegionRef{kRegionSystem, transformedMask});
        if (clipped) {
            // Only the clip's area remains; the rest is background.
            HRGN keep = regionOfPixels(area, clipKind, clip);
            // Uses the record's background colour even where its fill is a raw pixel value.
            const uint32_t background = target->rawOfRgb(rgbOf(colour ? *colour : b->background));
            for (int32_t y = area.top; y < area.bottom; ++y)
                for (int32_t x = area.left; x < area.right; ++x)
                    if (!PtInRegion(keep, x, y)) target->setRaw(x - area.left, y - area.top, background);
            DeleteObject(keep);
        }
        unlockOffscreenBitmap(band);
        return finish(band);
    }

    if (dest) PortSetCurrent(dest);
    // A clip takes the place of the transformed mask, which serves only when there is no clip.
    // mask may therefore be the same region as transformedMask, and the clean-up compares the two
    // to avoid deleting one region twice.
    HRGN mask = clipped ? regionOfPixels(area, clipKind, clip) : transformedMask;
    // One bitmap serves every band. With 100 rows and a band height of 13, the bands start at 0,
    // 13 and so on up to 91, and the last holds 9 rows.
    for (int32_t top = area.top; top < area.bottom; top += bandHeight) {
        const IntRect part{area.left, int16_t(top), area.right, int16_t(std::min<int32_t>(top + bandHeight, area.bottom))};
        // resample skips pixels outside the source, so without a fresh fill the previous band
        // would show through there.
        fillWith(target, colour, b);
        resample(*source, sourceBounds, target, part, inverse, scaleOption);
        const IntRect from{0, 0, int16_t(part.right - part.left), int16_t(part.bottom - part.top)};
        HRGN rect = mask ? 0 : CreateRectRgn(part.left, part.top, part.right, part.bottom);
        PortCopyBits(b->bitmap, &from, &part, int16_t(mode & ~kModeDither), mask ? mask : rect);
        if (rect) DeleteObject(rect);
    }
    if (dest) PortSetCurrent(previousPort);
    if (mask && mask != transformedMask) DeleteObject(mask);
    if (transformedMask) DeleteObject(transformedMask);
    unlockOffscreenBitmap(band);
    disposeOffscreenBitmap(band);
    return finish(nullptr);
}

OffscreenBitmap transformOffscreenBitmapThroughRegion(OffscreenBitmap h, DrawingPort* dest, const FixedMatrix* m,
                                                      int16_t scaleOption, const OffscreenColour* colour, HRGN region,
                                                      int16_t mode, bool whole, bool fill) {
    return transformOffscreenBitmap(h, dest, m, scaleOption, colour, region ? kRegionSystem : kRegionNone, region, mode,
                                    whole, fill);
}

OffscreenBitmap transformOffscreenBitmapTo(OffscreenBitmap h, const FixedMatrix* m, int16_t scaleOption,
                                           uint16_t flags, const OffscreenColour* colour, uint16_t clipKind,
                                           uint64_t clip, bool disposeSource, bool fillMode) {
    OffscreenBitmapRecord* r = recordOf(h);
    if (!r) return nullptr;
    // Nothing is copied to a port by the call below, since whole is true; the mode just decides
    // whether the mask region is transformed along.
    const int16_t mode = (flags & kOffscreenHasMask) ? kModeTransparent : kModeSrcCopy;
    // Worked out before the source may be disposed of. In another format the first result is an
    // intermediate, so it is made without the limit mode.
    const bool sameFormat = (flags & kOffscreenFormatBits) == (r->flags & kOffscreenFormatBits);
    OffscreenBitmap result = transformOffscreenBitmap(h, nullptr, m, scaleOption, colour, clipKind, clip, mode, true,
                                                      fillMode && sameFormat);
    // Happens on failure as well, so with disposeSource the caller must not use h again once its
    // record was found. r is dead from here on.
    if (disposeSource) disposeOffscreenBitmap(h);
    if (!result) return nullptr;
    OffscreenBitmapRecord* made = recordOf(result);
    if ((made->flags & kOffscreenFormatBits) == (flags & kOffscreenFormatBits)) return result;

    // Another format: the result is copied into a bitmap of the target's format.
    const uint16_t target = (flags & kTargetFormatKeep) ? flags : uint16_t(flags | kOffscreenConverted);
    // Bounds and background are copied out before the next bitmap is made, so they do not depend
    // on the record's address.
    const IntRect bounds = offscreenBounds(made);
    OffscreenColour background = colour ? *colour : made->background;
    // The new bitmap becomes the current port, which makes it the target of the PortCopyBits below
    // until endOffscreenDrawing.
    OffscreenBitmap converted = beginOffscreenPort(target, nullptr, &bounds, 0, &background);
    if (!converted) {
        disposeOffscreenBitmap(result);
        return nullptr;
    }
    made = lockOffscreenBitmap(result);
    // The source rectangle counts from the bitmap's own corner and the target one uses its bounds:
    // bounds of 10, 20, 60, 50 give 0, 0, 50, 30.
    const IntRect from{0, 0, int16_t(bounds.right - bounds.left), int16_t(bounds.bottom - bounds.top)};
    PortCopyBits(made->bitmap, &from, &bounds, kModeSrcCopy, 0);
    endOffscreenDrawing();
    OffscreenBitmapRecord* into = lockOffscreenBitmap(converted);
    into->keepColours = made->keepColours;
    if (flags & kOffscreenHasMask) {
        const RegionRef mask = maskOf(made);
        if (mask.kind == kRegionSystem) {
            // The reference moves from one record to the other. Clearing the old one matters
            // because that bitmap is disposed of just below and must not still name the region.
            setMaskOf(into, mask);
            setMaskOf(made, RegionRef{});
        }
    }
    unlockOffscreenBitmap(converted);
    unlockOffscreenBitmap(result);
    disposeOffscreenBitmap(result);
    return converted;
}
