// Copying page items within a document and between documents, and moving them by an
// offset. A copy is a new item of the source's kind, registered in the target document
// under a new id, that takes over the source's record while keeping its own identity;
// a group's members, a text box's story and anchored items, text chains and item lists
// are copied with it and relinked among the copies. Copies between documents record one
// undo group (kind 52) in the target and raise hooks 902, 505 and 506; the scrap document
// takes part like any other but records no undo. Window thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "document/document_index.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DetachedItemFactory;
class ItemObject;
class SpreadRecord;

// One copy operation: its documents, its source, where the copy goes, the caller's two
// flags and the copies made, source first, in the order they were made.
struct ItemCopyContext {
    DocumentIndex sourceIndex = kNoDocument;
    DocumentIndex targetIndex = kNoDocument;
    ItemObject* item = nullptr;
    ItemObject* placeAfter = nullptr;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    // The copies use the shared content their sources use; a shared box's hidden member
    // item, which holds the box's own content, clears it.
    bool attachShared = true;
    std::vector<std::pair<ItemObject*, ItemObject*>> copies;

    ItemObject* copyOf(const ItemObject* source) const;
};

// The shared-content manager's tests, which that subsystem installs: whether an item's
// text (or picture) is shared content. Each answers an error-pair code; none installed:
// nothing is shared.
struct SharedContentTests {
    int32_t (*apiSharedTextTest)(void* manager, const ItemObject* item, bool* out, int32_t value) = nullptr;
    int32_t (*apiSharedPictureTest)(void* manager, const ItemObject* item, bool* out, int32_t value) = nullptr;
    void* manager = nullptr;
    // Lets a page item that goes for good leave the shared items that use it.
    int32_t (*unshareItem)(ItemObject* item) = nullptr;
    // Lets a page item that undo brings back (with the attribute marks it had) join again
    // the shared items its marks name.
    void (*rejoinItem)(ItemObject* item) = nullptr;
    // Lets a copy of a page item use the shared content its source uses (within the
    // source's layout).
    void (*attachCopy)(const ItemObject* source, ItemObject* copy) = nullptr;
};
void setSharedContentTests(const SharedContentTests& tests);
// Whether the box's text is shared content (the installed text test answers 0 and yes).
bool textIsShared(const ItemObject* box);
// The installed unshare step (nothing without one).
void unshareGoingItem(ItemObject* item);
// The installed rejoin step (nothing without one).
void rejoinReturningItem(ItemObject* item);
// The installed attach step: a copy uses the shared text or picture of its source too
// (nothing without one).
void attachSharedCopy(const ItemObject& source, ItemObject* copy);

// The copy's attribute marks and the text marks of a text box are emptied.
void clearItemAttributeMarks(ItemObject* item);
// The copy takes the source's record through its kind's assignment, loses its attribute
// marks and its link value, and keeps its item id and document id.
void assignItemKeepingIdentity(ItemObject* copy, const ItemObject& source);
// Brings a new item to the state of the source: the record with the copy's identity, no
// anchor, the source's module data but its plain name ('Vnam'); then the copy stands
// directly after `after` on its spread, or on no spread without one. Answers 0.
int16_t duplicateItemInto(const ItemObject& source, ItemObject* copy, ItemObject* after);
// A copied text box starts its composition again: no composed lines, its line list
// waiting (state 3), composition flag bits 2 and 4 clear, marked for recomposition, no
// anchored items counted. Nothing for other kinds.
void resetTextBoxComposition(ItemObject* box);

enum : int16_t {
    kHookItemCopying = 499,
    kHookItemCopied = 44,
    kHookItemMoving = 407,
    kHookItemMoved = 408,
    kHookCopyToDocumentVeto = 902,
    kHookCopyToDocumentBefore = 505,
    kHookCopyToDocumentAfter = 506,
};

// A detached copy of the item (document id -1) made through the factory, with the item's
// record and fields: 0; 4 without item; 5 without out; the memory error when none can be
// made.
int32_t cloneItem(const ItemObject* item, ItemObject** out, DetachedItemFactory& factory);

// Copies one item (a group without its members) into the target document. 6 without
// item, 7 without out; the memory error when the item cannot be made; 12 when a module
// that handled the request (hook 499) says so. The copy stands after `after` (a spread:
// at its back), or after the source within its document when `after` is null. A copy
// of an anchored item that has no item after it is not anchored. Outside the scrap the
// copy's output file name is made unique in the target document (a redo brings back the
// source's). On failure the partial copy is destroyed and out is null.
int32_t makeItemCopy(DocumentIndex sourceIndex, DocumentIndex targetIndex, ItemObject* item, ItemObject** out,
                     ItemObject* after, bool allowModules);

// Copies the context's item with everything it holds: a group with its member tree (in
// member order), a text box with its story (a view of it when the text is shared content
// within one document) and the items anchored in it, standing after
// placeAfter; text chains and item lists are rebuilt among the copies, and output names
// are settled as makeItemCopy settles them. Null on failure
// (nothing of the copy is left then).
ItemObject* copyItemWithContext(ItemCopyContext& context, ItemObject* placeAfter, bool crossDocument);

// Copies every item of each source spread onto its target spread, in stacking order, in
// the one context: groups with their members, boxes with the items anchored in them,
// text chains relinked across the spreads and each copied chain showing a copy of its
// story. False on failure (nothing of the copy is left then).
bool copySpreadItems(ItemCopyContext& context, const std::vector<std::pair<const SpreadRecord*, SpreadRecord*>>& spreads);

// Add-on slot 1179 with both flags set: 0; 8 for a null out; 4 for a source document id
// of 0, -1 or no open document; 5 for a null item; 6 for a bad target document id; 7 for
// a null placeAfter; 12, without a report, when the item is not of the source document,
// placeAfter not of the target, or hook 902 vetoes. out is cleared first and receives
// the copy (null when it failed).
int32_t copyItemToDocument(int32_t sourceDocumentId, ItemObject* item, int32_t targetDocumentId,
                           ItemObject* placeAfter, ItemObject** out, uint8_t flagA, uint8_t flagB);

// Copies an item into the box's document as a new anchored item of that box, standing
// at the near end of the box's run; null when the copy failed.
ItemObject* pasteItemAsAnchored(DocumentIndex sourceIndex, ItemObject* item, DocumentIndex targetIndex,
                                ItemObject* textBox);

// Copies the items anchored in one text box into another, standing before it in the
// same order and with their anchor numbers; the target counts each. 4 when the source is
// no text box, 5 when the target is none; a copy that fails ends the work with its code
// and is not counted.
int32_t copyAnchoredItemsBetweenBoxes(ItemObject* sourceBox, ItemObject* targetBox);
// The same for every box of the source chain from sourceBox on (by the chain links, or
// by the items' own successors with followLinks), all into targetBox. False when a copy
// failed.
bool copyAnchoredItemsOfChain(ItemObject* sourceBox, ItemObject* targetBox, bool followLinks);

// Moves an item by (dx, dy): 0, 13 when its move lock is held, 12 when a module vetoes
// (hook 407, which may also change the offset). A group with moveMembers moves its
// members (each member's anchored items with it); a text box moves its anchored items.
int32_t moveItemBy(ItemObject* item, Fixed dx, Fixed dy, bool moveMembers);

// Appends the members of the group to the list, member groups followed by their own.
void collectGroupMembers(std::vector<ItemObject*>& list, const ItemObject* group);

// Hook 499's block: the documents at +8 and +10, the source at +12, a module's copy at
// +16 (taken when +24 is set), the item the copy follows at +20, a module's own answer
// at +25 with its code at +28.
#define COPY_HOOK_BLOCK_FIELDS(FIELD)    \
    FIELD(zero, 0, uint32_t[2], swap)    \
    FIELD(sourceIndex, 8, uint16_t, swap) \
    FIELD(targetIndex, 10, uint16_t, swap) \
    FIELD(source, 12, uint32_t, swap)    \
    FIELD(copy, 16, uint32_t, swap)      \
    FIELD(after, 20, uint32_t, swap)     \
    FIELD(madeCopy, 24, uint8_t, keep)   \
    FIELD(handled, 25, uint8_t, keep)    \
    FIELD(fill, 26, uint8_t[2], keep)    \
    FIELD(code, 28, int32_t, swap)
GALLEY_RECORD(CopyHookBlock, 32, COPY_HOOK_BLOCK_FIELDS)

// Hooks 902, 505 and 506: the documents at +8 and +10, the item at +12, the veto byte of
// 902 (and the copy of 506) at +16, placeAfter at +20.
#define DOCUMENT_COPY_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(zero, 0, uint32_t[2], swap)          \
    FIELD(sourceIndex, 8, uint16_t, swap)      \
    FIELD(targetIndex, 10, uint16_t, swap)     \
    FIELD(item, 12, uint32_t, swap)            \
    FIELD(answer, 16, uint32_t, swap)          \
    FIELD(placeAfter, 20, uint32_t, swap)
GALLEY_RECORD(DocumentCopyHookBlock, 24, DOCUMENT_COPY_HOOK_BLOCK_FIELDS)

// Hook 407's block: the item, dx and dy (a module may change them), the veto byte at +22.
#define MOVE_HOOK_BLOCK_FIELDS(FIELD)  \
    FIELD(zero, 0, uint32_t[2], swap)  \
    FIELD(item, 8, uint32_t, swap)     \
    FIELD(dx, 12, int32_t, swap)       \
    FIELD(dy, 16, int32_t, swap)       \
    FIELD(word, 20, uint16_t, swap)    \
    FIELD(veto, 22, uint8_t, keep)     \
    FIELD(fill, 23, uint8_t, keep)
GALLEY_RECORD(MoveHookBlock, 24, MOVE_HOOK_BLOCK_FIELDS)
