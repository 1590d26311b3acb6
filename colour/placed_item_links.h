// The link information of placed items (items whose content an add-on module places and
// keeps up to date): the item's placed-link data and its refresh through the modules
// after a colour change (message 937). Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"

class ItemObject;

// The placed-link data an item keeps as module data under 'VPLK'.
constexpr uint32_t kPlacedLinkKey = 0x56504C4B;  // 'VPLK'
#define PLACED_LINK_DATA_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint16_t, swap)   \
    FIELD(flags, 2, uint16_t, swap)      \
    FIELD(moduleValue, 4, int32_t, swap) \
    FIELD(refreshed, 8, uint8_t, keep)   \
    FIELD(fill, 9, uint8_t[3], keep)
GALLEY_RECORD(PlacedLinkData, 12, PLACED_LINK_DATA_FIELDS)
// Set and cleared in the flag word by a refresh.
constexpr uint16_t kPlacedLinkSetBits = 0x0003;
constexpr uint16_t kPlacedLinkClearedBits = 0x000C;

// The item's link data (zeroed when it has none), and storing it back.
PlacedLinkData placedLinkData(const ItemObject* item);
void storePlacedLinkData(ItemObject* item, const PlacedLinkData& data);

// Message 937: modules answer the link value of a placed item.
constexpr int16_t kHookPlacedItemLink = 937;
#define PLACED_LINK_BLOCK_FIELDS(FIELD)     \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(item, 8, uint32_t, swap)          \
    FIELD(answer, 12, int32_t, swap)
GALLEY_RECORD(PlacedLinkBlock, 16, PLACED_LINK_BLOCK_FIELDS)

// Whether an item is a placed item: isPlacedItem (the program's own test, else a module's
// claim) unless another test is installed; null puts isPlacedItem back.
using PlacedItemTest = bool (*)(const ItemObject* item);
void setPlacedItemTest(PlacedItemTest test);

// Refreshes the item's link information once after a change (items of 'VDOC' documents
// and of no document have none), and forgets that it was refreshed once the item is no
// longer placed.
void refreshPlacedItemLink(ItemObject* item);
