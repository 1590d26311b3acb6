// The raster reader on files built entry by entry: the directory's value forms, the
// normalisation and checks of the open, row decoding at its edges, and crafted files for
// each fault a reader must survive (an error code or clean rows).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "colour/colour_model_registry.h"
#include "pictures/raster/ccitt_fax.h"
#include "pictures/raster/scitex_pictures.h"
#include "pictures/raster/tiff_directory.h"
#include "pictures/raster/tiff_reader.h"
#include "modules/hook_bus.h"
#include "pictures/tests/raster_fixtures.h"

namespace {

// Each test puts together a small file in memory, lets RasterBytes open it and checks the error
// code, the tag values or the decoded bytes. StripTiff, started by grey8(), serves for whole
// pictures that a case then alters, TiffBuilder for directories with unusual entries, and
// scitexFile() for the fixed-layout headers. The reader's results live in globals (the import
// state, the tag table and failingTag), so they describe the latest open and are read while that
// RasterBytes is in scope. rowsOf() joins opening and row reading for the tests that need just
// bytes and a code. The last test adds hook handlers that stand in for the reader's own decoding.
class TiffReader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(startColourModelServices(), 1); }
    void TearDown() override {
        releaseTiffReader();
        stopColourModelServices();
    }
};

// A throwaway builder encodes the entry, so entries put into StripTiff::more have the same form as
// those the builder makes for itself.
TiffBuilder::Entry entryOf(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
    TiffBuilder b;
    b.add(tag, type, std::move(values));
    return b.entries[0];
}

// The starting point for most cases: one strip of width x height bytes holding i * 7 modulo 256. A
// case that changes the width or height afterwards keeps the old strip unless it replaces that
// too.
StripTiff grey8(uint32_t width, uint32_t height) {
    StripTiff t;
    t.width = width;
    t.height = height;
    std::vector<uint8_t> strip(size_t(width) * height);
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = uint8_t(i * 7);
    t.strips = {strip};
    return t;
}

// A failed open gives an empty result, and a failed row gives the rows before it, in both cases
// with the code in error. The caller can't tell from the code alone which of the two steps failed.
std::vector<uint8_t> rowsOf(const std::vector<uint8_t>& file, OSErr* error, int32_t rows) {
    RasterBytes bytes(file);
    *error = bytes.open();
    if (*error) return {};
    std::vector<uint8_t> out;
    // lineBytes is known only after a successful open, so the buffer is sized here and not before.
    std::vector<uint8_t> row(size_t(tiffImportState()->lineBytes) + 8);
    for (int32_t y = 0; y < rows; ++y) {
        bool supplied = false;
        if ((*error = readTiffRow(row.data(), true, &supplied)) != noErr) return out;
        out.insert(out.end(), row.begin(), row.begin() + tiffImportState()->lineBytes);
    }
    return out;
}

TEST_F(TiffReader, BothByteOrdersGiveTheSameTags) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        StripTiff t = grey8(5, 3);
        t.bigEndian = big;
        t.samples = 3;
        t.photometric = 2;
        // 45 bytes are 3 rows of 5 pixels with 3 samples, which agrees with the lineBytes of 15
        // checked below.
        t.strips = {std::vector<uint8_t>(45, 9)};
        RasterBytes bytes(t.bytes());
        ASSERT_EQ(bytes.open(), noErr);
        EXPECT_EQ(uint16_t(tiffTagValue(kTagByteOrder)), big ? 0x4D4D : 0x4949);
        EXPECT_EQ(tiffTagValue(kTagImageWidth), 5);
        EXPECT_EQ(tiffTagValue(kTagBitsPerSample), 8);
        EXPECT_EQ(tiffTagValue(kTagSamplesPerPixel), 3);
        // Resolutions are held as 16.16 fixed point, so the 72/1 in the file reads back as 72 <<
        // 16.
        EXPECT_EQ(tiffTagValue(kTagXResolution), 72 << 16);
        EXPECT_EQ(tiffImportState()->lineBytes, 15);
        EXPECT_EQ(tiffImportState()->colourSpace, fourCC("JRGB"));
        EXPECT_EQ(tiffImportState()->channels, 3);
    }
}

TEST_F(TiffReader, DirectoryValueForms) {
    TiffBuilder b;
    // The strip offset of 200 is a fixed number, not one the builder works out. The file is
    // therefore lengthened after build(), so that the four strip bytes lie inside it.
    b.longTag(256, 4).longTag(257, 1).shortTag(262, 1).longTag(273, 200).longTag(279, 4);
    b.ascii(270, "AB", 3).ascii(305, "ABCD", 4).ascii(315, std::string(300, 'x'), 300);
    // Types 8 and 3 store the same two bytes 0xFFFF. The signed type must extend the sign to give
    // -1, the unsigned one must give 65535.
    b.add(kTagPhotoshopResources + 1, 8, {0xFFFF});  // an SSHORT
    b.add(kTagPhotoshopResources + 2, 3, {0xFFFF});
    b.rational(kTagPhotoshopResources + 3, 0xFFFFFFFF, 2);
    b.bytes(kTagIccProfile, 7, std::vector<uint8_t>(13, 0xAB));
    std::vector<uint8_t> file = b.build();
    file.resize(file.size() + 300, 0);
    RasterBytes bytes(file);
    ASSERT_EQ(bytes.open(), noErr);
    // The string is built up to the first zero byte, so these comparisons also show that the
    // reader ends its text with one, even for tag 305, whose four stored characters have none.
    auto text = [](int32_t tag) { return std::string(reinterpret_cast<const char*>(*tiffTagHandle(tag))); };
    EXPECT_EQ(text(270), "AB");
    EXPECT_EQ(HandleSize(tiffTagHandle(305)), 4);
    EXPECT_EQ(text(305), "ABC") << "a count of 4 keeps at most 3 characters and the zero";
    // Of the 300 characters 254 are kept; longer text is cut, not refused.
    EXPECT_EQ(text(315), std::string(254, 'x'));
    EXPECT_EQ(tiffTagValue(kTagPhotoshopResources + 1), -1);
    EXPECT_EQ(tiffTagValue(kTagPhotoshopResources + 2), 65535);
    // The quotient is far beyond what 16.16 can hold, and the result is the largest 32-bit value
    // instead of a wrapped one.
    EXPECT_EQ(tiffTagValue(kTagPhotoshopResources + 3), 0x7FFFFFFF) << "4294967295/2 halved to 2147483647/1";
    EXPECT_EQ(HandleSize(tiffTagHandle(kTagIccProfile)), 13);
}

TEST_F(TiffReader, BigEndianArraysAndExtraTagLimit) {
    TiffBuilder b;
    b.bigEndian = true;
    // Three 16-bit values take 6 bytes and don't fit the entry's 4-byte value field, so
    // BitsPerSample is stored elsewhere and reached by offset, while the single shorts sit inside
    // their entries. Both routes must swap bytes.
    b.longTag(256, 2).longTag(257, 1).add(258, 3, {8, 8, 8}).shortTag(262, 2).shortTag(277, 3);
    b.longTag(273, 400).longTag(279, 6);
    for (uint16_t t = 0; t < 40; ++t) b.shortTag(uint16_t(40000 + t), t);
    std::vector<uint8_t> file = b.build();
    file.resize(file.size() + 420, 0);
    RasterBytes bytes(file);
    ASSERT_EQ(bytes.open(), noErr);
    EXPECT_EQ(tiffTagValue(kTagBitsPerSample), 8);
    // 40 private tags are offered and 32 kept, in file order: index 31 holds 40031, and 40032 has
    // no slot, which is reported as 0. The ordinary tags such as the width use up none of these
    // places.
    EXPECT_EQ(tiffExtraTagCount(), 32);
    EXPECT_EQ(tiffExtraTagAt(31), 40031);
    EXPECT_EQ(tiffTagValue(40031), 31);
    EXPECT_EQ(tiffExtraTagSlot(40032), 0);
}

// The open's checks and normalisation, with the tag that a refusal names.
TEST_F(TiffReader, OpenChecksAndNormalisation) {
    struct Case {
        const char* why;
        // Lambdas without captures convert to this plain function pointer, which lets the table
        // hold one small alteration per case.
        void (*change)(StripTiff&);
        OSErr error;
        int32_t tag;
    };
    // The first case shows that the unaltered picture opens, so a refusal further down comes from
    // the change made there. Entries in more can repeat a tag that the builder writes too, as 258
    // and 278 do, and the expected codes rest on the added entry being the one that counts. The
    // widest-line case opens although its strip still has 16 bytes, so the open doesn't demand
    // that the data fill the picture.
    const Case cases[] = {
        {"plain", [](StripTiff&) {}, noErr, 0},
        {"LZW without a module", [](StripTiff& t) { t.compression = 5; }, kTiffLzwRefused, kTagCompression},
        {"compression 7", [](StripTiff& t) { t.compression = 7; }, kTiffBadTag, kTagCompression},
        {"Deflate", [](StripTiff& t) { t.compression = 8; }, kTiffBadTag, kTagCompression},
        {"bits (8, 8, 16)", [](StripTiff& t) { t.samples = 3; t.photometric = 2; t.more.push_back(entryOf(258, 3, {8, 8, 16})); }, kTiffBadTag, kTagBitsPerSample},
        {"17 bits", [](StripTiff& t) { t.bits = 17; }, kTiffBadTag, kTagBitsPerSample},
        {"two samples are grey and an extra one", [](StripTiff& t) { t.samples = 2; }, noErr, 0},
        {"five samples", [](StripTiff& t) { t.samples = 5; t.photometric = 2; }, kTiffBadTag, kTagSamplesPerPixel},
        {"four samples of 4 bits", [](StripTiff& t) { t.samples = 4; t.photometric = 5; t.bits = 4; }, kTiffBadTag, kTagSamplesPerPixel},
        {"planar 16 bits", [](StripTiff& t) { t.samples = 3; t.photometric = 2; t.bits = 16; t.more.push_back(entryOf(284, 3, {2})); }, kTiffBadTag, kTagPlanarConfiguration},
        {"photometric 4", [](StripTiff& t) { t.photometric = 4; }, kTiffBadTag, kTagPhotometric},
        {"inks without names", [](StripTiff& t) { t.photometric = 5; t.samples = 4; t.more.push_back(entryOf(332, 3, {2})); }, kTiffBadTag, kTagPhotometric},
        {"fill order 2 uncompressed", [](StripTiff& t) { t.more.push_back(entryOf(266, 3, {2})); }, kTiffBadTag, kTagFillOrder},
        {"T4 uncompressed mode", [](StripTiff& t) { t.bits = 1; t.compression = 3; t.more.push_back(entryOf(292, 4, {2})); }, kTiffBadTag, kTagT4Options},
        {"cell width 17", [](StripTiff& t) { t.more.push_back(entryOf(264, 3, {17})); }, kTiffBadTag, kTagCellWidth},
        {"colour map as a single value", [](StripTiff& t) { t.more.push_back(entryOf(320, 3, {5})); }, kTiffBadTag, kTagColorMap},
        {"width 0", [](StripTiff& t) { t.width = 0; }, kTiffBadTag, kTagImageWidth},
        {"length 0", [](StripTiff& t) { t.height = 0; }, kTiffBadTag, kTagImageLength},
        {"width past the limit", [](StripTiff& t) { t.width = uint32_t(kMaxRasterSide + 1); }, kTiffBadTag, kTagImageWidth},
        {"width of all ones", [](StripTiff& t) { t.width = 0xFFFFFFFF; }, kTiffBadTag, kTagImageWidth},
        {"the widest line of four samples", [](StripTiff& t) { t.width = uint32_t(kMaxRasterSide); t.samples = 4; t.photometric = 5; t.bits = 16; t.height = 4; }, noErr, 0},
        {"a line past the size limit", [](StripTiff& t) { t.width = uint32_t(kMaxRasterSide); t.samples = 201; t.bits = 16; t.more.push_back(entryOf(338, 3, std::vector<uint32_t>(200, 0))); }, kTiffBadTag, kTagImageWidth},
        {"planes past the size limit", [](StripTiff& t) { t.width = uint32_t(kMaxRasterSide); t.height = 512; t.samples = 4; t.photometric = 5; t.more.push_back(entryOf(284, 3, {2})); t.strips.assign(4, {1}); }, kTiffBadTag, kTagImageLength},
        {"packbits strip size past 32 bits", [](StripTiff& t) { t.width = uint32_t(kMaxRasterSide); t.height = uint32_t(kMaxRasterSide); t.samples = 3; t.photometric = 2; t.compression = 32773; t.byteCounts = false; }, kTiffBadTag, kTagImageLength},
        {"tiles", [](StripTiff& t) { t.more.push_back(entryOf(322, 3, {16})); t.more.push_back(entryOf(324, 4, {8})); }, kTiffBadTag, kTagTileWidth},
        {"rows per strip 0, several strips", [](StripTiff& t) { t.height = 4; t.rowsPerStrip = 2; t.strips.assign(2, std::vector<uint8_t>(16, 1)); t.more.push_back(entryOf(278, 4, {0})); }, kTiffBadTag, kTagStripOffsets},
        {"strip count not the strips", [](StripTiff& t) { t.height = 4; t.rowsPerStrip = 1; t.strips.assign(3, std::vector<uint8_t>(8, 1)); }, kTiffBadTag, kTagStripByteCounts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StripTiff t = grey8(8, 2);
        c.change(t);
        RasterBytes bytes(t.bytes());
        EXPECT_EQ(bytes.open(), c.error);
        // The failing tag has a meaning only after a refusal, so it isn't compared for the cases
        // that open.
        if (c.error) {
            EXPECT_EQ(tiffReaderGlobals().failingTag, c.tag);
        }
    }
}

TEST_F(TiffReader, MissingStripOffsetsAreRefused) {
    TiffBuilder b;
    b.longTag(256, 8).longTag(257, 2).shortTag(262, 1).longTag(279, 16);
    std::vector<uint8_t> file = b.build();
    // The file is made long enough for the 16 bytes that the count promises, so the refusal comes
    // from the absent offsets and not from the end of the file.
    file.resize(200, 0);
    RasterBytes bytes(file);
    EXPECT_EQ(bytes.open(), kTiffBadTag);
    EXPECT_EQ(tiffReaderGlobals().failingTag, kTagStripOffsets);
}

TEST_F(TiffReader, ResolutionRules) {
    {
        // Unit 3 is the centimetre. The open converts to inches, 100 * 2.54 = 254, and rewrites
        // the unit as 2, so later code has one unit to deal with.
        StripTiff t = grey8(8, 2);
        t.more.push_back(TiffBuilder().shortTag(296, 3).entries[0]);
        TiffBuilder r;
        r.rational(282, 100, 1).rational(283, 100, 1);
        // The builder's own 72/1 comes first in tag order; replace them.
        t.more.insert(t.more.end(), r.entries.begin(), r.entries.end());
        std::vector<uint8_t> file = t.bytes();
        RasterBytes bytes(file);
        ASSERT_EQ(bytes.open(), noErr);
        EXPECT_EQ(tiffTagValue(kTagResolutionUnit), 2);
        EXPECT_NEAR(tiffTagValue(kTagXResolution) / 65536.0, 254.0, 0.01);
    }
    {
        // Unit 1 means that the resolution has no absolute unit, so the 72 in the file isn't taken
        // as dots per inch. The reader sets 250 on both axes, which makes 1000 pixels 4 inches
        // wide.
        StripTiff t = grey8(1000, 500);
        t.more.push_back(TiffBuilder().shortTag(296, 1).entries[0]);
        RasterBytes bytes(t.bytes());
        ASSERT_EQ(bytes.open(), noErr);
        EXPECT_EQ(tiffTagValue(kTagXResolution), 250 << 16);
        EXPECT_EQ(tiffTagValue(kTagYResolution), 250 << 16);
    }
    {
        StripTiff t = grey8(1000, 500);
        t.more.push_back(TiffBuilder().shortTag(296, 1).entries[0]);
        RasterBytes bytes(t.bytes());
        // The second argument is a width in points as 16.16 fixed point. For a picture without a
        // unit it decides the resolution in place of the 250 above.
        ASSERT_EQ(bytes.open(kTiffFileType, 500 << 16), noErr);
        EXPECT_EQ(tiffTagValue(kTagXResolution), 144 << 16) << "72 x 1000 pixels / 500 points";
    }
}

TEST_F(TiffReader, PalettesExpandWithUnusedEntriesWhite) {
    // An 8-bit map of 10 colours written with values 0..255: scaled, the rest white.
    std::vector<uint32_t> map;
    // A TIFF colour map lists all reds, then all greens, then all blues. Ten entries per block are
    // far fewer than the 256 that 8-bit pixels can address, so the reader must find the blocks
    // from the real count.
    for (int block = 0; block < 3; ++block)
        for (uint32_t i = 0; i < 10; ++i) map.push_back(i * 20 + uint32_t(block));
    StripTiff t = grey8(4, 1);
    t.photometric = 3;
    t.strips = {{0, 9, 10, 255}};
    t.more.push_back(TiffBuilder().add(320, 3, map).entries[0]);
    OSErr e;
    std::vector<uint8_t> rows = rowsOf(t.bytes(), &e, 1);
    ASSERT_EQ(e, noErr);
    // Entry 9 is 180, 181, 182. No value of the map exceeds 255, so the reader takes them as 8-bit
    // colours; the high bytes of 16-bit colours would be 0 throughout. Pixels 10 and 255 point
    // past the map and come out white.
    const std::vector<uint8_t> want = {0, 1, 2, 180, 181, 182, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(rows, want);

    // A 4-bit map of 10 colours: entries 10..15 white; two pixels in three bytes.
    std::vector<uint32_t> map4;
    for (int block = 0; block < 3; ++block)
        for (uint32_t i = 0; i < 10; ++i) map4.push_back(((i + uint32_t(block)) & 0xF) << 12);
    StripTiff p = grey8(3, 1);
    p.photometric = 3;
    p.bits = 4;
    // The nibbles 1, 9 and F are the three pixels, and the last nibble is padding. Three pixels of
    // 12 bits take 36 bits, so the row has 5 bytes and ends in a zero nibble.
    p.strips = {{0x19, 0xF0}};
    p.more.push_back(TiffBuilder().add(320, 3, map4).entries[0]);
    rows = rowsOf(p.bytes(), &e, 1);
    ASSERT_EQ(e, noErr);
    // Pixel 1 (0x123), pixel 9 (0x9AB), pixel 15 (0xFFF) in 12-bit colours.
    EXPECT_EQ(rows, (std::vector<uint8_t>{0x12, 0x39, 0xAB, 0xFF, 0xF0}));

    // A 1-bit map whose first colour is black is black-is-zero grey.
    StripTiff g = grey8(8, 1);
    g.photometric = 3;
    g.bits = 1;
    g.strips = {{0x5A}};
    // Read by blocks, entry 0 is 0, 0, 0 and entry 1 is white. The pixels thus already are
    // black-is-zero grey, and the open changes the photometric to 1 instead of expanding the row.
    g.more.push_back(TiffBuilder().add(320, 3, {0, 65535, 0, 65535, 0, 65535}).entries[0]);
    RasterBytes bytes(g.bytes());
    ASSERT_EQ(bytes.open(), noErr);
    EXPECT_EQ(tiffTagValue(kTagPhotometric), 1);
    EXPECT_EQ(tiffImportState()->colourSpace, fourCC("JGRY"));
}

TEST_F(TiffReader, SixteenBitSamplesAndWordAlignedRows) {
    StripTiff t = grey8(2, 2);
    t.bits = 16;
    t.bigEndian = true;
    // The samples are stored high byte first and the rows must come out low byte first: 0x1234
    // becomes the bytes 0x34, 0x12.
    t.strips = {{0x12, 0x34, 0xAB, 0xCD, 0, 1, 2, 3}};
    OSErr e;
    std::vector<uint8_t> rows = rowsOf(t.bytes(), &e, 2);
    ASSERT_EQ(e, noErr);
    // maxSample is 255 for 16-bit samples as well, so it can't be used to tell the depth.
    EXPECT_EQ(tiffImportState()->maxSample, 255);
    EXPECT_EQ(rows, (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB, 1, 0, 3, 2}));

    StripTiff w = grey8(7, 2);
    // With this compression value the rows are plain bytes, but each starts at an even position. A
    // width of 7 leaves one filler, 0xEE here, which must not reach the output or shift the second
    // row.
    w.compression = 32771;
    w.strips = {{1, 2, 3, 4, 5, 6, 7, 0xEE, 8, 9, 10, 11, 12, 13, 14, 0xEE}};
    rows = rowsOf(w.bytes(), &e, 2);
    ASSERT_EQ(e, noErr);
    EXPECT_EQ(rows, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

// Crafted rows: every decoder either answers a code or gives clean rows, never writing
// past its row.
TEST_F(TiffReader, CraftedRowsGiveCodesOrCleanRows) {
    struct Case {
        const char* why;
        uint16_t compression, bits;
        uint32_t width;
        std::vector<uint8_t> strip;
        OSErr error;
        std::vector<uint8_t> want;  // checked when given
    };
    // PackBits 0xF6 asks for 11 copies in a row of 10, and 0xFD for 4. ThunderScan 0xC5 sets the
    // pixel to 5, 0x3F repeats it 63 times and 0x55 adds 1 three times; its surplus is cut and its
    // rows carry one byte per pixel. In the Group 4 case 6 white and 5 black pixels are cut to 8,
    // leaving 0x03; in Group 3, 4 white and 6 black leave 0x0F.
    const Case cases[] = {
        {"packbits run past the row", 32773, 8, 10, {0xF6, 7}, kTiffBadTag, {}},
        {"packbits literal past the row", 32773, 8, 4, {0x04, 1, 2, 3, 4, 5}, kTiffBadTag, {}},
        {"packbits no-op skipped", 32773, 8, 4, {0x80, 0xFD, 7}, noErr, {7, 7, 7, 7}},
        {"packbits strip ends early", 32773, 8, 4, {0x01, 1, 2}, kTiffBadTag, {}},
        {"thunderscan repeat past the row", 32809, 4, 4, {0xC5, 0x3F}, noErr, {5, 5, 5, 5}},
        {"thunderscan deltas past the row", 32809, 4, 2, {0xC5, 0x55}, noErr, {5, 6}},
        {"thunderscan strip ends early", 32809, 4, 3, {0xC2}, noErr, {2, 0, 0}},
        {"uncompressed strip ends early", 1, 8, 4, {1, 2}, eofErr, {}},
        // VL3 to 13, then VL3 to 13 again: behind a0.
        {"group 4 vertical behind a0", 4, 1, 16, {0x04, 0x08, 0, 0}, kTiffBadData, {}},
        // H, white 6, black 5: the black run is cut at the width.
        {"group 4 runs past the width", 4, 1, 8, {0x3C, 0x60}, noErr, {0x03}},
        {"group 4 mode code that does not exist", 4, 1, 8, {0x00, 0x00}, kTiffBadTag, {}},
        // EOL, white 4, black 6: cut at the width.
        {"group 3 run past the width", 3, 1, 8, {0x00, 0x1B, 0x20}, noErr, {0x0F}},
        {"huffman invalid code", 2, 1, 8, {0x00, 0x00}, kTiffBadData, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StripTiff t = grey8(c.width, 1);
        t.compression = c.compression;
        t.bits = c.bits;
        // With photometric 0 white is 0, so black fax runs appear in the expected bytes as 1 bits.
        t.photometric = 0;
        t.strips = {c.strip};
        OSErr e;
        std::vector<uint8_t> rows = rowsOf(t.bytes(), &e, 1);
        EXPECT_EQ(e, c.error);
        // An empty want means that just the code is checked, since the contents of a row that
        // failed aren't part of the contract tested here.
        if (!c.want.empty()) {
            EXPECT_EQ(rows, c.want);
        }
    }
}

TEST_F(TiffReader, FaxCodedPlanesStayWithinTheirRows) {
    // A planar picture of three 8-bit planes coded as facsimile: each plane's row is a third
    // of the joined line, and decoding a plane's row clears no more than that row; each
    // plane's strip starts its codes afresh.
    struct Case {
        uint16_t compression;
        std::vector<uint8_t> strip;  // two white rows of 8 pixels
    };
    // White 8 is the code 10011, which padded to a byte is 0x98. Group 4 needs one bit, 1, for
    // each row equal to the white line above it, so two rows fit into 0xC0.
    const Case cases[] = {
        {2, {0x98, 0x98}},  // white 8 in each byte-aligned row
        {4, {0xC0}},        // V0, V0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        StripTiff t = grey8(8, 2);
        t.compression = c.compression;
        t.samples = 3;
        t.photometric = 2;
        t.more.push_back(entryOf(284, 3, {2}));
        // Each plane gets its own copy of the strip. Codes left over from one plane must not be
        // carried into the next, or the second plane would start in the middle of a byte.
        t.strips = {c.strip, c.strip, c.strip};
        OSErr e;
        const std::vector<uint8_t> rows = rowsOf(t.bytes(), &e, 2);
        EXPECT_EQ(e, noErr);
        // Two joined rows of 8 pixels with 3 samples make 48 bytes.
        EXPECT_EQ(rows.size(), 48u);
    }
}

TEST_F(TiffReader, FaxFailureLeavesTheStripWhite) {
    // Group 4, 8 pixels a row: row 0 all black (H, white 0, black 8), then a code that does
    // not exist; rows 1 and 2 come out white, the next strip decodes again.
    StripTiff t = grey8(8, 4);
    t.compression = 4;
    t.bits = 1;
    t.photometric = 0;
    // Four rows at three per strip make two strips, of three rows and one. The damage lies in the
    // first, so the second shows whether the decoder recovers.
    t.rowsPerStrip = 3;
    // H 001, white 0 00110101, black 8 000101, then 0000000 0000000: bad mode.
    const std::vector<uint8_t> bad = {0x26, 0xA2, 0x80, 0x00, 0x00};
    const std::vector<uint8_t> black = {0x26, 0xA2, 0x80};
    t.strips = {bad, black};
    OSErr e;
    std::vector<uint8_t> rows = rowsOf(t.bytes(), &e, 2);
    EXPECT_EQ(e, kTiffBadTag);
    // rowsOf() stops at the first error, so the picture is opened again and read row by row to see
    // what follows the failure.
    RasterBytes bytes(t.bytes());
    ASSERT_EQ(bytes.open(), noErr);
    std::vector<uint8_t> row(8);
    bool supplied;
    EXPECT_EQ(readTiffRow(row.data(), true, &supplied), noErr);
    EXPECT_EQ(row[0], 0xFF);
    // The failure is reported once, on the row where decoding broke, and that row is already
    // white. The next row of the strip returns noErr and is white too, so a caller that goes on
    // after the error still gets usable rows.
    EXPECT_EQ(readTiffRow(row.data(), true, &supplied), kTiffBadTag);
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(readTiffRow(row.data(), true, &supplied), noErr);
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(readTiffRow(row.data(), true, &supplied), noErr);
    EXPECT_EQ(row[0], 0xFF) << "the next strip starts afresh";
}

TEST_F(TiffReader, StripsOfNoBytesOrOutsideTheFile) {
    StripTiff t = grey8(4, 2);
    t.rowsPerStrip = 1;
    // The second strip has a byte count of 0. Its row is refused as bad data and not treated as
    // white or as a copy of the row above.
    t.strips = {{1, 2, 3, 4}, {}};
    OSErr e;
    rowsOf(t.bytes(), &e, 2);
    EXPECT_EQ(e, kTiffBadData);

    TiffBuilder b;
    // The directory itself is well formed; only the offset of its strip points far beyond the end,
    // and that gives the end-of-file code.
    b.longTag(256, 4).longTag(257, 1).shortTag(262, 1).longTag(273, 0x7FFFFFF0).longTag(279, 4);
    rowsOf(b.build(), &e, 1);
    EXPECT_EQ(e, eofErr);
}

// Counts and sizes a file gives are bounded by the file before anything is sized by them.
TEST_F(TiffReader, CraftedDirectoriesAreBoundedByTheFile) {
    struct Case {
        const char* why;
        std::vector<uint8_t> file;
        OSErr error;
    };
    std::vector<Case> cases;
    {
        TiffBuilder b;
        b.longTag(256, 4).longTag(257, 1);
        // 65535 entries of 12 bytes would need 786420 bytes, far more than this file has.
        b.forcedEntryCount = 0xFFFF;
        cases.push_back({"entry count past the file", b.build(), eofErr});
    }
    {
        TiffBuilder b;
        // 0x40000000 values of 4 bytes are exactly 2 to the power 32, which becomes 0 in 32-bit
        // arithmetic and would look like an empty array. The size must be worked out in a wider
        // type or the count limited first.
        b.longTag(256, 4).longTag(257, 1).shortTag(262, 1).rawEntry(273, 4, 0x40000000, 8).longTag(279, 4);
        cases.push_back({"strip offsets of a count past the file", b.build(), eofErr});
    }
    {
        TiffBuilder b;
        // Here the wrapped size would be 0xFFFFFFFC, so this case and the one before it wrap to
        // opposite ends of the range.
        b.longTag(256, 4).longTag(257, 1).shortTag(262, 1).rawEntry(273, 4, 0xFFFFFFFF, 8).longTag(279, 4);
        cases.push_back({"a count whose bytes wrap 32 bits", b.build(), eofErr});
    }
    {
        // The last four bytes are the little-endian directory offset 0x7FFFFFF0, close to the
        // largest positive signed value, so that adding a length to it can overflow.
        std::vector<uint8_t> header = {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F};
        cases.push_back({"directory past the file", header, eofErr});
    }
    cases.push_back({"no byte order", {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, kTiffBadTag});
    cases.push_back({"a short header", {'I', 'I', 42}, eofErr});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RasterBytes bytes(c.file);
        EXPECT_EQ(bytes.open(), c.error);
    }
}

TEST_F(TiffReader, AlphaChannelNamesStayWithinTheirBytes) {
    // Builds one resource block: signature, big-endian identifier, an empty name padded to two
    // bytes, then the size. The size written is claimed and not data.size(), so a case can promise
    // more bytes than follow.
    auto block = [](uint16_t id, std::vector<uint8_t> data, uint32_t claimed) {
        std::vector<uint8_t> b = {'8', 'B', 'I', 'M', uint8_t(id >> 8), uint8_t(id), 0, 0,
                                  uint8_t(claimed >> 24), uint8_t(claimed >> 16), uint8_t(claimed >> 8), uint8_t(claimed)};
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    struct Case {
        const char* why;
        std::vector<uint8_t> resources;
        const char* want;
    };
    // The names block stands second, so finding it depends on stepping over the first by its size.
    // Its data is a length byte of 4, the four letters and one more byte.
    std::vector<uint8_t> good = block(1005, {1, 2}, 2);
    std::vector<uint8_t> names = block(1006, {4, 'M', 'a', 's', 'k', 0}, 6);
    good.insert(good.end(), names.begin(), names.end());
    // The names that can't be read fall back to a numbered one. The number is 2 because the grey
    // sample counts as the first channel and the extra one as the second.
    const Case cases[] = {
        {"a named channel after another block", good, "Mask"},
        {"a block whose size runs past the bytes", block(1005, {1, 2}, 0x7FFFFFF0), "Alpha 2"},
        {"names whose size runs past the bytes", block(1006, {4, 'M', 'a'}, 5), "Alpha 2"},
        {"a name longer than its data", block(1006, {200, 'M'}, 2), "Alpha 2"},
        {"a path block with its name", block(2001, {9}, 1), "Alpha 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StripTiff t = grey8(2, 1);
        t.samples = 2;
        t.strips = {{1, 2, 3, 4}};
        t.more.push_back(TiffBuilder().shortTag(338, 2).entries[0]);
        t.more.push_back(TiffBuilder().bytes(kTagPhotoshopResources, 7, c.resources).entries[0]);
        RasterBytes bytes(t.bytes());
        ASSERT_EQ(bytes.open(), noErr);
        EXPECT_EQ(tiffReaderGlobals().extraCount, 1);
        // A name with a one-byte length has at most 255 characters, so 256 bytes hold it with its
        // closing zero.
        char name[256];
        ASSERT_TRUE(alphaChannelName(0, name));
        EXPECT_STREQ(name, c.want);
    }
}

std::vector<uint8_t> scitexFile(uint8_t separations, uint16_t mask, uint32_t width, uint32_t height,
                                uint8_t units, const char* widthText) {
    // Returns the header alone; the caller appends the colour table or the rows. Nothing marks the
    // kind of picture inside the file, so the type passed to open() decides how it is read.
    std::vector<uint8_t> file(kScitexDataOffset, ' ');
    uint8_t* p = file.data() + kScitexParameterOffset;
    std::memset(p, 0, kScitexParameterBytes);
    p[0] = units;
    p[1] = separations;
    p[2] = uint8_t(mask >> 8);
    p[3] = uint8_t(mask);
    std::memcpy(p + 4, "+.10000000E+01", 14);
    // Copies exactly 14 characters without a closing zero, so widthText must be at least that
    // long.
    std::memcpy(p + 18, widthText, 14);
    std::snprintf(reinterpret_cast<char*>(p + 32), 13, "%12u", height);
    // The closing zero of this text falls on byte 56 of the parameters, the place where the
    // linework test stores its number of colours. That number must therefore be set after this
    // function has run.
    std::snprintf(reinterpret_cast<char*>(p + 44), 13, "%12u", width);
    return file;
}

TEST_F(TiffReader, ScitexHeadersAndRows) {
    // 254 mm with 1000 pixels is 100 dots per inch.
    std::vector<uint8_t> file = scitexFile(1, 0x8, 1000, 1, 0, "+.25400000E+03");
    file.resize(file.size() + 1000, 0x40);
    {
        RasterBytes bytes(file);
        ASSERT_EQ(bytes.open(kContinuousToneFileType), noErr);
        EXPECT_NEAR(tiffTagValue(kTagXResolution) / 65536.0, 100.0, 0.01);
        std::vector<uint8_t> row(1000);
        ASSERT_EQ(readContinuousToneRow(row.data()), noErr);
        EXPECT_EQ(row[0], 0x40) << "grey keeps its stored values";
    }
    // Odd widths skip a pad byte per separation row; CMYK comes out complemented.
    std::vector<uint8_t> cmyk = scitexFile(4, 0xF, 3, 1, 1, "+.10000000E+01");
    // The bytes are C 1 2 3, M 4 5 6, Y 7 8 9, K 10 11 12, each row followed by a filler 0xEE. The
    // first pixel gathers 1, 4, 7, 10 and is complemented to 254, 251, 248, 245; a filler let
    // through would show up as 17.
    cmyk.insert(cmyk.end(), {1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 7, 8, 9, 0xEE, 10, 11, 12, 0xEE});
    {
        RasterBytes bytes(cmyk);
        ASSERT_EQ(bytes.open(kContinuousToneFileType), noErr);
        std::vector<uint8_t> row(12);
        ASSERT_EQ(readContinuousToneRow(row.data()), noErr);
        const std::vector<uint8_t> want = {254, 251, 248, 245, 253, 250, 247, 244, 252, 249, 246, 243};
        EXPECT_EQ(row, want);
    }
    // Separation counts outside 1..4 or unlike the mask are refused.
    for (auto [count, mask] : {std::pair{5, 0x1F}, std::pair{0, 0}, std::pair{1, 0x3}, std::pair{2, 0x3}, std::pair{255, 0xF}}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> f = scitexFile(uint8_t(count), uint16_t(mask), 4, 1, 1, "+.10000000E+01");
        f.resize(f.size() + 64, 0);
        RasterBytes bytes(f);
        EXPECT_EQ(bytes.open(kContinuousToneFileType), kTiffBadTag);
        EXPECT_EQ(tiffReaderGlobals().failingTag, kTagSamplesPerPixel);
    }
}

TEST_F(TiffReader, LineworkRowsAndTheirFaults) {
    auto linework = [](std::vector<uint8_t> rows, uint8_t colours) {
        std::vector<uint8_t> f = scitexFile(4, 0xF, 4, 1, 1, "+.10000000E+01");
        // The colour count must equal the number of table entries that follow, because the rows
        // are taken to start right after the table.
        f[kScitexParameterOffset + 56] = colours;
        for (uint8_t c = 1; c <= colours; ++c) {
            std::vector<uint8_t> entry(kScitexColourEntryBytes, 0);
            // The first byte is the entry's number, by which the runs refer to it. Bytes 2 and 5
            // get values that differ from colour to colour, so the test can see which one a pixel
            // received.
            entry[0] = c;
            entry[2] = c;
            entry[5] = uint8_t(0x10 * c);
            f.insert(f.end(), entry.begin(), entry.end());
        }
        f.insert(f.end(), rows.begin(), rows.end());
        return f;
    };
    struct Case {
        const char* why;
        std::vector<uint8_t> rows;
        uint8_t colours;
        OSErr error;
    };
    // A row starts with two zeros, continues with pairs of length and colour number, and ends with
    // two zeros. In the first case 3 pixels of colour 1 and 1 of colour 2 fill the width of 4. The
    // table has entries 1 and 2, so colours 0 and 3 are both outside it.
    const Case cases[] = {
        {"two runs", {0, 0, 3, 1, 1, 2, 0, 0}, 2, noErr},
        {"no leading zero", {1, 1, 0, 0}, 2, kTiffBadData},
        {"a run past the row", {0, 0, 5, 1, 0, 0}, 2, kTiffBadData},
        {"a colour beyond the table", {0, 0, 1, 3, 0, 0}, 2, kTiffBadData},
        {"colour 0", {0, 0, 1, 0, 0, 0}, 2, kTiffBadData},
        {"data ends", {0, 0, 1, 1}, 2, eofErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RasterBytes bytes(linework(c.rows, c.colours));
        // The open succeeds in each case, the faulty ones included, because the runs are examined
        // only when a row is read.
        ASSERT_EQ(bytes.open(kLineworkFileType), noErr);
        std::vector<uint8_t> row(size_t(tiffImportState()->lineBytes));
        ASSERT_EQ(row.size(), 16u);
        EXPECT_EQ(readLineworkRow(row.data()), c.error);
        if (c.error == noErr) {
            uint32_t px[4];
            std::memcpy(px, row.data(), 16);
            // Colour 1 has 0x01 in the low byte of the pixel and 0x10 in the high one, and
            // complemented that is 0xEFFFFFFE. Colour 2 gives 0xDFFFFFFD in the same way.
            const uint32_t one = ~(0x01u | 0x10u << 24), two = ~(0x02u | 0x20u << 24);
            EXPECT_EQ(px[0], one);
            EXPECT_EQ(px[2], one);
            EXPECT_EQ(px[3], two);
        }
    }
    // A table entry numbered beyond the count is refused at the open.
    std::vector<uint8_t> f = linework({0, 0, 0, 0}, 1);
    f[kScitexDataOffset] = 9;
    RasterBytes bytes(f);
    EXPECT_EQ(bytes.open(kLineworkFileType), kTiffBadData);
}

TEST_F(TiffReader, ScitexLengths) {
    // The texts are a signed fraction with a power of ten: -.25 times ten gives -2.5. One hundred
    // million is beyond 16.16 and stops at the largest value, about 32767.99, and a text that
    // doesn't start with a sign gives 0 instead of an error.
    const struct {
        const char* text;
        double want;
    } cases[] = {
        {"+.10000000E+01", 1.0}, {"-.25000000E+01", -2.5}, {"+.50000000E+00", 0.5},
        {"+.12345678E+03", 123.45678}, {"+.10000000E+09", 32767.99}, {"x.10000000E+01", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(scitexLength(reinterpret_cast<const uint8_t*>(c.text)) / 65536.0, c.want, 0.01);
    }
}

}  // namespace

namespace {

// A module's reader of its own file type: it describes a 3 x 2 grey picture by hook 72, and
// supplies the rows by hook 675.
int32_t describeModulePicture(void* block, void*) {
    int32_t* words = static_cast<int32_t*>(block);
    // The handler is called for a type code in word 2 and leaves the tags alone if the type isn't
    // its own. It returns 0 both ways, so the tags it sets are its answer.
    if (uint32_t(words[2]) != bigEndianCode("MODx")) return 0;
    // No strip offsets are given, and the open must accept that for a module's type, since the
    // rows needn't come from strips.
    setTiffTagAny(kTagImageWidth, 0, 3);
    setTiffTagAny(kTagImageLength, 0, 2);
    setTiffTagAny(kTagSamplesPerPixel, 0, 1);
    setTiffTagAny(kTagPhotometric, 0, 1);
    setTiffTagAny(kTagRowsPerStrip, 0, 2);
    return 0;
}

int32_t supplyModuleRow(void* block, void*) {
    // This repeats the layout of the block that the reader passes to hook 675. The two must agree
    // field by field, or the handler would write through a wrong pointer.
    struct RowBlock {
        uint8_t reserved[8];
        int32_t length;
        uint8_t* buffer;
        uint8_t supplied, flag, narrow;
    };
    RowBlock* b = static_cast<RowBlock*>(block);
    for (int32_t i = 0; i < b->length; ++i) b->buffer[i] = uint8_t(0x40 + i);
    // Setting supplied tells the reader that the row is done and that its own decoding must not
    // follow.
    b->supplied = 1;
    return 0;
}

int32_t decodeModuleRow(void* block, void*) {
    // The handler reads nothing from the file; it fills the row with a constant and moves the file
    // position on by the row's length, as a real decompressor would after consuming its data.
    TiffModuleRowBlock* b = static_cast<TiffModuleRowBlock*>(block);
    std::memset(b->row, 0x11, size_t(b->rowBytes));
    *b->filePosition += b->rowBytes;
    return 0;
}

int32_t takeCompression(void* block, void*) {
    int32_t* words = static_cast<int32_t*>(block);
    // Word 2 holds the compression and word 4 receives the number of the hook that will decode it.
    // For other values word 4 stays as it was, and that counts as not taken.
    if (words[2] == 34712) words[4] = 900;  // its decompressor's hook
    return 0;
}

}  // namespace

TEST_F(TiffReader, ModulesReadTheirTypesCompressionsAndRows) {
    // The bus must run before handlers are registered. They stay registered until it stops, so
    // each block below also runs with the handlers of the blocks before it.
    startHookBus();
    moduleRasterTypes() = {{bigEndianCode("MODx"), 0}};
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, 72, describeModulePicture, kHookModeInTurn, 100, nullptr, nullptr), 0);
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, 21, takeCompression, kHookModeInTurn, 100, nullptr, nullptr), 0);
    {
        // Sixty-four zero bytes have no TIFF header, so this opens only because the type is on the
        // module list and hook 72 describes the picture.
        RasterBytes bytes(std::vector<uint8_t>(64, 0));
        ASSERT_EQ(bytes.open(bigEndianCode("MODx")), noErr);
        EXPECT_EQ(tiffTagValue(kTagImageWidth), 3);
        EXPECT_EQ(tiffImportState()->lineBytes, 3);
    }
    {
        // A compression a module takes opens; one it does not is refused.
        StripTiff t = grey8(4, 1);
        t.compression = 34712;
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, 900, decodeModuleRow, kHookModeInTurn, 100, nullptr, nullptr), 0);
        OSErr e;
        EXPECT_EQ(rowsOf(t.bytes(), &e, 1), (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11}));
        EXPECT_EQ(e, noErr);
        RasterBytes taken(t.bytes());
        EXPECT_EQ(taken.open(), noErr);
        EXPECT_TRUE(tiffImportState()->flags & kTiffModuleCompression);
        // One number higher is a compression that no handler takes, so the refusal shows that
        // having a handler on hook 21 doesn't let unknown values through.
        t.compression = 34713;
        RasterBytes refused(t.bytes());
        EXPECT_EQ(refused.open(), kTiffBadTag);
    }
    {
        // This handler is registered last because it answers for any row. Earlier, it would have
        // hidden the result of the decompressor on hook 900.
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, 675, supplyModuleRow, kHookModeInTurn, 100, nullptr, nullptr), 0);
        StripTiff t = grey8(4, 1);
        OSErr e;
        // The strip of this uncompressed picture starts 0, 7, 14, 21, so these values can come
        // only from the handler, which is asked even for a format the reader can decode itself.
        EXPECT_EQ(rowsOf(t.bytes(), &e, 1), (std::vector<uint8_t>{0x40, 0x41, 0x42, 0x43}));
        EXPECT_EQ(e, noErr);
    }
    // The type list is global and outlives the fixture, so it is emptied by hand to keep the type
    // out of later tests.
    moduleRasterTypes().clear();
    stopHookBus();
}
