// The pictures of a document's model: the reference-counted map of picture entries and
// the record list of their source files. The model owns its registry.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "document/modified_history.h"
#include "pictures/records/picture_entry.h"
#include "pictures/records/picture_file_table.h"
#include "resources/id_pool.h"
#include "toolbox/record_layout.h"

class DocumentFile;
class ItemObject;
class ModifiedStateListener;
class PictureContent;
class PictureConversionRegistry;
class ProjectObject;
class UndoHistory;

// The reasons under which a content's uses are counted; add-on modules count under their
// own four-character codes.
using ReferenceReason = uint32_t;
constexpr ReferenceReason kReasonUndo = 0x4F4F5401;
constexpr ReferenceReason kReasonDocumentBox = 0x4F4F5402;
constexpr ReferenceReason kReasonSharedItem = 0x4F4F5403;
constexpr ReferenceReason kReasonReading = 0x4F4F5404;
constexpr ReferenceReason kReasonFreeBox = 0x4F4F5405;
// The block of hook 785: two contents (object references) and the answer byte, 1 while
// they count as equal.
#define COLOUR_DEFINITION_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)          \
    FIELD(content, 8, uint32_t, swap)              \
    FIELD(candidate, 12, uint32_t, swap)           \
    FIELD(same, 16, uint8_t, keep)                 \
    FIELD(fill, 17, uint8_t[3], keep)              \
    FIELD(last, 20, int32_t, swap)
GALLEY_RECORD(ColourDefinitionHookBlock, 24, COLOUR_DEFINITION_HOOK_BLOCK_FIELDS)
// Content ids run from 0 to this.
constexpr int32_t kLargestPictureContentId = 0x7FFFFFFF;
// The hooks of a content's uses: the first reason other than undo, and the last one.
constexpr int16_t kHookContentTakenUp = 684;
constexpr int16_t kHookContentLetGo = 685;
// Asked whether two contents that match otherwise are equal pictures.
constexpr int16_t kHookSameColourDefinitions = 785;
// Offered the pictures a save in an older format loses settings of.
constexpr int16_t kHookOldFormatPictures = 789;
constexpr int32_t kOldFormatSaveCancelled = 0x7FFF;

// The records of the pictures' source files.
class PictureRecordList {
public:
    UndoHistory* undoHistory = nullptr;
    ProjectObject* project = nullptr;
};

class PictureRegistry {
public:
    // documentFileSlot: the address of the model's document-file field.
    PictureRegistry(DocumentFile** documentFileSlot, int32_t flags);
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

    // The registry's changed state and the states saved at the project's clean points.
    ChangeState changeState;
    uint8_t modifiedState() const { return changeState.changed(); }
    // Stores a new state and tells every state listener of it; nothing when equal.
    void setModifiedState(uint8_t state);
    void addStateListener(ModifiedStateListener* listener) { stateListeners_.insert(listener); }
    void removeStateListener(ModifiedStateListener* listener) { stateListeners_.erase(listener); }
    // Saved by the project at a clean point; the oldest of 50 is dropped.
    void pushSavedState(int32_t key) { changeState.push(key); }
    // 0, or 12 when nothing is saved or the newest entry holds another key (the state then
    // stays); the listeners are not told.
    int32_t popSavedState(int32_t key) { return changeState.restore(key); }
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

    // ---- The contents the registry knows, by content id ----
    // A content joins with one use under the reason: a contentId of -1 takes the lowest
    // free id, another is reserved (IdOutOfRange or IdNotFree when it cannot be: a
    // document naming one id twice is damaged). The box, when given, shows it. A content
    // no box holds is handed to the registry (holdContent), which deletes it at its last
    // use; a box that goes deletes its content at its last use, else hands it to the
    // registry (letGoOfBoxContent).
    void registerContent(PictureContent& content, ReferenceReason reason, ItemObject* box);
    // A new content of the file record (null: a new record of the table), registered; the
    // box given takes it over (its old content goes), else the registry holds it.
    PictureContent* createContent(ReferenceReason reason, ItemObject* box, PictureFileRecord* file,
                                  int32_t contentId = -1);
    void holdContent(std::unique_ptr<PictureContent> content);
    // A new content with the source's settings, held by the registry under the reason:
    // createCopy with a copy of the source's file record of its own, createSharingFile
    // showing the source's file record itself.
    PictureContent* createCopy(const PictureContent& source, ReferenceReason reason);
    PictureContent* createSharingFile(const PictureContent& source, ReferenceReason reason);
    // Registers the content under its own id while no content holds that id, else under
    // a fresh one (a copy keeps the id of the content it was made from).
    void registerUnderFreeId(PictureContent& content, ReferenceReason reason, ItemObject* box);
    // A content read from a document joins as above and takes up the file record and the
    // entry its stored parameters name (whose stored counts include it already).
    void joinReadContent(PictureContent& content, ReferenceReason reason, ItemObject* box);
    // Holds a content its box let go of while others (undo records) still use it; the box
    // of that document and item id put back by undo takes it again (contentLetGoBy).
    void holdLetGoContent(std::unique_ptr<PictureContent> content, const ItemObject& box);
    PictureContent* contentLetGoBy(int32_t contentId, const ItemObject& box) const;
    // Hands a held content out (null when the registry does not hold it).
    std::unique_ptr<PictureContent> releaseHeldContent(PictureContent& content);
    PictureContent* findContent(int32_t contentId) const;
    bool isRegistered(const PictureContent* content) const;
    // Whether a content the registry knows lies at the address; the address is compared,
    // never read, so a module's stale or stray pointer can be checked with it.
    bool holdsContentAt(const void* address) const { return addresses_.count(address) != 0; }
    bool isHeld(const PictureContent* content) const;

    // A box shows the content, or shows it no more; its uses stay as they are.
    void addBoxOf(PictureContent& content, ItemObject* box) { attachBox(content, box); }
    void removeBoxOf(PictureContent& content, ItemObject* box) { detachBox(content, box); }

    void addUse(PictureContent& content, ItemObject* box);
    // One use more under the reason; hook 684 when undo was all that held the content.
    void addReference(PictureContent& content, ReferenceReason reason, ItemObject* box);
    // One use less under the reason; hook 685 when it was the content's last real use.
    // True when the content left the registry.
    bool releaseReference(PictureContent& content, ReferenceReason reason, ItemObject* box);
    bool removeUse(PictureContent& content, ItemObject* box);

    int32_t useCount(const PictureContent& content) const;
    int32_t reasonCount(const PictureContent& content, ReferenceReason reason) const;
    bool hasReason(const PictureContent& content, ReferenceReason reason) const {
        return reasonCount(content, reason) > 0;
    }
    bool isOnlyReason(const PictureContent& content, ReferenceReason reason) const;
    // The reason counted once and nothing else, or undo alone besides.
    bool isSoleReference(const PictureContent& content, ReferenceReason reason) const;
    bool usedMoreThanOnce(const PictureContent& content, ReferenceReason reason) const;
    // A new handle of the content's reasons that are add-on modules' codes (32 bits each).
    Handle moduleReasons(const PictureContent& content) const;
    const std::set<ItemObject*>& boxesOf(const PictureContent& content) const;
    bool isBoxRegistered(ItemObject* box) const;
    bool documentUsesContent(int32_t documentId, const PictureContent& content) const;

    // The contents in id order; the next after an id (null after the last), so that a
    // walk survives contents joining and leaving.
    std::vector<PictureContent*> contents() const;
    PictureContent* nextContent(int32_t afterId) const;

    // Answers true for a candidate that is passed over.
    using SkipPredicate = std::function<bool(const PictureContent& content, const PictureContent& candidate)>;
    static bool skipSelf(const PictureContent& content, const PictureContent& candidate);
    static bool skipSelfAndUnloaded(const PictureContent& content, const PictureContent& candidate);
    // The first content in id order that shows the same picture with the same settings;
    // while a colour batch runs its own predicate stands in for the caller's.
    PictureContent* findEquivalent(const PictureContent& content, const SkipPredicate& skip) const;

    // Whether the item is the one box that shows the content.
    bool contentHasOnlyItem(const PictureContent& content, const ItemObject* item) const;
    // A content whose file record is being reset: unless quiet, each box that shows it
    // records its state for undo (a replacement of the box, kind 8).
    void resetContentForFile(PictureContent& content, bool quiet);
    // Every box that shows the content is drawn again.
    void redrawContentItems(PictureContent& content);
    // Every box that shows the content is brought up to date with its picture (its
    // preview rebuilt).
    void refreshContentItems(PictureContent& content);
    // The settings of the contents on the picture data changed (copied to every one of
    // them): the boxes of each make their previews anew and their documents hear of it,
    // each content through the registry that holds it.
    void pictureDataChanged(PictureFileRecord* data);

    // Tells every box of the content of changes (nothing for bits 0).
    void notifyBoxes(PictureContent& content, uint32_t bits);
    // Boxes with a picture hear of a change of the picture's geometry.
    void notifyGeometryChange(PictureContent& content);
    void updateAllBoxes(uint32_t bits);
    // The box shows the held content instead of its own; its old content is held by the
    // registry while it has uses. False for a content that is no held one of the registry
    // or is the box's already. The change is one undoable action.
    bool replaceBoxContent(PictureContent* content, ItemObject* box);

    // Before a save in a format older than 68 (the version is the format's letter): the
    // layout's pictures whose data format or picture option that format cannot keep (by
    // the first box that shows each) are offered to the modules of hook 789. 0 to go on,
    // kOldFormatSaveCancelled when a module declines; without modules, with askUser set and
    // such pictures, *warn becomes 1 (when given).
    int32_t confirmOldFormatSave(int32_t version, bool askUser, int32_t documentIndex, uint8_t* warn);

    // After colours of the document changed: every content whose colours adjust its
    // picture (with all; else those whose picture or background colour is one of the
    // ids) sets its colouring step again, keeps the colours' definitions as they are now
    // and is drawn anew; its boxes are told once (change bit 0x02). Contents it took that
    // are equal again share one data entry; none shares with a content it passed by.
    void colourBatch(const std::set<int16_t>& ids, bool all);

    // The content is going: the registry forgets it.
    void contentDestroyed(PictureContent& content);

    // The conversion of a save in an older format while that save runs, else null.
    PictureConversionRegistry* saveConversion() const { return saveConversion_; }
    void setSaveConversion(PictureConversionRegistry* conversion) { saveConversion_ = conversion; }

private:
    struct ContentUses {
        PictureContent* content = nullptr;
        int32_t uses = 0;
        std::map<ReferenceReason, int32_t> reasons;
        std::set<ItemObject*> boxes;
    };
    ContentUses* usesOf(const PictureContent& content);
    const ContentUses* usesOf(const PictureContent& content) const;
    // Whether every content of the file record that has reasons is held by undo alone
    // (but: the content passed, judged by its reason counted once, with undo besides).
    bool fileHeldByUndoAlone(const PictureContent& content, const PictureContent* except,
                             ReferenceReason reason) const;
    // What equal pictures share of their data entry: its flag byte and pixel size (zeros
    // without an entry).
    struct DataShape {
        uint8_t flag = 0;
        int32_t across = 0, down = 0;
        friend bool operator==(const DataShape&, const DataShape&) = default;
    };
    DataShape dataShapeOf(const PictureContent& content) const;
    void attachBox(PictureContent& content, ItemObject* box);
    void detachBox(PictureContent& content, ItemObject* box);

    std::map<int32_t, ContentUses> contents_;
    std::unordered_set<const void*> addresses_;  // of the contents in contents_
    std::map<int32_t, std::unique_ptr<PictureContent>> held_;
    // Of held contents a box let go of: the box's document id and item id.
    std::map<int32_t, std::pair<int32_t, int32_t>> letGoBy_;
    IdPool contentIds_{0, uint32_t(kLargestPictureContentId)};
    // Set only while colourBatch runs.
    SkipPredicate matchPredicate_;

private:
    DocumentFile** documentFileSlot_;
    UndoHistory* undoHistory_ = nullptr;
    ProjectObject* project_ = nullptr;
    PictureEntryMap entries_;
    PictureRecordList records_;
    std::unique_ptr<PictureFileTable> fileTable_;
    std::set<ModifiedStateListener*> stateListeners_;
    PictureConversionRegistry* saveConversion_ = nullptr;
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
// Every picture box on the layout's spreads, in spread and item order.
void forEachPictureBox(const DocumentRecord& record, const std::function<void(ItemObject&)>& visit);
// True when a picture of the layout is missing, modified, refused or of the wrong type
// (link statuses 1, 2, 4, 6), each checked now with the update flag.
bool layoutHasPictureTrouble(const DocumentRecord& record);
// Brings the usage status of the layout's picture boxes up to date.
void updateLayoutPictureStatus(DocumentRecord& record, int32_t flag);
// Makes a picture box's picture data ready from where its content says they live: in
// memory already, in a stored block (read into memory), or in the picture's file alone
// (which must open as a regular file). 0 when ready, and for a box without an imported
// picture; fnfErr for a picture with no data, block or file, or whose file is missing;
// else the store's or the file's error.
int32_t loadPictureData(ItemObject* box);
