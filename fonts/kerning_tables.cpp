/*
 * Reads, checks, converts and byte-swaps kerning tables in two layouts: character pairs grouped by
 * style, and format 70, which holds glyph pairs in sections keyed by style. Conversions read one
 * layout into flat pair lists, map them through an acquired font object and write a new handle,
 * leaving the source alone. The list functions store those handles either as application resources
 * or in a document's own list, and replacing or converting a table also drops the pair tables
 * cached from it. convertKerningTables() ties the parts together, walking the tracking records,
 * converting each table they name and storing its new checksum.
 */
#include "fonts/kerning_tables.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/font_tables.h"
#include "fonts/kerning_pair_cache.h"
#include "fonts/text_state_cache.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/font_registry.h"
#include "toolbox/opentype_service.h"
#include "toolbox/resources.h"
#include "toolbox/windows_charset.h"

using registry::FontObject;

namespace {

// Bytes of one entry in a document's kerning list. Ids count from 1, so id 3 starts at byte 20.
constexpr int32_t kEntrySize = 10;

// Reads one record in native byte order if it lies wholly inside the data; otherwise answers false
// and leaves the output untouched.
template <class R>
bool take(const uint8_t* data, int64_t size, int64_t at, R* out) {
    if (at < 0 || at + int64_t(RecordLayout<R>::kSize) > size) return false;
    *out = readRecord<R>(data + at, false);
    return true;
}

template <class R>
void append(std::vector<uint8_t>& out, const R& r) {
    size_t at = out.size();
    out.resize(at + RecordLayout<R>::kSize);
    writeRecord(r, out.data() + at, false);
}

// Answers a null handle when memory runs out, and a valid handle of size 0 for empty input. The
// caller owns the result.
Handle handleOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(int32_t(bytes.size()));
    if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The section walker: calls visit for each section (its offset and size) and answers
// false for a table whose counts run past its end.
template <class Visit>
bool walkSections(const uint8_t* data, int64_t size, Visit visit) {
    // Sections are visited as soon as they are checked, so visit may already have run for early
    // sections when a later one proves broken. Callers must look at the answer before trusting
    // what they gathered.
    Format70Header h;
    if (!take(data, size, 0, &h) || h.mark != kKerningFormat70) return false;
    int64_t at = 4;
    for (uint32_t s = 0; s < h.sections; ++s) {
        Format70Section sec;
        if (!take(data, size, at, &sec)) return false;
        int64_t p = at + 4;
        for (uint32_t t = 0; t < sec.subtables; ++t) {
            Format70Subtable sub;
            if (!take(data, size, p, &sub)) return false;
            // Counts whole pairs that still fit after the 8-byte subtable header. With size 100
            // and p at 8, (100 - 8 - 8) / 16 leaves room for 5 pairs, so a count of 6 is refused.
            if (int64_t(sub.count) > (size - p - 8) / 16) return false;
            p += 8 + int64_t(sub.count) * 16;
        }
        visit(sec, at, p - at);
        at = p;
    }
    return true;
}

// Appends the pairs of the section that starts at the given offset, stamping each with the section
// key and subtable kind. Pairs read before a broken subtable stay in the list although the answer
// is false.
bool readSectionPairs(const uint8_t* data, int64_t size, int64_t at, std::vector<GlyphKern>* pairs) {
    Format70Section sec;
    if (!take(data, size, at, &sec)) return false;
    int64_t p = at + 4;
    for (uint32_t t = 0; t < sec.subtables; ++t) {
        Format70Subtable sub;
        if (!take(data, size, p, &sub) || int64_t(sub.count) > (size - p - 8) / 16) return false;
        p += 8;
        for (uint32_t i = 0; i < sub.count; ++i, p += 16) {
            Format70Pair pair = readRecord<Format70Pair>(data + p, false);
            if (pairs) pairs->push_back({sec.key, sub.kind, pair.first, pair.second, pair.value, pair.secondValue});
        }
    }
    return true;
}

// The top bit comes back in at the bottom, so no bit is lost and the checksum depends on the order
// of the words as well as on their sum.
uint32_t rotl1(uint32_t v) { return std::rotl(v, 1); }

// Holds a font object for the length of a scope and releases it with the same spec it was acquired
// with. Without a font service or an object, the helpers answer glyph 0, character -1 and width 0,
// which the conversions treat as nothing to map.
struct FontAccess {
    FontObject* object = nullptr;
    FontSpec fontSpec;
    explicit FontAccess(int32_t font, int32_t style) {
        if (!fontServiceExists()) return;
        fontSpec = {font, style, 0x10000, 0x10000};
        object = fontService().acquireFontObject(fontSpec);
    }
    ~FontAccess() {
        if (object) fontService().releaseFontObject(fontSpec);
    }
    uint16_t glyphOf(uint8_t c) const { return object ? object->glyphOfCharacter(unicodeOfWindowsChar(c)) : 0; }
    // The Windows character of a glyph, -1 when none.
    int32_t characterOf(uint16_t glyph) const {
        if (!object) return -1;
        int32_t code = object->characterOfGlyph(glyph);
        uint8_t b;
        if (code < 0) return -1;
        // ASCII codes are the same in the Windows character set and need no lookup.
        if (code < 0x80) return code;
        return windowsCharOfCodePoint(uint32_t(code), &b) ? b : -1;
    }
    Fixed zeroWidth() const { return object ? object->advanceWidth(glyphOf('0')) : 0; }
};

using PairKey = std::pair<uint32_t, uint32_t>;

}  // namespace

// Gathers into local lists and hands them over at the end, so a broken table leaves the caller's
// lists as they were. The styles list also names styles with no pairs, which the pair list alone
// could not show.
bool readCharacterKerning(const uint8_t* data, int64_t size, std::vector<CharacterKern>* pairs,
                          std::vector<int16_t>* styles) {
    int16_t countMinusOne;
    if (!data || size < 2) return false;
    std::memcpy(&countMinusOne, data, 2);
    // The mark of format 70 sits where this layout keeps its style count, so the first word tells
    // the two apart.
    if (uint16_t(countMinusOne) == kKerningFormat70) return false;
    std::vector<CharacterKern> out;
    std::vector<int16_t> styleList;
    int64_t at = 2;
    // The stored word is the count less one: 0 means one style table, and -1 means none, which is
    // read successfully as an empty table.
    for (int32_t s = 0; s <= int32_t(countMinusOne); ++s) {
        CharacterKernStyle st;
        if (!take(data, size, at, &st) || st.count < 0 || int64_t(st.count) * 4 > size - at - 4) return false;
        styleList.push_back(st.style);
        at += 4;
        for (int32_t i = 0; i < st.count; ++i, at += 4) {
            CharacterKernPair p = readRecord<CharacterKernPair>(data + at, false);
            out.push_back({st.style, p.first, p.second, p.value});
        }
    }
    if (pairs) *pairs = std::move(out);
    if (styles) *styles = std::move(styleList);
    return true;
}

bool readFormat70Kerning(const uint8_t* data, int64_t size, std::vector<GlyphKern>* pairs) {
    std::vector<GlyphKern> out;
    bool ok = walkSections(data, size, [&](const Format70Section&, int64_t at, int64_t) {
        // The answer can be ignored here because walkSections() has already checked this section's
        // bounds.
        readSectionPairs(data, size, at, &out);
    });
    if (ok && pairs) *pairs = std::move(out);
    return ok;
}

// Copies the first section with the key, its 4-byte header included. The whole table must still
// walk cleanly: a break in a later section makes the answer false even though the section may
// already have been assigned.
bool format70Section(const uint8_t* data, int64_t size, uint16_t key, std::vector<uint8_t>* section) {
    bool found = false;
    bool ok = walkSections(data, size, [&](const Format70Section& sec, int64_t at, int64_t length) {
        if (found || sec.key != key) return;
        found = true;
        if (section) section->assign(data + at, data + at + length);
    });
    return ok && found;
}

// Expects data that begins at a section header, as format70Section() copies it, and not a whole
// table with its mark in front.
bool readFormat70Section(const uint8_t* data, int64_t size, std::vector<GlyphKern>* pairs) {
    return readSectionPairs(data, size, 0, pairs);
}

bool isFormat70(Handle table) {
    uint16_t mark = 0;
    if (!table || HandleSize(table) < 2) return false;
    std::memcpy(&mark, *table, 2);
    return mark == kKerningFormat70;
}

uint32_t characterKerningChecksum(Handle table) {
    if (!table || HandleSize(table) < 2) return 0;
    const uint8_t* data = *table;
    int64_t size = HandleSize(table);
    int16_t countMinusOne;
    std::memcpy(&countMinusOne, data, 2);
    // The full check comes first because the loops below read without testing bounds. A table that
    // fails it, or has no style tables, sums to 0.
    if (countMinusOne < 0 || !readCharacterKerning(data, size, nullptr)) return 0;
    uint32_t sum = 0;
    int64_t at = 2;
    for (int32_t s = 0; s <= countMinusOne; ++s) {
        CharacterKernStyle st = readRecord<CharacterKernStyle>(data + at, false);
        // Runs count + 1 times on purpose: the first word is the style header itself and the rest
        // are the pairs. With a count of 2 it reads words at offsets 0, 4 and 8, the 12 bytes of
        // the style table.
        for (int32_t i = 0; i <= st.count; ++i) {
            uint32_t w;
            std::memcpy(&w, data + at + 4 * i, 4);
            sum = rotl1(sum + w);
        }
        at += 4 + int64_t(st.count) * 4;
    }
    return sum;
}

// Works on field values, in the order header, section, subtable, pairs. The last field of a pair
// is left out, and a table that does not walk to its end gives 0.
uint32_t format70KerningChecksum(Handle table) {
    if (!isFormat70(table)) return 0;
    const uint8_t* data = *table;
    int64_t size = HandleSize(table);
    uint32_t first;
    if (size < 4) return 0;
    std::memcpy(&first, data, 4);
    uint32_t h = rotl1(first);
    bool ok = walkSections(data, size, [&](const Format70Section& sec, int64_t at, int64_t) {
        // The subtable count fills the low half and the key the high half: one subtable under key
        // 2 adds 0x00020001.
        h = rotl1(h + (sec.subtables + (uint32_t(sec.key) << 16)));
        int64_t p = at + 4;
        for (uint32_t t = 0; t < sec.subtables; ++t) {
            Format70Subtable sub = readRecord<Format70Subtable>(data + p, false);
            h = rotl1(h + sub.count);
            h = rotl1(h + sub.kind);
            p += 8;
            for (uint32_t i = 0; i < sub.count; ++i, p += 16) {
                Format70Pair pair = readRecord<Format70Pair>(data + p, false);
                h = rotl1(h + pair.first);
                h = rotl1(h + pair.second);
                // The value is sign-extended before the second value is added above it, so -1 with
                // a second value of 0 adds 0xFFFFFFFF and not 0x0000FFFF. Changing the casts would
                // change the checksum of tables with negative kerning.
                h = rotl1(h + uint32_t(int32_t(pair.value)) + (uint32_t(uint16_t(pair.secondValue)) << 16));
            }
        }
    });
    return ok ? h : 0;
}

// Picks the checksum by layout. The return code speaks for the arguments alone, so an unreadable
// table still returns 0 and has a checksum of 0.
int32_t kerningTableChecksum(Handle table, uint32_t* checksum) {
    ApiCall call;
    if (!table) return call.fail(4);
    if (!checksum) return call.fail(5);
    *checksum = isFormat70(table) ? format70KerningChecksum(table) : characterKerningChecksum(table);
    return 0;
}

int32_t fontUnitsToKernUnits(int32_t value, Fixed zeroWidth) {
    uint16_t w = uint16_t(value);
    // Accepts negative values in two notations. Top bits 10 mean a sign bit with a magnitude, so
    // 0x8005 is -5; anything else is ordinary two's complement, so 0xFFFB is -5 as well.
    int32_t v = (w & 0xC000) == 0x8000 ? -int32_t(w & 0x7FFF) : int16_t(w);
    if (!zeroWidth) return 0;
    Fixed q = FixedDivide(Fixed(v * 1600), zeroWidth);
    // Adding half before the shift rounds to the nearest unit. With a zero width of 0x8000, a
    // value of 20 gives 32000, divides to 64000 and rounds to 1, while a value of 10 divides to
    // 32000 and rounds to 0.
    return (q + 0x8000) >> 16;
}

int32_t kernUnitsToFontUnits(int32_t kernUnits, Fixed zeroWidth) {
    Fixed k = kernUnits * 16384 / 100;
    return FixedMultiply(k, zeroWidth) >> 4;
}

// Judges a character pair and rewrites its value: the kerning is rounded to whole units and held
// within -100 to 100. A pair below the lowest allowed character, or one that rounds to 0, is
// refused with the value unchanged.
bool validCharacterPair(int32_t first, int32_t second, int32_t* value, bool allowSpace, Fixed zeroWidth) {
    int32_t low = allowSpace ? 32 : 33;
    if (first < low || second < low) return false;
    int32_t k = std::clamp(fontUnitsToKernUnits(*value, zeroWidth), -100, 100);
    if (k == 0) return false;
    *value = kernUnitsToFontUnits(k, zeroWidth);
    return true;
}

// Maps a character table to glyph pairs and answers a new handle, or null when there is no table,
// it is already format 70, or it cannot be read. Character pairs for which the font lacks either
// glyph are left out.
Handle toFormat70(Handle table, int32_t fontNumber) {
    if (!table || isFormat70(table)) return Handle();
    std::vector<CharacterKern> pairs;
    std::vector<int16_t> styles;
    if (!readCharacterKerning(*table, HandleSize(table), &pairs, &styles)) return Handle();
    std::vector<uint8_t> out;
    // The section count is written as 0 for now and patched at byte 2 once it is known how many
    // styles kept any pairs.
    append(out, Format70Header{kKerningFormat70, 0});
    uint16_t sections = 0;
    size_t next = 0;
    for (int16_t style : styles) {
        // The pairs of this style table are the run that follows in the list.
        std::vector<Format70Pair> mapped;
        FontAccess font(fontNumber, style & 3);
        // Relies on the reader listing the pairs in the order of the style list. Two neighbouring
        // tables of the same style are taken together in the first pass, and the second pass then
        // finds nothing and adds no section.
        while (next < pairs.size() && pairs[next].style == style) {
            const CharacterKern& p = pairs[next++];
            uint16_t a = font.glyphOf(p.first), b = font.glyphOf(p.second);
            if (a && b) mapped.push_back({a, b, p.value, 0, 0});
        }
        if (mapped.empty()) continue;
        append(out, Format70Section{1, uint16_t(style & 3)});
        append(out, Format70Subtable{uint32_t(mapped.size()), 0});
        for (const Format70Pair& p : mapped) append(out, p);
        ++sections;
    }
    std::memcpy(out.data() + 2, &sections, 2);
    return handleOf(out);
}

// Lists the kerning a font brings itself, replacing what the list held. Mode 1 asks the font
// object for its glyph pairs; any other mode reads the character pairs in the family record and
// maps them. A missing font and a font without pairs both answer kNoKerningPairs.
int32_t fontOwnKerningPairs(int32_t fontNumber, int32_t style, int32_t mode, std::vector<GlyphKern>* pairs) {
    pairs->clear();
    FontAccess font(fontNumber, style & 3);
    if (!font.object) return kNoKerningPairs;
    if (mode == 1) {
        for (const GlyphKernPair& p : font.object->kerningPairs())
            pairs->push_back({uint16_t(style & 3), 0, p.first, p.second, p.value, 0});
    } else {
        // The family record's character pairs of the style, mapped to glyphs.
        Handle family = fontService().fontWidthTable(fontNumber, 0);
        // Zeroed first, so a family record too short for the header shows no kerning table offset
        // and is skipped.
        FontFamilyHeader h{};
        if (family && HandleSize(family) >= int32_t(sizeof h)) std::memcpy(&h, *family, sizeof h);
        std::vector<CharacterKern> chars;
        if (family && h.kernTableOffset > 0 && h.kernTableOffset < HandleSize(family) &&
            readCharacterKerning(*family + h.kernTableOffset, HandleSize(family) - h.kernTableOffset, &chars)) {
            for (const CharacterKern& c : chars) {
                if (c.style != (style & 3)) continue;
                uint16_t a = font.glyphOf(c.first), b = font.glyphOf(c.second);
                if (a && b) pairs->push_back({uint16_t(style & 3), 0, a, b, c.value, 0});
            }
        }
        // The width table handle belongs to this function and has to go on the path without
        // kerning too.
        if (family) HandleDispose(family);
    }
    return pairs->empty() ? kNoKerningPairs : 0;
}

// Converts a table and then reduces it to its differences from the font's own pairs. If the font
// kerns (A,V) by -80 and (T,o) by -60, and the table holds (A,V) -80 and (L,T) -40, the result is
// (L,T) -40 and (T,o) 0. Styles without a section in the converted table are not compared. If
// nothing differs, the result is a header with no sections, not a null handle.
Handle toFormat70AgainstFont(const KerningTableUpdater& updater, Handle table, int32_t fontNumber, bool hasKernFeature) {
    Handle q = toFormat70(table, fontNumber);
    if (!q) return q;
    // Here the plain conversion is the whole result, and the font's own pairs are not taken into
    // account.
    if (updater.version >= 13 && hasKernFeature) return q;
    std::vector<GlyphKern> tablePairs;
    readFormat70Kerning(*q, HandleSize(q), &tablePairs);
    std::map<PairKey, int16_t> buckets[4];
    std::set<uint16_t> keys;
    for (const GlyphKern& g : tablePairs) keys.insert(g.key);
    for (uint16_t key : keys) {
        std::vector<GlyphKern> own;
        fontOwnKerningPairs(fontNumber, key, 0, &own);
        std::map<PairKey, int16_t> f;
        for (const GlyphKern& g : own) f.emplace(PairKey{g.first, g.second}, g.value);
        std::map<PairKey, int16_t>& bucket = buckets[key & 3];
        for (const GlyphKern& g : tablePairs) {
            if (g.key != key) continue;
            PairKey k{g.first, g.second};
            auto it = f.find(k);
            if (it == f.end()) {
                bucket[k] = g.value;
            } else {
                bool same = it->second == g.value;
                // Each pair the table mentions leaves the font's map, so what remains after the
                // loop is what the table left out.
                f.erase(it);
                if (!same) bucket[k] = g.value;
            }
        }
        // Pairs the font kerns and the table leaves out are cancelled.
        for (auto& [k, v] : f) bucket[k] = 0;
        // A second comparison, against the pairs of the font object instead of the family record:
        // entries with the same value there are removed. It runs after the cancelling zeros are
        // in, so these are compared too.
        if (updater.version > 12 && !hasKernFeature) {
            std::vector<GlyphKern> objectPairs;
            fontOwnKerningPairs(fontNumber, key, 1, &objectPairs);
            for (const GlyphKern& g : objectPairs) {
                auto it = bucket.find({g.first, g.second});
                if (it != bucket.end() && it->second == g.value) bucket.erase(it);
            }
        }
    }
    HandleDispose(q);
    std::vector<uint8_t> out;
    append(out, Format70Header{kKerningFormat70, 0});
    uint16_t sections = 0;
    for (uint16_t b = 0; b < 4; ++b) {
        if (buckets[b].empty()) continue;
        append(out, Format70Section{1, b});
        append(out, Format70Subtable{uint32_t(buckets[b].size()), 0});
        for (auto& [k, v] : buckets[b]) append(out, Format70Pair{k.first, k.second, v, 0, 0});
        ++sections;
    }
    std::memcpy(out.data() + 2, &sections, 2);
    return handleOf(out);
}

// Writes one style table for each section, even one whose pairs all fall away. Answers null if the
// table is not format 70 or does not walk to its end; the source handle stays with the caller.
Handle toCharacterFormat(const KerningTableUpdater& updater, Handle table, int32_t fontNumber, bool allowSpace,
                         bool hasKernFeature) {
    if (!isFormat70(table)) return Handle();
    std::vector<std::pair<uint16_t, std::vector<GlyphKern>>> sections;
    const uint8_t* data = *table;
    int64_t size = HandleSize(table);
    bool ok = walkSections(data, size, [&](const Format70Section& sec, int64_t at, int64_t) {
        std::vector<GlyphKern> pairs;
        readSectionPairs(data, size, at, &pairs);
        sections.push_back({sec.key, std::move(pairs)});
    });
    if (!ok) return Handle();
    std::vector<uint8_t> out(2);
    // With no sections this stores -1, which readCharacterKerning() takes as an empty table.
    int16_t countMinusOne = int16_t(sections.size()) - 1;
    std::memcpy(out.data(), &countMinusOne, 2);
    for (auto& [key, glyphPairs] : sections) {
        FontAccess font(fontNumber, key & 3);
        Fixed zero = font.zeroWidth();
        std::map<std::pair<uint8_t, uint8_t>, int16_t> map;
        std::vector<GlyphKern> own;
        if (updater.version < 13)
            fontOwnKerningPairs(fontNumber, key, 0, &own);
        else if (!hasKernFeature)
            fontOwnKerningPairs(fontNumber, key, 1, &own);
        // Drops a pair when either glyph has no Windows character or validCharacterPair() refuses
        // it. Several glyph pairs may map to the same two characters, and then the last accepted
        // value stands.
        auto add = [&](uint32_t g1, uint32_t g2, int32_t value) {
            int32_t a = font.characterOf(uint16_t(g1)), b = font.characterOf(uint16_t(g2));
            if (a < 0 || b < 0 || !validCharacterPair(a, b, &value, allowSpace, zero)) return;
            map[{uint8_t(a), uint8_t(b)}] = int16_t(value);
        };
        // The font's pairs go in first so that an accepted pair of the table overwrites them.
        for (const GlyphKern& g : own) add(g.first, g.second, g.value);
        for (const GlyphKern& g : glyphPairs) add(g.first, g.second, g.value);
        // The count is a signed 16-bit field, and characters 32 to 255 could make 224 * 224 =
        // 50176 pairs. The cap here and the break in the loop below must agree, or the reader
        // would lose its place in the table.
        append(out, CharacterKernStyle{int16_t(key), int16_t(std::min<size_t>(map.size(), 0x7FFF))});
        size_t n = 0;
        for (auto& [k, v] : map) {
            if (n++ == 0x7FFF) break;
            append(out, CharacterKernPair{k.first, k.second, v});
        }
    }
    return handleOf(out);
}

// ---- the kerning-table list of a document

namespace {

int32_t entryCount(Handle list) { return list ? HandleSize(list) / kEntrySize : 0; }

bool entryAt(Handle list, int32_t id, KerningTableEntry* e) {
    // Ids run from 1 to the entry count, so 0 is refused. putEntry() makes no such test and relies
    // on an entryAt() or a resize before it.
    if (!list || id < 1 || id > entryCount(list)) return false;
    *e = readRecord<KerningTableEntry>(*list + (id - 1) * kEntrySize, false);
    return true;
}

void putEntry(Handle list, int32_t id, const KerningTableEntry& e) {
    writeRecord(e, *list + (id - 1) * kEntrySize, false);
}

// Turns a stored reference back into a handle, and into null when it no longer names a valid one,
// so callers need a single test.
Handle tableOf(const KerningTableEntry& e) {
    Handle h = Handle::fromRef(e.table);
    return h && HandleIsValid(h) ? h : Handle();
}

void forgetPairTables(int32_t documentId, int32_t id) {
    if (fontServiceExists() && fontService().kerningPairs()) fontService().kerningPairs()->dropKerningTable(documentId, id);
}

}  // namespace

// A result of 0 does not promise a table: an application id outside 1 to 0x7FFF, or a document
// entry without a valid handle, gives 0 with a null handle. Callers have to test the handle as
// well.
int32_t getKerningTable(int32_t documentId, int32_t id, Handle* table) {
    ApiCall call;
    if (documentId == -1) return call.fail(4);
    if (!table) return call.fail(6);
    FontTableSet* d = nullptr;
    *table = Handle();
    if (usesApplicationFontTables(documentId, &d)) {
        if (id > 0 && id <= 0x7FFF) *table = ResourceGet1(kKerningResourceType, int16_t(id));
        return 0;
    }
    KerningTableEntry e;
    if (!entryAt(d->kerningList, id, &e)) {
        setLastError(12);
        return 12;
    }
    *table = tableOf(e);
    return 0;
}

// Ownership depends on the set. For the application's set a duplicate becomes the resource and the
// caller keeps its handle; for a document the list stores the reference of the given handle, so
// the caller must not dispose of it afterwards.
int32_t saveKerningTable(int32_t documentId, Handle table, const char* name, int32_t* id) {
    ApiCall call;
    if (documentId == -1) return call.fail(4);
    if (!table) return call.fail(5);
    FontTableSet* d = nullptr;
    int32_t newId = -1;
    if (usesApplicationFontTables(documentId, &d)) {
        int16_t rid = ResourceUniqueId(kKerningResourceType);
        Handle copy = table;
        if (HandleDuplicateInto(table, &copy) != noErr) {
            setLastError(12);
            if (id) *id = -1;
            return 12;
        }
        ResourceAdd(copy, kKerningResourceType, rid, name ? name : "");
        if (ResourceLastError() != noErr) {
            // A copy that did not become a resource still belongs to this function.
            HandleDispose(copy);
            setLastError(12);
            if (id) *id = -1;
            return 12;
        }
        ResourceWrite(copy);
        newId = rid;
    } else {
        if (!d->kerningList) d->kerningList = HandleNew(0);
        int32_t n = entryCount(d->kerningList);
        for (int32_t i = 1; i <= n && newId < 0; ++i) {
            KerningTableEntry e;
            entryAt(d->kerningList, i, &e);
            // Freed entries are reused before the list grows, which keeps the ids of the other
            // entries unchanged.
            if (e.flags & kKerningEntryFree) newId = i;
        }
        if (newId < 0) {
            if (!d->kerningList || HandleResize(d->kerningList, (n + 1) * kEntrySize) != noErr) {
                setLastError(12);
                return 12;
            }
            newId = n + 1;
        }
        KerningTableEntry e{};
        e.table = table.ref();
        putEntry(d->kerningList, newId, e);
    }
    if (id) *id = newId;
    return 0;
}

// Puts a table in the place of another under the same id; a null table removes the old one.
// Ownership is as in saveKerningTable(): duplicated for the application's set, taken over for a
// document.
int32_t replaceKerningTable(int32_t documentId, Handle table, int32_t id) {
    ApiCall call;
    if (documentId == -1) return call.fail(4);
    if (id < 0) return call.fail(6);
    FontTableUndoGroup group;
    FontTableSet* d = nullptr;
    if (usesApplicationFontTables(documentId, &d)) {
        Handle old = id <= 0x7FFF ? ResourceGet1(kKerningResourceType, int16_t(id)) : Handle();
        char name[256] = {};
        if (old) {
            // The name is read before the resource is removed, so that the replacement can carry
            // it on.
            ResourceGetInfo(old, nullptr, nullptr, name);
            ResourceRemove(old);
            HandleDispose(old);
        }
        forgetPairTables(-1, id);
        if (currentFontEntry) textStateFontKey().documentIndex = -1;  // the current record is rebuilt
        if (table) {
            Handle copy;
            if (HandleDuplicateInto(table, &copy) != noErr) {
                setLastError(12);
                return 12;
            }
            ResourceAdd(copy, kKerningResourceType, int16_t(id), name);
            if (ResourceLastError() != noErr) {
                HandleDispose(copy);
                setLastError(12);
                return 12;
            }
            ResourceWrite(copy);
        }
        return 0;
    }
    KerningTableEntry e;
    if (!entryAt(d->kerningList, id, &e)) {
        setLastError(12);
        return 12;
    }
    // Storing the handle that is already there must not dispose of it, as the entry would then
    // refer to freed memory.
    if (Handle old = tableOf(e); old && old != table) HandleDispose(old);
    e.table = table.ref();
    if (table) e.flags |= kKerningEntryReplaced;
    putEntry(d->kerningList, id, e);
    forgetPairTables(documentId, id);
    return 0;
}

// The table argument works differently in the two sets: for the application's it is the handle to
// be locked, for a document it is filled from the entry.
int32_t lockKerningTable(int32_t documentId, Handle* table, int32_t id) {
    ApiCall call;
    if (documentId == -1) return call.fail(4);
    if (!table) return call.fail(5);
    FontTableSet* d = nullptr;
    if (usesApplicationFontTables(documentId, &d)) {
        // An emptied resource handle is loaded again before the purgeable bit is cleared, so what
        // gets pinned is the data and not an empty block.
        if (*table && HandleSize(*table) == 0) ResourceLoad(*table);
        if (*table) HandleSetState(*table, uint8_t(HandleGetState(*table) & ~kHandlePurgeable));
        return 0;
    }
    KerningTableEntry e;
    if (!entryAt(d->kerningList, id, &e)) {
        setLastError(12);
        return 12;
    }
    e.flags |= kKerningEntryLocked;
    putEntry(d->kerningList, id, e);
    *table = tableOf(e);
    return 0;
}

// Undoes lockKerningTable(). An application resource becomes purgeable again, so its data may be
// emptied from then on; for a document just the entry's flag changes.
int32_t unlockKerningTable(int32_t documentId, Handle table, int32_t id) {
    ApiCall call;
    if (documentId == -1) return call.fail(4);
    if (!table) return call.fail(5);
    FontTableSet* d = nullptr;
    if (usesApplicationFontTables(documentId, &d)) {
        HandleSetState(table, uint8_t(HandleGetState(table) | kHandlePurgeable));
        return 0;
    }
    KerningTableEntry e;
    if (!entryAt(d->kerningList, id, &e)) {
        setLastError(12);
        return 12;
    }
    e.flags &= uint16_t(~kKerningEntryLocked);
    putEntry(d->kerningList, id, e);
    return 0;
}

int32_t kerningTableOfFont(int32_t documentId, int16_t fontNumber, Handle* table) {
    ApiCall call;
    if (documentId == -1) return call.fail(4);
    if (!table) return call.fail(6);
    *table = Handle();
    int32_t word = 0;
    if (trackingRecordOfFont(documentId, fontNumber, nullptr, &word, nullptr) < 0 || word == 0) {
        setLastError(12);
        return 12;
    }
    // The return code is not needed, since a failure leaves the handle null and the test below
    // turns both cases into error 12.
    getKerningTable(documentId, word, table);
    if (!*table) {
        setLastError(12);
        return 12;
    }
    return 0;
}

// Mode 0 converts to format 70, any other mode to character pairs; the application's tables are
// converted in mode 0 alone. Each converted table gets a new checksum in its tracking record and
// its cached pair tables are dropped, so the next lookup reads the new data.
void convertKerningTables(int32_t documentId, int32_t mode, int32_t version) {
    KerningTableUpdater u;
    u.documentId = documentId;
    u.mode = mode;
    u.version = version;
    FontTableSet* d = nullptr;
    u.applicationSet = usesApplicationFontTables(documentId, &d);
    u.newFormat = version > 12;
    FontTableSet& set = u.applicationSet ? appFontTables() : *d;
    if (u.applicationSet && mode != 0) return;
    int32_t records = trackingRecordCount(set.trackingRecords), n = fontNumberIndexCount(set.trackingIndex);
    if (records < 0 || n < 0 || !fontServiceExists()) return;
    std::set<int16_t> done;
    bool changed = false;
    for (int32_t i = 0; i < n; ++i) {
        FontNumberIndexEntry ie = readRecord<FontNumberIndexEntry>(*set.trackingIndex + i * 4, false);
        // Several fonts may share one tracking record, and the first in the index decides how its
        // table is converted. If fonts 3 and 20 both point at record 5, font 3 does the mapping
        // and font 20 is passed over.
        if (ie.value < 0 || ie.value >= records || !done.insert(ie.value).second) continue;
        FontAccess font(ie.font, 0);
        if (!font.object) continue;
        bool hasKern = font.object->hasLayoutFeature(fourCC("latn"), fourCC("DFLT"), fourCC("kern"));
        uint8_t* recordBytes = *set.trackingRecords + ie.value * 24;
        TrackingRecord record = readRecord<TrackingRecord>(recordBytes, false);
        if (u.applicationSet) {
            if (record.kerningTable < 0 || record.kerningTable > 0x7FFF) continue;
            Handle old = ResourceGet1(kKerningResourceType, int16_t(record.kerningTable));
            if (!old) continue;
            Handle converted = toFormat70AgainstFont(u, old, ie.font, hasKern);
            if (!converted) continue;
            record.kerningChecksum = format70KerningChecksum(converted);
            // The new bytes go into the existing resource handle, so the resource keeps its id and
            // name; the converted handle is then a spare and is disposed of.
            if (HandleSetSizeChecked(old, HandleSize(converted)) == noErr) {
                std::memcpy(*old, *converted, size_t(HandleSize(converted)));
                ResourceMarkChanged(old);
            }
            HandleDispose(converted);
            forgetPairTables(-1, record.kerningTable);
        } else {
            KerningTableEntry e;
            if (record.kerningTable < 1 || !entryAt(set.kerningList, record.kerningTable, &e)) continue;
            Handle old = tableOf(e);
            if (!old) continue;
            Handle converted;
            if (mode == 0) {
                converted = toFormat70AgainstFont(u, old, ie.font, hasKern);
                if (converted) record.kerningChecksum = format70KerningChecksum(converted);
            } else if (!u.newFormat || !hasKern) {
                converted = toCharacterFormat(u, old, ie.font, false, hasKern);
                if (converted) record.kerningChecksum = characterKerningChecksum(converted);
            }
            // A conversion that gives nothing keeps the table it had.
            if (!converted) continue;
            // Disposed of only now, because the conversion reads from it and a failed one has to
            // keep it.
            HandleDispose(old);
            e.table = converted.ref();
            putEntry(set.kerningList, record.kerningTable, e);
            forgetPairTables(documentId, record.kerningTable);
        }
        // The address is worked out again from the handle, because the conversion allocates memory
        // and the block may have moved since the record was read.
        writeRecord(record, *set.trackingRecords + ie.value * 24, false);
        changed = true;
    }
    // With nothing converted, neither the resource nor the document's checksum is touched.
    if (!changed) return;
    if (u.applicationSet) {
        if (appFontTables().trackingRecords && ResourceHomeFile(appFontTables().trackingRecords) >= 0)
            ResourceMarkChanged(appFontTables().trackingRecords);
        loadTrackingTables();
    } else {
        documentTrackingChecksum(set);
    }
}

namespace {

template <class R>
R readIn(const uint8_t* at, bool swapped) {
    return readRecord<R>(at, swapped);
}

template <class R>
void swapAt(uint8_t* at) {
    RecordLayout<R>::swapBytes(at, RecordLayout<R>::kSize);
}

}  // namespace

// Finds the kerning between the glyph at the index and a hyphen placed after it. True means a
// non-zero adjustment; in every other case the adjustment is 0. The index is tested against 0 but
// not against the length of the run, which the caller must respect.
bool hyphenKerning(const HyphenKerningRun& run, const uint16_t* glyphs, const FontCacheEntry& font, int32_t index,
                   Fixed* adjustment) {
    *adjustment = 0;
    if (!glyphs || index < 0) return false;
    const uint16_t pair[2] = {glyphs[index], font.glyphOfCharacter('-')};
    if (!pair[0] || !pair[1]) return false;
    const registry::FontObject* object = font.fontObject();
    const int16_t technology = object ? object->technologyKind() : 0;
    const OpenTypeService& layout = GetTypeService();
    if ((technology == kFontTechnologyTrueType || technology == kFontTechnologyOpenTypeCff) &&
        run.openTypeKerning && layout.HasPositioningTable(object)) {
        // Both glyphs start at their plain advance widths, so the change in the first one's
        // advance is the kerning: 600 turning into 580 gives -20. This branch returns either way,
        // and the pair table is not asked as well.
        const OpenTypePosition before[2] = {{0, object->advanceWidth(pair[0])}, {0, object->advanceWidth(pair[1])}};
        OpenTypePosition after[2];
        if (!layout.ApplyPositioningFeatures(object, pair, 2, before, after, kOpenTypeScriptLatin,
                                             kOpenTypeLanguageEnglish, {fourCC("kern")}))
            return false;
        *adjustment = after[0].advance - before[0].advance;
        return *adjustment != 0;
    }
    // Older documents look pairs of some styles up without the kerning table.
    const bool useTable = !(run.formatVersion < 13 && (run.attributeBits & (0x18 | 0x800)));
    Fixed h = 0, v = 0;
    if (!font.pairKerning(pair[0], pair[1], 0, &h, &v, useTable)) return false;
    *adjustment = h;
    return h != 0;
}

// Swaps a table in place, in either direction; fromSwapped says whether the data is now in the
// foreign order. Empty data succeeds and a single byte fails. On a false answer the records before
// the break are already swapped, so the data is in mixed order and should not be used.
bool swapKerningTable(uint8_t* data, int64_t size, bool fromSwapped) {
    if (size < 2) return size == 0;
    uint16_t first;
    std::memcpy(&first, data, 2);
    if (fromSwapped) first = uint16_t(first >> 8 | first << 8);
    if (first == kKerningFormat70) {
        if (size < 4) return false;
        // Each record is read before it is swapped, since its counts steer the walk and would be
        // in the wrong order afterwards when the data starts out native.
        Format70Header h = readIn<Format70Header>(data, fromSwapped);
        swapAt<Format70Header>(data);
        int64_t at = 4;
        for (uint32_t s = 0; s < h.sections; ++s) {
            if (at + 4 > size) return false;
            Format70Section sec = readIn<Format70Section>(data + at, fromSwapped);
            swapAt<Format70Section>(data + at);
            at += 4;
            for (uint32_t t = 0; t < sec.subtables; ++t) {
                if (at + 8 > size) return false;
                Format70Subtable sub = readIn<Format70Subtable>(data + at, fromSwapped);
                // Tested before the pair loop, which swaps without checking bounds.
                if (int64_t(sub.count) > (size - at - 8) / 16) return false;
                swapAt<Format70Subtable>(data + at);
                at += 8;
                for (uint32_t i = 0; i < sub.count; ++i, at += 16) swapAt<Format70Pair>(data + at);
            }
        }
        return true;
    }
    int16_t countMinusOne = int16_t(first);
    // Reversing the two bytes serves both directions; the count itself was already taken in native
    // order above.
    std::reverse(data, data + 2);
    int64_t at = 2;
    for (int32_t s = 0; s <= countMinusOne; ++s) {
        if (at + 4 > size) return false;
        CharacterKernStyle st = readIn<CharacterKernStyle>(data + at, fromSwapped);
        if (st.count < 0 || int64_t(st.count) * 4 > size - at - 4) return false;
        swapAt<CharacterKernStyle>(data + at);
        at += 4;
        for (int32_t i = 0; i < st.count; ++i, at += 4) swapAt<CharacterKernPair>(data + at);
    }
    return true;
}
