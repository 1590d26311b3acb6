// Holders that keep projects and module layouts open.
#include "document/ui/project_holders.h"

#include "document/layout_creation.h"
#include "document/layout_type_table.h"
#include "document/print_layout_type.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/ui/project_windows.h"
#include "document/ui/tests/project_window_test_support.h"
#include "toolbox/api_error.h"

namespace {

// Each test creates holders, lets them go in a chosen order, and compares projectHolderRegistry
// and projectRegistry before and after. A holder's constructor opens or joins a project or adds a
// layout, and its destructor undoes that, so the scopes and resets in the tests are the steps
// under test.
class ProjectHolderTest : public WindowedLayoutTypeTest {
protected:
    void TearDown() override {
        // Holders local to a test body are destroyed before this runs, so a default project still
        // recorded here means a release was missed. It is checked before the base class takes its
        // own state down.
        EXPECT_EQ(projectHolderRegistry().defaultProject, -1) << "every holder gone";
        WindowedLayoutTypeTest::TearDown();
    }
    static HWND windowOf(int32_t id) {
        ProjectObject* project = projectRegistry->projectById(id);
        // An id with no project gives 0, the same as a project without a window, so one
        // ASSERT_TRUE on the result covers both.
        return project ? findProjectWindow(project, kAnyProjectWindow) : 0;
    }
};

TEST_F(ProjectHolderTest, DefaultHoldersShareOneProjectUntilTheLastGoes) {
    // Held by pointer so that each holder can be released on its own in mid-test.
    auto first = std::make_unique<ProjectHolder>("Shared", true);
    ASSERT_NE(first->projectId, -1);
    const HWND window = windowOf(first->projectId);
    ASSERT_TRUE(window);
    EXPECT_TRUE(IsWindowVisible(window));
    auto second = std::make_unique<ProjectHolder>(String("Other name"), true);
    EXPECT_EQ(second->projectId, first->projectId);
    EXPECT_EQ(projectHolderRegistry().holderCount(first->projectId), 2);

    ProjectHolder own("Shared", false);
    EXPECT_NE(own.projectId, first->projectId) << "not asking for the default: a new project, same name or not";
    EXPECT_EQ(projectHolderRegistry().defaultProject, first->projectId);

    // Copied out because the id is still needed after both holders are gone.
    const int32_t shared = first->projectId;
    first.reset();
    EXPECT_TRUE(IsWindow(window)) << "one holder is left";
    second.reset();
    EXPECT_FALSE(IsWindow(window)) << "the last holder closes the window";
    EXPECT_EQ(projectRegistry->projectById(shared), nullptr);
    EXPECT_EQ(projectHolderRegistry().holderCount(shared), 0);
    // The holder named own is still alive here, yet its project does not become the default.
    EXPECT_EQ(projectHolderRegistry().defaultProject, -1);

    ProjectHolder next("Shared", true);
    EXPECT_NE(next.projectId, shared) << "a new default project";
    EXPECT_NE(next.projectId, own.projectId);
    EXPECT_EQ(projectHolderRegistry().defaultProject, next.projectId);
}

TEST_F(ProjectHolderTest, ADefaultProjectClosedMeanwhileIsNotHandedOut) {
    ProjectHolder first("Shared", true);
    const int32_t closed = first.projectId;
    const HWND window = windowOf(closed);
    ASSERT_TRUE(window);
    // The project goes while first still holds its id. At the end of the test second is destroyed
    // before first, so first's destructor runs for a project already gone.
    closeProjectWindow(window, kCloseDiscard);
    ASSERT_EQ(projectRegistry->projectById(closed), nullptr);
    ProjectHolder second("Shared", true);
    EXPECT_NE(second.projectId, closed);
    EXPECT_TRUE(projectRegistry->projectById(second.projectId));
    EXPECT_EQ(projectHolderRegistry().defaultProject, second.projectId);
    EXPECT_EQ(projectHolderRegistry().holderCount(closed), 0);
}

TEST_F(ProjectHolderTest, AProjectThatCannotBeMadeRecordsNothing) {
    ProjectRegistry* saved = projectRegistry;
    // Without a registry no project can be made. The inner block also runs the destructor in that
    // state, and only EXPECT is used inside it, so a failed check still reaches the line that
    // restores the pointer.
    projectRegistry = nullptr;
    {
        ProjectHolder none("Nowhere", true);
        EXPECT_EQ(none.projectId, -1);
        EXPECT_EQ(projectHolderRegistry().defaultProject, -1);
    }
    projectRegistry = saved;
}

TEST_F(ProjectHolderTest, AModuleLayoutLivesAsLongAsItsHolder) {
    ProjectHolder holder("Book", false);
    ProjectObject* project = projectRegistry->projectById(holder.projectId);
    ASSERT_TRUE(project);
    // Counted first, so the checks hold whatever layouts a new project starts with.
    const size_t before = project->layoutRecords().size();
    DocumentId made = -1;
    {
        ModuleLayoutHolder layout(holder.projectId, String("Module pages"), kPrintLayoutType);
        ASSERT_NE(layout.layoutId, -1);
        made = layout.layoutId;
        EXPECT_EQ(project->layoutRecords().size(), before + 1);
        const DocumentRecord* record = layoutRecordOfId(made);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->documentIndex, layout.layoutIndex);
        EXPECT_EQ(record->name.view(), "Module pages");
    }
    EXPECT_EQ(layoutRecordOfId(made), nullptr) << "closed with its holder";
    EXPECT_EQ(project->layoutRecords().size(), before);

    // A layout type no module serves: no layout, and the close reports 4.
    {
        ModuleLayoutHolder refused(holder.projectId, "x", fourCC("NONE"));
        EXPECT_EQ(refused.layoutId, -1);
        EXPECT_EQ(refused.layoutIndex, -1);
    }
    // Read after the block, once the refused holder's destructor has run.
    EXPECT_EQ(lastErrorCode(), 4);
    {
        // The type is the one accepted above, so here the project id is what causes the refusal.
        ModuleLayoutHolder noProject(987654, "x", kPrintLayoutType);
        EXPECT_EQ(noProject.layoutId, -1);
    }
}

}  // namespace
