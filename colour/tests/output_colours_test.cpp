/*
 * Checks how a table's colours turn into output: as component values in a space's model, as tints
 * on separation plates, and as colours on the screen. The OutputColoursTest fixture builds a
 * scratch table holding process inks, spot colours and mixes of them, and answers the hook that
 * asks for a space's model from a small table of spaces. Tests reach the conversions mostly
 * through valueFor, which also leaves a plate list in the fixture's handle, so the list must be
 * read before the next call. The printing test points the fixture at the current document's table
 * instead and wraps its separation cases in SeparationRun, which undoes the global output state.
 * Tests that need no colours of their own cover the set-up flags, the module callback table and
 * the plate list's count.
 */
#include "colour/output_colours.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_tint_conversion.h"
#include "colour/colour_value_text.h"
#include "colour/display_palette.h"
#include "colour/ink_colours.h"
#include "colour/multi_ink_colours.h"
#include "colour/tests/colour_test_support.h"
#include "document/current_document.h"
#include "document/tests/scoped_test_document.h"
#include "colour/colour_books.h"
#include "colour/colour_lookup.h"
#include "colour/plate_list.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"

namespace {

// A module's four-component model (values as the test values of colourValue) whose
// message 402 answers whatever index the test sets.
constexpr uint32_t kIndexModel = fourCC("TsIx");
// Shared between the test and the handler below. The handler reads it at the moment of the call,
// so a change takes effect without registering the model again.
int32_t gIndexAnswer = -1;

int32_t indexModel(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    // A call that another handler has already answered keeps its answer.
    if (call->handled) return 0;
    call->handled = 1;
    // Cleared before the switch, so an unknown message, or a value message with a null pointer,
    // answers 0.
    call->result = 0;
    switch (call->message) {
    case 300: call->result = 1; break;
    // This must agree with the four components that message 301 writes and message 302 decodes.
    case 304: call->result = 4; break;
    case 402: call->result = gIndexAnswer; break;
    case 301: {
        const auto* c = colourCallPointer<const uint16_t>(call->args[0]);
        auto* out = colourCallPointer<char>(call->args[1]);
        if (c && out) {
            const std::string value = colourValue(kIndexModel, {c[0], c[1], c[2], c[3]});
            // The extra byte carries the terminating zero, since the reader takes the value as a C
            // string.
            memcpy(out, value.c_str(), value.size() + 1);
            call->result = 1;
        }
        break;
    }
    case 302: {
        const char* value = colourCallPointer<const char>(call->value);
        auto* out = colourCallPointer<uint16_t>(call->args[0]);
        // Decoding starts behind the four characters that open a value text and reads four 16-bit
        // components from there.
        int32_t offset = 4;
        if (value && out) call->result = decodeTextValues16(value, &offset, 4, out) != 0;
        break;
    }
    }
    return 0;
}

// Spaces that a module describes: composite separation in four models, per-plate CMYK and
// the module's model, and a CMYK space of kind 7.
struct Space {
    FourCharCode code;
    uint32_t model;
    // 1 in the composite rows and 2 in the per-plate rows. The kind 7 row leaves it 0, so its
    // composite behaviour must come from the kind alone.
    int32_t mode;
    int32_t kind;
};
constexpr Space kSpaces[] = {
    {fourCC("SCMK"), kCmykModel, 1, 0},    {fourCC("SRGB"), kRgbModel, 1, 0}, {fourCC("SGRY"), kGreyModel, 1, 0},
    {fourCC("SHEX"), kSixColourModel, 1, 0}, {fourCC("PCMK"), kCmykModel, 2, 0}, {fourCC("KND7"), kCmykModel, 0, 7},
    {fourCC("PTIX"), kIndexModel, 2, 0}, {kDisplayColourSpace, kRgbModel, 0, 0},
};

// Answers in place: word 2 of the block holds the space asked about, and words 4 to 6 take its
// model, mode and kind. For a space that has no row the block stays as it came.
int32_t describeSpaces(void* block) {
    auto* words = static_cast<uint32_t*>(block);
    // The loop needs no early exit because the codes in the table differ, so at most one row
    // matches.
    for (const Space& s : kSpaces)
        if (words[2] == s.code) {
            words[4] = s.model;
            words[5] = uint32_t(s.mode);
            words[6] = uint32_t(s.kind);
        }
    return 0;
}

// The fixture owns the scratch table, the plate list handle and the hook registration. The colours
// made in SetUp are known to the tests by their ids, and the tests rely on the exact component
// values given there.
class OutputColoursTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        // The built-in colours have to be in the list before the cyan and magenta inks can be
        // looked up by component index. The assertion is fatal because the mixes are built on
        // those ids.
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        cyanInk = colourOfLibraryByIndex(table, kCmykModel, 0, 1);
        magentaInk = colourOfLibraryByIndex(table, kCmykModel, 1, 1);
        // Gold and Teal are chosen to overlap in yellow: 0xC000 + 0x4000 is 0x10000, one more than
        // a component can hold, which tests the stop at full. Cyan comes from Teal alone and
        // magenta from Gold alone.
        gold = add(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}, 0));
        teal = add(modelColour("Teal", kCmykModel, {0xC000, 0, 0x4000, 0}, 0));
        registration = add(modelColour("Reg", kCmykModel, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x8));
        // Mixes come after their inks, because each ink record stores the id of an existing
        // colour.
        process = mix("Process", {{cyanInk, 0x8000}, {magentaInk, 0xFFFF}});
        plainSpot = mix("Gold only", {{gold, 0xFFFF}});
        // 0xCCCC is 52428 of 65535, exactly 80 %.
        weakSpot = mix("Gold 80", {{gold, 0xCCCC}});
        twoSpots = mix("Gold and teal", {{gold, 0xFFFF}, {teal, 0xFFFF}});
        startHookBus();
        // The bus has to run before a handler can be registered. The handle received here is what
        // TearDown needs to take the handler off again.
        ASSERT_EQ(registerHookHandler(kHookColourSpaceModel, describeSpaces, 1, 100, &handle), 0);
        // Starts with no bytes at all; the conversion called by valueFor fills it.
        plates = HandleNew(0);
    }
    // Undoes SetUp in reverse order, so the handler is taken off while the bus still runs and the
    // table goes before the base fixture does.
    void TearDown() override {
        HandleDispose(plates);
        unregisterHookHandler(kHookColourSpaceModel, handle);
        stopHookBus();
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    // Works on whatever table the member points to at the time. If the list hands out no id, the
    // caller gets kNoColour.
    int16_t add(const ColourDefinition& c) {
        int16_t id = kNoColour;
        colourListOf(table)->addColourDefinition(c, &id);
        return id;
    }
    // Makes a spot-flagged multi-ink colour in two steps: first the empty colour, for its id, then
    // one record per ink that ties the ink to that id. Shares run to 0xFFFF for full, so 0x8000 is
    // about half.
    int16_t mix(const char* name, std::vector<std::pair<int16_t, int32_t>> inks) {
        MultiInkColour m;
        m.setName(name);
        m.setFlags(kColourFlagSpot);
        const int16_t id = add(m);
        for (auto [ink, tint] : inks) {
            InkSourceRecord r{};
            r.colourId = id;
            r.inkColourId = ink;
            // The share lies in the record as the raw bytes of a 32-bit number.
            memcpy(r.shareData, &tint, 4);
            EXPECT_NE(addComponent(table, &r), 0) << name;
        }
        return id;
    }
    // Converts at full shade (0x10000) and returns the first n components. With a per-plate space
    // the answer is a single grey component, so callers look at element 0. n must not exceed
    // kMaxColourComponents.
    std::vector<uint16_t> valueFor(int16_t id, FourCharCode space, int16_t plate, uint32_t flags, uint32_t* model,
                                   int n = 4) {
        // Zeroed, so components that the conversion leaves alone read as 0 and comparisons stay
        // predictable.
        uint16_t c[kMaxColourComponents] = {};
        EXPECT_EQ(colourValueForSpace(table, id, 0x10000, space, plate, model, c, plates, flags), 1);
        return std::vector<uint16_t>(c, c + n);
    }

    // Used by add, mix and valueFor, and deleted in TearDown; a test that points it elsewhere has
    // to put it back.
    ColourTable* table = nullptr;
    Handle plates;
    uint16_t handle = 0;
    int16_t cyanInk = 0, magentaInk = 0, gold = 0, teal = 0, registration = 0;
    int16_t process = 0, plainSpot = 0, weakSpot = 0, twoSpots = 0;
};

TEST_F(OutputColoursTest, PlateInformationOfEachKindOfColour) {
    PlateInfo info{};
    // Both inks belong to the CMYK model, so the mix can be told as one process value. It has no
    // plate of its own, hence kNoColour with spot at 0.
    ASSERT_EQ(colourPlateInfo(table, process, &info), 1);
    EXPECT_EQ(info.plateId, kNoColour);
    EXPECT_EQ(info.multiInk, 1);
    EXPECT_EQ(info.spot, 0);
    EXPECT_EQ(info.model, kCmykModel);
    uint16_t c[kMaxColourComponents] = {};
    // The information carries the value as text; the model's own decoder turns it back into
    // components, here half cyan and full magenta.
    callColourModel302(kCmykModel, info.value, c);
    EXPECT_EQ(std::vector<uint16_t>(c, c + 4), (std::vector<uint16_t>{0x8000, 0xFFFF, 0, 0}));

    ASSERT_EQ(colourPlateInfo(table, plainSpot, &info), 1);
    // One spot ink at full is the same as printing that ink, so the mix answers with Gold's plate.
    // At 80 %, or with a second spot ink, no single plate describes the colour and the call
    // answers 0.
    EXPECT_EQ(info.plateId, gold);
    EXPECT_EQ(info.spot, 1);
    EXPECT_EQ(colourPlateInfo(table, weakSpot, &info), 0) << "a spot ink below 100 %";
    EXPECT_EQ(colourPlateInfo(table, twoSpots, &info), 0) << "two spot inks";
    ASSERT_EQ(colourPlateInfo(table, gold, &info), 1);
    EXPECT_EQ(info.plateId, gold);
    EXPECT_EQ(info.multiInk, 0);
    // An id that the table does not hold answers 0 and leaves 24 in the error word.
    EXPECT_EQ(colourPlateInfo(table, 99, nullptr), 0);
    EXPECT_EQ(colourErrorWord(), 24);
}

TEST_F(OutputColoursTest, ValuesForCompositeAndPerPlateSpaces) {
    uint32_t model = 0;
    // Composite CMYK: the process mix as it is; per plate: the plate's ink alone.
    EXPECT_EQ(valueFor(process, fourCC("SCMK"), kNoColour, 0, &model), (std::vector<uint16_t>{0x8000, 0xFFFF, 0, 0}));
    EXPECT_EQ(model, kCmykModel);
    // Per plate, the answer is how much of that ink the colour needs, given as one component of
    // the grey model: 0x8000 for the cyan plate and 0xFFFF for the magenta plate.
    EXPECT_EQ(valueFor(process, fourCC("PCMK"), cyanInk, 0, &model)[0], 0x8000);
    EXPECT_EQ(model, kGreyModel);
    EXPECT_EQ(valueFor(process, fourCC("PCMK"), magentaInk, 0, &model)[0], 0xFFFF);
    EXPECT_EQ(valueFor(process, fourCC("KND7"), kNoColour, 0, &model), (std::vector<uint16_t>{0x8000, 0xFFFF, 0, 0}))
        << "kind 7 separates as composite";

    // A spot colour goes on its own plate unless asked in full.
    EXPECT_EQ(valueFor(gold, fourCC("SCMK"), kNoColour, 0, &model)[0], 0);
    // Gold has no cyan of its own, so the list is what shows where the colour went: one entry,
    // with the full shade 0x10000 stored as the largest 16-bit tint, 0xFFFF.
    ASSERT_EQ(plateListCount(plates), 1);
    int16_t plate = 0;
    uint16_t tint = 0;
    ASSERT_TRUE(plateListEntry(plates, 0, &plate, &tint));
    EXPECT_EQ(plate, gold);
    EXPECT_EQ(tint, 0xFFFF);
    // Flag 2 asks for the spot colour in full, which gives back the CMYK components it was defined
    // with.
    EXPECT_EQ(valueFor(gold, fourCC("SCMK"), kNoColour, 2, &model), (std::vector<uint16_t>{0, 0x4000, 0xC000, 0}));
    EXPECT_EQ(valueFor(gold, fourCC("PCMK"), gold, 0, &model)[0], 0xFFFF);
    EXPECT_EQ(valueFor(gold, fourCC("PCMK"), cyanInk, 0, &model)[0], 0);

    // A registration colour prints on every plate.
    valueFor(registration, fourCC("SCMK"), kNoColour, 0, &model);
    // A count of -1 stands for every plate, so there are no entries to read.
    EXPECT_EQ(plateListCount(plates), -1);
    EXPECT_EQ(valueFor(registration, fourCC("PCMK"), cyanInk, 0, &model)[0], 0xFFFF);

    // RGB, grey and six-colour spaces convert the mix into their model.
    std::vector<uint16_t> rgb = valueFor(process, fourCC("SRGB"), kNoColour, 0, &model, 3);
    EXPECT_EQ(model, kRgbModel);
    // The mix holds full magenta, so the green component must come out below half. The exact value
    // depends on the conversion and is left open.
    EXPECT_LT(rgb[1], 0x8000) << "magenta at full takes the green";
    EXPECT_GT(valueFor(process, fourCC("SGRY"), kNoColour, 0, &model, 1)[0], 0);
    EXPECT_EQ(model, kGreyModel);
    valueFor(process, fourCC("SHEX"), kNoColour, 0, &model, 6);
    EXPECT_EQ(model, kSixColourModel);
}

TEST_F(OutputColoursTest, SpotInksOfMultiInkColoursMultiplyInRgbAndAddUpToFullInCmyk) {
    uint32_t model = 0;
    // Listed on their plates without flag 2, with the shade.
    valueFor(twoSpots, fourCC("SCMK"), kNoColour, 0, &model);
    // One entry for each of the two spot inks.
    ASSERT_EQ(plateListCount(plates), 2);
    // Mixed in full with flag 2: cyan 0xC000 (teal) and yellow 0xC000 + 0x4000 stop at full.
    const std::vector<uint16_t> cmyk = valueFor(twoSpots, fourCC("SCMK"), kNoColour, 2, &model);
    // The tolerance of 1 leaves room for rounding when a component is scaled by its ink's share.
    EXPECT_NEAR(cmyk[0], 0xC000, 1);
    EXPECT_NEAR(cmyk[1], 0x4000, 1);
    EXPECT_EQ(cmyk[2], 0xFFFF);
    // In RGB the inks multiply: darker than either alone, never above white.
    uint16_t goldRgb[3], tealRgb[3];
    ASSERT_TRUE(displayColourOf(table, gold, 0x10000, goldRgb));
    ASSERT_TRUE(displayColourOf(table, teal, 0x10000, tealRgb));
    const std::vector<uint16_t> rgb = valueFor(twoSpots, fourCC("SRGB"), kNoColour, 2, &model, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(rgb[i], std::min(goldRgb[i], tealRgb[i])) << i;
        // Without the cast the two 16-bit values would multiply as int, and 0xFFFF * 0xFFFF does
        // not fit there, though it does fit in uint32_t. As an example, 0x8000 times 0x8000 over
        // 0xFFFF gives 0x4000.
        EXPECT_NEAR(rgb[i], uint32_t(goldRgb[i]) * tealRgb[i] / 0xFFFF, 1) << i;
    }
}

TEST_F(OutputColoursTest, ComponentIndexesOfAModulesModelAreTakenWithinTheirBounds) {
    int16_t hook = 0;
    uint16_t hookHandle = 0;
    // The hook number is allocated at run time, the handler is put on it, and then the model is
    // registered by that number, so the handler is there for any message sent to the model.
    ASSERT_EQ(allocateHookNumbers(1, &hook), 0);
    ASSERT_EQ(registerHookHandler(hook, indexModel, 1, 100, &hookHandle), 0);
    ASSERT_EQ(registerColourModelByHook(kIndexModel, hook), 1);
    const int16_t ink = add(modelColour("Index ink", kIndexModel, {0x1000, 0x2000, 0x3000, 0x4000}, 0x40));
    // The cases below depend on flag 0x40 showing up as property 107, so a failure here ends the
    // test.
    ASSERT_TRUE(colourHasProperty(table, ink, 107));
    const int16_t halfInk = mix("Half index ink", {{ink, 0x8000}});

    // The ink's own value on its plate is its component; the mix of it at 50 % gives its
    // plate 0x8000. An index outside the model's four components gives the plate nothing;
    // the plate information keeps an index within its eight components.
    struct Case {
        // What message 402 answers during the case.
        int32_t index;
        // Expected on the plate of the ink itself: with index 3 this is the ink's fourth
        // component, 0x4000.
        uint16_t inkOnPlate;
        // The answer of colourPlateInfo for the half mix. It is still 1 for indexes 4 to 7, where
        // the plate already gets nothing, because the two calls have different bounds.
        int32_t mixInfo;
        uint16_t mixOnPlate;
        const char* why;
    } cases[] = {
        {0, 0x1000, 1, 0x8000, "the first component"},
        {3, 0x4000, 1, 0x8000, "the model's last component"},
        {-1, 0, 0, 0, "no single component"},
        {4, 0, 1, 0, "past the model's components"},
        {6, 0, 1, 0, "past the largest model's components"},
        {7, 0, 1, 0, "the last of the plate information's eight"},
        {8, 0, 0, 0, "past the plate information's eight"},
        {0x7FFFFFFF, 0, 0, 0, "far past every bound"},
        {INT32_MIN, 0, 0, 0, "far below"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Set before any conversion in the case. The same two colours serve all the cases, and
        // just the index changes.
        gIndexAnswer = c.index;
        uint32_t model = 0;
        EXPECT_EQ(valueFor(ink, fourCC("PTIX"), ink, 0, &model)[0], c.inkOnPlate);
        EXPECT_EQ(valueFor(halfInk, fourCC("PTIX"), ink, 0, &model)[0], c.mixOnPlate);
        PlateInfo info{};
        EXPECT_EQ(colourPlateInfo(table, halfInk, &info), c.mixInfo);
        // The information is compared just when the call says it filled it in.
        if (c.mixInfo) {
            EXPECT_EQ(info.plateId, kNoColour);
            EXPECT_EQ(info.model, kIndexModel);
        }
    }
    // Must happen before the fixture stops the bus.
    unregisterHookHandler(hook, hookHandle);
}

TEST_F(OutputColoursTest, ConversionsCheckTheirArgumentsAndModulesMayAnswer) {
    // A recognisable text, so that a rejected conversion can be seen to leave the caller's buffer
    // alone.
    char value[kColourValueTextBytes] = "kept";
    // Each of these calls spoils one argument, from left to right, and the error number follows
    // its position: 4 for the first, up to 9 for the sixth.
    EXPECT_EQ(convertColourToModel(nullptr, gold, kRgbModel, kDisplayColourSpace, value, 0x10000, 0), 4);
    EXPECT_EQ(convertColourToModel(table, kNoColour, kRgbModel, kDisplayColourSpace, value, 0x10000, 0), 5);
    EXPECT_EQ(convertColourToModel(table, gold, fourCC("none"), kDisplayColourSpace, value, 0x10000, 0), 6);
    EXPECT_EQ(convertColourToModel(table, gold, kRgbModel, 0, value, 0x10000, 0), 7);
    EXPECT_EQ(convertColourToModel(table, gold, kRgbModel, kDisplayColourSpace, nullptr, 0x10000, 0), 8);
    // One above full shade, the smallest value out of range.
    EXPECT_EQ(convertColourToModel(table, gold, kRgbModel, kDisplayColourSpace, value, 0x10001, 0), 9);
    EXPECT_STREQ(value, "kept");

    uint16_t rgb[3];
    ASSERT_TRUE(displayColourOf(table, gold, 0x10000, rgb));
    // Starting from kNoColour searches the whole list and meets Gold first. Starting behind Gold
    // reaches the mix that consists of Gold at full and therefore shows the same RGB.
    EXPECT_EQ(findColourByDisplayRgb(table, kNoColour, rgb, 0), gold);
    EXPECT_EQ(findColourByDisplayRgb(table, int16_t(gold + 1), rgb, 0), plainSpot) << "Gold alone shows as Gold";
    // Once this mix is marked, nothing else behind Gold shows that colour, so the same search
    // comes back empty.
    colourObjectOf(table, plainSpot)->setMarks(kColourMarkDeletable);
    EXPECT_EQ(findColourByDisplayRgb(table, int16_t(gold + 1), rgb, 0), kNoColour) << "colours to go are skipped";
    EXPECT_FALSE(displayColourOf(table, gold, 0x10000, nullptr));
    EXPECT_EQ(colourErrorWord(), 23);

    uint8_t info[24];
    EXPECT_EQ(colourInkInfo(table, magentaInk, info), 1);
    int32_t words[2];
    // The first two 32-bit words of the answer are the model and the ink's component index: 1 for
    // magenta. They are copied out because a byte array need not be aligned for int32_t.
    memcpy(words, info, 8);
    EXPECT_EQ(uint32_t(words[0]), kCmykModel);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(colourInkInfo(table, gold, info), 1);
    memcpy(words, info, 8);
    // Gold's value has both magenta and yellow in it, so no one component stands for it.
    EXPECT_EQ(words[1], -1) << "no single ink";

    const std::string red = colourValue(kRgbModel, {0xFFFF, 0, 0});
    EXPECT_EQ(setColourValue(table, gold, kColourValueFirst, kRgbModel, red.c_str()), 1);
    // The display colour follows the new value at once; pure red in RGB comes back unchanged.
    ASSERT_TRUE(displayColourOf(table, gold, 0x10000, rgb));
    EXPECT_EQ(std::vector<uint16_t>(rgb, rgb + 3), (std::vector<uint16_t>{0xFFFF, 0, 0}));
    // A text with the right prefix but no valid components is refused, as is a missing colour.
    EXPECT_EQ(setColourValue(table, gold, kColourValueFirst, kRgbModel, "JRGBnonsense"), 0);
    EXPECT_EQ(setColourValue(table, kNoColour, kColourValueFirst, kRgbModel, red.c_str()), 0);

    // A module that takes hook 206 with no error suppresses the conversion.
    uint16_t hookHandle = 0;
    // Word 2 of the block marks the call as taken. The lambda captures nothing, which lets it
    // serve as a plain function pointer.
    ASSERT_EQ(registerHookHandler(kHookConvertColourToModel, [](void* block) -> int32_t {
        static_cast<int32_t*>(block)[2] = 1;
        return 0;
    }, 1, 100, &hookHandle), 0);
    strcpy(value, "kept");
    // The answer 0 is the module's own result, and the buffer shows that no conversion ran.
    EXPECT_EQ(convertColourToModel(table, gold, kRgbModel, kDisplayColourSpace, value, 0x10000, 0), 0);
    EXPECT_STREQ(value, "kept");
    unregisterHookHandler(kHookConvertColourToModel, hookHandle);
}

TEST_F(OutputColoursTest, DrawingColoursOnScreenAndOffScreenInGrey) {
    // Has to live through the whole test, since the colour is made and drawn without naming a
    // table.
    ScopedTestDocument document;
    int16_t grey = kNoColour;
    ASSERT_EQ(addColourObject(nullptr, 0, &grey), 0);
    const std::string quarter = colourValue(kGreyModel, {0x4000});
    ASSERT_EQ(setColourValue(nullptr, grey, kColourValueFirst, kGreyModel, quarter.c_str()), 1);
    const RgbValue screen = displayRgbOfColour(grey, 0x10000);
    const RgbValue* record = setDrawingColour(2, grey, 0x10000);
    ASSERT_TRUE(record);
    EXPECT_EQ(memcmp(record->c, screen.c, sizeof screen.c), 0) << "the screen takes the display colour";

    // An off-screen rendering for a grey space: no ink is white.
    ASSERT_EQ(pushColourSpace(fourCC("SGRY")), 0);
    // The destination is global, so it is changed for just the one call and restored, together
    // with the space stack, before a fatal assertion could leave the test.
    const int16_t saved = outputDestination;
    outputDestination = -2;
    record = setDrawingColour(2, grey, 0x10000);
    outputDestination = saved;
    popColourSpace(fourCC("SGRY"));
    ASSERT_TRUE(record);
    // Grey here counts ink while the record counts light: 0xFFFF - 0x4000 = 0xBFFF, the same in
    // each component.
    for (uint16_t c : record->c) EXPECT_EQ(c, 0xBFFF);
    // 7 is not accepted as the first argument, and no record comes back.
    EXPECT_EQ(setDrawingColour(7, grey, 0x10000), nullptr);
}

}  // namespace

namespace {

// Writes PostScript separations of the current document for the length of a scope: the
// output set-up with its flag word on the set-up stack, a composite CMYK space, and the
// plate chosen by the caller.
struct SeparationRun {
    // The plate is not set here: callers choose it after construction, and the destructor clears
    // it again.
    explicit SeparationRun(uint16_t flags) {
        setup.flagWord = flags;
        pushOutputSetup(&setup);
        pushColourSpace(fourCC("SCMK"));
        setDrawingDestination(kDrawingToPostScript);
    }
    // Undoes the constructor's steps in reverse, then also resets the plate, the print job modes
    // and colourModeFlag, which callers may have changed in between. Each run therefore starts
    // from the same state.
    ~SeparationRun() {
        setDrawingDestination(kDrawingToScreen);
        popColourSpace(fourCC("SCMK"));
        popOutputSetup(&setup);
        setCurrentPlate(kNoColour);
        setPrintJobModes(nullptr);
        colourModeFlag = 0;
    }
    // A member, so that it stays at one address from the push to the pop, both of which are given
    // that address.
    OutputSetup setup;
};

}  // namespace

// Either a plate bit or the separations flag is enough to separate, but the forbidding flag wins
// over both: the last row sets all three and still expects false.
TEST(OutputSetupTest, SeparatesByItsFlagAndPlateWords) {
    struct Case {
        uint16_t plateWord, flagWord;
        bool separates;
        const char* why;
    } cases[] = {
        {0, 0, false, "nothing asked"},
        {0, kSetupSeparations, true, "the separations flag"},
        {0x1000, 0, true, "a plate bit"},
        {0x8000, 0, true, "the highest plate bit"},
        {0x2000, 0, false, "0x2000 is no plate bit"},
        {0x4000, kSetupSeparations | kSetupNoSeparations, false, "0x8000 forbids separations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        OutputSetup setup;
        setup.plateWord = c.plateWord;
        setup.flagWord = c.flagWord;
        EXPECT_EQ(setupSeparates(&setup), c.separates);
    }
    // Having no set-up counts as not separating.
    EXPECT_FALSE(setupSeparates(nullptr));
}

TEST_F(OutputColoursTest, ColoursPrintOnThePlatesOfTheirSeparation) {
    ScopedTestDocument document;
    // printsOnCurrentPlate takes no table, so the colours must be in the current document's one.
    // Redirecting the member lets add and mix fill that table; the scratch table is kept aside for
    // TearDown.
    ColourTable* scratch = table;
    table = currentColourTable();
    ASSERT_TRUE(table);
    ASSERT_TRUE(addBuiltInColours(listOf(table)));
    constexpr int16_t kCyan = 5, kMagenta = 6, kYellow = 7, kBlack = 1;
    // The plates are named by fixed ids while the mixes use inks looked up by index, so the ids
    // are first checked to exist in this table.
    for (int16_t id : {kCyan, kMagenta, kYellow, kBlack}) ASSERT_NE(colourKind(table, id), 0) << id;
    const int16_t cyan = colourOfLibraryByIndex(table, kCmykModel, 0, 1);
    const int16_t magenta = colourOfLibraryByIndex(table, kCmykModel, 1, 1);
    const int16_t spot = add(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}));
    ASSERT_TRUE(colourHasProperty(table, spot, 1));
    const int16_t reg = add(modelColour("Reg", kCmykModel, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x8));
    const int16_t mixed = mix("Process", {{cyan, 0x8000}, {magenta, 0xFFFF}});
    const int16_t spotInk = mix("Gold only", {{spot, 0xFFFF}});
    const int16_t spotAndCyan = mix("Gold and Cyan", {{spot, 0xFFFF}, {cyan, 0x8000}});

    // Not writing separations: every colour prints, a missing one too.
    EXPECT_EQ(printsOnCurrentPlate(mixed, 0x10000), 1);
    EXPECT_EQ(printsOnCurrentPlate(99, 0x10000), 1);
    {
        SeparationRun run(0);
        // The process mix has no yellow, so a 1 here can come just from the missing separations
        // flag.
        setCurrentPlate(kYellow);
        EXPECT_EQ(printsOnCurrentPlate(mixed, 0x10000), 1) << "a set-up without flag 0x2 writes no plates";
    }

    struct Case {
        uint16_t flags;
        int16_t colour, plate;
        // 0x10000 is full. The rows with 0 show that even a registration colour leaves no mark
        // without a shade.
        Fixed shade;
        int32_t prints;
        const char* why;
    } cases[] = {
        {kSetupSeparations, mixed, kCyan, 0x10000, 1, "the process mix has cyan"},
        {kSetupSeparations, mixed, kMagenta, 0x10000, 1, "and magenta"},
        {kSetupSeparations, mixed, kYellow, 0x10000, 0, "but no yellow"},
        {kSetupSeparations, mixed, kBlack, 0x10000, 0, "and no black"},
        {kSetupSeparations, mixed, spot, 0x10000, 0, "nor any spot plate"},
        {kSetupSeparations, spot, spot, 0x10000, 1, "a spot colour prints on its own plate"},
        {kSetupSeparations, spot, kMagenta, 0x10000, 0, "and on no process plate"},
        {kSetupSeparations, spotInk, spot, 0x10000, 1, "a multi-ink colour of one spot ink prints on the ink's plate"},
        {kSetupSeparations | kSetupNoSeparations, spot, kMagenta, 0x10000, 1, "0x8000 converts a spot colour in full"},
        {kSetupSeparations | kSetupNoSeparations, spot, spot, 0x10000, 0, "so it leaves its own plate"},
        {kSetupSeparations, reg, spot, 0x10000, 1, "registration prints on every plate"},
        {kSetupSeparations, reg, kYellow, 0, 0, "but not at a shade of 0"},
        {kSetupSeparations, spotAndCyan, spot, 0x10000, 1, "a spot ink with a process ink prints on the spot plate"},
        {kSetupSeparations, spotAndCyan, kCyan, 0x10000, 1, "and on its process plate"},
        {kSetupSeparations, spotAndCyan, kMagenta, 0x10000, 0, "and on no other"},
        {kSetupSeparations, spotAndCyan, spot, 0, 0, "nowhere at a shade of 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Built anew for each row and destroyed at the end of it, so plate and flags do not carry
        // over. The plate has to be chosen after this line.
        SeparationRun run(c.flags);
        setCurrentPlate(c.plate);
        EXPECT_EQ(printsOnCurrentPlate(c.colour, c.shade), c.prints);
    }

    // While an EPS file is written a multi-ink colour converts in full, unless the print job
    // is in one of the modes that keep spot plates.
    {
        SeparationRun run(kSetupSeparations);
        // Converted in full, the mix of Gold has a magenta part of 0x4000 and so prints on the
        // magenta plate, whereas Gold itself stays on its own.
        colourModeFlag = 1;
        setCurrentPlate(kMagenta);
        EXPECT_EQ(printsOnCurrentPlate(spotInk, 0x10000), 1);
        EXPECT_EQ(printsOnCurrentPlate(spot, 0x10000), 0) << "a plain spot colour keeps its plate";
        const PrintJobModes modes{0, 3};
        // With these modes the mix goes back to Gold's plate: nothing on magenta, something on the
        // spot plate.
        setPrintJobModes(&modes);
        EXPECT_EQ(printsOnCurrentPlate(spotInk, 0x10000), 0);
        setCurrentPlate(spot);
        EXPECT_EQ(printsOnCurrentPlate(spotInk, 0x10000), 1);
    }
    {
        SeparationRun run(kSetupSeparations);
        // Reset first, so that the 24 must come from the call below. The same missing id printed
        // when no separations were being written.
        colourErrorWord() = 0;
        EXPECT_EQ(printsOnCurrentPlate(99, 0x10000), 0);
        EXPECT_EQ(colourErrorWord(), 24);
    }
    // TearDown deletes what this member points to, which must be the fixture's own table and not
    // the document's.
    table = scratch;
}

// Compares addresses without calling anything: a slot that moved or was filled with another
// function would send a module to the wrong query.
TEST(ColourSlots, ModulesReachTheColourQueriesThroughTheTable) {
    ModuleCallbackTable slots{};
    fillModuleCallbackTable(&slots);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::currentColourTable>(slots), &currentColourTable);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::getColourValue>(slots), &getColourValue);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::componentById>(slots), &componentById);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::colourValueForSpace>(slots), &colourValueForSpace);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::printsOnCurrentPlate>(slots), &printsOnCurrentPlate);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::bookColourName>(slots), &bookColourName);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::addColourByName>(slots), &addColourByName);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::colourIsOnPlateList>(slots), &colourIsOnPlateList);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::colourKind>(slots), &colourKind);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::convertColourWithTint>(slots), &convertColourWithTint);
}

// A plate list grows an entry at a time and never past its 16-bit count: the entry that would
// wrap the count to a negative one (every plate) is not added; a list of every plate takes none.
TEST(PlateLists, EntriesGrowTheCountUpToItsLargest) {
    // Just the header, zeroed, which is a list with a count of 0.
    Handle list = HandleNewClear(kPlateListHeader);
    ASSERT_TRUE(list);
    addPlateListEntry(list, 12, 0x8000);
    int16_t plate = 0;
    uint16_t tint = 0;
    ASSERT_EQ(plateListCount(list), 1);
    ASSERT_TRUE(plateListEntry(list, 0, &plate, &tint));
    EXPECT_EQ(plate, 12);
    EXPECT_EQ(tint, 0x8000);
    // Puts the count straight at 32767; one more would turn it into -32768 in 16 bits.
    setPlateList(list, INT16_MAX);
    addPlateListEntry(list, 13, 1);
    EXPECT_EQ(plateListCount(list), INT16_MAX);
    // Adding to a list that means every plate must leave the -1 alone, as a count of 0 would turn
    // it into an empty list.
    setPlateList(list, -1);
    addPlateListEntry(list, 13, 1);
    EXPECT_EQ(plateListCount(list), -1);
    HandleDisposeClear(&list);
}
