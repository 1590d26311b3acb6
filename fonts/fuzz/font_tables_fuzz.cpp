// Fuzz target: the readers of the font tables. The input is a kerning table in either
// format and byte order, then read as a font-name list, tracking records and index; every
// reader must refuse what disagrees with its size and never read past it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fonts/font_tables.h"
#include "fonts/kerning_tables.h"
#include "toolbox/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    bool swapped = data[0] & 1;
    std::vector<uint8_t> bytes(data + 1, data + size);
    int64_t n = int64_t(bytes.size());
    std::vector<CharacterKern> chars;
    std::vector<GlyphKern> glyphs;
    std::vector<uint8_t> section;
    swapKerningTable(bytes.data(), n, !swapped);
    readCharacterKerning(bytes.data(), n, &chars);
    readFormat70Kerning(bytes.data(), n, &glyphs);
    format70Section(bytes.data(), n, uint16_t(data[0] >> 1 & 3), &section);
    readFormat70Section(section.data(), int64_t(section.size()), &glyphs);
    Handle h = HandleNew(int32_t(n));
    if (!h) return 0;
    if (n) std::memcpy(*h, bytes.data(), size_t(n));
    characterKerningChecksum(h);
    format70KerningChecksum(h);
    fontNames(h);
    findFontName(h, "Times");
    trackingChecksum(h);
    findFontNumberIndex(h, int16_t(data[0]));
    FontTableSet set;
    set.fontNames = h;
    set.trackingRecords = h;
    swapDocumentFontTables(set, swapped);
    HandleDispose(h);
    return 0;
}
