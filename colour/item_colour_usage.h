// The colours that page items hold, read and changed in one place: the frame colours of an
// item's geometry block and a picture box's picture colour; the walks that mark the colours
// of a document's items, of an add-on item and of a text box's text formats in a colour
// usage table; and the replacement of one colour id by another in every item of the
// current document.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/colour_usage.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentItems;
class DocumentRecord;
class ItemObject;
struct ItemGeometry;

// Usage bits of the item walks (kUsedByTextFormat, 8, is colour_usage.h's).
constexpr uint16_t kUsedByItemColour = 0x2;
constexpr uint16_t kUsedByModuleItem = 0x4;

// Where the geometry block keeps its two frame colours.
constexpr int32_t kFrameColourOffset = 16;
constexpr int32_t kSecondFrameColourOffset = 40;
int16_t frameColourOf(const ItemGeometry& geometry);
int16_t secondFrameColourOf(const ItemGeometry& geometry);
void setFrameColours(ItemGeometry* geometry, int16_t frame, int16_t second);

// The colour of a picture box's picture (its content's colour sub-record); 0 for an item
// that is no picture box. The prototype's content answers for the prototype holder.
int16_t pictureColour(ItemObject* box);
bool setPictureColour(ItemObject* box, int16_t colourId);

// The ids of the items of a container, in id order (null: none). Kept as 32-bit ids, so
// that no id is cut to 16 bits.
std::vector<int32_t> itemIdList(const DocumentItems* items);
// The item id the walks never visit.
constexpr int32_t kSkippedItemId = 3;

// Marks the background and frame colours of every item of the document, and the picture
// colours of its picture boxes, with usage 2. A null document walks the program's own
// items.
void markColoursOfItems(DocumentRecord* document, ColourUsageTable table);
void markColoursOfItemSet(const DocumentItems* items, ColourUsageTable table);

// An add-on item's colours, with usage 4: the 'ZZZY' entries of a constrained group
// member, then the ids that the modules of hook 17 list for the item. Answers 0.
constexpr uint32_t kConstraintColoursTag = fourCC("ZZZY");
constexpr int32_t kConstraintColourEntrySize = 12;
constexpr int32_t kConstraintColourOffset = 6;
int32_t colourUsedByItem(ColourUsageTable table, ItemObject* item);

// The hook-17 request that lists an add-on item's colours: the module appends the 16-bit
// ids of its item's colours to the Handle.
constexpr int32_t kItemColoursRequest = 1;
#define ITEM_COLOURS_REQUEST_FIELDS(FIELD) \
    FIELD(hook, 0, int32_t, swap)           \
    FIELD(zero4, 4, int32_t, swap)          \
    FIELD(request, 8, int32_t, swap)        \
    FIELD(item, 12, uint32_t, swap)         \
    FIELD(colours, 16, uint32_t, swap)
GALLEY_RECORD(ItemColoursRequest, 20, ITEM_COLOURS_REQUEST_FIELDS)

// Marks, with usage 8, the colours that the runs of the text box's story name: each
// character run's character colour and each paragraph run's two rule colours.
void markColoursOfTextBoxFormats(ItemObject* textBox, ColourUsageTable table);

// Replaces oldId by newId in the colours of every item of the current document (each
// item as replaceColoursOfItem does: background, frames, blend and picture), with no
// change group.
void replaceColourInItems(int16_t oldId, int16_t newId);
void replaceColourInItemSet(const DocumentItems* items, int16_t oldId, int16_t newId);
