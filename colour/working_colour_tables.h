// Working copies of colour tables for the colour dialogs and add-on modules: a copy of a
// document's (or the application's) table is changed and then committed back into the
// table it came from, or thrown away. Also deleting one colour at once, filling a list
// from the current colours, and a popup menu showing one colour's swatch. The entries
// report through the error pair. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

class ColourTable;
class ColourResourceList;

enum : int16_t {
    kHookCommitWorkingColourTable = 125,
    kHookDuplicateColourTable = 167,
};

// The colour error word of a commit without a working table.
constexpr int16_t kColourErrorNoWorkingTable = 22;

// A working copy of the table in *out, remembering the table as its source when link is
// non-zero: 4 no table, 6 no out, 12 a table that is not there; a module may answer first
// (hook 167).
int32_t duplicateColourTable(ColourTable* table, uint8_t link, ColourTable** out);
// Merges the working copy into its source table and disposes of it; *out (when given)
// receives the source table. 4 without a working table (colour error word 22), 13 when the
// source list is in use (both tables stay as they were, the working one the caller's), or a
// colour's refusal (the working table stays the caller's). With
// no document open, a commit into the application's table also stores it as the default
// colour list. A module may answer first (hook 125).
int32_t commitWorkingColourTable(ColourTable* working, ColourTable** out);
// Keeps a change of the current colours: the open document is marked changed; with none
// open the application's colours are stored as the defaults.
void keepColourTableChange();
// Removes the colour from the current table at once: true when it went. The open
// document is marked changed; with none open the application's colours are stored.
bool deleteColourNow(int16_t colourId);
// Replaces the list's colours by a copy of the current table's.
void fillListFromCurrentColours(ColourResourceList& list);
