// The program-wide stack of pointers that the text composition and the item code share:
// the composition pushes and pops entries, every user reads the top one. The list does
// not own what its entries point to. Built on first use, freed by the exit clean-up.
// Window thread only.
#pragma once

#include <vector>

using CompositionScratchList = std::vector<void*>;

// The list, built on first use (its clean-up is added to the program's clean-up list).
// A call made while the list is being built answers null instead of waiting: on the one
// thread that uses the list, waiting would never end.
CompositionScratchList* compositionScratchList();
// The last entry, or null for an empty list.
void* compositionScratchTop(const CompositionScratchList& list);
// The clean-up registered when the list is built: frees the list and clears the global.
void releaseCompositionScratchList();
// Whether the list exists now (nothing is built).
bool compositionScratchListBuilt();
