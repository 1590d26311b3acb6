// The program-wide current item: the item that the current document's view has selected
// for the panes and the add-on entries. Window thread only.
#pragma once

class ItemObject;
class LayoutView;

ItemObject* currentItem();
// Stores the current item (null for none) and returns it; nothing else.
ItemObject* storeCurrentItem(ItemObject* item);
// The view's current item becomes the item (null: none), through the selector the
// interface installs (its marks, highlights and modules told); without one, the view's
// item is set, and the program's when the view shows the current document. Nothing
// without a view.
void apiSelectItemInView(LayoutView* view, ItemObject* item);
using ViewItemSelector = void (*)(LayoutView& view, ItemObject* item);
void setViewItemSelector(ViewItemSelector selector);
