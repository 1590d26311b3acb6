/*
 * Sends item changes through a document record and checks who hears of them and which text boxes
 * are composed again. A change enters at notifyItemChange or notifyTextChainChange and goes to the
 * document's listeners; the layout view is one of them and passes it on to its controls. One probe
 * listens at the document, the other stands in as a control of the view. Both are registered by
 * address while living on the test's stack, so each test takes its probe out again before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_listener.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "items/item_object.h"
#include "text/editing/text_selection.h"

namespace {

// Keeps the two callbacks in separate lists, because a change notice and an invalidation in the
// view arrive by different routes and are checked apart. The last argument of itemChanged is
// dropped.
struct ChangeProbe : DocumentListener {
    std::vector<std::pair<ItemObject*, int32_t>> changed;
    std::vector<ItemObject*> touched;
    void itemChanged(ItemObject* item, int32_t event, int32_t) override { changed.push_back({item, event}); }
    void itemTouched(ItemObject* item) override { touched.push_back(item); }
};

TEST_F(DocumentTableTest, ItemChangesReachTheirDocumentsListeners) {
    DocumentRecord& r = record(openDocument());
    giveSpreads(r, {}, {1});
    ChangeProbe probe;
    addDocumentListener(r, &probe);

    EXPECT_EQ(notifyItemChange(nullptr, 1, 0), 0);
    // Carries the document's id but is never appended to a spread, so the empty list shows that
    // the id alone does not get an item announced.
    ItemObject loose(kItemLine, r.documentId);
    notifyItemChange(&loose, 1, 0);
    EXPECT_TRUE(probe.changed.empty()) << "an item on no spread is not announced";

    // A chain of three text boxes on the spread; the middle one changes.
    SpreadRecord* spread = documentSpreadAt(r, 1);
    std::vector<ItemObject*> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(new ItemObject(kItemTextBox, r.documentId));
        spread->appendItem(boxes.back());
        boxes.back()->storyEmpty = 0;
    }
    boxes[0]->nextBox = boxes[1];
    boxes[1]->previousBox = boxes[0];
    boxes[1]->nextBox = boxes[2];
    boxes[2]->previousBox = boxes[1];
    boxes[2]->storyEmpty = 1;
    // Set beforehand so that the 0 expected below proves the flags were cleared, not merely left
    // unset.
    boxes[1]->compositionFlags = 0x04;
    // Event 9 has to come through unchanged. With 1 as the last argument the text is refreshed
    // too, in boxes[1] and boxes[0], yet only boxes[1] is announced, hence one entry.
    notifyItemChange(boxes[1], 9, 1);
    ASSERT_EQ(probe.changed.size(), 1u);
    EXPECT_EQ(probe.changed[0], std::make_pair(boxes[1], 9));
    EXPECT_EQ(boxes[1]->recomposeCount, 1) << "the box is recomposed";
    EXPECT_EQ(boxes[1]->compositionFlags, 0);
    EXPECT_EQ(boxes[0]->recomposeCount, 1) << "and its neighbour with a story";
    EXPECT_TRUE(boxes[0]->compositionInvalid);
    EXPECT_EQ(boxes[2]->recomposeCount, 0) << "an empty neighbour is left alone";

    probe.changed.clear();
    // Starts from the last box and still expects boxes[0] first, so the links are followed back to
    // the head before the announcing begins.
    notifyTextChainChange(boxes[2]);
    ASSERT_EQ(probe.changed.size(), 3u) << "the whole chain, first to last";
    EXPECT_EQ(probe.changed[0].first, boxes[0]);
    EXPECT_EQ(probe.changed[2].second, 2);

    // A group announces its members, last first.
    ItemObject group(kItemGroup, r.documentId);
    group.members = {new ItemObject(kItemLine, r.documentId), new ItemObject(kItemLine, r.documentId)};
    // Only the members reach the touched list, not the group itself, although the group stands on
    // no spread.
    invalidateItemInView(r.layoutView, &group);
    EXPECT_EQ(probe.touched, (std::vector<ItemObject*>{group.members[1], group.members[0]}));
    removeDocumentListener(r, &probe);
}

struct MarkProbe : ViewControl {
    std::vector<ItemObject*> marked;
    void invalidateItem(int32_t, ItemObject* item) override { marked.push_back(item); }
};

// The view hears an item change as a document listener and has its controls mark the
// item; a group is marked member by member, last first, a member group's in turn, and a
// change that refreshes text recomposes the member text boxes.
TEST_F(DocumentTableTest, AViewMarksChangedItemsThroughItsControls) {
    DocumentRecord& r = record(openDocument());
    giveSpreads(r, {}, {1});
    ASSERT_NE(r.layoutView, nullptr);
    MarkProbe probe;
    r.layoutView->registerControl(&probe);
    SpreadRecord* spread = documentSpreadAt(r, 1);

    auto* line = new ItemObject(kItemLine, r.documentId);
    spread->appendItem(line);
    notifyItemChange(line, kItemChangedEvent, 0);
    EXPECT_EQ(probe.marked, std::vector<ItemObject*>{line});

    auto* group = new ItemObject(kItemGroup, r.documentId);
    spread->appendItem(group);
    auto* inner = new ItemObject(kItemGroup, r.documentId);
    auto* a = new ItemObject(kItemLine, r.documentId);
    auto* b = new ItemObject(kItemTextBox, r.documentId);
    auto* c = new ItemObject(kItemLine, r.documentId);
    // Gives the box a story, so that the recompose counts below depend on the last argument of the
    // call and not on an empty box.
    b->storyEmpty = 0;
    inner->members = {b, c};
    group->members = {a, inner};
    probe.marked.clear();
    notifyItemChange(group, kItemChangedEvent, 0);
    // Taken from the back, inner comes before a, and within inner c comes before b: c, b, a.
    // Neither group is marked itself.
    EXPECT_EQ(probe.marked, (std::vector<ItemObject*>{c, b, a}));
    EXPECT_EQ(b->recomposeCount, 0);

    probe.marked.clear();
    // Goes to the view directly with 1 as the last argument; the marks stay the same three, and b
    // is now recomposed as well.
    redrawItem(r.layoutView, group, kItemChangedEvent, 1);
    EXPECT_EQ(probe.marked.size(), 3u);
    EXPECT_EQ(b->recomposeCount, 1) << "the member text box is recomposed";

    probe.marked.clear();
    invalidateItemInView(r.layoutView, line);
    invalidateItemInView(r.layoutView, nullptr);
    redrawItem(nullptr, line, 0, 0);
    EXPECT_EQ(probe.marked, std::vector<ItemObject*>{line}) << "null items and views mark nothing";

    // A text box whose text goes is drawn again by a view that shows master pages.
    auto* box = new ItemObject(kItemTextBox, r.documentId);
    spread->appendItem(box);
    probe.marked.clear();
    broadcastNotification(r, TextBoxRemovedNotification(&r, box));
    EXPECT_TRUE(probe.marked.empty()) << "the document's pages show no strip";
    r.layoutView->setShowsMasterPages(true);
    broadcastNotification(r, TextBoxRemovedNotification(&r, box));
    EXPECT_EQ(probe.marked, std::vector<ItemObject*>{box});
    // Puts the view back to the document's pages and drops the control while the probe still
    // exists.
    r.layoutView->setShowsMasterPages(false);
    r.layoutView->unregisterControl(&probe);
}

}  // namespace
