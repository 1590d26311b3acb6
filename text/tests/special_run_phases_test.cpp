// The handlers on the composition job's hooks that rewrite the line items of special runs:
// glyphs by id, OpenType alternates, page numbers and anchored items, in DejaVu Sans.
#include "text/composition/special_run_phases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/composition_context.h"
#include "text/composition/composition_job.h"
#include "text/line_item_list.h"
#include "text/stories/format_records.h"
#include "text/tests/fonted_story_fixture.h"

namespace {

// Points become 16.16 fixed numbers, the unit of the sizes, offsets and advances below: pt(30) is
// 30 x 65536 = 1966080.
constexpr Fixed pt(double v) { return Fixed(v * 65536); }
constexpr uint32_t kPayload = kClassPayload;
constexpr uint16_t kAllCaps = 0x0400;

// A text box on a spread showing a story in DejaVu Sans 12 pt, a job over it with no phases
// of its own, and items made as glyph mapping makes them: one per character, a special
// character with its data one item of the special run, each with its glyph and advance.
class SpecialRunPhases : public FontedStoryFixture {
protected:
    // Each step feeds the next: the font number goes into the typing attributes, the box and its
    // story into the job, and the same font number into the entry from which the helpers take
    // glyphs and widths. A failed assertion here also keeps the test body from running.
    void SetUp() override {
        FontedStoryFixture::SetUp();
        sans = fontService().fontNumberOfName("DejaVu Sans");
        ASSERT_GT(sans, 0);
        box = new TextBoxItem();
        spread.appendItem(box);
        story = storyOf(tables->createStory(false, kReasonBoxChain, box, nullptr));
        ASSERT_NE(story, nullptr);
        story->typingAttributes().fontNumber = int16_t(sans);
        story->typingAttributes().fontSize = 12 << 16;
        job.emplace(box, story);
        // State 0 keeps its phase. The others are cleared, so that in runStates the changes to
        // items made by hand come from the hooks.
        for (int32_t s = 1; s < kJobStateCount; ++s) job->setPhase(s, nullptr);
        FontStyleRecord record(sans, 0);
        font.emplace(record);
        ASSERT_NE(font->entry(), nullptr);
    }
    // The hook handlers and the page number source are set through free functions and would
    // outlast the test, so they are taken off here. The job and the font entry go before the base
    // class tears down what they were built on.
    void TearDown() override {
        removeStoryPhaseHooks();
        setPageNumberTextSource(nullptr);
        job.reset();
        font.reset();
        FontedStoryFixture::TearDown();
    }
    // The run class and style travel in the story's typing attributes, which the inserted text
    // takes on. Both are put back to 0 afterwards, or the next plain text typed would join the
    // special run.
    void type(std::u16string_view text, uint32_t runClass = 0, uint16_t style = 0) {
        story->typingAttributes().values16[3] = int32_t(runClass);
        story->typingAttributes().typeStyle = style;
        insert(story, story->characterCount(), text);
        story->typingAttributes().values16[3] = 0;
        story->typingAttributes().typeStyle = 0;
    }
    // A special run with its data bytes (one character each).
    void special(uint32_t runClass, const std::vector<uint8_t>& data) {
        // Character 4 marks the run and its class says which kind it is. Each data byte is then
        // widened to one character of the payload class, so eight bytes take eight text positions.
        type(u"\x04", runClass);
        std::u16string bytes(data.begin(), data.end());
        if (!bytes.empty()) type(bytes, kPayload);
    }
    // The glyph id sits in the first two data bytes, high byte first: 0xFFF0 is stored as 0xFF,
    // 0xF0. The other bytes stay 0. dataLength must be at least 2 for these two writes.
    void glyphRun(uint16_t glyph, std::u16string_view text, int32_t dataLength = kGlyphRunDataLength) {
        std::vector<uint8_t> data(size_t(dataLength), 0);
        data[0] = uint8_t(glyph >> 8), data[1] = uint8_t(glyph);
        special(kGlyphRunStartClass, data);
        type(text);
        special(kGlyphRunEndClass, {});
    }
    // The data is the four letters of the tag, without its closing zero, then the index as two
    // bytes, high byte first, and two zeros. Index -1 goes through uint16_t and is stored as 0xFF,
    // 0xFF.
    void alternateRun(const char (&tag)[5], int16_t index, std::u16string_view text) {
        special(kAlternateRunStartClass, {uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), uint8_t(tag[3]),
                                          uint8_t(uint16_t(index) >> 8), uint8_t(index), 0, 0});
        type(text);
        special(kAlternateRunEndClass, {});
    }
    // Items are made for the whole story whatever the start; start only moves the beginning of the
    // range that the handlers are told was mapped. The list is cleared first, so a test can map
    // the same story again.
    void mapItems(int32_t start = 0) {
        LineItemList& items = box->lines;
        items.clearGlyphs();
        for (int32_t p = 0; p < story->characterCount();) {
            const uint16_t c = story->characterAt(p);
            // The data characters get no items of their own because the position jumps over them:
            // a glyph run's character at 1 with 72 bytes gives one item of 73 characters, and the
            // next item starts at 74.
            const int32_t n = c == 4 ? job->specialRunLength(p) : 1;
            const int32_t i = items.appendItem(p, uint16_t(n));
            if (c == 4) {
                items.setItemFlag(i, kGlyphControl, true);
                items.setItemFlag(i, kGlyphSpecialRun, true);
            } else {
                items.setItemFlag(i, kGlyphBase, true);
                items.setGlyphId(i, font->entry()->glyphOfCharacter(c));
                // The width is looked up from the glyph id already stored in the item, so the id
                // has to be set first. Control items get neither a glyph nor a width here.
                items.metricAt(i)->advance = font->entry()->glyphWidth(items.glyphId(i));
            }
            p += n;
        }
        job->mapping = GlyphMappingRange{start, story->characterCount(), 0, -1, -1};
    }
    uint16_t glyphOf(char16_t c) const { return font->entry()->glyphOfCharacter(c); }
    // The items as "position:count:glyph" (the glyph's character, 0 for none) with the
    // flags of the control (c), base (b), special (s) and case-mapped (m) bits.
    std::string describeItems() const {
        std::string out;
        const LineItemList& items = box->lines;
        for (int32_t i = 0; i < items.itemCount(); ++i) {
            if (i) out += " ";
            out += std::to_string(items.itemStart(i)) + ":" + std::to_string(items.item(i).charCount) + ":";
            // Glyph 0 is printed as "0" without asking the font for a character, so control items
            // and glyphs that the font lacks look alike and only the flags tell them apart.
            const uint16_t g = items.glyphId(i);
            out += g ? std::string(1, char(font->entry()->characterOfGlyph(g))) : "0";
            out += ":";
            for (auto [flag, name] : {std::pair{kGlyphControl, 'c'}, {kGlyphBase, 'b'}, {kGlyphSpecialRun, 's'},
                                      {kGlyphCaseMapped, 'm'}})
                if (items.itemFlag(i, flag)) out += name;
        }
        return out;
    }
    // The range excludes its end, so glyphItems(3, 6) reads items 3, 4 and 5. Each character is
    // cut to a char, which suits the plain letters and digits compared here.
    std::string glyphItems(int32_t from, int32_t to) const {
        std::string out;
        for (int32_t i = from; i < to; ++i) {
            const uint16_t g = box->lines.glyphId(i);
            out += char(font->entry()->characterOfGlyph(g));
        }
        return out;
    }

    int16_t sans = 0;
    SpreadRecord spread;
    TextBoxItem* box = nullptr;
    Story* story = nullptr;
    std::optional<CompositionJob> job;
    std::optional<FontEntryHolder> font;
};

TEST_F(SpecialRunPhases, AGlyphRunBecomesOneItemOfItsGlyphForAllItsCharacters) {
    struct Case {
        uint16_t glyph;  // a character's glyph, or a glyph id above the font's
        int32_t mappingStart;
        int32_t dataLength;
        const char* want;
        const char* why;
    };
    // "a" [glyph run: 72 data characters, "fi", end] "b": the run's character at 1, its
    // text at 74, the end at 76.
    const Case cases[] = {
        {u'Z', 0, 72, "0:1:a:b 1:73:0:cs 74:3:Z:b 77:1:b:b", "the text and the end run are one item of the glyph"},
        {0xFFF0, 0, 72, "0:1:a:b 1:73:0:cs 74:3:0:b 77:1:b:b", "a glyph the font lacks: glyph 0, still one item"},
        {u'Z', 75, 72, "0:1:a:b 1:73:0:cs 74:3:Z:b 77:1:b:b", "a range that starts inside the run takes the whole run"},
        {u'Z', 0, 71, "", "data shorter than the header: the run is left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        story->deleteText(0, story->characterCount());
        type(u"a");
        // In the table u'Z' is a character, since the font's glyph ids are not known there; it is
        // turned into the glyph here. 0xFFF0 is passed on as a glyph id.
        glyphRun(c.glyph == u'Z' ? glyphOf(u'Z') : c.glyph, u"fi", c.dataLength);
        type(u"b");
        mapItems(c.mappingStart);
        const std::string before = describeItems();
        // A line after the run names its first item by index: it follows the merge.
        box->lines.lines = {LineRecord{}};
        // The items are a, the run's character, f, i, the end run and b, so b has index 5. Once f,
        // i and the end run are one item, b has index 3, and the line must say 3 too.
        box->lines.lines[0].firstItem = box->lines.itemCount() - 1;
        const int32_t lastBefore = box->lines.lines[0].firstItem;
        applyGlyphRuns(job->context());
        // An empty want means that nothing may change, so the items are compared with their
        // description from before the call, and the check on the line's index is skipped because
        // no items are merged.
        if (*c.want == 0) {
            EXPECT_EQ(describeItems(), before);
            continue;
        }
        EXPECT_EQ(describeItems(), c.want);
        EXPECT_EQ(box->lines.lines[0].firstItem, lastBefore - 2) << "two items went before the line";
    }
}

TEST_F(SpecialRunPhases, AnAlternateRunTakesTheFeaturesAlternateAtItsIndex) {
    struct Case {
        const char (&tag)[5];
        int16_t index;
        std::u16string text;
        // This holds a character, not a glyph id: glyphOf turns it into the font's glyph for the
        // comparison, so 0xFB01 stands for the glyph of the fi ligature.
        uint16_t wantGlyph;
        int32_t wantItems;  // of the run's text
        const char* why;
    };
    const Case cases[] = {
        {"aalt", 1, u"a", 0x251, 1, "one step forward: the alternate"},
        {"aalt", -1, u"a", 0x251, 1, "one step back on a ring of two: the same alternate"},
        {"aalt", 2, u"a", u'a', 1, "a step that returns to the head leaves the glyph"},
        {"aalt", 0, u"a", u'a', 1, "index 0 leaves the glyph"},
        {"liga", 1, u"fi", 0xFB01, 1, "two characters become one item of the ligature"},
        {"smcp", 1, u"fi", u'f', 2, "a feature the font lacks offers nothing: the items stay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        story->deleteText(0, story->characterCount());
        type(u"x");
        alternateRun(c.tag, c.index, c.text);
        type(u"y");
        mapItems();
        // One character for x, then nine for the start run: its character 4 and eight data bytes.
        // The run's text therefore begins at position 10.
        const int32_t textStart = 1 + 9;
        applyAlternateGlyphRuns(job->context());
        const int32_t first = box->lines.findItem(textStart, 0, box->lines.itemCount());
        ASSERT_GE(first, 0);
        // The item that begins just after the text is the run's end character, at position 12 for
        // "fi". The distance between the two indexes is the number of items left for the text: 1
        // when merged, 2 when not.
        const int32_t end = box->lines.findItem(textStart + int32_t(c.text.size()), 0, box->lines.itemCount());
        EXPECT_EQ(end - first, c.wantItems);
        EXPECT_EQ(box->lines.glyphId(first), glyphOf(c.wantGlyph));
        if (c.wantItems == 1) {
            // The merged item covers the text alone. The end run keeps an item of its own here,
            // whereas a glyph run takes its end into the item and counts 3 for "fi".
            EXPECT_EQ(box->lines.item(first).charCount, c.text.size());
            EXPECT_FALSE(box->lines.itemFlag(first, kGlyphControl));
        }
        EXPECT_EQ(box->lines.glyphId(box->lines.itemCount() - 1), glyphOf(u'y'));
    }
}

std::vector<uint32_t> askedClasses;
// The texts differ in length, three characters and two, so that a wrong count of added items
// shows. Any other class gets an empty text. The calls are recorded outside the fixture, so a test
// that compares them clears the list first.
std::u16string testPageNumbers(ItemObject*, uint32_t pageNumberClass) {
    askedClasses.push_back(pageNumberClass);
    return pageNumberClass == kCurrentPageNumberClass ? u"123" : pageNumberClass == kPreviousPageNumberClass ? u"iv" : u"";
}

TEST_F(SpecialRunPhases, PageNumbersBecomeOneItemPerCharacterAtTheRunsPosition) {
    askedClasses.clear();
    setPageNumberTextSource(testPageNumbers);
    type(u"p");
    type(u"\x04", kCurrentPageNumberClass);
    type(u"q");
    type(u"\x04", kPreviousPageNumberClass, kAllCaps);
    type(u"\x04", kCurrentPageNumberClass);
    type(u"r");
    mapItems();
    box->lines.lines = {LineRecord{}};
    // Six items are mapped, so r has index 5. The three runs grow from one item each to 3, 2 and
    // 3, which adds 5 and moves r to 10.
    box->lines.lines[0].firstItem = box->lines.itemCount() - 1;
    expandPageNumberRuns(job->context());
    ASSERT_EQ(box->lines.itemCount(), 11);
    EXPECT_EQ(glyphItems(0, 11), "p123qIV123r");
    for (int32_t i : {1, 2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(box->lines.itemStart(i), 1) << "three items at the one text position";
        // Each of the three items claims the same single character, so the counts of the items add
        // up to more than the characters of the story.
        EXPECT_EQ(box->lines.item(i).charCount, 1);
        EXPECT_FALSE(box->lines.itemFlag(i, kGlyphControl));
        EXPECT_FALSE(box->lines.itemFlag(i, kGlyphSpecialRun));
        EXPECT_FALSE(box->lines.itemFlag(i, kGlyphCaseMapped));
    }
    EXPECT_EQ(box->lines.glyphIndexAt(1, nullptr), 1) << "the position's cluster starts at the first";
    EXPECT_TRUE(box->lines.itemFlag(5, kGlyphCaseMapped)) << "capitals: i changed to I";
    EXPECT_TRUE(box->lines.itemFlag(6, kGlyphCaseMapped));
    EXPECT_EQ(box->lines.lines[0].firstItem, 10) << "the line after the runs follows the five added items";
    // In the text the current page number comes first and occurs twice, yet the previous class is
    // asked first and the current one once. The next page's class has no run here and is not
    // asked.
    EXPECT_EQ(askedClasses, (std::vector<uint32_t>{kPreviousPageNumberClass, kCurrentPageNumberClass}))
        << "each class asked once, in class order, only when it has runs";
}

TEST_F(SpecialRunPhases, PageNumberWidthsComeFromTheirGlyphsOnlyBeforeVersion13) {
    setPageNumberTextSource(testPageNumbers);
    type(u"\x04", kCurrentPageNumberClass);
    type(u"q");
    for (int16_t version : {int16_t(12), int16_t(13)}) {
        SCOPED_TRACE(version);
        // The last pass replaced the run's item with three, so the items are mapped afresh for
        // each version.
        mapItems();
        expandPageNumberRuns(job->context());
        // Items 0 to 2 are the digits and item 3 is q. Its offset is made non-zero so that the
        // reset done before version 13 can be seen.
        box->lines.metricAt(3)->offset = pt(2);
        job->compositionVersion = version;
        measurePageNumberRuns(job->context());
        for (int32_t i = 0; i < 3; ++i) {
            const GlyphMetric m = *box->lines.metricAt(i);
            // The expansion gives the new items no width. From version 13 on measuring leaves them
            // at 0, so a width found here would mean that the version was ignored.
            EXPECT_EQ(m.advance, version < 13 ? font->entry()->glyphWidth(box->lines.glyphId(i)) : 0) << i;
        }
        EXPECT_EQ(box->lines.metricAt(3)->offset, version < 13 ? 0 : pt(2)) << "the item after the run";
        EXPECT_EQ(box->lines.metricAt(3)->advance, font->entry()->glyphWidth(glyphOf(u'q'))) << "keeps its width";
    }
}

TEST_F(SpecialRunPhases, AnAnchoredItemsCharacterGetsTheItemsWidth) {
    // Item 7, 30 pt wide, is anchored in the box's text; item 8 is not.
    auto* item = new ItemObject(kItemPictureBox, -1);
    item->anchorNumber = 7;
    item->shapeCode = 5;
    // The outline holds top, left, bottom and right, so the width is 40 - 10 = 30 pt, while the
    // height is 20. Taking the wrong pair of sides would not give 30.
    item->outline[0] = 0, item->outline[1] = pt(10), item->outline[2] = pt(20), item->outline[3] = pt(40);
    // SetUp has already put the box on the spread. Both links are cleared before the list is built
    // again, with the picture box ahead of the text box, so that no old link is left in it.
    spread.firstItem = nullptr;
    box->next = nullptr;
    spread.appendItem(item);
    spread.appendItem(box);
    box->anchoredCount = 1;
    type(u"x");
    // The character's code is the anchor number: 7 finds the item above and 8 finds none. Neither
    // is character 4, so mapItems gives both an ordinary base item.
    type(u"\x07", kRunClassAnchoredItem);
    type(u"\x08", kRunClassAnchoredItem);
    type(u"y");
    mapItems();
    box->lines.metricAt(1)->offset = pt(-3);
    const Fixed unanchored = box->lines.metricAt(2)->advance;
    for (int32_t start : {0, 2}) {
        SCOPED_TRACE(start);
        // The width is wiped before each pass; otherwise the 30 pt of the first pass would hide a
        // second pass that did nothing. Start 2 lies just past the character at position 1.
        box->lines.metricAt(1)->advance = 0;
        job->mapping.start = start;
        setAnchoredItemWidths(job->context());
        EXPECT_EQ(box->lines.metricAt(1)->advance, pt(30)) << "a range that starts after it steps back over it";
        EXPECT_EQ(box->lines.metricAt(1)->offset, pt(-3)) << "its offset is kept";
        EXPECT_TRUE(box->lines.itemFlag(1, kGlyphBase));
        EXPECT_EQ(box->lines.metricAt(2)->advance, unanchored) << "no item carries anchor 8";
    }
}

TEST_F(SpecialRunPhases, TheHooksOfTheJobRunTheHandlers) {
    ASSERT_EQ(installStoryPhaseHooks(), 0);
    ASSERT_EQ(installStoryPhaseHooks(), 0) << "installing again registers nothing more";
    EXPECT_EQ(countHookHandlers(kHookGlyphsMapped), 1);
    EXPECT_EQ(countHookHandlers(kHookAdvancesSet), 1);
    EXPECT_EQ(countHookHandlers(kHookPairsKerned), 1);
    setPageNumberTextSource(testPageNumbers);
    type(u"a");
    glyphRun(glyphOf(u'Z'), u"fi");
    type(u"\x04", kCurrentPageNumberClass);
    mapItems();
    // Page number widths are set before version 13, so 12 makes the width of the 2 below proof
    // that the measuring handler ran.
    job->compositionVersion = 12;
    job->runStates();
    // a, the glyph run's character and its one item, then 1 2 3 measured by hook 756.
    ASSERT_EQ(box->lines.itemCount(), 6);
    EXPECT_EQ(box->lines.glyphId(2), glyphOf(u'Z'));
    EXPECT_EQ(glyphItems(3, 6), "123");
    EXPECT_EQ(box->lines.metricAt(4)->advance, font->entry()->glyphWidth(glyphOf(u'2')));
    // TearDown removes the hooks again, as it does after tests that never installed them, so
    // removing must also work when nothing is installed.
    removeStoryPhaseHooks();
    EXPECT_EQ(countHookHandlers(kHookGlyphsMapped), 0);
}

TEST_F(SpecialRunPhases, ItemPlacementAndTheBuiltInPageNumbers) {
    type(u"ab");
    mapItems();
    // The offset comes before the advance in the arguments. The answer is the index passed in,
    // even when nothing was placed, as the calls with 9 and with no list show, so it does not tell
    // success from failure.
    EXPECT_EQ(setItemPlacement(&box->lines, 1, pt(1), pt(5)), 1);
    EXPECT_EQ(box->lines.metricAt(1)->offset, pt(1));
    EXPECT_EQ(box->lines.metricAt(1)->advance, pt(5));
    EXPECT_EQ(setItemPlacement(&box->lines, 9, 0, 0), 9) << "an index outside the list changes nothing";
    EXPECT_EQ(setItemPlacement(nullptr, 0, 0, 0), 0);
    // A box on no page of an open document names no page.
    for (uint32_t c : {kPreviousPageNumberClass, kCurrentPageNumberClass, kNextPageNumberClass})
        EXPECT_EQ(pageNumberText(box, c), u"?") << c;
    // No test source is set in this test, so the built-in one answers, and it must cope with no
    // item at all.
    EXPECT_EQ(pageNumberText(nullptr, kCurrentPageNumberClass), u"?");
}

}  // namespace
