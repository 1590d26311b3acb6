// The raster reader against libtiff: TIFF files written by ImageMagick and tiffcp at test
// time give rows equal to libtiff's scanlines (palettes expanded, planes joined, fax rows
// in the ink sense); Scitex CT files built to their layout give ImageMagick's samples.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "colour/colour_model_registry.h"
#include "pictures/raster/scitex_pictures.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/raster_fixtures.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// Each comparison runs the same path: a deterministic PNM source is written to a temporary folder,
// make() has ImageMagick and, on request, tiffcp turn it into a TIFF, and expectRowsOfPeer()
// decodes that one file twice and compares the bytes. peerRows() does the libtiff side and
// reshapes its scanlines to the layout the reader produces. The reader keeps its state in globals,
// so a file must be opened before tiffImportState() or a row is asked for, and rows come in order
// from the top. The Modified Huffman and continuous tone tests build their files themselves, and
// the latter takes ImageMagick's raw output as its reference.
std::vector<uint8_t> fileBytes(const std::string& path) {
    const std::string s = readWholeFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A deterministic pattern of 16-bit samples: gradients with a noise that every depth sees.
uint16_t sampleAt(uint32_t x, uint32_t y, uint32_t c) {
    // Unsigned arithmetic wraps by definition, so the hash is the same on each platform and a
    // failing row can be reproduced. For x = 1, y = 0, c = 0 the gradient gives 65535 / 97 = 675,
    // the low ten bits of the hash give 479, and the sample is 1154.
    uint32_t h = x * 2654435761u ^ y * 40503u ^ c * 2246822519u;
    h ^= h >> 15;
    return uint16_t((x * 65535 / 97 + y * 3001 + c * 17000 + (h & 0x3FF)) & 0xFFFF);
}

// Writes binary PGM for one channel and PPM otherwise. A maximum value of 65535 makes each sample
// two bytes wide with the high byte first, which is why v >> 8 goes out before v; the other order
// would still be a valid file, but of another picture.
void writePnm(const std::string& path, uint32_t w, uint32_t h, int channels) {
    std::ofstream out(path, std::ios::binary);
    out << (channels == 1 ? "P5" : "P6") << "\n" << w << " " << h << "\n65535\n";
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = sampleAt(x, y, uint32_t(c));
                out.put(char(v >> 8)).put(char(v));
            }
}

// Black shapes on white, as a page of a fax might hold: runs of every length, lines that
// start and end on and off byte boundaries, a border.
void writeBilevel(const std::string& path, uint32_t w, uint32_t h) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << w << " " << h << "\n255\n";
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Dividing x by 3 and y by 2 before hashing makes blocks three pixels wide and two
            // rows high. Neighbouring rows therefore often agree, which gives the two-dimensional
            // fax codes vertical modes to use as well as horizontal ones.
            uint32_t r = (x / 3) * 7919u ^ (y / 2) * 104729u;
            r ^= r >> 7;
            // The comparison x > w - 30 is unsigned, so w must be at least 30. With 203 x 61
            // pixels it blackens columns 174 to 202 from row 31 down, and the last row is one
            // black run of 203, long enough to need a make-up code (192 + 11).
            const bool black = x == 0 || y == h - 1 || (r % 5 == 0) || (x > 40 && x < 90 && y % 9 < 3) ||
                               (x + y) % 61 == 0 || (y > h / 2 && x > w - 30);
            out.put(char(black ? 0 : 255));
        }
}

class TiffPeer : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so a missing tool shows up as one
    // message about the installation and not as a series of failed comparisons. The three source
    // pictures are written anew for each test, into that test's own folder.
    void SetUp() override {
        ASSERT_EQ(startColourModelServices(), 1);
        convert_ = findTool({"convert-im6.q16", "magick", "convert"});
        tiffcp_ = findTool({"tiffcp"});
        ASSERT_FALSE(convert_.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
        ASSERT_FALSE(tiffcp_.empty()) << "tiffcp (libtiff-tools, scripts/install-deps.sh) is needed";
        writePnm(folder_.pathOf("grey.pgm"), kWidth, kHeight, 1);
        writePnm(folder_.pathOf("colour.ppm"), kWidth, kHeight, 3);
        writeBilevel(folder_.pathOf("page.pgm"), kFaxWidth, kFaxHeight);
        // This is a process-wide libtiff setting. It silences warnings about odd but readable
        // files; errors still print and still come back as return codes.
        TIFFSetWarningHandler(nullptr);
    }
    // GoogleTest calls this even when SetUp stopped on a fatal assertion. The reader is released
    // before the colour services it was started after, and folder_ is a member, so the files
    // outlive both steps.
    void TearDown() override {
        releaseTiffReader();
        stopColourModelServices();
    }

    // Runs ImageMagick on a source, then tiffcp when options are given; the file made.
    std::string make(const std::string& name, const std::string& source, std::vector<std::string> magick,
                     std::vector<std::string> copy) {
        // When tiffcp follows, ImageMagick's file takes the -im suffix, so the source and the
        // target of the copy never share a path. The returned path ends in name.tif in both cases.
        const std::string first = folder_.pathOf(name + (copy.empty() ? ".tif" : "-im.tif"));
        std::vector<std::string> args = {folder_.pathOf(source)};
        // ImageMagick applies its options in the order given, so they stand after the input file
        // and act on the picture already read. The tiff: prefix fixes the output format whatever
        // the file name says.
        args.insert(args.end(), magick.begin(), magick.end());
        args.push_back("tiff:" + first);
        ProgramRun run = runProgram({convert_, args, ".", {}});
        // The ASSERT macros need a function returning void, so a failed run is recorded here and
        // the path is returned all the same. The caller then fails on opening it, with the
        // program's error text already in the log.
        EXPECT_EQ(run.status, 0) << run.err;
        if (copy.empty()) return first;
        const std::string second = folder_.pathOf(name + ".tif");
        // tiffcp expects its options first, then the source, then the destination. The vector is
        // taken by value, so appending to it leaves the caller's case table unchanged.
        copy.push_back(first);
        copy.push_back(second);
        run = runProgram({tiffcp_, copy, ".", {}});
        EXPECT_EQ(run.status, 0) << run.err;
        return second;
    }

    // Neither width is a multiple of 8. A 97 pixel row of 4-bit grey ends in half a byte, and a
    // 203 pixel fax row fills 25 bytes and 3 bits, so padding at the end of a row is exercised.
    static constexpr uint32_t kWidth = 97, kHeight = 23, kFaxWidth = 203, kFaxHeight = 61;
    TempFolder folder_;
    std::string convert_, tiffcp_;
};

// libtiff's rows of a file in the reader's form.
struct PeerRows {
    // The scalar fields describe the file as stored, while rows hold the converted bytes. A
    // palette file thus keeps bits = 8 although its rows carry three bytes per pixel.
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, compression = 0;
    std::vector<std::vector<uint8_t>> rows;
};

bool peerRows(const std::string& path, PeerRows* out) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    PeerRows& p = *out;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    // The defaulted calls supply the standard's value when a tag is absent, such as one bit and
    // one sample. Width, length and photometric are read without a default and keep the 0 of
    // PeerRows if the file lacks them.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
    // The three colour map arrays belong to the open TIFF and are valid until TIFFClose, so
    // palettes are expanded inside the loop. A null red also serves below as the sign that there
    // is no palette.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (p.photometric == PHOTOMETRIC_PALETTE) TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue);
    const tmsize_t scan = TIFFScanlineSize(tif);
    std::vector<uint8_t> line(size_t(scan) * p.samples + 8);
    for (uint32_t y = 0; y < p.height; ++y) {
        std::vector<uint8_t> row;
        if (p.planar == PLANARCONFIG_SEPARATE && p.samples > 1) {
            // Whole strips of each plane: codecs without random access read no scanline of
            // a second plane before the first is done.
            row.resize(size_t(p.width) * p.samples);
            // A writer may leave out RowsPerStrip, and the default is then the largest 32-bit
            // value, meaning one strip per plane. Limiting it to the height turns that into the
            // real number of rows.
            uint32_t rps = p.height;
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
            rps = std::min(rps, p.height);
            std::vector<uint8_t> strip(size_t(TIFFStripSize(tif)) + 8);
            for (uint16_t s = 0; s < p.samples; ++s) {
                // Strips of separate planes are numbered plane after plane. With 23 rows and 5 per
                // strip a plane has 5 strips, so row 7 of plane 1 lies in strip 1 + 5 = 6, at row
                // 7 % 5 = 2, which is 194 bytes in for a width of 97. The byte arithmetic supposes
                // 8-bit samples.
                if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, s), strip.data(), tmsize_t(strip.size())) < 0) return false;
                const uint8_t* src = strip.data() + size_t(y % rps) * p.width;
                for (uint32_t x = 0; x < p.width; ++x) row[size_t(x) * p.samples + s] = src[x];
            }
        } else {
            // libtiff returns 16-bit samples in the byte order of the machine, so II and MM files
            // give the same row here. Rows are requested in ascending order because compressed
            // strips can't be entered at an arbitrary row.
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return false;
            row.assign(line.begin(), line.begin() + scan);
        }
        if (red && p.bits == 8) {
            std::vector<uint8_t> rgb;
            // Colour map entries are 16 bits wide and the reader's rows carry 8, so the high byte
            // is kept: 0xABCD becomes 0xAB.
            for (uint8_t i : row) rgb.insert(rgb.end(), {uint8_t(red[i] >> 8), uint8_t(green[i] >> 8), uint8_t(blue[i] >> 8)});
            row = rgb;
        } else if (red && p.bits == 4) {
            // Each pixel becomes three 4-bit components, so 97 pixels need 1164 bits, rounded up
            // to 146 bytes. The vector starts at zero, which lets the nibbles be merged in with OR
            // and leaves the unused last nibble 0.
            std::vector<uint8_t> rgb((size_t(p.width) * 12 + 7) / 8);
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint8_t i = x & 1 ? row[x / 2] & 0xF : row[x / 2] >> 4;
                const uint8_t n[3] = {uint8_t(red[i] >> 12), uint8_t(green[i] >> 12), uint8_t(blue[i] >> 12)};
                for (int k = 0; k < 3; ++k) {
                    // Here at counts nibbles, not bytes. Pixel 1 owns nibbles 3, 4 and 5: the low
                    // half of byte 1 and both halves of byte 2.
                    const size_t at = size_t(x) * 3 + size_t(k);
                    rgb[at / 2] |= uint8_t(at & 1 ? n[k] : n[k] << 4);
                }
            }
            row = rgb;
        }
        const bool fax = p.compression == COMPRESSION_CCITTFAX3 || p.compression == COMPRESSION_CCITTFAX4;
        // The fax decoder of libtiff sets bits for the runs coded as black and takes no account of
        // the photometric tag, whereas the reader gives ink as 1. Rows of a min-is-black file are
        // therefore complemented before the comparison.
        if (fax && p.photometric == PHOTOMETRIC_MINISBLACK) {
            for (uint8_t& b : row) b = uint8_t(~b);
            // The complement also turns the padding bits to 1. At a width of 203 three bits of the
            // last byte are pixels, so the mask is 0xE0 and the padding returns to 0, as the byte
            // comparison needs.
            if (p.width & 7) row.back() &= uint8_t(0xFF << (8 - (p.width & 7)));
        }
        p.rows.push_back(row);
    }
    TIFFClose(tif);
    return true;
}

// Opens the file with the reader and compares every row with libtiff's.
void expectRowsOfPeer(const std::string& path, uint16_t wantBits = 0) {
    // The fatal assertions leave just this function, so a caller's loop goes on with its next
    // file, and the trace names the file that failed.
    SCOPED_TRACE(path);
    PeerRows peer;
    ASSERT_TRUE(peerRows(path, &peer));
    // ImageMagick may choose a depth other than the one asked for, and the comparison would then
    // pass without having tested the wanted depth. A wantBits of 0 skips the check.
    if (wantBits) {
        EXPECT_EQ(peer.bits, wantBits) << "the writer made another depth";
    }
    RasterBytes bytes(fileBytes(path));
    ASSERT_EQ(bytes.open(), noErr) << "failing tag " << tiffReaderGlobals().failingTag;
    const TiffImportState& s = *tiffImportState();
    std::vector<uint8_t> row(size_t(s.lineBytes) + 8);
    for (uint32_t y = 0; y < peer.height; ++y) {
        bool supplied = false;
        // The call takes no row number: each one delivers the next row, so a row left out would
        // shift the ones after it.
        ASSERT_EQ(readTiffRow(row.data(), true, &supplied), noErr) << "row " << y;
        // The length is compared first, and fatally, so that memcmp can't run past the end of a
        // shorter peer row.
        ASSERT_EQ(size_t(s.lineBytes), peer.rows[y].size()) << "row " << y;
        ASSERT_EQ(0, std::memcmp(row.data(), peer.rows[y].data(), peer.rows[y].size()))
            << "row " << y << "\n  reader " << ::testing::PrintToString(std::vector<int>(row.begin(), row.begin() + std::min<long>(24, s.lineBytes)))
            << "\n  peer   " << ::testing::PrintToString(std::vector<int>(peer.rows[y].begin(), peer.rows[y].begin() + std::min<long>(24, s.lineBytes)));
    }
}

// Depths that don't fill whole bytes, such as 3, 7 or 12, are packed across byte boundaries, and
// these are where unpacking and byte order are easiest to get wrong.
TEST_F(TiffPeer, GreyOfEveryDepthInBothByteOrders) {
    for (int bits = 1; bits <= 16; ++bits) {
        for (const char* endian : {"LSB", "MSB"}) {
            const std::string name = "grey" + std::to_string(bits) + endian;
            expectRowsOfPeer(make(name, "grey.pgm", {"-depth", std::to_string(bits), "-endian", endian, "-compress", "None"}, {}),
                             uint16_t(bits));
        }
    }
}

TEST_F(TiffPeer, ColourModelsStripsAndCompressions) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> magick, copy;
    };
    // An empty last list means that ImageMagick's file is tested directly. The strip heights leave
    // a short last strip: 23 rows by 5 end with 3, 61 fax rows by 7 end with 5, and 61 by 5 end
    // with a single row. For tiffcp, -r sets the rows per strip, -B asks for big-endian output and
    // -f for the bit order.
    const Case cases[] = {
        {"miw8", "grey.pgm", {"-depth", "8", "-define", "quantum:polarity=min-is-white", "-compress", "None"}, {}},
        {"miw1", "page.pgm", {"-monochrome", "-depth", "1", "-compress", "None"}, {}},
        {"rgb8", "colour.ppm", {"-depth", "8", "-compress", "None"}, {}},
        {"rgb16mm", "colour.ppm", {"-depth", "16", "-endian", "MSB", "-compress", "None"}, {}},
        {"rgb4", "colour.ppm", {"-depth", "4", "-compress", "None"}, {}},
        {"rgb8rows1", "colour.ppm", {"-depth", "8", "-define", "tiff:rows-per-strip=1", "-compress", "None"}, {}},
        {"rgb8rows5", "colour.ppm", {"-depth", "8", "-define", "tiff:rows-per-strip=5", "-compress", "None"}, {}},
        {"rgb8packbits", "colour.ppm", {"-depth", "8", "-define", "tiff:rows-per-strip=5", "-compress", "RLE"}, {}},
        {"rgb16packbitsmm", "colour.ppm", {"-depth", "16", "-endian", "MSB", "-compress", "RLE"}, {}},
        {"grey16packbitsmm", "grey.pgm", {"-depth", "16", "-endian", "MSB", "-compress", "RLE"}, {}},
        {"palette8", "colour.ppm", {"-depth", "8", "-colors", "200", "-type", "Palette", "-compress", "None"}, {}},
        {"palette4", "colour.ppm", {"-colors", "16", "-type", "Palette", "-depth", "4", "-compress", "None"}, {}},
        {"palette8mm", "colour.ppm", {"-depth", "8", "-colors", "100", "-type", "Palette", "-endian", "MSB", "-compress", "RLE"}, {}},
        {"cmyk8", "colour.ppm", {"-depth", "8", "-colorspace", "CMYK", "-compress", "None"}, {}},
        {"cmyk16mm", "colour.ppm", {"-depth", "16", "-colorspace", "CMYK", "-endian", "MSB", "-compress", "None"}, {}},
        {"rgba8", "colour.ppm", {"-depth", "8", "-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel", "-compress", "None"}, {}},
        {"rgba16", "colour.ppm", {"-depth", "16", "-alpha", "set", "-compress", "RLE"}, {}},
        {"greyalpha8", "grey.pgm", {"-depth", "8", "-alpha", "set", "-compress", "None"}, {}},
        {"planar8", "colour.ppm", {"-depth", "8", "-interlace", "plane", "-define", "tiff:rows-per-strip=5", "-compress", "None"}, {}},
        {"planar8packbits", "colour.ppm", {"-depth", "8", "-compress", "None"}, {"-p", "separate", "-c", "packbits", "-r", "5"}},
        {"planar8alphamm", "colour.ppm", {"-depth", "8", "-alpha", "set", "-compress", "None"}, {"-p", "separate", "-B", "-r", "7"}},
        {"tiffcprows1", "colour.ppm", {"-depth", "8", "-compress", "None"}, {"-r", "1", "-c", "packbits", "-B"}},
        {"g3", "page.pgm", {"-monochrome", "-compress", "Fax"}, {}},
        {"g4", "page.pgm", {"-monochrome", "-compress", "Group4"}, {}},
        {"g3rows5", "page.pgm", {"-monochrome", "-depth", "1", "-compress", "None"}, {"-c", "g3:1d", "-r", "5"}},
        {"g3fill", "page.pgm", {"-monochrome", "-depth", "1", "-compress", "None"}, {"-c", "g3:1d:fill", "-r", "9", "-B"}},
        {"g3twod", "page.pgm", {"-monochrome", "-depth", "1", "-compress", "None"}, {"-c", "g3:2d", "-r", "5"}},
        {"g3twodfill", "page.pgm", {"-monochrome", "-depth", "1", "-compress", "None"}, {"-c", "g3:2d:fill"}},
        {"g4rows7", "page.pgm", {"-monochrome", "-depth", "1", "-compress", "None"}, {"-c", "g4", "-r", "7", "-B"}},
        {"g4fillorder", "page.pgm", {"-monochrome", "-depth", "1", "-compress", "None"}, {"-c", "g4", "-f", "lsb2msb"}},
        {"g3fillorder", "page.pgm", {"-monochrome", "-depth", "1", "-compress", "None"}, {"-c", "g3:2d:fill", "-f", "lsb2msb", "-r", "4"}},
        {"g4minisblack", "page.pgm", {"-monochrome", "-depth", "1", "-define", "quantum:polarity=min-is-black", "-compress", "None"}, {"-c", "g4"}},
        {"g3minisblack", "page.pgm", {"-monochrome", "-depth", "1", "-define", "quantum:polarity=min-is-black", "-compress", "None"}, {"-c", "g3:2d", "-r", "8"}},
    };
    for (const Case& c : cases) expectRowsOfPeer(make(c.name, c.source, c.magick, c.copy));
}

// Files the reader refuses, with the tag it names: tiles, and the compressions it leaves to
// modules.
TEST_F(TiffPeer, RefusedFilesNameTheirTag) {
    struct Case {
        const char* name;
        std::vector<std::string> magick, copy;
        OSErr error;
        int32_t tag;
    };
    // Each kind of refusal is made once by ImageMagick and once by tiffcp, so it doesn't hang on
    // the habits of one writer. LZW has an error code of its own, while Deflate shares the general
    // code and is told apart by the tag.
    const Case cases[] = {
        {"tiled", {"-depth", "8", "-define", "tiff:tile-geometry=16x16", "-compress", "None"}, {}, kTiffBadTag, kTagTileWidth},
        {"tiledcp", {"-depth", "8", "-compress", "None"}, {"-t", "-w", "16", "-l", "16"}, kTiffBadTag, kTagTileWidth},
        {"lzw", {"-depth", "8", "-compress", "LZW"}, {}, kTiffLzwRefused, kTagCompression},
        {"lzwcp", {"-depth", "8", "-compress", "None"}, {"-c", "lzw"}, kTiffLzwRefused, kTagCompression},
        {"deflate", {"-depth", "8", "-compress", "Zip"}, {}, kTiffBadTag, kTagCompression},
        {"deflatecp", {"-depth", "8", "-compress", "None"}, {"-c", "zip"}, kTiffBadTag, kTagCompression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterBytes bytes(fileBytes(make(c.name, "colour.ppm", c.magick, c.copy)));
        EXPECT_EQ(bytes.open(), c.error);
        EXPECT_EQ(tiffReaderGlobals().failingTag, c.tag);
    }
}

// Modified Huffman rows (Compression 2) as libtiff writes them.
TEST_F(TiffPeer, ModifiedHuffmanRows) {
    const std::string source = make("mhsource", "page.pgm", {"-monochrome", "-depth", "1", "-compress", "None"}, {});
    PeerRows plain;
    ASSERT_TRUE(peerRows(source, &plain));
    // The three heights give a strip for each row, 13 strips of which the last holds one row, and
    // a single strip for the whole page.
    for (uint32_t rps : {1u, 5u, kFaxHeight}) {
        const std::string path = folder_.pathOf("mh" + std::to_string(rps) + ".tif");
        TIFF* out = TIFFOpen(path.c_str(), "w");
        ASSERT_TRUE(out);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, plain.width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, plain.height);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rps);
        TIFFSetField(out, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(out, TIFFTAG_YRESOLUTION, 200.0);
        // The source rows are written as they are, whatever their photometric sense. Both readers
        // then decode the new file, so only their agreement matters. The tags must be set before
        // the first row is written.
        for (uint32_t y = 0; y < plain.height; ++y) ASSERT_EQ(TIFFWriteScanline(out, plain.rows[y].data(), y, 0), 1);
        // Closing writes the directory, and without it the file could not be opened again for the
        // comparison.
        TIFFClose(out);
        expectRowsOfPeer(path);
    }
}

// Scitex CT files laid out by hand (ImageMagick checks 'CT' at byte 80) against
// ImageMagick's SCT reader.
TEST_F(TiffPeer, ContinuousToneMatchesImageMagick) {
    struct Case {
        uint8_t separations;
        uint16_t mask;
        uint32_t width, height;
        const char* raw;  // ImageMagick's raw output format
    };
    const Case cases[] = {{1, 0x8, 13, 5, "gray"}, {4, 0xF, 7, 4, "cmyk"}, {4, 0xF, 16, 3, "cmyk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw + std::to_string(c.width));
        std::vector<uint8_t> file(kScitexDataOffset, ' ');
        std::memcpy(file.data() + 80, "CT", 2);
        uint8_t* p = file.data() + kScitexParameterOffset;
        std::memset(p, 0, kScitexParameterBytes);
        p[0] = 1;  // inches
        p[1] = c.separations;
        p[2] = uint8_t(c.mask >> 8);
        p[3] = uint8_t(c.mask);
        std::memcpy(p + 4, "+.10000000E+01", 14);
        std::memcpy(p + 18, "+.20000000E+01", 14);
        // snprintf adds a zero after its 12 characters. The one from the height falls on byte 44,
        // where the width then starts, so the height must be written first.
        std::snprintf(reinterpret_cast<char*>(p + 32), 13, "%12u", c.height);
        std::snprintf(reinterpret_cast<char*>(p + 44), 13, "%12u", c.width);
        // Each separation's row is stored with an even number of bytes: 13 becomes 14, 7 becomes
        // 8, and 16 stays. The padding byte continues the pattern, so a reader that failed to skip
        // it would deliver shifted samples.
        const uint32_t even = (c.width + 1) & ~1u;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t s = 0; s < c.separations; ++s)
                for (uint32_t x = 0; x < even; ++x) file.push_back(uint8_t(x * 37 + y * 11 + s * 61));
        const std::string path = folder_.pathOf("picture.ct");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before ImageMagick starts.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
        ProgramRun run = runProgram({convert_, {"sct:" + path, "-depth", "8", std::string(c.raw) + ":-"}, ".", {}});
        ASSERT_EQ(run.status, 0) << run.err;
        // This must hold before the rows are compared, since the loop below indexes run.out by the
        // computed size. The 7 x 4 CMYK case gives 7 * 4 * 4 = 112 bytes.
        ASSERT_EQ(run.out.size(), size_t(c.width) * c.height * c.separations);

        RasterBytes bytes(file);
        ASSERT_EQ(bytes.open(kContinuousToneFileType), noErr) << tiffReaderGlobals().failingTag;
        std::vector<uint8_t> row(size_t(tiffImportState()->lineBytes) + 8);
        for (uint32_t y = 0; y < c.height; ++y) {
            ASSERT_EQ(readContinuousToneRow(row.data()), noErr);
            // The file stores whole separation rows one after another, but both outputs interleave
            // the samples by pixel and leave out the padding.
            const size_t n = size_t(c.width) * c.separations;
            EXPECT_EQ(0, std::memcmp(row.data(), run.out.data() + y * n, n)) << "row " << y;
        }
    }
}

}  // namespace
