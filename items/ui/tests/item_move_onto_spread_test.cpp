// The move tracker over a layout window of two one-page spreads, one above the other: a
// box dragged from the first spread and released over the second goes onto it where its
// outline stood, in front of what is there, as one undo step that puts it back on the
// first spread in its place among the items there.
#include "items/ui/item_move_tracker.h"
#include "items/ui/item_resize_tracker.h"
#include "items/ui/track_snapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/current_document.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/ruler_guides.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/project_window_test_support.h"
#include "items/anchored_items.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/current_item.h"
#include "items/item_hit_testing.h"
#include "items/stacking_order.h"
#include "items/text_box_item.h"
#include "text/composition/recomposition_queue.h"
#include "text/editing/text_selection.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/clock.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "undo/box_contents.h"
#include "undo/item_replace_records.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_commands.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"
#include "view/layout_view_geometry.h"
#include "view/view_scrolling.h"
#include "view/layout_content_control.h"
#include "view/layout_window_proc.h"
#include "view/tool_switching.h"
#include "view/view_selection.h"

namespace {

class MoveOntoSpreadTest : public WindowedInputTest {
protected:
    void SetUp() override {
        WindowedInputTest::SetUp();
        index_ = newLayoutProject("Spreads");
        giveSpreads(record(index_), {}, {1, 1});
        // At 25 % both spreads show in the window.
        content_ = openLayoutWindow(projects_[0], index_, {0, 0, 600, 700}, &window_);
        ASSERT_NE(content_, nullptr);
        record(index_).layoutView->setViewScale(kFixedOne / 4);
        switchToDocumentIndex(index_);
        under_ = placePlainBox(record(index_), 10, 300, 100, 400, 200);
        box_ = placePlainBox(record(index_), 11, 100, 100, 160, 180);
        over_ = placePlainBox(record(index_), 12, 500, 100, 600, 200);
        selectItemInView(*record(index_).layoutView, box_);
        PumpUntilIdle();
    }
    SpreadRecord* spread(int i) { return HandleAs<SpreadRecord*>(record(index_).spreads)[i]; }
    // The items of a spread from back to front.
    std::vector<ItemObject*> items(int i) {
        std::vector<ItemObject*> out;
        for (ItemObject* at = spread(i)->firstItem; at; at = at->next) out.push_back(at);
        return out;
    }
    // The page point (in the pixels' spread) under a screen point.
    SpreadRecord* spreadUnder(SysPoint screen, FixedPoint* at) {
        ScreenToClient(content_->window()->window, &screen);
        int64_t v = 0, h = 0;
        SpreadRecord* s = content_->spreadAtPoint(screen, &v, &h);
        if (s) *at = pagePointOfPixel(content_->view(), IntPoint{int16_t(v), int16_t(h)});
        return s;
    }
    // Drags the box (or another item) from one screen point to another, the modifiers held.
    int32_t drag(SysPoint from, SysPoint to, uint8_t modifiers = 0, ItemObject* dragged = nullptr) {
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, from, kButtonLeft, modifiers, {}},
                        {t + 50, {(from.x + to.x) / 2, (from.y + to.y) / 2}, kButtonLeft, modifiers, {}},
                        {t + 100, to, kButtonLeft, modifiers, {}},
                        {t + 150, to, 0, modifiers, {}}});
        ItemMoveTracker tracker(record(index_).layoutView, dragged ? dragged : box_, false, content_->window()->window);
        tracker.track();
        return tracker.finishCode;
    }

    // A screen point over the second spread, inside it.
    SysPoint insideSecondSpread() {
        return findScreenPoint(*content_, [&](SysPoint p) {
            int64_t v = 0, h = 0;
            return content_->spreadAtPoint(p, &v, &h) == spread(1) && v > 40 && h > 60;
        });
    }

    // A point over the second spread straight below the press: the drag travels down.
    SysPoint belowOnSecondSpread(SysPoint from, int32_t across = 0) {
        SysPoint to = insideSecondSpread();
        to.x = from.x + across;
        return to;
    }
    // Where the box's top-left lands on the second spread for a press and a release: as
    // far from the mouse as it was from the press.
    FixedPoint landing(SysPoint from, SysPoint to) {
        FixedPoint pressed{}, released{};
        spreadUnder(from, &pressed);
        spreadUnder(to, &released);
        return {released.v - (pressed.v - box_->outline[0]), released.h - (pressed.h - box_->outline[1])};
    }
    std::string layout() { return serialiseSpreads({spread(0), spread(1)}, record(index_).documentId); }
    // Undoes and redoes the newest step three times: both spreads as they were before it
    // and as it left them, every stored field.
    void expectUndoRedoCycles(const std::string& before) {
        const std::string after = layout();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(currentUndoHistory()->undoSteps(1, 1));
            EXPECT_EQ(layout(), before);
            ASSERT_TRUE(currentUndoHistory()->redoSteps(1));
            EXPECT_EQ(layout(), after);
        }
    }

    DocumentIndex index_{};
    HWND window_{};
    LayoutContentControl* content_ = nullptr;
    ItemObject *under_ = nullptr, *box_ = nullptr, *over_ = nullptr;
};

TEST_F(MoveOntoSpreadTest, ABoxReleasedOverAnotherSpreadGoesOntoItAsOneUndoStep) {
    const SysPoint from = screenPointOverItem(*content_, box_);
    const SysPoint to = insideSecondSpread();
    ASSERT_GE(from.x, 0);
    ASSERT_GE(to.x, 0) << "the second spread shows";
    FixedPoint pressed{}, released{};
    ASSERT_EQ(spreadUnder(from, &pressed), spread(0));
    ASSERT_EQ(spreadUnder(to, &released), spread(1));
    const std::vector<ItemObject*> before = items(0);
    ASSERT_EQ(before, (std::vector<ItemObject*>{under_, box_, over_}));
    ItemObject* there = placePlainBox(record(index_), 13, 0, 0, 10, 10);
    placeItemAfter(there, spread(1));
    EXPECT_EQ(drag(from, to), 0);
    EXPECT_EQ(items(0), (std::vector<ItemObject*>{under_, over_})) << "the box left the first spread";
    EXPECT_EQ(items(1), (std::vector<ItemObject*>{there, box_})) << "in front on the second";
    EXPECT_EQ(spreadOfItem(box_), spread(1));
    EXPECT_EQ(box_->outline[0], released.v - (pressed.v - (100 << 16))) << "where the outline stood";
    EXPECT_EQ(box_->outline[1], released.h - (pressed.h - (100 << 16)));
    EXPECT_EQ(box_->outline[2] - box_->outline[0], 60 << 16) << "the size is kept";
    EXPECT_EQ(box_->outline[3] - box_->outline[1], 80 << 16);
    const Fixed movedTop = box_->outline[0], movedLeft = box_->outline[1];
    EXPECT_EQ(topEntryUndoKind(), kItemReplaceKind);
    ASSERT_TRUE(currentUndoHistory()->undoSteps(1, 1));
    ItemObject* back = spread(0)->firstItem ? spread(0)->firstItem->next : nullptr;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(items(0).size(), 3u) << "one step puts it back on the first spread";
    EXPECT_EQ(items(1).size(), 1u);
    EXPECT_EQ(back->outline[0], 100 << 16) << "in its place among the items there";
    EXPECT_EQ(back->outline[1], 100 << 16);
    ASSERT_TRUE(currentUndoHistory()->redoSteps(1));
    ASSERT_EQ(items(1).size(), 2u);
    EXPECT_EQ(items(1)[1]->outline[0], movedTop);
    EXPECT_EQ(items(1)[1]->outline[1], movedLeft);
    EXPECT_EQ(items(0).size(), 2u);
}

// With Shift held the drag keeps to the axis it travelled most along, onto the other
// spread too: the box lands straight below where it was.
TEST_F(MoveOntoSpreadTest, WithShiftTheBoxLandsOnTheOtherSpreadAlongItsAxis) {
    const SysPoint from = screenPointOverItem(*content_, box_);
    ASSERT_GE(from.x, 0);
    const SysPoint to = belowOnSecondSpread(from, 3);
    FixedPoint at{};
    ASSERT_EQ(spreadUnder(to, &at), spread(1));
    const Fixed top = landing(from, to).v;
    EXPECT_EQ(drag(from, to, kModShift), 0);
    EXPECT_EQ(spreadOfItem(box_), spread(1));
    EXPECT_EQ(box_->outline[1], 100 << 16) << "not moved across";
    EXPECT_EQ(box_->outline[0], top);
}

// A group dragged onto the other spread takes its members there; undo and redo give back
// every stored field of both spreads, as often as asked.
TEST_F(MoveOntoSpreadTest, AGroupGoesOntoTheOtherSpreadWithItsMembersAndUndoesExactly) {
    DocumentRecord& doc = record(index_);
    auto* group = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
    group->documentId = doc.documentId;
    registerItemId(group, doc.documentId, 30);
    spread(0)->appendItem(group);
    for (int32_t i = 0; i < 2; ++i) {
        ItemObject* member = newItemOfKind(kItemPlain);
        member->documentId = doc.documentId;
        member->shapeCode = 5;
        const int32_t outline[4] = {(200 + 40 * i) << 16, 300 << 16, (230 + 40 * i) << 16, 350 << 16};
        std::memcpy(member->outline, outline, sizeof outline);
        registerItemId(member, doc.documentId, 31 + i);
        member->spreadLink = spread(0);
        addMember(*group, member, false);
    }
    recalcGroupBounds(group, true, false);
    placeItemAfter(group, under_);
    selectItemInView(*doc.layoutView, group);
    PumpUntilIdle();
    const SysPoint from = screenPointOverItem(*content_, group->members[0]);
    ASSERT_GE(from.x, 0);
    const std::string before = layout();
    EXPECT_EQ(drag(from, insideSecondSpread(), 0, group), 0);
    EXPECT_EQ(items(1), (std::vector<ItemObject*>{group}));
    for (ItemObject* member : group->members) EXPECT_EQ(spreadOfItem(member), spread(1)) << "the members follow";
    expectUndoRedoCycles(before);
}

// A text box with an item anchored in it goes onto the other spread with the item, live or
// not; undo puts both back on the first spread, redo takes both over again.
TEST_F(MoveOntoSpreadTest, ABoxWithAnAnchoredItemTakesItAlongAndUndoesExactly) {
    DocumentRecord& doc = record(index_);
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live);
        // An anchored item stands just before its host in the list.
        ItemObject* anchored = placePlainBox(doc, live ? 61 : 51, 210, 310, 220, 320);
        ItemObject* host = placeBoxOfKind(doc, kItemTextBox, live ? 60 : 50, 200, 300, 300, 400);
        anchored->anchorNumber = 1;
        host->anchoredCount = 1;
        selectItemInView(*doc.layoutView, host);
        PumpUntilIdle();
        const SysPoint from = findScreenPoint(*content_, [&](SysPoint p) { return content_->itemAtPoint(p) == host; });
        ASSERT_GE(from.x, 0);
        const std::string before = layout();
        breakUndoMerge(1);
        liveItemDrag = live ? 1 : 0;
        const int32_t finish = drag(from, insideSecondSpread(), 0, host);
        liveItemDrag = 0;
        EXPECT_EQ(finish, 0);
        EXPECT_EQ(spreadOfItem(host), spread(1));
        EXPECT_EQ(spreadOfItem(anchored), spread(1));
        EXPECT_EQ(anchored->outline[0] - host->outline[0], 10 << 16) << "it moved with the box";
        expectUndoRedoCycles(before);
        ASSERT_TRUE(currentUndoHistory()->undoSteps(1, 1));
        for (ItemObject* at : items(0))
            if (at->itemId == (live ? 60 : 50)) selectItemInView(*doc.layoutView, at);
    }
}

// With the document's snap setting on and guides shown, an edge of the dragged box within
// 6 pixels of a ruler guide (24 points at 25 %) goes onto it, each axis on its own; the
// nearer edge wins; farther, hidden guides, guides not shown or the setting off leave the
// point. A drag near the guide leaves the box's edge on it.
// A text box behind the box on the first spread composes again once the box has gone to
// the second: its text no longer flows around it.
TEST_F(MoveOntoSpreadTest, TheTextBehindOnTheOldSpreadComposesWithoutTheBox) {
    DocumentRecord& doc = record(index_);
    ItemObject* text = placeBoxOfKind(doc, kItemTextBox, 20, 80, 80, 300, 300);
    placeItemAfter(text, spread(0));  // at the back, behind the box
    ASSERT_TRUE(doc.model->textAttributeTables->createStory(false, kReasonBoxChain, text, nullptr));
    PumpUntilIdle();
    removePendingRecomposition(text);
    const SysPoint from = screenPointOverItem(*content_, box_);
    ASSERT_GE(from.x, 0);
    const uint8_t hold = setRecompositionHold(1);
    EXPECT_EQ(drag(from, insideSecondSpread()), 0);
    EXPECT_EQ(spreadOfItem(box_), spread(1));
    EXPECT_TRUE(isRecompositionPending(text)) << "the old spread's text is queued";
    setRecompositionHold(hold);
    removePendingRecomposition(text);
}

// A text box edited under the content tool (moved with Control) loses its caret before it
// moves: no caret is left where the box stood, and the next blink shows it where the box
// now stands.
TEST_F(MoveOntoSpreadTest, AnEditedTextBoxTakesItsCaretAwayBeforeItMoves) {
    DocumentRecord& doc = record(index_);
    doc.layoutView->setViewScale(kFixedOne);
    ItemObject* text = placeBoxOfKind(doc, kItemTextBox, 20, 20, 20, 120, 220);
    Story* story = storyOf(doc.model->textAttributeTables->createStory(false, kReasonBoxChain, text, nullptr));
    ASSERT_NE(story, nullptr);
    const std::u16string words = u"Tulips and roses";
    suspendUndo(1);
    story->insertText(0, int32_t(words.size()), reinterpret_cast<const uint16_t*>(words.data()));
    suspendUndo(0);
    box_ = text;
    const int16_t tool = currentTool;
    selectItemInView(*doc.layoutView, text);
    setViewTool(doc.layoutView, kContentTool, 0);
    // Shown as a click with the content tool leaves it: the box takes the keys.
    while (textSelectionHidden(story)) showTextSelection(text);
    PumpUntilIdle();
    setStorySelection(story->ref(), 3, 3, 0);
    if (textSelectionState().caretVisible) toggleTextCaret(nullptr);
    toggleTextCaret(nullptr);
    ASSERT_EQ(currentItem(), text);
    ASSERT_EQ(textSelectionState().caretVisible, 1) << "the caret shows";
    const SysPoint from = screenPointOverItem(*content_, text);
    ASSERT_GE(from.x, 0);
    const Fixed left = text->outline[1];
    EXPECT_EQ(drag(from, {from.x + 40, from.y}), 0);
    PumpUntilIdle();
    EXPECT_GT(text->outline[1], left) << "the box moved";
    EXPECT_EQ(textSelectionState().caretVisible, 0) << "taken away before the move";
    toggleTextCaret(nullptr);
    EXPECT_EQ(textSelectionState().caretVisible, 1) << "shown again where the box now stands";
    toggleTextCaret(nullptr);
    textSelectionState().caretVisible = 0;
    setViewTool(doc.layoutView, tool, 0);
    selectItemInView(*doc.layoutView, nullptr);
}

// Live, the box follows the mouse over the first spread and lands on the second all the
// same, in one undo step.
TEST_F(MoveOntoSpreadTest, ALiveDragOntoAnotherSpreadLandsThereAsOneUndoStep) {
    const SysPoint from = screenPointOverItem(*content_, box_);
    const SysPoint to = insideSecondSpread();
    ASSERT_GE(from.x, 0);
    ASSERT_GE(to.x, 0);
    FixedPoint pressed{}, released{};
    spreadUnder(from, &pressed);
    spreadUnder(to, &released);
    liveItemDrag = 1;
    const int32_t finish = drag(from, to);
    liveItemDrag = 0;
    EXPECT_EQ(finish, 0);
    EXPECT_EQ(spreadOfItem(box_), spread(1));
    EXPECT_EQ(box_->outline[0], released.v - (pressed.v - (100 << 16)));
    EXPECT_EQ(box_->outline[1], released.h - (pressed.h - (100 << 16)));
    ASSERT_TRUE(currentUndoHistory()->undoSteps(1, 1));
    ASSERT_EQ(items(0).size(), 3u);
    EXPECT_EQ(items(0)[1]->outline[0], 100 << 16) << "back in its place";
    EXPECT_EQ(items(0)[1]->outline[1], 100 << 16);
    EXPECT_TRUE(items(1).empty());
}

// The mouse held beside the window, moving a box or dragging its resize handle, scrolls the
// view towards it only after more than 5 ticks outside the content area; a resized box's
// edge follows the mouse onto the pasteboard the view scrolled to.
TEST_F(MoveOntoSpreadTest, AMouseHeldBesideTheViewScrollsItOnlyAfter5Ticks) {
    LayoutView& view = *record(index_).layoutView;
    view.setViewScale(kFixedOne);
    PumpUntilIdle();
    const SysPoint from = screenPointOverItem(*content_, box_);
    ASSERT_GE(from.x, 0);
    struct Case {
        bool resize;
        uint32_t held;
        bool scrolls;
    } const cases[] = {{false, 40, false}, {false, 400, true}, {true, 40, false}, {true, 400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resize ? "resize, " : "move, ") + std::to_string(c.held));
        scrollViewToPosition(view, 0, 0);
        const Fixed right = box_->outline[3];
        const uint32_t t = TickCountMillis();
        const SysPoint beside{700, from.y};  // right of the window, over no layout view
        InputScriptSet({{t, from, kButtonLeft, 0, {}},
                        {t + 50, {from.x + 20, from.y}, kButtonLeft, 0, {}},
                        {t + 100, beside, kButtonLeft, 0, {}},
                        {t + 100 + c.held, beside, 0, 0, {}}});
        if (c.resize) {
            ItemHitRecord hit{};
            hit.item = ObjectRefOf(box_);
            hit.vertex = 8;
            ItemResizeTracker tracker(&view, box_, false, content_->window()->window, 0, hit);
            tracker.track();
        } else {
            ItemMoveTracker tracker(&view, box_, false, content_->window()->window);
            tracker.track();
        }
        EXPECT_EQ(view.horizontalScroll > 0, c.scrolls);
        if (c.resize && c.scrolls) {
            // The edge lies where the mouse was let go, in the scrolled view.
            EXPECT_GE(box_->outline[3] - right, (view.horizontalScroll << 16) / 2);
        }
    }
}

// A drag held beside the view scrolls it by the autoscroll's own steps, the same number
// of pixels at every zoom (the arrows' steps grow with the zoom), while the drag runs as a
// move; a point back inside scrolls nothing.
TEST_F(MoveOntoSpreadTest, AnItemsDragScrollsByTheAutoscrollStepAtEveryZoom) {
    LayoutView& view = *record(index_).layoutView;
    for (const Fixed scale : {kFixedOne, 2 * kFixedOne, 4 * kFixedOne}) {
        SCOPED_TRACE(scale >> 16);
        view.setViewScale(scale);
        PumpUntilIdle();
        scrollViewToPosition(view, 0, 0);
        resetArrowSteps();
        const int32_t step = arrowStepH;
        ASSERT_GT(step, 0);
        ASSERT_GT(view.horizontalScrollLimit, 2 * step) << "room to scroll";
        ItemMoveTracker tracker(&view, box_, false, content_->window()->window);
        const IntRect r = viewContentRect(view);
        const TrackerPoint inside{int16_t(r.top + 40), int16_t(r.left + 40)};
        const TrackerPoint beside{int16_t(r.top + 40), int16_t(r.right + 20)};
        EXPECT_FALSE(tracker.autoscrollTowards(inside));
        EXPECT_EQ(view.horizontalScroll, 0);
        ASSERT_TRUE(tracker.pointNeedsScroll(beside));
        ClockAdvanceMillis(uint32_t(2 * kAutoscrollDelayTicks * 1000 / 60));  // held long enough
        EXPECT_TRUE(tracker.autoscrollTowards(beside));
        EXPECT_EQ(view.horizontalScroll, step) << "one step, not scaled by the zoom";
        EXPECT_EQ(view.verticalScroll, 0);
        EXPECT_EQ(autoscrollKind, 0) << "the kind is set only while the step runs";
    }
}

// Guides on the first spread's page, 200 points from its left edge and 150 from its top
// (at vertical and horizontal on the spread), shown, and the document's snap setting on.
class SnapToGuidesTest : public MoveOntoSpreadTest {
protected:
    void SetUp() override {
        MoveOntoSpreadTest::SetUp();
        DocumentRecord& doc = record(index_);
        FixedRect page{};
        ASSERT_TRUE(spreadPageRect(doc, *spread(0), 0, &page));
        GuideRecord guide{};
        guide.position = 200 << 16;
        int32_t at = -1;
        ASSERT_EQ(insertGuide(doc, kGuideVertical, *spread(0), 0, guide, &at), 0);
        guide.position = 150 << 16;
        ASSERT_EQ(insertGuide(doc, kGuideHorizontal, *spread(0), 0, guide, &at), 0);
        vertical = page.left + (200 << 16), horizontal = page.top + (150 << 16);
        setSnap(true);
        doc.layoutView->viewFlags |= kViewGuidesShown;
    }
    // The merged settings keep what the document's own add to them: both are set.
    void setSnap(bool on) {
        DocumentRecord& doc = record(index_);
        for (LayoutTypeSettings* block : {&doc.ownTypeSettings, &doc.typeSettings}) {
            uint8_t& byte = reinterpret_cast<uint8_t*>(block)[kSnapSettingsByte];
            byte = on ? byte | kSnapToGuidesBit : byte & ~kSnapToGuidesBit;
        }
    }
    Fixed vertical = 0, horizontal = 0;
};

TEST_F(SnapToGuidesTest, TheBoxsEdgesSnapToTheGuidesAsTheDocumentAsks) {
    LayoutView& view = *record(index_).layoutView;
    const FixedPoint size{60 << 16, 80 << 16};
    auto snapped = [&](Fixed top, Fixed left) { return snapTrackPoint(view, *spread(0), kSnapBox, {top, left}, {0, 0}, size); };
    struct Case {
        const char* what;
        Fixed top, left, wantTop, wantLeft;
    } const cases[] = {
        {"the left edge 10 points off", horizontal + (100 << 16), vertical - (10 << 16), horizontal + (100 << 16), vertical},
        {"the right edge 20 points off", horizontal + (100 << 16), vertical - (100 << 16), horizontal + (100 << 16),
         vertical - (80 << 16)},
        {"the top edge on both axes", horizontal + (23 << 16), vertical + (24 << 16), horizontal, vertical},
        {"the bottom edge", horizontal - (65 << 16), vertical + (300 << 16), horizontal - (60 << 16), vertical + (300 << 16)},
        {"beyond 24 points", horizontal + (25 << 16), vertical + (25 << 16), horizontal + (25 << 16), vertical + (25 << 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FixedPoint p = snapped(c.top, c.left);
        EXPECT_EQ(p.v, c.wantTop);
        EXPECT_EQ(p.h, c.wantLeft);
    }
    const FixedPoint near{horizontal + (10 << 16), vertical + (10 << 16)};
    view.viewFlags &= ~kViewGuidesShown;
    EXPECT_EQ(snapped(near.v, near.h), near) << "guides not shown";
    view.viewFlags |= kViewGuidesShown;
    setSnap(false);
    EXPECT_EQ(snapped(near.v, near.h), near) << "the document does not snap";
    setSnap(true);
    EXPECT_EQ(snapTrackPoint(view, *spread(0), kSnapPoint, {INT32_MAX, INT32_MIN}), (FixedPoint{INT32_MAX, INT32_MIN}))
        << "the edges of the plane";

    // A drag that leaves the box's left edge 8 points right of the guide puts it on the guide.
    ASSERT_EQ(box_->outline[2] - horizontal, 10 << 16);
    box_->outline[1] = vertical - (40 << 16);
    box_->outline[3] = vertical + (40 << 16);
    PumpUntilIdle();
    const SysPoint from = screenPointOverItem(*content_, box_);
    ASSERT_GE(from.x, 0);
    EXPECT_EQ(drag(from, {from.x + 12, from.y}), 0);  // 48 points at 25 %
    EXPECT_EQ(box_->outline[1], vertical) << "the left edge on the guide";
    EXPECT_EQ(box_->outline[3] - box_->outline[1], 80 << 16);
    EXPECT_EQ(box_->outline[2], horizontal) << "its bottom, 10 points below the other guide, too";
    EXPECT_EQ(box_->outline[2] - box_->outline[0], 60 << 16);
}

// A resize handle dragged near a guide goes onto it: the bottom-right handle (8) dragged 48
// points right leaves the right edge 8 points short of the guide, and it is put on it.
TEST_F(SnapToGuidesTest, AResizeHandleSnapsToTheGuides) {
    box_->outline[0] = horizontal - (100 << 16), box_->outline[2] = horizontal - (60 << 16);
    box_->outline[1] = vertical - (136 << 16), box_->outline[3] = vertical - (56 << 16);
    PumpUntilIdle();
    const SysPoint from = screenPointOverItem(*content_, box_);
    ASSERT_GE(from.x, 0);
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, from, kButtonLeft, 0, {}},
                    {t + 50, {from.x + 6, from.y}, kButtonLeft, 0, {}},
                    {t + 100, {from.x + 12, from.y}, kButtonLeft, 0, {}},
                    {t + 150, {from.x + 12, from.y}, 0, 0, {}}});
    ItemHitRecord hit{};
    hit.item = ObjectRefOf(box_);
    hit.vertex = 8;
    ItemResizeTracker tracker(record(index_).layoutView, box_, false, content_->window()->window, 0, hit);
    tracker.track();
    EXPECT_EQ(box_->outline[3], vertical) << "the right edge on the guide";
    EXPECT_EQ(box_->outline[1], vertical - (136 << 16)) << "the left edge stays";
    EXPECT_EQ(box_->outline[2], horizontal - (60 << 16)) << "the bottom, 60 points off the other guide, stays";
}

// Over the other spread the box snaps to that spread's guides, not to those of the spread
// it came from, and not to a hidden one: the left edge lands 8 points short of a guide
// (2 pixels at 25 %) and is put on it only when the guide is the second spread's and shows.
TEST_F(SnapToGuidesTest, OverAnotherSpreadTheBoxSnapsToThatSpreadsGuides) {
    DocumentRecord& doc = record(index_);
    struct Case {
        int on;
        uint16_t flags;
        bool snaps;
        const char* why;
    } const cases[] = {
        {1, 0, true, "a guide of the spread it lands on"},
        {1, kGuideFixed, true, "a fixed guide aligns as well"},
        {1, kGuideHidden, false, "a hidden guide"},
        {0, 0, false, "a guide of the spread it came from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SysPoint from = screenPointOverItem(*content_, box_);
        ASSERT_GE(from.x, 0);
        const SysPoint to = belowOnSecondSpread(from);
        const FixedPoint lands = landing(from, to);
        FixedRect page{};
        ASSERT_TRUE(spreadPageRect(doc, *spread(c.on), 0, &page));
        GuideRecord guide{};
        guide.position = lands.h + (8 << 16) - page.left;
        guide.flags = c.flags;
        int32_t at = -1;
        ASSERT_EQ(insertGuide(doc, kGuideVertical, *spread(c.on), 0, guide, &at), 0);
        EXPECT_EQ(drag(from, to), 0);
        ASSERT_EQ(spreadOfItem(box_), spread(1));
        EXPECT_EQ(box_->outline[1], lands.h + (c.snaps ? 8 << 16 : 0));
        EXPECT_EQ(box_->outline[0], lands.v);
        // Back where it was for the next case, without the guide.
        ASSERT_TRUE(currentUndoHistory()->undoSteps(1, 1));
        ASSERT_TRUE(removeGuide(*guideListSlot(*spread(c.on), 0), kGuideVertical, at));
        box_ = itemById(doc.documentId, 11);
        ASSERT_EQ(spreadOfItem(box_), spread(0));
        selectItemInView(*doc.layoutView, box_);
        PumpUntilIdle();
    }
}

}  // namespace
