/*
 * Checks which colour space and which value model an item's colours are written in, depending on
 * the output space on top of the stack, the colour's own model and the separation settings. A hook
 * handler gives each test space its model, and a global override supplies an item's colours, so
 * one plain item can stand for many combinations. Each case pushes its output space, asks, and
 * pops the same space again. The last test changes an output set-up while it is on the stack and
 * watches the answers follow.
 */
#include "colour/output_item_colours.h"

#include <gtest/gtest.h>

#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/item_colour_marks.h"
#include "colour/output_colours.h"
#include "colour/tests/item_colour_fixture.h"
#include "items/picture_box_item.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/object_refs.h"

namespace {

constexpr FourCharCode kCmykOutput = fourCC("tOUT");
constexpr FourCharCode kSixColourOutput = fourCC("tHEX");
constexpr FourCharCode kLabOutput = fourCC("tLAB");

// The test output spaces: one wants the six-colour model, one Lab, every other one CMYK.
int32_t sixColourSpace(void* block) {
    auto* b = static_cast<uint8_t*>(block);
    // Any space other than the two named below gets CMYK, so the handler has an answer for
    // whatever is asked.
    uint32_t space, model = kCmykModel;
    // Copied as bytes, which makes no demand on the block's alignment.
    memcpy(&space, b + 8, 4);
    if (space == kSixColourOutput) model = kSixColourModel;
    if (space == kLabOutput) model = kLabModel;
    memcpy(b + 16, &model, 4);  // the block of hook 786: the space at 8, the model at 16
    return 0;
}

// Shared by the tests and the query function. It is copied out at each query, so a test fills it
// before asking about the item.
ItemColourOverride gOverride;
// Ignores the item and always reports an override, even one whose colours are 0. To have no
// override at all, a test installs a null query instead.
bool giveOverride(ItemObject*, ItemColourOverride* out) {
    *out = gOverride;
    return true;
}

// Adds two Lab colours and an RGB one to the application's table and installs the hook handler and
// the override query that the tests steer through gOverride.
class OutputItemColours : public ItemColourFixture {
protected:
    void SetUp() override {
        ItemColourFixture::SetUp();
        startHookBus();
        // Registered before the space stack starts, so the handler is already there when the first
        // space comes into use.
        registerHookHandler(kHookColourSpaceModel, sixColourSpace, 1, 100, &handle_);
        startColourSpaceStack();
        lab1 = add(modelColour("Lab one", kLabModel, {0x8000, 0x8000, 0x8000}));
        lab2 = add(modelColour("Lab two", kLabModel, {0x4000, 0x8000, 0x8000}));
        rgb = add(modelColour("Screen red", kRgbModel, {0xFFFF, 0, 0}));
        setItemColourOverrideQuery(giveOverride);
    }
    void TearDown() override {
        // The query is global state and would otherwise reach into later tests.
        setItemColourOverrideQuery(nullptr);
        setOutputSeparationsQuery(nullptr);
        // A case that ended early may have left its space behind. Popping needs the code of the
        // top entry, so it is read each time; the last entry stays.
        while (colourSpaceDepth() > 1) {
            FourCharCode code = 0;
            currentColourSpace(&code);
            popColourSpace(code);
        }
        unregisterHookHandler(kHookColourSpaceModel, handle_);
        stopHookBus();
        ItemColourFixture::TearDown();
    }
    // Adds to the application's table. A refused colour gives -1 and a failed expectation, but the
    // test goes on.
    int16_t add(const ColourDefinition& colour) {
        int16_t id = -1;
        colourListOf(application)->addColourDefinition(colour, &id);
        EXPECT_GE(id, 0);
        return id;
    }
    int16_t lab1 = -1, lab2 = -1, rgb = -1;

private:
    uint16_t handle_ = 0;
};

TEST_F(OutputItemColours, SpacesOfAnItemsColoursForEachOutput) {
    ItemObject* item = make(kItemPlain, 1, 0, 0, 0);
    struct Case {
        const char* why;
        FourCharCode output;
        int16_t a, b;
        int32_t ruling;
        uint32_t space, valueModel;
    };
    const Case cases[] = {
        {"two Lab colours for CMYK output keep JCMK values and their spaces", kCmykOutput, 0, 0, 0, kCmykModel,
         kCmykModel},
        {"no colour: the second colour's record comes first", kCmykOutput, 0, 0, 1, kCmykModel, kCmykModel},
        {"a Lab colour for a device-N capable output", kSixColourOutput, 0, 0, 0, kDeviceNSpace, kCmykModel},
        {"a Lab colour blended with another model: the other rules", kCmykOutput, 0, 0, 1, kCmykModel, kCmykModel},
    };
    // Rows belong to the cases above by index, so a new case needs a row here too, or the loop
    // would read past the end.
    const int16_t colours[][2] = {{lab1, lab2}, {0, rgb}, {lab1, 0}, {lab1, rgb}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.why);
        pushColourSpace(c.output);
        // Cleared first, so that fields which this test does not set cannot carry over from an
        // earlier case.
        gOverride = {};
        gOverride.colour = colours[i][0];
        gOverride.secondColour = colours[i][1];
        ItemColourSpaces spaces;
        itemColourSpaces(nullptr, item, 0, &spaces);
        // 0 when the first colour decides and 1 when the second does. With Lab one and Screen red
        // the second decides; with two Lab colours the first does.
        EXPECT_EQ(spaces.ruling, c.ruling);
        EXPECT_EQ(spaces.space, c.space);
        EXPECT_EQ(spaces.valueModel, c.valueModel);
        popColourSpace(c.output);
    }
}

TEST_F(OutputItemColours, OutputRecordsOfSpotColoursOnPlates) {
    // Turns the RGB colour into a spot colour for all the cases; its own model stays RGB, as the
    // checks in the loop confirm.
    ASSERT_EQ(setColourProperty(application, rgb, kSpotColourProperty, 1), 1);
    struct Case {
        const char* why;
        FourCharCode output;
        uint8_t separations;
        // The two Lab plate rows differ just in this: at 0x8000 the values are CMYK and the space
        // comes from the output, at 0x10000 they are Lab and it does not.
        Fixed shade;
        uint32_t valueModel;
        uint8_t fromOutput, deviceN;
    };
    const Case cases[] = {
        {"a spot on plates takes the output's model", kCmykOutput, 1, 0x10000, kCmykModel, 0, 1},
        {"six-colour plates give CMYK values", kSixColourOutput, 1, 0x10000, kCmykModel, 0, 1},
        {"a tint of a spot for Lab plates", kLabOutput, 1, 0x8000, kCmykModel, 1, 1},
        {"a full spot for Lab plates", kLabOutput, 1, 0x10000, kLabModel, 0, 1},
        {"composite output: only the write model", kSixColourOutput, 0, 0x10000, kSixColourModel, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pushColourSpace(c.output);
        OutputColourRecord r;
        outputColourInfo(application, c.separations, rgb, c.shade, &r);
        // These two describe the colour itself and must not depend on the output or on
        // separations.
        EXPECT_EQ(r.spot, 1);
        EXPECT_EQ(r.ownModel, kRgbModel);
        EXPECT_EQ(r.valueModel, c.valueModel);
        EXPECT_EQ(r.spaceFromOutput, c.fromOutput);
        EXPECT_EQ(r.deviceN, c.deviceN);
        popColourSpace(c.output);
    }
}

TEST_F(OutputItemColours, LabColourRecordsTakeTheOutputsSpace) {
    ItemObject* item = make(kItemPlain, 1, 0, 0, 0);
    pushColourSpace(kSixColourOutput);
    gOverride = {};
    gOverride.colour = lab1;
    ItemColourSpaces spaces;
    itemColourSpaces(nullptr, item, 0, &spaces);
    // The record of the first colour, here Lab one.
    const OutputColourRecord r = spaces.records[0];
    EXPECT_EQ(r.ownModel, kLabModel);
    // The space follows the output's six-colour model, while the values themselves are still
    // written as CMYK.
    EXPECT_EQ(r.space, kSixColourModel);
    EXPECT_EQ(r.spaceFromOutput, 1);
    EXPECT_EQ(r.deviceN, 1);
    EXPECT_EQ(r.valueModel, kCmykModel);

    ItemColourSpaces none;
    // Without an item there is no space, but the value model still falls back to CMYK and the
    // first record rules.
    itemColourSpaces(nullptr, nullptr, 0, &none);
    EXPECT_EQ(none.space, 0u);
    EXPECT_EQ(none.valueModel, kCmykModel);
    EXPECT_EQ(none.ruling, 0);
}

TEST_F(OutputItemColours, PictureColourSpaceByItsSecondColourCode) {
    // Under the six-colour output a registration colour is written in CMYK, others in the
    // output's model, which tells the deciding colour.
    int16_t registration = -1;
    // Walks the whole table until no id is left. Should there be several registration colours, the
    // last one found is taken.
    for (int16_t id = firstColourId(application, 0); id >= 0; id = nextColourId(application, 0, id))
        if (colourHasProperty(application, id, kRegistrationColourProperty)) registration = id;
    ASSERT_GE(registration, 0);
    // The cast is valid because the item is made as a picture box.
    auto* box = static_cast<PictureBoxItem*>(make(kItemPictureBox, 1, registration, 0, 0));
    PlainPictureContent* content = box->plainContent();
    ASSERT_NE(content, nullptr);
    // The picture gets a Lab colour and the box the registration colour, so the answer tells them
    // apart: six-colour for the picture's, CMYK for the box's.
    content->colour = lab1;
    pushColourSpace(kSixColourOutput);
    struct Case {
        const char* why;
        // -3 always leads to the picture colour here, 0 goes by the first colour and 1 by the
        // second.
        int16_t code;
        bool override;
        int16_t overrideColour, overrideSecond;
        uint32_t want;
    };
    const Case cases[] = {
        {"code -3: the picture colour", -3, true, registration, registration, kSixColourModel},
        {"no override, code 0: the picture colour", 0, false, 0, 0, kSixColourModel},
        {"no override, a second colour: the box's", 1, false, 0, 0, kCmykModel},
        {"an override's colour decides", 0, true, registration, 0, kCmykModel},
        {"an override without a colour: the picture colour", 0, true, 0, registration, kSixColourModel},
        {"a second colour: the override's second", 1, true, lab2, registration, kCmykModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        content->colourSecondValue = c.code;
        gOverride = {};
        gOverride.colour = c.overrideColour;
        gOverride.secondColour = c.overrideSecond;
        // With a null query the contents of gOverride play no part.
        setItemColourOverrideQuery(c.override ? giveOverride : nullptr);
        // In the last row, for example, code 1 selects the override's second colour. That is the
        // registration colour, so CMYK is expected even though the first is Lab two.
        EXPECT_EQ(uint32_t(pictureColourSpace(nullptr, box)), c.want);
        // The values are written in the model of that same deciding colour.
        EXPECT_EQ(pictureColourModel(nullptr, box), c.want);
    }
    EXPECT_EQ(pictureColourSpace(nullptr, nullptr), 0);
    EXPECT_EQ(pictureColourModel(nullptr, nullptr), 0u);
}

}  // namespace

namespace {
// A module that writes every colour value for output in RGB (hook 210).
int32_t valuesInRgb(void* block) {
    auto* b = static_cast<uint8_t*>(block);
    ObjectRef modelRef = 0;
    memcpy(&modelRef, b + 28, 4);
    // The block holds a reference to the model and not the model itself, so it is resolved first
    // and written through just if it leads somewhere.
    if (auto* model = static_cast<uint32_t*>(const_cast<void*>(ObjectFromRef(modelRef)))) *model = kRgbModel;
    const int32_t handled = 1;
    // Marks the call as answered, so the value is taken from this module.
    memcpy(b + 8, &handled, 4);
    return 0;
}
}  // namespace

TEST_F(OutputItemColours, TheSetUpDecidesSeparationsAndWhereTheSpaceModelComesFrom) {
    EXPECT_FALSE(outputWritesSeparations()) << "no output job";
    OutputSetup setup;
    setup.plateWord = 0x1000;
    pushOutputSetup(&setup);
    EXPECT_TRUE(outputWritesSeparations()) << "without a query the set-up answers";
    // Changed in place after the push: the stack refers to this object, so the next question
    // already sees the new flag. The plate bit is still set, and the forbidding flag overrides it.
    setup.flagWord = kSetupNoSeparations;
    EXPECT_FALSE(outputWritesSeparations());

    uint16_t hook = 0;
    ASSERT_EQ(registerHookHandler(kHookColourValueForSpace, valuesInRgb, 1, 100, &hook), 0);
    pushColourSpace(kCmykOutput);
    OutputColourRecord r;
    // The module's handler is already registered, yet without the flag the model still comes from
    // the space, as CMYK.
    setup.flagWord = 0;
    outputColourInfo(application, 0, lab1, 0x10000, &r);
    EXPECT_EQ(r.space, kCmykModel) << "the colour space's own model";
    // With the flag, the colour's value for the space is worked out first, and the RGB that the
    // module reports becomes both the space and the value model.
    setup.flagWord = kSetupValuesThroughSpace;
    outputColourInfo(application, 0, lab1, 0x10000, &r);
    EXPECT_EQ(r.space, kRgbModel) << "the model of the colour's value for the space";
    EXPECT_EQ(r.valueModel, kRgbModel);
    popColourSpace(kCmykOutput);
    unregisterHookHandler(kHookColourValueForSpace, hook);
    // The set-up is a local object, so it has to leave the stack before the test returns.
    popOutputSetup(&setup);
}
