// Render devices and passes: the visit protocol of each drawer (parts in order, hook 66,
// the canvas given back on a throw), the factory, the device constructors' failures, the
// frame geometry helpers, and items of every shape rendered through apiRenderItems into
// images compared with reference PNGs a person has looked at.
#include "items/render_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour/item_colour_targets.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "geometry/dash_stripe_record.h"
#include "geometry/geometry_context.h"
#include "items/bitmap_frames.h"
#include "items/frame_drawing.h"
#include "items/item_geometry_services.h"
#include "items/item_listeners.h"
#include "items/item_canvas_drawing.h"
#include "items/line_frame_geometry.h"
#include "items/render_pass.h"
#include "items/tests/reference_sheet.h"
#include "items/tests/tracking_fixture.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

// A kind-0 device that logs each part it is asked for.
class LoggingDevice final : public Kind0RenderDevice {
public:
    using Kind0RenderDevice::Kind0RenderDevice;
    void deviceContents(ItemObject*) override { log += "contents "; }
    void deviceFrame(ItemObject*) override {
        log += "frame ";
        if (throwInFrame) throw std::runtime_error("frame");
    }
    void deviceBackground(ItemObject*) override { log += "background "; }
    void deviceOverlay(ItemObject*) override { log += "overlay "; }
    void deviceHighlight(ItemObject*) override { log += "highlight "; }
    std::string log;
    bool throwInFrame = false;
};

// A kind-0 device that draws as the screen does and logs the overlays it is asked for.
class OverlayLoggingDevice final : public Kind0RenderDevice {
public:
    using Kind0RenderDevice::Kind0RenderDevice;
    void deviceOverlay(ItemObject*) override { log += "overlay "; }
    std::string log;
};

std::vector<std::pair<int32_t, void*>> gPhases;
int32_t notePhase(void* block) {
    const auto* b = static_cast<const DrawItemPhaseBlock*>(block);
    gPhases.emplace_back(b->phase, ObjectFromRef(b->device));
    return 0;
}

void setFrame(ItemObject& item, Fixed width, uint8_t kind, int16_t id, uint8_t flags, Fixed shade = 0x10000,
              Fixed opacity = 0x10000) {
    FrameFields f = frameFieldsOf(item);
    f.frameWidth = width;
    f.lineStyleKind = kind;
    f.lineStyleId = id;
    f.styleFlags = flags;
    f.frameShade = shade;
    f.frameValue = opacity;
    f.gapShade = 0x8000;
    f.gapValue = 0x10000;
    putFrameFields(item.geometry, f);
}

class RenderDevicesTest : public TrackingTest {
protected:
    void SetUp() override {
        TrackingTest::SetUp();
        image = ImageSurface::create(200, 200);
        view = std::make_unique<LayoutView>(record().documentId);
        viewPointer = view.get();
        gPhases.clear();
    }
    void TearDown() override {
        view.reset();
        image.reset();
        TrackingTest::TearDown();
    }
    std::unique_ptr<ImageSurface> image;
    std::unique_ptr<LayoutView> view;
    LayoutView* viewPointer = nullptr;
};

TEST_F(RenderDevicesTest, VisitProtocolTable) {
    struct Case {
        uint8_t kind;
        uint16_t shape;
        int16_t target;
        uint16_t firstFlags, secondFlags;
        Fixed frame;
        uint32_t viewFlags;
        const char* want;
    };
    const Case cases[] = {
        {kItemTextBox, 5, kDrawForScreen, 0, 0, pts(1), 0, "background contents frame "},
        {kItemTextBox, 5, kDrawOffscreen, 0, 0, pts(1), 0, "background overlay highlight contents frame "},
        {kItemTextBox, 5, kDrawForScreen, 0, 0, 0, kViewGuidesShown, "background overlay contents "},
        {kItemPlain, 5, kDrawForScreen, 0, 0, pts(1), 0, "background frame "},
        {kItemPlain, 5, kDrawForScreen, 0, 0, 0, 0, "background "},
        {kItemLine, 5, kDrawForScreen, 0, 0, pts(2), 0, "background contents frame "},
        {kItemPictureBox, 5, kDrawForScreen, 0, 0, pts(1), 0, "background frame "},
        {kItemTextBox, 5, kDrawForScreen, kItemNoDrawFlag, 0, pts(1), 0, ""},
        {kItemTextBox, 5, kDrawForScreen, 0, kItemHiddenFlag, pts(1), 0, ""},
        {kItemPlain, 5, kDrawForScreen, 0, kItemHiddenFlag, pts(1), 0, ""},
        // A line: its own line step, never deviceFrame.
        {kItemTextBox, 1, kDrawForScreen, 0, 0, pts(1), 0, "contents "},
    };
    uint16_t handle = 0;
    registerHookHandler(hookDrawItemPhase, notePhase, 1, 100, &handle);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " target " + std::to_string(c.target) + " -> " +
                     c.want);
        ItemObject* item = box(rectPts(10, 10, 50, 50), c.kind);
        item->shapeCode = c.shape;
        item->firstFlags = c.firstFlags;
        item->flagsWord = c.secondFlags;
        setFrame(*item, c.frame, 0, 0, 0);
        view->viewFlags = c.viewFlags;
        LoggingDevice device(image.get(), &viewPointer);
        DrawingTargetScope target(c.target);
        gPhases.clear();
        drawItemOnDevice(item, device);
        EXPECT_EQ(device.log, c.want);
        if (*c.want) {
            ASSERT_EQ(gPhases.size(), 2u);
            EXPECT_EQ(gPhases[0].first, kDrawPhaseBefore);
            EXPECT_EQ(gPhases[1].first, kDrawPhaseAfter);
            EXPECT_EQ(gPhases[0].second, static_cast<RenderDevice*>(&device));
        } else {
            EXPECT_TRUE(gPhases.empty()) << "a skipped item raises no hook 66";
        }
        EXPECT_EQ(device.canvas->saveDepth(), 0);
    }
    unregisterHookHandler(hookDrawItemPhase, handle);
}

TEST_F(RenderDevicesTest, CanvasGivenBackWhenAStepThrows) {
    ItemObject* item = box(rectPts(10, 10, 50, 50), kItemPlain);
    setFrame(*item, pts(1), 0, 0, 0);
    LoggingDevice device(image.get(), &viewPointer);
    device.throwInFrame = true;
    EXPECT_THROW(drawItemOnDevice(item, device), std::runtime_error);
    EXPECT_EQ(device.canvas->saveDepth(), 0);
}

TEST_F(RenderDevicesTest, FactoryByKindAndFailures) {
    OutputSurface output;
    RecordingSurface recording({0, 0, 100, 100}, true);
    struct OtherSurface : DrawingSurface {
        int32_t surfaceKind() const override { return 2; }
    } other;
    RenderDevice* d = newRenderDeviceForPort(image.get(), &viewPointer);
    EXPECT_NE(dynamic_cast<Kind0RenderDevice*>(d), nullptr);
    deleteRenderDevice(&d);
    EXPECT_EQ(d, nullptr);
    deleteRenderDevice(&d);  // harmless the second time
    d = newRenderDeviceForPort(&output, &viewPointer);
    EXPECT_NE(dynamic_cast<Kind1RenderDevice*>(d), nullptr);
    deleteRenderDevice(&d);
    d = newRenderDeviceForPort(&recording, &viewPointer);
    EXPECT_NE(dynamic_cast<Kind4RenderDevice*>(d), nullptr);
    deleteRenderDevice(&d);
    EXPECT_EQ(newRenderDeviceForPort(&other, &viewPointer), nullptr);
    EXPECT_EQ(newRenderDeviceForPort(nullptr, &viewPointer), nullptr);

    // A raster the canvas cannot draw on: the device is not made (74).
    Raster bottomUp(10, 10, 32, true);
    ImageSurface bad(&bottomUp);
    try {
        Kind0RenderDevice device(&bad, &viewPointer);
        FAIL() << "made a device without a canvas";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), kDeviceNotMade);
    }
    try {
        Kind4RenderDevice device(&other, &viewPointer);
        FAIL() << "made a device without a canvas";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), kDeviceNotMade);
    }

    ImageRenderDevice* imageDevice = newItemDrawerDevice(image.get(), &viewPointer);
    ASSERT_NE(imageDevice, nullptr);
    EXPECT_EQ(imageDevice->deviceOptions, 0u);
    EXPECT_EQ(imageDevice->resolutionLimit, 576);
    EXPECT_EQ(imageDevice->deviceColourSpace, fourCC("VDSP"));
    EXPECT_EQ(imageDevice->imageWidth, 200.0f);
    RenderDevice* base = imageDevice;
    deleteRenderDevice(&base);
}

TEST_F(RenderDevicesTest, OutputDeviceWritesItsCallsAndLeavesSuppressedLinesOut) {
    OutputSurface output;
    RenderDevice* device = newRenderDeviceForPort(&output, &viewPointer);
    ItemObject* b = box(rectPts(10, 20, 50, 60), kItemPlain);
    setFrame(*b, pts(1), 0, 0, 0);
    ItemObject* shown = line({pts(0), pts(0)}, {pts(0), pts(100)});
    setFrame(*shown, pts(2), 0, 0, 0);
    ItemObject* suppressed = line({pts(0), pts(0)}, {pts(100), pts(0)});
    setFrame(*suppressed, pts(2), 0, 0, kFrameSuppressedOnOutput);
    {
        DrawingTargetScope target(kDrawPostScript);
        drawItemOnDevice(b, *device);
        drawItemOnDevice(shown, *device);
        drawItemOnDevice(suppressed, *device);
    }
    deleteRenderDevice(&device);
    std::string all;
    for (const std::string& call : output.calls) all += call + "\n";
    EXPECT_NE(all.find("fill 21.000 11.000 59.000 49.000"), std::string::npos) << all;  // inside the frame
    EXPECT_NE(all.find("fill path"), std::string::npos) << all;                          // the frame's ring
    EXPECT_NE(all.find("line 0.000 0.000 100.000 0.000"), std::string::npos) << all;
    EXPECT_EQ(all.find("line 0.000 0.000 0.000 100.000"), std::string::npos) << "suppressed on output\n" << all;
}

TEST_F(RenderDevicesTest, FillWithColourFillsTheShapeAndTakesTheColourValue) {
    RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
    PathObject* square = PathObjectNew(1);
    const double r[4] = {20, 20, 60, 60};
    square->addRectangle(r);
    FillWithColourRecord record;
    record.colourValue = new uint32_t(0x10000);  // full opacity
    record.shape = square;
    device->fillWithColour(&record);
    EXPECT_EQ(record.colourValue, nullptr) << "the fill owns and frees the value";
    deleteRenderDevice(&device);
    ShapeDispose(square);
    EXPECT_NE(image->raster().rgb(40, 40), 0xFFFFFFu) << "inside the shape";
    EXPECT_EQ(image->raster().rgb(10, 10), 0xFFFFFFu) << "outside it";
}

TEST_F(RenderDevicesTest, RecordingDeviceDrawsASpreadAndItsItems) {
    ItemObject* a = box(rectPts(10, 10, 50, 50), kItemPlain);
    setFrame(*a, pts(2), 0, 0, 0);
    RecordingSurface recording({0, 0, 200, 200}, false);
    uint16_t handle = 0;
    registerHookHandler(hookDrawItemPhase, notePhase, 1, 100, &handle);
    gPhases.clear();
    {
        Kind4RenderDevice device(&recording, &viewPointer);
        drawItemOnDevice(spread.get(), device);
        EXPECT_EQ(device.canvas->saveDepth(), 0);
    }
    unregisterHookHandler(hookDrawItemPhase, handle);
    // The spread's hook calls enclose the item's.
    ASSERT_EQ(gPhases.size(), 4u);
    EXPECT_EQ(gPhases[0].first, kDrawPhaseBefore);
    EXPECT_EQ(gPhases[3].first, kDrawPhaseAfter);
    recording.playInto(*image, {});
    EXPECT_LT(image->raster().rgb(11, 30) & 0xFF, 0x80u) << "the frame, played from the recording";
}

// On screen the current text box's neighbours in its chain on the same page get their
// overlay after the spread's items, in chain order, up to one marked to stop the walk;
// not while guides are shown (every item has its overlay then), nor for another item.
TEST_F(RenderDevicesTest, TheCurrentTextBoxsChainNeighboursShowTheirOverlay) {
    ItemObject* boxes[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = box(rectPts(10 + 40 * i, 10, 40 + 40 * i, 40), kItemTextBox);
        boxes[i]->shapeCode = 5;
    }
    ItemObject* plain = box(rectPts(10, 100, 40, 140), kItemPlain);
    for (int i = 0; i < 2; ++i) {
        boxes[i]->nextBox = boxes[i + 1];
        boxes[i + 1]->previousBox = boxes[i];
    }
    auto overlays = [](const std::string& log) {
        size_t n = 0;
        for (size_t at = log.find("overlay"); at != std::string::npos; at = log.find("overlay", at + 1)) ++n;
        return n;
    };
    struct Case {
        ItemObject* current;
        uint32_t viewFlags;
        uint16_t lastFlags;
        size_t overlays;
        const char* why;
    } const cases[] = {
        {boxes[1], 0, 0, 2, "the first and last boxes"},
        {boxes[0], 0, 0, 2, "from the first box"},
        {boxes[1], 0, kItemNoNeighbourMark, 1, "the walk stops at the marked box"},
        {boxes[1], kViewGuidesShown, 0, 4, "with guides, each item's own overlay alone"},
        {plain, 0, 0, 0, "no text box"},
        {nullptr, 0, 0, 0, "no current item"},
    };
    DrawingTargetScope target(kDrawForScreen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        boxes[2]->firstFlags = c.lastFlags;
        view->viewFlags = c.viewFlags;
        view->setCurrentItem(c.current);
        OverlayLoggingDevice device(image.get(), &viewPointer);
        drawItemOnDevice(spread.get(), device);
        EXPECT_EQ(overlays(device.log), c.overlays) << device.log;
        EXPECT_EQ(device.canvas->saveDepth(), 0);
    }
    view->setCurrentItem(nullptr);
    // A damaged chain that loops ends all the same.
    boxes[2]->nextBox = boxes[0];
    boxes[0]->previousBox = boxes[2];
    boxes[2]->firstFlags = 0;
    view->viewFlags = 0;
    OverlayLoggingDevice device(image.get(), &viewPointer);
    drawChainNeighbours(device, boxes[1], 0);
    EXPECT_GT(overlays(device.log), 0u);
    boxes[0]->previousBox = nullptr;
    boxes[2]->nextBox = nullptr;
}

// A long chain whose boxes lie on other spreads: a neighbour on the current box's page is
// found however far along the chain it is, also as a group's member, and none is drawn when
// the page holds no other box of the chain.
TEST_F(RenderDevicesTest, ChainNeighboursAreFoundOnThePageOfALongChain) {
    ItemObject* current = box(rectPts(10, 10, 40, 40), kItemTextBox);
    SpreadRecord other(record().documentId);
    ItemObject* last = current;
    for (int i = 0; i < 40; ++i) {
        auto* away = new TextBoxItem(record().documentId);
        away->shapeCode = 5;
        setOutline(*away, rectPts(10, 10, 40, 40));
        other.appendItem(away);
        last->nextBox = away;
        away->previousBox = last;
        last = away;
    }
    ItemObject* member = box(rectPts(10, 60, 40, 90), kItemTextBox, false);
    group({member});
    member->spreadLink = spread.get();
    auto overlays = [&] {
        OverlayLoggingDevice device(image.get(), &viewPointer);
        drawItemOnDevice(spread.get(), device);
        size_t n = 0;
        for (size_t at = device.log.find("overlay"); at != std::string::npos; at = device.log.find("overlay", at + 1)) ++n;
        return n;
    };
    DrawingTargetScope target(kDrawForScreen);
    view->setCurrentItem(current);
    EXPECT_EQ(overlays(), 0u) << "no other box of the chain on the page";
    last->nextBox = member;
    member->previousBox = last;
    EXPECT_EQ(overlays(), 1u) << "the grouped box at the chain's end";
    view->setCurrentItem(member);
    EXPECT_EQ(overlays(), 1u) << "the chain's first box, from its last";
    view->setCurrentItem(nullptr);
    last->nextBox = nullptr;
    member->previousBox = nullptr;
    current->nextBox = nullptr;
    other.firstItem->previousBox = nullptr;
}

// The document's display mode and the item's suppress bit decide what the devices draw:
// mode 0 leaves suppressed items out, mode 1 draws every item, the others only the
// suppressed ones; a hidden member of a constrained group is never drawn.
TEST_F(RenderDevicesTest, TheDisplayModeDecidesWhichItemsAreDrawn) {
    ItemObject* a = box(rectPts(10, 10, 50, 50), kItemPlain);
    setFrame(*a, pts(2), 0, 0, 0);
    EXPECT_FALSE(itemVisibleInMode(view.get(), nullptr));
    EXPECT_TRUE(itemVisibleInMode(view.get(), spread.get())) << "a spread shows in every mode";
    struct Case {
        uint8_t mode;
        uint16_t flags;
        bool drawn;
    };
    const Case cases[] = {
        {0, 0, true},  {0, kItemDisplaySuppressed, false}, {1, 0, true},   {1, kItemDisplaySuppressed, true},
        {2, 0, false}, {2, kItemDisplaySuppressed, true},  {255, 0, false}, {0, kItemHiddenInConstrainedGroup, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " flags " << c.flags);
        record().settings.displayMode = c.mode;
        a->firstFlags = c.flags;
        EXPECT_EQ(itemVisibleInMode(view.get(), a), c.drawn);
        RecordingSurface recording({0, 0, 200, 200}, false);
        {
            Kind4RenderDevice device(&recording, &viewPointer);
            drawItemOnDevice(spread.get(), device);
        }
        image->raster().fillRaw(0xFFFFFF);
        recording.playInto(*image, {});
        EXPECT_EQ((image->raster().rgb(11, 30) & 0xFF) < 0x80u, c.drawn);
    }
    record().settings.displayMode = 0;
    a->firstFlags = 0;

    // A member of a constrained group with bit 0x10 is hidden whatever the mode.
    ItemObject* member = box(rectPts(60, 60, 90, 90), kItemPlain, false);
    GroupItem* constrained = group({member}, false);
    constrained->constrained = member->constrained = 1;
    EXPECT_TRUE(itemVisibleInMode(view.get(), member));
    member->firstFlags = kItemHiddenInConstrainedGroup;
    for (const uint8_t mode : {0, 1, 2}) {
        record().settings.displayMode = mode;
        EXPECT_FALSE(itemVisibleInMode(view.get(), member)) << int(mode);
    }
    record().settings.displayMode = 0;
    delete constrained;
}

TEST_F(RenderDevicesTest, WhichFramesAreDrawnAsBitmapsDashesOrSolid) {
    struct Case {
        uint16_t shape;
        uint8_t kind;
        int16_t id;
        int clips, fills;
        const char* why;
    };
    const Case cases[] = {
        {5, kFrameStyleBitmap, 3, 1, 1, "a bitmap style on a rectangle: clipped to its ring"},
        {9, kFrameStyleBitmap, 3, 0, 1, "a bitmap style on an oval is solid"},
        {5, kFrameStyleBitmap, 200, 1, 2, "an id of 128 or more is never a bitmap: dashed, gaps then dashes"},
        {5, kFrameStyleBitmap, 128, 0, 1, "128 itself: solid"},
        {5, kFrameStyleDashOrStripe, 0, 0, 1, "no style: solid"},
        {5, kFrameStyleDashOrStripe, 4, 1, 2, "a dash or stripe style"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        OutputSurface output;
        RenderDevice* device = newRenderDeviceForPort(&output, &viewPointer);
        ItemObject* item = box(rectPts(10, 10, 50, 50), kItemPlain);
        item->shapeCode = c.shape;
        setFrame(*item, pts(2), c.kind, c.id, 0);
        device->deviceFrame(item);
        deleteRenderDevice(&device);
        int clips = 0, fills = 0;
        for (const std::string& call : output.calls) {
            clips += call.rfind("clip path", 0) == 0;
            fills += call.rfind("fill path", 0) == 0;
        }
        EXPECT_EQ(clips, c.clips);
        EXPECT_EQ(fills, c.fills);
    }
}

// Bitmap frame style data for the tests: corner size 4, solid 4 x 4 corners, a top side of
// 4 x 4 pixels whose columns go two set, two clear, a right side whose rows do.
std::vector<uint8_t> gFrameData;
std::vector<uint8_t> testFrameData(int16_t, Fixed) { return gFrameData; }
std::vector<uint8_t> makeFrameData() {
    std::vector<uint16_t> words(12, 0);  // word 0 the corner size, words 4 to 11 the offsets
    words[0] = 4;
    auto piece = [&](uint16_t rowBits[4]) {
        const uint16_t at = uint16_t(words.size());
        words.push_back(4);
        words.push_back(4);
        for (int i = 0; i < 4; ++i) words.push_back(rowBits[i]);
        return at;
    };
    uint16_t solid[4] = {0xF000, 0xF000, 0xF000, 0xF000};
    uint16_t columns[4] = {0xC000, 0xC000, 0xC000, 0xC000};
    uint16_t rows[4] = {0xF000, 0xF000, 0, 0};
    const uint16_t corner = piece(solid), top = piece(columns), right = piece(rows);
    for (int n : {1, 3, 5, 7}) words[size_t(n + 3)] = corner;
    words[2 + 3] = top, words[6 + 3] = top;
    words[4 + 3] = right, words[8 + 3] = right;
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) bytes.push_back(uint8_t(w >> 8)), bytes.push_back(uint8_t(w));
    return bytes;
}

TEST(BitmapFrameGeometry, PieceRectanglesTilesAndHeaders) {
    const double outer[4] = {0, 0, 100, 50};
    const struct {
        int32_t n;
        double want[4];
    } pieces[] = {{1, {0, 0, 5, 6}},    {2, {6, 0, 95, 4}},   {3, {95, 0, 100, 6}}, {4, {96, 6, 100, 45}},
                  {5, {95, 44, 100, 50}}, {6, {5, 46, 94, 50}}, {7, {0, 44, 5, 50}},  {8, {0, 5, 4, 44}},
                  {0, {0, 0, 0, 0}},      {9, {0, 0, 0, 0}}};
    for (const auto& p : pieces) {
        double out[4];
        pieceRect(p.n, 4, 1, 2, outer, out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], p.want[i]) << "piece " << p.n << " side " << i;
    }
    // A side 2.4 tiles long takes 2, 2.5 tiles 3; one shorter than half a tile still one.
    EXPECT_EQ(sideTileCount(24, 10), 2);
    EXPECT_EQ(sideTileCount(25, 10), 3);
    EXPECT_EQ(sideTileCount(3, 10), 1);
    EXPECT_EQ(sideTileCount(0, 10), 1);

    std::vector<uint8_t> data = makeFrameData();
    BitmapFramePiece piece;
    ASSERT_TRUE(readPieceHeader(data.data(), data.size(), 2, &piece));
    EXPECT_EQ(piece.height, 4);
    EXPECT_EQ(piece.width, 4);
    EXPECT_EQ(piece.rowBytes, 2u);
    EXPECT_TRUE(piece.pixel(data.data(), 1, 0));
    EXPECT_FALSE(piece.pixel(data.data(), 2, 0));
    EXPECT_FALSE(readPieceHeader(data.data(), data.size(), 0, &piece));
    EXPECT_FALSE(readPieceHeader(data.data(), data.size(), 9, &piece));
    EXPECT_EQ(bitmapFrameCornerSize(data.data(), data.size()), 4);
    // Rows cut off by the data's end, an offset past it, a size of 0: the piece is refused.
    EXPECT_FALSE(readPieceHeader(data.data(), data.size() - 1, 8, &piece));
    std::vector<uint8_t> far = data;
    far[2 * 5] = 0x7F;
    EXPECT_FALSE(readPieceHeader(far.data(), far.size(), 2, &piece));
    std::vector<uint8_t> empty = data;
    const size_t top = size_t(data[2 * 5] << 8 | data[2 * 5 + 1]) * 2;
    empty[top] = 0, empty[top + 1] = 0;
    EXPECT_FALSE(readPieceHeader(empty.data(), empty.size(), 2, &piece));
    EXPECT_EQ(bitmapFrameCornerSize(data.data(), 1), 0);
}

TEST_F(RenderDevicesTest, BitmapFramesDrawTheirPiecesAlongTheRing) {
    const FrameStyleDataSource previous = setFrameStyleDataSource(testFrameData);
    gFrameData = makeFrameData();
    ItemObject* item = box(rectPts(20, 20, 120, 180), kItemPlain);
    // The gap left clear, so that the pieces show against the paper.
    setFrame(*item, pts(8), kFrameStyleBitmap, 3, kFrameGapTransparent);
    auto render = [&]() {
        auto surface = ImageSurface::create(200, 200);
        RenderDevice* device = newRenderDeviceForPort(surface.get(), &viewPointer);
        device->deviceFrame(item);
        EXPECT_EQ(device->deviceCanvas()->saveDepth(), 0);
        deleteRenderDevice(&device);
        return surface;
    };
    auto dark = [](ImageSurface& s, int x, int y) { return (s.raster().rgb(x, y) & 0xFF) < 64; };
    auto runs = [&](ImageSurface& s, bool alongX, int at, int from, int to) {
        int changes = 0;
        bool last = false;
        for (int i = from; i < to; ++i) {
            const bool d = alongX ? dark(s, i, at) : dark(s, at, i);
            changes += i > from && d != last;
            last = d;
        }
        return changes;
    };
    {
        std::unique_ptr<ImageSurface> image = render();
        RasterWritePng(image->raster(), (::testing::TempDir() + "bitmap_frame.png").c_str());
        // The corners are solid; each side shows its stripes (a tile of 8 points: 4 dark,
        // 4 light), the bottom and left as the top and right turned.
        for (auto [x, y] : {std::pair{22, 22}, {177, 22}, {177, 117}, {22, 117}}) EXPECT_TRUE(dark(*image, x, y)) << x << ", " << y;
        EXPECT_GE(runs(*image, true, 23, 40, 160), 20) << "top";
        EXPECT_GE(runs(*image, true, 116, 40, 160), 20) << "bottom";
        EXPECT_GE(runs(*image, false, 176, 40, 100), 10) << "right";
        EXPECT_GE(runs(*image, false, 23, 40, 100), 10) << "left";
        // The right side's pieces are set in their first two rows: the outer half of the
        // ring; the left side, turned, has them on its outer half too.
        EXPECT_FALSE(dark(*image, 100, 70)) << "inside the box";
    }
    // Data without its corner size draws the ring solid, as a style without pieces.
    gFrameData.assign(gFrameData.begin(), gFrameData.begin() + 1);
    {
        std::unique_ptr<ImageSurface> image = render();
        EXPECT_EQ(runs(*image, true, 23, 40, 160), 0);
        EXPECT_TRUE(dark(*image, 100, 23));
    }
    setFrameStyleDataSource(previous);
}

// On screen with guides shown, the members a translucent group's layer drew get their
// highlight tint over it once, also where they overlap; an opaque group's do not.
TEST_F(RenderDevicesTest, MembersOfTranslucentGroupsAreTintedOnceOverTheLayer) {
    auto drawGroup = [&](Fixed opacity, uint32_t viewFlags) {
        ItemObject* a = box(rectPts(10, 10, 50, 50), kItemPlain, false);
        ItemObject* b = box(rectPts(30, 30, 70, 70), kItemPlain, false);
        for (ItemObject* m : {a, b}) m->backgroundOpacity = 0;  // no fill of their own
        GroupItem* g = group({a, b});
        g->recalcGroupBounds();
        g->backgroundOpacity = opacity;
        view->viewFlags = viewFlags;
        auto surface = ImageSurface::create(100, 100);
        RenderDevice* device = newRenderDeviceForPort(surface.get(), &viewPointer);
        {
            DrawingTargetScope target(kDrawForScreen);
            drawItemOnDevice(g, *device);
        }
        EXPECT_EQ(device->deviceCanvas()->saveDepth(), 0);
        deleteRenderDevice(&device);
        view->viewFlags = 0;
        return surface;
    };
    std::unique_ptr<ImageSurface> tinted = drawGroup(0x8000, kViewGuidesShown);
    const uint32_t onlyA = tinted->raster().rgb(20, 20), both = tinted->raster().rgb(40, 40),
                   onlyB = tinted->raster().rgb(60, 60);
    EXPECT_NE(onlyA, 0xFFFFFFu);
    EXPECT_EQ(both, onlyA) << std::hex << both << " " << onlyA << ": the overlap is tinted once";
    EXPECT_EQ(onlyB, onlyA);
    EXPECT_EQ(tinted->raster().rgb(80, 20), 0xFFFFFFu) << "outside the members";
    EXPECT_EQ(drawGroup(0x8000, 0)->raster().rgb(20, 20), 0xFFFFFFu) << "guides hidden";
    EXPECT_EQ(drawGroup(kFixedOne, kViewGuidesShown)->raster().rgb(20, 20), 0xFFFFFFu) << "an opaque group";
}

TEST_F(RenderDevicesTest, RecorderGetsTheTextTransform) {
    RecordingSurface recording({0, 0, 100, 100}, true);
    recording.transformRecorder()->setActive(true);
    Kind4RenderDevice device(&recording, &viewPointer);
    ItemObject* item = box(rectPts(10, 10, 50, 50), kItemTextBox);
    device.drawTextRun(item, 3, 4);
    EXPECT_EQ(recording.sequencesBegun(), 1);
    EXPECT_EQ(recording.openSequences(), 0);
    ASSERT_EQ(recording.targetTransforms().size(), 1u);
    EXPECT_EQ(recording.targetTransforms()[0], (CanvasMatrix{1, 0, 0, 1, 3, 4}));
    recording.transformRecorder()->setActive(false);
    device.drawTextRun(item, 3, 4);
    EXPECT_EQ(recording.targetTransforms().size(), 1u) << "an inactive recorder gets nothing";
}

// Module-defined frame styles: the program stands in for the style's module.
std::vector<std::pair<void*, void*>> gStyleCalls;
int32_t noteLineMessage(void* block) {
    const auto* b = static_cast<const FrameStyleLineBlock*>(block);
    EXPECT_EQ(b->zero, 0u);
    gStyleCalls.emplace_back(ObjectFromRef(b->item), ObjectFromRef(b->device));
    return 0;
}
int32_t noteFrameMessage(void* block) {
    const auto* b = static_cast<const FrameStyleFrameBlock*>(block);
    gStyleCalls.emplace_back(ObjectFromRef(b->item), ObjectFromRef(b->device));
    return 0;
}
uint32_t programDrawsStyle7(int32_t, int16_t id) { return id == 7 ? moduleIdOf("VKVT") : 0; }

TEST_F(RenderDevicesTest, ModuleStylesAreDrawnByTheirModule) {
    gStyleCalls.clear();
    uint16_t lineHandle = 0, frameHandle = 0;
    ASSERT_EQ(registerHookHandler(kFrameStyleLineMessage, noteLineMessage, 1, 100, &lineHandle), 0);
    ASSERT_EQ(registerHookHandler(kFrameStyleFrameMessage, noteFrameMessage, 1, 100, &frameHandle), 0);
    const FrameStyleModuleQuery old = setFrameStyleModuleQuery(programDrawsStyle7);
    ItemObject* l = line({pts(10), pts(10)}, {pts(90), pts(90)});
    setFrame(*l, pts(2), kFrameStyleModule, 7, 0);
    ItemObject* b = box(rectPts(10, 10, 50, 50), kItemPlain);
    setFrame(*b, pts(2), kFrameStyleModule, 7, 0);
    b->backgroundOpacity = 0;
    ItemObject* unknown = box(rectPts(60, 60, 90, 90), kItemPlain);
    setFrame(*unknown, pts(2), kFrameStyleModule, 8, 0);
    unknown->backgroundOpacity = 0;
    RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
    drawItemOnDevice(l, *device);
    drawItemOnDevice(b, *device);
    drawItemOnDevice(unknown, *device);
    ASSERT_EQ(gStyleCalls.size(), 2u) << "a style without a module draws nothing";
    EXPECT_EQ(gStyleCalls[0], std::make_pair(static_cast<void*>(l), static_cast<void*>(device)));
    EXPECT_EQ(gStyleCalls[1], std::make_pair(static_cast<void*>(b), static_cast<void*>(device)));
    // Nothing else is drawn: the image is paper white on the line and on the frames.
    deleteRenderDevice(&device);
    for (int32_t at : {30, 75}) EXPECT_EQ(image->raster().rgb(at, at), 0xFFFFFFu) << at;
    EXPECT_EQ(image->raster().rgb(10, 30), 0xFFFFFFu);
    setFrameStyleModuleQuery(old);
    unregisterHookHandler(kFrameStyleLineMessage, lineHandle);
    unregisterHookHandler(kFrameStyleFrameMessage, frameHandle);
}

// The bytes of a shape, to compare a kept outline with one made afresh.
std::vector<uint8_t> shapeBytes(ShapeHandle s) {
    if (!s || !*s) return {};
    const auto* b = reinterpret_cast<const uint8_t*>(*s);
    return std::vector<uint8_t>(b, b + HandleSize(s));
}
std::vector<uint8_t> freshInnerOutline(const ItemObject* item) {
    const RegionRef region = ItemOutsetRegion(item, frameFieldsOf(*item).frameWidth, kRegionFlagShape);
    ShapeHandle s = regionRefShape(region);
    std::vector<uint8_t> bytes = shapeBytes(s);
    disposeHandleRef(&s);
    return bytes;
}

TEST_F(RenderDevicesTest, CurvedFramesKeepTheirInnerOutlineUntilTheyChange) {
    struct Case {
        uint16_t shape;
        Fixed radius, width;
        bool kept;
        const char* why;
    };
    const Case cases[] = {
        {9, 0, pts(6), true, "an oval"},
        {9, 0, 1, true, "an oval framed 1/65536 point wide"},
        {9, 0, 0, false, "an oval without a frame"},
        {6, pts(8), pts(2), true, "rounded corners"},
        {6, 0, pts(2), false, "rounded corners of no radius have no curves"},
        {5, 0, pts(2), false, "a rectangle"},
        {1, 0, pts(2), false, "a line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = box(rectPts(20, 20, 120, 160), kItemPlain);
        item->shapeCode = c.shape;
        item->outline[4] = c.radius;
        setFrame(*item, c.width, 0, 0, 0);
        ShapeHandle kept = refreshFrameShapeCache(item);
        EXPECT_EQ(kept != nullptr, c.kept);
        if (!kept) continue;
        EXPECT_EQ(refreshFrameShapeCache(item), kept) << "made once";
        EXPECT_EQ(shapeBytes(kept), freshInnerOutline(item));
    }

    // What the outline was made from changing: the kept one follows.
    ItemObject* oval = box(rectPts(20, 20, 120, 160), kItemPlain);
    oval->shapeCode = 9;
    setFrame(*oval, pts(6), 0, 0, 0);
    ASSERT_NE(refreshFrameShapeCache(oval), nullptr);
    setFrame(*oval, pts(10), 0, 0, 0);
    EXPECT_EQ(shapeBytes(refreshFrameShapeCache(oval)), freshInnerOutline(oval)) << "a wider frame";
    oval->outline[2] += pts(30);
    EXPECT_EQ(shapeBytes(refreshFrameShapeCache(oval)), freshInnerOutline(oval)) << "a taller oval";
    oval->frameCache.clearFrameDrawing();
    EXPECT_EQ(oval->frameCache.innerFrameShape, nullptr) << "cleared with the frame drawing";

    // The frame and background drawn from the kept outline are those drawn without it.
    oval->backgroundShade = 0x8000;
    auto draw = [&] {
        std::unique_ptr<ImageSurface> surface = ImageSurface::create(200, 200);
        RenderDevice* device = newRenderDeviceForPort(surface.get(), &viewPointer);
        drawItemOnDevice(oval, *device);
        deleteRenderDevice(&device);
        return surface;
    };
    std::unique_ptr<ImageSurface> first = draw();
    ASSERT_NE(oval->frameCache.innerFrameShape, nullptr) << "the drawing keeps the outline";
    std::unique_ptr<ImageSurface> again = draw();
    EXPECT_TRUE(again->raster().samePixels(first->raster()));
    storeFrameShapeCache(oval, {});
    RegionRef wide = ItemOutsetRegion(oval, frameFieldsOf(*oval).frameWidth, kRegionFlagShape);
    storeFrameShapeCache(oval, {regionRefShape(wide), 1, 1});
    EXPECT_TRUE(draw()->raster().samePixels(first->raster())) << "an outline stored for another width is made again";
}

// The inset of a curved outline follows the current document's geometry rules (its format
// revision): an outline kept while one document was current is not reused under another's.
TEST_F(RenderDevicesTest, AKeptInnerOutlineFollowsTheCurrentDocumentsGeometryRules) {
    DocumentRecord* was = setCurrentDocument(&record());
    const int16_t revision = record().settings.formatRevision;
    ItemObject* item = box(rectPts(20, 20, 120, 190), kItemPlain);
    item->shapeCode = 6;
    item->outline[4] = pts(30);
    item->rotation = 17 << 16;
    setFrame(*item, pts(1), 0, 0, 0);
    for (int16_t first : {int16_t(9), int16_t(13)}) {
        const int16_t then = first == 9 ? 13 : 9;
        SCOPED_TRACE("kept at revision " + std::to_string(first) + ", drawn at " + std::to_string(then));
        item->frameCache.clearFrameDrawing();
        record().settings.formatRevision = first;
        ASSERT_NE(refreshFrameShapeCache(item), nullptr);
        const std::vector<uint8_t> kept = shapeBytes(item->frameCache.innerFrameShape);
        record().settings.formatRevision = then;
        const std::vector<uint8_t> fresh = freshInnerOutline(item);
        ASSERT_NE(kept, fresh) << "the two revisions inset this outline differently";
        EXPECT_EQ(shapeBytes(refreshFrameShapeCache(item)), fresh);
    }
    record().settings.formatRevision = revision;
    setCurrentDocument(was);
}

// An inset cancelled by the user (the trace's cancel word) is not kept: once the cancel
// is over the frame is drawn from its real inner outline.
TEST_F(RenderDevicesTest, ACancelledInsetIsNotKept) {
    ItemObject* item = box(rectPts(20, 20, 120, 190), kItemPlain);
    item->shapeCode = 9;
    setFrame(*item, pts(4), 0, 0, 0);
    constexpr int16_t kCancelledByUser = -27;  // the cancel word the user's cancel key sets
    geometryContext().setCancelWord(kCancelledByUser);
    EXPECT_EQ(refreshFrameShapeCache(item), nullptr);
    EXPECT_EQ(item->frameCache.innerFrameShape, nullptr);
    geometryContext().setCancelWord(0);
    EXPECT_EQ(shapeBytes(refreshFrameShapeCache(item)), freshInnerOutline(item));
}

TEST(FrameGeometry, NarrowFramesAndRounding) {
    EXPECT_EQ(styledFrameWidth(0), kNarrowestFrameBelowOne);      // 0.00001 pt rounds to 0 units
    EXPECT_EQ(styledFrameWidth(Fixed(0.005 * 65536)), kNarrowestFrame);
    EXPECT_EQ(styledFrameWidth(pts(0.5)), pts(0.5));
    uint8_t from[7] = {1, 2, 3, 4, 5, 6, 7}, to[7] = {};
    copyBytes(from, to, 7);
    EXPECT_EQ(std::memcmp(from, to, 7), 0);
}

TEST(FrameGeometry, AdjustDashSegments) {
    DashStripeRecord d{};
    d.kind = 0;
    d.capStyle = 1;
    d.elementCount = 4;
    const Fixed a = pts(1);
    Fixed in[4] = {0, pts(3), pts(4), pts(2)};
    std::memcpy(d.elements, in, sizeof in);
    adjustDashSegments(&d, a);
    EXPECT_EQ(d.capStyle, 0);
    EXPECT_EQ(d.elementCount, 4);
    EXPECT_EQ(d.elements[0], pts(1));
    EXPECT_EQ(d.elements[1], pts(2));
    EXPECT_EQ(d.elements[2], pts(5));
    EXPECT_EQ(d.elements[3], pts(1));
    // A pair no longer than the width vanishes into the next start.
    d.capStyle = 2;
    d.elementCount = 4;
    Fixed in2[4] = {0, pts(1), pts(4), pts(2)};
    std::memcpy(d.elements, in2, sizeof in2);
    adjustDashSegments(&d, a);
    EXPECT_EQ(d.elementCount, 2);
    EXPECT_EQ(d.elements[0], pts(5) + a);
    // Unchanged when nothing is pending: flat ends (cap 0), whatever the last bytes of
    // the name field hold.
    Fixed in3[4] = {0, pts(1), pts(4), pts(2)};
    std::memcpy(d.elements, in3, sizeof in3);
    d.elementCount = 4;
    d.capStyle = 0;
    d.reserved238 = 0x41424344;
    adjustDashSegments(&d, a);
    EXPECT_EQ(d.elementCount, 4);
    EXPECT_EQ(std::memcmp(d.elements, in3, sizeof in3), 0);
}

// Items through apiRenderItems.

class RenderItemsTest : public RenderDevicesTest {
protected:
    RenderSettings settings() {
        RenderSettings s;
        s.record.canvasWidth = 240, s.record.canvasHeight = 160;
        s.record.resolutionX = s.record.resolutionY = 72;
        s.record.scaleX = s.record.scaleY = 1;
        return s;
    }
    // The sheet: every shape code with solid, dashed and module frames of the widths.
    void buildSheet() {
        const Fixed widths[] = {Fixed(0.00001 * 65536), Fixed(0.005 * 65536), pts(0.5), pts(1), pts(6)};
        for (int i = 0; i < 5; ++i) {
            const double x = 10 + i * 45;
            ItemObject* rect = box(rectPts(10, x, 45, x + 35), kItemPlain);
            rect->backgroundOpacity = 0x3000;
            setFrame(*rect, widths[i], 0, 0, 0);
            ItemObject* oval = box(rectPts(55, x, 90, x + 35), kItemPlain);
            oval->shapeCode = 9;
            oval->backgroundShade = 0x6000;
            oval->backgroundOpacity = 0x8000;
            setFrame(*oval, widths[i], kFrameStyleBitmap, 3, 0);
            ItemObject* l = line({pts(100), pts(x)}, {pts(150), pts(x + 35)});
            setFrame(*l, widths[i], 0, 0, i == 4 ? kFrameSuppressedOnOutput : 0, 0x10000, i == 2 ? 0x8000 : 0x10000);
        }
    }
    std::unique_ptr<ImageSurface> render(uint32_t options = 0) {
        RenderSettings s = settings();
        s.options.bits = options;
        for (ItemObject* item = spread->firstItem; item; item = item->next)
            s.entries.push_back(new RenderSettingsEntry{item, 4 | 2 | 8});
        ImageSurface* out = nullptr;
        EXPECT_EQ(apiRenderItems(nullptr, &s, &out), 0);
        EXPECT_TRUE(s.entries.empty());
        return std::unique_ptr<ImageSurface>(out);
    }
};


TEST_F(RenderItemsTest, FramesOfEveryShapeMatchTheReference) {
    buildSheet();
    std::unique_ptr<ImageSurface> out = render();
    ASSERT_NE(out, nullptr);
    expectNearReferenceSheet(out->raster(), "render_frames.png");
}

TEST_F(RenderItemsTest, RecordingPlayedIntoARasterGivesTheSamePixels) {
    buildSheet();
    std::unique_ptr<ImageSurface> direct = render();
    ASSERT_NE(direct, nullptr);
    RecordingSurface recording({0, 0, 240, 160}, false);
    RenderSettings s = settings();
    for (ItemObject* item = spread->firstItem; item; item = item->next)
        s.entries.push_back(new RenderSettingsEntry{item, 4 | 2 | 8});
    ASSERT_EQ(apiRenderItemsToTarget(&s, 0, &recording), 0);
    EXPECT_TRUE(s.entries.empty());
    std::unique_ptr<ImageSurface> played = ImageSurface::create(240, 160);
    // The pass moves the content's top left (10, 10) to the image's corner.
    recording.playInto(*played, {1, 0, 0, 1, -10, -10});
    const int64_t off = pixelsBeyond(played->raster(), direct->raster(), kNearTolerance);
    EXPECT_LE(off * kNearShare, 240 * 160) << off << " pixels differ";
}

// While an EPS export runs, a preview rendered off screen draws a frame or line thinner than
// a point one point wide, from a copy of its geometry: the item's bytes, its listeners and
// its locks see nothing, and outside the export or on screen the width is its own.
TEST_F(RenderItemsTest, AnExportsPreviewDrawsThinFramesOnePointWide) {
    struct Recorder : ItemListener {
        int calls = 0;
        void itemFieldChanged(ItemChangeGroup*, ItemObject*, const void*) override { ++calls; }
    } recorder;
    // At 8 pixels a point: the frame's dark pixels across the box's left edge
    // (the pass puts the box's top left at the image's corner).
    auto frameRun = [&](ItemObject* item, bool exporting) {
        RenderSettings s = settings();
        s.record.scaleX = s.record.scaleY = 8;
        s.record.canvasWidth = s.record.canvasHeight = 480;
        s.entries.push_back(new RenderSettingsEntry{item, 4 | 2 | 8});
        ImageSurface* out = nullptr;
        std::unique_ptr<ExportJobModeScope> mode = exporting ? std::make_unique<ExportJobModeScope>() : nullptr;
        EXPECT_EQ(apiRenderItems(nullptr, &s, &out), 0);
        std::unique_ptr<ImageSurface> image(out);
        int dark = 0;
        for (int x = 0; image && x < 160; ++x) dark += (image->raster().rgb(x, 240) & 0xFF) < 0x80;
        return dark;
    };
    struct Case {
        Fixed width;
        bool exporting;
        int pixels;
        const char* why;
    } cases[] = {
        {pts(0.5), true, 8, "half a point, widened"},
        {pts(0.5), false, 4, "half a point outside an export"},
        {pts(0.25), true, 8, "a quarter point, widened"},
        {pts(1), true, 8, "a point keeps its width"},
        {pts(2), true, 16, "wider frames keep theirs"},
    };
    for (const bool locked : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.why << (locked ? ", locked" : ""));
            ItemObject* item = box(rectPts(10, 10, 50, 50), kItemPlain);
            item->backgroundColour = -1;
            setFrame(*item, c.width, 0, 0, 0);
            FrameFields black = frameFieldsOf(*item);
            black.frameColour = kBlackColourId;
            putFrameFields(item->geometry, black);
            if (locked) item->resizeLock.registry.lockedFlag = item->editLock.registry.lockedFlag = 1;
            for (uint32_t event = 0; event <= 36; ++event) addItemListener(*item, event, &recorder);
            addItemListener(*item, itemEventCollectChanges, &recorder);
            const ItemGeometry before = item->geometry;
            EXPECT_EQ(frameRun(item, c.exporting), c.pixels);
            EXPECT_EQ(std::memcmp(&before, &item->geometry, sizeof before), 0) << "the geometry block as it was";
            EXPECT_EQ(frameFieldsOf(*item).frameWidth, c.width);
            EXPECT_EQ(recorder.calls, 0) << "no listener told of a change";
            EXPECT_EQ(exportJobMode, 0);
        }
    }
    // On screen the export changes nothing.
    ItemObject* thin = box(rectPts(10, 10, 50, 50), kItemPlain);
    setFrame(*thin, pts(0.5), 0, 0, 0);
    const ExportJobModeScope exporting;
    {
        const PreviewFrameWidth onScreen(thin);
        EXPECT_EQ(frameFieldsOf(*thin).frameWidth, pts(0.5));
    }
    // However the drawing ends, the frame drawing reads the item's own width after it.
    const DrawingTargetScope offscreen(kDrawOffscreen);
    try {
        const PreviewFrameWidth widened(thin);
        EXPECT_EQ(frameFieldsOf(*thin).frameWidth, kFixedOne);
        throw std::runtime_error("the drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(frameFieldsOf(*thin).frameWidth, pts(0.5));
}

TEST_F(RenderItemsTest, ArgumentsAndCanvasBound) {
    ImageSurface* out = nullptr;
    EXPECT_EQ(apiRenderItems(nullptr, nullptr, &out), 5);
    RenderSettings s = settings();
    EXPECT_EQ(apiRenderItems(nullptr, &s, &out), 4);
    ItemObject* item = box(rectPts(10, 10, 50, 50), kItemPlain);
    s.colourSpaceCode = fourCC("VNON");
    EXPECT_EQ(apiRenderItems(item, &s, &out), 5);
    s = settings();
    EXPECT_EQ(apiRenderItems(item, &s, nullptr), 6);
    EXPECT_EQ(apiRenderItemsToTarget(nullptr, 0, image.get()), 4);
    EXPECT_EQ(apiRenderItemsToTarget(&s, 0, image.get()), 4);
    s.entries.push_back(new RenderSettingsEntry{item, 0});
    EXPECT_EQ(apiRenderItemsToTarget(&s, 0, nullptr), 6);
    s.clearEntries();
    // Beyond one raster's bound: nothing is made or drawn, 12.
    s.record.canvasWidth = 1e6, s.record.canvasHeight = 1e6;
    const int16_t target = drawingTarget;
    EXPECT_EQ(apiRenderItems(item, &s, &out), kRenderCanvasTooLarge);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(s.entries.empty());
    EXPECT_EQ(drawingTarget, target);
}

TEST_F(RenderItemsTest, OptionBitsOfAPass) {
    ItemObject* item = box(rectPts(20, 20, 70, 120), kItemPlain);
    item->backgroundShade = 0x10000;  // black
    RenderSettings s = settings();
    s.record.canvasWidth = 300, s.record.canvasHeight = 100;
    s.record.scaleX = s.record.scaleY = 2.0;
    // Bit 12: 100 points at scale 2 on 300 units is offset by -50: centred.
    s.options.bits = 1u << 12;
    ImageSurface* out = nullptr;
    ASSERT_EQ(apiRenderItems(item, &s, &out), 0);
    std::unique_ptr<ImageSurface> image1(out);
    EXPECT_EQ(image1->raster().rgb(49, 50) & 0xFF, 0xFFu);
    EXPECT_EQ(image1->raster().rgb(51, 50) & 0xFF, 0u);
    EXPECT_EQ(image1->raster().rgb(248, 50) & 0xFF, 0u);
    EXPECT_EQ(image1->raster().rgb(251, 50) & 0xFF, 0xFFu);
    // Bit 17: greyscale; bit 18: the background colour over the whole canvas.
    s.options.bits = 1u << 18 | 1u << 17;
    s.record.backgroundShade = 0x8000;
    s.record.backgroundOpacity = 0x10000;
    item->backgroundShade = 0;
    ASSERT_EQ(apiRenderItems(item, &s, &out), 0);
    std::unique_ptr<ImageSurface> image2(out);
    const uint32_t corner = image2->raster().rgb(0, 0);
    EXPECT_EQ(corner >> 16 & 0xFF, corner & 0xFF) << "grey";
    EXPECT_NE(corner & 0xFF, 0xFFu) << "background filled";
}

TEST_F(RenderItemsTest, ABackgroundSetToNoneIsNotFilled) {
    ItemObject* item = box(rectPts(20, 20, 70, 120), kItemPlain);
    item->backgroundShade = 0x10000;  // black, opaque
    RenderSettings s = settings();
    ImageSurface* out = nullptr;
    ASSERT_EQ(apiRenderItems(item, &s, &out), 0);
    std::unique_ptr<ImageSurface> filled(out);
    EXPECT_EQ(filled->raster().rgb(50, 25) & 0xFF, 0u) << "filled";
    item->field18Flag = 1;  // the no-fill byte: the background colour is none
    s = settings();
    ASSERT_EQ(apiRenderItems(item, &s, &out), 0);
    std::unique_ptr<ImageSurface> clear(out);
    EXPECT_EQ(clear->raster().rgb(50, 25) & 0xFF, 0xFFu) << "not filled";
}

int32_t gScaleSeen = 0;
double gNewScale = 0;
int32_t changeScale(void* block) {
    auto* b = static_cast<BeforeRenderPassBlock*>(block);
    auto* pass = ObjectFromRefAs<RenderPass>(b->pass);
    if (pass) {
        pass->record.scaleX = gNewScale;
        ++gScaleSeen;
    }
    return 0;
}

TEST_F(RenderItemsTest, HookChangesLastOnlyWithBit21) {
    ItemObject* item = box(rectPts(0, 0, 10, 10), kItemPlain);
    item->backgroundShade = 0x10000;
    uint16_t handle = 0;
    registerHookHandler(hookBeforeRenderPass, changeScale, 1, 100, &handle);
    gNewScale = 10;
    gScaleSeen = 0;
    for (bool keep : {false, true}) {
        RenderSettings s = settings();
        s.options.bits = keep ? 1u << 21 : 0;
        ImageSurface* out = nullptr;
        ASSERT_EQ(apiRenderItems(item, &s, &out), 0);
        std::unique_ptr<ImageSurface> image(out);
        // At scale 10 the box covers 100 pixels across; at 1, ten.
        EXPECT_EQ((image->raster().rgb(50, 5) & 0xFF) == 0, keep);
    }
    EXPECT_EQ(gScaleSeen, 2);
    unregisterHookHandler(hookBeforeRenderPass, handle);
}

// What a pass is drawing for, seen from hook 66: the item, drawingTarget and bit 9 of the
// document's first flag word.
struct PassView {
    void* item;
    int16_t target;
    bool bit9;
    uint16_t word;  // the whole first word
};
std::vector<PassView> gPassViews;
DocumentRecord* gPassDocument = nullptr;
int32_t notePass(void* block) {
    const auto* b = static_cast<const DrawItemPhaseBlock*>(block);
    if (b->phase == kDrawPhaseBefore)
        gPassViews.push_back({ObjectFromRef(b->item), drawingTarget, (gPassDocument->typeSettings.flags1 & 0x02) != 0,
                              uint16_t(gPassDocument->typeSettings.flags0 | gPassDocument->typeSettings.flags1 << 8)});
    return 0;
}

TEST_F(RenderItemsTest, OptionBits2And20SetTheTargetAndTheSpreadEntry) {
    ItemObject* item = box(rectPts(0, 0, 10, 10), kItemPlain);
    gPassDocument = &record();
    uint16_t handle = 0;
    registerHookHandler(hookDrawItemPhase, notePass, 1, 100, &handle);
    struct Case {
        uint32_t bits;
        int16_t target;
        bool bit9;
    };
    for (const Case& c : {Case{0, kDrawOffscreen, false}, Case{1u << 2, kDrawForScreen, false},
                          Case{1u << 20, kDrawOffscreen, true}}) {
        SCOPED_TRACE(c.bits);
        gPassViews.clear();
        RenderSettings s = settings();
        s.options.bits = c.bits;
        ImageSurface* out = nullptr;
        ASSERT_EQ(apiRenderItems(item, &s, &out), 0);
        delete out;
        // The spread first, then the item, each for the pass's target and flag.
        ASSERT_EQ(gPassViews.size(), 2u);
        EXPECT_EQ(gPassViews[0].item, static_cast<void*>(spread.get()));
        EXPECT_EQ(gPassViews[1].item, static_cast<void*>(item));
        for (const PassView& v : gPassViews) {
            EXPECT_EQ(v.target, c.target);
            EXPECT_EQ(v.bit9, c.bit9);
        }
        EXPECT_EQ(record().typeSettings.flags1 & 0x02, 0) << "the bit is put back";
    }
    // Bits 7, 3 and 15 of the first word: 7 as option 7; 3 with 7, option 2 and not
    // option 5; 15 unless option 6.
    struct Bits {
        uint32_t options;
        uint16_t want;
    };
    for (const Bits& c : {Bits{0, 0x8000}, Bits{1u << 7, 0x8080}, Bits{1u << 7 | 1u << 2, 0x8088},
                          Bits{1u << 7 | 1u << 2 | 1u << 5, 0x8080}, Bits{1u << 2, 0x8000}, Bits{1u << 6, 0}}) {
        SCOPED_TRACE(c.options);
        gPassViews.clear();
        RenderSettings s = settings();
        s.options.bits = c.options;
        ImageSurface* out = nullptr;
        ASSERT_EQ(apiRenderItems(item, &s, &out), 0);
        delete out;
        ASSERT_FALSE(gPassViews.empty());
        EXPECT_EQ(gPassViews.back().word & 0x8088, c.want);
    }
    unregisterHookHandler(hookDrawItemPhase, handle);
    // A pass for a spread itself adds no spread entry.
    registerHookHandler(hookDrawItemPhase, notePass, 1, 100, &handle);
    gPassViews.clear();
    RenderSettings s = settings();
    ImageSurface* out = nullptr;
    ASSERT_EQ(apiRenderItems(spread.get(), &s, &out), 0);
    delete out;
    ASSERT_GE(gPassViews.size(), 1u);
    EXPECT_EQ(gPassViews[0].item, static_cast<void*>(spread.get()));
    EXPECT_EQ(std::count_if(gPassViews.begin(), gPassViews.end(), [&](const PassView& v) { return v.item == spread.get(); }), 1);
    unregisterHookHandler(hookDrawItemPhase, handle);
}

TEST_F(RenderItemsTest, DocumentFlagsAndTargetPutBackAfterAThrow) {
    ItemObject* item = box(rectPts(0, 0, 10, 10), kItemPlain);
    setFrame(*item, pts(1), 0, 0, 0);
    record().typeSettings.flags1 = 0x02;  // bit 9
    const LayoutTypeSettings before = record().typeSettings;
    uint16_t handle = 0;
    registerHookHandler(hookDrawItemPhase, [](void*) -> int32_t { throw std::runtime_error("drawing"); }, 1, 100, &handle);
    RenderSettings s = settings();
    s.options.bits = 1u << 7 | 1u << 6;
    ImageSurface* out = nullptr;
    const int16_t target = drawingTarget;
    EXPECT_THROW(apiRenderItems(item, &s, &out), std::runtime_error);
    EXPECT_EQ(drawingTarget, target);
    EXPECT_EQ(std::memcmp(&record().typeSettings, &before, sizeof before), 0);
    unregisterHookHandler(hookDrawItemPhase, handle);
}

// A pass's view is set up as the document's window shows it: its current item and the
// master page it shows.
TEST_F(RenderItemsTest, APassTakesTheCurrentItemAndMasterPageOfTheShownView) {
    ItemObject* item = box(rectPts(10, 10, 60, 60), kItemPlain);
    struct Shown {
        DocumentRecord& d;
        uint8_t flag;
        LayoutView* view;
        Shown(DocumentRecord& d, LayoutView* shown) : d(d), flag(d.layoutFlag), view(d.layoutView) {
            d.layoutFlag = 1, d.layoutView = shown;
        }
        ~Shown() { d.layoutFlag = flag, d.layoutView = view; }
    } shown(record(), view.get());
    std::unique_ptr<RenderImageView> plain = RenderImageView::create(10, 10, 72, 72, record().documentId);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->view()->currentItem(), nullptr);
    EXPECT_FALSE(plain->view()->showsMasterPages());

    view->setCurrentItem(item);
    view->showingMaster = 1, view->masterPage = 3;
    std::unique_ptr<RenderImageView> pass = RenderImageView::create(10, 10, 72, 72, record().documentId);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->view()->currentItem(), item);
    EXPECT_TRUE(pass->view()->showsMasterPages());
    EXPECT_EQ(pass->view()->masterPage, 3);
    view->setCurrentItem(nullptr);
    view->showingMaster = 0, view->masterPage = 0;
}

// A translucent group is drawn through a layer put down with its opacity; nested layers
// multiply; an opaque group, or one its property record keeps out of layers, draws as its
// members alone would.
TEST_F(RenderItemsTest, TranslucentGroupsAreDrawnThroughLayers) {
    auto renderOf = [&](ItemObject* item) {
        RenderSettings s = settings();
        ImageSurface* out = nullptr;
        EXPECT_EQ(apiRenderItems(item, &s, &out), 0);
        std::unique_ptr<ImageSurface> image(out);
        return image ? image->raster().rgb(20, 20) : 0u;
    };
    auto blend = [](uint32_t over, double alpha) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const double c = double((over >> shift) & 0xFF) * alpha + 255.0 * (1 - alpha);
            out |= uint32_t(std::lround(c)) << shift;
        }
        return out;
    };
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
        return true;
    };
    ItemObject* alone = box(rectPts(0, 0, 40, 40), kItemPlain);
    const uint32_t solid = renderOf(alone);
    ASSERT_NE(solid, 0xFFFFFFu);
    struct Case {
        const char* what;
        Fixed outer, inner;  // inner 0: no inner group
        double alpha;
    } cases[] = {
        {"opaque", kFixedOne, 0, 1.0},     {"above full scale", 0x20000, 0, 1.0},
        {"half", 0x8000, 0, 0.5},          {"clear", 0, 0, 0.0},
        {"nested halves", 0x8000, 0x8000, 0.25}, {"opaque outside half", kFixedOne, 0x8000, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemObject* member = box(rectPts(0, 0, 40, 40), kItemPlain, false);
        ItemObject* inner = member;
        if (c.inner) {
            inner = group({member}, false);
            inner->backgroundOpacity = c.inner;
            inner->recalcGroupBounds();
        }
        GroupItem* outer = group({inner});
        outer->recalcGroupBounds();
        outer->backgroundOpacity = c.outer;
        EXPECT_TRUE(near(renderOf(outer), blend(solid, c.alpha))) << std::hex << renderOf(outer);
    }
}

// On screen with guides shown, a text box shows a dashed rule at each inner column edge,
// a second one past a wide gutter; none with one column or without guides.
TEST_F(RenderDevicesTest, TextBoxesShowTheirColumnRulesWithTheGuides) {
    struct Case {
        const char* what;
        uint8_t columns;
        double gutter;  // points
        uint32_t viewFlags;
        Fixed scale;
        size_t rules;
        Fixed rotation = 0;
    } cases[] = {
        {"one column", 1, 12, kViewGuidesShown, kFixedOne, 0},
        {"narrow gutters", 3, 2, kViewGuidesShown, kFixedOne, 2},
        {"at the threshold", 3, 3, kViewGuidesShown, kFixedOne, 2},
        {"just past the threshold", 3, 3.1, kViewGuidesShown, kFixedOne, 4},
        {"wide gutters", 3, 12, kViewGuidesShown, kFixedOne, 4},
        {"narrow until zoomed in", 3, 2, kViewGuidesShown, 4 * kFixedOne, 4},
        {"wide until zoomed out", 3, 4, kViewGuidesShown, kFixedOne / 2, 2},
        {"narrow in a turned box", 3, 2.5, kViewGuidesShown, kFixedOne, 2, 45 * kFixedOne},
        {"guides hidden", 3, 12, 0, kFixedOne, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* item = static_cast<TextBoxItem*>(box(rectPts(0, 0, 100, 200), kItemTextBox));
        item->columnCount = c.columns;
        item->gutterWidth = pts(c.gutter);
        item->rotation = c.rotation;
        view->viewFlags = c.viewFlags;
        view->setViewScale(c.scale);
        OutputSurface output;
        auto* device = new Kind0RenderDevice(canvasOfSurface(&output, 0), &viewPointer);
        // The canvas is in page points at the view's scale, as a window's is.
        device->deviceCanvas()->scale(c.scale / 65536.0, c.scale / 65536.0);
        {
            DrawingTargetScope screen(kDrawForScreen);
            drawItemOnDevice(item, *device);
        }
        delete device;
        const size_t rules = size_t(std::count_if(output.calls.begin(), output.calls.end(), [](const std::string& call) {
            return call.rfind("stroke path", 0) == 0;
        }));
        EXPECT_EQ(rules, c.rules);
    }
}

}  // namespace

namespace {

// A drawing that leaves the canvas's saves unbalanced inside a layer (a drawer that
// returns early, or restores once too often) cannot leave the canvas in the layer: the
// layer is put down with its opacity and the canvas draws on.
TEST(CanvasLayers, UnbalancedSavesInsideALayerLeaveNoLayerOpen) {
    struct Case {
        const char* what;
        int saves, restores;
    } cases[] = {{"balanced", 1, 1}, {"a save left open", 2, 0}, {"restored once too often", 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = ImageSurface::create(40, 40);
        ASSERT_TRUE(image);
        std::unique_ptr<RenderCanvas> canvas(canvasOfSurface(image.get(), 0));
        ASSERT_TRUE(canvas);
        canvas->save();
        ASSERT_TRUE(canvas->beginLayer({0, 0, 20, 40}));
        for (int i = 0; i < c.saves; ++i) canvas->save();
        canvas->fillRect({0, 0, 40, 40}, {0, 0, 0, 1.0});
        for (int i = 0; i < c.restores; ++i) canvas->restore();
        canvas->endLayer(0.5);
        EXPECT_EQ(canvas->saveDepth(), 1);
        canvas->restore();
        // Drawn after the layer: straight onto the image, uncut by the layer's rectangle.
        canvas->fillRect({30, 0, 40, 40}, {0, 0, 0, 1.0});
        canvas.reset();
        EXPECT_NEAR(int(image->raster().rgb(10, 10) & 0xFF), 0x80, 2) << "the layer at half alpha";
        EXPECT_EQ(image->raster().rgb(25, 10) & 0xFFFFFF, 0xFFFFFFu) << "nothing past the layer's rectangle";
        EXPECT_EQ(image->raster().rgb(35, 10) & 0xFFFFFF, 0u) << "the canvas draws after the layer";
    }
}

}  // namespace

namespace {

// A canvas without layers (the PostScript writer's kind) draws a translucent group's
// members straight through, but a clear group shows nothing there either.
TEST_F(RenderDevicesTest, ACanvasWithoutLayersLeavesOutOnlyClearGroups) {
    for (const Fixed opacity : {Fixed(0), Fixed(-1), Fixed(0x8000), kFixedOne}) {
        SCOPED_TRACE(opacity);
        ItemObject* member = box(rectPts(0, 0, 40, 40), kItemPlain, false);
        GroupItem* outer = group({member});
        outer->recalcGroupBounds();
        outer->backgroundOpacity = opacity;
        OutputSurface output;
        {
            Kind0RenderDevice device(canvasOfSurface(&output, 0), &viewPointer);
            drawItemOnDevice(outer, device);
        }
        const bool filled = std::any_of(output.calls.begin(), output.calls.end(),
                                        [](const std::string& call) { return call.rfind("fill", 0) == 0; });
        EXPECT_EQ(filled, opacity > 0) << ::testing::PrintToString(output.calls);
        EXPECT_EQ(std::count(output.calls.begin(), output.calls.end(), "save 0.000 0.000 0.000 0.000"),
                  std::count(output.calls.begin(), output.calls.end(), "restore 0.000 0.000 0.000 0.000"));
    }
}

}  // namespace

// A style whose tiles are far finer than the device's pixels (corner size 65535, each piece
// 16 pixels wide and 1,000 rows tall: some 50,000 tiles a side) draws no more than the side's
// pixels; drawn tile by tile and pixel by pixel it took minutes for one frame.
TEST_F(RenderDevicesTest, BitmapFramesFinerThanThePixelsStayBounded) {
    std::vector<uint16_t> words(12, 0);
    words[0] = 65535;
    const uint16_t at = uint16_t(words.size());
    words.push_back(1000);
    words.push_back(16);
    for (int i = 0; i < 1000; ++i) words.push_back(0xAAAA);
    for (int n = 1; n <= 8; ++n) words[size_t(n + 3)] = at;
    gFrameData.clear();
    for (uint16_t w : words) gFrameData.push_back(uint8_t(w >> 8)), gFrameData.push_back(uint8_t(w));
    const FrameStyleDataSource previous = setFrameStyleDataSource(testFrameData);
    ItemObject* item = box(rectPts(20, 20, 120, 180), kItemPlain);
    setFrame(*item, pts(8), kFrameStyleBitmap, 3, kFrameGapTransparent);
    auto surface = ImageSurface::create(200, 200);
    RenderDevice* device = newRenderDeviceForPort(surface.get(), &viewPointer);
    device->deviceFrame(item);
    EXPECT_EQ(device->deviceCanvas()->saveDepth(), 0);
    deleteRenderDevice(&device);
    setFrameStyleDataSource(previous);
}

// Below half scale the device's resolution snaps to 0: the frame keeps its own thickness
// (a quarter-scale 8-point frame is 2 pixels), never one inch, whose corners hid the sides.
TEST_F(RenderDevicesTest, BitmapFramesAtSmallScalesKeepTheirThickness) {
    const FrameStyleDataSource previous = setFrameStyleDataSource(testFrameData);
    gFrameData = makeFrameData();
    ItemObject* item = box(rectPts(20, 20, 120, 180), kItemPlain);
    setFrame(*item, pts(8), kFrameStyleBitmap, 3, kFrameGapTransparent);
    for (const Fixed scale : {Fixed(0x4000), Fixed(0x8000), kFixedOne, Fixed(3 * kFixedOne)}) {
        view->setViewScale(scale);
        const double k = scale / 65536.0;
        auto surface = ImageSurface::create(int(200 * k) + 2, int(200 * k) + 2);
        RenderDevice* device = newRenderDeviceForPort(surface.get(), &viewPointer);
        device->deviceCanvas()->scale(k, k);
        device->deviceFrame(item);
        deleteRenderDevice(&device);
        auto dark = [&](double x, double y) { return (surface->raster().rgb(int(x * k), int(y * k)) & 0xFF) < 96; };
        EXPECT_TRUE(dark(21, 21)) << "corner at scale " << k;
        EXPECT_FALSE(dark(100, 70)) << "inside the box at scale " << k;
        // The top side shows its stripes (8-point tiles, half dark), not one solid run.
        int changes = 0;
        for (double x = 40; x < 160; x += 1 / k) changes += dark(x, 22) != dark(x + 1 / k, 22);
        EXPECT_GE(changes, 10) << "stripes along the top at scale " << k;
    }
    setFrameStyleDataSource(previous);
}

namespace {
// Hook 66's calls (phase, the item its reference names then) and the group a handler
// deletes when the first member of it is about to be drawn.
struct GroupDeletion {
    std::vector<std::pair<int32_t, ItemObject*>> seen;
    GroupItem* outer = nullptr;
    GroupItem* victim = nullptr;
    ItemObject* trigger = nullptr;
};
GroupDeletion* gDeletion = nullptr;
int32_t deleteGroupWhileItsMemberDraws(void* block) {
    const auto* b = static_cast<const DrawItemPhaseBlock*>(block);
    auto* item = static_cast<ItemObject*>(ObjectFromRef(b->item));
    gDeletion->seen.emplace_back(b->phase, item);
    if (b->phase == kDrawPhaseBefore && item && item == gDeletion->trigger && gDeletion->victim) {
        removeMember(*gDeletion->outer, gDeletion->victim, false);
        delete gDeletion->victim;
        gDeletion->victim = nullptr;
    }
    return 0;
}
}  // namespace

// A module that deletes a nested group while one of its members draws leaves nothing of it
// read again: its member loop stops, and hook 66's "after" for it gets a reference that
// names nothing (a use after free under the sanitizer without this), on the screen device,
// the image device and the recording device alike; the outer group ends as usual.
TEST_F(RenderDevicesTest, AGroupDeletedWhileItsMembersDrawIsNotReadAgain) {
    enum Kind { kScreen, kImage, kRecording };
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(hookDrawItemPhase, deleteGroupWhileItsMemberDraws, 1, 100, &handle), 0);
    for (const Kind kind : {kScreen, kImage, kRecording})
        for (const Fixed opacity : {kFixedOne, Fixed(0x8000)}) {
            SCOPED_TRACE(std::to_string(kind) + (opacity < kFixedOne ? " translucent" : " opaque"));
            ItemObject* first = box(rectPts(10, 10, 50, 50), kItemPlain, false);
            ItemObject* second = box(rectPts(60, 60, 90, 90), kItemPlain, false);
            GroupItem* inner = group({first, second}, false);
            inner->backgroundOpacity = opacity;
            inner->recalcGroupBounds();
            GroupItem* outer = group({inner});
            outer->backgroundOpacity = kFixedOne;
            outer->recalcGroupBounds();
            GroupDeletion deletion;
            deletion.outer = outer;
            deletion.victim = inner;
            deletion.trigger = first;
            gDeletion = &deletion;
            DrawingTargetScope target(kind == kScreen ? kDrawForScreen : kDrawOffscreen);
            RecordingSurface recording({0, 0, 200, 200}, false);
            if (kind == kScreen) {
                Kind0RenderDevice device(image.get(), &viewPointer);
                drawItemOnDevice(outer, device);
                EXPECT_EQ(device.canvas->saveDepth(), 0);
            } else if (kind == kImage) {
                ImageRenderDevice device(image.get(), &viewPointer);
                drawItemOnDevice(outer, device);
                EXPECT_EQ(device.canvas->saveDepth(), 0);
            } else {
                Kind4RenderDevice device(&recording, &viewPointer);
                drawItemOnDevice(outer, device);
                EXPECT_EQ(device.canvas->saveDepth(), 0);
            }
            gDeletion = nullptr;
            EXPECT_EQ(deletion.victim, nullptr) << "the handler deleted the group";
            // outer before, inner before, first before (the group and its members go, so
            // the first draws no more), the inner group's after naming nothing, outer
            // after: the second member is never drawn.
            const std::vector<std::pair<int32_t, ItemObject*>> want{{kDrawPhaseBefore, outer},
                                                                   {kDrawPhaseBefore, inner},
                                                                   {kDrawPhaseBefore, first},
                                                                   {kDrawPhaseAfter, nullptr},
                                                                   {kDrawPhaseAfter, outer}};
            ASSERT_EQ(deletion.seen.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(deletion.seen[i].first, want[i].first) << i;
                if (want[i].second) EXPECT_EQ(deletion.seen[i].second, want[i].second) << i;
                else EXPECT_EQ(deletion.seen[i].second, nullptr) << i << ": names nothing";
            }
            EXPECT_TRUE(outer->members.empty());
        }
    unregisterHookHandler(hookDrawItemPhase, handle);
}
