#include "items/spread_page_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_table_queries.h"
#include "colour/device_colours.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_type_settings.h"
#include "document/page_setup_values.h"
#include "document/print_layout_type.h"
#include "document/ruler_guides.h"
#include "geometry/fixed_values.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/spread_extents.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "toolbox/alerts.h"
#include "toolbox/files.h"
#include "toolbox/fixed_math.h"
#include "toolbox/raster.h"
#include "pictures/boxes/picture_images.h"
#include "pictures/boxes/picture_import.h"

namespace {

constexpr double kFixedUnit = 65536.0;

CanvasRect canvasRect(const FixedRect& r) {
    return {r.left / kFixedUnit, r.top / kFixedUnit, r.right / kFixedUnit, r.bottom / kFixedUnit};
}

// A hairline lies on the middle of its device pixel, so that it covers it whole.
double onPixel(double at, double pixel) { return pixel > 0 ? (std::floor(at / pixel) + 0.5) * pixel : at; }

// The 0..1 fall of the shadow over its width: smooth, full next to the page, none at the end.
double shadowFall(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1 - t * t * (3 - 2 * t);
}

}  // namespace

SpreadDisplayFlags spreadDisplayFlags(DocumentRecord& document) {
    SpreadDisplayFlags f;
    f.guidesInFront = (document.settings.layoutFlags & kGuidesInFrontFlag) != 0;
    const LayoutTypeSettings* merged = mergeDocumentChangeFlags(document);
    if (!merged) return f;
    const uint8_t first = merged->flags0, second = merged->flags1;
    const uint8_t style = merged->flags2[kFrameStyleByte - 2];
    f.noMargins = (first & kNoMarginsFlag) != 0;
    f.noShadow = (first & kNoShadowFlag) != 0;
    f.noSpreadFrame = (first & kNoSpreadFrameFlag) != 0;
    f.noPageFrames = (second & kNoPageFramesFlag) != 0;
    f.frameEdgesOnly = style == kFrameStyleEdges;
    f.edgeFill = (first & kEdgeFillFlags) == kEdgeFillFlags;
    return f;
}

bool pageMarginRect(const DocumentRecord& document, const SpreadRecord& spread, int16_t index,
                    const PageSetupValues* setup, FixedRect* out) {
    FixedRect page;
    if (!out || !spreadPageRect(document, spread, index, &page)) return false;
    Fixed left = setup ? setup->left : 0, right = setup ? setup->right : 0;
    const Fixed top = setup ? setup->top : 0, bottom = setup ? setup->bottom : 0;
    if ((document.settings.layoutFlags & kFacingPagesFlag) && index + 1 < spreadPageCount(spread)) std::swap(left, right);
    *out = {saturateToFixed(int64_t{page.top} + top), saturateToFixed(int64_t{page.left} + left),
            saturateToFixed(int64_t{page.bottom} - bottom), saturateToFixed(int64_t{page.right} - right)};
    return out->right > out->left && out->bottom > out->top;
}

const PageSetupValues* layoutPageValues(const DocumentRecord& document, PageSetupValues* storage) {
    if (const PageSetupValues* values = printLayoutPage(document.documentId)) return values;
    if (!storage) return nullptr;
    *storage = defaultPrintLayoutPage();
    return storage;
}

bool spreadPagesRect(const DocumentRecord& document, const SpreadRecord& spread, FixedRect* out) {
    bool any = false;
    FixedRect all{};
    for (int16_t i = 0; i < spreadPageCount(spread); ++i) {
        FixedRect page;
        if (!spreadPageRect(document, spread, i, &page)) continue;
        if (!any) all = page;
        all = {std::min(all.top, page.top), std::min(all.left, page.left), std::max(all.bottom, page.bottom),
               std::max(all.right, page.right)};
        any = true;
    }
    if (any && out) *out = all;
    return any;
}

namespace {

// Where a spread's content extents are measured from: the top-left corner of its bounds,
// or (0, 0) for a spread without bounds of its own.
FixedPoint spreadContentOrigin(const SpreadRecord& spread) {
    FixedRect b;
    itemBounds(spread, &b);
    return hasBounds(b) ? FixedPoint{b.left, b.top} : FixedPoint{0, 0};
}

}  // namespace

namespace {

// The spread's background slots, one a page, kept only while its pages are those they
// were asked for: each slot holds the key of its page's entry, which moves with the entry.
// Pages moved, inserted or deleted, or put back by undo, leave keys that no longer match,
// and every page is then given a new key and asked again. Keys are unique to this program
// run, so a page's entry copied into another spread matches no slot there.
void keepBackgroundSlotsOfPages(SpreadRecord& spread) {
    static uint32_t lastKey = 0;
    const int16_t pages = std::max<int16_t>(spreadPageCount(spread), 0);
    bool same = spread.pageBackgrounds.size() == size_t(pages);
    for (int16_t i = 0; same && i < pages; ++i) {
        const uint32_t key = spreadPageEntry(spread, i)->backgroundKey;
        same = key != 0 && spread.pageBackgrounds[size_t(i)].key == key;
    }
    if (same) return;
    spread.pageBackgrounds.assign(size_t(pages), PageBackgroundSlot{});
    for (int16_t i = 0; i < pages; ++i) {
        if (++lastKey == 0) ++lastKey;
        spreadPageEntry(spread, i)->backgroundKey = lastKey;
        spread.pageBackgrounds[size_t(i)].key = lastKey;
    }
}

// Where a page's background may paint, in whole points: the page grown by a point on
// every side, made whole and moved a point right and down, so that a tiled picture runs
// two points past the page's right and bottom edges. False when a side does not fit the
// 16-bit rectangle.
bool pageBackgroundClip(const FixedRect& page, IntRect* out) {
    FixedRect grown = page;
    RectInset(&grown, -kFixedOne, -kFixedOne);
    auto fits = [](Fixed f) {
        const int64_t whole = (int64_t{f} + 0x8000) >> 16;
        return whole >= INT16_MIN && whole <= INT16_MAX;
    };
    if (!fits(grown.left) || !fits(grown.top) || !fits(grown.right) || !fits(grown.bottom)) return false;
    RectToIntRect(grown, out);
    return IntRectOffset(out, 1, 1);
}

// A small picture repeated into a tile of at least kTileSide pixels along each side it
// is tiled on, so that a page takes a few hundred copies at most, not millions. Tiled
// from the same corner, its copies cover what the picture's own copies cover.
std::shared_ptr<Raster> widenedTile(std::shared_ptr<Raster> picture, int16_t tiling) {
    constexpr int32_t kTileSide = 256;
    const int32_t w = picture->width(), h = picture->height();
    const bool across = tiling == 0 || tiling == 1, down = tiling == 0 || tiling == 2;
    const int32_t kw = across && w < kTileSide ? (kTileSide + w - 1) / w : 1;
    const int32_t kh = down && h < kTileSide ? (kTileSide + h - 1) / h : 1;
    if (kw == 1 && kh == 1) return picture;
    const int64_t width = int64_t{w} * kw, height = int64_t{h} * kh;
    if (!Raster::fits(width, height, 32)) return picture;
    auto tile = std::make_shared<Raster>(int32_t(width), int32_t(height), 32);
    if (!tile->valid()) return picture;
    for (int32_t y = 0; y < tile->height(); ++y)
        for (int32_t x = 0; x < tile->width(); ++x) tile->setRaw(x, y, tile->rawOfRgb(picture->rgb(x % w, y % h)));
    return tile;
}

// Hook 357 for a page whose slot is not filled yet.
void askBackgroundPicture(const LentObjectRef& spreadRef, int16_t index, PageBackgroundSlot& slot) {
    Handle pathBuffer = HandleNewClear(kBackgroundPathBytes);
    if (!pathBuffer) return;
    PageBackgroundPictureBlock block{};
    block.spread = spreadRef.ref();
    block.page = index;
    block.tiling = kPresetBackgroundTiling;
    block.byPath = 1;
    block.path = pathBuffer.ref();
    callHookHandlers(kHookAllModules, kHookPageBackgroundPicture, &block, 0, nullptr);
    std::shared_ptr<Raster> image;
    int16_t status = 0;
    if (block.answer && block.byPath) {
        // The handler's text, cut at the buffer's end whatever it wrote.
        std::string path;
        if (HandleSize(pathBuffer) >= kBackgroundPathBytes) {
            const char* text = reinterpret_cast<const char*>(*pathBuffer);
            path.assign(text, strnlen(text, kBackgroundPathBytes - 1));
        }
        image = path.empty() ? nullptr : readBackgroundPictureFile(path.c_str());
        if (image) {
            status = kBackgroundFileStatus;
        } else {
            block.failed = 1;
            callHookHandlers(kHookAllModules, kHookPageBackgroundPicture, &block, 0, nullptr);
            ShowErrorMessage(kBackgroundFileMessage);
        }
    } else if (block.answer) {
        const Handle given = Handle::fromRef(block.picture);
        if (HandleIsValid(given)) image = std::shared_ptr<Raster>(drawPictureScaled(given));
        if (image) status = kBackgroundGivenStatus;
    }
    HandleDispose(pathBuffer);
    if (image && !(image->width() > 0 && image->height() > 0)) image.reset();
    if (image) image = widenedTile(std::move(image), block.tiling);
    slot.state = image ? 2 : 1;
    slot.status = status;
    slot.tiling = block.tiling;
    slot.image = std::move(image);
}

}  // namespace

void drawPageBackgrounds(RenderCanvas& canvas, DocumentRecord& document, SpreadRecord& spread) {
    const LayoutTypeSettings* merged = mergeDocumentChangeFlags(document);
    if (!merged || !(merged->flags1 & kPageBackgroundsFlag)) return;
    const bool pictures = countHookHandlers(kHookPageBackgroundPicture) > 0;
    const bool colours = countHookHandlers(kHookPageBackgroundColour) > 0;
    const LentObjectRef spreadRef(&spread);
    // A layout that scrolls over its spreads' extents fills its pages only as far as the
    // spread's content reaches, and a unit beyond.
    int32_t w = 0, h = 0;
    const bool limited = (merged->flags0 & kScrollExtentFlags) && apiScrollExtent(&spread, &w, &h, kFixedOne, 0) == 0;
    const FixedPoint origin = spreadContentOrigin(spread);
    keepBackgroundSlotsOfPages(spread);
    for (int16_t i = 0; i < spreadPageCount(spread); ++i) {
        FixedRect page;
        if (!spreadPageRect(document, spread, i, &page)) continue;
        IntRect clip;
        if (!pageBackgroundClip(page, &clip)) continue;
        if (limited) {
            // Within the clip's own sides, so that the limits fit its 16 bits.
            const int64_t right = ((int64_t{origin.h} + 0x8000) >> 16) + w + 1;
            const int64_t bottom = ((int64_t{origin.v} + 0x8000) >> 16) + h + 1;
            clip.right = int16_t(std::clamp<int64_t>(right, clip.left, clip.right));
            clip.bottom = int16_t(std::clamp<int64_t>(bottom, clip.top, clip.bottom));
        }
        if (clip.right <= clip.left || clip.bottom <= clip.top) continue;
        PageBackgroundSlot& slot = spread.pageBackgrounds[size_t(i)];
        if (slot.state == 0 && pictures) askBackgroundPicture(spreadRef, i, slot);
        const std::shared_ptr<Raster> picture = slot.state == 2 ? slot.image : nullptr;
        CanvasStateGuard guard(&canvas);
        canvas.clipRect({double(clip.left), double(clip.top), double(clip.right), double(clip.bottom)});
        if ((!picture || slot.tiling != 0) && colours) {
            PageBackgroundColourBlock block{};
            block.spread = spreadRef.ref();
            block.page = i;
            block.colour = kPresetBackgroundColour;
            block.shade = kFixedOne;
            callHookHandlers(kHookAllModules, kHookPageBackgroundColour, &block, 0, nullptr);
            if (block.answer) {
                const int16_t colour = block.colour;
                const Fixed shade = block.shade;
                const DocumentIndex index =
                    documentTableBuilt() ? documentTable().documentIndexOfId(document.documentId) : kNoDocument;
                ColourTable* table = index >= 0 ? colourTableOfDocument(index) : nullptr;
                std::unique_ptr<DeviceColour> c(table ? deviceColourInOutputSpace(table, colour, shade, kFixedOne) : nullptr);
                if (c) canvas.fillRect(canvasRect(page), {c->red, c->green, c->blue, c->alpha});
            }
        }
        // Tiled from the page's own corner, cut by the clip.
        if (picture) tilePicture(canvas, *picture, canvasRect(page), slot.tiling);
    }
}

void tilePicture(RenderCanvas& canvas, const Raster& picture, const CanvasRect& rect, int16_t tiling) {
    const double w = picture.width(), h = picture.height();
    if (!(w > 0 && h > 0) || !(rect.right > rect.left && rect.bottom > rect.top)) return;
    const int64_t across = tiling == 0 || tiling == 1 ? int64_t((rect.right - rect.left) / w) : 0;
    const int64_t down = tiling == 0 || tiling == 2 ? int64_t((rect.bottom - rect.top) / h) : 0;
    // Only the cells the clip shows are drawn: a tiny picture over a large page makes
    // millions of cells, of which a window shows a few.
    int64_t firstColumn = 0, lastColumn = across, firstRow = 0, lastRow = down;
    CanvasRect clip{};
    if (canvas.clipBounds(&clip)) {
        firstColumn = std::max<int64_t>(0, int64_t(std::floor((clip.left - rect.left) / w)));
        lastColumn = std::min<int64_t>(across, int64_t(std::floor((clip.right - rect.left) / w)));
        firstRow = std::max<int64_t>(0, int64_t(std::floor((clip.top - rect.top) / h)));
        lastRow = std::min<int64_t>(down, int64_t(std::floor((clip.bottom - rect.top) / h)));
    }
    for (int64_t row = firstRow; row <= lastRow; ++row)
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            const double x = rect.left + double(column) * w, y = rect.top + double(row) * h;
            canvas.drawRaster(picture, {x, y, x + w, y + h});
        }
}

std::shared_ptr<Raster> readBackgroundPictureFile(const char* path) {
    // Larger files are no page background.
    constexpr int32_t kMostBytes = 64 << 20;
    constexpr size_t kFileHeader = 14, kPlaceableHeader = 22;
    constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
    int16_t ref = 0;
    if (!path || FileOpenPath(path, false, &ref) != noErr) return nullptr;
    int32_t size = 0;
    std::vector<uint8_t> bytes;
    if (FileGetSize(ref, &size) == noErr && size > 0 && size <= kMostBytes) {
        bytes.resize(size_t(size));
        int32_t count = size;
        if (FileReadAt(ref, 0, &count, bytes.data()) != noErr || count != size) bytes.clear();
    }
    FileClose(ref);
    Handle data;
    auto u16 = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    if (bytes.size() > kFileHeader && bytes[0] == 'B' && bytes[1] == 'M') {
        // The pixels stand where the file header says, which may be past the colour table;
        // a file that gives no place has them right behind it.
        const size_t bitsAt = size_t(u16(10)) | size_t(u16(12)) << 16;
        if (bitsAt > kFileHeader && bitsAt < bytes.size())
            data = pictureDataFromDib(bytes.data() + kFileHeader, bitsAt - kFileHeader, bytes.data() + bitsAt,
                                      bytes.size() - bitsAt, 0);
        else
            data = pictureDataFromPackedDib(bytes.data() + kFileHeader, bytes.size() - kFileHeader);
    } else if (bytes.size() > kPlaceableHeader &&
               (uint32_t(u16(0)) | uint32_t(u16(2)) << 16) == kPlaceableKey) {
        const int32_t width = int32_t(int16_t(u16(10))) - int16_t(u16(6));
        const int32_t height = int32_t(int16_t(u16(12))) - int16_t(u16(8));
        const int32_t inch = u16(14);
        if (width > 0 && height > 0 && inch > 0)
            data = pictureDataFromMetafile(bytes.data() + kPlaceableHeader, bytes.size() - kPlaceableHeader, inch, width,
                                           height);
    }
    if (!data) return nullptr;
    std::shared_ptr<Raster> image(drawPictureScaled(data));
    HandleDispose(data);
    return image;
}

void drawSpreadEdgeFill(RenderCanvas& canvas, SpreadRecord& spread, const CanvasRect& clip) {
    int32_t w = 0, h = 0;
    if (apiScrollExtent(&spread, &w, &h, kFixedOne, 0) != 0) return;
    FixedRect b;
    itemBounds(spread, &b);
    // From the spread's origin, and within the clip.
    const double left = b.left / kFixedUnit, top = b.top / kFixedUnit;
    const double right = std::max(left + w, clip.left), below = std::max(top + h, clip.top);
    if (right < clip.right) canvas.fillRect({right, clip.top, clip.right, clip.bottom}, kPasteboardColour);
    if (below < clip.bottom) canvas.fillRect({clip.left, below, std::min(right, clip.right), clip.bottom}, kPasteboardColour);
}

void drawSpreadFrame(RenderCanvas& canvas, const CanvasRect& clip, double pixel) {
    // Inset by a pixel on both axes, each line on the middle of the pixel inside the edge.
    const double right = clip.right - pixel - pixel / 2, bottom = clip.bottom - pixel - pixel / 2;
    const double left = clip.left + pixel, top = clip.top + pixel;
    if (right <= left || bottom <= top) return;
    canvas.drawHairline(right, top, right, bottom, kPasteboardColour);
    canvas.drawHairline(left, bottom, right, bottom, kPasteboardColour);
}

void drawPageShadow(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread, double pixel) {
    FixedRect pages;
    if (!(pixel > 0) || !spreadPagesRect(document, spread, &pages)) return;
    const CanvasRect r = canvasRect(pages);
    CanvasColour colour = kPasteboardColour;
    colour.alpha = kShadowOpacity;
    // The fall across an edge, and over each corner's squares by their distance from the
    // corner's point (at dx, dy squares from the corner's top left): the same for every
    // page and scale, so worked out once.
    struct Fades {
        double edge[kShadowPixels];
        double corners[3][kShadowPixels * kShadowPixels];
    };
    static const Fades fades = [] {
        Fades f{};
        for (int s = 0; s < kShadowPixels; ++s) f.edge[s] = shadowFall((s + 0.5) / kShadowPixels);
        const double points[3][2] = {{0, kShadowPixels}, {0, 0}, {kShadowPixels, 0}};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < kShadowPixels; ++j)
                for (int i = 0; i < kShadowPixels; ++i) {
                    const double d = std::hypot(i + 0.5 - points[k][0], j + 0.5 - points[k][1]);
                    f.corners[k][j * kShadowPixels + i] = d < kShadowPixels ? shadowFall(d / kShadowPixels) : 0;
                }
        return f;
    }();
    // The shadow stands off the page by half its width at the top right and bottom left,
    // where it fades in over a corner of its own width.
    const double width = kShadowPixels * pixel, offset = width / 2;
    const double edgeTop = std::min(r.top + offset + width, r.bottom), edgeLeft = std::min(r.left + offset + width, r.right);
    // A scroll redraws a thin band: the shadow's pieces the clip leaves out are not drawn.
    CanvasRect clip{};
    const bool clipped = canvas.clipBounds(&clip);
    auto shows = [&](const CanvasRect& p) {
        return !clipped || (p.left < clip.right && p.right > clip.left && p.top < clip.bottom && p.bottom > clip.top);
    };
    // The right edge, and the bottom edge: each one drawing of its fall.
    const CanvasRect right{r.right, edgeTop, r.right + width, r.bottom}, bottom{edgeLeft, r.bottom, r.right, r.bottom + width};
    if (r.bottom > edgeTop && shows(right)) canvas.fillCoverage(right, kShadowPixels, 1, fades.edge, colour);
    if (r.right > edgeLeft && shows(bottom)) canvas.fillCoverage(bottom, 1, kShadowPixels, fades.edge, colour);
    const CanvasRect corners[3] = {{r.right, edgeTop - width, r.right + width, edgeTop},
                                   {r.right, r.bottom, r.right + width, r.bottom + width},
                                   {edgeLeft - width, r.bottom, edgeLeft, r.bottom + width}};
    for (int k = 0; k < 3; ++k)
        if (shows(corners[k])) canvas.fillCoverage(corners[k], kShadowPixels, kShadowPixels, fades.corners[k], colour);
}

void drawPageFrame(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread, int16_t index,
                   double pixel, bool edgesOnly) {
    FixedRect page;
    if (!spreadPageRect(document, spread, index, &page)) return;
    const CanvasRect r = canvasRect(page);
    // The frame lies on the pixels just outside the page, so that the page keeps its own.
    const double left = onPixel(r.left - pixel / 2, pixel), top = onPixel(r.top - pixel / 2, pixel);
    const double right = onPixel(r.right + pixel / 2, pixel), bottom = onPixel(r.bottom + pixel / 2, pixel);
    canvas.drawHairline(left, top, right, top, kPageFrameColour);
    canvas.drawHairline(left, top, left, bottom, kPageFrameColour);
    if (edgesOnly) return;
    canvas.drawHairline(right, top, right, bottom, kPageFrameColour);
    canvas.drawHairline(left, bottom, right, bottom, kPageFrameColour);
}

void drawPageFrames(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread, double pixel,
                    bool edgesOnly) {
    for (int16_t i = 0; i < spreadPageCount(spread); ++i) drawPageFrame(canvas, document, spread, i, pixel, edgesOnly);
}

void drawPageGuides(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread, int16_t index,
                    const PageSetupValues* setup, Fixed viewScale, bool noMargins) {
    FixedRect page, margin;
    const double scale = viewScale / kFixedUnit;
    if (!(scale > 0) || !spreadPageRect(document, spread, index, &page) ||
        !pageMarginRect(document, spread, index, setup, &margin))
        return;
    const double pixel = 1 / scale;
    const CanvasRect p = canvasRect(page), m = canvasRect(margin);
    if (!noMargins) {
        // The four lines that join the margin rectangle's sides, each across the page.
        const double left = onPixel(m.left, pixel), right = onPixel(m.right, pixel);
        const double top = onPixel(m.top, pixel), bottom = onPixel(m.bottom, pixel);
        canvas.drawHairline(left, p.top, left, p.bottom, kMarginGuideColour);
        canvas.drawHairline(right, p.top, right, p.bottom, kMarginGuideColour);
        canvas.drawHairline(p.left, top, p.right, top, kMarginGuideColour);
        canvas.drawHairline(p.left, bottom, p.right, bottom, kMarginGuideColour);
    }
    const int32_t n = setup ? setup->columns : 1;
    if (n < 2) return;
    const double gutter = std::max<Fixed>(setup->gutter, 0) / kFixedUnit;
    const double column = (m.right - m.left - gutter * (n - 1)) / n;
    // A gutter of more than 3 pixels shows both of its sides.
    const bool farSide = gutter * scale > 3;
    double x = m.left;
    for (int32_t c = 1; c < n; ++c) {
        x += column;
        canvas.drawHairline(onPixel(x, pixel), p.top, onPixel(x, pixel), p.bottom, kMarginGuideColour);
        x += gutter;
        if (farSide) canvas.drawHairline(onPixel(x, pixel), p.top, onPixel(x, pixel), p.bottom, kMarginGuideColour);
    }
}
