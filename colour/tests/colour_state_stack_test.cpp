/*
 * Covers the small stack of colour state records, the tone table, the requests for colour space
 * services and a few error and busy flags. Every stack operation goes through one call that takes
 * an operation code and a record, and the record's level is input for some operations and output
 * for others. Modules may step in through hooks, which the cases play with short handlers while
 * the hook bus runs.
 */
#include "colour/colour_state_stack.h"

#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"

namespace {

using ColourStateStackTest = ColourTest;

// The tag in the first head byte identifies a record when it is read back; level matters to the
// operations that address a level.
ColourStateRecord tagged(uint8_t tag, int32_t level = 0) {
    ColourStateRecord r;
    r.head[0] = tag;
    r.level = level;
    return r;
}

TEST_F(ColourStateStackTest, PushPopAndLevels) {
    // Levels count from 1 and eight records fill the stack. Record i carries tag i, so tag and
    // level agree in the reads below.
    for (int i = 1; i <= 8; ++i) {
        ColourStateRecord r = tagged(uint8_t(i));
        EXPECT_EQ(colourStateStack(kColourStatePush, &r), 1);
        EXPECT_EQ(r.level, i);
    }
    ColourStateRecord ninth = tagged(9, 77);
    EXPECT_EQ(colourStateStack(kColourStatePush, &ninth), 0);
    EXPECT_EQ(ninth.level, 77) << "a refused push leaves the level";
    ColourStateRecord r;
    EXPECT_EQ(colourStateStack(kColourStateTop, &r), 1);
    EXPECT_EQ(r.head[0], 8);
    // Level 3 selects the record to read, and its tag 3 replaces the 0 passed in.
    r = tagged(0, 3);
    EXPECT_EQ(colourStateStack(kColourStateReadLevel, &r), 1);
    EXPECT_EQ(r.head[0], 3);
    r = tagged(33, 3);
    EXPECT_EQ(colourStateStack(kColourStateWriteLevel, &r), 1);
    r = tagged(44);
    // Goes in with level 0 and comes back with 8: replacing the top does not use the level but
    // writes it.
    EXPECT_EQ(colourStateStack(kColourStateReplaceTop, &r), 1);
    EXPECT_EQ(r.level, 8);
    for (int i = 8; i >= 1; --i) EXPECT_EQ(colourStateStack(kColourStatePop, &r), 1);
    EXPECT_EQ(colourStateStack(kColourStatePop, &r), 0);
    r = tagged(5);
    EXPECT_EQ(colourStateStack(kColourStateReplaceTop, &r), 0);
    EXPECT_EQ(colourStateStack(kColourStateTop, &r), 0);
    EXPECT_EQ(r, ColourStateRecord{}) << "a read outside the stack clears the record";
    EXPECT_EQ(colourStateStack(7, &r), 0);
}

TEST_F(ColourStateStackTest, ReadLevelOutsideClears) {
    ColourStateRecord a = tagged(1), b = tagged(2);
    colourStateStack(kColourStatePush, &a);
    colourStateStack(kColourStatePush, &b);
    // With two records the valid levels are 1 and 2, so 0 and 3 lie just outside.
    for (int32_t level : {0, 3, -1}) {
        ColourStateRecord r = tagged(9, level);
        EXPECT_EQ(colourStateStack(kColourStateReadLevel, &r), 0);
        EXPECT_EQ(r, ColourStateRecord{});
        // Made anew because the failed read has cleared the record, its level included.
        r = tagged(9, level);
        EXPECT_EQ(colourStateStack(kColourStateWriteLevel, &r), 0);
    }
    ColourStateRecord bottom = tagged(0, 1);
    EXPECT_EQ(colourStateStack(kColourStateReadLevel, &bottom), 1);
    EXPECT_EQ(bottom.head[0], 1);
}

TEST_F(ColourStateStackTest, AModuleMayTakeEveryOperation) {
    startHookBus();
    // Setting word 2 of the block claims the operation. The push then answers 0, while the same
    // push answers 1 once the bus has stopped.
    auto refuse = [](void* block) -> int32_t {
        static_cast<int32_t*>(block)[2] = 1;
        return 0;
    };
    ASSERT_EQ(registerHookHandler(kColourStateHook, refuse, kHookModeInTurn, 200, nullptr), 0);
    ColourStateRecord r;
    EXPECT_EQ(colourStateStack(kColourStatePush, &r), 0);
    stopHookBus();
    EXPECT_EQ(colourStateStack(kColourStatePush, &r), 1);
}

TEST_F(ColourStateStackTest, ToneTable) {
    const uint8_t* t = toneTable();
    ASSERT_NE(t, nullptr);
    struct Case {
        int j, v;
    };
    // The table falls from 255 at index 0 to 0 at index 255; 128 and 129 give 223 and 222 around
    // the middle.
    for (Case c : {Case{0, 255}, Case{64, 253}, Case{128, 223}, Case{129, 222}, Case{192, 159}, Case{255, 0}})
        EXPECT_EQ(t[c.j], c.v) << c.j;
    for (int j = 1; j < 256; ++j) EXPECT_LE(t[j], t[j - 1]);
}

TEST_F(ColourStateStackTest, RequestsAndBusyFlag) {
    std::vector<int32_t> reported;
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    int value = 0, result = 0;
    struct Case {
        const char* why;
        int32_t a;
        uint32_t space;
        const void* value;
        int16_t flags;
        int32_t c;
        void* result;
        int32_t code;
    };
    // Each refused row spoils one argument, and the code is the argument's position plus 3, from 4
    // for the first to 9 for the sixth. The largest c accepted is 0x10000.
    const Case cases[] = {
        {"a of 0", 0, fourCC("CMYK"), &value, 0, 0, &result, 4},
        {"the display space", 1, fourCC("VDSP"), &value, 0, 0, &result, 5},
        {"no value", 1, fourCC("CMYK"), nullptr, 0, 0, &result, 6},
        {"flag bit 15", 1, fourCC("CMYK"), &value, int16_t(0x8000), 0, &result, 7},
        {"c 0x10001", 1, fourCC("CMYK"), &value, 0, 0x10001, &result, 8},
        {"c 0x10000", 1, fourCC("CMYK"), &value, 0, 0x10000, &result, 0},
        {"no result", 1, fourCC("CMYK"), &value, 0, 0, nullptr, 9},
    };
    startHookBus();
    for (const Case& c : cases) {
        reported.clear();
        EXPECT_EQ(requestColourSpaceService(c.a, c.space, c.value, c.flags, c.c, c.result), c.code) << c.why;
        // A refusal is reported once and a success not at all.
        EXPECT_EQ(reported.size(), c.code ? 1u : 0u) << c.why;
    }
    // The model takes the place of c, so a wrong one gives 8. RGB does not suit the CMYK space,
    // while kCmykModel below reaches the module.
    EXPECT_EQ(requestModelColourSpaceService(1, fourCC("CMYK"), &value, 0, kRgbModel, &result), 8);
    auto answer = [](void* block) -> int32_t {
        auto* b = static_cast<ColourSpaceRequestBlock*>(block);
        b->handled = 1;
        b->answer = 42;
        return 0;
    };
    ASSERT_EQ(registerHookHandler(kModelColourSpaceRequestHook, answer, kHookModeInTurn, 200, nullptr), 0);
    reported.clear();
    EXPECT_EQ(requestModelColourSpaceService(1, fourCC("CMYK"), &value, 0, kCmykModel, &result), 42);
    EXPECT_TRUE(reported.empty()) << "a module's answer is not reported";
    stopHookBus();

    beginColourBusy();
    EXPECT_EQ(lastErrorCode(), 0);
    // Busy is a flag and not a count: the second begin gives 18 and does not nest, so the first
    // end clears it and the second gets 17.
    beginColourBusy();
    EXPECT_EQ(lastErrorCode(), 18);
    EXPECT_EQ(endColourBusy(), 0);
    EXPECT_EQ(endColourBusy(), 17);
    // The first two arguments are the same in both calls, so the third decides.
    EXPECT_EQ(answerFlag(1, 2, 0), 0);
    EXPECT_EQ(answerFlag(1, 2, 5), 1);
    // The swap stores 3 and returns the 0 that was there; taking returns the 3 and resets it, as
    // the peek shows.
    EXPECT_EQ(swapColourThirdError(3), 0);
    EXPECT_EQ(takeColourThirdError(), 3);
    EXPECT_EQ(peekColourThirdError(), 0);
}

}  // namespace
