// The redraw cache of typing: while the user types into a text box, the box is redrawn
// after each composition from two recorded drawings made when typing began, one of what
// lies behind the box (the pages' backgrounds and the items before it that it overlaps)
// and one of the items in front of it that it overlaps, with the box drawn live between
// them. The records live in deferredCompositionSet (document/item_notification.h), one
// per box of one text chain. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "document/item_notification.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class RenderDevice;

// An item that overlaps a box: 12 the box itself or an item anchored in it (drawn live),
// 14 any other item (drawn from the recording).
constexpr int16_t kOverlapOwn = 12, kOverlapOther = 14;
struct OverlapEntry {
    ItemObject* item;
    int16_t kind;
};

// setEditCacheSuspended, clearEditCache and clearEditCacheUnlessSuspended: in
// document/item_notification.h.

// The box first, then the items after it on its spread that overlap it (items with the
// list mark left out); items anchored in the box are kind 12.
void overlapListFront(ItemObject* box, std::vector<OverlapEntry>& list);
// The items before the box on its spread that overlap it, except those anchored in it.
void overlapListBehind(ItemObject* box, std::vector<OverlapEntry>& list);
// The front (behind false) or behind list in a new Handle of OverlapEntry, bounds the
// union of the listed items' drawn bounds in points; null (bounds cleared) for an empty
// list.
Handle overlapHandle(ItemObject* box, FixedRect* bounds, bool behind);

// Makes the record of the box at the scale of its document's view, unless it has one.
// Typing in another chain drops the records of the chain before. A box inside a large
// group, less than one point wide or high, or off every spread gets none.
void cacheEditLayers(DeferredCompositionSet& set, ItemObject* box);
// The record of the box made at the view's scale and flags, or null.
const EditRedrawRecord* editRedrawRecord(const DeferredCompositionSet& set, const ItemObject* box, const LayoutView& view);
// Plays the behind (which 0) or front (which 1) drawing of the box's record on the
// device's canvas, whose units are the spread's points. False when there is none.
bool drawEditLayer(const DeferredCompositionSet& set, RenderDevice& device, const ItemObject* box, int which);
// The box redrawn from its record: behind drawing, the box and what is anchored in it,
// front drawing; the canvas is cut to the record's area. False (nothing drawn) without a
// record at the view's scale.
bool drawBoxForEdit(DeferredCompositionSet& set, RenderDevice& device, ItemObject* box);
// The record (at the view's scale and flags) of a box of the spread whose area holds the
// rectangle (points), or null.
const EditRedrawRecord* editRecordHolding(const DeferredCompositionSet& set, const ItemObject* spread,
                                          const LayoutView& view, double left, double top, double right, double bottom);
