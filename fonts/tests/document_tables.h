// A document's font tables for the tests: two fonts, their tracking records and index,
// and a kerning list naming one character table and one format-70 table.
#pragma once

#include <cstring>
#include <vector>

#include "fonts/font_tables.h"
#include "fonts/kerning_tables.h"

// The caller owns the new handle. The copy is skipped for an empty vector, whose data pointer may
// be null.
inline Handle handleOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(int32_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// A null handle reads as no bytes, and the result is a copy that later edits of the handle do not
// alter.
inline std::vector<uint8_t> bytesOf(Handle h) { return h ? std::vector<uint8_t>(*h, *h + HandleSize(h)) : std::vector<uint8_t>{}; }

template <class R>
void put(std::vector<uint8_t>& out, const R& r) {
    // Space is added by the layout's size rather than sizeof, so records follow one another
    // without compiler padding.
    size_t at = out.size();
    out.resize(at + RecordLayout<R>::kSize);
    writeRecord(r, out.data() + at, false);
}

// A document's set with two fonts, one character table and one format-70 table.
struct DocumentTables {
    FontTableSet set;
    // Kept beside the set because its kerning list holds only their references.
    Handle characterTable, glyphTable;
    DocumentTables() {
        set.fontNames = newFontNameList();
        insertFontName(set.fontNames, "DejaVu Sans", nullptr);
        insertFontName(set.fontNames, "Nimbus Roman", nullptr);
        std::vector<uint8_t> records;
        TrackingRecord r{};
        r.sizes[0] = 9;
        r.tracks[0] = -4;
        r.value3 = 0x01020304;
        r.kerningTable = 1;
        r.kerningChecksum = 0xA0B0C0D0;
        put(records, r);
        // The same record is reused, so the second differs from the first in this field alone.
        r.kerningTable = 2;
        put(records, r);
        set.trackingRecords = handleOf(records);
        std::vector<uint8_t> index;
        put(index, FontNumberIndexEntry{3, 0});
        put(index, FontNumberIndexEntry{0x1234, 1});
        set.trackingIndex = handleOf(index);
        // Two zero bytes precede the style and pair records.
        std::vector<uint8_t> chars(2, 0);
        put(chars, CharacterKernStyle{2, 1});
        put(chars, CharacterKernPair{'A', 'V', -300});
        characterTable = handleOf(chars);
        std::vector<uint8_t> glyphs;
        put(glyphs, Format70Header{kKerningFormat70, 1});
        put(glyphs, Format70Section{1, 3});
        put(glyphs, Format70Subtable{1, 1});
        put(glyphs, Format70Pair{0x0102, 0x0304, -5, 6, 0});
        glyphTable = handleOf(glyphs);
        std::vector<uint8_t> list;
        // The entries store references, so both tables must exist before the list is built and
        // must live as long as it is used.
        put(list, KerningTableEntry{kKerningEntryLocked, characterTable.ref(), 0});
        put(list, KerningTableEntry{0, glyphTable.ref(), 0});
        set.kerningList = handleOf(list);
    }
    // Disposes whatever handles the members hold at that moment; a test that swaps one into the
    // set gives it up and must dispose the old one itself.
    ~DocumentTables() {
        for (Handle h : {set.fontNames, set.trackingRecords, set.trackingIndex, set.kerningList, characterTable, glyphTable})
            HandleDispose(h);
    }
    // Copies the bytes in a fixed order, so comparing snapshots taken before and after a call
    // shows whether it changed any table. The kerning list's bytes include references, so compare
    // snapshots of the same object.
    std::vector<std::vector<uint8_t>> snapshot() const {
        return {bytesOf(set.fontNames), bytesOf(set.trackingRecords), bytesOf(set.trackingIndex),
                bytesOf(set.kerningList), bytesOf(characterTable), bytesOf(glyphTable)};
    }
};
