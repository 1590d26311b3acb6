// Marks on the rows of the colour dialogs' lists. Window thread only.
#pragma once

#include <cstdint>

class ColourTable;

// The first selected row of the current dialog's list takes the text of the entry of
// string list 530; when the colour is a multi-ink colour of the table (null: the current
// one) that row alone stays selected. Nothing without a selection.
void markMultiInkRow(int16_t list, ColourTable* table, int16_t colourId, int16_t entry);
