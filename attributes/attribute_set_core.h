// The common part of a handler set: its family, its dispatcher, its id and the two
// collections of member items, each member with the set of value kinds it takes part in.
// The handler set owns its core; the core owns its collections, not the items.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "attributes/value_kind.h"
#include "items/item_key.h"

class AttributeDispatcher;
class HandlerSet;
class TextBoxItem;

// Record-field sets (kinds 0 to 20, bit k for kind k) and text-box sets (kinds 21 to 36,
// bit k - 21 for kind k).
enum class SetFamily : int32_t { record = 0, textBox = 1 };

constexpr int32_t kKindBitCount = 37;
constexpr uint32_t kNoSetId = kNoId;
constexpr int32_t kNoCollectionId = -1;

// 37 bits in two words, low word first; bits above 36 are never set.
struct AttributeKindBits {
    uint32_t low = 0;
    uint32_t high = 0;

    // False, changing nothing, for a bit above 36.
    bool set(int32_t bit);
    bool clear(int32_t bit);
    bool has(int32_t bit) const {
        if (bit < 0 || bit >= kKindBitCount) return false;
        return bit < 32 ? (low >> bit) & 1 : (high >> (bit - 32)) & 1;
    }
    friend bool operator==(const AttributeKindBits&, const AttributeKindBits&) = default;
};

// The bit of a kind within its family's sets.
constexpr int32_t kindBitOf(ValueKind kind) { return isTextBoxKind(kind) ? kind - kFirstTextBoxKind : kind; }
constexpr SetFamily familyOfKind(ValueKind kind) { return isTextBoxKind(kind) ? SetFamily::textBox : SetFamily::record; }

// Sets bits 0 to 20 (every record kind) / bits 0 to 15 (every text-box kind); other bits
// stay as they are.
void allItemAttributeKinds(AttributeKindBits& bits);
void allTextAttributeKinds(AttributeKindBits& bits);

// The stored text of a kind set: 37 characters "0" and "1", bit 36 first.
void kindBitsText(const AttributeKindBits& bits, char out[kKindBitCount + 1]);
// The last character is bit 0; a shorter text fills the low bits. False for a character
// other than "0" and "1", or a text longer than 37.
bool parseKindBitsText(const char* text, AttributeKindBits* out);

// A member: the owner that finds it and its item id; ordered by item id, then owner.
struct MemberKey {
    ItemOwner* owner = nullptr;
    int32_t itemId = 0;
    friend bool operator<(const MemberKey& a, const MemberKey& b) {
        if (a.itemId != b.itemId) return static_cast<uint32_t>(a.itemId) < static_cast<uint32_t>(b.itemId);
        return std::less<const ItemOwner*>()(a.owner, b.owner);
    }
    friend bool operator==(const MemberKey&, const MemberKey&) = default;
};

// The key of an item in a family: record sets key by the item's owner, text-box sets by
// the owner of the box's text (which also finds the box).
MemberKey memberKeyOf(SetFamily family, ItemObject* item);
// The item of a key (null when gone); for text-box sets only a text box.
ItemObject* resolveMemberKey(SetFamily family, const MemberKey& key);

// Writes and reads member keys; the document reader gives one that knows its owner.
class MemberKeyCodec {
public:
    virtual ~MemberKeyCodec() = default;
    virtual void write(TypedStream& stream, const MemberKey& key) const = 0;
    virtual MemberKey read(TypedStream& stream) const = 0;
};

// The codec of one owner: a key is its item id alone.
class OwnerMemberKeyCodec final : public MemberKeyCodec {
public:
    explicit OwnerMemberKeyCodec(ItemOwner* owner) : owner_(owner) {}
    void write(TypedStream& stream, const MemberKey& key) const override;
    MemberKey read(TypedStream& stream) const override;

private:
    ItemOwner* owner_;
};

// A member as a walk meets it: its item (null when its key no longer finds one) and its
// kind set.
struct CollectionMember {
    ItemObject* item;
    AttributeKindBits* kinds;
};

// Walks a collection's entries in key order, or backwards, resolving each key as it goes.
template <class EntryIterator>
class MemberIterator {
public:
    MemberIterator(SetFamily family, EntryIterator at) : family_(family), at_(at) {}
    CollectionMember operator*() const { return {resolveMemberKey(family_, at_->first), &at_->second}; }
    MemberIterator& operator++() {
        ++at_;
        return *this;
    }
    MemberIterator& operator--() {
        --at_;
        return *this;
    }
    bool operator==(const MemberIterator& other) const { return at_ == other.at_; }

private:
    SetFamily family_;
    EntryIterator at_;
};

class AttributeItemCollection : public Streamable {
public:
    using Entries = std::map<MemberKey, AttributeKindBits>;
    using iterator = MemberIterator<Entries::iterator>;
    using reverse_iterator = MemberIterator<Entries::reverse_iterator>;

    explicit AttributeItemCollection(SetFamily family) : family(family) {}

    iterator begin() { return {family, entries.begin()}; }
    iterator end() { return {family, entries.end()}; }
    reverse_iterator rbegin() { return {family, entries.rbegin()}; }
    reverse_iterator rend() { return {family, entries.rend()}; }

    // The kind set of the item's entry, or null when it is no member.
    AttributeKindBits* find(ItemObject* item);
    AttributeKindBits* find(const MemberKey& key);
    // Adds the member unless its key is held (the first entry wins); true when added.
    bool insert(const MemberKey& key, const AttributeKindBits& bits) { return entries.try_emplace(key, bits).second; }
    bool erase(const MemberKey& key) { return entries.erase(key) != 0; }

    // Collection id, count, then per entry its key (through the codec) and its kind text.
    // Reading adds the entries read to those held; a bad kind text throws paramErr and
    // adds nothing of its entry. Without a codec keys cannot travel: paramErr.
    TypedStream& read(TypedStream& stream) override;
    TypedStream& write(TypedStream& stream) override;

    SetFamily family;
    Entries entries;
    int32_t collectionId = kNoCollectionId;  // the id of the collection's attribute map
    const MemberKeyCodec* codec = nullptr;   // not owned
};

class AttributeSetCore : public Streamable {
public:
    explicit AttributeSetCore(SetFamily family) : family(family), first(family), second(family) {}
    AttributeSetCore(const AttributeSetCore&) = default;
    AttributeSetCore& operator=(const AttributeSetCore&) = default;

    // The set id, then the first and the second collection.
    TypedStream& read(TypedStream& stream) override;
    TypedStream& write(TypedStream& stream) override;

    // The collection holding the item (the first when both do), or null.
    AttributeItemCollection* collectionOf(ItemObject* item);
    AttributeItemCollection& side(bool firstSide) { return firstSide ? first : second; }
    void setCodec(const MemberKeyCodec* codec) { first.codec = second.codec = codec; }

    SetFamily family;
    HandlerSet* handlerSet = nullptr;  // the set whose core this is; its handle for modules
    AttributeDispatcher* dispatcher = nullptr;
    uint32_t setId = kNoSetId;
    AttributeItemCollection first;
    AttributeItemCollection second;
};
