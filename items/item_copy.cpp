#include "items/item_copy.h"

#include <algorithm>
#include <new>
#include <optional>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/item_anchoring.h"
#include "items/item_creation_undo.h"
#include "items/item_delete.h"
#include "items/item_geometry.h"
#include "items/item_chains.h"
#include "items/item_list.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/item_runaround.h"
#include "items/item_structure.h"
#include "items/output_names.h"
#include "items/stacking_order.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/item_predicates.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "pictures/records/contour_commands.h"
#include "pictures/records/picture_file_table.h"
#include "text/editing/text_clipboard.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "items/item_allocator.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/types.h"
#include "undo/item_snapshot.h"
#include "undo/undo_stack.h"

namespace {

// A module that handled a copy request and answered 0 is answered as -1.
constexpr int32_t kModuleHandledWithoutCode = -1;

SharedContentTests sharedContentTests;

DocumentRecord* documentAt(DocumentIndex index) {
    if (!documentTableBuilt() || !documentTable().isValidDocumentIndex(index)) return nullptr;
    return documentTable().documentAtIndex(index);
}

DocumentIndex indexOfDocumentId(int32_t documentId) {
    if (documentId == 0 || documentId == -1 || !documentTableBuilt()) return kNoDocument;
    const DocumentIndex index = documentTable().documentIndexOfId(documentId);
    return documentTable().isValidDocumentIndex(index) ? index : kNoDocument;
}

TextAttributeTables* tablesOfDocument(int32_t documentId) {
    DocumentRecord* document = openDocumentOfId(documentId);
    return document && document->model ? document->model->textAttributeTables : nullptr;
}

// Puts a top-level item directly after `after` (after a spread: at its back).
void linkAfter(ItemObject* item, ItemObject* after) {
    ItemObject* spread = spreadOfItem(after);
    if (!spread) return;
    ItemObject*& link = nextItemLink(after);
    item->next = link;
    link = item;
    item->spreadLink = spread;
}

void placeTreeOnSpread(ItemObject* item, ItemObject* spread) {
    item->spreadLink = spread;
    for (ItemObject* member : item->members) placeTreeOnSpread(member, spread);
}

// The copy of a head box's story in the copy's document: a copy of the story in the same
// tables, else a new story that takes the source's text with its formats (mapped to the
// copy's document) and its anchors, whose items the copy brings along.
void copyStoryOfBox(ItemObject* source, ItemObject* copy) {
    TextAttributeTables* from = tablesOfDocument(source->documentId);
    TextAttributeTables* to = tablesOfDocument(copy->documentId);
    if (!from || !to) return;
    StoryRef story = from->storyOfItem(source);
    Story* text = storyOf(story);
    if (!text) return;
    if (from == to) {
        // Shared text stays one text: the copy shows the same content.
        if (textIsShared(source) && to->shareStory(story, kReasonSharedContent, copy)) return;
        if (!from->storyHasAnchoredRuns(text) && to->copyStory(story, kReasonBoxChain, copy)) return;
    }
    copyStoryAcrossDocuments(source, copy);
}

// Hook 44's block: the source, the copy and the two documents.
struct CopiedHookBlock {
    uint32_t zero[2];
    uint32_t source;
    uint32_t copy;
    uint16_t sourceIndex;
    uint16_t targetIndex;
};
static_assert(sizeof(CopiedHookBlock) == 20);

// A new item of the source's kind in the target document that takes the source's state;
// it stands in no chain and no group. Null without memory.
ItemObject* copyOneItem(const ItemObject& source, DocumentRecord* target) {
    ItemObject* copy = createItem(target, source.kind, 0);
    if (!copy) return nullptr;
    duplicateItemInto(source, copy, nullptr);
    // The source's composed lines are not the copy's: it is composed afresh.
    resetTextBoxComposition(copy);
    // A picture box shows its own copy of the picture. In another document the copy's
    // picture goes over to that document's registry, its file's record refreshed unless
    // the box is anchored in a text.
    auto* box = dynamic_cast<PictureBoxItem*>(copy);
    const auto* from = dynamic_cast<const PictureBoxItem*>(&source);
    if (box && from) {
        try {
            copyPictureContentInto(*box, *from);
            // The copy clips and wraps as its source does, with its own copies of the
            // clipping path and of the runaround path the source owns.
            copyClippingPath(from, box);
            copyRunaroundPath(from, box);
            if (auto* content = dynamic_cast<PictureContent*>(box->content()))
            {
                moveContentToRegistry(*content, pictureRegistryOfItem(copy), source.anchorNumber == 0);
                countBoxContent(*content, copy);
            }
        } catch (const std::bad_alloc&) {
            discardItem(copy);
            return nullptr;
        }
    }
    copy->anchorNumber = source.anchorNumber;
    copy->anchoredCount = source.anchoredCount;
    return copy;
}

// Copies the item and its member tree; the copies are recorded in the context, source
// first. Null, with everything made taken apart again, when a copy cannot be made.
ItemObject* copyTree(ItemCopyContext& context, const ItemObject& source, DocumentRecord* target) {
    ItemObject* copy = copyOneItem(source, target);
    if (!copy) return nullptr;
    context.copies.emplace_back(const_cast<ItemObject*>(&source), copy);
    if (countHookHandlers(kHookItemCopied) > 0) {
        CopiedHookBlock block{};
        block.source = ObjectRefOf(&source);
        block.copy = ObjectRefOf(copy);
        block.sourceIndex = static_cast<uint16_t>(context.sourceIndex);
        block.targetIndex = static_cast<uint16_t>(context.targetIndex);
        callHookHandlers(kHookAllModules, kHookItemCopied, &block, 0, nullptr);
    }
    auto* group = dynamic_cast<GroupItem*>(copy);
    for (const ItemObject* member : source.members) {
        ItemObject* memberCopy = copyTree(context, *member, target);
        if (!memberCopy || !group || addMember(*group, memberCopy, false) != 0) {
            if (memberCopy) discardItem(memberCopy);
            discardItem(copy);
            return nullptr;
        }
    }
    return copy;
}

void forgetCopies(ItemCopyContext& context, size_t from) {
    context.copies.erase(context.copies.begin() + static_cast<std::ptrdiff_t>(from), context.copies.end());
}

// Copies an item's block: the items anchored before it (farthest first, each with its
// own run), then the item, each standing after the one before. Answers the item's copy.
ItemObject* copyBlock(ItemCopyContext& context, const ItemObject& source, DocumentRecord* target,
                      ItemObject** after) {
    std::vector<ItemObject*> run = source.kind == kItemTextBox ? anchoredRunOf(&source) : std::vector<ItemObject*>{};
    int16_t copied = 0;
    for (auto at = run.rbegin(); at != run.rend(); ++at) {
        if (!copyBlock(context, **at, target, after)) return nullptr;
        ++copied;
    }
    const size_t mark = context.copies.size();
    ItemObject* copy = copyTree(context, source, target);
    if (!copy) {
        forgetCopies(context, mark);
        return nullptr;
    }
    copy->anchoredCount = static_cast<uint16_t>(copied);
    linkAfter(copy, *after);
    placeTreeOnSpread(copy, copy->spreadLink);
    *after = copy;
    return copy;
}

// Every copied head box gets its source's story; later boxes of a copied chain show it.
void copyStories(const ItemCopyContext& context) {
    for (const auto& [source, copy] : context.copies) {
        if (copy->kind != kItemTextBox || copy->previousBox) continue;
        copyStoryOfBox(source, copy);
        TextAttributeTables* tables = tablesOfDocument(copy->documentId);
        StoryRef story = tables ? tables->storyOfItem(copy) : StoryRef();
        if (!storyOf(story)) continue;
        for (ItemObject* box = copy->nextBox; box; box = box->nextBox) tables->linkItem(box, story);
    }
}

// A copy outside the scrap takes a file name of its own in its document (its members
// too); a redo brings back the name the item had.
void settleCopiedOutputName(ItemObject* source, ItemObject* copy, DocumentIndex targetIndex) {
    if (targetIndex == scrapDocumentIndex) return;
    if (undoState() == kUndoRedoing) copyOutputFileName(copy, source);
    else makePastedOutputNameUniqueIn(copy, targetIndex);
}

int32_t raiseDocumentCopyHook(int16_t hook, DocumentIndex source, DocumentIndex target, ItemObject* item,
                              ItemObject* placeAfter, uint32_t answer) {
    DocumentCopyHookBlock block{};
    block.sourceIndex = static_cast<uint16_t>(source);
    block.targetIndex = static_cast<uint16_t>(target);
    block.item = ObjectRefOf(item);
    block.answer = answer;
    block.placeAfter = ObjectRefOf(placeAfter);
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    return static_cast<int32_t>(block.answer);
}

}  // namespace

void setSharedContentTests(const SharedContentTests& tests) { sharedContentTests = tests; }

void unshareGoingItem(ItemObject* item) {
    if (item && sharedContentTests.unshareItem) sharedContentTests.unshareItem(item);
}

void rejoinReturningItem(ItemObject* item) {
    if (item && sharedContentTests.rejoinItem) sharedContentTests.rejoinItem(item);
}

void attachSharedCopy(const ItemObject& source, ItemObject* copy) {
    if (copy && sharedContentTests.attachCopy) sharedContentTests.attachCopy(&source, copy);
}

bool textIsShared(const ItemObject* box) {
    bool shared = false;
    if (!sharedContentTests.apiSharedTextTest) return false;
    return sharedContentTests.apiSharedTextTest(sharedContentTests.manager, box, &shared, 0) == 0 && shared;
}

ItemObject* ItemCopyContext::copyOf(const ItemObject* source) const {
    for (const auto& [from, to] : copies)
        if (from == source) return to;
    return nullptr;
}

void clearItemAttributeMarks(ItemObject* item) {
    if (!item) return;
    item->attributeMarks.clear();
    if (auto* box = asTextBox(item)) box->textAttributeMarks.clear();
}

void assignItemKeepingIdentity(ItemObject* copy, const ItemObject& source) {
    const int32_t itemId = copy->itemId;
    const int32_t documentId = copy->documentId;
    copy->assignFrom(source);
    clearItemAttributeMarks(copy);
    copy->linkValue = 0;
    copy->itemId = itemId;
    copy->documentId = documentId;
}

int16_t duplicateItemInto(const ItemObject& source, ItemObject* copy, ItemObject* after) {
    assignItemKeepingIdentity(copy, source);
    copy->anchorNumber = 0;
    copy->next = nullptr;
    copy->spreadLink = nullptr;
    copy->nextBox = copy->previousBox = nullptr;
    copy->parent = nullptr;
    copy->moduleData = source.moduleData;
    copy->moduleData.erase(kPlainNameCode);
    if (after) linkAfter(copy, after);
    return 0;
}

void resetTextBoxComposition(ItemObject* item) {
    TextBoxItem* box = asTextBox(item);
    if (!box) return;
    constexpr uint16_t kResetCompositionBits = 0x0014;
    box->lines.reset();
    box->lines.state = kLineListToRecompose;
    box->compositionFlags &= static_cast<uint16_t>(~kResetCompositionBits);
    box->compositionInvalid = 1;
    box->anchoredCount = 0;
}

int32_t cloneItem(const ItemObject* item, ItemObject** out, DetachedItemFactory& factory) {
    if (!item) return kApiNoObject;
    if (!out) return kApiOutOfRange;
    *out = nullptr;
    ItemObject* copy = createDetachedItem(factory, item->kind);
    if (!copy) return memFullErr;
    duplicateItemInto(*item, copy, nullptr);
    *out = copy;
    return 0;
}

int32_t makeItemCopy(DocumentIndex sourceIndex, DocumentIndex targetIndex, ItemObject* item, ItemObject** out,
                     ItemObject* after, bool allowModules) {
    if (!item) return kApiMissingArgument1;
    if (!out) return 7;
    *out = nullptr;
    const int16_t state = undoState();
    if (targetIndex != scrapDocumentIndex && state != kUndoUndoing && state != kUndoRedoing &&
        countHookHandlers(kHookItemCopying) > 0) {
        CopyHookBlock block{};
        block.sourceIndex = static_cast<uint16_t>(sourceIndex);
        block.targetIndex = static_cast<uint16_t>(targetIndex);
        block.source = ObjectRefOf(item);
        block.after = ObjectRefOf(after);
        callHookHandlers(kHookAllModules, kHookItemCopying, &block, 0, nullptr);
        if (allowModules && block.handled) return block.code ? block.code : kModuleHandledWithoutCode;
        if (block.madeCopy) {
            *out = ObjectFromRefAs<ItemObject>(block.copy);
            return 0;
        }
    }
    DocumentRecord* target = documentAt(targetIndex);
    ItemObject* copy = target ? copyOneItem(*item, target) : nullptr;
    if (!copy) return memFullErr;
    ItemObject* place = after ? after : item;
    if (spreadOfItem(place) && (after || item->documentId == copy->documentId)) linkAfter(copy, place);
    // An anchored copy with nothing after it has no host.
    if (copy->anchorNumber != 0 && !copy->next) copy->anchorNumber = 0;
    settleCopiedOutputName(item, copy, targetIndex);
    *out = copy;
    return 0;
}

namespace {

// Once every item of a copy is made: text chains and item lists among the copies, the
// stories of the copied chains and the copies' output names.
void finishCopies(ItemCopyContext& context) {
    relinkCopiedChains(context.copies);
    relinkCopiedItems(context.copies);
    copyStories(context);
    // A copy of a box that uses shared content uses it too; a later box of a chain shows
    // its head's story.
    if (context.attachShared)
        for (const auto& [from, made] : context.copies)
            if (!made->previousBox) attachSharedCopy(*from, made);
    for (const auto& [from, made] : context.copies)
        if (!made->parent) settleCopiedOutputName(from, made, context.targetIndex);
}

// A copy that failed half way leaves nothing behind: whatever was made goes again, last
// first (members with their group).
void discardCopies(ItemCopyContext& context) {
    for (auto at = context.copies.rbegin(); at != context.copies.rend(); ++at)
        if (!at->second->parent) discardItem(at->second);
    context.copies.clear();
}

}  // namespace

ItemObject* copyItemWithContext(ItemCopyContext& context, ItemObject* placeAfter, bool) {
    DocumentRecord* target = documentAt(context.targetIndex);
    if (!target || !context.item || !placeAfter) return nullptr;
    ItemObject* after = placeAfter;
    try {
        if (ItemObject* copy = copyBlock(context, *context.item, target, &after)) {
            // The copied item alone is anchored nowhere.
            copy->anchorNumber = 0;
            finishCopies(context);
            return copy;
        }
    } catch (const std::bad_alloc&) {
        // Below: a copy that ran out of memory half way leaves nothing behind.
    } catch (const ApiError& e) {
        // The item allocator's failure, the same.
        if (e.code() != kItemAllocationFailed) throw;
    }
    discardCopies(context);
    return nullptr;
}

bool copySpreadItems(ItemCopyContext& context, const std::vector<std::pair<const SpreadRecord*, SpreadRecord*>>& spreads) {
    DocumentRecord* target = documentAt(context.targetIndex);
    if (!target) return false;
    try {
        for (const auto& [from, to] : spreads) {
            ItemObject* after = to;
            std::vector<ItemObject*> waiting;
            for (ItemObject* item = from->firstItem; item; item = item->next) {
                // An anchored item comes along with the box it is anchored in.
                if (isAnchoredItem(item)) {
                    waiting.push_back(item);
                    continue;
                }
                if (!copyBlock(context, *item, target, &after)) {
                    discardCopies(context);
                    return false;
                }
            }
            // One that no box of the spread took stands where the spread's copy ends.
            for (ItemObject* item : waiting)
                if (!context.copyOf(item) && !copyBlock(context, *item, target, &after)) {
                    discardCopies(context);
                    return false;
                }
        }
        finishCopies(context);
        return true;
    } catch (const std::bad_alloc&) {
    }
    discardCopies(context);
    return false;
}

int32_t copyItemToDocument(int32_t sourceDocumentId, ItemObject* item, int32_t targetDocumentId,
                           ItemObject* placeAfter, ItemObject** out, uint8_t flagA, uint8_t flagB) {
    ApiCall call;
    if (!out) return call.fail(8);
    *out = nullptr;
    const DocumentIndex source = indexOfDocumentId(sourceDocumentId);
    if (source == kNoDocument) return call.fail(kApiNoObject);
    if (!item) return call.fail(kApiOutOfRange);
    const DocumentIndex target = indexOfDocumentId(targetDocumentId);
    if (target == kNoDocument) return call.fail(kApiMissingArgument1);
    if (!placeAfter) return call.fail(7);
    if (item->documentId != sourceDocumentId || placeAfter->documentId != targetDocumentId) {
        setLastError(kItemOperationRefused, 0);
        return kItemOperationRefused;
    }
    if (countHookHandlers(kHookCopyToDocumentVeto) > 0 &&
        (raiseDocumentCopyHook(kHookCopyToDocumentVeto, source, target, item, nullptr, 0) & 0xFF) != 0) {
        setLastError(kItemOperationRefused, 0);
        return kItemOperationRefused;
    }
    if (countHookHandlers(kHookCopyToDocumentBefore) > 0) {
        DocumentSwitch toTarget(target);
        CurrentItemSwitch keepItem(currentItem());
        raiseDocumentCopyHook(kHookCopyToDocumentBefore, source, target, item, placeAfter, 0);
    }

    ItemObject* copy = nullptr;
    {
        DocumentSwitch toTarget(target);
        // The scrap document keeps no undo; elsewhere the copy is one creation step, unless
        // an enclosing operation records it.
        std::optional<CreationUndoGroup> undo;
        if (target != scrapDocumentIndex) undo.emplace();
        ItemCopyContext context;
        context.sourceIndex = source;
        context.targetIndex = target;
        context.item = item;
        context.placeAfter = placeAfter;
        context.flagA = flagA;
        context.flagB = flagB;
        copy = copyItemWithContext(context, placeAfter, source != target);
        if (!copy) setLastError(memFullErr, 0);
        if (countHookHandlers(kHookCopyToDocumentAfter) > 0) {
            CurrentItemSwitch keepItem(currentItem());
            const uint32_t answer = static_cast<uint32_t>(raiseDocumentCopyHook(
                kHookCopyToDocumentAfter, source, target, item, placeAfter, ObjectRefOf(copy)));
            copy = ObjectFromRefAs<ItemObject>(answer);
        }
        if (copy && undo && undo->opened()) undo->recordCreated(copy);
        // A copy that did not happen leaves no step to undo.
        if (!copy && undo) undo->discard();
    }
    *out = copy;
    return copy ? 0 : lastErrorCode();
}

ItemObject* pasteItemAsAnchored(DocumentIndex sourceIndex, ItemObject* item, DocumentIndex targetIndex,
                                ItemObject* textBox) {
    DocumentRecord* source = documentAt(sourceIndex);
    DocumentRecord* target = documentAt(targetIndex);
    if (!source || !target || !item || !textBox || textBox->kind != kItemTextBox) return nullptr;
    // The copy joins the near end of the box's run: directly before the box.
    ItemObject* before = previousItem(textBox);
    ItemObject* placeAfter = before ? before : spreadOfItem(textBox);
    ItemObject* copy = nullptr;
    if (copyItemToDocument(source->documentId, item, target->documentId, placeAfter, &copy, 0, 1) != 0 || !copy)
        return nullptr;
    copy->anchorNumber = nextStoryAnchorNumber(textBox);
    ++textBox->anchoredCount;
    return copy;
}

int32_t copyAnchoredItemsBetweenBoxes(ItemObject* sourceBox, ItemObject* targetBox) {
    if (!sourceBox || sourceBox->kind != kItemTextBox) return kApiNoObject;
    if (!targetBox || targetBox->kind != kItemTextBox) return kApiOutOfRange;
    const std::vector<ItemObject*> run = anchoredRunOf(sourceBox);
    // Farthest first, each placed directly before the box: the order comes out the same.
    for (auto at = run.rbegin(); at != run.rend(); ++at) {
        ItemObject* before = previousItem(targetBox);
        ItemObject* copy = nullptr;
        const int32_t code = copyItemToDocument((*at)->documentId, *at, targetBox->documentId,
                                                before ? before : spreadOfItem(targetBox), &copy, 0, 1);
        if (code != 0 || !copy) return code ? code : memFullErr;
        copy->anchorNumber = (*at)->anchorNumber;
        ++targetBox->anchoredCount;
    }
    return 0;
}

bool copyAnchoredItemsOfChain(ItemObject* sourceBox, ItemObject* targetBox, bool followLinks) {
    int guard = 0;
    for (ItemObject* box = sourceBox; box && guard < 1 << 20; ++guard) {
        if (box->kind == kItemTextBox && copyAnchoredItemsBetweenBoxes(box, targetBox) != 0) return false;
        box = followLinks ? box->next : box->nextBox;
    }
    return true;
}

int32_t moveItemBy(ItemObject* item, Fixed dx, Fixed dy, bool moveMembers) {
    if (!item) return kApiNoObject;
    if (item->moveLock.locked()) return kApiLocked;
    if (countHookHandlers(kHookItemMoving) > 0) {
        MoveHookBlock block{};
        block.item = ObjectRefOf(item);
        block.dx = dx;
        block.dy = dy;
        callHookHandlers(kHookAllModules, kHookItemMoving, &block, 0, nullptr);
        if (block.veto) return kItemOperationRefused;
        dx = block.dx;
        dy = block.dy;
    }
    std::vector<ItemObject*> moved{item};
    if (moveMembers) collectGroupMembers(moved, item);
    for (ItemObject* at : moved) {
        moveItemOutlineBy(*at, dy, dx);
        // The cached runaround lay where the item was; it is made again where it is now.
        discardRunaroundCache(*at);
    }
    // Items anchored in a member stand among the members; those of a top-level box stand
    // before it in the chain and go with it.
    if (item->kind == kItemTextBox && !item->parent && item->anchoredCount > 0) moveAnchoredItemsBy(item, dy, dx);
    if (item->parent && item->parent->kind == kItemGroup) recalcGroupBounds(item->parent, true, false);
    if (countHookHandlers(kHookItemMoved) > 0) {
        MoveHookBlock block{};
        block.item = ObjectRefOf(item);
        callHookHandlers(kHookAllModules, kHookItemMoved, &block, 0, nullptr);
    }
    return 0;
}

void collectGroupMembers(std::vector<ItemObject*>& list, const ItemObject* group) {
    if (!group) return;
    for (ItemObject* member : group->members) {
        list.push_back(member);
        collectGroupMembers(list, member);
    }
}
