// The drawing of glyph runs: composed entries and character runs in DejaVu Sans drawn to
// PNG and compared with references that a person has looked at, case mapping, the
// OpenType alternate of a single glyph, greeking, glyph-at-a-time drawing, invisible marks,
// the overflow cross and the plate test of a spot colour plate.
#include "text/drawing/glyph_runs.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/item_colour_targets.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "colour/tests/colour_test_support.h"
#include "document/document_table.h"
#include "fonts/font_cache_entry.h"
#include "geometry/glyph_record.h"
#include "items/text_box_item.h"
#include "modules/app_preferences.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "text/composition/composition_context.h"
#include "text/drawing/glyph_features.h"
#include "text/drawing/plate_test.h"
#include "text/stories/story_reasons.h"
#include "text/tests/fonted_story_fixture.h"
#include "text/tests/glyph_sheet.h"
#include "toolbox/font_registry.h"

namespace {

// Turns a decimal into 16.16 fixed point by multiplying and casting, so the remainder is dropped:
// pt(0.7) is 45875, from 45875.2. It serves for plain factors as well as lengths, as in a view
// scale of pt(2).
constexpr Fixed pt(double v) { return Fixed(v * 65536.0); }

// What a drawing asked of the output, call by call.
class RecordingContext : public GlyphDrawingContext {
public:
    // One drawGlyphs call, copied. The positions are x, y pairs with one pair more than there are
    // glyphs, the last being where the pen ends: three glyphs give eight values, with the end x at
    // index 6 and the end y at index 7.
    struct Glyphs {
        std::vector<uint16_t> glyphs;
        std::vector<double> positions;
        Fixed sizeH = 0;
        int32_t font = 0;
        int16_t colourId = 0;
        bool withExtra = false;
        std::u16string text;
    };
    DrawingPort* port() const override { return nullptr; }
    const TextDrawingView& view() const override { return view_; }
    // Copies the arrays instead of keeping the run's pointers, so a test can look at them after
    // the drawing call has returned.
    void drawGlyphs(const GlyphOutputRun& run) override {
        Glyphs g;
        g.glyphs.assign(run.glyphs, run.glyphs + run.count);
        g.positions.assign(run.positions, run.positions + 2 * (run.count + 1));
        // A run may bring a font object of its own, which wins over the one of its cache entry.
        // The size and font number recorded here are therefore those the glyphs are drawn in,
        // which is how the tests tell a reduced or fallback font from the run's font.
        const registry::FontObject* object = run.fontObject ? run.fontObject : run.font->fontObject();
        g.sizeH = object->specSizeH();
        g.font = object->specFont();
        g.colourId = run.colourId;
        g.withExtra = run.extra != nullptr;
        g.text = run.text;
        glyphs.push_back(g);
    }
    // Keeps only the four edges, in the order left, top, right, bottom; the colour and the last
    // argument are dropped, so tests of bars can check geometry and number only.
    void fillBar(double left, double top, double right, double bottom, int16_t, Fixed) override {
        bars.push_back({left, top, right, bottom});
    }
    void strokeHairline(double x0, double y0, double x1, double y1) override { lines.push_back({x0, y0, x1, y1}); }
    // Only the x of the glyph's centre counts. With updateRight at its initial 1e9 every glyph of
    // these tests is inside; a test lowers it to cut a run short.
    bool glyphInUpdateArea(double centreX, double, double) const override { return centreX < updateRight; }
    void beginPostScriptText() override { ++textStates; }
    // The open count falls as the closed count rises, so after balanced calls textStates is back
    // at 0 and textStatesClosed tells how many pairs there were. A begin without its end would
    // leave textStates above 0.
    void endPostScriptText() override { --textStates, ++textStatesClosed; }
    // Every glyph drawn, in order.
    std::vector<uint16_t> allGlyphs() const {
        std::vector<uint16_t> out;
        for (const Glyphs& g : glyphs) out.insert(out.end(), g.glyphs.begin(), g.glyphs.end());
        return out;
    }

    // view() hands out this very member, so a test sets greeking and the like here before it
    // draws.
    TextDrawingView view_{};
    std::vector<Glyphs> glyphs;
    std::vector<std::array<double, 4>> bars, lines;
    double updateRight = 1e9;
    int textStates = 0, textStatesClosed = 0;
};

// A text box of the open document showing a story, whose list holds the glyph entries of
// the story's text in DejaVu Sans, measured by the font's own advances.
class GlyphDrawing : public FontedStoryFixture {
protected:
    // The drawing state and the separation plate live outside the fixture, so both are put back
    // before and after each test; tracking or an output kind set by one test would otherwise reach
    // the next. The font number has to be found before plainAttributes, which copies it, and the
    // box has to exist before the story that is created for it.
    void SetUp() override {
        FontedStoryFixture::SetUp();
        resetTextDrawingState();
        clearSeparationPlate();
        sans = fontService().fontNumberOfName("DejaVu Sans");
        ASSERT_GT(sans, 0);
        attributes = plainAttributes(24);
        box = std::make_unique<TextBoxItem>(documentTable().documentAtIndex(document_.index())->documentId);
        story = storyOf(tables->createStory(false, kReasonBoxChain, box.get(), nullptr));
        ASSERT_NE(story, nullptr);
    }
    void TearDown() override {
        resetTextDrawingState();
        clearSeparationPlate();
        // The box goes while the document and stories set up by the base fixture still stand.
        box.reset();
        FontedStoryFixture::TearDown();
    }
    // Reads sans at the time of the call. A test that replaces the font service must look the
    // number up again first and then build its attributes anew, or they keep the old number.
    CharacterAttributes plainAttributes(double size) const {
        CharacterAttributes a{};
        a.fontNumber = sans;
        a.fontSize = pt(size);
        a.blockValue8 = kFixedOne;
        a.blockValue64 = kFixedOne;
        a.blockValue68 = kFixedOne;
        a.colourId = -2;
        return a;
    }
    // The entry belongs to its holder, which stays in holders_ for the life of the fixture, so the
    // returned pointer can be kept through the whole test. Each call adds another holder, even for
    // a size asked for before.
    FontCacheEntry* entry(double size) {
        FontStyleRecord record(sans, 0);
        record.size = pt(size);
        holders_.push_back(std::make_unique<FontEntryHolder>(record));
        return holders_.back()->entry();
    }
    // The story's text and one entry per character; spaces, tabs and returns are flagged
    // as invisibles the way the glyph phases flag them.
    void compose(const std::u16string& text, double size = 24) {
        // The text goes to the end of the story while the entries below count from 0 within the
        // text. The two agree only for a story that was empty, so a test calls this once.
        insert(story, story->characterCount(), text);
        FontCacheEntry* font = entry(size);
        ASSERT_NE(font, nullptr);
        for (size_t i = 0; i < text.size(); ++i) {
            const int32_t at = box->lines.appendItem(int32_t(i), 1);
            const char16_t c = text[i];
            // Tabs and returns are given the space's glyph, so the text run itself shows nothing
            // at their place.
            const uint16_t glyph = font->glyphOfCharacter(c == u'\t' || c == u'\r' ? u' ' : c);
            box->lines.setGlyphId(at, glyph);
            // A tab is a fixed 30 pt wide whatever its column, which keeps the positions after it
            // easy to work out; any other character takes the font's width of its glyph.
            box->lines.metricAt(at)->advance = c == u'\t' ? pt(30) : font->glyphWidth(glyph);
            if (c == u' ' || c == u'\t' || c == u'\r') box->lines.setItemFlag(at, kGlyphInvisible, true);
        }
    }
    // Takes x before y, in points, but a DrawPosition holds y first, hence the swapped pair. The
    // length passed on is in UTF-16 units.
    DrawPosition drawText(GlyphDrawingContext& context, const std::u16string& text, double x, double y,
                          const CharacterAttributes& a, bool openType = false, bool decorations = true) {
        return drawCharacterRun(context, box.get(), reinterpret_cast<const uint16_t*>(text.data()), {pt(y), pt(x)},
                                int32_t(text.size()), a, 0, openType, decorations, 0, 0);
    }

    int16_t sans = 0;
    CharacterAttributes attributes{};
    std::unique_ptr<TextBoxItem> box;
    Story* story = nullptr;

private:
    // Held by pointer, so the holders stay where they are when the vector grows.
    std::vector<std::unique_ptr<FontEntryHolder>> holders_;
};

TEST_F(GlyphDrawing, ACharacterTheFontLacksIsDrawnInItsFallbackFontWithThePreferenceOn) {
    // Among these fonts only Noto Sans Mono has the Cyrillic Supplement letter U+0528.
    fonts_.reset();
    // The previous service is gone before this one is made with the extra folder, so font numbers
    // are asked for again from the new service, starting with sans.
    fonts_.emplace(folder_, std::vector<const char*>{kNotoFontFolder});
    sans = fontService().fontNumberOfName("DejaVu Sans");
    const int16_t noto = fontService().fontNumberOfName("Noto Sans Mono");
    ASSERT_GT(noto, 0);
    CharacterAttributes a = plainAttributes(24);
    Handle prefs = HandleNew(kAppPreferencesSize);
    // All flags are cleared first, so the first drawing runs with the fallback preference off and
    // the second differs from it by that one bit.
    std::memset(*prefs, 0, size_t(kAppPreferencesSize));
    setAppPreferences(prefs);
    const std::u16string text = u"a\u0528b";

    RecordingContext off;
    drawText(off, text, 0, 0, a);
    ASSERT_EQ(off.glyphs.size(), 1u) << "preference off: one run in its own font";
    EXPECT_EQ(off.glyphs[0].font, sans);
    // Without the fallback the missing letter stays in the run as glyph 0, between a and b.
    EXPECT_EQ(off.glyphs[0].glyphs[1], 0);

    setPreferenceBit(prefs, kPrefFlags28, 13, true);
    RecordingContext on;
    const DrawPosition end = drawText(on, text, 0, 0, a);
    // The change of font splits the run: a, then U+0528 alone in the other font, then b back in
    // the first.
    ASSERT_EQ(on.glyphs.size(), 3u);
    EXPECT_EQ(on.glyphs[0].font, sans);
    EXPECT_EQ(on.glyphs[1].font, noto);
    EXPECT_EQ(on.glyphs[2].font, sans);
    ASSERT_EQ(on.glyphs[1].glyphs.size(), 1u);
    EXPECT_NE(on.glyphs[1].glyphs[0], 0);
    EXPECT_EQ(on.glyphs[1].sizeH, pt(24)) << "the run's size in the fallback font";
    FontStyleRecord record(noto, 0);
    record.size = pt(24);
    FontEntryHolder mono(record);
    FontStyleRecord sansRecord(sans, 0);
    sansRecord.size = pt(24);
    FontEntryHolder dejavu(sansRecord);
    // The expected end is the sum of three advances, the middle one measured in the fallback font.
    // A pen moved by the width of glyph 0 in DejaVu Sans would end elsewhere and set b in the
    // wrong place.
    const Fixed width = dejavu.entry()->glyphWidth(dejavu.entry()->glyphOfCharacter('a')) +
                        mono.entry()->glyphWidth(mono.entry()->glyphOfCharacter(0x0528)) +
                        dejavu.entry()->glyphWidth(dejavu.entry()->glyphOfCharacter('b'));
    EXPECT_EQ(end.x, width) << "the pen moves by the fallback glyph's advance";
    // The preferences are detached before the handle is disposed of, so the application never
    // refers to a freed block.
    setAppPreferences(nullptr);
    HandleDispose(prefs);
}

// The composed counterpart of the character run test: here glyphs and advances come from the box's
// list, and the fallback may change only the font and the glyph, not where anything stands.
TEST_F(GlyphDrawing, AComposedCharacterWithoutAGlyphIsDrawnInItsFallbackFont) {
    // Among these fonts only Noto Sans Mono has the Cyrillic Supplement letter U+0528; the
    // composed list holds glyph 0 for it, as the glyph mapping leaves it.
    fonts_.reset();
    fonts_.emplace(folder_, std::vector<const char*>{kNotoFontFolder});
    sans = fontService().fontNumberOfName("DejaVu Sans");
    attributes = plainAttributes(24);
    const int16_t noto = fontService().fontNumberOfName("Noto Sans Mono");
    ASSERT_GT(noto, 0);
    compose(u"a\u0528b");
    // Guards the premise: if the font had the letter, there would be nothing to replace and the
    // checks below would say nothing about the fallback.
    ASSERT_EQ(box->lines.glyphId(1), 0);
    box->lines.setItemFlag(1, kGlyphBase, true);  // a letter, as the glyph mapping flags it
    Handle prefs = HandleNew(kAppPreferencesSize);
    std::memset(*prefs, 0, size_t(kAppPreferencesSize));
    setAppPreferences(prefs);

    RecordingContext off;
    drawComposedGlyphRun(off, box.get(), 0, 3, 0, 0, nullptr, attributes, 0, nullptr);
    ASSERT_EQ(off.glyphs.size(), 1u) << "preference off: the run in its own font";
    EXPECT_EQ(off.glyphs[0].glyphs[1], 0);

    setPreferenceBit(prefs, kPrefFlags28, 13, true);
    RecordingContext on;
    drawComposedGlyphRun(on, box.get(), 0, 3, 0, 0, nullptr, attributes, 0, nullptr);
    ASSERT_EQ(on.glyphs.size(), 3u);
    EXPECT_EQ(on.glyphs[0].font, sans);
    EXPECT_EQ(on.glyphs[1].font, noto);
    EXPECT_EQ(on.glyphs[2].font, sans);
    FontStyleRecord record(noto, 0);
    record.size = pt(24);
    FontEntryHolder mono(record);
    ASSERT_EQ(on.glyphs[1].glyphs.size(), 1u);
    EXPECT_EQ(on.glyphs[1].glyphs[0], mono.entry()->glyphOfCharacter(0x0528));
    EXPECT_EQ(on.glyphs[1].sizeH, pt(24));
    // Index 4 is the x of the third glyph in the unsplit run. After the split b is the first glyph
    // of its own run, so its x is at index 0, and it has to be the same: the following text is
    // placed by the composed advance, not by the width of the fallback glyph.
    EXPECT_EQ(on.glyphs[2].positions[0], off.glyphs[0].positions[4]) << "the composed positions stay";
    // The preference is still on, so the missing flag alone decides: glyph 0 on an entry that is
    // not marked as a base glyph is left as it is, and the run stays in one piece.
    box->lines.setItemFlag(1, kGlyphBase, false);
    RecordingContext format;
    drawComposedGlyphRun(format, box.get(), 0, 3, 0, 0, nullptr, attributes, 0, nullptr);
    EXPECT_EQ(format.glyphs.size(), 1u) << "an item composition gave no letter's advance keeps its glyph";
    setAppPreferences(nullptr);
    HandleDispose(prefs);
}

TEST_F(GlyphDrawing, ComposedRunPositionsFollowTheEntriesAdvancesAndOffsets) {
    compose(u"AVA");
    // y grows downwards, so a negative offset raises the glyph. Only entry 1 is raised; entry 2
    // and the end of the run are back on the baseline.
    box->lines.metricAt(1)->offset = -pt(3);  // raised by 3 pt
    LineListView view;
    itemLineListView(box.get(), &view);
    std::vector<uint16_t> glyphs;
    std::vector<double> positions;
    DrawPosition start;
    // The origin is given as x 10, y 50 in points, while start and end come back in fixed point
    // with y first. The positions leave the origin out, so the second glyph's pair is its
    // predecessor's advance and -3.
    const DrawPosition end = glyphRunPositions(view, 0, 3, &glyphs, &positions, 10.0f, 50.0f, &start);
    ASSERT_EQ(glyphs.size(), 3u);
    ASSERT_EQ(positions.size(), 8u);
    const double a0 = pointsOfFixed(box->lines.metricAt(0)->advance);
    const double a1 = pointsOfFixed(box->lines.metricAt(1)->advance);
    const double a2 = pointsOfFixed(box->lines.metricAt(2)->advance);
    EXPECT_EQ(glyphs[0], box->lines.glyphId(0));
    EXPECT_DOUBLE_EQ(positions[2], a0);
    EXPECT_DOUBLE_EQ(positions[3], -3.0) << "positions are relative to (x, y)";
    EXPECT_DOUBLE_EQ(positions[6], a0 + a1 + a2) << "the end pair";
    EXPECT_EQ(start, (DrawPosition{pt(50), pt(10)}));
    EXPECT_EQ(end, (DrawPosition{pt(50), pt(10) + fixedOfPoints(a0 + a1 + a2)}));

    // Entry 2 is the last, so of the range from 2 to far beyond the list one glyph is left, and
    // with the origin at 0 the end is just its advance. The vectors are refilled, not added to:
    // one glyph remains of the earlier three.
    EXPECT_EQ(glyphRunPositions(view, 2, 10, &glyphs, &positions, 0, 0).x, fixedOfPoints(a2))
        << "a range past the list's end is cut at it";
    EXPECT_EQ(glyphs.size(), 1u);
}

// Half of the smallest step, 1/65536, must become a whole step in both directions. Truncation
// would give 0 for both, and adding a half and rounding down would give 0 for the negative one.
TEST_F(GlyphDrawing, HalvesOfSixteenSixteenRoundAwayFromZero) {
    EXPECT_EQ(fixedOfPoints(0.5 / 65536.0), 1);
    EXPECT_EQ(fixedOfPoints(-0.5 / 65536.0), -1);
    EXPECT_EQ(fixedOfPoints(1.25), pt(1.25));
    EXPECT_EQ(fixedOfPoints(1e12), 0x7FFFFFFF) << "beyond the range saturates";
}

TEST_F(GlyphDrawing, ComposedRunIsDrawnThroughThePort) {
    compose(u"Galley glyphs");
    GlyphSheet sheet(220, 48);
    PortGlyphDrawingContext context(sheet.port(), TextDrawingView{});
    // The origin is passed as x then y in fixed point here, whereas glyphRunPositions takes it in
    // points.
    drawComposedGlyphRun(context, box.get(), 0, box->lines.itemCount(), pt(8), pt(34), nullptr, attributes, 0,
                         nullptr);
    expectMatchesGlyphReference(sheet.raster(), "glyph_run_composed.png");

    // The field at offset 68 at 0 draws nothing.
    GlyphSheet empty(220, 48);
    PortGlyphDrawingContext emptyContext(empty.port(), TextDrawingView{});
    CharacterAttributes none = attributes;
    // The attributes are otherwise the same as for the drawing above, so the blank sheet comes
    // from this field alone.
    none.blockValue68 = 0;
    drawComposedGlyphRun(emptyContext, box.get(), 0, box->lines.itemCount(), pt(8), pt(34), nullptr, none, 0,
                         nullptr);
    EXPECT_EQ(empty.inkedPixels(), 0);
}

TEST_F(GlyphDrawing, CharacterRunsWithCaseMappingDecorationsAndGreekingToPng) {
    // The reduced font of small caps: 70 % of the size.
    fontService().setDocumentSettingsLookup([](int16_t) {
        FontDocumentSettings s;
        s.superiorScaleH = s.superiorScaleV = pt(0.7);
        return s;
    });
    GlyphSheet sheet(300, 190);
    TextDrawingView view;
    view.greeking = true;
    // Greeking is on for the whole sheet, but only the last line falls under it. The 20 pt lines
    // stay above 10 pt, and so do the small capitals at 20 × 0.7 = 14 pt, whereas 8 pt is below.
    view.greekBelow = pt(10);
    PortGlyphDrawingContext context(sheet.port(), view);
    CharacterAttributes a = plainAttributes(20);
    drawText(context, u"Plain text 12", 8, 26, a);
    a.typeStyle = kStyleAllCaps;
    drawText(context, u"All caps 12", 8, 56, a);
    a.typeStyle = kDrawStyleSmallCaps;
    drawText(context, u"Small caps 12", 8, 86, a);
    a.typeStyle = kDrawStyleWordUnderline | kDrawStyleDecoration;
    drawText(context, u"word underline", 8, 116, a);
    a.typeStyle = kStyleUnderline;
    drawText(context, u"underlined text", 8, 146, a);
    a = plainAttributes(8);
    drawText(context, u"greeked below ten points", 8, 176, a);
    expectMatchesGlyphReference(sheet.raster(), "glyph_run_characters.png");
}

TEST_F(GlyphDrawing, OutlinedTextIsStrokedNotFilled) {
    CharacterAttributes a = plainAttributes(60);
    GlyphSheet filled(160, 80), outlined(160, 80);
    PortGlyphDrawingContext plainContext(filled.port(), TextDrawingView{});
    drawText(plainContext, u"IH", 8, 66, a);
    a.typeStyle = kStyleOutline;
    RecordingContext recording;
    drawText(recording, u"IH", 8, 66, a);
    ASSERT_FALSE(recording.glyphs.empty());
    PortGlyphDrawingContext outlinedContext(outlined.port(), TextDrawingView{});
    drawText(outlinedContext, u"IH", 8, 66, a);
    // Across the I's stem, half way down: the filled glyph is dark from edge to edge, the
    // outlined one only at its edges.
    const int32_t y = 40;
    // The text is dark on a light sheet, so the low byte of the pixel is enough to tell ink from
    // background.
    auto dark = [](const Raster& r, int32_t x, int32_t y) { return (r.rgb(x, y) & 0xFF) < 0x80; };
    int32_t from = 0;
    while (from < 80 && !dark(filled.raster(), from, y)) ++from;
    // After the two loops the stem covers the pixels from `from` up to but not including `to`.
    // Both stop at x = 80, so a row without ink gives a width of 0 and fails the width check
    // instead of running off the sheet.
    int32_t to = from;
    while (to < 80 && dark(filled.raster(), to, y)) ++to;
    // The stem has to be this wide for its middle pixel to keep clear of the strokes along both
    // edges.
    ASSERT_GE(to - from, 5) << "a stem several pixels wide";
    // The outline may land a pixel to either side of the filled edge, so three neighbouring pixels
    // are tried.
    EXPECT_TRUE(dark(outlined.raster(), from, y) || dark(outlined.raster(), from + 1, y) ||
                dark(outlined.raster(), from - 1, y)) << "the stem's edge";
    EXPECT_GT(outlined.raster().rgb((from + to) / 2, y) & 0xFF, 0xC0u) << "the stem's inside";
    EXPECT_GT(outlined.inkedPixels(), 0);
}

TEST_F(GlyphDrawing, SmallCapsSetMappedLettersInTheReducedFontAndDigitsInTheNormalOne) {
    fontService().setDocumentSettingsLookup([](int16_t) {
        FontDocumentSettings s;
        s.superiorScaleH = s.superiorScaleV = pt(0.5);
        return s;
    });
    RecordingContext context;
    CharacterAttributes a = plainAttributes(20);
    a.typeStyle = kDrawStyleSmallCaps;
    // The three characters cover the cases: a is mapped to A and set at 20 × 0.5 = 10 pt, while 1
    // and B need no mapping and share one run at 20 pt.
    const DrawPosition end = drawText(context, u"a1B", 0, 30, a);
    FontCacheEntry* normal = entry(20);
    ASSERT_EQ(context.glyphs.size(), 2u) << "one call per font";
    EXPECT_EQ(context.glyphs[0].glyphs, (std::vector<uint16_t>{normal->glyphOfCharacter('A')}))
        << "the lower-case letter is case-mapped";
    EXPECT_EQ(context.glyphs[0].sizeH, pt(10)) << "and set in the reduced font";
    EXPECT_EQ(context.glyphs[1].glyphs,
              (std::vector<uint16_t>{normal->glyphOfCharacter('1'), normal->glyphOfCharacter('B')}));
    EXPECT_EQ(context.glyphs[1].sizeH, pt(20)) << "the digit and the capital in the normal-size font";
    // The returned position and the pen in the shared drawing state must agree, since either may
    // be used to go on from the end of the run.
    EXPECT_EQ(end.x, textDrawingState().drawPen.x);
    // The A is measured at 20 pt and halved to stand for its 10 pt advance. Measuring at one size
    // and drawing at another can differ by rounding, hence the tolerance.
    EXPECT_NEAR(pointsOfFixed(end.x),
                pointsOfFixed(normal->glyphWidth(normal->glyphOfCharacter('A'))) / 2 +
                    pointsOfFixed(normal->glyphWidth(normal->glyphOfCharacter('1')) +
                                  normal->glyphWidth(normal->glyphOfCharacter('B'))),
                0.01);

    RecordingContext caps;
    a.typeStyle = kStyleAllCaps;
    drawText(caps, u"a1", 0, 30, a);
    ASSERT_EQ(caps.glyphs.size(), 1u);
    EXPECT_EQ(caps.glyphs[0].glyphs, (std::vector<uint16_t>{normal->glyphOfCharacter('A'), normal->glyphOfCharacter('1')}));
    EXPECT_EQ(caps.glyphs[0].sizeH, pt(20)) << "all caps keeps the run's font";
}

TEST_F(GlyphDrawing, TrackingAndSpacesAdvanceThePen) {
    RecordingContext context;
    // Set straight on the shared state; the reset in TearDown takes it back.
    textDrawingState().drawTracking = pt(2);
    FontCacheEntry* font = entry(24);
    const DrawPosition end = drawText(context, u"i i", 10, 30, attributes);
    const Fixed i = font->glyphWidth(font->glyphOfCharacter('i'));
    // Tracking follows each character, the space and the last one included, so three characters
    // add 3 × 2 = 6 pt to their widths.
    EXPECT_EQ(end.x, pt(10) + 2 * i + font->characterWidth(' ') + 3 * pt(2));
    ASSERT_EQ(context.glyphs.size(), 1u);
    // A character run passes its positions with the origin included, unlike glyphRunPositions: the
    // second glyph is at 10 pt plus the width of i plus 2 pt of tracking.
    EXPECT_DOUBLE_EQ(context.glyphs[0].positions[2], pointsOfFixed(pt(10) + i + pt(2)));
    EXPECT_DOUBLE_EQ(context.glyphs[0].positions[7], 30.0) << "the end pair keeps the last glyph's y";
}

TEST_F(GlyphDrawing, OpenTypeFeaturesOfTheRunChooseTheAlternateGlyph) {
    FontCacheEntry* font = entry(24);
    const uint16_t a = font->glyphOfCharacter('a'), alpha = font->glyphOfCharacter(0x0251);
    // If the font lacked this letter, the first case below would expect glyph 0 and prove nothing.
    ASSERT_NE(alpha, 0);
    CharacterAttributes alternates = attributes;
    alternates.openTypeFeatures = 1u << 20;  // 'salt'
    struct Case {
        bool allowed;
        uint32_t features;
        std::vector<uint16_t> want;
        const char* why;
    };
    const Case cases[] = {
        {true, 1u << 20, {alpha, font->glyphOfCharacter('b')}, "'salt' replaces a; b has no alternate and stays"},
        {false, 1u << 20, {a, font->glyphOfCharacter('b')}, "OpenType not allowed"},
        {true, 0, {a, font->glyphOfCharacter('b')}, "no feature bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingContext context;
        CharacterAttributes at = attributes;
        at.openTypeFeatures = c.features;
        drawText(context, u"ab", 0, 30, at, c.allowed);
        // Compares the glyphs of all calls joined together, so the result does not depend on how
        // the run is split into calls.
        EXPECT_EQ(context.allGlyphs(), c.want);
    }
    const GlyphFeatures none(font, attributes, true);
    EXPECT_FALSE(none.hasTags());
    EXPECT_FALSE(none.substitutes()) << "an empty tag list asks the service nothing";
    const GlyphFeatures salt(font, alternates, true);
    EXPECT_TRUE(salt.substitutes());
}

// First the decision alone, then its effect on a whole run. The size compared is the font size
// times the view scale divided by the document scale: 8 × 2 / 1 = 16 pt is not below 10 pt, while
// 8 × 2 / 2 = 8 pt is.
TEST_F(GlyphDrawing, TextBelowTheGreekSizeIsGreeked) {
    FontCacheEntry* font = entry(8);
    struct Case {
        bool greeking;
        Fixed scale, documentScale, below;
        bool want;
        const char* why;
    };
    const Case cases[] = {
        {true, kFixedOne, kFixedOne, pt(10), true, "8 pt below 10 pt"},
        {false, kFixedOne, kFixedOne, pt(10), false, "greeking off"},
        {true, pt(2), kFixedOne, pt(10), false, "shown at 16 pt"},
        {true, pt(2), pt(2), pt(10), true, "the document's scale factor divides the shown size"},
        {true, kFixedOne, kFixedOne, pt(8), false, "at the size itself it is not below"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextDrawingView view;
        view.greeking = c.greeking;
        view.scale = c.scale;
        view.documentScale = c.documentScale;
        view.greekBelow = c.below;
        EXPECT_EQ(isTextGreeked(*font, c.below, view), c.want);
    }

    RecordingContext screen;
    screen.view_.greeking = true;
    screen.view_.greekBelow = pt(10);
    const CharacterAttributes small = plainAttributes(8);
    drawText(screen, u"greek", 5, 20, small);
    EXPECT_TRUE(screen.glyphs.empty()) << "no glyphs on the screen";
    ASSERT_EQ(screen.bars.size(), 1u) << "one bar per run";
    EXPECT_DOUBLE_EQ(screen.bars[0][0], 5.0);
    // The bar runs from the font's ascent above the baseline to its descent below it, so it fills
    // the height of the text it stands for.
    EXPECT_DOUBLE_EQ(screen.bars[0][1], 20.0 - pointsOfFixed(font->ascent()));
    EXPECT_DOUBLE_EQ(screen.bars[0][3], 20.0 + pointsOfFixed(font->descent()));

    RecordingContext print = RecordingContext();
    // The same view with greeking still on, so the output kind set next is the only thing that
    // changes the result from a bar to glyphs.
    print.view_ = screen.view_;
    textDrawingState().currentOutputKind = kOutputPostScript;
    drawText(print, u"greek", 5, 20, small);
    EXPECT_TRUE(print.bars.empty());
    ASSERT_EQ(print.glyphs.size(), 1u) << "drawn as text on PostScript output";
    EXPECT_TRUE(print.glyphs[0].withExtra);
    EXPECT_TRUE(print.glyphs[0].text.empty()) << "a font the FontService knows goes without its string";
}

// Draws four equal letters with the update area ending after the second. Glyphs outside are left
// out, but their advances still count, so text that follows does not depend on which part was
// redrawn.
TEST_F(GlyphDrawing, GlyphAtATimeDrawsOnlyGlyphsInTheUpdateArea) {
    FontCacheEntry* font = entry(24);
    const double w = pointsOfFixed(font->glyphWidth(font->glyphOfCharacter('m')));
    RecordingContext context;
    // The centres lie at 0.5, 1.5, 2.5 and 3.5 widths, so with the edge at 2 widths exactly the
    // first two are inside.
    context.updateRight = 2 * w;  // the centres of the first two glyphs
    // The value 0 selects drawing glyph by glyph. With the state as it is reset, a run in one font
    // goes out in a single call, as the tracking test shows.
    textDrawingState().glyphAtATime = 0;
    const DrawPosition end = drawText(context, u"mmmm", 0, 30, attributes);
    EXPECT_EQ(context.glyphs.size(), 2u);
    EXPECT_NEAR(pointsOfFixed(end.x), 4 * w, 0.001) << "the pen passes every glyph";

    RecordingContext print;
    // glyphAtATime is still 0 from above, and this second context has no narrowed update area, so
    // both letters are drawn.
    textDrawingState().currentOutputKind = kOutputPostScript;
    drawText(print, u"mm", 0, 30, attributes);
    EXPECT_EQ(print.glyphs.size(), 2u);
    EXPECT_EQ(print.textStatesClosed, 2) << "each glyph inside the PostScript text state";
    EXPECT_EQ(print.textStates, 0);
}

TEST_F(GlyphDrawing, InvisibleMarksToPng) {
    compose(u"a b\tc d\r");
    GlyphSheet sheet(220, 40);
    PortGlyphDrawingContext context(sheet.port(), TextDrawingView{});
    drawComposedGlyphRun(context, box.get(), 0, box->lines.itemCount(), pt(8), pt(28), nullptr, attributes, 0,
                         nullptr);
    // The marks get the same origin and entries as the text, which is what puts each of them at
    // the place of its space, tab or return.
    drawInvisiblesOfRange(context, box.get(), 0, box->lines.itemCount(), pt(8), pt(28), attributes, 0);
    expectMatchesGlyphReference(sheet.raster(), "glyph_run_invisibles.png");
}

TEST_F(GlyphDrawing, InvisibleMarksOfTheRangeAndTheirFont) {
    compose(u"a b\tc\r");
    FontStyleRecord record(invisiblesFontNumber(), 0);
    FontEntryHolder marks(record);
    ASSERT_NE(marks.entry(), nullptr);
    const auto glyphOf = [&](uint16_t c) { return marks.entry()->glyphOfCharacter(c); };
    struct Case {
        uint16_t style;
        std::vector<uint16_t> want;
        const char* why;
    };
    // Without the program's own font, the private space mark falls back to a middle dot.
    const uint16_t privateSpace = glyphOf(0xF8FF) ? glyphOf(0xF8FF) : glyphOf(0xB7);
    // The marks are expected in the order of the entries: space, tab, return. The style changes
    // only the mark of the space; the arrow and the paragraph sign are the same in both cases.
    const Case cases[] = {
        {0, {privateSpace, glyphOf(0x2192), glyphOf(0xB6)}, "the private mark for the space"},
        {kDrawStyleOwnInvisibles, {glyphOf(' '), glyphOf(0x2192), glyphOf(0xB6)}, "the space's own glyph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingContext context;
        CharacterAttributes a = attributes;
        a.typeStyle = c.style;
        drawInvisiblesOfRange(context, box.get(), 0, box->lines.itemCount(), pt(10), pt(30), a, 0);
        ASSERT_EQ(context.glyphs.size(), 1u) << "collected and drawn in one call";
        EXPECT_EQ(context.glyphs[0].glyphs, c.want);
        const double afterA = 10 + pointsOfFixed(box->lines.metricAt(0)->advance);
        // The space is the second entry, so its mark stands at the origin of 10 pt plus the
        // advance of a.
        EXPECT_DOUBLE_EQ(context.glyphs[0].positions[0], afterA) << "at the space's entry";
        EXPECT_DOUBLE_EQ(context.glyphs[0].positions[1], 30.0);
    }

    // Marks past the line's right edge are not drawn.
    RecordingContext narrow;
    textDrawingState().columnLeft = pt(10);
    // The line's right edge is at 10 + 20 = 30 pt. The space starts at about 10 + 14.7 = 24.7 pt
    // and is kept; the tab at about 10 + 22 = 32 pt is past the edge.
    textDrawingState().lineWidth = pt(20);  // the space at about 14.7 pt from the column, the tab at 22
    drawInvisiblesOfRange(narrow, box.get(), 0, box->lines.itemCount(), pt(10), pt(30), attributes, 0);
    ASSERT_EQ(narrow.glyphs.size(), 1u);
    EXPECT_EQ(narrow.glyphs[0].glyphs.size(), 1u) << "only the space lies inside the line";

    // Entries outside the list are left out.
    RecordingContext outside;
    const int32_t entries[] = {-1, 1, 99};
    // One x, y pair per entry. Only entry 1 exists in the list, so its pair, 20 and 30, is the one
    // used, and that x still lies inside the narrowed line.
    const double at[] = {0, 30, 20, 30, 40, 30};
    drawInvisibleCharacters(outside, box.get(), entries, at, 3, true, 0);
    ASSERT_EQ(outside.glyphs.size(), 1u);
    EXPECT_EQ(outside.glyphs[0].glyphs.size(), 1u);

    // A box of a line shape draws each mark at once.
    RecordingContext line;
    box->shapeCode = 2;
    // Takes back the column and the line width set above, which would otherwise cut off the tab
    // and the return and leave one mark instead of three.
    resetTextDrawingState();
    drawInvisiblesOfRange(line, box.get(), 0, box->lines.itemCount(), pt(10), pt(30), attributes, 0);
    EXPECT_EQ(line.glyphs.size(), 3u);
}

TEST_F(GlyphDrawing, OverflowCrossToPng) {
    GlyphSheet sheet(40, 40);
    TextDrawingView view;
    view.scale = pt(2);
    PortGlyphDrawingContext context(sheet.port(), view);
    // Left, top, right, bottom in points. At a scale of 2 the square from 4 to 16 covers 8 to 32
    // on the sheet.
    const double rect[4] = {4, 4, 16, 16};
    drawOverflowCross(rect, context);
    expectMatchesGlyphReference(sheet.raster(), "glyph_run_overflow.png");

    RecordingContext recorded;
    drawOverflowCross(rect, recorded);
    // Vectors are compared element by element, so the order of the two strokes and the direction
    // of each are part of what is checked.
    EXPECT_EQ(recorded.lines, (std::vector<std::array<double, 4>>{{4, 4, 16, 16}, {16, 4, 4, 16}}))
        << "top-left to bottom-right, then top-right to bottom-left";
}

// ---- The plate test

bool gSeparations = false;
// The query is installed as a plain function pointer, which cannot carry fixture data, so the
// answer is kept in a variable at file level.
bool separationsOn() { return gSeparations; }
// Here 0 means that the item prints on the plate and 1 that it does not. With 1 the decision falls
// to the text's colour.
int32_t gPrintTestAnswer = 0;
int32_t itemPrintTest(ItemObject*, int32_t, int32_t) { return gPrintTestAnswer; }

// Sets up a colour table with one spot and one process colour, and the gold plate as the current
// one. The item's print test is replaced by a fixed answer, so a test varies only plate, colour,
// style and that answer.
class PlateTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        fonts_.emplace(folder_);
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        // Gold separates as a spot colour of its own; teal (flag bit 1) into the process inks.
        gold = add(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}, 0));
        teal = add(modelColour("Teal", kCmykModel, {0xC000, 0, 0x4000, 0}, kColourFlagSpot));
        PlateInfo info{};
        // Checks that the two colours separate as the tests assume. If gold were split into
        // process inks or teal were a spot colour, the expectations would fail far from their
        // cause.
        ASSERT_EQ(colourPlateInfo(table, gold, &info), 1);
        ASSERT_EQ(info.spot, 1);
        ASSERT_EQ(colourPlateInfo(table, teal, &info), 1);
        ASSERT_EQ(info.spot, 0);
        gSeparations = true;
        gPrintTestAnswer = 1;  // the item does not print on the plate by itself
        setOutputSeparationsQuery(separationsOn);
        setItemPlatePrintTest(itemPrintTest);
        // The fields are the plate's colour, the index of its process ink, the plate kind and the
        // colour table. A spot plate has its colour and -1; a process plate has -4 and an ink
        // index, such as 0 for cyan.
        setSeparationPlate({gold, -1, 0, table});
        resetTextDrawingState();
        textDrawingState().currentOutputKind = kOutputPostScript;
        text.blockValue68 = kFixedOne;
    }
    void TearDown() override {
        setOutputSeparationsQuery(nullptr);
        // The plate refers to the colour table, so it is cleared before the table is deleted.
        clearSeparationPlate();
        resetTextDrawingState();
        setAppPreferences(Handle());
        deleteColourTableHolder(&table);
        fonts_.reset();
        ColourTest::TearDown();
    }
    int16_t add(const ColourDefinition& c) {
        // The new id comes back through the pointer; -4 is what the caller gets if nothing is
        // written.
        int16_t id = -4;
        colourListOf(table)->addColourDefinition(c, &id);
        return id;
    }
    // Starts from a fresh drawing state each time, so one answer cannot depend on the colour or
    // style asked about before. The output kind is set after the reset because the reset starts
    // the whole state over. No item is needed, as the installed print test ignores its argument.
    bool prints(int16_t colour, uint16_t style = 0) {
        resetTextDrawingState();
        textDrawingState().currentOutputKind = kOutputPostScript;
        CharacterAttributes a = text;
        a.colourId = colour;
        a.typeStyle = style;
        return textPrintsOnPlate(nullptr, a);
    }

    ColourTable* table = nullptr;
    int16_t gold = 0, teal = 0;
    CharacterAttributes text{};
    TempFolder folder_;
    std::optional<TestFontService> fonts_;
};

TEST_F(PlateTest, TextPrintsOnTheSpotPlateOfItsColour) {
    EXPECT_TRUE(colourPrintsOnPlate(gold));
    EXPECT_FALSE(colourPrintsOnPlate(teal)) << "a process colour is not on a spot plate";
    EXPECT_TRUE(prints(gold));
    EXPECT_FALSE(prints(teal));
    EXPECT_TRUE(prints(teal, kStyleOutline)) << "outlined text prints on every plate";

    setSeparationPlate({-4, 0, 0, table});  // the cyan plate
    // A spot colour has its own plate only: gold has magenta and yellow parts in its definition
    // but does not go to the process plates.
    EXPECT_FALSE(prints(gold));
    EXPECT_TRUE(prints(teal)) << "teal has cyan";
    setSeparationPlate({-4, 3, 0, table});  // the black plate
    EXPECT_FALSE(prints(teal)) << "teal has no black";

    // The black plate is still set and teal has no black, so the text can print only because the
    // item itself does.
    gPrintTestAnswer = 0;
    EXPECT_TRUE(prints(teal)) << "an item that prints on the plate prints its text";
}

TEST_F(PlateTest, ThePreferenceOrTheStyleFieldSkipATest) {
    gPrintTestAnswer = 1;
    // The third field is the plate kind. The plate is still gold's and the item still answers 1,
    // so teal would be refused without the exemption.
    setSeparationPlate({gold, -1, 1, table});
    EXPECT_TRUE(prints(teal, 0x10)) << "plate kind 1 spares the style field 2 the item's print test";

    Handle preferences = HandleNew(kAppPreferencesSize);
    ASSERT_TRUE(preferences);
    (*preferences)[29] = 0x04;
    setAppPreferences(preferences);
    // Gold is refused on its own plate: the colour is no longer asked about, and the item's answer
    // of 1 is all that is left.
    EXPECT_FALSE(prints(gold)) << "with text colours not plate-tested only the item's test counts";
    setAppPreferences(Handle());
    HandleDispose(preferences);
}

// Carries the decision over to drawing: a composed run whose colour is not on the plate makes no
// drawGlyphs call at all, and the same run in the plate's colour makes one.
TEST_F(PlateTest, ComposedRunsOnPostScriptOutputGoToThePlateOfTheirColour) {
    TextBoxItem box;
    // The entries get no glyphs or advances, which is enough here because only the number of calls
    // is checked.
    for (int i = 0; i < 3; ++i) box.lines.appendItem(i, 1);
    RecordingContext context;
    CharacterAttributes a = text;
    a.fontNumber = fontService().fontNumberOfName("DejaVu Sans");
    a.fontSize = pt(12);
    a.blockValue8 = kFixedOne;
    a.colourId = teal;
    drawComposedGlyphRun(context, &box, 0, 3, 0, 0, table, a, 0, nullptr);
    EXPECT_TRUE(context.glyphs.empty()) << "teal is not on the gold plate";
    a.colourId = gold;
    drawComposedGlyphRun(context, &box, 0, 3, 0, 0, table, a, 0, nullptr);
    EXPECT_EQ(context.glyphs.size(), 1u) << "gold is";
}

}  // namespace

// The default rules at 10 points: an underline 0.67 points thick a point below the
// baseline, held to one device pixel each and centred on its offset once thicker than a
// pixel; one strike line of 1 point whose top lies three strike units' third and half its
// width above the baseline.
TEST_F(GlyphDrawing, UnderlinesAndStrikeLinesOfTheDefaultRulesAndTheirPixelLimits) {
    FontCacheEntry* font = entry(10);
    Fixed offset = 0, thickness = 0;
    underlineMeasures(TextRuleSettings{}, font->record().size, &offset, &thickness);
    EXPECT_NEAR(offset / 65536.0, 1.0, 1e-4);
    EXPECT_NEAR(thickness / 65536.0, 2.0 / 3.0, 1e-4);
    struct Case {
        double pixelsPerPoint;
        double top, thickness;
        const char* why;
    };
    // At 4 pixels per point a pixel is 0.25 pt, so the 0.667 pt thickness stands and the bar
    // starts at 100 + 1 - 0.333 = 100.667. At 0.25 pixels per point a pixel is 4 pt, which lifts
    // both offset and thickness to 4 and puts the top at 104. A value of 0 sets no lower limit and
    // must not be divided by.
    const Case cases[] = {
        {1.0, 101.0, 1.0, "at 100 % both are held to a pixel, and the one-pixel bar is not centred"},
        {4.0, 101.0 - 1.0 / 3.0, 2.0 / 3.0, "at 400 % the bar is 2.7 pixels thick, centred a point down"},
        {0.25, 104.0, 4.0, "at 25 % a pixel is 4 points"},
        {0.0, 101.0 - 1.0 / 3.0, 2.0 / 3.0, "without pixels (PostScript) the bar is centred"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const DecorationBar bar = underlineBar(100.0, font, c.pixelsPerPoint);
        EXPECT_NEAR(bar.top, c.top, 1e-3);
        EXPECT_NEAR(bar.thickness, c.thickness, 1e-3);
    }
    // A third of the size less a quarter of it: (10 - 2.5) / 3 = 2.5 pt.
    EXPECT_EQ(strikeUnit(font), (pt(10) - pt(2.5)) / 3);
    DecorationBar bars[2];
    ASSERT_EQ(strikeBars(100.0, font, bars), 1);
    // Half the 1 pt thickness and one strike unit above the baseline at 100: 100 - 0.5 - 2.5 = 97.
    EXPECT_NEAR(bars[0].top, 100.0 - 0.5 - 2.5, 1e-3);
    EXPECT_NEAR(bars[0].thickness, 1.0, 1e-6);

    // A second strike line only from settings that give its position.
    TextRuleSettings rules;
    rules.underlineFlags = 0;
    // The flag makes only the first line's thickness a length in points. The positions, and the
    // thickness of the second line, remain fractions of the strike measure.
    rules.strikeFlags = kStrikeAbsoluteThickness;
    rules.strikePosition = kFixedOne / 3;
    rules.strikeThickness = pt(2);
    rules.strikePosition2 = kFixedOne / 6;
    rules.strikeThickness2 = kFixedOne / 10;
    RuleBand bands[2];
    // With a measure of 7.5 pt and the baseline at 100, the first line is centred 7.5 / 3 = 2.5 pt
    // up and starts at 96.5. The second is centred 7.5 / 6 = 1.25 pt up, is 0.75 pt thick and
    // starts at 98.375.
    ASSERT_EQ(strikeLineBands(rules, pt(7.5), pt(100), bands), 2);
    EXPECT_EQ(bands[0].thickness, pt(2));
    EXPECT_NEAR(bands[0].top / 65536.0, 100.0 - 1.0 - 2.5, 1e-3);
    EXPECT_NEAR(bands[1].thickness / 65536.0, 0.75, 1e-3) << "a tenth of the strike measure";
    EXPECT_NEAR(bands[1].top / 65536.0, 100.0 - 0.375 - 1.25, 1e-3);
    // A position of 0 alone switches the second line off; its thickness is still set.
    rules.strikePosition2 = 0;
    EXPECT_EQ(strikeLineBands(rules, pt(7.5), pt(100), bands), 1);
    // The settings' own underline: absolute offset, thickness a fraction of the size.
    rules.underlineFlags = kRulesAbsoluteUnderline;
    rules.underlineOffset = pt(3);
    rules.underlineThickness = kFixedOne / 4;
    underlineMeasures(rules, pt(10), &offset, &thickness);
    EXPECT_EQ(offset, pt(3));
    EXPECT_EQ(thickness, pt(2.5));
    // The other flag swaps the roles: the offset is now a multiple of the size, 3 × 10 = 30 pt,
    // and the thickness is a length, 0.25 pt.
    rules.underlineFlags = kRulesAbsoluteUnderlineThickness;
    underlineMeasures(rules, pt(10), &offset, &thickness);
    EXPECT_EQ(offset, pt(30));
    EXPECT_EQ(thickness, kFixedOne / 4);
}

// A shadow is the run drawn first at the positions moved by the shadow offset (twentieths
// of a point): grey for plain text, filled in the run's own colour for outlined text.
TEST_F(GlyphDrawing, ShadowsAreDrawnUnderTheRunAtTheShadowOffset) {
    struct Drawn {
        std::vector<double> positions;
        int16_t colourId;
        Fixed shade;
        bool outlined;
    };
    // Replaces the recording of glyph runs so that shade and outline are kept too. The base method
    // is not called, so `glyphs` stays empty and `drawn` holds the calls in order.
    class ShadowRecording : public RecordingContext {
    public:
        void drawGlyphs(const GlyphOutputRun& run) override {
            drawn.push_back({std::vector<double>(run.positions, run.positions + 2 * (run.count + 1)), run.colourId,
                             run.shade, run.outlined});
        }
        std::vector<Drawn> drawn;
    };
    struct Case {
        uint16_t style;
        Fixed across, down;
        double dx, dy;
        bool shadowInRunColour;
        const char* why;
    };
    // The offsets are fixed-point numbers of twentieths, so 20 × kFixedOne moves the shadow by 1
    // pt and 40 × kFixedOne by 2 pt.
    const Case cases[] = {
        {kStyleShadow, 20 * kFixedOne, 20 * kFixedOne, 1.0, 1.0, false, "one point down and right, in grey"},
        {kStyleShadow, 40 * kFixedOne, 0, 2.0, 0.0, false, "forty twentieths across only"},
        {kStyleShadow | kStyleOutline, 20 * kFixedOne, 20 * kFixedOne, 1.0, 1.0, true,
         "outlined text casts a filled shadow of its own colour"},
    };
    // The shadow offset is a global of its own, so the test saves it here and writes it back at
    // the end.
    const Fixed saved[2] = {textShadowOffset[0], textShadowOffset[1]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        textShadowOffset[0] = c.across;
        textShadowOffset[1] = c.down;
        ShadowRecording context;
        CharacterAttributes a = attributes;
        a.typeStyle = c.style;
        a.colourId = 5;
        // Decorations are off, which leaves two calls to expect, the shadow first and the text
        // over it.
        drawText(context, u"ab", 10, 30, a, false, false);
        ASSERT_EQ(context.drawn.size(), 2u);
        const Drawn &shadow = context.drawn[0], &run = context.drawn[1];
        ASSERT_EQ(shadow.positions.size(), run.positions.size());
        // Steps through the pairs, x at the even index and y at the odd one. The end pair is moved
        // as well.
        for (size_t i = 0; i < run.positions.size(); i += 2) {
            EXPECT_DOUBLE_EQ(shadow.positions[i], run.positions[i] + c.dx);
            EXPECT_DOUBLE_EQ(shadow.positions[i + 1], run.positions[i + 1] + c.dy);
        }
        EXPECT_EQ(run.colourId, 5);
        EXPECT_EQ(run.outlined, (c.style & kStyleOutline) != 0);
        EXPECT_FALSE(shadow.outlined);
        EXPECT_EQ(shadow.colourId, c.shadowInRunColour ? 5 : kBlackColourId);
        EXPECT_EQ(shadow.shade, c.shadowInRunColour ? run.shade : kTextShadowShade);
    }
    textShadowOffset[0] = saved[0];
    textShadowOffset[1] = saved[1];
}

// Ten-point underlines and strike lines at 100 % (each held to one pixel) and at 400 %, and
// shadows of plain and outlined text, drawn through the port.
TEST_F(GlyphDrawing, UnderlinesStrikesAndShadowsToPng) {
    GlyphSheet sheet(320, 200);
    TextDrawingView view;
    PortGlyphDrawingContext context(sheet.port(), view);
    CharacterAttributes a = plainAttributes(10);
    a.typeStyle = kStyleUnderline;
    drawText(context, u"__ underlined", 8, 20, a);
    a.typeStyle = kDrawStyleDecoration;
    drawText(context, u"struck through", 8, 40, a);
    a = plainAttributes(24);
    a.typeStyle = kStyleShadow;
    drawText(context, u"Shadow", 8, 75, a);
    a.typeStyle = kStyleShadow | kStyleOutline;
    drawText(context, u"Outline", 120, 75, a);
    // The 10-point underline at 100 %: one pixel row a point below the baseline, under the
    // whole run (the underscores' own bars lie lower).
    auto dark = [&](int32_t x, int32_t y) { return (sheet.raster().rgb(x, y) & 0xFF) < 0x80; };
    int32_t darkInRow = 0;
    // The baseline is at 20, and offset and thickness are both held to one pixel, so the bar fills
    // row 21 alone. The columns from 40 to 69 lie beyond the two underscores at the start of the
    // text, whose own ink would darken other rows.
    for (int32_t x = 40; x < 70; ++x) darkInRow += dark(x, 21);
    EXPECT_EQ(darkInRow, 30) << "the bar covers row 21 from edge to edge";
    int32_t darkBelow = 0;
    for (int32_t x = 40; x < 70; ++x) darkBelow += dark(x, 22);
    EXPECT_EQ(darkBelow, 0) << "and only that row";

    TextDrawingView zoomed;
    zoomed.scale = 4 * kFixedOne;
    // Draws on the same sheet at four times the scale, so the point (2, 45) comes to pixel (8,
    // 180), below the lines drawn at 100 %. One reference image covers both scales.
    PortGlyphDrawingContext large(sheet.port(), zoomed, 0, 0);
    a = plainAttributes(10);
    a.typeStyle = uint16_t(kStyleUnderline) | uint16_t(kDrawStyleDecoration);
    drawText(large, u"400 %", 2, 45, a);
    expectMatchesGlyphReference(sheet.raster(), "glyph_run_rules_and_shadows.png");
}
