// The layout lock dialog: the lock button, and Cancel putting the lock state back and
// discarding the dialog's undo action.
#include "document/ui/document_lock_pane.h"

#include "document/layout_creation.h"
#include "document/tests/project_test_support.h"
#include "toolbox/ui/dialog_manager.h"
#include "undo/undo_stack.h"

namespace {

class DocumentLockPaneTest : public ProjectTest {
protected:
    void TearDown() override {
        setLayoutLockService(nullptr);
        DialogScriptClear();
        DialogLogClear();
        ProjectTest::TearDown();
    }
    ScopedStartupFinished started_;
};

TEST_F(DocumentLockPaneTest, LockingIsKeptOnOkAndPutBackOnCancel) {
    ProjectObject* project = newProject("Locks");
    DocumentRecord& page = record(addLayout(project, "Page"));
    for (int16_t end : {int16_t{2}, int16_t{1}}) {
        SCOPED_TRACE(end);
        page.lockRegistry.setLocked(false);
        const int32_t steps = projectUndoSteps(project);
        {
            DocumentLockPane pane(page.documentId);
            ASSERT_EQ(pane.record(), &page);
            DialogScriptPush({kLockDialogId, [&page] {
                                  EXPECT_EQ(DlgGetItemState(kLockButton) & kItemEnabled, kItemEnabled);
                                  DlgClickItem(kLockButton);
                                  EXPECT_EQ(DlgGetItemState(kLockButton) & kItemDisabled, kItemDisabled)
                                      << "a locked layout has nothing more to lock";
                                  // A change made meanwhile joins the dialog's undo action.
                                  EXPECT_TRUE(isUndoActionOpen());
                                  DocumentSwitch onPage(page.documentIndex);
                                  auto* made = new LayoutChangeUndo(page.documentId);
                                  made->recordAfter(page.documentId);
                                  UndoRecord* change = made;
                                  pushUndoRecord(change);
                                  endUndoGroup();
                              }, end});
            DlgRunModal(&pane);
        }
        EXPECT_EQ(page.lockRegistry.isLocked(), end == 1) << "Cancel puts the state at set-up back";
        EXPECT_FALSE(isUndoActionOpen());
        EXPECT_EQ(projectUndoSteps(project), steps + (end == 1 ? 1 : 0)) << "Cancel discards the undo action";
    }

    // A lock service that says no leaves the layout and the button as they were.
    page.lockRegistry.setLocked(false);
    ProjectObject* asked = nullptr;
    setLayoutLockService([&](const std::vector<ListenerRegistry*>& set, ProjectObject* p) {
        asked = p;
        EXPECT_EQ(set.size(), 1u);
        return false;
    });
    DocumentLockPane refused(page.documentId);
    DialogScriptPush({kLockDialogId, [] {
                          DlgClickItem(kLockButton);
                          EXPECT_EQ(DlgGetItemState(kLockButton) & kItemEnabled, kItemEnabled);
                      }, 1});
    DlgRunModal(&refused);
    EXPECT_EQ(asked, project);
    EXPECT_FALSE(page.lockRegistry.isLocked());

    // An id that names no layout still gives a dialog that runs.
    DocumentLockPane none(9999);
    EXPECT_EQ(none.record(), nullptr);
    DialogScriptPush({kLockDialogId, nullptr, 1});
    EXPECT_EQ(DlgRunModal(&none), 1);
}

}  // namespace
