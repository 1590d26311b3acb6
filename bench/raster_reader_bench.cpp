// Decoding every row of a TIFF with the raster reader, beside libtiff's TIFFReadScanline on
// the same file in the same run: RGB uncompressed and PackBits, 16-bit grey and a group 4
// fax page, each at two sizes (6000 x 4000 and a quarter of it; an A4 page at 600 and
// 300 dpi). Both read the file from disk. The pictures are hard for both: noise under
// gradients and flat areas (PackBits meets literals and runs), and a fax page of text-like
// marks, rules and half-tone patches.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "colour/colour_model_registry.h"
#include "fileformat/ref_num_file.h"
#include "pictures/raster/tiff_reader.h"
#include "toolbox/files.h"

namespace {

// The value is half of the key under which pictureFile keeps a written file, so two kinds must not
// share a number.
enum Kind { kRgbNone, kRgbPackBits, kGrey16, kFaxG4 };

// pictureOf fills this by position, so a field added or moved here shifts the values in its
// braces. One row of the large RGB picture takes 6000 * 3 = 18,000 bytes, and a strip of 8 rows
// 144,000.
struct Picture {
    uint32_t width, height;
    uint16_t bits, samples, compression, photometric;
    uint32_t rowsPerStrip;
};

Picture pictureOf(Kind kind, bool large) {
    switch (kind) {
    case kRgbNone: return large ? Picture{6000, 4000, 8, 3, COMPRESSION_NONE, 2, 8} : Picture{3000, 2000, 8, 3, COMPRESSION_NONE, 2, 8};
    case kRgbPackBits: return large ? Picture{6000, 4000, 8, 3, COMPRESSION_PACKBITS, 2, 8} : Picture{3000, 2000, 8, 3, COMPRESSION_PACKBITS, 2, 8};
    case kGrey16: return large ? Picture{6000, 4000, 16, 1, COMPRESSION_NONE, 1, 8} : Picture{3000, 2000, 16, 1, COMPRESSION_NONE, 1, 8};
    // A kind without a case of its own ends up here and becomes a fax page. Photometric 0 makes a
    // set bit black, and the page is a single strip, so a group 4 row can only be reached by
    // decoding the rows above it.
    default: return large ? Picture{4961, 7016, 1, 1, COMPRESSION_CCITTFAX4, 0, 7016} : Picture{2480, 3508, 1, 1, COMPRESSION_CCITTFAX4, 0, 3508};
    }
}

// A repeatable hash of the position, 0 to 255: the products wrap at 32 bits and the shift keeps
// the top byte. The same x and y give the same value in every run, so timings of different runs
// are of the same picture.
uint32_t noise(uint32_t x, uint32_t y) {
    uint32_t h = x * 2654435761u ^ (y + 0x9E37) * 2246822519u;
    h ^= h >> 13;
    return h * 3266489917u >> 24;
}

// The pictures written in this run, removed when the run ends.
struct MadeFiles : std::map<std::pair<int, bool>, std::string> {
    // Runs when the static map is destroyed at exit. The error code overload keeps a file that is
    // already gone from throwing out of the destructor.
    ~MadeFiles() {
        for (const auto& entry : *this) {
            std::error_code ignored;
            std::filesystem::remove(entry.second, ignored);
        }
    }
};

// Writes the picture with libtiff once per run; the path it lies at.
std::string pictureFile(Kind kind, bool large) {
    static MadeFiles made;
    auto key = std::make_pair(int(kind), large);
    // The benchmark library may call a benchmark function several times to settle its iteration
    // count, and the libtiff side asks for the same key, so the later calls must find the first
    // one's file.
    if (auto it = made.find(key); it != made.end()) return it->second;
    const Picture p = pictureOf(kind, large);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("galley-raster-bench-" + std::to_string(std::random_device{}()) + ".tif"))
                                 .string();
    TIFF* out = TIFFOpen(path.c_str(), "w");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(out, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(out, TIFFTAG_YRESOLUTION, 300.0);
    // The scanline size is worked out from the tags, so they have to be set before this: 621 bytes
    // for 4961 pixels of one bit.
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(out)));
    for (uint32_t y = 0; y < p.height; ++y) {
        if (p.bits == 1) {
            // The bits below are only ever or-ed in, so the row before would show through without
            // this.
            std::fill(row.begin(), row.end(), 0);
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint32_t line = y % 120, column = x % 90;
                // Each band of 120 rows carries marks in its rows 31 to 94, and each 90-pixel cell
                // in its columns 11 to 69. Within them, blocks of 9 x 13 pixels are inked when
                // their hash is under 120, a little under half of them.
                const bool letter = line > 30 && line < 95 && column > 10 && column < 70 && noise(x / 9, y / 13) < 120;
                const bool rule = y % 1700 < 6;
                // Squares of 4 x 4 pixels in a checkerboard over the bottom right ninth of the
                // page, which gives many short runs.
                const bool patch = x > p.width * 2 / 3 && y > p.height * 2 / 3 && ((x ^ y) & 4);
                // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in row[1].
                if (letter || rule || patch) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        } else {
            const size_t samples = size_t(p.width) * p.samples;
            for (size_t i = 0; i < samples; ++i) {
                // Samples are interleaved, as the contiguous planar setting says: with three
                // samples, i = 7 is the second channel (c = 1) of pixel 2.
                const uint32_t x = uint32_t(i / p.samples), c = uint32_t(i % p.samples);
                const bool flat = (x / 256 + y / 256) % 3 == 0;
                // One in three of the 256-pixel tiles along a row is flat, with channels 200, 210
                // and 220. The others are a slow gradient plus 0 to 31 of noise, wrapped into a
                // byte.
                const uint32_t v = flat ? 200 + c * 10 : (x / 24 + y / 16 + c * 40 + (noise(x, y) & 31)) & 0xFF;
                if (p.bits == 16) {
                    // Multiplying by 257 spreads a byte over the whole 16-bit range, 200 giving
                    // 51400. The noise then fills the low byte, and the cast keeps 16 bits. The
                    // bytes go in host order, which is the order libtiff writes a new file in by
                    // default.
                    const uint16_t w = uint16_t(v * 257 + (flat ? 0 : noise(y, x)));
                    std::memcpy(row.data() + i * 2, &w, 2);
                } else {
                    row[i] = uint8_t(v);
                }
            }
        }
        TIFFWriteScanline(out, row.data(), y, 0);
    }
    // Closing writes out the last strip and the directory; until then the file can't be read back.
    TIFFClose(out);
    return made[key] = path;
}

struct Models {
    // Run once per process through the static in readerRows, ahead of the timed loop.
    Models() { startColourModelServices(); }
};

void readerRows(benchmark::State& state, Kind kind) {
    static Models models;
    // Fetched before the loop, so writing the picture is never part of the time.
    const std::string path = pictureFile(kind, state.range(0) != 0);
    int64_t rows = 0;
    // Opening, reading the tags, decoding and closing are all timed, as they are in libtiffRows;
    // keep the two loops alike or the comparison tilts.
    for (auto _ : state) {
        int16_t ref = 0;
        if (FileOpenPath(path.c_str(), false, &ref) != noErr) {
            state.SkipWithError("open");
            return;
        }
        {
            // The inner block ends this object's life before FileClose gives up the reference
            // number it works on.
            RefNumFile file(ref);
            if (openTiffPicture(nullptr, 0, 0, 0, kTiffFileType, 0, &file) != noErr) {
                state.SkipWithError("reader open");
                FileClose(ref);
                return;
            }
            // The line size comes from the reader's shared state, so it is asked for after the
            // open. That state is also why closeTiffReader comes before the next pass opens the
            // file again.
            std::vector<uint8_t> row(size_t(tiffImportState()->lineBytes) + 8);
            const int32_t height = tiffTagValue(kTagImageLength);
            for (int32_t y = 0; y < height; ++y) {
                bool supplied;
                if (readTiffRow(row.data(), true, &supplied) != noErr) {
                    state.SkipWithError("reader row");
                    break;
                }
                benchmark::DoNotOptimize(row.data());
            }
            rows += height;
            closeTiffReader();
        }
        FileClose(ref);
    }
    // Counts rows, so the rates compare between the two readers at one size, not between the
    // sizes.
    state.SetItemsProcessed(rows);
}

void libtiffRows(benchmark::State& state, Kind kind) {
    const std::string path = pictureFile(kind, state.range(0) != 0);
    // Without this libtiff would print its warnings to stderr inside the timed loop.
    TIFFSetWarningHandler(nullptr);
    int64_t rows = 0;
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        uint32_t height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)) + 8);
        // Rows are asked for in rising order, since going back within a compressed strip makes
        // libtiff decode it again from its start.
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
                state.SkipWithError("libtiff row");
                break;
            }
            benchmark::DoNotOptimize(row.data());
        }
        rows += height;
        TIFFClose(tif);
    }
    state.SetItemsProcessed(rows);
}

void BM_ReaderRgbNone(benchmark::State& s) { readerRows(s, kRgbNone); }
void BM_LibtiffRgbNone(benchmark::State& s) { libtiffRows(s, kRgbNone); }
void BM_ReaderRgbPackBits(benchmark::State& s) { readerRows(s, kRgbPackBits); }
void BM_LibtiffRgbPackBits(benchmark::State& s) { libtiffRows(s, kRgbPackBits); }
void BM_ReaderGrey16(benchmark::State& s) { readerRows(s, kGrey16); }
void BM_LibtiffGrey16(benchmark::State& s) { libtiffRows(s, kGrey16); }
void BM_ReaderFaxG4(benchmark::State& s) { readerRows(s, kFaxG4); }
void BM_LibtiffFaxG4(benchmark::State& s) { libtiffRows(s, kFaxG4); }

// Argument 0: the smaller size, 1: 6000 x 4000 (the fax page at 600 dpi).
BENCHMARK(BM_ReaderRgbNone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Takes the same arguments as the reader's benchmark above it, so the two decode the same file and
// stand next to each other in the output.
BENCHMARK(BM_LibtiffRgbNone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderRgbPackBits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffRgbPackBits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderGrey16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffGrey16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderFaxG4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffFaxG4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
