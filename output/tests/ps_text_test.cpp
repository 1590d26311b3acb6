// Text on PostScript pages: the text state's moves, font selections and run kinds; the
// font names, embedding bits and sfnts pieces of downloaded fonts; and a text box printed
// with its face downloaded once, cut to its glyphs, which Ghostscript renders where the
// screen's drawing puts the same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include "colour/colour_curves.h"
#include "colour/colour_model.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "document/layout_view.h"
#include "fonts/font_style_record.h"
#include "geometry/shape_handle.h"
#include "items/item_object.h"
#include "items/render_devices.h"
#include "items/text_box_columns.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "output/tests/ps_stream_capture.h"
#include "output/ink_usage.h"
#include "output/print_settings.h"
#include "output/ps_colour.h"
#include "output/ps_draw_procs.h"
#include "output/font_download_table.h"
#include "output/ps_job_fonts.h"
#include "output/ps_render_device.h"
#include "output/output_error.h"
#include "output/ps_stream.h"
#include "output/ps_text_state.h"
#include "output/tests/ghostscript_run.h"
#include "resources/tests/program_resources.h"
#include "text/drawing/glyph_runs.h"
#include "text/drawing/text_box_lines.h"
#include "text/stories/story_attributes.h"
#include "text/tests/text_line_fixture.h"
#include "toolbox/font_registry.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/text_string.h"

namespace {

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

using PsTextStateTest = PsStreamCapture;

TEST_F(PsTextStateTest, FontsAndBaselinesAreWrittenOnlyWhenTheyChange) {
    PsTextState state;
    // A font name goes as a string literal, its backslash escaped.
    state.defineFont(1, psFontNameOf("A\\B"), 12 * kFixedOne, 12 * kFixedOne);
    EXPECT_EQ(take(), "1 (A\\\\B) 12.000 12.000 gFontDef\n");
    state.selectFont(3, 10 * kFixedOne, 20 * kFixedOne);
    EXPECT_EQ(take(), "3 10.0000 20.0000 gFontSel\n");
    // The same font on the same baseline: x alone; on another baseline: the pair.
    state.selectFont(3, 40 * kFixedOne, 20 * kFixedOne);
    EXPECT_EQ(take(), "40.0000 gTextX ");
    state.selectFont(3, 40 * kFixedOne, 34 * kFixedOne + kFixedOne / 2);
    EXPECT_EQ(take(), "40.0000 34.5000 gTextXY ");
    state.selectFont(4, 0, 34 * kFixedOne + kFixedOne / 2);
    EXPECT_EQ(take(), "4 0 34.5000 gFontSel\n");
    // Run types 1 and 2 place their glyphs themselves.
    state.moveTo(kFixedOne, kFixedOne, 1);
    state.moveTo(kFixedOne, kFixedOne, 2);
    EXPECT_EQ(take(), "");
    // A transformation forgets the font and the baseline.
    const double matrix[6] = {0, 1, -1, 0, 100, 200};
    state.writeTransform(matrix);
    EXPECT_EQ(state.currentFont(), -1);
    state.selectFont(4, 0, 34 * kFixedOne + kFixedOne / 2);
    state.endTransform();
    EXPECT_EQ(take(), "0 1.0000 -1.0000 0 100.0000 200.0000 gTextMatrix\n4 0 34.5000 gFontSel\ngrestore\n");
    state.defineFont(2, "Dejavu (x)", 12 * kFixedOne, 9 * kFixedOne);
    EXPECT_EQ(take(), "2 (Dejavu \\(x\\)) 12.000 9.000 gFontDef\n");
}

TEST_F(PsTextStateTest, RunKindsAndTheirShowProcedures) {
    struct Case {
        uint32_t style;
        int32_t type, a, b, kind;
        const char* end;
    } cases[] = {
        {0, 3, 5, 5, 3, "xyshow\n"},        // positioned glyphs
        {0x10, 3, 5, 5, 4, "gShowEffect\n"},  // spacing mode 2, several glyphs
        {0x10, 0, 1, 1, 5, "gShowEffectOne\n"},  // spacing mode 2, one glyph
        {0x18, 0, 1, 1, 0, "show\n"},        // bits 3-4 equal 3: not mode 2
        {0, 0, 5, 4, 0, "show\n"},           // fewer positions than glyphs
        {0, 1, 1, 1, 1, "gShowLetters\n"},
        {0, 2, 1, 1, 2, "gShowWords\n"},
        {0, 7, 5, 5, 0, "show\n"},
    };
    PsTextState state;
    for (const Case& c : cases) {
        const int32_t kind = PsTextState::runKind(c.style, c.type, c.a, c.b);
        EXPECT_EQ(kind, c.kind) << c.style << " " << c.type;
        state.writeRunEnd(kind);
        EXPECT_EQ(take(), c.end);
    }
    // Each glyph's displacement to the next; the last moves nowhere.
    const double positions[] = {10, 20, 17.5, 20, 30, 21, 40, 21};
    state.writeGlyphOffsets(positions, 3, 1, 1);
    EXPECT_EQ(take(), "\n[7.5000 0 12.5000 1.0000 0 0 ]\n");
    const uint16_t glyphs[] = {0x2B, 0xFFFF, 0};
    state.writeHexGlyphs(glyphs, 3);
    EXPECT_EQ(take(), "<002BFFFF0000>");
    // A glyph run: the font chosen at its first glyph (moved), the glyphs, their offsets
    // when there are several; the same font again writes only the move; no glyphs, nothing.
    state.writeGlyphRun(2, glyphs, 3, positions, 1, 2);
    EXPECT_EQ(take(), "2 11.0000 22.0000 gFontSel\n<002BFFFF0000>\n[7.5000 0 12.5000 1.0000 0 0 ]\nxyshow\n");
    state.writeGlyphRun(2, glyphs, 1, positions + 4, 0, 0);
    EXPECT_EQ(take(), "30.0000 21.0000 gTextXY <002B>show\n");
    state.writeGlyphRun(2, glyphs, 0, positions, 0, 0);
    EXPECT_EQ(take(), "");
}

TEST_F(PsTextStateTest, TheTextColourIsWrittenWhenItChangesOrWasOverwritten) {
    PsTextState state;
    const uint16_t red[3] = {65535, 0, 0}, grey[3] = {32768, 32768, 32768};
    EXPECT_TRUE(state.setTextColour(red, true));
    EXPECT_EQ(take(), "1.000 0 0 gRgb\n");
    EXPECT_FALSE(state.setTextColour(red, true));
    EXPECT_TRUE(state.setTextColour(red, false));  // other drawing set a colour since
    EXPECT_TRUE(state.setTextColour(grey, true));
    EXPECT_EQ(take(), "1.000 0 0 gRgb\n.500 gGrey\n");
}

TEST(PsFontNames, BlanksAndDelimitersBecomeDashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"DejaVuSans", "DejaVuSans"}, {"Times New Roman  ", "Times-New-Roman"}, {"A(b)/c%d", "A-b--c-d"},
        {"", "GalleyFont"}, {"   ", "GalleyFont"}, {"Caf\xC3\xA9", "Caf--"}, {"A\\B\tC", "A\\B-C"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(psFontNameOf(name), expected) << name;
    EXPECT_EQ(psFontNameOf(std::string(300, 'x')).size(), 100u);
}

TEST(PsFontNames, RestrictedLicenceFontsAreNotEmbedded) {
    auto os2 = [](uint16_t fsType) {
        std::vector<uint8_t> t(78, 0);
        t[8] = uint8_t(fsType >> 8), t[9] = uint8_t(fsType);
        return t;
    };
    const struct {
        uint16_t bits;
        bool embedded, subset;
    } cases[] = {
        {0x0000, true, true},    // installable
        {0x0002, false, true},   // restricted
        {0x0004, true, true},    // preview and print
        {0x0008, true, true},    // editable
        {0x0003, false, true},   // restricted with the reserved bit
        {0x0006, true, true},    // restricted and preview and print: the less restrictive holds
        {0x000A, true, true},    // restricted and editable
        {0x0302, false, false},  // restricted, no subsetting, bitmaps only
        {0x0204, false, true},   // bitmaps only: no outlines may be sent
        {0x0104, true, false},   // no subsetting: the face goes whole
        {0xFCF0, true, true},    // bits that say nothing of embedding
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fontCanBeEmbedded(os2(c.bits)), c.embedded) << c.bits;
        EXPECT_EQ(fontMayBeSubset(os2(c.bits)), c.subset) << c.bits;
    }
    EXPECT_TRUE(fontMayBeSubset({}));
    EXPECT_TRUE(fontCanBeEmbedded({}));             // no OS/2 table
}

TEST(PsFontNames, SfntsPiecesBreakAtTablesAndStayUnderTheStringLimit) {
    // A directory of three tables: a small one, one of 150,000 bytes, a small one.
    std::vector<uint8_t> font(12 + 3 * 16, 0);
    font[4] = 0, font[5] = 3;
    auto table = [&](int i, uint32_t offset, uint32_t length) {
        uint8_t* e = font.data() + 12 + i * 16;
        for (int k = 0; k < 4; ++k) e[8 + k] = uint8_t(offset >> (24 - 8 * k)), e[12 + k] = uint8_t(length >> (24 - 8 * k));
    };
    table(0, 60, 100);
    table(1, 160, 150000);
    table(2, 150160, 40);
    font.resize(150200);
    const auto pieces = sfntsPieces(font);
    size_t next = 0;
    for (const auto& [start, length] : pieces) {
        EXPECT_EQ(start, next);
        EXPECT_LE(length, 65534u);
        EXPECT_EQ(length % 2, 0u);
        next = start + length;
    }
    EXPECT_EQ(next, font.size());
    // The header and the first table share a piece; the big table starts its own.
    ASSERT_GE(pieces.size(), 4u);
    EXPECT_EQ(pieces[1].first, 160u);
    // A directory that claims tables past the file breaks nowhere outside it.
    std::vector<uint8_t> damaged(font.begin(), font.begin() + 100);
    size_t covered = 0;
    for (const auto& piece : sfntsPieces(damaged)) covered += piece.second;
    EXPECT_EQ(covered, damaged.size());
    EXPECT_TRUE(sfntsPieces({}).empty());
}

// An sfnt of the given tables (tag, length), laid out one after another after the directory.
std::vector<uint8_t> sfntOf(const std::vector<std::pair<const char*, uint32_t>>& tables) {
    std::vector<uint8_t> font(12 + tables.size() * 16, 0);
    font[5] = uint8_t(tables.size());
    uint32_t offset = uint32_t(font.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        uint8_t* e = font.data() + 12 + i * 16;
        std::memcpy(e, tables[i].first, 4);
        for (int k = 0; k < 4; ++k)
            e[8 + k] = uint8_t(offset >> (24 - 8 * k)), e[12 + k] = uint8_t(tables[i].second >> (24 - 8 * k));
        offset += (tables[i].second + 3) & ~3u;
    }
    font.resize(offset);
    return font;
}
size_t tableStart(const std::vector<uint8_t>& font, int i) {
    const uint8_t* e = font.data() + 12 + i * 16 + 8;
    return (size_t(e[0]) << 24) | (size_t(e[1]) << 16) | (size_t(e[2]) << 8) | e[3];
}
// The pieces follow each other, cover the font and stay even and within the string limit.
std::vector<size_t> checkedPieceStarts(const std::vector<uint8_t>& font) {
    std::vector<size_t> starts;
    size_t next = 0;
    for (const auto& [start, length] : sfntsPieces(font)) {
        EXPECT_EQ(start, next);
        EXPECT_LE(length, 65534u);
        EXPECT_EQ(length % 2, 0u);
        starts.push_back(start);
        next = start + length;
    }
    EXPECT_EQ(next, font.size());
    return starts;
}

TEST(PsFontNames, SfntsPiecesAtTheStringLimit) {
    for (const uint32_t length : {65532u, 65534u, 65535u, 65536u, 65537u, 131068u, 131069u}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> font = sfntOf({{"cvt ", 8}, {"fpgm", length}, {"prep", 6}});
        const std::vector<size_t> starts = checkedPieceStarts(font);
        // The directory and the small table share a piece; the long table starts its own,
        // which ends with it (before its padding) or, when it does not fit one string, full.
        ASSERT_GE(starts.size(), 3u);
        EXPECT_EQ(starts[1], tableStart(font, 1));
        EXPECT_EQ(starts[2], tableStart(font, 1) + std::min<size_t>(65534, (length + 1) & ~1u));
    }
}

TEST(PsFontNames, AGlyphTableIsCutBetweenGlyphs) {
    // Glyphs of 30,000 bytes (and one of 70,000, which has to be cut inside) in a glyf table.
    const std::vector<uint32_t> glyphStarts = {0, 30000, 60000, 90000, 160000, 190000};
    for (const bool longOffsets : {false, true}) {
        SCOPED_TRACE(longOffsets);
        const uint32_t locaLength = uint32_t(glyphStarts.size() * (longOffsets ? 4 : 2));
        std::vector<uint8_t> font = sfntOf({{"head", 54}, {"loca", locaLength}, {"glyf", 190000}});
        const size_t head = tableStart(font, 0), loca = tableStart(font, 1), glyf = tableStart(font, 2);
        font[head + 51] = longOffsets;
        for (size_t i = 0; i < glyphStarts.size(); ++i) {
            const uint32_t v = longOffsets ? glyphStarts[i] : glyphStarts[i] / 2;
            if (longOffsets)
                for (int k = 0; k < 4; ++k) font[loca + 4 * i + k] = uint8_t(v >> (24 - 8 * k));
            else
                font[loca + 2 * i] = uint8_t(v >> 8), font[loca + 2 * i + 1] = uint8_t(v);
        }
        const std::vector<size_t> starts = checkedPieceStarts(font);
        for (const size_t start : starts) {
            if (start <= glyf) continue;
            const size_t inside = start - glyf;
            const bool atGlyph = std::find(glyphStarts.begin(), glyphStarts.end(), inside) != glyphStarts.end();
            // Only the 70,000-byte glyph is cut anywhere but at a glyph start.
            EXPECT_TRUE(atGlyph || (inside > 90000 && inside < 160000)) << inside;
        }
        EXPECT_NE(std::find(starts.begin(), starts.end(), glyf + 60000), starts.end());
    }
}

// A text box printed on a page of its own.
class PrintedTextTest : public TextLineFixture {
protected:
    void SetUp() override {
        TextLineFixture::SetUp();
        setCurrentPsStream(&stream);
        outputErrorWord() = 0;
        drawProcState() = DrawProcState{};
        currentDrawPort() = DrawPort{};
        drawProcState().outputOptions = 1;  // colour
        resetPageDrawState();
        savedPlate_ = currentPlate();
    }
    // A test that stopped at a failed assertion leaves no plate or separation state behind.
    void TearDown() override {
        setCurrentPsStream(nullptr);
        setCurrentPlate(savedPlate_);
        psColourState() = PsColourState{};
        drawProcState() = DrawProcState{};
        currentDrawPort() = DrawPort{};
        held_.clear();
        TextLineFixture::TearDown();
    }
    // The page: the prolog, the fonts its text uses, the text, as writeSpreadItems does.
    std::string printBox() {
        for (int16_t piece : {1010, 1001, 1011, 1012, 1013, 1014, 1015, 1016, 1018, 1041})
            psWritePrologPiece(int16_t(-piece));
        psWriteLine("<< /PageSize [612 792] >> setpagedevice GalleyDict begin 0 792 translate 1 -1 scale");
        LayoutView view(-1);
        LayoutView* viewPointer = &view;
        DrawingTargetScope target(kDrawPostScript);
        PsJobResources& fonts = psJobResources();
        fonts.resetPsJobResources();
        {
            PsStream scratch;
            setCurrentPsStream(&scratch);
            fonts.setCollecting(true);
            PostScriptRenderDevice device(&viewPointer);
            device.deviceCanvas()->setMatrix(canvasMatrix);
            device.deviceContents(box.get());
            fonts.setCollecting(false);
            setCurrentPsStream(&stream);
        }
        fonts.downloadJobFonts();
        PostScriptRenderDevice device(&viewPointer);
        device.deviceCanvas()->setMatrix(canvasMatrix);
        device.deviceContents(box.get());
        psWriteLine("count 0 ne { (operands left) print count == } if");
        psWriteLine("end showpage");
        return std::exchange(stream.bytes, std::string());
    }
    // The box upright, and turned by 30 degrees about a point of the page.
    static std::vector<CanvasMatrix> uprightAndTurned() {
        const double turn = 3.14159265358979 / 6;
        return {CanvasMatrix{}, CanvasMatrix{std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 200, 60}};
    }
    // The family's font number, 0 unless its plain face is of the technology.
    static int16_t familyOf(const char* family, int16_t technology) {
        const int16_t font = fontService().fontNumberOfName(family);
        if (font <= 0) return 0;
        FontStyleRecord r(font, 0);
        r.size = 24 * kFixedOne;
        FontEntryHolder held(r);
        const bool ofTechnology = held.entry() && held.entry()->fontObject() &&
                                  held.entry()->fontObject()->technologyKind() == technology;
        return ofTechnology ? font : 0;
    }
    // A box set in the family, printed upright and turned; each time the page downloads the
    // face once, in the form the marker names, and Ghostscript shows it as the screen does.
    // `check` is PostScript run on the page after the text.
    void printFamilyLikeScreen(const char* family, int16_t technology, const char* marker, const std::string& check) {
        makeBox(u"Printed text, shown\rwith its own font.\r", 36, 36, 400, 120, 24);
        inkText();
        const int16_t font = familyOf(family, technology);
        ASSERT_GT(font, 0);
        ASSERT_EQ(story->applyCharacterAttribute(0, story->characterCount(), kCharacterFont, font, nullptr, 0), 0);
        sans = font;  // the lines' glyphs are the family's
        addLine(0, 20, 4);
        addLine(20, 39, 34);
        for (const CanvasMatrix& matrix : uprightAndTurned()) {
            SCOPED_TRACE(matrix.b);
            canvasMatrix = matrix;
            std::string ps = printBox();
            EXPECT_EQ(countOf(ps, "%%BeginResource: font"), 1u);
            EXPECT_EQ(countOf(ps, marker), 1u);
            EXPECT_EQ(countOf(ps, " gNamedFont\n"), 1u);
            EXPECT_EQ(countOf(ps, "gFontDef\n"), 1u);
            // Cut to the page's glyphs: each whole face takes over 200,000 hexadecimal digits.
            const size_t from = ps.find("%%BeginResource: font"), to = ps.find("%%EndResource");
            ASSERT_NE(to, std::string::npos);
            EXPECT_LT(to - from, 100000u);
            // Nothing is drawn as outlines.
            EXPECT_EQ(countOf(ps.substr(ps.rfind("%%EndResource")), "gWinding"), 0u);
            const size_t end = ps.rfind("end showpage");
            ASSERT_NE(end, std::string::npos);
            ps.insert(end, check + "\n");
            expectPrintedLikeDrawn(ps);
        }
    }
    // Ghostscript renders the printed page with no font substituted and nothing left on
    // its stack, where the screen's device draws the box at the same place.
    void expectPrintedLikeDrawn(const std::string& ps, double inkTolerance = 0.08) {
        const std::string path = dir.pathOf("text.ps");
        std::ofstream(path, std::ios::binary) << ps;
        std::string errors;
        const Pixels printed = renderWithGhostscript(path, 144, &errors);
        ASSERT_EQ(printed.width, 1224) << errors;
        EXPECT_EQ(errors, "");  // no operands left, no font substituted

        std::unique_ptr<ImageSurface> image = ImageSurface::create(printed.width, printed.height);
        LayoutView view(-1);
        LayoutView* viewPointer = &view;
        RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
        ASSERT_NE(device, nullptr);
        device->deviceCanvas()->scale(2, 2);
        CanvasMatrix m = device->deviceCanvas()->matrix();
        const CanvasMatrix c = canvasMatrix;
        device->deviceCanvas()->setMatrix({m.a * c.a + m.c * c.b, m.b * c.a + m.d * c.b, m.a * c.c + m.c * c.d,
                                           m.b * c.c + m.d * c.d, m.a * c.tx + m.c * c.ty + m.tx,
                                           m.b * c.tx + m.d * c.ty + m.ty});
        drawTextBoxLines(box.get(), *device);
        deleteRenderDevice(&device);
        // Ink where either drew (below half grey), and where only one did.
        int64_t inkedPrinted = 0, inkedDrawn = 0, apart = 0;
        for (int32_t y = 0; y < printed.height; ++y)
            for (int32_t x = 0; x < printed.width; ++x) {
                const bool a = (printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)] & 0xFF) < 128;
                const bool b = (image->raster().rgb(x, y) & 0xFF) < 128;
                inkedPrinted += a, inkedDrawn += b, apart += a != b;
            }
        EXPECT_GT(inkedDrawn, 5000);
        EXPECT_NEAR(double(inkedPrinted), double(inkedDrawn), inkTolerance * double(inkedDrawn));
        EXPECT_LT(double(apart), 0.15 * double(inkedDrawn)) << apart << " of " << inkedDrawn;
    }
    // The font object of the family's plain face at 12 points, held for the test.
    const registry::FontObject* objectOf(const char* family) {
        const int32_t number = fontService().fontNumberOfName(family);
        if (number <= 0) return nullptr;
        FontStyleRecord r(int16_t(number), 0);
        r.size = 12 * kFixedOne;
        held_.push_back(std::make_unique<FontEntryHolder>(r));
        return held_.back()->entry() ? held_.back()->entry()->fontObject() : nullptr;
    }
    std::vector<std::unique_ptr<FontEntryHolder>> held_;
    int16_t savedPlate_ = 0;
    ProgramResources resources;
    PsStream stream;
    TempFolder dir;
    CanvasMatrix canvasMatrix;  // where the box lies on the page
};

TEST_F(PrintedTextTest, EachFaceIsDownloadedOncePerPage) {
    const registry::FontObject* sans = objectOf("DejaVu Sans");
    const registry::FontObject* type1 = objectOf("Nimbus Sans");
    ASSERT_TRUE(sans);
    ASSERT_TRUE(type1);
    ASSERT_EQ(type1->technologyKind(), kFontTechnologyType1);
    PsJobResources& fonts = psJobResources();
    const uint16_t glyphs[] = {36, 37, 36};
    for (int page = 0; page < 2; ++page) {
        fonts.resetPsJobResources();
        fonts.recordGlyphs(sans, glyphs, 3);
        fonts.recordGlyphs(type1, glyphs, 2);
        fonts.recordGlyphs(nullptr, glyphs, 2);
        fonts.downloadJobFonts();
        fonts.downloadJobFonts();  // a second call sends nothing again
        const std::string ps = std::exchange(stream.bytes, std::string());
        EXPECT_EQ(countOf(ps, " gType42\n"), 1u) << page;
        // The Type 1 face goes as its font program, with a composite font over it that
        // takes the other name.
        EXPECT_EQ(countOf(ps, "currentfile eexec"), 1u) << page;
        EXPECT_EQ(countOf(ps, " gNamedFont\n"), 1u) << page;
        EXPECT_EQ(fonts.downloadedNames(), (std::vector<std::string>{"DejaVuSans", "NimbusSans-Regular-2"}));
        PsTextState state;
        EXPECT_EQ(fonts.fontNumberFor(type1, state), 1);
        // Made-up bold on the same face keeps its outlines: the face's font would lose it.
        const registry::FontObject madeUpBold(sans->face(), sans->fontSpec(), kFontStyleBold);
        fonts.recordGlyphs(&madeUpBold, glyphs, 1);
        EXPECT_EQ(fonts.fontNumberFor(&madeUpBold, state), -1);
        EXPECT_EQ(fonts.fontNumberFor(sans, state), 2);
        EXPECT_EQ(fonts.fontNumberFor(sans, state, glyphs, 3), 2);
        // A glyph the page did not note is not in the sent font: its run keeps its outlines.
        const uint16_t unnoted[] = {36, 38};
        EXPECT_EQ(fonts.fontNumberFor(sans, state, unnoted, 2), -1);
        EXPECT_EQ(fonts.fontNumberFor(type1, state, unnoted, 2), -1);
        EXPECT_EQ(countOf(stream.bytes, "gFontDef"), 2u);
        stream.bytes.clear();
    }
}

// In a job each page still carries its fonts, and the program a face was sent with on one
// page is sent again only to a page that uses the same glyphs: every page writes what a page
// of its own, made afresh, writes.
TEST_F(PrintedTextTest, APageOfAJobSendsTheFontsAPageMadeAfreshSends) {
    const registry::FontObject* sans = objectOf("DejaVu Sans");
    const registry::FontObject* type1 = objectOf("Nimbus Sans");
    ASSERT_TRUE(sans);
    ASSERT_TRUE(type1);
    PsJobResources& fonts = psJobResources();
    using Glyphs = std::vector<uint16_t>;
    // Per page: the TrueType face's glyphs and the Type 1 face's.
    const std::pair<Glyphs, Glyphs> pages[] = {
        {{36, 37}, {36, 37}}, {{36, 37}, {36, 37}}, {{36, 37, 38}, {36, 37}}, {{36, 37}, {38}},
        {{36, 37}, {38}},     {{}, {38}},           {{36, 37}, {}},
    };
    const auto page = [&](const std::pair<Glyphs, Glyphs>& glyphs) {
        fonts.resetPsJobResources();
        fonts.recordGlyphs(sans, glyphs.first.data(), int32_t(glyphs.first.size()));
        fonts.recordGlyphs(type1, glyphs.second.data(), int32_t(glyphs.second.size()));
        fonts.downloadJobFonts();
        return std::exchange(stream.bytes, std::string());
    };
    std::vector<std::string> afresh;
    for (const auto& glyphs : pages) afresh.push_back(page(glyphs));
    fonts.keepFontProgramsForJob(true);
    for (size_t i = 0; i < std::size(pages); ++i) {
        const std::string ps = page(pages[i]);
        EXPECT_EQ(ps, afresh[i]) << i;
        // A face noted without glyphs goes too, with its glyph 0.
        EXPECT_EQ(countOf(ps, "%%BeginResource: font"), 2u) << i;
        // The font sent holds the page's glyphs, and only those.
        PsTextState state;
        const uint16_t third[] = {38};
        EXPECT_EQ(fonts.fontNumberFor(sans, state, third, 1) > 0, pages[i].first.size() == 3) << i;
        stream.bytes.clear();
    }
    fonts.keepFontProgramsForJob(false);
    EXPECT_EQ(page(pages[2]), afresh[2]);
}

// Two faces reached through the same font and style (a face standing in for another) are
// two fonts of the page, also at the same size.
TEST_F(PrintedTextTest, FacesOfOneFontKeyAreDistinctPageFonts) {
    const registry::FontObject* sans = objectOf("DejaVu Sans");
    const registry::FontObject* serif = objectOf("Liberation Serif");
    ASSERT_TRUE(sans);
    ASSERT_TRUE(serif);
    const registry::FontObject standIn(serif->face(), sans->fontSpec(), 0);
    PsJobResources& fonts = psJobResources();
    const uint16_t glyphs[] = {36, 37};
    fonts.resetPsJobResources();
    fonts.recordGlyphs(sans, glyphs, 2);
    fonts.recordGlyphs(&standIn, glyphs, 2);
    fonts.downloadJobFonts();
    stream.bytes.clear();
    PsTextState state;
    const int32_t first = fonts.fontNumberFor(sans, state), second = fonts.fontNumberFor(&standIn, state);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(fonts.fontNumberFor(&standIn, state), second);
    EXPECT_EQ(countOf(stream.bytes, "gFontDef"), 2u);
}

TEST_F(PrintedTextTest, GhostscriptRendersTheTextWhereTheScreenDrawsIt) {
    makeBox(u"Printed text, shown\rwith its own font.\r", 36, 36, 400, 120, 24);
    inkText();
    addLine(0, 20, 4);
    addLine(20, 39, 34);
    // Upright, and turned by 30 degrees and enlarged (the text goes through a transformation).
    const double turn = 3.14159265358979 / 6, grow = 1.4;
    const CanvasMatrix upright{}, turned{grow * std::cos(turn), grow * std::sin(turn), -grow * std::sin(turn),
                                         grow * std::cos(turn), 200, 60};
    for (const CanvasMatrix& matrix : {upright, turned}) {
        SCOPED_TRACE(matrix.a);
        canvasMatrix = matrix;
        const std::string ps = printBox();
        // The face is downloaded once for both lines, as text shown by glyph id.
        EXPECT_EQ(countOf(ps, "%%BeginResource: font DejaVuSans\n"), 1u);
        EXPECT_EQ(countOf(ps, " gType42\n"), 1u);
        EXPECT_EQ(countOf(ps, "gFontDef\n"), 1u);
        EXPECT_EQ(countOf(ps, "xyshow\n"), countOf(ps, " gFontSel\n") + countOf(ps, " gTextX ") + countOf(ps, " gTextXY "));
        EXPECT_EQ(countOf(ps, "gTextMatrix\n") > 0, matrix.b != 0);
        // Cut to its glyphs: the whole face would take over 1.4 MB of hexadecimal digits.
        const size_t start = ps.find("%%BeginResource: font"), end = ps.find("%%EndResource");
        ASSERT_NE(end, std::string::npos);
        EXPECT_LT(end - start, 100000u);
        expectPrintedLikeDrawn(ps);
    }
}

// A turned box prints its text turned with it, where the screen's device draws it: every
// glyph Ghostscript inks lies inside the box's own frame, turned onto the page.
TEST_F(PrintedTextTest, ATurnedBoxPrintsItsTextTurnedWithIt) {
    makeBox(u"Printed text, shown\rwith its own font.\r", 36, 236, 400, 120, 24);
    inkText();
    addLine(0, 20, 4);
    addLine(20, 39, 34);
    for (double turn : {30.0, 90.0}) {
        SCOPED_TRACE(turn);
        Fixed rotation = Fixed(turn * 65536);
        box->setItemField0(&rotation, nullptr);
        canvasMatrix = CanvasMatrix{};
        const std::string ps = printBox();
        expectPrintedLikeDrawn(ps);
        const std::string path = dir.pathOf("turned.ps");
        std::ofstream(path, std::ios::binary) << ps;
        std::string errors;
        const Pixels printed = renderWithGhostscript(path, 144, &errors);
        ASSERT_EQ(printed.width, 1224) << errors;
        FixedMatrix placed, back;
        textOnPageMatrix(box.get(), &placed);
        ASSERT_NE(invertMatrix(&placed, &back), nullptr);
        int64_t inside = 0, outside = 0;
        for (int32_t y = 0; y < printed.height; ++y)
            for (int32_t x = 0; x < printed.width; ++x) {
                if ((printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)] & 0xFF) >= 128) continue;
                const FixedPoint p = transformPoint(Fixed((y + 0.5) / 2 * 65536), Fixed((x + 0.5) / 2 * 65536), &back);
                const double h = p.h / 65536.0, v = p.v / 65536.0;
                (h > 35 && h < 437 && v > 235 && v < 357 ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 5000);
        EXPECT_EQ(outside, 0);
    }
    Fixed none = 0;
    box->setItemField0(&none, nullptr);
}

// Text on a curved path prints glyph by glyph, each under its own transformation, where
// the screen's device draws it along the path.
TEST_F(PrintedTextTest, TextOnACurvePrintsWhereTheScreenDrawsIt) {
    makeBox(u"Printed round a curve, glyph by glyph", 0, 0, 900, 40, 24);
    inkText();
    addLine(0, 37, 0);
    // An arc over the page from (v 300, h 60) through (v 100, h 260) to (v 300, h 460).
    auto at = [](double v, double h) { return FixedPoint{Fixed(v * 65536), Fixed(h * 65536)}; };
    ShapeHandle path = newOneContourShape(9);
    ShapeContour* c = shapeContour(path, 0);
    c->flags |= kContourBezier;
    FixedPoint* p = contourPoints(c);
    const FixedPoint points[9] = {at(300, 60), at(300, 60), at(190, 60),  at(100, 150), at(100, 260),
                                  at(100, 370), at(190, 460), at(300, 460), at(300, 460)};
    std::copy(points, points + 9, p);
    box->shapeCode = 3;
    box->outline[0] = int32_t(path.ref());
    const std::string ps = printBox();
    // Each turned glyph goes under a transformation of its own (those level at the arc's
    // top need none).
    EXPECT_GE(countOf(ps, "gTextMatrix\n"), 20u);
    expectPrintedLikeDrawn(ps);
    box->outline[0] = 0;
    HandleDispose(path);
}

// An oval text box cuts its lines at its outline in print, where the screen cuts them.
TEST_F(PrintedTextTest, AnOvalTextBoxCutsItsLinesWhereTheScreenDoes) {
    makeBox(u"WWWWWWWWWWWWWWWWWWWWWW\rWWWWWWWWWWWWWWWWWWWWWW\r", 36, 36, 400, 120, 24);
    inkText();
    // Both lines run the whole width: the first along the oval's top, the second across its middle.
    addLine(0, 23, 0);
    addLine(23, 46, 44);
    box->shapeCode = 9;
    const std::string ps = printBox();
    expectPrintedLikeDrawn(ps);
}

// Underlined and struck words print as the text's own lines where the screen draws its bars.
TEST_F(PrintedTextTest, UnderlinesAndStrikesPrintWhereTheScreenDrawsThem) {
    makeBox(u"Printed text, shown\rwith its own font.\r", 36, 36, 400, 120, 24);
    inkText();
    // The style flags as they stand (the plain kind toggles them from the typing style, so a
    // second stretch set the same way would lose them): "Printed" and "with" underlined,
    // "text" and "own" struck through, on the two lines.
    const int16_t setFlags = int16_t(300 + kCharacterStyleFlags);
    const int32_t under = kStyleUnderline, strike = kDrawStyleDecoration;
    for (auto [from, to, flags] : {std::tuple{0, 7, under}, {8, 12, strike}, {20, 24, under}, {29, 32, strike}})
        ASSERT_EQ(story->applyCharacterAttribute(from, to, setFlags, flags, nullptr, 0), 0);
    addLine(0, 20, 4);
    addLine(20, 39, 34);
    for (const CanvasMatrix& matrix : uprightAndTurned()) {
        SCOPED_TRACE(matrix.b);
        canvasMatrix = matrix;
        const std::string ps = printBox();
        // A line and a strike on each text line.
        EXPECT_EQ(countOf(ps, " gUnderline\n"), 2u);
        EXPECT_EQ(countOf(ps, " gStrike\n"), 2u);
        // Ghostscript inks every pixel a fill touches: each 24-point underline, 1.6 points
        // (3.2 pixels) thick from 3.2 pixels below the baseline, prints a row thicker than
        // the screen's half-covered rows show.
        expectPrintedLikeDrawn(ps, 0.1);
    }
}

// A paragraph rule prints as a line of the page through the frame writer, where the
// screen's device draws it, upright and turned.
TEST_F(PrintedTextTest, ParagraphRulesPrintAsLinesWhereTheScreenDrawsThem) {
    makeBox(u"Printed text over a rule\r", 36, 36, 400, 120, 24);
    inkText();
    ASSERT_EQ(story->applyParagraphAttribute(0, story->characterCount(), 34, 1, nullptr), 0);  // black rules
    addLine(0, 24, 4);
    addRuleLine(40, 50, 10, 300, 4);
    for (const CanvasMatrix& matrix : uprightAndTurned()) {
        SCOPED_TRACE(matrix.b);
        canvasMatrix = matrix;
        const std::string ps = printBox();
        // Stroked at its width with butt caps, from the rule's left to its right.
        EXPECT_EQ(countOf(ps, "0 setlinejoin 0 setlinecap 4.000 4.000 gPen\n"), 1u);
        if (matrix.b == 0) {
            EXPECT_EQ(countOf(ps, "46.000 81.000 gPolyFirst\n336.000 81.000 gPolyNext\n"), 1u);
        }
        expectPrintedLikeDrawn(ps);
    }
}

class PrintedOpenTypeTextTest : public PrintedTextTest {
protected:
    PrintedOpenTypeTextTest() { extraFontFolders_ = {"/usr/share/fonts/opentype/urw-base35"}; }
};

// An OpenType CFF face goes as its compact font program cut to the page's glyphs: a font
// of type 2 with as many glyphs as the page uses (not Ghostscript's own Type 1 face of the
// name), under a composite font that shows glyph ids.
TEST_F(PrintedOpenTypeTextTest, CompactFontsAreDownloadedCutToTheirGlyphs) {
    printFamilyLikeScreen("Nimbus Sans", kFontTechnologyOpenTypeCff, "gCffData\n",
                          "(NimbusSans-Regular-2) cvn findfont /FDepVector get 0 get dup /FontType get 2 ne "
                          "{ (not a compact font) print } if /CharStrings get length 30 gt { (whole font) print } if");
}

// A TrueType face and an OpenType CFF face in one box: each goes once, in its own form and
// cut to its glyphs, and Ghostscript shows both where the screen does, substituting none.
TEST_F(PrintedOpenTypeTextTest, TrueTypeAndCompactFacesInOneBox) {
    makeBox(u"TrueType line here\rCompact font line\r", 36, 36, 400, 120, 24);
    inkText();
    const int16_t compact = familyOf("Nimbus Sans", kFontTechnologyOpenTypeCff);
    ASSERT_GT(compact, 0);
    ASSERT_EQ(story->applyCharacterAttribute(19, story->characterCount(), kCharacterFont, compact, nullptr, 0), 0);
    addLine(0, 19, 4);
    sans = compact;  // the second line's glyphs are the compact face's
    addLine(19, 37, 34);
    for (const CanvasMatrix& matrix : uprightAndTurned()) {
        SCOPED_TRACE(matrix.b);
        canvasMatrix = matrix;
        const std::string ps = printBox();
        EXPECT_EQ(countOf(ps, "%%BeginResource: font"), 2u);
        EXPECT_EQ(countOf(ps, " gType42\n"), 1u);
        EXPECT_EQ(countOf(ps, "gCffData\n"), 1u);
        EXPECT_EQ(countOf(ps, "gFontDef\n"), 2u);
        EXPECT_EQ(countOf(ps.substr(ps.rfind("%%EndResource")), "gWinding"), 0u);
        expectPrintedLikeDrawn(ps);
    }
}

// A Type 1 face goes as its font program cut to the page's glyphs, its encrypted part in
// hexadecimal.
TEST_F(PrintedTextTest, Type1FontsAreDownloadedAsTheyAre) {
    printFamilyLikeScreen("Nimbus Sans", kFontTechnologyType1, "currentfile eexec",
                          "(NimbusSans-Regular-2) cvn findfont /FDepVector get 0 get /FontType get 1 ne "
                          "{ (not a Type 1 font) print } if");
}

// Two TrueType faces at two sizes each, in two colours, on two pages: each page downloads
// each face once and defines each size once; Ghostscript shows them without substituting.
TEST_F(PrintedTextTest, SeveralFacesSizesAndColoursOnSeveralPages) {
    std::vector<std::unique_ptr<FontEntryHolder>> held;
    auto objectOf = [&](const char* name, double size) -> const registry::FontObject* {
        const int32_t number = fontService().fontNumberOfName(name);
        if (number <= 0) return nullptr;
        FontStyleRecord r(int16_t(number), 0);
        r.size = points(size);
        held.push_back(std::make_unique<FontEntryHolder>(r));
        return held.back()->entry() ? held.back()->entry()->fontObject() : nullptr;
    };
    const registry::FontObject* faces[] = {objectOf("DejaVu Sans", 12), objectOf("DejaVu Sans", 40),
                                           objectOf("Liberation Serif", 18), objectOf("Liberation Serif", 60)};
    for (const auto* face : faces) ASSERT_TRUE(face);
    for (int16_t piece : {1010, 1001, 1011, 1012, 1013, 1014, 1015, 1016, 1018, 1041}) psWritePrologPiece(int16_t(-piece));
    const uint16_t glyphs[] = {36, 37, 38, 39, 40};
    const uint16_t red[3] = {0xFFFF, 0, 0}, blue[3] = {0, 0, 0xFFFF};
    PsJobResources& fonts = psJobResources();
    for (int page = 0; page < 2; ++page) {
        psWriteLine("<< /PageSize [612 792] >> setpagedevice GalleyDict begin 0 792 translate 1 -1 scale");
        fonts.resetPsJobResources();
        for (const auto* face : faces) fonts.recordGlyphs(face, glyphs, 5);
        fonts.downloadJobFonts();
        PsTextState state;
        double y = 100;
        for (size_t i = 0; i < 4; ++i, y += 150) {
            const int32_t number = fonts.fontNumberFor(faces[i], state);
            EXPECT_EQ(number, int32_t(i) + 1);
            state.setTextColour(i % 2 ? blue : red, true);
            state.selectFont(number, 72 * kFixedOne, Fixed(y * 65536));
            state.writeHexGlyphs(glyphs, 5);
            state.writeRunEnd(0);
        }
        psWriteLine("count 0 ne { (operands left) print count == } if");
        psWriteLine("end showpage");
        EXPECT_EQ(fonts.downloadedNames(), (std::vector<std::string>{"DejaVuSans", "LiberationSerif"}));
    }
    const std::string ps = std::exchange(stream.bytes, std::string());
    EXPECT_EQ(countOf(ps, " gType42\n"), 4u);
    EXPECT_EQ(countOf(ps, "gFontDef\n"), 8u);
    const std::string path = dir.pathOf("faces.ps");
    std::ofstream(path, std::ios::binary) << ps;
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    std::string errors;
    const Pixels printed = renderWithGhostscript(path, 72, &errors);
    ASSERT_EQ(printed.width, 612) << errors;
    // Each line in its colour, with ink that grows with its size.
    int64_t ink[4] = {};
    for (int32_t py = 0; py < printed.height; ++py)
        for (int32_t px = 0; px < printed.width; ++px) {
            const uint32_t c = printed.rgb[size_t(py) * size_t(printed.width) + size_t(px)];
            const int r = int(c >> 16), b = int(c & 0xFF), g = int((c >> 8) & 0xFF);
            const int line = std::clamp((py - 25) / 150, 0, 3);
            if (r > 200 && g < 80 && b < 80) ink[line] += line % 2 == 0;
            if (b > 200 && g < 80 && r < 80) ink[line] += line % 2 == 1;
        }
    EXPECT_GT(ink[0], 50);
    EXPECT_GT(ink[1], 4 * ink[0]);
    EXPECT_GT(ink[2], 50);
    EXPECT_GT(ink[3], 4 * ink[2]);
}

// Hook 551 hears of each face before it is sent, and a module can keep it from going.
struct HeardDownload {
    std::string name, format;
    int16_t font = 0, style = 0;
    int32_t kind = 0;
    int32_t setKind = -1;
};
int32_t noteDownload(void* block, void* heard) {
    auto* b = static_cast<FontDownloadHookBlock*>(block);
    auto* h = static_cast<HeardDownload*>(heard);
    h->name = std::string(StringRefText(b->name));
    h->format = std::string(StringRefText(b->format));
    h->font = b->font, h->style = b->style, h->kind = b->kind;
    if (h->setKind == -1) return 0;
    b->kind = h->setKind;
    return 1;
}
// Starts the hook bus with a module whose handler of hook 551 notes into *heard.
void listenToFontDownloads(FourCharCode module, HeardDownload* heard) {
    startHookBus();
    moduleTable().add(module, kModuleApiLevel);
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(module, kHookFontDownload, noteDownload, kHookModeInTurn, kHookPriorityFirst, &handle,
                                  heard),
              0);
}

TEST_F(PrintedTextTest, AModuleHearsOfEachFaceSentAndMayKeepItBack) {
    const registry::FontObject* face = objectOf("DejaVu Sans");
    ASSERT_TRUE(face);
    HeardDownload heard;
    listenToFontDownloads(fourCC("TSTd"), &heard);
    if (HasFatalFailure()) return;
    const uint16_t glyphs[] = {36, 37};
    PsJobResources& fonts = psJobResources();
    // A kind that does not exist (4, out of range) leaves the face going as chosen.
    for (const int32_t setKind : {-1, int32_t(kFontByName), int32_t(kFontNeverSent), 4, 0x10002, -7}) {
        const bool sent = setKind != kFontByName && setKind != kFontNeverSent;
        heard.setKind = setKind;
        fonts.resetPsJobResources();
        fonts.recordGlyphs(face, glyphs, 2);
        fonts.downloadJobFonts();
        EXPECT_EQ(heard.name, "DejaVuSans");
        EXPECT_EQ(heard.format, "TrueType");
        EXPECT_EQ(heard.font, sans);
        EXPECT_EQ(heard.style, 0);
        EXPECT_EQ(heard.kind, kFontEmbedded);
        EXPECT_EQ(fonts.isFontInJobSet(face), sent) << setKind;
        EXPECT_EQ(fonts.downloadedNames().size(), sent ? 1u : 0u);
    }
    std::exchange(stream.bytes, std::string());
    stopHookBus();
    fonts.resetPsJobResources();
    EXPECT_STREQ(fontFormatText(3), "OpenType CFF");
    EXPECT_STREQ(fontFormatText(6), "");
    EXPECT_STREQ(fontFormatText(-1), "");
}

// The pass that notes a page's glyphs draws nothing of its own: modules hear of each item
// drawn once, and a second page like the first writes the same.
int32_t notePhase(void* block, void* heard) {
    static_cast<std::vector<int32_t>*>(heard)->push_back(static_cast<const DrawItemPhaseBlock*>(block)->phase);
    return 0;
}

TEST_F(PrintedTextTest, APageIsDrawnOnceWithItsFontsBeforeIt) {
    makeBox(u"Printed once\r", 36, 36, 400, 120, 24);
    inkText();
    addLine(0, 13, 4);
    startHookBus();
    moduleTable().add(fourCC("TSTf"), kModuleApiLevel);
    std::vector<int32_t> heard;
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(fourCC("TSTf"), hookDrawItemPhase, notePhase, kHookModeInTurn, kHookPriorityFirst,
                                  &handle, &heard),
              0);
    SpreadRecord spread(box->documentId);
    spread.firstItem = box.get();
    const FixedRect sheet{0, 0, 792 * kFixedOne, 612 * kFixedOne};
    std::string pages[2];
    // Outside a job the page's items are not written.
    EXPECT_THROW(writeSpreadItems(&spread, 0, 0, &sheet), OutputError);
    EXPECT_EQ(stream.bytes, "");
    psJobResources().keepFontProgramsForJob(true);
    for (std::string& page : pages) {
        writeSpreadItems(&spread, 0, 0, &sheet);
        page = std::exchange(stream.bytes, std::string());
    }
    psJobResources().keepFontProgramsForJob(false);
    spread.firstItem = nullptr;
    stopHookBus();
    EXPECT_EQ(heard, (std::vector<int32_t>{kDrawPhaseBefore, kDrawPhaseAfter, kDrawPhaseBefore, kDrawPhaseAfter}));
    EXPECT_FALSE(psJobResources().collecting());
    EXPECT_EQ(countOf(pages[0], "%%BeginResource: font DejaVuSans\n"), 1u);
    EXPECT_EQ(countOf(pages[0], " gFontSel\n"), 1u);
    EXPECT_EQ(pages[0], pages[1]);
}

}  // namespace

namespace {

// PostScript names of placed pictures found among the installed fonts.
TEST_F(PrintedTextTest, PostScriptNamesFindTheirFontAndStyle) {
    ASSERT_GT(sans, 0);  // the fixture's DejaVu Sans
    struct Case {
        const char* name;
        int32_t found;
        int16_t style;
    } cases[] = {
        {"DejaVuSans", 1, 0},              // the plain face's PostScript name
        {"DejaVu Sans", 1, 0},             // the family name as it stands
        {"DejaVu-Sans", 1, 0},             // the family name made a font name
        {"DejaVuSans-Bold", 1, 1},         // the bold face
        {"DejaVuSans-Oblique", 1, 2},      // the italic face
        {"DejaVuSans-BoldOblique", 1, 3},  // the bold italic face
        {"NoSuchFont-Regular", 0, 0},
        {"DejaVu Sans ", 0, 0},            // the name looked for is taken as it stands
        {"", 0, 0},
    };
    // A font that is not installed has no face of any style.
    for (const int32_t style : {0, 1, 3}) {
        EXPECT_EQ(fontService().postScriptName(0x7FFF, style), "");
        EXPECT_EQ(fontService().postScriptName(-1, style), "");
    }
    for (const Case& c : cases) {
        int16_t font = -1, style = -1;
        EXPECT_EQ(findFontByPostScriptName(c.name, &font, &style), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(font, sans) << c.name;
            EXPECT_EQ(style, c.style) << c.name;
        }
    }
}

// A page's font uses: mode 0 keeps a pair once, mode 1 merges packed names once, mode 2
// makes each name of an installed face the pair of that face (its style kept) and leaves
// an unknown name a name; other modes do nothing.
TEST_F(PrintedTextTest, APagesFontUsesKeepPairsAndNamesOnceAndResolveNamesWithTheirStyle) {
    ASSERT_GT(sans, 0);
    InkUsageRecord record;
    recordFontUse(kFontUsePair, sans, 0, Handle(), record);
    recordFontUse(kFontUsePair, sans, 0, Handle(), record);
    recordFontUse(3, sans, 1, Handle(), record);
    EXPECT_EQ(record.usage.fontUses, (std::vector<FontUse>{{sans, 0}}));
    const std::string packed("DejaVuSans-Bold\0NoSuchFont-Regular\0DejaVuSans-Bold\0", 51);
    Handle names = HandleNew(int32_t(packed.size()));
    ASSERT_TRUE(names);
    std::memcpy(*names, packed.data(), packed.size());
    recordFontUse(kFontUseNames, 0, 0, names, record);
    recordFontUse(kFontUseNames, 0, 0, names, record);
    HandleDispose(names);
    const std::vector<std::string> merged{"DejaVuSans-Bold", "NoSuchFont-Regular"};
    EXPECT_EQ(record.usage.fontNames, merged);
    recordFontUse(kFontUseResolve, 0, 0, Handle(), record);
    EXPECT_EQ(record.usage.fontUses, (std::vector<FontUse>{{sans, 0}, {sans, 1}})) << "the bold face, not the plain";
    EXPECT_NE(std::find(record.usage.fontNames.begin(), record.usage.fontNames.end(), "NoSuchFont-Regular"),
              record.usage.fontNames.end());
}

// The face's name for a font number and style: what the font lacks is flagged, an unknown
// font gives the default name and -192.
TEST_F(PrintedTextTest, FaceNamesOfAStyleFlagWhatTheFontLacks) {
    ASSERT_GT(sans, 0);
    std::string name;
    int32_t flags = -1;
    EXPECT_EQ(psFontNameOfStyle(sans, 0, &name, &flags), 0);
    EXPECT_EQ(name, "DejaVuSans");
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(psFontNameOfStyle(sans, 3, &name, &flags), 0);
    EXPECT_EQ(name, "DejaVuSans-BoldOblique");
    EXPECT_EQ(flags, 0);
    for (const int32_t font : {0, -1, 0x7FFF}) {
        EXPECT_EQ(psFontNameOfStyle(font, 1, &name, &flags), -192);
        EXPECT_EQ(name, kDefaultDownloadFontName);
        EXPECT_EQ(flags, 0);
    }
    // The page information's font is asked for only while page information prints.
    int16_t information = 0, style = -1;
    const bool named = defaultPsFont(&information, &style);
    EXPECT_EQ(style, 0);
    EXPECT_NE(information, 0);
    for (const uint32_t printFlags : {1u << 9, 1u << 10, 2u << 11})
        EXPECT_EQ(shouldDownloadFont(information, printFlags), named) << printFlags;
    EXPECT_FALSE(shouldDownloadFont(information, 0));
    EXPECT_FALSE(shouldDownloadFont(information, 3u << 11));
    EXPECT_FALSE(shouldDownloadFont(int16_t(information + 1), 1u << 9));
}

}  // namespace

// How each technology's font is sent, asked for or not, with the kind's option or not, and
// embeddable or not; and the format codes.
TEST(PsFontNames, DownloadKindsByTechnologyAndFormatCodes) {
    struct Case {
        int16_t technology;
        bool asked, option, embed;
        int16_t kind;
    } cases[] = {
        {1, true, true, true, kFontDownloaded},     {1, true, false, true, kFontByName},
        {2, false, false, true, kFontEmbedded},     {2, false, true, false, kFontByName},
        {3, true, true, false, kFontDownloadedOwnForm}, {3, true, false, true, kFontByName},
        {3, false, false, true, kFontDownloadedOwnForm}, {3, false, false, false, kFontByName},
        {4, true, true, true, kFontNeverSent},      {4, false, false, true, kFontNeverSent},
        {5, false, false, false, kFontDownloadedOwnForm}, {0, true, true, true, kFontByName},
        {6, false, false, true, kFontByName},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fontDownloadKind(c.technology, c.asked, c.option, c.embed), c.kind)
            << c.technology << c.asked << c.option << c.embed;
    const std::pair<int16_t, int16_t> formats[] = {{1, 1}, {2, 4}, {3, 3}, {25, 5}, {0, 0}, {4, 0}, {-1, 0}, {0x7FFF, 0}};
    for (const auto& [answer, code] : formats) EXPECT_EQ(fontFormatCode(answer), code) << answer;
    EXPECT_STRNE(psEncodingNameOf(0), psEncodingNameOf(1));
    EXPECT_STRNE(psEncodingNameOf(1), psEncodingNameOf(2));
    EXPECT_STREQ(psEncodingNameOf(9), psEncodingNameOf(0));
}

namespace {

void putBig(std::string& b, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(char(uint8_t(value >> (8 * i))));
}

// A TrueType font file with its name table replaced by one of Windows names (family,
// style, full name and PostScript name), appended at the end and pointed to from the
// table directory.
std::string renamedTrueType(const std::string& file, const std::string& family, const std::string& postScript) {
    const std::pair<uint16_t, std::string> names[] = {
        {1, family}, {2, "Regular"}, {4, family + " Regular"}, {6, postScript}};
    std::string strings, table;
    putBig(table, 0, 2);
    putBig(table, uint32_t(std::size(names)), 2);
    putBig(table, uint32_t(6 + 12 * std::size(names)), 2);
    for (const auto& [id, text] : names) {
        putBig(table, 3, 2), putBig(table, 1, 2), putBig(table, 0x409, 2), putBig(table, id, 2);
        putBig(table, uint32_t(text.size() * 2), 2), putBig(table, uint32_t(strings.size()), 2);
        for (const char c : text) putBig(strings, uint8_t(c), 2);
    }
    table += strings;
    std::string out = file;
    while (out.size() % 4) out.push_back('\0');
    const uint32_t at = uint32_t(out.size());
    out += table;
    const size_t tables = size_t(uint8_t(file[4])) << 8 | uint8_t(file[5]);
    for (size_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * i;
        if (file.compare(entry, 4, "name") != 0) continue;
        std::string fields;
        putBig(fields, at, 4);
        putBig(fields, uint32_t(table.size()), 4);
        out.replace(entry + 8, 8, fields);
    }
    return out;
}

}  // namespace

// A TrueType face whose PostScript name is the compact font's own name: the compact font
// program would define that name again, replacing the Type 42 font the first face's text
// finds, so it is not sent (its text keeps its outlines), whichever face the page used first.
class PrintedSameNameTextTest : public PrintedTextTest {
protected:
    PrintedSameNameTextTest() {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_GT(file.size(), 1000u);
        std::ofstream(twinFolder_.pathOf("twin.ttf"), std::ios::binary)
            << renamedTrueType(file, "Twin Sans", "NimbusSans-Regular");
        extraFontFolders_ = {"/usr/share/fonts/opentype/urw-base35", twinFolder_.path().c_str()};
    }
    TempFolder twinFolder_;
};

// A TrueType face whose embedding bits allow no embedding (restricted licence) is told to
// modules as sent by name and never goes, even when a module asks for it to be embedded.
class PrintedRestrictedTextTest : public PrintedTextTest {
protected:
    PrintedRestrictedTextTest() {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_GT(file.size(), 1000u);
        std::string locked = renamedTrueType(file, "Locked Sans", "LockedSans");
        const auto big = [&](size_t at) {
            return uint32_t(uint8_t(locked[at])) << 24 | uint32_t(uint8_t(locked[at + 1])) << 16 |
                   uint32_t(uint8_t(locked[at + 2])) << 8 | uint32_t(uint8_t(locked[at + 3]));
        };
        const uint32_t tables = uint32_t(uint8_t(locked[4])) << 8 | uint8_t(locked[5]);
        for (uint32_t i = 0; i < tables; ++i)
            if (locked.compare(12 + 16 * i, 4, "OS/2") == 0) {
                const size_t fsType = big(12 + 16 * i + 8) + 8;
                locked[fsType] = 0, locked[fsType + 1] = 2;  // restricted licence embedding
            }
        std::ofstream(folder_.pathOf("locked.ttf"), std::ios::binary) << locked;
        extraFontFolders_ = {folder_.path().c_str()};
    }
    TempFolder folder_;
};

TEST_F(PrintedRestrictedTextTest, ARestrictedFaceIsNeverSent) {
    const registry::FontObject* face = objectOf("Locked Sans");
    ASSERT_TRUE(face);
    HeardDownload heard;
    listenToFontDownloads(fourCC("TSTr"), &heard);
    if (HasFatalFailure()) return;
    const uint16_t glyphs[] = {36, 37};
    PsJobResources& fonts = psJobResources();
    for (const int32_t setKind : {-1, int32_t(kFontEmbedded), int32_t(kFontDownloaded)}) {
        heard.setKind = setKind;
        fonts.resetPsJobResources();
        fonts.recordGlyphs(face, glyphs, 2);
        fonts.downloadJobFonts();
        EXPECT_EQ(heard.name, "LockedSans");
        EXPECT_EQ(heard.kind, kFontByName);
        EXPECT_FALSE(fonts.isFontInJobSet(face)) << setKind;
        EXPECT_EQ(countOf(std::exchange(stream.bytes, std::string()), "%%BeginResource: font"), 0u) << setKind;
    }
    stopHookBus();
    fonts.resetPsJobResources();
}

TEST_F(PrintedSameNameTextTest, AFontProgramDoesNotTakeTheNameOfAFontSentBefore) {
    const registry::FontObject* twin = objectOf("Twin Sans");
    const registry::FontObject* cff = objectOf("Nimbus Sans");
    ASSERT_TRUE(twin);
    ASSERT_TRUE(cff);
    ASSERT_EQ(cff->technologyKind(), kFontTechnologyOpenTypeCff);
    PsJobResources& fonts = psJobResources();
    const uint16_t glyphs[] = {36, 37};
    for (const bool trueTypeFirst : {true, false}) {
        SCOPED_TRACE(trueTypeFirst);
        fonts.resetPsJobResources();
        fonts.recordGlyphs(trueTypeFirst ? twin : cff, glyphs, 2);
        fonts.recordGlyphs(trueTypeFirst ? cff : twin, glyphs, 2);
        fonts.downloadJobFonts();
        const std::string ps = std::exchange(stream.bytes, std::string());
        PsTextState state;
        if (trueTypeFirst) {
            // The compact font is refused: its text is drawn as outlines.
            EXPECT_EQ(fonts.downloadedNames(), (std::vector<std::string>{"NimbusSans-Regular"}));
            EXPECT_EQ(countOf(ps, " gType42\n"), 1u);
            EXPECT_EQ(countOf(ps, "gCffData\n"), 0u);
            EXPECT_EQ(fonts.fontNumberFor(cff, state), -1);
            EXPECT_EQ(fonts.fontNumberFor(twin, state), 1);
        } else {
            // The TrueType face goes under another name than the compact font's own.
            EXPECT_EQ(fonts.downloadedNames(),
                      (std::vector<std::string>{"NimbusSans-Regular-2", "NimbusSans-Regular-3"}));
            EXPECT_EQ(countOf(ps, " gType42\n"), 1u);
            EXPECT_EQ(countOf(ps, "gCffData\n"), 1u);
            EXPECT_GT(fonts.fontNumberFor(cff, state), 0);
            EXPECT_GT(fonts.fontNumberFor(twin, state), 0);
        }
        stream.bytes.clear();
    }
}

// While it lives, the program's own colours (the process colours among them) are in the
// current table, separated by the colour models as the program runs them; the table's
// list and the models are given back at its end.
class ProgramColours {
public:
    ProgramColours() {
        if (loadColourTables() != noErr) return;
        startedModels_ = !isColourModelRegistered(kCmykModel);
        if (startedModels_ && startColourModelServices() != 1) return;
        colours_ = currentColourTable();
        if (!colours_) return;
        saved_ = std::make_unique<ColourResourceList>(colourListOf(colours_)->list());
        started_ = addBuiltInColours(colourListOf(colours_)->list());
    }
    ~ProgramColours() {
        if (colours_ && saved_) {
            colourListOf(colours_)->list().listeners().setLocked(false);
            colourListOf(colours_)->list().assignFrom(*saved_);
        }
        if (startedModels_) stopColourModelServices();
    }
    bool started() const { return started_; }

private:
    bool startedModels_ = false, started_ = false;
    ColourTable* colours_ = nullptr;
    std::unique_ptr<ColourResourceList> saved_;
};

// Text of one colour in several pieces (runs of two styles on two lines) sets its colour
// once in a composite CMYK job, and its underline, drawn in the text's colour, needs none of
// its own; Ghostscript reads the page.
TEST_F(PrintedTextTest, TextInOneColourSetsItOnce) {
    makeBox(u"Printed text in one colour\rand a second line\r", 36, 36, 400, 120, 24);
    inkText();
    const int32_t n = story->characterCount();
    ASSERT_EQ(story->applyCharacterAttribute(0, n, kCharacterColour, 5, nullptr, 0), 0);  // cyan
    ASSERT_EQ(story->applyCharacterAttribute(8, 12, int16_t(300 + kCharacterStyleFlags), kStyleBold, nullptr, 0), 0);
    addLine(0, 27, 4);
    addLine(27, n - 1, 34);
    ProgramColours programColours;
    ASSERT_TRUE(programColours.started());
    drawProcState().outputOptions = psColourState().outputOptions = 1 | 1u << 12;
    resetPsColourState();
    resetPageDrawState();
    std::string ps = printBox();
    EXPECT_GE(countOf(ps, "> "), 3u) << "several pieces of glyphs";
    EXPECT_EQ(countOf(ps, "\n1.000 0 0 0 gCmyk\n"), 1u) << ps.substr(ps.find("GalleyDict begin 0 792"));
    const GhostscriptRun run = runGhostscript(ps);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    // An underline under the first word.
    ASSERT_EQ(story->applyCharacterAttribute(0, 7, int16_t(300 + kCharacterStyleFlags), kStyleUnderline, nullptr, 0), 0);
    stream.bytes.clear();
    resetPsColourState();
    resetPageDrawState();
    ps = printBox();
    EXPECT_EQ(countOf(ps, " gUnderline\n"), 1u);
    EXPECT_EQ(countOf(ps, "\n1.000 0 0 0 gCmyk\n"), 1u);
    drawProcState().outputOptions = 1;
    psColourState() = PsColourState{};
}

// Words of a line in turn in two colours, in an RGB job: each run's colour by value is the
// one a box wholly in that colour writes, and a colour coming back is written again.
TEST_F(PrintedTextTest, WordsInTurnInTwoColoursEachWriteTheirOwn) {
    makeBox(u"cyan magenta cyan\r", 36, 36, 400, 120, 24);
    inkText();
    addLine(0, 17, 4);
    ProgramColours programColours;
    ASSERT_TRUE(programColours.started());
    drawProcState().outputOptions = psColourState().outputOptions = 1;
    // The lines that set the text's colour, in order.
    const auto colourLines = [&](const std::string& ps) {
        std::vector<std::string> lines;
        std::istringstream in(ps.substr(ps.find("GalleyDict begin 0 792")));
        for (std::string line; std::getline(in, line);)
            if (line.ends_with(" gRgb") || line.ends_with(" gGrey")) lines.push_back(line);
        return lines;
    };
    const auto print = [&](int16_t first, int16_t second) {
        const int32_t n = story->characterCount();
        EXPECT_EQ(story->applyCharacterAttribute(0, n, kCharacterColour, first, nullptr, 0), 0);
        EXPECT_EQ(story->applyCharacterAttribute(5, 12, kCharacterColour, second, nullptr, 0), 0);
        resetPsColourState();
        resetPageDrawState();
        stream.bytes.clear();
        return colourLines(printBox());
    };
    const int16_t cyan = 5, magenta = 6;
    const std::vector<std::string> cyanOnly = print(cyan, cyan), magentaOnly = print(magenta, magenta);
    ASSERT_EQ(cyanOnly.size(), 1u);
    ASSERT_EQ(magentaOnly.size(), 1u);
    EXPECT_NE(cyanOnly[0], magentaOnly[0]);
    EXPECT_EQ(print(cyan, magenta), (std::vector<std::string>{cyanOnly[0], magentaOnly[0], cyanOnly[0]}));
    drawProcState().outputOptions = 1;
    psColourState() = PsColourState{};
}

// The text's colour is set again once anything else wrote a colour: a port colour drawn
// between two pieces of text in one colour leaves that port colour current in the job.
TEST_F(PrintedTextTest, TextColourIsWrittenAgainAfterAPortColour) {
    ProgramColours programColours;
    ASSERT_TRUE(programColours.started());
    drawProcState().outputOptions = psColourState().outputOptions = 1 | 1u << 12;
    resetPsColourState();
    resetPageDrawState();
    ASSERT_TRUE(psWritePlateColour(5, kFixedOne, true));
    ASSERT_TRUE(psWritePlateColour(5, kFixedOne, true));
    EXPECT_EQ(countOf(stream.bytes, "1.000 0 0 0 gCmyk"), 1u) << stream.bytes;
    currentDrawPort().foreground = PortColour{65535, 0, 0};
    drawProcState().documentColour = -1;
    psWritePenAndPattern(kVerbPaint, nullptr);
    const size_t afterPort = stream.bytes.size();
    ASSERT_TRUE(psWritePlateColour(5, kFixedOne, true));
    EXPECT_EQ(countOf(stream.bytes.substr(afterPort), "1.000 0 0 0 gCmyk"), 1u) << stream.bytes;
    drawProcState().outputOptions = 1;
    psColourState() = PsColourState{};
}

// On a separated plate the text and its underline go out in the text's document colour:
// full ink on the plate of its colour, none on the others; never the grey of its screen
// colour on every plate.
TEST_F(PrintedTextTest, TextOnAPlateCarriesItsOwnColoursInk) {
    makeBox(u"Printed text on plates\r", 36, 36, 400, 120, 24);
    inkText();
    const int32_t n = story->characterCount();
    ASSERT_EQ(story->applyCharacterAttribute(0, n, kCharacterColour, 5, nullptr, 0), 0);  // cyan
    ASSERT_EQ(story->applyCharacterAttribute(0, 7, int16_t(300 + kCharacterStyleFlags), kStyleUnderline, nullptr, 0), 0);
    addLine(0, n - 1, 4);
    // The program's own colours (the process colours among them), separated by the colour
    // models as the program runs them.
    ProgramColours programColours;
    ASSERT_TRUE(programColours.started());
    drawProcState().printFlags = 2;  // separations
    psColourState().printFlags = 2;
    psColourState().colourSpace = kPrintKindCode;  // a print job's space
    for (const int16_t plate : {int16_t(5), int16_t(6), int16_t(1)}) {
        SCOPED_TRACE(plate);
        setCurrentPlate(plate);
        resetPageDrawState();
        const std::string ps = printBox();
        EXPECT_EQ(countOf(ps, " gRgb\n"), 0u);
        EXPECT_EQ(countOf(ps, " gUnderline\n"), 1u);
        const std::string path = dir.pathOf("plate.ps");
        std::ofstream(path, std::ios::binary) << ps;
        std::string errors;
        const Pixels printed = renderWithGhostscript(path, 72, &errors);
        ASSERT_EQ(printed.width, 612) << errors;
        int64_t inked = 0;
        for (const uint32_t pixel : printed.rgb) inked += (pixel & 0xFF) < 128;
        if (plate == 5) {
            EXPECT_GT(inked, 500);
        } else {
            EXPECT_EQ(inked, 0);
        }
    }
}

// Text in a colour of several inks (all of the spot ink Gold and half of cyan) prints on
// the plate of each of its inks, the spot plate among them, and on no other.
TEST_F(PrintedTextTest, TextInAColourOfSeveralInksPrintsOnEachInksPlate) {
    makeBox(u"Printed text on plates\r", 36, 36, 400, 120, 24);
    inkText();
    ProgramColours programColours;
    ASSERT_TRUE(programColours.started());
    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(currentColourTable(), &gold, &mixed);
    ASSERT_GE(mixed, 0);
    const int32_t n = story->characterCount();
    ASSERT_EQ(story->applyCharacterAttribute(0, n, kCharacterColour, mixed, nullptr, 0), 0);
    addLine(0, n - 1, 4);
    drawProcState().printFlags = 2;  // separations
    psColourState().printFlags = 2;
    psColourState().colourSpace = kPrintKindCode;
    const struct {
        int16_t plate;
        bool inked;
    } cases[] = {{gold, true}, {5, true}, {6, false}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plate);
        setCurrentPlate(c.plate);
        resetPageDrawState();
        const std::string path = dir.pathOf("plate.ps");
        std::ofstream(path, std::ios::binary) << printBox();
        std::string errors;
        const Pixels printed = renderWithGhostscript(path, 72, &errors);
        ASSERT_EQ(printed.width, 612) << errors;
        int64_t inked = 0;
        for (const uint32_t pixel : printed.rgb) inked += (pixel & 0xFF) < 200;
        if (c.inked) {
            EXPECT_GT(inked, 500);
        } else {
            EXPECT_EQ(inked, 0);
        }
    }
}
