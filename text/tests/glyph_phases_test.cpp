/*
 * Checks how text turns into placed glyphs: characters become glyph items, the items get advances
 * and offsets, and pairs are then kerned. The phases meet only in the box's item list, so
 * measuring needs mapped items and kerning needs measured ones. A job defined here supplies text,
 * runs and settings from memory in place of a story. Tests that use the fixture's box for several
 * jobs clear its glyphs in between. Expected widths are given in units of the font, at a size
 * where one unit is a whole number of fixed-point steps, so they compare exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/tests/test_fonts.h"
#include "items/text_box_item.h"
#include "modules/app_preferences.h"
#include "text/composition/character_widths.h"
#include "text/composition/composition_phases.h"
#include "text/composition/glyph_phases.h"
#include "text/line_item_list.h"

namespace {

// 16 pt: one unit of DejaVu's 2048-unit em is 1/128 pt, 512 in 16.16.
constexpr Fixed kSize = 16 << 16;
// For example, 1401 units are 717312, with nothing rounded.
constexpr Fixed units(int32_t u) { return u * 512; }
constexpr Fixed pt(double v) { return Fixed(v * 65536); }

// A job over a text of its own: runs of attributes, no story.
class TextJob : public CompositionJob {
public:
    // The mapping range starts out as the whole text. Its length is taken from text_, because the
    // parameter has been moved from by then.
    TextJob(TextBoxItem* box, std::u16string text) : CompositionJob(box), text_(std::move(text)) {
        mapping.start = 0;
        mapping.end = int32_t(text_.size());
    }
    // The run that ends at `end` gets the style word and font.
    void addRun(int32_t end, int16_t font, uint16_t style = 0, uint16_t ligatures = 1) {
        CompositionRun run;
        // Runs must be added in text order: each begins where the one before it ended, so no
        // character between them is left without a run.
        run.start = runs_.empty() ? 0 : runs_.back().end;
        run.end = end;
        run.index = int32_t(runs_.size());
        run.attributes.fontNumber = font;
        run.attributes.typeStyle = style;
        run.attributes.fontSize = kSize;
        run.attributes.charFlags2 = ligatures;  // kind 14: ligatures on
        runs_.push_back(run);
    }
    // Leaves the mapping range and the runs as they are; a test that changes the length must set
    // both to suit.
    void setText(std::u16string text) { text_ = std::move(text); }

    int32_t storyLength() const override { return int32_t(text_.size()); }
    // Answers 0 outside the text, so looking past either end is harmless.
    uint16_t storyCharacter(int32_t p) const override {
        return p >= 0 && p < storyLength() ? text_[size_t(p)] : 0;
    }
    // A run covers its start but not its end, so position 2 belongs to the run from 2 and not to
    // the one ending at 2. Without a run the answer is false and out stays untouched.
    bool runAt(int32_t p, CompositionRun* out) const override {
        for (const CompositionRun& r : runs_)
            if (p >= r.start && p < r.end) return *out = r, true;
        return false;
    }
    FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes& a, int32_t) const override {
        FontDocumentSettings settings;
        settings.superscriptOffset = 0x5555;  // a third of the size
        FontStyleRecord r(settings, fontAttributesOf(a), 0, 0);
        // Set for each run, so the kerning test has to switch kerning off by other means: a
        // property bit, OpenType kerning or an empty range.
        r.documentFlags |= kDocFlagAutoKern;
        // Passes the job's version on to the font record, so a test that changes the version also
        // measures under it.
        r.formatLevel = compositionVersion;
        return r;
    }
    uint32_t textPropertyWord(int32_t n) const override { return n == 3 ? propertyWord3 : 0; }
    // Reports the same offset for whatever run end is asked about, and no adjustment when that
    // offset is 0.
    bool adjustRunEnd(int32_t, int32_t, int32_t, RunEndAdjustment* out) override {
        out->offset = runEndOffset;
        return runEndOffset != 0;
    }
    uint32_t propertyWord3 = 0;
    Fixed runEndOffset = 0;

private:
    std::u16string text_;
    std::vector<CompositionRun> runs_;
};

struct Entry {
    int32_t position;
    uint16_t count;
    uint16_t glyph;
    bool operator==(const Entry&) const = default;
};
// Lets a failed comparison print the items instead of their raw bytes.
std::ostream& operator<<(std::ostream& o, const Entry& e) {
    return o << "{" << e.position << ", " << e.count << ", " << e.glyph << "}";
}
std::vector<Entry> entriesOf(const LineItemList& list) {
    std::vector<Entry> out;
    for (int32_t i = 0; i < list.itemCount(); ++i)
        out.push_back({list.itemStart(i), list.item(i).charCount, list.glyphId(i)});
    return out;
}

// Runs the phases over the fixture's box in the test fonts and keeps alive the font entries that
// expected values are read from.
class GlyphPhases : public FontServiceTest {
protected:
    void SetUp() override {
        FontServiceTest::SetUp();
        sans = font("DejaVu Sans");
        ASSERT_GT(sans, 0);
    }
    // The DejaVu Sans entry of the test jobs.
    FontCacheEntry* sansEntry(uint16_t style = 0) {
        // This local box hides the fixture's, so the helper job cannot touch the items a test is
        // looking at.
        TextBoxItem box;
        TextJob job(&box, u"");
        job.addRun(1, sans, style);
        CompositionRun run;
        job.runAt(0, &run);
        // The holder is stored because the entry is returned as a plain pointer, which must stay
        // valid until the end of the test.
        holders_.push_back(std::make_unique<RunFont>(job, run.attributes));
        return holders_.back()->entry();
    }
    void map(TextJob& job) { phaseInstance<GlyphMappingPhase>().run(job); }
    // Maps first, since the width phase fills in metrics of existing items.
    void measure(TextJob& job) {
        map(job);
        phaseInstance<AdvanceWidthPhase>().run(job);
    }
    void TearDown() override {
        // The held font entries have to go before the font service they came from.
        holders_.clear();
        FontServiceTest::TearDown();
    }
    int16_t sans = 0;
    TextBoxItem box;
    std::vector<std::unique_ptr<RunFont>> holders_;
};

TEST(FLigatures, FormByFontBitsVersionAndMode) {
    constexpr int16_t all = kLigatureFi | kLigatureFl | kLigatureFf | kLigatureFfi | kLigatureFfl;
    struct Case {
        const char16_t* text;
        int32_t index;
        int16_t bits;
        bool mode2;
        int16_t version;
        int32_t taken;
        uint32_t out;
        const char* why;
    };
    // The number taken includes ignorable characters between the letters: three letters with two
    // ignorables take 5. One taken, with the plain f as output, means no ligature, and then an
    // ignorable after the f is not taken either.
    const Case cases[] = {
        {u"ffi", 0, all, false, 13, 3, 0xFB03, "ffi in version 13"},
        {u"ffl", 0, all, false, 13, 3, 0xFB04, "ffl"},
        {u"ffi", 0, all, false, 12, 1, 'f', "version 12 forms no ligature of two f"},
        {u"ffi", 1, all, false, 12, 2, 0xFB01, "the second f with the i is fi"},
        {u"ffi", 0, all, true, 13, 2, 0xFB00, "mode 2: ff only"},
        {u"ffi", 1, all, true, 13, 1, 'f', "mode 2: no fi after an f"},
        {u"ffi", 0, all & ~kLigatureFfi, false, 13, 2, 0xFB00, "without ffi in the font: ff"},
        {u"ffi", 0, kLigatureFi, false, 13, 1, 'f', "neither ffi nor ff"},
        {u"ff", 0, all, false, 13, 2, 0xFB00, "ff at the run's end"},
        {u"fl", 0, all, false, 12, 2, 0xFB02, "fl"},
        {u"fi", 0, kLigatureFl, false, 13, 1, 'f', "the font lacks fi"},
        {u"f\u00ADi", 0, all, false, 13, 3, 0xFB01, "across a soft hyphen"},
        {u"f\u001Ff\u00ADl", 0, all, false, 13, 5, 0xFB04, "three letters across ignorables"},
        {u"fx", 0, all, false, 13, 1, 'f', "no ligature with x"},
        {u"f", 0, all, false, 13, 1, 'f', "nothing follows"},
        {u"f\u00AD", 0, all, false, 13, 1, 'f', "only ignorables follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::u16string text(c.text);
        uint32_t out = 0;
        // The function gets the whole text and an index, not a pointer to the f, because mode 2
        // must look back: at index 1 of "ffi" it finds another f before it and forms no fi. The
        // length passed is what remains from the index on.
        EXPECT_EQ(formFLigature(reinterpret_cast<const uint16_t*>(text.data()), c.index,
                                int32_t(text.size()) - c.index, c.bits, c.mode2, &out, c.version),
                  c.taken);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(GlyphPhases, FLigaturesMapToTheFontsLigatureGlyphs) {
    // The ligature glyphs of DejaVu Sans, as hb-shape's 'liga' gives them: ff 5041, fi 5042,
    // fl 5043, ffi 5044, ffl 5045.
    const uint16_t o = 82, f = 73, i = 76;
    struct Case {
        int16_t version, mode;
        std::vector<Entry> want;
        const char* why;
    };
    // An entry gives the first character, the number of characters and the glyph, so {1, 3, 5044}
    // covers the characters 1 to 3.
    const Case cases[] = {
        {13, 0, {{0, 1, o}, {1, 3, 5044}}, "one ffi of three characters"},
        {12, 0, {{0, 1, o}, {1, 1, f}, {2, 2, 5042}}, "version 12: f, then fi"},
        {13, 2, {{0, 1, o}, {1, 2, 5041}, {3, 1, i}}, "mode 2: ff, then i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextJob job(&box, u"offi");
        job.addRun(4, sans);
        job.compositionVersion = c.version;
        job.ligatureMode = c.mode;
        // The same box serves all cases, and items left by the previous one would take part in the
        // comparison.
        box.lines.clearGlyphs();
        map(job);
        EXPECT_EQ(entriesOf(box.lines), c.want);
        EXPECT_FALSE(box.lines.itemFlag(0, kGlyphLigature));
        // Picks out the ligature item: the last one in the first two cases, at 1 and 2, and the ff
        // at 3 - 2 = 1 in mode 2, where an i follows it.
        EXPECT_TRUE(box.lines.itemFlag(int32_t(c.want.size()) - (c.mode == 2 ? 2 : 1), kGlyphLigature));
    }
    // Ligatures off (kind 14 clear): one item per letter.
    TextJob off(&box, u"offi");
    off.addRun(4, sans, 0, 0);
    box.lines.clearGlyphs();
    map(off);
    EXPECT_EQ(entriesOf(box.lines), (std::vector<Entry>{{0, 1, o}, {1, 1, f}, {2, 1, f}, {3, 1, i}}));
}

TEST_F(GlyphPhases, SurrogatesMapToOneReplacementItem) {
    // The literal is split after \xD83D because c is a hexadecimal digit and would otherwise join
    // the escape. The text has six 16-bit units: a valid pair at 1 and 2, and a lone surrogate at
    // 4.
    TextJob job(&box, u"a\U0001F600b\xD83D" u"c");
    job.addRun(6, sans);
    map(job);
    const uint16_t a = 68, b = 69, c = 70;
    // The pair becomes one item of two characters, so b starts at 3. The lone surrogate gets an
    // item too, with a count of 1; both take glyph 0.
    EXPECT_EQ(entriesOf(box.lines), (std::vector<Entry>{{0, 1, a}, {1, 2, 0}, {3, 1, b}, {4, 1, 0}, {5, 1, c}}));
}

TEST_F(GlyphPhases, AllCapsAndSmallCapsMapLettersAndMarkThem) {
    FontCacheEntry* font = sansEntry();
    ASSERT_NE(font, nullptr);
    // The two styles map alike; they differ in measuring, which the next test covers.
    for (uint16_t style : {uint16_t(0x400), uint16_t(0x800)}) {
        SCOPED_TRACE(style);
        TextJob job(&box, u"Ab1\u00E9");
        job.addRun(4, sans, style);
        box.lines.clearGlyphs();
        map(job);
        EXPECT_EQ(entriesOf(box.lines),
                  (std::vector<Entry>{{0, 1, font->glyphOfCharacter('A')},
                                      {1, 1, font->glyphOfCharacter('B')},
                                      {2, 1, font->glyphOfCharacter('1')},
                                      {3, 1, font->glyphOfCharacter(0xC9)}}));
        // Only letters that really changed are marked: b and the accented e. The A was a capital
        // already and 1 has no case.
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(box.lines.itemFlag(k, kGlyphCaseMapped), k == 1 || k == 3) << k;
    }
    // Plain text keeps its letters.
    TextJob plain(&box, u"Ab");
    plain.addRun(2, sans);
    box.lines.clearGlyphs();
    map(plain);
    EXPECT_EQ(box.lines.glyphId(1), font->glyphOfCharacter('b'));
    EXPECT_FALSE(box.lines.itemFlag(1, kGlyphCaseMapped));
}

// In small caps a letter made from lower case is drawn smaller than a typed capital, so the two
// need different font entries for their widths.
TEST_F(GlyphPhases, SmallCapsMeasureMappedLettersInTheRunFontAndTheRestInTheOther) {
    TextJob job(&box, u"aB");
    job.addRun(2, sans, 0x800);
    measure(job);
    FontCacheEntry* smallCaps = sansEntry(0x800);
    FontCacheEntry* plain = sansEntry();
    ASSERT_TRUE(smallCaps && plain);
    // Both entries belong to one font, so a glyph number taken from the plain entry is valid in
    // the other as well.
    EXPECT_EQ(box.lines.metricAt(0)->advance, smallCaps->glyphWidth(plain->glyphOfCharacter('A')));
    EXPECT_EQ(box.lines.metricAt(1)->advance, plain->glyphWidth(plain->glyphOfCharacter('B')));
}

TEST_F(GlyphPhases, ClassesGiveFlagsAndGlyphs) {
    FontCacheEntry* font = sansEntry();
    ASSERT_NE(font, nullptr);
    const uint16_t space = font->glyphOfCharacter(' ');
    auto bits = [](std::initializer_list<int32_t> flags) {
        uint16_t b = 0;
        for (int32_t f : flags) b |= glyphFlagBit(f);
        return b;
    };
    struct Case {
        uint32_t c;
        uint16_t flags;
        int32_t glyph;  // -1: the font's glyph of the character
    };
    const Case cases[] = {
        {'a', bits({kGlyphBase}), -1},
        {'.', bits({kGlyphBase}), -1},
        {0x0301, bits({kGlyphMark, kGlyphCentredMark}), -1},
        {' ', bits({kGlyphSpace, kGlyphBase, kGlyphInvisible}), space},
        {160, bits({kGlyphSpace, kGlyphBase, kGlyphInvisible}), space},
        {15, bits({kGlyphSpace, kGlyphControl, kGlyphInvisible}), space},
        {0x2002, bits({kGlyphSpace, kGlyphInvisible}), space},
        {9, bits({kGlyphControl, kGlyphTab, kGlyphInvisible}), -1},
        {4, bits({kGlyphControl, kGlyphSpecialRun}), 0},
        {13, bits({kGlyphControl, kGlyphLineEnd, kGlyphInvisible}), -1},
        {11, bits({kGlyphFormatCharacter, kGlyphLineEnd, kGlyphInvisible}), 0},
        {7, bits({kGlyphFormatCharacter, kGlyphInvisible}), 0},
        {173, bits({kGlyphFormatCharacter, kGlyphInvisible}), space},
        {0x200B, bits({kGlyphFormatCharacter, kGlyphInvisible}), space},
        {0xFFFD, bits({kGlyphBase}), 0},
    };
    TextJob job(&box, u"");
    LineItemList list;
    list.settingWord = 10;
    // One item is classified again and again, so flags, count and glyph must be overwritten in
    // full; a bit left from the previous character would fail the next case.
    list.insertItems(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        // The arguments 12 and 3 are a position and a count to be read back unchanged. The
        // attribute word marks the character as case-mapped, which must add its flag whatever the
        // class.
        classifyGlyphEntry(font, list, job, c.c, 12, 3, 0, kAttributeWordCaseMapped);
        EXPECT_EQ(list.item(0).flags, c.flags | glyphFlagBit(kGlyphCaseMapped));
        EXPECT_EQ(list.itemStart(0), 12);
        EXPECT_EQ(list.item(0).charCount, 3);
        EXPECT_EQ(list.glyphId(0), c.glyph < 0 ? font->glyphOfCharacter(c.c) : uint16_t(c.glyph));
    }
    EXPECT_EQ(compositionCharacterClass(0x12345), 5);
}

TEST_F(GlyphPhases, AdvancesAreTheFontsAsHbShapeMeasuresThem) {
    // hb-shape DejaVuSans.ttf --font-size=2048 --features=-liga,-kern "AVTo Wa"; the en
    // space measures as the font entry sets it, the tab has no width of its own.
    TextJob job(&box, u"AVTo Wa\u2002\t");
    // One run over all nine characters, with the seven printable ones, the en space and the tab.
    job.addRun(9, sans);
    measure(job);
    FontCacheEntry* font = sansEntry();
    ASSERT_NE(font, nullptr);
    const Fixed want[] = {units(1401), units(1401), units(1251), units(1253), units(651),
                          units(2025), units(1255), font->characterWidth(0x2002), 0};
    ASSERT_EQ(box.lines.itemCount(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(box.lines.metricAt(i)->advance, want[i]) << i;
        EXPECT_EQ(box.lines.metricAt(i)->offset, 0) << i;
    }
}

TEST_F(GlyphPhases, OffsetsFollowTheRunsBaselineExceptForMarksAndItemsBeforeTheRange) {
    FontCacheEntry* superscript = sansEntry(0x20);
    ASSERT_NE(superscript, nullptr);
    // A raised baseline gives a positive shift, while item offsets count upward as negative, hence
    // the sign.
    const Fixed up = -superscript->metrics().baselineShift;
    ASSERT_LT(up, 0);
    TextJob job(&box, u"xfia\u0301");
    job.addRun(5, sans, 0x20);
    job.runEndOffset = pt(1);
    measure(job);
    // Five characters make four items, because f and i become one ligature at item 1 that covers
    // the characters 1 and 2.
    ASSERT_EQ(box.lines.itemCount(), 4);  // x, fi, a, the accent
    EXPECT_EQ(box.lines.metricAt(0)->offset, up + pt(1)) << "the run's offset and the run end's";
    EXPECT_EQ(box.lines.metricAt(2)->offset, up + pt(1));
    EXPECT_EQ(box.lines.metricAt(3)->offset, 0) << "a mark has none of its own";

    // Measuring again from inside the ligature keeps its offset, not its advance.
    const Fixed advance = box.lines.metricAt(1)->advance;
    // Both values are spoiled on purpose, so the second run shows which of them it writes.
    box.lines.metricAt(1)->offset = pt(5);
    box.lines.metricAt(1)->advance = 0;
    // Character 2 is the i inside the ligature. That item starts at 1, before the range, so its
    // offset is left alone, but its advance is computed again in full.
    job.mapping.start = 2;
    phaseInstance<AdvanceWidthPhase>().run(job);
    EXPECT_EQ(box.lines.metricAt(1)->offset, pt(5));
    EXPECT_EQ(box.lines.metricAt(1)->advance, advance);
    EXPECT_EQ(box.lines.metricAt(2)->offset, up + pt(1));
}

TEST_F(GlyphPhases, AJobMapsMeasuresAndKernsThroughItsStates) {
    TextJob job(&box, u"AVA");
    job.addRun(3, sans);
    job.runStates();
    EXPECT_EQ(job.state, kJobStateDone);
    ASSERT_EQ(box.lines.itemCount(), 3);
    // The A is 1401 units wide and the pair takes 131 off, which leaves 1270. No phase is called
    // by hand here, so the result shows that the job's states run all of them.
    EXPECT_EQ(box.lines.metricAt(0)->advance, units(1270));
    EXPECT_EQ(box.lines.metricAt(1)->advance, units(1270)) << "VA kerns as AV";
}

TEST_F(GlyphPhases, CentredMarksBackUpByHalfOfThemselvesAndTheirBase) {
    FontCacheEntry* font = sansEntry();
    ASSERT_NE(font, nullptr);
    TextJob job(&box, u"");
    LineItemList list;
    list.insertItems(0, 4);
    const uint16_t mark = font->glyphOfCharacter('i');
    const Fixed i = font->glyphWidth(mark);
    // A base of 10 pt and a bit: the odd sum shows the halving toward zero.
    list.setItemFlag(0, kGlyphBase, true);
    // Widths in this font are multiples of 512 here, so the added 1 is what makes the sum odd.
    list.metricAt(0)->advance = pt(10) + 1;
    // Item 1 is a centred mark; items 2 and 3 are marks in a row after it.
    for (int32_t k : {1, 2, 3}) {
        list.setGlyphId(k, mark);
        list.setItemFlag(k, kGlyphCentredMark, true);
    }
    // Items are handled in order, and item 1 follows the base directly. With a base of 10 and a
    // mark of 4 the step is -(10 + 4) / 2 = -7: the pen goes from 10 back to 3 and the mark spans
    // 3 to 7, centred on 5, the middle of the base.
    entryAdvance(font, list, job, 'i', 1, pt(2));
    entryAdvance(font, list, job, 'i', 2, 0);
    ASSERT_GT(i, 0);
    EXPECT_EQ(list.metricAt(1)->advance, -((i + pt(10) + 1) / 2));
    EXPECT_EQ(list.metricAt(1)->offset, pt(2));
    EXPECT_EQ(list.metricAt(2)->advance, 0) << "a mark after a mark";
    // The search goes back from item 3 over the marks at 2 and 1 to item 0. Asked from item 0,
    // nothing lies before it, and the answer is 0.
    EXPECT_EQ(lastBaseAdvance(list, 3), pt(10) + 1) << "the base before the marks";
    EXPECT_EQ(lastBaseAdvance(list, 0), 0);
}

TEST_F(GlyphPhases, ACharacterTheFontLacksTakesTheAdvanceOfItsFallbackFont) {
    // Among these fonts only Noto Sans Mono has the Cyrillic Supplement letter U+0528.
    service_.reset();
    service_.emplace(folder_, std::vector<const char*>{kNotoFontFolder});
    // Looked up again because the service is a new one, and font numbers belong to the service
    // that gave them.
    sans = font("DejaVu Sans");
    const int16_t noto = font("Noto Sans Mono");
    ASSERT_GT(noto, 0);
    Handle prefs = HandleNew(kAppPreferencesSize);
    // All preferences start out off, so the first measurement shows the behaviour without a
    // fallback.
    std::memset(*prefs, 0, size_t(kAppPreferencesSize));
    setAppPreferences(prefs);

    TextJob job(&box, u"a\u0528");
    job.addRun(2, sans);
    CompositionRun run;
    job.runAt(0, &run);
    // Must outlive dejavu, which points to the entry it holds.
    RunFont runFont(job, run.attributes);
    const FontCacheEntry* dejavu = runFont.entry();
    ASSERT_NE(dejavu, nullptr);
    // The fallback font measures with the run's record, its font replaced.
    FontStyleRecord record = dejavu->record();
    // Size, style and flags stay those of the run, so the fallback width is comparable with the
    // run's own.
    record.font = noto;
    FontEntryHolder mono(record);
    ASSERT_EQ(mono.entry()->record().font, noto);
    const Fixed missing = dejavu->glyphWidth(0);
    const Fixed shown = mono.entry()->glyphWidth(mono.entry()->glyphOfCharacter(0x0528));
    // If the two widths were equal, the checks below could not tell the fallback from the missing
    // glyph.
    ASSERT_NE(missing, shown);

    measure(job);
    ASSERT_EQ(box.lines.itemCount(), 2);
    EXPECT_EQ(box.lines.glyphId(1), 0);
    EXPECT_EQ(box.lines.metricAt(1)->advance, missing) << "preference off: the missing glyph's advance";
    setPreferenceBit(prefs, kPrefFlags28, 13, true);
    // The items still hold the first measurement and are made anew under the changed preference.
    box.lines.clearGlyphs();
    measure(job);
    ASSERT_EQ(box.lines.itemCount(), 2);
    EXPECT_EQ(box.lines.metricAt(0)->advance, dejavu->glyphWidth(dejavu->glyphOfCharacter('a')));
    EXPECT_EQ(box.lines.metricAt(1)->advance, shown) << "the fallback glyph's own advance";
    // The global must let go of the handle before it is disposed of.
    setAppPreferences(nullptr);
    HandleDispose(prefs);
}

TEST_F(GlyphPhases, PairKerningTakesTheFontsPairsAsHbShapeKerns) {
    TextJob job(&box, u"AVTo Wa\tAV");
    job.addRun(10, sans);
    measure(job);
    phaseInstance<PairKerningPhase>().run(job);
    // hb-shape --features=-liga,kern: AV -131, To -348, Wa -131; none across the tab.
    const int32_t want[] = {1270, 1401, 903, 1253, 651, 1894, 1255, 0, 1270, 1401};
    ASSERT_EQ(box.lines.itemCount(), 10);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(box.lines.metricAt(i)->advance, units(want[i])) << i;

    struct Skip {
        const char* why;
        std::function<void(TextJob&)> set;
    };
    const Skip skips[] = {
        {"the box's property bit", [](TextJob& j) { j.propertyWord3 = 0x40; }},
        {"OpenType kerning with a 'kern' feature", [](TextJob& j) { j.openTypeKerning = true; }},
        {"an empty range", [](TextJob& j) { j.mapping.end = 0; }},
    };
    for (const Skip& s : skips) {
        SCOPED_TRACE(s.why);
        TextJob skipped(&box, u"AV");
        skipped.addRun(2, sans);
        box.lines.clearGlyphs();
        measure(skipped);
        // Applied after measuring, since an empty range would otherwise leave no item to measure.
        // The advances are complete at this point, and only the kerning can be skipped.
        s.set(skipped);
        phaseInstance<PairKerningPhase>().run(skipped);
        // The unkerned width of A; with kerning it would be 1270.
        EXPECT_EQ(box.lines.metricAt(0)->advance, units(1401));
    }
}

TEST_F(GlyphPhases, ARemappedRangeReplacesItsItemsAndRenumbersTheRest) {
    TextJob job(&box, u"ab cd");
    job.addRun(5, sans);
    map(job);
    ASSERT_EQ(box.lines.itemCount(), 5);
    // Remembered to show later that the items after a replaced range keep their glyphs and only
    // change position.
    const uint16_t d = box.lines.glyphId(4);

    // "ab cd" becomes "aXYb cd": the characters 1 to 4 take the place of item 1.
    job.setText(u"aXYb cd");
    // Adds a second run from 5 to 7, since the first ends at 5 and the longer text must be covered
    // to its end.
    job.addRun(7, sans);
    // The first two values bound the characters, without the end; the last two name the first and
    // last item replaced. X, Y and b take the place of one item: 5 - 1 + 3 = 7, and later items
    // start 2 further on.
    job.mapping = {1, 4, 0, 1, 1};
    map(job);
    ASSERT_EQ(box.lines.itemCount(), 7);
    EXPECT_EQ(box.lines.itemStart(1), 1);
    EXPECT_EQ(box.lines.itemStart(3), 3);
    EXPECT_EQ(box.lines.itemStart(6), 6) << "the items after follow the inserted text";
    EXPECT_EQ(box.lines.glyphId(6), d);

    // Back to "ab cd": characters 1 and 2 replace items 1 to 3.
    job.setText(u"ab cd");
    // Three items give way to the single b: 7 - 3 + 1 = 5, and the start of d goes back from 6 to
    // 4.
    job.mapping = {1, 2, 0, 1, 3};
    map(job);
    EXPECT_EQ(entriesOf(box.lines).size(), 5u);
    EXPECT_EQ(box.lines.itemStart(4), 4);
    EXPECT_EQ(box.lines.glyphId(4), d);

    // A replaced range that reaches the last item: cut there and appended.
    job.mapping = {3, 5, 0, 3, 4};
    map(job);
    EXPECT_EQ(box.lines.itemCount(), 5);
    EXPECT_EQ(box.lines.glyphId(4), d);

    // An empty story empties the list.
    job.setText(u"");
    // The mapping still names the characters 3 to 5, which no longer exist; an empty text empties
    // the list whatever the range says.
    map(job);
    EXPECT_EQ(box.lines.itemCount(), 0);
}

}  // namespace
