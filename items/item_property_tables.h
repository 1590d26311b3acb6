// The program-wide tables of item property records (16 bytes, one per item that add-on
// modules describe) and of text-box property records (92 bytes). Add-on entries build
// them; both are absent (null) until then. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

class ItemObject;

#pragma pack(push, 1)
struct ItemPropertyRecord {
    uint32_t firstWord;  // bit 6 and bit 8: the item stays behind when others move to the back
    uint8_t flagByte;    // bit 7: the item draws with the item anchored behind it
    uint8_t rest[11];
};
struct TextBoxPropertyRecord {
    uint32_t words[23];  // bit 15 of the fourth word: field 27 ignores the first inset
};
#pragma pack(pop)
static_assert(sizeof(ItemPropertyRecord) == 16);
static_assert(sizeof(TextBoxPropertyRecord) == 92);

extern std::vector<ItemPropertyRecord>* itemPropertyTable;
extern std::vector<TextBoxPropertyRecord>* textBoxPropertyTable;

// The record at the index, or null while the table is absent or the index is outside it.
const ItemPropertyRecord* itemPropertyRecord(int32_t index);
const TextBoxPropertyRecord* textBoxPropertyRecord(int32_t index);

constexpr uint32_t kPropertyStaysBehindBits = 0x40 | 0x100;
// Both bits of kPropertyStaysBehindBits set in the item's record.
bool itemStaysBehind(const ItemObject* item);
bool hasItemPropertyFlag(const ItemObject* item);
