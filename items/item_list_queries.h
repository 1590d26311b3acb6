// What an item list answers besides its membership (items/item_list.h): member access,
// the parent and constrain questions that a list answers for its members, the list mark
// with which a list shows one member and hides the others, its flag-word bits, its stored
// form, and the add-on entries that read a list or change its marks. Window thread only.
#pragma once

#include <cstdint>

#include "items/item_owner_block.h"
#include "toolbox/memory.h"

class GroupItem;
class ItemObject;

// The list mark: a member with this bit of its cache flags (thirdFlags) is hidden behind
// the list's shown member.
constexpr uint16_t kListMarkBit = 0x400;

int32_t itemListCount(const ItemOwnerBlock& list);
ItemObject* itemListAt(const ItemOwnerBlock& list, int32_t index);  // no range check
int32_t itemListIndexOf(const ItemOwnerBlock& list, const ItemObject* item);  // -1 when no member

// With flag word 0 bit 1 the list answers for its members: the first member with a
// parent (else the item), the first unmarked member (else null), that member's constrain
// flag, and the parent of the first member that has one.
ItemObject* itemListParentSource(const ItemOwnerBlock& list, ItemObject* item);
ItemObject* itemListShownMember(const ItemOwnerBlock& list);
bool itemListIsConstrained(const ItemOwnerBlock& list, ItemObject* item);
ItemObject* itemListParent(const ItemOwnerBlock& list, ItemObject* item);
// With flag word 0 bit 1 and a new parent, a member other than the item that has a
// parent already keeps the list as it is (its parent is answered); otherwise the item's
// parent is set (with adjustment) and answered.
ItemObject* itemListSetParent(const ItemOwnerBlock& list, ItemObject* newParent, ItemObject* item);

// Where the members of a list of registration kind (flag word 3) are registered and
// unregistered; the program's own does nothing.
class ItemListRegistrationService {
public:
    virtual ~ItemListRegistrationService() = default;
    virtual void addItem(ItemObject* /*member*/, uint32_t /*bits*/) {}
    virtual void removeItem(ItemObject* /*member*/, uint32_t /*bits*/) {}
};
// Installs the service (null: the program's own) and answers the one it replaces.
ItemListRegistrationService* setItemListRegistrationService(ItemListRegistrationService* service);
// The service installed (the program's own when none is).
ItemListRegistrationService& itemListRegistrationService();

// Sets (clears) bits of a flag word (0 to 3) unless they all are set (not all set)
// already; for word 3 every member is added to (removed from) the registration service.
void itemListSetFlags(ItemOwnerBlock& list, int32_t word, uint32_t bits);
void itemListClearFlags(ItemOwnerBlock& list, int32_t word, uint32_t bits);

// Visits an item and every item inside it (group members at any depth): visitGroup for
// groups inside it, visitItem for the item itself and the others.
class ItemTreeVisitor {
public:
    explicit ItemTreeVisitor(ItemObject* item) : item(item) {}
    virtual ~ItemTreeVisitor() = default;
    virtual void visitItem(ItemObject* item) = 0;
    virtual void visitGroup(ItemObject* group) = 0;
    ItemObject* item;
};
void walkItemTree(ItemTreeVisitor& visitor);
// Sets (mark 1) or clears (0) the list mark of the item and everything inside it.
void markItemTree(ItemObject* item, uint8_t mark);
// Shows the item (clears its mark); with hideOthers every unmarked other member is
// marked, and the item becomes the current item when one of them was.
void markOtherListItems(const ItemOwnerBlock& list, ItemObject* item, bool hideOthers);
// A list read from a file whose members stand for one another (flag word 0 bit 1) shows
// its first member, and every other member gets the list mark (the mark is not stored).
// Nothing for a list of no members, of the other kind, or while owner blocks are bypassed.
void settleReadListMarks(const ItemOwnerBlock& list);

// Clears the item's related number and its related-state bit; a text box also clears
// those of the following boxes of its chain up to the first that is not anchored, a group
// those of its members. In a list with flag word 0 bit 1 or 2 the other members are
// reset first (each handed to the current undo record), unless owner blocks are bypassed.
void resetRelatedNumber(ItemObject* item);
void itemListResetOthers(const ItemOwnerBlock& list, ItemObject* item);

// The stored form of the letter ('C' or 'D'); null for another letter or without memory.
Handle storeItemList(const ItemOwnerBlock& list, char version);

// Add-on entries. A Handle of members holds their 32-bit object references in order.
// The members of the item's list; null for a null item, one in no list, or without memory.
Handle itemListMembers(ItemObject* item);
// Error pair: 4 for a null item or one in no list, 5 for a null out; else 0 with the
// unmarked members in *out (null without memory).
int32_t itemListShownMembers(ItemObject* item, Handle* out);
// 0 after markOtherListItems on the item's list; -50 for a null item or one in no list.
int32_t showListItem(ItemObject* item, uint8_t hideOthers);
