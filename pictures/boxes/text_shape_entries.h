// The add-on entries through which modules make, fill and dispose the records that ask
// for the outline shape of a character of text. Modules own the records they make; the
// entries check their arguments and keep the error pair. Window thread.
#pragma once

#include <cstdint>

#include "geometry/glyph_record.h"
#include "geometry/shape_handle.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// The font of a text shape record: two ids (-1 when not set) and two scales.
#pragma pack(push, 1)
struct TextShapeFont {
    int32_t id1 = -1;
    int32_t id2 = -1;
    Fixed scale1 = 0x10000;
    Fixed scale2 = 0x10000;
};
// The style block of a record and the value behind it.
struct TextShapeStyle {
    uint8_t block[24] = {};
    int32_t value = 0;
};
#pragma pack(pop)
static_assert(sizeof(TextShapeFont) == 16);
static_assert(sizeof(TextShapeStyle) == 28);

// A module's request for the outline of a character: the glyph record the shape builder
// reads (geometry/glyph_record.h). The entries show its fields as the character index
// (charCode), the font (font and style ids, the two sizes), the origin, the style block
// (the character's own matrix: a, b, c, d, tx, ty) with the entry flags behind it, the
// bounds (the underline: top, thickness, length and the spare value) and the transform
// (the placement matrix). The shape it holds (an anchored item's outline) is the record's.
struct TextShapeRecord {
    GlyphRecord glyph{};
};

class ItemObject;

// A new record of the character at an index of a text box's glyph entries: 4 without a
// text box (or a story behind the entry), 5 for an index outside the entries, 6 for a null
// out, 12 without memory.
int32_t apiTextShapeOfCharacter(ItemObject* box, int32_t index, TextShapeRecord** out);
// A new record: character 0, font and style -1, sizes 1.0, identity matrices, no shape.
int32_t apiNewTextShapeRecord(TextShapeRecord** out);
int32_t apiDisposeTextShapeRecord(TextShapeRecord* record);
// Builds the parts of the character that kind asks for (1 to 31: outline, shadow,
// underline, its shadow, strikethrough) into *out: 4 null record, 5 a shape already in
// *out, 6 a kind outside 1 to 31, 12 when the record names a character its font lacks and
// holds no shape of its own; else the builder's code.
int32_t apiBuildTextShape(TextShapeRecord* record, ShapeHandle* out, int16_t kind);
int32_t apiGetInt16(const TextShapeRecord* source, uint16_t* destination);
// 5 unless the index is below the character count of the record's font.
int32_t apiSetTextShapeCharacter(TextShapeRecord* record, uint16_t index);
int32_t apiGetTextShapeFont(const TextShapeRecord* record, TextShapeFont* out);
// 5 unless both ids are set and both scales above 0; the record is then left as it was.
int32_t apiSetTextShapeFont(TextShapeRecord* record, const TextShapeFont* in);
int32_t apiGetTextShapeOrigin(const TextShapeRecord* record, int32_t* out);  // two values
int32_t apiSetTextShapeOrigin(TextShapeRecord* record, const int32_t* in);
int32_t apiGetTextShapeStyle(const TextShapeRecord* record, TextShapeStyle* out);
int32_t apiSetTextShapeStyle(TextShapeRecord* record, const TextShapeStyle* in);
int32_t apiGetTextShapeBounds(const TextShapeRecord* record, int32_t* out);  // four values
int32_t apiSetTextShapeBounds(TextShapeRecord* record, const int32_t* in);
int32_t apiGetTextShapeTransform(const TextShapeRecord* record, int32_t* out);  // six values
int32_t apiSetTextShapeTransform(TextShapeRecord* record, const int32_t* in);
