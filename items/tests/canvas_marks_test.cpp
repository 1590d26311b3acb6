// Selection marks on a render canvas: handle places and mark squares, the mark code of an
// item in its view, hook 402's say over them, and the handles drawn on an image at two
// view scales, where they keep their size in pixels.
#include "items/canvas_marks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/layout_view.h"
#include "items/tests/tracking_fixture.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "toolbox/raster.h"

namespace {

TEST(CanvasMarkGeometry, HandlePointsAndOutsets) {
    const double rect[4] = {10, 20, 30, 60};
    const struct {
        int32_t n;
        double x, y;
    } points[] = {{1, 10, 20}, {2, 20, 20}, {3, 30, 20}, {4, 10, 40}, {5, 30, 40},
                  {6, 10, 60}, {7, 20, 60}, {8, 30, 60}, {0, -1, -1}, {9, -1, -1}};
    for (const auto& p : points) {
        double at[2] = {-1, -1};
        handlePointOfRect(p.n, rect, at);
        EXPECT_EQ(at[0], p.x) << p.n;
        EXPECT_EQ(at[1], p.y) << p.n;
    }
    const double square[4] = {-3, -3, 3, 3};
    const struct {
        int32_t type;
        double want[4];
    } outsets[] = {{0, {-3.5, -3.5, 3.5, 3.5}}, {1, {-3, -3, 3, 3}}, {2, {-4, -5, 4, 5}}, {4, {-4, -5, 4, 5}},
                   {5, {-3, -4, 3, 4}},        {6, {-3, -3, 3, 3}}};
    for (const auto& o : outsets) {
        double out[4];
        outsetHandleRect(out, square, o.type);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], o.want[i]) << "type " << o.type << " side " << i;
    }
}

// What a module answers hook 402 with, and how often it was asked.
struct MarksAnswer {
    uint8_t answered = 0, drawFlag = 0, mark = 0, drawOther = 0, otherMark = 0;
    ItemObject* other = nullptr;
    int calls = 0;
    uint8_t value = 0, one = 0;
} gAnswer;
int32_t answerMarks(void* block) {
    auto* b = static_cast<SelectionMarksBlock*>(block);
    ++gAnswer.calls;
    gAnswer.value = b->value;
    gAnswer.one = b->one;
    b->answered = gAnswer.answered;
    b->drawFlag = gAnswer.drawFlag;
    b->mark = gAnswer.mark;
    b->otherItem = gAnswer.other ? ObjectRefOf(gAnswer.other) : 0;
    b->drawOther = gAnswer.drawOther;
    b->otherMark = gAnswer.otherMark;
    return 0;
}

class CanvasMarksTest : public TrackingTest {
protected:
    void SetUp() override {
        TrackingTest::SetUp();
        view = std::make_unique<LayoutView>(record().documentId);
        viewPointer = view.get();
        gAnswer = MarksAnswer{};
    }
    void TearDown() override {
        view.reset();
        TrackingTest::TearDown();
    }
    // The item's marks drawn through the kind-0 device of a fresh white image at the scale.
    std::unique_ptr<ImageSurface> drawMarks(ItemObject* item, double scale) {
        auto image = ImageSurface::create(400, 400);
        view->scale = Fixed(scale * 65536);
        RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
        EXPECT_NE(device, nullptr);
        device->deviceCanvas()->scale(scale, scale);
        device->deviceMarks(item);
        EXPECT_EQ(device->deviceCanvas()->saveDepth(), 0);
        deleteRenderDevice(&device);
        return image;
    }
    static bool white(const ImageSurface& image, int x, int y) {
        const uint32_t c = const_cast<ImageSurface&>(image).raster().rgb(x, y);
        return (c & 0xFF) > 245 && ((c >> 8) & 0xFF) > 245 && ((c >> 16) & 0xFF) > 245;
    }
    static int inked(const ImageSurface& image) {
        int n = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) n += !white(image, x, y);
        return n;
    }
    std::unique_ptr<LayoutView> view;
    LayoutView* viewPointer = nullptr;
};

TEST_F(CanvasMarksTest, MarkCodeFollowsTheCurrentItemAndLocks) {
    ItemObject* a = box(rectPts(10, 10, 50, 50), kItemPlain);
    ItemObject* b = box(rectPts(60, 60, 90, 90), kItemPlain);
    const std::unique_ptr<ImageSurface> image = ImageSurface::create(10, 10);
    const std::unique_ptr<RenderDevice> device(newRenderDeviceForPort(image.get(), &viewPointer));
    CanvasMarks marks{device.get()};
    view->setCurrentItem(a);
    EXPECT_EQ(itemCanvasMarkCode(marks, a), kCanvasMarkSelected);
    EXPECT_EQ(itemCanvasMarkCode(marks, b), kCanvasMarkNone);
    b->flagsWord |= 0x0800;  // locked
    EXPECT_EQ(itemCanvasMarkCode(marks, b), kCanvasMarkLocked);
    a->flagsWord |= 0x0800;
    EXPECT_EQ(itemCanvasMarkCode(marks, a), kCanvasMarkSelected) << "the current item is marked, locked or not";
}

TEST_F(CanvasMarksTest, HandlesKeepTheirPixelSizeAtEveryScale) {
    ItemObject* item = box(rectPts(40, 40, 100, 120), kItemPlain);
    view->setCurrentItem(item);
    for (const double scale : {1.0, 0.5, 3.0}) {
        SCOPED_TRACE(scale);
        const std::unique_ptr<ImageSurface> image = drawMarks(item, scale);
        // Kept for a person to look at.
        RasterWritePng(image->raster(), (::testing::TempDir() + "canvas_marks_" + std::to_string(int(scale * 2)) + ".png").c_str());
        // Each handle: white at its centre, its frame three pixels out, white beyond.
        const double corners[8][2] = {{40, 40}, {80, 40}, {120, 40}, {40, 70}, {120, 70}, {40, 100}, {80, 100}, {120, 100}};
        for (const auto& c : corners) {
            const int x = int(c[0] * scale), y = int(c[1] * scale);
            EXPECT_TRUE(white(*image, x, y)) << x << ", " << y;
            EXPECT_FALSE(white(*image, x - 3, y)) << x - 3 << ", " << y;
            EXPECT_FALSE(white(*image, x + 3, y)) << x + 3 << ", " << y;
            EXPECT_TRUE(white(*image, x - 5, y - 5)) << "the square ends three pixels out";
        }
        // The bounds frame runs between the handles.
        EXPECT_FALSE(white(*image, int(60 * scale), int(40 * scale)) && white(*image, int(60 * scale), int(40 * scale) - 1));
    }
    // The handles take the same ink at both scales: only the frame grows.
    const int small = inked(*drawMarks(item, 1.0)), large = inked(*drawMarks(item, 2.0));
    EXPECT_GT(large, small);
    EXPECT_LT(large - small, 4 * (80 + 60) + 40) << "two rows of each frame edge at most";
}

TEST_F(CanvasMarksTest, AStraightLineGetsTwoHandlesAndNoFrame) {
    ItemObject* rule = line({pts(50), pts(50)}, {pts(50), pts(250)});
    view->setCurrentItem(rule);
    const std::unique_ptr<ImageSurface> image = drawMarks(rule, 1.0);
    for (const int x : {50, 250}) {
        EXPECT_TRUE(white(*image, x, 50));
        EXPECT_FALSE(white(*image, x - 3, 50));
    }
    EXPECT_FALSE(white(*image, 150, 50) && white(*image, 150, 49)) << "the line itself is stroked";
    // No bounds frame or middle handles: nothing off the line.
    for (int y = 40; y < 60; ++y)
        if (y < 46 || y > 54) {
            EXPECT_TRUE(white(*image, 150, y)) << y;
        }
}

TEST_F(CanvasMarksTest, ModulesChooseThroughHook402) {
    ItemObject* item = box(rectPts(40, 40, 100, 120), kItemPlain);
    ItemObject* other = box(rectPts(200, 200, 260, 300), kItemPlain);
    view->setCurrentItem(item);
    const int plain = inked(*drawMarks(item, 1.0));
    ASSERT_GT(plain, 0);
    uint16_t handle = 0;
    registerHookHandler(kHookSelectionMarks, answerMarks, 1, 100, &handle);
    // A module that does not answer changes nothing; it is asked with the caller's value 1.
    EXPECT_EQ(inked(*drawMarks(item, 1.0)), plain);
    EXPECT_EQ(gAnswer.calls, 1);
    EXPECT_EQ(gAnswer.value, 1);
    EXPECT_EQ(gAnswer.one, 1);
    // Draw flag 0 and no other item: no marks at all.
    gAnswer.answered = 1;
    EXPECT_EQ(inked(*drawMarks(item, 1.0)), 0);
    // Mark 5 (a shared member): the handles without the bounds frame.
    gAnswer.drawFlag = 1;
    gAnswer.mark = kCanvasMarkSharedMember;
    {
        const std::unique_ptr<ImageSurface> image = drawMarks(item, 1.0);
        EXPECT_TRUE(white(*image, 60, 40) && white(*image, 60, 39)) << "no frame between the handles";
        EXPECT_FALSE(white(*image, 40 - 3, 40)) << "the handles are drawn";
    }
    // Another item named with its marks asked for: both get marks.
    gAnswer.mark = kCanvasMarkSelected;
    gAnswer.other = other;
    gAnswer.drawOther = 1;
    gAnswer.otherMark = kCanvasMarkSelected;
    {
        const std::unique_ptr<ImageSurface> image = drawMarks(item, 1.0);
        EXPECT_FALSE(white(*image, 40 - 3, 40));
        EXPECT_FALSE(white(*image, 200 - 3, 200)) << "the other item's handle";
    }
    unregisterHookHandler(kHookSelectionMarks, handle);
}

TEST_F(CanvasMarksTest, SharedMarkSquaresDrawTheirOwnLook) {
    // Types 2 to 5 draw their square and six strokes; each looks different from the others.
    std::vector<std::string> looks;
    for (int32_t type : {1, 2, 3, 4, 5}) {
        auto image = ImageSurface::create(40, 40);
        RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
        CanvasMarks marks{device};
        device->deviceCanvas()->translate(20, 20);
        const double square[4] = {-3, -3, 3, 3};
        drawHandleSquare(marks, square, type);
        deleteRenderDevice(&device);
        std::string look;
        for (int y = 14; y < 27; ++y)
            for (int x = 14; x < 27; ++x) look += white(*image, x, y) ? '.' : '#';
        EXPECT_NE(look.find('#'), std::string::npos) << type;
        for (const std::string& seen : looks) EXPECT_NE(seen, look) << type;
        looks.push_back(look);
    }
}

}  // namespace
