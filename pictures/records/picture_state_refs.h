// References by which undo records find a picture's objects again after they were
// replaced or recreated, never by pointer: a file record by its table and id, a picture
// box by its owner and item id, and a box's picture content through the box that holds
// it (a content belongs to one box). Each copies its object's state out and back; a saver
// couples a reference with the state taken when it was made; a picture snapshot keeps the
// savers of a file record, every content that shows it and their boxes. Also the
// file-record undo record (kind '0'). Window thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/item_key.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/types.h"

class ItemObject;
class PictureBoxItem;
class PictureContent;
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
    uint16_t resolutionDown = 0;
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
class FileRecordUsage;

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
    std::unique_ptr<FileRecordUsage> usage() const;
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

// A picture box found by its owner and item id; holds nothing.
class ItemRef {
public:
    explicit ItemRef(ItemObject* item);
    bool operator==(const ItemRef& other) const { return !itemKeysDiffer(key_, other.key_); }
    // Null once no picture box has the id.
    PictureBoxItem* box() const;
    std::unique_ptr<ItemRef> clone() const { return std::make_unique<ItemRef>(*this); }

private:
    ItemKey key_;
};

// What a picture box keeps of its picture: flags, placement, options, its clipping
// description with its own copy of the clipping path, its flips and its runaround
// description with its own copy of the runaround path.
struct ItemState {
    ItemState() = default;
    ~ItemState();
    ItemState(const ItemState&) = delete;
    ItemState& operator=(const ItemState&) = delete;

    uint16_t flagWord = 0;
    uint8_t pictureByte = 0;
    Fixed offset[2] = {};  // across, down
    uint8_t bytes[2] = {};
    Fixed values[2] = {};
    uint8_t clipping[48] = {};
    Handle clippingPath;  // owned
    uint8_t flips[2] = {};
    uint8_t runaround[48] = {};
    Handle runaroundPath;  // owned; null when the runaround has no path
    int32_t documentId = -1;
};
int32_t getItemState(const ItemRef& ref, ItemState& out);
// Puts the state back: the paths as copies of the saved ones, the flips through the
// box's setters, the screen preview and runaround caches dropped.
int32_t setItemState(const ItemRef& ref, const ItemState& state);

// A box's picture content, found again through its box.
class ContentRef {
public:
    explicit ContentRef(PictureContent* content);
    bool operator==(const ContentRef& other) const { return box_ == other.box_; }
    // Null once the box is gone or holds no imported picture.
    PictureContent* content() const;
    std::unique_ptr<ContentRef> clone() const { return std::make_unique<ContentRef>(*this); }
    // A reference to the content's file record (one that names nothing without one).
    std::unique_ptr<FileRecordRef> fileRecordRef() const;
    const ItemRef& boxRef() const { return box_; }

private:
    ItemRef box_;
};

// The settings of a content, and a reference held on its picture entry.
struct ContentState {
    ContentState() = default;
    ~ContentState();
    ContentState(const ContentState&) = delete;
    ContentState& operator=(const ContentState&) = delete;

    int16_t colour = 0, colourSecond = 0;
    Fixed shade = 0;
    int32_t value32 = 0;
    Fixed scaleAcross = 0, scaleDown = 0;
    int32_t sourceValue = 0;
    uint32_t sourcePair[2] = {};
    Fixed sizeFactorAcross = 0, sizeFactorDown = 0, angle = 0, skew = 0;
    int32_t flag16 = 0, colourKind = 0, dataSize = 0, dataSecond = 0;
    uint8_t byteSetting = 0;
    uint8_t spare = 0;
    // The placement's offsets, the picture colour's opacity, the background colour, the
    // option compared by equal pictures, the mask and the data's format.
    Fixed offsetAcross = 0, offsetDown = 0, pictureOpacity = 0x10000;
    Fixed backgroundShade = 0x10000, backgroundOpacity = 0x10000;
    int16_t backgroundColourId = 0, backgroundColourWord = 0;
    uint8_t pictureOption = 0, dataFormat = 0;
    int32_t maskIndex = 0, maskOrigin[2] = {};
    // The registry (by reference) whose entry map holds the entry, and the entry id.
    ObjectRef registry = 0;
    uint32_t entryId = 0;
    bool holdsEntry = false;
};
int32_t getContentState(const ContentRef& ref, ContentState& out);
int32_t setContentState(const ContentRef& ref, const ContentState& state);

// A saver of each kind: the reference and the state taken at construction; null holds
// nothing. Restoring may be repeated.
template <class Ref, class State, class Object>
class StateSaver {
public:
    explicit StateSaver(Object* object);
    void restore() const;
    const State& state() const { return state_; }
    const Ref* reference() const { return ref_.get(); }

private:
    std::unique_ptr<Ref> ref_;
    State state_;
};
using ContentSaver = StateSaver<ContentRef, ContentState, PictureContent>;
using ItemSaver = StateSaver<ItemRef, ItemState, ItemObject>;

// The contents that use a record, one at a time in table order.
class ContentIterator {
public:
    ContentIterator() = default;
    explicit ContentIterator(PictureFileRecord* record);
    PictureContent* current() const { return current_ ? current_->content() : nullptr; }
    void next();
    void previous();
    bool operator!=(const ContentIterator& other) const { return current() != other.current(); }

private:
    std::unique_ptr<FileRecordRef> record_;
    std::unique_ptr<ContentRef> current_;
};

// A record's users, as a reference sees them.
class FileRecordUsage {
public:
    explicit FileRecordUsage(const FileRecordRef& ref) : ref_(ref.clone()) {}
    int32_t userCount() const;
    bool unused() const { return userCount() == 0; }
    ContentIterator firstUser() const;

private:
    std::unique_ptr<FileRecordRef> ref_;
};

// The boxes that show the content (a content belongs to one box).
std::vector<ItemObject*> itemsShowingContent(const PictureContent* content);

// Everything that makes up a picture box's picture, to put back: its file record, then
// each content that uses the record followed by the boxes that show it. Empty unless the
// item is a picture box with an imported picture. Undo is suspended while it is taken.
class PictureSnapshot {
public:
    explicit PictureSnapshot(ItemObject* item);
    void restore() const;
    size_t saverCount() const { return order_.size(); }
    // The kind of each saver in order: 'F' file record, 'C' content, 'I' box.
    const std::vector<char>& order() const { return order_; }

private:
    std::unique_ptr<FileRecordSaver> record_;
    std::vector<std::unique_ptr<ContentSaver>> contents_;
    std::vector<std::unique_ptr<ItemSaver>> items_;
    std::vector<char> order_;
};
