/*
 * Creates items by kind code and copies or stores the state they share. Construction goes through
 * newItemOfKind, which picks the class and reports lack of memory as ApiError; newItemOfKindOrNull
 * turns that into null. Copies go through copyItemBase, which adds the attribute marks and
 * property index to the record fields. The stored-form methods check the buffer before passing it
 * to the record form code.
 */
#include "items/item_kinds.h"

#include <iterator>
#include <new>
#include <typeinfo>

#include "items/group_item.h"
#include "items/item_record_forms.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"
#include "items/item_allocator.h"
#include "toolbox/api_error.h"

ItemObject& copyItemBase(ItemObject& to, const ItemObject& from) {
    copyItemRecordFields(to, from);
    assignAttributeMarkMap(to.attributeMarks, from.attributeMarks);
    to.propertyIndex = from.propertyIndex;
    return to;
}

void assignAttributeMarkMap(std::map<uint32_t, uint8_t>& to, const std::map<uint32_t, uint8_t>& from) {
    if (&to != &from) to = from;
}

void ItemObject::acceptVisitor(ItemVisitor&) {}

void ItemObject::assignFrom(const ItemObject& other) {
    if (&other != this) copyItemBase(*this, other);
}

size_t ItemObject::storedFormSize(ItemForm form) const { return itemFormSize(form); }

bool ItemObject::writeStoredForm(ItemForm form, uint8_t* out, size_t size) const {
    if (!out || size < itemFormSize(form)) return false;
    writeItemForm(*this, form, out);
    return true;
}

bool ItemObject::readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) {
    if (!in || size < itemFormSize(form)) return false;
    // With readCommon false nothing is read, yet the answer is still true: it then says only that
    // the buffer is large enough.
    if (readCommon) readItemForm(*this, form, in);
    return true;
}

void SpreadRecord::acceptVisitor(ItemVisitor& visitor) { visitor.visitSpread(*this); }

template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem() : ItemObject(Kind, 0) {
    resetItemRecordFields(*this);
    kind = Kind;
}
template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem(const ItemRecordImage& image) : ItemObject(Kind, 0) {
    readItemRecordImage(*this, image);
}
template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem(RecordCopyOf copy) : CommonPartItem() {
    // Only the record fields come across; the marks and property index stay as the default
    // constructor left them, unlike in the copy constructor below.
    copyItemRecordFields(*this, copy.from);
}
template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem(const CommonPartItem& other) : ItemObject(Kind, 0) {
    copyItemBase(*this, other);
    kind = other.kind;
}
template <uint8_t Kind>
CommonPartItem<Kind>::CommonPartItem(PrototypeDefault) : CommonPartItem() {}

// The constructor templates are defined in this source file, so a kind used elsewhere needs its
// instantiation here.
template class CommonPartItem<kItemPlain>;

void PlainItem::acceptVisitor(ItemVisitor& visitor) { visitor.visitPlainItem(*this); }

uint32_t itemRecordSize(uint8_t kind) {
    // Plain, spread, group, text box, picture box, kind 5.
    static constexpr uint32_t kSizes[] = {148, 150, 156, 216, 272, 156};
    // The kind code is the index: 3 gives 216, while 6 lies past the table and gives 0.
    return kind < std::size(kSizes) ? kSizes[kind] : 0;
}

uint32_t storedItemRecordSizeB(uint8_t kind) {
    static constexpr uint32_t kSizes[] = {202, 204, 210, 270, 274, 210};
    return kind < std::size(kSizes) ? kSizes[kind] : 0;
}

ItemObject* newItemOfKind(uint8_t kind) {
    // The block comes from the item allocator, which reports any failure as ApiError
    // kItemAllocationFailed; the constructors' own allocations fail as std::bad_alloc.
    try {
        switch (kind) {
        case kItemPlain: return new PlainItem;
        case kItemSpread: return new SpreadRecord(0);
        case kItemGroup: return new GroupItem;
        case kItemTextBox: return new TextBoxItem;
        case kItemPictureBox: return new PictureBoxItem;
        case kItemLine: return new Kind5Item;
        // An unknown kind gives null rather than an error, so a null from this function never
        // means lack of memory.
        default: return nullptr;
        }
    } catch (const std::bad_alloc&) {
        ErrorInfo info;
        info.code = kItemAllocationFailed;
        throw ApiError(info);
    }
}

ItemObject* newItemOfKindOrNull(uint8_t kind) {
    try {
        return newItemOfKind(kind);
    } catch (const ApiError&) {
        // Null here can mean a failed allocation as well as an unknown kind; a caller that must
        // tell them apart checks the kind first.
        return nullptr;
    }
}
