/*
 * Makes, fills, reads, builds and disposes the glyph records that modules hold through a pointer.
 * A record comes from apiNewTextShapeRecord or is filled from a text box by
 * apiTextShapeOfCharacter, is changed through the setters, is turned into a shape by
 * apiBuildTextShape, and goes back through apiDisposeTextShapeRecord. Failures are reported
 * through an ApiCall local to each entry, and plain value copies share pairEntry. The font and the
 * character are set separately, so their agreement is checked when a character is set and again
 * when the shape is built.
 */
#include "pictures/boxes/text_shape_entries.h"

#include <cstring>
#include <new>

#include "geometry/fixed_matrix.h"
#include "items/text_box_item.h"
#include "text/text_outlines.h"
#include "toolbox/api_error.h"

namespace {

// A get or set of a record's values: 4 for a null record, 5 for a null second argument.
template <class Record, class Value, class Copy>
int32_t pairEntry(Record* record, Value* value, Copy copy) {
    // Arguments are tested before copy runs, so a refused call changes neither side; the lambdas
    // may dereference both freely.
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    if (!value) return call.fail(kApiOutOfRange);
    copy(*record, value);
    return 0;
}

// The six values of a matrix in the order the entries show them (a, b, c, d, tx, ty).
void matrixValues(const FixedMatrix& m, int32_t* out) {
    const Fixed v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    std::memcpy(out, v, sizeof v);
}
void setMatrixValues(FixedMatrix& m, const int32_t* in) {
    m.a = in[0], m.b = in[1], m.c = in[2], m.d = in[3], m.tx = in[4], m.ty = in[5];
    // The kind is derived from the six values, so it has to be worked out after they are stored;
    // otherwise it would still describe the previous matrix.
    m.kind = classifyMatrix(m);
}

// A record whose character is the index has a glyph of its font.
bool fontHasCharacter(const GlyphRecord& glyph, uint16_t index) {
    useFontGlyphOutlines();
    GlyphRecord probe = glyph;  // a view: the shape it names stays the record's
    // Only the copy gets the new index, so a character the font lacks leaves the record as it was.
    probe.charCode = index;
    return glyphInFont(&probe);
}

// Frees the record and the shape it holds.
void disposeRecord(TextShapeRecord* record) {
    // The shape must go first: once the record is deleted, nothing else here holds its handle.
    disposeHandleRef(&record->glyph.anchoredShape);
    delete record;
}

TextShapeRecord* newRecord() {
    auto* record = new (std::nothrow) TextShapeRecord();
    // Ids of -1 mark a font not yet set, the value apiSetTextShapeFont refuses as input.
    if (record) resetGlyphRecord(&record->glyph, -1, -1, kFixedOne);
    return record;
}

}  // namespace

int32_t apiTextShapeOfCharacter(ItemObject* item, int32_t index, TextShapeRecord** out) {
    ApiCall call;
    auto* box = dynamic_cast<TextBoxItem*>(item);
    if (!box) return call.fail(kApiNoObject);
    // With 10 entries, indexes 0 to 9 pass and 10 is refused.
    if (index < 0 || index >= box->lines.itemCount()) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    TextShapeRecord* record = newRecord();
    if (!record) return call.fail(kApiStorageFailure);
    // The half-filled record is freed here and *out stays untouched, so the module has nothing to
    // dispose after a failure.
    if (!glyphRecordForCharacter(&record->glyph, box, index)) {
        disposeRecord(record);
        return call.fail(kApiNoObject);
    }
    *out = record;
    return 0;
}

int32_t apiNewTextShapeRecord(TextShapeRecord** out) {
    ApiCall call;
    if (!out) return call.fail(kApiNoObject);
    *out = newRecord();
    // Unlike apiTextShapeOfCharacter, this entry has already written null to *out when it fails.
    if (!*out) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t apiDisposeTextShapeRecord(TextShapeRecord* record) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    disposeRecord(record);
    return 0;
}

int32_t apiBuildTextShape(TextShapeRecord* record, ShapeHandle* out, int16_t kind) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    // An occupied *out is refused, so a shape the module still holds is not overwritten.
    if (!out || *out) return call.fail(kApiOutOfRange);
    if (kind < 1 || kind > kGlyphShapeAll) return call.fail(kApiMissingArgument1);
    const GlyphRecord& glyph = record->glyph;
    // A record with its own shape needs no glyph, so the font is asked only when there is none.
    // This also catches a font changed after the character was set.
    if (!glyph.anchoredShape && !fontHasCharacter(glyph, glyph.charCode)) return call.fail(kApiStorageFailure);
    return glyphRecordShape(&glyph, out, kind);
}

int32_t apiGetInt16(const TextShapeRecord* source, uint16_t* destination) {
    return pairEntry(source, destination, [](const TextShapeRecord& r, uint16_t* d) { *d = r.glyph.charCode; });
}

int32_t apiSetTextShapeCharacter(TextShapeRecord* record, uint16_t index) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    // The index is tried against the font the record holds now, so a module sets the font first.
    if (!fontHasCharacter(record->glyph, index)) return call.fail(kApiOutOfRange);
    record->glyph.charCode = index;
    return 0;
}

int32_t apiGetTextShapeFont(const TextShapeRecord* record, TextShapeFont* out) {
    return pairEntry(record, out, [](const TextShapeRecord& r, TextShapeFont* o) {
        *o = {r.glyph.font, r.glyph.style, r.glyph.hSize, r.glyph.vSize};
    });
}

int32_t apiSetTextShapeFont(TextShapeRecord* record, const TextShapeFont* in) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    // All four values are tested before the first is stored, so font, style and sizes change
    // together or not at all. The character is not tested against the new font here.
    if (!in || in->id1 == -1 || in->id2 == -1 || in->scale1 <= 0 || in->scale2 <= 0) return call.fail(kApiOutOfRange);
    GlyphRecord& g = record->glyph;
    g.font = in->id1, g.style = in->id2, g.hSize = in->scale1, g.vSize = in->scale2;
    return 0;
}

int32_t apiGetTextShapeOrigin(const TextShapeRecord* record, int32_t* out) {
    return pairEntry(record, out, [](const TextShapeRecord& r, int32_t* o) {
        // The vertical coordinate comes first, then the horizontal one.
        const Fixed v[2] = {r.glyph.origin.v, r.glyph.origin.h};
        std::memcpy(o, v, sizeof v);
    });
}
int32_t apiSetTextShapeOrigin(TextShapeRecord* record, const int32_t* in) {
    return pairEntry(record, in, [](TextShapeRecord& r, const int32_t* i) { r.glyph.origin = {i[0], i[1]}; });
}
int32_t apiGetTextShapeStyle(const TextShapeRecord* record, TextShapeStyle* out) {
    return pairEntry(record, out, [](const TextShapeRecord& r, TextShapeStyle* o) {
        // The block is a byte array, so the values pass through an aligned local array instead of
        // a cast pointer.
        int32_t m[6];
        matrixValues(r.glyph.glyphMatrix, m);
        std::memcpy(o->block, m, sizeof m);
        o->value = r.glyph.lineEntry[1];
    });
}
int32_t apiSetTextShapeStyle(TextShapeRecord* record, const TextShapeStyle* in) {
    return pairEntry(record, in, [](TextShapeRecord& r, const TextShapeStyle* i) {
        int32_t m[6];
        std::memcpy(m, i->block, sizeof m);
        // Going through setMatrixValues also renews the matrix kind, which a plain copy of the
        // block would miss.
        setMatrixValues(r.glyph.glyphMatrix, m);
        r.glyph.lineEntry[1] = i->value;
    });
}
int32_t apiGetTextShapeBounds(const TextShapeRecord* record, int32_t* out) {
    return pairEntry(record, out, [](const TextShapeRecord& r, int32_t* o) {
        const Fixed v[4] = {r.glyph.underlineTop, r.glyph.underlineThickness, r.glyph.underlineLength,
                            r.glyph.underlineSpare};
        std::memcpy(o, v, sizeof v);
    });
}
int32_t apiSetTextShapeBounds(TextShapeRecord* record, const int32_t* in) {
    return pairEntry(record, in, [](TextShapeRecord& r, const int32_t* i) {
        GlyphRecord& g = r.glyph;
        g.underlineTop = i[0], g.underlineThickness = i[1], g.underlineLength = i[2], g.underlineSpare = i[3];
    });
}
int32_t apiGetTextShapeTransform(const TextShapeRecord* record, int32_t* out) {
    return pairEntry(record, out, [](const TextShapeRecord& r, int32_t* o) { matrixValues(r.glyph.placement, o); });
}
int32_t apiSetTextShapeTransform(TextShapeRecord* record, const int32_t* in) {
    return pairEntry(record, in, [](TextShapeRecord& r, const int32_t* i) { setMatrixValues(r.glyph.placement, i); });
}
