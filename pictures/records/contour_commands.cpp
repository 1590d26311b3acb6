/*
 * Contour set-ups of items are saved, put back, reset and copied here. A command's doIt takes a
 * snapshot of a set-up, and undoIt writes it back and then drops it, so one snapshot serves one
 * undo; buildContourCommands therefore has to run before the operation changes the items. A set-up
 * only refers to its path, which lives in a handle of the item, so the code decides separately
 * whether a reference is kept, cleared or pointed at a duplicate. Running or destroying command
 * lists, and creating or destroying boxes, goes through withUndoSuspended.
 */
#include "pictures/records/contour_commands.h"

#include <cstring>
#include <new>

#include "document/current_document.h"
#include "document/item_notification.h"
#include "geometry/shape_handle.h"
#include "items/item_copy.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/item_registry.h"
#include "items/item_runaround.h"
#include "items/item_runaround_update.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/stacking_order.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "shared/shared_content_item.h"
#include "shared/shared_module_entries.h"
#include "toolbox/alerts.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kResetUndoKind = 8;
constexpr int32_t kResetAlert = 540;
constexpr int32_t kResetMessage = 66;
// The path flag bits of a traced runaround that the reset turns back to the item's shape.
constexpr uint16_t kTracedPathFlags = 0x5;

// A set-up's two references: its path and its second handle (the path's number in a store).
constexpr int kPathRefs = 2;
void keepPathRefs(ContourSpec& into, const ContourSpec& current) {
    for (int i = 0; i < kPathRefs; ++i) into.auxData[i] = current.auxData[i];
}
void clearPathRefs(ContourSpec& setup) {
    for (int i = 0; i < kPathRefs; ++i) setup.auxData[i] = 0;
}
bool hasPathRef(const ContourSpec& setup) { return setup.auxData[0] != 0 || setup.auxData[1] != 0; }

PictureBoxItem* pictureBoxOf(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
}

// The clipping set-up as the box stores it (a stored type 0 stays 0).
ContourSpec storedClipping(const PictureBoxItem& box) {
    ContourSpec setup;
    std::memcpy(&setup, box.pictureState, sizeof setup);
    return setup;
}
// storedClipping hands out a copy, so a changed set-up takes effect only once it is written back
// here.
void storeClipping(PictureBoxItem& box, const ContourSpec& setup) {
    std::memcpy(box.pictureState, &setup, sizeof setup);
}

// The runaround follows the set-up now in the item: a picture box's contour is made again
// from its picture; the text that flows round the item is recomposed.
void rebuildRunaround(ItemObject* item) {
    discardRunaroundCache(*item);
    if (item->kind == kItemPictureBox) rebuildPictureBoxContours(item, &clipSourceState(), nullptr, nullptr);
    if (itemAffectsTextWrap(item)) updateItemRunaround(item, nullptr, 1, 0, 0);
}

// An empty box's clipping path is made again from its set-up; a box that holds a picture
// keeps the path its picture gave it. The path is kept in the picture's own coordinates,
// through whose matrix the box clips its picture.
void rebuildClippingPath(PictureBoxItem& box) {
    if (pictureBoxHasPicture(&box)) return;
    PictureBoxParts* parts = pictureBoxParts(&box);
    if (!parts) return;
    // The new path is built while the old block is still in the box; only then is the old one
    // disposed, or its handle would be lost when pictureBlock is overwritten.
    ShapeHandle path = buildPictureContour(&box, kBuildClipping, &clipSourceState(), nullptr, nullptr);
    HandleDisposeClear(&parts->pictureBlock);
    parts->pictureBlock = path;
    discardScreenPreview(box, false);
}

// Runs the commands' step with undo suspended unless an undo group is open.
template <class Step>
void withUndoSuspended(Step step) {
    // With a group open the depth is not 0 and neither call is made, so the outer group keeps its
    // own state.
    const bool suspend = undoNestingDepth() == 0;
    if (suspend) suspendUndo(1);
    step();
    if (suspend) suspendUndo(0);
}

}  // namespace

// The type is remembered at construction, because RunaroundPathReset changes it in the item and
// later still asks what it was.
ItemSpecCommand::ItemSpecCommand(ItemObject* item)
    : item_(item), runaroundType_(item ? itemRunaroundContour(*item).type : 0) {}

ItemSpecCommand::~ItemSpecCommand() = default;

RunaroundSpecCommand::RunaroundSpecCommand(ItemObject* item, int32_t value) : ItemSpecCommand(item), value_(value) {}

void RunaroundSpecCommand::doIt() {
    if (item_) saved_ = std::make_unique<ContourSpec>(itemRunaroundContour(*item_));
}

void RunaroundSpecCommand::undoIt() {
    if (!item_) return;
    if (saved_) {
        // The live path references stay: the rebuild below makes the path the set-up asks.
        ContourSpec restored = *saved_;
        keepPathRefs(restored, itemRunaroundContour(*item_));
        setItemRunaroundContour(*item_, restored);
        saved_.reset();
    }
    rebuildRunaround(item_);
}

// document_ is looked up once, here; if the lookup gives null, undo still restores the set-up but
// rebuilds no path.
ClippingSpecCommand::ClippingSpecCommand(ItemObject* item)
    : ItemSpecCommand(item), document_(item ? documentOfItem(item) : nullptr) {}

void ClippingSpecCommand::doIt() {
    if (PictureBoxItem* box = pictureBoxOf(item_)) saved_ = std::make_unique<ContourSpec>(storedClipping(*box));
}

void ClippingSpecCommand::undoIt() {
    PictureBoxItem* box = pictureBoxOf(item_);
    if (!box) return;
    ContourSpec setup = storedClipping(*box);
    if (saved_) {
        // The clipping path is the box's own block, not part of the set-up.
        const ContourSpec current = setup;
        setup = *saved_;
        keepPathRefs(setup, current);
        // The follow flag is derived from the restored type, not taken from the snapshot: a traced
        // set-up saved with flags 0x03 comes back with 0x23, and a type 0 saved with 0x23 comes
        // back with 0x03.
        const bool followsShape = setup.type == kContourItemShape || setup.type == kContourTraced;
        setup.flags = uint16_t(followsShape ? setup.flags | kClipFollowsItemShape : setup.flags & ~kClipFollowsItemShape);
        saved_.reset();
    } else {
        setup.flags = uint16_t(setup.flags & ~kClipFollowsItemShape);
    }
    storeClipping(*box, setup);
    if (document_) rebuildClippingPath(*box);
}

RunaroundPathReset::RunaroundPathReset(ItemObject* item) : ItemSpecCommand(item) {}

void RunaroundPathReset::doIt() {
    // After a reset the type is no longer kContourTraced, so running doIt again stops here and the
    // first snapshot survives. This matters for RunaroundResetHolder, whose constructor already
    // runs doIt before runCommandList can run it once more.
    if (!item_ || !hasRunaroundType5Flags(*item_) || !(item_->flagsWord & 1) || runaroundType_ == kContourFromClipping)
        return;
    ContourSpec setup = itemRunaroundContour(*item_);
    saved_ = std::make_unique<ContourSpec>(setup);
    if (documentOfItem(item_)) notifyItemChange(item_, 2, 0);
    beginUndoGroup(kResetUndoKind, 0, item_);
    // The path stays owned by the item: the revert names it again.
    setup.type = kContourItemShape;
    clearPathRefs(setup);
    setItemRunaroundContour(*item_, setup);
    discardRunaroundCache(*item_);
    endUndoGroup();
}

void RunaroundPathReset::undoIt() {
    if (!item_) return;
    if (saved_) {
        // Here the saved references are written back as well, unlike in RunaroundSpecCommand,
        // because doIt cleared them in the item. The path they name must therefore still exist.
        setItemRunaroundContour(*item_, *saved_);
        discardRunaroundCache(*item_);
        saved_.reset();
    } else if (runaroundType_ > kContourItemShape && !isActivePictureBox(item_)) {
        redrawItem(item_, 1, nullptr, 0, 0, 0, 0);
    }
}

void ContourCommandPair::doIt() {
    if (!(options & kContourSkipRunaround)) runaround.doIt();
    if (!(options & kContourSkipClipping)) clipping.doIt();
}

// The skip options are not tested here. A skipped half has no snapshot, yet its undoIt still acts:
// the runaround is rebuilt, and the clipping set-up loses its follow flag before its path is
// rebuilt.
void ContourCommandPair::undoIt() {
    runaround.undoIt();
    clipping.undoIt();
}

int32_t buildContourCommands(ContourCommandList& list) {
    for (ItemObject* item : list.items) {
        auto pair = std::make_unique<ContourCommandPair>(item, list.options, list.value);
        pair->doIt();
        list.commands.push_back(std::move(pair));
    }
    return 1;
}

void runCommandList(std::vector<std::unique_ptr<ContourCommandPair>>& commands) {
    withUndoSuspended([&] {
        for (auto& command : commands) command->doIt();
    });
}

void runCommandList(std::vector<std::unique_ptr<RunaroundResetHolder>>& commands) {
    withUndoSuspended([&] {
        for (auto& command : commands) command->doIt();
    });
}

void destroyCommandList(std::vector<std::unique_ptr<ContourCommandPair>>& commands) {
    // Clearing deletes the commands without undoing them; snapshots still held are lost.
    withUndoSuspended([&] { commands.clear(); });
    commands.shrink_to_fit();
}

void destroyCommandList(std::vector<std::unique_ptr<RunaroundResetHolder>>& commands) {
    withUndoSuspended([&] { commands.clear(); });
    commands.shrink_to_fit();
}

bool hasRunaroundType5Flags(const ItemObject& item) {
    const ContourSpec setup = itemRunaroundContour(item);
    const uint16_t flags = setup.flags;
    // Both bits have to be set: flags 0x7 pass, 0x4 alone does not.
    return setup.type == kContourTraced && (flags & kTracedPathFlags) == kTracedPathFlags;
}

int16_t confirmRunaroundReset(const std::vector<ItemObject*>& items,
                              std::vector<std::unique_ptr<RunaroundResetHolder>>* out) {
    bool found = false;
    for (ItemObject* item : items) {
        if (!item) continue;
        const ContourSpec setup = itemRunaroundContour(*item);
        const bool shaped = (item->shapeCode >= 1 && item->shapeCode <= 4) || item->kind == kItemPlain ||
                            item->kind == 3 || item->kind == kItemPictureBox || item->kind == 5;
        const bool traced = setup.type > kContourItemShape && setup.type != kContourFromClipping;
        const bool hasPath = hasPathRef(setup);
        // One matching item is enough to ask. The test is wider than that of
        // RunaroundPathReset::doIt, which also wants type kContourTraced and both path bits, so an
        // item that prompts the question may still come through the reset unchanged.
        if (shaped && traced && hasPath && (item->flagsWord & 1)) {
            found = true;
            break;
        }
    }
    if (!found) return 1;
    AlertParamText(1000, 0, 0, 0, 0);
    AlertPrepareMessage(0, kResetMessage, 0, 0);
    const int16_t answer = ShowAlert(kResetAlert);
    if (answer == 1 || answer == 2) return answer;
    // Making the holder performs the reset, since its constructor runs doIt; items that do not
    // qualify get a holder whose doIt changes nothing.
    for (ItemObject* item : items)
        if (out) out->push_back(std::make_unique<RunaroundResetHolder>(item));
    return answer;
}

void copyPictureBoxSettings(ItemObject* source, ItemObject* target, bool first) {
    PictureBoxItem* from = pictureBoxOf(source);
    PictureBoxItem* to = pictureBoxOf(target);
    if (!from || !to || from == to) return;
    to->pictureByte1 = from->pictureByte1;
    to->pictureByte2 = from->pictureByte2;
    to->pictureFixed1 = from->pictureFixed1;
    to->pictureFixed2 = from->pictureFixed2;
    // The mask comes to 0x55FF and the other bits stay the target's: a target of 0xAA00 and a
    // source of 0x1234 give 0xBA34.
    constexpr uint16_t kCopiedFlags = 0x00FF | 0x0100 | 0x0400 | 0x1000 | 0x4000;
    to->pictureFlags = uint16_t((to->pictureFlags & ~kCopiedFlags) | (from->pictureFlags & kCopiedFlags));
    setPictureContentFlag(to, pictureContentFlag(from));
    to->pictureKindByte = from->pictureKindByte;
    PictureContent* fromContent = pictureContentOf(from);
    PictureContent* toContent = pictureContentOf(to);
    if (fromContent && toContent) {
        toContent->offsetAcross = fromContent->offsetAcross;
        toContent->offsetDown = fromContent->offsetDown;
        if (first) toContent->copySettingsFrom(*fromContent);
    }
    discardScreenPreview(*to, false);
    // The set-up comes over without the source's second handle.
    ContourSpec clip = storedClipping(*from);
    clip.auxData[1] = 0;
    storeClipping(*to, clip);
    copyClippingPath(from, to);
}

void copyClippingPath(const ItemObject* source, ItemObject* target) {
    PictureBoxParts* toParts = pictureBoxParts(target);
    // Loading the source's block from its store changes no setting of the source.
    auto* from = const_cast<ItemObject*>(source);
    if (!toParts || !pictureBoxOf(from) || source == target) return;
    HandleDisposeClear(&toParts->pictureBlock);
    toParts->blockNumber = 0;
    if (ShapeHandle copy = pictureBlockOfItem(from)) {
        // The local handle is exchanged for a duplicate before the target takes it; with the
        // source's own handle both boxes would dispose the same block.
        duplicateShapeInPlace(&copy);
        toParts->pictureBlock = copy;
    }
}

void copyRunaroundPath(const ItemObject* source, ItemObject* target) {
    if (!source || !target || source == target) return;
    ContourSpec setup = itemRunaroundContour(*target);
    const Handle own = source->ownedRunaroundPath;
    // Only a path the source owns and names is copied; any other reference stays as it is.
    if (!own || setup.auxData[0] != own.ref()) return;
    Handle copy;
    // The target's old path is disposed before the duplicate is made, so on entry the target must
    // not hold the source's handle itself.
    HandleDisposeClear(&target->ownedRunaroundPath);
    if (HandleDuplicateInto(own, &copy) != noErr) copy = Handle();
    target->ownedRunaroundPath = copy;
    setup.auxData[0] = copy.ref();
    setItemRunaroundContour(*target, setup);
    discardRunaroundCache(*target);
}

void copyPictureSettingsOfPairs(const PictureBoxPairs& pairs) {
    bool first = true;
    for (const auto& [source, made] : pairs) {
        copyPictureBoxSettings(source, made, first);
        first = false;
    }
}

PictureBoxPairs duplicateSharedPictureBoxes(ItemObject* box) {
    PictureBoxPairs pairs;
    if (!pictureBoxOf(box)) return pairs;
    uint8_t shares = 0;
    SharedContentItem* content = nullptr;
    std::vector<ItemObject*> sources;
    // Shared users are taken only when the call answers 0, reports shares and gives a content; in
    // all other cases box is duplicated alone.
    if (pageItemUsesKind(box, kSharedPictureContentKind, 2, &shares, &content) == 0 && shares && content)
        sources = content->pageItemUsers();
    if (sources.empty()) sources.push_back(box);
    DocumentRecord* document = currentDocument();
    withUndoSuspended([&] {
        for (ItemObject* source : sources) {
            ItemObject* made = createItem(document, source->kind, 0);
            if (!made) continue;
            duplicateItemInto(*source, made, nullptr);
            // Testing pairs rather than the position gives the content to the first box really
            // made, even when createItem failed for earlier sources.
            if (pairs.empty()) {
                try {
                    copyPictureContentInto(*static_cast<PictureBoxItem*>(made), *static_cast<PictureBoxItem*>(source));
                } catch (const std::bad_alloc&) {
                    // Catching this inside the step lets withUndoSuspended end its suspension. The
                    // return leaves only the step, with pairs still empty, so the caller gets an
                    // empty list.
                    destroyItem(made);
                    return;
                }
            }
            pairs.emplace_back(source, made);
        }
    });
    withUndoSuspended([&] { copyPictureSettingsOfPairs(pairs); });
    return pairs;
}

void destroyItemList(std::vector<ItemObject*>& items) {
    withUndoSuspended([&] {
        for (ItemObject* item : items) {
            // The preview goes while the box still exists; after destroyItem the pointers are
            // dead, which is why the list is emptied.
            if (PictureBoxItem* box = pictureBoxOf(item)) discardScreenPreview(*box, true);
            destroyItem(item);
        }
    });
    items.clear();
}
