// Decorations that modules attach to items: which pass draws each, in list order, with
// which transform, and the module told of the ones it draws.
#include "items/item_decorations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "geometry/shape_boolean.h"
#include "items/render_devices.h"
#include "items/tests/tracking_fixture.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/object_refs.h"

namespace {

std::vector<std::pair<void*, uint32_t>> gDrawn;
int32_t noteDecoration(void* block) {
    const auto* b = static_cast<const DecorationDrawnBlock*>(block);
    gDrawn.emplace_back(ObjectFromRef(b->item), b->value);
    return 0;
}

class DecorationsTest : public ViewTrackingTest {
protected:
    void SetUp() override {
        ViewTrackingTest::SetUp();
        gDrawn.clear();
    }
    // What the item's visit draws on a canvas that keeps each call as a line.
    std::vector<std::string> drawn(ItemObject* item) {
        OutputSurface output;
        Kind0RenderDevice device(canvasOfSurface(&output, 0), &viewPointer);
        drawItemOnDevice(item, device);
        return output.calls;
    }
    static ItemDecoration rect(uint8_t kind, uint32_t flags, double l, double t, double r, double b, uint32_t value = 0) {
        ItemDecoration d;
        d.moduleId = moduleIdOf("VKVT");
        d.kind = kind;
        d.flags = flags;
        d.rect[0] = pts(l), d.rect[1] = pts(t), d.rect[2] = pts(r), d.rect[3] = pts(b);
        d.value = value;
        return d;
    }
};

size_t indexOf(const std::vector<std::string>& calls, const std::string& start) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind(start, 0) == 0) return i;
    return std::string::npos;
}

TEST_F(DecorationsTest, PassesFlagsAndOrder) {
    ItemObject* b = box(rectPts(100, 100, 200, 200), kItemPlain);
    addItemDecoration(b, rect(kDecorationRectangle, kDecorationBefore, 1, 1, 2, 2));                         // both
    addItemDecoration(b, rect(kDecorationRectangle, kDecorationBefore | kDecorationNotAfter, 3, 3, 4, 4));  // before
    addItemDecoration(b, rect(kDecorationRectangle, 0, 5, 5, 6, 6));                                        // after
    addItemDecoration(b, rect(kDecorationRectangle, kDecorationNotAfter, 7, 7, 8, 8));                      // never
    addItemDecoration(b, rect(kDecorationNone, kDecorationBefore, 9, 9, 10, 10));
    addItemDecoration(b, rect(kDecorationRectangle, kDecorationModuleDraws | kDecorationBefore, 11, 11, 12, 12));
    const std::vector<std::string> calls = drawn(b);
    std::string all;
    for (const std::string& c : calls) all += c + "\n";
    const size_t background = indexOf(calls, "fill 100.000 100.000");
    const size_t first = indexOf(calls, "stroke 1.000 1.000 2.000 2.000");
    const size_t second = indexOf(calls, "stroke 3.000 3.000 4.000 4.000");
    const size_t third = indexOf(calls, "stroke 5.000 5.000 6.000 6.000");
    ASSERT_NE(background, std::string::npos) << all;
    ASSERT_NE(first, std::string::npos) << all;
    ASSERT_NE(second, std::string::npos) << all;
    ASSERT_NE(third, std::string::npos) << all;
    EXPECT_LT(first, second);
    EXPECT_LT(second, background) << "the before pass lies under the item\n" << all;
    EXPECT_GT(third, background);
    // Flag 0x4 without 0x8 draws in both passes.
    size_t count = 0;
    for (const std::string& c : calls) count += c.rfind("stroke 1.000 1.000 2.000 2.000", 0) == 0;
    EXPECT_EQ(count, 2u) << all;
    EXPECT_EQ(all.find("stroke 7.000"), std::string::npos) << all;
    EXPECT_EQ(all.find("stroke 9.000"), std::string::npos) << all;
    EXPECT_EQ(all.find("stroke 11.000"), std::string::npos) << "the module draws it\n" << all;
}

TEST_F(DecorationsTest, TransformsOvalsAndFreeShapes) {
    ItemObject* b = box(rectPts(100, 100, 200, 200), kItemPlain);
    b->backgroundOpacity = 0;
    b->rotation = pts(90);
    // Relative to the bounds' corner: moved by it and not turned.
    addItemDecoration(b, rect(kDecorationRectangle, kDecorationFromBoundsCorner, 0, 0, 10, 20));
    addItemDecoration(b, rect(kDecorationOval, kDecorationFromBoundsCorner, 0, 0, 10, 20));
    ShapeHandle shape = newRectShape(rectPts(110, 120, 130, 140));
    ItemDecoration free = rect(kDecorationFreeShape, 0, 0, 0, 0, 0);
    addItemDecoration(b, free, shape);
    disposeHandleRef(&shape);
    const std::vector<std::string> calls = drawn(b);
    std::string all;
    for (const std::string& c : calls) all += c + "\n";
    EXPECT_NE(all.find("stroke 100.000 100.000 110.000 120.000"), std::string::npos) << all;
    EXPECT_NE(all.find("stroke path 100.000 100.000 110.000 120.000"), std::string::npos) << all;
    // The free shape turns a quarter about the box's centre (150, 150).
    EXPECT_NE(all.find("stroke path 110.000 180.000 130.000 160.000"), std::string::npos) << all;
}

// Kinds 6 to 8 are stroked as the corner shapes of items of those codes (rounded, concave
// and bevelled corners) over the decoration's rectangle; a zero corner size leaves the
// plain rectangle.
TEST_F(DecorationsTest, CornerShapesAreStrokedAsTheirItemsOutlines) {
    struct Case {
        uint8_t kind;
        double corner;
        const char* why;
    };
    const Case cases[] = {{6, 8, "rounded"}, {7, 8, "concave"}, {8, 8, "bevelled"}, {6, 0, "no corner size"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* b = box(rectPts(100, 100, 200, 200), kItemPlain);
        b->backgroundOpacity = 0;
        ItemDecoration d = rect(c.kind, 0, 110, 120, 150, 170);
        d.cornerSize = pts(c.corner);
        addItemDecoration(b, d);
        const std::vector<std::string> calls = drawn(b);
        std::string all;
        for (const std::string& call : calls) all += call + "\n";
        EXPECT_NE(all.find("stroke path 110.000 120.000 150.000 170.000"), std::string::npos) << all;
    }
}

TEST_F(DecorationsTest, ModuleDrawnDecorationsAreSentMessage717) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kMessageDrawDecoration, noteDecoration, 1, 100, &handle), 0);
    ItemObject* b = box(rectPts(10, 10, 50, 50), kItemPlain);
    addItemDecoration(b, rect(kDecorationRectangle, kDecorationModuleMessage | kDecorationBefore, 0, 0, 1, 1, 41));
    addItemDecoration(b, rect(kDecorationRectangle, kDecorationModuleDraws, 0, 0, 1, 1, 42));
    drawn(b);
    // Once in each pass; a decoration with flag 0x1 alone is not told of.
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_EQ(gDrawn[0], std::make_pair(static_cast<void*>(b), 41u));
    EXPECT_EQ(gDrawn[1], std::make_pair(static_cast<void*>(b), 41u));
    unregisterHookHandler(kMessageDrawDecoration, handle);
}

}  // namespace

namespace {

// The numbers of a recorded call after its name, e.g. "stroke 1 2 3 4 rgb ..." -> {1, 2, 3, 4}.
std::vector<double> cornersOf(const std::string& call, const std::string& name) {
    std::vector<double> out(4, 0);
    std::sscanf(call.c_str() + name.size(), "%lf %lf %lf %lf", &out[0], &out[1], &out[2], &out[3]);
    return out;
}

// A square box of 100 points at (100, 100) turned 30 degrees (anticlockwise on the page,
// about its centre), flipped or not, at zoom 0.5, 1 and 4: a rectangle decoration in the
// item's own coordinates has its corners turned with the item, (100, 100) going to
// (150 - 50 cos 30 - 50 sin 30, 150 + 50 sin 30 - 50 cos 30) and (200, 200) to the mirror
// of that about the centre; one from the bounds' corner is only moved to the top-left of
// the item's own bounds (100, 100), which the turn does not change, and is not turned.
TEST_F(DecorationsTest, TurnedAndFlippedItemsAtEachZoom) {
    const double c = std::cos(std::numbers::pi / 6), s = 0.5;
    const double own[4] = {150 - 50 * c - 50 * s, 150 + 50 * s - 50 * c, 150 + 50 * c + 50 * s, 150 - 50 * s + 50 * c};
    const double corner = 100;
    for (const bool flipped : {false, true}) {
        for (const double zoom : {0.5, 1.0, 4.0}) {
            ItemObject* b = box(rectPts(100, 100, 200, 200), kItemPlain);
            b->backgroundOpacity = 0;
            b->rotation = pts(30);
            b->flipHorizontal = flipped;
            addItemDecoration(b, rect(kDecorationRectangle, 0, 100, 100, 200, 200));
            addItemDecoration(b, rect(kDecorationRectangle, kDecorationFromBoundsCorner, 0, 0, 10, 20));
            OutputSurface output;
            Kind0RenderDevice device(canvasOfSurface(&output, 0), &viewPointer);
            device.deviceCanvas()->scale(zoom, zoom);
            drawItemOnDevice(b, device);
            std::vector<std::vector<double>> strokes;
            for (const std::string& call : output.calls)
                if (call.rfind("stroke ", 0) == 0 && call.rfind("stroke path", 0) != 0)
                    strokes.push_back(cornersOf(call, "stroke "));
            ASSERT_EQ(strokes.size(), 2u) << zoom;
            const double fromCorner[4] = {corner, corner, corner + 10, corner + 20};
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(strokes[0][i], own[i] * zoom, 0.002 * zoom) << zoom << " flipped " << flipped << " " << i;
                EXPECT_NEAR(strokes[1][i], fromCorner[i] * zoom, 0.002 * zoom) << zoom << " flipped " << flipped;
            }
        }
    }
}

// A module that empties the item's list while it is told of its decoration: the pass goes
// on over the decorations it had when it began, and nothing is read from freed elements.
ItemObject* gClearedItem = nullptr;
int32_t clearDecorations(void*) {
    if (gClearedItem) {
        gClearedItem->decorations.clear();
        gClearedItem->decorations.shrink_to_fit();
    }
    return 0;
}

TEST_F(DecorationsTest, ModuleChangingTheListDuringItsMessage) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kMessageDrawDecoration, clearDecorations, 1, 100, &handle), 0);
    ItemObject* b = box(rectPts(10, 10, 50, 50), kItemPlain);
    gClearedItem = b;
    addItemDecoration(b, rect(kDecorationRectangle, kDecorationModuleMessage | kDecorationBefore, 0, 0, 1, 1, 7));
    addItemDecoration(b, rect(kDecorationRectangle, kDecorationBefore | kDecorationNotAfter, 2, 2, 3, 3));
    std::string all;
    for (const std::string& c : drawn(b)) all += c + "\n";
    EXPECT_NE(all.find("stroke 2.000 2.000 3.000 3.000"), std::string::npos) << all;
    EXPECT_TRUE(b->decorations.empty());
    gClearedItem = nullptr;
    unregisterHookHandler(kMessageDrawDecoration, handle);
}

// A module that deletes the item when told of a decoration the n-th time: the pass stops
// there, and nothing more of the item is drawn or told of.
ItemObject* gDeletedItem = nullptr;
size_t gDeleteAtCall = 0;
int32_t deleteItemAtCall(void* block) {
    const auto* b = static_cast<const DecorationDrawnBlock*>(block);
    gDrawn.emplace_back(ObjectFromRef(b->item), b->value);
    if (gDrawn.size() == gDeleteAtCall && gDeletedItem) delete std::exchange(gDeletedItem, nullptr);
    return 0;
}

TEST_F(DecorationsTest, ModuleDeletingTheItemDuringItsMessageStopsThePass) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kMessageDrawDecoration, deleteItemAtCall, 1, 100, &handle), 0);
    // Each pass tells of decorations 1 and 2 and strokes the rectangle (2, 2, 3, 3).
    const struct {
        size_t deleteAt, told, strokes;
        const char* why;
    } cases[] = {
        {1, 1, 0, "deleted in the pass before the parts: neither the rest of it nor the parts nor the pass after"},
        {3, 3, 1, "deleted in the pass after the parts: the rest of that pass is not drawn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        gDrawn.clear();
        ItemObject* b = box(rectPts(10, 10, 50, 50), kItemPlain, false);
        gDeletedItem = b;
        gDeleteAtCall = c.deleteAt;
        addItemDecoration(b, rect(kDecorationRectangle, kDecorationModuleMessage | kDecorationBefore, 0, 0, 1, 1, 1));
        addItemDecoration(b, rect(kDecorationRectangle, kDecorationModuleMessage | kDecorationBefore, 0, 0, 1, 1, 2));
        addItemDecoration(b, rect(kDecorationRectangle, kDecorationBefore, 2, 2, 3, 3));
        size_t strokes = 0;
        for (const std::string& call : drawn(b)) strokes += call.rfind("stroke 2.000 2.000 3.000 3.000", 0) == 0;
        EXPECT_EQ(gDeletedItem, nullptr);
        EXPECT_EQ(gDrawn.size(), c.told);
        EXPECT_EQ(strokes, c.strokes);
    }
    unregisterHookHandler(kMessageDrawDecoration, handle);
}

}  // namespace
