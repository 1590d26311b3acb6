/*
 * Checks how wide characters are measured and how a font is selected for a text position. Width
 * tables hold fractions of an em, built from a font's advances, and a width format joins such a
 * table with a horizontal size. Modules may replace table entries, or answer for a whole font
 * through a hook. Selecting a font changes the current font entry and the global text state, which
 * the fixture resets around its tests. Run widths are tested apart, on a hand-built item list
 * without fonts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "modules/hook_bus.h"
#include "text/composition/character_widths.h"
#include "text/composition/code_pages.h"
#include "text/composition/composition_text_state.h"
#include "text/line_item_list.h"
#include "text/stories/story_attributes.h"
#include "text/tests/fonted_story_fixture.h"
#include "toolbox/fixed_math.h"

namespace {

// Points as 16.16 fixed point: pt(7.5) is 0x78000. The quarters and halves used below are exact in
// this form, so their sums can be compared with EXPECT_EQ.
constexpr Fixed pt(double v) { return Fixed(v * 65536); }

class CharacterWidths : public FontedStoryFixture {
protected:
    void SetUp() override {
        FontedStoryFixture::SetUp();
        resetTextStateGlobals();
        sans = fontService().fontNumberOfName("DejaVu Sans");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the font
        // number without checking it.
        ASSERT_GT(sans, 0);
    }
    // Undoes SetUp in reverse: the module tables and text state go first, while the base fixture
    // still stands.
    void TearDown() override {
        clearModuleFontWidths();
        resetTextStateGlobals();
        FontedStoryFixture::TearDown();
    }
    // The entry of DejaVu Sans at a size, with a horizontal scale.
    static FontStyleRecord sansRecord(int16_t font, Fixed size, Fixed scale = 0x10000) {
        // The font is a parameter, and some tests pass DejaVu Serif here too.
        FontStyleRecord r(font, 0);
        r.size = size;
        r.scale = scale;
        return r;
    }
    int16_t sans = 0;
};

TEST_F(CharacterWidths, TableOfAdvancesMeasuresAsTheFontAtEverySizeAndScale) {
    struct Case {
        Fixed size, scale;
        const char* why;
    };
    const Case cases[] = {
        {pt(12), 0x10000, "12 pt"},
        {pt(7.5), 0x10000, "a fractional size"},
        {pt(72), 0x10000, "a large size"},
        {pt(12), 0x20000, "200% horizontal scale widens"},
        {pt(12), 0x8000, "50% horizontal scale narrows"},
    };
    FontEntryHolder base(sansRecord(sans, pt(12)));
    ASSERT_NE(base.entry(), nullptr);
    // One table, built at 12 pt, serves all the cases below, because its widths are fractions of
    // an em and not points.
    const FontWidthTable table = widthTableFromAdvances(*base.entry(), kWidthTableUncoded);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FontEntryHolder h(sansRecord(sans, c.size, c.scale));
        ASSERT_NE(h.entry(), nullptr);
        const CharacterWidthFormat format = widthFormatOf(*h.entry(), table);
        // The format's size already includes the horizontal scale: 12 pt at 0x20000 (200%) gives
        // 24 pt, at 0x8000 (50%) 6 pt.
        EXPECT_EQ(format.size, FixedMultiply(c.size, c.scale));
        // The tolerance, 0x10000 / 64, is 1024 units or 1/64 pt.
        for (uint16_t ch : {u'M', u'i', u' ', u'0', u'W'}) {
            // The font's own advance at this size, within the rounding of the em fraction.
            EXPECT_NEAR(characterWidth(format, nullptr, ch), h.entry()->characterWidth(ch), 0x10000 / 64.0) << ch;
        }
        // Comparing with the font alone would also pass if both sides gave the same width for all
        // characters, zero included; M wider than i rules that out.
        EXPECT_GT(characterWidth(format, nullptr, 'M'), characterWidth(format, nullptr, 'i'));
    }
    // An uncoded table has no entry from 256 on; a format without a table, at size 0, measures 0.
    const CharacterWidthFormat format = widthFormatOf(*base.entry(), table);
    EXPECT_EQ(characterWidth(format, nullptr, 0x2014), 0);
    EXPECT_EQ(characterWidth(CharacterWidthFormat{}, nullptr, 'M'), 0);
}

TEST_F(CharacterWidths, CodedTablesIndexByTheCodePageValue) {
    FontEntryHolder h(sansRecord(sans, pt(12)));
    ASSERT_NE(h.entry(), nullptr);
    // Roman script on the 'II' side: the Windows character set.
    const FontWidthTable coded = widthTableFromAdvances(*h.entry(), 0);
    const CharacterWidthFormat format = widthFormatOf(*h.entry(), coded);
    const uint8_t emDash = codePageOfChar(0x2014, 0, kLittleEndianOrder);
    // The low byte of 0x2014 is 0x14. If the code-page value were the same, the test could not
    // tell a lookup by code page from one that merely cuts the character to a byte.
    ASSERT_NE(emDash, 0x2014 & 0xFF) << "the em dash has a code-page value of its own";
    EXPECT_NEAR(characterWidth(format, nullptr, 0x2014), h.entry()->characterWidth(0x2014), 0x10000 / 64.0);
    EXPECT_NEAR(coded.widths[emDash], 0x10000, 0x10000 / 64.0) << "DejaVu's em dash is one em";
}

TEST(RunItemWidth, AdvancesWithLetterSpacingUpToTheRunEnd) {
    LineItemList items;
    items.settingWord = 100;  // the list's text starts at story position 100
    const struct {
        int32_t position;
        uint16_t count;
        double advance;
    } glyphs[] = {{100, 1, 5}, {101, 2, 7.5}, {103, 1, 3}, {104, 1, 4.25}};
    for (const auto& g : glyphs) {
        // The item at 101 stands for two characters, so the next one starts at 103.
        const int32_t i = items.appendItem(g.position, g.count);
        items.metricAt(i)->advance = pt(g.advance);
    }
    struct Case {
        // The two limits are of different kinds: first is an item index, end a story position,
        // with -1 for no limit.
        int32_t first, end;
        Fixed spacing, want;
        const char* why;
    };
    // Spacing goes by items, not characters. For {1, 104, 0.5} items 1 and 2 count, the item at
    // 104 does not: 7.5 + 3 + 2 * 0.5 = 11.5, although item 1 covers two characters.
    const Case cases[] = {
        {0, -1, 0, pt(19.75), "every item"},
        {0, 103, 0, pt(12.5), "the run ends before the item at 103"},
        {1, 104, pt(0.5), pt(11.5), "letter spacing once per item"},
        {2, 103, pt(1), 0, "a run that ends where it starts"},
        {3, -1, pt(-0.25), pt(4), "negative spacing"},
        {4, -1, pt(1), 0, "first past the last item"},
        {-1, -1, pt(1), 0, "no item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(runItemWidth(&items, c.first, c.end, c.spacing), c.want);
    }
    EXPECT_EQ(runItemWidth(nullptr, 0, -1, 0), 0);
}

// A status with formats of its own; positions from 100 on have none.
class FixedFontStatus : public CompositionFontStatus {
public:
    std::vector<StyleCharacterAttributes> formats;
    // The real limit is the size of formats. On failure out is left untouched.
    bool characterFormatAt(int32_t position, StyleCharacterAttributes* out) override {
        if (position < 0 || size_t(position) >= formats.size()) return false;
        *out = formats[size_t(position)];
        return true;
    }
    FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes& format) override {
        FontStyleRecord r(FontDocumentSettings{}, fontAttributesOf(format), 0, 0);
        // Overwrites the tracking, so a test can set the font's own tracking separately from the
        // tracking in the character format.
        r.tracking = baseTracking;
        return r;
    }
    Fixed baseTracking = 0;
};

TEST_F(CharacterWidths, SelectFontAtSetsTheFontSizeFactorsAndSpacing) {
    const int16_t serif = fontService().fontNumberOfName("DejaVu Serif");
    ASSERT_GT(serif, 0);
    Story* s = makeStory();
    insert(s, 0, u"plain wide tall");
    // The text has 15 characters and ranges exclude their end: 6 to 10 is "wide", 11 to 15 is
    // "tall". The whole text is formatted first, and the later calls override parts of it.
    ASSERT_EQ(s->applyCharacterAttribute(0, 15, kCharacterFont, sans, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(0, 15, kCharacterSize, 12 << 16, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(6, 10, kCharacterFont, serif, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(6, 10, kCharacterSize, 24 << 16, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(6, 10, kCharacterValue8, 0x18000, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(6, 10, 8, 10, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(6, 10, 9, 15, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(11, 15, kCharacterValue8Flagged, 0x20000, nullptr, 0), 0);

    StoryFontStatus status(s, 0);
    TextStateGlobals& g = textStateGlobals();
    struct Case {
        int32_t position;
        int16_t font;
        Fixed horizontal, vertical, spacing, sizeH;
        const char* why;
    };
    // For position 7: 24 pt * 1.5 = 36 pt horizontally, with 24 pt kept vertically. Tracking 10
    // and kerning 15 make 25/100, or 0x4000, and 36 pt * 0.25 gives 9 pt of letter spacing.
    const Case cases[] = {
        {2, sans, pt(12), pt(12), 0, pt(12), "plain 12 pt"},
        {7, serif, pt(36), pt(24), FixedMultiply(pt(36), 0x4000), pt(36),
         "150% wide, tracking and kerning 25/100 of the horizontal factor"},
        {12, sans, pt(12), pt(24), 0, pt(12), "a vertical scale leaves the horizontal factor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FontCacheEntry* entry = selectFontAt(status, {pt(1), pt(2)}, c.position);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry, currentFontEntry) << "the entry is made current";
        // The unary plus turns the field into a plain value, since EXPECT_EQ takes its arguments
        // by reference.
        EXPECT_EQ(+entry->record().font, c.font);
        EXPECT_EQ(+entry->metrics().sizeH, c.sizeH);
        EXPECT_EQ(g.sizeFactor, c.horizontal);
        EXPECT_EQ(g.verticalSizeFactor, c.vertical);
        EXPECT_EQ(g.letterSpacing, c.spacing);
        EXPECT_EQ(g.wordSpacing, (WordSpacingPair{pt(1), pt(2)}));
    }
    // The widths of the selected font follow its scale.
    FontCacheEntry* wide = selectFontAt(status, {pt(3), pt(4)}, 7);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(g.wordSpacing, (WordSpacingPair{pt(3), pt(4)})) << "a changed pair replaces the current one";
    FontEntryHolder plain(sansRecord(serif, pt(24)));
    ASSERT_NE(plain.entry(), nullptr);
    // The same font at 24 pt without a scale, times 1.5, must match the selected entry, so the
    // scale is applied to the widths once and not twice.
    EXPECT_NEAR(wide->characterWidth('M'), FixedMultiply(plain.entry()->characterWidth('M'), 0x18000), 0x10000 / 64.0);
}

TEST_F(CharacterWidths, SelectFontAtTakesTheFontsTrackingAndFailsWithoutAFormat) {
    FixedFontStatus status;
    StyleCharacterAttributes format{};
    format.fontNumber = sans;
    format.fontSize = 10 << 16;
    format.values16[0] = -20;
    status.formats.assign(3, format);
    status.baseTracking = 0x1000;  // the font's own tracking: 1/16 of the factor
    TextStateGlobals& g = textStateGlobals();
    ASSERT_NE(selectFontAt(status, {}, 1), nullptr);
    EXPECT_EQ(g.baseSpacing, 0x1000);
    // Both trackings add up before scaling: 1/16 - 20/100 = -0.1375 of the factor, which at 10 pt
    // is about -1.375 pt.
    EXPECT_EQ(g.letterSpacing, FixedMultiply(pt(10), 0x1000 - Fixed(20 * 0x10000 / 100)));

    // No format at the position: nothing is selected and the state stays.
    FontCacheEntry* before = currentFontEntry;
    const Fixed spacing = g.letterSpacing;
    EXPECT_EQ(selectFontAt(status, {pt(5), pt(5)}, 100), nullptr);
    EXPECT_EQ(currentFontEntry, before);
    EXPECT_EQ(g.letterSpacing, spacing);
    // Still the empty pair of the first selection: the 5 pt pair passed to the failed call was not
    // taken over.
    EXPECT_EQ(g.wordSpacing, WordSpacingPair{});

    // A font number the service does not know measures in the default font.
    status.formats[2].fontNumber = 0x7FF0;
    FontCacheEntry* fallback = selectFontAt(status, {}, 2);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(+fallback->record().font, fontService().ResolveDefaultObject());

    // A size no font can be had at: the unused entries are freed and the search made
    // again, then the default font tried; all fail, and the current font stays.
    FontStyleRecord spare(sans, 0);
    // Acquired and released at once, this entry stays in the cache without a user. Its later
    // absence is the evidence that unused entries were freed.
    spare.size = pt(9);
    ASSERT_NE(acquireFontEntry(spare), nullptr);
    releaseFontEntry(spare);
    ASSERT_TRUE(fontService().cache()->holds(spare));
    status.formats[0].fontSize = -(12 << 16);
    // Taken after the fallback selection, so the entry expected to survive is that of the default
    // font.
    FontCacheEntry* kept = currentFontEntry;
    EXPECT_EQ(selectFontAt(status, {pt(7), pt(7)}, 0), nullptr);
    EXPECT_FALSE(fontService().cache()->holds(spare)) << "unused entries were freed before the second search";
    EXPECT_EQ(currentFontEntry, kept);
    EXPECT_NE(g.wordSpacing, (WordSpacingPair{pt(7), pt(7)}));
}

// The hook handler receives nothing but the block, so the test passes its vector through this
// pointer. It must point to a vector whenever moduleWidth runs.
std::vector<ModuleCharacterWidthBlock>* widthBlocks = nullptr;
// A module that gives every character 1/100 of the size times its code-page value.
int32_t moduleWidth(void* block) {
    auto* b = static_cast<ModuleCharacterWidthBlock*>(block);
    // The copy is taken before the result is written, which lets the test see the value the
    // handler was given.
    widthBlocks->push_back(*b);
    // 'A' (65) at 20 pt gives 13 pt. The product is made in 64 bits because at character 255 a
    // 32-bit one would overflow from about 128.5 pt.
    b->result = Fixed(int64_t(b->size) * b->character / 100);
    return 0;
}

TEST_F(CharacterWidths, ModuleTablesStartFromTheAdvancesAndReplaceWidths) {
    EXPECT_EQ(installModuleFontWidths(0x7FF0, kWidthTableUncoded, 0), nullptr) << "a font the service lacks";
    FontWidthTable* table = installModuleFontWidths(sans, kWidthTableUncoded, 0);
    ASSERT_NE(table, nullptr);
    // The lookup returns the very table that was installed, so the module's edits through this
    // pointer take effect without another install.
    EXPECT_EQ(moduleFontWidths(sans), table);
    table->widths['M'] = 0x8000;  // the module makes M half an em

    FontEntryHolder h(sansRecord(sans, pt(20)));
    ASSERT_NE(h.entry(), nullptr);
    CharacterWidthFormat format;
    ASSERT_TRUE(moduleWidthFormatOf(h.entry(), &format));
    EXPECT_EQ(format.table, table);
    // Half an em, 0x8000, at 20 pt.
    EXPECT_EQ(characterWidth(format, nullptr, 'M'), pt(10));
    EXPECT_NEAR(characterWidth(format, nullptr, 'i'), h.entry()->characterWidth('i'), 0x10000 / 64.0)
        << "what the module left keeps the font's advance";

    const int16_t serif = fontService().fontNumberOfName("DejaVu Serif");
    FontEntryHolder other(sansRecord(serif, pt(20)));
    EXPECT_FALSE(moduleWidthFormatOf(other.entry(), &format)) << "a plain font has no module table";
    EXPECT_FALSE(moduleWidthFormatOf(nullptr, &format));
    // The same entry had a format before this call and has none after it: the module table is
    // looked up by font at the time of asking.
    removeModuleFontWidths(sans);
    EXPECT_FALSE(moduleWidthFormatOf(h.entry(), &format));
}

TEST_F(CharacterWidths, Hook215AnswersTheWidthsOfModuleFonts) {
    FontWidthTable* table = installModuleFontWidths(sans, 0, kWidthFormatModuleWidths);
    ASSERT_NE(table, nullptr);
    // 10 pt at 200%, so the expected sizes below are 20 pt.
    FontEntryHolder h(sansRecord(sans, pt(10), 0x20000));
    ASSERT_NE(h.entry(), nullptr);
    CharacterWidthFormat format;
    ASSERT_TRUE(moduleWidthFormatOf(h.entry(), &format));
    // With the module-widths flag set, the table's own width for 'A' is not used as a substitute.
    EXPECT_EQ(characterWidth(format, nullptr, 'A'), 0) << "no module answers: no width";

    std::vector<ModuleCharacterWidthBlock> blocks;
    widthBlocks = &blocks;
    ASSERT_EQ(registerHookHandler(kHookModuleCharacterWidth, moduleWidth, kHookModeInTurn, kHookPriorityFirst, nullptr),
              0);
    ModuleCharacterWidthBlock block;
    // An arbitrary leftover value; the handler must see 0 in its place, which shows that the block
    // is reset before the hook is called.
    block.result = 12345;
    const uint8_t emDash = codePageOfChar(0x2014, 0, kLittleEndianOrder);
    // The table would give an em; the module's answer replaces it.
    EXPECT_EQ(characterWidth(format, &block, 0x2014), Fixed(int64_t(pt(20)) * emDash / 100));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].character, emDash) << "the module sees the code-page value";
    EXPECT_EQ(blocks[0].font, sans);
    EXPECT_EQ(blocks[0].size, pt(20)) << "the horizontal size, scale included";
    EXPECT_EQ(blocks[0].result, 0) << "the result starts at 0";
    EXPECT_EQ(block.result, Fixed(int64_t(pt(20)) * emDash / 100)) << "the caller's block holds the answer";
    EXPECT_EQ(characterWidth(format, nullptr, 'A'), Fixed(int64_t(pt(20)) * 'A' / 100));
    // One more block for one more measurement: the module is asked once per call, also when the
    // caller passes no block of its own.
    EXPECT_EQ(blocks.size(), 2u);

    // Without the flag the same font measures from its table and no module is asked.
    table->flags = 0;
    // The format is fetched again after the flag is cleared, and the count of blocks must then
    // stay at 2.
    ASSERT_TRUE(moduleWidthFormatOf(h.entry(), &format));
    EXPECT_NEAR(characterWidth(format, nullptr, 0x2014), pt(20), 0x10000 / 64.0);
    EXPECT_EQ(blocks.size(), 2u);
    // The vector is local to this test, so the pointer must not outlive it.
    widthBlocks = nullptr;
}

}  // namespace
