// The program-wide list of the pictures a document uses: one entry per picture box that
// holds a picture, and entries that add-on modules hand in for pictures they manage (hook
// 563). The usage dialog fills it, the update operation changes it entry by entry, and
// modules follow each change on hook 324. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"

class DocumentRecord;
class ItemObject;

constexpr int16_t kHookUsageEntryChanged = 324;
constexpr int16_t kHookModulePictures = 563;
constexpr int16_t kHookIncludePicture = 802;
// The file type of an entry whose box holds no picture.
constexpr uint32_t kNoPictureFileType = 0x424D5000;  // 'B','M','P',0
constexpr int32_t kUsageLabelMax = 63;
constexpr int32_t kUsagePathMax = 259;
// Page keys of pages under section numbering lie beyond this offset.
constexpr int16_t kSectionPageKeyOffset = 2001;
// A relink is undone as a change of the box's item values.
constexpr int16_t kRelinkUndoKind = 8;

struct PictureUsageRecord {
    uint32_t fileType = 0;
    uint32_t folderId = 0;
    uint32_t modificationDate = 0;
    int16_t volume = 0;
    int16_t pageKey = 0;
    ObjectRef box = 0;  // the picture box, or a module's own key value
    uint32_t moduleId = 0;
    uint32_t moduleReference = 0;
    std::string pageLabel;
    std::string path;  // empty when the box's content locates its file
    int16_t status = 0;
    uint8_t moduleData = 0;

    bool isModuleEntry() const { return moduleId != 0 || !path.empty(); }
    ItemObject* boxObject() const;
};

// The public form of a record (hook 324 at offset 12, and the function table).
#define PICTURE_USAGE_INFO_FIELDS(FIELD)          \
    FIELD(fileType, 0, uint32_t, swap)            \
    FIELD(folderId, 4, uint32_t, swap)            \
    FIELD(modificationDate, 8, uint32_t, swap)    \
    FIELD(volume, 12, int16_t, swap)              \
    FIELD(pageKey, 14, int16_t, swap)             \
    FIELD(box, 16, uint32_t, swap)                \
    FIELD(status, 20, int16_t, swap)              \
    FIELD(moduleData, 22, uint16_t, swap)         \
    FIELD(pageLabel, 24, char[64], keep)         \
    FIELD(moduleId, 88, uint32_t, swap)           \
    FIELD(moduleReference, 92, uint32_t, swap)    \
    FIELD(path, 96, char[260], keep)
GALLEY_RECORD(PictureUsageInfo, 356, PICTURE_USAGE_INFO_FIELDS)

// What a module appends to the handle of hook 563.
#define MODULE_PICTURE_RECORD_FIELDS(FIELD)       \
    FIELD(key, 0, uint32_t, swap)                 \
    FIELD(modificationDate, 4, uint32_t, swap)    \
    FIELD(pageKey, 8, int16_t, swap)              \
    FIELD(pageWord, 10, int16_t, swap)            \
    FIELD(status, 12, int16_t, swap)              \
    FIELD(fill, 14, int16_t, swap)                \
    FIELD(moduleId, 16, uint32_t, swap)           \
    FIELD(fileType, 20, uint32_t, swap)           \
    FIELD(moduleReference, 24, uint32_t, swap)    \
    FIELD(fill2, 28, uint32_t, swap)              \
    FIELD(pageLabel, 32, char[64], keep)         \
    FIELD(path, 96, char[260], keep)
GALLEY_RECORD(ModulePictureRecord, 356, MODULE_PICTURE_RECORD_FIELDS)

#define MODULE_PICTURES_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(count, 8, int32_t, swap)          \
    FIELD(records, 12, uint32_t, swap)
GALLEY_RECORD(ModulePicturesBlock, 16, MODULE_PICTURES_BLOCK_FIELDS)

#define INCLUDE_PICTURE_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(box, 8, uint32_t, swap)           \
    FIELD(answer, 12, uint8_t, keep)        \
    FIELD(fill, 13, uint8_t[3], keep)
GALLEY_RECORD(IncludePictureBlock, 16, INCLUDE_PICTURE_BLOCK_FIELDS)

#define USAGE_ENTRY_CHANGED_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(key, 8, uint32_t, swap)               \
    FIELD(info, 12, uint8_t[356], keep)        \
    FIELD(fill, 368, uint32_t, swap)
GALLEY_RECORD(UsageEntryChangedBlock, 372, USAGE_ENTRY_CHANGED_BLOCK_FIELDS)

// One picture found while collecting, before it becomes a record.
struct PictureUsageEntry {
    ObjectRef box = 0;
    int16_t pageKey = 0;
    int16_t pageWord = 0;
    int16_t status = 0;
    uint32_t modificationDate = 0;
    uint32_t moduleId = 0;
    uint32_t moduleReference = 0;
    uint32_t fileType = 0;
    std::string pageLabel;
    std::string path;
};

// Collection modes: every picture, only those not in order, those hook 802 accepts, none.
enum : int16_t { kUsageAll = 0, kUsageProblems = 1, kUsageAsked = 2, kUsageNone = 3 };

class PictureUsageList {
public:
    int32_t usageCount() const { return int32_t(records_.size()); }
    int16_t copyUsageRecord(uint32_t key, PictureUsageRecord& out) const;
    PictureUsageRecord* findUsageRecord(uint32_t key);
    int16_t removeUsageRecord(uint32_t key);
    // The record is copied in and the change announced on hook 324.
    int16_t storeUsageRecord(uint32_t key, const PictureUsageRecord& record);
    void announceUsageRecord(uint32_t key);
    void clearUsageList();
    void usageKeys(std::vector<uint32_t>& out) const;
    bool isPictureSharedByOthers(uint32_t key);
    uint32_t addPictureBoxRecord(ItemObject* box, int16_t pageKey, int16_t status);
    uint32_t addModulePictureRecord(const PictureUsageEntry& entry);
    void markEntriesUsingPicture(const PictureUsageRecord& record, uint16_t flags,
                                 std::map<uint32_t, uint16_t>& flagMap);
    // The pictures of the current document. -108 when memory ran out (the list stays empty).
    int16_t collectPictureUsage(int16_t mode);
    int16_t collectPictureUsage(DocumentRecord& document, int16_t mode);
    uint32_t keyCounter() const { return counter_; }

    bool openUndo = false;

private:
    std::map<uint32_t, PictureUsageRecord> records_;
    uint32_t counter_ = 0;
};

PictureUsageList& pictureUsageList();

void usageRecordToInfo(const PictureUsageRecord& record, PictureUsageInfo& out);
bool samePicture(const PictureUsageRecord& a, const PictureUsageRecord& b, bool compareDates);
// Stable by page key (section offset ignored) where the page words allow.
void sortUsageEntries(std::vector<PictureUsageEntry>& entries);
// The page key of a page: with section numbering the section page number beyond 2001
// (negative beyond -2001 for a master page), else the page number, negated for a master.
int16_t usagePageKey(bool sectionNumbering, bool master, int32_t sectionPage, int32_t pageNumber);
// The page an item lies on, as the list numbers it: its spread's number among the master
// spreads or the document spreads (0 for an item off any spread); master tells which.
int32_t usagePageNumber(ItemObject* item, bool* master);
// The label of that page: its number, "M" and the number for a master page, empty for an
// item off any spread.
std::string usagePageLabel(ItemObject* item);

// Every picture box holding a picture on the document's spreads (master spreads first), in
// spread and chain order, with the index of its spread in the spread table.
struct SpreadPictureBox {
    int32_t spread;
    ItemObject* box;
};
std::vector<SpreadPictureBox> documentPictureBoxes(DocumentRecord& document);

// Points every picture box on a spread (by index in the spread table) whose content's file
// is the old one (volume, folder and name, the name ignoring case) at the new file, each
// change in an undo group of item values; the document hears that it changed. Answers
// how many boxes were pointed at the new file.
int32_t relinkBoxesOnPage(DocumentRecord& document, int32_t page, int16_t oldVolume, uint32_t oldFolder,
                          const std::string& oldName, int16_t newVolume, uint32_t newFolder,
                          const std::string& newPath, uint32_t newFileType);
// The same with the names as length-prefixed strings of up to 255 characters.
int32_t relinkBoxesOnPageByPath(DocumentRecord& document, int32_t page, int16_t oldVolume, uint32_t oldFolder,
                                const uint8_t* oldName, int16_t newVolume, uint32_t newFolder,
                                const uint8_t* newPath, uint32_t newFileType);

// Entries of the add-on function table (error pair).
int32_t apiGetPictureUsageInfo(uint32_t key, PictureUsageInfo* out);
int32_t apiPictureUsageCount(int32_t* out);
// The handle is resized to four bytes a key; a failed resize answers 1 with the memory
// error in the secondary word.
int32_t apiPictureUsageKeys(Handle keys);
int32_t apiAddPictureUsage(ItemObject* box, int16_t status);
