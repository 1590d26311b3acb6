/*
 * Tests how shaped glyphs get back into a line's item list. The first tests call the write-back
 * functions directly with made-up glyphs; the later ones lay out a run of text in a real font, run
 * the substitution and positioning phases on it and compare the list with results from HarfBuzz.
 * Both kinds build lists with addEntry and read them with entriesOf, so one Entry type serves as
 * input and as expectation. The last tests cover the conditions under which the phases leave the
 * list alone, and their registration.
 */
#include "text/composition/opentype_phases.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/tests/test_fonts.h"
#include "items/text_box_item.h"
#include "text/composition/composition_job.h"
#include "text/composition/glyph_phases.h"
#include "text/composition/opentype_features.h"
#include "text/line_item_list.h"
#include "text/tests/run_job.h"

namespace {

// One entry of a list as the tests compare it.
struct Entry {
    int32_t position;
    // The number of characters the glyph stands for. It is 0 for a further glyph on the same text
    // position, so that the counts of a line add up to its text.
    uint16_t charCount;
    uint16_t flags;
    uint16_t glyph;
    Fixed advance;
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Entry. Advances are shown in points.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{pos " << e.position << ", chars " << e.charCount << ", flags 0x" << std::hex << e.flags << std::dec
        << ", glyph " << e.glyph << ", advance " << e.advance / 65536.0 << "}";
}

std::vector<Entry> entriesOf(LineItemList& list) {
    std::vector<Entry> out;
    for (int32_t i = 0; i < list.itemCount(); ++i)
        out.push_back({list.itemStart(i), list.item(i).charCount, list.item(i).flags, list.glyphId(i),
                       list.metricAt(i)->advance});
    return out;
}

// The metric's offset is not set here; a test that looks at offsets sets them itself.
void addEntry(LineItemList& list, const Entry& e) {
    const int32_t i = list.appendItem(e.position, e.charCount, e.flags);
    list.setGlyphId(i, e.glyph);
    list.metricAt(i)->advance = e.advance;
}

// The glyph constants are flag numbers and these are their masks. Entry holds masks, while
// setItemFlag takes the number.
constexpr uint16_t kBase = glyphFlagBit(kGlyphBase);
constexpr uint16_t kMark = glyphFlagBit(kGlyphMark);
constexpr uint16_t kLigature = glyphFlagBit(kGlyphLigature);

TEST(OpenTypeWriteBack, SubstitutionGoesBackByItsSourceEntries) {
    // Four entries of glyphs 10 to 13; entries 2 and 3 show one text position (a glyph that
    // an earlier pass split) and so count its characters once.
    const std::vector<Entry> start = {
        {0, 1, kBase, 10, 5 << 16}, {1, 1, kBase, 11, 5 << 16}, {2, 2, kBase, 12, 5 << 16}, {2, 0, kMark, 13, 5 << 16}};
    // Gives a different advance for each pair of entry and glyph, so a wrong source entry shows in
    // the result. Glyph 99 from entry 1 gives 1099 << 8, which can't be mistaken for the 5 << 16
    // of an untouched entry.
    auto advanceOf = [](int32_t entry, uint16_t glyph) { return Fixed((entry * 1000 + glyph) << 8); };
    struct Case {
        // Each glyph is given as its id, the number of entries it replaces and the entry it comes
        // from, counted from the start of the run. So {99, 3, 1} puts glyph 99 in place of entries
        // 1 to 3, whose counts 1 + 2 + 0 make its 3 characters. A count of 0 marks a further glyph
        // from the same entry.
        std::vector<OpenTypeGlyph> out;
        std::vector<Entry> want;
        // The change in the number of entries: 4 becoming 2 is -2.
        int32_t delta;
        const char* why;
    };
    const Case cases[] = {
        {{{10, 1, 0}, {11, 1, 1}, {12, 1, 2}, {13, 1, 3}}, start, 0, "unchanged glyphs keep their advances"},
        {{{10, 1, 0}, {99, 3, 1}},
         {{0, 1, kBase, 10, 5 << 16}, {1, 3, kBase | kLigature, 99, (1000 + 99) << 8}},
         -2,
         "a ligature of three takes the characters of the entries after it, the split position once"},
        {{{20, 1, 0}, {21, 0, 0}, {22, 0, 0}, {11, 1, 1}, {12, 1, 2}, {13, 1, 3}},
         {{0, 1, kBase, 20, 20 << 8}, {0, 0, kMark, 21, 21 << 8}, {0, 0, kMark, 22, 22 << 8}, start[1], start[2],
          start[3]},
         2,
         "one glyph to three: two new entries after it on its text position, without characters"},
        {{{10, 1, 0}, {11, 1, 1}, {77, 2, 2}},
         {start[0], start[1], {2, 2, kBase | kLigature, 77, (2000 + 77) << 8}},
         -1,
         "a ligature over one position counts its characters once"},
        {{{10, 1, 0}, {11, 1, 7}}, start, 0, "a source outside the run changes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineItemList list;
        addEntry(list, {50, 1, kBase, 1, 0});  // an entry before the run, left alone
        for (const Entry& e : start) addEntry(list, e);
        // The run starts at list index 1 and has 4 entries. The callback receives list indexes, so
        // 1 is taken off to get back to the numbering within the run.
        EXPECT_EQ(writeBackSubstitution(list, 1, 4, c.out, [&](int32_t entry, uint16_t glyph) {
                      return advanceOf(entry - 1, glyph);
                  }),
                  c.delta);
        std::vector<Entry> want = c.want;
        want.insert(want.begin(), Entry{50, 1, kBase, 1, 0});
        EXPECT_EQ(entriesOf(list), want);
    }
}

TEST(OpenTypeWriteBack, PositionsKeepTheOffsetsOfEntriesBeforeTheRange) {
    LineItemList list;
    addEntry(list, {0, 1, kBase, 1, 0});
    addEntry(list, {1, 1, kMark, 2, 0});
    addEntry(list, {2, 1, kBase, 3, 0});
    // A marker offset that none of the new positions use, so a kept offset can be told from a
    // written one.
    for (int32_t i = 0; i < 3; ++i) list.metricAt(i)->offset = 7 << 16;
    // Each pair is an offset and an advance. The last argument is the text position where the
    // range starts, so the entries at 0 and 1 lie before it. Their advances are written all the
    // same; just the offset of the base glyph at 0 is held back.
    writeBackPositions(list, 0, 3, {{1 << 16, 10 << 16}, {2 << 16, 20 << 16}, {3 << 16, 30 << 16}}, 2);
    EXPECT_EQ(list.metricAt(0)->offset, 7 << 16) << "before the range, no mark: the offset stays";
    EXPECT_EQ(list.metricAt(1)->offset, 2 << 16) << "a mark before the range takes its new offset";
    EXPECT_EQ(list.metricAt(2)->offset, 3 << 16);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.metricAt(i)->advance, (10 * (i + 1)) << 16);
}

class OpenTypePhasesTest : public FontServiceTest {
protected:
    void SetUp() override {
        FontServiceTest::SetUp();
        fixtureFile_ = std::string(GALLEY_TEXT_TEST_DATA) + "/substitution_fixture.ttf";
        ASSERT_EQ(fontService().addPrivateFontFile(fixtureFile_), 1);
        fontService().rescan();
    }
    // Undoes SetUp in reverse, taking the fixture font out before the base class ends its own
    // work.
    void TearDown() override {
        fontService().removePrivateFontFile(fixtureFile_);
        FontServiceTest::TearDown();
    }
    // One run of the text in a font at a size (whole points), with feature bits; the
    // entries of its characters; the range all of it.
    void setUp(RunJob& job, const char* family, int32_t size, uint32_t features, const std::string& text) {
        CompositionRun run;
        run.index = 0;
        run.start = 0;
        run.end = int32_t(text.size());
        run.attributes.fontNumber = font(family);
        ASSERT_GT(run.attributes.fontNumber, 0) << family;
        run.attributes.fontSize = size << 16;
        run.attributes.openTypeFeatures = features;
        job.runs = {run};
        job.mapping.start = 0;
        job.mapping.end = run.end;
        // The font is looked up from the run's attributes, so these have to be complete by now.
        // Changes that a test makes to the run after setUp don't affect the glyphs and widths
        // entered below.
        FontEntryHolder holder(job.fontStyleRecordOf(run.attributes, 0));
        ASSERT_NE(holder.entry(), nullptr);
        LineItemList& list = *job.lineList();
        list.clearGlyphs();
        for (size_t i = 0; i < text.size(); ++i) {
            // The cast keeps a character above 127 from turning negative where char is signed.
            // Each byte of the text becomes one entry, so the texts here are plain ASCII.
            const uint16_t glyph = holder.entry()->glyphOfCharacter(uint8_t(text[i]));
            addEntry(list, {int32_t(i), 1, kBase, glyph, holder.entry()->glyphWidth(glyph)});
        }
    }
    // Substitution runs first because positioning has to work on the final glyphs: a ligature
    // changes which neighbours there are to kern.
    static void runBoth(RunJob& job) {
        OpenTypeSubstitutionPhase().run(job);
        OpenTypePositioningPhase().run(job);
    }
    std::string fixtureFile_;
};

constexpr uint32_t kLiga = 1u << kOpenTypeFeatureStandardLigatures;

// Glyph ids, advances in font units and text offsets (HarfBuzz's clusters) as hb-shape
// gives them; the fonts are set at their units per em in points, so a unit is a point.
struct Shaped {
    uint16_t glyph;
    int32_t cluster;
    int32_t advance;
};

TEST_F(OpenTypePhasesTest, LigaturesAndKerningAsHarfBuzzShapesThem) {
    struct Case {
        std::string text;
        uint32_t features;
        bool openTypeKerning;
        std::vector<Shaped> want;
        const char* why;
    };
    const Case cases[] = {
        // hb-shape --features=-kern --no-glyph-names /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "office flow"
        // [82=0+1253|5044=1+1980|70=4+1126|72=5+1260|3=6+651|5043=7+1290|82=9+1253|90=10+1675]
        {"office flow", kLiga, false,
         {{82, 0, 1253}, {5044, 1, 1980}, {70, 4, 1126}, {72, 5, 1260}, {3, 6, 651}, {5043, 7, 1290}, {82, 9, 1253},
          {90, 10, 1675}},
         "'liga'"},
        // hb-shape --features=-liga --no-glyph-names /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "AVATAR To"
        // [36=0+1270|57=1+1270|36=2+1242|55=3+1092|36=4+1401|53=5+1423|3=6+651|55=7+903|82=8+1253]
        {"AVATAR To", 0, true,
         {{36, 0, 1270}, {57, 1, 1270}, {36, 2, 1242}, {55, 3, 1092}, {36, 4, 1401}, {53, 5, 1423}, {3, 6, 651},
          {55, 7, 903}, {82, 8, 1253}},
         "'kern' joins the tags of a run without feature bits when OpenType kerning is in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextBoxItem box;
        RunJob job(&box);
        // Set apart from the feature bits: the second case has no bits at all and still gets
        // kerned.
        job.openTypeKerning = c.openTypeKerning;
        setUp(job, "DejaVu Sans", 2048, c.features, c.text);
        runBoth(job);
        std::vector<Entry> want;
        for (size_t k = 0; k < c.want.size(); ++k) {
            const Shaped& s = c.want[k];
            // The characters of a glyph reach to the next cluster, or to the end of the text for
            // the last one. In "office flow" glyph 5044 starts at 1 and the next at 4, so it has 3
            // characters and the ligature flag; the last glyph has 11 - 10 = 1. This needs
            // clusters that rise from glyph to glyph.
            const int32_t next = k + 1 < c.want.size() ? c.want[k + 1].cluster : int32_t(c.text.size());
            const uint16_t chars = uint16_t(next - s.cluster);
            want.push_back({s.cluster, chars, uint16_t(kBase | (chars > 1 ? kLigature : 0)), s.glyph, s.advance << 16});
        }
        EXPECT_EQ(entriesOf(box.lines), want);
    }
}

// The expected entries are written out here because three glyphs share cluster 0, and the distance
// to the next cluster would give the first of them no characters. The list puts the one character
// on the first glyph, and the counts add up to the 7 characters of "xya abc".
TEST_F(OpenTypePhasesTest, OneGlyphToThreeGivesThreeEntriesOnOneTextOffset) {
    TextBoxItem box;
    RunJob job(&box);
    job.openTypeKerning = true;
    setUp(job, "Galley Substitution Fixture", 1000, kLiga, "xya abc");
    runBoth(job);
    // hb-shape --no-glyph-names text/tests/data/substitution_fixture.ttf "xya abc"
    // [2=0+500|3=0+600|4=0+700|6=1+800|2=2+500|1=3+250|7=4+1500]
    const std::vector<Entry> want = {
        {0, 1, kBase, 2, 500 << 16},   {0, 0, kMark, 3, 600 << 16}, {0, 0, kMark, 4, 700 << 16},
        {1, 1, kBase, 6, 800 << 16},   {2, 1, kBase, 2, 500 << 16}, {3, 1, kBase, 1, 250 << 16},
        {4, 3, kBase | kLigature, 7, 1500 << 16},
    };
    EXPECT_EQ(entriesOf(box.lines), want);
}

// A single feature bit covers the four forms, and the phase picks one for each letter. In "bbbb b"
// the same letter gives glyph 6 at the start of the word, 2 twice inside it, 5 at its end and 4
// where it stands alone after the space.
TEST_F(OpenTypePhasesTest, PositionalFormsByThePlaceInTheWord) {
    TextBoxItem box;
    RunJob job(&box);
    setUp(job, "Galley Substitution Fixture", 1000, 1u << kOpenTypeFeaturePositionalForms, "bbbb b");
    OpenTypeSubstitutionPhase().run(job);
    // hb-shape --no-glyph-names --features="-kern,init[0],medi[1:3],fina[3],isol[5]"
    //   text/tests/data/substitution_fixture.ttf "bbbb b"
    // [6=0+900|2=1+500|2=2+500|5=3+800|1=4+250|4=5+700] (y a a x space c)
    const std::vector<Entry> want = {
        {0, 1, kBase, 6, 900 << 16}, {1, 1, kBase, 2, 500 << 16}, {2, 1, kBase, 2, 500 << 16},
        {3, 1, kBase, 5, 800 << 16}, {4, 1, kBase, 1, 250 << 16}, {5, 1, kBase, 4, 700 << 16},
    };
    EXPECT_EQ(entriesOf(box.lines), want);
}

TEST_F(OpenTypePhasesTest, SmallCapsMeasureUnmappedGlyphsInTheFullSizeFont) {
    // Option 9 (small caps): a new glyph of an entry that case mapping did not change takes
    // its advance from the font without small caps; one of a case-mapped entry from the
    // run's own, reduced font.
    for (bool caseMapped : {false, true}) {
        SCOPED_TRACE(caseMapped ? "case-mapped" : "not case-mapped");
        TextBoxItem box;
        RunJob job(&box);
        setUp(job, "DejaVu Sans", 12, kLiga, "ffi");
        // Set after setUp, so the three letters were entered in the plain style and the new
        // ligature is measured with small caps on.
        job.runs[0].attributes.typeStyle = 0x800;
        // The ligature replaces three entries but comes from the first, so the flag on entry 0
        // decides which font measures it.
        if (caseMapped) box.lines.setItemFlag(0, kGlyphCaseMapped, true);
        OpenTypeSubstitutionPhase().run(job);
        ASSERT_EQ(box.lines.itemCount(), 1);
        FontEntryHolder small(job.fontStyleRecordOf(job.runs[0].attributes, 0));
        FontEntryHolder full(job.fontStyleRecordOf(secondFontAttributes(job.runs[0].attributes, false), 0));
        ASSERT_NE(small.entry(), nullptr);
        ASSERT_NE(full.entry(), nullptr);
        const uint16_t ffi = box.lines.glyphId(0);
        // If both fonts gave the same width, the check below would pass whichever of them was
        // used.
        ASSERT_NE(small.entry()->glyphWidth(ffi), full.entry()->glyphWidth(ffi));
        EXPECT_EQ(box.lines.metricAt(0)->advance, (caseMapped ? small : full).entry()->glyphWidth(ffi));
    }
}

TEST_F(OpenTypePhasesTest, PhasesThatEndBeforeTheirWork) {
    // With OpenType kerning in use, "AV" would be kerned and "ffi" made one glyph.
    struct Case {
        const char* family;
        std::function<void(RunJob&)> change;
        const char* why;
    };
    const Case cases[] = {
        {"DejaVu Sans", [](RunJob& j) { j.word19 = 0x8000; }, "the box switches OpenType off"},
        {"DejaVu Sans", [](RunJob& j) { j.mapping.end = j.mapping.start; }, "an empty range"},
        {"DejaVu Sans", [](RunJob& j) { j.runs[0].attributes.values16[0] = 1, j.openTypeKerning = false; },
         "option 16 off (the run beyond its size limit): no standard ligatures"},
        {"Nimbus Sans", [](RunJob&) {}, "a Type 1 face has no layout tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextBoxItem box;
        RunJob job(&box);
        // On for each case, so that unchanged entries are due to the change made below or to the
        // font, not to a lack of features.
        job.openTypeKerning = true;
        setUp(job, c.family, 12, kLiga, "office AV");
        c.change(job);
        // Taken after the change, right before the phases run, so the comparison shows their
        // effect alone.
        const std::vector<Entry> before = entriesOf(box.lines);
        runBoth(job);
        EXPECT_EQ(entriesOf(box.lines), before);
    }
}

TEST(OpenTypePhases, RegisteredForTheirStates) {
    // The cast gives null for a phase of another class and also when the lookup itself returns
    // null, so both a wrong and an absent registration fail here.
    EXPECT_NE(dynamic_cast<OpenTypeSubstitutionPhase*>(registeredCompositionPhase(kJobStateOpenTypeSubstitution)),
              nullptr);
    EXPECT_NE(dynamic_cast<OpenTypePositioningPhase*>(registeredCompositionPhase(kJobStateOpenTypePositioning)),
              nullptr);
}

}  // namespace
