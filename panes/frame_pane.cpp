/*
 * Shows the frame or line settings of the current item and writes what the user changes to the
 * whole selection. A refresh fills the fields and remembers in shownText_, shownWidth and the two
 * colour members what it put on show; the apply methods compare with that memory, so an untouched
 * field writes nothing. Events come in through handleEvent, which sends a typed width, a
 * percentage, a style row or a colour row down its own path. The enabled state of the controls is
 * worked out last, from the locks of the current item, the colours on show and the selected style.
 */
#include "panes/frame_pane.h"

#include <vector>

#include "colour/colour_table_queries.h"
#include "colour/item_colour_commands.h"
#include "colour/item_colour_targets.h"
#include "colour/ui/colour_dialog_support.h"
#include "colour/ui/colour_popup_lists.h"
#include "document/item_notification.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "items/tracker_geometry.h"
#include "panes/item_pane.h"
#include "panes/pane_colour_rows.h"
#include "panes/line_style_pane.h"
#include "panes/ruler_coordinates.h"
#include "pictures/ui/frame_style_list.h"
#include "resources/resource_list.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "undo/box_contents.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kUndoItemValues = 8;
constexpr int32_t kUiRefresh = 1;
// Compared with the style code that frameCodeOfRow reports for a row, not with the row's own
// number.
constexpr int16_t kNoStyleRow = 255;
// With this colour the shade field is disabled while the second percentage stays open.
constexpr int16_t kPaperColour = 0;
// A row's mark 1: a solid style, which has no gaps.
constexpr uint8_t kSolidStyleMark = 1;
// The colour lists act on this hit as well as on kHitRowChosen; the style list acts on
// kHitRowChosen alone.
constexpr int32_t kHitRowPicked = 7;

// The percentage fields, their attribute and whether they belong to the gaps.
struct PercentField {
    int16_t item;
    // Zero marks the width, which is no percentage: the definition loop and applyField both pass
    // over such a row.
    int32_t attribute;
    bool gaps;
};
// The order matters. A row's index is also the index of its text in shownText_, and the first four
// rows must match the values array in refresh. The width stays last, at index 4, because the
// percentage loops stop before it.
constexpr PercentField kPercentFields[5] = {{kFrameShadeField, kShadeAttribute, false},
                                            {kGapShadeField, kShadeAttribute, true},
                                            {kFrameSecondField, kSecondShadeAttribute, false},
                                            {kGapSecondField, kSecondShadeAttribute, true},
                                            {kFrameWidthField, 0, false}};

// Frame and gaps share the same attribute numbers, so the flag alone decides which of the two
// colour sets is written.
void setValue(ItemObject* item, bool gaps, int32_t value, int32_t attribute) {
    if (gaps) setFrameGapColourValue(item, value, attribute);
    else setFrameColourValue(item, value, attribute);
}

}  // namespace

// The leading :: is needed: without it the name would find this member again and the call would
// never end.
int16_t FramePane::frameWidthProblem(const ItemObject* item, Fixed width) { return ::frameWidthProblem(item, width); }

// Goes by the row selected in the list, not by the item's stored style. With no row selected the
// answer is false, which disables the gap controls.
bool FramePane::styleHasGaps() const {
    const std::vector<int32_t> rows = DlgListSelectedRows(kFrameStyleList);
    return !rows.empty() && frameRowMark(kFrameStyleList, rows.front()) != kSolidStyleMark;
}

// The base class sees an event first and this pane acts on what it leaves. An entered value is the
// exception: it is handed to the base inside its own case, so that the pane's work follows
// whatever the base returns.
int32_t FramePane::handleEvent(DialogEvent& event) {
    if (event.code != kPaneEventValueEntered && ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineNumericItem(kFrameWidthField, 0, kMaxLineWidth, 108);
        for (int16_t list : {kFrameStyleList, kFrameColourList, kGapColourList}) DlgDefineItem(list, DlgItemKind::list);
        for (int16_t label : {kFrameColourLabel, kGapColourLabel, kFrameSecondLabel, kGapSecondLabel})
            DlgDefineItem(label, DlgItemKind::label);
        // The upper limit 0x10000 is 1.0 in 16.16 fixed point, or 100 %; half of it, 0x8000, is 50
        // %.
        for (const PercentField& f : kPercentFields)
            if (f.attribute) DlgDefineNumericItem(f.item, 0, 0x10000, 101);
        return 1;
    case kDlgEventSetUp:
        registerColourCellDrawer();
        // Makes the refresh on the next line fill the style list whatever document and item class
        // are remembered; the force of 1 is needed because refresh returns at once on zero.
        refillLists = 1;
        refresh(kRefreshCurrentItem, 1);
        return 1;
    case kDlgEventTitle:
        return describe(event);
    case kEventModuleHook:
        return kFramePaneHook;
    case kPaneEventValueEntered:
        ItemPropertySubPane::handleEvent(event);
        // A value typed for one item must not land on another: if the current item is no longer
        // the one shown, the entry is dropped and the event still counts as handled.
        if (!currentItem() || currentItem() != shownItem) return 1;
        if (event.item == kFrameWidthField) {
            // applyFrameWidth opens an undo action itself, so it is not wrapped in one as the
            // percentages are.
            applyFrameWidth();
        } else {
            applyValueInOwnAction([&] { applyField(event.item); });
        }
        return 1;
    case kDlgEventItemHit:
        break;
    default:
        return 0;
    }
    if (!currentItem()) return 0;
    // busy is set while the alert for a refused width is up; a row chosen then is not applied.
    if (event.item == kFrameStyleList && event.detail == kHitRowChosen && !busy) {
        applyStyleRow();
        return 1;
    }
    if ((event.item == kFrameColourList || event.item == kGapColourList) &&
        (event.detail == kHitRowPicked || event.detail == kHitRowChosen)) {
        const bool gaps = event.item == kGapColourList;
        const std::vector<int32_t> rows = DlgListSelectedRows(event.item);
        if (rows.empty()) return 1;
        // For the new-colour row an unchanged colour means that nothing was picked. For an
        // ordinary row it does not end the work: picking the colour already shown still goes on to
        // the items, where each one is compared separately.
        const bool newRow = listRowColourId(event.item, rows.front()) == kColourRowPortColour;
        int16_t colour = gaps ? gapColour : frameColour;
        const int16_t before = colour;
        chooseColourRow(event.item, rows.front(), gaps ? kFrameColourList : kGapColourList, true, colour);
        // The mixed row, and a new colour cancelled, leave every item's colours as they are.
        if (colour == kTargetColourMixed || (newRow && colour == before)) return 1;
        (gaps ? gapColour : frameColour) = colour;
        states();
        beginUndoAction(kUndoItemValues, 0);
        // applyFrameValues reads the colour from the list's selection, not from the member set
        // above. It also takes along the selected style row and any percentage edited but not yet
        // entered.
        forEachSelectedItem([&](ItemObject* item) { applyFrameValues(item); });
        endUndoAction();
        return 1;
    }
    // Other hits go on with applyField as the way to apply a value. For the width field it does
    // nothing, so a width is written only when it is entered or when a style row is chosen.
    return valueEditHit(event.detail, event.value, arrowUndoOpen_, [&] { applyField(event.item); });
}

void FramePane::applyField(int16_t field) {
    for (int i = 0; i < 5; ++i) {
        const PercentField& f = kPercentFields[i];
        if (f.item != field || !f.attribute) continue;
        // The text the pane showed, a blank field and a value beyond 100 % change nothing.
        if (DlgGetItemText(field) == shownText_[i]) return;
        const Fixed value = percentFieldValue(field);
        // Both ends are allowed: 0 and 0x10000 pass, 0x10001 does not.
        if (value == kBlankField || value < 0 || value > 0x10000) return;
        forEachSelectedItem([&](ItemObject* item) { setValue(item, f.gaps, value, f.attribute); });
        // Remembers the text just applied, so a second call with the same text stops at the
        // comparison above and writes nothing.
        shownText_[i] = DlgGetItemText(field);
        return;
    }
}

// Works in two passes, a trial that changes nothing and then the writing. True also covers the
// case of nothing to apply, so that applyStyleRow can carry on with the style.
bool FramePane::applyFrameWidth() {
    const Fixed width = typedFieldValue(kFrameWidthField, &shownText_[4]);
    if (width == kBlankField || width == shownWidth) return true;
    // The trial: every item must hold the frame before any takes it.
    int16_t problem = 0;
    forEachSelectedItem([&](ItemObject* item) {
        // The loop visits the whole selection, so the test keeps the first problem found and skips
        // the trial for the items after it.
        if (!problem) problem = frameWidthProblem(item, width);
    });
    if (problem) {
        // While busy is set refresh returns at once, so an update that arrives during the alert
        // cannot rewrite the fields.
        busy = 1;
        AlertFieldMessage(problem, dialogId(), kFrameWidthField);
        busy = 0;
        if (shownWidth == kBlankField) DlgSetItemText(kFrameWidthField, "");
        else DlgSetItemFixed(kFrameWidthField, shownWidth);
        // Read back from the field instead of being formatted here, because later comparisons need
        // the exact text the field now shows.
        shownText_[4] = DlgGetItemText(kFrameWidthField);
        return false;
    }
    int32_t refused = 0;
    beginUndoAction(kUndoItemValues, 0);
    forEachSelectedItem([&](ItemObject* item) {
        // Groups and lines take this route, which reports no result; only the boxes below can
        // refuse the width at this stage.
        if (item->kind == kItemGroup || hasLineShape(item)) {
            setLineWidthAndStyle(item, width, -1);
            return;
        }
        // A frozen box changes its outline: its document hears of it first.
        if (isItemFrozen(item)) notifyItemListenersOfChange(documentOfItem(item), item);
        // Keeps the first refusal and goes on, so the remaining items still get the width.
        if (const int32_t result = setItemFrameWidth(item, width); result && !refused) refused = result;
    });
    endUndoAction();
    if (refused) {
        // A box that refused the width keeps its own: the pane shows what the items hold.
        if (refused == kFrameTooWideMessage) {
            busy = 1;
            AlertFieldMessage(kFrameTooWideMessage, dialogId(), kFrameWidthField);
            busy = 0;
        }
        RequestUiUpdate(kUiRefresh);
        return false;
    }
    // Updated only once no item has refused, since a width equal to shownWidth counts as already
    // applied.
    shownWidth = width;
    shownText_[4] = DlgGetItemText(kFrameWidthField);
    RequestUiUpdate(kUiRefresh);
    return true;
}

void FramePane::applyStyleRow() {
    // A width typed and not yet entered goes first; a refused one stops the style too.
    if (!applyFrameWidth()) return;
    // Opened after the width's own action has ended, so a pending width and the style are two
    // separate undo actions.
    beginUndoAction(kUndoItemValues, 0);
    forEachSelectedItem([&](ItemObject* item) { applyFrameValues(item); });
    endUndoAction();
    // The new style may have gained or lost its gaps, which decides whether the gap controls are
    // enabled.
    states();
}

bool FramePane::applyFrameValues(ItemObject* item) {
    if (!item) return false;
    bool changed = false;
    // The style of the chosen row; 255 (no style) changes nothing.
    const std::vector<int32_t> rows = DlgListSelectedRows(kFrameStyleList);
    int16_t code = 0, kind = 0;
    if (!rows.empty() && frameCodeOfRow(kFrameStyleList, rows.front(), &code, &kind) == 0 && code != kNoStyleRow) {
        // A copy taken before the call; comparing it with the fields read afterwards shows whether
        // the item really took a different style.
        const FrameFields before = frameFieldsOf(*item);
        setItemLineStyle(item, code);
        const FrameFields after = frameFieldsOf(*item);
        changed |= after.lineStyleKind != before.lineStyleKind || after.lineStyleId != before.lineStyleId;
    }
    // Each colour, shade and second percentage the pane shows that differs from the item's;
    // a mixed colour, a blank field and a field still showing its text leave the item's.
    for (const bool gaps : {false, true}) {
        const int16_t colour = selectedPaneColour(gaps ? kGapColourList : kFrameColourList);
        // Read after the style has been set, so the comparisons below use what the item holds now.
        const FrameColourSet set = frameColourSet(item->geometry, gaps);
        const int16_t stored = gaps ? (set.none ? kTargetColourNone : set.colour) : frameTargetColour(set);
        if (colour != kTargetColourMixed && colour != stored) {
            beginUndoGroup(kUndoItemValues, 0, item);
            setValue(item, gaps, colour, kColourAttribute);
            endUndoGroup();
            changed = true;
        }
        // Each pass uses two of the four rows: 0 and 2 for the frame, 1 and 3 for the gaps.
        for (int i = 0; i < 4; ++i) {
            const PercentField& f = kPercentFields[i];
            if (f.gaps != gaps || DlgGetItemText(f.item) == shownText_[i]) continue;
            const Fixed value = percentFieldValue(f.item);
            const Fixed now = f.attribute == kShadeAttribute ? set.shade : set.secondShade;
            if (value == kBlankField || value < 0 || value > 0x10000 || value == now) continue;
            beginUndoGroup(kUndoItemValues, 0, item);
            setValue(item, gaps, value, f.attribute);
            endUndoGroup();
            changed = true;
        }
    }
    if (changed) RequestUiUpdate(kUiRefresh);
    return changed;
}

void FramePane::refresh(int16_t code, int16_t force) {
    // Only the low byte of force counts: 0x0001 refreshes, 0x0100 does not.
    if (code != kRefreshCurrentItem || !(force & 0xFF) || busy) return;
    ItemObject* item = currentItem();
    shownItem = item;
    if (!item) return;
    // The styles offered depend on the document and on the kind of item framed.
    const int32_t itemClass = frameItemClass(item);
    // Refilling is skipped while the same document and item class stay on show. Set-up and a
    // document change raise refillLists to force it.
    if (refillLists || listDocumentId != item->documentId || listItemClass != itemClass) {
        DlgListClear(kFrameStyleList);
        fillFrameStyleList(kFrameStyleList, item);
        listDocumentId = item->documentId;
        listItemClass = itemClass;
        refillLists = 0;
    }
    TargetColourValues frame, gaps;
    frame.colour = gaps.colour = kTargetColourNoValue;
    frame.shade = frame.secondShade = gaps.shade = gaps.secondShade = kTargetValueNoValue;
    forEachSelectedItem([&](ItemObject* member) {
        const FrameColourSet a = frameColourSet(member->geometry, false), b = frameColourSet(member->geometry, true);
        mergeTargetColours(&frame.colour, frameTargetColour(a), &frame.shade, a.shade, &frame.secondShade, a.secondShade,
                           nullptr, 0, nullptr, 0);
        mergeTargetColours(&gaps.colour, b.none ? kTargetColourNone : b.colour, &gaps.shade, b.shade, &gaps.secondShade,
                           b.secondShade, nullptr, 0, nullptr, 0);
    });
    // Width and style come from the current item alone, whereas colours and percentages are merged
    // over the selection.
    const FrameFields fields = frameFieldsOf(*item);
    shownWidth = fields.frameWidth;
    DlgSetItemFixed(kFrameWidthField, shownWidth);
    shownText_[4] = DlgGetItemText(kFrameWidthField);
    DlgListSelectRow(kFrameStyleList, frameStyleRowOf(kFrameStyleList, fields));
    frameColour = frame.colour;
    gapColour = gaps.colour;
    fillPaneColourList(kFrameColourList, true, frameColour);
    fillPaneColourList(kGapColourList, true, gapColour);
    const Fixed values[4] = {frame.shade, gaps.shade, frame.secondShade, gaps.secondShade};
    for (int i = 0; i < 4; ++i) {
        const Fixed v = values[i];
        // A mixed percentage is shown blank, and the apply methods read a blank field as no
        // change, so the items keep their differing values.
        showPercentField(kPercentFields[i].item, v == kTargetValueMixed || v == kTargetValueNoValue ? kBlankField : v);
        shownText_[i] = DlgGetItemText(kPercentFields[i].item);
    }
    states();
}

// Depends on frameColour, gapColour and the selected style row, so those must be up to date before
// the call.
void FramePane::states() {
    ItemObject* item = currentItem();
    const bool locked = !item || item->editLock.locked();
    const int32_t on = locked ? kItemDisabled : kItemEnabled;
    for (int16_t i : {kFrameWidthField, kFrameStyleList, kFrameColourLabel, kFrameColourList}) DlgSetItemState(i, on);
    // Replaces the state the loop just gave the width, because the move lock holds it too: an item
    // locked only against moving can change its colour but not its width.
    DlgSetItemState(kFrameWidthField, locked || (item && item->moveLock.locked()) ? kItemDisabled : kItemEnabled);
    auto follow = [&](int16_t field, bool off) { DlgSetItemState(field, locked || off ? kItemDisabled : kItemEnabled); };
    // No colour disables shade and second percentage alike; colour 0 disables the shade only.
    follow(kFrameShadeField, frameColour == kTargetColourNone || frameColour == kPaperColour);
    follow(kFrameSecondField, frameColour == kTargetColourNone);
    follow(kFrameSecondLabel, frameColour == kTargetColourNone);
    // The gaps exist only for a dash or stripe style.
    const bool noGaps = !styleHasGaps();
    for (int16_t i : {kGapColourLabel, kGapColourList}) follow(i, noGaps);
    follow(kGapShadeField, noGaps || gapColour == kTargetColourNone || gapColour == kPaperColour);
    follow(kGapSecondField, noGaps || gapColour == kTargetColourNone);
    follow(kGapSecondLabel, noGaps || gapColour == kTargetColourNone);
}
