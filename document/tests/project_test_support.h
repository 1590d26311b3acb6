// A fixture for project tests: the hook bus, the document table and the project
// registry, with a frame window and its MDI client for project windows; everything is
// taken down again at the end.
#pragma once

#include <gtest/gtest.h>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_save.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/startup_stage.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "items/document_switch.h"
#include "undo/undo_commands.h"
#include "undo/undo_history.h"

class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        startProjectRegistry();
    }
    void TearDown() override {
        stopProjectRegistry();
        stopDocumentTable();
        stopHookBus();
        setProjectSaver(nullptr);
        AlertLogClear();
    }

    ProjectObject* newProject(const char* name) {
        const String text(name);
        return projectRegistry->createProject(&text, 1);
    }
    // A new layout added to the project the way opening one does.
    DocumentIndex addLayout(ProjectObject* project, const char* name) {
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
        DocumentRecord* record = table.documentAtIndex(index);
        record->documentId = table.assignDocumentId(index);
        initDocumentRecord(*record);
        record->name.assign(name);
        project->addLayoutToProject(index, true);
        project->assignLayoutKey(index);
        return index;
    }
    DocumentRecord& record(DocumentIndex index) { return *documentTable().documentAtIndex(index); }
    // A new layout of no project, as a document opened on its own is.
    DocumentRecord& addLayoutWithoutProject() {
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(nullptr, fourCC("VDOC"), 0);
        DocumentRecord& layout = *table.documentAtIndex(index);
        layout.documentId = table.assignDocumentId(index);
        initDocumentRecord(layout);
        return layout;
    }
};

// Start-up counts as finished for the scope: only then is anything recorded for undo.
class ScopedStartupFinished {
public:
    ScopedStartupFinished() : saved_(startupStage) { startupStage = kStartupFinished; }
    ~ScopedStartupFinished() { startupStage = saved_; }
    ScopedStartupFinished(const ScopedStartupFinished&) = delete;
    ScopedStartupFinished& operator=(const ScopedStartupFinished&) = delete;

private:
    int16_t saved_;
};

// The Undo (or Redo) command in the project's first layout; false when it offers none.
inline bool projectUndoCommand(ProjectObject* project, bool redo = false) {
    DocumentRecord* layout = project ? project->firstLayoutOfProject() : nullptr;
    if (!layout) return false;
    DocumentSwitch onLayout(layout->documentIndex);
    UndoHistory* h = layout->undoHistory;
    if (!h || !(redo ? h->canRedo() : h->canUndo())) return false;
    if (redo) redoCommand();
    else undoCommand(1);
    return true;
}
// The steps on the undo side of the project's own history.
inline int32_t projectUndoSteps(const ProjectObject* project) {
    return project && project->undoHistory ? project->undoHistory->undoStepCount() : 0;
}
