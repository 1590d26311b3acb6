// The marks a layout view shows on a selected item: its eight resize handles (two for a
// straight line) drawn in XOR over the item, which kind of mark an item gets (selected, or
// one of the shared-content states), the region the marks cover so that the view can
// erase them by invalidating it, and the single handle mark with its geometry. A handle
// is drawn where the view's handle hit test finds it (view_hit_tests.h). Window thread
// only.
#pragma once

#include <cstdint>

#include "items/canvas_marks.h"
#include "items/item_hit_testing.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class RenderDevice;

class ItemObject;
class LayoutView;

// Mark codes: what kind of mark an item gets.
constexpr int16_t kMarkNoItem = 255, kMarkNone = 0, kMarkSelected = 1, kMarkSharedMember = 5;
constexpr int16_t kMarkErase = -1, kMarkFromItem = -2;
// Bit 0x800 of an item's second flag word: its selection marks are on the screen.
constexpr uint16_t kItemMarksShownFlag = 0x0800;
// Bit 0x10 of the first flag word: the item shows no marks (and takes no handle hits).
constexpr uint16_t kItemNoMarksFlag = 0x0010;
// View flag 0x200: the view shows guides.
constexpr uint32_t kViewShowsGuides = 0x0200;
// Flags of the marks drawing: bit 0 the handles and edited path, bit 1 the selection
// service's own marks.
constexpr uint16_t kMarksHandles = 0x1, kMarksService = 0x2;

// Set while the selection marks of the current item are drawn without their points and
// handles.
extern uint8_t pointMarksSuppressed;

bool marksShown(const ItemObject* item);
// Writes only the marks-shown bit.
void setMarksShown(ItemObject* item, bool on);
// Whether marks of the kind are to be drawn: a kind other than erase, and either marks
// on the screen or a kind other than none.
bool marksWanted(const ItemObject* item, int16_t kind);
// Whether p is c, or lies in c: in a group c (free or constrained), or in the group of a
// constrained member c.
bool itemIsOrLiesIn(const ItemObject* p, const ItemObject* c);

// One handle's square in the view's port pixels for the record (plain handles: vertex is
// the handle number; any other part: the record's point of its shape, turned with the
// item): left, top, right, bottom, reaching size + 2 pixels from the point. False when
// the record names no handle or point of its item.
bool handleGeometry(const LayoutView& view, const ItemHitRecord& record, int16_t size, double out[4]);
// The rectangle a mark of the kind covers around a handle square.
IntRect handleMarkBounds(int16_t kind, IntRect r);
// The rectangle a marks region counts for a handle: without mode, or for kinds 2 to 4,
// grown by 1 and 2; kind 5 by 0 and 1; kind 0 empty; others unchanged.
void handleRectForMark(int16_t kind, bool mode, IntRect* r);
// The small slanted strokes of the shared-content kinds 2 to 5 inside a mark.
void drawHandleLinkMark(int16_t kind, const IntRect& r);
// Draws one handle's mark with the current pen (kind -1: erase paints it, else it is
// marked for redrawing); hook 514 may draw it instead.
void drawHandleMark(LayoutView& view, const ItemHitRecord& record, bool erase, int16_t kind);

// itemIsShared and sharedContentState: items/canvas_marks.h.
// The mark code of an item (255 an unregistered item; 0 with skip).
int16_t sharedMarkCode(const ItemObject* item, const LayoutView& view, bool forceState, bool skip);
// Whether marks are to be drawn for the item now, with the mode (show) and mark code.
bool selectionMarkState(const LayoutView& view, const ItemObject* item, uint8_t* show, int16_t* mark);
// Draws (or erases, in XOR) the item's marks in the view's port: with a record, that
// one mark; else the handles (flags bit 0) by the mark code (-2: from the item), or for a
// free shape while the view edits its own path (view flag 0x2000) every point of that
// path, a point whose control handles are shown framed. Only on the direct drawing path
// (display toggle 0 off).
void drawItemSelectionMarks(LayoutView& view, ItemObject* item, const ItemHitRecord* record, int16_t mode,
                            bool eraseFlag, int16_t mark, uint16_t flags);
// The marks of an item that was just drawn in the view (the item drawing's last step):
// drawn, or erased when they are shown and no longer wanted; none while a tracker drags
// the real item.
void drawMarksOfDrawnItem(LayoutView& view, ItemObject* item);
// The marks an item shows, taken away in XOR before the item is drawn again.
void eraseMarksOfItemToDraw(LayoutView& view, ItemObject* item);
// Gives the item drawing (items/item_view_drawing.h) drawMarksOfDrawnItem and
// eraseMarksOfItemToDraw.
void installItemMarksDrawer();
// After a drawing pass of the view's port drew its items afresh: the current item's
// marks over them (a selection group's: those of each member), on either drawing path
// (those of the render devices too).
void drawMarksAfterPass(LayoutView& view);
// Erases the marks of an item (of each member of an ordinary group), or with sharedOnly
// draws only its shared-content mark. With display toggle 0 on the item layer draws the
// item's marks instead.
void drawSelectionMarksTree(LayoutView& view, ItemObject* item, bool sharedOnly);
// A new region (port pixels) covering the record's item's marks: the band along its
// outline and its handles. 0 without an item, or for a constrained member other than
// the first whose marks are not shown. The caller deletes it.
HRGN selectionMarksRegion(const LayoutView& view, const ItemHitRecord& record, uint16_t flags, bool mode,
                          bool pathFlag);
// Unions the marks region of the item (of a group and its members) into region.
void addSelectionMarksRegion(const LayoutView& view, ItemObject* item, HRGN region, bool mode, bool allGroups,
                             bool pathFlag);
// Marks the item's marks for redrawing in its view's window.
void invalidateSelectionMarks(LayoutView& view, ItemObject* item, bool mode);
// Invalidates the region an item's marks cover, so the view draws them again.
void invalidateItemMarks(LayoutView& view, ItemObject* item);
// With invalidate false the device draws the item's marks itself. Otherwise modules are
// asked (hook 402): unless one answers with a zero draw flag the item's marks are
// invalidated in the device's view (or in view, when there is no device), and so are those
// of another item a module names and asks marks for.
void markItemOnDevice(RenderDevice* device, ItemObject* item, bool invalidate, LayoutView* view = nullptr);
void invalidateSelectionMarksOf(LayoutView& view, const ItemHitRecord& record, uint16_t flags, bool mode);
// Every mark the item shows, its path's points too, marked for redrawing and no longer
// counted as shown (an item whose path is being placed, before it stops being current).
void clearItemMarks(LayoutView& view, ItemObject* item);
// The marks of each member of a selection group marked for redrawing; with reset they no
// longer count as shown (the group stops being current).
void invalidateGroupMarks(LayoutView& view, ItemObject* group, bool reset);
