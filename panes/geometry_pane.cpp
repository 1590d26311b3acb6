#include "panes/geometry_pane.h"

#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/tracker_geometry.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"

namespace {

// Each field with its number format and limits.
struct GeometryField {
    int16_t item, format;
    Fixed minimum, maximum;
};
const GeometryField kFields[] = {
    {kGeometryX, 115, -kGeometryLimit, kGeometryLimit},
    {kGeometryY, 116, -kGeometryLimit, kGeometryLimit},
    {kGeometryWidth, 115, 0, kGeometryLimit},
    {kGeometryHeight, 116, 0, kGeometryLimit},
    {kGeometryAngle, 105, -360 * kFixedOne, 360 * kFixedOne},
    {kGeometryColumns, 100, kFixedOne, 30 * kFixedOne},
    {kGeometryRadius, 115, 0, 144 * kFixedOne},
};
constexpr int16_t kAngleLabel = 12;

// Shows (enabled) or hides a field with its label.
void showField(int16_t item, bool shown) {
    showPaneItem(item, shown);
    showPaneItem(static_cast<int16_t>(item == kGeometryAngle ? kAngleLabel : item + 1), shown);
}
void lockField(int16_t item, bool locked) {
    if (locked) DlgSetItemState(item, kItemDisabled);
}

}  // namespace

int32_t GeometryPane::handleEvent(DialogEvent& event) {
    if (ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        for (const GeometryField& f : kFields) {
            DlgDefineNumericItem(f.item, f.minimum, f.maximum, f.format);
            DlgDefineItem(static_cast<int16_t>(f.item == kGeometryAngle ? kAngleLabel : f.item + 1), DlgItemKind::label);
        }
        return 1;
    case kDlgEventSetUp:
        for (const GeometryField& f : kFields) showField(f.item, false);
        DlgSetItemFixed(kGeometryColumns, kFixedOne);
        return 1;
    default:
        return 0;
    }
}

void GeometryPane::refresh(int16_t code, int16_t force) {
    // Without force the user is typing into the layout and its item is unchanged: what
    // was typed stays. Code 6 is the picture pane's own.
    if ((force & 0xFF) == 0 || code == 6) return;
    // The pointer positions and the default items are shown by the creation tools' panes.
    ItemObject* item = code == kRefreshCurrentItem ? currentItem() : nullptr;
    shownItem = item;
    if (!item) {
        for (const GeometryField& f : kFields) showField(f.item, false);
        return;
    }
    const GeometryValues v = itemGeometryValues(item);
    const bool anchored = item->anchorNumber != 0;
    const bool textBox = item->kind == kItemTextBox && !hasLineShape(item);
    const uint16_t shape = item->shapeCode & kShapeCodeMask;
    const bool radius = item->kind == kItemPictureBox && shape >= 5 && shape <= 8;
    showField(kGeometryX, !anchored);
    showField(kGeometryY, !anchored);
    showField(kGeometryWidth, true);
    showField(kGeometryHeight, true);
    showField(kGeometryAngle, !(anchored && item->kind == kItemGroup));
    showField(kGeometryColumns, textBox);
    showField(kGeometryRadius, radius);
    lockField(kGeometryX, item->moveLock.locked());
    lockField(kGeometryY, item->moveLock.locked());
    lockField(kGeometryWidth, item->resizeLock.locked());
    lockField(kGeometryHeight, item->resizeLock.locked());
    lockField(kGeometryAngle, item->editLock.locked() || item->moveLock.locked());
    lockField(kGeometryColumns, item->editLock.locked());
    lockField(kGeometryRadius, item->editLock.locked());
    DlgSetItemFixed(kGeometryX, v.x);
    DlgSetItemFixed(kGeometryY, v.y);
    DlgSetItemFixed(kGeometryWidth, v.width);
    DlgSetItemFixed(kGeometryHeight, v.height);
    DlgSetItemFixed(kGeometryAngle, v.angle);
    DlgSetItemFixed(kGeometryColumns, v.columns * kFixedOne);
    DlgSetItemFixed(kGeometryRadius, v.cornerRadius);
    for (const GeometryField& f : kFields) shownText_[f.item] = DlgGetItemText(f.item);
    // The width and height cannot go below the item's minimum.
    Fixed minWidth = 0, minHeight = 0;
    minimumItemSize(item, v.columns, &minWidth, &minHeight);
    DlgSetItemFixedRange(kGeometryWidth, minWidth, kGeometryLimit);
    DlgSetItemFixedRange(kGeometryHeight, minHeight, kGeometryLimit);
    if (textBox) DlgSetItemFixedRange(kGeometryColumns, kFixedOne, maxColumnsForWidth(item) * kFixedOne);
}

void GeometryPane::commit() {
    ItemObject* item = currentItem();
    if (!item || item != shownItem) return;
    GeometryValues v = blankGeometryValues();
    // Positions and sizes beyond the fields' limits go on to be refused with the range
    // alert, not dropped without a word.
    if (item->anchorNumber == 0) {
        v.x = typedValue(kGeometryX, true);
        v.y = typedValue(kGeometryY, true);
    }
    v.width = typedValue(kGeometryWidth, true);
    v.height = typedValue(kGeometryHeight, true);
    v.angle = typedValue(kGeometryAngle);
    if (!(DlgGetItemState(kGeometryRadius) & kItemHidden)) v.cornerRadius = typedValue(kGeometryRadius);
    if (!(DlgGetItemState(kGeometryColumns) & kItemHidden)) {
        const Fixed columns = typedValue(kGeometryColumns);
        v.columns = columns == kBlankField ? 0 : static_cast<int16_t>(columns >> 16);
    }
    applyGeometryValues(item, v);
}

Fixed GeometryPane::typedValue(int16_t item, bool beyondLimits) const {
    const auto shown = shownText_.find(item);
    return typedFieldValue(item, shown != shownText_.end() ? &shown->second : nullptr, beyondLimits);
}

void GeometryPane::focus(int16_t mode) {
    if (mode != 1) return;
    const int16_t first = DlgGetItemState(kGeometryX) & kItemHidden ? kGeometryWidth : kGeometryX;
    DlgSelectItemText(first, 0, 255);
}
