// Positions under points of boxes composed in DejaVu Sans, checked against the font's own
// advances; the ends of units around a position; places along text paths.
#include "text/editing/text_positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_property_tables.h"
#include "items/item_runaround.h"
#include "items/property_record_access.h"
#include "items/text_box_columns.h"
#include "items/text_wrap_region.h"
#include "document/layout_view.h"
#include "text/tests/text_positions_fixture.h"

namespace {


// A paragraph without stops takes the document's default stops, half an inch apart; the
// caret after each character past a tab stands where the tab puts the text.
TEST_F(TextPositions, TheCaretAfterATabStandsWhereTheTabPutsTheText) {
    ASSERT_NE(currentDocument(), nullptr);
    EXPECT_EQ(currentDocument()->defaultTabInterval, points(36)) << "a new document's interval";
    composeBox(u"ab\tcd", 300);
    const auto lines = textLines();
    ASSERT_EQ(lines.size(), 1u);
    const LineRecord* l = lines[0];
    const Fixed y = l->baseline - fontSize / 4;
    const Fixed tabEnd = l->left + points(36);
    ASSERT_LT(l->left + width('a') + width('b'), tabEnd);
    Fixed x = tabEnd;
    for (int32_t p : {3, 4}) {
        SCOPED_TRACE(p);
        const Fixed w = width(story->characterAt(p));
        EXPECT_EQ(hitAt(x + w / 4, y).position, p) << "the glyph stands after the tab";
        const TextPointHit after = hitAt(x + w * 3 / 4, y);
        EXPECT_EQ(after.position, p + 1);
        EXPECT_EQ(Fixed(after.caret.h), points(kLeft) + x + w);
        x += w;
    }
    // Another interval in the document moves the stop.
    currentDocument()->defaultTabInterval = points(72);
    composeChain();
    const Fixed c = width('c');
    EXPECT_EQ(Fixed(hitAt(l->left + points(72) + c * 3 / 4, y).caret.h), points(kLeft) + l->left + points(72) + c);
}

TEST_F(TextPositions, EachGlyphHalfGivesThePositionBeforeOrAfterIt) {
    composeBox(kParagraphs, 120);
    const auto lines = textLines();
    ASSERT_GE(lines.size(), 4u) << "the paragraphs wrap";
    for (const LineRecord* l : lines) {
        // The font's advances, summed apart from the composed items.
        Fixed x = l->left;
        const Fixed y = l->baseline - fontSize / 4;
        for (int32_t p = lineStart(l); p < lineEnd(l); ++p) {
            const uint16_t c = story->characterAt(p);
            if (c == 13) break;
            const Fixed w = width(c);
            if (w >= points(3)) {
                SCOPED_TRACE(p);
                EXPECT_EQ(hitAt(x + w / 4, y).position, p);
                const TextPointHit after = hitAt(x + w * 3 / 4, y);
                EXPECT_EQ(after.position, p + 1);
                if (p + 1 < lineEnd(l)) {
                    EXPECT_FALSE(after.atLineEnd);
                    EXPECT_EQ(Fixed(after.caret.h), points(kLeft) + x + w) << "the caret stands after the glyph";
                    EXPECT_EQ(Fixed(after.caret.v), points(kTop) + l->baseline);
                }
            }
            x += w;
        }
    }
}

TEST_F(TextPositions, PointsBesideLinesGiveTheirEnds) {
    composeBox(kParagraphs, 120);
    const auto lines = textLines();
    ASSERT_GE(lines.size(), 4u);
    const int32_t returnAt = int32_t(kParagraphs.find(u'\r'));
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineRecord* l = lines[i];
        SCOPED_TRACE(i);
        const Fixed y = l->baseline - fontSize / 4;
        const TextPointHit left = hitAt(-points(20), y);
        EXPECT_EQ(left.position, lineStart(l)) << "left of the box";
        EXPECT_FALSE(left.atLineEnd);
        const TextPointHit right = hitAt(points(119), y);
        if (lineEnd(l) == returnAt + 1) {
            EXPECT_EQ(right.position, returnAt) << "before the paragraph's end";
            EXPECT_FALSE(right.atLineEnd);
        } else if (i + 1 == lines.size()) {
            EXPECT_EQ(right.position, story->characterCount()) << "the story's last line";
            EXPECT_FALSE(right.atLineEnd);
        } else {
            EXPECT_EQ(right.position, lineEnd(l));
            EXPECT_TRUE(right.atLineEnd) << "the caret stays on the line it ends";
            EXPECT_EQ(Fixed(right.caret.v), points(kTop) + l->baseline);
        }
        EXPECT_EQ(right.lineIndex, int32_t(l - box->lines.lines.data()));
    }
    EXPECT_EQ(hitAt(points(1), -points(30)).position, 0) << "above the first line";
    EXPECT_EQ(hitAt(points(119), points(290)).position, story->characterCount()) << "below the last";
}

// A box not composed yet is composed when a point is asked of it.
TEST_F(TextPositions, ABoxWithoutLinesIsComposedWhenAsked) {
    makeBox(u"not composed", kLeft, kTop, 100, 50);
    TextPointHit hit;
    positionAtPoint(&view, box.get(), pixelAt(points(5), points(5)), &hit);
    EXPECT_GT(box->lines.lineCount(), 0);
    EXPECT_LT(hit.position, 3) << "a point near the first line's start";
}

TEST_F(TextPositions, HitTestKeepsTheLastBoxAndSetsTheCaretAffinity) {
    composeBox(kParagraphs, 120);
    const LineRecord* first = textLines().front();
    TextHitResult result;
    EXPECT_EQ(hitTestText(&view, pixelAt(points(10), first->baseline), &result), -1) << "no box hit, none kept";
    result.item = box.get();
    const int32_t end = hitTestText(&view, pixelAt(points(119), first->baseline - points(2)), &result);
    EXPECT_EQ(end, lineEnd(first));
    EXPECT_TRUE(story->flags & kStoryFlagCaretAffinity);
    EXPECT_EQ(hitTestText(&view, pixelAt(0, first->baseline - points(2)), &result), 0);
    EXPECT_FALSE(story->flags & kStoryFlagCaretAffinity);
}

// On a text path a line's x is its distance along the path, as the text is drawn: a
// point over a glyph's first quarter gives the position before it, whatever the line's
// indent.
TEST_F(TextPositions, PointsOnATextPathGiveTheGlyphDrawnThere) {
    composeBox(u"Wide glyphs", 300);
    const int32_t first = 0;
    ASSERT_TRUE(box->lines.line(first) && isTextLineKind(box->lines.line(first)->kind));
    box->shapeCode = 1;
    setItemAnchorPoints(*box, {points(200), points(40)}, {points(200), points(440)});
    for (double indent : {0.0, 30.0}) {
        SCOPED_TRACE(indent);
        LineRecord* l = box->lines.lineAt(first);
        l->left = points(indent);
        Fixed x = l->left;
        for (int32_t p = lineStart(l); p < lineEnd(l); ++p) {
            SCOPED_TRACE(p);
            const Fixed w = width(story->characterAt(p));
            TextPointHit hit;
            positionAtPoint(&view, box.get(), {int16_t(196), int16_t((points(40) + x + w / 4) >> 16)}, &hit);
            if (w >= points(5)) {
                EXPECT_EQ(hit.position, p);
            }
            x += w;
        }
    }
}

TEST_F(TextPositions, UnitsAroundAPosition) {
    composeBox(u"one two three four five six\rseven eight", 80);
    const auto lines = textLines();
    ASSERT_GE(lines.size(), 3u);
    storeCurrentItem(box.get());
    const int32_t n = story->characterCount();
    const int32_t second = lineStart(lines[1]);
    struct Case {
        int16_t unit;
        int32_t position;
        bool affinity;
        int32_t start, end;
        const char* why;
    };
    const Case cases[] = {
        {kUnitCharacter, 5, false, 5, 5, "a character is the position"},
        {kUnitWord, 5, false, 4, 8, "the word and its space"},
        {kUnitWord, 7, true, 4, 8, "with the affinity, the word before"},
        {kUnitLine, second + 1, false, second, lineEnd(lines[1]), "the line that shows it"},
        {kUnitLine, second, true, 0, second, "at a line start kept to the line before"},
        {kUnitParagraph, 28, false, 28, n, "the paragraph after the break"},
        {kUnitParagraph, 28, true, 0, 28, "at a paragraph start with the affinity, the one before"},
        {kUnitStory, 9, false, 0, n, "the whole story"},
        {99, 9, false, 0, n, "an unknown unit counts as the story"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        story->flags = uint8_t(c.affinity ? story->flags | kStoryFlagCaretAffinity : story->flags & ~kStoryFlagCaretAffinity);
        int32_t start = -1;
        EXPECT_EQ(caretMovementTarget(c.unit, c.position, &start), c.end);
        EXPECT_EQ(start, c.start);
    }
    story->flags &= uint8_t(~kStoryFlagPendingSmartSpace);
    int32_t start = 0;
    caretMovementTarget(kUnitWord, 5, &start);
    EXPECT_TRUE(story->flags & kStoryFlagPendingSmartSpace) << "a word chosen by word";
    caretMovementTarget(kUnitCharacter, 5, &start);
    EXPECT_FALSE(story->flags & kStoryFlagPendingSmartSpace);

    storeCurrentItem(nullptr);
    EXPECT_EQ(caretMovementTarget(kUnitStory, 9, &start), 9) << "no story: the position";
    EXPECT_EQ(start, 9);
}

TEST_F(TextPositions, SmartSpacesWidenTheSelectionOfAWord) {
    makeBox(u"one  two   three", kLeft, kTop, 200, 50);
    story->flags |= kStoryFlagPendingSmartSpace;
    SmartSpaceRequest forward{box.get(), 5, 8, true, false};
    smartSpaceSelection(forward);
    EXPECT_EQ(forward.end, 11);
    EXPECT_EQ(story->selectionStart(), 5);
    EXPECT_EQ(story->selectionEnd(), 11);
    SmartSpaceRequest backward{box.get(), 5, 8, false, false};
    smartSpaceSelection(backward);
    EXPECT_EQ(backward.start, 3) << "back to the word before";
    story->flags &= uint8_t(~kStoryFlagPendingSmartSpace);
    SmartSpaceRequest untouched{box.get(), 5, 8, true, false};
    smartSpaceSelection(untouched);
    EXPECT_EQ(untouched.end, 8) << "only a word chosen by word";
}

TEST_F(TextPositions, PlacesAlongTextPaths) {
    TextBoxItem line;
    line.shapeCode = 1;
    setItemAnchorPoints(line, {points(10), points(10)}, {points(10), points(110)});
    EXPECT_EQ(pathPositionOfPoint(&line, {points(40), points(35)}), points(25)) << "onto the straight path";
    EXPECT_EQ(pathPositionOfPoint(&line, {points(0), points(500)}), points(100)) << "beyond its end";

    ShapeHandle shape = newOneContourShape(3);
    FixedPoint* p = contourPoints(shapeContour(shape, 0));
    p[0] = {0, 0}, p[1] = {0, points(100)}, p[2] = {points(50), points(100)};
    TextBoxItem curve;
    curve.shapeCode = 3;
    curve.outline[0] = int32_t(shape.ref());
    // Within the arc-length measure's tolerance on the curve.
    EXPECT_NEAR(pathPositionOfPoint(&curve, {points(20), points(110)}), points(120), 256) << "along the second piece";
    EXPECT_NEAR(pathPositionOfPoint(&curve, {-points(5), points(30)}), points(30), 256);
    curve.outline[0] = 0;
    HandleDispose(shape);
}

}  // namespace

// A click on a glyph of a turned box, or of text at an angle of its own, finds the glyph
// drawn there: the point goes back through the box's transform and its text matrix.
TEST_F(TextPositions, AClickOnTurnedTextFindsTheGlyphDrawnThere) {
    composeBox(kParagraphs, 120);
    const auto lines = textLines();
    ASSERT_GE(lines.size(), 2u);
    const LineRecord* l = lines[0];
    const Fixed w = width('T'), y = l->baseline - fontSize / 4;
    for (const auto& [rotation, textAngle] : {std::pair{90, 0}, std::pair{180, 0}, std::pair{30, 0}, std::pair{0, 180},
                                               std::pair{90, 180}}) {
        SCOPED_TRACE(rotation * 1000 + textAngle);
        box->rotation = rotation << 16;
        box->textAngle = textAngle << 16;
        FixedMatrix placed;
        textOnPageMatrix(box.get(), &placed);
        // The middle of the first glyph's first half, where the drawing puts it.
        const FixedPoint at = transformPoint(points(kTop) + y, points(kLeft) + l->left + w / 4, &placed);
        TextPointHit hit;
        positionAtPoint(&view, box.get(), IntPoint{int16_t(at.v >> 16), int16_t(at.h >> 16)}, &hit);
        EXPECT_EQ(hit.position, lineStart(l));
    }
    box->rotation = box->textAngle = 0;
}

// A box both turned and at a text angle composes its lines in the area its text angle alone
// widens, as they are drawn in the box's own frame: the same lines, at the same places, as
// the unturned box, each inside that area.
TEST_F(TextPositions, ATurnedBoxAtATextAngleComposesWithinItsArea) {
    struct Seen {
        int32_t position, length;
        Fixed left, right, baseline;
    };
    std::vector<Seen> unturned;
    Fixed unturnedWidth = 0;
    for (const int rotation : {0, 90, 30, -150}) {
        SCOPED_TRACE(rotation);
        if (box) tables->swapItemLink(box.get(), StoryRef());
        makeBox(kParagraphs, kLeft, kTop, 160, 60);
        box->rotation = rotation << 16;
        box->textAngle = 10 << 16;
        composeChain();
        const auto lines = textLines();
        ASSERT_GE(lines.size(), 3u);
        std::vector<Seen> seen;
        for (const LineRecord* l : lines) seen.push_back({l->position, l->length, l->left, l->right, l->baseline});
        const Fixed width = ColumnLayout(box.get()).columnWidth();
        if (rotation == 0) {
            unturned = seen;
            unturnedWidth = width;
        } else {
            EXPECT_EQ(width, unturnedWidth) << "the item's turn leaves the column as wide";
            ASSERT_EQ(seen.size(), unturned.size()) << "the item's turn changes no line";
            for (size_t i = 0; i < seen.size(); ++i) {
                EXPECT_EQ(seen[i].position, unturned[i].position);
                EXPECT_EQ(seen[i].length, unturned[i].length);
                EXPECT_EQ(seen[i].left, unturned[i].left);
                EXPECT_EQ(seen[i].right, unturned[i].right);
                EXPECT_EQ(seen[i].baseline, unturned[i].baseline);
            }
        }
        // Each line lies inside the area it was composed in, the text area widened by the
        // text angle alone, in the box's own frame.
        FixedRect area, bounds;
        ColumnLayout(box.get()).textArea(&area);
        itemBounds(*box, &bounds);
        for (const LineRecord* l : lines) {
            EXPECT_GE(bounds.left + l->left, area.left);
            EXPECT_LE(bounds.left + l->right, area.right);
            EXPECT_GE(bounds.top + l->top, area.top);
            EXPECT_LE(bounds.top + l->bottom, area.bottom);
        }
    }
    box->rotation = box->textAngle = 0;
}

// Text at an angle of its own, or skewed, keeps every composed line inside the box's text
// area as drawn: each corner of each line, carried onto the page by the text-on-page matrix
// and back through the box's transform, lies in the area inside the insets (within the
// matrices' rounding), so no line is composed where the outline's clip would cut it off.
// So for a box that flows around nothing (runaround off, lines kept to the column, or the
// box hidden from runaround) and for an oval, whose lines keep inside the ellipse, also
// when it is hidden from runaround (then also at no angle).
TEST_F(TextPositions, TextAtAnAngleComposesOnlyWhereTheBoxShowsIt) {
    struct Case {
        int rotation, textAngle, textSkew;
        int width = 160, height = 60;
    };
    // Steep skews and large boxes at an angle also keep their first line inside.
    const Case cases[] = {{0, 10, 0},     {0, 30, 0},           {0, -20, 0},         {30, 10, 0},
                          {-150, 30, 0},  {0, 0, 15},           {30, 10, 15},        {0, 360, 0},
                          {0, -360, 0},   {0, 89, 0},           {0, -89, 0},         {360, 10, 0},
                          {0, 179, 0},    {0, 0, 60},           {0, 0, 75},          {0, 0, -75},
                          {0, 10, 60},    {0, 10, 0, 3000, 2000}, {0, 30, 0, 8000, 8000}, {0, 10, 0, 12000, 12000},
                          {0, 0, 0},      {0, 0, 0, 12000, 12000}};
    enum Kind { kFlowing, kRunaroundOff, kKeepsColumnLines, kOval, kHiddenFromRunaround, kHiddenOval };
    // The first record word's bit that hides an item from runaround.
    constexpr uint16_t kHiddenFromRunaroundBit = 0x80;
    const bool madeTable = textBoxPropertyTable == nullptr;
    if (madeTable) initTextBoxPropertyTable();
    for (const Kind kind : {kFlowing, kRunaroundOff, kKeepsColumnLines, kOval, kHiddenFromRunaround, kHiddenOval})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(kind) + ": " + std::to_string(c.rotation) + " " + std::to_string(c.textAngle) +
                         " " + std::to_string(c.textSkew) + " " + std::to_string(c.width) + "x" +
                         std::to_string(c.height));
            if (box) tables->swapItemLink(box.get(), StoryRef());
            makeBox(kParagraphs, kLeft, kTop, c.width, c.height);
            box->rotation = c.rotation << 16;
            box->textAngle = c.textAngle << 16;
            box->field24Value = c.textSkew << 16;
            if (kind == kRunaroundOff) box->firstFlags |= kTextBoxNoRunaroundFlag;
            if (kind == kOval || kind == kHiddenOval) box->shapeCode = 9;
            if (kind == kHiddenFromRunaround || kind == kHiddenOval) box->firstFlags |= kHiddenFromRunaroundBit;
            TemporaryTextBoxRecordScope record;
            if (kind == kKeepsColumnLines) {
                TextBoxPropertyRecord r{};
                r.words[3] = kTextBoxKeepsColumnLines;
                box->textBoxPropertyIndex = int16_t(appendTextBoxPropertyRecord(&r));
                record.appended = 1;
            }
            composeChain();
            const auto lines = textLines();
            ASSERT_GE(lines.size(), 2u) << "the box still takes text";
            FixedRect inner, bounds;
            ItemGetTextArea(box.get(), &inner);
            itemBounds(*box, &bounds);
            FixedMatrix onPage, transform, back;
            textOnPageMatrix(box.get(), &onPage);
            ItemGetTransform(box.get(), &transform);
            ASSERT_NE(invertMatrix(&transform, &back), nullptr);
            constexpr Fixed kRounding = kFixedOne / 64;
            const double cx = (double(bounds.left) + bounds.right) / 2, cy = (double(bounds.top) + bounds.bottom) / 2;
            const double rx = (double(bounds.right) - bounds.left) / 2, ry = (double(bounds.bottom) - bounds.top) / 2;
            for (const LineRecord* l : lines) {
                EXPECT_GT(l->length, 0);
                for (const Fixed y : {l->top, l->bottom})
                    for (const Fixed x : {l->left, l->right}) {
                        const FixedPoint page = transformPoint(bounds.top + y, bounds.left + x, &onPage);
                        const FixedPoint p = transformPoint(page.v, page.h, &back);
                        EXPECT_GE(p.h, inner.left - kRounding) << "line at " << l->position;
                        EXPECT_LE(p.h, inner.right + kRounding) << "line at " << l->position;
                        EXPECT_GE(p.v, inner.top - kRounding) << "line at " << l->position;
                        EXPECT_LE(p.v, inner.bottom + kRounding) << "line at " << l->position;
                        if (kind != kOval && kind != kHiddenOval) continue;
                        const double dx = (p.h - cx) / rx, dy = (p.v - cy) / ry;
                        EXPECT_LE(dx * dx + dy * dy, 1.01) << "line at " << l->position << " outside the oval";
                    }
            }
            box->textBoxPropertyIndex = 0;
        }
    if (madeTable) freeTextBoxPropertyTable();
    box->rotation = box->textAngle = box->field24Value = 0;
    box->firstFlags = 0;
    box->shapeCode = 5;
}
