#include "colour/colour_space_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "colour/colour_model.h"
#include "modules/hook_bus.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"

namespace {

class ColourSpaceStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearColourSpaceStack();
        startColourSpaceStack();
    }
    void TearDown() override {
        clearColourSpaceStack();
        runCleanupCallbacks();
    }
    static FourCharCode top() {
        FourCharCode code = 0;
        EXPECT_EQ(currentColourSpace(&code), 0);
        return code;
    }
};

TEST_F(ColourSpaceStackTest, PushesAndPopsPairAndTheDisplayStays) {
    EXPECT_EQ(top(), kDisplayColourSpace);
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
    for (int i = 32; i >= 0; --i) ASSERT_EQ(popColourSpace(fourCC("CCCC") + uint32_t(i)), 0);
    EXPECT_EQ(top(), fourCC("BBBB"));
    EXPECT_EQ(colourSpaceDepth(), 3);

    clearColourSpaceStack();
    FourCharCode code = 7;
    EXPECT_EQ(currentColourSpace(&code), 12);
    EXPECT_EQ(code, 7u) << "left alone";
    EXPECT_EQ(currentColourSpaceModel(), 0u);
    EXPECT_EQ(lastErrorCode(), 4);
}

ColourSpaceModel moduleAnswer;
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
    EXPECT_EQ(HandleSize(kinds), 0);
    HandleDisposeClear(&kinds);
    EXPECT_EQ(registerOutputKind(fourCC("PDFO"), kProgramOwnerCode), 0);
    EXPECT_EQ(registerOutputKind(fourCC("PDFO"), fourCC("OTHR")), 12);
    EXPECT_EQ(registerOutputKind(0, kProgramOwnerCode), 12);
    EXPECT_EQ(registerOutputKind(fourCC("EPSO"), fourCC("OTHR")), 0);
    EXPECT_EQ(outputSetupStack()->kinds.at(fourCC("PDFO")), kProgramOwnerCode);
    ASSERT_EQ(listOutputKinds(&kinds), 0);
    ASSERT_EQ(HandleSize(kinds), 8);
    uint32_t codes[2];
    memcpy(codes, *kinds, 8);
    EXPECT_EQ(std::min(codes[0], codes[1]), codes[0]) << "ascending";
    EXPECT_EQ(codes[0] ^ codes[1], fourCC("EPSO") ^ fourCC("PDFO"));
    HandleDisposeClear(&kinds);
    EXPECT_EQ(listOutputKinds(nullptr), 4);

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

}  // namespace
