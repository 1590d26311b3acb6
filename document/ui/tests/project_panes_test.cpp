// The panes of a project window: the tree that splits make and closes take apart, each
// pane's rect and parts against a table, the views each pane keeps, the split boxes' and
// separators' drags through scripted mouse input, and the window's close of a pane.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "document/document_settings_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/project_entries.h"
#include "document/project_window_context.h"
#include "document/rulers.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/project_window_test_support.h"
#include "document/view_registry.h"
#include "toolbox/clock.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/tooltips.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_tab_bar.h"
#include "view/layout_tab_control.h"
#include "view/layout_window_frame.h"
#include "view/project_pane.h"
#include "view/split_boxes.h"

namespace {

constexpr int16_t kW = 800, kH = 400, S = kPaneSeparatorThickness, T = kTabStripHeight;

using Edges = std::array<int16_t, 4>;
Edges edges(const IntRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A drag from a split box: where it is let go, and the split it makes.
struct SplitBoxCase {
    const char* why;
    int32_t releasedAt;  // the mouse along the box's axis, or -1 for a click that does not move
    int32_t split;
};

class ProjectPanesTest : public WindowedProjectTest {
protected:
    void SetUp() override {
        WindowedProjectTest::SetUp();
        makeFrame();
        project = newProject("Brochure");
        first = addLayout(project, "Cover");
        second = addLayout(project, "Inside");
        const uint8_t shown = 0;
        window = openProjectWindow(project, &shown, nullptr, &object);
        ASSERT_NE(object, nullptr);
        object->layoutWindow().showLayout(first);
        MoveWindow(window, 0, 0, kW, kH, true);
        root = object->layoutWindow().rootPane();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        InputScriptClear();
        ClockSetVirtual(false);
        WindowedProjectTest::TearDown();
    }
    // The pane's least width and height without children.
    IntRect least(ProjectPane* pane) {
        IntRect r;
        pane->minimumSize(&r);
        return r;
    }
    SysPoint screen(int32_t x, int32_t y) {
        SysPoint p{x, y};
        ClientToScreen(window, &p);
        return p;
    }
    // Presses at one client point, moves to another and lets go there.
    void scriptDrag(SysPoint from, SysPoint to) {
        ClockSetVirtual(true);
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, screen(from.x, from.y), kButtonLeft, 0, {}},
                        {t + 20, screen(to.x, to.y), kButtonLeft, 0, {}},
                        {t + 40, screen(to.x, to.y), 0, 0, {}}});
    }
    // Presses the split box and lets go at the given coordinate along its axis (-1: in place).
    void dragFromSplitBox(SplitBoxControl* box, int32_t releasedAt) {
        const SysPoint on{(box->rect().left + box->rect().right) / 2, (box->rect().top + box->rect().bottom) / 2};
        SysPoint to = on;
        if (releasedAt >= 0) (box->orientation() == kSideBySide ? to.x : to.y) = releasedAt;
        scriptDrag(on, to);
        ControlEvent event;
        deliverMouseDown(box, &event, MK_LBUTTON, nullptr);
    }
    void dispatchPosted() {
        QueuedMessage m;
        while (PeekMessageA(&m, 0, 0, 0, 1)) DispatchMessageA(&m);
    }

    ProjectObject* project = nullptr;
    DocumentIndex first = kNoDocument, second = kNoDocument;
    HWND window = 0;
    ProjectWindowObject* object = nullptr;
    ProjectPane* root = nullptr;
};

TEST_F(ProjectPanesTest, PanesLayTheirPartsOutByTheTableAsSplitsAreMade) {
    EXPECT_EQ(edges(root->rect()), (Edges{0, 0, kW, kH}));
    EXPECT_EQ(root->separator(), nullptr);
    EXPECT_EQ(root->frame()->closeBox(), nullptr) << "one pane: no close box";
    root->splitPaneAt(kSideBySide, 400);
    ASSERT_EQ(root->childPanes().size(), 1u);
    ProjectPane* side = root->childPanes()[0];
    root->splitPaneAt(kStacked, 200);
    ASSERT_EQ(root->childPanes().size(), 2u);
    ProjectPane* below = root->childPanes()[1];
    struct Row {
        const char* name;
        const LayoutViewControl* control;
        Edges want;
    } const rows[] = {
        {"side pane", side, {400, 0, kW, kH}},
        {"its separator", side->separator(), {400, 0, 400 + S, kH}},
        {"its frame", side->frame(), {400 + S, 0, kW, kH - T}},
        {"its tabs", side->tabBar(), {400 + S, kH - T, kW, kH}},
        {"lower pane", below, {0, 200, 400, kH}},
        {"its separator", below->separator(), {0, 200, 400, 200 + S}},
        {"its frame", below->frame(), {0, 200 + S, 400, kH - T}},
        {"its tabs", below->tabBar(), {0, kH - T, 400, kH}},
        {"root frame", root->frame(), {0, 0, 400, 200 - T}},
        {"root tabs", root->tabBar(), {0, 200 - T, 400, 200}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.control, nullptr);
        EXPECT_EQ(edges(r.control->rect()), r.want);
    }
    EXPECT_NE(root->frame()->closeBox(), nullptr) << "a split pane's frames get close boxes";
    EXPECT_NE(side->frame()->closeBox(), nullptr);
    EXPECT_EQ(root->paneCount(), 3);

    // The window shrinks: the side pane keeps its least width inside the root.
    MoveWindow(window, 0, 0, 500, kH, true);
    IntRect sideLeast;
    side->minimumExtent(&sideLeast, nullptr);
    EXPECT_EQ(side->splitPosition(), std::min(400, 500 - (sideLeast.right - sideLeast.left)));
    EXPECT_EQ(side->rect().right, 500);
}

TEST_F(ProjectPanesTest, ASecondSplitInTheSameOrientationNestsAndClosingTheMiddleKeepsTheOthers) {
    // Three panes side by side, each wider than its least width.
    MoveWindow(window, 0, 0, 1200, kH, true);
    root->splitPaneAt(kSideBySide, 800);
    ProjectPane* far = root->childPanes()[0];
    far->frame()->setView(windowLayoutView(far, &record(second)));
    root->splitPaneAt(kSideBySide, 400);
    ASSERT_EQ(root->childPanes().size(), 1u) << "the first child moved under the new one";
    ProjectPane* middle = root->childPanes()[0];
    ASSERT_EQ(middle->childPanes().size(), 1u);
    EXPECT_EQ(middle->childPanes()[0], far);
    EXPECT_EQ(far->parentPane(), middle);
    EXPECT_EQ(far->splitPosition(), 400) << "counted from its new parent's near edge";
    EXPECT_EQ(edges(middle->rect()), (Edges{400, 0, 1200, kH}));
    EXPECT_EQ(edges(far->rect()), (Edges{800, 0, 1200, kH}));

    root->closeChildPane(middle);
    ASSERT_EQ(root->childPanes().size(), 1u);
    EXPECT_EQ(root->childPanes()[0], far);
    EXPECT_EQ(far->parentPane(), root);
    EXPECT_EQ(far->splitPosition(), 800) << "the far pane stays where it was";
    EXPECT_EQ(edges(far->rect()), (Edges{800, 0, 1200, kH}));
    EXPECT_EQ(far->documentIndexShown(), second) << "and keeps its layout";
    EXPECT_EQ(root->documentIndexShown(), first);
    // A pane that is no child is not closed.
    root->closeChildPane(root);
    EXPECT_EQ(root->paneCount(), 2);
    root->closeAllChildPanes();
    EXPECT_EQ(root->paneCount(), 1);
    EXPECT_EQ(root->frame()->closeBox(), nullptr);
}

TEST_F(ProjectPanesTest, EachPaneKeepsItsOwnViewOfEveryShownLayout) {
    LayoutView* rootView = windowLayoutView(root, &record(first));
    ASSERT_NE(rootView, nullptr);
    rootView->horizontalScroll = 37;
    root->splitPaneAt(kStacked, 200);
    ProjectPane* child = root->childPanes()[0];
    LayoutView* childView = windowLayoutView(child, &record(first));
    ASSERT_NE(childView, nullptr);
    EXPECT_NE(childView, rootView);
    EXPECT_EQ(childView->horizontalScroll, 37) << "the new pane starts where its parent was";
    EXPECT_EQ(child->documentIndexShown(), first) << "showing the parent's layout";
    childView->horizontalScroll = 5;
    EXPECT_EQ(rootView->horizontalScroll, 37) << "and scrolls on its own";

    // A layout added gets a tab and a view in every pane (the root shows it); a hidden one
    // neither.
    const DocumentIndex third = addLayout(project, "Back");
    for (ProjectPane* pane : {root, child}) {
        EXPECT_NE(windowLayoutView(pane, &record(third)), nullptr);
        EXPECT_GT(pane->tabBar()->tabOfLayout(third), 0);
    }
    EXPECT_EQ(root->documentIndexShown(), third);
    EXPECT_EQ(child->documentIndexShown(), first);
    root->tabBar()->selectTabOfLayout(first);
    project->setLayoutVisible(&record(third), false);
    for (ProjectPane* pane : {root, child}) {
        EXPECT_EQ(windowLayoutView(pane, &record(third)), nullptr);
        EXPECT_EQ(pane->tabBar()->tabOfLayout(third), 0);
    }
    // A tab chosen in one pane shows its layout there alone.
    child->tabBar()->selectTabOfLayout(second);
    EXPECT_EQ(child->documentIndexShown(), second);
    EXPECT_EQ(root->documentIndexShown(), first);
    // The point of a frame finds its pane's view; the tabs and separator none.
    IntPoint inChild{}, inTabs{}, onBar{};
    inChild.h = 100, inChild.v = 250;
    inTabs.h = 100, inTabs.v = kH - 5;
    onBar.h = 100, onBar.v = 205;
    EXPECT_EQ(viewAtPoint(root, inChild), windowLayoutView(child, &record(second)));
    EXPECT_EQ(viewAtPoint(root, inTabs), nullptr);
    EXPECT_EQ(viewAtPoint(root, onBar), nullptr);
    const size_t views = viewRegistry().views().size();
    root->closeChildPane(child);
    EXPECT_EQ(viewRegistry().views().size(), views - 2) << "the closed pane's views go with it";
}

TEST_F(ProjectPanesTest, APaneTooSmallForTwoRefusesToSplit) {
    const IntRect m = least(root);
    MoveWindow(window, 0, 0, 2 * (m.right - m.left) - 1, kH, true);
    EXPECT_FALSE(root->canSplit(kSideBySide));
    EXPECT_FALSE(root->splitPane(kSideBySide));
    EXPECT_EQ(root->paneCount(), 1);
    EXPECT_FALSE(root->frame()->horizontalSplitBox()->canSplitNow());
    // The tip over the box in the window tells why it does nothing.
    SplitBoxControl* box = root->frame()->horizontalSplitBox();
    auto tipOverBox = [box] {
        const IntRect& r = box->rect();
        return TooltipText(box->parentWindow(), SysPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    EXPECT_EQ(tipOverBox(), InterfaceStringText(648));
    MoveWindow(window, 0, 0, 2 * (m.right - m.left), kH, true);
    EXPECT_EQ(tipOverBox(), InterfaceStringText(647));
    EXPECT_TRUE(root->splitPane(kSideBySide));
    // Split at half the width, the new pane (with its separator) keeps its least width.
    ProjectPane* child = root->childPanes()[0];
    IntRect childLeast;
    child->preferredSize(&childLeast);
    EXPECT_EQ(child->splitPosition(), std::min(m.right - m.left, 2 * (m.right - m.left) - (childLeast.right - childLeast.left)));
    EXPECT_EQ(child->rect().right - child->rect().left, std::max(m.right - m.left, childLeast.right - childLeast.left));
}

TEST_F(ProjectPanesTest, SplitBoxDragsSplitWhereReleasedClampedToTheAllowedRange) {
    const IntRect m = least(root);
    const int32_t lo = m.bottom - m.top, hi = kH - lo;
    const SplitBoxCase cases[] = {
        {"released inside", 180, 180},
        {"a click splits in the middle", -1, (lo + hi) / 2},
        {"released above the range", 5, lo},
        {"released below it: the new pane keeps its least height with its separator", kH - 2, kH - (lo + S)},
    };
    for (const SplitBoxCase& c : cases) {
        SCOPED_TRACE(c.why);
        root->closeAllChildPanes();
        SplitBoxControl* box = root->frame()->verticalSplitBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->orientation(), kStacked);
        dragFromSplitBox(box, c.releasedAt);
        ASSERT_EQ(root->childPanes().size(), 1u);
        EXPECT_EQ(root->childPanes()[0]->orientation(), kStacked);
        EXPECT_EQ(root->childPanes()[0]->splitPosition(), c.releasedAt < 0 ? (lo + hi) / 2 : c.split);
    }
}

TEST_F(ProjectPanesTest, APressOnASplitBoxThroughTheWindowsMessagesSplitsTheWindow) {
    SplitBoxControl* box = root->frame()->horizontalSplitBox();
    ASSERT_NE(box, nullptr);
    const SysPoint on{(box->rect().left + box->rect().right) / 2, (box->rect().top + box->rect().bottom) / 2};
    scriptDrag(on, {400, on.y});
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(static_cast<int16_t>(on.x), static_cast<int16_t>(on.y)));
    ASSERT_EQ(root->childPanes().size(), 1u);
    EXPECT_EQ(root->childPanes()[0]->orientation(), kSideBySide);
    EXPECT_EQ(root->childPanes()[0]->splitPosition(), 400);
    EXPECT_EQ(root->frame()->rect().right, 400);
}

TEST_F(ProjectPanesTest, SeparatorDragsMoveTheSplitOrCloseAPane) {
    root->splitPaneAt(kSideBySide, 400);
    ProjectPane* side = root->childPanes()[0];
    PaneSeparator* bar = side->separator();
    ASSERT_NE(bar, nullptr);
    const int32_t y = kH / 2;
    ControlEvent event;
    // The bar moves by as much as the mouse did, wherever on the bar it was taken.
    struct Move {
        const char* why;
        int32_t from, to, split;
    } const moves[] = {
        {"a click in place leaves the split", 405, 405, 400},
        {"taken at its near edge", 400, 420, 420},
        {"taken at its middle", 425, 440, 435},
        {"taken at its far edge and moved back", 444, 414, 405},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.why);
        scriptDrag({m.from, y}, {m.to, y});
        deliverMouseDown(bar, &event, MK_LBUTTON, nullptr);
        EXPECT_EQ(side->splitPosition(), m.split);
        EXPECT_EQ(side->rect().left, m.split);
    }
    // Held too near the far edge: it stops where the pane keeps its least width.
    IntRect sideLeast;
    side->preferredSize(&sideLeast);
    scriptDrag({side->rect().left + 3, y}, {kW - 5, y});
    deliverMouseDown(bar, &event, MK_LBUTTON, nullptr);
    EXPECT_EQ(side->splitPosition(), kW - (sideLeast.right - sideLeast.left));
    // Released past the far edge: the pane closes, through the window's close message.
    scriptDrag({side->rect().left + 3, y}, {kW + 20, y});
    deliverMouseDown(bar, &event, MK_LBUTTON, nullptr);
    dispatchPosted();
    EXPECT_EQ(root->paneCount(), 1);
}

TEST_F(ProjectPanesTest, TheWindowClosesAPaneAtItsCloseBoxAndTheRootGivesWayToItsLastChild) {
    root->splitPaneAt(kStacked, 200);
    ProjectPane* child = root->childPanes()[0];
    child->frame()->setView(windowLayoutView(child, &record(second)));
    LayoutView* childView = windowLayoutView(child, &record(second));
    childView->verticalScroll = 44;
    // The root's close box: its last child takes the window.
    root->requestClosePane();
    dispatchPosted();
    ProjectPane* now = object->layoutWindow().rootPane();
    ASSERT_EQ(now, child);
    EXPECT_EQ(now->parentPane(), nullptr);
    EXPECT_EQ(now->separator(), nullptr);
    EXPECT_EQ(now->orientation(), 0);
    EXPECT_EQ(edges(now->rect()), (Edges{0, 0, kW, kH}));
    EXPECT_EQ(now->frame()->closeBox(), nullptr);
    // The root shows the layouts' own views, which took the pane's states.
    LayoutView* shown = windowLayoutView(now, &record(second));
    EXPECT_EQ(now->documentIndexShown(), second);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->verticalScroll, 44);
    if (record(second).layoutView) {
        EXPECT_EQ(shown, record(second).layoutView);
    }
    // A tab chosen in the new root still shows its layout as the window's.
    now->tabBar()->selectTabOfLayout(first);
    EXPECT_EQ(object->layoutWindow().shownLayout(), first);
    // The last pane's close box closes the window.
    now->requestClosePane();
    dispatchPosted();
    EXPECT_FALSE(IsWindow(window));
}

// A pane with children of both orientations closed: its last child takes its place with its
// split, and the other child goes under that one; a root closed keeps its other children.
TEST_F(ProjectPanesTest, ClosingAPaneWithChildrenOfBothAxesKeepsThemInTheirPlaces) {
    MoveWindow(window, 0, 0, 1200, 800, true);
    root->splitPaneAt(kSideBySide, 400);
    ProjectPane* side = root->childPanes()[0];
    side->splitPaneAt(kStacked, 400);  // the lower right quarter
    side->splitPaneAt(kSideBySide, 400);  // the right third of the upper right
    ASSERT_EQ(side->childPanes().size(), 2u);
    ProjectPane* lower = side->childPanes()[0];
    ProjectPane* farRight = side->childPanes()[1];
    EXPECT_EQ(edges(lower->rect()), (Edges{400 + S, 400, 1200, 800})) << "beside its parent's separator";
    EXPECT_EQ(edges(farRight->rect()), (Edges{800, 0, 1200, 400}));
    root->closeChildPane(side);
    ASSERT_EQ(root->childPanes().size(), 1u);
    EXPECT_EQ(root->childPanes()[0], farRight) << "the last child takes the closed pane's place";
    EXPECT_EQ(farRight->splitPosition(), 800);
    ASSERT_EQ(farRight->childPanes().size(), 1u);
    EXPECT_EQ(farRight->childPanes()[0], lower);
    EXPECT_EQ(lower->parentPane(), farRight);
    EXPECT_EQ(edges(farRight->rect()), (Edges{800, 0, 1200, 800}));
    EXPECT_EQ(edges(lower->rect()), (Edges{800 + S, 400, 1200, 800}));
    EXPECT_EQ(root->paneCount(), 3);

    // The root closed: its last child becomes the root and keeps the others.
    root->splitPaneAt(kStacked, 500);
    ProjectPane* bottom = root->childPanes()[1];
    root->requestClosePane();
    dispatchPosted();
    ProjectPane* now = object->layoutWindow().rootPane();
    ASSERT_EQ(now, bottom);
    EXPECT_EQ(now->paneCount(), 3);
    EXPECT_EQ(now->childPanes().front(), farRight);
    EXPECT_EQ(edges(now->rect()), (Edges{0, 0, 1200, 800}));
    EXPECT_EQ(farRight->parentPane(), now);
}

// Released before the parent's near edge, the separator closes the panes before it.
TEST_F(ProjectPanesTest, ASeparatorReleasedBeforeThePanesNearEdgeClosesThePaneBeforeIt) {
    MoveWindow(window, 0, 0, 1200, kH, true);
    root->splitPaneAt(kSideBySide, 400);
    ProjectPane* side = root->childPanes()[0];
    side->splitPaneAt(kSideBySide, 400);
    ProjectPane* far = side->childPanes()[0];
    scriptDrag({far->rect().left + 3, kH / 2}, {380, kH / 2});
    ControlEvent event;
    deliverMouseDown(far->separator(), &event, MK_LBUTTON, nullptr);
    dispatchPosted();
    ASSERT_EQ(root->childPanes().size(), 1u);
    EXPECT_EQ(root->childPanes()[0], far) << "the middle pane went";
    EXPECT_EQ(far->splitPosition(), 800);
}

std::vector<WPARAM> gFrameCommands;
LRESULT commandCountingFrame(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) gFrameCommands.push_back(wp);
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(ProjectPanesTest, ARightClickOnATabShowsItsMenuOverItsLayoutAndSendsTheChoiceToTheFrame) {
    SetWindowLongPtrA(frameWindow, GWL_WNDPROC, reinterpret_cast<intptr_t>(&commandCountingFrame));
    gFrameCommands.clear();
    std::vector<std::string> labels;
    int32_t answer = 5;
    MenuSetResponder([&](HMENU menu, SysPoint) {
        labels.clear();
        for (int32_t i = 1; i <= MenuCount(menu); ++i) {
            std::string text;
            MenuGetItemText(menu, i, &text);
            labels.push_back(MenuGetItemStyle(menu, i) & kMenuItemSeparator ? "-" : text);
        }
        return answer;
    });
    LayoutTabControl* tabs = root->tabBar()->tabControl();
    SendMessageA(tabs->tabWindow(), WM_RBUTTONDOWN, 0, MakeLParam(80, 5));
    EXPECT_EQ(labels, (std::vector<std::string>{"New Layout...", "Duplicate Layout...", "Delete Layout", "-",
                                                "Layout Properties...", "Layouts"}));
    EXPECT_EQ(tabs->selectedTab(), 2);
    EXPECT_EQ(object->layoutWindow().shownLayout(), second) << "the tab's layout is the window's";
    EXPECT_EQ(gFrameCommands, (std::vector<WPARAM>{705}));
    // Closed without a choice, or off the tabs, nothing is sent.
    answer = 0;
    SendMessageA(tabs->tabWindow(), WM_RBUTTONDOWN, 0, MakeLParam(5, 5));
    labels.clear();
    SendMessageA(tabs->tabWindow(), WM_RBUTTONDOWN, 0, MakeLParam(kW - 5, 5));
    EXPECT_TRUE(labels.empty()) << "no tab there";
    EXPECT_EQ(tabs->selectedTab(), 1);
    EXPECT_EQ(gFrameCommands.size(), 1u);
    MenuSetResponder(nullptr);
}

TEST_F(ProjectPanesTest, TheWindowTitleNamesTheLayoutUnlessInSingleLayoutMode) {
    root->updateWindowTitle();
    char title[300] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_EQ(std::string(title), std::string("Brochure") + kTitleLayoutSeparator + "Cover");
    project->singleLayoutMode = 1;
    root->updateWindowTitle();
    GetWindowTextA(window, title, sizeof title);
    EXPECT_EQ(std::string(title), "Brochure");
}

// The title keeps at most 255 characters, and never a part of one.
TEST_F(ProjectPanesTest, ALongTitleIsCutToWholeCharacters) {
    auto accents = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "\xc3\xa9";
        return s;
    };
    const std::string sep = kTitleLayoutSeparator;
    struct Case {
        const char* why;
        std::string projectName, layoutName, title;
    } const cases[] = {
        {"past 255 bytes but within 255 characters", accents(100), "x" + accents(100),
         accents(100) + sep + "x" + accents(100)},
        {"past 255 characters of two bytes", accents(127), "x" + accents(127), accents(127) + sep + "x" + accents(124)},
        {"plain letters", "Brochure", std::string(255, 'a'), "Brochure" + sep + std::string(244, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        project->name.assign(c.projectName);
        documentTable().documentAtIndex(first)->name.assign(c.layoutName);
        root->updateWindowTitle();
        char title[1200] = {};
        GetWindowTextA(window, title, sizeof title);
        EXPECT_EQ(std::string(title), c.title);
    }
}

}  // namespace

// Splits three deep in one orientation, on either axis: each pane lies where it was split,
// and closing the nearest child leaves the farther ones where they are.
TEST_F(ProjectPanesTest, PanesNestedThreeDeepStayWhereTheyWereSplit) {
    for (const uint8_t axis : {kSideBySide, kStacked}) {
        SCOPED_TRACE(axis == kSideBySide ? "side by side" : "stacked");
        root->closeAllChildPanes();
        MoveWindow(window, 0, 0, 1600, 1600, true);
        root->splitPaneAt(axis, 1200);
        ProjectPane* a = root->childPanes()[0];
        root->splitPaneAt(axis, 800);
        ProjectPane* b = root->childPanes()[0];
        root->splitPaneAt(axis, 400);
        ProjectPane* c = root->childPanes()[0];
        ASSERT_EQ(c->childPanes().size(), 1u);
        ASSERT_EQ(b->childPanes().size(), 1u);
        auto nearEdge = [axis](ProjectPane* p) { return axis == kSideBySide ? p->rect().left : p->rect().top; };
        auto farEdgeOfFrame = [axis](ProjectPane* p) {
            return axis == kSideBySide ? p->frame()->rect().right : p->tabBar()->rect().bottom;
        };
        EXPECT_EQ(nearEdge(c), 400);
        EXPECT_EQ(nearEdge(b), 800);
        EXPECT_EQ(nearEdge(a), 1200);
        EXPECT_EQ(farEdgeOfFrame(c), 800);
        EXPECT_EQ(farEdgeOfFrame(b), 1200);
        EXPECT_EQ(a->splitPosition(), 400) << "counted from its parent's near edge";
        root->closeChildPane(c);
        ASSERT_EQ(root->childPanes().size(), 1u);
        EXPECT_EQ(root->childPanes()[0], b);
        EXPECT_EQ(nearEdge(b), 800);
        EXPECT_EQ(nearEdge(a), 1200);
        EXPECT_EQ(farEdgeOfFrame(b), 1200);
    }
}

// The window's split commands split the pane the user works in, not always the first one.
TEST_F(ProjectPanesTest, TheWindowsSplitCommandSplitsThePaneWithTheFocus) {
    MoveWindow(window, 0, 0, 1200, 800, true);
    ASSERT_TRUE(object->layoutWindow().split(kSideBySide));
    ProjectPane* side = root->childPanes()[0];
    // A click in the side pane's content gives it the focus.
    const IntRect& content = side->frame()->rect();
    const int32_t x = (content.left + content.right) / 2, y = (content.top + content.bottom) / 2;
    scriptDrag({x, y}, {x, y});
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(static_cast<int16_t>(x), static_cast<int16_t>(y)));
    SendMessageA(window, WM_LBUTTONUP, 0, MakeLParam(static_cast<int16_t>(x), static_cast<int16_t>(y)));
    dispatchPosted();
    ASSERT_EQ(layoutWindowObject(root), side);
    ASSERT_TRUE(object->layoutWindow().split(kStacked));
    EXPECT_EQ(root->childPanes().size(), 1u) << "the root is not split again";
    ASSERT_EQ(side->childPanes().size(), 1u);
    EXPECT_EQ(side->childPanes()[0]->orientation(), kStacked);
    EXPECT_EQ(edges(side->childPanes()[0]->rect()), (Edges{600 + S, 400, 1200, 800}));
    object->layoutWindow().removeSplits();
    EXPECT_EQ(root->paneCount(), 1);

    // A pane with a child already: the split halves what the pane itself shows.
    root->splitPaneAt(kSideBySide, 800);
    ProjectPane* far = root->childPanes()[0];
    ASSERT_TRUE(root->splitPane(kSideBySide));
    ProjectPane* half = root->childPanes()[0];
    EXPECT_EQ(edges(root->frame()->rect()), (Edges{0, 0, 400, 800 - T}));
    EXPECT_EQ(half->rect().left, 400);
    EXPECT_EQ(far->rect().left, 800) << "the child pane keeps its place";
}

// A layout removed while panes show it: no pane keeps its view or its tab, and what the
// frames show is still live, also after the panes are split further and the root closed.
TEST_F(ProjectPanesTest, ALayoutRemovedWhileShownInPanesLeavesNoPaneOnItsView) {
    root->splitPaneAt(kSideBySide, 300);
    ProjectPane* child = root->childPanes()[0];
    child->tabBar()->selectTabOfLayout(second);
    root->tabBar()->selectTabOfLayout(second);
    ASSERT_EQ(child->documentIndexShown(), second);
    const DocumentId id = record(second).documentId;
    ASSERT_EQ(removeLayout(id, false), 0);
    auto allLive = [](ProjectPane* top) {
        std::vector<ProjectPane*> panes;
        top->collectPanes(panes);
        for (ProjectPane* p : panes) {
            for (const auto& [key, view] : p->views()) EXPECT_TRUE(viewRegistry().holds(view));
            if (const LayoutView* shown = p->frame()->view()) {
                EXPECT_TRUE(viewRegistry().holds(shown));
            }
        }
    };
    for (ProjectPane* p : {root, child}) {
        EXPECT_EQ(p->views().count(id), 0u);
        EXPECT_EQ(p->tabBar()->tabOfLayout(second), 0);
    }
    allLive(root);
    child->splitPaneAt(kStacked, 100);
    child->childPanes()[0]->splitPaneAt(kSideBySide, 100);
    root->requestClosePane();
    dispatchPosted();
    ProjectPane* now = object->layoutWindow().rootPane();
    ASSERT_EQ(now, child);
    EXPECT_EQ(now->paneCount(), 3);
    allLive(now);
}

namespace {

TEST_F(ProjectPanesTest, ALayoutAddedIsShownInTheFrontWindowByItsRootPaneOnly) {
    root->splitPaneAt(kSideBySide, 400);
    ProjectPane* side = root->childPanes()[0];
    ASSERT_EQ(side->documentIndexShown(), first);
    DrawingPort* front = nullptr;
    ASSERT_TRUE(projectWindowPort(project, &front));
    ASSERT_EQ(front, root->window()) << "the only window is the project's front one";

    const DocumentIndex third = addLayout(project, "Back");
    EXPECT_EQ(root->documentIndexShown(), third) << "the root pane shows the new layout";
    EXPECT_EQ(side->documentIndexShown(), first) << "a child pane showing a layout keeps it";
    EXPECT_EQ(root->tabBar()->tabControl()->selectedTab(), root->tabBar()->tabOfLayout(third));

    // A child pane that shows no layout takes the new one too.
    side->frame()->setView(nullptr);
    const DocumentIndex fourth = addLayout(project, "Insert");
    EXPECT_EQ(side->documentIndexShown(), fourth);

    // A hidden layout has no tab to select: the panes stay.
    const DocumentIndex before = root->documentIndexShown();
    DocumentTable& table = documentTable();
    const DocumentIndex hidden = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
    record(hidden).documentId = table.assignDocumentId(hidden);
    initDocumentRecord(record(hidden));
    record(hidden).layoutFlag = 1;
    project->addLayoutToProject(hidden, true);
    project->assignLayoutKey(hidden);
    EXPECT_EQ(root->documentIndexShown(), before);

    // A second window of the project: only the front one follows an added layout.
    ProjectWindowObject* other = nullptr;
    const uint8_t shown = 0;
    ASSERT_NE(openProjectWindow(project, &shown, nullptr, &other), 0u);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(projectWindowPort(project, &front));
    ProjectPane* behind = front == root->window() ? other->layoutWindow().rootPane() : root;
    ProjectPane* inFront = behind == root ? other->layoutWindow().rootPane() : root;
    behind->tabBar()->selectTabOfLayout(second);
    const DocumentIndex fifth = addLayout(project, "Cover 2");
    EXPECT_EQ(inFront->documentIndexShown(), fifth);
    EXPECT_EQ(behind->documentIndexShown(), second) << "a window behind keeps its layout";
}

TEST_F(ProjectPanesTest, AWindowOpenedShowsTheFirstShownLayoutAndResetsItsOwnViews) {
    root->tabBar()->selectTabOfLayout(second);
    ProjectWindowObject* other = nullptr;
    const uint8_t shown = 0;
    const HWND made = openProjectWindow(project, &shown, nullptr, &other);
    ASSERT_NE(other, nullptr);
    ProjectPane* opened = other->layoutWindow().rootPane();
    EXPECT_EQ(opened->documentIndexShown(), first) << "the project's first layout";
    EXPECT_EQ(root->documentIndexShown(), second) << "the other window keeps its own";

    // With the first layout hidden, the first shown one; a notice for another window, or
    // one naming another pane, is not this pane's.
    const DocumentIndex third = addLayout(project, "Back");
    project->setLayoutVisible(&record(first), false);
    opened->tabBar()->selectTabOfLayout(third);
    opened->projectNoticeWithArguments(static_cast<int32_t>(made) + 1, 0, 0);
    opened->projectNoticeWithArguments(static_cast<int32_t>(made), 0, 1);
    const DocumentIndex unchanged = opened->documentIndexShown();
    opened->projectNoticeWithArguments(static_cast<int32_t>(made), 0, 0);
    EXPECT_EQ(opened->documentIndexShown(), second);
    EXPECT_EQ(unchanged, third);

    // A pane's own views go back to the default zoom at the first page; the layouts' own
    // views, which the root panes show, keep their zoom.
    project->setLayoutVisible(&record(first), true);
    giveSpreads(record(first), {}, {1, 1, 1});
    root->tabBar()->selectTabOfLayout(first);
    root->splitPaneAt(kStacked, 200);
    ProjectPane* child = root->childPanes()[0];
    LayoutView* own = windowLayoutView(child, &record(first));
    LayoutView* layouts = windowLayoutView(root, &record(first));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(layouts, nullptr);
    ASSERT_NE(own, layouts);
    const Fixed zoomed = 3 * kFixedOne;
    own->setViewScale(zoomed);
    own->setScrollPage(3);
    layouts->setViewScale(zoomed);
    child->resetViewZoom();
    root->resetViewZoom();
    EXPECT_EQ(own->viewScale(), FixedMultiply(defaultDocumentSettings()->scale, documentScaleFactor(&record(first))));
    EXPECT_EQ(own->scrollPage(), 1);
    EXPECT_EQ(layouts->viewScale(), zoomed);
}

}  // namespace

namespace {

// A split box drags within its pane's own part: the panes split off before lie beyond it
// and keep their places.
TEST_F(ProjectPanesTest, ASplitBoxOfAPaneWithAChildSplitsOnlyItsOwnPart) {
    MoveWindow(window, 0, 0, 1600, kH, true);
    const int32_t m = least(root).right, lo = m, hi = 1000 - m;
    const SplitBoxCase cases[] = {
        {"released inside", 600, 600},
        {"a click splits the own part in the middle", -1, (lo + hi) / 2},
        {"released over the child pane: the new pane keeps its least width with its separator", 1200, hi - S},
    };
    for (const SplitBoxCase& c : cases) {
        SCOPED_TRACE(c.why);
        root->closeAllChildPanes();
        root->splitPaneAt(kSideBySide, 1000);
        ProjectPane* side = root->childPanes()[0];
        dragFromSplitBox(root->frame()->horizontalSplitBox(), c.releasedAt);
        ASSERT_EQ(root->childPanes().size(), 1u);
        ProjectPane* made = root->childPanes()[0];
        EXPECT_EQ(made->splitPosition(), c.split);
        EXPECT_EQ(root->frame()->rect().right, c.split);
        ASSERT_EQ(made->childPanes().size(), 1u);
        EXPECT_EQ(made->childPanes()[0], side);
        EXPECT_EQ(side->rect().left, 1000) << "the pane split off before stays";
    }
}

}  // namespace
