// The colour lists of the item palette's panes (the text colour, the item colour, the frame
// and gap colours): filled by the shared colour-list refill, a first row that makes a new
// colour, the none row where it applies and the layout's colours; a chosen row read back, the new-colour row running the
// new-colour dialog. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class ColourTable;
class ItemObject;

// The colour-list services the panes use, over the shared colour lists; each answers 0 or
// the error it reports (4 for a list item below 1).
// The list filled again (the new-colour row first when withNewRow is set, a none row it held
// kept); nothing when the colour has bit 15 set (-2 mixed, -3 none).
int32_t refillColourList(int16_t list, int16_t colour, uint8_t withNewRow, uint32_t rowFlags = 0,
                         ColourTable* table = nullptr);
// The colour id of a row (5 for row -1; colour untouched when the row holds no colour).
int32_t colourOfRow(int16_t list, int32_t row, int16_t& colour);
// Selects the last row of the colour; -2 puts a mixed row at the top and selects it, any
// other colour takes a mixed row away.
int32_t selectColourRow(int16_t list, int16_t colour, uint32_t flags);
// The new-colour dialog on the current document: the new colour's id, -1 when cancelled.
int16_t newColourFromDialog();
// The colour id, shade and second percentage of one colour target of an item (kind 3: its
// fill) and whether it has the second value. Mode 1 merges a group's members: -2 for the
// colour and blanks where they differ; mode 0 reads the item's own record. 0, or 4
// without an item.
constexpr int32_t kReadMergingMembers = 1;
int32_t readItemColours(ItemObject* item, int32_t kind, int32_t mode, int16_t& colour, Fixed& shade, Fixed& second,
                        uint8_t& hasSecond);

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
