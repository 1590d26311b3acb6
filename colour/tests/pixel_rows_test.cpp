/*
 * Checks the layout that preparePixelFormat derives from a few basic fields, and the rows that
 * convertPixelRows writes from one layout into another. A conversion test fills a source handle,
 * usually starts with an empty destination, and compares the whole destination afterwards, so its
 * size is checked along with its contents. The conversion returns 1 when it ran and 0 when it was
 * refused, and the tests dispose the handles themselves. The last test needs no pixel buffers: it
 * compares the channel kinds written for a colour space with those of its model.
 */
#include "colour/pixel_rows.h"

#include <cstring>

#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"
#include "colour/fuzz/pixel_format_input.h"
#include "colour/tests/colour_test_support.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

using PixelRowsTest = ColourTest;

// The result goes to convertPixelRows without a call to preparePixelFormat in between, so the
// conversion has to derive row sizes and channel counts from these fields itself.
PixelFormat format(uint32_t model, int32_t width, int32_t height, uint8_t depth) {
    PixelFormat f;
    f.model = model;
    f.width = width;
    f.height = height;
    f.depth = depth;
    return f;
}

Handle bytes(std::vector<uint8_t> data) {
    Handle h = HandleNew(int32_t(data.size()));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!data.empty()) memcpy(*h, data.data(), data.size());
    return h;
}

Handle words(std::vector<uint16_t> data) {
    Handle h = HandleNew(int32_t(data.size() * 2));
    memcpy(*h, data.data(), data.size() * 2);
    return h;
}

// Takes the handle's full size, so a comparison fails when a conversion leaves the buffer too long
// or too short, even if the leading bytes agree.
std::vector<uint8_t> bytesOf(Handle h) { return std::vector<uint8_t>(*h, *h + HandleSize(h)); }

// A conversion as the pixel_format_fuzz input: both formats, then the source rows.
bool writeSeed(const std::string& name, const PixelFormat& src, Handle s, const PixelFormat& dst) {
    std::vector<uint8_t> input = pixelFormatInput(src), to = pixelFormatInput(dst), rows = bytesOf(s);
    input.insert(input.end(), to.begin(), to.end());
    input.insert(input.end(), rows.begin(), rows.end());
    return writeSeedIfAsked("colour/fuzz/seeds", "pixel_format_fuzz", name, input);
}
std::vector<uint16_t> wordsOf(Handle h) {
    std::vector<uint16_t> w(size_t(HandleSize(h)) / 2);
    memcpy(w.data(), *h, w.size() * 2);
    return w;
}

TEST_F(PixelRowsTest, PreparedLayouts) {
    // A model of 0 is prepared as grey. The result is false here for a usable format and also for
    // refused sizes further down, so it is no sign of failure; pixelFormatRefused gives that
    // answer.
    PixelFormat f = format(0, 4, 2, 8);
    EXPECT_FALSE(preparePixelFormat(&f));
    EXPECT_EQ(f.model, kGreyModel);
    EXPECT_EQ(f.channels, 1);

    // One bit per pixel leaves room for a single channel, so the extras and lead bytes are
    // dropped. Nine pixels need nine bits, hence two bytes.
    f = format(kRgbModel, 9, 1, 1);
    f.extraChannels = 2, f.leadBytes = 3;
    EXPECT_TRUE(preparePixelFormat(&f));
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.extraChannels, 0);
    EXPECT_EQ(f.leadBytes, 0);
    EXPECT_EQ(f.rowBytes, 2);

    f = format(kRgbModel, 1, 1, 16);
    // At 16 bits the lead is widened to a whole sample: 2 bytes of lead plus three samples of 2
    // make 8.
    f.leadBytes = 1;
    preparePixelFormat(&f);
    EXPECT_EQ(f.leadBytes, 2);
    EXPECT_EQ(f.bytesPerPixel, 8);

    struct Align {
        uint8_t alignment;
        int32_t width, rowBytes;
    };
    // Rows of 6 bytes round up to 8 for an alignment of 4, and rows of 7 to 9 for an alignment of
    // 3. The 3 matters because rounding with a bit mask works only for powers of two.
    for (Align a : {Align{4, 2, 8}, Align{3, 7, 9}}) {
        f = format(kGreyModel, a.width * (a.alignment == 4 ? 3 : 1), 1, 8);
        f.rowAlignment = a.alignment;
        preparePixelFormat(&f);
        EXPECT_EQ(f.rowBytes, a.rowBytes);
    }

    f = format(kGreyModel, 10, 3, 8);
    f.extraChannels = 2, f.extraPlacement = kExtraSeparateBlock;
    preparePixelFormat(&f);
    // The colour takes 10 x 3 = 30 bytes and comes first; two extra channels of 30 bytes each
    // follow it.
    EXPECT_EQ(f.extraBlockBytes, 60);
    EXPECT_EQ(f.extraBlockOffset, 30);
    EXPECT_EQ(f.totalBytes, 90);

    f = format(kLabModel, 2, 2, 8);
    preparePixelFormat(&f);
    EXPECT_EQ(f.plainKind, 0) << "Lab's a and b are centred";
    EXPECT_EQ(f.channelKinds[1], kSampleCentred);
    f = format(kRgbModel, 2, 2, 16);
    preparePixelFormat(&f);
    EXPECT_EQ(f.plainKind, 2);
    EXPECT_FALSE(pixelFormatsDiffer(&f, &f));
    f.tableKind = kByteTable;
    EXPECT_TRUE(pixelFormatsDiffer(&f, &f)) << "a table always differs";
}

TEST_F(PixelRowsTest, SizesPast32BitsAreRefused) {
    struct Case {
        const char* why;
        int32_t width, height;
        uint8_t depth, extra, placement;
    };
    // The sizes are picked so that 32-bit arithmetic would look harmless: 65536 x 3 x 65536 is 3 x
    // 2^32, which wraps to 0. The two cases with 0x7FFFFFFF on both sides need about 6 x 2^62
    // bytes for the colour, which is past 64 bits as well, so a wider product alone does not catch
    // them.
    const Case cases[] = {
        {"row times height wraps", 65536, 65536, 8, 0, 0},
        {"row bytes wrap", 0x40000000, 1, 16, 0, 0},
        {"the extra block wraps", 0x10000, 0x8000, 16, 3, kExtraSeparateBlock},
        {"a wide row of 16-bit pixels times a tall image", 0x7FFFFFFF, 0x7FFFFFFF, 16, 0, 0},
        {"a wide extra block", 0x7FFFFFFF, 0x7FFFFFFF, 16, 4, kExtraSeparateBlock},
        {"a negative width", -5, 10, 8, 0, 0},
        {"a negative height", 5, -10, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PixelFormat f = format(kRgbModel, c.width, c.height, c.depth);
        f.extraChannels = c.extra, f.extraPlacement = c.placement;
        EXPECT_FALSE(preparePixelFormat(&f));
        EXPECT_EQ(f.totalBytes, 0);
        EXPECT_TRUE(pixelFormatRefused(f));
        PixelFormat small = format(kRgbModel, 1, 1, 8);
        Handle src = HandleNew(16), dst = HandleNew(4);
        // The refused format is tried as source and as destination, since either side could lead
        // to a wrong buffer size.
        EXPECT_EQ(convertPixelRows(&f, src, &small, dst), 0);
        EXPECT_EQ(convertPixelRows(&small, src, &f, dst), 0);
        EXPECT_EQ(HandleSize(dst), 4) << "nothing grown or written";
        HandleDispose(src);
        HandleDispose(dst);
    }
}

TEST_F(PixelRowsTest, OnlyRowsBothBuffersHoldAreConverted) {
    PixelFormat src = format(kGreyModel, 4, 4, 8), dst = format(kGreyModel, 4, 4, 16);
    Handle s = bytes({1, 2, 3, 4, 5, 6, 7, 8});  // two of four rows
    Handle d = HandleNew(32);
    // The fill pattern marks what was not written. Two source rows give samples 0 to 7, the last
    // being 8 x 257 = 2056, and sample 8 opens the third row, which must still read 0x7777.
    memset(*d, 0x77, 32);
    EXPECT_TRUE(writeSeed("grey-rows-short", src, s, dst));
    EXPECT_EQ(convertPixelRows(&src, s, &dst, d), 1);
    ASSERT_EQ(HandleSize(d), 32);
    std::vector<uint16_t> w = wordsOf(d);
    EXPECT_EQ(w[7], 8 * 257);
    EXPECT_EQ(w[8], 0x7777) << "rows the source lacks stay as they were";
    EXPECT_EQ(convertPixelRows(&src, Handle(), &dst, d), 0) << "no source";
    HandleDispose(s);
    HandleDispose(d);
}

TEST_F(PixelRowsTest, DepthsAndKinds) {
    struct Case {
        const char* why;
        uint32_t model;
        uint8_t fromDepth, toDepth;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    auto w16 = [](std::vector<uint16_t> w) {
        std::vector<uint8_t> b(w.size() * 2);
        memcpy(b.data(), w.data(), b.size());
        return b;
    };
    // Lab's L widens by 257, giving 0x8080, while the centred a and b are shifted so that 0x80
    // becomes 0x8000. The step down to 8 bits cuts without rounding, so 0x00FF becomes 0. A grey
    // of 3 already sets the bit, which a threshold at half would not do.
    const Case cases[] = {
        {"Lab 8 to 16 keeps the centre", kLabModel, 8, 16, {0x80, 0x80, 0x80}, w16({0x8080, 0x8000, 0x8000})},
        {"RGB 16 to 8 keeps the high byte", kRgbModel, 16, 8, w16({0x1234, 0xFFFF, 0x00FF}), {0x12, 0xFF, 0x00}},
        {"XYZ 8 to 16 is centred", kXyzModel, 8, 16, {0x80, 0xFF, 1}, w16({0x8000, 0xFF00, 0x100})},
        {"a set bit is full grey", kGreyModel, 1, 8, {0x80}, {0xFF}},
        {"a clear bit is none", kGreyModel, 1, 16, {0x00}, w16({0})},
        {"grey 8 to 1", kGreyModel, 8, 1, {3}, {0x80}},
    };
    // `c` must stay a reference into `cases`, because its address minus the array's start gives
    // the number in the seed's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PixelFormat src = format(c.model, 1, 1, c.fromDepth), dst = format(c.model, 1, 1, c.toDepth);
        Handle s = bytes(c.in), d = HandleNewClear(0);
        EXPECT_TRUE(writeSeed("depth-" + std::to_string(&c - cases), src, s, dst));
        EXPECT_EQ(convertPixelRows(&src, s, &dst, d), 1);
        EXPECT_EQ(bytesOf(d), c.out);
        HandleDispose(s);
        HandleDispose(d);
    }
}

TEST_F(PixelRowsTest, PlacementsAndExtraChannels) {
    // Source: 8-bit RGB with three extra samples after the colour, mask channel 2.
    PixelFormat src = format(kRgbModel, 2, 1, 8);
    // Mask channels count from 1, so 2 names the middle extra sample. When the target has room for
    // one extra, that sample is kept, 2 and 5 here, and not the first one.
    src.extraChannels = 3, src.extraPlacement = kExtraAfterColour, src.maskChannel = 2;
    Handle s = bytes({10, 20, 30, 1, 2, 3, 40, 50, 60, 4, 5, 6});
    struct Case {
        const char* why;
        uint8_t extras, placement, lead;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {"fewer: the mask sample", 1, kExtraBeforeColour, 0, {2, 10, 20, 30, 5, 40, 50, 60}},
        {"none", 0, 0, 1, {0, 10, 20, 30, 0, 40, 50, 60}},
        {"more: zeros after", 4, kExtraAfterColour, 0, {10, 20, 30, 1, 2, 3, 0, 40, 50, 60, 4, 5, 6, 0}},
        {"a separate block", 3, kExtraSeparateBlock, 0, {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PixelFormat dst = format(kRgbModel, 2, 1, 8);
        dst.extraChannels = c.extras, dst.extraPlacement = c.placement, dst.leadBytes = c.lead;
        Handle d = HandleNewClear(0);
        EXPECT_TRUE(writeSeed("placement-" + std::to_string(&c - cases), src, s, dst));
        EXPECT_EQ(convertPixelRows(&src, s, &dst, d), 1);
        EXPECT_EQ(bytesOf(d), c.out);
        HandleDispose(d);
    }
    HandleDispose(s);
}

TEST_F(PixelRowsTest, MaskedPixelsTakeTheFillColour) {
    // The mask is the second extra channel: the fill test must read that one.
    PixelFormat src = format(kRgbModel, 2, 1, 16);
    src.extraChannels = 2, src.extraPlacement = kExtraAfterColour, src.maskChannel = 2;
    // The two extras disagree in both pixels: reading the first would hide pixel 0 and show pixel
    // 1, the reverse of what is expected. The single extra in the target receives the mask sample.
    Handle s = words({100, 200, 300, 0, 0xFFFF, 400, 500, 600, 0xFFFF, 0});
    struct Case {
        uint8_t fill;
        std::vector<uint16_t> out;
    };
    for (Case c : {Case{kFillWhite, {100, 200, 300, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0}},
                   Case{kFillBlack, {100, 200, 300, 0xFFFF, 0, 0, 0, 0}},
                   Case{kFillNone, {100, 200, 300, 0xFFFF, 400, 500, 600, 0}}}) {
        PixelFormat dst = format(kRgbModel, 2, 1, 16);
        dst.extraChannels = 1, dst.extraPlacement = kExtraAfterColour, dst.fillMode = c.fill;
        Handle d = HandleNewClear(0);
        EXPECT_TRUE(writeSeed("mask-fill-" + std::to_string(c.fill), src, s, dst));
        EXPECT_EQ(convertPixelRows(&src, s, &dst, d), 1);
        EXPECT_EQ(wordsOf(d), c.out) << int(c.fill);
        HandleDispose(d);
    }
    HandleDispose(s);
}

TEST_F(PixelRowsTest, Inversion) {
    PixelFormat src = format(kGreyModel, 3, 1, 8), dst = format(kGreyModel, 3, 1, 8);
    src.inverted = 1;
    dst.leadBytes = 1;  // another layout, so the general path runs
    Handle s = bytes({0, 0x0F, 0xFF}), d = HandleNewClear(0);
    EXPECT_TRUE(writeSeed("inverted-grey", src, s, dst));
    EXPECT_EQ(convertPixelRows(&src, s, &dst, d), 1);
    EXPECT_EQ(bytesOf(d), (std::vector<uint8_t>{0, 0xFF, 0, 0xF0, 0, 0}));
    HandleDispose(d);

    PixelFormat bits = format(kGreyModel, 8, 2, 1), flipped = format(kGreyModel, 8, 2, 1);
    flipped.inverted = 1;
    // Eight one-bit pixels fill a byte, so each row is one byte and flips whole: 0xA5 becomes
    // 0x5A.
    Handle b = bytes({0xA5, 0x0F});
    d = HandleNewClear(0);
    EXPECT_EQ(convertPixelRows(&bits, b, &flipped, d), 1);
    EXPECT_EQ(bytesOf(d), (std::vector<uint8_t>{0x5A, 0xF0}));
    HandleDispose(d);
    HandleDispose(b);
    HandleDispose(s);
}

TEST_F(PixelRowsTest, RgbThroughAByteTable) {
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    PixelFormat src = format(kRgbModel, 2, 1, 16);
    src.tableKind = kByteTable, src.tableShift = 8, src.table = ObjectRefOf(table.data());
    src.extraChannels = 1, src.maskChannel = 1, src.extraPlacement = kExtraAfterColour;
    // The colours go through the table: 0x0100 looks up entry 1 and gives 254. The mask does not,
    // or 0xFFFF would become 0 and the second pixel's 0 would become 255.
    Handle s = words({0x0100, 0x0200, 0xFF00, 0xFFFF, 0, 0, 0, 0});
    PixelFormat dst = format(kRgbModel, 2, 1, 8);
    dst.extraChannels = 1, dst.maskChannel = 1, dst.extraPlacement = kExtraBeforeColour;
    Handle d = HandleNewClear(0);
    EXPECT_EQ(convertPixelRows(&src, s, &dst, d), 1);
    EXPECT_EQ(bytesOf(d), (std::vector<uint8_t>{0xFF, 254, 253, 0, 0, 255, 255, 255}));
    // The table is a local vector, so its reference is given up while the memory still exists.
    ObjectRefRelease(table.data());
    HandleDispose(s);
    HandleDispose(d);
}

}  // namespace

// A colour space's model fills its channel kinds into a pixel format: a model names
// itself, another space goes by its model; no space, a model nobody registered and a null
// address are refused with their own codes and leave the bytes alone.
TEST_F(PixelRowsTest, ColourModelFormatDataOfSpacesAndModels) {
    struct Case {
        uint32_t space, model;
    };
    for (const Case& c : {Case{kRgbModel, kRgbModel}, Case{kCmykModel, kCmykModel}, Case{kGreyModel, kGreyModel},
                          Case{kDisplayColourSpace, kRgbModel}}) {
        SCOPED_TRACE(c.space);
        uint8_t kinds[8], expected[8] = {};
        // The pattern shows how far the call writes: the byte after the model's last channel must
        // still be 0xAA, so the array is longer than any channel count used here.
        memset(kinds, 0xAA, sizeof kinds);
        ASSERT_EQ(callColourModel314(c.model, expected, nullptr), 0);
        EXPECT_EQ(colourModelFormatData(c.space, kinds, 0), 0);
        const int n = callColourModel(c.model);
        ASSERT_GT(n, 0);
        EXPECT_EQ(memcmp(kinds, expected, size_t(n)), 0);
        EXPECT_EQ(kinds[n], 0xAA) << "only the model's channels are written";
    }
    uint8_t kinds[8];
    memset(kinds, 0xAA, sizeof kinds);
    // The codes differ by cause, 4 for no colour space and 5 for a null address.
    EXPECT_EQ(colourModelFormatData(0, kinds, 0), 4);
    EXPECT_EQ(colourModelFormatData(kRgbModel, nullptr, 0), 5);
    EXPECT_EQ(kinds[0], 0xAA);
}
