// Stories of text boxes: from items to stories, linking a chain to another story with
// undo and redo, and holds that keep stories alive.
#include "text/stories/box_stories.h"

#include <gtest/gtest.h>

#include "document/document_listener.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/prototype_items.h"
#include "text/composition/recomposition_queue.h"
#include "text/tests/queued_change.h"
#include "text/stories/story_hold.h"
#include "text/tests/story_attribute_fixture.h"
#include "text/tests/text_clipboard_fixture.h"

namespace {

// Three text boxes chained in order, held by the fixture itself and not by the document; the ids
// 100 to 102 let undo records look them up.
class BoxStories : public DocumentStoryFixture {
protected:
    void SetUp() override {
        DocumentStoryFixture::SetUp();
        for (int i = 0; i < 3; ++i) {
            boxes[i].nextBox = i < 2 ? &boxes[i + 1] : nullptr;
            boxes[i].previousBox = i > 0 ? &boxes[i - 1] : nullptr;
            // Undo records find their boxes again by document and item id.
            registerItemId(&boxes[i], documentTable().documentAtIndex(document_.index())->documentId, 100 + i);
        }
    }
    int32_t chainCount(StoryRef story) const { return tables->storyReasons().count(story.ref(), kReasonBoxChain); }
    // The ids are forgotten first, while the document they were registered under is still set up;
    // the boxes are members and last until the fixture is destroyed.
    void TearDown() override {
        for (ItemObject& box : boxes) forgetItemId(&box);
        DocumentStoryFixture::TearDown();
    }
    ItemObject boxes[3] = {ItemObject(kItemTextBox), ItemObject(kItemTextBox), ItemObject(kItemTextBox)};
};

TEST_F(BoxStories, ItemsGiveTheirStoriesAndPrototypesThePrototypeBoxs) {
    StoryRef a = tables->createStory(false, kReasonBoxChain, &boxes[0], nullptr);
    EXPECT_EQ(storyRefOfTextBox(&boxes[0]), a);
    EXPECT_EQ(storyRefOfTextBox(nullptr), StoryRef());
    ItemObject picture(kItemPictureBox);
    // The picture box really is linked in the tables, so the empty answer comes from its kind and
    // not from a missing link.
    tables->linkItem(&picture, a);
    EXPECT_EQ(storyRefOfTextBox(&picture), StoryRef()) << "a picture box shows no story";
    EXPECT_FALSE(textBoxShowsStory(&picture, storyOf(a)));
    tables->linkItem(&prototypeItems().textBox, a);
    EXPECT_EQ(storyRefOfTextBox(&prototypeItems().pictureBox), a) << "any prototype stands for the text box";
    EXPECT_TRUE(textBoxShowsStory(&prototypeItems().textBox, storyOf(a)));
    EXPECT_TRUE(textBoxShowsStory(&boxes[0], storyOf(a)));
}

// The link is asked for on the middle box and moves the whole chain. Three boxes change story, but
// each story's chain count changes by one, as a chain is a single use. Undo and redo must bring
// back both the links and the counts.
TEST_F(BoxStories, AChainOfThreeLinksToAnotherStoryWithUndoAndRedo) {
    StoryRef a = tables->createStory(false, kReasonBoxChain, &boxes[0], nullptr);
    tables->linkItem(&boxes[1], a);
    tables->linkItem(&boxes[2], a);
    StoryRef b = tables->createStory(false, kReasonBoxChain, nullptr, nullptr);
    insert(storyOf(b), 0, u"new text");
    const int32_t aChain = chainCount(a), bChain = chainCount(b);
    const size_t entries = history().ownEntryCount();

    EXPECT_FALSE(linkBoxToStory(&a, &boxes[1])) << "the story the box shows already";
    EXPECT_EQ(history().ownEntryCount(), entries) << "a refusal records nothing";
    ASSERT_TRUE(linkBoxToStory(&b, &boxes[1]));
    for (ItemObject& box : boxes) EXPECT_EQ(storyRefOfTextBox(&box), b);
    EXPECT_EQ(chainCount(b), bChain + 1);
    EXPECT_EQ(chainCount(a), aChain - 1);
    EXPECT_TRUE(tables->isRegistered(a)) << "the undo record keeps the old story";
    ASSERT_EQ(history().ownEntryCount(), entries + 1);

    ASSERT_TRUE(history().undoSteps(1, 1));
    for (ItemObject& box : boxes) EXPECT_EQ(storyRefOfTextBox(&box), a);
    EXPECT_EQ(chainCount(a), aChain);
    EXPECT_EQ(chainCount(b), bChain);
    ASSERT_TRUE(history().redoSteps(1));
    for (ItemObject& box : boxes) EXPECT_EQ(storyRefOfTextBox(&box), b);
    EXPECT_EQ(chainCount(b), bChain + 1);
}

TEST_F(BoxStories, AStoryWithAnchoredItemRunsIsRefused) {
    StoryRef a = tables->createStory(false, kReasonBoxChain, &boxes[0], nullptr);
    StoryRef b = tables->createStory(false, kReasonBoxChain, nullptr, nullptr);
    Story* s = storyOf(b);
    // Set before the insertion, so that the new text takes the anchored run class from the typing
    // attributes. The refusal must leave the box with the story it had.
    s->typingAttributes().values16[3] = int32_t(kRunClassAnchoredItem);
    insert(s, 0, u"abc");
    EXPECT_FALSE(linkBoxToStory(&b, &boxes[0]));
    EXPECT_EQ(storyRefOfTextBox(&boxes[0]), a);
    StoryRef none;
    EXPECT_FALSE(linkBoxToStory(&none, &boxes[0]));
}

TEST_F(BoxStories, AHoldKeepsAStoryAliveAndLetsGoOfAGoneOne) {
    StoryRef a = tables->createStory(false, kReasonBoxChain, nullptr, nullptr);
    {
        StoryHold hold(tables, storyOf(a));
        EXPECT_TRUE(tables->storyHasReason(a, kReasonTemporaryHold));
        // Takes away the use the story was created with, so the hold is the last one left; the end
        // of the block drops it and the story goes.
        tables->detachStory(a, kReasonBoxChain, nullptr);
        ASSERT_TRUE(tables->isRegistered(a)) << "the hold keeps it";
        EXPECT_EQ(hold.story(), storyOf(a));
    }
    EXPECT_EQ(tables->storyById(0), StoryRef()) << "the last use destroyed it";
    // A hold that outlives its tables lets go of nothing.
    auto other = std::make_unique<TextAttributeTables>(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    StoryRef c = other->createStory(false, kReasonBoxChain, nullptr, nullptr);
    // The tables are destroyed before this hold, whose destructor runs at the end of the test, so
    // it has to notice that they are gone and leave them alone.
    StoryHold late(other.get(), storyOf(c));
    other.reset();
    EXPECT_EQ(late.story(), nullptr);
}

// A box linked to another story takes the anchored items of its old text with it.
class BoxStoryAnchors : public ClipboardFixture {};

// The old text is ab, an orphan anchor, cd, the picture's anchor and e; an anchor takes three
// characters, shown as one @. Relinking removes the picture and its three characters, which leaves
// ab, the orphan's three and cde, eight in all. The orphan comes first, so a walk that stopped at
// it would miss the picture.
TEST_F(BoxStoryAnchors, RelinkingABoxRemovesTheAnchoredItemsOfItsOldTextAndTheirCharactersOnly) {
    TextBoxItem* box = addTextBox(first, 500);
    type(box, u"ab");
    // An anchor whose item is gone stays as it is; the walk goes on past it.
    const char16_t orphan[3] = {9, 0, 0};
    type(box, std::u16string_view(orphan, 3), kRunClassAnchoredItem);
    type(box, u"cd");
    PictureBoxItem* picture = anchorPicture(box, 8, 502);
    picture->spreadLink = box->spreadLink;
    type(box, u"e");
    ASSERT_EQ(shown(box), "ab@cd@e");
    StoryHold old(tablesOf(first), story(box));
    StoryRef other = tablesOf(first)->createStory(false, kReasonBoxChain, nullptr, nullptr);
    storyOf(other)->insertText(0, 3, reinterpret_cast<const uint16_t*>(u"new"));

    ASSERT_TRUE(linkBoxToStory(&other, box));
    EXPECT_EQ(textOf(box), u"new");
    Story* before = old.story();
    ASSERT_NE(before, nullptr);
    std::u16string left(size_t(before->characterCount()), u'\0');
    before->buffer()->copyText(0, before->characterCount(), reinterpret_cast<uint16_t*>(left.data()));
    EXPECT_EQ(left, u"ab" + std::u16string(orphan, 3) + u"cde") << "the anchor's three characters, nothing around them";
    EXPECT_EQ(itemById(record(first).documentId, 502), nullptr) << "the anchored picture is gone";
    EXPECT_EQ(box->anchoredCount, 0);
    auto* spread = static_cast<SpreadRecord*>(spreadOfItem(box));
    EXPECT_EQ(spread->firstItem, box) << "the spread holds the box alone";
    EXPECT_EQ(box->next, nullptr);
    tablesOf(first)->detachStory(other, kReasonBoxChain, nullptr);
}

// What the document's listeners hear of a box.
class BoxChangeListener : public DocumentListener {
public:
    explicit BoxChangeListener(const ItemObject* box) : box_(box) {}
    void itemChanged(ItemObject* item, int32_t event, int32_t) override {
        // Item and event are both compared, so other events of the box and news of other items
        // leave the count alone.
        if (item == box_ && event == kItemChangedEvent) ++changes;
    }
    int32_t changes = 0;

private:
    const ItemObject* box_;
};

TEST_F(BoxStoryAnchors, UndoAndRedoOfARelinkTellTheBoxsDocumentAndLeaveNoRegistryBusy) {
    TextBoxItem* box = addTextBox(first, 510);
    type(box, u"old");
    const StoryRef old = storyRefOfTextBox(box);
    StoryRef other = tablesOf(first)->createStory(false, kReasonBoxChain, nullptr, nullptr);
    storyOf(other)->insertText(0, 3, reinterpret_cast<const uint16_t*>(u"new"));
    // Drops the steps left by the typing, so that the relink is the step undoSteps(1, 1) takes
    // back.
    clearUndoAndHistory();
    ASSERT_TRUE(linkBoxToStory(&other, box));
    // Gives back the use counted at creation. While the relink is undone the box shows the old
    // story, so the redo depends on the history keeping the new one.
    tablesOf(first)->detachStory(other, kReasonBoxChain, nullptr);
    BoxChangeListener listener(box);
    addDocumentListener(record(first), &listener);
    auto& history = *static_cast<LinkedUndoHistory*>(record(first).undoHistory);
    // Two rounds of one undo and one redo make the 4 changes expected; the listener is added after
    // the first link, which is therefore not counted. The second round also shows that a redo can
    // be undone again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(history.undoSteps(1, 1));
        EXPECT_EQ(storyRefOfTextBox(box), old);
        ASSERT_TRUE(history.redoSteps(1));
        EXPECT_EQ(storyRefOfTextBox(box), other);
    }
    EXPECT_EQ(listener.changes, 4) << "each undo and redo tells the box's document once";
    EXPECT_EQ(storyOf(old)->listeners().busy, 0);
    EXPECT_EQ(storyOf(other)->listeners().busy, 0);
    EXPECT_EQ(record(first).lockRegistry.busy, 0);
    // The listener is a local object, so the document has to forget it before it goes out of
    // scope.
    removeDocumentListener(record(first), &listener);
}

TEST_F(BoxStoryAnchors, TheBoxesOfAStoryAlongLinesAndPathsAreResetToldAndQueued) {
    // A chain of a box along a line, one along a path and a rectangular one.
    TextBoxItem* line = addTextBox(first, 530);
    type(line, u"text");
    const StoryRef ref = storyRefOfTextBox(line);
    Story* s = storyOf(ref);
    TextBoxItem* path = addTextBox(first, 531);
    TextBoxItem* rectangle = addTextBox(first, 532);
    line->shapeCode = 1;
    path->shapeCode = 3;
    rectangle->shapeCode = 5;
    line->nextBox = path, path->previousBox = line;
    path->nextBox = rectangle, rectangle->previousBox = path;
    // The two boxes come with stories of their own. Those are let go first, or the boxes would
    // stay counted there while showing the shared text.
    for (TextBoxItem* b : {path, rectangle}) {
        tablesOf(first)->detachStory(storyRefOfTextBox(b), kReasonBoxChain, b);
        tablesOf(first)->linkItem(b, ref);
    }
    for (TextBoxItem* b : {line, path, rectangle}) b->lines.appendLine(LineRecord{});

    tablesOf(first)->resetStoryBoxes(s);
    EXPECT_EQ(line->lines.lineCount(), 0);
    EXPECT_EQ(path->lines.lineCount(), 0) << "reached along the chain";
    EXPECT_EQ(rectangle->lines.lineCount(), 1) << "a rectangular box keeps its lines";

    // Notes the events of whichever item is told, in order, so the comparison with a one-entry
    // list also shows that path and rectangle, in the same chain, heard nothing.
    struct Heard : DocumentListener {
        std::vector<std::pair<ItemObject*, int32_t>> events;
        void itemChanged(ItemObject* item, int32_t event, int32_t) override { events.push_back({item, event}); }
    } heard;
    addDocumentListener(record(first), &heard);
    tablesOf(first)->notifyStoryItems(s);
    EXPECT_EQ(heard.events, (std::vector<std::pair<ItemObject*, int32_t>>{{line, kItemCompositionEvent}}))
        << "the attached item alone";
    removeDocumentListener(record(first), &heard);

    removePendingRecomposition(line);  // the text put in at the start
    tablesOf(first)->recomposeStoryItems(s, 1, 3, 2);
    // The entry ends at 3, the end passed in the call above. It has to be out of the queue before
    // the second call, or the pending check would find this one.
    EXPECT_EQ(takeQueued(line).end, 3);
    record(first).compositionEnabled = 0;
    tablesOf(first)->recomposeStoryItems(s, 1, 3, 2);
    EXPECT_FALSE(isRecompositionPending(line)) << "a document that does not compose";
    record(first).compositionEnabled = 1;
    // Cuts the chain in both directions, so that tearing down meets three single boxes and no link
    // to one already gone.
    line->nextBox = path->previousBox = path->nextBox = rectangle->previousBox = nullptr;
}

}  // namespace
