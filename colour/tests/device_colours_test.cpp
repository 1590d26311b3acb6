/*
 * Checks how a colour id, shade and opacity become a device colour, and which colour space is
 * asked for on the way. Two hook handlers play the modules: one describes the test's spaces, the
 * other answers conversions with a fixed RGB value and notes the space it was given. A test pushes
 * a space, picks a drawing target, asks for the colour, and then compares both the noted space and
 * the result. Highlight colours go through a hook of their own with a default behind it. The last
 * tests cover rounding to 16 bits, where values out of range are refused.
 */
#include "colour/device_colours.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/output_colours.h"
#include "colour/tests/colour_test_support.h"
#include "document/layout_view.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/object_refs.h"

namespace {

constexpr FourCharCode kCmykSpace = fourCC("TCMK"), kRgbSpace = fourCC("TRGB"), kRgbSeparated = fourCC("TRGS");

// Hook 786: a CMYK space, a plain RGB space and an RGB space separated as a composite.
int32_t describeSpaces(void* block) {
    // The block is read as 32-bit words: word 2 is the space asked about, word 4 receives its
    // model and word 5 the mark for separated output. For another space the block is left as it
    // came.
    auto* words = static_cast<uint32_t*>(block);
    if (words[2] == kCmykSpace) words[4] = kCmykModel;
    if (words[2] == kRgbSpace) words[4] = kRgbModel;
    if (words[2] == kRgbSeparated) {
        words[4] = kRgbModel;
        words[5] = 1;
    }
    return 0;
}

// Hook 206: takes every conversion, remembers its space and answers RGB 65535, 0, 32768
// (or fails when told to).
FourCharCode gSpaceAsked = 0;
// Makes takeConversion report an error; SetUp clears it because a test may leave it set.
bool gFailConversion = false;
int32_t takeConversion(void* block) {
    auto* words = static_cast<int32_t*>(block);
    gSpaceAsked = uint32_t(words[5]);
    // Word 2 marks the conversion as taken, and is set before the failure branch, so a failing
    // conversion counts as taken too.
    words[2] = 1;
    if (gFailConversion) {
        // The error travels in word 1 of the block, while the handler itself still returns 0.
        words[1] = 12;
        return 0;
    }
    const std::string value = colourValue(kRgbModel, {65535, 0, 32768});
    // Word 6 is a 32-bit reference to the text buffer, not a pointer, and has to be resolved
    // first. The extra byte copies the terminating zero.
    memcpy(ObjectFromRef(uint32_t(words[6])), value.c_str(), value.size() + 1);
    return 0;
}

// Holds a scratch table with one CMYK colour and a running bus with both handlers. The handler
// ignores the colour's components, so the fixed RGB answer in a result shows that it came through
// the hook.
class DeviceColoursTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        int16_t id = kNoColour;
        colourListOf(table)->addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}), &id);
        gold = id;
        // The bus must run before handlers can be registered. No handles are kept for these two;
        // stopping the bus in TearDown ends them.
        startHookBus();
        ASSERT_EQ(registerHookHandler(kHookColourSpaceModel, describeSpaces, 1, 100, nullptr), 0);
        ASSERT_EQ(registerHookHandler(kHookConvertColourToModel, takeConversion, 1, 100, nullptr), 0);
        // These globals outlive a test, so they are set back before the next one starts.
        gSpaceAsked = 0;
        gFailConversion = false;
    }
    void TearDown() override {
        stopHookBus();
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    ColourTable* table = nullptr;
    int16_t gold = kNoColour;
};

TEST(DeviceColourTest, SixteenBitComponentsScaleTo255AndAlphaStays) {
    DeviceColour c;
    deviceColourFromRGB16(&c, 65535, 0, 32768, 0.25);
    EXPECT_DOUBLE_EQ(c.red, 255.0);
    EXPECT_DOUBLE_EQ(c.green, 0.0);
    // 32768 / 65535 * 255 is about 127.502, slightly more than half, because the scale ends at
    // 65535 and not 65536.
    EXPECT_DOUBLE_EQ(c.blue, 32768.0 / 65535.0 * 255.0);
    EXPECT_NEAR(c.blue, 127.5, 0.01);
    EXPECT_DOUBLE_EQ(c.alpha, 0.25);
}

TEST_F(DeviceColoursTest, OutputTargetsConvertInTheOutputSpace) {
    // current is the space pushed as the output space, want the one the conversion hook must be
    // given.
    struct Case {
        int16_t target;
        FourCharCode current, want;
        const char* why;
    };
    // For the screen and off screen the output space is kept just when it is plain RGB; otherwise
    // display RGB takes its place. For output the space is kept whatever its model.
    const Case cases[] = {
        {kDrawForScreen, kCmykSpace, kDisplayColourSpace, "the screen shows a CMYK output in display RGB"},
        {kDrawOffscreen, kCmykSpace, kDisplayColourSpace, "an off-screen rendering is for the screen"},
        {kDrawPostScript, kCmykSpace, kCmykSpace, "PostScript output converts in its CMYK space"},
        {1, kCmykSpace, kCmykSpace, "any output target above 0"},
        {kDrawToDevice, kCmykSpace, kCmykSpace, "a device that is not PostScript"},
        {kDrawForScreen, kRgbSpace, kRgbSpace, "a plain RGB space is used on the screen too"},
        {kDrawForScreen, kRgbSeparated, kDisplayColourSpace, "RGB separated is not plain RGB"},
        {kDrawPostScript, kRgbSeparated, kRgbSeparated, "output keeps its space whatever its model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(pushColourSpace(c.current), 0);
        const DrawingTargetScope target(c.target);
        std::unique_ptr<DeviceColour> colour(deviceColourInOutputSpace(table, gold, 0x10000, 0x8000));
        // Popped before the assertion, which would leave the test on failure with the space still
        // on the stack.
        popColourSpace(c.current);
        ASSERT_TRUE(colour);
        EXPECT_EQ(gSpaceAsked, c.want);
        EXPECT_DOUBLE_EQ(colour->red, 255.0);
        EXPECT_DOUBLE_EQ(colour->green, 0.0);
        EXPECT_NEAR(colour->blue, 127.5, 0.01);
        // Opacity is 16.16 fixed point, so 0x8000 is half of kFullOpacity.
        EXPECT_DOUBLE_EQ(colour->alpha, 0.5 * kFullOpacity);
    }
}

TEST_F(DeviceColoursTest, OpacityAndAFailedConversion) {
    std::unique_ptr<DeviceColour> full(deviceColourForColourId(table, gold, kDisplayColourSpace, 0x10000, 0x10000));
    ASSERT_TRUE(full);
    EXPECT_DOUBLE_EQ(full->alpha, kFullOpacity);
    std::unique_ptr<DeviceColour> clear(deviceColourForColourId(table, gold, kDisplayColourSpace, 0x10000, 0));
    EXPECT_DOUBLE_EQ(clear->alpha, 0.0);
    gFailConversion = true;
    // A failed conversion still returns an object, which the caller owns, and its three components
    // stay 0.
    std::unique_ptr<DeviceColour> failed(deviceColourForColourId(table, gold, kDisplayColourSpace, 0x10000, 0x10000));
    ASSERT_TRUE(failed);
    EXPECT_DOUBLE_EQ(failed->red + failed->green + failed->blue, 0.0) << "nothing converted stays black";
}

TEST_F(DeviceColoursTest, PortColoursOfTextAndRules) {
    ASSERT_EQ(pushColourSpace(kCmykSpace), 0);
    {
        const DrawingTargetScope target(kDrawPostScript);
        // The blue part 127.502 is rounded to 128 for the port colour.
        EXPECT_EQ(portColourForDrawing(table, gold, 0x10000), ColorRefOf(255, 0, 128));
        EXPECT_EQ(gSpaceAsked, kCmykSpace);
    }
    popColourSpace(kCmykSpace);
    // With conversions failing, the greys below cannot come from a converted colour. Half shade
    // gives 128 and full shade gives black.
    gFailConversion = true;
    EXPECT_EQ(portColourForDrawing(table, -2, 0x8000), ColorRefOf(128, 128, 128)) << "no colour: grey by its shade";
    EXPECT_EQ(portColourForDrawing(table, -2, 0x10000), ColorRefOf(0, 0, 0));
}

// Hook 315: a module that answers gives the colour, alpha 0 included.
const void* gItemSeen = nullptr;
int32_t answerHighlight(void* block) {
    auto* b = static_cast<ItemHighlightColourBlock*>(block);
    gItemSeen = ObjectFromRef(b->item);
    // The answered mark decides whether the colour counts. Alpha 0 is therefore a real answer and
    // not a sign of silence.
    b->answered = 1;
    b->red = 10;
    b->green = 20;
    b->blue = 30;
    b->alpha = 0;
    return 0;
}
// Notes the item but leaves answered alone, like a module with nothing to say.
int32_t ignoreHighlight(void* block) {
    gItemSeen = ObjectFromRef(static_cast<ItemHighlightColourBlock*>(block)->item);
    return 0;
}

TEST_F(DeviceColoursTest, HighlightColourFromModulesOrTheDefault) {
    // The item is just an address to recognise: the handlers record it and do not read through it.
    const int marker = 0;
    const auto* item = reinterpret_cast<const ItemObject*>(&marker);
    DeviceColour want;
    deviceColourFromRGB16(&want, kDefaultHighlightRGB[0], kDefaultHighlightRGB[1], kDefaultHighlightRGB[2],
                          kFullOpacity);
    // Three stages follow: no handler, a handler that stays silent, and one that answers. The
    // first two must give the same default.
    std::unique_ptr<DeviceColour> plain(itemHighlightColour(item));
    EXPECT_DOUBLE_EQ(plain->blue, want.blue);
    EXPECT_DOUBLE_EQ(plain->alpha, kFullOpacity);

    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(hookItemHighlightColour, ignoreHighlight, 1, 100, &handle), 0);
    std::unique_ptr<DeviceColour> unanswered(itemHighlightColour(item));
    EXPECT_EQ(gItemSeen, &marker);
    EXPECT_DOUBLE_EQ(unanswered->red, want.red) << "a module that does not answer leaves the default";
    // Removed before the next one is registered, so that a single highlight handler is on the bus
    // at a time.
    unregisterHookHandler(hookItemHighlightColour, handle);

    ASSERT_EQ(registerHookHandler(hookItemHighlightColour, answerHighlight, 1, 100, &handle), 0);
    std::unique_ptr<DeviceColour> answered(itemHighlightColour(item));
    EXPECT_EQ(answered->red, 10);
    EXPECT_EQ(answered->green, 20);
    EXPECT_EQ(answered->blue, 30);
    EXPECT_EQ(answered->alpha, 0) << "an invisible highlight stays invisible";
    // The pen asks the same hook, so it carries the module's colour along with the default width
    // and empty layer fields.
    std::unique_ptr<DevicePen> pen(itemHighlightPen(item));
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->colour.blue, 30);
    EXPECT_EQ(pen->width, kDefaultHighlightWidth);
    EXPECT_EQ(pen->layerData, nullptr);
    EXPECT_EQ(pen->layerWord | pen->layerShort, 0u);
    EXPECT_EQ(pen->layerValue, 0.0);
    unregisterHookHandler(hookItemHighlightColour, handle);
}

TEST(DeviceColourTest, SystemHighlightAndFixedColours) {
    std::unique_ptr<DeviceColour> system(systemHighlightDeviceColour(0.5));
    // The components are already on the 0 to 255 scale, and the argument passes through as alpha.
    EXPECT_EQ(system->red, 0x33);
    EXPECT_EQ(system->green, 0x99);
    EXPECT_EQ(system->blue, 0xFF);
    EXPECT_EQ(system->alpha, 0.5);
    std::unique_ptr<DeviceColour> fixed(fixedDeviceColour(0.75));
    EXPECT_EQ(fixed->alpha, 0.75);
}

TEST(DeviceColourTest, RoundingToShorts) {
    struct Case {
        double v;
        int16_t want;
    };
    // An exact half goes down, for negative values too: 1.5 gives 1 and -1.5 gives -2. The limits
    // apply after rounding, so 32767.5 still fits as 32767 and -32768.49 as -32768.
    for (const Case& c : {Case{1.5, 1}, Case{1.51, 2}, Case{-1.5, -2}, Case{-1.49, -1}, Case{0, 0}, Case{2.0, 2},
                          Case{32767.5, 32767}, Case{-32768.49, -32768}}) {
        int16_t out = 99;
        EXPECT_TRUE(roundToShort(c.v, &out)) << c.v;
        EXPECT_EQ(out, c.want) << c.v;
    }
    // Beyond 16 bits the value is refused, never cut to the field.
    for (double v : {32767.51, 40000.0, -32768.5, -1e10, std::nan(""), HUGE_VAL}) {
        int16_t out = 99;
        EXPECT_FALSE(roundToShort(v, &out)) << v;
        EXPECT_EQ(out, 99) << v;
    }
}

TEST(DeviceColourTest, RoundingQuadsToShorts) {
    int16_t out[4] = {};
    ASSERT_TRUE(roundQuadToShorts(2.5, 2.51, -2.5, 32767.4, out));
    EXPECT_EQ(out[0], 2) << "one half goes down";
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], -3);
    EXPECT_EQ(out[3], 32767);
    // The quad is written whole or not at all. The bad value stands last, first and second in the
    // three calls, so good values ahead of it must not be stored either.
    const int16_t before[4] = {out[0], out[1], out[2], out[3]};
    EXPECT_FALSE(roundQuadToShorts(0, 0, 0, 32767.6, out)) << "beyond 16 bits";
    EXPECT_FALSE(roundQuadToShorts(-32768.6, 0, 0, 0, out));
    EXPECT_FALSE(roundQuadToShorts(0, std::nan(""), 0, 0, out));
    EXPECT_EQ(memcmp(out, before, sizeof out), 0) << "left alone on failure";
}

}  // namespace
