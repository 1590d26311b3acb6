// The object of a page item and the spread record that heads the chain of a spread's
// items. Its document's item container (or its spread) owns an item and destroys it
// through its deleting destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class TagContainer;

// Item kinds.
enum : uint8_t {
    kItemSpread = 0,
    kItemGroup = 2,
    kItemTextBox = 3,
    kItemPictureBox = 4,
    kItemLine = 5,
};

class ItemObject {
public:
    explicit ItemObject(uint8_t kind = 0, int32_t documentId = -1);
    virtual ~ItemObject();
    ItemObject(const ItemObject&) = delete;
    ItemObject& operator=(const ItemObject&) = delete;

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
    uint8_t compositionFlags = 0;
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

private:
    std::unique_ptr<TagContainer> tags_;
};

constexpr uint8_t kFrameKindMask = 0x1F;

// One spread: its pages and the chain of its items, which it owns.
class SpreadRecord : public ItemObject {
public:
    explicit SpreadRecord(int32_t documentId = -1);
    ~SpreadRecord() override;

    int16_t firstPageNumber = 1;
    Handle pageTable;            // i16 page count, 2 bytes, then 100-byte page entries
    Fixed horizontalOffset = 0;  // of the spread in the layout
    ItemObject* firstItem = nullptr;

    // Appends an item to the end of the chain and places it on this spread.
    void appendItem(ItemObject* item);
};

#pragma pack(push, 1)
struct PageEntry {
    uint8_t head[4];
    Fixed leftEdge;
    uint8_t middle[18];
    uint8_t flags;          // bit 7: the page is part of a run
    uint8_t middle2[5];
    int16_t numberingCode;
    uint8_t rest[62];
    Handle label;           // the cached 'Vpgn' text, or null
};
struct PageTableHead {
    int16_t pageCount;
    uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(PageEntry) == 100);
static_assert(offsetof(PageEntry, leftEdge) == 4);
static_assert(offsetof(PageEntry, flags) == 26);
static_assert(offsetof(PageEntry, numberingCode) == 32);
static_assert(offsetof(PageEntry, label) == 96);
static_assert(sizeof(PageTableHead) == 4);

constexpr uint8_t kPageInRun = 0x80;

// The page count of a spread's page table (0 without one) and its page entries.
int16_t spreadPageCount(const SpreadRecord& spread);
PageEntry* spreadPageEntry(const SpreadRecord& spread, int16_t position);
// Gives a spread n pages starting at left edge `first`, each `width` wide; false without
// memory.
bool setSpreadPages(SpreadRecord& spread, int16_t count, Fixed first, Fixed width);
