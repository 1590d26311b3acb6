#include "text/composition/line_checkpoints.h"

#include <cstring>

LineProgress LineProgress::atLineStart() {
    LineProgress p;
    std::memset(&p, 0, sizeof p);
    p.wordSpacing = kSpacingUnset;
    p.charSpacing = kSpacingUnset;
    p.reserved = kProgressReservedAtStart;
    p.lastTabItem = -1;
    return p;
}

void LineProgress::markIndentHere(Fixed x) {
    indentLines = kIndentHereLines;
    indentHere = int16_t(x / 8192);
}

bool findBreakCheckpoint(const LineCheckpointQueue& queue, LineCheckpoint* out, bool lastOnly, int32_t limitPosition) {
    if (queue.empty() || !out) return false;
    size_t i = queue.size() - 1;
    if (!lastOnly && queue[i].kind != kCheckpointLineStart) {
        // Glyphs and special characters are no place to end a line; nor is anything past
        // the limit. The first checkpoint is taken whatever it is.
        while (i > 0 && (queue[i].kind == kCheckpointSpecial || queue[i].kind == kCheckpointGlyph ||
                         queue[i].position > limitPosition))
            --i;
    }
    *out = queue[i];
    return true;
}
