/*
 * Turns runs of characters into PostScript text output through the current stream. psBeginText
 * starts a fresh program-wide state, psWriteTextRun is called for each run, and psEndText closes
 * what was opened, so the three belong in that order. The state remembers the colour, glyph mode
 * and baseline last written, which lets a run leave out what has not changed. Within a run the
 * order is colour, glyph mode, position, operands, string, show operator, then underline and
 * rules. PostScript takes operands before their operator, so that sequence is part of the output's
 * meaning.
 */
#include "output/ps_text_runs.h"

#include <algorithm>
#include <limits>
#include <string>

#include "colour/output_colours.h"
#include "geometry/fixed_matrix.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "output/ps_colour.h"
#include "output/ps_stream.h"
#include "toolbox/char_classes.h"
#include "toolbox/fixed_math.h"
#include "toolbox/windows_charset.h"

bool colourInksCurrentPlate(int16_t colourId, Fixed shade) { return printsOnCurrentPlate(colourId, shade) != 0; }

namespace {
// These carry the values of kPsSpaceAfter, kPsLineEndAfter and kPsLineEndBefore and must stay
// equal to them, since they are passed as the writer's spacing flags.
constexpr uint32_t kBl = 2, kNl = 8, kNlBefore = 4;
// Strings of list 800.
constexpr int16_t kShowWidthsEffect = 23, kShowWidthsPair = 24, kShowWidths = 25, kShowOneEffect = 26,
                  kRuleLine = 30, kUnderlineRun = 50, kGlyphMode = 51, kMoveX = 52, kOverprintPlate = 57,
                  kTextColourOpen = 96, kTextColourSet = 97, kTextColourClose = 98, kItemTransform = 142,
                  kItemTransformEnd = 143;
// Strings of list 801.
constexpr int16_t kDictEnd = 11, kMoveXY = 14, kShowWordsA = 19, kTextClosing = 20, kShowBothA = 22,
                  kSaveState = 23, kRestoreState = 24, kShowOneB = 30, kShowWordsB = 31, kShowBothB = 32,
                  kShowLettersA = 42, kShowOneA = 56, kShowLettersB = 60, kTrue = 82, kFalse = 83;
// Strings of list 802.
constexpr int16_t kOverprintBegin = 24;

// Sums of 16.16 values are made in 64 bits and pinned here to the nearest end of the range, so an
// extreme layout value cannot wrap to the opposite sign.
Fixed saturated(int64_t v) {
    return Fixed(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void writeGlyphMode(int32_t mode) {
    psWriteInteger(mode);
    psWriteString(kPsPieces, kGlyphMode, kBl);
    // Recorded with the write, so that psWriteTextRun can skip a mode already in force.
    psTextRunState().glyphMode = mode;
}

// A rule value of a run: the settings give it in units of three times the run's size
// unless they are absolute.
Fixed ruleValue(const PsTextRun& run, Fixed value) {
    // A relative value of 0.125 at size 8 gives 1, times 3 is 3 points. The tripling is done in 64
    // bits before the clamp.
    return run.rulesAbsolute ? value : saturated(int64_t(FixedMultiply(value, run.size)) * 3);
}
}  // namespace

PsTextRunState& psTextRunState() {
    static PsTextRunState state;
    return state;
}

int32_t textSpacingKind(int32_t count, bool secondForm, bool byKind, const TextRunSpacing& s) {
    // Tested first, so a single character is kind 0 even in the second form.
    if (count == 1) return 0;
    if (secondForm || !byKind) return -1;
    // With letter 2, tracking 0.5, space 3 and word 1, 2 - 0.5 is above 0 (bit 0) and 0.5 differs
    // from -4 (bit 1), giving kind 3. A letter space below the tracking sets no bit.
    int32_t kind = 0;
    if (int64_t(s.letter) - s.tracking > 0) kind |= 1;
    if (int64_t(s.tracking) != -(int64_t(s.space) + s.word)) kind |= 2;
    return kind;
}

// Spacing mode 2 changes the operator for kinds -1 and 0 only, the same two for which
// psWriteTextRun writes the effect value. The operator chosen must match the operands already
// written, so change both together.
PsStringRef textShowOperator(int32_t kind, bool spacingMode2, bool secondForm, bool pairWritten) {
    switch (kind) {
    case -1:
        return {kPsPieces, spacingMode2 ? kShowWidthsEffect : pairWritten ? kShowWidthsPair : kShowWidths};
    case 0:
        if (spacingMode2) return {kPsPieces, kShowOneEffect};
        return {kPsProcedures, secondForm ? kShowOneB : kShowOneA};
    case 1: return {kPsProcedures, secondForm ? kShowLettersB : kShowLettersA};
    case 2: return {kPsProcedures, secondForm ? kShowWordsB : kShowWordsA};
    case 3: return {kPsProcedures, secondForm ? kShowBothB : kShowBothA};
    default: return {kPsProcedures, secondForm ? kShowOneB : kShowOneA};
    }
}

void psBeginText(const ItemObject* item) {
    PsTextRunState& state = psTextRunState();
    // Reset before the error check, so nothing remembered from an earlier item survives even when
    // the writer has stopped.
    state = PsTextRunState{};
    if (outputErrorWord() != 0) return;
    // Items of kind 1 to 4 never get a transformation written here; a null item gets only the
    // glyph mode.
    const bool plainKind = item && item->kind >= 1 && item->kind <= 4;
    if (item && !plainKind && needsComplexDrawing(item)) {
        FixedMatrix m{};
        ItemGetTransform(item, &m);
        const Fixed a = m.a, b = m.b, c = m.c, d = m.d, tx = m.tx, ty = m.ty;
        psWriteNumberPair(a, b, 4);
        psWriteNumberPair(c, d, 4);
        psWriteNumberPair(tx, ty, 4);
        psWriteString(kPsPieces, kItemTransform, kNl);
        state.itemTransformWritten = true;
    }
    writeGlyphMode(1);
}

void psEndText() {
    PsTextRunState& state = psTextRunState();
    if (outputErrorWord() == 0) {
        // Closed in the reverse order of opening: the text colour, opened by a run, ends before
        // the item transformation that surrounds it.
        if (state.closingPending) psWriteString(kPsProcedures, kTextClosing, kNlBefore | kNl);
        if (state.textColourOpen) {
            psWriteString(kPsPieces, kTextColourClose, kNl);
            // The colour the text set is given back: the next drawing writes its own.
            forgetPsColour();
        }
        if (state.itemTransformWritten) psWriteString(kPsPieces, kItemTransformEnd, kNl);
    }
    // Done even after an error, when none of the closing strings were written. The -2 matches
    // neither a defined colour nor the -1 of a newly opened one.
    state = PsTextRunState{};
    state.lastColour = -2;
}

void psWriteConvertedText(const uint16_t* characters, int32_t count) {
    std::string bytes;
    bytes.reserve(size_t(std::max(count, 0)));
    // A character the encoding lacks shows as a question mark rather than vanishing.
    for (int32_t i = 0; i < count; ++i) bytes.push_back(char(windowsCharOfUnicode(characters[i])));
    // The negative length asks psWriteBytes for an escaped string literal. Each character gives
    // exactly one byte, so the literal agrees with the run's count; a count of 0 would not ask for
    // a literal.
    psWriteBytes(bytes.data(), -int32_t(bytes.size()));
}

void psWriteTextRun(const PsTextRun& run) {
    if (outputErrorWord() != 0 || run.count <= 0 || !run.characters) return;
    PsTextRunState& state = psTextRunState();
    const uint32_t flags = run.textFlags;
    // kTextWordUnderline is not counted here: a run with that flag alone is still dropped below
    // when it starts with a class C character or holds only class B ones.
    const bool lines = flags & (kTextUnderline | kTextRules);
    int32_t count = run.count;
    bool invisibleOnly = false;
    if (CharIsClassC(run.characters[0])) {
        // A special character goes only for the lines drawn under or through it, alone.
        if (!lines) return;
        count = 1;
    } else {
        invisibleOnly = std::all_of(run.characters, run.characters + count, CharIsClassB);
        if (invisibleOnly && !lines) return;
    }

    // The colour: tested against the plate, and written apart when the job asks for it.
    const bool colourDefined = run.colourId >= 0;
    const bool inks = colourDefined && colourInksCurrentPlate(run.colourId, run.shade);
    if (colourDefined && ((flags & kTextColoursApart) || (run.plateFlags & kPlateTextColoursApart))) {
        if (!state.textColourOpen) {
            psWriteString(kPsPieces, kTextColourOpen, kNl);
            state.textColourOpen = true;
            // A defined colour is never -1, so the first run after opening always writes its
            // colour.
            state.lastColour = -1;
        }
        if (run.colourId != state.lastColour || run.shade != state.lastShade) {
            psSetColour(run.colourId, run.shade);
            psWriteString(kPsPieces, kTextColourSet, kNl);
            state.lastColour = run.colourId;
            state.lastShade = run.shade;
        }
    }

    // Mode 2 means bit 4 set and bit 3 clear (0x10 gives 2, 0x18 gives 3). It therefore excludes
    // kTextColoursApart in the run's flags, and only the plate flag can then ask for colours
    // apart.
    const bool mode2 = textSpacingMode(flags) == 2;
    if (mode2) {
        const int32_t mode = run.plate != 0 && run.plate != 1 ? 0 : 1;
        if (mode != state.glyphMode) writeGlyphMode(mode);
    }

    // On an unchanged baseline x alone is enough. A transformed run always writes both
    // coordinates, and the initial baseline value makes an item's first run do so too.
    if (run.startY == state.baseline && !run.transformed) {
        psWriteNumber(run.startX, 4);
        psWriteString(kPsPieces, kMoveX, kBl);
    } else {
        psWriteNumberPair(run.startX, run.startY, 4);
        psWriteString(kPsProcedures, kMoveXY, kBl);
        state.baseline = run.startY;
    }

    // A run that paints nothing needs no overprint (nothing would give the old one back).
    const bool overprint = !invisibleOnly && run.plate != 0 && run.overprint && inks;
    // Needs a plate other than 0 and a defined colour that inks it. The string written under the
    // same condition after the show ends what is opened here.
    if (overprint) {
        psWriteString(kPsProcedures, kTrue, kBl);
        psWriteString(kPsOperators, kOverprintBegin, kNl);
        psWriteInteger(run.plate);
        psWriteString(kPsPieces, kOverprintPlate, kNl);
    }

    const TextRunSpacing& s = run.spacing;
    if (invisibleOnly) {
        psWriteLine("");
    } else {
        // J: what the run's end lies past the characters' own advances.
        int64_t j = int64_t(run.end) - run.startX;
        // Letters at 10 and 12 points' advance with tracking 1 and space 2 take 13 and 15; a run
        // 30 points long leaves j at 2. Class B characters count without their font advance, and
        // missing advances count as 0.
        for (int32_t i = 0; i < count; ++i) {
            const int64_t advance = run.advances ? run.advances[i] : 0;
            j -= CharIsClassB(run.characters[i]) ? int64_t(s.word) + s.space + s.tracking
                                                  : advance + s.tracking + s.space;
        }
        const int32_t kind = textSpacingKind(count, run.secondForm, run.spacingByKind, s);
        const Fixed letter = saturated(int64_t(s.letter) - s.tracking);
        const Fixed words = saturated(int64_t(s.space) + s.word + s.tracking);
        bool pairWritten = false;
        // Kind 1 puts down letter, 0, 32; kind 2 words, 0; kind 3 both groups in that order. The
        // operator written after the string consumes them, so the order is fixed.
        if (kind == 1 || kind == 3) {
            psWriteNumberPair(letter, 0, 4);
            psWriteInteger(32);
        }
        if (kind == 3 || kind == 2) psWriteNumberPair(words, 0, 4);
        if (kind == -1) {
            // A pair of zeros is left out, and pairWritten then selects the operator that expects
            // none. Mode 2 always writes it because its operator has no variant without the pair.
            if (letter != 0 || words != 0 || mode2) {
                psWriteNumberPair(letter, words, 4);
                pairWritten = true;
            }
            psWriteInteger(count - 1);
            psWriteNumber(saturated(j + ((flags & kTextColoursApart) ? s.space : 0)), 4);
        }
        psWriteConvertedText(run.characters, count);
        psWriteSpacingAfter(kBl);
        // The effect value follows the string and so is the last operand before the operator.
        if (kind < 1 && mode2) psWriteNumber(run.effectValue / 20, 4);
        const PsStringRef show = textShowOperator(kind, mode2, run.secondForm, pairWritten);
        psWriteString(show.list, show.index, kNl);
    }
    if (overprint) psWriteString(kPsProcedures, kDictEnd, kNl);

    const Fixed width = saturated(int64_t(run.end) - run.startX);
    // The move happens inside a saved state that is restored afterwards, so state.baseline needs
    // no update.
    if (flags & (kTextUnderline | kTextWordUnderline)) {
        psWriteString(kPsProcedures, kSaveState, kBl);
        psWriteNumberPair(run.startX, run.startY, 4);
        psWriteString(kPsProcedures, kMoveXY, kBl);
        psWriteNumber(width, 4);
        psWriteNumber(run.underlineThickness, 4);
        psWriteNumber(run.underlineOffset, 4);
        psWriteInteger(run.underlineStyle);
        psWriteString(kPsProcedures, kFalse, kBl);
        psWriteString(kPsProcedures, kTrue, kBl);
        psWriteString(kPsPieces, kUnderlineRun, kBl);
        psWriteString(kPsProcedures, kRestoreState, kNl);
    }
    if (flags & kTextRules) {
        // The first rule is drawn whatever its thickness; the second needs its own non-zero
        // thickness and settings not marked as defaults.
        const int32_t rules = run.rulesDefault || run.ruleThicknesses[1] == 0 ? 1 : 2;
        for (int32_t i = 0; i < rules; ++i) {
            // The default rule: a third of the size above the baseline, one point thick.
            const Fixed offset = run.rulesDefault ? FixedMultiply(0x5555, run.size) : ruleValue(run, run.ruleOffsets[i]);
            const Fixed thickness = run.rulesDefault ? Fixed(0x10000) : ruleValue(run, run.ruleThicknesses[i]);
            // Offsets lie above the baseline: the page's y grows downwards.
            const Fixed y = saturated(int64_t(run.startY) - offset);
            psWriteNumberPair(run.startX, y, 4);
            psWriteNumberPair(run.end, y, 4);
            psWriteNumber(thickness, 4);
            psWriteString(kPsPieces, kRuleLine, kNl);
        }
    }
}
