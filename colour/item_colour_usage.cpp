/*
 * Reads, marks and replaces the colour ids that page items hold. The marking walks gather ids into
 * a caller's usage table, while the replacing walk hands each item a map from old ids to new ones.
 * Both work from a sorted list of item ids, look each item up again by id, and leave out the same
 * skipped id as well as spreads and groups. Picture colours go through one lookup that first turns
 * a prototype holder into its picture box.
 */
#include "colour/item_colour_usage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/colour_replacement.h"
#include "colour/ink_colours.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "items/document_items.h"
#include "items/item_accessors.h"
#include "items/item_kinds.h"
#include "items/item_registry.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "document/tag_container.h"
#include "modules/hook_bus.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"

namespace {

// The offset counts bytes from the start of the block. memcpy reads the value without asking for
// int16_t alignment there. The caller keeps offset + 2 within the block.
int16_t wordAt(const ItemGeometry& g, int32_t offset) {
    int16_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(&g) + offset, 2);
    return v;
}

void setWordAt(ItemGeometry* g, int32_t offset, int16_t v) { memcpy(reinterpret_cast<uint8_t*>(g) + offset, &v, 2); }

// The box whose content answers: the prototype picture box for the prototype holder.
PictureBoxItem* contentBox(ItemObject* item) {
    if (!item) return nullptr;
    return asPictureBox(resolvePrototypeItem(item));
}

// Kinds that hold no colours of their own.
bool holdsItemColours(const ItemObject* item) { return item->kind != kItemSpread && item->kind != kItemGroup; }

// The item container of a document; the program's own for none.
DocumentItems* itemsOf(DocumentRecord* document) {
    return document ? document->documentItemSet() : itemIdRegistry().ownItems();
}

}  // namespace

int16_t frameColourOf(const ItemGeometry& geometry) { return wordAt(geometry, kFrameColourOffset); }
int16_t secondFrameColourOf(const ItemGeometry& geometry) { return wordAt(geometry, kSecondFrameColourOffset); }
void setFrameColours(ItemGeometry* geometry, int16_t frame, int16_t second) {
    setWordAt(geometry, kFrameColourOffset, frame);
    setWordAt(geometry, kSecondFrameColourOffset, second);
}

// Full picture content is tried before plain content. A box with neither also gives 0, which
// cannot be told apart from a stored id of 0; setPictureColour reports that case with false
// instead.
int16_t pictureColour(ItemObject* box) {
    PictureBoxItem* b = contentBox(box);
    if (!b) return 0;
    if (PictureContent* c = dynamic_cast<PictureContent*>(b->content())) return c->colourSub.colour;
    if (PlainPictureContent* c = b->plainContent()) return c->colour;
    return 0;
}

bool setPictureColour(ItemObject* box, int16_t colourId) {
    PictureBoxItem* b = contentBox(box);
    if (!b) return false;
    if (PictureContent* c = dynamic_cast<PictureContent*>(b->content())) {
        c->colourSub.colour = colourId;
        return true;
    }
    if (PlainPictureContent* c = b->plainContent()) {
        c->colour = colourId;
        return true;
    }
    return false;
}

std::vector<int32_t> itemIdList(const DocumentItems* items) {
    std::vector<int32_t> ids;
    if (!items) return ids;
    for (const ItemObject* item : items->registeredItems()) ids.push_back(item->itemId);
    // Sorting makes the walks visit items in the same order however the container keeps them.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void markColoursOfItems(DocumentRecord* document, ColourUsageTable table) {
    markColoursOfItemSet(itemsOf(document), table);
}

void markColoursOfItemSet(const DocumentItems* items, ColourUsageTable table) {
    // The list holds ids, not pointers, so an item that is no longer there shows up as a null
    // lookup and is passed over. For null items the list is empty, so the body never dereferences
    // items.
    for (int32_t id : itemIdList(items)) {
        if (id == kSkippedItemId) continue;
        ItemObject* item = items->itemById(id);
        if (!item || !holdsItemColours(item)) continue;
        markColourUsage(table, item->backgroundColour, kUsedByItemColour);
        markColourUsage(table, frameColourOf(item->geometry), kUsedByItemColour);
        markColourUsage(table, secondFrameColourOf(item->geometry), kUsedByItemColour);
        // The kind is tested first because pictureColour answers 0 for other items, and that would
        // mark colour 0 as used.
        if (item->kind == kItemPictureBox) markColourUsage(table, pictureColour(item), kUsedByItemColour);
    }
}

int32_t colourUsedByItem(ColourUsageTable table, ItemObject* item) {
    if (!item) return 0;
    if (isInConstrainedGroup(item)) {
        if (Handle entries = item->tags().get(kConstraintColoursTag, 0); entries && HandleIsValid(entries)) {
            // Each entry keeps its id 6 bytes in. A handle of 30 bytes gives n = 2, with ids read
            // at bytes 6 and 18; the incomplete third entry is ignored.
            const int32_t n = HandleSize(entries) / kConstraintColourEntrySize;
            for (int32_t i = 0; i < n; ++i) {
                int16_t id;
                memcpy(&id, *entries + i * kConstraintColourEntrySize + kConstraintColourOffset, 2);
                markColourUsage(table, id, kUsedByModuleItem);
            }
        }
    }
    const Kind5Item* owner = dynamic_cast<const Kind5Item*>(asKind5Item(item));
    // The hook is asked only for a Kind5Item with a non-negative half, and only if some handler is
    // installed, so otherwise no handle is allocated.
    if (!owner || owner->half < 0 || countHookHandlers(kHookColourUsedByModule) <= 0) return 0;
    Handle colours = HandleNew(0);
    if (!colours) return 0;
    ItemColoursRequest block{};
    block.hook = kHookColourUsedByModule;
    block.request = kItemColoursRequest;
    block.item = ObjectRefOf(item);
    block.colours = colours.ref();
    callHookHandlers(kHookAllModules, kHookColourUsedByModule, &block, 0, nullptr);
    // The handle starts empty and the handlers fill it, so 4 bytes afterwards mean two ids. It is
    // read and disposed of only if it is still valid after the handlers have had it.
    if (HandleIsValid(colours)) {
        const int32_t n = HandleSize(colours) / 2;
        for (int32_t i = 0; i < n; ++i) {
            int16_t id;
            memcpy(&id, *colours + 2 * i, 2);
            markColourUsage(table, id, kUsedByModuleItem);
        }
        HandleDispose(colours);
    }
    return 0;
}

void markColoursOfTextBoxFormats(ItemObject* textBox, ColourUsageTable table) {
    Story* story = storyOf(storyRefOfTextBox(textBox));
    if (!story || story->characterCount() <= 0 || !story->tables()) return;
    const FormatRecords& records = story->tables()->formatRecords();
    for (int32_t i = 0; i < story->characterRunCount(); ++i) {
        // A run stores a record number, not the format itself, so several runs may lead to the
        // same record. A record whose use count is not positive adds no colour.
        const CharacterFormatRecord r = records.characterRecord(story->characterRun(i).record);
        if (r.useCount > 0) markColourUsage(table, r.attributes.colourId, kUsedByTextFormat);
    }
    for (int32_t i = 0; i < story->paragraphRunCount(); ++i) {
        const ParagraphFormatRecord r = records.paragraphRecord(story->paragraphRun(i).record);
        if (r.useCount <= 0) continue;
        markColourUsage(table, r.attributes.firstRuleColour, kUsedByTextFormat);
        markColourUsage(table, r.attributes.secondRuleColour, kUsedByTextFormat);
    }
}

void replaceColourInItems(int16_t oldId, int16_t newId) {
    // Without a current document nothing happens, unlike markColoursOfItems, which turns to the
    // program's own items when given none.
    if (DocumentRecord* document = currentDocument()) replaceColourInItemSet(document->documentItemSet(), oldId, newId);
}

void replaceColourInItemSet(const DocumentItems* items, int16_t oldId, int16_t newId) {
    // A negative id has no slot in the map: for -1 the size would come to 0 and the write below
    // would fall outside it.
    if (oldId < 0) return;
    // A map whose only entry other than "keeps its id" is old's.
    std::vector<int16_t> map(size_t(oldId) + 1, kColourKeepsId);
    // With oldId 5 and newId 9 the map has six entries: 0 to 4 keep their ids and 5 becomes 9. Ids
    // from 6 up lie past its end, which is why the length is passed along with the data.
    map[size_t(oldId)] = newId;
    for (int32_t id : itemIdList(items)) {
        if (id == kSkippedItemId) continue;
        ItemObject* item = items->itemById(id);
        if (item && holdsItemColours(item)) replaceColoursOfItem(item, map.data(), int32_t(map.size()));
    }
}
