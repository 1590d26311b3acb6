#include "fonts/font_lists.h"

#include <algorithm>
#include <cstring>

#include "fonts/font_tables.h"

ProgramFontLists& programFontLists() {
    static ProgramFontLists lists;
    return lists;
}

int32_t fontNameTableLookup(Handle table, const std::string& name, bool insert, bool* inserted) {
    if (inserted) *inserted = false;
    return insert ? insertFontName(table, name, inserted) : findFontName(table, name);
}

const KerningFontEntry* kerningFontEntry(const std::string& name) {
    const auto& fonts = programFontLists().kerningFonts;
    auto it = fonts.find(name);
    return it == fonts.end() ? nullptr : &it->second;
}

void recordFontInNameIndex(Handle index, int32_t count, const std::string& name, int32_t position) {
    if (!index || count < 1 || HandleSize(index) < count * 4) return;
    const auto& fonts = programFontLists().fonts;
    const auto listPosition = static_cast<int16_t>(std::find(fonts.begin(), fonts.end(), name) - fonts.begin());
    auto* entry = reinterpret_cast<int16_t*>(*index + (count - 1) * 4);
    entry[0] = listPosition;
    entry[1] = static_cast<int16_t>(position);
}
