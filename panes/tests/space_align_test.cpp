// Space and align on single items and selection groups: every type against the items,
// the page and the spread, offsets and their limits, percentages, whole-point rounding,
// refusals that put everything back, and undo and redo of each run.
#include "panes/space_align.h"

#include <map>
#include <vector>

#include "panes/ruler_coordinates.h"
#include "panes/tests/pane_test_support.h"
#include "shell/commands/run_command.h"

namespace {

class SpaceAlignTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 2);
        settings_ = SpaceAlignSettings{};
        destroySpaceAlignSettings();  // the program-wide settings start afresh
    }
    FixedRect rectOf(const ItemObject* item) { return spaceAlignRectOf(item); }
    std::vector<FixedRect> memberRects(const GroupItem* g) {
        std::vector<FixedRect> out;
        for (const ItemObject* m : g->members) out.push_back(rectOf(m));
        return out;
    }
    // Three members of different sizes, none lined up: A, B, C from left to right and A,
    // C, B from top to bottom.
    GroupItem* threeMembers() {
        const Fixed t = kPasteboard, l = pageLeft(0);
        nextId_ += 10;
        return selection(0, nextId_, {{t + 100 * kPt, l + 100 * kPt, t + 130 * kPt, l + 160 * kPt},
                                 {t + 150 * kPt, l + 200 * kPt, t + 170 * kPt, l + 240 * kPt},
                                 {t + 120 * kPt, l + 400 * kPt, t + 200 * kPt, l + 420 * kPt}});
    }
    // Every box's outline by id: undoing a run on a selection puts its members back where
    // they were.
    std::map<int32_t, std::vector<Fixed>> outlines() {
        std::map<int32_t, std::vector<Fixed>> out;
        for (ItemObject* at = spread(0).firstItem; at; at = at->next) {
            std::vector<ItemObject*> items{at};
            items.insert(items.end(), at->members.begin(), at->members.end());
            for (ItemObject* i : items)
                if (i->kind != kItemGroup) out[i->itemId] = std::vector<Fixed>(i->outline, i->outline + 4);
        }
        return out;
    }
    void expectUndoRedo(const std::map<int32_t, std::vector<Fixed>>& before) {
        const auto after = outlines();
        ASSERT_NE(after, before) << "the run moved nothing";
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(outlines(), before) << "undo";
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(outlines(), after) << "redo";
    }
    SpaceAlignSettings settings_;
    int32_t nextId_ = 0;
};

// What each align type lines up and which member's edge all take: the lefts the least
// left, the centres and rights across those of the member furthest right (C), the
// bottoms that of the lowest-starting member (B), the vertical centres and tops those of
// the topmost (A).
TEST_F(SpaceAlignTest, AlignTypesOfASelectionLineUpOnTheChosenMember) {
    struct Case {
        int32_t type;
        Fixed (*measure)(const FixedRect&);
        int member;  // whose edge, before the run, all share
        const char* why;
    };
    const Case cases[] = {
        {kAlignBottoms, [](const FixedRect& r) { return r.bottom; }, 1, "bottoms: lowest top"},
        {kAlignVerticalCentres, [](const FixedRect& r) { return (r.top + r.bottom) / 2; }, 0, "v centres: topmost"},
        {kAlignTops, [](const FixedRect& r) { return r.top; }, 0, "tops: topmost"},
        {kAlignLefts, [](const FixedRect& r) { return r.left; }, 0, "lefts: leftmost"},
        {kAlignHorizontalCentres, [](const FixedRect& r) { return (r.left + r.right) / 2; }, 2, "h centres: greatest left"},
        {kAlignRights, [](const FixedRect& r) { return r.right; }, 2, "rights: greatest left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GroupItem* g = threeMembers();
        const std::vector<FixedRect> before = memberRects(g);
        const auto layoutBefore = outlines();
        alignCurrentItem(settings_, c.type);
        const std::vector<FixedRect> after = memberRects(g);
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(c.measure(after[i]), c.measure(before[static_cast<size_t>(c.member)])) << "member " << i;
            const bool horizontal = isHorizontalSpaceAlign(c.type);
            EXPECT_EQ(horizontal ? after[i].top : after[i].left, horizontal ? before[i].top : before[i].left)
                << "moved along one axis only";
        }
        expectUndoRedo(layoutBefore);
    }
}

// Distributing evenly relative to the items keeps the first member and spreads the rest
// so that every neighbour is the same step on.
TEST_F(SpaceAlignTest, DistributeTypesSpaceTheMembersEvenly) {
    struct Case {
        int32_t type;
        int64_t (*near)(const FixedRect&);
        int64_t (*far)(const FixedRect&);
        bool horizontal;
    };
    const auto top = [](const FixedRect& r) { return int64_t{r.top}; };
    const auto bottom = [](const FixedRect& r) { return int64_t{r.bottom}; };
    const auto vmid = [](const FixedRect& r) { return (int64_t{r.top} + r.bottom) / 2; };
    const auto left = [](const FixedRect& r) { return int64_t{r.left}; };
    const auto right = [](const FixedRect& r) { return int64_t{r.right}; };
    const auto hmid = [](const FixedRect& r) { return (int64_t{r.left} + r.right) / 2; };
    const Case cases[] = {
        {kSpaceBottoms, bottom, bottom, false},   {kSpaceVerticalCentres, vmid, vmid, false},
        {kSpaceTops, top, top, false},            {kSpaceVerticalGaps, top, bottom, false},
        {kSpaceLefts, left, left, true},          {kSpaceHorizontalCentres, hmid, hmid, true},
        {kSpaceRights, right, right, true},       {kSpaceHorizontalGaps, left, right, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GroupItem* g = threeMembers();
        const auto layoutBefore = outlines();
        distributeCurrentItem(settings_, c.type);
        std::vector<FixedRect> r = memberRects(g);
        // In sorted order: by left (A, B, C) or by top (A, C, B).
        if (!c.horizontal) std::swap(r[1], r[2]);
        const int64_t first = c.near(r[1]) - c.far(r[0]), second = c.near(r[2]) - c.far(r[1]);
        EXPECT_NEAR(first, second, 1) << "equal steps";
        EXPECT_EQ(r[0].left, pageLeft(0) + 100 * kPt) << "the first member stays";
        EXPECT_EQ(r[0].top, kPasteboard + 100 * kPt);
        expectUndoRedo(layoutBefore);
    }
}

TEST_F(SpaceAlignTest, DistributingThreeTopsEvenlyMatchesTheGreatestBottom) {
    GroupItem* g = threeMembers();
    distributeCurrentItem(settings_, kSpaceTops);
    const std::vector<FixedRect> r = memberRects(g);
    // The greatest bottom is C's (200): B, the last by top, ends there; C, the middle one,
    // lies halfway between the tops of A and B.
    EXPECT_EQ(r[1].bottom, kPasteboard + 200 * kPt);
    EXPECT_EQ(r[2].top, kPasteboard + 140 * kPt) << "C halfway between A's top and B's";
}

TEST_F(SpaceAlignTest, ASingleItemAlignsWithItsPageOrSpread) {
    ItemObject* item = box(0, 10, kPasteboard + 50 * kPt, pageLeft(1) + 30 * kPt, kPasteboard + 80 * kPt, pageLeft(1) + 90 * kPt);
    storeCurrentItem(item);
    settings_.relativeTo = kRelativeToPage;
    const std::string before = serialise();
    alignCurrentItem(settings_, kAlignLefts);
    EXPECT_EQ(rectOf(item).left, pageLeft(1) + kPt) << "the page's left edge, one point on in stored coordinates";
    expectUndoRedoCycles(before, 2);
    // Undo and redo put a copy of the item back under its id.
    item = storeCurrentItem(this->item(10));

    alignCurrentItem(settings_, kAlignBottoms);
    EXPECT_EQ(rectOf(item).bottom, kPasteboard + 792 * kPt + kPt);

    settings_.relativeTo = kRelativeToSpread;
    alignCurrentItem(settings_, kAlignLefts);
    EXPECT_EQ(rectOf(item).left, pageLeft(0) + kPt) << "the spread's left edge is its first page's";
    alignCurrentItem(settings_, kAlignRights);
    EXPECT_EQ(rectOf(item).right, pageLeft(2) + kPt);
    alignCurrentItem(settings_, kAlignHorizontalCentres);
    EXPECT_EQ(rectOf(item).left + rectOf(item).right, pageLeft(0) + pageLeft(2) + 2 * kPt);

    // Relative to the items a single item lines up with its spread's area, whose bounds
    // are stored coordinates already: no point is added.
    settings_.relativeTo = kRelativeToItems;
    alignCurrentItem(settings_, kAlignLefts);
    EXPECT_EQ(rectOf(item).left, 0) << "the spread area's left edge";
    alignCurrentItem(settings_, kAlignBottoms);
    EXPECT_EQ(rectOf(item).bottom, 2 * kPasteboard + 792 * kPt) << "the spread area's bottom edge";
    const std::string still = serialise();
    distributeCurrentItem(settings_, kSpaceLefts);
    EXPECT_EQ(serialise(), still) << "a single item is not distributed";
}

// The members of a selection group line up with the page the group lies on, or spread out
// over it.
TEST_F(SpaceAlignTest, ASelectionAlignsWithItsPage) {
    const Fixed t = kPasteboard + 100 * kPt, l = pageLeft(1) + 50 * kPt;
    GroupItem* g = selection(0, 10, {{t, l, t + 10 * kPt, l + 20 * kPt}, {t + 30 * kPt, l + 100 * kPt, t + 40 * kPt, l + 130 * kPt}});
    settings_.relativeTo = kRelativeToPage;
    alignCurrentItem(settings_, kAlignLefts);
    EXPECT_EQ(rectOf(g->members[0]).left, pageLeft(1) + kPt);
    EXPECT_EQ(rectOf(g->members[1]).left, pageLeft(1) + kPt);
    distributeCurrentItem(settings_, kSpaceHorizontalGaps);
    EXPECT_EQ(rectOf(g->members[0]).left, pageLeft(1) + kPt) << "the first member at the page's left edge";
    EXPECT_EQ(rectOf(g->members[1]).right, pageLeft(2) + kPt) << "the last at its right edge";
}

TEST_F(SpaceAlignTest, OffsetsArePercentagesOrHeldMeasures) {
    int32_t id = 10;
    ItemObject* item = nullptr;
    // A new box on the first page for each case.
    const auto fresh = [&] {
        item = box(0, id++, kPasteboard + 50 * kPt, pageLeft(0) + 30 * kPt, kPasteboard + 80 * kPt, pageLeft(0) + 90 * kPt);
        storeCurrentItem(item);
    };
    fresh();
    settings_.relativeTo = kRelativeToPage;
    settings_.offsetValue = -400 * kPt;
    alignCurrentItem(settings_, kAlignLefts);
    EXPECT_EQ(settings_.offsetValue, -306 * kPt) << "no more than half the page width, and kept";
    EXPECT_EQ(rectOf(item).left, pageLeft(0) + 306 * kPt + kPt);

    fresh();
    settings_.offsetValue = 100 * kPt;
    alignCurrentItem(settings_, kAlignTops);
    EXPECT_EQ(settings_.offsetValue, kPasteboard) << "a vertical offset reaches the pasteboard's edge at most";
    EXPECT_EQ(rectOf(item).top, kPt);

    fresh();
    settings_.offsetFormat = kPercentFormat;
    settings_.offsetValue = 0x8000;  // 50 % of the page width on each side
    alignCurrentItem(settings_, kAlignLefts);
    EXPECT_EQ(settings_.offsetValue, 0x8000) << "a percentage is not changed";
    EXPECT_EQ(rectOf(item).left, pageLeft(0) - 306 * kPt + kPt);
}

TEST_F(SpaceAlignTest, PercentageSpaceScalesTheDistancesAndIsLimited) {
    GroupItem* g = threeMembers();
    settings_.spaceFormat = kPercentFormat;
    settings_.spaceValue = 0x8000;
    distributeCurrentItem(settings_, kSpaceLefts);
    std::vector<FixedRect> r = memberRects(g);
    EXPECT_EQ(r[1].left, pageLeft(0) + 150 * kPt) << "half of 100 points from A";
    EXPECT_EQ(r[2].left, pageLeft(0) + 250 * kPt) << "half of 200 points from B";

    storeCurrentItem(nullptr);
    GroupItem* h = selection(0, 20, {{kPasteboard, pageLeft(0), kPasteboard + 10 * kPt, pageLeft(0) + 10 * kPt},
                                     {kPasteboard, pageLeft(0) + 500 * kPt, kPasteboard + 10 * kPt, pageLeft(0) + 510 * kPt}});
    settings_.spaceValue = 3 * kPt;  // 300 %
    distributeCurrentItem(settings_, kSpaceLefts);
    EXPECT_LT(settings_.spaceValue, 3 * kPt) << "lowered so that the last member stays on the pasteboard";
    FixedRect x;
    spaceAlignReferenceRect(settings_, h, &x, true);
    EXPECT_LE(rectOf(h->members[1]).right, x.right);
}

TEST_F(SpaceAlignTest, WholePointsRoundEachMove) {
    layout().typeSettings.flags2[0] |= 0x02;
    const Fixed t = kPasteboard, l = pageLeft(0);
    GroupItem* g = selection(0, 10, {{t, l, t + 10 * kPt, l + 10 * kPt},
                                     {t + 0x8000, l + 20 * kPt, t + 10 * kPt, l + 30 * kPt},
                                     {t - 0x8000, l + 40 * kPt, t + 10 * kPt, l + 50 * kPt}});
    alignCurrentItem(settings_, kAlignTops);
    EXPECT_EQ(rectOf(g->members[0]).top, t - kPt) << "-0.5 point becomes -1 point";
    EXPECT_EQ(rectOf(g->members[1]).top, t - 0x8000) << "a whole point's move stays";
    EXPECT_EQ(rectOf(g->members[2]).top, t - 0x8000) << "already there";

    storeCurrentItem(nullptr);
    GroupItem* h = selection(0, 20, {{t, l, t + 10 * kPt, l + 10 * kPt}, {t, l + 20 * kPt, t + 10 * kPt, l + 30 * kPt}});
    h->members[1]->outline[0] = t - 0x8000, h->members[1]->outline[2] = t + 10 * kPt - 0x8000;
    alignCurrentItem(settings_, kAlignBottoms);
    EXPECT_EQ(rectOf(h->members[1]).top, t + 0x8000) << "+0.5 point becomes +1 point";
}

TEST_F(SpaceAlignTest, ALockedMemberPutsEveryMoveBack) {
    GroupItem* g = threeMembers();
    const std::vector<FixedRect> before = memberRects(g);
    g->members[2]->moveLock.registry.lockedFlag = 1;
    alignCurrentItem(settings_, kAlignLefts);
    const std::vector<FixedRect> after = memberRects(g);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].left, before[i].left) << i;
    EXPECT_FALSE(isUndoActionOpen());
}

TEST_F(SpaceAlignTest, CommandsMapToTypesAndTheRepeatRunsTheLastAgain) {
    struct Case {
        int32_t command, type, relativeTo;
    };
    const Case cases[] = {
        {14982, 3, 0}, {14983, 4, 0}, {14984, 5, 0}, {14985, 2, 0}, {14986, 1, 0}, {14987, 0, 0},
        {14993, 3, 1}, {14994, 4, 1}, {14995, 5, 1}, {14996, 2, 1}, {14997, 1, 1}, {14998, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        int32_t type = 99;
        EXPECT_EQ(spaceAlignTypeOfCommand(settings_, c.command, &type), c.relativeTo);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(settings_.lastType, c.type);
    }
    settings_.appliedOffset = 7 * kPt;
    int32_t type = 0;
    EXPECT_EQ(spaceAlignTypeOfCommand(settings_, kRepeatSpaceAlignCommand, &type), 1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(settings_.offsetValue, 7 * kPt) << "the repeat takes the applied offset back";
    EXPECT_EQ(spaceAlignTypeOfCommand(settings_, 14990, &type), 1);
    EXPECT_EQ(type, -1);

    ItemObject* item = box(0, 10, kPasteboard + 50 * kPt, pageLeft(0) + 30 * kPt, kPasteboard + 80 * kPt, pageLeft(0) + 90 * kPt);
    EXPECT_FALSE(runSpaceAlignCommand(settings_, 14982)) << "no current item";
    storeCurrentItem(item);
    EXPECT_FALSE(runSpaceAlignCommand(settings_, 14990)) << "no type";
    EXPECT_TRUE(runSpaceAlignCommand(settings_, 14993));
    EXPECT_EQ(rectOf(item).left, pageLeft(0) + kPt - 7 * kPt) << "with the offset the repeat took back";
    EXPECT_TRUE(runSpaceAlignCommandOfSettings(14987));
    EXPECT_EQ(spaceAlignSettings()->lastType, kAlignBottoms);
    destroySpaceAlignSettings();
}

}  // namespace

namespace {

// The command switch runs the align commands with the program-wide settings.
TEST_F(SpaceAlignTest, TheCommandSwitchRunsTheAlignCommands) {
    ItemObject* item = box(0, 10, kPasteboard + 50 * kPt, pageLeft(1) + 30 * kPt, kPasteboard + 80 * kPt, pageLeft(1) + 90 * kPt);
    storeCurrentItem(item);
    int32_t status = -1;
    runCommandWithStatus(14995, false, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rectOf(item).right, pageLeft(2) + kPt) << "right edges relative to the page";
    spaceAlignSettings()->appliedOffset = 10 * kPt;
    runCommandWithStatus(14998, false, &status);
    runCommandWithStatus(14922, false, &status);
    EXPECT_EQ(rectOf(item).bottom, kPasteboard + 792 * kPt + kPt + 10 * kPt) << "the repeat with the applied offset";
    destroySpaceAlignSettings();
}

}  // namespace

namespace {

// A run on a selection is one undo step: undo puts every member back (the selection with
// it), redo moves them again, and no member comes back twice.
TEST_F(SpaceAlignTest, ARunOnASelectionUndoesAndRedoesAsOneStepWithEachMemberOnce) {
    const Fixed t = kPasteboard + 100 * kPt, l = pageLeft(0) + 50 * kPt;
    box(0, 11, t, l + 10 * kPt, t + 10 * kPt, l + 20 * kPt);
    box(0, 12, t + 30 * kPt, l + 100 * kPt, t + 40 * kPt, l + 130 * kPt);
    box(0, 13, t + 60 * kPt, l + 200 * kPt, t + 90 * kPt, l + 210 * kPt);
    ASSERT_NE(selectionOf(0, 10, {11, 12, 13}), nullptr);
    const std::string before = serialise();
    alignCurrentItem(settings_, kAlignRights);
    EXPECT_EQ(rectOf(item(11)).right, l + 210 * kPt);
    expectUndoRedoCycles(before, 3);
    size_t count = 0;
    for (ItemObject* at = spread(0).firstItem; at; at = at->next) count += 1 + at->members.size();
    EXPECT_EQ(count, 4u) << "the selection and its three members, once each";
}

}  // namespace
