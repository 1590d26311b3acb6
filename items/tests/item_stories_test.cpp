// Text boxes and their stories: anchor characters found in a story (by number, in a
// range, for the box's anchored items), items whose anchor left the text moving on or
// marked unshown, and the busy tests of a box's story and buffer.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "items/anchored_items.h"
#include "items/group_item.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "items/item_stories.h"
#include "items/item_module_hooks.h"
#include "items/output_names.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"

namespace {

// A spread of items named by a letter, a story shown by the text box 'A' and typed with
// plain and anchor runs; the tables are the ones text code works with while it runs.
class BoxStory : public ::testing::Test {
protected:
    // The paragraph cache, the last record and the current tables are shared by the whole program,
    // so they are reset before anything here uses them. The tables must be current and the box
    // must exist before the story is created, since the story is made for that box.
    void SetUp() override {
        paragraphRunCache() = {};
        lastParagraphRecord() = -1;
        tables = std::make_unique<TextAttributeTables>(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        currentTextAttributeTables = tables.get();
        box = add('A', kItemTextBox);
        story = storyOf(tables->createStory(false, kReasonBoxChain, box, nullptr));
        ASSERT_NE(story, nullptr);
    }
    // Puts the shared state back so that the next test finds no cached runs and no pointer to
    // tables that are gone.
    void TearDown() override {
        tables.reset();
        currentTextAttributeTables = nullptr;
        paragraphRunCache() = {};
        lastParagraphRecord() = -1;
    }
    // Appends a new item of no document to the end of the chain. The name is stored as the item's
    // id, which is what order() prints.
    ItemObject* add(char name, uint8_t kind = kItemPictureBox) {
        ItemObject* item = new ItemObject(kind, -1);
        item->itemId = name;
        spread.appendItem(item);
        return item;
    }
    // Plain text, or one anchor character carrying the number.
    void type(std::u16string_view text) { insert(text, 0); }
    // An anchor is one character whose value is the number itself. The class of its run, not the
    // value, tells it from plain text.
    void anchor(char16_t number) { insert(std::u16string_view(&number, 1), kRunClassAnchoredItem); }
    // The class in slot 3 of the typing attributes applies to the text inserted next, so it has to
    // be set before insertText. type() passes 0 and thereby ends the anchor class left by an
    // earlier anchor().
    void insert(std::u16string_view text, uint32_t runClass) {
        story->typingAttributes().values16[3] = int32_t(runClass);
        story->insertText(story->characterCount(), int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
    }
    std::string order() const {
        std::string out;
        for (ItemObject* at = spread.firstItem; at; at = at->next) out += static_cast<char>(at->itemId);
        return out;
    }

    std::unique_ptr<TextAttributeTables> tables;
    SpreadRecord spread;
    ItemObject* box = nullptr;
    Story* story = nullptr;
};

TEST_F(BoxStory, AnchorCharactersAreFoundByNumberAndInRanges) {
    type(u"ab");
    anchor(7);
    // The two letters put the second anchor at 5, three positions after the first at 2. The whole
    // text is a, b, 7, c, d, 9, e, tab, at positions 0 to 7.
    type(u"cd");
    anchor(9);
    type(u"e");
    // Plain text that happens to carry an anchor's value is no anchor.
    type(u"\u0009");
    ASSERT_EQ(story->characterCount(), 8);

    EXPECT_EQ(anchorNumberAt(story, 2), 7);
    EXPECT_EQ(anchorNumberAt(story, 5), 9);
    EXPECT_EQ(anchorNumberAt(story, 7), 0) << "same value in a plain run";
    EXPECT_EQ(anchorNumberAt(story, 8), 0) << "past the end";

    // These items stand in no spread; the story search needs nothing but their anchor numbers.
    ItemObject seven(kItemPictureBox, -1), nine(kItemPictureBox, -1), lost(kItemPictureBox, -1);
    seven.anchorNumber = 7;
    nine.anchorNumber = 9;
    lost.anchorNumber = 4;
    EXPECT_EQ(anchorPositionInStory(story, &seven), 2);
    EXPECT_EQ(anchorPositionInStory(story, &nine), 5);
    EXPECT_EQ(anchorPositionInStory(story, &lost), 8) << "not found: where the search ended";
    EXPECT_EQ(anchorPositionInStory(story, nullptr), 0);
    EXPECT_EQ(anchorPositionInStory(nullptr, &seven), 0);
    // The module entry takes the story by its handle, and only a story of the tables.
    EXPECT_EQ(findAnchorPosition(story->ref(), &nine), 5);
    // A live block of zeros that the tables did not create. It has to be refused with 0, not read
    // as a story.
    Handle stranger = HandleNewClear(64);
    EXPECT_EQ(findAnchorPosition(stranger, &nine), 0) << "a handle that is no story";
    HandleDispose(stranger);

    EXPECT_EQ(anchorNumbersInRange(story, 0, 8), (std::vector<int16_t>{7, 9}));
    // Starting at 3 leaves out the 7 at position 2. The start of a range belongs to it and the end
    // does not.
    EXPECT_EQ(anchorNumbersInRange(story, 3, 8), (std::vector<int16_t>{9}));
    EXPECT_EQ(anchorNumbersInRange(story, 0, 5), (std::vector<int16_t>{7})) << "the end is outside the range";
    EXPECT_EQ(anchorNumbersInRange(story, -4, 900), (std::vector<int16_t>{7, 9})) << "clipped to the text";
    EXPECT_TRUE(anchorNumbersInRange(nullptr, 0, 8).empty());
}

TEST_F(BoxStory, AnAnchorDeletedFromTheTextSendsItsItemOnOrMarksItUnshown) {
    // 9 and 7 are anchored in A's text; C is the next box of the chain.
    spread.firstItem = nullptr;
    // The chain was emptied because a box's anchored items stand directly before it, and SetUp had
    // already put the box first.
    ItemObject* a9 = add('9');
    ItemObject* a7 = add('7');
    spread.appendItem(box);
    ItemObject* next = add('C', kItemTextBox);
    a7->anchorNumber = 7;
    a9->anchorNumber = 9;
    // The count says how many items just before the box are anchored in it. It must agree with the
    // chain, here 9 and 7 in front of A.
    box->anchoredCount = 2;
    box->nextBox = next;
    next->previousBox = box;
    // Searches go on three positions after each anchor character found.
    type(u"x");
    // With the x at 0 this anchor falls at 1, and the two letters after it put the next one at 4,
    // exactly where a search that found the first goes on.
    anchor(7);
    type(u"yy");
    anchor(9);
    ASSERT_EQ(order(), "97AC");

    // The character at the position gives the number, and the number picks the item among those
    // anchored in the box. Position 1 holds a 7, hence a7.
    EXPECT_EQ(findAnchoredItemAt(story, 1, box), a7);
    EXPECT_EQ(findAnchoredItemAt(story, 4, box), a9);
    EXPECT_EQ(findAnchoredItemAt(story, 0, box), nullptr) << "no anchor character there";
    EXPECT_EQ(findAnchoredItemAt(nullptr, 9, box), a9) << "without a story the position is the number";

    EXPECT_TRUE(reattachAnchoredItems(box, story->characterCount()).empty()) << "both anchors are in the text";
    EXPECT_EQ(order(), "97AC");

    // Removes just the character of anchor 9. The 7 at position 1 keeps its place.
    story->deleteText(4, 1);
    // The result lists the items left unshown, not the items moved. Item 9 does move here, yet the
    // list is empty because the next box took it.
    EXPECT_TRUE(reattachAnchoredItems(box, story->characterCount()).empty());
    EXPECT_EQ(order(), "7A9C") << "9 joins the next box's run";
    EXPECT_EQ(box->anchoredCount, 1);
    EXPECT_EQ(next->anchoredCount, 1);

    // C shows no story: in the last box of the chain the item stays, marked unshown,
    // until it is placed again.
    EXPECT_EQ(reattachAnchoredItems(next, 100), (std::vector<ItemObject*>{a9}));
    // There is no further box to take the item, so the order stays and the flag alone records that
    // it is not shown.
    EXPECT_EQ(order(), "7A9C");
    EXPECT_TRUE(a9->flagsWord & kAnchorUnshownBit);
    placeAnchoredItem(next, a9, 0, 0, false);
    EXPECT_FALSE(a9->flagsWord & kAnchorUnshownBit);
    // The chain was linked by hand, so it is cut by hand, and neither box points to the other when
    // the fixture goes away.
    box->nextBox = next->previousBox = nullptr;
}

TEST_F(BoxStory, AnchoredItemsOfATextRangeMoveDown) {
    spread.firstItem = nullptr;
    ItemObject* first = add('1');
    ItemObject* second = add('2');
    spread.appendItem(box);
    // The numbers run against the text: 2 is anchored at position 0 and 1 at position 4. Picking
    // items by number instead of by position would move the wrong one.
    first->anchorNumber = 1;
    second->anchorNumber = 2;
    for (ItemObject* item : {first, second}) {
        item->shapeCode = 5;
        item->outline[2] = item->outline[3] = 0x100000;
    }
    box->anchoredCount = 2;
    anchor(2);
    type(u"abc");
    anchor(1);
    // The range 0 to 3 covers the anchor of the second item, whose top goes from 0 to 5 points.
    // The result is the number of items moved.
    EXPECT_EQ(shiftAnchoredItemsInRange(box, 0, 3, 0x50000), 1) << "only the anchor at 0 lies in the range";
    EXPECT_EQ(second->outline[0], 0x50000);
    EXPECT_EQ(first->outline[0], 0);
    // The quiet form counts and moves in the same way. Both items go up one point: the second from
    // 5 to 4, the first from 0 to -1, with its bottom from 16 to 15.
    EXPECT_EQ(shiftAnchoredItemsInRangeQuietly(box, 0, story->characterCount(), -0x10000), 2);
    EXPECT_EQ(second->outline[0], 0x40000);
    EXPECT_EQ(first->outline[0], -0x10000);
    EXPECT_EQ(first->outline[2], 0xF0000) << "the whole outline moves";
}

TEST_F(BoxStory, MovedAnchoredItemsOfTheComposedStoryAreMarked) {
    spread.firstItem = nullptr;
    ItemObject* moved = add('m');
    ItemObject* still = add('s');
    ItemObject* unshown = add('u');
    spread.appendItem(box);
    for (ItemObject* item : {moved, still, unshown}) {
        // The letter doubles as the anchor number, which gives the three items different numbers.
        // Each item is remembered here, before its outline changes, because a move shows only
        // against the remembered place.
        item->anchorNumber = static_cast<int16_t>(item->itemId);
        item->shapeCode = 5;
        rememberAnchoredItem(item);
    }
    box->anchoredCount = 3;
    unshown->flagsWord |= kAnchorUnshownBit;
    // Two items go down by one point and the third stays, so the marks below can tell a moved item
    // from a still one and from one that moved while unshown.
    moved->outline[0] += 0x10000;
    unshown->outline[0] += 0x10000;

    markMovedAnchoredItems(true, nullptr);
    EXPECT_FALSE(moved->flagsWord & kAnchorMovedBit) << "no composition in progress";
    Story* other = storyOf(tables->createStory(false, kReasonBoxChain, nullptr, nullptr));
    markMovedAnchoredItems(true, other);
    EXPECT_FALSE(moved->flagsWord & kAnchorMovedBit) << "its host shows another story";
    markMovedAnchoredItems(true, story);
    EXPECT_TRUE(moved->flagsWord & kAnchorMovedBit);
    EXPECT_FALSE(still->flagsWord & kAnchorMovedBit);
    EXPECT_FALSE(unshown->flagsWord & kAnchorMovedBit) << "unshown items are passed";
    markMovedAnchoredItems(false, story);
    EXPECT_FALSE(moved->flagsWord & kAnchorMovedBit);
    // The remembered entries are shared state and would otherwise outlast the items they describe.
    rememberedAnchors().clear();

    // Redraw marks: the content mark goes except from picture boxes.
    for (ItemObject* item : {moved, still, unshown}) item->thirdFlags = kAnchorRedrawBits | kAnchorContentRedrawBit;
    // As a text box that shows no story it loses all its marks, whereas the picture box below
    // keeps the content mark and loses the redraw bits.
    moved->kind = kItemTextBox;
    clearAnchoredRedrawMarks(box);
    EXPECT_EQ(moved->thirdFlags, 0) << "a box without a run of its own";
    EXPECT_EQ(still->thirdFlags, kAnchorContentRedrawBit) << "a picture box is told instead";
    moved->kind = kItemPictureBox;
}

TEST_F(BoxStory, ABoxOffersTheStartOfItsStoryAsItsDescription) {
    std::string text;
    EXPECT_FALSE(defaultOutputDescription(box, &text)) << "an empty story";
    type(u"Caf\u00e9 \u4e2d\rSecond paragraph");
    ASSERT_TRUE(defaultOutputDescription(box, &text));
    // The accented letter has a place in the code page as 0xE9 and the Chinese character has none,
    // so it becomes a question mark. The text after the Return is left out.
    EXPECT_EQ(text, "Caf\xe9 ?") << "to the first Return, in the 8-bit code page";
    ItemObject picture(kItemPictureBox, -1);
    EXPECT_FALSE(defaultOutputDescription(&picture, &text));

    OutputNames n;
    n.header.recordKind = kOutputNameKind;
    n.header.choiceWord = kFormatChoiceBuiltIn;
    Handle record = makeOutputNameRecord(n);
    ASSERT_TRUE(refreshOutputDescription(box, record));
    EXPECT_STREQ(outputNameSecond(record), "Caf\xe9 ?");
    // An edited description stays.
    ASSERT_TRUE(setOutputNameString(record, "Mine", 1));
    // The bit marks the description as the user's own. From then on a refresh reports false and
    // leaves the string alone, although the story could still supply one.
    HandleAs<OutputNameHeader>(record)->choiceWord |= kChoiceDescriptionEdited;
    EXPECT_FALSE(refreshOutputDescription(box, record));
    EXPECT_STREQ(outputNameSecond(record), "Mine");
    HandleDispose(record);
}

TEST_F(BoxStory, BusyStoriesAndBuffersAreToldApart) {
    type(u"text");
    ItemObject other(kItemTextBox, -1), picture(kItemPictureBox, -1);
    // The story and its buffer each have their own lock, and the four combinations show that
    // neither answer depends on the other lock.
    struct Case { bool storyLocked, bufferLocked, wantStory, wantBuffer; };
    const Case cases[] = {
        {false, false, false, false},
        {true, false, true, false},
        {false, true, false, true},
        {true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storyLocked << c.bufferLocked);
        story->listeners().setLocked(c.storyLocked);
        story->buffer()->listeners().setLocked(c.bufferLocked);
        EXPECT_EQ(isStoryBusy(box), c.wantStory);
        EXPECT_EQ(isStoryBufferBusy(box), c.wantBuffer);
        EXPECT_FALSE(isStoryBusy(&other)) << "a box that shows no story";
        EXPECT_FALSE(isStoryBufferBusy(&picture));
    }
    // Both locks are released before TearDown takes the story's tables away.
    story->listeners().setLocked(false);
    story->buffer()->listeners().setLocked(false);
    EXPECT_FALSE(isStoryBusy(nullptr));
}

}  // namespace

namespace {

// The anchored item of a position with how far it rises above the base and reaches below
// it, and the counts of the items anchored in a range and in the whole chain.
TEST_F(BoxStory, AnAnchoredItemOfAPositionGivesItsExtentsAndTheItemsAreCounted) {
    spread.firstItem = nullptr;
    ItemObject* turned = add('1');
    ItemObject* plain = add('2');
    auto* group = new GroupItem;
    group->itemId = 'G';
    spread.appendItem(group);
    // The group counts as one item in the box's anchoredCount but as three in the sums below,
    // itself and its two members.
    for (int i = 0; i < 2; ++i) addMember(*group, new ItemObject(kItemPlain, -1), false);
    spread.appendItem(box);
    ItemObject* next = add('C', kItemTextBox);
    box->nextBox = next;
    next->previousBox = box;
    turned->anchorNumber = 1;
    plain->anchorNumber = 2;
    group->anchorNumber = 3;
    box->anchoredCount = 3;
    for (ItemObject* item : {turned, plain}) {
        item->shapeCode = 5;
        item->outline[2] = 0x100000;  // 16 pt high
        item->outline[3] = 0x80000;   // 8 pt wide
    }
    // The plain item sits 4 pt into its line and keeps a 1 pt runaround inset.
    plain->auxValues[1] = 0x40000;
    // The contour is read, changed in one value and stored again, so its type and other insets
    // stay as they were.
    ContourSpec contour = itemRunaroundContour(*plain);
    contour.values[0] = 0x10000;
    setItemRunaroundContour(*plain, contour);
    turned->rotation = 0x5A0000;
    // Plain lands at position 0, turned at 4 and the group at 8. The order in the text again
    // differs from the numbers.
    anchor(2);
    type(u"abc");
    anchor(1);
    // The search goes on three positions after each anchor character.
    type(u"xyz");
    anchor(3);

    // The top is the height less the 4-point offset plus the inset and less the base: 16 - 4 + 1 -
    // 0 = 13, or 11 with a base of 2. The rest of the 16 points, 3 or 5, lies below. The turned
    // item stands 8 high, its former width, all above the base.
    struct Case {
        int32_t position;
        Fixed base;
        const ItemObject* item;
        Fixed top, height;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, plain, 0xD0000, 0x30000, "16 pt less 4 pt, and its inset"},
        {0, 0x20000, plain, 0xB0000, 0x50000, "measured from a base 2 pt up"},
        {4, 0, turned, 0x80000, 0, "a turned item rises by its whole turned height"},
        {1, 0, nullptr, 0, 0, "no anchor character"},
        {99, 0, nullptr, 0, 0, "past the story's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both start at -1, so the cases that find no item also prove that zeros are written.
        Fixed top = -1, height = -1;
        EXPECT_EQ(anchoredItemAtPosition(box, story, c.position, c.base, &top, &height), c.item);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(height, c.height);
    }
    EXPECT_EQ(sumOverAnchoredItems(box, 0, 1), 1);
    // The range holds just the letters; the anchor at 4 is its end and so outside it.
    EXPECT_EQ(sumOverAnchoredItems(box, 1, 4), 0);
    EXPECT_EQ(sumOverAnchoredItems(box, 0, story->characterCount()), 5) << "the group with its two members";
    EXPECT_EQ(sumOverAnchoredItems(plain, 0, 9), 0) << "no text box";
    EXPECT_EQ(sumOverChainAnchoredItems(next), 5) << "the chain's story, from any of its boxes";
    // The hand-made chain is cut again before the fixture goes away.
    box->nextBox = next->previousBox = nullptr;
}

}  // namespace
