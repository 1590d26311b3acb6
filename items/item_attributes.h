// An item's add-on state beside its record: the marks of the attributes given to it
// explicitly and the add-on slot data kept under "VJBK".
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;

void* ownerAttributeInterface(const ItemObject* item);
// Marks an id once (a second mark keeps the first flag); both need the owner's
// attribute service and otherwise change nothing. Removing answers 1 when it erased.
void addItemAttributeMark(ItemObject* item, uint32_t attributeId, uint8_t flag);
int32_t removeItemAttributeMark(ItemObject* item, uint32_t attributeId);
void destroyAttributeMarkMap(ItemObject* item);

// Copies the 42 bytes of slot data; false without any.
bool itemSlotData(const ItemObject* item, uint8_t* buffer42);
bool hasItemSlotData(const ItemObject* item);
// 0 without slot data, else the attaching module's code, "JVCB" for the program's own.
uint32_t itemSlotDataOwner(const ItemObject* item);
constexpr uint32_t kProgramSlotOwner = fourCC("JVCB");

void addPendingBoundsItem(ItemObject* item, ItemObject* group);

// The outermost group holding the item (the item itself at top level), and whether an
// item lies inside another (or is it).
ItemObject* topmostParent(ItemObject* item);
bool isDescendantOf(const ItemObject* item, const ItemObject* ancestor);

// The block of the attribute hooks: 24 bytes, 32 for hook 698 whose handlers may refuse.
#pragma pack(push, 1)
struct AttributeHookBlock {
    int32_t zero[2];
    int32_t documentId;
    uint32_t item;        // ObjectRef of the item
    int32_t fieldCount;   // 37
    Handle changedFields; // 8 bytes: the change set, field id i at bit i, little-endian
    uint8_t refuse;       // hook 698 only
    uint8_t reserved[7];
};
#pragma pack(pop)
static_assert(sizeof(AttributeHookBlock) == 32);
static_assert(offsetof(AttributeHookBlock, changedFields) == 20);
static_assert(offsetof(AttributeHookBlock, refuse) == 24);

enum : int16_t {
    kHookAttributesChanged = 696,
    kHookAttributesApplied = 697,
    kHookAttributesWillApply = 698,
    kHookAttributeBatchBegins = 844,
    kHookAttributeBatchEnds = 845,
};
