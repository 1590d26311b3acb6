#include "items/item_kinds.h"

#include <cstring>
#include <new>
#include <typeinfo>

#include "items/group_item.h"
#include "items/item_record_forms.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"
#include "items/text_box_records.h"

ItemObject& copyItemBase(ItemObject& to, const ItemObject& from) {
    copyItemImageFields(to, from);
    assignAttributeMarkMap(to.attributeMarks, from.attributeMarks);
    to.propertyIndex = from.propertyIndex;
    return to;
}

void assignAttributeMarkMap(std::map<uint32_t, uint8_t>& to, const std::map<uint32_t, uint8_t>& from) {
    if (&to != &from) to = from;
}

namespace {

// The text box keeps its settings and stored forms in text_box_records.h; the base
// operations reach them for an object of exactly that class.
TextBoxItem* exactTextBox(const ItemObject* item) {
    return typeid(*item) == typeid(TextBoxItem) ? const_cast<TextBoxItem*>(static_cast<const TextBoxItem*>(item))
                                                 : nullptr;
}

size_t textBoxFormSize(ItemForm form) {
    switch (form) {
    case ItemForm::full: return sizeof(StoredTextBoxRecord);
    case ItemForm::old: return sizeof(OldStoredTextBoxRecord);
    case ItemForm::aligned: return sizeof(AlignedTextBoxRecord);
    case ItemForm::image: return itemFormSize(form);
    }
    return 0;
}

}  // namespace

void ItemObject::acceptVisitor(ItemVisitor& visitor) {
    if (TextBoxItem* box = exactTextBox(this)) visitor.visitTextBox(*box);
}

void ItemObject::assignFrom(const ItemObject& other) {
    if (&other == this) return;
    TextBoxItem* box = exactTextBox(this);
    if (box && exactTextBox(&other))
        copyTextBoxFields(*box, static_cast<const TextBoxItem&>(other));
    else
        copyItemBase(*this, other);
}

size_t ItemObject::storedFormSize(ItemForm form) const {
    return exactTextBox(this) ? textBoxFormSize(form) : itemFormSize(form);
}

bool ItemObject::writeStoredForm(ItemForm form, uint8_t* out, size_t size) const {
    if (!out || size < storedFormSize(form)) return false;
    const TextBoxItem* box = exactTextBox(this);
    if (!box || form == ItemForm::image) {
        writeItemForm(*this, form, out);
        return true;
    }
    switch (form) {
    case ItemForm::full:
        updateRecordBytes<StoredTextBoxRecord>(out, [&](auto& r) { writeFullTextBoxRecord(*box, r); });
        break;
    case ItemForm::old:
        updateRecordBytes<OldStoredTextBoxRecord>(out, [&](auto& r) { writeOldTextBoxRecord(*box, r); });
        break;
    default:
        updateRecordBytes<AlignedTextBoxRecord>(out, [&](auto& r) { writeAlignedTextBoxRecord(*box, r); });
        break;
    }
    return true;
}

bool ItemObject::readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) {
    if (!in || size < storedFormSize(form)) return false;
    TextBoxItem* box = exactTextBox(this);
    if (!box || form == ItemForm::image) {
        if (readCommon || form == ItemForm::image) readItemForm(*this, form, in);
        return true;
    }
    switch (form) {
    case ItemForm::full: return readFullTextBoxRecord(*box, recordFromBytes<StoredTextBoxRecord>(in), readCommon);
    case ItemForm::old: return readOldTextBoxRecord(*box, recordFromBytes<OldStoredTextBoxRecord>(in), readCommon);
    default: return readAlignedTextBoxRecord(*box, recordFromBytes<AlignedTextBoxRecord>(in), readCommon);
    }
}

void SpreadRecord::acceptVisitor(ItemVisitor& visitor) { visitor.visitSpread(*this); }

template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem() : ItemObject(Kind, 0) {
    resetItemImageFields(*this);
    kind = Kind;
}
template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem(const ItemRecordImage& image) : ItemObject(Kind, 0) {
    readItemRecordImage(*this, image);
}
template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem(RecordCopyOf copy) : CommonPartItem() {
    copyItemImageFields(*this, copy.from);
}
template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem(const CommonPartItem& other) : ItemObject(Kind, 0) {
    copyItemBase(*this, other);
    kind = other.kind;
}
template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem(PrototypeDefault) : CommonPartItem() {}

template class CommonPartItem<kItemPlain>;
template class CommonPartItem<kItemLine>;

void PlainItem::acceptVisitor(ItemVisitor& visitor) { visitor.visitPlainItem(*this); }
void Kind5Item::acceptVisitor(ItemVisitor& visitor) { visitor.visitKind5(*this); }

ItemObject* newItemOfKind(uint8_t kind) {
    try {
        switch (kind) {
        case kItemPlain: return new PlainItem;
        case kItemSpread: return new SpreadRecord(0);
        case kItemGroup: return new GroupItem;
        case kItemTextBox: return new TextBoxItem(0);
        case kItemPictureBox: return new PictureBoxItem;
        case kItemLine: return new Kind5Item;
        default: return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
