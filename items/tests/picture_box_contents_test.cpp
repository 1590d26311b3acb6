// Picture boxes on render devices: pictures of 24, 8 (run-length) and 1 bits drawn scaled,
// rotated 30 degrees, skewed, flipped and as an empty box through apiRenderItems, compared
// with a reference image a person has looked at; the picture transform's numbers; the
// flags that draw nothing or only the bounds; the image kept on the content; the empty
// box's cross by the lightness of its background; a module drawing through hook 267; the
// regions modules attach to a picture (hooks 371 to 374) and coloured pictures, also in
// a reference image; the image device's redraw of a
// picture at the image's resolution; quarter
// turns and mirrorings at 25, 100 and 400 %; the reduced-quality mark of a picture that cannot
// be shown.
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "pictures/picture_contours.h"
#include "items/picture_box_contents.h"
#include "items/picture_regions.h"
#include "colour/colour_space_stack.h"
#include "modules/app_preferences.h"
#include "pictures/boxes/picture_images.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/boxes/picture_colouring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "colour/device_colours.h"
#include "fileformat/tests/program_resources.h"
#include "document/current_document.h"
#include "document/document_model.h"
#include "items/document_switch.h"
#include "modules/hook_bus.h"
#include "output/print_settings.h"
#include "pictures/boxes/picture_preview.h"
#include "toolbox/object_refs.h"
#include "resources/colour_list_exchange.h"
#include "resources/resource_tables.h"
#include "items/item_accessors.h"
#include "geometry/fixed_matrix.h"
#include "items/item_geometry_services.h"
#include "items/item_registry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/render_devices.h"
#include "items/render_pass.h"
#include "items/tests/built_in_colours_scope.h"
#include "items/tests/reference_sheet.h"
#include "items/tests/tracking_fixture.h"
#include "items/tracker_geometry.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_import.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/records/picture_file_table.h"
#include "toolbox/clipboard.h"

namespace {

using Bytes = std::vector<uint8_t>;
void put16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void put32(Bytes& b, size_t at, uint32_t v) { put16(b, at, uint16_t(v)), put16(b, at + 2, uint16_t(v >> 16)); }

// A packed bitmap header at 72 dpi.
Bytes dibHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
    Bytes b(40, 0);
    put32(b, 0, 40), put32(b, 4, uint32_t(width)), put32(b, 8, uint32_t(height));
    put16(b, 12, 1), put16(b, 14, bits), put32(b, 16, compression);
    put32(b, 24, 2835), put32(b, 28, 2835);
    return b;
}

// 40 x 30 pixels of 24 bits: red top left, green top right, blue bottom left, yellow
// bottom right, with a black bar along the top, so that every turn and flip shows.
Bytes quadrantPicture() {
    Bytes b = dibHeader(40, 30, 24, 0);
    for (int32_t y = 29; y >= 0; --y)
        for (int32_t x = 0; x < 40; ++x) {
            uint32_t rgb = y < 15 ? (x < 20 ? 0xFF0000 : 0x00C000) : (x < 20 ? 0x0000FF : 0xFFD000);
            if (y < 4) rgb = 0;
            b.insert(b.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
        }
    return b;
}

// 32 x 24 pixels of 8 bits in runs: eight grey bands across.
Bytes bandsRle8() {
    Bytes b = dibHeader(32, 24, 8, 1);
    for (uint32_t k = 0; k < 256; ++k) b.insert(b.end(), {uint8_t(k), uint8_t(k), uint8_t(k), 0});
    const size_t bitsAt = b.size();
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t band = 0; band < 8; ++band) b.insert(b.end(), {4, uint8_t(band * 32)});
        b.insert(b.end(), {0, uint8_t(y == 23 ? 1 : 0)});
    }
    put32(b, 20, uint32_t(b.size() - bitsAt));
    return b;
}

// 16 x 16 pixels of 1 bit, black and white checks of 4 pixels.
Bytes checks1() {
    Bytes b = dibHeader(16, 16, 1, 0);
    b.insert(b.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    for (int32_t y = 0; y < 16; ++y) {
        const uint8_t v = (y / 4) % 2 ? 0x0F : 0xF0;
        b.insert(b.end(), {v, v, 0, 0});
    }
    return b;
}

class PictureBoxContents : public TrackingTest {
protected:
    PictureBoxItem* pictureBox(const FixedRect& r, const Bytes& dib) {
        auto* item = new PictureBoxItem();
        item->documentId = record().documentId;
        item->shapeCode = 5;
        setOutline(*item, r);
        place(item, true);
        if (!dib.empty()) {
            Handle data = HandleNew(int32_t(dib.size()));
            std::memcpy(*data, dib.data(), dib.size());
            EXPECT_EQ(pastePictureIntoBox(item, kClipDib, data, false, true), kPastePictureDone);
            HandleDispose(data);
        }
        return item;
    }
    static PictureContent& content(PictureBoxItem* box) { return *dynamic_cast<PictureContent*>(box->content()); }
    std::unique_ptr<ImageSurface> render(int32_t width, int32_t height) {
        RenderSettings s;
        s.record.canvasWidth = width, s.record.canvasHeight = height;
        s.record.resolutionX = s.record.resolutionY = 72;
        s.record.scaleX = s.record.scaleY = 1;
        s.options.bits = 1u << 13;  // empty boxes show their cross
        for (ItemObject* item = spread->firstItem; item; item = item->next)
            s.entries.push_back(new RenderSettingsEntry{item, 4 | 2 | 8});
        ImageSurface* out = nullptr;
        EXPECT_EQ(apiRenderItems(nullptr, &s, &out), 0);
        return std::unique_ptr<ImageSurface>(out);
    }
};

TEST_F(PictureBoxContents, PicturesScaledTurnedSkewedFlippedAndAnEmptyBoxMatchTheReference) {
    const Bytes quadrants = quadrantPicture();
    // Row one: as it is, scaled 150% x 75%, rotated 30 degrees, skewed 20 degrees.
    pictureBox(rectPts(10, 10, 60, 70), quadrants);
    PictureBoxItem* scaled = pictureBox(rectPts(10, 80, 60, 150), quadrants);
    content(scaled).scaleAcross = pts(1.5), content(scaled).scaleDown = pts(0.75);
    PictureBoxItem* turned = pictureBox(rectPts(10, 160, 60, 220), quadrants);
    content(turned).pictureAngle = pts(30), content(turned).offsetAcross = pts(10), content(turned).offsetDown = pts(10);
    PictureBoxItem* skewed = pictureBox(rectPts(10, 230, 60, 290), quadrants);
    content(skewed).pictureSkew = pts(20), content(skewed).offsetAcross = pts(10), content(skewed).offsetDown = pts(10);
    // Row two: flipped across, flipped down, an 8-bit picture in runs, a 1-bit one, an empty box.
    PictureBoxItem* across = pictureBox(rectPts(70, 10, 120, 70), quadrants);
    across->flipHorizontal = 1;
    PictureBoxItem* down = pictureBox(rectPts(70, 80, 120, 150), quadrants);
    down->flipVertical = 1;
    pictureBox(rectPts(70, 160, 120, 220), bandsRle8());
    pictureBox(rectPts(70, 230, 120, 290), checks1());
    pictureBox(rectPts(130, 10, 180, 70), {});
    std::unique_ptr<ImageSurface> out = render(300, 190);
    ASSERT_NE(out, nullptr);
    expectNearReferenceSheet(out->raster(), "picture_boxes.png");
    // Pixels a person checks without the sheet (the image starts at the items' corner,
    // (10, 10) on the page): the plain picture's quadrants, the flipped ones', the cross.
    const Raster& r = out->raster();
    auto page = [&](int32_t x, int32_t y) { return r.rgb(x - 10, y - 10); };
    EXPECT_EQ(page(15, 20), 0xFF0000u);
    EXPECT_EQ(page(45, 35), 0xFFD000u);
    EXPECT_EQ(page(15, 12), 0x000000u) << "the bar along the top";
    EXPECT_EQ(page(45, 80), 0xFF0000u) << "flipped across: red at the right";
    EXPECT_EQ(page(15, 80), 0x00C000u);
    EXPECT_EQ(page(85, 75), 0x0000FFu) << "flipped down: blue at the top";
    EXPECT_EQ(page(85, 98), 0x000000u) << "and the bar at the bottom";
    EXPECT_NE(page(40, 155), 0xFFFFFFu) << "the empty box's cross";

    // The same items recorded and the recording played into a raster: every picture is in
    // the recording, at the pixels the image shows.
    RecordingSurface recording({0, 0, 310, 200}, false);
    RenderSettings settings;
    settings.record.canvasWidth = 300, settings.record.canvasHeight = 190;
    settings.record.resolutionX = settings.record.resolutionY = 72;
    settings.record.scaleX = settings.record.scaleY = 1;
    for (ItemObject* item = spread->firstItem; item; item = item->next)
        settings.entries.push_back(new RenderSettingsEntry{item, 4 | 2 | 8});
    ASSERT_EQ(apiRenderItemsToTarget(&settings, 0, &recording), 0);
    std::unique_ptr<ImageSurface> played = ImageSurface::create(300, 190);
    recording.playInto(*played, {1, 0, 0, 1, -10, -10});
    // The recording has no empty-box cross (that is the image pass's option): leave out its box.
    int64_t off = 0;
    for (int32_t y = 0; y < 190; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            if (x < 65 && y >= 115) continue;
            const uint32_t a = played->raster().rgb(x, y), b = r.rgb(x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kNearTolerance) {
                    ++off;
                    break;
                }
        }
    EXPECT_LE(off * kNearShare, 300 * 190) << off << " pixels differ";
    EXPECT_EQ(played->raster().rgb(5, 10), 0xFF0000u) << "the plain picture's red quadrant, recorded";
}

// A picture filling an oval box, upright and turned 30 degrees, is cut to the oval: the
// corners of the box's rectangle stay white, the middle shows the picture.
TEST_F(PictureBoxContents, APictureIsCutToItsOvalBox) {
    for (const double rotation : {0.0, 30.0}) {
        SCOPED_TRACE(rotation);
        while (ItemObject* first = spread->firstItem) destroyItem(first);
        PictureBoxItem* oval = pictureBox(rectPts(10, 10, 70, 110), quadrantPicture());
        oval->shapeCode = 9;
        ItemSetRotation(oval, pts(rotation));
        content(oval).scaleAcross = content(oval).scaleDown = pts(3);
        content(oval).offsetAcross = content(oval).offsetDown = pts(-5);
        std::unique_ptr<ImageSurface> out = render(120, 80);
        ASSERT_NE(out, nullptr);
        // The image starts at the oval's own bounds: a turned oval's are narrower than its
        // box's turned rectangle.
        ShapeHandle outline = ItemGetOutline(oval);
        FixedRect b{};
        shapeBounds(outline, &b);
        disposeHandleRef(&outline);
        FixedMatrix m;
        ItemGetTransform(oval, &m);
        const auto pixelAt = [&](double v, double h) {
            const FixedPoint p = transformPoint(pts(v), pts(h), &m);
            const int32_t x = int32_t(std::floor((p.h - b.left) / 65536.0)), y = int32_t(std::floor((p.v - b.top) / 65536.0));
            return x >= 0 && y >= 0 && x < out->raster().width() && y < out->raster().height() ? out->raster().rgb(x, y)
                                                                                                : 0xFFFFFFu;
        };
        // Inside the rectangle, 4 pt in from its corner along the diagonal: outside the oval.
        EXPECT_EQ(pixelAt(14, 14), 0xFFFFFFu);
        EXPECT_EQ(pixelAt(66, 106), 0xFFFFFFu);
        EXPECT_NE(pixelAt(40, 60), 0xFFFFFFu) << "the middle shows the picture";
        EXPECT_NE(pixelAt(13, 60), 0xFFFFFFu) << "and so does the oval just inside its top";
    }
}

// The quadrant picture in a box of its own size, at 25 %, 100 % and 400 %, upright, at each
// quarter turn and mirrored: each quadrant's colour lies where the box's transform (and
// the picture's flips, about its centre) takes the quadrant's centre.
TEST_F(PictureBoxContents, QuarterTurnsAndMirroringsAtThreeScalesPutEachQuadrantWhereTheTransformSays) {
    struct Quadrant {
        double x, y;
        uint32_t rgb;
    };
    const Quadrant quadrants[] = {{10, 9.5, 0xFF0000}, {30, 9.5, 0x00C000}, {10, 22.5, 0x0000FF}, {30, 22.5, 0xFFD000}};
    struct Case {
        double rotation;
        bool flipH, flipV;
    };
    const Case cases[] = {{0, false, false}, {90, false, false}, {180, false, false}, {270, false, false},
                          {0, true, false},  {0, false, true},   {90, true, false}};
    const Bytes picture = quadrantPicture();
    for (const double scale : {0.25, 1.0, 4.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(scale) + " x, " + std::to_string(c.rotation) + " degrees, flips " +
                         std::to_string(c.flipH) + std::to_string(c.flipV));
            while (ItemObject* first = spread->firstItem) destroyItem(first);
            PictureBoxItem* box = pictureBox(rectPts(100, 100, 130, 140), picture);
            box->flipHorizontal = c.flipH, box->flipVertical = c.flipV;
            ItemSetRotation(box, pts(c.rotation));
            FixedMatrix m;
            ItemGetTransform(box, &m);
            FixedRect bounds;
            ItemGetBounds(box, &bounds);
            FixedRect turned;
            transformRectBounds(&turned, bounds, m);
            RenderSettings settings;
            settings.record.canvasWidth = settings.record.canvasHeight = 200 * scale;
            settings.record.resolutionX = settings.record.resolutionY = 72;
            settings.record.scaleX = settings.record.scaleY = scale;
            settings.entries.push_back(new RenderSettingsEntry{box, 4 | 2 | 8});
            ImageSurface* out = nullptr;
            ASSERT_EQ(apiRenderItems(nullptr, &settings, &out), 0);
            std::unique_ptr<ImageSurface> image(out);
            for (const Quadrant& q : quadrants) {
                const double x = c.flipH ? 40 - q.x : q.x, y = c.flipV ? 30 - q.y : q.y;
                const FixedPoint at = transformPoint(pts(100 + y), pts(100 + x), &m);
                const int32_t px = int32_t((at.h - turned.left) / 65536.0 * scale);
                const int32_t py = int32_t((at.v - turned.top) / 65536.0 * scale);
                EXPECT_EQ(image->raster().rgb(px, py), q.rgb) << "quadrant " << std::hex << q.rgb;
            }
        }
    }
}

TEST_F(PictureBoxContents, PictureMatrixTurnsSkewsAndFlipsAboutTheCentre) {
    struct Case {
        double rotation, skew;
        bool h, v;
        double x, y, wantX, wantY;
    };
    // About the centre (50, 40): a point 10 to the right of it.
    const Case cases[] = {
        {0, 0, false, false, 60, 40, 60, 40},
        {90, 0, false, false, 60, 40, 50, 30},  // counter-clockwise on the page: up
        {30, 0, false, false, 60, 40, 50 + 10 * std::cos(M_PI / 6), 40 - 10 * std::sin(M_PI / 6)},
        {0, 45, false, false, 50, 30, 60, 30},  // 10 above the centre leans 10 right
        {0, 0, true, false, 60, 40, 40, 40},
        {0, 0, false, true, 50, 30, 50, 50},
        {90, 0, true, false, 60, 40, 50, 50},  // flipped first, then turned
    };
    for (const Case& c : cases) {
        const CanvasMatrix m = CanvasRotationGuard::pictureMatrix(c.rotation, c.skew, 50, 40, c.h, c.v);
        EXPECT_NEAR(m.a * c.x + m.c * c.y + m.tx, c.wantX, 1e-9) << c.rotation << " " << c.skew;
        EXPECT_NEAR(m.b * c.x + m.d * c.y + m.ty, c.wantY, 1e-9) << c.rotation << " " << c.skew;
        const CanvasMatrix centre = CanvasRotationGuard::pictureMatrix(c.rotation, c.skew, 50, 40, c.h, c.v);
        EXPECT_NEAR(centre.a * 50 + centre.c * 40 + centre.tx, 50, 1e-9) << "the centre stays";
    }
}

TEST_F(PictureBoxContents, SlowPicturesShowTheirPlaceholderWhileTheViewMovesLive) {
    std::unique_ptr<ImageSurface> image = ImageSurface::create(100, 100);
    LayoutView view(record().documentId);
    LayoutView* viewPointer = &view;
    std::unique_ptr<RenderDevice> device(newRenderDeviceForPort(image.get(), &viewPointer));
    ASSERT_TRUE(device);
    struct Restore {
        int16_t t;
        ~Restore() {
            drawingTarget = t;
            viewInteractionTimer = 0;
            viewInteractionLevel = 0;
            viewInteractionButtonHeld = nullptr;
        }
    } restore{drawingTarget};
    static bool held = false;
    viewInteractionButtonHeld = [] { return held; };
    drawingTarget = kDrawForScreen;

    PictureBoxItem* upright = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    PictureBoxItem* flipped = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    flipped->flipHorizontal = 1;
    PictureBoxItem* empty = pictureBox(rectPts(10, 10, 60, 70), {});
    EXPECT_EQ(isSlowToDraw(*upright), 0) << "upright, of known colours, from its data";
    EXPECT_EQ(isSlowToDraw(*flipped), 1) << "a flipped box takes the full drawing path";
    EXPECT_EQ(isSlowToDraw(*empty), 1) << "no picture data";

    constexpr uint32_t kPlaceholder = 0xC0C0C0;
    auto drawn = [&](PictureBoxItem* box) {
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        drawPictureBoxContents(*device, *box);
        return image->raster().rgb(15, 20);
    };
    const uint32_t uprightPixel = drawn(upright), flippedPixel = drawn(flipped);
    ASSERT_NE(uprightPixel, kPlaceholder);
    ASSERT_NE(flippedPixel, kPlaceholder);
    ASSERT_NE(uprightPixel, flippedPixel) << "the flip shows";

    struct Case {
        uint32_t timer;
        int16_t level;
        bool button;
        bool slow;
        int16_t target;
        bool placeholder;
        int16_t levelAfter;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, true, true, kDrawForScreen, false, 0, "no interaction: drawn whole"},
        {1, 0, false, true, kDrawForScreen, false, 0, "interaction, button up, low level: drawn whole"},
        {1, 1, false, true, kDrawForScreen, false, 1, "level 1 is not above 1"},
        {1, 0, true, true, kDrawForScreen, true, 3, "button down: the placeholder, the level raised to 3"},
        {1, 2, false, true, kDrawForScreen, true, 3, "a level above 1 alone: the placeholder"},
        {1, 3, true, false, kDrawForScreen, false, 3, "a fast picture is drawn whole all the same"},
        {1, 3, true, true, kDrawToDevice, false, 3, "output never shows the placeholder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        viewInteractionTimer = c.timer;
        viewInteractionLevel = c.level;
        drawingTarget = c.target;
        held = c.button;
        PictureBoxItem* box = c.slow ? flipped : upright;
        EXPECT_EQ(drawn(box), c.placeholder ? kPlaceholder : (c.slow ? flippedPixel : uprightPixel));
        EXPECT_EQ(viewInteractionLevel, c.levelAfter);
    }
}

TEST_F(PictureBoxContents, FlagsDrawNothingOrTheBoundsAndTheImageIsKept) {
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    std::unique_ptr<ImageSurface> image = ImageSurface::create(100, 100);
    LayoutView view(record().documentId);
    LayoutView* viewPointer = &view;
    std::unique_ptr<RenderDevice> device(newRenderDeviceForPort(image.get(), &viewPointer));
    ASSERT_TRUE(device);
    const int16_t target = drawingTarget;
    struct Restore {
        int16_t t;
        ~Restore() { drawingTarget = t; }
    } restore{target};
    drawingTarget = kDrawForScreen;
    const uint32_t white = 0xFFFFFF;
    auto at = [&] { return image->raster().rgb(15, 20); };

    box->pictureFlags = kPictureNotDrawn;
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(at(), white) << "0x2000 draws nothing";

    box->pictureFlags = kPictureBoundsOnly;
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(at(), 0xC0C0C0u) << "0x1000 on screen: the bounds only";
    view.setCurrentItem(box);
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(at(), 0xFF0000u) << "except while it is the current item";
    view.setCurrentItem(nullptr);

    image->raster().fillRaw(image->raster().rawOfRgb(white));
    box->pictureFlags = kPictureNotOutput;
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(at(), 0xFF0000u) << "0x400 draws on screen";
    image->raster().fillRaw(image->raster().rawOfRgb(white));
    drawingTarget = kDrawToDevice;
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(at(), white) << "but not in output";

    // A picture of file type 'MAPS' is never drawn in its box.
    drawingTarget = kDrawForScreen;
    box->pictureFlags = 0;
    PictureFileTable table{nullptr};
    PictureFileRecord* record = table.addNewRecord(nullptr);
    record->fileType = kUndrawnPictureFileType;
    content(box).useFileRecord(record);
    table.removeUser(record, nullptr);
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(at(), white) << "'MAPS' draws nothing";
    content(box).useFileRecord(nullptr);
    deleteTableRecords(table);
    drawingTarget = kDrawToDevice;

    // The image made of the data is kept until the data change.
    const std::shared_ptr<const Raster> kept = content(box).shownImage;
    ASSERT_TRUE(kept);
    drawingTarget = kDrawForScreen;
    box->pictureFlags = 0;
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(content(box).shownImage, kept);
    (*content(box).data)[kPictureInfoHeaderAt + 40] ^= 0xFF;  // a pixel changes
    drawPictureBoxContents(*device, *box);
    EXPECT_NE(content(box).shownImage, kept);
}


// A 100 x 100 raster drawn on the screen's way through a layout view's port device.
class PictureBoxOnScreen : public PictureBoxContents {
protected:
    void SetUp() override {
        PictureBoxContents::SetUp();
        image = ImageSurface::create(100, 100);
        view = std::make_unique<LayoutView>(record().documentId);
        viewPointer = view.get();
        device.reset(newRenderDeviceForPort(image.get(), &viewPointer));
        ASSERT_TRUE(device);
        drawingTarget = kDrawForScreen;
    }
    void TearDown() override {
        drawingTarget = savedTarget;
        device.reset();
        view.reset();
        image.reset();
        PictureBoxContents::TearDown();
    }
    const int16_t savedTarget = drawingTarget;
    std::unique_ptr<ImageSurface> image;
    std::unique_ptr<LayoutView> view;
    LayoutView* viewPointer = nullptr;
    std::unique_ptr<RenderDevice> device;
};

TEST_F(PictureBoxOnScreen, ScaledPicturesTurnInPlaceAndTurnedBoxesCarryTheirPicture) {
    const Raster& r = image->raster();

    // At half its size and turned half round, the picture stays where its scale put it
    // (10 to 30 across, 10 to 25 down), upside down.
    PictureBoxItem* half = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    content(half).scaleAcross = content(half).scaleDown = pts(0.5);
    content(half).pictureAngle = pts(180);
    drawPictureBoxContents(*device, *half);
    EXPECT_EQ(r.rgb(13, 13), 0xFFD000u) << "yellow, from the bottom right, at the top left";
    EXPECT_EQ(r.rgb(27, 13), 0x0000FFu) << "blue at the top right";
    EXPECT_EQ(r.rgb(20, 24), 0x000000u) << "the bar along the bottom";
    EXPECT_EQ(r.rgb(40, 20), 0xFFFFFFu) << "nothing beyond the scaled picture";

    // A box turned 90 degrees about its centre (40, 35) turns its picture with it: the red
    // quadrant comes to the lower left, inside the turned box's clip.
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    PictureBoxItem* turned = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    turned->rotation = pts(90);
    drawPictureBoxContents(*device, *turned);
    EXPECT_EQ(r.rgb(25, 55), 0xFF0000u);
    EXPECT_EQ(r.rgb(40, 30), 0xFFD000u) << "yellow towards the top";
    EXPECT_EQ(r.rgb(20, 20), 0xFFFFFFu) << "where the upright picture would lie";

    // A picture larger than its box is cut to the box.
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    PictureBoxItem* large = pictureBox(rectPts(10, 10, 30, 30), quadrantPicture());
    content(large).scaleAcross = content(large).scaleDown = pts(3);
    drawPictureBoxContents(*device, *large);
    EXPECT_EQ(r.rgb(20, 15), 0x000000u) << "the bar, scaled";
    EXPECT_EQ(r.rgb(20, 25), 0xFF0000u);
    EXPECT_EQ(r.rgb(40, 25), 0xFFFFFFu) << "cut at the box's right";
    EXPECT_EQ(r.rgb(20, 40), 0xFFFFFFu) << "cut at the box's bottom";

    // The cross of an empty box turned so runs between its turned corners: (15, 65) to
    // (65, 5) and (15, 5) to (65, 65).
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    PictureBoxItem* empty = pictureBox(rectPts(10, 10, 60, 70), {});
    empty->rotation = pts(90);
    drawEmptyPictureBox(*device, *empty);
    EXPECT_NE(r.rgb(20, 59), 0xFFFFFFu);
    EXPECT_NE(r.rgb(20, 11), 0xFFFFFFu);
    EXPECT_EQ(r.rgb(20, 18), 0xFFFFFFu) << "not the upright diagonal";

    // Hidden crosses draw nothing.
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    hideEmptyBoxCrosses = 1;
    drawEmptyPictureBox(*device, *empty);
    hideEmptyBoxCrosses = 0;
    EXPECT_EQ(r.rgb(20, 59), 0xFFFFFFu) << "a hidden cross";
}

TEST_F(PictureBoxOnScreen, AClippingPathCutsThePictureInItsOwnCoordinates) {
    const Raster& r = image->raster();
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    // Eight points square at the picture's corner, in its own coordinates.
    pictureBoxParts(box)->pictureBlock = newRectShape(FixedRect{0, 0, pts(8), pts(8)});
    struct Case { uint8_t type; uint32_t inside, outside; const char* why; };
    const Case cases[] = {
        {2, 0xFF0000u, 0xFFFFFFu, "the path group shows only what lies in the path"},
        {3, 0xFF0000u, 0xFFFFFFu, "type 3 too"},
        {4, 0xFF0000u, 0xFFFFFFu, "type 4 too"},
        {5, 0xFF0000u, 0xFFFFFFu, "type 5 too"},
        {8, 0xFF0000u, 0xFFFFFFu, "type 8 too"},
        {9, 0xFF0000u, 0xFFFFFFu, "type 9 too"},
        {0, 0xFF0000u, 0xFF0000u, "the box group ignores the path"},
        {1, 0xFF0000u, 0xFF0000u, "type 1 too"},
        {6, 0xFF0000u, 0xFF0000u, "so does type 6"},
        {7, 0xFF0000u, 0xFF0000u, "and type 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        ContourSpec clip = pictureClippingContour(*box);
        clip.type = c.type;
        setPictureClippingContour(*box, clip);
        drawPictureBoxContents(*device, *box);
        // Below the black bar of the picture's top four rows, in its red quarter.
        EXPECT_EQ(r.rgb(13, 16), c.inside);
        EXPECT_EQ(r.rgb(15, 20), c.outside);
    }
    // At half scale the path halves with the picture.
    content(box).scaleAcross = content(box).scaleDown = pts(0.5);
    ContourSpec clip = pictureClippingContour(*box);
    clip.type = 3;
    setPictureClippingContour(*box, clip);
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(r.rgb(12, 13), 0xFF0000u);
    EXPECT_EQ(r.rgb(16, 13), 0xFFFFFFu) << "past four points";
}

// A picture whose data are neither in memory nor readable from their block, and that has
// no preview, shows the mark's dotted frame stretched over its box on the screen only, and
// not while the content tool drags it; a picture with its data shows no mark.
TEST_F(PictureBoxOnScreen, APictureThatCannotBeShownGetsTheReducedQualityMark) {
    const Raster& r = image->raster();
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    content(box).releaseData();
    content(box).blockNumber = -7;  // a program-store block, and no store is open
    ASSERT_TRUE(content(box).hasPicture());
    ASSERT_NE(pictureDisplayColourInfo(*box), 0);
    struct Probe {
        int32_t x, y;
        bool black;
    };
    // Cells of 3.75 x 3.125 points: dots along the top from the left, along the bottom
    // from the right, down the left on even rows and the right on odd ones.
    const Probe probes[] = {{11, 11, true}, {14, 11, false}, {11, 17, true}, {11, 14, false},
                            {68, 14, true}, {68, 17, false}, {68, 58, true}, {64, 58, false},
                            {35, 40, false}};
    auto drawn = [&](const char* why) {
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        drawPictureBoxContents(*device, *box);
        for (const Probe& p : probes) {
            SCOPED_TRACE(why);
            EXPECT_EQ(r.rgb(p.x, p.y), p.black ? 0u : 0xFFFFFFu) << p.x << ", " << p.y;
        }
    };
    auto blank = [&](const char* why) {
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        drawPictureBoxContents(*device, *box);
        for (const Probe& p : probes) EXPECT_EQ(r.rgb(p.x, p.y), 0xFFFFFFu) << why << " at " << p.x << ", " << p.y;
    };
    drawn("on the screen");
    // The mark is put down over what lies beneath: white under its dots shows black, a
    // colour between them stays.
    image->raster().fillRaw(image->raster().rawOfRgb(0x00C000));
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(r.rgb(11, 11), 0u);
    EXPECT_EQ(r.rgb(35, 40), 0x00C000u);

    view->setCurrentItem(box);
    contentDragActive = 1;
    blank("while dragged");
    contentDragActive = 0;
    drawn("after the drag");
    view->setCurrentItem(nullptr);

    drawingTarget = kDrawToDevice;
    blank("off the screen");
    drawingTarget = kDrawForScreen;

    // With its data the picture is drawn and not marked.
    PictureBoxItem* whole = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    drawPictureBoxContents(*device, *whole);
    EXPECT_EQ(r.rgb(68, 14), 0xFFFFFFu) << "beyond the picture, no mark";

    // An oval box's mark is cut to the oval: its rectangle's corner dot stays clear, the
    // dots along the middle of its edges show.
    box->shapeCode = 9;
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(r.rgb(11, 11), 0xFFFFFFu) << "outside the oval";
    EXPECT_EQ(r.rgb(11, 36), 0u) << "on the oval's left edge";
}

// A picture kept in its file alone whose file went still is the box's picture: drawn on
// the screen as a whole box it shows the reduced-quality mark and no empty box's cross, at
// 100 % and 200 % and turned with its box; output leaves it out and draws no cross. Once
// the file is back, the box is no longer marked.
TEST_F(PictureBoxOnScreen, APictureWhoseFileWentIsMarkedNotCrossed) {
    const Raster& r = image->raster();
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    PictureContent& c = content(box);
    ASSERT_NE(c.pictureRegistry, nullptr);
    if (!c.fileRecord()) c.useFileRecord(c.pictureRegistry->fileTable().addNewRecord(&c));
    ASSERT_NE(c.fileRecord(), nullptr);
    const std::string path = ::testing::TempDir() + "/went.tif";
    std::remove(path.c_str());
    c.fileRecord()->setPath(path.c_str());
    c.fileRecord()->referenceKind = 1;
    c.releaseData();
    c.blockNumber = 0;
    ASSERT_FALSE(c.hasPicture()) << "other code counts it as no picture";
    ASSERT_TRUE(pictureOnlyInMissingFile(*box));
    // With guides shown the screen crosses an empty box.
    view->viewFlags |= kViewGuidesShown;
    RenderCanvas* canvas = device->deviceCanvas();
    auto drawAt = [&](double scale) {
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        canvas->setMatrix({scale, 0, 0, scale, 0, 0});
        drawItemOnDevice(box, *device);
        canvas->setMatrix({1, 0, 0, 1, 0, 0});
    };
    struct Case {
        double scale;
        int32_t dotX, dotY;  // the mark's first dot, at the box's top left
        int32_t centreX, centreY;  // where the cross's diagonals meet
    };
    for (const Case& k : {Case{1, 11, 11, 40, 35}, Case{2, 22, 22, 80, 70}}) {
        SCOPED_TRACE(k.scale);
        drawAt(k.scale);
        EXPECT_EQ(r.rgb(k.dotX, k.dotY), 0u) << "the mark";
        EXPECT_EQ(r.rgb(k.centreX, k.centreY), 0xFFFFFFu) << "no cross";
    }
    // While the content tool drags it, neither mark nor cross is drawn.
    view->setCurrentItem(box);
    contentDragActive = 1;
    drawAt(1);
    contentDragActive = 0;
    view->setCurrentItem(nullptr);
    EXPECT_EQ(r.rgb(11, 11), 0xFFFFFFu) << "no mark while dragged";
    EXPECT_EQ(r.rgb(40, 35), 0xFFFFFFu) << "no cross while dragged";
    // Turned a quarter round about its centre (40, 35), the box reaches down to 65: the
    // mark's dots turn with it into the strip below the upright box.
    box->rotation = pts(90);
    drawAt(1);
    EXPECT_EQ(r.rgb(40, 35), 0xFFFFFFu) << "no cross";
    int32_t dots = 0;
    for (int32_t y = 61; y < 65; ++y)
        for (int32_t x = 16; x < 65; ++x) dots += r.rgb(x, y) == 0u;
    EXPECT_GT(dots, 0) << "the turned mark";
    box->rotation = 0;
    // Output draws neither the picture nor a mark nor a cross.
    drawingTarget = kDrawToDevice;
    drawAt(1);
    drawingTarget = kDrawForScreen;
    int32_t marked = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) marked += r.rgb(x, y) != 0xFFFFFFu;
    EXPECT_EQ(marked, 0) << "output leaves it out";
    // A picture whose file is there is not marked.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("II*", f);
    std::fclose(f);
    EXPECT_FALSE(pictureOnlyInMissingFile(*box));
    // Nor is it an empty box: it is drawn from its file, never crossed.
    EXPECT_TRUE(pictureIsDrawn(*box));
    drawAt(1);
    EXPECT_EQ(r.rgb(40, 35), 0xFFFFFFu) << "no cross for a picture whose file is there";
    std::remove(path.c_str());
    // A box without any picture keeps its cross.
    PictureBoxItem* empty = pictureBox(rectPts(10, 10, 60, 70), {});
    EXPECT_FALSE(pictureOnlyInMissingFile(*empty));
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    drawItemOnDevice(empty, *device);
    EXPECT_NE(r.rgb(40, 35), 0xFFFFFFu) << "the empty box's cross";
}


TEST_F(PictureBoxOnScreen, TheEmptyBoxCrossShowsLightOnADarkBackgroundAndNoneForATracedShape) {
    PictureBoxItem* empty = pictureBox(rectPts(10, 10, 60, 70), {});
    // A background that does not convert (no colour services yet) counts as the paper.
    empty->backgroundColour = 1;
    drawingTarget = kDrawForScreen;
    EXPECT_LT(emptyBoxCrossColour(*empty).red, 5.0);
    // The document has the built-in colours (white 0, black 1, registration 8).
    const BuiltInColoursScope colours(record());
    ASSERT_TRUE(colours.ready);
    const DocumentSwitch current = DocumentSwitch::forId(record().documentId);
    auto grey = [](const CanvasColour& c) { return (c.red + c.green + c.blue) / 3; };
    struct Case {
        const char* what;
        int16_t target;
        int16_t background;
        Fixed shade;
        bool light;
    } cases[] = {
        {"no background, screen", kDrawForScreen, kNoColour, 0x10000, false},
        {"white, screen", kDrawForScreen, 0, 0x10000, false},
        {"black, screen", kDrawForScreen, 1, 0x10000, true},
        {"black at 40 %, screen: the shade is not counted", kDrawForScreen, 1, 0x6666, true},
        {"black at 40 %, off the screen: light enough", 1, 1, 0x6666, false},
        {"black, off the screen", 1, 1, 0x10000, true},
        {"no background, off the screen", 1, kNoColour, 0x10000, false},
        {"a colour the list lacks counts as the paper, screen", kDrawForScreen, 999, 0x10000, false},
        {"a colour the list lacks counts as the paper, off the screen", 1, 999, 0x10000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawingTarget = c.target;
        empty->backgroundColour = c.background;
        empty->backgroundShade = c.shade;
        const double g = grey(emptyBoxCrossColour(*empty));
        if (c.light)
            EXPECT_GT(g, c.target == kDrawForScreen ? 254.0 : 250.0) << "shade 0 on the screen, 1 % off it";
        else
            EXPECT_LT(g, 5.0);
    }
    // A runaround that traces the box's shape leaves it without a cross.
    drawingTarget = kDrawForScreen;
    empty->backgroundColour = kNoColour;
    const Raster& r = image->raster();
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    ContourSpec traced = itemRunaroundContour(*empty);
    traced.type = 5;
    traced.flags = 0x5;
    setItemRunaroundContour(*empty, traced);
    drawEmptyPictureBox(*device, *empty);
    EXPECT_EQ(r.rgb(40, 35), 0xFFFFFFu) << "on the diagonal";
    traced.flags = 0x1;
    setItemRunaroundContour(*empty, traced);
    drawEmptyPictureBox(*device, *empty);
    EXPECT_NE(r.rgb(40, 35), 0xFFFFFFu) << "without path flag 2 the cross is drawn";
}

// What hook 267's handler saw, and whether it draws.
ContentDrawHookBlock seenBlock{};
int32_t hookCalls = 0;
uint8_t moduleDraws = 0;
int32_t drawPictureModule(void* block) {
    auto* b = static_cast<ContentDrawHookBlock*>(block);
    seenBlock = *b;
    ++hookCalls;
    b->drawn = moduleDraws;
    return 0;
}

TEST_F(PictureBoxOnScreen, AModuleMayDrawThePictureThroughHook267) {
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    const Raster& r = image->raster();
    const uint32_t white = 0xFFFFFF;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookDrawPictureContent, drawPictureModule, 1, 100, &handle), 0);
    view->scale = 0x20000;
    struct Case {
        const char* what;
        uint8_t draws;
        bool ready;
        int32_t block;
        int32_t calls;
        bool pictureDrawn;
    } cases[] = {
        {"the module draws it", 1, true, 0, 1, false},
        {"the module leaves it", 0, true, 0, 1, true},
        {"a picture that is not ready: not offered", 1, false, 0, 0, false},
        {"data left in its block: no data to offer", 1, false, -3, 0, false},
    };
    // A picture coloured for the display (any picture colour) is offered all the same.
    content(box).colourSub.colour = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        image->raster().fillRaw(image->raster().rawOfRgb(white));
        hookCalls = 0;
        moduleDraws = c.draws;
        Handle data = content(box).data;
        if (!c.ready) content(box).data = Handle();
        content(box).blockNumber = c.block;
        drawPictureBoxContents(*device, *box);
        content(box).data = data;
        content(box).blockNumber = 0;
        EXPECT_EQ(hookCalls, c.calls);
        EXPECT_EQ(r.rgb(15, 20) != white, c.pictureDrawn);
    }
    content(box).colourSub.colour = 0;
    // The block names the box and its data, the view scale and the picture's pixels there.
    EXPECT_EQ(ObjectFromRef(seenBlock.box), static_cast<void*>(box));
    EXPECT_EQ(seenBlock.data, content(box).data.ref());
    const Fixed scale = seenBlock.viewScale;
    EXPECT_EQ(scale, 0x20000);
    IntRect want{};
    picturePixelRect(*box, &want, 0x20000);
    const int16_t left = seenBlock.screenRect.left, right = seenBlock.screenRect.right;
    EXPECT_EQ(left, want.left);
    EXPECT_EQ(right, want.right);
    EXPECT_EQ(seenBlock.colouring, 0) << "a 24-bit picture keeps its own colours";
    unregisterHookHandler(kHookDrawPictureContent, handle);
}


// What a module saw of the drawing in progress when it was offered the picture.
struct DrawingSeen {
    uint8_t drawing = 0;
    Fixed scale = 0;
    IntRect rect{};
} drawingSeen;
int32_t watchDrawingModule(void*) {
    drawingSeen = {drawingPicture, currentDrawingScale, pictureScreenRectGlobal};
    return 0;
}

// The entry of the item drawing: the picture drawn with its drawing state set for the
// call alone, its rectangle at the view scale; left out of an output that prints no
// pictures (print flags bits 22 and 23 at 0), drawn in the others.
TEST_F(PictureBoxOnScreen, TheEntryDrawsThePictureWithItsStateAndLeavesItOutOfOutputWithoutPictures) {
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookDrawPictureContent, watchDrawingModule, 1, 100, &handle), 0);
    struct Unregister {
        uint16_t h;
        ~Unregister() { unregisterHookHandler(kHookDrawPictureContent, h); }
    } unregister{handle};
    view->scale = 0x20000;
    drawPictureBoxContents(*device, *box);
    EXPECT_EQ(drawingSeen.drawing, 1);
    EXPECT_EQ(drawingSeen.scale, 0x20000);
    IntRect want{};
    picturePixelRect(*box, &want, 0x20000);
    EXPECT_EQ(drawingSeen.rect.left, want.left);
    EXPECT_EQ(drawingSeen.rect.bottom, want.bottom);
    EXPECT_EQ(drawingPicture, 0) << "cleared after the drawing";
    EXPECT_EQ(currentDrawingScale, 0x10000) << "put back";

    // The drawing rectangle: the picture's pixels for a plain box, the bounds of the
    // transformed extent for a turned one (a 40 x 30 picture turned 90 degrees stands 30
    // wide and 40 high), a side turned inside out held at 0x7FFF.
    IntRect r{};
    pictureDrawRect(view.get(), *box, &r);
    EXPECT_EQ(r.right - r.left, 80);
    EXPECT_EQ(r.bottom - r.top, 60);
    PictureBoxItem* turned = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    content(turned).pictureAngle = pts(90);
    pictureDrawRect(view.get(), *turned, &r);
    EXPECT_NEAR(r.right - r.left, 60, 1);
    EXPECT_NEAR(r.bottom - r.top, 80, 1);
    pictureDrawRect(nullptr, *turned, &r);
    EXPECT_NEAR(r.bottom - r.top, 40, 1) << "full size without a view";
    content(box).scaleAcross = -pts(1);
    pictureDrawRect(view.get(), *box, &r);
    EXPECT_EQ(r.right, 0x7FFF);
    content(box).scaleAcross = pts(1);

    // Every way of drawing leaves the canvas as it found it: its saved states and matrix.
    {
        RenderCanvas* canvas = device->deviceCanvas();
        ASSERT_NE(canvas, nullptr);
        PictureBoxItem* skewed = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
        skewed->skew = pts(20);
        skewed->flipVertical = 1;
        PictureBoxItem* placeholder = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
        placeholder->pictureFlags |= kPictureBoundsOnly;
        PictureBoxItem* empty = pictureBox(rectPts(10, 10, 60, 70), {});
        PictureBoxItem* unshown = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
        canvas->translate(3, 4);
        const int32_t depth = canvas->saveDepth();
        const CanvasMatrix matrix = canvas->matrix();
        const Handle unshownData = content(unshown).data;
        for (PictureBoxItem* each : {box, turned, skewed, placeholder, unshown}) {
            if (each == unshown) content(unshown).data = Handle();
            drawPictureBoxContents(*device, *each);
            content(unshown).data = unshownData;
            EXPECT_EQ(canvas->saveDepth(), depth);
            EXPECT_EQ(canvas->matrix().tx, matrix.tx);
            EXPECT_EQ(canvas->matrix().a, matrix.a);
            EXPECT_EQ(drawingPicture, 0);
        }
        drawEmptyPictureBox(*device, *empty);
        drawReducedQualityMark(*device, *box);
        EXPECT_EQ(canvas->saveDepth(), depth);
        EXPECT_EQ(canvas->matrix().ty, matrix.ty);
        canvas->translate(-3, -4);
    }

    // Output: mode 0 prints no pictures; modes 1 to 3 and no set-up at all draw them.
    view->scale = 0x10000;
    const Raster& raster = image->raster();
    PrintSettings settings{};
    OutputSetup setup;
    setup.printSettings = &settings;
    const DrawingTargetScope target(kDrawToDevice);
    for (const auto& [mode, drawn] : {std::pair{-1, true}, {0, false}, {1, true}, {3, true}}) {
        SCOPED_TRACE(mode);
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        if (mode >= 0) {
            settings.outputFlags = uint32_t(mode) << 22;
            pushOutputSetup(&setup);
        }
        EXPECT_EQ(pictureOutputMode(currentOutputSetup()), mode);
        drawPictureBoxContents(*device, *box);
        if (mode >= 0) popOutputSetup(&setup);
        EXPECT_EQ(raster.rgb(15, 20) != 0xFFFFFFu, drawn);
    }
}

// What the picture-region hooks saw.
struct RegionHookLog {
    int32_t shownAsks = 0, before = 0, after = 0, regions = 0;
    uint8_t shownAnswer = 1, secondAnswer = 0, moduleDraws = 0;
    uint32_t lastRegion = 0;
    const void* afterDevice = nullptr;
    const void* askedView = nullptr;
    uint16_t lastSelected = 0;
    bool regionHadSelection = false;
} regionLog;
int32_t regionsShownHook(void* block) {
    auto* b = static_cast<PictureRegionsShownBlock*>(block);
    ++regionLog.shownAsks;
    regionLog.askedView = ObjectFromRef(b->view);
    b->answer = regionLog.shownAnswer, b->secondAnswer = regionLog.secondAnswer;
    return 0;
}
int32_t beforeRegionsHook(void*) { return ++regionLog.before, 0; }
int32_t afterRegionsHook(void* block) {
    regionLog.afterDevice = ObjectFromRef(static_cast<AfterPictureRegionsBlock*>(block)->device);
    return ++regionLog.after, 0;
}
int32_t regionHook(void* block) {
    auto* b = static_cast<PictureRegionBlock*>(block);
    ++regionLog.regions;
    regionLog.lastRegion = b->regionId, regionLog.lastSelected = b->selected;
    regionLog.regionHadSelection = contourCount(Handle::fromRef(b->selection)) > 0;
    b->drawn = regionLog.moduleDraws;
    return 0;
}

// A pixel of a region's green stroke at x or just before it (the pen lies across the
// pixel edge).
bool strokeAt(const Raster& r, int32_t x, int32_t y) {
    for (int32_t px : {x - 1, x}) {
        const uint32_t c = r.rgb(px, y);
        if (int32_t(c >> 8 & 0xFF) - int32_t(c >> 16 & 0xFF) > 64 && (c & 0xFF) < 0xC0) return true;
    }
    return false;
}

// A region list of rectangles in the picture's own coordinates, each owned by the program.
Handle regionList(uint32_t selected, const std::vector<std::pair<uint32_t, FixedRect>>& regions, uint16_t count) {
    Handle list = HandleNewClear(int32_t(sizeof(PictureRegionListHead) + regions.size() * sizeof(PictureRegionEntry)));
    auto* head = HandleAs<PictureRegionListHead>(list);
    head->selectedRegion = selected, head->count = count;
    auto* entry = reinterpret_cast<PictureRegionEntry*>(*list + sizeof(PictureRegionListHead));
    for (const auto& [id, r] : regions) {
        entry->moduleId = moduleIdOf("VKVT");
        entry->regionId = id;
        entry->colour[1] = 0xFFFF;  // green
        entry->shape = newRectShape(r).ref();
        ++entry;
    }
    return list;
}

TEST_F(PictureBoxOnScreen, RegionsOfModulesAreStrokedOverThePictureWhereItLies) {
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 90, 90), quadrantPicture());
    const Raster& r = image->raster();
    const uint32_t white = 0xFFFFFF;
    // The regions alone are drawn here, on white.
    uint16_t handles[4] = {};
    ASSERT_EQ(registerHookHandler(kHookPictureRegionsShown, regionsShownHook, 1, 100, &handles[0]), 0);
    ASSERT_EQ(registerHookHandler(kHookBeforePictureRegions, beforeRegionsHook, 1, 100, &handles[1]), 0);
    ASSERT_EQ(registerHookHandler(kHookAfterPictureRegions, afterRegionsHook, 1, 100, &handles[2]), 0);
    ASSERT_EQ(registerHookHandler(kHookPictureRegion, regionHook, 1, 100, &handles[3]), 0);
    // Region 7 covers picture points 10 to 30; region 9, selected, 40 to 50.
    attachPictureRegions(*box, regionList(9, {{7, rectPts(10, 10, 30, 30)}, {9, rectPts(40, 40, 50, 50)}}, 2));
    FixedRect at;
    pictureBoundsOfBox(*box, &at);
    const int32_t ox = at.left >> 16, oy = at.top >> 16;

    struct Case {
        const char* what;
        Fixed scale;
        uint8_t shown;
        bool current, locked;
        int32_t asks, regions;
        bool stroked;
        int32_t edge;  // the stroked edge of region 7 on the page, from the picture's origin
    } cases[] = {
        {"shown at full size", 0x10000, 1, false, false, 1, 2, true, 10},
        {"scaled twice: the region moves with the picture", 0x20000, 1, false, false, 1, 2, true, 20},
        {"hook 374 answers 0: nothing", 0x10000, 0, false, false, 1, 0, false, 10},
        {"the current item draws without asking", 0x10000, 0, true, false, 0, 2, true, 10},
        {"a locked box draws none", 0x10000, 1, false, true, 0, 0, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        image->raster().fillRaw(image->raster().rawOfRgb(white));
        regionLog = RegionHookLog{};
        regionLog.shownAnswer = c.shown;
        content(box).scaleAcross = content(box).scaleDown = c.scale;
        view->setCurrentItem(c.current ? box : nullptr);
        box->editLock.registry.setLocked(c.locked);
        drawPictureRegions(*device, *box);
        box->editLock.registry.setLocked(false);
        EXPECT_EQ(regionLog.shownAsks, c.asks);
        EXPECT_EQ(regionLog.regions, c.regions);
        EXPECT_EQ(regionLog.before, c.regions ? 1 : 0);
        EXPECT_EQ(regionLog.after, c.regions ? 1 : 0);
        const int32_t mid = c.edge * 2;  // halfway along region 7's side
        EXPECT_EQ(strokeAt(r, ox + c.edge, oy + mid), c.stroked) << "region 7's left side";
        EXPECT_EQ(r.rgb(ox + c.edge + 5, oy + mid), white) << "a region is stroked, not filled";
        // The selected region is left to its module.
        if (c.scale == 0x10000) {
            EXPECT_FALSE(strokeAt(r, ox + 40, oy + 45)) << "region 9 not stroked";
        }
    }
    view->setCurrentItem(nullptr);
    content(box).scaleAcross = content(box).scaleDown = 0x10000;
    // The hooks' blocks name the view, the regions in order and the device.
    regionLog = RegionHookLog{};
    drawPictureRegions(*device, *box);
    EXPECT_EQ(regionLog.askedView, static_cast<const void*>(view.get()));
    EXPECT_EQ(regionLog.lastRegion, 9u);
    EXPECT_EQ(regionLog.lastSelected, 1);
    EXPECT_EQ(regionLog.afterDevice, static_cast<const void*>(device.get()));

    // The selection's part of a region is filled on the screen unless its module drew it.
    attachPictureSelectionShape(*box, newRectShape(FixedRect{at.left + pts(20), at.top + pts(20), at.left + pts(60),
                                                             at.top + pts(60)}));
    for (uint8_t draws : {0, 1}) {
        SCOPED_TRACE(draws ? "the module drew it" : "the program fills it");
        image->raster().fillRaw(image->raster().rawOfRgb(white));
        regionLog = RegionHookLog{};
        regionLog.moduleDraws = draws;
        drawPictureRegions(*device, *box);
        EXPECT_TRUE(regionLog.regionHadSelection);
        EXPECT_EQ(r.rgb(ox + 25, oy + 25) != white, draws == 0) << "inside region 7 and the selection";
        EXPECT_EQ(r.rgb(ox + 15, oy + 15), white) << "inside region 7 only";
    }
    // Off the screen the selection is not shown.
    {
        image->raster().fillRaw(image->raster().rawOfRgb(white));
        const DrawingTargetScope offscreen(kDrawOffscreen);
        drawPictureRegions(*device, *box);
        EXPECT_EQ(r.rgb(ox + 25, oy + 25), white);
        EXPECT_TRUE(strokeAt(r, ox + 10, oy + 20));
    }

    // A list whose count runs past its block is not read; the after hook still hears.
    attachPictureRegions(*box, regionList(0, {{7, rectPts(10, 10, 30, 30)}}, 0xFFFF));
    image->raster().fillRaw(image->raster().rawOfRgb(white));
    regionLog = RegionHookLog{};
    drawPictureRegions(*device, *box);
    EXPECT_EQ(regionLog.regions, 0);
    EXPECT_EQ(regionLog.before, 0);
    EXPECT_EQ(regionLog.after, 1);
    EXPECT_FALSE(strokeAt(r, ox + 10, oy + 20));
    Handle none;
    EXPECT_NE(PictureRegionsOpen(*box, &none), 0);
    detachPictureRegions(*box);
    EXPECT_NE(PictureRegionsOpen(*box, &none), 0);
    EXPECT_FALSE(PictureSelectionShape(*box));
    // A box that goes lets go of its regions.
    {
        auto* gone = new PictureBoxItem();
        Handle list = regionList(0, {{7, rectPts(10, 10, 30, 30)}}, 1);
        attachPictureRegions(*gone, list);
        Handle opened;
        EXPECT_EQ(PictureRegionsOpen(*gone, &opened), 0);
        EXPECT_EQ(opened, list);
        PictureRegionsRelease(*gone, opened);
        const Handle shape = Handle::fromRef(
            reinterpret_cast<const PictureRegionEntry*>(*list + sizeof(PictureRegionListHead))->shape);
        // A shape block too short to be a shape is never drawn, but goes with the list.
        Handle damaged = HandleNewClear(3);
        attachPictureRegions(*gone, regionList(0, {{7, rectPts(10, 10, 30, 30)}}, 1));
        Handle second;
        ASSERT_EQ(PictureRegionsOpen(*gone, &second), 0);
        EXPECT_FALSE(HandleIsValid(list)) << "a replaced list goes";
        EXPECT_FALSE(HandleIsValid(shape)) << "with the shapes it names";
        auto* entry = reinterpret_cast<PictureRegionEntry*>(*second + sizeof(PictureRegionListHead));
        HandleDispose(Handle::fromRef(entry->shape));
        entry->shape = damaged.ref();
        PictureRegionsRelease(*gone, second);
        delete gone;
        EXPECT_FALSE(HandleIsValid(second));
        EXPECT_FALSE(HandleIsValid(damaged)) << "a damaged shape goes with its list";
    }
    for (int16_t hook : {kHookPictureRegionsShown, kHookBeforePictureRegions, kHookAfterPictureRegions,
                         kHookPictureRegion})
        unregisterHookHandler(hook, handles[hook - kHookBeforePictureRegions]);
}

TEST_F(PictureBoxOnScreen, RegionsFollowAPictureTurnedWithItsBoxAndAskNothingWithoutHandlers) {
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 90, 90), quadrantPicture());
    const Raster& r = image->raster();
    attachPictureRegions(*box, regionList(0, {{3, rectPts(0, 0, 10, 20)}}, 1));
    // Without hook 374's handlers a box that is not current shows no regions.
    drawPictureRegions(*device, *box);
    FixedRect at;
    pictureBoundsOfBox(*box, &at);
    const int32_t ox = at.left >> 16, oy = at.top >> 16;
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    drawPictureRegions(*device, *box);
    EXPECT_FALSE(strokeAt(r, ox + 10, oy + 10));
    // The current item shows them: a 20 x 10 rectangle along the picture's top; turned
    // half round about the picture's centre (20, 15 from its origin), along its bottom.
    view->setCurrentItem(box);
    drawPictureRegions(*device, *box);
    EXPECT_TRUE(strokeAt(r, ox + 10, oy + 10)) << "the bottom side, upright";
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    content(box).pictureAngle = pts(180);
    drawPictureRegions(*device, *box);
    EXPECT_FALSE(strokeAt(r, ox + 10, oy + 10));
    EXPECT_TRUE(strokeAt(r, ox + 30, oy + 20)) << "the turned bottom side, now lower";
    // A picture at zero scale shows no regions, and the canvas draws on after it; so does one
    // pushed to the largest offsets.
    for (const auto& [what, scale, offset] : {std::tuple{"zero scale", Fixed(0), Fixed(0)},
                                              std::tuple{"the largest offsets", Fixed(0x10000), Fixed(0x7FFF0000)}}) {
        SCOPED_TRACE(what);
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        content(box).pictureAngle = 0;
        content(box).scaleAcross = content(box).scaleDown = scale;
        content(box).offsetAcross = content(box).offsetDown = offset;
        drawPictureBoxContents(*device, *box);
        drawPictureRegions(*device, *box);
        EXPECT_FALSE(strokeAt(r, ox + 10, oy + 10));
        content(box).scaleAcross = content(box).scaleDown = 0x10000;
        content(box).offsetAcross = content(box).offsetDown = 0;
        drawPictureRegions(*device, *box);
        EXPECT_TRUE(strokeAt(r, ox + 10, oy + 10)) << "drawn again afterwards";
    }
    // Through the device's visit the regions come after the picture.
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    content(box).pictureAngle = 0;
    drawItemOnDevice(box, *device);
    // The pen lies across a pixel edge, so each row beside it is half covered.
    EXPECT_TRUE(r.rgb(ox + 10, oy + 9) != 0xFF0000u && r.rgb(ox + 10, oy + 10) != 0xFF0000u)
        << "stroked over the red quarter";
    EXPECT_EQ(r.rgb(ox + 10, oy + 7), 0xFF0000u) << "the red quarter beside the stroke";
    EXPECT_EQ(r.rgb(ox + 10, oy + 20), 0x0000FFu) << "the picture itself";
    EXPECT_EQ(r.rgb(ox + 5, oy + 2), 0x000000u) << "the picture's bar inside the region";
    // The regions are the modules' editing marks: an image or output of the page has none.
    // (Without hook 374's handlers a box that is not current shows none: the drawing to match.)
    for (int16_t target : {kDrawOffscreen, kDrawToDevice, int16_t(1)}) {
        SCOPED_TRACE(target);
        const DrawingTargetScope off(target);
        std::vector<uint32_t> drawn[2];
        for (bool current : {false, true}) {
            view->setCurrentItem(current ? box : nullptr);
            image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
            drawItemOnDevice(box, *device);
            for (int32_t y = 0; y < r.height(); ++y)
                for (int32_t x = 0; x < r.width(); ++x) drawn[current].push_back(r.rgb(x, y));
        }
        EXPECT_EQ(drawn[0], drawn[1]);
    }
    view->setCurrentItem(nullptr);
    detachPictureRegions(*box);
}


// A picture file record of a type and name, used by the box's content; the table keeps it.
struct LinkedFile {
    PictureFileTable table{nullptr};
    PictureFileRecord* link(PictureContent& content, uint32_t type, const char* name) {
        PictureFileRecord* record = table.addNewRecord(nullptr);
        record->fileType = type;
        std::snprintf(record->path, sizeof record->path, "/pictures/%s", name);
        content.useFileRecord(record);
        table.removeUser(record, nullptr);
        return record;
    }
    ~LinkedFile() { deleteTableRecords(table); }
};

TEST_F(PictureBoxContents, AnImageDeviceRedrawsAPictureAtTheResolutionItsKindAndImageGive) {
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 60, 70), quadrantPicture());
    PictureBoxItem* empty = pictureBox(rectPts(10, 80, 60, 150), {});
    LinkedFile files;
    struct Case {
        const char* what;
        uint32_t type;
        const char* name;
        int64_t width, height;
        uint32_t options;
        FourCharCode space;
        int32_t limit, want;
    } cases[] = {
        {"a PDF into 3000 pixels is redrawn at the limit", kPdfFileType, "a.pdf", 3000, 10, 0x4, fourCC("VDSP"), 576, 576},
        {"a TIFF at the number its name holds", kTiffFileType, "scan300.tif", 3000, 10, 0x4, fourCC("VDSP"), 576, 300},
        {"a PDF held at a larger side of 200", kPdfFileType, "a.pdf", 120, 200, 0x4, fourCC("VDSP"), 576, 200},
        {"a TIFF held at 200 too", kTiffFileType, "scan300.tif", 200, 50, 0x4, fourCC("VDSP"), 576, 200},
        {"an EPS whose information cannot be read counts as plain", kEpsfFileType, "a.eps", 3000, 10, 0x4,
         fourCC("VDSP"), 1200, 1200},
        {"a name without digits gives 0", kTiffFileType, "scan.tif", 3000, 10, 0x4, fourCC("VDSP"), 576, 0},
        {"the largest 16-bit name number, held at the side", kTiffFileType, "p99999999.tif", 4000, 10, 0x4,
         fourCC("VDSP"), 576, 4000},
        {"the display space without option 0x4: not redrawn", kPdfFileType, "a.pdf", 3000, 10, 0, fourCC("VDSP"),
         576, -1},
        {"another colour space redraws without the option", kPdfFileType, "a.pdf", 3000, 10, 0, fourCC("CMYK"),
         576, 576},
        {"option 0x1 draws no contents", kPdfFileType, "a.pdf", 3000, 10, 0x5, fourCC("VDSP"), 576, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.link(content(box), c.type, c.name);
        auto surface = ImageSurface::create(c.width, c.height);
        ImageRenderDevice device(surface.get(), nullptr);
        device.deviceOptions = c.options, device.deviceColourSpace = c.space, device.resolutionLimit = c.limit;
        EXPECT_EQ(pictureRedrawResolution(device, *box), c.want);
        EXPECT_EQ(pictureRedrawResolution(device, *empty), -1) << "no picture";
    }
    // Without a file there is nothing to take a resolution from.
    content(box).useFileRecord(nullptr);
    auto surface = ImageSurface::create(300, 300);
    ImageRenderDevice device(surface.get(), nullptr);
    device.deviceOptions = 0x4;
    EXPECT_EQ(pictureRedrawResolution(device, *box), -1);
}

// What hook 267 saw while an image device drew the picture.
struct RedrawSeen {
    int32_t calls = 0, imageWidth = 0;
    uint16_t resolution = 0;
    FourCharCode space = 0;
} redrawSeen;
PictureContent* redrawContent = nullptr;
int32_t watchRedraw(void*) {
    ++redrawSeen.calls;
    redrawSeen.resolution = preferenceWord(appPreferences(), kPrefPicturePreviewResolution);
    currentColourSpace(&redrawSeen.space);
    redrawSeen.imageWidth = redrawContent->shownImage ? redrawContent->shownImage->width() : 0;
    return 0;
}

TEST_F(PictureBoxContents, ARedrawnPictureIsMadeAgainUncutAndTheKeptImageAndPreferenceComeBack) {
    // 2,000 x 1,000 pixels of 24 bits: 8,000,000 bytes at four a pixel, cut at 72 dpi.
    Bytes big = dibHeader(2000, 1000, 24, 0);
    big.resize(big.size() + size_t(2000) * 3 * 1000, 0x80);
    PictureBoxItem* box = pictureBox(rectPts(0, 0, 100, 100), big);
    LinkedFile files;
    files.link(content(box), kTiffFileType, "scan300.tif");
    const Handle savedPreferences = appPreferences();
    Handle preferences = HandleNewClear(kAppPreferencesSize);
    setAppPreferences(preferences);
    redrawContent = &content(box);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookDrawPictureContent, watchRedraw, 1, 100, &handle), 0);
    auto surface = ImageSurface::create(400, 400);
    struct Case {
        const char* what;
        uint32_t options;
        uint16_t resolution;
        int32_t width;
    } cases[] = {
        {"the kept image, cut to 1619 pixels", 0, 0, 1619},
        {"redrawn at 300: all 2000 pixels", 0x4, 300, 2000},
    };
    // The program's colour spaces as start-up leaves them: the display alone.
    startColourSpaceStack();
    const FourCharCode before = [] { FourCharCode c = 0; currentColourSpace(&c); return c; }();
    const std::shared_ptr<const Raster> kept = content(box).shownImage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageRenderDevice device(surface.get(), nullptr);
        device.deviceOptions = c.options;
        device.deviceColourSpace = fourCC("VDSP");
        const DrawingTargetScope offscreen(kDrawOffscreen);
        redrawSeen = RedrawSeen{};
        drawItemOnDevice(box, device);
        EXPECT_EQ(redrawSeen.calls, 1);
        EXPECT_EQ(redrawSeen.resolution, c.resolution);
        EXPECT_EQ(redrawSeen.imageWidth, c.width);
        if (c.options) {
            EXPECT_EQ(redrawSeen.space, fourCC("VDSP")) << "drawn in the device's colour space";
        }
        EXPECT_EQ(preferenceWord(preferences, kPrefPicturePreviewResolution), 0) << "the preference comes back";
        FourCharCode after = 0;
        currentColourSpace(&after);
        EXPECT_EQ(after, before) << "the colour space is popped";
        ASSERT_TRUE(content(box).shownImage);
        EXPECT_EQ(content(box).shownImage->width(), 1619) << "the kept image comes back";
    }
    EXPECT_TRUE(kept == nullptr || kept == content(box).shownImage);
    clearColourSpaceStack();
    unregisterHookHandler(kHookDrawPictureContent, handle);
    redrawContent = nullptr;
    setAppPreferences(savedPreferences);
    HandleDispose(preferences);
}

}  // namespace

// Pictures of one bit, and grey ones in a box that colours grey pictures, take the picture
// colour for black and the background for white; colour pictures and grey ones in other
// boxes keep their own; the image is made again when a colour changes.
TEST_F(PictureBoxOnScreen, BilevelAndColouredGreyPicturesTakeThePictureColourAndTheBackground) {
    const BuiltInColoursScope colours(record());  // white 0, black 1
    ASSERT_TRUE(colours.ready);
    const DocumentSwitch current = DocumentSwitch::forId(record().documentId);
    const Raster& r = image->raster();
    auto grey = [](uint32_t rgb) { return int32_t(rgb >> 16 & 0xFF); };
    struct Case {
        const char* what;
        Bytes (*picture)();
        uint8_t kindByte;
        Fixed inkShade;
        int16_t background;
        int32_t dark, light;  // red level of a black and a white pixel, +-3
    } cases[] = {
        {"one bit, black ink at half shade, no background", checks1, 0, 0x8000, kNoColour, 128, 255},
        {"one bit over a black background: white takes it", checks1, 0, 0x10000, 1, 0, 0},
        {"one bit, ink at shade 0: both white", checks1, 0, 0, kNoColour, 255, 255},
        {"grey, colouring on: black at half shade, level 224 between it and white", bandsRle8, 1, 0x8000, kNoColour,
         128, 240},
        {"grey, colouring off: its own levels", bandsRle8, 0, 0x8000, 1, 0, 224},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBoxItem* box = pictureBox(rectPts(10, 10, 90, 90), c.picture());
        box->pictureKindByte = c.kindByte;
        content(box).colourSub.colour = 1;
        content(box).colourSub.shade = c.inkShade;
        box->backgroundColour = c.background;
        box->backgroundShade = 0x10000;
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        drawPictureBoxContents(*device, *box);
        FixedRect at;
        pictureBoundsOfBox(*box, &at);
        const int32_t ox = at.left >> 16, oy = at.top >> 16;
        // The checks: black at (1, 1), white at (5, 1). The bands: black at (1, 5), light
        // (index 224) at (30, 5).
        const bool checks = c.picture == checks1;
        const uint32_t dark = checks ? r.rgb(ox + 1, oy + 1) : r.rgb(ox + 1, oy + 5);
        const uint32_t light = checks ? r.rgb(ox + 5, oy + 1) : r.rgb(ox + 30, oy + 5);
        EXPECT_NEAR(grey(dark), c.dark, 3);
        EXPECT_NEAR(grey(light), c.light, 3);
        // A change of the colour draws the picture again in the new one.
        content(box).colourSub.shade = 0x10000;
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        drawPictureBoxContents(*device, *box);
        const uint32_t again = checks ? r.rgb(ox + 1, oy + 1) : r.rgb(ox + 1, oy + 5);
        EXPECT_NEAR(grey(again), 0, 3) << "black at full shade";
    }
    // A 24-bit picture keeps its colours whatever the box says.
    PictureBoxItem* colour = pictureBox(rectPts(10, 10, 90, 90), quadrantPicture());
    content(colour).colourSub.colour = 1;
    content(colour).colourSub.shade = 0x8000;
    colour->backgroundColour = 1;
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    drawPictureBoxContents(*device, *colour);
    FixedRect at;
    pictureBoundsOfBox(*colour, &at);
    EXPECT_EQ(r.rgb((at.left >> 16) + 5, (at.top >> 16) + 10), 0xFF0000u);
}

// The colour table mixes the two colours by each entry's level, at the edges exactly.
TEST(ImageColourTable, EntriesMixTheFirstColourIntoTheSecondByTheirLevel) {
    Raster indexed(4, 1, 8);
    indexed.palette() = {0x000000, 0x808080, 0xFFFFFF, 0xFF0000};
    const uint16_t red[3] = {0xFFFF, 0, 0}, blue[3] = {0, 0, 0xFFFF};
    colouriseImageColourTable(indexed, red, blue);
    ASSERT_EQ(indexed.palette().size(), 4u);
    EXPECT_EQ(indexed.palette()[0], 0xFF0000u) << "black takes the first colour";
    EXPECT_EQ(indexed.palette()[1], 0x7F0080u) << "half way";
    EXPECT_EQ(indexed.palette()[2], 0x0000FFu) << "white takes the second";
    EXPECT_EQ(indexed.palette()[3], 0x0000FFu) << "the first byte alone is read";
    const uint16_t black[3] = {0, 0, 0}, white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    Raster ramp(256, 1, 8);
    ramp.palette().assign(256, 0);
    for (uint32_t k = 0; k < 256; ++k) ramp.palette()[k] = k * 0x010101u;
    colouriseImageColourTable(ramp, black, white);
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(ramp.palette()[k], k * 0x010101u) << "black to white is the identity";
    Raster direct(2, 2, 32);
    colouriseImageColourTable(direct, red, blue);
    EXPECT_TRUE(direct.palette().empty()) << "an image without a table is left";
}


namespace {

int32_t showRegions(void* block) {
    static_cast<PictureRegionsShownBlock*>(block)->answer = 1;
    return 0;
}

// Through the render pass into a PNG: a bilevel picture in black at half shade over a black
// background, a grey one coloured in half black, and turned and scaled pictures with a
// module's regions stroked over them, compared with a reference a person has looked at.
TEST_F(PictureBoxContents, ColouredPicturesMatchTheReferenceAndTheRenderPassLeavesModuleRegionsOut) {
    const BuiltInColoursScope colours(record());
    ASSERT_TRUE(colours.ready);
    const DocumentSwitch current = DocumentSwitch::forId(record().documentId);
    PictureBoxItem* bits = pictureBox(rectPts(10, 10, 60, 70), checks1());
    content(bits).colourSub = {1, 0, 0x8000};
    bits->backgroundColour = 1, bits->backgroundShade = 0x10000;
    PictureBoxItem* grey = pictureBox(rectPts(10, 80, 60, 150), bandsRle8());
    grey->pictureKindByte = 1;
    content(grey).colourSub = {1, 0, 0x8000};
    PictureBoxItem* turned = pictureBox(rectPts(10, 160, 60, 220), quadrantPicture());
    content(turned).pictureAngle = pts(30), content(turned).offsetAcross = pts(10), content(turned).offsetDown = pts(10);
    PictureBoxItem* scaled = pictureBox(rectPts(10, 230, 60, 290), quadrantPicture());
    content(scaled).scaleAcross = content(scaled).scaleDown = pts(0.75);
    for (PictureBoxItem* box : {turned, scaled})
        attachPictureRegions(*box, regionList(0, {{1, rectPts(6, 4, 14, 16)}, {2, rectPts(18, 22, 26, 36)}}, 2));
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPictureRegionsShown, showRegions, 1, 100, &handle), 0);
    std::unique_ptr<ImageSurface> out = render(300, 70);
    unregisterHookHandler(kHookPictureRegionsShown, handle);
    ASSERT_TRUE(out);
    // The regions are marks of the screen: the image shows the pictures alone.
    expectNearReferenceSheet(out->raster(), "coloured_pictures_without_regions.png");
}

}  // namespace

// Handlers of a module that changes the box's regions while they are walked.
struct RegionMeddling {
    enum What { replaceList, removeList, disposeShape, countPastBlock, shrinkList, countPastBlockBefore, removeBefore };
    PictureBoxItem* box = nullptr;
    What what = replaceList;
    int32_t calls = 0;
};
RegionMeddling meddling;
int32_t meddlingRegionHook(void* block) {
    auto* b = static_cast<PictureRegionBlock*>(block);
    ++meddling.calls;
    Handle list;
    switch (meddling.what) {
        case RegionMeddling::replaceList:
            attachPictureRegions(*meddling.box, regionList(0, {{5, rectPts(0, 0, 5, 5)}}, 1));
            break;
        case RegionMeddling::removeList: detachPictureRegions(*meddling.box); break;
        case RegionMeddling::disposeShape: HandleDispose(Handle::fromRef(b->shape)); break;
        case RegionMeddling::countPastBlock:
            if (PictureRegionsOpen(*meddling.box, &list) == 0) {
                HandleAs<PictureRegionListHead>(list)->count = 0xFFFF;
                PictureRegionsRelease(*meddling.box, list);
            }
            break;
        case RegionMeddling::shrinkList:
            if (PictureRegionsOpen(*meddling.box, &list) == 0) {
                // The module lets go of the shapes it cuts off.
                auto* entries = reinterpret_cast<PictureRegionEntry*>(*list + sizeof(PictureRegionListHead));
                for (uint16_t i = 0; i < HandleAs<PictureRegionListHead>(list)->count; ++i)
                    HandleDispose(Handle::fromRef(entries[i].shape));
                HandleSetSize(list, int32_t(sizeof(PictureRegionListHead)));
                PictureRegionsRelease(*meddling.box, list);
            }
            break;
        default: break;
    }
    return 0;
}
int32_t meddlingBeforeHook(void*) {
    Handle list;
    if (meddling.what == RegionMeddling::countPastBlockBefore && PictureRegionsOpen(*meddling.box, &list) == 0) {
        HandleAs<PictureRegionListHead>(list)->count = 0xFFFF;
        PictureRegionsRelease(*meddling.box, list);
    }
    if (meddling.what == RegionMeddling::removeBefore) detachPictureRegions(*meddling.box);
    return 0;
}

TEST_F(PictureBoxOnScreen, AModuleChangingTheRegionsWhileTheyAreDrawnEndsTheWalkSafely) {
    PictureBoxItem* box = pictureBox(rectPts(10, 10, 90, 90), quadrantPicture());
    meddling.box = box;
    uint16_t handles[2] = {};
    ASSERT_EQ(registerHookHandler(kHookPictureRegion, meddlingRegionHook, 1, 100, &handles[0]), 0);
    ASSERT_EQ(registerHookHandler(kHookBeforePictureRegions, meddlingBeforeHook, 1, 100, &handles[1]), 0);
    view->setCurrentItem(box);
    FixedRect at;
    pictureBoundsOfBox(*box, &at);
    struct Case {
        const char* what;
        RegionMeddling::What meddle;
        int32_t calls;  // of hook 372 over two drawings
    } cases[] = {
        {"replaced: the walk ends over the list it began, the next drawing takes the new one",
         RegionMeddling::replaceList, 3 + 1},
        {"removed: the walk ends over the list it began", RegionMeddling::removeList, 3},
        {"a shape disposed: the next drawing passes over it", RegionMeddling::disposeShape, 3},
        {"a count past the block stops the walk", RegionMeddling::countPastBlock, 1},
        {"a list cut short stops the walk", RegionMeddling::shrinkList, 1},
        {"a count past the block before the walk", RegionMeddling::countPastBlockBefore, 0},
        {"removed before the walk", RegionMeddling::removeBefore, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        meddling.what = c.meddle, meddling.calls = 0;
        Handle list = regionList(0, {{1, rectPts(10, 10, 30, 30)}, {2, rectPts(20, 20, 40, 40)}, {3, rectPts(5, 5, 50, 50)}}, 3);
        std::vector<Handle> shapes;
        for (int i = 0; i < 3; ++i)
            shapes.push_back(Handle::fromRef(
                reinterpret_cast<const PictureRegionEntry*>(*list + sizeof(PictureRegionListHead))[i].shape));
        attachPictureRegions(*box, list);
        attachPictureSelectionShape(*box, newRectShape(FixedRect{at.left + pts(20), at.top + pts(20), at.left + pts(60),
                                                                 at.top + pts(60)}));
        drawPictureRegions(*device, *box);
        drawPictureRegions(*device, *box);
        EXPECT_EQ(meddling.calls, c.calls);
        if (c.meddle == RegionMeddling::replaceList || c.meddle == RegionMeddling::removeList) {
            EXPECT_FALSE(HandleIsValid(list)) << "the list let go of goes at its release";
        }
        detachPictureRegions(*box);
        for (Handle shape : shapes) EXPECT_FALSE(HandleIsValid(shape)) << "every shape goes with its list";
    }
    view->setCurrentItem(nullptr);
    for (int i = 0; i < 2; ++i) unregisterHookHandler(i ? kHookBeforePictureRegions : kHookPictureRegion, handles[i]);
}
