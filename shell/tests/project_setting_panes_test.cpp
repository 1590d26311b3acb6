// The project's timed-update settings and their panes: the registry following projects,
// the setters and hook 819, pane 573 in pane 570 through command 116, with and without a
// module's sub-pane (hook 806), and a locked project.
#include "shell/layout_window/project_setting_panes.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/open/document_file_job.h"
#include "document/project_entries.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "output/output_kind_adapter.h"
#include "output/output_kinds.h"
#include "pictures/usage/project_timers.h"
#include "toolbox/api_error.h"
#include "shared/tests/shared_fixture.h"
#include "shell/commands/run_command.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// One event of hook 819. Here which is 0 for the read switch, 1 for output and 2 for the periodic
// one; value is the new switch state, or 2 when a layout's output begins. A switch change carries
// documentId -1. The defaulted comparison lets whole vectors be compared, so order and number of
// events count as well.
struct Seen {
    int32_t projectId, documentId, which, value;
    bool operator==(const Seen&) const = default;
};
// The handlers are plain functions without a context argument, so what they record has to live in
// globals that SetUp clears for the next test.
std::vector<Seen> seen819;
int32_t on819(void* block) {
    const auto* b = static_cast<const ProjectTimerBlock*>(block);
    seen819.push_back({b->projectId, b->documentId, b->which, b->value});
    return 0;
}
int panesAsked = 0;
// The block's contents are checked here, while the hook runs; the test itself only looks at how
// often it was asked.
int32_t on806(void* block) {
    const auto* b = static_cast<const ProjectPanesBlock*>(block);
    EXPECT_EQ(b->kind, 2);
    EXPECT_EQ(b->count, 1);
    ++panesAsked;
    return 0;
}

class ProjectSettings : public SharedContentTest {
protected:
    void SetUp() override {
        // The base class goes first because id() reads its project_, which the steps below need.
        SharedContentTest::SetUp();
        // The registry's hooks on this test's bus, as start-up registers them; the fixture's
        // project came before them.
        projectTimerRegistry();
        flushPendingHookRegistrations(kProgramOwnerCode);
        projectTimerRegistry().registerHooks();
        // This project was made before the hooks were listening, so its timer is created by hand.
        // Without it timer() would dereference null.
        projectTimerRegistry().createDefaultProjectTimer(id());
        // Cleared after the timer exists, so that nothing reported while it was set up counts as
        // an event of the test.
        seen819.clear();
        panesAsked = 0;
        ASSERT_EQ(registerHookHandler(kHookProjectTimer, on819, kHookModeInTurn, kHookPriorityFirst, &handle819_), 0);
        DialogScriptClear();
        DialogLogClear();
    }
    void TearDown() override {
        unregisterHookHandler(kHookProjectTimer, handle819_);
        // One test registers this handler; in the others the handle stays 0, which stands for
        // nothing to remove.
        if (handle806_) unregisterHookHandler(kHookProjectSettingsPanes, handle806_);
        DialogScriptClear();
        DialogLogClear();
        SharedContentTest::TearDown();
    }
    int32_t id() const { return project_->projectId; }
    // Valid only while the project has a timer. Tests that take the timer away or expect none ask
    // timerOf() and compare with null instead.
    ProjectTimer& timer() { return *projectTimerRegistry().timerOf(id()); }
    // Runs the actions inside the sub-pane of the index.
    static void inSubPane(int32_t index, const std::function<void()>& actions) {
        // Item 2 of the dialog holds the sub-panes. If the index has none, the ASSERT returns from
        // this helper alone: the actions are skipped and the calling test goes on.
        DialogPane* pane = DlgGetPaneAt(2, index);
        ASSERT_NE(pane, nullptr);
        // While the scope lives, the Dlg calls made by the actions address the sub-pane's items
        // instead of those of the pane around it.
        DlgPaneScope scope(pane);
        actions();
    }
    uint16_t handle819_ = 0, handle806_ = 0;
};

TEST_F(ProjectSettings, EveryProjectHasTimerSettingsUntilItCloses) {
    ASSERT_NE(projectTimerRegistry().timerOf(id()), nullptr);
    // The defaults: read and output events off, periodic events on, with a period of 6000
    // milliseconds that the pane shows as 6 seconds.
    EXPECT_EQ(timer().record.switches[0], 0);
    EXPECT_EQ(timer().record.switches[1], 0);
    EXPECT_EQ(timer().record.switches[2], 1);
    EXPECT_EQ(timer().record.period, 6000u);
    EXPECT_TRUE(timer().running);

    ProjectObject* other = newProject("Orchard");
    // The id is copied now because the project pointer must not be used once closeProject has run,
    // while the lookup after it still needs the key.
    const int32_t otherId = other->projectId;
    EXPECT_NE(projectTimerRegistry().timerOf(otherId), nullptr);
    projectRegistry->closeProject(other);
    EXPECT_EQ(projectTimerRegistry().timerOf(otherId), nullptr) << "hook 573 takes it away";
}

// A project read from a file gets its timer when its parts are read (hook 911), or when a
// layout of an older file is opened (hook 46), not when it is made (557 with kind 2); the
// output of one of its layouts is an event for modules when its output switch is on (799).
TEST_F(ProjectSettings, ReadProjectsGetTheirTimerAndOutputIsAnEvent) {
    const String name("Read");
    ProjectObject* read = projectRegistry->createProject(&name, 2);
    const int32_t readId = read->projectId;
    EXPECT_EQ(projectTimerRegistry().timerOf(readId), nullptr) << "a read project waits for its parts";
    ProjectReadBlock parts{};
    parts.value = static_cast<uint32_t>(readId);
    parts.version = 'D';
    callHookHandlers(kHookAllModules, kHookProjectPartsRead, &parts, 0, nullptr);
    ProjectTimer* t = projectTimerRegistry().timerOf(readId);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->running);
    EXPECT_TRUE(seen819.empty()) << "the read switch is off by default";
    // A timer the project has is kept: its read switch on now, a second read tells modules.
    setOpenEventSwitch(*t, 1);
    // Turning the switch on is itself reported through hook 819, so that event is dropped before
    // the second read is tried.
    seen819.clear();
    callHookHandlers(kHookAllModules, kHookProjectPartsRead, &parts, 0, nullptr);
    // The same pointer as before shows that the existing timer was kept and not replaced by a
    // fresh one with default switches.
    EXPECT_EQ(projectTimerRegistry().timerOf(readId), t);
    EXPECT_TRUE(seen819.empty()) << "a project that has a timer is left as it is";
    projectRegistry->closeProject(read);

    // Hook 46: only a layout of a file older than format 'C', whose value at 10 is 0.
    struct Case {
        const char* why;
        int16_t version, value;
        bool made;
    };
    // The first row meets both conditions. Each later row breaks one of them, so a wrong answer
    // points at the version or at the value.
    const Case cases[] = {{"format 'B'", 'B', 0, true},
                          {"format 'C'", 'C', 0, false},
                          {"format 'D'", 'D', 0, false},
                          {"value at 10 set", 'B', 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The timer is removed in each pass, since one left from the row before would look as if
        // this row had made it.
        projectTimerRegistry().removeTimer(id());
        LayoutOpenedBlock opened{};
        opened.documentId = static_cast<uint32_t>(layout().documentId);
        opened.version = c.version;
        opened.pad = c.value;
        callHookHandlers(kHookAllModules, kHookDocumentOpened, &opened, 0, nullptr);
        EXPECT_EQ(projectTimerRegistry().timerOf(id()) != nullptr, c.made);
    }

    // Hook 799 with the copy of the run block: the layout at 8.
    ProjectTimer& own = *projectTimerRegistry().createDefaultProjectTimer(id());
    OutputCallBlock run{};
    run.run.document = layout().documentId;
    seen819.clear();
    callHookHandlers(kHookAllModules, kOutputCallBeginsHook, &run, 0, nullptr);
    EXPECT_TRUE(seen819.empty()) << "the output switch is off";
    setOutputEventSwitch(own, 1);
    seen819.clear();
    callHookHandlers(kHookAllModules, kOutputCallBeginsHook, &run, 0, nullptr);
    // Three calls are made with the switch on: the known layout, an id 1000 higher that belongs to
    // no layout, and a null block. The single event expected below comes from the first, so the
    // other two must pass silently.
    run.run.document = layout().documentId + 1000;
    callHookHandlers(kHookAllModules, kOutputCallBeginsHook, &run, 0, nullptr);
    callHookHandlers(kHookAllModules, kOutputCallBeginsHook, nullptr, 0, nullptr);
    EXPECT_EQ(seen819, (std::vector<Seen>{{id(), layout().documentId, 1, 2}})) << "an unknown layout tells nothing";
}

TEST_F(ProjectSettings, TheSettersTellModulesOfSwitchChangesOnly) {
    ProjectTimer& t = timer();
    // A switch setter answers true when the value changed. The period setter answers true when the
    // new period takes effect on a running timer, so its false does not mean that the value was
    // refused.
    EXPECT_TRUE(setOpenEventSwitch(t, 1));
    EXPECT_FALSE(setOpenEventSwitch(t, 1)) << "unchanged";
    EXPECT_TRUE(setOutputEventSwitch(t, 1));
    EXPECT_TRUE(setTimerPeriod(t, 12000)) << "a new period while the periodic events run";
    EXPECT_TRUE(setPeriodicSwitch(t, 0));
    EXPECT_FALSE(t.running);
    EXPECT_FALSE(setTimerPeriod(t, 20000)) << "kept, but nothing runs on it";
    EXPECT_EQ(t.record.period, 20000u);
    EXPECT_TRUE(setPeriodicSwitch(t, 1));
    EXPECT_TRUE(t.running);
    // Four switch changes give four events. The repeated read switch and the periods 12000 and
    // 20000 leave no trace, so modules are not told of a new period through this hook.
    EXPECT_EQ(seen819, (std::vector<Seen>{{id(), -1, 0, 1}, {id(), -1, 1, 1}, {id(), -1, 2, 0}, {id(), -1, 2, 1}}));
}

TEST_F(ProjectSettings, TheTimedUpdatePaneShowsAndAppliesTheSettings) {
    // One switch is turned on beforehand so that the pane has to show a mixture; boxes that
    // ignored the record would not match it.
    setOpenEventSwitch(timer(), 1);
    seen819.clear();
    DialogScriptPush({kProjectSettingsPaneId, [] {
                          ASSERT_EQ(DlgGetPaneCount(2), 2) << "without modules only the program's two sub-panes";
                          inSubPane(0, [] {
                              EXPECT_TRUE(DlgGetCheck(kTimedReadSwitchItem));
                              EXPECT_FALSE(DlgGetCheck(kTimedOutputSwitchItem));
                              EXPECT_TRUE(DlgGetCheck(kTimedAutomaticItem));
                              EXPECT_EQ(DlgGetItemText(kTimedIntervalItem), "6");
                              EXPECT_EQ(DlgGetItemState(kTimedIntervalItem), kItemEnabled);
                              // The text is typed before the automatic mode is unticked, because
                              // the interval is disabled from then on. The value must still be
                              // taken: 600 seconds become 600000 milliseconds.
                              DlgTypeText(kTimedIntervalItem, "600");
                              // Unticking the automatic mode disables the interval at once.
                              DlgClickItem(kTimedAutomaticItem);
                              EXPECT_EQ(DlgGetItemState(kTimedIntervalItem), kItemDisabled);
                              DlgClickItem(kTimedOutputSwitchItem);
                          });
                      },
                      1});
    EXPECT_EQ(chooseCommand(116), 0);
    EXPECT_EQ(timer().record.period, 600000u) << "600 seconds";
    EXPECT_EQ(timer().record.switches[2], 0);
    EXPECT_EQ(timer().record.switches[1], 1);
    EXPECT_FALSE(timer().running);
    // The read switch was not touched and a period sends no event, so three edits give two events,
    // the periodic switch before the output switch.
    EXPECT_EQ(seen819, (std::vector<Seen>{{id(), -1, 2, 0}, {id(), -1, 1, 1}}));
    uint8_t modified = 0;
    ASSERT_EQ(getProjectModified(id(), &modified), 0);
    EXPECT_NE(modified, 0);

    // Cancel applies nothing.
    seen819.clear();
    DialogScriptPush({kProjectSettingsPaneId, [] { inSubPane(0, [] { DlgClickItem(kTimedReadSwitchItem); }); }, 2});
    EXPECT_EQ(chooseCommand(116), 0);
    EXPECT_EQ(timer().record.switches[0], 1);
    EXPECT_TRUE(seen819.empty());
}

TEST_F(ProjectSettings, AModuleOfHook806GetsASubPaneBeforeTheProgramsOwn) {
    ASSERT_EQ(registerHookHandler(kHookProjectSettingsPanes, on806, kHookModeInTurn, kHookPriorityFirst, &handle806_),
              0);
    // The actions write to these locals by reference. That works because the dialog opens and
    // closes inside chooseCommand, before they go out of scope.
    int32_t count = 0, firstId = 0;
    DialogScriptPush({kProjectSettingsPaneId, [&] {
                          count = DlgGetPaneCount(2);
                          // The dialog owns its panes: read while it is open.
                          if (DialogPane* first = DlgGetPaneAt(2, 0)) firstId = first->dialogId();
                          EXPECT_EQ(DlgGetPane(2), 0) << "the remembered pane is in sight again";
                      },
                      2});
    EXPECT_EQ(chooseCommand(116), 0);
    EXPECT_EQ(panesAsked, 1);
    // One pane asked for by the hook plus the program's own two, with the module's at index 0.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(firstId, kModuleProjectPaneId);
}

TEST_F(ProjectSettings, ALockedProjectShowsEveryItemDisabledAndChangesNothing) {
    project_->registry.setLocked(true);
    DialogScriptPush({kProjectSettingsPaneId, [] {
                          inSubPane(0, [] {
                              for (int16_t item = 2; item <= 7; ++item)
                                  EXPECT_EQ(DlgGetItemState(item), kItemDisabled) << item;
                          });
                      },
                      1});
    EXPECT_EQ(chooseCommand(116), 0);
    // Unlocked again before the checks, so that the fixture tears down an ordinary project. The
    // dialog above was closed with 1, so it is accepting, not cancelling, that changed nothing.
    project_->registry.setLocked(false);
    EXPECT_EQ(timer().record.switches[2], 1);
    EXPECT_TRUE(seen819.empty());
}

TEST_F(ProjectSettings, TheTimerEntriesCheckEachArgumentAndMarkTheProjectOnAChange) {
    int32_t out = -7;
    struct Case {
        const char* what;
        int32_t code;
        int32_t (*call)(int32_t id, int32_t* out);
    };
    // The error code is 3 plus the place of the faulty argument: for a switch call, 4 is the
    // project, 5 is which and 6 is the value or the out pointer. A valid-looking id without a
    // timer, such as id + 100, counts as a faulty project.
    const Case cases[] = {
        {"switch: no project", 4, [](int32_t, int32_t* o) { return apiGetProjectTimerSwitch(-1, 0, o); }},
        {"switch: which 3", 5, [](int32_t id, int32_t* o) { return apiGetProjectTimerSwitch(id, 3, o); }},
        {"switch: which -1", 5, [](int32_t id, int32_t* o) { return apiGetProjectTimerSwitch(id, -1, o); }},
        {"switch: null out", 6, [](int32_t id, int32_t*) { return apiGetProjectTimerSwitch(id, 0, nullptr); }},
        {"switch: no timer", 4, [](int32_t id, int32_t* o) { return apiGetProjectTimerSwitch(id + 100, 0, o); }},
        {"set switch: no project", 4, [](int32_t, int32_t*) { return apiSetProjectTimerSwitch(-1, 0, 1); }},
        {"set switch: which 3", 5, [](int32_t id, int32_t*) { return apiSetProjectTimerSwitch(id, 3, 1); }},
        {"set switch: value 2", 6, [](int32_t id, int32_t*) { return apiSetProjectTimerSwitch(id, 0, 2); }},
        {"set switch: no timer", 4, [](int32_t id, int32_t*) { return apiSetProjectTimerSwitch(id + 100, 0, 1); }},
        {"period: null out", 5, [](int32_t id, int32_t*) { return apiGetProjectTimerPeriod(id, nullptr); }},
        {"period: no project", 4, [](int32_t, int32_t* o) { return apiGetProjectTimerPeriod(-1, o); }},
        {"set period: no project", 4, [](int32_t, int32_t*) { return apiSetProjectTimerPeriod(-1, 2000); }},
        {"set period: 999", 5, [](int32_t id, int32_t*) { return apiSetProjectTimerPeriod(id, 999); }},
        {"set period: 600001", 5, [](int32_t id, int32_t*) { return apiSetProjectTimerPeriod(id, 600001); }},
        {"set period: no timer", 4, [](int32_t id, int32_t*) { return apiSetProjectTimerPeriod(id + 100, 2000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out = -7;
        EXPECT_EQ(c.call(id(), &out), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(apiGetProjectTimerPeriod(-1, &out), 4);
    // The call fails with 4 and still writes the default, so a caller must go by the returned code
    // and not by whether out was filled.
    EXPECT_EQ(out, 6000) << "the default is given even without a timer";

    // The state is put back to 0 before each group of calls, so that a 3 afterwards can only come
    // from the calls in between.
    project_->setProjectModifiedState(0);
    ASSERT_EQ(apiGetProjectTimerSwitch(id(), 2, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(apiSetProjectTimerSwitch(id(), 0, 1), 0);
    EXPECT_EQ(timer().record.switches[0], 1);
    EXPECT_EQ(project_->projectModifiedState(), 3);
    // The limits are periods; a change while the periodic events run marks the project.
    project_->setProjectModifiedState(0);
    EXPECT_EQ(apiSetProjectTimerPeriod(id(), 1000), 0);
    // Both limits are accepted, while the table above has 999 and 600001 refused: the range is
    // 1000 to 600000 inclusive.
    EXPECT_EQ(apiSetProjectTimerPeriod(id(), 600000), 0);
    ASSERT_EQ(apiGetProjectTimerPeriod(id(), &out), 0);
    EXPECT_EQ(out, 600000);
    EXPECT_EQ(project_->projectModifiedState(), 3);
    // Off, a new period is kept without marking anything.
    EXPECT_EQ(apiSetProjectTimerSwitch(id(), 2, 0), 0);
    // Switching the periodic events off is a change that marks the project, so the mark is cleared
    // here to see the period call alone.
    project_->setProjectModifiedState(0);
    EXPECT_EQ(apiSetProjectTimerPeriod(id(), 5000), 0);
    EXPECT_EQ(timer().record.period, 5000u);
    EXPECT_EQ(project_->projectModifiedState(), 0);
}

}  // namespace
