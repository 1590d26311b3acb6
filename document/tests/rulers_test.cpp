// Ruler tick spacing by unit and zoom, and rulers drawn into a raster (written to
// rulers.png in the test's temporary folder to look at).
#include "document/rulers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document_record.h"
#include "document/new_layout_defaults.h"
#include "document/tests/scoped_layout_defaults.h"
#include "document/layout_view.h"
#include "toolbox/drawing_port.h"
#include "toolbox/raster.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/temp_file.h"

namespace {

constexpr Fixed fx(double v) { return static_cast<Fixed>(v * 65536.0 + 0.5); }

class RulerTest : public ::testing::Test {
protected:
    void TearDown() override {
        preferenceRulerUnit = 0;
    }
    void units(uint8_t horizontal, uint8_t vertical) {
        setDefaultsByte(kDefaultsHorizontalUnit, horizontal);
        setDefaultsByte(kDefaultsVerticalUnit, vertical);
    }
    ScopedLayoutDefaults defaults_;
};

TEST_F(RulerTest, TickSpacingFollowsUnitAndZoom) {
    struct Case {
        const char* why;
        uint8_t unit;
        int32_t axis;
        double scale;
        double major, label;
        int16_t subdivisions;
    };
    const Case cases[] = {
        {"inches at 100%: 72 pixels, 16 ticks", 0, 0, 1.0, 72, 1, 16},
        {"inches at 25%: doubled until a label fits", 0, 0, 0.25, 36, 2, 8},
        {"inches at the threshold: halved", 0, 0, 2.5, 90, 0.5, 16},
        {"just below the threshold: not halved", 0, 0, 2.49, 179.28, 1, 16},
        {"unit 2 is points across", 2, 0, 1.0, 72, 72, 12},
        {"unit 2 is inches down", 2, 1, 1.0, 72, 1, 16},
        {"unit 8 is millimetres across", 8, 0, 1.0, 56.693, 20, 10},
        {"unit 8 is points down", 8, 1, 1.0, 72, 72, 12},
        {"zoomed subdivisions of 0 give 10", 10, 0, 3.0, 108, 0.5, 10},
        {"pixels halve only from 4.0", 11, 0, 3.0, 216, 72, 9},
        {"pixels at 4.0", 11, 0, 4.0, 144, 36, 9},
        {"millimetres at 50%: doubled twice", 5, 0, 0.5, 56.693, 40, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        units(c.unit, c.unit);
        RulerTickSpec s;
        rulerTickSpacing(nullptr, c.axis, fx(c.scale), &s);
        EXPECT_NEAR(s.major / 65536.0, c.major, 0.01);
        EXPECT_NEAR(s.labelIncrement / 65536.0, c.label, 1e-6);
        EXPECT_EQ(s.subdivisions, c.subdivisions);
        EXPECT_EQ(s.minor, s.major / s.subdivisions);
        ASSERT_NE(s.pattern, nullptr);
        EXPECT_EQ(s.pattern[0], 0) << "the major tick runs the whole thickness";
    }
    // The preference unit on axis 2, and the unit factors of points.
    preferenceRulerUnit = 3;
    setDefaultsLong(kDefaultsUnitFactorA, fx(2.0));
    RulerTickSpec s;
    rulerTickSpacing(nullptr, 2, fx(1.0), &s);
    EXPECT_EQ(s.major, fx(144));
    EXPECT_EQ(rulerLabel(fx(0.5)), "0.5");
    EXPECT_EQ(rulerLabel(-(36 << 16)), "36");
    EXPECT_EQ(rulerLabel(-(3 << 15)), "1.5");
    EXPECT_EQ(rulerLabel(fx(12)), "12");
}

TEST_F(RulerTest, AZeroPointBeyondTheFixedRangePutsTheTicksWhereItLies) {
    // A zero point far to the right at a large zoom: the reference pixel plus the zero
    // point's offset lies beyond 16.16, and the ticks still count back from it.
    constexpr int16_t kWidth = 640, kLeft = 40;
    MemoryCanvas canvas(kWidth, kRulerThickness);
    SysRect all{0, 0, kWidth, kRulerThickness};
    FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
    DrawingPort* port = PortNew(canvas.dc);
    PortSetCurrent(port);
    PortSetForeColor(ColorRefOf(0, 0, 0));
    units(0, 0);
    RulerTickSpec s;
    rulerTickSpacing(nullptr, 0, fx(1.0), &s);
    const Fixed offset = INT32_MAX - 0x4000;
    drawHorizontalRulerTicks(s, IntRect{kLeft, 0, kWidth, kRulerThickness}, kLeft, offset);
    PortSetCurrent(nullptr);
    PortDispose(port);
    const Raster& raster = canvas.raster();
    std::vector<int> majors, want;
    for (int x = kLeft; x < kWidth; ++x)
        if ((raster.rgb(x, 1) & 0xFF) < 0x80) majors.push_back(x);
    int64_t p = (int64_t{kLeft} << 16) + offset + 0x8000;
    while ((p >> 16) >= kLeft) p -= s.major;
    for (p += s.major; (p >> 16) < kWidth; p += s.major) want.push_back(static_cast<int>(p >> 16));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(majors, want);
}

// A segment that ends a few pixels before a major tick shows nothing of that tick's
// label: the label stands above (down the page) or left of (across) its tick, inside the
// segment, for a tick the segment does not show. The tick just inside keeps its label.
TEST_F(RulerTest, ATickPastTheSegmentsEndIsNotLabelled) {
    constexpr int16_t kLong = 200;
    units(0, 0);
    RulerTickSpec s;
    rulerTickSpacing(nullptr, 0, fx(1.0), &s);
    const int32_t major = s.major >> 16;
    ASSERT_GT(major, 30);
    struct Case {
        bool vertical;
        int16_t end;  // the segment's end: 3 pixels before the second major tick, or just past it
        bool labelled;
    };
    const int16_t second = static_cast<int16_t>(((0x8000 + 2 * int64_t{s.major}) >> 16));
    const Case cases[] = {{false, static_cast<int16_t>(second - 3), false}, {true, static_cast<int16_t>(second - 3), false},
                          {false, static_cast<int16_t>(second + 1), true},  {true, static_cast<int16_t>(second + 1), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vertical ? "down" : "across") + " to " + std::to_string(c.end));
        MemoryCanvas canvas(c.vertical ? kRulerThickness : kLong, c.vertical ? kLong : kRulerThickness);
        SysRect all{0, 0, canvas.raster().width(), canvas.raster().height()};
        FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
        DrawingPort* port = PortNew(canvas.dc);
        PortSetCurrent(port);
        PortSetForeColor(ColorRefOf(0, 0, 0));
        if (c.vertical) drawVerticalRulerTicks(s, IntRect{0, 0, kRulerThickness, c.end}, 0, 0);
        else drawHorizontalRulerTicks(s, IntRect{0, 0, c.end, kRulerThickness}, 0, 0);
        PortSetCurrent(nullptr);
        PortDispose(port);
        // Ink in the label's band: the 12 pixels before the second major tick, off the
        // tick lines' own column or row (labels stand in the ruler's outer part, above or
        // left of the half ticks, which start at 8/15).
        int ink = 0;
        for (int along = second - 12; along < std::min<int>(second, c.end); ++along)
            for (int across = 2; across < 7; ++across) {
                const int x = c.vertical ? across : along, y = c.vertical ? along : across;
                if ((canvas.raster().rgb(x, y) & 0xFF) < 0x80) ++ink;
            }
        if (c.labelled) EXPECT_GT(ink, 0);
        else EXPECT_EQ(ink, 0);
    }
}

// A label across ends one fifteenth of the ruler left of its tick: its pixels are those of
// its text drawn alone with its right edge (the pen's end) at p - 1, not a pixel further left.
TEST_F(RulerTest, ALabelAcrossEndsOneFifteenthLeftOfItsTick) {
    units(0, 0);
    RulerTickSpec s;
    rulerTickSpacing(nullptr, 0, fx(1.0), &s);
    constexpr int16_t kLong = 200;
    const int p = static_cast<int>((0x8000 + int64_t{s.major}) >> 16);
    ASSERT_LT(p, kLong);
    const auto draw = [&](bool ruler) {
        auto canvas = std::make_unique<MemoryCanvas>(kLong, kRulerThickness);
        SysRect all{0, 0, kLong, kRulerThickness};
        FillRect(canvas->dc, &all, GetStockObject(kWhiteBrush));
        DrawingPort* port = PortNew(canvas->dc);
        PortSetCurrent(port);
        PortSetForeColor(ColorRefOf(0, 0, 0));
        if (ruler) {
            drawHorizontalRulerTicks(s, IntRect{0, 0, kLong, kRulerThickness}, 0, 0);
        } else {
            // The label font as the ruler sets it without a font service.
            PortSetTextFont(0);
            PortSetTextFace(nullptr);
            PortSetTextSizeExact(0xA8000);
            const std::string text = rulerLabel(s.labelIncrement);
            const int32_t w = textWidthInPort(text);
            PenMoveTo(static_cast<int16_t>(p - kRulerThickness / 15 - w), static_cast<int16_t>(kRulerThickness * 2 / 3));
            PortDrawText(text.c_str(), static_cast<int16_t>(text.size()));
        }
        PortSetCurrent(nullptr);
        PortDispose(port);
        return canvas;
    };
    const auto ruler = draw(true), alone = draw(false);
    // The rows above the half ticks (8/15) hold only the label and the major ticks.
    int ink = 0;
    for (int y = 1; y < 8; ++y)
        for (int x = p - 24; x < p; ++x) {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            EXPECT_EQ(ruler->raster().rgb(x, y), alone->raster().rgb(x, y));
            if ((alone->raster().rgb(x, y) & 0xFF) < 0x80) ++ink;
        }
    EXPECT_GT(ink, 0) << "the label was drawn";
}

TEST_F(RulerTest, RulersAreDrawnWithTheirTicksWhereTheSpacingPutsThem) {
    struct Row {
        uint8_t unit;
        double scale;
    };
    const Row rows[] = {{0, 1.0}, {0, 0.5}, {0, 2.5}, {2, 1.0}, {5, 1.0}, {5, 3.0}, {11, 1.0}, {10, 4.0}};
    constexpr int16_t kWidth = 640, kLeft = 40, kRowHeight = 20;
    const int16_t height = static_cast<int16_t>(kRowHeight * std::size(rows) + 10);
    MemoryCanvas canvas(kWidth + 60, height);
    SysRect all{0, 0, kWidth + 60, height};
    FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
    DrawingPort* port = PortNew(canvas.dc);
    PortSetCurrent(port);
    PortSetForeColor(ColorRefOf(0, 0, 0));
    std::vector<RulerTickSpec> spacings;
    for (size_t i = 0; i < std::size(rows); ++i) {
        units(rows[i].unit, rows[i].unit);
        RulerTickSpec s;
        rulerTickSpacing(nullptr, 0, fx(rows[i].scale), &s);
        const auto top = static_cast<int16_t>(kRowHeight * i);
        drawHorizontalRulerTicks(s, IntRect{kLeft, top, kWidth, static_cast<int16_t>(top + kRulerThickness)}, kLeft, 0);
        spacings.push_back(s);
    }
    // A vertical ruler in inches beside them.
    units(0, 0);
    RulerTickSpec down;
    rulerTickSpacing(nullptr, 1, fx(0.5), &down);
    drawVerticalRulerTicks(down, IntRect{kWidth + 30, 0, static_cast<int16_t>(kWidth + 30 + kRulerThickness), height}, 0, 0);
    // The labels' font (the ruler font at 10.5 points) is the segment's alone.
    EXPECT_EQ(port->textSize, 12);
    EXPECT_EQ(port->textSizeExact, 0);
    EXPECT_EQ(port->textFace[0], 0);
    EXPECT_EQ(port->textFont, 0);
    PortSetCurrent(nullptr);
    PortDispose(port);

    const Raster& raster = canvas.raster();
    EXPECT_EQ(RasterWritePng(raster, (tempPath("rulers.png")).c_str()), 0);
    auto dark = [&](int x, int y) { return (raster.rgb(x, y) & 0xFF) < 0x80; };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const RulerTickSpec& s = spacings[i];
        const int top = kRowHeight * static_cast<int>(i);
        // Row top + 1 is crossed only by the major ticks; the bottom tick row by every tick.
        std::vector<int> majors, ticks, wantMajors, wantTicks;
        for (int x = kLeft; x < kWidth; ++x) {
            if (dark(x, top + 1)) majors.push_back(x);
            if (dark(x, top + kRulerThickness - 3)) ticks.push_back(x);
        }
        for (Fixed p = (kLeft << 16) + 0x8000; (p >> 16) < kWidth; p += s.major) {
            wantMajors.push_back(p >> 16);
            Fixed t = p;
            for (int k = 0; k < s.subdivisions && (t >> 16) < kWidth; ++k, t += s.minor) wantTicks.push_back(t >> 16);
        }
        EXPECT_EQ(majors, wantMajors);
        wantTicks.erase(std::unique(wantTicks.begin(), wantTicks.end()), wantTicks.end());
        EXPECT_EQ(ticks, wantTicks);
    }
}

}  // namespace
