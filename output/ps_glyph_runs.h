// Glyph runs of a PostScript page: glyphs of one font object at their positions, written
// in the page's downloaded font (selected, the glyph ids as a hexadecimal string, shown by
// the run's procedure) with their colour and placement, and the underline and strike lines
// a run asks for. The text of text boxes and the text of drawn pictures (metafiles) both go
// this way. Window thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolbox/render_canvas.h"
#include "toolbox/types.h"

namespace registry {
class FontObject;
}
class PsJobResources;
class PsTextState;

// Decoration bits of a run: underline (2 and 12) and strike-through (9).
constexpr uint32_t kGlyphUnderline = 0x0004, kGlyphWordUnderline = 0x1000, kGlyphStrike = 0x0200;
constexpr uint32_t kGlyphDecorations = kGlyphUnderline | kGlyphWordUnderline | kGlyphStrike;

struct PsGlyphRun {
    const registry::FontObject* font = nullptr;
    const uint16_t* glyphs = nullptr;
    int32_t count = 0;
    // (x, y) of each glyph on the baseline in canvas units, and one pair more where the run
    // ends (needed by the decorations only).
    const double* positions = nullptr;
    CanvasColour colour{};
    // The document colour of the text, or -1 for a colour given by value only.
    int16_t colourId = -1;
    Fixed shade = kFixedOne;
    uint32_t decorations = 0;
};

// Where the run's points go on the page: a plain translation of the canvas, or its
// transformation written before the text and ended after it.
struct PsTextPlacement {
    bool plain = true;
    double dx = 0, dy = 0;
};
// The text colour (by value, or on a plate its document colour) and the placement of a piece
// of text on the canvas: false when it draws nothing (a clear colour).
bool beginPsTextPiece(RenderCanvas& canvas, PsTextState& state, const CanvasColour& colour, int16_t colourId,
                      Fixed shade, PsTextPlacement* placement);
void endPsTextPiece(PsTextState& state, const PsTextPlacement& placement);

// Writes the run through the job's font resources: while the page's glyphs are noted its
// glyphs are recorded (true); else in the face downloaded on the page, then its decorations.
// False when its face was not downloaded with those glyphs: the caller draws the outlines.
bool psWriteGlyphRun(PsJobResources& resources, PsTextState& state, RenderCanvas& canvas, const PsGlyphRun& run);
// The underline and strike-through lines of a run (its decorations bits), from its first
// position to its end, at the font's own measures.
void psWriteGlyphDecorations(PsTextState& state, RenderCanvas& canvas, const PsGlyphRun& run);

// The glyphs of characters in the font and their positions from (x, y): each glyph's
// advance is the one given (one a character, canvas units) or the font's own at its size
// (16.16 points taken as canvas units). positions gets count + 1 pairs. Characters the
// font lacks give glyph 0.
void glyphPositions(const registry::FontObject& font, std::u16string_view characters, double x, double y,
                    const int32_t* advances, std::vector<uint16_t>* glyphs, std::vector<double>* positions);
