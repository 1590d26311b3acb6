// A picture box dragged out of the frame window with the real pointer, on an X server of the
// test's own: the layout window shows the box, the mouse is pressed over it and carried out
// of the frame onto a drop target of another client, and let go there; the move tracker
// turns the move into a drag out, and the target receives the box's picture as PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/project_window_test_support.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "toolbox/clock.h"
#include "toolbox/raster.h"
#include "toolbox/ui/drop_targets.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/tests/x11_pump.h"
#include "toolbox/ui/tests/x11_test_display.h"
#include "toolbox/ui/tests/xdnd_test_peers.h"
#include "toolbox/ui/x11_selection.h"
#include "view/layout_content_control.h"
#include "view/view_selection.h"

namespace {
const bool gThreadedXlib = XInitThreads() != 0;

// A packed 24-bit bitmap of w x h pixels, each of its own colour.
std::vector<uint8_t> patternBitmap(int32_t w, int32_t h) {
    std::vector<uint8_t> b = whiteBitmap(w, h);
    const size_t row = (size_t(w) * 3 + 3) / 4 * 4;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.data() + 40 + size_t(y) * row + size_t(x) * 3;
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 3), p[2] = uint8_t(255 - x - y);
        }
    return b;
}

Raster rasterOfPng(const std::string& png) {
    Raster r;
    EXPECT_EQ(RasterDecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &r), noErr);
    return r;
}

class ItemDragOutWindowTest : public WindowedInputTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(gThreadedXlib);
        WindowedInputTest::SetUp();
        ClockSetVirtual(false);
        ASSERT_TRUE(x11.start());
        SetDragSourceBackend(x11.system().dragSource());
        index_ = newLayoutProject("Out");
        content_ = openLayoutWindow(projects_[0], index_, {0, 0, 500, 500}, &window_);
        ASSERT_NE(content_, nullptr);
        switchToDocumentIndex(index_);
        item_ = placeBoxOfKind(record(index_), kItemPictureBox, 10, 100, 100, 160, 180);
        ASSERT_NE(asPictureBox(item_), nullptr);
        selectItemInView(*record(index_).layoutView, item_);
        ASSERT_TRUE(pumpX11Until(x11.system(), [&] { return NativeWindowOpen(frameWindow); }));
    }
    void TearDown() override {
        if (Display* d = x11.peer().display()) {
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
        }
        SetDragSourceBackend(nullptr);
        DropTargetsReset();
        x11.stop();
        WindowedInputTest::TearDown();
    }

    X11TestDisplay x11;
    DocumentIndex index_{};
    HWND window_{};
    LayoutContentControl* content_ = nullptr;
    ItemObject* item_ = nullptr;
};

TEST_F(ItemDragOutWindowTest, ABoxCarriedOutOfTheFrameGivesItsPictureToAnotherProgram) {
    const std::vector<uint8_t> dib = patternBitmap(24, 16);
    ASSERT_TRUE(pasteBitmapPicture(item_, dib));
    // The target lies right of the frame (800 wide), on the server's screen.
    XdndTarget target(x11.display(), 860, 200, 5, XdndTarget::kAccepts, "image/png");
    // Pressed inside the box, away from its handles: the layout window's own click starts
    // the move, as a user's does.
    SysPoint over = screenPointOverItem(*content_, item_);
    ASSERT_GE(over.x, 0);
    over.x += 30;
    over.y += 30;
    Display* press = x11.peer().display();
    XTestFakeMotionEvent(press, -1, over.x, over.y, CurrentTime);
    XSync(press, False);
    ASSERT_TRUE(pumpX11Until(x11.system(), [&] { return InputStateNow().point.x == over.x; }));
    const auto start = std::chrono::steady_clock::now();
    {
        Hand hand(x11.display(), {{over.x + 20, over.y}, {700, over.y}, {880, 230}, {900, 240}}, false);
        XTestFakeButtonEvent(press, 1, True, CurrentTime);
        XSync(press, False);
        EXPECT_TRUE(pumpX11Until(x11.system(), [&] { return !target.data().empty(); }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "no answer waited out";
    EXPECT_EQ(target.heard(), (std::vector<std::string>{"enter", "position", "drop"}));
    EXPECT_EQ(item_->outline[0], 100 << 16) << "the box stays where it was";
    EXPECT_EQ(item_->outline[1], 100 << 16);
    EXPECT_EQ(InputStateNow().buttons & kButtonLeft, 0) << "the release is known here";

    // The picture the target received is the box's, pixel for pixel.
    ASSERT_FALSE(target.data().empty());
    Handle sent = HandleNew(int32_t(dib.size()));
    std::memcpy(*sent, dib.data(), dib.size());
    std::vector<uint8_t> png;
    ASSERT_TRUE(pngOfDib(sent, &png));
    HandleDispose(sent);
    const Raster got = rasterOfPng(target.data()), want = rasterOfPng(std::string(png.begin(), png.end()));
    ASSERT_EQ(got.width(), 24);
    ASSERT_EQ(got.height(), 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x) ASSERT_EQ(got.raw(x, y), want.raw(x, y)) << x << ", " << y;
}

}  // namespace
