// Releasing the text of text boxes: the story given up under the chain's reason (no box
// left attached), a deleted box's text released, cut out of its chain or only announced,
// and the recomposition a box queues for its range.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "document/document_listener.h"
#include "document/document_pages.h"
#include "items/item_reference.h"
#include "items/item_registry.h"
#include "items/item_teardown.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/recomposition_queue.h"
#include "text/composition/line_state.h"
#include "text/tests/queued_change.h"
#include "text/editing/text_selection.h"
#include "text/stories/story_reasons.h"
#include "text/tests/story_attribute_fixture.h"
#include "text/text_composition.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// Hook 105: the box of each raise, from the block's third word.
int32_t noteReleasedBox(void* block, void* userData) {
    static_cast<std::vector<uint32_t>*>(userData)->push_back(static_cast<uint32_t*>(block)[2]);
    return 0;
}

// Text boxes on the one spread of an open document, in chains whose first box holds the
// story; the document listener hears of removed boxes.
class ReleasingText : public DocumentStoryFixture, public DocumentListener, public TextBoxRemovedListener {
protected:
    void SetUp() override {
        DocumentStoryFixture::SetUp();
        textSelectionState() = {};
        doc = documentTable().documentAtIndex(document_.index());
        HandleSetSize(doc->spreads, int32_t(sizeof(ItemObject*)));
        spread = new SpreadRecord(doc->documentId);
        setSpreadPages(*spread, 1, 0, 0x10000);
        HandleAs<ItemObject*>(doc->spreads)[0] = spread;
        doc->settings.documentSpreadCount = 1;
        addDocumentListener(*doc, this);
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookBoxStoryReleased, noteReleasedBox, kHookModeInTurn,
                                      kHookPriorityFirst, nullptr, &released),
                  0);
    }
    void TearDown() override {
        removeDocumentListener(*doc, this);
        textSelectionState() = {};
        DocumentStoryFixture::TearDown();
    }
    void textBoxRemoved(const TextBoxRemovedNotification& event) override {
        EXPECT_EQ(event.document(), doc);
        removed.push_back(event.box());
    }
    // A chain of n boxes whose story holds the text.
    std::vector<TextBoxItem*> chainOf(int n, std::u16string_view text) {
        std::vector<TextBoxItem*> out;
        for (int i = 0; i < n; ++i) {
            auto* b = new TextBoxItem(doc->documentId);
            registerItemId(b, doc->documentId, nextId++);
            spread->appendItem(b);
            if (!out.empty()) out.back()->nextBox = b, b->previousBox = out.back();
            out.push_back(b);
        }
        StoryRef story = tables->createStory(false, kReasonBoxChain, out[0], nullptr);
        for (size_t i = 1; i < out.size(); ++i) tables->linkItem(out[i], story);
        suspendUndo(1);
        insert(storyOf(story), 0, text);
        suspendUndo(0);
        return out;
    }

    DocumentRecord* doc = nullptr;
    SpreadRecord* spread = nullptr;
    std::vector<uint32_t> released;
    std::vector<ItemObject*> removed;
    int32_t nextId = 300;
};

TEST_F(ReleasingText, ReleasingAStoryDetachesTheBoxUnderTheChainReason) {
    std::vector<TextBoxItem*> lone = chainOf(1, u"text");
    TextBoxItem* box = lone[0];
    const StoryRef story = tables->storyOfItem(box);
    tables->attachStory(story, kReasonTemporaryHold, nullptr);  // keeps the story alive
    queueChange(box, 0, 4, 2);
    const int32_t uses = tables->storyUseCount(story);
    releaseBoxStory(box);
    EXPECT_EQ(released, std::vector<uint32_t>{ObjectRefOf(box)});
    EXPECT_FALSE(isRecompositionPending(box));
    EXPECT_FALSE(tables->itemIsAttached(box)) << "the box is not left attached";
    EXPECT_EQ(tables->storyOfItem(box), StoryRef());
    EXPECT_TRUE(tables->attachedItems(storyOf(story)).empty());
    EXPECT_EQ(tables->storyUseCount(story), uses - 1) << "the box's use is given back";
    EXPECT_EQ(tables->storyReasons().count(story.ref(), kReasonBoxChain), 0);
    tables->detachStory(story, kReasonTemporaryHold, nullptr);
    EXPECT_FALSE(tables->isRegistered(story)) << "the last use destroys it";
}

TEST_F(ReleasingText, DeletingABoxsTextReleasesCutsOrOnlyAnnounces) {
    // A lone box releases its story and is announced; its extra blocks go.
    TextBoxItem* lone = chainOf(1, u"alone")[0];
    const StoryRef loneStory = tables->storyOfItem(lone);
    lone->auxHandle = HandleNewClear(8);
    releaseTextBoxContent(lone);
    EXPECT_FALSE(tables->isRegistered(loneStory));
    EXPECT_EQ(removed, std::vector<ItemObject*>{lone});
    EXPECT_FALSE(lone->auxHandle);

    // A box inside a chain is cut out of it; the text stays with the others.
    std::vector<TextBoxItem*> chain = chainOf(3, u"chained text");
    const StoryRef story = tables->storyOfItem(chain[0]);
    removed.clear();
    released.clear();
    releaseTextBoxContent(chain[1]);
    EXPECT_EQ(chain[0]->nextBox, chain[2]);
    EXPECT_EQ(chain[1]->previousBox, nullptr);
    EXPECT_EQ(chain[1]->nextBox, nullptr);
    EXPECT_EQ(storyOf(tables->storyOfItem(chain[2])), storyOf(story));
    EXPECT_EQ(storyOf(story)->characterCount(), 12);
    EXPECT_TRUE(removed.empty());

    // While a document is read only the first box of a chain releases its story.
    std::vector<TextBoxItem*> reading = chainOf(2, u"read");
    const StoryRef readStory = tables->storyOfItem(reading[0]);
    textSelectionState().documentOpenSettled = 0;
    released.clear();
    releaseTextBoxContent(reading[1]);
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(reading[0]->nextBox, reading[1]) << "no chain is cut while reading";
    releaseTextBoxContent(reading[0]);
    EXPECT_EQ(released.size(), 1u);
    EXPECT_FALSE(tables->isRegistered(readStory));
    tables->swapItemLink(reading[1], StoryRef());

    // A read-only document: released, but nobody is told.
    textSelectionState().documentOpenSettled = 1;
    TextBoxItem* fixed = chainOf(1, u"fixed")[0];
    doc->readOnly = 1;
    removed.clear();
    releaseTextBoxContent(fixed);
    doc->readOnly = 0;
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(tables->storyOfItem(fixed), StoryRef());
}

// A box destroyed while it still shows its story, as an undo record destroys a box whose
// making was undone: no story lists it or links to it afterwards, and the use it held goes
// with it (the story lives on while something else holds it).
TEST_F(ReleasingText, ABoxDestroyedWhileItShowsItsStoryLeavesItAndGivesBackItsUse) {
    // Taken out of its document and spread as undo takes a box out, then destroyed.
    const auto destroyBox = [](ItemObject* box) {
        detachItem(box);
        destroyItem(box);
    };
    TextBoxItem* held = chainOf(1, u"held")[0];
    const StoryRef heldStory = tables->storyOfItem(held);
    tables->attachStory(heldStory, kReasonTemporaryHold, nullptr);  // an undo record's hold
    const int32_t uses = tables->storyUseCount(heldStory);
    destroyBox(held);
    ASSERT_TRUE(tables->isRegistered(heldStory)) << "the hold keeps the story";
    EXPECT_TRUE(tables->attachedItems(storyOf(heldStory)).empty()) << "no freed box is listed";
    EXPECT_EQ(tables->storyOfItem(held), StoryRef()) << "nor linked under its address";
    EXPECT_EQ(tables->storyUseCount(heldStory), uses - 1);
    EXPECT_EQ(tables->storyReasons().count(heldStory.ref(), kReasonBoxChain), 0);
    tables->detachStory(heldStory, kReasonTemporaryHold, nullptr);
    EXPECT_FALSE(tables->isRegistered(heldStory)) << "the hold was the last use";

    // A box that was the story's only use takes it with it.
    TextBoxItem* lone = chainOf(1, u"lone")[0];
    const StoryRef loneStory = tables->storyOfItem(lone);
    destroyBox(lone);
    EXPECT_FALSE(tables->isRegistered(loneStory));

    // A later box of a chain only showed the story: the first keeps it, its use unchanged.
    std::vector<TextBoxItem*> chain = chainOf(2, u"chained");
    const StoryRef chainStory = tables->storyOfItem(chain[0]);
    const int32_t chainUses = tables->storyUseCount(chainStory);
    destroyBox(chain[1]);
    EXPECT_EQ(tables->storyOfItem(chain[1]), StoryRef());
    EXPECT_EQ(tables->storyUseCount(chainStory), chainUses);
    EXPECT_EQ(tables->attachedItems(storyOf(chainStory)), std::set<ItemObject*>{chain[0]});
    EXPECT_EQ(chain[0]->nextBox, nullptr);

    // The first box of a chain goes first, taking the story with it: the later box no
    // longer links to the freed story, and destroying it after reads nothing freed.
    std::vector<TextBoxItem*> firstGoes = chainOf(3, u"first goes");
    const StoryRef goneStory = tables->storyOfItem(firstGoes[0]);
    destroyBox(firstGoes[0]);
    EXPECT_FALSE(tables->isRegistered(goneStory));
    EXPECT_EQ(tables->storyOfItem(firstGoes[1]), StoryRef());
    EXPECT_EQ(tables->storyOfItem(firstGoes[2]), StoryRef());
    EXPECT_FALSE(tables->itemIsAttached(firstGoes[1]));
    destroyBox(firstGoes[2]);
    destroyBox(firstGoes[1]);
}

TEST_F(ReleasingText, InvalidatingAllSpreadsReachesTheBoxesWithFieldsOnEverySpread) {
    TextBoxItem* withFields = chainOf(1, u"a\x04" u"b")[0];
    storyOf(tables->storyOfItem(withFields))->buffer()->setEditCount(1);
    TextBoxItem* without = chainOf(1, u"plain")[0];
    for (TextBoxItem* b : {withFields, without}) {
        b->lines.appendLine(LineRecord{});
        b->lines.state = 1;
        removePendingRecomposition(b);  // the text put in
    }
    invalidateAllSpreads(doc);
    // Thrown away, then composed again by the flush that ends the invalidation.
    EXPECT_EQ(withFields->lines.state, 1);
    ASSERT_GT(withFields->lines.lineCount(), 1);
    EXPECT_TRUE(isTextLineKind(withFields->lines.line(0)->kind));
    EXPECT_EQ(withFields->lines.line(0)->length, 3);
    EXPECT_EQ(without->lines.lineCount(), 1) << "mode 2 leaves a story without fields alone";
    invalidateAllSpreads(nullptr);
}

TEST_F(ReleasingText, RecomposingQueuesTheBoxsRangeOfItsStory) {
    TextBoxItem* b = chainOf(1, u"abcdef")[0];
    b->lines.settingWord = 1;
    LineRecord line;
    line.length = 2;
    b->lines.appendLine(line);
    removePendingRecomposition(b);  // the text put in at the start
    recomposeBox(b);
    ASSERT_TRUE(isRecompositionPending(b));
    const RecompositionEntry entry = takeQueued(b);
    EXPECT_EQ(entry.start, 1);
    EXPECT_EQ(entry.end, 3) << "the box's two characters";
    EXPECT_EQ(entry.kind, 2);
    b->lines.lines.clear();
    b->lines.settingWord = 9;
    recomposeBox(b);
    EXPECT_EQ(takeQueued(b).end, 6) << "at least one character, never past the story's end";
    removePendingRecomposition(b);
}

}  // namespace
