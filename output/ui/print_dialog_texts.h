// The texts of the print dialog's pages (labels, choices and the summary's words), by
// their number in the dialog's text list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/types.h"

// The text of the number; empty for a number that names none.
std::string printDialogText(int32_t index);
// Whole points and other numbers as the pages show them.
std::string printDialogNumber(Fixed value);
// Replaces the rows of a popup with the texts of the numbers.
void fillPopupWithTexts(int16_t item, const int32_t* texts, size_t count);
