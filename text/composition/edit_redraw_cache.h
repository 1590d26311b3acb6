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
#include "fileformat/picture_device.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class RenderDevice;
class TextBoxItem;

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
// The part of that redraw over the behind drawing: the box and what is anchored in it, as
// the whole redraw draws them, then the front drawing.
void drawBoxAndFrontForEdit(DeferredCompositionSet& set, RenderDevice& device, ItemObject* box);

// The entries of a box's line list as typing may change them: each entry's band on the
// spread (points, the box's width) and a digest of what it shows (its geometry, its glyphs
// and their characters). Usable only for an upright box of a spread, not on a path.
struct EditLineState {
    DoubleRect band;
    uint64_t digest = 0;
    uint32_t kind = 0;
};
struct EditLineSnapshot {
    TextBoxItem* box = nullptr;
    bool usable = false;
    DoubleRect bounds;  // the box's bounds on the spread
    std::vector<EditLineState> lines;
};
EditLineSnapshot snapshotEditLines(TextBoxItem* box);

// What one key redraws of a box: the update shape, a union of rectangles on the box's
// spread in points, each the band of a changed line cut to the box.
struct EditRedrawDrawer {
    ItemObject* box = nullptr;
    std::vector<DoubleRect> update;
};
// Adds the rectangle to the update shape (nothing for an empty one or a drawer without a
// box); a rectangle that meets or touches one held already is joined with it.
void addUpdateRect(EditRedrawDrawer& drawer, const DoubleRect& rect);
// The rectangle cut to the box's bounds grown by `inset` points (negative: shrunk), as the
// four corners of a polygon from the top left clockwise; false (polygon emptied) when
// nothing remains.
struct EditPolygonPoint {
    double x = 0, y = 0;
};
bool clipToBoxOutline(const EditRedrawDrawer& drawer, const DoubleRect& rect, double inset,
                      std::vector<EditPolygonPoint>* polygon);
// Adds the bands of the entries that differ between the snapshots, the old band and the
// new one, to the update shape. False when the line redraw cannot stand for the box's
// whole redraw (either snapshot unusable, or the box moved, or its overflow mark came or
// went): the box is then redrawn whole.
bool addChangedLines(EditRedrawDrawer& drawer, const EditLineSnapshot& before, const EditLineSnapshot& after);
// Asks the view's windows to redraw the update shape, rectangle by rectangle, and empties
// it. The redraw of an area within the box's record draws it from its record.
void finishEditRedraw(EditRedrawDrawer& drawer, LayoutView& view);
// The record (at the view's scale and flags) of a box of the spread whose area holds the
// rectangle (points), or null.
const EditRedrawRecord* editRecordHolding(const DeferredCompositionSet& set, const ItemObject* spread,
                                          const LayoutView& view, double left, double top, double right, double bottom);
