// Fuzz target of picture data: byte 0 chooses a packed bitmap (even) or a metafile (odd);
// the rest is the data. What converts is described, every row of every mode is read into
// a guarded buffer (the top row also as units), the colour table read (also as text),
// and the record handed back to clipboard forms.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/text_string.h"

namespace {

void readAllRows(Handle record) {
    describePictureData(record, kDescribePicture, 0, nullptr);
    const int32_t width = pictureReader.width, height = pictureReader.height;
    if (width < 0 || height < 0) abort();
    std::vector<uint8_t> row(3 * size_t(width) + 16, 0xA5);
    int32_t pos = 0;
    describePictureData(record, kDescribeTopRow, 0, &pos);
    for (int32_t y = 0; y < height + 2 && pos; ++y) {
        const int32_t n = readPictureRow(record, &pos, 0, -1, row.data());
        if (n < 0 || n > width) abort();
        for (size_t k = 3 * size_t(width); k < row.size(); ++k)
            if (row[k] != 0xA5) abort();
    }
    // The outside callers' form of the top row, into a guarded buffer of units.
    pos = 0;
    describePictureData(record, kDescribeTopRow, 0, &pos);
    std::vector<uint16_t> units(3 * size_t(width) + 16, 0xA5A5);
    if (pos) {
        const int32_t n = readPictureRowOfChars(record, &pos, 0, -1, units.data());
        if (n < 0 || n > width) abort();
        for (size_t k = 3 * size_t(width); k < units.size(); ++k)
            if (units[k] != 0xA5A5) abort();
    }
    uint8_t table[3 * 256 + 16];
    readPaletteRgb(record, table);
    StringBuffer palette;
    paletteRgbAsString(record, palette);
    if (palette.size() > 3 * 256) abort();
    Handle colours = pictureColourTable(Handle(), record, 0);
    HandleDispose(colours);
    describePictureData(record, kDescribeSetModeWord, 5, nullptr);
    describePictureData(record, kDescribeAgain, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool metafile = data[0] & 1;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    Handle record = metafile ? pictureDataFromMetafile(bytes.data(), bytes.size(), 72, 100, 100)
                             : pictureDataFromPackedDib(bytes.data(), bytes.size());
    if (!record) return 0;
    readAllRows(record);
    HandleDispose(metafile ? metafileFromPictureData(record) : packedDibFromPictureData(record));
    HandleDispose(record);
    return 0;
}
