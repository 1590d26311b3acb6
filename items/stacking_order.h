// The stacking order of a spread's items: the spread holds the first (backmost) item and
// each item the next one. Moving an item toward the head (back) or the tail (front) of
// that list, one step or all the way, with its run of items that keep together; add-on
// modules may refuse or redirect a move (hooks 222, 314, 317, 313) and hear of it
// afterwards (980, 981). Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"

class ItemObject;

// The walks of a spread's list that step over anchored items (which lie in front of
// their host in the list and move with it): the neighbour toward the head and the one
// toward the tail; null at the ends.
ItemObject* nextAnchoredItem(const ItemObject* item);
ItemObject* nextListedItem(const ItemObject* item);

// The spread the item lies on (the item itself for a spread), and the link that a list
// step relinks: the spread's first item, or an item's next item.
ItemObject* spreadOfItem(const ItemObject* item);
ItemObject*& nextItemLink(ItemObject* item);

// Walking up from the item's parent, the outermost ancestor with an opacity below 1.0
// met before the first ancestor that also holds `other`; null when there is none.
ItemObject* outermostTranslucentAncestor(const ItemObject* item, const ItemObject* other);
// Where a one-step move stops: the last item, walking toward the tail from the item, that
// lies in its outermost translucent ancestor; the item itself when it has none.
ItemObject* lastItemInTransparencyRun(ItemObject* item, const ItemObject* other);
// The same toward the head, passing first over the item's owner block when the block
// steps over its members.
ItemObject* lastItemInTransparencyRunOfBlock(ItemObject* item, const ItemObject* other);

// 0 when moved; 12 when a module refused, nothing lay in the way or the destination was
// the start; 13 (error pair set) when the item's document is locked. previous and last,
// when given, receive the item before the run and the run's last item.
int32_t moveItemTowardHead(ItemObject* item, bool allTheWay, ItemObject** previous, ItemObject** last);
// true when moved. useTrailingRun: all the way stops before the items at the tail that
// stay behind (item property bits 6 and 8).
bool moveItemTowardTail(ItemObject* item, bool allTheWay, bool useTrailingRun, ItemObject** previous,
                        ItemObject** last);

// Whether an item pushes text away (its runaround type is not 0), and the service that
// recomputes its runaround; the layout view installs it (none: nothing is recomputed).
bool itemAffectsTextWrap(const ItemObject* item);
using RunaroundUpdater = void (*)(ItemObject* item);
void setRunaroundUpdater(RunaroundUpdater updater);

enum : int16_t {
    kHookMoveTowardHeadStep = 222,
    kHookMoveTowardHeadAll = 314,
    kHookMoveTowardTailAll = 313,
    kHookMoveTowardTailStep = 317,
    kHookMovedTowardHead = 980,
    kHookMovedTowardTail = 981,
};
// The item-change event codes of the moves.
constexpr int32_t kStackingStepEvent = 37;
constexpr int32_t kStackingAllEvent = 357;

// The block of the hooks that may refuse or redirect; item and destination are object
// references. The after-move hooks take a 16-byte block with the item at 8.
#define STACKING_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(zero, 0, uint32_t[2], swap)     \
    FIELD(item, 8, uint32_t, swap)        \
    FIELD(destination, 12, uint32_t, swap) \
    FIELD(answered, 16, int16_t, swap)    \
    FIELD(refuse, 18, uint8_t, keep)      \
    FIELD(fill, 19, uint8_t, keep)
GALLEY_RECORD(StackingHookBlock, 20, STACKING_HOOK_BLOCK_FIELDS)
#define STACKING_MOVED_BLOCK_FIELDS(FIELD) \
    FIELD(zero, 0, uint32_t[2], swap)      \
    FIELD(item, 8, uint32_t, swap)         \
    FIELD(fill, 12, uint32_t, swap)
GALLEY_RECORD(StackingMovedBlock, 16, STACKING_MOVED_BLOCK_FIELDS)
