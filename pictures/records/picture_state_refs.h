// References by which undo records find a picture file record again after it was
// replaced or recreated (its table and id, never a pointer), the state they copy out of
// it and back, the saver that couples the two, and the file-record undo record (kind
// '0') built from them. Window thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/types.h"

class PictureFileRecord;
class PictureFileTable;
class UndoRecord;

// What a file record holds, copied out of it.
struct FileRecordState {
    FileRecordState() = default;
    ~FileRecordState() { HandleDisposeClear(&extraData); }
    FileRecordState(const FileRecordState&) = delete;
    FileRecordState& operator=(const FileRecordState&) = delete;

    uint32_t fileType = 0;
    uint8_t flag40 = 0, flag80 = 0, flag2000 = 0, flag4000 = 0, isRaster = 0, flag20 = 0;
    FixedRect bounds{};
    uint32_t typeInfo = 0;
    uint16_t resolution = 0;
    uint8_t typeInfoByte = 0;
    int16_t referenceKind = 0;
    uint32_t modificationTime = 0;
    uint32_t directoryId = 0;
    int16_t volumeRef = 0;
    char path[260] = {};
    std::vector<std::string> names;
    Handle extraData;  // owned
};

// A file record found by its table and id; holds one use of the record while it lives.
class FileRecordRef {
public:
    explicit FileRecordRef(PictureFileRecord* record);
    ~FileRecordRef();
    FileRecordRef(const FileRecordRef&) = delete;
    FileRecordRef& operator=(const FileRecordRef&) = delete;

    bool operator==(const FileRecordRef& other) const { return table_ == other.table_ && id_ == other.id_; }
    // Null once the record is gone.
    PictureFileRecord* record() const;
    int32_t getState(FileRecordState& out) const;
    int32_t setState(const FileRecordState& state) const;
    std::unique_ptr<FileRecordRef> clone() const;
    Handle recordExtraData() const;
    // The record's names, each cut to 255 characters.
    void copyChannelNamesOut(std::vector<std::string>& out) const;
    // Drops the held use now.
    void release();

private:
    ObjectRef table_;  // names nothing once the table is gone
    int32_t id_;
    bool holding_;
};

// A reference and the state taken when the saver was made; restoring writes it back.
class FileRecordSaver {
public:
    explicit FileRecordSaver(PictureFileRecord* record);
    void restore() const;
    const FileRecordState& state() const { return state_; }
    const FileRecordRef* reference() const { return ref_.get(); }

private:
    std::unique_ptr<FileRecordRef> ref_;
    FileRecordState state_;
};

// The undo record of a file-record change: the record's state before it, and after it
// once undone. Null for a record in no table.
UndoRecord* makeFileRecordUndoRecord(PictureFileRecord* record);
