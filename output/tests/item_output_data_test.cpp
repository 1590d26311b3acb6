/*
 * Checks how a picture box is switched to a low-cost proxy picture for output and back again. A
 * fake PictureProxyCode holds the box's placement and content value in plain members, so a test
 * can see what prepareItemOutputData, swapOutputProxy and restoreAfterDraw change. Preparing
 * builds the proxy, puts its placement on the box and keeps the box's own values in a record;
 * swapping exchanges the two, and restoring after a full draw drops the record. The proxy code,
 * the output setup stack and the swapped word are global, so the fixture installs them before a
 * test and removes them after it.
 */
#include "output/item_output_data.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "colour/colour_space_stack.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "output/print_settings.h"

namespace {

// One in 16.16 fixed point, so a scale of kPoint / 4 is 0x4000, or 0.25.
constexpr Fixed kPoint = 0x10000;

// The picture code of the tests: one placement per box, a builder that halves the scale
// (or fails), and a clip that holds the box or not.
class TestProxyCode : public PictureProxyCode {
public:
    PicturePlacement live;
    // Not zero, so that the 0 set while a proxy is in place can be told from the box's own value.
    int32_t content = 77;
    bool fail = false, complex = false, inFull = true, throws = false;
    Fixed proxyScale = kPoint / 4;
    int built = 0, released = 0;

    bool picturePassesChecks(ItemObject*) override { return true; }
    bool needsComplexDrawing(ItemObject*) override { return complex; }
    PicturePlacement placement(ItemObject*) override { return live; }
    void setPlacement(ItemObject*, const PicturePlacement& p) override { live = p; }
    int32_t contentValue(ItemObject*) override { return content; }
    void setContentValue(ItemObject*, int32_t value) override { content = value; }
    int32_t buildProxy(ItemObject*, int32_t resolution, int32_t, ProxyPicture* out) override {
        // Counted before a throw or a failure, so attempts count as well as finished proxies. Both
        // ways out leave the result untouched.
        ++built;
        if (throws) throw std::runtime_error("the builder failed");
        if (fail) return -1;
        out->horizontalScale = out->verticalScale = proxyScale;
        out->rect[2] = int16_t(resolution / 10);
        out->rect[3] = int16_t(resolution / 5);
        out->builderValue = 5;
        out->builderWord = 6;
        return 0;
    }
    void releaseProxy(ItemObject*) override { ++released; }
    int32_t deviceResolution() override { return 1200; }
    bool drawnInFull(ItemObject*) override { return inFull; }
};

class ItemOutputDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        code.live.horizontalOffset = 10 * kPoint;
        code.live.verticalOffset = -3 * kPoint;
        code.live.horizontalScale = code.live.verticalScale = kPoint / 2;
        code.live.rect[2] = 40;
        code.live.bounds = {0, 0, 40 * kPoint, 80 * kPoint};
        // The placement before a proxy exists, kept for comparison after swaps, failures and
        // restores.
        own = code.live;
        setPictureProxyCode(&code);
        settings.outputFlags = kOutputPictureProxies;
        setup.printSettings = &settings;
        pushOutputSetup(&setup);
        itemOutputSwapped() = 0;
        box = newItemOfKind(kItemPictureBox);
    }
    // Goes back through SetUp in reverse. The global pointers to the setup and the proxy code must
    // be gone before the fixture's members they point at are destroyed.
    void TearDown() override {
        delete box;
        popOutputSetup(&setup);
        setPictureProxyCode(nullptr);
        itemOutputSwapped() = 0;
    }
    TestProxyCode code;
    PicturePlacement own;
    PrintSettings settings;
    OutputSetup setup;
    ItemObject* box = nullptr;
};

TEST_F(ItemOutputDataTest, AProxyKeepsThePictureWhereItWas) {
    prepareItemOutputData(box, 0);
    ASSERT_TRUE(hasItemOutputData(box));
    EXPECT_EQ(itemOutputSwapped(), 1);
    EXPECT_EQ(itemOutputBuilderValue(), 5);
    EXPECT_EQ(itemOutputBuilderWord(), 6);
    // 10.0 at scale 0.5 becomes 20.0 at 0.25.
    EXPECT_EQ(code.live.horizontalOffset, 20 * kPoint);
    // The same factor, 0.5 / 0.25 = 2, applies to a negative offset: -3.0 becomes -6.0.
    EXPECT_EQ(code.live.verticalOffset, -6 * kPoint);
    EXPECT_EQ(code.live.horizontalScale, kPoint / 4);
    EXPECT_EQ(code.live.rect[2], 120);
    EXPECT_EQ(code.live.bounds.right, 240 * kPoint);
    EXPECT_EQ(code.content, 0);
    // The record holds the box's own values, not the proxy's, since they are what restoring needs.
    ItemOutputData record;
    ASSERT_TRUE(readItemOutputData(box, &record));
    EXPECT_EQ(record.contentValue, 77);
    EXPECT_EQ(record.horizontalOffset, 10 * kPoint);
    EXPECT_EQ(record.bounds.right, 80 * kPoint);
    // A second preparation builds nothing more.
    prepareItemOutputData(box, 0);
    EXPECT_EQ(code.built, 1);
}

TEST_F(ItemOutputDataTest, ABuilderThatThrowsLeavesTheBoxAsItWas) {
    code.throws = true;
    // The exception passes through to the caller, and the box must show no trace of the attempt:
    // no record, no proxy placement and the swapped word still 0.
    EXPECT_THROW(prepareItemOutputData(box, 0), std::runtime_error);
    EXPECT_EQ(code.content, 77) << "the content keeps its value";
    EXPECT_EQ(code.live, own);
    EXPECT_FALSE(hasItemOutputData(box));
    EXPECT_EQ(itemOutputSwapped(), 0);
}

// The mode is a two-bit number from bit 22 up. Mode 3 has the bit of mode 1 set as well, so the
// case shows that the whole number is compared, not one bit.
TEST_F(ItemOutputDataTest, OnlyPictureModeOneMakesProxies) {
    struct Case {
        uint32_t outputFlags, extraFlags;
        bool complex;
        bool want;
        const char* why;
    } cases[] = {
        {0, 0, false, false, "mode 0"},
        {2u << 22, 0, false, false, "mode 2"},
        {3u << 22, 0, false, false, "mode 3"},
        {kOutputPictureProxies, 0, false, true, "mode 1"},
        {kOutputPictureProxies, 0, true, false, "a box that needs complex drawing"},
        {kOutputPictureProxies, kExtraProxyComplexItems, true, true, "complex drawing with extraFlags bit 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The record lies in the module data. Without the clearing, a case after a successful one
        // would find the earlier proxy's record.
        box->moduleData.clear();
        settings.outputFlags = c.outputFlags;
        settings.extraFlags = c.extraFlags;
        code.complex = c.complex;
        prepareItemOutputData(box, 0);
        EXPECT_EQ(hasItemOutputData(box), c.want);
    }
    // A failing builder leaves the box as it was.
    box->moduleData.clear();
    settings.outputFlags = kOutputPictureProxies;
    code.complex = false;
    code.fail = true;
    // The successful cases above left the proxy's placement and a content value of 0, so both are
    // set back before the failure is checked.
    code.live = own;
    code.content = 77;
    prepareItemOutputData(box, 0);
    EXPECT_FALSE(hasItemOutputData(box));
    EXPECT_EQ(code.content, 77);
    EXPECT_EQ(code.live, own);
}

TEST_F(ItemOutputDataTest, SwapsAndRestores) {
    EXPECT_EQ(swapOutputProxy(box), 0);  // no data: nothing
    makeOutputProxy(box, 0);
    const PicturePlacement proxy = code.live;
    ItemOutputData before;
    ASSERT_TRUE(readItemOutputData(box, &before));
    // The result tells what is now in place: 0 for the box's own placement, 1 for the proxy's.
    EXPECT_EQ(swapOutputProxy(box), 0);
    EXPECT_EQ(code.live, own);
    EXPECT_EQ(swapOutputProxy(box), 1);
    EXPECT_EQ(code.live, proxy);
    ItemOutputData after;
    ASSERT_TRUE(readItemOutputData(box, &after));
    // Two swaps cancel out: the record is equal in all its fields to what it was before them.
    EXPECT_EQ(after, before);
    EXPECT_EQ(itemOutputSwapped(), 0);
    // Drawn only partly inside the clip: the proxy stays.
    itemOutputSwapped() = 1;
    code.inFull = false;
    restoreAfterDraw(box);
    EXPECT_EQ(itemOutputSwapped(), 0);
    EXPECT_TRUE(hasItemOutputData(box));
    // Drawn in full: the box's own placement and content value come back.
    itemOutputSwapped() = 1;
    code.inFull = true;
    restoreAfterDraw(box);
    EXPECT_FALSE(hasItemOutputData(box));
    EXPECT_EQ(code.live, own);
    EXPECT_EQ(code.content, 77);
    // One release over both restores: the partly drawn box kept its proxy, and the full draw let
    // it go.
    EXPECT_EQ(code.released, 1);
}

}  // namespace
