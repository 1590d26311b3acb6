// Highlights of ranges of a box composed in DejaVu Sans, drawn into a window's raster by
// inverting (twice leaves the raster as it was) and from the view's images (drawing
// again changes nothing); the parts of a range against the selection; the checks.
#include "text/editing/text_highlighter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "document/document_pages.h"
#include "document/document_table.h"
#include "document/tests/layout_fixtures.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_view_drawing.h"
#include "items/render_devices.h"
#include "text/drawing/story_lines_drawing.h"
#include "document/layout_view.h"
#include "text/stories/text_buffer.h"
#include "text/tests/composed_box_fixture.h"
#include "toolbox/device_context.h"
#include "toolbox/gdi_objects.h"
#include "document/display_toggles.h"

namespace {

// Parts with a third value of 1 are pieces of the new range a to b. Those with 2 are what is left
// of the selection s to e outside it. An empty or reversed new range yields no part of its own.
TEST(HighlightParts, RangesAgainstTheSelection) {
    struct Case {
        // a and b bound the range to be highlighted, s and e the present selection. All four are
        // character positions, with the end excluded.
        int32_t a, b, s, e;
        std::vector<HighlightPart> want;
        const char* why;
    };
    // Traced for 20 to 25 inside 15 to 30: the selection's rest before it is 15 to 20 with 2, the
    // range itself 20 to 25 with 1, the rest behind it 25 to 30 with 2. The first case also cuts
    // at 15, although both sides of that cut carry 1.
    const Case cases[] = {
        {10, 20, 15, 30, {{10, 15, 1}, {15, 20, 1}, {20, 30, 2}}, "starting before the selection, ending in it"},
        {10, 12, 15, 30, {{15, 30, 2}, {10, 12, 1}}, "before the selection"},
        {15, 15, 15, 30, {{15, 30, 2}}, "empty at the selection start"},
        {15, 10, 15, 30, {}, "ending before its start"},
        {15, 20, 15, 30, {{15, 20, 1}, {20, 30, 2}}, "from the selection start"},
        {15, 40, 15, 30, {{15, 40, 1}}, "over the whole selection"},
        {20, 25, 15, 30, {{15, 20, 2}, {20, 25, 1}, {25, 30, 2}}, "inside it"},
        {20, 40, 15, 30, {{15, 20, 2}, {20, 40, 1}}, "from inside to beyond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Comparing whole vectors fixes the order of the parts too: for a range lying clear of the
        // selection, the selection's part comes before the new one.
        EXPECT_EQ(splitHighlightRange(c.a, c.b, c.s, c.e), c.want);
    }
}

// Keeps one composed box in a 320 by 240 canvas and a view drawing into that canvas. Tests take
// snapshots of the raster around each draw and compare them pixel by pixel. The view works at full
// size, so a point is a pixel and box coordinates become canvas coordinates by adding the box's
// origin (20, 10).
class TextHighlights : public ComposedBoxFixture {
protected:
    // The order matters: the port handed to the view comes from openCanvas, and the lines the
    // tests read exist once composeChain has run on the new box.
    void SetUp() override {
        ComposedBoxFixture::SetUp();
        openCanvas(320, 240);
        view.setPort(port);
        makeBox(u"Highlighted text runs over more than one line of this box.", 20, 10, 140, 200);
        composeChain();
        // Something to highlight over: a grey band across the box.
        HBRUSH grey = CreateSolidBrush(ColorRefOf(0x80, 0x90, 0xA0));
        // The band takes rows 20 to 39, as FillRect leaves out the bottom edge. It crosses the
        // box, whose top is at row 10, so a highlight must also restore pixels that are not plain
        // background.
        SysRect band{0, 20, 320, 40};
        FillRect(port->dc, &band, grey);
        DeleteObject(grey);
    }
    // The mode override, the kept images and toggle 0 are shared by the whole process and would
    // carry over into the next test. The view lets go of the port before the base fixture takes
    // its own things down.
    void TearDown() override {
        clearHighlightModeOverride();
        keepHighlightImages(false);
        DisplayToggles::instance().setState(0, 1);
        view.setPort(nullptr);
        ComposedBoxFixture::TearDown();
    }
    // Pixels are stored row by row, so (x, y) is found at y * 320 + x; the tests index their
    // snapshots that way.
    std::vector<ColorRef> raster() const {
        std::vector<ColorRef> out;
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x) out.push_back(GetPixel(port->dc, x, y));
        return out;
    }
    // Each comparison adds 0 or 1. Both snapshots must have the same length, as the loop runs over
    // the first one's.
    int32_t changedPixels(const std::vector<ColorRef>& a, const std::vector<ColorRef>& b) const {
        int32_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }
    // Counts text lines only: k goes down just when the kind matches, so rules and end marks in
    // the list are skipped. If there are too few text lines, the list's first record comes back,
    // which requires a list that is not empty. The reference points into the box's list, so fetch
    // it again after composing.
    const LineRecord& textLine(int32_t k) const {
        for (const LineRecord& l : box->lines.lines)
            if (isTextLineKind(l.kind) && k-- == 0) return l;
        return box->lines.lines.front();
    }

    LayoutView view{0};
};

TEST_F(TextHighlights, InvertingTwiceLeavesTheRasterAsItWas) {
    // With toggle 0 at 0 the highlighter inverts pixels; at 1 it paints images. It is set before
    // the highlighter is made.
    DisplayToggles::instance().setState(0, 0);
    const std::vector<ColorRef> before = raster();
    const LineRecord& second = textLine(1);
    // A line's position counts from the list's text start, so both are added to get a story
    // position. The range thus ends three characters into the second line.
    const int32_t end = box->lines.textStart() + second.position + 3;
    TextHighlighter h(&view, box.get(), 2, end, true, 0);
    EXPECT_FALSE(h.usesImages());
    ASSERT_EQ(h.draw(), 0);
    const std::vector<ColorRef> once = raster();
    EXPECT_GT(changedPixels(before, once), 0);
    // The first line is inverted right of its first two glyphs, the second only at its
    // start; nothing below the range.
    const int32_t y1 = 10 + (textLine(0).top + textLine(0).bottom) / 2 / 65536;
    // The middle of the line in 16.16 fixed point, cut to whole points and moved down by the box's
    // top of 10.
    const int32_t y2 = 10 + (second.top + second.bottom) / 2 / 65536;
    // Samples two pixels inside the line's right edge. With a right edge at 130 points, x would be
    // 20 + 130 - 2 = 148.
    EXPECT_NE(once[size_t(y1 * 320 + 20 + (textLine(0).right >> 16) - 2)], before[size_t(y1 * 320 + 20 + (textLine(0).right >> 16) - 2)]);
    EXPECT_EQ(once[size_t(y1 * 320 + 21)], before[size_t(y1 * 320 + 21)]) << "before the range";
    EXPECT_NE(once[size_t(y2 * 320 + 21)], before[size_t(y2 * 320 + 21)]);
    EXPECT_EQ(once[size_t(y2 * 320 + 20 + (second.right >> 16) - 2)], before[size_t(y2 * 320 + 20 + (second.right >> 16) - 2)])
        << "after the range";
    ASSERT_EQ(h.draw(), 0);
    EXPECT_EQ(changedPixels(before, raster()), 0);
}

// A box is highlighted where the view shows its spread: the row's origin, less the
// scroll, moves the highlight; a box on a spread the view does not show draws nothing.
TEST_F(TextHighlights, TheHighlightStandsInTheRowOfTheBoxsSpread) {
    DisplayToggles::instance().setState(0, 0);
    DocumentRecord& record = *documentTable().documentAtIndex(document_.index());
    // One master spread and two document spreads: record index 1 is the master, 2 and 3 are the
    // document spreads.
    giveSpreads(record, {1}, {1, 1});
    LayoutView shown(record.documentId, &record);
    shown.setPort(port);
    // Returns the coordinates one draw changes, then draws again to restore the raster, so that
    // successive calls start from the same pixels and their sets can be compared.
    auto changedAt = [&](LayoutView& v) {
        const std::vector<ColorRef> before = raster();
        TextHighlighter h(&v, box.get(), 2, 12, true, 0);
        EXPECT_EQ(h.draw(), 0);
        const std::vector<ColorRef> now = raster();
        std::set<std::pair<int32_t, int32_t>> at;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i]) at.insert({int32_t(i % 320), int32_t(i / 320)});
        EXPECT_EQ(h.draw(), 0);
        EXPECT_EQ(changedPixels(before, raster()), 0);
        return at;
    };
    const auto loose = changedAt(view);  // a box on no spread stands in page pixels
    ASSERT_FALSE(loose.empty());
    shown.rowHeight = 60;
    shown.horizontalScroll = 4;
    shown.verticalScroll = 50;
    box->spreadLink = spreadRecordAt(record, 3);  // the second document spread: the second row
    std::set<std::pair<int32_t, int32_t>> shifted;
    // The second row starts at 60 and the view is scrolled by 50 down and 4 across, so a pixel at
    // (40, 25) must turn up at (36, 35). The sets match only while no moved pixel leaves the
    // canvas, since changedAt sees nothing beyond it.
    for (const auto& [x, y] : loose) shifted.insert({x - 4, y + 60 - 50});
    EXPECT_EQ(changedAt(shown), shifted);
    box->spreadLink = spreadRecordAt(record, 1);  // a master spread, not shown
    EXPECT_TRUE(changedAt(shown).empty());
    box->spreadLink = nullptr;
    shown.setPort(nullptr);
}

// The marks drawer is a plain function without a context argument, so it leaves the items it is
// given in a global list.
std::vector<ItemObject*> gDrawnAgain;
void noteDrawnAgain(LayoutView&, ItemObject* item) { gDrawnAgain.push_back(item); }

// Without images, a view that shows guides or the baseline grid gets the spreads of its
// visible rows drawn again over the range, when the layout asks for it.
TEST_F(TextHighlights, TheVisibleSpreadsAreDrawnAgainOverTheRangeWhenTheLayoutAsks) {
    DisplayToggles::instance().setState(0, 0);
    DocumentRecord& record = *documentTable().documentAtIndex(document_.index());
    giveSpreads(record, {1}, {1, 1});
    LayoutView shown(record.documentId, &record);
    shown.setPort(port);
    // Rows count from 1 and the masters come first in the record, so with one master rows 1 and 2
    // are the spreads at index 2 and 3.
    shown.firstVisibleRow = 1;
    shown.lastVisibleRow = 2;
    setItemMarksDrawer(noteDrawnAgain);
    // Drawing again takes two conditions together: a view flag for guides or baseline grid, and
    // layout bit 0x08. The last two cases each drop one of them.
    struct Case {
        uint32_t viewFlags;
        uint8_t layoutFlags;
        bool drawn;
    } const cases[] = {{kViewGuidesShown, 0x08, true}, {kViewBaselineGrid, 0x08, true}, {0, 0x08, false},
                       {kViewGuidesShown, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewFlags << " " << int(c.layoutFlags));
        shown.viewFlags = c.viewFlags;
        record.settings.layoutFlags = c.layoutFlags;
        // The restoring draw at the end of the previous case may have added items too, so the list
        // is emptied before each case.
        gDrawnAgain.clear();
        TextHighlighter h(&shown, box.get(), 2, 12, true, 0);
        ASSERT_EQ(h.draw(), 0);
        const std::vector<ItemObject*> both{spreadRecordAt(record, 2), spreadRecordAt(record, 3)};
        EXPECT_EQ(gDrawnAgain, c.drawn ? both : std::vector<ItemObject*>{});
        ASSERT_EQ(h.draw(), 0);
    }
    // The drawer is a global hook and would go on collecting items in later tests.
    setItemMarksDrawer(nullptr);
    record.settings.layoutFlags = 0;
    shown.setPort(nullptr);
}

// Inverting first supplies the expected pixels. The image drawing must then reproduce them
// exactly, and switch between the highlighted and the normal state on each further draw.
TEST_F(TextHighlights, ImagesPaintTheSameHighlightAndDrawingAgainTakesItAway) {
    DisplayToggles::instance().setState(0, 0);
    const std::vector<ColorRef> before = raster();
    const int32_t n = story->characterCount();
    {
        TextHighlighter inverted(&view, box.get(), 5, n - 5, true, 1);
        ASSERT_EQ(inverted.draw(), 0);
    }
    const std::vector<ColorRef> invertedOnce = raster();
    ASSERT_GT(changedPixels(before, invertedOnce), 0);
    {
        // A second highlighter undoes what the first one did: when inverting, the state lies in
        // the raster and not in the object.
        TextHighlighter undo(&view, box.get(), 5, n - 5, true, 1);
        ASSERT_EQ(undo.draw(), 0);
    }
    ASSERT_EQ(changedPixels(before, raster()), 0);

    // From here on the same range goes through images, and keeping them lets later highlighters
    // use the pair made by the first.
    DisplayToggles::instance().setState(0, 1);
    keepHighlightImages(true);
    {
        TextHighlighter h(&view, box.get(), 5, n - 5, true, 1);
        EXPECT_TRUE(h.usesImages());
        ASSERT_EQ(h.draw(), 0);
        EXPECT_EQ(changedPixels(invertedOnce, raster()), 0) << "the highlighted image where inverting would go";
        ASSERT_EQ(h.draw(), 0);
        EXPECT_EQ(changedPixels(before, raster()), 0) << "drawing again takes the highlight away, as inverting does";
        // After this third draw the raster stands highlighted, which the mode 2 check below relies
        // on: it has a highlight to take away.
        ASSERT_EQ(h.draw(), 0);
        EXPECT_EQ(changedPixels(invertedOnce, raster()), 0) << "and a third drawing shows it again";
    }
    TextHighlighter again(&view, box.get(), 5, n - 5, true, 2);
    ASSERT_EQ(again.draw(), 0);
    EXPECT_EQ(changedPixels(before, raster()), 0) << "mode 2 paints the kept normal image back";

    TextHighlighter holder(&view, box.get(), 5, n - 5, true, 1);
    ASSERT_EQ(holder.draw(), 0);
    EXPECT_EQ(changedPixels(invertedOnce, raster()), 0) << "the kept pair serves a new highlighter";
    // Frees the kept pair while holder is still alive. Its next draw must manage without them;
    // only the result code is checked here.
    keepHighlightImages(false);
    EXPECT_EQ(holder.draw(), 0) << "images made again once the kept ones are freed";
}

TEST_F(TextHighlights, PartsSplitAtALineEndAddUpToTheWholeRange) {
    DisplayToggles::instance().setState(0, 0);
    // Unlinks the box of SetUp from its story before makeBox sets up another one.
    tables->swapItemLink(box.get(), StoryRef());
    makeBox(u"The quick brown fox jumps over the lazy dog.\rA second paragraph ends here", 20, 10, 150, 200);
    composeChain();
    const std::vector<ColorRef> before = raster();
    const LineRecord& third = textLine(2);
    // The first sentence has 44 characters and its return is the 45th, so the second paragraph
    // starts at position 45. The assertion below makes sure that the first paragraph fills exactly
    // two lines.
    const int32_t paragraphEnd = 45, wrapEnd = box->lines.textStart() + third.position + third.length;
    ASSERT_EQ(box->lines.textStart() + third.position, paragraphEnd);
    // At a paragraph's end the two sides lie on two lines; at a wrapped line's end on one.
    for (const int32_t split : {paragraphEnd, wrapEnd}) {
        SCOPED_TRACE(split);
        TextHighlighter first(&view, box.get(), 3, split, true, 1);
        TextHighlighter rest(&view, box.get(), split, wrapEnd + 4, true, 1);
        ASSERT_EQ(first.draw(), 0);
        ASSERT_EQ(rest.draw(), 0);
        // Every pixel of the range should now be inverted twice, once by a part and once by the
        // whole. A gap between the parts would leave a pixel inverted once, an overlap three
        // times, and both would show as changes.
        TextHighlighter whole(&view, box.get(), 3, wrapEnd + 4, true, 1);
        ASSERT_EQ(whole.draw(), 0);
        EXPECT_EQ(changedPixels(before, raster()), 0) << "the parts invert what the whole range inverts";
    }
}

TEST_F(TextHighlights, ARangeIntoTheNextBoxIsDrawnInBoth) {
    DisplayToggles::instance().setState(0, 0);
    tables->swapItemLink(box.get(), StoryRef());
    makeBox(u"The range runs from the first box of the chain into the second one below it.", 20, 10, 140, 32);
    auto next = chainNextBox(120, 20, 230, 160);
    composeChain();
    // Guards the set-up: without text in the second box, the count for it below would fail for a
    // reason unrelated to highlighting.
    ASSERT_GT(next->lines.lineCount(), 0) << "the text runs on into the second box";
    const std::vector<ColorRef> before = raster();
    // Only the first box is passed in; the highlighter has to follow the chain to reach the rest
    // of the range.
    TextHighlighter h(&view, box.get(), 1, story->characterCount() - 1, true, 0);
    ASSERT_EQ(h.draw(), 0);
    const std::vector<ColorRef> after = raster();
    int32_t inFirst = 0, inSecond = 0;
    // Row 110 parts the two boxes: the first ends at 10 + 32 = 42 and the second lies below the
    // dividing row.
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            if (before[size_t(y * 320 + x)] != after[size_t(y * 320 + x)]) ++(y < 110 ? inFirst : inSecond);
    EXPECT_GT(inFirst, 0);
    EXPECT_GT(inSecond, 0);
    ASSERT_EQ(h.draw(), 0);
    EXPECT_EQ(changedPixels(before, raster()), 0);
    // The second box goes out of scope with this test while the first lives on until TearDown, so
    // the link must be cut here.
    box->nextBox = nullptr;
}

TEST_F(TextHighlights, ATurnedBoxIsHighlightedThroughItsTurn) {
    DisplayToggles::instance().setState(0, 0);
    const std::vector<ColorRef> before = raster();
    const int32_t n = story->characterCount();
    TextHighlighter flat(&view, box.get(), 0, n, true, 0);
    ASSERT_EQ(flat.draw(), 0);
    const std::vector<ColorRef> straight = raster();
    ASSERT_EQ(flat.draw(), 0);
    // The angle is in 16.16 fixed point, 20 being stored as 1310720. It is set before the second
    // highlighter is made, and the straight highlight has already been undone.
    box->textAngle = 20 << 16;
    TextHighlighter turned(&view, box.get(), 0, n, true, 0);
    ASSERT_EQ(turned.draw(), 0);
    const std::vector<ColorRef> slanted = raster();
    EXPECT_GT(changedPixels(before, slanted), 0);
    EXPECT_GT(changedPixels(straight, slanted), 0) << "not the rectangles of the unturned lines";
    ASSERT_EQ(turned.draw(), 0);
    EXPECT_EQ(changedPixels(before, raster()), 0) << "inverted twice";
    box->textAngle = 0;
}

TEST_F(TextHighlights, TextOnAPathIsHighlightedAlongThePath) {
    DisplayToggles::instance().setState(0, 0);
    makePathBox(u"along the path");
    const LineRecord& l = box->lines.lines.front();
    const std::vector<ColorRef> before = raster();
    TextHighlighter h(&view, box.get(), 2, 6, true, 0);
    ASSERT_EQ(h.draw(), 0);
    const std::vector<ColorRef> after = raster();
    // The band from the second glyph's end to the sixth's, from the line's top above the
    // path to its bottom below it.
    const int32_t left = 30 + (advanceOf(0, 2) >> 16), right = 30 + (advanceOf(0, 6) >> 16) + 1;
    // The path runs at row 100 and starts at x 30. A line reaching 11.6 points above its baseline
    // gives a top of 100 - 11 - 1 = 88; the extra pixel on each side allows for rounding.
    const int32_t top = 100 - ((l.baseline - l.top) >> 16) - 1, bottom = 100 + ((l.bottom - l.baseline) >> 16) + 1;
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            if (before[size_t(y * 320 + x)] != after[size_t(y * 320 + x)])
                ++(x >= left && x <= right && y >= top && y <= bottom ? inside : outside);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    ASSERT_EQ(h.draw(), 0);
    EXPECT_EQ(changedPixels(before, raster()), 0);
}

// The story drawing of an item image lays the band of text on a path along the path too,
// where the window's highlight lays it.
TEST_F(TextHighlights, TheStoryDrawingHighlightsTextOnAPathAlongThePath) {
    makePathBox(u"along the path");
    const LineRecord& l = box->lines.lines.front();
    std::unique_ptr<ImageSurface> image = ImageSurface::create(320, 240);
    // The image starts out white, so any pixel of another colour below was drawn by the story
    // drawing.
    image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
    LayoutView* viewPointer = &view;
    ImageRenderDevice* device = newItemDrawerDevice(image.get(), &viewPointer);
    ASSERT_NE(device, nullptr);
    StoryLinesDrawing drawing(device, box.get(), 2, 6, 0, 1);
    drawing.drawStoryLines();
    const int32_t left = 30 + (advanceOf(0, 2) >> 16), right = 30 + (advanceOf(0, 6) >> 16) + 1;
    const int32_t top = 100 - ((l.baseline - l.top) >> 16) - 1, bottom = 100 + ((l.bottom - l.baseline) >> 16) + 1;
    int32_t inside = 0, outside = 0;
    const Raster& r = image->raster();
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            if (r.rgb(x, y) != 0xFFFFFF) ++(x >= left && x <= right && y >= top && y <= bottom ? inside : outside);
    // Asks for a filled band and not just some ink: for a band 30 wide and 17 high, more than 255
    // pixels must be coloured.
    EXPECT_GT(inside, (right - left) * (bottom - top) / 2);
    EXPECT_EQ(outside, 0);
    // deleteRenderDevice takes the address of a RenderDevice pointer, and a pointer to the derived
    // type's pointer does not convert to that. The device goes before the image it draws into,
    // which is freed at the end of the scope.
    RenderDevice* base = device;
    deleteRenderDevice(&base);
}

TEST_F(TextHighlights, ChecksInTheirOrder) {
    DisplayToggles::instance().setState(0, 0);
    const int32_t n = story->characterCount();
    LayoutView portless{0};
    struct Case {
        LayoutView* view;
        ItemObject* item;
        int32_t start, end;
        bool check;
        int32_t code;
        const char* why;
    };
    // Each refused case breaks one condition and keeps the others, so its code names that
    // condition. A missing view and a view without a port share code 4. The end may equal the
    // character count n, so n + 1 is the first position past the limit.
    const Case cases[] = {
        {nullptr, box.get(), 0, 4, true, 4, "no view"},
        {&view, nullptr, 0, 4, true, 5, "no item"},
        {&view, box.get(), 6, 4, true, 12, "reversed"},
        {&view, box.get(), -1, 4, true, 6, "the start outside"},
        {&view, box.get(), 0, n + 1, true, 7, "the end outside"},
        {&portless, box.get(), 0, 4, true, 4, "a view without a port"},
        {&view, box.get(), 3, 3, true, 0, "an empty range draws nothing"},
    };
    const std::vector<ColorRef> before = raster();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextHighlighter h(c.view, c.item, c.start, c.end, c.check, 0);
        EXPECT_EQ(h.draw(), c.code);
    }
    // One comparison covers all cases: neither a refused call nor an empty range may touch the
    // raster.
    EXPECT_EQ(changedPixels(before, raster()), 0);
}

TEST_F(TextHighlights, TheModeOverrideAndTemporarySelections) {
    story->buffer()->storeSelection(4, 9);
    {
        // The selection is replaced for the length of this block, and the destructor puts 4 to 9
        // back.
        TemporarySelection empty(story, 0, 0);
        EXPECT_EQ(story->selectionStart(), 0);
        EXPECT_EQ(story->selectionEnd(), 0);
    }
    EXPECT_EQ(story->selectionStart(), 4);
    EXPECT_EQ(story->selectionEnd(), 9);

    const std::vector<ColorRef> before = raster();
    DisplayToggles::instance().setState(0, 1);
    // The override wins over the mode given to the constructor: mode 1 would paint the highlighted
    // image, but 2 paints the normal one, which leaves the raster unchanged.
    EXPECT_EQ(setHighlightModeOverride(2), 0);
    TextHighlighter h(&view, box.get(), 4, 9, true, 1);
    ASSERT_EQ(h.draw(), 0);
    EXPECT_EQ(changedPixels(before, raster()), 0) << "the override shows the normal image";
    EXPECT_EQ(clearHighlightModeOverride(), 0);
    // Same range and mode as before; with the override cleared, mode 1 takes effect and the
    // highlight appears.
    TextHighlighter forced(&view, box.get(), 4, 9, true, 1);
    ASSERT_EQ(forced.draw(), 0);
    EXPECT_GT(changedPixels(before, raster()), 0);
}

}  // namespace

TEST_F(TextHighlights, LinesSetTighterThanTheirHeightAreInvertedOnce) {
    DisplayToggles::instance().setState(0, 0);
    // The second line starts 4 points above the first one's bottom, as tight leading
    // sets it: the overlap belongs to one band only, never inverted twice.
    LineRecord& second = const_cast<LineRecord&>(textLine(1));
    const LineRecord& first = textLine(0);
    second.top = first.bottom - 4 * kFixedOne;
    const std::vector<ColorRef> before = raster();
    const int32_t end = box->lines.textStart() + second.position + second.length;
    TextHighlighter h(&view, box.get(), box->lines.textStart() + first.position, end, true, 0);
    ASSERT_EQ(h.draw(), 0);
    const std::vector<ColorRef> once = raster();
    const int32_t x = 20 + 30;
    // All three heights lie in the 4 point overlap: 3, 1 and 3.5 points above the first line's
    // bottom. With that bottom at 14 points they fall on rows 21, 23 and 20.
    for (const Fixed v : {first.bottom - 3 * kFixedOne, first.bottom - kFixedOne, second.top + kFixedOne / 2}) {
        SCOPED_TRACE(v / 65536.0);
        const size_t at = size_t((10 + (v >> 16)) * 320 + x);
        // This is the check that catches a double inversion, which would leave the pixel as it
        // was. The comparison after the second draw could not, since four inversions restore the
        // raster just as two do.
        EXPECT_NE(once[at], before[at]) << "inverted";
    }
    ASSERT_EQ(h.draw(), 0);
    EXPECT_EQ(changedPixels(before, raster()), 0);
}
