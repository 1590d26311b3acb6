/*
 * Keeps an item's five own fields (two words, a half word, two bytes) in step with its stored
 * forms and copies. Reading and writing share one layout: the common item part first, then a tail
 * whose length depends on the form, with storedFormSize as the size check for both. The hook
 * function tells handlers about such an item through an object reference.
 */
#include <cstring>
#include <typeinfo>

#include "items/item_kinds.h"
#include "items/item_record_forms.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

Kind5Item::Kind5Item() : ItemObject(kItemLine, 0) {
    resetItemRecordFields(*this);
    kind = kItemLine;
}

// The size passed equals the image form's stored size, so the size check holds for a whole record.
Kind5Item::Kind5Item(const Kind5RecordImage& image) : ItemObject(kItemLine, 0) {
    readStoredForm(ItemForm::image, reinterpret_cast<const uint8_t*>(&image), sizeof image, true);
}

Kind5Item::Kind5Item(RecordCopyOf copy) : Kind5Item() { copyItemRecordFields(*this, copy.from); }

Kind5Item::Kind5Item(const Kind5Item& other)
    : ItemObject(kItemLine, 0),
      wordA(other.wordA),
      wordB(other.wordB),
      half(other.half),
      byteA(other.byteA),
      byteB(other.byteB) {
    copyItemBase(*this, other);
    kind = other.kind;
}

Kind5Item::Kind5Item(PrototypeDefault) : Kind5Item() {}

void Kind5Item::acceptVisitor(ItemVisitor& visitor) { visitor.visitKind5(*this); }

// The common part is taken from an item of another type too; the own fields follow only when the
// other is exactly a Kind5Item, which makes the cast valid.
void Kind5Item::assignFrom(const ItemObject& other) {
    if (&other == this) return;
    copyItemBase(*this, other);
    if (typeid(other) != typeid(Kind5Item)) return;
    const auto& from = static_cast<const Kind5Item&>(other);
    wordA = from.wordA;
    wordB = from.wordB;
    half = from.half;
    byteA = from.byteA;
    byteB = from.byteB;
}

size_t Kind5Item::storedFormSize(ItemForm form) const {
    switch (form) {
    case ItemForm::image: return sizeof(Kind5RecordImage);
    case ItemForm::full:
    // The 8 bytes are wordA and wordB; these forms do not carry half, byteA and byteB.
    case ItemForm::old: return itemFormSize(form) + 8;
    case ItemForm::aligned: return itemFormSize(form);
    }
    return 0;
}

bool Kind5Item::writeStoredForm(ItemForm form, uint8_t* out, size_t size) const {
    if (!out || size < storedFormSize(form)) return false;
    writeItemForm(*this, form, out);
    if (form == ItemForm::aligned) return true;
    uint8_t* tail = out + itemFormSize(form);
    std::memcpy(tail, &wordA, 4);
    std::memcpy(tail + 4, &wordB, 4);
    if (form != ItemForm::image) return true;
    std::memcpy(tail + 8, &half, 2);
    tail[10] = byteA;
    tail[11] = byteB;
    return true;
}

// Too short an input is refused before a field changes. The image form reads the common part even
// when readCommon is false.
bool Kind5Item::readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) {
    if (!in || size < storedFormSize(form)) return false;
    if (readCommon || form == ItemForm::image) readItemForm(*this, form, in);
    if (form == ItemForm::aligned) return true;
    const uint8_t* tail = in + itemFormSize(form);
    std::memcpy(&wordA, tail, 4);
    std::memcpy(&wordB, tail + 4, 4);
    if (form != ItemForm::image) return true;
    std::memcpy(&half, tail + 8, 2);
    byteA = tail[10];
    byteB = tail[11];
    return true;
}

void raiseKind5Hook(Kind5Item& item) {
    // Without handlers no object reference is made.
    if (countHookHandlers(kHookKind5Item) == 0) return;
    uint32_t block[6] = {};
    block[2] = ObjectRefOf(&item);
    callHookHandlers(-1, kHookKind5Item, block, 0, nullptr);
}
