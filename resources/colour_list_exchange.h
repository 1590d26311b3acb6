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
// A new block of the list's colours (ordinary ones first, then multi-ink colours with
// their ink sources, then the traps), checked by reading it; null when a record cannot be
// made or the block fails its check. The list is not changed.
Handle exportColourList(const ColourResourceList& list);
// Replaces the list's colours by the block's: 0 for no block (the list is emptied), 12
// when not asked to accept it or when the block fails its check (the list is kept), else 1.
// The block is read in place (swapped and mended).
int32_t importColourList(ColourResourceList& list, Handle block, bool accept);
