// The space a line adds above itself: the program-wide values the line driver sets for
// the line in progress, and lineSpaceAdjust, which works out from them how far a line
// moves for its leading. Window thread only; valid while one composition runs.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// The space the line in progress adds above itself (may be negative), and the divisor of
// font measures while text is scaled (0: none).
extern Fixed lineSpaceDelta;
extern Fixed textScaleDivisor;

// What lineSpaceAdjust reads of the document: its format level and its first flag byte
// (bit 0: an explicit leading keeps the line where it is).
struct LineSpaceDocument {
    int16_t formatLevel = 13;
    uint8_t firstFlags = 0;
};
constexpr uint8_t kLeadingKeepsLine = 0x01;
// Bit 2 of a paragraph's leading flags: the leading grows or shrinks the font's own.
constexpr uint8_t kLeadingRelative = 0x04;

// From the font's size, the ascent, the accumulated space *accumulated and the offset
// *offset (set here), the first-line flag (the font at least its minimum size), the paragraph's leading flags and explicit
// leading: answers whether the offset moves the line (true), otherwise the space is
// carried in *accumulated. A negative space never moves the line above what was
// accumulated.
bool lineSpaceAdjust(Fixed fontSize, Fixed ascent, Fixed* accumulated, Fixed* offset, bool firstLineFlag,
                     uint8_t flags, Fixed explicitValue, const LineSpaceDocument& document);

class CompositionJob;
class Story;
struct LineMetricsAnswer;

// The line metrics of a story without a job of its own (a job without a box reads the
// story's formats); -1 without a story, a format or a font.
int32_t storyLineMetricsAt(Story* story, int32_t position, int32_t count, LineMetricsAnswer* out, bool scales = true,
                           Fixed gridStep = 0);
