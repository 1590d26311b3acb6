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

// The image (settings) form of a kind-5 item: the common image and the five kind-5 fields.
#pragma pack(push, 1)
struct Kind5RecordImage {
    uint8_t common[382];
    uint32_t wordA;
    uint32_t wordB;
    int16_t half;
    uint8_t byteA;
    uint8_t byteB;
};
#pragma pack(pop)
static_assert(sizeof(Kind5RecordImage) == 394);

// The kind-5 item: five small fields that the page-item code carries without reading
// them. The two words go into every stored form that has a kind part; the half and the
// bytes only into the image form.
class Kind5Item : public ItemObject {
public:
    Kind5Item();
    explicit Kind5Item(const Kind5RecordImage& image);
    explicit Kind5Item(RecordCopyOf copy);
    Kind5Item(const Kind5Item& other);
    explicit Kind5Item(PrototypeDefault);

    uint32_t wordA = 0;
    uint32_t wordB = 0;
    int16_t half = 0;
    uint8_t byteA = 0;
    uint8_t byteB = 0;

    void acceptVisitor(ItemVisitor& visitor) override;
    void assignFrom(const ItemObject& other) override;
    size_t storedFormSize(ItemForm form) const override;
    bool writeStoredForm(ItemForm form, uint8_t* out, size_t size) const override;
    bool readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) override;
};

// Tells the modules of hook 110 about a kind-5 item (with a block of 24 bytes: the item's
// object reference at 8); nothing without handlers.
constexpr int16_t kHookKind5Item = 110;
void raiseKind5Hook(Kind5Item& item);

// A new item of the kind in a block of the item pool; null for a kind above 5. A failure
// to make it throws ApiError kItemAllocationFailed (item_allocator.h).
ItemObject* newItemOfKind(uint8_t kind);
// The same for callers whose own answer for a failure is null.
ItemObject* newItemOfKindOrNull(uint8_t kind);

// The size of the record that document files keep for an item of the kind: the 148-byte
// common record and the kind's tail. 0 for a kind that no item has.
uint32_t itemRecordSize(uint8_t kind);
// The same for the 202-byte common record of current documents.
uint32_t storedItemRecordSizeB(uint8_t kind);
