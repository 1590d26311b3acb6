/*
 * Writes the PostScript of text as operands followed by an operator string from list 804. Font,
 * baseline and colour are remembered, and a value known to be current is left out. The output is
 * therefore right only if reset() is called wherever the PostScript state changed behind the
 * object; both ends of a transform do that themselves. writeGlyphRun joins the pieces in a fixed
 * order: font and position, glyph string, offsets when there are several glyphs, then the showing
 * operator.
 */
#include "output/ps_text_state.h"

#include <algorithm>
#include <string>

#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"
#include "text/drawing/glyph_runs.h"

namespace {
// Strings of list 804.
constexpr int16_t kFontDefine = 1, kFontSelect = 2, kTextOnBaseline = 4, kTextMoveTo = 5;
constexpr int16_t kShowPlain = 6, kShowLetters = 7, kShowWords = 8, kShowPositioned = 9, kShowEffect = 10,
                  kShowEffectSingle = 11, kOffsetsOpen = 12, kOffsetsClose = 13, kTransformBegin = 14,
                  kTransformEnd = 15, kUnderline = 21, kStrike = 22;
// The most negative Fixed stands for an unknown baseline, so a move to any other y after a reset
// writes both coordinates.
constexpr Fixed kNoBaseline = Fixed(0x80000000);
}  // namespace

// Subtracts in double and converts once, so only the difference is rounded. With positions (10,
// 20) and (16, 20), index 1 gives (6, 0).
FixedPoint glyphOffset(const double* positions, int32_t index) {
    FixedPoint p;
    p.h = fixedOfPoints(positions[2 * index] - positions[0]);
    p.v = fixedOfPoints(positions[2 * index + 1] - positions[1]);
    return p;
}

void PsTextState::reset() {
    font_ = -1;
    baseline_ = kNoBaseline;
    // Components are 16-bit unsigned, so -1 matches none of them and the next colour is written.
    colour_[0] = colour_[1] = colour_[2] = -1;
}

// Leaves font_ alone: a defined font still has to be selected before it is current.
void PsTextState::defineFont(int32_t fontNumber, const std::string& name, Fixed sizeH, Fixed sizeV) {
    psWriteInteger(fontNumber);
    psWriteBytes(name.data(), -int32_t(name.size()));
    psWriteText(" ", 0);
    psWriteNumberPair(sizeH, sizeV, 3);
    psWriteString(kPsTextPieces, kFontDefine, kPsLineEndAfter);
}

void PsTextState::selectFont(int32_t fontNumber, Fixed x, Fixed y) {
    if (fontNumber == font_) {
        // Type 0 keeps moveTo from taking its silent exit.
        moveTo(x, y, 0);
        return;
    }
    psWriteInteger(fontNumber);
    psWriteNumberPair(x, y, 4);
    psWriteString(kPsTextPieces, kFontSelect, kPsLineEndAfter);
    font_ = fontNumber;
    // The select operator takes the position too, so the baseline is now known and a following
    // move at this y needs only x.
    baseline_ = y;
}

void PsTextState::moveTo(Fixed x, Fixed y, int32_t type) {
    // Leaves before baseline_ changes, since no move was written.
    if (type == 1 || type == 2) return;
    // After a move to (72, 700), a move to (90, 700) writes only 90, while (90, 688) writes the
    // pair and makes 688 the baseline.
    if (y == baseline_) {
        psWriteNumber(x, 4);
        psWriteString(kPsTextPieces, kTextOnBaseline, kPsSpaceAfter);
        return;
    }
    psWriteNumberPair(x, y, 4);
    psWriteString(kPsTextPieces, kTextMoveTo, kPsSpaceAfter);
    baseline_ = y;
}

int32_t PsTextState::runKind(uint32_t style, int32_t type, int32_t countA, int32_t countB) {
    // Bits 3 and 4 of the style must hold exactly 2: 0x10 is an effect, 0x18 is not.
    const bool effect = ((style >> 3) & 3) == 2;
    switch (type) {
    case 0:
    case 3:
        // Counts 5 and 5 give kind 3, or 4 with the effect; counts 5 and 1 give 0 or 5.
        if (countA > 1 && countB > 1 && countB >= countA) return 3 + (effect ? 1 : 0);
        return effect ? 5 : 0;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
    }
}

void PsTextState::writeRunEnd(int32_t kind) {
    // The order must match the numbers runKind answers, since the kind is the index.
    static constexpr int16_t kEnds[6] = {kShowPlain, kShowLetters, kShowWords, kShowPositioned, kShowEffect,
                                         kShowEffectSingle};
    if (kind < 0 || kind > 5) kind = 0;
    psWriteString(kPsTextPieces, kEnds[kind], kPsLineEndAfter);
}

void PsTextState::writeTransform(const double matrix[6]) {
    for (int i = 0; i < 6; i += 2) psWriteNumberPair(fixedOfPoints(matrix[i]), fixedOfPoints(matrix[i + 1]), 4);
    psWriteString(kPsTextPieces, kTransformBegin, kPsLineEndAfter);
    // The new coordinates are not the baseline's.
    reset();
}

void PsTextState::endTransform() {
    psWriteString(kPsTextPieces, kTransformEnd, kPsLineEndAfter);
    // Font and baseline set inside the transform do not hold outside it.
    reset();
}

void PsTextState::writeHexGlyphs(const uint16_t* codes, int32_t count) { psWriteHexWords(codes, count); }

void PsTextState::writeGlyphRun(int32_t fontNumber, const uint16_t* glyphs, int32_t count, const double* positions,
                                double dx, double dy) {
    if (count <= 0 || !glyphs || !positions) return;
    selectFont(fontNumber, fixedOfPoints(positions[0] + dx), fixedOfPoints(positions[1] + dy));
    writeHexGlyphs(glyphs, count);
    // Style 0 and type 3 leave two results: kind 0 for a single glyph, kind 3 for two or more.
    const int32_t kind = runKind(0, 3, count, count);
    // dx and dy shift only the start; offsets are differences and need no shift.
    if (kind == 3) writeGlyphOffsets(positions, count, 1, 1);
    writeRunEnd(kind);
}

bool PsTextState::setTextColour(const uint16_t rgb[3], bool colourKnown) {
    if (colourKnown && colour_[0] == rgb[0] && colour_[1] == rgb[1] && colour_[2] == rgb[2]) return false;
    psWriteRgbComponents(rgb, true, true);
    for (int i = 0; i < 3; ++i) colour_[i] = rgb[i];
    return true;
}

void PsTextState::writeGlyphOffsets(const double* positions, int32_t count, double scaleX, double scaleY) {
    psWriteString(kPsTextPieces, kOffsetsOpen, kPsLineEndBefore);
    // Each glyph's displacement to the next; the last one moves nowhere.
    std::string offsets;
    constexpr size_t kOffsetsPiece = 65536;
    // The reserve is capped so that a long run does not claim memory for all its offsets; the
    // extra 64 bytes leave room for the pair that crosses the limit.
    offsets.reserve(std::min(size_t(std::max(count, 0)) * 16, kOffsetsPiece + 64));
    for (int32_t i = 0; i < count; ++i) {
        // Keeps the reads inside the array. Positions (0, 0), (6, 0), (13, 0) at scale 1 give the
        // pairs 6 0, 7 0 and 0 0.
        const bool last = i + 1 >= count;
        const double dx = last ? 0 : (positions[2 * i + 2] - positions[2 * i]) * scaleX;
        const double dy = last ? 0 : (positions[2 * i + 3] - positions[2 * i + 1]) * scaleY;
        appendPsNumber(&offsets, fixedOfPoints(dx), 4);
        appendPsNumber(&offsets, fixedOfPoints(dy), 4);
        // Written in pieces: a write's length is a 32-bit count.
        if (offsets.size() >= kOffsetsPiece) psWriteRawBytes(offsets.data(), int32_t(offsets.size())), offsets.clear();
    }
    psWriteRawBytes(offsets.data(), int32_t(offsets.size()));
    psWriteString(kPsTextPieces, kOffsetsClose, kPsLineEndAfter);
}

void PsTextState::writeUnderline(Fixed startX, Fixed y, Fixed length, Fixed width) {
    // The length goes first here, as a pair with 0, whereas writeStrike puts the start point
    // first; the operand orders are not interchangeable.
    psWriteNumberPair(length, 0, 4);
    psWriteNumberPair(startX, y, 4);
    psWriteNumber(width, 4);
    psWriteString(kPsTextPieces, kUnderline, kPsLineEndAfter);
}

void PsTextState::writeStrike(Fixed startX, Fixed baseline, Fixed length, Fixed height, Fixed width) {
    psWriteNumberPair(startX, baseline, 4);
    psWriteNumber(length, 4);
    psWriteNumber(height, 4);
    psWriteNumber(width, 4);
    psWriteString(kPsTextPieces, kStrike, kPsLineEndAfter);
}
