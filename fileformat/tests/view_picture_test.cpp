// The drawing devices and the picture of a layout view: pages recorded through the item
// drawer device and played back must look as the same pages drawn straight into a device
// context; the renderer's hand-over of state and transform to its target.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fileformat/picture_device.h"
#include "fileformat/view_picture_renderer.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/metafile.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

constexpr RectStyle kFilled{1, 0.25, 0, 0};
constexpr RectStyle kOutlined{0, 0, 1, 2};
constexpr RectStyle kBoth{1, 0.75, 1, 1};

// A layout view of a few pages over a port; each page's spread is drawn by a function of
// the page, in the port's local coordinates.
struct FakeLayoutView : PictureLayoutView {
    DrawingPort* port = nullptr;
    int16_t first = 1, last = 1;
    uint8_t pageSettings = 0;
    // The origin starts at 3, 4 so that a state which is not put back differs from the one saved
    // before recording.
    ViewOriginAndFlags state{3, 4, 0, 0, 0, 0x10000};
    std::function<void(int16_t page, PictureDevice&)> spread;
    std::vector<int16_t> pagesSet, pagesDrawn;
    int16_t current = 0;

    ViewOriginAndFlags getViewOriginAndFlags() const override { return state; }
    void setViewOriginAndFlags(const ViewOriginAndFlags& s) override { state = s; }
    // Spoils the state on purpose: page 2 sets originV to 2000, which the renderer has to undo.
    // The product must fit 16 bits, so page numbers here can go up to 32.
    void setViewObjectPage(int16_t page) override { state.originV = int16_t(page * 1000); }
    DrawingPort* viewWindow() const override { return port; }
    int16_t firstPageNumber() const override { return first; }
    int16_t lastPageNumber() const override { return last; }
    uint8_t pageSettingFlags() const override { return pageSettings; }
    // drawCurrentSpread relies on the page set here. A renderer that drew before setting the page
    // would leave 0 or the previous page in pagesDrawn.
    void setViewPage(int16_t page) override { pagesSet.push_back(current = page); }
    void drawCurrentSpread(PictureDevice& device) override {
        // The device handed to the view must lead back to that same view.
        EXPECT_EQ(device.layoutView(), this);
        pagesDrawn.push_back(current);
        // Calling an empty std::function throws, so tests that need no drawing can leave spread
        // unset.
        if (spread) spread(current, device);
    }
};

// With view left null this acts as a document that has no layout view.
struct FakeViewObject : PictureViewObject {
    PictureLayoutView* view = nullptr;
    PictureLayoutView* findLayoutView() override { return view; }
};

// A target that writes down what it is asked to do.
struct LoggingDevice : PictureDevice {
    std::vector<std::string> calls;
    static std::string text(const DoubleRect& r) {
        char b[96];
        std::snprintf(b, sizeof b, "%g,%g,%g,%g", r.left, r.top, r.right, r.bottom);
        return b;
    }
    void drawStyledRect(const DoubleRect& r, const RectStyle& s) override {
        char b[64];
        std::snprintf(b, sizeof b, " style %g,%g,%g,%g", s.fill, s.fillInk, s.line, s.lineWidth);
        calls.push_back("rect " + text(r) + b);
    }
    void setState(const DeviceState& s) override { calls.push_back("state " + text({s[0], s[1], s[2], s[3]})); }
    void setTransform(const DeviceTransform& t) override {
        // %g writes at most 13 characters for a double, so six numbers, five commas and the
        // leading word take at most 93 characters and fit with their NUL.
        char b[96];
        std::snprintf(b, sizeof b, "transform %g,%g,%g,%g,%g,%g", t.a, t.b, t.c, t.d, t.tx, t.ty);
        calls.push_back(b);
    }
    void drawPicture(const RecordedPicture& p, const DoubleRect& into) override {
        calls.push_back("picture " + text(into) + " of " + text(p.bounds));
    }
};

// Both canvases of a comparison need the same ground, and inkedPixels takes white as empty.
// FillRect leaves out the right and bottom edges, so 0, 0, w, h covers exactly w by h pixels.
void fillWhite(MemoryCanvas& canvas, int w, int h) {
    SysRect all{0, 0, w, h};
    FillRect(canvas.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
}

// The loop runs over the size of a, so b must be at least as large.
int differingPixels(const Raster& a, const Raster& b) {
    int n = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x) n += a.rgb(x, y) != b.rgb(x, y);
    return n;
}

int inkedPixels(const Raster& a) {
    int n = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x) n += a.rgb(x, y) != 0xFFFFFF;
    return n;
}

// Pixels of a picture drawn at twice the size that differ from the pixel of the same place
// at the normal size, where the pixels two around it all share its colour: edges may round
// either way, and a pen twice as wide spreads to both sides of its line.
int interiorMismatches(const Raster& normal, const Raster& twice) {
    int n = 0;
    // Starting at 2 and stopping 2 short of the far edge keeps the 5 by 5 neighbourhood inside the
    // raster.
    for (int32_t y = 2; y + 2 < normal.height(); ++y)
        for (int32_t x = 2; x + 2 < normal.width(); ++x) {
            const uint32_t c = normal.rgb(x, y);
            bool uniform = true;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) uniform = uniform && normal.rgb(x + dx, y + dy) == c;
            if (!uniform) continue;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) n += twice.rgb(2 * x + dx, 2 * y + dy) != c;
        }
    return n;
}

// Two pages: the first draws boxes in several styles, a rotated box and a box under a
// clip that it leaves set; the second a box across the whole view that must not be cut by
// the first page's clip, under a scaled transform, and one outlined past the view's edge.
void drawTwoPages(int16_t page, PictureDevice& device, double left, double top) {
    // Shifts a box given from the view's corner into the port's local coordinates, so the same
    // page can be drawn for any port origin.
    auto at = [&](double l, double t, double r, double b) { return DoubleRect{left + l, top + t, left + r, top + b}; };
    if (page == 1) {
        device.drawStyledRect(at(2, 2, 20, 14), kFilled);
        device.drawStyledRect(at(24, 3, 40, 18), kOutlined);
        device.drawStyledRect(at(6, 20, 30, 34), kBoth);
        const double c = std::cos(0.5), s = std::sin(0.5);
        // Turns by 0.5 radians about the local origin and then moves that origin to (46, 10) of
        // the view. The box below is centred on 0, 0 and so turns about its own middle.
        device.setTransform({c, s, -s, c, left + 46, top + 10});
        device.drawStyledRect({-6, -4, 6, 4}, kBoth);
        // Goes back to the identity first, so that the clip and the next box are given in plain
        // view coordinates.
        device.setTransform(kIdentityTransform);
        const DoubleRect clip = at(34, 24, 50, 32);
        device.setState({clip.left, clip.top, clip.right, clip.bottom});
        // The box reaches past the clip on all four sides, so a device that ignored the clip would
        // ink pixels outside it.
        device.drawStyledRect(at(30, 20, 58, 38), kFilled);
    } else {
        // Halves coordinates and adds half the corner back: left + 100 becomes (left + 100) / 2 +
        // left / 2 = left + 50. The box lands at 50 to 59 across and 30 to 38 down, whatever the
        // origin. The first page's clip ends at 50 across, so if it were carried over, next to
        // nothing of this page would show.
        device.setTransform({0.5, 0, 0, 0.5, left / 2, top / 2});
        device.drawStyledRect({left + 100, top + 60, left + 118, top + 76}, kBoth);
        device.setTransform(kIdentityTransform);
        // In the 60 by 40 view the right edge at 70 and the bottom edge at 50 fall outside, so the
        // outline is cut by the view itself.
        device.drawStyledRect(at(52, 30, 70, 50), kOutlined);
    }
}

TEST(ViewPicture, RecordedPagesPlayBackAsTheyDrawDirectly) {
    constexpr int kWidth = 60, kHeight = 40;
    struct Case {
        int16_t originH, originV;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, "port at the origin"},
        {-15, 25, "scrolled port: the picture's box is the port rectangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MemoryCanvas viewCanvas(kWidth, kHeight);
        DrawingPort* port = PortNew(viewCanvas.dc);
        // PortSetOrigin takes no port and works on the current one, so the port has to be made
        // current first.
        PortSetCurrent(port);
        PortSetOrigin(c.originH, c.originV);
        FakeLayoutView view;
        view.port = port;
        view.first = 1, view.last = 2;
        view.spread = [&](int16_t page, PictureDevice& d) { drawTwoPages(page, d, c.originH, c.originV); };
        const ViewOriginAndFlags before = view.state;
        FakeViewObject object;
        object.view = &view;

        // Recording needs no target device, hence the null; the target comes into play in draw and
        // in the transform calls.
        ViewPictureRenderer renderer(nullptr, &object);
        DoubleRect bounds;
        std::unique_ptr<RecordedPicture> picture = renderer.recordPages(&bounds);
        ASSERT_NE(picture, nullptr);
        // For the origin -15, 25 the box is -15, 25, 45, 65: the origin is the top left corner,
        // and the canvas size is added to it.
        EXPECT_EQ(bounds, (DoubleRect{double(c.originH), double(c.originV), double(c.originH + kWidth),
                                      double(c.originV + kHeight)}));
        EXPECT_EQ(picture->bounds, bounds);
        EXPECT_EQ(view.pagesSet, (std::vector<int16_t>{1, 2}));
        EXPECT_EQ(view.pagesDrawn, (std::vector<int16_t>{1, 2}));
        EXPECT_EQ(view.state, before) << "each page's view state is given back";

        MetafileImage image;
        int records = 0;
        // The walk parses the recorded bytes and fills image, whose headers are checked next; a
        // walk that failed would leave nothing worth checking, so the test stops there.
        ASSERT_EQ(MetafileWalk(picture->metafile.data(), picture->metafile.size(), &image,
                               [&](const MetafileRecord&) { return ++records, true; }),
                  0);
        EXPECT_TRUE(image.placeable);
        // The unary plus passes a promoted copy, so the macro does not bind a reference to the
        // header field itself.
        EXPECT_EQ(+image.placeableHeader.left, c.originH);
        EXPECT_EQ(+image.placeableHeader.bottom, c.originV + kHeight);
        EXPECT_EQ(+image.placeableHeader.unitsPerInch, kRecordingUnitsPerInch);
        // The metafile header counts its size in 16-bit words and leaves out the placeable header
        // that stands in front of it.
        EXPECT_EQ(image.header.sizeWords * 2, picture->metafile.size() - sizeof(PlaceableMetafileHeader));

        // The same pages drawn straight into a canvas of the view's size, each page on a
        // device of its own as each page is recorded in a saved state of its own.
        MemoryCanvas direct(kWidth, kHeight), played(kWidth, kHeight);
        fillWhite(direct, kWidth, kHeight);
        fillWhite(played, kWidth, kHeight);
        // Maps the port's local corner to pixel 0, 0, so the direct drawing lands where the played
        // picture does: for the second case, local (-15, 25) is the top left pixel.
        SetWindowOrgEx(direct.dc, c.originH, c.originV, nullptr);
        for (int16_t page : {1, 2}) {
            DcPictureDevice device(direct.dc);
            drawTwoPages(page, device, c.originH, c.originV);
        }
        SetWindowOrgEx(direct.dc, 0, 0, nullptr);
        {
            // The scope ends the device before the pixels are compared.
            DcPictureDevice device(played.dc);
            device.drawPicture(*picture, {0, 0, kWidth, kHeight});
        }
        // Two blank canvases would compare equal, so the test first asks for more than 400 inked
        // pixels out of 2400.
        EXPECT_GT(inkedPixels(direct.raster()), 400);
        EXPECT_EQ(differingPixels(direct.raster(), played.raster()), 0);

        // Played at twice the size, the picture still covers its whole box.
        MemoryCanvas twice(2 * kWidth, 2 * kHeight);
        fillWhite(twice, 2 * kWidth, 2 * kHeight);
        {
            DcPictureDevice device(twice.dc);
            device.drawPicture(*picture, {0, 0, 2 * kWidth, 2 * kHeight});
        }
        // Doubled edges may round differently, so this comparison leaves out places near a change
        // of colour, while the one at normal size is exact.
        EXPECT_EQ(interiorMismatches(direct.raster(), twice.raster()), 0);

        // The port must not stay current once it is disposed of, and the next case makes its own.
        PortSetCurrent(nullptr);
        PortDispose(port);
    }
}

// A port over a small canvas, disposed of at the end.
class ViewPictureOnPort : public testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the port goes while the canvas
    // under it still exists.
    ~ViewPictureOnPort() override {
        PortSetCurrent(nullptr);
        PortDispose(port);
    }
    // Members are initialised in the order they are declared, so canvas has to stay in front of
    // port, which is built on its device context.
    MemoryCanvas canvas{30, 20};
    DrawingPort* port = PortNew(canvas.dc);
};

TEST_F(ViewPictureOnPort, PageRangeFollowsThePageSettingAndTheDisplayFlag) {
    struct Case {
        uint8_t settings;
        uint8_t overviewMode;
        std::vector<int16_t> pages;
        const char* why;
    };
    // The display flag overrides the single-page setting, as the second and third cases differ in
    // nothing else. 0x1F | 0x80 is 0x9F, which leaves just bits 0x20 and 0x40 clear.
    const Case cases[] = {
        {0, 0, {3, 4, 5}, "every page of the view"},
        {kSinglePageSetting, 0, {3}, "the single-page setting draws the first page alone"},
        {kSinglePageSetting, 1, {3, 4, 5}, "unless the view shows every page"},
        {0x1F | 0x80, 0, {3, 4, 5}, "other setting bits change nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeLayoutView view;
        view.port = port;
        view.first = 3, view.last = 5;
        view.pageSettings = c.settings;
        view.state.overviewMode = c.overviewMode;
        FakeViewObject object;
        object.view = &view;
        ViewPictureRenderer renderer(nullptr, &object);
        DoubleRect bounds;
        // The view has no spread function here: pages that draw nothing still make a picture, not
        // a null result.
        EXPECT_NE(renderer.recordPages(&bounds), nullptr);
        EXPECT_EQ(view.pagesDrawn, c.pages);
    }
}

TEST_F(ViewPictureOnPort, NoPictureWithoutAViewOrAPortArea) {
    struct Case {
        bool hasView;
        IntRect portRect;
        const char* why;
    };
    const Case cases[] = {
        {false, {0, 0, 30, 20}, "a document without a layout view"},
        {true, {5, 5, 5, 20}, "a port rectangle without width"},
        {true, {0, 8, 30, 8}, "a port rectangle without height"},
        {true, {10, 0, 4, 20}, "a port rectangle turned inside out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Overwrites the rectangle directly, which gives an empty or inverted area without a
        // canvas of that shape.
        port->portRect = c.portRect;
        FakeLayoutView view;
        view.port = port;
        FakeViewObject object;
        object.view = c.hasView ? &view : nullptr;
        LoggingDevice target;
        ViewPictureRenderer renderer(&target, &object);
        // Both extras are switched on to show that they too are left out when there is no picture
        // to go with them.
        renderer.drawBackground = renderer.drawFrame = true;
        DoubleRect bounds;
        EXPECT_EQ(renderer.recordPages(&bounds), nullptr);
        EXPECT_TRUE(view.pagesDrawn.empty());
        renderer.draw(0);
        // The reset state and transform reach the target even when recording gives nothing, in
        // that order.
        EXPECT_EQ(target.calls, (std::vector<std::string>{"state 0,0,0,0", "transform 1,0,0,1,0,0"}))
            << "the state and transform are handed over, and nothing is drawn";
    }
}

TEST_F(ViewPictureOnPort, ViewWithoutAWindowIsRecordedThroughTheCurrentPort) {
    PortSetCurrent(port);
    // The view's port stays null, so the renderer has to fall back on the current port, whose 30
    // by 20 rectangle becomes the bounds.
    FakeLayoutView view;
    FakeViewObject object;
    object.view = &view;
    ViewPictureRenderer renderer(nullptr, &object);
    DoubleRect bounds;
    EXPECT_NE(renderer.recordPages(&bounds), nullptr);
    EXPECT_EQ(bounds, (DoubleRect{0, 0, 30, 20}));
    PortSetCurrent(nullptr);
    EXPECT_EQ(renderer.recordPages(&bounds), nullptr) << "no window and no current port";
}

TEST_F(ViewPictureOnPort, DrawPutsTheBackgroundThePictureAndTheFrameAndGivesTheClipBack) {
    PortSetCurrent(port);
    // The origin moves the 30 by 20 port rectangle to 2, 3, 32, 23, the box expected below for the
    // background and for the picture.
    PortSetOrigin(2, 3);
    // A clip much smaller than the port rectangle, so that one left over from the recording can be
    // told from the port's own.
    SetRectRgn(port->clipRegion, 1, 1, 9, 9);
    FakeLayoutView view;
    view.port = port;
    view.spread = [](int16_t, PictureDevice& d) {
        // Inside the recording the view's clip is the port rectangle.
        d.drawStyledRect({2, 3, 12, 13}, kFilled);
    };
    FakeViewObject object;
    object.view = &view;

    // waits counts the pauses expected in draw: one with the picture and one more with the
    // background. The frame adds none.
    struct Case {
        bool background, frame;
        std::vector<std::string> calls;
        uint32_t waits;
    };
    const std::string picture = "picture 2,3,32,23 of 2,3,32,23";
    const std::string background = "rect 2,3,32,23 style 1,0,0,1";
    // The frame has a rectangle of its own, 0, 0, 8, 8, and does not follow the port's origin as
    // the background does.
    const std::string frame = "rect 0,0,8,8 style 0,0,1,1";
    const std::string state = "state 0,0,0,0", transform = "transform 1,0,0,1,0,0";
    const Case cases[] = {
        {false, false, {state, transform, picture}, 1},
        {true, false, {state, transform, background, picture}, 2},
        {false, true, {state, transform, picture, frame}, 1},
        {true, true, {state, transform, background, picture, frame}, 2},
    };
    // On the virtual clock the elapsed time can be compared exactly and does not hang on the speed
    // of the machine. The setting outlasts the test, so it is switched off at the end.
    ClockSetVirtual(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "background " << c.background << " frame " << c.frame);
        LoggingDevice target;
        ViewPictureRenderer renderer(&target, &object);
        renderer.drawBackground = c.background;
        renderer.drawFrame = c.frame;
        const uint32_t start = TickCountMillis();
        renderer.draw(6);
        EXPECT_EQ(target.calls, c.calls);
        // The delay of 6 counts in sixtieths of a second, so one wait is 6 * 1000 / 60 = 100
        // milliseconds and two are 200.
        EXPECT_EQ(TickCountMillis() - start, c.waits * 100u);
        EXPECT_EQ(PortCurrent(), port);
        EXPECT_EQ(port->portRect.left, 2);
        EXPECT_TRUE(PtInRegion(port->clipRegion, 5, 5));
        // The point (20, 15) lies inside the port rectangle but outside the clip of 1 to 9, so it
        // would be found if the recording's wider clip had stayed.
        EXPECT_FALSE(PtInRegion(port->clipRegion, 20, 15)) << "the port's own clip comes back";
    }
    ClockSetVirtual(false);
}

TEST(ViewPicture, TransformsAreSetRestoredAndReset) {
    LoggingDevice target;
    // These calls go straight to the target and need no view object, so none is given.
    ViewPictureRenderer renderer(&target, nullptr);
    renderer.setTransforms({1, 2, 3, 4}, {2, 0, 0, 3, 5, 6});
    EXPECT_EQ(target.calls, (std::vector<std::string>{"state 1,2,3,4", "transform 2,0,0,3,5,6"}));
    EXPECT_EQ(renderer.savedState, kResetState) << "setting keeps nothing";
    EXPECT_EQ(renderer.savedTransform, kIdentityTransform);

    target.calls.clear();
    // The saved pair is filled in by hand because setTransforms leaves it alone; restoreTransforms
    // then sends exactly these values, state first.
    renderer.savedState = {7, 8, 9, 10};
    renderer.savedTransform = {0, 1, -1, 0, 4, 4};
    renderer.restoreTransforms();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"state 7,8,9,10", "transform 0,1,-1,0,4,4"}));

    target.calls.clear();
    renderer.resetTransforms();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"state 0,0,0,0", "transform 1,0,0,1,0,0"}));
    EXPECT_EQ(renderer.savedState, kResetState);
    EXPECT_EQ(renderer.savedTransform, kIdentityTransform);
    target.calls.clear();
    // resetTransforms also resets the saved pair, so restoring now sends the reset values and not
    // the 7, 8, 9, 10 from before.
    renderer.restoreTransforms();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"state 0,0,0,0", "transform 1,0,0,1,0,0"}));
}

TEST(ViewPicture, RecordingsRefuseBoxesOutsideTheMetafilePlane) {
    // Boxes without width or height are refused, and so are edges that 16-bit metafile coordinates
    // cannot hold: 40000 is above 32767 and -40000 below -32768.
    const SysRect refused[] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {0, 0, 40000, 10}, {-40000, 0, 10, 10}};
    for (const SysRect& box : refused) EXPECT_EQ(PictureRecording::create(box, 72), nullptr);
    EXPECT_EQ(PictureRecording::create({0, 0, 10, 10}, 0), nullptr);
    // The widest box that is still accepted has its edges exactly at the ends of the signed 16-bit
    // range.
    EXPECT_NE(PictureRecording::create({-32768, -32768, 32767, 32767}, 72), nullptr);

    // A device that was not started records nothing, and one over no recording fails.
    std::unique_ptr<PictureRecording> recording = PictureRecording::create({0, 0, 10, 10}, 72);
    std::unique_ptr<PictureDevice> idle = newRecordingPictureDevice(recording.get(), nullptr);
    idle->drawStyledRect({0, 0, 5, 5}, kFilled);
    // The rectangle was drawn before any call of start, so not even a header may have reached the
    // writer.
    EXPECT_EQ(recording->writer().size(), 0u);
    EXPECT_FALSE(newRecordingPictureDevice(nullptr, nullptr)->start());
}

}  // namespace
