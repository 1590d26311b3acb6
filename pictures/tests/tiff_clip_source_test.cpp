// The open TIFF as a clipping source: its saved paths from tag 34377, its ink traced pixel
// for pixel, and a picture too wide for 16-bit chains answering 80 before it is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/point_in_shape.h"
#include "pictures/clip_source_state.h"
#include "pictures/embedded_paths.h"
#include "pictures/mask_tracing.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/tiff_clip_source.h"
#include "pictures/trace_progress.h"
#include "toolbox/resources.h"

namespace {

// A bilevel picture (1 is ink) of the grid's '#' pixels.
StripTiff bilevel(const std::vector<std::string>& grid) {
    StripTiff t;
    t.width = uint32_t(grid[0].size());
    t.height = uint32_t(grid.size());
    t.bits = 1;
    t.photometric = 0;
    std::vector<uint8_t> bytes;
    for (const std::string& row : grid) {
        std::vector<uint8_t> packed((row.size() + 7) / 8, 0);
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#') packed[x / 8] |= uint8_t(0x80 >> (x % 8));
        bytes.insert(bytes.end(), packed.begin(), packed.end());
    }
    t.strips = {bytes};
    return t;
}

TEST(TiffClipSource, TheInkTracesPixelForPixel) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    // The tolerance below one half that keeps every step also runs the filter, which
    // leaves a picture without specks or pinholes as it is.
    ASSERT_EQ(openApplicationResources(), noErr);
    const std::vector<std::string> grid = {"..........", ".####..##.", ".#..#...#.", ".####.###.", ".........."};
    RasterBytes file(bilevel(grid).bytes());
    ASSERT_EQ(file.open(), noErr);
    ClipSourceState state;
    state.flags = kClipSourceClipping;
    TraceParameters parameters;
    parameters.tolerance = 0x4000;
    parameters.flags = kTraceKeepInner;
    ShapeHandle s = traceOpenTiffMask(&state, 0, 50, &parameters);
    ASSERT_NE(s, nullptr) << pictureOperationError();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(pointInShape(Fixed((y + 0.5) * 65536), Fixed((x + 0.5) * 65536), s, nullptr, nullptr, false),
                      grid[size_t(y)][size_t(x)] == '#')
                << x << "," << y;
    HandleDispose(s);
    resetClipPathState(true, &state);
}

TEST(TiffClipSource, ATolerancePassesTheMaskThroughTheFilter) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    ASSERT_EQ(openApplicationResources(), noErr);
    // A speck and a pinhole: the filter takes out both, only the square's outline stays.
    const std::vector<std::string> grid = {"..........", ".#........", "....#####.", "....##.##.",
                                           "....#####.", ".........."};
    for (Fixed tolerance : {Fixed(0), Fixed(kFixedOne)}) {
        RasterBytes file(bilevel(grid).bytes());
        ASSERT_EQ(file.open(), noErr);
        ClipSourceState state;
        state.flags = kClipSourceClipping;
        TraceParameters parameters;
        parameters.tolerance = tolerance;
        parameters.flags = kTraceKeepInner;
        ShapeHandle s = traceOpenTiffMask(&state, 0, 50, &parameters);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(contourCount(s), tolerance ? 1 : 3) << tolerance;
        EXPECT_EQ(pointInShape(Fixed(3.5 * 65536), Fixed(6.5 * 65536), s, nullptr, nullptr, false), tolerance != 0);
        HandleDispose(s);
        resetClipPathState(true, &state);
        releaseTiffReader();
    }
}

TEST(TiffClipSource, APictureOfFortyThousandPixelsIsTooComplex) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    StripTiff t = bilevel({"#"});
    t.width = 40000;
    t.strips = {std::vector<uint8_t>(5000, 0xF0)};
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    ClipSourceState state;
    TraceParameters parameters;
    EXPECT_EQ(traceOpenTiffMask(&state, 0, 50, &parameters), nullptr);
    EXPECT_EQ(pictureOperationError(), kPictureTooComplex);
    EXPECT_EQ(traceCancelWord(), 0);
    setPictureOperationError(0);
}

TEST(TiffClipSource, SavedPathsFromTheImageResources) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    // One saved path "Edge" of one closed subpath with two knots, and the clipping name.
    std::vector<uint8_t> path(26, 0);
    for (int k = 0; k < 2; ++k) {
        std::vector<uint8_t> knot(26, 0);
        knot[1] = 1;
        knot[2 + 4 * 0] = uint8_t(k ? 0x01 : 0);  // vertical 1.0 for the second knot
        path.insert(path.end(), knot.begin(), knot.end());
    }
    std::vector<uint8_t> block = {'8', 'B', 'I', 'M', 0x07, 0xD0, 4, 'E', 'd', 'g', 'e', 0};
    const uint32_t n = uint32_t(path.size());
    block.insert(block.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    block.insert(block.end(), path.begin(), path.end());
    block.insert(block.end(), {'8', 'B', 'I', 'M', 0x0B, 0xB7, 0, 0, 0, 0, 0, 5, 4, 'E', 'd', 'g', 'e', 0});
    StripTiff t = bilevel({"#"});
    TiffBuilder extra;
    extra.bytes(34377, 7, block);
    t.more = extra.entries;
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    ClipSourceState state;
    readTiffPhotoshopResources(&state);
    ASSERT_EQ(state.pathCount, 1);
    EXPECT_STREQ(embeddedPathName(state, 0), "Edge");
    EXPECT_STREQ(clippingPathName(state), "Edge");
    EXPECT_TRUE(state.ownsResourceBlock);
    resetClipPathState(true, &state);
}

}  // namespace
