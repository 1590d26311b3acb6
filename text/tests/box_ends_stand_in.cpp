// Stand-ins for the box-end routines while they are written elsewhere: the counters as
// the driver needs them, no rule items, no pages inserted, no alignment and no fitting.
#include "text/composition/box_ends.h"

#include "text/composition/line_phase.h"
#include "text/line_item_list.h"

void advanceLineCounters(LineState& state, bool endedWithHyphen, int16_t hyphenLimit) {
    if (state.indentLines == kIndentToParagraphEndStart) {
        state.indentLines = kIndentToParagraphEnd;
    } else if (state.indentLines != 0 && state.indentLines != kIndentToParagraphEnd && !state.holdIndentCount) {
        if (--state.indentLines == 0) state.indentValue = 0;
    }
    if (!endedWithHyphen)
        state.hyphensInRow = hyphenLimit;
    else if (state.hyphensInRow != 0 && state.hyphensInRow != kHyphensUnlimited)
        --state.hyphensInRow;
}

bool hyphenRunAllows(int32_t remaining, const LineItemList& lines, int32_t index) {
    for (int32_t i = index + 1; i < lines.lineCount() && isTextLineKind(lines.line(i)->kind); ++i) {
        if (!lines.line(i)->endsWithHyphen) break;
        if (--remaining < 0) return false;
    }
    return true;
}

int32_t ruleItemsBefore(const LineItemList&, int32_t) { return 0; }
void alignColumnsVertically(ItemObject*, LineItemList&) {}
LineStatus insertPagesAutomatically(ItemObject*, LinePhase&, int32_t) { return lineKindOverflow; }
void placeOverflowEnd(ItemObject*, LinePhase&, LineItemList&, int32_t) {}
bool autoFitBox(ItemObject*, LinePhase&, LineItemList&) { return false; }
