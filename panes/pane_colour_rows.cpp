#include "panes/pane_colour_rows.h"

#include <string>
#include <vector>

#include "colour/colour_table_queries.h"
#include "colour/ui/colour_edit_dialog.h"
#include "colour/ui/colour_popup_lists.h"
#include "resources/resource_list.h"
#include "toolbox/ui/dialog_manager.h"

void fillPaneColourList(int16_t list, bool withNone, int16_t colour) {
    DlgListClear(list);
    ColourTable* table = currentColourTable();
    if (withNone) {
        const std::string none = interfaceString(kTextNoneRow);
        setColourListRow(list, kDlgRowEnd, table, kColourRowNone, 1, none.c_str());
    }
    appendColourRows(list, table, 0);
    // The new-colour row last, so that the colours keep their rows.
    const std::string make = interfaceString(kTextPortColourRow);
    setColourListRow(list, kDlgRowEnd, table, kColourRowPortColour, 0, make.c_str());
    selectColourInList(list, colour, 0);
}

int16_t selectedPaneColour(int16_t list) {
    const std::vector<int32_t> rows = DlgListSelectedRows(list);
    return rows.empty() ? int16_t(kColourRowNone) : listRowColourId(list, rows.front());
}

void chooseColourRow(int16_t list, int32_t row, int16_t dependent, bool withNone, int16_t& colour) {
    if (row == -1) return;
    const int16_t previous = colour;
    colour = listRowColourId(list, row);
    if (colour != kColourRowPortColour) return;
    const int16_t made = newColourCommand();
    if (made < 0) {
        colour = previous;
        selectColourInList(list, previous, 0);
        return;
    }
    colour = made;
    fillPaneColourList(list, withNone, made);
    if (dependent != -1 && !DlgListSelectedRows(dependent).empty()) {
        const int16_t kept = selectedPaneColour(dependent);
        fillPaneColourList(dependent, withNone, kept);
    }
}
