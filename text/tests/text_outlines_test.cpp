/*
 * Checks the shapes made from laid-out text by measuring them and comparing area and bounds with
 * FreeType's outline of the same glyphs. The fixture lays out a box with known offsets and, for
 * the text-to-box command, links it to a spread that receives the new box. The tests go from one
 * glyph record through the placement and outline calls to the whole command, which reads the
 * story's selection and reports through the alert log. Text styles are set before the line is
 * added, and the selection is stored before the command runs. Alerts, the current item and the
 * undo history are shared state that TearDown clears.
 */
#include "text/text_outlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/path_conversion.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "items/current_item.h"
#include "items/item_anchoring.h"
#include "items/item_geometry.h"
#include "items/item_queries.h"
#include "items/item_stories.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "text/composition/character_widths.h"
#include "text/tests/text_line_fixture.h"
#include "text/text_to_box.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"
#include "undo/undo_stack.h"

namespace {

// Fixed counts 65536ths of a point, so 98304 reads as 1.5.
double pointsOf(Fixed v) { return v / 65536.0; }

// The area and bounds a path covers under its fill rule, from its elements flattened into
// chords and cut into thin rows: the oracle of the outlines, read from FreeType's outline
// of the glyph (through the font registry, non-zero winding) or from a shape turned into
// a path (even-odd).
struct PathMeasure {
    double area = 0;
    // The bounds start inside out, so the first point replaces all four. A path without points
    // keeps them that way, with an area of 0.
    double top = 1e300, left = 1e300, bottom = -1e300, right = -1e300;
};
// The direction from a to b matters: it gives the sign of the winding.
struct Chord {
    PathPoint a, b;
};
// Adds up, row by row, the widths between crossings that count as filled, times the row height. A
// square of 10 by 10 gives 2000 rows of 10 * 0.005 each, which makes 100.
double filledArea(const std::vector<Chord>& chords, double top, double bottom, bool nonZero) {
    constexpr double kRow = 0.005;
    double area = 0;
    std::vector<std::pair<double, int>> crossings;
    // Each row is sampled at its middle, which balances the error on slanted edges.
    for (double y = top + kRow / 2; y < bottom; y += kRow) {
        crossings.clear();
        for (const Chord& c : chords) {
            // An end exactly on the row counts as above it, so a contour passing through a shared
            // corner is counted once, not twice. Horizontal chords are skipped as well, which
            // keeps the division below from dividing by zero.
            if ((c.a.y <= y) == (c.b.y <= y)) continue;
            const double x = c.a.x + (y - c.a.y) * (c.b.x - c.a.x) / (c.b.y - c.a.y);
            crossings.push_back({x, c.b.y > c.a.y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            // Between crossings i and i + 1, even-odd fills when i is even. Two overlapping
            // contours of the same direction wind 1, 2, 1, so non-zero fills the overlap where
            // even-odd would leave a hole.
            const bool inside = nonZero ? winding != 0 : (i % 2) == 0;
            if (inside) area += (crossings[i + 1].first - crossings[i].first) * kRow;
        }
    }
    return area;
}
// Follows the path with a current point and the start of the open contour, turns every element
// into chords, and widens the bounds with each chord's end.
PathMeasure measurePath(PathObject& path, bool nonZero) {
    PathElementList list;
    int32_t count = 0;
    path.getElements(&list, &count);
    PathMeasure m;
    std::vector<Chord> chords;
    PathPoint start{0, 0}, at{0, 0};
    std::vector<PathPoint> curve;
    auto chord = [&](PathPoint to) {
        chords.push_back({at, to});
        m.left = std::min(m.left, to.x), m.right = std::max(m.right, to.x);
        m.top = std::min(m.top, to.y), m.bottom = std::max(m.bottom, to.y);
        at = to;
    };
    bool open = false;
    for (const PathElement& e : list.elements) {
        const PathPoint p{e.x, e.y};
        if (e.kind & kPathStart) {
            // A new start closes the contour before it. Without the closing chord a row could meet
            // an odd number of crossings and fill the wrong spans.
            if (open) chord(start);
            start = at = p;
            // The current point is already p, so this chord has no length. It only brings the
            // start into the bounds, and the area sum skips it as horizontal.
            chord(p);
            open = true;
        } else if (e.kind & kPathLine) {
            chord(p);
        } else if (e.kind & kPathCurve) {
            // A curve arrives as three elements, two control points and the end, so nothing is
            // drawn until all three are collected.
            curve.push_back(p);
            if (curve.size() == 3) {
                // chord() moves the current point at every step, so the curve's own start has to
                // be kept aside.
                const PathPoint s = at;
                // The cubic is cut into 64 chords, and at i = 64 it lands exactly on its end. The
                // bounds thus come from points on the curve, not from control points that may lie
                // outside it.
                for (int i = 1; i <= 64; ++i) {
                    const double t = i / 64.0, u = 1 - t;
                    chord({u * u * u * s.x + 3 * u * u * t * curve[0].x + 3 * u * t * t * curve[1].x + t * t * t * curve[2].x,
                           u * u * u * s.y + 3 * u * u * t * curve[0].y + 3 * u * t * t * curve[1].y + t * t * t * curve[2].y});
                }
                curve.clear();
            }
        }
    }
    // No start follows the last contour, so it is closed here.
    if (open) chord(start);
    if (!chords.empty()) m.area = filledArea(chords, m.top, m.bottom, nonZero);
    return m;
}
// A null or empty shape measures as nothing. The path made for measuring is disposed of here,
// while the shape stays with the caller.
PathMeasure measureShape(ShapeHandle s) {
    PathObject* path = s && !isEmptyShape(s) ? shapeToRegion(&s) : nullptr;
    if (!path) return {};
    PathMeasure m = measurePath(*path, false);
    ShapeDispose(path);
    return m;
}

class TextOutlinesTest : public TextLineFixture {
protected:
    // The shared state is emptied first, while the spread and the base fixture's objects still
    // exist, so the current item does not go on pointing at a box that is gone.
    void TearDown() override {
        AlertLogClear();
        clearUndoAndHistory();
        storeCurrentItem(nullptr);
        spread.reset();
        TextLineFixture::TearDown();
    }
    // FreeType's outline of the glyph of DejaVu Sans at the size with its origin at (x, y).
    PathMeasure faceOutline(uint16_t glyph, double size, double x, double y, int32_t style = 0) {
        const FontSpec face{sans, style, fontSize, fontSize};
        registry::FontObject* object = fontService().acquireFontObject(face);
        EXPECT_NE(object, nullptr);
        PathObject path;
        if (object) {
            // The outline is held in font units. With an em of 2048 units, 24 pt gives a scale of
            // 24 / 2048, whatever size the face was acquired at.
            const double scale = size / object->unitsPerEm();
            object->appendGlyphOutline(glyph, x, y, scale, scale, &path);
            // The release names the same face as the acquire, and only an object that was really
            // acquired is released.
            fontService().releaseFontObject(face);
        }
        return measurePath(path, true);
    }
    // Applies a style and reads it back at the first character. A failed assertion ends only this
    // helper, not the test that called it.
    void setStyle(int32_t from, int32_t to, uint16_t style) {
        ASSERT_EQ(story->applyCharacterAttribute(from, to, kCharacterStyleFlags, style, nullptr, 0), 0);
        StyleCharacterAttributes a{};
        ASSERT_TRUE(StoryFontStatus(story, 0).characterFormatAt(from, &a));
        ASSERT_EQ(a.typeStyle, style);
    }
    // Puts the box on a spread of the document (the spread does not own it).
    void onSpread() {
        spread = std::make_unique<SpreadRecord>(box->documentId);
        box->spreadLink = spread.get();
    }
    // "ab" underlined at 24 pt in a box at (100, 100) on a spread.
    void underlinedPairOnSpread() {
        makeBox(u"ab", 100, 100, 300, 100, 24);
        setStyle(0, 2, uint16_t(kGlyphStyleUnderline));
        addLine(0, 2, 0);
        onSpread();
    }
    std::unique_ptr<SpreadRecord> spread;
};

TEST_F(TextOutlinesTest, GlyphShapesMatchTheFaceOutlines) {
    makeBox(u"Hog&", 72, 90, 300, 100, 24);
    addLine(0, 4, 10, 6);
    // The baseline is the box top 90, the line's offset 10 and the type size 24, which makes 124.
    // The first glyph starts 6 in from the left edge, at 78.
    const double baselineY = 90 + 10 + 24, startX = 72 + 6;
    Fixed pen = 0;
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        GlyphRecord storage{};
        GlyphRecord* r = glyphRecordForCharacter(&storage, box.get(), i);
        // The record is filled in the caller's storage and handed back, so there is nothing to
        // delete.
        ASSERT_EQ(r, &storage);
        // charCode holds the glyph's index in the font, not the character from the text.
        EXPECT_EQ(+r->charCode, box->lines.glyphId(i));
        EXPECT_EQ(+r->font, sans);
        EXPECT_EQ(+r->hSize, points(24));
        EXPECT_NEAR(pointsOf(r->origin.h), startX + pointsOf(pen), 1e-3);
        EXPECT_NEAR(pointsOf(r->origin.v), baselineY, 1e-3);
        EXPECT_TRUE(glyphInFont(r));

        ShapeHandle s = nullptr;
        ASSERT_EQ(glyphRecordShape(r, &s, kGlyphShapeAll), 0);
        ASSERT_TRUE(s);
        const PathMeasure got = measureShape(s);
        const PathMeasure want = faceOutline(r->charCode, 24, startX + pointsOf(pen), baselineY);
        // Two empty outlines would agree with each other, so the reference must show real ink
        // first.
        EXPECT_GT(want.area, 10);
        EXPECT_NEAR(got.area, want.area, want.area * 0.005);
        EXPECT_NEAR(got.left, want.left, 0.05);
        EXPECT_NEAR(got.right, want.right, 0.05);
        EXPECT_NEAR(got.top, want.top, 0.05);
        EXPECT_NEAR(got.bottom, want.bottom, 0.05);
        disposeHandleRef(&s);
        // The next glyph is expected at the sum of the advances before it.
        pen += box->lines.metricAt(i)->advance;
    }
}

// On a text path the glyphs turn with it: along a line running down the page each glyph
// is the face's outline turned a quarter clockwise, its baseline on the line and its
// distance along the line its place in the text line.
TEST_F(TextOutlinesTest, GlyphsOnATextPathStandAlongThePath) {
    makeBox(u"Hog", 72, 90, 300, 100, 24);
    addLine(0, 3, 10, 6);
    // Only the selector bits change; the other bits of the shape code stay as they were.
    box->shapeCode = uint16_t((box->shapeCode & ~kShapeSelectorMask) | 1);
    const double pathH = 200, pathTop = 100;
    // Points are given as vertical, then horizontal. This makes a line straight down the page at
    // 200, from 100 to 500.
    setItemAnchorPoints(*box, {points(pathTop), points(pathH)}, {points(pathTop + 400), points(pathH)});
    FixedRect bounds;
    itemBounds(*box, &bounds);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        GlyphRecord storage{};
        GlyphRecord* r = glyphRecordForCharacter(&storage, box.get(), i);
        ASSERT_EQ(r, &storage);
        ShapeHandle s = nullptr;
        ASSERT_EQ(glyphRecordShape(r, &s, kGlyphShapeAll), 0);
        ASSERT_TRUE(s);
        const PathMeasure got = measureShape(s);
        const double originH = pointsOf(r->origin.h), originV = pointsOf(r->origin.v);
        // The record's origin is still the one in the unturned text line; only the shape is
        // turned. The reference is measured there and turned by hand in the checks below.
        const PathMeasure face = faceOutline(r->charCode, 24, originH, originV);
        EXPECT_NEAR(got.area, face.area, face.area * 0.005);
        // Along the path: x from the box's left; across it: below the baseline is to the left.
        EXPECT_NEAR(got.top, pathTop + face.left - pointsOf(bounds.left), 0.05);
        // A right edge 30 pt from the box's left comes to 100 + 30 = 130 down the page. Across the
        // path, ink 17 above the baseline reaches 200 + 17 = 217, and a tail 5 below it reaches
        // 195, so the face's bottom gives the left edge and its top the right one.
        EXPECT_NEAR(got.bottom, pathTop + face.right - pointsOf(bounds.left), 0.05);
        EXPECT_NEAR(got.left, pathH - (face.bottom - originV), 0.05);
        EXPECT_NEAR(got.right, pathH - (face.top - originV), 0.05);
        disposeHandleRef(&s);
        // The outline handed to modules and text-to-box stands there too, asked or not.
        for (bool transform : {false, true}) {
            ShapeHandle outline = nullptr;
            FixedMatrix m;
            int16_t code = -1;
            ASSERT_EQ(characterOutline(box.get(), i, transform, 0, 0, &outline, &m, nullptr, &code), 0);
            ASSERT_TRUE(outline);
            // The outline comes with a matrix that places it, and only the two together can be
            // compared with the record's shape.
            transformShape(outline, &m);
            const PathMeasure placed = measureShape(outline);
            EXPECT_NEAR(placed.top, got.top, 0.05);
            EXPECT_NEAR(placed.left, got.left, 0.05);
            EXPECT_NEAR(placed.area, got.area, got.area * 0.005);
            disposeHandleRef(&outline);
        }
    }
}

TEST_F(TextOutlinesTest, ANewRecordTakesTheDefaultCharacterStyle) {
    GlyphRecord* r = newGlyphRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_GT(+r->font, 0);
    EXPECT_GT(+r->hSize, kFixedOne);
    EXPECT_EQ(+r->hSize, r->vSize);
    EXPECT_EQ(+r->charCode, 0);
    EXPECT_EQ(+r->glyphMatrix.kind, kMatrixIdentity);
    // A record from newGlyphRecord has to be deleted, unlike those the other tests keep on the
    // stack.
    deleteGlyphRecord(r);
}

TEST_F(TextOutlinesTest, RulesOfUnderlinedWords) {
    makeBox(u"ab cd", 0, 0, 300, 100, 12);
    // "ab" gets the word underline and the space with "cd" the plain one, so the two styles meet
    // at the space.
    setStyle(0, 2, uint16_t(kGlyphStyleWordUnderline));
    setStyle(2, 5, uint16_t(kGlyphStyleUnderline));
    addLine(0, 5, 0);
    struct Case {
        int32_t index;
        bool underline;
        bool composedLength;  // the rule runs on into the next character
        const char* why;
    };
    const Case cases[] = {
        {0, true, true, "word underline joins the next letter"},
        {1, true, false, "and stops before a space"},
        {2, true, true, "underline runs over the space"},
        {4, true, false, "the last character takes its own advance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GlyphRecord r{};
        ASSERT_TRUE(glyphRecordForCharacter(&r, box.get(), c.index));
        EXPECT_EQ(+r.underlineThickness > 0, c.underline);
        // Automatic rules at 12 pt: 0.8 raised to 1.0, the top 1.0 below the baseline.
        EXPECT_EQ(+r.underlineThickness, kFixedOne);
        EXPECT_EQ(+r.underlineTop, kFixedOne);
        // Only where the rule runs on must its length equal the advance. For the other cases it is
        // merely checked to be above zero.
        if (c.composedLength) { EXPECT_EQ(+r.underlineLength, box->lines.metricAt(c.index)->advance); }
        EXPECT_GT(+r.underlineLength, 0);
        EXPECT_EQ(+r.strikeThickness, 0);
    }
    // The space has no outline, only its rule.
    GlyphRecord space{};
    ASSERT_TRUE(glyphRecordForCharacter(&space, box.get(), 2));
    ShapeHandle s = nullptr;
    glyphRecordShape(&space, &s, kGlyphShapeOutline | kGlyphShapeUnderline);
    // The rule is 1 pt thick, so its area equals its length.
    EXPECT_NEAR(measureShape(s).area, pointsOf(space.underlineLength), 1e-3);
    disposeHandleRef(&s);
}

TEST_F(TextOutlinesTest, PlacementAndItsErrors) {
    makeBox(u"Hi", 50, 60, 200, 100, 12);
    addLine(0, 2, 0, 4);
    Fixed origin[2] = {0, 0}, height = 0;
    EXPECT_EQ(characterPlacement(box.get(), 1, origin, &height), 0);
    // The first value is vertical: box top 60 plus the size 12 gives 72. The second is horizontal,
    // from the left edge 50, the line's start 4 and the advance of "H".
    EXPECT_EQ(origin[0], points(60 + 12));
    EXPECT_EQ(origin[1], points(50 + 4) + box->lines.metricAt(0)->advance);
    // The line height is 15 for 12 pt type, the same ratio as the 30 for 24 pt used further down.
    EXPECT_EQ(height, points(15));

    struct Case {
        TextBoxItem* box;
        int32_t index;
        int32_t code;
    };
    // A box with no text laid out in it is answered like no box at all.
    TextBoxItem bare;
    const Case cases[] = {{nullptr, 0, kApiNoObject}, {&bare, 0, kApiNoObject}, {box.get(), 2, kApiOutOfRange},
                          {box.get(), -1, kApiOutOfRange}};
    for (const Case& c : cases) {
        EXPECT_EQ(characterPlacement(c.box, c.index, origin, nullptr), c.code);
        // The code is both returned and kept as the last error, and callers may read either.
        EXPECT_EQ(lastErrorCode(), c.code);
    }

    Fixed at[2] = {0, 0};
    // The request carries the address for the origin, while the height is the return value. A
    // position outside the text returns 0.
    const CharacterPositionRequest request{box.get(), 1, at};
    EXPECT_EQ(characterAtTextPosition(&request), points(15));
    EXPECT_EQ(at[1], points(50 + 4) + box->lines.metricAt(0)->advance);
    const CharacterPositionRequest outside{box.get(), 9, nullptr};
    EXPECT_EQ(characterAtTextPosition(&outside), 0);
}

TEST_F(TextOutlinesTest, CharacterOutlineAndItsCodes) {
    makeBox(u"Ax", 10, 20, 200, 100, 20);
    setStyle(1, 2, uint16_t(kGlyphStyleUnderline));
    addLine(0, 2, 0);
    ShapeHandle s = nullptr;
    FixedMatrix m;
    uint16_t glyph = 0;
    int16_t code = -1;
    ASSERT_EQ(characterOutline(box.get(), 0, false, 0, 0, &s, &m, &glyph, &code), 0);
    EXPECT_EQ(code, kOutlineDone);
    EXPECT_EQ(glyph, box->lines.glyphId(0));
    // The matrix only moves: across to the box's left edge at 10, and down to the baseline at 20 +
    // 20 = 40. The size is already in the outline, so the scale stays 1.
    EXPECT_EQ(Fixed(m.tx), points(10));
    EXPECT_EQ(Fixed(m.ty), points(40));
    EXPECT_EQ(Fixed(m.a), kFixedOne);
    // The outline is at the size, with its origin at (0, 0).
    EXPECT_NEAR(measureShape(s).area, faceOutline(glyph, 20, 0, 0).area, faceOutline(glyph, 20, 0, 0).area * 0.005);
    disposeHandleRef(&s);

    // The call itself succeeds and still gives a shape. The code alone tells that the outline does
    // not show the underline.
    ASSERT_EQ(characterOutline(box.get(), 1, false, 0, 0, &s, &m, &glyph, &code), 0);
    EXPECT_EQ(code, kOutlineEffectsLost);
    disposeHandleRef(&s);

    // By text position, for the current item.
    uint16_t text = 0;
    // Without an item argument the call works on the current item, so this must be set first.
    storeCurrentItem(box.get());
    EXPECT_EQ(characterOutlineAtPosition(1, false, 0, 0, &s, &m, &text, nullptr), kOutlineEffectsLost);
    // This variant gives the character from the text, where the call above gives the glyph index.
    EXPECT_EQ(text, u'x');
    EXPECT_EQ(lastErrorCode(), kOutlineEffectsLost);
    disposeHandleRef(&s);
    EXPECT_EQ(characterOutlineAtPosition(7, false, 0, 0, &s, &m, &text, nullptr), kApiNoObject);
    EXPECT_FALSE(s);
    storeCurrentItem(nullptr);
    EXPECT_EQ(characterOutlineAtPosition(0, false, 0, 0, &s, &m, &text, nullptr), kApiNoCurrentItem);
    TextBoxItem bare;
    // An item passed in but holding no text gets the same code as having no current item.
    EXPECT_EQ(characterOutlineAtPosition(0, false, 0, 0, &s, &m, &text, &bare), kApiNoCurrentItem);
}

// ---- The text-to-box command

TEST_F(TextOutlinesTest, TextToBoxMakesAPictureBoxOfTheGlyphs) {
    makeBox(u"Hog", 100, 100, 300, 100, 24);
    addLine(0, 3, 0);
    onSpread();
    // The command converts what is selected in the story, not the whole box.
    story->buffer()->storeSelection(0, 3);
    const FixedRect page{0, 0, points(792), points(612)};
    double want = 0;
    // The glyphs do not overlap, so their areas add up. Position does not change an area, so each
    // is measured at the origin.
    for (int32_t i = 0; i < 3; ++i) want += faceOutline(box->lines.glyphId(i), 24, 0, 0).area;

    ItemObject* made = textToBox({box.get(), 0, 0, &page});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kItemPictureBox);
    // The new box becomes the current item and the first item on the spread; anchored mode, tested
    // further down, does not make it current.
    EXPECT_EQ(currentItem(), made);
    EXPECT_EQ(spread->firstItem, made);
    ShapeHandle outline = itemShapeHandle(*made);
    ASSERT_TRUE(outline);
    const PathMeasure got = measureShape(outline);
    EXPECT_NEAR(got.area, want, want * 0.005);
    // One line height (30 pt) below the text's baseline at 124.
    PathMeasure glyphs;
    Fixed pen = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const PathMeasure g = faceOutline(box->lines.glyphId(i), 24, 100 + pointsOf(pen), 124 + 30);
        glyphs.left = std::min(glyphs.left, g.left), glyphs.right = std::max(glyphs.right, g.right);
        // The union of the glyphs' bounds is what the single picture box should cover.
        glyphs.top = std::min(glyphs.top, g.top), glyphs.bottom = std::max(glyphs.bottom, g.bottom);
        pen += box->lines.metricAt(i)->advance;
    }
    EXPECT_NEAR(got.left, glyphs.left, 0.05);
    EXPECT_NEAR(got.right, glyphs.right, 0.05);
    EXPECT_NEAR(got.top, glyphs.top, 0.05);
    EXPECT_NEAR(got.bottom, glyphs.bottom, 0.05);
    // Plain text loses nothing in the conversion, so no question is asked.
    EXPECT_TRUE(AlertLog().empty());
}

TEST_F(TextOutlinesTest, TextToBoxRefusals) {
    // The positions are a 0, b 1, spaces 2 and 3, the return 4, then c and d on the second line at
    // 5 and 6. The selection from 1 to 6 thus takes in the break.
    makeBox(u"ab  \rcd", 100, 100, 300, 100, 24);
    addLine(0, 5, 0);
    addLine(5, 7, 30);
    onSpread();
    const FixedRect page{0, 0, points(792), points(612)};
    const FixedRect narrow{0, 0, points(792), points(10)};
    struct Case {
        int32_t from, to;
        const FixedRect* page;
        uint8_t anchored;
        int16_t anchorNumber;
        int32_t message;
        const char* why;
    };
    const Case cases[] = {
        {2, 4, &page, 0, 0, kMessageNothingToConvert, "only spaces"},
        {1, 1, &page, 0, 0, kMessageNothingToConvert, "an empty selection"},
        {1, 6, &page, 0, 0, kMessageSelectionSpansLines, "across a line break"},
        {0, 2, &narrow, 0, 0, kMessageNothingToConvert, "wider than the page"},
        {0, 2, &page, 1, 3, kMessageAnchoredNotPossible, "an anchored box cannot anchor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlertLogClear();
        story->buffer()->storeSelection(c.from, c.to);
        // A number other than 0 marks the text box itself as anchored, which rules out anchoring
        // the result in it.
        box->anchorNumber = c.anchorNumber;
        EXPECT_EQ(textToBox({box.get(), 0, c.anchored, c.page}), nullptr);
        // Each refusal gives exactly one message and leaves the spread without a new item.
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].message, c.message);
        EXPECT_EQ(spread->firstItem, nullptr);
    }
    box->anchorNumber = 0;
}

TEST_F(TextOutlinesTest, TextToBoxKeepsTheResultOnThePage) {
    // From 560, four letters at 24 pt would run past the page's right edge at 612, so the result
    // has to be moved left.
    makeBox(u"Wide", 560, 100, 300, 100, 24);
    addLine(0, 4, 0);
    onSpread();
    story->buffer()->storeSelection(0, 4);
    const FixedRect page{0, 0, points(792), points(612)};
    ItemObject* made = textToBox({box.get(), 0, 0, &page});
    ASSERT_NE(made, nullptr);
    const PathMeasure got = measureShape(itemShapeHandle(*made));
    EXPECT_LE(got.right, 612 + 0.01);
    // The lower limit shows that the box is moved only as far as needed and ends against the edge.
    EXPECT_GT(got.right, 611);
}

// Three characters lose their underline, yet the alert log holds one entry for the whole
// conversion.
TEST_F(TextOutlinesTest, TextToBoxAsksOnceAboutLostEffects) {
    makeBox(u"abc", 100, 100, 300, 100, 24);
    setStyle(0, 3, uint16_t(kGlyphStyleUnderline));
    addLine(0, 3, 0);
    onSpread();
    const FixedRect page{0, 0, points(792), points(612)};
    // Cancel comes first because it expects an empty spread; after the other answer the spread
    // holds the new box.
    for (int16_t answer : {kAlertEffectsLostCancel, int16_t(1)}) {
        SCOPED_TRACE(answer);
        AlertLogClear();
        AlertSetResponder([answer](const AlertRecord&) { return answer; });
        story->buffer()->storeSelection(0, 3);
        ItemObject* made = textToBox({box.get(), 0, 0, &page});
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].alertId, kAlertEffectsLost);
        EXPECT_EQ(AlertLog()[0].message, kMessageEffectsLost);
        if (answer == kAlertEffectsLostCancel) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(spread->firstItem, nullptr);
        } else {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(spread->firstItem, made);
        }
    }
}

}  // namespace

namespace {

// A module that supplies a 10-point square for every character it is asked about.
int32_t squareOutline(void* block) {
    auto* b = static_cast<CharacterOutlineHookBlock*>(block);
    EXPECT_EQ(b->hook, kHookCharacterOutline);
    EXPECT_NE(ObjectFromRef(b->attributes), nullptr);
    // The square starts at the character's origin and hangs below the baseline, where a letter
    // would rise above it. That is why the test finds its top on the baseline itself.
    b->shape = newRectShape({0, 0, 10 * kFixedOne, 10 * kFixedOne});
    return 0;
}

TEST_F(TextOutlinesTest, AModuleSuppliesTheOutlinesTheProgramCannotMake) {
    // Underlined text would bring up the question about lost effects, so the empty alert log shows
    // that the module's shapes were used.
    underlinedPairOnSpread();
    story->buffer()->storeSelection(0, 2);
    ASSERT_EQ(registerHookHandler(kHookCharacterOutline, squareOutline, kHookModeInTurn, kHookPriorityFirst, nullptr),
              0);
    const FixedRect page{0, 0, points(792), points(612)};
    ItemObject* made = textToBox({box.get(), 0, 0, &page});
    ASSERT_NE(made, nullptr);
    // No question: the module's outlines show everything. Two squares, at each
    // character's origin one line (30 pt) down.
    EXPECT_TRUE(AlertLog().empty());
    const PathMeasure got = measureShape(itemShapeHandle(*made));
    // Two squares of 100 each make 200, provided they do not overlap: the first advance is wider
    // than 10 pt.
    EXPECT_NEAR(got.area, 200, 0.1);
    EXPECT_NEAR(got.left, 100, 1e-3);
    EXPECT_NEAR(got.top, 124 + 30, 1e-3);
    EXPECT_NEAR(got.right, 100 + pointsOf(box->lines.metricAt(0)->advance) + 10, 1e-3);
}

}  // namespace

namespace {

struct AnchorCall {
    ItemObject* box = nullptr;
    int32_t position = 0;
    int16_t number = 0;
};
// The inserter is a plain function with nowhere to keep data, so its last call is recorded in a
// global.
AnchorCall lastAnchor;
void recordAnchor(ItemObject* box, int32_t position, int16_t number) { lastAnchor = {box, position, number}; }

TEST_F(TextOutlinesTest, AnchoredModeAnchorsTheBoxWhereTheCharactersStood) {
    makeBox(u"xHo", 100, 100, 300, 100, 24);
    addLine(0, 3, 0);
    onSpread();
    story->buffer()->storeSelection(1, 3);
    lastAnchor = {};
    // The recorder takes the place of the real insertion, so this test sees the arguments while
    // the text stays as it was.
    setAnchorCharacterInserter(recordAnchor);
    const FixedRect page{0, 0, points(792), points(612)};
    ItemObject* made = textToBox({box.get(), 0, 1, &page});
    // Put back before the first assertion, so that even a failing test leaves the normal insertion
    // in place for the next one.
    setAnchorCharacterInserter(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->anchorNumber, 0);
    EXPECT_EQ(box->anchoredCount, 1);
    EXPECT_EQ(lastAnchor.box, box.get());
    EXPECT_EQ(lastAnchor.position, -1);  // at the selection, which it replaces
    EXPECT_EQ(lastAnchor.number, made->anchorNumber);
    // In anchored mode the new box belongs to the text and does not become the current item.
    EXPECT_NE(currentItem(), made);
    // No line height down; the left edge at the first character's origin.
    const Fixed firstX = points(100) + box->lines.metricAt(0)->advance;
    const PathMeasure got = measureShape(itemShapeHandle(*made));
    // The ink itself begins at the first character's origin, without the small gap a letter
    // normally has on its left.
    EXPECT_NEAR(got.left, pointsOf(firstX), 1e-3);
    const PathMeasure h = faceOutline(box->lines.glyphId(1), 24, pointsOf(firstX), 124);
    EXPECT_NEAR(got.top, h.top, 0.05);
}

TEST_F(TextOutlinesTest, AnchoredModePutsTheAnchorInPlaceOfTheCharacters) {
    makeBox(u"xHo", 100, 100, 300, 100, 24);
    addLine(0, 3, 0);
    onSpread();
    story->buffer()->storeSelection(1, 3);
    const FixedRect page{0, 0, points(792), points(612)};
    ItemObject* made = textToBox({box.get(), 0, 1, &page});
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->anchorNumber, 0);
    // "xHo" with "Ho" selected becomes "x" and one anchor character, so two characters remain and
    // the selection is an empty one behind the anchor.
    ASSERT_EQ(story->characterCount(), 2);
    EXPECT_EQ(story->characterAt(0), u'x');
    EXPECT_EQ(anchorNumberAt(story, 1), made->anchorNumber);
    EXPECT_EQ(story->selectionStart(), 2);
    EXPECT_EQ(story->selectionEnd(), 2);
}

}  // namespace

namespace {

int16_t moduleAnswer = 0;
int32_t answeringModule(void* block) {
    // The module sets only an answer and supplies no shape.
    static_cast<CharacterOutlineHookBlock*>(block)->answer = moduleAnswer;
    return 0;
}

TEST_F(TextOutlinesTest, AModuleAnswerCanStopTheConversion) {
    underlinedPairOnSpread();
    ASSERT_EQ(registerHookHandler(kHookCharacterOutline, answeringModule, kHookModeInTurn, kHookPriorityFirst, nullptr),
              0);
    const FixedRect page{0, 0, points(792), points(612)};
    struct Case {
        int16_t answer;
        int32_t message;
    };
    // The two named answers each have their own message. The plain 7 ends in the message for a
    // missing outline too.
    for (const Case& c : {Case{kOutlineStopNothing, kMessageNothingToConvert}, Case{kOutlineStopNoOutline, kMessageNoOutline},
                          Case{7, kMessageNoOutline}}) {
        SCOPED_TRACE(c.answer);
        AlertLogClear();
        moduleAnswer = c.answer;
        story->buffer()->storeSelection(0, 2);
        EXPECT_EQ(textToBox({box.get(), 0, 0, &page}), nullptr);
        // The text is underlined, but a stopped conversion shows only its reason and does not also
        // ask about lost effects.
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].message, c.message);
        EXPECT_EQ(spread->firstItem, nullptr);
    }
}

}  // namespace

namespace {

TEST_F(TextOutlinesTest, ThePageIsTheOneUnderTheBoxsLeftEdge) {
    // The left edge at 700 lies between 612 and 1224, so the box stands on the second of the two
    // pages.
    makeBox(u"Hog", 700, 100, 300, 100, 24);
    addLine(0, 3, 0);
    onSpread();
    // Two pages of the layout's width side by side.
    documentTable().documentAtIndex(document_.index())->settings.pageWidth = points(612);
    ASSERT_TRUE(setSpreadPages(*spread, 2, 0, points(612)));
    FixedRect page;
    ASSERT_TRUE(pageRectOfItem(box.get(), &page));
    EXPECT_EQ(page.left, points(612));
    EXPECT_EQ(page.right, points(1224));
    EXPECT_EQ(page.top, 0);
    EXPECT_GT(page.bottom, points(100));
    // Without a spread there is no page to find. The link is put back afterwards because the
    // command below needs it.
    box->spreadLink = nullptr;
    EXPECT_FALSE(pageRectOfItem(box.get(), &page));
    box->spreadLink = spread.get();

    story->buffer()->storeSelection(0, 3);
    // No page is passed, so the command has to find it from the box.
    ItemObject* made = textToBox({box.get(), 0, 0, nullptr});
    ASSERT_NE(made, nullptr);
    // Held to the first page, the result would have been pushed left of 612; staying at 700 shows
    // that the second page was used.
    EXPECT_GE(measureShape(itemShapeHandle(*made)).left, 700 - 0.01);
}

}  // namespace
