/*
 * Runs the PostScript writers for items against a stream held by the fixture and compares the
 * exact bytes they leave in stream.bytes. The writers find that stream, the owed piece and the
 * error word through shared state, so the fixture sets the stream before a test and clears all
 * three afterwards. A second fixture puts one CMYK colour in a scratch table under a pushed colour
 * space and checks its conversion into an output model; its last test listens on the conversion
 * hook to see which spaces were named.
 */
#include "output/item_postscript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/item_colour_targets.h"
#include "colour/colour_list.h"
#include "colour/colour_table.h"
#include "resources/colour_store.h"
#include "colour/colour_model.h"
#include "colour/colour_model_registry.h"
#include "modules/hook_bus.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/tests/colour_test_support.h"
#include "output/ps_stream.h"
#include "resources/colour_table_access.h"
#include "resources/tests/program_resources.h"
#include "toolbox/object_refs.h"

namespace {

// A stream of the test's own, current while the test writes.
class ItemPostScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(initColourStateStack(), 0);
        setCurrentPsStream(&stream);
        outputErrorWord() = 0;
    }
    void TearDown() override {
        // The current stream points at a member of this fixture, so it has to be cleared before
        // the fixture is destroyed.
        setCurrentPsStream(nullptr);
        disposeColourStateStack();
        pendingPsPiece() = 0;
        outputErrorWord() = 0;
    }
    static int32_t depth() {
        ColourStateRecord top;
        return colourStateStack(kColourStateTop, &top) ? top.level : 0;
    }
    // The count is given apart from the pairs so that a list can claim more pairs than it stores.
    // It goes in at offset 2, and the pairs follow the header at 8 bytes apiece.
    Handle pairList(std::initializer_list<std::pair<int32_t, int32_t>> pairs, int16_t count) {
        Handle h = HandleNewClear(kPairListHeader + int32_t(pairs.size()) * 8);
        std::memcpy(*h + 2, &count, 2);
        int32_t at = kPairListHeader;
        for (auto [a, b] : pairs) {
            std::memcpy(*h + at, &a, 4);
            std::memcpy(*h + at + 4, &b, 4);
            at += 8;
        }
        return h;
    }
    ProgramResources resources;
    PsStream stream;
};

TEST_F(ItemPostScriptTest, AScopePopsExactlyTheStatesItPushed) {
    ItemColourScope outer;
    ASSERT_EQ(pushItemColourState(outer, 9, nullptr), 1);
    ItemColourScope scope;
    int item = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pushItemColourState(scope, 7, &item), 1);
    EXPECT_EQ(depth(), 4);
    ColourStateRecord top;
    ASSERT_TRUE(colourStateStack(kColourStateTop, &top));
    ItemColourState state;
    std::memcpy(static_cast<void*>(&state), &top, sizeof state);
    EXPECT_EQ(state.size, 56u);
    EXPECT_EQ(state.value, 7);
    EXPECT_EQ(state.code, kItemColourStateCode);
    EXPECT_EQ(ObjectFromRef(state.item), &item);
    popItemColourStates(scope);
    EXPECT_EQ(depth(), 1) << "the outer state stays";
    EXPECT_EQ(scope.pushed, 0);
    // A full stack refuses, and the refusal is not popped later.
    ItemColourScope many;
    // The outer state already fills one level, so of capacity + 2 attempts capacity - 1 succeed
    // and three are refused. Popping has to go by the successes: counting attempts would take the
    // outer state too.
    for (int i = 0; i < kColourStateCapacity + 2; ++i) pushItemColourState(many, 0, nullptr);
    EXPECT_EQ(many.pushed, kColourStateCapacity - 1);
    popItemColourStates(many);
    EXPECT_EQ(depth(), 1);
    // The pushed states refer to the local int by an object reference, which is dropped before the
    // int goes out of scope.
    ObjectRefRelease(&item);
}

TEST_F(ItemPostScriptTest, TheScreenProcedureWritesItsPiecesInOrder) {
    psWriteScreenProc(60, 45, true);
    EXPECT_EQ(stream.bytes, "60 45 1 SpotFnOn 60 SpotAt 45 setscreen\n");
    stream.bytes.clear();
    psWriteScreenProc(-1, 0, false);
    EXPECT_EQ(stream.bytes, "-1 0 SpotFnOff -1 SpotAt 0 setscreen\n");
}

TEST_F(ItemPostScriptTest, PairListsWriteTheSecondNumberFirstAndBreakLongLines) {
    Handle empty = pairList({}, 0);
    EXPECT_EQ(psWritePairList(empty), noErr);
    EXPECT_EQ(stream.bytes, "NP 0 ") << "a count of 0 writes the operator and the count alone";
    stream.bytes.clear();
    // The numbers are 16.16 fixed point: 0x18000 is 1.5 and 0x30000 is 3, so the second pair comes
    // out as 3 1.5 L.
    Handle two = pairList({{1 << 16, 0}, {0x18000, 0x30000}}, 2);
    EXPECT_EQ(psWritePairList(two), noErr);
    EXPECT_EQ(stream.bytes, "NP 2 0 1 L 3 1.5 L ");

    // Forty pairs of long numbers do not fit one line of 255 characters.
    stream.bytes.clear();
    Handle long40 = HandleNewClear(kPairListHeader + 40 * 8);
    const int16_t count = 40;
    std::memcpy(*long40 + 2, &count, 2);
    for (int i = 0; i < 40; ++i) {
        // This is -30000.25; 30000 << 16 is 1966080000, which still fits 32 bits. At about 22
        // characters a pair, forty pairs need some 880, well past one line.
        const int32_t v = -(30000 << 16) - 0x4000;
        std::memcpy(*long40 + kPairListHeader + i * 8, &v, 4);
        std::memcpy(*long40 + kPairListHeader + i * 8 + 4, &v, 4);
    }
    EXPECT_EQ(psWritePairList(long40), noErr);
    size_t lines = 0, start = 0;
    for (size_t at; (at = stream.bytes.find('\n', start)) != std::string::npos; start = at + 1) {
        EXPECT_LE(at - start, 255u);
        ++lines;
    }
    EXPECT_GE(lines, 2u);
    EXPECT_NE(stream.bytes.find("\n%%+ "), std::string::npos) << "a continued line";

    // A count beyond what the list holds writes nothing.
    stream.bytes.clear();
    // One pair is stored but the count says 3, so the refusal must come before the operator is
    // written.
    Handle short3 = pairList({{1, 2}}, 3);
    EXPECT_EQ(psWritePairList(short3), paramErr);
    EXPECT_EQ(psWritePairList(Handle()), paramErr);
    EXPECT_EQ(stream.bytes, "");
    for (Handle* h : {&empty, &two, &long40, &short3}) HandleDisposeClear(h);
}

TEST_F(ItemPostScriptTest, ThePendingPieceIsWrittenOnceAndTheWriterIsSilentAfterAnError) {
    writePendingPsPiece();
    EXPECT_EQ(stream.bytes, "") << "nothing owed";
    // 1 marks a grestore as owed. The first call writes it and clears the mark, so the second adds
    // nothing.
    pendingPsPiece() = 1;
    writePendingPsPiece();
    writePendingPsPiece();
    EXPECT_EQ(stream.bytes, "grestore\n");
    outputErrorWord() = kPostScriptCancelled;
    psWriteScreenProc(60, 45, false);
    EXPECT_EQ(stream.bytes, "grestore\n") << "the error word stops all writing";
}

TEST(ItemPostScriptTests, FlagsD000AreBits12To15WithoutBit13) {
    // 0xD000 is 0x8000 + 0x4000 + 0x1000. 0x2FFF sets bit 13 and the twelve bits below bit 12, and
    // 0xFFFF0000 the upper half, so neither touches the mask.
    const struct {
        uint32_t word;
        bool want;
    } cases[] = {{0, false}, {0x1000, true}, {0x2000, false}, {0x4000, true}, {0x8000, true}, {0x2FFF, false}, {0xFFFF0000, false}};
    for (const auto& c : cases) EXPECT_EQ(hasFlagsD000(c.word), c.want) << std::hex << c.word;
    // The result is 45 only if runtimeFloat(1.0) gives pi / 4, about 0.7854.
    EXPECT_NEAR(runtimeFloat(1.0) * 180 / 3.141592653589793, 45.0, 1e-9);
}

}  // namespace

namespace {

class OutputModelColourTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        ASSERT_NE(table, nullptr);
        colourListOf(table)->addColourDefinition(modelColour("Teal", kCmykModel, {0xC000, 0, 0x4000, 0}), &teal);
        // An output space that names no model of its own: a CMYK colour stays CMYK there.
        pushColourSpace(kPrinterSpace);
    }
    void TearDown() override {
        popColourSpace(kPrinterSpace);
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    static constexpr FourCharCode kPrinterSpace = fourCC("PRNT");
    ColourTable* table = nullptr;
    int16_t teal = kNoColour;
};

TEST_F(OutputModelColourTest, AValueInTheWantedModelIsTakenAsItIsAndOthersAreConverted) {
    uint16_t cmyk[kMaxColourComponents] = {};
    ASSERT_EQ(colourValueForOutputModel(table, teal, kFullShade, kCmykModel, cmyk), 1);
    EXPECT_EQ(cmyk[0], 0xC000);
    EXPECT_EQ(cmyk[2], 0x4000) << "not converted";
    uint16_t rgb[kMaxColourComponents] = {};
    uint16_t direct[kMaxColourComponents] = {};
    ASSERT_EQ(colourValueForOutputModel(table, teal, kFullShade, kRgbModel, rgb), 1);
    // No RGB numbers are fixed here: the expected value comes from converting the same colour
    // directly.
    ASSERT_TRUE(componentsInModel(table, teal, kFullShade, kRgbModel, direct));
    EXPECT_EQ(std::vector<uint16_t>(rgb, rgb + 3), std::vector<uint16_t>(direct, direct + 3)) << "converted into RGB";
    EXPECT_EQ(colourValueForOutputModel(table, teal, kFullShade, kCmykModel, nullptr), 0) << "nowhere to put it";
}

}  // namespace

namespace {

// The colour spaces that conversions of a colour were asked for.
std::vector<uint32_t> gConvertSpaces;
// Records and returns without touching the block, so listening does not change the conversion.
int32_t seeConversion(void* block) {
    gConvertSpaces.push_back(static_cast<const uint32_t*>(block)[5]);  // the space at +20
    return 0;
}

// Whatever the wanted model, the conversion names no colour space of its own (a colour
// management module would otherwise turn an RGB value into the display's).
TEST_F(OutputModelColourTest, AConversionIsAskedWithoutAColourSpace) {
    startHookBus();
    installColourHookTable();
    uint16_t handle = 0;
    // The handle is needed to take the handler off at the end; it writes to a global and would go
    // on recording in later tests.
    ASSERT_EQ(registerHookHandler(kHookConvertColourToModel, seeConversion, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    for (uint32_t model : {kRgbModel, kGreyModel}) {
        gConvertSpaces.clear();
        uint16_t value[kMaxColourComponents] = {};
        EXPECT_EQ(colourValueForOutputModel(table, teal, kFullShade, model, value), 1);
        // The value for the output space first, then the conversion into the model.
        ASSERT_EQ(gConvertSpaces.size(), 2u) << model;
        EXPECT_EQ(gConvertSpaces[1], kNoColourSpace) << model;
    }
    unregisterHookHandler(kHookConvertColourToModel, handle);
}

}  // namespace
