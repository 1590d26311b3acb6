// The entries of the add-on function table over the structure of spreads: placing an
// item in its spread's chain, groups and their members, stacking moves, selection groups
// (also those of the front view) and the links of item lists. Their own headers declare
// them; this one gathers them for the table's filler.
#pragma once

#include "items/anchored_items.h"
#include "items/group_structure.h"
#include "items/item_list.h"
#include "items/selection_group.h"
