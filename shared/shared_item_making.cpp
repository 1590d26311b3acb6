#include "shared/shared_item_making.h"

#include <algorithm>
#include <map>
#include <utility>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/document_items.h"
#include "items/group_structure.h"
#include "items/item_copy.h"
#include "items/item_deletion.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "shared/shared_box_sets.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// Undo suspended while it lives.
struct UndoSuspension {
    UndoSuspension() { suspendUndo(1); }
    ~UndoSuspension() { suspendUndo(0); }
    UndoSuspension(const UndoSuspension&) = delete;
    UndoSuspension& operator=(const UndoSuspension&) = delete;
};

const std::vector<ItemObject*> kNoItems;

// The box objects that name each member item, by document and item id.
std::map<std::pair<int32_t, int32_t>, int32_t>& memberNames() {
    static std::map<std::pair<int32_t, int32_t>, int32_t> names;
    return names;
}

// The content item of a box of the kind and subkind over the page item's text or picture.
std::unique_ptr<SharedContentItem> contentItemOf(int32_t kind, uint32_t subkind, ItemObject* source) {
    if (subkind == 0) return nullptr;
    const bool detached = subkind == 3;
    if (kind == kSharedTextBoxKind) {
        const StoryRef story = storyRefOfTextBox(source);
        if (subkind == 1) return makeSharedTextItem(story, 0, false, nullptr);
        return makeSharedStoryItem(story, detached, nullptr);
    }
    PictureContent* content = kind == kSharedPictureBoxKind ? pictureContentOf(source) : nullptr;
    if (subkind == 1) return makeSharedPictureItem(content, 0, false, nullptr);
    return makeSharedPictureContentItem(content, detached, nullptr);
}

std::unique_ptr<SharedBoxItem> emptyBoxOfKind(int32_t kind) {
    switch (kind) {
    case kSharedTextBoxKind: return std::make_unique<SharedTextBoxItem>(nullptr);
    case kSharedPictureBoxKind: return std::make_unique<SharedPictureBoxItem>(nullptr);
    case kSharedNoContentBoxKind: return std::make_unique<SharedNoContentBoxItem>(nullptr);
    default: return nullptr;
    }
}

std::unique_ptr<SharedContentItem> createBoxItem(const SharedItemDescription& d, int32_t flag, const char* name) {
    auto* source = static_cast<ItemObject*>(ObjectFromRef(d.object));
    if (!source || !documentOfItem(source)) return nullptr;
    std::unique_ptr<SharedBoxItem> box = emptyBoxOfKind(d.kind);
    if (!box || source->kind != box->pageItemKind()) return nullptr;
    // A content item that cannot be made is no box with content either.
    std::unique_ptr<SharedContentItem> content = contentItemOf(d.kind, d.subkind, source);
    if (d.subkind != 0 && !content) return nullptr;
    ItemObject* member = makeBoxMemberItem(source);
    if (!member) return nullptr;
    const bool create = flag == 1;
    box->attributeSet = sharedSetOf(SetFamily::record, source, -1, create, false, -1);
    if (auto* text = dynamic_cast<SharedTextBoxItem*>(box.get()))
        text->textAttributeSet = sharedSetOf(SetFamily::textBox, source, -1, create, false, -1);
    box->setMemberItem(member);
    box->name.assign(name ? name : kDefaultBoxItemName);
    // The member carries the sets as every page item of the box does (a stored box holds
    // its use in its place); the page item shared is the box's first page item.
    joinSharedBoxSet(SetFamily::record, member, box->attributeSet);
    if (auto* text = dynamic_cast<SharedTextBoxItem*>(box.get()))
        joinSharedBoxSet(SetFamily::textBox, member, text->textAttributeSet);
    if (create) box->addSharedBoxUser(source);
    if (content) box->setContentItem(content.release());
    return box;
}

}  // namespace

ItemObject* makeBoxMemberItem(ItemObject* source) {
    DocumentRecord* document = source ? documentOfItem(source) : nullptr;
    if (!document || !source->spreadLink) return nullptr;
    return makeBoxMemberItemIn(source, *document);
}

ItemObject* makeBoxMemberItemIn(ItemObject* source, DocumentRecord& layout) {
    DocumentRecord* document = source ? documentOfItem(source) : nullptr;
    // The copy stands for a moment after the source on its spread, or (a member, which
    // lies on none, or a copy into another layout) on the layout's first spread.
    ItemObject* after = document == &layout && source->spreadLink ? source : spreadRecordAt(layout, 1);
    if (!document || !after) return nullptr;
    UndoSuspension suspended;
    ItemCopyContext context;
    context.sourceIndex = document->documentIndex;
    context.targetIndex = layout.documentIndex;
    context.item = source;
    // The member holds the box's own content, never another shared item's story or picture.
    context.attachShared = false;
    ItemObject* member = copyItemWithContext(context, after, document != &layout);
    if (!member) return nullptr;
    unlinkItem(member);
    member->spreadLink = nullptr;
    member->next = nullptr;
    layout.documentItemSet()->addItem(member);
    return member;
}

void retainBoxMember(int32_t documentId, int32_t itemId) {
    if (itemId >= 0) ++memberNames()[{documentId, itemId}];
}

void releaseBoxMember(int32_t documentId, int32_t itemId) {
    auto found = memberNames().find({documentId, itemId});
    if (found == memberNames().end() || --found->second > 0) return;
    memberNames().erase(found);
    ItemObject* member = itemById(documentId, itemId);
    DocumentRecord* layout = member ? documentOfItem(member) : nullptr;
    if (!layout || !layout->documentItems) return;
    const std::vector<ItemObject*>& held = layout->documentItems->items();
    if (std::find(held.begin(), held.end(), member) == held.end()) return;
    layout->documentItems->removeItem(member);
    UndoSuspension suspended;
    deleteItem(member, 0);
}

const std::vector<ItemObject*>& boxMemberItemsOf(DocumentRecord& layout) {
    return layout.documentItems ? layout.documentItems->items() : kNoItems;
}

void adoptBoxMemberItem(DocumentRecord& layout, ItemObject* member) {
    if (!member) return;
    member->documentId = layout.documentId;
    member->spreadLink = nullptr;
    member->next = nullptr;
    registerItemId(member, layout.documentId, member->itemId);
    layout.documentItemSet()->addItem(member);
}

std::unique_ptr<SharedContentItem> createSharedItem(const SharedItemDescription& d, SharedContentManager& manager,
                                                    int32_t flag, const char* name) {
    (void)manager;
    // Shared from a page item (flag 1), a text item holds a story of its own on the same
    // text, so the page item's story stays the chain's alone.
    const int32_t mode = flag == 1 ? 1 : 0;
    auto picture = [&] { return static_cast<PictureContent*>(ObjectFromRef(d.object)); };
    if (d.kind == kSharedTextKind) return makeSharedTextItem(Handle::fromRef(d.object), mode, false, name);
    if (d.kind == kSharedStoryKind) return makeSharedStoryItem(Handle::fromRef(d.object), false, name);
    if (d.kind == kSharedPictureKind) return makeSharedPictureItem(picture(), mode, false, name);
    if (d.kind == kSharedPictureContentKind) return makeSharedPictureContentItem(picture(), false, name);
    if (d.kind >= kSharedTextBoxKind && d.kind <= kSharedNoContentBoxKind) return createBoxItem(d, flag, name);
    return makeModuleSharedItem({d.object, d.subkind}, false, name, static_cast<uint32_t>(d.kind));
}
