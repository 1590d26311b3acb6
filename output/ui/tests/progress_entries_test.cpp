#include "output/ui/progress_entries.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "modules/hook_bus.h"
#include "output/output_kinds.h"
#include "output/progress_tracker.h"
#include "output/ui/output_manager.h"
#include "output/ui/tests/output_manager_fixture.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

std::vector<std::pair<uint32_t, int32_t>> gReported;

// The manager's fixture with every error pair reported recorded; each test also ends
// with no module counter.
class ProgressEntriesTest : public OutputManagerTest {
protected:
    void SetUp() override {
        OutputManagerTest::SetUp();
        gReported.clear();
        setApiErrorReporter([](int32_t code, int32_t) { gReported.emplace_back(0, code); });
    }
    void TearDown() override {
        setApiErrorReporter(nullptr);
        endModuleProgressCounters();
        OutputManagerTest::TearDown();
    }
};

// Counters: made below a parent, moved, ended; bad arguments answer their codes and make
// nothing, and a counter once ended names nothing.
TEST_F(ProgressEntriesTest, ModulesMakeMoveAndEndCounters) {
    uint32_t outer = 0, inner = 0;
    ASSERT_EQ(apiNewProgressCounter(0, 4, &outer), 0);
    ASSERT_EQ(apiNewProgressCounter(outer, 2, &inner), 0);
    ProgressTracker* o = ProgressTracker::fromRef(outer);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(ProgressTracker::fromRef(inner)->parent(), o);
    EXPECT_EQ(apiStepProgressCounter(inner), 0);
    EXPECT_EQ(apiSetProgressCounter(inner, 2), 0);
    EXPECT_EQ(o->done(), 1.0f) << "a finished child is one step of its parent";
    // The parent ended first: the child goes on alone.
    EXPECT_EQ(apiEndProgressCounter(outer), 0);
    EXPECT_EQ(ProgressTracker::fromRef(outer), nullptr);
    EXPECT_EQ(ProgressTracker::fromRef(inner)->parent(), nullptr);
    EXPECT_EQ(apiEndProgressCounter(inner), 0);
    EXPECT_TRUE(gReported.empty());

    uint32_t made = 77;
    // Another kind of object's reference is no counter.
    int other = 0;
    const uint32_t notACounter = ObjectRefOf(&other, fourCC("Othr"));
    struct Case {
        const char* why;
        int32_t (*call)(uint32_t ref, uint32_t* out);
        uint32_t ref;
        int32_t code;
    } cases[] = {
        {"0 steps", [](uint32_t, uint32_t* out) { return apiNewProgressCounter(0, 0, out); }, 0, kApiOutOfRange},
        {"an ended parent", [](uint32_t ref, uint32_t* out) { return apiNewProgressCounter(ref, 3, out); }, outer, kApiNoObject},
        {"another kind's parent", [](uint32_t ref, uint32_t* out) { return apiNewProgressCounter(ref, 3, out); }, notACounter, kApiNoObject},
        {"no out", [](uint32_t, uint32_t*) { return apiNewProgressCounter(0, 3, nullptr); }, 0, kApiMissingArgument1},
        {"step an ended counter", [](uint32_t ref, uint32_t*) { return apiStepProgressCounter(ref); }, inner, kApiNoObject},
        {"set an ended counter", [](uint32_t ref, uint32_t*) { return apiSetProgressCounter(ref, 1); }, inner, kApiNoObject},
        {"end an ended counter", [](uint32_t ref, uint32_t*) { return apiEndProgressCounter(ref); }, inner, kApiNoObject},
        {"end another kind", [](uint32_t ref, uint32_t*) { return apiEndProgressCounter(ref); }, notACounter, kApiNoObject},
        {"show nothing", [](uint32_t, uint32_t*) { return apiShowProgressCounter(0); }, 0, kApiNoObject},
        {"show another kind", [](uint32_t ref, uint32_t*) { return apiShowSecondProgressCounter(ref); }, notACounter, kApiNoObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        gReported.clear();
        made = 77;
        EXPECT_EQ(c.call(c.ref, &made), c.code);
        EXPECT_EQ(gReported, (std::vector<std::pair<uint32_t, int32_t>>{{0, c.code}}));
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(made, 77u);
    uint32_t counter = 0;
    ASSERT_EQ(apiNewProgressCounter(0, 5, &counter), 0);
    EXPECT_EQ(apiSetProgressCounter(counter, 0), kApiOutOfRange);
    EXPECT_EQ(apiEndProgressCounter(counter), 0);
    ObjectRefRelease(&other);
}

// A module that ends a counter while it is told the counter moved (hook 917) ends it
// once; the counter's parent is not moved by a counter that no longer exists.
TEST_F(ProgressEntriesTest, ACounterEndedWhileItMovesIsGone) {
    uint32_t parent = 0;
    static uint32_t child = 0;
    ASSERT_EQ(apiNewProgressCounter(0, 2, &parent), 0);
    ASSERT_EQ(apiNewProgressCounter(parent, 4, &child), 0);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kProgressHook, [](void* block) {
        if (static_cast<const ProgressHookBlock*>(block)->tracker == child) apiEndProgressCounter(child);
        return int32_t(0);
    }, 1, 100, &handle), 0);
    EXPECT_EQ(apiStepProgressCounter(child), 0);
    EXPECT_EQ(ProgressTracker::fromRef(child), nullptr);
    EXPECT_EQ(ProgressTracker::fromRef(parent)->done(), 0.0f);
    EXPECT_EQ(apiStepProgressCounter(child), kApiNoObject);
    unregisterHookHandler(kProgressHook, handle);
    EXPECT_EQ(apiEndProgressCounter(parent), 0);
}

// A job's own counter can be a module counter's parent and be shown; ending it completes it
// but leaves it to its job.
TEST_F(ProgressEntriesTest, AJobsCounterStaysItsJobs) {
    ProgressTracker job(nullptr, 3);
    const uint32_t ref = ObjectRefOf(&job, kProgressTrackerKind);
    uint32_t child = 0;
    ASSERT_EQ(apiNewProgressCounter(ref, 1, &child), 0);
    EXPECT_EQ(apiEndProgressCounter(child), 0);
    EXPECT_EQ(job.done(), 1.0f);
    EXPECT_EQ(apiEndProgressCounter(ref), 0);
    EXPECT_EQ(job.done(), 3.0f);
    EXPECT_EQ(ProgressTracker::fromRef(ref), &job);
}

// The display's texts, value and count, and its bars following counters; without the
// display every entry answers 12, a counter shown then kept while the record exists.
TEST_F(ProgressEntriesTest, TheDisplayShowsWhatModulesSet) {
    const String title("Printing"), document("Brochure"), note(" (2 layouts)"), stage("Page"), detail("fonts");
    EXPECT_EQ(apiProgressDisplayShown(), kNoProgress);
    EXPECT_EQ(apiSetProgressText0(title.ref()), kNoProgress);
    EXPECT_EQ(apiAdvanceProgress(), kNoProgress);
    EXPECT_EQ(apiSetProgressValue(3), kNoProgress);
    uint32_t counter = 0;
    ASSERT_EQ(apiNewProgressCounter(0, 4, &counter), 0);
    EXPECT_EQ(apiShowProgressCounter(counter), kNoProgress);

    ASSERT_EQ(manager->openProgress(), 0);
    EXPECT_EQ(apiProgressDisplayShown(), 0);
    EXPECT_EQ(apiSetProgressText0(title.ref()), 0);
    EXPECT_EQ(item(8), "Printing");
    EXPECT_EQ(apiSetProgressText1(document.ref()), 0);
    EXPECT_EQ(apiSetProgressText3(note.ref()), 0);
    EXPECT_EQ(item(1), "Brochure (2 layouts)");
    EXPECT_EQ(apiSetProgressText3(0), 0);
    EXPECT_EQ(item(1), "Brochure");
    EXPECT_EQ(apiSetProgressText2(stage.ref()), 0);
    EXPECT_EQ(apiSetProgressText4(detail.ref()), 0);
    EXPECT_EQ(apiAdvanceProgress(), 0);
    EXPECT_EQ(apiAdvanceProgress(), 0);
    EXPECT_EQ(item(3), "Page 2");
    EXPECT_EQ(apiSetProgressValue(10), 0);
    EXPECT_EQ(item(3), "Page fonts") << "the value sets the count back";
    EXPECT_EQ(item(5), "Page fonts of 10");
    // A null stage clears it and the value.
    EXPECT_EQ(apiSetProgressText2(0), 0);
    EXPECT_EQ(manager->progress()->total, 0);
    for (int32_t (*entry)(StringRef) : {apiSetProgressText0, apiSetProgressText1, apiSetProgressText4})
        EXPECT_EQ(entry(0), kApiNoObject);

    EXPECT_EQ(apiShowProgressCounter(counter), 0);
    EXPECT_EQ(apiShowSecondProgressCounter(counter), 0);
    ProgressTracker* shown = ProgressTracker::fromRef(counter);
    EXPECT_EQ(manager->progress()->firstTracker, shown);
    EXPECT_EQ(apiStepProgressCounter(counter), 0);
    EXPECT_EQ(manager->progress()->firstFraction, 0.25f);
    // A shown counter that ends leaves both bars.
    EXPECT_EQ(apiEndProgressCounter(counter), 0);
    EXPECT_EQ(manager->progress()->firstTracker, nullptr);
    EXPECT_EQ(manager->progress()->secondTracker, nullptr);
    EXPECT_EQ(apiShowProgressCounter(counter), kApiNoObject);
}

// Showing a counter on the first bar draws both bars again; the second shows its
// counter's progress as the record holds it.
TEST_F(ProgressEntriesTest, ShowingTheFirstCounterRefreshesBothBars) {
    uint32_t first = 0, second = 0;
    ASSERT_EQ(apiNewProgressCounter(0, 4, &first), 0);
    ASSERT_EQ(apiNewProgressCounter(0, 4, &second), 0);
    ASSERT_EQ(manager->openProgress(), 0);
    ASSERT_EQ(apiShowSecondProgressCounter(second), 0);
    ASSERT_EQ(apiSetProgressCounter(second, 3), 0);
    EXPECT_EQ(bar(6), 75);
    // The record changed without a refresh of its bar: the first counter's show draws it.
    manager->progress()->secondFraction = 0.5f;
    EXPECT_EQ(bar(6), 75);
    ASSERT_EQ(apiSetProgressCounter(first, 1), 0);
    EXPECT_EQ(apiShowProgressCounter(first), 0);
    EXPECT_EQ(bar(4), 0) << "its shown count starts at 0";
    EXPECT_EQ(bar(6), 50);
}

int gModuleTold = 0, gJobTold = 0;
ProgressRecord* gToldRecord = nullptr;

// A module's cancel routine: none answers 4; without a record nothing is kept; with one
// the routine is the record's and a press on Cancel calls it with the record, and the
// running job's Cancel action still runs.
TEST_F(ProgressEntriesTest, AModulesCancelRoutineIsCalledWithTheRecord) {
    gModuleTold = gJobTold = 0;
    gToldRecord = nullptr;
    const ProgressCancelRoutine routine = [](ProgressRecord* record) {
        ++gModuleTold;
        gToldRecord = record;
    };
    EXPECT_EQ(apiSetProgressCallback(nullptr), kApiNoObject);
    EXPECT_EQ(apiSetProgressCallback(routine), 0) << "no record: nothing to keep it";
    ASSERT_EQ(manager->openProgress(), 0);
    EXPECT_EQ(manager->progress()->cancelCallback, nullptr);
    installOutputManager();
    installJobCancelAction([] { ++gJobTold; });
    EXPECT_EQ(apiSetProgressCallback(routine), 0);
    EXPECT_EQ(manager->progress()->cancelCallback, routine);
    EXPECT_EQ(apiSetProgressCallback(nullptr), kApiNoObject);
    EXPECT_EQ(manager->progress()->cancelCallback, routine) << "a refused call keeps the routine";
    {
        DlgPaneScope scope(manager->progress()->dialog->main());
        DlgSetItemRect(2, IntRect{100, 100, 180, 120});
    }
    press(110, 110, WM_LBUTTONDOWN);
    press(120, 115, WM_LBUTTONUP);
    manager->stepCount();
    EXPECT_EQ(manager->userCancelled(), 0);
    EXPECT_EQ(gModuleTold, 1);
    EXPECT_EQ(gToldRecord, manager->progress());
    EXPECT_EQ(gJobTold, 1);
    installJobCancelAction(nullptr);
}

}  // namespace
