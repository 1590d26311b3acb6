// The add-on entries on project windows.
#include "document/ui/project_window_entries.h"

#include <cstring>

#include "document/project_entries.h"
#include "document/ui/tests/project_window_test_support.h"
#include "items/item_object.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

// Fixture for tests that call the window entries the way an add-on would, through plain ids,
// window numbers and memory handles. Refusals follow one pattern here: the code is 3 plus the
// position of the bad argument, so a bad first argument gives 4, a bad second 5, a bad third 6 and
// a bad fourth 7. Success is 0.
class ProjectWindowEntriesTest : public WindowedProjectTest {
protected:
    // The base set-up has to run first. The frame made here also serves a later test as a real
    // window that is no project window.
    void SetUp() override {
        WindowedProjectTest::SetUp();
        makeFrame();
    }
    // Packs the keys as consecutive 4-byte integers, so two keys make an 8-byte block. The caller
    // owns the handle and disposes of it, also after an entry has read it.
    Handle keysOf(std::initializer_list<int32_t> keys) {
        Handle h = HandleNewClear(static_cast<int32_t>(keys.size() * 4));
        int32_t i = 0;
        for (int32_t k : keys) std::memcpy(*h + 4 * i++, &k, 4);
        return h;
    }
};

TEST_F(ProjectWindowEntriesTest, ProjectsWithWindowsAndTheirChecks) {
    const String empty("");
    // Starts at -1 so that the check after the refused call can tell that nothing was written to
    // it.
    int32_t id = -1;
    EXPECT_EQ(::newProject(empty.ref(), &id), 4);
    EXPECT_EQ(id, -1);
    ASSERT_EQ(::newProject(0, &id), 0);
    ProjectObject* project = projectRegistry->projectById(id);
    ASSERT_NE(project, nullptr);
    EXPECT_FALSE(project->name.empty()) << "a default name";
    HWND window = findProjectWindow(project, kMdiProjectWindows);
    EXPECT_TRUE(IsWindowVisible(window));

    Handle list;
    // Both arguments are bad here, and the answer 4 shows that the project id is checked before
    // the output pointer.
    EXPECT_EQ(getProjectWindows(-1, nullptr), 4);
    EXPECT_EQ(getProjectWindows(id, nullptr), 5);
    EXPECT_EQ(getProjectWindows(id + 9, &list), 4);
    ASSERT_EQ(getProjectWindows(id, &list), 0);
    // The list holds one 4-byte window number per window and no count, so its length comes from
    // the handle's size: 4 bytes is one window.
    ASSERT_EQ(HandleSize(list), 4);
    int32_t first = 0;
    std::memcpy(&first, *list, 4);
    EXPECT_EQ(static_cast<HWND>(first), window);
    HandleDispose(list);

    // Panes: an unsplit window has one; direction 2 is no direction.
    int16_t panes = 0;
    // 9 is neither of the two answers checked below, so reading 0 afterwards proves that the entry
    // wrote the value.
    uint8_t split = 9;
    EXPECT_EQ(getWindowPaneCount(window, &panes), 0);
    EXPECT_EQ(panes, 1);
    EXPECT_EQ(isWindowSplit(window, &split), 0);
    EXPECT_EQ(split, 0);
    EXPECT_EQ(splitWindow(window, 2), 5);
    EXPECT_EQ(splitWindow(0, 1), 4);
    EXPECT_EQ(getWindowPaneCount(0, &panes), 4);
    EXPECT_EQ(getWindowPaneCount(window, nullptr), 5);
    ASSERT_EQ(splitWindow(window, 1), 0);
    getWindowPaneCount(window, &panes);
    isWindowSplit(window, &split);
    EXPECT_EQ(panes, 2);
    EXPECT_EQ(split, 1);
    Handle views = HandleNewClear(0);
    // Panes are numbered from 1: with two panes, 0 and 3 are both out of range and 2 is the last.
    EXPECT_EQ(getPaneViews(window, 0, views), 5);
    EXPECT_EQ(getPaneViews(window, 3, views), 5);
    EXPECT_EQ(getPaneViews(window, 1, Handle()), 6);
    ASSERT_EQ(getPaneViews(window, 2, views), 0);
    int32_t size = 0;
    std::memcpy(&size, *views, 4);
    // The block starts with its own total size in bytes, these four included. The handle went in
    // empty, so the entry has grown it.
    EXPECT_EQ(size, HandleSize(views));
    HandleDispose(views);

    ProjectWindowRecord record{window};
    int32_t layout = 5;
    EXPECT_EQ(getWindowLayoutId(nullptr, 0, &layout), 4);
    EXPECT_EQ(getWindowLayoutId(&record, 0, nullptr), 6);
    EXPECT_EQ(getWindowLayoutId(&record, 0, &layout), 0);
    EXPECT_EQ(layout, -1) << "the new project shows no layout yet";

    EXPECT_EQ(closeProjectWindowOrRelease(id, 3), 0);
    EXPECT_TRUE(IsWindow(window)) << "mode 3 does nothing";
    EXPECT_EQ(closeProjectWindowOrRelease(-1, 1), 4);
    // Closing the project's one window in mode 1 also takes the project out of the registry, so
    // the check below asks by id instead of using the earlier pointer.
    EXPECT_EQ(closeProjectWindowOrRelease(id, 1), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(projectRegistry->projectById(id), nullptr);
}

TEST_F(ProjectWindowEntriesTest, AWindowOnChosenLayoutsLeavesTheHiddenFlagsAsTheyWere) {
    ProjectObject* project = newProject("Keys");
    const DocumentIndex a = addLayout(project, "A");
    const DocumentIndex b = addLayout(project, "B");
    const DocumentIndex c = addLayout(project, "C");
    // C starts hidden while A and B do not, so the checks below would notice flags that were all
    // reset to one value.
    record(c).layoutFlag = 1;
    const int32_t pid = project->projectId;

    // Three bytes cannot hold even one 4-byte key.
    Handle shortHandle = HandleNewClear(3);
    EXPECT_EQ(openWindowWithLayouts(pid, shortHandle, nullptr), 5);
    HandleDispose(shortHandle);
    // The valid key comes first, so the refusal has to come from the second one, and the flags
    // must still end as they began.
    Handle unknown = keysOf({record(a).layoutKey, 999});
    EXPECT_EQ(openWindowWithLayouts(pid, unknown, nullptr), 5);
    HandleDispose(unknown);
    EXPECT_EQ(record(a).layoutFlag, 0) << "restored after the failure";
    EXPECT_EQ(record(c).layoutFlag, 1);

    // The choice goes against the flags on purpose: C is hidden but chosen, A is not hidden but
    // left out. The pane must show exactly B and C.
    Handle keys = keysOf({record(b).layoutKey, record(c).layoutKey});
    ProjectWindowRecord opened{};
    ASSERT_EQ(openWindowWithLayouts(pid, keys, &opened), 0);
    HandleDispose(keys);
    const ProjectPane& root = *windowObjectOf(opened.window)->layoutWindow().rootPane();
    EXPECT_EQ(root.views().size(), 2u);
    // Layouts are chosen by layoutKey, but the pane's views are looked up by documentId.
    EXPECT_EQ(root.views().count(record(b).documentId), 1u);
    EXPECT_EQ(root.views().count(record(c).documentId), 1u);
    EXPECT_EQ(record(a).layoutFlag, 0);
    EXPECT_EQ(record(b).layoutFlag, 0);
    EXPECT_EQ(record(c).layoutFlag, 1);
}

TEST_F(ProjectWindowEntriesTest, ALayoutOpensInsideAnotherWindowOverTheItem) {
    ProjectObject* project = newProject("Nested");
    const DocumentIndex a = addLayout(project, "Outer");
    const DocumentIndex b = addLayout(project, "Inner");
    LayoutView* outer = createLayoutView(viewRegistry(), record(a).documentId);
    // The test creates both views and destroys them itself at the end; the records just point to
    // them meanwhile.
    record(a).layoutView = outer;
    outer->setViewScale(2 * kFixedOne);
    LayoutView* inner = createLayoutView(viewRegistry(), record(b).documentId);
    record(b).layoutView = inner;
    ProjectWindowRecord target{};
    ASSERT_EQ(openProjectWindowById(project->projectId, 0, &target), 0);
    ItemObject item(kItemPictureBox, -1);
    item.shapeCode = 5;
    const Fixed pt = kFixedOne;
    // The order is top, left, bottom, right. At scale 2 the left edge 20 becomes 40, the top 10
    // becomes 20, the right 70 becomes 140 and the bottom 40 becomes 80.
    item.outline[0] = 10 * pt, item.outline[1] = 20 * pt, item.outline[2] = 40 * pt, item.outline[3] = 70 * pt;
    const uint32_t viewRef = viewHandle(outer);
    const DocumentId innerId = record(b).documentId;

    std::vector<int32_t> reported;
    // The lambda refers to the local vector, so the reporter is taken out again once the last
    // embedding call has returned.
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    // A handle of a view that is gone: its slot's generation has moved on.
    LayoutView* gone = createLayoutView(viewRegistry(), innerId);
    // The handle must be taken while the view still exists.
    const uint32_t otherRef = viewHandle(gone);
    destroyLayoutView(viewRegistry(), gone);
    const HWND plain = frameWindow;
    HWND window = 0;
    LayoutView* view = nullptr;
    struct Case {
        const char* why;
        HWND target;
        uint32_t view;
        ItemObject* item;
        DocumentId id;
        int32_t want;
    };
    // Each row spoils a single argument and keeps the others valid, so the code can be traced to
    // that argument.
    const Case cases[] = {
        {"no target", 0, viewRef, &item, innerId, 4},
        {"no view", target.window, 0, &item, innerId, 5},
        {"no item", target.window, viewRef, nullptr, innerId, 6},
        {"id -1", target.window, viewRef, &item, -1, 7},
        {"a target that is no project window", plain, viewRef, &item, innerId, 4},
        {"the handle of a view that is gone", target.window, otherRef, &item, innerId, 5},
        {"an unknown layout", target.window, viewRef, &item, innerId + 99, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        reported.clear();
        EXPECT_EQ(embedLayoutWindow(c.target, c.view, c.item, c.id, &window, &view), c.want);
        // Comparing the whole vector, emptied before each call, demands exactly one report,
        // carrying the same code as the return value.
        EXPECT_EQ(reported, std::vector<int32_t>{c.want});
        EXPECT_EQ(window, 0u);
    }
    // The one window is the target opened above.
    EXPECT_EQ(projectRegistry->projectWindowList(project).size(), 1u) << "no window was opened";

    ASSERT_EQ(embedLayoutWindow(target.window, viewRef, &item, innerId, &window, &view), 0);
    setApiErrorReporter(nullptr);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(GetParent(window), target.window);
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & kEmbeddedStyleRemoved, 0u);
    EXPECT_NE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY, 0);
    // The item's bounds at the outer view's scale of 2, in the target's coordinates.
    SysRect placed, frame;
    GetWindowRect(window, &placed);
    GetWindowRect(target.window, &frame);
    // GetWindowRect answers in screen coordinates, so the target's own corner is added to the
    // scaled bounds.
    EXPECT_EQ(placed, (SysRect{frame.left + 40, frame.top + 20, frame.left + 140, frame.top + 80}));

    const ProjectPane& root = *windowObjectOf(window)->layoutWindow().rootPane();
    EXPECT_EQ(root.views().size(), 1u);
    EXPECT_EQ(root.views().count(innerId), 1u) << "the new window shows just the layout";
    EXPECT_TRUE(windowObjectOf(window)->layoutWindow().frameHidden());
    // The view already stored in the layout's record is used; no second one is made.
    EXPECT_EQ(view, inner);
    const auto& embedded = windowObjectOf(target.window)->layoutWindow().embeddedViews();
    ASSERT_EQ(embedded.size(), 1u);
    EXPECT_EQ(embedded[0].view, inner);
    EXPECT_EQ(embedded[0].rect, (IntRect{.left = 40, .top = 20, .right = 140, .bottom = 80}));
    EXPECT_EQ(record(a).layoutFlag, 0) << "the hidden flags are back";
    EXPECT_EQ(record(b).layoutFlag, 0);
    // The records let go of the views before these are destroyed, so that neither is left pointing
    // at a dead view.
    record(a).layoutView = record(b).layoutView = nullptr;
    destroyLayoutView(viewRegistry(), outer);
    destroyLayoutView(viewRegistry(), inner);
    // The window's pane showed the layout's own view, which has ended: it keeps no hold on it
    // (the project's close below chooses a tab again).
    EXPECT_EQ(windowLayoutView(windowObjectOf(window)->layoutWindow().rootPane(), &record(b)), nullptr);
}

}  // namespace
