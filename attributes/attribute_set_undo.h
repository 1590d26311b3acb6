// The undo records of handler-set memberships: one record per member, which holds one
// use of its set while it lives, and the groups of them that a link command pushes (the
// plain group takes its members out on undo, the reversed group puts them back). A group
// owns its records.
#pragma once

#include <memory>
#include <vector>

#include "attributes/attribute_set_core.h"
#include "undo/undo_record.h"

class HandlerSet;

class AttributeSetUndoRecord final : public UndoRecord {
public:
    // The member's key, side and kind set now; throws the framework error (1110) for a
    // set that its dispatcher does not hold.
    AttributeSetUndoRecord(HandlerSet& set, ItemObject* item, int16_t undoKind, bool firstCollection);
    ~AttributeSetUndoRecord() override;

    // Detaches the member from its side and removes its mark; puts it back with the kind
    // set it had and marks it again. A member that cannot be found, or that is already in
    // the state asked for, is left alone. Both answer true.
    bool dropMembership();
    bool restoreMembership();

    bool applyUndo(int16_t flag) override;
    bool applyRedo() override;

    SetFamily family;
    AttributeDispatcher* dispatcher;
    MemberKey key;
    uint32_t setId;
    int32_t documentId;
    bool firstCollection;
    AttributeKindBits kinds;
};

class AttributeSetUndoGroup : public UndoRecord {
public:
    // One record per member, the first collection's (flag 1) before the second's (0).
    explicit AttributeSetUndoGroup(HandlerSet& set);
    // The one member's record.
    AttributeSetUndoGroup(HandlerSet& set, ItemObject* item, bool firstCollection);

    // Each answers false when the group is in that state already; the children's
    // answers are not looked at.
    bool applyUndo(int16_t flag) override;
    bool applyRedo() override;
    // The history of the document whose items the records name; null when none is found.
    UndoHistory* history() const override;

    std::vector<std::unique_ptr<AttributeSetUndoRecord>> children;
    int32_t documentId = 0;  // the first child's; 0 without children

protected:
    virtual bool takesOutOnUndo() const { return true; }
};

// Undo puts the members back, redo takes them out: what a removal pushes.
class ReversedAttributeSetUndoGroup final : public AttributeSetUndoGroup {
public:
    using AttributeSetUndoGroup::AttributeSetUndoGroup;

protected:
    bool takesOutOnUndo() const override { return false; }
};

// The records of a set as a link command pushes them.
std::unique_ptr<AttributeSetUndoGroup> setUndoGroupOf(HandlerSet& set);
std::unique_ptr<AttributeSetUndoGroup> reversedSetUndoGroupOf(HandlerSet& set);
std::unique_ptr<AttributeSetUndoGroup> setUndoGroupForItem(HandlerSet& set, ItemObject* item, bool firstCollection);
std::unique_ptr<AttributeSetUndoGroup> reversedSetUndoGroupForItem(HandlerSet& set, ItemObject* item,
                                                                   bool firstCollection);
