// The paragraph and character format records of a document's model, its stories' text
// store, and the program-wide pointer to the tables that text code is working with. The
// document model owns its tables; the tables own their store and record holder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "document/modified_history.h"
#include "resources/id_pool.h"
#include "resources/root_classes.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ColourTable;
class StyleListListeners;
class DocumentFile;
class ItemObject;
class ListenerRegistry;
class ProjectObject;
class StoryCursor;
class ResourceList;
class TextBufferRegistry;

// The text store of the tables: the stories' text buffers.
class TextStore {
public:
    ChangeState changeState;
    ProjectObject* project = nullptr;
};

// The object that holds the tables' record handles between reads.
class TextRecordHolder {
public:
    virtual ~TextRecordHolder() = default;
};

// Told when the tables' state byte changes.
class TablesObserver {
public:
    virtual ~TablesObserver() = default;
    virtual void tablesStateChanged(uint8_t state) = 0;
};

// The state byte that marks text attributes changed under the stories.
constexpr uint8_t kTablesAttributesChanged = 3;

// The hooks of a story's life, raised to all modules when any handler is registered.
constexpr int16_t kHookStoryCreated = 621;   // +8 the story, +12 0
constexpr int16_t kHookStoryDestroyed = 622; // +8 the story, +12 byte: 1 unless its buffer is shared
constexpr int16_t kHookStoryShared = 623;    // +8 the source, +12 the new story
constexpr int16_t kHookStoryCopied = 624;    // +8 the source, +12 the new story
constexpr int16_t kHookStoryDetaching = 625; // +8 the story, +12 byte: its buffer loses its last use
constexpr int16_t kHookStoryAttached = 626;  // +8 the story, +12 byte: the buffer has only base reasons
#define STORY_HOOK_BLOCK_FIELDS(FIELD)        \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(story, 8, uint32_t, swap)           \
    FIELD(second, 12, uint32_t, keep)
GALLEY_RECORD(StoryHookBlock, 16, STORY_HOOK_BLOCK_FIELDS)

// Story ids run from 0 to this bound.
constexpr uint32_t kStoryIdLimit = 0x7FFFFFFF;


class TextAttributeTables;

// Reads and replaces the data the tables keep for the document reader and writer.
class TextTablesAccessor {
public:
    explicit TextTablesAccessor(TextAttributeTables* tables) : tables_(tables) {}
    virtual ~TextTablesAccessor() = default;
    virtual Handle get() const;
    virtual void set(Handle data);

private:
    TextAttributeTables* tables_;
};

class TextAttributeTables {
public:
    // The slots are the addresses of the model's colour-table and document-file fields;
    // the lists are the model's (null when it has no resource tables).
    TextAttributeTables(ColourTable** colourTableSlot, ResourceList* hyphenationSets,
                        ResourceList* dashStyles, ResourceList* paragraphStyles,
                        ResourceList* characterStyles, uint8_t kind,
                        DocumentFile** documentFileSlot);
    virtual ~TextAttributeTables();
    TextAttributeTables& operator=(const TextAttributeTables&) = delete;

    ChangeState changeState;
    TextStore textStore;

    // The second of the three record tables; replacing it releases the previous one.
    Handle recordTable() const { return recordTables_[1]; }
    void replaceRecordTable(Handle table);
    TextRecordHolder* recordHolder() const { return recordHolder_; }

    void bindProject(ProjectObject* project);
    void unbindProject();
    ProjectObject* project() const { return project_; }
    // The project releases its contents.
    void reset();
    // Asked when the project is marked changed: 0 lets the change go on.
    int32_t askProjectChange() const { return 0; }

    // The use-counted format records that the stories' runs name.
    FormatRecords& formatRecords() { return formatRecords_; }
    // Takes over a handle-list table (allocated with new), destroying the one held
    // before; nothing when it is the table held already, or null.
    void setHandleListTable(HandleListTable* table) { formatRecords_.setHandleLists(table); }

    void addObserver(TablesObserver* observer) { observers_.insert(observer); }
    void removeObserver(TablesObserver* observer) { observers_.erase(observer); }
    uint8_t state() const { return state_; }
    // Stores a different state and tells every observer.
    void setState(uint8_t state);
    // The document code pushes the state with its own; popping restores it without
    // telling the observers: 0, or 12 when the newest entry is not under the key.
    BoundedDeque& stateStack() { return stateStack_; }
    int32_t popState(uint32_t key) { return stateStack_.popMatching(key, state_); }

    // The two 'FHDL' font lists; storing a handle disposes a different one held before.
    Handle fontList1() const { return fontList1_; }
    Handle fontList2() const { return fontList2_; }
    void setFhdlHandle1(Handle handle);
    void setFhdlHandle2(Handle handle);

    uint8_t kind() const { return kind_; }
    // The model's style lists and colour table (null when it has none).
    ResourceList* characterStyles() const { return characterStyles_; }
    ResourceList* paragraphStyles() const { return paragraphStyles_; }
    ColourTable* colourTable() const { return colourTableSlot_ ? *colourTableSlot_ : nullptr; }
    // The registry of the model's text buffers.
    TextBufferRegistry* textBufferRegistry() const { return textBuffers_.get(); }

    // ---- Stories ----
    // Every story is made and destroyed here. A story's use count counts its holders
    // (attachStory) and its creator's first use; reasons are counted beside the uses, and
    // each attachStory is balanced by a detachStory of the same reason. Creators answer
    // null when the story cannot be made; the id pool's exhaustion is thrown.
    //
    // id -1: the lowest free id; item, when given, is attached to the new story.
    StoryRef createStory(bool keepSeed, uint32_t reason, ItemObject* item, TextBuffer* buffer, int64_t id = -1);
    StoryRef readStory(const StoredStory& stored);
    // Null for a null source or one with anchored-item runs. share: the new story views
    // the source's buffer; copy: it gets its own copy of the text.
    StoryRef shareStory(StoryRef source, uint32_t reason, ItemObject* item);
    StoryRef copyStory(StoryRef source, uint32_t reason, ItemObject* item);
    void attachStory(StoryRef story, uint32_t reason, ItemObject* item);
    void detachStory(StoryRef story, uint32_t reason, ItemObject* item);
    void addStoryUse(StoryRef story, ItemObject* item);
    // True when that was the last use and the story was destroyed.
    virtual bool releaseStoryUse(StoryRef story, ItemObject* item);
    virtual void registerStory(StoryRef story);
    virtual void releaseTabList(int32_t index) { formatRecords_.tabLists().release(index); }
    // Destroys every story (the model calls it before the tables go).
    void clearStories();
    void clearBufferMarks();

    bool isRegistered(StoryRef story) const { return storyUses_.count(story) != 0; }
    int32_t storyUseCount(StoryRef story) const;
    size_t storyCount() const { return storyUses_.size(); }
    StoryRef storyById(uint32_t id) const;
    void registerStoryId(StoryRef story);
    int32_t forgetStoryId(StoryRef story);
    uint32_t allocateStoryId() { return storyIds_.allocate(); }
    const IdPool& storyIds() const { return storyIds_; }
    // The n-th story in the order of the use map; null past the end.
    StoryRef storyAtIndex(size_t n) const;
    static StoryRef storyRefOf(const Story* story) { return story ? story->ref() : StoryRef(); }
    // A cursor over the stories (story_cursor.h); the caller deletes it.
    StoryCursor* newCursor() const;
    const std::map<StoryRef, int32_t, StoryRefLess>& storyUses() const { return storyUses_; }

    StoryReasons& storyReasons() { return reasons_; }
    void addReason(StoryRef story, uint32_t reason) { reasons_.addReason(story.ref(), reason); }
    bool dropReason(StoryRef story, uint32_t reason) { return reasons_.dropReason(story.ref(), reason); }
    bool eraseStoryReasons(StoryRef story) { return reasons_.eraseStoryReasons(story.ref()); }
    bool storyHasReason(StoryRef story, uint32_t reason) const { return reasons_.storyHasReason(story.ref(), reason); }
    bool storyHasOnlyReason(StoryRef story, uint32_t reason) const {
        return reasons_.storyHasOnlyReason(story.ref(), reason);
    }
    bool reasonRemovalLeavesBase(StoryRef story, uint32_t reason) const {
        return reasons_.reasonRemovalLeavesBase(story.ref(), reason);
    }
    // The use count less the temporary holds is above 1.
    bool storySharedBeyondBase(StoryRef story) const;
    bool storyHasSeveralUses(StoryRef story) const { return storyUseCount(story) > 1; }
    // Nothing but temporary holders keep the story or another story of its buffer.
    bool storyIsUnused(StoryRef story) const;
    bool bufferLosesLastUse(const Story* story, uint32_t reason) const;
    bool bufferHasOnlyBaseReasons(const Story* story) const;
    // The story's reasons other than the program's own, ascending.
    void storyAttachmentKeys(StoryRef story, Handle* out) const;
    bool storyHasAnchoredRuns(const Story* story) const;

    // Items attached to a story, and the story an item is linked to.
    const std::set<ItemObject*>& attachedItems(const Story* story) const;
    bool itemIsAttached(const ItemObject* item) const;
    StoryRef storyOfItem(const ItemObject* item) const;
    bool storyShownInDocument(int32_t documentId, const Story* story) const;
    bool textBoxShowsStory(const ItemObject* item, const Story* story) const;
    // Hands item's attachment to other, which shows the same story: false when item is
    // not attached, other is missing, shows another story or is attached already.
    bool moveItemToStory(ItemObject* item, ItemObject* other);
    // The item is being destroyed: no story lists it or links to it any more, and the use
    // it held (attached under its chain's reason) is given back, so that the last use
    // destroys the story.
    void forgetDestroyedItem(const ItemObject* item);
    // Links an item to a story without attaching it (the item shows the story).
    void linkItem(ItemObject* item, StoryRef story);
    // Links every box after first in its text chain to story, so that the whole chain
    // shows it; the walk stops after limit boxes, so that a looping chain cannot hang it.
    void linkChainFollowers(ItemObject* first, StoryRef story, size_t limit);
    // Points an item's link at another story (null: none), leaving every attached set
    // alone; answers the story it named before. The writer's copies show their boxes so.
    StoryRef swapItemLink(const ItemObject* item, StoryRef story);

    // ---- Record upkeep over the stories ----
    // Hands a range of the story to the composition queue of each of its boxes.
    void queueStoryRecomposition(const Story* story, int32_t from, int32_t to, int16_t mode);
    // Every paragraph run naming H&J set hjId is queued for recomposition; state 3.
    void recomposeHjUsers(int16_t hjId);
    void replaceHjReferences(int16_t oldId, int16_t newId);
    void replaceDashReferences(int16_t oldId, int16_t newId) { formatRecords_.replaceDashReferences(oldId, newId); }
    int32_t checkRunOwners(int16_t version, int16_t formatLevel, ByteOrderWord byteOrder) const {
        return formatRecords_.checkRunOwners(version, formatLevel, byteOrder);
    }
    // The flag word of every character format and style sheet normalised.
    void renormaliseCharacterFormats();
    void renormaliseCharacterStyles();
    // Each run of the stories shown in the document takes the normalised form of its record.
    void renormaliseDocumentRuns(int32_t documentId, int16_t version);
    // Before writing a copy: style ids become 1-based positions in their lists, H&J
    // references 0-based positions; ids not in their list stay.
    void styleReferencesToPositions();
    // Moves the text of every buffer out of the document file: the error it left.
    int32_t detachTextFromFile();
    void setStoredData(Handle data);
    Handle storedData() const { return storedData_; }
    // Made on first use; the tables own it.
    TextTablesAccessor* accessor();

    // The settings of the H&J set of an id in the document's list; false (out left as it
    // was) when the list lacks it.
    bool hjSettings(int32_t id, HjSetRecord* out) const;
    // The record of the document's first paragraph style: its block (tab-list reference
    // -1), style id 1, and the Handle of its tab stops (null for none); false without one.
    bool firstParagraphStyle(ParagraphFormatRecord* out, Handle* tabs) const;
    // The follow-on style of a paragraph style, 0 for none or an unknown style.
    int32_t nextParagraphStyle(int32_t styleId) const;
    // Tells the boxes of the story that their layout must be made again.
    void invalidateStoryBoxes(const Story* story);
    // The boxes of the story's chains whose text runs along a line or a path (shape
    // codes 1 to 4) lose their composed lines.
    void resetStoryBoxes(const Story* story);
    // Each attached item of those shapes hears that its composition changed (event 16).
    void notifyStoryItems(const Story* story);
    // Hands the range to the composition queue of each attached item, when the first one
    // lies in an open document that composes its text boxes.
    void recomposeStoryItems(const Story* story, int32_t from, int32_t to, int16_t mode);
    // The registry of each attached text box is attached under the given registry for
    // changes (mode 2), so that a lock there holds for the boxes too; removing detaches
    // them again. The buffer forms do so for every story of the buffer, with the buffer's
    // own registry.
    void addStoryListeners(const Story* story, ListenerRegistry& registry);
    void removeStoryListeners(const Story* story, ListenerRegistry& registry);
    void addBufferListeners(TextBuffer* buffer);
    void removeBufferListeners(TextBuffer* buffer);

    // The listeners on the document's style lists (null without lists).
    StyleListListeners* styleListeners() const { return styleListeners_.get(); }

    // The first styles of the document, as new stories take them.
    void firstStyleFormats(CharacterAttributes* character, int32_t* characterStyleId,
                           ParagraphAttributes* paragraph, Handle* tabs) const;

protected:
    // A copy for the document writer: the records, tab lists, font lists and stored data
    // duplicated, the state and lists shared; no stories and no buffer registry (the
    // subclass gives one). When memory runs out the copy holds no records and copied()
    // answers false.
    TextAttributeTables(const TextAttributeTables& source);
    bool copied() const { return copied_; }
    void setTextBufferRegistry(std::unique_ptr<TextBufferRegistry> registry);
    // Enters story with the use count, attached items and reasons that other tables keep
    // for fromStory.
    void adoptStoryEntry(const TextAttributeTables& from, StoryRef fromStory, StoryRef story);
    // Takes a story out of the use map and the attached-item map without destroying it.
    void dropStoryEntry(StoryRef story);
    static StoryRef newStoryBlock();

private:
    void attachItem(ItemObject* item, StoryRef story);
    void raiseStoryHook(int16_t hook, StoryRef story, uint32_t second) const;
    // Registers a constructed story; disposes and answers null otherwise.
    StoryRef finishStory(StoryRef ref, uint32_t reason, ItemObject* item, int16_t hook, StoryRef source);
    StoryRef makeCopy(StoryRef source, uint32_t reason, ItemObject* item, bool shareBuffer);
    void destroyStory(StoryRef ref);

private:
    friend void setTextRecordHolder(TextAttributeTables* tables, TextRecordHolder* holder);
    ColourTable** colourTableSlot_;
    DocumentFile** documentFileSlot_;
    uint8_t kind_;
    ProjectObject* project_ = nullptr;
    Handle recordTables_[3];
    TextRecordHolder* recordHolder_ = nullptr;
    std::unique_ptr<TextBufferRegistry> textBuffers_;
    FormatRecords formatRecords_;
    std::set<TablesObserver*> observers_;
    BoundedDeque stateStack_{BoundedDeque::kStandardDepth};
    uint8_t state_ = 0;
    Handle fontList1_, fontList2_;
    Handle storedData_;
    std::unique_ptr<TextTablesAccessor> accessor_;
    std::unique_ptr<StyleListListeners> styleListeners_;
    ResourceList* hjSets_;
    ResourceList* dashStyles_;
    ResourceList* paragraphStyles_;
    ResourceList* characterStyles_;
    std::map<StoryRef, int32_t, StoryRefLess> storyUses_;
    std::map<const Story*, std::set<ItemObject*>> attachedItems_;
    std::map<const ItemObject*, StoryRef> itemStories_;
    std::map<uint32_t, StoryRef> storiesById_;
    StoryReasons reasons_;
    IdPool storyIds_{0, kStoryIdLimit};
    bool copied_ = true;
};

// Every text attribute tables object alive, in no particular order.
const std::set<TextAttributeTables*>& liveTextAttributeTables();
// Every live tables object forgets the item, which is being destroyed.
void forgetDestroyedItemInTables(const ItemObject* item);

// When the holder differs from the current one, destroys the current one and keeps the
// new one.
void setTextRecordHolder(TextAttributeTables* tables, TextRecordHolder* holder);

// The tables of the model that text code is working with; null when none. Cleared when
// the document whose model holds them closes.
extern TextAttributeTables* currentTextAttributeTables;
