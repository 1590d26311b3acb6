// Contours of picture boxes built from TIFF files that ImageMagick writes: an alpha
// channel traced, the picture's own ink traced, a saved clipping path, the picture's
// bounds, and the fallbacks; placing a picture rebuilds the runaround that text wraps,
// and undoing the placement brings the old contour back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "document/document_operations.h"
#include "fileformat/tests/program_resources.h"
#include "geometry/fixed_matrix.h"
#include "geometry/point_in_shape.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "items/item_geometry_services.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "output/eps_information.h"
#include "pictures/boxes/item_tiff_pictures.h"
#include "pictures/boxes/picture_import.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/mask_tracing.h"
#include "pictures/picture_clip_sources.h"
#include "pictures/picture_contours.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/contour_commands.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/tests/eps_fixtures.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/tests/raster_fixtures.h"
#include "toolbox/tests/special_files.h"
#include "pictures/tiff_clip_source.h"
#include "pictures/trace_progress.h"
#include "toolbox/alerts.h"
#include "toolbox/clipboard.h"
#include "toolbox/resources.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_commands.h"

namespace {

constexpr Fixed pt(double v) { return Fixed(v * 65536); }

// Whether a point of the page (in points) lies inside a shape.
bool inside(ShapeHandle s, double h, double v) { return pointInShape(pt(v), pt(h), s, nullptr, nullptr, false); }

// A 24-bit packed bitmap of width x height pixels, white, with the pixels whose centres
// `ink` answers true black; rows bottom-up; the resolution in pixels per metre.
template <class Ink>
std::vector<uint8_t> drawnBitmap(int32_t width, int32_t height, int32_t pixelsPerMetre, Ink ink) {
    std::vector<uint8_t> b(40, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, 40, 4), put(4, uint32_t(width), 4), put(8, uint32_t(height), 4), put(12, 1, 2), put(14, 24, 2);
    put(24, uint32_t(pixelsPerMetre), 4), put(28, uint32_t(pixelsPerMetre), 4);
    const size_t row = (size_t(width) * 3 + 3) / 4 * 4;
    b.resize(b.size() + row * size_t(height), 0xFF);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (ink(x, y)) std::fill_n(b.begin() + 40 + std::ptrdiff_t(size_t(height - 1 - y) * row + size_t(x) * 3), 3, 0);
    return b;
}
constexpr int32_t k72Dpi = 2835;
// The shape's bounds (top, left, bottom, right in points) within a distance of those given.
void expectBoundsNear(ShapeHandle s, const std::array<double, 4>& want, double within) {
    FixedRect b{};
    shapeBounds(s, &b);
    EXPECT_NEAR(b.top / 65536.0, want[0], within);
    EXPECT_NEAR(b.left / 65536.0, want[1], within);
    EXPECT_NEAR(b.bottom / 65536.0, want[2], within);
    EXPECT_NEAR(b.right / 65536.0, want[3], within);
}
// A black disc of radius r about (cx, cy) in picture pixels.
auto disc(double cx, double cy, double r) {
    return [=](int32_t x, int32_t y) { return (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r; };
}

class PictureContoursTest : public ItemUndoTest {
protected:
    // The program's resources for each test, closed again after it.
    ScopedProgramResources resources_;
    void SetUp() override {
        ASSERT_TRUE(raster_.ready);
        ItemUndoTest::SetUp();
        convert_ = findTool({"convert-im6.q16", "magick", "convert"});
        ASSERT_FALSE(convert_.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
        makeSpreads(1);
        box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 7));
        // The box stands at (100, 200) and is 40 by 30 points, as its picture is at 72 dpi.
        const int32_t outline[5] = {pt(200), pt(100), pt(230), pt(140), 0};
        std::copy_n(outline, 5, box->outline);
        box->backgroundColour = kNoColour;
        registry = documentPictureRegistry(layout());
        ASSERT_NE(registry, nullptr);
        // The shared clip source holds nothing another test analysed.
        resetClipPathState(true, &clipSourceState());
    }
    void TearDown() override {
        resetClipPathState(true, &clipSourceState());
        closeItemTiffPicture();
        ItemUndoTest::TearDown();
    }
    // A 40x30 TIFF at 72 dpi made by ImageMagick from the drawing arguments.
    std::string makeTiff(const std::string& name, const std::vector<std::string>& drawing) {
        const std::string path = folder_.pathOf(name);
        std::vector<std::string> args = {"-size", "40x30"};
        args.insert(args.end(), drawing.begin(), drawing.end());
        args.insert(args.end(), {"-density", "72", "-units", "PixelsPerInch", "-compress", "none", "tiff:" + path});
        ProgramRun r = runProgram({convert_, args, folder_.path(), {}});
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    // A content on the file, held by the registry (or shown by the box when given).
    PictureContent* contentOn(const std::string& path, ItemObject* shownBy) {
        PictureContent* c = registry->createContent(shownBy ? kReasonDocumentBox : kReasonUndo, shownBy, nullptr);
        c->fileRecord()->setPath(path.c_str());
        c->fileRecord()->referenceKind = 1;
        c->fileRecord()->fileType = kTiffFileType;
        return c;
    }
    void setRunaround(uint8_t type, uint8_t sourceIndex = 0, Fixed threshold = pt(50)) {
        ContourSpec setup = itemRunaroundContour(*box);
        setup.type = type;
        setup.pruneFlag = 0;
        setContourSourceIndex(&setup, sourceIndex);
        setContourThreshold(&setup, threshold);
        setItemRunaroundContour(*box, setup);
    }
    // The runaround outline that text wraps, as a shape on the page.
    ShapeHandle wrapShape() { return runaroundWrapShape(box); }
    // A circle of alpha 255 (radius 10 about (12, 15)) on a transparent picture.
    std::string alphaCircle() {
        return makeTiff("circle.tif", {"xc:none", "-fill", "red", "-draw", "circle 12,15 12,5", "-alpha", "on"});
    }

    // Pastes the packed bitmap into the box at 100 % and offsets 0: its content.
    PictureContent* paste(const std::vector<uint8_t>& dib) {
        Handle data = HandleNew(int32_t(dib.size()));
        std::memcpy(*data, dib.data(), dib.size());
        const bool pasted = pastePictureIntoBox(box, kClipDib, data, false, true) == kPastePictureDone;
        HandleDispose(data);
        PictureContent* c = pasted ? pictureContentOf(box) : nullptr;
        if (c) c->offsetAcross = c->offsetDown = 0;
        return c;
    }
    // Every ink pixel of a width x height picture has its centre inside the shape (at the
    // page point `at` gives for it), and every other one outside unless it touches the ink:
    // the outline holds the mask and reaches at most a pixel past it. Answers the pixels
    // that break this.
    template <class Ink, class At>
    int32_t pixelsDiffering(ShapeHandle s, int32_t width, int32_t height, Ink ink, At at) {
        int32_t wrong = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const auto [h, v] = at(x + 0.5, y + 0.5);
                if (inside(s, h, v) == ink(x, y)) continue;
                // Cut staircase corners may take in a pixel beside the ink, never one farther.
                bool beside = false;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) beside = beside || ink(x + dx, y + dy);
                if (ink(x, y) || !beside) ++wrong;
            }
        return wrong;
    }

    RasterRunScope raster_;
    TempFolder folder_;
    std::string convert_;
    PictureBoxItem* box = nullptr;
    PictureRegistry* registry = nullptr;
};

TEST_F(PictureContoursTest, TheBoundsShapeIsTheRectangleMovedByTheOffsets) {
    box->pictureRect = {0, 0, 30, 40};
    ContourSpec setup{};
    setup.type = kContourPictureBounds;
    setContourSpecRect(&setup, pt(2), pt(3), pt(4), pt(5));  // top, left, bottom, right
    setItemRunaroundContour(*box, setup);
    ShapeHandle s = pictureBoundsShape(box, false);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(contourCount(s), 1);
    EXPECT_EQ(contourPointCount(shapeContour(s, 0)), 15);
    EXPECT_EQ(contourFlags(s, 0), 0x32A);
    EXPECT_EQ(shapeHeader(s)->flags, 0x1465);
    // Five corner triples from (-top, -left) round to it again.
    const FixedPoint corners[5] = {{-pt(2), -pt(3)}, {-pt(2), pt(45)}, {pt(34), pt(45)}, {pt(34), -pt(3)}, {-pt(2), -pt(3)}};
    const FixedPoint* points = contourPoints(shapeContour(s, 0));
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(points[i] == corners[i / 3]) << i;
    FixedRect b;
    shapeBoundsWithControls(s, &b);
    EXPECT_EQ(b.top, -pt(2));
    EXPECT_EQ(b.left, -pt(3));
    EXPECT_EQ(b.bottom, pt(34));
    EXPECT_EQ(b.right, pt(45));
    HandleDispose(s);
    // The clipping set-up's offsets for the clipping contour.
    ContourSpec clip{};
    clip.type = kContourPictureBounds;
    setContourSpecRect(&clip, -pt(1), 0, 0, 0);
    setPictureClippingContour(*box, clip);
    s = pictureBoundsShape(box, true);
    ASSERT_NE(s, nullptr);
    shapeBoundsWithControls(s, &b);
    EXPECT_EQ(b, (FixedRect{pt(1), 0, pt(30), pt(40)}));
    HandleDispose(s);
    EXPECT_EQ(pictureBoundsShape(nullptr, false), nullptr);
}

TEST_F(PictureContoursTest, TheClipSettersChangeOneFieldAndThePrototypesGoToTheBoxDefault) {
    ContourSpec clip{};
    clip.type = kContourTraced;
    clip.flags = kContourCropped;
    setContourSpecRect(&clip, pt(1), pt(2), pt(3), pt(4));
    setContourThreshold(&clip, pt(50));
    setPictureClippingContour(*box, clip);
    setPictureClipType(box, kContourAlphaChannel);
    setPictureClipFlags(box, kContourHandEdited | 0x8);
    ContourSpec now = pictureClippingContour(*box);
    EXPECT_EQ(now.type, kContourAlphaChannel);
    EXPECT_EQ(now.flags, kContourHandEdited | 0x8);
    // Every other byte is as it was.
    now.type = clip.type;
    now.flags = clip.flags;
    EXPECT_EQ(std::memcmp(&now, &clip, sizeof now), 0);
    // A stored type 0 is stored as given (reading shows it as 1).
    setPictureClipType(box, kContourNone);
    EXPECT_EQ(box->pictureState[0], kContourNone);

    // The holder and any default stand for the picture-box default.
    PrototypeItems& holder = prototypeItems();
    const ContourSpec savedDefault = pictureClippingContour(holder.pictureBox);
    for (ItemObject* item : std::initializer_list<ItemObject*>{&holder, &holder.textBox, &holder.pictureBox}) {
        setPictureClipType(item, kContourPictureBounds);
        setPictureClipFlags(item, 0x4);
        EXPECT_EQ(pictureClippingContour(holder.pictureBox).type, kContourPictureBounds);
        EXPECT_EQ(pictureClippingContour(holder.pictureBox).flags, 0x4);
        setPictureClippingContour(holder.pictureBox, savedDefault);
    }
    // Items without a clipping set-up and null are left alone.
    ItemObject* text = put(0, kItemTextBox, 8);
    setPictureClipType(text, kContourTraced);
    setPictureClipFlags(nullptr, 1);
    EXPECT_EQ(pictureClippingContour(*text).type, kContourNone);
}

TEST_F(PictureContoursTest, EachTypeIsBuiltFromTheFileAndFallsBackToTheBounds) {
    box->pictureRect = {0, 0, 30, 40};
    const std::string circle = alphaCircle();
    const std::string ink = makeTiff("ink.tif", {"xc:white", "-fill", "black", "-draw", "circle 12,15 12,5"});
    struct Case {
        const std::string& file;
        uint8_t type;
        uint8_t sourceIndex;
        bool centreIn, farCornerIn;  // (12, 15) and (38, 28) in picture points
    };
    // The alpha channel and the ink give the circle; a channel that the picture lacks, and
    // the bounds type, give the bounds.
    const Case cases[] = {{circle, kContourAlphaChannel, 0, true, false},
                          {ink, kContourTraced, 0, true, false},
                          {ink, kContourTracedWithClipping, 0, true, false},
                          {circle, kContourAlphaChannel, 3, true, true},
                          {ink, kContourAlphaChannel, 0, true, true},
                          {circle, kContourPictureBounds, 0, true, true}};
    for (const Case& c : cases) {
        contentOn(c.file, box);
        setRunaround(c.type, c.sourceIndex);
        ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
        ASSERT_NE(s, nullptr) << int(c.type);
        EXPECT_EQ(inside(s, 12, 15), c.centreIn) << int(c.type) << "/" << int(c.sourceIndex) << " " << c.file;
        EXPECT_EQ(inside(s, 38, 28), c.farCornerIn) << int(c.type) << "/" << int(c.sourceIndex) << " " << c.file;
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
        closeItemTiffPicture();
    }
    // Types that derive nothing from the picture build nothing.
    for (uint8_t type : {kContourNone, kContourItemShape, kContourLineShape, kContourFromClipping}) {
        setRunaround(type);
        EXPECT_EQ(buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr), nullptr) << int(type);
        resetClipPathState(true, &clipSourceState());
    }
}

TEST_F(PictureContoursTest, NoiseIsScaledToTheFilesResolutionAbove72Dpi) {
    // 80 by 60 pixels at 144 dpi: 40 by 30 points, with squares of 6 and 24 pixels (3 and
    // 12 points). The runaround reads the channel reduced to a pixel a point, where a noise
    // of 4 points is 4 mask pixels: the small square goes.
    const std::string path = folder_.pathOf("fine.tif");
    ProgramRun r = runProgram({convert_,
                               {"-size", "80x60", "xc:none", "-fill", "black", "-draw", "rectangle 4,4 9,9", "-draw",
                                "rectangle 40,20 63,43", "-alpha", "on", "-density", "144", "-units", "PixelsPerInch",
                                "-compress", "none", "tiff:" + path},
                               folder_.path(),
                               {}});
    ASSERT_EQ(r.status, 0) << r.err;
    box->pictureRect = {0, 0, 30, 40};
    contentOn(path, box);
    for (double noise : {0.0, 2.0, 4.0}) {
        setRunaround(kContourAlphaChannel);
        ContourSpec setup = itemRunaroundContour(*box);
        setContourNoise(&setup, pt(noise));
        setItemRunaroundContour(*box, setup);
        ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(contourCount(s), noise < 3 ? 2 : 1) << noise;
        EXPECT_TRUE(inside(s, 25, 15)) << noise;
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
        closeItemTiffPicture();
    }
}

TEST_F(PictureContoursTest, OnlyAScreenSizedTiffsInkIsTracedFromItsOwnPixels) {
    // A disc of a third of the side in the middle of a square TIFF. Its ink is traced from
    // the file's own pixels only below 500 pixels and 73 dpi, else from the picture as
    // drawn (a reduced mask); an alpha channel is read from the file's pixels, for the
    // runaround reduced to about a pixel a point, for the clipping path at full size. The
    // shape is in the picture's points either way.
    struct Case {
        int32_t side, dpi;
        uint8_t type;
        bool clipping, reduced;
    };
    const Case cases[] = {{499, 72, kContourTraced, false, false},  {500, 72, kContourTraced, false, true},
                          {100, 144, kContourTraced, false, true},  {499, 72, kContourAlphaChannel, false, false},
                          {500, 72, kContourAlphaChannel, false, false}, {1000, 144, kContourAlphaChannel, false, true},
                          {1000, 72, kContourAlphaChannel, false, false},
                          {1000, 144, kContourAlphaChannel, true, false}};
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.side) + "x" + std::to_string(c.side);
        const std::string path = folder_.pathOf("disc" + size + ".tif");
        const double mid = c.side / 2.0;
        const bool ink = c.type == kContourTraced;
        const std::string circle = "circle " + std::to_string(mid) + "," + std::to_string(mid) + " " +
                                   std::to_string(mid) + "," + std::to_string(mid - c.side / 3.0);
        ProgramRun r = runProgram({convert_,
                                   {"-size", size, ink ? "xc:white" : "xc:none", "-fill", "black", "-draw", circle,
                                    "-alpha", ink ? "off" : "on", "-density", std::to_string(c.dpi), "-units", "PixelsPerInch", "-compress", "none",
                                    "tiff:" + path},
                                   folder_.path(),
                                   {}});
        ASSERT_EQ(r.status, 0) << r.err;
        const int16_t points = int16_t(c.side * 72 / c.dpi);
        box->pictureRect = {0, 0, points, points};
        contentOn(path, box);
        ContourSpec setup = c.clipping ? pictureClippingContour(*box) : itemRunaroundContour(*box);
        setup.type = c.type;
        setup.pruneFlag = 0;
        setContourSourceIndex(&setup, 0);
        setContourThreshold(&setup, pt(50));
        if (c.clipping) setPictureClippingContour(*box, setup);
        else setItemRunaroundContour(*box, setup);
        ShapeHandle s = buildPictureContour(box, c.clipping ? kBuildClipping : 0, &clipSourceState(), nullptr, nullptr);
        const std::string what = size + " at " + std::to_string(c.dpi) + " type " + std::to_string(c.type) +
                                 (c.clipping ? " clipping" : " runaround");
        ASSERT_NE(s, nullptr) << what;
        EXPECT_EQ(bool(clipSourceState().flags & kClipSourceReducedMask), c.reduced) << what;
        // The traced disc, in the picture's points, whatever the mask's scale.
        const double centre = points / 2.0, radius = points / 3.0;
        EXPECT_TRUE(inside(s, centre, centre)) << what;
        EXPECT_TRUE(inside(s, centre + radius * 0.9, centre)) << what;
        EXPECT_FALSE(inside(s, centre + radius * 1.1, centre)) << what;
        EXPECT_FALSE(inside(s, 1, 1)) << what;
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
        closeItemTiffPicture();
    }
}

TEST_F(PictureContoursTest, AnEmptyPictureRectangleFallsBackToTheBoxOutline) {
    box->pictureRect = {0, 0, 0, 0};
    contentOn(makeTiff("blank.tif", {"xc:none", "-alpha", "on"}), box);
    setRunaround(kContourAlphaChannel);
    ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    // The box's outline on the page.
    EXPECT_TRUE(inside(s, 120, 215));
    EXPECT_FALSE(inside(s, 90, 215));
    HandleDispose(s);
}

TEST_F(PictureContoursTest, TheNamedClippingPathIsReadFromTheFile) {
    box->pictureRect = {0, 0, 30, 40};
    const std::string block = folder_.pathOf("clip.8bim");
    const std::vector<uint8_t> bytes = clippingPathBlock();
    std::ofstream(block, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    contentOn(makeTiff("clip.tif", {"xc:white", "-profile", block}), box);
    for (uint8_t index : {uint8_t(0), kNamedClippingPath}) {
        setRunaround(kContourEmbeddedPath, index);
        ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(inside(s, 20, 15)) << int(index);
        EXPECT_FALSE(inside(s, 5, 5)) << int(index);
        EXPECT_FALSE(inside(s, 35, 25)) << int(index);
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
        closeItemTiffPicture();
    }
    // A path the file does not have, or a named path of a picture that names none: the
    // rebuild leaves the box's outline.
    setRunaround(kContourEmbeddedPath, 4);
    rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    EXPECT_EQ(itemRunaroundContour(*box).type, kContourItemShape);
    contentOn(makeTiff("plain.tif", {"xc:white"}), box);
    setRunaround(kContourEmbeddedPath, kNamedClippingPath);
    rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    EXPECT_EQ(itemRunaroundContour(*box).type, kContourItemShape);
}

TEST_F(PictureContoursTest, PlacingAPictureRebuildsTheWrapAndUndoBringsTheOldOneBack) {
    box->pictureRect = {0, 0, 30, 40};
    setRunaround(kContourAlphaChannel);
    contentOn(alphaCircle(), box);
    rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    // A square of alpha in the picture's right half replaces the circle.
    PictureContent* square = contentOn(
        makeTiff("square.tif", {"xc:none", "-fill", "blue", "-draw", "rectangle 26,4 37,25", "-alpha", "on"}), nullptr);
    ASSERT_TRUE(registry->replaceBoxContent(square, box));
    registry->releaseReference(*square, kReasonUndo, nullptr);
    // Text wraps the contour on the page: the box stands at (100, 200).
    auto expectWrap = [&](bool circle, int round) {
        ShapeHandle s = wrapShape();
        ASSERT_NE(s, nullptr) << round;
        EXPECT_EQ(inside(s, 112, 215), circle) << round;
        EXPECT_EQ(inside(s, 131, 215), !circle) << round;
        EXPECT_FALSE(inside(s, 120, 228)) << round;
        HandleDispose(s);
        EXPECT_EQ(itemRunaroundContour(*box).type, kContourAlphaChannel) << round;
    };
    expectWrap(false, -1);
    for (int round = 0; round < 3; ++round) {
        undoCommand(1);
        expectWrap(true, round);
        redoCommand();
        expectWrap(false, round);
    }
}

TEST_F(PictureContoursTest, ATracedRunaroundAlsoGivesTheClippingSpecAndInvertTakesTheRest) {
    box->pictureRect = {0, 0, 30, 40};
    contentOn(makeTiff("ink.tif", {"xc:white", "-fill", "black", "-draw", "circle 12,15 12,5"}), box);
    setRunaround(kContourTracedWithClipping);
    rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    EXPECT_EQ(itemRunaroundContour(*box).type, kContourTracedWithClipping);
    EXPECT_EQ(pictureClippingContour(*box).type, kContourTraced);
    // The clipping path lies in the picture's own coordinates.
    ShapeHandle clip = pictureBlockOfItem(box);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(inside(clip, 12, 15));
    EXPECT_FALSE(inside(clip, 35, 25));
    // Inverted: the picture's bounds without the circle.
    contentOn(alphaCircle(), box);
    ContourSpec setup = itemRunaroundContour(*box);
    setup.type = kContourAlphaChannel;
    setContourInvert(&setup, true);
    setItemRunaroundContour(*box, setup);
    rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    ShapeHandle s = wrapShape();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(inside(s, 112, 215));
    EXPECT_TRUE(inside(s, 135, 225));
    HandleDispose(s);
}

TEST_F(PictureContoursTest, AnOutsetMovesTheTracedContourOut) {
    box->pictureRect = {0, 0, 30, 40};
    contentOn(alphaCircle(), box);
    // (123.5, 215) lies 11.5 points right of the circle's centre (radius 10) on the page.
    struct Case {
        double outset;
        bool nearIn;
        uint8_t type;
    };
    const Case cases[] = {{0, false, kContourAlphaChannel},
                         {3, true, kContourAlphaChannel},
                         {-20, false, kContourItemShape}};
    for (const Case& c : cases) {
        setRunaround(kContourAlphaChannel);
        ContourSpec setup = itemRunaroundContour(*box);
        setContourSpecRect(&setup, pt(c.outset), pt(c.outset), pt(c.outset), pt(c.outset));
        setItemRunaroundContour(*box, setup);
        AlertLogClear();
        rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
        EXPECT_EQ(itemRunaroundContour(*box).type, c.type) << c.outset;
        if (c.type != kContourAlphaChannel) {
            // An inset that leaves nothing is shown as message 286.
            ASSERT_EQ(AlertLog().size(), 1u) << c.outset;
            EXPECT_EQ(AlertLog()[0].message, 286) << c.outset;
            continue;
        }
        EXPECT_TRUE(AlertLog().empty()) << c.outset;
        ShapeHandle s = wrapShape();
        ASSERT_NE(s, nullptr) << c.outset;
        EXPECT_TRUE(inside(s, 112, 215)) << c.outset;
        EXPECT_EQ(inside(s, 123.5, 215), c.nearIn) << c.outset;
        HandleDispose(s);
    }
}

TEST_F(PictureContoursTest, PruningDropsSmallContoursAndNeverLeavesNothing) {
    box->pictureRect = {0, 0, 30, 40};
    // Two squares of 4 and 12 points.
    contentOn(makeTiff("two.tif", {"xc:none", "-fill", "black", "-draw", "rectangle 2,2 5,5", "-draw",
                                   "rectangle 20,10 31,21", "-alpha", "on"}),
              box);
    setRunaround(kContourAlphaChannel);
    ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(contourCount(s), 2);
    pruneSmallContours(box, &s, pt(6), false);
    ASSERT_EQ(contourCount(s), 1);
    EXPECT_TRUE(inside(s, 25, 15));
    // Larger than every contour: the picture's bounds.
    pruneSmallContours(box, &s, pt(20), false);
    ASSERT_EQ(contourCount(s), 1);
    EXPECT_TRUE(inside(s, 1, 1));
    EXPECT_TRUE(inside(s, 39, 29));
    HandleDispose(s);
    ShapeHandle none = nullptr;
    pruneSmallContours(box, &none, pt(5), true);
    EXPECT_EQ(none, nullptr);
}

TEST_F(PictureContoursTest, WhatAnInsetLeavesSmallerThanTheNoiseIsPrunedOnBothPaths) {
    box->pictureRect = {0, 0, 30, 40};
    // Squares of 4 and 12 points: a noise of 3 keeps both, an inset of 1.5 points leaves
    // one of 1 point, which the noise then takes; without an inset both stay.
    contentOn(makeTiff("two.tif", {"xc:none", "-fill", "black", "-draw", "rectangle 2,2 5,5", "-draw",
                                   "rectangle 20,10 31,21", "-alpha", "on"}),
              box);
    struct Case {
        double outset;
        int contours;
    };
    for (const Case c : {Case{0, 2}, Case{-1.5, 1}, Case{1, 2}}) {
        SCOPED_TRACE(c.outset);
        // The runaround, rebuilt as after a change of its set-up.
        setRunaround(kContourAlphaChannel);
        ContourSpec setup = itemRunaroundContour(*box);
        setContourNoise(&setup, pt(3));
        setContourSpecRect(&setup, pt(c.outset), pt(c.outset), pt(c.outset), pt(c.outset));
        setItemRunaroundContour(*box, setup);
        resetClipPathState(true, &clipSourceState());
        EXPECT_EQ(rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr), 0);
        const ShapeHandle path = runaroundPathOfItem(box);
        ASSERT_TRUE(path);
        EXPECT_EQ(contourCount(path), c.contours);
        // The clipping path, rebuilt from the same set-up.
        ContourSpec clip = pictureClippingContour(*box);
        clip.type = kContourAlphaChannel;
        clip.pruneFlag = 1;
        setContourThreshold(&clip, pt(50));
        setContourNoise(&clip, pt(3));
        setContourSpecRect(&clip, pt(c.outset), pt(c.outset), pt(c.outset), pt(c.outset));
        setPictureClippingContour(*box, clip);
        resetClipPathState(true, &clipSourceState());
        EXPECT_EQ(rebuildPictureBoxClipping(box, &clipSourceState()), 0);
        const ShapeHandle clipped = ShapeHandle(pictureBlockOfItem(box));
        ASSERT_TRUE(clipped);
        EXPECT_EQ(contourCount(clipped), c.contours);
        EXPECT_TRUE(inside(clipped, 25, 15));
    }
    dropRunaroundPath(box);
}

TEST_F(PictureContoursTest, ATracedPathKeepsEverySeparateInkAreaWithInnerContoursOff) {
    box->pictureRect = {0, 0, 30, 40};
    // Two black squares apart on white: two outer contours, both kept.
    contentOn(makeTiff("apart.tif", {"xc:white", "-fill", "black", "-draw", "rectangle 2,2 9,9", "-draw",
                                     "rectangle 20,10 31,21"}),
              box);
    for (const bool clipping : {true, false}) {
        SCOPED_TRACE(clipping);
        ContourSpec setup = clipping ? pictureClippingContour(*box) : itemRunaroundContour(*box);
        setup.type = kContourTraced;
        setup.pruneFlag = 0;
        setContourThreshold(&setup, pt(50));
        setContourNoise(&setup, 0);
        setContourSpecRect(&setup, 0, 0, 0, 0);
        resetClipPathState(true, &clipSourceState());
        ShapeHandle path = nullptr;
        if (clipping) {
            setPictureClippingContour(*box, setup);
            ASSERT_EQ(rebuildPictureBoxClipping(box, &clipSourceState()), 0);
            path = ShapeHandle(pictureBlockOfItem(box));
        } else {
            setItemRunaroundContour(*box, setup);
            ASSERT_EQ(rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr), 0);
            path = runaroundPathOfItem(box);
        }
        ASSERT_TRUE(path);
        EXPECT_EQ(contourCount(path), 2);
        if (clipping) {
            // The clipping path lies in the picture's own points.
            EXPECT_TRUE(inside(path, 5, 5));
            EXPECT_TRUE(inside(path, 25, 15));
        }
    }
    // A square with a hole: inner contours off keep the outline alone, on keep the hole.
    closeItemTiffPicture();
    contentOn(makeTiff("ring.tif", {"xc:white", "-fill", "black", "-draw", "rectangle 2,2 21,21", "-fill", "white",
                                    "-draw", "rectangle 8,8 15,15"}),
              box);
    for (const uint8_t inner : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(inner));
        ContourSpec setup = pictureClippingContour(*box);
        setup.type = kContourTraced;
        setup.pruneFlag = inner;
        setContourThreshold(&setup, pt(50));
        setContourNoise(&setup, 0);
        setPictureClippingContour(*box, setup);
        resetClipPathState(true, &clipSourceState());
        ASSERT_EQ(rebuildPictureBoxClipping(box, &clipSourceState()), 0);
        const ShapeHandle path = ShapeHandle(pictureBlockOfItem(box));
        ASSERT_TRUE(path);
        EXPECT_EQ(contourCount(path), inner ? 2 : 1);
        EXPECT_TRUE(inside(path, 4, 4));
        EXPECT_EQ(inside(path, 12, 12), !inner);
    }
    dropRunaroundPath(box);
}

// Pictures that are no TIFF file are traced as the program draws them.

TEST_F(PictureContoursTest, APastedBitmapsNonWhiteAreasAreTracedPixelForPixel) {
    const auto ink = disc(20, 14, 9);
    ASSERT_NE(paste(drawnBitmap(40, 30, k72Dpi, ink)), nullptr);
    EXPECT_EQ(box->pictureRect, (PictureRect{0, 0, 30, 40}));
    for (uint8_t type : {kContourTraced, kContourTracedWithClipping}) {
        setRunaround(type);
        ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
        ASSERT_NE(s, nullptr) << int(type);
        EXPECT_EQ(pixelsDiffering(s, 40, 30, ink, [](double x, double y) { return std::pair{x, y}; }), 0) << int(type);
        EXPECT_EQ(pictureOperationError(), 0);
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
    }
    // A threshold of 100 % takes nothing for ink: the picture's bounds stand in.
    setRunaround(kContourTraced, 0, pt(100));
    ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(inside(s, 1, 1));
    HandleDispose(s);
    // An alpha channel, which only a TIFF has, gives the bounds too.
    setRunaround(kContourAlphaChannel);
    s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(inside(s, 1, 1));
    HandleDispose(s);
}

TEST_F(PictureContoursTest, TheThresholdDecidesWhichGreysAreInk) {
    // Left half mid grey (128), right half a dark grey (64), on a white picture.
    auto greys = drawnBitmap(40, 30, k72Dpi, [](int32_t, int32_t) { return false; });
    const size_t row = 40 * 3;
    for (int32_t y = 4; y < 26; ++y)
        for (int32_t x = 4; x < 36; ++x) std::fill_n(greys.begin() + 40 + std::ptrdiff_t(size_t(y) * row + size_t(x) * 3), 3, x < 20 ? 128 : 64);
    ASSERT_NE(paste(greys), nullptr);
    struct Case { double threshold; bool grey, dark; };
    const Case cases[] = {{0, true, true}, {10, true, true}, {60, false, true}};
    for (const Case& c : cases) {
        setRunaround(kContourTraced, 0, pt(c.threshold));
        ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(inside(s, 10, 15), c.grey) << c.threshold;
        EXPECT_EQ(inside(s, 30, 15), c.dark) << c.threshold;
        EXPECT_FALSE(inside(s, 2, 2)) << c.threshold;
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
    }
}

TEST_F(PictureContoursTest, TheRunaroundFollowsTheDrawnDiscWhereverThePictureLies) {
    // The box stands at (100, 200), 40 by 30 points, turned by 7 degrees; the picture is 60
    // by 50 pixels, larger than the box, its disc partly outside the box: the contour is the
    // whole disc, where the box draws it.
    // The disc lies off the picture's centre, so that turning the picture moves it.
    const auto ink = disc(22, 20, 15);
    setRunaround(kContourTraced);
    // Marked as edited by hand, the path is not cut to the box.
    ContourSpec edited = itemRunaroundContour(*box);
    edited.flags = uint16_t(edited.flags | 0x4);
    setItemRunaroundContour(*box, edited);
    PictureContent* c = paste(drawnBitmap(60, 50, k72Dpi, ink));
    ASSERT_NE(c, nullptr);
    struct Case { double offsetAcross, offsetDown, scale, angle, skew; bool flip; };
    const Case cases[] = {{0, 0, 1, 0, 0, false},   {-7, 3, 1, 0, 0, false}, {5, -4, 0.5, 0, 0, false},
                          {-10, -10, 2, 0, 0, false}, {0, 0, 1, 30, 0, false}, {4, 2, 1.5, -45, 10, true},
                          {3, 0, 1, 0, 0, true}};
    for (const Case& k : cases) {
        c->offsetAcross = pt(k.offsetAcross), c->offsetDown = pt(k.offsetDown);
        c->scaleAcross = c->scaleDown = pt(k.scale);
        c->pictureAngle = pt(k.angle), c->pictureSkew = pt(k.skew);
        box->flipHorizontal = k.flip ? 1 : 0;
        rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
        ASSERT_EQ(itemRunaroundContour(*box).type, kContourTraced);
        ShapeHandle s = wrapShape();
        ASSERT_NE(s, nullptr);
        // Each pixel where the box draws it: the picture's own matrix onto the page.
        const CanvasMatrix m = pictureCanvasMatrix(*box);
        const int32_t wrong = pixelsDiffering(s, 60, 50, ink, [&](double x, double y) {
            return std::pair{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
        });
        EXPECT_EQ(wrong, 0) << k.offsetAcross << "," << k.offsetDown << " x" << k.scale << " " << k.angle << "/" << k.skew;
        HandleDispose(s);
    }
    box->flipHorizontal = 0;
}

TEST_F(PictureContoursTest, ATracedRunaroundTakesItsOutsetInPagePointsAndInvertsAgainstTheBoxHoweverItIsBuilt) {
    // A 60 by 40 pixel picture at half scale covers 100 to 130 across, 200 to 220 down of
    // the 40 by 30 point box (turned by 7 degrees); its disc (radius 12 pixels about 30, 20)
    // lies at 115, 210 with a radius of 6 points, and the outset of 4 points grows it to 10.
    ASSERT_NE(paste(drawnBitmap(60, 40, k72Dpi, disc(30, 20, 12))), nullptr);
    PictureContent* c = pictureContentOf(box);
    c->scaleAcross = c->scaleDown = 0x8000;
    FixedMatrix turn;
    ItemGetTransform(box, &turn);
    // Whether text keeps off a point of the box's own frame, as the turned box shows it.
    const auto keptOff = [&](ShapeHandle wrap, double h, double v) {
        const FixedPoint p = transformPoint(pt(v), pt(h), &turn);
        return pointInShape(p.v, p.h, wrap, nullptr, nullptr, false);
    };
    // Traced when the runaround is first asked for, or rebuilt as after a paste or a
    // change of the runaround's set-up: the same path either way.
    for (const bool rebuilt : {false, true})
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(testing::Message() << (rebuilt ? "rebuilt" : "first use") << (invert ? ", inverted" : ""));
        dropRunaroundPath(box);
        setRunaround(kContourTraced);
        ContourSpec setup = itemRunaroundContour(*box);
        setup.flags = 0x8;  // trace the path from the picture when first asked
        setup.values[0] = pt(4);
        setContourInvert(&setup, invert);
        setItemRunaroundContour(*box, setup);
        if (rebuilt) {
            resetClipPathState(true, &clipSourceState());
            rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
        }
        ShapeHandle wrap = wrapShape();
        ASSERT_NE(wrap, nullptr);
        const ShapeHandle path = runaroundPathOfItem(box);
        ASSERT_TRUE(path) << "the traced path is kept";
        if (!invert) {
            expectBoundsNear(path, {200, 105, 220, 125}, 1.0);
            EXPECT_TRUE(keptOff(wrap, 115, 202)) << "within the outset";
            EXPECT_FALSE(keptOff(wrap, 102, 202));
        } else {
            // The box less the grown disc: the box's part the picture leaves bare too.
            expectBoundsNear(path, {200, 100, 230, 140}, 0.01);
            EXPECT_FALSE(keptOff(wrap, 115, 210));
            EXPECT_FALSE(keptOff(wrap, 115, 202)) << "within the outset";
            EXPECT_TRUE(keptOff(wrap, 102, 202));
            EXPECT_TRUE(keptOff(wrap, 137, 227)) << "outside the picture, inside the box";
            EXPECT_FALSE(keptOff(wrap, 142, 215)) << "outside the box";
        }
        HandleDispose(wrap);
    }
    dropRunaroundPath(box);
}

TEST_F(PictureContoursTest, AFinePictureIsDrawnReducedAndScaledBack) {
    // 400 by 300 pixels at 288 dpi: size factor 4, drawn at a quarter, one pixel a point.
    const auto ink = disc(200, 150, 100);
    PictureContent* c = paste(drawnBitmap(400, 300, 4 * k72Dpi, ink));
    ASSERT_NE(c, nullptr);
    EXPECT_GT(c->sizeFactorAcross, kMaskReductionFactor);
    OffscreenBitmap mask = nullptr;
    setRunaround(kContourTraced);
    ASSERT_EQ(renderPictureMask(box, &mask, 50, &clipSourceState(), nullptr, nullptr), noErr);
    ASSERT_NE(mask, nullptr);
    const IntRect b = offscreenBounds(HandleAs<OffscreenBitmapRecord>(mask));
    EXPECT_EQ(b.right - b.left, 100);
    EXPECT_EQ(b.bottom - b.top, 75);
    EXPECT_EQ(clipModeScale(&clipSourceState()), c->sizeFactorAcross);
    disposeOffscreenBitmap(mask);
    // The conversion's rendering keeps the full size.
    ASSERT_EQ(renderPictureMaskForConversion(&clipSourceState(), box, &mask), noErr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(offscreenBounds(HandleAs<OffscreenBitmapRecord>(mask)).right, 400);
    EXPECT_EQ(clipModeScale(&clipSourceState()), kFixedOne);
    disposeOffscreenBitmap(mask);
    resetClipPathState(true, &clipSourceState());

    ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    // In the picture's own units (its pixels), within one reduced pixel of the disc.
    expectBoundsNear(s, {50, 100, 250, 300}, 4);
    EXPECT_TRUE(inside(s, 200, 150));
    EXPECT_FALSE(inside(s, 20, 20));
    HandleDispose(s);
}

TEST_F(PictureContoursTest, OnlyASizeFactorAboveTwoReducesTheDrawnMask) {
    // 400 by 300 pixels at 72 dpi; the size factor alone decides the reduction.
    PictureContent* c = paste(drawnBitmap(400, 300, k72Dpi, disc(200, 150, 100)));
    ASSERT_NE(c, nullptr);
    setRunaround(kContourTraced);
    struct Case { double factor; int32_t width; bool reduced; };
    const Case cases[] = {{1, 400, false}, {2, 400, false}, {2.01, 199, true}, {4, 100, true}};
    for (const Case& k : cases) {
        c->sizeFactorAcross = c->sizeFactorDown = pt(k.factor);
        OffscreenBitmap mask = nullptr;
        ASSERT_EQ(renderPictureMask(box, &mask, 50, &clipSourceState(), nullptr, nullptr), noErr) << k.factor;
        ASSERT_NE(mask, nullptr) << k.factor;
        const IntRect b = offscreenBounds(HandleAs<OffscreenBitmapRecord>(mask));
        EXPECT_NEAR(b.right - b.left, k.width, 1) << k.factor;
        EXPECT_EQ(clipModeScale(&clipSourceState()), k.reduced ? pt(k.factor) : kFixedOne) << k.factor;
        disposeOffscreenBitmap(mask);
        resetClipPathState(true, &clipSourceState());
    }
}

TEST_F(PictureContoursTest, AMetafilesDrawnShapeIsTraced) {
    // A black rectangle over x 10..29, y 5..14 of a 40 x 20 window; the rest is not drawn.
    Handle record = rectangleMetafileRecord(10, 5, 30, 15, 0, 0);
    ASSERT_TRUE(record);
    auto content = std::make_unique<PictureContent>(registry, 0);
    content->data = record;
    setPictureContent(box, std::move(content), true);
    box->pictureRect = {0, 0, 20, 40};
    setRunaround(kContourTraced);
    ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    expectBoundsNear(s, {5, 10, 15, 30}, 1);
    EXPECT_TRUE(inside(s, 20, 10));
    EXPECT_FALSE(inside(s, 5, 10));
    EXPECT_FALSE(inside(s, 35, 18));
    HandleDispose(s);
}

TEST_F(PictureContoursTest, EmptyCancelledAndTooComplexDrawnPicturesFallBackToTheBounds) {
    setRunaround(kContourTraced);
    auto expectBounds = [&](const char* why, int16_t error) {
        ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
        ASSERT_NE(s, nullptr) << why;
        EXPECT_TRUE(inside(s, 1, 1)) << why;
        EXPECT_TRUE(inside(s, box->pictureRect.right - 1, box->pictureRect.bottom - 1)) << why;
        EXPECT_EQ(pictureOperationError(), error) << why;
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
    };
    // A box without a picture, and a picture of white alone.
    box->pictureRect = {0, 0, 30, 40};
    expectBounds("no picture", 0);
    // Rendered alone, an empty box gives no mask and says why.
    OffscreenBitmap mask = nullptr;
    EXPECT_NE(renderPictureMask(box, &mask, 50, &clipSourceState(), nullptr, nullptr), noErr);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(clipModeScale(&clipSourceState()), kFixedOne);
    ASSERT_NE(paste(drawnBitmap(40, 30, k72Dpi, [](int32_t, int32_t) { return false; })), nullptr);
    expectBounds("white", 0);
    // Isolated dots, 22,500 outlines: more chains than the tracer holds.
    ASSERT_NE(paste(drawnBitmap(300, 300, k72Dpi, [](int32_t x, int32_t y) { return x % 2 == 0 && y % 2 == 0; })), nullptr);
    expectBounds("too complex", kPictureTooComplex);
    // Cancelled while tracing: the cancel code stays for the caller, which shows nothing.
    ASSERT_NE(paste(drawnBitmap(40, 30, k72Dpi, disc(20, 14, 9))), nullptr);
    progressOn(true, false);
    cancelTraceOperation();
    expectBounds("cancelled", kUserCancelled);
    setTraceCancelWord(0);
    progressOff();
    setPictureOperationError(0);
}

// The palette's builder keeps a contour that cannot be made at all (nothing to trace) as
// null; one that came to nothing, or was too complex, falls back to the bounds as the
// dialog's builder does.
TEST_F(PictureContoursTest, ThePalettesBuilderKeepsAContourThatCannotBeMadeNull) {
    setRunaround(kContourTraced);
    box->pictureRect = {0, 0, 30, 40};
    EXPECT_EQ(buildPaneContour(box, 0, &clipSourceState(), nullptr), nullptr) << "no picture";
    resetClipPathState(true, &clipSourceState());
    const struct {
        const char* why;
        int32_t size;
        bool (*ink)(int32_t, int32_t);
    } cases[] = {
        {"white", 40, [](int32_t, int32_t) { return false; }},
        {"too complex", 300, [](int32_t x, int32_t y) { return x % 2 == 0 && y % 2 == 0; }},
    };
    for (const auto& c : cases) {
        ASSERT_NE(paste(drawnBitmap(c.size, c.size == 40 ? 30 : c.size, k72Dpi, c.ink)), nullptr);
        ShapeHandle s = buildPaneContour(box, 0, &clipSourceState(), nullptr);
        ASSERT_NE(s, nullptr) << c.why;
        EXPECT_TRUE(inside(s, 1, 1)) << c.why;
        EXPECT_TRUE(inside(s, box->pictureRect.right - 1, box->pictureRect.bottom - 1)) << c.why;
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
    }
    setPictureOperationError(0);
}

TEST_F(PictureContoursTest, ATracedRunaroundOfADrawnPictureAlsoClipsThePictureWhereItIsDrawn) {
    // The box stands at (100, 200), turned by 7 degrees; its picture is offset and scaled.
    const auto ink = disc(20, 14, 9);
    setRunaround(kContourTracedWithClipping);
    PictureContent* c = paste(drawnBitmap(40, 30, k72Dpi, ink));
    ASSERT_NE(c, nullptr);
    c->offsetAcross = pt(3), c->offsetDown = pt(-2);
    c->scaleAcross = c->scaleDown = pt(0.75);
    rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    ASSERT_EQ(pictureClippingContour(*box).type, kContourTraced);
    // The clip the box draws its picture through holds the disc where the picture shows it.
    RegionRef clip = contentClipOfBox(box, kRegionFlagShape);
    ASSERT_EQ(clip.kind, kRegionShape);
    const CanvasMatrix m = pictureCanvasMatrix(*box);
    EXPECT_EQ(pixelsDiffering(regionRefShape(clip), 40, 30, ink, [&](double x, double y) {
                  return std::pair{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
              }),
              0);
    disposeRegionRef(&clip);
}

TEST_F(PictureContoursTest, AnEmptyBoxsRebuiltClippingPathStaysInThePicturesCoordinates) {
    // No picture, but a picture rectangle of 40 by 30 points: the bounds set-up rebuilds the
    // path on undo, and the box clips a picture through the picture's matrix.
    box->pictureRect = {0, 0, 30, 40};
    ContourSpec setup = pictureClippingContour(*box);
    setup.type = kContourPictureBounds;
    setPictureClippingContour(*box, setup);
    ClippingSpecCommand command(box);
    command.doIt();
    command.undoIt();
    ShapeHandle path = ShapeHandle(pictureBlockOfItem(box));
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(inside(path, 20, 15));
    EXPECT_FALSE(inside(path, 120, 215));
}

}  // namespace


TEST(EpsInformation, BoundsPreviewAndResourcesAreReadAndDamagedFilesRefused) {
    const std::vector<uint8_t> resources = clippingPathBlock();
    const std::vector<uint8_t> preview = squarePreview();
    const std::vector<uint8_t> whole = dosEps(resources, preview);
    {
        auto source = epsMemorySource(whole.data(), whole.size());
        EpsInformation info;
        ASSERT_EQ(readEpsInformation(*source, kEpsInformationMode, &info), 0);
        EXPECT_EQ(info.width(), pt(40));
        EXPECT_EQ(info.height(), pt(30));
        EXPECT_EQ(info.tiffPreviewOffset, uint32_t(whole.size() - preview.size()));
        EXPECT_EQ(info.tiffPreviewLength, uint32_t(preview.size()));
        EXPECT_EQ(info.previewWidth, 40);
        EXPECT_EQ(info.previewHeight, 30);
        ASSERT_TRUE(info.photoshopResources);
        ASSERT_EQ(size_t(HandleSize(info.photoshopResources)), resources.size());
        EXPECT_EQ(std::memcmp(*info.photoshopResources, resources.data(), resources.size()), 0);
        freeEpsInformation(&info);
    }
    // A preview outside the file is none; one whose directory lies outside it has no size;
    // a header whose PostScript section runs past the end, or a cut file, is refused.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t error;
        bool preview, sized;
    };
    std::vector<uint8_t> badDirectory = preview;
    badDirectory[4] = 0xF0, badDirectory[5] = 0xFF, badDirectory[6] = 0xFF, badDirectory[7] = 0x7F;
    std::vector<uint8_t> hugeCount = preview;
    const uint32_t directory = uint32_t(hugeCount[4] | hugeCount[5] << 8 | hugeCount[6] << 16 | hugeCount[7] << 24);
    hugeCount[directory] = hugeCount[directory + 1] = 0xFF;
    std::vector<uint8_t> cut = whole;
    cut.resize(100);
    const Case cases[] = {
        {"offset past the end", dosEps(resources, preview, 0x7FFFFFF0, 16), 0, false, false},
        {"length past the end", dosEps(resources, preview, 0, 0xFFFFFFF0), 0, false, false},
        {"offset inside the header", dosEps(resources, preview, 8, 16), 0, false, false},
        {"directory outside", dosEps(resources, badDirectory), 0, true, false},
        {"entry count past the end", dosEps(resources, hugeCount), 0, true, true},
        {"cut inside the section", cut, -39, false, false},
        {"no preview", dosEps({}, {}), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = epsMemorySource(c.bytes.data(), c.bytes.size());
        EpsInformation info;
        EXPECT_EQ(readEpsInformation(*source, kEpsInformationMode, &info), c.error);
        EXPECT_EQ(info.tiffPreviewOffset != 0, c.preview);
        EXPECT_EQ(info.previewWidth > 0 && info.previewHeight > 0, c.sized);
        if (c.error) {
            EXPECT_FALSE(info.photoshopResources);
        }
        freeEpsInformation(&info);
    }
}

TEST_F(PictureContoursTest, AnEpsFileIsTracedFromItsTiffPreviewAndGivesItsSavedPaths) {
    box->pictureRect = {0, 0, 30, 40};
    const std::string path = folder_.pathOf("square.eps");
    const std::vector<uint8_t> eps = dosEps(clippingPathBlock(), squarePreview());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(eps.data()), std::streamsize(eps.size()));
    PictureContent* content = contentOn(path, box);
    content->fileRecord()->fileType = kEpsfFileType;
    ASSERT_EQ(prepareClipSource(&clipSourceState(), box), noErr);
    const uint16_t flags = clipSourceState().flags;
    EXPECT_EQ(flags & (kClipSourceReadable | kClipSourceEpsTiff | kClipSourceEpsPreview | kClipSourceAnalysed),
              kClipSourceReadable | kClipSourceEpsTiff | kClipSourceEpsPreview | kClipSourceAnalysed);
    EXPECT_FALSE(flags & kClipSourceTiff);
    EXPECT_EQ(clipSourceState().pictureWidth, pt(40));
    EXPECT_EQ(clipSourceState().pathCount, 1);
    resetClipPathState(true, &clipSourceState());
    closeItemTiffPicture();
    // The preview's ink and the saved path give the square, in the picture's points.
    for (uint8_t type : {kContourTraced, kContourEmbeddedPath}) {
        setRunaround(type, 0);
        ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
        ASSERT_NE(s, nullptr) << int(type);
        EXPECT_TRUE(inside(s, 20, 15)) << int(type);
        EXPECT_FALSE(inside(s, 5, 5)) << int(type);
        EXPECT_FALSE(inside(s, 35, 25)) << int(type);
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
        closeItemTiffPicture();
    }
    // Without a preview the paths are still listed and nothing is open in the reader.
    const std::vector<uint8_t> bare = dosEps(clippingPathBlock(), {});
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bare.data()), std::streamsize(bare.size()));
    ASSERT_EQ(prepareClipSource(&clipSourceState(), box), noErr);
    EXPECT_FALSE(clipSourceState().flags & (kClipSourceEpsTiff | kClipSourceReadable));
    EXPECT_EQ(clipSourceState().fileOpened, 0);
    EXPECT_EQ(clipSourceState().pathCount, 1);
    resetClipPathState(true, &clipSourceState());
    // A damaged file is refused, the source left unreadable.
    std::vector<uint8_t> damaged = eps;
    damaged.resize(60);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
    EXPECT_NE(prepareClipSource(&clipSourceState(), box), noErr);
    EXPECT_FALSE(clipSourceState().flags & kClipSourceReadable);
    EXPECT_TRUE(clipSourceState().flags & kClipSourceAnalysed);
}

// The TIFF preview is read no further than the length the EPS header gives it: a preview
// whose stated length ends halfway through its pixels traces as it does when the file
// itself ends there, whatever bytes follow.
TEST_F(PictureContoursTest, AnEpsPreviewIsReadNoFurtherThanItsStatedLength) {
    box->pictureRect = {0, 0, 30, 40};
    const std::vector<uint8_t> preview = squarePreview();
    const uint32_t at = uint32_t(dosEps({}, preview).size() - preview.size());
    const uint32_t stated = uint32_t(preview.size() - 40 * 15);  // up to row 15 of 30
    std::vector<uint8_t> followed = dosEps({}, preview, at, stated);
    std::vector<uint8_t> ended = followed;
    ended.resize(size_t(at) + stated);
    std::vector<bool> traced[2];
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t>& eps = k == 0 ? followed : ended;
        const std::string path = folder_.pathOf(k == 0 ? "followed.eps" : "ended.eps");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(eps.data()), std::streamsize(eps.size()));
        contentOn(path, box)->fileRecord()->fileType = kEpsfFileType;
        ASSERT_EQ(prepareClipSource(&clipSourceState(), box), noErr) << path;
        ASSERT_TRUE(clipSourceState().flags & kClipSourceEpsTiff) << path;
        EXPECT_EQ(tiffReaderGlobals().fileLength, int64_t(stated)) << path;
        resetClipPathState(true, &clipSourceState());
        closeItemTiffPicture();
        setRunaround(kContourTraced, 0);
        ShapeHandle s = buildPictureContour(box, 0, &clipSourceState(), nullptr, nullptr);
        ASSERT_NE(s, nullptr) << path;
        for (int y = 1; y < 30; y += 2)
            for (int x = 1; x < 40; x += 2) traced[k].push_back(inside(s, x, y));
        HandleDispose(s);
        resetClipPathState(true, &clipSourceState());
        closeItemTiffPicture();
    }
    EXPECT_EQ(traced[0], traced[1]) << "the bytes after the stated length were read as the preview's";
}

// Only a regular file named by the box is read for its EPS information: a pipe (which is
// never waited on), a folder, a missing file and a box naming no EPS file answer -43.
TEST_F(PictureContoursTest, EpsInformationOfABoxReadsRegularFilesOnly) {
    const std::string eps = folder_.pathOf("plain.eps"), pipe = folder_.pathOf("pipe.eps");
    const std::vector<uint8_t> bytes = dosEps({}, squarePreview());
    std::ofstream(eps, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(makeFifo(pipe));
    struct Case {
        std::string path;
        uint32_t type;
        int16_t error;
    };
    const Case cases[] = {{eps, kEpsfFileType, 0},
                          {pipe, kEpsfFileType, -43},
                          {folder_.path(), kEpsfFileType, -43},
                          {folder_.pathOf("missing.eps"), kEpsfFileType, -43},
                          {eps, kTiffFileType, -43}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        contentOn(c.path, box)->fileRecord()->fileType = c.type;
        EpsInformation info;
        EXPECT_EQ(readEpsInformationOfBox(box, kEpsInformationMode, &info), c.error);
        EXPECT_EQ(info.previewWidth, c.error ? 0 : 40);
        freeEpsInformation(&info);
    }
}
