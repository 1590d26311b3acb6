/*
 * Tests the drawing of composed text lines by running it against an output that records every call
 * instead of painting. A test builds a box and its lines with the fixture, often sets fields of a
 * line record by hand, redraws, and then compares the recorded calls with positions worked out
 * from the glyph advances. The drawing code also reads state outside the box, such as the clip
 * limits, the line draw state, the module table and the registered hooks, so the fixture's setup
 * and some tests put parts of it back. Handlers for modules and hooks are plain functions, which
 * reach the running test's log through pointers at namespace scope; a test sets the pointer before
 * a redraw can call the handler.
 */
#include "text/drawing/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "fonts/font_style_record.h"
#include "geometry/shape_bounds.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "text/composition/composition_driver.h"
#include "text/drawing/line_drawing_rules.h"
#include "text/stories/format_records.h"
#include "text/stories/module_data_lists.h"
#include "text/tests/fixed_advance_phase.h"
#include "text/tests/text_line_fixture.h"

namespace {

// Points to 16.16 fixed point: pts(0.5) is 0x8000 and pts(60) is 60 * 65536. A fraction finer than
// 1/65536 is cut off.
constexpr Fixed pts(double v) { return Fixed(v * 65536.0); }

// ---- Drawing a line, recorded ----

// The calls of the line drawing, in points.
struct RecordingOutput : TextLineOutput {
    // One record serves every kind of call, so some fields change meaning with it: for "empty
    // column" first is the column, for "invisible" it is the entry, and for "rule" tracking is the
    // rule's thickness. Fields a call doesn't set stay zero or empty.
    struct Call {
        std::string what;
        double x = 0, toX = 0, y = 0;
        int32_t first = 0, count = 0;
        std::u16string characters{};
        double tracking = 0;
        uint16_t flags = 0;
        double shade = 0;
    };
    // The inverse of pts. Every 16.16 value fits a double exactly, so many tests can compare with
    // EXPECT_DOUBLE_EQ.
    static double p(Fixed v) { return v / 65536.0; }
    int16_t kind = kOutputScreen;
    bool invisibles = false, greek = false;
    std::vector<Call> calls;

    int16_t outputKind() const override { return kind; }
    bool showsInvisibles() const override { return invisibles; }
    void drawEmptyColumn(TextBoxItem*, int16_t column, Fixed left) override {
        calls.push_back({"empty column", p(left), 0, 0, column});
    }
    // The pen returned is the start plus the advances of the entries, read from the box's own
    // metrics. It has to agree with the fixture's advanceOf, because the tests use that to predict
    // where the next stretch starts.
    Fixed drawGlyphEntries(TextBoxItem* box, int32_t first, int32_t count, Fixed x, Fixed y,
                           const CharacterAttributes&, uint16_t decorations) override {
        Fixed end = x;
        for (int32_t i = first; i < first + count; ++i) end += box->lines.metricAt(i)->advance;
        calls.push_back({"glyphs", p(x), p(end), p(y), first, count, {}, 0, decorations});
        return end;
    }
    // The characters are copied, so the record does not depend on the caller's buffer. The end
    // counts 5 points for each character plus the tracking, even for dots: 40 dots tracked by 0.5
    // would end 220 points on. The tab leader test expects the text only 40 points on, so the pen
    // after a leader can't come from this return value.
    Fixed drawCharacters(TextBoxItem*, const uint16_t* characters, int32_t count, Fixed x, Fixed y,
                         const CharacterAttributes&, int32_t, Fixed tracking) override {
        Call c{"characters", p(x), 0, p(y), 0, count};
        c.characters.assign(characters, characters + count);
        c.tracking = p(tracking);
        Fixed end = x;
        for (int32_t i = 0; i < count; ++i) end += pts(5) + tracking;
        c.toX = p(end);
        calls.push_back(c);
        return end;
    }
    // The dot is narrow on purpose: at half a point, a leader with a pitch of one point needs a
    // tracking of 0.5, which gives the leader tests round numbers.
    Fixed characterWidth(uint16_t c, const CharacterAttributes&) override { return c == '.' ? pts(0.5) : pts(5); }
    void drawInvisibles(TextBoxItem*, int32_t first, int32_t count, Fixed x, Fixed y,
                        const CharacterAttributes&) override {
        calls.push_back({"invisibles", p(x), 0, p(y), first, count});
    }
    void drawInvisibleEntry(TextBoxItem*, int32_t entry, Fixed x, Fixed y, const CharacterAttributes&) override {
        calls.push_back({"invisible", p(x), 0, p(y), entry, 1});
    }
    bool isGreeked(const CharacterAttributes&) override { return greek; }
    void drawGreekBar(Fixed fromX, Fixed toX, Fixed y, const CharacterAttributes&) override {
        calls.push_back({"greek", p(fromX), p(toX), p(y)});
    }
    void drawDecorations(Fixed fromX, Fixed toX, Fixed y, uint16_t decorations, const CharacterAttributes&) override {
        calls.push_back({"decoration", p(fromX), p(toX), p(y), 0, 0, {}, 0, decorations});
    }
    void drawOverflowMark(const FixedRect& r) override { calls.push_back({"overflow", p(r.left), p(r.right), p(r.top)}); }
    // The values are placed by the order of the fields in Call: the thickness lands in tracking,
    // and the shade, where 0x10000 is 1.0, lands in the last field. A field added to Call before
    // these would shift them.
    void drawRule(TextBoxItem*, Fixed fromX, Fixed toX, Fixed y, Fixed width, int16_t, Fixed shade, int16_t) override {
        calls.push_back({"rule", p(fromX), p(toX), p(y), 0, 0, {}, p(width), 0, p(shade)});
    }
    // The kinds of all calls in the order they were made, for tests where the sequence matters and
    // not the positions.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.what);
        return out;
    }
    // The pointers lead into calls, so they hold only until the next recorded call or a clear. Ask
    // again after each redraw.
    std::vector<const Call*> of(const std::string& what) const {
        std::vector<const Call*> out;
        for (const Call& c : calls)
            if (c.what == what) out.push_back(&c);
        return out;
    }
};

class LineDrawing : public TextLineFixture {
protected:
    // The clip limits and the draw state outlive a test. Without these resets a conversion count,
    // a cached extent or a composition version set by one test would carry over into the next.
    void SetUp() override {
        TextLineFixture::SetUp();
        resetTextClipLimits();
        textLineDrawState() = TextLineDrawState();
        resetTextDrawingState();
    }
    // Draws every line of the box through the range redraw.
    void redraw(RecordingOutput& out) {
        // First and last box are the same, so the range holds just this box. The request is new
        // for each call, so no progress of an earlier redraw is taken up.
        TextRedrawRequest request;
        request.output = &out;
        request.range.firstBox = box.get();
        request.range.lastBox = box.get();
        EXPECT_EQ(redrawTextRange(request), -1);
    }
};

// The text splits into entries 0 to 4, the space at 5, and entries 6 to 10. The space gives no
// glyph call of its own; it shows only as the gap before the second stretch. The baseline of 22 is
// the box's top at 10 plus 12.
TEST_F(LineDrawing, WordsAreStretchesAndSpacesMoveThePen) {
    makeBox(u"Hello world", 20, 10, 300, 100);
    addLine(0, 11, 0);
    RecordingOutput out;
    redraw(out);
    const auto glyphs = out.of("glyphs");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0]->first, 0);
    EXPECT_EQ(glyphs[0]->count, 5);
    EXPECT_DOUBLE_EQ(glyphs[0]->x, 20) << "the pen starts at the box's left";
    EXPECT_DOUBLE_EQ(glyphs[0]->y, 22) << "on the line's baseline";
    EXPECT_EQ(glyphs[1]->first, 6);
    EXPECT_DOUBLE_EQ(glyphs[1]->x, 20 + RecordingOutput::p(advanceOf(0, 6))) << "after the space's advance";
}

// A line that holds a drop cap draws the cap as a stretch of its own; the text after it
// starts at the cap's width (in 1/8 points) from the column start, where the lines below
// it start too. A cap without a width leaves the pen where the cap's glyphs end.
TEST_F(LineDrawing, AfterADropCapThePenGoesToTheCapsWidth) {
    // The expected first entries of the stretches for one setting of the line. "Drop cap" has its
    // space at entry 4, so the second word starts at 5; a cap of two characters gives the
    // stretches 0, 2 and 5.
    struct Case {
        uint8_t chars;
        int16_t value;
        std::vector<int32_t> firsts;
        const char* why;
    };
    const Case cases[] = {
        {1, 240, {0, 1, 5}, "one character, 30 points"},
        {2, 241, {0, 2, 5}, "two characters, 30 1/8 points"},
        {1, 0, {0, 5}, "no width measured: drawn with the word"},
        {0, 240, {0, 5}, "no drop cap on the line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new box for each case, so the cap fields written into the line record do not reach the
        // next one.
        makeBox(u"Drop cap", 20, 10, 300, 100);
        addLine(0, 8, 0);
        LineRecord& line = *box->lines.lineAt(0);
        line.dropCapLines = 3;
        line.dropCapChars = c.chars;
        line.dropCapValue = c.value;
        RecordingOutput out;
        redraw(out);
        const auto glyphs = out.of("glyphs");
        ASSERT_EQ(glyphs.size(), c.firsts.size());
        for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(glyphs[i]->first, c.firsts[i]) << i;
        EXPECT_DOUBLE_EQ(glyphs[0]->x, 20);
        if (c.firsts.size() == 3) {
            // The value is in eighths of a point, so 241 is 30.125 and the text after the cap
            // starts at 50.125. The division is by 8.0 to keep that fraction.
            const double capRight = 20 + c.value / 8.0;
            EXPECT_DOUBLE_EQ(glyphs[1]->x, capRight) << "the cap's width from the column start";
            // The second word lies after the rest of the first word and the space, measured from
            // the cap's width and not from the end of the cap's glyphs.
            EXPECT_NEAR(glyphs[2]->x, capRight + RecordingOutput::p(advanceOf(c.chars, 5)), 1e-4);
        } else {
            EXPECT_NEAR(glyphs[1]->x, 20 + RecordingOutput::p(advanceOf(0, 5)), 1e-4);
        }
    }
}

TEST_F(LineDrawing, LinesTheDriverComposedAreDrawnInTheirColumns) {
    // Two columns of two lines, then overflow: the driver's own lines over its glyph items.
    const std::u16string text = u"aaaa bbbb cccc dddd eeee ffff";
    makeBox(text, 0, 0, 70, 24);
    // Two columns and a gutter of 10 in a width of 70 leave 30 for each column, so the second one
    // starts at 30 + 10 = 40.
    box->columnCount = 2;
    box->gutterWidth = pts(10);
    // The phase is given the same width, height, columns and gutter as the box. The two are set
    // separately, so a change to one has to be made to the other, or the lines would be drawn in
    // columns they were not composed for.
    FixedAdvancePhase phase(text, pts(70), pts(24));
    phase.setColumns(2, pts(10));
    composeTextBoxLines(phase, phase.lines);
    box->lines = phase.lines;
    RecordingOutput out;
    redraw(out);
    const auto glyphs = out.of("glyphs");
    // Each column holds two lines in its height of 24, at baselines 12 and 24. Four of the six
    // words are drawn, and the last two are left to the overflow.
    ASSERT_EQ(glyphs.size(), 4u) << "one word on each line";
    const double lefts[] = {0, 0, 40, 40};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Each word has four letters and a space, so word i starts at entry 5 * i.
        EXPECT_EQ(glyphs[i]->first, 5 * i);
        EXPECT_EQ(glyphs[i]->count, 4);
        EXPECT_DOUBLE_EQ(glyphs[i]->x, lefts[i]) << "the second column one pitch to the right";
        EXPECT_DOUBLE_EQ(glyphs[i]->y, i % 2 ? 24 : 12);
    }
    EXPECT_EQ(out.of("overflow").size(), 1u);
}

TEST_F(LineDrawing, LinesOfOneExtentAreConvertedToPixelsOnce) {
    makeBox(u"one two three", 0, 0, 300, 100);
    addLine(0, 4, 0);
    addLine(4, 8, 20);
    addLine(8, 13, 40, 10);
    RecordingOutput out;
    redraw(out);
    // The first two lines share their left and right edges, so the second takes the cached pixels.
    // The indent of 10 changes the left edge of the third and forces the second conversion.
    EXPECT_EQ(textLineDrawState().conversions, 2) << "the third line is indented";
    RecordingOutput print;
    print.kind = kOutputPostScript;
    redraw(print);
    // The count goes on from the screen redraw, so an unchanged 2 means that the PostScript redraw
    // converted nothing.
    EXPECT_EQ(textLineDrawState().conversions, 2) << "no pixels off the screen";
}

TEST_F(LineDrawing, ALineBoxAtTheLargestEdgeIsConvertedToItsWholePixels) {
    // The right edge at the largest Fixed rounds up past it without overflow.
    makeBox(u"one", 0, 0, 300, 100);
    // Written straight into the outline, since a left edge and a width in points would not give
    // exactly this right edge.
    box->outline[3] = kFixedMax;
    addLine(0, 3, 0);
    RecordingOutput out;
    redraw(out);
    const TextLineDrawState& s = textLineDrawState();
    ASSERT_EQ(s.conversions, 1);
    EXPECT_EQ(s.cachedRight, kFixedMax);
    // The largest Fixed lies just under 32768, so rounding up gives 0x8000. Adding 0xFFFF before
    // the shift would overflow 32 bits, and the result is one more than a signed 16-bit pixel can
    // hold.
    EXPECT_EQ(s.cachedPixelRight, 0x8000) << "the last partial pixel is counted whole";
    EXPECT_EQ(s.cachedPixelLeft, 0);
}

TEST_F(LineDrawing, OnlyWhatLiesInsideTheUpdatesLimitsIsDrawn) {
    makeBox(u"aaa bbb ccc", 0, 0, 300, 100);
    addLine(0, 11, 0);
    addLine(0, 11, 20);
    // The limits hold the middle word of the first line; the second line is drawn whole.
    setTextClipLimits(0, advanceOf(0, 4), advanceOf(0, 7));
    RecordingOutput out;
    TextRedrawRequest request;
    request.output = &out;
    // The box is passed in the list of boxes here and not as a range, so this also covers the
    // other way to name what is redrawn.
    request.boxes = {box.get()};
    redrawTextRange(request);
    const auto glyphs = out.of("glyphs");
    // One stretch from the limited line and three from the whole one.
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0]->first, 4);
    EXPECT_EQ(glyphs[0]->count, 3);
    // The skipped word still moves the pen: "bbb" is drawn at its usual place, not at the line's
    // start.
    EXPECT_DOUBLE_EQ(glyphs[0]->x, RecordingOutput::p(advanceOf(0, 4)));
    EXPECT_EQ(glyphs[1]->first, 11) << "the next line from its start";
    resetTextClipLimits();
}

TEST_F(LineDrawing, AHyphenationBreakDrawsAHyphenThatIsNotInTheStory) {
    makeBox(u"compo sition", 0, 0, 300, 100);
    // The first line ends before entry 5 and the second starts at 6, so the space belongs to
    // neither line. The flag on the first line alone asks for the hyphen.
    addLine(0, 5, 0);
    addLine(6, 12, 20);
    box->lines.lineAt(0)->lineFlags = kLineFlagHyphenBreak;
    RecordingOutput out;
    redraw(out);
    const auto added = out.of("characters");
    ASSERT_EQ(added.size(), 1u) << "one hyphen, on the first line only";
    EXPECT_EQ(added[0]->characters, u"-");
    EXPECT_DOUBLE_EQ(added[0]->x, RecordingOutput::p(advanceOf(0, 5))) << "at the pen after the last glyph";
    EXPECT_DOUBLE_EQ(added[0]->y, 12);
}

TEST_F(LineDrawing, TabLeadersFillFromTheTabToItsStop) {
    makeBox(u"a\tb", 0, 0, 300, 100);
    addLine(0, 3, 0);
    // A tab list with a dot leader at 60 points.
    Handle stops = HandleNew(sizeof(TabStop));
    TabStop stop{};
    // The second element of kindData is the character that fills the tab. The rest of the stop
    // stays zero from its initializer.
    stop.kindData[1] = '.';
    stop.position = pts(60);
    std::memcpy(*stops, &stop, sizeof stop);
    // The list is passed as its handle's reference, cast to the 32-bit value that the attribute
    // call takes. Zero means that the attribute was applied.
    ASSERT_EQ(story->applyParagraphAttribute(0, 3, kParagraphTabList, int32_t(stops.ref()), nullptr), 0);
    HandleDispose(stops);
    RecordingOutput out;
    redraw(out);
    const auto leaders = out.of("characters");
    ASSERT_EQ(leaders.size(), 1u);
    const double tabStart = RecordingOutput::p(advanceOf(0, 1));
    // The dot measures half a point: the leader goes a point apart from the tab's start.
    EXPECT_EQ(leaders[0]->characters, std::u16string(40, u'.'));
    EXPECT_NEAR(leaders[0]->tracking, 0.5, 1e-4);
    EXPECT_NEAR(leaders[0]->x, tabStart, 1e-4) << "40 points of room, no remainder";
    const auto glyphs = out.of("glyphs");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_NEAR(glyphs[1]->x, tabStart + 40, 1e-4) << "the text goes on after the tab";
}

// A stop without a fill of its own takes the one the document chooses: a blank fill draws
// no leader, the other draws dots.
TEST_F(LineDrawing, AStopWithoutAFillTakesTheDocumentsDefault) {
    makeBox(u"a\tb", 0, 0, 300, 100);
    addLine(0, 3, 0);
    Handle stops = HandleNew(sizeof(TabStop));
    TabStop stop{};
    // Only the position is set. The fill stays zero, which is what sends the drawing to the
    // document's choice.
    stop.position = pts(60);
    std::memcpy(*stops, &stop, sizeof stop);
    ASSERT_EQ(story->applyParagraphAttribute(0, 3, kParagraphTabList, int32_t(stops.ref()), nullptr), 0);
    HandleDispose(stops);
    DocumentRecord* document = currentDocument();
    ASSERT_NE(document, nullptr);
    for (uint8_t choice : {0, 1}) {
        // Cast to int because a uint8_t would be printed as a character in the trace.
        SCOPED_TRACE(int(choice));
        document->defaultTabFillChoice = choice;
        RecordingOutput out;
        redraw(out);
        const auto leaders = out.of("characters");
        if (choice == 0) {
            EXPECT_TRUE(leaders.empty()) << "a blank fill";
        } else {
            ASSERT_EQ(leaders.size(), 1u);
            EXPECT_EQ(leaders[0]->characters, std::u16string(40, u'.'));
        }
    }
    // The record belongs to the current document and not to this test, so the choice goes back to
    // 0, the blank fill.
    document->defaultTabFillChoice = 0;
}

TEST_F(LineDrawing, TheOverflowMarkShowsOnTheScreenAndNotInPrint) {
    makeBox(u"more text than fits", 0, 0, 100, 40);
    // Entries 0 to 9 hold "more text " with two words, hence two stretches on either output.
    addLine(0, 10, 0);
    addEndLine(lineKindOverflow, 10, 20);
    for (int16_t kind : {kOutputScreen, kOutputPostScript}) {
        SCOPED_TRACE(kind);
        RecordingOutput out;
        out.kind = kind;
        redraw(out);
        EXPECT_EQ(out.of("overflow").size(), kind == kOutputScreen ? 1u : 0u);
        EXPECT_EQ(out.of("glyphs").size(), kind == kOutputScreen ? 2u : 2u) << "the text is drawn on both";
    }
}

TEST_F(LineDrawing, InvisiblesAndGreekingOfAStretch) {
    makeBox(u"one two\r", 0, 0, 300, 100);
    addLine(0, 8, 0);
    RecordingOutput out;
    out.invisibles = true;
    redraw(out);
    // The marks of a word come before its glyphs. The space and the return are single entries,
    // each recorded as "invisible" between or after the words.
    EXPECT_EQ(out.names(), (std::vector<std::string>{"invisibles", "glyphs", "invisible", "invisibles", "glyphs",
                                                     "invisible"}))
        << "the marks of each stretch, the space's and the return's";
    RecordingOutput greeked;
    greeked.invisibles = true;
    greeked.greek = true;
    redraw(greeked);
    EXPECT_EQ(greeked.of("glyphs").size(), 0u) << "greeked text on the screen draws bars";
    EXPECT_EQ(greeked.of("greek").size(), 2u);
    // This counts the marks of whole stretches only; the single marks of the space and the return
    // have another name in the record.
    EXPECT_EQ(greeked.of("invisibles").size(), 0u) << "no marks on greeked stretches";
    RecordingOutput printed;
    printed.kind = kOutputPostScript;
    printed.greek = true;
    redraw(printed);
    EXPECT_EQ(printed.of("glyphs").size(), 2u) << "greeking is for the screen";
}

TEST_F(LineDrawing, UnderlineEndsWithTheLastStretchOfTheLine) {
    makeBox(u"under lined", 0, 0, 300, 100);
    ASSERT_EQ(story->applyCharacterAttribute(0, 11, kCharacterStyleFlags, kStyleUnderline, nullptr, 0), 0);
    addLine(0, 11, 0);
    RecordingOutput out;
    redraw(out);
    const auto glyphs = out.of("glyphs");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0]->flags, kDecorationUnderline);
    // The end flag is on the last stretch alone, so the output can tell where the underline stops.
    // The first stretch must not have it, since the line goes on under the space.
    EXPECT_EQ(glyphs[1]->flags, kDecorationUnderline | kDecorationEnds);
    EXPECT_EQ(out.of("decoration").size(), 3u) << "both stretches and the space between them";
}

TEST_F(LineDrawing, EmptyColumnsAfterTheBoxEndAreDrawn) {
    makeBox(u"short", 0, 0, 300, 100);
    // Columns count from 0. The text fills only the first, so columns 1 and 2 are reported as
    // empty.
    box->columnCount = 3;
    addLine(0, 5, 0);
    addEndLine(lineKindStoryEnd, 5, 20);
    RecordingOutput out;
    redraw(out);
    const auto empty = out.of("empty column");
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0]->first, 1);
    EXPECT_EQ(empty[1]->first, 2);
    EXPECT_GT(empty[1]->x, empty[0]->x);
}

// Draws one line per call of typingPending until the user types after the first.
struct TypingOutput : RecordingOutput {
    mutable int asked = 0;
    int typeAfter = 1;
    bool typingPending() const override { return ++asked == typeAfter; }
};

TEST_F(LineDrawing, ARedrawStopsWhenTheUserTypesAndResumesWhereItStopped) {
    makeBox(u"one two three", 0, 0, 300, 100);
    addLine(0, 4, 0);
    addLine(4, 8, 20);
    addLine(8, 13, 40);
    TypingOutput out;
    TextRedrawRequest request;
    request.output = &out;
    request.range.firstBox = request.range.lastBox = box.get();
    // The same request is used for the following redraws, because the place to resume is kept in
    // its range.
    request.interruptible = true;
    redrawTextRange(request);
    EXPECT_EQ(request.range.progress, kRedrawInterrupted);
    EXPECT_EQ(request.range.resumeLine, 1);
    // The first question is already answered with yes, yet one line is drawn: an interrupted
    // redraw still gets ahead by a line.
    EXPECT_EQ(out.of("glyphs").size(), 1u);
    out.typeAfter = 0;  // no more typing
    redrawTextRange(request);
    EXPECT_EQ(request.range.progress, 0);
    const auto glyphs = out.of("glyphs");
    // The calls add up over both redraws: one line before the stop and two after it.
    ASSERT_EQ(glyphs.size(), 3u) << "the rest, not the first line again";
    EXPECT_EQ(glyphs[1]->first, 4);
    EXPECT_EQ(glyphs[2]->first, 8);
    // Progress saved for a box that is no longer in the range starts the redraw afresh.
    TextBoxItem other;
    request.range.progress = kRedrawInterrupted;
    request.range.resumeBox = &other;
    request.range.resumeLine = 2;
    out.calls.clear();
    redrawTextRange(request);
    EXPECT_EQ(out.of("glyphs").size(), 3u);
}

// Modules: a module run draws through its module, which may move the pen.
struct ModuleLog {
    bool movesPen = true;
    Fixed movePenTo = 0;
};
ModuleLog* moduleLog = nullptr;

// The handler must match the signature for registration and can't capture, so it takes its orders
// from moduleLog, which must be set before a redraw reaches it. Leaving penX alone is how a module
// says that it did not move the pen.
int32_t moduleDraws(void* block, void*) {
    auto* b = static_cast<ModuleRunDrawBlock*>(block);
    if (moduleLog->movesPen) b->penX = moduleLog->movePenTo;
    return 0;
}

TEST_F(LineDrawing, AModuleRunMovesThePenWhereItsModuleLeavesIt) {
    makeBox(u"ab\u0004cd", 0, 0, 300, 100);
    // The upper three bytes are the letters of the module and the low byte holds the class bits.
    // The module added below as "ABCx" still matches, so the match goes by the three letters.
    constexpr uint32_t kOwner = 0x41424300 | kClassObject;  // module "ABC", an object
    ASSERT_EQ(story->applyCharacterAttribute(2, 3, kCharacterRunClass, int32_t(kOwner), nullptr, 0), 0);
    addLine(0, 5, 0);
    ModuleLog log;
    moduleLog = &log;
    log.movePenTo = pts(150);
    {
        RecordingOutput out;
        redraw(out);
        const auto glyphs = out.of("glyphs");
        ASSERT_EQ(glyphs.size(), 2u);
        // Without the module the run at entry 2 is passed by its own advance, so the text after it
        // starts at the sum of the first three advances.
        EXPECT_DOUBLE_EQ(glyphs[1]->x, RecordingOutput::p(advanceOf(0, 3))) << "no module: the pen stays";
    }
    moduleTable().add(fourCC("ABCx"), kModuleApiLevel);
    ASSERT_EQ(registerCodeHandler(fourCC("ABCx"), kMessageModuleRunDraw, moduleDraws, kHookModeInTurn, 100, nullptr,
                                  nullptr),
              0);
    // The line's extra spacing follows the module's pen unless the run is an object; from
    // version 6 only when the module moved the pen.
    box->lines.lineAt(0)->charSpacing = pts(2);
    const double stays = RecordingOutput::p(advanceOf(0, 3));
    struct Case {
        uint32_t classBits;
        int16_t version;
        bool moves;
        double want;
        const char* why;
    };
    // With the pen moved to 150 and a spacing of 2, a payload ends at 152 and an object at 150.
    // When the module leaves the pen, version 13 keeps the run's advance alone, while version 5
    // adds the 2 points to it.
    const Case cases[] = {
        {kClassObject, 13, true, 150, "an object: the module's pen alone"},
        {kClassPayload, 13, true, 152, "a payload: with the line's spacing"},
        {kClassPayload, 13, false, stays, "a module that leaves the pen: nothing added"},
        {kClassPayload, 5, true, 152, "version 5"},
        {kClassPayload, 5, false, stays + 2, "version 5 adds the spacing all the same"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(story->applyCharacterAttribute(2, 3, kCharacterRunClass, int32_t(0x41424300 | c.classBits), nullptr, 0),
                  0);
        // The version is read from the shared draw state, so each case sets its own before the
        // redraw.
        textLineDrawState().compositionVersion = c.version;
        log.movesPen = c.moves;
        RecordingOutput out;
        redraw(out);
        const auto glyphs = out.of("glyphs");
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_DOUBLE_EQ(glyphs[1]->x, c.want);
    }
    moduleLog = nullptr;
}

TEST_F(LineDrawing, AnAnchorCharacterIsTheRunsWhateverItsNumber) {
    // The anchor of item number 9 holds the character 9: no tab, and without its item
    // nothing is drawn; the pen moves by its advance and the line's spacing.
    makeBox(u"ab\tcd", 0, 0, 300, 100);
    ASSERT_EQ(story->applyCharacterAttribute(2, 3, kCharacterRunClass, int32_t(kRunClassAnchoredItem), nullptr, 0), 0);
    addLine(0, 5, 0);
    box->lines.metricAt(2)->advance = pts(30);
    box->lines.lineAt(0)->charSpacing = pts(1);
    std::vector<ItemObject*> anchored;
    RecordingOutput out;
    // The line is drawn directly here, to get at the list of anchored items, so the test sets the
    // origin itself. At 0 the pen positions are plain sums of advances.
    textLineDrawState().originX = textLineDrawState().originY = 0;
    ASSERT_TRUE(drawTextLine(out, box.get(), 0, 0, pts(300), &anchored, nullptr));
    EXPECT_TRUE(anchored.empty()) << "no such item";
    EXPECT_EQ(out.of("characters").size(), 0u) << "no leader";
    const auto glyphs = out.of("glyphs");
    ASSERT_EQ(glyphs.size(), 2u);
    // The run's advance of 30 and the line's spacing of 1 make the 31 points after the first two
    // letters.
    EXPECT_DOUBLE_EQ(glyphs[1]->x, RecordingOutput::p(advanceOf(0, 2)) + 31);
}

std::vector<TextMarkerBlock>* markerLog = nullptr;
// The block is copied, so it can be checked after the redraw has ended.
int32_t logMarker(void* block, void*) {
    markerLog->push_back(*static_cast<TextMarkerBlock*>(block));
    return 0;
}

TEST_F(LineDrawing, RunsWithMarkerEntriesTellTheirModulesOncePerLine) {
    makeBox(u"plain ", 0, 0, 300, 100);
    ModuleDataList list;
    ModuleDataEntry entry{};
    entry.moduleId = 0x41424300;
    entry.flags = kModuleEntryComposition;
    ASSERT_EQ(list.append(entry), noErr);
    const int16_t index = internFormatList(tables->formatRecords().handleLists(), list);
    // The marked run is typed with the list; the text is then set in the font again.
    CharacterAttributes& typing = story->typingAttributes();
    // Text inserted from here on takes the list's index from the typing attributes.
    typing.words48[0] = index;
    insert(story, 6, u"marked");
    // Set back before the next insertion, or " plain" would carry the list too and the marker on
    // the second line would run on past 12.
    typing.words48[0] = 0;
    insert(story, 12, u" plain");
    ASSERT_EQ(story->applyCharacterAttribute(0, 18, kCharacterFont, sans, nullptr, 0), 0);
    ASSERT_EQ(story->applyCharacterAttribute(0, 18, kCharacterSize, fontSize, nullptr, 0), 0);
    // The lines meet at entry 9, in the middle of "marked" at 6 to 12, so the run has to be
    // reported as 6 to 9 and 9 to 12.
    addLine(0, 9, 0);
    addLine(9, 18, 20);
    moduleTable().add(fourCC("ABCx"), kModuleApiLevel);
    ASSERT_EQ(registerCodeHandler(fourCC("ABCx"), kMessageModuleTextMarker, logMarker, kHookModeInTurn, 100, nullptr,
                                  nullptr),
              0);
    std::vector<TextMarkerBlock> log;
    markerLog = &log;
    RecordingOutput out;
    redraw(out);
    markerLog = nullptr;
    ASSERT_EQ(log.size(), 2u) << "the marked run on each of its two lines";
    EXPECT_EQ(log[0].from, 6);
    EXPECT_EQ(log[0].to, 9) << "cut at the line's end";
    EXPECT_EQ(log[1].from, 9);
    EXPECT_EQ(log[1].to, 12);
    EXPECT_NE(log[0].region, 0u) << "with the stretch's region";
}

std::vector<int16_t>* hookLog = nullptr;
// One function for each hook, since the handlers do not look at their argument and so could not
// tell which hook was raised. The comma expression logs first and then returns 0.
int32_t logHook404(void*) { return hookLog->push_back(kHookTextLineDraw), 0; }
int32_t logHook139(void*) { return hookLog->push_back(kHookStretchBefore), 0; }
int32_t logHook140(void*) { return hookLog->push_back(kHookStretchAfter), 0; }
int32_t logHook827(void*) { return hookLog->push_back(kHookSpaceBefore), 0; }
int32_t logHook828(void*) { return hookLog->push_back(kHookSpaceAfter), 0; }
int32_t logHook134(void*) { return hookLog->push_back(kHookModuleLineEnd), 0; }

TEST_F(LineDrawing, LinesWithModuleDataRaiseTheStepHooksInOrder) {
    makeBox(u"a b c d", 0, 0, 300, 100);
    addLine(0, 4, 0);
    addLine(4, 7, 20);
    // The flag is on the second line only, which lets the first show what a line without module
    // data raises.
    box->lines.lineAt(1)->moduleFlags = 0x8;
    std::vector<int16_t> log;
    hookLog = &log;
    for (auto [hook, handler] : {std::pair<int16_t, HookHandler>{kHookTextLineDraw, logHook404},
                                 {kHookStretchBefore, logHook139}, {kHookStretchAfter, logHook140},
                                 {kHookSpaceBefore, logHook827}, {kHookSpaceAfter, logHook828},
                                 {kHookModuleLineEnd, logHook134}})
        ASSERT_EQ(registerHookHandler(hook, handler, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    RecordingOutput out;
    redraw(out);
    // The first 404 is the plain line "a b ". The second line follows with 404, then 139 and 140
    // around "c", 827 and 828 around the space, 139 and 140 around "d", and 134 at the line's end.
    EXPECT_EQ(log, (std::vector<int16_t>{404, 404, 139, 140, 827, 828, 139, 140, 134}))
        << "the plain line raises only 404";
    RecordingOutput print;
    print.kind = kOutputPostScript;
    log.clear();
    redraw(print);
    EXPECT_EQ(log.front(), kHookStretchBefore) << "no 404 on PostScript output";
    hookLog = nullptr;
}

TEST_F(LineDrawing, RuleLinesDrawTheirRule) {
    makeBox(u"ruled", 10, 10, 200, 100);
    // The rule line runs from 2 to 6 below the box's top at 10, so its middle is at 10 + 4 = 14.
    // The rule is 150 long from the box's left, which gives 10 to 160.
    addRuleLine(2, 6, 0, 150, 2);
    addLine(0, 5, 8);
    RecordingOutput out;
    redraw(out);
    const auto rules = out.of("rule");
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_DOUBLE_EQ(rules[0]->x, 10);
    EXPECT_DOUBLE_EQ(rules[0]->toX, 160);
    EXPECT_DOUBLE_EQ(rules[0]->y, 14) << "in the middle of the rule line";
    EXPECT_DOUBLE_EQ(rules[0]->tracking, 2) << "its thickness";
    EXPECT_DOUBLE_EQ(rules[0]->shade, 1) << "a paragraph made here has its rules in full";

    // Each rule at its paragraph's shade: above (kind 58), below (kind 59).
    for (const bool below : {false, true})
        for (const Fixed shade : {Fixed(0), Fixed(0x4000), Fixed(0x10000)}) {
            SCOPED_TRACE(std::to_string(below) + " " + std::to_string(shade));
            ASSERT_EQ(story->applyParagraphAttribute(0, 5, below ? 59 : 58, shade, nullptr), 0);
            // The paragraph's other rule gets a half shade, which is none of the expected values
            // 0, 0.25 and 1. Taking the shade of the wrong rule would therefore fail in every
            // case.
            ASSERT_EQ(story->applyParagraphAttribute(0, 5, below ? 58 : 59, 0x8000, nullptr), 0);
            box->lines.lineAt(0)->ruleBelow = below;
            out.calls.clear();
            redraw(out);
            ASSERT_EQ(out.of("rule").size(), 1u);
            EXPECT_DOUBLE_EQ(out.of("rule")[0]->shade, shade / 65536.0);
        }
}

TEST_F(LineDrawing, FirstLineExtentsAndTheTextAreaOutline) {
    makeBox(u"first", 10, 20, 200, 100);
    // Both start at 1, so that the expected top of 0 shows a real write and not the initial value.
    Fixed top = 1, bottom = 1;
    firstLineExtents(box.get(), &top, &bottom);
    EXPECT_EQ(top, 0) << "an empty box: the text area's top";
    EXPECT_GT(bottom, fontSize) << "the first line's ascent and descent";
    addLine(0, 5, 3);
    firstLineExtents(box.get(), &top, &bottom);
    // The extents are measured from the top of the text area: the box's own top of 20 is not in
    // them.
    EXPECT_EQ(top, pts(3));
    // A line here is five quarters of the font size high.
    EXPECT_EQ(bottom, pts(3) + fontSize * 5 / 4);
    ShapeHandle shape = textAreaOutline(box.get(), FixedRect{});
    ASSERT_TRUE(shape);
    FixedRect r;
    shapeBounds(shape, &r);
    EXPECT_EQ(r.left, pts(10));
    EXPECT_EQ(r.top, pts(20));
    // The outline is in the coordinates of the box's surroundings: 10 + 200 = 210 on the right and
    // 20 + 100 = 120 at the bottom.
    EXPECT_EQ(r.right, pts(210));
    EXPECT_EQ(r.bottom, pts(120));
    // The caller owns the returned shape and has to dispose of it.
    disposeHandleRef(&shape);
}

}  // namespace
