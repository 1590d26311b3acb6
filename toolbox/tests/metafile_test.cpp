// The metafile service: records written and walked back, images the walker refuses, and
// records played into a raster through the picture's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "toolbox/drawing_tools.h"
#include "toolbox/metafile.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/placeable_metafile.h"

namespace {

// A placeable metafile of the writer's records over the box 0, 0, 100, 100.
std::vector<uint8_t> image(const MetafileWriter& w) { return placeableMetafile(w, 100, 100); }

TEST(Metafile, RecordsWalkBackAsWritten) {
    MetafileWriter w;
    w.record(kMetaSetBkMode, {1});
    const uint8_t text[] = {'a', 'b', 'c'};
    const int16_t params[] = {3};
    w.record(kMetaTextOut, params, 1, text, 3);
    w.endRecord();
    EXPECT_EQ(w.largestRecordWords(), 6u);
    std::vector<uint8_t> im = image(w);
    std::vector<std::pair<uint16_t, uint32_t>> seen;
    MetafileImage info;
    ASSERT_EQ(MetafileWalk(im.data(), im.size(), &info, [&](const MetafileRecord& r) {
                  seen.emplace_back(r.function, r.paramBytes);
                  return true;
              }),
              0);
    EXPECT_TRUE(info.placeable);
    EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, uint32_t>>{{kMetaSetBkMode, 2}, {kMetaTextOut, 6}}));
    // Without the end record, or with a record longer than the image, the walk fails.
    std::vector<uint8_t> cut(im.begin(), im.end() - 6);
    EXPECT_EQ(MetafileWalk(cut.data(), cut.size(), nullptr, nullptr), 1);
    std::vector<uint8_t> longRecord = im;
    longRecord[40] = 0xFF;  // the first record's size
    EXPECT_EQ(MetafileWalk(longRecord.data(), longRecord.size(), nullptr, nullptr), 1);
    EXPECT_EQ(MetafileWalk(im.data(), 30, nullptr, nullptr), 1);
}

TEST(Metafile, PlayerMapsTheWindowAndCutsLongLines) {
    MetafileWriter w;
    w.record(kMetaSetWindowOrg, {0, 0});
    w.record(kMetaSetWindowExt, {100, 100});
    w.record(kMetaCreatePenIndirect, {0, 1, 0, 0, 0});
    w.record(kMetaSelectObject, {0});
    w.record(kMetaCreateBrushIndirect, {0, 0, 0, 0});
    w.record(kMetaSelectObject, {1});
    w.record(kMetaRectangle, {50, 50, 10, 10});  // bottom, right, top, left
    // A line from far outside to far outside, through the middle row.
    w.record(kMetaMoveTo, {75, -30000});
    w.record(kMetaLineTo, {75, 30000});
    w.endRecord();
    std::vector<uint8_t> im = image(w);
    MemoryCanvas canvas(50, 50);
    SysRect all{0, 0, 50, 50};
    FillRect(canvas.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
    ASSERT_EQ(MetafilePlay(canvas.dc, im.data(), im.size(), all), 0);
    EXPECT_EQ(canvas.raster().rgb(12, 12), 0u);           // the rectangle, at half size
    EXPECT_EQ(canvas.raster().rgb(30, 30), 0xFFFFFFu);
    for (int x : {0, 25, 49}) EXPECT_EQ(canvas.raster().rgb(x, 38), 0u) << x;  // the line
    EXPECT_EQ(canvas.raster().rgb(25, 45), 0xFFFFFFu);
}

}  // namespace
