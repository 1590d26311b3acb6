/*
 * Stories set in DejaVu Sans are composed into boxes, and the resulting lines and glyph items are
 * compared with the text, the font's own widths or a second composition. In the LinePhases tests a
 * story and a chain go into a ChainCompositionJob, which runs its states down to done and leaves
 * its result in each box's line list; linesOf and glyphsOf read it back. Some tests run a single
 * phase on a prepared list or job instead. For edits the order matters: change the story, shift
 * the chain's positions, note the edit on the job, move the job to a box and run it again. The
 * result must then equal a fresh chain composed from the edited text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "document/document_record.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/item_fields.h"
#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/fixed_math.h"
#include "text/composition/composition_job.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_hyphenation.h"
#include "text/composition/line_phases.h"
#include "text/composition/line_space.h"
#include "text/composition/composition_context.h"
#include "text/line_item_list.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_operations.h"
#include "text/composition/recomposition_queue.h"
#include "text/tests/fixed_advance_phase.h"
#include "text/tests/composing_story_fixture.h"
#include "text/tests/fonted_story_fixture.h"
#include "text/tests/shown_glyphs.h"
#include "toolbox/hyphenator.h"

namespace {

// Characters to glyph items in the run's font, one item per character with its class
// flags and its advance: the mapping the job's table holds in state 4, with state 5's
// advances, without ligatures or kerning. It maps the job's range in place of the items
// the range names.
class PlainGlyphMapping : public CompositionPhaseHandler {
public:
    // Replaces or appends the items for the range in job.mapping, walking the text one character
    // at a time. The other phases rely on the list staying in text order, which holds because
    // items go in at the index where the old ones were removed.
    void run(CompositionJob& job) override {
        LineItemList* list = job.lineList();
        Story* s = job.story();
        if (!list || !s) return;
        const GlyphMappingRange& r = job.mapping;
        // A range that names no first item appends at the end of the list. A last item of -1 means
        // up to the list's end.
        int32_t at = list->itemCount();
        if (r.firstItem >= 0) {
            const int32_t last = r.lastItem >= 0 ? r.lastItem : list->itemCount() - 1;
            list->deleteItems(r.firstItem, last - r.firstItem + 1);
            at = r.firstItem;
        }
        for (int32_t p = r.start; p < r.end; ++p) {
            CompositionRun run;
            // A position without a run ends the mapping early, so the list can hold fewer items
            // than the range has characters.
            if (!job.runAt(p, &run)) break;
            FontEntryHolder font(job.fontStyleRecordOf(run.attributes, 0));
            const uint32_t c = s->characterAt(p);
            const int32_t cls = job.characterClass(c);
            uint16_t flags = 0;
            auto flag = [&](int32_t n) { flags = uint16_t(flags | glyphFlagBit(n)); };
            // The class decides how later phases treat the glyph. Among the class 2 characters
            // only the space and the no-break space count as base glyphs too. A tab is a control
            // character, and codes 11 and 12 are format characters that also end a line.
            switch (cls) {
            case 1: flag(kGlyphControl); if (c == 9) flag(kGlyphTab); break;
            case 2: flag(kGlyphSpace); if (c == 32 || c == 160) flag(kGlyphBase); break;
            case 3: flag(kGlyphControl), flag(kGlyphLineEnd); break;
            case 4: flag(kGlyphFormatCharacter); if (c == 11 || c == 12) flag(kGlyphLineEnd); break;
            default: flag(kGlyphBase); break;
            }
            list->insertItems(at, 1);
            list->setItemPosition(at, p);
            list->itemAt(at)->charCount = 1;
            list->itemAt(at)->flags = flags;
            const bool shows = cls == 0 || cls == 3 || cls == 5;
            // Characters of class 2 share the glyph of the ordinary space, while their advance is
            // looked up by character just below. An en space therefore looks like a space and
            // keeps its own width.
            list->setGlyphId(at, font.entry() ? font.entry()->glyphOfCharacter(cls == 2 ? ' ' : c) : 0);
            // Classes 1 and 4 get no advance, so a tab is 0 wide at this point; without a font
            // entry the advance is 0 as well.
            list->metricAt(at)->advance = !font.entry() ? 0
                                          : cls == 2 ? font.entry()->characterWidth(c)
                                          : shows   ? font.entry()->glyphWidth(list->glyphId(at))
                                                    : 0;
            ++at;
            // Counted for each list separately, so that a test can ask how much of one box was
            // mapped again after an edit.
            ++mapped[list];
        }
    }
    std::map<const LineItemList*, int32_t> mapped;  // characters mapped so far, by list
};

// Fixture shared by the tests below. It owns the boxes and the glyph mapping that compose() lends
// to a job, so neither may go away while a job still runs on them.
class LinePhases : public ComposingStoryFixture {
protected:
    void TearDown() override {
        // As a member the vector would outlive the base fixture's TearDown; clearing it first lets
        // the boxes go while the fixture's set-up still stands.
        boxes.clear();
        ComposingStoryFixture::TearDown();
    }

    // A story of the text in DejaVu Sans at 12 pt.
    Story* sansStory(std::u16string_view text) {
        Story* s = makeStory();
        insert(s, 0, text);
        // The count is read after the insertion, so both attributes cover the whole text. For an
        // empty text the range is 0 to 0.
        const int32_t n = s->characterCount();
        EXPECT_EQ(s->applyCharacterAttribute(0, n, kCharacterFont, sans, nullptr, 0), 0);
        EXPECT_EQ(s->applyCharacterAttribute(0, n, kCharacterSize, 12 << 16, nullptr, 0), 0);
        return s;
    }
    // Has the font and size that sansStory gives its text, so widths looked up through it can be
    // compared with composed advances exactly.
    FontStyleRecord sansRecord() const {
        FontStyleRecord record(sans, 0);
        record.size = pt(12);
        return record;
    }
    // A chain of boxes, each width x height points (the last one lastHeight, when given).
    void makeChain(int count, double width, double height, double lastHeight = 0) {
        // Destroys the chain made before. A test that still needs that chain has to move the
        // vector out first, as the edit tests do.
        boxes.clear();
        for (int i = 0; i < count; ++i) {
            auto box = std::make_unique<TextBoxItem>();
            box->shapeCode = 5;  // a plain rectangle
            // Only the last box can differ in height. A tall one takes up the rest of a story
            // whose earlier boxes are meant to be full.
            const double h = i + 1 == count && lastHeight > 0 ? lastHeight : height;
            // ItemSize takes the height first and the width second.
            setItemSizeAndOrigin(*box, FixedPoint{0, 0}, ItemSize{pt(h), pt(width)});
            box->columnCount = 1;
            if (!boxes.empty()) {
                // The links are plain pointers in both directions, while the vector owns the
                // boxes. Moving the vector leaves the boxes at their addresses, so the links stay
                // good.
                boxes.back()->nextBox = box.get();
                box->previousBox = boxes.back().get();
            }
            boxes.push_back(std::move(box));
        }
    }
    // Composes the chain through the job's states, from 24 to 0.
    void compose(ChainCompositionJob& job) {
        // Puts the plain mapping in place of the job's own glyph phase, which keeps ligatures and
        // kerning out of the expected widths. Tests that want the program's own phase run the
        // states themselves.
        job.setPhase(kJobStateGlyphMapping, &mapping_);
        // A job that has finished stands at done; setting it back is what lets the same job
        // compose again after an edit.
        job.state = kJobStateNotStarted;
        job.runStates();
        EXPECT_EQ(job.state, kJobStateDone);
    }

    struct Line {
        int32_t start, end;
        Fixed left, right, baseline;
        bool hyphen;
        // Compares member by member, so whole vectors of lines can be held against each other, the
        // hyphen flag included.
        bool operator==(const Line&) const = default;
    };
    // A line record counts from its box's text start. With a text start of 120, a record at 5 with
    // length 30 becomes 125 to 155 in the story. Records that are not text lines, such as the
    // overflow mark, are left out.
    static std::vector<Line> linesOf(const TextBoxItem& box) {
        std::vector<Line> out;
        for (const LineRecord& l : box.lines.lines)
            if (isTextLineKind(l.kind))
                out.push_back({box.lines.textStart() + l.position, box.lines.textStart() + l.position + l.length, l.left,
                               l.right, l.baseline, l.endsWithHyphen});
        return out;
    }
    using Glyph = ShownGlyph;
    static std::vector<Glyph> glyphsOf(TextBoxItem& box) { return shownGlyphsOf(box); }
    // An H&J set that hyphenates automatically, added to the document and given to every
    // paragraph of the story.
    void applyHyphenatingSet(Story* s, const char* name, uint8_t smallestWord, uint8_t before, uint8_t after,
                             uint8_t inRow = 0, Fixed zone = 0) {
        DocumentRecord* document = documentTable().documentAtIndex(currentDocumentIndex);
        // An ASSERT in a helper leaves the helper and not the test, so callers look at
        // HasFatalFailure() before they go on.
        ASSERT_NE(document, nullptr);
        ResourceTables* resources = document->model->resourceTables;
        ASSERT_NE(resources, nullptr);
        // Starting from zeros leaves the spacing fields at the natural space, so only the
        // hyphenation settings below differ from a plain set.
        HjSetRecord hj{};
        setRecordName(hj.name, name);
        hj.bytes4[0] = smallestWord;
        hj.bytes4[1] = before;  // characters before a hyphen
        hj.bytes4[2] = after;   // and after it
        hj.bytes4[3] = inRow;
        hj.value8 = zone;
        hj.bytes14[0] = 1;  // auto hyphenation
        int32_t at = 0;
        ASSERT_EQ(resources->hyphenationSets.addResource(HyphenationSetResource(hj), -1, &at), 0);
        ASSERT_NE(resources->hyphenationSets.resourceAtIndex(at), nullptr);
        // The paragraph attribute takes the resource's id; the index that addResource returned
        // serves only to find it.
        const int32_t id = resources->hyphenationSets.resourceAtIndex(at)->id;
        ASSERT_EQ(s->applyParagraphAttribute(0, s->characterCount(), kParagraphHjSet, id, nullptr), 0);
    }
    std::u16string textOf(Story* s, int32_t from, int32_t to) {
        std::u16string out;
        for (int32_t p = from; p < to; ++p) out += char16_t(s->characterAt(p));
        return out;
    }

    std::vector<std::unique_ptr<TextBoxItem>> boxes;
    PlainGlyphMapping mapping_;
};

// An H&J set keeps word spacing as the difference from the natural space: a set of zeros
// is the natural space, 85 % is stored as -0.15.
TEST(LineParagraphFormats, HjWordSpacingIsTheDifferenceFromTheNaturalSpace) {
    ParagraphAttributes block{};
    HjSetRecord hj{};
    LineParagraphFormat f = lineParagraphFormatOf(block, hj);
    EXPECT_EQ(f.justifiedSpacing.wordMin, 0);
    EXPECT_EQ(f.justifiedSpacing.wordOpt, 0);
    // The values are fractions of 65536: -9830 is -0.15, 32768 is 0.5 and 2621 is 0.04. The checks
    // below show the order in the record: the entries at 0 and 1 are the word minimum and optimum,
    // the one at 4 the word maximum and the one at 5 the character maximum.
    const Fixed spacing[7] = {-9830, 0, 0, 0, 32768, 2621, 0};  // 85 %, 100 %, 150 %; 4 % of an en
    // Written as bytes at offset 16 of the record, which ties this test to the record's layout:
    // moving a field in front of the spacing breaks it.
    std::memcpy(reinterpret_cast<uint8_t*>(&hj) + 16, spacing, sizeof spacing);
    f = lineParagraphFormatOf(block, hj);
    EXPECT_EQ(f.justifiedSpacing.wordMin, -9830);
    EXPECT_EQ(f.justifiedSpacing.wordOpt, 0);
    EXPECT_EQ(f.justifiedSpacing.wordMax, 32768);
    EXPECT_EQ(f.justifiedSpacing.charMax, 2621);
}

TEST_F(LinePhases, SpacingAddsEachRunsAmountsToItsGlyphs) {
    // Two runs: "abcd" spaced 10/100 and 5/100 of an en space, "ef" without spacing.
    Story* s = sansStory(u"abcdef");
    // The two attributes are set on the first four characters only, so the run changes between
    // item 3 and item 4, where a pending amount has to be given back.
    ASSERT_EQ(s->applyCharacterAttribute(0, 4, 8, 10, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(0, 4, 9, 5, nullptr, 0), 0);
    makeChain(1, 100, 100);
    ChainCompositionJob job(boxes[0].get(), s);
    LineItemList& items = boxes[0]->lines;
    const uint16_t base = glyphFlagBit(kGlyphBase), mark = glyphFlagBit(kGlyphMark);
    const uint16_t space = glyphFlagBit(kGlyphSpace) | base;
    const uint16_t flags[] = {base, mark, space, base, mark, base};
    // The items are made by hand, one per character, because the flags under test, marks above
    // all, would not come from mapping plain letters.
    for (int32_t i = 0; i < 6; ++i) {
        items.appendItem(i, 1, flags[i]);
        items.metricAt(i)->advance = pt(5);
    }
    job.mapping = {0, 6, 0, -1, -1};
    SpacingPhase().run(job);

    FontEntryHolder font(sansRecord());
    ASSERT_NE(font.entry(), nullptr);
    const Fixed en = font.entry()->characterWidth(0x2002);
    // The second amount is worked out from the sum 15 and not from two shares: 15 x 65536 / 100 is
    // cut to 9830, while 6553 for 10 and 3276 for 5 add up to 9829. The comparison is exact, so
    // that unit matters.
    const Fixed x = FixedMultiply(en, Fixed((10 << 16) / 100)), y = FixedMultiply(en, Fixed((15 << 16) / 100));
    const Fixed expected[] = {
        pt(5) + y,      // a base glyph takes the whole amount
        pt(5) + x - y,  // a mark the first one, less what its base took
        pt(5) + y,      // a space as a base
        pt(5) + y,
        pt(5) - y,      // the next run has no spacing, but its first mark gives back the amount pending
        pt(5),          // after it the glyphs are left alone
    };
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(items.metricAt(i)->advance, expected[i]) << "item " << i;
}

// Two paragraphs with a return between them and none at the end. The story's last line therefore
// ends at the character count without a paragraph mark, which several tests below depend on.
const char16_t kStory[] =
    u"The composition job maps the characters of a story to glyphs, measures and kerns them, and "
    u"composes the lines of each box of a chain.\r"
    u"A second paragraph follows the first one and runs on into the next box when the first box is full "
    u"of lines, so that both boxes show text.";

TEST_F(LinePhases, AStoryComposesThroughTheJobIntoAChainOfTwoBoxes) {
    Story* s = sansStory(kStory);
    // The first box is too low for the whole story and the second is tall enough for the rest, so
    // the text must cross from one to the other and still end inside the chain.
    makeChain(2, 160, 80, 200);
    ChainCompositionJob job(boxes[0].get(), s);
    compose(job);

    FontEntryHolder font(sansRecord());
    ASSERT_NE(font.entry(), nullptr);
    const Fixed space = font.entry()->characterWidth(' ');

    const std::vector<Line> first = linesOf(*boxes[0]), second = linesOf(*boxes[1]);
    ASSERT_GE(first.size(), 3u);
    ASSERT_GE(second.size(), 1u);
    EXPECT_EQ(first.front().start, 0);
    // Together with the checks that follow, this says that the two boxes cover the story without a
    // gap or an overlap.
    EXPECT_EQ(second.front().start, first.back().end) << "the second box goes on where the first ended";
    EXPECT_EQ(boxes[1]->lines.textStart(), first.back().end);
    EXPECT_EQ(second.back().end, s->characterCount()) << "the story ends in the second box";
    EXPECT_EQ(job.result, int32_t(second.size())) << "the last box reports its lines";

    for (TextBoxItem* box : {boxes[0].get(), boxes[1].get()}) {
        const std::vector<Line> lines = linesOf(*box);
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            const std::u16string text = textOf(s, l.start, l.end);
            SCOPED_TRACE(std::string(text.begin(), text.end()));
            if (i > 0) {
                EXPECT_EQ(l.start, lines[i - 1].end) << "lines follow each other";
                EXPECT_GT(l.baseline, lines[i - 1].baseline);
            }
            EXPECT_LE(l.right, pt(160));
            // The glyphs of the line: each character's glyph, and the line as wide as their
            // advances up to its last character that shows.
            const LineRecord& record = box->lines.lines[size_t(&l - lines.data())];
            (void)record;
        }
        // Each line but a paragraph's last is full: its next word would not fit.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            const uint16_t last = s->characterAt(lines[i].end - 1);
            if (last == 13) continue;
            // Measures the word that opens the next line, up to a space, a return or the story's
            // end. That is the word this line had to refuse.
            int32_t wordEnd = lines[i + 1].start;
            Fixed word = 0;
            for (; wordEnd < s->characterCount() && s->characterAt(wordEnd) != ' ' && s->characterAt(wordEnd) != 13;
                 ++wordEnd)
                word += font.entry()->characterWidth(s->characterAt(wordEnd));
            Fixed trimmed = lines[i].right;
            // The limit is lowered by one space so that the check holds whether or not the line's
            // right edge counts its trailing space.
            EXPECT_GT(trimmed + word, pt(160) - space) << "line " << i << " could have taken the next word";
        }
    }

    // The glyph items of the lines: the font's glyph of each character, the line as wide
    // as their advances (a trailing space included, up to the column's edge).
    std::vector<Glyph> glyphs = glyphsOf(*boxes[0]);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(glyphs.front().position, 0);
    EXPECT_EQ(glyphs.front().glyph, font.entry()->glyphOfCharacter('T'));
    for (TextBoxItem* box : {boxes[0].get(), boxes[1].get()}) {
        for (const LineRecord& l : box->lines.lines) {
            if (!isTextLineKind(l.kind)) continue;
            // Walks the line's items with two running values, the text position and the pen
            // position. The first must meet each item's start and the line's end, the second the
            // line's right edge.
            Fixed x = l.left;
            int32_t p = box->lines.textStart() + l.position;
            for (int32_t i = l.firstItem; i < l.firstItem + l.itemCount; ++i) {
                EXPECT_EQ(box->lines.itemStart(i), p) << "the items follow the text";
                const uint16_t c = s->characterAt(p);
                // Glyphs are compared for characters that show; spaces and returns take part
                // through their advances alone.
                if (c != ' ' && c != 13) {
                    EXPECT_EQ(box->lines.glyphId(i), font.entry()->glyphOfCharacter(c)) << char(c);
                }
                p += box->lines.item(i).charCount;
                x += box->lines.metricAt(i)->advance;
            }
            EXPECT_EQ(p, box->lines.textStart() + l.position + l.length);
            if (s->characterAt(p - 1) == 13) {
                // A paragraph end's mark reaches a little past the text.
                EXPECT_GE(l.right, x);
                // 0xB6 is the paragraph sign, whose width bounds how far the mark may reach beyond
                // the last advance.
                EXPECT_LE(l.right, x + font.entry()->characterWidth(0xB6));
            } else {
                // A trailing space may run past the column, so the sum is cut at 160 pt before it
                // is compared.
                EXPECT_EQ(l.right, std::min(x, pt(160))) << "the line is as wide as its glyphs";
            }
        }
    }
}

// Lines are placed in the box's own coordinates, as the drawing reads them: a chain
// that stands elsewhere on its spread composes the same lines.
TEST_F(LinePhases, LinesAreInTheBoxsOwnCoordinatesWhereverItStands) {
    Story* s = sansStory(kStory);
    std::vector<std::vector<Line>> atOrigin;
    for (const FixedPoint origin : {FixedPoint{0, 0}, FixedPoint{pt(250), pt(300)}}) {
        makeChain(2, 160, 80, 200);
        // The outline holds top, left, bottom and right, so 2 less 0 is the height and 3 less 1
        // the width. Each box keeps its size and only its place changes.
        for (auto& box : boxes)
            setItemSizeAndOrigin(*box, origin, ItemSize{box->outline[2] - box->outline[0], box->outline[3] - box->outline[1]});
        ChainCompositionJob job(boxes[0].get(), s);
        compose(job);
        for (size_t b = 0; b < boxes.size(); ++b) {
            const std::vector<Line> lines = linesOf(*boxes[b]);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front().left, 0);
            EXPECT_LT(lines.front().baseline, pt(20)) << "the first line's baseline lies in the box's first line";
            // The first round, at the origin, stores its lines as the reference for the second.
            // Swapping the two origins would leave the second round nothing to compare with.
            if (origin.h == 0) atOrigin.push_back(lines);
            else EXPECT_EQ(lines, atOrigin[b]) << "box " << b;
        }
    }
}

// Boxes a damaged file or a module can give: edges at the ends of the 16.16 range, no or
// negative room, insets past the box, the most columns and gutters past the width. Each
// composes to the end with every line inside the composable extent; a box of ordinary size
// at either end of the range lays the lines it lays at the origin.
TEST_F(LinePhases, BoxesAtTheEdgesOfTheFixedRangeComposeSoundly) {
    constexpr Fixed kMin = kFixedMin, kMax = kFixedMax;
    struct Case {
        Fixed top, left, bottom, right;
        Fixed inset;
        uint8_t columns;
        Fixed gutter;
        bool sameAsAtOrigin;
        const char* why;
        Fixed textAngle = 0;
    };
    // The extent from kFixedMin to kFixedMax does not fit a Fixed: the difference of the two is
    // nearly twice the largest value, so a plain 32-bit subtraction wraps. The rows over the whole
    // range are there to meet such sums.
    const Case cases[] = {
        {kMin, kMin, kMin + pt(200), kMin + pt(160), 0, 1, 0, true, "top and left edge at the range's start"},
        {kMax - pt(200), kMax - pt(160), kMax, kMax, 0, 1, 0, true, "bottom and right edge at the range's end"},
        {kMin, 0, kMin + pt(200), pt(160), 0, 1, 0, true, "top at the range's start only"},
        {kMin, kMin, kMax, kMax, 0, 1, 0, false, "the whole range"},
        {kMin, kMin, kMax, kMax, 0, 255, 0, false, "the whole range in the most columns"},
        {kMin, kMin, kMax, kMax, 0, 255, kMax, false, "the most columns with the widest gutter"},
        {kMin, kMin, kMax, kMax, kMax, 2, 0, false, "the widest insets on the whole range"},
        {kMin, kMin, kMax, kMax, kMin, 2, kMin, false, "the most negative insets and gutter"},
        {0, 0, pt(200), 0, 0, 1, 0, false, "no width"},
        {0, 0, 0, pt(160), 0, 1, 0, false, "no height"},
        {pt(200), pt(160), 0, 0, 0, 1, 0, false, "negative width and height"},
        {0, 0, pt(200), pt(160), pt(500), 1, 0, false, "insets larger than the box"},
        {0, 0, pt(200), pt(160), 0, 255, 0, false, "the most columns in a small box"},
        {0, 0, pt(200), pt(160), 0, 2, pt(400), false, "a gutter past the width"},
        {0, 0, pt(200), pt(160), 0, 3, kMax, false, "the widest gutter"},
        {0, 0, pt(200), pt(160), 0, 3, kMin, false, "the most negative gutter"},
        {kMin, kMin, kMax, kMax, 0, 1, 0, false, "the whole range, its text turned", 45 << 16},
        {kMin, kMin, kMin + pt(200), kMin + pt(160), 0, 1, 0, false, "at the range's start, its text turned", 30 << 16},
    };
    Story* s = sansStory(kStory);
    makeChain(1, 160, 200);
    {
        ChainCompositionJob job(boxes[0].get(), s);
        // The inner block ends the job before makeChain destroys the box it works on.
        compose(job);
    }
    const std::vector<Line> atOrigin = linesOf(*boxes[0]);
    ASSERT_FALSE(atOrigin.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new box for each row, so nothing that an earlier extreme shape left in the line list
        // or in a cache can carry over.
        makeChain(1, 160, 200);
        TextBoxItem& box = *boxes[0];
        // The edges are set directly because origin and size could not express the whole range:
        // its height is too large for a Fixed. The item is told of the change through
        // invalidateItem afterwards.
        box.outline[0] = c.top, box.outline[1] = c.left, box.outline[2] = c.bottom, box.outline[3] = c.right;
        box.textInsets = TextInsets{{c.inset, c.inset, c.inset, c.inset}};
        box.columnCount = c.columns;
        box.gutterWidth = c.gutter;
        box.textAngle = c.textAngle;
        box.invalidateItem(511);
        ChainCompositionJob job(&box, s);
        compose(job);
        const std::vector<Line> lines = linesOf(box);
        // Only rows with a box of ordinary size and upright text can be held to the lines at the
        // origin. The others are checked for bounds alone.
        if (c.sameAsAtOrigin) {
            EXPECT_EQ(lines, atOrigin);
        }
        // A line of 12 pt text lies within a few points past the extent; a wrapped sum lies
        // near the other end of the range.
        const int64_t reach = int64_t{kComposableExtent} + pt(100);
        for (const Line& l : lines) {
            EXPECT_LE(l.left, l.right);
            // Widened to 64 bits before taking the absolute value, since the most negative 32-bit
            // number has no positive counterpart of its own width.
            for (Fixed v : {l.left, l.right, l.baseline}) EXPECT_LE(std::abs(int64_t{v}), reach);
        }
    }
}

TEST_F(LinePhases, LinesGoRoundAnItemInFrontOfTheBox) {
    Story* s = sansStory(kStory);
    // A box on a spread away from the origin, and an item in front over the left half
    // of its first 30 points, keeping 5 points more free on each side.
    SpreadRecord spread;
    auto* box = new TextBoxItem;
    box->shapeCode = 5;
    box->columnCount = 1;
    setItemSizeAndOrigin(*box, FixedPoint{pt(250), pt(300)}, ItemSize{pt(200), pt(160)});
    spread.appendItem(box);
    auto* front = new PlainItem;
    front->shapeCode = 5;
    // Seen from the box, the item begins 10 pt outside it and reaches 240 + 35 - 250 = 25 pt one
    // way and 290 + 85 - 300 = 75 pt the other. The 5 pt kept free make that 30 and 80, half of
    // the box's width of 160.
    setItemSizeAndOrigin(*front, FixedPoint{pt(240), pt(290)}, ItemSize{pt(35), pt(85)});
    ContourSpec contour{};
    contour.type = 1;
    setContourSpecRect(&contour, pt(5), pt(5), pt(5), pt(5));
    setItemRunaroundContour(*front, contour);
    spread.appendItem(front);

    ChainCompositionJob job(box, s);
    compose(job);
    const std::vector<Line> lines = linesOf(*box);
    ASSERT_GT(lines.size(), 3u);
    // Both kinds of line have to occur. Without these two flags the loop could pass with no line
    // beside the item, or with none below it.
    bool beside = false, below = false;
    for (const Line& l : lines) {
        // A line whose band meets the item's runaround (to 40 points down) starts right of it.
        const bool meets = l.baseline - pt(12) < pt(40);
        if (meets) EXPECT_GE(l.left, pt(75)) << "line at " << (l.baseline >> 16);
        else EXPECT_EQ(l.left, 0) << "line at " << (l.baseline >> 16);
        beside |= meets;
        below |= !meets;
    }
    EXPECT_TRUE(beside);
    EXPECT_TRUE(below);
    EXPECT_EQ(box->runaroundCache.state, kRunaroundCacheValid | kRunaroundCacheKept);
}

// The runaround of an item in front enters composition too: at either end of the range a
// box goes round it as it does elsewhere, and an item over the whole range, or a box over
// the whole range, composes to the end with its lines in the composable extent.
TEST_F(LinePhases, RunaroundAtTheEdgesOfTheFixedRangeComposesSoundly) {
    constexpr Fixed kMin = kFixedMin, kMax = kFixedMax;
    struct Case {
        FixedRect box, front;
        bool sameAsElsewhere;
        const char* why;
    };
    const auto at = [](Fixed v, Fixed h, Fixed height, Fixed width) { return FixedRect{v, h, v + height, h + width}; };
    // The first three rows put the item at the same offset from the box, 10 pt before its top left
    // corner, and with the same sizes. That is why their lines must agree although the places
    // differ.
    const Case cases[] = {
        {at(pt(250), pt(300), pt(200), pt(160)), at(pt(240), pt(290), pt(35), pt(85)), true, "an ordinary place"},
        {at(kMin + pt(10), kMin + pt(10), pt(200), pt(160)), at(kMin, kMin, pt(35), pt(85)), true,
         "at the range's start"},
        {at(kMax - pt(200), kMax - pt(160), pt(200), pt(160)), at(kMax - pt(210), kMax - pt(170), pt(35), pt(85)),
         true, "at the range's end"},
        {at(0, 0, pt(200), pt(160)), FixedRect{kMin, kMin, kMax, kMax}, false, "an item in front over the whole range"},
        {FixedRect{kMin, kMin, kMax, kMax}, at(kMin, kMin, pt(35), pt(85)), false, "a box over the whole range"},
        {FixedRect{kMin, kMin, kMax, kMax}, FixedRect{kMax - pt(35), kMin, kMax, kMax}, false,
         "a box over the whole range with an item along its bottom"},
    };
    Story* s = sansStory(kStory);
    std::vector<Line> elsewhere;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SpreadRecord spread;
        auto* box = new TextBoxItem;
        box->shapeCode = 5;
        box->columnCount = 1;
        // The edges go in directly, as a box over the whole range has no size that fits a Fixed.
        // Both items are invalidated below, once the runaround contour is in place.
        box->outline[0] = c.box.top, box->outline[1] = c.box.left, box->outline[2] = c.box.bottom,
        box->outline[3] = c.box.right;
        spread.appendItem(box);
        auto* front = new PlainItem;
        front->shapeCode = 5;
        front->outline[0] = c.front.top, front->outline[1] = c.front.left, front->outline[2] = c.front.bottom,
        front->outline[3] = c.front.right;
        ContourSpec contour{};
        contour.type = 1;
        setContourSpecRect(&contour, pt(5), pt(5), pt(5), pt(5));
        setItemRunaroundContour(*front, contour);
        spread.appendItem(front);
        box->invalidateItem(511);
        front->invalidateItem(511);

        ChainCompositionJob job(box, s);
        compose(job);
        const std::vector<Line> lines = linesOf(*box);
        if (c.sameAsElsewhere) {
            // The first row that is expected to match becomes the reference, so the ordinary place
            // has to stay at the head of the table.
            if (elsewhere.empty()) elsewhere = lines;
            ASSERT_GT(lines.size(), 3u);
            EXPECT_EQ(lines, elsewhere);
        }
        const int64_t reach = int64_t{kComposableExtent} + pt(100);
        for (const Line& l : lines) {
            EXPECT_LE(l.left, l.right);
            for (Fixed v : {l.left, l.right, l.baseline}) EXPECT_LE(std::abs(int64_t{v}), reach);
        }
    }
}

TEST_F(LinePhases, TheRangeToMapAgainFollowsTheEditOrTheTextHandedBack) {
    // Paragraphs at 0, 8 and 16; items one per character, the returns ending lines.
    const std::u16string text = u"aaa bbb\rccc ddd\reee";
    struct Case {
        const char* why;
        int32_t at, inserted, removed;
        // The members are start, end and paragraph start in the edited text, then the first and
        // last item in the list as it was before the edit.
        GlyphMappingRange expected;
    };
    // In the first row two characters go in at 10. Mapping starts one character earlier, at 9, and
    // ends at the paragraph's end, which moves from 16 to 18; the items to replace are still the
    // old 9 to 15. In the third row two characters go from position 4, so the paragraph's end
    // moves from 8 to 6 while its return is still item 7.
    const Case cases[] = {
        {"from the character before the edit to its paragraph's end", 10, 2, 0, {9, 18, 8, 9, 15}},
        {"never before the paragraph's start", 8, 1, 0, {8, 17, 8, 8, 15}},
        {"a removal ends at the line end after what it removed", 4, 0, 2, {3, 6, 0, 3, 7}},
        {"the last paragraph maps to the story's end", 17, 1, 0, {16, 20, 16, 16, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = sansStory(text);
        makeChain(1, 200, 100);
        ChainCompositionJob job(boxes[0].get(), s);
        // No items are named, so the mapping fills the empty list from its start: 8 + 8 + 3
        // characters give 19 items, with item n at position n.
        job.mapping = {0, s->characterCount(), 0, -1, -1};
        mapping_.run(job);
        ASSERT_EQ(boxes[0]->lines.itemCount(), 19);
        if (c.removed) s->deleteText(c.at, c.removed);
        if (c.inserted) insert(s, c.at, std::u16string(size_t(c.inserted), u'x'));
        // The story is changed before the edit is noted, and the noted end counts in the new text:
        // at + inserted, which is the start itself for a removal.
        noteCompositionEdit(job, {0, c.at, c.at + c.inserted, c.inserted, c.removed, -1});
        RecomposeRangePhase().run(job);
        const GlyphMappingRange& r = job.mapping;
        EXPECT_EQ(r.start, c.expected.start);
        EXPECT_EQ(r.end, c.expected.end);
        EXPECT_EQ(r.paragraphStart, c.expected.paragraphStart);
        EXPECT_EQ(r.firstItem, c.expected.firstItem);
        EXPECT_EQ(r.lastItem, c.expected.lastItem);
        // The items after the range moved with the edit.
        if (r.lastItem + 1 < boxes[0]->lines.itemCount()) {
            // In the first row item 16 stood at 16 and must now stand at 18, where the range ends.
            // Otherwise the new items would overlap the old ones or leave a gap.
            EXPECT_EQ(boxes[0]->lines.itemStart(r.lastItem + 1), r.end);
        }
        destroyStory(s);
    }

    // Without an edit: a range handed back to be shaped again, else what follows the items.
    Story* s = sansStory(text);
    makeChain(1, 200, 100);
    ChainCompositionJob job(boxes[0].get(), s);
    // From here one job is used for three ranges in turn: an empty list, a range handed back, and
    // a list that is fully mapped. Each step needs what the one before left behind.
    RecomposeRangePhase().run(job);
    EXPECT_EQ(job.mapping.start, 0) << "an empty list maps from its start";
    EXPECT_EQ(job.mapping.end, 19);
    EXPECT_EQ(job.mapping.firstItem, -1);
    // The range goes on a record of its own, which owns a default property set: every
    // property below 41 off, 41 to 43 on.
    ASSERT_EQ(job.resumeDepth(), 1);
    const CompositionResumeRecord* own = job.resumeRecord(0);
    EXPECT_EQ(own->resumeCode, kRangeResumeCode);
    EXPECT_EQ(own->awaitedState, kJobStateDone);
    EXPECT_EQ(own->area, (std::array<int32_t, 4>{0, 0, -1, -1}));
    const auto* defaults = dynamic_cast<const CharacterPropertySet*>(own->owned.get());
    ASSERT_NE(defaults, nullptr);
    for (int32_t p = 0; p < kAttributeKindCount; ++p) EXPECT_EQ(defaults->hasProperty(p), p >= kPropertyAlwaysFirst) << p;
    // Maps the 19 characters the phase has just asked for, so that the range handed back next has
    // items to name.
    mapping_.run(job);
    auto record = std::make_unique<CompositionResumeRecord>();
    record->resumeCode = kReshapeResumeCode;
    record->awaitedState = kReshapeAwaitedState;
    // Positions 9 to 12 with the end left out are the items 9, 10 and 11, which is why the last
    // item expected below is 11.
    record->area = {9, 12, 9, 12};
    job.pushResumeRecord(std::move(record));
    RecomposeRangePhase().run(job);
    EXPECT_EQ(job.resumeDepth(), 1) << "the range handed back is taken; the job's own record stays";
    EXPECT_EQ(job.mapping.start, 9);
    EXPECT_EQ(job.mapping.end, 12);
    EXPECT_EQ(job.mapping.firstItem, 9);
    EXPECT_EQ(job.mapping.lastItem, 11);
    EXPECT_EQ(job.resumeRecord(0)->area, (std::array<int32_t, 4>{9, job.mapping.paragraphStart, 9, 11}))
        << "and takes the new range";
    // With no edit noted and nothing handed back, the phase falls back on what follows the last
    // item, here the empty range at the story's end.
    RecomposeRangePhase().run(job);
    EXPECT_EQ(job.mapping.start, 19) << "all mapped: the range starts after the items";
}

TEST_F(LinePhases, FinishingTheListBringsEachLinesGlyphsUpToDate) {
    Story* s = sansStory(kStory);
    makeChain(1, 160, 400);
    ChainCompositionJob job(boxes[0].get(), s);
    compose(job);
    LineItemList& list = boxes[0]->lines;
    const std::vector<Glyph> glyphs = glyphsOf(*boxes[0]);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(list.itemCount(), s->characterCount()) << "no items past the story's end";

    // Lines kept from before an edit name items by index: finishing finds them again,
    // and the items past the story's end go.
    for (LineRecord& l : list.lines) l.firstItem += 3, l.itemCount = 1;
    // One item past the story's end, which finishing has to drop for the count to match the text
    // again.
    list.appendItem(s->characterCount(), 1, glyphFlagBit(kGlyphBase));
    LineListFinishPhase().run(job);
    EXPECT_EQ(glyphsOf(*boxes[0]), glyphs);
    EXPECT_EQ(list.itemCount(), s->characterCount());
    EXPECT_EQ(list.state, 1) << "the list counts as composed";
}

// Finishing a list finds each line's items by searching on from the line before: it
// gives every line what looking its start and end up in the whole list gives, for lists
// of ligatures, clusters of one position, items standing for no character, gaps between
// items and lines that reach past the items or start before them.
TEST_F(LinePhases, FinishingFindsEachLinesItemsAsTheWholeListDoes) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        uint32_t r = seed;
        // A small generator seeded with the round's number, so a failing seed can be run again on
        // its own. The high half of the state is used because the low bits of such a generator
        // repeat after few steps.
        auto next = [&r](uint32_t n) { return ((r = r * 1103515245u + 12345u) >> 16) % n; };
        LineItemList list;
        list.settingWord = int32_t(next(50));
        int32_t at = list.textStart() + int32_t(next(3));
        for (int32_t i = 0, n = 20 + int32_t(next(300)); i < n; ++i) {
            // One item in ten stands for no character, one in ten for two to four as a ligature
            // does, and one in ten shares its position with the next item. The rest stand for one
            // character each.
            const uint32_t kind = next(10);
            const uint16_t characters = kind == 0 ? 0 : kind == 1 ? uint16_t(2 + next(3)) : 1;
            list.appendItem(at, characters, glyphFlagBit(kGlyphBase));
            if (kind != 2) at += characters;   // kind 2: the next item shares the position
            // Now and then leaves one to five positions without an item, so a line may start or
            // end where no item does.
            if (next(40) == 0) at += 1 + int32_t(next(5));
        }
        // Lines may begin up to three positions before the text and go on to a few positions past
        // the last item.
        for (int32_t p = -int32_t(next(4)); p < at - list.textStart() + 6;) {
            LineRecord line;
            line.position = p;
            line.length = int32_t(next(12));
            // Moves on by at least one even for an empty line; otherwise a length of 0 could keep
            // the loop at the same position.
            p += std::max(line.length, 1) + (next(8) == 0 ? int32_t(next(3)) : 0);
            list.appendLine(line);
        }
        // The reference answer: each line is looked up in the whole list, which is slow and
        // simple. A line whose start has no item, or whose length is 0, gets a count of 0, and an
        // end beyond the items counts as the end of the list.
        std::vector<std::pair<int32_t, int32_t>> want;
        for (const LineRecord& l : list.lines) {
            const int32_t start = list.textStart() + l.position;
            const int32_t first = list.glyphIndexAt(start, nullptr);
            if (first < 0 || l.length <= 0) {
                want.push_back({l.length > 0 ? first : -1, 0});
                continue;
            }
            int32_t end = list.glyphIndexAt(start + l.length, nullptr);
            if (end < 0) end = list.itemCount();
            want.push_back({first, std::max(end - first, 0)});
        }
        finishLineList(list, list.textStart(), at);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const LineRecord& l : list.lines) got.push_back({l.firstItem, l.itemCount});
        EXPECT_EQ(got, want);
        // Stops at the first seed that fails, so the output shows one case and not the rest of the
        // 200.
        if (::testing::Test::HasFailure()) break;
    }
}

TEST_F(LinePhases, TheBoxFlagIsSetWhenTheBoxPositionsMeetOrAConditionHolds) {
    struct Case {
        int32_t a, b;
        bool first, second, flag;
    };
    const Case cases[] = {
        {5, 5, false, false, true}, {5, 9, false, false, false}, {5, 9, true, false, true}, {5, 9, false, true, true}};
    // There is no box here: the phase must work on the job's own box state alone. The same job
    // serves each row, and each row sets the whole state it needs.
    CompositionJob job(nullptr);
    for (const Case& c : cases) {
        JobBoxState& box = jobLineComposition(job).boxState;
        box.positions[0] = c.a, box.positions[1] = c.b;
        box.conditions[0] = c.first, box.conditions[1] = c.second;
        // Any value but -1 would do; both have to be reset whatever the flag turns out to be.
        box.values[0] = box.values[1] = 7;
        BoxFlagPhase().run(job);
        EXPECT_EQ(box.flag, c.flag) << c.a << " " << c.b << " " << c.first << " " << c.second;
        EXPECT_EQ(box.values[0], -1);
        EXPECT_EQ(box.values[1], -1);
    }
}

// State 21 takes each box of the chain: a box that starts its chain, or follows a
// composed box, forgets the lines it moved back and sets its list flag; a box whose list
// is composed has its stale mark (bit 6 of the composition flags) and position word
// cleared. A box after one that is not composed keeps its moved-back lines.
TEST_F(LinePhases, StateTwentyOneKeepsEachBoxsListBookkeeping) {
    struct Case {
        int box;
        int16_t previousState, ownState;
        uint8_t wantMovedBack, wantFlag;
        bool wantStaleCleared;
        const char* why;
    };
    // Two things vary on their own. The box before decides whether the moved-back lines are
    // forgotten and the flag is set; the box's own state decides whether the stale mark and the
    // position word are cleared. The fourth row has the second without the first.
    const Case cases[] = {
        {0, 0, kLineListComposed, 0, 1, true, "the chain's first box, composed"},
        {0, 0, kLineListToRecompose, 0, 1, false, "the chain's first box, to be composed"},
        {1, kLineListComposed, kLineListComposed, 0, 1, true, "after a composed box"},
        {1, kLineListToRecompose, kLineListComposed, 4, 0, true, "after a box to be composed"},
        {1, kLineListFirstOfChain, kLineListMoved, 4, 0, false, "after the first box of a recomposition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        makeChain(2, 160, 40);
        TextBoxItem& box = *boxes[size_t(c.box)];
        // The chain's first box has no box before it, so previousState plays no part in its rows.
        if (c.box > 0) boxes[0]->lines.state = c.previousState;
        box.lines.state = c.ownState;
        box.lines.linesMovedBack = 4;
        box.lines.flag = 0;
        box.lines.positionWord = 9;
        // Bit 6 is set together with bit 0. The expected 0x01 shows that the stale mark goes and
        // the other flag is kept.
        box.compositionFlags = 0x41;
        CompositionJob job(&box);
        BoxFlagPhase().run(job);
        EXPECT_EQ(box.lines.linesMovedBack, c.wantMovedBack);
        EXPECT_EQ(box.lines.flag, c.wantFlag);
        EXPECT_EQ(box.compositionFlags, c.wantStaleCleared ? 0x01 : 0x41);
        EXPECT_EQ(box.lines.positionWord, c.wantStaleCleared ? 0 : 9);
    }
}

TEST_F(LinePhases, ABoxWhoseTextGoesOnWithoutANextBoxShowsTheOverflowMark) {
    Story* s = sansStory(kStory);
    makeChain(1, 160, 40);
    ChainCompositionJob job(boxes[0].get(), s);
    compose(job);
    const std::vector<LineRecord>& lines = boxes[0]->lines.lines;
    ASSERT_FALSE(lines.empty());
    // The mark is a record of its own behind the text lines. linesOf passes over it, so the last
    // text line is found without it and must end before the story does.
    EXPECT_EQ(lines.back().kind, lineKindOverflow);
    ASSERT_FALSE(linesOf(*boxes[0]).empty());
    EXPECT_LT(linesOf(*boxes[0]).back().end, s->characterCount());
}

// The line composer reads the story a window at a time: every position, read forward,
// backward and by jumps, answers the story's own character, across the text's blocks
// (inserted piece by piece and then cut), and 0 outside the story.
TEST_F(LinePhases, TheComposersWindowOfCharactersAnswersAsTheStoryDoes) {
    Story* s = sansStory(u"");
    std::u16string piece;
    for (int i = 0; i < 97; ++i) piece += char16_t(u'a' + i % 26);
    piece += u' ';
    // Multiplying by a large number scatters the insertions over the text, and the + 1 lets the
    // end be chosen too. Sixty pieces of 98 characters make 5880; the two cuts take 1700, which
    // leaves 4180, enough for the check below.
    for (int i = 0; i < 60; ++i) insert(s, (i * 7919) % (s->characterCount() + 1), piece);
    s->deleteText(1000, 1500);
    s->deleteText(3, 200);
    const int32_t n = s->characterCount();
    ASSERT_GT(n, 3000);
    ASSERT_GT(s->buffer()->blockCount(), 3u) << "the text lies in several blocks";
    makeChain(1, 200, 200);
    ChainCompositionJob job(boxes[0].get(), s);
    const JobLinePhase& phase = jobLineComposition(job).phase;
    std::vector<int32_t> forward, backward, jumps;
    // Three positions on either side of the story are read as well, to cover the answer 0 outside
    // it.
    for (int32_t p = -3; p < n + 3; ++p) forward.push_back(p);
    backward.assign(forward.rbegin(), forward.rend());
    // The jumps run from -2 to n + 1, so they also leave the story at both ends.
    for (uint32_t p = 1; jumps.size() < 5000;) jumps.push_back(int32_t((p = p * 1103515245u + 12345u) % uint32_t(n + 4)) - 2);
    for (const auto* order : {&forward, &backward, &jumps}) {
        // Each order begins with a new window. One that an earlier order had already moved would
        // hide a mistake in the first read.
        const PhaseCharacterWindow window(phase);
        EXPECT_EQ(window.length(), n);
        int32_t wrong = 0;
        // Mismatches are all counted and the first five reported, so a broken window does not
        // print thousands of lines.
        for (int32_t p : *order)
            if (window.characterAt(p) != s->characterAt(p) && wrong++ < 5) ADD_FAILURE() << "position " << p;
        EXPECT_EQ(wrong, 0);
    }
    destroyStory(s);
}

TEST_F(LinePhases, TheDocumentsEmDashAndAParagraphStyleKeepingItsEndInTheLine) {
    struct Case {
        const char* why;
        std::u16string text;
        bool emDash, inlineEnd;
        std::vector<int32_t> ends;
    };
    // The first word has nine characters and is too wide for 60 pt. With no place to break it is
    // cut after the seven that fit; with the flag the line ends behind the dash, at 5. In the last
    // row the return no longer ends a line, so one line takes all five characters.
    const Case cases[] = {
        {"an em dash is no place to break", u"aaaa\u2014bbbb cc", false, false, {7, 12}},
        {"the document's flag lets it end a line", u"aaaa\u2014bbbb cc", true, false, {5, 12}},
        {"a paragraph end ends the line", u"ab\rcd", false, false, {3, 5}},
        {"the style keeps it inside", u"ab\rcd", false, true, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = sansStory(c.text);
        makeChain(1, 60, 100);
        ChainCompositionJob job(boxes[0].get(), s);
        JobLinePhase& phase = jobLineComposition(job).phase;
        // Both settings belong to the job's line phase and must be made before composing, which is
        // when they have their effect.
        phase.setEmDashHyphenates(c.emDash);
        ParagraphAttributes block;
        // The paragraph at 0 is looked up first because the next statement takes its style id from
        // the current paragraph format. The qualified name calls the CompositionContext version
        // even where the phase overrides it.
        ASSERT_TRUE(phase.CompositionContext::paragraphFormatAt(0, &block));
        phase.setParagraphEndStaysInLine(currentParagraphFormat().styleId, c.inlineEnd);
        compose(job);
        std::vector<int32_t> ends;
        for (const Line& l : linesOf(*boxes[0])) ends.push_back(l.end);
        EXPECT_EQ(ends, c.ends);
        if (c.emDash) { EXPECT_TRUE(linesOf(*boxes[0]).front().hyphen) << "the line ends with a hyphen"; }
        destroyStory(s);
    }
}

TEST_F(LinePhases, AnEditRecomposesAsComposingFromScratchDoes) {
    Story* s = sansStory(kStory);
    makeChain(2, 160, 80);
    ChainCompositionJob job(boxes[0].get(), s);
    compose(job);

    struct Edit {
        int32_t at;
        std::u16string inserted;
        int32_t removed;
    };
    // The edits build on each other, so each position counts in the text as the edits before it
    // left it. The last one puts an empty paragraph in front of the story.
    const Edit edits[] = {
        {4, u"new and longer ", 0},
        {40, u"", 12},
        {150, u"more words here ", 0},
        {0, u"\r", 0},
    };
    for (const Edit& e : edits) {
        if (e.removed) s->deleteText(e.at, e.removed);
        // The chain is told of each change right after the story has it, so that the boxes' text
        // starts move along before the job looks for the lines to keep.
        if (e.removed) applyChangeToChain(boxes[0].get(), e.at, e.removed, e.at, kChangeDeletion);
        if (!e.inserted.empty()) insert(s, e.at, e.inserted);
        const int32_t end = e.at + int32_t(e.inserted.size());
        if (!e.inserted.empty()) applyChangeToChain(boxes[0].get(), e.at, int32_t(e.inserted.size()), end, kChangeInsertion);
        CompositionEdit edit;
        edit.kind = e.removed ? 1 : 0;
        edit.start = e.at;
        edit.end = e.at + int32_t(e.inserted.size());
        edit.inserted = int32_t(e.inserted.size());
        edit.removed = e.removed;
        noteCompositionEdit(job, edit);
        // The last run left the job further down the chain; recomposition begins at the first box.
        job.moveToBox(boxes[0].get());
        // Cleared so that the count below covers this recomposition and not the first full one.
        mapping_.mapped.clear();
        compose(job);
        EXPECT_LT(mapping_.mapped[&boxes[0]->lines], s->characterCount())
            << "the first box maps its edited paragraph again, not all its text";

        // The edited chain is moved aside because makeChain destroys whatever is in boxes, and the
        // job still works on it. It goes back at the end of the round.
        std::vector<std::unique_ptr<TextBoxItem>> kept = std::move(boxes);
        makeChain(2, 160, 80);
        ChainCompositionJob fresh(boxes[0].get(), s);
        compose(fresh);
        for (size_t b = 0; b < 2; ++b) {
            SCOPED_TRACE("box " + std::to_string(b) + " after the edit at " + std::to_string(e.at));
            EXPECT_EQ(linesOf(*kept[b]), linesOf(*boxes[b]));
            EXPECT_EQ(glyphsOf(*kept[b]), glyphsOf(*boxes[b]));
        }
        boxes = std::move(kept);
    }
}

// A paragraph composed with an H&J set that hyphenates: every line that ends inside a word
// breaks it at one of libhyphen's points, with the set's characters before and after the
// hyphen, in words of the set's smallest length, no more hyphens in a row than the set
// allows, and a hyphen only where the line's end lies within the hyphenation zone.
TEST_F(LinePhases, AutomaticHyphenationFollowsLibhyphenAndTheSet) {
    // The same dictionary opened directly gives the permitted break points on its own, apart from
    // the composer.
    const auto oracle = Hyphenator::open(hyphenationFolder() + "/hyph_en_US.dic");
    ASSERT_TRUE(oracle) << "hyphen-en-us is not installed";
    const std::u16string text =
        u"extraordinarily comprehensive documentation accompanies internationalization and "
        u"considerably unpredictable circumstances necessitate reconsideration of responsibilities "
        u"whereas photographers characteristically misunderstand telecommunications "
        u"incomprehensibly ever after";
    struct Case {
        const char* why;
        uint8_t smallestWord, before, after, inRow;
        double zone;
    };
    // The usual set must stay first: its counts are what the rows with a limit are compared with
    // further down.
    const Case cases[] = {
        {"the usual set", 6, 3, 2, 0, 0},
        {"long fragments", 6, 5, 4, 0, 0},
        {"only long words", 13, 3, 2, 0, 0},
        {"one hyphen in a row", 6, 2, 2, 1, 0},
        {"a zone of 30 points", 6, 3, 2, 0, 30},
        {"a zone of 60 points", 6, 3, 2, 0, 60},
        {"two hyphens in a row", 6, 3, 2, 2, 0},
        {"one character on each side", 6, 1, 1, 0, 0},
        {"no character asked on either side", 0, 0, 0, 0, 0},
    };
    std::pair<int32_t, int32_t> usual;  // hyphenated lines and the longest row of them
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = sansStory(text);
        applyHyphenatingSet(s, c.why, c.smallestWord, c.before, c.after, c.inRow, pt(c.zone));
        if (HasFatalFailure()) return;
        // One narrow and very tall box: many words have to break, and height never cuts the text
        // short.
        makeChain(1, 100, 2000);
        ChainCompositionJob job(boxes[0].get(), s);
        compose(job);
        const std::vector<Line> lines = linesOf(*boxes[0]);
        ASSERT_GT(lines.size(), 10u);
        EXPECT_EQ(lines.back().end, s->characterCount()) << "the whole text is set";
        FontEntryHolder font(sansRecord());
        const Fixed hyphenWidth = font.entry()->characterWidth('-');
        int32_t hyphenated = 0, inRow = 0, longestRow = 0;
        for (const Line& l : lines) {
            // The text has neither returns nor punctuation, so a line that does not end behind a
            // space ends inside a word.
            const bool inWord = l.end < s->characterCount() && s->characterAt(l.end - 1) != ' ';
            if (!l.hyphen) {
                // Only the rest of a word too wide for the line is cut without a hyphen.
                if (inWord) {
                    // A line cut without a hyphen may hold no space. If it did, the line could
                    // have ended there instead of cutting the word.
                    for (int32_t p = l.start; p < l.end; ++p) {
                        EXPECT_NE(s->characterAt(p), ' ') << "a cut without a hyphen, at " << l.end;
                    }
                }
                inRow = 0;
                continue;
            }
            EXPECT_TRUE(inWord) << "a hyphen inside a word, at " << l.end;
            ++hyphenated;
            ++inRow;
            longestRow = std::max(longestRow, inRow);
            // Widens from the line's end to the spaces on either side to get the whole word back.
            // The difference between the line's end and the word's start is then the number of
            // characters in front of the hyphen.
            int32_t from = l.end, to = l.end;
            while (from > 0 && s->characterAt(from - 1) != ' ') --from;
            while (to < s->characterCount() && s->characterAt(to) != ' ') ++to;
            std::string word;
            for (int32_t p = from; p < to; ++p) word += char(s->characterAt(p));
            const int32_t k = l.end - from;
            SCOPED_TRACE(word.substr(0, size_t(k)) + "-" + word.substr(size_t(k)));
            const std::vector<int> breaks = oracle->breaks(word);
            EXPECT_NE(std::find(breaks.begin(), breaks.end(), k), breaks.end()) << "one of libhyphen's points";
            EXPECT_GE(k, c.before);
            EXPECT_GE(int32_t(word.size()) - k, c.after);
            EXPECT_GE(int32_t(word.size()), c.smallestWord);
            if (c.inRow) {
                EXPECT_LE(inRow, c.inRow);
            }
            if (c.zone > 0) {
                // The line's right edge includes the hyphen, so its width comes off first. With a
                // zone of 30 the word must break beyond 100 - 30 = 70 pt.
                EXPECT_GT(l.right - hyphenWidth, pt(100 - c.zone)) << "the hyphen's point lies in the zone";
            }
        }
        EXPECT_GE(hyphenated, 2) << "the set hyphenates";
        // The limits bite: the usual set, first in the table, hyphenates more lines in a row
        // and, without a zone, more lines.
        if (&c == cases) usual = {hyphenated, longestRow};
        if (c.inRow) {
            // The longest row has to reach the limit and not merely stay under it, and the usual
            // set has to go beyond it. Together they show that the limit is what held the hyphens
            // back.
            EXPECT_EQ(longestRow, c.inRow);
            EXPECT_GT(usual.second, c.inRow);
        }
        // The row with 30 points is not held to fewer hyphens; only the wider zone of 60 is
        // expected to cost some.
        if (c.zone >= 50) {
            EXPECT_LT(hyphenated, usual.first);
        }
        boxes.clear();
        destroyStory(s);
    }
}

TEST_F(LinePhases, AHyphenatedLineEndShowsItsHyphenGlyph) {
    Story* s = sansStory(u"Extraordinarily comprehensive documentation accompanies internationalization, "
                         u"and considerably unpredictable circumstances necessitate reconsideration.");
    // The paragraph's H&J set hyphenates automatically.
    applyHyphenatingSet(s, "Hyphenating", 5, 3, 2);
    if (HasFatalFailure()) return;

    // The text goes on into a second box: words handed back before a hyphen in the first
    // are shaped again before the job moves on.
    makeChain(2, 110, 100, 200);
    ChainCompositionJob job(boxes[0].get(), s);
    compose(job);
    // Only the job's own range record may remain. A second record would be a word that was handed
    // back and not shaped before the job went on.
    EXPECT_EQ(job.resumeDepth(), 1) << "the word handed back was shaped, or dropped at the story's end";
    EXPECT_EQ(job.resumeRecord(0)->resumeCode, kRangeResumeCode);
    EXPECT_EQ(job.resumeRecord(0)->awaitedState, kJobStateDone);

    FontEntryHolder font(sansRecord());
    ASSERT_NE(font.entry(), nullptr);
    // The lines of a box that end inside a word, each checked for its hyphen glyph.
    const auto hyphenatedLines = [&](TextBoxItem& box) {
        LineItemList& items = box.lines;
        int32_t count = 0;
        for (const LineRecord& l : items.lines) {
            if (!isTextLineKind(l.kind) || l.itemCount == 0) continue;
            const int32_t end = items.textStart() + l.position + l.length;
            const int32_t last = l.firstItem + l.itemCount - 1;
            // Ending behind a space, or at the story's end, needs no hyphen, whatever the record's
            // flag says.
            const bool inWord = end < s->characterCount() && s->characterAt(end - 1) != ' ';
            if (!l.endsWithHyphen || !inWord) {
                EXPECT_EQ(items.item(last).flags & kItemFlagInsertedHyphen, 0) << "no hyphen at " << end;
                continue;
            }
            ++count;
            SCOPED_TRACE("the line ending at " + std::to_string(end));
            EXPECT_NE(items.item(last).flags & kItemFlagInsertedHyphen, 0) << "the line's last glyph is its hyphen";
            EXPECT_EQ(items.glyphId(last), font.entry()->glyphOfCharacter('-'));
            EXPECT_EQ(items.metricAt(last)->advance, font.entry()->characterWidth('-'));
            // The hyphen takes the position of the character that opens the next line and covers
            // no characters. Adding up character counts therefore still gives the text's length.
            EXPECT_EQ(items.itemStart(last), end) << "it stands where the word goes on";
            EXPECT_EQ(items.item(last).charCount, 0);
            EXPECT_LE(l.right, pt(110));
        }
        return count;
    };
    // Counts over the whole list and not line by line, so a hyphen left behind by an earlier break
    // shows up as a difference from the number of hyphenated lines.
    const auto hyphenItems = [](const LineItemList& items) {
        int32_t n = 0;
        for (int32_t i = 0; i < items.itemCount(); ++i) n += (items.item(i).flags & kItemFlagInsertedHyphen) != 0;
        return n;
    };
    const int32_t first = hyphenatedLines(*boxes[0]), second = hyphenatedLines(*boxes[1]);
    EXPECT_GE(first, 1) << "the first box hyphenates while its text goes on";
    EXPECT_GE(second, 1);
    EXPECT_EQ(hyphenItems(boxes[0]->lines), first) << "one hyphen for each hyphenated line";
    EXPECT_EQ(hyphenItems(boxes[1]->lines), second);

    // Composed again and again, the chain keeps one hyphen for each hyphenated line.
    const std::vector<Line> lines[2] = {linesOf(*boxes[0]), linesOf(*boxes[1])};
    CompositionEdit edit;
    edit.start = 0;
    edit.end = s->characterCount();
    edit.kind = 2;
    // Notes the whole story as edited and composes three more times. Inserted hyphens that were
    // not removed before breaking again would add up from round to round.
    for (int round = 0; round < 3; ++round) {
        noteCompositionEdit(job, edit);
        job.moveToBox(boxes[0].get());
        compose(job);
    }
    for (size_t b = 0; b < 2; ++b) {
        EXPECT_EQ(linesOf(*boxes[b]), lines[b]);
        EXPECT_EQ(hyphenItems(boxes[b]->lines), b == 0 ? first : second);
    }
}

// A job whose runs take the layout tables' kerning kerns the glyph before the hyphen a line
// break adds, as the glyphs within the line kern: hb-shape gives DejaVu Sans "under-" an r
// of 711 units, 842 without the hyphen. The document's automatic kerning does not decide it.
TEST_F(LinePhases, TheLayoutTablesKernTheGlyphBeforeAnAddedHyphen) {
    Story* s = sansStory(u"an understanding");
    applyHyphenatingSet(s, "Hyphenating", 6, 2, 2);
    if (HasFatalFailure()) return;
    FontEntryHolder font(sansRecord());
    ASSERT_NE(font.entry(), nullptr);
    ASSERT_FALSE(font.entry()->kerningOn()) << "the document does not kern automatically";
    // The font has 2048 units to the em, so at 12 pt one unit is 786432 / 2048 = 384 in 16.16. The
    // kerned and the plain r differ by 842 - 711 = 131 units, far more than the two units of
    // tolerance below.
    const Fixed unit = pt(12) / 2048;
    for (bool openType : {true, false}) {
        SCOPED_TRACE(openType ? "the layout tables' kerning" : "no kerning");
        makeChain(1, 70, 100);
        ChainCompositionJob job(boxes[0].get(), s);
        job.openTypeKerning = openType;
        compose(job);
        const std::vector<Line> lines = linesOf(*boxes[0]);
        ASSERT_GE(lines.size(), 2u);
        // Two letters, a space and five more letters make 8. The test needs this exact break,
        // because the r must be the last letter in front of the hyphen.
        ASSERT_EQ(lines[0].end, 8) << "an under-";
        ASSERT_TRUE(lines[0].hyphen);
        LineItemList& items = boxes[0]->lines;
        const LineRecord& first = items.lines.front();
        const int32_t hyphen = first.firstItem + first.itemCount - 1;
        ASSERT_NE(items.item(hyphen).flags & kItemFlagInsertedHyphen, 0);
        // The hyphen is the line's last item, so the item before it is the r.
        EXPECT_NEAR(double(items.metricAt(hyphen - 1)->advance), double((openType ? 711 : 842) * unit), 2.0 * unit)
            << "the r";
    }
    boxes.clear();
    destroyStory(s);
}


// A long chain through the program's own glyph phases: each box keeps the glyph items of
// its own lines only, and a chain typed into (characters, words, paragraph ends put in and
// taken out, anywhere) stays, box by box, what composing its text from scratch gives.
TEST_F(LinePhases, AChainOfFiftyBoxesKeepsItsOwnItemsAndTypingEqualsComposingFromScratch) {
    // The seed is fixed and the engine's sequence is laid down by the C++ standard, so text and
    // edits are the same on each run. Taking remainders keeps it so, where the library's
    // distributions may differ.
    std::mt19937 random(69);
    const char16_t* words[] = {u"a", u"of", u"the", u"text", u"boxes", u"compose", u"chain", u"fifty",
                               u"difficult", u"office", u"flow", u"typography", u"AVAWAY", u"to,", u"it."};
    std::u16string text;
    for (int paragraph = 0; paragraph < 24; ++paragraph) {
        // Short paragraphs and some that run through several boxes.
        const int count = paragraph % 5 == 3 ? 60 : 4 + int(random() % 14);
        for (int w = 0; w < count; ++w) {
            if (w) text += u' ';
            text += words[random() % std::size(words)];
        }
        text += u'\r';
    }
    Story* s = sansStory(text);
    constexpr int kBoxes = 50;
    auto chain = [&] {
        // The last box is very tall, so the text stays inside the chain while the edits make it
        // grow.
        makeChain(kBoxes, 110, 44, 4000);
        return std::move(boxes);
    };
    // Leaves the job's own glyph phase in place, unlike compose(), so ligatures and shaping take
    // part here.
    auto composeChain = [&](ChainCompositionJob& job) {
        job.state = kJobStateNotStarted;
        job.runStates();
        ASSERT_EQ(job.state, kJobStateDone);
    };
    std::vector<std::unique_ptr<TextBoxItem>> typed = chain();
    ChainCompositionJob job(typed[0].get(), s);
    composeChain(job);

    // The items of a box cover its lines' text and no more (a hyphen it ends with aside).
    auto checkOwnItems = [&](const std::vector<std::unique_ptr<TextBoxItem>>& chainBoxes) {
        int32_t shown = 0;
        for (size_t b = 0; b < chainBoxes.size(); ++b) {
            const LineItemList& list = chainBoxes[b]->lines;
            const std::vector<Line> lines = linesOf(*chainBoxes[b]);
            SCOPED_TRACE("box " + std::to_string(b));
            if (lines.empty()) {
                EXPECT_EQ(list.itemCount(), 0);
                continue;
            }
            ASSERT_GT(list.itemCount(), 0);
            EXPECT_EQ(list.itemStart(0), lines.front().start);
            const GlyphItem last = list.item(list.itemCount() - 1);
            // This also holds when the box ends with a hyphen: the added item stands at the line's
            // end and covers no characters, so its end is the line's end.
            EXPECT_EQ(list.textStart() + last.position + last.charCount, lines.back().end);
            shown += lines.back().end - lines.front().start;
        }
        // Each box adds the span of its lines. A stretch of text shown twice or left out would
        // change the sum.
        EXPECT_EQ(shown, s->characterCount()) << "the boxes show the story once";
    };
    checkOwnItems(typed);
    // The last box but one must have lines, or the chain would be longer than the text and its far
    // end would test nothing.
    ASSERT_GT(linesOf(*typed[kBoxes - 2]).size(), 0u) << "the story runs through the chain";

    // Holds f and l, which can join in a ligature, a return, which splits a paragraph, and a
    // space, which splits a word. The - 1 below keeps the closing zero from being typed.
    const char16_t typedCharacters[] = u"aeiou fl\rx";
    for (int edit = 0; edit < 1000; ++edit) {
        const int32_t length = s->characterCount();
        CompositionEdit e;
        e.start = int32_t(random() % uint32_t(length));
        // About one edit in three removes up to four characters. Removing stops at 200 characters,
        // so the text never falls below 197 and the remainder by its length stays defined.
        if (random() % 3 == 0 && length > 200) {
            e.removed = std::min<int32_t>(1 + int32_t(random() % 4), length - e.start);
            s->deleteText(e.start, e.removed);
            e.kind = 1;
            e.end = e.start;
            applyChangeToChain(typed[0].get(), e.start, e.removed, e.end, kChangeDeletion);
        } else {
            std::u16string inserted(1 + random() % 3, u'x');
            for (char16_t& c : inserted) c = typedCharacters[random() % (std::size(typedCharacters) - 1)];
            insert(s, e.start, inserted);
            e.inserted = int32_t(inserted.size());
            e.end = e.start + e.inserted;
            applyChangeToChain(typed[0].get(), e.start, e.inserted, e.end, kChangeInsertion);
        }
        noteCompositionEdit(job, e);
        // Composition starts at the box that the edit's position calls for, so boxes further up
        // must already be right without being composed again.
        job.moveToBox(findRecompositionStart(typed[0].get(), e.start, nullptr, nullptr));
        composeChain(job);

        std::vector<std::unique_ptr<TextBoxItem>> fresh = chain();
        ChainCompositionJob scratch(fresh[0].get(), s);
        composeChain(scratch);
        bool same = true;
        for (size_t b = 0; b < fresh.size() && same; ++b) {
            SCOPED_TRACE("box " + std::to_string(b) + " after edit " + std::to_string(edit) + " at " +
                         std::to_string(e.start));
            EXPECT_EQ(typed[b]->lines.textStart(), fresh[b]->lines.textStart());
            EXPECT_EQ(linesOf(*typed[b]), linesOf(*fresh[b]));
            EXPECT_EQ(glyphsOf(*typed[b]), glyphsOf(*fresh[b]));
            same = !HasFailure();
        }
        // The edits build on each other, so after a first difference the later comparisons would
        // only repeat it.
        if (!same) break;
        if (edit % 100 == 0) checkOwnItems(typed);
    }
    checkOwnItems(typed);
}

}  // namespace

namespace {
// One edit for ChainEdits::check. The position counts in the text as the edits before it left it;
// removing comes first, then inserting at the same place.
struct ProbeEdit {
    int32_t at, removed;
    std::u16string inserted;
};
}  // namespace

// Edits composed into a chain of boxes, each compared, box by box, with composing the edited
// story from scratch.
class ChainEdits : public LinePhases {
protected:
    std::vector<std::unique_ptr<TextBoxItem>> chainOf(int n, double w, double h, double last) {
        makeChain(n, w, h, last);
        // Hands the chain over, so that the typed and the fresh chain can stand side by side;
        // makeChain alone keeps a single one.
        return std::move(boxes);
    }
    // Composes with the job's own phases, since no other glyph mapping is set here.
    void run(ChainCompositionJob& job) {
        job.state = kJobStateNotStarted;
        job.runStates();
        ASSERT_EQ(job.state, kJobStateDone);
    }
    // Applies the edits one after another to one chain through one job, and after each compares
    // that chain with a new one composed from the story as it now is.
    void check(Story* s, int n, double w, double h, double last, const std::vector<ProbeEdit>& edits) {
        auto typed = chainOf(n, w, h, last);
        ChainCompositionJob job(typed[0].get(), s);
        run(job);
        int k = 0;
        for (const ProbeEdit& pe : edits) {
            CompositionEdit e;
            e.start = pe.at;
            if (pe.removed) {
                s->deleteText(pe.at, pe.removed);
                e.kind = 1;
                e.removed = pe.removed;
                e.end = pe.at;
                applyChangeToChain(typed[0].get(), pe.at, pe.removed, e.end, kChangeDeletion);
            }
            if (!pe.inserted.empty()) {
                insert(s, pe.at, pe.inserted);
                e.inserted = int32_t(pe.inserted.size());
                e.end = pe.at + e.inserted;
                applyChangeToChain(typed[0].get(), pe.at, e.inserted, e.end, kChangeInsertion);
            }
            noteCompositionEdit(job, e);
            // Has to come after the edit is noted and the chain's positions are moved, because the
            // box is looked up by the edit's position in the new text.
            job.moveToBox(findRecompositionStart(typed[0].get(), e.start, nullptr, nullptr));
            run(job);
            auto fresh = chainOf(n, w, h, last);
            ChainCompositionJob scratch(fresh[0].get(), s);
            run(scratch);
            for (size_t b = 0; b < fresh.size(); ++b) {
                SCOPED_TRACE("edit " + std::to_string(k) + " box " + std::to_string(b));
                EXPECT_EQ(typed[b]->lines.textStart(), fresh[b]->lines.textStart());
                EXPECT_EQ(linesOf(*typed[b]), linesOf(*fresh[b]));
                EXPECT_EQ(glyphsOf(*typed[b]), glyphsOf(*fresh[b]));
                // The edited chain may keep at most two items more than a fresh one; a larger
                // surplus would mean that text which moved to another box left its items behind.
                EXPECT_LE(typed[b]->lines.itemCount(), fresh[b]->lines.itemCount() + 2);
                // Returns at the first box that differs, so the trace names the edit and the box
                // where it began.
                if (HasFailure()) return;
            }
            ++k;
        }
    }
    // Joins the words with single spaces and adds no return, so each caller decides where its
    // paragraphs end.
    std::u16string para(int words, int seed) {
        const char16_t* w[] = {u"alpha", u"be", u"gamma", u"delta", u"ox", u"typography", u"of"};
        std::u16string t;
        for (int i = 0; i < words; ++i) { if (i) t += u' '; t += w[(i * 7 + seed) % 7]; }
        return t;
    }
};

TEST_F(ChainEdits, EditsAtBoxBoundaries) {
    std::u16string t;
    for (int p = 0; p < 6; ++p) t += para(40, p) + u"\r";
    Story* s = sansStory(t);
    // A first composition is needed only to learn where the boxes begin. Its chain is dropped
    // before check() builds chains of the same shape.
    auto chain = chainOf(8, 110, 44, 0);
    ChainCompositionJob job(chain[0].get(), s);
    run(job);
    std::vector<ProbeEdit> edits;
    // At each boundary: a letter at the box's first position, a short word one character before
    // it, a removal just inside the box and a new paragraph at its start.
    for (int b = 1; b < 7; ++b) {
        const int32_t start = chain[b]->lines.textStart();
        edits.push_back({start, 0, u"x"});
        edits.push_back({start - 1, 0, u"yy "});
        edits.push_back({start + 1, 1, u""});
        edits.push_back({start, 0, u"\r"});
    }
    chain.clear();
    check(s, 8, 110, 44, 0, edits);
}

// Deleting exactly the text of a box left that box empty in the chain.
TEST_F(ChainEdits, EditsAtParagraphEndsAndWholeBoxDeleted) {
    std::u16string t;
    for (int p = 0; p < 8; ++p) t += para(25, p) + u"\r";
    Story* s = sansStory(t);
    auto chain = chainOf(10, 110, 44, 0);
    ChainCompositionJob job(chain[0].get(), s);
    run(job);
    std::vector<int32_t> ends;
    // The positions of the returns. Removing one joins two paragraphs, typing in front of one
    // lengthens its paragraph, and a return right behind one makes an empty paragraph.
    for (int32_t p = 0; p < s->characterCount(); ++p) if (s->characterAt(p) == '\r') ends.push_back(p);
    // The range from one text start to the next is exactly what the third box shows.
    const int32_t b2 = chain[2]->lines.textStart(), b3 = chain[3]->lines.textStart();
    chain.clear();
    const std::vector<ProbeEdit> edits = {
        {ends[1], 1, u""}, {ends[3], 0, u"zz"}, {ends[4] + 1, 0, u"\r"}, {b2, b3 - b2, u""}};
    check(s, 10, 110, 44, 0, edits);
}

TEST_F(ChainEdits, LastBoxOverflowsAndTabs) {
    std::u16string t;
    for (int p = 0; p < 10; ++p) t += u"a\tb\t" + para(30, p) + u"\r";
    Story* s = sansStory(t);
    // The chain is four low boxes with no tall one at the end. The edits put tabs in, also between
    // letters, and the third takes one character out near the start.
    std::vector<ProbeEdit> edits = {{5, 0, u"\t"}, {300, 0, u"q\tq"}, {10, 1, u""}, {600, 0, u"w w w"}};
    check(s, 4, 110, 44, 0, edits);
}

TEST_F(ChainEdits, EmptyStory) {
    Story* s = sansStory(u"");
    // Goes from nothing to three characters, back to nothing and then to two empty paragraphs, so
    // both an empty list and a story of returns alone are composed.
    std::vector<ProbeEdit> edits = {{0, 0, u"abc"}, {0, 3, u""}, {0, 0, u"\r\r"}};
    check(s, 3, 110, 44, 0, edits);
}

TEST_F(ChainEdits, HugeWordNoSpaces) {
    // Two million characters without a place to break. Mapping the paragraph as a whole would make
    // as many items; the limit of 100000 is a twentieth of that, so it fails if a box maps far
    // beyond its own lines.
    std::u16string t(2000000, u'm');
    Story* s = sansStory(t);
    auto chain = chainOf(3, 200, 720, 0);
    ChainCompositionJob job(chain[0].get(), s);
    run(job);
    int32_t items = 0;
    for (auto& b : chain) items += b->lines.itemCount();
    EXPECT_LT(items, 100000) << "the boxes map only what their lines show";
}

namespace {

// A job without a box over a story whose fonts carry a given auto leading, the space a
// line adds above itself.
class LeadingJob : public CompositionJob {
public:
    LeadingJob(Story* story, int16_t level, Fixed autoLeading) : CompositionJob(nullptr, story), leading(autoLeading) {
        compositionVersion = level;
    }
    // Builds the record as the job does and replaces the auto leading alone. Font and size still
    // come from the run, so ascent and descent remain those of the real font.
    FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes& a, int32_t adjustment) const override {
        FontStyleRecord r = CompositionJob::fontStyleRecordOf(a, adjustment);
        r.autoLeading = leading;
        return r;
    }
    Fixed leading;
};

}  // namespace

TEST_F(LinePhases, LineMetricsTakeTheLeadingTheGridAndTheSizesOfTheFonts) {
    struct Case {
        const char* why;
        int16_t level;
        double size;
        Fixed delta;      // the fonts' auto leading
        int32_t leading;  // the paragraph's explicit leading (0: automatic)
        bool relative, gridLocked;
        Fixed gridStep;
        // The expected height from the first font's ascent A and descent D.
        std::function<Fixed(Fixed, Fixed)> height;
    };
    // The row with -40 pt shows the lower bound: the sum would be negative and the height is held
    // at 0. The grid row expects exactly one step of 15 pt, so it relies on ascent plus descent at
    // 12 pt being no more than that.
    const Case cases[] = {
        {"automatic leading: ascent plus descent", 13, 12, 0, 0, false, false, 0, [](Fixed a, Fixed d) { return a + d; }},
        {"a space above at level 7 below the port size is carried in the descent", 7, 11.5, pt(2), 0, false, false, 0,
         [](Fixed a, Fixed d) { return a + d + pt(2); }},
        {"the same at level 8 moves the line by the offset", 8, 11.5, pt(2), 0, false, false, 0,
         [](Fixed a, Fixed d) { return a + pt(2) + d; }},
        {"level 7 at the port size: the offset", 7, 12, pt(2), 0, false, false, 0,
         [](Fixed a, Fixed d) { return a + pt(2) + d; }},
        {"a negative space larger than the line leaves no height", 13, 12, pt(-40), 0, false, false, 0,
         [](Fixed, Fixed) { return Fixed(0); }},
        {"an explicit leading is the height", 13, 12, pt(2), 20 << 16, false, false, 0,
         [](Fixed, Fixed) { return pt(20); }},
        {"relative leading on a first line adds to the font's", 13, 12, 0, 3 << 16, true, false, 0,
         [](Fixed a, Fixed d) { return a + pt(3) + d; }},
        {"a grid-locked line rounds up to the grid", 13, 12, 0, 0, false, true, pt(15),
         [](Fixed, Fixed) { return pt(15); }},
        {"no grid step leaves the height", 13, 12, 0, 0, false, true, 0, [](Fixed a, Fixed d) { return a + d; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = sansStory(u"Hamburg");
        // Overrides the 12 pt that sansStory set. Size 11.5 lies just below the boundary where
        // level 7 changes its way of placing the space above, and size 12 lies on it.
        ASSERT_EQ(s->applyCharacterAttribute(0, 7, kCharacterSize, pt(c.size), nullptr, 0), 0);
        if (c.leading) { ASSERT_EQ(s->applyParagraphAttribute(0, 7, 29, c.leading, nullptr), 0); }
        if (c.relative) { ASSERT_EQ(s->applyParagraphAttribute(0, 7, 3, 1, nullptr), 0); }
        if (c.gridLocked) { ASSERT_EQ(s->applyParagraphAttribute(0, 7, 2, 1, nullptr), 0); }
        LeadingJob job(s, c.level, c.delta);
        LineMetricsAnswer m;
        ASSERT_EQ(job.lineMetricsAt(0, 7, &m, true, c.gridStep), 0);
        StyleCharacterAttributes format;
        ASSERT_TRUE(job.characterFormatAt(0, &format));
        // Looked up through the job, so this is the font with the row's leading that the
        // measurement itself uses.
        FontEntryHolder font(job.fontStyleRecordOf(format, 0));
        ASSERT_TRUE(font.entry());
        EXPECT_EQ(m.lineHeight, c.height(font.entry()->ascent(), font.entry()->descent()));
        EXPECT_EQ(m.capHeight, font.entry()->metrics().height);
        EXPECT_EQ(m.sizeRatio, kFixedOne) << "one size throughout";
        EXPECT_EQ(m.measure, font.entry()->metrics().firstLineAscent);
        destroyStory(s);
    }
}

TEST_F(LinePhases, LineMetricsMeasureTheLastFontAgainstTheFirstAndAnswerNoneOutsideTheStory) {
    // The literal is split because c and d are hexadecimal digits: written in one piece, the
    // escape would swallow them and the text would be shorter.
    Story* s = sansStory(u"ab\x0F" u"cd");
    // Positions 3 and 4 are c and d, so the size changes right behind code 15 and the ratio
    // between the last and the first font is 24 / 12 = 2.
    ASSERT_EQ(s->applyCharacterAttribute(3, 5, kCharacterSize, pt(24), nullptr, 0), 0);
    LineMetricsAnswer m;
    ASSERT_EQ(storyLineMetricsAt(s, 0, 4, &m), 0);
    EXPECT_EQ(m.sizeRatio, 2 * kFixedOne) << "code 15 is passed over, so the fourth character measured is 'd'";
    FontStyleRecord big = sansRecord();
    big.size = pt(24);
    FontEntryHolder font(big);
    ASSERT_TRUE(font.entry());
    // The last font's first-line ascent is brought back to the first font's size by dividing by
    // the ratio.
    EXPECT_EQ(m.measure, FixedDivide(font.entry()->metrics().firstLineAscent, 2 * kFixedOne));
    LineMetricsAnswer few;
    ASSERT_EQ(storyLineMetricsAt(s, 0, 2, &few), 0);
    EXPECT_EQ(few.sizeRatio, kFixedOne) << "two characters stay in the first font";
    // The story has five characters, so position 9 lies outside. Having no story, or a context
    // without a job, gives the same -1.
    EXPECT_EQ(storyLineMetricsAt(s, 9, 1, &few), -1);
    EXPECT_EQ(storyLineMetricsAt(nullptr, 0, 1, &few), -1);
    EXPECT_EQ(defaultCompositionContext().lineMetricsAt(0, 1, &few), -1) << "a context without a job";
    destroyStory(s);
}
