// The two numbers that name an open document: its slot in the document table
// (`DocumentIndex`) and its public id (`DocumentId`).
#pragma once

#include <cstdint>

// A slot of the document table; 0 and above. A value with bit 15 set means no document;
// in switch requests bit 14 asks for a temporary switch.
using DocumentIndex = int16_t;
// The public number of a document, 1 to 32767; -1 before the table gives one, 0 after
// it has been released.
using DocumentId = int32_t;

constexpr DocumentIndex kNoDocument = -1;
constexpr uint16_t kNoDocumentBit = 0x8000;
constexpr uint16_t kTemporarySwitchBit = 0x4000;

// The window-less record that start-up claims for the whole run.
constexpr DocumentIndex scrapDocumentIndex = 25;

constexpr DocumentId kMaxDocumentId = 32767;
