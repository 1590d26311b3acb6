// One page item drawn in a layout view's port on the direct drawing path (display toggle
// 0 off): the item as the render device of the view's window draws it (background,
// contents, frame and markers, hook 66 around it), a spread as the guides the view shows
// over it, then the selection marks the interface draws for it. The layout window's
// painting and the item, picture and text code call it when one item is drawn again.
// Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/render_canvas.h"

class ItemObject;
class LayoutView;

// What the interface draws for an item after the item itself, on screen: its selection
// marks.
using ItemMarksDrawer = void (*)(LayoutView& view, ItemObject* item);
void setItemMarksDrawer(ItemMarksDrawer drawer);
// What the interface takes away before an item is drawn again: the marks it shows, which
// XOR could not take away once the item is drawn under them.
void setItemMarksEraser(ItemMarksDrawer eraser);
// The item's selection marks in the view on screen, through the two seams: drawn as the
// view's selection wants them (marks shown already stay: XOR would take them away), or
// taken away where shown. Nothing with display toggle 0 on or without a seam.
void drawItemMarksInView(LayoutView& view, ItemObject* item);
void eraseItemMarksInView(LayoutView& view, ItemObject* item);
// The interface's look at its input queue before an item is drawn: a waiting Escape
// key-down is taken out of it.
using EscapePoll = void (*)();
void setEscapePoll(EscapePoll poll);
// Set while drawing an item looks for a waiting Escape first (a point drag turns it off
// and puts it back after).
extern uint8_t escapePollEnabled;

// Draws the item in the view's port (the current port without one). Nothing with display
// toggle 0 on, for an item hidden in the view's mode or in the view, or with the hidden
// flag of its second flag word. A port without a raster of its own gets the item's frame
// alone. outlineAlways and eraseFirst are the caller's requests of the outline and the
// erase before the background.
void drawItemInView(LayoutView& view, ItemObject* item, int16_t outlineAlways, int16_t eraseFirst);

// The item as a spread's paint of the view draws it (view/spread_painting.h):
// as drawItemInView, without the selection marks and the guides in front, which the paint
// draws once over the whole spread.
void drawItemInSpreadPass(LayoutView& view, ItemObject* item);
// The parts of the spread under its items (background, spread frame, shadow, page frames
// and guides behind: RenderDevice::kSpreadPartsUnder) or over them (the front layer:
// kSpreadPartsOver) in the view's port, none of its items. False with display toggle 0
// on, for an item that is no spread, a spread the view does not show or a port without a
// raster.
bool drawSpreadLayerInView(LayoutView& view, ItemObject* spread, uint8_t parts);

// Whether an item drawn alone gets its spread's guides drawn again over it: the view shows
// guides or the baseline grid, the document puts guides in front, and display toggle 0 is
// off. The highlighter asks the same before it draws spreads over an inverted range.
bool guidesDrawnInFront(const LayoutView& view);
// The item's spread drawn again (its guides) over an item just drawn, while
// guidesDrawnInFront holds.
void drawGuidesInFront(LayoutView& view, ItemObject* item);

class ItemImageSnapshot;
// The item drawn into the snapshot as the view shows it (its spread's origin and the
// view's scale, within its spread), over the snapshot cleared first unless asked not to
// (several items drawn into one snapshot).
void drawItemIntoSnapshot(ItemImageSnapshot& snapshot, LayoutView& view, ItemObject* item, bool clearFirst = true);
// The snapshot put into the view's window at its bounds, within the window's clip and the
// view's content rectangle, and within `part` (view pixels) when given. False without a
// window raster or an image.
bool drawSnapshotInView(const ItemImageSnapshot& snapshot, LayoutView& view, const CanvasRect* part = nullptr);
