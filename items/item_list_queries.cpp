/*
 * Answers questions about item lists and runs the actions that spread from one member to the
 * others. Flag word 0 decides whether a list speaks for its members as a whole, and kListMarkBit
 * on an item tells hidden members from shown ones. Marks are set over whole group trees through
 * walkItemTree. Several functions bypass owner blocks while they work on single members, which
 * also stops the reset of related numbers from going round in circles.
 */
#include "items/item_list_queries.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "items/current_item.h"
#include "items/group_item.h"
#include "items/item_list.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/types.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint32_t kListAnswersForMembers = 0x2;
// Flag word 0 bits with which resetting one member's related number resets the others'.
constexpr uint32_t kListResetsTogether = 0x6;
// Bit 1 of the record's first flag byte, cleared with the related number.
constexpr uint16_t kRelatedStateBit = 0x0002;

bool answersForMembers(const ItemOwnerBlock& list) { return list.flagWords[0] & kListAnswersForMembers; }

// Goes in list order, so the earliest member with a parent wins. A null except skips no member.
ItemObject* firstMemberWithParent(const ItemOwnerBlock& list, const ItemObject* except) {
    OwnerBlocksBypass bypass;
    for (ItemObject* member : list.members)
        if (member != except && parentOfItem(member)) return member;
    return nullptr;
}

bool isMarked(const ItemObject* item) { return item->thirdFlags & kListMarkBit; }

// Both visits do the same, because the walk hands a group at the root to visitItem and nested
// groups to visitGroup.
class ListMarkSetter : public ItemTreeVisitor {
public:
    ListMarkSetter(ItemObject* item, uint8_t mark) : ItemTreeVisitor(item), mark_(mark) {}
    void visitItem(ItemObject* item) override { set(item); }
    void visitGroup(ItemObject* group) override { set(group); }

private:
    void set(ItemObject* item) {
        if (mark_)
            item->thirdFlags |= kListMarkBit;
        else
            item->thirdFlags &= static_cast<uint16_t>(~kListMarkBit);
    }
    uint8_t mark_;
};

ItemListRegistrationService programRegistrationService;
// Never null: it points at the program's own service until another one is set, and callers use it
// unchecked.
ItemListRegistrationService* registrationService = &programRegistrationService;

// The members of a group at any depth, each once; a group found inside itself is not
// entered again.
void collectMembers(ItemObject* item, std::set<const ItemObject*>& seen, std::vector<ItemObject*>& out) {
    GroupItem* group = item && item->kind == kItemGroup ? asGroupItem(item) : nullptr;
    if (!group) return;
    for (ItemObject* member : group->members) {
        // The insertion into seen is both the duplicate test and the guard against endless
        // recursion. A group G holding A and a group H with B gives A, H, B.
        if (!member || !seen.insert(member).second) continue;
        out.push_back(member);
        collectMembers(member, seen, out);
    }
}

// An owner block that is not marked as an item list counts as no list here.
ItemOwnerBlock* listOf(const ItemObject* item) {
    return item && item->ownerBlock && item->ownerBlock->itemList ? item->ownerBlock : nullptr;
}

// A handle of the members' object references, for all members or the unmarked ones.
Handle memberHandle(const ItemOwnerBlock& list, bool unmarkedOnly) {
    // Sized for all members and cut down at the end: three members with one marked start at 12
    // bytes and finish at 8.
    Handle out = HandleNew(static_cast<int32_t>(list.members.size() * 4));
    if (!out) return out;
    int32_t kept = 0;
    for (ItemObject* member : list.members) {
        if (unmarkedOnly && isMarked(member)) continue;
        const uint32_t ref = ObjectRefOf(member);
        std::memcpy(HandleAs<uint8_t>(out) + kept * 4, &ref, 4);
        ++kept;
    }
    HandleSetSize(out, kept * 4);
    return out;
}

}  // namespace

int32_t itemListCount(const ItemOwnerBlock& list) { return static_cast<int32_t>(list.members.size()); }

// The index must lie between 0 and the count less one, as the vector's operator[] does not check
// it.
ItemObject* itemListAt(const ItemOwnerBlock& list, int32_t index) { return list.members[static_cast<size_t>(index)]; }

int32_t itemListIndexOf(const ItemOwnerBlock& list, const ItemObject* item) {
    const auto at = std::find(list.members.begin(), list.members.end(), item);
    return at == list.members.end() ? -1 : static_cast<int32_t>(at - list.members.begin());
}

// Falls back to the item itself when the list does not answer for its members or no member has a
// parent, so the result is null only for a null item.
ItemObject* itemListParentSource(const ItemOwnerBlock& list, ItemObject* item) {
    if (!answersForMembers(list)) return item;
    ItemObject* source = firstMemberWithParent(list, nullptr);
    return source ? source : item;
}

// Null has two meanings here: the list does not answer for its members, or all of them are marked.
ItemObject* itemListShownMember(const ItemOwnerBlock& list) {
    if (!answersForMembers(list)) return nullptr;
    for (ItemObject* member : list.members)
        if (!isMarked(member)) return member;
    return nullptr;
}

bool itemListIsConstrained(const ItemOwnerBlock& list, ItemObject* item) {
    ItemObject* source = itemListParentSource(list, item);
    OwnerBlocksBypass bypass;
    return source && isConstrained(source);
}

ItemObject* itemListParent(const ItemOwnerBlock& list, ItemObject* item) {
    OwnerBlocksBypass bypass;
    if (!answersForMembers(list)) return item ? parentOfItem(item) : nullptr;
    // In a list that answers for its members the given item plays no part; the first member with a
    // parent decides.
    ItemObject* source = firstMemberWithParent(list, nullptr);
    return source ? parentOfItem(source) : nullptr;
}

// When the list answers for its members and another one already has a parent, that parent is
// returned and the item is not moved. A null parent skips this test, so an item can always be
// taken out.
ItemObject* itemListSetParent(const ItemOwnerBlock& list, ItemObject* newParent, ItemObject* item) {
    OwnerBlocksBypass bypass;
    if (answersForMembers(list) && newParent)
        if (ItemObject* other = firstMemberWithParent(list, item)) return parentOfItem(other);
    setItemParent(item, newParent, true);
    return parentOfItem(item);
}

ItemListRegistrationService* setItemListRegistrationService(ItemListRegistrationService* service) {
    ItemListRegistrationService* old = registrationService;
    registrationService = service ? service : &programRegistrationService;
    // The program's own service is reported as null, and null passed in selects it, so a caller
    // can restore the former state by passing the result back.
    return old == &programRegistrationService ? nullptr : old;
}

ItemListRegistrationService& itemListRegistrationService() { return *registrationService; }

void itemListSetFlags(ItemOwnerBlock& list, int32_t word, uint32_t bits) {
    // Nothing happens if all the bits are set already. With word 3 at 0x1, a request for 0x3
    // registers the members with 0x3, the bits as given.
    if (word < 0 || word > 3 || (list.flagWords[word] & bits) == bits) return;
    list.flagWords[word] |= bits;
    if (word == 3)
        for (ItemObject* member : list.members) registrationService->addItem(member, bits);
}

void itemListClearFlags(ItemOwnerBlock& list, int32_t word, uint32_t bits) {
    if (word < 0 || word > 3 || (list.flagWords[word] & bits) != bits) return;
    // The service is told before the bits go, the reverse of itemListSetFlags, so in both cases it
    // runs while the word has them set.
    if (word == 3)
        for (ItemObject* member : list.members) registrationService->removeItem(member, bits);
    list.flagWords[word] &= ~bits;
}

void walkItemTree(ItemTreeVisitor& visitor) {
    if (!visitor.item) return;
    visitor.visitItem(visitor.item);
    // The root is put in seen at the start, so a group nested inside itself is not visited again.
    std::set<const ItemObject*> seen{visitor.item};
    std::vector<ItemObject*> members;
    collectMembers(visitor.item, seen, members);
    // The members were collected beforehand, so a visitor may change a group without disturbing
    // the walk. The kind is taken from the resolved item, not from the member.
    for (ItemObject* member : members) {
        ItemObject* target = resolvePrototypeItem(member);
        if (target->kind == kItemGroup)
            visitor.visitGroup(target);
        else
            visitor.visitItem(target);
    }
}

void markItemTree(ItemObject* item, uint8_t mark) {
    ListMarkSetter setter(item, mark);
    walkItemTree(setter);
}

// With A shown and B marked, showing B with hideOthers marks A and clears B. Without hideOthers
// just B is cleared and both are shown.
void markOtherListItems(const ItemOwnerBlock& list, ItemObject* item, bool hideOthers) {
    const std::vector<ItemObject*> members = list.members;
    for (ItemObject* member : members) {
        if (member == item) {
            if (isMarked(member)) markItemTree(member, 0);
        } else if (hideOthers && !isMarked(member)) {
            markItemTree(member, 1);
            // The current item must not stay on a member that was just hidden, so it moves to the
            // one being shown.
            if (member == currentItem()) storeCurrentItem(item);
        }
    }
}

// Leaves the front member shown and hides the rest.
void settleReadListMarks(const ItemOwnerBlock& list) {
    if (ownerBlocksBypassed || list.members.empty() || !answersForMembers(list)) return;
    markOtherListItems(list, list.members.front(), true);
}

Handle storeItemList(const ItemOwnerBlock& list, char version) {
    // The letter is checked here because writeItemList would write an unknown one in the 'D' form.
    if (version != kItemListFormC && version != kItemListFormD) return Handle();
    return writeItemList(list, version, kHostByteOrderWord);
}

Handle itemListMembers(ItemObject* item) {
    ItemOwnerBlock* list = listOf(item);
    return list ? memberHandle(*list, false) : Handle();
}

// The item is checked before out, so an item without a list fails with kApiNoObject even when out
// is null.
int32_t itemListShownMembers(ItemObject* item, Handle* out) {
    ApiCall call;
    ItemOwnerBlock* list = listOf(item);
    if (!list) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = memberHandle(*list, true);
    return 0;
}

int32_t showListItem(ItemObject* item, uint8_t hideOthers) {
    ItemOwnerBlock* list = listOf(item);
    if (!list) return paramErr;
    markOtherListItems(*list, item, hideOthers != 0);
    return 0;
}

void itemListResetOthers(const ItemOwnerBlock& list, ItemObject* item) {
    if (ownerBlocksBypassed || !(list.flagWords[0] & kListResetsTogether)) return;
    // resetRelatedNumber calls back into this function for each member; the bypass makes those
    // calls return at once.
    const OwnerBlocksBypass bypass;
    const std::vector<ItemObject*> others = list.members;
    for (ItemObject* member : others) {
        if (member == item) continue;
        // The member is added to the undo record before its number changes, and only if a record
        // is open.
        if (UndoRecord* record = currentUndoRecord()) addItemToUndoRecord(member, record);
        resetRelatedNumber(member);
    }
}

// For a list A, B, C that resets together, a reset of A clears B and C first and then A.
void resetRelatedNumber(ItemObject* item) {
    if (!item) return;
    if (const ItemOwnerBlock* list = item->ownerBlock; list && list->itemList) itemListResetOthers(*list, item);
    item->relatedNumber = 0;
    item->firstFlags &= static_cast<uint16_t>(~kRelatedStateBit);
    if (item->kind == kItemTextBox)
        for (ItemObject* box = item->nextBox; box && box->anchorNumber != 0; box = box->nextBox) box->relatedNumber = 0;
    if (item->kind == kItemGroup) {
        // Goes over a copy of the group's members. Each reset can spread further, into nested
        // groups and, unless bypassed, into the member's own list.
        const std::vector<ItemObject*> members = item->members;
        for (ItemObject* member : members) resetRelatedNumber(member);
    }
}
