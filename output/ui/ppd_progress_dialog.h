// The progress dialog (255) of compiling new PPD files: a line of text and a bar that shows
// how many of the files found are done. The description folder opens, moves and closes it
// through the calls that installPpdProgressDialog gives it.
#pragma once

#include <cstdint>
#include <string>

class DialogRecord;

enum : int16_t { kPpdProgressTextItem = 1, kPpdProgressBarItem = 2 };

DialogRecord* openPpdProgressDialog(const std::string& text);
// The bar shows done of total as a share of 100.
void updatePpdProgressDialog(DialogRecord* dialog, int32_t total, int32_t done);
void closePpdProgressDialog(DialogRecord* dialog);
void installPpdProgressDialog();
