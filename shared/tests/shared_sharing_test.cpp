// Sharing text, pictures and boxes with page items: three boxes on one shared text
// unshared together, the tests before sharing, taking the text of a box over, a shared
// picture given to boxes and their copies and taken back, and a page item leaving a
// shared box with undo.
#include "shared/shared_content_item.h"

#include <cstring>

#include "attributes/tests/attribute_test_support.h"
#include "items/item_copy.h"
#include "items/item_geometry.h"
#include "items/item_paste.h"
#include "items/item_predicates.h"
#include "items/item_registry.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "items/picture_box_item.h"
#include "pictures/picture_registry.h"
#include "shared/shared_content_tests.h"
#include "items/item_property_tables.h"
#include "shared/tests/shared_fixture.h"
#include "undo/item_replace_records.h"
#include "text/editing/text_box_chains.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "undo/undo_entries.h"

namespace {

class SharedSharingTest : public SharedContentTest {
protected:
    // A second layout of the project, with a spread, for a layout that is locked.
    DocumentIndex lockedLayout() {
        const DocumentIndex index = addLayout(project_, "Locked");
        giveSpreads(record(index), {}, {1});
        return index;
    }
    // A picture box on the spread of that layout.
    ItemObject* pictureBoxIn(DocumentIndex index, int32_t id) {
        ItemObject* box = createItem(&record(index), kItemPictureBox, id);
        EXPECT_NE(box, nullptr);
        if (box) HandleAs<SpreadRecord*>(record(index).spreads)[0]->appendItem(box);
        return box;
    }
    // The item takes an item property record that forbids sharing (the table is made
    // for the test when there is none).
    void refuseSharing(ItemObject* item) {
        if (!itemPropertyTable) {
            initItemPropertyTable();
            madeTable_ = true;
        }
        ItemPropertyRecord r{};
        r.firstWord = kPropertyNoSharing;
        item->propertyIndex = static_cast<int16_t>(appendItemPropertyRecord(&r));
        ++appended_;
    }
    void TearDown() override {
        for (; appended_ > 0; --appended_) removeLastItemPropertyRecord();
        if (madeTable_) freeItemPropertyTable();
        SharedContentTest::TearDown();
    }
    bool madeTable_ = false;
    int32_t appended_ = 0;
};

// A table of the tests before sharing: the item, the page item and the code it answers.
struct ShareCase {
    const SharedContentItem* item;
    ItemObject* pageItem;
    int32_t code;
    const char* why;
};

template <size_t N>
void expectShareCodes(const ShareCase (&cases)[N]) {
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t code = -1;
        EXPECT_EQ(c.item->canShareWith(c.pageItem, &code), c.code == 0);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(SharedSharingTest, UnshareAllLeavesTheUserInALockedDocument) {
    ItemObject* first = textBox(10, u"Shared seed list");
    SharedTextItem item(&tables(), shown(first)->ref(), false, "Seeds");
    auto* stored = static_cast<SharedTextItem*>(manager().addItem(&item));
    ASSERT_NE(stored, nullptr);
    // Two more boxes take the text; one lies in another layout that is locked.
    ItemObject* second = textBox(11, u"own");
    ASSERT_EQ(stored->shareWith(second), 0);
    const DocumentIndex lockedIndex = addLayout(project_, "Locked");
    giveSpreads(record(lockedIndex), {}, {1});
    ItemObject* third = newItemOfKind(kItemTextBox);
    third->documentId = record(lockedIndex).documentId;
    registerItemId(third, third->documentId, 30);
    HandleAs<SpreadRecord*>(record(lockedIndex).spreads)[0]->appendItem(third);
    tables().createStory(false, kReasonBoxChain, third, nullptr);
    ASSERT_EQ(stored->shareWith(third), 0);
    for (ItemObject* box : {first, second, third}) EXPECT_TRUE(stored->uses(box));
    EXPECT_EQ(textOf(shown(second)), u"Shared seed list");
    EXPECT_NE(shown(second), shown(first)) << "a story of its own on the shared text";

    record(lockedIndex).lockRegistry.setLocked(true);
    stored->unshareAll();
    EXPECT_FALSE(stored->uses(first));
    EXPECT_FALSE(stored->uses(second));
    EXPECT_TRUE(stored->uses(third)) << "the box in the locked layout keeps the shared text";
    EXPECT_EQ(textOf(shown(first)), u"Shared seed list") << "each keeps the text as its own copy";
    record(lockedIndex).lockRegistry.setLocked(false);
}

TEST_F(SharedSharingTest, TheTestsBeforeSharingAnswerTheirCodes) {
    ItemObject* held = textBox(10, u"held");
    SharedTextItem text(&tables(), shown(held)->ref(), false, "Text");
    SharedStoryItem story(&tables(), shown(held)->ref(), false, "Story");
    ItemObject* plain = put(kItemPlain, 11);
    ItemObject* other = textBox(12, u"other");
    ItemObject* lockedText = textBox(13, u"locked");
    shown(lockedText)->buffer()->listeners().setLocked(true);
    // The text box that holds the page's own text.
    ItemObject* pageText = textBox(15, u"page");
    ASSERT_TRUE(registerPageTextBox(layout(), 1, pageText));
    ItemObject* refusing = textBox(16, u"mine");
    refuseSharing(refusing);
    const ShareCase cases[] = {
        {&text, pageText, kShareRefused, "its chain holds the page's text box"},
        {&story, pageText, kShareRefused, "its chain holds the page's text box"},
        {&text, refusing, kShareRefused, "its item property forbids sharing"},
        {&story, refusing, kShareRefused, "its item property forbids sharing"},
        {&text, plain, kShareRefused, "no text box"},
        {&text, held, kShareRefused, "the box uses the text already"},
        {&text, other, 0, "a text box of its own"},
        {&text, lockedText, kShareLocked, "its text buffer is locked"},
        {&story, plain, kShareRefused, "no text box"},
        {&story, other, 0, "a text box of its own"},
        {&story, lockedText, kShareLocked, "its text buffer is locked"},
    };
    expectShareCodes(cases);
    shown(lockedText)->buffer()->listeners().setLocked(false);
    // In a locked layout a story item refuses a box that uses no shared text, and takes
    // one that uses a shared text already; a text item ignores the layout's lock.
    SharedContentItem* storedText = manager().addItem(&text);
    ASSERT_NE(storedText, nullptr);
    ASSERT_EQ(storedText->shareWith(other), 0);
    ItemObject* lone = textBox(14, u"lone");
    layout().lockRegistry.setLocked(true);
    int32_t code = -1;
    EXPECT_FALSE(story.canShareWith(lone, &code));
    EXPECT_EQ(code, kShareLocked);
    EXPECT_TRUE(story.canShareWith(other, &code));
    EXPECT_EQ(code, 0);
    SharedTextItem loneText(&tables(), shown(other)->ref(), false, "x");
    EXPECT_TRUE(SharedTextItem(&tables(), shown(held)->ref(), false, "y").canShareWith(lone, &code));
    layout().lockRegistry.setLocked(false);
}

TEST_F(SharedSharingTest, TheFreeMakersHoldTheStoryOrANewStoryOnItsText) {
    ItemObject* box = textBox(10, u"Shared");
    Story* shownStory = shown(box);
    {
        // Mode 1: a story of its own on the same text, so the box's story stays its own.
        std::unique_ptr<SharedTextItem> onText = makeSharedTextItem(shownStory->ref(), 1, false, "On text");
        ASSERT_NE(onText, nullptr);
        EXPECT_NE(onText->story(), shownStory);
        EXPECT_EQ(onText->story()->buffer(), shownStory->buffer());
        EXPECT_EQ(onText->name.str(), "On text");
        EXPECT_TRUE(onText->uses(box));
        // Mode 0: the story itself; a story item always holds the story itself.
        std::unique_ptr<SharedTextItem> itself = makeSharedTextItem(shownStory->ref(), 0, false, "Itself");
        ASSERT_NE(itself, nullptr);
        EXPECT_EQ(itself->story(), shownStory);
        std::unique_ptr<SharedStoryItem> story = makeSharedStoryItem(shownStory->ref(), false, nullptr);
        ASSERT_NE(story, nullptr);
        EXPECT_EQ(story->story(), shownStory);
        EXPECT_TRUE(story->uses(box));
    }
    EXPECT_EQ(storyOf(storyRefOfTextBox(box)), shownStory) << "the box keeps its story when the items go";
    EXPECT_EQ(textOf(shownStory), u"Shared");
    EXPECT_EQ(makeSharedTextItem(StoryRef(), 1, false, nullptr), nullptr);
    EXPECT_EQ(makeSharedStoryItem(StoryRef(), false, nullptr), nullptr);
    EXPECT_EQ(makeSharedPictureItem(nullptr, 1, false, nullptr), nullptr);
    EXPECT_EQ(makeSharedPictureContentItem(nullptr, false, nullptr), nullptr);
}

TEST_F(SharedSharingTest, TakingOverTenThousandCharactersGoesInPiecesOf4096) {
    ItemObject* source = textBox(10, std::u16string(10000, u'a'));
    ItemObject* heldBox = textBox(11, u"old text");
    SharedTextItem item(&tables(), shown(heldBox)->ref(), false, "Held");
    EXPECT_EQ(item.takeOverFrom(source), (std::vector<int32_t>{4096, 4096, 1808}));
    EXPECT_EQ(textOf(item.story()), std::u16string(10000, u'a'));
    EXPECT_TRUE(item.takeOverFrom(nullptr).empty());
    // A box that shows the held text already has nothing to give: its text stays.
    ItemObject* user = textBox(12, u"mine");
    ASSERT_EQ(item.shareWith(user), 0);
    EXPECT_TRUE(item.takeOverFrom(user).empty());
    EXPECT_TRUE(textOf(shown(user)) == std::u16string(10000, u'a'));
    EXPECT_TRUE(textOf(item.story()) == std::u16string(10000, u'a'));
}

TEST_F(SharedSharingTest, AStoryItemGivesItsOwnStoryOrACopyWhenDetached) {
    ItemObject* held = textBox(10, u"The story");
    SharedStoryItem live(&tables(), shown(held)->ref(), false, "Live");
    SharedStoryItem copy(&tables(), shown(held)->ref(), true, "Copy");
    ItemObject* a = textBox(11, u"a");
    ItemObject* b = textBox(12, u"b");
    ASSERT_EQ(live.shareWith(a), 0);
    EXPECT_EQ(shown(a), shown(held)) << "the box shows the held story itself";
    ASSERT_EQ(copy.shareWith(b), 0);
    EXPECT_NE(shown(b), shown(held));
    EXPECT_NE(shown(b), copy.story()) << "a detached item gives a copy";
    EXPECT_EQ(textOf(shown(b)), u"The story");
    EXPECT_FALSE(copy.uses(b)) << "a detached item is used by nobody";
    EXPECT_EQ(live.shareWith(put(kItemPlain, 13)), kShareWrongItem);
}

// The point size of each character, in whole points.
std::vector<int32_t> pointSizes(const Story* s) {
    std::vector<int32_t> out;
    for (int32_t at = 0; at < s->characterCount(); ++at) {
        CharacterAttributes a;
        int32_t end = 0;
        if (s->runAttributesAt(at, &a, &end)) out.push_back(a.fontSize >> 16);
    }
    return out;
}

TEST_F(SharedSharingTest, TakingOverKeepsTheSourcesRunsAndParagraphsAndUndoBringsTheOldTextBack) {
    ItemObject* source = formattedTextBox(10);
    Story* from = shown(source);
    ItemObject* heldBox = textBox(11, u"old text");
    SharedTextItem item(&tables(), shown(heldBox)->ref(), false, "Held");
    Story* held = item.story();
    held->typingAttributes().fontSize = 30 << 16;
    clearUndoAndHistory();
    breakUndoMerge(1);

    // A piece ends at each run end and each paragraph end.
    EXPECT_EQ(item.takeOverFrom(source), (std::vector<int32_t>{3, 3, 2}));
    EXPECT_EQ(textOf(held), u"ab\rcd\ref");
    EXPECT_EQ(pointSizes(held), (std::vector<int32_t>{12, 12, 12, 20, 20, 20, 12, 12}));
    EXPECT_EQ(paragraphMarkers(held), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(held->typingAttributes().fontSize, 30 << 16) << "the held story's own typing format comes back";
    EXPECT_EQ(textOf(from), u"ab\rcd\ref") << "the source is left as it was";

    // One undo step: the old text comes back, and redo takes the source's again.
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(textOf(held), u"old text");
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(textOf(held), u"ab\rcd\ref");
    EXPECT_EQ(pointSizes(held), (std::vector<int32_t>{12, 12, 12, 20, 20, 20, 12, 12}));

    // An empty source empties the held text.
    EXPECT_TRUE(item.takeOverFrom(textBox(12, u"")).empty());
    EXPECT_EQ(textOf(held), u"");
}

TEST_F(SharedSharingTest, APageItemLeavingABoxKeepsItsLookAndUndoMakesItAMemberAgain) {
    ItemObject* member = put(kItemPlain, 10);
    SharedBoxItem* box = addPlainBox(member, 40, "Rule");
    ASSERT_NE(box, nullptr);
    ItemObject* user = put(kItemPlain, 11);
    user->backgroundColour = 9;
    ASSERT_EQ(box->shareWith(user), 0);
    EXPECT_TRUE(box->uses(user));
    EXPECT_TRUE(box->uses(member));
    EXPECT_EQ(box->users(), std::vector<ItemObject*>{user});
    EXPECT_EQ(box->shareWith(put(kItemTextBox, 12)), kShareWrongItem);

    box->unshareFrom(user);
    EXPECT_FALSE(box->uses(user));
    EXPECT_EQ(user->backgroundColour, 9) << "the look stays";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_TRUE(box->uses(user));
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_FALSE(box->uses(user));

    // The page items of a box that is stored are the stored box's too, and leave it when
    // it goes.
    LayoutSharedSource shareSource = source();
    ItemObject* second = put(kItemPlain, 13);
    SharedNoContentBoxItem made(&shareSource, put(kItemPlain, 14), 42, false, "Made");
    ASSERT_EQ(made.shareWith(second), 0);
    auto* stored = static_cast<SharedBoxItem*>(manager().addItem(&made));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->users(), std::vector<ItemObject*>{second});
    ASSERT_EQ(manager().removeItem(stored), 0);
    EXPECT_EQ(second->attributeMarks.count(42), 0u) << "the page item carries no set of a box that went";

    // A detached box matches nobody, not even its member.
    LayoutSharedSource src = source();
    SharedNoContentBoxItem detached(&src, member, 41, true, "Loose");
    EXPECT_FALSE(detached.uses(member));
}

}  // namespace

namespace {

// Copies of page items ask the shared content whether their text is shared.
TEST_F(SharedSharingTest, ACopyOfABoxOnASharedTextUsesItToo) {
    installSharedContentTests();
    ItemObject* box = textBox(10, u"Shared label");
    ItemObject* own = textBox(11, u"Own label");
    SharedTextItem item(&tables(), shown(box)->ref(), false, "Label");
    SharedContentItem* stored = manager().addItem(&item);
    ASSERT_NE(stored, nullptr);
    // The item's registry lies under the project's: the project's lock holds for it.
    project_->registry.setLocked(true);
    EXPECT_FALSE(registryPermits(stored->listeners, kRegistryModeChange));
    project_->registry.setLocked(false);
    auto copyOf = [&](ItemObject* source) {
        ItemCopyContext context;
        context.sourceIndex = index_;
        context.targetIndex = index_;
        context.item = source;
        return copyItemWithContext(context, source, false);
    };
    ItemObject* copy = copyOf(box);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(stored->uses(copy)) << "the copy shows the shared text";
    EXPECT_NE(shown(copy), shown(box));
    ItemObject* ownCopy = copyOf(own);
    ASSERT_NE(ownCopy, nullptr);
    EXPECT_NE(shown(ownCopy)->buffer(), shown(own)->buffer()) << "a box of its own is copied with its own text";
    removeSharedContentTests();
}

// Item > Duplicate of a box on a shared story: the copy shows that story itself (not a
// copy of its text), so an edit shows in both; undone, the copy goes and the story stays
// the source's and the item's; redone, the copy is back with the text. A copy of a box of
// its own takes part in nothing, nor a copy into another layout.
TEST_F(SharedSharingTest, ADuplicateOfABoxOnASharedStoryShowsThatStory) {
    installSharedContentTests();
    ItemObject* box = textBox(10, u"Menu of the day");
    ItemObject* own = textBox(11, u"Own words");
    SharedStoryItem item(&tables(), shown(box)->ref(), false, "Menu");
    SharedContentItem* stored = manager().addItem(&item);
    ASSERT_NE(stored, nullptr);
    clearUndoAndHistory();
    breakUndoMerge(1);
    ASSERT_EQ(duplicateItem(box, 1), 0);
    // The copy stands in front of its source.
    ItemObject* copy = box->next;
    ASSERT_NE(copy, own);
    EXPECT_TRUE(stored->uses(copy));
    EXPECT_EQ(shown(copy), shown(box)) << "the one story";
    // An edit shows in both (recorded nothing: the step to undo is the duplicate's).
    suspendUndo(1);
    appendStoryText(shown(box), u"!");
    suspendUndo(0);
    EXPECT_EQ(textOf(shown(copy)), u"Menu of the day!");
    EXPECT_EQ(manager().collectUsers(copy), std::vector<SharedContentItem*>{stored});

    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(box->next, own);
    ASSERT_NE(shown(box), nullptr);
    EXPECT_TRUE(stored->uses(box));
    EXPECT_EQ(textOf(static_cast<SharedStoryItem*>(stored)->story()), u"Menu of the day!");
    ASSERT_TRUE(history().redoSteps(1));
    copy = box->next;
    ASSERT_NE(copy, own);
    EXPECT_EQ(textOf(shown(copy)), u"Menu of the day!");
    EXPECT_TRUE(stored->uses(box));

    breakUndoMerge(1);
    ASSERT_EQ(duplicateItem(own, 1), 0);
    ItemObject* ownCopy = own->next;
    ASSERT_NE(ownCopy, nullptr);
    EXPECT_NE(shown(ownCopy), shown(own));
    EXPECT_TRUE(manager().collectUsers(ownCopy).empty());

    // A copy into another layout of the project shows the text in a story of that
    // layout's own: the shared story belongs to the first layout's tables.
    const DocumentIndex second = lockedLayout();
    ItemCopyContext context;
    context.sourceIndex = index_;
    context.targetIndex = second;
    context.item = box;
    ItemObject* there = copyItemWithContext(context, HandleAs<SpreadRecord*>(record(second).spreads)[0], true);
    ASSERT_NE(there, nullptr);
    EXPECT_FALSE(stored->uses(there));
    EXPECT_EQ(textOf(shown(there)), u"Menu of the day!");
    removeSharedContentTests();
}

}  // namespace

namespace {

TEST_F(SharedSharingTest, ABoxPlacedFromATextBoxItemShowsItsStoryItem) {
    ItemObject* member = textBox(10, u"Price list");
    LayoutSharedSource src = source();
    SharedTextBoxItem item(&src, member, 50, false, "Prices");
    item.setContentItem(new SharedStoryItem(&tables(), shown(member)->ref(), false, "Prices text"));
    auto* box = static_cast<SharedBoxItem*>(manager().addItem(&item));
    ASSERT_NE(box, nullptr);
    ItemObject* placed = nullptr;
    ASSERT_EQ(box->placeAt(member, 100 << 16, 50 << 16, &placed), 0);
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, member);
    EXPECT_EQ(shown(placed), shown(member)) << "the new text box shows the shared story itself";
    EXPECT_TRUE(box->uses(placed));
    EXPECT_TRUE(box->contentItem()->uses(placed));
    FixedRect bounds{};
    itemBounds(*placed, &bounds);
    EXPECT_EQ(bounds.top, 100 << 16);
    EXPECT_EQ(bounds.left, 50 << 16);
}

TEST_F(SharedSharingTest, ANewItemOfABoxIsMadeOnlyInTheReferencesOwnOpenDocument) {
    ItemObject* member = textBox(10, u"Price list");
    LayoutSharedSource src = source();
    SharedTextBoxItem box(&src, member, 50, false, "Prices");
    auto itemCount = [&] {
        size_t n = 0;
        for (ItemObject* i = spread().firstItem; i; i = i->next) ++n;
        return n;
    };
    const size_t before = itemCount();
    // A document id that names no open document, and no reference item.
    EXPECT_EQ(box.createItemIn(layout().documentId + 1000, member), nullptr);
    EXPECT_EQ(box.createItemIn(-1, member), nullptr);
    EXPECT_EQ(box.createItemIn(layout().documentId, nullptr), nullptr);
    EXPECT_EQ(itemCount(), before) << "nothing is left behind";
    ItemObject* made = box.createItemIn(layout().documentId, member);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kItemTextBox);
    EXPECT_EQ(made->itemDocumentId(), layout().documentId);
    EXPECT_NE(shown(made), shown(member)) << "without a content item the new box has its own text";
    EXPECT_EQ(textOf(shown(made)), u"Price list");
}

}  // namespace

namespace {

// A picture box showing an imported picture of the bytes, from a file record of its own
// in the layout's registry.
ItemObject* givePicture(ItemObject* box, const std::string& bytes) {
    PictureRegistry* registry = pictureRegistryOfItem(box);
    EXPECT_NE(registry, nullptr);
    PictureContent* content = registry->createContent(kReasonDocumentBox, box, nullptr, -1);
    EXPECT_EQ(pictureContentOf(box), content);
    EXPECT_EQ(HandleNewInto(&content->data, static_cast<int32_t>(bytes.size())), noErr);
    std::memcpy(*content->data, bytes.data(), bytes.size());
    content->scaleAcross = 0x8000;
    return box;
}

std::string pictureBytes(ItemObject* box) {
    const PictureContent* content = pictureContentOf(box);
    if (!content || !content->data) return {};
    return std::string(reinterpret_cast<const char*>(*content->data), static_cast<size_t>(HandleSize(content->data)));
}

TEST_F(SharedSharingTest, ASharedPictureGivesItsUsersAndTheirCopiesThePicture) {
    installSharedContentTests();
    ItemObject* held = givePicture(put(kItemPictureBox, 20), std::string("LEAF\0\x01\x02", 7));
    ItemObject* other = givePicture(put(kItemPictureBox, 21), "STONE");
    ItemObject* empty = put(kItemPictureBox, 22);
    SharedPictureItem item(nullptr, pictureContentOf(held), false, "Leaf");
    SharedContentItem* stored = manager().addItem(&item);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->uses(held));
    EXPECT_FALSE(stored->uses(other)) << "another picture";
    EXPECT_FALSE(stored->uses(empty)) << "no picture";
    // The picture's lock holds for the stored item.
    pictureContentOf(held)->fileRecord()->listeners.setLocked(true);
    EXPECT_FALSE(registryPermits(stored->listeners, kRegistryModeChange));
    pictureContentOf(held)->fileRecord()->listeners.setLocked(false);
    EXPECT_TRUE(registryPermits(stored->listeners, kRegistryModeChange));

    // A box that takes the shared picture shows it with the held settings, in a content
    // of its own.
    ASSERT_EQ(stored->shareWith(other), 0);
    EXPECT_EQ(pictureBytes(other), pictureBytes(held));
    EXPECT_NE(pictureContentOf(other), pictureContentOf(held));
    EXPECT_EQ(pictureContentOf(other)->scaleAcross, 0x8000);
    EXPECT_TRUE(stored->uses(other));
    EXPECT_EQ(manager().collectUsers(other), std::vector<SharedContentItem*>{stored});
    EXPECT_EQ(stored->shareWith(textBox(23, u"words")), kShareWrongItem);

    // A copy of a user shows the same picture and so uses the shared picture too.
    ItemCopyContext context;
    context.sourceIndex = index_;
    context.targetIndex = index_;
    context.item = other;
    ItemObject* copy = copyItemWithContext(context, other, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(stored->uses(copy));
    EXPECT_EQ(pictureBytes(copy), pictureBytes(held));

    // The item holds a picture of its own: the box it was made from may let its content
    // go, and the item still gives the picture.
    setPictureContent(held, std::make_unique<PlainPictureContent>(), true);
    EXPECT_FALSE(stored->uses(held));
    ASSERT_EQ(stored->shareWith(empty), 0);
    EXPECT_EQ(pictureBytes(empty), std::string("LEAF\0\x01\x02", 7));
    removeSharedContentTests();
}

TEST_F(SharedSharingTest, UnsharingAPictureKeepsItsLookAndSkipsALockedDocument) {
    ItemObject* first = givePicture(put(kItemPictureBox, 20), "FERN");
    SharedPictureItem item(nullptr, pictureContentOf(first), false, "Fern");
    auto* stored = static_cast<SharedPictureItem*>(manager().addItem(&item));
    ASSERT_NE(stored, nullptr);
    ItemObject* second = givePicture(put(kItemPictureBox, 21), "MOSS");
    ASSERT_EQ(stored->shareWith(second), 0);
    const DocumentIndex lockedIndex = lockedLayout();
    ItemObject* third = pictureBoxIn(lockedIndex, 30);
    ASSERT_NE(third, nullptr);
    givePicture(third, "BARK");
    ASSERT_EQ(stored->shareWith(third), 0);
    for (ItemObject* box : {first, second, third}) EXPECT_TRUE(stored->uses(box));

    // Modules are told before and after a box gets its own copy.
    static std::vector<std::string> told;
    told.clear();
    uint16_t handle = 0;
    for (int16_t hook : {kHookBeforeOwnCopy, kHookAfterOwnCopy})
        ASSERT_EQ(registerHookHandler(hook, [](void* block) -> int32_t {
            const auto* b = static_cast<SharedOwnCopyBlock*>(block);
            auto* box = static_cast<ItemObject*>(ObjectFromRef(b->item));
            told.push_back(box ? pictureBytes(box) : "none");
            return 0;
        }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);

    // One box leaves: it keeps the picture and its settings, as its own (a step apart
    // from the shares before it, which are recorded too).
    breakUndoMerge(1);
    stored->unshareFrom(second);
    EXPECT_EQ(told, (std::vector<std::string>{"FERN", "FERN"}));
    EXPECT_FALSE(stored->uses(second));
    EXPECT_EQ(pictureBytes(second), "FERN");
    EXPECT_EQ(pictureContentOf(second)->scaleAcross, 0x8000);
    EXPECT_NE(pictureContentOf(second)->fileRecord(), nullptr);
    EXPECT_NE(pictureContentOf(second)->fileRecord(), stored->content->fileRecord());
    stored->unshareFrom(second);
    EXPECT_EQ(pictureBytes(second), "FERN") << "a box that no longer uses it is left alone";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_TRUE(stored->uses(second)) << "undo gives the box the shared picture again";
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_FALSE(stored->uses(second));

    record(lockedIndex).lockRegistry.setLocked(true);
    stored->unshareAll();
    EXPECT_FALSE(stored->uses(first));
    EXPECT_EQ(pictureBytes(first), "FERN");
    EXPECT_TRUE(stored->uses(third)) << "the box in the locked layout keeps the shared picture";
    record(lockedIndex).lockRegistry.setLocked(false);

    // A detached item changes no box.
    SharedPictureItem loose(nullptr, pictureContentOf(third), true, "Loose");
    loose.unshareAll();
    EXPECT_TRUE(stored->uses(third));
}

TEST_F(SharedSharingTest, ASharedPictureCarriesAChangeToEveryUserThatMayChange) {
    ItemObject* first = givePicture(put(kItemPictureBox, 20), "FERN");
    SharedPictureItem item(nullptr, pictureContentOf(first), false, "Fern");
    auto* stored = static_cast<SharedPictureItem*>(manager().addItem(&item));
    ASSERT_NE(stored, nullptr);
    ItemObject* second = put(kItemPictureBox, 21);
    ASSERT_EQ(stored->shareWith(second), 0);
    ItemObject* other = givePicture(put(kItemPictureBox, 22), "MOSS");
    const DocumentIndex lockedIndex = lockedLayout();
    ItemObject* third = pictureBoxIn(lockedIndex, 30);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(stored->shareWith(third), 0);

    pictureContentOf(second)->scaleAcross = 0x20000;
    // The boxes' previews were made for the old settings.
    auto* firstBox = static_cast<PictureBoxItem*>(first);
    firstBox->displayState |= kReductionMask;
    record(lockedIndex).lockRegistry.setLocked(true);
    EXPECT_EQ(stored->takeOverFrom(second), 1);
    EXPECT_EQ(firstBox->displayState & kReductionMask, 0) << "the preview is made anew";
    EXPECT_EQ(undoNestingDepth(), 0) << "every group it opened is closed";
    record(lockedIndex).lockRegistry.setLocked(false);
    EXPECT_EQ(stored->content->scaleAcross, 0x20000);
    EXPECT_EQ(pictureContentOf(first)->scaleAcross, 0x20000);
    EXPECT_EQ(pictureContentOf(third)->scaleAcross, 0x8000) << "a user in a locked layout stays";
    EXPECT_EQ(pictureContentOf(other)->scaleAcross, 0x8000) << "another picture stays";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(pictureContentOf(first)->scaleAcross, 0x8000);
    EXPECT_EQ(pictureBytes(first), "FERN");

    // Inside an action of the caller's, as a picture push makes one: every group it opens
    // is closed again, or no later change would be recorded.
    pictureContentOf(second)->scaleAcross = 0x30000;
    beginUndoAction(kItemReplaceKind, 0);
    {
        UndoGroupScope group(kItemReplaceKind, 0, second);
    }
    EXPECT_GE(stored->takeOverFrom(second), 1);
    EXPECT_EQ(undoNestingDepth(), 0);
    endUndoAction();
    EXPECT_EQ(pictureContentOf(first)->scaleAcross, 0x30000);

    EXPECT_EQ(stored->takeOverFrom(other), 0) << "a box that does not use the picture gives nothing";
    EXPECT_EQ(stored->takeOverFrom(nullptr), 0);
}

TEST_F(SharedSharingTest, ThePictureTestsBeforeSharingAnswerTheirCodes) {
    ItemObject* held = givePicture(put(kItemPictureBox, 20), "FERN");
    SharedPictureItem picture(nullptr, pictureContentOf(held), false, "Fern");
    ItemObject* moss = givePicture(put(kItemPictureBox, 21), "MOSS");
    SharedPictureContentItem content(nullptr, pictureContentOf(moss), false, "Moss");
    ItemObject* other = givePicture(put(kItemPictureBox, 22), "BARK");
    ItemObject* lockedData = givePicture(put(kItemPictureBox, 23), "LEAF");
    pictureContentOf(lockedData)->fileRecord()->listeners.setLocked(true);
    ItemObject* text = textBox(24, u"words");
    ItemObject* refusing = givePicture(put(kItemPictureBox, 25), "SEED");
    refuseSharing(refusing);
    // Two boxes of a locked layout: one shows a shared picture already.
    const DocumentIndex lockedIndex = lockedLayout();
    ItemObject* lockedLone = givePicture(pictureBoxIn(lockedIndex, 30), "ROOT");
    ItemObject* lockedUser = pictureBoxIn(lockedIndex, 31);
    SharedContentItem* stored = manager().addItem(&picture);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->shareWith(lockedUser), 0);
    record(lockedIndex).lockRegistry.setLocked(true);
    const ShareCase cases[] = {
        {&picture, text, kShareRefused, "no picture box"},
        {&picture, held, kShareRefused, "the box shows the picture already"},
        {&picture, other, 0, "a picture of its own"},
        {&picture, lockedData, kShareLocked, "its picture data are locked"},
        {&picture, lockedLone, 0, "a picture item ignores the layout's lock"},
        {&picture, refusing, kShareRefused, "its item property forbids sharing"},
        {&content, refusing, kShareRefused, "its item property forbids sharing"},
        {&content, text, kShareRefused, "no picture box"},
        {&content, moss, kShareRefused, "the box shows the content already"},
        {&content, other, 0, "a picture of its own"},
        {&content, lockedData, kShareLocked, "its picture data are locked"},
        {&content, lockedLone, kShareLocked, "a locked layout and no shared picture"},
        {&content, lockedUser, 0, "a locked layout, but a shared picture already"},
    };
    expectShareCodes(cases);
    // A layout that refuses shared content gives neither kind a box, locked or not: the
    // refusal comes before the lock.
    record(lockedIndex).sharingFlags = kRefusesSharedContent;
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "free");
        record(lockedIndex).lockRegistry.setLocked(locked);
        const ShareCase refused[] = {
            {&picture, lockedLone, kShareRefused, "a picture item"},
            {&content, lockedLone, kShareRefused, "a content item"},
        };
        expectShareCodes(refused);
    }
    record(lockedIndex).sharingFlags = 0;
    record(lockedIndex).lockRegistry.setLocked(false);
    pictureContentOf(lockedData)->fileRecord()->listeners.setLocked(false);
}

}  // namespace

namespace {

// A box on a shared story (the item's own story and a box the item was shared with later)
// deleted or changed through a replacement, undone and redone: each time the box there is
// shows the shared story, with every stored field as before the step or after it, the
// item lists it among its users and its story, id and name stay; saved and reopened, the
// box is still on the story item.
TEST_F(SharedSharingTest, UndoAndRedoOfABoxOnASharedStoryKeepItOnTheStory) {
    installSharedContentTests();
    ItemObject* source = textBox(10, u"Menu of the day");
    ItemObject* joined = textBox(11, u"own words");
    SharedStoryItem item(&tables(), shown(source)->ref(), false, "Menu");
    auto* stored = static_cast<SharedStoryItem*>(manager().addItem(&item));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->shareWith(joined), 0);
    Story* story = stored->story();
    const int32_t storedId = stored->id;
    // A box of its own deleted and brought back is the oracle: it comes back as it was but
    // for the bookkeeping of its composition (its line-list state, the lines it moved back
    // and the list flag), which the restore leaves to the composition.
    auto masked = [](ItemObject* box) {
        TextBoxItem* text = asTextBox(box);
        if (!text) return storedBytes(*box);
        const int16_t state = text->lines.state;
        const uint8_t movedBack = text->lines.linesMovedBack, flag = text->lines.flag;
        text->lines.state = 0;
        text->lines.linesMovedBack = text->lines.flag = 0;
        std::vector<uint8_t> bytes = storedBytes(*box);
        text->lines.state = state;
        text->lines.linesMovedBack = movedBack;
        text->lines.flag = flag;
        return bytes;
    };
    {
        ItemObject* own = textBox(12, u"own words");
        const std::vector<uint8_t> was = masked(own);
        clearUndoAndHistory();
        breakUndoMerge(1);
        deleteItemWithUndo(own, 0);
        ASSERT_TRUE(history().undoSteps(1, 1));
        ItemObject* back = itemById(layout().documentId, 12);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(masked(back), was) << "a box of its own comes back as it was";
    }
    enum class Step { remove, replace };
    for (const int32_t id : {10, 11}) {
        for (const Step step : {Step::remove, Step::replace}) {
            SCOPED_TRACE(std::string(id == 10 ? "the item's own box" : "a box shared later") +
                         (step == Step::remove ? ", deleted" : ", replaced"));
            clearUndoAndHistory();
            ItemObject* box = itemById(layout().documentId, id);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(stored->uses(box));
            const std::vector<uint8_t> before = masked(box);
            breakUndoMerge(1);
            if (step == Step::remove) {
                deleteItemWithUndo(box, 0);
                EXPECT_EQ(itemById(layout().documentId, id), nullptr);
            } else {
                beginUndoGroup(kItemReplaceKind, kNeverMergeDetail, box);
                box->outline[0] += 1 << 16;
                endUndoGroup();
            }
            ItemObject* changed = itemById(layout().documentId, id);
            const std::vector<uint8_t> after = changed ? masked(changed) : std::vector<uint8_t>{};
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(history().undoSteps(1, 1));
                ItemObject* back = itemById(layout().documentId, id);
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(masked(back), before);
                EXPECT_EQ(shown(back), story) << "undone, the box shows the shared story";
                EXPECT_TRUE(stored->uses(back));
                EXPECT_EQ(manager().collectUsers(back), std::vector<SharedContentItem*>{stored});
                ASSERT_TRUE(history().redoSteps(1));
                ItemObject* again = itemById(layout().documentId, id);
                if (step == Step::remove) {
                    EXPECT_EQ(again, nullptr);
                    continue;
                }
                ASSERT_NE(again, nullptr);
                EXPECT_EQ(masked(again), after);
                EXPECT_EQ(shown(again), story) << "redone, the box shows the shared story";
                EXPECT_TRUE(stored->uses(again));
            }
            if (step == Step::remove) {
                ASSERT_TRUE(history().undoSteps(1, 1));
            }
            ASSERT_TRUE(manager().holds(stored));
            EXPECT_EQ(stored->story(), story);
            EXPECT_EQ(stored->id, storedId);
            EXPECT_EQ(std::string(stored->name.view()), "Menu");
        }
    }
    EXPECT_EQ(textOf(story), u"Menu of the day");
    clearUndoAndHistory();
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        DocumentIndex readIndex = -1;
        ASSERT_NO_THROW(readIndex = writeAndReadLayout('D', order));
        ProjectObject* read = record(readIndex).project;
        ASSERT_EQ(read->projectSharedContent()->items().size(), 1u);
        SharedContentItem* readItem = read->projectSharedContent()->items().begin()->first;
        EXPECT_EQ(readItem->id, storedId);
        for (const int32_t id : {10, 11}) {
            ItemObject* box = itemById(record(readIndex).documentId, id);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(readItem->uses(box));
            EXPECT_EQ(textOf(shown(box)), u"Menu of the day");
        }
        projectRegistry->closeProject(read);
    }
    removeSharedContentTests();
}

}  // namespace

namespace {

// A box on a shared picture deleted, undone and redone: the box that comes back shows the
// shared picture and counts among the item's users, for both picture kinds.
TEST_F(SharedSharingTest, UndoOfADeletedBoxOnASharedPictureKeepsItOnThePicture) {
    installSharedContentTests();
    int32_t id = 20;
    for (const bool contentKind : {false, true}) {
        SCOPED_TRACE(contentKind ? "ShPs" : "ShPi");
        ItemObject* held = givePicture(put(kItemPictureBox, id), std::string("LEAF\0\x01\x02", 7));
        ItemObject* other = givePicture(put(kItemPictureBox, id + 1), "STONE");
        SharedPictureItem plain(nullptr, pictureContentOf(held), false, "Leaf");
        SharedPictureContentItem whole(nullptr, pictureContentOf(held), false, "Leaf");
        SharedContentItem* stored = manager().addItem(contentKind ? static_cast<SharedContentItem*>(&whole) : &plain);
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(stored->shareWith(other), 0);
        for (const int32_t at : {id, id + 1}) {
            clearUndoAndHistory();
            ItemObject* box = itemById(layout().documentId, at);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(stored->uses(box));
            breakUndoMerge(1);
            deleteItemWithUndo(box, 0);
            ASSERT_TRUE(history().undoSteps(1, 1));
            ItemObject* back = itemById(layout().documentId, at);
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(stored->uses(back));
            EXPECT_EQ(pictureBytes(back), std::string("LEAF\0\x01\x02", 7));
            ASSERT_TRUE(history().redoSteps(1));
            EXPECT_EQ(itemById(layout().documentId, at), nullptr);
            ASSERT_TRUE(history().undoSteps(1, 1));
            back = itemById(layout().documentId, at);
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(stored->uses(back));
        }
        clearUndoAndHistory();
        id += 2;
    }
    removeSharedContentTests();
}

}  // namespace
