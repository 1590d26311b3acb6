// Shared stories split while a version-'C' document is read, and linked back after.
#include "text/shared_story_relinker.h"

#include <gtest/gtest.h>

#include "items/item_object.h"
#include "items/item_reference.h"
#include "text/stories/box_stories.h"
#include "text/tests/story_attribute_fixture.h"

namespace {

// A story held as shared content, shown in three chains of one box each, and a story of
// a box of its own; a plain item is attached to the shared story too.
class SharedStories : public DocumentStoryFixture {
protected:
    // The order counts here: the boxes get their ids first, then the stories are created and
    // linked, and the two baselines are read last so that they cover everything the fixture set up
    // itself.
    void SetUp() override {
        DocumentStoryFixture::SetUp();
        const int32_t document = documentTable().documentAtIndex(document_.index())->documentId;
        for (int i = 0; i < 4; ++i) registerItemId(&boxes[i], document, 100 + i);
        // Created with no item, so the story is held as shared content whether or not a box shows
        // it.
        shared = tables->createStory(false, kReasonSharedContent, nullptr, nullptr);
        insert(storyOf(shared), 0, u"shared text");
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(linkBoxToStory(&shared, &boxes[i]));
        // The plain item is attached for the same reason as a box chain, so the reason alone does
        // not tell it from the three boxes.
        tables->attachStory(shared, kReasonBoxChain, &plain);
        own = tables->createStory(false, kReasonBoxChain, &boxes[3], nullptr);
        insert(storyOf(own), 0, u"own");
        storiesBefore = tables->storyCount();
        holdsBefore = holds();
    }
    // Counts the temporary holds on the shared story. Tests compare it with the count from SetUp,
    // not with zero, because undo records may hold the story too.
    int32_t holds() const { return tables->storyReasons().count(shared.ref(), kReasonTemporaryHold); }
    // The items are members of this fixture, so the plain item's attachment and the boxes' ids are
    // taken out before the base class tears down.
    void TearDown() override {
        tables->detachStory(shared, kReasonBoxChain, &plain);
        for (ItemObject& box : boxes) forgetItemId(&box);
        DocumentStoryFixture::TearDown();
    }
    std::u16string textOf(StoryRef ref) {
        Story* s = storyOf(ref);
        std::u16string out;
        for (int32_t p = 0; p < s->characterCount(); ++p) out += char16_t(s->characterAt(p));
        return out;
    }
    // After the read: every box shows its story again and no copy is left registered.
    void expectRelinked() {
        // The references themselves are compared, so a box left on a copy with the same text would
        // fail.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(storyRefOfTextBox(&boxes[i]), shared) << "box " << i;
        EXPECT_EQ(storyRefOfTextBox(&boxes[3]), own);
        EXPECT_EQ(tables->storyCount(), storiesBefore);
        for (const auto& [ref, uses] : tables->storyUses())
            EXPECT_FALSE(tables->storyHasReason(ref, kReasonReadWithDocument));
        EXPECT_EQ(holds(), holdsBefore) << "the read's own hold is gone (undo records keep theirs)";
        EXPECT_EQ(textOf(shared), u"shared text");
        expectStoriesConsistent();
    }

    ItemObject boxes[4] = {ItemObject(kItemTextBox), ItemObject(kItemTextBox), ItemObject(kItemTextBox),
                           ItemObject(kItemTextBox)};
    ItemObject plain{kItemPlain};
    StoryRef shared, own;
    // Stories registered at the end of SetUp; a test that keeps a further story registered must
    // raise this before expectRelinked.
    size_t storiesBefore = 0;
    int32_t holdsBefore = 0;
};

TEST_F(SharedStories, EveryChainOfASharedStoryReadsIntoACopyOfItsOwn) {
    {
        // The constructor alone does the split: the boxes already show their copies when the
        // checks below run.
        SharedStoryRelinker relinker(tables, 'C');
        ASSERT_EQ(relinker.chains().size(), 1u);
        EXPECT_EQ(relinker.chains().at(shared).size(), 3u) << "the text boxes, not the plain item";
        StoryRef copies[3];
        for (int i = 0; i < 3; ++i) {
            copies[i] = storyRefOfTextBox(&boxes[i]);
            ASSERT_TRUE(copies[i]);
            EXPECT_NE(copies[i], shared);
            EXPECT_EQ(textOf(copies[i]), u"shared text");
            EXPECT_FALSE(tables->storyHasReason(copies[i], kReasonReadWithDocument)) << "held by its chain alone";
        }
        EXPECT_NE(copies[0], copies[1]);
        EXPECT_TRUE(tables->isRegistered(shared)) << "kept while no box shows it";
        // What the reader does to a chain's text stays with that chain.
        insert(storyOf(copies[0]), 0, u"read ");
        // The first copy now reads "read shared text". The shared story must not change here, nor
        // after finish, when expectRelinked reads it again: the copy's edit is dropped, not merged
        // back.
        EXPECT_EQ(textOf(shared), u"shared text");
        relinker.finish();
    }
    expectRelinked();
}

TEST_F(SharedStories, OnlyTheBoxesTheItemTestAcceptsAreSplitForOtherKinds) {
    SharedStoryTests tests;
    // Reports kind 2 for each story it is asked about, and accepts those held as shared content.
    tests.sharedStory = [](TextAttributeTables& t, StoryRef story, int16_t* kind) {
        *kind = 2;
        return t.storyHasReason(story, kReasonSharedContent);
    };
    // Accepts the middle box alone, by address, so of three boxes on one story only boxes[1] may
    // move to a copy.
    tests.itemAccepted = [this](const ItemObject* item) { return item == &boxes[1]; };
    {
        SharedStoryRelinker relinker(tables, 'C', tests);
        EXPECT_EQ(storyRefOfTextBox(&boxes[0]), shared);
        EXPECT_NE(storyRefOfTextBox(&boxes[1]), shared);
        EXPECT_EQ(storyRefOfTextBox(&boxes[2]), shared);
    }  // a read that ends early finishes too
    expectRelinked();
}

TEST_F(SharedStories, NothingIsSplitInOtherVersionsOrWithoutContent) {
    // The letters on either side of 'C'. Undo is suspended even though nothing is split, so the
    // suspension does not depend on finding a shared story.
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'B'}}) {
        SharedStoryRelinker relinker(tables, letter);
        EXPECT_TRUE(relinker.chains().empty());
        EXPECT_EQ(storyRefOfTextBox(&boxes[0]), shared);
        EXPECT_TRUE(isUndoSuspended());
        relinker.finish();
    }
    {
        SharedStoryRelinker relinker(nullptr, 'C');
        EXPECT_TRUE(relinker.chains().empty());
    }
    // Each relinker above has ended, with or without a call of finish, and none may leave undo
    // suspended.
    EXPECT_FALSE(isUndoSuspended());
    expectRelinked();
}

TEST_F(SharedStories, AStoryThatCannotBeCopiedIsNotSplit) {
    ItemObject anchoredBox(kItemTextBox);
    registerItemId(&anchoredBox, documentTable().documentAtIndex(document_.index())->documentId, 110);
    StoryRef anchored = tables->createStory(false, kReasonSharedContent, &anchoredBox, nullptr);
    // Set before the text goes in, so that "abc" is inserted while the typing attributes carry the
    // anchored-item class.
    storyOf(anchored)->typingAttributes().values16[3] = int32_t(kRunClassAnchoredItem);
    insert(storyOf(anchored), 0, u"abc");
    // The anchored story stays registered until after expectRelinked, so the baseline has to
    // include it.
    ++storiesBefore;
    {
        SharedStoryRelinker relinker(tables, 'C');
        EXPECT_EQ(relinker.chains().count(anchored), 0u);
        EXPECT_EQ(storyRefOfTextBox(&anchoredBox), anchored);
        relinker.finish();
    }
    EXPECT_EQ(storyRefOfTextBox(&anchoredBox), anchored);
    expectRelinked();
    // The box is local to this test and is gone before TearDown runs, so its attachment and its id
    // are removed here.
    tables->detachStory(anchored, kReasonSharedContent, &anchoredBox);
    forgetItemId(&anchoredBox);
}

}  // namespace
