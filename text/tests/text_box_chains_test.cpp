// Chains of text boxes cut on each side and joined in each keeper case, with undo and
// redo: no character is lost, every story goes exactly once, only the first box of a
// chain holds its story, and the chain-head word and page registration follow the first
// box. Also the refusals, which change nothing and record nothing.
#include "text/editing/text_box_chains.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "document/document_pages.h"
#include "items/anchored_items.h"
#include "items/item_copy.h"
#include "items/item_reference.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/line_state.h"
#include "text/stories/format_records.h"
#include "text/tests/story_attribute_fixture.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "undo/story_text_model.h"
#include "undo/text_link_records.h"
#include "undo/undo_entries.h"

namespace {

// Counts how often each watched story goes.
class GoneCounter : public StoryObserver {
public:
    // Stories still in names_ are the ones that have not gone, because storyGoing takes a story
    // out as it goes; so no destroyed story is asked to drop its observer here.
    ~GoneCounter() override {
        for (auto& [story, name] : names_) story->removeObserver(this);
    }
    // A null story is skipped, so a caller may pass storyAt() of a box that shows none.
    void watch(Story* s, const std::string& name) {
        if (!s) return;
        names_[s] = name;
        // Adding 0 creates the entry without resetting it: two stories watched under one name
        // share a count.
        gone_[name] += 0;
        s->addObserver(this);
    }
    // The name is read for the count before the entry is erased; the erase is what keeps the
    // destructor away from a story that no longer exists.
    void storyGoing(Story* s) override {
        ++gone_[names_[s]];
        names_.erase(s);
    }
    // A name that was never watched also answers 0, so a check for 0 means something only if the
    // name matches the one given to watch().
    int gone(const std::string& name) { return gone_[name]; }

private:
    // Holds live stories only, while the counts below stay after their story has gone, so they can
    // be read at the end of a test.
    std::map<Story*, std::string> names_;
    std::map<std::string, int> gone_;
};

// The refusal travels in the block's cancel field; the handler's own result stays 0, so a test
// that installs it sees the cancel path and not a failing handler.
int32_t cancelChainHook(void* block) {
    static_cast<ChainHookBlock*>(block)->cancel = 1;
    return 0;
}

// Gives a test a document with three spreads, boxes reachable by id, and text forms of chains and
// stories that can be compared as strings. Tests with a table of cases call TearDown and SetUp
// themselves after a case, so that the same box ids can be used again in a fresh document.
class TextBoxChains : public DocumentStoryFixture {
protected:
    void SetUp() override {
        DocumentStoryFixture::SetUp();
        // Looked up again in each SetUp, because a test that restarts the fixture gets another
        // document record.
        doc = documentTable().documentAtIndex(document_.index());
        // Three spreads of one page each.
        HandleSetSize(doc->spreads, 3 * int32_t(sizeof(ItemObject*)));
        for (int i = 0; i < 3; ++i) {
            auto* spread = new SpreadRecord(doc->documentId);
            setSpreadPages(*spread, 1, 0, 0x10000);
            // With one page on each spread, page number n starts out on spread n - 1: pages 1, 2
            // and 3 on spreads 0, 1 and 2.
            spread->firstPageNumber = int16_t(i + 1);
            HandleAs<ItemObject*>(doc->spreads)[i] = spread;
        }
        doc->settings.documentSpreadCount = 3;
        breakUndoMerge(1);
    }
    // The map only borrows the boxes, so it is emptied before the document goes. The
    // shared-content tests are reset as well: the joining test installs a manager pointer to a
    // local of its loop body, which must not stay installed once that body ends.
    void TearDown() override {
        boxes.clear();
        setSharedContentTests({});
        DocumentStoryFixture::TearDown();
    }
    // The cast holds because SetUp fills the three slots with SpreadRecords; i is not checked and
    // must be 0 to 2.
    SpreadRecord& spread(int i) { return *static_cast<SpreadRecord*>(HandleAs<ItemObject*>(doc->spreads)[i]); }

    // The box is appended at the end of its spread, so the order of the calls is the order of the
    // items there. It gets no story and no neighbours here; chainOf() or the test adds them.
    TextBoxItem* box(int32_t id, int onSpread = 0) {
        auto* b = new TextBoxItem(doc->documentId);
        registerItemId(b, doc->documentId, id);
        spread(onSpread).appendItem(b);
        boxes[id] = b;
        return b;
    }
    // Boxes of the ids in one chain; the first holds a story with the text.
    ItemObject* chainOf(std::initializer_list<int32_t> ids, std::u16string text, int onSpread = 0) {
        ItemObject* previous = nullptr;
        ItemObject* head = nullptr;
        for (int32_t id : ids) {
            ItemObject* b = box(id, onSpread);
            // Both directions are set, since chain() first goes back to the head and then walks
            // forward through nextBox.
            if (previous) {
                previous->nextBox = b;
                b->previousBox = previous;
            }
            if (!head) head = b;
            previous = b;
        }
        // The story is created on the head alone and the later boxes are only linked to it;
        // expectChainHeldOnce() checks this same difference between holding a story and showing
        // it.
        StoryRef story = tables->createStory(false, kReasonBoxChain, head, nullptr);
        for (ItemObject* b = head->nextBox; b; b = b->nextBox) tables->linkItem(b, story);
        // The text goes in with undo suspended, so the setup leaves no insert step behind and the
        // single undo of a test takes back the cut or the join.
        suspendUndo(1);
        insert(storyOf(story), 0, text);
        suspendUndo(0);
        return head;
    }
    // Gives the whole chain whichever of its boxes is asked: for 10>11>12 the ids 10, 11 and 12
    // all give "10>11>12".
    std::string chain(int32_t id) {
        std::string out;
        for (ItemObject* b = firstBoxOfChain(boxes[id]); b; b = b->nextBox)
            out += (out.empty() ? "" : ">") + std::to_string(b->itemId);
        return out;
    }
    Story* storyAt(int32_t id) { return storyOf(tables->storyOfItem(boxes[id])); }
    // A box without a story gives "-", which keeps it apart from an empty story, which gives "".
    // Paragraph ends are shown as '|', and other characters are narrowed to char, so test texts
    // have to stay within ASCII.
    std::string textAt(int32_t id) {
        Story* s = storyAt(id);
        if (!s) return "-";
        std::string out;
        for (int32_t p = 0; p < s->characterCount(); ++p)
            out += isParagraphEnd(s->characterAt(p)) ? '|' : char(s->characterAt(p));
        return out;
    }
    // Every box of the chain shows one story, only the first box holds it, under one
    // count of the chain reason.
    void expectChainHeldOnce(int32_t id) {
        SCOPED_TRACE("chain of " + std::to_string(id));
        ItemObject* head = firstBoxOfChain(boxes[id]);
        Story* s = storyAt(head->itemId);
        // A failed ASSERT leaves only this helper, not the test that called it; it is here because
        // the checks below use s.
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(tables->itemIsAttached(head));
        for (ItemObject* b = head->nextBox; b; b = b->nextBox) {
            EXPECT_EQ(storyOf(tables->storyOfItem(b)), s) << b->itemId;
            EXPECT_FALSE(tables->itemIsAttached(b)) << b->itemId;
        }
        // The count belongs to the chain and not to its boxes: a chain of three still has to show
        // 1.
        EXPECT_EQ(tables->storyReasons().count(s->ref().ref(), kReasonBoxChain), 1);
    }
    // Joins chain and text of each id, such as "10>11:one 20>21:two ". Ids of one chain repeat the
    // same entry, so a cut shows up as entries that differ; each entry ends in a space, which
    // expected strings must include.
    std::string layout(std::initializer_list<int32_t> ids) {
        std::string out;
        for (int32_t id : ids) out += chain(id) + ":" + textAt(id) + " ";
        return out;
    }
    // Undo and redo, three times, each time back to the layout before or after.
    void cycles(std::initializer_list<int32_t> ids, const std::string& before, const std::string& after) {
        // Must be called right after the operation, as it starts with an undo, and it leaves the
        // document in the state after the redo. One step has to lead all the way back to the
        // layout before, so an operation that recorded two steps fails. The repeats catch a record
        // that loses something when it is played the first time.
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(history().undoSteps(1, 1));
            EXPECT_EQ(layout(ids), before);
            for (int32_t id : ids) expectChainHeldOnce(id);
            expectStoriesConsistent();
            ASSERT_TRUE(history().redoSteps(1));
            EXPECT_EQ(layout(ids), after);
            for (int32_t id : ids) expectChainHeldOnce(id);
            expectStoriesConsistent();
        }
    }

    DocumentRecord* doc = nullptr;
    std::map<int32_t, ItemObject*> boxes;
};

// The chain 10>11>12 with "abc" is cut in five ways. The old story stays with the first of the
// remaining boxes, and the part cut off gets an empty story of its own.
TEST_F(TextBoxChains, CuttingOnEachSideKeepsTheTextAndUndoJoinsTheChainAgain) {
    struct Case {
        int32_t box;
        int16_t side;
        const char* after;
        const char* why;
    };
    // The expected strings list the chain of 10, of 11 and of 12. With 11 taken out, 10 and 12
    // both give "10>12:abc" and 11 gives "11:" with no text. With 10 taken out the text stays with
    // 11>12, so it is the old head that becomes empty.
    const Case cases[] = {
        {11, kTakeBoxOutOfChain, "10>12:abc 11: 10>12:abc ", "a middle box taken out"},
        {10, kTakeBoxOutOfChain, "10: 11>12:abc 11>12:abc ", "the first box taken out"},
        {12, kTakeBoxOutOfChain, "10>11:abc 10>11:abc 12: ", "the last box taken out"},
        {11, kCutChainBeforeBox, "10:abc 11>12: 11>12: ", "cut before a box"},
        {11, kCutChainAfterBox, "10>11:abc 10>11:abc 12: ", "cut after a box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        chainOf({10, 11, 12}, u"abc");
        GoneCounter counter;
        counter.watch(storyAt(10), "chain");
        const std::string before = layout({10, 11, 12});
        // The last argument 1 gives the separated part a new story; the next test passes 0 and the
        // box is left holding none.
        ASSERT_EQ(breakTextChain(boxes[c.box], c.side, 1), 0);
        const std::string after = layout({10, 11, 12});
        EXPECT_EQ(after, c.after);
        for (int32_t id : {10, 11, 12}) expectChainHeldOnce(id);
        // This story exists only after the cut, so it is watched here. It belongs to box 12 when
        // the cut falls after 11, and otherwise to the box named in the case.
        counter.watch(storyAt(c.side == kCutChainAfterBox ? 12 : c.box), "new");
        cycles({10, 11, 12}, before, after);
        EXPECT_EQ(counter.gone("chain"), 0) << "the chain's story stays";
        // Three undos still count 1, because only the story made by the cut itself is watched; a
        // story that a later redo brings is a different one and is not counted.
        EXPECT_EQ(counter.gone("new"), 1) << "the new story goes with the first undo, once";
        // The counter outlives this restart, since its destructor runs at the end of the loop
        // body. Stories that go with the document must therefore have left its map through
        // storyGoing by then.
        TearDown();
        SetUp();
    }
}

// The link value and the page registration belong to the head of the chain, so when the head
// leaves they have to pass to box 11, and one undo has to bring both back to box 10.
TEST_F(TextBoxChains, TakingTheFirstBoxOutMovesTheChainHeadWordAndTheRegistration) {
    chainOf({10, 11}, u"text");
    // The number has no meaning of its own; it only has to differ from 0, the value a box without
    // the word shows.
    boxes[10]->linkValue = 77;
    ASSERT_TRUE(registerPageTextBox(*doc, 1, boxes[10]));
    // Registered (bit 1); bit 0 stays clear on the first page of its spread.
    EXPECT_EQ(boxes[10]->textBoxFlags & (kBoxRegisteredForPage | kBoxRegisteredOnPage), kBoxRegisteredForPage);

    ASSERT_EQ(breakTextChain(boxes[10], kTakeBoxOutOfChain, 0), 0);
    EXPECT_EQ(boxes[11]->linkValue, 77);
    EXPECT_EQ(boxes[10]->linkValue, 0);
    EXPECT_EQ(registeredPageTextBox(*doc, 1), boxes[11]);
    // The mask 3 covers both registration bits, so the box that left must have lost the two of
    // them.
    EXPECT_EQ(boxes[10]->textBoxFlags & 3, 0);
    EXPECT_EQ(boxes[11]->textBoxFlags & 3, kBoxRegisteredForPage);
    // Without a new story the box leaves holding nothing: deleting it leaves no
    // attachment behind.
    EXPECT_FALSE(tables->itemIsAttached(boxes[10]));
    EXPECT_TRUE(tables->itemIsAttached(boxes[11]));
    EXPECT_EQ(textAt(11), "text");

    // Chain, link value, registration and the holding of the story all come back in one step;
    // nothing of them may need a second undo.
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(chain(10), "10>11");
    EXPECT_EQ(boxes[10]->linkValue, 77);
    EXPECT_EQ(boxes[11]->linkValue, 0);
    EXPECT_EQ(registeredPageTextBox(*doc, 1), boxes[10]);
    expectChainHeldOnce(10);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(registeredPageTextBox(*doc, 1), boxes[11]);
    EXPECT_EQ(boxes[11]->linkValue, 77);
}

// On a spread of two pages, bit 0 of a registered box says it stands on the spread's
// second page: it follows the box the registration moves to, and undo gives it back.
TEST_F(TextBoxChains, TheRegistrationsRightPageBitFollowsThePageOfTheBox) {
    constexpr Fixed kPageWidth = 100 << 16;
    // Pages lie side by side from 0: the first covers 0 to 100 points and the second 100 to 200,
    // as Fixed values with 16 fraction bits.
    ASSERT_TRUE(setSpreadPages(spread(0), 2, 0, kPageWidth));
    // A box 80 points wide standing on the page of that position.
    const auto place = [&](int32_t id, int page) {
        ItemObject* b = boxes[id];
        b->shapeCode = 5;
        // Only entries 1 and 3, the horizontal edges, depend on the page: 10 and 90 points on page
        // 0, 110 and 190 on page 1. The box thus lies wholly inside one page.
        b->outline[0] = 10 << 16, b->outline[1] = page * kPageWidth + (10 << 16);
        b->outline[2] = 90 << 16, b->outline[3] = page * kPageWidth + (90 << 16);
    };
    const struct Case {
        int headPage, nextPage;
        const char* why;
    } cases[] = {
        {1, 0, "from the second page to the first: bit 0 cleared"},
        {0, 1, "from the first page to the second: bit 0 set"},
        {1, 1, "both on the second page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        chainOf({10, 11}, u"text");
        place(10, c.headPage);
        place(11, c.nextPage);
        // The expected bits come from where the box stands, not from the page number it is
        // registered for. In the case {0, 1} the head is registered for page 2 yet stands on the
        // first page, so its bit 0 stays clear.
        const uint16_t headBits = uint16_t(kBoxRegisteredForPage | (c.headPage ? kBoxRegisteredOnPage : 0));
        const uint16_t nextBits = uint16_t(kBoxRegisteredForPage | (c.nextPage ? kBoxRegisteredOnPage : 0));
        ASSERT_TRUE(registerPageTextBox(*doc, 2, boxes[10]));
        EXPECT_EQ(boxes[10]->textBoxFlags & 3, headBits);

        ASSERT_EQ(breakTextChain(boxes[10], kTakeBoxOutOfChain, 0), 0);
        EXPECT_EQ(registeredPageTextBox(*doc, 2), boxes[11]);
        EXPECT_EQ(boxes[10]->textBoxFlags & 3, 0);
        EXPECT_EQ(boxes[11]->textBoxFlags & 3, nextBits);

        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(registeredPageTextBox(*doc, 2), boxes[10]);
        EXPECT_EQ(boxes[10]->textBoxFlags & 3, headBits);
        EXPECT_EQ(boxes[11]->textBoxFlags & 3, 0);
        TearDown();
        SetUp();
        // SetUp builds spreads of one page again, so the two-page form has to be set once more for
        // the next case.
        ASSERT_TRUE(setSpreadPages(spread(0), 2, 0, kPageWidth));
    }
}

TEST_F(TextBoxChains, RefusedCutsChangeNothingAndRecordNothing) {
    chainOf({10, 11}, u"abc");
    const std::string before = layout({10, 11});
    // Taken after the chain is built, so an equal count at the end shows that no refused call
    // added an entry.
    const size_t entries = history().ownEntryCount();
    struct Case {
        ItemObject* box;
        int16_t side;
        int32_t code;
        const char* why;
    };
    // The table is built after chainOf(), because it copies the box pointers out of the map. The
    // sides are refused only for the box named: 10 has nothing before it and 11 nothing after it.
    const Case cases[] = {
        {nullptr, 0, kApiNoObject, "no box"},
        {boxes[10], kCutChainBeforeBox, kApiOutOfRange, "nothing before the first box"},
        {boxes[11], kCutChainAfterBox, kApiOutOfRange, "nothing after the last box"},
        {boxes[10], 3, kApiOutOfRange, "no such side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(breakTextChain(c.box, c.side, 1), c.code);
        // The code is given twice, as the result and as the last error, and both have to agree.
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    // The cut tried here is a valid one, so the busy lock is the only reason left for refusing it.
    // It is released again so that the hook check below gets past the lock.
    doc->lockRegistry.busy = 1;
    EXPECT_EQ(breakTextChain(boxes[11], kCutChainBeforeBox, 1), kApiLocked);
    doc->lockRegistry.busy = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookChainCutting, cancelChainHook, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    // A cancelled hook answers with the storage failure code, not with a code of its own.
    EXPECT_EQ(breakTextChain(boxes[11], kCutChainBeforeBox, 1), kApiStorageFailure);
    unregisterHookHandler(kHookChainCutting, handle);
    // One comparison at the end is enough for all the refusals, since a change made by any of them
    // would still show here.
    EXPECT_EQ(layout({10, 11}), before);
    EXPECT_EQ(history().ownEntryCount(), entries);
}

// Linking box 10 to box 20 puts the whole second chain behind box 10 and moves box 11 to the end:
// 10>11 and 20>21 become 10>20>21>11. The cases differ in which of the two stories is kept.
TEST_F(TextBoxChains, JoiningKeepsOneStoryWithEveryCharacterAndUndoGivesBothBack) {
    struct Case {
        std::u16string a, b;
        bool sharedA, sharedB;
        const char* after;  // the joined chain and its text
        bool keeperIsA;
        const char* why;
    };
    // "one" and "two" give 3 + 1 + 3 = 7 characters, the extra one being the paragraph break put
    // between them. "one\r" already ends in a break, so 4 + 3 = 7 gives the same text. The second
    // story is kept when only it has text, or when both are empty and only it is shared.
    const Case cases[] = {
        {u"one", u"two", false, false, "10>20>21>11:one|two ", true, "both with text: the second's is appended"},
        {u"one\r", u"two", false, false, "10>20>21>11:one|two ", true, "a paragraph end needs no second one"},
        {u"", u"two", false, false, "10>20>21>11:two ", false, "the first empty: the second's story stays"},
        {u"one", u"", false, false, "10>20>21>11:one ", true, "the second empty"},
        {u"", u"", false, false, "10>20>21>11: ", true, "both empty: the first's story stays"},
        {u"", u"", false, true, "10>20>21>11: ", false, "both empty, only the second shared"},
        {u"", u"", true, true, "10>20>21>11: ", true, "both empty, both shared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        chainOf({10, 11}, c.a);
        chainOf({20, 21}, c.b, 1);
        // What the test function below answers from: the head of the first chain, to tell the two
        // chains apart, and one answer for each.
        struct Shared {
            const ItemObject* first;
            bool a, b;
        } shared{boxes[10], c.sharedA, c.sharedB};
        SharedContentTests tests;
        // The lambda captures nothing, so that it converts to a plain function pointer; its data
        // comes in through the manager argument. Any item other than box 10 gets the answer of the
        // second chain.
        tests.apiSharedTextTest = [](void* manager, const ItemObject* item, bool* out, int32_t) -> int32_t {
            const auto* flags = static_cast<const Shared*>(manager);
            *out = item == flags->first ? flags->a : flags->b;
            return 0;
        };
        tests.manager = &shared;
        setSharedContentTests(tests);
        GoneCounter counter;
        counter.watch(storyAt(10), "a");
        counter.watch(storyAt(20), "b");
        // The pointer is taken before the join, so that the check on box 11 compares story
        // identity; equal text alone would not show which story was kept.
        Story* keptStory = c.keeperIsA ? storyAt(10) : storyAt(20);
        const std::string before = layout({10, 20});

        ASSERT_EQ(linkTextBoxes(boxes[10], boxes[20], 1), 0);
        EXPECT_EQ(layout({10}), c.after);
        // Box 11 belonged to the first chain and now stands last; when the second story is kept it
        // has to be moved over to that one.
        EXPECT_EQ(storyAt(11), keptStory);
        expectChainHeldOnce(10);
        EXPECT_EQ(counter.gone("a") + counter.gone("b"), 0) << "the record keeps the released story";
        // The layout after the join lists 10 and 20 although they are now in one chain, so the
        // same entry appears twice in it.
        cycles({10, 20}, before, layout({10, 20}));
        // cycles() ends on a redo, so the chains are joined here and the released story is held by
        // the undo record alone. Clearing the history drops that record, and only then may the
        // count become 1.
        clearUndoAndHistory();
        EXPECT_EQ(counter.gone(c.keeperIsA ? "a" : "b"), 0);
        EXPECT_EQ(counter.gone(c.keeperIsA ? "b" : "a"), 1) << "the released story goes with its record, once";
        expectStoriesConsistent();
        TearDown();
        SetUp();
    }
}

// The appended characters have to bring their fonts and the appended paragraphs their styles,
// while the formats of the text already there stay as they were.
TEST_F(TextBoxChains, AppendedTextKeepsItsCharacterAndParagraphFormats) {
    chainOf({10}, u"one");
    chainOf({20}, u"two\rthree", 1);
    Story* b = storyAt(20);
    CharacterFormatRecord bold;
    ASSERT_TRUE(b->characterFormatOfRun(0, &bold));
    // The record read from run 0 is changed in its font only and set over part of the text, so the
    // second story has more than one font to carry over.
    bold.attributes.fontNumber = 9;
    ASSERT_TRUE(setRecordOver(b, 1, 3, bold));
    setParagraphStyle(b, 1, 5);
    // Fonts and styles of both stories are noted before the join; afterwards they serve as the
    // expected values for the joined text and for the undo.
    const auto fontsB = characterFonts(b);
    const auto stylesB = paragraphRunStyles(b);
    Story* a = storyAt(10);
    const auto fontsA = characterFonts(a);
    const auto stylesA = paragraphRunStyles(a);

    ASSERT_EQ(linkTextBoxes(boxes[10], boxes[20], 0), 0);
    ASSERT_EQ(textAt(10), "one|two|three");
    // one, the break, then B's characters.
    auto fonts = characterFonts(a);
    // "one" takes positions 0 to 2 and the break position 3, so the second story's fonts start at
    // 4. The break's own font is not compared.
    EXPECT_EQ(std::vector<int16_t>(fonts.begin() + 4, fonts.end()), fontsB);
    EXPECT_EQ(std::vector<int16_t>(fonts.begin(), fonts.begin() + 3), fontsA);
    const auto styles = paragraphRunStyles(a);
    // One paragraph from the first story and two from the second. The assertion stops the test
    // before the three entries are read.
    ASSERT_EQ(styles.size(), 3u) << describe(a);
    EXPECT_EQ(styles[0].first, stylesA[0].first);
    EXPECT_EQ(styles[1].first, stylesB[0].first);
    EXPECT_EQ(styles[2].first, 5);
    // Box 20 had its text start at 0; in the joined story that text begins behind the three
    // letters and the break.
    EXPECT_EQ(asTextBox(boxes[20])->lines.settingWord, 4) << "the second chain starts at its text";
    expectStoriesConsistent();

    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(textAt(10), "one");
    EXPECT_EQ(characterFonts(a), fontsA);
    EXPECT_EQ(paragraphRunStyles(a), stylesA);
    EXPECT_EQ(textAt(20), "two|three");
    EXPECT_EQ(characterFonts(storyAt(20)), fontsB);
    ASSERT_TRUE(history().redoSteps(1));
    // Box 20 is asked here, not box 10: after the redo it has to show the kept story again.
    EXPECT_EQ(textAt(20), "one|two|three");
    EXPECT_EQ(paragraphRunStyles(a).back().first, 5);
    expectStoriesConsistent();
}

// The second chain shows a story that shares its buffer with a third chain: the join
// copies the text, lets only the second chain's story go, and the third keeps its text.
TEST_F(TextBoxChains, JoiningAChainWhoseStorySharesItsBufferLeavesTheOtherSharerAlone) {
    chainOf({10}, u"one");
    chainOf({30}, u"shared", 2);
    box(20, 1);
    // Boxes 20 and 30 get two stories over one text buffer, not one story. That is why they can be
    // watched apart below, and why one can go while the other stays.
    ASSERT_TRUE(tables->shareStory(tables->storyOfItem(boxes[30]), kReasonBoxChain, boxes[20]));
    ASSERT_EQ(textAt(20), "shared");
    GoneCounter counter;
    counter.watch(storyAt(20), "b");
    counter.watch(storyAt(30), "c");
    const std::string before = layout({10, 20, 30});

    ASSERT_EQ(linkTextBoxes(boxes[10], boxes[20], 1), 0);
    EXPECT_EQ(layout({10, 30}), "10>20:one|shared 30:shared ");
    // Box 30 is in the list too, so a round that disturbed the text or the holding of the third
    // chain would fail as well.
    cycles({10, 20, 30}, before, layout({10, 20, 30}));
    clearUndoAndHistory();
    // The join is in force when the history is cleared, so the second chain's story goes with its
    // record; the story of box 30 is not part of that record.
    EXPECT_EQ(counter.gone("b"), 1);
    EXPECT_EQ(counter.gone("c"), 0);
    EXPECT_EQ(textAt(30), "shared");
    expectStoriesConsistent();
}

TEST_F(TextBoxChains, JoiningWithoutHistoryDestroysTheReleasedStoryOnceAfterTakingItsText) {
    chainOf({10}, u"one");
    chainOf({20}, u"two", 1);
    GoneCounter counter;
    counter.watch(storyAt(20), "b");
    // With undo suspended there is no record to keep the released story, so it has to go during
    // the link itself and not later as in the tests above.
    suspendUndo(1);
    ASSERT_EQ(linkTextBoxes(boxes[10], boxes[20], 0), 0);
    suspendUndo(0);
    EXPECT_EQ(counter.gone("b"), 1);
    // The text must have been taken over before the story went; in the other order "two" would be
    // lost.
    EXPECT_EQ(textAt(20), "one|two");
    expectChainHeldOnce(10);
}

TEST_F(TextBoxChains, RefusedLinksChangeNothing) {
    chainOf({10, 11}, u"one");
    chainOf({20}, u"two", 1);
    // An item on the stack that is not a text box: it is not null, so it is the kind check that
    // refuses it.
    ItemObject picture(kItemPictureBox);
    const std::string before = layout({10, 20});
    const size_t entries = history().ownEntryCount();
    EXPECT_EQ(linkTextBoxes(nullptr, boxes[20], 1), kApiNoObject);
    EXPECT_EQ(linkTextBoxes(&picture, boxes[20], 1), kApiNoObject);
    // A missing second box is reported as out of range, while a missing first box is reported as
    // no object.
    EXPECT_EQ(linkTextBoxes(boxes[10], nullptr, 1), kApiOutOfRange);
    // Boxes of one chain are refused in either order, forward here and backward below; joining a
    // chain to itself would make a ring.
    EXPECT_EQ(linkTextBoxes(boxes[10], boxes[11], 1), kApiStorageFailure) << "one chain";
    EXPECT_EQ(linkTextBoxes(boxes[11], boxes[10], 1), kApiStorageFailure) << "one chain";
    doc->lockRegistry.busy = 1;
    EXPECT_EQ(linkTextBoxes(boxes[10], boxes[20], 1), kApiLocked);
    doc->lockRegistry.busy = 0;
    // Transformed text beside a chain with a box that refuses links.
    boxes[10]->rotation = 0x10000;
    // Box 10 is rotated, so the plain chain of box 20 is the one asked, and its anchored box
    // refuses.
    boxes[20]->anchorNumber = 3;
    EXPECT_EQ(linkTextBoxes(boxes[10], boxes[20], 1), kApiStorageFailure);
    // The rotation stays on. Without an anchored box it is no reason to refuse, so the hook check
    // below fails through the hook alone.
    boxes[20]->anchorNumber = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookChainLinking, cancelChainHook, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    EXPECT_EQ(linkTextBoxes(boxes[10], boxes[20], 1), kApiStorageFailure);
    unregisterHookHandler(kHookChainLinking, handle);
    EXPECT_EQ(layout({10, 20}), before);
    EXPECT_EQ(history().ownEntryCount(), entries);
}

// A link whose appended text cannot go in (each allocation failing in turn) answers the
// storage failure and changes nothing: both chains and their text as they were, no step
// recorded. One that goes in joins the chains.
TEST_F(TextBoxChains, ALinkThatRunsOutOfMemoryLeavesBothChainsAsTheyWere) {
    // 4 + 5000 = 5004 characters; a link that succeeds must leave 3 + 1 + 5004 = 5008 in the
    // joined story.
    const std::u16string second = u"two\r" + std::u16string(5000, u'w');
    int failures = 0;
    // Each round builds both chains anew and lets a later allocation fail. The limit of 400 only
    // keeps the loop finite; the break at the end is the usual way out.
    for (int64_t nth = 1; nth < 400; ++nth) {
        SCOPED_TRACE(nth);
        chainOf({10, 11}, u"one");
        chainOf({20, 21}, second, 1);
        const std::string before = layout({10, 20});
        const size_t entries = history().ownEntryCount();
        // Armed only after the chains, the layout and the entry count are ready, so it is the link
        // whose allocations are hit.
        MemoryFailAllocation(nth, false);
        const int32_t result = linkTextBoxes(boxes[10], boxes[20], 1);
        // Read before the failure is switched off. It tells whether the link got as far as the nth
        // allocation at all.
        const bool failed = MemoryAllocationRequests() >= nth;
        MemoryFailAllocation(0, false);
        // Success does not end the loop by itself: a link may reach the failing allocation and
        // still go through, and then the next number is tried.
        if (result == 0) {
            EXPECT_EQ(storyAt(10)->characterCount(), 3 + 1 + int32_t(second.size()));
        } else {
            ++failures;
            // A refusal is accepted only if an allocation did fail; a link refused for another
            // reason fails the test.
            EXPECT_TRUE(failed);
            EXPECT_EQ(result, kApiStorageFailure);
            EXPECT_EQ(layout({10, 20}), before);
            EXPECT_EQ(history().ownEntryCount(), entries);
        }
        expectStoriesConsistent();
        clearUndoAndHistory();
        TearDown();
        SetUp();
        // The link needed fewer than nth allocations, so no higher number could make one of them
        // fail either.
        if (!failed) break;
    }
    // Without this the test would pass even if no allocation had ever failed, and the rollback
    // would not have been checked.
    EXPECT_GT(failures, 0);
}

// Two questions are checked apart from any join: whether the text of a box counts as transformed,
// and which of two chains may refuse a link because of it.
TEST_F(TextBoxChains, TransformedTextAndRefusedLinks) {
    TextBoxItem* a = box(10);
    TextBoxItem* b = box(20);
    struct Case {
        void (*change)(TextBoxItem*);
        const char* why;
    };
    // Rotation, skew, angle and flips use 1, the smallest value that is not 0, so the slightest
    // turn already counts.
    const Case transformed[] = {
        {[](TextBoxItem* x) { x->rotation = 1; }, "rotated"},
        {[](TextBoxItem* x) { x->skew = 1; }, "skewed"},
        {[](TextBoxItem* x) { x->flipHorizontal = 1; }, "flipped across"},
        {[](TextBoxItem* x) { x->flipVertical = 1; }, "flipped down"},
        {[](TextBoxItem* x) { x->textAngle = 1; }, "text at an angle"},
        {[](TextBoxItem* x) { x->field24Value = 1; }, "text skewed"},
        {[](TextBoxItem* x) { x->shapeCode = 0x103; }, "text on a curve"},
        {[](TextBoxItem* x) { x->shapeCode = 4; }, "text on a closed curve"},
    };
    EXPECT_FALSE(boxTextIsTransformed(a));
    for (const Case& c : transformed) {
        SCOPED_TRACE(c.why);
        // A fresh box for each case, so that exactly one property differs from the plain box
        // checked above.
        TextBoxItem probe(doc->documentId);
        c.change(&probe);
        EXPECT_TRUE(boxTextIsTransformed(&probe));
    }
    // Which chain is asked: the one of the box without transformed text, the second
    // when both have it.
    struct Refusal {
        bool aTurned, aAnchored, bTurned, bAnchored, refused;
        const char* why;
    };
    // A refusal needs transformed text on one side and an anchored box on the side that is asked.
    // In the second row box 10 is turned, so box 20 is asked, and being anchored it refuses; in
    // the third row the anchored box is the turned one itself, so nothing refuses.
    const Refusal refusals[] = {
        {false, false, false, true, false, "no transformed text"},
        {true, false, false, true, true, "the plain second box refuses"},
        {true, true, false, false, false, "the transformed box's own refusal is not asked"},
        {false, true, true, false, true, "the plain first box refuses"},
        {true, false, true, true, true, "both transformed: the second's chain"},
        {true, true, true, false, false, "both transformed: the first's chain is not asked"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        // All four fields are written in each round, so no setting of an earlier row is left over.
        // The bool becomes 0 or 1, and a rotation of 1 is enough to count as turned.
        a->rotation = r.aTurned;
        a->anchorNumber = r.aAnchored;
        b->rotation = r.bTurned;
        b->anchorNumber = r.bAnchored;
        EXPECT_EQ(linkRefused(a, b), r.refused);
    }
}

TEST_F(TextBoxChains, AChainHasABoxOnTheSamePageWhenItHoldsThePagesRegisteredBox) {
    // 10 on the first page, 11 on the second, one chain; 20 alone on the first page.
    box(10, 0)->nextBox = box(11, 1);
    // The chain is linked by hand and has no story: the answer depends on the links and the
    // registration, not on text.
    boxes[11]->previousBox = boxes[10];
    box(20, 0);
    // Starts as true, so that the false expected next must have been written by the call.
    bool result = true;
    chainHasBoxOnSamePage(boxes[10], &result);
    EXPECT_FALSE(result) << "nothing registered";
    // Box 11 is registered for page 1 although it stands on the second page. Asked for box 10,
    // page 1 gives box 11, which is in its chain: true. Asked for box 11, its own page 2 has no
    // registered box: false. Asked for box 20, page 1 gives a box of another chain: false.
    ASSERT_TRUE(registerPageTextBox(*doc, 1, boxes[11]));
    // The document has pages 1 to 3, so 4 and 0 lie just outside on either side; a refused
    // registration must also leave page 1 as it was.
    EXPECT_FALSE(registerPageTextBox(*doc, 4, boxes[11])) << "no fourth page";
    EXPECT_FALSE(registerPageTextBox(*doc, 0, boxes[11]));
    chainHasBoxOnSamePage(boxes[10], &result);
    EXPECT_TRUE(result) << "its chain holds the first page's box";
    chainHasBoxOnSamePage(boxes[11], &result);
    EXPECT_FALSE(result) << "the second page has none";
    chainHasBoxOnSamePage(boxes[20], &result);
    EXPECT_FALSE(result) << "another chain";
    ItemObject picture(kItemPictureBox);
    // The picture is put on the first spread, whose page has a registered box, so it is its kind
    // that makes the answer false.
    picture.spreadLink = &spread(0);
    result = true;
    chainHasBoxOnSamePage(&picture, &result);
    EXPECT_FALSE(result) << "no text box";
    // A missing result pointer is refused with a code; with a missing item the result is still
    // written, as the last check shows.
    EXPECT_EQ(chainHasBoxOnSamePage(boxes[10], nullptr), kApiOutOfRange);
    result = true;
    EXPECT_EQ(chainHasBoxOnSamePage(nullptr, &result), kApiNoObject);
    EXPECT_FALSE(result);
}

// The new story takes the place of the old one at once: the old one is counted as gone right after
// the call, with no history cleared in between.
TEST_F(TextBoxChains, ANewStoryForABoxLetsTheOldOneGo) {
    chainOf({10}, u"old");
    GoneCounter counter;
    counter.watch(storyAt(10), "old");
    // All bits are set to show which ones the call clears: 0x0FF8 keeps bits 3 to 11, while bits 0
    // to 2 and 12 to 15 go.
    boxes[10]->textBoxFlags = 0xFFFF;
    EXPECT_EQ(createStoryForBox(boxes[10], 0), 0);
    EXPECT_EQ(counter.gone("old"), 1);
    EXPECT_EQ(textAt(10), "");
    EXPECT_EQ(boxes[10]->textBoxFlags, 0x0FF8);
    expectChainHeldOnce(10);
    EXPECT_EQ(createStoryForBox(nullptr, 0), kApiNoObject);
}

}  // namespace

// Chains whose boxes hold composed text (each box's lines start where the box before
// ended) and pictures anchored in that text, each standing directly before its box.
class ComposedChains : public TextBoxChains {
protected:
    // A picture anchored in the text of the box that follows it on the spread.
    ItemObject* picture(int32_t id, int16_t number) {
        // The picture is appended to the first spread, so it has to be created just before its
        // host box to stand directly before it.
        auto* p = new PictureBoxItem;
        p->documentId = doc->documentId;
        registerItemId(p, doc->documentId, id);
        // The same number is later typed into the text through type(); it ties the picture to its
        // place there.
        p->anchorNumber = number;
        spread(0).appendItem(p);
        boxes[id] = p;
        return p;
    }
    // Links the boxes in order; the first holds a new story.
    Story* link(std::initializer_list<int32_t> ids) {
        // Unlike chainOf(), this takes boxes that already exist, so their order on the spread can
        // differ from their order in the chain. The list must not be empty, as its first id is
        // read as the head.
        ItemObject* previous = nullptr;
        for (int32_t id : ids) {
            if (previous) {
                previous->nextBox = boxes[id];
                boxes[id]->previousBox = previous;
            }
            previous = boxes[id];
        }
        ItemObject* head = boxes[*ids.begin()];
        StoryRef story = tables->createStory(false, kReasonBoxChain, head, nullptr);
        for (ItemObject* b = head->nextBox; b; b = b->nextBox) tables->linkItem(b, story);
        return storyOf(story);
    }
    // Text at the story's end; an anchor character carrying the number when it is not 0.
    void type(Story* s, std::u16string_view text, int16_t anchor = 0) {
        suspendUndo(1);
        if (anchor) {
            // An anchor takes three positions, the number and two zeros, so it moves the text
            // behind it by 3: "hij" with an anchor at 7 starts at 10.
            const char16_t run[3] = {char16_t(anchor), 0, 0};
            // The typing attribute marks the next insert as an anchored item. It is set back to 0
            // straight after, or the ordinary text that follows would be inserted as part of the
            // anchor as well.
            s->typingAttributes().values16[3] = int32_t(kRunClassAnchoredItem);
            s->insertText(s->characterCount(), 3, reinterpret_cast<const uint16_t*>(run));
            s->typingAttributes().values16[3] = 0;
        }
        s->insertText(s->characterCount(), int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        suspendUndo(0);
    }
    // The box's lines as composed: one line of the length from the start, then the entry
    // that sends the text on to the next box (or ends the column).
    void composed(int32_t id, int32_t start, int32_t length) {
        LineItemList& lines = asTextBox(boxes[id])->lines;
        // Lines from an earlier call are dropped first, so the box ends up with exactly two
        // entries.
        lines.reset();
        lines.settingWord = start;
        lines.state = 1;
        LineRecord line;
        line.length = length;
        lines.appendLine(line);
        LineRecord end;
        end.position = length;
        // The kind depends on nextBox, so the boxes have to be linked before this is called.
        end.kind = boxes[id]->nextBox ? lineKindBoxEnd : lineKindColumnEnd;
        lines.appendLine(end);
    }
    // The spread's items in order, each anchored item with its host in brackets, then the
    // text start of each box.
    std::string places(std::initializer_list<int32_t> ids) {
        std::string out;
        // Walks the real item order of the first spread, so a picture that is back with the right
        // host but at the wrong place still makes the strings differ.
        for (ItemObject* item = spread(0).firstItem; item; item = item->next) {
            out += std::to_string(item->itemId);
            if (item->anchorNumber) out += "(" + std::to_string(outermostAnchorHost(item)->itemId) + ")";
            out += " ";
        }
        for (int32_t id : ids) out += std::to_string(id) + "@" + std::to_string(boxTextStart(boxes[id], 0)) + " ";
        return out;
    }
    // Undo and redo twice, the chains, texts, places and text starts back each time.
    void twice(std::initializer_list<int32_t> ids, const std::string& before, const std::string& after) {
        // Does for composed chains what cycles() does, but also compares item order, hosts and
        // text starts, which layout() does not show. It ends on a redo as well.
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(history().undoSteps(1, 1));
            EXPECT_EQ(layout(ids) + places(ids), before);
            for (int32_t id : ids) expectChainHeldOnce(id);
            expectStoriesConsistent();
            ASSERT_TRUE(history().redoSteps(1));
            EXPECT_EQ(layout(ids) + places(ids), after);
            for (int32_t id : ids) expectChainHeldOnce(id);
            expectStoriesConsistent();
        }
    }
};

TEST_F(ComposedChains, UndoingACutPutsTheTextStartsAndTheAnchoredItemsBack) {
    // Spread order 1 11 10 2 12: picture 1 stands before box 11, picture 2 before box 12.
    picture(1, 1);
    box(11);
    box(10);
    picture(2, 2);
    box(12);
    Story* s = link({10, 11, 12});
    type(s, u"abcdefg");     // 0..6 in box 10
    type(s, u"hij", 1);      // anchor 1 at 7, in box 11 from 7
    type(s, u"kl", 2);       // anchor 2 at 13, in box 12 from 13
    // The count of anchored items is set by hand here, one for each box that has a picture in its
    // text.
    boxes[11]->anchoredCount = boxes[12]->anchoredCount = 1;
    // The lengths follow from the text: 7 letters, then 3 + 3 = 6 from position 7, then 3 + 2 = 5
    // from position 13, which ends at 18.
    composed(10, 0, 7);
    composed(11, 7, 6);
    composed(12, 13, 5);
    const std::string before = layout({10, 11, 12}) + places({10, 11, 12});
    // Pins the starting picture itself, so that the later comparisons with it do not rest on a
    // setup that was wrong already.
    EXPECT_EQ(places({10, 11, 12}), "1(11) 11 10 2(12) 12 10@0 11@7 12@13 ");

    ASSERT_EQ(breakTextChain(boxes[11], kCutChainBeforeBox, 1), 0);
    const std::string after = layout({10, 11, 12}) + places({10, 11, 12});
    EXPECT_EQ(chain(10), "10");
    EXPECT_EQ(chain(11), "11>12");
    EXPECT_EQ(after.find("1(11)"), std::string::npos) << "the cut moved picture 1 off box 11\n" << after;
    twice({10, 11, 12}, before, after);
}

TEST_F(ComposedChains, UndoingALinkGivesTheSecondChainItsTextStartsBack) {
    // Chain 10>11 with picture 1 in box 11's text; chain 20>21 with picture 2 in 21's.
    box(10);
    picture(1, 1);
    box(11);
    box(20);
    picture(2, 2);
    box(21);
    Story* first = link({10, 11});
    type(first, u"abcd");
    type(first, u"ef", 1);  // anchor 1 at 4, box 11 from 4
    Story* second = link({20, 21});
    type(second, u"mnop");
    type(second, u"qr", 2);  // anchor 2 at 4, box 21 from 4
    // As above, one picture for each of the two second boxes.
    boxes[11]->anchoredCount = boxes[21]->anchoredCount = 1;
    // Each story has 4 + 3 + 2 = 9 characters: 0 to 3 in its first box and 4 to 8 in its second.
    composed(10, 0, 4);
    composed(11, 4, 5);
    composed(20, 0, 4);
    composed(21, 4, 5);
    const std::initializer_list<int32_t> ids = {10, 11, 20, 21};
    const std::string before = layout(ids) + places(ids);

    // The link starts at box 11, the end of its chain, so no box has to move behind the second
    // chain and the order is simply 10>11>20>21.
    ASSERT_EQ(linkTextBoxes(boxes[11], boxes[20], 0), 0);
    const std::string after = layout(ids) + places(ids);
    EXPECT_EQ(chain(20), "10>11>20>21");
    // The first story's 9 characters take 0 to 8 and the break takes 9, so the text of box 20
    // starts at 10.
    EXPECT_EQ(boxTextStart(boxes[20], 0), 10) << "the appended text starts after a paragraph break\n" << after;
    twice(ids, before, after);
    // twice() left the chains joined. One more undo checks the starts as plain numbers, counted in
    // the second chain's own story again.
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(boxTextStart(boxes[20], 0), 0);
    EXPECT_EQ(boxTextStart(boxes[21], 0), 4);
}

// A box put back from another chain: its snapshot keeps the three text starts, and the
// items of its text come back from the box it stood behind.
TEST_F(ComposedChains, ASnapshotPutsTheBoxBackFromAnotherChainWithItsItems) {
    box(30);
    box(10);
    picture(1, 1);
    box(11);
    box(12);
    Story* s = link({10, 11, 12});
    type(s, u"abc");
    type(s, u"de", 1);  // anchor 1 at 3, box 11 from 3
    boxes[11]->anchoredCount = 1;
    composed(10, 0, 3);
    composed(11, 3, 5);
    composed(12, 8, 0);
    // Taken while the chain is whole and composed, so it records the neighbours 10 and 12 together
    // with the starts of all three boxes.
    const TextLinkSnapshot middle = makeLinkSnapshot(boxes[11]);
    EXPECT_EQ(middle.previousStart, 0);
    EXPECT_EQ(middle.start, 3);
    EXPECT_EQ(middle.nextStart, 8);
    EXPECT_EQ(makeLinkSnapshot(boxes[12]).nextStart, -1) << "no next box";
    const std::string before = places({10, 11, 12});

    // Box 11 now stands alone behind box 30, which took its picture; 12 starts a chain.
    boxes[10]->nextBox = nullptr;
    // The links are changed by hand with no undo record, so the snapshot has to do the whole
    // repair from its own contents.
    boxes[11]->previousBox = boxes[30];
    boxes[30]->nextBox = boxes[11];
    boxes[11]->nextBox = nullptr;
    boxes[12]->previousBox = nullptr;
    ASSERT_EQ(moveAnchoredItemToHost(boxes[1], boxes[30]), 0);
    // 40 lies beyond the 8 characters of the story, so a start that was not put back to 3 could
    // not go unnoticed.
    asTextBox(boxes[11])->lines.settingWord = 40;

    ASSERT_TRUE(applyLinkSnapshot(middle, true));
    EXPECT_EQ(chain(11), "10>11>12");
    // Box 30 must have let go of box 11, otherwise two boxes would name it as their next.
    EXPECT_EQ(chain(30), "30");
    // The comparison covers the picture too: it was moved to box 30 and has to stand before box 11
    // again, hosted by it.
    EXPECT_EQ(places({10, 11, 12}), before);
    EXPECT_EQ(asTextBox(boxes[11])->lines.lineCount(), 0) << "lines set from another start go";
    expectChainHeldOnce(11);

    // A copy whose box reference is empty names no box to put back, so applying it answers false.
    TextLinkSnapshot gone = middle;
    gone.box = {};
    EXPECT_FALSE(applyLinkSnapshot(gone, true));
}

