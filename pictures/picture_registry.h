// The pictures of a document's model: the reference-counted map of picture entries and
// the record list of their source files. The model owns its registry.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "document/modified_history.h"
#include "pictures/records/picture_entry.h"
#include "pictures/records/picture_file_table.h"

class DocumentFile;
class ProjectObject;
class UndoHistory;

// The records of the pictures' source files.
class PictureRecordList {
public:
    UndoHistory* undoHistory = nullptr;
    ProjectObject* project = nullptr;
};

class PictureRegistry {
public:
    // documentFileSlot: the address of the model's document-file field.
    PictureRegistry(DocumentFile** documentFileSlot, int32_t flags)
        : documentFileSlot_(documentFileSlot), entries_(this), fileTable_(std::make_unique<PictureFileTable>(this)) {}
    virtual ~PictureRegistry();
    PictureRegistry(const PictureRegistry&) = delete;
    PictureRegistry& operator=(const PictureRegistry&) = delete;

    // The registry records its changes in the first history that it is given.
    void adoptUndoHistory(UndoHistory* history) {
        if (!undoHistory_) undoHistory_ = history;
        if (!records_.undoHistory) records_.undoHistory = history;
    }
    // The history is going away (its layout is closing): the registry must not keep it.
    void forgetUndoHistory(const UndoHistory* history) {
        if (undoHistory_ == history) undoHistory_ = nullptr;
        if (records_.undoHistory == history) records_.undoHistory = nullptr;
    }
    UndoHistory* undoHistory() const { return undoHistory_; }

    PictureEntryMap& entryMap() { return entries_; }
    PictureRecordList& recordList() { return records_; }
    // The records of the pictures' files, and the document's file as it is now.
    PictureFileTable& fileTable() { return *fileTable_; }
    // Takes over a table and map read from a document; what was held goes.
    void replaceStoredPictures(std::unique_ptr<PictureFileTable> table, PictureEntryMap& entries);
    DocumentFile* documentFile() const { return documentFileSlot_ ? *documentFileSlot_ : nullptr; }

    ChangeState changeState;
    void bindProject(ProjectObject* project) {
        project_ = project;
        records_.project = project;
    }
    ProjectObject* project() const { return project_; }
    // Asked when the project is marked changed: 0 lets the change go on.
    int32_t askProjectChange() const { return 0; }

    // Set while the document is closing: the registry's store then drops pictures
    // without recording or telling anyone.
    uint8_t closing = 0;

private:
    DocumentFile** documentFileSlot_;
    UndoHistory* undoHistory_ = nullptr;
    ProjectObject* project_ = nullptr;
    PictureEntryMap entries_;
    PictureRecordList records_;
    std::unique_ptr<PictureFileTable> fileTable_;
};

// Refreshes the registry's picture file records from their files (records whose data
// the document holds with complete information are left); nothing when skip is set.
// 0, or 0x7FFF when cancelled.
int32_t refreshPictureRecords(PictureRegistry* registry, bool skip);

// Stores the history when the registry has none yet (and in its record list when that
// has none).
inline void setRegistryUndoHistory(PictureRegistry* registry, UndoHistory* history) {
    if (registry) registry->adoptUndoHistory(history);
}

class ItemObject;
class DocumentRecord;
// True when a picture of the layout is missing or modified (usage statuses 1, 2, 4, 6).
bool layoutHasPictureTrouble(const DocumentRecord& record);
// Brings the usage status of the layout's picture boxes up to date.
void updateLayoutPictureStatus(DocumentRecord& record, int32_t flag);
// Loads the picture data of a picture box after opening: 0 when loaded. Pictures keep
// no data outside the document yet, so there is nothing to fail.
int32_t loadPictureData(ItemObject* box);
