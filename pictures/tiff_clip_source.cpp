// The open TIFF's image resources and mask for contour tracing.
#include "pictures/tiff_clip_source.h"

#include <cstring>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "output/eps_information.h"
#include "pictures/boxes/item_tiff_pictures.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/embedded_paths.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/mask_tracing.h"
#include "pictures/raster/tiff_masks.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/trace_progress.h"
#include "toolbox/fixed_math.h"

namespace {

int32_t maskProgress(int32_t done, int32_t total) { return traceProgressAndCancel(done, total); }

// The type of the file the box's content names: a linked file whose picture is not held in
// memory has its type all the same.
uint32_t sourceFileType(PictureBoxItem* box) {
    if (const uint32_t type = pictureFileTypeOfItem(box)) return type;
    const PictureContent* content = box ? pictureContentOf(box) : nullptr;
    const PictureFileRecord* file = content ? content->fileRecord() : nullptr;
    return file ? file->fileType : 0;
}
bool isEpsType(uint32_t type) { return type == kEpsfFileType || type == kEpspFileType; }

// The state's resource block replaced by one it owns.
void takeResourceBlock(ClipSourceState* state, Handle block) {
    if (state->resourceBlock && state->ownsResourceBlock) HandleDispose(state->resourceBlock);
    state->resourceBlock = block;
    state->resourceBlockSize = block ? HandleSize(block) : 0;
    state->ownsResourceBlock = block != nullptr;
}

}  // namespace

OSErr openClipSource(ItemObject* item, ClipSourceState* state, bool* opened) {
    if (opened) *opened = false;
    state->fileOpened = 0;
    auto* box = item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
    if (!box) return fnfErr;
    if (!isEpsType(sourceFileType(box))) {
        if (const OSErr e = importTiffPicture(nullptr, box, 0, sourceFileType(box))) return e;
        state->fileOpened = 1;
        state->flags |= kClipSourceReadable;
        if (opened) *opened = true;
        return noErr;
    }
    EpsInformation info;
    if (const int16_t e = readEpsInformationOfBox(box, kEpsInformationMode, &info)) return e;
    if (info.photoshopResources) {
        takeResourceBlock(state, info.photoshopResources);
        info.photoshopResources = Handle();
    }
    // The picture's size is its bounding box at the content's size factors; a box the file
    // gives empty or turned inside out leaves the picture rectangle's size.
    const PictureContent* content = pictureContentOf(box);
    const Fixed across = content ? content->factorAcross() : kFixedOne;
    const Fixed down = content ? content->factorDown() : kFixedOne;
    if (info.width() > 0 && info.height() > 0) {
        state->pictureWidth = FixedMultiply(across, info.width());
        state->pictureHeight = FixedMultiply(down, info.height());
    }
    if (info.tiffPreviewOffset) state->flags |= kClipSourceEpsTiff;
    if (info.previewWidth > 0 && info.previewHeight > 0) state->flags |= kClipSourceEpsPreview;
    else state->flags = uint16_t(state->flags & ~kClipSourceEpsPreview);
    const uint32_t offset = info.tiffPreviewOffset, length = info.tiffPreviewLength;
    freeEpsInformation(&info);
    if (offset == 0 || offset > uint32_t(INT32_MAX)) return noErr;
    // The preview is read no further than the length the file gives it.
    if (const OSErr e = importTiffPicture(nullptr, box, int32_t(offset), kTiffFileType, length)) return e;
    state->fileOpened = 1;
    state->flags |= kClipSourceReadable;
    if (opened) *opened = true;
    return noErr;
}

OSErr prepareClipSource(ClipSourceState* state, ItemObject* item) {
    auto* box = item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
    uint32_t type = sourceFileType(box);
    if (FileKindIsTiff(type)) type = kTiffFileType;
    state->fileOpened = 0;
    state->pathCount = 0;
    state->clippingNameOffset = 0;
    state->flags = uint16_t((state->flags & ~(kClipSourceTiff | kClipSourceEpsPreview | kClipSourceEpsTiff)) |
                            kClipSourceReadable);
    if (box) {
        const PictureRect r = box->pictureRect;
        state->pictureWidth = Fixed(int32_t(r.right - r.left) << 16);
        state->pictureHeight = Fixed(int32_t(r.bottom - r.top) << 16);
    }
    state->clippingScale = state->runaroundScale = kFixedOne;
    if (box && type == kTiffFileType) {
        bool opened = false;
        const OSErr e = openClipSource(box, state, &opened);
        state->flags |= kClipSourceTiff;
        if (e == noErr) {
            state->flags |= kClipSourceReadable;
            readTiffPhotoshopResources(state);
        } else {
            state->flags = uint16_t(state->flags & ~kClipSourceReadable);
        }
        state->flags |= kClipSourceAnalysed;
        return e;
    }
    if (box && isEpsType(type)) {
        const PictureContent* content = pictureContentOf(box);
        // A linked EPS file is read whether or not a preview of it is held in memory.
        if (content && (content->hasPicture() || content->fileRecord())) {
            bool opened = false;
            // Readable only with a preview the reader holds.
            state->flags = uint16_t(state->flags & ~kClipSourceReadable);
            if (const OSErr e = openClipSource(box, state, &opened)) {
                state->flags = uint16_t((state->flags & ~kClipSourceReadable) | kClipSourceAnalysed);
                return e;
            }
            if (state->resourceBlock) readEmbeddedPaths(state);
        }
    }
    state->flags |= kClipSourceAnalysed;
    return noErr;
}

void readTiffPhotoshopResources(ClipSourceState* state) {
    for (int32_t tag : {int32_t(kTagIptcResources), int32_t(kTagPhotoshopResources)}) {
        uint8_t isHandle = 0;
        if (!readTiffTagAny(tag, &isHandle, nullptr)) continue;
        Handle resources = isHandle ? tiffTagHandle(tag) : Handle{};
        if (!resources) continue;
        const int32_t size = HandleSize(resources);
        Handle copy = HandleNew(size);
        if (!copy) return;
        if (size > 0) std::memcpy(*copy, *resources, size_t(size));
        takeResourceBlock(state, copy);
        readEmbeddedPaths(state);
        return;
    }
}

OSErr readMaskRow(int32_t row, int16_t channel, uint8_t* buffer, int32_t wordCount, int32_t threshold, bool invert,
                  ClipSourceState* state) {
    if (row == 0) {
        if (OSErr e = startTiffMaskRows(0, channel, kFixedOne, nullptr)) return e;
    }
    if (OSErr e = readTiffMaskRow(buffer, channel, threshold)) return e;
    if (invert) {
        for (int32_t k = 0; k < wordCount; ++k) {
            uint32_t word;
            std::memcpy(&word, buffer + 4 * int64_t(k), 4);
            word = ~word;
            std::memcpy(buffer + 4 * int64_t(k), &word, 4);
        }
    }
    return noErr;
}

ShapeHandle traceOpenTiffMask(ClipSourceState* state, int16_t channel, int32_t threshold,
                              TraceParameters* parameters, Fixed factor) {
    const int32_t width = tiffTagElement(256, 0), height = tiffTagElement(257, 0);
    // Chain values, rows and runs are 16-bit: a larger picture would wrap.
    if (width > kLargestMaskSide || height > kLargestMaskSide) {
        setPictureOperationError(kPictureTooComplex);
        return nullptr;
    }
    // The file's own pixels, at full size or reduced by the factor.
    if (factor < kFixedOne) factor = kFixedOne;
    if (factor > kFixedOne) state->flags |= kClipSourceReducedMask;
    else state->flags = uint16_t(state->flags & ~kClipSourceReducedMask);
    // A channel's mask sets the pixels below the threshold, where the picture is
    // transparent: turned over, its set bits are the picture.
    const bool invert = channel > 0;
    if (factor == kFixedOne) {
        // At full size the rows are traced as they are read: the mask is never held whole,
        // and the tracer scales its pixels to the picture across and down.
        clipModeScale(state) = kFixedOne;
        const TiffRowSource rows{channel, threshold, invert};
        return traceMaskToShape(OffscreenBitmap(), parameters, state, &rows);
    }
    OffscreenBitmap mask = renderTiffMask(threshold, channel, 0, factor, maskProgress, nullptr);
    if (!mask) return nullptr;
    const IntRect bounds = offscreenBounds(HandleAs<OffscreenBitmapRecord>(mask));
    const int32_t maskWidth = bounds.right - bounds.left;
    if (invert) invertMaskBitmap(mask);
    // A tolerance also switches the 3x3 clean-up filter on for TIFF masks.
    if (parameters->tolerance != 0) {
        if (OSErr e = filterBitmap(mask)) {
            disposeOffscreenBitmap(mask);
            setPictureOperationError(int16_t(e));
            return nullptr;
        }
    }
    // Mask pixels to the picture's points, by the width the reader delivered.
    clipModeScale(state) =
        state->pictureWidth > 0 && maskWidth > 0 ? Fixed(int64_t(state->pictureWidth) / maskWidth) : kFixedOne;
    ShapeHandle shape = traceMaskToShape(mask, parameters, state);
    disposeOffscreenBitmap(mask);
    return shape;
}
