// Copying a shared item into a project's manager (the palette's paste): a duplicate of
// the item with a fresh copy of its content, and of its content item, under names unique
// there, stored as one addition; modules may refuse (message 944) and hear of the copy
// (hook 888).
#pragma once

#include <cstddef>
#include <cstdint>

class SharedContentItem;
class SharedContentManager;

// Message 944 to the module of an item's kind (the module its description names) before
// the item is copied: {+8 the item, +12 byte 0, +13 refusal byte (0 in; 1 refuses)}.
constexpr int16_t kMessageMayCopySharedItem = 944;
#pragma pack(push, 1)
struct MayCopySharedItemBlock {
    uint8_t zero[8];
    uint32_t item;  // object reference
    uint8_t flag;   // 0
    uint8_t refused;
    uint8_t fill[2];
};
#pragma pack(pop)
static_assert(sizeof(MayCopySharedItemBlock) == 16);
static_assert(offsetof(MayCopySharedItemBlock, refused) == 13);

// Hook 888 to all modules once a copy is stored: {+8 the source item, +12 the stored
// item, +16 the target project's id}.
constexpr int16_t kHookSharedItemCopied = 888;
#pragma pack(push, 1)
struct SharedItemCopiedBlock {
    uint8_t zero[8];
    uint32_t source;  // object reference
    uint32_t stored;  // object reference
    int32_t projectId;
    uint8_t fill[4];
};
#pragma pack(pop)
static_assert(sizeof(SharedItemCopiedBlock) == 24);
static_assert(offsetof(SharedItemCopiedBlock, projectId) == 16);

// Whether the item may be copied: false when the module of its kind (a module kind's
// owner; the built-in kinds name no module) sets the refusal byte of message 944.
bool maySharedItemBeCopied(const SharedContentItem& item);

// Whether a copy of the item can be made for the manager: it has a project with a layout
// and is not locked (every kind copies into another project's layout).
bool canCopySharedItemInto(const SharedContentManager& target, const SharedContentItem& item);

// Stores a copy of the item in the manager, as one undo step: the item's duplicate made
// for the manager's project (its first layout holds the copy's content and member item),
// the copy of its content item linked to it, each named uniquely there. The stored item,
// or null when the manager is locked or has no project with a layout, or the kind cannot
// copy its content there (storage ran out, a text holding anchored items); nothing is left
// then.
SharedContentItem* copySharedItemInto(SharedContentManager& target, const SharedContentItem& item);
