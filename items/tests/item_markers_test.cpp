// Markers: drawn at the anchor's top-right corner from right to left at their pixel size,
// on screen and in images only, and forgotten with their item.
#include "items/item_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "items/render_devices.h"
#include "items/tests/tracking_fixture.h"
#include "toolbox/raster.h"

namespace {

class MarkersTest : public ViewTrackingTest {
protected:
    std::string drawn(ItemObject* item, Fixed scale, int16_t target = kDrawForScreen) {
        OutputSurface output;
        Kind0RenderDevice device(canvasOfSurface(&output, 0), &viewPointer);
        device.deviceCanvas()->scale(scale / 65536.0, scale / 65536.0);
        {
            DrawingTargetScope scope(target);
            drawItemOnDevice(item, device);
        }
        std::string all;
        for (const std::string& c : output.calls) all += c + "\n";
        return all;
    }
};

TEST_F(MarkersTest, LaidOutRightToLeftAtTheirPixelSize) {
    ItemObject* b = box(rectPts(100, 100, 200, 300), kItemPlain);
    b->backgroundOpacity = 0;
    auto image = std::make_shared<Raster>(8, 6, 32);
    addItemMarker(b, {image, kMarkerPicture, 8, 6});
    addItemMarker(b, {nullptr, kMarkerRectangle, 4, 4});
    // The corner moved to (sx (right + 1) - 1, 1 + sy (top - 1)) pixels, each marker its
    // own size in pixels and one pixel apart at every scale.
    struct Case {
        Fixed scale;
        const char* picture;
        const char* rectangle;
    } cases[] = {
        {0x10000, "image 291.000 100.000 299.000 106.000", "fill 286.000 100.000 290.000 104.000"},
        {0x20000, "image 592.000 199.000 600.000 205.000", "fill 587.000 199.000 591.000 203.000"},
        {0x8000, "image 140.500 50.500 148.500 56.500", "fill 135.500 50.500 139.500 54.500"},
    };
    for (const Case& c : cases) {
        const std::string all = drawn(b, c.scale);
        EXPECT_NE(all.find(c.picture), std::string::npos) << c.scale << "\n" << all;
        EXPECT_NE(all.find(c.rectangle), std::string::npos) << c.scale << "\n" << all;
    }
    EXPECT_EQ(drawn(b, 0x10000, kDrawPostScript).find("image"), std::string::npos) << "not in output";
    setMarkersHidden(true);
    EXPECT_EQ(drawn(b, 0x10000).find("image"), std::string::npos) << "hidden";
    setMarkersHidden(false);
    // The item takes its markers with it.
    ItemObject* loose = box(rectPts(0, 0, 10, 10), kItemPlain, false);
    addItemMarker(loose, {nullptr, kMarkerRectangle, 4, 4});
    ASSERT_NE(markerService().markersOf(loose), nullptr);
    delete loose;
    EXPECT_EQ(markerService().markersOf(loose), nullptr);
}

// On a turned item the markers turn with it about the corner and keep their size in pixels:
// a quarter turn lays the 8 by 6 picture 6 across and 8 down at every zoom.
TEST_F(MarkersTest, TurnedItemsKeepThePixelSize) {
    ItemObject* b = box(rectPts(100, 100, 200, 300), kItemPlain);
    b->backgroundOpacity = 0;
    b->rotation = pts(90);
    addItemMarker(b, {std::make_shared<Raster>(8, 6, 32), kMarkerPicture, 8, 6});
    for (const Fixed scale : {Fixed(0x8000), Fixed(0x10000), Fixed(0x40000)}) {
        const std::string all = drawn(b, scale);
        const size_t at = all.find("image ");
        ASSERT_NE(at, std::string::npos) << scale << "\n" << all;
        double l = 0, t = 0, r = 0, bottom = 0;
        ASSERT_EQ(std::sscanf(all.c_str() + at + 6, "%lf %lf %lf %lf", &l, &t, &r, &bottom), 4);
        EXPECT_NEAR(std::abs(r - l), 6, 1e-6) << scale << "\n" << all;
        EXPECT_NEAR(std::abs(bottom - t), 8, 1e-6) << scale << "\n" << all;
    }
}

}  // namespace
