// The exchange of a colour list's whole content with a 'CLST' block (colour/colour_list.h):
// the built-in colours of an empty list, a block made from the list's colours, ink sources
// and traps, and a list made from a block. The caller owns the blocks; the list owns what
// it takes from them.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class ColourResourceList;

// The stored name of colours whose own name is not kept (ink colours): empty, so that an
// import keeps the name the colour is given there.
constexpr const char* kPlaceholderColourName = "";

// Adds the built-in colours 0, 1, 5, 6, 7 and 8 under their ids; true when one was made.
bool addBuiltInColours(ColourResourceList& list);
// Replaces the target's colours by the source's through a block, as a save and a read
// would; true when the target took them (else it is kept as it was).
bool copyColourList(const ColourResourceList& source, ColourResourceList& target);
// Gives an empty list the built-in colours as a list read from a file has them (with the
// ink colours of every model with components), so that it saves and reads back as it is;
// true when the list holds them. A list that already has colours is left as it is; one
// that would get colours without values (no colour models running) is left empty.
bool seedBuiltInColours(ColourResourceList& list);
// A new block of the list's colours (ordinary ones first, then multi-ink colours with
// their ink sources, then the traps), checked by reading it; null when a record cannot be
// made or the block fails its check. The list is not changed.
Handle exportColourList(const ColourResourceList& list);
// Replaces the list's colours by the block's: 0 for no block (the list is emptied), 12
// when not asked to accept it or when the block fails its check (the list is kept), else 1.
// The block is read in place (swapped and mended).
int32_t importColourList(ColourResourceList& list, Handle block, bool accept);
