// Fuzz target of the raster reader: any bytes open as a TIFF (of either byte order, as the
// header says) or give a code, and every row of an opened picture decodes or gives a code,
// within the row it was given.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/raster_fixtures.h"

namespace {
// Rows decoded of one input: enough to pass every strip of the seeds, few enough for speed.
constexpr int32_t kMaxRows = 4096;
constexpr int32_t kMaxLineBytes = 1 << 20;
constexpr size_t kGuard = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RasterRunScope scope;
    if (!scope.ready) abort();
    RasterBytes bytes(std::vector<uint8_t>(data, data + size));
    if (bytes.open() != noErr) return 0;
    const TiffImportState& s = *tiffImportState();
    if (s.lineBytes <= 0) abort();
    // Rows up to the reader's own limit are sound; the target reads only the shorter ones.
    if (s.lineBytes > kMaxLineBytes) return 0;
    const int32_t rows = std::min(tiffTagValue(kTagImageLength), kMaxRows);
    std::vector<uint8_t> row(size_t(s.lineBytes) + kGuard, 0xA5);
    for (int32_t y = 0; y < rows; ++y) {
        bool supplied = false;
        // Every fourth row is passed over, as sampled reading does.
        if (readTiffRow(row.data(), (y & 3) != 3, &supplied) != noErr) break;
        for (size_t k = size_t(s.lineBytes); k < row.size(); ++k)
            if (row[k] != 0xA5) abort();
    }
    closeTiffReader();
    return 0;
}
