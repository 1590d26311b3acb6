#include "output/ps_glyph_runs.h"

#include <cmath>

#include "output/ps_colour.h"
#include "output/ps_draw_procs.h"
#include "output/ps_job_fonts.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "output/ps_text_state.h"
#include "text/drawing/glyph_runs.h"
#include "toolbox/font_registry.h"

bool beginPsTextPiece(RenderCanvas& canvas, PsTextState& state, const CanvasColour& colour, int16_t colourId,
                      Fixed shade, PsTextPlacement* at) {
    if (colour.alpha <= 0) return false;
    // A plain translation maps the positions; a turned or scaled canvas goes as a transformation.
    const CanvasMatrix m = canvas.matrix();
    at->plain = m.a == 1 && m.d == 1 && m.b == 0 && m.c == 0;
    if (!at->plain) {
        const double matrix[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        state.writeTransform(matrix);
    }
    // The text colour stays known while nothing else wrote a colour since; other drawing
    // writes its own colour again after the text's. On a plate the text's document colour
    // gives the plate's ink, and a text colour by value is always written again.
    DrawProcState& draw = drawProcState();
    if (!psWritePlateColour(colourId, shade, true)) {
        const PortColour port = psPortColourOf(colour);
        const uint16_t rgb[3] = {port.red, port.green, port.blue};
        state.setTextColour(rgb, draw.lastFillKind == kFillAfterPicture && !(draw.printFlags & 2));
    }
    draw.lastFillKind = kFillAfterPicture;
    at->dx = at->plain ? m.tx : 0;
    at->dy = at->plain ? m.ty : 0;
    return true;
}

void endPsTextPiece(PsTextState& state, const PsTextPlacement& at) {
    // A colour set inside the transformation ends with it.
    if (!at.plain) state.endTransform(), psColourState().textColourMark = kTextColourNotCurrent;
}

bool psWriteGlyphRun(PsJobResources& resources, PsTextState& state, RenderCanvas& canvas, const PsGlyphRun& run) {
    if (!run.font || run.count <= 0 || !run.glyphs || !run.positions || outputErrorWord() != 0) return true;
    if (resources.collecting()) {
        resources.recordGlyphs(run.font, run.glyphs, run.count);
        return true;
    }
    const int32_t font = resources.fontNumberFor(run.font, state, run.glyphs, run.count);
    if (font < 0) return false;
    PsTextPlacement at;
    if (!beginPsTextPiece(canvas, state, run.colour, run.colourId, run.shade, &at)) return true;
    state.writeGlyphRun(font, run.glyphs, run.count, run.positions, at.dx, at.dy);
    endPsTextPiece(state, at);
    if (run.decorations & kGlyphDecorations) psWriteGlyphDecorations(state, canvas, run);
    return true;
}

namespace {
// A 16-bit big-endian value of a font table, 0 past its end.
int32_t tableWord(const std::vector<uint8_t>& table, size_t at) {
    return at + 2 <= table.size() ? int16_t(uint16_t(table[at] << 8 | table[at + 1])) : 0;
}
}  // namespace

void psWriteGlyphDecorations(PsTextState& state, RenderCanvas& canvas, const PsGlyphRun& run) {
    if (!run.font || run.count <= 0 || !run.positions || outputErrorWord() != 0) return;
    // The size in canvas units and the font's own measures in its units per em: the 'post'
    // table's underline, the OS/2 table's strike (a tenth and a twentieth of the size when the
    // face gives none).
    const double size = run.font->specSizeV() / 65536.0;
    const double em = std::max(run.font->unitsPerEm(), 1);
    std::vector<uint8_t> post, os2;
    run.font->tableData(0x706F7374, &post);  // 'post'
    run.font->tableData(0x4F532F32, &os2);   // 'OS/2'
    const int32_t underlineAt = tableWord(post, 8), underlineWidth = tableWord(post, 10);
    const int32_t strikeWidth = tableWord(os2, 26), strikeAt = tableWord(os2, 28);
    const double thickness = underlineWidth > 0 ? underlineWidth / em * size : size / 20;
    const double below = underlineAt != 0 ? -underlineAt / em * size : size / 10;
    // Rounded to 16.16 as the lines are written: the first position and where the run ends.
    const Fixed from = fixedOfPoints(run.positions[0]), to = fixedOfPoints(run.positions[2 * run.count]);
    const double baseline = run.positions[1];
    PsTextPlacement at;
    if (to <= from || !beginPsTextPiece(canvas, state, run.colour, run.colourId, run.shade, &at)) return;
    const Fixed startX = fixedOfPoints(from / 65536.0 + at.dx), length = to - from;
    if (run.decorations & (kGlyphUnderline | kGlyphWordUnderline))
        state.writeUnderline(startX, fixedOfPoints(baseline + below + at.dy), length, fixedOfPoints(thickness));
    if (run.decorations & kGlyphStrike)
        state.writeStrike(startX, fixedOfPoints(baseline + at.dy), length,
                          fixedOfPoints(strikeAt > 0 ? strikeAt / em * size : size * 0.3),
                          fixedOfPoints(strikeWidth > 0 ? strikeWidth / em * size : thickness));
    endPsTextPiece(state, at);
}

void glyphPositions(const registry::FontObject& font, std::u16string_view characters, double x, double y,
                    const int32_t* advances, std::vector<uint16_t>* glyphs, std::vector<double>* positions) {
    glyphs->clear();
    positions->clear();
    glyphs->reserve(characters.size());
    positions->reserve(2 * characters.size() + 2);
    for (size_t i = 0; i < characters.size(); ++i) {
        const uint16_t glyph = font.glyphOfCharacter(characters[i]);
        glyphs->push_back(glyph);
        positions->push_back(x);
        positions->push_back(y);
        x += advances ? double(advances[i]) : font.advanceWidth(glyph) / 65536.0;
    }
    positions->push_back(x);
    positions->push_back(y);
}
