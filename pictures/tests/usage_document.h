// A document for the picture usage and update tests: open in the document table, with
// one master spread and document spreads, and picture boxes put on them that show a
// picture read from a file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/current_document.h"
#include "document/document_table.h"
#include "document/startup_stage.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "undo/undo_stack.h"

class UsageDocument {
public:
    // Starts the hook bus and the document table; spreads[0] is the master spread.
    explicit UsageDocument(int spreadCount) {
        startHookBus();
        started_ = startDocumentTable();
        EXPECT_TRUE(started_);
        DocumentTable& table = documentTable();
        index = table.allocateDocumentSlot(nullptr, 0, 0);
        layout = table.documentAtIndex(index);
        layout->documentId = table.assignDocumentId(index);
        initDocumentRecord(*layout);
        HandleSetSize(layout->spreads, int32_t(spreadCount * sizeof(ItemObject*)));
        for (int i = 0; i < spreadCount; ++i) {
            spreads.push_back(new SpreadRecord(layout->documentId));
            setSpreadPages(*spreads.back(), 1, 0, 0x10000);
            HandleAs<ItemObject*>(layout->spreads)[i] = spreads.back();
        }
        layout->settings.masterSpreadCount = 1;
        layout->settings.documentSpreadCount = int16_t(spreadCount - 1);
    }
    ~UsageDocument() {
        stopDocumentTable();
        stopHookBus();
    }
    UsageDocument(const UsageDocument&) = delete;
    UsageDocument& operator=(const UsageDocument&) = delete;

    // An empty picture box on a spread.
    ItemObject* putBox(int spread) {
        auto* box = static_cast<ItemObject*>(newItemOfKind(kItemPictureBox));
        box->documentId = layout->documentId;
        spreads[size_t(spread)]->appendItem(box);
        return box;
    }
    // A picture box on a spread whose content reads its picture from the file at the path;
    // its record names no other place.
    ItemObject* putFiled(int spread, const std::string& path, uint32_t fileType) {
        ItemObject* box = putBox(spread);
        PictureContent* c = layout->model->pictureRegistry->createContent(kReasonDocumentBox, box, nullptr);
        c->data = HandleNewClear(8);
        PictureFileRecord& r = *c->fileRecord();
        r.setPath(path.c_str());
        r.referenceKind = 1;
        r.fileType = fileType;
        return box;
    }

    DocumentIndex index = -1;
    DocumentRecord* layout = nullptr;
    std::vector<SpreadRecord*> spreads;

private:
    bool started_ = false;
};

// Undo recorded as the running program records it, for tests that undo and redo in the
// document: start-up finished and the document current; the undo state cleared after.
class UsageUndoScope {
public:
    explicit UsageUndoScope(const UsageDocument& document) : savedStage_(startupStage) {
        startupStage = kStartupFinished;
        switchToDocumentIndex(document.index);
    }
    ~UsageUndoScope() {
        clearUndoAndHistory();
        resetUndo();
        startupStage = savedStage_;
    }
    UsageUndoScope(const UsageUndoScope&) = delete;
    UsageUndoScope& operator=(const UsageUndoScope&) = delete;

private:
    int16_t savedStage_;
};
