// The model popup and the ink list of the colour edit dialog: the registered models of a
// pane class as popup rows (row data the model code), and the ink colours of the models
// made of inks with the table's spot colours as rows of the multi-ink pane's list. Both
// work on the current dialog and take the edited colour from the record given. Window
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/ui/colour_value_panes.h"
#include "toolbox/platform_types.h"

struct ColourEditRecord;
class ColourTable;

// Adds a row for each registered model of the class to the popup: for the colour-space
// class in registry order, for any other class sorted by name. The row of the record's
// model (else the colour's own model for a model colour) is selected when one is added.
void fillModelPopup(const ColourEditRecord& record, int16_t popup, uint32_t paneClass);

// Fills the list with the inks of the model (0: of every model made of inks) and then the
// table's spot colours other than the standard ones and the edited colour, in name order;
// the row of select is selected. Cells show each ink's swatch and name and the colour's
// shade of it. The rows are left in rowsOut. Answers true.
bool fillInkList(const ColourEditRecord& record, int16_t list, uint32_t model, int16_t select,
                 std::vector<InkRow>& rowsOut);
// Puts the ink's cell and its shade text (empty without a component) into a row.
void putInkListCell(ColourTable* table, int16_t list, int32_t row, const InkRow& ink);
// The shade text of a component's shade ("40%"), empty for none.
void inkShadeText(ColourTable* table, int32_t componentId, char* out, int32_t capacity);

// Appends one item per model of inks (message 400), in registry order: its name, its code.
void fillComponentModelPopup(HMENU menu);
