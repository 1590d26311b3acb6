// The attribute dispatcher of one group (record fields or text-box fields) of a document
// model: its handler sets with their use counts, tags and free ids, and the attribute
// maps that the sets name. The model owns its two dispatchers; a dispatcher owns its
// handler sets and maps. Items reach it through their owner's attribute service.
#pragma once

#include <map>
#include <memory>

#include "attributes/attribute_map.h"
#include "attributes/handler_set.h"
#include "resources/id_pool.h"

class AttributePrototypeMap;
class AttributeRegistry;

// Membership faults that would make use counts drift (an item attached twice to a set,
// detached from a side it is not on, unlinked without its mark) are refused with an
// ApiError of this code before anything changes.
constexpr int32_t kMembershipRefused = kApiOutOfRange;

class AttributeDispatcher : public RootObject, public Streamable {
public:
    // A dispatcher of the group whose attribute sets are remade from the prototypes given
    // (the registry's map of the group).
    explicit AttributeDispatcher(const AttributePrototypeMap& prototypes);
    // The record-group dispatcher over the registry's record prototypes.
    explicit AttributeDispatcher(AttributeRegistry& registry);
    // The copy's handler sets name the copy; no listener is registered for them.
    AttributeDispatcher(const AttributeDispatcher& source);
    AttributeDispatcher& operator=(const AttributeDispatcher&) = delete;
    // Takes every set's listeners off the members that can still be found, so that no
    // item keeps a listener into a destroyed set.
    ~AttributeDispatcher() override;

    // The set of the id, or null.
    HandlerSet* handlerSetOfId(uint32_t id) const;

    // A new set with the item as its first member (use count 1, the tag kept); the
    // collections name the attribute maps a1 and a2 (-1: none). Throws IdPoolEmpty.
    uint32_t buildHandlerSet(int32_t a1, int32_t a2, ItemObject* item, uint32_t tag, const AttributeKindBits& bits,
                             bool firstSide);
    // One more member: one use, the member on the side, the set's listeners on it. 1110
    // for an unknown id; kMembershipRefused when the item is on that side already.
    void attachToHandlerSet(uint32_t id, ItemObject* item, const AttributeKindBits& bits, bool firstSide);
    // Takes the member's listeners off, releases one use and, while the set lives, its
    // key from the side; true when the set went. 1016 for an unknown id;
    // kMembershipRefused when the item is not on that side.
    bool detachFromHandlerSet(uint32_t id, ItemObject* item, bool firstSide);
    void retainHandlerSet(uint32_t id);   // 1110 for an unknown id
    bool releaseHandlerSet(uint32_t id);  // 1050; true when the set was destroyed
    uint32_t handlerSetTag(uint32_t id) const;  // 1230 for an unknown id
    int32_t useCount(uint32_t id) const;        // 0 for an unknown id

    // The set's facets of every kind that either collection's map holds, and its own
    // listener, on the item (registering) or off it.
    void registerHandlerSetListeners(HandlerSet& set, ItemObject* item);
    void unregisterHandlerSetListeners(HandlerSet& set, ItemObject* item);
    // The map of a collection id, or null (for -1 too).
    AttributeMap* attributeMapOfId(int32_t id) { return attributeMaps.attributeMapOfId(id); }

    // The handler sets (id and core each), use counts, tags and free ids in id-keyed map
    // form, then the attribute sets. Members travel through the stream codec, which the
    // document code sets around the write or read. Reading takes every set's listeners
    // off its members first, replaces everything, checks that every set has a count, a
    // tag and a taken id and that its stored id is its key (paramErr otherwise, leaving
    // the dispatcher empty), and then puts the listeners of every set on its members.
    TypedStream& read(TypedStream& stream) override;
    TypedStream& write(TypedStream& stream) override;
    // Takes every set's listeners off its members and empties the dispatcher.
    void clear();

    SetFamily family;
    const AttributePrototypeMap* prototypeSource;
    const MemberKeyCodec* streamCodec = nullptr;  // not owned; set while streaming
    std::map<uint32_t, int32_t> useCounts;
    std::map<uint32_t, std::unique_ptr<HandlerSet>> handlerSets;
    std::map<uint32_t, uint32_t> tags;
    IdPool handlerSetIds{0, 0xFFFFFFFE};
    // The attribute sets that the handler sets' collections name, by collection id.
    AttributeMapRegistry attributeMaps;

private:
    bool holdsKind(const HandlerSet& set, ValueKind kind);
    void forEachMember(HandlerSet& set, void (AttributeDispatcher::*act)(HandlerSet&, ItemObject*));
};

// Whether the dispatcher still exists: records that outlive their document's model find
// their dispatcher gone instead of using it.
bool isLiveDispatcher(const AttributeDispatcher* dispatcher);

// The dispatcher of the family that the item reaches through its owner (the box's text
// owner for text-box sets); null when the owner offers none.
AttributeDispatcher* dispatcherOfItem(SetFamily family, ItemObject* item);

// The item a set operation acts on: text-box sets act on the default text box for any
// default item, record sets on the item itself.
ItemObject* handlerSetTarget(SetFamily family, ItemObject* item);

// The item-level links (on the operation's target item): they also keep the item's marks (the item's own for record sets,
// the box's text marks for text-box sets). Without a dispatcher nothing happens and
// linking a new set answers kNoSetId.
uint32_t linkItemToNewHandlerSet(SetFamily family, int32_t a1, int32_t a2, ItemObject* item, uint32_t tag,
                                 const AttributeKindBits& bits, bool firstSide);
void linkItemToHandlerSet(SetFamily family, uint32_t id, ItemObject* item, const AttributeKindBits& bits,
                          bool firstSide);
// Unlinks from the side that the item's mark names; kMembershipRefused for an item
// without the set's mark. True when the set went.
bool unlinkItemFromHandlerSet(SetFamily family, uint32_t id, ItemObject* item);
// The item's mark of the set: 1 first side, 0 second; -1 without one.
int32_t handlerSetMark(SetFamily family, ItemObject* item, uint32_t id);
// Erases the item's mark of the set even when its owner no longer offers a dispatcher
// (removing a member must not leave a mark behind).
void forgetHandlerSetMark(SetFamily family, ItemObject* item, uint32_t id);
