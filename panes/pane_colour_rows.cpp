#include "panes/pane_colour_rows.h"

#include <string>
#include <vector>

#include "colour/colour_table_queries.h"
#include "colour/item_colour_targets.h"
#include "colour/ui/colour_dialog_support.h"
#include "colour/ui/colour_edit_dialog.h"
#include "colour/ui/colour_popup_lists.h"
#include "panes/ruler_coordinates.h"
#include "resources/resource_list.h"
#include "toolbox/ui/dialog_manager.h"

int32_t refillColourList(int16_t list, int16_t colour, uint8_t withNewRow, uint32_t rowFlags, ColourTable* table) {
    return rebuildColourList(list, uint16_t(colour), withNewRow, rowFlags, table ? table : currentColourTable());
}

int32_t colourOfRow(int16_t list, int32_t row, int16_t& colour) { return listRowColourId(list, row, &colour); }

int32_t selectColourRow(int16_t list, int16_t colour, uint32_t flags) { return selectColourInList(list, colour, flags); }

int16_t newColourFromDialog() { return newColourCommand(); }

int32_t readItemColours(ItemObject* item, int32_t kind, int32_t mode, int16_t& colour, Fixed& shade, Fixed& second,
                        uint8_t& hasSecond) {
    constexpr int32_t kNoItem = 4;
    if (!item) return kNoItem;
    TargetColourValues values;
    if (mode == kReadMergingMembers) {
        values.colour = kTargetColourNoValue;
        values.shade = values.secondShade = kTargetValueNoValue;
        uint8_t allMixed = 0;
        gatherItemTargetColour(item, kind, kBackgroundLayerColour, values, &allMixed);
    } else {
        itemTargetColour(item, kind, kBackgroundLayerColour, &values.colour, &values.shade, &values.secondShade,
                         &values.angle, &values.blendStyle);
    }
    colour = values.colour;
    hasSecond = values.secondShade != kTargetValueNoValue ? 1 : 0;
    // What the members do not share shows blank.
    auto blankIfUnshared = [](Fixed v) { return v == kTargetValueMixed || v == kTargetValueNoValue ? kBlankField : v; };
    shade = blankIfUnshared(values.shade);
    second = blankIfUnshared(values.secondShade);
    return 0;
}

namespace {

// The shared refill with the none row put in or taken out first, as it keeps a none row the
// list already holds. flags as the refill's: a colour with bit 15 set leaves the rows alone.
void refillPaneRows(int16_t list, bool withNone, uint32_t flags) {
    const int32_t rows = DlgListRowCount(list);
    int32_t noneRow = -1;
    for (int32_t row = rows - 1; row >= 0 && noneRow < 0; --row)
        if (listRowColourId(list, row) == kColourRowNone) noneRow = row;
    ColourTable* table = currentColourTable();
    if (withNone && noneRow < 0) {
        // Below the new-colour row, where the refill puts it.
        const std::string none = interfaceString(kTextNoneRow);
        setColourListRow(list, rows > 0 ? 1 : kDlgRowEnd, table, kColourRowNone, 1, none.c_str());
    } else if (!withNone && noneRow >= 0) {
        DlgListDeleteRow(list, noneRow);
    }
    refillColourList(list, int16_t(flags), 1, 0, table);
}

}  // namespace

void fillPaneColourList(int16_t list, bool withNone, int16_t colour) {
    // A mixed or no colour leaves a filled list alone; a list not filled yet is filled all the
    // same, so that it offers the colours.
    refillPaneRows(list, withNone, DlgListRowCount(list) > 0 ? uint32_t(uint16_t(colour)) : 0);
    selectColourRow(list, colour, 0);
}

void refillPaneColourList(int16_t list, bool withNone, int16_t colour) {
    refillPaneRows(list, withNone, 0);
    selectColourRow(list, colour, 0);
}

int16_t selectedPaneColour(int16_t list) {
    const std::vector<int32_t> rows = DlgListSelectedRows(list);
    int16_t colour = kColourRowNone;
    if (!rows.empty()) colourOfRow(list, rows.front(), colour);
    return colour;
}

void chooseColourRow(int16_t list, int32_t row, int16_t dependent, bool withNone, int16_t& colour) {
    if (row == -1) return;
    const int16_t previous = colour;
    colourOfRow(list, row, colour);
    if (colour != kColourRowPortColour) return;
    const int16_t made = newColourFromDialog();
    if (made < 0) {
        colour = previous;
        selectColourRow(list, previous, 0);
        return;
    }
    colour = made;
    fillPaneColourList(list, withNone, made);
    if (dependent != -1 && !DlgListSelectedRows(dependent).empty()) {
        // Refilled whatever it shows, so that it lists the new colour too.
        const int16_t kept = selectedPaneColour(dependent);
        refillPaneColourList(dependent, withNone, kept);
    }
}
