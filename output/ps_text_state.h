// The text state of PostScript output: the current font, baseline and text colour of the
// text being written, so that repeated values are not written again, and the pieces of a
// glyph run (font definition and selection, moves along the baseline, the glyphs as a
// hexadecimal string of two-byte glyph ids, the run's showing procedure by run kind).
// One per text being drawn; a graphics-state restore forgets the font, so the state is
// reset wherever the PostScript state was given back. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

// The text pieces of PostScript string list 804.
constexpr int16_t kPsTextPieces = 804;

class PsTextState {
public:
    PsTextState() { reset(); }
    void reset();

    // Defines font number n for the page: the font named (a string literal the prolog turns
    // into a name) at the sizes in points, its y axis turned for the page's downward y.
    void defineFont(int32_t fontNumber, const std::string& name, Fixed sizeH, Fixed sizeV);
    // Selects the font and moves to (x, y): the same font writes only the move.
    void selectFont(int32_t fontNumber, Fixed x, Fixed y);
    // Run types 1 and 2 write nothing; on the current baseline only x, else the pair.
    void moveTo(Fixed x, Fixed y, int32_t type);
    // The showing procedure by run kind (0 to 5) and what it needs after the glyphs.
    static int32_t runKind(uint32_t style, int32_t type, int32_t countA, int32_t countB);
    void writeRunEnd(int32_t kind);
    // The transformation of text drawn turned or scaled: three pairs and its operator; its end.
    void writeTransform(const double matrix[6]);
    void endTransform();
    // The glyphs as "<" four hexadecimal digits a glyph id ">".
    void writeHexGlyphs(const uint16_t* codes, int32_t count);
    // A run of glyphs in font n: the font selected at the first glyph's position (moved by
    // dx, dy), the glyphs, their offsets when there are several, the run's end.
    void writeGlyphRun(int32_t fontNumber, const uint16_t* glyphs, int32_t count, const double* positions, double dx,
                       double dy);
    // The text colour as 16-bit RGB components, grey when all equal; true when written.
    // colourKnown false: the PostScript colour was changed by other drawing since.
    bool setTextColour(const uint16_t rgb[3], bool colourKnown);
    // The offsets of each glyph from the one before, written for the positioned show.
    void writeGlyphOffsets(const double* positions, int32_t count, double scaleX, double scaleY);

    // The underline of a stretch: from x along the length, its middle at y, so wide.
    void writeUnderline(Fixed startX, Fixed y, Fixed length, Fixed width);
    // The strike of a stretch on the baseline at (x, y): its length, the height of its middle
    // above the baseline and its width.
    void writeStrike(Fixed startX, Fixed baseline, Fixed length, Fixed height, Fixed width);

    int32_t currentFont() const { return font_; }
    Fixed currentBaseline() const { return baseline_; }

private:
    int32_t font_ = -1;
    Fixed baseline_ = Fixed(0x80000000);
    int32_t colour_[3] = {-1, -1, -1};
};

// The offset of glyph index from glyph 0 in a positions array of (x, y) pairs.
FixedPoint glyphOffset(const double* positions, int32_t index);
