/*
 * Copies finished scratch items into line records for the box's line list, one function for text
 * lines and one for paragraph rules. Both return a fresh record by value and leave the scratch
 * item as it was.
 */
#include "text/composition/scratch_lines.h"

LineRecord lineRecordFromScratch(const LineScratchItem& main, int32_t nextStart, int32_t boxFirstPosition) {
    LineRecord line;
    line.position = main.startOffset;
    // nextStart is a story position but startOffset counts from the box, hence both are
    // subtracted: 150 - 100 - 20 gives 30 characters.
    line.length = nextStart - boxFirstPosition - main.startOffset;
    line.kind = 0;
    line.top = main.top;
    line.baseline = main.baseline;
    line.bottom = main.bottom;
    // Only the ascent is taken; the largest top and bottom in the other two extents stay behind.
    line.ascent = main.extents[0];
    line.descent = main.descent;
    line.left = main.left;
    line.right = main.right;
    line.firstItem = main.firstItem;
    line.itemCount = main.itemCount;
    line.wordSpacing = main.spacing.word;
    line.charSpacing = main.spacing.character;
    line.indentLines = main.indentLines;
    line.indentValue = main.indentValue;
    line.dropCapLines = main.dropCapLines;
    line.dropCapChars = main.dropCapChars;
    line.dropCapValue = main.dropCapValue;
    line.endsParagraph = main.endsParagraph;
    line.gridLocked = main.gridLocked;
    line.endsWithHyphen = main.endsWithHyphen;
    line.endsWithForcedBreak = main.endsWithForcedBreak;
    line.justified = main.justified;
    line.stretched = main.stretched;
    line.lastLine = main.lastLine;
    return line;
}

// Does not look at rule.active, so the caller decides whether a record is wanted. Length and item
// fields keep the LineRecord defaults.
LineRecord ruleRecordFromScratch(const RuleScratchItem& rule, bool below, int32_t relativePosition) {
    LineRecord line;
    line.position = relativePosition;
    line.kind = lineKindRule;
    line.top = rule.top;
    line.baseline = rule.baseline;
    line.bottom = rule.bottom;
    line.left = rule.left;
    line.right = rule.right;
    line.ruleBelow = below;
    line.rulePosition = rule.offset;
    line.ruleThickness = rule.width;
    return line;
}
