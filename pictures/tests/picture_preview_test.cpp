// Previews of picture boxes: sizes at scales, blank and inverted previews, the memory
// limit, the grey window's table, previews compared with ImageMagick's box-filtered
// resize from 10 % to 800 %, and the screen preview rebuilt exactly when it must be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "colour/item_colour_marks.h"
#include "colour/item_colour_targets.h"
#include "colour/colour_list.h"
#include "items/current_item.h"
#include "items/tracker_geometry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_colouring.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "toolbox/bitmaps.h"
#include "toolbox/clipboard.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/graphics_device.h"
#include "colour/device_colours.h"
#include "items/document_switch.h"
#include "items/tests/built_in_colours_scope.h"
#include "undo/tests/item_undo_fixture.h"
#include "toolbox/metafile.h"
#include "toolbox/regions.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"
#include "undo/undo_stack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores v lowest byte first, as the fields of a packed bitmap's header are laid out: put32(dib,
// 4, 100) writes 64 00 00 00 in hex at offsets 4 to 7. Nothing grows the vector, so the caller
// must have made at least at + 4 bytes.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A box holding a 24-bit picture of the given pixels (bottom row first, BGR).
void giveBitmap(PictureBoxItem& box, int32_t width, int32_t height, const Bytes& bits) {
    // The 40 zeroed bytes are a bitmap information header: its own size at offset 0, width at 4,
    // height at 8, planes at 12, bits per pixel at 14. Fields left at zero mean no compression and
    // no stated resolution. A positive height is what makes the rows run bottom first.
    Bytes dib(40, 0);
    put32(dib, 0, 40), put32(dib, 4, uint32_t(width)), put32(dib, 8, uint32_t(height));
    // Both fields are 16 bits wide; writing the low byte is enough because the vector starts
    // zeroed.
    dib[12] = 1, dib[14] = 24;
    dib.insert(dib.end(), bits.begin(), bits.end());
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    // A failed ASSERT leaves this helper, not the test that called it, and it compiles only in a
    // function returning void. After the paste the block is still owned here, hence the dispose
    // that follows.
    ASSERT_EQ(pastePictureIntoBox(&box, kClipDib, data, false, true), kPastePictureDone);
    HandleDispose(data);
}

void giveSolid(PictureBoxItem& box, int32_t width, int32_t height, uint8_t grey) {
    // One byte value fills all the data, so the three channels of a pixel are equal and the
    // picture is a plain grey. The row length must come from pictureRowBytes because rows are
    // padded to four bytes: two 24-bit pixels take 6 bytes but a row of 8.
    giveBitmap(box, width, height, Bytes(size_t(pictureRowBytes(24, width) * height), grey));
}

// A box holding a metafile whose red fills the middle of a 40 x 20 window (10 to 30 across,
// 5 to 15 down), the rest left undrawn; false when the record cannot be made.
bool giveRedRectangleMetafile(PictureBoxItem& box) {
    // The record is made before the box is touched, so a false return leaves the box as it was. On
    // success the content holds the record and the box takes over the content, so callers have
    // nothing to free.
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    content->data = rectangleMetafileRecord(10, 5, 30, 15, 0x00FF, 0);
    if (!content->data) return false;
    setPictureContent(&box, std::move(content), true);
    return true;
}

// Neither this nor rasterOf checks for an empty handle, so tests assert that the preview exists
// before calling them, and read what they need before disposing of it.
IntRect boundsOf(OffscreenBitmap h) { return offscreenBounds(HandleAs<OffscreenBitmapRecord>(h)); }
Raster* rasterOf(OffscreenBitmap h) { return BitmapRaster(HBITMAP(HandleAs<OffscreenBitmapRecord>(h)->bitmap)); }

TEST(PicturePreview, SizesModesAndLimits) {
    PictureBoxItem box;
    giveSolid(box, 100, 50, 0x40);
    // Scales are 16.16 fixed point: 0x8000 is one half, so 100 x 50 becomes 50 x 25, and 0x10000
    // in the later calls is full size.
    OffscreenBitmap half = buildPicturePreview(box, 0, 0, 0x8000, 0x8000, kPreviewPlain, 0, false, nullptr, 0, Handle());
    ASSERT_TRUE(half);
    EXPECT_EQ(boundsOf(half).right, 50);
    EXPECT_EQ(boundsOf(half).bottom, 25);
    EXPECT_EQ(rasterOf(half)->rgb(10, 10), 0x404040u);
    disposeOffscreenBitmap(half);

    OffscreenBitmap blank = buildPicturePreview(box, 0, 0, 0x10000, 0x10000, kPreviewBlank, 0, false, nullptr, 0, Handle());
    ASSERT_TRUE(blank);
    EXPECT_EQ(rasterOf(blank)->rgb(3, 3), 0xFFFFFFu) << "the default background";
    disposeOffscreenBitmap(blank);

    OffscreenBitmap inverted =
        buildPicturePreview(box, 0, 0, 0x10000, 0x10000, kPreviewInverted, 0, false, nullptr, 0, Handle());
    ASSERT_TRUE(inverted);
    EXPECT_TRUE(HandleAs<OffscreenBitmapRecord>(inverted)->flags & kPreviewInvertedFlag);
    // Each channel is taken from 0xFF: the picture's 0x40 becomes 0xBF.
    EXPECT_EQ(rasterOf(inverted)->rgb(3, 3), 0xBFBFBFu);
    disposeOffscreenBitmap(inverted);

    // 100 x 50 at 32 bits is 20000 bytes: one byte over the limit gives none.
    const uint32_t saved = previewMemoryLimit;
    // The limit is a global shared by all tests, so it is put back at the end of this block. The
    // checks in between are EXPECTs, since a failed ASSERT would leave the test with the small
    // limit still set.
    previewMemoryLimit = 19999;
    EXPECT_FALSE(buildPicturePreview(box, 0, 0, 0x10000, 0x10000, kPreviewPlain, 0, true, nullptr, 0, Handle()));
    // The same preview under the same limit, but with the eighth argument false: the limit applies
    // just to callers that ask for it.
    OffscreenBitmap unlimited = buildPicturePreview(box, 0, 0, 0x10000, 0x10000, kPreviewPlain, 0, false, nullptr, 0, Handle());
    EXPECT_TRUE(unlimited);
    disposeOffscreenBitmap(unlimited);
    previewMemoryLimit = saved;

    // Threshold: a dark picture against a window around white is black.
    const uint16_t white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    // The three 16-bit values are the window's centre colour and 0x1000 is how far it reaches to
    // either side. The picture's grey of 0x40 is far below a window around 0xFFFF.
    OffscreenBitmap bw = buildPicturePreview(box, 0, 0, 0x10000, 0x10000, kPreviewThreshold, 0, false, white, 0x1000, Handle());
    ASSERT_TRUE(bw);
    EXPECT_EQ(rasterOf(bw)->rgb(1, 1), 0u);
    disposeOffscreenBitmap(bw);
}

// A box holding a 4 x 2 8-bit picture of four colours that no standard table holds, one
// pixel of each in every row.
const uint32_t kOddColours[4] = {0x123456, 0xABCDEF, 0x7F0011, 0x00FF80};
// Four rather than 256 table entries follow the header because offset 32, the count of colours
// used, is set to 4. Entries are stored blue, green, red, zero, so 0x123456 goes in as 56 34 12
// 00. A row of four 8-bit pixels is exactly four bytes and needs no padding.
void giveIndexed(PictureBoxItem& box) {
    Bytes dib(40, 0);
    put32(dib, 0, 40), put32(dib, 4, 4), put32(dib, 8, 2);
    dib[12] = 1, dib[14] = 8;
    put32(dib, 32, 4);
    for (uint32_t c : kOddColours) dib.insert(dib.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    for (int row = 0; row < 2; ++row) dib.insert(dib.end(), {0, 1, 2, 3});
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    ASSERT_EQ(pastePictureIntoBox(&box, kClipDib, data, false, true), kPastePictureDone);
    HandleDispose(data);
}

// The screen made an indexed one of a depth and colours for a test, and 32-bit again after.
struct IndexedScreen {
    // The copy is taken by the member initialiser, before the constructor's body changes the
    // device. The destructor writes the whole record back, so objects of this type may overlap as
    // long as they end in reverse order, which block scope sees to.
    GraphicsDevice saved = *DeviceScreen();
    IndexedScreen(int32_t depth, std::vector<uint32_t> colours) {
        DeviceScreen()->depth = depth;
        DeviceScreen()->colours = std::move(colours);
    }
    ~IndexedScreen() { *DeviceScreen() = saved; }
};

TEST(PicturePreview, IndexedPreviewsKeepThePicturesColoursUnlessTheScreensMatch) {
    PictureBoxItem box;
    giveIndexed(box);
    // Column x must show entry x of kOddColours in both rows. A nearest match in some other table
    // would give a different value, since the comparison is exact. The ASSERT inside leaves just
    // the lambda.
    auto expectExact = [](OffscreenBitmap preview, const char* what) {
        ASSERT_TRUE(preview) << what;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 2; ++y) EXPECT_EQ(rasterOf(preview)->rgb(x, y), kOddColours[x]) << what << " " << x << "," << y;
    };
    // On the 32-bit screen an 8-bit preview carries the picture's own table.
    OffscreenBitmap own = buildPicturePreview(box, 8, 0, 0x10000, 0x10000, kPreviewPlain, 0, false, nullptr, 0, Handle());
    expectExact(own, "the picture's table");
    EXPECT_FALSE(HandleAs<OffscreenBitmapRecord>(own)->flags & kOffscreenConverted);
    EXPECT_FALSE(previewPaletteMatchesScreen(own, Handle())) << "a 32-bit screen never matches";
    {
        // A screen that shows exactly those colours: the preview takes the screen's table.
        const IndexedScreen screen(8, {kOddColours, kOddColours + 4});
        EXPECT_TRUE(previewPaletteMatchesScreen(own, Handle()));
        OffscreenBitmap shared = buildPicturePreview(box, 8, 0, 0x10000, 0x10000, kPreviewPlain, 0, false, nullptr, 0, Handle());
        expectExact(shared, "the screen's table");
        // The converted flag tells the two apart: both previews show the same colours, but this
        // one was made in the screen's table and the first in the picture's own.
        EXPECT_TRUE(HandleAs<OffscreenBitmapRecord>(shared)->flags & kOffscreenConverted);
        disposeOffscreenBitmap(shared);
    }
    {
        // A screen of the same colours in another order, or with one more, does not match.
        const IndexedScreen reordered(8, {kOddColours[1], kOddColours[0], kOddColours[2], kOddColours[3]});
        EXPECT_FALSE(previewPaletteMatchesScreen(own, Handle()));
        // Made while the reordered screen is still in force, so it saves that one; the two
        // destructors then unwind in turn back to the real screen. Its first four colours agree
        // with the preview's, which shows that the number of entries counts too.
        const IndexedScreen longer(8, {kOddColours[0], kOddColours[1], kOddColours[2], kOddColours[3], 0});
        EXPECT_FALSE(previewPaletteMatchesScreen(own, Handle()));
        OffscreenBitmap kept = buildPicturePreview(box, 8, 0, 0x10000, 0x10000, kPreviewPlain, 0, false, nullptr, 0, Handle());
        expectExact(kept, "a screen that does not match");
        disposeOffscreenBitmap(kept);
    }
    {
        const IndexedScreen fourBits(4, {kOddColours, kOddColours + 4});
        EXPECT_FALSE(previewPaletteMatchesScreen(own, Handle())) << "another depth";
        // A bare table has no depth to compare, so it matches the 4-bit screen by its colours,
        // while the 8-bit preview with the same four colours does not.
        Handle table = newColourTable(kOddColours, 4);
        EXPECT_TRUE(previewPaletteMatchesScreen(OffscreenBitmap(), table)) << "a table alone";
        HandleDispose(table);
        EXPECT_FALSE(previewPaletteMatchesScreen(OffscreenBitmap(), Handle())) << "neither preview nor table";
    }
    {
        const IndexedScreen blackAndWhite(1, {0, 0xFFFFFF});
        // At depth 1 the colours are not compared: the preview's four odd colours count as a match
        // although the screen has just black and white.
        EXPECT_TRUE(previewPaletteMatchesScreen(own, Handle())) << "a black-and-white screen";
    }
    disposeOffscreenBitmap(own);
}

TEST(ScreenPreview, AMetafileIsMaskedUnlessItsBackgroundShowsAsDrawn) {
    // Static so that the query, a lambda that captures nothing, can read it; the loop sets it
    // before each box is examined.
    static bool overrideOn = false;
    setItemColourOverrideQuery([](ItemObject*, ItemColourOverride*) { return overrideOn; });
    struct Case {
        const char* what;
        int16_t background;
        uint16_t pictureFlags;
        uint8_t kindByte;  // 1: the box's picture acts; a pasted picture's box keeps 0
        bool colourOverride;
        int32_t screenDepth;  // 32: direct colours; 8: an indexed screen
        bool masked;
        uint8_t noFill = 0;
    } cases[] = {
        {"a black background", kBlackColourId, 0, 1, false, 32, false},
        {"no background", kNoColour, 0, 1, false, 32, true},
        {"a fill of none that keeps its colour", kBlackColourId, 0, 1, false, 32, true, 1},
        {"flag 0x4000", kBlackColourId, 0x4000, 1, false, 32, true},
        {"a box whose picture does not act", kBlackColourId, 0, 0, false, 32, true},
        {"a colour override", kBlackColourId, 0, 1, true, 32, true},
        // Without a document's colours the background cannot be matched on an indexed screen.
        {"an indexed screen", kBlackColourId, 0, 1, false, 8, true},
    };
    for (const Case& c : cases) {
        PictureBoxItem box;
        ASSERT_TRUE(giveRedRectangleMetafile(box));
        box.backgroundColour = c.background;
        box.field18Flag = c.noFill;
        box.pictureFlags = c.pictureFlags;
        box.pictureKindByte = c.kindByte;
        overrideOn = c.colourOverride;
        // For the 32-bit cases this merely sets the depth again with no colours; for the 8-bit
        // case it gives a screen of black and white.
        const IndexedScreen screen(c.screenDepth, c.screenDepth <= 8 ? std::vector<uint32_t>{0, 0xFFFFFF} : std::vector<uint32_t>{});
        // Checks the premise of the indexed case: black is in that screen's table, yet it does not
        // count as shown exactly there.
        EXPECT_EQ(colourShowsExactly(kBlackColourId, 0x10000), c.screenDepth > 8) << c.what;
        EXPECT_EQ((previewFlagsForBox(box) & kOffscreenHasMask) != 0, c.masked) << c.what;
    }
    // The query is global, so it is taken out again before other tests ask about colours.
    overrideOn = false;
    setItemColourOverrideQuery(nullptr);
}

TEST(PicturePreview, GreyWindowTable) {
    PictureBoxItem box;
    giveSolid(box, 4, 4, 0x80);
    const uint16_t mid[3] = {0x8000, 0x8000, 0x8000};
    OffscreenBitmap window = buildPicturePreview(box, 0, 0, 0x10000, 0x10000, kPreviewGreyWindow, 0, false, mid, 0x1000, Handle());
    ASSERT_TRUE(window);
    const std::vector<uint32_t>& table = rasterOf(window)->palette();
    ASSERT_EQ(table.size(), 256u);
    // The window runs from 0x8000 - 0x1000 = 0x7000 to 0x8000 + 0x1000 = 0x9000. In 8-bit greys
    // that is 0x70 to 0x90, or 112 to 144 with both ends inside. The preview keeps grey indices
    // and the window lies wholly in its table: white inside, black outside.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[size_t(i)], i >= 112 && i <= 144 ? 0xFFFFFFu : 0u) << i;
    EXPECT_EQ(rasterOf(window)->rgb(0, 0), 0xFFFFFFu) << "grey 0x80 lies inside";
    disposeOffscreenBitmap(window);
}

TEST(PicturePreview, ScalesMatchImageMagicksBoxResize) {
    // The tool goes by different names on different systems; the names are tried here, and the
    // test is skipped, not failed, when none is found.
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder folder;
    // The options force a 24-bit BMP without a colour table, so its pixels begin at byte 54: 14
    // bytes of file header and 40 of information header. The gradient and the yellow block give
    // both smooth areas and sharp edges to scale.
    ProgramRun made = runProgram({convert, {"-size", "40x30", "gradient:red-blue", "-fill", "yellow", "-draw",
                                            "rectangle 5,5 20,12", "-type", "truecolor", "BMP3:src.bmp"},
                                  folder.path(), {}});
    ASSERT_EQ(made.status, 0) << made.err;
    std::ifstream in(folder.path() + "/src.bmp", std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), 54u);
    PictureBoxItem box;
    // The file's rows are already bottom first and in blue, green, red order, as giveBitmap wants
    // them. 40 pixels take 120 bytes, so no padding arises.
    giveBitmap(box, 40, 30, Bytes(file.begin() + 54, file.end()));
    for (int percent : {10, 25, 50, 100, 150, 300, 800}) {
        SCOPED_TRACE(percent);
        // Percent to 16.16, cut towards zero: 10 % gives 6553 and 800 % gives 0x80000.
        const Fixed scale = Fixed(int64_t(percent) * 0x10000 / 100);
        OffscreenBitmap preview = buildPicturePreview(box, 0, 0, scale, scale, kPreviewPlain, 0, false, nullptr, 0, Handle());
        ASSERT_TRUE(preview);
        const IntRect b = boundsOf(preview);
        // The size is read from the preview, so that both pictures have the same pixels to compare
        // however the preview rounds. The exclamation mark makes ImageMagick take it exactly
        // instead of keeping the proportions.
        const std::string size = std::to_string(b.right) + "x" + std::to_string(b.bottom) + "!";
        ProgramRun run = runProgram(
            {convert, {"src.bmp", "-filter", "box", "-resize", size, "-depth", "8", "rgb:out.rgb"}, folder.path(), {}});
        ASSERT_EQ(run.status, 0) << run.err;
        std::ifstream rgb(folder.path() + "/out.rgb", std::ios::binary);
        Bytes want((std::istreambuf_iterator<char>(rgb)), {});
        // The raw output has no header: three bytes a pixel, red first, top row first. The size
        // check must come before the loop, which indexes want without further checks.
        ASSERT_EQ(want.size(), size_t(3 * b.right * b.bottom));
        // Box filters differ at the edges of pixels; the mean difference stays small.
        Raster* raster = rasterOf(preview);
        int64_t total = 0;
        for (int32_t y = 0; y < b.bottom; ++y)
            for (int32_t x = 0; x < b.right; ++x) {
                const uint32_t got = raster->rgb(x, y);
                const uint8_t* w = &want[3 * (size_t(y) * b.right + x)];
                // The raster gives red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7,
                // while w holds red, green, blue in turn.
                total += std::abs(int(got >> 16 & 0xFF) - w[0]) + std::abs(int(got >> 8 & 0xFF) - w[1]) +
                         std::abs(int(got & 0xFF) - w[2]);
            }
        EXPECT_LT(double(total) / (3.0 * b.right * b.bottom), 4.0) << "mean difference per channel";
        disposeOffscreenBitmap(preview);
    }
}

TEST(ScreenPreview, BuiltAgainOnlyWhenCoarser) {
    PictureBoxItem box;
    giveSolid(box, 400, 300, 0x20);
    // The counter is global and other tests add to it, so only its growth from here is meaningful.
    // It tells a kept preview from one made again, which the return value does not.
    const uint32_t before = picturePreviewsBuilt;
    // The two 3s are the first and the last reduction allowed; a reduction of n divides each side
    // by n, so 400 pixels become 133.
    ASSERT_TRUE(buildScreenPreview(box, 0x10000, 0, 3, 3, 0, 0));
    EXPECT_EQ(screenPreviewReduction(box), 3);
    EXPECT_EQ(picturePreviewsBuilt, before + 1);
    EXPECT_EQ(boundsOf(box.screenPreview).right, 133);
    ASSERT_TRUE(buildScreenPreview(box, 0x10000, 0, 2, 2, 0, 0)) << "coarser than asked: made again";
    EXPECT_EQ(screenPreviewReduction(box), 2);
    EXPECT_EQ(picturePreviewsBuilt, before + 2);
    // A preview at reduction 2 has more detail than one at 3, so it serves the request: the call
    // succeeds, the counter stands still and the reduction stays 2.
    ASSERT_TRUE(buildScreenPreview(box, 0x10000, 0, 3, 3, 0, 0)) << "finer than asked: kept";
    EXPECT_EQ(screenPreviewReduction(box), 2);
    EXPECT_EQ(picturePreviewsBuilt, before + 2);
    ASSERT_TRUE(buildScreenPreview(box, 0x10000, 8, 2, 2, 0, 0)) << "another format: made again";
    EXPECT_EQ(picturePreviewsBuilt, before + 3);
    // In use by a drawing, it is never replaced.
    box.displayState |= 0x0001;
    EXPECT_FALSE(buildScreenPreview(box, 0x10000, 0, 1, 1, 0, 0));
    EXPECT_EQ(picturePreviewsBuilt, before + 3);
    box.displayState &= uint16_t(~0x0001);
    // Too large for the screen at reduction 1 and larger than its data: no preview.
    discardScreenPreview(box, false);
    // With -1 for the first reduction the function starts at 1 and weighs the size itself. At 32
    // bits 400 x 300 takes 480,000 bytes against some 360,000 of 24-bit data, and a last reduction
    // of -1 leaves no coarser one to try.
    EXPECT_FALSE(buildScreenPreview(box, 0x10000, 0, -1, -1, 0, 1));
    EXPECT_FALSE(box.screenPreview);
    // The content tool allows reductions up to 7.
    EXPECT_TRUE(buildScreenPreview(box, 0x10000, 0, -1, 7, 0, 1));
    EXPECT_GT(screenPreviewReduction(box), 1);
    EXPECT_TRUE(box.displayState & 0x0800);
    // New settings drop the preview and keep the display kind; a picture that goes drops both.
    PictureSettingsRecord settings{};
    // A block put in by hand, so that there is a cache for the settings to drop.
    box.runaroundShapeCache = HandleNew(8);
    ASSERT_TRUE(applyPictureSettingsRecord(box, settings, nullptr, 0));
    EXPECT_FALSE(box.runaroundShapeCache) << "the runaround cache goes with the settings";
    EXPECT_FALSE(box.screenPreview);
    EXPECT_EQ(screenPreviewReduction(box), 0);
    // A preview is needed again here because the settings have just dropped the last one; without
    // it the removal below would have nothing to clear.
    ASSERT_TRUE(buildScreenPreview(box, 0x10000, 0, 7, 7, 0, 0));
    box.displayState |= kDisplayKindKnown;
    removePicture(box);
    EXPECT_FALSE(box.screenPreview);
    EXPECT_FALSE(box.displayState & (kDisplayKindKnown | kReductionMask));
}

// A box drawn through its transform, or one with a mask, never weighs its preview against
// its data: the first reduction is made whatever its size.
TEST(ScreenPreview, ComplexBoxesAndMasksSkipTheSizeCheck) {
    struct Case {
        bool flip;
        uint16_t flags;
        const char* why;
    };
    const Case cases[] = {{true, 0, "a flipped box needs complex drawing"},
                          {false, kOffscreenHasMask, "a preview with a mask"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureBoxItem box;
        giveSolid(box, 400, 300, 0x20);
        box.flipVertical = c.flip;
        // The same picture and the same -1, -1 request that is refused for a plain box without a
        // mask, so success here comes from the flip or from the mask flag.
        ASSERT_TRUE(buildScreenPreview(box, 0x10000, c.flags, -1, -1, 0, 1));
        EXPECT_EQ(screenPreviewReduction(box), 1);
    }
}

TEST(ScreenPreview, OneBitPreviewOfASmallExtentNeedsNoReduction) {
    PictureBoxItem box;
    giveSolid(box, 400, 300, 0xFF);
    // The third argument asks for one bit a pixel. A row of 400 pixels is 50 bytes, padded to 52,
    // and 300 rows make 15,600: far less than the picture's data, so the size check that turns
    // down the 32-bit preview passes at reduction 1.
    ASSERT_TRUE(buildScreenPreview(box, 0x10000, 1, -1, -1, 0, 1));
    EXPECT_EQ(screenPreviewReduction(box), 1);
    EXPECT_EQ(pictureRowBytes(1, 400) * 300, 15600);
}

}  // namespace

namespace {

// Answers in place of the program's own drawing. The bitmap goes back as a handle reference in
// result, and handled marks the request as answered. Whoever asked for the preview then owns the
// bitmap, which is why the test disposes of it.
int32_t supplyPreview(void* block) {
    auto* b = static_cast<PicturePreviewHookBlock*>(block);
    const IntRect r{0, 0, 3, 3};
    b->result = newOffscreenBitmap(kOffscreenDib | 32, &r, 0, Handle(), true, kFillBackground, nullptr).ref();
    b->handled = 1;
    return 0;
}

TEST(PicturePreview, ModulesMaySupplyThePreview) {
    // The bus must be running before a handler is registered, and it is stopped at the end so that
    // the handler does not answer for previews in later tests.
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPicturePreview, supplyPreview, kHookModeInTurn, 900, &handle), 0);
    PictureBoxItem box;
    OffscreenBitmap preview = buildPicturePreview(box, 0, 0, 0x10000, 0x10000, kPreviewPlain, 0, false, nullptr, 0, Handle());
    ASSERT_TRUE(preview) << "the module's, though the box has no picture";
    EXPECT_EQ(boundsOf(preview).right, 3);
    disposeOffscreenBitmap(preview);
    stopHookBus();
}

// What a module answers is checked: a reference to nothing, or a block too small to be an
// offscreen bitmap, gives no preview (and the too small block stays the module's).
uint32_t moduleAnswer = 0;
int32_t answerWith(void* block) {
    auto* b = static_cast<PicturePreviewHookBlock*>(block);
    b->result = moduleAnswer;
    b->handled = 1;
    return 0;
}

TEST(PicturePreview, AModulesPreviewThatIsNoBitmapIsRefused) {
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPicturePreview, answerWith, kHookModeInTurn, 900, &handle), 0);
    PictureBoxItem box;
    giveSolid(box, 40, 30, 0x80);
    Handle small = HandleNewClear(8);
    // In turn: a reference to no block, a real block of 8 bytes, and no reference at all though
    // the handler claims to have answered. The box does hold a picture, so the empty results also
    // show that a refused answer is not replaced by drawing that picture.
    for (uint32_t answer : {0x7FFFFFF0u, small.ref(), 0u}) {
        SCOPED_TRACE(answer);
        moduleAnswer = answer;
        EXPECT_FALSE(buildPicturePreview(box, 0, 0, 0x10000, 0x10000, kPreviewPlain, 0, false, nullptr, 0, Handle()));
        EXPECT_FALSE(buildScreenPreview(box, 0x10000, 0, 1, 1, 0, 0));
        EXPECT_FALSE(box.screenPreview);
    }
    // The refusals must not have freed the block: the test made it and disposes of it itself.
    EXPECT_TRUE(HandleIsValid(small));
    HandleDispose(small);
    stopHookBus();
}

TEST(PicturePlacement, PixelRectangleAtAResolution) {
    PictureBoxItem box;
    giveSolid(box, 100, 50, 0);
    auto* content = dynamic_cast<PictureContent*>(box.content());
    ASSERT_TRUE(content);
    // Half scale makes the 100 x 50 picture 50 x 25 points, held as 16.16 values. At the
    // resolution of 0x20000, which is 2.0, it then covers 100 x 50 pixels.
    content->scaleAcross = content->scaleDown = 0x8000;
    FixedRect r;
    pictureRectInBox(box, &r);
    EXPECT_EQ(r.right - r.left, 50 << 16);
    EXPECT_EQ(r.bottom - r.top, 25 << 16);
    IntRect pixels;
    picturePixelRect(box, &pixels, 0x20000);
    EXPECT_EQ(pixels.right - pixels.left, 100);
    EXPECT_EQ(pixels.bottom - pixels.top, 50);
    // A scale of 32,767 would make the picture 3,276,700 points wide, far beyond 16.16. The right
    // side is held at 0x7FFF0000, the largest whole number of points.
    content->scaleAcross = 0x7FFF0000;
    pictureRectInBox(box, &r);
    EXPECT_EQ(r.right, 0x7FFF0000) << "an overflowing side";
}

// Placements past the 16.16 range or past 16-bit pixels are held at their limits, never
// wrapped round.
TEST(PicturePlacement, OverflowingPlacementsStayAtTheirLimits) {
    struct Case {
        Fixed offset;
        Fixed scale;
        Fixed resolution;
        int32_t left, right;  // pixels
        const char* why;
    };
    const Case cases[] = {
        {0, 0x10000, 0x10000, 0, 100, "100 points at 100 %"},
        {0, 0x10000, 0x8000000, -2047, 0x7FFF, "202,752 pixels at 204,800 %: held at the 16-bit limit"},
        {0, 0x2710000, 0x10000, 0, 0x7FFF, "10,000 times as wide"},
        {-0x7FFFFFFF, 0x10000, 0x10000, 0x7FFF, 0x7FFF, "an offset past the largest position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureBoxItem box;
        giveSolid(box, 100, 50, 0);
        auto* content = dynamic_cast<PictureContent*>(box.content());
        ASSERT_TRUE(content);
        content->scaleAcross = c.scale;
        content->offsetAcross = c.offset;
        IntRect pixels;
        picturePixelRect(box, &pixels, c.resolution);
        EXPECT_EQ(pixels.left, c.left);
        EXPECT_EQ(pixels.right, c.right);
    }
    // An offset that takes the picture past the largest position holds it there.
    PictureBoxItem box;
    giveSolid(box, 100, 50, 0);
    ItemSetBounds(&box, FixedRect{0, 100 << 16, 50 << 16, 200 << 16});
    auto* content = dynamic_cast<PictureContent*>(box.content());
    // The offsets overflow in opposite directions, about 32,768 points each way, yet both results
    // are expected at 0x7FFF0000. The limit is thus one value for any position out of range, not
    // the nearer end of it; code that reads a rectangle must not take it for a place on the right
    // side alone.
    content->offsetAcross = 0x7FFFFFFF;
    content->offsetDown = -0x7FFFFFFF;
    FixedRect r;
    pictureRectInBox(box, &r);
    EXPECT_EQ(r.left, 0x7FFF0000);
    EXPECT_EQ(r.right, 0x7FFF0000);
    EXPECT_EQ(r.top, 0x7FFF0000);
}

// A preview wider or taller than a bitmap side can be is refused, never made at the width
// its size wraps round to.
TEST(PicturePreview, APreviewPastTheLargestSideIsRefused) {
    PictureBoxItem box;
    giveSolid(box, 100, 50, 0x80);
    const Fixed fits = 0x10000 * 327;         // 32,700 pixels across
    // 0xDC29 is about 0.86 of 0x10000, so the scale is 655.86 and 100 pixels become 65,586. Less
    // 65,536 that is 50, a width that would look quite valid if the size were cut to 16 bits
    // before the check.
    const Fixed wraps = 0x10000 * 655 + 0xDC29;  // 65,586 pixels, 50 when cut to 16 bits
    // One bit a pixel keeps this very wide preview small, so it is the side and not the memory
    // that decides.
    OffscreenBitmap made = buildPicturePreview(box, 1, 0, fits, 0x10000, kPreviewBlank, 0, false, nullptr, 0, Handle());
    ASSERT_TRUE(made);
    EXPECT_EQ(boundsOf(made).right, 32700);
    disposeOffscreenBitmap(made);
    EXPECT_FALSE(buildPicturePreview(box, 1, 0, wraps, 0x10000, kPreviewBlank, 0, false, nullptr, 0, Handle()));
    // Down the page the same scale makes 50 rows into 32,793, which is too tall even before
    // anything wraps.
    EXPECT_FALSE(buildPicturePreview(box, 1, 0, 0x10000, wraps, kPreviewBlank, 0, false, nullptr, 0, Handle()));
}

TEST(PicturePlacement, PasteCommandTakesTheClipboardsBitmap) {
    PictureBoxItem box;
    // The paste command works on the current item and takes no box. The box is a local, so the
    // current item must be cleared before the test ends or it would point at a dead object.
    storeCurrentItem(&box);
    Bytes dib(40, 0);
    put32(dib, 0, 40), put32(dib, 4, 2), put32(dib, 8, 2);
    dib[12] = 1, dib[14] = 24;
    dib.insert(dib.end(), size_t(pictureRowBytes(24, 2) * 2), 0x33);
    ASSERT_TRUE(putBitmapOnClipboard(dib));
    EXPECT_EQ(pasteClipboardPicture(false, false), kPastePictureDone);
    EXPECT_TRUE(box.content()->hasPicture());
    EXPECT_EQ(undoNesting, 0) << "the paste's undo group is closed though a box of no document records nothing";
    EXPECT_TRUE(undoGroupStack.empty());
    // The header gives no resolution, and each pixel then counts as one unit: 2 x 2 pixels fill a
    // 2 x 2 rectangle.
    EXPECT_EQ(box.pictureRect, (PictureRect{0, 0, 2, 2}));
    // Emptying the clipboard serves the next check, which expects a refusal, and also leaves
    // nothing behind for later tests.
    ClipboardReset();
    EXPECT_EQ(pasteClipboardPicture(false, false), kPastePictureRefused) << "nothing on the clipboard";
    storeCurrentItem(nullptr);
}

// Another program's picture, as the window system's clipboard brings it in: a 32-bit
// bottom-up packed bitmap at 72 pixels to the inch.
struct ForeignPicture : ClipboardSystemLink {
    void claim() override {}
    // Builds the foreign bitmap afresh each time it is asked. Rows of 32-bit pixels are whole
    // multiples of four bytes, so 3 x 2 x 4 = 24 bytes hold the picture without padding.
    void bringIn() override {
        Bytes dib(40, 0);
        put32(dib, 0, 40), put32(dib, 4, 3), put32(dib, 8, 2);
        dib[12] = 1, dib[14] = 32;
        // Resolution is stored in pixels per metre: 72 to the inch is 72 / 0.0254, or about 2835.
        // One pixel is then one point.
        put32(dib, 24, 2835), put32(dib, 28, 2835);
        dib.insert(dib.end(), 3 * 2 * 4, 0x44);
        Handle h = HandleNew(int32_t(dib.size()));
        std::memcpy(*h, dib.data(), dib.size());
        // The clipboard owns the block once it has accepted it; on a refusal it is still owned
        // here and must be freed.
        if (!ClipboardTakeForeign({{kClipDib, h}})) HandleDispose(h);
    }
};

TEST(PicturePlacement, PasteCommandTakesAnotherProgramsPicture) {
    PictureBoxItem box;
    storeCurrentItem(&box);
    ForeignPicture link;
    // The link is a local too, so it is taken off again right after the paste, while it still
    // exists.
    SetClipboardSystemLink(&link);
    EXPECT_EQ(pasteClipboardPicture(false, false), kPastePictureDone);
    SetClipboardSystemLink(nullptr);
    EXPECT_TRUE(box.content()->hasPicture());
    // The sides are in the order top, left, bottom, right: 2 rows and 3 columns.
    EXPECT_EQ(box.pictureRect, (PictureRect{0, 0, 2, 3}));
    ClipboardReset();
    storeCurrentItem(nullptr);
}

}  // namespace

namespace {

TEST(ScreenPreview, BilevelPicturesPreviewInOneBit) {
    PictureBoxItem box;
    Bytes dib(40, 0);
    put32(dib, 0, 40), put32(dib, 4, 8), put32(dib, 8, 2);
    dib[12] = 1, dib[14] = 1;
    dib.insert(dib.end(), {0, 0, 0, 0, 255, 255, 255, 0});   // black, white
    // A row of 8 one-bit pixels is one byte, padded to four. The leftmost pixel is the highest
    // bit, so 0xF0 is four times index 1, white, then four times index 0, black.
    dib.insert(dib.end(), {0xF0, 0, 0, 0, 0xF0, 0, 0, 0});   // each row: four white, four black
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    ASSERT_EQ(pastePictureIntoBox(&box, kClipDib, data, false, true), kPastePictureDone);
    HandleDispose(data);
    EXPECT_EQ(previewFlagsForBox(box) & 0x1FFF, 0x1441 & 0x1FFF);
    uint16_t flags = 0;
    // Starts as true, so that the false expected below must have been written by the call.
    bool use = true;
    choosePreviewUse(box, &flags, &use, 0x10000, true, false);
    EXPECT_FALSE(use) << "a placeholder draws no preview";
    // The order of these three calls matters. Nothing is cached yet, so the drag gets no preview;
    // the plain drawing after it builds one and marks it as in use.
    choosePreviewUse(box, &flags, &use, 0x10000, false, true);
    EXPECT_FALSE(use) << "dragging uses only a cached preview";
    choosePreviewUse(box, &flags, &use, 0x10000, false, false);
    ASSERT_TRUE(use);
    EXPECT_TRUE(box.displayState & kPreviewInUse);
    const auto* r = HandleAs<OffscreenBitmapRecord>(box.screenPreview);
    EXPECT_EQ(r->depth, 1);
    Raster* raster = rasterOf(box.screenPreview);
    EXPECT_EQ(raster->rgb(0, 0), 0xFFFFFFu);
    EXPECT_EQ(raster->rgb(7, 1), 0u);
    // Clears the mark as the end of a drawing would. The same drag request as before now succeeds,
    // because the cached preview has outlived the drawing.
    box.displayState &= uint16_t(~kPreviewInUse);
    choosePreviewUse(box, &flags, &use, 0x10000, false, true);
    EXPECT_TRUE(use) << "now cached";
}

}  // namespace

namespace {

// Adds nothing to the undo fixture but a name of its own; the test uses the fixture's document
// through layout() and layoutId().
class PreviewOnDocument : public ItemUndoTest {};

TEST_F(PreviewOnDocument, APlainPreviewLiesOnTheBoxsBackgroundColour) {
    // The document's colours, through which the background converts.
    const BuiltInColoursScope scope(layout());
    ASSERT_TRUE(scope.ready);
    const DocumentSwitch current = DocumentSwitch::forId(layoutId());
    ColorRef black = 0, halfBlack = 0;
    ASSERT_TRUE(convertColourForDrawing(nullptr, kBlackColourId, 0x10000, &black));
    ASSERT_TRUE(convertColourForDrawing(nullptr, kBlackColourId, 0x8000, &halfBlack));
    // A ColorRef keeps red in its lowest byte and the raster's values keep it in the third, so the
    // bytes are put in the other order before comparing. For the same reason the metafile's 0x00FF
    // reads back as 0xFF0000.
    const auto rgbOf = [](ColorRef c) { return uint32_t(ColorRefRed(c)) << 16 | uint32_t(ColorRefGreen(c)) << 8 | ColorRefBlue(c); };
    struct Case {
        const char* what;
        int16_t background;
        Fixed shade;
        int16_t mode;
        // The colour expected where the metafile draws nothing. Only plain previews take it from
        // the box. The threshold and inverted cases start from white despite the black background,
        // and white inverted is 0; a black ground would have come out white.
        uint32_t undrawn;
        uint8_t noFill = 0;
    } cases[] = {
        {"black", kBlackColourId, 0x10000, kPreviewPlain, rgbOf(black)},
        {"black at half shade", kBlackColourId, 0x8000, kPreviewPlain, rgbOf(halfBlack)},
        {"no background", kNoColour, 0x10000, kPreviewPlain, 0xFFFFFF},
        // A fill set to none keeps the colour it had: the box shows no background all the same.
        {"black, filled with none", kBlackColourId, 0x10000, kPreviewPlain, 0xFFFFFF, 1},
        {"the threshold mode", kBlackColourId, 0x10000, kPreviewThreshold, 0xFFFFFF},
        {"the inverted mode, inverted", kBlackColourId, 0x10000, kPreviewInverted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBoxItem box;
        ASSERT_TRUE(giveRedRectangleMetafile(box));
        box.backgroundColour = c.background;
        box.backgroundShade = c.shade;
        box.field18Flag = c.noFill;
        OffscreenBitmap preview =
            buildPicturePreview(box, 0, 0, 0x10000, 0x10000, c.mode, 0, false, nullptr, 0, Handle());
        ASSERT_TRUE(preview);
        Raster* raster = rasterOf(preview);
        ASSERT_TRUE(raster);
        // Two points near opposite corners, both outside the rectangle that spans 10 to 30 across
        // and 5 to 15 down; the point (20, 10) lies inside it.
        EXPECT_EQ(raster->rgb(2, 2), c.undrawn);
        EXPECT_EQ(raster->rgb(37, 17), c.undrawn);
        // The other modes change the picture's own colours, so red can be expected just here.
        if (c.mode == kPreviewPlain) {
            EXPECT_EQ(raster->rgb(20, 10), 0xFF0000u) << "the picture drawn over it";
        }
        disposeOffscreenBitmap(preview);
    }
}

TEST(PicturePreview, MaskOfWhatThePictureDraws) {
    // A metafile that fills the middle of a 40 x 20 window.
    Handle record = rectangleMetafileRecord(10, 5, 30, 15, 0x00FF, 0);
    ASSERT_TRUE(record);
    HRGN mask = pictureMaskRegion(40, 20, record);
    ASSERT_TRUE(mask);
    SysRect b{};
    GetRgnBox(mask, &b);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 5);
    // The far edges may fall a pixel either way, depending on how the system counts a rectangle's
    // right and bottom sides, so they are checked as a range while left and top must be exact.
    EXPECT_GE(b.right, 29);
    EXPECT_GE(b.bottom, 14);
    EXPECT_LE(b.right, 31);
    // The region is a system object handed to the caller, who must delete it; the record it was
    // made from is untouched and is used again below.
    DeleteObject(mask);

    PictureBoxItem box;
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    // From here the record belongs to the content, and through it to the box, so the test does not
    // dispose of it.
    content->data = record;
    setPictureContent(&box, std::move(content), true);
    // The flag 0x100 asks for a mask. It must come back in the preview's own flags, which is the
    // sign that a region is stored in the record and may be read.
    OffscreenBitmap preview =
        buildPicturePreview(box, 0x100, 0, 0x10000, 0x10000, kPreviewPlain, 0, false, nullptr, 0, Handle());
    ASSERT_TRUE(preview);
    auto* r = HandleAs<OffscreenBitmapRecord>(preview);
    ASSERT_TRUE(r->flags & 0x100);
    RegionRef held;
    // Copied out byte by byte instead of read through a cast pointer, so the reference need not be
    // aligned inside the record.
    std::memcpy(&held, static_cast<const void*>(offscreenMaskRegion(r)), sizeof held);
    EXPECT_EQ(held.kind, kRegionSystem);
    disposeOffscreenBitmap(preview);

    Handle bitmap = HandleNewClear(8);
    EXPECT_FALSE(pictureMaskRegion(0, 5, bitmap)) << "an empty rectangle";
    HandleDispose(bitmap);
}

}  // namespace
