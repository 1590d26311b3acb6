/*
 * Makes and ends the one scratch item that is edited in place of a real item or a default.
 * Beginning first ends a copy still held, then fills the new one and snapshots the real item's
 * tree; ending writes an edited default back before the scratch item is destroyed.
 */
#include "items/item_edit_copy.h"

#include <memory>

#include "items/item_copy.h"
#include "items/item_edit_state.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "items/item_registry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"

ItemEditCopy itemEditCopy;

namespace {

// The copy's picture is an empty one that carries the source's picture state.
void takeEmptyPicture(ItemObject* copy, ItemObject* source) {
    auto* to = asPictureBox(copy);
    auto* from = asPictureBox(source);
    if (!to || !from) return;
    setPictureContent(to, std::make_unique<PlainPictureContent>(), true);
    takePictureState(*to, *from, 1);
}

}  // namespace

ItemObject* beginItemEditCopy(ItemObject* item, bool prototypeFlag, PrototypeItems& holder, bool pictureFlag) {
    endItemEditCopy();
    ItemObject* source = prototypeFlag ? prototypeOfKind(holder) : item;
    if (!source) return nullptr;
    ItemObject* copy = newItemOfKindOrNull(source->kind);
    if (!copy) return nullptr;
    copy->documentId = prototypeFlag ? 0 : currentDocumentId();
    assignItemKeepingIdentity(copy, *source);
    if (pictureFlag) takeEmptyPicture(copy, source);
    itemEditCopy = {copy, uint8_t(prototypeFlag), uint8_t(pictureFlag), &holder};
    buildItemEditStateTree(prototypeFlag ? nullptr : item);
    return copy;
}

void endItemEditCopy() {
    ItemEditCopy held = itemEditCopy;
    if (!held.workingCopy) return;
    // The global is emptied before the write-back and the destruction, so an end reached again
    // from either of them finds no copy and returns at once.
    itemEditCopy = {};
    if (held.prototypeFlag && held.holder) held.holder->assignFrom(*held.workingCopy);
    destroyItem(held.workingCopy);
    clearItemEditState();
}
