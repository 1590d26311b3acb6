// The tracker of add-on modules: its entries' checks, and a drag whose every operation
// reaches the module as its message with the block's fields, the module's answers
// deciding what the tracker does.
#include "colour/ui/module_mouse_tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"

namespace {

LRESULT plainProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(w, message, wParam, lParam);
}

struct Seen {
    ModuleTrackerBlock block;
};
struct ModuleLog {
    std::vector<Seen> seen;
    bool refuseBegin = false;
    bool disposeInside = false;
    size_t throwAt = 0;  // the handler throws on this message of the drag (1 the first), 0 never
    std::vector<int32_t> disposeAnswers;
};

class ModuleTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClockSetVirtual(true);
        InputScriptClear();
        startHookBus();
        moduleTable().add(kCode, kModuleApiLevel);
        for (int16_t m = kTrackerProbeWindow; m <= kTrackerMoveInView; ++m)
            ASSERT_EQ(registerCodeHandler(kCode, m, &ModuleTrackerTest::answer, kHookModeInTurn, 500, nullptr, &log), 0);
        WindowClass c;
        c.proc = plainProc;
        c.className = "ModuleTrackerWindow";
        RegisterClassA(&c);
        window = CreateWindowExA(0, "ModuleTrackerWindow", "A", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        stopHookBus();
        WindowsReset();
        MessageQueueReset();
        InputScriptClear();
        ClockSetVirtual(false);
    }
    // Writes the message down; refuses begin when asked.
    static int32_t answer(void* block, void* data) {
        auto* log = static_cast<ModuleLog*>(data);
        auto* b = static_cast<ModuleTrackerBlock*>(block);
        log->seen.push_back({*b});
        if (log->seen.size() == log->throwAt) throw 7;
        if (log->refuseBegin && b->third == 0 && log->seen.size() == 2) b->third = 1;
        if (log->disposeInside) {
            auto* tracker = ObjectFromRefAs<ModuleMouseTracker>(b->tracker);
            log->disposeAnswers.push_back(apiDisposeModuleTracker(tracker));
            log->disposeAnswers.push_back(apiTrackModuleTracker(tracker, nullptr));
        }
        return 0;
    }
    uint32_t moduleId() const { return moduleIdOfCode(kCode); }

    static constexpr FourCharCode kCode = fourCC("TRKa");
    ModuleLog log;
    HWND window = 0;
};

TEST_F(ModuleTrackerTest, TheEntriesCheckTheirArguments) {
    ModuleMouseTracker* tracker = nullptr;
    struct Case {
        int16_t end;
        uint32_t module;
        bool out;
        HWND window;
        int32_t code;
    } const cases[] = {
        {512, moduleId(), true, window, 6},
        {kEndWhenButtonUp, 0, true, window, 8},
        {kEndWhenButtonUp, moduleId(), false, window, 9},
        {kEndWhenButtonUp, moduleId(), true, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(apiNewModuleTracker(0, c.window, c.end, 5, c.module, c.out ? &tracker : nullptr), c.code);
        EXPECT_EQ(tracker, nullptr) << "nothing is stored";
    }
    EXPECT_EQ(apiTrackModuleTracker(nullptr, nullptr), kApiNoObject);
    EXPECT_EQ(apiDisposeModuleTracker(nullptr), kApiNoObject);
    ASSERT_EQ(apiNewModuleTracker(0x00123456, window, kEndWhenButtonDown, -1, moduleId(), &tracker), 0);
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->window, window) << "an unknown view handle leaves the window given";
    EXPECT_EQ(tracker->originView, nullptr);
    EXPECT_EQ(apiDisposeModuleTracker(tracker), 0);
}

TEST_F(ModuleTrackerTest, EveryOperationIsAMessageToTheModule) {
    ModuleMouseTracker* tracker = nullptr;
    ASSERT_EQ(apiNewModuleTracker(0, window, kEndWhenButtonUp, 5, moduleId(), &tracker), 0);
    // Pressed in the window, out to the desktop, released there.
    InputScriptSet({{0, {10, 10}, kButtonLeft, 0, {}},
                    {100, {10, 150}, kButtonLeft, 0, {}},
                    {200, {10, 150}, 0, 0, {}}});
    int16_t code = 0;
    EXPECT_EQ(apiTrackModuleTracker(tracker, &code), 0);
    EXPECT_EQ(code, kEndWhenButtonUp);
    ASSERT_GE(log.seen.size(), 4u);
    // The probe first: the candidate window, the accepting byte preset 1.
    EXPECT_EQ(log.seen[0].block.first, window);
    EXPECT_EQ(log.seen[0].block.second, 1u);
    EXPECT_EQ(ObjectFromRefAs<ModuleMouseTracker>(log.seen[0].block.tracker), tracker);
    // Begin: the start point, h in the low half.
    EXPECT_EQ(log.seen[1].block.second, packedTrackerPoint({10, 10}));
    EXPECT_EQ(log.seen[1].block.third, 0u);
    for (const Seen& s : log.seen) EXPECT_EQ(s.block.zero[0] | s.block.zero[1], 0u);
    EXPECT_EQ(tracker->currentWindow, 0u) << "the desktop was accepted";
    EXPECT_EQ(apiDisposeModuleTracker(tracker), 0);

    // A module that sets the byte of begin stops the tracking before it starts.
    log = ModuleLog{};
    log.refuseBegin = true;
    ASSERT_EQ(apiNewModuleTracker(0, window, kEndWhenButtonUp, 5, moduleId(), &tracker), 0);
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, {10, 10}, kButtonLeft, 0, {}}, {t + 100, {50, 50}, 0, 0, {}}});
    EXPECT_EQ(apiTrackModuleTracker(tracker, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log.seen.size(), 3u) << "probe, begin and end only";
    EXPECT_EQ(apiDisposeModuleTracker(tracker), 0);
}

TEST_F(ModuleTrackerTest, ATrackerIsNotDisposedOfOrRunAgainFromItsOwnMessages) {
    ModuleMouseTracker* tracker = nullptr;
    ASSERT_EQ(apiNewModuleTracker(0, window, kEndWhenButtonUp, 5, moduleId(), &tracker), 0);
    log.disposeInside = true;
    InputScriptSet({{0, {10, 10}, kButtonLeft, 0, {}}, {100, {10, 10}, 0, 0, {}}});
    EXPECT_EQ(apiTrackModuleTracker(tracker, nullptr), 0);
    ASSERT_FALSE(log.disposeAnswers.empty());
    for (const int32_t answer : log.disposeAnswers) EXPECT_EQ(answer, kApiLocked);
    EXPECT_EQ(tracker->running, 0);
    log.disposeInside = false;
    EXPECT_EQ(apiDisposeModuleTracker(tracker), 0) << "after its run it goes";
}

// A module whose message handler throws ends the drag with the exception: the mouse is
// let go and the tracker can be run again and disposed of.
TEST_F(ModuleTrackerTest, AThrowingModuleLeavesTheMouseFreeAndItsTrackerDisposable) {
    // The second message is begin; the third comes from the loop, the mouse captured.
    for (const size_t at : {size_t{2}, size_t{3}}) {
        SCOPED_TRACE(at);
        ModuleMouseTracker* tracker = nullptr;
        ASSERT_EQ(apiNewModuleTracker(0, window, kEndWhenButtonUp, -1, moduleId(), &tracker), 0);
        log.seen.clear();
        log.throwAt = at;
        InputScriptSet({{0, {10, 10}, kButtonLeft, 0, {}}, {100, {10, 10}, 0, 0, {}}});
        EXPECT_THROW(apiTrackModuleTracker(tracker, nullptr), int);
        EXPECT_EQ(GetCapture(), HWND{0}) << "the mouse is not left captured";
        EXPECT_EQ(tracker->running, 0);
        EXPECT_EQ(log.seen.size(), at);
        log.throwAt = 0;
        EXPECT_EQ(apiDisposeModuleTracker(tracker), 0);
    }
}

}  // namespace
