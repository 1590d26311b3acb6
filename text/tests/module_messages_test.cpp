/*
 * Sends messages to modules registered on the hook bus and checks which of them are called, and in
 * what order. The fixture registers three receivers that write their names to one shared log and
 * set or clear the pass-on bit in the message block. That bit decides whether the next module of
 * the same owner is called, and the result of the send tells whether one of them took the message.
 */
#include "text/stories/module_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "modules/module_table.h"

namespace {

struct Receiver {
    const char* name;
    bool passOn;  // leaves the pass-on bit set
    // Set in SetUp, since the receivers share the fixture's log.
    std::vector<std::string>* log = nullptr;
};

// The answer travels in the block, not in the return value, which is 0 either way. Just the
// pass-on bit changes; the other bits of that byte are kept.
int32_t receive(void* block, void* data) {
    auto* r = static_cast<Receiver*>(data);
    r->log->push_back(r->name);
    uint8_t& flag = static_cast<uint8_t*>(block)[kMessagePassOnByte];
    flag = r->passOn ? uint8_t(flag | kMessagePassOn) : uint8_t(flag & ~kMessagePassOn);
    return 0;
}

// The table index of the module to decline. With -1 none of the registered modules is declined;
// SetUp restores that value because the variable outlives each test.
int16_t declined = -1;
int32_t declineOne(int16_t, int16_t index, const void*, int32_t) { return index == declined ? 1 : 0; }

class ModuleMessages : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        first = moduleTable().add(fourCC("ABCx"), kModuleApiLevel);
        second = moduleTable().add(fourCC("ABCy"), kModuleApiLevel);
        other = moduleTable().add(fourCC("XYZz"), kModuleApiLevel);
        for (Receiver* r : {&firstReceiver, &secondReceiver, &otherReceiver}) r->log = &log;
        // The handlers are registered for 136, the message number that the tests send.
        ASSERT_EQ(registerCodeHandler(fourCC("ABCx"), 136, receive, kHookModeInTurn, 100, nullptr, &firstReceiver), 0);
        ASSERT_EQ(registerCodeHandler(fourCC("ABCy"), 136, receive, kHookModeInTurn, 100, nullptr, &secondReceiver), 0);
        ASSERT_EQ(registerCodeHandler(fourCC("XYZz"), 136, receive, kHookModeInTurn, 100, nullptr, &otherReceiver), 0);
        declined = -1;
        // The previous test function is kept so that TearDown can put it back.
        oldTest = setModuleDeclineTest(declineOne);
    }
    void TearDown() override {
        setModuleDeclineTest(oldTest);
        stopHookBus();
    }
    // An owner value of the modules "ABC", with class bits in the low byte.
    static constexpr uint32_t kOwner = 0x41424305;
    int16_t first = 0, second = 0, other = 0;
    Receiver firstReceiver{"first", false}, secondReceiver{"second", false}, otherReceiver{"other", false};
    std::vector<std::string> log;
    ModuleDeclineTest oldTest = nullptr;
};

TEST_F(ModuleMessages, OnlyModulesOfTheOwnersIdGetTheMessageUntilOneTakesIt) {
    uint8_t block[16] = {};
    EXPECT_TRUE(sendModuleMessage(kOwner, 136, block));
    EXPECT_EQ(log, (std::vector<std::string>{"first"})) << "the first module cleared the pass-on bit";

    log.clear();
    firstReceiver.passOn = true;
    block[kMessagePassOnByte] = kMessagePassOn;
    EXPECT_TRUE(sendModuleMessage(kOwner, 136, block));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));

    log.clear();
    secondReceiver.passOn = true;
    // The block starts with the bit clear, as the second receiver left it in the send before. The
    // first receiver is called all the same and sets it again.
    EXPECT_FALSE(sendModuleMessage(kOwner, 136, block)) << "both passed it on";
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ModuleMessages, OwnersWithoutAModuleDecliningAndUncallableModulesAreSkipped) {
    uint8_t block[16] = {};
    // Without the low byte these owners give the ids 0, 0, 1 and 1, which match none of the three
    // modules.
    for (uint32_t owner : {0u, 0x7Fu, 0x100u, 0x1FFu}) {
        // A marker value, to show that a send without a receiver writes nothing here.
        block[kMessagePassOnByte] = 0xAA;
        EXPECT_FALSE(sendModuleMessage(owner, 136, block)) << owner;
        EXPECT_EQ(block[kMessagePassOnByte], 0xAA) << "the block is not touched";
    }
    EXPECT_TRUE(log.empty());

    declined = first;
    EXPECT_TRUE(sendModuleMessage(kOwner, 136, block));
    EXPECT_EQ(log, (std::vector<std::string>{"second"})) << "a declining module is skipped";

    // The presence test needs a callable module and calls nobody.
    log.clear();
    declined = -1;
    // The null block is possible because no handler runs; receive would write through it.
    EXPECT_TRUE(sendModuleMessage(kOwner, kMessageModulePresent, nullptr));
    // Both modules of the owner have to be switched off, as one callable module is enough for the
    // presence test.
    moduleTable().record(first).callable = 0;
    moduleTable().record(second).callable = 0;
    EXPECT_FALSE(sendModuleMessage(kOwner, kMessageModulePresent, nullptr));
    EXPECT_FALSE(sendModuleMessage(kOwner, 136, block));
    EXPECT_TRUE(log.empty());
}

}  // namespace
