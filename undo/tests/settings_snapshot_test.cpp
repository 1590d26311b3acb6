// The settings snapshot of a text edit: the styles and H&J sets the edit added go on undo
// and come back on redo, the document's settings follow, the views are redrawn, and a
// document that has gone is left alone.
#include "undo/settings_snapshot.h"

#include <cstring>
#include <string>

#include "document/project_object.h"
#include "document/project_registry.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "toolbox/interface_requests.h"
#include "undo/tests/undo_test_support.h"

namespace {

// Each test starts with a fresh project attached to the document at a_, whose character style list
// has "Body" (id 50) added. The helpers work on that project's tables directly, so an edit here is
// a plain change made between the snapshot's two captures.
class SettingsSnapshotTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        startProjectRegistry();
        project_ = projectRegistry->createProject(nullptr, 1);
        ASSERT_NE(project_, nullptr);
        ASSERT_NE(project_->model.resourceTables, nullptr);
        layout().project = project_;
        addCharacterStyle("Body", 50);
        // Requests made while the fixture is built must not count: one test expects the log to be
        // empty at its end.
        InterfaceRequestLogClear();
    }
    void TearDown() override {
        // The documents let go of the project before the registry that created it stops, so none
        // of them carries the pointer into the base teardown. An index without a document gives
        // null and is passed over.
        for (DocumentIndex i : {a_, b_})
            if (DocumentRecord* d = documentTable().documentAtIndex(i)) d->project = nullptr;
        stopProjectRegistry();
        InterfaceRequestLogClear();
        UndoTest::TearDown();
    }
    DocumentRecord& layout() { return *documentTable().documentAtIndex(a_); }
    ResourceTables& tables() { return *project_->model.resourceTables; }
    void addCharacterStyle(const char* name, int32_t id) {
        CharacterStyleRecord style{};
        // The record starts zeroed and the copy stops one short of the field, so a name that is
        // too long is cut and still ends with a zero.
        std::strncpy(style.header.name, name, sizeof style.header.name - 1);
        int32_t at = -1;
        ASSERT_EQ(tables().characterStyles.addRawRecord(&style, id, &at), 0);
    }
    void addHjSet(const char* name, int32_t id) {
        HjSetRecord set{};
        std::strncpy(set.name, name, sizeof set.name - 1);
        int32_t at = -1;
        ASSERT_EQ(tables().hyphenationSets.addRawRecord(&set, id, &at), 0);
    }
    // Names are joined in list order, as in "Body;Caption;", so comparing two results checks the
    // order as well as the members.
    static std::string names(const ResourceList& list) {
        std::string out;
        for (int32_t i = 0; i < list.count(); ++i) out += list.resourceAtIndex(i)->name() + ";";
        return out;
    }
    static bool logged(InterfaceRequestKind kind) {
        for (const InterfaceRequest& r : InterfaceRequestLog())
            if (r.kind == kind) return true;
        return false;
    }

    ProjectObject* project_ = nullptr;
};

TEST_F(SettingsSnapshotTest, UndoDropsWhatTheEditAddedAndRedoBringsItBack) {
    const std::string stylesBefore = names(tables().characterStyles);
    const std::string setsBefore = names(tables().hyphenationSets);
    const uint8_t unitBefore = layout().settings.horizontalUnit;
    // The constructor takes the state before the edit, so it has to run ahead of the changes
    // below; captureAfter then takes the state that redo returns to.
    SettingsSnapshot snapshot(a_);
    // The edit: a paste brings a style and an H&J set, and a setting changes.
    addCharacterStyle("Caption", 51);
    addHjSet("Tight", 60);
    layout().settings.horizontalUnit = static_cast<uint8_t>(unitBefore + 1);
    const std::string stylesAfter = names(tables().characterStyles);
    const std::string setsAfter = names(tables().hyphenationSets);
    snapshot.captureAfter();
    // The second round shows that restoring does not use up either state.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        snapshot.restoreBefore();
        EXPECT_EQ(names(tables().characterStyles), stylesBefore);
        EXPECT_EQ(names(tables().hyphenationSets), setsBefore);
        EXPECT_EQ(layout().settings.horizontalUnit, unitBefore);
        EXPECT_TRUE(logged(InterfaceRequestKind::invalidateViews));
        EXPECT_TRUE(logged(InterfaceRequestKind::invalidateAll)) << "the lists changed";
        // Without this, the request logged by undo would satisfy the check made after redo.
        InterfaceRequestLogClear();
        snapshot.restoreAfter();
        EXPECT_EQ(names(tables().characterStyles), stylesAfter);
        EXPECT_EQ(names(tables().hyphenationSets), setsAfter);
        EXPECT_EQ(layout().settings.horizontalUnit, unitBefore + 1);
        EXPECT_TRUE(logged(InterfaceRequestKind::invalidateAll));
        InterfaceRequestLogClear();
    }
}

TEST_F(SettingsSnapshotTest, AnEditThatChangedNothingRedrawsNothing) {
    SettingsSnapshot snapshot(a_);
    snapshot.captureAfter();
    snapshot.restoreBefore();
    snapshot.restoreAfter();
    EXPECT_TRUE(InterfaceRequestLog().empty());
}

TEST_F(SettingsSnapshotTest, ADocumentThatHasGoneIsLeftAlone) {
    SettingsSnapshot snapshot(b_);
    addCharacterStyle("Caption", 51);
    snapshot.captureAfter();
    documentTable().closeDocument(b_);
    const DocumentIndex reused = openDocument();
    ASSERT_EQ(reused, b_) << "another document takes the slot";
    // The new document has the same index as the one the snapshot was taken of, so the index alone
    // cannot tell them apart. Giving it the project makes a wrong restore visible, since "Caption"
    // came after the snapshot and would be dropped.
    documentTable().documentAtIndex(reused)->project = project_;
    snapshot.restoreBefore();
    EXPECT_EQ(names(tables().characterStyles), "Body;Caption;") << "the new document's lists are not the snapshot's";
}

}  // namespace
