// Deleting page items from their documents with undo: the core deletion, which takes an
// item and what belongs to it (a group's members, a text box's anchored items, the
// partners of an item list that deletes them) out of its document inside one undo group
// of kind 9; the user-level delete with its lock and module checks; the removal of
// anchored items; ungrouping; and the add-on entries of the family. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "items/item_key.h"

#include "toolbox/record_layout.h"
#include "undo/undo_record.h"

class ItemObject;
class LayoutView;

// The answer of item operations that a module vetoed or that could not be carried out.
constexpr int32_t kItemOperationRefused = 12;

enum : int16_t {
    kHookItemDeleting = 52,
    kHookDeleteVeto = 43,
    kHookDeletionNotice = 99,
};

// The hook blocks: the item at +8; hook 43's answer byte at +12 (non-zero: do not delete).
#define DELETE_HOOK_BLOCK_FIELDS(FIELD)   \
    FIELD(zero, 0, uint32_t[2], swap)     \
    FIELD(item, 8, uint32_t, swap)        \
    FIELD(veto, 12, uint8_t, keep)        \
    FIELD(fill, 13, uint8_t[3], keep)
GALLEY_RECORD(DeleteHookBlock, 16, DELETE_HOOK_BLOCK_FIELDS)

// Hook 99, raised by the Delete command once the item is to go: the item at +12; +10 is
// always 1; +11 is 1 when the item goes with what belongs to it (a group, a member of a
// group, a text box with anchored items of its own chain) and 0 for a single item. A
// module that sets the answer word takes over the deletion's effects; it cannot stop it.
#define DELETION_NOTICE_BLOCK_FIELDS(FIELD) \
    FIELD(zero, 0, uint32_t[2], swap)       \
    FIELD(answer, 8, int16_t, swap)         \
    FIELD(one, 10, uint8_t, keep)           \
    FIELD(whole, 11, uint8_t, keep)         \
    FIELD(item, 12, uint32_t, swap)
GALLEY_RECORD(DeletionNoticeBlock, 16, DELETION_NOTICE_BLOCK_FIELDS)

// What a deleted item leaves in the undo action about its own removal: three words that
// its kind fills (ItemObject::describeRemoval). A record that no kind filled would undo
// nothing, so the deletion keeps only a filled one, and only while undo is recorded.
class ItemDeletionRecord : public UndoRecord {
public:
    ItemDeletionRecord();
    uint32_t words[3] = {};
    bool filled() const { return words[0] || words[1] || words[2]; }
};

// Add-on slot 70. Takes the item with its content out of its document and destroys it:
// 0; 4 for a null item, an item inside an anchored group, one of no document or a spread
// (the page operations remove spreads with their table); 13 when it is delete-locked
// (never in a read-only document, for a flagged group or in the scrap document). An item
// of document id 0 is only destroyed. updateWrap asks for the text it pushed away to be
// recomposed; it is passed on to the list partners.
int32_t deleteDocumentItem(ItemObject* item, bool updateWrap);
// The Delete command: 0; 12 when a module vetoes (hook 43); 13 when the item is locked;
// otherwise the code of the deletion (4 when the item could not be deleted). A member of
// a constrained group stands for its group, a group inside an anchored group for the
// outermost group. Null is 0.
int32_t deleteItemWithUndo(ItemObject* item);
// Add-on slot 6: removes an item anchored in text. 4 when the item is null or not
// anchored, 13 when its host's text is locked.
int32_t deleteAnchoredItem(ItemObject* item);
// Deletes the anchored items of every box of the text chain from the box on.
void deleteAnchoredItemsOfChain(ItemObject* textBox);

// Deletes the items a creation made, named by key; those gone already are passed over.
void deleteRecordedItems(const std::vector<ItemKey>& items);

// Add-on slot 583: dissolves the group, its members taking its place, as a change of
// undo kind 0. 4 when it is no group, 13 when it is delete-locked and not flagged.
int32_t ungroupItemWithUndo(ItemObject* group);
// Add-on slot 3451: 4 for a view handle that names no view, 5 for a null group.
int32_t ungroupItemInView(LayoutView* view, ItemObject* group);
// Add-on slot 582: the current item of the document's view; 4 for an id that names no
// open document.
int32_t ungroupCurrentItemOfDocument(int32_t documentId);
// The command: the current document's current item; 0 and nothing before start-up has
// finished or without a current document.
int32_t ungroupCurrentItem();
