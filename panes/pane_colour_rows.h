// The colour lists of the item palette's panes (the text colour, the item colour, the frame
// and gap colours): filled by the shared colour-list refill, a first row that makes a new
// colour, the none row where it applies and the layout's colours; a chosen row read back, the new-colour row running the
// new-colour dialog. Window thread only.
#pragma once

#include <cstdint>

// Fills the list again and selects the colour's row; a mixed (-2) or no (-3) colour leaves
// the rows of a filled list as they are and only changes the selection.
void fillPaneColourList(int16_t list, bool withNone, int16_t colour);
// Fills the list again whatever the colour (after a document switch or a new colour, whose
// rows must show), and selects the colour's row.
void refillPaneColourList(int16_t list, bool withNone, int16_t colour);
// The colour of the list's selected row: -3 (none) when no row is selected.
int16_t selectedPaneColour(int16_t list);
// A row chosen in a colour list: colour takes the row's colour (nothing for row -1). The
// new-colour row runs the new-colour dialog: cancelled, colour keeps its value and its row
// is selected again; otherwise the list is filled again with the new colour chosen, and a
// dependent list (-1 for none) is filled again keeping its own choice. withNone tells
// whether the lists hold a none row.
void chooseColourRow(int16_t list, int32_t row, int16_t dependent, bool withNone, int16_t& colour);
