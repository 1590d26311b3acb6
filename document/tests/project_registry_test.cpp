/*
 * Checks how a window placement is filled by kind, which port, view and front layout answer for a
 * project, and that a project closed repeatedly goes once. The window tests install a scripted
 * context, or none, switch documents, and compare what the context recorded with the current
 * document and current port. The closing test works through hook handlers, which are plain
 * functions and so share their state with the test through variables outside it; these have to be
 * set again for each case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "document/current_document.h"
#include "document/project_entries.h"
#include "document/project_window_context.h"
#include "document/tests/project_test_support.h"
#include "toolbox/drawing_port.h"

namespace {

TEST(WindowPlacementTest, FieldsAreSetByKind) {
    // The pointers to members let a row name the flag and the extra value it expects; null means
    // the kind has neither. Kinds 0 and 3 use the coordinate of their own number, while the rows
    // from 4 on follow (kind - 4) / 2, so 5 gives 0, 7 gives 1 and 11 gives 3.
    struct Case { int32_t kind; int coordinate; uint8_t WindowPlacement::*flag; int32_t WindowPlacement::*extra; int32_t want; };
    const Case cases[] = {
        {0, 0, nullptr, nullptr, 0},           {3, 3, nullptr, nullptr, 0},
        {4, 0, &WindowPlacement::b, &WindowPlacement::e2, 11}, {5, 0, &WindowPlacement::d, &WindowPlacement::e4, 33},
        {6, 1, &WindowPlacement::a, &WindowPlacement::e1, 22}, {7, 1, &WindowPlacement::c, &WindowPlacement::e3, 44},
        {8, 2, &WindowPlacement::b, &WindowPlacement::e2, 11}, {11, 3, &WindowPlacement::c, &WindowPlacement::e3, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WindowPlacement p;
        initPlacement(&p);
        // The four trailing numbers differ so that a value stored in the wrong member fails the
        // comparison. A row expects one of them at most: kind 5 takes 33, kind 11 takes 44.
        setPlacementField(5, c.kind, 100, &p, 11, 22, 33, 44);
        EXPECT_EQ(p.window, 5u);
        EXPECT_EQ(p.coordinates[c.coordinate], 100);
        EXPECT_EQ(p.states[c.coordinate], 2);
        if (c.flag) {
            EXPECT_EQ(p.*c.flag, 1);
            EXPECT_EQ(p.*c.extra, c.want);
        }
    }
    WindowPlacement p;
    initPlacement(&p);
    // Kind 12 is the first past the table. An untouched placement is recognised by what
    // initPlacement leaves: window 0 and coordinate -1.
    setPlacementField(5, 12, 100, &p, 1, 2, 3, 4);
    EXPECT_EQ(p.window, 0u) << "other kinds do nothing";
    EXPECT_EQ(p.coordinates[0], -1);
}

}  // namespace

namespace {

// Puts a context in place of the installed one (null: none) for the scope.
class ScopedProjectWindows {
public:
    // The installed context is read in the initialiser, before the body replaces it; the other way
    // round the destructor would put back the replacement.
    explicit ScopedProjectWindows(ProjectWindowContext* context) : saved_(installedProjectWindowContext()) {
        setProjectWindowContext(context);
    }
    ~ScopedProjectWindows() { setProjectWindowContext(saved_); }

private:
    ProjectWindowContext* saved_;
};

// One window that shows every project, with its own port and view, recording what it
// is asked to show.
class OneWindow final : public ProjectWindowContext {
public:
    // The project is ignored, as one window answers for whichever is asked about. The result is
    // true even when the port handed out is null.
    bool projectWindowPort(const ProjectObject*, DrawingPort** out) override {
        *out = port;
        return true;
    }
    bool shownLayout(const ProjectObject*, DocumentIndex* out) override {
        *out = shown;
        return true;
    }
    // The shown layout changes on each call, but a tab is recorded only on request, so the tests
    // can tell a plain switch from one that notes a tab.
    void showLayout(const ProjectObject*, DocumentIndex index, bool noteTab) override {
        shown = index;
        if (noteTab) tabs.push_back(index);
    }
    void addLayoutView(const ProjectObject*, DocumentId, LayoutView*) override {}
    bool frontShownLayout(DocumentIndex* out) override {
        *out = shown;
        return true;
    }
    LayoutView* frontLayoutView() override { return view; }
    LayoutView* windowViewOf(const DocumentRecord*) override { return view; }
    void refreshTitles(ProjectObject*) override { ++titleRefreshes; }

    // Port and view are borrowed: the window does not dispose them, and a test that makes a port
    // disposes it itself.
    DrawingPort* port = nullptr;
    LayoutView* view = nullptr;
    DocumentIndex shown = kNoDocument;
    std::vector<DocumentIndex> tabs;
    int32_t titleRefreshes = 0;
};

TEST_F(ProjectTest, WithoutProjectWindowsTheLayoutsOwnViewAndTheCurrentDocumentAnswer) {
    ScopedProjectWindows none(nullptr);
    ProjectObject* project = newProject("Alone");
    const DocumentIndex a = addLayout(project, "A");
    const DocumentIndex b = addLayout(project, "B");
    record(b).settings.stateFlags |= kStateLayoutTab;
    switchToDocumentIndex(b);
    EXPECT_EQ(currentDocumentIndex, b);
    EXPECT_EQ(PortCurrent(), nullptr) << "no window to draw into";
    EXPECT_EQ(frontLayoutIndex(), b) << "the current document is the front layout";
    EXPECT_EQ(frontLayoutView(), nullptr);
    // With no context to ask, the record's own view is the answer, and a null record gives a null
    // view.
    EXPECT_EQ(findDocumentView(&record(a)), record(a).layoutView);
    EXPECT_EQ(findDocumentView(nullptr), nullptr);
    // Layout A is still open here but is not made current in place of B, so a caller that wants
    // another current layout has to choose it.
    projectRegistry->closeLayout(project, b);
    EXPECT_LT(currentDocumentIndex, 0) << "closing the current layout leaves none current";
}

TEST_F(ProjectTest, AProjectWindowGivesItsPortItsTabsAndItsFrontLayout) {
    // Declared before the scope object that installs it, so it is destroyed later and the
    // installed context never points to a dead window.
    OneWindow window;
    DrawingPort* port = PortNew(0);
    window.port = port;
    ScopedProjectWindows installed(&window);
    ProjectObject* project = newProject("Shown");
    const DocumentIndex a = addLayout(project, "A");
    const DocumentIndex b = addLayout(project, "B");
    record(b).settings.stateFlags |= kStateLayoutTab;
    switchToDocumentIndex(a);
    EXPECT_EQ(PortCurrent(), port) << "the layout draws into its window";
    EXPECT_TRUE(window.tabs.empty()) << "a layout without the tab flag notes no tab";
    switchToDocumentIndex(b);
    EXPECT_EQ(window.tabs, std::vector<DocumentIndex>{b});
    switchToDocumentIndex(static_cast<DocumentIndex>(a | kTemporarySwitchBit));
    EXPECT_EQ(window.tabs.size(), 1u) << "a temporary switch notes no tab";
    window.shown = a;
    EXPECT_EQ(frontLayoutIndex(), a) << "the front window's layout, not the current one";
    // At least one refresh is asked for rather than exactly one, since only the fact that the
    // titles follow is checked.
    project->setProjectName(String("Renamed"));
    EXPECT_GE(window.titleRefreshes, 1) << "the titles follow the name";
    // The port is taken out of use before it is disposed, or the current port would point to freed
    // memory.
    PortSetCurrent(nullptr);
    PortDispose(port);
}

}  // namespace

namespace {

// A module that closes the project again when told it is closing, and counts the hook
// that tells it is gone.
ProjectObject* closingAgain = nullptr;
int closedTold = 0;
// Runs inside closeProject and calls it again for the same project. The handler has no guard of
// its own, so closeProject has to notice that the project is already closing, or the two would
// call each other without end.
int32_t closeAgainWhenClosing(void*) {
    if (closingAgain) projectRegistry->closeProject(closingAgain);
    return 0;
}
int32_t countProjectClosed(void*) {
    ++closedTold;
    return 0;
}

// A project is deleted once, and modules told once that it is gone, however often it is
// closed: again by a module while it closes, twice in a row, or while a hold keeps it.
TEST_F(ProjectTest, AProjectClosedAgainWhileItClosesGoesOnce) {
    // The numbers filled in here are needed to unregister the handlers at the end; left
    // registered, they would also run for projects of later tests.
    uint16_t closing = 0, closed = 0;
    ASSERT_EQ(registerHookHandler(kHookProjectClosing, closeAgainWhenClosing, kHookModeInTurn, kHookPriorityFirst, &closing), 0);
    ASSERT_EQ(registerHookHandler(kHookProjectClosed, countProjectClosed, kHookModeInTurn, kHookPriorityFirst, &closed), 0);
    struct Case { const char* why; bool held; bool twice; };
    const Case cases[] = {
        {"closed again from the closing hook", false, false},
        {"closed twice in a row", false, true},
        {"closed while a hold keeps it, then let go", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProjectObject* project = newProject("Twice");
        addLayout(project, "Page");
        // Kept because the project may be deleted by the close, after which only the id can be
        // used to ask for it.
        const int32_t id = project->projectId;
        closedTold = 0;
        if (c.held) projectRegistry->retainProject(project);
        closingAgain = project;
        projectRegistry->closeProject(project);
        // Without a hold the project is already gone here, so closeProject may compare this
        // pointer with the projects it knows but not read through it.
        if (c.twice) projectRegistry->closeProject(project);
        // A held project is closed but not yet deleted: projectById still finds it, so a holder
        // has to ask stillOpen. Releasing the hold is what deletes it, and the closed hook moves
        // from 0 to 1 only then.
        if (c.held) {
            EXPECT_EQ(projectRegistry->projectById(id), project) << "the hold keeps it";
            EXPECT_FALSE(projectRegistry->stillOpen(project));
            EXPECT_EQ(closedTold, 0);
            EXPECT_TRUE(projectRegistry->releaseProject(project));
        }
        // Cleared before the next case so that the handler is not left with a pointer to a deleted
        // project.
        closingAgain = nullptr;
        EXPECT_EQ(projectRegistry->projectById(id), nullptr);
        EXPECT_EQ(closedTold, 1);
    }
    unregisterHookHandler(kHookProjectClosing, closing);
    unregisterHookHandler(kHookProjectClosed, closed);
}

}  // namespace
