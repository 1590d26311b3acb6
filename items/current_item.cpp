#include "items/current_item.h"

#include "document/current_document.h"
#include "document/layout_view.h"

namespace {
ItemObject* gCurrentItem = nullptr;
ViewItemSelector gSelector = nullptr;
}

ItemObject* currentItem() { return gCurrentItem; }

ItemObject* storeCurrentItem(ItemObject* item) {
    gCurrentItem = item;
    return item;
}

void setViewItemSelector(ViewItemSelector selector) { gSelector = selector; }

void apiSelectItemInView(LayoutView* view, ItemObject* item) {
    if (!view) return;
    if (gSelector) return gSelector(*view, item);
    view->setCurrentItem(item);
    if (view->document() && view->document() == currentDocument()) storeCurrentItem(item);
}
