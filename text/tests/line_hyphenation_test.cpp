/*
 * Checks the break masks made for words against libhyphen itself, and the hyphen glyphs, reshape
 * requests and kerning that follow when a line breaks inside a word. The mask tests ask the
 * hyphenation service for a word's points, then prepare the same word for a walk and shift the
 * mask along with the characters. The glyph tests work on a small hand-built item list and compare
 * it row by row after a hyphen is put in. The kerning tests read real pairs from DejaVu Sans. The
 * dictionary folder outlasts a single call, so the first fixture resets the service before a test
 * and puts the folder back after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/kerning_tables.h"
#include "items/text_box_item.h"
#include "text/composition/composition_context.h"
#include "text/composition/line_hyphenation.h"
#include "text/line_item_list.h"
#include "text/tests/fonted_story_fixture.h"
#include "text/tests/story_test_support.h"
#include "toolbox/hyphenator.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// Narrows each UTF-16 unit to one char, so the result is right for ASCII words and no others.
std::string ascii(const std::u16string& w) { return std::string(w.begin(), w.end()); }

// Sets the service under test beside a second, directly opened Hyphenator on the same US English
// dictionary, so that expected breaks do not pass through the mask code.
class Hyphenation : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        resetHyphenationService();
        oracle_ = Hyphenator::open(hyphenationFolder() + "/hyph_en_US.dic");
        // A fatal failure in SetUp keeps the test body from running, so oracle_ is never used
        // while null.
        ASSERT_TRUE(oracle_) << "hyphen-en-us is not installed";
    }
    void TearDown() override {
        // The replacement test points the service at a temporary folder; without this line the
        // tests after it would look for their dictionary there.
        setHyphenationFolder("/usr/share/hyphen");
        StoryFixture::TearDown();
    }
    // libhyphen's breaks: after which characters (0-based) of an ASCII word.
    std::vector<bool> breaksAfter(const std::u16string& w) const {
        std::vector<bool> out(w.size(), false);
        // The library gives the number of characters before a break, hence the 1 taken off: a
        // break of 2 marks index 1. A break of 0 would index outside the vector.
        for (int b : oracle_->breaks(ascii(w))) out[size_t(b - 1)] = true;
        return out;
    }
    // Opened anew in SetUp for each test; breaksAfter() relies on it being set.
    std::unique_ptr<Hyphenator> oracle_;
};

// One glyph item per character of the story's text, from position 0.
void oneItemPerCharacter(LineItemList& items, int32_t count) {
    // With one item per character from 0, item index and text position are the same number, which
    // lets the mask test start both at n.
    for (int32_t p = 0; p < count; ++p) items.appendItem(p, 1);
}

// Runs each word through both ways to its points: the plain mask from hyphenateText, and the
// aligned one from prepareHyphenation, which is then walked character by character.
TEST_F(Hyphenation, MasksOfWordsOf1To40CharactersHoldLibhyphenPointsAligned) {
    const std::u16string long45 = u"pneumonoultramicroscopicsilicovolcanoconiosis";
    std::vector<std::u16string> words;
    // Prefixes of one long word give lengths on both sides of the 32 bits a mask can hold.
    for (size_t n = 1; n <= 40; ++n) words.push_back(long45.substr(0, n));
    for (const char16_t* w : {u"hyphenation", u"characterization", u"incomprehensibilities",
                              u"electroencephalographically", u"supercalifragilisticexpialidocious"})
        words.push_back(w);
    int32_t wordsWithPoints = 0;
    for (const std::u16string& word : words) {
        const int32_t n = int32_t(word.size());
        SCOPED_TRACE(ascii(word));
        const std::vector<bool> after = breaksAfter(word);
        const bool any = std::find(after.begin(), after.end(), true) != after.end();

        // As the service answers: character i at bit n - 1 - i.
        uint32_t points = 0xDEAD, special = 0xBEEF;
        // The outputs start as junk, so a mask that is not written shows up. A break counts
        // towards the result just when it lies in the last 32 characters: with n = 40 the loop
        // starts at character 8, which stands at bit 31, and breaks after characters 0 to 7 have
        // no bit.
        EXPECT_EQ(hyphenateText(word, &points, &special, 0), any && [&] {
            for (int32_t i = std::max(0, n - 32); i < n; ++i)
                if (after[size_t(i)]) return true;
            return false;
        }());
        EXPECT_EQ(special, 0u) << "English patterns have no replacements";
        for (int32_t i = 0; i < n; ++i) {
            const int32_t bit = n - 1 - i;
            if (bit < 32) {
                EXPECT_EQ((points >> bit & 1) != 0, after[size_t(i)]) << "character " << i;
            }
        }

        // Prepared for the walk from a checkpoint at the word's start.
        Story* s = makeStory();
        // The space gives the list an item at position n, just past the word, which is where the
        // call below is told the walk stands.
        insert(s, 0, word + u" ");
        LineItemList items;
        oneItemPerCharacter(items, n + 1);
        LineCheckpoint checkpoint{kCheckpointLineStart, 0, LineProgress::atLineStart()};
        // A value the line-start state does not have, so that progress copied from the checkpoint
        // can be told from progress left alone.
        checkpoint.state.penX = 0x123456;
        HyphenationMasks masks;
        LineProgress progress = LineProgress::atLineStart();
        // 99 is likewise a marker: it must survive when the word has no points and turn into -1
        // when the masks are prepared.
        int32_t position = n, itemIndex = n, nextChange = 99;
        const bool prepared =
            prepareHyphenation(masks, s, nullptr, &position, checkpoint, &progress, &nextChange, items, &itemIndex, 0);
        // Done before the checks, which read the masks, the progress and the local counters but
        // not the story.
        destroyStory(s);
        if (!prepared) {
            EXPECT_EQ(masks.prepared, 0) << "a word without points leaves the state";
            EXPECT_EQ(masks.shift, kHyphenShiftNone);
            EXPECT_EQ(position, n);
            EXPECT_EQ(itemIndex, n);
            EXPECT_EQ(nextChange, 99);
            EXPECT_EQ(progress.penX, 0);
            continue;
        }
        ++wordsWithPoints;
        EXPECT_EQ(masks.prepared, 1);
        EXPECT_EQ(nextChange, -1);
        // Item index and position both come back one before the checkpoint's 0.
        EXPECT_EQ(itemIndex, -1) << "the checkpoint is at the first item";
        EXPECT_EQ(position, -1);
        EXPECT_EQ(progress.penX, 0x123456) << "the progress comes back from the checkpoint";
        // The shift brings character 0 to the top bit. For n = 11 it stands at bit 10 and moves up
        // 21 places to bit 31; for n = 40 the shift is -8, and the mask stays as the service gave
        // it.
        EXPECT_EQ(masks.shift, int16_t(32 - n));
        if (n > 32) {
            EXPECT_EQ(masks.points, points) << "a word of more than 32 characters is not shifted";
            shiftHyphenBits(masks, 3);
            EXPECT_EQ(masks.points, points) << "nor shifted while walked";
            continue;
        }
        // The walk: bit 31 stands for the character at the current position.
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ((masks.points & 0x80000000u) != 0, after[size_t(i)]) << "walking character " << i;
            shiftHyphenBits(masks, 1);
        }
        EXPECT_EQ(masks.points, 0u);
    }
    // Words without points leave the loop early, so without this count the test could pass while
    // checking no walk at all.
    EXPECT_GT(wordsWithPoints, 30) << "the words were meant to hyphenate";
}

// hyphenationPointInfo gets a mask but no word, so its answers rest on what the last hyphenateText
// call found. The order of calls here therefore matters.
TEST_F(Hyphenation, ReplacementPointsGiveTheirCharacterAndKind) {
    TempFolder folder;
    {
        // 'ck' breaks as 'k-k'; 'ss' breaks plainly; 'tt' breaks as 'tt-t'.
        std::ofstream out(folder.pathOf("hyph_en_US.dic"));
        // The enclosing braces close the stream, so the dictionary is fully written before the
        // service opens it.
        out << "UTF-8\nLEFTHYPHENMIN 1\nRIGHTHYPHENMIN 1\nc1k/k=k,1,1\ns1s\nt1t/tt=t,1,1\n";
    }
    setHyphenationFolder(folder.pathOf(""));
    uint32_t points = 0, special = 0;
    // "backer": break after 'c' (index 2), replacing it with 'k'.
    ASSERT_TRUE(hyphenateText(u"backer", &points, &special, 0));
    EXPECT_EQ(points, 1u << (6 - 1 - 2));
    EXPECT_EQ(special, points);
    int16_t kind = 0;
    // The point must be at the top bit to be found: bit 3 shifted by 28 reaches bit 31, while the
    // shift by 27 further down leaves it at bit 30 and gives 0.
    EXPECT_EQ(hyphenationPointInfo(special << (32 - 6 + 2), &kind), u'k');
    EXPECT_EQ(kind, kSpecialPointReplaces);
    EXPECT_FALSE(hyphenationQuery(5, u'k', 1));
    EXPECT_EQ(hyphenationPointInfo(special << (32 - 6 + 1), &kind), 0) << "no point at the top bit";
    EXPECT_EQ(kind, 0);

    // Two special points and a plain one between them.
    ASSERT_TRUE(hyphenateText(u"bucksslitt", &points, &special, 0));
    // In "bucksslitt" the breaks follow characters 2, 4 and 8, so they stand at bits 7, 5 and 1.
    // The points are 128 + 32 + 2 = 162 and the special ones 128 + 2 = 130.
    const uint32_t ck = 1u << (10 - 1 - 2), ss = 1u << (10 - 1 - 4), tt = 1u << (10 - 1 - 8);
    EXPECT_EQ(points, ck | ss | tt);
    EXPECT_EQ(special, ck | tt);
    // 22 is 32 - 10, which aligns character 0 with bit 31. A further shift of 2 brings up the 'ck'
    // point; a shift of 8 brings up 'tt' and pushes 'ck' out of the mask.
    const uint32_t aligned = special << 22;
    EXPECT_EQ(hyphenationPointInfo(aligned << 2, &kind), u'k');
    EXPECT_EQ(kind, kSpecialPointReplaces);
    EXPECT_EQ(hyphenationPointInfo(aligned << 8, &kind), u't') << "the points left decide which one is current";
    EXPECT_EQ(kind, kSpecialPointSecond);
    EXPECT_TRUE(hyphenationQuery(5, u't', 1));

    EXPECT_FALSE(hyphenateText(u"backer", &points, &special, 7)) << "a language without a dictionary";
    // The mask still held 162 from the word before, so a failed call must clear it.
    EXPECT_EQ(points, 0u);
}

// Glyph ids are the character codes, so that the hyphen shows.
class CodeGlyphs : public HyphenGlyphSource {
public:
    uint16_t glyphOf(uint32_t c) const override { return uint16_t(c); }
};

// Items of "hyphen- ated": [0,2) "hy", [2] "p" word end, [3,6) "hen" word end, [6] space.
LineItemList wordFixture() {
    LineItemList items;
    // Positions run from 100 while item indexes run from 0, so code that mixes up the two gives
    // visibly wrong rows.
    items.settingWord = 100;
    const struct {
        int32_t at;
        uint16_t count, flags;
        uint16_t glyph;
    } rows[] = {{100, 2, 0, 1}, {102, 1, 1u << kGlyphLigature, 2}, {103, 3, 1u << kGlyphLigature, 3},
                {106, 1, 1u << kGlyphControl, 4}};
    for (const auto& r : rows) items.setGlyphId(items.appendItem(r.at, r.count, r.flags), r.glyph);
    return items;
}

// A plain copy of one item's values, comparable as a whole, so that a test can state a complete
// list and catch changes to neighbouring items too.
struct ItemRow {
    int32_t at;
    uint16_t count;
    uint16_t flags;
    uint16_t glyph;
    bool operator==(const ItemRow&) const = default;
};
std::vector<ItemRow> rowsOf(const LineItemList& items) {
    std::vector<ItemRow> out;
    for (int32_t i = 0; i < items.itemCount(); ++i)
        out.push_back({items.itemStart(i), items.item(i).charCount, items.item(i).flags, items.glyphId(i)});
    return out;
}

TEST(HyphenGlyph, KindsOneToFiveOnLineLists) {
    // In these lists the kGlyphLigature bit marks the end of a word and kGlyphControl the space;
    // kGlyphBase is what an inserted hyphen carries.
    const uint16_t end = 1u << kGlyphLigature, placed = 1u << kGlyphBase, space = 1u << kGlyphControl;
    struct Case {
        uint8_t kind;
        int32_t item;
        int32_t wantIndex;
        std::vector<ItemRow> want;
        const char* why;
    };
    // Kind 1 adds an item of no characters, so the text covered stays the same. Kinds 3 and 4
    // split [103, 3 characters] into 103 with 2 and 105 with 1, and the word-end flag goes from
    // the first part. Kind 5 changes the glyph and keeps the item's count and flags.
    const Case cases[] = {
        {1, 0, 1, {{100, 2, 0, 1}, {102, 0, placed, '-'}, {102, 1, end, 2}, {103, 3, end, 3}, {106, 1, space, 4}},
         "after a two-character item: at the next item's position"},
        {1, 1, 2, {{100, 2, 0, 1}, {102, 1, end, 2}, {102, 0, placed, '-'}, {103, 3, end, 3}, {106, 1, space, 4}},
         "after a one-character item: at the same position"},
        {1, 3, 4, {{100, 2, 0, 1}, {102, 1, end, 2}, {103, 3, end, 3}, {106, 1, space, 4}, {106, 0, placed, '-'}},
         "after the last item"},
        {2, 2, 2, {{100, 2, 0, 1}, {102, 1, end, 2}, {103, 3, end, 3}, {106, 1, space, 4}}, "kind 2 changes nothing"},
        {3, 2, 3, {{100, 2, 0, 1}, {102, 1, end, 2}, {103, 2, 0, 3}, {105, 1, placed, '-'}, {106, 1, space, 4}},
         "kind 3: the word's last character is split off and becomes the hyphen"},
        {4, 2, 3, {{100, 2, 0, 1}, {102, 1, end, 2}, {103, 2, 0, 3}, {105, 1, placed, '-'}, {106, 1, space, 4}},
         "kind 4 the same"},
        {5, 1, 1, {{100, 2, 0, 1}, {102, 1, end, '-'}, {103, 3, end, 3}, {106, 1, space, 4}},
         "kind 5 on a one-character word end: replaced where it stands"},
        {5, 0, 0, {{100, 2, 0, '-'}, {102, 1, end, 2}, {103, 3, end, 3}, {106, 1, space, 4}},
         "inside a word: the item's glyph becomes the hyphen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The call changes the list, so each case needs a new one.
        LineItemList items = wordFixture();
        HyphenKindRecord kind;
        kind.kind = c.kind;
        EXPECT_EQ(insertHyphenGlyph(CodeGlyphs(), items, c.item, kind), c.wantIndex);
        EXPECT_EQ(rowsOf(items), c.want);
    }

    LineItemList items = wordFixture();
    items.setItemFlag(1, kGlyphCaseMapped, true);
    HyphenKindRecord kind;
    // A letter stands in as the hyphen because its capital form has another code, which makes the
    // choice of case visible in the glyph id.
    kind.hyphenCharacter = 'h';
    const int32_t at = insertHyphenGlyph(CodeGlyphs(), items, 1, kind);
    EXPECT_EQ(items.glyphId(at), 'H') << "small caps take the hyphen's capital form";
    EXPECT_TRUE(items.itemFlag(at, kGlyphCaseMapped)) << "and the hyphen keeps the flag";
    // Item 0 has no case-mapped flag, so from here the tested character alone decides between 'H'
    // and 'h'.
    kind.testedCharacter = 'Q';
    EXPECT_EQ(items.glyphId(insertHyphenGlyph(CodeGlyphs(), items, 0, kind)), 'H') << "after a capital";
    kind.testedCharacter = 'q';
    EXPECT_EQ(items.glyphId(insertHyphenGlyph(CodeGlyphs(), items, 0, kind)), 'h');
    EXPECT_EQ(insertHyphenGlyph(CodeGlyphs(), items, items.itemCount(), kind), -1);
}

TEST(HyphenGlyph, ReshapeRangesAndMaskedKinds) {
    TextBoxItem box;
    CompositionJob job(&box);
    CompositionContext phase(&job);
    LineItemList items = wordFixture();
    // The word "hyphen" spans items 0 to 2; it breaks inside item 2.
    requestHyphenReshape(2, items, phase, 0, 2);
    // Item 2 covered 103 to 106 and is now split at 105, which adds the fifth item. The text
    // before the break and the text after it get a resume record each.
    ASSERT_EQ(items.itemCount(), 5);
    EXPECT_EQ(items.item(2).charCount, 2);
    EXPECT_FALSE(items.itemFlag(2, kGlyphLigature));
    EXPECT_EQ(items.itemStart(3), 105);
    ASSERT_EQ(job.resumeDepth(), 2);
    // The first two numbers are text positions and the last two item indexes.
    EXPECT_EQ(job.resumeRecord(0)->area, (std::array<int32_t, 4>{100, 105, 0, 2}));
    EXPECT_EQ(job.resumeRecord(1)->area, (std::array<int32_t, 4>{105, 106, 3, 4}));
    EXPECT_EQ(job.resumeRecord(1)->awaitedState, kReshapeAwaitedState);

    // The cast is unchecked, so this may be used just on records whose owned object is a
    // MaskedAttributeTest, as those of requestMaskedReshape are.
    auto maskOf = [&](int32_t i) { return static_cast<const MaskedAttributeTest*>(job.resumeRecord(i)->owned.get()); };
    for (int16_t version : {12, 13}) {
        SCOPED_TRACE(version);
        // Records pile up on the job, so those of the previous request must go before the depth is
        // counted. The item list is still the five-item one from the split above.
        job.clearResumeRecords();
        job.compositionVersion = version;
        requestMaskedReshape(phase, items, 0, 3);
        const int32_t depth = version <= 12 ? 2 : 1;
        ASSERT_EQ(job.resumeDepth(), depth);
        if (version <= 12) {
            EXPECT_EQ(job.resumeRecord(0)->area, (std::array<int32_t, 4>{100, 105, 0, 3}));
            for (int32_t k = 0; k < kAttributeKindCount; ++k) EXPECT_EQ(maskOf(0)->maskBit(k), k < 16 || k > 40) << k;
        }
        // The record for the whole word comes last: index 1 in version 12, where the record for
        // the part up to 105 precedes it, and index 0 in version 13.
        const int32_t word = depth - 1;
        EXPECT_EQ(job.resumeRecord(word)->area, (std::array<int32_t, 4>{100, 106, 0, 4}));
        for (int32_t k = 0; k < kAttributeKindCount; ++k)
            EXPECT_EQ(maskOf(word)->maskBit(k), k != 14 && (k < 16 || k == 41)) << k;
    }
}

TEST(HyphenGlyph, WordExtentsOfItems) {
    LineItemList items = wordFixture();
    items.appendItem(106, 1);  // a second glyph of the space's cluster
    struct Case {
        int32_t item, characters;
    };
    // An item followed by one at the same position counts no characters of its own.
    const Case cases[] = {{0, 2}, {1, 1}, {2, 3}, {3, 0}, {4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(itemCharacterCount(items, c.item), c.characters);
    }
    items.setItemFlag(1, kGlyphLigature, false);
    items.setItemFlag(2, 2, true);  // bit 2 of the word-end mask
    // Item 1 has just lost its flag, so the search from item 0 passes it and ends at the start of
    // item 2, 103.
    EXPECT_EQ(wordEndPosition(0, items), 103);
    EXPECT_EQ(wordEndPosition(3, items), 107) << "no flag of bits 2, 6 or 7 after it: the list's end";
    LineItemList empty;
    EXPECT_EQ(wordEndPosition(0, empty), 0);

    LineCheckpointQueue checkpoints;
    checkpoints.push_back({kCheckpointLineStart, 100, LineProgress::atLineStart()});
    checkpoints.push_back({kCheckpointGlyph, 102, LineProgress::atLineStart()});
    // -2 is no item index, so both outputs are seen to be written.
    int32_t first = -2, last = -2;
    // The nearest checkpoint before the item is the glyph one at 102; the range must reach past it
    // to the line start at 100, which is item 0.
    EXPECT_EQ(wordItemRange(false, 1, items, 100, nullptr, checkpoints, &first, &last), 1);
    EXPECT_EQ(first, 0) << "glyph checkpoints are no word start";
    EXPECT_EQ(last, 1) << "the item before the word end at 103";
}

using KernAfterBreak = FontedStoryFixture;

// HarfBuzz (hb-shape) kerns "r-" in DejaVu Sans by -131 of its 2048 units: 842 to 711.
TEST_F(KernAfterBreak, AGlyphKernsWithTheHyphenALineBreakAdds) {
    const int16_t f = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(f, 0);
    FontStyleRecord record(f, 0);
    // The size equals the font's 2048 units, so an adjustment in 16.16 points reads directly as
    // font units.
    record.size = 2048 << 16;  // one unit a point
    record.documentFlags = kDocFlagAutoKern;
    record.autoKernAbove = 4 << 16;
    // The entry is borrowed from the holder, which therefore has to live as long as the pointer is
    // used.
    FontEntryHolder holder(record);
    const FontCacheEntry* font = holder.entry();
    ASSERT_NE(font, nullptr);
    const uint16_t glyphs[] = {font->glyphOfCharacter('a'), font->glyphOfCharacter('r'), font->glyphOfCharacter('x')};
    for (bool openType : {true, false}) {
        SCOPED_TRACE(openType ? "the layout tables' kern" : "the font's own pairs");
        Fixed adjustment = 1;
        EXPECT_TRUE(hyphenKerning(HyphenKerningRun{openType, 13, 0}, glyphs, *font, 1, &adjustment));
        EXPECT_NEAR(adjustment / 65536.0, -131, 0.5);
        EXPECT_FALSE(hyphenKerning(HyphenKerningRun{openType, 13, 0}, glyphs, *font, 2, &adjustment))
            << "x and the hyphen do not kern";
        // A pair without kerning must also overwrite the -131 left by the call before it.
        EXPECT_EQ(adjustment, 0);
    }
    Fixed adjustment = 1;
    EXPECT_FALSE(hyphenKerning(HyphenKerningRun{}, glyphs, *font, -1, &adjustment));
    EXPECT_EQ(adjustment, 0);
}

// Breaks "xVA" after item 1, so 'A' is the glyph after the break. The expected value is read
// straight from the font's pair table.
TEST_F(KernAfterBreak, KernsTheGlyphAfterTheBreakWithTheWordBeforeIt) {
    const int16_t f = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(f, 0);
    FontStyleRecord record(f, 0);
    record.size = 24 << 16;
    record.documentFlags = kDocFlagAutoKern;
    record.autoKernAbove = 4 << 16;
    FontEntryHolder holder(record);
    const FontCacheEntry* font = holder.entry();
    ASSERT_NE(font, nullptr);
    Story* s = makeStory();
    insert(s, 0, u"xVA");
    LineItemList items;
    const char16_t text[] = u"xVA";
    for (int32_t p = 0; p < 3; ++p) items.setGlyphId(items.appendItem(p, 1), font->glyphOfCharacter(text[p]));
    // The glyph before the break is the one at the story's word boundary before the next.
    const int32_t boundary = items.glyphIndexAt(s->wordBoundaryBefore(2), nullptr);
    ASSERT_GE(boundary, 0);
    Fixed pair = 0, v = 0;
    ASSERT_TRUE(font->pairKerning(items.glyphId(2), items.glyphId(boundary), 0, &pair, &v, true));
    // With a pair of 0, the cases below that expect no kerning would pass without proving
    // anything.
    ASSERT_NE(pair, 0);

    EXPECT_EQ(kernAfterBreak(1, items, s, font, 0, 13), pair) << "the pair (glyph after, glyph before)";
    // 0x18 contains the bit 0x08, which does stop kerning in version 12, as the last case below
    // shows.
    EXPECT_EQ(kernAfterBreak(1, items, s, font, 0x18, 13), pair) << "the style word counts only before 13";
    struct Case {
        int32_t item;
        uint16_t flags;
        uint32_t style;
        int16_t version;
        const char* why;
    };
    const Case cases[] = {
        {boundary, 1u << kGlyphControl, 0, 13, "a breaking space before the break"},
        {2, 1u << kGlyphControl, 0, 13, "a breaking space after it"},
        {2, 0x400, 0, 13, "flag 10 after it"},
        {boundary, 0x4, 0, 13, "flag 2 before it"},
        {1, 0, 0x800, 12, "older versions: no kerning under style bit 0x800"},
        {1, 0, 0x08, 12, "nor under 0x08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case changes a copy, so its flags do not reach the next case or the checks after
        // the loop.
        LineItemList flagged = items;
        flagged.itemAt(c.item)->flags = c.flags;
        EXPECT_EQ(kernAfterBreak(1, flagged, s, font, c.style, c.version), 0);
    }
    // Nothing follows the last item, so there is no pair to kern; a null story or font gives 0 as
    // well.
    EXPECT_EQ(kernAfterBreak(2, items, s, font, 0, 13), 0) << "the last item";
    EXPECT_EQ(kernAfterBreak(1, items, nullptr, font, 0, 13), 0);
    EXPECT_EQ(kernAfterBreak(1, items, s, nullptr, 0, 13), 0);
}

}  // namespace
