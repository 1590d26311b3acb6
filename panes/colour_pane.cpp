/*
 * Shows one merged background colour with two percentages for the selection and writes choices
 * back to the selected items. refresh reads the values, remembers them in shownColour and
 * shownText_, and ends in states, which enables controls according to shownColour. A list choice
 * updates shownColour itself, while an edited percentage goes through applyField, which first
 * compares the field with shownText_. Both write through applyColourValues.
 */
#include "panes/colour_pane.h"

#include "colour/colour_table_queries.h"
#include "colour/item_colour_commands.h"
#include "colour/item_colour_targets.h"
#include "colour/ui/colour_dialog_support.h"
#include "colour/ui/colour_popup_lists.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "panes/item_pane.h"
#include "panes/pane_colour_rows.h"
#include "panes/ruler_coordinates.h"
#include "fonts/text_commands.h"
#include "toolbox/interface_requests.h"
#include "resources/resource_list.h"
#include "undo/undo_stack.h"

namespace {

constexpr int32_t kHitRowPicked = 7;
constexpr int16_t kPaperColour = 0;

bool shadeless(int16_t colour) { return colour == kTargetColourNone || colour == kPaperColour; }

bool isLine(const ItemObject* item) { return item && hasLineShape(item); }

}  // namespace

int32_t ColourPane::handleEvent(DialogEvent& event) {
    // The base goes first and may consume the event. An entered value skips this step, as its case
    // below calls the base itself and then applies the field whatever the base returned.
    if (event.code != kPaneEventValueEntered && ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(kColourPaneList, DlgItemKind::list);
        DlgDefineNumericItem(kColourPaneShade, 0, 0x10000, 101);
        DlgDefineItem(kColourPaneSecondLabel, DlgItemKind::label);
        DlgDefineNumericItem(kColourPaneSecond, 0, 0x10000, 101);
        return 1;
    case kDlgEventSetUp:
        registerColourCellDrawer();
        refresh(kRefreshCurrentItem, 1);
        return 1;
    case kDlgEventTitle:
        return describe(event);
    case kEventModuleHook:
        return kColourPaneHook;
    case kPaneEventValueEntered:
        ItemPropertySubPane::handleEvent(event);
        // Applies the text only while the item it was shown for is still current.
        if (currentItem() && currentItem() == shownItem &&
            (event.item == kColourPaneShade || event.item == kColourPaneSecond))
            applyValueInOwnAction([&] { applyField(event.item); });
        return 1;
    case kDlgEventItemHit:
        break;
    default:
        return 0;
    }
    if (!currentItem()) return 0;
    if (event.item == kColourPaneList && (event.detail == kHitRowPicked || event.detail == kHitRowChosen)) {
        const std::vector<int32_t> rows = DlgListSelectedRows(kColourPaneList);
        if (rows.empty()) return 1;
        ItemObject* item = currentItem();
        int16_t colour = shownColour;
        // colour goes in holding shownColour, so getting the same colour back from the new-colour
        // row means none was made. An ordinary row repeating the shown colour is still applied.
        const bool newRow = listRowColourId(kColourPaneList, rows.front()) == kColourRowPortColour;
        chooseColourRow(kColourPaneList, rows.front(), -1, itemAllowsNoColour(item), colour);
        // The mixed row, and a new colour cancelled, leave every item's colour as it is.
        if (colour == kTargetColourMixed || (newRow && colour == shownColour)) return 1;
        shownColour = colour;
        // Needs the new shownColour, since picking none or colour 0 turns the shade field off.
        states();
        beginUndoAction(kUndoItemChange, 0);
        applyColourValues(kColourAttribute, colour);
        endUndoAction();
        RequestUiUpdate(kUiRefreshMenus);
        return 1;
    }
    if (event.item != kColourPaneShade && event.item != kColourPaneSecond) return 0;
    // arrowUndoOpen_ is a member because it has to outlast a single event.
    return valueEditHit(event.detail, event.value, arrowUndoOpen_, [&] { applyField(event.item); });
}

void ColourPane::applyColourValues(int32_t attribute, int32_t value) {
    forEachSelectedItem(
        [&](ItemObject* item) { setBackgroundColourValue(item, kBackgroundLayerColour, value, attribute); });
}

void ColourPane::applyField(int16_t field) {
    const int i = field == kColourPaneShade ? 0 : 1;
    // A field still showing what the pane gave it, or blank, changes nothing.
    if (DlgGetItemText(field) == shownText_[i]) return;
    const Fixed value = percentFieldValue(field);
    // 0x10000 is 100 %, so 50 % is 0x8000. A value outside the range leaves shownText_ as it was.
    if (value == kBlankField || value < 0 || value > 0x10000) return;
    applyColourValues(field == kColourPaneShade ? kShadeAttribute : kSecondShadeAttribute, value);
    // Recorded so that a second event for the same text applies nothing.
    shownText_[i] = DlgGetItemText(field);
}

void ColourPane::focus(int16_t mode) {
    if (mode == kFocusShadeField) focusPaneField(kColourPaneShade);
    else if (mode == kFocusSecondShadeField) focusPaneField(kColourPaneSecond);
}

void ColourPane::refresh(int16_t code, int16_t force) {
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    ItemObject* item = currentItem();
    shownItem = item;
    labelEntry = isLine(item) ? kColourPaneLineLabel : kColourPaneBoxLabel;
    // Without an item both percentages stay blank, and shownColour is set to none below.
    int16_t colour = kTargetColourNoValue;
    Fixed shade = kBlankField, second = kBlankField;
    uint8_t hasSecond = 0;
    if (item) readItemColours(item, kColourTargetBackground, kReadMergingMembers, colour, shade, second, hasSecond);
    shownColour = item ? colour : kTargetColourNone;
    hasSecondValue = hasSecond;
    // The none row only where the item may take no colour.
    fillPaneColourList(kColourPaneList, !item || itemAllowsNoColour(item), shownColour);
    auto show = [&](int16_t field, Fixed value, int i) {
        showPercentField(field, value);
        // Stores the text as the field gives it back, since applyField compares texts; rounding in
        // the display then can't be written to the items as a change.
        shownText_[i] = DlgGetItemText(field);
    };
    show(kColourPaneShade, shade, 0);
    show(kColourPaneSecond, second, 1);
    states();
}

void ColourPane::states() {
    ItemObject* item = currentItem();
    const bool locked = item && item->editLock.locked();
    DlgSetItemState(kColourPaneList, locked || !item ? kItemDisabled : kItemEnabled);
    DlgSetItemState(kColourPaneShade, locked || !item || shadeless(shownColour) ? kItemDisabled : kItemEnabled);
    // Colour 0 switches off the shade but not this second percentage; none switches off both.
    const int32_t second = locked || !item || shownColour == kTargetColourNone ? kItemDisabled : kItemEnabled;
    DlgSetItemState(kColourPaneSecond, second);
    DlgSetItemState(kColourPaneSecondLabel, second);
}
