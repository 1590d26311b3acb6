// Changing an item's kind: a box becomes a box of another kind (a picture box a text
// box, a box a plain box) while keeping its place in its spread's chain and in its
// group, its geometry and fields, its name, its anchor in text, its place in its item
// list, its locks and its item id. Modules hear of it through hooks 68 (veto), 569 and
// 474. Window thread only.
#pragma once

#include <cstdint>

class ItemObject;

enum : int16_t {
    kHookKindChangeVeto = 68,
    kHookKindChanging = 569,
    kHookKindChanged = 474,
};

// item null: the current item. 0 with out set to the new item (the item itself when it
// has the kind already); 12 when a module vetoes (out is the unchanged item); 13 when the
// item is edit-locked or its document locked; 4 for no item, a group or a spread (as the
// item or the kind asked for: a group would lose its members); the memory error when the
// new item cannot be made. Whenever the answer is not 0 the item is as it was, under its
// id. withUndo makes the change one undo step.
int32_t changeItemKind(ItemObject* item, ItemObject** out, uint8_t kind, bool withUndo);

// Add-on slot 71: 4 for a null item, 5 for a null out; otherwise changeItemKind with
// undo, its failures reported.
int32_t changeItemKindEntry(ItemObject* item, ItemObject** out, int16_t kind);
