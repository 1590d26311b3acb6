// A compact set of 32-bit numbers in one Handle: a bitmap for the numbers 0 to limit - 1
// and an unsorted overflow list for the others. A closed set refuses numbers outside its
// range; an inverted one stores the numbers that are not members.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

constexpr uint32_t kNumberSetClosed = 0x1;
constexpr uint32_t kNumberSetInverted = 0x2;

// The block's header; the bitmap words and then the overflow entries follow it.
struct NumberSetHeader {
    uint32_t flags;
    int32_t limit;
    int32_t capacityWords;
    int32_t bitmapWords;
    int32_t overflowCount;
};
static_assert(sizeof(NumberSetHeader) == 20);

// A set for numbers below size (below 0: 0) with the range 0 to max(size, limit) - 1; a
// null Handle when no block can be had.
Handle newNumberSet(uint32_t flags, int32_t size, int32_t limit);
bool numberSetContains(Handle set, int32_t number);
// Makes the number a member (member != 0) or not; answers whether it was one (1 or 0),
// or -1 when nothing could be done (no set, a closed set and a number outside its range,
// or a block that could not grow: the set is then as it was).
int8_t numberSetPut(Handle set, int32_t number, uint8_t member);
// Releases the block; the caller's variable keeps its value and is not used again.
void disposeNumberSet(Handle set);
