// The link information of placed items (items whose content an add-on module places and
// keeps up to date): the item's placed-link data and its refresh through the modules
// after a colour change (message 937), and the modules that claim page items as placed
// items of their own (the program-wide handler list and message 938). Window thread only;
// the handler list lives as long as the program.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;

// The placed-link data an item keeps as module data under 'VPLK'.
constexpr uint32_t kPlacedLinkKey = fourCC("VPLK");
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

// Messages of the modules: does the module own the item; refresh the link of the
// current default item.
constexpr int16_t kMessageClaimPlacedItem = 938;
constexpr int16_t kMessageRefreshPlacedLink = kHookPlacedItemLink;

// The claim block: two zero words, the subject item (its object reference), then the
// answer byte. Message 937 takes the link block of the placed-item links.
#define PLACED_ITEM_CLAIM_FIELDS(FIELD)  \
    FIELD(zero, 0, uint32_t[2], swap)    \
    FIELD(item, 8, uint32_t, swap)       \
    FIELD(claimed, 12, uint8_t, keep)    \
    FIELD(padding, 13, uint8_t[3], keep)
GALLEY_RECORD(PlacedItemClaimBlock, 16, PLACED_ITEM_CLAIM_FIELDS)
using PlacedLinkRefreshBlock = PlacedLinkBlock;

// The module handler ids asked about items, in registration order (a duplicate is kept).
const std::vector<int32_t>& placedItemHandlers();
// Add-on entry (error pair): 4 for an id of 0, else the id is appended.
int32_t addPlacedItemHandler(int32_t handlerId);
// Empties the list: the state of start-up, for tests.
void resetPlacedItemHandlers();

// Whether a listed module claims the item: each is sent message 938 in turn until one sets
// the answer byte. False for an empty list (nothing is sent).
bool placedItemClaimed(ItemObject* item);
// The program's own test of a placed item, installed by the code that knows placed
// documents; none by default.
using PlacedDocumentTest = std::function<bool(const ItemObject*)>;
void setPlacedDocumentTest(PlacedDocumentTest test);
// The program's own test, else a module's claim.
bool isPlacedItem(ItemObject* item);
// Add-on entry (error pair): 4 for a null item, else the item's link is refreshed
// (refreshPlacedItemLink).
int32_t refreshPlacedItemLinkEntry(ItemObject* item);

// Whether an item is a placed item: isPlacedItem (the program's own test, else a module's
// claim) unless another test is installed; null puts isPlacedItem back.
using PlacedItemTest = bool (*)(const ItemObject* item);
void setPlacedItemTest(PlacedItemTest test);

// Refreshes the item's link information once after a change (items of 'VDOC' documents
// and of no document have none), and forgets that it was refreshed once the item is no
// longer placed.
void refreshPlacedItemLink(ItemObject* item);
