// Colouring and thresholding of picture data: the shade ramp's ends, the luminance
// window, and data put back byte for byte after each preparation and threshold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_colouring.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Small picture data records are built in memory, changed by the colouring and threshold
// functions, and compared with byte snapshots taken beforehand. Header numbers are written low
// byte first, and bytesOf copies a record's bytes so that later changes to the handle do not reach
// the snapshot. A threshold is applied with true and undone with false, while a preparation is
// undone by finishPictureColouring. The preparation's state lives in the shared pictureColouring,
// so each one must be finished before the next record or test starts.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Only the low byte of bits is stored, enough for the depths 8 and 24 used here. The colours-used
// field stays 0, which in this header means a full table, so an 8-bit picture must bring 256
// entries before its pixels.
Handle bitmapRecord(int32_t width, int32_t height, uint16_t bits, const Bytes& tableAndBits) {
    Bytes b(40, 0);
    put32(b, 0, 40), put32(b, 4, uint32_t(width)), put32(b, 8, uint32_t(height));
    b[12] = 1, b[14] = uint8_t(bits);
    b.insert(b.end(), tableAndBits.begin(), tableAndBits.end());
    return pictureDataFromPackedDib(b.data(), b.size());
}

Bytes bytesOf(Handle h) { return Bytes(*h, *h + HandleSize(h)); }

// Table entry i is grey level i, so a pixel's index is also its level. The four pixels are 0, 85,
// 170 and 255, and their 4-byte row needs no padding.
Handle greyRecord() {
    Bytes t;
    for (int i = 0; i < 256; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    for (int i = 0; i < 4; ++i) t.push_back(uint8_t(i * 85));
    return bitmapRecord(4, 1, 8, t);
}

TEST(PictureColouring, ShadeRampRunsFromPictureColourToBackground) {
    const uint16_t red[3] = {0xFFFF, 0, 0}, white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    uint8_t ramp[768];
    buildShadeRamp(red, white, true, kPictureColourGrey, ramp);
    // Inverted grey: black pictures as level 255, which takes the picture colour.
    EXPECT_EQ((Bytes(ramp + 3 * 255, ramp + 3 * 256)), (Bytes{255, 0, 0}));
    EXPECT_EQ((Bytes(ramp, ramp + 3)), (Bytes{255, 255, 255}));
    // Not inverted, entry 0 takes the picture colour and entry 1 the background; only these two
    // entries are checked for a bilevel picture.
    buildShadeRamp(red, white, false, kPictureColourBilevel, ramp);
    EXPECT_EQ((Bytes(ramp, ramp + 6)), (Bytes{255, 0, 0, 255, 255, 255}));
}

TEST(PictureColouring, LuminanceWindow) {
    struct Case {
        uint8_t r, g, b;
        uint32_t low, high;
        uint8_t want;
        const char* why;
    };
    // A window with both ends at 0xFFFF stands for no colour. In the other cases a byte of 0x60
    // lies below 0x7000 on the 16-bit scale, and 0x80 lies above it.
    const Case cases[] = {
        {255, 255, 255, 0xFFFF, 0xFFFF, 255, "white stays white without a colour"},
        {254, 255, 255, 0xFFFF, 0xFFFF, 0, "anything else is black without a colour"},
        {0x60, 0x60, 0x60, 0, 0x7000, 255, "inside (0, 0x7000)"},
        {0x80, 0x80, 0x80, 0, 0x7000, 0, "outside (0, 0x7000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        uint8_t t[3] = {c.r, c.g, c.b};
        thresholdRgbRow(t, 1, c.low, c.high);
        EXPECT_EQ((Bytes(t, t + 3)), (Bytes{c.want, c.want, c.want}));
    }
    const uint16_t grey[3] = {0x3000, 0x3000, 0x3000};
    EXPECT_EQ(rgbGreyLevel(grey), 0x3000);
}

TEST(PictureColouring, DataIsPutBackAfterThresholdAndPreparation) {
    // Three 24-bit pixels take 9 bytes and the row is padded to a multiple of 4, so 12. Pixels are
    // stored blue first: the second has red 30, and the third misses white by one step of blue.
    Bytes pixels(pictureRowBytes(24, 3), 0);
    const uint8_t bgr[9] = {255, 255, 255, 10, 20, 30, 254, 255, 255};
    std::memcpy(pixels.data(), bgr, 9);
    Handle direct = bitmapRecord(3, 1, 24, pixels);
    Handle grey = greyRecord();
    ASSERT_TRUE(direct && grey);
    for (Handle r : {direct, grey}) {
        const Bytes before = bytesOf(r);
        ASSERT_EQ(thresholdPictureColours(r, nullptr, 0, true), 0);
        // Without this check, the comparison after the threshold is undone would also pass if
        // nothing had ever been changed.
        EXPECT_NE(bytesOf(r), before);
        describePictureData(r, kDescribePicture, 0, nullptr);
        int32_t pos = 0;
        // pos receives the place of the top row, and readPictureRow reads from there.
        describePictureData(r, kDescribeTopRow, 0, &pos);
        uint8_t row[12];
        readPictureRow(r, &pos, 0, -1, row);
        if (r == direct) {
            // Only pure white survives; 254, 255, 255 turns black like the dark pixel. The padding
            // bytes are not compared.
            EXPECT_EQ((Bytes(row, row + 9)), (Bytes{255, 255, 255, 0, 0, 0, 0, 0, 0}));
        }
        thresholdPictureColours(r, nullptr, 0, false);
        EXPECT_EQ(bytesOf(r), before);

        PictureBoxItem box;
        ASSERT_EQ(preparePictureColouring(&box, r, 0, true), 0);
        if (r == grey) {
            EXPECT_NE(bytesOf(r), before) << "the grey levels became the ramp";
        }
        finishPictureColouring(r);
        EXPECT_EQ(bytesOf(r), before);
        // A preparation left running would make the next one do nothing, here or in a later test.
        EXPECT_EQ(pictureColouring.running, 0);
    }
    HandleDispose(direct);
    HandleDispose(grey);
}

// A preparation asked for while another runs changes nothing: the first still puts its
// picture back when it finishes.
TEST(PictureColouring, APreparationWhileOneRunsLeavesItAlone) {
    Handle grey = greyRecord();
    ASSERT_TRUE(grey);
    const Bytes before = bytesOf(grey);
    PictureBoxItem box;
    ASSERT_EQ(preparePictureColouring(&box, grey, 0, true), 0);
    const Bytes coloured = bytesOf(grey);
    // The answer is 0 here too, so it does not tell the caller whether this call prepared
    // anything. running stays at 1, and a single finish is enough.
    EXPECT_EQ(preparePictureColouring(&box, grey, 0, true), 0);
    EXPECT_EQ(bytesOf(grey), coloured);
    EXPECT_EQ(pictureColouring.running, 1);
    finishPictureColouring(grey);
    EXPECT_EQ(bytesOf(grey), before) << "the grey table comes back";
    HandleDispose(grey);
}

TEST(PictureColouring, DisplayKindComesFromTheContentFirst) {
    PictureBoxItem box;
    // The same box is asked again below once it has a content. Had this first answer been marked
    // as known, the 0 could be kept in place of the content's grey kind.
    EXPECT_EQ(pictureDisplayKind(box), 0);
    EXPECT_FALSE(box.displayState & kDisplayKindKnown) << "an empty content leaves it unknown";
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    content->colourKind = kPictureColourGrey;
    setPictureContent(&box, std::move(content), true);
    EXPECT_EQ(pictureDisplayKind(box), kPictureColourGrey);
    EXPECT_TRUE(box.displayState & kDisplayKindKnown);
}

}  // namespace
