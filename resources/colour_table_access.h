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
class ColourResource;
class ColourTableCore;

ColourListExchange* colourListOf(ColourTable* table);
ColourTableCore* colourTableCoreOf(ColourTable* table);
// Deletes the list object of a table that owns its list, clears the table's word for it
// and the location; a document's list stays with its resource tables.
void releaseColourExchange(ColourTable** location);
// A new table with an empty colour list of its own, the caller's; null without memory.
ColourTable* newScratchColourTable();
// The same, made as the working copy of a document's colours (the Colours dialog's).
ColourTable* newWorkingColourTable();
// Deletes the table (with the list it owns) and clears the variable; nothing for null.
void deleteColourTableHolder(ColourTable** variable);
// A working copy: a new table with a list of its own copied from the table's list (a null
// table is the application's), remembering the table as its source when link is non-zero.
// Null when the table has no list or memory runs out.
ColourTable* copyColourTable(ColourTable* table, uint8_t link);
// Writes the working list's colours into the target: colours the working list no longer
// holds are removed, new ones added under their ids, changed ones replaced (with the
// target's notifications; a multi-ink colour's ink sources get ids of the target's pool),
// and the target takes the working list's traps and table settings. 0, or the first
// refusal of the target (13 when a colour is locked); what went before it stays done.
int32_t mergeColourList(ColourResourceList& target, const ColourResourceList& working);
// Replaces the entry's definition by the change with the list's notifications. A multi-ink
// change first gets ink source ids of the list's pool (ids are unique within a list); the
// entry's old ids go back to the pool, or the new ones when the list refuses. The list's
// answer.
int32_t replaceColourInList(ColourResourceList& list, ColourResource& entry, ColourDefinition& change);
// Whether two definitions of one list's id space define the same colour: equal colour
// objects of one type holding the same inks at the same shares (the ink source ids are
// each list's own and do not count).
bool sameColourDefinition(const ColourDefinition* a, const ColourDefinition* b);
// A new colour object of an implementation kind (0 ordinary, 1 multi-ink), null else.
std::unique_ptr<ColourObject> newColourObject(const int32_t* kind);
