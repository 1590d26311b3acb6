/*
 * Turns the stored settings record of a document from version 48 on into one fixed layout and
 * loads it into the document and, when given, its view. Records from version 64 are copied and
 * unmixed, older ones rebuilt field by field from a table; both then pass the same repairs before
 * they are parsed. Old print options take a separate path, straight into the print record. Input
 * goes through zero-filled buffers, so a short record reads as zeros past its end.
 */
#include "document/open/legacy_settings.h"

#include <cstring>

#include "document/document_record.h"
#include "document/document_settings_record.h"
#include "document/layout_view.h"
#include "document/open/older_documents.h"

namespace {

// Each entry gives the old offset, the new offset and the width in bytes: {12, 70, 2} copies old
// bytes 12-13 to 70-71. No two destinations overlap, so the order of entries is free. The copy
// loop checks no bounds, so a new entry must fit both buffers.
constexpr LegacySettingsField kFields[] = {
    {0, 0, 4},     {4, 4, 4},     {10, 41, 1},   {11, 43, 1},   {12, 70, 2},   {14, 44, 2},   {16, 46, 4},
    {20, 50, 4},   {24, 54, 4},   {28, 58, 4},   {32, 62, 4},   {36, 66, 4},   {40, 72, 4},   {44, 80, 4},
    {48, 84, 4},   {52, 88, 1},   {53, 89, 1},   {54, 90, 1},   {55, 91, 1},   {56, 95, 1},   {57, 97, 1},
    {60, 98, 2},   {62, 254, 2},  {64, 100, 4},  {68, 104, 4},  {72, 108, 4},  {76, 112, 4},  {80, 116, 4},
    {84, 120, 4},  {88, 124, 4},  {92, 128, 4},  {96, 132, 4},  {100, 136, 4}, {104, 140, 4}, {108, 252, 2},
    {110, 146, 2}, {112, 148, 4}, {116, 152, 4}, {120, 166, 2}, {122, 184, 2}, {124, 156, 4}, {128, 160, 4},
    {132, 168, 4}, {136, 172, 4}, {140, 176, 4}, {144, 180, 4}, {148, 188, 4}, {152, 192, 4}, {156, 196, 4},
    {160, 200, 4}, {164, 204, 4}, {168, 208, 4}, {172, 212, 4}, {176, 216, 4}, {180, 220, 4}, {184, 224, 4},
    {188, 228, 4}, {192, 232, 4}, {200, 240, 2}, {202, 242, 2}, {204, 244, 2}, {206, 246, 2}, {208, 248, 4},
    {212, 264, 4}, {216, 268, 4}, {220, 272, 4}, {224, 276, 4}, {228, 284, 4}, {236, 288, 4}, {240, 292, 4},
    {244, 296, 2}, {246, 298, 2}, {248, 256, 4}, {252, 260, 4},
};

constexpr int32_t kOldRecordRoom = 312;
constexpr uint8_t kVersion64 = 64;

// These helpers use memcpy because offsets such as 54 are not aligned for 32-bit access. They read
// host byte order and swap nothing, so records must arrive already swapped.
uint16_t get16(const uint8_t* p, int32_t at) {
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
}
uint32_t get32(const uint8_t* p, int32_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}
void put16(uint8_t* p, int32_t at, uint16_t v) { std::memcpy(p + at, &v, 2); }
void put32(uint8_t* p, int32_t at, uint32_t v) { std::memcpy(p + at, &v, 4); }
// A rotation by 0 is split off because shifting a 32-bit value by 32 is undefined.
uint32_t rotl(uint32_t v, int n) { return n ? (v << n | v >> (32 - n)) : v; }

}  // namespace

std::span<const LegacySettingsField> legacySettingsFields() { return kFields; }

void convertOldSettingsRecord(const uint8_t* old, int32_t oldSize, uint8_t version, ByteOrderWord order,
                              uint8_t (&out)[kLegacySettingsSize]) {
    uint8_t in[kOldRecordRoom] = {};
    if (old && oldSize > 0) std::memcpy(in, old, static_cast<size_t>(oldSize < kOldRecordRoom ? oldSize : kOldRecordRoom));
    std::memset(out, 0, sizeof out);
    for (const LegacySettingsField& f : kFields) std::memcpy(out + f.to, in + f.from, static_cast<size_t>(f.width));
    out[7] &= 0x3F;
    // Only bits 0, 1 and 13 of the old word survive: 0x2407 becomes 0x2003.
    put16(out, 8, static_cast<uint16_t>(get32(in, 8) & 0x2003));
    out[58] = 3;
    out[59] = 5;
    if (get32(out, 192) == 0) put32(out, 192, 0x8000);
    put32(out, 232, 0);
    // Bits 4-7 of the word at 264: 2 when the old record's word at 4 has bit 13, else 1.
    const uint16_t w264 = static_cast<uint16_t>((get16(out, 264) & ~0x00F0) | ((get32(in, 4) & 0x2000) ? 0x20 : 0x10));
    put16(out, 264, w264);
    // No table entry fills 304, so the value comes from the default settings.
    put32(out, 304, static_cast<uint32_t>(defaultDocumentSettings()->settingM));
    if (version < 63 || (version == 63 && get32(out, 76) == 0)) put32(out, 76, 0x240000);
    // In big-endian files up to version 58, bit 6 of byte 4 decides bit 10 of the word at 2. The
    // repair step clears that bit for little-endian files only, so the value set here survives.
    if (order != kLittleEndianOrder && version <= 58) {
        const uint16_t w2 = static_cast<uint16_t>((get16(out, 2) & ~0x0400) | ((out[4] & 0x40) ? 0x0400 : 0));
        put16(out, 2, w2);
    }
}

// The keys come from the fields at 12, 64 and 108, which are left unchanged, so a second call
// undoes the first. With those three zero, key is 0x3C5A96E1 and the field at 20 is XORed with
// 0x5A96E13C.
void mixSettingsFields(uint8_t (&r)[kLegacySettingsSize]) {
    const uint16_t w108 = get16(r, 108), w12 = get16(r, 12);
    const uint32_t v64 = get32(r, 64);
    put16(r, 14, static_cast<uint16_t>(get16(r, 14) ^ w108 ^ w12 ^ 0x5A3C));
    const uint32_t key = (uint32_t(w108) << 16 | w12) ^ v64 ^ 0x3C5A96E1u;
    put32(r, 16, get32(r, 16) ^ key);
    put32(r, 20, get32(r, 20) ^ rotl(key, 8));
    put32(r, 132, get32(r, 132) ^ rotl(key, 16));
    put32(r, 136, get32(r, 136) ^ rotl(key, 24));
}

void repairLegacySettings(uint8_t (&r)[kLegacySettingsSize], uint8_t version, ByteOrderWord order) {
    const bool little = order == kLittleEndianOrder;
    if (little) put16(r, 2, static_cast<uint16_t>(get16(r, 2) & ~0x0400));
    if (version <= 63) put16(r, 6, static_cast<uint16_t>(get16(r, 6) & ~0x0010));
    if (version < 63) {
        put16(r, 2, static_cast<uint16_t>(get16(r, 2) & ~0x4000));
        put16(r, 6, static_cast<uint16_t>(get16(r, 6) & ~0x0F80));
    }
    // The signed reading sends values with the top bit set to the lower limit: 0x20000 and
    // 0xFFFFFFFF both become 0x30000.
    const int32_t v40 = static_cast<int32_t>(get32(r, 40));
    put32(r, 40, static_cast<uint32_t>(v40 < 0x30000 ? 0x30000 : v40 > 0x1200000 ? 0x1200000 : v40));
    for (int32_t at : {24, 28, 32, 36})
        if (static_cast<int32_t>(get32(r, at)) < 0x8000) put32(r, at, 0x8000);
    const int32_t v92 = static_cast<int32_t>(get32(r, 92));
    // The lower bound is exclusive: 0x8001 is kept, while 0x8000 is replaced by the default.
    if (v92 > 0x1FFFF || v92 <= 0x8000) {
        uint8_t preferred[kLegacySettingsSize];
        writeSettingsRecord(*defaultDocumentSettings(), preferred, false);
        put32(r, 92, get32(preferred, 92));
    }
    // Both masks on the word at 264 spare bit 14, kLongBlockNumbers, which must survive the
    // repairs.
    if (!little) put16(r, 264, static_cast<uint16_t>(get16(r, 264) & ~0x000C));
    if (version < 66) put16(r, 264, static_cast<uint16_t>(get16(r, 264) & ~0x2000));
    // Repeated here because records from version 64 do not pass through the conversion.
    if (get32(r, 192) == 0) put32(r, 192, 0x8000);
}

void readDocumentSettings(Handle headerBlock, uint8_t version, ByteOrderWord order, DocumentRecord& document,
                          LayoutView* view) {
    if (version < 48 || !headerBlock) return;
    uint8_t record[kLegacySettingsSize] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(*headerBlock);
    const int32_t size = HandleSize(headerBlock);
    if (version >= kVersion64) {
        std::memcpy(record, bytes, static_cast<size_t>(size < kLegacySettingsSize ? size : kLegacySettingsSize));
        mixSettingsFields(record);
    } else {
        convertOldSettingsRecord(bytes, size, version, order, record);
    }
    repairLegacySettings(record, version, order);
    DocumentSettingsRecord settings;
    // A record that fails to parse leaves document and view as they were.
    if (!readSettingsRecord(record, kLegacySettingsSize, false, &settings)) return;
    unpackIntoDocument(settings, document);
    // The view keeps the stored scale as its saved scale; the listeners are told the
    // scale on the screen.
    if (view) {
        view->restoreFromSettings(settings);
        applyViewScale(*view, view->viewScale());
    }
}

// Changes only the flag word and the value word, and needs a print record of at least 32 bytes.
// Without an old record the options count as zero, which still sets 0x2000 and 0x4000 and clears
// the value word.
void applyOldPrintOptions(const uint8_t* old, int32_t oldSize, uint8_t version, Handle printRecord) {
    constexpr int32_t kFlagWord = 8, kValueWord = 28;
    if (!printRecord || HandleSize(printRecord) < kValueWord + 4) return;
    uint8_t in[kOldRecordRoom] = {};
    if (old && oldSize > 0) std::memcpy(in, old, static_cast<size_t>(oldSize < kOldRecordRoom ? oldSize : kOldRecordRoom));
    const uint32_t options = get32(in, 8);
    auto* job = reinterpret_cast<uint8_t*>(*printRecord);
    uint32_t flags = get32(job, kFlagWord);
    // Replaces just the toMask bits of flags; a negative shift moves right. Inverting happens
    // after the shift, within toMask, so a clear old bit 10 sets 0x2000.
    auto move = [&](uint32_t fromMask, int shift, uint32_t toMask, bool inverted = false) {
        uint32_t bits = shift >= 0 ? (options & fromMask) << shift : (options & fromMask) >> -shift;
        if (inverted) bits = ~bits & toMask;
        flags = (flags & ~toMask) | (bits & toMask);
    };
    move(0x007C, 2, 0x01F0);         // bits 2-4 to 0x10, 0x20, 0x40, bits 5-6 to 0x180
    move(0x0080, -4, 0x0008);        // bit 7 to 0x8
    move(0x0200, -8, 0x0002);        // bit 9 to 0x2
    move(0x0400, 3, 0x2000, true);   // bit 10, inverted, to 0x2000
    move(0x0800, 3, 0x4000, true);   // bit 11, inverted, to 0x4000
    move(0x4000, -12, 0x0004);       // bit 14 to 0x4
    flags = (flags & ~(3u << 22)) | (uint32_t(in[40] & 3) << 22);
    flags = (flags & ~(3u << 11)) | (uint32_t(in[42] & 3) << 11);
    flags &= ~0x0600u;
    // Old bit 8 switches the pair on and bit 12 picks which: options 0x0100 gives 0x0200, 0x1100
    // gives 0x0400, and 0x1000 alone neither.
    if (options & 0x0100) flags |= (options & 0x1000) ? 0x0400u : 0x0200u;
    if (version <= 57) flags = (flags | (1u << 24)) & ~(1u << 25);
    put32(job, kFlagWord, flags);
    put32(job, kValueWord, get32(in, 76));
}
