// Fuzz target: a style record described with a font name table from the input, as the
// descriptions read "FHDL" data that documents bring. The first byte chooses the form
// (character or paragraph, nested or not) and how many tab stops the tab handle really
// holds; then comes the record, then the table. The text always ends within its handle.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "resources/colour_store.h"
#include "resources/style_descriptions.h"
#include "resources/resource_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const uint8_t choice = data[0];
    const bool paragraph = choice & 1;
    const size_t recordBytes = paragraph ? sizeof(ParagraphStyleRecord) : sizeof(CharacterStyleRecord);
    uint8_t record[sizeof(ParagraphStyleRecord)] = {};
    const size_t taken = size - 1 < recordBytes ? size - 1 : recordBytes;
    std::memcpy(record, data + 1, taken);
    Handle table;
    if (size > 1 + recordBytes) {
        table = HandleNew(static_cast<int32_t>(size - 1 - recordBytes));
        if (!table) return 0;
        std::memcpy(*table, data + 1 + recordBytes, size - 1 - recordBytes);
    }

    // Lists to look parents, next styles and H&J sets up in: ids the record may name.
    CharacterStyleList characters;
    ParagraphStyleList paragraphs;
    HyphenationSetList hjSets;
    ColourResourceList colours;
    CharacterStyleResource base;
    setRecordName(base.record.header.name, "Base");
    characters.addResource(base, 2, nullptr);
    ParagraphStyleResource body;
    setRecordName(body.record.header.name, "Body");
    paragraphs.addResource(body, 2, nullptr);
    HyphenationSetResource hj;
    hjSets.addResource(hj, 0, nullptr);

    Handle text;
    int16_t capacity = 0;
    if (paragraph) {
        ParagraphStyleRecord r;
        std::memcpy(&r, record, sizeof r);
        // A tab handle that may hold fewer stops than the record says.
        const int32_t held = (choice >> 2) & 0x0F;
        Handle tabs = HandleNewClear(held * static_cast<int32_t>(sizeof(TabStop)));
        r.tabs = tabs.ref();
        describeParagraphStyle(r, choice & 2, text, capacity, StyleLookup{&paragraphs}, StyleLookup{&characters},
                               choice & 0x40, &colours, table, StyleLookup{&hjSets});
        HandleDispose(tabs);
    } else {
        CharacterStyleRecord r;
        std::memcpy(&r, record, sizeof r);
        describeStyle(r, choice & 2, text, capacity, StyleLookup{&characters}, &colours, table);
    }
    if (text) {
        const int32_t n = HandleSize(text);
        if (n < 1 || capacity > n || std::memchr(*text, 0, static_cast<size_t>(n)) == nullptr) abort();
        HandleDispose(text);
    }
    if (table) HandleDispose(table);
    return 0;
}
