// Fuzz target: PICT data from outside translated into a metafile or bitmap with a small
// font table of our own, and what comes out walked and (when it holds no text) played
// into a raster. Every operand is bounded by the data that holds it; a translation either
// fails with a code or gives output that the walker and the player accept.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fileformat/pict_translator.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    std::vector<uint8_t> fonts(2 * sizeof(LogicalFont), 0);
    for (int i = 0; i < 2; ++i) {
        LogicalFont f{};
        f.height = -12, f.weight = 400;
        std::strcpy(f.faceName, "Arial");
        writeRecord(f, fonts.data() + i * sizeof(LogicalFont), false);
    }
    PictTranslation options;
    options.fontTable = fonts.data();
    options.fontTableSize = fonts.size();
    std::vector<uint8_t> out;
    if (translatePictData(data, size, options, &out) != 0) return 0;
    // The output is whole: the block's size is the output's, and a metafile walks to its
    // end record with the size its header gives.
    PictureBlock block = readRecord<PictureBlock>(out.data(), false);
    if (block.totalSize != out.size()) __builtin_trap();
    bool hasText = false;
    if (block.isMetafile) {
        MetafileImage image;
        if (MetafileWalk(out.data() + sizeof block, out.size() - sizeof block, &image, [&](const MetafileRecord& r) {
                hasText = hasText || r.function == kMetaCreateFontIndirect;
                return true;
            }) != 0)
            __builtin_trap();
        if (2 * size_t(image.header.sizeWords) > out.size()) __builtin_trap();
    }
    // The font system caches every face it is asked for until the process ends, which a
    // leak check of one input would count; pictures with text are only walked.
    if (hasText) return 0;
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateCompatibleBitmap(0, 64, 64);
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (playTranslatedPicture(dc, out.data(), out.size(), {0, 0, 64, 64}) != 0) __builtin_trap();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
