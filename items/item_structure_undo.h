// Undo records of changes to the item structure: where the items of a spread stood in
// its chain (stacking moves), grouping and ungrouping with a snapshot of the members'
// geometry, and items made or taken away by a change. They name items by owner and id (ItemKey), so they find the items
// again, or find them gone, whatever happened in between. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "items/item_key.h"
#include "items/item_reference.h"
#include "toolbox/types.h"
#include "undo/item_snapshot.h"
#include "undo/kind_undo_record.h"

class ItemObject;

// The geometry of an item, its members and (for a text box) the items anchored in its
// text, by key: outline, shape code, rotation, skew.
struct ItemTreeSnapshot {
    ItemKey key;
    int32_t outline[5] = {};
    uint16_t shapeCode = 0;
    int32_t rotation = 0, skew = 0;
    std::vector<ItemTreeSnapshot> children;
};
ItemTreeSnapshot snapshotTree(const ItemObject* item);
// Applies the snapshot to the items it names that still exist; answers how many.
int32_t restoreTree(const ItemTreeSnapshot& snapshot);

// An item that a structure change takes away: kept whole, as the undo stack keeps a
// deleted item (its members, marks, owner blocks and place), with its geometry tree.
struct RemovedItem {
    std::unique_ptr<ItemSnapshot> item;
    ItemTreeSnapshot tree;
};

// Takes the item out of its group, list, chain and document and destroys it, with owner
// blocks bypassed, after its document's listeners heard of the change; false for none.
bool removeItemQuietly(ItemObject* item);

// A change of the item tree around one item (kinds 19 grouping and 20 ungrouping among
// them): undo and redo set the item's group flags and constrain flag back and forth and
// put its and its members' geometry back from the snapshots taken before and after; undo
// also gives the item back its shade, its two state fields and its property record index
// as they were before. Items the change removes are made again by undo, last removed
// first, and taken away again by redo. The record lives in its document's history.
class ItemStructureRecord : public DocumentKindUndoRecord {
public:
    ItemStructureRecord(int16_t kind, ItemObject* item);
    void finish() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;
    // The item the record names to modules (the phases' hooks): recordedItem.
    ItemObject* recordItem() const override;

    // The item concerned as the change found it (used when undoing) and as it left it
    // (used when redoing); the current item when the record was made (none for a
    // spread) and when it was finished.
    const ItemReference& undoItem() const { return undoItem_; }
    const ItemReference& redoItem() const { return redoItem_; }
    const ItemReference& currentAtStart() const { return currentAtStart_; }
    const ItemReference& currentAtEnd() const { return currentAtEnd_; }
    // The reference of the item that is in the document now: the redo item while an
    // undo runs, or while no redo runs and the change is in effect; else the undo item.
    // With regroup, a dissolved selection group is built again from its members first.
    // Null when that item is gone.
    ItemObject* recordedItem(bool regroup);
    bool hasRecordedItem() const;
    // The change left another item than it found: the redo item names it, and the two
    // current items forget it when they name it too.
    void setRedoItem(ItemObject* item);

    // An item the change is about to take away (call it before the item goes). Throws
    // the snapshot's code when the item cannot be kept.
    void addRemovedItem(ItemObject* item);
    size_t removedCount() const { return removed_.size(); }

protected:
    ItemKey item_;

private:
    void apply(bool undo);
    bool redoItemChosen() const;
    ItemReference undoItem_, redoItem_, currentAtStart_, currentAtEnd_;
    uint16_t flagsBefore_ = 0, flagsAfter_ = 0;
    uint8_t constrainedBefore_ = 0, constrainedAfter_ = 0;
    Fixed savedShade_ = 0;
    uint16_t savedStates_ = 0;
    int16_t savedPropertyIndex_ = -1;
    ItemTreeSnapshot before_, after_;
    std::vector<RemovedItem> removed_;
};

// The record of an item that a change made: undo takes the item away quietly, kept whole
// first as it then stands, and redo makes it again in its place.
class ItemCreationRecord : public ItemStructureRecord {
public:
    ItemCreationRecord(int16_t kind, ItemObject* item) : ItemStructureRecord(kind, item) {}
    void undoBody(int16_t flag) override;
    void redoBody() override;
    // Takes the created item away; with the snapshot flag, it is kept whole first (a
    // record that was kept once keeps what it has without it). Nothing when it is gone.
    void undoCreate(bool withSnapshot);

private:
    std::unique_ptr<ItemSnapshot> created_;
    ItemTreeSnapshot tree_;
};

// An item named so that a group, which has no id of its own, can be found again: its
// first leaf's key and how many levels that leaf lies below it (0 for an item that is no
// group).
struct NestedItemKey {
    ItemKey leaf;
    int16_t depth = 0;
};
NestedItemKey nestedItemKeyOf(const ItemObject* item);
// Null when the leaf is gone or no longer lies that deep.
ItemObject* resolveNestedItemKey(const NestedItemKey& key);

// A stacking change on one spread: the order of its top-level items before and after;
// undo puts the items back in the first order, redo in the second. Items gone meanwhile
// are passed over, and items the record does not know keep their order after the known
// ones; nothing is taken out of the chain or put into it.
class ChainPositionRecord : public ItemStructureRecord {
public:
    ChainPositionRecord(int16_t kind, ItemObject* item);
    void finish() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    bool restore(const std::vector<NestedItemKey>& order);
    ItemObject* spread_;
    std::vector<NestedItemKey> orderBefore_, orderAfter_;
};

// An item, with the items anchored in its text, joining a group (add-on entries 4015 and
// 581): undo takes the run out of the group and puts it back where it stood, at its
// place in its former group or in its spread's chain in the order of before; redo makes
// it join at the same member place again. The group's geometry and state bits go back
// and forth with it. Groups and the run are named by nested keys, as groups may have no
// id of their own; a record whose items are gone does nothing.
class GroupJoinRecord : public DocumentKindUndoRecord {
public:
    GroupJoinRecord(int16_t kind, ItemObject* group, const std::vector<ItemObject*>& run);
    void finish() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;
    ItemObject* recordItem() const override;
    bool namesItemAtGroupEnd() const override { return true; }

private:
    struct GroupState {
        int32_t outline[5] = {};
        uint16_t shapeCode = 0;
        int32_t rotation = 0, skew = 0;
        uint16_t states = 0;
    };
    // The group's state and its parents' (their bounds follow it), nearest first.
    static std::vector<GroupState> statesOf(const ItemObject* group);
    static void applyStates(ItemObject* group, const std::vector<GroupState>& states);
    // The run's items as they resolve now; empty when one of them is gone.
    std::vector<ItemObject*> runItems() const;
    ItemObject* spread_;
    std::vector<NestedItemKey> run_;
    std::vector<NestedItemKey> chainBefore_;
    // The group as the change found it and as it left it (its first leaf may differ).
    NestedItemKey groupBefore_, groupAfter_;
    // The group the run left, as the change left it; empty for the chain. The pointer is
    // held only from the change's start to its finish.
    NestedItemKey formerGroup_;
    ItemObject* formerAtStart_ = nullptr;
    size_t formerPlace_ = 0, joinedPlace_ = 0;
    std::vector<GroupState> stateBefore_, stateAfter_;
};

// A change of a group's member order with its flags (a group made to lead by a member and
// back): the group flags, the constrain flag and the order of the members, before and
// after. The group is found through its members, by key, since a group may have no id of
// its own; its members are named by nested keys. Members gone
// meanwhile are passed over and members the record does not know keep their order after
// the known ones.
class MemberOrderRecord : public DocumentKindUndoRecord {
public:
    MemberOrderRecord(int16_t kind, ItemObject* group);
    void finish() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;
    ItemObject* recordItem() const override { return group(); }

private:
    ItemObject* group() const;
    void apply(bool undo);
    std::vector<NestedItemKey> orderBefore_, orderAfter_;
    uint16_t flagsBefore_ = 0, flagsAfter_ = 0;
    uint8_t constrainedBefore_ = 0, constrainedAfter_ = 0;
};
