#include "items/text_box_item.h"

#include <typeinfo>

#include "items/item_record_forms.h"

TextBoxItem::TextBoxItem() : ItemObject(kItemTextBox, 0) { setTextBoxDefaults(*this); }
TextBoxItem::TextBoxItem(const ItemRecordImage& image) : ItemObject(kItemTextBox, 0) {
    readItemRecordImage(*this, image);
}
TextBoxItem::TextBoxItem(RecordCopyOf copy) : TextBoxItem() { copyItemRecordFields(*this, copy.from); }
TextBoxItem::TextBoxItem(const TextBoxItem& other) : ItemObject(kItemTextBox, 0) { copyTextBoxFields(*this, other); }
TextBoxItem::TextBoxItem(PrototypeDefault) : TextBoxItem() {}

// The second mark map and the registry go before the common part.
TextBoxItem::~TextBoxItem() { textAttributeMarks.clear(); }

void TextBoxItem::acceptVisitor(ItemVisitor& visitor) { visitor.visitTextBox(*this); }

void TextBoxItem::assignFrom(const ItemObject& other) {
    if (&other == this) return;
    if (typeid(other) == typeid(TextBoxItem))
        copyTextBoxFields(*this, static_cast<const TextBoxItem&>(other));
    else
        copyItemBase(*this, other);
}

void setTextBoxDefaults(TextBoxItem& box) {
    resetItemRecordFields(box);
    box.kind = kItemTextBox;
    box.textBoxFlags = 0;
    box.anchoredCount = 0;
}

void copyTextBoxFields(TextBoxItem& to, const TextBoxItem& from) {
    copyItemBase(to, from);
    to.kind = kItemTextBox;
    to.textBoxFlags = from.textBoxFlags;
    to.textAttributeMarks = from.textAttributeMarks;
}
