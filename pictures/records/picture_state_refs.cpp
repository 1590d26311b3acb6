#include "pictures/records/picture_state_refs.h"

#include <cstring>

#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "undo/undo_record.h"

FileRecordRef::FileRecordRef(PictureFileRecord* record)
    : table_(record ? fileTableRef(record->table) : ObjectRef{}),
      id_(record ? record->id : -1), holding_(record && record->table) {
    if (holding_) record->table->addUser(record, nullptr);
}

FileRecordRef::~FileRecordRef() { release(); }

void FileRecordRef::release() {
    if (!holding_) return;
    holding_ = false;
    if (PictureFileRecord* r = record()) r->table->removeUser(r, nullptr);
}

PictureFileRecord* FileRecordRef::record() const {
    PictureFileTable* table = fileTableOfRef(table_);
    return table ? table->findRecordById(id_) : nullptr;
}

void FileRecordRef::copyChannelNamesOut(std::vector<std::string>& out) const {
    out.clear();
    const PictureFileRecord* r = record();
    if (!r) return;
    for (size_t i = 0; i < r->channelNames.size(); ++i) {
        std::string name;
        r->channelNameAt(static_cast<int32_t>(i), name);
        if (name.size() > kChannelNameMaxLength) name.resize(kChannelNameMaxLength);
        out.push_back(std::move(name));
    }
}

int32_t FileRecordRef::getState(FileRecordState& s) const {
    const PictureFileRecord* r = record();
    if (!r) return 0;
    s.fileType = r->fileType;
    s.flag40 = r->flag40 ? 1 : 0;
    s.flag80 = r->flag80 ? 1 : 0;
    s.flag2000 = r->flag2000 ? 1 : 0;
    s.flag4000 = r->flag4000 ? 1 : 0;
    s.isRaster = r->isRaster ? 1 : 0;
    s.flag20 = r->flag20 ? 1 : 0;
    s.bounds = r->bounds;
    s.typeInfo = r->typeInfo;
    s.resolution = r->resolution;
    s.typeInfoByte = r->typeInfoByte;
    s.referenceKind = r->referenceKind;
    s.modificationTime = r->modificationTime;
    s.directoryId = r->directoryId;
    s.volumeRef = r->volumeRef;
    std::memcpy(s.path, r->path, sizeof s.path);
    // The names as they are stored, element 0 included.
    s.names = r->channelNames;
    for (std::string& name : s.names)
        if (name.size() > kChannelNameMaxLength) name.resize(kChannelNameMaxLength);
    HandleDisposeClear(&s.extraData);
    if (r->extraData && HandleDuplicateInto(r->extraData, &s.extraData) != noErr) ReportOsError(memFullErr);
    return 0;
}

int32_t FileRecordRef::setState(const FileRecordState& s) const {
    PictureFileRecord* r = record();
    if (!r) return 0;
    r->fileType = s.fileType;
    r->flag40 = s.flag40 ? 1 : 0;
    r->flag80 = s.flag80 ? 1 : 0;
    r->flag2000 = s.flag2000 ? 1 : 0;
    r->flag4000 = s.flag4000 ? 1 : 0;
    r->isRaster = s.isRaster ? 1 : 0;
    r->flag20 = s.flag20 ? 1 : 0;
    r->bounds = s.bounds;
    r->resolution = s.resolution;
    r->referenceKind = s.referenceKind;
    r->typeInfoByte = s.typeInfoByte;
    r->modificationTime = s.modificationTime;
    r->directoryId = s.directoryId;
    r->volumeRef = s.volumeRef;
    r->typeInfo = s.typeInfo;
    std::memcpy(r->path, s.path, sizeof r->path);
    r->path[sizeof r->path - 1] = 0;
    r->setChannelNames(s.names);
    Handle copy = nullptr;
    if (s.extraData && HandleDuplicateInto(s.extraData, &copy) != noErr) ReportOsError(memFullErr);
    r->setExtraData(copy);
    return 0;
}

std::unique_ptr<FileRecordRef> FileRecordRef::clone() const { return std::make_unique<FileRecordRef>(record()); }

Handle FileRecordRef::recordExtraData() const {
    const PictureFileRecord* r = record();
    return r ? r->extraData : nullptr;
}

FileRecordSaver::FileRecordSaver(PictureFileRecord* record) {
    if (!record) return;
    ref_ = std::make_unique<FileRecordRef>(record);
    ref_->getState(state_);
}

void FileRecordSaver::restore() const {
    if (ref_) ref_->setState(state_);
}

namespace {

// Undo of a file-record change: the state before it is written back; the state after
// it is taken at the first undo, for redo.
class FileRecordUndoRecord : public UndoRecord {
public:
    explicit FileRecordUndoRecord(PictureFileRecord* record)
        : UndoRecord(kFileRecordUndoKind), before_(record),
          registry_(record->table ? record->table->owner : nullptr) {}

    UndoHistory* history() const override { return registry_ ? registry_->undoHistory() : nullptr; }
    bool applyUndo(int16_t) override {
        if (!isDone()) return false;
        setDone(false);
        if (!after_) after_ = std::make_unique<FileRecordSaver>(before_.reference()->record());
        before_.restore();
        return true;
    }
    bool applyRedo() override {
        if (isDone()) return false;
        setDone(true);
        if (after_) after_->restore();
        return true;
    }

private:
    FileRecordSaver before_;
    std::unique_ptr<FileRecordSaver> after_;
    PictureRegistry* registry_;
};

}  // namespace

UndoRecord* makeFileRecordUndoRecord(PictureFileRecord* record) {
    if (!record || !record->table) return nullptr;
    return new FileRecordUndoRecord(record);
}
