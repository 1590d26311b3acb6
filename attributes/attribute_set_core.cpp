/*
 * Packs kind sets into two words, turns items into member keys and back, and streams the two
 * member collections of a set. The collections hold keys, not item pointers, so a lookup first
 * builds a key from the item and the family, and a walk resolves keys back into items. On the
 * stream a kind set travels as text, while keys go through the codec, which must be in place
 * before a read or write starts.
 */
#include "attributes/attribute_set_core.h"

#include <cstring>
#include <memory>

#include "items/item_object.h"
#include "items/text_box_item.h"

bool AttributeKindBits::set(int32_t bit) {
    if (bit < 0 || bit >= kKindBitCount) return false;
    // Bit 35 lands in the high word as 1u << 3; shifting a 32-bit word by 32 or more would be
    // undefined, hence the split.
    if (bit < 32) low |= 1u << bit;
    else high |= 1u << (bit - 32);
    return true;
}

bool AttributeKindBits::clear(int32_t bit) {
    if (bit < 0 || bit >= kKindBitCount) return false;
    if (bit < 32) low &= ~(1u << bit);
    else high &= ~(1u << (bit - 32));
    return true;
}

void allItemAttributeKinds(AttributeKindBits& bits) {
    for (int32_t bit = 0; bit < kRecordKindCount; ++bit) bits.set(bit);
}

void allTextAttributeKinds(AttributeKindBits& bits) {
    for (int32_t bit = 0; bit < kTextBoxKindCount; ++bit) bits.set(bit);
}

void kindBitsText(const AttributeKindBits& bits, char out[kKindBitCount + 1]) {
    // Character i shows bit 36 - i, so a set holding only bit 0 has its single '1' at index 36.
    for (int32_t i = 0; i < kKindBitCount; ++i) out[i] = bits.has(kKindBitCount - 1 - i) ? '1' : '0';
    out[kKindBitCount] = '\0';
}

bool parseKindBitsText(const char* text, AttributeKindBits* out) {
    // A null text counts as empty and gives a set without bits.
    const size_t length = text ? std::strlen(text) : 0;
    if (length > static_cast<size_t>(kKindBitCount)) return false;
    // Built apart, so that a bad character leaves *out untouched.
    AttributeKindBits bits;
    for (size_t i = 0; i < length; ++i) {
        // Walks from the end: "101" sets bits 0 and 2.
        const char c = text[length - 1 - i];
        if (c != '0' && c != '1') return false;
        if (c == '1') bits.set(static_cast<int32_t>(i));
    }
    *out = bits;
    return true;
}

MemberKey memberKeyOf(SetFamily family, ItemObject* item) {
    if (!item) return {};
    if (family == SetFamily::textBox) {
        TextBoxItem* box = asTextBox(item);
        // An item that is no text box gets the empty key, which resolveMemberKey turns down for
        // its id 0.
        return box ? MemberKey{box->textOwner, box->itemId} : MemberKey{};
    }
    return {item->itemOwner(), item->itemId};
}

ItemObject* resolveMemberKey(SetFamily family, const MemberKey& key) {
    // A key can outlive its owner, so the owner must pass the live check before its pointer is
    // followed.
    if (!key.owner || key.itemId == 0 || !isLiveItemOwner(key.owner)) return nullptr;
    ItemObject* item = key.owner->itemOfId(key.itemId);
    if (family == SetFamily::textBox) return asTextBox(item);
    return item;
}

// The key's owner is not stored; read fills in owner_, so the codec has to be that of the members'
// owner.
void OwnerMemberKeyCodec::write(TypedStream& stream, const MemberKey& key) const { stream.write(key.itemId); }

MemberKey OwnerMemberKeyCodec::read(TypedStream& stream) const {
    MemberKey key{owner_, 0};
    stream.read(key.itemId);
    return key;
}

AttributeKindBits* AttributeItemCollection::find(ItemObject* item) { return find(memberKeyOf(family, item)); }

AttributeKindBits* AttributeItemCollection::find(const MemberKey& key) {
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
}

TypedStream& AttributeItemCollection::write(TypedStream& stream) {
    if (!codec) throwBadAttributeData();
    stream.write(static_cast<uint32_t>(collectionId)).write(static_cast<int32_t>(entries.size()));
    char text[kKindBitCount + 1];
    for (const auto& [key, bits] : entries) {
        codec->write(stream, key);
        kindBitsText(bits, text);
        stream.write(static_cast<const char*>(text));
    }
    return stream;
}

TypedStream& AttributeItemCollection::read(TypedStream& stream) {
    if (!codec) throwBadAttributeData();
    uint32_t id = 0;
    int32_t count = 0;
    stream.read(id).read(count);
    if (count < 0) throwBadAttributeData();
    // From here on the collection changes as it reads: a later throw leaves the new id and the
    // entries inserted so far.
    collectionId = static_cast<int32_t>(id);
    // The count reserves nothing: a count beyond the data ends at the first missing entry.
    for (int32_t i = 0; i < count; ++i) {
        const MemberKey key = codec->read(stream);
        char* text = nullptr;
        stream.read(text);
        // Takes over the text before the parse, so that it is freed on the throw too.
        std::unique_ptr<char[]> owned(text);
        AttributeKindBits bits;
        if (!parseKindBitsText(text, &bits)) throwBadAttributeData();
        // A repeated key is no error; the kind set already held stays.
        insert(key, bits);
    }
    return stream;
}

TypedStream& AttributeSetCore::write(TypedStream& stream) {
    stream.write(setId);
    first.write(stream);
    return second.write(stream);
}

TypedStream& AttributeSetCore::read(TypedStream& stream) {
    stream.read(setId);
    first.read(stream);
    return second.read(stream);
}

AttributeItemCollection* AttributeSetCore::collectionOf(ItemObject* item) {
    const MemberKey key = memberKeyOf(family, item);
    if (first.find(key)) return &first;
    if (second.find(key)) return &second;
    return nullptr;
}
