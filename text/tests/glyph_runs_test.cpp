#include "text/drawing/glyph_runs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/tests/test_fonts.h"
#include "items/text_box_item.h"
#include "text/composition/composition_context.h"
#include "text/tests/glyph_sheet.h"

namespace {

// A text box whose list holds the glyph entries of a text in DejaVu Sans, measured by the
// font's own advances, and a sheet to draw it on.
class GlyphRunTest : public FontServiceTest {
protected:
    void SetUp() override {
        FontServiceTest::SetUp();
        resetTextDrawingState();
        attributes_ = {};
        attributes_.fontNumber = font("DejaVu Sans");
        attributes_.fontSize = 24 * kFixedOne;
        attributes_.blockValue8 = kFixedOne;
        attributes_.blockValue64 = kFixedOne;
        attributes_.blockValue68 = kFixedOne;
        attributes_.colourId = 0;
        ASSERT_GT(attributes_.fontNumber, 0);
    }
    void TearDown() override {
        resetTextDrawingState();
        FontServiceTest::TearDown();
    }

    // Entries of the text at story positions from 0, glyphs and advances of the font.
    void composeEntries(const std::u16string& text) {
        FontStyleRecord record(attributes_.fontNumber, 0);
        record.size = attributes_.fontSize;
        FontEntryHolder holder(record);
        ASSERT_NE(holder.entry(), nullptr);
        box_.lines.clearGlyphs();
        for (size_t i = 0; i < text.size(); ++i) {
            const int32_t at = box_.lines.appendItem(int32_t(i), 1);
            const uint16_t glyph = holder.entry()->glyphOfCharacter(text[i]);
            box_.lines.setGlyphId(at, glyph);
            box_.lines.metricAt(at)->advance = holder.entry()->glyphWidth(glyph);
        }
    }

    TextDrawingView view_{};
    CharacterAttributes attributes_{};
    TextBoxItem box_;
};

TEST_F(GlyphRunTest, ComposedRunPositionsFollowTheEntriesAdvances) {
    composeEntries(u"AVA");
    box_.lines.metricAt(1)->offset = -3 * kFixedOne;  // raised by 3 pt
    LineListView view;
    itemLineListView(&box_, &view);
    std::vector<uint16_t> glyphs;
    std::vector<double> positions;
    DrawPosition start;
    const DrawPosition end = glyphRunPositions(view, 0, 3, &glyphs, &positions, 10.0f, 50.0f, &start);
    ASSERT_EQ(glyphs.size(), 3u);
    ASSERT_EQ(positions.size(), 8u);
    const double a0 = pointsOfFixed(box_.lines.metricAt(0)->advance);
    const double a1 = pointsOfFixed(box_.lines.metricAt(1)->advance);
    const double a2 = pointsOfFixed(box_.lines.metricAt(2)->advance);
    EXPECT_EQ(glyphs[0], box_.lines.glyphId(0));
    EXPECT_DOUBLE_EQ(positions[0], 0.0);
    EXPECT_DOUBLE_EQ(positions[2], a0);
    EXPECT_DOUBLE_EQ(positions[3], -3.0);
    EXPECT_DOUBLE_EQ(positions[6], a0 + a1 + a2);
    EXPECT_EQ(start, (DrawPosition{50 * kFixedOne, 10 * kFixedOne}));
    EXPECT_EQ(end.x, 10 * kFixedOne + fixedOfPoints(a0 + a1 + a2));
}

TEST_F(GlyphRunTest, ComposedRunIsDrawnToThePort) {
    composeEntries(u"Galley glyphs");
    GlyphSheet sheet(220, 48);
    PortGlyphDrawingContext context(sheet.port(), view_);
    drawComposedGlyphRun(context, &box_, 0, box_.lines.itemCount(), 8 * kFixedOne, 34 * kFixedOne, nullptr,
                         attributes_, 0, nullptr);
    expectMatchesGlyphReference(sheet.raster(), "glyph_run_composed.png");
}

}  // namespace
