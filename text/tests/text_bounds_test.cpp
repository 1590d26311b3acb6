#include "text/composition/text_bounds.h"

#include <cmath>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/tests/content_area_control.h"
#include "document/tests/layout_fixtures.h"
#include "fonts/font_reference.h"
#include "geometry/shape_bounds.h"
#include "document/view_control.h"
#include "items/item_geometry.h"
#include "items/item_image_snapshot.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/render_devices.h"
#include "items/spread_window_drawing.h"
#include "text/composition/edit_redraw_cache.h"
#include "text/composition/opentype_features.h"
#include "text/stories/format_records.h"
#include "text/stories/story_attributes.h"
#include "text/tests/composed_box_fixture.h"
#include "toolbox/api_error.h"
#include "toolbox/device_context.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

class TextBounds : public ComposedBoxFixture {
protected:
    // The box at (20, 10) in DejaVu Sans at 12 points, composed.
    void makeComposed(std::u16string_view text, double width = 140, double height = 200) {
        makeBox(text, 20, 10, width, height);
        composeChain();
    }
    // The anchored box (anchor 7, a line of its own text, handed back) and the box whose
    // text holds it ("a", the anchor character, "b"; the fixture's box), both on the spread,
    // the anchored box first; null when the anchor's run cannot be set.
    std::unique_ptr<TextBoxItem> makeHostOfAnchoredBox(SpreadRecord& spread) {
        makeBox(u"inner text", 200, 150, 50, 40);
        addLine(0, 10, 0);
        addEndLine(lineKindStoryEnd, 10, 15);
        std::unique_ptr<TextBoxItem> inner = std::move(box);
        inner->anchorNumber = 7;
        makeBox(u"a\x07" u"b", 20, 10, 140, 100);
        if (story->applyCharacterAttribute(1, 2, kCharacterRunClass, int32_t(kRunClassAnchoredItem), nullptr, 0) != 0)
            return nullptr;
        addLine(0, 3, 0);
        addEndLine(lineKindStoryEnd, 3, 20);
        box->lines.setItemFlag(1, kGlyphSpecialRun, true);
        box->anchoredCount = 1;
        spread.appendItem(inner.get());
        spread.appendItem(box.get());
        return inner;
    }
    // What the glyphs [from, to) of line i cover: from their left to the end of the last
    // one's advance (never past the line's right), from the ascent above the baseline to
    // the descent below it, moved by the box's place.
    FixedRect expectedRun(TextBoxItem& b, int32_t i, int32_t from, int32_t to) {
        const LineRecord& l = *b.lines.line(i);
        FixedRect bounds;
        itemBounds(b, &bounds);
        Fixed h = l.left, left = 0;
        for (int32_t e = l.firstItem; e < l.firstItem + l.itemCount; ++e) {
            const int32_t p = b.lines.itemStart(e);
            if (p == from) left = h;
            if (p >= to) break;
            h += b.lines.metricAt(e)->advance + l.charSpacing;
        }
        FontReference font(FontSpec{sans, 0, fontSize, fontSize});
        return {bounds.top + l.baseline - font.fontObject()->ascent(), bounds.left + left,
                bounds.top + l.baseline + font.fontObject()->descent(), bounds.left + std::min(h, l.right)};
    }
    FixedRect rangeOf(TextBoxItem* b, int32_t start, int32_t end) {
        FixedRect r{};
        EXPECT_EQ(apiTextRangeBounds(b, start, end, &r, nullptr), 0);
        return r;
    }
};

void expectRect(const FixedRect& got, const FixedRect& want) {
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.bottom, want.bottom);
    EXPECT_EQ(got.right, want.right);
}

TEST(TextBoundsRects, UnionAndPointBounds) {
    FixedRect r{};
    unionRect(&r, {5, 6, 7, 8});
    expectRect(r, {5, 6, 7, 8});  // the zero rectangle takes the other as it is
    unionRect(&r, {-1, 7, 6, 20});
    expectRect(r, {-1, 6, 7, 20});
    const FixedPoint points[] = {{10, -3}, {-4, 9}, {2, 2}};
    pointBounds(3, points, &r);
    expectRect(r, {-4, -3, 10, 9});
    pointBounds(0, points, &r);
    expectRect(r, {});
}

TEST_F(TextBounds, RunsAndLinesMatchTheComposedLinePositions) {
    makeComposed(u"Bounds of composed text cover the glyphs of each line they hold.");
    const LineRecord& first = *box->lines.line(0);
    const int32_t firstEnd = first.position + first.length;
    ASSERT_GT(box->lines.lineCount(), 2) << "the text takes more than one line";
    const LineRecord& second = *box->lines.line(1);
    ASSERT_TRUE(isTextLineKind(second.kind));
    struct Case { int32_t start, end; int32_t line; const char* why; };
    const Case cases[] = {
        {0, 1, 0, "one glyph"},
        {0, 6, 0, "a word"},
        {3, 9, 0, "a run inside the line"},
        {second.position + 1, second.position + 4, 1, "on the second line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        expectRect(rangeOf(box.get(), c.start, c.end), expectedRun(*box, c.line, c.start, c.end));
    }
    // Across the line end: the union of the two lines' parts.
    FixedRect want = expectedRun(*box, 0, 2, firstEnd);
    unionRect(&want, expectedRun(*box, 1, second.position, second.position + 3));
    expectRect(rangeOf(box.get(), 2, second.position + 3), want);
}

TEST_F(TextBounds, TheWholeTextAddsItsBoundsToTheOutlineAndTheShapeHoldsTheRuns) {
    makeComposed(u"Short text.\rA second paragraph.");
    FixedRect r{};
    ShapeHandle shape = newEmptyShape();
    ASSERT_EQ(apiTextBounds(box.get(), &r, shape), 0);
    // The box's outline holds its text here: the bounds are the outline's.
    expectRect(r, {points(10), points(20), points(210), points(160)});
    FixedRect shaped;
    shapeBounds(shape, &shaped);
    expectRect(shaped, r);
    // A range's shape is the union of its runs: its bounds are the range's.
    FixedRect range{};
    ASSERT_EQ(apiTextRangeBounds(box.get(), 0, 5, &range, shape), 0);
    shapeBounds(shape, &shaped);
    expectRect(shaped, range);
    disposeHandleRef(&shape);
}

TEST_F(TextBounds, TheWholeBoundsHoldTheOutlineAndTheGlyphs) {
    // A box just high enough for one line: the whole bounds hold the outline and the glyphs.
    makeComposed(u"Tall", 30, 16);
    FixedRect r{};
    ASSERT_EQ(apiTextBounds(box.get(), &r, nullptr), 0);
    FixedRect want = rangeOf(box.get(), 0, 4);
    unionRect(&want, {points(10), points(20), points(26), points(50)});
    expectRect(r, want);
}

TEST_F(TextBounds, ATurnedBoxTurnsItsBounds) {
    makeComposed(u"Turned text");
    const FixedRect flat = rangeOf(box.get(), 0, 6);
    box->textAngle = 90 << 16;
    const FixedRect turned = rangeOf(box.get(), 0, 6);
    // A quarter turn: the width becomes the height (to rounding of the matrix).
    EXPECT_NEAR(double(turned.bottom - turned.top), double(flat.right - flat.left), 4.0 * 65536 / 100);
    EXPECT_NEAR(double(turned.right - turned.left), double(flat.bottom - flat.top), 4.0 * 65536 / 100);
    box->textAngle = 0;
}

TEST_F(TextBounds, ARotatedBoxTurnsItsGlyphsAboutTheBoxsCentre) {
    // A quarter turn of the item about its centre (90, 110): a run at the top left of the
    // flat box comes to the top right, as far from the centre as before.
    makeComposed(u"Rotated text");
    const FixedRect flat = rangeOf(box.get(), 0, 7);
    box->rotation = 90 << 16;
    const FixedRect turned = rangeOf(box.get(), 0, 7);
    box->rotation = 0;
    const double cv = 110 * 65536.0, ch = 90 * 65536.0, slack = 4.0 * 65536 / 100;
    const double flatV[2] = {flat.top - cv, flat.bottom - cv}, flatH[2] = {flat.left - ch, flat.right - ch};
    // Turned by a quarter either way, the rectangle's sides swap about the centre.
    const bool clockwise = std::abs(turned.left - (ch - flatV[1])) < slack;
    if (clockwise) {
        EXPECT_NEAR(turned.left, ch - flatV[1], slack);
        EXPECT_NEAR(turned.right, ch - flatV[0], slack);
        EXPECT_NEAR(turned.top, cv + flatH[0], slack);
        EXPECT_NEAR(turned.bottom, cv + flatH[1], slack);
    } else {
        EXPECT_NEAR(turned.left, ch + flatV[0], slack);
        EXPECT_NEAR(turned.right, ch + flatV[1], slack);
        EXPECT_NEAR(turned.top, cv - flatH[1], slack);
        EXPECT_NEAR(turned.bottom, cv - flatH[0], slack);
    }
}

TEST_F(TextBounds, ARangeInTheNextBoxOfAChainIsMeasuredThere) {
    tables->swapItemLink(box.get(), StoryRef());
    makeBox(u"The range runs from the first box of the chain into the second one below it.", 20, 10, 140, 32);
    auto next = chainNextBox(120, 20, 230, 160);
    tables->linkItem(next.get(), story->ref());
    composeChain();
    ASSERT_GT(next->lines.lineCount(), 1);
    const int32_t start = next->lines.textStart();
    const FixedRect r = rangeOf(next.get(), start, start + 2);
    EXPECT_GE(r.top, points(120) - points(12)) << "in the second box's place";
    EXPECT_EQ(r.left, points(20) + next->lines.line(0)->left);
    FixedRect unused{1, 1, 1, 1};
    EXPECT_EQ(apiTextRangeBounds(next.get(), 0, 2, &unused, nullptr), kApiOutOfRange) << "the first box's text";
    expectRect(unused, {1, 1, 1, 1});
    tables->swapItemLink(next.get(), StoryRef());
    box->nextBox = nullptr;
    next->previousBox = nullptr;
}

TEST_F(TextBounds, ChecksInTheirOrder) {
    makeComposed(u"Checks");
    const int32_t n = story->characterCount();
    FixedRect r{1, 2, 3, 4};
    struct Case { ItemObject* item; int32_t start, end; FixedRect* out; int32_t code; const char* why; };
    const Case cases[] = {
        {nullptr, 0, 1, &r, kApiNoObject, "no item"},
        {box.get(), 2, 2, &r, kApiOutOfRange, "start equal to end"},
        {box.get(), 3, 1, &r, kApiOutOfRange, "start after end"},
        {box.get(), n + 5, n + 6, &r, kApiOutOfRange, "start past the text"},
        {box.get(), 0, n + 10, &r, kApiMissingArgument1, "a range past the end"},
        {box.get(), 0, 2, nullptr, kApiMissingArgument2, "no rectangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(apiTextRangeBounds(c.item, c.start, c.end, c.out, nullptr), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        expectRect(r, {1, 2, 3, 4});
    }
    EXPECT_EQ(apiTextBounds(nullptr, &r, nullptr), kApiNoObject);
    EXPECT_EQ(apiTextBounds(box.get(), nullptr, nullptr), kApiOutOfRange);
}

TEST_F(TextBounds, AnEmptyStoryHasTheOutlineAndNoRange) {
    makeComposed(u"");
    FixedRect r{};
    ASSERT_EQ(apiTextBounds(box.get(), &r, nullptr), 0);
    expectRect(r, {points(10), points(20), points(210), points(160)});
    EXPECT_EQ(apiTextRangeBounds(box.get(), 0, 1, &r, nullptr), kApiOutOfRange);
}

TEST_F(TextBounds, TextOnAPathIsBoundedAlongThePath) {
    makePathBox(u"along the path");
    box->lines.state = kLineListComposed;
    FixedRect r{};
    TextBoundsCalculator calculator(box.get());
    calculator.rangeBounds(2, 6, &r, nullptr);
    FontReference font(FontSpec{sans, 0, fontSize, fontSize});
    // A level path from (30, 100): the glyphs stand on it from the second one's end on.
    EXPECT_NEAR(double(r.left), double(points(30) + advanceOf(0, 2)), 2.0);
    EXPECT_NEAR(double(r.right), double(points(30) + advanceOf(0, 6)), 2.0);
    EXPECT_NEAR(double(r.top), double(points(100) - font.fontObject()->ascent()), 2.0);
    EXPECT_NEAR(double(r.bottom), double(points(100) + font.fontObject()->descent()), 2.0);
}

TEST_F(TextBounds, ARangeInsideAClusterTakesTheWholeCluster) {
    makeBox(u"office", 20, 10, 140, 100);
    const int32_t liga = 1 << openTypeFeatureBit(fourCC("liga"));
    ASSERT_EQ(story->applyCharacterAttribute(0, 6, kCharacterCodeWord, liga, nullptr, 0), 0);
    composeChain();
    int32_t cluster = 0;
    ASSERT_EQ(box->lines.glyphIndexAt(2, &cluster), 1);
    ASSERT_EQ(box->lines.item(1).charCount, 3) << "\"ffi\" is one glyph";
    expectRect(rangeOf(box.get(), 2, 3), rangeOf(box.get(), 1, 4));
}

TEST_F(TextBounds, RunsOfClass0x80AddNothing) {
    makeComposed(u"abcdefgh");
    const FixedRect before = rangeOf(box.get(), 0, 3);
    ASSERT_EQ(story->applyCharacterAttribute(3, 6, kCharacterRunClass, 0x80, nullptr, 0), 0);
    composeChain();
    expectRect(rangeOf(box.get(), 3, 6), {});
    expectRect(rangeOf(box.get(), 0, 6), before);
}

TEST_F(TextBounds, GlyphsAfterADropCapStartAtTheCapsWidth) {
    makeBox(u"Drop", 20, 10, 140, 100);
    const int32_t i = addLine(0, 4, 0, 5);
    addEndLine(lineKindStoryEnd, 4, 30);
    LineRecord& l = *box->lines.lineAt(i);
    l.dropCapChars = 1;
    l.dropCapValue = 8 * 30;  // 30 points
    FixedRect r{};
    TextBoundsCalculator(box.get()).rangeBounds(1, 2, &r, nullptr);
    EXPECT_EQ(r.left, points(20) + points(5) + points(30)) << "the line's left plus the cap's width";
    EXPECT_EQ(r.right, r.left + box->lines.metricAt(1)->advance);
    TextBoundsCalculator(box.get()).rangeBounds(0, 1, &r, nullptr);
    EXPECT_EQ(r.left, points(25)) << "the cap itself at the line's left";
}

TEST_F(TextBounds, AnAnchoredTextBoxAddsTheBoundsOfAllItsText) {
    SpreadRecord spread;
    std::unique_ptr<TextBoxItem> inner = makeHostOfAnchoredBox(spread);
    ASSERT_TRUE(inner);
    FixedRect innerBounds{};
    composedTextBounds(inner.get(), &innerBounds, nullptr);
    FixedRect r{};
    TextBoundsCalculator(box.get()).rangeBounds(1, 2, &r, nullptr);
    expectRect(r, innerBounds);
    FixedRect around = {};
    TextBoundsCalculator(box.get()).rangeBounds(0, 1, &around, nullptr);
    FixedRect want = around;
    TextBoundsCalculator(box.get()).rangeBounds(2, 3, &around, nullptr);
    unionRect(&want, around);
    unionRect(&want, innerBounds);
    TextBoundsCalculator(box.get()).rangeBounds(0, 3, &r, nullptr);
    expectRect(r, want);
    spread.firstItem = nullptr;
    tables->swapItemLink(inner.get(), StoryRef());
}

// A text box is followed, in the members a group's marks walk, by the items anchored in
// the text it shows; an item already listed is not listed again.
TEST_F(TextBounds, ItemsAnchoredInAShownTextFollowTheirBox) {
    SpreadRecord spread;
    std::unique_ptr<TextBoxItem> inner = makeHostOfAnchoredBox(spread);
    ASSERT_TRUE(inner);

    EXPECT_EQ(collectAnchoredItemsOfBox(box.get()), std::vector<ItemObject*>{inner.get()});
    EXPECT_TRUE(collectAnchoredItemsOfBox(inner.get()).empty()) << "a box with nothing anchored";
    EXPECT_TRUE(collectAnchoredItemsOfBox(nullptr).empty());
    std::vector<ItemObject*> list{box.get()};
    insertAnchoredItems(list);
    EXPECT_EQ(list, (std::vector<ItemObject*>{box.get(), inner.get()}));
    insertAnchoredItems(list);
    EXPECT_EQ(list.size(), 2u) << "listed once";
    std::vector<ItemObject*> before{inner.get(), box.get()};
    insertAnchoredItems(before);
    EXPECT_EQ(before, (std::vector<ItemObject*>{inner.get(), box.get()})) << "already listed before its host";

    spread.firstItem = nullptr;
    tables->swapItemLink(inner.get(), StoryRef());
}

TEST_F(TextBounds, LinesThatShowMoreThanTheStoryHoldsEndTheWalk) {
    // Damaged lines: glyphs for a third character the story does not have.
    makeBox(u"ab", 20, 10, 140, 100);
    addLine(0, 3, 0);
    addEndLine(lineKindStoryEnd, 3, 20);
    FixedRect r{};
    TextBoundsCalculator(box.get()).rangeBounds(0, 3, &r, nullptr);
    FixedRect two{};
    TextBoundsCalculator(box.get()).rangeBounds(0, 2, &two, nullptr);
    EXPECT_EQ(r.left, two.left);
    EXPECT_GE(r.right, two.right);
}

}  // namespace

namespace {

// A box drawn on the document's first spread into a white window, with a plain black
// item placed behind or in front of it, beside the box (the box's left and top given).
class TypingRedraw : public TextBounds {
protected:
    void TearDown() override {
        clearEditCache(deferredCompositionSet());
        if (spread) spread->firstItem = nullptr;
        if (box) box->spreadLink = nullptr;
        delete neighbour;
        if (record) record->layoutView = nullptr, record->layoutFlag = 0;
        TextBounds::TearDown();
    }
    // Where the item beside a box at (left, top) lies, in points.
    static FixedRect neighbourBeside(double left, double top) {
        return {points(top + 2), points(left + 25), points(top + 20), points(left + 60)};
    }
    void place(bool neighbourInFront, double left, double top) {
        record = documentTable().documentAtIndex(document_.index());
        giveSpreads(*record, {}, {1});
        view = std::make_unique<LayoutView>(record->documentId, record);
        record->layoutView = view.get();
        record->layoutFlag = 1;
        spread = spreadRecordAt(*record, 1);
        ASSERT_TRUE(spread);
        neighbour = new ItemObject(kItemPlain, record->documentId);
        neighbour->shapeCode = 5;
        const FixedRect n = neighbourBeside(left, top);
        neighbour->outline[0] = n.top, neighbour->outline[1] = n.left;
        neighbour->outline[2] = n.bottom, neighbour->outline[3] = n.right;
        neighbour->backgroundColour = 1;
        if (!neighbourInFront) spread->appendItem(neighbour);
        spread->appendItem(box.get());
        if (neighbourInFront) spread->appendItem(neighbour);
    }
    // The window's pixels, drawn within the clip when one is given.
    std::vector<uint32_t> draw(const SysRect* clip) {
        MemoryCanvas canvas(kSize, kSize);
        SysRect all{0, 0, kSize, kSize};
        FillRect(canvas.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
        if (clip) {
            HRGN rgn = CreateRectRgn(clip->left, clip->top, clip->right, clip->bottom);
            DeviceContextSetSystemClip(canvas.dc, rgn);
            DeleteObject(rgn);
        }
        DrawingPort* port = PortNew(canvas.dc);
        LayoutView* viewPointer = view.get();
        EXPECT_EQ(drawSpreadInWindow(1, &viewPointer, port), 0);
        PortDispose(port);
        std::vector<uint32_t> out;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) out.push_back(canvas.raster().rgb(x, y));
        return out;
    }
    static constexpr int kSize = 320;
    DocumentRecord* record = nullptr;
    std::unique_ptr<LayoutView> view;
    SpreadRecord* spread = nullptr;
    ItemObject* neighbour = nullptr;
};

}  // namespace

// Typing redraws a box within the area its record was made over, between drawings of
// what lies behind and in front of it. A word set past the box's right (its glyphs reach
// over the item beside the box) changes no pixel outside that area, and the redraw there
// is the whole redraw, the item beside the box included.
TEST_F(TypingRedraw, EveryChangedPixelLiesInTheRedrawnAreaAndMatchesAWholeRedraw) {
    struct Case { bool inFront; Fixed scale; int angle; double left, top; const char* why; };
    // The page's left edge lies at 36 points, its top at 0.
    const Case cases[] = {
        {false, kFixedOne, 0, 60, 10, "an item behind, full scale"},
        {true, kFixedOne, 0, 60, 10, "an item in front"},
        {false, 2 * kFixedOne, 30, 60, 10, "twice the scale, the box turned 30 degrees"},
        {true, 2 * kFixedOne, 0, 60, 10, "an item in front, twice the scale"},
        {false, kFixedOne, 0, 26, 10, "the box across the page's left edge"},
        {false, 2 * kFixedOne, 0, 26, 10, "the box across the page's left edge, twice the scale"},
        {true, 2 * kFixedOne, 0, 60, -10, "the box across the page's top edge, twice the scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        makeBox(u"Wonderful", c.left, c.top, 20, 40);
        const int32_t n = story->characterCount();
        ASSERT_EQ(story->applyCharacterAttribute(0, n, kCharacterColour, 1, nullptr, 0), 0);
        ASSERT_EQ(story->applyCharacterAttribute(0, n, 7, kFixedOne, nullptr, 0), 0);
        ASSERT_EQ(story->applyCharacterAttribute(0, n, 25, kFixedOne, nullptr, 0), 0);
        addLine(0, 9, 0, 0, 200);
        addEndLine(lineKindStoryEnd, 9, 20);
        box->rotation = c.angle << 16;
        const FixedRect glyphs = rangeOf(box.get(), 0, 9), beside = neighbourBeside(c.left, c.top);
        ASSERT_TRUE(glyphs.right > beside.left + points(5) && glyphs.top < beside.bottom && glyphs.bottom > beside.top)
            << "the glyphs reach over the item beside the box";
        place(c.inFront, c.left, c.top);
        view->setViewScale(c.scale);
        const std::vector<uint32_t> before = draw(nullptr);
        DeferredCompositionSet& set = deferredCompositionSet();
        cacheEditLayers(set, box.get());
        const EditRedrawRecord* r = editRedrawRecord(set, box.get(), *view);
        ASSERT_TRUE(r);
        // The area the content control invalidates after a composition.
        double x = 0, y = 0;
        viewRowOrigin(*view, 1, &x, &y);
        const double s = c.scale / 65536.0;
        const SysRect area{int(std::ceil(x + r->area[0] * s)), int(std::ceil(y + r->area[1] * s)),
                           int(std::floor(x + r->area[2] * s)), int(std::floor(y + r->area[3] * s))};
        // A key moves the line's glyphs.
        box->lines.lineAt(0)->left = points(2);
        std::map<ItemObject*, std::unique_ptr<EditRedrawRecord>> held;
        auto whole = [&](const SysRect* clip) {
            std::swap(held, set.editRecords);
            std::vector<uint32_t> w = draw(clip);
            std::swap(held, set.editRecords);
            return w;
        };
        const std::vector<uint32_t> after = whole(nullptr);
        int changed = 0, outside = 0;
        for (int py = 0; py < kSize; ++py)
            for (int px = 0; px < kSize; ++px) {
                const size_t i = size_t(py * kSize + px);
                if (before[i] == after[i]) continue;
                ++changed;
                outside += px < area.left || px >= area.right || py < area.top || py >= area.bottom;
            }
        EXPECT_GT(changed, 20);
        EXPECT_EQ(outside, 0) << "changed pixels outside the redrawn area";
        const std::vector<uint32_t> cached = draw(&area), full = whole(&area);
        int differ = 0;
        for (size_t i = 0; i < full.size(); ++i) differ += full[i] != cached[i];
        EXPECT_EQ(differ, 0) << "the cached redraw differs from the whole redraw";
        clearEditCache(set);
        spread->firstItem = nullptr;
        box->spreadLink = nullptr;
        delete neighbour;
        neighbour = nullptr;
        tables->swapItemLink(box.get(), StoryRef());
    }
}

// A key's redraw is the bands of the lines whose drawing changed: each change of what a
// line shows (a glyph, its advance, the colour of a character, the line's place) changes
// that line's digest alone; the same lines snapshot twice are alike.
TEST_F(TypingRedraw, OnlyTheLinesWhoseDrawingChangedAreRedrawn) {
    makeComposed(u"One two three four five six seven eight nine ten eleven twelve thirteen fourteen.", 90);
    place(false, 20, 10);
    const int32_t lastText = box->lines.lastTextLine();
    ASSERT_GE(lastText, 2) << "the text wraps over three lines or more";
    const auto firstItemOf = [&](int32_t line) { return box->lines.line(line)->firstItem; };
    struct Step {
        const char* why;
        int32_t line;  // the only line whose digest changes, -1 none
        std::function<void()> change;
    };
    const Step steps[] = {
        {"nothing changed", -1, [] {}},
        {"a glyph of the second line", 1, [&] { box->lines.setGlyphId(firstItemOf(1), 3); }},
        {"an advance in the first line", 0, [&] { box->lines.metricAt(firstItemOf(0) + 1)->advance += 1; }},
        {"the colour of a character of the third line", 2,
         [&] {
             const int32_t at = box->lines.itemStart(firstItemOf(2) + 1);
             ASSERT_EQ(story->applyCharacterAttribute(at, at + 1, kCharacterColour, 2, nullptr, 0), 0);
         }},
        {"the second line moved down a point", 1, [&] { box->lines.lineAt(1)->top += points(1); }},
        {"every glyph's position moved by an insertion before the box", -1,
         [&] {
             for (int32_t i = 0; i < box->lines.itemCount(); ++i) box->lines.itemAt(i)->position += 1;
             box->lines.settingWord -= 1;
         }},
    };
    EditLineSnapshot before = snapshotEditLines(box.get());
    ASSERT_TRUE(before.usable);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        step.change();
        const EditLineSnapshot after = snapshotEditLines(box.get());
        ASSERT_EQ(after.lines.size(), before.lines.size());
        for (size_t i = 0; i < after.lines.size(); ++i)
            EXPECT_EQ(after.lines[i].digest != before.lines[i].digest, int32_t(i) == step.line) << "line " << i;
        EditRedrawDrawer drawer{box.get(), {}};
        ASSERT_TRUE(addChangedLines(drawer, before, after));
        if (step.line < 0) {
            EXPECT_TRUE(drawer.update.empty());
        } else {
            // The line's band before and after, cut to the box and the pixel past it.
            const DoubleRect& was = before.lines[size_t(step.line)].band;
            const DoubleRect& now = after.lines[size_t(step.line)].band;
            ASSERT_EQ(drawer.update.size(), 1u);
            EXPECT_DOUBLE_EQ(drawer.update[0].top, std::max(std::min(was.top, now.top), after.bounds.top - 1));
            EXPECT_DOUBLE_EQ(drawer.update[0].bottom,
                             std::min(std::max(was.bottom, now.bottom), after.bounds.bottom + 1));
            EXPECT_DOUBLE_EQ(drawer.update[0].left, after.bounds.left) << "the band spans the box";
            EXPECT_DOUBLE_EQ(drawer.update[0].right, after.bounds.right);
        }
        before = after;
    }
}

// A tracker's snapshot of a text box: the first capture takes the box's outline, a
// recapture also the composed text that reaches outside it (with the recapture margin).
TEST_F(TextBounds, ARecapturedSnapshotTakesInTheTextOutsideTheBox) {
    // A line set below the box's bottom (20 points): its glyphs hang out of it.
    makeBox(u"Tall", 20, 10, 30, 10);
    addLine(0, 4, 8);
    addEndLine(lineKindStoryEnd, 4, 23);
    FixedRect text{};
    composedTextBounds(box.get(), &text, nullptr);
    ASSERT_GT(text.bottom, points(22)) << "the glyphs reach below the box";
    LayoutView view(box->documentId);
    view.setViewScale(kFixedOne);
    ContentAreaControl whole(IntRect{-2000, -2000, 2000, 2000});
    view.registerControl(&whole);
    double x = 0, y = 0;
    itemSpreadOriginInView(view, box.get(), &x, &y);
    ItemImageSnapshot snapshot(box.get(), &view);
    EXPECT_EQ(snapshot.snapshotBounds.bottom, std::ceil(y + 20)) << "the outline alone";
    EXPECT_EQ(snapshot.snapshotBounds.right, std::ceil(x + 50));
    snapshot.recaptureItem(box.get(), &view);
    const double margin = 1 - kSnapshotMarginK;
    EXPECT_EQ(snapshot.snapshotBounds.bottom, std::trunc(std::ceil(y + text.bottom / 65536.0) + margin));
    EXPECT_EQ(snapshot.snapshotBounds.right, std::trunc(std::ceil(x + text.right / 65536.0) + margin));
    view.unregisterControl(&whole);
}
