// The layout window procedure: the close question against saves that succeed and fail,
// keys, scroll bars, the wheel and timers, and the state every message puts back.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "document/current_document.h"
#include "document/document_save.h"
#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/project_window_test_support.h"
#include "document/view_control.h"
#include "items/current_item.h"
#include "items/item_copy.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "modules/app_preferences.h"
#include "toolbox/interface_requests.h"
#include "toolbox/regions.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_messages.h"
#include "document/display_toggles.h"
#include "toolbox/ui/menu_bar.h"
#include "view/display_toggles_menu.h"
#include "view/layout_view_geometry.h"
#include "undo/undo_stack.h"
#include "view/layout_window_proc.h"
#include "view/view_selection.h"
#include "view/layout_content_control.h"
#include "view/layout_view_control.h"
#include "toolbox/ui/windows.h"
#include "view/view_cursor.h"
#include "document/ui/project_windows.h"
#include "document/ui/pages_palette.h"
#include "shell/project_window_object.h"
#include "items/text_box_item.h"
#include "document/document_model.h"
#include "text/editing/text_selection.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/box_stories.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"

namespace {

// Gives the view a 400 x 300 content area and, when asked, sends a message to the
// window from inside the paint (a nested send).
class AreaControl : public ViewControl {
public:
    void contentRect(IntRect* out) override { *out = {0, 0, 400, 300}; }
    // Runs once for each spread the paint hands over. The frame count is read before the nested
    // send, so it counts the frames of the paint alone; the document is read after the send
    // returns, so it shows what the nested message left current. Both fields are overwritten by
    // each later call and keep the last one's values.
    int32_t setPage(int32_t page) override {
        pages.push_back(page);
        if (nestedWindow) {
            depthInside = layoutMessageFrames().size();
            SendMessageA(nestedWindow, nestedMessage, 0, 0);
            documentInside = currentDocumentIndex;
        }
        return 0;
    }
    std::vector<int32_t> pages;
    // While this is 0 a paint sends nothing. A test that sets it puts it back to 0 once its paint
    // is done, or later paints of the window would send the message again.
    HWND nestedWindow = 0;
    uint32_t nestedMessage = WM_TIMER;
    size_t depthInside = 0;
    DocumentIndex documentInside = kNoDocument;
};

// One project with two layouts, its window showing the first. A test that closes the window sets
// view to null, because the view goes with the window and TearDown would otherwise reach into it.
class LayoutWindowProcTest : public WindowedProjectTest {
protected:
    void SetUp() override {
        WindowedProjectTest::SetUp();
        makeFrame();
        // The saver's counters are static and outlive a test, so each set-up starts them from no
        // saves and a successful result.
        CountingSaver::saves = 0;
        CountingSaver::result = 0;
        setProjectSaver(CountingSaver::save);
        programQuitting = 0;
        project = newProject("Brochure");
        layout = addLayout(project, "Page");
        other = addLayout(project, "Other");
        const uint8_t notHidden = 0;
        ProjectWindowObject* object = nullptr;
        window = openProjectWindow(project, &notHidden, nullptr, &object);
        object->layoutWindow().showLayout(layout);
        view = layoutViewOfWindow(window);
        ASSERT_NE(view, nullptr);
        // Five spreads of one row each give the positions the scroll tests expect: the last row
        // starts at rowHeight * 4, and the limit is rowHeight * 5 less the visible height.
        record(layout).settings.documentSpreadCount = 5;
        view->registerControl(&area);
        // With the stored scale at 0 first, the call below cannot find the scale already at its
        // target, so it always has a change to make.
        view->scale = 0;
        view->setViewScale(kFixedOne);
    }
    // The area control is a member of the fixture and is registered by address, so it leaves the
    // view before the base class takes the window down. The null test comes first: after a close
    // the view pointer has been cleared.
    void TearDown() override {
        if (view && IsWindow(window)) view->unregisterControl(&area);
        programQuitting = 0;
        InputScriptClear();
        WindowedProjectTest::TearDown();
    }
    ProjectObject* project = nullptr;
    DocumentIndex layout = kNoDocument, other = kNoDocument;
    HWND window = 0;
    LayoutView* view = nullptr;
    AreaControl area;
};

}  // namespace

// Each case answers the close question in one way and checks four outcomes together: the alerts,
// the number of saves, whether the window stands, and whether the quit goes on. A window that
// stays makes WM_CLOSE return 1, a closed one 0.
TEST_F(LayoutWindowProcTest, TheCloseQuestionNeverLosesAFailedSave) {
    struct Case { bool quitting; uint8_t flags; int16_t answer; int32_t saveResult; int32_t alert; bool closed;
                  bool stillQuitting; const char* why; };
    const Case cases[] = {
        {false, 0, kCloseAnswerSave, 0, kCloseDocumentAlert, true, false, "514 save: saved and closed"},
        {false, 0, kCloseAnswerSave, -34, kCloseDocumentAlert, false, false, "514 save fails: kept"},
        {false, 0, kCloseAnswerKeep, 0, kCloseDocumentAlert, false, false, "514 keep"},
        {false, 0, 3, 0, kCloseDocumentAlert, true, false, "514 don't save: closed unsaved"},
        {false, kInteractionTemplate, kCloseAnswerSave, -34, kCloseTemplateAlert, false, false, "515 save fails"},
        {false, kInteractionTemplate, 3, 0, kCloseTemplateAlert, true, false, "515 don't save"},
        {true, 0, kCloseAnswerSave, 0, kCloseWhileQuittingAlert, true, true, "546 save: the quit goes on"},
        {true, 0, kCloseAnswerSave, -34, kCloseWhileQuittingAlert, false, false,
         "546 save fails: the window stays and the quit stops"},
        {true, 0, kCloseAnswerKeep, 0, kCloseWhileQuittingAlert, false, false, "546 keep stops the quit"},
        {true, 0, 3, 0, kCloseWhileQuittingAlert, true, true, "546 don't save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The first pass uses the window the fixture made. Each pass ends with the base TearDown,
        // which takes that window away, so later passes build a new project and window here. This
        // also puts programQuitting and the saver's counters back.
        if (!IsWindow(window)) SetUp();
        AlertLogClear();
        // The responder returns the same answer to each alert of the pass, the message after a
        // failed save included. It holds a reference into the cases table, so it must not be
        // called after this test returns.
        AlertSetResponder([&c](const AlertRecord&) { return c.answer; });
        CountingSaver::saves = 0;
        CountingSaver::result = c.saveResult;
        programQuitting = c.quitting ? 1 : 0;
        record(layout).interactionFlags = c.flags;
        // A project that is not marked changed closes without a question, and the project is new
        // in each pass, so the mark is set every time.
        project->markProjectChanged();
        const LRESULT result = SendMessageA(window, WM_CLOSE, 0, 0);
        // The failed save adds its own alert after the question. With saveResult -34 the log holds
        // two entries, and the first is still the question checked below.
        ASSERT_EQ(AlertLog().size(), c.saveResult ? 2u : 1u) << "the question, and a failed save's message";
        EXPECT_EQ(AlertLog()[0].alertId, c.alert);
        EXPECT_NE(AlertLog()[0].text.find("Brochure"), std::string::npos);
        EXPECT_EQ(CountingSaver::saves, c.answer == kCloseAnswerSave ? 1 : 0);
        EXPECT_EQ(IsWindow(window), !c.closed);
        EXPECT_EQ(result, c.closed ? 0 : 1);
        // A quit survives a close that went through, saved or not. Keeping the window, by choice
        // or because the save failed, must clear the flag, or the program would go on quitting
        // with a document still open.
        EXPECT_EQ(programQuitting != 0, c.stillQuitting);
        if (!c.closed) {
            EXPECT_NE(projectRegistry->projectById(project->projectId), nullptr) << "the document stays open";
            // The window still stands here, so the control is taken out while its view exists, and
            // the project is then closed without a second question.
            view->unregisterControl(&area);
            closeProjectWindow(window, kCloseDiscard);
        } else {
            view = nullptr;
        }
        WindowedProjectTest::TearDown();
        view = nullptr;
    }
}

// An unchanged layout closes without asking; with the pages palette open its pane is
// redrawn first, once.
TEST_F(LayoutWindowProcTest, AnUnchangedDocumentClosesWithoutAsking) {
    // The palette records that it is open in the application preferences. A handle of the test's
    // own takes their place, so the shared preferences are not changed and can be put back at the
    // end.
    const Handle savedPreferences = appPreferences();
    const Handle preferences = HandleNewClear(kAppPreferencesSize);
    setAppPreferences(preferences);
    ASSERT_EQ(showPagesPalette(), 0);
    // The refresh counter runs on across tests, so the check compares it with its value from just
    // before the close.
    const int32_t redraws = pagesPaletteRefreshCount();
    AlertLogClear();
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, static_cast<WPARAM>(2) << 16, 0), 0);
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(pagesPaletteRefreshCount(), redraws + 1);
    view = nullptr;
    EXPECT_EQ(hidePagesPalette(), 0);
    setAppPreferences(savedPreferences);
    HandleDispose(preferences);
}

// The state made current belongs to the second layout, which the window does not show. The
// procedure has to switch to its own document to do its work, so a message that forgot to switch
// back would leave the wrong index, item or port.
TEST_F(LayoutWindowProcTest, EveryMessagePutsBackDocumentItemAndPort) {
    ClockSetVirtual(true);
    ItemObject item(0, record(other).documentId);
    switchToDocumentIndex(other);
    storeCurrentItem(&item);
    DrawingPort* port = PortCurrent();
    struct Message { uint32_t message; WPARAM w; LPARAM l; uint8_t modifiers; const char* why; };
    const Message messages[] = {
        {WM_KEYDOWN, 34, 0, 0, "Page Down"},
        {WM_KEYDOWN, 34, 0, kModShift, "Shift Page Down"},
        {WM_KEYDOWN, 33, 0, kModControl, "Control Page Up"},
        {WM_KEYDOWN, 34, 0, kModAlt, "Alt Page Down"},
        {WM_KEYDOWN, VK_LEFT, 0, 0, "an arrow"},
        {WM_CHAR, 'a', 0, 0, "a character"},
        {WM_SYSKEYUP, VK_MENU, 0, kModAlt, "releasing Alt"},
        {WM_VSCROLL, 1, 0, 0, "line down"},
        {WM_VSCROLL, 3, 0, 0, "page down"},
        {WM_VSCROLL, 8, 0, 0, "end of scroll"},
        {WM_HSCROLL, 0, 0, 0, "line left"},
        {WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16) | MK_CONTROL, 0, kModControl,
         "the wheel with Control"},
        {WM_TIMER, 1, 0, 0, "a timer"},
        {WM_NCACTIVATE, 1, 0, 0, "activation"},
        {WM_NCACTIVATE, 0, 0, 0, "deactivation"},
        {WM_PAINT, 0, 0, 0, "a paint"},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.why);
        // The message carries a key code but no modifiers. The procedure reads those from the
        // input state, so a scripted event holds them down for the length of the send.
        InputEvent held;
        held.modifiers = m.modifiers;
        InputScriptSet({held});
        SendMessageA(window, m.message, m.w, m.l);
        EXPECT_EQ(currentDocumentIndex, other);
        EXPECT_EQ(currentItem(), &item);
        EXPECT_EQ(PortCurrent(), port);
        // Each message pushes a frame with the state to put back. An empty stack after the send
        // shows that the frame was popped on that message's path too.
        EXPECT_TRUE(layoutMessageFrames().empty());
    }
    // A message sent while the paint is under way: two frames, and the paint's document
    // is current again after it.
    area.nestedWindow = window;
    // A paint with nothing invalid would have no spread to draw, and the nested send happens from
    // inside the drawing of one.
    InvalidateRect(window, nullptr, false);
    SendMessageA(window, WM_PAINT, 0, 0);
    // The depth was read before the nested WM_TIMER was sent, so the one frame is the paint's. The
    // timer's own frame came on top of it and was gone again when the send returned.
    EXPECT_EQ(area.depthInside, 1u);
    EXPECT_EQ(area.documentInside, layout) << "the nested message put back the paint's document";
    EXPECT_EQ(currentDocumentIndex, other);
    EXPECT_EQ(currentItem(), &item);
    area.nestedWindow = 0;
    // The item lives on this test's stack, so the global pointer to it is cleared before the test
    // ends.
    storeCurrentItem(nullptr);
    ClockSetVirtual(false);
}

TEST_F(LayoutWindowProcTest, PageKeysScrollBarsAndTheWheel) {
    giveSpreads(record(layout), {1}, {1, 1, 1, 1, 1});  // the page keys go by page
    const int32_t pitch = view->rowHeight;
    // Sends one key press with the given modifiers held in the scripted input, and expects the
    // procedure to return 0, meaning that it handled the key.
    auto key = [this](uint32_t k, uint8_t modifiers) {
        InputEvent held;
        held.modifiers = modifiers;
        InputScriptSet({held});
        EXPECT_EQ(SendMessageA(window, WM_KEYDOWN, k, 0), 0);
    };
    // The last of five rows starts at four times the pitch. From there Shift with Page Down has no
    // next page to go to.
    key(34, kModControl);
    EXPECT_EQ(view->verticalScroll, pitch * 4) << "Control: the last page";
    key(34, kModShift);
    EXPECT_EQ(view->verticalScroll, pitch * 4) << "Shift on the last page stays on it";
    key(33, kModShift);
    EXPECT_EQ(view->verticalScroll, pitch * 3);
    key(33, kModControl);
    EXPECT_EQ(view->verticalScroll, 0);
    // Alt moves by one whole row: from 0 to the pitch, then back to 0. The second Page Up starts
    // at 0 and must not leave a negative position.
    key(34, kModAlt);
    EXPECT_EQ(view->verticalScroll, pitch);
    key(33, kModAlt);
    key(33, kModAlt);
    EXPECT_EQ(view->verticalScroll, 0) << "not above the top";
    // The window's content control answers the visible area: the window's client height.
    const IntRect shown = viewVisibleRect(*view);
    const int32_t screen = shown.bottom - shown.top;
    // The page step is the visible height less 15, so a height above 16 keeps it at 2 or more and
    // the step can be told from no movement at all.
    ASSERT_GT(screen, 16);
    resetArrowSteps();
    key(34, 0);
    const int32_t page = screen - 15;
    EXPECT_EQ(view->verticalScroll, page) << "one screen less 15 pixels";
    InputScriptClear();

    const int32_t limit = verticalScrollLimitOf(*view);
    // At the limit the bottom of the fifth row meets the bottom of the window, so the view cannot
    // scroll into empty space below the last spread.
    EXPECT_EQ(limit, pitch * 5 - screen);
    struct Case { WPARAM code; int32_t want; const char* why; };
    // The cases run in order, each from the position the one before it left. If the visible height
    // were 300, Page Down would have left the view at 285: line up gives 269, line down 285, page
    // up 0 and page down 285. The thumb position comes from the high word of wParam, and the end
    // of a scroll leaves it where it is.
    const Case cases[] = {
        {0, page - 16, "line up"}, {1, page, "line down"}, {2, 0, "page up"}, {3, page, "page down"},
        {7, limit, "bottom"}, {1, limit, "held at the limit"}, {6, 0, "top"}, {0, 0, "held at 0"},
        {(static_cast<WPARAM>(500) << 16) | 4, 500, "thumb position"}, {8, 500, "end of scroll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SendMessageA(window, WM_VSCROLL, c.code, 0), 0);
        EXPECT_EQ(view->verticalScroll, c.want);
    }

    // The third value is the step the wheel takes below: 0x10000 + 0x8000 = 0x18000, which is 1.5
    // in 16.16 fixed point.
    const ZoomSettings zoom{0x40000, 0x4000, 0x8000};
    zoomSettings = &zoom;
    // The wheel's distance sits in the high word of wParam and the keys held sit in the low word,
    // so the key flags can be added to this value.
    const WPARAM up = static_cast<WPARAM>(120) << 16;
    EXPECT_EQ(SendMessageA(window, WM_MOUSEWHEEL, up, 0), 1) << "without Control it is consumed";
    EXPECT_EQ(view->scale, kFixedOne);
    EXPECT_EQ(SendMessageA(window, WM_MOUSEWHEEL, up | MK_CONTROL | MK_SHIFT, 0), 1);
    EXPECT_EQ(view->scale, kFixedOne) << "Shift: ignored";
    EXPECT_EQ(SendMessageA(window, WM_MOUSEWHEEL, up | MK_CONTROL, 0), 1);
    EXPECT_EQ(view->scale, 0x18000);
    // The distance goes through uint16_t first. Converted straight to a wider unsigned type, -120
    // would carry its sign into the bits above the high word.
    const WPARAM down = static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16;
    SendMessageA(window, WM_MOUSEWHEEL, down | MK_CONTROL, 0);
    EXPECT_EQ(view->scale, kFixedOne);
    // The point under the mouse stays under it.
    view->horizontalScrollLimit = view->verticalScrollLimit = 100000;
    // The limits just set lie far beyond these positions, so what is checked below is the
    // arithmetic of the zoom and not a clamp.
    view->horizontalScroll = 100, view->verticalScroll = 200;
    SysPoint mouse{shown.left + 40, shown.top + 20};
    // WM_MOUSEWHEEL gives the mouse in screen coordinates, unlike the other mouse messages, so the
    // point is converted before it is packed.
    ClientToScreen(window, &mouse);
    // Each coordinate is cut to 16 bits before the two are joined. A negative x, as on a monitor
    // left of the main one, would otherwise set the bits of y as well.
    const auto at = static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(mouse.y)) << 16) |
                                        static_cast<uint16_t>(mouse.x));
    SendMessageA(window, WM_MOUSEWHEEL, up | MK_CONTROL, at);
    EXPECT_EQ(view->scale, 0x18000);
    // The document point under the mouse is scroll plus mouse offset, and it grows with the scale.
    // Across, (100 + 40) * 1.5 - 40 = 170; down, (200 + 20) * 1.5 - 20 = 310.
    EXPECT_EQ(view->horizontalScroll, (100 + 40) * 3 / 2 - 40);
    EXPECT_EQ(view->verticalScroll, (200 + 20) * 3 / 2 - 20);
    // The way back undoes both: (170 + 40) / 1.5 - 40 = 100 and (310 + 20) / 1.5 - 20 = 200, so
    // zooming in and out at one point does not make the view drift.
    SendMessageA(window, WM_MOUSEWHEEL, down | MK_CONTROL, at);
    EXPECT_EQ(view->horizontalScroll, 100);
    EXPECT_EQ(view->verticalScroll, 200);
    // The global points at a local of this test, so it is cleared before that local goes.
    zoomSettings = nullptr;

    EXPECT_EQ(SendMessageA(window, WM_SYSKEYUP, VK_MENU, 0), 0) << "releasing Alt opens no menu";
}

TEST_F(LayoutWindowProcTest, OutputInProgressLeavesTheWindowAlone) {
    // The scope makes PostScript the drawing target until the test returns. Messages that reach
    // the window meanwhile must not draw into that output.
    DrawingTargetScope target(kDrawPostScript);
    InvalidateRect(window, nullptr, false);
    SendMessageA(window, WM_PAINT, 0, 0);
    SysRect update{};
    // The skipped paint still has to validate the window. Windows keeps producing WM_PAINT for as
    // long as an update region is left, so the message loop would never come to rest.
    EXPECT_FALSE(GetUpdateRect(window, &update, false)) << "validated";
    EXPECT_TRUE(area.pages.empty()) << "no spread was painted";
    const int32_t before = view->verticalScroll;
    SendMessageA(window, WM_VSCROLL, 1, 0);
    EXPECT_EQ(view->verticalScroll, before);
}

TEST_F(LayoutWindowProcTest, APaintRunsOverTheVisibleSpreadsAndKeepsTheClip) {
    // The view starts 100 above the second row, so the end of the first spread and the beginning
    // of the second are both visible and the paint has two spreads to go through.
    view->verticalScroll = view->rowHeight - 100;
    DrawingPort* port = windowObjectOf(window)->port();
    // ClipSet takes no port and acts on the current one, so the window's own port is made current
    // before the clip is set.
    PortSetCurrent(port);
    HRGN clip = CreateRectRgn(3, 4, 50, 60);
    ClipSet(clip);
    InvalidateRect(window, nullptr, false);
    SendMessageA(window, WM_PAINT, 0, 0);
    EXPECT_EQ(area.pages, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(pagePaintInProgress, 0);
    EXPECT_EQ(PortCurrent(), port);
    // ClipGet fills a region that already exists, so an empty one is made for it. The comparison
    // is by shape, and the test deletes both regions itself.
    HRGN after = CreateRectRgn(0, 0, 0, 0);
    ClipGet(after);
    EXPECT_TRUE(EqualRgn(after, clip)) << "the paint put the clip back";
    DeleteObject(after);
    DeleteObject(clip);
    PortSetCurrent(nullptr);
}

TEST_F(LayoutWindowProcTest, InvalidatingTheDocumentsViewsRedrawsItsWindow) {
    struct CountingControl : ViewControl {
        void invalidateAll() override { ++count; }
        int count = 0;
    } counter;
    // The counter is a local registered by address, so it has to be unregistered before the test
    // returns.
    view->registerControl(&counter);
    // The invalidator and the window context are program-wide. Both earlier values are kept here
    // and put back at the end, so later tests do not run with this wiring.
    DocumentViewsInvalidator previous = setDocumentViewsInvalidator(invalidateLayoutViewsOf);
    ProjectWindowContext* previousWindows = installedProjectWindowContext();
    installProjectWindowContext();  // the view of a layout is the one its window shows
    // Clearing the update region first means that a region found afterwards can only come from the
    // invalidation under test.
    ValidateRect(window, nullptr);
    InvalidateDocumentViews(layout, 1);
    EXPECT_EQ(counter.count, 1);
    SysRect update{};
    EXPECT_TRUE(GetUpdateRect(window, &update, false)) << "the window will be painted";
    InvalidateDocumentViews(other, 1);  // a layout no window shows
    EXPECT_EQ(counter.count, 1);
    // -1 stands for every open layout, not only the current one.
    switchToDocumentIndex(other);
    ValidateRect(window, nullptr);
    InvalidateDocumentViews(-1, 0);
    EXPECT_EQ(counter.count, 2);
    EXPECT_TRUE(GetUpdateRect(window, &update, false));
    setDocumentViewsInvalidator(previous);
    setProjectWindowContext(previousWindows);
    view->unregisterControl(&counter);
}

namespace {
// Collects the dx and dy of each move the hook is asked about. It is global because the handler is
// a plain function, and each case clears it.
std::vector<std::pair<Fixed, Fixed>> gMoves;
int32_t recordAndRefuseMove(void* block) {
    auto* b = static_cast<MoveHookBlock*>(block);
    gMoves.push_back({b->dx, b->dy});
    // The veto stops the move after the step has been recorded, so the item stays put and each
    // case starts from the same place.
    b->veto = 1;  // nothing needs to move: the step is what is checked
    return 0;
}
}  // namespace

// The step is read from the hook that is asked before an item moves. A case that expects no move
// therefore checks that the hook was not even called.
TEST_F(LayoutWindowProcTest, ArrowKeysNudgeTheCurrentItemByTheStep) {
    ItemObject item(0, record(layout).documentId);
    view->setCurrentItem(&item);
    registerHookHandler(kHookItemMoving, recordAndRefuseMove, kHookModeInTurn, kHookPriorityProgram, nullptr);
    struct Case { WPARAM key; uint8_t modifiers; int16_t anchor; bool moves; Fixed dx, dy; bool beeps; const char* why; };
    // The steps are 16.16 fixed point: one point is 0x10000, and a tenth is 65536 / 10 = 6553
    // after integer division. Left and up are negative. Control and Shift cancel silently, while
    // an anchored item refuses with a beep.
    const Case cases[] = {
        {VK_RIGHT, 0, 0, true, kFixedOne, 0, false, "right by the step (1 point without a preference)"},
        {VK_UP, 0, 0, true, 0, -kFixedOne, false, "up"},
        {VK_LEFT, kModAlt, 0, true, -(kFixedOne / 10), 0, false, "Alt: a tenth"},
        {VK_DOWN, kModControl, 0, false, 0, 0, false, "Control cancels"},
        {VK_DOWN, kModShift, 0, false, 0, 0, false, "Shift cancels"},
        {VK_RIGHT, 0, 1, false, 0, 0, true, "an anchored item beeps and stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        gMoves.clear();
        AlertLogClear();
        item.anchorNumber = c.anchor;
        InputEvent held;
        held.modifiers = c.modifiers;
        InputScriptSet({held});
        SendMessageA(window, WM_KEYDOWN, c.key, 0);
        ASSERT_EQ(gMoves.size(), c.moves ? 1u : 0u);
        if (c.moves) {
            EXPECT_EQ(gMoves[0].first, c.dx);
            EXPECT_EQ(gMoves[0].second, c.dy);
        }
        bool beeped = false;
        for (const AlertRecord& a : AlertLog()) beeped |= a.kind == AlertKind::beep;
        EXPECT_EQ(beeped, c.beeps);
    }
    // The view and the global each hold a pointer to the local item, so both are cleared.
    view->setCurrentItem(nullptr);
    storeCurrentItem(nullptr);
}

TEST_F(LayoutWindowProcTest, AMenuChoiceOfADisplayToggleReachesItThroughTheCommandChain) {
    startHookBus();
    MenuBarReset();
    DisplayToggles& t = DisplayToggles::instance();
    installDisplayHooks();
    HookParameterBlock plain{};
    // The toggles get their command numbers while the menus are being built, so the display hooks
    // must be installed before this call and the numbers read after it.
    callHookHandlers(kHookAllModules, kHookBuildMenus, &plain, 0, nullptr);
    const uint16_t toggle4 = t.toggleCommandIds[4];
    ASSERT_GE(toggle4, 0x8000) << "the program numbers its own items above the fixed ones";
    const uint8_t before = displayToggle(4);
    EXPECT_EQ(SendMessageA(window, WM_COMMAND, toggle4, 0), 0);
    EXPECT_NE(displayToggle(4), before) << "the menu choice went through runCommand to hook 618";
    // The same command again turns the toggle back, which checks the other direction and leaves
    // the display state as the test found it.
    SendMessageA(window, WM_COMMAND, toggle4, 0);
    EXPECT_EQ(displayToggle(4), before);
    // The toggles are a single shared instance. Its menu numbers are dropped together with the
    // menu bar they belong to, so no stale number is left for a later test.
    t.submenu = 0;
    t.submenuCommandId = 0;
    t.toggleCommandIds.clear();
    MenuBarReset();
}

namespace {
// Stands for a module that fails in the middle of a nudge, after the undo group has been opened.
int32_t throwOnMove(void*) { throw std::runtime_error("a module failed"); }
}  // namespace

// The system calls the window procedure, and a C++ exception must not unwind through the system's
// frames. The procedure has to catch it, show it as an error alert and still leave the undo state
// balanced.
TEST_F(LayoutWindowProcTest, AnErrorThrownWhileAKeyIsHandledStaysInTheWindow) {
    ItemObject item(0, record(layout).documentId);
    switchToDocumentIndex(layout);
    view->setCurrentItem(&item);
    storeCurrentItem(&item);
    uint16_t handle = 0;
    registerHookHandler(kHookItemMoving, throwOnMove, kHookModeInTurn, kHookPriorityProgram, &handle);
    AlertLogClear();
    EXPECT_NO_THROW(SendMessageA(window, WM_KEYDOWN, VK_RIGHT, 0));
    bool shown = false;
    for (const AlertRecord& a : AlertLog()) shown |= a.kind == AlertKind::error;
    EXPECT_TRUE(shown) << "the error is shown";
    // A group left open would take in every later edit, so a depth of 0 matters as much as the
    // alert.
    EXPECT_EQ(undoNestingDepth(), 0) << "the nudge's undo group was closed";
    // The handler throws on each move it is asked about, so it is taken out by its handle before
    // other tests run.
    unregisterHookHandler(kHookItemMoving, handle);
    view->setCurrentItem(nullptr);
    storeCurrentItem(nullptr);
}

// Positions are 32-bit and the limits are set to the largest value. Near that end a plain addition
// overflows: 2147483642 + 16 does not fit in an int32_t. The step has to be clamped without ever
// forming such a sum.
TEST_F(LayoutWindowProcTest, ScrollingAtTheLargestPositionsNeverWraps) {
    view->verticalScrollLimit = INT32_MAX;
    view->horizontalScrollLimit = INT32_MAX;
    struct Case { uint32_t message; WPARAM code; uint8_t modifiers; bool vertical; const char* why; };
    const Case cases[] = {
        {WM_VSCROLL, 1, 0, true, "line down"},
        {WM_VSCROLL, 3, 0, true, "page down"},
        {WM_VSCROLL, 7, 0, true, "bottom"},
        {WM_KEYDOWN, 34, kModAlt, true, "Alt Page Down"},
        {WM_KEYDOWN, 34, 0, true, "Page Down"},
        {WM_HSCROLL, 1, 0, false, "line right"},
        {WM_HSCROLL, 3, 0, false, "page right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both positions are set in each pass, because a case moves one of the axes and the check
        // reads whichever one it names.
        view->verticalScroll = INT32_MAX - 5;
        view->horizontalScroll = INT32_MAX - 5;
        InputEvent held;
        held.modifiers = c.modifiers;
        InputScriptSet({held});
        SendMessageA(window, c.message, c.code, 0);
        EXPECT_EQ(c.vertical ? view->verticalScroll : view->horizontalScroll, INT32_MAX) << "held at the limit";
    }
    InputScriptClear();
    view->verticalScroll = 0;
    // The thumb's position is an unsigned 16-bit value. Read as a signed one, 40000 would become
    // 40000 - 65536 = -25536 and the view would jump to the top.
    SendMessageA(window, WM_VSCROLL, (static_cast<WPARAM>(40000) << 16) | 4, 0);
    EXPECT_EQ(view->verticalScroll, 40000) << "a thumb past 32767 is not a negative position";
    // Up from a position below 0 (a stored view) comes to 0, not past it.
    view->verticalScroll = INT32_MIN + 3;
    // One line up from INT32_MIN + 3 would pass the lower end of the type. The position has to be
    // brought to 0 without that subtraction overflowing.
    SendMessageA(window, WM_VSCROLL, 0, 0);
    EXPECT_EQ(view->verticalScroll, 0);
}

// A thumb released on a scroll bar moves the view and then refreshes every view of the
// current document, another view of it too; the other codes refresh nothing.
TEST_F(LayoutWindowProcTest, AThumbReleasedRefreshesTheViewsOfTheCurrentDocument) {
    // A second view of the same document that no window shows. It is put among the document's
    // listeners by hand, so it has to be taken out again before it goes out of scope. The name
    // hides the fixture's second layout.
    LayoutView other(view->document()->documentId);
    view->document()->listeners.insert(&other);
    // The limit lies above the thumb positions used here, so 300 arrives unclamped.
    view->verticalScrollLimit = 1000;
    struct Case {
        WPARAM wParam;
        int32_t position, refreshes;
        const char* why;
    } const cases[] = {
        {(WPARAM{300} << 16) | 4, 300, 1, "thumb position"},
        {(WPARAM{500} << 16) | 5, 0, 0, "thumb track"},
        {1, 0, 0, "line down: the arrow's own drawing"},
        {8, 0, 0, "end of scroll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view->verticalScroll = 0;
        // The counters keep growing from case to case, so each case compares them with their
        // values before its own message.
        const int32_t mine = view->refreshCount(), theirs = other.refreshCount();
        SendMessageA(window, WM_VSCROLL, c.wParam, 0);
        if (c.position) {
            EXPECT_EQ(view->verticalScroll, c.position);
        }
        EXPECT_EQ(view->refreshCount() - mine, c.refreshes);
        EXPECT_EQ(other.refreshCount() - theirs, c.refreshes);
    }
    view->document()->listeners.erase(&other);
    view->verticalScroll = 0;
}

// Closing a window in the background must not disturb the one being worked in: document, item and
// port all belong to the second window while the first is closed.
TEST_F(LayoutWindowProcTest, ClosingPutsBackTheStateOfAnotherWindow) {
    ProjectObject* second = newProject("Leaflet");
    const DocumentIndex secondLayout = addLayout(second, "Cover");
    const uint8_t notHidden = 0;
    ProjectWindowObject* object = nullptr;
    DrawingPort* secondPort = nullptr;
    HWND secondWindow = openProjectWindow(second, &notHidden, &secondPort, &object);
    object->layoutWindow().showLayout(secondLayout);
    ItemObject item(0, record(secondLayout).documentId);
    // The index, the item and the port are set as one state of the second window, since the
    // closing message saves and puts back all three.
    switchToDocumentIndex(secondLayout);
    storeCurrentItem(&item);
    PortSetCurrent(secondPort);
    view->unregisterControl(&area);
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
    ASSERT_FALSE(IsWindow(window));
    view = nullptr;
    EXPECT_EQ(currentDocumentIndex, secondLayout);
    EXPECT_EQ(currentItem(), &item);
    EXPECT_EQ(PortCurrent(), secondPort);
    EXPECT_TRUE(layoutMessageFrames().empty());
    storeCurrentItem(nullptr);

    // Closing the window whose document and port were current leaves none of them current.
    switchToDocumentIndex(secondLayout);
    PortSetCurrent(secondPort);
    EXPECT_EQ(SendMessageA(secondWindow, WM_CLOSE, 0, 0), 0);
    ASSERT_FALSE(IsWindow(secondWindow));
    // The saved index names a document that the close has just taken away. Putting it back would
    // leave a dead document current, so the procedure ends with none.
    EXPECT_EQ(currentDocumentIndex, kNoDocument);
    EXPECT_NE(PortCurrent(), secondPort) << "no port of a destroyed window stays current";
}

// The paint goes on using the view after a spread is drawn. A WM_CLOSE that arrives from inside it
// is therefore put off until the paint has ended, and the message loop delivers it afterwards.
TEST_F(LayoutWindowProcTest, AWindowClosedDuringItsPaintClosesAfterIt) {
    view->verticalScroll = view->rowHeight - 100;  // two spreads to paint
    // Starting with no document and no item current, the values checked at the end show that the
    // delayed close restored this state and brought back nothing from the window.
    switchToDocumentIndex(kNoDocument);
    storeCurrentItem(nullptr);
    DrawingPort* port = windowObjectOf(window)->port();
    PortSetCurrent(port);
    // The control sends WM_CLOSE to the window that is painting, once for each of the two spreads,
    // so the second request meets a close that is already waiting.
    area.nestedWindow = window;
    area.nestedMessage = WM_CLOSE;
    InvalidateRect(window, nullptr, false);
    SendMessageA(window, WM_PAINT, 0, 0);
    area.nestedWindow = 0;
    ASSERT_TRUE(IsWindow(window)) << "the paint ends first";
    // The second spread was painted after the first close request, so the request did not cut the
    // paint short.
    EXPECT_EQ(area.pages, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(pagePaintInProgress, 0);
    EXPECT_EQ(PortCurrent(), port);
    // With no port current before the pump, the null found after it shows that the close did not
    // leave the destroyed window's port behind.
    PortSetCurrent(nullptr);
    // The pump below destroys the window and its view, so the control is unregistered while there
    // is still a view to take it from.
    view->unregisterControl(&area);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindow(window)) << "then the close that waited";
    EXPECT_EQ(currentDocumentIndex, kNoDocument);
    EXPECT_EQ(PortCurrent(), nullptr);
    EXPECT_TRUE(layoutMessageFrames().empty());
    view = nullptr;
}

TEST_F(LayoutWindowProcTest, ProjectWindowsRunTheLayoutProcedure) {
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_WNDPROC), reinterpret_cast<intptr_t>(&layoutWindowProc));
}

TEST_F(LayoutWindowProcTest, ALetterKeyDownGoesOnWithoutABeep) {
    ItemObject item(0, record(layout).documentId);
    storeCurrentItem(&item);
    view->setCurrentItem(&item);
    AlertLogClear();
    SendMessageA(window, WM_KEYDOWN, 'A', 0);
    SendMessageA(window, WM_CHAR, 'a', 0);
    EXPECT_TRUE(AlertLog().empty()) << "typing a letter with an item tool does not beep";
    // The key just after Delete, code 47, is not one of the layout's keys, so it too passes
    // without a beep.
    SendMessageA(window, WM_KEYDOWN, VK_DELETE + 1, 0);
    EXPECT_TRUE(AlertLog().empty());
    SendMessageA(window, WM_KEYDOWN, 35, 0);  // End: a layout key nothing handles
    // The log has not been cleared since the first letter, so the single entry also shows that
    // none of the earlier keys beeped.
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].kind, AlertKind::beep);
    view->setCurrentItem(nullptr);
    storeCurrentItem(nullptr);
}

namespace {
// What the two hook handlers below were told, as object references, and the answer the key handler
// is to give. Each case resets it before its message is sent.
struct ModuleItemHeard {
    std::vector<uint32_t> keyItems, timerItems;
    uint8_t take = 0;
};
ModuleItemHeard gHeard;
// Stands for a module that is offered a key. It notes the item, checks that the reserved words
// arrive as 0, and answers through taken: a nonzero value stops the procedure from beeping.
int32_t hearsTheKey(void* block) {
    auto* b = static_cast<ModuleItemKeyBlock*>(block);
    gHeard.keyItems.push_back(b->item);
    EXPECT_EQ(b->reserved[0] | b->reserved[1], 0u);
    b->taken = gHeard.take;
    return 0;
}
// Receives the timer for a module's item. It has no answer to give and checks that the unused
// words of the block are 0.
int32_t hearsTheTimer(void* block) {
    auto* b = static_cast<ItemSelectionHookBlock*>(block);
    gHeard.timerItems.push_back(b->item);
    EXPECT_EQ(b->reserved[0] | b->reserved[1] | b->more[0] | b->more[1] | b->more[2], 0u);
    return 0;
}
bool beeped() {
    for (const AlertRecord& a : AlertLog())
        if (a.kind == AlertKind::beep) return true;
    return false;
}
}  // namespace

// Hook 117 offers keys and hook 114 tells of the timer. With the content tool a key goes to the
// module first, and it beeps if nobody takes it, whether because the module declined, none is
// registered or the item is of another kind.
TEST_F(LayoutWindowProcTest, AModulesItemHearsTheTimerAndTakesTheKeysOfTheContentTool) {
    startHookBus();
    ItemObject moduleItem(kItemLine, record(layout).documentId);
    ItemObject plainItem(kItemPlain, record(layout).documentId);
    const uint32_t ref = ObjectRefOf(&moduleItem);
    const int16_t savedTool = currentTool;
    uint16_t keyHandle = 0, timerHandle = 0;
    struct Case { ItemObject* item; int16_t tool; bool handlers; uint8_t take; uint32_t message; WPARAM key;
                  size_t keysHeard; bool beeps; const char* why; };
    const Case cases[] = {
        {&moduleItem, kContentTool, true, 1, WM_CHAR, 'a', 1, false, "a character the module takes"},
        {&moduleItem, kContentTool, true, 0, WM_CHAR, 'a', 1, true, "a character the module leaves beeps"},
        {&moduleItem, kContentTool, true, 1, WM_KEYDOWN, VK_RIGHT, 1, false, "an arrow the module takes"},
        {&moduleItem, kContentTool, true, 0, WM_KEYDOWN, VK_RIGHT, 1, true, "an arrow the module leaves beeps"},
        {&moduleItem, kContentTool, false, 0, WM_KEYDOWN, VK_RIGHT, 0, true, "no module: the arrow beeps"},
        {&plainItem, kContentTool, true, 1, WM_KEYDOWN, VK_RIGHT, 0, true, "another kind is not offered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Handlers are registered and removed within each pass, so the case without a module meets
        // none left over from the pass before.
        if (c.handlers) {
            registerHookHandler(117, hearsTheKey, kHookModeInTurn, kHookPriorityProgram, &keyHandle);
            registerHookHandler(114, hearsTheTimer, kHookModeInTurn, kHookPriorityProgram, &timerHandle);
        }
        // The reset also clears take, so the answer for this case has to be set after it.
        gHeard = {};
        gHeard.take = c.take;
        currentTool = c.tool;
        switchToDocumentIndex(layout);
        view->setCurrentItem(c.item);
        storeCurrentItem(c.item);
        AlertLogClear();
        SendMessageA(window, c.message, c.key, 0);
        ASSERT_EQ(gHeard.keyItems.size(), c.keysHeard);
        if (c.keysHeard) {
            EXPECT_EQ(gHeard.keyItems[0], ref);
        }
        EXPECT_EQ(beeped(), c.beeps);
        EXPECT_EQ(currentItem(), c.item) << "the item stays current";
        // The timer reaches the module's item, whatever the tool, and no other kind.
        SendMessageA(window, WM_TIMER, 1, 0);
        // The case's tool and its answer to keys play no part here: a handler has to be registered
        // and the current item has to be the module's.
        const bool timerHeard = c.handlers && c.item == &moduleItem;
        ASSERT_EQ(gHeard.timerItems.size(), timerHeard ? 1u : 0u);
        if (timerHeard) {
            EXPECT_EQ(gHeard.timerItems[0], ref);
        }
        if (c.handlers) {
            unregisterHookHandler(117, keyHandle);
            unregisterHookHandler(114, timerHandle);
        }
    }
    // With an item tool the module's item moves by the arrows instead; it hears no key.
    registerHookHandler(117, hearsTheKey, kHookModeInTurn, kHookPriorityProgram, &keyHandle);
    gHeard = {};
    currentTool = 0;
    storeCurrentItem(&moduleItem);
    SendMessageA(window, WM_CHAR, 'a', 0);
    // A character is offered to the module with the content tool, so with tool 0 the registered
    // handler hears nothing.
    EXPECT_TRUE(gHeard.keyItems.empty());
    unregisterHookHandler(117, keyHandle);
    currentTool = savedTool;
    view->setCurrentItem(nullptr);
    storeCurrentItem(nullptr);
}

// The window runs its own timer from the moment it is made: a module's item hears it
// about ten times a second while the program waits, and no more once the window is gone.
TEST_F(LayoutWindowProcTest, TheWindowsOwnTimerRunsWhileTheProgramWaits) {
    startHookBus();
    ItemObject moduleItem(kItemLine, record(layout).documentId);
    uint16_t timerHandle = 0;
    registerHookHandler(114, hearsTheTimer, kHookModeInTurn, kHookPriorityProgram, &timerHandle);
    gHeard = {};
    switchToDocumentIndex(layout);
    view->setCurrentItem(&moduleItem);
    storeCurrentItem(&moduleItem);
    // From here time advances only as the pump moves it, so the number of timer messages does not
    // depend on how fast the machine is.
    ClockSetVirtual(true);
    // The timer was set on the real clock, at whatever time the process had reached: wait on
    // this one until it first comes due, then count.
    for (int step = 0; step < 100000 && gHeard.timerItems.empty(); ++step) PumpFor(100);
    ASSERT_FALSE(gHeard.timerItems.empty()) << "the window's timer never came due";
    gHeard = {};
    PumpFor(1000);
    const size_t heard = gHeard.timerItems.size();
    // Ten messages are expected in 1000 ms at about 100 ms each. One more or one less is allowed,
    // since the second need not begin exactly when the timer is due.
    EXPECT_GE(heard, 9u);
    EXPECT_LE(heard, 11u);
    for (uint32_t item : gHeard.timerItems) EXPECT_EQ(item, ObjectRefOf(&moduleItem));
    view->setCurrentItem(nullptr);
    storeCurrentItem(nullptr);
    // The control leaves the view before the window is destroyed. TearDown then finds that the
    // window is gone and does not touch the view.
    view->unregisterControl(&area);
    DestroyWindow(window);
    gHeard = {};
    PumpFor(1000);
    EXPECT_TRUE(gHeard.timerItems.empty()) << "a closed window's timer stops";
    ClockSetVirtual(false);
    unregisterHookHandler(114, timerHandle);
}

TEST_F(LayoutWindowProcTest, LosingTheFocusToAnotherWindowTakesAwayTheCaret) {
    TextBoxItem box(record(layout).documentId);
    // A text box needs a story before there can be a caret in it. The selection starts empty, and
    // that is the state in which a caret is shown and not a highlighted range.
    ASSERT_TRUE(record(layout).model->textAttributeTables->createStory(false, kReasonBoxChain, &box, nullptr));
    ASSERT_TRUE(storySelectionIsEmpty(storyRefOfTextBox(&box)));
    // A bare system window takes the part of a palette: any window other than the project's own
    // will do as the one that receives the focus.
    HWND palette = CreateWindowExA(0, "STATIC", "palette", WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
    const int16_t savedTool = currentTool;
    struct Case { int16_t tool; bool text; HWND to; bool hidden; const char* why; };
    const Case cases[] = {
        {kContentTool, true, palette, true, "to a palette: the caret goes"},
        {kContentTool, true, 0, false, "to no window: left alone"},
        {kContentTool, true, window, false, "to itself: left alone"},
        {0, true, palette, false, "the item tool shows no caret"},
        {kContentTool, false, palette, false, "no text box current"},
    };
    ItemObject plain(0, record(layout).documentId);
    // The focus test asks for a window that shows.
    for (HWND w = window; w; w = GetParent(w)) ShowWindow(w, SW_SHOW);
    // The check needs the whole chain of parents shown, because a window counts as visible only
    // when its parents are too.
    ASSERT_TRUE(IsWindowVisible(window));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        currentTool = c.tool;
        switchToDocumentIndex(layout);
        view->setCurrentItem(c.text ? static_cast<ItemObject*>(&box) : &plain);
        storeCurrentItem(c.text ? static_cast<ItemObject*>(&box) : &plain);
        // Turned on in each pass, because the first case hides the caret and the later ones must
        // show that it is left alone.
        textSelectionState().caretVisible = 1;
        // For WM_KILLFOCUS wParam is the window that receives the focus, or 0 when there is none.
        SendMessageA(window, WM_KILLFOCUS, static_cast<WPARAM>(c.to), 0);
        EXPECT_EQ(textSelectionState().caretVisible, c.hidden ? 0 : 1);
    }
    // A caret that is not shown is never drawn by the focus leaving.
    currentTool = kContentTool;
    storeCurrentItem(&box);
    textSelectionState().caretVisible = 0;
    const uint32_t toggled = textSelectionState().lastCaretToggle;
    ClockSetVirtual(true);
    // The clock moves on after the value was read, so a toggle that stamped the present time would
    // show as a difference.
    ClockAdvanceMillis(1000);
    SendMessageA(window, WM_KILLFOCUS, static_cast<WPARAM>(palette), 0);
    EXPECT_EQ(textSelectionState().lastCaretToggle, toggled) << "not toggled";
    ClockSetVirtual(false);
    textSelectionState().caretVisible = 0;
    currentTool = savedTool;
    view->setCurrentItem(nullptr);
    storeCurrentItem(nullptr);
    DestroyWindow(palette);
}

// A modifier pressed or let go over the window, the mouse at rest: the window procedure
// has the cursor follow it.
TEST_F(LayoutWindowProcTest, AModifierKeyOverTheWindowChangesTheCursor) {
    ProjectWindowObject* object = windowObjectOf(window);
    ASSERT_NE(contentControlOf(object->rootControl()), nullptr);
    // WindowFromPoint passes over hidden windows, so the window and its parents are shown before
    // the point is tested.
    for (HWND w = window; w; w = GetParent(w)) ShowWindow(w, SW_SHOW);
    const int16_t savedTool = currentTool;
    currentTool = kZoomTool;
    ClockSetVirtual(true);
    SysPoint over{120, 120};
    ClientToScreen(window, &over);
    ASSERT_EQ(WindowFromPoint(over), window);
    struct Case { uint32_t message; WPARAM key; uint8_t held; SysPoint at; int32_t cursor; const char* why; };
    // The cases run in order and share one cursor. The last holds Alt with the mouse outside the
    // window and expects the zoom-in cursor of the case before it; had the window reacted, the
    // cursor would be zoom-out.
    const Case cases[] = {
        {WM_SYSKEYDOWN, VK_MENU, kModAlt, over, kCursorZoomOut, "Alt pressed: the zoom tool zooms out"},
        {WM_KEYUP, VK_MENU, 0, over, kCursorZoomIn, "Alt let go: it zooms in again"},
        {WM_KEYDOWN, VK_MENU, kModAlt, {-500, -500}, kCursorZoomIn, "the mouse elsewhere: left alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The mouse position and the held modifiers both come from this scripted event. The
        // message itself says which key changed, not where the mouse is.
        InputScriptSet({{TickCountMillis(), c.at, 0, c.held, {}}});
        SendMessageA(window, c.message, c.key, 0);
        EXPECT_EQ(CursorCurrentId(), c.cursor);
    }
    InputScriptClear();
    ClockSetVirtual(false);
    currentTool = savedTool;
}

// Message 36: the window keeps room for its rulers, scroll bars and some of the page, never
// less than a project window, and what its controls asked for already stands.
TEST_F(LayoutWindowProcTest, TheWindowsMinimumSizeKeepsItsControlsAndSomeOfThePage) {
    ProjectWindowObject* object = windowObjectOf(window);
    ASSERT_NE(object, nullptr);
    IntRect preferred{};
    object->rootControl()->preferredSize(&preferred);
    const int32_t controlsX = preferred.right - preferred.left, controlsY = preferred.bottom - preferred.top;
    struct Case { bool rulers; SysPoint asked; const char* why; };
    const Case cases[] = {
        {false, {0, 0}, "no rulers"},
        {true, {0, 0}, "rulers shown"},
        {true, {900, 700}, "a larger minimum asked before stands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view->viewFlags = c.rulers ? view->viewFlags | kViewRulers : view->viewFlags & ~kViewRulers;
        const int32_t rulers = c.rulers ? GetUiMetric(kRulerThicknessMetric) : 0;
        MinMaxInfo info{};
        info.minTrackSize = c.asked;
        EXPECT_EQ(SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
        // The largest of four needs wins on each axis. With rulers and a scroll bar of 16 pixels
        // each, for instance, the page part would ask for 16 + 16 + 100 = 132. The width counts
        // the vertical scroll bar and the height the horizontal one.
        const int32_t wantX = std::max({kMinimumProjectWindowSize, controlsX, int32_t{c.asked.x},
                                        rulers + GetUiMetric(SM_CXVSCROLL) + 100});
        const int32_t wantY = std::max({kMinimumProjectWindowSize, controlsY, int32_t{c.asked.y},
                                        rulers + GetUiMetric(SM_CYHSCROLL) + 100});
        EXPECT_EQ(info.minTrackSize.x, wantX);
        EXPECT_EQ(info.minTrackSize.y, wantY);
    }
    // A null record must be accepted without a write.
    windowMinimumTrackSize(view, nullptr);  // no record: nothing written
}

// The button coming up composes the text changes still queued, so what the press changed
// shows at once; with nothing queued the document is not refreshed.
TEST_F(LayoutWindowProcTest, TheButtonComingUpComposesQueuedTextChanges) {
    TextBoxItem box(record(layout).documentId);
    // The box needs a story, since what is queued further down is the recomposition of its text.
    ASSERT_TRUE(record(layout).model->textAttributeTables->createStory(false, kReasonBoxChain, &box, nullptr));
    const int32_t refreshes = view->refreshCount();
    SendMessageA(window, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(view->refreshCount(), refreshes) << "nothing queued: nothing to do";
    // The change is queued directly, without any typing, so the button's release is the one thing
    // that can compose it.
    queueBoxRecomposition(&box, 0, 0, 0, kChangeInPlace);
    ASSERT_FALSE(recompositionQueueEmpty());
    SendMessageA(window, WM_LBUTTONUP, 0, 0);
    EXPECT_TRUE(recompositionQueueEmpty());
    EXPECT_GT(view->refreshCount(), refreshes) << "the layout's views refreshed";
    // The box is a local, so no entry that refers to it may stay in the queue after the test.
    removePendingRecomposition(&box);
}


// The queued changes composed at the button's release redraw the pages palette's pane
// (not the measurements palette), and while that palette is open each release brings the
// interface up to date.
TEST_F(LayoutWindowProcTest, TheButtonComingUpRedrawsThePagesPaletteOverComposedText) {
    TextBoxItem box(record(layout).documentId);
    ASSERT_TRUE(record(layout).model->textAttributeTables->createStory(false, kReasonBoxChain, &box, nullptr));
    const Handle savedPreferences = appPreferences();
    const Handle preferences = HandleNewClear(kAppPreferencesSize);
    setAppPreferences(preferences);
    ASSERT_EQ(showPagesPalette(), 0);
    // Confirms that the open state was written to the preferences put in above, which the release
    // goes by when it decides whether to bring the interface up to date.
    ASSERT_TRUE(appPreferenceByte(kPrefPagesPaletteOpenByte) & kPrefPagesPaletteOpenBit);
    struct Case { bool queued; int32_t paneRedraws; const char* why; };
    // The first case shows that an open palette alone does not redraw its pane, and the second
    // that one composed change redraws it once. Both expect the request for an interface refresh.
    for (const Case& c : {Case{false, 0, "nothing queued"}, Case{true, 1, "a queued change composed"}}) {
        SCOPED_TRACE(c.why);
        if (c.queued) queueBoxRecomposition(&box, 0, 0, 0, kChangeInPlace);
        const int32_t redraws = pagesPaletteRefreshCount();
        InterfaceRequestLogClear();
        SendMessageA(window, WM_LBUTTONUP, 0, 0);
        EXPECT_TRUE(recompositionQueueEmpty());
        EXPECT_EQ(pagesPaletteRefreshCount(), redraws + c.paneRedraws);
        bool told = false;
        for (const InterfaceRequest& r : InterfaceRequestLog())
            told |= r.kind == InterfaceRequestKind::refresh && r.value == kInterfaceRefresh;
        EXPECT_TRUE(told) << "the open pages palette keeps the interface up to date";
    }
    EXPECT_EQ(hidePagesPalette(), 0);
    // The log still holds the requests made while the palette was open and being hidden, so it is
    // emptied before the release that must add none.
    InterfaceRequestLogClear();
    SendMessageA(window, WM_LBUTTONUP, 0, 0);
    for (const InterfaceRequest& r : InterfaceRequestLog())
        EXPECT_FALSE(r.kind == InterfaceRequestKind::refresh) << "with the palette closed a release asks nothing";
    removePendingRecomposition(&box);
    setAppPreferences(savedPreferences);
    HandleDispose(preferences);
}
