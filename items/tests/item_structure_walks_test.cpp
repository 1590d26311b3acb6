// The structure of a spread's items: anchored runs (nested ones too) found and moved
// between hosts, groups built with their bounds and rotation kept, stacking moves through
// the entries, and a selection grouped and ungrouped with its marks drawn into a PNG
// (selection_marks.png in the test's temporary folder).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/item_chains.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/item_list.h"
#include "items/selection_group.h"
#include "toolbox/api_error.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/raster.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/temp_file.h"

namespace {

// Whole points as 16.16 fixed-point values: pt(10) is 0xA0000, and 0x8000 is half a point.
// Coordinates, distances and rotations in degrees all go through it.
constexpr Fixed pt(int v) { return v << 16; }

// Gives the item a rectangular outline. The words go in the order top, left, bottom, right, so
// outline[0] is the top and outline[1] the left edge that later checks read; the fifth word is
// cleared. Shape code 5 has to go with it, as it says that the outline words are plain edges.
void setRect(ItemObject* item, int top, int left, int bottom, int right) {
    const int32_t words[5] = {pt(top), pt(left), pt(bottom), pt(right), 0};
    std::memcpy(item->outline, words, sizeof words);
    item->shapeCode = 5;
}

// A spread whose top-level items are named by one letter, in chain order.
struct Spread {
    SpreadRecord spread;
    ItemObject* add(char name, uint8_t kind = kItemPictureBox) {
        // A group has to be built as a GroupItem, since the tests cast the returned pointer to
        // that type; a plain ItemObject of the group kind would make that cast invalid.
        ItemObject* item = kind == kItemGroup ? new GroupItem : new ItemObject(kind, -1);
        item->itemId = name;
        item->documentId = -1;
        // Appending puts the new item last in the chain, which is the front of the stacking order,
        // so the order of the add calls is the order that order() first returns.
        spread.appendItem(item);
        return item;
    }
    // Spells the top-level chain from back to front. Members of a group are not in this chain, so
    // an item that joins a group disappears from the string and one that leaves a group comes
    // back.
    std::string order() const {
        std::string out;
        for (ItemObject* at = spread.firstItem; at; at = at->next) out += static_cast<char>(at->itemId);
        return out;
    }
};

// The current item is shared by the whole program, so a test that sets it must clear it. Declared
// after the Spread, this is destroyed before it, and the pointer is dropped while the items still
// exist.
struct CurrentReset {
    ~CurrentReset() { storeCurrentItem(nullptr); }
};

TEST(AnchoredItems, NestedRunsAreFoundAndMovedBetweenHosts) {
    // n1 is anchored in B, which is anchored with a2 in A; C hosts nothing yet.
    Spread s;
    ItemObject* n1 = s.add('n');
    ItemObject* B = s.add('B', kItemTextBox);
    ItemObject* a2 = s.add('a');
    ItemObject* A = s.add('A', kItemTextBox);
    ItemObject* C = s.add('C', kItemTextBox);
    ItemObject* z = s.add('z');
    // A host has no list of its anchored items. They stand directly before it in the chain, and
    // its anchoredCount says how many to take, counting only its direct ones. Reading back from A
    // with a count of 2 gives a2, then B; B's count of 1 makes the walk pass over n1.
    n1->anchorNumber = 1;
    B->anchorNumber = 2;
    a2->anchorNumber = 3;
    B->anchoredCount = 1;
    A->anchoredCount = 2;

    EXPECT_EQ(anchoredRunOf(A), (std::vector<ItemObject*>{a2, B})) << "B's own run is passed whole";
    EXPECT_EQ(anchoredRunOf(B), (std::vector<ItemObject*>{n1}));
    EXPECT_EQ(firstAnchoredItem(A), a2);
    EXPECT_EQ(firstAnchoredItem(C), nullptr) << "a box with no anchored items";
    // A's block begins with the run of its farthest anchored item, so it starts at n1 and not at
    // B.
    EXPECT_EQ(blockStartOf(A), n1);
    // The answer for n1 is B, the box that n1 is anchored in, even though B is itself anchored in
    // A.
    EXPECT_EQ(outermostAnchorHost(n1), B);
    EXPECT_EQ(outermostAnchorHost(B), A);
    EXPECT_EQ(outermostAnchorHost(a2), A);
    EXPECT_EQ(outermostAnchorHost(z), z) << "not anchored";

    ItemObject* found = nullptr;
    // The search by anchor number goes into nested runs: n1 has number 1 and is anchored in B, yet
    // it is found from A.
    EXPECT_TRUE(findAnchoredItemInBox(A, 1, &found));
    EXPECT_EQ(found, n1);
    EXPECT_FALSE(findAnchoredItemInBox(C, 1, &found));
    // Both directions of the box link are set, because the search from C has to go back to A to
    // find number 3.
    A->nextBox = C;
    C->previousBox = A;
    EXPECT_EQ(findAnchoredItemAt(3, C), a2) << "found in the previous box of the chain";
    EXPECT_EQ(findAnchoredItemAt(9, C), nullptr);

    // B moves with its own run into C's run; the counts follow.
    EXPECT_EQ(moveAnchoredItemToHost(B, C), 0);
    EXPECT_EQ(s.order(), "aAnBCz");
    EXPECT_EQ(A->anchoredCount, 1);
    EXPECT_EQ(C->anchoredCount, 1);
    EXPECT_EQ(B->anchoredCount, 1);
    EXPECT_EQ(outermostAnchorHost(n1), B);
    EXPECT_EQ(outermostAnchorHost(B), C);
    EXPECT_EQ(anchoredRunOf(C), (std::vector<ItemObject*>{B}));

    // And a2 leaves A for C, nearest to C.
    EXPECT_EQ(moveAnchoredItemToHost(a2, C), 0);
    EXPECT_EQ(s.order(), "AnBaCz");
    EXPECT_EQ(A->anchoredCount, 0);
    EXPECT_EQ(C->anchoredCount, 2);
    EXPECT_EQ(anchoredRunOf(C), (std::vector<ItemObject*>{a2, B}));

    // Only these three get outlines to compare. B and n1 belong to C's block, while z stands after
    // C and shows that the move stops at the block's end.
    for (ItemObject* item : {n1, B, z}) setRect(item, 0, 0, 10, 10);
    moveAnchoredItemsBy(C, pt(5), pt(7));
    EXPECT_EQ(n1->outline[0], pt(5)) << "nested runs move too";
    EXPECT_EQ(B->outline[1], pt(7));
    EXPECT_EQ(z->outline[0], 0);

    // C's block is now n, B, a, C. Placing it after n1 would link the block into itself, so the
    // call is refused and the chain stays as it was.
    EXPECT_EQ(placeItemAfter(C, n1), kApiNoObject) << "a destination inside the block";
    EXPECT_EQ(placeItemAfter(nullptr, z), kApiNoObject);
    ItemObject stray(kItemPictureBox, -1);
    // A matching spread link is not enough to be moved: the item must really be found in the
    // chain, or unlinking it would damage the neighbours' links.
    stray.spreadLink = &s.spread;
    EXPECT_EQ(placeItemAfter(&stray, z), kApiNoObject) << "names the spread but is not in its chain";
    EXPECT_EQ(s.order(), "AnBaCz");
    EXPECT_EQ(placeItemAfter(C, z), 0);
    EXPECT_EQ(s.order(), "AznBaC") << "the block moves whole";
}

std::vector<int16_t> anchorsInText;
// Replaces the search of a box's text for anchor numbers. It ignores the box and the position and
// returns anchorsInText, so a test sets which anchors the text holds without having any text.
void fakeAnchorSearch(const ItemObject*, int32_t, std::vector<int16_t>* out) { *out = anchorsInText; }

TEST(AnchoredItems, ItemsWhoseAnchorLeftTheBoxMoveToTheNextBox) {
    Spread s;
    ItemObject* a1 = s.add('1');
    ItemObject* a2 = s.add('2');
    ItemObject* A = s.add('A', kItemTextBox);
    ItemObject* C = s.add('C', kItemTextBox);
    a1->anchorNumber = 1;
    a2->anchorNumber = 2;
    A->anchoredCount = 2;
    A->nextBox = C;
    C->previousBox = A;
    setAnchorNumberSearch(fakeAnchorSearch);
    anchorsInText = {2};
    // The search reports only number 2, so a1 no longer belongs to A and goes to the run of the
    // next box: 12AC becomes 2A1C. The returned list holds the items that found no box, here none.
    EXPECT_TRUE(reattachAnchoredItems(A, 100).empty());
    EXPECT_EQ(s.order(), "2A1C") << "a1's anchor left A's text";
    EXPECT_EQ(A->anchoredCount, 1);
    EXPECT_EQ(C->anchoredCount, 1);
    anchorsInText = {};
    // C has no next box, so a1 can't be passed on. It is returned to the caller and stays in C's
    // run.
    EXPECT_EQ(reattachAnchoredItems(C, 100), (std::vector<ItemObject*>{a1})) << "no box after the last one";
    EXPECT_EQ(s.order(), "2A1C");
    // The search function is a program-wide setting, so it is taken out again before other tests
    // can meet it.
    setAnchorNumberSearch(nullptr);

    // Both runs of the chain go after the first item, in their order.
    ItemObject* front = s.add('f');
    // With true the runs go after the given item. From 2A1Cf, A's run is placed first, giving
    // A1Cf2; C's run then goes directly after f, giving ACf12.
    moveAnchoredItemsBefore(A, front, true);
    EXPECT_EQ(s.order(), "ACf12") << "each box's run in turn, the later nearer f";
    EXPECT_EQ(A->anchoredCount, 0);
    EXPECT_EQ(C->anchoredCount, 0);
    A->nextBox = C->previousBox = nullptr;
}

// The tolerance belongs to the unmoved side: a difference equal to it leaves the item alone, and
// one unit more moves it. On whole points it is 0x8000, half a point; otherwise it is 16 of the
// 65536 parts of a point.
TEST(AnchoredItems, PlacingMovesOnlyBeyondTheTolerance) {
    struct Case { const char* why; bool wholePoints; Fixed offset; bool moves; };
    const Case cases[] = {
        {"half a point on whole points", true, 0x8000, false},
        {"just beyond half a point", true, 0x8001, true},
        {"16/65536 finely", false, 16, false},
        {"17/65536 finely", false, 17, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Spread s;
        ItemObject* item = s.add('i');
        ItemObject* host = s.add('H', kItemTextBox);
        item->anchorNumber = 1;
        host->anchoredCount = 1;
        setRect(item, 10, 10, 20, 20);
        EXPECT_EQ(placeAnchoredItem(host, item, pt(10) + c.offset, pt(10), c.wholePoints), c.moves);
        // An item that moves goes to the exact position asked for, without rounding: 10 points
        // plus 0x8001 stays just that, even with wholePoints set.
        EXPECT_EQ(item->outline[0], c.moves ? pt(10) + c.offset : pt(10));
        // The measure is an extent, 20 - 10 = 10 points, so it is the same whether or not the item
        // moved.
        EXPECT_EQ(anchoredItemMeasure(item, 0), pt(10));
        EXPECT_EQ(anchoredItemMeasure(host, 1), 0) << "not anchored";
    }
    // An item of another host is taken into this one's run first.
    Spread s;
    ItemObject* item = s.add('i');
    ItemObject* old = s.add('O', kItemTextBox);
    ItemObject* host = s.add('H', kItemTextBox);
    item->anchorNumber = 1;
    old->anchoredCount = 1;
    setRect(item, 10, 10, 20, 20);
    // The item already stands at 10, 10, so this call has no distance to move it. What changes is
    // its host: iOH becomes OiH, and the count goes from O to H.
    placeAnchoredItem(host, item, pt(10), pt(10), true);
    EXPECT_EQ(s.order(), "OiH");
    EXPECT_EQ(host->anchoredCount, 1);
    EXPECT_EQ(old->anchoredCount, 0);
}

TEST(AnchoredItems, CopiedChainsLinkAmongTheCopiesOnly) {
    ItemObject a(kItemTextBox), b(kItemTextBox), c(kItemTextBox);
    ItemObject a2(kItemTextBox), b2(kItemTextBox);
    a.nextBox = &b;
    b.previousBox = &a;
    b.nextBox = &c;
    c.previousBox = &b;
    // Each pair is an original and its copy. A copy gets a link only when the original's neighbour
    // was copied too; otherwise the link is null, so that no copy ever points into the old chain.
    relinkCopiedChains({{&a, &a2}, {&b, &b2}});
    EXPECT_EQ(a2.nextBox, &b2);
    EXPECT_EQ(b2.previousBox, &a2);
    EXPECT_EQ(b2.nextBox, nullptr) << "c was not copied";
    EXPECT_EQ(a2.previousBox, nullptr);
}

TEST(Groups, BoundsAndRotationComeFromTheMembers) {
    Spread s;
    auto* g = static_cast<GroupItem*>(s.add('g', kItemGroup));
    ItemObject* a = s.add('a');
    ItemObject* b = s.add('b');
    setRect(a, 10, 10, 30, 50);
    setRect(b, 40, 20, 60, 80);
    EXPECT_EQ(addItemToGroup(g, a, true), 0);
    EXPECT_EQ(addItemToGroup(g, b, true), 0);
    EXPECT_EQ(s.order(), "g") << "members leave the chain for their group";
    FixedRect r;
    // The bounds are the union of the members: the top is the smaller of 10 and 40, the left of 10
    // and 20, the bottom the larger of 30 and 60, the right of 50 and 80.
    itemBounds(*g, &r);
    EXPECT_EQ(r.top, pt(10));
    EXPECT_EQ(r.left, pt(10));
    EXPECT_EQ(r.bottom, pt(60));
    EXPECT_EQ(r.right, pt(80));
    EXPECT_EQ(g->rotation, 0);

    // Moving a member and recomputing keeps the bounds around the members.
    moveItemOutlineBy(*b, pt(100), 0);
    EXPECT_EQ(recalcGroupBounds(g, true, false), 0);
    itemBounds(*g, &r);
    EXPECT_EQ(r.bottom, pt(160));
    // a is not a group, so there is nothing to recompute.
    EXPECT_EQ(recalcGroupBounds(a, false, false), kApiNoObject);
    // So does the item's own bounds hook, which the attribute batch and undo call.
    moveItemOutlineBy(*b, pt(-50), 0);
    g->recalcGroupBounds();
    itemBounds(*g, &r);
    EXPECT_EQ(r.bottom, pt(110));

    // Each member is a shape code and a rotation, and the rotation with the most votes wins.
    // Directions a right angle apart count as one for lines: 15 and 105 give two votes for 15
    // against one for 40. A horizontal line, code 1, counts as 0 whatever its rotation field
    // holds.
    struct Case { const char* why; std::vector<std::pair<uint16_t, Fixed>> members; Fixed want; };
    const Case cases[] = {
        {"a rotated box and a line across it", {{5, pt(30)}, {2, pt(120)}}, pt(30)},
        {"one horizontal line", {{1, pt(45)}}, 0},
        {"two boxes outvote one", {{5, pt(10)}, {5, pt(10)}, {5, pt(20)}}, pt(10)},
        {"a tie goes to 0", {{5, pt(10)}, {5, 0}}, 0},
        {"lines alone vote among lines", {{2, pt(15)}, {2, pt(105)}, {2, pt(40)}}, pt(15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GroupItem vote;
        for (auto [code, rotation] : c.members) {
            auto* m = new ItemObject(kItemPictureBox);
            m->shapeCode = code;
            m->rotation = rotation;
            addMember(vote, m, false);
        }
        EXPECT_EQ(groupRotationOf(&vote), c.want);
    }

    // A lead-member group takes its first member's rotation and bounds.
    a->rotation = pt(90);
    // With this flag the vote and the union are given up, and the first member alone decides. So
    // the bottom is a's 30, although b reaches down to 110.
    g->groupFlags |= kLeadMemberGroup;
    recalcGroupBounds(g, false, false);
    EXPECT_EQ(g->rotation, pt(90));
    itemBounds(*g, &r);
    EXPECT_EQ(r.top, pt(10)) << "the group's frame is turned with the member";
    EXPECT_EQ(r.bottom, pt(30));
}

TEST(Groups, JoiningAndLeavingFollowTheRules) {
    Spread s, other;
    CurrentReset reset;
    auto* g = static_cast<GroupItem*>(s.add('g', kItemGroup));
    ItemObject* a = s.add('a');
    ItemObject* b = s.add('b');
    ItemObject* c = s.add('c');
    ItemObject* far = other.add('f');
    struct Case { const char* why; ItemObject* group; ItemObject* item; int32_t want; };
    // The cases run in order on the same group. The refused ones must leave it untouched, as the
    // last two then fill it with exactly a and b.
    const Case cases[] = {
        {"no group", a, b, kApiNoObject},
        {"no item", g, nullptr, kApiOutOfRange},
        {"itself", g, g, kApiOutOfRange},
        {"another spread", g, far, kApiOutOfRange},
        {"joins", g, a, 0},
        {"joins too", g, b, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(addItemToGroup(k.group, k.item, true), k.want);
    }
    EXPECT_EQ(s.order(), "gc");
    EXPECT_EQ(removeItemFromGroup(c, true), kApiOutOfRange) << "in no group";
    // The group is made current so that dissolving it would leave the current item pointing at a
    // deleted object, unless the remaining member takes its place.
    storeCurrentItem(g);
    EXPECT_EQ(removeItemFromGroup(a, true), 0);
    // a is put back directly after g, then b, the last one left, replaces g: gc becomes bac.
    EXPECT_EQ(s.order(), "bac") << "the second-last member dissolves the group";
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(currentItem(), b) << "the remaining member stands for the group";
}

TEST(Groups, PairsPlacesAndNeighbours) {
    Spread s;
    CurrentReset reset;
    ItemObject* a = s.add('a');
    ItemObject* b = s.add('b');
    ItemObject* c = s.add('c');
    ItemObject* d = s.add('d');
    setRect(a, 0, 0, 10, 10);
    setRect(b, 20, 20, 40, 40);
    a->rotation = pt(30);
    // Directly above means the very next item in the chain. b follows a; c doesn't, because b
    // stands between them.
    EXPECT_TRUE(isDirectlyAbove(b, a));
    EXPECT_FALSE(isDirectlyAbove(a, b));
    EXPECT_FALSE(isDirectlyAbove(c, a));

    storeCurrentItem(d);
    // The second argument is the leader. It becomes the first member, and the pair takes over its
    // rotation and its place in the chain.
    ASSERT_EQ(pairItems(b, a), 0);
    ItemObject* pair = a->parent;
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->members, (std::vector<ItemObject*>{a, b}));
    EXPECT_TRUE(pair->groupFlags & kLeadMemberGroup);
    EXPECT_FALSE(pair->groupFlags & kGroupFlagged);
    EXPECT_EQ(pair->rotation, pt(30)) << "the leader's rotation";
    EXPECT_EQ(currentItem(), d) << "the current item is kept";
    // The new group has no letter yet, and order() prints item ids, so it is named before the
    // order is compared.
    pair->itemId = 'p';
    EXPECT_EQ(s.order(), "pcd") << "the pair stands where the leader stood";
    ASSERT_EQ(pairItems(c, a), 0);
    EXPECT_EQ(pair->members, (std::vector<ItemObject*>{a, b, c})) << "joins the leader's pair";

    ItemObject* e = s.add('e');
    // The new member goes in directly before the given one, b, not at the end.
    EXPECT_EQ(addItemToGroupAt(pair, e, b, false), 0);
    EXPECT_EQ(pair->members, (std::vector<ItemObject*>{a, e, b, c}));

    // With no item to go behind, d goes to the start of the chain. The result tells whether
    // anything changed, so the same call again returns false.
    EXPECT_TRUE(swapItemPosition(d, nullptr));
    EXPECT_EQ(s.order(), "dp");
    EXPECT_FALSE(swapItemPosition(d, nullptr)) << "there already";
    // Unlinking hands the item back without freeing it. The spread no longer holds d, so the test
    // deletes it.
    EXPECT_EQ(unlinkItem(d), d);
    EXPECT_EQ(s.order(), "p");
    delete d;
    EXPECT_EQ(unlinkItem(a), nullptr) << "a member stands in no chain";
}

TEST(Stacking, EntriesMoveItemsAndConstrainedGroupsWhole) {
    Spread s;
    ItemObject* a = s.add('a');
    auto* g = static_cast<GroupItem*>(s.add('g', kItemGroup));
    s.add('c');
    auto* x = new ItemObject(kItemPictureBox);
    addMember(*g, x, false);
    // Both the group and the member are marked. A stacking move asked for x is then applied to g,
    // since x has no place of its own in the chain.
    g->constrained = 1;
    x->constrained = 1;
    // Forward is towards the end of the chain. The group passes one item, c, and is then last, so
    // the second call finds nothing to pass.
    EXPECT_EQ(bringForwardOrBackward(x, true), 0);
    EXPECT_EQ(s.order(), "acg") << "the member moved its constrained group";
    EXPECT_EQ(bringForwardOrBackward(x, true), kApiStorageFailure) << "nothing in front";
    EXPECT_EQ(bringToFrontOrBack(a, true), 0);
    EXPECT_EQ(s.order(), "cga");
    EXPECT_EQ(bringToFrontOrBack(a, false), 0);
    EXPECT_EQ(s.order(), "acg");
    EXPECT_EQ(bringForwardOrBackward(g, false), 0);
    EXPECT_EQ(s.order(), "agc");
    EXPECT_EQ(bringForwardOrBackward(nullptr, true), kApiNoObject);
}

TEST(Stacking, AnItemThatCannotMoveAnswersTheSameBothWays) {
    // At the front a step or a move forward finds nothing to pass, as at the back a step or
    // a move backward does: each answers that nothing moved and leaves the order alone.
    struct Case {
        bool front, allTheWay;
        const char* why;
    } const cases[] = {{true, false, "Bring Forward at the front"}, {true, true, "Bring to Front at the front"},
                       {false, false, "Send Backward at the back"}, {false, true, "Send to Back at the back"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Spread s;
        ItemObject* a = s.add('a');
        s.add('b');
        ItemObject* z = s.add('z');
        // The last item is the front one, so z is tried forwards and a backwards, in each case
        // with two items on the other side that must keep their places.
        ItemObject* moving = c.front ? z : a;
        const int32_t code = c.allTheWay ? bringToFrontOrBack(moving, c.front) : bringForwardOrBackward(moving, c.front);
        EXPECT_EQ(code, kApiStorageFailure);
        EXPECT_EQ(s.order(), "abz");
    }
}

SelectionHookBlock lastRequest;
int32_t handleRequest(void* block) {
    // The block is copied before handled is set, so lastRequest keeps the request as it was sent.
    // It is only overwritten, so after several requests it shows the last one.
    lastRequest = *static_cast<SelectionHookBlock*>(block);
    static_cast<SelectionHookBlock*>(block)->handled = 1;
    return 0;
}

// A handler that sets handled stops the selection code from acting: addItemToSelection returns
// false and the current item stays. The bus must run before a handler is registered, and both are
// undone at the end so that later tests select normally.
TEST(Selection, AModuleMayTakeARequestOver) {
    Spread s;
    CurrentReset reset;
    ItemObject* a = s.add('a');
    ItemObject* b = s.add('b');
    storeCurrentItem(a);
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookSelectionRequest, handleRequest, kHookModeInTurn, kHookPriorityFirst, &handle),
              0);
    EXPECT_FALSE(addItemToSelection(b));
    EXPECT_FALSE(addItemToSelection(a));
    unregisterHookHandler(kHookSelectionRequest, handle);
    stopHookBus();
    EXPECT_EQ(currentItem(), a) << "nothing changed";
    // The block carries a reference number, not a pointer, so it has to be resolved. It names a
    // because a's request came last.
    EXPECT_EQ(ObjectFromRefAs<ItemObject>(lastRequest.item), a);
    EXPECT_EQ(lastRequest.selected, 1) << "a is the current item";
    EXPECT_EQ(lastRequest.deselect, 1);
}

// Only black on white is drawn here, so the lowest of the colour bytes is enough to tell a mark
// from the background.
bool dark(const Raster& r, int x, int y) { return (r.rgb(x, y) & 0xFF) < 0x80; }

TEST(Selection, AGroupedAndUngroupedSelectionDrawsItsMarks) {
    Spread s;
    CurrentReset reset;
    // The spread needs an outline of its own, because ungrouping measures members against its
    // right edge at 300.
    setRect(&s.spread, 0, 0, 200, 300);
    ItemObject* a = s.add('a');
    ItemObject* b = s.add('b');
    ItemObject* c = s.add('c');
    setRect(a, 20, 20, 80, 120);
    setRect(b, 100, 150, 180, 280);
    setRect(c, 30, 200, 60, 260);

    // A single selected item is simply the current item. Only the second one creates a group,
    // which then becomes current and holds both.
    EXPECT_TRUE(addItemToSelection(a));
    EXPECT_EQ(currentItem(), a);
    EXPECT_TRUE(addItemToSelection(b));
    ItemObject* group = currentItem();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->groupFlags & kGroupFlagged) << "a selection group";
    EXPECT_EQ(group->members, (std::vector<ItemObject*>{a, b}));
    EXPECT_EQ(s.spread.firstItem, group) << "the selection stands where a stood";
    EXPECT_EQ(group->next, c);
    EXPECT_TRUE(addItemToSelection(c));
    EXPECT_TRUE(addItemToSelection(c)) << "selected again: taken out";
    EXPECT_EQ(group->members.size(), 2u);
    EXPECT_FALSE(addItemToSelection(group)) << "a selection group joins nothing";

    EXPECT_EQ(groupSelection(a), kApiNoObject);
    // Grouping keeps the same object and only clears its flag. From then on its members belong to
    // a real group and can't be selected into another one.
    EXPECT_EQ(groupSelection(group), 0);
    EXPECT_FALSE(group->groupFlags & kGroupFlagged);
    EXPECT_FALSE(addItemToSelection(a)) << "a member of a real group";

    MemoryCanvas canvas(320, 220);
    SysRect all{0, 0, 320, 220};
    // The canvas is painted white first; the checks for dark pixels mean nothing on an undefined
    // background.
    FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
    DrawingPort* port = PortNew(canvas.dc);
    PortSetCurrent(port);
    PortSetForeColor(ColorRefOf(0, 0, 0));
    EXPECT_EQ(drawSelectionMarksInPort(nullptr), kApiOutOfRange);
    EXPECT_EQ(drawSelectionMarksInPort(group), 0);

    // A member beyond the spread's right edge comes back to overlap it by 10 points.
    moveItemOutlineBy(*b, 0, pt(200));
    EXPECT_EQ(ungroup(group), 0);
    EXPECT_TRUE(group->groupFlags & kGroupFlagged) << "a selection group again";
    FixedRect r;
    itemBounds(*b, &r);
    EXPECT_EQ(r.left, pt(290));
    itemBounds(*a, &r);
    EXPECT_EQ(r.left, pt(20)) << "an item inside the spread stays";
    // The marks are drawn a second time on the same canvas without clearing it. That is why b's
    // corner is found both at 150 and at 290.
    EXPECT_EQ(drawSelectionMarksInPort(group), 0);
    // The port is taken out of use before it is disposed, so that the current port never points at
    // a freed one.
    PortSetCurrent(nullptr);
    PortDispose(port);

    const Raster& raster = canvas.raster();
    EXPECT_EQ(RasterWritePng(raster, (tempPath("selection_marks.png")).c_str()), 0);
    EXPECT_TRUE(dark(raster, 20, 20)) << "a's corner handle";
    // The middle of a's top edge is (20 + 120) / 2 = 70. Points and pixels are the same size here.
    EXPECT_TRUE(dark(raster, 70, 20)) << "a's top edge mid handle";
    EXPECT_TRUE(dark(raster, 150, 100)) << "b's corner where it was grouped";
    EXPECT_TRUE(dark(raster, 290, 100)) << "b's corner after ungrouping";
    EXPECT_FALSE(dark(raster, 60, 50)) << "inside a nothing is drawn";

    // A marquee over a and c selects them; items elsewhere stay out.
    ASSERT_EQ(currentItem(), group);
    // Touching the rectangle is enough: it ends at 40 down and 220 across, while a reaches down to
    // 80 and c across to 260. b starts at 100 down and is left out, although it was selected
    // before, so the result replaces the old selection.
    EXPECT_EQ(selectItemsInRect(&s.spread, FixedRect{pt(10), pt(10), pt(40), pt(220)}, 0), 2);
    ItemObject* marqueed = currentItem();
    ASSERT_NE(marqueed, nullptr);
    EXPECT_TRUE(isFlaggedGroup(marqueed));
    EXPECT_EQ(marqueed->members, (std::vector<ItemObject*>{a, c}));

    // The angle is rounded to the nearest multiple of 45. The diagonals give 105, the horizontal
    // and vertical directions 104. The change lies at 112.5: 112 rounds to 90 and gives 104, 113
    // rounds to 135 and gives 105.
    struct Case { int degrees; int16_t want; };
    const Case cases[] = {{45, 105}, {20, 104}, {70, 104}, {-45, 105}, {0, 104}, {112, 104}, {113, 105}, {135, 105}};
    for (const Case& k : cases) EXPECT_EQ(groupMarkPatternId(pt(k.degrees)), k.want) << k.degrees;
}

}  // namespace
