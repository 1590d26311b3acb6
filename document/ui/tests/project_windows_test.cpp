/*
 * Opens, activates, steps through and closes project windows, and after each step compares what
 * the windows show with what the project registry still holds. A window keeps its project open, so
 * most closing tests come down to which window lets go last, and whether a save in progress delays
 * the end. Saving is replaced by CountingSaver and questions are answered by an alert responder,
 * so a test sets both results beforehand and reads the counts and the alert log afterwards. These,
 * the current document and the window context are shared by the whole program, so tests that
 * change them reset them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_save.h"
#include "document/project_registry.h"
#include "document/project_window_context.h"
#include "document/ui/tests/project_window_test_support.h"
#include "document/layout_view.h"
#include "toolbox/drawing_port.h"

namespace {

class ProjectWindowTest : public WindowedProjectTest {
protected:
    void SetUp() override {
        WindowedProjectTest::SetUp();
        makeFrame();
        // The counters are static members and outlive the fixture, so each test has to start them
        // from 0 itself.
        CountingSaver::saves = 0;
        CountingSaver::result = 0;
        setProjectSaver(CountingSaver::save);
    }
    // Asks for neither the drawing port nor the window object. Tests that need the object look it
    // up from the returned handle with windowObjectOf.
    HWND open(ProjectObject* project, bool hidden) {
        const uint8_t flag = hidden ? 1 : 0;
        return openProjectWindow(project, &flag, nullptr, nullptr);
    }
};

// A project shown in front gets a window of its own the first time, and its window becomes
// the active one again later, the frame named after it each time.
TEST_F(ProjectWindowTest, AProjectShownInFrontBecomesTheActiveWindow) {
    ProjectObject* first = newProject("First");
    addLayout(first, "Cover");
    ProjectObject* second = newProject("Second");
    addLayout(second, "Inside");
    const HWND a = showProjectInFront(first);
    const HWND b = showProjectInFront(second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0)), b);
    EXPECT_EQ(showProjectInFront(first), a) << "no second window";
    EXPECT_EQ(static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0)), a);
    // GW_CHILD gives the child at the top of the stacking order. This shows that the window was
    // raised as well as made active.
    EXPECT_EQ(GetWindow(mdiClientWindow, GW_CHILD), a) << "in front";
    char title[64] = {};
    GetWindowTextA(frameWindow, title, sizeof title);
    EXPECT_STREQ(title, "Galley - First");
    EXPECT_EQ(projectRegistry->projectWindowCount(first), 1);
    EXPECT_EQ(showProjectInFront(nullptr), 0u);
}

TEST_F(ProjectWindowTest, ProjectWindowsOpenAsMdiChildrenAndHiddenWindows) {
    ProjectObject* shown = newProject("Shown");
    const DocumentIndex layout = addLayout(shown, "Cover");
    ProjectObject* hidden = newProject("Hidden");
    addLayout(hidden, "Only");

    // Calls createProjectWindow itself in place of the fixture's open(), to get the port and the
    // object and compare them with what the window reports.
    DrawingPort* port = nullptr;
    ProjectWindowObject* object = nullptr;
    const uint8_t notHidden = 0;
    HWND mdi = createProjectWindow(shown, &notHidden, &port, &object);
    ASSERT_TRUE(mdi);
    EXPECT_EQ(GetParent(mdi), mdiClientWindow) << "an MDI child of the frame's client";
    EXPECT_EQ(WindowClassName(mdi), kProjectWindowClass);
    EXPECT_EQ(windowObjectOf(mdi), object);
    EXPECT_EQ(object->port(), port);
    EXPECT_EQ(object->project(), shown);
    char title[64] = {};
    GetWindowTextA(mdi, title, sizeof title);
    EXPECT_STREQ(title, "Shown");

    HWND back = open(hidden, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(GetParent(back), frameWindow) << "a hidden child of the frame";
    EXPECT_FALSE(IsWindowVisible(back));
    EXPECT_EQ(WindowClassName(back), kHiddenProjectWindowClass);

    // The kind of search matters: a project with only a hidden window is found among all windows
    // but not among the MDI windows, since its window is a child of the frame and not of the MDI
    // client.
    EXPECT_EQ(findProjectWindow(hidden, kAnyProjectWindow), back) << "found with only a hidden window";
    EXPECT_EQ(findProjectWindow(hidden, kMdiProjectWindows), 0u);
    EXPECT_EQ(findProjectWindow(shown, kAnyProjectWindow), mdi);
    EXPECT_EQ(projectRegistry->projectWindowCount(shown), 1);

    // A real switch to a layout of a shown project draws into its window and shows its tab.
    record(layout).settings.stateFlags |= kStateLayoutTab;
    switchToDocumentIndex(layout);
    EXPECT_EQ(PortCurrent(), port);
    EXPECT_EQ(object->layoutWindow().tabHistory(), (std::vector<DocumentIndex>{layout}));
    EXPECT_EQ(documentOfWindow(mdi), &record(layout));
    EXPECT_EQ(findDocumentView(&record(layout)), record(layout).layoutView);
    // The same index with kTemporarySwitchBit set is a short visit to the layout. The history
    // keeps its one entry, where a real switch may change the tabs.
    switchToDocumentIndex(static_cast<DocumentIndex>(layout | kTemporarySwitchBit));
    EXPECT_EQ(object->layoutWindow().tabHistory().size(), 1u) << "a temporary switch changes no tab";
    // Leaves no layout current before the teardown closes the project and destroys the window
    // whose port was being drawn into.
    switchToDocumentIndex(kNoDocument);
}

TEST_F(ProjectWindowTest, NewMdiWindowsCascadeAndStartAgainWithOneProject) {
    ProjectObject* a = newProject("A");
    HWND first = open(a, false);
    ProjectObject* b = newProject("B");
    HWND second = open(b, false);
    SysRect r1{}, r2{};
    GetWindowRect(first, &r1);
    GetWindowRect(second, &r2);
    // Each new window moves down by a frame and a caption less one pixel. With a frame of 4 and a
    // caption of 19, for example, that is 22.
    EXPECT_EQ(r2.top - r1.top, GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) - 1);
    // The step to the right also uses the caption's height, so with frames equally thick both ways
    // the windows move along a diagonal.
    EXPECT_EQ(r2.left - r1.left, GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION) - 1);
    EXPECT_LT(r2.right - r2.left, r1.right - r1.left) << "later windows are narrower";

    // This was the only window of the second project, so closing it leaves a single project open,
    // which is the condition for the cascade to start again.
    EXPECT_TRUE(closeProjectWindow(second, kCloseAsk));
    // The first window is still open at this point. The new one lands on the same corner all the
    // same, so it is open projects that count here, not open windows.
    HWND third = open(a, false);
    SysRect r3{};
    GetWindowRect(third, &r3);
    EXPECT_EQ(r3.top, r1.top) << "with one project open the cascade starts again";
    EXPECT_EQ(r3.left, r1.left);
}

// A hidden window holds its project just as a shown one does: the project survives the closing of
// the visible window and goes with the hidden one.
TEST_F(ProjectWindowTest, TheLastWindowToLetGoClosesTheProject) {
    ProjectObject* project = newProject("Twice");
    addLayout(project, "Page");
    HWND one = open(project, false);
    HWND two = open(project, true);
    EXPECT_EQ(projectRegistry->projectWindowCount(project), 2);
    // Looked up by id from here on, because the project pointer is dead after the last window has
    // closed.
    const int32_t id = project->projectId;
    EXPECT_TRUE(closeProjectWindow(one, kCloseAsk));
    EXPECT_EQ(projectRegistry->projectById(id), project) << "one window still holds it";
    EXPECT_TRUE(closeProjectWindow(two, kCloseAsk));
    EXPECT_EQ(projectRegistry->projectById(id), nullptr);
    EXPECT_FALSE(IsWindow(two));
}

// A project closed while windows show it (by a module, or once the save that a module
// closed it during has ended) closes its windows first: none is left showing a project
// that is gone. A project whose last window went during a save and that another window
// shows by the save's end stays open in that window.
TEST_F(ProjectWindowTest, AClosedProjectTakesItsWindowsWithIt) {
    // The installed context is program-wide, so the one found here is kept and put back at the end
    // of the test.
    ProjectWindowContext* previous = installedProjectWindowContext();
    installProjectWindowContext();
    ProjectObject* project = newProject("Shown");
    addLayout(project, "Page");
    HWND one = open(project, false);
    HWND two = open(project, true);
    const int32_t id = project->projectId;
    projectRegistry->closeProject(project);
    EXPECT_EQ(projectRegistry->projectById(id), nullptr);
    EXPECT_FALSE(IsWindow(one));
    EXPECT_FALSE(IsWindow(two));

    // A project with a layout, shown in a window of the frame.
    auto shown = [this](const char* name, HWND* window) {
        ProjectObject* p = newProject(name);
        addLayout(p, "Page");
        *window = open(p, false);
        return p;
    };
    HWND first = 0;
    ProjectObject* saving = shown("Saving", &first);
    const int32_t savingId = saving->projectId;
    HWND during = 0;
    {
        // The hold lasts to the end of this block. A close asked for meanwhile is carried out when
        // it is destroyed, which is why the same checks give opposite answers before and after the
        // closing brace.
        ProjectSaveHold hold(saving);
        during = open(saving, true);
        projectRegistry->closeProject(saving);
        // Between the request and the end of the save the project is in between: it no longer
        // counts as open, yet the registry still finds it by its id and its windows stand.
        EXPECT_FALSE(projectRegistry->stillOpen(saving));
        EXPECT_TRUE(IsWindow(first)) << "the save still reads it";
        EXPECT_EQ(projectRegistry->projectById(savingId), saving);
    }
    EXPECT_EQ(projectRegistry->projectById(savingId), nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(during));

    HWND last = 0;
    ProjectObject* kept = shown("Kept", &last);
    const int32_t keptId = kept->projectId;
    HWND again = 0;
    {
        ProjectSaveHold hold(kept);
        EXPECT_TRUE(closeProjectWindow(last, kCloseDiscard));
        EXPECT_EQ(projectRegistry->projectById(keptId), kept) << "the save holds it";
        // Has to happen while the hold lasts. With no window at the end of the save, the project
        // would be closed there, as its last window is already gone.
        again = open(kept, false);
    }
    // An assertion that stops the test, since the lines below use the project through its pointer.
    ASSERT_EQ(projectRegistry->projectById(keptId), kept);
    ASSERT_NE(windowObjectOf(again), nullptr);
    EXPECT_EQ(windowObjectOf(again)->project(), kept);
    // The earlier close must not linger: the project now lives as long as this window, and goes
    // when it is closed.
    EXPECT_TRUE(closeProjectWindow(again, kCloseDiscard));
    EXPECT_EQ(projectRegistry->projectById(keptId), nullptr);
    setProjectWindowContext(previous);
}

// Runs the same close with each answer to the question. A project stays open in two cases, when
// the user cancels and when the save that was asked for fails; the saver is called in the two
// cases that answer save.
TEST_F(ProjectWindowTest, ClosingAsksTheSaveQuestionWithEachAnswer) {
    struct Case { int16_t answer; int32_t saveResult; bool closed; int32_t saves; const char* why; };
    const Case cases[] = {
        {kAnswerSave, 0, true, 1, "save: saved, then closed"},
        {kAnswerSave, -34, false, 1, "save fails: the project stays open"},
        {kAnswerCancel, 0, false, 0, "cancel: nothing happens"},
        {kAnswerDontSave, 0, true, 0, "don't save: closed without saving"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CountingSaver::saves = 0;
        CountingSaver::result = c.saveResult;
        AlertLogClear();
        AlertSetResponder([&c](const AlertRecord&) { return c.answer; });
        ProjectObject* project = newProject("Brochure");
        const DocumentIndex layout = addLayout(project, "Page");
        HWND window = open(project, false);
        // A window opened shows the project's first layout, and a window showing a layout
        // asks about that layout; the project's own question is the one of a window that
        // shows none.
        windowObjectOf(window)->layoutWindow().showLayout(kNoDocument);
        // Marking the project changed sets bit 0 alone; that is enough to ask.
        EXPECT_EQ(project->markProjectChanged(), 0);
        const int32_t id = project->projectId;
        SendMessageA(window, WM_CLOSE, 0, 0);
        // Stops the test if the number is wrong, because the next lines read the first entry of
        // the log.
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].alertId, kSaveChangesAlert);
        EXPECT_NE(AlertLog()[0].text.find("Brochure"), std::string::npos);
        EXPECT_EQ(CountingSaver::saves, c.saves);
        EXPECT_EQ(IsWindow(window), !c.closed);
        EXPECT_EQ(projectRegistry->projectById(id) != nullptr, !c.closed);
        if (!c.closed) {
            EXPECT_TRUE(documentTable().isValidDocumentIndex(layout));
            // Discarding does not go through the saver, so this works even in the case whose saver
            // is set to fail. The next case then starts without an old project of the same name.
            EXPECT_TRUE(closeProjectWindow(window, kCloseDiscard));
        }
    }
}

// closeProjectQuery only answers whether closing may go on; it closes nothing, so the same project
// can be asked about again and again. The responder cancels, so a question asked by mistake would
// also turn the answer to false.
TEST_F(ProjectWindowTest, TheQuestionIsAskedOnlyWhenChangesWouldBeLost) {
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kAnswerCancel; });
    ProjectObject* project = newProject("Quiet");
    addLayout(project, "Page");
    HWND one = open(project, false);
    HWND two = open(project, false);
    EXPECT_TRUE(projectRegistry->closeProjectQuery(project, kCloseAsk)) << "unchanged: no question";
    project->markProjectChanged();
    EXPECT_TRUE(projectRegistry->closeProjectQuery(project, kCloseAsk)) << "another window still shows it";
    EXPECT_TRUE(projectRegistry->closeProjectQuery(project, kCloseDiscard)) << "mode 2 never asks";
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_EQ(CountingSaver::saves, 0);
    CountingSaver::result = -34;
    EXPECT_FALSE(projectRegistry->closeProjectQuery(project, kCloseSave))
        << "a save that fails keeps the project open, also when closing asked to save";
    CountingSaver::result = 0;
    EXPECT_TRUE(projectRegistry->closeProjectQuery(project, kCloseSave));
    // Counts the failed attempt along with the one that worked: one call answered -34 and one
    // answered 0.
    EXPECT_EQ(CountingSaver::saves, 2) << "mode 1 saves";
    EXPECT_EQ(project->projectModifiedState(), 0) << "a project that was saved is clean";
    closeProjectWindow(two, kCloseDiscard);
    closeProjectWindow(one, kCloseDiscard);
}

}  // namespace

namespace {

// Steps the front window through three layouts, of which the middle one is hidden. Modes 1 and 2
// go to the ends, 3 and 4 one back or forward, and 0 to the index given.
TEST_F(ProjectWindowTest, TheFrontWindowStepsThroughItsVisibleLayouts) {
    ProjectObject* project = newProject("Steps");
    const DocumentIndex a = addLayout(project, "A");
    const DocumentIndex b = addLayout(project, "B");
    const DocumentIndex c = addLayout(project, "C");
    project->setLayoutVisible(&record(b), false);
    HWND window = open(project, false);
    ShowWindow(window, SW_SHOWNORMAL);
    // switchWindowLayout is told no window and works on the front one, so the test is meaningless
    // unless that is the window just opened.
    ASSERT_EQ(frontProjectWindow(true), window);
    LayoutWindow* layouts = layoutWindowOf(window);

    struct Step { int32_t mode; DocumentIndex index; DocumentIndex want; const char* why; };
    // The steps build on each other, since each starts from the layout the one before left shown:
    // A, C, C, A, C, B, B. Moving or removing one changes what the later ones should give.
    const Step steps[] = {
        {1, kNoDocument, a, "the first visible layout"},
        {4, kNoDocument, c, "the next visible one skips the hidden layout"},
        {4, kNoDocument, c, "past the last visible layout nothing changes"},
        {3, kNoDocument, a, "back past the hidden layout"},
        {2, kNoDocument, c, "the last visible layout"},
        {0, b, b, "a given layout, hidden or not"},
        {5, a, b, "modes above 4 do nothing"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        switchWindowLayout(s.index, s.mode, true);
        EXPECT_EQ(layouts->shownLayout(), s.want);
    }
    EXPECT_EQ(currentDocumentIndex, b);
    EXPECT_EQ(frontLayoutView(), record(b).layoutView);

    // Showing a view makes its layout shown and current.
    EXPECT_TRUE(showViewInWindow(window, record(a).layoutView));
    EXPECT_EQ(layouts->shownLayout(), a);
    EXPECT_EQ(currentDocument(), &record(a));
    EXPECT_EQ(PortCurrent(), windowObjectOf(window)->port());
    switchToDocumentIndex(kNoDocument);
}

}  // namespace
