// A picture's processing steps applied to its pixels: a grey picture's curve at the edges of
// its opacity, a colour picture's value step, an image step reading the alpha channel of a
// second file (and one that is missing or lies about its size), each through the preview
// of the box and the image the screen keeps of its data; a picture without steps keeps its
// data byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_model_registry.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/boxes/picture_step_pixels.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/tiff_builder.h"
#include "toolbox/bitmaps.h"
#include "toolbox/clipboard.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A width x height picture of 8 bits on a grey ramp (the pixel is its grey level) or of 24
// bits (blue, green, red), pixel (x, y) from the top as `at` gives it, pasted into the box.
template <class At>
PictureContent* pastePicture(PictureBoxItem& box, int32_t width, int32_t height, int depth, At at) {
    Bytes dib(40, 0);
    put32(dib, 0, 40), put32(dib, 4, uint32_t(width)), put32(dib, 8, uint32_t(height));
    dib[12] = 1, dib[14] = uint8_t(depth);
    put32(dib, 24, 2835), put32(dib, 28, 2835);
    if (depth == 8) {
        put32(dib, 32, 256);
        for (int i = 0; i < 256; ++i) dib.insert(dib.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    }
    const size_t row = (size_t(width) * size_t(depth / 8) + 3) / 4 * 4;
    for (int32_t y = height - 1; y >= 0; --y) {
        Bytes line(row, 0);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = at(x, y);
            if (depth == 8) line[size_t(x)] = uint8_t(v);
            else line[3 * size_t(x)] = uint8_t(v), line[3 * size_t(x) + 1] = uint8_t(v >> 8), line[3 * size_t(x) + 2] = uint8_t(v >> 16);
        }
        dib.insert(dib.end(), line.begin(), line.end());
    }
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    const bool pasted = pastePictureIntoBox(&box, kClipDib, data, false, true) == kPastePictureDone;
    HandleDispose(data);
    PictureContent* c = pasted ? pictureContentOf(&box) : nullptr;
    if (c) c->scaleAcross = c->scaleDown = 0x10000;
    return c;
}

Raster* rasterOf(OffscreenBitmap h) { return BitmapRaster(HBITMAP(HandleAs<OffscreenBitmapRecord>(h)->bitmap)); }

// The preview's pixel at (x, y), at one preview pixel a picture pixel.
uint32_t previewPixel(PictureBoxItem& box, int32_t x, int32_t y) {
    OffscreenBitmap p = buildPicturePreview(box, 0, 0, 0x10000, 0x10000, kPreviewPlain, 0, false, nullptr, 0, Handle());
    EXPECT_TRUE(p);
    if (!p) return 0;
    const uint32_t v = rasterOf(p)->rgb(x, y);
    disposeOffscreenBitmap(p);
    return v;
}

bool sameBytes(Handle a, Handle b) {
    return HandleSize(a) == HandleSize(b) && std::memcmp(*a, *b, size_t(HandleSize(a))) == 0;
}

class PictureStepPixels : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(startColourModelServices(), 1); }
    void TearDown() override {
        releaseTiffReader();
        stopColourModelServices();
    }
    TempFolder folder;
};

// The grey picture's darkest pixel (black) shows as its ink at the picture colour's
// opacity: full scale keeps it, half gives half, zero leaves the paper. A shade alone makes
// an identity curve: the colouring, not the curve, carries it, so the data stay as they
// are.
TEST_F(PictureStepPixels, AGreyPicturesCurveFollowsItsOpacity) {
    struct Case {
        Fixed opacity, shade;
        uint32_t black;  // what the black pixel shows
        bool changed;
        const char* why;
    };
    const Case cases[] = {
        {0x10000, 0x10000, 0x000000, false, "no step: as before"},
        {0x10000, 0x8000, 0, false, "identity curve: the shade is the colouring's"},
        {0x8000, 0x10000, 0x7F7F7F, true, "half: ink 255 becomes 128"},
        {0, 0x10000, 0xFFFFFF, true, "zero: no ink"},
        {0x4000, 0x10000, 0xBFBFBF, true, "a quarter: ink 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureBoxItem box;
        // On the paper: the box has no background colour.
        box.backgroundColour = kNoColour;
        PictureContent* content = pastePicture(box, 16, 4, 8, [](int32_t x, int32_t) { return uint32_t(x * 17); });
        ASSERT_TRUE(content);
        ASSERT_EQ(content->colourKind, kPictureColourGrey);
        content->pictureOpacity = c.opacity;
        content->colourSub.shade = c.shade;
        content->refreshSteps();
        EXPECT_EQ(content->stepList().findStep(kColouringStep) != nullptr, c.opacity != 0x10000 || c.shade != 0x10000);
        Handle stepped = applySteps(content->stepList(), content->data);
        EXPECT_EQ(stepped && !sameBytes(stepped, content->data), c.changed);
        HandleDispose(stepped);
        // The colouring draws the shade in the colour's own tint, which the list of this
        // document-less test does not give: only the curve's cases are drawn here.
        if (c.shade != 0x10000) continue;
        const uint32_t black = previewPixel(box, 0, 1);
        for (int shift : {16, 8, 0}) EXPECT_NEAR(int32_t(black >> shift & 255), int32_t(c.black >> shift & 255), 1);
        EXPECT_EQ(previewPixel(box, 15, 1), 0xFFFFFFu) << "white has no ink to scale";
    }
}

// A colour picture's value step (its opacity) lays the picture over the paper by the value:
// the preview, the screen's image of the data and the data given to applySteps agree, and
// taking the step away shows the picture as it was.
TEST_F(PictureStepPixels, AColourPicturesValueStepFadesItOverThePaper) {
    PictureBoxItem box;
    PictureContent* content = pastePicture(box, 8, 4, 24, [](int32_t x, int32_t) { return x < 4 ? 0xFF0000u : 0x0000FFu; });
    ASSERT_TRUE(content);
    ASSERT_EQ(content->colourKind, kPictureColourDirect);
    const std::shared_ptr<const Raster> before = contentImage(*content);
    ASSERT_TRUE(before);
    const uint32_t plainRed = before->rgb(0, 0);
    struct Case {
        Fixed value;
        uint32_t red, blue;
    };
    // The coverage of half is 127 of 255 (the mask step truncates): 255 - 255 x 127 / 255.
    for (const Case& c : {Case{0x8000, 0xFF8080, 0x8080FF}, Case{0, 0xFFFFFF, 0xFFFFFF}, Case{0x10000, 0xFF0000, 0x0000FF}}) {
        SCOPED_TRACE(c.value);
        content->pictureOpacity = c.value;
        content->refreshSteps();
        EXPECT_EQ(content->stepList().findStep(kOpacityStep) != nullptr, c.value != 0x10000);
        for (const auto& [got, want] : {std::pair{previewPixel(box, 1, 1), c.red}, std::pair{previewPixel(box, 6, 2), c.blue}})
            for (int shift : {16, 8, 0}) EXPECT_NEAR(int32_t(got >> shift & 255), int32_t(want >> shift & 255), 1);
        const std::shared_ptr<const Raster> shown = contentImage(*content);
        ASSERT_TRUE(shown);
        for (int shift : {16, 8, 0}) EXPECT_NEAR(int32_t(shown->rgb(0, 0) >> shift & 255), int32_t(c.red >> shift & 255), 1);
    }
    EXPECT_EQ(contentImage(*content)->rgb(0, 0), plainRed) << "without the step the picture shows as it was";
    EXPECT_FALSE(applySteps(content->stepList(), content->data)) << "no step, no new data";
}

// An RGBA TIFF of width x height whose alpha is 0 in the left half and 255 in the right.
Bytes halfTransparentTiff(int32_t width, int32_t height, uint32_t claimedRows = 0) {
    TiffBuilder b;
    Bytes pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixels.insert(pixels.end(), {10, 20, 30, uint8_t(x < width / 2 ? 0 : 255)});
    b.longTag(256, uint32_t(width)).longTag(257, claimedRows ? claimedRows : uint32_t(height));
    b.add(258, 3, {8, 8, 8, 8}).shortTag(259, 1).shortTag(262, 2).shortTag(277, 4).shortTag(284, 1);
    b.add(338, 3, {2});
    b.longTag(278, claimedRows ? claimedRows : uint32_t(height));
    b.longTag(273, 0).longTag(279, uint32_t(claimedRows ? pixels.size() * 4 : pixels.size()));
    b.set(273, {b.dataStart()});
    b.data = pixels;
    return b.build();
}

std::string writeFile(TempFolder& folder, const std::string& name, const Bytes& bytes) {
    const std::string path = folder.pathOf(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// An image step takes the alpha channel of a second file as the picture's coverage: the
// left half shows the paper. A missing file, a value that names no extra sample and a file
// whose strip holds fewer rows than its tags claim add no entry: the picture shows as it is.
TEST_F(PictureStepPixels, AnImageStepCoversThePictureByItsSecondFile) {
    PictureBoxItem box;
    PictureContent* content = pastePicture(box, 8, 4, 24, [](int32_t, int32_t) { return 0x404040u; });
    ASSERT_TRUE(content);
    const std::string mask = writeFile(folder, "mask.tif", halfTransparentTiff(8, 4));
    ASSERT_TRUE(content->stepList().setTImAStep(1, mask));
    EXPECT_EQ(previewPixel(box, 1, 1), 0xFFFFFFu) << "alpha 0: the paper";
    EXPECT_EQ(previewPixel(box, 6, 1), 0x404040u) << "alpha 255: the picture";
    EXPECT_EQ(contentImage(*content)->rgb(1, 1), 0xFFFFFFu);

    const std::string lying = writeFile(folder, "lying.tif", halfTransparentTiff(8, 4, 4000));
    struct Case {
        std::string path;
        int32_t value;
        const char* why;
    };
    for (const Case& c : {Case{folder.pathOf("none.tif"), 1, "missing"}, Case{mask, 2, "no second extra sample"},
                          Case{lying, 1, "rows the strip does not hold"}, Case{folder.pathOf(""), 1, "a folder"}}) {
        SCOPED_TRACE(c.why);
        content->stepList().removeStep(kMaskImageStep);
        ASSERT_TRUE(content->stepList().setTImAStep(c.value, c.path));
        Handle stepped = applySteps(content->stepList(), content->data);
        EXPECT_FALSE(stepped);
        HandleDispose(stepped);
        EXPECT_EQ(previewPixel(box, 1, 1), 0x404040u);
    }
}

// A record that is part of a larger picture takes the part of the step's image that lies
// under it.
TEST_F(PictureStepPixels, APartOfThePictureTakesItsPartOfTheImage) {
    PictureBoxItem box;
    PictureContent* content = pastePicture(box, 4, 4, 24, [](int32_t, int32_t) { return 0x404040u; });
    ASSERT_TRUE(content);
    const std::string mask = writeFile(folder, "mask.tif", halfTransparentTiff(8, 4));
    ASSERT_TRUE(content->stepList().setTImAStep(1, mask));
    struct Case {
        int32_t firstColumn;
        uint32_t left, right;
    };
    for (const Case& c : {Case{0, 0xFFFFFF, 0xFFFFFF}, Case{4, 0x404040, 0x404040}, Case{2, 0xFFFFFF, 0x404040}}) {
        SCOPED_TRACE(c.firstColumn);
        Handle stepped = applySteps(content->stepList(), content->data, StepWindow{c.firstColumn, 0, 8, 4});
        ASSERT_TRUE(stepped);
        describePictureData(stepped, kDescribePicture, 0, nullptr);
        ASSERT_EQ(pictureReader.width, 4);
        int32_t position = 0;
        describePictureData(stepped, kDescribeTopRow, 0, &position);
        uint8_t row[12] = {};
        ASSERT_EQ(readPictureRow(stepped, &position, 0, 4, row), 4);
        EXPECT_EQ(uint32_t(row[0] << 16 | row[1] << 8 | row[2]), c.left);
        EXPECT_EQ(uint32_t(row[9] << 16 | row[10] << 8 | row[11]), c.right);
        HandleDispose(stepped);
    }
    // A part that does not lie inside the picture takes nothing.
    EXPECT_FALSE(applySteps(content->stepList(), content->data, StepWindow{6, 0, 8, 4}));
}

}  // namespace
