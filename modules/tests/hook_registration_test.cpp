/*
 * Checks objects that register themselves as hook handlers when constructed and unregister when
 * destroyed. While registrations are deferred they wait in a queue, and the run of the module
 * mains, or a direct flush, replays them under the program's code; from then on a new object
 * registers at once. The fixture stops the module system before and after each test, so an object
 * made at the start of a test is queued until bringUp or a flush. Handlers append their names to a
 * shared log that tests compare or clear.
 */
#include "modules/hook_registration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "modules/module_loader.h"
#include "toolbox/api_error.h"

namespace {

std::vector<std::string> gCalls;

class Recorder : public HookRegistration {
public:
    Recorder(std::string name, int16_t hook, int16_t mode = 1, int16_t priority = 900,
             bool reentrant = false)
        : HookRegistration(hook, mode, priority, reentrant), name_(std::move(name)) {}
    int32_t handleHook(void*) override {
        gCalls.push_back(name_);
        return 0;
    }

private:
    std::string name_;
};

// Raises its own hook again from its handler, up to three levels deep.
class Recursive : public HookRegistration {
public:
    Recursive(int16_t hook, bool reentrant) : HookRegistration(hook, 1, 900, reentrant) {}
    int32_t handleHook(void*) override {
        // Counted before the nested raise, which is what bounds the recursion: at 1 and 2 the hook
        // is raised again, at 3 it is not.
        ++entered;
        if (entered < 3) callHookHandlers(kHookAllModules, hookId(), nullptr, 0, nullptr);
        return 0;
    }
    int entered = 0;
};

class HookRegistrationTest : public ::testing::Test {
protected:
    // Stops first, so that a system left running elsewhere cannot make the test's objects register
    // at once instead of queueing.
    void SetUp() override {
        stopModuleSystem();
        gCalls.clear();
    }
    void TearDown() override { stopModuleSystem(); }
    // Both steps are needed in this order. Starting alone leaves the queue waiting; the replay
    // happens when the mains run.
    static void bringUp() {
        startModuleSystem();
        runModuleMains();
    }
};

TEST_F(HookRegistrationTest, QueuedRegistrationsAreReplayedUnderTheProgramsCode) {
    Recorder first("first", 700), second("second", 700), other("other", 701);
    auto dropped = std::make_unique<Recorder>("dropped", 700);
    EXPECT_TRUE(first.isQueued());
    // The queue keeps the order of construction and mixes the hooks, 700 and 701 alike.
    EXPECT_EQ(pendingHookRegistrations(),
              (std::vector<HookRegistration*>{&first, &second, &other, dropped.get()}));
    dropped.reset();  // leaves the queue; must not be registered later
    EXPECT_EQ(pendingHookRegistrations(), (std::vector<HookRegistration*>{&first, &second, &other}));

    startModuleSystem();
    EXPECT_TRUE(first.isQueued()) << "queued until the built-in module's main runs";
    EXPECT_EQ(countHookHandlers(700), 0);

    runModuleMains();
    EXPECT_FALSE(hookRegistrationsDeferred());
    EXPECT_EQ(hookOwnerCode(), kProgramOwnerCode);
    EXPECT_TRUE(pendingHookRegistrations().empty());
    EXPECT_FALSE(first.isQueued());
    EXPECT_TRUE(first.isRegistered());
    // Counts first and second. The destroyed object left the queue in time and is not among them.
    EXPECT_EQ(countHookHandlers(700), 2);
    callHookHandlers(kHookProgram, 700, nullptr, 0, nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first", "second"}))
        << "the program's own handlers, in queue order";

    // Later registrations register at once.
    Recorder late("late", 701);
    EXPECT_TRUE(late.isRegistered());
    // The replayed other and the new late one.
    EXPECT_EQ(countHookHandlers(701), 2);
}

TEST_F(HookRegistrationTest, DestructionUnregistersWhileTheBusIsUp) {
    bringUp();
    // Held by pointer so that the test can end this registration while b, on the same hook, goes
    // on.
    auto a = std::make_unique<Recorder>("a", 702);
    Recorder b("b", 702);
    EXPECT_EQ(countHookHandlers(702), 2);
    a.reset();
    EXPECT_EQ(countHookHandlers(702), 1);
    callHookHandlers(kHookAllModules, 702, nullptr, 0, nullptr);
    EXPECT_EQ(gCalls, std::vector<std::string>{"b"});

    // A registration that outlives its bus leaves the next bus's handlers alone; one made
    // while the bus is down waits for the next start.
    auto stale = std::make_unique<Recorder>("stale", 703);
    stopModuleSystem();
    Recorder waiting("waiting", 703);
    EXPECT_TRUE(waiting.isQueued());
    bringUp();
    EXPECT_TRUE(waiting.isRegistered());
    Recorder fresh("fresh", 703);
    stale.reset();
    // These are waiting and fresh. Destroying stale, whose registration belonged to the bus
    // before, must not take either of them away.
    EXPECT_EQ(countHookHandlers(703), 2);
}

TEST_F(HookRegistrationTest, HandlersAreGuardedAgainstReentry) {
    bringUp();
    Recursive guarded(704, false), reentrant(705, true);
    callHookHandlers(kHookAllModules, 704, nullptr, 0, nullptr);
    callHookHandlers(kHookAllModules, 705, nullptr, 0, nullptr);
    EXPECT_EQ(guarded.entered, 1);
    EXPECT_EQ(reentrant.entered, 3);
    // The guard is lifted once the handler returns.
    callHookHandlers(kHookAllModules, 704, nullptr, 0, nullptr);
    // The count goes from 1 to 2. That is still below 3, so the handler raises the hook again, and
    // the guard keeps this nested call out as before.
    EXPECT_EQ(guarded.entered, 2);
}

TEST_F(HookRegistrationTest, ReplayStopsAtTheFirstFailure) {
    // The unusable mode 3 causes no failure here, because construction only queues the object. It
    // is refused when the queue is replayed.
    Recorder good("good", 706), bad("bad", 706, /*mode*/ 3), after("after", 706);
    startModuleSystem();
    // Flushes directly instead of running the mains, so that the failure code can be checked. What
    // was registered before the failure stays registered, and what came after is neither
    // registered nor queued.
    EXPECT_EQ(flushPendingHookRegistrations(kProgramOwnerCode), 5);
    EXPECT_TRUE(good.isRegistered());
    EXPECT_FALSE(bad.isRegistered());
    EXPECT_FALSE(after.isRegistered());
    EXPECT_FALSE(after.isQueued());
    EXPECT_TRUE(pendingHookRegistrations().empty()) << "the rest of the queue is dropped";
    EXPECT_EQ(countHookHandlers(706), 1);
}

// A flush with nothing to replay still ends the deferral and sets the owner code that later
// registrations use.
TEST_F(HookRegistrationTest, AnEmptyQueueOnlyEndsTheDeferral) {
    startModuleSystem();
    ASSERT_TRUE(pendingHookRegistrations().empty());
    EXPECT_EQ(flushPendingHookRegistrations(kProgramOwnerCode), 0);
    EXPECT_FALSE(hookRegistrationsDeferred());
    EXPECT_EQ(hookOwnerCode(), kProgramOwnerCode);
}

TEST_F(HookRegistrationTest, PriorityStateAndCopiesChangeTheRegistrationInPlace) {
    bringUp();
    Recorder early("early", 707, 1, 200), late("late", 707, 1, 900);
    // Raises the hook with an empty log and returns a copy, so each comparison sees one call only.
    auto order = [] {
        gCalls.clear();
        callHookHandlers(kHookAllModules, 707, nullptr, 0, nullptr);
        return gCalls;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(early.registerNow(), apiStatusNotReady) << "registered already: nothing done";
    EXPECT_EQ(countHookHandlers(707), 2);

    EXPECT_EQ(early.setPriority(200), 0) << "the same priority";
    EXPECT_EQ(early.setPriority(0), 5) << "a refused change";
    EXPECT_EQ(early.priority(), 200) << "keeps the old priority";
    // The highest priority sorts behind the 900 of late, so the two change places without a new
    // registration.
    EXPECT_EQ(early.setPriority(0x7FFF), 0);
    EXPECT_EQ(early.priority(), 0x7FFF);
    EXPECT_EQ(order(), (std::vector<std::string>{"late", "early"})) << "moved behind";

    EXPECT_EQ(late.disable(), 0);
    EXPECT_EQ(order(), std::vector<std::string>{"early"}) << "passed over while disabled";
    EXPECT_TRUE(late.isRegistered());
    EXPECT_EQ(late.enable(), 0);
    EXPECT_EQ(order(), (std::vector<std::string>{"late", "early"}));

    {
        Recorder copy(late);
        EXPECT_TRUE(copy.isRegistered());
        EXPECT_NE(copy.handle(), late.handle()) << "a registration of its own";
        EXPECT_EQ(countHookHandlers(707), 3);
    }
    EXPECT_EQ(countHookHandlers(707), 2) << "the copy's registration went with it";

    EXPECT_EQ(late.unregister(), 0);
    EXPECT_FALSE(late.isRegistered());
    // Changing the priority needs a live registration and gives 4 without one, unlike the 5 for a
    // priority that is out of range.
    EXPECT_EQ(late.setPriority(300), 4) << "no registration to move";
    EXPECT_EQ(late.registerNow(), 0) << "a new registration";
    stopModuleSystem();
    // Unregistering after the bus has stopped still succeeds and clears the object's own state.
    EXPECT_EQ(early.unregister(), 0) << "the bus is down: only the fields";
    EXPECT_FALSE(early.isRegistered());
}

}  // namespace
