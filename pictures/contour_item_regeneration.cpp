/*
 * Applies a clipping or runaround set-up to an item and decides how much work its contour needs:
 * none, a move of the outline in hand, or a fresh derivation from the picture. The add-on entry
 * checks its arguments and opens the undo step; the routine below it lends the shared clip source
 * to the item, runs the pass, rewraps text, redraws and gives the clip source back. The pass
 * consults a planner that touches no item, stores the set-up on the item, and then rebuilds or
 * moves the contour. Errors of the picture code reach it through a shared operation-error value,
 * cleared before the work and read after it.
 */
#include "pictures/contour_item_regeneration.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "document/item_notification.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_offset.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/item_runaround_update.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "items/stacking_order.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/item_tiff_pictures.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/picture_contours.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/trace_progress.h"
#include "toolbox/api_error.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint8_t kGroupKind = 2, kPictureBoxKind = 4;
constexpr int16_t kItemValuesUndoKind = 8;
constexpr Fixed kOffsetLimit = 288 << 16;
constexpr Fixed kNoiseLimit = 288 << 16, kPercentLimit = 100 << 16;

// Compares all four values, of which the outset is the first: a changed outset makes this true as
// well, but a change in the other three leaves outsetOf equal.
bool offsetsDiffer(const ContourSpec& a, const ContourSpec& b) {
    for (int i = 0; i < 4; ++i)
        if (a.values[i] != b.values[i]) return true;
    return false;
}
Fixed outsetOf(const ContourSpec& s) { return s.values[0]; }
bool allContours(const ContourSpec& s) { return s.pruneFlag & 1; }
// The low byte alone of the shape code counts: 0x0103 gives 3 and is a line, 0x0105 gives 5 and is
// not.
bool isLine(const ItemObject* item) {
    const uint16_t code = uint16_t(item->shapeCode & 0xFF);
    return code >= 1 && code <= 4;
}
ContourSpec specOf(ItemObject* item, bool clipping) {
    return clipping ? pictureClippingContour(*item) : itemRunaroundContour(*item);
}
// Compares the whole record, so a difference in a field the planner never looks at still counts as
// a change.
bool sameBytes(const ContourSpec& a, const ContourSpec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// The contour the item holds for the set-up: a picture box's clipping path or runaround.
ShapeHandle heldContourOf(ItemObject* item, bool clipping) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box) return nullptr;
    if (!clipping) return box->ownedRunaroundPath;
    const PictureBoxParts* parts = pictureBoxParts(box);
    return parts ? parts->pictureBlock : nullptr;
}

// The set-up's checks of the clipping source and the tracing values.
bool clippingSourceValid(PictureBoxItem* box, const ContourSpec& setup, const ClipSourceState& source) {
    // Reads the source's flags and path count, so the clip source must already have been prepared
    // for this same box; saveClipSourceState does that.
    if (!isPictureBoxWithPicture(box)) return false;
    const uint8_t index = contourSourceIndex(setup);
    // A non-zero source index has a meaning for embedded paths and alpha channels alone; with
    // another type it refuses the set-up.
    if (index > 0 && setup.type != kContourEmbeddedPath && setup.type != kContourAlphaChannel) return false;
    if (setup.type == kContourAlphaChannel && (source.flags & kClipSourceTiff) && index >= activeTiffReaderValue())
        return false;
    // Indexes run from 0, so with a path count of 3 the index 3 is refused. kNamedClippingPath is
    // a marker, not a place in the list, and is exempt.
    if (setup.type == kContourEmbeddedPath && index != kNamedClippingPath && index >= source.pathCount) return false;
    const Fixed noise = contourNoise(setup), smoothness = contourSmoothness(setup), threshold = contourThreshold(setup);
    if (noise < 0 || noise > kNoiseLimit) return false;
    if (smoothness < 0 || smoothness > kPercentLimit || threshold < 0 || threshold > kPercentLimit) return false;
    return true;
}

// The contour in hand moved by the change of outset; a failure (or nothing left) keeps
// it as it was and answers the code.
int16_t reshapeHeldContour(ShapeHandle contour, Fixed delta, bool outerOnly) {
    // No contour or no change of outset counts as success, so callers need not test for either.
    if (!contour || delta == 0) return 0;
    ShapeHandle backup = contour;
    // The offset works on the contour in place, so the copy has to exist first; without it a
    // failed offset could not be undone.
    if (HandleDuplicateInto(contour, &backup) != noErr) return memFullErr;
    int16_t code = offsetShapeOutline({contour, delta, 0, 3, outerOnly ? 1 : 0});
    // An offset can succeed and still leave nothing of the outline. That is turned into code 286
    // so that the restoring branch below runs for it too.
    if (code == noErr && (isEmptyShape(contour) || contourCount(contour) == 0)) code = 286;
    if (code != noErr) {
        // The old bytes go back into the same handle, because the item refers to that handle and
        // not to the backup. The size is set first, as the offset may have changed it.
        const int32_t size = HandleSize(backup);
        if (HandleSetSizeChecked(contour, size) == noErr) std::memcpy(*contour, *backup, size_t(size));
    }
    HandleDispose(backup);
    return code;
}

}  // namespace

// The notice lives on the stack and points at the caller's set-up, so handlers may use both during
// the call but must not keep the pointers.
void raiseContourCommitted(ItemObject* item, ContourSpec* contourSetUp, bool clipping) {
    ContourChangeNotice notice;
    notice.contourSetUp = contourSetUp;
    notice.item = item;
    notice.clipping = clipping ? 1 : 0;
    callHookHandlers(kHookAllModules, kContourCommittedHook, &notice, 0, nullptr);
}

// Compares the new set-up n with the old one o and changes nothing but the plan it returns.
// Several flags can be set together; the item pass tests for a derivation before a reshape, so
// retrace wins there.
RegenerationPlan planContourRegeneration(const ContourSpec& n, const ContourSpec& o, const RegenerationVariant& v) {
    RegenerationPlan plan;
    const bool handEdited = n.flags & kContourHandEdited;
    const uint8_t type = n.type;
    // In the item pass a hand-edited contour is marked for reshaping even when no value differs;
    // on the tabs the cropped bit decides instead.
    if (v.itemPass ? handEdited : v.cropped) {
        plan.reshape = true;
    } else {
        // A contour that had been edited by hand is derived again once the flag is gone.
        plan.retrace = (o.flags & kContourHandEdited) && !handEdited;
    }
    const bool needsContour = type != kContourItemShape && type != kContourFromClipping;
    // A new derivation takes in every changed value, so the comparisons below are skipped. Retrace
    // is then set by type: type 0 without a contour gets here, but 0 is not above 1, so nothing is
    // traced. Type 7 gets no retrace either, being made from the clipping path.
    if (plan.retrace || type != o.type || (needsContour && !v.hasContour) || v.force) {
        plan.retrace = type > kContourItemShape && type != kContourFromClipping;
    } else {
        const bool offsets = offsetsDiffer(n, o);
        const bool outset = outsetOf(n) != outsetOf(o);
        const bool invert = contourInvert(n) != contourInvert(o);
        const bool all = allContours(n) != allContours(o);
        const bool traced = type == kContourEmbeddedPath || type == kContourAlphaChannel || type == kContourTraced ||
                            type == kContourTracedWithClipping;
        switch (type) {
            case kContourNone:
            case kContourItemShape:
                if (offsets) plan.resetSource = plan.reshape = true;
                break;
            case kContourPictureBounds:
                if (offsets) {
                    // A cropped contour is worked on in hand; an uncropped one is derived again,
                    // unless that would lose a hand edit.
                    if (n.flags & kContourCropped) plan.reshape = true;
                    else if (!handEdited) plan.retrace = true;
                }
                break;
            case kContourLineShape:
                if (outset) plan.retrace = true;
                break;
            case kContourFromClipping:
                if (outset || contourSmoothness(n) != contourSmoothness(o)) plan.retrace = true;
                break;
            default:
                break;
        }
        if (traced) {
            if ((type == kContourEmbeddedPath || type == kContourAlphaChannel) &&
                contourSourceIndex(n) != contourSourceIndex(o))
                plan.resetSource = plan.retrace = true;
            // Inversion matters here in two ways: when it is switched, and when the choice of
            // contours changes while it is on.
            if ((type == kContourEmbeddedPath || type == kContourAlphaChannel) && (invert || (all && contourInvert(n))))
                plan.retrace = true;
            // An embedded path has no threshold to follow. For the others a move of 6 raw units is
            // let pass and one of 7 derives again. The subtraction is done in 64 bits so that
            // distant values cannot overflow.
            if (type != kContourEmbeddedPath && std::abs(int64_t(contourThreshold(n)) - contourThreshold(o)) > kThresholdStep)
                plan.retrace = true;
            if (contourSmoothness(n) != contourSmoothness(o) || contourNoise(n) != contourNoise(o) || invert)
                plan.retrace = true;
            // A contour made with no outset can be offset directly: 0 to 4 reshapes. From 4 to 6
            // it would be offset a second time, so it is derived again, unless it is cropped or
            // edited by hand.
            if (outset) {
                if ((n.flags & kContourCropped) || outsetOf(o) == 0 || handEdited) plan.reshape = true;
                else plan.retrace = true;
            }
        }
        // Dropping contours can be done on those in hand, but going back to all of them needs the
        // ones pruned earlier, which only a derivation can bring back.
        if (!plan.retrace && all) {
            if (allContours(n) || (contourInvert(n) && type == kContourEmbeddedPath)) plan.retrace = true;
            else plan.pruneOnly = true;
        }
    }
    // Reshape stays set beside retrace, so a caller has to test retrace first.
    if (plan.reshape && contourInvert(n)) plan.retrace = true;
    return plan;
}


// Works in a fixed order: adopt a given contour, plan, store the set-up, rebuild or move, crop,
// settle a failure, notify. The rebuild calls receive the item and not the set-up, so storing has
// to come before them.
int16_t regenerateItemContour(ItemObject* item, ContourSpec n, bool clipping, bool force, bool notify) {
    PictureBoxItem* box = asPictureBox(item);
    const ContourSpec o = specOf(item, clipping);
    PictureBoxParts* parts = box && clipping ? pictureBoxParts(box) : nullptr;
    ShapeHandle held = heldContourOf(item, clipping);
    // The set-up names a contour of the caller's (a module's): the item never keeps that
    // reference. A hand-edited contour given that way becomes the item's own copy.
    const ShapeHandle given = Handle::fromRef(n.auxData[0]);
    // The old reference replaces the caller's before the byte comparison below; otherwise a
    // module's own reference would make an unchanged set-up look changed, and would be stored.
    n.auxData[0] = o.auxData[0];
    bool tookGiven = false;
    if (box && (n.flags & kContourHandEdited) && given && given != held && HandleIsValid(given) &&
        (clipping ? parts != nullptr : true)) {
        ShapeHandle copy = given;
        // The copy is made before the held path is disposed, so running out of memory leaves the
        // item with its contour and its old set-up.
        if (HandleDuplicateInto(given, &copy) != noErr) return memFullErr;
        if (parts) {
            pictureBlockOfItem(box);
            HandleDisposeClear(&parts->pictureBlock);
            parts->pictureBlock = copy;
        } else {
            HandleDisposeClear(&box->ownedRunaroundPath);
            box->ownedRunaroundPath = copy;
            // The stored runaround set-up must name the copy; without this it would carry the
            // reference taken from the old set-up.
            n.auxData[0] = copy.ref();
        }
        // The planner's hasContour and the later move both use held, so it has to follow the copy.
        held = copy;
        tookGiven = true;
    }
    RegenerationVariant variant;
    variant.itemPass = true;
    variant.cropped = box && (n.flags & kContourCropped);
    variant.force = force;
    variant.hasContour = held != nullptr;
    const RegenerationPlan plan = planContourRegeneration(n, o, variant);
    // A hand-edited set-up always plans a reshape here, so it counts as changed, and raises the
    // hook, even when applied twice with the same values.
    const bool changed = tookGiven || !sameBytes(n, o) || plan.retrace || plan.reshape;
    int16_t result = 0;
    // Cleared so that the value read at the end belongs to this pass and not to an earlier
    // operation.
    setPictureOperationError(0);
    if (n.type != o.type) {
        const uint8_t clippingType = box ? pictureClippingContour(*box).type : uint8_t(kContourNone);
        setItemNoColourByte(item, noColourByteForContourType(*item, n.type, clippingType, item->field18Flag, true));
    }
    // An item outside the document's own changes keeps the contour it holds: nothing of
    // its picture is traced, as on the item dialog's tabs.
    const bool leftAlone = (item->firstFlags & kItemRecordsNoUndo) && n.type > kContourItemShape &&
                           n.type != kContourFromClipping;
    // A change of type rebuilds even when the plan says no retrace: going from type 8 to 0 leaves
    // retrace false, yet the box's contour still has to be brought in line. Types 0 and 1 also
    // rebuild for a reshape or prune.
    const bool derive = !leftAlone && (plan.retrace || n.type != o.type ||
                                       ((plan.reshape || plan.pruneOnly) && n.type <= kContourItemShape));
    if (clipping) {
        // From here on specOf answers the new set-up; the old one survives only in o.
        setPictureClippingContour(*item, n);
        if (derive) {
            result = rebuildPictureBoxClipping(item, &clipSourceState());
        } else if (plan.reshape) {
            // A hand-edited path too is moved by the change of outset, as edited.
            result = reshapeHeldContour(held, outsetOf(o) - outsetOf(n), !allContours(n));
        }
    } else {
        setItemRunaroundContour(*item, n);
        // The runaround is held on the page: a new outset is derived again in the
        // picture's points, as the contour was made.
        if (box && (derive || (plan.reshape && !(n.flags & kContourHandEdited)))) {
            result = rebuildPictureBoxContours(item, &clipSourceState(), nullptr, nullptr, true);
        } else {
            // A hand-edited runaround, held on the page, is moved by the change of outset
            // in the page's points, as the tabs move it.
            if (box && plan.reshape && held && outsetOf(o) != outsetOf(n))
                result = reshapeHeldContour(held, outsetOf(o) - outsetOf(n), !allContours(n));
            // This branch also serves items that are not picture boxes, which have no path to move
            // and need just the cache dropped and the text flowed again.
            discardRunaroundCache(*item);
            if (itemAffectsTextWrap(item)) updateItemRunaround(item, nullptr, 1, 0, 0);
        }
    }
    // A contour cut to the box is cut again once it changed, as the tabs cut it.
    ShapeHandle now = heldContourOf(item, clipping);
    // The contour is fetched afresh because a rebuild may have replaced the handle in held.
    // Cropping works in the picture's points, so a runaround is brought from the page and put back
    // after, while a clipping path is cut as it stands.
    if (variant.cropped && changed && result == 0 && now && n.type != kContourFromClipping &&
        n.type != kContourTracedWithClipping) {
        if (!clipping) contourFromPage(*box, now);
        cropShapeToBoxOutline(now, *box);
        if (!clipping) {
            contourToPage(*box, now);
            discardRunaroundCache(*item);
            if (itemAffectsTextWrap(item)) updateItemRunaround(item, nullptr, 1, 0, 0);
        }
    }
    if (result != 0) {
        // The contour before the outset stays, held with no outset.
        ContourSpec kept = specOf(item, clipping);
        // The rest of the new set-up stays stored; there is no return to the old one. With the
        // outset at 0, a later outset on a traced type takes the reshape path of the planner.
        kept.values[0] = 0;
        if (clipping) setPictureClippingContour(*item, kept);
        else setItemRunaroundContour(*item, kept);
    }
    if (changed && notify) {
        // Read back from the item so that handlers see what was really kept, including an outset
        // set to 0 after a failure. It is a copy: what a handler writes into it is not stored.
        ContourSpec committed = specOf(item, clipping);
        raiseContourCommitted(item, &committed, clipping);
    }
    // A code returned directly goes before the shared one, which is then cleared so that it does
    // not leak into the next operation.
    if (result == 0) result = pictureOperationError();
    setPictureOperationError(0);
    return result;
}

// Must be paired with restoreClipSourceState: the former state is moved into saved, not copied,
// and lives there alone until it is put back.
void saveClipSourceState(bool clipping, ItemObject* item, ClipSourceState* clipSource, ClipSourceState* saved) {
    *saved = std::move(*clipSource);
    *clipSource = ClipSourceState{};
    // These three bits describe the previous item's picture and purpose, so they are dropped while
    // the other flags carry over.
    clipSource->flags = uint16_t(saved->flags & ~(kClipSourceAnalysed | kClipSourceTiff | kClipSourceClipping));
    if (clipping) clipSource->flags |= kClipSourceClipping;
    clipSource->cachedMask = clipping ? &cachedClippingMask() : &cachedRunaroundMask();
    // A prepare-only build fills in the facts about this box's picture that the validity check
    // reads; other items have no picture to analyse.
    if (asPictureBox(item)) buildPictureContour(item, uint16_t((clipping ? kBuildClipping : 0) | kBuildPrepareOnly), clipSource, nullptr, nullptr);
}

void restoreClipSourceState(ClipSourceState* clipSource, ClipSourceState* saved) {
    // What was gathered for this item is let go before the saved state is moved over it.
    resetClipPathState(true, clipSource);
    closeItemTiffPicture();
    *clipSource = std::move(*saved);
}

// Checks that need the item alone come first and may return at once. After saveClipSourceState
// there must be no early return, as the restore at the end has to be reached.
int16_t applyContourSpecToItem(ItemObject* item, ClipSourceState* clipSource, const ContourSpec& given, bool clipping,
                               bool force, bool redraw) {
    if (!item) item = currentItem();
    if (!item) return paramErr;
    ContourSpec setup = given;
    // These types have no traced contour of their own, so a reference left in the set-up is
    // ignored.
    if (setup.type <= kContourItemShape || setup.type == kContourFromClipping) setup.auxData[0] = 0;
    const uint8_t kind = item->kind, type = setup.type;
    const bool line = isLine(item);
    if (kind == kGroupKind || kind == 1) return paramErr;
    if (clipping && (kind == 3 || kind == 5 || line)) return paramErr;
    if (!clipping && (kind == 3 || kind == 5) && type > kContourItemShape) return paramErr;
    if (line && type != kContourNone && type != kContourItemShape && type != kContourLineShape) return paramErr;
    if (!line && type == kContourLineShape) return paramErr;
    if (clipping && (type == kContourFromClipping || type == kContourTracedWithClipping)) return paramErr;
    // The bound is inclusive and applies to each of the four values: 288.0 passes, one raw unit
    // more is refused.
    for (int i = 0; i < 4; ++i)
        if (setup.values[i] < -kOffsetLimit || setup.values[i] > kOffsetLimit) return paramErr;
    ClipSourceState saved;
    saveClipSourceState(clipping, item, clipSource, &saved);
    int16_t code = 0;
    // Checked after the save because the clip source describes this item only from then on.
    if (clipping && kind == kPictureBoxKind && !clippingSourceValid(asPictureBox(item), setup, *clipSource)) {
        code = paramErr;
    } else {
        const ContourSpec before = specOf(item, clipping);
        const ShapeHandle heldBefore = heldContourOf(item, clipping);
        // The area has to be measured before the pass, while the old path still stands.
        RegionRef wrapBefore = clipping ? clippingChangeArea(item) : RegionRef{};
        {
            // The inner block ends the switch of current item before the text is flowed again.
            CurrentItemSwitch current(item);
            code = regenerateItemContour(item, setup, clipping, force);
        }
        // Runs for a runaround set-up too: one just switched to follow the clipping path is flowed
        // with an empty former area.
        rewrapAfterClippingChange(item, &wrapBefore);
        // Covers the case where the call above returned early and left the area undisposed.
        disposeRegionRef(&wrapBefore);
        const ContourSpec after = specOf(item, clipping);
        // A new contour under the same set-up (a module's hand-edited one) is drawn too.
        if (!sameBytes(before, after) || heldContourOf(item, clipping) != heldBefore)
            redrawItem(nullptr, item, 2, redraw ? 1 : 0);
    }
    restoreClipSourceState(clipSource, &saved);
    return code;
}

namespace {
bool wrapFollowsClipping(ItemObject* item) {
    return asPictureBox(item) && itemRunaroundContour(*item).type == kContourFromClipping && itemAffectsTextWrap(item);
}
}  // namespace

RegionRef clippingChangeArea(ItemObject* item) { return wrapFollowsClipping(item) ? itemChangeArea(item) : RegionRef{}; }

void rewrapAfterClippingChange(ItemObject* item, RegionRef* before) {
    if (!wrapFollowsClipping(item)) return;
    // The old path has to go before the update, which would otherwise find the runaround made from
    // the former clipping path.
    dropRunaroundPath(item);
    updateItemRunaround(item, before, 0, 0, 0);
    disposeRegionRef(before);
}

bool shapeContoursClosed(ShapeHandle shape) {
    // A null or empty handle has no contour that could be open, so it passes.
    if (!shape || !*shape) return true;
    // The points decide, never the header's word for them: a module's shape may claim to
    // be stored closed. An empty contour holds nothing open.
    for (int c = 0; c < contourCount(shape); ++c) {
        const ShapeContour* contour = shapeContour(shape, int16_t(c));
        if (contourPointCount(contour) > 0 && !isContourClosed(contour)) return false;
    }
    return true;
}

// Arguments, open contours and the lock are checked before the undo step is opened, so these
// refusals never reach the undo stack.
int32_t setItemContourSpec(ItemObject* item, ContourSpec* setup, int32_t clipping, int32_t force, int32_t redraw) {
    ApiCall call;
    if (!item) return call.fail(4);
    if (!setup) return call.fail(5);
    const ShapeHandle contour = Handle::fromRef(setup->auxData[0]);
    // Types without a traced contour skip the test, since the reference is cleared for them later.
    if (setup->type > kContourItemShape && setup->type != kContourFromClipping && contour && HandleIsValid(contour) &&
        !shapeContoursClosed(contour))
        return call.fail(5);
    // An edit-locked item takes no contour: refused before anything changes, as the
    // item's own setters refuse it.
    if (item->editLock.locked() && item->lockBypassCount == 0) return call.fail(kApiLocked);
    int16_t code = 0;
    {
        // The discard flag has to be set inside this block, before the scope closes the step.
        // Failures other than a refusal keep the step, because the pass may already have stored a
        // set-up.
        UndoActionScope undo(kItemValuesUndoKind);
        UndoGroupScope group(kItemValuesUndoKind, 0, item);
        code = applyContourSpecToItem(item, &clipSourceState(), *setup, clipping != 0, force != 0, redraw != 0);
        // A refused set-up changed nothing: it leaves no step to undo.
        undo.discard = code == paramErr;
    }
    // Every failure becomes 12 here; the caller cannot tell a refusal from a lack of memory.
    if (code != 0) return call.fail(12);
    return 0;
}
