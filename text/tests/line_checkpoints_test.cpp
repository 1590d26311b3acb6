/*
 * Runs the break search over a table of small checkpoint queues and checks the values a line's
 * progress starts with. Each queue is built from kind and position pairs, searched as a copy and
 * compared entry by entry with the original, so a search that dropped or reordered entries would
 * show.
 */
#include <gtest/gtest.h>

#include <vector>

#include "text/composition/line_checkpoints.h"

namespace {

LineCheckpointQueue queueOf(const std::vector<std::pair<int32_t, int32_t>>& kindsAndPositions) {
    LineCheckpointQueue q;
    for (auto [kind, position] : kindsAndPositions) {
        LineCheckpoint c{kind, position, LineProgress::atLineStart()};
        c.state.penX = position << 16;  // tells the copies apart
        q.push_back(c);
    }
    return q;
}

TEST(LineCheckpoints, BreakSearchSkipsGlyphsAndSpecialsAndLeavesTheQueue) {
    const auto start = kCheckpointLineStart, space = kCheckpointWordSpace, glyph = kCheckpointGlyph,
               special = kCheckpointSpecial, control = kCheckpointControl, fixed = kCheckpointFixedSpace;
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> queue;
        bool lastOnly;
        int32_t limit;
        int32_t wantPosition;
        const char* why;
    };
    // With limit 20 the entry at 22 is too far and 18 wins. With limit 12 both 15 and 22 are too
    // far, so the search falls back to the first entry, 10. The limit 0x7FFFFFFF excludes no
    // position, which leaves the kinds alone to decide.
    const Case cases[] = {
        {{{start, 10}}, false, 0, 10, "only the line start: it is the answer whatever the limit"},
        {{{start, 10}, {space, 15}, {glyph, 18}}, true, 0, 18, "lastOnly takes the last"},
        {{{start, 10}, {space, 15}, {glyph, 18}, {special, 19}}, false, 0x7FFFFFFF, 15, "glyphs and specials skipped"},
        {{{start, 10}, {space, 15}, {control, 18}, {fixed, 22}}, false, 20, 18, "past the limit skipped"},
        {{{start, 10}, {space, 15}, {fixed, 22}}, false, 12, 10, "nothing fits: the first"},
        {{{glyph, 10}, {glyph, 12}}, false, 0x7FFFFFFF, 10, "the first is taken whatever its kind"},
        {{{start, 10}, {space, 15}, {start, 30}}, false, 0, 30, "a last line start is the answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const LineCheckpointQueue before = queueOf(c.queue);
        LineCheckpointQueue q = before;
        LineCheckpoint out{};
        ASSERT_TRUE(findBreakCheckpoint(q, &out, c.lastOnly, c.limit));
        EXPECT_EQ(out.position, c.wantPosition);
        EXPECT_EQ(out.state.penX, c.wantPosition << 16) << "the whole checkpoint is copied";
        ASSERT_EQ(q.size(), before.size()) << "skipped checkpoints survive for a later search";
        for (size_t i = 0; i < q.size(); ++i) {
            EXPECT_EQ(q[i].kind, before[i].kind);
            EXPECT_EQ(q[i].position, before[i].position);
        }
    }
    LineCheckpoint out{};
    // An empty queue has no first entry to fall back on, so this is the one input here for which
    // the search reports failure.
    EXPECT_FALSE(findBreakCheckpoint({}, &out, false, 0));
}

TEST(LineCheckpoints, LineStartValuesAndIndentHere) {
    const LineProgress p = LineProgress::atLineStart();
    EXPECT_EQ(p.wordSpacing, kSpacingUnset);
    EXPECT_EQ(p.charSpacing, kSpacingUnset);
    EXPECT_EQ(p.reserved, kProgressReservedAtStart);
    EXPECT_EQ(p.lastTabItem, -1);
    EXPECT_EQ(p.penX, 0);
    EXPECT_EQ(p.indentLines, 0);

    LineProgress q = p;
    // 36.5 points times 8 is 292, so the half point survives the change of unit. The mark goes on
    // a copy, and p keeps its start values.
    q.markIndentHere(Fixed(36.5 * 65536));
    EXPECT_EQ(q.indentLines, kIndentHereLines);
    EXPECT_EQ(q.indentHere, 292) << "x in 1/8 points";
}

}  // namespace
