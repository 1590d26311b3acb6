// The scratch items a line is composed into before the composition driver puts it in the
// box's line list: the main item (the text line), the rules above and below its paragraph
// and the end item. The phase owns one ScratchLines for a composition; the line composer
// fills it and the driver reads it.
#pragma once

#include <cstdint>

#include "text/composition/line_metrics.h"
#include "text/composition/line_state.h"
#include "text/line_item_list.h"
#include "toolbox/types.h"

// The scratch item of a line: its edges (the column's coordinates), vertical measures,
// spacing and indent value (1/8 points, 0 for none), where its text and glyph items start,
// the status it ended with and how it ended.
struct LineScratchItem {
    Fixed left = 0, right = 0, top = 0, bottom = 0, baseline = 0;
    SpacingPair spacing;
    int16_t indentValue = 0;
    int16_t indentLines = 0;
    // The drop cap of the line's paragraph: the lines it spans, and on the line that holds
    // it its characters and its width (1/8 points).
    uint8_t dropCapLines = 0, dropCapChars = 0;
    int16_t dropCapValue = 0;
    bool stretched = false;
    bool rightEdgeAtLineEnd = false;

    int32_t startOffset = 0;  // the line's start minus the box's first position
    int32_t firstItem = -1;
    int32_t itemCount = 0;
    LineStatus status = lineKindStoryEnd;
    Fixed descent = 0;
    Fixed extents[3] = {};  // ascent, the largest top and the largest bottom of the line's runs
    bool endsWithForcedBreak = false;
    bool endsWithHyphen = false;
    bool justified = false;
    bool lastLine = false;
    bool endsParagraph = false;
    bool gridLocked = false;
    bool savedExtents = false;  // the line gives back the LineState's saved extents

    void reset() { *this = LineScratchItem(); }
    Fixed width() const { return right - left; }
};

// How far a paragraph rule runs.
enum : int16_t {
    kRuleLengthIndents = 0,
    kRuleLengthText = 1,
    kRuleLengthColumn = 2,
};

// A paragraph rule's settings and the geometry finishing gives its scratch item. A rule
// that is not active is left alone; one whose insets leave no length becomes inactive.
struct RuleScratchItem {
    bool active = false;
    bool absoluteOffset = false;
    int16_t lengthMode = kRuleLengthIndents;
    Fixed offset = 0;  // points when absolute, else a fraction (Fixed 1.0 the whole room)
    Fixed width = 0;
    Fixed leftInset = 0, rightInset = 0;
    Fixed left = 0, right = 0, top = 0, bottom = 0, baseline = 0;
};

struct ScratchLines {
    LineScratchItem main;
    RuleScratchItem ruleAbove, ruleBelow;
    LineRecord endItem;  // a gap, column, box, overflow or story end item
};

// The text line record of the main scratch item, ending where the next line starts
// (story positions).
LineRecord lineRecordFromScratch(const LineScratchItem& main, int32_t nextStart, int32_t boxFirstPosition);
// The rule item of a scratch rule at a relative position.
LineRecord ruleRecordFromScratch(const RuleScratchItem& rule, bool below, int32_t relativePosition);
