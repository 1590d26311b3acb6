// Lists for the colour list tests: a store that disposes itself, colours made in one call,
// the name order as ids, and the other byte order of a whole block, worked out from the
// field lists with every count read before it is swapped (the reader swaps counts first).
#pragma once

#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "toolbox/memory.h"

struct ListOwner {
    Handle store;
    ListOwner() : store(createColourList()) {}
    explicit ListOwner(Handle h) : store(h) {}
    ~ListOwner() { BlockStoreDispose(store); }
    ListOwner(const ListOwner&) = delete;
    ListOwner& operator=(const ListOwner&) = delete;
    operator Handle() const { return store; }
};

// A colour of kind 1 with a name and an RGB value; 0 when it could not be made.
uint16_t addTestColour(Handle store, int16_t id, const char* name, uint32_t flags = 0,
                       std::vector<uint16_t> rgb = {0x1000, 0x2000, 0x3000});
// The colour ids in name order, walked without filters.
std::vector<int16_t> nameOrder(Handle store);
// A copy of the block in the other byte order; the caller disposes it.
Handle foreignOrderCopy(Handle store);
// A list with the standard colours, user colours, a multi-ink colour linked to two inks,
// and TRPD and TRPX groups: the fixture of the round trips and the check.
Handle sampleColourList();
