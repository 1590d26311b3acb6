// The add-on entries through which modules make, fill and dispose the records that ask
// for the outline shape of a character of text. Modules own the records they make; the
// entries check their arguments and keep the error pair. Window thread.
#pragma once

#include <cstdint>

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

struct TextShapeRecord {
    uint16_t characterIndex = 0;
    TextShapeFont font;
    int32_t origin[2] = {};
    TextShapeStyle style;
    int32_t bounds[4] = {};
    int32_t transform[6] = {};
    Handle shape;  // null until built; the record owns it
};

int32_t apiNewTextShapeRecord(TextShapeRecord** out);
int32_t apiDisposeTextShapeRecord(TextShapeRecord* record);
int32_t apiGetInt16(const TextShapeRecord* source, uint16_t* destination);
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
