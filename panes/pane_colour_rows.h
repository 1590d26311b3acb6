// The colour lists of the item palette's panes (the text colour, the item colour, the frame
// and gap colours): filled with the none row where it applies, the layout's colours and a
// last row that makes a new colour; a chosen row read back, the new-colour row running the
// new-colour dialog. Window thread only.
#pragma once

#include <cstdint>

// Empties the list and fills it again, selecting the colour's row (a mixed row for -2).
void fillPaneColourList(int16_t list, bool withNone, int16_t colour);
// The colour of the list's selected row: -3 (none) when no row is selected.
int16_t selectedPaneColour(int16_t list);
// A row chosen in a colour list: colour takes the row's colour (nothing for row -1). The
// new-colour row runs the new-colour dialog: cancelled, colour keeps its value and its row
// is selected again; otherwise the list is filled again with the new colour chosen, and a
// dependent list (-1 for none) is filled again keeping its own choice. withNone tells
// whether the lists hold a none row.
void chooseColourRow(int16_t list, int32_t row, int16_t dependent, bool withNone, int16_t& colour);
