/*
 * Converts style, list, H&J and dash records between the working layout in memory and the packed
 * layout of stored files, and writes and reads whole lists of them. Tables of offsets drive most
 * field copies. Packed styles and lists name other resources by position, so the readers only fill
 * the lists; the resolve functions turn positions into ids once every list referred to is filled,
 * and linkStyleLists works on those ids afterwards. The font remap table is shared state: it is
 * built before character attributes are packed and cleared when the character format records are
 * done.
 */
#include "resources/stored_record_forms.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fileformat/typed_stream.h"
#include "fonts/font_families.h"
#include "fonts/font_service.h"
#include "fileformat/file_error.h"
#include "resources/resource_list.h"
#include "toolbox/narrowing.h"

namespace {

// Moves of fields between two records by byte offset; both records are byte-exact.
template <class T>
T load(const void* record, int32_t at) {
    // Copied through memcpy because a field can lie at an offset that does not suit its type: the
    // paragraph attributes start at 106, so their 4-byte fields need not be aligned for a direct
    // read.
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof v);
    return v;
}
template <class T>
void store(void* record, int32_t at, T v) {
    std::memcpy(static_cast<uint8_t*>(record) + at, &v, sizeof v);
}
void move(void* to, int32_t toAt, const void* from, int32_t fromAt, int32_t n) {
    std::memcpy(static_cast<uint8_t*>(to) + toAt, static_cast<const uint8_t*>(from) + fromAt, static_cast<size_t>(n));
}

// A name copied as a C string: the bytes after its zero are zero.
void copyName(char* to, const char* from) {
    std::memset(to, 0, kResourceNameField);
    // The zeros written first keep leftovers of a longer earlier name out of the stored bytes.
    for (int32_t i = 0; i < kResourceNameMaximum && from[i]; ++i) to[i] = from[i];
}

// One move of the character attributes: working offset, packed offset, width.
struct Move {
    int32_t working, packed, width;
};
// Packing and expanding both run through this table, so a changed row changes both directions. The
// row {72, 12, 2} keeps working bytes 72 and 73 at packed 12 and 13. Packed 42 and 43 have no row,
// as the kind byte is set on its own. A working field without a row is not stored by the moves.
constexpr Move kCharacterMoves[] = {
    {0, 0, 2},   {2, 2, 2},   {4, 4, 4},   {8, 8, 4},   {14, 14, 2}, {72, 12, 2}, {64, 16, 4},
    {16, 20, 4}, {20, 24, 4}, {24, 28, 4}, {28, 32, 4}, {32, 36, 4}, {36, 40, 1}, {37, 41, 1},
    {40, 44, 2}, {42, 46, 2}, {44, 48, 4}, {48, 52, 2}, {50, 54, 2},
};
// The paragraph attributes, relative to their start in each form.
constexpr Move kParagraphMoves[] = {
    {2, 2, 6},   {8, 8, 2},   {11, 11, 1}, {12, 12, 24}, {40, 40, 4}, {44, 44, 2}, {56, 46, 2},
    {48, 48, 4}, {72, 52, 4}, {76, 56, 4}, {80, 60, 4},  {84, 64, 4}, {88, 68, 2}, {100, 70, 2},
    {92, 72, 4}, {116, 76, 4}, {120, 80, 4}, {124, 84, 4}, {128, 88, 2},
};
// Where the attribute block starts inside a ParagraphStyleRecord. The block functions take offsets
// from the block's own start, so they also serve the paragraph format records, which hold the
// block as a field.
constexpr int32_t kParagraphAttributesAt = 106;
// Expanding clears this many bytes, so a target block must have at least 136.
constexpr int32_t kWorkingParagraphAttributesSize = 136;
constexpr int32_t kFullShade = 0x10000;

// The kind byte of packed +42 also gives the working script byte +38: this program keeps
// both the same.
uint8_t scriptOfKind(uint8_t kind) { return kind; }

// Stored records are written and read byte by byte, in the stream's order once swapped.
template <class Packed>
void writePacked(TypedStream& stream, bool swapped, const Packed& record) {
    // The whole record is put in order here and handed over as single bytes, which leaves the
    // stream nothing to reorder.
    uint8_t bytes[sizeof(Packed)];
    writeRecord(record, bytes, swapped);
    for (uint8_t b : bytes) stream.write(b);
}
template <class Packed>
Packed readPacked(TypedStream& stream, bool swapped) {
    uint8_t bytes[sizeof(Packed)];
    for (uint8_t& b : bytes) stream.read(b);
    return readRecord<Packed>(bytes, swapped);
}

// A reference as a position from 1 in the list (special ids as they are, an id the list
// lacks as none); and back.
int16_t positionOf(const ResourceList& list, int32_t id) {
    // With the ids 7, 12 and 30 in list order, id 12 is stored as 2. The list writers call
    // packedCount on each list they look up in before they come here, which is what makes the
    // 16-bit cast of the position hold.
    if (!isResourceReference(id)) return static_cast<int16_t>(id);
    const int32_t at = list.resourceIndexOfId(id);
    return at >= 0 ? static_cast<int16_t>(at + 1) : int16_t(kNoResourceId);
}
int32_t idAtPosition(const ResourceList& list, int32_t position) {
    if (!isResourceReference(position)) return position;
    // A position comes from stored data and is checked against the list: with 3 entries, 1 to 3
    // give an id, while 4 gives kNoResourceId instead of reaching past the end.
    if (position < 1 || position > list.count()) return kNoResourceId;
    return list.resourceAtIndex(position - 1)->id;
}

}  // namespace

int16_t storedPositionOf(const ResourceList& list, int32_t id) { return positionOf(list, id); }
int32_t idAtStoredPosition(const ResourceList& list, int32_t position) { return idAtPosition(list, position); }

namespace {

// The last-word setting of an H&J set that a stored 0 stands for.
constexpr uint8_t kStoredLastWordDefault = 8;

// A list written packed names its records by 16-bit positions: a longer one cannot be
// stored in the format.
int32_t packedCount(const ResourceList& list) {
    const int32_t n = list.count();
    // The last position equals the count, so 32767 entries still fit a signed 16-bit field and
    // 32768 do not. The writers ask before their first byte, so a list that is too long leaves
    // nothing written.
    if (n > 0x7FFF) throw FileError(paramErr, "stored_record_forms", 44);
    return n;
}

// The count of a stored list: never negative.
uint32_t readCount(TypedStream& stream) {
    uint32_t n = 0;
    stream.read(n);
    return n;
}

// A style that is its own next style is stored back as its position: the list would
// otherwise give it its new id, which the resolution would take for a position.
template <class Record>
void nameSelfByPosition(Record& record, uint32_t index) {
    // The record at index 4 is given position 5, which the resolution turns into the id of the
    // fifth entry, the style itself. This relies on the list keeping its records in the order they
    // were added.
    if (record.header.nextStyleId == kSelfStyleId) record.header.nextStyleId = static_cast<int32_t>(index + 1);
}

template <class Record>
Record& recordOf(ResourceObject& entry) {
    // Nothing checks that the entry holds this record type, so the caller must match it to the
    // list. The result is the entry's own record: the resolve functions change a copy and store
    // that through the list, not through this reference.
    return *const_cast<Record*>(static_cast<const Record*>(entry.recordData()));
}

// A packed list read into a list emptied first: each record expanded (told its place) and
// added under a new id; a record the list refuses fails the read at the line given.
template <class Packed, class Working, class Expand>
void readPackedList(TypedStream& stream, bool swapped, ResourceList& list, int32_t line, Expand expand) {
    // The old entries go before anything is read, so a read that throws leaves the list empty or
    // partly filled, not as it was.
    list.removeAll(1);
    const uint32_t n = readCount(stream);
    for (uint32_t i = 0; i < n; ++i) {
        Working record;
        // The expander must set the whole record; those passed in here start by assigning a fresh
        // one.
        expand(readPacked<Packed>(stream, swapped), record, i);
        if (list.addRawRecord(&record, -1, nullptr) != kResourceDone)
            throw FileError(paramErr, "stored_record_forms", line);
    }
}

}  // namespace

// The low byte stays in place, and bits 8, 9, 10 and 11 move to bits 9, 11, 12 and 13. For example
// 0x0305 keeps 0x05, its 0x0100 becomes 0x0200 and its 0x0200 becomes 0x0800, which gives 0x0A05.
uint16_t convertParagraphFlags(uint16_t packed) {
    uint16_t w = packed & 0x00FF;
    if (packed & 0x0100) w |= 0x0200;
    if (packed & 0x0200) w |= 0x0800;
    if (packed & 0x0400) w |= 0x1000;
    if (packed & 0x0800) w |= 0x2000;
    return w;
}

// The way back for the working flags: 0x0A05 gives 0x0305 again. Working bits 8 and 10 have no
// place in the packed form and are dropped.
uint16_t convertParagraphFlagsBack(uint16_t working) {
    uint16_t p = working & 0x00FF;
    if (working & 0x0200) p |= 0x0100;
    if (working & 0x0800) p |= 0x0200;
    if (working & 0x1000) p |= 0x0400;
    if (working & 0x2000) p |= 0x0800;
    if (working & 0x4000) p |= 0x1000;
    if (working & 0x8000) p |= 0x2000;
    return p;
}

void expandCharacterAttributes(const PackedCharacterAttributes& packed, StyleCharacterAttributes& working) {
    // A fresh record first, so that fields without a packed counterpart hold their defaults and
    // not what the caller's record held before.
    working = StyleCharacterAttributes{};
    for (const Move& m : kCharacterMoves) move(&working, m.working, &packed, m.packed, m.width);
    // No row of the move table reaches this field, so the packed form cannot tell its value and it
    // is taken as full.
    working.blockValue68 = kFullShade;
    const uint8_t kind = static_cast<uint8_t>(packed.kind42);
    working.bytes36[2] = scriptOfKind(kind);
    working.bytes36[3] = kind;
    working.charFlags2 &= ~uint16_t(3);
}

namespace {

// One table serves the whole program, so two saves cannot use it side by side. As a static inside
// the function it is constructed at the first call, whatever the order in which other globals are
// set up.
std::vector<FontRemapEntry>& remapTable() {
    static std::vector<FontRemapEntry> table;
    return table;
}

// The script kind of character attributes: the kind byte, or the script byte without one.
uint8_t scriptKindOf(const StyleCharacterAttributes& working) {
    // A kind byte of 29 beside a script byte of 7 gives 29; a kind byte of 0 beside 7 gives 7. The
    // table is built and searched with this same rule, so an entry is found again for the
    // attributes it was made from.
    return working.bytes36[3] ? working.bytes36[3] : working.bytes36[2];
}

// The suffix of a script kind whose fonts a 'C' file names apart; null for the others.
const char* scriptSuffix(uint8_t kind) {
    switch (kind) {
    case 6: return " Greek";
    case 7: return " Cyr";
    case 29: return " CE";
    case 35: return " Tur";
    default: return nullptr;
    }
}

// The fonts 1000 above the font service's count that it has no name for are free.
constexpr int32_t kRemapFontBase = 1000;
// An exclusive limit: the highest number given out is 32766, which fits the 16-bit font fields.
constexpr int32_t kRemapFontLimit = 0x7FFF;

}  // namespace

// Copies the fields by the table, then writes the kind byte and last the font number, so that no
// move overwrites a remapped font. The result depends on the remap table of the moment; while that
// is empty, fonts keep their numbers.
void packCharacterAttributes(const StyleCharacterAttributes& working, PackedCharacterAttributes& packed) {
    packed = PackedCharacterAttributes{};
    for (const Move& m : kCharacterMoves) move(&packed, m.packed, &working, m.working, m.width);
    packed.kind42 = scriptKindOf(working);
    // Font and kind must both match: one font used with kinds 7 and 29 has two entries with two
    // numbers, and a match by font alone would mix them up.
    for (const FontRemapEntry& e : remapTable())
        if (e.source == working.fontNumber && e.kind == scriptKindOf(working)) packed.fontNumber = e.font;
}

const std::vector<FontRemapEntry>& fontRemapTable() { return remapTable(); }
void disposeFontRemapTable() { remapTable().clear(); }

// Gives fonts used with a suffixed script kind a number and a name of their own. It scans the
// working character records, finds a free number for each new family name plus suffix, notes it
// for packCharacterAttributes, and builds a copy of the name list with the new names at its end.
// It must therefore run before the attributes are packed. A null result with noErr means that no
// name was added and the old list still serves; otherwise the caller receives a new handle.
OSErr buildFontRemapTable(Handle nameList, Handle characterRecords, Handle* names) {
    *names = nullptr;
    disposeFontRemapTable();
    if (!fontServiceExists()) return noErr;
    FontService& fonts = fontService();
    // With 200 fonts in the service the search for free numbers starts at 1200.
    const int32_t base = fonts.fontCount() + kRemapFontBase;
    std::vector<NameListEntry> entries = readNameList(nameList);
    std::vector<NameListEntry> added;
    // The division drops an incomplete record at the end, and a null handle counts as no records.
    const int32_t count = characterRecords ? HandleSize(characterRecords) / int32_t(sizeof(CharacterFormatRecord)) : 0;
    int32_t next = base;
    for (int32_t i = 0; i < count; ++i) {
        CharacterFormatRecord r;
        std::memcpy(&r, *characterRecords + i * int32_t(sizeof r), sizeof r);
        const uint8_t kind = scriptKindOf(r.attributes);
        const char* suffix = scriptSuffix(kind);
        char family[256] = {};
        // A kind without a suffix, a font the service cannot name or an empty name adds nothing,
        // so the record keeps its own font number. The suffix is tested first, which saves the
        // font lookup for the other kinds.
        if (!suffix || !fonts.fontName(r.attributes.fontNumber, family) || !*family) continue;
        const std::string name = std::string(family) + suffix;
        auto named = [&](const NameListEntry& e) { return e.family == name; };
        // A second record with the same font and kind finds its name in added, so the pair gets
        // one number and one table entry.
        if (std::any_of(entries.begin(), entries.end(), named) || std::any_of(added.begin(), added.end(), named))
            continue;
        char unused[256];
        while (next < kRemapFontLimit && fonts.fontName(next, unused)) ++next;
        // Running out of numbers is no error: the loop ends, and the fonts added so far are still
        // written.
        if (next >= kRemapFontLimit) break;
        remapTable().push_back({r.attributes.fontNumber, static_cast<int16_t>(next), kind});
        NameListEntry e;
        // Stepping past the number is needed because the service knows nothing of it: the next
        // search would find it free and give it out twice.
        e.font = static_cast<int16_t>(next++);
        e.script = kind;
        e.family = name;
        added.push_back(std::move(e));
    }
    if (added.empty()) return noErr;
    // The name list with the new fonts after its own entries.
    std::vector<uint8_t> bytes(2);
    // An entry is the font number with its low byte first, the script byte, a zero, and two names
    // each closed by a zero. Font 1200 (0x04B0) with script 29 starts with B0 04 1D 00. The two
    // bytes already at the front of the vector are kept for the count.
    const auto put = [&](const NameListEntry& e) {
        const uint8_t head[4] = {uint8_t(e.font & 0xFF), uint8_t(uint16_t(e.font) >> 8), e.script, 0};
        bytes.insert(bytes.end(), head, head + 4);
        bytes.insert(bytes.end(), e.family.begin(), e.family.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), e.second.begin(), e.second.end());
        bytes.push_back(0);
    };
    for (const NameListEntry& e : entries) put(e);
    for (const NameListEntry& e : added) put(e);
    // The list counts its entries in 16 bits: one more than that is an error, never a cut count.
    const std::optional<int16_t> total = narrowed<int16_t>(entries.size() + added.size());
    if (!total) {
        // Without the new list the table must go too, or records would be packed with font numbers
        // that no name list explains.
        disposeFontRemapTable();
        return paramErr;
    }
    // The front bytes are filled last, once the total is known to fit.
    std::memcpy(bytes.data(), &*total, 2);
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    if (!h) {
        disposeFontRemapTable();
        return memFullErr;
    }
    std::memcpy(*h, bytes.data(), bytes.size());
    *names = h;
    return noErr;
}

namespace {

// The two rules' shades, at working +52 (above) and +96 (below). The packed form keeps
// each as what it lacks of full: the low 16 bits in a half of packed +36 (above: low,
// below: high), the 17th bit in bit 0 (above) or 1 (below) of packed +90. A file written
// before the shades were kept has 0 there: both rules full.
constexpr int32_t kPackedShadeHalvesAt = 36;
constexpr int32_t kPackedShadeHighBitsAt = 90;

}  // namespace

// Fills a block of 136 bytes at w from the packed form; the caller must provide that much room.
// Flags and shades are converted apart from the moves, because their bits are arranged differently
// in the two forms.
void expandParagraphAttributeBlock(const PackedParagraphAttributes& packed, uint8_t* w) {
    std::memset(w, 0, kWorkingParagraphAttributesSize);
    store<uint16_t>(w, 0, convertParagraphFlags(packed.flags));
    for (const Move& m : kParagraphMoves) move(w, m.working, &packed, m.packed, m.width);
    const uint32_t halves = load<uint32_t>(&packed, kPackedShadeHalvesAt);
    const uint16_t high = load<uint16_t>(&packed, kPackedShadeHighBitsAt);
    for (int rule = 0; rule < 2; ++rule) {
        // Puts the 17 bits together again. For the rule below, halves of 0xC0000000 and a clear
        // high bit give 0xC000 lacking, so the shade is 0x10000 - 0xC000 = 0x4000. All zero bits
        // mean nothing lacking, a full shade.
        const int32_t lacking = int32_t((halves >> (16 * rule)) & 0xFFFF) | (((high >> rule) & 1) << 16);
        // A 17th bit with low bits beside it is no shade: the rule is taken as full.
        store<int32_t>(w, kParagraphRuleShadeAt[rule], lacking <= kFullShade ? kFullShade - lacking : kFullShade);
    }
}

// Answers false when a shade lies outside 0 to 0x10000, which the packed bits cannot express. The
// shades are checked before any field is moved, so packed is then still blank and must not be
// written.
bool packParagraphAttributeBlock(const uint8_t* w, PackedParagraphAttributes& packed) {
    packed = PackedParagraphAttributes{};
    uint32_t halves = 0;
    uint16_t high = 0;
    for (int rule = 0; rule < 2; ++rule) {
        const int32_t shade = load<int32_t>(w, kParagraphRuleShadeAt[rule]);
        if (shade < 0 || shade > kFullShade) return false;
        // A shade of 0x4000 lacks 0xC000, which fits the 16-bit half. A shade of 0 lacks 0x10000:
        // its half is 0 and only the 17th bit, kept in high, tells it from a full shade.
        const uint32_t lacking = uint32_t(kFullShade - shade);
        halves |= (lacking & 0xFFFF) << (16 * rule);
        high = uint16_t(high | ((lacking >> 16) << rule));
    }
    packed.flags = convertParagraphFlagsBack(load<uint16_t>(w, 0));
    for (const Move& m : kParagraphMoves) move(&packed, m.packed, w, m.working, m.width);
    // The move table leaves out packed 36 to 39 and 90 to 91, so these two stores overwrite no
    // moved field.
    store<uint32_t>(&packed, kPackedShadeHalvesAt, halves);
    store<uint16_t>(&packed, kPackedShadeHighBitsAt, high);
    return true;
}

void expandParagraphAttributes(const PackedParagraphAttributes& packed, ParagraphStyleRecord& working) {
    expandParagraphAttributeBlock(packed, reinterpret_cast<uint8_t*>(&working) + kParagraphAttributesAt);
}

bool packParagraphAttributes(const ParagraphStyleRecord& working, PackedParagraphAttributes& packed) {
    return packParagraphAttributeBlock(reinterpret_cast<const uint8_t*>(&working) + kParagraphAttributesAt, packed);
}

namespace {

// A handle of records of one layout turned into one of the other, record by record.
template <class From, class To, class Convert>
OSErr convertRecords(Handle source, Handle* target, Convert convert) {
    *target = nullptr;
    // No source is no error: the target stays null. Below, the division counts whole records only,
    // so stray bytes at the end of the handle are not converted.
    if (!source) return noErr;
    const int32_t count = HandleSize(source) / int32_t(sizeof(From));
    Handle made = HandleNewClear(count * int32_t(sizeof(To)));
    if (!made) return memFullErr;
    for (int32_t i = 0; i < count; ++i) {
        From from;
        std::memcpy(&from, *source + i * int32_t(sizeof(From)), sizeof from);
        To to{};
        // One record that cannot be converted fails the whole handle. The partial result is
        // disposed and the target stays null, so the caller does not get a shortened or
        // half-filled set.
        if (!convert(from, to)) {
            HandleDispose(made);
            return paramErr;
        }
        std::memcpy(*made + i * int32_t(sizeof(To)), &to, sizeof to);
    }
    *target = made;
    return noErr;
}

}  // namespace

OSErr expandCharacterFormatRecords(Handle source, Handle* target) {
    return convertRecords<PackedCharacterFormatRecord, CharacterFormatRecord>(
        source, target, [](const PackedCharacterFormatRecord& p, CharacterFormatRecord& w) {
            w.useCount = p.useCount;
            w.styleId = p.styleId;
            expandCharacterAttributes(p.attributes, w.attributes);
            // No stored value is refused when expanding, so only a lack of memory makes this
            // conversion fail.
            return true;
        });
}

OSErr expandParagraphFormatRecords(Handle source, Handle* target) {
    return convertRecords<PackedParagraphFormatRecord, ParagraphFormatRecord>(
        source, target, [](const PackedParagraphFormatRecord& p, ParagraphFormatRecord& w) {
            w.useCount = p.useCount;
            w.styleId = p.styleId;
            expandParagraphAttributeBlock(p.attributes, reinterpret_cast<uint8_t*>(&w.attributes));
            return true;
        });
}

OSErr packCharacterFormatRecords(Handle source, Handle* target) {
    // The remapping of the save's fonts ends with its records.
    struct Dispose {
        // A destructor runs on every way out, failures included, so the numbers of one save do not
        // reach the next. Character attributes packed after this call keep their own font numbers,
        // so styles that need the remapping must be packed earlier.
        ~Dispose() { disposeFontRemapTable(); }
    } dispose;
    return convertRecords<CharacterFormatRecord, PackedCharacterFormatRecord>(
        source, target, [](const CharacterFormatRecord& w, PackedCharacterFormatRecord& p) {
            p.useCount = w.useCount;
            packCharacterAttributes(w.attributes, p.attributes);
            // The packed id is narrower: one that does not fit fails the conversion with paramErr
            // instead of being cut to another style's id.
            return storeNarrowed(p.styleId, +w.styleId);
        });
}

OSErr packParagraphFormatRecords(Handle source, Handle* target) {
    return convertRecords<ParagraphFormatRecord, PackedParagraphFormatRecord>(
        source, target, [](const ParagraphFormatRecord& w, PackedParagraphFormatRecord& p) {
            p.useCount = w.useCount;
            return packParagraphAttributeBlock(reinterpret_cast<const uint8_t*>(&w.attributes), p.attributes) &&
                   storeNarrowed(p.styleId, +w.styleId);
        });
}

// Copies the references as they stand. After a list read they are therefore still positions, and
// they become ids only in the resolve functions.
void expandStyleHeader(const PackedStyleHeader& packed, StyleSheetHeader& working) {
    working = StyleSheetHeader{};
    copyName(working.name, packed.name);
    working.keyEquivalentChar = packed.keyEquivalentChar;
    working.keyEquivalentModifiers = packed.keyEquivalentModifiers;
    working.styleFlags = packed.styleFlags;
    working.basedOnId = packed.basedOn;
    working.nextStyleId = packed.nextStyle;
    working.reserved78 = packed.value76;
    working.reserved82 = packed.word80;
    working.reserved84 = packed.word82;
    working.byteOrder = kStyleByteOrderII;
}

// Leaves the header's position at its default, because only the list writers know the place of a
// style. The references are cut to 16 bits here; writeParagraphStyleList replaces both with
// positions, and writeCharacterStyleList replaces the next style.
void packStyleHeader(const StyleSheetHeader& working, PackedStyleHeader& packed) {
    packed = PackedStyleHeader{};
    copyName(packed.name, working.name);
    packed.keyEquivalentChar = working.keyEquivalentChar;
    packed.keyEquivalentModifiers = working.keyEquivalentModifiers;
    packed.styleFlags = working.styleFlags;
    packed.basedOn = static_cast<int16_t>(working.basedOnId);
    packed.nextStyle = static_cast<int16_t>(working.nextStyleId);
    packed.value76 = working.reserved78;
    packed.word80 = working.reserved82;
    packed.word82 = working.reserved84;
}

void expandCharacterStyle(const PackedCharacterStyle& packed, CharacterStyleRecord& working) {
    working = CharacterStyleRecord{};
    expandStyleHeader(packed.header, working.header);
    expandCharacterAttributes(packed.character, working.character);
}

void packCharacterStyle(const CharacterStyleRecord& working, PackedCharacterStyle& packed) {
    packed = PackedCharacterStyle{};
    packStyleHeader(working.header, packed.header);
    packCharacterAttributes(working.character, packed.character);
}

// Builds a complete working record, with the tab stops copied into a handle of its own. The record
// carries that handle as a plain reference, so whoever holds the record must release it, as
// readParagraphStyleList does. Answers memFullErr when the handle cannot be made. The stops come
// separately because in the stream they follow the packed record.
OSErr expandParagraphStyle(const PackedParagraphStyle& packed, const TabStop* tabs, ParagraphStyleRecord& working) {
    working = ParagraphStyleRecord{};
    expandStyleHeader(packed.header, working.header);
    working.characterStyleId = packed.characterStyle;
    std::memcpy(working.bytes96, packed.bytes86, 2);
    working.tabResourceId = packed.tabResourceId;
    working.tabCount = packed.tabCount;
    expandParagraphAttributes(packed.paragraph, working);
    expandCharacterAttributes(packed.character, working.character);
    if (packed.tabCount > 0 && tabs) {
        Handle h = HandleNew(static_cast<int32_t>(packed.tabCount) * int32_t(sizeof(TabStop)));
        if (!h) return memFullErr;
        std::memcpy(*h, tabs, static_cast<size_t>(packed.tabCount) * sizeof(TabStop));
        working.tabs = h.ref();
    } else {
        // A count without stops to copy is set back to 0, so that the count and the missing handle
        // agree.
        working.tabCount = 0;
    }
    return noErr;
}

// Packs everything but the tab stops themselves, which the list writer sends after the record. A
// shade that cannot be stored makes the answer false, though the other fields are still filled in;
// such a record must not be written.
bool packParagraphStyle(const ParagraphStyleRecord& working, PackedParagraphStyle& packed) {
    packed = PackedParagraphStyle{};
    packStyleHeader(working.header, packed.header);
    packed.characterStyle = static_cast<int16_t>(working.characterStyleId);
    std::memcpy(packed.bytes86, working.bytes96, 2);
    const bool kept = packParagraphAttributes(working, packed.paragraph);
    packCharacterAttributes(working.character, packed.character);
    // Without a handle the count stays 0, so the writer sends no stops and the reader expects
    // none.
    if (working.tabs && working.tabCount > 0) {
        packed.tabResourceId = working.tabResourceId;
        packed.tabCount = working.tabCount;
    }
    return kept;
}

void expandListRecord(const PackedListRecord& packed, ListDefinitionRecord& working) {
    working = ListDefinitionRecord{};
    copyName(working.name, packed.name);
    // Only the top bit of the flags is carried, here and on the way back.
    working.word64 = packed.flags & 0x8000;
    for (int32_t i = 0; i < kListDefinitionEntries; ++i) {
        const PackedListLevel& p = packed.levels[i];
        ListDefinitionEntry& w = working.entries[i];
        w.styleId = p.style;
        w.entryValue1 = p.value2;
        w.entryValue2 = p.value3;
        w.styleKind = p.styleKind;
        w.formatStyleId = p.formatStyle;
    }
}

void packListRecord(const ListDefinitionRecord& working, PackedListRecord& packed) {
    packed = PackedListRecord{};
    copyName(packed.name, working.name);
    packed.flags = working.word64 & 0x8000;
    for (int32_t i = 0; i < kListDefinitionEntries; ++i) {
        const ListDefinitionEntry& w = working.entries[i];
        PackedListLevel& p = packed.levels[i];
        // The casts cut to 16 bits. writeListDefinitions puts positions in place of these values,
        // except for the end marker, which goes out as it is copied here.
        p.style = static_cast<int16_t>(w.styleId);
        p.value2 = w.entryValue1;
        p.value3 = w.entryValue2;
        p.styleKind = w.styleKind;
        p.formatStyle = static_cast<int16_t>(w.formatStyleId);
    }
}

namespace {

// The fields that an H&J set and a dash keep in place or move by a fixed step; the
// last-word setting, the element count and the names are moved on their own.
constexpr Move kHyphenationMoves[] = {{2, 2, 2}, {4, 4, 3}, {7, 7, 1}, {8, 8, 4}, {12, 12, 2}, {14, 14, 2}, {16, 16, 28}};
// The first 168 bytes stay in place; each later row sits 2 bytes further on in the packed form, so
// working 168 is packed 170 and working 248 is packed 250. The element count is stored in another
// width, hence its separate, checked conversion.
constexpr Move kDashMoves[] = {{0, 0, 168},   {168, 170, 1}, {169, 171, 1}, {172, 174, 1}, {173, 175, 1},
                               {238, 240, 4}, {242, 244, 4}, {246, 248, 2}, {248, 250, 2}};

}  // namespace

void expandHyphenationRecord(const PackedHjSet& packed, HjSetRecord& working) {
    working = HjSetRecord{};
    for (const Move& m : kHyphenationMoves) move(&working, m.working, &packed, m.packed, m.width);
    // Has to follow the moves, since the row {7, 7, 1} brings this byte in. A stored 0 becomes 8
    // and packing turns 8 into 0, so a 5 survives the round trip as 5, while a working 0 would
    // come back as 8.
    if (working.bytes4[3] == 0) working.bytes4[3] = kStoredLastWordDefault;
    copyName(working.name, packed.name);
}

void packHyphenationRecord(const HjSetRecord& working, PackedHjSet& packed) {
    packed = PackedHjSet{};
    for (const Move& m : kHyphenationMoves) move(&packed, m.packed, &working, m.working, m.width);
    if (packed.bytes4[3] == kStoredLastWordDefault) packed.bytes4[3] = 0;
    copyName(packed.name, working.name);
}

void expandDashRecord(const PackedDashRecord& packed, DashStripeRecord& working) {
    working = DashStripeRecord{};
    for (const Move& m : kDashMoves) move(&working, m.working, &packed, m.packed, m.width);
    working.elementCount = packed.elementCount;
    copyName(working.name, packed.name);
}

bool packDashRecord(const DashStripeRecord& working, PackedDashRecord& packed) {
    packed = PackedDashRecord{};
    // Checked before the fields are moved: a count the packed field cannot hold refuses the dash,
    // since a cut count would describe a different pattern.
    if (!storeNarrowed(packed.elementCount, +working.elementCount)) return false;
    for (const Move& m : kDashMoves) move(&packed, m.packed, &working, m.working, m.width);
    copyName(packed.name, working.name);
    return true;
}

// ---- the stored lists ----

void writeParagraphStyleList(TypedStream& stream, bool swapped, ResourceList& paragraphs, const ResourceList& characters,
                             const ResourceList& hyphenation) {
    const int32_t n = packedCount(paragraphs);
    // The counts of the other two lists are not needed, only the check: styles refer to their
    // entries by position too, and an error must come before the first byte goes out.
    packedCount(characters);
    packedCount(hyphenation);
    stream.write(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const auto& record = *static_cast<const ParagraphStyleRecord*>(paragraphs.resourceAtIndex(i)->recordData());
        PackedParagraphStyle packed;
        if (!packParagraphStyle(record, packed)) throw FileError(paramErr, "stored_record_forms", 48);
        packed.header.position = static_cast<int16_t>(i + 1);
        // These lines replace the ids that packParagraphStyle cut to 16 bits with positions,
        // looked up from the full ids of the working record.
        packed.header.basedOn = positionOf(paragraphs, record.header.basedOnId);
        packed.header.nextStyle = positionOf(paragraphs, record.header.nextStyleId);
        packed.characterStyle = positionOf(characters, record.characterStyleId);
        // The H&J reference lies inside the attribute block, where the moves had copied the id
        // itself.
        packed.paragraph.word8 = positionOf(hyphenation, record.hjSetId);
        writePacked(stream, swapped, packed);
        const Handle tabs = Handle::fromRef(record.tabs);
        // The reader takes exactly tabCount stops, so that many must be written whatever the
        // handle holds. A count of 5 over a handle with 3 stops writes those 3 and then 2 zeroed
        // ones; otherwise the next style would be read from the wrong place.
        const int32_t count = tabs ? std::min<int32_t>(packed.tabCount, HandleSize(tabs) / int32_t(sizeof(TabStop))) : 0;
        for (int32_t t = 0; t < packed.tabCount; ++t) {
            TabStop stop{};
            if (t < count) std::memcpy(&stop, *tabs + t * int32_t(sizeof(TabStop)), sizeof stop);
            writePacked(stream, swapped, stop);
        }
    }
}

// Of the references only the next style is written as a position, and resolveCharacterStyleRefs
// turns only that one back. The two have to stay in step.
void writeCharacterStyleList(TypedStream& stream, bool swapped, ResourceList& characters) {
    const int32_t n = packedCount(characters);
    stream.write(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const auto& record = *static_cast<const CharacterStyleRecord*>(characters.resourceAtIndex(i)->recordData());
        PackedCharacterStyle packed;
        packCharacterStyle(record, packed);
        packed.header.position = static_cast<int16_t>(i + 1);
        packed.header.nextStyle = positionOf(characters, record.header.nextStyleId);
        writePacked(stream, swapped, packed);
    }
}

namespace {

const ResourceList& styleListOfKind(int16_t kind, const ResourceList& paragraphs, const ResourceList& characters) {
    // Every other kind means a paragraph style. Writing and resolving both choose through this
    // function, so a position is looked up in the list it was taken from.
    return kind == kListEntryCharacterStyle ? characters : paragraphs;
}

}  // namespace

void writeListDefinitions(TypedStream& stream, bool swapped, ResourceList& lists, const ResourceList& paragraphs,
                          const ResourceList& characters) {
    const int32_t n = packedCount(lists);
    packedCount(paragraphs);
    packedCount(characters);
    stream.write(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const auto& record = *static_cast<const ListDefinitionRecord*>(lists.resourceAtIndex(i)->recordData());
        PackedListRecord packed;
        packListRecord(record, packed);
        packed.position = static_cast<int16_t>(i + 1);
        for (int32_t l = 0; l < kListDefinitionEntries; ++l) {
            const ListDefinitionEntry& e = record.entries[l];
            // The end marker is no style and keeps its value, so that the resolution can recognise
            // it and leave it alone too. The format style is always looked up among the character
            // styles.
            if (e.styleId != kListEntriesEnd)
                packed.levels[l].style = positionOf(styleListOfKind(e.styleKind, paragraphs, characters), e.styleId);
            packed.levels[l].formatStyle = positionOf(characters, e.formatStyleId);
        }
        writePacked(stream, swapped, packed);
    }
}

void readParagraphStyleList(TypedStream& stream, bool swapped, ResourceList& paragraphs) {
    // Emptied first, as in readPackedList. The loop is written out here because the tab stops
    // follow each record and the working record holds a handle that must be released.
    paragraphs.removeAll(1);
    const uint32_t n = readCount(stream);
    std::vector<TabStop> tabs;
    for (uint32_t i = 0; i < n; ++i) {
        const PackedParagraphStyle packed = readPacked<PackedParagraphStyle>(stream, swapped);
        tabs.clear();
        // Each tab stop is read before it is kept: a count the stream lacks ends at its end.
        for (uint16_t t = 0; t < packed.tabCount; ++t) tabs.push_back(readPacked<TabStop>(stream, swapped));
        ParagraphStyleRecord record;
        if (expandParagraphStyle(packed, tabs.data(), record)) throw FileError(memFullErr, "stored_record_forms", 40);
        nameSelfByPosition(record, i);
        const int32_t result = paragraphs.addRawRecord(&record, -1, nullptr);
        // Released before the result is tested, so that a refused record does not leak its tabs.
        // This relies on the list having made its own copy.
        releaseParagraphTabs(record);
        if (result != kResourceDone) throw FileError(paramErr, "stored_record_forms", 41);
    }
}

void readCharacterStyleList(TypedStream& stream, bool swapped, ResourceList& characters) {
    // The number 42 goes into the error if the list refuses a record; the readers pass different
    // numbers, which tells the failed list.
    readPackedList<PackedCharacterStyle, CharacterStyleRecord>(
        stream, swapped, characters, 42, [](const PackedCharacterStyle& packed, CharacterStyleRecord& record, uint32_t i) {
            expandCharacterStyle(packed, record);
            nameSelfByPosition(record, i);
        });
}

void readListDefinitions(TypedStream& stream, bool swapped, ResourceList& lists) {
    readPackedList<PackedListRecord, ListDefinitionRecord>(
        stream, swapped, lists, 43,
        [](const PackedListRecord& packed, ListDefinitionRecord& record, uint32_t) { expandListRecord(packed, record); });
}

// Turns the stored positions of each paragraph style into ids. It runs after all three lists are
// filled, and once only: with the ids 7, 12 and 30, position 2 becomes id 12, and a second run
// would take 12 for a position beyond the end and drop the reference.
void resolveParagraphStyleRefs(ResourceList& paragraphs, const ResourceList& characters,
                               const ResourceList& hyphenation) {
    bool earlierChanged = false;
    for (int32_t i = 0; i < paragraphs.count(); ++i) {
        ResourceObject& entry = *paragraphs.resourceAtIndex(i);
        ParagraphStyleRecord record = recordOf<ParagraphStyleRecord>(entry);
        const ParagraphStyleRecord before = record;
        record.header.basedOnId = idAtPosition(paragraphs, record.header.basedOnId);
        record.header.nextStyleId = idAtPosition(paragraphs, record.header.nextStyleId);
        record.characterStyleId = idAtPosition(characters, record.characterStyleId);
        // This field has 16 bits even in the working record: an H&J id too large for it becomes no
        // reference instead of a cut and wrong one.
        record.hjSetId = narrowed<int16_t>(idAtPosition(hyphenation, record.hjSetId)).value_or(int16_t{kNoResourceId});
        const bool changed = !(record == before);
        // Once one record changed, every later one is stored again as well.
        if (changed || earlierChanged) paragraphs.storeResourceRecord(entry, &record, 1);
        // If only the second of four styles changed, the second, third and fourth are stored and
        // the first is not.
        earlierChanged = earlierChanged || changed;
    }
}

void writeHyphenationList(TypedStream& stream, bool swapped, ResourceList& hyphenation) {
    const int32_t n = packedCount(hyphenation);
    stream.write(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        PackedHjSet packed;
        // An H&J set refers to no other resource, so nothing but its own position is filled in
        // afterwards, and no resolve step follows its reading.
        packHyphenationRecord(recordOf<HjSetRecord>(*hyphenation.resourceAtIndex(i)), packed);
        packed.position = static_cast<int16_t>(i + 1);
        writePacked(stream, swapped, packed);
    }
}

void readHyphenationList(TypedStream& stream, bool swapped, ResourceList& hyphenation) {
    readPackedList<PackedHjSet, HjSetRecord>(
        stream, swapped, hyphenation, 45,
        [](const PackedHjSet& packed, HjSetRecord& record, uint32_t) { expandHyphenationRecord(packed, record); });
}

void writeDashList(TypedStream& stream, bool swapped, ResourceList& dashes) {
    // No packedCount here: dashes are stored under their own ids, not by position, so it is each
    // id that has to fit.
    const int32_t n = dashes.count();
    stream.write(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const ResourceObject& entry = *dashes.resourceAtIndex(i);
        PackedDashRecord packed;
        // The order matters: packDashRecord blanks the packed record first, so an id stored before
        // it would be lost.
        if (!packDashRecord(recordOf<DashStripeRecord>(const_cast<ResourceObject&>(entry)), packed) ||
            !storeNarrowed(packed.id, entry.id))
            throw FileError(paramErr, "stored_record_forms", 46);
        writePacked(stream, swapped, packed);
    }
}

bool addPackedDash(ResourceList& dashes, const PackedDashRecord& packed) {
    // Both values come from stored data. The count is checked before the record is expanded and
    // handed on, and a negative id is refused because -1 asks addRawRecord for a new id, while a
    // dash has to keep the one it was stored with.
    if (packed.elementCount > kDashElementsMaximum || packed.id < 0) return false;
    DashStripeRecord record;
    expandDashRecord(packed, record);
    return dashes.addRawRecord(&record, packed.id, nullptr) == kResourceDone;
}

void readDashList(TypedStream& stream, bool swapped, ResourceList& dashes) {
    dashes.removeAll(1);
    const uint32_t n = readCount(stream);
    for (uint32_t i = 0; i < n; ++i) {
        const PackedDashRecord packed = readPacked<PackedDashRecord>(stream, swapped);
        if (!addPackedDash(dashes, packed)) throw FileError(paramErr, "stored_record_forms", 47);
    }
}

void resolveCharacterStyleRefs(ResourceList& characters) {
    for (int32_t i = 0; i < characters.count(); ++i) {
        ResourceObject& entry = *characters.resourceAtIndex(i);
        CharacterStyleRecord record = recordOf<CharacterStyleRecord>(entry);
        const int32_t next = idAtPosition(characters, record.header.nextStyleId);
        // A special value, or a position that happens to equal the id found there, needs no store.
        if (next == record.header.nextStyleId) continue;
        record.header.nextStyleId = next;
        characters.storeResourceRecord(entry, &record, 1);
    }
}

// Brings paragraph styles and the character styles they name into agreement after a read. A named
// character style passes its attributes to the paragraph style, and both are stored through their
// lists' own functions; the character styles left over are stored in a second pass. It looks
// character styles up by id, so the paragraph references must be resolved first.
void linkStyleLists(ParagraphStyleList& paragraphs, CharacterStyleList& characters) {
    std::vector<int32_t> linked;  // the character styles a paragraph style named
    for (int32_t i = 0; i < paragraphs.count(); ++i) {
        ResourceObject& entry = *paragraphs.resourceAtIndex(i);
        ParagraphStyleRecord record = recordOf<ParagraphStyleRecord>(entry);
        const int32_t named = record.characterStyleId;
        // The style has attributes of its own, so its record is stored as it was read, with
        // nothing taken from the character styles.
        if (named == kOwnCharacterAttributes) {
            paragraphs.storeParagraphStyle(entry, record, 1);
            continue;
        }
        if (!isResourceReference(named)) continue;
        ResourceObject* style = characters.resourceAtIndex(characters.findResourceById(named));
        if (!style) continue;
        // A copy, so that the attributes stay the same through both stores below, whatever these
        // do to the entry.
        const CharacterStyleRecord character = recordOf<CharacterStyleRecord>(*style);
        // The character style wins: the attributes stored with the paragraph style itself are
        // replaced.
        record.character = character.character;
        paragraphs.storeParagraphStyle(entry, record, 1);
        characters.storeCharacterStyle(*style, character, 1);
        linked.push_back(style->id);
    }
    for (int32_t i = 0; i < characters.count(); ++i) {
        ResourceObject& entry = *characters.resourceAtIndex(i);
        // Already stored in the first pass. A style named by two paragraph styles stands in linked
        // twice, which does no harm to this search.
        if (std::find(linked.begin(), linked.end(), entry.id) != linked.end()) continue;
        characters.storeCharacterStyle(entry, recordOf<CharacterStyleRecord>(entry), 1);
    }
}

// Turns the positions in list definitions into ids. Like the other resolve functions it must run
// once after a read, with both style lists filled, since a second run would take ids for
// positions.
void resolveListDefinitionRefs(ResourceList& lists, const ResourceList& paragraphs, const ResourceList& characters) {
    for (int32_t i = 0; i < lists.count(); ++i) {
        ResourceObject& entry = *lists.resourceAtIndex(i);
        ListDefinitionRecord record = recordOf<ListDefinitionRecord>(entry);
        const ListDefinitionRecord before = record;
        for (ListDefinitionEntry& e : record.entries) {
            // The marker that ends the used entries is not a position. The format style of such an
            // entry is still resolved, just as it was written.
            if (e.styleId != kListEntriesEnd)
                e.styleId = idAtPosition(styleListOfKind(e.styleKind, paragraphs, characters), e.styleId);
            e.formatStyleId = idAtPosition(characters, e.formatStyleId);
        }
        // Definitions without a changed reference are left alone, and a change in one does not
        // cause later ones to be stored, unlike with the paragraph styles.
        if (!(record == before)) lists.storeResourceRecord(entry, &record, 1);
    }
}
