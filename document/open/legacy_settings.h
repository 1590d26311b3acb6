// The stored settings record of legacy document files: records of versions 48 to 63 (272
// or 312 bytes) brought to the 492-byte layout, the five mixed fields of the 492-byte
// record, and the record applied to a layout with the repairs of values that older
// versions stored out of range.
#pragma once

#include <cstdint>
#include <span>

#include "fileformat/byte_order.h"
#include "toolbox/memory.h"

class DocumentRecord;
class LayoutView;

constexpr int32_t kLegacySettingsSize = 492;

// One field of the conversion of an older record: bytes at `from` of the old record go to
// `to` of the 492-byte record; width 1, 2 or 4. Bit masks and constants are the
// converter's own.
struct LegacySettingsField {
    int16_t to;
    int16_t from;
    int8_t width;
};
std::span<const LegacySettingsField> legacySettingsFields();

// The old record (oldSize bytes in host order; bytes beyond it read as zero) in the
// 492-byte layout. The older record's cipher word (bit 13 of its 32-bit word at 4) and
// the value at 232 follow the conversion's rules.
void convertOldSettingsRecord(const uint8_t* old, int32_t oldSize, uint8_t version, ByteOrderWord order,
                              uint8_t (&out)[kLegacySettingsSize]);

// Mixes (and, applied again, unmixes) the five mixed fields of a 492-byte record in host
// order: the 16-bit field at 14 and the 32-bit fields at 16, 20, 132 and 136.
void mixSettingsFields(uint8_t (&record)[kLegacySettingsSize]);

// The header block of a legacy file (as decodeOldHeaderBlock gives it: unscrambled, in
// host order; null below version 48) applied to the layout and its view (may be null):
// converted, unmixed, repaired, then unpacked. Below version 48 nothing changes.
void readDocumentSettings(Handle headerBlock, uint8_t version, ByteOrderWord order, DocumentRecord& document,
                          LayoutView* view);

// The repairs of an applied record: flags older versions did not have cleared, the value
// at 40 held to 3..288 points, those at 24 to 36 raised to half a point, the value at 92
// replaced by the default when out of its range, a zero at 192 read as 0x8000.
void repairLegacySettings(uint8_t (&record)[kLegacySettingsSize], uint8_t version, ByteOrderWord order);

// The print options an older record (48 to 63, host order, oldSize bytes) keeps in its
// 32-bit word at 8 and its bytes at 40 and 42 and word at 76, moved into the layout's print
// record (its flag word at 8 and its word at 28); up to version 57 that flag word also
// gains bit 24 and loses bit 25.
void applyOldPrintOptions(const uint8_t* old, int32_t oldSize, uint8_t version, Handle printRecord);
