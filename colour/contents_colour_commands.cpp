/*
 * Applies one new value, a colour, a shade or a second shade, to whatever the given item holds.
 * Both public commands pass through applyContents, which sends the value down one of four paths:
 * line, text, add-on or picture. The line, text and picture paths first compare it with the value
 * in force, so that a command without effect normally records no undo. The add-on path leaves the
 * work to hook handlers. The rest are small services that manage the cursor, handles and wheel
 * data.
 */
#include "colour/contents_colour_commands.h"

#include "colour/colour_books.h"
#include "colour/item_colour_commands.h"
#include "colour/item_colour_targets.h"
#include "colour/placed_item_links.h"
#include "document/document_listener.h"
#include "document/item_notification.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "toolbox/interface_requests.h"
#include "toolbox/record_layout.h"
#include "undo/box_contents.h"
#include "undo/undo_stack.h"

// The block of hooks 120, 121 and 726.
#define ADD_ON_COLOUR_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(value, 8, int32_t, swap)         \
    FIELD(fill, 12, uint32_t, swap)
GALLEY_RECORD(AddOnColourBlock, 16, ADD_ON_COLOUR_BLOCK_FIELDS)

namespace {

// The contents value a command changes.
enum class Contents { colour, shade, secondShade };

// Serves the picture path only; text has its own three attribute numbers, and a line's values are
// fields of a FrameColourSet.
int32_t attributeOf(Contents which) {
    return which == Contents::colour ? kColourAttribute
           : which == Contents::shade ? kShadeAttribute
                                      : kSecondShadeAttribute;
}

// The runaround follows the item's outline, which the picture's colour may change.
bool runaroundHasPath(const ItemObject* item) {
    // Any type other than these two counts as a path, so a further runaround type would have its
    // cache discarded as well.
    const uint8_t type = itemRunaroundContour(*item).type;
    return type != kRunaroundNone && type != kRunaroundItem;
}

// One undo action of kind 8 with one group for the item around the change.
template <class F>
void asItemAction(ItemObject* item, F change) {
    // The change cannot report a failure from inside the brackets, so callers make their refusals
    // before they come here.
    beginUndoAction(kUndoItemChange, 0);
    beginUndoGroup(kUndoItemChange, 0, item);
    change();
    endUndoGroup();
    endUndoAction();
}

// Edits a copy of the line's colour set and opens the undo action after the comparison, so
// reapplying a value leaves nothing to undo.
bool applyToLine(ItemObject* item, Contents which, int32_t value) {
    FrameColourSet set = frameColourSet(item->geometry, false);
    if (which == Contents::colour) {
        // On a line in colour 5, -3 gives colour 0 with the bit set; a second -3 then matches on
        // both and answers false.
        const bool none = value == kTargetColourNone;
        // None is stored as colour 0 with the none bit.
        if (set.none == none && set.colour == (none ? 0 : value)) return false;
        set.none = none;
        set.colour = none ? int16_t(0) : int16_t(value);
    } else if (which == Contents::shade) {
        if (set.shade == value) return false;
        set.shade = value;
    } else {
        if (set.secondShade == value) return false;
        set.secondShade = value;
    }
    asItemAction(item, [&] {
        // The geometry is changed in a copy and handed back through setItemGeometry, and the
        // notification follows once the new set is in place.
        ItemGeometry g = item->geometry;
        setFrameColourSet(g, false, set);
        item->setItemGeometry(&g, nullptr);
        notifyItemChange(item, 16, 0);
    });
    return true;
}

bool applyToText(ItemObject* item, Contents which, int32_t value) {
    CommandStory* story = storyOfTextBox(item);
    if (!story) return false;
    const int16_t kind = which == Contents::colour  ? kTextColourAttribute
                         : which == Contents::shade ? kTextShadeAttribute
                                                    : kTextSecondShadeAttribute;
    // Inside a constrained group an equal value does not stop the command.
    if (story->currentValue(kind) == value && !isInConstrainedGroup(item)) return false;
    if (currentStory() != story) {
        // Not the current story: the change is made on the box's story as one text action.
        if (!story->canRecordTextUndo(kUndoTextChange)) return false;
        beginUndoAction(kUndoTextChange, 0);
        // The selection is hidden while its attribute changes, and recomposing still belongs to
        // the open action.
        story->showSelection(false);
        story->applyAttribute(kind, value);
        story->showSelection(true);
        story->recompose();
        endUndoAction();
        return true;
    }
    return applyAttributeToCurrentStory(kind, value, kUndoTextChange);
}

// Answers true whatever the handlers do, since the block is not read back, and opens no undo
// action of its own.
bool applyToAddOn(Contents which, int32_t value) {
    AddOnColourBlock block;
    // The colour goes out as an unsigned 16-bit number, so -3 arrives as 65533; the shades keep
    // all 32 bits.
    block.value = which == Contents::colour ? int32_t(uint16_t(value)) : value;
    const int16_t hook = which == Contents::colour  ? kHookAddOnColour
                         : which == Contents::shade ? kHookAddOnShade
                                                    : kHookAddOnSecondShade;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    return true;
}

bool applyToPicture(ItemObject* item, Contents which, int32_t value) {
    PictureColourAccess& access = pictureColourAccess();
    PictureColourValues v;
    if (!access.read(item, false, &v)) return false;
    const int32_t now = which == Contents::colour ? v.colour : which == Contents::shade ? v.shade : v.secondShade;
    if (now == value) return false;
    // Asked after the comparison, so choosing the value already in force shows no message.
    const int16_t status = pictureLinkStatus(item, 0);
    if (status == 1 || status == 2) {
        showPictureRefusesColour();
        return false;
    }
    // Shared by both ways of recording below. The cached runaround is discarded after the write,
    // because a path made from the old picture values may no longer fit.
    const auto change = [&] {
        access.beginChange(item);
        access.write(item, false, attributeOf(which), value);
        access.endChange(item);
        if (runaroundHasPath(item)) discardRunaroundCache(*item);
        markItemDocumentChanged(item);
    };
    // The second shade is recorded as a single step before the change; the other two are wrapped
    // in an action and group.
    if (which == Contents::secondShade) {
        recordUndoStep(kUndoItemChange, 0, item);
        change();
    } else {
        asItemAction(item, change);
    }
    return true;
}

bool applyContents(ItemObject* item, Contents which, int32_t value) {
    if (!item) return false;
    const bool contentTool = pendingTool == kContentTool;
    // Line shape goes before item kind. The exception is a text box with a line shape under the
    // content tool, where the command means the text and not the line.
    if (hasLineShape(item) && !(item->kind == kItemTextBox && contentTool)) return applyToLine(item, which, value);
    switch (item->kind) {
        case kItemTextBox: return applyToText(item, which, value);
        case kAddOnItemKind: return applyToAddOn(which, value);
        case kItemPictureBox: return applyToPicture(contentsItemOf(item), which, value);
        default: return false;
    }
}

}  // namespace

bool applyContentsColourOrShade(int16_t colour, Fixed shade, int32_t which) {
    ItemObject* item = currentItem();
    // The colour widens with its sign, so -3 still equals the none value in the paths below.
    return which ? applyContents(item, Contents::colour, colour) : applyContents(item, Contents::shade, shade);
}

bool applyContentsSecondShade(ItemObject* item, Fixed value) {
    const bool changed = applyContents(item, Contents::secondShade, value);
    // A null item has already answered false, so its kind is not read here.
    if (changed && item->kind != kAddOnItemKind) refreshPlacedItemLink(item);
    return changed;
}

void stringFromResourceListAsString(std::string& out, int16_t listId, int16_t index, FourCharCode type) {
    char text[256];
    stringFromResourceList(text, sizeof text, listId, index, type);
    out = text;
}

// The cursor in force is read before the body replaces it. The arrow is set even when setUp fails,
// and the destructor undoes it either way.
DraggedSwatch::DraggedSwatch(ScreenRgb colour, int16_t size) : keptCursor_(CursorCurrentId()) {
    setUp(colour, size);
    SetCursorById(0);
}

DraggedSwatch::~DraggedSwatch() {
    SetCursorById(keptCursor_);
    dispose();
}

void disposeHandleIfSet(Handle handle) {
    if (handle) HandleDispose(handle);
}

// The record must come from new, since it is deleted here along with its handles.
bool disposeWheelData(WheelData* record) {
    if (!record) return false;
    HandleDisposeClear(&record->bitmap);
    HandleDisposeClear(&record->palette);
    delete record;
    return true;
}
