/*
 * Shows the geometry of the current item, or the pointer's position when a refresh code asks for
 * that, and hands edited values back on commit. A refresh first decides which fields are visible,
 * then applies the locks, then fills in the values and remembers their texts, and lastly narrows
 * the ranges to the item. Commit reads each field against its remembered text and passes the set
 * to applyGeometryValues. The alignment radios of an anchored item do not wait for commit: a click
 * changes the item at once, with its own undo step.
 */
#include "panes/geometry_pane.h"

#include "items/current_item.h"
#include "items/anchored_items.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "items/tracker_geometry.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "document/current_document.h"
#include "view/layout_content_control.h"
#include "undo/undo_stack.h"

namespace {

// Each field with its number format and limits.
struct GeometryField {
    int16_t item, format;
    Fixed minimum, maximum;
};
// These are the widest limits, set when the fields are defined; refresh narrows width, height and
// columns to what the item allows. Columns run from 1 to 30.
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
// Only ever disables. Enabling is left to showField, so a lock must be applied after the field has
// been shown or it would be lost.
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
        DlgDefineItem(kGeometryAlignSet, DlgItemKind::checkBox);
        DlgSetItemText(kGeometryAlignSet, "Ascent");
        DlgDefineItem(kGeometryAlignClear, DlgItemKind::checkBox);
        DlgSetItemText(kGeometryAlignClear, "Baseline");
        for (const GeometryField& f : kFields) {
            DlgDefineNumericItem(f.item, f.minimum, f.maximum, f.format);
            DlgDefineItem(static_cast<int16_t>(f.item == kGeometryAngle ? kAngleLabel : f.item + 1), DlgItemKind::label);
        }
        return 1;
    case kDlgEventSetUp:
        // Nothing is visible until a refresh supplies an item or a pointer position.
        for (const GeometryField& f : kFields) showField(f.item, false);
        showAlignRadios(false);
        DlgSetItemFixed(kGeometryColumns, kFixedOne);
        return 1;
    case kDlgEventItemHit:
        if ((event.item != kGeometryAlignSet && event.item != kGeometryAlignClear) || event.detail != kHitClick) return 0;
        chooseAlignment(event.item == kGeometryAlignSet);
        return 1;
    default:
        return 0;
    }
}

void GeometryPane::refresh(int16_t code, int16_t force) {
    // Without force the user is typing into the layout and its item is unchanged: what
    // was typed stays. Code 6 is the picture pane's own.
    if ((force & 0xFF) == 0 || code == 6) return;
    const int16_t folded = foldRefreshCode(code);
    // Any other code clears shownItem as well, so commit and chooseAlignment do nothing while the
    // pane shows the pointer instead of an item.
    ItemObject* item = folded == kRefreshCurrentItem ? currentItem() : nullptr;
    shownItem = item;
    if (!item) {
        // Everything is hidden first; showPointer then brings back just the two position fields.
        for (const GeometryField& f : kFields) showField(f.item, false);
        showAlignRadios(false);
        if (folded >= kRefreshPointerV && folded <= kRefreshPointer) showPointer(folded);
        return;
    }
    const GeometryValues v = itemGeometryValues(item);
    const bool anchored = item->anchorNumber != 0;
    const bool textBox = item->kind == kItemTextBox && !hasLineShape(item);
    const uint16_t shape = item->shapeCode & kShapeCodeMask;
    // The radius is offered for picture boxes with shape codes 5 to 8, both ends included, once
    // the other bits of the code are masked off.
    const bool radius = item->kind == kItemPictureBox && shape >= 5 && shape <= 8;
    showField(kGeometryX, !anchored);
    showField(kGeometryY, !anchored);
    showAlignRadios(anchored);
    if (anchored) {
        showAlignment(isAnchoredWithFlag2(item));
        // The edit lock holds the alignment, and so does the record of the text box whose
        // text holds the item (bit 2 of its first word).
        const ItemObject* host = outermostAnchorHost(item);
        const TextBoxPropertyRecord* hostRecord =
            host && host != item && host->kind == kItemTextBox ? textBoxPropertyRecord(textBoxPropertyIndex(host)) : nullptr;
        const bool alignmentHeld = item->editLock.locked() || (hostRecord && (hostRecord->words[0] & kTextBoxLocksAlignment));
        for (int16_t radio : {kGeometryAlignSet, kGeometryAlignClear}) lockField(radio, alignmentHeld);
    }
    showField(kGeometryWidth, true);
    showField(kGeometryHeight, true);
    // Only the combination hides the angle: an anchored box and a group that is not anchored both
    // keep it.
    showField(kGeometryAngle, !(anchored && item->kind == kItemGroup));
    showField(kGeometryColumns, textBox);
    showField(kGeometryRadius, radius);
    // The item's property record (a module's) holds single fields; the locks hold more.
    const ItemPropertyRecord* record = itemPropertyRecord(itemPropertyIndex(item));
    // An item without a record has no bits set, so the locks alone decide.
    const uint32_t held = record ? record->firstWord : 0;
    const TextBoxPropertyRecord* boxRecord = textBox ? textBoxPropertyRecord(textBoxPropertyIndex(item)) : nullptr;
    const bool columnsHeld = boxRecord && (boxRecord->words[2] & kTextBoxLocksColumns);
    lockField(kGeometryX, item->moveLock.locked());
    lockField(kGeometryY, item->moveLock.locked());
    lockField(kGeometryWidth, item->resizeLock.locked() || (held & kPropertyTrackBit0));
    lockField(kGeometryHeight, item->resizeLock.locked() || (held & kPropertyTrackBit1));
    // The angle is held by either the edit or the move lock, while the position follows the move
    // lock and the size the resize lock.
    lockField(kGeometryAngle, item->editLock.locked() || item->moveLock.locked() || (held & kPropertyLocksAngle));
    lockField(kGeometryColumns, item->editLock.locked() || columnsHeld);
    lockField(kGeometryRadius, item->editLock.locked() || (held & kPropertyLocksCornerRadius));
    DlgSetItemFixed(kGeometryX, v.x);
    DlgSetItemFixed(kGeometryY, v.y);
    DlgSetItemFixed(kGeometryWidth, v.width);
    DlgSetItemFixed(kGeometryHeight, v.height);
    DlgSetItemFixed(kGeometryAngle, v.angle);
    // The count is a whole number and the field holds fixed point: 3 columns go in as 0x30000, and
    // commit shifts them back to 3.
    DlgSetItemFixed(kGeometryColumns, v.columns * kFixedOne);
    DlgSetItemFixed(kGeometryRadius, v.cornerRadius);
    // Must follow the settings above, since typedValue compares with what each field really
    // displays. Hidden fields are remembered too.
    for (const GeometryField& f : kFields) shownText_[f.item] = DlgGetItemText(f.item);
    // The width and height cannot go below the item's minimum.
    Fixed minWidth = 0, minHeight = 0;
    // The column count is passed in, so the limits belong to the item as it stands at this
    // refresh.
    minimumItemSize(item, v.columns, &minWidth, &minHeight);
    DlgSetItemFixedRange(kGeometryWidth, minWidth, kGeometryLimit);
    DlgSetItemFixedRange(kGeometryHeight, minHeight, kGeometryLimit);
    if (textBox) DlgSetItemFixedRange(kGeometryColumns, kFixedOne, maxColumnsForWidth(item) * kFixedOne);
}

// Expects the fields to be hidden already. Code 10 fills in both values.
void GeometryPane::showPointer(int16_t code) {
    // Code 8 leaves the horizontal value blank, 9 the vertical one.
    const FixedPoint at = storedToUserPoint(currentDocument(), pointerPosition);
    showField(kGeometryX, true);
    showField(kGeometryY, true);
    if (code == kRefreshPointerV) DlgSetItemText(kGeometryX, "");
    else DlgSetItemFixed(kGeometryX, at.h);
    if (code == kRefreshPointerH) DlgSetItemText(kGeometryY, "");
    else DlgSetItemFixed(kGeometryY, at.v);
    for (int16_t field : {kGeometryX, kGeometryY}) shownText_[field] = DlgGetItemText(field);
}

void GeometryPane::showAlignRadios(bool shown) {
    for (int16_t radio : {kGeometryAlignSet, kGeometryAlignClear}) showPaneItem(radio, shown);
}

// The two radios are defined as check boxes, so each is set here to keep exactly one of them on.
void GeometryPane::showAlignment(bool set) {
    DlgSetItemValue(kGeometryAlignSet, set ? 1 : 0);
    DlgSetItemValue(kGeometryAlignClear, set ? 0 : 1);
}

void GeometryPane::chooseAlignment(bool set) {
    ItemObject* item = currentItem();
    // The click counts only for the item on show, and only while it is anchored.
    if (!item || item != shownItem || item->anchorNumber == 0) return;
    // Comes before the test for no change, so that a click on the radio already chosen still
    // leaves the pair showing the item's flag.
    showAlignment(set);
    // The radio already chosen changes nothing.
    if (isAnchoredWithFlag2(item) == set) return;
    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, item);
    setAnchoredAlignment(*item, set);
    // The item's group lies inside the action and has to end before the action is closed.
    endUndoGroup();
    undo.close();
    markItemStateDirty(item, 0x81FF);
}

void GeometryPane::commit() {
    ItemObject* item = currentItem();
    if (!item || item != shownItem) return;
    // Starts with every value blank, so a field that is not read below stays blank; this is how
    // the position of an anchored item is left out.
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
        // Zero stands for no column count. Otherwise the shift drops the fraction: 3.0 is 0x30000
        // and gives 3, 2.5 is 0x28000 and gives 2.
        v.columns = columns == kBlankField ? 0 : static_cast<int16_t>(columns >> 16);
    }
    applyGeometryValues(item, v);
}

Fixed GeometryPane::typedValue(int16_t item, bool beyondLimits) const {
    const auto shown = shownText_.find(item);
    // A field with no remembered text passes null, so there is nothing to compare its text with.
    return typedFieldValue(item, shown != shownText_.end() ? &shown->second : nullptr, beyondLimits);
}

void GeometryPane::focus(int16_t mode) {
    if (mode != 1) return;
    // An anchored item hides its position, so the keyboard goes to the width instead.
    const int16_t first = DlgGetItemState(kGeometryX) & kItemHidden ? kGeometryWidth : kGeometryX;
    DlgSetFocusItem(first);
    DlgSelectItemText(first, 0, 255);
}
