// Taking an item out of every structure that refers to it before it is deleted (its
// owner block, its group, its content, its spread's list and its document), and the two
// objects an item makes on first use.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/memory.h"

class ItemObject;

// Reads and writes the item's third content reference (its own data handle).
class ItemRecordAccess {
public:
    explicit ItemRecordAccess(ItemObject* item) : item_(item) {}
    virtual ~ItemRecordAccess() = default;
    Handle thirdContentRef() const;
    void setThirdContentRef(Handle handle);

private:
    ItemObject* item_;
};

// The item's data that the document writer saves into an item block.
class ItemDataObject {
public:
    explicit ItemDataObject(ItemObject* item) : item(item) {}
    virtual ~ItemDataObject() = default;
    ItemObject* item;
    std::vector<uint8_t> data;
};

ItemRecordAccess* itemRecordAccess(ItemObject* item);
ItemDataObject* itemDataObject(ItemObject* item);

// Leaves the item in no group, list, registry or document, owning no content and no
// shape data; it still owns its record and objects until it is destroyed. A group left
// with one member by it is dissolved (or merged into its parent group).
void detachItem(ItemObject* item);
// Takes the item out of its parent group; a group left with one member by it is
// dissolved (or merged into its parent group). Nothing for an item in no group.
void leaveParentGroup(ItemObject* item);

// The parts of an item's base destruction that this file owns: leaving the owner block,
// the keyed registry's entries of the item, the objects made on first use and the content
// references. The shape handle goes with detachItem: record copies share it.
void releaseItemParts(ItemObject* item);

enum : int16_t {
    kHookKindFiveContentGoes = 109,
    kHookItemDetached = 447,
};
// The key kind of the keyed registry's entries of an item.
constexpr int32_t kKeyedRegistryItemKind = 2;
