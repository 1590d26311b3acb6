// The layout dialog driven by a script: a new project, a new layout, a duplicate and a
// change of a layout's properties, the change then undone and redone by the Undo and Redo
// commands.
#include "document/ui/layout_dialog.h"

#include "document/layout_creation.h"
#include "document/new_layout_defaults.h"
#include "document/tests/scoped_layout_defaults.h"
#include "document/ui/page_setup_pane.h"
#include "document/print_layout_type.h"
#include "document/project_entries.h"
#include "document/ui/tests/project_window_test_support.h"
#include "document/layout_type_table.h"
#include "toolbox/ui/dialog_manager.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kWidth = kEmbeddedSetupItemBase + kSetupWidth;

class LayoutDialogTest : public WindowedLayoutTypeTest {
protected:
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        WindowedLayoutTypeTest::TearDown();
    }
    // Runs the dialog with one answer; answers the layout it made or changed.
    DocumentId run(uint8_t mode, ProjectObject* project, DocumentRecord* record, std::function<void()> actions) {
        LayoutDialog dialog(mode, kPrintLayoutType, project, record);
        DialogScriptPush({kLayoutDialogId, std::move(actions), 1});
        EXPECT_EQ(DlgRunModal(&dialog), 1);
        lastProject = dialog.project();
        return dialog.resultLayout();
    }
    Fixed width(DocumentId id) { return printLayoutPage(id) ? printLayoutPage(id)->width : 0; }

    ScopedLayoutDefaults defaults_;
    ScopedStartupFinished started_;
    ProjectObject* lastProject = nullptr;
};

TEST_F(LayoutDialogTest, CreatedDuplicatedAndChangedThenUndoneAndRedone) {
    // A new project with its first layout, 500 points wide.
    const DocumentId first = run(kLayoutNewProject, nullptr, nullptr, [] {
        EXPECT_EQ(DlgListRowCount(kLayoutTypePopup), 1) << "the print layout type";
        DlgTypeText(kWidth, "500");
    });
    ProjectObject* project = lastProject;
    ASSERT_NE(project, nullptr);
    ASSERT_GT(first, 0);
    EXPECT_EQ(project->projectLayoutCount(), 1);
    EXPECT_EQ(width(first), 500 << 16);
    EXPECT_NE(findProjectWindow(project, kMdiProjectWindows), 0u);
    EXPECT_EQ(defaultsLong(kDefaultsPageWidth), 500 << 16) << "a new project's page becomes the default";
    EXPECT_EQ(defaultsLong(kDefaultsLastLayoutType), static_cast<int32_t>(kPrintLayoutType));

    // A new layout in the project takes the defaults and the name typed.
    const DocumentId second = run(kLayoutNew, project, nullptr, [] { DlgTypeText(kLayoutNameText, "Inside"); });
    ASSERT_GT(second, 0);
    EXPECT_EQ(layoutRecordOfId(second)->name.str(), "Inside");
    EXPECT_EQ(width(second), 500 << 16);

    // A duplicate of the second layout with its own page.
    const DocumentId copy = run(kLayoutDuplicate, nullptr, layoutRecordOfId(second), [] {
        EXPECT_FALSE(DlgGetItemText(kLayoutNameText).empty()) << "a unique name is offered";
        DlgTypeText(kLayoutNameText, "Inside copy");
    });
    ASSERT_GT(copy, 0);
    EXPECT_EQ(project->projectLayoutCount(), 3);
    EXPECT_EQ(layoutRecordOfId(copy)->name.str(), "Inside copy");
    EXPECT_EQ(width(copy), 500 << 16);

    // The properties of the copy: a new name and a wider page; then undone and redone.
    const DocumentId changed = run(kLayoutProperties, nullptr, layoutRecordOfId(copy), [] {
        EXPECT_EQ(DlgGetItemText(kLayoutNameText), "Inside copy");
        DlgTypeText(kLayoutNameText, "Poster");
        DlgTypeText(kWidth, "700");
    });
    EXPECT_EQ(changed, copy);
    EXPECT_EQ(layoutRecordOfId(copy)->name.str(), "Poster");
    EXPECT_EQ(width(copy), 700 << 16);
    EXPECT_EQ(defaultsLong(kDefaultsPageWidth), 500 << 16) << "properties write no defaults";
    ASSERT_EQ(projectUndoSteps(project), 1);

    ASSERT_TRUE(projectUndoCommand(project));
    EXPECT_EQ(layoutRecordOfId(copy)->name.str(), "Inside copy");
    EXPECT_EQ(width(copy), 500 << 16);
    ASSERT_TRUE(projectUndoCommand(project, true));
    EXPECT_EQ(layoutRecordOfId(copy)->name.str(), "Poster");
    EXPECT_EQ(width(copy), 700 << 16);
}

TEST_F(LayoutDialogTest, AFailingRecordInTheMiddleLeavesTheProjectAsItWas) {
    ProjectObject* project = newProject("Book");
    std::vector<DocumentId> ids;
    for (const char* name : {"A", "B", "C"}) {
        const String text(name);
        DocumentId id = -1;
        ASSERT_EQ(createLayout(project->projectId, text.ref(), kPrintLayoutType, 0, &id), 0);
        ids.push_back(id);
    }
    auto names = [&] {
        std::string all;
        for (DocumentId id : ids) all += layoutRecordOfId(id)->name.str() + " ";
        return all;
    };
    // One user operation renames all three layouts.
    ASSERT_EQ(beginUndoAction(kLayoutChangeUndoKind, 0), 1);
    for (DocumentId id : ids) {
        const String text(layoutRecordOfId(id)->name.str() + "2");
        ASSERT_EQ(changeLayout(id, text.ref(), kPrintLayoutType, 0, nullptr), 0);
    }
    endUndoAction();
    ASSERT_EQ(names(), "A2 B2 C2 ");
    ASSERT_EQ(projectUndoSteps(project), 1) << "one step for the operation";

    // B is locked: its change cannot be undone, so C's undo is taken back again.
    layoutRecordOfId(ids[1])->lockRegistry.setLocked(true);
    ASSERT_TRUE(projectUndoCommand(project));
    EXPECT_EQ(names(), "A2 B2 C2 ");
    EXPECT_EQ(projectUndoSteps(project), 1) << "the step stays to be undone";

    layoutRecordOfId(ids[1])->lockRegistry.setLocked(false);
    ASSERT_TRUE(projectUndoCommand(project));
    EXPECT_EQ(names(), "A B C ");
    ASSERT_TRUE(projectUndoCommand(project, true));
    EXPECT_EQ(names(), "A2 B2 C2 ");
}

TEST_F(LayoutDialogTest, NamesAreCheckedBeforeOk) {
    ProjectObject* project = newProject("Book");
    const DocumentIndex page = addLayout(project, "Page");
    LayoutDialog fresh(kLayoutNewProject, kPrintLayoutType, nullptr, nullptr);
    EXPECT_EQ(fresh.validateLayoutName(""), kMessageNameEmpty);
    EXPECT_EQ(fresh.validateLayoutName("Page"), 0) << "no project to look in yet";
    LayoutDialog another(kLayoutNew, kPrintLayoutType, project, nullptr);
    EXPECT_EQ(another.validateLayoutName("Page"), kMessageNameTaken);
    EXPECT_EQ(another.validateLayoutName("bad\x01name"), kMessageNameInvalid);
    LayoutDialog properties(kLayoutProperties, kPrintLayoutType, project, &record(page));
    EXPECT_EQ(properties.validateLayoutName("Page"), 0) << "its own name";

    // A taken name refuses OK with message 149; the dialog stays for the next answer.
    LayoutDialog dialog(kLayoutNew, kPrintLayoutType, project, nullptr);
    DialogScriptPush({kLayoutDialogId, [] { DlgTypeText(kLayoutNameText, "Page"); }, 1});
    DialogScriptPush({kLayoutDialogId, nullptr, 2});
    EXPECT_EQ(DlgRunModal(&dialog), 2);
    EXPECT_EQ(DialogLog().back().refusals, 1);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kMessageNameTaken);
    EXPECT_EQ(project->projectLayoutCount(), 1);
}

TEST_F(LayoutDialogTest, SingleLayoutModeHidesTheNameAndShrinksTheDialog) {
    LayoutDialog dialog(kLayoutNewProject, kPrintLayoutType, nullptr, nullptr);
    DialogScriptPush({kLayoutDialogId, [&dialog] {
                          DialogRecord* d = DlgGetCurrentRecord();
                          d->bounds = IntRect{0, 0, 400, 300};
                          DlgSetItemRect(kLayoutNameText, IntRect{10, 200, 300, 220});
                          DlgSetItemRect(1, IntRect{300, 260, 380, 280});
                          if (DlgGetCheck(kLayoutSingleMode)) DlgClickItem(kLayoutSingleMode);
                          DlgClickItem(kLayoutSingleMode);
                          EXPECT_EQ(DlgGetItemState(kLayoutNameText) & kItemHidden, kItemHidden);
                          EXPECT_EQ(d->bounds.bottom, 300 - 24);
                          IntRect ok{};
                          DlgGetItemRect(1, &ok);
                          EXPECT_EQ(ok.top, 260 - 24);
                          DlgClickItem(kLayoutSingleMode);
                          EXPECT_EQ(d->bounds.bottom, 300);
                          (void)dialog;
                      }, 2});
    DlgRunModal(&dialog);
}

}  // namespace
