// The values of the page-item fields 0 to 20 that are not plain numbers, the item's four
// locks, and the table of the fields with their setters (item_fields.def).
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/listener_registry.h"
#include "toolbox/types.h"

class ItemObject;

// Shape codes: 1 and 2 straight lines (end points v1, h1, v2, h2 in the outline
// block), 3 and 4 further line shapes, 5 to 9 rectangle-like shapes (top, left, bottom,
// right, corner radius), 3, 4, 10 and 11 carry a shape handle in the first word.
constexpr uint16_t kShapeCodeMask = 0x00FF;

#pragma pack(push, 1)
// Field 2: the five outline words and the shape code.
struct ItemShapeBlock {
    int32_t words[5];
    uint16_t shapeCode;
};
static_assert(sizeof(ItemShapeBlock) == 22);

// Field 6: the extent on each axis.
struct ItemSize {
    Fixed v, h;
    friend bool operator==(const ItemSize&, const ItemSize&) = default;
};
static_assert(sizeof(ItemSize) == 8);

// Field 12: the whole geometry block; its first word is the geometry kind.
struct ItemGeometry {
    int32_t words[14];
};
static_assert(sizeof(ItemGeometry) == 56);

// Field 13: the add-on slot data kept under "VJBK" and whether there is any.
struct ItemSlotData {
    uint8_t bytes[42];
    uint8_t present;
};
static_assert(sizeof(ItemSlotData) == 43);

// Fields 14 to 17: what a lock is asked to take; the low byte of the state word is the
// lock's state byte (not 0: locked).
struct ItemLockState {
    int32_t value;
    uint16_t stateWord;
};
static_assert(sizeof(ItemLockState) == 6);

// Field 19: the end points of a straight line and a mode word.
struct LineEndPoints {
    Fixed v1, h1, v2, h2;
    int16_t mode;
};
static_assert(sizeof(LineEndPoints) == 18);
#pragma pack(pop)

// One of an item's move, resize, delete and edit locks: its state byte is its registry's
// own lock flag, and a lock held by a registry it is attached under holds too.
class ItemLock {
public:
    explicit ItemLock(ItemObject* item) : registry(item) {}
    bool locked() const { return registry.isLocked(); }
    uint8_t lockState() const { return registry.lockedFlag; }
    // Takes the state byte (low byte of the word); 0 when taken. Refused (13) while a
    // registry above holds the lock, since the item's own state could not release it.
    int32_t setState(uint16_t stateWord, int32_t value);

    ItemRegistry registry;
    int32_t stateValue = 0;
};

// The field ids.
enum : uint32_t {
    kFieldRotation = 0,
    kFieldSkew = 1,
    kFieldShapeBlock = 2,
    kFieldBackgroundColour = 3,
    kFieldBackgroundShade = 4,
    kFieldPosition = 5,
    kFieldSize = 6,
    kFieldCornerRadius = 7,
    kFieldBackgroundOpacity = 11,
    kFieldGeometry = 12,
    kFieldSlotData = 13,
    kFieldMoveLock = 14,
    kFieldResizeLock = 15,
    kFieldDeleteLock = 16,
    kFieldEditLock = 17,
    kFieldLineEndPoints = 19,
    kItemFieldCount = 21,
};

// The four-character code of the slot data.
constexpr uint32_t kSlotDataKey = fourCC("VJBK");
constexpr size_t kSlotDataSize = 42;
