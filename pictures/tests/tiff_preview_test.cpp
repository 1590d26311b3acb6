// Preview records of raster pictures: bitmaps of each depth as the picture data reader
// describes them, the masked metafile of a picture whose alpha channel is a mask, the
// scales, and a quiet read that the user cancels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "colour/colour_model_registry.h"
#include "colour/display_palette.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/tracker_geometry.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/item_tiff_pictures.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/boxes/tiff_preview.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/tests/raster_fixtures.h"
#include "toolbox/bitmaps.h"
#include "toolbox/fixed_math.h"
#include "toolbox/metafile.h"
#include "toolbox/record_layout.h"
#include "toolbox/tests/temp_folder.h"
#include "output/output_pass_pieces.h"
#include "toolbox/user_cancel.h"

namespace {

constexpr Fixed kDpi = 0x10000;

// A picture of `samples` 8-bit samples a pixel (1 grey, 3 RGB, 4 RGB and alpha) whose
// pixel (x, y) holds sample c = (x * 40 + y * 7 + c * 50) & 0xFF, alpha 0 in column 0.
std::vector<uint8_t> picture(uint32_t width, uint32_t height, uint16_t samples, uint32_t dpi) {
    StripTiff t;
    t.width = width;
    t.height = height;
    t.samples = samples;
    t.photometric = samples == 1 ? 1 : 2;
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t c = 0; c < samples; ++c)
                bytes.push_back(c == 3 ? (x == 0 ? 0 : 255) : uint8_t((x * 40 + y * 7 + c * 50) & 0xFF));
    t.strips = {bytes};
    t.more = resolutionEntries(dpi);
    if (samples == 4) {
        TiffBuilder b;
        b.shortTag(338, 2);  // unassociated alpha
        t.more.push_back(b.entries.back());
    }
    return t.bytes();
}

class TiffPreviewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(startColourModelServices(), 1); }
    void TearDown() override {
        releaseTiffReader();
        stopColourModelServices();
        setUserCancelCheck(nullptr);
    }
};

TEST_F(TiffPreviewTest, BitmapsOfEachDepth) {
    struct Case {
        uint16_t samples;
        int16_t kind, deep;
        uint16_t depth;
        int16_t colourKind;
        const char* why;
    };
    const Case cases[] = {
        {1, kPreviewGrey, 0, 4, kPictureColourGrey, "grey in 4 bits"},
        {1, kPreviewGrey, 1, 8, kPictureColourGrey, "grey in 8 bits with the depth flag"},
        {3, kPreviewPalette, 0, 8, kPictureColourTable, "colour through the standard palette"},
        {3, kPreviewColour, 0, 24, kPictureColourDirect, "colour in 24 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RasterBytes file(picture(5, 3, c.samples, 72));
        ASSERT_EQ(file.open(), noErr);
        Fixed across = 0, down = 0;
        Handle record;
        uint8_t masked = 9;
        ASSERT_EQ(readTiffPreview(72 * kDpi, &across, &down, &record, c.kind, 0, c.deep, &masked), noErr);
        ASSERT_TRUE(record);
        EXPECT_EQ(masked, 0);
        EXPECT_EQ(across, kDpi);
        const uint8_t* b = *record;
        EXPECT_EQ(int32_t(recordGet32(b)), HandleSize(record));
        EXPECT_EQ(recordGet16(b + 8), 5);
        EXPECT_EQ(recordGet16(b + 10), 3);
        EXPECT_EQ(b[46], 'B');
        EXPECT_EQ(int32_t(recordGet32(b + 48)), HandleSize(record) - 46);
        const DibHeader info = readRecord<DibHeader>(b + kPictureInfoHeaderAt, false);
        EXPECT_EQ(info.bitCount, c.depth);
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 3);
        EXPECT_EQ(info.xPelsPerMeter, 2835);  // 72 dpi
        const int32_t table = c.depth < 24 ? 4 << c.depth : 0;
        EXPECT_EQ(int32_t(recordGet32(b + 56)), 54 + table);
        EXPECT_EQ(HandleSize(record), 60 + 40 + table + int32_t(DibRowBytes(5, c.depth)) * 3);
        // The program's own reader takes the record.
        describePictureData(record, kDescribePicture, 0, nullptr);
        EXPECT_EQ(pictureReader.colourKind, c.colourKind);
        EXPECT_EQ(pictureReader.bitsPerPixel, c.depth);
        // The bottom row comes first; pixel (1, 2) of the picture.
        const uint8_t* bottom = b + kPictureInfoHeaderAt + 40 + table;
        const uint8_t grey = uint8_t((40 + 14) & 0xFF);
        if (c.depth == 24) {
            EXPECT_EQ(bottom[3], uint8_t(40 + 14 + 100));  // blue
            EXPECT_EQ(bottom[5], grey);                    // red
        } else if (c.depth == 8 && c.samples == 1) {
            EXPECT_EQ(bottom[1], grey);
        } else if (c.depth == 4) {
            // On screen pixel 0 (14) shows as 0 and carries its 14 on: 54 + 14 shows as 4.
            EXPECT_EQ(bottom[0] & 0x0F, (grey + 14) >> 4);
        }
        HandleDispose(record);
        closeTiffReader();
    }
}

// Previews on screen at fewer bits than the picture carry each pixel's error along the
// line, so that a line's levels average to the picture's; other destinations round each
// pixel alone.
TEST_F(TiffPreviewTest, ScreenPreviewsDiffuseTheErrorAlongTheLine) {
    constexpr uint32_t kWidth = 64;
    const uint8_t colour[3] = {30, 100, 200};
    struct Case {
        uint16_t samples;
        int16_t kind;
        const char* why;
    };
    for (const Case& c : {Case{1, kPreviewGrey, "grey in 4 bits"}, Case{3, kPreviewPalette, "standard palette"}}) {
        SCOPED_TRACE(c.why);
        StripTiff t;
        t.width = kWidth;
        t.height = 1;
        t.samples = c.samples;
        t.photometric = c.samples == 1 ? 1 : 2;
        std::vector<uint8_t> bytes;
        for (uint32_t x = 0; x < kWidth; ++x) bytes.insert(bytes.end(), colour, colour + c.samples);
        t.strips = {bytes};
        t.more = resolutionEntries(72);
        for (int16_t destination : {kDrawingToScreen, kDrawingToPostScript}) {
            SCOPED_TRACE(destination);
            setDrawingDestination(destination);
            RasterBytes file(t.bytes());
            ASSERT_EQ(file.open(), noErr);
            Fixed across = 0, down = 0;
            Handle record;
            ASSERT_EQ(readTiffPreview(-72 * kDpi, &across, &down, &record, c.kind, 0, 0, nullptr), noErr);
            ASSERT_TRUE(record);
            const int32_t table = 4 << (c.samples == 1 ? 4 : 8);
            const uint8_t* row = *record + kPictureInfoHeaderAt + 40 + table;
            double sum[3] = {};
            int32_t levels = 0;
            uint8_t last[3] = {0, 0, 0};
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t shown[3];
                if (c.samples == 1) {
                    shown[0] = uint8_t(17 * ((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4));
                } else {
                    standardPaletteColour(row[x], &shown[0], &shown[1], &shown[2]);
                }
                if (x == 0 || std::memcmp(last, shown, c.samples) != 0) ++levels;
                std::memcpy(last, shown, c.samples);
                for (uint16_t k = 0; k < c.samples; ++k) sum[k] += shown[k];
            }
            if (destination == kDrawingToScreen) {
                for (uint16_t k = 0; k < c.samples; ++k)
                    EXPECT_LT(std::abs(sum[k] / kWidth - colour[k]), 1.0) << "channel " << k;
            } else {
                EXPECT_EQ(levels, 1) << "each pixel rounded alone";
            }
            HandleDispose(record);
            closeTiffReader();
        }
    }
    setDrawingDestination(kDrawingToScreen);
}

// The preview's colour state is taken off the stack again, read or not.
TEST_F(TiffPreviewTest, APreviewLeavesTheColourStateStackAsItFoundIt) {
    ASSERT_EQ(initColourStateStack(), 0);
    const int32_t before = colourStateDepth();
    RasterBytes file(picture(5, 3, 1, 72));
    ASSERT_EQ(file.open(), noErr);
    for (int i = 0; i < 3; ++i) {
        Fixed across = 0, down = 0;
        Handle record;
        ASSERT_EQ(readTiffPreview(72 * kDpi, &across, &down, &record, kPreviewGrey, 0, 0, nullptr), noErr);
        HandleDispose(record);
        EXPECT_EQ(colourStateDepth(), before);
    }
    closeTiffReader();
    disposeColourStateStack();
}

TEST_F(TiffPreviewTest, BilevelPreviewCopiesTheBand) {
    StripTiff t;
    t.width = 10;
    t.height = 2;
    t.bits = 1;
    t.photometric = 0;
    t.strips = {{0xF0, 0x00, 0x0F, 0xC0}};
    t.more = resolutionEntries(72);
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    Fixed across = 0, down = 0;
    Handle record;
    ASSERT_EQ(readTiffPreview(72 * kDpi, &across, &down, &record, kPreviewBilevel, 0, 0, nullptr), noErr);
    ASSERT_TRUE(record);
    const uint8_t* b = *record;
    EXPECT_EQ(readRecord<DibHeader>(b + kPictureInfoHeaderAt, false).bitCount, 1);
    // Black then white in the table; set bits are white.
    EXPECT_EQ(recordGet32(b + 100), 0u);
    EXPECT_EQ(recordGet32(b + 104), 0xFFFFFFu);
    const uint8_t* rows = b + 108;
    EXPECT_EQ(rows[0], 0xF0) << "the bottom row: ink in 0..3";
    EXPECT_EQ(rows[4], 0x0F) << "the top row: ink in 4..7";
    HandleDispose(record);
}

TEST_F(TiffPreviewTest, ScalesOfAFinePicture) {
    RasterBytes file(picture(40, 8, 1, 300));
    ASSERT_EQ(file.open(), noErr);
    Fixed across = 0, down = 0;
    Handle record;
    ASSERT_EQ(readTiffPreview(72 * kDpi, &across, &down, &record, kPreviewGrey, 0, 1, nullptr), noErr);
    ASSERT_TRUE(record);
    EXPECT_EQ(recordGet16(*record + 8), 10) << "4-pixel cells";
    EXPECT_GT(across, FixedDivide(104 * kDpi, 100 * kDpi));
    EXPECT_LT(across, FixedDivide(105 * kDpi, 100 * kDpi));
    HandleDispose(record);
}

TEST_F(TiffPreviewTest, ScalesOfAWidePicture) {
    // 40,000 pixels at 144 dpi read at 72: 2-pixel cells, 20,000 pixels out at 72 dpi.
    StripTiff t;
    t.width = 40000;
    t.height = 2;
    t.bits = 1;
    t.photometric = 0;
    t.strips = {std::vector<uint8_t>(10000, 0x55)};
    t.more = resolutionEntries(144);
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    Fixed across = 0, down = 0;
    Handle record;
    ASSERT_EQ(readTiffPreview(72 * kDpi, &across, &down, &record, kPreviewBilevel, 0, 0, nullptr), noErr);
    ASSERT_TRUE(record);
    EXPECT_EQ(recordGet16(*record + 8), 20000);
    EXPECT_EQ(across, kDpi);
    EXPECT_EQ(down, kDpi);
    HandleDispose(record);
}

TEST_F(TiffPreviewTest, AlphaMaskGivesAMaskedMetafile) {
    RasterBytes file(picture(6, 2, 4, 72));
    ASSERT_EQ(file.open(kTiffFileType, 6 * kDpi), noErr);
    ASSERT_TRUE(tiffReaderGlobals().alphaMask);
    Fixed across = 0, down = 0;
    Handle record;
    uint8_t masked = 0;
    ASSERT_EQ(readTiffPreview(72 * kDpi, &across, &down, &record, kPreviewColour, 0, 0, &masked), noErr);
    ASSERT_TRUE(record);
    EXPECT_EQ(masked, 1);
    const uint8_t* b = *record;
    EXPECT_EQ(recordGet16(b + 12), kPictureDataMetafile);
    // A colour preview's record is flagged whatever its form.
    EXPECT_EQ(b[14], 1);
    EXPECT_EQ(recordGet16(b + 20), 64);
    const PlaceableMetafileHeader placeable = readRecord<PlaceableMetafileHeader>(b + kPictureFileHeaderAt, false);
    EXPECT_EQ(placeable.key, kPlaceableMetafileKey);
    EXPECT_EQ(placeable.checksum, placeableChecksum(placeable));
    EXPECT_EQ(placeable.unitsPerInch, 576) << "72 doubled while it stays at or below 720";
    EXPECT_EQ(placeable.right, 6 * 8);
    MetafileImage image;
    std::vector<uint16_t> functions;
    std::vector<uint32_t> rops;
    std::vector<const uint8_t*> dibs;
    ASSERT_EQ(MetafileWalk(b + kPictureFileHeaderAt, size_t(HandleSize(record) - kPictureFileHeaderAt), &image,
                           [&](const MetafileRecord& r) {
                               functions.push_back(r.function);
                               if (r.function == 0xF43) {
                                   rops.push_back(uint32_t(uint16_t(r.word(0))) | uint32_t(uint16_t(r.word(1))) << 16);
                                   dibs.push_back(r.params + 22);
                               }
                               return true;
                           }),
              0);
    EXPECT_EQ(functions, (std::vector<uint16_t>{0x20B, 0x20C, 0xF43, 0xF43}));
    EXPECT_EQ(rops, (std::vector<uint32_t>{0x00EE0086, 0x008800C6}));
    ASSERT_EQ(dibs.size(), 2u);
    const DibHeader mask = readRecord<DibHeader>(dibs[0], false);
    EXPECT_EQ(mask.bitCount, 1);
    // Column 0 is transparent: its mask bit is 0, the others 1.
    EXPECT_EQ(dibs[0][40 + 8], 0x7C);
    EXPECT_EQ(readRecord<DibHeader>(dibs[1], false).bitCount, 24);
    HandleDispose(record);
    // The units per inch are the resolution times the scale, rounded: 72.5 dpi gives 580
    // (not 73 x 8), and 90.1 dpi stops at 360.4 since 720.8 rounds past 720.
    struct Case {
        Fixed resolution;
        uint16_t units;
        int16_t right;
    };
    for (const Case& c : {Case{72 * kDpi + kDpi / 2, 580, 48}, Case{Fixed(90.1 * kDpi), 360, 24},
                          Case{720 * kDpi, 720, 6}, Case{2400 * kDpi, 2400, 6}}) {
        SCOPED_TRACE(c.resolution);
        MaskedMetafileBits bits;
        Handle made = buildMaskedPictureMetafile(6, 2, 24, c.resolution, &bits);
        ASSERT_TRUE(made);
        const PlaceableMetafileHeader h = readRecord<PlaceableMetafileHeader>(*made + kPictureFileHeaderAt, false);
        EXPECT_EQ(h.unitsPerInch, c.units);
        EXPECT_EQ(h.right, c.right);
        EXPECT_EQ(h.checksum, placeableChecksum(h));
        HandleDispose(made);
    }
}

TEST_F(TiffPreviewTest, CancelledQuietReadGivesNoRecord) {
    RasterBytes file(picture(5, 6, 1, 72));
    ASSERT_EQ(file.open(), noErr);
    setUserCancelCheck([] { return true; });
    Fixed across = 0, down = 0;
    Handle record;
    EXPECT_EQ(readTiffPreview(-72 * kDpi, &across, &down, &record, kPreviewGrey, 0, 1, nullptr), kPreviewCancelled);
    EXPECT_FALSE(record);
    // A read that is not quiet is not cancelled.
    ASSERT_EQ(readTiffPreview(72 * kDpi, &across, &down, &record, kPreviewGrey, 0, 1, nullptr), noErr);
    EXPECT_TRUE(record);
    HandleDispose(record);
}

TEST_F(TiffPreviewTest, BoxPreviewComesFromItsRasterFile) {
    TempFolder folder;
    const std::string path = folder.pathOf("box.tif");
    {
        const std::vector<uint8_t> bytes = picture(16, 8, 3, 144);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    PictureFileTable table{nullptr};
    table.undoSuppressed = 1;
    PictureBoxItem box;
    auto owned = std::make_unique<PictureContent>(nullptr, 0);
    PictureContent* content = owned.get();
    setPictureContent(&box, std::move(owned), true);
    OffscreenBitmap none = buildPicturePreview(box, 0, 0, 0x10000, 0x10000, 0, 0, false, nullptr, 0, Handle());
    EXPECT_FALSE(none) << "no data and no file";
    PictureFileRecord* record = table.addNewRecord(nullptr);
    record->fileType = kTiffFileType;
    record->referenceKind = 1;
    record->setPath(path.c_str());
    content->useFileRecord(record);
    // At 72 dpi the 144 dpi picture is 8 x 4 points; at a scale of 2 the preview is 16 x 8.
    OffscreenBitmap preview = buildPicturePreview(box, 0, 0, 2 * kDpi, 2 * kDpi, 0, 0, false, nullptr, 0, Handle());
    ASSERT_TRUE(preview);
    const IntRect b = offscreenBounds(lockOffscreenBitmap(preview));
    unlockOffscreenBitmap(preview);
    EXPECT_EQ(b.right - b.left, 16);
    EXPECT_EQ(b.bottom - b.top, 8);
    disposeOffscreenBitmap(preview);
    // A path that names no regular file gives no preview.
    record->setPath(folder.pathOf("").c_str());
    EXPECT_FALSE(buildPicturePreview(box, 0, 0, kDpi, kDpi, 0, 0, false, nullptr, 0, Handle()));
    content->useFileRecord(nullptr);
    deleteTableRecords(table);
}

// A picture box whose content names a raster file written for the test.
class BoxWithFile : public TiffPreviewTest {
protected:
    void give(const std::vector<uint8_t>& bytes) {
        const std::string path = folder_.pathOf("box.tif");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        table_.undoSuppressed = 1;
        auto owned = std::make_unique<PictureContent>(nullptr, 0);
        content_ = owned.get();
        setPictureContent(&box_, std::move(owned), true);
        PictureFileRecord* record = table_.addNewRecord(nullptr);
        record->fileType = kTiffFileType;
        record->referenceKind = 1;
        record->setPath(path.c_str());
        content_->useFileRecord(record);
        box_.shapeCode = 5;  // a rectangle
    }
    void TearDown() override {
        if (content_) content_->useFileRecord(nullptr);
        deleteTableRecords(table_);  // a table outside a registry keeps its records
        TiffPreviewTest::TearDown();
    }
    TempFolder folder_;
    PictureFileTable table_{nullptr};
    // A 16 x 8 colour picture at 72 dpi in a box of its size.
    void giveColourPicture() {
        give(picture(16, 8, 3, 72));
        ItemSetBounds(&box_, FixedRect{0, 0, 8 << 16, 16 << 16});
    }
    // The box's picture read for an output of 72 dpi; the scales in across_ and down_.
    OSErr readAt72(Handle* record, ItemPicturePart* part) {
        return readItemPictureForOutput(box_, 72 * kDpi, &across_, &down_, record, part);
    }
    PictureBoxItem box_;
    PictureContent* content_ = nullptr;
    Fixed across_ = 0, down_ = 0;
};

TEST_F(BoxWithFile, OutputReadsTheWholeVisiblePicture) {
    giveColourPicture();
    Handle record;
    ItemPicturePart part;
    ASSERT_EQ(readAt72(&record, &part), noErr);
    const Fixed across = across_;
    ASSERT_TRUE(record);
    EXPECT_EQ(part.firstColumn, 0);
    EXPECT_EQ(part.firstLine, 0);
    EXPECT_EQ(part.outputWidth, 16);
    EXPECT_EQ(across, kDpi);
    const DibHeader info = readRecord<DibHeader>(*record + kPictureInfoHeaderAt, false);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
    EXPECT_EQ(info.bitCount, 24);
    // The top line is the last row: pixel (2, 0) is (80, 130, 180).
    const uint8_t* top = *record + kPictureInfoHeaderAt + 40 + 7 * DibRowBytes(16, 24);
    EXPECT_EQ(top[6], 180);
    EXPECT_EQ(top[8], 80);
    HandleDispose(record);
}

TEST_F(BoxWithFile, LowerHalfPassesOverTheUpperLines) {
    give(picture(16, 8, 1, 72));
    // The picture sits 4 points above the box, which shows its lower half.
    ItemSetBounds(&box_, FixedRect{0, 0, 4 << 16, 16 << 16});
    content_->offsetDown = -4 << 16;
    Fixed across = 0, down = 0;
    Handle record;
    ItemPicturePart part;
    ASSERT_EQ(readItemPictureForOutput(box_, 72 * kDpi, &across, &down, &record, &part), noErr);
    ASSERT_TRUE(record);
    EXPECT_EQ(part.firstLine, 3) << "one line before the first one shown";
    const DibHeader info = readRecord<DibHeader>(*record + kPictureInfoHeaderAt, false);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.bitCount, 8);
    // The last row of the record is picture line 3: pixel (1, 3) = 40 + 21.
    const uint8_t* first = *record + kPictureInfoHeaderAt + 40 + 1024 + 4 * DibRowBytes(16, 8);
    EXPECT_EQ(first[1], 61);
    HandleDispose(record);
    // A box that shows none of its picture reads nothing.
    content_->offsetDown = 40 << 16;
    EXPECT_EQ(readItemPictureForOutput(box_, 72 * kDpi, &across, &down, &record, &part), kItemPictureNothingRead);
    EXPECT_FALSE(record);
}

TEST_F(BoxWithFile, OutputPartPastTheLargestSideIsRefused) {
    // 40,000 pixels at 144 dpi: 20,000 points.
    StripTiff t;
    t.width = 40000;
    t.height = 1;
    t.bits = 1;
    t.photometric = 0;
    t.strips = {std::vector<uint8_t>(5000, 0x55)};
    t.more = resolutionEntries(144);
    give(t.bytes());
    ItemSetBounds(&box_, FixedRect{0, 0, 1 << 16, 15000 << 16});
    Fixed across = 0, down = 0;
    Handle record;
    ItemPicturePart part;
    EXPECT_EQ(readItemPictureForOutput(box_, 144 * kDpi, &across, &down, &record, &part), noErr)
        << "30,000 pixels of it show";
    ASSERT_TRUE(record);
    EXPECT_EQ(across, kDpi);
    HandleDisposeClear(&record);
    // At 72 dpi its cells are 2 pixels wide: 20,000 pixels at the resolution asked for.
    ASSERT_EQ(readItemPictureForOutput(box_, 72 * kDpi, &across, &down, &record, &part), noErr);
    EXPECT_EQ(part.outputWidth, 20000);
    EXPECT_EQ(across, kDpi);
    HandleDisposeClear(&record);
    ASSERT_EQ(readItemPictureForOutput(box_, 144 * kDpi, &across, &down, &record, &part), noErr);
    EXPECT_EQ(readRecord<DibHeader>(*record + kPictureInfoHeaderAt, false).width, 30001);
    HandleDisposeClear(&record);
    ItemSetBounds(&box_, FixedRect{0, 0, 1 << 16, 20000 << 16});
    EXPECT_EQ(readItemPictureForOutput(box_, 144 * kDpi, &across, &down, &record, &part), -108);
    EXPECT_FALSE(record);
    EXPECT_FALSE(tiffImport().active);
}

// A module on hook 250 that takes the import's set-up (step 3) without doing it.
int32_t takeSetUp(void* block, void*) {
    auto* b = static_cast<TiffImportStepBlock*>(block);
    if (b->step == 3) b->done = 1;
    return 0;
}

TEST_F(BoxWithFile, OutputEndsAnImportAModuleSetUp) {
    give(picture(16, 8, 1, 72));
    ItemSetBounds(&box_, FixedRect{0, 0, 8 << 16, 16 << 16});
    startHookBus();
    ASSERT_EQ(installTiffNestingHandler(), 0);
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kImportStepHook, takeSetUp, kHookModeInTurn, 100, nullptr, nullptr),
              0);
    Fixed across = 0, down = 0;
    Handle record;
    ItemPicturePart part;
    EXPECT_NE(readItemPictureForOutput(box_, 72 * kDpi, &across, &down, &record, &part), noErr)
        << "nothing was set up to read";
    EXPECT_FALSE(record);
    // The import was ended, so the reader let go of the file closed under it.
    EXPECT_FALSE(tiffReaderNested());
    EXPECT_FALSE(tiffReaderGlobals().file);
    stopHookBus();
}

TEST(StandardPalette, InverseTableFindsEachCubeColour) {
    for (int32_t i = 0; i < 216; ++i) {
        uint8_t r, g, b;
        standardPaletteColour(i, &r, &g, &b);
        EXPECT_EQ(standardPaletteIndex(uint16_t((r >> 4) << 8 | (g >> 4) << 4 | b >> 4)), i);
    }
    uint8_t r, g, b;
    standardPaletteColour(kStandardWhiteIndex, &r, &g, &b);
    EXPECT_EQ(r & g & b, 255);
}

}  // namespace

namespace {
TEST_F(BoxWithFile, BilevelBoxPreviewKeepsInkBlack) {
    StripTiff t;
    t.width = 8;
    t.height = 1;
    t.bits = 1;
    t.photometric = 0;
    t.strips = {{0xF0}};
    t.more = resolutionEntries(72);
    give(t.bytes());
    Fixed dpiAcross = 0, dpiDown = 0;
    Handle record = rasterPreviewOfBox(box_, kDpi, kDpi, &dpiAcross, &dpiDown);
    ASSERT_TRUE(record);
    const uint8_t* b = *record;
    EXPECT_EQ(readRecord<DibHeader>(b + kPictureInfoHeaderAt, false).bitCount, 1);
    EXPECT_EQ(recordGet32(b + 100), 0u);
    EXPECT_EQ(b[108], 0x0F) << "ink (the first four pixels) is black, entry 0";
    HandleDispose(record);
}
}  // namespace

namespace {
// The picture the box holds decides the output's kind, and is printed instead when it is
// of that kind (not grey) and at least as fine as the output.
TEST_F(BoxWithFile, TheHeldPictureDecidesTheKindAndMaySuffice) {
    struct Case {
        const char* what;
        uint16_t samples;  // of the file, 8 bits each
        int16_t colourKind;
        int32_t heldWidth, heldHeight, depth;
        OSErr answer;
        int32_t bitCount;  // of the record read
        bool palette;
    };
    const Case cases[] = {
        {"colour view at the output's resolution", 3, kPictureColourDirect, 16, 8, 24, kItemPictureNothingRead, 0, false},
        {"colour view coarser than the output", 3, kPictureColourDirect, 8, 4, 24, noErr, 24, false},
        {"colour view coarser one way only", 3, kPictureColourDirect, 16, 4, 24, noErr, 24, false},
        {"palette view of a picture of 24 bits a pixel", 3, kPictureColourTable, 16, 8, 8, noErr, 24, false},
        {"palette view of an 8-bit picture, finer", 1, kPictureColourTable, 32, 16, 8, kItemPictureNothingRead, 0, false},
        {"palette view of an 8-bit picture, coarser", 1, kPictureColourTable, 8, 4, 8, noErr, 8, true},
        {"grey view never suffices", 1, kPictureColourGrey, 32, 16, 8, noErr, 8, false},
        {"bilevel view of a colour picture", 3, kPictureColourBilevel, 8, 4, 1, noErr, 1, false},
        {"bilevel view at the output's resolution", 3, kPictureColourBilevel, 16, 8, 1, kItemPictureNothingRead, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        give(picture(16, 8, c.samples, 72));
        ItemSetBounds(&box_, FixedRect{0, 0, 8 << 16, 16 << 16});
        int32_t bitsAt = 0;
        content_->data = newPreviewBitmapRecord(c.heldWidth, c.heldHeight, c.depth, 72, c.colourKind == kPictureColourTable,
                                                false, &bitsAt);
        ASSERT_TRUE(content_->data);
        content_->colourKind = c.colourKind;
        Handle record;
        ItemPicturePart part;
        EXPECT_EQ(readAt72(&record, &part), c.answer);
        EXPECT_EQ(part.viewSuffices, c.answer == kItemPictureNothingRead);
        if (c.answer == noErr) {
            ASSERT_TRUE(record);
            const DibHeader info = readRecord<DibHeader>(*record + kPictureInfoHeaderAt, false);
            EXPECT_EQ(info.bitCount, c.bitCount);
            EXPECT_EQ(info.width, 16);
            // A palette output carries the standard palette, a grey one its ramp.
            if (c.bitCount == 8) {
                uint8_t standard[1024];
                StandardPaletteFill(standard);
                EXPECT_EQ(std::memcmp(*record + kPictureInfoHeaderAt + 40, standard, sizeof standard) == 0, c.palette);
            }
        } else {
            EXPECT_FALSE(record);
        }
        HandleDispose(record);
        HandleDisposeClear(&content_->data);
        content_->useFileRecord(nullptr);
        deleteTableRecords(table_);
    }
}
}  // namespace

namespace {
// A turned picture's part is the box's rectangle in the picture's own units: turned half
// way round it shows whole; a quarter turn about its centre leaves the middle half of its
// width (4 to 12 points, a pixel more each side) in the box, every line of it.
TEST_F(BoxWithFile, ATurnedPictureReadsThePartTheBoxShowsThroughItsMatrix) {
    struct Case {
        int32_t degrees;
        int32_t firstColumn, width, height;
    };
    for (const Case& c : {Case{180, 0, 16, 8}, Case{90, 3, 10, 8}, Case{-90, 3, 10, 8}}) {
        SCOPED_TRACE(c.degrees);
        giveColourPicture();
        content_->pictureAngle = c.degrees * kFixedOne;
        Handle record;
        ItemPicturePart part;
        ASSERT_EQ(readAt72(&record, &part), noErr);
        ASSERT_TRUE(record);
        EXPECT_EQ(part.firstColumn, c.firstColumn);
        EXPECT_EQ(part.firstLine, 0);
        const DibHeader info = readRecord<DibHeader>(*record + kPictureInfoHeaderAt, false);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        HandleDispose(record);
        content_->useFileRecord(nullptr);
        deleteTableRecords(table_);
    }
    // Turned away from the box entirely, nothing shows.
    giveColourPicture();
    content_->pictureAngle = 90 * kFixedOne;
    content_->offsetAcross = 100 << 16;
    Handle record;
    ItemPicturePart part;
    EXPECT_EQ(readAt72(&record, &part), kItemPictureNothingRead);
    EXPECT_FALSE(record);
    EXPECT_FALSE(part.viewSuffices);
}
}  // namespace

namespace {
// The user stopping the output stops the read, and the rest of the job with it (the abort
// byte stays set); a job already stopped reads nothing either.
TEST_F(BoxWithFile, ACancelledOutputReadsNoPicture) {
    giveColourPicture();
    Handle record;
    ItemPicturePart part;
    outputAbortByte() = 0;
    setUserCancelCheck([] { return true; });
    EXPECT_EQ(readAt72(&record, &part), kItemPictureNothingRead);
    EXPECT_FALSE(record);
    EXPECT_FALSE(part.viewSuffices);
    EXPECT_EQ(outputAbortByte(), 1);
    setUserCancelCheck(nullptr);
    EXPECT_EQ(readAt72(&record, &part), kItemPictureNothingRead);
    outputAbortByte() = 0;
    ASSERT_EQ(readAt72(&record, &part), noErr);
    EXPECT_TRUE(record);
    HandleDispose(record);
}
}  // namespace
