#include "shared/shared_content_undo.h"

#include <cstring>
#include <optional>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"

#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/picture_content.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "shared/shared_kind_registry.h"
#include "text/stories/format_records.h"
#include "text/text_attribute_tables.h"
#include "text/stories/story.h"
#include "text/stories/story_attribute_undo.h"
#include "undo/undo_stack.h"

namespace {

// The manager is called back with the undo state saying that undo or redo runs.
struct Replaying {
    explicit Replaying(bool undo) : guard(undo ? kUndoUndoing : kUndoRedoing, true) {}
    UndoStateGuard guard;
};

}  // namespace

SharedContentUndoRecord::SharedContentUndoRecord(int16_t kind, SharedContentManager* manager, SharedContentItem* item)
    : DocumentKindUndoRecord(kind, 0), item_(item), manager_(manager) {
    if (item_) item_->records.insert(this);
}

SharedContentUndoRecord::~SharedContentUndoRecord() {
    if (item_) item_->records.erase(this);
}

// ---- use counts ----

SharedUseCountRecord::SharedUseCountRecord(SharedContentManager* manager, SharedContentItem* item, bool removal)
    : SharedContentUndoRecord(removal ? kSharedRemoveKind : kSharedAddKind, manager, item), removal_(removal ? 1 : 0) {}

void SharedUseCountRecord::add() {
    if (!item_) return;
    Replaying r(true);
    manager_->addItem(item_);
}

void SharedUseCountRecord::remove() {
    if (!item_) return;
    Replaying r(true);
    manager_->removeItem(item_);
}

void SharedUseCountRecord::undoBody(int16_t) { removal_ ? add() : remove(); }
void SharedUseCountRecord::redoBody() { removal_ ? remove() : add(); }

// ---- renames ----

SharedRenameRecord::SharedRenameRecord(SharedContentManager* manager, SharedContentItem* item)
    : SharedContentUndoRecord(kSharedRenameKind, manager, item), oldName_(item->name.view()) {}

namespace {

// Gives the item the name back; when another item has taken it meanwhile, the unique name
// made from it, so that the step never passes for done while the name stays.
void renameBack(SharedContentManager& manager, SharedContentItem* item, const std::string& name) {
    if (item->name.view() == name) return;
    StringBuffer unique(kMaxSharedNameLength);
    manager.makeUniqueName(String(name), unique);
    manager.rename(item, String(unique.view()));
}

}  // namespace

void SharedRenameRecord::undoBody(int16_t) {
    if (!item_) return;
    Replaying r(true);
    newName_ = std::string(item_->name.view());
    renameBack(*manager_, item_, oldName_);
}

void SharedRenameRecord::redoBody() {
    if (!item_) return;
    Replaying r(false);
    renameBack(*manager_, item_, newName_);
}

// ---- text, picture and module items ----

SharedItemUndoRecord::SharedItemUndoRecord(SharedContentManager* manager, SharedContentItem* item, bool removal)
    : SharedContentUndoRecord(removal ? kSharedRemoveKind : kSharedAddKind, manager, item), removal_(removal ? 1 : 0),
      owns_(removal ? 1 : 0) {}

struct SharedTextUndoRecord::TypingFormat {
    CharacterAttributes attributes;
    int32_t characterStyleId;
};

struct SharedTextUndoRecord::EmptyRunFormat {
    CharacterFormatRecord record;
    std::optional<FormatList> list;
};

SharedTextUndoRecord::SharedTextUndoRecord(SharedContentManager* manager, SharedContentItem* item, bool removal)
    : SharedItemUndoRecord(manager, item, removal) {
    if (auto* text = dynamic_cast<SharedTextItem*>(item); text && text->story()) {
        const Story* s = text->story();
        textSnapshot.resize(static_cast<size_t>(s->characterCount()));
        if (!textSnapshot.empty()) s->copyCharacters(0, s->characterCount(), textSnapshot.data());
        textRange = std::make_unique<StoryRangeSnapshot>(*s, 0, s->characterCount());
        typing = std::make_unique<TypingFormat>(TypingFormat{s->typingAttributes(), s->characterStyleId()});
        CharacterFormatRecord format;
        if (s->characterCount() == 0 && s->characterRunCount() > 0 && s->characterFormatOfRun(0, &format)) {
            emptyRun = std::make_unique<EmptyRunFormat>();
            const int16_t ref = handleListRef(format);
            if (const FormatList* list = ref > 0 ? s->tables()->formatRecords().handleLists().list(uint32_t(ref - 1)) : nullptr)
                emptyRun->list = *list;
            handleListRef(format) = 0;
            emptyRun->record = format;
        }
    }
}

SharedTextUndoRecord::~SharedTextUndoRecord() = default;

SharedPictureUndoRecord::SharedPictureUndoRecord(SharedContentManager* manager, SharedContentItem* item, bool removal)
    : SharedItemUndoRecord(manager, item, removal) {
    if (auto* picture = dynamic_cast<SharedPictureItem*>(item); picture && picture->content) {
        // The settings alone: the held picture's data stay the item's.
        pictureSnapshot = std::make_unique<PictureContent>(nullptr, picture->content->sourceValue);
        pictureSnapshot->copySettingsFrom(*picture->content);
    }
}

SharedItemUndoRecord::~SharedItemUndoRecord() {
    if (!owns_ || !item_) return;
    item_->prepareReinsert();
    if (SharedContentItem* content = item_->contentItem(); content && !item_->contentShared()) {
        item_->setContentItem(nullptr);
    }
    delete item_;
}

bool SharedPictureUndoRecord::restoreSnapshot() {
    if (auto* picture = dynamic_cast<SharedPictureItem*>(item_); picture && picture->content && pictureSnapshot)
        picture->content->copySettingsFrom(*pictureSnapshot);
    return true;
}

bool SharedTextUndoRecord::restoreSnapshot() {
    auto* text = dynamic_cast<SharedTextItem*>(item_);
    Story* s = text ? text->story() : nullptr;
    if (!s) return true;
    // The characters first (a text still as it was is not touched), then the runs over
    // them, so that the text comes back with every format it had. The recorded formats
    // are made before anything changes: when memory runs out the story stays as it is.
    StoryRangeSnapshot::Prepared formats;
    if (textRange && !textRange->prepare(*s, formats)) return false;
    FormatRecords& records = s->tables()->formatRecords();
    int32_t emptyIndex = -1;
    if (emptyRun) {
        int32_t found = 0;
        emptyIndex = records.findOrAddCharacterFormat(emptyRun->record, emptyRun->list ? &*emptyRun->list : nullptr, &found);
        if (emptyIndex < 0) {
            if (textRange) textRange->release(*s, formats);
            return false;
        }
    }
    const int32_t count = s->characterCount();
    std::vector<uint16_t> now(static_cast<size_t>(count));
    if (!now.empty()) s->copyCharacters(0, count, now.data());
    const bool same = now == textSnapshot;
    // The story as it is, to go back to when the runs cannot be stored on the text.
    std::unique_ptr<StoryRangeSnapshot> current;
    auto giveBack = [&]() {
        if (textRange) textRange->release(*s, formats);
        if (emptyIndex >= 0) records.releaseCharacterUses(&emptyIndex, 1);
    };
    if (!same) {
        current = std::make_unique<StoryRangeSnapshot>(*s, 0, count);
        // The recorded text goes in after the present one before that goes: should it
        // not fit, the story is as it was.
        if (!textSnapshot.empty() && !s->insertText(count, static_cast<int32_t>(textSnapshot.size()), textSnapshot.data())) {
            giveBack();
            return false;
        }
        if (count > 0) s->deleteText(0, count);
    }
    // The text did not come out whole or its runs could not be stored: the story goes
    // back to what it held, the present text again put in before the other goes.
    const bool textBack = s->characterCount() == static_cast<int32_t>(textSnapshot.size());
    if (!textBack && textRange) textRange->release(*s, formats);
    if (!textBack || (textRange && !textRange->apply(*s, formats))) {
        if (current) {
            const int32_t held = s->characterCount();
            if (now.empty() || s->insertText(held, count, now.data())) {
                if (held > 0) s->deleteText(0, held);
                current->restore(*s);
            } else {
                // Memory ran out twice: the story keeps the recorded text, whole.
                ReportOsError(memFullErr);
            }
        }
        if (emptyIndex >= 0) records.releaseCharacterUses(&emptyIndex, 1);
        return false;
    }
    // An empty text gets back the format of its one run, which the next typing takes.
    if (emptyIndex >= 0 && s->characterCount() == 0 && s->characterRunCount() > 0) {
        int32_t old = s->characterRunRecord(0);
        s->characterRunRecord(0) = emptyIndex;
        records.releaseCharacterUses(&old, 1);
        s->markRunsChanged();
    } else if (emptyIndex >= 0) {
        records.releaseCharacterUses(&emptyIndex, 1);
    }
    // The typing format the text had when it was recorded, not the one its runs suggest.
    if (typing) {
        s->typingAttributes() = typing->attributes;
        s->setCharacterStyleId(typing->characterStyleId);
    }
    return true;
}

void SharedItemUndoRecord::add() {
    if (!item_) return;
    Replaying r(true);
    if (manager_->addItem(item_) == item_) owns_ = 0;
}

void SharedItemUndoRecord::remove() {
    if (!item_) return;
    Replaying r(true);
    if (manager_->removeItem(item_) == 0) owns_ = 1;
}

void SharedItemUndoRecord::undoBody(int16_t) { removal_ ? add() : remove(); }

// A snapshot that cannot be put back fails the step before modules hear of it: the
// item stays out and the step can be redone.
bool SharedItemUndoRecord::prepareRedo() { return removal_ || restoreSnapshot(); }

void SharedItemUndoRecord::redoBody() { removal_ ? remove() : add(); }

// ---- boxes ----

SharedBoxUndoRecord::SharedBoxUndoRecord(SharedContentManager* manager, SharedContentItem* item, bool removal)
    : SharedItemUndoRecord(manager, item, removal) {
    if (SharedBoxItem* b = box()) users_.assign(b->userIds.begin(), b->userIds.end());
}

SharedBoxUndoRecord::LayoutGone::LayoutGone(SharedBoxUndoRecord* record)
    : HookRegistration(kHookLayoutRemoved, 5, 200), record(record) {}

int32_t SharedBoxUndoRecord::LayoutGone::handleHook(void* block) {
    if (!block) return 0;
    ProjectLayoutBlock b;
    std::memcpy(&b, block, sizeof b);
    const DocumentRecord* gone = b.index != -1 && documentTableBuilt() && documentTable().isValidDocumentIndex(b.index)
                                     ? documentTable().documentAtIndex(b.index)
                                     : nullptr;
    if (gone)
        std::erase_if(record->users_, [&](const BoxUserKey& user) { return user.documentId == gone->documentId; });
    return 0;
}

SharedBoxItem* SharedBoxUndoRecord::box() const { return dynamic_cast<SharedBoxItem*>(item_); }

void SharedBoxUndoRecord::add() {
    SharedBoxItem* b = box();
    // The page items that used the box become its page items again.
    if (b) b->addUsers(users_);
    SharedItemUndoRecord::add();
}

void SharedBoxUndoRecord::remove() {
    SharedBoxItem* b = box();
    if (b && !b->detached) {
        for (const BoxUserKey& user : b->removeUsers())
            if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
    }
    SharedItemUndoRecord::remove();
}

// ---- a page item leaving a box ----

SharedSetStateRecord::SharedSetStateRecord(SharedContentManager* manager, SharedBoxItem* box, ItemObject* pageItem,
                                           bool joined)
    : DocumentKindUndoRecord(kSharedRenameKind, 0), manager_(manager), boxId_(box->id),
      documentId_(pageItem->itemDocumentId()), itemId_(pageItem->itemId), set_(box->attributeSet),
      joined_(joined ? 1 : 0) {}

ItemObject* SharedSetStateRecord::pageItem() const { return itemById(documentId_, itemId_); }

SharedBoxItem* SharedSetStateRecord::box() const {
    auto* b = manager_ ? dynamic_cast<SharedBoxItem*>(manager_->findById(boxId_)) : nullptr;
    return b && b->attributeSet == set_ ? b : nullptr;
}

void SharedSetStateRecord::undoBody(int16_t) {
    SharedBoxItem* b = box();
    ItemObject* item = pageItem();
    if (!b || !item) return;
    if (joined_) b->removeSharedBoxUser(item);
    else b->addSharedBoxUser(item);
}

void SharedSetStateRecord::redoBody() {
    SharedBoxItem* b = box();
    ItemObject* item = pageItem();
    if (!b || !item) return;
    if (joined_) b->addSharedBoxUser(item);
    else b->removeSharedBoxUser(item);
}

// ---- the factory ----

UndoRecord* makeSharedContentUndoRecord(uint32_t typeCode, SharedContentManager* manager, SharedContentItem* item,
                                        bool removal) {
    if (!manager || !item) return nullptr;
    if (manager->useCount(item) > 1) return new SharedUseCountRecord(manager, item, removal);
    switch (typeCode) {
    case kSharedNoContentBoxCode:
    case kSharedPictureBoxCode:
    case kSharedTextBoxCode: return new SharedBoxUndoRecord(manager, item, removal);
    case kSharedPictureCode:
    case kSharedPictureContentCode: return new SharedPictureUndoRecord(manager, item, removal);
    case kSharedTextCode:
    case kSharedStoryCode: return new SharedTextUndoRecord(manager, item, removal);
    default: break;
    }
    if (sharedKindRegistry().isRegisteredModuleKind(static_cast<int32_t>(typeCode)))
        return new ModuleItemUndoRecord(manager, item, removal);
    return nullptr;
}
