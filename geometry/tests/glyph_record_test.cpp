#include "geometry/glyph_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "geometry/tests/shape_oracles.h"
#include "toolbox/api_error.h"
#include "toolbox/path_object.h"

namespace {

constexpr Fixed pt(double v) { return Fixed(std::lround(v * 65536.0)); }
double points(Fixed v) { return v / 65536.0; }

// A font of 1000 units per em: glyph 1 a box 500 wide and 700 high standing on the
// baseline, glyph 2 without contours; font 7 is the only one there is.
class BoxFont : public GlyphOutlineSource {
public:
    int32_t appendGlyphOutline(const GlyphFont& font, uint16_t glyph, PathObject* path) override {
        if (font.font != 7) return 0;
        if (glyph == 1) {
            const PathPoint p[4] = {{0, -700}, {500, -700}, {500, 0}, {0, 0}};
            path->beginFigure();
            for (int i = 0; i < 4; ++i) path->addLine(&p[i], &p[(i + 1) % 4]);
            path->closeFigure();
        }
        return 1000;
    }
    int32_t glyphCount(const GlyphFont& font) override { return font.font == 7 ? 3 : 0; }
};

// The area the shape covers under the even-odd rule, from its flattened contours.
double areaOf(ShapeHandle s) {
    if (!s || isEmptyShape(s)) return 0;
    double area = 0;
    for (const DContour& c : flattenedPolygonOf(s)) area += signedArea(c);
    return std::fabs(area);
}

struct Bounds {
    double top, left, bottom, right;
};
Bounds boundsOf(ShapeHandle s) {
    FixedRect r;
    shapeBounds(s, &r);
    return {points(r.top), points(r.left), points(r.bottom), points(r.right)};
}

class GlyphRecordTest : public ::testing::Test {
protected:
    void SetUp() override { record = makeGlyphRecord(7, 0, pt(10)); }
    void TearDown() override { deleteGlyphRecord(record); }
    ShapeHandle shapeOf(int16_t flags) {
        ShapeHandle s = nullptr;
        EXPECT_EQ(glyphRecordShape(record, &s, flags), 0);
        return s;
    }
    BoxFont font;
    ScopedGlyphOutlineSource installed{&font};
    GlyphRecord* record = nullptr;
};

TEST(GlyphRecordLayout, NewRecordIsTheEmptyState) {
    GlyphRecord* r = makeGlyphRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(+r->font, -1);
    EXPECT_EQ(+r->style, -1);
    EXPECT_EQ(+r->hSize, kFixedOne);
    EXPECT_EQ(+r->vSize, kFixedOne);
    EXPECT_EQ(+r->glyphMatrix.kind, kMatrixIdentity);
    EXPECT_EQ(Fixed(r->placement.a), kFixedOne);
    EXPECT_FALSE(Handle(r->anchoredShape));
    deleteGlyphRecord(r);
}

TEST(GlyphRuleMetrics, UnderlineAndStrikeFromTheDocumentSettings) {
    TextRuleSettings automatic;
    TextRuleSettings relative;
    relative.underlineFlags = 0;
    relative.underlineOffset = pt(0.25), relative.underlineThickness = pt(0.125);
    relative.strikePosition = pt(0.5), relative.strikeThickness = pt(0.1);
    relative.strikePosition2 = pt(0.25), relative.strikeThickness2 = pt(0.05);
    TextRuleSettings absolute = relative;
    absolute.underlineFlags = kRulesAbsoluteUnderline;
    absolute.strikeFlags = kStrikeAbsoluteThickness | kStrikeAbsoluteThickness2;
    absolute.underlineOffset = pt(4), absolute.underlineThickness = pt(2);
    absolute.strikeThickness = pt(3), absolute.strikeThickness2 = pt(0.5);
    struct Case {
        const char* why;
        const TextRuleSettings* rules;
        double size, vScale, smallCaps;
        double underlineTop, underlineThickness;
        double strikeTop, strikeThickness, strike2Top, strike2Thickness;
    };
    // Strike base b = a - a/4 with a = size x vertical scale / small-caps factor.
    const Case cases[] = {
        {"12 pt automatic: 0.8 raised to 1.0, centred 1.2 below but at least 1.0", &automatic, 12, 1, 1, 1.0, 1.0,
         -0.5 - 9 * (0x5555 / 65536.0), 1.0, 0, 0},
        {"30 pt automatic: thickness 2, offset 3", &automatic, 30, 1, 1, 2.0, 2.0, -0.5 - 22.5 * (0x5555 / 65536.0),
         1.0, 0, 0},
        {"vertical scale and small caps both reach a", &automatic, 12, 2, 0.5, 3.2, 3.2,
         -0.5 - 36 * (0x5555 / 65536.0), 1.0, 0, 0},
        {"relative factors, second rule", &relative, 16, 1, 1, 3.0, 2.0, -1.2 / 2 - 6, 1.2, -0.6 / 2 - 3, 0.6},
        {"absolute values", &absolute, 16, 1, 1, 3.0, 2.0, -1.5 - 6, 3, -0.25 - 3, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GlyphRecord* r = makeGlyphRecord(7, kGlyphStyleUnderline, pt(c.size));
        r->glyphMatrix.d = pt(c.vScale);
        setUnderlineMetrics(r, *c.rules, pt(7), pt(c.smallCaps));
        setStrikeMetrics(r, *c.rules, pt(7), pt(c.smallCaps));
        EXPECT_NEAR(points(r->underlineTop), c.underlineTop, 1e-3);
        EXPECT_NEAR(points(r->underlineThickness), c.underlineThickness, 1e-3);
        EXPECT_EQ(+r->underlineLength, pt(7));
        EXPECT_NEAR(points(r->strikeTop), c.strikeTop, 1e-3);
        EXPECT_NEAR(points(r->strikeThickness), c.strikeThickness, 1e-3);
        EXPECT_NEAR(points(r->strike2Top), c.strike2Top, 1e-3);
        EXPECT_NEAR(points(r->strike2Thickness), c.strike2Thickness, 1e-3);
        EXPECT_EQ(+r->strikeLength, pt(7));
        deleteGlyphRecord(r);
    }
}

TEST(GlyphRuleMetrics, WhichEntriesTakeRules) {
    struct Case {
        int32_t style, entryFlags;
        bool underline, strike;
        const char* why;
    };
    const Case cases[] = {
        {kGlyphStyleUnderline, kEntrySpace, true, false, "underline continues over a space"},
        {kGlyphStyleWordUnderline, kEntrySpace, false, false, "word underline stops at a space"},
        {kGlyphStyleWordUnderline, kEntrySpecial, false, false, "and at a special entry"},
        {kGlyphStyleWordUnderline, 0, true, false, "word underline under a letter"},
        {kGlyphStyleUnderline | kGlyphStyleStrike, kEntryLineEnd, false, false, "no rules at a line end"},
        {kGlyphStyleStrike, kEntryTab, false, true, "strikethrough over a tab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GlyphRecord r{};
        r.style = c.style;
        r.lineEntry[1] = c.entryFlags;
        EXPECT_EQ(hasUnderlineStyle(r), c.underline);
        EXPECT_EQ(hasStrikeStyle(r), c.strike);
    }
}

TEST_F(GlyphRecordTest, OutlineAtTheSizeOriginAndPlacement) {
    record->charCode = 1;
    record->origin = {pt(100), pt(50)};
    translationMatrix(pt(10), pt(20), &record->placement);
    ShapeHandle s = shapeOf(kGlyphShapeOutline);
    ASSERT_TRUE(s);
    const Bounds b = boundsOf(s);
    EXPECT_NEAR(b.left, 60, 1e-3);
    EXPECT_NEAR(b.right, 65, 1e-3);
    EXPECT_NEAR(b.top, 113, 1e-3);
    EXPECT_NEAR(b.bottom, 120, 1e-3);
    EXPECT_NEAR(areaOf(s), 35, 1e-3);
    disposeHandleRef(&s);

    // The character's own scaling applies before the placement.
    scalingMatrix(pt(2), pt(1), &record->glyphMatrix);
    s = shapeOf(kGlyphShapeOutline);
    EXPECT_NEAR(areaOf(s), 70, 1e-3);
    disposeHandleRef(&s);
}

TEST_F(GlyphRecordTest, ShadowParts) {
    record->charCode = 1;
    struct Case {
        int32_t style;
        int16_t flags;
        double area;
        const char* why;
    };
    // The shadow is offset by a twentieth of the size: (0.5, 0.5) at 10 pt.
    const double visibleShadow = 35 - 4.5 * 6.5;
    const Case cases[] = {
        {kGlyphStyleShadow, kGlyphShapeShadow, visibleShadow, "the shadow alone: only the part the glyph leaves"},
        {kGlyphStyleShadow, kGlyphShapeOutline | kGlyphShapeShadow, 35 + visibleShadow, "glyph and shadow united"},
        {0, kGlyphShapeShadow, 0, "no shadow without the shadow style"},
        {kGlyphStyleShadow, kGlyphShapeOutline, 35, "the outline without its shadow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        record->style = c.style;
        ShapeHandle s = shapeOf(c.flags);
        EXPECT_NEAR(areaOf(s), c.area, 1e-3);
        disposeHandleRef(&s);
    }
}

TEST_F(GlyphRecordTest, SpaceHasNoOutlineButItsUnderline) {
    record->charCode = 1;
    record->style = kGlyphStyleUnderline | kGlyphStyleShadow;
    record->lineEntry[1] = kEntrySpace;
    setUnderlineMetrics(record, TextRuleSettings{}, pt(4), kFixedOne);
    ShapeHandle outline = nullptr;
    EXPECT_EQ(glyphOutlineShape(record, &outline), 0);
    EXPECT_FALSE(outline);

    ShapeHandle s = shapeOf(kGlyphShapeAll);
    ASSERT_TRUE(s);
    // The 1-point rule 4 long, and its shadow offset by half its thickness joined to it.
    EXPECT_NEAR(areaOf(s), 4 + 4 - 3.5 * 0.5, 1e-3);
    disposeHandleRef(&s);
    s = shapeOf(kGlyphShapeUnderlineShadow);
    EXPECT_NEAR(areaOf(s), 4 - 3.5 * 0.5, 1e-3);
    disposeHandleRef(&s);
    ShapeHandle rule = underlineShape(record);
    const Bounds b = boundsOf(rule);
    EXPECT_NEAR(b.top, 1.0, 1e-3);
    EXPECT_NEAR(b.bottom, 2.0, 1e-3);
    disposeHandleRef(&rule);
}

TEST_F(GlyphRecordTest, StrikeWithSecondRuleJoinsTheGlyph) {
    record->charCode = 1;
    record->style = kGlyphStyleStrike;
    TextRuleSettings rules;
    rules.underlineFlags = 0;
    rules.strikePosition = pt(0.8), rules.strikeThickness = pt(0.1);
    rules.strikePosition2 = pt(0.2), rules.strikeThickness2 = pt(0.1);
    setStrikeMetrics(record, rules, pt(5), kFixedOne);
    ShapeHandle rules2 = strikeShape(record);
    EXPECT_NEAR(areaOf(rules2), 2 * 5 * 0.75, 1e-3);
    disposeHandleRef(&rules2);
    // Both rules lie within the glyph's box (7.5 x 0.8 = 6 and 1.5 above the baseline).
    ShapeHandle s = shapeOf(kGlyphShapeOutline | kGlyphShapeStrike);
    EXPECT_NEAR(areaOf(s), 35, 1e-3);
    disposeHandleRef(&s);
    s = shapeOf(kGlyphShapeStrike);
    EXPECT_NEAR(areaOf(s), 7.5, 1e-3);
    disposeHandleRef(&s);
}

TEST_F(GlyphRecordTest, AnchoredShapeIsCopied) {
    record->anchoredShape = newRectShape({pt(0), pt(0), pt(20), pt(30)});
    record->style = kGlyphStyleShadow;
    translationMatrix(pt(5), pt(5), &record->placement);
    ShapeHandle s = shapeOf(kGlyphShapeOutline | kGlyphShapeShadow);
    ASSERT_TRUE(s);
    EXPECT_NE(s, record->anchoredShape);
    EXPECT_NEAR(areaOf(s), 600, 1e-3);
    EXPECT_NEAR(boundsOf(s).left, 5, 1e-3);
    disposeHandleRef(&s);
    ShapeHandle copy = anchoredShapeCopy(record);
    EXPECT_TRUE(shapesEqual(copy, record->anchoredShape));
    disposeHandleRef(&copy);
}

TEST_F(GlyphRecordTest, RequestsAndFontsThatGiveNothing) {
    record->charCode = 1;
    for (int16_t flags : {int16_t(0), int16_t(32), int16_t(-1)}) {
        SCOPED_TRACE(flags);
        ShapeHandle given = newEmptyShape();
        ShapeHandle s = given;
        EXPECT_EQ(glyphRecordShape(record, &s, flags), paramErr);
        EXPECT_FALSE(s);
        disposeHandleRef(&given);
    }
    EXPECT_TRUE(glyphInFont(record));
    record->charCode = 3;
    EXPECT_FALSE(glyphInFont(record));

    ShapeHandle empty = glyphOutlineFor(2, {7, 0, pt(12)});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(isEmptyShape(empty));
    disposeHandleRef(&empty);
    EXPECT_FALSE(glyphOutlineFor(1, {8, 0, pt(12)}));
    ShapeHandle box = glyphOutlineFor(1, {7, 0, pt(20)});
    EXPECT_NEAR(areaOf(box), 10 * 14, 1e-3);
    disposeHandleRef(&box);

    // Without a source there are no fonts.
    ScopedGlyphOutlineSource none(nullptr);
    ShapeHandle s = nullptr;
    EXPECT_EQ(glyphRecordShape(record, &s, kGlyphShapeOutline), 0);
    EXPECT_FALSE(s);
    EXPECT_FALSE(glyphInFont(record));
}

}  // namespace
