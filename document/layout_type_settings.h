// The 48-byte settings block of a layout type: flags and small values that depend on the
// kind of layout (print, web and the types that modules register). Copied as bytes
// between the layout-type table, the document record and callers, so its layout is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/types.h"

class DocumentRecord;

#pragma pack(push, 1)
struct LayoutTypeSettings {
    uint8_t flags0;            // bit 7: the minimum page size follows the spread items
    uint8_t flags1;            // bit 4: page labels unique within the document
    uint8_t flags2[9];
    uint8_t labelLengthLimit;  // longest page-label text, terminator included
    uint8_t flags12[2];
    Fixed scaleFactor;         // of the layout type; 0 for none
    uint8_t further[30];
};
#pragma pack(pop)
static_assert(sizeof(LayoutTypeSettings) == 48);
static_assert(offsetof(LayoutTypeSettings, labelLengthLimit) == 11);
static_assert(offsetof(LayoutTypeSettings, scaleFactor) == 14);

// Gives the record the settings of its layout type (`fileTypeCode`): the registered
// type's block, or the default settings for type 0, and zeroes its effective settings.
void loadOwnTypeSettings(DocumentRecord& record);
