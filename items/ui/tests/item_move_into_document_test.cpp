// The move tracker between two project windows side by side, each showing a layout of its
// own project: a box dragged from the first and released over the second's spread is
// copied there, where its outline stood, as one undo step of the second document, and
// stays in the first; a locked document, and a release beside the spreads, take nothing.
#include "items/ui/item_move_tracker.h"
#include "items/ui/tracking_feedback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/current_document.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/project_window_test_support.h"
#include "document/document_operations.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_hit_testing.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "items/tracked_item_state.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "items/item_stories.h"
#include "items/text_box_item.h"
#include "text/editing/text_selection.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "undo/box_contents.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "undo/undo_commands.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_selection.h"

namespace {

class MoveIntoDocumentTest : public WindowedInputTest {
protected:
    void SetUp() override {
        WindowedInputTest::SetUp();
        const char* names[2] = {"Fields", "Orchard"};
        for (int i = 0; i < 2; ++i) {
            index_[i] = newLayoutProject(names[i]);
            content_[i] = openLayoutWindow(projects_[i], index_[i], {400 * i, 0, 400 * i + 400, 400}, &window_[i]);
            ASSERT_NE(content_[i], nullptr);
        }
        switchToDocumentIndex(index_[0]);
        box_ = placePlainBox(record(index_[0]), 10, 100, 100, 160, 180);
        selectItemInView(*record(index_[0]).layoutView, box_);
        // The windows painted, the box's marks shown: the pixels the drags are compared with.
        PumpUntilIdle();
    }
    SpreadRecord* spread(int i) { return HandleAs<SpreadRecord*>(record(index_[i]).spreads)[0]; }
    int items(int i) {
        int n = 0;
        for (ItemObject* at = spread(i)->firstItem; at; at = at->next) ++n;
        return n;
    }
    // The page point of a screen point of window i.
    FixedPoint pagePoint(int i, SysPoint screen) {
        ScreenToClient(content_[i]->window()->window, &screen);
        int64_t v = 0, h = 0;
        EXPECT_NE(content_[i]->spreadAtPoint(screen, &v, &h), nullptr);
        return pagePointOfPixel(content_[i]->view(), IntPoint{int16_t(v), int16_t(h)});
    }
    // Every pixel of window i's content area, row by row (the outline is one pixel wide).
    std::vector<ColorRef> pixels(int i) {
        std::vector<ColorRef> out;
        const HDC dc = content_[i]->window()->dc;
        const IntRect area = content_[i]->rect();
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x) out.push_back(GetPixel(dc, x, y));
        return out;
    }
    // Pressed at one screen point, moved through the window to the other and released. The
    // view under the mouse is the one the step before found, so the mouse moves twice there.
    int32_t drag(SysPoint from, SysPoint to) {
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, from, kButtonLeft, 0, {}},
                        {t + 50, {from.x + 20, from.y}, kButtonLeft, 0, {}},
                        {t + 100, {to.x + 6, to.y + 6}, kButtonLeft, 0, {}},
                        {t + 300, to, kButtonLeft, 0, {}},
                        {t + 600, to, kButtonLeft, 0, {}},
                        {t + 700, to, 0, 0, {}}});
        LayoutView* view = record(index_[0]).layoutView;
        view->setCurrentItem(box_);
        ItemMoveTracker tracker(view, box_, false, content_[0]->window()->window);
        tracker.track();
        return tracker.finishCode;
    }

    // A screen point over the second window's spread, well inside it.
    SysPoint wellInsideSecondSpread() {
        return findScreenPoint(*content_[1], [&](SysPoint p) {
            int64_t v = 0, h = 0;
            return content_[1]->spreadAtPoint(p, &v, &h) && v > 150 && h > 150;
        });
    }

    DocumentIndex index_[2]{};
    HWND window_[2]{};
    LayoutContentControl* content_[2]{};
    ItemObject* box_ = nullptr;
};

TEST_F(MoveIntoDocumentTest, ABoxReleasedOverAnotherDocumentIsCopiedThereAsOneUndoStep) {
    const SysPoint from = screenPointOverItem(*content_[0], box_);
    const SysPoint to = wellInsideSecondSpread();
    ASSERT_GE(from.x, 0);
    ASSERT_GE(to.x, 0);
    const FixedPoint pressed = pagePoint(0, from), released = pagePoint(1, to);
    ASSERT_NE(content_[0]->window()->dc, HDC{}) << "the outline is drawn into the port";
    const std::vector<ColorRef> first = pixels(0), second = pixels(1);
    const LayoutView* origin = record(index_[0]).layoutView;
    const int32_t scrolledH = origin->horizontalScroll, scrolledV = origin->verticalScroll;
    EXPECT_EQ(drag(from, to), 0);
    PumpUntilIdle();
    // The mouse resting over the other window does not scroll the first, though it lies
    // outside the first's content area.
    EXPECT_EQ(origin->horizontalScroll, scrolledH);
    EXPECT_EQ(origin->verticalScroll, scrolledV);
    // Both windows painted again: the outline shown in the first window on the way is taken
    // away there, not inverted into the second, and the box's marks stay as they were.
    EXPECT_EQ(pixels(0), first);
    EXPECT_EQ(pixels(1), second);
    EXPECT_EQ(items(0), 1) << "the box stays in its own document";
    EXPECT_EQ(box_->outline[0], 100 << 16);
    EXPECT_EQ(box_->outline[1], 100 << 16);
    ASSERT_EQ(items(1), 1);
    ItemObject* copy = spread(1)->firstItem;
    EXPECT_EQ(copy->documentId, record(index_[1]).documentId);
    EXPECT_EQ(copy->outline[0], released.v - (pressed.v - (100 << 16))) << "where the outline stood";
    EXPECT_EQ(copy->outline[1], released.h - (pressed.h - (100 << 16)));
    EXPECT_EQ(copy->outline[2] - copy->outline[0], 60 << 16) << "the size is kept";
    EXPECT_EQ(copy->outline[3] - copy->outline[1], 80 << 16);
    switchToDocumentIndex(index_[1]);
    UndoHistory* history = currentUndoHistory();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(topEntryUndoKind(), kCopyIntoDocumentUndoKind);
    ASSERT_TRUE(history->undoSteps(1, 1));
    EXPECT_EQ(items(1), 0) << "the copy undoes as one step";
    ASSERT_TRUE(history->redoSteps(1));
    EXPECT_EQ(items(1), 1);
    EXPECT_EQ(items(0), 1);
}

TEST_F(MoveIntoDocumentTest, ALockedOrReadOnlyDocumentAndAReleaseBesideTheSpreadsTakeNothing) {
    const SysPoint from = screenPointOverItem(*content_[0], box_);
    // At 10 % the second window shows room beside its spreads.
    record(index_[1]).layoutView->setViewScale(kFixedOne / 10);
    const SysPoint onSpread = findScreenPoint(*content_[1], [&](SysPoint p) {
        int64_t v = 0, h = 0;
        return content_[1]->spreadAtPoint(p, &v, &h) != nullptr;
    });
    const SysPoint beside = findScreenPoint(*content_[1], [&](SysPoint p) {
        int64_t v = 0, h = 0;
        return content_[1]->spreadAtPoint(p, &v, &h) == nullptr;
    });
    ASSERT_GE(from.x, 0);
    ASSERT_GE(onSpread.x, 0);
    ASSERT_GE(beside.x, 0) << "the window shows room beside its spreads";
    record(index_[1]).lockRegistry.lockedFlag = 1;
    EXPECT_EQ(drag(from, onSpread), kCopyRefused);
    record(index_[1]).lockRegistry.lockedFlag = 0;
    EXPECT_EQ(items(1), 0) << "a locked document takes no copy";
    DocumentRecord& target = record(index_[1]);
    uint8_t& readOnly = target.project ? target.project->readOnly : target.readOnly;
    readOnly = 1;
    EXPECT_EQ(drag(from, onSpread), kCopyRefused);
    readOnly = 0;
    EXPECT_EQ(items(1), 0) << "nor does one opened read-only";
    EXPECT_EQ(drag(from, beside), kCopyRefused);
    EXPECT_EQ(items(1), 0) << "beside the spreads nothing is placed";
    EXPECT_EQ(box_->outline[0], 100 << 16) << "nor does the box move in its own document";
    EXPECT_EQ(box_->outline[1], 100 << 16);
    EXPECT_EQ(items(0), 1);
}

// Released where the copy would stand past the edge of a target spread with a known area,
// the drag is refused as a move there would be: the user is told, and nothing is copied.
TEST_F(MoveIntoDocumentTest, ACopyPastTheTargetSpreadsEdgeIsRefusedWithAnAlert) {
    const SysPoint from = screenPointOverItem(*content_[0], box_);
    record(index_[1]).layoutView->setViewScale(kFixedOne / 10);
    spread(1)->outline[0] = 0, spread(1)->outline[1] = 0;
    spread(1)->outline[2] = 792 << 16, spread(1)->outline[3] = 684 << 16;
    spread(1)->shapeCode = 5;
    // The rightmost point of the second window over its spread.
    SysPoint edge{-1, -1};
    const IntRect area = content_[1]->rect();
    for (int32_t y = area.top; y < area.bottom; y += 2)
        for (int32_t x = area.left; x < area.right; ++x) {
            int64_t v = 0, h = 0;
            if (content_[1]->spreadAtPoint(SysPoint{x, y}, &v, &h) && x > edge.x) edge = {x, y};
        }
    ASSERT_GE(from.x, 0);
    ASSERT_GE(edge.x, 0);
    ClientToScreen(content_[1]->window()->window, &edge);
    std::vector<AlertRecord> alerts;
    AlertSetResponder([&](const AlertRecord& r) {
        alerts.push_back(r);
        return int16_t{1};
    });
    const int32_t finish = drag(from, edge);
    AlertSetResponder(nullptr);
    EXPECT_EQ(finish, kTrackLeftLimit);
    EXPECT_EQ(items(1), 0) << "nothing is copied";
    ASSERT_EQ(alerts.size(), 1u) << "the refusal is told";
    EXPECT_EQ(box_->outline[0], 100 << 16) << "the box stays where it was";
    EXPECT_EQ(box_->outline[1], 100 << 16);
    EXPECT_EQ(box_->outline[3], 180 << 16);
    // Released well inside the spread, the same drag copies.
    record(index_[1]).layoutView->setViewScale(kFixedOne);
    EXPECT_EQ(drag(from, wellInsideSecondSpread()), 0);
    EXPECT_EQ(items(1), 1);
}

// A text box copied under the content tool shows no caret in the target: its selection is
// hidden there; under the item tool it is left as it is.
TEST_F(MoveIntoDocumentTest, ATextBoxCopiedUnderTheContentToolHidesItsSelectionThere) {
    DocumentRecord& origin = record(index_[0]);
    ItemObject* text = placeBoxOfKind(origin, kItemTextBox, 20, 300, 100, 360, 180);
    ASSERT_TRUE(origin.model->textAttributeTables->createStory(false, kReasonBoxChain, text, nullptr));
    selectItemInView(*origin.layoutView, text);
    PumpUntilIdle();
    const SysPoint from = screenPointOverItem(*content_[0], text);
    ASSERT_GE(from.x, 0);
    box_ = text;
    const int16_t tool = currentTool;
    for (const int16_t with : {kItemTool, kContentTool}) {
        SCOPED_TRACE(with);
        currentTool = with;
        const int before = items(1);
        EXPECT_EQ(drag(from, wellInsideSecondSpread()), 0);
        ASSERT_EQ(items(1), before + 1);
        ItemObject* copy = spread(1)->firstItem;
        while (copy->next) copy = copy->next;
        ASSERT_EQ(copy->kind, kItemTextBox);
        const Story* story = storyOfTextBox(copy);
        ASSERT_NE(story, nullptr);
        EXPECT_EQ(textSelectionHidden(story), with == kContentTool);
    }
    currentTool = tool;
}

// The outline is taken away from the view it was shown in, though the mouse is over
// another view by then: neither window keeps an inverted frame.
TEST_F(MoveIntoDocumentTest, TheOutlineIsTakenAwayFromTheViewItWasShownIn) {
    LayoutView* first = record(index_[0]).layoutView;
    LayoutView* second = record(index_[1]).layoutView;
    ASSERT_NE(first->port(), nullptr);
    ASSERT_NE(second->port(), nullptr);
    ASSERT_EQ(first->port()->dc, content_[0]->window()->dc);
    const std::vector<ColorRef> before0 = pixels(0), before1 = pixels(1);
    ItemMoveTracker tracker(first, box_, false, content_[0]->window()->window);
    FixedRect bounds{};
    ItemGetBounds(box_, &bounds);
    const int16_t page = itemPageNumberInView(*first, box_);
    tracker.drawTrackingOutline(bounds, page, 0);
    ASSERT_NE(pixels(0), before0) << "the outline shows in the first window";
    EXPECT_EQ(pixels(1), before1);
    tracker.currentView = second;
    tracker.drawTrackingOutline(bounds, page, 1);
    EXPECT_EQ(pixels(0), before0) << "taken away where it was shown";
    EXPECT_EQ(pixels(1), before1) << "nothing inverted in the window under the mouse";
    EXPECT_EQ(tracker.outlineDrawn, 0);
}

// The feedback is cut to the view's content area: an outline far larger than the view
// inverts nothing beside it, one wholly off the view has no edges, and drawn twice it
// leaves the pixels as they were.
TEST_F(MoveIntoDocumentTest, TheFeedbackStaysInsideTheContentArea) {
    LayoutView& view = *record(index_[0]).layoutView;
    const IntRect content = viewContentRect(view);
    const std::vector<ColorRef> before = pixels(0);
    struct Case {
        const char* what;
        FixedRect bounds;
        bool shows;
    } const cases[] = {
        {"the box", {100 << 16, 100 << 16, 160 << 16, 180 << 16}, true},
        {"far larger than the view", {-30000 << 16, -30000 << 16, 30000 << 16, 30000 << 16}, false},
        {"wholly off the view", {20000 << 16, 20000 << 16, 20100 << 16, 20100 << 16}, false},
        {"the largest bounds", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackingFeedback feedback(view, c.bounds, itemPageNumberInView(view, box_));
        for (int32_t i = 0; i < feedback.edgeCount(); ++i) {
            const SysRect& e = feedback.edge(i);
            EXPECT_TRUE(e.left >= content.left && e.right <= content.right && e.top >= content.top &&
                        e.bottom <= content.bottom);
        }
        EXPECT_EQ(feedback.edgeCount() == 4, c.shows);
        feedback.draw();
        EXPECT_EQ(pixels(0) != before, c.shows) << "only an outline inside the view shows";
        feedback.draw();
        EXPECT_EQ(pixels(0), before) << "drawn again, it is taken away";
    }
}

// A live drag moves the box itself while the mouse is over its own window; released over
// the other document, the box goes back and only the copy is recorded, in the target.
TEST_F(MoveIntoDocumentTest, ALiveDragIntoAnotherDocumentRecordsTheCopyThereAlone) {
    const SysPoint from = screenPointOverItem(*content_[0], box_);
    const SysPoint to = wellInsideSecondSpread();
    ASSERT_GE(from.x, 0);
    ASSERT_GE(to.x, 0);
    liveItemDrag = 1;
    const int32_t finish = drag(from, to);
    liveItemDrag = 0;
    EXPECT_EQ(finish, 0);
    EXPECT_EQ(box_->outline[0], 100 << 16) << "the box is back where it was";
    EXPECT_EQ(box_->outline[1], 100 << 16);
    ASSERT_EQ(items(1), 1);
    switchToDocumentIndex(index_[1]);
    EXPECT_EQ(topEntryUndoKind(), kCopyIntoDocumentUndoKind);
    ASSERT_TRUE(currentUndoHistory()->undoSteps(1, 1));
    EXPECT_EQ(items(1), 0) << "the copy undoes in the target";
    EXPECT_EQ(items(0), 1);
    EXPECT_EQ(box_->outline[1], 100 << 16);
    switchToDocumentIndex(index_[0]);
    EXPECT_FALSE(topEntryIsUndoable()) << "the origin records nothing of the copy";
}

// Which views the drag takes as the view under the mouse: its own, and another document's
// unless that view is in overview mode (it takes no drops) or its window is minimised.
TEST_F(MoveIntoDocumentTest, AnotherDocumentsViewIsTakenUnlessItRefusesDropsOrIsMinimised) {
    LayoutView* first = record(index_[0]).layoutView;
    LayoutView* second = record(index_[1]).layoutView;
    ItemMoveTracker tracker(first, box_, false, content_[0]->window()->window);
    struct Case {
        const char* what;
        uint32_t flags;
        bool minimised;
        bool taken;
    } const cases[] = {
        {"a plain view", 0, false, true},
        {"a view in overview mode", kViewRefusesDrops, false, false},
        {"a minimised window", 0, true, false},
    };
    const uint32_t flags = second->viewFlags;
    for (const Case& c : cases) {
        second->viewFlags = flags | c.flags;
        ShowWindow(window_[1], c.minimised ? SW_MINIMIZE : SW_RESTORE);
        EXPECT_EQ(tracker.acceptView(second), c.taken) << c.what;
    }
    second->viewFlags = flags;
    ShowWindow(window_[1], SW_RESTORE);
    EXPECT_TRUE(tracker.acceptView(first)) << "its own view";
    EXPECT_FALSE(tracker.acceptView(nullptr)) << "no view";
    // Released over the view in overview mode, nothing is copied.
    const SysPoint from = screenPointOverItem(*content_[0], box_);
    const SysPoint to = findScreenPoint(*content_[1], [&](SysPoint p) {
        int64_t v = 0, h = 0;
        return content_[1]->spreadAtPoint(p, &v, &h) != nullptr;
    });
    ASSERT_GE(from.x, 0);
    ASSERT_GE(to.x, 0);
    second->viewFlags = flags | kViewRefusesDrops;
    drag(from, to);
    second->viewFlags = flags;
    EXPECT_EQ(items(1), 0);
    EXPECT_EQ(items(0), 1);
}

}  // namespace
