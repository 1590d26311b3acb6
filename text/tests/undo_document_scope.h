// One open layout, made current, whose history records undo: opened by a fixture's set-up
// and closed by its tear-down, which also puts the undo state and start-up stage back.
#pragma once

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/startup_stage.h"
#include "modules/hook_bus.h"
#include "undo/undo_history.h"
#include "undo/undo_kinds.h"
#include "undo/undo_stack.h"

class UndoDocumentScope {
public:
    // The opened record, null when the document table could not start.
    DocumentRecord* open() {
        startHookBus();
        if (!startDocumentTable()) return nullptr;
        savedStage_ = startupStage;
        startupStage = kStartupFinished;
        DocumentTable& table = documentTable();
        index_ = table.allocateDocumentSlot(nullptr, 0, 0);
        DocumentRecord* record = table.documentAtIndex(index_);
        record->documentId = table.assignDocumentId(index_);
        initDocumentRecord(*record);
        switchToDocumentIndex(index_);
        return record;
    }
    void close() {
        clearUndoAndHistory();
        resetUndo();
        undoSuspendCount = 0;
        undoDisabled = 0;
        undoStateWord = 0;
        clearRegisteredUndoKinds();
        stopDocumentTable();
        stopHookBus();
        startupStage = savedStage_;
    }
    DocumentIndex index() const { return index_; }
    LinkedUndoHistory& history() const {
        return *static_cast<LinkedUndoHistory*>(documentTable().documentAtIndex(index_)->undoHistory);
    }

private:
    DocumentIndex index_ = -1;
    int16_t savedStage_ = 0;
};

// The scope opened for a test's body and closed when the body ends, however it ends.
class OpenedUndoDocument {
public:
    OpenedUndoDocument() : record_(scope_.open()) {}
    ~OpenedUndoDocument() { scope_.close(); }
    OpenedUndoDocument(const OpenedUndoDocument&) = delete;
    OpenedUndoDocument& operator=(const OpenedUndoDocument&) = delete;
    // Null when the document table could not start.
    DocumentRecord* record() const { return record_; }

private:
    UndoDocumentScope scope_;
    DocumentRecord* record_;
};
