#include "items/current_item.h"

#include "document/current_document.h"
#include "document/layout_view.h"

namespace {
ItemObject* gCurrentItem = nullptr;
}

ItemObject* currentItem() { return gCurrentItem; }

ItemObject* storeCurrentItem(ItemObject* item) {
    gCurrentItem = item;
    return item;
}

void apiSelectItemInView(LayoutView* view, ItemObject* item) {
    if (!view) return;
    view->setCurrentItem(item);
    if (view->document() && view->document() == currentDocument()) storeCurrentItem(item);
}
