// The 48-byte settings block of a layout type: flags and small values that depend on the
// kind of layout (print, web and the types that modules register). Copied as bytes
// between the layout-type table, the document record and callers, so its layout is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;

// flags0 bit 7: the minimum page size follows the spread items; flags1 bit 4: page labels
// unique within the document; labelLengthLimit: the longest page-label text, terminator
// included; scaleFactor: of the layout type, 0 for none.
#define LAYOUT_TYPE_SETTINGS_FIELDS(FIELD)       \
    FIELD(flags0, 0, uint8_t, keep)              \
    FIELD(flags1, 1, uint8_t, keep)              \
    FIELD(flags2, 2, uint8_t[9], keep)           \
    FIELD(labelLengthLimit, 11, uint8_t, keep)   \
    FIELD(flags12, 12, uint8_t[2], keep)         \
    FIELD(scaleFactor, 14, Fixed, swap)          \
    FIELD(further, 18, uint8_t[30], keep)
GALLEY_RECORD(LayoutTypeSettings, 48, LAYOUT_TYPE_SETTINGS_FIELDS)

// A document keeps two such blocks as its change flags: the pending ones (its own type
// settings) and the accumulated ones, into which merging folds the pending.
using DocumentChangeFlags = LayoutTypeSettings;

// Gives the record the settings of its layout type (`fileTypeCode`): the registered
// type's block, or the default settings for type 0, and zeroes its effective settings.
void loadOwnTypeSettings(DocumentRecord& record);

// The effective settings: ORs the record's own type settings into `typeSettings` (every
// field but the few that stay as `typeSettings` has them) and answers its address.
LayoutTypeSettings* mergeDocumentChangeFlags(DocumentRecord& record);
// Bit 1 of the merged block's byte 2: items read from a file are put on whole points.
constexpr uint8_t kWholePointSnapFlag = 0x02;
bool snapsReadItemsToWholePoints(DocumentRecord& record);
LayoutTypeSettings* layoutTypeSettingsOf(void* record);
// Copies the preset of that key from the layout-type table into `typeSettings` and keeps
// the key; answers the lookup's result (0, or -192 when no type has the key).
int32_t setDocumentPreset(DocumentRecord& record, int32_t key);

// The longest page label a document takes, terminator included: its type's limit, never
// more than 64; 64 when the type sets none.
int32_t pageLabelLengthLimit(DocumentRecord& record);
constexpr int32_t kMaxPageLabelLength = 64;

// Puts another block in place of the record's own type settings for the guard's life
// (the item drawing draws with another kind's settings); both blocks come back at the end.
class LayoutTypeSettingsOverride {
public:
    LayoutTypeSettingsOverride(DocumentRecord& record, const LayoutTypeSettings& block);
    ~LayoutTypeSettingsOverride();
    LayoutTypeSettingsOverride(const LayoutTypeSettingsOverride&) = delete;
    LayoutTypeSettingsOverride& operator=(const LayoutTypeSettingsOverride&) = delete;

private:
    DocumentRecord& record_;
    LayoutTypeSettings own_, effective_;
};
