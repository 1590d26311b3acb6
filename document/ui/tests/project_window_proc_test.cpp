// The project window procedures: which messages reach what, the current document kept in
// step, and messages from outside checked before they close or move anything.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "view/layout_window_proc.h"

#include "document/document_save.h"
#include "document/layout_view.h"
#include "document/ui/tests/project_window_test_support.h"
#include "modules/hook_bus.h"
#include "shell/commands/run_command.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "document/document_operations.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/tab_controls.h"
#include "view/layout_tab_bar.h"
#include "view/layout_tab_control.h"
#include "view/layout_window_frame.h"
#include "view/layout_view_control.h"

namespace {

int32_t gSaves = 0;
// Answers 0, the result of a save that worked, so a close that asks to save goes on to close its
// window. The procedures under test reach it through setProjectSaver, and no file is written.
int32_t countingSaver(ProjectObject*) {
    ++gSaves;
    return 0;
}

// Fixture for tests that send messages straight to project windows. shellModalState and
// pendingActivationIndex are program-wide and the tests change them, so both are put back before
// and after each test, whatever a failed assertion left in them.
class ProjectWindowProcTest : public WindowedProjectTest {
protected:
    void SetUp() override {
        WindowedProjectTest::SetUp();
        // The frame has to exist before open() is called, because a shown project window is made
        // as a child of mdiClientWindow.
        makeFrame();
        gSaves = 0;
        setProjectSaver(countingSaver);
        shellModalState = 0;
        pendingActivationIndex = kNoDocument;
    }
    void TearDown() override {
        // Cleared before the base class closes the projects and destroys the windows, so that
        // messages sent during that teardown are not handled as in a modal state.
        shellModalState = 0;
        pendingActivationIndex = kNoDocument;
        WindowedProjectTest::TearDown();
    }
    // A window that shows a new layout of the project.
    HWND open(ProjectObject* project, DocumentIndex shown, bool hidden = false) {
        const uint8_t flag = hidden ? 1 : 0;
        ProjectWindowObject* object = nullptr;
        // openProjectWindow hands the window's object back through the last argument. It is used
        // without a null check, so a window that could not be made would crash the test here
        // instead of failing an expectation.
        HWND window = openProjectWindow(project, &flag, nullptr, &object);
        object->layoutWindow().showLayout(shown);
        return window;
    }
    HWND active() { return static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0)); }
};

// Two windows on one project, so that one is active and the other is not. The same
// WM_MOUSEACTIVATE then gets two answers, depending only on which window the MDI client holds
// active.
TEST_F(ProjectWindowProcTest, ClicksEraseAndSizeLimits) {
    ProjectObject* project = newProject("Clicks");
    const DocumentIndex page = addLayout(project, "Page");
    HWND one = open(project, page);
    HWND two = open(project, page);
    // Activates the second window explicitly, so the checks below don't depend on whether opening
    // a window also activates it.
    SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(two), 0);
    ASSERT_EQ(active(), two);
    EXPECT_EQ(SendMessageA(one, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATEANDEAT) << "an inactive window eats the click";
    EXPECT_EQ(SendMessageA(two, WM_MOUSEACTIVATE, 0, 0), MA_ACTIVATE);
    EXPECT_EQ(SendMessageA(two, WM_ERASEBKGND, 0, 0), 1);
    // Starts zeroed, so the 200 by 200 minimum read back can only have been written by the window
    // while it handled the message.
    MinMaxInfo info{};
    SendMessageA(two, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.minTrackSize.x, 200);
    EXPECT_EQ(info.minTrackSize.y, 200);
    EXPECT_EQ(SendMessageA(two, WM_MOUSEWHEEL, 0, 0), 1);
}

// A control that counts what the window passes to it.
class CountingControl : public ActivatableControl {
public:
    using ActivatableControl::ActivatableControl;
    void mouseDown(ControlEvent*, WPARAM, LayoutViewControl*) override { ++downs; }
    // The comma counts the key first and then answers true, which claims it. The window answers
    // WM_KEYDOWN with 0 for a key taken like this.
    bool keyEvent(ControlEvent*, uint32_t, WPARAM, LPARAM) override { return ++keys, true; }
    void draw(WPARAM, LPARAM) override { ++draws; }
    void pointEvent(ControlEvent*) override { ++points; }
    int downs = 0, keys = 0, draws = 0, points = 0;
};

// Swaps the window's pane for a CountingControl and sends one kind of message after another.
// SendMessageA returns only when the message has been handled, so each counter can be read on the
// next line without pumping the queue.
TEST_F(ProjectWindowProcTest, TheWindowPassesItsMessagesToItsControls) {
    ProjectObject* project = newProject("Controls");
    HWND window = open(project, addLayout(project, "Page"));
    ProjectWindowObject* object = windowObjectOf(window);
    ControlGroup* root = object->rootControl();
    ASSERT_NE(root, nullptr);
    // The window's pages fill it; the routing is seen here with a control of the test's own.
    LayoutContentControl* content = contentControlOf(root);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->view(), layoutViewOfWindow(window));
    // The content lies in the root pane's frame; the pane goes for the test's control.
    ASSERT_NE(layoutFrameOf(root), nullptr);
    ProjectPane* pane = object->layoutWindow().rootPane();
    ASSERT_NE(pane, nullptr);
    // The layout window lets go of its root pane before the pane is destroyed on the next line. In
    // the other order it would hold a pointer to a deleted pane when MoveWindow makes it lay out
    // its contents again.
    object->layoutWindow().setRootPane(nullptr);
    root->removeAndDestroyChild(pane);
    auto* control = new CountingControl(nullptr, object->port());
    root->addChild(control);
    control->setRect({10, 10, 50, 50});
    // Resizing the window must resize its root control too: 300 by 240 here gives a root rectangle
    // that ends at 300 and 240. The control's own rectangle stays small, which leaves room beside
    // it for the second click.
    MoveWindow(window, 0, 0, 300, 240, true);
    EXPECT_EQ(root->rect().right, 300);
    EXPECT_EQ(root->rect().bottom, 240);

    // The point (20, 20) lies within the control's rectangle and (120, 20) to the right of it, so
    // of the two clicks only the first is counted.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(20, 20));
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(120, 20));  // beside it
    EXPECT_EQ(control->downs, 1);
    EXPECT_TRUE(control->isActive());
    // Keys carry no position. This one reaches the control because the click above made it the
    // active one.
    EXPECT_EQ(SendMessageA(window, WM_KEYDOWN, 'A', 1), 0);
    EXPECT_EQ(control->keys, 1);
    // kControlPointMessage carries a screen point, unlike the mouse clicks above, which carry
    // client points. The client point (20, 20) is therefore converted first; sent as it stands, it
    // would hit the control only if the client area began at the screen's origin.
    SysPoint screen{20, 20};
    ClientToScreen(window, &screen);
    SendMessageA(window, kControlPointMessage, 0, MakeLParam(screen.x, screen.y));
    EXPECT_EQ(control->points, 1);
    // Marks the whole window as needing paint. Without this there might be no update region, and
    // the check that painting validates the window could pass without proving anything.
    InvalidateRect(window, nullptr, false);
    SendMessageA(window, WM_PAINT, 0, 0);
    SysRect update{};
    EXPECT_FALSE(GetUpdateRect(window, &update, false)) << "the paint validates the window";
    EXPECT_EQ(control->draws, 1);
}

// The same routing as above, but with the content control that a project window really has, so the
// rectangle, the activation and the scrolling are those of the layout's pages.
TEST_F(ProjectWindowProcTest, ClicksAndKeysReachTheWindowsPages) {
    ProjectObject* project = newProject("Pages");
    HWND window = open(project, addLayout(project, "Page"));
    MoveWindow(window, 0, 0, 300, 240, true);
    LayoutContentControl* content = contentControlOf(windowObjectOf(window)->rootControl());
    ASSERT_NE(content, nullptr);
    LayoutView* view = layoutViewOfWindow(window);
    ASSERT_EQ(content->view(), view);
    // The pages fill the window beside the frame's scroll bars, above the layout tabs.
    const int32_t bar = GetSystemMetrics(2), barHeight = GetSystemMetrics(3);
    // System metrics 2 and 3 are the width of a vertical and the height of a horizontal scroll
    // bar. With a bar 16 pixels wide, the pages would end at 284 of the window's 300.
    EXPECT_EQ(content->rect().right, 300 - bar);
    EXPECT_EQ(content->rect().bottom, 240 - kTabStripHeight - barHeight);
    // The limit is far above one screen of a window 240 pixels high, so the page-down below is not
    // cut short and the exact distance can be checked.
    view->verticalScrollLimit = 1000;
    view->verticalScroll = 0;

    // The click has to come before the key: it makes the content control active, and the active
    // control is the one that receives WM_KEYDOWN.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(50, 50));
    EXPECT_TRUE(content->isActive());
    SendMessageA(window, WM_KEYDOWN, 34, 1);  // page down: one screen of pages, less 15 pixels
    EXPECT_EQ(view->verticalScroll, 240 - kTabStripHeight - barHeight - 15);
}

// Kept at namespace scope because the hook handler is a plain function that gets nothing but the
// hook's block, so it has no other way to report to the test. Zero means that no command was
// offered.
int16_t claimedId = 0;
int32_t claimCommand(void* block) {
    auto* b = static_cast<ClaimCommandHookBlock*>(block);
    claimedId = b->commandId;
    // Claiming the command tells the chain that a handler has taken it, so the test needs no real
    // command behind number 1601.
    b->claimed = 1;
    return 0;
}

TEST_F(ProjectWindowProcTest, MenuChoicesGoThroughTheCommandChain) {
    ProjectObject* project = newProject("Menus");
    HWND window = open(project, addLayout(project, "Page"));
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookClaimCommand, claimCommand, kHookModeInTurn, 100, &handle), 0);
    claimedId = 0;
    // A menu choice has 0 in the high word of wParam and 0 in lParam, so the whole wParam is the
    // command number.
    EXPECT_EQ(SendMessageA(window, WM_COMMAND, 1601, 0), 0);
    EXPECT_EQ(claimedId, 1601) << "offered to modules as an interactive command";
    claimedId = 0;
    // The low word is still 1601, but the high word holds notification code 1 and lParam a
    // control's handle. A window procedure that looked at the low word alone would run the command
    // here as well.
    SendMessageA(window, WM_COMMAND, (1u << 16) | 1601, 0x1234);
    EXPECT_EQ(claimedId, 0) << "a control's notification is no command";
    // The handler is registered with the program and not with the window, so it has to be taken
    // out again. Only EXPECT checks stand between the two calls, so a failed one does not skip
    // this line.
    unregisterHookHandler(kHookClaimCommand, handle);
}

// A close mode that arrives in a message is a wish: mode 2 skips the question only if there is
// nothing to lose. Each case makes its own project, closes it by message and compares the number
// of questions, the window and the result.
TEST_F(ProjectWindowProcTest, CloseModesFromMessagesNeverLoseChanges) {
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kAnswerCancel; });
    struct Case { bool changed; int16_t mode; bool asked; bool closed; const char* why; };
    const Case cases[] = {
        {false, kCloseDiscard, false, true, "mode 2 closes an unchanged project without asking"},
        {true, kCloseDiscard, true, false, "mode 2 on unsaved changes still asks (cancelled here)"},
        {true, kCloseAsk, true, false, "mode 0 asks"},
        {true, kCloseSave, false, true, "mode 1 saves and closes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlertLogClear();
        AlertSetResponder([](const AlertRecord&) -> int16_t { return kAnswerCancel; });
        ProjectObject* project = newProject("Closing");
        HWND window = open(project, addLayout(project, "Page"));
        // Minimized on purpose. Whether the window is still an icon afterwards shows if the close
        // restored it before asking.
        ShowWindow(window, SW_MINIMIZE);
        if (c.changed) project->markProjectChanged();
        // The mode travels in the high word of wParam: mode 2 is sent as 0x20000, and mode 0 as
        // plain 0, the same as an ordinary WM_CLOSE. The result is 0 once the window has closed
        // and 1 while it stays open.
        const LRESULT result = SendMessageA(window, WM_CLOSE, static_cast<WPARAM>(c.mode) << 16, 0);
        EXPECT_EQ(AlertLog().size(), c.asked ? 1u : 0u);
        EXPECT_EQ(IsWindow(window), !c.closed);
        EXPECT_EQ(result, c.closed ? 0 : 1);
        if (c.mode == kCloseDiscard && IsWindow(window)) {
            EXPECT_TRUE(IsIconic(window)) << "mode 2 restores nothing";
        }
        if (c.mode == kCloseAsk && IsWindow(window)) {
            EXPECT_FALSE(IsIconic(window)) << "other modes restore first";
        }
        // Called directly, mode 2 drops the changes without asking, unlike the same mode sent as a
        // message above. This clears away the cancelled cases before the next project is made.
        if (IsWindow(window)) closeProjectWindow(window, kCloseDiscard);
    }
}

TEST_F(ProjectWindowProcTest, TheCloseProjectMessageIsCheckedAgainstTheRegistry) {
    ProjectObject* kept = newProject("Kept");
    HWND keptWindow = open(kept, addLayout(kept, "Page"));
    ProjectObject* other = newProject("Other");
    HWND otherWindow = open(other, addLayout(other, "Page"));
    // The id is copied while the project is alive. By the last line of the test the project is
    // closed, and its pointer may no longer be read.
    const int32_t otherId = other->projectId;

    // Another project's id, or an id that names none, closes nothing.
    PostMessageA(keptWindow, kCloseProjectMessage, static_cast<WPARAM>(otherId), 0);
    PostMessageA(keptWindow, kCloseProjectMessage, static_cast<WPARAM>(otherId + 100), 0);
    // Posted messages wait in the queue until it is pumped. Checking the window before this would
    // pass even if the ids were not compared at all.
    PumpUntilIdle();
    EXPECT_TRUE(IsWindow(keptWindow));

    // The project's own id closes its window; with unsaved changes only after the question.
    kept->markProjectChanged();
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kAnswerDontSave; });
    postCloseToProjectWindows(kept);
    postCloseToProjectWindows(other);
    PumpUntilIdle();
    // Two projects close but just one question is logged: only the first was marked changed, and
    // the other closes silently.
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].alertId, kCloseDocumentAlert) << "the layout window's question";
    EXPECT_FALSE(IsWindow(keptWindow));
    EXPECT_FALSE(IsWindow(otherWindow));
    EXPECT_EQ(projectRegistry->projectById(otherId), nullptr);
}

// The message carries a window object's address in wParam. The receiving window has to find that
// address among the registered windows before it uses it, and must also see that both windows show
// the same project.
TEST_F(ProjectWindowProcTest, TransferTakesOnlyARegisteredWindowOfTheSameProject) {
    ProjectObject* project = newProject("Moves");
    const DocumentIndex first = addLayout(project, "First");
    const DocumentIndex second = addLayout(project, "Second");
    HWND a = open(project, first);
    HWND b = open(project, second);
    ProjectObject* stranger = newProject("Stranger");
    HWND c = open(stranger, addLayout(stranger, "Page"));

    // The address of a local integer is readable memory but belongs to no window object. With null
    // and a window of another project it makes three requests that must leave the first layout
    // shown.
    int32_t notAnObject = 0;
    SendMessageA(a, kTransferLayoutMessage, reinterpret_cast<WPARAM>(&notAnObject), 0);
    SendMessageA(a, kTransferLayoutMessage, 0, 0);
    SendMessageA(a, kTransferLayoutMessage, reinterpret_cast<WPARAM>(windowObjectOf(c)), 0);
    EXPECT_EQ(layoutWindowOf(a)->shownLayout(), first) << "nothing moved";

    SendMessageA(a, kTransferLayoutMessage, reinterpret_cast<WPARAM>(windowObjectOf(b)), 0);
    EXPECT_EQ(layoutWindowOf(a)->shownLayout(), second);
    EXPECT_EQ(currentDocumentIndex, second) << "the layout this window shows now is current";
}

TEST_F(ProjectWindowProcTest, TheCurrentDocumentAndTheActivationHandOver) {
    ProjectObject* project = newProject("Current");
    const DocumentIndex mine = addLayout(project, "Mine");
    const DocumentIndex theirs = addLayout(project, "Theirs");
    HWND window = open(project, theirs);
    // The window shows one layout while another is current. That difference is what makes a switch
    // left behind by the message handling visible.
    switchToDocumentIndex(mine);
    SendMessageA(window, WM_MOUSEMOVE, 0, 0);
    SendMessageA(window, WM_TIMER, 0, 0);
    EXPECT_EQ(currentDocumentIndex, mine) << "handling a message for the window changed nothing for good";

    // For WM_NCACTIVATE a wParam of 0 means that the window is being deactivated and 1 that it is
    // being activated.
    SendMessageA(window, WM_NCACTIVATE, 0, 0);
    EXPECT_EQ(pendingActivationIndex, theirs) << "deactivating leaves the window's document behind";
    SendMessageA(window, WM_NCACTIVATE, 1, 0);
    EXPECT_EQ(pendingActivationIndex, kNoDocument) << "the next activation takes it up";
    switchToDocumentIndex(theirs);
    SendMessageA(window, WM_NCACTIVATE, 0, 0);
    EXPECT_EQ(pendingActivationIndex, kNoDocument) << "the current document is not left behind";

    // The frame's menus run in the front window's layout and leave the current one as it
    // was, also when what they run throws.
    SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(window), 0);
    switchToDocumentIndex(mine);
    // Starts as kNoDocument, so a callback that was not run at all fails the comparison too.
    DocumentIndex seen = kNoDocument;
    // The current index carries kTemporarySwitchBit while such a switch lasts. It is masked off,
    // or the value would not equal the plain index of the layout.
    inFrontProjectDocument([&] { seen = static_cast<DocumentIndex>(currentDocumentIndex & ~kTemporarySwitchBit); });
    EXPECT_EQ(seen, theirs);
    EXPECT_EQ(currentDocumentIndex, mine);
    EXPECT_THROW(inFrontProjectDocument([] { throw std::runtime_error("a command failed"); }), std::runtime_error);
    EXPECT_EQ(currentDocumentIndex, mine) << "restored on the way out of a throw";

    // In a modal state a paint only validates the window.
    InvalidateRect(window, nullptr, false);
    shellModalState = 1;
    SendMessageA(window, WM_PAINT, 0, 0);
    SysRect update{};
    EXPECT_FALSE(GetUpdateRect(window, &update, false));

    // The hidden window is never shown.
    HWND hidden = open(project, mine, true);
    EXPECT_EQ(SendMessageA(hidden, WM_SHOWWINDOW, 1, 0), 0);
    shellModalState = 0;
}

}  // namespace

namespace {
// The labels of the window's layout tabs, in order.
LayoutTabBar* tabBarOf(HWND window);
std::vector<std::string> tabLabels(HWND window) {
    LayoutTabBar* bar = tabBarOf(window);
    std::vector<std::string> out;
    if (!bar) return out;
    // Tabs are numbered from 1 in the layout tab control, but TabControlLabel counts from 0: tab 1
    // is read as label 0.
    for (int16_t tab = 1; tab <= bar->tabControl()->tabCount(); ++tab)
        out.push_back(TabControlLabel(bar->tabControl()->tabWindow(), tab - 1));
    return out;
}
// Answers null if the window's layout window has no root pane. The window itself must be a project
// window, because its object is used unchecked.
LayoutTabBar* tabBarOf(HWND window) {
    ProjectPane* root = windowObjectOf(window)->layoutWindow().rootPane();
    return root ? root->tabBar() : nullptr;
}
}  // namespace

TEST_F(ProjectWindowProcTest, LayoutTabsFollowTheProjectAndShowTheLayoutChosen) {
    ProjectObject* project = newProject("Tabs");
    const DocumentIndex first = addLayout(project, "Cover");
    const DocumentIndex second = addLayout(project, "Inside & Out");
    HWND window = open(project, first);
    LayoutTabBar* bar = tabBarOf(window);
    ASSERT_NE(bar, nullptr);
    // A tab control takes a single ampersand as the mark of an underlined letter, so the label
    // doubles it to show one.
    EXPECT_EQ(tabLabels(window), (std::vector<std::string>{"Cover", "Inside && Out"}));
    EXPECT_EQ(bar->tabControl()->selectedTab(), 1);
    EXPECT_EQ(bar->tabControl()->imageCount(), 1) << "one icon for the one layout kind";

    // A tab clicked shows its layout in the window's frame.
    LayoutTabControl* tabs = bar->tabControl();
    // The point is in the tab control's own client area and must fall on the second tab. Where
    // that begins depends on the width of the first label, so a longer name than "Cover" could
    // move the click to the wrong tab.
    SendMessageA(tabs->tabWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(80, 5));
    EXPECT_EQ(tabs->selectedTab(), 2);
    EXPECT_EQ(windowObjectOf(window)->layoutWindow().shownLayout(), second);
    EXPECT_EQ(contentControlOf(windowObjectOf(window)->rootControl())->view(), record(second).layoutView);
    // And a layout shown otherwise selects its tab.
    showLayoutTab(windowObjectOf(window), first);
    EXPECT_EQ(tabs->selectedTab(), 1);

    // A layout added gets a tab; renamed, its tab's label follows.
    const DocumentIndex third = addLayout(project, "Back");
    EXPECT_EQ(tabLabels(window), (std::vector<std::string>{"Cover", "Inside && Out", "Back"}));
    setDocumentName(record(third), String("Back Cover"));
    EXPECT_EQ(tabLabels(window).back(), "Back Cover");
    // Hidden layouts lose their tabs, but the last tab stays.
    project->setLayoutVisible(&record(third), false);
    project->setLayoutVisible(&record(second), false);
    EXPECT_EQ(tabLabels(window), (std::vector<std::string>{"Cover"}));
    // Goes to the bar directly and not through the project, so the layout itself stays visible and
    // only the bar's own refusal to drop its last tab is tried.
    bar->layoutShownChanged(&record(first), false);
    EXPECT_EQ(tabLabels(window), (std::vector<std::string>{"Cover"})) << "the last tab is refused";
    project->setLayoutVisible(&record(second), true);
    EXPECT_EQ(tabLabels(window), (std::vector<std::string>{"Cover", "Inside && Out"}));
    // Removing the selected last tab selects the one before it and tells the listeners.
    tabs->selectTab(2);
    bar->removeLayoutTab(second);
    EXPECT_EQ(tabs->selectedTab(), 1);
    EXPECT_EQ(windowObjectOf(window)->layoutWindow().shownLayout(), first);
}

// All the scripted keys are due before the first one is handled. Each must therefore be judged by
// the modifiers held when it was typed, not by those held when the program gets to it.
TEST_F(ProjectWindowProcTest, AltQuoteTypedAheadStepsTheTabsByItsOwnModifiers) {
    ProjectObject* project = newProject("Keys");
    const DocumentIndex first = addLayout(project, "One");
    addLayout(project, "Two");
    addLayout(project, "Three");
    HWND window = open(project, first);
    LayoutTabControl* tabs = tabBarOf(window)->tabControl();
    ASSERT_EQ(tabs->selectedTab(), 1);
    // Keyboard input goes to the window that has the focus, so without this the scripted keys
    // would not reach the project window.
    SetFocus(window);
    ClockSetVirtual(true);
    PumpUntilIdle();
    // Alt-quote, a plain quote typed before it is handled, then Alt held alone: one step;
    // then Alt-Shift-quote (not the next-tab key) and Alt-quote again: one more.
    const uint32_t t = TickCountMillis() + 10;
    InputScriptSet({
        {t, {0, 0}, 0, kModAlt, {222}},
        {t + 1, {0, 0}, 0, 0, {}},
        {t + 2, {0, 0}, 0, 0, {222}},
        {t + 3, {0, 0}, 0, kModAlt, {}},
        {t + 4, {0, 0}, 0, kModAlt | kModShift, {222}},
        {t + 5, {0, 0}, 0, 0, {}},
        {t + 6, {0, 0}, 0, kModAlt, {222}},
        {t + 7, {0, 0}, 0, kModAlt, {}},
    });
    // The script runs from 10 to 17 milliseconds after the time read above, so a step of 20 makes
    // all eight entries due at once.
    ClockAdvanceMillis(20);
    PumpUntilIdle();
    // The first Alt-quote goes from tab 1 to 2 and the last one from 2 to 3. The plain quote and
    // Alt-Shift-quote must add nothing.
    EXPECT_EQ(tabs->selectedTab(), 3);
    InputScriptClear();
    ClockSetVirtual(false);
}
