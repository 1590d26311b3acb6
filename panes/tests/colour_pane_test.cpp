// The colour pane on single items and on groups: the mixed row of members that differ, a
// colour chosen for every member in one undo step, the percentage fields' states for none
// and for the paper colour, and a line whose frame colour the pane shows and changes.
#include "panes/colour_pane.h"

#include <optional>

#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "colour/item_colour_targets.h"
#include "colour/ui/colour_popup_lists.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "panes/item_pane.h"
#include "panes/pane_colour_rows.h"
#include "panes/ruler_coordinates.h"
#include "panes/tests/pane_test_support.h"

namespace {

// Drives one colour pane against real items in a one-spread layout and checks both what the pane
// shows and what the items store. The fixture fills the colour table first, each test then builds
// its items and makes them current, and only then is the pane opened, because opening refreshes it
// from the current item. Choices reach the pane as list events and typed text. Results are read
// back from list rows, field states, item fields and the undo history.
constexpr int16_t kPaperColour = 0;

// pane_ is borrowed from shown_, so it may be used only between open() and the next reset of
// shown_. ids_ holds the ids the table gave to Red and Green, in that order.
class ColourPaneTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 1);
        ASSERT_NE(currentColourTable(), nullptr);
        // The paper colour under its own id, then two more.
        for (const char* name : {"Paper", "Red", "Green"}) {
            OrdinaryColour c;
            c.setName(name);
            // The id goes in and comes back through the same variable: paper asks for 0 and must
            // get it, while the other two get a positive id from the table. Tests must use ids_
            // rather than assume numbers.
            int16_t id = std::string(name) == "Paper" ? kPaperColour : int16_t(-4);
            colourListOf(currentColourTable())->addColourDefinition(c, &id);
            if (std::string(name) == "Paper") ASSERT_EQ(id, kPaperColour);
            else ids_.push_back(id);
        }
        ASSERT_GT(ids_[0], 0);
        ASSERT_GT(ids_[1], 0);
    }
    void TearDown() override {
        // The pane goes first, while the layout it was opened on still exists.
        shown_.reset();
        PaneLayoutTest::TearDown();
    }
    void open() {
        // emplace destroys a pane left from an earlier call before it builds the new one, so pane_
        // has to be fetched again each time.
        shown_.emplace();
        shown_->open();
        pane_ = shown_->pane;
        DlgPaneScope scope(pane_);
        pane_->refresh(kRefreshCurrentItem, 1);
    }
    // The colour of the list's chosen row.
    int16_t chosen() {
        DlgPaneScope scope(pane_);
        const std::vector<int32_t> rows = DlgListSelectedRows(kColourPaneList);
        // -99 stands for no chosen row, which keeps that apart from the mixed and none rows, as
        // these have ids of their own.
        return rows.empty() ? int16_t(-99) : listRowColourId(kColourPaneList, rows.front());
    }
    // Picks the row by colour id, since row positions shift when a mixed or none row is present. A
    // missing colour fails the assertion, which leaves only this helper, so the calling test still
    // runs on.
    void choose(int16_t colour) {
        DlgPaneScope scope(pane_);
        int32_t row = -1;
        for (int32_t r = 0; r < DlgListRowCount(kColourPaneList); ++r)
            if (listRowColourId(kColourPaneList, r) == colour) row = r;
        ASSERT_GE(row, 0) << colour;
        // The row is selected before the item hit is delivered, so the pane already finds the new
        // choice in its list when it handles the event.
        DlgListSelectRow(kColourPaneList, row);
        DialogEvent e;
        e.code = kDlgEventItemHit, e.item = kColourPaneList, e.detail = 7;
        pane_->handleEvent(e);
    }
    int32_t state(int16_t item) { return paneState(pane_, item); }

    std::optional<PaneInLayout<ColourPane>> shown_;
    std::vector<int16_t> ids_;
    ColourPane* pane_ = nullptr;
};

TEST_F(ColourPaneTest, AGroupOfDifferentColoursShowsMixedAndTakesAChoiceOnEveryMember) {
    const Fixed t = kPasteboard, l = pageLeft(0);
    GroupItem* g = selection(0, 10, {{t, l, t + 10 * kPt, l + 10 * kPt}, {t + 20 * kPt, l, t + 30 * kPt, l + 10 * kPt}});
    ItemObject* a = g->members[0];
    ItemObject* b = g->members[1];
    a->backgroundColour = ids_[0], b->backgroundColour = ids_[1];
    // field18Flag is the no-colour byte; cleared, both members count as having the colour set
    // above.
    a->field18Flag = b->field18Flag = 0;
    a->backgroundShade = b->backgroundShade = 0x10000;
    open();
    EXPECT_EQ(chosen(), kTargetColourMixed) << "the mixed row on top, chosen";
    EXPECT_EQ(paneText(pane_, kColourPaneShade), "100%") << "the shades agree";
    choose(ids_[0]);
    EXPECT_EQ(a->backgroundColour, ids_[0]);
    EXPECT_EQ(b->backgroundColour, ids_[0]) << "every member takes the colour";
    ASSERT_TRUE(history(a_).undoSteps(1, 1)) << "one step for the group";
    // Member a had ids_[0] before the choice as well, so only b going back to ids_[1] shows that
    // the step was undone.
    EXPECT_EQ(b->backgroundColour, ids_[1]);
    EXPECT_EQ(a->backgroundColour, ids_[0]);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(b->backgroundColour, ids_[0]);
}

// A group's fill read over its members: what they share shows, what differs is mixed (-2)
// or blank; read alone each member gives its own values; no item reads nothing.
TEST_F(ColourPaneTest, AGroupsColoursReadOverItsMembers) {
    const Fixed t = kPasteboard, l = pageLeft(0);
    GroupItem* g = selection(0, 10, {{t, l, t + 10 * kPt, l + 10 * kPt}, {t + 20 * kPt, l, t + 30 * kPt, l + 10 * kPt}});
    ItemObject* a = g->members[0];
    ItemObject* b = g->members[1];
    a->field18Flag = b->field18Flag = 0;
    // Colour and shade merge independently. The first case has two colours at one shade, giving
    // mixed with 0x10000 (100%); the second has one colour at 0x8000 and 0x10000, giving a blank
    // shade; the third has shade 0 twice, which must read as 0 and not as blank.
    const struct {
        int16_t colourA, colourB;
        Fixed shadeA, shadeB;
        int16_t colour;
        Fixed shade;
    } cases[] = {
        {ids_[0], ids_[1], 0x10000, 0x10000, kTargetColourMixed, 0x10000},
        {ids_[0], ids_[0], 0x8000, 0x10000, ids_[0], kBlankField},
        {ids_[1], ids_[1], 0, 0, ids_[1], 0},
    };
    for (const auto& c : cases) {
        a->backgroundColour = c.colourA, b->backgroundColour = c.colourB;
        a->backgroundShade = c.shadeA, b->backgroundShade = c.shadeB;
        // Preset to values no case expects, so a colour or shade left unwritten by the read would
        // fail the comparison.
        int16_t colour = -99;
        Fixed shade = 1, second = 1;
        uint8_t hasSecond = 9;
        ASSERT_EQ(readItemColours(g, kColourTargetBackground, kReadMergingMembers, colour, shade, second, hasSecond), 0);
        EXPECT_EQ(colour, c.colour) << c.colourA << " " << c.colourB;
        EXPECT_EQ(shade, c.shade) << c.shadeA << " " << c.shadeB;
        ASSERT_EQ(readItemColours(a, kColourTargetBackground, 0, colour, shade, second, hasSecond), 0);
        EXPECT_EQ(colour, c.colourA);
        EXPECT_EQ(shade, c.shadeA);
    }
    int16_t colour = -99;
    Fixed shade = 1, second = 1;
    uint8_t hasSecond = 9;
    EXPECT_EQ(readItemColours(nullptr, kColourTargetBackground, kReadMergingMembers, colour, shade, second, hasSecond), 4);
    EXPECT_EQ(colour, -99) << "nothing read";
    // The members still hold the last case, ids_[1] at shade 0, and that is what the pane must
    // show.
    open();
    EXPECT_EQ(chosen(), ids_[1]);
    EXPECT_EQ(paneText(pane_, kColourPaneShade), "0%");
}

// Items selected together, as the program gathers them, stay the current selection through
// undo and redo of a colour given to them all.
TEST_F(ColourPaneTest, UndoAndRedoKeepTheSelectionOfTheColouredItems) {
    const Fixed t = kPasteboard, l = pageLeft(0);
    for (int32_t id : {20, 21, 22}) {
        // Boxes 10 points high start every 20 points: id 22 runs from t + 40 to t + 50 points, so
        // none overlap.
        ItemObject* b = box(0, id, t + (id - 20) * 20 * kPt, l, t + ((id - 20) * 20 + 10) * kPt, l + 10 * kPt);
        b->backgroundColour = ids_[1], b->field18Flag = 0, b->backgroundShade = 0x10000;
    }
    // Item 21 is left out on purpose, as the witness that colouring, undo and redo touch selected
    // items only.
    ASSERT_NE(selectionOf(0, 50, {20, 22}), nullptr);
    open();
    auto expectSelection = [&](const char* when, int16_t colour) {
        SCOPED_TRACE(when);
        // Looked up afresh on every call, because undo and redo can put back copies and an older
        // pointer might no longer be the current item.
        ItemObject* current = currentItem();
        ASSERT_NE(current, nullptr);
        ASSERT_TRUE(isFlaggedGroup(current));
        ASSERT_EQ(current->members.size(), 2u);
        EXPECT_EQ(current->members[0]->itemId, 20);
        EXPECT_EQ(current->members[1]->itemId, 22);
        for (ItemObject* m : current->members) EXPECT_EQ(m->backgroundColour, colour);
        EXPECT_EQ(item(21)->parent, nullptr) << "the item left out stays loose";
        EXPECT_EQ(item(21)->backgroundColour, ids_[1]);
    };
    choose(ids_[0]);
    expectSelection("after the change", ids_[0]);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    expectSelection("after undo", ids_[1]);
    ASSERT_TRUE(history(a_).redoSteps(1));
    expectSelection("after redo", ids_[0]);
}

TEST_F(ColourPaneTest, NoneDisablesBothPercentagesAndThePaperColourOnlyTheShade) {
    ItemObject* item = box(0, 20, kPasteboard, pageLeft(0), kPasteboard + 50 * kPt, pageLeft(0) + 50 * kPt);
    item->backgroundColour = ids_[0];
    item->backgroundShade = 0x10000;
    storeCurrentItem(item);
    open();
    EXPECT_EQ(chosen(), ids_[0]);
    EXPECT_EQ(state(kColourPaneShade), kItemEnabled);
    struct Case {
        int16_t colour;
        int32_t shade, second;
    };
    // The order matters: ending on ids_[0] enables the shade field again, which the typing below
    // relies on.
    for (const Case& c : {Case{kTargetColourNone, kItemDisabled, kItemDisabled}, Case{kPaperColour, kItemDisabled, kItemEnabled},
                          Case{ids_[0], kItemEnabled, kItemEnabled}}) {
        SCOPED_TRACE(c.colour);
        choose(c.colour);
        EXPECT_EQ(state(kColourPaneShade), c.shade);
        EXPECT_EQ(state(kColourPaneSecond), c.second);
    }
    EXPECT_EQ(item->backgroundColour, ids_[0]);
    typeIntoPane(pane_, kColourPaneShade, "40%");
    // 40% of 0x10000 is 26214.4, stored as 26214, which is 0x6666.
    EXPECT_EQ(item->backgroundShade, 0x6666);
    typeIntoPane(pane_, kColourPaneShade, "");
    EXPECT_EQ(item->backgroundShade, 0x6666) << "a blank field changes nothing";
    // One undo reaches 100% again, which also proves that the blank entry recorded no step;
    // otherwise this undo would have stopped at 0x6666.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(item->backgroundShade, 0x10000);
}

TEST_F(ColourPaneTest, ALineShowsAndChangesItsFrameColour) {
    ItemObject* l = line(0, 30, {kPasteboard, pageLeft(0)}, {kPasteboard + 50 * kPt, pageLeft(0) + 80 * kPt});
    // The whole set is read, two fields are changed and it is written back, so the rest of the
    // line's frame colours stay as they were.
    FrameColourSet set = frameColourSet(l->geometry, false);
    set.colour = ids_[1], set.none = false;
    setFrameColourSet(l->geometry, false, set);
    // The box colour gets a known value too, so that a choice written to the wrong field would
    // show up at the end.
    l->backgroundColour = ids_[1];
    storeCurrentItem(l);
    open();
    EXPECT_EQ(pane_->labelEntry, kColourPaneLineLabel);
    EXPECT_EQ(chosen(), ids_[1]);
    choose(ids_[0]);
    EXPECT_EQ(frameColourSet(l->geometry, false).colour, ids_[0]) << "the line's frame colour";
    EXPECT_EQ(l->backgroundColour, ids_[1]) << "not a box colour";
}

// The none row is offered where the item may take no colour: a line in a dash style, not a
// striped line.
TEST_F(ColourPaneTest, TheNoneRowOnlyForAnItemThatMayTakeNoColour) {
    ItemObject* l = line(0, 30, {kPasteboard, pageLeft(0)}, {kPasteboard + 50 * kPt, pageLeft(0) + 80 * kPt});
    storeCurrentItem(l);
    // Opens a new pane on each call, so the rows looked through are those built for the line's
    // style at that moment.
    auto offersNone = [&] {
        open();
        DlgPaneScope scope(pane_);
        for (int32_t r = 0; r < DlgListRowCount(kColourPaneList); ++r)
            if (listRowColourId(kColourPaneList, r) == kTargetColourNone) return true;
        return false;
    };
    EXPECT_TRUE(offersNone()) << "a dashed line";
    FrameFields f = frameFieldsOf(*l);
    // Only the style kind changes between the two calls, so the none row's disappearance can come
    // from nothing else.
    f.lineStyleKind = kLineStyleStripe;
    putFrameFields(l->geometry, f);
    shown_.reset();
    EXPECT_FALSE(offersNone()) << "a striped line";
}

}  // namespace
