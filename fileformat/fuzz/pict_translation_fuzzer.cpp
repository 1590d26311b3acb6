// Fuzz target: PICT data from outside translated into a metafile or bitmap with a small
// font table of our own, and what comes out walked and played into a raster. Every
// operand is bounded by the data that holds it; a translation either fails with a code or
// gives output that the walker and the player accept.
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
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateCompatibleBitmap(0, 64, 64);
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (playTranslatedPicture(dc, out.data(), out.size(), {0, 0, 64, 64}) != 0) __builtin_trap();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
