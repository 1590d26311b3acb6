/*
 * Builds, changes, copies and serializes lists of linked items. A link is held at both ends, in
 * the list's members vector and in the member's ownerBlock, and the code here changes the two
 * together. Linking through addToItemList settles the geometry before the insertion and announces
 * the item after it; removeFromItemList announces first and then cuts the link. detachFromItemList
 * adds the deletion of an emptied list. Copying and reading fill the members directly, without the
 * join hook.
 */
#include "items/item_list.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "fileformat/byte_order.h"
#include "fileformat/handle_stream.h"
#include "items/item_list_attributes.h"
#include "items/item_list_queries.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

ItemOwnerBlock* listOf(const ItemObject* item) { return item ? item->ownerBlock : nullptr; }

constexpr int16_t kItemChangeUndoKind = 8;
// This bit is masked straight into and out of flag word 0, so its value must stay equal to the bit
// used there. The registration bit below is translated instead: it stands for
// kListRegistrationKind in flag word 3.
constexpr uint32_t kStoredFlagDeletes = 0x2;
constexpr uint32_t kStoredFlagRegistration = 0x1;

// Count and position are the caller's view: a join reports the count with the new item, a leave
// the count before the item goes. Without handlers the block is not even filled.
void raiseListHook(int16_t hook, const ItemOwnerBlock& list, ItemObject* item, int32_t count, int32_t position) {
    if (countHookHandlers(hook) == 0) return;
    ItemListHookBlock block{};
    block.keyB = list.keyB;
    block.item = ObjectRefOf(item);
    block.count = count;
    block.position = position;
    callHookHandlers(-1, hook, &block, 0, nullptr);
}

bool sharesGeometry(const ItemOwnerBlock& list) { return list.flagWords[1] & kListSharesGeometry; }

// A new member of a sharing list takes the leader's outline, rotation and skew.
void takeLeaderGeometry(const ItemOwnerBlock& list, ItemObject* item) {
    // An empty list has no leader, and front() on an empty vector is undefined. The call must come
    // before the insertion, or an item placed at position 0 would be its own leader.
    if (list.members.empty()) return;
    const ItemObject* leader = list.members.front();
    setItemShapeAndKind(item, leader->outline, static_cast<uint8_t>(leader->shapeCode & 0xFF), nullptr);
    item->setItemField0(&leader->rotation, nullptr);
    item->setItemField1(&leader->skew, nullptr);
    item->invalidateItem(kInvalidateAll);
}

// A sharing list's first member in a document founds its attribute set; later members
// take the leader's geometry and join the set. Where no dispatcher is reached there is
// no set, and members only take the geometry.
void joinSharedGeometry(ItemOwnerBlock& list, ItemObject* item) {
    if (!sharesGeometry(list)) return;
    if (list.attributeSetId == -1) {
        buildItemListAttributeSet(list, item);
        if (list.attributeSetId != -1) return;
    }
    // The geometry comes first, so the item enters the set already carrying the leader's values.
    takeLeaderGeometry(list, item);
    applyItemListAttributeSet(list, item);
}

// The word is copied out with memcpy, so it may start at any byte offset of the block.
uint32_t storedWord(const uint8_t* at, bool swapped) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return swapped ? reverseBytes32(v) : v;
}

void putWord(std::vector<uint8_t>& out, uint32_t v, bool swapped) {
    if (swapped) v = reverseBytes32(v);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), bytes, bytes + 4);
}

// Appends the items of the stored ids that the document has and no list holds yet.
void appendStoredMembers(ItemOwnerBlock& list, int32_t documentId, const std::vector<int32_t>& ids) {
    for (int32_t id : ids) {
        ItemObject* item = itemById(documentId, id);
        // The ownerBlock is set as soon as an id is taken, so an id stored twice is skipped the
        // second time.
        if (!item || listOf(item)) continue;
        list.members.push_back(item);
        item->ownerBlock = &list;
    }
}

void registerReadMembers(const ItemOwnerBlock& list) {
    for (ItemObject* member : list.members) itemListRegistrationService().addItem(member, list.flagWords[3]);
}

}  // namespace

// With three members and position -1, the item lands at index 3 and the hook reports count 4,
// position 3. Position 0 makes the item the new front member, whose geometry later members of a
// sharing list take.
void addToItemList(ItemOwnerBlock& list, ItemObject* item, int32_t position) {
    if (!item || listOf(item)) return;
    // The undo group spans the geometry change and the insertion, and is closed before the hook
    // handlers run.
    beginUndoGroup(kItemChangeUndoKind, 0, item);
    joinSharedGeometry(list, item);
    const auto count = static_cast<int32_t>(list.members.size());
    if (position < 0 || position > count) position = count;
    list.members.insert(list.members.begin() + position, item);
    item->ownerBlock = &list;
    itemListRegistrationService().addItem(item, list.flagWords[3]);
    endUndoGroup();
    raiseListHook(kHookItemListJoined, list, item, count + 1, position);
}

int32_t removeFromItemList(ItemOwnerBlock& list, ItemObject* item) {
    auto found = std::find(list.members.begin(), list.members.end(), item);
    if (found == list.members.end()) return static_cast<int32_t>(list.members.size());
    const auto index = static_cast<int32_t>(found - list.members.begin());
    // Handlers run while the item is still a member. Taking the middle one of three reports count
    // 3 and position 1, and the function then returns 2.
    raiseListHook(kHookItemListLeft, list, item, static_cast<int32_t>(list.members.size()), index);
    item->thirdFlags &= static_cast<uint16_t>(~kListMarkBit);
    // Flag word 3 must be the one the item was registered with, so it is read while the list still
    // stands.
    itemListRegistrationService().removeItem(item, list.flagWords[3]);
    item->ownerBlock = nullptr;
    list.members.erase(list.members.begin() + index);
    // Under the bypass the set is left alone here; releaseAttributeSetFromOthers, which sets the
    // bypass, has released it beforehand.
    if (!ownerBlocksBypassed && sharesGeometry(list)) releaseItemListAttributeSet(list, item);
    return static_cast<int32_t>(list.members.size());
}

int32_t detachFromItemList(ItemObject* item) {
    ItemOwnerBlock* list = listOf(item);
    if (!list) return paramErr;
    // The list pointer is dead after this when the item was the last member, so a caller that kept
    // one must not use it again.
    if (removeFromItemList(*list, item) == 0) delete list;
    return 0;
}

// Each pass removes the front member and clears its ownerBlock, so the loop ends and no item is
// left pointing at the deleted list.
void destroyItemList(ItemOwnerBlock* list) {
    if (!list) return;
    while (!list->members.empty()) removeFromItemList(*list, list->members.front());
    delete list;
}

bool deletesPartners(const ItemOwnerBlock& list) {
    return (list.flagWords[0] & kListDeletesPartners) && !ownerBlocksBypassed;
}

int32_t linkItems(ItemObject* a, ItemObject* b, uint32_t keyA, uint32_t keyB) {
    if (!a || !b) return paramErr;
    ItemOwnerBlock* listA = listOf(a);
    ItemOwnerBlock* listB = listOf(b);
    // Both keys must agree. Two items in different lists are refused even when the keys of both
    // lists match, as lists are not merged.
    auto keysMatch = [&](const ItemOwnerBlock* list) { return list->keyA == keyA && list->keyB == keyB; };
    if (listA) {
        if (!keysMatch(listA)) return paramErr;
        if (!listB) addToItemList(*listA, b, -1);
        else if (listB != listA) return paramErr;
        return 0;
    }
    if (listB) {
        if (!keysMatch(listB)) return paramErr;
        addToItemList(*listB, a, -1);
        return 0;
    }
    // Reached only when neither item has a list. One item given twice is answered with 0 further
    // up if its own list has these keys.
    if (a == b) return paramErr;
    auto* list = new (std::nothrow) ItemOwnerBlock(keyA, keyB);
    if (!list) return memFullErr;
    // The first item is added first and so becomes the leader; if the list shares geometry, the
    // second takes it over.
    addToItemList(*list, a, -1);
    addToItemList(*list, b, -1);
    return 0;
}

int32_t unlinkItemFromList(ItemObject* item) { return item ? detachFromItemList(item) : paramErr; }

void relinkCopiedItems(const std::vector<std::pair<ItemObject*, ItemObject*>>& copies) {
    // First every new list with the copies it takes, while the source lists stand: taking
    // a copy out of its old list may destroy that list.
    std::vector<std::pair<ItemOwnerBlock*, std::vector<ItemObject*>>> made;
    std::vector<const ItemOwnerBlock*> sources;
    for (const auto& [source, copy] : copies) {
        const ItemOwnerBlock* list = listOf(source);
        // Several copied members can name the same list, so each source list is handled once, at
        // its first pair.
        if (!list || !copy || std::find(sources.begin(), sources.end(), list) != sources.end()) continue;
        sources.push_back(list);
        std::vector<ItemObject*> taken;
        // The outer loop follows the source list, not the pairs: for a list A, B, C and the pairs
        // (C, C2), (A, A2) the new order is A2, C2. The break takes one copy per member.
        for (ItemObject* member : list->members)
            for (const auto& [from, to] : copies)
                if (from == member && to && to != member &&
                    std::find(taken.begin(), taken.end(), to) == taken.end()) {
                    taken.push_back(to);
                    break;
                }
        made.push_back({new ItemOwnerBlock(*list, false), std::move(taken)});
    }
    for (auto& [list, taken] : made) {
        for (ItemObject* copy : taken) {
            // A copy that an earlier new list has already taken stays there; without this test it
            // would be pulled out again and could empty that list.
            const bool inMade = std::any_of(made.begin(), made.end(), [&](const auto& m) { return m.first == listOf(copy); });
            if (inMade) continue;
            if (listOf(copy)) detachFromItemList(copy);
            // Both ends of the link are set by hand: the copy is not registered, gets no geometry
            // and raises no join hook.
            list->members.push_back(copy);
            copy->ownerBlock = list;
        }
        // A list is owned by its members, so one that got none has to be deleted here.
        if (list->members.empty()) delete list;
    }
}

int32_t readItemList(ItemOwnerBlock& list, int32_t documentId, Handle data, char version, uint16_t byteOrderWord) {
    if (version != kItemListFormC && version != kItemListFormD) return paramErr;
    const int64_t size = data ? HandleSize(data) : 0;
    if (size < 4) return eofErr;
    // Only 'C' blocks come in either byte order; for 'D' the byte-order word is ignored.
    const bool swapped = version == kItemListFormC && byteOrderWord != kHostByteOrderWord;
    uint32_t n = storedWord(*data, swapped);
    if (version == kItemListFormD) {
        uint32_t le;
        std::memcpy(&le, *data, 4);
        n = le;  // the stream stores least significant byte first
    }
    // After the ids: keys A and B and three words ('C'), or the keys, the word count,
    // its words and the set id ('D').
    const int64_t fixedTail = version == kItemListFormC ? 20 : 16;
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass. The test also comes before the vector is sized by the count. A 'C' block with two
    // ids needs 8 + 4 + 20 = 32 bytes.
    if (int64_t{n} * 4 + 4 + fixedTail > size) return eofErr;
    std::vector<int32_t> ids(n);
    if (version == kItemListFormC) {
        const uint8_t* at = *data + 4;
        for (uint32_t i = 0; i < n; ++i, at += 4) ids[i] = static_cast<int32_t>(storedWord(at, swapped));
        list.keyA = storedWord(at, swapped);
        list.keyB = storedWord(at + 4, swapped);
        // A stored 3 gives flag word 0 the deletes bit and flag word 3 kListRegistrationKind; a
        // stored 0 clears both words.
        const uint32_t stored = storedWord(at + 8, swapped);
        list.flagWords[0] = stored & kStoredFlagDeletes;
        list.flagWords[3] = (stored & kStoredFlagRegistration) ? kListRegistrationKind : 0;
        list.flagWords[1] = storedWord(at + 12, swapped);
        list.flagWords[2] = storedWord(at + 16, swapped);
        appendStoredMembers(list, documentId, ids);
        // 'C' blocks keep no set: a sharing list founds it on its leader, and the others
        // join it with the values they have.
        if (sharesGeometry(list) && !list.members.empty()) {
            buildItemListAttributeSet(list, list.members.front());
            for (size_t i = 1; i < list.members.size(); ++i) applyItemListAttributeSet(list, list.members[i]);
        }
        // Registration waits until flag word 3 is set and the members are in, since it passes that
        // word for each of them.
        registerReadMembers(list);
        return 0;
    }
    HandleStream stream(data, false);
    int32_t count;
    stream.read(count);
    for (int32_t& id : ids) stream.read(id);
    stream.read(list.keyA).read(list.keyB);
    uint32_t words;
    stream.read(words);
    // The first size check covered no flag words. With four of them, 16 bytes of flags and 4 of
    // set id must still follow; two ids then make a block of 44 bytes.
    const int64_t remaining = size - stream.count();
    if (words == 4) {
        if (remaining < 20) return eofErr;
        for (uint32_t& word : list.flagWords) stream.read(word);
    } else if (remaining < 4) {
        return eofErr;
    }
    // Any other word count stores no flag words; the set id follows the count then.
    stream.read(list.attributeSetId);
    // Members are appended after the last size check, so a short block leaves the items untouched.
    // The set id is kept as stored and no set is built.
    appendStoredMembers(list, documentId, ids);
    registerReadMembers(list);
    return 0;
}

// Any letter other than 'C' is written in the 'D' form, so the caller has to check the letter. Two
// members give 32 bytes as 'C' and 44 as 'D'.
Handle writeItemList(const ItemOwnerBlock& list, char version, uint16_t byteOrderWord) {
    std::vector<uint8_t> bytes;
    const bool swapped = version == kItemListFormC && byteOrderWord != kHostByteOrderWord;
    putWord(bytes, static_cast<uint32_t>(list.members.size()), swapped);
    for (const ItemObject* member : list.members) putWord(bytes, static_cast<uint32_t>(member->itemId), swapped);
    putWord(bytes, list.keyA, swapped);
    putWord(bytes, list.keyB, swapped);
    if (version == kItemListFormC) {
        // The 'C' form has room for two flags here, so the other bits of flag words 0 and 3 do not
        // survive a round trip.
        uint32_t stored = list.flagWords[0] & kStoredFlagDeletes;
        if (list.flagWords[3] == kListRegistrationKind) stored |= kStoredFlagRegistration;
        putWord(bytes, stored, swapped);
        putWord(bytes, list.flagWords[1], swapped);
        putWord(bytes, list.flagWords[2], swapped);
    } else {
        // The word count comes before the flag words because the reader takes them only when it is
        // exactly 4.
        putWord(bytes, 4, false);
        for (uint32_t word : list.flagWords) putWord(bytes, word, false);
        putWord(bytes, static_cast<uint32_t>(list.attributeSetId), false);
    }
    Handle out = HandleNew(static_cast<int32_t>(bytes.size()));
    if (out) std::memcpy(*out, bytes.data(), bytes.size());
    return out;
}

ItemLockSnapshot::ItemLockSnapshot(const ItemObject& item)
    : locked{item.moveLock.lockState() != 0, item.resizeLock.lockState() != 0, item.deleteLock.lockState() != 0,
             item.editLock.lockState() != 0} {}

// The array must list the locks in the order the constructor filled them, as they are matched by
// index. A lock that was on in any nonzero state comes back as state 1.
void applyLockSnapshot(const ItemLockSnapshot& snapshot, ItemObject& item) {
    ItemLock* locks[4] = {&item.moveLock, &item.resizeLock, &item.deleteLock, &item.editLock};
    for (int i = 0; i < 4; ++i) locks[i]->setState(snapshot.locked[i] ? 1 : 0, 0);
}
