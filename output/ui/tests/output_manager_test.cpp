/*
 * Checks the output manager's progress dialog: its text lines, its two tracker bars, its Cancel
 * button and when it opens and closes. The early tests call the manager directly; later ones raise
 * the output hooks or run whole jobs whose pass functions look at the dialog while the job runs.
 * Mouse messages wait in the queue until a call such as stepCount or setStage refreshes the
 * dialog. A count of running output calls keeps the dialog open until the outermost one ends. The
 * last test drives the separate dialog for compiling PPD files.
 */
#include "output/ui/output_manager.h"

#include <gtest/gtest.h>

#include <climits>

#include "modules/hook_bus.h"
#include "modules/program_startup.h"
#include "output/output_error.h"
#include "output/output_kind_adapter.h"
#include "output/output_kinds.h"
#include "output/ppd/description_folder.h"
#include "output/progress_tracker.h"
#include "output/ui/ppd_progress_dialog.h"
#include "output/ui/tests/output_manager_fixture.h"
#include "output/tests/run_kind.h"
#include "resources/tests/program_resources.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"

namespace {


TEST_F(OutputManagerTest, LinesFollowTheStageCountAndTotal) {
    EXPECT_EQ(manager->setStage(std::string("Pages")), kNoProgress) << "no dialog yet";
    ASSERT_EQ(manager->openProgress(), 0);
    EXPECT_EQ(manager->openProgress(), kNoProgress) << "one at a time";
    manager->setProgressTitle(std::string("Printing"));
    EXPECT_EQ(item(8), "Printing");
    manager->setDocumentLine(std::string("Brochure"));
    // The note is joined to the document line without a separator, so it brings its own leading
    // blank.
    manager->setDocumentNote(std::string(" (3 layouts)"));
    EXPECT_EQ(item(1), "Brochure (3 layouts)");
    manager->setStage(std::string("Page"));
    manager->setStageDetail(std::string("fonts"));
    manager->stepCount();
    manager->stepCount();
    // Once steps are counted, the count takes the detail's place after the stage. When setTotal
    // puts the count back to 0, the detail "fonts" shows again.
    EXPECT_EQ(item(3), "Page 2");
    manager->setTotal(10);
    EXPECT_EQ(item(3), "Page fonts") << "the total resets the count";
    EXPECT_EQ(item(5), "Page fonts of 10");
    // Passing no stage ends it altogether: both lines are emptied and the total goes back to 0.
    manager->setStage(std::nullopt);
    EXPECT_EQ(item(3), "");
    EXPECT_EQ(item(5), "");
    EXPECT_EQ(manager->progress()->total, 0);
}

// Lines wider than the dialog leaves them are shortened with an ellipsis; the document's
// note and the stage stay whole.
TEST_F(OutputManagerTest, LongLinesAreShortenedToTheirRoom) {
    ASSERT_EQ(manager->openProgress(), 0);
    const std::string longName(300, 'W');
    // The note is set first here and the line second, the reverse of the test above; the note
    // still ends up behind the line and takes its share of the room.
    manager->setDocumentNote(std::string(" (2 layouts)"));
    manager->setDocumentLine(longName);
    const std::string line = item(1);
    ASSERT_GT(line.size(), 12u);
    EXPECT_LT(line.size(), longName.size());
    // The note is 12 characters long, so the 13th from the end is the last one of the shortened
    // name, where the ellipsis has to be.
    EXPECT_EQ(line.substr(line.size() - 12), " (2 layouts)");
    EXPECT_EQ(line[line.size() - 13], '\x85');
    manager->setStage(std::string("Fonts"));
    manager->setStageDetail(longName);
    const std::string stage = item(3);
    // The stage and its blank are the first six characters. The shortening falls on the detail,
    // which therefore ends in the ellipsis.
    EXPECT_EQ(stage.substr(0, 6), "Fonts ");
    EXPECT_LT(stage.size(), longName.size());
    EXPECT_EQ(stage.back(), '\x85');
    manager->setDocumentLine(std::string("Brochure"));
    EXPECT_EQ(item(1), "Brochure (2 layouts)") << "a line that fits stays whole";
}

TEST_F(OutputManagerTest, TrackersMoveTheirBarsAndOthersAreRefused) {
    ASSERT_EQ(manager->openProgress(), 0);
    // The second argument is the number of steps: one step of 4 puts the first bar at 25, and
    // finishing puts the second at 100. The third tracker is never handed to the manager, so its
    // step must leave both bars alone.
    ProgressTracker first(nullptr, 4), second(nullptr, 2), other(nullptr, 2);
    manager->setFirstTracker(&first);
    manager->setSecondTracker(&second);
    first.stepProgress();
    EXPECT_EQ(bar(4), 25);
    second.finishProgress();
    EXPECT_EQ(bar(6), 100);
    other.stepProgress();
    EXPECT_EQ(bar(4), 25);
    EXPECT_EQ(bar(6), 100);
}

TEST_F(OutputManagerTest, ACancelIsAPressAndReleaseInsideCancel) {
    ASSERT_EQ(manager->openProgress(), 0);
    IntRect cancel{};
    {
        DlgPaneScope scope(manager->progress()->dialog->main());
        // Cancel is moved to a known place, so that (110, 110) and (120, 115) are inside it and
        // (300, 300) is outside.
        DlgSetItemRect(2, IntRect{100, 100, 180, 120});
        DlgGetItemRect(2, &cancel);
    }
    press(110, 110, WM_LBUTTONDOWN);
    press(300, 300, WM_LBUTTONUP);
    manager->stepCount();  // each refresh takes one button message
    manager->stepCount();
    EXPECT_EQ(manager->userCancelled(), kNoProgress) << "released outside";
    // The callback captures nothing and can reach the counter just because it is static. It is set
    // to 0 separately, since a static keeps its value if the test runs again in the same process.
    static int told = 0;
    told = 0;
    manager->setCancelCallback([](ProgressRecord*) { ++told; });
    press(110, 110, WM_LBUTTONDOWN);
    press(120, 115, WM_LBUTTONUP);
    // One refresh is enough this time, because the press and the release inside Cancel are both
    // waiting when it comes.
    manager->stepCount();
    EXPECT_EQ(manager->userCancelled(), 0);
    EXPECT_EQ(told, 1);
}

// A person's click on Cancel, from an input timeline over the window the dialog shows in:
// a press and release that both wait at one refresh cancel, a press alone does not.
TEST_F(OutputManagerTest, ATimelineClickOnCancelCancels) {
    // With the virtual clock, time moves when the test advances it, so it is certain which
    // timeline entries are due at each refresh.
    ClockSetVirtual(true);
    WindowClass c;
    c.proc = DefWindowProcA;
    c.className = "ProgressHost";
    RegisterClassA(&c);
    CreateWindowExA(0, "ProgressHost", "", WS_VISIBLE, 0, 0, 600, 400, 0, 0, 0, nullptr);
    ASSERT_EQ(manager->openProgress(), 0);
    IntRect cancel{};
    {
        DlgPaneScope scope(manager->progress()->dialog->main());
        DlgGetItemRect(2, &cancel);
    }
    const SysPoint inside{(cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2};
    // Fifty pixels left of and above Cancel's corner, so the point is outside the button whatever
    // its size.
    const SysPoint outside{cancel.left - 50, cancel.top - 50};
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t + 10, outside, kButtonLeft, 0, {}}, {t + 20, inside, 0, 0, {}},  // pressed outside
                    {t + 110, inside, kButtonLeft, 0, {}}, {t + 120, inside, 0, 0, {}}});
    // Moves to t + 50, past the first press and release but before the second pair at t + 110 and
    // t + 120. The later step of 100 reaches t + 150 and makes that pair due.
    ClockAdvanceMillis(50);
    manager->stepCount();
    EXPECT_EQ(manager->userCancelled(), kNoProgress) << "pressed outside Cancel";
    manager->stepCount();  // the release left over goes
    ClockAdvanceMillis(100);
    manager->stepCount();
    EXPECT_EQ(manager->userCancelled(), 0);
    // The input script, the windows, the message queue and the clock are shared by the whole
    // process, so each is put back for the tests that follow.
    InputScriptClear();
    WindowsReset();
    MessageQueueReset();
    ClockSetVirtual(false);
}

TEST_F(OutputManagerTest, TheOutermostCallsEndClosesTheDialog) {
    callHookHandlers(kHookAllModules, kOutputJobStartHook, nullptr, 0, nullptr);
    ASSERT_NE(manager->progress(), nullptr) << "hook 282 opened it";
    // Two calls begin and two end, so the count goes 1, 2, 1, 0. The dialog has to outlast the
    // third step and close at the fourth.
    callHookHandlers(kHookAllModules, kOutputCallBeginsHook, nullptr, 0, nullptr);
    callHookHandlers(kHookAllModules, kOutputCallBeginsHook, nullptr, 0, nullptr);
    callHookHandlers(kHookAllModules, kOutputCallEndsHook, nullptr, 0, nullptr);
    EXPECT_NE(manager->progress(), nullptr) << "one call still runs";
    callHookHandlers(kHookAllModules, kOutputCallEndsHook, nullptr, 0, nullptr);
    EXPECT_EQ(manager->progress(), nullptr);
    EXPECT_EQ(manager->nesting(), 0);
}

// A job of a kind opens the dialog when it starts and closes it when its call ends; a Cancel
// click while the EPS pass refreshes the dialog stops the export.
TEST_F(OutputManagerTest, AJobShowsProgressAndACancelClickStopsAnExport) {
    startOutputKinds();
    // The fixture flushed the pending registrations before the output kinds were started, so those
    // made since then need a flush of their own.
    flushPendingHookRegistrations(kProgramOwnerCode);
    OutputJobParts parts;
    parts.makeJob = [](uint32_t, const OutputJobRequest&) { return std::make_unique<KindJob>(); };
    bool shown = false;
    std::string title;
    ProgressTracker* secondBar = nullptr;
    // The pass refers to the test's local variables, so the parts that hold it are replaced by
    // empty ones before the test returns.
    parts.postScriptPass = [&](KindJob&, ProgressTracker* tracker) {
        shown = manager->progress() && manager->progress()->dialog;
        // Without a dialog the lines below would follow a null pointer. The check on shown after
        // the run then reports the failure.
        if (!shown) return;
        title = item(8);
        secondBar = manager->progress()->secondTracker;
        EXPECT_EQ(secondBar, tracker) << "the job's tracker moves the second bar";
        {
            DlgPaneScope scope(manager->progress()->dialog->main());
            DlgSetItemRect(2, IntRect{100, 100, 180, 120});
        }
        press(110, 110, WM_LBUTTONDOWN);
        press(111, 111, WM_LBUTTONUP);
        manager->setStage(std::string("Page"));  // the refresh finds the click
    };
    setOutputJobParts(parts);
    installOutputManager();
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 1), kPostScriptCancelled);
    EXPECT_EQ(outputErrorWord(), kPostScriptCancelled) << "the writer stopped";
    EXPECT_TRUE(shown) << "hook 282 opened the dialog";
    EXPECT_EQ(title, "Exporting EPS");
    EXPECT_NE(secondBar, nullptr);
    EXPECT_EQ(manager->progress(), nullptr) << "hook 801 of the outermost call closed it";
    parts.makeJob = [](uint32_t, const OutputJobRequest&) {
        auto job = std::make_unique<KindJob>();
        job->flags = kJobWithoutInterface;
        return job;
    };
    // This pass notes whether a progress record exists at all. It has to overwrite the true left
    // in shown by the first run, or the check after it would fail.
    parts.postScriptPass = [&](KindJob&, ProgressTracker*) { shown = manager->progress() != nullptr; };
    setOutputJobParts(parts);
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 1), 0);
    EXPECT_FALSE(shown) << "a job without interface shows no dialog";
    // The run's one call (hooks 799 and 801 around message 800): the dialog closes when it
    // ends, and the job's tracker goes with it.
    parts.makeJob = [](uint32_t, const OutputJobRequest&) { return std::make_unique<KindJob>(); };
    parts.postScriptPass = [&](KindJob&, ProgressTracker*) {
        shown = manager->progress() != nullptr;
        EXPECT_EQ(manager->nesting(), 1) << "the job raises no call of its own";
    };
    setOutputJobParts(parts);
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 1), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(manager->progress(), nullptr);
    EXPECT_EQ(manager->nesting(), 0);
    // The tracker belongs to the run, so the kind must no longer point to it once the run is over.
    EXPECT_EQ(outputKindOfCode(kEpsKindCode)->progressTracker(), nullptr);
    setOutputJobParts({});
    stopOutputKinds();
}

// A job run inside another (an export during a print, an export during an export) keeps
// the one dialog open: its hook 801 finds the outer call still running, and a Cancel click
// after it returns still stops the outer export.
TEST_F(OutputManagerTest, AJobInsideAnotherLeavesTheDialogToTheOuterOne) {
    startOutputKinds();
    flushPendingHookRegistrations(kProgramOwnerCode);
    installOutputManager();
    static OutputManager* m = nullptr;
    m = manager;
    static int depth = 0;
    static bool openAfterInner = false;
    static DialogRecord* outerDialog = nullptr;
    // The statics are set again here because their initialisers run once in a process, while the
    // test may be repeated.
    depth = 0, openAfterInner = false, outerDialog = nullptr;
    OutputJobParts parts;
    parts.makeJob = [](uint32_t, const OutputJobRequest&) { return std::make_unique<KindJob>(); };
    // The pass captures nothing and reaches the manager and its results through the statics above.
    auto pass = [](KindJob&, ProgressTracker*) {
        // The outer job enters at depth 1 and does the work. The two jobs it starts come in at 2
        // and 3, skip the block and return, which ends the recursion.
        if (++depth == 1) {
            outerDialog = m->progress() ? m->progress()->dialog : nullptr;
            EXPECT_EQ(runKindForDocument(kPrintKindCode, 1), 0);
            EXPECT_EQ(runKindForDocument(kEpsKindCode, 1), 0);
            // The same address shows that the dialog was neither closed nor opened anew. The last
            // term rules out two null pointers passing as equal.
            openAfterInner = m->progress() && m->progress()->dialog == outerDialog && outerDialog;
            EXPECT_EQ(m->nesting(), 1);
            if (!openAfterInner) return;
            {
                DlgPaneScope scope(m->progress()->dialog->main());
                DlgSetItemRect(2, IntRect{100, 100, 180, 120});
            }
            // The position is packed into one number, with y in the upper 16 bits and x in the
            // lower. Both messages are posted before stepCount, so that one refresh finds the
            // whole click.
            PostMessageA(0, WM_LBUTTONDOWN, 0, (110 << 16) | 110);
            PostMessageA(0, WM_LBUTTONUP, 0, (111 << 16) | 111);
            m->stepCount();
        }
    };
    parts.postScriptPass = pass;
    // The same pass fills both slots, so the print job and the EPS job go through one depth
    // counter.
    parts.plainPass = pass;
    setOutputJobParts(parts);
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 1), kPostScriptCancelled);
    EXPECT_TRUE(openAfterInner) << "the inner jobs' ends left the dialog open";
    EXPECT_EQ(manager->progress(), nullptr) << "the outer end closed it";
    EXPECT_EQ(manager->nesting(), 0);
    setOutputJobParts({});
    stopOutputKinds();
}

}  // namespace

namespace {

// The progress dialog of compiling PPD files, as the description folder drives it: its
// text line, and a bar that shows done of total.
TEST(PpdProgressDialogTest, ShowsTheTextAndDoneOfTotal) {
    ProgramResources resources;
    installPpdProgressDialog();
    void* opened = nullptr;
    showPpdProgress("Reading", &opened);
    ASSERT_NE(opened, nullptr);
    auto* dialog = static_cast<DialogRecord*>(opened);
    // Enters the scope of the dialog's main pane for each reading, so the checks below can stand
    // outside any scope.
    const auto value = [&](int16_t item) {
        DlgPaneScope scope(dialog->main());
        return DlgGetItemValue(item);
    };
    {
        DlgPaneScope scope(dialog->main());
        EXPECT_EQ(DlgGetItemText(kPpdProgressTextItem), "Reading");
    }
    EXPECT_EQ(value(kPpdProgressBarItem), 0);
    // The total comes first and the count done second: 1 of 3 is 33.3 percent, and the bar shows
    // 33.
    updatePpdProgress(3, 1, opened);
    EXPECT_EQ(value(kPpdProgressBarItem), 33);
    // Multiplying INT32_MAX by 100 does not fit in 32 bits, so this pair checks that the share is
    // worked out without overflow.
    updatePpdProgress(INT32_MAX, INT32_MAX, opened);
    EXPECT_EQ(value(kPpdProgressBarItem), 100) << "no count overflows the share";
    closePpdProgress(opened);
    // Empty calls take the installed dialog out again, so later tests do not open it.
    setPpdProgressDialogCalls({});
}

}  // namespace
