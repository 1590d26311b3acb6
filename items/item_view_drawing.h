// One page item drawn in a layout view's port on the direct drawing path (display toggle
// 0 off): its frame, then the selection marks the interface draws for it. The layout
// window's painting and the item, picture and text code call it when one item is drawn
// again. Window thread only.
#pragma once

#include <cstdint>

class ItemObject;
class LayoutView;

// What the interface draws for an item after the item itself, on screen: its selection
// marks.
using ItemMarksDrawer = void (*)(LayoutView& view, ItemObject* item);
void setItemMarksDrawer(ItemMarksDrawer drawer);

// Draws the item in the view's port (the current port without one). Nothing with display
// toggle 0 on, for an item hidden in the view's mode or in the view, or with the hidden
// flag of its second flag word. outlineAlways and eraseFirst are the caller's requests of
// the outline and the erase before the background.
void drawItemInView(LayoutView& view, ItemObject* item, int16_t outlineAlways, int16_t eraseFirst);
