// Picture-box outlines: the runaround outline of each runaround type, its cache, the
// refusal of other items, the area the picture covers, and the runaround region users
// reaching the picture's path.
#include <gtest/gtest.h>

#include "colour/colour_list.h"
#include "geometry/shape_boolean.h"
#include "items/item_accessors.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_preview.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"

namespace {

constexpr Fixed kPoint = 0x10000;

void setRunaround(PictureBoxItem& box, uint8_t type, ShapeHandle path) {
    ContourSpec contour = itemRunaroundContour(box);
    contour.type = type;
    contour.auxData[0] = path.ref();
    setItemRunaroundContour(box, contour);
}

IntRect boundsOf(const RegionRef& r) {
    IntRect b{};
    regionRefBounds(r.kind, r.region, &b);
    return b;
}

TEST(PictureOutlines, RunaroundOutlineOfEachType) {
    struct Case {
        uint8_t type;
        bool outline;
        const char* why;
    };
    const Case cases[] = {
        {2, true, "a runaround path"}, {3, true, "a runaround path"}, {5, true, "a runaround path"},
        {8, true, "a runaround path"}, {9, true, "a runaround path"}, {6, false, "type 6 has none"},
        {10, false, "above 9 has none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureBoxItem box;
        box.backgroundColour = kNoColour;
        setPictureContent(&box, std::make_unique<PictureContent>(nullptr, 0), true);
        setRunaround(box, c.type, newRectShape(FixedRect{10 * kPoint, 20 * kPoint, 50 * kPoint, 80 * kPoint}));
        RegionRef r = pictureBoxRunaroundOutline(&box, true, true, kRegionFlagSystem);
        EXPECT_EQ(r.kind, c.outline ? kRegionSystem : kRegionNone);
        if (c.outline) {
            const IntRect b = boundsOf(r);
            EXPECT_EQ(b.left, 20);
            EXPECT_EQ(b.top, 10);
            EXPECT_EQ(b.right, 80);
            EXPECT_EQ(b.bottom, 50);
            EXPECT_NE(box.runaroundRegion, 0u) << "the outline is cached";
            // The runaround users reach the picture's path.
            RunaroundRequest request;
            request.item = &box;
            RegionRef used = itemRunaroundRegion(request);
            EXPECT_EQ(boundsOf(used).right, 80);
            disposeRegionRef(&used);
            EXPECT_EQ(discardRunaroundCaches(&box), &box);
            EXPECT_EQ(box.runaroundRegion, 0u);
        }
        disposeRegionRef(&r);
        ShapeHandle path = Handle::fromRef(itemRunaroundContour(box).auxData[0]);
        HandleDispose(path);
    }
}

TEST(PictureOutlines, RefusalsAndTheBackgroundOfTypeOne) {
    ItemObject* none = nullptr;
    EXPECT_EQ(pictureBoxRunaroundOutline(none, false, false, kRegionFlagSystem).kind, kRegionNone);
    PictureBoxItem box;
    EXPECT_EQ(pictureBoxRunaroundOutline(&box, false, false, kRegionFlagSystem).kind, kRegionNone)
        << "a box without a picture";
    box.backgroundColour = 1;
    setRunaround(box, kRunaroundItem, ShapeHandle());
    box.runaroundRegion = CreateRectRgn(0, 0, 5, 5);
    EXPECT_EQ(pictureBoxRunaroundOutline(&box, false, true, kRegionFlagSystem).kind, kRegionNone);
    EXPECT_NE(box.runaroundRegion, 0u) << "the cache is left alone without rebuild";
    EXPECT_EQ(pictureBoxRunaroundOutline(&box, true, true, kRegionFlagSystem).kind, kRegionNone);
    EXPECT_EQ(box.runaroundRegion, 0u) << "a rebuild drops it";
    // The empty result holds nothing: disposing it is harmless.
    RegionRef empty = kNoPictureOutline;
    disposeRegionRef(&empty);
    EXPECT_EQ(kNoPictureOutline.kind, kRegionNone);
}

TEST(PictureOutlines, PictureAreaAtTheViewScale) {
    PictureBoxItem box;
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    content->scaleAcross = content->scaleDown = 0x8000;
    content->offsetAcross = 4 * kPoint;
    content->data = HandleNewClear(200);  // a picture whose extent the box keeps
    setPictureContent(&box, std::move(content), true);
    box.pictureRect = PictureRect{0, 0, 50, 100};
    RegionRef area = pictureAreaRegion(box, 0x20000, kRegionFlagSystem);
    ASSERT_EQ(area.kind, kRegionSystem);
    const IntRect b = boundsOf(area);
    EXPECT_EQ(b.right - b.left, 100) << "100 pixels at half scale, twice the view";
    EXPECT_EQ(b.bottom - b.top, 50);
    disposeRegionRef(&area);
}

}  // namespace
