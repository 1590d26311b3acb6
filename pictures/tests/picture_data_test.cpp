// Picture data records: bitmaps made by ImageMagick and metafiles we write pasted into a
// picture box, every decoded row compared with ImageMagick's pixels, the record read back
// by libwmf; the reader's description of colour kinds, mode words and metafiles; crafted
// records that must be refused or read within their block.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/bitmaps.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/clipboard.h"
#include "toolbox/fixed_math.h"
#include "toolbox/metafile.h"
#include "toolbox/text_string.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first and overwrites in place: the vector must already reach at + 1, because
// indexing does not grow it. put16(b, 4, 0x300) leaves 00 03 at offsets 4 and 5.
void put16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void put32(Bytes& b, size_t at, uint32_t v) { put16(b, at, uint16_t(v)), put16(b, at + 2, uint16_t(v >> 16)); }
// The top byte is made unsigned before its shift, so a value of 0x80000000 or more does not run
// into the sign bit of an int. The bytes are read one by one, so p needs no alignment, only four
// readable bytes.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// Copies the bytes into a new block, so the vector may go away at once; the test that asks for the
// handle also has to dispose of it.
Handle handleOf(const Bytes& bytes) {
    Handle h = HandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// A packed bitmap: a 40-byte header, a table of `entries` and the bits.
Bytes packedDib(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t used,
                const Bytes& tableAndBits, int32_t ppm = 2835) {
    // Fields not written below stay 0, among them the image size at offset 20. The run-length
    // tests fill that one in themselves, since the length of their runs cannot be worked out from
    // width and height.
    Bytes b(40, 0);
    put32(b, 0, 40);
    put32(b, 4, uint32_t(width));
    // A negative height goes through the cast with its bits unchanged, which is how a test asks
    // for a top-down bitmap: -2 is stored as FE FF FF FF.
    put32(b, 8, uint32_t(height));
    put16(b, 12, 1);
    put16(b, 14, bits);
    put32(b, 16, compression);
    put32(b, 24, uint32_t(ppm));
    put32(b, 28, uint32_t(ppm));
    put32(b, 32, used);
    b.insert(b.end(), tableAndBits.begin(), tableAndBits.end());
    return b;
}

// A bitmap of every pixel decoded from the top row down, as red-green-blue.
Bytes decodedPixels(Handle record) {
    // The description lands in the shared pictureReader. The copy keeps width, height and depth
    // fixed for the loops, whatever the later calls on the same record do to that state.
    describePictureData(record, kDescribePicture, 0, nullptr);
    const PictureReaderState s = pictureReader;
    // Room for 256 triplets whatever the depth: a row byte of 255 still reads offsets 765 to 767.
    // Indices past the picture's own entries come out black if readPaletteRgb leaves them alone.
    Bytes table(3 * 256, 0);
    readPaletteRgb(record, table.data());
    int32_t pos = 0;
    // Sets pos to where the top row is stored. readPictureRow takes pos by address and moves it to
    // the next row down, so the loop never works out a row offset itself.
    describePictureData(record, kDescribeTopRow, 0, &pos);
    Bytes out;
    // Three bytes per pixel serve both forms of row: indexed pictures use one byte per pixel at
    // the front, direct colours use red, green and blue triplets.
    std::vector<uint8_t> row(3 * size_t(s.width));
    for (int32_t y = 0; y < s.height; ++y) {
        // Clearing the row first keeps pixels of the row above from standing in for ones a short
        // read did not deliver.
        std::fill(row.begin(), row.end(), 0);
        int32_t n = readPictureRow(record, &pos, 0, -1, row.data());
        EXPECT_EQ(n, s.width) << "row " << y;
        for (int32_t x = 0; x < s.width; ++x) {
            // Up to 8 bits a row byte is an index into the table; above that the row already holds
            // colours and goes out as it is.
            if (s.bitsPerPixel <= 8) {
                const uint8_t* c = table.data() + 3 * row[x];
                out.insert(out.end(), c, c + 3);
            } else {
                out.insert(out.end(), row.begin() + 3 * x, row.begin() + 3 * x + 3);
            }
        }
    }
    return out;
}

// Base of the fixtures below: it looks up ImageMagick, gives each test its own temporary folder
// and starts it with a fresh reader state. Tests that work on hand-made bytes need no outside
// program.
class PictureData : public ::testing::Test {
protected:
    void SetUp() override {
        // The names are candidates for the same tool. An empty result means none was found, and
        // the tests that need it skip themselves on that.
        convert_ = findTool({"convert-im6.q16", "magick", "convert"});
        // pictureReader is a global that outlives a test, and some of its fields change later
        // results, such as lastPictureWasEps, which turns the colour kind to unknown. The reset
        // keeps the tests independent of their order.
        pictureReader = PictureReaderState{};
    }
    void TearDown() override { ClipboardReset(); }

    // A file that cannot be opened gives an empty vector and no failure here, so callers check the
    // size or compare the content.
    Bytes readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), {});
    }
    // Runs ImageMagick and answers the file it wrote.
    Bytes magick(const std::vector<std::string>& args, const std::string& out) {
        // The program gets the temporary folder as the place to run in, so its arguments name
        // files bare, while reading the result back needs the full path.
        ProgramRun run = runProgram({convert_, args, folder_.path(), {}});
        EXPECT_EQ(run.status, 0) << run.err;
        return readFile(folder_.path() + "/" + out);
    }
    // ImageMagick's own pixels of a file, top row first.
    Bytes magickPixels(const std::string& file) {
        // The rgb: form is bare triplets with no header or row padding, the same layout
        // decodedPixels returns: a 37 x 23 picture gives 37 * 23 * 3 = 2553 bytes. Each call
        // writes pixels.rgb anew.
        ProgramRun run = runProgram({convert_, {file, "-depth", "8", "rgb:pixels.rgb"}, folder_.path(), {}});
        EXPECT_EQ(run.status, 0) << run.err;
        return readFile(folder_.path() + "/pixels.rgb");
    }

    std::string convert_;
    TempFolder folder_;
};

// A packed bitmap from a BMP file: a BITMAPV4 or V5 header becomes a 40-byte header with
// its three masks behind it, as the clipboard gives it.
Bytes packedFromFile(const Bytes& file) {
    // A BMP file is a 14-byte file header followed by the packed bitmap, so dropping 14 bytes
    // gives the clipboard form. Both files and bitmaps here must be long enough for the header
    // reads below.
    Bytes dib(file.begin() + 14, file.end());
    const uint32_t size = get32(dib.data());
    // A 40-byte header is already in clipboard form. The 12-byte core header of a BMP2 file also
    // leaves here unchanged, so the importer gets to see it as it is.
    if (size <= 40) return dib;
    const uint32_t compression = get32(dib.data() + 16);
    Bytes out(dib.begin(), dib.begin() + 40);
    put32(out, 0, 40);
    // The larger headers hold the red, green and blue masks at 40 to 51, just where they follow a
    // 40-byte header. The alpha mask behind them is not copied.
    if (compression == kBitmapBitFields) out.insert(out.end(), dib.begin() + 40, dib.begin() + 52);
    // The file gives the offset of the bits from its own start, hence the 14 taken off. The copy
    // jumps over whatever lies between header and bits, a colour table included, so larger headers
    // must belong to depths without a table, like the 16- and 32-bit cases.
    const uint32_t bitsAt = get32(file.data() + 10) - 14;
    out.insert(out.end(), dib.begin() + bitsAt, dib.end());
    return out;
}

// RLE4 of 4-bit rows (bottom row first): runs of equal pairs and absolute runs.
Bytes encodeRle4(const Bytes& plain, int32_t width, int32_t height) {
    const size_t rowBytes = size_t(pictureRowBytes(4, width));
    Bytes out;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = plain.data() + y * rowBytes;
        // The even pixel of a pair lies in the high half of the byte: x = 4 is row[2] >> 4 and x =
        // 5 is row[2] & 0xF.
        auto nib = [&](int32_t x) { return uint8_t(x & 1 ? row[x / 2] & 0xF : row[x / 2] >> 4); };
        for (int32_t x = 0; x < width;) {
            // An absolute run needs at least 3 pixels, because after a zero byte the values 0, 1
            // and 2 are escapes: end of line, end of bitmap and move. A row of 37 pixels becomes
            // six runs of 6 and one pixel left over.
            int32_t n = std::min(width - x, 6);
            if (n >= 3) {  // an absolute run of n nibbles
                out.push_back(0);
                out.push_back(uint8_t(n));
                Bytes packed((n + 1) / 2, 0);
                for (int32_t i = 0; i < n; ++i) packed[i / 2] |= uint8_t(nib(x + i) << (i & 1 ? 0 : 4));
                out.insert(out.end(), packed.begin(), packed.end());
                // Absolute runs are padded to an even number of bytes. Six nibbles pack into 3
                // bytes, so a run is written as 00 06, three data bytes and a 00; without the pad
                // the decoder would lose step.
                if (packed.size() & 1) out.push_back(0);
            } else {  // an encoded run of one nibble repeated
                out.push_back(uint8_t(n));
                out.push_back(uint8_t(nib(x) << 4 | nib(x)));
                // The last one or two pixels go out one at a time: the count just written is put
                // back to 1 and x moves on by one, so two different pixels become two runs.
                n = 1;
                out[out.size() - 2] = 1;
            }
            x += n;
        }
        // Each row ends with 00 00, but the last one with 00 01, the end of the bitmap, in place
        // of an end of line.
        out.push_back(0);
        out.push_back(y + 1 == height ? 1 : 0);
    }
    return out;
}

// One source picture is converted to each kind of BMP, pasted, and its decoded rows compared with
// ImageMagick's reading of the same file. The width of 37 makes padding count: a 1-bit row needs 5
// bytes and takes 8, a 24-bit row needs 111 and takes 112.
TEST_F(PictureData, ImageMagickBitmapsPasteWithTheirPixels) {
    if (convert_.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    magick({"-size", "37x23", "xc:", "-fx", "(i*7%256)/255", "(", "-size", "37x23", "gradient:red-blue", ")",
            "-compose", "multiply", "-composite", "-fill", "white", "-draw", "point 3,4", "src.png"},
           "src.png");
    // bits and pixelFormat are what the reader should describe; kind is what the paste should
    // leave in the box's content.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* format;
        int16_t bits;
        int16_t kind;
        int16_t pixelFormat;
    };
    // The format picks the header: BMP3 writes 40 bytes, BMP2 the 12-byte core header and BMP a
    // larger one. Colour counts pick the depth: 12 colours fit in 4 bits, 200 need 8.
    const Case cases[] = {
        {"bilevel", {"-type", "bilevel"}, "BMP3", 1, kPictureColourBilevel, kPixelsPlain},
        {"grey4", {"-colorspace", "gray", "-colors", "12", "-type", "palette"}, "BMP3", 4, kPictureColourGrey, kPixelsPlain},
        {"colour4", {"-colors", "12", "-type", "palette"}, "BMP3", 4, kPictureColourTable, kPixelsPlain},
        {"colour8", {"-colors", "200", "-type", "palette", "-compress", "None"}, "BMP3", 8, kPictureColourTable, kPixelsPlain},
        {"rle8", {"-colors", "200", "-type", "palette", "-compress", "RLE"}, "BMP3", 8, kPictureColourTable, kPixelsRle8},
        {"rgb555", {"-alpha", "off", "-define", "bmp:subtype=RGB555"}, "BMP", 16, kPictureColour16, kPixels555},
        {"rgb565", {"-alpha", "off", "-define", "bmp:subtype=RGB565"}, "BMP", 16, kPictureColour16, kPixels565},
        {"rgb24", {"-type", "truecolor"}, "BMP3", 24, kPictureColourDirect, kPixelsPlain},
        {"rgb32", {"-alpha", "set", "-define", "bmp:subtype=RGBA8888"}, "BMP", 32, kPictureColourDirect, kPixels32},
        {"core", {"-colors", "12", "-type", "palette"}, "BMP2", 4, kPictureColourTable, kPixelsPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"src.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string file = std::string(c.name) + ".bmp";
        args.push_back(std::string(c.format) + ":" + file);
        Bytes bmp = magick(args, file);
        // 54 is the file header and a 40-byte info header together. This has to be an assertion
        // that stops the test, because packedFromFile reads those fields without checking the
        // length.
        ASSERT_GT(bmp.size(), 54u);
        Handle data = handleOf(packedFromFile(bmp));
        PictureBoxItem box;
        ASSERT_EQ(pastePictureIntoBox(&box, kClipDib, data, false, true), kPastePictureDone);
        // The paste leaves the caller's handle to the caller. content->data is a record of its
        // own, which is why it can still be read after this.
        HandleDispose(data);
        auto* content = dynamic_cast<PictureContent*>(box.content());
        ASSERT_TRUE(content && content->data);
        EXPECT_EQ(content->colourKind, c.kind);
        // The rectangle runs top, left, bottom, right, so a picture 37 wide and 23 high ends in
        // 23, 37.
        EXPECT_EQ(box.pictureRect, (PictureRect{0, 0, 23, 37}));
        // 2835 pixels per metre is 72 per inch: a size factor of 1.
        EXPECT_EQ(content->sizeFactorAcross, 0x10000);
        EXPECT_EQ(content->sizeFactorDown, 0x10000);
        // Describing the pasted record fills pictureReader again, so the checks below speak of
        // what is stored in the box and not of a state left over from the paste.
        describePictureData(content->data, kDescribePicture, 0, nullptr);
        EXPECT_EQ(pictureReader.bitsPerPixel, c.bits);
        EXPECT_EQ(pictureReader.pixelFormat, c.pixelFormat);
        EXPECT_EQ(pictureReader.width, 37);
        EXPECT_EQ(pictureReader.height, 23);
        EXPECT_EQ(decodedPixels(content->data), magickPixels(file));
    }
}

// An uncompressed 4-bit file is turned into run-length form by encodeRle4 and handed straight to
// the converter. Its decoded pixels must equal those of the plain file, as only the coding of the
// bits differs.
TEST_F(PictureData, RunLength4RowsDecodeAsTheirPlainPixels) {
    if (convert_.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    magick({"-size", "37x23", "gradient:red-blue", "-colors", "12", "-type", "palette", "BMP3:plain4.bmp"}, "plain4.bmp");
    Bytes file = readFile(folder_.path() + "/plain4.bmp");
    Bytes dib = packedFromFile(file);
    // The depth is the 16-bit field at offset 14. get32 also picks up the low half of the
    // compression field behind it, which the mask takes away.
    ASSERT_EQ(get32(dib.data() + 14) & 0xFFFF, 4u);
    // A used count of 0 stands for the full table of the depth, here 16 entries. The bits then
    // begin at 40 + 4 * 16 = 104.
    const uint32_t entries = get32(dib.data() + 32) ? get32(dib.data() + 32) : 16;
    Bytes plain(dib.begin() + 40 + 4 * entries, dib.end());
    Bytes rle(dib.begin(), dib.begin() + 40 + 4 * entries);
    put32(rle, 16, kBitmapRle4);
    Bytes runs = encodeRle4(plain, 37, 23);
    // Run-length rows have no fixed length, so the header has to state how many bytes of runs
    // follow.
    put32(rle, 20, uint32_t(runs.size()));
    rle.insert(rle.end(), runs.begin(), runs.end());
    Handle record = pictureDataFromPackedDib(rle.data(), rle.size());
    ASSERT_TRUE(record);
    describePictureData(record, kDescribePicture, 0, nullptr);
    EXPECT_EQ(pictureReader.pixelFormat, kPixelsRle4);
    EXPECT_EQ(decodedPixels(record), magickPixels("plain4.bmp"));
    HandleDispose(record);
}

// Feeds packed bitmaps to the converter and checks which are refused and which fields the accepted
// ones store. Apart from the case of short bits, the refused ones carry enough data for their
// rows, so that the named field is what decides.
TEST_F(PictureData, ConversionOfHeaders) {
    // One row of two 16-bit pixels: 4 bytes, which is already a whole number of 32-bit words.
    const Bytes white16(pictureRowBytes(16, 2) * 1, 0xFF);
    struct Case {
        const char* why;
        Bytes dib;
        bool made;
        uint32_t storedCompression;
        int32_t storedResolution;
    };
    // Puts the three masks in front of the bits, in the order red, green, blue, where a 40-byte
    // header with bit fields expects them.
    auto masks = [](uint32_t r, uint32_t g, uint32_t b, const Bytes& bits) {
        Bytes m(12, 0);
        put32(m, 0, r), put32(m, 4, g), put32(m, 8, b);
        m.insert(m.end(), bits.begin(), bits.end());
        return m;
    };
    // Some values are chosen for arithmetic that could wrap. Height 65537 cut to 16 bits would be
    // 1. A used count of 2^32 - 1 times 4 bytes wraps in 32 bits to 4 bytes below zero. 20000
    // pixels per metre is 508 per inch and is replaced, while 3937, which is 100 per inch, stays.
    const Case cases[] = {
        {"5-5-5 bit fields are stored plain", packedDib(2, 1, 16, 3, 0, masks(0x7C00, 0x3E0, 0x1F, white16)), true, 0,
         2835},
        {"5-6-5 keeps its masks", packedDib(2, 1, 16, 3, 0, masks(0xF800, 0x7E0, 0x1F, white16)), true, 3, 2835},
        {"other masks are refused", packedDib(2, 1, 16, 3, 0, masks(0xF00, 0xF0, 0xF, white16)), false, 0, 0},
        {"0 pixels per metre becomes 72 dpi", packedDib(2, 1, 16, 0, 0, white16, 0), true, 0, 2835},
        {"20000 pixels per metre becomes 72 dpi", packedDib(2, 1, 16, 0, 0, white16, 20000), true, 0, 2835},
        {"3937 pixels per metre stays", packedDib(2, 1, 16, 0, 0, white16, 3937), true, 0, 3937},
        {"bits short of the rows", packedDib(2, 2, 16, 0, 0, white16), false, 0, 0},
        {"depth 2 is refused", packedDib(2, 1, 2, 0, 0, Bytes(20, 0)), false, 0, 0},
        {"width 0", packedDib(0, 1, 24, 0, 0, Bytes(4, 0)), false, 0, 0},
        {"width 32768", packedDib(32768, 1, 1, 0, 0, Bytes(8 + 4096, 0)), false, 0, 0},
        {"height 65537 is not read as 1", packedDib(1, 65537, 8, 0, 1, Bytes(4 + 4 * 65537, 0)), false, 0, 0},
        {"used count beyond the depth", packedDib(1, 1, 1, 0, 3, Bytes(16, 0)), false, 0, 0},
        {"used count of 2^32 - 1", packedDib(1, 1, 8, 0, 0xFFFFFFFF, Bytes(8, 0)), false, 0, 0},
        {"planes 2", [] { Bytes d = packedDib(1, 1, 24, 0, 0, Bytes(4, 0)); put16(d, 12, 2); return d; }(), false, 0,
         0},
        {"compression 4", packedDib(1, 1, 24, 4, 0, Bytes(4, 0)), false, 0, 0},
        {"run-length 8 at 4 bits", packedDib(1, 1, 4, 1, 0, Bytes(64 + 2, 0)), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle r = pictureDataFromPackedDib(c.dib.data(), c.dib.size());
        EXPECT_EQ(bool(r), c.made);
        if (!r) continue;
        // The info header of the record starts at 60, so its fields sit at 60 plus their usual
        // offset: compression at 76, the two resolutions at 84 and 88.
        EXPECT_EQ(get32(*r + 76), c.storedCompression);
        EXPECT_EQ(int32_t(get32(*r + 84)), c.storedResolution);
        EXPECT_EQ(int32_t(get32(*r + 88)), c.storedResolution);
        EXPECT_EQ(get32(*r), uint32_t(HandleSize(r)));
        // The field at 48 counts from offset 46 to the end. From there the record is laid out like
        // a BMP file: a 14-byte file header with its size at 2, then the info header at 60.
        EXPECT_EQ(get32(*r + 48), uint32_t(HandleSize(r) - 46));
        HandleDispose(r);
    }
}

TEST_F(PictureData, TopDownBitmapIsStoredBottomUp) {
    Bytes bits = {0xFF, 0, 0, 0, 0, 0, 0xFF, 0};  // top row blue, bottom row red (BGR)
    Bytes dib = packedDib(1, -2, 24, 0, 0, bits);
    Handle r = pictureDataFromPackedDib(dib.data(), dib.size());
    ASSERT_TRUE(r);
    // The stored height is the positive one; since the sign no longer tells the direction, the
    // rows themselves must have been swapped, which the pixels below prove.
    EXPECT_EQ(int32_t(get32(*r + 68)), 2);
    EXPECT_EQ(decodedPixels(r), (Bytes{0, 0, 255, 255, 0, 0}));
    HandleDispose(r);
}

TEST_F(PictureData, ColourKindsAndModeWords) {
    // Builds a one-pixel bitmap with a table of two colours given as 0xRRGGBB. Written low byte
    // first, that becomes blue, green, red, 0, the order of a table entry; the last 4 bytes are
    // the padded row.
    auto oneBit = [](uint32_t a, uint32_t b) {
        Bytes t(8, 0);
        put32(t, 0, a), put32(t, 4, b);
        t.insert(t.end(), 4, 0);
        return packedDib(1, 1, 1, 0, 0, t);
    };
    Bytes greys;
    for (int i = 0; i < 256; ++i) greys.insert(greys.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    greys.insert(greys.end(), 4, 0);
    // modeWord and flags are written into the finished record by hand; kind and describedMode are
    // what the reader should then report.
    struct Case {
        const char* why;
        Bytes dib;
        int16_t modeWord;
        uint8_t flags;
        int16_t kind;
        int16_t describedMode;
    };
    // A mode word of 1 turns grey into an unknown kind but leaves bilevel as it is. The value 64
    // changes no kind and can come from the mode word or from bit 0 of the flags.
    const Case cases[] = {
        {"black and white", oneBit(0, 0xFFFFFF), 0, 0, kPictureColourBilevel, 0},
        {"a grey entry", oneBit(0, 0x808080), 0, 0, kPictureColourGrey, 0},
        {"a coloured entry", oneBit(0, 0xFF0000), 0, 0, kPictureColourTable, 0},
        {"256 greys", packedDib(1, 1, 8, 0, 0, greys), 0, 0, kPictureColourGrey, 0},
        {"mode word 1 with grey", packedDib(1, 1, 8, 0, 0, greys), 1, 0, kPictureColourUnknown, 1},
        {"mode word 1 with bilevel", oneBit(0, 0xFFFFFF), 1, 0, kPictureColourBilevel, 1},
        {"mode word 64 keeps", packedDib(1, 1, 8, 0, 0, greys), 64, 0, kPictureColourGrey, 64},
        {"flag bit 0 adds 64", packedDib(1, 1, 8, 0, 0, greys), 0, 1, kPictureColourGrey, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle r = pictureDataFromPackedDib(c.dib.data(), c.dib.size());
        ASSERT_TRUE(r);
        (*r)[20] = uint8_t(c.modeWord);
        (*r)[14] = c.flags;
        describePictureData(r, kDescribePicture, 0, nullptr);
        EXPECT_EQ(pictureReader.colourKind, c.kind);
        EXPECT_EQ(pictureReader.modeWord, c.describedMode);
        // Bit 64 of the described mode is what makes a picture transparent, whether it was stored
        // in the mode word or added from the flags.
        EXPECT_EQ(pictureReader.transparent, c.describedMode & 64 ? 1 : 0);
        // With this global flag set, the same record is described as an unknown kind. It has to be
        // cleared again below, or the cases that follow would be described as EPS pictures too.
        pictureReader.lastPictureWasEps = 1;
        describePictureData(r, kDescribePicture, 0, nullptr);
        EXPECT_EQ(pictureReader.colourKind, kPictureColourUnknown) << "an EPS picture";
        pictureReader.lastPictureWasEps = 0;
        // Setting works in the other direction and changes the record: 64 | 5 puts 69 at offset
        // 20, and because bit 64 is in it, bit 0 of the flags at 14 is set as well.
        describePictureData(r, kDescribeSetModeWord, 64 | 5, nullptr);
        EXPECT_EQ((*r)[20], 69);
        EXPECT_EQ((*r)[14], 1);
        HandleDispose(r);
    }
}

TEST_F(PictureData, RowsWalkDownAndSixteenBitsWiden) {
    // Ten rows of 5-5-5 pixels: each row's first pixel holds its stored index.
    Bytes bits;
    // The pixel y, 0 is the 5-5-5 value y, so the index sits in the blue bits; FF 7F is 0x7FFF,
    // white. Two pixels take 4 bytes, with no padding between rows.
    for (int y = 0; y < 10; ++y) bits.insert(bits.end(), {uint8_t(y), 0, 0xFF, 0x7F});
    Bytes dib = packedDib(2, 10, 16, 0, 0, bits);
    Handle r = pictureDataFromPackedDib(dib.data(), dib.size());
    ASSERT_TRUE(r);
    int32_t pos = 0;
    describePictureData(r, kDescribeTopRow, 0, &pos);
    // Rows are stored bottom first, so the top row is the last of the ten, nine rows of 4 bytes
    // past the start of the bits.
    EXPECT_EQ(pos, pictureReader.bitsOffset + 9 * 4);
    uint8_t row[6];
    for (int y = 9; y >= 0; --y) {
        ASSERT_EQ(readPictureRow(r, &pos, 0, -1, row), 2);
        // Blue is the third byte of the triplet. Five bits widen to eight by repeating their top
        // bits at the bottom: 9 becomes 72 | 2 = 74, and 31 would give 255 where a plain shift
        // stops at 248.
        EXPECT_EQ(row[2], uint8_t((y << 3) | (y >> 2))) << y;
        EXPECT_EQ((Bytes{row[3], row[4], row[5]}), (Bytes{255, 255, 255}));
    }
    EXPECT_EQ(readPictureRow(r, &pos, 0, -1, row), 0) << "past the first stored row";
    uint8_t out[3];
    // The 5-6-5 value 0xF800 low byte first: the five red bits set, the others clear.
    const uint8_t red565[2] = {0x00, 0xF8};
    EXPECT_EQ(decodePictureRow(red565, 2, out, 0, 1, 1, 16, kPixels565), 1);
    EXPECT_EQ((Bytes{out[0], out[1], out[2]}), (Bytes{255, 0, 0}));
    // Rows written back read the same.
    pos = 0;
    describePictureData(r, kDescribeTopRow, 0, &pos);
    // These values survive the trip through 5 bits: 8 is stored as 1, 16 as 2 and 255 as 31, and
    // they widen back to the same numbers. A value such as 10 would come back as 8.
    const uint8_t triplets[6] = {8, 16, 255, 0, 0, 0};
    // pos goes in by value and stays on the top row, so the read after it fetches the row just
    // written.
    EXPECT_EQ(writePictureRow(triplets, r, pos), 2);
    readPictureRow(r, &pos, 0, -1, row);
    EXPECT_EQ((Bytes(row, row + 6)), (Bytes{8, 16, 255, 0, 0, 0}));
    HandleDispose(r);
}

TEST_F(PictureData, PackBitsRows) {
    const uint8_t row[] = {1, 1, 1, 1, 2, 3, 4, 4};
    uint8_t out[16];
    // length carries the room in the output buffer into the call and the number of packed bytes
    // out of it.
    int32_t length = sizeof out;
    // The packed control bytes are signed: 0xFD is -3 and repeats the next byte 4 times, 0xFF is
    // -1 and repeats it twice, and a positive 1 announces 2 literal bytes. That makes 2 + 3 + 2 =
    // 7.
    EXPECT_EQ(packPictureRow(row, 8, out, &length, 8), 7);
    // Four 1s as a run, 2 and 3 as a literal, two 4s as a run.
    EXPECT_EQ((Bytes(out, out + 7)), (Bytes{0xFD, 1, 1, 2, 3, 0xFF, 4}));
    length = 16;
    // At a depth of 24 nothing is packed: the result is 0 and length is set to 0 as well, so the
    // caller sees no stale count.
    EXPECT_EQ(packPictureRow(row, 8, out, &length, 24), 0);
    EXPECT_EQ(length, 0);
}

using Units = std::vector<uint16_t>;

// The outside callers' forms hand each byte over as a unit of the current code page: bytes
// below 0x80 as themselves, 0x80 as the euro sign and 0xFD as y acute on the 'II' side.
TEST_F(PictureData, RowsAndPalettesForOutsideCallersComeAsUnits) {
    // Two rows of three 8-bit pixels over a table of four entries (blue, green, red, 0).
    const Bytes table{0x10, 0x20, 0x30, 0, 0x80, 0x81, 0x82, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    Bytes tableAndBits = table;
    tableAndBits.insert(tableAndBits.end(), {0, 1, 2, 0, 3, 3, 3, 0});  // bottom row, then top
    // Three 8-bit pixels are padded to 4 bytes, hence the closing 0 in each row above.
    Bytes dib = packedDib(3, 2, 8, 0, 4, tableAndBits);
    Handle r = pictureDataFromPackedDib(dib.data(), dib.size());
    ASSERT_TRUE(r);
    int32_t pos = 0;
    describePictureData(r, kDescribeTopRow, 0, &pos);
    Units row(3, 0xEEEE);
    EXPECT_EQ(readPictureRowOfChars(r, &pos, 0, -1, row.data()), 3);
    EXPECT_EQ(row, (Units{3, 3, 3}));
    // First pixel 1, count 2: the bottom row 0, 1, 2 gives 1 and 2 at the front of the buffer. The
    // third unit is not touched and still holds the 3 of the top row.
    EXPECT_EQ(readPictureRowOfChars(r, &pos, 1, 2, row.data()), 2);
    EXPECT_EQ(row, (Units{1, 2, 3})) << "two pixels from the second on";
    EXPECT_EQ(readPictureRowOfChars(r, &pos, 0, -1, row.data()), 0) << "past the bottom row";
    // A huge count reads no more than the row holds, into a buffer of the row's size.
    pos = 0;
    describePictureData(r, kDescribeTopRow, 0, &pos);
    EXPECT_EQ(readPictureRowOfChars(r, &pos, 0, INT32_MAX, row.data()), 3);
    EXPECT_EQ(row, (Units{3, 3, 3}));

    StringBuffer rgb, grey;
    // Entries turn from blue, green, red into red, green, blue, so 10 20 30 comes out as 30 20 10.
    // The string ends at the first zero byte, here that of the third entry.
    paletteRgbAsString(r, rgb);
    EXPECT_EQ(rgb.str(), std::string("\x30\x20\x10\x82\x81\x80")) << "up to the black entry's zero";
    // One value per entry, taken from the blue byte: 255 - 0x10 = 0xEF, 255 - 0x80 = 0x7F, 255 - 0
    // = 0xFF. White gives 0 and ends the string.
    paletteGreyAsString(r, grey);
    EXPECT_EQ(grey.str(), std::string("\xEF\x7F\xFF")) << "255 minus each blue, up to the white's zero";
    HandleDispose(r);
    // The buffer starts with text in it, to show that an empty handle clears the result and does
    // not merely leave it alone.
    StringBuffer none("left");
    paletteRgbAsString(Handle(), none);
    EXPECT_TRUE(none.empty());

    const Units quads{0x10, 0x20, 0x30, 0, 0x20AC, 0, 0xFD, 0};
    Units triplets(6, 0xEEEE);
    // Each group of four units loses its fourth and has the other three reversed. The euro sign
    // passes through as the unit it came as, so 20AC, 0, FD, 0 becomes FD, 0, 20AC.
    quadsToTripletsOfChars(quads.data(), triplets.data(), 2);
    EXPECT_EQ(triplets, (Units{0x30, 0x20, 0x10, 0xFD, 0, 0x20AC}));

    const Units plain{1, 1, 1, 1, 2, 3, 4, 4};
    Units packed(16, 0);
    int32_t length = 16;
    EXPECT_EQ(packPictureRowOfChars(plain.data(), 8, packed.data(), &length, 8), 7);
    EXPECT_EQ(length, 7);
    EXPECT_EQ((Units(packed.begin(), packed.begin() + 7)), (Units{0xFD, 1, 1, 2, 3, 0xFF, 4}));
    // The row packs to 7 units, so room for 3 is refused with 0.
    length = 3;
    EXPECT_EQ(packPictureRowOfChars(plain.data(), 8, packed.data(), &length, 8), 0) << "too little room";
    // Room beyond what the row can pack to takes no buffer of that size.
    length = INT32_MAX;
    EXPECT_EQ(packPictureRowOfChars(plain.data(), 8, packed.data(), &length, 8), 7);
    EXPECT_EQ(length, 7);
    EXPECT_EQ((Units(packed.begin(), packed.begin() + 7)), (Units{0xFD, 1, 1, 2, 3, 0xFF, 4}));

    const Units bgr{0x20AC, 0, 0, 0, 0, 0xFD};
    Units decoded(6, 0xEEEE);
    // The arguments after the buffers are first pixel, count, row width, depth and pixel format.
    // Two pixels of three units each are turned from blue first to red first.
    EXPECT_EQ(decodePictureRowOfChars(bgr.data(), 6, decoded.data(), 0, 2, 2, 24, kPixelsPlain), 2);
    EXPECT_EQ(decoded, (Units{0, 0, 0x20AC, 0xFD, 0, 0}));
    EXPECT_EQ(decodePictureRowOfChars(bgr.data(), 3, decoded.data(), 0, 2, 2, 24, kPixelsPlain), 1)
        << "only the pixel that lies in a short source";
    EXPECT_EQ(decodePictureRowOfChars(bgr.data(), 6, decoded.data(), 0, INT32_MAX, 2, 24, kPixelsPlain), 2)
        << "a huge count decodes the row's pixels only";
    EXPECT_EQ(decoded, (Units{0, 0, 0x20AC, 0xFD, 0, 0}));
    EXPECT_EQ(decodePictureRowOfChars(bgr.data(), 6, decoded.data(), 2, 1, 2, 24, kPixelsPlain), 0) << "past the row";
    // A width past the largest picture side is refused, not sized into a buffer; the
    // largest side itself decodes what the source holds.
    EXPECT_EQ(decodePictureRowOfChars(bgr.data(), 6, decoded.data(), 0, INT32_MAX, INT32_MAX, 24, kPixelsPlain), 0);
    EXPECT_EQ(decodePictureRowOfChars(bgr.data(), 6, decoded.data(), 0, INT32_MAX, kPictureMaxSide, 24, kPixelsPlain), 2);
    EXPECT_EQ(decoded, (Units{0, 0, 0x20AC, 0xFD, 0, 0}));
}

TEST_F(PictureData, BitsOfAnInfoHeaderLieBehindItsTable) {
    // available is the length dibBitsOf is told, not that of the buffer, which always has 2000
    // bytes. A case can thus claim a block that ends anywhere inside it.
    struct Case {
        uint16_t bits;
        uint32_t compression, used, size;
        size_t available;
        int64_t at;  // -1: refused
        const char* why;
    };
    // The bits begin at 40 plus 4 bytes per table entry: 40 + 4 * 256 = 1064 for a full 8-bit
    // table, 40 + 4 * 3 = 52 for three used colours. Bit fields add three 4-byte masks, also 52. A
    // table that ends exactly with the block is accepted.
    const Case cases[] = {
        {8, 0, 0, 40, 40 + 1024, 40 + 1024, "256 entries when the count is 0"},
        {8, 0, 3, 40, 2000, 40 + 12, "the used count"},
        {4, 0, 16, 40, 40 + 64, 40 + 64, "the full table, exactly in the block"},
        {4, 0, 16, 40, 40 + 63, -1, "a table one byte past the block"},
        {4, 0, 17, 40, 2000, -1, "more colours than the depth holds"},
        {8, 0, 0xFFFFFFFF, 40, 2000, -1, "a count of 2^32 - 1"},
        {16, 3, 0, 40, 2000, 40 + 12, "bit fields"},
        {24, 0, 0, 40, 40, 40, "no table"},
        {32, 0, 0, 40, 39, -1, "a header past the block"},
        {7, 0, 0, 40, 2000, -1, "a depth not accepted"},
        {24, 0, 0, 12, 2000, -1, "a core header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes header = packedDib(4, 4, c.bits, c.compression, c.used, {});
        // packedDib writes 40 as the header size; this lets a case claim the 12-byte core header.
        put32(header, 0, c.size);
        header.resize(2000, 0);
        const uint8_t* bits = dibBitsOf(header.data(), c.available);
        // A refusal is a null pointer, which becomes -1 to be compared with the expected offset.
        EXPECT_EQ(bits ? bits - header.data() : -1, c.at);
    }
    EXPECT_EQ(dibBitsOf(nullptr, 100), nullptr);
}

// Crafted run-length and header data: each is refused or read within its block.
TEST_F(PictureData, CraftedRecordsStayInTheirBlock) {
    Bytes table(4 * 256, 0);
    // Builds an 8-bit run-length bitmap with a used count of 0, which stands for the full table of
    // 256 entries. The size field tells the true length of the runs; what they decode to is up to
    // the case.
    auto rle8 = [&](Bytes runs, int32_t width, int32_t height) {
        Bytes tb = table;
        tb.insert(tb.end(), runs.begin(), runs.end());
        Bytes d = packedDib(width, height, 8, 1, 0, tb);
        put32(d, 20, uint32_t(runs.size()));
        return d;
    };
    const Bytes cases[] = {
        rle8({200, 7, 0, 0, 0, 1}, 4, 1),                // an encoded run past the row
        rle8({0, 200, 1, 2, 3}, 4, 1),                   // an absolute run past the data
        rle8({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4, 30000),  // many end-of-lines, few rows
        rle8({}, 4, 2),                                   // no runs at all
        rle8({4, 9}, 32767, 32767),                       // a huge picture of two bytes
    };
    // Refusing the bitmap passes as well as making a record of it; a record that was made must
    // then hand out rows no wider than the picture.
    for (const Bytes& dib : cases) {
        Handle r = pictureDataFromPackedDib(dib.data(), dib.size());
        if (!r) continue;
        describePictureData(r, kDescribePicture, 0, nullptr);
        const int32_t width = pictureReader.width;
        std::vector<uint8_t> row(3 * size_t(width) + 3);
        int32_t pos = 0;
        describePictureData(r, kDescribeTopRow, 0, &pos);
        // Ends when the reader sets pos to 0 or after 40 rows, which keeps the pictures of 30000
        // and 32767 rows quick to walk.
        for (int i = 0; i < 40 && pos; ++i) EXPECT_LE(readPictureRow(r, &pos, 0, -1, row.data()), width);
        HandleDispose(r);
    }
    // A record whose own info header claims a used count that puts the bits outside.
    Bytes dib = packedDib(1, 1, 8, 0, 1, Bytes(8, 0));
    Handle r = pictureDataFromPackedDib(dib.data(), dib.size());
    ASSERT_TRUE(r);
    // The bitmap is converted while its header is still sound and changed afterwards, so this
    // tests the reader's own check of a stored record, not that of the converter.
    uint8_t* info = *r + kPictureInfoHeaderAt;
    // The used count becomes 0x7FFFFFFF; at 4 bytes an entry the table would run far past the
    // block and no longer fit in 32 bits.
    info[32] = 0xFF, info[33] = 0xFF, info[34] = 0xFF, info[35] = 0x7F;
    describePictureData(r, kDescribePicture, 0, nullptr);
    EXPECT_EQ(pictureReader.pixelFormat, kPixelsUnsupported);
    int32_t pos = 0;
    uint8_t px[4];
    EXPECT_EQ(readPictureRow(r, &pos, 0, -1, px), 0);
    HandleDispose(r);
}

}  // namespace

namespace {

// A metafile: the standard header and the records (end record added).
Bytes metafile(MetafileWriter& w) {
    // This adds the end record to the writer itself, so a writer is turned into a metafile once
    // and gets no records afterwards.
    w.endRecord();
    Bytes out(18, 0);
    put16(out, 0, 1);
    put16(out, 2, 9);
    put16(out, 4, 0x300);
    // Sizes in a metafile are counted in 16-bit words: 9 for the header plus half the bytes of the
    // records.
    put32(out, 6, uint32_t(9 + w.size() / 2));
    put32(out, 12, w.largestRecordWords());
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
    return out;
}

// A record of an embedded 1 x 1 24-bit bitmap drawn by DIBBITBLT.
void bitmapRecord(MetafileWriter& w, uint32_t rop) {
    Bytes dib = packedDib(1, 1, 24, 0, 0, {0, 0, 255, 0});
    // The parameters of a metafile record run backwards from the drawing call: raster operation
    // low word then high word, source y and x, height, width, destination y and x. 0x00CC0020, the
    // plain copy, splits into 0x0020 and 0x00CC.
    const int16_t params[] = {int16_t(rop), int16_t(rop >> 16), 0, 0, 1, 1, 0, 0};
    w.record(0x940, params, 8, dib.data(), dib.size());
}

class MetafileRecords : public PictureData {};

TEST_F(MetafileRecords, AMetafileWithoutWindowGetsTheClipboardSize) {
    MetafileWriter w;
    // Ellipse sides come as bottom, right, top, left, so this one is 30 wide and 10 high.
    w.record(kMetaEllipse, {10, 30, 0, 0});
    Bytes mf = metafile(w);
    Handle r = pictureDataFromMetafile(mf.data(), mf.size(), 72, 300, 200);
    ASSERT_TRUE(r);
    // Of the 88 bytes, 68 lie in front of the metafile, as the size check on the way back shows.
    // The other 20 are growth of the metafile itself, as much as two records with two parameters
    // take at 10 bytes each.
    EXPECT_EQ(HandleSize(r), int32_t(mf.size()) + 88);
    PictureDataHeader h = readRecord<PictureDataHeader>(*r, false);
    EXPECT_EQ(h.totalSize, HandleSize(r));
    EXPECT_EQ(h.dataKind, kPictureDataMetafile);
    EXPECT_EQ((std::vector<int16_t>{h.extentLeft, h.extentTop, h.extentRight, h.extentBottom}),
              (std::vector<int16_t>{0, 0, 300, 200}));
    describePictureData(r, kDescribePicture, 0, nullptr);
    EXPECT_EQ(pictureReader.extent[2], 300);
    EXPECT_EQ(pictureReader.extent[3], 200);
    EXPECT_EQ(pictureReader.colourKind, kPictureColourUnknown);
    EXPECT_EQ(pictureReader.bitsPerPixel, 24);
    // libwmf reads the placeable metafile we made.
    if (std::string wmf2gd = findTool({"wmf2gd"}); !wmf2gd.empty()) {
        const std::string path = folder_.path() + "/made.wmf";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(*r + 46), HandleSize(r) - 46);
        ProgramRun run = runProgram({wmf2gd, {"-t", "png", "-o", folder_.path() + "/made.png", path}, ".", {}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(readFile(folder_.path() + "/made.png").empty());
    }
    // Taking the metafile out makes a new block that has to be disposed of apart from the record.
    // Asking the same record for a bitmap gives an empty handle.
    Handle back = metafileFromPictureData(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(HandleSize(back), HandleSize(r) - 68);
    EXPECT_FALSE(packedDibFromPictureData(r));
    HandleDispose(back);
    HandleDispose(r);
}

TEST_F(MetafileRecords, DescriptionOfRecords) {
    {
        SCOPED_TRACE("one bitmap and neutral records is that bitmap");
        MetafileWriter w;
        // Saving and restoring the state and setting the window draw nothing, so the reader may
        // still treat the whole metafile as the one bitmap it copies.
        w.record(kMetaSaveDc, {});
        w.record(kMetaSetWindowExt, {1, 1});
        bitmapRecord(w, 0x00CC0020);
        w.record(kMetaRestoreDc, {-1});
        Bytes mf = metafile(w);
        Handle r = pictureDataFromMetafile(mf.data(), mf.size(), 72, 1, 1);
        ASSERT_TRUE(r);
        describePictureData(r, kDescribePicture, 0, nullptr);
        EXPECT_EQ(pictureReader.pixelFormat, kPixelsPlain);
        // The described header is the one inside the bitmap record, so it lies behind the start of
        // the metafile's records and not at the fixed place of a bitmap record.
        EXPECT_GT(pictureReader.headerOffset, kPictureRecordsAt);
        EXPECT_EQ(pictureReader.width, 1);
        int32_t pos = 0;
        describePictureData(r, kDescribeTopRow, 0, &pos);
        uint8_t px[3];
        EXPECT_EQ(readPictureRow(r, &pos, 0, -1, px), 1);
        EXPECT_EQ((Bytes(px, px + 3)), (Bytes{255, 0, 0}));
        HandleDispose(r);
    }
    {
        SCOPED_TRACE("an ellipse makes it a drawing");
        MetafileWriter w;
        // The window extent is given as height then width: 80 wide and 50 high, matching the size
        // checked below.
        w.record(kMetaSetWindowExt, {50, 80});
        bitmapRecord(w, 0x00CC0020);
        w.record(kMetaEllipse, {10, 30, 0, 0});
        Bytes mf = metafile(w);
        Handle r = pictureDataFromMetafile(mf.data(), mf.size(), 72, 80, 50);
        ASSERT_TRUE(r);
        describePictureData(r, kDescribePicture, 0, nullptr);
        EXPECT_EQ(pictureReader.width, 80);
        EXPECT_EQ(pictureReader.height, 50);
        EXPECT_EQ(pictureReader.bitsPerPixel, 24);
        // A drawing has no stored rows, and a row length of 0 says so, though a depth of 24 is
        // still reported.
        EXPECT_EQ(pictureReader.rowBytes, 0);
        HandleDispose(r);
    }
    {
        SCOPED_TRACE("a window of 1200 units per inch is halved");
        MetafileWriter w;
        // The window is 1200 wide and 2400 high, while the size passed below is 600 x 1200 at 600
        // per inch, that is 1 x 2 inches. This makes 1200 units per inch both ways, and halving
        // brings the extent to 600 x 1200.
        w.record(kMetaSetWindowExt, {2400, 1200});
        w.record(kMetaEllipse, {10, 30, 0, 0});
        Bytes mf = metafile(w);
        Handle r = pictureDataFromMetafile(mf.data(), mf.size(), 600, 600, 1200);
        ASSERT_TRUE(r);
        describePictureData(r, kDescribePicture, 0, nullptr);
        EXPECT_EQ(pictureReader.extent[2], 600);
        EXPECT_EQ(pictureReader.extent[3], 1200);
        HandleDispose(r);
    }
}

// The walk answers 1 when a record's size cannot be right and 0 when it reaches the end record. A
// size of 0 is the telling case: a walk that simply added it would stay at the same record for
// ever.
TEST_F(MetafileRecords, WalksEndAtRecordsTooShortOrTooLong) {
    struct Case {
        const char* why;
        std::vector<uint32_t> sizes;  // record sizes in words (3: no parameters)
        int32_t want;
    };
    const Case cases[] = {
        {"a record of size 0", {0}, 1},
        {"a record of size 2", {2}, 1},
        {"a record larger than the rest", {3, 400}, 1},
        {"plain records and the end", {3, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes body;
        for (uint32_t words : c.sizes) {
            // Sizes from 3 to 99 words get their full bytes. Sizes 0 and 2 still need 6 bytes for
            // the size and function fields, and 400 is given the same 6, so that it claims more
            // than the metafile holds.
            Bytes rec(words >= 3 && words < 100 ? 2 * size_t(words) : 6, 0);  // a long one is cut short
            put32(rec, 0, words);
            put16(rec, 4, kMetaSaveDc);
            body.insert(body.end(), rec.begin(), rec.end());
        }
        // The end record: 3 words long, function 0.
        body.insert(body.end(), {3, 0, 0, 0, 0, 0});
        Bytes mf(18, 0);
        put16(mf, 0, 1), put16(mf, 2, 9), put16(mf, 4, 0x300), put32(mf, 6, uint32_t(9 + body.size() / 2));
        mf.insert(mf.end(), body.begin(), body.end());
        EXPECT_EQ(walkMetafileRecords(mf.data(), mf.size(), normaliseMetafileRecord, nullptr), c.want);
        // The description of such a record ends too.
        Bytes rec(68, 0);
        // The record is put together by hand, with the data kind at 12 and the metafile at 68.
        // This takes the bad sizes past the import to the reader, which must come back from them.
        put16(rec, 12, kPictureDataMetafile);
        rec.insert(rec.end(), mf.begin(), mf.end());
        put32(rec, 0, uint32_t(rec.size()));
        Handle r = handleOf(rec);
        describePictureData(r, kDescribePicture, 0, nullptr);
        HandleDispose(r);
    }
    Bytes bad(18, 0);
    // A sound version and length, but a header size of 8 words where 9 is required, so the walk is
    // refused before it looks at a record.
    put16(bad, 2, 8), put16(bad, 4, 0x300), put32(bad, 6, 9);
    EXPECT_EQ(walkMetafileRecords(bad.data(), bad.size(), nullptr, nullptr), 1) << "header of 8 words";
}

TEST_F(MetafileRecords, FontsAreNormalisedOnImport) {
    MetafileWriter w;
    Bytes face(32, 0);
    std::memcpy(face.data(), "MS Sans Serif", 13);
    // Nine words make the 18 bytes in front of the face name. The seventh covers bytes 12 and 13,
    // and stored low byte first, 0xFF00 puts 255 into byte 13, the character set.
    const int16_t params[] = {12, 7, 0, 0, 400, 0, int16_t(0xFF00), 0, 0};  // charset 255 in the high byte
    w.record(kMetaCreateFontIndirect, params, 9, face.data(), face.size());
    w.record(kMetaSetWindowExt, {10, 10});
    Bytes mf = metafile(w);
    Handle r = pictureDataFromMetafile(mf.data(), mf.size(), 72, 10, 10);
    ASSERT_TRUE(r);
    // The font is the first record. Its size takes 4 bytes and its function 2, so the parameters
    // start 6 bytes in and the face name 18 bytes after them.
    const uint8_t* font = *r + kPictureRecordsAt + 6;
    EXPECT_STREQ(reinterpret_cast<const char*>(font + 18), "Arial");
    EXPECT_EQ(font[13], 0) << "character set 255 becomes 0";
    HandleDispose(r);
}

TEST_F(MetafileRecords, UnitsPerInchOfMappingModes) {
    // Width and height go in by address and may be rewritten, so each case lists both what is
    // passed and what should come back.
    struct Case {
        int32_t mode, width, height, units, wantWidth, wantHeight;
    };
    // In mode 7 the cases fit -2540 * height / width with the width set to 2540: -1000 and 500
    // give 1270. The last one comes to -4294962200; cut to 32 bits this would be a believable
    // 5096, so it is held at INT32_MIN instead.
    const Case cases[] = {
        {2, 10, 10, 254, 10, 10},     {3, 10, 10, 2540, 10, 10},      {4, 10, 10, 100, 10, 10},
        {5, 10, 10, 1000, 10, 10},    {6, 10, 10, 1440, 10, 10},      {7, -1000, 500, 2540, 2540, 1270},
        {8, 0, 0, 2540, 2540, 2540},  {1, 10, 10, 72, 10, 10},
        // A repaired height past 32 bits is held at the limit, which the paste refuses.
        {7, -1, 0x7FFFFFFF, 2540, 2540, 0x7FFFFFFF}, {7, 1, -0x7FFFFFFF, 2540, 2540, 0x7FFFFFFF},
        {7, -1, -1690930, 2540, 2540, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        int32_t w = c.width, h = c.height;
        EXPECT_EQ(metafileUnitsPerInch(c.mode, &w, &h), c.units);
        EXPECT_EQ(w, c.wantWidth);
        EXPECT_EQ(h, c.wantHeight);
    }
}

// Adds the hook bus, which modules use to be told of imported pictures. It starts after the base
// set-up and stops before the base tear-down.
class PastedPictures : public PictureData {
protected:
    void SetUp() override {
        PictureData::SetUp();
        startHookBus();
    }
    void TearDown() override {
        stopHookBus();
        PictureData::TearDown();
    }
};

// The handler is a plain function with no argument of the test's own, so the record it takes is
// passed back through this global.
Handle takenRecord;
// Setting taken tells the importer that the record now belongs to the module. The block carries it
// as a reference number, from which a handle is made again.
int32_t takeRecord(void* block) {
    auto* b = static_cast<PictureImportHookBlock*>(block);
    b->taken = 1;
    takenRecord = Handle::fromRef(b->record);
    return 0;
}

TEST_F(PastedPictures, ModulesMayTakeTheRecord) {
    Bytes dib = packedDib(1, 1, 24, 0, 0, {0, 0, 255, 0});
    Handle data = handleOf(dib);
    PictureBoxItem box;
    // Cleared first, so that a handle found here afterwards can only have come from the handler.
    takenRecord = Handle();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPictureImported, takeRecord, kHookModeInTurn, 900, &handle), 0);
    EXPECT_EQ(pastePictureIntoBox(&box, kClipDib, data, false, true), kPastePictureDone);
    ASSERT_TRUE(takenRecord);
    EXPECT_TRUE(HandleIsValid(takenRecord)) << "the module owns it";
    EXPECT_EQ(get32(*takenRecord), uint32_t(HandleSize(takenRecord)));
    // As the new owner, the test has to dispose of the record; the handler is then taken off the
    // bus so that it does not see later pastes.
    HandleDispose(takenRecord);
    unregisterHookHandler(kHookPictureImported, handle);
    EXPECT_EQ(pastePictureIntoBox(&box, kClipDib, Handle(), false, true), kPastePictureRefused);
    EXPECT_EQ(pastePictureIntoBox(&box, 77, data, false, true), kPastePictureRefused);
    HandleDispose(data);
}

TEST_F(PastedPictures, KeepSettingsOnlyForTheSamePicture) {
    // Entry 0 stays black and entry 1 becomes white, which makes the picture bilevel. A row of
    // four 1-bit pixels is padded to 4 bytes, and there are four rows.
    Bytes table(8, 0);
    put32(table, 4, 0xFFFFFF);
    Bytes bits(4 * 4, 0);
    table.insert(table.end(), bits.begin(), bits.end());
    Handle bilevel = handleOf(packedDib(4, 4, 1, 0, 0, table, 5670));
    PictureBoxItem box;
    ASSERT_EQ(pastePictureIntoBox(&box, kClipDib, bilevel, false, true), kPastePictureDone);
    auto* first = dynamic_cast<PictureContent*>(box.content());
    ASSERT_TRUE(first);
    // 5670 pixels per metre is twice 2835. The factor of 2 and the scale of 0x8000, one half,
    // multiply to 1.
    EXPECT_EQ(first->sizeFactorAcross, 0x20000) << "144 dpi is twice 72";
    EXPECT_EQ(first->scaleAcross, 0x8000) << "the scale shown stays 100 %";
    // Settings a new picture would not have, so the pastes below show what is kept and what is
    // reset. The angle 0x1E0000 is 30 in 16.16 fixed point.
    first->colourSub.shade = 0x4000;
    first->pictureAngle = 0x1E0000;
    first->scaleAcross = 0x10000;
    // The same picture kept: its settings stay.
    ASSERT_EQ(pastePictureIntoBox(&box, kClipDib, bilevel, true, true), kPastePictureDone);
    // The content is fetched from the box again after each paste, as the earlier pointer may
    // belong to an object the paste has replaced.
    auto* kept = dynamic_cast<PictureContent*>(box.content());
    EXPECT_EQ(kept->scaleAcross, 0x10000);
    EXPECT_EQ(kept->colourSub.shade, 0x4000);
    // Another size: the scale is reset as for a new picture, colour and angle stay.
    Handle wider = handleOf(packedDib(8, 4, 24, 0, 0, Bytes(pictureRowBytes(24, 8) * 4, 0x80)));
    ASSERT_EQ(pastePictureIntoBox(&box, kClipDib, wider, true, true), kPastePictureDone);
    auto* other = dynamic_cast<PictureContent*>(box.content());
    EXPECT_EQ(other->colourKind, kPictureColourDirect);
    EXPECT_EQ(other->sizeFactorAcross, 0x10000);
    // At 72 per inch the size factor is 1, so the reset scale is 1 too; factor times scale comes
    // to 1, as for the first picture.
    EXPECT_EQ(other->scaleAcross, 0x10000);
    EXPECT_EQ(other->colourSub.shade, 0x4000);
    EXPECT_EQ(other->pictureAngle, 0x1E0000);
    EXPECT_EQ(box.pictureRect, (PictureRect{0, 0, 4, 8}));
    // A locked picture is left alone.
    box.content()->registry.setLocked(true);
    // The keep argument is false here, so the refusal comes from the lock alone and not from a
    // wish to keep the old settings.
    EXPECT_EQ(pastePictureIntoBox(&box, kClipDib, bilevel, false, true), kPastePictureLocked);
    box.content()->registry.setLocked(false);
    HandleDispose(bilevel);
    HandleDispose(wider);
}

TEST_F(PastedPictures, MetafilePicturesFromTheClipboard) {
    MetafileWriter w;
    w.record(kMetaRectangle, {40, 60, 0, 0});
    Bytes mf = metafile(w);
    Handle metafileBits = handleOf(mf);
    Bytes pict(16, 0);
    put32(pict, 0, 8);  // anisotropic with no size: 2540 x 2540 at 2540 per inch
    // The block is four 32-bit fields: mapping mode, width, height and the metafile's handle,
    // which goes in at 12 as its reference number.
    put32(pict, 12, metafileBits.ref());
    Handle data = handleOf(pict);
    // The clipboard is opened, emptied, filled and closed in that order. The block handed over is
    // the clipboard's from then on, so the test disposes only of the metafile bits.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(kClipMetafilePicture, data);
    CloseClipboard();
    PictureBoxItem box;
    EXPECT_EQ(pastePictureIntoBox(&box, kClipMetafilePicture, GetClipboardData(kClipMetafilePicture), false, true),
              kPastePictureDone);
    auto* content = dynamic_cast<PictureContent*>(box.content());
    ASSERT_TRUE(content);
    EXPECT_EQ(box.pictureRect, (PictureRect{0, 0, 2540, 2540}));
    EXPECT_EQ(content->colourKind, kPictureColourUnknown);
    // At 2540 units per inch the factor against 72 is 2540 / 72, about 35.28, so the picture of
    // 2540 units shows as one inch.
    EXPECT_EQ(content->sizeFactorAcross, FixedMulDiv(2540, 0x10000, 72));
    HandleDispose(metafileBits);
}

}  // namespace

namespace {

TEST_F(PastedPictures, BitmapsOfTheClipboard) {
    // A 32-bit bitmap on the clipboard becomes a 24-bit record of its pixels.
    HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, nullptr);
    ASSERT_TRUE(bitmap);
    // The pixels are set through the raster, one red at x = 1 of the top row and the other five
    // green, so a swapped row or colour order would show in the result.
    Raster* raster = BitmapRaster(bitmap);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) raster->setRaw(x, y, raster->rawOfRgb(x == 1 && y == 0 ? 0xFF0000 : 0x00FF00));
    // For a bitmap the clipboard block holds nothing but the 4-byte handle; the pixels stay in the
    // bitmap object.
    Bytes ref(4, 0);
    put32(ref, 0, bitmap);
    Handle data = handleOf(ref);
    PictureBoxItem box;
    ASSERT_EQ(pastePictureIntoBox(&box, kClipBitmap, data, false, true), kPastePictureDone);
    auto* content = dynamic_cast<PictureContent*>(box.content());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->colourKind, kPictureColourDirect);
    EXPECT_EQ(box.pictureRect, (PictureRect{0, 0, 2, 3}));
    // Eighteen bytes for six pixels, top row first, with the red triplet second. The fourth byte
    // of each 32-bit pixel is gone.
    EXPECT_EQ(decodedPixels(content->data), (Bytes{0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0}));
    // The paste takes over neither the block nor the bitmap: both are still the test's to free.
    HandleDispose(data);
    DeleteObject(bitmap);
}

}  // namespace
