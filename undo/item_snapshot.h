// Whole-item snapshots for undo: a held copy of a page item and everything needed to put
// it back after it was deleted or replaced (its attribute marks and listeners, the ids
// of its members, its place in its spread's list and in its group, its text chains). The
// undo record that owns a snapshot calls capture when it records and restore when it
// undoes or redoes. Items are named by owner and id, never by pointer, so a snapshot
// survives the deletion and re-creation of the items it names. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "items/item_listeners.h"
#include "text/story_handles.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class ItemOwner;
class ItemReference;
class SpreadRecord;
struct StyleCharacterAttributes;

// The integer codes that snapshots throw; the record lets them pass to the undo command.
constexpr int kSnapshotCopyFailed = -108;
constexpr int kSnapshotItemGone = -111;
// Too little memory to make the held copy again: nothing was changed.
constexpr int kSnapshotNoMemory = 290;

// Thrown when a spread item snapshot is asked of a spread: a spread is no page item.
struct SpreadSnapshotRefused {
    int32_t itemId;
};

// The attribute marks and listener map of one item.
class ItemAttributeSnapshot {
public:
    virtual ~ItemAttributeSnapshot() = default;
    virtual void capture(const ItemObject& item);
    // Gives the item the saved marks and listeners, then copies its map afresh.
    virtual void restore(ItemObject& item);

private:
    std::map<uint32_t, uint8_t> marks_;
    ItemListenerMap listeners_;
};

// A text box's: besides the item's, the marks of its text.
class TextBoxAttributeSnapshot : public ItemAttributeSnapshot {
public:
    void capture(const ItemObject& item) override;
    void restore(ItemObject& item) override;

private:
    std::map<uint32_t, uint8_t> textMarks_;
};

std::unique_ptr<ItemAttributeSnapshot> newItemAttributeSnapshot(const ItemObject& item);

// One item of a snapshot's subtree: its id, the attributes of a member (none for the
// root), one child per member of a group, in member order, and the id of its partner (0
// for none): the item a flagged item (hasItemPropertyFlag) stands behind, or the flagged
// item that stands behind it; a restore puts the two together again.
struct ItemTreeNode {
    ItemOwner* owner = nullptr;
    int32_t itemId = 0;
    std::vector<std::unique_ptr<ItemTreeNode>> children;
    std::unique_ptr<ItemAttributeSnapshot> memberAttributes;
    int32_t partnerId = 0;
};

// The first item other than this one with the item-property flag among the members of
// the attribute sets the item is marked with (its owner's record dispatcher); null for
// none.
ItemObject* findMarkedPartner(const ItemObject* item);

// An owner block of the snapshot's items: its settings (an item list's keys, flag words
// and attribute set too) and its members by id, in order.
struct OwnerBlockSnapshot {
    int32_t documentId = 0;
    uint8_t flags = 0;
    uint32_t attributeMark = 0;
    bool itemList = false;
    uint32_t keyA = 0, keyB = 0;
    uint32_t flagWords[4] = {};
    int32_t attributeSetId = -1;
    std::vector<int32_t> memberIds;
};

// The boxes of one text chain, first to last, by id, and the story the chain showed, held
// so that it outlives the boxes: a chain put back shows that story again (a shared story
// among them, which a going box left for a copy of its own).
struct TextChainSnapshot {
    std::vector<int32_t> boxIds;
    std::unique_ptr<StoryHandle> story;
};

class ItemSnapshot {
public:
    ItemSnapshot(ItemObject* item, int32_t detail);
    virtual ~ItemSnapshot();
    ItemSnapshot(const ItemSnapshot&) = delete;
    ItemSnapshot& operator=(const ItemSnapshot&) = delete;

    // The item made again in place of `replaced` (or of the live item of the snapshot's
    // id); null when the snapshot's document is closed or it holds no copy.
    virtual ItemObject* restore(bool flag, const ItemReference* replaced) = 0;
    virtual void capture() = 0;

    ItemOwner* owner() const { return owner_; }
    int32_t itemId() const { return itemId_; }
    int32_t documentId() const { return documentId_; }
    int32_t detail() const { return detail_; }
    // The live item of the snapshot's owner and id; null when there is none.
    ItemObject* liveItem() const;
    const ItemObject* storedCopy() const { return storedCopy_; }

protected:
    // Builds the tree again from the live items; throws kSnapshotItemGone when an item of
    // it cannot be resolved.
    void buildItemTree();
    // Gives the members of the new item the ids and attributes the tree saved.
    void restoreItemTree(ItemObject* item);

    ItemObject* storedCopy_ = nullptr;
    ItemOwner* owner_;
    int32_t itemId_;
    int32_t documentId_;
    std::unique_ptr<ItemAttributeSnapshot> attributes_;
    ItemTreeNode tree_;
    int32_t detail_;
};

class SpreadItemSnapshot : public ItemSnapshot {
public:
    SpreadItemSnapshot(ItemObject* item, int32_t detail, bool captureOwnerBlocks);
    ~SpreadItemSnapshot() override;

    ItemObject* restore(bool flag, const ItemReference* replaced) override;
    void capture() override;
    // The spread whose list the item goes back into; null when the document has no
    // spread of that number any more.
    virtual SpreadRecord* listHead(int32_t documentId, int32_t spreadNumber) const;

    int32_t spreadNumber() const { return spreadNumber_; }
    const std::vector<int32_t>& stackingIds() const { return stackingIds_; }
    int32_t groupId() const { return groupId_; }

    // Flag bits.
    static constexpr uint8_t kConstrainedMember = 0x01;
    static constexpr uint8_t kInGroup = 0x02;
    static constexpr uint8_t kGroupFlag1 = 0x04;
    static constexpr uint8_t kCaptureOwnerBlocks = 0x08;

private:
    void insertIntoGroupAt(ItemObject* item, ItemObject* group);
    void regroup(ItemObject* item);
    void restoreStackingOrder(SpreadRecord* spread);
    void relinkTextChains();
    void captureOwnerBlocks(const ItemObject* item);
    void restoreOwnerBlocks();

    int32_t spreadNumber_ = 0;
    std::vector<int32_t> stackingIds_;
    std::vector<int32_t> groupMemberIds_;
    std::map<int32_t, std::unique_ptr<TextChainSnapshot>> textChains_;
    int32_t groupId_ = 0;
    Fixed groupValue_ = 0x10000;
    int32_t firstMemberId_ = 0;
    uint8_t flags_ = 0;
    std::vector<OwnerBlockSnapshot> ownerBlocks_;
    // The attribute marks and listeners of the item's parent group.
    bool hadParent_ = false;
    std::map<uint32_t, uint8_t> parentMarks_;
    ItemListenerMap parentListeners_;
    // An anchored item's anchor: the box whose text holds it, the anchor character's
    // position and number, and the text attributes of that character.
    void captureAnchor(const ItemObject* item);
    void restoreAnchor(ItemObject* item);
    int32_t anchorHostId_ = 0;
    int32_t anchorPosition_ = -1;
    int16_t anchorNumber_ = 0;
    std::unique_ptr<StyleCharacterAttributes> anchorAttributes_;
    bool anchorPutBack_ = false;

public:
    int32_t anchorHostId() const { return anchorHostId_; }
    int32_t anchorPosition() const { return anchorPosition_; }
    // The last restore put the anchor character back into the text: the change it undid
    // had taken it out.
    bool anchorPutBack() const { return anchorPutBack_; }
};

// For an item whose spread is making its companion: the same snapshot, which never
// captures owner blocks.
class SpreadAuxItemSnapshot : public SpreadItemSnapshot {
public:
    SpreadAuxItemSnapshot(ItemObject* item, int32_t detail) : SpreadItemSnapshot(item, detail, false) {}
};

// For an item of no document.
class FreeItemSnapshot : public ItemSnapshot {
public:
    using ItemSnapshot::ItemSnapshot;
    ~FreeItemSnapshot() override;
    ItemObject* restore(bool flag, const ItemReference* replaced) override;
    void capture() override;
};

// The snapshot class an item needs: free for an item of no document, auxiliary while its
// spread makes its companion, else a spread snapshot (with owner blocks when asked).
std::unique_ptr<ItemSnapshot> newItemSnapshot(ItemObject* item, int32_t detail, bool withOwnerBlocks);

// The held copies. A copy lies in no list; its members are copies too. It names the
// document given (none by default) but is not entered in it.
ItemObject* copyItemToUndoStore(const ItemObject* item, int32_t documentId = -1);
// The bytes a copy of the item needs: its object, its module data and owned handles, and
// those of its members.
int64_t itemStorageSize(const ItemObject& item);
void deleteStoredItemCopy(ItemObject*& copy);
// Takes the item out of its group (without dissolving the group), its list, its chain
// and its document, and destroys it.
void discardItem(ItemObject* item);
// Hook 277, raised for an item that a snapshot put back, then for each member of a group
// and each anchored item of a text box, depth first. Each call has no block: the item's
// document and the item are current while its handlers run.
constexpr int16_t kHookItemRestored = 277;
void notifyItemRestored(ItemObject* item);
// Takes an anchored item's anchor character out of its host's text (a selection end
// behind it moves back by one) and the item out of the host's count; nothing for an item
// that is not anchored.
void removeItemAnchor(ItemObject* item);
// The open document of the id; null when none is open under it.
DocumentRecord* openDocumentOfId(int32_t documentId);
// The number of the item's spread in its document, master spreads first; -1 for none.
int32_t ItemSpreadNumber(const ItemObject* item);
// The spread of that number in the document; null when there is none.
SpreadRecord* documentSpread(int32_t documentId, int32_t spreadNumber);
