#include "pictures/content/picture_replace_undo.h"

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/content/picture_parameter_undo.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_state_refs.h"
#include "resources/listener_registry.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

PictureReplaceUndo::PictureReplaceUndo(ItemObject* box) : UndoRecord(kPictureReplaceUndoKind) {
    box_ = std::make_unique<ItemRef>(box);
    history_ = undoHistoryOf(documentOfItem(box));
    PictureContent* content = pictureContentOf(box);
    PictureRegistry* owner = content ? content->pictureRegistry : nullptr;
    if (owner && owner->isRegistered(content)) {
        registry_ = ObjectRefOf(owner);
        previousId_ = content->contentId;
        owner->addReference(*content, kReasonUndo, nullptr);
    }
    // Done until it is finished, when the new content is in place.
    setDone(false);
}

PictureReplaceUndo::~PictureReplaceUndo() {
    if (PictureRegistry* owner = registry()) {
        // Either content may have gone already: each is found again by its id.
        if (PictureContent* fresh = newId_ >= 0 ? owner->findContent(newId_) : nullptr)
            owner->releaseReference(*fresh, kReasonUndo, nullptr);
        if (PictureContent* previous = previousId_ >= 0 ? owner->findContent(previousId_) : nullptr)
            owner->releaseReference(*previous, kReasonUndo, nullptr);
    }
}

PictureRegistry* PictureReplaceUndo::registry() const { return ObjectFromRefAs<PictureRegistry>(registry_); }

void PictureReplaceUndo::finish() {
    if (isDone()) return;
    setDone(true);
    PictureBoxItem* box = box_->box();
    PictureContent* content = box ? pictureContentOf(box) : nullptr;
    PictureRegistry* owner = content ? content->pictureRegistry : nullptr;
    if (!owner || !owner->isRegistered(content) || newId_ >= 0) return;
    if (!registry_) registry_ = ObjectRefOf(owner);
    if (owner != registry()) return;
    newId_ = content->contentId;
    owner->addReference(*content, kReasonUndo, nullptr);
    newState_ = std::make_unique<PictureParameterSnapshot>(*content);
}

bool PictureReplaceUndo::showInBox(int32_t contentId) {
    PictureRegistry* owner = registry();
    PictureBoxItem* box = box_->box();
    PictureContent* content = owner && contentId >= 0 ? owner->findContent(contentId) : nullptr;
    if (!box || !content) return false;
    // The content the box shows now and the box's document are held open while the box
    // changes over; the content is let go of only while its registry still has it.
    PictureContent* current = pictureContentOf(box);
    const int32_t currentId = current && current->pictureRegistry == owner ? current->contentId : -1;
    DocumentRecord* document = documentOfItem(box);
    int guard = 0;
    if (currentId >= 0) ScopedValueOpen(current->registry, &guard);
    if (document) ScopedValueOpen(document->lockRegistry, &guard);
    // Undo and redo record nothing of their own.
    suspendUndo(1);
    const bool done = owner->replaceBoxContent(content, box);
    suspendUndo(0);
    if (document) ScopedValueClose(document->lockRegistry, &guard);
    if (currentId >= 0 && owner->findContent(currentId) == current) ScopedValueClose(current->registry, &guard);
    return done;
}

bool PictureReplaceUndo::applyUndo(int16_t) {
    if (!isDone()) return false;
    setDone(false);
    return showInBox(previousId_);
}

bool PictureReplaceUndo::applyRedo() {
    if (isDone()) return false;
    setDone(true);
    if (!showInBox(newId_)) return false;
    // The new content comes back with the settings it had when the replacement was made.
    if (PictureContent* shown = newState_ ? pictureContentOf(box_->box()) : nullptr) {
        suspendUndo(1);
        newState_->applyTo(*shown);
        suspendUndo(0);
    }
    return true;
}

bool PictureReplaceUndo::forgetHistory(UndoHistory* history) {
    if (history_ == history) history_ = nullptr;
    return true;
}
