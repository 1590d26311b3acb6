// Fuzz target of the Scitex readers: byte 0 chooses continuous tone (even) or linework
// (odd); the rest is the file. A file opens or gives a code, and every row reads or gives a
// code, within its row.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pictures/raster/scitex_pictures.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/raster_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    RasterRunScope scope;
    if (!scope.ready) abort();
    const bool linework = data[0] & 1;
    RasterBytes bytes(std::vector<uint8_t>(data + 1, data + size));
    if (bytes.open(linework ? kLineworkFileType : kContinuousToneFileType) != noErr) return 0;
    const int32_t lineBytes = tiffImportState()->lineBytes;
    if (lineBytes <= 0 || lineBytes > (1 << 24)) abort();
    std::vector<uint8_t> row(size_t(lineBytes) + 16, 0xA5);
    const int32_t rows = std::min(tiffTagValue(kTagImageLength), 2048);
    for (int32_t y = 0; y < rows; ++y) {
        const OSErr e = linework ? readLineworkRow(row.data()) : readContinuousToneRow(row.data());
        if (e != noErr) break;
        for (size_t k = size_t(lineBytes); k < row.size(); ++k)
            if (row[k] != 0xA5) abort();
    }
    closeTiffReader();
    return 0;
}
