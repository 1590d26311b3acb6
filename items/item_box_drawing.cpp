#include "items/item_box_drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/layout_view.h"
#include "geometry/offscreen_bitmap.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_preview.h"
#include "toolbox/bitmaps.h"
#include "toolbox/metafile.h"

namespace {

constexpr double kFixedUnit = 65536.0;
constexpr uint32_t kSourceCopy = 0x00CC0020;

// The picture of a picture box: its screen preview, cut to the box, drawn as a recorded
// picture of one stretched bitmap over the part of the box that the picture covers.
void drawPicturePreview(PictureBoxItem& box, const FixedRect& bounds, const LayoutView& view, RenderDevice& device) {
    if (!box.content()->hasPicture()) return;
    uint16_t flags = 0;
    bool usePreview = false;
    choosePreviewUse(box, &flags, &usePreview, view.viewScale(), false, false);
    if (!usePreview) return;
    struct InUse {
        PictureBoxItem& box;
        ~InUse() { box.displayState &= uint16_t(~kPreviewInUse); }
    } inUse{box};
    auto* r = HandleAs<OffscreenBitmapRecord>(box.screenPreview);
    const Raster* raster = BitmapRaster(HBITMAP(r->bitmap));
    if (!raster || !raster->valid()) return;
    FixedRect at;
    pictureRectInBox(box, &at);
    const FixedRect shown{std::max(at.top, bounds.top), std::max(at.left, bounds.left),
                          std::min(at.bottom, bounds.bottom), std::min(at.right, bounds.right)};
    if (shown.right <= shown.left || shown.bottom <= shown.top || at.right <= at.left || at.bottom <= at.top) return;
    // The part of the preview that the box shows, in the preview's pixels.
    const int32_t w = raster->width(), h = raster->height();
    auto across = [&](Fixed v) { return int32_t(std::lround(double(v - at.left) / (at.right - at.left) * w)); };
    auto down = [&](Fixed v) { return int32_t(std::lround(double(v - at.top) / (at.bottom - at.top) * h)); };
    const int32_t sx = across(shown.left), sy = down(shown.top);
    const int32_t sw = std::max(1, across(shown.right) - sx), sh = std::max(1, down(shown.bottom) - sy);
    // A 24-bit bitmap of those pixels, bottom row first.
    const int32_t rowBytes = (sw * 24 + 31) / 32 * 4;
    std::vector<uint8_t> dib(sizeof(DibHeader) + size_t(rowBytes) * sh, 0);
    DibHeader info{};
    info.size = sizeof(DibHeader), info.width = sw, info.height = sh, info.planes = 1, info.bitCount = 24;
    writeRecord(info, dib.data(), false);
    for (int32_t y = 0; y < sh; ++y) {
        uint8_t* row = dib.data() + sizeof(DibHeader) + size_t(sh - 1 - y) * rowBytes;
        for (int32_t x = 0; x < sw; ++x) {
            const uint32_t rgb = raster->rgb(std::min(sx + x, w - 1), std::min(sy + y, h - 1));
            row[3 * x] = uint8_t(rgb), row[3 * x + 1] = uint8_t(rgb >> 8), row[3 * x + 2] = uint8_t(rgb >> 16);
        }
    }
    auto recording = PictureRecording::create(SysRect{0, 0, sw, sh}, 72);
    if (!recording) return;
    MetafileWriter& writer = recording->writer();
    writer.record(kMetaSetWindowOrg, {0, 0});
    writer.record(kMetaSetWindowExt, {int16_t(sh), int16_t(sw)});
    const int16_t params[] = {int16_t(kSourceCopy & 0xFFFF), int16_t(kSourceCopy >> 16), int16_t(sh), int16_t(sw), 0, 0,
                              int16_t(sh), int16_t(sw), 0, 0};
    writer.record(kMetaDibStretchBlt, params, 10, dib.data(), dib.size());
    std::unique_ptr<RecordedPicture> picture = recording->finish();
    const double scale = view.viewScale() / kFixedUnit;
    device.drawPicture(*picture, DoubleRect{shown.left / kFixedUnit * scale, shown.top / kFixedUnit * scale,
                                            shown.right / kFixedUnit * scale, shown.bottom / kFixedUnit * scale});
}

}  // namespace

void drawSpreadItems(const SpreadRecord& spread, const LayoutView& view, RenderDevice& device) {
    const double scale = view.viewScale() / kFixedUnit;
    for (ItemObject* item : spreadItemsInOrder(spread)) {
        FixedRect b;
        itemBounds(*item, &b);
        if (b.right <= b.left || b.bottom <= b.top) continue;
        const DoubleRect box{b.left / kFixedUnit * scale, b.top / kFixedUnit * scale, b.right / kFixedUnit * scale,
                             b.bottom / kFixedUnit * scale};
        device.drawStyledRect(box, item->kind == kItemPictureBox ? kPictureBoxStyle : kItemBoxStyle);
        if (auto* pictureBox = dynamic_cast<PictureBoxItem*>(item)) drawPicturePreview(*pictureBox, b, view, device);
    }
}
