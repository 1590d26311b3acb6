// The per-line counters of the composition driver and the tests it makes on a box's
// lines: the indent-lines and hyphens-in-a-row counters, the run of hyphenated lines
// that follows a line, and the rule items that belong to a line.
#include <cstdint>

#include "text/composition/box_ends.h"
#include "text/composition/line_phase.h"
#include "text/line_item_list.h"

void advanceLineCounters(LineState& state, bool endedWithHyphen, int16_t hyphenLimit) {
    int16_t& lines = state.indentLines;
    if (lines == kIndentToParagraphEndStart) {
        lines = kIndentToParagraphEnd;
    } else if (lines != 0 && lines != kIndentToParagraphEnd && !state.holdIndentCount) {
        if (--lines == 0) state.indentValue = 0;
    }
    if (!endedWithHyphen)
        state.hyphensInRow = hyphenLimit;
    else if (state.hyphensInRow != 0 && state.hyphensInRow != kHyphensUnlimited)
        --state.hyphensInRow;
}

Fixed firstLineIndentFor(bool firstLine, const LineParagraphFormat& format) {
    return firstLine ? format.firstLineIndent : 0;
}

bool hyphenRunAllows(int32_t remaining, const LineItemList& lines, int32_t index) {
    for (int32_t i = index + 1; i < lines.lineCount(); ++i) {
        const LineRecord& l = lines.lines[size_t(i)];
        if (!isTextLineKind(l.kind) || !l.endsWithHyphen) break;
        if (--remaining < 0) return false;
    }
    return true;
}

int32_t ruleItemsBefore(const LineItemList& lines, int32_t index) {
    if (index <= 0 || index > lines.lineCount()) return 0;
    const int32_t position = index < lines.lineCount() ? lines.lines[size_t(index)].position
                                                       : lines.lines[size_t(index - 1)].position;
    int32_t count = 0;
    for (int32_t i = index - 1; i >= 0; --i) {
        const LineRecord& l = lines.lines[size_t(i)];
        if (l.kind != lineKindRule || l.position != position) break;
        // A grid-locked rule above its line stays where it is and ends the count.
        if (!l.ruleBelow && l.gridLocked) break;
        ++count;
    }
    return count;
}
