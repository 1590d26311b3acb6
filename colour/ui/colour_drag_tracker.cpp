/*
 * Previews a dragged colour on the item under the mouse and settles what remains when the drag
 * moves on or ends. On its steps the tracker folds in the modifier keys, moves the swatch,
 * hit-tests the point and hands the result to trackItemUnderMouse, which reverts or keeps the item
 * being left and colours the one entered. The saved colour and shades, the state bits and the
 * pending undo action describe one target together, so they change in a fixed order. Items that
 * modules handle are offered to a hook first, and the item writers serve as the fallback.
 * startPaletteDrag turns a moving press in the palette into such a drag.
 */
#include "colour/ui/colour_drag_tracker.h"

#include "colour/contents_colour_commands.h"
#include "colour/display_palette.h"
#include "colour/output_colours.h"
#include "colour/item_colour_targets.h"
#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/item_notification.h"
#include "items/item_hit_testing.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_runaround.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/undo_stack.h"
#include "view/layout_content_control.h"

namespace {

constexpr int16_t kColourDragThreshold = 5;
// Undo kinds and details of the drag.
constexpr int16_t kDragUndoKind = kColourDragUndoKind;
constexpr int16_t kKeptUndoKind = 0;
constexpr int16_t kShadeDetail = 16393;
constexpr int16_t kSecondShadeDetail = 16399;
// The palette's list counts this many move reports before a drag starts.
// Frame flag bits of the property record that hold the frame's colour.
constexpr uint32_t kFrameColourHeld = 0x10 | 0x20;
constexpr int32_t kPictureRedrawFlags = 82;

ColourDragHitTest dragHitTest = nullptr;

// A line shape counts as framed even when the mouse is not on its frame, so the readers and
// writers below use its frame colour set and leave the background fields alone.
bool framed(const ItemObject* item, bool onFrame) { return onFrame || hasLineShape(item); }

// An item without a property record counts as unlocked.
bool colourLocked(const ItemObject* item) {
    const ItemPropertyRecord* r = itemPropertyRecord(itemPropertyIndex(item));
    return r && (r->firstWord & kItemColourLocked) != 0;
}

// This one test decides both whether the hook is called for a preview and whether it hears of the
// drop, so the two stay in step for an item.
bool takenByModules(const ItemObject* item) { return item->kind == kAddOnItemKind || isInConstrainedGroup(item); }

// The item of a layout window under the tracker's point (in the client pixels of the window
// it was read in: the window under the mouse, else the tracker's own), and
// whether the point lies in the item's frame: only where the window's pages are shown, in
// the project window under the mouse. The view's hit test reads the view as it stands, so
// nothing of the view's state or clip changes.
ColourDragHit layoutItemUnder(HWND pointWindow, TrackerPoint point) {
    SysPoint screen{point.h, point.v};
    // The point goes through screen coordinates because the content control found there may belong
    // to another window than the one the point was read in. contentControlUnder fills client with
    // the point that the area test and the hit test use.
    ClientToScreen(pointWindow, &screen);
    SysPoint client{0, 0};
    LayoutContentControl* content = contentControlUnder(screen, &client);
    if (!content) return {};
    const IntRect area = content->rect();
    // The right and bottom edges are outside: in an area from 0 to 100, x = 99 is tested for an
    // item and x = 100 gives an empty hit.
    if (client.x < area.left || client.x >= area.right || client.y < area.top || client.y >= area.bottom) return {};
    int16_t part = kHitNothing;
    ItemObject* item = content->itemAtPoint(client, &part);
    return {item, item && part == kHitFrame};
}

}  // namespace

void setColourDragHitTest(ColourDragHitTest test) { dragHitTest = test; }

// A request for the second set falls back to the plain background when the item has no blend. The
// none flag is read before the stored colour, so the number in backgroundColour does not matter
// while that flag is set.
int16_t itemColourOf(ItemObject* item, bool onFrame, bool second) {
    if (!framed(item, onFrame)) {
        ItemBlendData blend;
        if (second && itemBlendData(item, &blend)) return blend.colour;
        return item->field18Flag ? kTargetColourNone : item->backgroundColour;
    }
    return frameTargetColour(frameColourSet(item->geometry, second));
}

Fixed itemShadeOf(ItemObject* item, bool onFrame, bool second) {
    if (!framed(item, onFrame)) {
        ItemBlendData blend;
        if (second && itemBlendData(item, &blend)) return blend.shade;
        return item->backgroundShade;
    }
    return frameColourSet(item->geometry, second).shade;
}

Fixed itemSecondShadeOf(ItemObject* item, bool onFrame, bool second) {
    if (!framed(item, onFrame)) {
        ItemBlendData blend;
        if (second && itemBlendData(item, &blend)) return blend.secondShade;
        return item->backgroundOpacity;
    }
    return frameColourSet(item->geometry, second).secondShade;
}

// Writes the same place that itemColourOf reads for the same onFrame and second. The undo step is
// recorded before any field changes, and a locked item then keeps its colour.
void setItemColour(ItemObject* item, bool onFrame, bool second, int16_t colour) {
    recordUndoStep(kDragUndoKind, 0, item);
    if (colourLocked(item)) return;
    if (framed(item, onFrame)) {
        // The set is changed in a copy of the geometry and handed back through setItemGeometry,
        // not poked into the item, so the change takes the item's own setter.
        ItemGeometry g = item->geometry;
        FrameColourSet set = frameColourSet(g, second);
        set.none = colour == kTargetColourNone;
        // No colour is kept as a flag in the frame set, with 0 in the colour field; the flag is
        // what tells it from a real colour 0.
        set.colour = set.none ? int16_t(0) : colour;
        setFrameColourSet(g, second, set);
        item->setItemGeometry(&g, nullptr);
        return;
    }
    ItemBlendData blend;
    if (second && itemBlendData(item, &blend)) {
        blend.colour = colour;
        setItemField13WithFlag(item, blend, 1);
        return;
    }
    const uint8_t none = colour == kTargetColourNone ? 1 : 0;
    item->setItemField18(&none, nullptr);
    item->setItemField3(&colour, nullptr);
}

namespace {

// Writes a shade (second: the second shade) of the target as one undo group.
void setTargetShade(ItemObject* item, bool onFrame, bool second, Fixed value, bool secondShade) {
    // The branches follow the order of the readers: frame, then blend, then background. Exactly
    // one of them writes, and the group around them must be closed on every path, so do not return
    // from the middle.
    beginUndoGroup(kDragUndoKind, secondShade ? kSecondShadeDetail : kShadeDetail, item);
    ItemBlendData blend;
    if (framed(item, onFrame)) {
        ItemGeometry g = item->geometry;
        FrameColourSet set = frameColourSet(g, second);
        (secondShade ? set.secondShade : set.shade) = value;
        setFrameColourSet(g, second, set);
        item->setItemGeometry(&g, nullptr);
    } else if (second && itemBlendData(item, &blend)) {
        if (secondShade) blend.secondShade = value;
        else blend.shade = value;
        setItemField13WithFlag(item, blend, 1);
    } else if (secondShade) {
        item->setItemField11(&value, nullptr);
    } else {
        item->setItemField4(&value, nullptr);
    }
    endUndoGroup();
}

}  // namespace

void setItemShade(ItemObject* item, bool onFrame, bool second, Fixed shade) {
    setTargetShade(item, onFrame, second, shade, false);
}

void setItemSecondShade(ItemObject* item, bool onFrame, bool second, Fixed secondShade) {
    setTargetShade(item, onFrame, second, secondShade, true);
}

uint32_t itemColourLockOf(ItemObject* item, bool onFrame) {
    if (!framed(item, onFrame)) return hasItemSlotData(item) ? 1 : 0;
    const uint16_t index = itemPropertyIndex(item);
    const ItemPropertyRecord* r = itemPropertyRecord(index);
    if (!r || (r->firstWord & kFrameColourHeld) != kFrameColourHeld) return 0;
    // Packs three values. With firstWord 0x12000030 and index 0x0345 the parts are 1, 0x1200 and
    // 0x30000, giving 0x31201. A caller that wants the yes or no must mask the low byte.
    return 1 | ((r->firstWord >> 24) << 8) | (uint32_t(index & 0xFF00) << 8);
}

// The state starts from the keys held at the press, so the first comparison in trackItemUnderMouse
// does not take them for a change.
ColourDragTracker::ColourDragTracker(void* view, HWND window, uint32_t flags, int16_t colourId, int16_t listValue)
    : ColourTrackerBase(view, window, colourId, uint16_t(flags & kDragModifierBits), kColourDragThreshold),
      listValue(listValue) {
    if (flags & kDragSecondSet) state |= kDragStateSecond;
    if (flags & kDragFullShades) state |= kDragStateFullShade | kDragStateFullSecondShade;
}

ColourDragTracker::~ColourDragTracker() = default;

void ColourDragTracker::step() {
    // This line adds modifier bits and clears none. It runs before the hit test, because the
    // tracking reads flags to choose the target set and the shades.
    flags |= heldDragModifiers();
    if (feedback) {
        // The point was read in the window under the mouse when there is one.
        SysPoint p{passPoint.h, passPoint.v};
        ClientToScreen(currentWindow ? currentWindow : window, &p);
        swatchV_ = int16_t(p.y);
        swatchH_ = int16_t(p.x);
        feedback->swatch.move(true, IntPoint{swatchV_, swatchH_});
    }
    findItemUnderMouse();
}

void ColourDragTracker::findItemUnderMouse() {
    // The mouse taken by another window (a menu or a dialog of a module): the target stays.
    if (const HWND held = GetCapture(); held && held != window) return;
    const ColourDragHit hit = dragHitTest ? dragHitTest(originView, window, passPoint)
                                          : layoutItemUnder(currentWindow ? currentWindow : window, passPoint);
    trackItemUnderMouse(hit.item, hit.onFrame);
}

// Returns false at once for an item that modules do not handle, which tells the caller to do the
// work itself. The frame and second fields come from state, so state must still describe the item
// being left when restoring, and already describe the new one when applying.
bool ColourDragTracker::offerDragHook(ItemObject* target, bool apply) {
    if (!takenByModules(target)) return false;
    ColourDragBlock block;
    block.apply = apply ? 1 : 0;
    block.colour = colourId;
    block.frame = (state & kDragStateFrame) ? 1 : 0;
    block.item = ObjectRefOf(target);
    block.v = passPoint.v;
    block.h = passPoint.h;
    block.second = (state & kDragStateSecond) ? 1 : 0;
    if (apply) {
        // Taken from flags, because trackItemUnderMouse brings the shade bits of state up to date
        // only after the hook has been called.
        block.fullShade = (flags & kDragFullShades) ? 1 : 0;
        block.fullSecondShade = block.fullShade;
    }
    callHookHandlers(kHookAllModules, kHookColourDrag, &block, 0, nullptr);
    return apply ? block.appliedAnswer != 0 : block.restoredAnswer != 0;
}

// The two swatch calls bracket the refresh at the same position, so the document is redrawn
// between them. Keep them paired.
void ColourDragTracker::redrawAround() {
    redrawColouredItem();
    if (feedback) feedback->swatch.move(false, IntPoint{swatchV_, swatchH_});
    if (DocumentRecord* d = currentDocument()) broadcastDocumentRefresh(*d);
    if (feedback) feedback->swatch.move(true, IntPoint{swatchV_, swatchH_});
}

// Works in two halves: first the item being left is settled, using the old item, state and saved
// values, then the new target is saved and coloured. With an unchanged target, a change of the
// full-shade key alone can still rewrite the shades.
void ColourDragTracker::trackItemUnderMouse(ItemObject* target, bool onFrame) {
    const bool w = (flags & kDragSecondSet) != 0;
    const bool f = (flags & kDragFullShades) != 0;
    // Moving between the frame and the inside of one item counts as a new target. So does a change
    // of the second-set key, unless the current target is locked.
    const bool targetChanged = target != item || onFrame != ((state & kDragStateFrame) != 0) ||
                               (!(state & kDragStateLocked) && w != ((state & kDragStateSecond) != 0));
    bool redraw = false;
    if (targetChanged && item) {
        if (flags & kDragKeepEach) {
            // The colour stays on the item being left: its undo action is closed as it is and a
            // fresh one opened. Setting kept makes later actions of this drag open with the same
            // kind.
            kept = 1;
            endUndoAction();
            beginUndoAction(kKeptUndoKind, 0);
        } else {
            const bool answered = offerDragHook(item, false);
            if (answered) {
                undoLastChange(true);
            } else if (colourId != savedColour || (state & (kDragStateFullShade | kDragStateFullSecondShade))) {
                // The revert runs with undo suspended, then undo is switched on again. It is
                // skipped when the preview changed nothing, that is, the item already had the
                // colour and no full shade was set.
                suspendUndo(1);
                revertPendingUndo();
                suspendUndo(0);
                redraw = true;
            }
            endUndoAction();
            beginUndoAction(kept ? kKeptUndoKind : kDragUndoKind, 0);
            // Must come before item and state are replaced below, since the redraw works on the
            // item being left.
            if (answered || redraw) redrawAround();
            redraw = false;
        }
    }
    if (targetChanged && target) {
        state = (itemColourLockOf(target, onFrame) & 0xFF) ? state | kDragStateLocked : state & ~kDragStateLocked;
        // The saved values have to be read before the hook or the setters touch the item; they
        // decide which writes are needed and what a released shade key restores.
        savedColour = itemColourOf(target, onFrame, w);
        savedShade = itemShadeOf(target, onFrame, w);
        savedSecondShade = itemSecondShadeOf(target, onFrame, w);
        touchItemForUndo(target);
        state = onFrame ? state | kDragStateFrame : state & ~kDragStateFrame;
        state = w ? state | kDragStateSecond : state & ~kDragStateSecond;
        item = target;
        if (!offerDragHook(target, true)) {
            if (colourId != savedColour) setItemColour(target, onFrame, w, colourId);
            if (f && savedShade != kFullShade) setItemShade(target, onFrame, w, kFullShade);
            if (f && savedSecondShade != kFullShade) setItemSecondShade(target, onFrame, w, kFullShade);
        }
        redraw = true;
    } else if (targetChanged) {
        item = nullptr;
        state = onFrame ? state | kDragStateFrame : state & ~kDragStateFrame;
        state = w ? state | kDragStateSecond : state & ~kDragStateSecond;
    } else if (item && colourId != 0 && colourId != kTargetColourNone &&
               ((f != ((state & kDragStateFullShade) != 0) && savedShade != kFullShade) ||
                (f != ((state & kDragStateFullSecondShade) != 0) && savedSecondShade != kFullShade))) {
        // Same target, but the full-shade key changed. For a saved shade of 50 %, f true writes
        // 100 % and f false writes 50 % again; if both saved shades are already 100 %, nothing is
        // written.
        touchItemForUndo(item);
        if (!offerDragHook(item, true)) {
            const bool frame = (state & kDragStateFrame) != 0;
            setItemShade(item, frame, w, f ? kFullShade : savedShade);
            setItemSecondShade(item, frame, w, f ? kFullShade : savedSecondShade);
        }
        redraw = true;
    }
    state = f ? state | kDragStateFullShade | kDragStateFullSecondShade
              : state & ~(kDragStateFullShade | kDragStateFullSecondShade);
    if (redraw) redrawAround();
}

void ColourDragTracker::redrawColouredItem() {
    if (!item) return;
    if (state & kDragStateFrame) {
        broadcastItemToDocument(item);
    } else if (hasLineShape(item)) {
        notifyItemChange(item, 16, 0);
    } else {
        if (item->kind == kItemPictureBox) pictureColourAccess().changed(item, kPictureRedrawFlags);
        // The cached runaround is dropped before the change is announced, so a listener that asks
        // for it does not get the old one.
        discardRunaroundCache(*item);
        notifyItemChange(item, 2, 0);
    }
}

int32_t ColourDragTracker::end() {
    if (item) {
        // Runs the tracking once more on the same target, so a modifier change since the last step
        // still reaches the item. It also brings the shade bits of state up to date for the block
        // below.
        trackItemUnderMouse(item, (state & kDragStateFrame) != 0);
        dropDone = 1;
        if (takenByModules(item)) {
            ColourDragBlock block;
            block.apply = 1;
            block.colour = colourId;
            block.frame = (state & kDragStateFrame) ? 1 : 0;
            block.dropped = 1;
            block.item = ObjectRefOf(item);
            block.v = passPoint.v;
            block.h = passPoint.h;
            block.second = (state & kDragStateSecond) ? 1 : 0;
            block.fullShade = (state & kDragStateFullShade) ? 1 : 0;
            block.fullSecondShade = (state & kDragStateFullSecondShade) ? 1 : 0;
            callHookHandlers(kHookAllModules, kHookColourDrag, &block, 0, nullptr);
        }
    }
    // Closes the action even when the drag ends over no item, because one is still open then.
    endUndoAction();
    return 0;
}

bool startPaletteDrag(PaletteDragState& palette, HWND listWindow, int16_t listValue) {
    // Counter values 0 to 5 are counted and refused; at 6 the drag runs. The counter is not reset
    // here.
    if (palette.moveCounter <= kPaletteDragMoves) {
        ++palette.moveCounter;
        return false;
    }
    {
        ColourDragTracker tracker(nullptr, listWindow, heldDragModifiers(), int16_t(palette.colourId), listValue);
        trackMouse(tracker);
    }
    // Sent after the tracker has been destroyed at the end of its block. SendMessageA returns once
    // the list has handled the release, so its press is over before the caller goes on.
    SendMessageA(listWindow, WM_LBUTTONUP, 0, 0);
    return true;
}
