// How the colour code reaches a colour table's list: the colour list object, the colour
// table core behind it, scratch tables that own their list, and the release of a table's
// list object. Every operation takes a null table, which the colour code passes when it
// has none.
#pragma once

#include <cstdint>
#include <memory>

#include "colour/colour_objects.h"
#include "colour/colour_table.h"

class ColourListExchange;
class ColourTableCore;

ColourListExchange* colourListOf(ColourTable* table);
ColourTableCore* colourTableCoreOf(ColourTable* table);
// Deletes the list object of a table that owns its list, clears the table's word for it
// and the location; a document's list stays with its resource tables.
void releaseColourExchange(ColourTable** location);
// A new table with an empty colour list of its own, the caller's; null without memory.
ColourTable* newScratchColourTable();
// Deletes the table (with the list it owns) and clears the variable; nothing for null.
void deleteColourTableHolder(ColourTable** variable);
// A new colour object of an implementation kind (0 ordinary, 1 multi-ink), null else.
std::unique_ptr<ColourObject> newColourObject(const int32_t* kind);
