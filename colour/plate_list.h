// Whether a colour is on a document's plate list: the list is the document's 'JPCL' module
// data, a colour usage table whose non-zero words mark the colours that print on a plate.
#pragma once

#include <cstdint>

#include "colour/colour_usage.h"
#include "toolbox/types.h"

class DocumentRecord;

constexpr FourCharCode kPlateListCode = fourCC("JPCL");

// Error pair: 4 for document -1 or an index of no open document, 5 for a colour id with
// bit 15 set, 6 for a null out, 12 when the document has no plate list; else 0 with out
// 1 when the list marks the colour, 0 when not.
int32_t colourIsOnPlateList(int16_t documentIndex, int16_t colourId, uint8_t* out);

// The document's plate list, kept by the document; null when it has none or when the
// stored head counts more words than the data holds (such a list is refused).
ColourUsageTable documentPlateList(const DocumentRecord* document);
// Keeps a copy of the table as the document's plate list (an unsound table is refused with
// paramErr); noErr or the memory error, the list kept before then unchanged.
OSErr storePlateList(DocumentRecord* document, ColourUsageTable table);
