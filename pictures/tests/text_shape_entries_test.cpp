/*
 * Exercises the API entries that make, fill, query, build from and dispose of a TextShapeRecord,
 * together with the codes they return. A record comes either empty from apiNewTextShapeRecord or
 * filled from one character of a text box by apiTextShapeOfCharacter; apiBuildTextShape then gives
 * the caller a shape made from it. The caller releases both the record and each shape it receives.
 * Refused calls are also checked for what they leave untouched, since the steps within a test go
 * on using the same record.
 */
#include "pictures/boxes/text_shape_entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "geometry/shape_boolean.h"
#include "items/picture_box_item.h"
#include "text/tests/text_line_fixture.h"
#include "text/text_outlines.h"
#include "toolbox/api_error.h"

namespace {

TEST(TextShapeEntries, ErrorCodesAndValues) {
    EXPECT_EQ(apiNewTextShapeRecord(nullptr), 4);
    EXPECT_EQ(lastErrorCode(), 4);
    TextShapeRecord* record = nullptr;
    ASSERT_EQ(apiNewTextShapeRecord(&record), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    ASSERT_NE(record, nullptr);

    TextShapeFont font;
    // A new record has no font, which the id of -1 tells, while its scale is already 1.0 (0x10000
    // in 16.16 fixed point).
    EXPECT_EQ(apiGetTextShapeFont(record, &font), 0);
    EXPECT_EQ(font.id1, -1);
    EXPECT_EQ(font.scale1, 0x10000);
    struct FontCase {
        TextShapeFont font;
        int32_t want;
        const char* why;
    };
    // The accepted font must come first: the loop expects its id1 of 3 and scale2 of 0x20000 after
    // each row. The refused rows each differ from it in one of those two, so a font copied before
    // it was checked would show.
    const FontCase fonts[] = {
        {{3, 4, 0x10000, 0x20000}, 0, "both ids and scales"},
        {{3, 4, 0, 0x10000}, 5, "a scale of 0"},
        {{-1, 4, 0x10000, 0x10000}, 5, "an id not set"},
        {{3, -1, 0x10000, -1}, 5, "a negative scale"},
    };
    for (const FontCase& c : fonts) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(apiSetTextShapeFont(record, &c.font), c.want);
        TextShapeFont now;
        apiGetTextShapeFont(record, &now);
        EXPECT_EQ(now.id1, 3) << "a refused font leaves the record as it was";
        EXPECT_EQ(now.scale2, 0x20000);
    }
    EXPECT_EQ(apiSetTextShapeFont(nullptr, &fonts[0].font), 4);
    EXPECT_EQ(apiSetTextShapeFont(record, nullptr), 5);

    // Each get and set pair: a null record gives 4, a null value 5, and values come back.
    const int32_t six[6] = {1, -2, 0x7FFFFFFF, int32_t(0x80000000), 5, 6};
    // One buffer serves three sizes: the origin takes two values (8 bytes), the bounds four (16)
    // and the transform six (24). The third and fourth values are the int32_t extremes, which must
    // come back unclamped.
    int32_t out[6] = {};
    EXPECT_EQ(apiSetTextShapeOrigin(record, six), 0);
    EXPECT_EQ(apiGetTextShapeOrigin(record, out), 0);
    EXPECT_EQ(std::memcmp(out, six, 8), 0);
    EXPECT_EQ(apiSetTextShapeBounds(record, six), 0);
    EXPECT_EQ(apiGetTextShapeBounds(record, out), 0);
    EXPECT_EQ(std::memcmp(out, six, 16), 0);
    EXPECT_EQ(apiSetTextShapeTransform(record, six), 0);
    EXPECT_EQ(apiGetTextShapeTransform(record, out), 0);
    EXPECT_EQ(std::memcmp(out, six, 24), 0);
    TextShapeStyle style;
    // Byte 23 is the last of the six 32-bit matrix values that the block carries, so a copy that
    // stops early would lose it.
    style.block[23] = 9;
    style.value = -3;
    EXPECT_EQ(apiSetTextShapeStyle(record, &style), 0);
    TextShapeStyle back;
    EXPECT_EQ(apiGetTextShapeStyle(record, &back), 0);
    EXPECT_EQ(back.block[23], 9);
    EXPECT_EQ(back.value, -3);
    // Starts at 7 so that the 0 read back is known to come from the call.
    uint16_t index = 7;
    EXPECT_EQ(apiGetInt16(record, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(apiGetInt16(nullptr, &index), 4);
    EXPECT_EQ(apiGetInt16(record, nullptr), 5);
    for (int32_t code : {apiGetTextShapeOrigin(nullptr, out), apiSetTextShapeBounds(nullptr, six),
                         apiGetTextShapeTransform(nullptr, out), apiSetTextShapeStyle(nullptr, &style)})
        EXPECT_EQ(code, 4);
    for (int32_t code : {apiGetTextShapeOrigin(record, nullptr), apiSetTextShapeBounds(record, nullptr),
                         apiGetTextShapeTransform(record, nullptr), apiGetTextShapeStyle(record, nullptr)})
        EXPECT_EQ(code, 5);

    // The handle is left to the record: nothing here releases it, and disposing of a record that
    // holds one must still give 0.
    record->glyph.anchoredShape = HandleNewClear(8);
    EXPECT_EQ(apiDisposeTextShapeRecord(record), 0);
    EXPECT_EQ(apiDisposeTextShapeRecord(nullptr), 4);
}

// The shape's bytes, for comparing two builds of one character.
std::vector<uint8_t> bytesOf(ShapeHandle s) {
    // Two null shapes would compare equal as empty vectors, so callers must first make sure that a
    // shape was built.
    if (!s) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(*s);
    return {p, p + HandleSize(s)};
}

// Gives these tests a suite name of their own on top of the text line fixture, which supplies the
// box and its lines.
class TextShapeCharacters : public TextLineFixture {};

TEST_F(TextShapeCharacters, RecordsOfCharactersAndTheirShapes) {
    // Two characters make 0 and 1 the valid indexes, so 2 is the first one past the end.
    makeBox(u"ab", 72, 90, 300, 100, 24);
    addLine(0, 2, 0);
    PictureBoxItem picture;
    TextShapeRecord* record = nullptr;
    struct Case {
        ItemObject* box;
        int32_t index;
        bool out;
        int32_t want;
        const char* why;
    };
    // The code tells which argument was refused: 4 the box, 5 the index, 6 the out pointer. The
    // record variable must still be null after each.
    const Case refusals[] = {
        {nullptr, 0, true, 4, "no box"},
        {&picture, 0, true, 4, "a picture box"},
        {box.get(), -1, true, 5, "index -1"},
        {box.get(), 2, true, 5, "the index of the entry count"},
        {box.get(), 0, false, 6, "no out"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(apiTextShapeOfCharacter(c.box, c.index, c.out ? &record : nullptr), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        EXPECT_EQ(record, nullptr);
    }

    // Index 1 is used because a record that ignored the index and took the first character would
    // then name the glyph of 'a', not of 'b'.
    ASSERT_EQ(apiTextShapeOfCharacter(box.get(), 1, &record), 0);
    ASSERT_NE(record, nullptr);
    uint16_t glyph = 0;
    EXPECT_EQ(apiGetInt16(record, &glyph), 0);
    EXPECT_EQ(glyph, box->lines.glyphId(1));
    TextShapeFont font;
    ASSERT_EQ(apiGetTextShapeFont(record, &font), 0);
    EXPECT_EQ(font.id1, sans);
    EXPECT_EQ(font.scale1, points(24));

    // The shape is the one the glyph record of the character gives, for each kind asked.
    GlyphRecord direct{};
    // The same character taken by the lower-level route, as the reference for the shapes built
    // through the API.
    ASSERT_TRUE(glyphRecordForCharacter(&direct, box.get(), 1));
    for (int16_t kind : {int16_t(kGlyphShapeOutline), int16_t(kGlyphShapeAll)}) {
        SCOPED_TRACE(kind);
        // Both start null on each pass, as apiBuildTextShape refuses an out variable that already
        // holds a shape.
        ShapeHandle built = nullptr, want = nullptr;
        EXPECT_EQ(apiBuildTextShape(record, &built, kind), 0);
        ASSERT_TRUE(built);
        ASSERT_EQ(glyphRecordShape(&direct, &want, kind), 0);
        EXPECT_EQ(bytesOf(built), bytesOf(want));
        // A shape already in the out variable is refused before anything is built.
        EXPECT_EQ(apiBuildTextShape(record, &built, kind), 5);
        disposeHandleRef(&built);
        disposeHandleRef(&want);
    }
    ShapeHandle none = nullptr;
    // With a valid out pointer, 6 stands for a kind that is not accepted. The variable stays null,
    // so it can serve the calls further down.
    for (int16_t kind : {0, 32, -1}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(apiBuildTextShape(record, &none, kind), 6);
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(apiBuildTextShape(nullptr, &none, 1), 4);
    EXPECT_EQ(apiBuildTextShape(record, nullptr, 1), 5);

    // Characters up to the font's count: the count itself is refused and leaves the index.
    const int32_t count = glyphOutlineSource().glyphCount({font.id1, font.id2, font.scale1, font.scale2});
    ASSERT_GT(count, 2);
    EXPECT_EQ(apiSetTextShapeCharacter(record, uint16_t(count)), 5);
    EXPECT_EQ(apiGetInt16(record, &glyph), 0);
    EXPECT_EQ(glyph, box->lines.glyphId(1));
    EXPECT_EQ(apiSetTextShapeCharacter(record, uint16_t(count - 1)), 0);
    EXPECT_EQ(apiGetInt16(record, &glyph), 0);
    EXPECT_EQ(glyph, count - 1);
    EXPECT_EQ(apiSetTextShapeCharacter(nullptr, 0), 4);
    EXPECT_EQ(apiDisposeTextShapeRecord(record), 0);

    // A new record names no font: nothing to build until it holds a shape of its own.
    TextShapeRecord* fresh = nullptr;
    ASSERT_EQ(apiNewTextShapeRecord(&fresh), 0);
    // Without a font there is no glyph count to check against, so even character 0 is refused.
    EXPECT_EQ(apiSetTextShapeCharacter(fresh, 0), 5);
    EXPECT_EQ(apiBuildTextShape(fresh, &none, kGlyphShapeOutline), 12);
    EXPECT_EQ(none, nullptr);
    // A shape held by the record itself takes the place of the glyph's outline, so the same build
    // call now succeeds although there is still no font.
    fresh->glyph.anchoredShape = newRectShape({0, 0, points(10), points(20)});
    EXPECT_EQ(apiBuildTextShape(fresh, &none, kGlyphShapeOutline), 0);
    EXPECT_TRUE(none);
    // The built shape is the caller's to release; the rectangle stays with the record and goes
    // when that is disposed of.
    disposeHandleRef(&none);
    EXPECT_EQ(apiDisposeTextShapeRecord(fresh), 0);
}

TEST(TextShapeEntries, MatricesKeepTheirKind) {
    TextShapeRecord* record = nullptr;
    ASSERT_EQ(apiNewTextShapeRecord(&record), 0);
    int32_t values[6] = {};
    ASSERT_EQ(apiGetTextShapeTransform(record, values), 0);
    const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
    EXPECT_EQ(std::memcmp(values, identity, sizeof values), 0);
    // A pure move by 5.0 and -3.0 in 16.16 fixed point, with the identity's scale part.
    const int32_t moved[6] = {0x10000, 0, 0, 0x10000, 0x50000, -0x30000};
    ASSERT_EQ(apiSetTextShapeTransform(record, moved), 0);
    // The kind is stored beside the matrix values, so a setter that changed only the values would
    // leave it stale; it is compared with a fresh classification.
    EXPECT_EQ(record->glyph.placement.kind, classifyMatrix(record->glyph.placement));
    // The unary plus hands over a copied value, as EXPECT_EQ would otherwise bind a reference to
    // the member.
    EXPECT_EQ(+record->glyph.placement.tx, 0x50000);
    TextShapeStyle style;
    // The style's block carries a matrix in the same order as the transform, so its sixth value
    // lands in ty of glyphMatrix, while style.value goes to lineEntry[1].
    std::memcpy(style.block, moved, sizeof moved);
    style.value = 0x40;
    ASSERT_EQ(apiSetTextShapeStyle(record, &style), 0);
    EXPECT_EQ(+record->glyph.glyphMatrix.ty, -0x30000);
    EXPECT_EQ(record->glyph.glyphMatrix.kind, classifyMatrix(record->glyph.glyphMatrix));
    EXPECT_EQ(+record->glyph.lineEntry[1], 0x40);
    EXPECT_EQ(apiDisposeTextShapeRecord(record), 0);
}

}  // namespace
