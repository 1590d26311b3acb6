// A text box through the kind-1 output device: its item comments, its composed lines
// between the text prologue and epilogue in column order, and a box of an incomplete story
// that writes its parts but no lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "colour/colour_space_stack.h"
#include "document/layout_view.h"
#include "items/render_devices.h"
#include "items/text_box_columns.h"
#include "text/tests/text_line_fixture.h"
#include "toolbox/render_canvas.h"

namespace {

class OutputTextBoxLines : public TextLineFixture {
protected:
    // The story's text in colour 1 at full shade and opacity, so that its glyphs are drawn.
    void inkText() {
        const int32_t n = story->characterCount();
        ASSERT_EQ(story->applyCharacterAttribute(0, n, kCharacterColour, 1, nullptr, 0), 0);
        ASSERT_EQ(story->applyCharacterAttribute(0, n, 7, kFixedOne, nullptr, 0), 0);
        ASSERT_EQ(story->applyCharacterAttribute(0, n, 25, kFixedOne, nullptr, 0), 0);
    }
    // The box drawn through a kind-1 device with item comments asked for; its calls.
    std::vector<std::string> drawThroughOutput() {
        OutputSurface output;
        LayoutView view(-1);
        LayoutView* viewPointer = &view;
        OutputSetup setup;
        setup.secondWord = 0x0004;  // item comments
        pushOutputSetup(&setup);
        RenderDevice* device = newRenderDeviceForPort(&output, &viewPointer);
        EXPECT_NE(dynamic_cast<Kind1RenderDevice*>(device), nullptr);
        {
            DrawingTargetScope target(kDrawPostScript);
            if (device) drawItemOnDevice(box.get(), *device);
        }
        deleteRenderDevice(&device);
        popOutputSetup(&setup);
        return output.calls;
    }
    static std::vector<std::string> only(const std::vector<std::string>& calls, const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    static size_t indexOf(const std::vector<std::string>& calls, const std::string& prefix) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].compare(0, prefix.size(), prefix) == 0) return i;
        return calls.size();
    }
};

TEST_F(OutputTextBoxLines, LinesGoBetweenPrologueAndEpilogueColumnByColumn) {
    makeBox(u"First column text\rSecond column\r", 10, 20, 200, 100);
    box->columnCount = 2;
    inkText();
    const int32_t a = addLine(0, 18, 4);
    // A paragraph's rule below that lies above the line it follows is written first.
    const int32_t rule = addRuleLine(1, 2, 0, 90, 1);
    box->lines.lineAt(rule)->endsParagraph = true;
    addEndLine(lineKindColumnEnd, 18, 30);
    const int32_t b = addLine(18, 32, 4, 110, 200);  // in the second column
    const int32_t end = addEndLine(lineKindStoryEnd, 32, 30);
    const std::vector<std::string> calls = drawThroughOutput();
    std::string all;
    for (const std::string& c : calls) all += c + "\n";

    // The comment of a text box: its bounds, code 1; the empty comment closes the item.
    const std::vector<std::string> comments = only(calls, "item comment");
    ASSERT_EQ(comments.size(), 2u) << all;
    EXPECT_EQ(comments[0], "item comment 10.000 20.000 210.000 120.000 1") << all;
    EXPECT_EQ(comments[1], "item comment 0") << all;
    EXPECT_LT(indexOf(calls, "item comment 10"), indexOf(calls, "text prologue"));
    EXPECT_GT(indexOf(calls, "item comment 0"), indexOf(calls, "text box end"));
    const size_t prologue = indexOf(calls, "text prologue"), epilogue = indexOf(calls, "text epilogue");
    ASSERT_LT(prologue, epilogue) << all;
    EXPECT_LT(epilogue, indexOf(calls, "text box end")) << all;
    const std::vector<std::string> lines = only(calls, "text line");
    // The rule below the first line is written before it (it lies higher), the column end
    // is not written, the line after it is, in the second column, and then the story's end.
    const std::vector<std::string> want{"text line " + std::to_string(rule), "text line " + std::to_string(a),
                                        "text line " + std::to_string(b), "text line " + std::to_string(end)};
    EXPECT_EQ(lines, want) << all;
    // Every glyph run lies between the prologue and the epilogue; the second column's run
    // starts a column pitch to the right of the first's.
    std::vector<double> xs;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("glyphs", 0) == 0) {
            EXPECT_GT(i, prologue);
            EXPECT_LT(i, epilogue);
            int n = 0;
            double x = 0, y = 0;
            ASSERT_EQ(std::sscanf(calls[i].c_str(), "glyphs %d %lf %lf", &n, &x, &y), 3);
            EXPECT_GT(n, 0);
            xs.push_back(x);
        }
    ASSERT_GE(xs.size(), 2u) << all;
    EXPECT_GT(xs.back(), xs.front() + 90) << all;
}

TEST_F(OutputTextBoxLines, AnIncompleteStoryWritesNoLinesButTheBoxsOtherParts) {
    struct Case {
        LineStatus last;
        bool incomplete;
        bool linesWritten;
    };
    for (const Case c : {Case{lineKindStoryEnd, false, true}, Case{lineKindStoryEnd, true, false},
                         Case{lineKindOverflow, true, true}}) {
        SCOPED_TRACE(std::to_string(c.last) + (c.incomplete ? " incomplete" : " complete"));
        if (box) tables->swapItemLink(box.get(), StoryRef());
        makeBox(u"Some text\r", 10, 20, 200, 100);
        addLine(0, 10, 4);
        addEndLine(c.last, 10, 30);
        box->lines.compositionIncomplete = c.incomplete;
        const std::vector<std::string> calls = drawThroughOutput();
        EXPECT_EQ(!only(calls, "text line").empty(), c.linesWritten);
        EXPECT_EQ(indexOf(calls, "text prologue") < calls.size(), c.linesWritten);
        // The comments and the closing call are written either way.
        EXPECT_EQ(only(calls, "item comment").size(), 2u);
        EXPECT_EQ(only(calls, "text box end").size(), 1u);
    }
}

// The prologue of a box's lines says where its text frame lies on the page, so that a
// reader places the runs of a turned box, or of text at an angle of its own, as the canvas
// devices draw them.
TEST_F(OutputTextBoxLines, ThePrologueCarriesTheTextOnPageMatrix) {
    struct Case {
        double rotation, textAngle, textSkew;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, "unturned: the identity"},
        {30, 0, 0, "turned"},
        {0, 20, 0, "a text angle of its own"},
        {0, 0, 15, "a text skew of its own"},
        {90, 10, 5, "turned, at an angle and skewed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (box) tables->swapItemLink(box.get(), StoryRef());
        makeBox(u"Some text\r", 10, 20, 200, 100);
        inkText();
        addLine(0, 10, 4);
        addEndLine(lineKindStoryEnd, 10, 30);
        box->rotation = Fixed(c.rotation * 65536);
        box->textAngle = Fixed(c.textAngle * 65536);
        box->field24Value = Fixed(c.textSkew * 65536);
        const std::vector<std::string> prologues = only(drawThroughOutput(), "text prologue");
        ASSERT_EQ(prologues.size(), 1u);
        int id = 0;
        double v[6] = {};
        ASSERT_EQ(std::sscanf(prologues[0].c_str(), "text prologue %d %lf %lf %lf %lf %lf %lf", &id, &v[0], &v[1], &v[2],
                              &v[3], &v[4], &v[5]),
                  7)
            << prologues[0];
        FixedMatrix m;
        textOnPageMatrix(box.get(), &m);
        const double want[6] = {m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0, m.tx / 65536.0, m.ty / 65536.0};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(v[k], want[k], 1e-3) << k;
        if (c.rotation == 0 && c.textAngle == 0 && c.textSkew == 0) {
            EXPECT_EQ(v[0], 1);
            EXPECT_EQ(v[3], 1);
            EXPECT_EQ(v[1], 0);
            EXPECT_EQ(v[4], 0);
        }
    }
    box->rotation = box->textAngle = box->field24Value = 0;
}

}  // namespace
