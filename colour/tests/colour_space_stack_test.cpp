/*
 * Exercises the stack of current colour spaces, the lookup of the colour model behind a space, and
 * the registry of output kinds with its stack of output set-ups. The fixture clears and restarts
 * the colour space stack before each case, so a case begins with the display space on top. Model
 * lookups and kind names can be answered by handlers; the cases that need them start the hook bus,
 * register a handler and stop the bus at their end. Refusals are told apart by small codes, which
 * lastErrorCode repeats where a case checks it.
 */
#include "colour/colour_space_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "colour/colour_model.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/text_string.h"

namespace {

class ColourSpaceStackTest : public ::testing::Test {
protected:
    // Clearing comes first because an earlier case may have left spaces behind; starting then puts
    // the display space back at the bottom.
    void SetUp() override {
        clearColourSpaceStack();
        startColourSpaceStack();
    }
    void TearDown() override {
        clearColourSpaceStack();
        runCleanupCallbacks();
    }
    // The expectation does not stop the case: a failed read is reported and 0 comes back, a code
    // that no push accepts.
    static FourCharCode top() {
        FourCharCode code = 0;
        EXPECT_EQ(currentColourSpace(&code), 0);
        return code;
    }
};

TEST_F(ColourSpaceStackTest, PushesAndPopsPairAndTheDisplayStays) {
    EXPECT_EQ(top(), kDisplayColourSpace);
    // The display space is on top here and is named correctly, yet the pop is refused, so pops
    // cannot empty the stack.
    EXPECT_EQ(popColourSpace(kDisplayColourSpace), 4);
    EXPECT_EQ(lastErrorCode(), 4);
    EXPECT_EQ(top(), kDisplayColourSpace);
    EXPECT_EQ(pushColourSpace(fourCC("AAAA")), 0);
    EXPECT_EQ(pushColourSpace(fourCC("BBBB")), 0);
    EXPECT_EQ(popColourSpace(fourCC("AAAA")), 4) << "not the top";
    EXPECT_EQ(top(), fourCC("BBBB"));
    for (FourCharCode bad : {FourCharCode(0), kNoColourSpace}) {
        EXPECT_EQ(pushColourSpace(bad), 4);
        EXPECT_EQ(popColourSpace(bad), 4);
    }
    EXPECT_EQ(currentColourSpace(nullptr), 4);
    // Across the storage blocks and back.
    for (int i = 0; i < 33; ++i) ASSERT_EQ(pushColourSpace(fourCC("CCCC") + uint32_t(i)), 0);
    // A pop must name the space on top, so the codes are taken off in the reverse order of the
    // pushes.
    for (int i = 32; i >= 0; --i) ASSERT_EQ(popColourSpace(fourCC("CCCC") + uint32_t(i)), 0);
    EXPECT_EQ(top(), fourCC("BBBB"));
    // The display space counts too: display, AAAA and BBBB make 3.
    EXPECT_EQ(colourSpaceDepth(), 3);

    // Without a restart not even the display space is there, which is the one way here to see the
    // answers of an empty stack.
    clearColourSpaceStack();
    FourCharCode code = 7;
    EXPECT_EQ(currentColourSpace(&code), 12);
    EXPECT_EQ(code, 7u) << "left alone";
    EXPECT_EQ(currentColourSpaceModel(), 0u);
    EXPECT_EQ(lastErrorCode(), 4);
}

// Shared with the handler through a global, as the handler is a plain function that receives
// nothing but the block.
ColourSpaceModel moduleAnswer;
// The block is read as 32-bit words: the hook number is in word 0 and the answer record begins at
// word 4, byte 16. The whole record is overwritten, zeros included.
int32_t answerSpace(void* block) {
    auto* words = static_cast<uint32_t*>(block);
    EXPECT_EQ(words[0], 786u);
    memcpy(words + 4, &moduleAnswer, sizeof moduleAnswer);
    return 0;
}

TEST_F(ColourSpaceStackTest, ModelsOfSpacesComeFromModulesFirst) {
    ColourSpaceModel record;
    EXPECT_EQ(colourSpaceModel(kDisplayColourSpace, &record), 0);
    EXPECT_EQ(record.model, kRgbModel);
    // The record is input as well as output: a model already in it is kept, so it must be emptied
    // before the next lookup.
    record = {};
    EXPECT_EQ(colourSpaceModel(fourCC("PRNT"), &record), 0);
    EXPECT_EQ(record.model, kCmykModel);
    record = {fourCC("MINE"), 2, 0, 0};
    EXPECT_EQ(colourSpaceModel(fourCC("PRNT"), &record), 0);
    EXPECT_EQ(record.model, fourCC("MINE")) << "the caller's preset stays";
    EXPECT_EQ(record.separationMode, 2);
    EXPECT_EQ(colourSpaceModel(kNoColourSpace, &record), 4);
    EXPECT_EQ(colourSpaceModel(fourCC("PRNT"), nullptr), 5);
    EXPECT_EQ(currentColourSpaceModel(), kRgbModel);

    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourSpaceModel, answerSpace, 1, 100, &handle), 0);
    // With a handler registered, an empty answer does not bring back the result of the lookup
    // without modules: the display space gave RGB above and gives CMYK here.
    moduleAnswer = {};
    EXPECT_EQ(colourSpaceModel(kDisplayColourSpace, &record), 0);
    EXPECT_EQ(record.model, kCmykModel) << "a module that answers nothing";
    moduleAnswer = {fourCC("PnHx"), 2, 7, 9};
    EXPECT_EQ(colourSpaceModel(fourCC("PRNT"), &record), 0);
    EXPECT_EQ(record.model, fourCC("PnHx"));
    EXPECT_EQ(record.kind, 7);
    EXPECT_EQ(record.extra, 9);
    unregisterHookHandler(kHookColourSpaceModel, handle);
    stopHookBus();
}

TEST_F(ColourSpaceStackTest, OutputKindsAndSetUps) {
    Handle kinds = nullptr;
    ASSERT_EQ(listOutputKinds(&kinds), 0);
    ASSERT_TRUE(kinds);
    // No kinds means a valid handle of size 0, not a null handle. Two kinds give 8 bytes below,
    // four for each code.
    EXPECT_EQ(HandleSize(kinds), 0);
    HandleDisposeClear(&kinds);
    EXPECT_EQ(registerOutputKind(fourCC("PDFO"), kProgramOwnerCode), 0);
    // The first owner keeps the kind; a second registration and a kind of 0 both get 12.
    EXPECT_EQ(registerOutputKind(fourCC("PDFO"), fourCC("OTHR")), 12);
    EXPECT_EQ(registerOutputKind(0, kProgramOwnerCode), 12);
    EXPECT_EQ(registerOutputKind(fourCC("EPSO"), fourCC("OTHR")), 0);
    EXPECT_EQ(outputSetupStack()->kinds.at(fourCC("PDFO")), moduleIdOfCode(kProgramOwnerCode)) << "the owner's module";
    // A module registers a kind by its id: once, never kind 0, the first module staying.
    EXPECT_FALSE(registerOutputKindModule(0, moduleIdOf("MODa")));
    EXPECT_FALSE(registerOutputKindModule(fourCC("EPSO"), moduleIdOf("MODa")));
    EXPECT_EQ(outputSetupStack()->kinds.at(fourCC("EPSO")), moduleIdOfCode(fourCC("OTHR")));
    EXPECT_TRUE(registerOutputKindModule(0xFFFFFFFFu, moduleIdOf("MODa")));
    EXPECT_EQ(outputSetupStack()->kinds.at(0xFFFFFFFFu), moduleIdOf("MODa"));
    // Taken out of the map directly so that the list below holds exactly EPSO and PDFO.
    outputSetupStack()->kinds.erase(0xFFFFFFFFu);
    ASSERT_EQ(listOutputKinds(&kinds), 0);
    ASSERT_EQ(HandleSize(kinds), 8);
    uint32_t codes[2];
    memcpy(codes, *kinds, 8);
    EXPECT_EQ(std::min(codes[0], codes[1]), codes[0]) << "ascending";
    EXPECT_EQ(codes[0] ^ codes[1], fourCC("EPSO") ^ fourCC("PDFO"));
    HandleDisposeClear(&kinds);
    EXPECT_EQ(listOutputKinds(nullptr), 4);

    // Two distinct addresses are all the case needs; it compares the pointers and does not read
    // through them.
    auto* a = reinterpret_cast<OutputSetup*>(&codes[0]);
    auto* b = reinterpret_cast<OutputSetup*>(&codes[1]);
    EXPECT_EQ(currentOutputSetup(), nullptr);
    pushOutputSetup(a);
    pushOutputSetup(b);
    EXPECT_FALSE(popOutputSetup(a));
    EXPECT_EQ(currentOutputSetup(), b);
    EXPECT_TRUE(popOutputSetup(b));
    EXPECT_EQ(currentOutputSetup(), a);
}

// An owner that names its output kind, the flag byte choosing the form.
int32_t nameKind(void* block, void*) {
    // Layout used here: the kind is at byte 8, the string reference to fill in at byte 12 and the
    // flag at byte 16.
    auto* b = static_cast<uint8_t*>(block);
    uint32_t kind = 0;
    memcpy(&kind, b + 8, 4);
    // Other kinds leave the block untouched, which is how MUTE has an owner but no name.
    if (kind != fourCC("PRFO")) return 0;
    // The string is made on the heap and leaves by its reference, so whoever receives the
    // reference has to delete it.
    const StringRef answer = (new String(b[16] == 1 ? "Proof" : "Proof output"))->ref();
    memcpy(b + 12, &answer, 4);
    return 0;
}

TEST_F(ColourSpaceStackTest, OutputKindsAreNamedByTheirOwners) {
    startHookBus();
    // The code KNDm ties the parts together: it names the module, the handler's owner and the
    // owner of both kinds.
    moduleTable().add(fourCC("KNDm"), kModuleApiLevel);
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(fourCC("KNDm"), 740, nameKind, kHookModeInTurn, 100, &handle, nullptr), 0);
    ASSERT_EQ(registerOutputKind(fourCC("PRFO"), fourCC("KNDm")), 0);
    ASSERT_EQ(registerOutputKind(fourCC("MUTE"), fourCC("KNDm")), 0);

    String name("stale");
    moduleNameOfKey(outputSetupStack(), &name, fourCC("PRFO"), 1);
    EXPECT_EQ(name.str(), "Proof");
    moduleNameOfKey(outputSetupStack(), &name, fourCC("MUTE"), 1);
    EXPECT_EQ(name.str(), "") << "the owner gave no name";
    moduleNameOfKey(outputSetupStack(), &name, fourCC("NONE"), 1);
    EXPECT_EQ(name.str(), "") << "no owner";

    // The field out says whether a result pointer is passed; a null text marks the kinds for which
    // the reference must become 0.
    struct Case {
        uint32_t kind;
        int32_t flag;
        bool out;
        int32_t error;
        const char* text;
    };
    // 0x101 has the low byte 1 and gives the short form, 2 gives the long one. A kind without an
    // owner succeeds with an empty string, while 0 and kNoColourSpace are refused with 4.
    for (const Case& c : {Case{fourCC("PRFO"), 0x101, true, 0, "Proof"}, Case{fourCC("PRFO"), 2, true, 0, "Proof output"},
                          Case{fourCC("NONE"), 1, true, 0, ""}, Case{0, 1, true, 4, nullptr},
                          Case{kNoColourSpace, 1, true, 4, nullptr}, Case{fourCC("PRFO"), 1, false, 5, nullptr}}) {
        SCOPED_TRACE(c.kind);
        // Starts at a value other than 0 so that a refusal is seen to reset it.
        StringRef ref = 99;
        EXPECT_EQ(outputKindName(c.kind, c.flag, c.out ? &ref : nullptr), c.error);
        EXPECT_EQ(lastErrorCode(), c.error);
        if (!c.out) continue;
        if (!c.text) {
            EXPECT_EQ(ref, 0u);
            continue;
        }
        ASSERT_NE(ref, 0u);
        EXPECT_EQ(StringRefText(ref), c.text) << "only the flag's low byte travels";
        delete String::fromRef(ref);
    }
    stopHookBus();
}

}  // namespace
