/*
 * Turns a box's picture into an offscreen bitmap and decides whether a bitmap already kept in the
 * box can serve again. choosePreviewUse goes through buildScreenPreview, which tries one
 * resolution after another with buildTransformedPicturePreview and buildPicturePreview, then
 * stores the result in the box with its reduction packed into displayState. The global
 * pictureReader is shared state: describePictureData fills it for one record and the measuring and
 * drawing code reads it, so a record must be described before it is used, and again after other
 * work on records. Places and scales are 16.16 values worked out in 64 bits, then held or refused
 * where 16-bit pixel bounds would overflow. A null bitmap means that no preview could be made.
 */
#include "pictures/boxes/picture_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "items/item_attributes.h"
#include "items/item_geometry_services.h"
#include "items/item_runaround.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "colour/colour_list.h"
#include "items/item_predicates.h"
#include "colour/item_colour_marks.h"
#include "colour/device_colours.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_colouring.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_step_pixels.h"
#include "pictures/boxes/tiff_preview.h"
#include "pictures/boxes/picture_type_tests.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/fixed_math.h"
#include "toolbox/graphics_device.h"
#include "toolbox/metafile.h"
#include "toolbox/object_refs.h"
#include "toolbox/regions.h"

// In bytes, 8 MiB at the start. buildPicturePreview reads it only when its memoryLimit argument is
// true, and refuses only what is larger: at 4 bytes a pixel, 2048 by 1024 is exactly the limit and
// passes.
uint32_t previewMemoryLimit = 8u << 20;
// Counts the builds that get past the size checks. Blank previews and builds that fail later are
// included; a hook's answer is not.
uint32_t picturePreviewsBuilt = 0;

namespace {

constexpr uint16_t kPreviewDepth = 32;
// The depth of 8 makes each pixel an index into the 256-entry table that the grey window builds.
constexpr uint16_t kGreyWindowFlags = kOffscreenDib | 8;
// The coarsest preview is made at a seventh of the view scale; buildScreenPreview also cuts a
// larger request down to this.
constexpr int32_t kMaxReduction = 7;
// A preview up to this size is accepted even when it takes more memory than the picture's own
// data.
constexpr int64_t kSmallPreviewBytes = 32768;

// Rounds 16.16 to the nearest whole number, halves upwards: 0x18000 (1.5) gives 2 and -0x8000
// (-0.5) gives 0.
int32_t roundFixed(int64_t v) { return int32_t((v + 0x8000) >> 16); }

// The handle still belongs to the content, so callers must not dispose of it. It is null for a box
// without picture content and for a picture whose data is not held in memory.
Handle dataOf(PictureBoxItem& box) {
    auto* content = dynamic_cast<PictureContent*>(box.content());
    return content ? content->data : Handle();
}

// One axis of a box filter: for each source pixel the output pixels it covers and by how
// much (in output pixels).
struct Cover {
    int32_t out;
    float weight;
};
// Each source pixel s spans s * step to (s + 1) * step on the output axis, and the weight is the
// overlap with each output pixel. From 2 pixels to 3 the step is 1.5: pixel 0 covers output 0 by 1
// and output 1 by 0.5, pixel 1 covers output 1 by 0.5 and output 2 by 1. The same rule serves
// reduction, where several source pixels share one output pixel.
std::vector<std::vector<Cover>> covers(int32_t source, int32_t target) {
    std::vector<std::vector<Cover>> c(static_cast<size_t>(source));
    const double step = double(target) / source;
    for (int32_t s = 0; s < source; ++s) {
        const double from = s * step, to = (s + 1) * step;
        for (int32_t o = int32_t(std::floor(from)); o < target && o < to; ++o) {
            const double w = std::min<double>(to, o + 1) - std::max<double>(from, o);
            if (w > 0) c[size_t(s)].push_back({o, float(w)});
        }
    }
    return c;
}

}  // namespace

// Scales the record's rows into the raster by area averaging, one source row at a time, so the
// whole picture is never held unpacked. The record must have been described beforehand, as the
// sizes and the pixel format come from pictureReader. They are copied because the description of
// the top row below goes through the same global.
void drawBitmapRecord(Handle record, Raster* raster, int32_t width, int32_t height) {
    const PictureReaderState s = pictureReader;
    if (s.pixelFormat == kPixelsUnsupported || s.width <= 0 || s.height <= 0) return;
    uint8_t table[3 * 256] = {};
    readPaletteRgb(record, table);
    const auto across = covers(s.width, width), down = covers(s.height, height);
    // Only the output rows that the current source row reaches are kept open: rows come
    // from the top, so a row above the first it reaches is finished.
    std::deque<std::vector<float>> open;
    // The output row that open.front() stands for. Opening, summing and finishing rows all count
    // from it, so it may advance only together with a pop, or while no row is open.
    int32_t base = 0;
    auto finishBefore = [&](int32_t upTo) {
        // Writes out and drops every output row above upTo. A row that was never opened is passed
        // over, so the raster keeps what it held there.
        for (; base < upTo; ++base) {
            if (open.empty()) continue;
            const std::vector<float>& sum = open.front();
            for (int32_t x = 0; x < width; ++x) {
                const float* a = &sum[size_t(x) * 4];
                if (a[3] <= 0) continue;
                // Dividing by the summed weight gives the mean colour even where an output pixel
                // was covered only in part, for instance when the data ends early. Without it such
                // pixels would come out too dark.
                auto channel = [&](int i) { return uint32_t(std::lround(a[i] / a[3])); };
                raster->setRaw(x, base, raster->rawOfRgb(channel(0) << 16 | channel(1) << 8 | channel(2)));
            }
            open.pop_front();
        }
    };
    std::vector<uint8_t> row(3 * size_t(s.width));
    int32_t pos = 0;
    // Sets pos to the top row. A pos of 0, here or after a row is read, ends the loop, and the
    // rows summed so far are still written.
    describePictureData(record, kDescribeTopRow, 0, &pos);
    for (int32_t y = 0; y < s.height && pos; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // The row is read before the test for coverage, because reading is what moves pos on to
        // the next row.
        readPictureRow(record, &pos, 0, -1, row.data());
        if (down[size_t(y)].empty()) continue;
        // Must come before new rows are opened: it brings base up to the first row this source row
        // reaches, so that v.out - base below is a valid index into open.
        finishBefore(down[size_t(y)].front().out);
        while (base + int32_t(open.size()) <= down[size_t(y)].back().out) open.emplace_back(size_t(width) * 4, 0.f);
        for (int32_t x = 0; x < s.width; ++x) {
            // Up to 8 bits per pixel the unpacked row holds one palette index a pixel; above that
            // it holds three colour bytes a pixel.
            const uint8_t* c = s.bitsPerPixel <= 8 ? table + 3 * row[size_t(x)] : row.data() + 3 * x;
            for (const Cover& v : down[size_t(y)])
                for (const Cover& h : across[size_t(x)]) {
                    float* a = &open[size_t(v.out - base)][size_t(h.out) * 4];
                    const float w = v.weight * h.weight;
                    a[0] += w * c[0], a[1] += w * c[1], a[2] += w * c[2], a[3] += w;
                }
        }
    }
    // The last rows have no later source row to push them out, so they are written here.
    finishBefore(height);
}

namespace {

// The offscreen format of a preview of the flags: a section of their depth (the preview
// depth for 0), with their mask bit.
uint16_t previewFormat(uint16_t flags) {
    // buildScreenPreview compares a kept preview's flags with this result, so whatever is dropped
    // here does not count as a difference of format.
    const uint16_t depth = (flags & kOffscreenDepthMask) ? uint16_t(flags & kOffscreenDepthMask) : kPreviewDepth;
    return uint16_t(kOffscreenDib | depth | (flags & (kOffscreenHasMask | kOffscreenBlackWhite)));
}

// Flags of a preview that keeps no colour table of its picture's.
constexpr uint16_t kNoOwnPreviewTable = 0x2C0;

// The picture's palette as an offscreen colour table (0x00RRGGBB entries), null when it
// has none.
Handle offscreenTableOfPicture(Handle record) {
    Handle own = pictureColourTable(Handle(), record, 0);
    if (!own) return Handle();
    const int32_t size = HandleSize(own);
    // The table stores its last index at offset 6, hence the + 1, after an 8-byte head and with 8
    // bytes an entry. The count is cut to what the handle really holds: 2056 bytes allow at most
    // 256 entries, whatever the stored number says.
    const int32_t n = size >= 8 ? std::min<int32_t>(recordGet16(*own + 6) + 1, (size - 8) / 8) : 0;
    std::vector<uint32_t> entries(size_t(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* e = *own + 8 + 8 * i;
        // Each channel is stored in 16 bits and only its high byte is kept, so 0x80FF becomes
        // 0x80.
        entries[size_t(i)] = uint32_t(recordGet16(e + 2) >> 8) << 16 | uint32_t(recordGet16(e + 4) >> 8) << 8 |
                             uint32_t(recordGet16(e + 6) >> 8);
    }
    // The picture's table was needed only for copying; the table returned is a new one.
    HandleDispose(own);
    return n > 0 ? newColourTable(entries.data(), n) : Handle();
}

Raster* rasterOf(OffscreenBitmap h) {
    auto* r = h ? HandleAs<OffscreenBitmapRecord>(h) : nullptr;
    return r ? BitmapRaster(HBITMAP(r->bitmap)) : nullptr;
}

// A metafile record played into a 32-bit raster over a background.
bool playOnto(Handle record, int32_t width, int32_t height, uint32_t background, Raster* into) {
    // The record states its own length in its first four bytes. The smaller of that and the
    // handle's size is used, so a record that claims too much is not read past its end.
    const int32_t length = std::min(HandleSize(record), int32_t(recordGet32(*record)));
    if (length <= kPictureFileHeaderAt) return false;
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    HDC dc = bitmap ? CreateCompatibleDC(0) : 0;
    bool played = false;
    if (dc) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        Raster* raster = BitmapRaster(bitmap);
        // The whole raster gets the background first, since pixels the metafile leaves alone must
        // show it: pictureMaskRegion tells them apart by that.
        raster->fillRaw(raster->rawOfRgb(background));
        MetafilePlay(dc, *record + kPictureFileHeaderAt, size_t(length - kPictureFileHeaderAt), SysRect{0, 0, width, height});
        *into = *raster;
        played = true;
        // The bitmap has to be out of the device context before it can be deleted. The caller's
        // raster is a copy, so it outlives the bitmap.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    if (bitmap) DeleteObject(bitmap);
    return played;
}

}  // namespace

// Finds what a metafile draws by playing it twice, over white and over black. A pixel equal in
// both was painted and belongs to the mask, while an untouched one reads 0xFFFFFF and 0 and is
// left out. A bitmap covers its whole rectangle, so it needs no playing. The caller owns the
// region; 0 means that none could be made.
HRGN pictureMaskRegion(int32_t width, int32_t height, Handle record) {
    if (!record || width <= 0 || height <= 0 || width > kPictureMaxSide || height > kPictureMaxSide) return 0;
    describePictureData(record, kDescribePicture, 0, nullptr);
    const bool bitmap = pictureReader.rowBytes > 0 || (*record)[12] == kPictureDataBitmap;
    if (bitmap) return CreateRectRgn(0, 0, width, height);
    Raster onWhite, onBlack;
    if (!playOnto(record, width, height, 0xFFFFFF, &onWhite) || !playOnto(record, width, height, 0, &onBlack)) return 0;
    HRGN mask = CreateRectRgn(0, 0, 0, 0);
    if (!mask) return 0;
    // Each row's runs of drawn pixels join the mask.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width;) {
            if (onWhite.rgb(x, y) != onBlack.rgb(x, y)) {
                ++x;
                continue;
            }
            // Joining a whole run at a time keeps the number of region operations far below one a
            // pixel. The end is exclusive, as in CreateRectRgn.
            int32_t end = x + 1;
            while (end < width && onWhite.rgb(end, y) == onBlack.rgb(end, y)) ++end;
            HRGN run = CreateRectRgn(x, y, end, y + 1);
            // A mask with a missing run would hide drawn pixels, so the partial one is given up
            // and the caller gets none.
            if (!run) {
                DeleteObject(mask);
                return 0;
            }
            CombineRgn(mask, mask, run, kCombineOr);
            DeleteObject(run);
            x = end;
        }
    return mask;
}

// Answers 0 with the extent or 1 when the box has no picture. The rectangle is read from the data
// once and kept in the box; only an empty one is read again, and that call overwrites
// pictureReader.
int16_t pictureExtentOfBox(PictureBoxItem& box, int16_t* extent) {
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!content || !content->hasPicture()) return 1;
    PictureRect& r = box.pictureRect;
    if (!(r.left < r.right && r.top < r.bottom) && content->data) {
        describePictureData(content->data, kDescribePicture, 0, nullptr);
        const int16_t* e = pictureReader.extent;
        r = PictureRect{e[1], e[0], e[3], e[2]};
    }
    if (extent) extent[0] = r.left, extent[1] = r.top, extent[2] = r.right, extent[3] = r.bottom;
    return 0;
}

namespace {
// The left and top edges are the box's plus the offsets, and the far edges follow from the extent
// times the scale. With the box at 10, an offset of 5, a width of 100 and a scale of 0x8000, the
// picture runs from 15 to 65. When the extent is unknown the box's own size stands in for it.
void placePictureInBox(PictureBoxItem& box, FixedRect* rect, bool scaled) {
    auto* content = dynamic_cast<PictureContent*>(box.content());
    FixedRect bounds;
    ItemGetBounds(&box, &bounds);
    // A box without an outline yet places the picture at the origin.
    if (bounds.top > bounds.bottom || bounds.left > bounds.right) bounds = FixedRect{0, 0, 0, 0};
    int16_t extent[4] = {};
    const bool known = pictureExtentOfBox(box, extent) == 0;
    // Widened to 64 bits before the shift, because an extent above 32767 would not fit a 16.16
    // value.
    const int64_t width = known ? int64_t(extent[2] - extent[0]) << 16 : int64_t(bounds.right) - bounds.left;
    const int64_t height = known ? int64_t(extent[3] - extent[1]) << 16 : int64_t(bounds.bottom) - bounds.top;
    const Fixed across = content && scaled ? content->scaleAcross : 0x10000;
    const Fixed down = content && scaled ? content->scaleDown : 0x10000;
    // A position past the 16.16 range becomes 0x7FFF0000.
    auto limit = [](int64_t v) { return v > 0x7FFF0000 || v < -0x7FFF0000 ? Fixed(0x7FFF0000) : Fixed(v); };
    auto place = [&](int64_t from, int64_t size, Fixed scale) { return limit(from + ((size * scale) >> 16)); };
    rect->left = limit(int64_t(bounds.left) + (content ? content->offsetAcross : 0));
    rect->top = limit(int64_t(bounds.top) + (content ? content->offsetDown : 0));
    rect->right = place(rect->left, width, across);
    rect->bottom = place(rect->top, height, down);
}
}  // namespace

// Takes the picture at its own scales; the function below takes it at full size with the same
// offsets.
void pictureRectInBox(PictureBoxItem& box, FixedRect* rect) { placePictureInBox(box, rect, true); }
void pictureBoundsOfBox(PictureBoxItem& box, FixedRect* bounds) { placePictureInBox(box, bounds, false); }

// Coordinates count from 1, in points and in pixels, so point 1 is pixel 1 at any resolution. At
// 0x20000 (double size) point 11 lies 10 points further on and becomes pixel 21.
void picturePixelRect(PictureBoxItem& box, IntRect* out, Fixed resolution) {
    FixedRect r;
    pictureRectInBox(box, &r);
    // Pixels past the 16-bit range are held at its ends, not wrapped round.
    auto pixel = [&](Fixed v) {
        const int64_t p = ((int64_t(resolution) * (int64_t(v) - 0x10000) / 0x10000 + 0x8000) >> 16) + 1;
        return int16_t(std::clamp<int64_t>(p, INT16_MIN, INT16_MAX));
    };
    *out = IntRect{pixel(r.left), pixel(r.top), pixel(r.right), pixel(r.bottom)};
    // A far side that falls before the near one is moved to the end of the range, so the rectangle
    // never has a negative width or height.
    if (out->right < out->left) out->right = 0x7FFF;
    if (out->bottom < out->top) out->bottom = 0x7FFF;
}

// Gives pixels per picture unit: a scale of 0x8000 with a size factor of 0x20000 at resolution
// 0x10000 gives 0x10000. Signs are dropped because a bitmap has no negative side, and the floor of
// 16 keeps a tiny scale from becoming 0.
bool previewScales(PictureBoxItem& box, Fixed resolution, uint16_t, bool withSizeFactors, Fixed* across, Fixed* down) {
    auto* content = dynamic_cast<PictureContent*>(box.content());
    Fixed a = content ? content->scaleAcross : 0x10000, d = content ? content->scaleDown : 0x10000;
    if (withSizeFactors && content) {
        a = FixedMultiply(a, content->sizeFactorAcross);
        d = FixedMultiply(d, content->sizeFactorDown);
    }
    *across = std::max<Fixed>(FixedMultiply(std::abs(a), resolution), 16);
    *down = std::max<Fixed>(FixedMultiply(std::abs(d), resolution), 16);
    return true;
}

namespace {

// Whether the box shows no background of its own: no colour, or a fill set to none (which
// keeps the colour it had).
bool showsNoBackground(const PictureBoxItem& box) { return box.field18Flag || box.backgroundColour == kNoColour; }

// What a plain preview lies on: the box's background colour at its shade, so that what the
// picture leaves undrawn shows the box as it is; the default (white) for the other modes,
// bilevel pictures, a box that shows no background and a colour that does not convert.
OffscreenColour previewBackground(PictureBoxItem& box, int16_t mode, int16_t kind) {
    // The conversion comes last in the test, so rgb is used further down only when it has been
    // filled.
    ColorRef rgb = 0;
    if (mode != kPreviewPlain || kind == kPictureColourBilevel || showsNoBackground(box) ||
        !convertColourForDrawing(nullptr, box.backgroundColour, box.backgroundShade, &rgb))
        return offscreenDefaultColour();
    // Multiplying by 257 spreads 8 bits over 16 exactly: 0xFF becomes 0xFFFF and 0 stays 0.
    return OffscreenColour{uint16_t(ColorRefRed(rgb) * 257), uint16_t(ColorRefGreen(rgb) * 257),
                           uint16_t(ColorRefBlue(rgb) * 257)};
}

}  // namespace

// Finds the record, puts it through the processing steps, measures it, draws it under the
// colouring and then applies what the mode asks for. A record passed in takes precedence over the
// box's own data, and the box's raster file is the last resort. The caller owns the bitmap
// returned.
OffscreenBitmap buildPicturePreview(PictureBoxItem& box, uint16_t flags, int16_t drawingOption, Fixed scaleAcross, Fixed scaleDown,
                                    int16_t mode, int16_t value, bool memoryLimit, const uint16_t* colour,
                                    int32_t shade, Handle record) {
    // A handler that marks the block as handled has the last word: if its result is no usable
    // bitmap, the answer is null and the preview is not built here instead.
    if (countHookHandlers(kHookPicturePreview) > 0) {
        PicturePreviewHookBlock block{};
        block.box = ObjectRefOf(&box);
        block.flags = flags;
        block.drawingOption = drawingOption;
        block.scaleAcross = scaleAcross, block.scaleDown = scaleDown;
        block.resolution = 0x10000;
        block.value = value;
        block.memoryLimit = memoryLimit ? 1 : 0;
        block.mode = mode;
        if (colour) std::copy(colour, colour + 3, block.colour);
        block.shade = shade;
        callHookHandlers(-1, kHookPicturePreview, &block, 0, nullptr);
        if (block.handled) {
            // A module's answer counts only when it is an offscreen bitmap's record.
            const Handle made = Handle::fromRef(block.result);
            const bool bitmap = made && HandleIsValid(made) && HandleSize(made) >= int32_t(sizeof(OffscreenBitmapRecord));
            return bitmap ? made : OffscreenBitmap();
        }
    }
    if (!record) record = dataOf(box);
    // A box whose picture lives in a raster file reads its preview from the file.
    Handle fromFile;
    if (!record) {
        Fixed dpiAcross = 0, dpiDown = 0;
        record = fromFile = rasterPreviewOfBox(box, scaleAcross, scaleDown, &dpiAcross, &dpiDown);
        // The scales are of 72-dpi pixels; the record's are finer.
        if (fromFile && dpiAcross > 0 && dpiDown > 0) {
            // A preview at 144 dpi has twice as many pixels across as one at 72, so a scale of 1.0
            // becomes 0.5 and the picture keeps its size.
            scaleAcross = FixedMulDiv(scaleAcross, 72 * 0x10000, dpiAcross);
            scaleDown = FixedMulDiv(scaleDown, 72 * 0x10000, dpiDown);
        }
    }
    if (!record) return OffscreenBitmap();
    // Frees the temporary records on every way out. After this point record may be either of them,
    // and the mask still needs it near the end, so neither may go earlier. The box's own data is
    // never put in a holder and so is not freed.
    struct DisposeFromFile {
        Handle h;
        ~DisposeFromFile() { HandleDisposeClear(&h); }
    } disposeFromFile{fromFile};
    // The preview shows the picture through its processing steps.
    DisposeFromFile disposeStepped{Handle()};
    if (auto* content = dynamic_cast<PictureContent*>(box.content()))
        if ((disposeStepped.h = applySteps(content->stepList(), record))) record = disposeStepped.h;
    pictureReader.lastPictureWasEps = isEpsPicture(&box) ? 1 : 0;
    // The steps may have replaced the record, so it is the one now in use that has to be
    // described.
    describePictureData(record, kDescribePicture, 0, nullptr);
    const int16_t kind = pictureReader.colourKind;
    // The kind is recorded only while none is known, so later builds leave the stored one as it
    // is.
    if (!(box.displayState & kDisplayKindKnown))
        box.displayState = uint16_t((box.displayState & ~kDisplayKindMask) | kDisplayKindKnown | (kind << kDisplayKindShift));
    const bool metafile = (*record)[12] == kPictureDataMetafile;
    const int16_t* e = pictureReader.extent;
    int64_t across = 1, down = 1;
    const int32_t extentWidth = e[2] - e[0], extentHeight = e[3] - e[1];
    if (extentWidth > 0 && extentHeight > 0) {
        // Rounded to the nearest pixel and at least 1: 300 units at 0x5555 give 100 pixels. A
        // picture with an empty extent keeps the 1 by 1 set above.
        across = std::max<int64_t>(1, (int64_t(extentWidth) * scaleAcross + 0x8000) >> 16);
        down = std::max<int64_t>(1, (int64_t(extentHeight) * scaleDown + 0x8000) >> 16);
    }
    // The sides are refused, not cut, past what a bitmap's 16-bit bounds hold.
    if (across > kPictureMaxSide || down > kPictureMaxSide) return OffscreenBitmap();
    const int32_t width = int32_t(across), height = int32_t(down);
    const IntRect bounds{0, 0, int16_t(width), int16_t(height)};
    const uint16_t depth = (flags & kOffscreenDepthMask) ? uint16_t(flags & kOffscreenDepthMask) : kPreviewDepth;
    const uint16_t made = previewFormat(flags);
    if (memoryLimit && pictureRowBytes(depth, width) * height > int64_t(previewMemoryLimit)) return OffscreenBitmap();
    ++picturePreviewsBuilt;
    // Both blank modes stop before any colouring starts. The second is blank only for a picture
    // whose kind is known; one of unknown kind is drawn in full.
    if (mode == kPreviewBlank || (mode == kPreviewBlankKnown && kind != kPictureColourUnknown))
        return newOffscreenBitmap(made, &bounds, 0, Handle(), true, kFillBackground, nullptr);

    // If a caller has already started the colouring it stays in charge. Only the call that
    // prepared it finishes it, on the failure path as well as after drawing.
    const bool preparing = !pictureColouring.running;
    if (preparing) preparePictureColouring(&box, record, mode == kPreviewThreshold ? kColourGreyAsBlackWhite : 0, true);
    // Paired with the call that passes false. Both ways out make that call before the colouring is
    // finished, and a new early return must do the same.
    if (mode == kPreviewThreshold) thresholdPictureColours(record, colour, shade, true);
    // An indexed preview takes the picture's colours as they are now coloured, unless the
    // screen shows them already: then it keeps the screen's (and is marked so).
    uint16_t format = made;
    Handle table;
    if (depth <= 8 && !(flags & kNoOwnPreviewTable)) {
        table = offscreenTableOfPicture(record);
        if (table && previewPaletteMatchesScreen(OffscreenBitmap(), table)) {
            HandleDisposeClear(&table);
            format |= kOffscreenConverted;
        }
    }
    const OffscreenColour background = previewBackground(box, mode, kind);
    OffscreenBitmap preview = newOffscreenBitmap(format, &bounds, 0, table, true, kFillBackground, &background);
    if (!preview) {
        if (mode == kPreviewThreshold) thresholdPictureColours(record, colour, shade, false);
        if (preparing) finishPictureColouring(record);
        return preview;
    }
    // The calls since the last description work on the same record and may have changed
    // pictureReader. The choice of drawing below and drawBitmapRecord both depend on it.
    describePictureData(record, kDescribePicture, 0, nullptr);
    Raster* raster = rasterOf(preview);
    if (raster && metafile) {
        HDC dc = CreateCompatibleDC(0);
        if (dc) {
            HGDIOBJ old = SelectObject(dc, HBITMAP(HandleAs<OffscreenBitmapRecord>(preview)->bitmap));
            const int32_t length = std::min(HandleSize(record), int32_t(recordGet32(*record)));
            // A metafile record that carries bitmap rows goes through the averaging filter; only
            // the others are played.
            if (pictureReader.rowBytes > 0) drawBitmapRecord(record, raster, width, height);
            else if (length > kPictureFileHeaderAt) MetafilePlay(dc, *record + kPictureFileHeaderAt, size_t(length - kPictureFileHeaderAt),
                              SysRect{0, 0, width, height});
            SelectObject(dc, old);
            DeleteDC(dc);
        }
    } else if (raster) {
        drawBitmapRecord(record, raster, width, height);
    }
    if (mode == kPreviewThreshold) thresholdPictureColours(record, colour, shade, false);
    if (preparing) finishPictureColouring(record);

    auto* r = HandleAs<OffscreenBitmapRecord>(preview);
    if (r->flags & kOffscreenHasMask) {
        // The mask of what the picture draws; without one the preview is drawn whole.
        HRGN region = kind == kPictureColourBilevel ? CreateRectRgn(0, 0, width, height)
                                                    : pictureMaskRegion(width, height, record);
        r = HandleAs<OffscreenBitmapRecord>(preview);
        // On success the region passes to the bitmap's record and must not be deleted here.
        // Otherwise it is deleted and the mask bit cleared, so that no one relies on a mask that
        // is not there.
        if (RegionRef* mask = region ? offscreenMaskRegion(r) : nullptr) {
            const RegionRef held{kRegionSystem, uint64_t(region)};
            std::memcpy(static_cast<void*>(mask), &held, sizeof held);
        } else {
            if (region) DeleteObject(region);
            r->flags &= uint16_t(~kOffscreenHasMask);
        }
    }
    // A preview whose depth the display adapts (0x400) is inverted by the display instead.
    if (mode == kPreviewInverted && raster && !(flags & kOffscreenDib)) {
        // Each channel c becomes 255 - c, so 0x102030 turns into 0xEFDFCF.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) raster->setRaw(x, y, raster->rawOfRgb(~raster->rgb(x, y) & 0xFFFFFF));
        r->flags |= kPreviewInvertedFlag;
    }
    if (mode == kPreviewGreyWindow && raster) {
        // A grey bitmap whose table is white inside the window around the colour's level.
        const uint32_t level = colour ? rgbGreyLevel(colour) : 0;
        const uint32_t e2 = uint32_t(std::max(shade, 0));
        // With a level of 0x8000 and a shade of 0x2000 the white entries run from 96 to 160. The
        // ends are held at 0 and 255, since the unsigned subtraction would wrap round when the
        // shade exceeds the level.
        const int32_t low = e2 >= level ? 0 : int32_t((level - e2) / 256);
        const int32_t high = int32_t(std::min<uint32_t>((level + e2) / 256, 255));
        std::vector<uint32_t> entries(256, 0);
        // Without a colour and with a shade of 0 there is no window, and the table stays black
        // throughout.
        if (shade != 0 || colour)
            for (int32_t i = low; i <= high; ++i) entries[size_t(i)] = 0xFFFFFF;
        Handle table = newColourTable(entries.data(), 256);
        OffscreenBitmap grey = newOffscreenBitmap(kGreyWindowFlags, &bounds, 0, table, false, 0, nullptr);
        Raster* to = rasterOf(grey);
        if (!to) {
            // The first preview has no other owner yet, so it is freed before the failure is
            // reported.
            disposeOffscreenBitmap(preview);
            return OffscreenBitmap();
        }
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t rgb = raster->rgb(x, y);
                const uint16_t c[3] = {uint16_t((rgb >> 16 & 0xFF) * 257), uint16_t((rgb >> 8 & 0xFF) * 257),
                                       uint16_t((rgb & 0xFF) * 257)};
                // The pixel stores its grey level as an index and the table decides between black
                // and white, so only the table depends on the window.
                to->setRaw(x, y, rgbGreyLevel(c) >> 8);
            }
        disposeOffscreenBitmap(preview);
        preview = grey;
    }
    return preview;
}

// Refuses a picture that would be less than 2 pixels wide or high. That test uses the content's
// scales alone, while the bitmap's sides also take in the size factors. No record is passed, so
// the box's own picture is used.
OffscreenBitmap buildTransformedPicturePreview(PictureBoxItem& box, uint16_t flags, Fixed resolution, int16_t option,
                                               int16_t mode, int16_t value, int32_t shade, bool memoryLimit) {
    IntRect pixels;
    picturePixelRect(box, &pixels, std::abs(resolution));
    if (pixels.right - pixels.left < 2 || pixels.bottom - pixels.top < 2) return OffscreenBitmap();
    Fixed across = 0, down = 0;
    previewScales(box, std::abs(resolution), flags, true, &across, &down);
    return buildPicturePreview(box, flags, option, across, down, mode, value, memoryLimit, nullptr, shade, Handle());
}

// Tells whether a background painted into a preview will match the same colour painted on the
// screen. Above 8 bits the answer is yes without a conversion; below that the nearest palette
// entry must be the colour itself.
bool colourShowsExactly(int16_t colour, Fixed shade) {
    const GraphicsDevice* screen = DeviceScreen();
    if (screen->depth > 8) return true;
    ColorRef rgb = 0;
    if (!convertColourForDrawing(nullptr, colour, shade, &rgb)) return false;
    const uint32_t wanted = uint32_t(ColorRefRed(rgb)) << 16 | uint32_t(ColorRefGreen(rgb)) << 8 | ColorRefBlue(rgb);
    // The screen shows the nearest of its colours.
    uint32_t nearest = 0;
    int64_t best = INT64_MAX;
    for (uint32_t c : screen->colours) {
        const int64_t dr = int64_t(c >> 16 & 0xFF) - (wanted >> 16 & 0xFF), dg = int64_t(c >> 8 & 0xFF) - (wanted >> 8 & 0xFF),
                      db = int64_t(c & 0xFF) - (wanted & 0xFF);
        const int64_t d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, nearest = c & 0xFFFFFF;
    }
    // The check of best matters for an empty palette: nearest would still be 0 and black would
    // seem to match.
    return best != INT64_MAX && nearest == wanted;
}

// Entries are compared one by one in order, because the pixels are indexes: the same colours in
// another order would show wrongly. A 1-bit screen matches without a comparison and one deeper
// than 8 bits never does. A table passed in takes precedence over the preview's own.
bool previewPaletteMatchesScreen(OffscreenBitmap preview, Handle table) {
    const GraphicsDevice* screen = DeviceScreen();
    if (screen->depth == 1) return true;
    if (screen->depth > 8) return false;
    if (preview) {
        const auto* r = HandleAs<OffscreenBitmapRecord>(preview);
        if (r->depth != screen->depth) return false;
        if (r->depth > 8 || !r->colourTable) return true;
        if (!table) table = Handle::fromRef(r->colourTable);
    }
    if (!table || !HandleIsValid(table)) return false;
    const int32_t n = colourTableCount(table);
    if (n != int32_t(screen->colours.size())) return false;
    const uint32_t* entries = HandleAs<uint32_t>(table);
    for (int32_t i = 0; i < n; ++i)
        if ((entries[i] & 0xFFFFFF) != (screen->colours[size_t(i)] & 0xFFFFFF)) return false;
    return true;
}

uint16_t screenPreviewFlags() { return uint16_t(kOffscreenDib | kPreviewDepth); }

uint16_t previewFlagsForBox(PictureBoxItem& box) {
    constexpr uint16_t kOneBitPreview = 0x1041, kOneBitMasked = 0x1141;
    // A preview already kept decides the flags, so that the request which follows finds its format
    // unchanged and reuses it.
    if (box.screenPreview) return HandleAs<OffscreenBitmapRecord>(box.screenPreview)->flags;
    const uint16_t screen = screenPreviewFlags();
    const int16_t kind = pictureDisplayKind(box);
    if (kind == kPictureColourBilevel) return uint16_t((screen & kOffscreenDib) | kOneBitPreview);
    // A picture of unknown kind (a metafile) is masked unless it lies on a background the
    // preview can show as it is drawn. Previews of other kinds are turned by the canvas,
    // not in their bitmap, so they leave no corners a mask would have to hide.
    ItemColourOverride override{};
    const bool mask = (box.pictureFlags & kPictureFlag14) ||
                      (kind == kPictureColourUnknown &&
                       (showsNoBackground(box) || !isActivePictureBox(&box) ||
                        itemColourOverride(&box, &override) || !colourShowsExactly(box.backgroundColour, box.backgroundShade)));
    if (screen & kOffscreenDib) return uint16_t(screen | (mask ? kOffscreenHasMask : 0));
    return mask ? kOneBitMasked : kOneBitPreview;
}

// Sets the flags in every case, and usePreview only when a preview is there. During a drag nothing
// is built and whatever the box already holds is used. Otherwise both reductions are passed as -1,
// which allows a single try at full view resolution. The flags are then read back from the bitmap,
// as its mask may have been dropped.
void choosePreviewUse(PictureBoxItem& box, uint16_t* flags, bool* usePreview, Fixed viewScale, bool placeholder,
                      bool dragging) {
    *flags = previewFlagsForBox(box);
    *usePreview = false;
    if (placeholder) return;
    if (dragging) {
        *usePreview = screenPreviewReduction(box) != 0;
    } else if (buildScreenPreview(box, viewScale, *flags, -1, -1, 2, 1)) {
        *usePreview = true;
        *flags = HandleAs<OffscreenBitmapRecord>(box.screenPreview)->flags;
    }
    // Marks the preview as taken: until the bit is cleared, buildScreenPreview will not replace
    // it.
    if (*usePreview) box.displayState |= kPreviewInUse;
}

// 0 means that no reduction is recorded; otherwise it is the number the view scale was divided by.
int32_t screenPreviewReduction(const PictureBoxItem& box) { return (box.displayState & kReductionMask) >> kReductionShift; }

// Makes sure the box holds a preview in the wanted format, trying each reduction up to
// maxReduction until one succeeds. A reduction of 0 or less means starting at 1, and a
// maxReduction of 0 or less allows only the first try.
bool buildScreenPreview(PictureBoxItem& box, Fixed viewScale, uint16_t flags, int32_t reduction, int32_t maxReduction,
                        int16_t value, int16_t dataMode) {
    const bool given = reduction > 0;
    if (!given) reduction = 1;
    reduction = std::min(reduction, kMaxReduction);
    if (maxReduction <= 0) maxReduction = reduction;
    if (box.screenPreview && screenPreviewReduction(box)) {
        const bool inUse = box.displayState & kPreviewInUse;
        // A smaller reduction is finer, so one kept at 2 serves a request for 3, while one kept at
        // 3 is rebuilt for a request for 2. One in use is considered at any reduction.
        if (inUse || screenPreviewReduction(box) <= reduction) {
            auto* r = HandleAs<OffscreenBitmapRecord>(box.screenPreview);
            // The screen-colours mark is the preview's own, not a format asked for.
            if ((r->flags & ~(kPreviewInvertedFlag | kOffscreenConverted)) == previewFormat(flags)) {
                // No picture is described on this way out, so the colour kind is set here from the
                // kept bitmap.
                pictureReader.colourKind = r->depth > 1 || r->colourTable ? kPictureColourTable : kPictureColourGrey;
                return true;
            }
            // A preview in use is not thrown away, so the caller hears that the wanted format is
            // not to be had.
            if (inUse) return false;
        }
        discardScreenPreview(box, false);
    }
    const Handle data = dataOf(box);
    // Only data held by the content counts, so a picture known just by its file ends here. An
    // unsuitable earlier preview has already been discarded by then.
    if (!data) return false;
    int16_t extent[4] = {};
    // A box drawn through its transform, a preview with a mask and a box in an anchored
    // group are made at the first reduction whatever their size.
    const bool checkSize = !given && dataMode == 1 && !(flags & kOffscreenHasMask) && !needsComplexDrawing(&box) &&
                           !isAnchoredItem(topmostParent(&box));
    if (checkSize) pictureExtentOfBox(box, extent);
    const uint16_t depth = (flags & kOffscreenDepthMask) ? uint16_t(flags & kOffscreenDepthMask) : kPreviewDepth;
    for (int32_t i = reduction; i <= kMaxReduction && i <= maxReduction; ++i) {
        const Fixed resolution = viewScale / i;
        if (checkSize) {
            Fixed across = 0, down = 0;
            previewScales(box, resolution, flags, true, &across, &down);
            // Uses the same scales as the build that follows, so the size is judged before
            // anything is drawn.
            const int64_t w = roundFixed(int64_t(extent[2] - extent[0]) * across);
            const int64_t h = roundFixed(int64_t(extent[3] - extent[1]) * down);
            const int64_t bytes = pictureRowBytes(depth, w) * h;
            // Example: 400 by 300 pixels at 4 bytes take 480000 bytes, too many for a picture of
            // 200000 bytes of data. At reduction 2 the preview takes 120000 and is made, if
            // maxReduction allows it.
            if (bytes > kSmallPreviewBytes && bytes > HandleSize(data)) continue;
        }
        OffscreenBitmap preview =
            buildTransformedPicturePreview(box, flags, resolution, 0, kPreviewPlain, value, 0, dataMode == 1);
        // A build that fails, for instance on the memory limit, may still succeed at the next,
        // coarser reduction.
        if (!preview) continue;
        box.screenPreview = preview;
        // The box now owns the bitmap. The old reduction bits are cleared before the new ones are
        // set, and the preview starts as not in use; choosePreviewUse marks it later.
        box.displayState = uint16_t((box.displayState & ~(kReductionMask | kCoarserThanAsked | kPreviewInUse)) |
                                    (i << kReductionShift) | (i != reduction ? kCoarserThanAsked : 0));
        return true;
    }
    return false;
}
