#include "shared/shared_item_copy.h"

#include <memory>

#include "document/document_record.h"
#include "document/project_object.h"
#include "modules/hook_bus.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

bool maySharedItemBeCopied(const SharedContentItem& item) {
    if (countHookHandlers(kMessageMayCopySharedItem) <= 0 || !isModuleKindItem(item)) return true;
    SharedItemDescription d;
    item.describe(d);
    LentObjectRef ref(&item);
    MayCopySharedItemBlock block{};
    block.item = ref.ref();
    moduleSend(d.object, kMessageMayCopySharedItem, &block, 0, 0);
    return block.refused == 0;
}

namespace {

// The copy takes the name of its source, or the source's name numbered on until no item
// of the manager has it.
void nameUniquely(const SharedContentManager& target, SharedContentItem& copy) {
    StringBuffer unique(256);
    target.makeUniqueName(String(copy.name.view()), unique);
    copy.name.assign(unique.view());
}

}  // namespace

bool canCopySharedItemInto(const SharedContentManager& target, const SharedContentItem&) {
    ProjectObject* project = target.project();
    DocumentRecord* layout = project ? project->firstLayoutOfProject() : nullptr;
    return layout && layout->model && !target.locked();
}

SharedContentItem* copySharedItemInto(SharedContentManager& target, const SharedContentItem& item) {
    if (!canCopySharedItemInto(target, item)) return nullptr;
    ProjectObject* project = target.project();
    DocumentRecord* layout = project->firstLayoutOfProject();
    std::unique_ptr<SharedContentItem> copy = item.duplicate(*layout);
    if (!copy) return nullptr;
    nameUniquely(target, *copy);
    if (const SharedContentItem* content = item.contentItem()) {
        std::unique_ptr<SharedContentItem> contentCopy = content->duplicate(*layout);
        // A box whose content cannot be copied there is not copied without it.
        if (!contentCopy) return nullptr;
        nameUniquely(target, *contentCopy);
        copy->setContentItem(contentCopy.release());
    }
    // The manager stores its own clones: the made copy (and its content item with it) goes.
    beginUndoAction(kSharedAddKind, 0);
    SharedContentItem* stored = target.addItem(copy.get());
    endUndoAction();
    copy.reset();
    if (stored && countHookHandlers(kHookSharedItemCopied) > 0) {
        LentObjectRef source(&item), made(stored);
        SharedItemCopiedBlock block{};
        block.source = source.ref();
        block.stored = made.ref();
        block.projectId = project->projectId;
        callHookHandlers(kHookAllModules, kHookSharedItemCopied, &block, 0, nullptr);
    }
    return stored;
}
