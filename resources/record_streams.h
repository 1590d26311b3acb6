// The stream form of the fixed records, field by field in a fixed order, each ending with
// its entry's id in the entry. Numbers are little-endian; flag words are stored by their
// 'SWAP' templates (100 to 104) with their bit-fields most significant first in big-endian
// order, whatever the machine that wrote the record. Bytes that are not streamed keep what
// the record held before a read. A style sheet written on a big-endian machine (its order
// word is not "II") has its key equivalent converted and its tab stops swapped (template
// 62) when it is read; every record is written with "II".
#pragma once

#include <cstdint>

#include "resources/resource_records.h"

class TypedStream;

// 'SWAP' templates of the flag words and of a tab stop.
constexpr int16_t kSwapStyleFlags = 100;
constexpr int16_t kSwapParagraphFlags = 101;
constexpr int16_t kSwapCharFlags = 102;
constexpr int16_t kSwapCharFlags2 = 103;
constexpr int16_t kSwapHjFlags = 104;
constexpr int16_t kSwapTabStop = 62;
constexpr uint16_t kByteOrderMM = 0x4D4D;

// One flag word of a record, converted by its template: writing stores the stored form,
// reading brings it back. Built with "MM" by the record forms, so the stored word is
// always the big-endian one.
class FlagWordCodec {
public:
    FlagWordCodec(uint16_t* word, int16_t swapTemplate, uint16_t order) : word_(word), template_(swapTemplate), order_(order) {}
    void write(TypedStream& stream) const;
    void read(TypedStream& stream);

private:
    uint16_t* word_;
    int16_t template_;
    uint16_t order_;
};

void writeRecordFields(TypedStream& stream, const CharacterStyleRecord& record);
void writeRecordFields(TypedStream& stream, const ParagraphStyleRecord& record);
void writeRecordFields(TypedStream& stream, const HjSetRecord& record);
void writeRecordFields(TypedStream& stream, const DashStripeRecord& record);
void writeRecordFields(TypedStream& stream, const ListDefinitionRecord& record);
// A paragraph style's tab handle that is read replaces (and disposes) the one it held.
void readRecordFields(TypedStream& stream, CharacterStyleRecord& record);
void readRecordFields(TypedStream& stream, ParagraphStyleRecord& record);
void readRecordFields(TypedStream& stream, HjSetRecord& record);
void readRecordFields(TypedStream& stream, DashStripeRecord& record);
void readRecordFields(TypedStream& stream, ListDefinitionRecord& record);
