// The classes of the page-item kinds, all derived from ItemObject: the visitor that tells
// them apart, the shapes of constructor every kind offers, and the plain (kind 0) and
// kind-5 classes. Groups, picture boxes and text boxes have files of their own; the
// spread is SpreadRecord (item_object.h).
#pragma once

#include <cstdint>
#include <map>

#include "items/item_object.h"

class GroupItem;
class Kind5Item;
class PictureBoxItem;
class PlainItem;
class TextBoxItem;
struct ItemRecordImage;

// One operation per kind. The first is called by no item.
class ItemVisitor {
public:
    virtual ~ItemVisitor() = default;
    virtual void visitNone(ItemObject&) {}
    virtual void visitSpread(SpreadRecord&) {}
    virtual void visitPlainItem(PlainItem&) {}
    virtual void visitTextBox(TextBoxItem&) {}
    virtual void visitPictureBox(PictureBoxItem&) {}
    virtual void visitGroup(GroupItem&) {}
    virtual void visitKind5(Kind5Item&) {}
};

// Constructor shapes besides new (no argument), from an image (the kind's image record)
// and the full copy (the copy constructor from an item of the same kind):
// a record copy takes the common record fields of any item, and a prototype default is
// built as new for the program's default items (prototype_items.h), which hold it.
struct RecordCopyOf {
    const ItemObject& from;
};
struct PrototypeDefault {};

// The common part of a full copy: the record fields, the attribute marks and the
// property record index. Returns `to`.
ItemObject& copyItemBase(ItemObject& to, const ItemObject& from);
// Makes `to` an exact copy of `from`; nothing when both are the same map.
void assignAttributeMarkMap(std::map<uint32_t, uint8_t>& to, const std::map<uint32_t, uint8_t>& from);

// The kinds that add nothing to the common part their copies and stored forms carry.
template <uint8_t Kind>
class CommonPartItem : public ItemObject {
public:
    CommonPartItem();
    explicit CommonPartItem(const ItemRecordImage& image);
    explicit CommonPartItem(RecordCopyOf copy);
    CommonPartItem(const CommonPartItem& other);
    explicit CommonPartItem(PrototypeDefault);
};

// The kind-0 item.
class PlainItem : public CommonPartItem<0> {
public:
    using CommonPartItem::CommonPartItem;
    void acceptVisitor(ItemVisitor& visitor) override;
};

// The kind-5 item.
class Kind5Item : public CommonPartItem<5> {
public:
    using CommonPartItem::CommonPartItem;
    void acceptVisitor(ItemVisitor& visitor) override;
};

// A new item of the kind in a block of the item pool; null for a kind above 5.
ItemObject* newItemOfKind(uint8_t kind);

// The size of the record that document files keep for an item of the kind: the 148-byte
// common record and the kind's tail. 0 for a kind that no item has.
uint32_t itemRecordSize(uint8_t kind);
