// The table of a document's picture file records: it owns the records, numbers them,
// counts their uses and keeps the picture contents that show each one. A copying table
// keeps the source ids while pictures move between documents. Owned by the registry.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>

#include "pictures/records/picture_file_record.h"
#include "resources/id_pool.h"
#include "resources/root_classes.h"

class ItemObject;
class PictureContent;
class PictureRegistry;

// The table's ids run from 0 to this.
constexpr uint32_t kLargestPictureRecordId = 0x7FFFFFFE;
// Hook 809: a content's file record is about to lose its file. Its block is four 32-bit
// words, the third the content (an object reference).
constexpr int16_t kHookFileRecordUnlinked = 809;
// The undo kind of taking a picture's file away.
constexpr int16_t kUnlinkFileUndoKind = 4;
// The depth of the saved modes.
constexpr size_t kSavedTableModesDepth = 50;

class PictureTableObserver {
public:
    virtual ~PictureTableObserver() = default;
    virtual void tableModeChanged(uint8_t mode) = 0;
};

class RecordIdAllocator {
public:
    virtual ~RecordIdAllocator() = default;
    IdPool pool{0, kLargestPictureRecordId};
};

class PictureFileTable : public RootObject {
public:
    explicit PictureFileTable(PictureRegistry* owner) : owner(owner) {}
    ~PictureFileTable() override;
    PictureFileTable(const PictureFileTable&) = delete;
    PictureFileTable& operator=(const PictureFileTable&) = delete;

    virtual void addUser(PictureFileRecord* record, PictureContent* content);
    // A content read from a document that names the record: its use is in the stored
    // count already, so the count grows only when more contents name it than it counts.
    void adoptStoredUser(PictureFileRecord* record, PictureContent* content);
    // The lowest free id; IdPoolEmpty when none is left.
    virtual int32_t allocateRecordId();
    virtual void releaseRecordId(int32_t id);
    // Takes a stored id out of the pool: IdOutOfRange or IdNotFree when it cannot.
    void reserveRecordId(int32_t id);

    PictureFileRecord* addNewRecord(PictureContent* content);
    // The record unpacked from its stored form, its id reserved. Throws as
    // reserveRecordId does; the record is then not made.
    PictureFileRecord* addPackedRecord(PictureContent* content, Handle packed, int16_t version,
                                       ByteOrderWord byteOrder);
    PictureFileRecord* addCopiedRecord(const PictureFileRecord& source, PictureContent* content);
    // True when the record's last use went and it was destroyed.
    bool removeUser(PictureFileRecord* record, PictureContent* content);

    PictureFileRecord* findRecordById(int32_t id) const;
    PictureContent* nextContentUsingFile(const PictureFileRecord* record, const PictureContent* after) const;
    PictureContent* previousContentUsingFile(const PictureFileRecord* record, const PictureContent* before) const;
    int32_t userCount(const PictureFileRecord* record) const;
    int32_t useCount(const PictureFileRecord* record) const;
    bool hasSeveralUses(const PictureFileRecord* record) const;
    PictureFileRecord* nextRecordWithUsers(const PictureFileRecord* after) const;
    PictureFileRecord* previousRecordWithUsers(const PictureFileRecord* before) const;
    // Whether more than one of the record's users remains once those whose only box is
    // the item are left out.
    bool severalUsersRemain(const PictureFileRecord* record, const ItemObject* item) const;

    // What reaches every user of the record, in table order, through its registry. Each
    // walks a copy of the users, which a module told may change.
    // Tells modules (hook 809) unless quiet, then prepares each content for the reset.
    void unlinkRecordFromUsers(PictureFileRecord* record, bool quiet);
    // Redraws every box of every user.
    void notifyUsersRecordReset(PictureFileRecord* record);
    // Each user lets go of its picture object, and its boxes are brought up to date.
    void releaseUsersPictures(PictureFileRecord* record);
    // The record loses its file: its users are told and prepared, the record is reset and
    // their boxes redrawn, as one undo action of kind 4.
    void unlinkPictureFile(PictureFileRecord* record, bool quiet);
    // The users let go of their pictures, then the record is reset.
    void dropPictureFile(PictureFileRecord* record);
    // A picture pasted into the record's users: a new entry of the registry's map (of
    // the kind the pasted record names, with a copy of the picture object) goes to every
    // user, and each takes the pasted record's values.
    void adoptPastedPictureData(PictureFileRecord* record, ShapeHandle pictureObject, Handle pasted, uint8_t flag);
    // The record's file was read again: a new entry of the registry's map (with a copy of
    // the picture object, none for null) goes to every user, of that user's colour kind,
    // and each user lets go of what it drew of the old file and tells its boxes. The users
    // that took the entry, in table order.
    std::vector<PictureContent*> applyImportToUsers(PictureFileRecord* record, ShapeHandle pictureObject);

    // The records in table order.
    std::vector<PictureFileRecord*> records() const;
    // Enters a record read from a document with its stored use count (at least 1).
    void adoptStoredRecord(PictureFileRecord* record, int32_t uses);

    // The refresh from the file system (picture_file_refresh.h).
    void propagateFileInformation(const PictureFileRecord& fresh);
    void refreshAllRecords();

    // The mode byte and its saved values.
    void setTableMode(uint8_t mode);
    // Saves the mode under a token.
    void pushTableMode(uint32_t token);
    // 12 when nothing is saved or the last entry's token is another.
    int32_t popTableMode(uint32_t token);
    void addTableObserver(PictureTableObserver* observer) { observers.insert(observer); }
    void removeTableObserver(PictureTableObserver* observer) { observers.erase(observer); }

    std::map<PictureFileRecord*, int32_t> useCounts;
    PictureRegistry* owner;
    std::map<PictureFileRecord*, std::set<PictureContent*>> users;
    RecordIdAllocator idAllocator;
    uint8_t undoSuppressed = 0;
    std::set<PictureTableObserver*> observers;
    struct SavedMode {
        uint32_t token;
        uint8_t mode;
    };
    std::deque<SavedMode> savedModes;
    uint8_t mode = 0;

protected:
    // A new record with one use, the content (when given) its first user.
    void enterRecord(PictureFileRecord* record, PictureContent* content);
};

// A table that copies records from another document's table, keeping their ids when
// keepIds is set and remembering the copy of each source.
class CopyingPictureFileTable : public PictureFileTable {
public:
    CopyingPictureFileTable(PictureRegistry* owner, int32_t value, bool keepIds)
        : PictureFileTable(owner), value(value), keepIds(keepIds ? 1 : 0) {}
    PictureFileRecord* addCopiedRecordKeepingId(const PictureFileRecord& source, PictureContent* content);
    void addUser(PictureFileRecord* record, PictureContent* content) override;
    // As addUser; with keepIds a record not yet counted enters with count 1.
    void addUserKeepingCount(PictureFileRecord* record, PictureContent* content);

    std::map<const PictureFileRecord*, PictureFileRecord*> copies;
    int32_t value;
    uint8_t keepIds;
};

// Frees the records a table still owns (the table's destructor leaves them), whatever
// their use counts: they go with their document.
void deleteTableRecords(PictureFileTable& table);

// A content copied from another document's picture goes over to this registry: its file
// record becomes one of the registry's (one of the same file already there, else a copy,
// which with refresh set is brought up to date from its file) and its entry a copy in the
// registry's map. Nothing for a content of this registry already, or without one.
void moveContentToRegistry(PictureContent& content, PictureRegistry* registry, bool refresh);

// Tables by 32-bit reference, for what keeps a table without owning it (contents, undo
// records): a reference names nothing once its table is gone.
uint32_t fileTableRef(const PictureFileTable* table);
PictureFileTable* fileTableOfRef(uint32_t ref);
