#include "items/document_switch.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "geometry/geometry_context.h"
#include "items/current_item.h"
#include "items/item_structure.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "toolbox/drawing_port.h"

namespace {
DocumentIndex lightSwitch(DocumentIndex index) {
    return static_cast<DocumentIndex>(static_cast<uint16_t>(index) | kTemporarySwitchBit);
}

LayoutView* viewOfCurrentDocument() {
    DocumentRecord* d = currentDocument();
    return d ? d->layoutView : nullptr;
}
}  // namespace

DocumentSwitch::DocumentSwitch(DocumentIndex index) { enter(index); }

DocumentSwitch DocumentSwitch::forId(DocumentId id) {
    // Before the document table is built no document is open.
    return DocumentSwitch(documentTableBuilt() ? documentTable().documentIndexOfId(id) : kNoDocument);
}

void DocumentSwitch::enter(DocumentIndex index) {
    savedIndex_ = currentDocumentIndex;
    savedPort_ = PortCurrent();
    if (savedIndex_ == index) {
        restoreItem_ = 0;
        return;
    }
    DocumentRecord* document = currentDocument();
    LayoutView* view = viewOfCurrentDocument();
    restoreItem_ = document && view && view->currentItem() == currentItem() ? 0 : 1;
    if (restoreItem_) {
        savedItem_ = SwitchedItem::of(currentItem());
        // The program's current item agrees with the view of the document being left.
        if (document) storeCurrentItem(view ? view->currentItem() : nullptr);
    }
    if (view && view->port()) PortSetCurrent(viewPort(view));
    switchToDocumentIndex(lightSwitch(index));
}

DocumentSwitch::~DocumentSwitch() {
    if (savedIndex_ != currentDocumentIndex) {
        switchToDocumentIndex(lightSwitch(savedIndex_));
        if (restoreItem_) storeCurrentItem(savedItem_.resolve());
    }
    PortSetCurrent(savedPort_);
}

SwitchedItem SwitchedItem::of(const ItemObject* item) {
    SwitchedItem saved{itemKeyOf(item)};
    if (item && !saved.key.owner && isFlaggedGroup(item)) saved.selection = ObjectRefOf(item);
    return saved;
}

ItemObject* SwitchedItem::resolve() const {
    if (ItemObject* item = resolveItemKey(key)) return item;
    return selection ? ObjectFromRefAs<ItemObject>(selection) : nullptr;
}

CurrentItemSwitch::CurrentItemSwitch(ItemObject* item) : savedItem_(SwitchedItem::of(currentItem())) {
    storeCurrentItem(item);
}

CurrentItemSwitch::~CurrentItemSwitch() { storeCurrentItem(savedItem_.resolve()); }

ViewItemSwitch::ViewItemSwitch(ItemObject* item) {
    LayoutView* view = viewOfCurrentDocument();
    if (!view) return;
    savedItem_ = SwitchedItem::of(view->currentItem());
    savedView_ = view;
    view->setCurrentItem(item);
}

ViewItemSwitch::~ViewItemSwitch() {
    // A view closed inside the scope is not restored; the registry tells whether the
    // saved pointer still names one of its views before it is used.
    if (!savedView_ || !viewRegistry().holds(savedView_)) return;
    const_cast<LayoutView*>(savedView_)->setCurrentItem(savedItem_.resolve());
}

ItemFocusSwitch::ItemFocusSwitch(ItemObject* item) : savedItem_(SwitchedItem::of(currentItem())) {
    storeCurrentItem(item);
    view_.emplace(item);
}

ItemFocusSwitch::~ItemFocusSwitch() {
    view_.reset();  // the view's item first, then the program's
    storeCurrentItem(savedItem_.resolve());
}

int16_t formatLevelOfItem(const ItemObject* item) {
    const DocumentRecord* document = documentOfItem(item);
    std::optional<DocumentSwitch> documentSwitch;
    if (document) documentSwitch.emplace(document->documentIndex);
    return geometryContext().formatLevel();
}
