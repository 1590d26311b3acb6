/*
 * Keeps one default item of each kind inside a single holder and turns any pointer to one of them
 * into the default an operation needs. Each change to a default ends in shareRecordFrom, which
 * copies the common record fields to the other defaults and the holder, so code that writes those
 * fields elsewhere must share them again. The kind byte is left out of that sharing: in a default
 * it tells its kind, in the holder it selects the current default.
 */
#include "items/prototype_items.h"

#include <typeinfo>

#include "items/item_record_forms.h"

PrototypeItems::PrototypeItems() : ItemObject(kItemPlain, 0) {
    resetItemRecordFields(*this);
    shareRecordFrom(plain);
    kind = kItemPlain;
}

// Delegating first means that stored data which is missing, too short or of an unknown kind still
// leaves a complete set of defaults.
PrototypeItems::PrototypeItems(const uint8_t* stored, size_t size) : PrototypeItems() {
    if (!stored || size < sizeof(StoredItemRecord)) return;
    const uint8_t storedKind = stored[offsetof(StoredItemRecord, kind)];
    ItemObject* of = selectPrototypeKind(*this, storedKind);
    if (!of || !of->readStoredForm(ItemForm::full, stored, size, true)) return;
    // Set after the read and before sharing, since sharing leaves the kind of the source and of
    // the holder alone.
    of->kind = storedKind;
    shareRecordFrom(*of);
    kind = storedKind;
}

void PrototypeItems::shareRecordFrom(const ItemObject& source) {
    ItemObject* const all[] = {this, &textBox, &pictureBox, &group, &spread, &kind5, &plain};
    for (ItemObject* item : all) {
        if (item == &source) continue;
        // Saved around the copy so that a default never takes on the kind of the source.
        const uint8_t ownKind = item->kind;
        copyItemRecordFields(*item, source);
        item->kind = ownKind;
    }
}

void PrototypeItems::assignFrom(const ItemObject& other) {
    if (&other == this) return;
    // The exact class is compared, so an object of a class derived from one of these goes to the
    // last branch and gives only its common part.
    const std::type_info& type = typeid(other);
    ItemObject* into = nullptr;
    if (type == typeid(PictureBoxItem))
        copyPictureBoxFields(pictureBox, static_cast<const PictureBoxItem&>(other)), into = &pictureBox;
    else if (type == typeid(TextBoxItem))
        copyTextBoxFields(textBox, static_cast<const TextBoxItem&>(other)), into = &textBox;
    else if (type == typeid(GroupItem))
        copyGroupFields(group, static_cast<const GroupItem&>(other)), into = &group;
    else if (type == typeid(SpreadRecord)) {
        const auto& from = static_cast<const SpreadRecord&>(other);
        copyItemBase(*(into = &spread), from);
        spread.kind = kItemSpread;
        spread.firstPageNumber = from.firstPageNumber;
        spread.horizontalOffset = from.horizontalOffset;
    } else if (type == typeid(Kind5Item) || type == typeid(PlainItem)) {
        into = type == typeid(Kind5Item) ? static_cast<ItemObject*>(&kind5) : &plain;
        into->assignFrom(other);
    } else if (type == typeid(PrototypeItems)) {
        const auto& from = static_cast<const PrototypeItems&>(other);
        copyPictureBoxFields(pictureBox, from.pictureBox);
        copyTextBoxFields(textBox, from.textBox);
        copyGroupFields(group, from.group);
        assignFrom(from.spread);
        kind5.assignFrom(from.kind5);
        // The plain default is copied after the spread because the nested assignFrom shares the
        // spread's record into every default, which would overwrite the plain one's fields. Its
        // record is the one shared at the end.
        copyItemBase(plain, from.plain);
        into = &plain;
    } else {
        copyItemBase(*(into = this), other);
    }
    shareRecordFrom(*into);
}

void PrototypeItems::invalidateItem(int32_t parts) {
    if (ItemObject* current = prototypeOfKind(*this)) current->invalidateItem(parts);
}

// Membership goes by address, so a copy of a default held elsewhere does not count.
bool isPrototypeItem(const PrototypeItems& holder, const ItemObject* item) {
    if (!item) return false;
    return item == &holder || item == &holder.textBox || item == &holder.pictureBox || item == &holder.group ||
           item == &holder.spread || item == &holder.kind5 || item == &holder.plain;
}

ItemObject* prototypeOfKind(PrototypeItems& holder) { return prototypeOfKind(holder, holder.kind); }

ItemObject* prototypeOfKind(PrototypeItems& holder, uint8_t kind) {
    switch (kind) {
    case kItemPlain: return &holder.plain;
    case kItemSpread: return &holder.spread;
    case kItemGroup: return &holder.group;
    case kItemTextBox: return &holder.textBox;
    case kItemPictureBox: return &holder.pictureBox;
    case kItemLine: return &holder.kind5;
    default: return nullptr;
    }
}

ItemObject& setPrototypeKind(PrototypeItems& holder, uint8_t kind) {
    holder.kind = kind;
    return holder;
}

ItemObject* selectPrototypeKind(PrototypeItems& holder, int16_t kind) {
    // The range is tested before the kind is narrowed to a byte; otherwise 256 would become 0 and
    // select the plain default.
    if (kind < 0 || kind > kItemLine) return nullptr;
    holder.kind = static_cast<uint8_t>(kind);
    return prototypeOfKind(holder);
}

PrototypeItems& prototypeItems() {
    // Never destroyed: items destroyed during exit may still ask whether they are defaults.
    static auto* holder = new PrototypeItems;
    return *holder;
}

ItemObject* resolvePrototypeItem(ItemObject* item) {
    // The text box default is the answer whatever the current kind is; null comes back as null.
    return isPrototypeItem(prototypeItems(), item) ? &prototypeItems().textBox : item;
}

PictureBoxItem* asPictureBox(ItemObject* item) {
    // Tested before the cast, which would give null for the holder or a default of another class.
    if (isPrototypeItem(prototypeItems(), item)) return &prototypeItems().pictureBox;
    return dynamic_cast<PictureBoxItem*>(item);
}

SpreadRecord* asKind1Item(ItemObject* item) {
    if (isPrototypeItem(prototypeItems(), item)) return &prototypeItems().spread;
    return dynamic_cast<SpreadRecord*>(item);
}

GroupItem* asGroupItem(ItemObject* item) {
    if (isPrototypeItem(prototypeItems(), item)) return &prototypeItems().group;
    return dynamic_cast<GroupItem*>(item);
}
