/*
 * Reads and writes style, H&J, dash and list records one field at a time. Each record type has one
 * fields template naming its fields in stream order, and it runs with a FieldWriter or a
 * FieldReader, so both directions follow the same sequence. That sequence is the stored format:
 * moving, adding or resizing a field in a template changes what existing streams mean. Flag words
 * pass through FlagWordCodec, and the byte order read in the header decides how later parts of a
 * paragraph style are treated.
 */
#include "resources/record_streams.h"

#include <algorithm>
#include <cstring>

#include "fileformat/byte_swap.h"
#include "fileformat/shortcut_keys.h"
#include "fileformat/typed_stream.h"

namespace {

constexpr int kToHost = 1;
constexpr int kFromHost = 0;
constexpr uint16_t kHjFlagsStoredOld = 32;
constexpr uint16_t kHjFlagsRead = 128;

// Mirrors the word, bit i going to bit 15 - i: 0x0001 becomes 0x8000 and 0x0006 becomes 0x6000.
// Applying it twice gives the original value.
uint16_t reverseBits16(uint16_t v) {
    uint16_t out = 0;
    for (int i = 0; i < 16; ++i)
        if (v & (1u << i)) out = static_cast<uint16_t>(out | (1u << (15 - i)));
    return out;
}

// The two directions share one description of each record's fields.
// Fields are reached by address and copied bytewise: the records are packed.
struct FieldWriter {
    TypedStream& s;
    template <class T>
    T load(const void* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // The method name alone sets the width, since the field arrives as void*. Calling u16 on a
    // four-byte field would compile and transfer half of it, and FieldReader has the same rule.
    void u8(void* p) { s.write(load<uint8_t>(p)); }
    void u16(void* p) { s.write(load<uint16_t>(p)); }
    void u32(void* p) { s.write(load<uint32_t>(p)); }
    void flag(void* p, int16_t swapTemplate) {
        // The codec works through a uint16_t pointer, so it gets an aligned local copy and not the
        // address inside the packed record.
        uint16_t v = load<uint16_t>(p);
        FlagWordCodec(&v, swapTemplate, kByteOrderMM).write(s);
    }
    // Ignores the record's own mark and always writes the same one. It matches tabs, which hands
    // over the handle's bytes unswapped, so a reader finding this mark leaves them unswapped too.
    void byteOrder(void*) { s.write(kStyleByteOrderII); }
    void tabs(ParagraphStyleRecord& r, uint16_t) { s.write(Handle::fromRef(r.tabs)); }
    static constexpr bool reading = false;
};

struct FieldReader {
    TypedStream& s;
    template <class T>
    void readInto(void* p) {
        T v = 0;
        s.read(v);
        std::memcpy(p, &v, sizeof v);
    }
    void u8(void* p) { readInto<uint8_t>(p); }
    void u16(void* p) { readInto<uint16_t>(p); }
    void u32(void* p) { readInto<uint32_t>(p); }
    void flag(void* p, int16_t swapTemplate) {
        uint16_t v = 0;
        FlagWordCodec(&v, swapTemplate, kByteOrderMM).read(s);
        std::memcpy(p, &v, sizeof v);
    }
    void byteOrder(void* p) { readInto<uint16_t>(p); }
    // Needs a record whose tabs are already valid or empty, because the old ones are released
    // before the new handle takes their place. It also needs tabCount read beforehand, since it
    // lowers that count: 5 stops claimed with a handle for 3 gives 3, and no handle gives 0.
    void tabs(ParagraphStyleRecord& r, uint16_t order) {
        Handle h;
        s.read(h);
        if (h && order != kStyleByteOrderII) swapHandleByTemplateWidths(h, kSwapTabStop, kToHost);
        releaseParagraphTabs(r);
        r.tabs = h.ref();
        // The count never claims more stops than the handle holds.
        const int32_t held = h ? HandleSize(h) / static_cast<int32_t>(sizeof(TabStop)) : 0;
        r.tabCount = static_cast<uint16_t>(std::min<int32_t>(r.tabCount, held));
    }
    static constexpr bool reading = true;
};

// Every element of a packed array field, by address.
#define EACH_FIELD(op, array) \
    for (size_t i = 0; i < sizeof(array) / sizeof((array)[0]); ++i) v.op(&(array)[i])

template <class V>
void name(V& v, char (&field)[kResourceNameField]) {
    // All bytes of the field are transferred, those after the end of the text included, so a name
    // takes the same space whatever its length.
    for (char& c : field) v.u8(&c);
}

template <class V>
void header(V& v, StyleSheetHeader& h) {
    name(v, h.name);
    v.u16(&h.keyEquivalentChar);
    v.u16(&h.keyEquivalentModifiers);
    v.flag(&h.styleFlags, kSwapStyleFlags);
    v.u32(&h.basedOnId);
    v.u32(&h.nextStyleId);
    v.u32(&h.reserved78);
    v.u16(&h.reserved82);
    v.u16(&h.reserved84);
    // The mark comes after the key fields in the stream, so the reader learns only here whether
    // the pair above needs remapping.
    v.byteOrder(&h.byteOrder);
    if (V::reading && h.byteOrder != kStyleByteOrderII) {
        // The {key, modifiers} pair of a Mac record names Mac keys.
        uint8_t field[4];
        // The pair is gathered into one four-byte buffer for the remapping and then put back, key
        // first and modifiers second.
        std::memcpy(field, &h.keyEquivalentChar, 2);
        std::memcpy(field + 2, &h.keyEquivalentModifiers, 2);
        remapShortcutKey(field);
        std::memcpy(&h.keyEquivalentChar, field, 2);
        std::memcpy(&h.keyEquivalentModifiers, field + 2, 2);
    }
}

template <class V>
void characterAttributes(V& v, StyleCharacterAttributes& a) {
    v.u16(&a.fontNumber);
    v.u16(&a.typeStyle);
    v.u32(&a.fontSize);
    v.u32(&a.blockValue8);
    v.u16(&a.reserved12);
    v.flag(&a.charFlags, kSwapCharFlags);
    EACH_FIELD(u32, a.values16);
    EACH_FIELD(u8, a.bytes36);
    EACH_FIELD(u16, a.words40);
    v.u32(&a.value44);
    EACH_FIELD(u16, a.words48);
    v.u32(&a.openTypeFeatures);
    v.u32(&a.value56);
    v.flag(&a.charFlags2, kSwapCharFlags2);
    v.u16(&a.word62);
    v.u32(&a.blockValue64);
    v.u32(&a.blockValue68);
    v.u16(&a.colourId);
    v.u16(&a.word74);
    EACH_FIELD(u32, a.values76);
}

template <class V>
void rule(V& v, ParagraphRule& r) {
    v.u16(&r.dashId);
    v.u16(&r.word2);
    v.u32(&r.value4);
    v.u32(&r.shade);
    v.u16(&r.colourId);
    v.u16(&r.word14);
    EACH_FIELD(u32, r.values16);
    EACH_FIELD(u32, r.values28);
}

template <class V>
void fields(V& v, CharacterStyleRecord& r) {
    header(v, r.header);
    characterAttributes(v, r.character);
}

template <class V>
void fields(V& v, ParagraphStyleRecord& r) {
    header(v, r.header);
    v.u32(&r.characterStyleId);
    EACH_FIELD(u8, r.bytes96);
    v.u16(&r.tabResourceId);
    v.u16(&r.tabCount);
    // Must follow both the header, which supplies the byte order, and tabCount, which the reader
    // limits to the stops actually held.
    v.tabs(r, r.header.byteOrder);
    v.flag(&r.paragraphFlags, kSwapParagraphFlags);
    EACH_FIELD(u8, r.bytes108);
    v.u16(&r.hjSetId);
    EACH_FIELD(u8, r.bytes116);
    EACH_FIELD(u32, r.measures118);
    v.u32(&r.measure130);
    EACH_FIELD(u32, r.measures134);
    EACH_FIELD(u32, r.values142);
    rule(v, r.firstRule);
    EACH_FIELD(u32, r.values186);
    rule(v, r.secondRule);
    v.u32(&r.value230);
    EACH_FIELD(u16, r.words234);
    v.u32(&r.value238);
    characterAttributes(v, r.character);
}

template <class V>
void fields(V& v, HjSetRecord& r) {
    v.u16(&r.word2);
    EACH_FIELD(u8, r.bytes4);
    v.u32(&r.value8);
    v.flag(&r.hjFlags, kSwapHjFlags);
    // An exact comparison, not a bit test: a stored 32 becomes 128, while 33 stays 33. It applies
    // to reading alone, so a record is written with whatever value it holds.
    if (V::reading && r.hjFlags == kHjFlagsStoredOld) r.hjFlags = kHjFlagsRead;
    EACH_FIELD(u8, r.bytes14);
    EACH_FIELD(u32, r.values16);
    name(v, r.name);
}

template <class V>
void fields(V& v, DashStripeRecord& r) {
    EACH_FIELD(u32, r.elements);
    v.u8(&r.kind);
    v.u8(&r.originMark);
    v.u16(&r.elementCount);
    v.u8(&r.relative);
    v.u8(&r.stretchToCorners);
    name(v, r.name);
    v.u32(&r.reserved238);
    v.u32(&r.patternLength);
    v.u16(&r.joinStyle);
    v.u16(&r.capStyle);
}

template <class V>
void fields(V& v, ListDefinitionRecord& r) {
    name(v, r.name);
    v.u16(&r.word64);
    // No entry count is streamed: each element of entries is transferred, so writer and reader
    // must agree on how many there are.
    for (ListDefinitionEntry& e : r.entries) {
        v.u32(&e.styleId);
        v.u8(&e.entryValue1);
        v.u8(&e.entryValue2);
        v.u16(&e.styleKind);
        v.u32(&e.formatStyleId);
    }
}

// The templates take a mutable record because the reader shares them. Dropping const here holds
// only while every assignment in them stays behind V::reading, as the shortcut and H&J flag
// adjustments do.
template <class Record>
void writeFields(TypedStream& stream, const Record& record) {
    FieldWriter writer{stream};
    // The writer only reads the fields.
    fields(writer, const_cast<Record&>(record));
}

template <class Record>
void readFields(TypedStream& stream, Record& record) {
    FieldReader reader{stream};
    fields(reader, record);
}

}  // namespace

void FlagWordCodec::write(TypedStream& stream) const {
    // Works on a copy, so writing leaves the caller's flag word in host form.
    uint16_t copy = *word_;
    if (order_ != kStyleByteOrderII) {
        if (template_ == kSwapStyleFlags) {
            // Style flags are also mirrored bit by bit: here before the byte swap, and in read
            // after it, so that reading takes the steps in the opposite order.
            copy = reverseBits16(copy);
            swapBytesByTemplate(reinterpret_cast<uint8_t*>(&copy), template_, 2, kToHost);
        } else {
            swapBytesByTemplate(reinterpret_cast<uint8_t*>(&copy), template_, 2, kFromHost);
        }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
    // The word goes out as two single bytes, which keeps the order worked out above.
    stream.write(bytes[0]);
    stream.write(bytes[1]);
}

void FlagWordCodec::read(TypedStream& stream) {
    uint8_t bytes[2] = {};
    stream.read(bytes[0]);
    stream.read(bytes[1]);
    uint16_t word = 0;
    std::memcpy(&word, bytes, 2);
    if (order_ != kStyleByteOrderII) {
        swapBytesByTemplate(reinterpret_cast<uint8_t*>(&word), template_, 2, kToHost);
        if (template_ == kSwapStyleFlags) word = reverseBits16(word);
    }
    *word_ = word;
}

// One overload per record type exposes the templates above; overload resolution picks the matching
// field list.
void writeRecordFields(TypedStream& s, const CharacterStyleRecord& r) { writeFields(s, r); }
void writeRecordFields(TypedStream& s, const ParagraphStyleRecord& r) { writeFields(s, r); }
void writeRecordFields(TypedStream& s, const HjSetRecord& r) { writeFields(s, r); }
void writeRecordFields(TypedStream& s, const DashStripeRecord& r) { writeFields(s, r); }
void writeRecordFields(TypedStream& s, const ListDefinitionRecord& r) { writeFields(s, r); }
void readRecordFields(TypedStream& s, CharacterStyleRecord& r) { readFields(s, r); }
void readRecordFields(TypedStream& s, ParagraphStyleRecord& r) { readFields(s, r); }
void readRecordFields(TypedStream& s, HjSetRecord& r) { readFields(s, r); }
void readRecordFields(TypedStream& s, DashStripeRecord& r) { readFields(s, r); }
void readRecordFields(TypedStream& s, ListDefinitionRecord& r) { readFields(s, r); }
