// Opening a box's raster file, and reading its visible part for output.
#include "pictures/boxes/item_tiff_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "fileformat/ref_num_file.h"
#include "items/item_geometry_services.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "output/output_pass_pieces.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/boxes/tiff_preview.h"
#include "pictures/raster/tiff_import.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/files.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr OSErr kNoMemory = -108;

// The file the reader was opened on for an item.
struct ItemFile {
    int16_t ref = 0;
    std::unique_ptr<RefNumFile> backend;
};
ItemFile gItemFile;

void closeItemFile() {
    gItemFile.backend.reset();
    if (gItemFile.ref) FileClose(gItemFile.ref);
    gItemFile.ref = 0;
}

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The picture's own units (its natural size, origin at its corner) onto the box's
// untransformed page space: the content's scales, angle and skew and the box's flips.
CanvasMatrix matrixFromTransformRecord(PictureBoxItem& box) { return pictureMatrixInBox(box); }

// The part of a turned, skewed or flipped picture that the box's rectangle shows, in the
// picture's own units: the bounds of the rectangle brought through the inverse matrix, cut
// to the picture. False when nothing shows.
bool turnedVisiblePart(PictureBoxItem& box, const CanvasMatrix& m, const FixedRect& bounds, CanvasRect* part) {
    CanvasMatrix toPicture;
    if (!invertCanvasMatrix(m, &toPicture)) return false;
    const CanvasRect extent = pictureNaturalExtent(box);
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const Fixed x : {bounds.left, bounds.right})
        for (const Fixed y : {bounds.top, bounds.bottom}) {
            const double h = x / double(kFixedOne), v = y / double(kFixedOne);
            const double px = toPicture.a * h + toPicture.c * v + toPicture.tx;
            const double py = toPicture.b * h + toPicture.d * v + toPicture.ty;
            left = std::min(left, px), right = std::max(right, px);
            top = std::min(top, py), bottom = std::max(bottom, py);
        }
    *part = {std::max(left, extent.left), std::max(top, extent.top), std::min(right, extent.right),
             std::min(bottom, extent.bottom)};
    return part->right > part->left && part->bottom > part->top && extent.right > 0 && extent.bottom > 0;
}

// The picture the box holds itself, as the screen shows it: its preview kind (from the
// content's colour kind), and its
// pixels an inch of the picture at its natural size (the file's pixels over the held
// ones times the file's resolution). Kind 0 when the box holds no bitmap.
struct PictureView {
    int16_t kind = 0;
    int64_t dpiAcross = 0, dpiDown = 0;  // Fixed
};
PictureView pictureViewOf(const PictureContent& content, int64_t imageWidth, int64_t imageLength, int64_t xres,
                          int64_t yres) {
    PictureView view;
    const Handle data = content.data;
    if (!data || HandleSize(data) < kPictureInfoHeaderAt + kInfoHeaderSize) return view;
    if (int16_t(recordGet16(*data + 12)) != kPictureDataBitmap) return view;
    describePictureData(data, kDescribePicture, 0, nullptr);
    const PictureReaderState held = pictureReader;
    if (held.width <= 0 || held.height <= 0 || imageWidth <= 0 || imageLength <= 0) return view;
    // The content's colour kind is the kind the box shows; the record's own answers when
    // it is not known.
    switch (content.colourKind != kPictureColourUnknown ? content.colourKind : held.colourKind) {
        case kPictureColourBilevel: view.kind = kPreviewBilevel; break;
        case kPictureColourGrey: view.kind = kPreviewGrey; break;
        case kPictureColourTable: view.kind = kPreviewPalette; break;
        case kPictureColour16:
        case kPictureColourDirect: view.kind = kPreviewColour; break;
        default: return view;
    }
    view.dpiAcross = int64_t(held.width) * xres / imageWidth;
    view.dpiDown = int64_t(held.height) * yres / imageLength;
    return view;
}

}  // namespace

namespace {

// Opens the file of fileOwner's content in the reader from fileBase on (at most lengthLimit
// bytes of it when above 0), for owner (null: a mask read that no item owns) with the given
// type (0: the file record's).
OSErr openContentFile(ItemObject* fileOwner, void* owner, int32_t fileBase, int32_t widthHint, int32_t ignored,
                      uint32_t fileType, int64_t lengthLimit = 0) {
    closeItemTiffPicture();
    auto* box = dynamic_cast<PictureBoxItem*>(fileOwner);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    const PictureFileRecord* file = content ? content->fileRecord() : nullptr;
    if (!file) return fnfErr;
    if (fileType == 0) fileType = file->fileType;
    // The stored path is outside input: a path that fills the field unterminated is none,
    // and only regular files are opened.
    const size_t length = strnlen(file->path, sizeof file->path);
    if (length == 0 || length == sizeof file->path) return fnfErr;
    if (OSErr e = FileOpenRegularForReading(file->path, &gItemFile.ref)) {
        gItemFile.ref = 0;
        return e;
    }
    gItemFile.backend = std::make_unique<RefNumFile>(gItemFile.ref);
    const OSErr e =
        openTiffPicture(owner, fileBase, widthHint, ignored, fileType, 0, gItemFile.backend.get(), lengthLimit);
    if (e) closeItemFile();
    return e;
}

}  // namespace

OSErr openItemTiffPicture(ItemObject* item, int32_t fileBase, int32_t widthHint, int32_t ignored, uint32_t fileType) {
    if (const uint32_t own = pictureFileTypeOfItem(item)) fileType = own;
    return openContentFile(item, item, fileBase, widthHint, ignored, fileType);
}

OSErr importTiffPicture(ItemObject* item, ItemObject* fileOwner, int32_t fileOffset, uint32_t fileType,
                        uint32_t fileLength) {
    if (item) return openItemTiffPicture(item, fileOffset, 0, 0, fileType);
    if (fileOffset < 0) return paramErr;
    return openContentFile(fileOwner, nullptr, fileOffset, 0, 0, fileType, fileLength);
}

void closeItemTiffPicture() {
    if (gItemFile.backend) closeTiffReader();
    closeItemFile();
}

OSErr readItemPictureForOutput(PictureBoxItem& box, Fixed resolution, Fixed* scaleAcross, Fixed* scaleDown,
                               Handle* record, ItemPicturePart* part, Fixed mostResolution) {
    *record = Handle();
    *part = ItemPicturePart{};
    if (resolution <= 0) return paramErr;
    if (OSErr e = openItemTiffPicture(&box, 0, 0, 0, 0)) return e;
    part->colourModel = tiffColourModel();
    auto* content = dynamic_cast<PictureContent*>(box.content());
    const int32_t bits = tiffTagValue(kTagBitsPerSample);
    const int64_t imageWidth = tiffTagValue(kTagImageWidth), imageLength = tiffTagValue(kTagImageLength);
    const int64_t xres = std::max(tiffTagValue(kTagXResolution), 1), yres = std::max(tiffTagValue(kTagYResolution), 1);
    // The output takes the kind of the picture as the box shows it (the file's own kind
    // when the box holds none); a palette view of a picture deeper than 8 bits a pixel
    // goes in full colour.
    const PictureView view = pictureViewOf(*content, imageWidth, imageLength, xres, yres);
    int16_t kind = tiffImportState()->channels > 1 ? kPreviewColour : bits == 1 ? kPreviewBilevel : kPreviewGrey;
    if (view.kind) kind = view.kind;
    if (kind == kPreviewPalette && int64_t(bits) * std::max(tiffTagValue(kTagSamplesPerPixel), 1) > 8)
        kind = kPreviewColour;
    const Fixed across = std::abs(content->scaleAcross), down = std::abs(content->scaleDown);
    Fixed rx = FixedMultiply(resolution, across), ry = FixedMultiply(resolution, down);
    // A limited output holds each axis at its most on its own: one axis scaled more than
    // the other must not ask for more than the limit.
    if (mostResolution > 0) {
        rx = std::min(rx, mostResolution);
        ry = std::min(ry, mostResolution);
    }
    if (rx <= 0 || ry <= 0) {
        closeItemTiffPicture();
        return paramErr;
    }
    // A view of that kind (other than grey) as fine as the output needs is printed as the
    // box holds it: nothing is read. The scales' rounding (a sixteenth of a dot an inch) is
    // no lack of resolution.
    constexpr int64_t kRounding = kFixedOne / 16;
    if (kind != kPreviewGrey && kind == view.kind && view.dpiAcross + kRounding >= rx &&
        view.dpiDown + kRounding >= ry) {
        closeItemTiffPicture();
        part->viewSuffices = true;
        return kItemPictureNothingRead;
    }
    OSErr error = beginTiffImport(rx, ry, kind >= kPreviewPalette ? int16_t(kImportColour) : kind, 0);
    const TiffImport& im = tiffImport();
    int32_t first = 0, top = 0, width = 0, height = 0;
    if (!error) {
        part->outputWidth = im.outputWidth;
        part->outputHeight = im.outputHeight;
        *scaleAcross = FixedDivide(FixedMulDiv(int32_t(xres), im.outputWidth, int32_t(std::max<int64_t>(imageWidth, 1))), rx);
        *scaleDown = FixedDivide(FixedMulDiv(int32_t(yres), im.outputHeight, int32_t(std::max<int64_t>(imageLength, 1))), ry);
        // The picture's rectangle on the page (its size in points times the scales) and
        // the part the box shows, in output pixels.
        FixedRect bounds;
        ItemGetBounds(&box, &bounds);
        const int64_t left = int64_t(bounds.left) + content->offsetAcross;
        const int64_t upper = int64_t(bounds.top) + content->offsetDown;
        const int64_t pictureWidth = imageWidth * 72 * kFixedOne * kFixedOne / xres * across / kFixedOne;
        const int64_t pictureHeight = imageLength * 72 * kFixedOne * kFixedOne / yres * down / kFixedOne;
        const int64_t visibleLeft = std::max<int64_t>(left, bounds.left), visibleRight = std::min<int64_t>(left + pictureWidth, bounds.right);
        const int64_t visibleTop = std::max<int64_t>(upper, bounds.top), visibleBottom = std::min<int64_t>(upper + pictureHeight, bounds.bottom);
        const CanvasMatrix m = matrixFromTransformRecord(box);
        CanvasRect turned;
        if (m.b != 0 || m.c != 0 || m.a <= 0 || m.d <= 0) {
            // A turned, skewed or flipped picture: the part the box shows, through the
            // picture's matrix, in output pixels.
            const CanvasRect extent = pictureNaturalExtent(box);
            if (!turnedVisiblePart(box, m, bounds, &turned)) {
                error = kItemPictureNothingRead;
            } else {
                const double across = im.outputWidth / extent.right, downward = im.outputHeight / extent.bottom;
                // The turn's rounding (a millionth of a pixel) moves no edge.
                constexpr double kNoise = 1e-6;
                const double firstAt = std::floor(turned.left * across + kNoise) - 1;
                const double topAt = std::floor(turned.top * downward + kNoise) - 1;
                const double lastAt = std::floor(turned.right * across + kNoise) + 1;
                const double bottomAt = std::floor(turned.bottom * downward + kNoise) + 1;
                first = int32_t(std::clamp(firstAt, 0.0, double(im.outputWidth)));
                top = int32_t(std::clamp(topAt, 0.0, double(im.outputHeight)));
                const int32_t last = int32_t(std::clamp(lastAt, 0.0, double(im.outputWidth)));
                const int32_t bottom = int32_t(std::clamp(bottomAt, 0.0, double(im.outputHeight)));
                if (last - first > kPictureMaxSide || bottom - top > kPictureMaxSide) error = kNoMemory;
                if (last <= first || bottom <= top) error = kItemPictureNothingRead;
                width = last - first;
                height = bottom - top;
                part->firstColumn = first;
                part->firstLine = top;
            }
        } else if (visibleRight <= visibleLeft || visibleBottom <= visibleTop || pictureWidth <= 0 || pictureHeight <= 0) {
            error = kItemPictureNothingRead;
        } else {
            auto pixel = [](int64_t offset, int64_t size, int32_t pixels) { return offset * pixels / size; };
            first = int32_t(std::max<int64_t>(floorDiv((visibleLeft - left) * im.outputWidth, pictureWidth) - 1, 0));
            top = int32_t(std::max<int64_t>(floorDiv((visibleTop - upper) * im.outputHeight, pictureHeight) - 1, 0));
            const int64_t last = std::min<int64_t>(pixel(visibleRight - left, pictureWidth, im.outputWidth) + 1, im.outputWidth);
            const int64_t bottom = std::min<int64_t>(pixel(visibleBottom - upper, pictureHeight, im.outputHeight) + 1, im.outputHeight);
            if (last - first > kPictureMaxSide || bottom - top > kPictureMaxSide) error = kNoMemory;
            width = int32_t(last - first);
            height = int32_t(bottom - top);
            part->firstColumn = first;
            part->firstLine = top;
        }
    }
    const int32_t depth = kind == kPreviewBilevel ? 1 : kind <= kPreviewPalette ? 8 : 24;
    const bool palette = kind == kPreviewPalette;
    int32_t bitsAt = 0;
    Handle made;
    if (!error) {
        made = newPreviewBitmapRecord(width, height, depth, std::max((resolution + 0x8000) >> 16, 1), palette,
                                      kind > kPreviewBilevel, &bitsAt);
        if (!made) error = kNoMemory;
    }
    // The lines above the part are passed over; the part's lines are copied bottom row
    // first.
    for (int32_t line = 0; !error && line < top; ++line) {
        error = readTiffBand(nullptr);
        if (!error && outputCancelled()) error = kItemPictureNothingRead;
    }
    const int64_t rowBytes = DibRowBytes(width, depth);
    for (int32_t y = 0; !error && y < height; ++y) {
        TiffBandRequest request;
        error = deliverTiffBand(&request);
        if (error || !request.band) break;
        HandleLockScope bandLock(request.band), recordLock(made);
        HandleLock(request.band);
        HandleLock(made);
        writeBitmapRow(im.chain.destination, *request.band, first, width, depth, palette,
                       *made + bitsAt + int64_t(height - 1 - y) * rowBytes);
        if (outputCancelled()) error = kItemPictureNothingRead;
    }
    // Every begun import is ended, also one a module set up (the nesting comes down).
    endTiffImport();
    closeItemTiffPicture();
    if (error) {
        HandleDisposeClear(&made);
        return error;
    }
    *record = made;
    return noErr;
}
