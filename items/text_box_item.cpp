/*
 * Implements the text box's own part of an item: field setters, copying, teardown and change
 * notices, along with helpers for chains of boxes, saved lines, path state and attribute marks. A
 * setter stores at once when no group is given and nobody listens; otherwise it puts a record in a
 * change group and tells the listeners. itemDidChange turns a change set into the document notice
 * and flushes recomposition. The previous and next links hold either a real pointer or a small
 * number, so they are sorted with boxLinkNumber or asTextBox before one is followed.
 */
#include "items/text_box_item.h"

#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

#include "document/document_listener.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/document_switch.h"
#include "items/item_attributes.h"
#include "items/item_property_tables.h"
#include "items/item_record_forms.h"
#include "items/text_box_records.h"
#include "modules/hook_bus.h"
#include "text/composition/recomposition_queue.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

int16_t compositionDepth = 0;
uint8_t pageCountNoticeHold = 0;

namespace {

PathStampQuery pathStampQuery = nullptr;
TextMarkUpdater textMarkUpdater = nullptr;

constexpr uint32_t kUnresolvedLinkLimit = 0xFFFF;
constexpr uint16_t kCompositionListStale = 0x40;
constexpr int32_t kTextFieldsChangedEvent = 16;

// The road of every text-box setter: the edit lock, then a direct store when nobody
// listens and no group is given, else a record in the group with the listeners told.
template <class T>
int32_t setTextBoxField(TextBoxItem& box, uint32_t id, T* member, const T* value, ItemChangeGroup* group) {
    if (!box.mayChangeField(id)) return kApiLocked;
    ItemChangeGroup* local = nullptr;
    if (!group) {
        // Stored at once, without a group to commit: the box's columns, insets, angle and
        // skew shape its runaround region, which is computed again.
        if (!box.hasFieldListeners(id)) {
            *member = *value;
            invalidateTextWrapCache(&box);
            return 0;
        }
        local = new (std::nothrow) ItemChangeGroup(&box);
        // With no memory for a group the value is still stored and 0 returned, but the listeners
        // are not told.
        if (!local) {
            *member = *value;
            invalidateTextWrapCache(&box);
            return 0;
        }
        group = local;
    }
    // Null when the caller gave the group: that one is neither committed nor freed here, as both
    // are left to the caller.
    std::unique_ptr<ItemChangeGroup> owned(local);
    markItemChanged(group, &box, id, new StoredFieldRecord<T>(member, *value));
    // Unlike the common fields, these listeners are told also while owner blocks are
    // bypassed.
    notifyItemListeners(id, &box, group, value);
    if (local) local->commit();
    return 0;
}

// Field ids are bits over two words, 0 to 31 in low and the rest in high. If the first id were 20,
// lowMask would drop bits 0 to 19; if the last were 34, highMask would be (1 << 3) - 1 = 7, for
// ids 32 to 34.
bool hasTextBoxFieldChange(const ChangeSet& changes) {
    constexpr uint32_t lowMask = ~((1u << kFirstTextBoxField) - 1);
    constexpr uint32_t highMask = (1u << (kLastTextBoxField - 31)) - 1;
    return (changes.low & lowMask) != 0 || (changes.high & highMask) != 0;
}

}  // namespace

#define TEXT_BOX_FIELD(id, setter, type, member)                                \
    int32_t TextBoxItem::setter(const type* value, ItemChangeGroup* group) {    \
        return setTextBoxField<type>(*this, id, &member, value, group);         \
    }
#include "items/text_box_fields.def"

TextBoxItem::TextBoxItem() : ItemObject(kItemTextBox, 0) { setTextBoxDefaults(*this); }

TextBoxItem::TextBoxItem(int32_t documentId) : TextBoxItem() { this->documentId = documentId; }

TextBoxItem::TextBoxItem(const TextBoxRecordImage& image) : ItemObject(kItemTextBox, 0) {
    // The defaults go in first; set after the image is read, they would overwrite it.
    setTextBoxDefaults(*this);
    readTextBoxRecordImage(*this, image);
}

TextBoxItem::TextBoxItem(RecordCopyOf copy) : TextBoxItem() {
    copyItemRecordFields(*this, copy.from);
    kind = kItemTextBox;
}

TextBoxItem::TextBoxItem(const TextBoxItem& other) : ItemObject(kItemTextBox, 0) { copyTextBoxFields(*this, other); }

TextBoxItem::TextBoxItem(PrototypeDefault) : TextBoxItem() {}

void TextBoxItem::acceptVisitor(ItemVisitor& visitor) { visitor.visitTextBox(*this); }

void TextBoxItem::assignFrom(const ItemObject& other) {
    if (&other == this) return;
    // The types must match exactly: any other item, even one of a class derived from TextBoxItem,
    // gives only what copyItemBase takes from it.
    if (typeid(other) == typeid(TextBoxItem))
        copyTextBoxFields(*this, static_cast<const TextBoxItem&>(other));
    else
        copyItemBase(*this, other);
}

// The second mark map and the registry go before the common part.
TextBoxItem::~TextBoxItem() {
    textAttributeMarks.clear();
    replaceQueuedBox(this, nullptr);
    releaseAuxHandle(this);
    releasePathCache(this);
    releaseTextBoxBlock(this);
}

bool TextBoxItem::mayChangeField(uint32_t fieldId) const {
    if (fieldId >= kFirstTextBoxField && fieldId <= kLastTextBoxField) return !editLock.locked();
    return ItemObject::mayChangeField(fieldId);
}

void TextBoxItem::itemDidChange(ItemObject* owner, const ChangeSet& changes) {
    ItemObject::itemDidChange(owner, changes);
    // Without a document there is nobody to notify, and the recomposition flush below is skipped
    // as well; with one, the flush runs even if no text field changed.
    if (itemDocumentId() == -1) return;
    // The box's story is never shared content here: no shared-content store holds it.
    if (hasTextBoxFieldChange(changes)) notifyItemChange(this, kTextFieldsChangedEvent, 1);
    flushPendingRecomposition(2);
}

void TextBoxItem::collectChanges(ItemChangeList& list) {
    ItemObject::collectChanges(list);
    ItemChangeGroup group(nullptr);
    notifyItemListeners(itemEventCollectTextChanges, this, &group, &list);
    list.changes.reserve(list.changes.size() + group.changes.size());
    list.changes.insert(list.changes.end(), group.changes.begin(), group.changes.end());
    // The records have passed to the list, so the group must not still hold them when it is
    // destroyed.
    group.changes.clear();
}

ItemObject* boxLinkFromNumber(uint32_t number) {
    return reinterpret_cast<ItemObject*>(static_cast<uintptr_t>(number));
}

// Answers 0 for null and for a real pointer: a link of 18 gives 18, one of 0xFFFF gives 0.
uint32_t boxLinkNumber(const ItemObject* link) {
    const auto value = reinterpret_cast<uintptr_t>(link);
    return value != 0 && value < kUnresolvedLinkLimit ? static_cast<uint32_t>(value) : 0;
}

bool hasUnresolvedBoxLinks(const TextBoxItem& box) {
    return boxLinkNumber(box.previousBox) != 0 || boxLinkNumber(box.nextBox) != 0;
}

TextBoxItem* asTextBox(ItemObject* item) {
    // The number test has to come before the kind is read, because a link that is a number is not
    // an address.
    if (!item || boxLinkNumber(item) != 0 || item->kind != kItemTextBox) return nullptr;
    // Chains are walked box by box on every key: a box that is exactly a TextBoxItem needs
    // no search through the class hierarchy.
    if (typeid(*item) == typeid(TextBoxItem)) return static_cast<TextBoxItem*>(item);
    return dynamic_cast<TextBoxItem*>(item);
}

bool documentComposes(const ItemObject& box) {
    const DocumentRecord* document = documentOfItem(&box);
    return !document || document->compositionEnabled != 0;
}

bool saveComposedLines(const TextBoxItem* box, Handle out) {
    constexpr size_t kRecord = sizeof(LineRecord);
    const size_t count = box->lines.lineCount();
    const int64_t size = static_cast<int64_t>(count * kRecord);
    if (!out || size > INT32_MAX) return false;
    // The size is checked again after the resize, and *out is read only then, as resizing may move
    // the block. A box with no lines gives an empty handle and true.
    if (HandleSetSizeChecked(out, static_cast<int32_t>(size)) != 0 || HandleSize(out) < size) return false;
    if (count) std::memcpy(*out, box->lines.lines.data(), count * kRecord);
    return true;
}

void loadComposedLines(TextBoxItem* box, Handle in) {
    box->lines.empty();
    if (!in) return;
    const size_t count = size_t(HandleSize(in)) / sizeof(LineRecord);
    box->lines.lines.resize(count);
    if (count) std::memcpy(box->lines.lines.data(), *in, count * sizeof(LineRecord));
}

void raiseTextBoxHook405(TextBoxItem* box) {
    if (countHookHandlers(kHookTextBox405) == 0) return;
    uint32_t block[6] = {};
    block[2] = ObjectRefOf(box);
    callHookHandlers(-1, kHookTextBox405, block, 0, nullptr);
}

bool isPlainPathless(const TextBoxItem* box, uint8_t storyOptions) {
    const uint16_t code = box->shapeCode & kShapeCodeMask;
    return (storyOptions & 1) && !(code >= 1 && code <= 4);
}

void setPathStampQuery(PathStampQuery query) { pathStampQuery = query; }

void updatePathState(TextBoxItem* box) {
    const uint16_t code = box->shapeCode & kShapeCodeMask;
    if (code < 1 || code > 4) return;
    const int32_t stamp = pathStampQuery ? pathStampQuery(box) : 0;
    box->thirdFlags &= static_cast<uint16_t>(~1u);
    // Shape 4 drops its cached shape when the stamp has changed and leaves pathStamp as it is;
    // shapes 1 to 3 clear pathValues[1] on a change and then store the new stamp, so the
    // comparison must come first.
    if (code == 4) {
        if (box->pathShape && box->pathStamp != stamp) disposeHandleRef(&box->pathShape);
        return;
    }
    if (stamp != box->pathStamp) box->pathValues[1] = 0;
    box->pathStamp = stamp;
}

int32_t insetAdjustedField27(const TextBoxItem* box) {
    if (box->field27Value == 0) return 0;
    if (const TextBoxPropertyRecord* r = textBoxPropertyRecord(box->textBoxPropertyIndex); r && (r->words[3] & 0x8000))
        return 0;
    // The first inset comes off the value: with an inset of 5, 12 gives 7 and 3 gives -2. A value
    // of 0 has already been answered with 0, so it does not turn negative.
    return box->field27Value - box->textInsets.inset[0];
}

void lineListStateChanged(TextBoxItem* box) {
    TextBoxItem* previous = asTextBox(box->previousBox);
    const bool unresolved = boxLinkNumber(box->previousBox) != 0;
    // The reset needs the start of a chain or a previous box that is already composed; a link that
    // is still a number blocks it, since the state behind it cannot be read.
    if (!unresolved && (!box->previousBox || (previous && previous->lines.state == kLineListComposed))) {
        box->lines.linesMovedBack = 0;
        box->lines.flag = 1;
    }
    if (box->lines.lineListState() == 1) {
        box->compositionFlags &= static_cast<uint16_t>(~kCompositionListStale);
        box->lines.positionWord = 0;
    }
}

// The handles are set to null, not disposed, so this suits a box that does not own what the fields
// hold; on one that does, the three release functions below must run first.
void resetCompositionState(TextBoxItem* box) {
    box->compositionFlags = 0;
    box->compositionBlock = nullptr;
    box->lines.state = 0;
    box->lines.positionWord = 0;
    for (uint16_t& v : box->pathValues) v = 0;
    box->auxHandle = nullptr;
    box->pathStamp = 0;
    box->pathShape = nullptr;
    box->pathTail = 0;
    box->pathTailByte = 0;
    box->textBoxPropertyIndex = 0;
    box->resetMarker = -1;
}

void releasePathCache(TextBoxItem* box) { disposeHandleRef(&box->pathShape); }
void releaseAuxHandle(TextBoxItem* box) { HandleDisposeClear(&box->auxHandle); }
void releaseTextBoxBlock(TextBoxItem* box) { HandleDisposeClear(&box->compositionBlock); }

void* textOwnerAttributeInterface(const TextBoxItem* box) {
    return box->textOwner ? box->textOwner->attributeService() : nullptr;
}

void addTextAttributeMark(TextBoxItem* box, uint32_t attributeId, uint8_t flag) {
    // insert keeps a mark already held for the id, with its old flag.
    if (textOwnerAttributeInterface(box)) box->textAttributeMarks.insert({attributeId, flag});
}

void removeTextAttributeMark(TextBoxItem* box, uint32_t attributeId) {
    if (textOwnerAttributeInterface(box)) box->textAttributeMarks.erase(attributeId);
}

void addTextAttributeMarks(TextBoxItem* box, const std::set<uint32_t>& ids) {
    if (!ownerAttributeInterface(box)) return;
    for (uint32_t id : ids) box->textAttributeMarks.insert({id, 0});
}

void setTextMarkUpdater(TextMarkUpdater updater) { textMarkUpdater = updater; }

void flushTextAttributeMarks(TextBoxItem* box) {
    void* attributes = ownerAttributeInterface(box);
    // With no updater set the marks are still cleared below, so none waits for a later one.
    if (textMarkUpdater)
        for (const auto& [id, flag] : box->textAttributeMarks) textMarkUpdater(attributes, id, box, flag);
    box->textAttributeMarks.clear();
}

bool itemHasSkipFlag(const ItemObject* item) { return (item->firstFlags & 0x80) || (item->thirdFlags & 0x400); }

void setItemOptionBit0(ItemObject* item, bool flag) {
    // Only bit 0 changes. updatePathState clears the same bit on a box with shape 1 to 4, so there
    // it lasts only until that next runs.
    item->thirdFlags = static_cast<uint16_t>((item->thirdFlags & ~1u) | (flag ? 1u : 0u));
}
