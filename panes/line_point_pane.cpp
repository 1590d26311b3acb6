/*
 * Shows the current line in four numeric fields whose meaning depends on a mode, and writes typed
 * changes back. The slot table maps field and mode to an entry in the array of line values. One
 * function, applyLineValues, serves both ways: refresh calls it to fill the array for display,
 * commit to apply what was typed. Refresh records the shown item and field texts, and commit
 * depends on both to tell real edits from untouched fields.
 */
#include "panes/line_point_pane.h"

#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "document/current_document.h"
#include "view/layout_content_control.h"

namespace {

// Lines reach a little further than boxes: about 4,000 points either way.
constexpr Fixed kLineFieldMinimum = static_cast<Fixed>(0xF0600FA0), kLineFieldMaximum = 0x0FA00000;

void showFields(bool shown) {
    for (int16_t item : kLineFields) showPaneItem(item, shown);
}

}  // namespace

// An item with an anchor number uses mode 1 whatever the list says, without changing the stored
// choice. Refresh and commit must both ask here, or typed numbers would be applied under another
// meaning than they were shown with.
int16_t LinePointPane::modeFor(const ItemObject* item) const {
    return item && item->anchorNumber != 0 ? int16_t{1} : mode;
}

int32_t LinePointPane::handleEvent(DialogEvent& event) {
    // The base takes the shared pane events first; it answers 0 for the ones handled below.
    if (ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        for (int16_t i = 0; i < 4; ++i) DlgDefineNumericItem(kLineFields[i], kLineFieldMinimum, kLineFieldMaximum, 115);
        DlgDefineItem(kLineModeList, DlgItemKind::popup);
        return 1;
    case kDlgEventSetUp:
        // The fields stay hidden until a refresh finds a line or a pointer position to show.
        showFields(false);
        return 1;
    case kDlgEventItemHit:
        // A new mode from the list: the pane shows the line again in it.
        if (event.item == kLineModeList && event.detail == kHitRowChosen) {
            const int32_t row = DlgGetItemValue(kLineModeList);
            if (row >= 0 && row < kLineModeCount) mode = static_cast<int16_t>(row);
            // Force must be 1, as refresh returns at once for 0 and the fields would keep the old
            // mode's numbers.
            refresh(kRefreshCurrentItem, 1);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void LinePointPane::refresh(int16_t code, int16_t force) {
    // Without force the user is typing into the layout and its item is unchanged.
    if ((force & 0xFF) == 0) return;
    const int16_t folded = foldRefreshCode(code);
    // For codes other than -2 the item is null, and so is shownItem, which keeps commit from
    // applying pointer positions to an item.
    ItemObject* item = folded == kRefreshCurrentItem ? currentItem() : nullptr;
    shownItem = item;
    if (!item || !isLineShapeCode(item->shapeCode & kShapeCodeMask)) {
        showFields(false);
        if (folded >= kRefreshPointerV && folded <= kRefreshPointer) {
            // The pointer in the first point's fields: code 8 without the horizontal
            // value, 9 without the vertical one.
            const FixedPoint at = storedToUserPoint(currentDocument(), pointerPosition);
            for (int16_t i : {0, 1}) showPaneItem(kLineFields[i], true);
            if (folded == kRefreshPointerV) DlgSetItemText(kLineFields[0], "");
            else DlgSetItemFixed(kLineFields[0], at.h);
            if (folded == kRefreshPointerH) DlgSetItemText(kLineFields[1], "");
            else DlgSetItemFixed(kLineFields[1], at.v);
            for (int16_t i : {0, 1}) shownText_[i] = DlgGetItemText(kLineFields[i]);
        }
        return;
    }
    const int16_t m = modeFor(item);
    Fixed values[kLineValueCount] = {};
    uint8_t changed[4] = {};
    applyLineValues(item, m, nullptr, false, values, changed);
    // Enables all four fields again, including any disabled for the previous item or mode; the
    // held ones are disabled at the end of the loop.
    showFields(true);
    for (int16_t i = 0; i < 4; ++i) {
        const LineSlot& slot = lineSlot(m, i);
        const bool angle = slot.value == kLineAngle;
        // The same field can hold an angle in one mode and a length or position in another, so its
        // limits are set before its value. They also govern what typedFieldValue accepts later.
        DlgSetItemFixedRange(kLineFields[i], angle ? -360 * kFixedOne : kLineFieldMinimum,
                             angle ? 360 * kFixedOne : kLineFieldMaximum);
        // Values are indexed by the slot's entry and not by the field number.
        DlgSetItemFixed(kLineFields[i], values[slot.value]);
        // Read back from the field and not formatted here, so commit compares against exactly what
        // the field displays.
        shownText_[i] = DlgGetItemText(kLineFields[i]);
        if (lineValueHeld(item, m, i)) DlgSetItemState(kLineFields[i], kItemDisabled);
    }
}

void LinePointPane::commit() {
    ItemObject* item = currentItem();
    // The item must be the very one last refreshed, and members of constrained groups are not
    // changed from here.
    if (!item || item != shownItem || isInConstrainedGroup(item)) return;
    Fixed shown[4];
    for (int16_t i = 0; i < 4; ++i) {
        // Untouched, unreadable and out-of-range fields come back as the blank value. If only the
        // second field was edited, shown holds a number at index 1 and blanks elsewhere.
        shown[i] = typedFieldValue(kLineFields[i], &shownText_[i]);
    }
    Fixed values[kLineValueCount] = {};
    uint8_t changed[4] = {};
    applyLineValues(item, modeFor(item), shown, true, values, changed);
}
