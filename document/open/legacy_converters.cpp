/*
 * Rewrites blocks of older document files into the layouts the program works with. The in-place
 * converters check an old block while building the new bytes in a separate vector, and
 * replaceBytes puts them in at the end, so damaged input answers paramErr with the block as it
 * was. Format records and style sheets go into new handles that the caller owns, and the old block
 * stays. Those two read host order, so a block in the other byte order must first pass through its
 * swapOld function. Old attribute bytes are copied into zeroed packed records before they are
 * expanded.
 */
#include "document/open/legacy_converters.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fileformat/legacy_document_file.h"
#include "fonts/font_list.h"
#include "resources/resource_records.h"
#include "resources/stored_record_forms.h"
#include "text/stories/format_records.h"
#include "toolbox/record_layout.h"

namespace {

// Goes through memcpy because p may be odd: the font lists hold names of any length without
// padding. The value is in host order.
uint16_t get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

const uint8_t* bytesOf(Handle h) { return reinterpret_cast<const uint8_t*>(*h); }

// Replaces the block's bytes by the converted ones; the block is unchanged on failure.
OSErr replaceBytes(Handle h, const std::vector<uint8_t>& bytes) {
    if (OSErr err = HandleSetSizeChecked(h, static_cast<int32_t>(bytes.size()))) return err;
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return noErr;
}

int32_t sizeOf(Handle h) { return h ? HandleSize(h) : 0; }

// The length of a C string at `at` within size bytes, or -1 when it does not end there.
int64_t cStringLength(const uint8_t* p, int64_t at, int64_t size) {
    for (int64_t i = at; i < size; ++i)
        if (p[i] == 0) return i - at;
    return -1;
}

}  // namespace

OSErr convertOldTaggedChunks(Handle chunks) {
    const int32_t size = sizeOf(chunks);
    if (size == 0) return noErr;
    const uint8_t* p = bytesOf(chunks);
    std::vector<uint8_t> out;
    // An old chunk is a 2-byte length, 4 bytes carried over as they are, and data padded to even.
    // A new one has a 12-byte head: a 4-byte length, those 4 bytes and the number 3. With length 5
    // the data takes 6 bytes, so 12 old bytes become 18, and the head still says 5.
    for (int64_t at = 0; at < size;) {
        if (at + 6 > size) return paramErr;
        const uint16_t length = get16(p + at);
        const int64_t padded = (int64_t(length) + 1) & ~int64_t(1);
        if (at + 6 + padded > size) return paramErr;
        uint8_t head[12];
        put32(head, length);
        std::memcpy(head + 4, p + at + 2, 4);
        put32(head + 8, 3);
        out.insert(out.end(), head, head + 12);
        out.insert(out.end(), p + at + 6, p + at + 6 + padded);
        at += 6 + padded;
    }
    return replaceBytes(chunks, out);
}

OSErr convertOldElementTable(Handle elements) {
    constexpr int32_t kHead = 8, kOld = 14, kNew = 40;
    const int32_t size = sizeOf(elements);
    if (size == 0) return noErr;
    if (size < kHead) return paramErr;
    const uint8_t* p = bytesOf(elements);
    // Two signed counts share one entry array. Counts 2 and 1 need 8 + 3 * 14 = 50 bytes and give
    // 8 + 3 * 40 = 128. Negative counts are refused before n is used as a size.
    const int32_t n = int32_t(static_cast<int16_t>(get16(p))) + static_cast<int16_t>(get16(p + 2));
    if (static_cast<int16_t>(get16(p)) < 0 || static_cast<int16_t>(get16(p + 2)) < 0) return paramErr;
    if (int64_t(kHead) + int64_t(n) * kOld > size) return paramErr;
    std::vector<uint8_t> out(static_cast<size_t>(kHead + n * kNew), 0);
    std::memcpy(out.data(), p, 4);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* e = out.data() + kHead + i * kNew;
        std::memcpy(e, p + kHead + i * kOld, kOld);
        // Bits 0x00C8 go and bits 0x0030 are set, so 0x00FF becomes 0x0037. Byte 13 is cleared
        // afterwards because put16 writes both bytes of the word.
        put16(e + 12, static_cast<uint16_t>((get16(e + 12) & ~0x00C8) | 0x0030));
        e[13] = 0;
    }
    return replaceBytes(elements, out);
}

OSErr convertOldPictureFileRecord(Handle record) {
    const int32_t size = sizeOf(record);
    if (size == 0) return noErr;
    if (size < 33) return paramErr;
    const uint8_t* p = bytesOf(record);
    const int64_t name = cStringLength(p, 32, size);
    if (name < 0) return paramErr;
    // Six zero bytes go in between the 32 fixed bytes and the name, and the name's zero comes
    // along: a 5-letter name turns 38 bytes into 44. Bytes after that zero are dropped.
    std::vector<uint8_t> out(static_cast<size_t>(name + 39), 0);
    std::memcpy(out.data(), p, 32);
    std::memset(out.data() + 32, 0, 6);
    std::memcpy(out.data() + 38, p + 32, static_cast<size_t>(name + 1));
    return replaceBytes(record, out);
}

OSErr convertOldHyphenationRecords(Handle sets) {
    const int32_t size = sizeOf(sets);
    if (size == 0) return noErr;
    const uint8_t* p = bytesOf(sets);
    std::vector<uint8_t> out;
    for (int64_t at = 0; at < size;) {
        if (at + 48 > size) return paramErr;
        // The name and its zero fit the working record's 64-byte field, or the set is damaged.
        constexpr int64_t kNameRoom = 63;
        const int64_t name = cStringLength(p, at + 48, size);
        if (name < 0 || name > kNameRoom) return paramErr;
        uint8_t r[sizeof(HjSetRecord)] = {};
        std::memcpy(r, p + at, 48);
        std::memcpy(r + 48, p + at + 48, static_cast<size_t>(name));
        // These bytes change place: 2 and 3 go to 14 and 15, and 1 goes to 3. They are read from
        // p, as r[3] is overwritten here.
        r[14] = p[at + 2];
        r[15] = p[at + 3];
        r[0] = p[at + 0];
        r[3] = p[at + 1];
        out.insert(out.end(), r, r + sizeof r);
        // Fixed bytes, name and zero, rounded up to even: names of 4 and 5 letters both take 54. A
        // last set without its padding byte still passes, since the loop just ends past size.
        at += ((name + 50) & ~int64_t(1));
    }
    return replaceBytes(sets, out);
}

OSErr relayHyphenationRecords(Handle sets) {
    const int32_t size = sizeOf(sets);
    if (size % int32_t(sizeof(HjSetRecord)) != 0) return paramErr;
    std::vector<uint8_t> out(static_cast<size_t>(size));
    for (int32_t at = 0; at < size; at += int32_t(sizeof(HjSetRecord))) {
        HjSetRecord record = readRecord<HjSetRecord>(bytesOf(sets) + at, false);
        if (record.bytes4[3] == 0) record.bytes4[3] = 8;
        writeRecord(record, out.data() + at, false);
    }
    if (size == 0) return noErr;
    return replaceBytes(sets, out);
}

OSErr convertOldHyphenationSets(Handle sets) {
    if (OSErr err = convertOldHyphenationRecords(sets)) return err;
    return relayHyphenationRecords(sets);
}

namespace {

// The end of the two C strings at `at`, or -1 when either does not end within size.
int64_t endOfTwoStrings(const uint8_t* p, int64_t at, int64_t size) {
    for (int s = 0; s < 2; ++s) {
        const int64_t length = cStringLength(p, at, size);
        if (length < 0) return -1;
        at += length + 1;
    }
    return at;
}

}  // namespace

// Only the number that fontTechnologyText answers is used, its text is dropped; a number that does
// not fit a byte becomes 0.
uint8_t fontTechnologyOfId(int16_t font) {
    std::string text;
    const int16_t kind = fontTechnologyText(font, 0, text);
    return kind < 0 || kind > 0xFF ? 0 : static_cast<uint8_t>(kind);
}

OSErr convertOldFontList1(Handle list) {
    const int32_t size = sizeOf(list);
    if (size == 0) return noErr;
    if (size < 2) return paramErr;
    const uint8_t* p = bytesOf(list);
    const int16_t count = static_cast<int16_t>(get16(p));
    if (count < 0) return paramErr;
    std::vector<uint8_t> out(p, p + 2);
    int64_t at = 2;
    for (int16_t i = 0; i < count; ++i) {
        // Each entry is a 2-byte font id and two C strings without padding. The new head puts a
        // technology byte and a zero after the id, so each entry grows by 2: for two 2-letter
        // strings, 2 + 3 + 3 = 8 bytes become 10.
        if (at + 2 > size) return paramErr;
        const int64_t end = endOfTwoStrings(p, at + 2, size);
        if (end < 0) return paramErr;
        const int16_t font = static_cast<int16_t>(get16(p + at));
        const uint8_t head[4] = {p[at], p[at + 1], fontTechnologyOfId(font), 0};
        out.insert(out.end(), head, head + 4);
        out.insert(out.end(), p + at + 2, p + end);
        at = end;
    }
    return replaceBytes(list, out);
}

// Checks the form convertOldFontList1 writes, with its 4-byte entry heads, by walking the entries
// without changing them. Null, empty and a count of 0 are whole, and bytes after the last counted
// entry do not matter.
bool fontList1IsWhole(Handle list) {
    const int32_t size = sizeOf(list);
    if (size == 0) return true;
    if (size < 2) return false;
    const uint8_t* p = bytesOf(list);
    const int16_t count = static_cast<int16_t>(get16(p));
    if (count < 0) return false;
    int64_t at = 2;
    for (int16_t i = 0; i < count && at >= 0; ++i) at = at + 4 > size ? -1 : endOfTwoStrings(p, at + 4, size);
    return at >= 0;
}

OSErr fixFontList2Entries(Handle list) {
    constexpr int64_t kHead = 12, kEntry = 14;
    const int32_t size = sizeOf(list);
    if (size == 0) return noErr;
    if (size < kHead) return paramErr;
    std::vector<uint8_t> out(bytesOf(list), bytesOf(list) + size);
    uint32_t position = 0;
    for (int64_t at = kHead; at < size; ++position) {
        if (at + kEntry > size) return paramErr;
        uint32_t word;
        std::memcpy(&word, out.data() + at + 2, 4);
        // Adds 0, 2, 4 and so on, the same 2 bytes per earlier entry by which convertOldFontList1
        // lengthens its list. Done in the copy, so a later damaged entry leaves the block
        // unchanged.
        put32(out.data() + at + 2, word + 2 * position);
        at += kEntry;
        for (int s = 0; s < 3 && at >= 0; ++s) {
            const int64_t length = cStringLength(out.data(), at, size);
            at = length < 0 ? -1 : at + length + 1;
        }
        if (at < 0) return paramErr;
    }
    return replaceBytes(list, out);
}

bool convertOldPictureSubRecord(const uint8_t* sub, int32_t size, bool bigEndian, uint8_t* oldItem) {
    // The three sizes differ only in their tail: 108 bytes add 4, and 112 add 4 more. With a
    // shorter one the bytes of oldItem from 232 or 236 keep what the caller put there.
    if (size != 104 && size != 108 && size != 112) return false;
    struct Move {
        int16_t from, to, length;
    };
    constexpr Move kMoves[] = {
        {0, 132, 24}, {24, 156, 2}, {26, 158, 8}, {34, 36, 4},  {39, 167, 1},  {40, 168, 1},  {44, 172, 4},
        {48, 176, 4}, {52, 180, 2}, {54, 182, 36}, {90, 218, 4}, {94, 222, 4}, {98, 226, 4},
    };
    for (const Move& m : kMoves) std::memcpy(oldItem + m.to, sub + m.from, size_t(m.length));
    if (size >= 108) std::memcpy(oldItem + 232, sub + 104, 4);
    if (size == 112) std::memcpy(oldItem + 236, sub + 108, 4);
    // Words go through legacyOrder16 both ways, so oldItem stays in the file's byte order like the
    // bytes moved above.
    auto get16 = [&](const uint8_t* at) {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return legacyOrder16(v, bigEndian);
    };
    auto put16 = [&](uint8_t* at, uint16_t value) {
        const uint16_t v = legacyOrder16(value, bigEndian);
        std::memcpy(at, &v, 2);
    };
    // The low 14 bits become the word at 230 and bit 14 becomes flag 0x1000; the low two bits of
    // byte 38 become 0x0200 and 0x0400. These three flags are cleared first and the others kept.
    // With 0x4005 here and byte 38 at 3, the word is 5 and the flags gain 0x1600.
    const uint16_t pictureWord = get16(sub + 102);
    put16(oldItem + 230, pictureWord & 0x3FFF);
    uint16_t flagWord = get16(oldItem + 32) & ~uint16_t(0x1600);
    flagWord |= uint16_t((sub[38] & 3) << 9);
    flagWord |= uint16_t(((pictureWord >> 14) & 1) << 12);
    put16(oldItem + 32, flagWord);
    return true;
}

void convertOldCharacterAttributes(const uint8_t* old, StyleCharacterAttributes& working) {
    uint8_t bytes[sizeof(PackedCharacterAttributes)] = {};
    std::memcpy(bytes, old, kOldCharacterAttributesSize);
    expandCharacterAttributes(readRecord<PackedCharacterAttributes>(bytes, false), working);
}

void convertOldParagraphAttributes(const uint8_t* old, ParagraphAttributes& working) {
    uint8_t bytes[sizeof(PackedParagraphAttributes)] = {};
    std::memcpy(bytes, old, kOldParagraphAttributesTaken);
    expandParagraphAttributeBlock(readRecord<PackedParagraphAttributes>(bytes, false),
                                  reinterpret_cast<uint8_t*>(&working));
    // Set after the expansion so that nothing it writes can replace the -1.
    working.tabListRef = -1;
}

namespace {

// Old format records into a new block of working records, each made by convert.
template <class Working, class Convert>
OSErr convertOldFormats(Handle old, int32_t oldSize, Handle* converted, Convert convert) {
    *converted = nullptr;
    const int32_t size = sizeOf(old);
    // A partial record at the end means damage. An empty block passes and gives an empty new one.
    if (size % oldSize != 0) return paramErr;
    const int32_t n = size / oldSize;
    // Character formats double in size: a block the working form cannot hold is refused.
    if (int64_t(n) * int64_t(sizeof(Working)) > INT32_MAX) return memFullErr;
    Handle out = HandleNewClear(n * int32_t(sizeof(Working)));
    if (!out) return memFullErr;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* record = bytesOf(old) + int64_t(i) * oldSize;
        Working working{};
        working.useCount = get16(record);
        convert(record, working);
        writeRecord(working, reinterpret_cast<uint8_t*>(*out) + int64_t(i) * int32_t(sizeof(Working)), false);
    }
    *converted = out;
    return noErr;
}

// Swaps the first `taken` bytes of an old attribute block as the packed record of the
// same layout swaps them.
template <class Packed>
void swapOldAttributes(uint8_t* at, int32_t taken) {
    // The packed record can be larger than the taken bytes: the buffer gives it zeros past them,
    // and only the taken bytes go back, so what follows in the old record is untouched.
    uint8_t buffer[sizeof(Packed)] = {};
    std::memcpy(buffer, at, static_cast<size_t>(taken));
    writeRecord(readRecord<Packed>(buffer, true), buffer, false);
    std::memcpy(at, buffer, static_cast<size_t>(taken));
}

template <class Packed>
void swapOldFormats(Handle old, int32_t oldSize, int32_t taken) {
    const int32_t n = sizeOf(old) / oldSize;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* record = reinterpret_cast<uint8_t*>(*old) + int64_t(i) * oldSize;
        put16(record, static_cast<uint16_t>((get16(record) >> 8) | (get16(record) << 8)));
        swapOldAttributes<Packed>(record + 2, taken);
    }
}

}  // namespace

OSErr convertOldCharacterFormats(Handle old, Handle* converted) {
    return convertOldFormats<CharacterFormatRecord>(old, kOldCharacterFormatSize, converted,
                                                    [](const uint8_t* record, CharacterFormatRecord& working) {
                                                        working.styleId = -3;
                                                        convertOldCharacterAttributes(record + 2, working.attributes);
                                                    });
}

OSErr convertOldParagraphFormats(Handle old, Handle* converted) {
    return convertOldFormats<ParagraphFormatRecord>(old, kOldParagraphFormatSize, converted,
                                                    [](const uint8_t* record, ParagraphFormatRecord& working) {
                                                        // The byte is signed, so 0xFF gives style -1.
                                                        working.styleId = static_cast<int8_t>(record[250]);
                                                        convertOldParagraphAttributes(record + 2, working.attributes);
                                                    });
}

// Swaps in place without looking whether it is needed. It runs once, before
// convertOldCharacterFormats, which reads host order; a second call would undo it.
void swapOldCharacterFormats(Handle old) {
    swapOldFormats<PackedCharacterAttributes>(old, kOldCharacterFormatSize, kOldCharacterAttributesSize);
}
void swapOldParagraphFormats(Handle old) {
    swapOldFormats<PackedParagraphAttributes>(old, kOldParagraphFormatSize, kOldParagraphAttributesTaken);
}

namespace {

constexpr int32_t kOldStyleCharacterAt = 14, kOldStyleParagraphAt = 60, kOldStylePositionAt = 298;

// The length of the old style record at `at` (head, name, zero, padded to even), or -1 when
// it does not lie whole in the block.
int64_t oldStyleRecordLength(const uint8_t* p, int64_t at, int64_t size) {
    if (at + kOldStyleHeadSize >= size) return -1;
    const int64_t name = cStringLength(p, at + kOldStyleHeadSize, size);
    if (name < 0) return -1;
    // The 2 is the name's zero and the rounding: after an even head, names of 4 and 5 letters both
    // take 6 bytes. Unlike the hyphenation sets, a last record without its padding byte is
    // refused.
    const int64_t length = (name + kOldStyleHeadSize + 2) & ~int64_t(1);
    return at + length <= size ? length : -1;
}

}  // namespace

OSErr convertOldStyleRecord(const uint8_t* old, int32_t size, ParagraphStyleRecord& paragraph,
                            CharacterStyleRecord* character) {
    const int64_t name = cStringLength(old, kOldStyleHeadSize, size);
    PackedParagraphStyle packed{};
    // A name found also proves that the head lies within size. Its length must stay below the
    // field's, so that the zeroed field ends it.
    if (name < 0 || name >= int64_t(sizeof packed.header.name)) return paramErr;
    std::memcpy(packed.header.name, old + kOldStyleHeadSize, static_cast<size_t>(name));
    packed.header.keyEquivalentChar = static_cast<int16_t>(get16(old));
    packed.header.keyEquivalentModifiers = static_cast<int16_t>(get16(old + 2));
    packed.header.styleFlags = get16(old + 4);
    packed.header.basedOn = static_cast<int16_t>(get16(old + 6));
    packed.header.nextStyle = static_cast<int16_t>(get16(old + 8));
    packed.header.position = static_cast<int16_t>(get16(old + kOldStylePositionAt));
    uint8_t attributes[sizeof(PackedParagraphAttributes)] = {};
    std::memcpy(attributes, old + kOldStyleParagraphAt, kOldParagraphAttributesTaken);
    packed.paragraph = readRecord<PackedParagraphAttributes>(attributes, false);
    uint8_t characterBytes[sizeof(PackedCharacterAttributes)] = {};
    std::memcpy(characterBytes, old + kOldStyleCharacterAt, kOldCharacterAttributesSize);
    packed.character = readRecord<PackedCharacterAttributes>(characterBytes, false);
    if (OSErr err = expandParagraphStyle(packed, nullptr, paragraph)) return err;
    paragraph.characterStyleId = character ? 1 : -2;
    if (character) {
        PackedCharacterStyle style{};
        style.header = packed.header;
        style.character = packed.character;
        expandCharacterStyle(style, *character);
        character->header.styleFlags |= kStyleFlagCharacterStyle;
    }
    return noErr;
}

OSErr convertOldStyleSheets(Handle old, Handle* paragraphStyles, Handle* characterStyle) {
    *paragraphStyles = *characterStyle = nullptr;
    const int32_t size = sizeOf(old);
    if (size == 0) return noErr;
    const uint8_t* p = bytesOf(old);
    std::vector<int64_t> starts;
    // All records are measured before anything is allocated, so a damaged sheet is refused with
    // nothing to release.
    for (int64_t at = 0; at < size;) {
        const int64_t length = oldStyleRecordLength(p, at, size);
        if (length < 0) return paramErr;
        starts.push_back(at);
        at += length;
    }
    const int32_t n = static_cast<int32_t>(starts.size());
    Handle paragraphs = HandleNewClear(n * int32_t(sizeof(ParagraphStyleRecord)));
    Handle character = HandleNewClear(int32_t(sizeof(CharacterStyleRecord)));
    if (!paragraphs || !character) {
        HandleDispose(paragraphs);
        HandleDispose(character);
        return memFullErr;
    }
    for (int32_t i = 0; i < n; ++i) {
        ParagraphStyleRecord record;
        CharacterStyleRecord first;
        const int64_t at = starts[static_cast<size_t>(i)];
        // Only the first record also yields the character style. The size passed is what is left
        // of the block, which convertOldStyleRecord needs as the bound for the name.
        if (OSErr err = convertOldStyleRecord(bytesOf(old) + at, static_cast<int32_t>(size - at), record,
                                              i == 0 ? &first : nullptr)) {
            HandleDispose(paragraphs);
            HandleDispose(character);
            return err;
        }
        std::memcpy(*paragraphs + int64_t(i) * int32_t(sizeof record), &record, sizeof record);
        if (i == 0) std::memcpy(*character, &first, sizeof first);
    }
    *paragraphStyles = paragraphs;
    *characterStyle = character;
    return noErr;
}

void swapOldStyleSheets(Handle old) {
    const int32_t size = sizeOf(old);
    auto* p = reinterpret_cast<uint8_t*>(*old);
    auto swap16 = [](uint8_t* at) { put16(at, static_cast<uint16_t>((get16(at) >> 8) | (get16(at) << 8))); };
    for (int64_t at = 0; at < size;) {
        // The length depends on the name's bytes alone, so it is the same in both byte orders. A
        // damaged record ends the loop with the earlier ones swapped, and convertOldStyleSheets
        // refuses the block at the same place.
        const int64_t length = oldStyleRecordLength(p, at, size);
        if (length < 0) return;
        for (int32_t word : {0, 2, 4, 6, 8, kOldStylePositionAt}) swap16(p + at + word);
        swapOldAttributes<PackedCharacterAttributes>(p + at + kOldStyleCharacterAt, kOldCharacterAttributesSize);
        swapOldAttributes<PackedParagraphAttributes>(p + at + kOldStyleParagraphAt, kOldParagraphAttributesTaken);
        at += length;
    }
}
