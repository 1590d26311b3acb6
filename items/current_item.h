// The program-wide current item: the item that the current document's view has selected
// for the panes and the add-on entries. Window thread only.
#pragma once

class ItemObject;

ItemObject* currentItem();
// Stores the current item (null for none) and returns it; nothing else.
ItemObject* storeCurrentItem(ItemObject* item);
