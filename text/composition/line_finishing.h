// The finishing of a composed line once its end checkpoint is known: whether the text at
// its end must be shaped again first, and its horizontal geometry: the pen at the line's end, its free space, alignment and justification, the edges of the line's
// scratch item, the geometry of its paragraph rules and the indent value handed on to the
// next line. Pure arithmetic on the values the line composer passes in; the composer owns
// the scratch items and the LineState.
#pragma once

#include <cstdint>

#include "text/composition/line_checkpoints.h"
#include "text/composition/line_metrics.h"
#include "text/composition/line_state.h"
#include "text/composition/scratch_lines.h"
#include "toolbox/types.h"

// Paragraph alignments.
enum : int32_t {
    kAlignLeft = 0,
    kAlignCentre = 1,
    kAlignRight = 2,
    kAlignJustify = 3,
    kAlignForceJustify = 4,
};

// The H&J flags byte: with its sign bit set a justified line of one word that fits at the
// optimum spacing is left unjustified.
constexpr uint8_t kHjSingleWordUnjustified = 0x80;

// The rules of line finishing that depend on the document's composition version, read in
// this one place.
struct LineFinishingRules {
    bool tabEdgeFromLineLeft;          // the last tab position counts from the line's left
    bool centredTabEdgeWithTrailing;   // a centred tab line's end includes its trailing space
    bool forcedBreakSpaceRemoved;      // a forced break gives back its space's optimum width
};
LineFinishingRules lineFinishingRules(int16_t compositionVersion);

struct LineFinishingInput {
    LineProgress progress;  // the end checkpoint's running values
    int32_t alignment = kAlignLeft;
    bool justified = false;  // the composer's choice for this line
    bool atStoryEnd = false;
    bool afterSoftBreak = false;
    bool afterForcedBreak = false;  // a forced break that is not a soft break
    bool hasTabs = false;
    bool endsAfterTab = false;      // the end checkpoint's tab flag
    int32_t tabCount = 0, tabCountAtIndent = 0;
    bool fixedWidth = false;        // the phase asks for the line's minimum width
    Fixed minimumWidth = 0;
    Fixed columnLeft = 0, columnRight = 0;
    Fixed firstLineIndent = 0;      // the first-line indent in force
    Fixed forcedBreakSpaceWidth = 0;  // the run font's space width
    Fixed ruleAboveRoom = 0;        // what a relative rule above is measured against
    SpacingValues hj;
    uint8_t hjFlags = 0;
    int16_t compositionVersion = 13;
};

struct LineFinishingResult {
    Fixed free = 0;                // the free space before alignment
    Fixed freeForAnchoredItems = 0;
    Fixed lineStart = 0;           // after alignment
    Fixed penX = 0;
    bool justified = false;
};

// True when a justified line of one word fits its slot at the optimum spacing.
bool singleWordFitsAtOptimum(const LineFinishingInput& in);

// Finishes the line's horizontal geometry into the main item and, when given, the rules
// above and below; hands the indent value on through the LineState.
LineFinishingResult finishLineGeometry(const LineFinishingInput& in, LineScratchItem& main, LineState& line,
                                       RuleScratchItem* ruleAbove, RuleScratchItem* ruleBelow);

// Whether a line must be shaped again before it is finished. The recheck flag is the
// program's; the continue position is the LineState's: a line ending inside a word before
// it asks for the shaping once, and the same line composed again after the shaping ends at
// the continue position and finishes.
struct LineReshapeState {
    bool recheck = false;
    int32_t continuePosition = 0;
};
struct LineEndFacts {
    int32_t lineStart = 0, endPosition = 0, currentPosition = 0, limitPosition = 0;
    bool holdsText = false;
    bool insideWord = false;
    bool endsWithHyphen = false;
    bool afterTrailingSpace = false;
    bool atStoryEnd = false;
};
// True when the text at the line's end goes to be shaped again: the continue position then
// becomes the end position, the flag is cleared and the line is composed again from
// `lineStart`. False: the line is finished.
bool lineNeedsReshape(const LineEndFacts& facts, LineReshapeState& state);
