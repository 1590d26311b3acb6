// Fuzz target of the CCITT fax decoder alone: the first four bytes choose the coding (byte
// 0: bits 0-1 compression 2, 3 or 4, bit 2 two-dimensional, bit 3 fill bits, bit 4 fill
// order 2, bit 5 min-is-black), the width (bytes 1-2) and the rows per strip (byte 3); the
// rest is the data of two strips, split in the middle. Rows come out or give a code.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/raster_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    RasterRunScope scope;
    if (!scope.ready) abort();
    const uint8_t options = data[0];
    StripTiff t;
    t.compression = uint16_t(2 + std::min(options & 3, 2));
    t.bits = 1;
    t.photometric = (options & 0x20) ? 1 : 0;
    t.width = std::max<uint32_t>(1, uint32_t(data[1] | data[2] << 8) & 0x1FFF);
    t.rowsPerStrip = std::max<uint32_t>(1, data[3]);
    t.height = t.rowsPerStrip * 2;
    const size_t half = 4 + (size - 4) / 2;
    t.strips = {std::vector<uint8_t>(data + 4, data + half), std::vector<uint8_t>(data + half, data + size)};
    if (t.strips[0].empty()) t.strips[0].push_back(0);
    if (t.strips[1].empty()) t.strips[1].push_back(0);
    TiffBuilder extra;
    if (t.compression == 3) extra.longTag(292, uint32_t(((options >> 2) & 1) | ((options >> 1) & 4)));
    if (options & 0x10) extra.shortTag(266, 2);
    t.more = extra.entries;
    RasterBytes bytes(t.bytes());
    if (bytes.open() != noErr) abort();
    const int32_t lineBytes = tiffImportState()->lineBytes;
    std::vector<uint8_t> row(size_t(lineBytes) + 16, 0xA5);
    for (uint32_t y = 0; y < t.height; ++y) {
        bool supplied = false;
        const OSErr e = readTiffRow(row.data(), true, &supplied);
        if (e != noErr && e != kTiffBadTag && e != kTiffBadData) abort();
        for (size_t k = size_t(lineBytes); k < row.size(); ++k)
            if (row[k] != 0xA5) abort();
    }
    closeTiffReader();
    return 0;
}
