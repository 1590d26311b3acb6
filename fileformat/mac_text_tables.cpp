/*
 * Converts four text-bearing structures in place between the big-endian Mac form and the
 * little-endian form, fields and characters together. The walkers read a count or offset in its
 * source order before swapping it, since the number is needed to steer the walk. Strings go
 * through convertStringAt, which hands back the position where the next field starts. The word
 * table is walked separately from its translation: walkWordTable swaps the numbers and passes the
 * characters to a visitor, and convertWordTable supplies one that maps them through the Mac table.
 */
#include "fileformat/mac_text_tables.h"

#include <cstring>

#include "fileformat/byte_order.h"
#include "fileformat/code_page.h"

namespace {

// A 16-bit count at p in the byte order of the direction's source.
uint16_t sourceCount16(const uint8_t* p, int direction) {
    return direction == kFromMacForm ? loadBigEndian16(p) : loadLittleEndian16(p);
}

// Clamps the string at `pos` to the bytes left, converts it and answers the position
// behind it; `end` when no string fits.
int32_t convertStringAt(uint8_t* data, int32_t pos, int32_t end, int direction) {
    int32_t room = end - pos;
    if (room <= 0) return end;
    uint8_t* s = data + pos;
    clampString(s, room, direction == kFromMacForm ? kLengthPrefixedForm : kNulTerminatedForm);
    // The length byte exists only in the length-prefixed form, so it is read before the conversion
    // when that is the source and after it when that is the result. Both forms take length + 1
    // bytes: "abc" is 3,a,b,c or a,b,c,0, and the next field starts at pos + 4 either way.
    int32_t length = direction == kFromMacForm ? s[0] : 0;
    convertStringForm(s, direction);
    if (direction != kFromMacForm) length = s[0];
    return pos + length + 1;
}

}  // namespace

void convertPairTable(Handle table, int direction) {
    if (!table) return;
    const uint8_t* chars = direction == kFromMacForm ? macToWindowsTable() : windowsToMacTable();
    int32_t size = HandleSize(table);
    uint8_t* d = *table;
    if (size < 2) return;
    // The stored number is one less than the group count, so 0 still means one group. It has to be
    // read before swapField16 changes the bytes.
    int32_t groups = sourceCount16(d, direction) + 1;
    swapField16(d);
    int32_t pos = 2;
    for (int32_t g = 0; g < groups && pos + 4 <= size; ++g) {
        int32_t entries = sourceCount16(d + pos + 2, direction);
        swapField16(d + pos);
        swapField16(d + pos + 2);
        pos += 4;
        for (int32_t e = 0; e < entries && pos + 4 <= size; ++e, pos += 4) {
            d[pos] = chars[d[pos]];
            d[pos + 1] = chars[d[pos + 1]];
            swapField16(d + pos + 2);
        }
    }
}

uint32_t wordTableOffset(const uint8_t* header, int length) {
    if (!header || length < kFirstWordLength || length > kLastWordLength) return 0;
    uint32_t offset;
    // The header is in host order, so the offset is copied as it stands. Length 5 reads at byte 4
    // and length 32 at byte 112, the last four bytes of the header.
    memcpy(&offset, header + 4 + 4 * (length - kFirstWordLength), 4);
    return offset;
}

void walkWordTable(Handle table, int charBytes, const std::function<void(uint8_t*, int)>& visit) {
    if (!table) return;
    int64_t size = HandleSize(table);
    if (size < kWordTableHeaderSize) return;
    uint8_t* d = *table;
    for (int length = kFirstWordLength; length <= kLastWordLength; ++length) {
        int64_t lengthOffset = wordTableOffset(d, length);
        if (lengthOffset == 0) continue;
        // The 26 group offsets take 104 bytes. When they don't fit, the walk ends for the longer
        // lengths too.
        if (lengthOffset + 4 * kWordTableGroups > size) return;
        for (int g = 0; g < kWordTableGroups; ++g) {
            uint8_t* groupField = d + lengthOffset + 4 * g;
            int64_t groupOffset = loadBigEndian32(groupField);
            swapField32(groupField);
            if (groupOffset == 0) continue;
            // Each record is the word's characters and a 32-bit value whose top bit, as
            // stored, marks the chain's last record.
            int64_t chars = int64_t{length} * charBytes;
            // Group offsets count from the start of the length's own offset table. With length 5
            // and one-byte characters a record is 9 bytes, with two-byte characters 14.
            for (int64_t p = lengthOffset + groupOffset; p + chars + 4 <= size; p += chars + 4) {
                visit(d + p, length);
                uint32_t value = loadBigEndian32(d + p + chars);
                swapField32(d + p + chars);
                if (value & 0x80000000u) break;
            }
        }
    }
}

void convertWordTable(Handle table) {
    const uint8_t* chars = macToWindowsTable();
    walkWordTable(table, 1, [chars](uint8_t* word, int length) {
        for (int i = 0; i < length; ++i) word[i] = chars[word[i]];
    });
}

void convertThreeNameRecords(Handle list, int direction) {
    if (!list) return;
    int32_t size = HandleSize(list);
    uint8_t* d = *list;
    for (int32_t i = 0; i < 3 && 4 * i + 4 <= size; ++i) swapField32(d + 4 * i);
    int32_t pos = 12;
    // There is no record count: records follow the 12-byte head until fewer than 14 bytes remain.
    // The last four of a record's 14 fixed bytes are stepped over unswapped.
    while (pos + 14 <= size) {
        swapField16(d + pos);
        swapField32(d + pos + 2);
        swapField32(d + pos + 6);
        pos += 14;
        for (int s = 0; s < 3; ++s) pos = convertStringAt(d, pos, size, direction);
    }
}

void convertNamePairRecords(int formatVersion, Handle list, int direction) {
    if (!list) return;
    int32_t size = HandleSize(list);
    uint8_t* d = *list;
    if (size < 2) return;
    int32_t count = sourceCount16(d, direction);
    swapField16(d);
    // From version 64 on, two more bytes stand before the strings; they are passed over unchanged.
    int32_t head = formatVersion >= 64 ? 4 : 2;
    int32_t pos = 2;
    for (int32_t r = 0; r < count && pos + head <= size; ++r) {
        swapField16(d + pos);
        pos += head;
        for (int s = 0; s < 2; ++s) pos = convertStringAt(d, pos, size, direction);
    }
}
