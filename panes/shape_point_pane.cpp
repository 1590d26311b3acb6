/*
 * Shows the kind, position and handles of the selected points of the current item's outline, and
 * applies clicks and typed values to those points. refresh reads a summary of the selection into
 * the dialog and remembers the item and the text of the value fields; pointValueEntered relies on
 * both to tell whether an entry still belongs to the current item and what it changes. Edits need
 * a view that is editing the item's points and run inside an undo group. Afterwards the pane is
 * refreshed from the item, so it shows what the item really holds and not what was typed.
 */
#include "panes/shape_point_pane.h"

#include <cstring>

#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "document/view_registry.h"
#include "geometry/fixed_values.h"
#include "geometry/shape_handle.h"
#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "items/tracked_item_state.h"
#include "items/tracker_geometry.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"
#include "view/selection_marks.h"

// Set at the pane's title event and emptied at its close event, so it is to be used only between
// the two.
Handle shapePointPaneResourceContext;

namespace {

// These are the ranges at set-up. For the position fields refresh replaces them with limits that
// depend on the spread, except for items it leaves out.
constexpr Fixed kFieldReach = 3456 * kFixedOne, kAngleReach = 360 * kFixedOne;
// The fields in the order of the point values.
constexpr int16_t kValueFields[kPointValueCount] = {kPointXField, kPointYField, kAngleBeforeField,
                                                    kLengthBeforeField, kAngleAfterField, kLengthAfterField};
// Runs parallel to kValueFields: one index names the same value in both tables, in the summary's
// values and same arrays and in shownText_, so their order must change together.
constexpr int16_t kValueCodes[kPointValueCount] = {kSetPointX, kSetPointY, kSetAngleBefore,
                                                   kSetLengthBefore, kSetAngleAfter, kSetLengthAfter};
// The radios' kind codes, items 1 to 5.
constexpr uint8_t kRadioKinds[5] = {4, 2, 0, kPointKindCodeStraight, kPointKindCodeCurved};
// The items a view that may edit the item's points enables.
constexpr int16_t kEditableItems[] = {1, 2, 3, 6, 7, 8, 9, 10, 12, 13, 14, 16, 17};

// Answers -1 for an item that is not a value field; the result has to be tested before it is used
// as an index.
int valueIndexOf(int16_t field) {
    for (int i = 0; i < kPointValueCount; ++i)
        if (kValueFields[i] == field) return i;
    return -1;
}

// The item the view edits points of may be shown, its points moved: a view editing paths
// and an item with a free outline.
bool ViewEditsItemPoints(const LayoutView* view, const ItemObject* item) {
    return item && EditedShapeOfItem(view, item, nullptr);
}

// A copy of the item's outline, to put back when a typed value is refused.
struct OutlineSnapshot {
    // The copy belongs to the snapshot, while shape remains the item's own handle. When copying
    // fails, saved stays empty and restore can put back only the outline array.
    explicit OutlineSnapshot(const ItemObject* item) : shape(itemShapeHandle(*item)) {
        if (shape && *shape && HandleDuplicateInto(shape, &saved) != noErr) saved = Handle{};
        std::memcpy(outline, item->outline, sizeof outline);
    }
    ~OutlineSnapshot() {
        if (saved) HandleDispose(saved);
    }
    // Writes into the handle taken at construction, so the edit in between must have kept the item
    // on that same handle.
    void restore(ItemObject* item) const {
        if (saved && shape && *shape) copyShapeData(saved, shape);
        std::memcpy(item->outline, outline, sizeof outline);
    }
    ShapeHandle shape;
    Handle saved;
    int32_t outline[5];
};

}  // namespace

// The front view wins even when it shows another layout; ViewEditsItemPoints then decides whether
// it may edit this item. The answer can be null.
LayoutView* pointEditingView(const ItemObject* item) {
    if (LayoutView* front = frontLayoutView()) return front;
    return item ? layoutViewOfDocument(documentForItem(item)) : nullptr;
}

int32_t ShapePointPane::handleEvent(DialogEvent& event) {
    // A value entered is the pane's own; the base notes activation from it.
    if (event.code == kPaneEventValueEntered) {
        ItemPropertySubPane::handleEvent(event);
        return pointValueEntered(event.item);
    }
    // The base sees every other event first, and one that it handles goes no further.
    if (ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventTitle:
        describe(event);
        shapePointPaneResourceContext = resourceContext();
        return 1;
    case kDlgEventBeforeSetUp:
        return 1;
    case kDlgEventDefineItems:
        for (int16_t radio = kPointSymmetricRadio; radio <= kSegmentCurvedRadio; ++radio)
            DlgDefineItem(radio, DlgItemKind::checkBox);
        for (int16_t label : {6, 8, 10, 12, 14, 16}) DlgDefineItem(label, DlgItemKind::label);
        DlgDefineNumericItem(kPointXField, -kFieldReach, kFieldReach, 115);
        DlgDefineNumericItem(kPointYField, -kFieldReach, kFieldReach, 116);
        DlgDefineNumericItem(kAngleBeforeField, -kAngleReach, kAngleReach, 105);
        DlgDefineNumericItem(kLengthBeforeField, -kFieldReach, kFieldReach, 115);
        DlgDefineNumericItem(kAngleAfterField, -kAngleReach, kAngleReach, 105);
        DlgDefineNumericItem(kLengthAfterField, -kFieldReach, kFieldReach, 115);
        return 1;
    case kDlgEventSetUp:
        return 1;
    case kDlgEventItemHit:
        return event.detail == kHitClick ? pointKindHit(event.item) : 0;
    case kDlgEventClose:
        shapePointPaneResourceContext = Handle{};
        return 0;
    default:
        return 0;
    }
}

int32_t ShapePointPane::pointKindHit(int16_t item) {
    // The range test must come first, because the item number less one indexes kRadioKinds below.
    if (item < kPointSymmetricRadio || item > kSegmentCurvedRadio) return 0;
    // Only a radio that is fully on has nothing to do. A mixed one holds 2 and goes on, so
    // clicking it gives all selected points that kind.
    if (DlgGetItemValue(item) == 1) return 1;
    ItemObject* shown = currentItem();
    LayoutView* view = pointEditingView(shown);
    if (!ViewEditsItemPoints(view, shown)) return 1;
    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, shown);
    const bool changed = setSelectedPointsKind(view, shown, kRadioKinds[item - 1]);
    endUndoGroup();
    // The flag must be set before the scope closes, so that a click that changed no point leaves
    // no undo step.
    undo.discard = !changed;
    undo.close();
    if (changed) {
        redrawItem(shown, 2, nullptr, 1, 0, 0, 1);
        RequestUiUpdate(1);
    }
    // Runs even when nothing changed, so that the radios show the points' real kinds again after
    // the click.
    refresh(kRefreshCurrentItem, 1);
    return 1;
}

void ShapePointPane::refresh(int16_t code, int16_t force) {
    if (code != kRefreshCurrentItem && code != kRefreshDefaultItem) return;
    ItemObject* item = currentItem();
    if (item && code == kRefreshDefaultItem) item = prototypeOfKind(prototypeItems(), item->kind);
    if (!item) return;
    // pointValueEntered compares this with the current item. While a prototype is shown in place
    // of the current item, a typed value is therefore ignored.
    shownItem = item;
    const int16_t focused = DlgFocusItem();
    LayoutView* view = pointEditingView(item);
    selectedPointsSummary(view, item, &shown_);
    const uint16_t flags = shown_.flags;
    // No point selected (whatever else the summary says): the fields stay as they are.
    if (!(flags & (kSummaryOnePoint | kSummarySeveralPoints))) return;
    // The point kinds: one kind present sets its radio, several show each present one mixed.
    const uint16_t kinds = flags & kPointKindBits;
    // Comparing the whole masked value makes single false as soon as two kinds are present: with
    // symmetric and corner points both radios get 2 and the smooth one 0.
    const bool single = kinds == kPointKindSymmetric || kinds == kPointKindSmooth || kinds == kPointKindCorner;
    constexpr uint16_t kRadioKindBits[3] = {kPointKindSymmetric, kPointKindSmooth, kPointKindCorner};
    for (int i = 0; i < 3; ++i) {
        const bool present = kinds & kRadioKindBits[i];
        DlgSetItemValue(int16_t(kPointSymmetricRadio + i), present ? (single ? 1 : 2) : 0);
    }
    // The segments: none selected (or one point) leaves both off and disabled.
    if ((flags & kSummaryOnePoint) || !(flags & kSummarySegment)) {
        for (int16_t radio : {kSegmentStraightRadio, kSegmentCurvedRadio}) {
            DlgSetItemValue(radio, 0);
            DlgSetItemState(radio, kItemDisabled);
        }
    } else {
        const uint16_t segments = flags & (kSummaryStraightSegment | kSummaryCurvedSegment);
        const bool both = segments == (kSummaryStraightSegment | kSummaryCurvedSegment);
        DlgSetItemState(kSegmentStraightRadio, kItemEnabled);
        DlgSetItemState(kSegmentCurvedRadio, kItemEnabled);
        DlgSetItemValue(kSegmentStraightRadio, both ? 2 : segments == kSummaryStraightSegment ? 1 : 0);
        DlgSetItemValue(kSegmentCurvedRadio, both ? 2 : segments == kSummaryCurvedSegment ? 1 : 0);
    }
    // The position fields reach as far as the spread of the item's topmost group does.
    if (!(item->firstFlags & 0x20)) {
        // The ranges are relative to the zero point, as the shown values are. When the rulers
        // measure pages, that is the zero point of the first page, brought into spread coordinates
        // by adding the pasteboard.
        const ItemObject* top = topmostParent(item);
        const RulerFrame frame = rulerFrameOf(documentForItem(item));
        FixedRect spread{};
        if (top->spreadLink) ItemGetBounds(top->spreadLink, &spread);
        const FixedPoint zero = frame.spreadCoordinates
                                    ? frame.spreadZero
                                    : FixedPoint{saturateToFixed(int64_t{frame.pageZero.v} + frame.pasteboardHeight),
                                                 saturateToFixed(int64_t{frame.pageZero.h} + frame.pasteboardWidth)};
        const bool anchored = item->anchorNumber != 0;
        constexpr Fixed kReachBeyond = 3446 * kFixedOne, kEdge = 10 * kFixedOne;
        // With the zero point at 100 and the spread's right edge at 1300, x may run from -100 -
        // 3446 = -3546 to 1300 - 100 - 10 = 1190. An item with an anchor number starts at 0
        // instead.
        DlgSetItemFixedRange(kPointXField, anchored ? 0 : saturateToFixed(-int64_t{zero.h} - kReachBeyond),
                             saturateToFixed(int64_t{spread.right} - zero.h - kEdge));
        DlgSetItemFixedRange(kPointYField, anchored ? 0 : saturateToFixed(-int64_t{zero.v} - kReachBeyond),
                             saturateToFixed(int64_t{spread.bottom} - zero.v - kEdge));
    }
    for (int i = 0; i < kPointValueCount; ++i) {
        const int16_t field = kValueFields[i];
        // Without force the field being typed in is left alone, and so is its remembered text, so
        // an unfinished entry is neither overwritten nor taken for the shown value.
        if (!(force & 0xFF) && field == focused) continue;
        // A value on which the selected points disagree is shown as an empty field.
        if (shown_.same[i]) DlgSetItemFixed(field, shown_.values[i]);
        else DlgSetItemText(field, "");
        // The text is read back from the field, not built from the value, so that a later entry is
        // compared with exactly what the dialog displayed.
        shownText_[i] = DlgGetItemText(field);
        DlgSelectItemText(field, 0, -1);
    }
    // Must come before the two tests below: it enables both angle fields whenever editing is
    // allowed and would undo their disabling.
    pointPaneStates(view);
    // A handle of length 0 has no angle to type.
    if (shown_.values[kPointLengthBefore] == 0 && shown_.same[kPointLengthBefore])
        DlgSetItemState(kAngleBeforeField, kItemDisabled);
    if (shown_.values[kPointLengthAfter] == 0 && shown_.same[kPointLengthAfter])
        DlgSetItemState(kAngleAfterField, kItemDisabled);
}

// The segment radios, items 4 and 5, are missing from kEditableItems on purpose of order: refresh
// has already set their state from the selection, so here they are only ever disabled.
void ShapePointPane::pointPaneStates(const LayoutView* view) {
    const bool allowed = ViewEditsItemPoints(view, shownItem);
    for (int16_t item : kEditableItems) DlgSetItemState(item, allowed ? kItemEnabled : kItemDisabled);
    if (!allowed)
        for (int16_t item : {kSegmentStraightRadio, kSegmentCurvedRadio, kAngleBeforeField, kAngleAfterField})
            DlgSetItemState(item, kItemDisabled);
    else {
        DlgSetItemState(kAngleBeforeField, kItemEnabled);
        DlgSetItemState(kAngleAfterField, kItemEnabled);
    }
}

// Answers 0 on every path, whether the value was applied, refused or ignored; the outcome shows
// only in the item and the refreshed fields.
int32_t ShapePointPane::pointValueEntered(int16_t field) {
    const int index = valueIndexOf(field);
    ItemObject* item = currentItem();
    // The remembered text belongs to the item last shown. If another item has become current
    // since, the entry must not reach it.
    if (index < 0 || !item || item != shownItem) return 0;
    const Fixed value = typedFieldValue(field, &shownText_[index]);
    if (value == kBlankField) return 0;
    LayoutView* view = pointEditingView(item);
    if (!ViewEditsItemPoints(view, item)) return 0;
    // Has to be taken before the first edit, since restore can only put back what the outline held
    // at this moment.
    const OutlineSnapshot before(item);
    // Announced before the outline is touched. The call with 1 further down follows on both
    // outcomes, with a last argument of 1 only when the value was kept.
    notifyItemChange(item, 2, 0);
    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, item);
    const int16_t code = kValueCodes[index];
    // Only the coordinate setter reports a refusal itself; a bad angle or length is caught by the
    // limit check after the edit.
    bool kept = true;
    switch (code) {
    case kSetPointX:
    case kSetPointY: kept = setSelectedPointsCoordinate(view, code, item, value); break;
    case kSetAngleBefore:
    case kSetAngleAfter: setSelectedHandleAngles(view, code, item, value); break;
    default: setSelectedHandleLengths(view, code, item, value); break;
    }
    // The group ends before the limits are checked, so that the step is complete if it has to be
    // reverted.
    endUndoGroup();
    // The item's limits: a refused value is taken back and recorded nowhere.
    // An outline whose points all met is no outline any more: the value is refused too.
    if (!kept || checkChangedItemLimits(item, 3) != kTrackAccepted) {
        // The step just recorded takes the whole change back (the item's bounds with its
        // outline); undo puts a copy of the item in its place, which stays current. Inside
        // someone else's action only the outline can be put back.
        if (undo.opened()) {
            // Reverting replaces the item object, so its ids are saved first and the old pointer
            // is not used afterwards. The lookup may find nothing, which is why item is tested
            // again below.
            const int32_t documentId = item->documentId, itemId = item->itemId;
            // The step has to be closed before it can be reverted as the pending one.
            undo.close();
            revertPendingUndo();
            item = itemById(documentId, itemId);
            if (item && currentItem() != item) storeCurrentItem(item);
        } else {
            // No undo has run here, so the item pointer still holds. The edit is taken back by
            // hand, and the item is marked dirty because its outline was written twice.
            before.restore(item);
            markItemStateDirty(item, 0x8080);
            undo.discard = true;
            undo.close();
        }
        if (item) notifyItemChange(item, 1, 0);
        // Force is needed because the refused text may stand in the focused field, which an
        // ordinary refresh would leave as typed.
        refresh(kRefreshCurrentItem, 1);
        return 0;
    }
    undo.close();
    notifyItemChange(item, 1, 1);
    redrawItem(item, 2, nullptr, 1, 0, 0, 1);
    RequestUiUpdate(1);
    if (view) invalidateSelectionMarks(*view, item, false);
    refreshItemPane(kRefreshCurrentItem, 0);
    // Forced, so that the focused field too shows the value the item now holds and its remembered
    // text is renewed for the next entry.
    refresh(kRefreshCurrentItem, 1);
    return 0;
}
