// Handler sets: the objects that link page items so that chosen fields stay in step. A
// set holds its core (members and ids) and one listener per value kind of its family,
// which runs the propagation of that kind, plus its own listener of the family's
// item-wide event. The dispatcher of its group owns every handler set.
#pragma once

#include <memory>
#include <vector>

#include "attributes/attribute_set_core.h"
#include "items/item_change.h"
#include "items/item_listeners.h"

class HandlerSet {
public:
    // Nothing is registered anywhere: the dispatcher's builder does that.
    HandlerSet(SetFamily family, AttributeDispatcher* dispatcher, uint32_t setId, int32_t firstCollectionId,
               int32_t secondCollectionId);
    // The copy has its own core (members, ids, codecs) and its own listeners.
    HandlerSet(const HandlerSet& source);
    HandlerSet& operator=(const HandlerSet&) = delete;
    virtual ~HandlerSet() = default;
    // A copy of the same class.
    virtual std::unique_ptr<HandlerSet> clone() const = 0;

    // The listener of kind k (events 0 to 20 or 21 to 36); null for a kind of the other
    // family.
    ItemListener* facetOfKind(ValueKind kind);
    // The listener of the family's item-wide event, which records a member's membership
    // in the change group that collects the item's state.
    ItemListener* ownListener() { return &own_; }
    uint32_t ownEvent() const;
    // The set that a listener obtained from facetOfKind or ownListener belongs to, or
    // null for any other listener.
    static HandlerSet* ofListener(ItemListener* listener);

    ValueKind firstKind() const { return core.family == SetFamily::record ? 0 : kFirstTextBoxKind; }
    ValueKind kindCount() const { return core.family == SetFamily::record ? kRecordKindCount : kTextBoxKindCount; }

    AttributeSetCore core;

private:
    class Facet final : public ItemListener {
    public:
        Facet(HandlerSet* set, ValueKind kind) : set(set), kind(kind) {}
        void itemFieldChanged(ItemChangeGroup* group, ItemObject* item, const void* value) override;
        HandlerSet* set;
        ValueKind kind;
    };
    class OwnListener final : public ItemListener {
    public:
        explicit OwnListener(HandlerSet* set) : set(set) {}
        void itemFieldChanged(ItemChangeGroup* group, ItemObject* item, const void* value) override;
        HandlerSet* set;
    };
    void buildFacets();

    std::vector<Facet> facets_;  // sized once; the listeners' addresses never change
    OwnListener own_{this};
};

class HandlerSetA final : public HandlerSet {
public:
    HandlerSetA(AttributeDispatcher* dispatcher, uint32_t setId, int32_t firstCollectionId, int32_t secondCollectionId)
        : HandlerSet(SetFamily::record, dispatcher, setId, firstCollectionId, secondCollectionId) {}
    HandlerSetA(const HandlerSetA& source) = default;
    std::unique_ptr<HandlerSet> clone() const override { return std::make_unique<HandlerSetA>(*this); }
};

class HandlerSetB final : public HandlerSet {
public:
    HandlerSetB(AttributeDispatcher* dispatcher, uint32_t setId, int32_t firstCollectionId, int32_t secondCollectionId)
        : HandlerSet(SetFamily::textBox, dispatcher, setId, firstCollectionId, secondCollectionId) {}
    HandlerSetB(const HandlerSetB& source) = default;
    std::unique_ptr<HandlerSet> clone() const override { return std::make_unique<HandlerSetB>(*this); }
};

// The members of one of a set's two collections (first or second): their number, and
// each member's item appended to the handle as a 32-bit object reference after what it
// holds, in the collection's order (the count of the collection answered; a handle that
// cannot grow is left as it was and answers 0). For both families.
int32_t handlerSetItemCount(HandlerSet& set, bool first);
int32_t handlerSetItems(HandlerSet& set, bool first, Handle items);

// A member's state in its set as one change: applying puts the member back (one more
// use, its kind set, its side, the set's listeners), reverting takes it out again. The
// record holds one use of the set while it lives, so the set outlives it.
class SetMembershipRecord final : public ItemChange {
public:
    // The item must be a member; throws the framework error (1110) for a set the
    // dispatcher does not hold.
    SetMembershipRecord(const AttributeSetCore& core, ItemObject* item);
    ~SetMembershipRecord() override;
    SetMembershipRecord(const SetMembershipRecord&) = delete;
    SetMembershipRecord& operator=(const SetMembershipRecord&) = delete;

    bool apply() override;
    bool revert() override;

    SetFamily family;
    AttributeDispatcher* dispatcher;
    uint32_t setId;
    MemberKey key;
    AttributeKindBits kinds;
    bool inFirstCollection;

private:
    bool attached_ = false;  // whether apply added the member (and revert takes it out)
};

// Answers whether either collection's attribute map holds an entry of the kind of the
// single bit given (1 << k, k = 0 to 20); false for any other value.
bool attributeSetHasKind(const HandlerSet& set, uint32_t kindBit);
// The handler set attached to the item whose tag (registered value) equals the one
// given; null when none. The family decides the dispatcher and marks: record sets the
// item's own, text-box sets those of the box's text. Throws the framework error (1230)
// for a mark whose set has no tag.
HandlerSet* attributeSetOfItem(SetFamily family, uint32_t registeredValue, ItemObject* item);
