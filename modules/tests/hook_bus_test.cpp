/*
 * Registers handlers on the hook bus, raises hooks and checks who ran, in what order and with what
 * result. Handlers append a label to one shared log, and a test compares that log with the list it
 * expects. The fixture starts the bus, enters two modules in the module table and stops the bus
 * again after the test. Because the log is emptied only at set-up or by a test itself, a later
 * check in the same test can still include labels from earlier calls. Registrations, counts,
 * targets, filters and error codes are checked through the bus's own functions, and the allocation
 * of hook numbers is tested without the fixture.
 */
#include "modules/hook_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/module_table.h"
#include "toolbox/api_error.h"

namespace {

std::vector<std::string> gLog;

// The data pointer of a registration. The bus hands the same address back to logHandler, so a tag
// has to live as long as its handler can still be called.
struct Tag {
    const char* name;
    // Returned to the bus as the handler's result. Zero unless a test wants to see a non-zero
    // result travel through.
    int32_t answer = 0;
};

// Ignores the block and casts the data pointer without a check, so a registration that is going to
// be raised needs a Tag. The registrations below that pair this handler with a null pointer are
// ones the bus is expected to refuse.
int32_t logHandler(void*, void* data) {
    gLog.push_back(static_cast<Tag*>(data)->name);
    return static_cast<Tag*>(data)->answer;
}

class HookBusTest : public ::testing::Test {
protected:
    // The order of the two adds matters: the program is module 0, and the target cases below
    // address these modules by the literal numbers 1 and 2.
    void SetUp() override {
        gLog.clear();
        startHookBus();
        moduleA = moduleTable().add(fourCC("AAAa"), kModuleApiLevel);
        moduleB = moduleTable().add(fourCC("BBBb"), kModuleApiLevel);
    }
    void TearDown() override { stopHookBus(); }

    // Registers logHandler with the tag as its data and returns the handle. A handle of 0 counts
    // as a failure, because 0 names no registration: unregistering it is expected to give
    // kApiNoObject.
    uint16_t add(FourCharCode owner, int16_t hook, Tag* tag, int16_t mode, int16_t priority) {
        uint16_t handle = 0;
        EXPECT_EQ(registerCodeHandler(owner, hook, logHandler, mode, priority, &handle, tag), 0);
        EXPECT_NE(handle, 0);
        return handle;
    }

    int16_t moduleA = 0, moduleB = 0;
};

// The registrations are made out of order on purpose. In-turn handlers run by rising priority
// whoever owns them, and equal priorities keep the order of registration, so late900 comes before
// second900. A follow-up runs after the in-turn handlers even though its priority of 100 equals
// that of the first one.
TEST_F(HookBusTest, AllModulesRunInTurnHandlersByPriorityThenFollowUps) {
    Tag late{"late900"}, early{"early100"}, follow{"followUp100"}, second{"second900"},
        mod{"moduleA500"};
    add(kProgramOwnerCode, 40, &late, kHookModeInTurn, 900);
    add(kProgramOwnerCode, 40, &follow, kHookModeFollowUp, 100);
    add(kProgramOwnerCode, 40, &early, kHookModeInTurn, 100);
    add(kProgramOwnerCode, 40, &second, kHookModeInTurn, 900);
    add(fourCC("AAAa"), 40, &mod, kHookModeInTurn, 500);

    EXPECT_EQ(countHookHandlers(40), 5);
    EXPECT_EQ(callHookHandlers(kHookAllModules, 40, nullptr, 0, nullptr), 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"early100", "moduleA500", "late900", "second900",
                                               "followUp100"}));
}

// One set of five handlers is raised with different targets. Calling all modules merges the owners
// by priority: 100, 200, 500, 900. The module orders group by owner first and use priority only
// inside a group, so P900 runs before A500 when the program's group comes first. B's follow-up
// stays at the end in each order.
TEST_F(HookBusTest, EachTargetChoosesAndOrdersItsHandlers) {
    Tag p100{"P100"}, p900{"P900"}, a500{"A500"}, b200{"B200"}, b5{"B5"};
    add(kProgramOwnerCode, 41, &p900, kHookModeInTurn, 900);
    add(kProgramOwnerCode, 41, &p100, kHookModeInTurn, 100);
    add(fourCC("AAAa"), 41, &a500, kHookModeInTurn, 500);
    add(fourCC("BBBb"), 41, &b5, kHookModeFollowUp, 100);
    add(fourCC("BBBb"), 41, &b200, kHookModeInTurn, 200);

    struct Case {
        int16_t target;
        std::vector<std::string> want;
        int32_t result;
    };
    // The table holds modules 0 to 2, so 3 is the first number past its end, and -3 is no target
    // either. Both give a status and call nobody, whereas a valid target gives 0.
    const Case cases[] = {
        {kHookAllModules, {"P100", "B200", "A500", "P900", "B5"}, 0},
        {kHookModuleOrder, {"P100", "P900", "A500", "B200", "B5"}, 0},
        {kHookReverseModules, {"B200", "A500", "P100", "P900", "B5"}, 0},
        {kHookProgram, {"P100", "P900"}, 0},
        {1, {"A500"}, 0},
        {2, {"B200", "B5"}, 0},
        {3, {}, apiStatusNotReady},
        {-3, {}, apiStatusNotReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        gLog.clear();
        EXPECT_EQ(callHookHandlers(c.target, 41, nullptr, 0, nullptr), c.result);
        EXPECT_EQ(gLog, c.want);
    }

    // A module that is not callable is neither counted nor called.
    moduleTable().record(moduleA).callable = 0;
    gLog.clear();
    // Five registrations less A500 leave four. The handler is still registered; its module's flag
    // alone hides it.
    EXPECT_EQ(countHookHandlers(41), 4);
    callHookHandlers(kHookAllModules, 41, nullptr, 0, nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"P100", "B200", "P900", "B5"}));
}

// registerHookHandler takes no owner. It uses the module that is current at the time of the call,
// and the bus makes that owner current again while the handler runs. With module B at 2 and a
// block of 7, the handler computes 7 + 2 * 100 = 207.
TEST_F(HookBusTest, PlainHandlersBelongToTheRunningModuleAndGetTheBlock) {
    // Static so that the handler can reach it without a capture, and reset on the next line
    // because a static keeps its value if the test is run again.
    static int seen;
    seen = 0;
    auto handler = [](void* block) -> int32_t {
        seen = *static_cast<int*>(block) + currentHookModule() * 100;
        return 0;
    };
    {
        // The scope lasts for the inner block only. The check after it expects the current module
        // to be 0, the program, once more.
        CurrentModuleScope inModule(moduleB);
        ASSERT_EQ(registerHookHandler(42, handler, kHookModeInTurn, 900, nullptr), 0);
    }
    EXPECT_EQ(currentHookModule(), 0);
    int block = 7;
    callHookHandlers(kHookProgram, 42, &block, 0, nullptr);
    EXPECT_EQ(seen, 0) << "the handler is module B's, not the program's";
    callHookHandlers(moduleB, 42, &block, 0, nullptr);
    EXPECT_EQ(seen, 7 + moduleB * 100);
}

// A removal needs the hook and the handle to match. The three refused attempts must leave the
// other handler alone, which the count of 1 and the log with only b confirm.
TEST_F(HookBusTest, UnregisteringRemovesOnlyThatHandler) {
    Tag a{"a"}, b{"b"};
    uint16_t ha = add(kProgramOwnerCode, 43, &a, kHookModeInTurn, 900);
    uint16_t hb = add(kProgramOwnerCode, 43, &b, kHookModeInTurn, 900);
    EXPECT_NE(ha, hb);

    EXPECT_EQ(unregisterHookHandler(44, ha), kApiNoObject) << "handle of another hook";
    EXPECT_EQ(unregisterHookHandler(43, 0), kApiNoObject);
    EXPECT_EQ(unregisterHookHandler(43, ha), 0);
    EXPECT_EQ(unregisterHookHandler(43, ha), kApiNoObject) << "already gone";
    EXPECT_EQ(countHookHandlers(43), 1);
    callHookHandlers(kHookAllModules, 43, nullptr, 0, nullptr);
    EXPECT_EQ(gLog, std::vector<std::string>{"b"});

    EXPECT_EQ(unregisterHookHandler(43, hb), 0);
    EXPECT_EQ(countHookHandlers(43), 0);
}

TEST_F(HookBusTest, HandlersChangingTheListDuringACall) {
    // The first handler unregisters the third and registers a fourth: the third is not
    // called, the fourth only from the next call on.
    static uint16_t third = 0;
    // Static because the handler that registers it has no captures, and because the bus passes its
    // address to logHandler in a later call, after the registering handler has returned.
    static Tag fourth{"fourth"};
    auto first = [](void*, void*) -> int32_t {
        gLog.push_back("first");
        unregisterHookHandler(45, third);
        // Priority 100 equals that of the first handler, and the later registration sorts behind
        // it, which puts fourth between first and second. The second raise runs this line again,
        // yet the log shows one fourth: the newest registration has to wait for the call after
        // that.
        registerCodeHandler(kProgramOwnerCode, 45, logHandler, kHookModeInTurn, 100, nullptr,
                            &fourth);
        return 0;
    };
    Tag second{"second"}, thirdTag{"third"};
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, 45, first, kHookModeInTurn, 100, nullptr,
                                  nullptr),
              0);
    add(kProgramOwnerCode, 45, &second, kHookModeInTurn, 200);
    third = add(kProgramOwnerCode, 45, &thirdTag, kHookModeInTurn, 300);

    callHookHandlers(kHookAllModules, 45, nullptr, 0, nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"first", "second"}));
    gLog.clear();
    callHookHandlers(kHookAllModules, 45, nullptr, 0, nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"first", "fourth", "second"}));
}

TEST_F(HookBusTest, RefusedRegistrationsSetTheErrorPair) {
    std::vector<int32_t> reported;
    // The reporter writes into a local vector by reference, so it has to be taken out again before
    // the test returns. The last line does that.
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    auto plain = [](void*) -> int32_t { return 0; };
    struct Case {
        int16_t hook, mode, priority;
        HookHandler handler;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {0, 1, 900, plain, kApiOutOfRange, "hook 0"},
        {-5, 1, 900, plain, kApiOutOfRange, "negative hook"},
        {50, 2, 900, plain, kApiOutOfRange, "unknown mode"},
        {50, 1, 0, plain, kApiOutOfRange, "priority 0"},
        {50, 1, -1, plain, kApiOutOfRange, "negative priority"},
        {50, 1, 900, nullptr, kApiOutOfRange, "no handler"},
        {50, 5, 0x7FFF, plain, 0, "the highest priority is accepted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        reported.clear();
        // Starts as a non-zero value so that the handle check below can tell whether a refused
        // registration really wrote 0 into it.
        uint16_t handle = 0xBEEF;
        EXPECT_EQ(registerHookHandler(c.hook, c.handler, c.mode, c.priority, &handle), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        // A refusal is reported exactly once, and a registration that succeeds reports nothing.
        EXPECT_EQ(reported, c.want ? std::vector<int32_t>{c.want} : std::vector<int32_t>{});
        EXPECT_EQ(handle != 0, c.want == 0);
    }
    // Registration by owner code has refusals of its own: an unknown owner gives kApiNoObject, and
    // a null handler gives kApiMissingArgument1, where the plain form answers kApiOutOfRange for a
    // null handler.
    EXPECT_EQ(registerCodeHandler(fourCC("ZZZz"), 50, logHandler, 1, 900, nullptr, nullptr),
              kApiNoObject);
    EXPECT_EQ(registerCodeHandler(kProgramOwnerCode, 50, nullptr, 1, 900, nullptr, nullptr),
              kApiMissingArgument1);

    // Raising a hook does not touch the pair an add-on entry is about to report.
    setLastError(kApiLocked);
    callHookHandlers(kHookAllModules, 50, nullptr, 0, nullptr);
    countHookHandlers(50);
    EXPECT_EQ(lastErrorCode(), kApiLocked);

    // TearDown stops the bus a second time after this, so stopping a bus that is already down has
    // to be harmless.
    stopHookBus();
    EXPECT_EQ(registerHookHandler(50, plain, 1, 900, nullptr), kApiLocked) << "bus down";
    EXPECT_EQ(registerCodeHandler(kProgramOwnerCode, 50, logHandler, 1, 900, nullptr, nullptr),
              kApiLocked)
        << "bus down, not an unknown owner";
    EXPECT_EQ(countHookHandlers(50), 0);
    setApiErrorReporter(nullptr);
}

// A non-zero result does not end the call by itself: first returns 9 and the call goes on. The
// next handler sets byte 18 of the block, and the callback then ends the call before last runs.
TEST_F(HookBusTest, StopOnAnswerEndsTheCallAtTheFirstAnswer) {
    struct Seen {
        int16_t module;
        int32_t result;
    };
    static std::vector<Seen> seen;
    seen.clear();
    auto answers = [](void* block, void*) -> int32_t {
        gLog.push_back("answers");
        static_cast<uint8_t*>(block)[18] = 1;
        return 3;
    };
    Tag first{"first", 9}, last{"last"};
    add(kProgramOwnerCode, 307, &first, kHookModeInTurn, 100);
    ASSERT_EQ(registerCodeHandler(fourCC("AAAa"), 307, answers, 1, 200, nullptr, nullptr), 0);
    add(fourCC("BBBb"), 307, &last, kHookModeInTurn, 300);

    uint8_t block[24] = {};
    EXPECT_EQ(callHookHandlers(kHookAllModules, 307, block, 0, stopOnAnswer), kHookStopStatus);
    EXPECT_EQ(gLog, (std::vector<std::string>{"first", "answers"}));

    // Without an answer every handler runs; the callback sees each module and result.
    auto record = [](int16_t module, int16_t hook, void* b, int32_t result) -> int32_t {
        // Notes the module and result, then leaves the decision to stopOnAnswer, so recording does
        // not change when the call ends.
        seen.push_back({module, result});
        return stopOnAnswer(module, hook, b, result);
    };
    gLog.clear();
    // A second, zeroed block is needed because byte 18 of the first one is still set from the
    // earlier call.
    uint8_t unanswered[24] = {};
    // Removes by owner, without a handle. The answering handler was module A's, so first and last
    // remain.
    unregisterModuleHandlers(moduleA);
    EXPECT_EQ(callHookHandlers(kHookAllModules, 307, unanswered, 0, record), 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"first", "last"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].module, 0);
    EXPECT_EQ(seen[0].result, 9);
    EXPECT_EQ(seen[1].module, moduleB);
    EXPECT_EQ(stopOnAnswer(0, 307, nullptr, 0), 0) << "a plain notice has no answer";
}

// Lookup compares three characters, so BBBx finds the module added as BBBb. The program's code
// gives 0 and an unknown id gives -1, which keeps "not found" apart from the program. Sending to a
// known module without a handler gives 0, while an unknown id gives apiStatusNotReady.
TEST_F(HookBusTest, ModulesAreAddressedByTheirThreeIdCharacters) {
    Tag b{"B"};
    add(fourCC("BBBb"), 600, &b, kHookModeInTurn, 900);
    EXPECT_EQ(moduleIndexOf(moduleIdOf("BBBx")), moduleB) << "the fourth character is free";
    EXPECT_EQ(moduleIndexOf(moduleIdOfCode(fourCC("AAAa"))), moduleA);
    EXPECT_EQ(moduleIndexOf(moduleIdOf("VKVT")), 0);
    EXPECT_EQ(moduleIndexOf(moduleIdOf("CCCc")), -1);

    EXPECT_EQ(moduleSend(moduleIdOf("BBB\0"), 600, nullptr, 0, 0), 0);
    EXPECT_EQ(moduleSend(moduleIdOf("AAAa"), 600, nullptr, 0, 0), 0) << "no handler: no call";
    EXPECT_EQ(moduleSend(moduleIdOf("CCCc"), 600, nullptr, 0, 0), apiStatusNotReady);
    EXPECT_EQ(gLog, std::vector<std::string>{"B"});
}

// The pre-filter runs before the handlers and can refuse the delivery by its return value. The
// post-filter gets the handlers' result, and what it returns becomes the result of the call: 0
// goes in and 1 comes out. A refused delivery reaches neither the handlers nor the post-filter.
TEST_F(HookBusTest, FiltersSeeEveryDeliveryAndMayRefuseIt) {
    struct Seen {
        FourCharCode caller;
        int32_t hook;
        int32_t result;
    };
    static std::vector<Seen> pre, post;
    pre.clear();
    post.clear();
    hookPreFilter = [](const ModuleRecord* caller, int32_t, const HookCall* call,
                       int32_t result) -> int32_t {
        pre.push_back({caller ? caller->code : 0, call->hook, result});
        const uint8_t* block = static_cast<const uint8_t*>(call->block);
        // The null test comes first because a hook may be raised without a block. Byte 12 is the
        // mark this test uses for refusal.
        return block && block[12] ? kHookStopStatus : result;  // refuses a marked block
    };
    hookPostFilter = [](const ModuleRecord* caller, int32_t, const HookCall* call,
                        int32_t result) -> int32_t {
        post.push_back({caller ? caller->code : 0, call->hook, result});
        return result + 1;
    };
    Tag a{"a", 0};
    add(kProgramOwnerCode, 18, &a, kHookModeInTurn, 900);

    uint8_t block[16] = {};
    {
        // Makes module B the one that raises the hook, so the filters receive B's record as the
        // caller.
        CurrentModuleScope raisedBy(moduleB);
        EXPECT_EQ(callHookHandlers(kHookAllModules, 18, block, 0, nullptr), 1);
    }
    EXPECT_EQ(gLog, std::vector<std::string>{"a"});
    ASSERT_EQ(pre.size(), 1u);
    EXPECT_EQ(pre[0].caller, fourCC("BBBb"));
    EXPECT_EQ(pre[0].hook, 18);
    ASSERT_EQ(post.size(), 1u);
    EXPECT_EQ(post[0].result, 0);

    block[12] = 1;
    EXPECT_EQ(callHookHandlers(kHookAllModules, 18, block, 0, nullptr), kHookStopStatus);
    EXPECT_EQ(gLog, std::vector<std::string>{"a"}) << "refused: not delivered";
    EXPECT_EQ(post.size(), 1u);

    callHookHandlers(kHookAllModules, 19, nullptr, 0, nullptr);
    // The two entries come from the two raises of hook 18, the refused one included. Hook 19 adds
    // none.
    EXPECT_EQ(pre.size(), 2u) << "a hook without handlers is not filtered";
    // The filters are global and would otherwise run for the hooks raised in later tests.
    hookPreFilter = nullptr;
    hookPostFilter = nullptr;
}

// The counter outlives a test, so the checks are relative: the first number is only required to be
// at or above the start of the range. A block of three takes first to first + 2, so the next one
// begins at first + 3. A refused request sets the output to 0.
TEST(HookNumbers, AllocatedNumbersAreConsecutiveAndNeverHandedOutTwice) {
    int16_t first = 0, second = 0;
    ASSERT_EQ(allocateHookNumbers(3, &first), 0);
    ASSERT_EQ(allocateHookNumbers(1, &second), 0);
    EXPECT_GE(first, kFirstAllocatedHook);
    EXPECT_EQ(second, first + 3);
    EXPECT_NE(allocateHookNumbers(0, &first), 0);
    EXPECT_EQ(first, 0);
    EXPECT_NE(allocateHookNumbers(1, nullptr), 0);
    EXPECT_NE(allocateHookNumbers(0x7FFF, &first), 0) << "more than are left";
}

}  // namespace
