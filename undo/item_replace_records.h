// The records of changes that replace whole items: replacement (kind 8), deletion (9),
// rebuilding (10) and creation (15). Each keeps snapshots of the item before the change,
// of the item after it (taken at the first undo), of further items the change touched
// and of the items it made; undo and redo put the right snapshots back in place of the
// items that exist at that moment. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "items/item_reference.h"
#include "undo/item_snapshot.h"
#include "undo/kind_undo_record.h"

class DocumentItems;
class ItemChangeList;

constexpr int16_t kItemReplaceKind = 8;
constexpr int16_t kItemDeleteKind = 9;
constexpr int16_t kItemRebuildKind = 10;
constexpr int16_t kItemCreateKind = 15;
// A record of this detail never merges.
constexpr int16_t kNeverMergeDetail = 0x3FFF;

// Set by deleteItem while it recomputes the bounds of the deleted item's group; the
// deletion and rebuild records then take no further items.
extern uint8_t groupRecalcAfterDelete;

class ItemReplaceRecord : public ItemUndoRecord {
public:
    ItemReplaceRecord(int16_t kind, int16_t detail, ItemObject* item);
    ItemReplaceRecord(int16_t kind, int16_t detail, DocumentItems* itemSet);
    ~ItemReplaceRecord() override;

    void afterPush() override;
    bool absorb(UndoRecord*& incoming) override;
    bool sameTarget(const UndoRecord& other) const override;
    bool sameChange(const UndoRecord& other) const override;
    UndoHistory* history() const override;
    bool forgetHistory(UndoHistory* history) override;
    void addItem(ItemObject* item) override;
    bool applyUndo(int16_t flag) override;
    bool applyRedo() override;
    void beforeUndo(int16_t flag) override;
    void beforeRedo() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;
    int32_t itemTextValue() const override { return itemKind_; }

    // Takes over the dependent changes of the list (the list is emptied and destroyed).
    void takeChangeList(ItemChangeList* list);

    bool isLive() const { return live_; }
    bool passedRegionTest() const { return (recordFlags_ & kRegionTestBit) != 0; }
    size_t addedCount() const { return added_.size(); }

protected:
    // The steps of undo and redo that every class of the family shares.
    void restoreAdded();
    void restoreAfterStates();
    bool hasSameItems(const ItemReplaceRecord& other) const;
    bool ignoresItems() const;
    virtual bool takesItemsDuringGroupRecalc() const { return true; }
    // Whether an added snapshot names the item (same owner and id).
    bool hasAdded(const ItemObject* item) const;
    // The item the active reference names, as a reference: the selection group the record
    // was made for, with its members, when the reference still names it, so that a group
    // dissolved since (the undo that put its members back dissolves it) is built again
    // from the same members instead of being put back beside them.
    ItemReference activeItemReference() const;
    // Builds the selection group again from its members when the reference names it.
    void regroupSelection(const ItemKey& reference);

    static constexpr uint8_t kRegionTestBit = 0x01;
    static constexpr uint8_t kCapturedBit = 0x02;

    std::unique_ptr<ItemSnapshot> primary_;
    std::unique_ptr<ItemSnapshot> after_;
    uint8_t recordFlags_ = 0;
    std::vector<std::unique_ptr<ItemSnapshot>> added_;
    std::vector<std::unique_ptr<ItemSnapshot>> afterAdded_;
    std::vector<ItemSnapshot*> gone_;
    ItemChangeList* dependent_ = nullptr;
    bool live_ = true;
    int32_t itemKind_ = -1;
    // The selection group of the record's item, with its member ids; empty for any
    // other item.
    ItemReference selection_;
};

class ItemDeleteRecord : public ItemReplaceRecord {
public:
    ItemDeleteRecord(int16_t kind, int16_t detail, ItemObject* item);
    ItemDeleteRecord(int16_t kind, int16_t detail, DocumentItems* itemSet);
    void redoBody() override;
    void afterUndo(int16_t flag) override;

protected:
    bool takesItemsDuringGroupRecalc() const override { return false; }
};

class ItemRebuildRecord : public ItemReplaceRecord {
public:
    using ItemReplaceRecord::ItemReplaceRecord;
    void undoBody(int16_t flag) override;

protected:
    bool takesItemsDuringGroupRecalc() const override { return false; }
};

class ItemCreateRecord : public ItemReplaceRecord {
public:
    using ItemReplaceRecord::ItemReplaceRecord;
    ~ItemCreateRecord() override;
    // Snapshots a new item (owner blocks when the flag is set) and keeps it.
    void addCreatedItem(ItemObject* item, bool withOwnerBlocks);
    void undoBody(int16_t flag) override;
    void redoBody() override;
    bool forgetHistory(UndoHistory* history) override;
    size_t createdCount() const { return created_.size(); }

private:
    std::vector<std::unique_ptr<SpreadItemSnapshot>> created_;
    // Beside each created snapshot: the selection group it was made of, with its member
    // ids (empty for any other item). Restoring a selection's snapshot dissolves it, so
    // undo and redo build it again from its members.
    std::vector<ItemReference> createdSelections_;
};

// The record of a kind of this family for an item, or (item null) for the current
// document's item set; null for another kind.
UndoRecord* makeItemReplaceRecord(int16_t kind, int16_t detail, ItemObject* item);

// Deletes the item as one undoable step of kind 9.
void deleteItemWithUndo(ItemObject* item, int16_t detail);
