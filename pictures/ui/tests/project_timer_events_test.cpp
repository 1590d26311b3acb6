// Projects' periodic events on the window timers of the virtual clock: a new project's
// timer ticks every 6000 ms, hook 819 hears event 2 only while the program is idle, the
// switch and the period start, stop and restart the window timer, and a project that goes
// takes its timer with it.
#include "pictures/usage/project_timers.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/open/document_file_job.h"
#include "document/project_entries.h"
#include "document/tests/project_images.h"
#include "document/ui/save_dialog.h"
#include "modules/hook_registration.h"
#include "text/editing/text_selection.h"
#include "toolbox/clock.h"
#include "toolbox/ui/message_queue.h"

namespace {

std::vector<ProjectTimerBlock> heard;
int32_t on819(void* block) {
    heard.push_back(*static_cast<const ProjectTimerBlock*>(block));
    return 0;
}

bool shellBusy = false;
bool busyShell() { return shellBusy; }

class ProjectTimerEvents : public SavedProjectTest {
protected:
    void SetUp() override {
        SavedProjectTest::SetUp();
        ClockSetVirtual(true);
        installSaveDialog();  // the window timers of timed tasks
        projectTimerRegistry();
        flushPendingHookRegistrations(kProgramOwnerCode);
        projectTimerRegistry().registerHooks();
        heard.clear();
        shellBusy = false;
        setShellBusyQuery(busyShell);
        ASSERT_EQ(registerHookHandler(kHookProjectTimer, on819, kHookModeInTurn, kHookPriorityFirst, &handle819_), 0);
    }
    void TearDown() override {
        unregisterHookHandler(kHookProjectTimer, handle819_);
        setShellBusyQuery(nullptr);
        SavedProjectTest::TearDown();
        setTimedTaskService(nullptr);
        MessageQueueReset();
        ClockSetVirtual(false);
    }
    static ProjectTimer& timerOf(ProjectObject* project) { return *projectTimerRegistry().timerOf(project->projectId); }
    // The periodic events heard since the last look.
    static int takeTicks() {
        int ticks = 0;
        for (const ProjectTimerBlock& b : heard) ticks += b.which == kTimerPeriodicSwitch && b.value == 2;
        heard.clear();
        return ticks;
    }
    uint16_t handle819_ = 0;
};

TEST_F(ProjectTimerEvents, ANewProjectTicksEverySixSecondsWhileIdle) {
    ProjectObject* project = makeProject();
    ProjectTimer& timer = timerOf(project);
    EXPECT_EQ(timer.record.switches[kTimerReadSwitch], 0);
    EXPECT_EQ(timer.record.switches[kTimerOutputSwitch], 0);
    EXPECT_TRUE(timer.running);
    EXPECT_TRUE(timer.TimedTask::running()) << "a window timer is set";
    EXPECT_EQ(timer.runningPeriod(), 6000u);
    PumpFor(5999);
    EXPECT_EQ(takeTicks(), 0);
    PumpFor(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].projectId, project->projectId);
    EXPECT_EQ(heard[0].documentId, -1);
    EXPECT_EQ(takeTicks(), 1);
    PumpFor(12000);
    EXPECT_EQ(takeTicks(), 2);

    // Not idle: a modal dialog runs, or a document is being read.
    shellBusy = true;
    PumpFor(12000);
    EXPECT_EQ(takeTicks(), 0) << "the shell is busy";
    shellBusy = false;
    textSelectionState().documentOpenSettled = 0;
    PumpFor(6000);
    EXPECT_EQ(takeTicks(), 0) << "a document is being read";
    textSelectionState().documentOpenSettled = 1;
    PumpFor(6000);
    EXPECT_EQ(takeTicks(), 1);

    // The project goes, and its window timer with it.
    const int32_t id = project->projectId;
    projectRegistry->closeProject(project);
    EXPECT_EQ(projectTimerRegistry().timerOf(id), nullptr);
    PumpFor(60000);
    EXPECT_EQ(takeTicks(), 0);
}

TEST_F(ProjectTimerEvents, TheSwitchAndThePeriodDriveTheWindowTimer) {
    ProjectObject* project = makeProject();
    ProjectTimer& timer = timerOf(project);
    const int32_t id = project->projectId;

    // Off: modules hear the change (value 0), even from a modal dialog; the window timer
    // goes.
    shellBusy = true;
    ASSERT_EQ(apiSetProjectTimerSwitch(id, kTimerPeriodicSwitch, 0), 0);
    shellBusy = false;
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].which, kTimerPeriodicSwitch);
    EXPECT_EQ(heard[0].value, 0);
    heard.clear();
    EXPECT_FALSE(timer.running);
    EXPECT_FALSE(timer.TimedTask::running());
    PumpFor(60000);
    EXPECT_EQ(takeTicks(), 0);

    // A period set while off is kept, restarts nothing and marks nothing.
    project->setProjectModifiedState(0);
    ASSERT_EQ(apiSetProjectTimerPeriod(id, 2000), 0);
    EXPECT_EQ(timer.record.period, 2000u);
    EXPECT_EQ(project->projectModifiedState(), 0);
    PumpFor(10000);
    EXPECT_EQ(takeTicks(), 0);

    // On again: at the kept period, the project marked changed.
    ASSERT_EQ(apiSetProjectTimerSwitch(id, kTimerPeriodicSwitch, 1), 0);
    EXPECT_EQ(project->projectModifiedState(), 3);
    EXPECT_EQ(timer.runningPeriod(), 2000u);
    heard.clear();
    PumpFor(2000);
    EXPECT_EQ(takeTicks(), 1);

    // A new period while on restarts the window timer at once.
    PumpFor(1500);
    ASSERT_EQ(apiSetProjectTimerPeriod(id, kTimerPeriodMinimum), 0);
    EXPECT_EQ(timer.runningPeriod(), kTimerPeriodMinimum);
    EXPECT_FALSE(timer.restartFlag);
    PumpFor(999);
    EXPECT_EQ(takeTicks(), 0) << "the old timer was killed";
    PumpFor(1);
    EXPECT_EQ(takeTicks(), 1);
    PumpFor(5000);
    EXPECT_EQ(takeTicks(), 5);

    // The same period again changes nothing.
    project->setProjectModifiedState(0);
    ASSERT_EQ(apiSetProjectTimerPeriod(id, kTimerPeriodMinimum), 0);
    EXPECT_EQ(project->projectModifiedState(), 0);
    projectRegistry->closeProject(project);
}

TEST_F(ProjectTimerEvents, AProjectKeepsTheTimerItHas) {
    ProjectObject* project = makeProject();
    ProjectTimer* own = &timerOf(project);
    setTimerPeriod(*own, 3000);
    TimerRecord other{};
    other.period = 1000;
    EXPECT_EQ(projectTimerRegistry().createTimerFromRecord(project->projectId, other), nullptr);
    EXPECT_EQ(projectTimerRegistry().createDefaultProjectTimer(project->projectId), own);
    EXPECT_EQ(own->record.period, 3000u);
    PumpFor(3000);
    EXPECT_EQ(takeTicks(), 1) << "one window timer, the project's own";

    // A layout of an older file opened into a project without a timer gives it the
    // defaults; one of the current format, or with the value at 10 set, does not.
    projectTimerRegistry().removeTimer(project->projectId);
    const DocumentRecord* layout = project->layoutRecords().front();
    struct Case {
        int16_t version, pad;
        bool made;
    };
    for (const Case c : {Case{'C', 0, false}, Case{'B', 1, false}, Case{'B', 0, true}}) {
        LayoutOpenedBlock block{};
        block.documentId = uint32_t(layout->documentId);
        block.version = c.version;
        block.pad = c.pad;
        callHookHandlers(kHookAllModules, kHookDocumentOpened, &block, 0, nullptr);
        EXPECT_EQ(projectTimerRegistry().timerOf(project->projectId) != nullptr, c.made) << c.version << c.pad;
    }
    int32_t projectId = 0;
    EXPECT_EQ(projectIdOfDocument(layout->documentId, &projectId), 0);
    EXPECT_EQ(projectId, project->projectId);
    EXPECT_EQ(projectIdOfDocument(-1, &projectId), 4);
    EXPECT_EQ(projectId, -1);
    projectRegistry->closeProject(project);
}

}  // namespace
