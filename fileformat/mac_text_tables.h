// Converters of the document structures whose fields are text, for documents made on the
// Mac: a table of character pairs, an indexed word table, and two lists of named records.
// Each swaps the numbers and converts the characters or strings in place; a count or
// offset that leads outside the block ends the walk there.
#pragma once

#include <cstdint>
#include <functional>

#include "toolbox/memory.h"

// Word lengths of the word table, and the size of its header (a first value and one
// offset per length).
constexpr int kFirstWordLength = 5;
constexpr int kLastWordLength = 32;
constexpr int32_t kWordTableHeaderSize = 4 + 4 * (kLastWordLength - kFirstWordLength + 1);
constexpr int kWordTableGroups = 26;

// Direction 1 from the big-endian Mac form (every caller), 0 to it.
void convertPairTable(Handle table, int direction);
// The header (116 bytes) is already in host order; the chains are swapped and their
// words translated from the Mac character set.
void convertWordTable(Handle table);
// Walks the chains of a word table whose header is in host order: swaps every group
// offset and each record's 32-bit value, and hands each record's characters (length x
// charBytes bytes) to visit.
void walkWordTable(Handle table, int charBytes, const std::function<void(uint8_t*, int)>& visit);
// The header's offset for a word length from 5 to 32, 0 for any other length.
uint32_t wordTableOffset(const uint8_t* header, int length);
void convertThreeNameRecords(Handle list, int direction);
void convertNamePairRecords(int formatVersion, Handle list, int direction);
