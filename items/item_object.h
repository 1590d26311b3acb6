// The object of a page item and the spread record that heads the chain of a spread's
// items. Its document's item container (or its spread) owns an item and destroys it
// through its deleting destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "items/item_change.h"
#include "items/item_decorations.h"
#include "items/item_fields.h"
#include "items/item_listeners.h"
#include "items/line_frame_cache.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemDataObject;
class ItemDeletionRecord;
class ItemOwnerBlock;
class ItemRecordAccess;
struct PictureBoxParts;
class TagContainer;

// Item kinds.
enum : uint8_t {
    kItemPlain = 0,
    kItemSpread = 1,
    kItemGroup = 2,
    kItemTextBox = 3,
    kItemPictureBox = 4,
    kItemLine = 5,
};

class ItemObject;
class ItemVisitor;

// The stored forms of an item (item_record_forms.h): the in-memory image, the full form
// of current documents, the old form and the naturally aligned form.
enum class ItemForm : uint8_t { image, full, old, aligned };

// The item's 100-byte supplementary block: three handles it owns, a flag byte that goes
// with the second, two 16-byte areas (the cache rectangles A and B of the geometry code,
// item_accessors.h; not kept by the image form) and values carried unchanged. Naturally aligned, so
// that its handles can be taken by address.
struct ItemSupplement {
    Handle handles[3];
    uint8_t secondHandleFlag;
    uint8_t reserved[3];
    uint8_t areas[2][16];
    uint8_t values[52];
};
static_assert(sizeof(ItemSupplement) == 100);
static_assert(offsetof(ItemSupplement, areas) == 16);

// While set, structure questions read an item's own record, and the field setters of
// fields 0 to 13 and 18 to 20 tell no listeners. Saved and restored around walks.
extern uint8_t ownerBlocksBypassed;
// While a scope lives, owner blocks answer for no member (the previous state comes back
// at its end).
class OwnerBlocksBypass {
public:
    OwnerBlocksBypass() : saved_(ownerBlocksBypassed) { ownerBlocksBypassed = 1; }
    ~OwnerBlocksBypass() { ownerBlocksBypassed = saved_; }
    OwnerBlocksBypass(const OwnerBlocksBypass&) = delete;
    OwnerBlocksBypass& operator=(const OwnerBlocksBypass&) = delete;

private:
    uint8_t saved_;
};

// Finds the items of one document (or store) again by item id. Every owner is known
// while it lives (isLiveItemOwner), so that a key or reference that outlives its
// document's container finds nothing instead of a freed owner.
class ItemOwner {
public:
    ItemOwner();
    ItemOwner(const ItemOwner&);
    ItemOwner& operator=(const ItemOwner&) { return *this; }
    virtual ~ItemOwner();
    // The item of the id, or null when none has it (any more).
    virtual ItemObject* itemOfId(int32_t itemId) const = 0;
    // The attribute service of the owner's attribute object; null when it has none.
    virtual void* attributeService() const { return nullptr; }
};
bool isLiveItemOwner(const ItemOwner* owner);

class ItemObject {
public:
    explicit ItemObject(uint8_t kind = 0, int32_t documentId = -1);
    virtual ~ItemObject();
    ItemObject(const ItemObject&) = delete;
    ItemObject& operator=(const ItemObject&) = delete;
    // Item objects live in the blocks of the item pool of their size (item_pool.h).
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    // The owner that finds this item by its id (itemId below); null for an item that no
    // owner holds.
    virtual ItemOwner* itemOwner() const { return registeredOwner; }
    // The id of the document the item lies in; 0 and -1 for none.
    virtual int32_t itemDocumentId() const { return documentId; }
    // The owner of the id table the item is registered in (item_reference.h); null for
    // an item registered nowhere.
    ItemOwner* registeredOwner = nullptr;

    uint8_t kind;
    int32_t documentId;       // of the document that holds the item; -1 for none
    int32_t itemId = 0;
    ItemObject* spreadLink = nullptr;  // the spread the item lies on; null for none
    ItemObject* next = nullptr;        // the next item of the spread's chain (owned)
    uint8_t frameByte = 0;             // low five bits: the frame kind
    uint8_t frameSource = 0;           // 1: the frame is drawn from frame resources
    int16_t frameStyle = 0;
    uint8_t constrained = 0;
    int32_t linkValue = 0;
    // Text boxes: the neighbours in the box chain, whether the story is empty, and the
    // composition flags (bit 2: the box's composition waits for its chain).
    ItemObject* nextBox = nullptr;
    ItemObject* previousBox = nullptr;
    uint8_t storyEmpty = 1;
    uint16_t compositionFlags = 0;
    uint8_t compositionInvalid = 0;  // set by invalidateComposition, cleared by recomposing
    int32_t recomposeCount = 0;
    Handle compositionBlock;
    // Picture boxes: the usage status of the picture (0 in use; 1, 2, 4 and 6 mean it is
    // missing or modified) and whether its picture block is loaded.
    uint8_t pictureStatus = 0;
    uint8_t pictureBlockLoaded = 0;
    // The item's own data kept in the document file: how many parts it has, and whether
    // they were loaded after opening. Text boxes: the story's state flags (bit 2: the
    // story was read with its document).
    int32_t dataCount = 0;
    uint8_t dataLoaded = 0;
    uint16_t storyStateFlags = 0;
    // Groups: the members, first to last (owned).
    std::vector<ItemObject*> members;

    // The item's tag container (its name under 'Vnam'), made on first use.
    TagContainer& tags();
    // The container when one was made; null otherwise.
    const TagContainer* tagsIfMade() const { return tags_.get(); }

    ItemObject* parent = nullptr;  // the group holding the item; null at top level
    ItemOwnerBlock* ownerBlock = nullptr;  // the block of items that belong together
    // Made on first use (item_teardown.h) and owned by the item.
    ItemRecordAccess* recordAccess = nullptr;
    ItemDataObject* dataObject = nullptr;
    PictureBoxParts* pictureParts = nullptr;  // picture boxes: where the picture block lies, owned
    int16_t propertyIndex = -1;  // of the item's ItemPropertyRecord; -1 for none
    int16_t anchorNumber = 0;      // not 0: the item is anchored in a text box's text
    uint16_t relatedNumber = 0;    // kept and put back by the item edit state
    // On a master spread the item's own master item number; on a page the number of the
    // master item it was copied from; 0 for neither.
    int16_t masterItemNumber = 0;
    uint16_t groupFlags = 0;       // groups: bit 0 flagged group, bit 1 group flag 1
    uint16_t anchoredCount = 0;    // text boxes: how many items are anchored in the text
    uint16_t textBoxFlags = 0;     // text boxes: bit 2 text-box flag 2
    // Two more flag words of the kind part, which the item operations only set and copy
    // (item_accessors.h); kept in memory only.
    uint16_t kindFlags2 = 0;
    uint16_t kindFlags3 = 0;
    // The kind of selection mark drawn on the screen while bit 11 of kindFlags2 says the
    // marks are shown, so that the XOR erase takes back that very kind; memory only.
    int16_t shownMarkKind = 0;
    int16_t markNumber = 0;        // the walks' mark, with markFlag
    uint8_t markFlag = 0;
    uint8_t frozen = 0;            // the item's geometry is frozen against resizing
    // An anchored item (its outermost group) whose host text was asked to flow again;
    // the current item's selection follows it after the redraw. Memory only.
    uint8_t anchorReflowMark = 0;
    // What the stored forms carry besides the fields: the first flag word (bits 0 and 4
    // are the field-18 and field-8 flags) and the flags word (bit 13 is `constrained`,
    // bits 7 and 8 the mirror flags), values of the kinds kept unchanged, and the
    // runaround contour description.
    uint16_t firstFlags = 0;
    uint16_t flagsWord = 0;
    int32_t auxValues[4] = {};
    int16_t auxWords[2] = {};
    uint8_t runaroundContour[48] = {};
    // The last runaround outline and system region computed for the item
    // (item_runaround.h); the item owns both.
    Handle runaroundShapeCache;
    uint32_t runaroundRegionCache = 0;
    // The runaround path handle that a document reader made for the item (its contour
    // names it); the item disposes it. Record copies name it without owning it.
    Handle ownedRunaroundPath;
    // Kept in memory only (the image form carries them): the three content references
    // (handles the item owns; a group keeps its members in `members`), the fifth and
    // sixth auxiliary values, the supplementary block and areas, and the third flag word.
    Handle contentRefs[3];
    int32_t auxPair[2] = {};
    ItemSupplement supplement = {};
    uint16_t thirdFlags = 0;  // bit 0 path state stale, bit 10 set aside by the owner block
    // The drawn line's device polygon and the frame drawing cache (line_frame_geometry.h).
    // Drawing state, not content: the drawings of a const item fill it too.
    mutable LineFrameCache frameCache;
    uint8_t supplementAreas[2][26] = {};

    // The fields 0 to 20 (item_fields.def) and what the setters read.
    Fixed rotation = 0;
    Fixed skew = 0;
    int32_t outline[5] = {};  // see the shape codes in item_fields.h
    uint16_t shapeCode = 0;   // the code in the low byte
    int16_t backgroundColour = 0;
    Fixed backgroundShade = 0x10000;
    uint8_t field8Flag = 0;
    uint8_t flipHorizontal = 0;  // drawn with a horizontal scale of -1
    uint8_t flipVertical = 0;
    Fixed backgroundOpacity = 0x10000;
    ItemGeometry geometry = {};
    uint8_t field18Flag = 0;
    int16_t field20Value = 0;
    ItemLock moveLock{this};
    ItemLock resizeLock{this};
    ItemLock deleteLock{this};
    ItemLock editLock{this};
    // While not 0 the setters skip their lock tests (not those of the lock states).
    int32_t lockBypassCount = 0;
    // Add-on module data by four-character code ("VJBK": the slot data).
    std::map<uint32_t, std::vector<uint8_t>> moduleData;
    // The shapes modules attach to the item (items/item_decorations.h), in drawing order.
    std::vector<ItemDecoration> decorations;
    ItemListenerMap listeners;
    // The attribute ids given to the item explicitly, each with its flag.
    std::map<uint32_t, uint8_t> attributeMarks;
    // Groups whose bounds are recomputed when the attribute batch ends.
    std::set<ItemObject*> pendingBounds;

    // The item's side of the attribute framework's change protocol; the change set is
    // the fields concerned. Nothing happens for an item in no document.
    bool attributesWillApply(const ChangeSet& changes);
    void attributesChanged(const ChangeSet& changes);
    void attributesApplied(ItemObject* receiver, const ChangeSet& changes);
    void attributeBatchBegins(const ChangeSet& changes);
    void attributeBatchEnds(const ChangeSet& changes);
    // What the protocol asks of a kind: whether the item's tracked state accepts the
    // change (0 when it does), repainting it, and recomputing a group's bounds.
    virtual int32_t trackedItemCode() { return 0; }
    virtual void invalidateItem(int32_t /*parts*/) {}  // parts: kInvalidateAll or some of its bits
    virtual void recalcGroupBounds() {}
    // Fills the record that the item's deletion leaves in the undo action with what the
    // kind needs beyond the item's snapshot; the kinds here need nothing.
    virtual void describeRemoval(ItemDeletionRecord& /*record*/) {}

    // Field setters: each takes the new value and a change group or null, and answers 0
    // or 13 (locked; the error pair is set and reported). Without a group the value is
    // written at once, through a group of the item's own when the field has listeners;
    // with one it is written when the caller commits the group.
#define ITEM_STORED_FIELD(id, setter, type, member) int32_t setter(const type* value, ItemChangeGroup* group);
#define ITEM_ACTING_FIELD(id, setter, type, record) int32_t setter(const type* value, ItemChangeGroup* group);
#include "items/item_fields.def"
    // The five outline words, keeping the current shape code; and the words followed by
    // a new code. Both run the lock tests of the outline before the field-2 setter.
    int32_t setItemShape(const int32_t* words, ItemChangeGroup* group);
    int32_t setItemShapeWithCode(const ItemShapeBlock* block, ItemChangeGroup* group);

    virtual bool mayChangeField(uint32_t fieldId) const;
    bool hasFieldListeners(uint32_t fieldId) const;

    // What a committing change group tells the items concerned.
    virtual void changesWillCommit(const ChangeSet&) {}
    virtual void itemWillChange(ItemObject* /*owner*/, const ChangeSet&) {}
    virtual bool acceptsChanges(const ChangeSet&) { return true; }
    virtual void itemDidChange(ItemObject* /*owner*/, const ChangeSet&) {}
    virtual void changesDidCommit(const ChangeSet&) {}
    // Gathers the changes that the item's listeners hold for it, appending them in order
    // to the list, which takes them over.
    virtual void collectChanges(ItemChangeList& list);

    // What every kind class offers (item_kinds.h): the visitor entry of its kind, the
    // copy of another item's settings (the kind's full copy from an item of exactly the
    // same class, else the common part), and the stored forms with the kind's part: the
    // size of a form, its writer, and its reader, which reads the common part (without
    // the item id) only with readCommon set. The base is the common part alone.
    virtual void acceptVisitor(ItemVisitor& visitor);
    virtual void assignFrom(const ItemObject& other);
    virtual size_t storedFormSize(ItemForm form) const;
    virtual bool writeStoredForm(ItemForm form, uint8_t* out, size_t size) const;
    virtual bool readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon);

private:
    std::unique_ptr<TagContainer> tags_;
};

constexpr uint8_t kFrameKindMask = 0x1F;
// Bit 5 of the first flag word marks an item outside the document's own changes: changes to
// it record no undo, its arrowheads are kept as set (never mirrored for a line drawn
// backwards), and it is not un-highlighted. One bit with one meaning, read by each of these.
constexpr uint16_t kItemRecordsNoUndo = 0x0020;
// Every part of an item to be drawn again (invalidateItem).
constexpr int32_t kInvalidateAll = 511;

class PageAccessor;

// One spread: its pages and the chain of its items, which it owns. The spread's own
// operations are in items/spread_item.h.
class Raster;
// A page's background picture as a module gave it (items/spread_page_drawing.h): asked
// once, kept while the layout is open.
struct PageBackgroundSlot {
    uint8_t state = 0;   // 0 not asked yet, 1 no picture, 2 a picture
    int16_t tiling = 0;  // 0 both ways, 1 across, 2 down
    int16_t status = 0;  // 11 given by the module, 21 read from the file it named
    uint32_t key = 0;    // the backgroundKey of the page it was asked for
    std::shared_ptr<Raster> image;
};

class SpreadRecord : public ItemObject {
public:
    explicit SpreadRecord(int32_t documentId = -1);
    ~SpreadRecord() override;

    int16_t firstPageNumber = 1;
    Handle pageTable;            // i16 page count, 2 bytes, then 100-byte page entries
    Fixed horizontalOffset = 0;  // of the spread in the layout
    ItemObject* firstItem = nullptr;
    // What the document file keeps of a spread besides its pages and items: its 16-bit
    // word, its element table, its element list (a handle of two handles), its chunk
    // handle and its text. Owned by the spread.
    uint16_t spreadFlags = 0;
    Handle clipRecords;
    Handle auxHandles;
    Handle chunks;
    Handle text;
    int16_t spreadValue = 0;
    int32_t spreadValue2 = 0;     // kept in the image form only
    int16_t spreadScrapMark = 0;  // 0: an item of the scrap document counts as scrap
    Handle spreadData;            // released on demand
    ItemObject* companion = nullptr;  // an item of the spread's chain, made on request
    uint8_t companionBusy = 0;        // 1 while the companion is being made
    uint8_t companionFlag = 0;
    int32_t spreadIndex = -1;
    // The extents modules give the spread (items/spread_extents.h): kept while the layout
    // is open, 0 until given, asked again while 0.
    int32_t moduleExtents[2] = {};
    std::map<int16_t, std::unique_ptr<PageAccessor>> pageAccessors;
    // One for each page while page backgrounds are drawn, in page order, each kept with its
    // page's backgroundKey; made afresh when the spread's pages are no longer those they were
    // asked for (moved, inserted, deleted, put back by undo). Memory only.
    std::vector<PageBackgroundSlot> pageBackgrounds;

    void assignFrom(const ItemObject& other) override;
    size_t storedFormSize(ItemForm form) const override;
    bool writeStoredForm(ItemForm form, uint8_t* out, size_t size) const override;
    bool readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) override;

    // Appends an item to the end of the chain and places it on this spread.
    void appendItem(ItemObject* item);
    void acceptVisitor(ItemVisitor& visitor) override;
};

#pragma pack(push, 1)
struct PageEntry {
    uint8_t head[4];
    Fixed leftEdge;
    uint8_t middle[8];
    Handle elements;        // the page's element table (owned)
    Handle chunks;          // the page's chunk handle (owned)
    int16_t masterPage;     // the master page the page uses; 0 for none
    uint8_t flags;          // bit 7: the page is part of a run
    uint8_t middle2[5];
    int16_t numberingCode;
    uint8_t rest[26];
    // Memory only (never stored): which of its spread's kept background answers is the
    // page's (SpreadRecord::pageBackgrounds); 0 for a page not asked about yet.
    uint32_t backgroundKey;
    uint8_t rest2[32];
    Handle label;           // the cached 'Vpgn' text, or null
};
struct PageTableHead {
    int16_t pageCount;
    uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(PageEntry) == 100);
static_assert(offsetof(PageEntry, leftEdge) == 4);
static_assert(offsetof(PageEntry, elements) == 16);
static_assert(offsetof(PageEntry, flags) == 26);
static_assert(offsetof(PageEntry, numberingCode) == 32);
static_assert(offsetof(PageEntry, backgroundKey) == 60);
static_assert(offsetof(PageEntry, label) == 96);
static_assert(sizeof(PageTableHead) == 4);

constexpr uint8_t kPageInRun = 0x80;

// An element table: three counts and a word, then as many 40-byte elements as the counts
// add up to; an element of kind 3, 4, 10 or 11 owns the handle at 16, and any element the
// chunk handle at 36.
constexpr int32_t kElementTableHead = 8;
constexpr int32_t kElementSize = 40;
constexpr int32_t kElementKind = 14, kElementHandle = 16, kElementChunks = 36;
bool elementOwnsHandle(uint8_t kind);
// The element count of a table, or -1 when its counts do not fit its size.
int32_t elementTableCount(Handle table);
// Disposes a table with the handles its elements own, and clears it.
void disposeElementTable(Handle* table);

// The page count of a spread's page table (0 without one) and its page entries.
int16_t spreadPageCount(const SpreadRecord& spread);
PageEntry* spreadPageEntry(const SpreadRecord& spread, int16_t position);
// The page (0-based) that horizontal position h of a spread lies on: the last page whose
// left edge lies at or left of h; 0 for a position left of every page.
int16_t spreadPageAt(const SpreadRecord& spread, int64_t h);
// Whether n pages from left edge `first`, each `width` wide, end within the 16.16 range.
bool spreadPagesFit(int16_t count, Fixed first, Fixed width);
// Gives a spread n pages starting at left edge `first`, each `width` wide; false without
// memory or when the pages would end past the 16.16 range.
bool setSpreadPages(SpreadRecord& spread, int16_t count, Fixed first, Fixed width);
