// The colour usage table: 16 bits of usage marks per colour id in a Handle that grows by
// 64 ids, with a flag word of the whole table; and the marking of the colours that text
// formats use. Its maker owns the handle (disposeHandleAt).
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// The table's head; capacity usage words follow.
#define COLOUR_USAGE_HEAD_FIELDS(FIELD) \
    FIELD(flags, 0, uint32_t, swap)     \
    FIELD(capacity, 4, uint32_t, swap)
GALLEY_RECORD(ColourUsageHead, 8, COLOUR_USAGE_HEAD_FIELDS)

using ColourUsageTable = Handle;

constexpr uint32_t kColourUsageStep = 64;
// The usage of a colour by a text format.
constexpr uint16_t kUsedByTextFormat = 0x8;
// Stored format records and where they name colours: a character format its text colour,
// a paragraph format its two rules' colours.
constexpr int32_t kCharacterFormatBytes = 96;
constexpr int32_t kCharacterColourOffset = 80;
constexpr int32_t kParagraphFormatBytes = 144;
constexpr int32_t kParagraphRuleColourOffsets[2] = {64, 108};

// A table of 64 clear entries; null when there is no memory.
ColourUsageTable newColourUsageTable();
// ORs the bits into the id's word, growing the table to the id's multiple of 64: 0, -50
// for an id with bit 15 set, or the memory error (the table then unchanged).
int16_t markColourUsage(ColourUsageTable table, int16_t colourId, uint16_t bits);
// Whether the handle holds a head and every word its capacity counts.
bool colourUsageTableSound(ColourUsageTable table);
// The id's word; 0 beyond the table or for an id with bit 15 set.
uint16_t handleTableEntry(ColourUsageTable table, int16_t colourId);
void setUsageTableFlags(ColourUsageTable table, uint32_t bits);
uint32_t usageTableFlags(ColourUsageTable table);
// Marks the colours of every format record in use (first word non-zero) with usage 8;
// the counts follow from the handles' sizes.
void markColoursOfTextFormats(Handle characterFormats, Handle paragraphFormats, ColourUsageTable table);
