/*
 * Gives access to the shared program font lists and maintains two handle-based tables of a
 * document: a sorted name table and an index of 4-byte entries. A position found or made by the
 * name lookup is of the kind that the index records beside the font's place in the program list.
 */
#include "fonts/font_lists.h"

#include <algorithm>
#include <cstring>

ProgramFontLists& programFontLists() {
    static ProgramFontLists lists;
    return lists;
}

// A binary search finds the first entry not below the key, which is also the insertion point. With
// A, C, E and D to insert, low goes from 0 to 2, E moves to 3 and the answer is 2.
int32_t fontNameTableLookup(Handle table, const std::string& name, bool insert, bool* inserted) {
    if (inserted) *inserted = false;
    if (!table || HandleSize(table) < kFontSlotTableSize) return -1;
    const int32_t count = (HandleSize(table) - kFontSlotTableSize) / kFontNameEntrySize;
    // Names are cut to 31 characters, so two that differ only later share one entry.
    char key[kFontNameEntrySize] = {};
    std::strncpy(key, name.c_str(), kFontNameEntrySize - 1);
    // Dereferences the handle at each use, because the resize below may move the block.
    auto entryAt = [&](int32_t i) { return reinterpret_cast<char*>(*table + kFontSlotTableSize + i * kFontNameEntrySize); };
    int32_t low = 0, high = count;
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (std::strncmp(entryAt(mid), key, kFontNameEntrySize) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < count && std::strncmp(entryAt(low), key, kFontNameEntrySize) == 0) return low;
    if (!insert) return -1;
    if (HandleResize(table, HandleSize(table) + kFontNameEntrySize) != noErr) return -1;
    std::memmove(entryAt(low + 1), entryAt(low), static_cast<size_t>((count - low) * kFontNameEntrySize));
    std::memcpy(entryAt(low), key, kFontNameEntrySize);
    if (inserted) *inserted = true;
    return low;
}

const KerningFontEntry* kerningFontEntry(const std::string& name) {
    const auto& fonts = programFontLists().kerningFonts;
    auto it = fonts.find(name);
    return it == fonts.end() ? nullptr : &it->second;
}

void recordFontInNameIndex(Handle index, int32_t count, const std::string& name, int32_t position) {
    if (!index || count < 1 || HandleSize(index) < count * 4) return;
    const auto& fonts = programFontLists().fonts;
    // A name absent from the program's list is recorded with the list's size as its position.
    const auto listPosition = static_cast<int16_t>(std::find(fonts.begin(), fonts.end(), name) - fonts.begin());
    auto* entry = reinterpret_cast<int16_t*>(*index + (count - 1) * 4);
    entry[0] = listPosition;
    entry[1] = static_cast<int16_t>(position);
}
