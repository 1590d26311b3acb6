/*
 * Turns dialog events into changes of the current item's line and reads the item back into the
 * fields. handleEvent sets up the dialog and handles a typed width, a chosen style row or a chosen
 * arrowhead row; refresh brings the fields back in step. The two share shownWidth_, which tells an
 * edit from text the pane wrote itself, and refillLists with listDocumentId, which decide when the
 * style list is filled again.
 */
#include "panes/line_style_pane.h"

#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "pictures/ui/frame_style_list.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kUndoItemValues = 8;
constexpr int32_t kUiRefresh = 1;
// A style row whose code is this changes nothing.
constexpr int16_t kNoStyleRow = 255;

// The item whose locks hold a constrained member: its group.
ItemObject* lockHolder(ItemObject* item) {
    // The group's lock decides for a constrained member, so refresh can disable the fields of a
    // line whose own lock is open.
    return item && isInConstrainedGroup(item) && item->parent ? item->parent : item;
}

}  // namespace

int32_t frameStyleRowOf(int16_t list, const FrameFields& fields) {
    // A dash and a stripe may have the same id, so stripes are searched with the base added:
    // stripe 5 as 16005, dash 5 as 5.
    const int16_t wanted = int16_t(fields.lineStyleKind == kLineStyleStripe ? fields.lineStyleId + kStripeCommandBase
                                                                            : fields.lineStyleId);
    int32_t found = -1;
    for (int32_t r = 0; r < DlgListRowCount(list); ++r) {
        int16_t code = 0, kind = 0;
        if (frameCodeOfRow(list, r, &code, &kind) == 0 && code == wanted) found = r;
    }
    return found;
}

int32_t LineStylePane::handleEvent(DialogEvent& event) {
    // The base class sees other events first and may finish them. A typed width waits, because its
    // case calls the base itself and goes on whatever it answers.
    if (event.code != kPaneEventValueEntered && ItemPropertySubPane::handleEvent(event)) return 1;
    ItemObject* item = currentItem();
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(kLineStyleLabel, DlgItemKind::label);
        DlgDefineNumericItem(kLineWidthField, 0, kMaxLineWidth, 108);
        DlgDefineItem(kLineStyleList, DlgItemKind::list);
        DlgDefineItem(kArrowheadList, DlgItemKind::list);
        return 1;
    case kDlgEventSetUp:
        // Row numbers double as arrowhead numbers: choosing row 3 passes 3 to setLineArrowheads,
        // so the order of these rows must not change.
        for (int16_t i = 0; i < kArrowStyleCount; ++i) {
            int32_t row = -1;
            DlgListAddRow(kArrowheadList, kDlgRowEnd, &row);
            DlgListSetRowText(kArrowheadList, row, std::to_string(i));
        }
        // Makes the refresh below fill the style list; its force of 1 is needed because refresh
        // returns at once on 0.
        refillLists = 1;
        refresh(kRefreshCurrentItem, 1);
        return 1;
    case kDlgEventTitle:
        return describe(event);
    case kEventModuleHook:
        return kLineStylePaneHook;
    case kPaneEventValueEntered: {
        ItemPropertySubPane::handleEvent(event);
        if (!item || event.item != kLineWidthField) return 1;
        // The text the pane showed is no change; a blank or refused value neither.
        const Fixed width = typedFieldValue(kLineWidthField, &shownWidth_);
        if (width == kBlankField || width == frameFieldsOf(*item).frameWidth) return 1;
        beginUndoAction(kUndoItemValues, 0);
        setLineWidthAndStyle(item, width, -1);
        endUndoAction();
        RequestUiUpdate(kUiRefresh);
        refresh(kRefreshCurrentItem, 1);
        return 1;
    }
    case kDlgEventItemHit:
        if (!item || event.detail != kHitRowChosen) return 0;
        if (event.item == kLineStyleList) {
            const std::vector<int32_t> rows = DlgListSelectedRows(kLineStyleList);
            int16_t code = 0, kind = 0;
            if (rows.empty() || frameCodeOfRow(kLineStyleList, rows.front(), &code, &kind) != 0) return 1;
            if (code == kNoStyleRow) return 1;
            RequestUiUpdate(kUiRefresh);
            setCurrentLineStyle(code);
            refresh(kRefreshCurrentItem, 1);
            return 1;
        }
        if (event.item == kArrowheadList) {
            const std::vector<int32_t> rows = DlgListSelectedRows(kArrowheadList);
            if (rows.empty()) return 1;
            // The rows name the arrowheads as the line is seen: a line drawn backwards stores
            // them mirrored, and a group gives them to its members.
            const int32_t row = rows.front();
            if (row < 0 || row >= kArrowStyleCount || row == lineArrowheadIndex(item)) return 1;
            beginUndoAction(kUndoItemValues, 0);
            beginUndoGroup(kUndoItemValues, 0, item);
            setLineArrowheads(item, int16_t(row));
            item->frameCache.clearFrameDrawing();
            item->invalidateItem(kInvalidateAll);
            endUndoGroup();
            endUndoAction();
            RequestUiUpdate(kUiRefresh);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void LineStylePane::refresh(int16_t code, int16_t force) {
    // The low byte of force decides: 1 refreshes, 0x100 does not.
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    ItemObject* item = currentItem();
    // Recorded even when null, so that shownItem does not go on naming the previous item.
    shownItem = item;
    if (!item) return;
    ItemObject* holder = lockHolder(item);
    const bool locked = holder->editLock.locked();
    const FrameFields fields = frameFieldsOf(*item);
    DlgSetItemState(kArrowheadList, locked ? kItemDisabled : kItemEnabled);
    const int16_t arrows = lineArrowheadIndex(item);
    DlgListSelectRow(kArrowheadList, arrows < kArrowStyleCount ? arrows : -1);
    // The list must be filled before the row is selected below, since frameStyleRowOf searches the
    // rows it holds.
    if (refillLists || listDocumentId != item->documentId) {
        DlgListClear(kLineStyleList);
        fillFrameStyleList(kLineStyleList, item);
        listDocumentId = item->documentId;
        refillLists = 0;
    }
    DlgSetItemState(kLineStyleList, locked ? kItemDisabled : kItemEnabled);
    DlgSetItemState(kLineWidthField, locked ? kItemDisabled : kItemEnabled);
    DlgListSelectRow(kLineStyleList, frameStyleRowOf(kLineStyleList, fields));
    if (fields.frameWidth == 0) DlgSetItemText(kLineWidthField, "");
    else DlgSetItemFixed(kLineWidthField, fields.frameWidth);
    // Read back after the field has formatted the value, so the next entry is compared with the
    // text really on display; for a zero width that is the blank.
    shownWidth_ = DlgGetItemText(kLineWidthField);
}
