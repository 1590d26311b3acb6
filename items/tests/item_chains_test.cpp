// Walks over parents and text chains, and text-chain numbering stored per spread and
// resolved across spreads; damaged stored numberings are refused before use.
#include "items/item_chains.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "items/group_item.h"
#include "items/item_object.h"
#include "items/text_box_item.h"

namespace {

// Links the boxes in list order through both pointers. The first box has its previousBox cleared,
// but the last box's nextBox is left as it was, so chaining a shorter list over an old chain keeps
// the old link onward. An empty list changes nothing.
void chain(std::initializer_list<ItemObject*> boxes) {
    ItemObject* before = nullptr;
    for (ItemObject* box : boxes) {
        box->previousBox = before;
        if (before) before->nextBox = box;
        before = box;
    }
}

// Appends a new text box to the spread and returns it, so boxes come to lie in the spread in the
// order of the calls. Tests without a document pass -1 as the id.
ItemObject* box(SpreadRecord* spread, int32_t documentId) {
    auto* item = new ItemObject(kItemTextBox, documentId);
    spread->appendItem(item);
    return item;
}

TEST(ItemChains, ParentsAndNeighbours) {
    SpreadRecord spread;
    auto* a = new ItemObject(kItemPictureBox);
    spread.appendItem(a);
    auto* outer = new GroupItem;
    spread.appendItem(outer);
    auto* inner = new GroupItem;
    auto* m1 = new ItemObject(kItemPictureBox);
    auto* m2 = new ItemObject(kItemPictureBox);
    addMember(*outer, inner, false);
    // Member order matters from here on: m1 goes in before m2, which makes it both m2's previous
    // neighbour and the member later found as leader.
    addMember(*inner, m1, false);
    addMember(*inner, m2, false);

    EXPECT_EQ(previousItem(a), nullptr) << "first of its spread";
    EXPECT_EQ(previousItem(outer), a);
    EXPECT_EQ(previousItem(m2), m1) << "members are neighbours in their group";
    EXPECT_EQ(previousItem(m1), nullptr);
    EXPECT_TRUE(isAncestorOf(outer, m2));
    EXPECT_FALSE(isAncestorOf(m2, m2)) << "an item does not enclose itself";
    EXPECT_FALSE(isAncestorOf(inner, a));

    EXPECT_EQ(groupLeaderOf(m2), nullptr) << "no lead-member group";
    // Bit 0x2 gives the inner group a lead member, its first. Asked for m2 the search stops at
    // inner and answers m1; asked for m1 it goes past inner to outer, where the bit is not set,
    // and ends with null.
    inner->groupFlags |= 0x2;
    EXPECT_EQ(groupLeaderOf(m2), m1);
    EXPECT_EQ(groupLeaderOf(m1), nullptr) << "the leader's own group is passed";
}

TEST(ItemChains, TextChainInsideAScope) {
    SpreadRecord s1, s2;
    ItemObject* lone = box(&s1, -1);
    EXPECT_TRUE(textChainInside(lone, lone));
    auto* group = new GroupItem;
    s1.appendItem(group);
    auto* b1 = new ItemObject(kItemTextBox);
    auto* b2 = new ItemObject(kItemTextBox);
    addMember(*group, b1, false);
    addMember(*group, b2, false);
    chain({b1, b2});
    EXPECT_TRUE(textChainInside(b2, group));
    EXPECT_FALSE(textChainInside(b1, b1)) << "a chained box is not alone";
    ItemObject* outside = box(&s2, -1);
    // Chains again with a third box, so b2 now leads to the second spread. The group and s1 each
    // hold only part of the chain, and a scope counts only when the whole chain lies in it.
    chain({b1, b2, outside});
    EXPECT_FALSE(textChainInside(b1, group));
    EXPECT_FALSE(textChainInside(b1, &s1));
    EXPECT_FALSE(textChainInside(outside, &s2)) << "its chain starts on the other spread";
    // Cuts the link across the spreads on both sides, so that no box points into the other spread
    // when s2 and then s1 go out of scope.
    b2->nextBox = nullptr;
    outside->previousBox = nullptr;
}

TEST(ItemChains, ScopeQueriesOfItemCommands) {
    SpreadRecord pages;
    // The chain query answers only while the picture's spread starts at page 0; the same query is
    // repeated below with page 1 and leaves the bytes alone.
    pages.firstPageNumber = 0;
    auto* group = new GroupItem;
    pages.appendItem(group);
    auto* b1 = new ItemObject(kItemTextBox);
    auto* b2 = new ItemObject(kItemTextBox);
    addMember(*group, b1, false);
    addMember(*group, b2, false);
    chain({b1, b2});
    auto* picture = new ItemObject(kItemPictureBox);
    pages.appendItem(picture);

    EXPECT_TRUE(isInGroupQuery({0, group}, b2));
    EXPECT_FALSE(isInGroupQuery({0, group}, picture));
    EXPECT_FALSE(isInGroupQuery({0, picture}, picture)) << "the scope is no group";

    // In the want column 9 is the value the bytes are filled with beforehand, so a 9 means the
    // byte was not written. The first case writes 1 to byte 0 only, the second writes 0 to byte 3
    // only.
    struct Case { int16_t code; const ItemObject* item; const ItemObject* other; uint8_t want[4]; const char* why; };
    const Case cases[] = {
        {kChainScopeCode, b1, picture, {1, 9, 9, 9}, "the chain lies inside the group"},
        {kChainScopeCode, picture, picture, {9, 9, 9, 0}, "a picture box clears the last byte"},
        {kChainScopeCode, b1, nullptr, {9, 9, 9, 9}, "no other item"},
        {24, b1, picture, {9, 9, 9, 9}, "another code"},
        {kChainScopeCode, group, picture, {9, 9, 9, 9}, "neither box kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        uint8_t out[4] = {9, 9, 9, 9};
        chainScopeQuery({c.code, group}, c.item, c.other, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.want, c.want + 4));
    }
    uint8_t out[4] = {9, 9, 9, 9};
    pages.firstPageNumber = 1;
    chainScopeQuery({kChainScopeCode, group}, b1, picture, out);
    EXPECT_EQ(out[0], 9) << "the other item's spread starts at page 1";
    b1->nextBox = b2->previousBox = nullptr;
}

TEST(ItemChains, NumberingSkipsHeadsAndRecursesIntoGroups) {
    SpreadRecord spread;
    auto* group = new GroupItem;
    spread.appendItem(group);
    std::vector<ItemObject*> boxes;
    for (int i = 0; i < 6; ++i) {
        boxes.push_back(new ItemObject(kItemTextBox));
        addMember(*group, boxes.back(), false);
    }
    chain({boxes[0], boxes[1], boxes[2]});
    chain({boxes[3], boxes[4], boxes[5]});
    TextChainNumbering numbering;
    // Counting starts at 5: the first chain's followers get 5 and 6, the second's 7 and 8. The
    // result, 9, is the next free number, with which a caller can go on at another spread.
    EXPECT_EQ(numbering.number(group, 5), 9) << "four boxes numbered, the two heads skipped";
    const int32_t want[] = {0, 5, 6, 0, 7, 8};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(numbering.numberOf(boxes[i]), want[i]) << i;
    // The search starts at the spread although the group was numbered, so it has to go down into
    // groups as well.
    EXPECT_EQ(numbering.findBox(&spread, 7), boxes[4]);
    numbering.clear(group);
    EXPECT_EQ(numbering.numberOf(boxes[4]), 0);
}

TEST_F(DocumentTableTest, TextChainsStoredPerSpreadResolveAcrossSpreads) {
    DocumentRecord& r = record(openDocument());
    giveSpreads(r, {}, {1, 1});
    SpreadRecord* first = documentSpreadAt(r, 1);
    SpreadRecord* second = documentSpreadAt(r, 2);
    ItemObject* head = box(first, r.documentId);
    auto* group = new GroupItem;
    first->appendItem(group);
    auto* grouped = new ItemObject(kItemTextBox, r.documentId);
    addMember(*group, grouped, false);
    ItemObject* far = box(second, r.documentId);
    ItemObject* last = box(second, r.documentId);
    chain({head, grouped, far, last});

    // Stored: number every spread with one running counter, links become numbers.
    TextChainNumbering numbering;
    int32_t counter = 1;
    // On the first spread the head is skipped and grouped gets 1, which returns 2; on the second
    // far gets 2 and last gets 3, which returns 4. One counter keeps the numbers unique across
    // spreads.
    for (SpreadRecord* spread : {first, second}) counter = numbering.number(spread, counter);
    EXPECT_EQ(counter, 4);
    r.chainsLinked = 1;
    // Needs a loop of its own after the numbering: grouped links to far on the second spread,
    // whose number 2 exists only once both spreads are numbered.
    for (SpreadRecord* spread : {first, second}) numbering.linksToNumbers(spread);
    EXPECT_EQ(r.chainsLinked, 0) << "the links are numbers now";
    // nextBox now carries a number in place of a pointer and must not be followed until the links
    // are resolved again.
    EXPECT_EQ(boxLinkNumber(head->nextBox), 1u);
    EXPECT_EQ(boxLinkNumber(grouped->nextBox), 2u);
    Handle stored[2] = {numbering.write(first), numbering.write(second)};

    // Read back into a numbering of its own, links cut as a reader finds them.
    for (ItemObject* b : {head, grouped, far, last}) b->nextBox = b->previousBox = nullptr;
    TextChainNumbering read;
    // Both spreads are read before the first link is resolved, because the next number of grouped,
    // 2, belongs to a box on the second spread.
    EXPECT_EQ(read.read(first, stored[0]), 0);
    EXPECT_EQ(read.read(second, stored[1]), 0);
    // The blocks go before the links are resolved, so resolving works without them.
    for (Handle h : stored) HandleDispose(h);
    for (ItemObject* b : {head, grouped, far, last}) read.resolveChainNext(b, r);
    EXPECT_EQ(r.chainsLinked, 1) << "the links are pointers again";
    EXPECT_EQ(head->nextBox, grouped);
    EXPECT_EQ(grouped->nextBox, far) << "found on the other spread";
    EXPECT_EQ(far->nextBox, last);
    EXPECT_EQ(last->nextBox, nullptr);
    // Only next links were asked for, yet the backward link is restored too, although it had been
    // cut above.
    EXPECT_EQ(far->previousBox, grouped);
    EXPECT_EQ(head->previousBox, nullptr);

    // The chain's story names its head, wherever the boxes lie.
    Handle story = HandleNew(4);
    head->contentRefs[0] = story;
    far->contentRefs[0] = story;
    EXPECT_EQ(findChainHeadByStory(r, story), head) << "far shows it too, but is no head";
    EXPECT_EQ(findChainHeadByStory(r, nullptr), nullptr);
    EXPECT_EQ(lastItemInList(second), last);
    EXPECT_EQ(firstItemOfSpread(r, 2, false), far);
    far->anchorNumber = 1;
    EXPECT_EQ(firstItemOfSpread(r, 2, true), last) << "outside the anchored runs";
    far->anchorNumber = 0;
    EXPECT_EQ(firstItemOfSpread(r, 3, false), nullptr);
    EXPECT_EQ(lastItemInList(head), nullptr);
    // Takes the shared story off far again, which leaves head as the only one of the two that
    // holds the handle.
    far->contentRefs[0] = nullptr;
}

TEST(ItemChains, DamagedStoredNumberingsAreRefusedBeforeUse) {
    SpreadRecord spread;
    ItemObject* a = box(&spread, -1);
    ItemObject* b = box(&spread, -1);
    ItemObject* c = box(&spread, -1);
    // The values are a count, then a pair for each box in spread order: its own number and the
    // number of its next box, 0 for none. In {3, 0, 1, 1, 2, 2, 0} a has no number and leads to 1,
    // b is 1 and leads to 2, c is 2 and ends the chain.
    struct Case { const char* why; std::vector<int32_t> values; int32_t want; };
    // A block must hold 1 + 2 * count values. With seven values a count of 4 would need nine and a
    // count of 2 only five, so both give eofErr; five values with count 2 fit, but the spread has
    // three boxes, hence paramErr.
    const Case cases[] = {
        {"a chain a-b-c", {3, 0, 1, 1, 2, 2, 0}, 0},
        {"count beyond the block", {4, 0, 1, 1, 2, 2, 0}, eofErr},
        {"count below the block", {2, 0, 1, 1, 2, 2, 0}, eofErr},
        {"count for other boxes", {2, 0, 1, 1, 0}, paramErr},
        {"a number given twice", {3, 0, 1, 1, 0, 1, 0}, paramErr},
        {"two boxes name one next", {3, 0, 1, 1, 0, 0, 1}, paramErr},
        {"a loop b-c-b", {3, 0, 0, 1, 2, 2, 1}, paramErr},
        {"a box its own next", {3, 0, 0, 1, 1, 0, 0}, paramErr},
        {"a number that reads as a pointer", {3, 0, 0, 0x10000, 0, 0, 0}, paramErr},
        {"negative number", {3, 0, 0, -4, 0, 0, 0}, paramErr},
    };
    for (const Case& c2 : cases) {
        SCOPED_TRACE(c2.why);
        Handle h = HandleNew(static_cast<int32_t>(c2.values.size() * 4));
        std::memcpy(*h, c2.values.data(), c2.values.size() * 4);
        TextChainNumbering numbering;
        // Clears what an accepted block may have left in the links, so that the null check after a
        // refusal judges this read alone.
        for (ItemObject* item : {a, b, c}) item->nextBox = nullptr;
        EXPECT_EQ(numbering.read(&spread, h), c2.want);
        if (c2.want != 0) {
            for (ItemObject* item : {a, b, c}) EXPECT_EQ(item->nextBox, nullptr) << "nothing changed";
        }
        HandleDispose(h);
    }
    // A failed EXPECT does not end the loop, so the links are cleared once more before the spread
    // goes out of scope.
    for (ItemObject* item : {a, b, c}) item->nextBox = nullptr;
}

}  // namespace
